/*
 * Runs a playable heroine frame by frame and answers the questions that combat asks of her.
 * Health, berserk and weapon gauges are read and written through the bound status record as
 * fractions, and scaled to game units by numbers in the action data. Update() refreshes the input
 * lock, ecstasy drift, death check and time scale; a hit goes through RefuseHit(), ApplyDamage()
 * and OnDamage(). OnActionStart() keeps two chain counters whose equality means the final weapon
 * level, which in turn changes speed, attack, gauge gain and score. The DispatchTable methods take
 * over the skill states and pass other ids to TAcrCharaState.
 */
#include "TAcrPlayerState.h"

#include <algorithm>
#include <cstring>

#include "AcnData.h"
#include "AcnLine.h"
#include "AcnManager.h"
#include "CounterSlow.h"
#include "DamageInfo.h"
#include "Emotion.h"
#include "EntityKinds.h"
#include "GameControl.h"
#include "GroupChara.h"
#include "HudDisplay.h"
#include "ItemCtrl.h"
#include "MissionRules.h"
#include "OneEffect.h"
#include "OptionSettings.h"
#include "Pad.h"
#include "ScoreManager.h"
#include "SoundRequest.h"
#include "TAcrAcnEffect.h"
#include "TAcrAction.h"
#include "TAcrCtrl.h"
#include "TAcrEntity.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TAcrStrategy.h"
#include "TTwinCombination.h"

namespace {

// Kind flag of the kinds allowed a second air action.
constexpr uint32_t kKindTwoAirActions = 0x40000u;

// The skills of the four heroine kinds, slot by slot.
struct KindSkills {
    int32_t m_kind;
    int32_t m_slots[HEROINE_SKILL_SLOTS];
};
// The skill numbers here must also appear in kSkillStates, which ties each one to the state that
// performs it. Kind 1's 2, 5, 4 belong to states 295, 296, 297, for example, and kind 3's 12, 13,
// 14 to 166, 167, 168.
constexpr KindSkills kKindSkills[] = {{1, {2, 5, 4}}, {2, {11, 3, 1}}, {3, {12, 13, 14}}, {4, {15, 16, 17}}};

const KindSkills* FindKindSkills(int32_t kind) {
    for (const KindSkills& k : kKindSkills)
        if (k.m_kind == kind) return &k;
    return nullptr;
}

// The skill of each skill state.
struct SkillState {
    int32_t m_stateId;
    int32_t m_skill;
};
// SkillOfState() searches this table, and the four DispatchTable overrides use the result to tell
// a skill state from an ordinary one. An id left out here falls through to TAcrCharaState.
constexpr SkillState kSkillStates[] = {{295, 2},  {296, 5},  {297, 4},  {298, 11}, {299, 3},  {300, 1},
                                       {166, 12}, {167, 13}, {168, 14}, {169, 15}, {170, 16}, {171, 17}};

// The skill number of a skill state; -1 for other states.
int32_t SkillOfState(int32_t id) {
    for (const SkillState& s : kSkillStates)
        if (s.m_stateId == id) return s.m_skill;
    return -1;
}

// These two flags span a skill state's life: DispatchTableA() refuses a skill while the first is
// up, DispatchTableC() raises the second when a record has a motion, and DispatchTableE() lowers
// both.
constexpr int32_t kFlagSkillBlocked = 15;
constexpr int32_t kFlagSkillMotion = 16;

// The IsChara() test is what makes the static_cast valid, so a null result covers both no entity
// and an entity of another type. Callers that must change the character cast the const away
// themselves.
const TAcrCoreChara* AsChara(const TAcrEntity* entity) {
    return entity != nullptr && entity->IsChara() ? static_cast<const TAcrCoreChara*>(entity) : nullptr;
}

}  // namespace

// On failure *out is left untouched, so callers set it beforehand. The size test needs four whole
// bytes from the offset: offset 76 requires a chunk of at least 80 bytes.
bool TAcrPlayerState::ReadEnParamInt(int32_t offset, int32_t* out) const {
    CAcnManager* data = nullptr;
    if (!GetActData(&data)) return false;
    const uint8_t* payload = data->GetChunk(ACN_EN_PARAM);
    if (payload == nullptr || data->GetChunkSize(ACN_EN_PARAM) < offset + 4) return false;
    // Copied bytewise because the payload is a plain byte pointer, with no promise of alignment
    // for a 32-bit read.
    std::memcpy(out, payload + offset, 4);
    return true;
}

TAcrPlayerState::~TAcrPlayerState() {
    // Children (a counter slow) still speak to this state as they go.
    DeleteChildren();
    delete m_ecstasy;
}

void TAcrPlayerState::CreateArmorGauge() {
    // Kinds 1..4; any other kind gets a gauge that is always broken.
    static constexpr float kThresholds[] = {0.0f, 3.0f, 6.0f, 4.0f, 3.0f};
    const int32_t kind = GetKindId();
    // The range test guards the table index; entry 0 only pads the array so that kinds 1 to 4
    // index it directly.
    const float threshold = kind >= 1 && kind <= 4 ? kThresholds[kind] : 0.0f;
    MakeArmorGauge(threshold, threshold);
}

int32_t TAcrPlayerState::Init() {
    // The null test keeps a repeated Init() from leaking the gauge, which this state owns and
    // deletes in its destructor.
    if (m_ecstasy == nullptr) {
        m_ecstasy = new CEcstasyGauge;
        m_ecstasy->SetOwner(const_cast<TAcrCoreChara*>(AsChara(GetEntity())));
    }
    const KindSkills* skills = FindKindSkills(GetKindId());
    // A kind without a table entry gets skill 0 in its slots.
    for (int32_t slot = 0; slot < HEROINE_SKILL_SLOTS; ++slot) m_skills.SetSlot(skills != nullptr ? skills->m_slots[slot] : 0, slot);
    CAcnManager* data = nullptr;
    if (GetActData(&data)) {
        const uint8_t* payload = data->GetChunk(ACN_EN_PARAM);
        // Twenty bytes are the integer at byte 0, which GetMaxHp() reads, plus four floats at
        // bytes 4, 8, 12 and 16. A shorter chunk leaves the damage rates as they were instead of
        // loading some of them.
        if (payload != nullptr && data->GetChunkSize(ACN_EN_PARAM) >= 20) {
            for (int32_t i = 0; i < 4; ++i) {
                float rate;
                std::memcpy(&rate, payload + 4 + 4 * i, 4);
                SetDamageRate(i, rate);
            }
        }
    }
    m_maxAirActions = HasKindFlag(kKindTwoAirActions) ? 2 : 1;
    CreateArmorGauge();
    return vor::TASK_RUNNING;
}

// Hit stop is ticked before UpdateTimeScale() reads its scale, so the stored time scale belongs to
// this frame. The block in the middle splits by whether she is on the field; gauge timer, skills,
// rings, time scale and regeneration look run either way.
int32_t TAcrPlayerState::Update() {
    TAcrEntity* entity = GetEntity();
    if (entity == nullptr || !entity->IsPlayer()) return vor::TASK_RUNNING;
    const float dt = vor::GetFrameTime();
    EndAirFloatOnLanding();
    TickHitStop(dt);
    TrackWeaponPair();
    if (!IsSwitchedOut()) {
        // The ring look while she wears a ring in game control.
        if (TAcrAcnEffect* effect = GetEffect()) {
            const CPlayerStatusRef ref(m_status);
            const bool ringed =
                entity->IsInGameControl() && (ref.GetRingNo(0) != 0 || ref.GetRingNo(1) != 0 || ref.GetRingNo(2) != 0);
            // The effect slot itself tells whether the look is running, so start and end are
            // called only on a change and not on each update.
            const bool shown = effect->GetSlot(ONE_EFFECT_RING)->IsLive();
            if (ringed && !shown) effect->StartRing();
            if (!ringed && shown) effect->EndRing();
        }
        // These five bits are rewritten from the present conditions on each update on the field,
        // so setting one of them elsewhere lasts only until then. Other bits stay as their owners
        // left them. RefreshInputLock() has to follow, since it publishes the result to the
        // record.
        WriteInputLock(INPUT_LOCK_AIRBORNE, !IsOnGround());
        WriteInputLock(INPUT_LOCK_BUSY, IsModeZeroOrHeld(this));
        WriteInputLock(INPUT_LOCK_DEAD, IsDead());
        WriteInputLock(INPUT_LOCK_TIME_SCALE, IsTimeScaleLocked());
        WriteInputLock(INPUT_LOCK_MUTED, CheckFlag(STATE_FLAG_SOUND_MUTED));
        RefreshInputLock();
        // The ecstasy gauge rises in berserk, holds at the final level and
        // sinks otherwise, while its timer is out and no resume blocks it.
        const float drift = IsActorBerserk(this) ? 0.2f : (IsActorWpnLvFinal(this) ? 0.0f : -0.1f);
        if (m_ecstasy != nullptr && !m_ecstasy->IsTimerRunning()) {
            TAcrAction* action = GetAction();
            // The drift is passed without dt, so it is an amount per update. A blocked resume
            // turns it into 0, which stops the rise in berserk as well as the sinking.
            m_ecstasy->AddPoints(action != nullptr && action->IsResumeBlocked() ? 0.0f : drift);
        }
        // No hit is passed, so HP lost by other means than a blow can also end in death. For a
        // heroine already dead this can reach Die() again, which then only keeps the control modes
        // at 2.
        if (entity->IsInGameControl()) CheckDeath(nullptr);
        // The hand light shows the final weapon level; the effect component
        // keeps it off while she waits for an event, so it is not relit then.
        if (TAcrAcnEffect* effect = GetEffect()) {
            if (IsActorWpnLvFinal(this) && !IsHoldFlag())
                effect->StartCoolHand();
            else if (effect->GetSlot(ONE_EFFECT_COOL_HAND)->IsLive())
                effect->EndCoolHand();
        }
    } else if (entity->IsInGameControl() && !IsDead()) {
        // A partner off the field recovers one HP unit every six seconds.
        AddHp(dt / 6.0f);
    }
    if (m_ecstasy != nullptr) m_ecstasy->TickTimer(dt);
    // A newly selected skill restarts the gauge's timer.
    if (m_skills.Update(CPlayerStatusRef(m_status).GetEquippedVampSkill()) && m_ecstasy != nullptr) m_ecstasy->RestartTimer();
    m_rings.Update(this);
    UpdateTimeScale();
    // The regeneration look follows the regeneration.
    if (TAcrAcnEffect* effect = GetEffect()) {
        const bool running = effect->IsRecovering();
        if (IsRegenerating() && !running) effect->StartRecovery();
        if (!IsRegenerating() && running) effect->EndRecovery();
    }
    return vor::TASK_RUNNING;
}

void TAcrPlayerState::WriteInputLock(uint64_t bit, bool on) {
    if (on)
        SetInputLock(bit);
    else
        ClearInputLock(bit);
}

void TAcrPlayerState::BindPlayerStatus(PlayerStatus* status) {
    // Null unbinds the record and changes nothing else here; methods that test m_status then fall
    // back to neutral values such as a rate of 1.0.
    m_status = status;
    if (status == nullptr) return;
    CPlayerStatusRef ref(status);
    // The other weapon first, so that the current one is the index left set.
    for (WeaponSlot* slot : {ref.GetOtherWeapon(), ref.GetCurrentWeapon()}) {
        if (slot == nullptr) continue;
        const int32_t number = slot->m_slotNo;
        // Weapons are stored by their own slot number, not by which one is current, so the
        // pointers stay valid when SwapWeapon() only changes the index.
        if (number >= 0 && number < 2) m_weaponSlots[number] = slot;
        SetWeaponIndex(number);
    }
    m_weaponSlots[2] = ref.GetWeapon(2);
    // A record that arrives with no HP marks her dead directly. Die() is bypassed, so binding
    // brings no game-over check and no change of control mode. A record with HP does not clear the
    // dead flag.
    if (GetHp() <= 0.0f) SetDead(true);
}

// The item effects' two multipliers are the record's attack and move rates.
float TAcrPlayerState::GetAttackStatusRate() const {
    return m_status != nullptr ? CPlayerStatusRef(m_status).GetItemMultiplierA() : 1.0f;
}

float TAcrPlayerState::GetMoveStatusRate() const {
    return m_status != nullptr ? CPlayerStatusRef(m_status).GetItemMultiplierB() : 1.0f;
}

float TAcrPlayerState::GetGroupRateA() const {
    const TAcrCoreChara* chara = AsChara(GetEntity());
    return chara != nullptr && chara->IsControlledHeroine() ? 1.0f : 0.5f;
}

// The record's maximum is a factor on the integer at byte 0 of the chunk: a factor of 1.5 and an
// integer of 200 give 300 HP. Without a record or data the answer is 1.0.
float TAcrPlayerState::GetMaxHp() const {
    int32_t multiplier = 0;
    if (m_status == nullptr || !ReadEnParamInt(0, &multiplier)) return 1.0f;
    return CPlayerStatusRef(m_status).GetMaxHp() * static_cast<float>(multiplier);
}

float TAcrPlayerState::AddHp(float delta) {
    if (m_status == nullptr) return 0.0f;
    const float max = GetMaxHp();
    CPlayerStatusRef ref(m_status);
    // The record works in fractions of the maximum, so with a maximum of 300 a delta of -30
    // becomes Damage(0.1). The zero test avoids a division by zero when the multiplier in the data
    // is 0. When nothing may change, the current HP is still returned.
    if (!CheckFlag(STATE_FLAG_WAITING_EVENT) && max != 0.0f) {
        const float f = delta / max;
        if (f < 0.0f)
            ref.Damage(-f);
        else
            ref.Regenerate(f);
    }
    return ref.GetHp() * max;
}

float TAcrPlayerState::GetLostHpRate() {
    if (m_status == nullptr) return 0.0f;
    const float recoverable = CPlayerStatusRef(m_status).GetRecoverableHp();
    // With an HP rate of 0.3 and a recoverable HP of 0.6 this is 0.5: half of what she can regain
    // is missing. A recoverable HP of 0 would divide by zero and counts as nothing lost.
    return recoverable != 0.0f ? 1.0f - GetHpRate() / recoverable : 0.0f;
}

float TAcrPlayerState::GetMaxBerserk() const {
    int32_t max = 0;
    // The berserk maximum is the integer at byte 76 of the same chunk. AddBerserk() divides by it
    // before touching the record's 0..1 gauge and multiplies the result back.
    if (m_status == nullptr || !ReadEnParamInt(76, &max)) return 1.0f;
    return static_cast<float>(max);
}

float TAcrPlayerState::AddBerserk(float delta) {
    if (m_status == nullptr) return 0.0f;
    const float max = GetMaxBerserk();
    CPlayerStatusRef ref(m_status);
    if (max != 0.0f) ref.AddBerserkGauge(delta / max);
    return ref.GetBerserkGauge() * max;
}

void TAcrPlayerState::DamageNonLethal(float value) {
    const float hp = GetHp() - value;
    // Only a result of zero or less is replaced by 1.0; a small positive rest is kept. From 10 HP,
    // a value of 12 leaves 1.0 and a value of 9.5 leaves 0.5.
    SetHp(hp > 0.0f ? hp : 1.0f);
}

void TAcrPlayerState::Revive() {
    // HP is refilled only when none is left, so a heroine marked dead with HP remaining keeps that
    // amount.
    if (GetHp() <= 0.0f) SetHp(GetMaxHp());
    SetDead(false);
}

float TAcrPlayerState::ApplyDamage(float amount, bool*) {
    if (m_status == nullptr) return GetHp();
    CPlayerStatusRef ref(m_status);
    const float max = GetMaxHp();
    const float s = max != 0.0f ? amount / max : 0.0f;
    // Recoverable HP loses less than the hit itself, and the gap is what she can win back. With a
    // maximum of 300, a hit of 30 is 0.1: it costs about 0.033 of recoverable HP, or 0.025 in
    // berserk.
    float recoverable = ref.GetRecoverableHp() - (IsActorBerserk(this) ? s * 0.25f : s / 3.0f);
    TAcrAcnEffect* effect = GetEffect();
    // This reads the HP before AddHp() below takes the hit off, so while recovering the ceiling
    // becomes the HP she had just before the blow. Swapping the two steps would lower it to the HP
    // after the blow.
    if (effect != nullptr && effect->IsRecovering()) recoverable = ref.GetHp();
    ref.SetRecoverableHp(recoverable);
    return AddHp(-amount);
}

void TAcrPlayerState::RequestBerserkAction() {
    TAcrEntity* entity = GetEntity();
    CPlayerStatusRef ref(m_status);
    const bool fixed = ref.IsBerserkFixed();
    const bool full = entity != nullptr && entity->IsBerserkModeLocked() && ref.GetBerserkGauge() >= 1.0f;
    // Either condition is enough for the posted action: a fixed berserk, or a locked berserk mode
    // with a full gauge. The hash is static so that the name is hashed only once.
    if (!fixed && !full) {
        TAcrCharaState::RequestBerserkAction();
        return;
    }
    static const CHash berserk("ATN_EMO_BERSERK");
    if (TActor* actor = GetActor()) actor->PostAction(&berserk, false, false, 1.0f);
}

float TAcrPlayerState::GetBerserkGauge() const {
    return CPlayerStatusRef(m_status).GetBerserkGauge();
}

// The record's input-free byte follows the lock.
void TAcrPlayerState::RefreshInputLock() {
    // The record is told 1 only when no lock bit at all is set, including bits set by others
    // through SetInputLock(). The setters do not write the record themselves; it follows at the
    // next call here.
    if (m_status != nullptr) CPlayerStatusRef(m_status).SetQtkReady(m_inputLock == 0 ? 1 : 0);
}

void TAcrPlayerState::CarryObject(const void* object) {
    m_carried = object;
    m_carriedHits = 1;
}

int32_t TAcrPlayerState::UseCarriedHit() {
    // Counts 3, 2, 1, 0 and stays at 0, never going negative. The pointer is kept at 0 hits:
    // GetCarriedObject() then returns null, but IsCarriedObject() still matches until
    // DropCarriedObject() clears it.
    m_carriedHits = m_carriedHits >= 2 ? m_carriedHits - 1 : 0;
    return m_carriedHits;
}

void TAcrPlayerState::DropCarriedObject() {
    m_carried = nullptr;
    m_carriedHits = 0;
}

void TAcrPlayerState::OnCarriedHitsUsed() {
    SetHeldItem(0);
    SetFlag(6, false);
}

bool TAcrPlayerState::ReleaseCarried() {
    const TAcrAction* action = GetAction();
    // Refused while time is locked or the running motion does not loop; the caller gets false and
    // the object stays carried with its hits.
    if (IsTimeScaleLocked() || action == nullptr || !action->IsMotionLooping()) return false;
    OnCarriedHitsUsed();
    DropCarriedObject();
    return true;
}

WeaponSlot* TAcrPlayerState::GetWeaponSlot(int32_t index) const {
    // An index out of range falls back to slot 0, not to null. Slot 0 may itself be empty, so
    // callers still have to test the result.
    return index >= 0 && index <= 2 ? m_weaponSlots[index] : m_weaponSlots[0];
}

void TAcrPlayerState::SwapWeapon() {
    if (m_status == nullptr || IsSwitchedOut()) return;
    CPlayerStatusRef status(m_status);
    const WeaponSlot* current = status.GetCurrentWeapon();
    const int32_t n = current != nullptr ? current->m_slotNo : 0;
    // Only weapons 0 and 1 form the pair, so a current weapon with another number is not swapped.
    // Having no current weapon counts as number 0.
    if (n != 0 && n != 1) return;
    auto* chara = dynamic_cast<TAcrCoreChara*>(GetEntity());
    const bool controlled = chara != nullptr && CGroupChara(chara).IsCurrentPlayer();
    // The record is toggled first and may refuse. Only after it agrees does the state's own index
    // follow, which keeps the two in step.
    if (!status.ToggleWeapon(controlled)) return;
    SetWeaponIndex(n == 0 ? 1 : 0);
    if (TAcrAcnEffect* effect = GetEffect()) effect->PlayBreechSE();
}

float TAcrPlayerState::GetWeaponGauge() const {
    WeaponSlot* slot = GetWeaponSlot(GetWeaponSlotIndex(18));
    return slot != nullptr ? slot->m_gauge : 0.0f;
}

void TAcrPlayerState::AddWeaponGauge(float amount) {
    // The emotion factor and the ring act on the amount before the final level's cut. An amount of
    // 10 that neither of them changes is added as 8 at the final level.
    float a = ApplyEmotionFactor7(amount);
    ApplyRingModifier4(&a);
    if (IsActorWpnLvFinal(this)) a *= 0.8f;
    if (WeaponSlot* slot = GetWeaponSlot(GetWeaponSlotIndex(18))) CWeaponSlotRef(slot).AddGauge(a);
}

namespace {

// Besides playing a sound, this spends gauge. The test is only for a gauge other than zero, not
// for enough of it: with 0.2 left and a spend of 1.0 the reload cue still plays and -1.0 goes to
// AddGauge().
void PlayWeaponSound(TAcrPlayerState* state, float spend, const char* reload) {
    WeaponSlot* slot = state->GetWeaponSlot(state->GetWeaponSlotIndex(18));
    const char* cue = "113_swish_1";
    if (slot != nullptr && slot->m_gauge != 0.0f) {
        CWeaponSlotRef(slot).AddGauge(-spend);
        cue = reload;
    }
    RequestSe(cue, 1.0f, nullptr, nullptr, 0.0f, nullptr);
}

}  // namespace

void TAcrPlayerState::PlayWeaponSoundA() {
    PlayWeaponSound(this, 1.0f, "053_reload_1");
}

void TAcrPlayerState::PlayWeaponSoundB() {
    PlayWeaponSound(this, 0.3333f, "054_reload_2");
}

void TAcrPlayerState::OnActionStart(AcnRunContext* context) {
    TAcrCharaState::OnActionStart(context);
    if (context == nullptr || context->m_action == nullptr) return;
    const AcnActionRecord* action = context->m_action;
    // m_coolChain counts chained actions with a known window, m_coolInputChain those started
    // inside it. Three good inputs give 3 and 3, the final level; one miss makes it 4 and 3, and
    // further good inputs cannot close the gap. Only a restart of the chain does.
    if (action->HasFlagA(ACN_A_BIT0)) {
        if (context->HasMark(ACN_MARK_WINDOW_KNOWN)) {
            ++m_coolChain;
            if (context->HasMark(ACN_MARK_INSIDE_WINDOW)) {
                ++m_coolInputChain;
                // Tested after both counters have risen, so the action that completes the
                // condition already counts as a final hit.
                if (IsActorWpnLvFinal(this) && (action->IsAttacking() || action->HasFlagA(ACN_A_BIT7))) {
                    ++m_finalHits;
                    if (TAcrAcnEffect* effect = GetEffect()) effect->PlayCoolSuccess();
                }
            }
        } else {
            // A flagged action without a known window opens a new chain: the counters and final
            // hits return to 0, and OnTakeOff() resets the combo step except for kind 4.
            m_coolChain = m_coolInputChain = 0;
            m_finalHits = 0;
            OnTakeOff();
        }
    } else if (IsTwinIdle() && context->HasMark(ACN_MARK_INSIDE_WINDOW)) {
        StartTwinLead();
        if (action->IsAttacking()) ++m_finalHits;
    }
    // Rewritten at each action start that carries a record, so the final drive lasts until the
    // next such action begins.
    SetPlayerBit(PLAYER_FINAL_DRIVE, context->HasMark(ACN_MARK_FINAL_LEVEL));
    TAcrEntity* entity = GetEntity();
    if (entity == nullptr || !entity->IsPlayer()) return;
    if (IsActorWpnLvFinal(this))
        NotifyScoreFinalAction();
    else
        NotifyScoreNormalAction();
}

// Every chained action of the running chain started inside its window.
bool TAcrPlayerState::IsWpnLvFinal() {
    TAcrEntity* entity = GetEntity();
    if (entity == nullptr || !entity->IsInGameControl()) return false;
    // A partner in the twin combination follows a controlled heroine at her
    // final level.
    const TAcrCoreChara* chara = AsChara(entity);
    if (chara != nullptr && !chara->IsControlledHeroine() && TTwinCombination::IsActive()) {
        const TAcrCoreChara* current = CGroupChara::GetCurrentPlayer();
        // The test against chara keeps her from asking herself. The controlled heroine does not
        // enter this branch in her own query, so the question does not come back round.
        if (current != nullptr && current != chara && IsActorWpnLvFinal(current->GetState())) StartTwinLead();
    }
    // The zero test matters because two empty counters are equal too, and would otherwise pass for
    // a final level.
    return m_coolChain != 0 && m_coolChain == m_coolInputChain;
}

float TAcrPlayerState::GetFinalLevelSpeedRate() const {
    return IsActorWpnLvFinal(this) ? 1.35f : 1.0f;
}

float TAcrPlayerState::ApplyComboAttackRate(float x) const {
    if (!IsActorWpnLvFinal(this)) return x;
    // The first 20 final hits add nothing, then each adds 0.2 up to 2.0. So 20 hits give a rate of
    // 1.3, 25 give 2.3, and 30 or more stay at 3.3.
    const float extra = std::min(2.0f, static_cast<float>(std::max(0, m_finalHits - 20)) * 0.2f);
    return x * (1.3f + extra);
}

void TAcrPlayerState::StartTwinLead() {
    m_coolChain = 1;
    m_coolInputChain = 1;
}

void TAcrPlayerState::StartTwinFollow() {
    // Unequal counters mean that a chain is running, so IsTwinIdle() is false, yet it is not at
    // the final level.
    m_coolChain = 1;
    m_coolInputChain = 0;
}

bool TAcrPlayerState::CanCounterSlow() const {
    const TAcrCoreChara* chara = AsChara(GetEntity());
    return chara != nullptr && chara->IsControlledHeroine() && (m_playerBits & PLAYER_COUNTER_SLOW) != 0;
}

float TAcrPlayerState::UpdateTimeScale() {
    TAcrEntity* entity = GetEntity();
    float s = GetMotionRate();
    // Outside game control neither hit stop nor the final level's 1.35 touches her speed; only the
    // motion and action rates remain.
    if (entity != nullptr && entity->IsInGameControl()) {
        s *= GetHitStopScale();
        if (!IsTimeScaleLocked() && !IsActorFinalDrive(this) && !CheckFlag(STATE_FLAG_TWIN_ACTIVE))
            s *= GetFinalLevelSpeedRate();
    }
    return StoreTimeScale(s * GetActionSpeedRate());
}

// Each step works on the running product. With the other factors at 1.0, a partner at the final
// level with 25 final hits gets 2.3 x 0.5 = 1.15. A null hit leaves the weapon's part at 1.0.
float TAcrPlayerState::GetAttackRate(const CDamageInfo* hit) const {
    float r = 1.0f;
    ApplyRingModifier0(&r);
    r = ApplyEmotionFactor2(r);
    r *= GetAttackStatusRate();
    r = ApplyComboAttackRate(r);
    r *= GetTargetAttackRate(hit, m_status);
    r *= GetGroupRateA();
    return r;
}

float TAcrPlayerState::GetTargetAttackRate(const CDamageInfo* hit, PlayerStatus* status) const {
    if (hit == nullptr || status == nullptr) return 1.0f;
    float r = 1.0f;
    if (hit->GetBullet() != nullptr) ApplyRingModifier7(&r);
    const CPlayerStatusRef ref(status);
    WeaponSlot* slot = hit->IsExcludedHit() ? ref.GetWeapon(2) : ref.GetCurrentWeapon();
    return slot != nullptr ? r * CWeaponSlotRef(slot).GetPowerRate() : r;
}

void TAcrPlayerState::SetSwitchedOut(bool on) {
    SetPlayerBit(PLAYER_SWITCHED_OUT, on);
    // Her emotion waits while she is off the field; the party sees her leave.
    TEmotion* emotion = GetEmotion();
    // The shared emotion is left alone, because suspending it here would also stop it for its
    // other users.
    if (emotion != nullptr && emotion != GetSharedEmotion()) {
        vor::Task* task = emotion;
        task->SetState(on ? (task->GetState() | vor::TASK_SUSPENDED) : (task->GetState() & ~vor::TASK_SUSPENDED));
    }
    TAcrEntity* entity = GetEntity();
    auto* chara = entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
    if (on) {
        if (chara != nullptr) chara->MarkAbsent();
        if (entity != nullptr) entity->ClearBullets();
        if (TAcrCtrl* ctrl = GetCtrl()) ctrl->DisableLean();
    } else if (chara != nullptr) {
        chara->MarkPresent();
    }
    SetFlag(STATE_FLAG_STATE308_PENDING, false);
}

void TAcrPlayerState::StartRegeneration() {
    SetPlayerBit(PLAYER_REGENERATING, true);
    m_regenTimer = 0.5f;
}

void TAcrPlayerState::UpdateRegeneration() {
    m_regenTimer -= vor::GetFrameTime();
    if (m_regenTimer < 0.0f) {
        // The remainder carries over: a timer of 0.01 less a frame of 0.03 gives -0.02, and the
        // next wait is 0.48, which keeps the average at two units a second. One call pays at most
        // one unit, and pays it before the buttons are checked.
        AddHp(1.0f);
        m_regenTimer += 0.5f;
    }
    TAcrCtrl* ctrl = GetCtrl();
    TAcrEntity* entity = GetEntity();
    const bool held = ctrl != nullptr && ctrl->IsButtonHeld(0) && ctrl->IsButtonHeld(1);
    if (!held || entity == nullptr || !entity->IsInGameControl()) StopRegeneration();
}

void TAcrPlayerState::OnTakeOff() {
    if (GetKindId() != 4) ResetComboStep();
}

void TAcrPlayerState::AdvanceComboStep() {
    if (GetKindId() != 4) {
        ++m_comboStep;
        return;
    }
    // Kind 4 cycles through as many steps as its enterable states allow.
    const bool d = DispatchTableA(283), e = DispatchTableA(284), f = DispatchTableA(285), g = DispatchTableA(286);
    // With 283 alone allowed the cycle is 2, so the step alternates between 0 and 1. With all four
    // allowed it is 2 + 1 + 1 + 1 = 5, and the step runs from 0 to 4. With none it is 1, and the
    // step stays at 0.
    const int32_t h = 2 + (f ? 1 : 0) + (e ? 1 : 0) - (d ? 0 : 1);
    const int32_t cycle = g ? h + 1 : h;
    m_comboStep = cycle > 0 ? (m_comboStep + 1) % cycle : 0;
    if (TAcrAcnEffect* effect = GetEffect()) {
        if (m_comboStep != 0)
            effect->ShowComboStep(m_comboStep);
        else
            effect->ResetComboStep();
    }
}

void TAcrPlayerState::ResetComboStep() {
    if (GetKindId() == 4)
        if (TAcrAcnEffect* effect = GetEffect()) effect->ResetComboStep();
    m_comboStep = 0;
}

void TAcrPlayerState::CountAirAction() {
    // The counter is one byte; stopping at 255 prevents a wrap to 0, which would make
    // CanAirAction() true again in mid-air.
    if (m_airActions < 255) ++m_airActions;
}

bool TAcrPlayerState::CheckDeath(CDamageInfo* hit) {
    if (m_status == nullptr) return false;
    if (CGroupChara::PlayerHasStateFlag9()) return false;
    if (GetCarriedActor() != nullptr || GetHp() > 0.0f) return false;
    // A revival item brings the controlled member back.
    if (TryAutoRevive(CGameControl::GetPlayerStatus())) {
        if (TAcrAcnEffect* effect = GetEffect()) effect->PlayStatueTouch();
        Revive();
        return false;
    }
    Die(hit, false);
    return true;
}

bool TAcrPlayerState::Die(CDamageInfo*, bool) {
    TAcrAction* action = GetAction();
    TAcrCtrl* ctrl = GetCtrl();
    // A repeated call does not run the death steps again. It only puts controller and action back
    // into mode 2 if the action has left it, and returns false to show that this was not a new
    // death.
    if (IsDead()) {
        if (action == nullptr || action->GetCurrentControlMode() != 2) {
            if (ctrl != nullptr) ctrl->SetMode(2);
            if (action != nullptr) action->SetCurrentControlMode(2);
        }
        return false;
    }
    // Marked dead before the party is asked, so that she is not counted among the living in the
    // checks that follow.
    SetDead(true);
    TAcrCoreChara* chara = const_cast<TAcrCoreChara*>(AsChara(GetEntity()));
    if (CGroupChara(chara).RequestPartyDownCheck()) CGameControl::SetGameOver();
    if (ctrl != nullptr) ctrl->SetMode(2);
    if (!CGroupChara::IsAnyPartnerAlive()) TTwinCombination::EndByDeath();
    return true;
}

bool TAcrPlayerState::RefuseHit(const CDamageInfo* hit) {
    // A hit of kind 34 passes over bit 3, the counter slow and invincibility, but can still be
    // refused by the item effect or the event wait below. A null hit is treated the same way.
    if (hit != nullptr && hit->GetKind() != 34) {
        if (IsPlayerBit3()) return true;
        if (CanCounterSlow()) {
            // The child belongs to this state and goes with it in DeleteChildren(). The counter
            // slow is tested before plain invincibility, so when both apply the slow starts and
            // the counter-ready flag is not raised here.
            AddChild(new TCounterSlow(GetEntity()));
            if (CheckFlag(28)) CountCounterMove();
            return true;
        }
        if (IsInvincible()) {
            if (CheckFlag(30)) SetFlag(STATE_FLAG_COUNTER_READY, true);
            if (CheckFlag(28)) CountCounterMove();
            return true;
        }
    }
    // The status's refuse byte: an item's invincibility.
    if (m_status != nullptr && m_status->m_itemEffect.m_active) return true;
    const TAcrEntity* entity = GetEntity();
    return entity != nullptr && entity->IsWaitingEvent();
}

void TAcrPlayerState::OnDamage(CDamageInfo* hit) {
    BreakArmorInAir(hit);
    SetDamageMotion(hit);
    ReactToDamage(this, hit);
    // Read after ReactToDamage(), so a death caused by the reaction is scored as a kill. The two
    // scores exclude each other: a fatal hit costs 9999 points, not 9999 plus 500.
    if (IsDead())
        OnKilledScore();
    else
        OnDamagedScore();
    if (GetOptionVibration()) {
        vor::Pad pad = vor::GetPad(0);
        pad.StopVibration();
        pad.SetVibration(0.0f, 0.5f, 0.25f);
    }
}

void TAcrPlayerState::AddScore(float x) {
    CGameControl::AddPoints(x);
}

void TAcrPlayerState::OnHitGivenScore(const CDamageInfo* hit) {
    // Without a gauge the method ends here, so the 4 points of the final level are not given
    // either.
    if (m_ecstasy == nullptr) return;
    if (IsActorWpnLvFinal(this)) {
        m_ecstasy->OnHitGivenFinal(hit);
        AddScore(4.0f);
    } else {
        m_ecstasy->OnHitGiven(hit);
    }
}

void TAcrPlayerState::OnDamagedScore() {
    NotifyScoreHitTaken();
    AddScore(-500.0f);
}

void TAcrPlayerState::OnKilledScore() {
    NotifyScoreDeath();
    if (m_ecstasy != nullptr) m_ecstasy->Empty();
    AddScore(-9999.0f);
    if (!CGameControl::IsPracticeMode()) AddDeathCount(1);
}

bool TAcrPlayerState::HasEcstasyLevel(int32_t n) const {
    // The cast drops the fraction, so only whole levels count: a gauge of 2.9 satisfies n = 2 but
    // not n = 3.
    return static_cast<int32_t>(CPlayerStatusRef(m_status).GetEcstasyGauge()) >= n;
}

void TAcrPlayerState::ClearEcstasy() {
    if (m_ecstasy != nullptr)
        m_ecstasy->Clear();
    else if (m_status != nullptr)
        CPlayerStatusRef(m_status).SetEcstasyGauge(0.0f);
}

void TAcrPlayerState::ShowPendingHitBonus() {
    // Zero means that nothing is waiting. Clearing the value after showing it keeps the same bonus
    // from appearing twice.
    if (m_pendingHitBonus == 0) return;
    ShowHudHitBonus(m_pendingHitBonus);
    m_pendingHitBonus = 0;
}

void TAcrPlayerState::PaySkill(int32_t n) {
    PaySkillCost(n, GetEntity());
}

bool TAcrPlayerState::DispatchTableA(int32_t id) {
    const int32_t skill = SkillOfState(id);
    if (skill < 0) return TAcrCharaState::DispatchTableA(id);
    if (CheckFlag(kFlagSkillBlocked)) return false;
    return m_skills.CanUse(skill, GetEntity());
}

bool TAcrPlayerState::DispatchTableC(int32_t id, const CAcnLine* line, AcnActionRecord* record, AcnRunContext* context) {
    if (SkillOfState(id) < 0) return TAcrCharaState::DispatchTableC(id, line, record, context);
    // The flag remembers that a record with a motion has begun, which DispatchTableE() needs in
    // order to know which record's end closes the skill.
    if (record != nullptr && record->HasFlagA(ACN_A_HAS_MOTION)) SetFlag(kFlagSkillMotion, true);
    return false;
}

bool TAcrPlayerState::DispatchTableD(int32_t id, const CAcnLine* line, AcnActionRecord* record, AcnRunContext* context) {
    if (SkillOfState(id) < 0) return TAcrCharaState::DispatchTableD(id, line, record, context);
    if (context == nullptr) return false;
    if (context->IsCrossed(0.0f)) {
        // What is used is the skill selected in m_skills, not one looked up from id. This block
        // comes before the real-character test, so use, zoom and sounds are not limited by it.
        m_skills.UseSelected(context);
        if (const TAcrCoreChara* chara = AsChara(GetEntity()))
            CGroupChara(const_cast<TAcrCoreChara*>(chara)).StartCameraZoom(1.0f / 3.0f, 0.33f, 0.5f);
        for (const char* cue : {"134_appear_e_mgcsqr", "074_beat_1", "se017_ecstasy_start"})
            RequestSe(cue, 1.0f, nullptr, nullptr, 0.0f, nullptr);
    }
    // The mirage clone and the barrier, for the real heroine only.
    TAcrEntity* entity = GetEntity();
    const TAcrStrategy* strategy = entity != nullptr ? entity->GetStrategy() : nullptr;
    if (strategy == nullptr || !strategy->IsRealCharacter()) return false;
    auto* chara = dynamic_cast<TAcrCoreChara*>(entity);
    if ((id == 297 && context->IsCrossed(0.0f)) || (id == 300 && context->IsCrossed(8.0f)))
        RequestSe("051_barrier", 1.0f, nullptr, nullptr, 0.0f, nullptr);
    if (id == 297 && context->IsCrossed(0.0f) && chara != nullptr) chara->StartMirage();
    // The barrier skill raises it a little later, stronger with ecstasy.
    if (id == 300 && context->IsCrossed(24.0f) && entity->IsChara()) {
        // The highest level is asked first, since a gauge of 3 also passes the test for 2. A gauge
        // of 2.4 gives level 2, and anything below 2 gives level 1.
        const int32_t level = HasEcstasyLevel(3) ? 3 : HasEcstasyLevel(2) ? 2 : 1;
        static_cast<TAcrCoreChara*>(entity)->StartBarrierEffect(level, 1.0f);
    }
    return false;
}

bool TAcrPlayerState::DispatchTableE(int32_t id, const CAcnLine* line, AcnActionRecord* record, AcnRunContext* context) {
    if (SkillOfState(id) < 0) return TAcrCharaState::DispatchTableE(id, line, record, context);
    // The skill ends with the record that has the motion, or with whichever record ends if no
    // motion was noted. A record without motion that ends while the motion flag is up leaves both
    // flags alone, so the skill stays blocked until the motion's own record ends.
    if ((record != nullptr && record->HasFlagA(ACN_A_HAS_MOTION)) || !CheckFlag(kFlagSkillMotion)) {
        SetFlag(kFlagSkillMotion, false);
        SetFlag(kFlagSkillBlocked, false);
    }
    return false;
}

bool TAcrPlayerState::IsPushable() const {
    if (IsSwitchedOut()) return false;
    const TAcrEntity* entity = GetEntity();
    const TAcrStrategy* strategy = entity != nullptr ? entity->GetStrategy() : nullptr;
    // A mirage clone does not push or get pushed, whatever the character state would answer.
    if (strategy != nullptr && strategy->IsMirage()) return false;
    const TAcrModel* model = GetModel();
    if (model != nullptr && model->IsDisplayed()) return false;
    return TAcrCharaState::IsPushable();
}
