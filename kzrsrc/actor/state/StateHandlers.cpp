/*
 * Runs a character's numbered states through tables of function pointers: the id from an action
 * line or a caller picks one handler in one of five tables. The mode table says whether a state is
 * possible, the wait table whether it may go ahead now, and the begin, run and end tables do its
 * work. TestMode, WaitMode, BeginState, RunState and EndState check the id and go through
 * TAcrState's dispatch methods, which pack a StateCall. What a begin handler sets up lives in the
 * state's flags, the model or the controller, and in many cases the end handler of the same id
 * takes it back.
 */
#include "StateHandlers.h"

#include <cmath>

#include "AcnData.h"
#include "AcnLine.h"
#include "AcnManager.h"
#include "ActorTypes.h"
#include "DamageInfo.h"
#include "EntityKinds.h"
#include "ScriptVariables.h"
#include "Task.h"
#include "TAcrAcnEffect.h"
#include "TAcrAction.h"
#include "TAcrCtrl.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TAcrStrategy.h"
#include "TActor.h"
#include "TTwinCombination.h"
#include "AcrMark.h"
#include "GroupChara.h"
#include "HudDisplay.h"
#include "RecordData.h"
#include "FieldScreenParams.h"
#include "ScoreManager.h"
#include "ScreenBlood.h"
#include "ScreenEffects.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "win32/Win32Crt.h"

// The learned skills of the game progress.
bool HasSkill(int32_t id);

namespace {

// One call of a handler: the state, the line with its parameter, the run
// context and the line's extra argument.
struct StateCall {
    TAcrState* m_state;
    // One handler can serve several ids and uses this to tell them apart, as RunButtonWindow does
    // for 102 to 105.
    int32_t m_id;
    // Null for a call through DispatchTableA, as is the context, so a handler in the mode table
    // has no parameter and no frame to work with; Param and Frame answer 0 there.
    const CAcnLine* m_line;
    AcnRunContext* m_context;
    // Untyped because the type depends on the table: a CAcnProc for the wait table, an
    // AcnActionRecord for begin, run and end, null for mode. A handler that casts it, such as
    // WaitTwinPartner, therefore has to stay in the wait table.
    const void* m_extra;
};

using StateHandler = bool (*)(const StateCall&);

// --- what the handlers read ---------------------------------------------------------

TAcrEntity* Entity(const StateCall& c) { return c.m_state->GetEntity(); }
TAcrCtrl* Ctrl(const StateCall& c) { return c.m_state->GetCtrl(); }
TAcrModel* Model(const StateCall& c) { return c.m_state->GetModel(); }
TAcrPhysics* Physics(const StateCall& c) { return c.m_state->GetPhysics(); }
// Null for an entity that isn't a TAcrCoreChara, so the handlers test the result before they wrap
// it in a CGroupChara.
TAcrCoreChara* Chara(const StateCall& c) { return dynamic_cast<TAcrCoreChara*>(Entity(c)); }

// The character running the action: the run context's, else the state's own.
TAcrEntity* RunEntity(const StateCall& c) {
    return c.m_context != nullptr && c.m_context->m_entity != nullptr ? c.m_context->m_entity : Entity(c);
}
TAcrAction* RunAction(const StateCall& c) {
    TAcrEntity* entity = RunEntity(c);
    return entity != nullptr ? entity->GetAction() : nullptr;
}

bool IsMirage(const StateCall& c) {
    TAcrStrategy* strategy = c.m_state->GetStrategy();
    return strategy != nullptr && strategy->IsMirage();
}

bool Flag(const StateCall& c, int32_t id) { return c.m_state->CheckFlag(id); }
void Raise(const StateCall& c, int32_t id) { c.m_state->SetFlag(id, true); }
void Lower(const StateCall& c, int32_t id) { c.m_state->SetFlag(id, false); }

float Param(const StateCall& c) {
    // Only a state change line carries a parameter. A missing line or one of another kind gives 0,
    // which the callers can't tell from a real frame 0.
    const auto* line = dynamic_cast<const CAcnLineStateChange*>(c.m_line);
    return line != nullptr ? line->GetFrame() : 0.0f;
}
float Frame(const StateCall& c) { return c.m_context != nullptr ? c.m_context->m_frame : 0.0f; }
float PrevFrame(const StateCall& c) { return c.m_context != nullptr ? c.m_context->m_prevFrame : 0.0f; }
const AcnActionRecord* Record(const StateCall& c) { return c.m_context != nullptr ? c.m_context->m_action : nullptr; }
// The action's end frame; an action without one runs on for ever.
float EndFrame(const StateCall& c) {
    const AcnActionRecord* record = Record(c);
    // A negative end frame in the record means there is none. With infinity, tests such as
    // Frame(c) >= EndFrame(c) stay false for that action and InsideWindow never closes, without a
    // special case in either.
    return record != nullptr && record->m_endFrame >= 0.0f ? record->m_endFrame : INFINITY;
}
bool RecordFlagA(const StateCall& c, uint8_t bit) {
    const AcnActionRecord* record = Record(c);
    return record != nullptr && record->HasFlagA(bit);
}
// The frame counter passed n during this step.
bool AtFrame(const StateCall& c, float n) { return PrevFrame(c) <= n && n < Frame(c); }
// The window from n to the action's end frame overlaps this step.
bool InsideWindow(const StateCall& c, float n) { return Frame(c) > n && PrevFrame(c) <= EndFrame(c); }

// Tells two kinds of drive action apart: BeginDrive, RunDrive and EndDrive take different paths
// for a record that has it.
constexpr uint8_t kRecordDriveBit = 0x10;  // flags A bit 4

void PostAction(const StateCall& c, const char* name) {
    // A named local, as its address is passed on and it has to live through the call.
    const CHash key(name);
    if (TActor* actor = c.m_state->GetActor()) actor->PostAction(&key, false, false, 1.0f);
}
// A zoom of the controlled heroine's camera over the action's length.
void ZoomOverAction(const StateCall& c, float slowSpeed, float slowTime) {
    TAcrCoreChara* chara = Chara(c);
    const AcnActionRecord* record = Record(c);
    // Without an end frame there is no length to zoom over. Frames become seconds at 60 to the
    // second: an end frame of 90 gives a zoom of 1.5 s.
    if (chara == nullptr || record == nullptr || record->m_endFrame < 0.0f) return;
    CGroupChara(chara).StartCameraZoom(record->m_endFrame / 60.0f, slowSpeed, slowTime);
}
// The states' sounds are heard wherever the camera is: plain requests, as
// a cue at the actor with no hearing distance would never be in reach.
void PlayStateSound(const char* cue) { PlayActorSE(nullptr, cue, 1.0f, 0.0f, nullptr); }
// The transformation's screen: the effect colour turns red towards the
// line's frame and back by frame 308.
void StartDriveTint(const StateCall& c) { vor::zodiv::StartTintFlash(0.0f, Param(c), 308.0f); }
// At the transformation's frame: the zoom-blur burst and three splatters
// of blood near the screen's corners, each with a mark of its own.
void TransformationFlash() {
    vor::zodiv::StartZoomBlurBurst();
    for (int32_t i = 0; i < 3; ++i) {
        // The argument is 1, 2 or 3: a random value of 2000 shifted right by 8 is 7, the remainder
        // by 3 is 1, and 2 is passed.
        vor::zodiv::AddScreenBloodDroplet((platform::win32::rand() >> 8) % 3 + 1);
        vor::zodiv::AddScreenBlood();
    }
}
void SendRequest(const StateCall& c, const char* name) {
    const CHash key(name);
    CActionRequest request;
    // The request holds only the key's address, so both are locals that last until RequestAction
    // returns.
    request.m_key = &key;
    if (TAcrEntity* entity = Entity(c)) entity->RequestAction(request);
}

// --- skill, mark and flag ids ----------------------------------------------------------

struct IdValue {
    int16_t m_id;
    int16_t m_value;
};

// Several ids may share a skill: 204 and 207 both give 24, 236 and 247 both give 70. Ids left out,
// such as 217 or 224, look up as -1. MakeModeTable walks this table too, so a new row gives an id
// its skill and makes ModeSkill its mode test in one go.
constexpr IdValue kSkillIds[] = {
    {181, 1},   {182, 2},   {183, 3},   {184, 4},   {185, 5},   {186, 6},   {187, 7},   {188, 8},   {189, 9},
    {190, 10},  {191, 11},  {192, 12},  {193, 13},  {194, 14},  {195, 15},  {196, 16},  {197, 17},  {198, 18},
    {199, 19},  {200, 20},  {201, 21},  {202, 22},  {203, 23},  {204, 24},  {205, 25},  {206, 26},  {207, 24},
    {208, 25},  {209, 26},  {210, 27},  {211, 28},  {212, 29},  {213, 30},  {214, 31},  {215, 32},  {216, 33},
    {219, 34},  {220, 35},  {221, 36},  {222, 37},  {223, 38},  {225, 39},  {226, 40},  {227, 41},  {228, 42},
    {229, 43},  {230, 44},  {231, 45},  {232, 46},  {233, 47},  {234, 48},  {235, 49},  {236, 70},  {237, 71},
    {238, 50},  {239, 51},  {240, 52},  {241, 53},  {242, 54},  {243, 55},  {244, 56},  {245, 57},  {246, 58},
    {247, 70},  {248, 71},  {249, 59},  {250, 60},  {251, 61},  {252, 62},  {253, 63},  {254, 64},  {255, 65},
    {256, 66},  {260, 69},  {261, 72},  {262, 73},  {263, 97},  {264, 98},  {265, 74},  {266, 75},  {267, 76},
    {268, 77},  {269, 78},  {270, 79},  {271, 80},  {272, 81},  {273, 82},  {274, 97},  {275, 98},  {276, 83},
    {277, 84},  {278, 85},  {279, 86},  {280, 87},  {281, 88},  {282, 89},  {283, 90},  {284, 91},  {285, 92},
    {286, 93},  {287, 96},
};

// Skill moves whose hits count as skill attacks while they run.
constexpr int16_t kSkillAttackIds[] = {188, 196, 214, 223, 241, 252, 268, 279};

// Pairs a state id with the flag that is up while the state runs. The begin and end tables are
// both filled from here, so a new row gets its raise and its lower together.
constexpr IdValue kMarkerFlags[] = {{145, 5},  {151, 18}, {161, 34}, {162, 35},
                                    {165, 23}, {288, 26}, {292, 30}, {306, 33}};

// Searches from the front and takes the first match. An id that isn't in the table gives -1, which
// GetStateSkill and GetStateMarkerFlag pass on unchanged.
int32_t Lookup(const IdValue* table, size_t count, int32_t id) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].m_id == id) return table[i].m_value;
    return -1;
}

// --- defaults ---------------------------------------------------------------------------

bool AnswerFalse(const StateCall&) { return false; }
// The default of the wait table, where a state without a test of its own isn't held back. In the
// mode table the default is false, so a state that is possible at any time has to be given this
// entry explicitly.
bool AnswerTrue(const StateCall&) { return true; }

// --- mode tests -------------------------------------------------------------------------

bool ModeSkill(const StateCall& c) { return HasSkill(GetStateSkill(c.m_id)); }
bool ModeStaggerOut(const StateCall& c) { return c.m_state->IsStaggerCountOut(); }
bool ModeBerserk(const StateCall& c) { return IsActorBerserk(c.m_state); }
bool ModeNoFlag6Record(const StateCall& c) {
    TAcrAction* action = c.m_state->GetAction();
    // A character without an action passes as well; only an action that has its flag 6 set closes
    // the state.
    return action == nullptr || !action->HasFlag6();
}
bool ModeDead(const StateCall& c) { return c.m_state->IsDead(); }
bool ModeAlive(const StateCall& c) { return !c.m_state->IsDead(); }
bool ModeWpnLvFinal(const StateCall& c) { return IsActorWpnLvFinal(c.m_state); }
bool ModeLockOn(const StateCall& c) {
    TAcrCtrl* ctrl = Ctrl(c);
    return ctrl != nullptr && ctrl->IsLockOn();
}
// The exact opposite of ModeLockOn, so a character without a controller counts as not locked on.
// The wait table shares this pair, which works because neither of them reads the line or the
// context.
bool ModeNoLockOn(const StateCall& c) { return !ModeLockOn(c); }
bool ModeStatusBit2(const StateCall& c) { return c.m_state->IsPartnerCommandBit(); }
bool ModeNoStatusBit2(const StateCall& c) { return !c.m_state->IsPartnerCommandBit(); }
bool ModePlayerBit3(const StateCall& c) { return c.m_state->IsPlayerBit3(); }
// Missions of condition 6 forbid the move.
bool ModeMissionAllows(const StateCall&) {
    // Both handles are made on the first call and kept for later ones. Both parts have to hold to
    // forbid the move: with $mission at 0 it is allowed even if $mission_condition is 6.
    static const VariableHandle mission("$mission");
    static const VariableHandle condition("$mission_condition");
    return !(mission.Get() != 0 && condition.Get() == 6);
}
bool ModeNoWallJumpYet(const StateCall& c) {
    TAcrPhysics* physics = Physics(c);
    // Passes only while a wall is touched and BeginWallJump's flag is down, so one wall jump rules
    // out the next until the flag is lowered. Without physics there is no wall to touch and the
    // answer is false.
    return !Flag(c, STATE_FLAG_WALL_JUMP) && physics != nullptr && physics->IsTouchingWall();
}
bool ModeNoAirJumpYet(const StateCall& c) { return !Flag(c, STATE_FLAG_AIR_JUMP); }
bool ModeFlag6(const StateCall& c) { return Flag(c, STATE_FLAG_146); }
bool ModeFlag10(const StateCall& c) { return Flag(c, STATE_FLAG_ROOT_MOTION_OFF); }
bool ModeFlag20(const StateCall& c) { return Flag(c, STATE_FLAG_GATHER); }
bool ModeFlag24(const StateCall& c) { return Flag(c, STATE_FLAG_JOIN); }
bool ModeFlag36(const StateCall& c) { return Flag(c, STATE_FLAG_STATE308_PENDING); }
bool ModeCtrlMode3(const StateCall& c) {
    TAcrCtrl* ctrl = Ctrl(c);
    return ctrl != nullptr && ctrl->GetMode() == 3;
}
bool ModeInBerserkMode(const StateCall& c) { return IsActorInBerserkMode(c.m_state); }
bool ModeTwinActive(const StateCall&) { return TTwinCombination::IsActive(); }
bool ModeCanAirAction(const StateCall& c) { return c.m_state->CanAirAction(); }
// This and ModeChargeBlinkOff ask the controller two separate questions and aren't opposites:
// without a controller both answer false.
bool ModeChargeBlinkOn(const StateCall& c) {
    TAcrCtrl* ctrl = Ctrl(c);
    return ctrl != nullptr && ctrl->GetChargeBlinkOn();
}
bool ModeChargeBlinkOff(const StateCall& c) {
    TAcrCtrl* ctrl = Ctrl(c);
    return ctrl != nullptr && ctrl->GetChargeBlinkOff();
}
// Ids 176 to 180 stand for combo steps 0 to 4: at step 2 only 178 passes, as 178 - 176 = 2.
// BeginComboStep serves the same ids and advances the step once the state begins.
bool ModeComboStep(const StateCall& c) { return c.m_state->GetComboStep() == c.m_id - 176; }
// BeginJoinAndLead lowers JOIN_LEAD, so after 304 has begun this fails until the flag is raised
// again.
bool ModeJoinLead(const StateCall& c) { return Flag(c, STATE_FLAG_JOIN_LEAD) && !Flag(c, STATE_FLAG_JOIN); }

// The marked target lies within 30 degrees of straight above: true, false,
// or -1 without a target.
int32_t TargetAbove(const StateCall& c) {
    CAcrMark* mark = c.m_state->GetMark();
    TAcrCoreChara* target = mark != nullptr ? mark->GetTarget() : nullptr;
    TActor* self = c.m_state->GetActor();
    TActor* other = target != nullptr ? target->GetActor() : nullptr;
    if (self == nullptr || other == nullptr) return -1;
    const float* a = self->GetPosition();
    const float* b = other->GetPosition();
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Two characters on the same spot have no direction between them; leaving here avoids a
    // division by zero.
    if (length <= 0.0f) return 0;
    // Height over distance is the cosine of the angle from straight up, and the cosine of 30
    // degrees is about 0.866. A target 100 to the side and 200 up gives 200 / 223.6 = 0.894 and
    // counts as above; 100 to the side and 150 up gives 0.832 and doesn't.
    return d[1] / length >= std::cos(0.5233334f) ? 1 : 0;
}
bool ModeTargetAbove(const StateCall& c) { return TargetAbove(c) == 1; }
// Also true without a target, since -1 isn't 1 either. That makes 161 and 162 exact opposites: one
// of them passes at any moment.
bool ModeTargetNotAbove(const StateCall& c) { return TargetAbove(c) != 1; }

// --- wait tests -------------------------------------------------------------------------

bool WaitFlag21(const StateCall& c) { return Flag(c, STATE_FLAG_COUNTER_READY); }
bool WaitNoCommand36(const StateCall& c) {
    TAcrCtrl* ctrl = Ctrl(c);
    // Without a controller there can be no command, so the state isn't held back.
    return ctrl == nullptr || !ctrl->IsCommand(36);
}
// A heroine beside the controlled one may join her.
bool WaitPartnerJoin(const StateCall& c) {
    // The JOIN flag has to be up and she has to be alive, and the controlled heroine is turned
    // away next. After that a running twin combination is enough; without one, JOIN_LEAD must be
    // up and she must not be switched out.
    if (!Flag(c, STATE_FLAG_JOIN) || c.m_state->IsDead()) return false;
    TAcrCoreChara* player = CGroupChara::GetCurrentPlayer();
    if (player != nullptr && player == Entity(c)) return false;
    return TTwinCombination::IsActive() || (Flag(c, STATE_FLAG_JOIN_LEAD) && !c.m_state->IsSwitchedOut());
}
// During a twin combination WaitPartnerJoin passes without JOIN_LEAD, so 305 has to ask for that
// flag itself.
bool WaitPartnerJoinLead(const StateCall& c) { return WaitPartnerJoin(c) && Flag(c, STATE_FLAG_JOIN_LEAD); }

// 8: a heroine outside the rotation may switch out.
bool WaitOutsideRotation(const StateCall& c) {
    TAcrCoreChara* chara = Chara(c);
    return chara != nullptr && CGroupChara(chara).IsOutsideRotation();
}
// 9: the controlled heroine waits while no partner can join her, or while
// the action instance is in one of its input windows in a twin lead.
bool WaitTwinPartner(const StateCall& c) {
    TAcrCoreChara* chara = Chara(c);
    // True lets the state go ahead and false holds it, so a character who isn't the controlled
    // heroine is never held here.
    if (chara == nullptr || !CGroupChara(chara).IsCurrentPlayer()) return true;
    if (!CGroupChara::IsAnyPartnerAlive()) return false;
    // Relies on DispatchTableB, which passes a CAcnProc as the extra argument; the other tables
    // pass something else or null.
    const auto* proc = static_cast<const CAcnProc*>(c.m_extra);
    if (proc == nullptr || proc->m_context.m_action == nullptr) return true;
    // The input windows count only while TWIN_ACTIVE or LEAD is up, and no longer once RunTwin has
    // raised TWIN_PARTNER_SEEN.
    if (Flag(c, STATE_FLAG_TWIN_PARTNER_SEEN) || !(Flag(c, STATE_FLAG_TWIN_ACTIVE) || Flag(c, STATE_FLAG_LEAD)))
        return true;
    const float frame = proc->m_context.m_frame;
    for (const CAcnLine* line : proc->m_context.m_action->m_lists[ACN_LIST_INPUT]) {
        float start = 0.0f, end = 0.0f;
        if (!line->GetInputWindow(&start, &end)) continue;
        // The change is made to local copies, so the line keeps its own window. Both ends belong
        // to it: a window that comes out as 20 to 30 holds the state at frame 20 and at frame 30,
        // and no longer at 30.5.
        c.m_state->ApplyRingModifier9(&start, &end);
        if (start <= frame && frame <= end) return false;
    }
    return true;
}
// 303, 307: a gather at the final weapon level inside the input window.
bool WaitGroupPartner(const StateCall& c) {
    // State 9 passes when WaitTwinPartner is true, while 303 and 307 can pass only when it is
    // false, so the same call can't open both. This path therefore begins with a controlled
    // heroine whom 9 would hold back.
    if (WaitTwinPartner(c)) return false;
    TAcrEntity* runner = RunEntity(c);
    TAcrState* state = runner != nullptr ? runner->GetState() : nullptr;
    if (state == nullptr || !IsActorWpnLvFinal(state)) return false;
    // The mark is kept in the run context, so a call without one can't be inside the input window
    // and is refused.
    if (c.m_context == nullptr || !c.m_context->HasMark(ACN_MARK_INSIDE_WINDOW)) return false;
    return CGroupChara::CanAnyPartnerAct();
}
// 293, 294: a heroine asks how the leader stood at the last switch.
bool WaitLeaderOnGround(const StateCall& c) {
    TAcrEntity* entity = Entity(c);
    // A heroine is judged by the flag the party keeps and not by her own footing; for everyone
    // else IsOnGround is asked at the moment of the call. WaitLeaderInAir gives the opposite
    // answer in both cases.
    if (entity != nullptr && entity->IsPlayer()) return CGroupChara::GetLeaderFlag();
    return c.m_state->IsOnGround();
}
bool WaitLeaderInAir(const StateCall& c) {
    TAcrEntity* entity = Entity(c);
    if (entity != nullptr && entity->IsPlayer()) return !CGroupChara::GetLeaderFlag();
    return !c.m_state->IsOnGround();
}
// 157: no twin combination, a partner's cross gauge full.
bool ModeRotationStart(const StateCall& c) {
    return !TTwinCombination::IsActive() && TTwinCombination::CountFullPartners() > 0 && TestMode(c.m_state, 9);
}

// The party's requests for this character.
template <void (CGroupChara::*Request)() const>
bool BeginGroupRequest(const StateCall& c) {
    // The request is a template argument, so each instance is a plain function that fits
    // StateHandler and can stand in a table. An entity that isn't a TAcrCoreChara makes no
    // request.
    if (TAcrCoreChara* chara = Chara(c)) (CGroupChara(chara).*Request)();
    return false;
}
bool BeginRotationGather(const StateCall& c) {
    // One handler for two ids: the argument is true for 303 and false for 307.
    if (TAcrCoreChara* chara = Chara(c)) CGroupChara(chara).RequestRotationGather(c.m_id == 303);
    return false;
}
// 173: a partner joins the party's members.
bool BeginAddMember(const StateCall& c) {
    TAcrCoreChara* chara = Chara(c);
    // A mirage is kept out, so its action can run this state without adding a member to the party.
    if (chara != nullptr && !IsMirage(c)) CGroupChara(chara).AddMember();
    return false;
}

// --- state changes: marks and flags ----------------------------------------------------

// Even id of a pair: the mark rises at frame parameter and stays.
bool RunMarkRise(const StateCall& c) {
    // AtFrame is true for a single step when each step starts where the last one ended. With a
    // parameter of 10 the step from 9 to 10 doesn't fire and the one from 10 to 11 does. A step
    // that stands still, from 10 to 10, can't fire, so a halted frame counter doesn't repeat the
    // event.
    if (AtFrame(c, Param(c))) c.m_state->SetActionMark(GetStateActionMark(c.m_id));
    return false;
}
// Odd id: raised from the start until frame parameter.
bool BeginMarkHeld(const StateCall& c) {
    c.m_state->SetActionMark(GetStateActionMark(c.m_id));
    return false;
}
bool RunMarkHeld(const StateCall& c) {
    // Takes back what BeginMarkHeld set. With whole steps and a parameter of 12 the mark is still
    // up in the step from 11 to 12 and goes in the one from 12 to 13.
    if (AtFrame(c, Param(c))) c.m_state->ClearActionMark(GetStateActionMark(c.m_id));
    return false;
}

bool BeginMarkerFlag(const StateCall& c) {
    Raise(c, GetStateMarkerFlag(c.m_id));
    return false;
}
bool EndMarkerFlag(const StateCall& c) {
    Lower(c, GetStateMarkerFlag(c.m_id));
    // State 292 has more to undo than its own flag, so the shared handler makes an exception for
    // it.
    if (c.m_id == 292) c.m_state->ClearCounterReady();
    return false;
}
bool BeginSkillAttack(const StateCall& c) {
    Raise(c, STATE_FLAG_SKILL_ATTACK);
    return false;
}
bool EndSkillAttack(const StateCall& c) {
    Lower(c, STATE_FLAG_SKILL_ATTACK);
    return false;
}

// --- state changes by theme -------------------------------------------------------------

// 1, 11: the temporary control phase ends.
bool EndRestorePhase(const StateCall& c) {
    TAcrEntity* entity = Entity(c);
    if (entity != nullptr) entity->RestorePhase();
    if (entity != nullptr && entity->IsPlayer() && c.m_state->IsSwitchedOut())
    {
        vor::Task* task = c.m_state;
        // Clears the suspended bit and leaves the other task bits as they are. The pointer is a
        // vor::Task so that GetState and SetState are the task's. Only a player character who is
        // switched out gets here.
        task->SetState(task->GetState() & ~vor::TASK_SUSPENDED);
    }
    return false;
}
bool EndRestorePhaseOnly(const StateCall& c) {
    if (TAcrEntity* entity = Entity(c)) entity->RestorePhase();
    // Where state 1 may wake the task, state 11 leaves it alone and registers the character with
    // the party.
    if (TAcrCoreChara* chara = Chara(c)) CGroupChara(chara).RegisterFaceOff();
    return false;
}

// 4: the berserk transformation.
bool HasKindFlag1(const StateCall& c) {
    TAcrCoreChara* chara = Chara(c);
    // An entity that isn't a TAcrCoreChara has no kind flags and so counts as not holding flag 1:
    // it gets the tint, the sound and the flash.
    return chara != nullptr && chara->HasKindFlag(1u);
}
bool BeginBerserk(const StateCall& c) {
    // The step that starts the action reaches frame 0.
    if (PrevFrame(c) <= 0.0f && Frame(c) >= 0.0f) {
        // Also reached by a step that ends exactly at frame 0, which AtFrame(c, 0.0f) would miss
        // because it needs the frame to be past 0. Kind flag 1 leaves out the tint but not the
        // zoom.
        if (!HasKindFlag1(c)) StartDriveTint(c);
        ZoomOverAction(c, 0.0f, 0.0f);
    }
    // Set whatever the frame is, even when the block above is skipped, and cleared by
    // EndTransforming.
    c.m_state->SetTransforming(true);
    return false;
}
bool RunBerserk(const StateCall& c) {
    if (!AtFrame(c, Param(c))) return false;
    // The emotion change is posted for every character; kind flag 1 leaves out only the sound and
    // the flash.
    PostAction(c, "ATN_EMO_BERSERK");
    if (!HasKindFlag1(c)) {
        PlayStateSound("046_bousou_start");
        TransformationFlash();
    }
    return false;
}
bool EndTransforming(const StateCall& c) {
    c.m_state->SetTransforming(false);
    return false;
}

// 5, 6: the weapon's charged swing.
bool BeginWeaponBonus(const StateCall& c) {
    // Latches the gauge as the swing begins. RunWeaponBonus reads the stored bonus at its frame,
    // so a gauge that changes in between doesn't alter the glow.
    c.m_state->SetAttackBonus(c.m_state->GetWeaponGauge());
    return false;
}
bool RunWeaponBonus(const StateCall& c) {
    if (!AtFrame(c, Param(c))) return false;
    const float bonus = c.m_state->GetAttackBonus();
    TAcrAcnEffect* effect = c.m_state->GetEffect();
    const AcnActionRecord* record = Record(c);
    if (bonus > 0.0f && effect != nullptr) {
        // The difference in single precision, as the weapon's glow grows.
        const float span = 1.2f - 0.7f;
        // A bonus of 0.5 gives 0.7 + 0.5 * 0.5 = 0.95 as the last argument and a full bonus of 1
        // gives 1.2. Without a record, 3 takes the place of its m_reserve.
        effect->PlayReloadEffect(record != nullptr ? record->m_reserve : 3, c.m_state->GetKindId(), c.m_id == 5 ? 0 : 1,
                                 0.7f + span * bonus);
    }
    // Outside the test above, so the swing is heard even with a bonus of 0 or no effect component.
    if (c.m_id == 5)
        c.m_state->PlayWeaponSoundA();
    else
        c.m_state->PlayWeaponSoundB();
    return false;
}

// 7: switch in and fade in.
bool BeginSwitchIn(const StateCall& c) {
    if (IsMirage(c)) return false;
    c.m_state->SetInputLock(1);
    c.m_state->RefreshInputLock();
    SendRequest(c, "ATN_SHOW_RENDER");
    // With JOIN_LEAD or LEAD up she keeps the twin role she has. Only without them does the
    // party's switch state choose between lead and follow.
    if (!Flag(c, STATE_FLAG_JOIN_LEAD) && !Flag(c, STATE_FLAG_LEAD)) {
        if (CGroupChara::GetSwitchState())
            c.m_state->StartTwinLead();
        else
            c.m_state->StartTwinFollow();
    }
    // EndSwitchOut leaves the character shown while GATHER is up, so it has to be down again
    // before her next switch out. With JOIN down, 172 and 305 are closed to her as well.
    Lower(c, STATE_FLAG_GATHER);
    Lower(c, STATE_FLAG_JOIN);
    c.m_state->SetSwitchedOut(false);
    return false;
}
bool RunFadeIn(const StateCall& c) {
    // The fade takes 15 frames: frame 6 gives 0.4, and frame 20 is cut from 1.33 to 1. The alpha
    // comes from the frame itself and isn't added up, so steps of uneven length end at the same
    // value.
    float alpha = Frame(c) / 15.0f;
    alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
    if (TAcrEntity* entity = Entity(c)) entity->SetAlpha(alpha);
    return false;
}
bool EndSwitchIn(const StateCall& c) {
    if (TAcrEntity* entity = Entity(c)) entity->ResetMaterialColour();
    c.m_state->ClearInputLock(1);
    return false;
}

// 8, 172: switch out and fade out.
bool BeginSwitchOut(const StateCall& c) {
    if (IsMirage(c)) return false;
    c.m_state->SetInputLock(1);
    c.m_state->RefreshInputLock();
    // WaitPartnerJoin and EndRestorePhase read this, and BeginSwitchIn takes it back.
    c.m_state->SetSwitchedOut(true);
    return false;
}
bool BeginJoinFade(const StateCall& c) {
    if (IsMirage(c)) return false;
    // The same lock as in BeginSwitchOut but without SetSwitchedOut, so a heroine fading out for
    // 172 isn't counted as switched out because of it. EndClearInputLock lifts the lock.
    c.m_state->SetInputLock(1);
    c.m_state->RefreshInputLock();
    return false;
}
bool RunFadeOut(const StateCall& c) {
    const float parameter = Param(c);
    // A parameter of 1 or less divides by 1, which also rules out a division by zero.
    const float divisor = parameter > 1.0f ? parameter : 1.0f;
    float b = Frame(c) / divisor;
    // Squared, the fade starts slowly and ends fast: with a parameter of 30, frame 15 gives 0.25
    // and so an alpha of 0.75, and frame 30 an alpha of 0.
    b *= b;
    b = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
    if (TAcrEntity* entity = Entity(c)) entity->SetAlpha(1.0f - b);
    // Reports the end only past the parameter. With 30 the alpha is 0 at frame 30 but the answer
    // is still false, so the end comes in a later step than full transparency.
    return 1.0f - b <= 0.0f && parameter < Frame(c);
}
bool EndSwitchOut(const StateCall& c) {
    // A character who is gathered stays shown although she has faded out.
    if (!Flag(c, STATE_FLAG_GATHER)) SendRequest(c, "ATN_HIDE_RENDER");
    c.m_state->ClearInputLock(1);
    return false;
}
bool EndClearInputLock(const StateCall& c) {
    c.m_state->ClearInputLock(1);
    return false;
}

// 19: the previous action resumes.
bool BeginResume(const StateCall& c) {
    TAcrAction* action = RunAction(c);
    if (action != nullptr && c.m_context != nullptr) action->ResumePrevious(*c.m_context);
    // Set after ResumePrevious has been given the context, so that call still works with the marks
    // as they were.
    if (c.m_context != nullptr) c.m_context->m_marks |= ACN_MARK_RESUME_BLOCKED;
    NotifyHudResume();
    return false;
}
bool RunResume(const StateCall& c) {
    TAcrAction* action = RunAction(c);
    if (action == nullptr) return false;
    action->RequestFromSpare();
    float until = Param(c);
    // A negative parameter means the action's own end: with -1 and an end frame of 40 the requests
    // are promoted from frame 40 on. An action without an end frame gives infinity and never gets
    // there.
    if (until < 0.0f) until = EndFrame(c);
    if (Frame(c) >= until) action->PromoteSpareRequests();
    return false;
}

// 20: the counter-slow window of the first frames.
bool RunPlayerBit2(const StateCall& c) {
    // Frame 7 still counts. The bit is written anew in each step and so drops by itself in the
    // first step past 7; EndPlayerBit2 covers an action that ends sooner.
    c.m_state->SetPlayerBit2(Frame(c) <= 7.0f);
    return false;
}
bool EndPlayerBit2(const StateCall& c) {
    c.m_state->SetPlayerBit2(false);
    return false;
}

bool BeginRegeneration(const StateCall& c) {
    c.m_state->StartRegeneration();
    return false;
}
bool RunRegeneration(const StateCall& c) {
    c.m_state->UpdateRegeneration();
    return false;
}
bool EndRegeneration(const StateCall& c) {
    c.m_state->StopRegeneration();
    return false;
}

// 86: the fall starts over from rest.
bool BeginRestartFall(const StateCall& c) {
    TAcrEntity* entity = RunEntity(c);
    TAcrPhysics* physics = entity != nullptr ? entity->GetPhysics() : nullptr;
    if (physics != nullptr) physics->SetVerticalVelocity(0.0f);
    return false;
}

// 89: the twin combination's lead.
bool BeginTwin(const StateCall& c) {
    c.m_state->SetTwinBit(true);
    Raise(c, STATE_FLAG_TWIN_ACTIVE);
    // RunTwin raises this flag and WaitTwinPartner reads it. Left up from before, it would switch
    // off the input window test from the start.
    Lower(c, STATE_FLAG_TWIN_PARTNER_SEEN);
    AddQuestProgress(22, 1);
    NotifyScoreTwinStart();
    if (TAcrCoreChara* chara = Chara(c)) CGroupChara(chara).ClearRequests();
    return false;
}
bool RunTwin(const StateCall& c) {
    if (Flag(c, STATE_FLAG_TWIN_PARTNER_SEEN)) return false;
    TAcrCoreChara* chara = Chara(c);
    // Raised as soon as someone else is the controlled heroine. The test above then skips the
    // check, so the flag stays up until EndTwin even if control comes back.
    if (chara == nullptr || !CGroupChara(chara).IsCurrentPlayer()) Raise(c, STATE_FLAG_TWIN_PARTNER_SEEN);
    return false;
}
bool EndTwin(const StateCall& c) {
    c.m_state->SetTwinBit(false);
    Lower(c, STATE_FLAG_TWIN_ACTIVE);
    Lower(c, STATE_FLAG_TWIN_PARTNER_SEEN);
    c.m_state->StartTwinFollow();
    return false;
}

bool BeginTargetGroupOverride(const StateCall& c) {
    c.m_state->EnableTargetGroupOverride(true);
    return false;
}
bool EndTargetGroupOverride(const StateCall& c) {
    c.m_state->EnableTargetGroupOverride(false);
    return false;
}
bool BeginDodge(const StateCall& c) {
    c.m_state->SetDodgeBit(true);
    return false;
}
bool EndDodge(const StateCall& c) {
    c.m_state->SetDodgeBit(false);
    return false;
}

bool BeginCarriedHits(const StateCall& c) {
    c.m_state->SetCarriedHits(-1);
    return false;
}
bool EndCarriedHits(const StateCall& c) {
    c.m_state->OnCarriedHitsUsed();
    c.m_state->DropCarriedObject();
    return false;
}
bool BeginStateArmor(const StateCall& c) {
    c.m_state->SetStateArmor(true);
    return false;
}
bool EndStateArmor(const StateCall& c) {
    c.m_state->SetStateArmor(false);
    return false;
}

// 94: thrown up by the damage source and pulled towards it.
bool BeginSourceArc(const StateCall& c) {
    TAcrCoreChara* self = Chara(c);
    if (self == nullptr) return false;
    TAcrCoreChara* source = c.m_state->GetDamageSourceChara();
    TActor* me = self->GetActor();
    if (source != nullptr && me != nullptr && source->GetActor() != nullptr) {
        const float rise = me->GetPosition()[1] - source->GetActor()->GetPosition()[1];
        TAcrState* sourceState = source->GetState();
        // The difference in height decides first, the source's footing second. With this character
        // at 200 and the source at 100 the rise is 100, over 80, and the first pair of values
        // applies whether the source stands or not. At 80 or less a standing source takes the
        // second pair, and one in the air or without a state the third.
        if (rise > 80.0f)
            source->JumpToHeightOf(self, 0.6666667f, 50.0f);
        else if (sourceState != nullptr && sourceState->IsOnGround())
            source->JumpToHeightOf(self, 0.33333334f, 50.0f);
        else
            source->JumpToHeightOf(self, 0.4f, 120.0f);
    } else if (c.m_state->HasDamageSource()) {
        float point[4];
        c.m_state->GetDamageSourcePosition(point);
        // A bare position has no footing to ask about, so one pair of values serves all heights.
        self->JumpToHeight(point, 0.16666667f, 20.0f);
    }
    return false;
}
bool RunSourcePull(const StateCall& c) {
    if (c.m_state->IsOnGround()) return false;
    TActor* me = c.m_state->GetActor();
    TAcrModel* model = Model(c);
    TAcrEntity* self = Entity(c);
    if (me == nullptr || model == nullptr || self == nullptr) return false;
    float radius = 0.0f;
    self->GetBodyRadius(&radius);
    float source[4] = {};
    // Stays 0 for a source that is only a position; the pull then stops within this character's
    // own body radius.
    float reach = 0.0f;
    TAcrCoreChara* chara = c.m_state->GetDamageSourceChara();
    if (chara != nullptr && chara->GetActor() != nullptr) {
        const float* p = chara->GetActor()->GetPosition();
        source[0] = p[0], source[1] = p[1], source[2] = p[2];
        chara->GetBodyRadius(&reach);
    } else if (c.m_state->HasDamageSource()) {
        c.m_state->GetDamageSourcePosition(source);
    } else {
        return false;
    }
    const float* p = me->GetPosition();
    const float dx = source[0] - p[0], dz = source[2] - p[2];
    const float g = std::sqrt(dx * dx + dz * dz);
    // Directly above or below the source there is no horizontal direction, and dx / g would divide
    // by zero.
    if (g <= 0.0f) return false;
    // Once the two bodies overlap seen from above, the move becomes zero, so the character isn't
    // dragged into the source.
    const float s = g < radius + reach ? 0.0f : g;
    const float dt = vor::GetFrameTime();
    // The speed is 4.2 times the distance per second, so the pull weakens as the gap closes. At a
    // distance of 100 and a frame of 1/60 s it moves 7 units: with dx = 60 and dz = 80 that is 4.2
    // along x and 5.6 along z. Height is left to the throw.
    const float move[3] = {dx / g * s * 4.2f * dt, 0.0f, dz / g * s * 4.2f * dt};
    model->AddPendingMove(move);
    return false;
}
bool EndSourceArc(const StateCall& c) {
    if (TAcrPhysics* physics = Physics(c)) physics->SetGravityScale(0.6f);
    return false;
}

// 96: root motion grows with the hold time.
bool BeginHoldScaledMove(const StateCall& c) {
    TAcrCtrl* ctrl = Ctrl(c);
    TAcrModel* model = Model(c);
    // A longest hold of 30 gives a scale of 1 + 30 / 60 = 1.5, so the action carries the character
    // half as far again. Without a controller the scale stays 1.
    if (model != nullptr) model->SetOffsetMoveScale(1.0f + (ctrl != nullptr ? ctrl->GetMaxHoldTime() : 0.0f) / 60.0f);
    return false;
}
bool EndHoldScaledMove(const StateCall& c) {
    if (TAcrModel* model = Model(c)) model->SetOffsetMoveScale(1.0f);
    // Cleared with the scale, so this hold doesn't lengthen the next such move.
    if (TAcrCtrl* ctrl = Ctrl(c)) ctrl->ClearMaxHoldTime();
    return false;
}

// 102-105: a button group is off before (or after) frame parameter.
bool RunButtonWindow(const StateCall& c) {
    TAcrCtrl* ctrl = Ctrl(c);
    if (ctrl == nullptr) return false;
    const int32_t button = c.m_id <= 103 ? 18 : 2;
    const bool offBefore = c.m_id == 102 || c.m_id == 104;
    const bool before = Frame(c) < Param(c);
    // The even ids switch the button off before the parameter, the odd ones from it on. With a
    // parameter of 20, 102 has button 18 off at frame 19 and on at frame 20; 103 is the other way
    // round. 104 and 105 do the same with button 2.
    if (before == offBefore)
        ctrl->DisableButton(button);
    else
        ctrl->EnableButton(button);
    return false;
}
bool EndButtonWindow(const StateCall& c) {
    // Switched on whichever id it was; after 103 or 105 the button would otherwise stay off, since
    // their last steps disable it.
    if (TAcrCtrl* ctrl = Ctrl(c)) ctrl->EnableButton(c.m_id <= 103 ? 18 : 2);
    return false;
}

bool BeginTurnLock(const StateCall& c) {
    c.m_state->SetTurnLock(true);
    return false;
}
bool EndTurnLock(const StateCall& c) {
    c.m_state->SetTurnLock(false);
    return false;
}

// 123, 124: wall jump and air jump.
bool BeginWallJump(const StateCall& c) {
    // Neither 123 nor 124 has an entry in the end table, so their flags outlast the action. That
    // is what keeps ModeNoWallJumpYet and ModeNoAirJumpYet false after the jump.
    Raise(c, STATE_FLAG_WALL_JUMP);
    c.m_state->OnTakeOff();
    return false;
}
bool BeginAirJump(const StateCall& c) {
    Raise(c, STATE_FLAG_AIR_JUMP);
    c.m_state->OnTakeOff();
    // An air jump starts the count of air actions over, which BeginAirAction adds to.
    c.m_state->ResetAirActionCount();
    if (TAcrModel* model = Model(c)) model->StopMovement();
    c.m_state->ResetWeaponPair();
    return false;
}

bool BeginHoldPending(const StateCall& c) {
    c.m_state->HoldPendingActions();
    return false;
}
bool EndHoldPending(const StateCall& c) {
    c.m_state->ReleasePendingActions();
    return false;
}
bool BeginKeepPending(const StateCall& c) {
    c.m_state->KeepPendingActions();
    return false;
}
bool EndKeepPending(const StateCall& c) {
    c.m_state->DropPendingActions();
    return false;
}

// 138: music and environment sounds muted for the state.
void SetMusicVolume(float volume) {
    // Music and environment sounds get the same value, so TRestoreBgm can bring both back
    // together.
    CSound::SetSlotVolume(GetLastMusicSlot(), volume);
    SetEnvironVolume(volume);
}
bool BeginMuteMusic(const StateCall& c) {
    SetMusicVolume(0.0f);
    Raise(c, STATE_FLAG_SOUND_MUTED);
    return false;
}
bool EndMuteMusic(const StateCall& c) {
    // The volume isn't back at once: the child's Update raises it step by step. As a child of the
    // state and not of the action, it goes on after this action has ended, while the flag drops
    // right away.
    c.m_state->AddChild(new TRestoreBgm);
    Lower(c, STATE_FLAG_SOUND_MUTED);
    return false;
}

// 139: leaning.
bool BeginLean(const StateCall& c) {
    if (TAcrCtrl* ctrl = Ctrl(c)) ctrl->EnableLean();
    Raise(c, STATE_FLAG_STATE139);
    return false;
}
bool EndLean(const StateCall& c) {
    if (TAcrModel* model = Model(c)) model->LandingStep();
    if (TAcrCtrl* ctrl = Ctrl(c)) ctrl->DisableLean();
    Lower(c, STATE_FLAG_STATE139);
    return false;
}

// 140: root motion off until the controlled heroine's sound flag drops.
bool BeginRootMotionOff(const StateCall& c) {
    if (TAcrModel* model = Model(c)) model->SetOffsetMoveScale(0.0f);
    Raise(c, STATE_FLAG_ROOT_MOTION_OFF);
    return false;
}
bool RunRootMotionOff(const StateCall&) {
    // Looks at the controlled heroine and not at the character running the state, and answers true
    // once her flag is down.
    return !CGroupChara::PlayerHasStateFlag9();
}
bool EndRootMotionOff(const StateCall& c) {
    if (TAcrModel* model = Model(c)) model->SetOffsetMoveScale(1.0f);
    Lower(c, STATE_FLAG_ROOT_MOTION_OFF);
    return false;
}

bool BeginTurnOff(const StateCall& c) {
    if (TAcrModel* model = Model(c)) model->SetOffsetTurnScale(0.0f);
    return false;
}
bool EndTurnOff(const StateCall& c) {
    if (TAcrModel* model = Model(c)) model->SetOffsetTurnScale(1.0f);
    return false;
}

// 144, 147: a flag follows the window from parameter to the end.
int32_t WindowFlag(int32_t id) { return id == 144 ? int32_t{STATE_FLAG_WINDOW_4} : int32_t{STATE_FLAG_ATTACK_WINDOW}; }
bool RunWindowFlag(const StateCall& c) {
    // Written in each step, so the flag rises and falls by itself. With a parameter of 10 and an
    // end frame of 30 it is up from the step 10 to 11 through the step 30 to 31 and down after
    // that. Without an end frame it stays up until EndWindowFlag.
    c.m_state->SetFlag(WindowFlag(c.m_id), InsideWindow(c, Param(c)));
    return false;
}
bool EndWindowFlag(const StateCall& c) {
    Lower(c, WindowFlag(c.m_id));
    return false;
}

// 152: the action ends at frame parameter.
bool BeginEndFrame(const StateCall& c) {
    // Puts the parameter into the action's record, where EndFrame and ZoomOverAction look for the
    // end. RunEndFrame compares with the line's own parameter.
    if (c.m_context != nullptr && c.m_context->m_action != nullptr) c.m_context->m_action->SetEndFrame(Param(c));
    return false;
}
bool RunEndFrame(const StateCall& c) { return Frame(c) >= Param(c); }

// 153, 154: the drive transformation.
bool BeginDrive(const StateCall& c) {
    // Only an action with the record bit raises DRIVE; one without it finds the flag up or down
    // and acts on that.
    if (RecordFlagA(c, kRecordDriveBit)) Raise(c, STATE_FLAG_DRIVE);
    return false;
}
bool RunDrive(const StateCall& c) {
    // An action without the bit that finds DRIVE up reports its end at once, before it can post
    // the emotion or play anything a second time.
    if (!RecordFlagA(c, kRecordDriveBit) && Flag(c, STATE_FLAG_DRIVE)) return true;
    TAcrEntity* entity = Entity(c);
    const bool player = entity != nullptr && entity->IsPlayer();
    if (player && AtFrame(c, 0.0f)) {
        c.m_state->SetTransforming(true);
        // Both kinds of action set the transforming state but differ in zoom and sounds, and only
        // the one with the bit starts the tint.
        if (RecordFlagA(c, kRecordDriveBit)) {
            StartDriveTint(c);
            ZoomOverAction(c, 0.0f, 0.0f);
            PlayStateSound("se008_DDriveHenshin1");
        } else {
            ZoomOverAction(c, 0.1f, 0.33333334f);
            PlayStateSound("074_beat_1");
            PlayStateSound("se009_DDriveHenshin2");
        }
    }
    // Outside the player test: an enemy goes berserk here too, with sound and flash, and only the
    // quest progress is kept for a player. With a parameter of 0 this block runs in the same step
    // as the one above.
    if (AtFrame(c, Param(c))) {
        PlayStateSound("046_bousou_start");
        PostAction(c, "ATN_EMO_BERSERK");
        if (player) AddQuestProgress(7, 1);
        TransformationFlash();
    }
    return false;
}
bool EndDrive(const StateCall& c) {
    // Three cases: an action with the bit clears what it raised; one without it that finds DRIVE
    // down ends its own transformation; one without it that finds DRIVE up leaves flag and
    // transformation to the action that raised them.
    if (RecordFlagA(c, kRecordDriveBit) || !Flag(c, STATE_FLAG_DRIVE)) {
        Lower(c, STATE_FLAG_DRIVE);
        c.m_state->SetTransforming(false);
    }
    return false;
}

// 159: an air action.
bool BeginAirAction(const StateCall& c) {
    c.m_state->CountAirAction();
    AddQuestProgress(20, 1);
    return false;
}

// 164: turn to the target angle.
bool BeginFaceTarget(const StateCall& c) {
    Raise(c, STATE_FLAG_FACE_TARGET);
    // The angle is taken once as the state begins, so this handler doesn't follow a target that
    // moves on.
    if (TAcrCtrl* ctrl = Ctrl(c)) ctrl->SetFacingAngle(ctrl->GetTargetAngle());
    return false;
}
bool EndFaceTarget(const StateCall& c) {
    Lower(c, STATE_FLAG_FACE_TARGET);
    return false;
}

bool BeginComboStep(const StateCall& c) {
    c.m_state->AdvanceComboStep();
    return false;
}

// 289: the parry stance.
bool BeginAtemi(const StateCall& c) {
    Raise(c, STATE_FLAG_ATEMI);
    c.m_state->ResetComboStep();
    PlayStateSound("se018_atemi");
    return false;
}
bool EndAtemi(const StateCall& c) {
    Lower(c, STATE_FLAG_ATEMI);
    return false;
}

bool BeginStopped(const StateCall& c) {
    if (TAcrModel* model = Model(c)) model->StopMovement();
    Raise(c, STATE_FLAG_STOPPED);
    return false;
}
bool EndStopped(const StateCall& c) {
    Lower(c, STATE_FLAG_STOPPED);
    return false;
}

// 291: thrown up from the damage source's position.
bool BeginSourcePointArc(const StateCall& c) {
    TAcrCoreChara* self = Chara(c);
    TActor* me = c.m_state->GetActor();
    if (self != nullptr && me != nullptr) {
        float point[4];
        c.m_state->GetDamageSourcePosition(point);
        // A character more than 80 above the point gets the first pair of values; one at the same
        // height or below it falls into the second case.
        if (me->GetPosition()[1] - point[1] > 80.0f)
            self->JumpToHeight(point, 0.6666667f, 50.0f);
        else
            self->JumpToHeight(point, 0.33333334f, 170.0f);
    }
    // Raised even when there was nobody to throw, as EndSourcePointArc lowers it in any case.
    Raise(c, STATE_FLAG_SOURCE_ARC);
    return false;
}
bool EndSourcePointArc(const StateCall& c) {
    Lower(c, STATE_FLAG_SOURCE_ARC);
    return false;
}

// 304: a heroine joins and takes the lead.
bool BeginJoinAndLead(const StateCall& c) {
    TAcrCoreChara* chara = Chara(c);
    if (chara != nullptr && !IsMirage(c)) CGroupChara(chara).AddMemberAndSwitch();
    // The flags change over: JOIN_LEAD goes and LEAD stays up until EndJoinAndLead. BeginSwitchIn
    // and WaitTwinPartner both read LEAD. A mirage changes its flags too, though it isn't added to
    // the party.
    Lower(c, STATE_FLAG_JOIN_LEAD);
    Raise(c, STATE_FLAG_LEAD);
    c.m_state->StartTwinLead();
    return false;
}
bool EndJoinAndLead(const StateCall& c) {
    Lower(c, STATE_FLAG_LEAD);
    return false;
}

bool BeginConsume308(const StateCall& c) {
    // ModeFlag36 tests this flag for 308, so lowering it as the state begins makes one raise good
    // for one use.
    Lower(c, STATE_FLAG_STATE308_PENDING);
    return false;
}

bool BeginHitBonus(const StateCall& c) {
    // The line holds a float and the cast cuts off the fraction: 2.9 becomes 2.
    c.m_state->SetPendingHitBonus(static_cast<int32_t>(Param(c)));
    return false;
}
bool EndHitBonus(const StateCall& c) {
    c.m_state->ClearPendingHitBonus();
    return false;
}

// --- movement: closing in, launch, grab --------------------------------------------------

// The world position of a character's physics.
bool WorldPosition(TAcrEntity* entity, float out[3]) {
    TAcrPhysics* physics = entity != nullptr ? entity->GetPhysics() : nullptr;
    // On false the output is left unwritten, so callers have to test the answer before they read
    // it.
    if (physics == nullptr) return false;
    physics->GetWorldPosition(out);
    return true;
}

// The facing of the physics as a horizontal unit vector.
void PhysicsFacing(const StateCall& c, float out[3]) {
    TAcrPhysics* physics = Physics(c);
    // Without physics the yaw is 0, which gives (0, 0, 1). A yaw of a quarter turn gives (1, 0,
    // 0), the same convention as atan2(dx, dz) in RunCloseIn and BeginLaunch.
    const float yaw = physics != nullptr ? physics->GetRotY() : 0.0f;
    out[0] = std::sin(yaw);
    out[1] = 0.0f;
    out[2] = std::cos(yaw);
}

// 95: the body stops pushing and closes in on the squash candidate.
bool BeginCloseIn(const StateCall& c) {
    if (TAcrModel* model = Model(c)) {
        // EndCloseIn puts the rate back to 1; without it the character would keep a move rate of 0
        // after the action.
        model->SetMoveRate(0.0f);
        model->StopMovement();
    }
    return false;
}
bool RunCloseIn(const StateCall& c) {
    TAcrCtrl* ctrl = Ctrl(c);
    TAcrModel* model = Model(c);
    // The approach runs in the first 24 frames only; after that the character stays where it got
    // to.
    if (Frame(c) > 24.0f || ctrl == nullptr || model == nullptr) return false;
    TAcrCore* candidate = ctrl->GetSquashCandidate();
    TAcrEntity* other = candidate != nullptr ? candidate->GetEntity() : nullptr;
    float own[3], theirs[3];
    if (other == nullptr || !WorldPosition(Entity(c), own) || !WorldPosition(other, theirs)) return false;
    const float dx = theirs[0] - own[0], dz = theirs[2] - own[2];
    const float distance = std::sqrt(dx * dx + dz * dz);
    // Written with a negation so that a distance that isn't a number is refused along with 0; the
    // divisions below need a positive one.
    if (!(distance > 0.0f)) return false;
    ctrl->FaceTo(std::atan2(dx / distance, dz / distance));
    TAcrModel* otherModel = other->GetModel();
    const float gap =
        distance - model->GetCollisionRadius() - (otherModel != nullptr ? otherModel->GetCollisionRadius() : 0.0f);
    // The gap is the free space between the two bodies: 100 apart with radii of 20 and 30 leaves
    // 50. When they touch or overlap nothing is added, so the character doesn't back away.
    if (gap > 0.0f) model->AddForwardMove(gap);
    return false;
}
bool EndCloseIn(const StateCall& c) {
    if (TAcrModel* model = Model(c)) model->SetMoveRate(1.0f);
    return false;
}

// 134: launched at the marked target (or straight up along the facing).
bool BeginLaunch(const StateCall& c) {
    if (IsMirage(c)) return false;
    TAcrModel* model = Model(c);
    TAcrCoreChara* self = Chara(c);
    if (model != nullptr) model->StopMovement();
    CAcrMark* mark = c.m_state->GetMark();
    TAcrCoreChara* target = mark != nullptr ? mark->GetTarget() : nullptr;
    if (mark != nullptr) {
        // The approach steers by the latched character.
        mark->SetSelection(target);
        // The selection has just been set to the marked target, or to null when there is none, so
        // what gets latched isn't left over from an earlier launch.
        mark->LatchSelection();
    }
    float direction[3];
    // The facing is the fallback: it stays the launch direction without a target, and also when
    // the target is straight above or below and gives no horizontal direction.
    PhysicsFacing(c, direction);
    float own[3];
    if (target != nullptr && self != nullptr && WorldPosition(self, own)) {
        float aim[3];
        target->GetAimPoint(aim);
        const float limit = TestMode(c.m_state, 162) ? 400.0f : 800.0f;
        // Limits how high the aim may lie above the character. From height 0 with a target at 1000
        // that isn't nearly straight above, the limit is 400 and the aim becomes 1000 - (1000 - 0
        // - 400) = 400. For one within 30 degrees of straight above, where 162 fails, it is 800.
        if (aim[1] - own[1] > limit) aim[1] -= aim[1] - own[1] - limit;
        // Three cases by height, taken after the limit: the aim more than 80 below, more than 80
        // above, or within 80 either way.
        if (own[1] - aim[1] > 80.0f)
            self->JumpToHeight(aim, 0.6666667f, 50.0f);
        else if (aim[1] - own[1] > 80.0f)
            self->JumpToHeight(aim, 0.41666666f, 0.0f);
        else
            self->JumpToHeight(aim, 0.33333334f, 100.0f);
        const float dx = aim[0] - own[0], dz = aim[2] - own[2];
        const float length = std::sqrt(dx * dx + dz * dz);
        if (length > 0.0f) {
            direction[0] = dx / length;
            direction[2] = dz / length;
            if (TAcrCtrl* ctrl = Ctrl(c)) ctrl->FaceTo(std::atan2(direction[0], direction[2]));
        }
    } else {
        // Also the path for a target whose launch can't be worked out because this character has
        // no physics or isn't a TAcrCoreChara.
        if (model != nullptr) model->StartJump(1100.0f);
        if (TAcrPhysics* physics = Physics(c)) physics->SetGravityScale(0.6f);
    }
    if (model != nullptr) {
        // The vector is horizontal, its y being 0; the jump above supplies the height. It is
        // handed over before the launch phase begins.
        model->SetLaunchVector(direction);
        model->BeginLaunchPhase();
    }
    Raise(c, STATE_FLAG_LAUNCH);
    AddQuestProgress(21, 1);
    return false;
}
bool RunLaunch(const StateCall& c) {
    TAcrModel* model = Model(c);
    if (model != nullptr && !IsMirage(c)) model->LaunchStep();
    return false;
}
bool EndLaunch(const StateCall& c) {
    if (TAcrModel* model = Model(c)) model->EndLaunchPhase();
    return false;
}

// 93: the first attack row is carried and lands on the target in reach.
bool BeginGrab(const StateCall& c) {
    TAcrCoreChara* self = Chara(c);
    // Without a character there is no row and null is carried, which RunGrab takes as nothing to
    // do.
    c.m_state->CarryObject(self != nullptr ? self->GetAttackRow(0) : nullptr);
    return false;
}
bool RunGrab(const StateCall& c) {
    TAcrCoreChara* self = Chara(c);
    TAcrCtrl* ctrl = Ctrl(c);
    TAcrCoreChara* target = ctrl != nullptr ? ctrl->GetTarget() : nullptr;
    const auto* row = static_cast<const uint8_t*>(c.m_state->GetCarriedObject());
    if (self == nullptr || target == nullptr || row == nullptr || c.m_context == nullptr) return false;
    const int32_t type = AcnRowType(row);
    if (type != ATTACK_ROW_LINE && type != ATTACK_ROW_LINE35) return false;
    // The row's first two cells are the bounds of its window; outside it the row is still carried
    // but can't hit.
    if (!c.m_context->IsInWindow(static_cast<float>(AcnCellInt(row, 0)), static_cast<float>(AcnCellInt(row, 1))))
        return false;
    float own[3], theirs[3];
    self->GetAimPoint(own);
    target->GetAimPoint(theirs);
    const float d[3] = {theirs[0] - own[0], theirs[1] - own[1], theirs[2] - own[2]};
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(distance > 0.0f) || distance > self->GetSearchRange()) return false;
    float facing[3];
    PhysicsFacing(c, facing);
    // The cosine of 60 degrees, 0.5, worked out once on the first call.
    static const float kReach = std::cos(3.14159265f / 3.0f);
    // The facing is horizontal but the distance is the full one, so height counts against the
    // target as well. Straight ahead by 100 and up by 100 gives 100 / 141.4 = 0.707 and is in
    // reach; up by 200 gives 100 / 223.6 = 0.447 and is not.
    if ((facing[0] * d[0] + facing[2] * d[2]) / distance < kReach) return false;
    // Points from the target back to the attacker.
    const float normal[3] = {-d[0] / distance, -d[1] / distance, -d[2] / distance};
    CDamageInfo hit(row, self, row, normal, theirs, nullptr, target);
    target->ApplyDamage(&hit);
    c.m_state->UseCarriedHit();
    return false;
}
bool EndGrab(const StateCall& c) {
    c.m_state->DropCarriedObject();
    return false;
}

// --- the tables -----------------------------------------------------------------------

struct StateTable {
    // Indexed directly by state id and without initial values, so each Make function has to fill
    // the whole range before it sets single entries or any table is read.
    StateHandler m_entries[STATE_ID_COUNT];
};

void FillRange(StateTable& table, int32_t first, int32_t last, StateHandler handler) {
    // The last id is included, which is why the callers pass STATE_ID_COUNT - 1.
    for (int32_t id = first; id <= last; ++id) table.m_entries[id] = handler;
}

StateTable MakeModeTable() {
    StateTable t;
    FillRange(t, 0, STATE_ID_COUNT - 1, AnswerFalse);
    for (const IdValue& skill : kSkillIds) t.m_entries[skill.m_id] = ModeSkill;
    t.m_entries[3] = ModeStaggerOut;
    t.m_entries[4] = ModeBerserk;
    t.m_entries[6] = ModeNoFlag6Record;
    // States 8, 9, 160, 163, 293, 294, 303, 305 and 307 pass the mode test at any time because
    // their real condition stands in the wait table, where the line and the run context are at
    // hand.
    t.m_entries[8] = AnswerTrue;
    t.m_entries[9] = AnswerTrue;
    t.m_entries[12] = ModeDead;
    t.m_entries[13] = ModeWpnLvFinal;
    t.m_entries[15] = ModeLockOn;
    t.m_entries[16] = ModeNoLockOn;
    t.m_entries[17] = ModeStatusBit2;
    t.m_entries[18] = ModeNoStatusBit2;
    t.m_entries[20] = ModePlayerBit3;
    t.m_entries[21] = AnswerTrue;
    t.m_entries[57] = AnswerTrue;
    t.m_entries[58] = AnswerTrue;
    t.m_entries[59] = ModeMissionAllows;
    t.m_entries[85] = ModeAlive;
    t.m_entries[123] = ModeNoWallJumpYet;
    t.m_entries[124] = ModeNoAirJumpYet;
    t.m_entries[134] = AnswerTrue;
    t.m_entries[140] = ModeFlag10;
    t.m_entries[146] = ModeFlag6;
    t.m_entries[149] = ModeCtrlMode3;
    t.m_entries[153] = ModeInBerserkMode;
    t.m_entries[154] = ModeInBerserkMode;
    t.m_entries[156] = ModeFlag20;
    t.m_entries[157] = ModeRotationStart;
    t.m_entries[158] = ModeTwinActive;
    t.m_entries[159] = ModeCanAirAction;
    t.m_entries[160] = AnswerTrue;
    t.m_entries[161] = ModeTargetAbove;
    t.m_entries[162] = ModeTargetNotAbove;
    t.m_entries[163] = AnswerTrue;
    t.m_entries[172] = ModeFlag24;
    t.m_entries[173] = AnswerTrue;
    t.m_entries[174] = ModeChargeBlinkOn;
    t.m_entries[175] = ModeChargeBlinkOff;
    FillRange(t, 176, 180, ModeComboStep);
    t.m_entries[293] = AnswerTrue;
    t.m_entries[294] = AnswerTrue;
    t.m_entries[303] = AnswerTrue;
    t.m_entries[302] = ModeFlag20;
    t.m_entries[304] = ModeJoinLead;
    t.m_entries[305] = AnswerTrue;
    t.m_entries[307] = AnswerTrue;
    t.m_entries[308] = ModeFlag36;
    return t;
}

StateTable MakeWaitTable() {
    StateTable t;
    // The only table that starts out true: an id not named below has nothing to wait for, whereas
    // in the other four it is refused or does nothing.
    FillRange(t, 0, STATE_ID_COUNT - 1, AnswerTrue);
    t.m_entries[15] = ModeLockOn;
    t.m_entries[16] = ModeNoLockOn;
    t.m_entries[17] = ModeStatusBit2;
    t.m_entries[18] = ModeNoStatusBit2;
    t.m_entries[8] = WaitOutsideRotation;
    t.m_entries[9] = WaitTwinPartner;
    t.m_entries[160] = WaitFlag21;
    t.m_entries[163] = WaitNoCommand36;
    t.m_entries[172] = WaitPartnerJoin;
    t.m_entries[293] = WaitLeaderOnGround;
    t.m_entries[294] = WaitLeaderInAir;
    t.m_entries[303] = WaitGroupPartner;
    t.m_entries[305] = WaitPartnerJoinLead;
    t.m_entries[307] = WaitGroupPartner;
    return t;
}

StateTable MakeBeginTable() {
    StateTable t;
    FillRange(t, 0, STATE_ID_COUNT - 1, AnswerFalse);
    // The odd ids alone: their mark is up from the start, while the even ones set theirs later in
    // RunMarkRise.
    for (int32_t id = 61; id <= 81; id += 2) t.m_entries[id] = BeginMarkHeld;
    for (const IdValue& marker : kMarkerFlags) t.m_entries[marker.m_id] = BeginMarkerFlag;
    for (int16_t id : kSkillAttackIds) t.m_entries[id] = BeginSkillAttack;
    t.m_entries[4] = BeginBerserk;
    t.m_entries[5] = BeginWeaponBonus;
    t.m_entries[6] = BeginWeaponBonus;
    t.m_entries[7] = BeginSwitchIn;
    t.m_entries[8] = BeginSwitchOut;
    t.m_entries[19] = BeginResume;
    t.m_entries[21] = BeginRegeneration;
    t.m_entries[86] = BeginRestartFall;
    t.m_entries[89] = BeginTwin;
    t.m_entries[91] = BeginTargetGroupOverride;
    t.m_entries[92] = BeginDodge;
    t.m_entries[93] = BeginGrab;
    t.m_entries[94] = BeginSourceArc;
    t.m_entries[95] = BeginCloseIn;
    t.m_entries[96] = BeginHoldScaledMove;
    t.m_entries[107] = BeginTurnLock;
    t.m_entries[123] = BeginWallJump;
    t.m_entries[124] = BeginAirJump;
    t.m_entries[131] = BeginCarriedHits;
    t.m_entries[133] = BeginStateArmor;
    t.m_entries[134] = BeginLaunch;
    t.m_entries[135] = BeginHoldPending;
    t.m_entries[136] = BeginKeepPending;
    t.m_entries[138] = BeginMuteMusic;
    t.m_entries[139] = BeginLean;
    t.m_entries[140] = BeginRootMotionOff;
    t.m_entries[143] = BeginTurnOff;
    t.m_entries[152] = BeginEndFrame;
    t.m_entries[153] = BeginDrive;
    t.m_entries[154] = BeginDrive;
    t.m_entries[155] = BeginGroupRequest<&CGroupChara::RequestSwitchNext>;
    t.m_entries[156] = BeginGroupRequest<&CGroupChara::RequestGatherNext>;
    t.m_entries[157] = BeginGroupRequest<&CGroupChara::RequestRotationStart>;
    t.m_entries[158] = BeginGroupRequest<&CGroupChara::RequestRotationEnd>;
    t.m_entries[159] = BeginAirAction;
    t.m_entries[164] = BeginFaceTarget;
    t.m_entries[172] = BeginJoinFade;
    t.m_entries[173] = BeginAddMember;
    FillRange(t, 176, 180, BeginComboStep);
    t.m_entries[289] = BeginAtemi;
    t.m_entries[290] = BeginStopped;
    t.m_entries[291] = BeginSourcePointArc;
    t.m_entries[301] = BeginGroupRequest<&CGroupChara::RequestSwitchPrev>;
    t.m_entries[302] = BeginGroupRequest<&CGroupChara::RequestGatherPrev>;
    t.m_entries[303] = BeginRotationGather;
    t.m_entries[304] = BeginJoinAndLead;
    t.m_entries[307] = BeginRotationGather;
    t.m_entries[308] = BeginConsume308;
    t.m_entries[309] = BeginHitBonus;
    return t;
}

StateTable MakeRunTable() {
    StateTable t;
    // Of the run handlers only RunFadeOut, RunRootMotionOff, RunEndFrame and RunDrive can answer
    // true, when their time or condition is up; the rest answer false whatever they do.
    FillRange(t, 0, STATE_ID_COUNT - 1, AnswerFalse);
    for (int32_t id = 60; id <= 80; id += 2) t.m_entries[id] = RunMarkRise;
    for (int32_t id = 61; id <= 81; id += 2) t.m_entries[id] = RunMarkHeld;
    t.m_entries[4] = RunBerserk;
    t.m_entries[5] = RunWeaponBonus;
    t.m_entries[6] = RunWeaponBonus;
    t.m_entries[7] = RunFadeIn;
    t.m_entries[8] = RunFadeOut;
    t.m_entries[19] = RunResume;
    t.m_entries[20] = RunPlayerBit2;
    t.m_entries[21] = RunRegeneration;
    t.m_entries[89] = RunTwin;
    t.m_entries[93] = RunGrab;
    t.m_entries[94] = RunSourcePull;
    t.m_entries[95] = RunCloseIn;
    t.m_entries[134] = RunLaunch;
    FillRange(t, 102, 105, RunButtonWindow);
    t.m_entries[140] = RunRootMotionOff;
    t.m_entries[144] = RunWindowFlag;
    t.m_entries[147] = RunWindowFlag;
    t.m_entries[152] = RunEndFrame;
    t.m_entries[153] = RunDrive;
    t.m_entries[154] = RunDrive;
    // 172 fades out just as 8 does; the two differ in how they begin and end.
    t.m_entries[172] = RunFadeOut;
    return t;
}

StateTable MakeEndTable() {
    StateTable t;
    // A state whose begin handler changes something lasting needs its counterpart here. Some ids,
    // such as 1 and 11, have an end and no begin, as their work is all done at the end.
    FillRange(t, 0, STATE_ID_COUNT - 1, AnswerFalse);
    for (const IdValue& marker : kMarkerFlags) t.m_entries[marker.m_id] = EndMarkerFlag;
    for (int16_t id : kSkillAttackIds) t.m_entries[id] = EndSkillAttack;
    t.m_entries[1] = EndRestorePhase;
    t.m_entries[4] = EndTransforming;
    t.m_entries[7] = EndSwitchIn;
    t.m_entries[8] = EndSwitchOut;
    t.m_entries[11] = EndRestorePhaseOnly;
    t.m_entries[20] = EndPlayerBit2;
    t.m_entries[21] = EndRegeneration;
    t.m_entries[89] = EndTwin;
    t.m_entries[91] = EndTargetGroupOverride;
    t.m_entries[92] = EndDodge;
    t.m_entries[93] = EndGrab;
    t.m_entries[94] = EndSourceArc;
    t.m_entries[95] = EndCloseIn;
    t.m_entries[96] = EndHoldScaledMove;
    FillRange(t, 102, 105, EndButtonWindow);
    t.m_entries[107] = EndTurnLock;
    t.m_entries[131] = EndCarriedHits;
    t.m_entries[133] = EndStateArmor;
    t.m_entries[134] = EndLaunch;
    t.m_entries[135] = EndHoldPending;
    t.m_entries[136] = EndKeepPending;
    t.m_entries[138] = EndMuteMusic;
    t.m_entries[139] = EndLean;
    t.m_entries[140] = EndRootMotionOff;
    t.m_entries[143] = EndTurnOff;
    t.m_entries[144] = EndWindowFlag;
    t.m_entries[147] = EndWindowFlag;
    t.m_entries[153] = EndDrive;
    t.m_entries[154] = EndDrive;
    t.m_entries[164] = EndFaceTarget;
    t.m_entries[172] = EndClearInputLock;
    t.m_entries[289] = EndAtemi;
    t.m_entries[290] = EndStopped;
    t.m_entries[291] = EndSourcePointArc;
    t.m_entries[304] = EndJoinAndLead;
    t.m_entries[309] = EndHitBonus;
    return t;
}

// Each table is made the first time its group runs and never changes.
const StateTable& ModeTable() {
    static const StateTable table = MakeModeTable();
    return table;
}
const StateTable& WaitTable() {
    static const StateTable table = MakeWaitTable();
    return table;
}
const StateTable& BeginTable() {
    static const StateTable table = MakeBeginTable();
    return table;
}
const StateTable& RunTable() {
    static const StateTable table = MakeRunTable();
    return table;
}
const StateTable& EndTable() {
    static const StateTable table = MakeEndTable();
    return table;
}

bool InRange(int32_t id) { return id >= 0 && id < STATE_ID_COUNT; }

bool Call(const StateTable& table, const StateCall& call) {
    // The range is tested before the index is used. An id outside gives false from any table, even
    // from the wait table with its default of true.
    return InRange(call.m_id) && table.m_entries[call.m_id](call);
}

int32_t LineStateId(const CAcnLine* line) {
    // A null line fails both casts and ends as STATE_ID_NONE, so the callers needn't test it
    // first.
    if (const auto* change = dynamic_cast<const CAcnLineStateChange*>(line)) return change->GetStateId();
    if (const auto* mode = dynamic_cast<const CTermMode*>(line)) return mode->GetStateId();
    return STATE_ID_NONE;
}

}  // namespace

int32_t TRestoreBgm::Update() {
    m_value += vor::GetFrameTime();
    // The cut makes the value exactly 1, which the comparison below relies on: 0.99 plus a frame
    // of 1/60 s would be about 1.007 and never equal 1.
    if (m_value > 1.0f) m_value = 1.0f;
    SetMusicVolume(m_value);
    return m_value == 1.0f ? vor::TASK_FINISHED : vor::TASK_RUNNING;
}

int32_t GetStateSkill(int32_t id) { return Lookup(kSkillIds, sizeof(kSkillIds) / sizeof(kSkillIds[0]), id); }

int32_t GetStateActionMark(int32_t id) {
    if (id < 60 || id > 81) return -1;
    // Two neighbouring ids share a mark, and from the sixth pair on the marks skip 5 and 6: 68 and
    // 69 give 4, 70 and 71 give 5 + 2 = 7, and 81 gives 12.
    const int32_t pair = (id - 60) / 2;
    return pair < 5 ? pair : pair + 2;
}

int32_t GetStateMarkerFlag(int32_t id) {
    return Lookup(kMarkerFlags, sizeof(kMarkerFlags) / sizeof(kMarkerFlags[0]), id);
}

// Only the state and the id are known here, so a handler for the mode table mustn't need a line, a
// context or the extra argument.
bool TAcrState::DispatchTableA(int32_t id) { return Call(ModeTable(), {this, id, nullptr, nullptr, nullptr}); }

bool TAcrState::DispatchTableB(int32_t id, const CAcnLine* line, AcnRunContext* context, CAcnProc* extra) {
    return Call(WaitTable(), {this, id, line, context, extra});
}

bool TAcrState::DispatchTableC(int32_t id, const CAcnLine* line, AcnActionRecord* extra, AcnRunContext* context) {
    // These methods take the record before the context, while StateCall keeps the context first,
    // so the two change places here.
    return Call(BeginTable(), {this, id, line, context, extra});
}

bool TAcrState::DispatchTableD(int32_t id, const CAcnLine* line, AcnActionRecord* extra, AcnRunContext* context) {
    return Call(RunTable(), {this, id, line, context, extra});
}

bool TAcrState::DispatchTableE(int32_t id, const CAcnLine* line, AcnActionRecord* extra, AcnRunContext* context) {
    return Call(EndTable(), {this, id, line, context, extra});
}

bool TestMode(TAcrState* state, int32_t id) {
    // A missing state or an id out of range counts as a mode that doesn't hold.
    return state != nullptr && InRange(id) && state->DispatchTableA(id);
}

bool WaitMode(TAcrState* state, const CAcnLine* line, AcnRunContext* context, CAcnProc* extra) {
    const int32_t id = LineStateId(line);
    // False can mean a missing state or a bad id as well as a state that has to wait.
    return state != nullptr && InRange(id) && state->DispatchTableB(id, line, context, extra);
}

bool BeginState(TAcrState* state, const CAcnLine* line, AcnActionRecord* extra, AcnRunContext* context) {
    const int32_t id = LineStateId(line);
    return state != nullptr && InRange(id) && state->DispatchTableC(id, line, extra, context);
}

bool RunState(TAcrState* state, const CAcnLine* line, AcnActionRecord* extra, AcnRunContext* context) {
    const int32_t id = LineStateId(line);
    return state != nullptr && InRange(id) && state->DispatchTableD(id, line, extra, context);
}

bool EndState(TAcrState* state, const CAcnLine* line, AcnActionRecord* extra, AcnRunContext* context) {
    const int32_t id = LineStateId(line);
    return state != nullptr && InRange(id) && state->DispatchTableE(id, line, extra, context);
}
