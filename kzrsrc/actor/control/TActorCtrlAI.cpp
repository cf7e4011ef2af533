/*
 * Drives a computer-controlled character frame by frame from tables of AI records. UpdateNormal()
 * caches what a frame reads often and runs Frame(), which first gives way to a blocking control
 * mode, then tests the current AI action's steps, updates phases and senses, and lets Think() pick
 * the next AI action. After that either the running program is stepped or ChooseAttack() turns a
 * start row of the AI action into a requested action. The lock fields carry a chosen command from
 * one frame to the next, and m_events carries interrupts from the phase code to the choice. Init()
 * has to run first, since the choices point into the table data it looks up.
 */
#include "TActorCtrlAI.h"

#include <algorithm>
#include <cmath>

#include "AcnManager.h"
#include "AttackHit.h"
#include "Bullet.h"
#include "DrawingUtility.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "GroupChara.h"
#include "TAcrAction.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActor.h"
#include "Task.h"
#include "win32/Win32Crt.h"

namespace {

// Degrees per radian: the senses hold angles in radians, while the table cells give their limits
// in whole degrees.
constexpr float kAiDegrees = 57.29578f;

// Both ends count, so limits 0 and 300 accept exactly 300. With a above b nothing passes.
bool AiWithin(float x, int32_t a, int32_t b) {
    return x >= static_cast<float>(a) && x <= static_cast<float>(b);
}

// Slot kinds whose value is drawn once and kept as a number.
bool AiIsValueKind(int32_t kind) {
    return kind == 2 || kind == 3 || kind == 4 || kind == 11 || kind == 14;
}

EnemySpawnRecord* AiSpawnOf(const TAcrCoreChara* chara) {
    return chara != nullptr ? static_cast<EnemySpawnRecord*>(chara->GetSpawnRecord()) : nullptr;
}

}  // namespace

// Casting an out-of-range float to an integer is undefined, so the ends are clamped first.
// 2147483520 is the largest float below 2^31 and still fits. The negated comparison also catches
// NaN, which gives 0.
int32_t AIToInt(float value) {
    if (!(value > -2147483520.0f)) return value != value ? 0 : INT32_MIN;
    if (value > 2147483520.0f) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// With min below max and r not negative, max itself is not drawn: 30, 90 and r = 75 give a span of
// 60, 75 % 60 = 15, so 45. The span is taken in 64 bits because max - min can overflow 32, and a
// span of 0 returns early to avoid dividing by zero.
int32_t AIDrawBetween(int32_t min, int32_t max, int32_t r) {
    const int64_t span = static_cast<int64_t>(max) - min;
    if (span == 0) return min;
    return static_cast<int32_t>(min + static_cast<int64_t>(r) % span);
}

// --- tables ------------------------------------------------------------------

const uint8_t* TActorCtrlAI::Table(int32_t chunk) const {
    // The AI action table comes from the pointer kept by Init(); other chunks are looked up on
    // each call.
    if (chunk == ACN_AI_ACTION) return m_chunks;
    CAcnManager* data = nullptr;
    return GetActData(&data) ? data->GetChunk(chunk) : nullptr;
}

// Linear search in table order, so with duplicate keys the first record wins. Callers get null
// when the key is absent, and StartAIAction() takes that null as "no AI action".
const uint8_t* TActorCtrlAI::FindByKey(int32_t chunk, int32_t key) const {
    const uint8_t* table = Table(chunk);
    const int32_t n = AcnGetTableCount(table);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* record = AcnGetTableEntry(table, i);
        if (AcnGetRecordKey(record) == key) return record;
    }
    return nullptr;
}

// Inside a frame this is the kind read at Init(); outside it the character is asked again, because
// the frame's copies are only refreshed by UpdateNormal().
int32_t TActorCtrlAI::KindNow() const {
    if (m_inFrame) return m_kindNow;
    return m_own != nullptr ? m_own->GetKindId() : 0;
}

EnemySpawnRecord* TActorCtrlAI::SpawnNow() const {
    return m_inFrame ? m_spawnNow : AiSpawnOf(m_own);
}

// Gives 0 to 99. Callers compare with <=, so a chance of 10 passes on 0 to 10, which is eleven of
// the hundred values, and 99 passes on each of them.
int32_t TActorCtrlAI::Roll() const {
    return (platform::win32::rand() >> 8) % 100;
}

// --- life --------------------------------------------------------------------

int32_t TActorCtrlAI::Init() {
    // This must come before m_choices is emptied below: it drops m_aiChoice, which points into
    // that vector.
    ClearAIAction();
    ClearProgram();
    m_chunks = nullptr;
    m_hasAIParam = false;
    for (int32_t& value : m_search) value = 0;
    CAcnManager* data = nullptr;
    m_choices.clear();
    if (GetActData(&data)) {
        m_chunks = data->GetChunk(ACN_AI_ACTION);
        const int32_t n = AcnGetTableCount(m_chunks);
        m_choices.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* record = AcnGetTableEntry(m_chunks, i);
            Choice c{};
            // The record and row pointers refer to the chunk data itself, so they hold only as
            // long as that data stays loaded. The cells are copied out because the choice code
            // reads them for each record whenever it scans.
            c.m_record = record;
            c.m_row = AcnFindRecordRow(record, 23, 0);
            c.m_key = AcnGetRecordKey(record);
            c.m_cell0 = AcnCellInt(c.m_row, 0);
            c.m_priority = AcnCellInt(c.m_row, 1);
            c.m_weight = AcnCellInt(c.m_row, 2);
            c.m_forced = AcnCellInt(c.m_row, 12);
            // Nine cells form three conditions of kind, a and b: cells 3 to 5, 6 to 8 and 9 to 11.
            // Cell 12, read above, marks the record for the forced scan.
            for (int32_t k = 0; k < 9; ++k) c.m_conditions[k] = AcnCellInt(c.m_row, 3 + k);
            c.m_steps = AcnCountRecordRows(record, 30);
            c.m_starts = AcnCountRecordRows(record, 31);
            c.m_follows = AcnCountRecordRows(record, 40);
            m_choices.push_back(c);
        }
        // The search block is the first row of the first "AIParam" record:
        // near distance, view angle, middle distance, far distance.
        const uint8_t* row = AcnGetRecordRow(AcnGetTableEntry(data->GetChunk(ACN_AI_PARAM), 0), 0);
        m_hasAIParam = row != nullptr;
        for (int32_t i = 0; i < 4; ++i) m_search[i] = AcnCellInt(row, i);
    }
    TAcrEntity* entity = GetEntity();
    m_own = entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
    m_kindId = m_own != nullptr ? m_own->GetKindId() : 0;
    // The largest of the three distances. Cell 1 is left out because it is an angle.
    m_searchReach = static_cast<float>(std::max(m_search[0], std::max(m_search[2], m_search[3])));
    m_motionRowOf = m_motionRow = nullptr;
    m_bossKind = m_own != nullptr && m_own->HasKindFlag(0x800 | 0x1000);
    m_searchGroups.clear();
    if (m_own != nullptr) {
        const uint8_t* groups = m_own->GetParamRecord2();
        const int32_t rows = AcnCountRecordRows(groups, 85);
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* row = AcnFindRecordRow(groups, 85, r);
            m_searchGroups.emplace_back(AcnCellInt(row, 0), AcnCellInt(row, 1) == 1);
        }
    }
    if (m_own != nullptr) {
        m_own->GetWorldPosition(m_senses.m_ownPosition);
        for (int32_t i = 0; i < 3; ++i)
            m_senses.m_movePoint[i] = m_senses.m_groundPosition[i] = m_senses.m_ownPosition[i];
    }
    // The spawner's phase table comes with the spawn record: pairs until a
    // negative threshold, at most four.
    m_phaseIndex = 0;
    // Each pair is an HP rate threshold and the HP rate to restore. Pairs (0.5, 0.8), (0.2, 0.4),
    // (-1, 0) give a count of 2. The count is tested before the pair is read, so the loop stays
    // inside the array when no negative threshold ends it.
    m_phaseCount = 0;
    m_interruptCount = 0;
    const EnemySpawnRecord* record = AiSpawnOf(m_own);
    if (record != nullptr && record->m_param != nullptr) {
        while (m_phaseCount < AI_PHASES && !(record->m_param->m_phases[m_phaseCount][0] < 0.0f)) {
            m_phases[m_phaseCount][0] = record->m_param->m_phases[m_phaseCount][0];
            m_phases[m_phaseCount][1] = record->m_param->m_phases[m_phaseCount][1];
            ++m_phaseCount;
        }
    }
    return 1;
}

// A lock is a command or link row waiting to be used by ChooseAttack(). m_lockUsed marks one that
// has had its turn, and m_lockMode 2 makes it wait for the running action to end.
void TActorCtrlAI::ClearLock() {
    m_locked = m_lockUsed = false;
    m_pendingCommand = 0;
    m_pendingRow = nullptr;
    m_lockMode = 0;
}

// Leaves m_events and the program alone, so callers that want the program gone also call
// ClearProgram(). With m_aiRecord null, Think() starts over from its forced scan.
void TActorCtrlAI::ClearAIAction() {
    ClearLock();
    m_aiRecord = nullptr;
    m_aiChoice = nullptr;
    m_aiKind = 0;
    m_stepIndex = -1;
    m_stepCount = 0;
}

void TActorCtrlAI::SetTarget(TAcrCoreChara* chara) {
    TActorCtrlInc::SetTarget(chara);
    // The senses hand the same target back every frame: its guarding time
    // runs on.
    if (chara != m_target.Get()) {
        m_guardingFrames = 0.0f;
        m_target.Set(chara);
    }
    // The frame's copy has to follow, or tests later in the same frame would still look at the
    // previous target. A null target gives team 0.
    m_targetNow = chara;
    const uint8_t* row = chara != nullptr ? chara->FindParamRecord(87, 0) : nullptr;
    m_targetTeam = row != nullptr ? AcnCellInt(row, 2) : 0;
}

// --- the frame ---------------------------------------------------------------

bool TActorCtrlAI::IsBlockedNow() {
    TAcrAction* action = GetAction();
    TAcrPhysics* physics = GetPhysics();
    TAcrState* state = m_stateNow;
    const uint8_t* record = m_own->GetCurrentActionRecord();
    // Mode 4 counts as "no mode set", so a character without an action component is not blocked on
    // that account.
    const int32_t actionMode = action != nullptr ? action->GetCurrentControlMode() : 4;
    // Sense() runs later in the frame, so the ground height used here is the one left from before.
    // With ground at 100, a height of 250 is below 300 and counts as near; 320 does not.
    if (actionMode == 0 && physics != nullptr && !physics->IsSharedArc() && AcnFindRecordRow(record, 71, 0) != nullptr) {
        // Dropped near the ground in a mode-0 action that allows it: land
        // there and think again at once.
        if (state != nullptr && !state->IsOnGround() &&
            physics->GetPosition()[1] < m_senses.m_groundPosition[1] + 200.0f) {
            // The point is where the character is now, not the ground under it. m_landed lasts for
            // this frame only, since UpdateNormal() clears it, and condition 37 needs it.
            // Returning false lets the rest of the frame run.
            for (int32_t i = 0; i < 3; ++i) m_landingPoint[i] = physics->GetPosition()[i];
            m_landed = true;
            // The AI action runs on: only its lock and program go.
            ClearLock();
            ClearProgram();
            action->StopAll();
            ClearMode();
            return false;
        }
    }
    // A control mode set (the own one or the running action's), dead,
    // guarding or transforming.
    const bool blocked = GetMode() != 4 || actionMode != 4 ||
                         (state != nullptr && (state->IsDead() || state->IsTransforming())) || m_own->IsGuarding();
    if (!blocked) return false;
    // Blocked, the action component still matches its commands.
    if (action != nullptr) action->RequestCombos();
    ClearMode();
    return true;
}

int32_t TActorCtrlAI::UpdateNormal() {
    // Both flags speak about one frame: IsBlockedNow() and Frame() may set them, and the choice
    // code reads them later in the same frame.
    m_landed = false;
    m_fixedOrder = false;
    if (m_own == nullptr) return 1;
    // What the frame asks many times is read once.
    m_stateNow = GetState();
    m_targetNow = m_target.Get();
    m_spawnNow = AiSpawnOf(m_own);
    m_kindNow = m_kindId;
    // From here the accessors answer from the copies above. The flag must drop again after
    // Frame(), because calls from outside would otherwise read state and spawn pointers of an
    // earlier frame.
    m_inFrame = true;
    Frame();
    m_inFrame = false;
    return 1;
}

void TActorCtrlAI::Frame() {
    if (IsBlockedNow()) {
        m_blocked = true;
        return;
    }
    // First free frame after a block: the AI action from before is dropped rather than resumed,
    // and roll is levelled while pitch and yaw stay. Kinds 24 and 31 then ask Think() for the
    // record with key 0 instead of the forced scan.
    if (m_blocked) {
        m_blocked = false;
        ClearAIAction();
        ClearProgram();
        if (TAcrPhysics* physics = GetPhysics())
            physics->SetRotation(physics->GetRotation()[0], physics->GetRotation()[1], 0.0f);
        if (m_kindNow == 24 || m_kindNow == 31) m_fixedOrder = true;
    }
    const bool boss = m_bossKind || (m_spawnNow != nullptr && m_spawnNow->m_bossMark != 0);
    // Bosses skip the search and pause cycle, whether marked by their kind flags or by the spawn
    // record.
    if (!boss) StepRest();
    m_hpNow = m_stateNow != nullptr ? m_stateNow->GetHpRate() : 0.0f;
    // The order matters: Bookkeeping() sets the loop counts and IsActionDone() sets
    // m_actionRecord, and TestSteps() reads both. Sense() comes later, so the steps are tested
    // against distances and angles measured before this frame.
    Bookkeeping();
    m_actionDone = IsActionDone();
    m_thinkResult = TestSteps();
    // A lock that was used holds until its action has ended; only then may a new command be
    // chosen.
    if (m_actionDone && m_locked && m_lockUsed) {
        m_locked = m_lockUsed = false;
        m_pendingRow = nullptr;
    }
    if (m_kindNow >= 88 && m_kindNow <= 90 && m_sinceStart >= 10.0f) {
        TAcrEntity* list[HIT_TABLES];
        if (ListEntitiesInGroup(3, list, HIT_TABLES) <= 3) {
            m_own->SetHpRate(0.0f);
            // Keeps the cached rate in step, so the phase and condition tests below see zero in
            // this same frame.
            m_hpNow = 0.0f;
        }
    }
    // Phases go before Think() so that an interrupt raised now can be answered in this frame.
    StepPhases();
    Sense();
    Think();
    FrameRows();
    if (m_program != nullptr) {
        RunProgram();
        CountTimers();
    } else {
        ChooseAttack();
    }
}

void TActorCtrlAI::StepRest() {
    if (m_restTimer < m_restInterval) m_restTimer += vor::GetFrameTime();
    if (m_restTimer < m_restInterval) return;
    // Searches of 2 to 3 s, pauses of 0.5 to 1 s.
    m_restTimer = 0.0f;
    // Read before the flip: a pause that ends is followed by the longer search interval, a search
    // that ends by the shorter pause. While m_resting is set, ChooseNext() treats the character as
    // quiet.
    const bool ending = m_resting;
    m_resting = !m_resting;
    m_restInterval = ending ? vor::zodiv::RandRange(2.0f, 3.0f) : vor::zodiv::RandRange(0.5f, 1.0f);
}

// Caches per record pointer, so the row scan runs only when the action changes. Right after Init()
// a null record matches the null key, and m_motionRow rightly stays null.
void TActorCtrlAI::LearnRecord(const uint8_t* record) {
    if (record == m_motionRowOf) return;
    m_motionRowOf = record;
    m_motionRow = AcnFindRecordRow(record, 0, 0);
    m_framedRows = false;
    const int32_t rows = AcnGetRecordRowCount(record);
    for (int32_t i = 0; i < rows && !m_framedRows; ++i) {
        switch (AcnRowType(AcnGetRecordRow(record, i))) {
        // Bookkeeping() refreshes m_motionFrame only when one of these row types is present or a
        // link row is pending. A further row type that reads the motion frame must be listed here,
        // or it would work with an old value.
        case 11: case 32: case 59: case 60: case 62: case 70: case 72: case 76: case 89: case 90: case 102:
            m_framedRows = true;
            break;
        default: break;
        }
    }
}

void TActorCtrlAI::Bookkeeping() {
    const uint8_t* record = m_own->GetCurrentActionRecord();
    m_recordChanged = record != m_lastRequested;
    // Only the framed rows and a pending link row read the motion frame.
    LearnRecord(record);
    if (m_framedRows || m_pendingRow != nullptr) m_motionFrame = m_own->GetMotionFrame();
    // The previous count is kept so that slot kind 14 can spot the one frame in which a loop
    // completes.
    m_lastLoopCount = m_loopCount;
    if (m_recordChanged) m_lastLoopCount = m_loopCount = 0;
    TAcrAction* action = GetAction();
    const float total = action != nullptr ? action->GetCurrentTotalFrames() : 0.0f;
    if (total <= 0.0f) return;
    const float length = m_own->GetMotionLength();
    // Whole loops played so far. With a length of 40, a total of 79 gives 1 and 81 gives 2, so the
    // two counts differ in that frame. A zero total or length leaves the count as it is.
    if (length > 0.0f) m_loopCount = AIToInt(total / length);
}

// Also stores the current action record, which the step tests, ChooseNext() and ChooseAttack()
// rely on for the rest of the frame. An action without a motion row counts as done at once; one
// whose model is absent does not.
bool TActorCtrlAI::IsActionDone() {
    m_actionRecord = m_own->GetCurrentActionRecord();
    LearnRecord(m_actionRecord);
    const uint8_t* motion = m_motionRow;
    if (motion == nullptr) return true;
    // A looping motion never ends by itself.
    if (AcnCellInt(motion, 3) != 0) return false;
    TAcrModel* model = GetModel();
    return model != nullptr && model->IsMotionEnd();
}

// --- steps -------------------------------------------------------------------

void TActorCtrlAI::FillSlots(Slot out[3], const uint8_t* row) const {
    // A row holds three slots of four cells: kind, min, max and param, so the second slot begins
    // at cell 4.
    for (int32_t j = 0; j < 3; ++j) {
        Slot& slot = out[j];
        slot.m_kind = AcnCellInt(row, 4 * j);
        const int32_t min = AcnCellInt(row, 4 * j + 1);
        slot.m_max = AcnCellInt(row, 4 * j + 2);
        slot.m_param = AcnCellInt(row, 4 * j + 3);
        int32_t value = min;
        // A max of 0 means a fixed value. A value kind with min 30 and max 90 gets a number from
        // 30 to 89, which then stays the same until the AI action is started again. Other kinds
        // keep min and max as the ends of a range.
        if (AiIsValueKind(slot.m_kind) && slot.m_max != 0 && slot.m_max != min)
            value = AIDrawBetween(min, slot.m_max, platform::win32::rand() >> 8);
        slot.m_value = static_cast<float>(value);
    }
}

// Any one step ends the AI action, but its three slots must hold together. The lowest step that
// holds is remembered in m_stepIndex, which the follow-up rows in ChooseNext() compare with.
// Without an AI record the answer is 1; a record with no steps answers 0 and runs on.
int32_t TActorCtrlAI::TestSteps() {
    if (m_aiRecord == nullptr) return 1;
    for (int32_t s = 0; s < m_stepCount; ++s) {
        if (TestSlot(m_steps[s][0]) && TestSlot(m_steps[s][1]) && TestSlot(m_steps[s][2])) {
            m_stepIndex = s;
            return 1;
        }
    }
    return 0;
}

bool TActorCtrlAI::TestSlot(const Slot& slot) const {
    const int32_t a = AIToInt(slot.m_value);
    const float fa = slot.m_value;
    const int32_t b = slot.m_max;
    const AISenses& s = m_senses;
    TAcrState* state = StateNow();
    TAcrCoreChara* target = TargetNow();
    TAcrCoreChara* partner = m_partner.Get();
    const int32_t key = AcnGetRecordKey(m_actionRecord);
    switch (slot.m_kind) {
    case 0: return true;
    // Timer slots are counted down in frames by Think() or CountTimers(), and this one passes on
    // reaching zero.
    case 2: return fa <= 0.0f;
    case 3: return s.m_moveDistance <= fa;
    case 4: return s.m_moveDistance >= fa;
    case 5: return m_events[2] != 0;
    case 6: return m_events[5] != 0;
    // The param must name the action that ended, so the end of some other action does not complete
    // the step.
    case 7: return m_actionRecord == nullptr || (m_actionDone && key == slot.m_param);
    case 8: return m_lastWarpKey == a;
    case 9: return AiWithin(s.m_targetFacingAngle * kAiDegrees, a, b);
    case 10: return s.m_frontHit;
    case 11: return s.m_moveDistanceFlat <= fa;
    case 12: return state != nullptr && state->IsOnGround();
    // The sign is dropped, so left and right turns count alike, while condition 3 keeps it.
    case 13: return AiWithin(std::fabs(s.m_turnAngle) * kAiDegrees, a, b);
    // Near enough, but only at the moment a loop completes, so the motion is not cut off in
    // mid-cycle.
    case 14: return s.m_moveDistance <= fa && m_loopCount != m_lastLoopCount;
    case 15: return !m_own->HasBulletOfKind(a);
    case 16:
        return partner == nullptr || AcnFindRecordRow(partner->GetCurrentActionRecord(), 80, 0) != nullptr;
    case 17: return m_own->HasLandedHit() || m_actionDone;
    case 18: {
        if (target == nullptr) return false;
        const uint8_t* row = target->FindParamRecord(87, 0);
        // A value of 0 accepts any target, and a target without the row passes as well.
        return a == 0 || row == nullptr || AcnCellInt(row, 2) == a;
    }
    case 19: return a >= Roll();
    // Rolled again on each test, so over many frames even a low chance is likely to pass at some
    // point.
    case 20: return m_var2 == a;
    case 21: return state != nullptr && AiWithin(HpNow() * 100.0f, a, b);
    case 22: return (m_own->IsActorBerserk() ? 1 : 0) == a;
    case 23: return target != nullptr && AcnFindRecordRow(target->GetCurrentActionRecord(), 35, 0) != nullptr;
    case 24: return state != nullptr && state->IsPartSlotBroken(a);
    case 25: return state == nullptr || !state->IsPartSlotBroken(a);
    case 26: return m_actionRecord == nullptr || (!m_actionDone && key == slot.m_param);
    case 27: {
        if (m_actionRecord == nullptr) return true;
        const uint8_t* row = AcnFindRecordRow(m_actionRecord, 86, 0);
        return !m_actionDone && row != nullptr && AcnCellInt(row, 0) == a;
    }
    case 28: return (state != nullptr && state->GetCarriedActor() != nullptr) == (a == 1);
    case 29: return (m_own != nullptr && m_own->GetSubEntity() != nullptr) == (a == 1);
    case 30: return SearchFieldPoints();
    case 31: return (s.m_nearHit ? 1 : 0) == a;
    case 32: {
        const EnemySpawnRecord* record = SpawnNow();
        return record != nullptr && record->m_value >= a && record->m_value <= b;
    }
    case 33: return m_own->WasHit() || m_actionDone;
    // Kinds above 33 do not pass, not even once the action has ended.
    default: return slot.m_kind <= 33 && m_actionDone;  // 1 and the unlisted kinds
    }
}

void TActorCtrlAI::CountTimers() {
    // Timers are in sixtieths of a second: a frame time of 1/30 s takes off 2. Frame() calls this
    // only while a program runs; the timers of the AI steps are counted in Think().
    const float frames = vor::GetFrameTime() * 60.0f;
    for (int32_t s = 0; s < m_programStepCount; ++s)
        for (Slot& slot : m_programSteps[s])
            if (slot.m_kind == AI_SLOT_TIMER) slot.m_value -= frames;
    if (m_hasProgramSlot && m_programSlot.m_kind == AI_SLOT_TIMER) m_programSlot.m_value -= frames;
}

// --- conditions --------------------------------------------------------------

bool TActorCtrlAI::TestConditions(const uint8_t* row, int32_t firstCell, bool forced) const {
    // Three conditions of three cells each, all of which must hold; kind 0 is an empty place.
    // RequestCommand() passes a first cell of 10, so the third condition sits in cells 16 to 18.
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t at = firstCell + 3 * c;
        const int32_t kind = AcnCellInt(row, at);
        if (kind == 0) continue;
        if (!TestCondition(kind, AcnCellInt(row, at + 1), AcnCellInt(row, at + 2), forced)) return false;
    }
    return true;
}

// The same test on the cells copied by Init(), with the commonest measurements answered inline.
// Kinds 1 to 3 must stay equal to their cases in TestCondition(), or a record and a command row
// would judge the same condition differently.
bool TActorCtrlAI::TestConditionCells(const int32_t cells[9], bool forced) const {
    const AISenses& s = m_senses;
    for (int32_t c = 0; c < 9; c += 3) {
        const int32_t kind = cells[c], a = cells[c + 1], b = cells[c + 2];
        // The measured kinds, answered here as TestCondition does.
        bool holds;
        switch (kind) {
        case 0: continue;
        case 1: holds = AiWithin(TargetNow() != nullptr ? s.m_targetDistance : s.m_moveDistance, a, b); break;
        case 2: holds = StateNow() != nullptr && AiWithin(HpNow() * 100.0f, a, b); break;
        case 3: holds = AiWithin(s.m_turnAngle * kAiDegrees, a, b); break;
        default: holds = TestCondition(kind, a, b, forced); break;
        }
        if (!holds) return false;
    }
    return true;
}

float TActorCtrlAI::HpNow() const {
    if (m_inFrame) return m_hpNow;
    TAcrState* state = GetState();
    return state != nullptr ? state->GetHpRate() : 0.0f;
}

bool TActorCtrlAI::TestCondition(int32_t kind, int32_t a, int32_t b, bool forced) const {
    const AISenses& s = m_senses;
    TAcrState* state = StateNow();
    TAcrCoreChara* target = TargetNow();
    const EnemySpawnRecord* record = SpawnNow();
    switch (kind) {
    case 0: case 4: case 5: case 6: case 10: case 13: case 14: case 15: case 19: case 20: return true;
    // Without a target the distance to the move point stands in for it.
    case 1: return AiWithin(target != nullptr ? s.m_targetDistance : s.m_moveDistance, a, b);
    case 2: return state != nullptr && AiWithin(HpNow() * 100.0f, a, b);
    case 3: return AiWithin(s.m_turnAngle * kAiDegrees, a, b);
    case 7: case 57: {
        const TAcrCoreChara* who = kind == 7 ? m_own : target;
        TAcrState* whose = who != nullptr ? who->GetState() : nullptr;
        if (whose == nullptr) return false;
        return a == 1 ? whose->IsOnGround() : (a == 0 && !whose->IsOnGround());
    }
    case 8: return m_var1 == 0;
    case 9: return m_var1 == 1;
    case 12: return m_partner.Get() != nullptr;
    case 16: {
        TAcrCoreChara* partner = m_partner.Get();
        return partner == nullptr || AcnFindRecordRow(partner->GetCurrentActionRecord(), 80, 0) != nullptr;
    }
    case 18: return s.m_groundClear;
    // With a = 0 a target is required. With a team number, having no target also passes, and only
    // a target of another team fails.
    case 21: return a == 0 ? target != nullptr : (target == nullptr || m_targetTeam == a);
    case 22: {
        // Without phases this passes; once they are used up it fails. The small margin absorbs
        // rounding: for a threshold of 0.5, a rate of 0.5005 still counts as reached.
        if (m_phaseCount == 0) return true;
        if (m_phaseIndex >= m_phaseCount || state == nullptr) return false;
        return HpNow() <= m_phases[m_phaseIndex][0] + 0.001f;
    }
    // An interrupt is waiting, and the AI action is not already one of the kinds 19 to 21 that
    // handle it.
    case 23: return m_events[0] != 0 && (m_aiKind < 19 || m_aiKind > 21);
    case 24: return m_events[3] != 0 && (m_aiKind < 25 || m_aiKind > 27);
    case 25: return m_events[2] != 0;
    case 28: return m_events[5] != 0;
    case 26: return m_aiKind == 20;
    case 27: return m_aiKind == 26;
    case 29: return m_lastWarpKey >= a && m_lastWarpKey <= b;
    case 32: return m_previousWarpKey >= a && m_previousWarpKey <= b;
    // True only in the forced scan of Think(); ChooseNext() and RequestCommand() pass false.
    case 30: return forced;
    case 31: return AiWithin(s.m_targetFacingAngle * kAiDegrees, a, b);
    case 42: return AiWithin(m_jointAngle * kAiDegrees, a, b);
    case 33: return m_held || m_resting;
    case 34: return m_var2 == 0;
    case 35: return m_var2 == 1;
    case 36: return state != nullptr && state->IsEmotionAngry();
    case 37:
        return record != nullptr && record->m_param != nullptr && (record->m_param->m_flags & 0x200u) != 0 && m_landed;
    case 38: return a >= Roll();
    case 39: return !m_own->IsBarrierUp();
    case 40: return m_barrierDropped;
    // The value of a picks the direction: a = 0 asks for more than 0, a = 5 asks for less than 5.
    case 41: return a < 1 ? m_fieldValue > a : m_fieldValue < a;
    case 43: return m_own->HasLandedHit();
    case 56: return m_own->WasHit();
    case 44: return IsRayClear(a, static_cast<float>(b));
    case 45: return (m_own->IsActorBerserk() ? 1 : 0) == a;
    case 47: {
        // Without a spawn record the value counts as -1, so a range that includes -1 still passes.
        // Slot kind 32 fails in that case.
        const int32_t value = record != nullptr ? record->m_value : -1;
        return value >= a && value <= b;
    }
    case 48: return (state != nullptr && state->GetCarriedActor() != nullptr) == (a == 1);
    case 49: return (m_own != nullptr && m_own->GetSubEntity() != nullptr) == (a == 1);
    case 50: return m_fieldPoints >= 1;
    case 51: return !m_groupCall && (record == nullptr || GetEnemyGroupState(record->m_groupKey) != 1);
    case 52: return record != nullptr && GetEnemyGroupTarget(record->m_groupKey) == m_own;
    case 53: return state == nullptr || !state->IsPartSlotBroken(a);
    case 54: return m_own->GetCounterUses() > 0;
    case 55: return (GetActor() != nullptr && GetActor()->IsInView()) == (a == 1);
    default: return false;
    }
}

bool TActorCtrlAI::StartRowTest(int32_t kind, int32_t value) const {
    switch (kind) {
    case 0: return true;
    case 1: return m_actionDone;
    case 2:
        for (int32_t s = 0; s < m_stepCount; ++s)
            for (const Slot& slot : m_steps[s])
                if (slot.m_kind == AI_SLOT_TIMER && slot.m_value < 0.0f) return true;
        return false;
    case 3: return m_senses.m_moveDistance <= static_cast<float>(value);
    case 4: return m_senses.m_moveDistance >= static_cast<float>(value);
    // StartAIAction() sets this flag before its scan and clears it once it has a row, so kind 5
    // holds during that scan and not in a later one by ChooseAttack().
    case 5: return m_startedWithoutRow;
    case 7: return m_senses.m_bulletsBefore && !m_senses.m_bullets;
    default: return false;
    }
}

// --- choosing ----------------------------------------------------------------

int32_t TActorCtrlAI::CountAIRows(int32_t type) const {
    // Uses the counts taken at Init() for the three row types asked for often. An AI record that
    // is not among the choices, or none, is counted directly.
    if (m_aiChoice != nullptr) {
        if (type == 30) return m_aiChoice->m_steps;
        if (type == 31) return m_aiChoice->m_starts;
        if (type == 40) return m_aiChoice->m_follows;
    }
    return AcnCountRecordRows(m_aiRecord, type);
}

void TActorCtrlAI::StartAIAction(const uint8_t* record) {
    m_locked = m_lockUsed = false;
    m_pendingRow = nullptr;
    // Set before any rows are counted, because CountAIRows() reads m_aiRecord and m_aiChoice.
    m_aiRecord = record;
    m_aiChoice = nullptr;
    for (const Choice& c : m_choices)
        if (c.m_record == record) m_aiChoice = &c;
    m_aiKind = record != nullptr ? AcnGetRecordKey(record) : 0;
    m_startedWithoutRow = true;
    m_barrierDropped = false;
    m_stepIndex = -1;
    m_stepCount = 0;
    if (record == nullptr) return;
    // The first start row whose test holds, or else the last, locks in its
    // command.
    const uint8_t* start = nullptr;
    const int32_t starts = CountAIRows(31);
    for (int32_t i = 0; i < starts && start == nullptr; ++i) {
        const uint8_t* row = AcnFindRecordRow(record, 31, i);
        if (StartRowTest(AcnCellInt(row, 1), AcnCellInt(row, 2))) start = row;
    }
    if (start == nullptr && starts > 0) start = AcnFindRecordRow(record, 31, starts - 1);
    if (start != nullptr) {
        if (!m_locked) {
            m_locked = true;
            m_pendingCommand = AcnCellInt(start, 0);
            // Mode 1 lets ChooseAttack() use the command without waiting for the running action to
            // end.
            m_lockMode = 1;
        }
        m_startedWithoutRow = false;
    }
    const int32_t steps = CountAIRows(30);
    m_stepCount = steps < AI_STEPS ? steps : AI_STEPS;
    // The slot values are drawn here, so starting the same record again gives fresh timers.
    for (int32_t s = 0; s < m_stepCount; ++s) FillSlots(m_steps[s], AcnFindRecordRow(record, 30, s));
    switch (m_aiKind) {
    case 6:
    case 38: {
        // Wander: a random direction in the ground plane.
        float x = static_cast<float>(platform::win32::rand() % 200 - 100);
        float z = static_cast<float>(platform::win32::rand() % 200 - 100);
        const float length = std::sqrt(x * x + z * z);
        // Both numbers can come out as 0, which has no direction; dividing would give NaN, so
        // straight along z is used instead.
        if (length > 0.0f) {
            x /= length;
            z /= length;
        } else {
            z = 1.0f;
        }
        m_wanderDirection[0] = x;
        m_wanderDirection[1] = 0.0f;
        m_wanderDirection[2] = z;
        m_wander = true;
        break;
    }
    // Each interrupt has three flags: requested, running and ended. Kind 19 takes up the request,
    // 20 marks it running until EndInterrupt() moves it to ended, and 21 consumes that. Kinds 25
    // to 27 do the same for the second interrupt in m_events[3] to [5].
    case 19: m_events[0] = 0; break;
    case 20: m_events[1] = 1; break;
    case 21: m_events[2] = 0; break;
    case 25: m_events[3] = 0; break;
    case 26: m_events[4] = 1; break;
    case 27: m_events[5] = 0; break;
    case 34:
        // Clears itself as soon as it is started, so the next Think() begins without an AI action.
        if (m_chunks != nullptr) ClearAIAction();
        break;
    case 45: {
        m_groupCall = true;
        if (const EnemySpawnRecord* spawn = AiSpawnOf(m_own)) SetEnemyGroupState(spawn->m_groupKey, 1);
        break;
    }
    default: break;
    }
}

void TActorCtrlAI::Think() {
    // Something is to be answered when a request is not yet running, or when an interrupt has
    // ended.
    const bool interrupt1 = (m_events[0] != 0 && m_events[1] == 0) || m_events[2] != 0;
    const bool interrupt2 = (m_events[3] != 0 && m_events[4] == 0) || m_events[5] != 0;
    // The closing kinds 21 and 27 are not interrupted until one of their steps holds.
    const bool busy = (m_aiKind == 21 || m_aiKind == 27) && m_thinkResult == 0;
    bool choose = false;
    if (m_aiRecord == nullptr) {
        if (EnemySpawnRecord* spawn = AiSpawnOf(m_own)) {
            spawn->m_engaged = 1;
            if (!IsInEnemyGroup(m_own)) JoinEnemyGroup(m_own);
        }
        if (m_startFlag != 1) {
            StartAIAction(FindByKey(ACN_AI_ACTION, 3));
            // Set even if no record with key 3 exists; the next frame then goes on to the forced
            // scan instead of asking for it again.
            m_startFlag = 1;
        } else if (m_fixedOrder) {
            const uint8_t* first = FindByKey(ACN_AI_ACTION, 0);
            if (first != nullptr)
                StartAIAction(first);
            else
                choose = true;
        } else {
            // The forced scan: the last record marked for it whose
            // conditions hold.
            const uint8_t* choice = nullptr;
            // There is no break, so a later match replaces an earlier one and table order decides.
            for (const Choice& c : m_choices)
                if (c.m_row != nullptr && c.m_forced != 0 && TestConditionCells(c.m_conditions, true))
                    choice = c.m_record;
            if (choice != nullptr)
                StartAIAction(choice);
            else
                choose = true;
        }
    } else if (m_thinkResult == 1) {
        choose = true;
    }
    if (choose) {
        ChooseNext();
        return;
    }
    // This may replace an AI action whose steps do not hold yet. Only the four opening and closing
    // keys are considered, and the first in table order whose conditions hold is taken.
    if ((interrupt1 || interrupt2) && !busy) {
        for (const Choice& c : m_choices) {
            if (c.m_key != 19 && c.m_key != 21 && c.m_key != 25 && c.m_key != 27) continue;
            if (!TestConditionCells(c.m_conditions, false)) continue;
            StartAIAction(c.m_record);
            break;
        }
    }
    // Timers drop by frames of 1/60 s. An action started by ChooseNext() skips this in its first
    // frame because of the return above; one started in this function loses its first frame here.
    const float frames = vor::GetFrameTime() * 60.0f;
    for (int32_t s = 0; s < m_stepCount; ++s)
        for (Slot& slot : m_steps[s])
            if (slot.m_kind == AI_SLOT_TIMER) slot.m_value -= frames;
}

void TActorCtrlAI::ChooseNext() {
    // A command still waiting in the lock keeps the current AI action in place until
    // ChooseAttack() has used it.
    if (m_locked) return;
    const bool quiet = m_held || m_resting;
    // Follow-ups of the AI action that completed.
    if (m_actionRecord != nullptr && m_aiRecord != nullptr) {
        const int32_t ownKey = AcnGetRecordKey(m_actionRecord);
        const int32_t rows = CountAIRows(40);
        for (int32_t i = 0; i < rows; ++i) {
            const uint8_t* row = AcnFindRecordRow(m_aiRecord, 40, i);
            const int32_t next = AcnCellInt(row, 0);
            if (next == 38 && quiet) continue;
            const int32_t c1 = AcnCellInt(row, 1);
            const int32_t c2 = AcnCellInt(row, 2);
            // A positive c1 asks for the action that just ran. Otherwise c2 names the step that
            // completed, and a negative c2 accepts any: c1 = 0 with c2 = 1 follows only when step
            // 1 ended the AI action. The first match wins without a roll.
            const bool match = c1 > 0 ? c1 == ownKey : (c2 < 0 || c2 == m_stepIndex);
            if (!match) continue;
            StartAIAction(FindByKey(ACN_AI_ACTION, next));
            return;
        }
    }
    // The weighted draw: a weight row whose roll succeeds with the highest
    // weight, else the priority row held.
    const uint8_t* held = nullptr;
    int32_t heldValue = 0;
    const uint8_t* best = nullptr;
    int32_t bestWeight = 0;
    for (const Choice& c : m_choices) {
        const uint8_t* record = c.m_record;
        const uint8_t* row = c.m_row;
        if (row == nullptr) continue;
        if (c.m_key == 38 && quiet) continue;
        if (!TestConditionCells(c.m_conditions, false)) continue;
        const int32_t c2 = c.m_weight;
        if (c.m_priority != 0) {
            const int32_t r = Roll();
            // The first priority row is held without passing its roll; a later one needs both a
            // passed roll and a higher weight. After a row of weight 40, one of 60 takes over on a
            // roll of 60 or less. These rows are considered even while quiet, the weighted ones
            // below are not.
            if (heldValue == 0 || (r <= c2 && c2 > heldValue)) {
                held = record;
                heldValue = c2;
            }
            continue;
        }
        if (quiet) continue;
        int32_t weight = c2;
        // A weight of 0 means certain: the draw ends here, whatever was found before.
        if (weight == 0) {
            StartAIAction(record);
            return;
        }
        if (c.m_cell0 == 14) weight = AIToInt(m_own->ScaleByEmotionFactor1(static_cast<float>(weight)));
        const int32_t r = Roll();
        // Each row rolls for itself. Weights 20, 50 and 80 with rolls 10, 60 and 70 leave 20 and
        // 80, and 80 wins. If nothing was kept or held, the current AI action simply goes on.
        if (r <= weight && weight > bestWeight) {
            best = record;
            bestWeight = weight;
        }
    }
    if (best != nullptr)
        StartAIAction(best);
    else if (held != nullptr)
        StartAIAction(held);
}

// --- attacks -----------------------------------------------------------------

int32_t TActorCtrlAI::PartMask() const {
    // Bit i + 1 is set while part slot i is unbroken, leaving bit 0 free because a cell of 0 means
    // "no demand". Without a state, parts count as unbroken and the mask is 0x3FFE.
    TAcrState* state = StateNow();
    int32_t mask = 0;
    for (int32_t i = 0; i <= 12; ++i)
        if (state == nullptr || !state->IsPartSlotBroken(i)) mask |= 1 << (i + 1);
    return mask;
}

bool TActorCtrlAI::FitsPartMask(const uint8_t* row, int32_t firstRequired, int32_t firstExcluded) const {
    const int32_t mask = PartMask();
    // A required cell of 3 needs slot 2 unbroken, and an excluded cell of 3 needs it broken. The
    // bound of 31 keeps the shift inside a positive int: a required number that high cannot be
    // met, an excluded one is ignored.
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t need = AcnCellInt(row, firstRequired + c);
        if (need >= 1 && (need >= 31 || (mask & (1 << need)) == 0)) return false;
        const int32_t out = AcnCellInt(row, firstExcluded + c);
        if (out >= 1 && out < 31 && (mask & (1 << out)) != 0) return false;
    }
    return true;
}

void TActorCtrlAI::ChooseAttack() {
    int32_t command = 0;
    const uint8_t* link = nullptr;
    if (m_locked) {
        // Already had its turn; Frame() releases it when the action ends.
        if (m_lockUsed) return;
        bool use = true;
        if (m_pendingRow != nullptr) {
            const int32_t from = AcnCellInt(m_pendingRow, 4);
            // Cell 4 of a link row is the motion frame from which it may be taken, with -1 for the
            // end of the action.
            if (from == -1 ? !m_actionDone : m_motionFrame < static_cast<float>(from)) return;
        }
        if (m_lockMode == 2 && !m_actionDone) return;
        if (m_pendingRow != nullptr) {
            const int32_t chance = AcnCellInt(m_pendingRow, 5);
            use = chance == 0 || Roll() <= chance;
        }
        // Marked before the roll is acted on, so a failed chance is not rolled again in the
        // following frames.
        m_lockUsed = true;
        if (!use) return;
        if (m_pendingRow != nullptr)
            link = m_pendingRow;
        else
            command = m_pendingCommand;
    } else if (m_actionDone) {
        const uint8_t* fallback = nullptr;
        const uint8_t* taken = nullptr;
        const int32_t starts = CountAIRows(31);
        for (int32_t i = 0; i < starts && taken == nullptr; ++i) {
            const uint8_t* row = AcnFindRecordRow(m_aiRecord, 31, i);
            if (!FitsPartMask(row, 4, 7) || !StartRowTest(AcnCellInt(row, 1), AcnCellInt(row, 2))) continue;
            // Kept before the roll, so a row with cell 11 set can still be used when no row passes
            // its chance. The last such row counts.
            if (AcnCellInt(row, 11) != 0) fallback = row;
            const int32_t chance = AcnCellInt(row, 10);
            if (chance == 0 || Roll() <= chance) taken = row;
        }
        if (taken != nullptr)
            command = AcnCellInt(taken, 0);
        else if (fallback != nullptr)
            command = AcnCellInt(fallback, 0);
    } else {
        // While the action runs, a start row that the action links to
        // waits for its link.
        const int32_t starts = CountAIRows(31);
        // Link rows of the running action are matched by command number in cell 2. A match is only
        // locked here; from the next frame on the branch above checks its motion frame and chance.
        const int32_t links = starts > 0 ? AcnCountRecordRows(m_actionRecord, 11) : 0;
        for (int32_t i = 0; i < starts; ++i) {
            const int32_t id = AcnCellInt(AcnFindRecordRow(m_aiRecord, 31, i), 0);
            for (int32_t j = 0; j < links; ++j) {
                const uint8_t* row = AcnFindRecordRow(m_actionRecord, 11, j);
                if (AcnCellInt(row, 2) != id) continue;
                m_locked = true;
                m_lockUsed = false;
                m_pendingCommand = id;
                m_pendingRow = row;
                m_lockMode = 1;
                return;
            }
        }
        return;
    }
    if (link != nullptr) {
        char name[32];
        AcnCellText(link, 3, name);
        // A link names its action directly, so the command table and StartProgram() are not
        // involved.
        RequestAIAction(m_own->FindActionRecord(name), true);
    } else if (command != 0) {
        RequestCommand(command);
    } else {
        return;
    }
    // Released only after the request, which frees ChooseNext() to pick another AI action.
    m_locked = m_lockUsed = false;
    m_pendingRow = nullptr;
}

bool TActorCtrlAI::RequestCommand(int32_t command) {
    const uint8_t* record = FindByKey(ACN_ACTION_COMMAND, command);
    const uint8_t* taken = nullptr;
    const uint8_t* kept = nullptr;
    const uint8_t* fallback = nullptr;
    int32_t highest = 0;
    const int32_t rows = AcnCountRecordRows(record, 24);
    for (int32_t i = 0; i < rows && taken == nullptr; ++i) {
        const uint8_t* row = AcnFindRecordRow(record, 24, i);
        // Cells 3 to 5 are required parts, 6 to 8 excluded ones, and the conditions begin at cell
        // 10.
        if (!FitsPartMask(row, 3, 6) || !TestConditions(row, 10, false)) continue;
        if (AcnCellInt(row, 9) != 0) fallback = row;
        const int32_t chance = AcnCellInt(row, 1);
        if (chance == 0) {
            taken = row;
            break;
        }
        const int32_t r = Roll();
        // The highest passing roll wins, not the highest chance: chance 40 with roll 35 beats
        // chance 80 with roll 20. A row of chance 0 ends the search at once.
        if (r <= chance && r > highest) {
            kept = row;
            highest = r;
        }
    }
    const uint8_t* choice = taken != nullptr ? taken : (kept != nullptr ? kept : fallback);
    if (choice == nullptr) {
        // No row fits, so the AI action is dropped and Think() starts from its forced scan in the
        // next frame instead of asking for this command again.
        StartAIAction(nullptr);
        return false;
    }
    char name[32];
    AcnCellText(choice, 0, name);
    const uint8_t* action = m_own->FindActionRecord(name);
    const bool requested = RequestAIAction(action, false);
    StartProgram(action);
    return requested;
}

// --- phases ------------------------------------------------------------------

int32_t TActorCtrlAI::FirstTimerValue() const {
    // Looks for the first timer or action-end slot in step order. Flooring makes a timer of 0.4
    // read 0 and one of -0.1 read -1, so callers can test for below zero. With neither kind
    // present the answer is 0, which does not end an interrupt.
    for (int32_t s = 0; s < m_stepCount; ++s) {
        for (const Slot& slot : m_steps[s]) {
            if (slot.m_kind == AI_SLOT_TIMER) return AIToInt(std::floor(slot.m_value));
            if (slot.m_kind == 1) return m_actionDone ? -1 : 0;
        }
    }
    return 0;
}

void TActorCtrlAI::EndInterrupt(bool second) {
    if (!second) {
        m_events[0] = m_events[1] = 0;
        m_events[2] = 1;
    } else {
        m_events[3] = m_events[4] = 0;
        m_events[5] = 1;
    }
    // Past the last phase there is no pair to restore from. The phase index is not moved here;
    // that is left to AdvancePhase().
    if (m_phaseIndex >= m_phaseCount) return;
    m_interruptCount = 0;
    TAcrState* state = GetState();
    const float restore = m_phases[m_phaseIndex][1];
    // HP is only ever raised: a restore rate of 0.8 lifts 0.5 to 0.8 but leaves 0.9 alone. The
    // rate is read back so the rest of the frame uses what the state really holds.
    if (state != nullptr && restore > state->GetHpRate()) {
        state->SetHpRate(restore);
        m_hpNow = state->GetHpRate();
    }
}

void TActorCtrlAI::StepPhases() {
    if (m_interruptCount >= 3) {
        EndInterrupt(false);
        return;
    }
    const int32_t t = FirstTimerValue();
    // A running interrupt ends once its timer has dropped below zero, or its action has ended
    // where the step waits for that.
    if (m_events[1] != 0 && t < 0) {
        EndInterrupt(false);
        return;
    }
    if (m_events[4] != 0 && t < 0) {
        EndInterrupt(true);
        return;
    }
    TAcrState* state = GetState();
    if (m_phaseCount == 0 || m_phaseIndex >= m_phaseCount || state == nullptr) return;
    const float threshold = m_phases[m_phaseIndex][0];
    if (threshold < 0.0f || HpNow() > threshold + 0.001f) return;
    const int32_t kind = m_kindNow;
    const bool interruptKind = m_aiKind >= 19 && m_aiKind <= 21;
    // The last phase raises the second interrupt, and only while the player's input is free;
    // earlier phases raise the first. Here kind is the character's kind, while interruptKind looks
    // at the AI action. Clearing the running flag lets Think() see the new request.
    if (IsLastPhase()) {
        TAcrCoreChara* player = CGroupChara::GetCurrentPlayer();
        const bool inputFree = player != nullptr && player->GetState() != nullptr && player->GetState()->IsInputFree();
        if ((kind < 19 || kind > 21) && inputFree && !IsInterruptKind()) {
            m_events[3] = 1;
            m_events[4] = 0;
        }
    } else if (!interruptKind) {
        m_events[0] = 1;
        m_events[1] = 0;
    }
}

void TActorCtrlAI::AdvancePhase() {
    // Counted up first, so EndInterrupt() restores from the pair of the phase now entered: going
    // from 0 to 1 uses the rate in m_phases[1].
    ++m_phaseIndex;
    const int32_t kind = KindNow();
    if (m_phaseIndex < m_phaseCount) {
        if (m_events[1] != 0) {
            EndInterrupt(false);
        } else if (m_events[4] != 0) {
            EndInterrupt(true);
        } else if (kind == 20) {
            // With no interrupt running, kind 20 drops its lock and program itself and gets
            // gravity back before the ended flag is raised.
            m_locked = m_lockUsed = false;
            m_pendingRow = nullptr;
            ClearProgram();
            if (m_own != nullptr) m_own->SetGravityOn(true);
            EndInterrupt(false);
        }
        return;
    }
    TAcrPhysics* physics = GetPhysics();
    if (physics == nullptr) return;
    if (kind == 91) {
        physics->SetPosition(0.0f, 0.0f, 0.0f);
        // The matrix is rebuilt after the move so that it matches the new position.
        physics->UpdateWorldMatrix();
    } else if (kind == 92) {
        physics->SetPosition(-25.0f, 1300.0f, -5016.0f);
        physics->SetRotation(0.0f, 0.0f, 0.0f);
        FaceAllTo(0.0f);
        physics->UpdateWorldMatrix();
    }
}

bool TActorCtrlAI::IsFinalPhaseReady() const {
    TAcrState* state = GetState();
    // Reads the state directly instead of the frame's cached rate, so the answer is current
    // outside a frame too.
    if (m_events[1] != 0 || state == nullptr || m_phaseIndex >= m_phaseCount || IsLastPhase()) return false;
    const float threshold = m_phases[m_phaseIndex][0];
    if (threshold < 0.0f || state->GetHpRate() > threshold + 0.001f) return false;
    // Masking out 8 leaves zero for slot kinds 0 and 8, so a program slot of either kind does not
    // count as ready.
    return m_hasProgramSlot && (m_programSlot.m_kind & ~8) != 0;
}
