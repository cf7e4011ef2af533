/*
 * Holds what a fighter's reactions, actions and emotions share, and decides whether a hit makes it
 * flinch. A hit loses its reaction when its kind is set to 0, which ApplyArmor does after weighing
 * the boss rules, berserk, guard, state armour and the stagger gauge. SetDamageMotion copies the
 * hit's kind and directions for the reaction, so armour has to be settled before it is called.
 * OnActionStart wipes that copy together with the action marks. Emotions are tasks swapped through
 * ReplaceEmotion, around one shared normal emotion that is not ended by a swap.
 */
#include "TAcrCharaState.h"

#include <bit>
#include <cmath>

#include "AcnData.h"
#include "AcnManager.h"
#include "DamageInfo.h"
#include "Emotion.h"
#include "EntityKinds.h"
#include "GameControl.h"
#include "GameTables.h"
#include "TAcrAcnEffect.h"
#include "TAcrAction.h"
#include "TAcrCtrl.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"

namespace {

// Kinds that always go through the armour (or count double while attacking
// for a heroine).
bool IsArmorKind(int32_t k) {
    // True for the listed kinds, for anything below 2 and for anything above 42: 1 and 43 pass, 3
    // and 42 do not.
    switch (k) {
    case 7:
    case 11:
    case 22:
    case 26:
    case 27:
    case 28:
    case 29:
    case 32:
    case 36:
    case 38:
    case 39: return true;
    default: return k < 2 || k > 42;
    }
}

constexpr int32_t kEcstasyCap = 300;

}  // namespace

void CArmorGauge::Add(float x) {
    // The restart waits for the next Add, so IsBroken stays true between the breaking hit and the
    // one after it. With a threshold of 5, 4 + 3 = 7 breaks the gauge; a following 1 starts from 0
    // and leaves it whole at 1.
    if (m_valueA >= m_thresholdA) m_valueA = 0.0f;
    if (m_valueB >= m_thresholdB) m_valueB = 0.0f;
    m_valueA += x;
    m_valueB += x;
}

PlayerStatus* CEcstasyGauge::GetStatus() const {
    return m_owner != nullptr && m_owner->GetState() != nullptr ? m_owner->GetState()->GetPlayerStatus() : nullptr;
}

void CEcstasyGauge::SetPoints(float x) {
    PlayerStatus* status = GetStatus();
    if (status == nullptr) return;
    // Practice option 3 keeps the gauge full.
    if (CGameControl::IsPracticeMode() && GetPracticeOption(3) != 0) x = static_cast<float>(kEcstasyCap);
    // Clamped in points before the division, so the record holds a level from 0 to 3: 250 points
    // are stored as 2.5.
    if (x < 0.0f) x = 0.0f;
    if (x > kEcstasyCap) x = static_cast<float>(kEcstasyCap);
    CPlayerStatusRef(status).SetEcstasyGauge(x / 100.0f);
}

void CEcstasyGauge::AddPoints(float x) {
    PlayerStatus* status = GetStatus();
    const float points = status != nullptr ? status->m_ecstasyGauge * 100.0f : 0.0f;
    SetPoints(points + x);
    // The level is read back after SetPoints because clamping or practice mode may have changed
    // it: 295 + 10 points is stored as 3.0 and restarts the timer. Further points on a full gauge
    // restart it again.
    if (status != nullptr && static_cast<int32_t>(status->m_ecstasyGauge * 100.0f / 100.0f) == 3) RestartTimer();
}

int32_t CEcstasyGauge::GetLevel() const {
    const PlayerStatus* status = GetStatus();
    return status != nullptr ? static_cast<int32_t>(status->m_ecstasyGauge) : 0;
}

void CEcstasyGauge::GivePoints(const CDamageInfo* hit, float points) {
    if (hit == nullptr || hit->IsCountedBulletEx()) return;
    AddPoints(hit->GetBullet() != nullptr ? 0.1f : points);
}

// Starting on the shared emotion means no task has to be made until the first switch to angry or
// berserk.
TAcrCharaState::TAcrCharaState(TActor* actor) : TAcrState(actor), m_emotion(GetSharedEmotion()) {}

TAcrCharaState::~TAcrCharaState() {
    // The gauge belongs to this object alone. Emotions made here were handed over with AddChild
    // and are not deleted here.
    delete m_armorGauge;
}

void TAcrCharaState::DropPendingActions() {
    if (TAcrAction* action = GetAction()) action->DropHeld();
    m_charaBits &= static_cast<uint8_t>(~CHARA_KEEP_PENDING);
}

// --- armour ---------------------------------------------------------------

void TAcrCharaState::MakeArmorGauge(float thresholdA, float thresholdB) {
    // A second call changes nothing: the first thresholds stay.
    if (m_armorGauge == nullptr) m_armorGauge = new CArmorGauge(thresholdA, thresholdB);
}

void TAcrCharaState::BreakArmor() {
    if (m_armorGauge != nullptr) m_armorGauge->Break();
}

bool TAcrCharaState::HasArmor(const CDamageInfo*) const {
    // The state's own armour bit counts even while the gauge is broken or was never made.
    if (m_armorGauge != nullptr && !m_armorGauge->IsBroken()) return true;
    return HasStateArmor();
}

bool TAcrCharaState::CancelReactionIfArmored(CDamageInfo* hit) const {
    if (hit == nullptr || !HasArmor(hit)) return false;
    hit->SetKind(0);
    return true;
}

void TAcrCharaState::BreakArmorInAir(const CDamageInfo*) {
    if (!IsOnGround()) BreakArmor();
}

bool TAcrCharaState::IsBoss() const {
    const TAcrEntity* entity = GetEntity();
    return entity != nullptr && entity->IsChara() && static_cast<const TAcrCoreChara*>(entity)->IsBoss();
}

// Works through the rules in order and stops at the first that settles the hit. Setting kind 0
// drops the reaction; returning without that keeps it. The damage amount is not touched.
void TAcrCharaState::ApplyArmor(CDamageInfo* hit) {
    if (hit == nullptr) return;
    const int32_t k = hit->GetKind();
    const bool boss = IsBoss();
    TAcrPhysics* physics = GetPhysics();
    if (boss && physics != nullptr && physics->GetGravityScale() <= 0.0f) {
        hit->SetKind(0);
        return;
    }
    if (IsActorBerserk(this)) {
        hit->SetKind(0);
        return;
    }
    if (boss) {
        const int32_t kind = GetKindId();
        if (kind == 24 || kind == 31) {
            hit->SetKind(0);
            return;
        }
        // Kinds 41 and 42 get past a boss's guard and armour. TAcrEnemyState::AdjustDamageKind
        // gives a boss 41 for this effect.
        if (k != 41 && k != 42) {
            if (IsGuardHeld()) {
                hit->SetKind(0);
                return;
            }
            if (CancelReactionIfArmored(hit)) return;
        }
    }
    CAcnManager* data = nullptr;
    if (GetActData(&data) && CheckKindFlag(data->GetKindFlags(), 0x8000) && !hit->IsStrongHit()) {
        hit->SetKind(0);
        return;
    }
    // In the air the gauge neither fills nor protects, so the hit keeps its reaction.
    if (!IsOnGround()) return;
    const TAcrEntity* entity = GetEntity();
    const bool player = entity != nullptr && entity->IsPlayer();
    // The stagger cell holds a float's bits (the attack's stagger value), not
    // a count: converted, 2.5 would come out as a billion.
    float x = std::bit_cast<float>(hit->GetSourceValue());
    // NaN or a value below 0 would keep the gauge from ever reaching its
    // threshold, infinity from ever holding: such a cell adds nothing.
    if (!std::isfinite(x) || x < 0.0f) x = 0.0f;
    // A player with a gauge takes at least 1 from each hit that gets this far, even when the cell
    // gave 0.
    if (m_armorGauge != nullptr && player && x < 1.0f) x = 1.0f;
    if (k == 40) return;
    // Other kinds reach the gauge only for a player who is attacking and has no state armour, and
    // then at double weight: a stagger of 2.5 adds 5.
    if (!IsArmorKind(k)) {
        if (!player) return;
        if (HasStateArmor()) {
            hit->SetKind(0);
            return;
        }
        TAcrAction* action = GetAction();
        if (action == nullptr || !action->IsAttacking()) return;
        x *= 2.0f;
    }
    // The hit is added before armour is tested, so the hit that reaches the threshold already gets
    // its reaction: 8 + 3 against 10 breaks, while 8 + 1 is absorbed. A stagger of 0 cancels
    // nothing.
    if (m_armorGauge != nullptr) m_armorGauge->Add(x);
    if (x > 0.0f) CancelReactionIfArmored(hit);
}

// --- damage source and attacker -------------------------------------------

void TAcrCharaState::SetDamageSourceChara(TAcrCoreChara* chara) {
    m_damageSourceChara.Set(chara);
    SetCharaBit(CHARA_DAMAGE_SOURCE, chara != nullptr);
}

void TAcrCharaState::SetDamageSourcePoint(const float point[3]) {
    // The fourth component is left alone. The character handle also stays set, and
    // GetDamageSourcePosition prefers a live character to this point.
    for (int i = 0; i < 3; ++i) m_damageSourcePoint[i] = point[i];
    m_charaBits |= CHARA_DAMAGE_SOURCE;
}

void TAcrCharaState::GetDamageSourcePosition(float out[4]) const {
    // The stored point goes out first as a fallback; a source character that still exists then
    // overwrites it with its current position.
    for (int i = 0; i < 4; ++i) out[i] = m_damageSourcePoint[i];
    if (TAcrCoreChara* chara = m_damageSourceChara.Get()) chara->GetWorldPosition(out);
}

// --- body -----------------------------------------------------------------

bool TAcrCharaState::IsPushable() const {
    const TAcrEntity* entity = GetEntity();
    if (entity == nullptr || !(entity->IsProxyActive() || entity->IsShown()) || IsDead()) return false;
    // A model on display (scripted phases) pushes only for the large kinds.
    const TAcrModel* model = GetModel();
    // While the model is displayed, only kind 24 and kinds 85 to 92 can still push.
    if (model != nullptr && model->IsDisplayed()) {
        const int32_t kind = GetKindId();
        if (kind != 24 && (kind < 85 || kind > 92)) return false;
    }
    return (m_charaBits & CHARA_PUSHABLE) != 0;
}

bool TAcrCharaState::ConsumeStaggerCount() {
    CAcnManager* data = nullptr;
    // Kinds known to lack flag 0x4000 spend nothing. Without action data or flags the count still
    // goes down; from its starting value of 1, one call runs it out.
    if (GetActData(&data) && data->GetKindFlags() != nullptr && !CheckKindFlag(data->GetKindFlags(), 0x4000))
        return false;
    m_staggerCount -= 1.0f;
    return IsStaggerCountOut();
}

void TAcrCharaState::StartAirFloat() {
    // The flag stops a second hop in the same fall. EndAirFloatOnLanding lowers it, which lets the
    // next throw float again.
    if (IsOnGround() || CheckFlag(STATE_FLAG_AIR_FLOAT)) return;
    SetFlag(STATE_FLAG_AIR_FLOAT, true);
    if (TAcrModel* model = GetModel()) model->StartJump(420.0f);
    if (TAcrPhysics* physics = GetPhysics()) physics->SetGravityScale(0.2f);
}

void TAcrCharaState::EndAirFloatOnLanding() {
    if (CheckFlag(STATE_FLAG_AIR_FLOAT) && IsOnGround()) SetFlag(STATE_FLAG_AIR_FLOAT, false);
}

// --- marks and weapons ----------------------------------------------------

void TAcrCharaState::SetActionMark(int32_t n) {
    // The range check also keeps the shift valid for negative or large numbers.
    if (n >= 0 && n <= 12) m_actionMarks = static_cast<uint16_t>(m_actionMarks | (1u << n));
}

void TAcrCharaState::ClearActionMark(int32_t n) {
    if (n >= 0 && n <= 12) m_actionMarks = static_cast<uint16_t>(m_actionMarks & ~(1u << n));
}

bool TAcrCharaState::CanGuardCancel() const {
    const TAcrAction* action = GetAction();
    return !HasActionMark(8) && action != nullptr && action->IsStateClassZero();
}

void TAcrCharaState::SetWeaponIndex(int32_t n) {
    // The kind-2 heroine holds her pair the other way round.
    if (GetKindId() == 2 && (n == 0 || n == 1)) n = 1 - n;
    m_weaponIndex = n;
}

bool TAcrCharaState::IsWeaponIndexChange(int32_t n) const {
    // The index compared here is the stored one, which SetWeaponIndex has already swapped for kind
    // 2. Index 2 counts whatever the pair says.
    return n == 2 || (n == GetWeaponIndex() && n != m_weaponPairPrevious);
}

void TAcrCharaState::TrackWeaponPair() {
    if (!IsOnGround()) {
        ResetWeaponPair();
        return;
    }
    const TAcrAction* action = GetAction();
    const int32_t i = action != nullptr ? action->GetCurrentReserve() : 3;
    // Remembers the last two different values, with 3 meaning none. Reserves 0, 0, 1 on the ground
    // leave latest 1 and previous 0; leaving the ground resets both to 3.
    if (i > 1 || i == m_weaponPairLatest) return;
    m_weaponPairPrevious = m_weaponPairLatest;
    m_weaponPairLatest = i;
}

void TAcrCharaState::AddWeaponSlotGauge(WeaponSlot* slot, float amount) {
    if (slot != nullptr) slot->m_gauge += amount;
}

float TAcrCharaState::GetWeaponSlotGauge(const WeaponSlot* slot) {
    return slot != nullptr ? slot->m_gauge : 0.0f;
}

int32_t TAcrCharaState::GetKindId() const {
    CAcnManager* data = nullptr;
    if (!GetActData(&data)) return 0;
    return AcnCellInt(AcnGetRecordRow(data->GetParamRecord(0), 0), 3);
}

// --- emotions -------------------------------------------------------------

void TAcrCharaState::ReplaceEmotion(TEmotion* emotion, bool child) {
    TAcrAcnEffect* effect = GetEffect();
    // The shared emotion must not be finished, as other characters use it too. An own emotion has
    // its look switched off while it is still valid, then its task is ended.
    if (m_emotion != nullptr && m_emotion != GetSharedEmotion()) {
        if (effect != nullptr) m_emotion->SwitchLook(effect, false);
        m_emotion->SetState(vor::TASK_FINISHED);
    }
    m_emotion = emotion;
    if (child && emotion != nullptr) AddChild(emotion);
    if (effect != nullptr && emotion != nullptr) emotion->SwitchLook(effect, true);
}

void TAcrCharaState::SetEmotionNormal() {
    if (IsEmotionNormal()) return;
    // This is where the berserk request bit is cleared; switching to angry leaves it and the lock
    // as they were.
    m_emotionBits = 0;
    m_emotionLock = EMOTION_FREE;
    ReplaceEmotion(GetSharedEmotion(), false);
    if (TAcrEntity* entity = GetEntity()) entity->DisableProxyMode();
}

void TAcrCharaState::SetEmotionAngry() {
    if (IsEmotionAngry()) return;
    ReplaceEmotion(MakeEmotionAngry(GetEntity()), true);
    if (TAcrEntity* entity = GetEntity()) entity->DisableProxyMode();
}

void TAcrCharaState::SetEmotionBerserk() {
    if (IsActorBerserk(this)) return;
    if (!CheckFlag(STATE_FLAG_NO_BERSERK_LOCK)) m_emotionLock = EMOTION_LOCKED;
    m_emotionBits = 1;
    ReplaceEmotion(MakeEmotionBerserk(GetEntity()), true);
    TAcrEntity* entity = GetEntity();
    if (entity != nullptr && !entity->IsBerserkModeLocked()) entity->EnableProxyMode();
}

bool TAcrCharaState::IsEmotionNormal() const {
    return m_emotion == nullptr || m_emotion->GetKind() == EMOTION_NORMAL;
}

bool TAcrCharaState::IsEmotionAngry() const {
    return m_emotion != nullptr && m_emotion->GetKind() == EMOTION_ANGRY;
}

bool TAcrCharaState::IsEmotionBerserk() const {
    return m_emotion != nullptr && m_emotion->GetKind() == EMOTION_BERSERK;
}

void TAcrCharaState::RequestBerserkAction() {
    // The bit is not consumed, so each call posts the action again until SetEmotionNormal clears
    // it.
    if ((m_emotionBits & 1) == 0 || GetActor() == nullptr) return;
    CHash key("ATN_EMO_BERSERK");
    GetActor()->PostAction(&key, false, false, 1.0f);
}

float TAcrCharaState::EmotionFactor(int32_t n, float x) const {
    const float factor = m_emotion != nullptr ? m_emotion->GetFactor(n) : 1.0f;
    // With a factor of 1.5 and x = 20, factor 0 gives 30 while factor 4 gives 1.5. Without an
    // emotion the factor is 1.
    return n == 4 || n == 5 ? factor : factor * x;
}

// --- actions and reactions ------------------------------------------------

void TAcrCharaState::OnActionStart(AcnRunContext*) {
    // Clearing entry 0 lets SetDamageMotion accept a kind 10 hit again.
    for (int32_t& v : m_damageMotion) v = 0;
    // GetWeaponSlotIndex answers from this copy, so a weapon change in mid-action does not move
    // the slot in use.
    m_actionWeaponIndex = m_weaponIndex;
    m_actionMarks = 0;
}

void TAcrCharaState::SetDamageMotion(CDamageInfo* hit) {
    if (hit == nullptr) return;
    // The refused hit loses its motion, and the stored one of the running reaction is kept.
    if (hit->GetKind() == 10 && (m_damageMotion[0] != 0 || IsModeZeroOrHeld(this))) {
        hit->ClearMotion();
        return;
    }
    m_damageMotion[0] = hit->GetKind();
    m_damageMotion[1] = hit->GetHitTypeCopy();
    m_damageMotion[2] = hit->GetDirectionCode();
    m_damageMotion[3] = hit->GetSideCode();
}
