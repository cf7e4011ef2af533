// The character entity: registry, proxy actor, random picker, the queries
// the game asks of a character, its jump arcs, line of sight and warps.
#include <cmath>
#include <cstring>

#include "AcnManager.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "EntityKinds.h"
#include "EnemySpawn.h"
#include "GameControl.h"
#include "GroupChara.h"
#include "HierarchyObject.h"
#include "PlayerGroup.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"
#include "ScriptVariables.h"
#include "SkillMirage.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrStrategy.h"
#include "TActor.h"
#include "win32/Win32Crt.h"
#include "GameWorld.h"

// The progress data's learned skills; its header's ring count clashes with
// the worn rings' own.
bool HasSkill(int32_t id);

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

namespace {

// The factor on time squared in the jump arcs, where height is speed * t + g * t * t. No half is
// applied, so the vertical speed changes by twice this value, 5145, per unit of time.
constexpr float kJumpGravity = -2572.5f;

void SendTo(TActor* actor, const char* name, bool showFirst = false) {
    if (actor == nullptr) return;
    CHash key(name);
    actor->SendAction(&key, false, showFirst, 1.0f, false);
}

TAcrModel* ModelOf(const TActor* actor) {
    return actor != nullptr && actor->GetEntity() != nullptr ? actor->GetEntity()->GetModel() : nullptr;
}

TAcrCharaState* CharaStateOf(TAcrState* state) {
    // Every character builds an enemy or player state.
    return static_cast<TAcrCharaState*>(state);
}

// The cast is valid only behind IsChara; null and entities of other sorts count as kind 0.
int32_t KindIdOf(const TAcrEntity* entity) {
    return entity != nullptr && entity->IsChara() ? static_cast<const TAcrCoreChara*>(entity)->GetKindId() : 0;
}

// Catches directions that were divided by a zero length: 0 / 0 gives NaN, which is how the callers
// below notice two points that coincide.
bool IsNan3(const float v[3]) {
    return std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]);
}

// Part groups a broken-parts bit hides.
struct PartGroup {
    // The bit passed to the state's ArePartsBroken; the names behind it are padded with null up to
    // eight, so a reader has to skip null entries.
    uint32_t m_bit;
    const char* m_names[8];
};

// IsPartAttached searches this table by name. One bit may take off several parts, as 0x8 does for
// both legs from the knee down. A part missing from the table cannot be reported as broken.
const PartGroup kPartGroups[] = {
    {0x2, {"elbow_L"}},
    {0x4, {"elbow_R"}},
    {0x8, {"knee_L", "ankle_L", "toe_L", "knee_R", "ankle_R", "toe_R"}},
    {0x10, {"hips", "groin_L", "groin_R"}},
    {0x100, {"lback", "uback", "thorax", "bust", "clavicle_L", "shoulder_L", "clavicle_R", "shoulder_R"}},
    {0x1, {"head", "neck"}},
    {0x40, {"hand_L", "finger_L01_B01", "finger_L_A00"}},
    {0x80, {"hand_R", "finger_R01_B01", "finger_R_A00"}},
    {0x200, {"wing_R01", "wing_R02"}},
    {0x800, {"wing_L01", "wing_L02"}},
};

}  // namespace

TAcrCoreChara::TAcrCoreChara(TActor* actor) : TAcrEntity(actor) {}

TAcrCoreChara::~TAcrCoreChara() {
    // The mirage task, a child, is deleted after this: it has nobody to tell.
    if (m_mirage != nullptr) m_mirage->SetHolder(nullptr);
    // Bullets keep their actors as plain pointers between their binding and
    // the frame's forgetting: none may read this one after it goes.
    ForgetBulletChara(this);
    CCharaHandle::Unregister(this);
    // The group is told last and may itself be gone already, hence the null test.
    if (CPlayerRotationGroup* group = GetPlayerGroup()) group->Forget(this);
}

// Handles reach a character only while it takes part in the hit lists: a
// hidden or dead one reads null to every targeter.
bool TAcrCoreChara::EntryCollision() {
    // When the base refuses the entry, no handle is registered, so the handle registry and the hit
    // lists stay in step.
    if (!TAcrEntity::EntryCollision()) return false;
    CCharaHandle::Register(this);
    return true;
}

bool TAcrCoreChara::ExitCollision() {
    if (!TAcrEntity::ExitCollision()) return false;
    CCharaHandle::Unregister(this);
    return true;
}

TAcrCharaState* TAcrCoreChara::CharaState() const {
    return static_cast<TAcrCharaState*>(m_state);
}

// Without a controller the answer is mode 4.
int32_t TAcrCoreChara::GetControlMode() const {
    return m_ctrl != nullptr ? m_ctrl->GetMode() : 4;
}

// Death only rules out the controller's case. The held phase or state flag 5 is enough on its own,
// whatever the health.
bool TAcrCoreChara::IsCatchable() const {
    if ((m_ctrl != nullptr && m_ctrl->TestMode(0) && !IsDead()) || GetControlPhase() == CONTROL_HOLDED) return true;
    return m_state != nullptr && m_state->CheckFlag(5);
}

bool TAcrCoreChara::IsInGameControl() const {
    // Static, so the name is handed over once, on the first call, and the same handle then serves
    // every character.
    static const VariableHandle hud("$hud");
    // Relies on the order of the phase values: each phase numbered from CONTROL_PAD upwards counts
    // as game control.
    return GetControlPhase() >= CONTROL_PAD && hud.Get() == 1;
}

// The rotation is multiplied on the right, so it turns the character about its own z axis before
// the world transform applies. An angle of exactly zero leaves the matrix untouched.
void TAcrCoreChara::AdjustWorldMatrix(Matrix4* matrix) const {
    if (m_ctrl == nullptr || m_ctrl->GetAngle() == 0.0f) return;
    *matrix = *matrix * Matrix4::rotationZ(m_ctrl->GetAngle());
}

// --- the proxy ------------------------------------------------------------

bool TAcrCoreChara::PlayMotion(const CActionRequest& request) {
    // The active proxy gets the same request first, so both bodies move alike. Its answer is
    // dropped; the caller hears only how the character's own model fared.
    if (m_activeProxy != nullptr && m_activeProxy->GetEntity() != nullptr)
        m_activeProxy->GetEntity()->PlayMotion(request);
    return TAcrEntity::PlayMotion(request);
}

bool TAcrCoreChara::PlayMotion(CMotionRequest& request) {
    if (m_activeProxy != nullptr && m_activeProxy->GetEntity() != nullptr)
        m_activeProxy->GetEntity()->PlayMotion(request);
    return TAcrEntity::PlayMotion(request);
}

void TAcrCoreChara::SetMotionSpeed(float speed, int32_t layer) {
    if (m_activeProxy != nullptr && m_activeProxy->GetEntity() != nullptr)
        m_activeProxy->GetEntity()->SetMotionSpeed(speed, layer);
    TAcrEntity::SetMotionSpeed(speed, layer);
}

// This and the material calls below pass the value to the active proxy as well as to the own
// model. A value set while no proxy is active is not sent later from here: UpdateProxy copies
// position, rotation and scale only.
void TAcrCoreChara::SetMaterialColour(const float colour[4]) {
    if (m_activeProxy != nullptr) m_activeProxy->SetMaterialColour(colour);
    TAcrEntity::SetMaterialColour(colour);
}

void TAcrCoreChara::SetTintColour(const float colour[4]) {
    if (m_activeProxy != nullptr) m_activeProxy->SetTintColour(colour);
    TAcrEntity::SetTintColour(colour);
}

void TAcrCoreChara::SetAlpha(float alpha) {
    if (m_activeProxy != nullptr) m_activeProxy->SetAlpha(alpha);
    TAcrEntity::SetAlpha(alpha);
}

void TAcrCoreChara::SetMaterialParamA(const float colour[4]) {
    if (m_activeProxy != nullptr) m_activeProxy->SetMaterialParamA(colour);
    TAcrEntity::SetMaterialParamA(colour);
}

void TAcrCoreChara::SetMaterialParamB(float value) {
    if (m_activeProxy != nullptr) m_activeProxy->SetMaterialParamB(value);
    TAcrEntity::SetMaterialParamB(value);
}

void TAcrCoreChara::ResetMaterialColour() {
    if (m_activeProxy != nullptr) m_activeProxy->ResetMaterialColour();
    TAcrEntity::ResetMaterialColour();
}

void TAcrCoreChara::ResetMaterialParamA() {
    if (m_activeProxy != nullptr) m_activeProxy->ResetMaterialParamA();
    TAcrEntity::ResetMaterialParamA();
}

void TAcrCoreChara::ResetMaterialParamB() {
    if (m_activeProxy != nullptr) m_activeProxy->ResetMaterialParamB();
    TAcrEntity::ResetMaterialParamB();
}

void TAcrCoreChara::RefreshModel() {
    if (m_activeProxy != nullptr) m_activeProxy->RefreshModel();
    TAcrEntity::RefreshModel();
}

bool TAcrCoreChara::IsShown() const {
    // While a proxy stands in, it alone decides, since the main model is disabled then; a proxy
    // without an entity counts as not shown.
    if (m_activeProxy != nullptr) return m_activeProxy->GetEntity() != nullptr && m_activeProxy->GetEntity()->IsShown();
    return TAcrEntity::IsShown();
}

// The proxy is told by an action message, while the character itself goes through the entity's own
// show. Hide mirrors this.
bool TAcrCoreChara::Show(int32_t mode) {
    SendTo(m_activeProxy, "ATN_SHOW", true);
    return TAcrEntity::Show(mode);
}

bool TAcrCoreChara::Hide(int32_t mode) {
    SendTo(m_activeProxy, "ATN_HIDE", true);
    return TAcrEntity::Hide(mode);
}

// Makes the proxy ready but leaves it out of sight: it is suspended and its model disabled. It
// becomes the active one only when proxy mode is on and UpdateProxy runs.
void TAcrCoreChara::AttachProxy(TActor* proxy) {
    m_proxy = proxy;
    if (proxy == nullptr) return;
    TAcrModel* model = ModelOf(proxy);
    if (model != nullptr) model->SetUpAsProxy();
    // Adds the suspended bit to the state so that the task's other state bits survive.
    proxy->SetState(proxy->GetState() | vor::TASK_SUSPENDED);
    SendTo(proxy, "ATN_DISBLE_PROXY_MODEL");
    if (model != nullptr) model->SetProxyMark(false);
}

void TAcrCoreChara::DetachProxy() {
    DisableProxyMode();
    // Must come before m_proxy is cleared, as the model is reached through it.
    if (TAcrModel* model = ModelOf(m_proxy)) model->SetProxyMark(true);
    m_proxy = nullptr;
    m_activeProxy = nullptr;
}

// Only records the wish; the models are swapped by the next UpdateProxy. Without an attached proxy
// nothing happens, so the flag is not set for a character that has no second body.
void TAcrCoreChara::EnableProxyMode() {
    if (m_proxy == nullptr) return;
    m_charaFlags |= CHARA_PROXY_MODE;
    if (m_state != nullptr) m_state->SetBerserkRate(1.0f);
}

bool TAcrCoreChara::IsBerserkModeLocked() const {
    if (m_proxy == nullptr) return true;
    const int32_t kind = GetKindId();
    // Kinds 1 to 4 are unlocked by skills 99 to 102: kind 3 asks for skill 101. Any other kind
    // stays locked.
    if (kind >= 1 && kind <= 4) return !HasSkill(98 + kind);
    return true;
}

// The mode flag says which body is wanted and m_activeProxy which one is in use. The swap messages
// go out only when the two disagree, so calling this repeatedly changes nothing more.
void TAcrCoreChara::UpdateProxy() {
    if ((m_charaFlags & CHARA_PROXY_MODE) != 0) {
        if (m_activeProxy != nullptr || m_proxy == nullptr) return;
        CGameControl::SetMainModelReplaced(GetCharacterId(), 1);
        SendTo(GetActor(), "ATN_DISBLE_MAIN_MODEL");
        SendTo(m_proxy, "ATN_ENABLE_PROXY_MODEL");
        // Set before the weapon display bits are reapplied below, because that step has to reach
        // the new body.
        m_activeProxy = m_proxy;
        if (TActor* own = GetActor()) {
            // Puts the proxy where the character stands before it takes over; FollowProxy keeps it
            // there afterwards.
            m_activeProxy->SetPosition(own->GetPosition()[0], own->GetPosition()[1], own->GetPosition()[2]);
            m_activeProxy->SetRotation(own->GetRotation()[0], own->GetRotation()[1], own->GetRotation()[2]);
            m_activeProxy->SetScale(own->GetScale()[0], own->GetScale()[1], own->GetScale()[2]);
        }
        // The display bits now reach the proxy's weapons too.
        if (m_weaponRender != nullptr) m_weaponRender->ReapplyPartDisplay();
        return;
    }
    if (m_activeProxy == nullptr) return;
    CGameControl::SetMainModelReplaced(GetCharacterId(), 0);
    SendTo(GetActor(), "ATN_ENABLE_MAIN_MODEL");
    // The message needs the pointer, so it is sent before the pointer is cleared.
    SendTo(m_activeProxy, "ATN_DISBLE_PROXY_MODEL");
    m_activeProxy = nullptr;
}

void TAcrCoreChara::FollowProxy() {
    // Both tests matter: between leaving proxy mode and the swap back in UpdateProxy, the old
    // proxy is still active but no longer follows.
    if ((m_charaFlags & CHARA_PROXY_MODE) != 0 && m_activeProxy != nullptr) m_activeProxy->FollowActor(GetActor());
}

// --- emotion looks --------------------------------------------------------

bool TAcrCoreChara::IsEmotionLookPending() const {
    const TAcrCharaState* state = CharaStateOf(m_state);
    return state != nullptr && (state->IsEmotionLocked() || state->IsEmotionFree());
}

// Taking a look consumes it: the mark is cleared, so a second call answers false until the state
// raises it again.
bool TAcrCoreChara::TakeBerserkLook() {
    TAcrCharaState* state = CharaStateOf(m_state);
    if (state == nullptr || !state->IsEmotionLocked()) return false;
    state->ClearEmotionLock();
    return true;
}

bool TAcrCoreChara::TakeNormalLook() {
    TAcrCharaState* state = CharaStateOf(m_state);
    if (state == nullptr || !state->IsEmotionFree()) return false;
    state->ClearEmotionLock();
    return true;
}

// Carries out a pending change of look. The berserk look is tried first and wins if both should be
// pending.
void TAcrCoreChara::ApplyEmotionLook() {
    if (!IsEmotionLookPending()) return;
    bool on = false;
    if (TakeBerserkLook())
        on = true;
    else if (!TakeNormalLook())
        return;
    if (IsPlayer()) {
        const int32_t id = GetCharacterId();
        // Players change through the game control by character id. With id -1 the pending look has
        // been consumed but nothing is applied.
        if (id >= 0) CGameControl::SetBerserk(id, on, true);
        return;
    }
    TActor::SetBerserkLook(GetActor(), on);
}

int32_t TAcrCoreChara::AdjustTakenKind(int32_t kind) const {
    // With state flag 29 set, taken kind 1 becomes 39; every other kind passes through unchanged.
    return kind == 1 && m_state != nullptr && m_state->CheckFlag(29) ? 39 : kind;
}

// Picks an index from 0 to n - 1 without repeating the last pick when n is at least 2. A count
// below 1 is treated as 1, which yields 0.
int32_t TAcrCoreChara::PickRandomIndex(int32_t n) {
    if (n < 1) n = 1;
    int32_t r = (platform::win32::rand() >> 8) % n;
    // A repeat moves on to the next index, wrapping round: with n 4 and a last pick of 3, drawing
    // 3 again gives 0.
    if (r == m_lastPick) r = (r + 1) % n;
    m_lastPick = r;
    return r;
}

// --- kind and status ------------------------------------------------------

int32_t TAcrCoreChara::GetKindId() const {
    return m_state != nullptr ? CharaStateOf(m_state)->GetKindId() : 0;
}

// Without action data no flag is set, so the answer is false.
bool TAcrCoreChara::HasKindFlag(uint32_t mask) const {
    CAcnManager* data = nullptr;
    return GetActData(&data) && CheckKindFlag(data->GetKindFlags(), mask);
}

bool TAcrCoreChara::IsBoss() const {
    // Either source is enough: the kind flags from the action data, or the mark on the record the
    // character was spawned from. A character without a record depends on the flags alone.
    if (HasKindFlag(0x800 | 0x1000)) return true;
    const auto* record = static_cast<const EnemySpawnRecord*>(GetSpawnRecord());
    return record != nullptr && record->m_bossMark != 0;
}

// On false, out is left as the caller had it.
bool TAcrCoreChara::GetSpawnData(EnemySpawnRecord* out) const {
    const auto* record = static_cast<const EnemySpawnRecord*>(GetSpawnRecord());
    if (record == nullptr) return false;
    *out = *record;
    return true;
}

// Without a controller the lean is zero and the result is the identity.
void TAcrCoreChara::GetLeanMatrix(Matrix4* out) const {
    *out = Matrix4::rotationY(m_ctrl != nullptr ? m_ctrl->GetLeanAngle() : 0.0f);
}

void TAcrCoreChara::ResetComponents() {
    if (m_model != nullptr) m_model->ResetMotionState();
    if (m_physics != nullptr) m_physics->Land();
    if (m_ctrl != nullptr) m_ctrl->ResetInput();
}

void TAcrCoreChara::EnableButtons(uint32_t mask) {
    if (m_ctrl != nullptr) m_ctrl->EnableButtonsByMask(mask);
}

void TAcrCoreChara::DisableButtons(uint32_t mask) {
    if (m_ctrl != nullptr) m_ctrl->DisableButtonsByMask(mask);
}

// The output is set to zero first, so it holds a usable angle even when the answer is false.
bool TAcrCoreChara::GetStickAngle(float* out) const {
    *out = 0.0f;
    return m_ctrl != nullptr && m_ctrl->GetStickAngle(out);
}

bool TAcrCoreChara::IsDead() const {
    return m_state != nullptr && m_state->IsDead();
}

bool TAcrCoreChara::IsKind3Or4() const {
    const int32_t kind = GetKindId();
    return m_state != nullptr && (kind == 3 || kind == 4);
}

int32_t TAcrCoreChara::GetCharacterId() const {
    // Indexed by kind: kinds 1, 2, 3 and 4 give ids 0, 2, 4 and 6. Kind 0, kinds outside the table
    // and characters that are not players give -1, which callers test for before using the id.
    static const int32_t kCharacterIds[5] = {-1, 0, 2, 4, 6};
    if (!IsPlayer()) return -1;
    const int32_t kind = GetKindId();
    return kind >= 0 && kind < 5 ? kCharacterIds[kind] : -1;
}

bool TAcrCoreChara::IsHudActive() const {
    // A state is required here, while IsInPlay below lets a character without one pass.
    return IsInGameControl() && m_state != nullptr && !m_state->IsSwitchedOut();
}

bool TAcrCoreChara::IsInPlay() const {
    return IsInGameControl() && (m_state == nullptr || !m_state->IsHoldFlag());
}

// Refuses while dead, held, in controller mode 0 or transforming. A character without a state or
// controller is not held back by the missing part.
bool TAcrCoreChara::CanAct() const {
    if (IsDead() || GetControlPhase() == CONTROL_HOLDED) return false;
    if (m_ctrl != nullptr && m_ctrl->TestMode(0)) return false;
    return m_state == nullptr || !m_state->IsTransforming();
}

bool TAcrCoreChara::IsControlledHeroine() const {
    // The cast only satisfies the wrapper's parameter type, as this query is const.
    return CGroupChara(const_cast<TAcrCoreChara*>(this)).IsCurrentPlayer();
}

// True while this character lives and another party member has health left.
bool TAcrCoreChara::IsAliveWithPartner() const {
    if (IsDead()) return false;
    const PlayerStatus* own = m_state != nullptr ? m_state->GetPlayerStatus() : nullptr;
    for (int32_t slot = 0; slot < 4; ++slot) {
        const PlayerStatus* status = CGameControl::GetPartyStatus(slot);
        // The own entry is recognised by its address, so it cannot count as the partner. A slot
        // also needs a valid character id, since a status alone does not prove that somebody is in
        // it.
        if (status != nullptr && status != own && CGameControl::GetPartyCharaId(slot) >= 0 && status->m_hp > 0.0f)
            return true;
    }
    return false;
}

float TAcrCoreChara::GetHp() const {
    return m_state != nullptr ? m_state->GetHp() : 0.0f;
}

float TAcrCoreChara::GetMaxHp() const {
    // 1 instead of 0 without a state, so health divided by maximum gives 0 and not a division by
    // zero.
    return m_state != nullptr ? m_state->GetMaxHp() : 1.0f;
}

void TAcrCoreChara::SetHpRate(float rate) {
    if (m_state != nullptr) m_state->SetHpRate(rate);
}

void TAcrCoreChara::SetMaxHpAndHp(float value) {
    if (m_state != nullptr) m_state->SetMaxHpAndHp(value);
}

float TAcrCoreChara::GetEmotionFactor4() const {
    return GetActorEmotionFactor4(this);
}

float TAcrCoreChara::ScaleByEmotionFactor1(float x) const {
    return m_state != nullptr ? m_state->ApplyEmotionFactor1(x) : x;
}

bool TAcrCoreChara::IsTransforming() const {
    return m_state != nullptr && m_state->IsTransforming();
}

bool TAcrCoreChara::IsActorBerserk() const {
    // The leading :: selects the free function; the member of the same name would hide it
    // otherwise.
    return ::IsActorBerserk(this);
}

bool TAcrCoreChara::IsActorInBerserkMode() const {
    return ::IsActorInBerserkMode(this);
}

bool TAcrCoreChara::IsLegBroken() const {
    return m_state != nullptr && m_state->IsLegBroken();
}

bool TAcrCoreChara::HasStateFlag27() const {
    return m_state != nullptr && m_state->CheckFlag(27);
}

void TAcrCoreChara::SetDamageRate(int32_t i, float value) {
    if (m_state != nullptr) m_state->SetDamageRate(i, value);
}

void TAcrCoreChara::SetDifficultyRate(int32_t i, float value) {
    if (m_state != nullptr) m_state->SetDifficultyRate(i, value);
}

void TAcrCoreChara::BindPlayerStatus(PlayerStatus* status) {
    if (m_state != nullptr) m_state->BindPlayerStatus(status);
}

void TAcrCoreChara::NotifyHitGiven(TAcrCoreChara* defender, const CDamageInfo* hit) {
    // Hits are passed on to whichever strategy is current, so a temporary one set by SetStrategy
    // hears them in place of the default.
    if (TAcrStrategy* strategy = GetStrategy()) strategy->OnHitGiven(defender, hit);
}

// --- action data ----------------------------------------------------------

const uint8_t* TAcrCoreChara::FindParamRecord(int32_t key, int32_t n) const {
    // Works on parameter record 0 in three ways. A key of zero or more looks a row up by key, with
    // a negative n taken as 0; key -1 with n 2 gives row 2; key -1 with n -1 gives the record
    // itself. Null when the data or the record is absent.
    CAcnManager* data = nullptr;
    if (!GetActData(&data)) return nullptr;
    const uint8_t* record = data->GetParamRecord(0);
    if (record == nullptr) return nullptr;
    if (key >= 0) return AcnFindRecordRow(record, key, n < 0 ? 0 : n);
    return n < 0 ? record : AcnGetRecordRow(record, n);
}

const uint8_t* TAcrCoreChara::GetParamRecord1() const {
    CAcnManager* data = nullptr;
    return GetActData(&data) ? data->GetParamRecord(1) : nullptr;
}

const uint8_t* TAcrCoreChara::GetParamRecord2() const {
    CAcnManager* data = nullptr;
    return GetActData(&data) ? data->GetParamRecord(2) : nullptr;
}

const uint8_t* TAcrCoreChara::FindActionRecord(const char* name) const {
    CAcnManager* data = nullptr;
    return GetActData(&data) ? data->FindRecordByName(name) : nullptr;
}

const uint8_t* TAcrCoreChara::GetCurrentActionRecord() const {
    // Null while there is no action component; GetAttackRow relies on that to answer null too.
    return m_action != nullptr ? m_action->GetActionData() : nullptr;
}

// Counts only rows of type 1 or 35, starting at 0. With row types 1, 7, 35, 1, asking for n 1
// returns the third row.
const uint8_t* TAcrCoreChara::GetAttackRow(int32_t n) const {
    const uint8_t* record = GetCurrentActionRecord();
    if (record == nullptr || n < 0) return nullptr;
    const int32_t rows = AcnGetRecordRowCount(record);
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* row = AcnGetRecordRow(record, i);
        const int32_t type = AcnRowType(row);
        // The order of the tests matters: n is counted down only once the type matches, so other
        // rows do not use up the count.
        if ((type == 1 || type == 35) && n-- == 0) return row;
    }
    return nullptr;
}

// --- physics and model ----------------------------------------------------

bool TAcrCoreChara::GetWorldMatrix(Matrix4* out) const {
    if (m_physics == nullptr) return false;
    *out = m_physics->GetWorldMatrix();
    return true;
}

bool TAcrCoreChara::GetWorldPosition(float out[3]) const {
    if (m_physics == nullptr) return false;
    m_physics->GetWorldPosition(out);
    return true;
}

void TAcrCoreChara::SetPhysicsPosition(float x, float y, float z) {
    if (m_physics != nullptr) m_physics->SetPosition(x, y, z);
}

void TAcrCoreChara::SetPhysicsRotation(float x, float y, float z) {
    if (m_physics != nullptr) m_physics->SetRotation(x, y, z);
}

void TAcrCoreChara::SetPhysicsScale(float x, float y, float z) {
    if (m_physics != nullptr) m_physics->SetScale(x, y, z);
}

// Both directions restart the fall time, so a later fall does not begin with time from an earlier
// one.
void TAcrCoreChara::SetGravityOn(bool on) {
    if (m_physics == nullptr) return;
    if (on) {
        m_physics->GravityOn();
        m_physics->SetFallTime(0.0f);
    } else {
        m_physics->GravityOff();
        m_physics->SetFallTime(0.0f);
        // Switching off also removes the vertical speed, otherwise the character would drift on;
        // switching on keeps whatever speed it has.
        m_physics->SetVerticalVelocity(0.0f);
    }
}

// Brings back motion-driven movement at full scale together with gravity, as a pair.
void TAcrCoreChara::ResumeRootMotion() {
    SetRootMotion(1.0f);
    SetGravityOn(true);
}

void TAcrCoreChara::SetRootMotion(float factor) {
    if (m_model != nullptr) m_model->SetOffsetMoveScale(factor);
}

float TAcrCoreChara::GetRootMotion() const {
    return m_model != nullptr ? m_model->GetOffsetMoveScale() : 0.0f;
}

// A flat unit vector from the yaw alone: yaw 0 faces +z and a quarter turn faces +x. Pitch and
// roll are ignored, unlike in GetAngleToPoint.
void TAcrCoreChara::GetFacing(float out[3]) const {
    const float yaw = m_physics != nullptr ? m_physics->GetRotY() : 0.0f;
    out[0] = std::sin(yaw);
    out[1] = 0.0f;
    out[2] = std::cos(yaw);
}

bool TAcrCoreChara::GetBoneMatrix(const char* name, Matrix4* out) const {
    return m_model != nullptr && m_model->GetBoneMatrix(out, name);
}

bool TAcrCoreChara::HasBone(const char* name) const {
    // The matrix is only scratch space; the lookup's success is the answer.
    Matrix4 matrix;
    return name != nullptr && GetBoneMatrix(name, &matrix);
}

// Writes four floats, so the caller's array needs room for the trailing zero. On failure nothing
// is written.
bool TAcrCoreChara::GetBonePoint(const char* name, float out[4]) const {
    Matrix4 matrix;
    if (!GetBoneMatrix(name, &matrix)) return false;
    const Vector3 t = matrix.getTranslation();
    out[0] = t.getX();
    out[1] = t.getY();
    out[2] = t.getZ();
    out[3] = 0.0f;
    return true;
}

float TAcrCoreChara::GetMotionFrame() const {
    // -1 sets a missing model apart from a motion standing at frame 0.
    return m_model != nullptr ? m_model->GetMotionFrame() : -1.0f;
}

float TAcrCoreChara::GetMotionLength() const {
    return m_model != nullptr ? m_model->GetMotionLength() : 0.0f;
}

void TAcrCoreChara::AddModelMove(const float move[3]) {
    if (m_model != nullptr) m_model->AddPendingMove(move);
}

void TAcrCoreChara::ResetModelSwing() {
    if (m_model != nullptr) m_model->ResetSwing();
}

void TAcrCoreChara::RefreshBloodRate() {
    if (GetActor() != nullptr) GetActor()->ApplyBloodRate();
}

void TAcrCoreChara::SetBloodRateOverride(float rate) {
    if (GetActor() != nullptr) GetActor()->SetBloodRateOverride(rate);
}

void TAcrCoreChara::SetBloodRate(float rate) {
    if (GetActor() != nullptr) GetActor()->SetBloodRate(rate);
}

void TAcrCoreChara::ResetMaterialParamC() {
    if (GetActor() != nullptr) GetActor()->ResetMaterialParamC();
}

bool TAcrCoreChara::IsMotion(NameHash name) const {
    return m_model != nullptr && m_model->IsPlayingMotion(name);
}

bool TAcrCoreChara::ConnectModelTo(TAcrEntity* other, const CHash* bone, int32_t flag) {
    TAcrModel* theirs = other != nullptr ? other->GetModel() : nullptr;
    // Both sides need a model; otherwise nothing is connected and the answer is false.
    return m_model != nullptr && theirs != nullptr && m_model->ConnectModel(theirs, bone, flag);
}

void TAcrCoreChara::MarkPresent() {
    // The id is tested as well, because a player of a kind outside the table has id -1 and no
    // entry to mark.
    if (IsPlayer() && GetCharacterId() >= 0) CGameControl::SetJoined(GetCharacterId(), true);
}

void TAcrCoreChara::MarkAbsent() {
    if (IsPlayer() && GetCharacterId() >= 0) CGameControl::SetJoined(GetCharacterId(), false);
}

// Looks at the same two row types as GetAttackRow, but counts a row only if its own marker cell is
// set: cell 26 for type 1 and cell 20 for type 35.
int32_t TAcrCoreChara::CountSourcePredicateRows() const {
    const uint8_t* record = GetCurrentActionRecord();
    const int32_t rows = AcnGetRecordRowCount(record);
    int32_t count = 0;
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* row = AcnGetRecordRow(record, i);
        const int32_t type = AcnRowType(row);
        if ((type == 1 && AcnCellInt(row, 26) != 0) || (type == 35 && AcnCellInt(row, 20) != 0)) ++count;
    }
    return count;
}

NameHash TAcrCoreChara::GetNameHash() const {
    return GetActor() != nullptr ? GetActor()->GetNameHash() : 0;
}

// Null is ignored, so the character does not lose its current strategy by accident.
void TAcrCoreChara::SetStrategy(TAcrStrategy* task) {
    if (task == nullptr) return;
    // A temporary strategy ends when it is replaced. The default is spared, because
    // RestoreDefaultStrategy has to find it alive later.
    if (m_strategy != nullptr && m_strategy != m_defaultStrategy) m_strategy->SetState(vor::TASK_FINISHED);
    m_strategy = task;
    // Only a temporary strategy is added as a child here; adding the default again on each restore
    // would register it twice.
    if (task != m_defaultStrategy) AddChild(task);
}

void TAcrCoreChara::RestoreDefaultStrategy() {
    // Goes through the normal change, so a running temporary strategy is finished on the way.
    SetStrategy(m_defaultStrategy);
}

void TAcrCoreChara::AddChildTask(vor::Task* task) {
    if (task != nullptr) AddChild(task, 1);
}

// --- jump arcs ------------------------------------------------------------

bool TAcrCoreChara::SolveJumpArc(float speed, float coefficient, float elapsed, float startHeight, float shortest,
                                 float slack, float targetHeight, JumpArc* out) {
    // Finds the arc that brings a second body to its peak just as the first reaches its own. The
    // first follows speed * t + g * t * t and has flown for elapsed. With speed 5145, g -2572.5,
    // elapsed 0, slack 0 and equal heights, the apex is at time 1 and 2572.5 up, and the result is
    // the same arc again.
    const float g = coefficient;
    // Without gravity there is no peak and the next line would divide by zero; out stays unfilled,
    // so the caller must test the answer.
    if (g == 0.0f) return false;
    const float apex = -speed / (2.0f * g);
    float time = apex - elapsed;
    // Once the first body is past its peak the remaining time is negative. The lower limit gives
    // the second a real climb and, when above zero, keeps the division by time squared valid.
    if (time < shortest) time = shortest;
    // The target's height above the point where the first body took off: the height already
    // climbed plus the present difference between the two.
    const float d = speed * elapsed - std::fabs(g) * elapsed * elapsed + (targetHeight - startHeight);
    // Negative when the target lies below the first body's peak, by the distance it still has to
    // climb. Slack makes that climb higher, but only for a target at most 80 above the take-off
    // point.
    float rise = d - (g * apex * apex + speed * apex);
    if (d <= 80.0f) rise -= slack;
    const float a = rise / (time * time);
    // A body that leaves at -2 * a * time slows to zero exactly at that time, having climbed -a *
    // time * time, which is the wanted rise.
    out->m_speed = std::fabs(-2.0f * a * time);
    out->m_coefficient = a;
    // A target more than 80 above the take-off point starts with the whole time already counted,
    // which is the peak of its arc; a lower one starts at 0, the beginning.
    out->m_fallTime = d > 80.0f ? time : 0.0f;
    return true;
}

// This character is the one whose jump is read; the other one is launched to meet it at the top.
// Both need physics, and nothing has been changed when that test or the solver fails.
bool TAcrCoreChara::JumpToHeightOf(TAcrCoreChara* other, float shortest, float slack) {
    if (other == nullptr || m_physics == nullptr || other->m_physics == nullptr) return false;
    float own[3], theirs[3];
    m_physics->GetWorldPosition(own);
    other->m_physics->GetWorldPosition(theirs);
    JumpArc arc;
    // The shortest time is held to at least one frame at 60 per second, so the solver does not
    // divide by zero.
    if (!SolveJumpArc(m_physics->GetVerticalVelocity(), kJumpGravity * m_physics->GetGravityScale(),
                      m_physics->GetFallTime(), own[1], shortest < 1.0f / 60.0f ? 1.0f / 60.0f : shortest, slack,
                      theirs[1], &arc))
        return false;
    if (other->m_model != nullptr) other->m_model->StartJump(arc.m_speed);
    // The physics takes a scale and not a coefficient, so the arc's value is expressed relative to
    // normal gravity. The sign is dropped because the scale is a magnitude.
    other->m_physics->SetGravityScale(std::fabs(arc.m_coefficient / kJumpGravity));
    other->m_physics->SetFallTime(arc.m_fallTime);
    const float t = arc.m_fallTime;
    // Answers whether the other still gains height in its first frame. With fall time 0 this is
    // simply speed / 60, so any launch speed above zero answers true.
    return arc.m_speed / 60.0f - std::fabs(arc.m_coefficient) * (t * t - (t / 60.0f) * (t / 60.0f)) > 0.0f;
}

float TAcrCoreChara::JumpToHeight(const float point[3], float shortest, float slack) {
    if (m_physics == nullptr) return 0.0f;
    float own[3];
    m_physics->GetWorldPosition(own);
    JumpArc arc;
    // There is no first jump here: speed and elapsed are 0, so the climb takes just the shortest
    // time. The point goes in as the start and the own height as the target. For a point 100
    // above, slack 20 and 0.5 as the time, the rise is -120, the coefficient -480 and the speed
    // 480.
    if (!SolveJumpArc(0.0f, kJumpGravity, 0.0f, point[1], shortest < 1.0f / 60.0f ? 1.0f / 60.0f : shortest, slack,
                      own[1], &arc))
        return 0.0f;
    if (m_model != nullptr) m_model->StartJump(arc.m_speed);
    // What the physics returns from setting the scale is passed on as the answer; the early exits
    // give 0 instead.
    const float answer = m_physics->SetGravityScale(std::fabs(arc.m_coefficient / kJumpGravity));
    m_physics->SetFallTime(arc.m_fallTime);
    return answer;
}

// --- sight and angles -----------------------------------------------------

namespace {

struct ClearLineStop {
    // Carried to the callback through its untyped context pointer, so it must outlive the walk
    // that uses it.
    uint32_t m_solid;
};

// Where a clear-line test ends: a cam-blocking surface of one of the solid kinds.
bool StopsClearLine(const Zodiv::PPhysics::PRaycastResult& hit, void* context) {
    const uint32_t attributes = GetHitAttributes(hit);
    return (attributes & COLL_ATTR_CAM) != 0 && (attributes & static_cast<ClearLineStop*>(context)->m_solid) != 0;
}

}  // namespace

// Walks from aim point to aim point and steps through surfaces that do not block sight. Without a
// physics world the line counts as clear.
bool TAcrCoreChara::HasClearLine(const TAcrCoreChara* other) const {
    if (other == nullptr) return false;
    float a[3], b[3];
    GetAimPoint(a);
    other->GetAimPoint(b);
    float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (float& c : u) c /= length;
    // Two aim points in the same place have no direction, and the answer is false.
    if (IsNan3(u)) return false;
    // A cam-blocking surface stops the line when it is ground, wall or roof;
    // kind 75 sees through the ground.
    const uint32_t solid = other->GetKindId() == 75 ? (COLL_ATTR_WALL | COLL_ATTR_ROOF)
                                                     : (COLL_ATTR_GROUND | COLL_ATTR_WALL | COLL_ATTR_ROOF);
    Zodiv::PPhysics::PPhysicsWorld* world = GetPhysicsWorld();
    const Vector3 to(b[0], b[1], b[2]);
    // One cast's hits answer the tests past the surfaces that do not stop the line.
    ClearLineStop stop{solid};
    RayWalk walk(world, to, StopsClearLine, &stop);
    // After 30 surfaces passed without a blocking one, the search gives up and takes the line as
    // clear.
    for (int32_t attempt = 0; attempt < 30; ++attempt) {
        Zodiv::PPhysics::PRaycastResult hit;
        if (world == nullptr || !walk.Next(Vector3(a[0], a[1], a[2]), &hit)) return true;
        const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
        // Measured from the current start and not from the hit, so a surface found when less than
        // 10 remains no longer counts, not even a wall.
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < 10.0f) return true;
        const uint32_t attributes = GetHitAttributes(hit);
        // The same condition as in StopsClearLine; the two must change together, or the walk would
        // end at surfaces this loop steps past.
        if ((attributes & COLL_ATTR_CAM) != 0 && (attributes & solid) != 0) return false;
        // Starts again 10 beyond the contact along the line, so that the same surface is not hit
        // again at once.
        a[0] = hit.m_contactPoint.getX() + 10.0f * u[0];
        a[1] = hit.m_contactPoint.getY() + 10.0f * u[1];
        a[2] = hit.m_contactPoint.getZ() + 10.0f * u[2];
    }
    return true;
}

// The angle is 0 towards +z and a quarter turn towards +x, matching GetFacing, so it can be
// compared with a yaw.
bool TAcrCoreChara::GetYawTo(const TAcrEntity* other, float* out) const {
    if (other == nullptr) return false;
    float from[3] = {}, to[3] = {};
    // Large enemies are measured between aim points, others between physics positions. A side
    // without physics stays at the origin.
    if (other->IsLargeEnemy()) {
        GetAimPoint(from);
        other->GetAimPoint(to);
    } else {
        if (m_physics != nullptr) m_physics->GetWorldPosition(from);
        if (other->GetPhysics() != nullptr) other->GetPhysics()->GetWorldPosition(to);
    }
    float x = to[0] - from[0], z = to[2] - from[2];
    const float length = std::sqrt(x * x + z * z);
    x /= length;
    z /= length;
    // Only the flat distance counts, so a target straight above or below has no yaw and is
    // refused.
    if (std::isnan(x) || std::isnan(z)) return false;
    *out = std::atan2(x, z);
    return true;
}

// The cosine of the angle to the other: 1 straight ahead, -1 behind. The facing is flat but the
// direction is not, so a target ahead and 45 degrees up gives about 0.71. Missing physics or the
// same position reads as straight ahead.
float TAcrCoreChara::GetFacingDotTo(const TAcrEntity* other) const {
    if (other == nullptr || other->GetPhysics() == nullptr || m_physics == nullptr) return 1.0f;
    float from[3], to[3], facing[3];
    m_physics->GetWorldPosition(from);
    other->GetPhysics()->GetWorldPosition(to);
    float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& c : d) c /= length;
    if (IsNan3(d)) return 1.0f;
    GetFacing(facing);
    return facing[0] * d[0] + facing[1] * d[1] + facing[2] * d[2];
}

// In radians from 0 to pi; -1 marks failure, which no real angle can be.
float TAcrCoreChara::GetAngleToPoint(const float point[3]) const {
    if (m_physics == nullptr) return -1.0f;
    float from[3];
    m_physics->GetWorldPosition(from);
    float d[3] = {point[0] - from[0], point[1] - from[1], point[2] - from[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& c : d) c /= length;
    if (IsNan3(d)) return -1.0f;
    const float* r = m_physics->GetRotation();
    // Turns the local +z axis by the full rotation, so pitch counts here as well.
    const Vector3 facing = (Matrix4::rotationZYX(Vector3(r[0], r[1], r[2])) * Vector3(0.0f, 0.0f, 1.0f)).getXYZ();
    float dot = facing.getX() * d[0] + facing.getY() * d[1] + facing.getZ() * d[2];
    // Rounding can push the product slightly past 1 or -1, where acos would give NaN.
    if (dot < -1.0f) dot = -1.0f;
    if (dot > 1.0f) dot = 1.0f;
    return std::acos(dot);
}

bool TAcrCoreChara::GetCtrlTargetPoint(float out[3]) const {
    // Only a locked-on target is reported; a target the controller holds without lock-on is not.
    if (m_ctrl == nullptr || !m_ctrl->IsLockOn()) return false;
    TAcrEntity* target = m_ctrl->GetTarget();
    if (target == nullptr) return false;
    if (target->IsLargeEnemy()) {
        target->GetAimPoint(out);
        return true;
    }
    if (target->GetPhysics() != nullptr) target->GetPhysics()->GetWorldPosition(out);
    // Characters with these kind flags keep their ground position in x and z but take the height
    // of their aim point.
    if (target->IsChara() && static_cast<TAcrCoreChara*>(target)->HasKindFlag(0x800 | 0x1000)) {
        float aim[3];
        target->GetAimPoint(aim);
        out[1] = aim[1];
    }
    return true;
}

// --- warps ----------------------------------------------------------------

void TAcrCoreChara::PlaceActorAtMe(TActor* actor) const {
    // Copies position and rotation outright, so the two overlap; PlaceActorBeside keeps them
    // apart.
    if (actor == nullptr || m_physics == nullptr) return;
    const float* p = m_physics->GetPosition();
    const float* r = m_physics->GetRotation();
    actor->SetPosition(p[0], p[1], p[2]);
    actor->SetRotation(r[0], r[1], r[2]);
}

void TAcrCoreChara::PlaceActorBeside(TActor* actor) const {
    if (actor == nullptr || m_physics == nullptr) return;
    const float* r = m_physics->GetRotation();
    actor->SetRotation(r[0], r[1], r[2]);
    // A body that cannot tell its size counts as 0; with radius 0 the sideways and backward shifts
    // vanish.
    float radius = 0.0f, height = 0.0f;
    if (!GetBodyRadius(&radius)) radius = 0.0f;
    if (!GetBodyHeight(&height)) height = 0.0f;
    const float yaw = m_physics->GetRotY();
    const float forward[2] = {std::sin(yaw), std::cos(yaw)};
    // The facing turned a quarter in the ground plane: at yaw 0 forward is +z and side is +x.
    const float side[2] = {forward[1], -forward[0]};
    // Both kinds together choose one of three places, so different pairs tend to land apart. The
    // double remainder keeps the step in 0 to 2 even for a negative sum: -1 gives 2.
    const int32_t kinds = GetKindId() + KindIdOf(actor->GetEntity());
    const int32_t step = ((kinds % 3) + 3) % 3;
    // Steps 0, 1 and 2 come to -0.8, 2.2 and 5.2 radii sideways. For a radius of 50 that is -40,
    // 110 or 260, each 215 behind the character.
    const float across = static_cast<float>(step) * 3.0f * radius - 3.0f * radius + 2.2f * radius;
    const float along = radius * -4.3f;
    const float offset[3] = {forward[0] * along + side[0] * across, height * 0.5f,
                             forward[1] * along + side[1] * across};
    // The offset is handed to the model as a pending move, while the actor itself is snapped to
    // the ground from this character's position.
    if (TAcrEntity* entity = actor->GetEntity())
        if (TAcrModel* model = entity->GetModel()) model->AddPendingMove(offset);
    actor->SnapToGround(m_physics->GetPosition());
}

bool TAcrCoreChara::WarpToIfSwitchedOut(const TAcrCoreChara* other) {
    // Only a character that is switched out may be moved; one in play stays where it is and the
    // caller gets false.
    if (other == nullptr || m_state == nullptr || !m_state->IsSwitchedOut()) return false;
    // The state flag goes up before the move, here and in the variant below.
    m_state->SetFlag(20, true);
    other->PlaceActorAtMe(GetActor());
    return true;
}

bool TAcrCoreChara::WarpBesideIfSwitchedOut(const TAcrCoreChara* other) {
    if (other == nullptr || m_state == nullptr || !m_state->IsSwitchedOut()) return false;
    m_state->SetFlag(20, true);
    other->PlaceActorBeside(GetActor());
    return true;
}

// --- parts and rotations --------------------------------------------------

bool TAcrCoreChara::IsPartAttached(const char* name) const {
    // A model that never had the part is not attached, whatever the state says.
    if (name == nullptr || m_model == nullptr || !m_model->HasPartGroup(name, -1)) return false;
    // Breakage is kept in the state, so without one the model's answer stands.
    if (m_state == nullptr) return true;
    // A part is gone as soon as one group that lists it is broken. Names in no group depend on the
    // model alone.
    for (const PartGroup& group : kPartGroups)
        for (const char* part : group.m_names)
            if (part != nullptr && std::strcmp(part, name) == 0 && m_state->ArePartsBroken(group.m_bit)) return false;
    return true;
}

// Writes a quaternion, x, y, z, then w. Both directions must have length 1 and must not be
// opposite, since f is 0 at a dot of -1. From +z to +x the dot is 0 and f about 1.414, giving 0,
// 0.707, 0, 0.707, a quarter turn about y.
void TAcrCoreChara::ShortestArcRotation(float out[4], const float from[3], const float to[3]) {
    const float dot = from[0] * to[0] + from[1] * to[1] + from[2] * to[2];
    // Equals twice the cosine of half the angle, so dividing the cross product by it leaves the
    // sine of the half angle along the axis, and half of it is w. No trigonometric call is needed.
    const float f = std::sqrt(2.0f * (1.0f + dot));
    out[0] = (from[1] * to[2] - from[2] * to[1]) / f;
    out[1] = (from[2] * to[0] - from[0] * to[2]) / f;
    out[2] = (from[0] * to[1] - from[1] * to[0]) / f;
    out[3] = f * 0.5f;
}
