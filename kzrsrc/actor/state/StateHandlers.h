#pragma once
// The handlers of the state ids. Action data names an actor's states by id
// (0..309; 310 is none): a mode condition asks whether an action may start
// (mode test) and whether a waiting one may go on (wait test); a state
// change line runs the begin, per-frame and end handlers of its id for the
// time of its action. Each group is a table of 310 handlers, filled once;
// the state's DispatchTableA..E reach them, so a state class that replaces
// some ids overrides those and defers to its base for the rest.
#include <cstdint>

#include "TAcrCore.h"

class CAcnLine;
class CAcnProc;
class TAcrState;
struct AcnActionRecord;
struct AcnRunContext;

enum : int32_t {
    STATE_ID_COUNT = 310,
    STATE_ID_NONE = 310,
};

// The state flags the handlers raise and lower.
enum : int32_t {
    STATE_FLAG_WALL_JUMP = 1,
    STATE_FLAG_AIR_JUMP = 2,
    STATE_FLAG_WINDOW_4 = 4,
    STATE_FLAG_145 = 5,
    STATE_FLAG_146 = 6,
    STATE_FLAG_ROOT_MOTION_OFF = 10,
    STATE_FLAG_TWIN_PARTNER_SEEN = 14,
    STATE_FLAG_151 = 18,
    STATE_FLAG_DRIVE = 19,
    STATE_FLAG_GATHER = 20,
    STATE_FLAG_FACE_TARGET = 22,
    STATE_FLAG_165 = 23,
    STATE_FLAG_JOIN = 24,
    STATE_FLAG_LAUNCH = 25,
    STATE_FLAG_ATEMI = 27,
    STATE_FLAG_STOPPED = 28,
    STATE_FLAG_SOURCE_ARC = 29,
    STATE_FLAG_292 = 30,
    STATE_FLAG_JOIN_LEAD = 31,
    STATE_FLAG_LEAD = 32,
    STATE_FLAG_306 = 33,
    STATE_FLAG_ABOVE = 34,
    STATE_FLAG_NOT_ABOVE = 35,
    STATE_FLAG_SKILL_ATTACK = 37,
};

// Brings the music and the environment sounds back from silence over one
// second after a muting state ends; ends itself when they are full again.
class TRestoreBgm : public TZodivMemory {
public:
    int32_t Update() override;
    float GetValue() const { return m_value; }

private:
    float m_value = 0.0f;
};

// Mode test of id for the state; false for 310 (or any id out of range).
bool TestMode(TAcrState* state, int32_t id);
// Wait test of the mode condition line's id; false for 310 (waits for ever).
bool WaitMode(TAcrState* state, const CAcnLine* line, AcnRunContext* context, CAcnProc* extra);
// The state change line's handlers; 310 calls nothing and answers false.
// True from begin or per frame ends the action.
bool BeginState(TAcrState* state, const CAcnLine* line, AcnActionRecord* extra, AcnRunContext* context);
bool RunState(TAcrState* state, const CAcnLine* line, AcnActionRecord* extra, AcnRunContext* context);
bool EndState(TAcrState* state, const CAcnLine* line, AcnActionRecord* extra, AcnRunContext* context);

// The skill a skill-gated id needs, -1 for other ids.
int32_t GetStateSkill(int32_t id);
// The action mark an id of the mark pairs drives, -1 for other ids.
int32_t GetStateActionMark(int32_t id);
// The flag a plain flag-marker id raises while it runs, -1 for other ids.
int32_t GetStateMarkerFlag(int32_t id);
