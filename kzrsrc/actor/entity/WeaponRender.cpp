/*
 * Keeps weapon entities attached to an owner's model and decides by display bits and modes which
 * of them are visible. Step compares the state's action marks with the stored bits and sends the
 * differences through the owner entity, whose SetWeaponPartDisplay leads back to SetPartDisplay
 * here. Connect fills the records that Release and the destructor let go, and m_throwWeapon and
 * m_engineWeapon refer into those records, so they must be dropped together. The entity functions
 * at the end forward to the render, while the character versions bring in an active proxy:
 * commands go to both, queries to the proxy alone.
 */
#include "WeaponRender.h"

#include <cmath>

#include "AcrEffect.h"
#include "ActorEntryHook.h"
#include "ActorTypes.h"
#include "EntityKinds.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "NameHash.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"
#include "TAcrModel.h"
#include "TAcrState.h"
#include "TActor.h"

namespace {

// GetThrowWeapon creates the copy under this name and IsLiveThrown looks it up by the same name,
// so the two uses must stay equal.
const char kThrownName[] = "throw_boom";

// The flying copy is an actor of the manager's: one the manager no longer
// lists (or no manager at all) is gone, and is not touched again.
bool IsLiveThrown(const TActor* actor) {
    // The pointer is compared and not dereferenced, so one to an actor that is already gone may be
    // passed in. Several actors can carry the name, so the walk goes on until the manager returns
    // null.
    if (actor == nullptr) return false;
    const CHash name(kThrownName);
    for (int32_t n = 0;; ++n) {
        const TActor* found = FindActorThroughManager(name, n);
        if (found == nullptr) return false;
        if (found == actor) return true;
    }
}

bool WishOf(int32_t mode, bool on) {
    // Being out of the hand is not considered here; ApplyRecordDisplay adds that condition. An
    // unknown mode hides the weapon.
    switch (mode) {
    case WEAPON_SHOWN_WHILE_ON: return on;
    case WEAPON_SHOWN_WHILE_OFF: return !on;
    case WEAPON_ALWAYS_SHOWN: return true;
    default: return false;
    }
}

// The weapon slot whose gauge colours a weapon of this part, -1 for none.
int32_t GaugeSlotOf(int32_t part, int32_t weaponIndex, int32_t kindId) {
    // Parts 0 and 1 depend on the character: with kindId 3 the current weapon index is the slot
    // (index 2 gives slot 2, index 3 gives none), with kindId 4 it is slot 1, otherwise slot 0.
    // The default takes what is left, so part 7 gives slot 1 and part 13 gives -1.
    switch (part) {
    case 4:
    case 8:
    case 11: return -1;
    case 5:
    case 6: return 0;
    case 0:
    case 1:
        if (kindId == 3) return weaponIndex == 3 ? -1 : weaponIndex;
        return kindId == 4 ? 1 : 0;
    default: return part > 12 ? -1 : 1;
    }
}

}  // namespace

TAcrWeaponRender::~TAcrWeaponRender() {
    // StepEngineSound hands the address of m_engineSound to RequestSe, so that address has to be
    // withdrawn before the member is gone.
    ForgetSlotOut(&m_engineSound);
    if (m_engineSound >= 0) StopSoundSlot(m_engineSound);
    // The weapons outlive their holder: they hang on nothing and know no
    // holder any more.
    for (CWeaponRecord& record : m_weapons) {
        if (record.m_entity == nullptr) continue;
        if (TAcrModel* model = record.m_entity->GetModel()) model->DisconnectModel();
        record.m_entity->SetHoldingWeaponRender(nullptr);
    }
}

bool TAcrWeaponRender::Connect(const CWeaponConnect& request) {
    TAcrEntity* weapon = request.m_actor != nullptr ? request.m_actor->GetEntity() : nullptr;
    if (weapon == nullptr) return false;
    int32_t index = -1;
    // The loop runs through all slots even after a free one is found, because the weapon may
    // already be held in a later slot.
    for (int32_t i = 0; i < WEAPON_RENDER_SLOTS; ++i) {
        if (m_weapons[i].m_entity == weapon) return false;
        if (index < 0 && m_weapons[i].m_entity == nullptr) index = i;
    }
    if (index < 0) return false;
    TAcrModel* own = GetModel();
    // The model is hung before the record is written, so a failure here leaves the slot free.
    if (own == nullptr || !own->ConnectModel(weapon->GetModel(), request.m_bone, 0)) return false;

    CWeaponRecord& record = m_weapons[index];
    record.m_actor = request.m_actor;
    record.m_entity = weapon;
    record.m_kind = request.m_kind;
    record.m_part = request.m_part;
    record.m_mode = request.m_mode;
    record.m_inHand = true;
    weapon->SetHoldingWeaponRender(this);
    // Every bit starts clear: only what shows without its bit is allowed.
    weapon->SetDisplayAllowed(record.m_mode != WEAPON_SHOWN_WHILE_ON && record.m_inHand);
    // Show and Hide follow only the owner's visibility here; the mode went into SetDisplayAllowed
    // just above.
    const TAcrEntity* owner = GetEntity();
    if (owner != nullptr && owner->IsShown() && record.m_inHand)
        weapon->Show(0);
    else
        weapon->Hide(0);
    // The pointer stays valid because m_weapons is a fixed member array and the class cannot be
    // copied. Forgetting m_thrownActor makes GetThrowWeapon create a new copy from this weapon's
    // asset.
    if (record.m_part == WEAPON_THROW_PART && record.m_mode == WEAPON_SHOWN_WHILE_OFF) {
        m_throwWeapon = &record;
        m_thrownActor = nullptr;
    }
    if (record.m_part == WEAPON_ENGINE_PART && record.m_mode == WEAPON_SHOWN_WHILE_ON) m_engineWeapon = index;
    return true;
}

bool TAcrWeaponRender::Release(TAcrEntity* weapon) {
    if (weapon == nullptr) return false;
    bool detached = false;
    for (int32_t i = 0; i < WEAPON_RENDER_SLOTS; ++i) {
        CWeaponRecord& record = m_weapons[i];
        if (record.m_entity != weapon) continue;
        // DisconnectModel stands on the left of the || so that it still runs when an earlier
        // record has already set detached.
        if (TAcrModel* model = weapon->GetModel()) detached = model->DisconnectModel() || detached;
        weapon->SetHoldingWeaponRender(nullptr);
        // A freed record is neither the throwable nor the engine weapon.
        if (m_throwWeapon == &record) m_throwWeapon = nullptr;
        if (m_engineWeapon == i) {
            // The sound must stop before the index is cleared: with an index of -1 StepEngineSound
            // returns at once and would leave it playing.
            StopEffect();
            m_engineWeapon = -1;
        }
        record = CWeaponRecord{};
    }
    return detached;
}

void TAcrWeaponRender::ApplyRecordDisplay(CWeaponRecord& record, bool wish) {
    TAcrEntity* weapon = record.m_entity;
    // Both conditions must hold, so a thrown weapon stays hidden even when its mode asks for it.
    // The record must have an entity; SetPartDisplay skips those without one.
    if (wish && record.m_inHand) {
        weapon->SetDisplayAllowed(true);
        weapon->Show(0);
    } else {
        weapon->SetDisplayAllowed(false);
        weapon->Hide(0);
    }
}

void TAcrWeaponRender::PlaySwitchEffect(const CWeaponRecord& record) {
    if (record.m_actor != nullptr) RequestEffect("quilla_weapon_change", record.m_actor->GetWorldMatrix());
}

void TAcrWeaponRender::SetPartDisplay(int32_t part, bool on) {
    // A part outside 0..12 stores no bit, but its weapons are still shown or hidden below.
    // Example: part 4 is bit 0x10, so 0x0003 becomes 0x0013 when on and 0x0003 again when off.
    // Nothing returns early for an unchanged bit, and Step relies on that to apply a throw or
    // catch.
    if (part >= 0 && part < WEAPON_DISPLAY_BITS) {
        const auto bit = static_cast<uint16_t>(1u << part);
        m_displayBits = static_cast<uint16_t>(on ? (m_displayBits | bit) : (m_displayBits & ~bit));
    }
    bool firstShownWhileOn = true;
    for (CWeaponRecord& record : m_weapons) {
        if (record.m_entity == nullptr || record.m_part != part) continue;
        ApplyRecordDisplay(record, WishOf(record.m_mode, on));
        // The effect plays at most once per call, however many mode-0 weapons share the part, and
        // it plays for switching off as well as on.
        if (record.m_mode != WEAPON_SHOWN_WHILE_ON || !firstShownWhileOn) continue;
        firstShownWhileOn = false;
        if (part >= 9 && part <= 12) PlaySwitchEffect(record);
    }
}

bool TAcrWeaponRender::GetPartDisplay(int32_t part) const {
    return part >= 0 && part < WEAPON_DISPLAY_BITS && (m_displayBits & (1u << part)) != 0;
}

void TAcrWeaponRender::ReapplyPartDisplay() {
    TAcrEntity* owner = GetEntity();
    if (owner == nullptr) return;
    // Going through the owner instead of calling SetPartDisplay directly lets a character pass the
    // bits to its active proxy too.
    for (int32_t part = 0; part < WEAPON_DISPLAY_BITS; ++part) owner->SetWeaponPartDisplay(part, GetPartDisplay(part));
}

TActor* TAcrWeaponRender::GetThrownActor() const {
    return IsLiveThrown(m_thrownActor) ? m_thrownActor : nullptr;
}

void TAcrWeaponRender::SendToThrown(const char* action) {
    const TAcrEntity* owner = GetEntity();
    TActor* thrown = GetThrownActor();
    // Shown means all three display flags, whatever a proxy shows.
    if (owner == nullptr || !owner->TAcrEntity::IsShown() || thrown == nullptr) return;
    const CHash key(action);
    thrown->SendAction(&key, false, false, 1.0f, false);
}

void TAcrWeaponRender::ShowThrowWeapon() {
    if (m_throwWeapon == nullptr) return;
    // Throwing does not change the display bit, so m_dirty is what makes the next Step look at
    // m_inHand and hide the held weapon.
    m_throwWeapon->m_inHand = false;
    m_dirty = true;
    SendToThrown("ATN_SHOW");
}

void TAcrWeaponRender::HideThrowWeapon() {
    if (m_throwWeapon == nullptr) return;
    // The flying copy is only told to hide; the same actor serves the next throw as long as the
    // manager still lists it.
    m_throwWeapon->m_inHand = true;
    m_dirty = true;
    SendToThrown("ATN_HIDE");
}

void TAcrWeaponRender::StopEffect() {
    if (m_engineSound >= 0) StopSoundSlot(m_engineSound);
    // A slot of -1 means no sound, which lets StepEngineSound request a new one later.
    m_engineSound = -1;
}

// True means that a throwable weapon exists, not that the copy does: *out can still be null when
// its creation failed, so callers check both.
bool TAcrWeaponRender::GetThrowWeapon(TActor** out) {
    if (out != nullptr) *out = nullptr;
    if (m_throwWeapon == nullptr) return false;
    if (!IsLiveThrown(m_thrownActor)) m_thrownActor = nullptr;
    if (m_thrownActor == nullptr && m_throwWeapon->m_actor != nullptr) {
        const CHash name(kThrownName);
        CActorEntryParam param;
        param.m_actorName = &name;
        param.m_asset = m_throwWeapon->m_actor->GetAsset();
        param.m_typeCode = ENTITY_MODEL;
        param.m_typeFromData = 0;
        m_thrownActor = EntryActorThroughManager(param);
    }
    if (out != nullptr) *out = m_thrownActor;
    return true;
}

int32_t TAcrWeaponRender::GetWeaponCount() const {
    int32_t count = 0;
    for (const CWeaponRecord& record : m_weapons)
        if (record.m_entity != nullptr) ++count;
    return count;
}

void TAcrWeaponRender::ShowGauges(const TAcrState* state) {
    if (state == nullptr) return;
    const int32_t weaponIndex = state->GetWeaponIndex();
    const int32_t kindId = state->GetKindId();
    for (const CWeaponRecord& record : m_weapons) {
        if (record.m_entity == nullptr || record.m_actor == nullptr) continue;
        const int32_t slot = GaugeSlotOf(record.m_part, weaponIndex, kindId);
        const WeaponSlot* weapon = slot >= 0 ? state->GetWeaponSlot(slot) : nullptr;
        // A weapon without a gauge slot is set to 0 and does not keep its previous value.
        record.m_actor->SetBloodRateOverride(weapon != nullptr ? weapon->m_gauge : 0.0f);
    }
}

void TAcrWeaponRender::Step(TAcrEntity* owner) {
    // While the owner is hidden nothing is processed, and a pending m_dirty waits until it is
    // shown again.
    if (owner == nullptr || !owner->IsShown()) return;
    if (const TAcrState* state = owner->GetState()) {
        for (int32_t part = 0; part < WEAPON_DISPLAY_BITS; ++part) {
            const bool mark = state->HasActionMark(part);
            // Only differences are sent; otherwise SetPartDisplay would replay the change effect
            // of parts 9 to 12 in every frame.
            if (GetPartDisplay(part) != mark) owner->SetWeaponPartDisplay(part, mark);
        }
    }
    if (m_dirty) {
        m_dirty = false;
        // Sending the unchanged bit again makes SetPartDisplay evaluate m_inHand anew.
        owner->SetWeaponPartDisplay(WEAPON_THROW_PART, GetPartDisplay(WEAPON_THROW_PART));
    }
    StepEngineSound(owner);
}

void TAcrWeaponRender::StepEngineSound(TAcrEntity*) {
    if (m_engineWeapon < 0) return;
    const TActor* weapon = m_weapons[m_engineWeapon].m_actor;
    if (weapon == nullptr) return;
    const float* p = weapon->GetWorldPosition();
    float camera[12];
    GetGameCameraInfo(camera);
    const float d[3] = {p[0] - camera[8], p[1] - camera[9], p[2] - camera[10]};
    // A position that is not a number counts like a cleared display bit: the sound stops and no
    // bad coordinates reach the sound calls.
    bool valid = GetPartDisplay(WEAPON_ENGINE_PART);
    for (int i = 0; i < 3; ++i) valid = valid && !std::isnan(p[i]) && !std::isnan(d[i]);
    if (!valid) {
        StopEffect();
        return;
    }
    if (m_engineSound >= 0) {
        UpdateSound3D(m_engineSound, p, d, nullptr);
        return;
    }
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The slot number is written to m_engineSound, so later frames take the update branch above
    // and do not start a second sound.
    RequestSe("162_engine_sta", 1.0f, p, d, distance, &m_engineSound);
}

// --- the entity's side ------------------------------------------------------

void TAcrEntity::SetWeaponPartDisplay(int32_t part, bool on) {
    if (m_weaponRender != nullptr) m_weaponRender->SetPartDisplay(part, on);
}

void TAcrEntity::StopWeaponEffect() {
    if (m_weaponRender != nullptr) m_weaponRender->StopEffect();
}

bool TAcrEntity::FindHeldWeapon(TActor** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    return m_weaponRender != nullptr && m_weaponRender->GetThrowWeapon(out) && *out != nullptr;
}

TActor* TAcrEntity::GetHeldWeapon() {
    TActor* weapon = nullptr;
    // The qualified call stays with this entity; an overriding version would look for a proxy
    // again.
    return TAcrEntity::FindHeldWeapon(&weapon) ? weapon : nullptr;
}

void TAcrEntity::UpdateWeaponRender() {
    if (m_weaponRender == nullptr) return;
    // Enemies' weapons show no gauge.
    static const VariableHandle hud("$hud");
    // Only the gauges depend on these conditions; Step below runs for enemies and without the HUD
    // too.
    if (!IsEnemy() && GetControlPhase() >= CONTROL_PAD && hud.Get() == 1 && IsShown()) m_weaponRender->ShowGauges(m_state);
    m_weaponRender->Step(this);
}

namespace {

// The proxy standing in for the character's model, when it is active.
TAcrEntity* ActiveProxyEntity(const TAcrCoreChara* chara) {
    TActor* proxy = chara->GetActiveProxy();
    return proxy != nullptr ? proxy->GetEntity() : nullptr;
}

}  // namespace

bool TAcrCoreChara::HoldWeapon(const CWeaponConnect& request) {
    return m_weaponRender != nullptr && m_weaponRender->Connect(request);
}

void TAcrCoreChara::ShowWeapon() {
    // The proxy and the character's own weapons both get the command, so the character's own side
    // is up to date when the proxy ends.
    if (TAcrEntity* proxy = ActiveProxyEntity(this)) proxy->ShowWeapon();
    TAcrEntity::ShowWeapon();
}

void TAcrCoreChara::HideWeapon() {
    if (TAcrEntity* proxy = ActiveProxyEntity(this)) proxy->HideWeapon();
    TAcrEntity::HideWeapon();
}

void TAcrCoreChara::SetWeaponPartDisplay(int32_t part, bool on) {
    if (TAcrEntity* proxy = ActiveProxyEntity(this)) proxy->SetWeaponPartDisplay(part, on);
    // The own render must store the bit too: Step compares the action marks with it and would send
    // the same change again in each frame if only the proxy had it.
    TAcrEntity::SetWeaponPartDisplay(part, on);
}

void TAcrCoreChara::StopWeaponEffect() {
    if (TAcrEntity* proxy = ActiveProxyEntity(this)) proxy->StopWeaponEffect();
    TAcrEntity::StopWeaponEffect();
}

TActor* TAcrCoreChara::GetHeldWeapon() {
    // An active proxy's answer is final, even when it is null; there is no fallback to the
    // character's own weapon.
    if (TAcrEntity* proxy = ActiveProxyEntity(this)) return proxy->GetHeldWeapon();
    return TAcrEntity::GetHeldWeapon();
}

bool TAcrCoreChara::FindHeldWeapon(TActor** out) {
    if (TAcrEntity* proxy = ActiveProxyEntity(this)) return proxy->FindHeldWeapon(out);
    return TAcrEntity::FindHeldWeapon(out);
}
