// The enemy entity: guard and counter with the actions its action data
// marks, the colour pulse, the shake along a hit and following a launch.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AcnManager.h"
#include "ActorEntryHook.h"
#include "ActorTypes.h"
#include "DamageInfo.h"
#include "EnemySpawn.h"
#include "EntityActionNames.h"
#include "EntityKinds.h"
#include "GameMath.h"
#include "MissionRules.h"
#include "SoundRequest.h"
#include "TAcrAction.h"
#include "TAcrEnemyState.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrStrategy.h"
#include "TActor.h"
#include "TActorCtrlAI.h"
#include "Task.h"
#include "win32/Win32Crt.h"

namespace {

// Marker rows of the "Action" records.
enum : int32_t {
    // In a record's first row of this type, cell 1 (1 to 3) picks the guard slot that the action
    // fills. Cell 0 equal to 1, in any such row of the running action, lets a hit be guarded.
    ENEMY_ROW_GUARD = 82,
    // Cell 1 does two jobs: 1 to 4 picks the counter slot at setup, and a value of 2 or less in
    // the running action lets a hit be countered.
    ENEMY_ROW_COUNTER = 101,
    // Cell 1 equal to 1 marks the action that answers out of a guard; cell 0 equal to 1 in the
    // running action allows that answer.
    ENEMY_ROW_GUARD_COUNTER = 103,
};

// A third of a half turn, in the game's 3.14.
constexpr float kEnemyFrontLimit = 1.0466667f;

// Yields 0 to 99. Callers refuse when the roll is at or above the chance, so a chance of 0 never
// passes and one of 100 always does.
int32_t EnemyRollPercent() {
    return platform::win32::rand() % 100;
}

// Walks the rows of one type by index until the lookup returns null, and stops at the first match.
// A record without such a row gives false, even with atMost set.
bool EnemyRecordHas(const uint8_t* record, int32_t type, int32_t cell, int32_t value, bool atMost) {
    if (record == nullptr) return false;
    for (int32_t n = 0;; ++n) {
        const uint8_t* row = AcnFindRecordRow(record, type, n);
        if (row == nullptr) return false;
        const int32_t v = AcnCellInt(row, cell);
        if (atMost ? v <= value : v == value) return true;
    }
}

}  // namespace

// Null when the enemy has no spawn record, so callers test the result before they read a chance or
// a limit from it.
const EnemyParamRecord* TAcrCoreEnemy::GetParam() const {
    const auto* record = static_cast<const EnemySpawnRecord*>(GetSpawnRecord());
    return record != nullptr ? record->m_param : nullptr;
}

int32_t TAcrCoreEnemy::Init() {
    ResetBulletList();
    if (HasKindFlag(0x10)) CreateSubActor();
    FindMarkedActions();
    static const CHash kCamAlpha("ATN_CALC_CAM_ALPHA");
    SendRequest(this, &kCamAlpha, false, false, 1.0f, false);
    if (m_effect != nullptr) {
        if (GetKindId() == 94) m_effect->TrackSandstorm();
        if (GetKindId() == 96) m_effect->TrackMiasma();
    }
    return vor::TASK_RUNNING;
}

// Moves the AI to its next phase once the action of an interrupt has run. It works over several
// frames: remember the last request before the interrupt, wait for a different one, then wait
// until that action is replaced or done.
void TAcrCoreEnemy::StepPhases() {
    TActorCtrlAI* ai = nullptr;
    if (m_ctrl == nullptr || !m_ctrl->GetAICtrl(&ai) || ai == nullptr) return;
    // The first interrupt is pending (E1), starting (its AI actions 19 and
    // 20) or waiting for its end (E2).
    const int32_t kind = ai->GetAIActionKind();
    // Pending, starting and waiting all count as one interrupt here, so a hit in any of these
    // stages adds to the interrupt count.
    const bool firstInterrupt = ai->GetEvent(1) != 0 || ai->GetEvent(2) != 0 || kind == 19 || kind == 20;
    if (firstInterrupt && WasHit()) ai->AddInterruptCount();
    // This kind skips the wait for the interrupt's action as soon as the final phase is ready. The
    // early return keeps the same frame from advancing the phase a second time below.
    if (GetKindId() == 20 && ai->IsFinalPhaseReady()) {
        ai->AdvancePhase();
        m_phasePending = false;
        return;
    }
    // An interrupt runs while E2 (the first) or E5 (the second) is set.
    if (ai->GetEvent(2) == 0 && ai->GetEvent(5) == 0) {
        m_phasePending = false;
        // Refreshed on every frame without an interrupt, so that once one begins this still holds
        // the request from before it and the interrupt's own request stands out as different.
        m_phaseRequestBefore = ai->GetLastRequested();
        return;
    }
    if (!m_phasePending) {
        m_phasePending = true;
        m_phaseAction = nullptr;
    }
    if (m_phaseAction == nullptr) {
        // Found by comparing record pointers: an interrupt that asks for the very same record
        // again is not seen as a new request. The return below puts the test for the end off to a
        // later frame.
        if (ai->GetLastRequested() != m_phaseRequestBefore) m_phaseAction = ai->GetLastRequested();
        return;
    }
    // Run: another action took its place, or it is done as the AI sees it.
    if (GetCurrentActionRecord() == m_phaseAction && !ai->IsActionDoneNow()) return;
    // Cleared before the phase advances; if an interrupt event is still set next frame, tracking
    // starts over with no action chosen.
    m_phasePending = false;
    ai->AdvancePhase();
}

// Enters a second actor that shares this enemy's asset and registers its character as the sub
// actor. Returns false if one is already set or if the new actor has no character entity.
bool TAcrCoreEnemy::CreateSubActor() {
    if (GetSubActorHash() != 0) return false;
    char text[64];
    // The object's address keeps the name distinct between enemies alive at the same time: an
    // enemy at 1a2b40 gives "0x1a2b40sub_actor". Even a 16-digit address needs only 28 bytes with
    // the terminator.
    std::snprintf(text, sizeof(text), "0x%0llx%s",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)), "sub_actor");
    const CHash name(text);
    CActorEntryParam param;
    param.m_actorName = &name;
    param.m_asset = GetAsset();
    param.m_typeCode = ENTITY_SUB;
    param.m_typeFromData = 0;
    TActor* actor = EntryActorThroughManager(param);
    TAcrEntity* entity = actor != nullptr ? actor->GetEntity() : nullptr;
    auto* sub = dynamic_cast<TAcrCoreChara*>(entity);
    if (sub == nullptr) return false;
    CCharaHandle::Register(sub);
    SetSubActor(static_cast<NameHash>(name.m_hash), sub);
    // A hash other than 0 counts as "already has a sub actor" in the test at the top of this
    // method.
    sub->SetSubActorHash(0xFFFFFFFFu);
    return true;
}

// Fills the action slots in one pass over the action data, reading only the first marker row of
// each type. The counters count matches, not distinct slots: a repeated number overwrites its slot
// and still uses up one of the matches.
void TAcrCoreEnemy::FindMarkedActions() {
    CAcnManager* data = nullptr;
    if (!GetActData(&data)) return;
    int32_t guards = 0, counters = 0, guardCounters = 0;
    for (int32_t i = 0; i < data->GetActionCount(); ++i) {
        const AcnActionRecord* action = data->GetAction(i);
        const uint8_t* raw = action->m_raw;
        if (guards < 3) {
            const uint8_t* row = AcnFindRecordRow(raw, ENEMY_ROW_GUARD, 0);
            const int32_t v = row != nullptr ? AcnCellInt(row, 1) : 0;
            if (v >= 1 && v <= 3) {
                // Slot 0 starts a guard, slot 1 holds it and slot 2 plays when it is broken;
                // StepGuard relies on this order.
                m_guardActions[v - 1] = action;
                ++guards;
            }
        }
        if (counters < 4) {
            const uint8_t* row = AcnFindRecordRow(raw, ENEMY_ROW_COUNTER, 0);
            const int32_t v = row != nullptr ? AcnCellInt(row, 1) : 0;
            if (v >= 1 && v <= 4) {
                // Slot 0 starts a counter, slot 1 holds it, slot 2 is the last one and slot 3 ends
                // the hold; StepCounter relies on this order.
                m_counterActions[v - 1] = action;
                ++counters;
            }
        }
        if (guardCounters < 1) {
            const uint8_t* row = AcnFindRecordRow(raw, ENEMY_ROW_GUARD_COUNTER, 0);
            if (row != nullptr && AcnCellInt(row, 1) == 1) {
                m_guardCounterAction = action;
                ++guardCounters;
            }
        }
    }
    if (const EnemyParamRecord* param = GetParam()) m_counterUses = param->m_counterUses;
}

// Hits only leave a guard or counter state behind; the steps here turn those states into action
// requests, so the reaction starts with the update after the hit.
int32_t TAcrCoreEnemy::Update() {
    const float dt = vor::GetFrameTime();
    UpdateBullets();
    UpdateProxy();
    UpdateSkillTasks();
    StepPulse(dt);
    StepGuard(dt);
    StepCounter(dt);
    StepPhases();
    UpdateWeaponRender();
    // Parts that broke since the last frame are hidden and thrown.
    if (TAcrEnemyState* state = m_state != nullptr ? m_state->GetSelfIfEnemy() : nullptr)
        while (state->HasPendingPartSlot()) state->BreakPartSlot();
    return vor::TASK_RUNNING;
}

void TAcrCoreEnemy::AdjustDamage(const CDamageInfo* hit, float* amount) const {
    ApplyMissionCondition(amount, this, hit);
}

bool TAcrCoreEnemy::Kill(CDamageInfo* hit) {
    return m_state != nullptr && m_state->KillByHit(hit);
}

// Share of counters left, such as 0.5 for 2 of 4. A missing record or a total of zero gives 0 and
// avoids the division.
float TAcrCoreEnemy::GetCounterUsesRate() const {
    const EnemyParamRecord* param = GetParam();
    if (param == nullptr || param->m_counterUses <= 0) return 0.0f;
    return static_cast<float>(m_counterUses) / static_cast<float>(param->m_counterUses);
}

// True only when the mode really changes; already being in mode 3 or being berserk gives false.
bool TAcrCoreEnemy::EnterControlMode3() {
    if (m_ctrl == nullptr || m_ctrl->TestMode(3) || IsActorBerserk()) return false;
    m_ctrl->SetMode(3);
    return true;
}

// Locked for every spawn group except these two. Without a state the group reads as 0, which is
// locked as well.
bool TAcrCoreEnemy::IsBerserkModeLocked() const {
    const int32_t group = m_state != nullptr ? m_state->GetSpawnGroup() : 0;
    return group != 226 && group != 231;
}

// White has to be set here, because StepPulse no longer touches the material once the flag is
// cleared and the last pulse colour would stay.
void TAcrCoreEnemy::StopPulse() {
    m_enemyFlags &= static_cast<uint8_t>(~ENEMY_PULSE);
    m_pulsePhase = 0.0f;
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (GetActor() != nullptr) GetActor()->SetMaterialColour(kWhite);
}

void TAcrCoreEnemy::StepPulse(float frameTime) {
    if (!IsPulsing()) return;
    if (m_state != nullptr && m_state->IsDead()) {
        StopPulse();
        return;
    }
    if (!IsInGameControl()) {
        StopPulse();
        return;
    }
    m_pulsePhase += frameTime;
    // One subtraction is enough as long as a single step is not longer than 1; the remainder is
    // kept so the pulse does not drift.
    if (m_pulsePhase > 1.0f) m_pulsePhase -= 1.0f;
    // The factor climbs from 1 at phase 0 to about 3 at phase 0.5 and is back near 1 at the end,
    // so the wrap shows no jump in colour.
    const float k = 2.0f * std::sin(3.14f * m_pulsePhase) + 1.0f;
    const float colour[4] = {k, k, k, 1.0f};
    if (GetActor() != nullptr) GetActor()->SetMaterialColour(colour);
}

// --- guard and counter ---------------------------------------------------

bool TAcrCoreEnemy::CanGuardNow() const {
    CAcnManager* data = nullptr;
    if (!GetActData(&data) || data->GetKindFlags() == nullptr || m_state == nullptr) return false;
    const TAcrEnemyState* state = m_state->GetSelfIfEnemy();
    // Guard and counter share this test, so leaving the ground or a broken leg stops both.
    if (state == nullptr || !state->IsOnGround() || state->IsLegBroken()) return false;
    // One broken slot out of these four is enough to refuse.
    for (int32_t slot : {2, 7, 1, 6})
        if (state->IsPartSlotBroken(slot)) return false;
    return true;
}

// Compares the address of the raw data, not the name. An empty slot never matches, even when no
// action is running.
bool TAcrCoreEnemy::IsActionOfRecord(const AcnActionRecord* record) const {
    return record != nullptr && m_action != nullptr && m_action->GetActionData() == record->m_raw;
}

// The broken-guard action in slot 2 does not count, so a hit during it gets no guarding bonus.
bool TAcrCoreEnemy::IsInGuardAction() const {
    return IsActionOfRecord(m_guardActions[0]) || IsActionOfRecord(m_guardActions[1]);
}

// Only the start and the hold count; the last counter and the ending action do not.
bool TAcrCoreEnemy::IsInCounterAction() const {
    return IsActionOfRecord(m_counterActions[0]) || IsActionOfRecord(m_counterActions[1]);
}

bool TAcrCoreEnemy::CurrentActionHas(int32_t type, int32_t cell, int32_t value, bool atMost) const {
    return m_action != nullptr && EnemyRecordHas(m_action->GetActionData(), type, cell, value, atMost);
}

bool TAcrCoreEnemy::IsHitFromFront(const CDamageInfo* hit) const {
    // Bosses may answer these hits too; for other enemies they never count as frontal, whatever
    // the angle.
    if (!IsBoss() && (hit->GetKind() == 6 || hit->GetHitType() == 1)) return false;
    // The limit is 3.14 / 3, about 60 degrees.
    return GetAngleToPoint(hit->GetAttackerPosition()) <= kEnemyFrontLimit;
}

// Requests go by name hash, so the name is taken from the record first. A null slot gives false,
// which lets callers pass slots that the action data never filled.
bool TAcrCoreEnemy::RequestRecord(const AcnActionRecord* record, bool bit3, bool bit4) {
    if (record == nullptr || record->m_raw == nullptr) return false;
    // The record's name is its first 31 bytes.
    char name[32] = {};
    // The buffer has 32 zeroed bytes and 31 are copied, so the text stays terminated even when the
    // name fills its whole field.
    std::memcpy(name, record->m_raw, 31);
    const CHash key(name);
    return SendRequest(this, &key, false, bit3, 1.0f, bit4);
}

void TAcrCoreEnemy::ResetAIMode() {
    TActorCtrlAI* ai = nullptr;
    if (m_ctrl != nullptr && m_ctrl->GetAICtrl(&ai) && ai != nullptr) ai->ResetAIMode();
}

// Leaves m_guardState alone on purpose of order: TryGuardHit sets GUARD_BROKEN before calling
// this, and StepGuard must still find it.
void TAcrCoreEnemy::ResetGuardAndCounter() {
    m_counterState = COUNTER_NONE;
    m_guardTime = 0.0f;
    m_counterTime = 0.0f;
}

// Decides whether a hit is guarded and records how; StepGuard later requests the action. True
// means guarded. While a state is still waiting for StepGuard, further hits are guarded without a
// new test or roll.
bool TAcrCoreEnemy::TryGuardHit(CDamageInfo* hit) {
    if (m_guardState != GUARD_NONE) return true;
    const EnemyParamRecord* param = GetParam();
    if (!hit->IsPlainHit() || param == nullptr || (param->m_flags & 0x100u) == 0) return false;
    if (!CanGuardNow() || !CurrentActionHas(ENEMY_ROW_GUARD, 0, 1, false) || !IsHitFromFront(hit)) return false;
    const bool guarding = IsInGuardAction();
    // An enemy already in its guard action skips the roll and keeps guarding.
    if (!guarding && EnemyRollPercent() >= param->m_guardChance) return false;
    if (hit->IsLineType35Flagged()) {
        // Such a hit cannot be met with a fresh guard; it gets through, or breaks the guard that
        // is already up.
        if (!guarding) return false;
        m_guardState = GUARD_BROKEN;
        m_guardTime = 0.0f;
        ResetGuardAndCounter();
        return true;
    }
    if (CurrentActionHas(ENEMY_ROW_GUARD_COUNTER, 0, 1, false) && guarding) {
        const auto* record = static_cast<const EnemySpawnRecord*>(GetSpawnRecord());
        const int32_t id = record != nullptr ? record->m_spawnNumber : -1;
        // Numbers 231 to 235 answer half of the guarded hits, others 30 in 100. The -1 for a
        // missing record falls in the second group.
        const int32_t chance = id >= 231 && id <= 235 ? 50 : 30;
        if (EnemyRollPercent() < chance) {
            m_guardState = GUARD_COUNTER;
            m_guardTime = 0.0f;
            return true;
        }
    }
    StartGuard();
    return true;
}

void TAcrCoreEnemy::StartGuard() {
    const EnemyParamRecord* param = GetParam();
    if (param == nullptr) return;
    if (IsInGuardAction()) {
        // Further hits extend a running guard up to the limit: with 50 left, a gain of 30 and a
        // limit of 70, the time becomes 70 and not 80. A fresh guard takes the start value as it
        // is.
        m_guardTime += static_cast<float>(param->m_guardGain);
        const float limit = static_cast<float>(param->m_guardLimit);
        if (m_guardTime > limit) m_guardTime = limit;
    } else {
        m_guardTime = static_cast<float>(param->m_guardStart);
    }
    m_guardState = GUARD_STARTED;
}

// Plays out the state left by a hit, then runs the guard time down and keeps the hold action going
// until it is used up.
void TAcrCoreEnemy::StepGuard(float frameTime) {
    switch (m_guardState) {
    case GUARD_STARTED: RequestRecord(m_guardActions[0], true, true); break;
    case GUARD_BROKEN:
        if (m_guardActions[2] != nullptr) {
            if (m_ctrl != nullptr) m_ctrl->SetMode(0);
            RequestRecord(m_guardActions[2], false, true);
        }
        break;
    case GUARD_COUNTER:
        if (m_guardCounterAction != nullptr) {
            if (m_ctrl != nullptr) m_ctrl->SetMode(0);
            RequestRecord(m_guardCounterAction, false, true);
        }
        break;
    default: break;
    }
    // Cleared after its one request, so the action is not restarted each frame and the next hit is
    // judged anew.
    m_guardState = GUARD_NONE;
    // The time stands still while guarding is impossible, for instance off the ground, and goes on
    // afterwards.
    if (m_guardTime <= 0.0f || !CanGuardNow()) return;
    // Guard times are in sixtieths: a frame time of 1/60 takes off 1, so a value of 30 lasts about
    // 30 such frames.
    m_guardTime -= frameTime * 60.0f;
    if (m_guardTime <= 0.0f) {
        ResetGuardAndCounter();
        ResetAIMode();
    } else if (!IsInGuardAction()) {
        RequestRecord(m_guardActions[1], false, true);
    }
}

// The counterpart of TryGuardHit, with StepCounter making the request. It also needs a use left,
// and an enemy already in its counter action skips the roll.
bool TAcrCoreEnemy::TryCounterHit(CDamageInfo* hit) {
    if (m_counterState != COUNTER_NONE) return true;
    const EnemyParamRecord* param = GetParam();
    if (m_counterUses <= 0 || param == nullptr || param->m_counterChance == 0) return false;
    if (!CanGuardNow() || !CurrentActionHas(ENEMY_ROW_COUNTER, 1, 2, true) || !IsHitFromFront(hit)) return false;
    if (!IsInCounterAction() && EnemyRollPercent() >= param->m_counterChance) return false;
    StartCounter();
    return true;
}

void TAcrCoreEnemy::StartCounter() {
    const EnemyParamRecord* param = GetParam();
    if (param == nullptr) return;
    // The gain follows a guard, not a counter.
    if (IsInGuardAction()) {
        m_counterTime += static_cast<float>(param->m_counterGain);
        const float limit = static_cast<float>(param->m_counterLimit);
        if (m_counterTime > limit) m_counterTime = limit;
    } else {
        m_counterTime = static_cast<float>(param->m_counterStart);
    }
    // Each counter costs a use when it starts. With 3 uses, the first two end in COUNTER_STARTED
    // and the third, which brings the count to 0, in COUNTER_LAST.
    --m_counterUses;
    if (m_counterUses > 0) {
        m_counterState = COUNTER_STARTED;
        return;
    }
    // The last counter costs the weapon hand its piece.
    float hand[4] = {};
    if (m_state != nullptr && GetBonePoint("hand_R", hand)) m_state->SpawnLostPartRandom(15, hand);
    ResetAIMode();
    m_counterTime = 0.0f;
    m_counterState = COUNTER_LAST;
}

// Requests the start or the last counter once, then holds the counter until its time runs out.
void TAcrCoreEnemy::StepCounter(float frameTime) {
    if (m_counterState == COUNTER_STARTED) {
        RequestRecord(m_counterActions[0], false, true);
    } else if (m_counterState == COUNTER_LAST && m_counterActions[2] != nullptr) {
        if (m_ctrl != nullptr) m_ctrl->SetMode(0);
        RequestRecord(m_counterActions[2], false, true);
    }
    m_counterState = COUNTER_NONE;
    // Must come after the requests above: the last counter arrives here with no uses left and
    // would otherwise never be played.
    if (m_counterUses < 1) return;
    if (m_counterTime > 0.0f) {
        if (!CanGuardNow()) return;
        m_counterTime -= frameTime * 60.0f;
        // Slot 3 closes the counter when the time runs out; before that, slot 1 is requested again
        // whenever another action has taken over.
        if (m_counterTime <= 0.0f)
            RequestRecord(m_counterActions[3], false, true);
        else if (!IsInCounterAction())
            RequestRecord(m_counterActions[1], false, true);
    } else if (m_counterActions[1] != nullptr && IsActionOfRecord(m_counterActions[1])) {
        // The time can be zero while the hold still plays, for example after ResetGuardAndCounter
        // cleared it; this ends the hold.
        RequestRecord(m_counterActions[3], false, true);
    }
}

// --- hit sounds ----------------------------------------------------------

namespace {

// The cool variant of a hit sound; null for none.
const char* EnemyCoolVariant(const char* sound) {
    return CoolHitSoundName(FindHitSound(vor::CalcNameHash(sound)));
}

}  // namespace

// Returns how many entries of out are filled. At most four are possible: broken part, cool
// variant, the sound itself and the berserk cue. An entry may point into text, so text must live
// as long as out is used.
int32_t TAcrCoreEnemy::GetHitSounds(const CDamageInfo* hit, const char* out[4], char text[32]) const {
    int32_t n = 0;
    const uint8_t* source = hit->GetSource();
    int32_t type = -1;
    const char* sound = nullptr;
    switch (source != nullptr ? AcnRowType(source) : -1) {
    case ATTACK_ROW_LINE: type = AcnCellInt(source, 10); break;
    case ATTACK_ROW_LINE35:
        type = AcnCellInt(source, 3);
        if (AcnCellNameHash(source, 16) != 0) {
            AcnCellText(source, 16, text);
            sound = text;
        }
        break;
    default: break;
    }
    const bool boss = IsBoss();
    // For hit types 1 and 2 this replaces even a sound named by the attack data; the defaults
    // further down only fill a gap.
    if (boss && hit->GetAttackerGroups() != 1) {
        if (type == 1) sound = "124_hit_sword1";
        if (type == 2) sound = "156_hit_kick2";
    }
    if (sound == nullptr) {
        if (type == 1) sound = "124_hit_sword1";
        if (type == 2) sound = "151_hit_punch1";
    }
    if (!boss && m_state != nullptr && m_state->IsPartSlotBroken(5)) out[n++] = "183_body_broken_off";
    if (sound != nullptr) {
        // The cool variant is played in addition to the plain sound, not in its place.
        if (hit->IsFinalWeaponHit())
            if (const char* cool = EnemyCoolVariant(sound)) out[n++] = cool;
        out[n++] = sound;
    }
    if (hit->IsBerserkHit()) out[n++] = "220_down_e_2";
    return n;
}

void TAcrCoreEnemy::PlayHitSound(const CDamageInfo* hit, const float toCamera[3], float distance) {
    const char* cues[4];
    char text[32] = {};
    const int32_t n = GetHitSounds(hit, cues, text);
    for (int32_t i = 0; i < n; ++i) RequestSe(cues[i], 1.0f, hit->GetContactPoint(), toCamera, distance, nullptr);
}

// --- shake and launch follow ---------------------------------------------

void TAcrCoreEnemy::KnockBack(const float[3], const float direction[3]) {
    if (m_model == nullptr) return;
    const float length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // Stops a zero direction from being divided by; written this way, the test also rejects a
    // length that is not a number.
    if (!(length > 0.0f)) return;
    // Only the direction matters: (0, 0, 10) and (0, 0, 2) both give (0, 0, 4.5).
    const float shake[3] = {direction[0] / length * 4.5f, direction[1] / length * 4.5f, direction[2] / length * 4.5f};
    m_model->SetVibration(shake);
}

TAcrCoreChara* TAcrCoreEnemy::GetFollowTarget() const {
    return m_followTarget.Get();
}

// Ties this enemy to an attacker in a launch so that both move along one arc. An earlier follow is
// dropped first if the attacker is another one or is no longer launching.
bool TAcrCoreEnemy::TryFollowLaunch(CDamageInfo* hit) {
    TAcrCoreChara* attacker = hit != nullptr ? hit->GetAttacker() : nullptr;
    if (attacker == nullptr) return false;
    TAcrState* theirs = attacker->GetState();
    const bool launching = theirs != nullptr && theirs->CheckFlag(33);
    if (IsFollowing()) {
        TAcrStrategy* strategy = attacker->GetStrategy();
        // A mirage clone's launch leaves the follow alone.
        if (strategy == nullptr || !strategy->IsMirage()) {
            if (attacker != GetFollowTarget()) ReleaseFollow();
            // May follow the release above; the second call then finds no target and returns at
            // once.
            if (!launching) ReleaseFollow();
        }
    }
    if (!launching || theirs->IsOnGround() || IsBoss()) return false;
    switch (GetKindId()) {
    // These kinds never follow a launch.
    case 12: case 13: case 17: case 18: case 71: case 75: case 77: return false;
    default: break;
    }
    if (m_physics == nullptr) return false;
    m_physics->BeginSharedArc((hit->GetExtraFlags() & DAMAGE_EXTRA_LAUNCH) != 0);
    // Has to come before CopyFollowArc, which reads the arc from the follow target.
    m_followTarget.Set(attacker);
    CopyFollowArc();
    const TAcrPhysics* physics = attacker->GetPhysics();
    // Half a turn from the attacker's heading, so the two point in opposite directions.
    if (m_ctrl != nullptr && physics != nullptr) m_ctrl->FaceTo(WrapAngle(physics->GetRotY() + 3.14f));
    return true;
}

// Takes over gravity scale, fall time and vertical velocity so that both rise and fall together.
// GetFollowCameraPoint repeats the copy while the launch lasts.
void TAcrCoreEnemy::CopyFollowArc() {
    TAcrCoreChara* target = GetFollowTarget();
    const TAcrPhysics* theirs = target != nullptr ? target->GetPhysics() : nullptr;
    if (theirs == nullptr || m_physics == nullptr) return;
    m_physics->SetSharedArc(theirs->GetGravityScale(), theirs->GetFallTime(), theirs->GetVerticalVelocity());
    if (m_state != nullptr) m_state->SetAirborne();
}

// While the target is launched and airborne, out is replaced by a point based on the target's
// camera point. Otherwise out is also an input: the stored point eases toward it.
void TAcrCoreEnemy::GetFollowCameraPoint(float out[3], bool* held) {
    TAcrCoreChara* target = GetFollowTarget();
    TAcrState* theirs = target != nullptr ? target->GetState() : nullptr;
    if (theirs != nullptr && theirs->CheckFlag(33) && !theirs->IsOnGround()) {
        CopyFollowArc();
        TAcrModel* model = target->GetModel();
        if (model != nullptr) model->GetCameraPoint(m_followCameraPoint);
        float there[3] = {}, here[3] = {};
        target->GetWorldPosition(there);
        GetWorldPosition(here);
        // Raises or lowers the point by up to 20 with the height difference: a target 200 above
        // gives 250 / 500 = 0.5 and so 10 up. From 450 above or 550 below, the clamp holds.
        float k = (there[1] - here[1] + 50.0f) / 500.0f;
        k = k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k);
        m_followCameraPoint[1] += 20.0f * k;
        if (held != nullptr) *held = model != nullptr && model->IsInAirHold();
        for (int i = 0; i < 3; ++i) out[i] = m_followCameraPoint[i];
        return;
    }
    float own[3];
    if (m_model == nullptr || !m_model->GetCameraPoint(own)) return;
    // Closes 8 percent of the gap on each call, so 100 shrinks to 92 and then 84.64. The pace
    // follows the number of calls, not the frame time.
    for (int i = 0; i < 3; ++i) m_followCameraPoint[i] += (out[i] - m_followCameraPoint[i]) * 0.08f;
    // The caller's height in out[1] is kept; only the two horizontal values are smoothed.
    out[0] = m_followCameraPoint[0];
    out[2] = m_followCameraPoint[2];
}

// Both halves matter: the shared arc and a target to share it with. AdjustMove leans on this
// before it uses the target.
bool TAcrCoreEnemy::IsCarried() const {
    return m_physics != nullptr && m_physics->IsSharedArc() && IsFollowing();
}

bool TAcrCoreEnemy::AdjustMove(float* displacement) {
    if (!IsCarried()) return false;
    const TAcrModel* carrier = GetFollowTarget()->GetModel();
    if (carrier == nullptr) return false;
    // The carrier's last move is fetched even when the result is then false; true is returned only
    // during the carrier's jump grace.
    carrier->GetLastMove(displacement);
    return carrier->IsJumpGraceActive();
}

void TAcrCoreEnemy::OnLand() {
    // Landings outside a shared arc need nothing here.
    if (m_state == nullptr || !m_state->CheckFlag(TAcrPhysics::SHARED_ARC_STATE_FLAG)) return;
    if (m_physics != nullptr) m_physics->EndSharedArc();
    if (m_model != nullptr) m_model->LandingStep();
}

// Ends the follow from this side. Without a target it does nothing, so repeated calls do not
// trigger a second landing step.
void TAcrCoreEnemy::ReleaseFollow() {
    if (m_followTarget.Get() == nullptr) return;
    m_followTarget.Set(nullptr);
    // Let go of a launch it rode along: the model lands from it.
    if (m_state != nullptr && m_state->CheckFlag(TAcrPhysics::SHARED_ARC_STATE_FLAG) && m_model != nullptr)
        m_model->LandingStep();
    if (m_physics != nullptr) m_physics->EndSharedArc();
}
