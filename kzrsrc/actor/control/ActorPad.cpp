/*
 * Samples an input slot into button records, derives timings and stick gestures from them, and
 * answers questions about the result through a virtual pad interface. Each Update refreshes the
 * records, then feeds the left stick to the turn history and the double-flick state machine, and
 * finally shapes it and copies it into the pad's frame. Queries read those records until the next
 * Update, while EndFrame drops the press flags gathered since the last one. Held times count
 * sixtieths of a second, but stick and flick times count seconds. The frame operations work for
 * both kinds of pad, because they reach the frame only through GetFrame and accept a null one.
 */
#include "ActorPad.h"

#include <cmath>
#include <cstring>

#include "InputCommand.h"
#include "OptionSettings.h"
#include "Pad.h"

namespace {

// The twelve action buttons.
const int32_t kActionButtons[12] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15};

// Moves 80% of the remaining way on each call, whatever the frame time: from 0 towards 1 it gives
// 0.8, 0.96, 0.992.
float Smooth(float v, float n) {
    return v + (n - v) * 0.8f;
}

// Rescales what lies beyond the dead zone so that the output starts at 0 without a jump. An input
// of 0.7 gives 0.477 / 0.477 = 1, so callers clamp to 0.7 first to stay within -1..1.
float DeadZone(float v) {
    const float a = std::fabs(v);
    if (a <= 0.223f) return 0.0f;
    const float shaped = (a - 0.223f) / 0.477f;
    return v < 0.0f ? -shaped : shaped;
}

float Clamp07(float v) {
    return v < -0.7f ? -0.7f : (v > 0.7f ? 0.7f : v);
}

// Negative y is up. For x = 0.5, y = -0.5 the column is 1 and the row -1, giving 5 + 1 + 3 = 9; a
// centred stick gives 5.
int32_t StickCode(float x, float y) {
    const int32_t column = x >= 0.3f ? 1 : (x <= -0.3f ? -1 : 0);
    const int32_t row = y <= -0.3f ? -1 : (y >= 0.3f ? 1 : 0);
    // Keypad: 7 8 9 on top, 1 2 3 below.
    return 5 + column - 3 * row;
}

// Allowed next older codes of a turning run, per sense; 0 ends a list.
const int32_t kTurnFirst[10][4] = {
    {0}, {4, 7, 0}, {4, 1, 7, 0}, {2, 1, 0}, {8, 7, 9, 0}, {0}, {2, 3, 1, 0}, {8, 9, 0}, {6, 9, 3, 0}, {6, 3, 0},
};
// The first table holds counterclockwise motion as played, this one clockwise. From 8 the older
// code may be 4, 7 or 1, so a fast stick may skip positions; diagonals accept only two older
// codes. No pair is in both tables, so one match settles the sense.
const int32_t kTurnSecond[10][4] = {
    {0}, {2, 3, 0}, {6, 3, 9, 0}, {6, 9, 0}, {2, 1, 3, 0}, {0}, {8, 9, 7, 0}, {4, 1, 0}, {4, 7, 1, 0}, {8, 7, 0},
};

// The range check protects the table index; the row for 5 is empty, so neutral never matches.
bool Turns(const int32_t (*table)[4], int32_t from, int32_t to) {
    if (from < 1 || from > 9) return false;
    for (const int32_t* c = table[from]; *c != 0; ++c)
        if (*c == to) return true;
    return false;
}

}  // namespace

void CPadButton::ClearState() {
    m_held = m_pressed = m_prevHeld = 0;
    m_heldTime = m_prevHeldTime = m_releasedHeldTime = 0.0f;
    m_repeatGuard = m_tapCounter = 0.0f;
    m_stickX = m_stickY = m_stickZ = 0.0f;
    m_flags &= PAD_BUTTON_ENABLED;
}

void CPadFrame::Clear() {
    std::memset(m_commands, 0, sizeof(m_commands));
    m_commands[0] = 1;
}

// Bit n sits in byte n / 8, so 13 is bit 5 of byte 1. PAD_NO_COMMAND equals the bit count and
// therefore always tests false and is ignored when set.
bool CPadFrame::TestCommand(int32_t n) const {
    if (n < 0 || n >= PAD_COMMAND_BITS) return false;
    return (m_commands[n / 8] >> (n % 8) & 1) != 0;
}

void CPadFrame::SetCommand(uint8_t* commands, int32_t n, bool on) {
    if (n < 0 || n >= PAD_COMMAND_BITS) return;
    const uint8_t bit = static_cast<uint8_t>(1u << (n % 8));
    if (on)
        commands[n / 8] |= bit;
    else
        commands[n / 8] &= static_cast<uint8_t>(~bit);
}

// --- CActorPad frame operations ------------------------------------------

bool CActorPad::TestInputCommand(const CInputCommand* command) {
    CPadFrame* frame = GetFrame();
    return command != nullptr && frame != nullptr && command->IsSatisfied(*frame);
}

bool CActorPad::TestCommandBit(int32_t n) {
    CPadFrame* frame = GetFrame();
    return frame != nullptr && frame->TestCommand(n);
}

void CActorPad::SetCommandBit(int32_t n, bool on) {
    if (CPadFrame* frame = GetFrame()) CPadFrame::SetCommand(frame->m_commands, n, on);
}

// Touches bit 0 alone and preserves the rest of the byte.
void CActorPad::SetFrameFlag(bool on) {
    CPadFrame* frame = GetFrame();
    if (frame == nullptr) return;
    frame->m_flag = static_cast<uint8_t>(on ? frame->m_flag | 1 : frame->m_flag & ~1);
}

bool CActorPad::IsFrameFlagged() {
    CPadFrame* frame = GetFrame();
    return frame != nullptr && (frame->m_flag & 1) != 0;
}

// Changes only the frame's copy. On an active person pad the next Update measures stick time from
// these values and then overwrites them with the real stick.
void CActorPad::SetFrameStick(float x, float y, float z) {
    CPadFrame* frame = GetFrame();
    if (frame == nullptr) return;
    frame->m_stick.m_stickX = x;
    frame->m_stick.m_stickY = y;
    frame->m_stick.m_stickZ = z;
}

// Copies command bits, stick record and flag together. On a partner pad only the frame at the
// current index takes part.
void CActorPad::CopyFrame(CActorPad& other) {
    CPadFrame* mine = GetFrame();
    CPadFrame* theirs = other.GetFrame();
    if (mine != nullptr && theirs != nullptr && mine != theirs) *mine = *theirs;
}

// Takes the larger axis, not the vector length: (0.6, 0.8) gives 0.8. Without a frame the tilt
// counts as 0, so IsStickTiltAtMost(0) is then true.
float CActorPad::GetFrameTilt() {
    CPadFrame* frame = GetFrame();
    if (frame == nullptr) return 0.0f;
    return std::fmax(std::fabs(frame->m_stick.m_stickX), std::fabs(frame->m_stick.m_stickY));
}

bool CActorPad::IsStickTilted() {
    return GetFrameTilt() != 0.0f;
}

bool CActorPad::IsStickTiltAtMost(float value) {
    return GetFrameTilt() <= value;
}

bool CActorPad::IsStickTiltAbove(float value) {
    return GetFrameTilt() > value;
}

// Both axes change sign, so a stick pushed up (negative y) gives a positive z.
void CActorPad::GetStickVector(float out[3]) {
    CPadFrame* frame = GetFrame();
    out[0] = frame != nullptr ? -frame->m_stick.m_stickX : 0.0f;
    out[1] = 0.0f;
    out[2] = frame != nullptr ? -frame->m_stick.m_stickY : 0.0f;
}

// A time of 0 means the stick is centred, hence the strict lower bound.
bool CActorPad::IsStickFlick(float seconds) const {
    const float t = GetStickTime();
    return t > 0.0f && t < seconds;
}

bool CActorPad::IsStickFlickTo(int32_t code, float seconds) const {
    return IsStickFlick(seconds) && m_direction[0] == code;
}

// --- CPersonPad -----------------------------------------------------------

CPersonPad::CPersonPad(int32_t slot) : m_slot(slot) {
    std::memset(&m_frame, 0, sizeof(m_frame));
    m_frame.Clear();
    std::memset(m_buttons, 0, sizeof(m_buttons));
    for (int32_t b = 0; b < PAD_BUTTONS; ++b) {
        m_buttons[b].m_index = b;
        m_buttons[b].m_mask = uint64_t{1} << b;
        m_buttons[b].m_flags = PAD_BUTTON_ENABLED;
    }
}

// While inactive, Update returns at once, so the records and timers keep their last values instead
// of being cleared.
void CPersonPad::SetActive(bool on) {
    m_flags = static_cast<uint8_t>(on ? m_flags | PAD_ACTIVE : m_flags & ~PAD_ACTIVE);
}

// Zeroed entries stop the turn scan early, so older motion cannot complete a rotation. PAD_ACTIVE
// is left as it was.
void CPersonPad::ClearHistory() {
    std::memset(m_history, 0, sizeof(m_history));
    m_flags &= static_cast<uint8_t>(~(PAD_STICK_ROTATED | PAD_FLICK_ARMED | PAD_DOUBLE_FLICK));
    m_historyIndex = 0;
    m_direction[0] = m_direction[1] = 5;
    m_flickDirection = m_dashDirection = 5;
    m_flickTimer = -1.0f;
    m_flickState = FLICK_IDLE;
}

// Disabled buttons stay disabled, because ClearState preserves the enabled bit. The raw left stick
// must be zeroed too, or smoothing would resume from the old position.
void CPersonPad::Reset() {
    m_frame.Clear();
    std::memset(&m_frame.m_stick, 0, sizeof(m_frame.m_stick));
    m_frame.m_flag = 0;
    for (CPadButton& button : m_buttons) button.ClearState();
    m_leftRaw[0] = m_leftRaw[1] = 0.0f;
    ClearHistory();
}

// Update only ever sets PAD_BUTTON_PRESSED_NOW, so a press stays flagged over several Updates
// until this call. IsTapped depends on that.
void CPersonPad::EndFrame(bool clearHistory) {
    for (CPadButton& button : m_buttons) button.m_flags &= static_cast<uint8_t>(~PAD_BUTTON_PRESSED_NOW);
    if (clearHistory) ClearHistory();
}

void CPersonPad::Update(float dt, bool mark) {
    if ((m_flags & PAD_ACTIVE) == 0) return;
    const vor::Pad slot = vor::GetPad(m_slot);
    // Converts seconds to sixtieths: a dt of 1/60 counts as 1.
    const float f = dt * 60.0f;
    for (CPadButton& b : m_buttons) {
        if ((b.m_flags & PAD_BUTTON_ENABLED) == 0) continue;
        // m_held still holds the previous Update's state here. A consumed release thus stays
        // suppressed through the Update in which the button goes up, and the flag falls one Update
        // later.
        if ((b.m_held & b.m_mask) == 0) b.m_flags &= static_cast<uint8_t>(~PAD_BUTTON_RELEASE_CONSUMED);
        b.m_prevHeld = b.m_held;
        b.m_held = slot.GetHeld();
        b.m_pressed = slot.GetPressed();
        if (b.m_index == PAD_LEFT_STICK) {
            // Smoothed before shaping: the shaped values never feed back.
            m_leftRaw[0] = Smooth(m_leftRaw[0], slot.GetLeftStickX());
            m_leftRaw[1] = Smooth(m_leftRaw[1], slot.GetLeftStickY());
            b.m_stickX = m_leftRaw[0];
            b.m_stickY = m_leftRaw[1];
        } else if (b.m_index == PAD_RIGHT_STICK) {
            // The right stick is neither clamped nor given a dead zone, so its record can carry
            // the smoothing state itself and may show small non-zero values at rest.
            b.m_stickX = Smooth(b.m_stickX, slot.GetRightStickX());
            b.m_stickY = Smooth(b.m_stickY, slot.GetRightStickY());
        }
        const bool pressed = (b.m_pressed & b.m_mask) != 0;
        const bool held = (b.m_held & b.m_mask) != 0;
        const bool wasHeld = (b.m_prevHeld & b.m_mask) != 0;
        // Each counted press adds 15 up to a cap of 20, and the counter drains by 1 per sixtieth.
        // Presses within the guard period add nothing. At f = 1, pressing every tenth Update gives
        // 15, down to 6, then 20, down to 11, so IsMashing holds from the second press on.
        if (pressed && b.m_repeatGuard <= 0.0f) {
            b.m_repeatGuard = 3.0f;
            b.m_tapCounter = std::fmin(b.m_tapCounter + 15.0f, 20.0f);
        } else {
            b.m_repeatGuard = std::fmax(b.m_repeatGuard - f, 0.0f);
            b.m_tapCounter = std::fmax(b.m_tapCounter - f, 0.0f);
        }
        if (pressed) {
            b.m_flags |= PAD_BUTTON_PRESSED_NOW;
            // The mark follows the latest press, so a press without it clears an earlier one.
            b.m_flags = static_cast<uint8_t>(mark ? b.m_flags | PAD_BUTTON_PRESS_MARK : b.m_flags & ~PAD_BUTTON_PRESS_MARK);
        }
        // At f = 1 a button held for three Updates reads 1, 2, 3. The release then stores 3 in
        // m_releasedHeldTime before both running times return to 0.
        if (held) {
            b.m_prevHeldTime = b.m_heldTime;
            b.m_heldTime += f;
        } else if (wasHeld && (b.m_flags & PAD_BUTTON_RELEASE_CONSUMED) == 0) {
            b.m_releasedHeldTime = b.m_heldTime;
            b.m_flags &= static_cast<uint8_t>(~PAD_BUTTON_PRESS_MARK);
            b.m_heldTime = b.m_prevHeldTime = 0.0f;
        }
    }
    // Must run before the left stick is shaped, since StickCode's 0.3 thresholds apply to the
    // smoothed raw value. On the shaped scale 0.3 would need a raw tilt of about 0.366.
    UpdateHistory();
    // The frame still holds the stick from the previous Update, as the copy comes last. Stick time
    // therefore starts one Update after the tilt first appears.
    if (m_frame.m_stick.m_stickX != 0.0f || m_frame.m_stick.m_stickY != 0.0f) {
        m_prevStickTime = m_stickTime;
        m_stickTime += dt;
    } else {
        m_prevStickTime = m_stickTime = 0.0f;
    }
    RunFlick(dt);

    CPadButton& left = m_buttons[PAD_LEFT_STICK];
    left.m_stickX = DeadZone(Clamp07(left.m_stickX));
    left.m_stickY = DeadZone(Clamp07(left.m_stickY));
    left.m_stickZ = DeadZone(left.m_stickZ);
    // Runs after the button loop so that it sees the fresh held state and ends the watch in the
    // Update of the release.
    if (m_watched != nullptr && (m_watched->m_held & m_watched->m_mask) == 0) m_watched = nullptr;
    m_frame.m_stick = left;
}

// Appends the current code to a ring and walks it from newest to oldest, counting codes that keep
// turning one way. Seven codes, or six turns, make a rotation: 4 7 8 9 6 3 2 read backwards is
// three quarters of a circle. A skipped position still counts as one step.
void CPersonPad::UpdateHistory() {
    const CPadButton& left = m_buttons[PAD_LEFT_STICK];
    m_historyIndex = (m_historyIndex + 1) % PAD_HISTORY;
    m_history[m_historyIndex] = StickCode(left.m_stickX, left.m_stickY);

    m_flags &= static_cast<uint8_t>(~PAD_STICK_ROTATED);
    int32_t steps = 0;
    int32_t last = 0;
    int32_t sense = 0;  // 0 unknown, 1 first, 2 second
    int32_t neutrals = 0;
    for (int32_t age = 0; age < PAD_HISTORY; ++age) {
        // Adding PAD_HISTORY keeps the dividend positive, as a negative one would give a negative
        // index.
        const int32_t code = m_history[(m_historyIndex - age + PAD_HISTORY) % PAD_HISTORY];
        if (code == 0) break;
        if (steps == 0) {
            if (code != 5) {
                steps = 1;
                last = code;
                sense = 0;
                neutrals = 0;
            }
            continue;
        }
        if (code == 5) {
            // Up to ten neutral samples in a row are bridged; the eleventh drops the run, and the
            // scan looks for a new one further back.
            if (++neutrals > 10) steps = 0;
            continue;
        }
        neutrals = 0;
        // Holding one position neither adds to the run nor breaks it.
        if (code == last) continue;
        bool turned = false;
        // Once a sense is set only its own table is tried, so wiggling back and forth cannot add
        // up to a rotation.
        if (sense != 2 && Turns(kTurnFirst, last, code)) {
            sense = 1;
            turned = true;
        } else if (sense != 1 && Turns(kTurnSecond, last, code)) {
            sense = 2;
            turned = true;
        }
        if (turned) {
            ++steps;
        } else {
            // A reversal or a jump to the opposite side restarts the count at this older code,
            // with the sense open again.
            steps = 1;
            sense = 0;
        }
        last = code;
        if (steps >= 7) {
            m_flags |= PAD_STICK_ROTATED;
            break;
        }
    }
}

// The call that takes the timer below zero leaves the state alone; the following call returns
// everything to idle.
void CPersonPad::RunFlickTimer(float dt) {
    if (m_flickTimer < 0.0f) {
        m_flags &= static_cast<uint8_t>(~(PAD_FLICK_ARMED | PAD_DOUBLE_FLICK));
        m_flickDirection = m_dashDirection = 5;
        m_flickState = FLICK_IDLE;
        m_flickTimer = -1.0f;
    } else {
        m_flickTimer -= dt;
    }
}

// Detects two short pushes in the same facing-relative direction: the first push arms, centring
// the stick moves on to waiting, and a second matching push reports the double flick. One 0.25 s
// timer covers the whole sequence. A push counts as fresh only in its first 0.1 s, so holding the
// stick cannot arm again.
void CPersonPad::RunFlick(float dt) {
    const bool fresh = m_stickTime > 0.0f && m_stickTime < 0.1f;
    switch (m_flickState) {
    case FLICK_IDLE:
        // While a double flick is being reported only its timer runs, so no new flick can arm
        // until it expires.
        if ((m_flags & PAD_DOUBLE_FLICK) != 0) {
            RunFlickTimer(dt);
        } else if (fresh) {
            m_flags |= PAD_FLICK_ARMED;
            m_flickDirection = m_direction[1];
            m_flickTimer = 0.25f;
            m_flickState = FLICK_ARMED;
        }
        break;
    case FLICK_ARMED:
        RunFlickTimer(dt);
        // The state is tested again because the timer call may just have returned it to idle.
        if (m_flickState == FLICK_ARMED && m_stickTime <= 0.0f) m_flickState = FLICK_WAITING;
        break;
    case FLICK_WAITING:
        RunFlickTimer(dt);
        // A push in another direction is ignored and leaves the wait running until the timer ends.
        if (m_flickState == FLICK_WAITING && fresh && m_direction[1] == m_flickDirection) {
            m_flags &= static_cast<uint8_t>(~PAD_FLICK_ARMED);
            m_flags |= PAD_DOUBLE_FLICK;
            m_dashDirection = m_flickDirection;
            m_flickDirection = 5;
            m_flickTimer = 0.25f;
            m_flickState = FLICK_IDLE;
        }
        break;
    }
}

// Age 0 is the newest sample. A result of 0 means out of range or not yet filled, while neutral is
// 5.
int32_t CPersonPad::GetHistoryEntry(int32_t age) const {
    if (age < 0 || age >= PAD_HISTORY) return 0;
    return m_history[(m_historyIndex - age + PAD_HISTORY) % PAD_HISTORY];
}

void CPersonPad::EvaluateCommands() {
    EvaluatePadCommands(m_frame, *this);
}

// A non-zero layout option swaps the roles of buttons 4 and 5, here and in the decide queries.
bool CPersonPad::IsCancelPressed() const {
    return IsPressed(GetOptionPadLayout() != 0 ? 5 : 4);
}

bool CPersonPad::IsDecideHeld() const {
    return IsHeld(GetOptionPadLayout() != 0 ? 4 : 5);
}

bool CPersonPad::IsDecideReleased() const {
    return IsReleased(GetOptionPadLayout() != 0 ? 4 : 5);
}

// Asks slot 0 directly instead of the stored records, so the answer does not wait for Update and
// ignores disabled buttons.
bool CPersonPad::IsDecidePressedNow() const {
    return vor::GetPad(0).IsPressed(GetOptionPadLayout() != 0 ? vor::PAD_L1 : vor::PAD_R1) != 0;
}

bool CPersonPad::IsDecideHeldNow() const {
    return vor::GetPad(0).IsHeld(GetOptionPadLayout() != 0 ? vor::PAD_L1 : vor::PAD_R1) != 0;
}

bool CPersonPad::IsAnyActionPressed() const {
    for (int32_t b : kActionButtons)
        if (IsPressed(b)) return true;
    return false;
}

// Call it while the button is down, because a release resets the held time. The maximum lasts
// until ResetLongestHold.
void CPersonPad::TrackHeldTime(int32_t b) {
    if (Valid(b)) m_longestHold = std::fmax(m_longestHold, m_buttons[b].m_heldTime);
}

// Replaces any earlier watch, and a button that is not held clears it. The pointer refers to this
// pad's own array, which is sound because pads cannot be copied.
bool CPersonPad::WatchButton(int32_t b) {
    m_watched = Valid(b) && IsHeld(b) ? &m_buttons[b] : nullptr;
    return IsWatching();
}

// Does no range check, so callers validate b. Disabling wipes the record, and since Update skips
// disabled buttons it stays empty and queries read it as untouched.
void CPersonPad::SetEnabled(int32_t b, bool on) {
    CPadButton& button = m_buttons[b];
    if (on) {
        button.m_flags |= PAD_BUTTON_ENABLED;
    } else if ((button.m_flags & PAD_BUTTON_ENABLED) != 0) {
        button.ClearState();
        button.m_flags = 0;
    }
}

// PAD_BUTTON_ALL lies one past the last valid index, so it cannot be mistaken for a button.
void CPersonPad::EnableButtons(int32_t b) {
    if (b == PAD_BUTTON_ALL) {
        for (int32_t a : kActionButtons) SetEnabled(a, true);
    } else if (Valid(b)) {
        SetEnabled(b, true);
    }
}

void CPersonPad::DisableButtons(int32_t b) {
    if (b == PAD_BUTTON_ALL) {
        for (int32_t a : kActionButtons) SetEnabled(a, false);
    } else if (Valid(b)) {
        SetEnabled(b, false);
    }
}

void CPersonPad::EnableButton(int32_t b) {
    EnableButtons(b);
}

void CPersonPad::DisableButton(int32_t b) {
    DisableButtons(b);
}

// A time of 0 is met even by a button that is up, since its held time is 0.
bool CPersonPad::IsHeldAtLeast(float time, int32_t b) const {
    return Valid(b) && time <= m_buttons[b].m_heldTime;
}

bool CPersonPad::IsPressed(int32_t b) const {
    return Valid(b) && (m_buttons[b].m_mask & m_buttons[b].m_pressed) != 0;
}

bool CPersonPad::IsHeld(int32_t b) const {
    return Valid(b) && (m_buttons[b].m_mask & m_buttons[b].m_held) != 0;
}

// True only between the Update that saw the button go up and the next one.
bool CPersonPad::IsReleased(int32_t b) const {
    if (!Valid(b)) return false;
    const CPadButton& button = m_buttons[b];
    return (button.m_held & button.m_mask) == 0 && (button.m_prevHeld & button.m_mask) != 0 &&
           (button.m_flags & PAD_BUTTON_RELEASE_CONSUMED) == 0;
}

// From 60 sixtieths, one second, it stays true on every Update for as long as the hold lasts.
bool CPersonPad::IsPressedOrLongHeld(int32_t b) const {
    return IsPressed(b) || (Valid(b) && m_buttons[b].m_heldTime >= 60.0f);
}

bool CPersonPad::IsMashing(int32_t b) const {
    return Valid(b) && m_buttons[b].m_tapCounter > 10.0f;
}

float CPersonPad::GetStickTilt(int32_t b) const {
    if (!Valid(b)) return 0.0f;
    return std::fmax(std::fabs(m_buttons[b].m_stickX), std::fabs(m_buttons[b].m_stickY));
}

// The four directional queries return a positive amount for their own side and 0 for the opposite
// one.
float CPersonPad::GetStickUp(int32_t b) const {
    return Valid(b) && m_buttons[b].m_stickY < 0.0f ? -m_buttons[b].m_stickY : 0.0f;
}

float CPersonPad::GetStickDown(int32_t b) const {
    return Valid(b) && m_buttons[b].m_stickY > 0.0f ? m_buttons[b].m_stickY : 0.0f;
}

float CPersonPad::GetStickLeft(int32_t b) const {
    return Valid(b) && m_buttons[b].m_stickX < 0.0f ? -m_buttons[b].m_stickX : 0.0f;
}

float CPersonPad::GetStickRight(int32_t b) const {
    return Valid(b) && m_buttons[b].m_stickX > 0.0f ? m_buttons[b].m_stickX : 0.0f;
}

float CPersonPad::GetHeldTime(int32_t b) const {
    return Valid(b) ? m_buttons[b].m_heldTime : 0.0f;
}

float CPersonPad::GetReleasedHeldTime(int32_t b) const {
    return Valid(b) ? m_buttons[b].m_releasedHeldTime : 0.0f;
}

// Tests whether the last step from p to c touched the window. With 10 and 12, steps 10 to 11 and
// 11 to 12 match, but 9 to 10 does not. The second case covers time that did not advance and also
// accepts c equal to from. The third lets from equal to serve as a single point: with 10 and 10,
// only the step 10 to 11 matches.
bool CPersonPad::HeldTimeCrossed(int32_t b, float from, float to) const {
    if (!Valid(b)) return false;
    const float p = m_buttons[b].m_prevHeldTime;
    const float c = m_buttons[b].m_heldTime;
    return (p < to && c > from) || (p >= c && p < to && c >= from) || (from >= to && p <= to && c > from);
}

bool CPersonPad::IsTapped(int32_t b) const {
    return IsReleased(b) && (m_buttons[b].m_flags & PAD_BUTTON_PRESSED_NOW) != 0;
}

// The later press must fall in this Update, with neither button held longer than frames. At one
// count per Update and a limit of 3, presses two Updates apart read 3 and 1 and pass; three apart
// read 4 and 1 and fail. IsHeld rejects bad indices before the array is read.
bool CPersonPad::IsPairPressed(int32_t a, int32_t b, float frames) const {
    return (IsPressed(a) || IsPressed(b)) && IsHeld(a) && IsHeld(b) && m_buttons[a].m_heldTime <= frames &&
           m_buttons[b].m_heldTime <= frames;
}

// Compares how far apart the holds began, so unlike IsPairPressed it stays true while both are
// down: 20 and 18 differ by 2.
bool CPersonPad::IsCircleTriangleHeldTogether(float frames) const {
    return IsHeld(2) && IsHeld(3) && std::fabs(m_buttons[2].m_heldTime - m_buttons[3].m_heldTime) <= frames;
}

void CPersonPad::ConsumeRelease(int32_t b) {
    if (Valid(b)) m_buttons[b].m_flags |= PAD_BUTTON_RELEASE_CONSUMED;
}

bool CPersonPad::HasPressMark(int32_t b) const {
    return Valid(b) && (m_buttons[b].m_flags & PAD_BUTTON_PRESS_MARK) != 0;
}

// --- CPartnerPad -------------------------------------------------------------

CPartnerPad::CPartnerPad() {
    // Reset does not touch the stick records, so they need zeroing here.
    std::memset(m_frames, 0, sizeof(m_frames));
    Reset();
}

// The current index is kept, so the queue goes on from the same frame.
void CPartnerPad::Reset() {
    for (CPadFrame& frame : m_frames) {
        frame.Clear();
        frame.m_flag = 0;
    }
}

void CPartnerPad::ApplyDirection() {
    SetDirectionCommand(GetFrame()->m_commands, *this);
}

// --- direction codes ---------------------------------------------------------

int32_t PadDirectionCode(float x, float z) {
    // A forward or backward code needs z to be strictly larger than x in size, so ties go to the
    // side: (0.5, -0.5) gives 6 and (0.5, -0.6) gives 8. Diagonals are never returned, and a zero
    // vector gives 5.
    const int32_t side = x < 0.0f ? 4 : (x > 0.0f ? 6 : 5);
    if (z < 0.0f) return std::fabs(z) > std::fabs(x) ? 8 : side;
    if (z > 0.0f) return std::fabs(z) > std::fabs(x) ? 2 : side;
    return side;
}

int32_t PadDirectionCodeZ(float z) {
    return z < 0.0f ? 8 : (z > 0.0f ? 2 : 5);
}
