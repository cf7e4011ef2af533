// How the AI requests actions, runs the movement programs ("Combo2"
// records) that accompany them, and follows the running action's own rows
// that move and turn the character frame by frame.
#include <cmath>
#include <cstring>

#include "AcnManager.h"
#include "AttackHit.h"
#include "CatchLink.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "GameCamera.h"
#include "NameHash.h"
#include "SoundRequest.h"
#include "TAcrModel.h"
#include "ZodivMatrix.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TActorCtrlAI.h"
#include "Task.h"
#include "win32/Win32Crt.h"

namespace {

constexpr float kAiProgramPi = 3.1415927f;
// A program's walk through rows and jumps ends after this many rows in one
// frame, so that jumps that loop without an action cannot hang the frame.
constexpr int32_t kAiProgramWalkLimit = 256;

// A cell read as a number: its float when the text has a point, else its
// integer.
float AiCellNumber(const uint8_t* row, int32_t cell) {
    char text[32];
    AcnCellText(row, cell, text);
    if (std::strchr(text, '.') != nullptr) return AcnCellFloat(row, cell);
    return static_cast<float>(AcnCellInt(row, cell));
}

// Rows of the running action act between the motion frames of cells 0 and
// 1 (-1 = to the end).
bool AiIsRowActive(const uint8_t* row, float frame) {
    // Both ends are inclusive: 10 and -1 make the row active at frame 10 and on every later frame.
    const float from = AiCellNumber(row, 0);
    const float to = AiCellNumber(row, 1);
    return (from < 0.0f || frame >= from) && (to < 0.0f || frame <= to);
}

// An action record's name is its first 31 bytes.
void AiRecordName(const uint8_t* record, char name[32]) {
    // Copies 31 bytes whatever the length of the name, so the record must be at least that long;
    // the last byte of the buffer is kept for the terminator.
    std::memcpy(name, record, 31);
    name[31] = '\0';
}

// Gives null when the character is null, has no controller, or its controller hands out no AI one,
// so callers need to test only the result.
TActorCtrlAI* AiControllerOf(TAcrCoreChara* chara) {
    TActorCtrlAI* ai = nullptr;
    TAcrCtrl* ctrl = chara != nullptr ? chara->GetCtrl() : nullptr;
    return ctrl != nullptr && ctrl->GetAICtrl(&ai) ? ai : nullptr;
}

}  // namespace

// Keeps the joint's name and matrix at fixed addresses for SetBoneOverrides, which is given
// pointers to both. m_names points into the object itself, so a copy would still point at the name
// of the original.
struct AIJointTurn {
    char m_name[32] = {};
    const char* m_names[1] = {m_name};
    Vectormath::Aos::Matrix4 m_matrix = Vectormath::Aos::Matrix4::identity();
};

// Goes with its actor's tree, the model too: only its own cue is stopped.
// A turning sound still waiting for the frame's sound step would write its
// slot into this controller: the request forgets it first.
TActorCtrlAI::~TActorCtrlAI() {
    ForgetSlotOut(&m_turnCueSlot);
    if (m_turnCueSlot >= 0) StopSoundSlot(m_turnCueSlot);
    delete m_joint;
}

// Leaves the contents of m_programSteps, m_altitude, m_lookTarget and m_wanderDirection as they
// are: the count and the flags reset here keep them from being read until a row fills them again.
void TActorCtrlAI::ClearProgram() {
    m_program = nullptr;
    m_programRow = 0;
    m_programStepCount = 0;
    m_hasProgramSlot = false;
    m_retryRow = false;
    m_programSlot = Slot{};
    m_moveRow = nullptr;
    m_circleRow = nullptr;
    m_var1 = m_var2 = 0;
    m_lookAround = false;
    m_lookAngle = 0.0f;
    m_randomAltitude = false;
    m_wander = false;
}

// --- requests ----------------------------------------------------------------

bool TActorCtrlAI::RequestAIAction(const uint8_t* record, bool fromLink) {
    // Asking for the action that already runs is refused as well, with no side effects, so it is
    // never restarted from here.
    if (record == nullptr || m_own == nullptr || record == m_own->GetCurrentActionRecord()) return false;
    TAcrState* state = GetState();
    float speed = 1.0f;
    if (AcnFindRecordRow(record, 61, 0) != nullptr && state != nullptr) {
        // An action with a row 61 plays faster as HP falls: a rate of 0.5 gives 1.2, 0.25 gives
        // 1.5, and exactly 0.7 stays at 1.
        const float hp = state->GetHpRate();
        speed = hp < 0.3f ? 1.5f : (hp < 0.7f ? 1.2f : 1.0f);
    }
    char name[32];
    AiRecordName(record, name);
    const CHash key(name);
    TActor* actor = GetActor();
    // Shown first: an enemy comes onto the stage hidden and its AI running
    // (the spawner only hands it to the AI), so its first action shows it.
    // Hiding suspends the AI, so this never undoes a hide.
    if (actor == nullptr || !actor->SendAction(&key, false, true, speed, false)) return false;
    // From here on the action has been accepted; a refused request leaves the warp, gravity and
    // catch state untouched. The guard is written on each accepted request, so it drops with the
    // first action taken under another AI kind.
    if (state != nullptr) state->SetGuardHeld(m_aiKind == 22 || m_aiKind == 23 || m_aiKind == 32);
    m_lastRequested = record;
    // Saved before a row 32 can overwrite m_lastWarpKey. Without such a row both keys end up
    // equal.
    m_previousWarpKey = m_lastWarpKey;
    if (const uint8_t* row = AcnFindRecordRow(record, 32, 0)) {
        m_warpPending = true;
        // Cell 1 is the motion frame of the warp. 0 places the character now; any other value
        // leaves m_warpPending set, and FrameRows warps when the motion gets there.
        if (AcnCellInt(row, 1) == 0) {
            m_lastWarpKey = AcnCellInt(row, 0);
            PlaceByPosition(m_lastWarpKey, false, 0.0f);
            // The boss arena's camera follows the large enemy's warps: the
            // "Position" key is its phase.
            if (KindNow() == 24)
                if (CGameCamera* camera = GetGameplayCamera()) camera->SetBossPhase(m_lastWarpKey);
            m_warpPending = false;
        }
    }
    // Cell 0 is inverted: 0 turns gravity on, any other value turns it off.
    if (const uint8_t* row = AcnFindRecordRow(record, 69, 0)) m_own->SetGravityOn(AcnCellInt(row, 0) == 0);
    if (const uint8_t* row = AcnFindRecordRow(record, 81, 0))
        if (AcnCellInt(row, 0) == 8 && !fromLink) PartnerFollows(row);
    // Catch row: 1 catches the target (cell 1 = 1: the target catches this
    // one); the target loses its main model, whichever side it took, unless
    // the first description keeps it. Any other value lets both links go.
    if (const uint8_t* row = AcnFindRecordRow(record, 88, 0)) {
        if (AcnCellInt(row, 0) != 1) {
            m_own->ReleaseCatch();
        } else if (TAcrCoreChara* target = m_target.Get()) {
            // Swapping the roles here lets the link code below treat both directions alike: the
            // holder comes first, the held one second.
            const bool swapped = AcnCellInt(row, 1) == 1;
            TAcrCoreChara* holder = swapped ? target : m_own;
            TAcrCoreChara* held = swapped ? m_own : target;
            if (TakeCatchLinks(holder, held, row) != 0 && !CCatchRecord(row, CATCH_HELD_CELL).KeepsMainModel()) {
                static const CHash kHideMain("ATN_DISBLE_MAIN_MODEL");
                if (TActor* targetActor = target->GetActor())
                    targetActor->SendAction(&kHideMain, false, false, 1.0f, false);
            }
        }
    }
    // Uses up the points counted by SearchFieldPoints. The m_fieldValue drawn along with them
    // stays, and FrameRows moves the character by it while row 89 is active.
    if (AcnFindRecordRow(record, 89, 0) != nullptr) m_fieldPoints = 0;
    if (const uint8_t* row = AcnFindRecordRow(record, 90, 0)) {
        const int32_t n = AcnCellInt(row, 1);
        // Orders are numbered from 1 and stored from 0, so the range check guards the index. The
        // order is only noted here; RunGroupOrder carries it out once the motion reaches the frame
        // in cell 0 of the row.
        if (n >= 1 && n <= 4) m_groupOrder[n - 1] = true;
    }
    return true;
}

// Makes the partner play the action named in cell 1 together with its program. A partner in an
// interrupt kind, or with event 3 or 4 set, is left alone.
void TActorCtrlAI::PartnerFollows(const uint8_t* row) {
    TAcrCoreChara* partner = m_partner.Get();
    TActorCtrlAI* ai = AiControllerOf(partner);
    if (ai == nullptr || ai->IsInterruptKind() || ai->m_events[3] != 0 || ai->m_events[4] != 0) return;
    char name[32];
    AcnCellText(row, 1, name);
    const uint8_t* record = partner->FindActionRecord(name);
    // Passing true keeps the partner's own row 81 from calling back to this character, which could
    // otherwise send the two round in circles.
    ai->RequestAIAction(record, true);
    // Runs even when the request was refused, for instance because the partner already plays the
    // action. An unknown name gives a null record: the request does nothing and the partner's
    // program is cleared.
    ai->StartProgram(record);
}

// Returns false with nothing moved when the key has no row 33, the character has no physics, or
// the line to the target is wanted without a target. The row must exist even when its coordinates
// are not used.
bool TActorCtrlAI::PlaceByPosition(int32_t key, bool betweenTarget, float distance) {
    const uint8_t* row = AcnFindRecordRow(FindByKey(ACN_POSITION, key), 33, 0);
    TAcrPhysics* physics = GetPhysics();
    if (row == nullptr || physics == nullptr) return false;
    TAcrCoreChara* target = m_target.Get();
    if (betweenTarget) {
        if (target == nullptr) return false;
        // On the line from the target towards the character.
        float t[3], p[3];
        target->GetWorldPosition(t);
        m_own->GetWorldPosition(p);
        float d[3] = {p[0] - t[0], p[1] - t[1], p[2] - t[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (length > 0.0f)
            for (float& v : d) v /= length;
        // Target at (0, 0, 0), character at (300, 0, 400), distance 100: the length is 500, the
        // direction (0.6, 0, 0.8), and the character lands at (60, 0, 80). If both stand on the
        // same spot the direction stays zero and it lands on the target.
        physics->SetPosition(t[0] + d[0] * distance, t[1] + d[1] * distance, t[2] + d[2] * distance);
    } else {
        physics->SetPosition(AiCellNumber(row, 0), AiCellNumber(row, 1), AiCellNumber(row, 2));
        // Cells 3 to 5 hold degrees and the physics takes radians: 90 becomes about 1.57. The yaw
        // is kept in a variable because the facing is set to the same value below.
        const float yaw = AiCellNumber(row, 4) * kAiProgramPi / 180.0f;
        physics->SetRotation(AiCellNumber(row, 3) * kAiProgramPi / 180.0f, yaw, AiCellNumber(row, 5) * kAiProgramPi / 180.0f);
        FaceAllTo(yaw);
    }
    physics->UpdateWorldMatrix();
    return true;
}

// Turns an event code into the AI kind that answers it; codes other than 1 to 4 are ignored. A
// filter of 0 accepts any character, otherwise only one of that actor kind reacts.
void TActorCtrlAI::RequestEvent(int32_t code, int32_t kindFilter) {
    int32_t kind = 0;
    if (code == 1) kind = 43;
    else if (code == 2) kind = 44;
    else if (code == 3 || code == 4) kind = 48;
    else return;
    if (kindFilter != 0 && (m_own == nullptr || KindNow() != kindFilter)) return;
    // An answer already under way is not started over by a repeated event.
    if (m_aiKind == kind) return;
    const uint8_t* record = FindByKey(ACN_AI_ACTION, kind);
    if (record == nullptr) return;
    // Orders noted by the interrupted action are dropped, or a row 90 of the new action could
    // carry them out instead of its own.
    for (bool& flag : m_groupOrder) flag = false;
    StartAIAction(record);
}

// --- programs ----------------------------------------------------------------

void TActorCtrlAI::SetProgramSlot(const uint8_t* row) {
    // In a row 63 cell 0 is also the key of the action, so the slot's parameter is that key.
    Slot& slot = m_programSlot;
    slot.m_kind = AcnCellInt(row, 1);
    slot.m_param = AcnCellInt(row, 0);
    const int32_t a = AcnCellInt(row, 2);
    const int32_t b = AcnCellInt(row, 3);
    int32_t value = a;
    // Only a timer with cell 3 above cell 2 gets a random value between the two; otherwise cell 2
    // is taken as it stands.
    if (slot.m_kind == AI_SLOT_TIMER && b > a) value = AIDrawBetween(a, b, platform::win32::rand() >> 8);
    slot.m_value = static_cast<float>(value);
    slot.m_max = b;
    m_hasProgramSlot = true;
}

void TActorCtrlAI::ApplyRow77(const uint8_t* row) {
    TAcrPhysics* physics = GetPhysics();
    if (physics == nullptr) return;
    const float* r = physics->GetRotation();
    // Each nonzero cell levels one axis: 1, 0, 1 clears the rotations about x and z and keeps the
    // yaw.
    physics->SetRotation(AcnCellInt(row, 0) != 0 ? 0.0f : r[0], AcnCellInt(row, 1) != 0 ? 0.0f : r[1],
                         AcnCellInt(row, 2) != 0 ? 0.0f : r[2]);
}

// Finds the program that accompanies an action: the first Combo2 record whose first row 63 names
// the action's key. Finding it only arms the program; RunProgram walks on from that row once a
// condition is met. Without a match m_program stays null and RunProgram does nothing.
void TActorCtrlAI::StartProgram(const uint8_t* actionRecord) {
    ClearProgram();
    if (actionRecord == nullptr) return;
    const int32_t key = AcnGetRecordKey(actionRecord);
    const uint8_t* table = Table(ACN_COMBO2);
    const int32_t n = AcnGetTableCount(table);
    for (int32_t r = 0; r < n; ++r) {
        const uint8_t* record = AcnGetTableEntry(table, r);
        // Restarts the count for each record, so that the conditions of a rejected one do not leak
        // into the next.
        m_programStepCount = 0;
        const int32_t rows = AcnGetRecordRowCount(record);
        for (int32_t i = 0; i < rows; ++i) {
            const uint8_t* row = AcnGetRecordRow(record, i);
            const int32_t type = AcnRowType(row);
            if (type == 30) {
                // Steps beyond AI_PROGRAM_STEPS are skipped, which keeps the writes inside the
                // array.
                if (m_programStepCount < AI_PROGRAM_STEPS) FillSlots(m_programSteps[m_programStepCount++], row);
            } else if (type == 66) {
                m_moveRow = row;
            } else if (type == 83) {
                m_circleRow = row;
            } else if (type == 77) {
                ApplyRow77(row);
            } else if (type == 78) {
                m_altitude[0] = AcnCellInt(row, 0);
                m_altitude[1] = AcnCellInt(row, 1);
                m_randomAltitude = true;
            } else if (type == 79 && AcnCellInt(row, 0) == 2) {
                // A record with this row ahead of its row 63 is not found by action key.
                // WalkProgram ignores the value 2, so a row 65 jump can still enter it.
                break;
            } else if (type == 63) {
                // Only the first row 63 is compared; a different key there rules out the whole
                // record, even if a later row names the action.
                if (AcnCellInt(row, 0) != key) break;
                m_program = record;
                m_programRow = i;
                SetProgramSlot(row);
                return;
            }
        }
    }
    m_programStepCount = 0;
}

// Decides each frame whether the program moves on. The three slots of a step must all pass, but
// one passing step is enough; failing that, the slot of the last row 63 is tried. A waiting row
// needs no condition.
void TActorCtrlAI::RunProgram() {
    if (m_program == nullptr) return;
    bool go = m_retryRow;
    for (int32_t s = 0; s < m_programStepCount && !go; ++s)
        go = TestSlot(m_programSteps[s][0]) && TestSlot(m_programSteps[s][1]) && TestSlot(m_programSteps[s][2]);
    if (!go && m_hasProgramSlot) go = TestSlot(m_programSlot);
    if (!go) return;
    const bool retry = m_retryRow;
    m_retryRow = false;
    // The old steps are emptied before the walk, because the walk collects those of the next
    // action into the same array.
    m_programStepCount = 0;
    m_randomAltitude = false;
    // A retry repeats the waiting row 63 itself, a normal step starts behind it: with m_programRow
    // at 4 the walk begins at 4 or at 5.
    WalkProgram(m_program, retry ? m_programRow : m_programRow + 1);
}

// Carries out rows until one requests an action or the program ends. True means it stopped at a
// row 63, even if that action still waits or was refused.
bool TActorCtrlAI::WalkProgram(const uint8_t* record, int32_t from) {
    int32_t walked = 0;
    for (int32_t i = from; i < AcnGetRecordRowCount(record); ++i) {
        if (++walked > kAiProgramWalkLimit) return false;
        const uint8_t* row = AcnGetRecordRow(record, i);
        switch (AcnRowType(row)) {
        case 30:
            if (m_programStepCount < AI_PROGRAM_STEPS) FillSlots(m_programSteps[m_programStepCount++], row);
            break;
        // A row 32 in a program always places on the line to the target, with cell 2 as the
        // distance. In an action record the same row type has cell 1 as its frame.
        case 32: PlaceByPosition(AcnCellInt(row, 0), true, AiCellNumber(row, 2)); break;
        case 63: {
            // Failed conditions end the program; the walk does not go on to the row behind.
            if (!TestConditions(row, 4, false)) {
                ClearProgram();
                return false;
            }
            const uint8_t* action = FindByKey(ACN_ACTION, AcnCellInt(row, 0));
            m_program = record;
            // Stored before the mask test, because a retry resumes from m_programRow. The
            // conditions above are then tested again on each retry.
            m_programRow = i;
            // The action waits here until its part masks fit.
            if (!FitsPartMask(AcnFindRecordRow(action, 64, 0), 0, 3)) {
                m_retryRow = true;
                return true;
            }
            SetProgramSlot(row);
            RequestAIAction(action, false);
            return true;
        }
        case 64:
            // Here the mask is in the row itself, and a misfit ends the program, whereas the
            // action of a row 63 waits for its masks to fit.
            if (!FitsPartMask(row, 0, 3)) {
                ClearProgram();
                return false;
            }
            break;
        case 65:
            if (TestConditions(row, 1, false)) {
                // A jump whose conditions fail falls through to the next row; a jump to an unknown
                // key ends the program.
                const uint8_t* next = FindByKey(ACN_COMBO2, AcnCellInt(row, 0));
                if (next == nullptr) {
                    ClearProgram();
                    return false;
                }
                record = next;
                m_program = next;
                // The loop's increment makes this 0, the first row of the new record, and the loop
                // condition then reads the new record's row count.
                i = -1;
            }
            break;
        case 66: m_moveRow = row; break;
        case 67: m_var1 = AcnCellInt(row, 0); break;
        case 68: m_var2 = AcnCellInt(row, 0); break;
        case 74: {
            m_lookAround = true;
            const float a = static_cast<float>(AcnCellInt(row, 0));
            const float b = static_cast<float>(AcnCellInt(row, 1));
            // Draws an angle between cells 0 and 1 in degrees: with 30 and 90, a draw of 16384
            // gives about 60 degrees, or 1.05 radians. Sense turns the direction to the move point
            // by it.
            m_lookAngle = (a + (b - a) * static_cast<float>(platform::win32::rand()) / 32767.0f) * kAiProgramPi / 180.0f;
            for (int32_t k = 0; k < 3; ++k) m_lookTarget[k] = m_senses.m_targetPosition[k];
            break;
        }
        case 77: ApplyRow77(row); break;
        case 78:
            m_altitude[0] = AcnCellInt(row, 0);
            m_altitude[1] = AcnCellInt(row, 1);
            m_randomAltitude = true;
            break;
        case 79:
            if (AcnCellInt(row, 0) == 1) {
                ClearProgram();
                return false;
            }
            break;
        case 81:
            if (AcnCellInt(row, 0) == 8) PartnerFollows(row);
            break;
        case 83: m_circleRow = row; break;
        default: break;
        }
    }
    // Running past the last row without an action ends the program as well.
    ClearProgram();
    return false;
}

// --- the running action's rows -------------------------------------------------

void TActorCtrlAI::FrameRows() {
    // One pass applies the rows that are active at this motion frame, while the joint turn and the
    // two scales are only noted and settled after the loop. That way the end of a row is noticed
    // too, and its effect can be undone.
    const uint8_t* record = m_actionRecord;
    TAcrModel* model = GetModel();
    const float dt = vor::GetFrameTime();
    const float frame = m_motionFrame;
    const AISenses& s = m_senses;
    const float fx = s.m_forward[0], fz = s.m_forward[1];
    bool moveScaleRow = false;
    bool turnScaleActive = false;
    const uint8_t* turnRow = nullptr;
    const int32_t rows = AcnGetRecordRowCount(record);
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* row = AcnGetRecordRow(record, i);
        const int32_t type = AcnRowType(row);
        // Counts whatever the frame is: an action with a row 73 has no root motion for its whole
        // length.
        if (type == 73) moveScaleRow = true;
        // The first active row 76 wins, since only one joint is turned at a time.
        if (type == 76 && turnRow == nullptr && AiIsRowActive(row, frame)) turnRow = row;
        if (type == 32 && m_warpPending && frame >= AiCellNumber(row, 1)) {
            const uint8_t* place = AcnFindRecordRow(FindByKey(ACN_POSITION, AcnCellInt(row, 0)), 33, 0);
            m_lastWarpKey = AcnCellInt(row, 0);
            // Cell 6 of the position chooses the placement: 2 puts the character on the line to
            // its target at the distance in cell 2, anything else uses the stored coordinates and
            // angles.
            if (AcnCellInt(place, 6) == 2)
                PlaceByPosition(m_lastWarpKey, true, AiCellNumber(place, 2));
            else
                PlaceByPosition(m_lastWarpKey, false, 0.0f);
            if (KindNow() == 24)
                if (CGameCamera* camera = GetGameplayCamera()) camera->SetBossPhase(m_lastWarpKey);
            // Cleared so that the later frames of the same action do not warp again.
            m_warpPending = false;
            continue;
        }
        if (type == 90) {
            // True on each frame from there on; RunGroupOrder clears the order it has carried out,
            // so it takes effect once.
            if (frame >= AiCellNumber(row, 0)) RunGroupOrder(row);
            continue;
        }
        // Lets through only the types whose cells 0 and 1 are a frame window, before those cells
        // are read as one.
        if (type != 59 && type != 60 && type != 62 && type != 72 && type != 70 && type != 89 && type != 102) continue;
        if (!AiIsRowActive(row, frame)) continue;
        switch (type) {
        // Cell 2 is the share of the remaining turn taken per frame, not per second: 0.1 of a turn
        // of 1 radian adds 0.1 radian in this frame.
        case 59: FaceTo(GetFacingAngle() + AiCellNumber(row, 2) * s.m_turnAngle); break;
        case 60:
            if (model != nullptr) model->SetOffsetTurnScale(AiCellNumber(row, 2));
            turnScaleActive = true;
            break;
        case 62: {
            // Both fall from the row's values to 0 over its window.
            if (model == nullptr) break;
            const float from = std::fmax(AiCellNumber(row, 0), 0.0f);
            float to = AiCellNumber(row, 1);
            if (to < 0.0f) to = model->GetMotionLength();
            const float length = to - from;
            // With a window from 10 to 30, frame 15 gives t = 0.25 and the values are scaled by
            // 0.75. An empty window keeps t at 0, so the full values apply.
            const float t = length > 0.0f ? std::fmin(std::fmax((frame - from) / length, 0.0f), 1.0f) : 0.0f;
            model->SetAccumulators((1.0f - t) * AiCellNumber(row, 4), (1.0f - t) * AiCellNumber(row, 2));
            break;
        }
        case 72: {
            // A move in the character's own frame.
            const float x = AiCellNumber(row, 2) * dt, y = AiCellNumber(row, 3) * dt, z = AiCellNumber(row, 4) * dt;
            // Rotates the move by the yaw, with z as forward. At yaw 0 it stays (x, y, z); facing
            // +x, where fx = 1 and fz = 0, a forward move of 5 becomes 5 along x.
            const float move[3] = {x * fz + z * fx, y, -x * fx + z * fz};
            m_own->AddModelMove(move);
            break;
        }
        case 70: {
            // Standing on the move point leaves no direction to go in, and the divisions below
            // would be by zero.
            if (s.m_moveDistanceFlat <= 0.0f) break;
            const float step = AiCellNumber(row, 2) * dt;
            const float dx = s.m_movePoint[0] - s.m_ownPosition[0];
            const float dz = s.m_movePoint[2] - s.m_ownPosition[2];
            const float move[3] = {dx / s.m_moveDistanceFlat * step, 0.0f, dz / s.m_moveDistanceFlat * step};
            m_own->AddModelMove(move);
            break;
        }
        case 89: {
            const float move[3] = {0.0f, static_cast<float>(m_fieldValue) * dt, 0.0f};
            m_own->AddModelMove(move);
            break;
        }
        case 102: {
            const float distance = s.m_moveDistanceFlat;
            if (distance <= AiCellNumber(row, 3)) break;
            // Moves along the character's own forward, not straight at the move point, and never
            // by more than the distance left: 600 per second for 1/60 s is 10, but with 5 left the
            // step is 5.
            const float step = std::fmin(distance, AiCellNumber(row, 2) * dt);
            const float move[3] = {fx * step, 0.0f, fz * step};
            m_own->AddModelMove(move);
            break;
        }
        default: break;
        }
    }
    if (turnRow != nullptr) {
        TurnJoint(turnRow);
    } else {
        EndTurnCue();
        // Without an active row the overrides are removed once; m_jointSet keeps this from being
        // repeated on each frame.
        if (m_jointSet && model != nullptr) model->SetBoneOverrides(0, nullptr, nullptr);
        m_jointSet = false;
    }
    // The scales go back to 1 once the rows that set them are over.
    if (model == nullptr) return;
    // The row writes its scale on each active frame, so only its end needs handling here.
    if (turnScaleActive != m_turnScaled) {
        if (!turnScaleActive) model->SetOffsetTurnScale(1.0f);
        m_turnScaled = turnScaleActive;
    }
    if (moveScaleRow != m_stillModel) {
        // A body of hit group 9 gets its root motion back at twice the pace.
        const float restored = m_own != nullptr && m_own->GetHitGroup() == 9 ? 2.0f : 1.0f;
        model->SetOffsetMoveScale(moveScaleRow ? 0.0f : restored);
        m_stillModel = moveScaleRow;
    }
}

void TActorCtrlAI::TurnJoint(const uint8_t* row) {
    // The joint follows the turn to the move point a little each frame.
    float difference = m_senses.m_turnAngle - m_jointAngle;
    while (difference > 3.1415927f) difference -= 6.2831853f;
    while (difference < -3.1415927f) difference += 6.2831853f;
    // Takes 3 percent of the remaining difference per frame: 1 radian away moves it by 0.03. The
    // difference is wrapped to half a turn first, so the joint goes the short way round.
    m_jointAngle += 0.03f * difference;
    using Vectormath::Aos::Matrix4;
    Matrix4 rotation = Matrix4::identity();
    // Cells 3, 6 and 9 switch on the axes x, y and z. Each axis switched on turns by the same
    // angle, and with none the joint gets the identity.
    if (AcnCellInt(row, 3) != 0) rotation = rotation * Matrix4::rotationX(m_jointAngle);
    if (AcnCellInt(row, 6) != 0) rotation = rotation * Matrix4::rotationY(m_jointAngle);
    if (AcnCellInt(row, 9) != 0) rotation = rotation * Matrix4::rotationZ(m_jointAngle);
    // Made at the first turn and then reused until the destructor deletes it.
    if (m_joint == nullptr) m_joint = new AIJointTurn;
    m_joint->m_matrix = rotation;
    AcnCellText(row, 2, m_joint->m_name);
    if (TAcrModel* model = GetModel()) {
        model->SetBoneOverrides(1, m_joint->m_names, &m_joint->m_matrix);
        m_jointSet = true;
    }
    if (KindNow() != 23) return;
    // The barrel fires along its turn.
    if (m_own != nullptr) m_own->SetBulletParameter(m_jointAngle);
    // The barrel's turning sound while it turns.
    if (std::fabs(difference) >= 0.1f) {
        // The slot is below 0 while no turning sound is held, so a sound already playing is not
        // requested again.
        if (m_turnCueSlot < 0) RequestActorSe(m_own, "161_turn_barrel_1", 3000.0f, &m_turnCueSlot, 1.0f);
    } else {
        EndTurnCue();
    }
}

// Silences the turning sound without the closing sound that EndTurnCue adds.
void TActorCtrlAI::StopSound() {
    if (m_turnCueSlot < 0) return;
    StopSoundSlot(m_turnCueSlot);
    m_turnCueSlot = -1;
}

void TActorCtrlAI::EndTurnCue() {
    // FrameRows calls this on each frame without a turn row; the test keeps the closing sound to
    // the moment a turning sound really ends.
    if (m_turnCueSlot < 0) return;
    StopSoundSlot(m_turnCueSlot);
    m_turnCueSlot = -1;
    RequestActorSe(m_own, "161_turn_barrel_2", 3000.0f, nullptr, 1.0f);
}

// Passes an event to other members of the enemy group. Order 2 goes to every other character, 3 to
// the first one listed, and 4 to the first one listed after this character that is not the group's
// chosen one.
void TActorCtrlAI::RunGroupOrder(const uint8_t* row) {
    int32_t flag = 0;
    // The lowest pending order from 2 to 4 is taken; others wait for a later call.
    for (int32_t n = 2; n <= 4 && flag == 0; ++n)
        if (m_groupOrder[n - 1]) flag = n;
    const EnemySpawnRecord* spawn = static_cast<const EnemySpawnRecord*>(m_own->GetSpawnRecord());
    if (flag == 0 || spawn == nullptr) return;
    const int32_t code = AcnCellInt(row, 1);
    const int32_t filter = AcnCellInt(row, 2);
    TAcrEntity* members[HIT_TABLES];
    const int32_t n = ListEnemyGroup(spawn->m_groupKey, members, HIT_TABLES);
    TAcrCoreChara* chosen = GetEnemyGroupTarget(spawn->m_groupKey);
    bool afterMe = false;
    for (int32_t i = 0; i < n; ++i) {
        if (members[i] == m_own) {
            afterMe = true;
            continue;
        }
        if (!members[i]->IsChara()) continue;
        auto* member = static_cast<TAcrCoreChara*>(members[i]);
        if (flag == 4 && (!afterMe || member == chosen)) continue;
        if (TActorCtrlAI* ai = AiControllerOf(member)) {
            // With code 1 the member is first pointed at this character, so that its answer to the
            // event starts with that target.
            if (code == 1 && GetHandle() != nullptr) ai->SetTargetByHandle(GetHandle());
            ai->RequestEvent(code, filter);
        }
        // Orders 3 and 4 stop at the first character that fits, even if it has no AI controller to
        // take the event.
        if (flag != 2) break;
    }
    if (flag == 2 && code == 1) SetEnemyGroupState(spawn->m_groupKey, 0);
    m_groupOrder[flag - 1] = false;
}

// --- waypoints ---------------------------------------------------------------

bool TActorCtrlAI::GetWaypoint(int32_t n, float out[3]) const {
    // Waypoint 0 reads table entry 1 and is available in any phase. Later ones read entry n + 2,
    // so 1 reads entry 3, and exist only while another phase follows.
    if (m_own == nullptr || n < 0) return false;
    int32_t entry = 1;
    if (n > 0) {
        if (m_phaseIndex + 1 >= m_phaseCount) return false;
        entry = n + 2;
    }
    const uint8_t* row = AcnFindRecordRow(AcnGetTableEntry(Table(ACN_UI_POSITION), entry), 36, 0);
    if (row == nullptr) return false;
    char joint[32];
    AcnCellText(row, 0, joint);
    float p[4] = {};
    if (!m_own->GetBonePoint(joint, p)) m_own->GetWorldPosition(p);
    // The offsets are added along the world axes; they do not turn with the joint or the
    // character.
    for (int32_t i = 0; i < 3; ++i) out[i] = p[i] + AiCellNumber(row, i + 1);
    return true;
}

int32_t TActorCtrlAI::GetWaypointCount() const {
    if (m_own != nullptr && m_own->IsSub()) return m_phaseIndex == 0 ? 2 : (m_phaseIndex == 1 ? 1 : 0);
    // Clamped to 0 or 1: 5 table entries in phase 1 leave 2, which counts as 1, and in phase 4
    // they leave -1, which counts as 0.
    const int32_t left = AcnGetTableCount(Table(ACN_UI_POSITION)) - m_phaseIndex - 2;
    return left > 1 ? 1 : (left < 0 ? 0 : left);
}
