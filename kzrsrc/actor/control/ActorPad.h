#pragma once
// Virtual pads: what controllers and the action component read instead of
// the player's pad, so that pad input, an AI partner and scripted input look
// alike. A person pad turns one per-player input slot into button records
// with timings, a stick history with rotation and double-flick detection,
// and a frame of command bits; a partner pad is a short queue of frames its
// logic writes.
#include <cstdint>

struct CInputCommand;

enum : int32_t {
    PAD_BUTTONS = 18,
    PAD_BUTTON_ALL = 18,  // the twelve action buttons 0-7 and 12-15
    PAD_LEFT_STICK = 10,
    PAD_RIGHT_STICK = 11,
    PAD_HISTORY = 30,
    PAD_PARTNER_FRAMES = 12,
    PAD_COMMAND_BYTES = 14,
    PAD_COMMAND_BITS = 111,
    PAD_NO_COMMAND = 111,
};

// Flags of a button record.
enum : uint8_t {
    PAD_BUTTON_ENABLED = 0x01,
    PAD_BUTTON_PRESSED_NOW = 0x02,
    PAD_BUTTON_RELEASE_CONSUMED = 0x04,
    PAD_BUTTON_PRESS_MARK = 0x08,
};

// Flags of a person pad.
enum : uint8_t {
    PAD_STICK_ROTATED = 0x01,
    PAD_FLICK_ARMED = 0x02,
    PAD_DOUBLE_FLICK = 0x04,
    PAD_ACTIVE = 0x08,
};

struct CPadButton {
    uint64_t m_mask;
    uint64_t m_held;
    uint64_t m_pressed;
    uint64_t m_prevHeld;
    int32_t m_index;
    float m_heldTime;
    float m_prevHeldTime;
    float m_releasedHeldTime;
    float m_repeatGuard;
    float m_tapCounter;
    float m_stickX;
    float m_stickY;
    float m_stickZ;
    uint8_t m_flags;

    // Everything but the mask, index and enabled bit.
    void ClearState();
};

struct CPadFrame {
    uint8_t m_commands[PAD_COMMAND_BYTES];
    CPadButton m_stick;
    uint8_t m_flag;

    // Zero the command bits, then set bit 0.
    void Clear();
    CPadFrame& Cleared() {
        Clear();
        return *this;
    }
    bool TestCommand(int32_t n) const;
    static void SetCommand(uint8_t* commands, int32_t n, bool on);
};

class CActorPad {
public:
    CActorPad() = default;
    virtual ~CActorPad() = default;
    CActorPad(const CActorPad&) = delete;
    CActorPad& operator=(const CActorPad&) = delete;

    virtual bool IsStickRotated() const { return false; }
    virtual int32_t GetFlickDirection() const { return 5; }
    virtual int32_t GetDashDirection() const { return 5; }
    virtual void Reset() {}
    virtual void EndFrame(bool /*clearHistory*/) {}
    // Frame time in seconds; the mark is stored with every press.
    virtual void Update(float /*dt*/, bool /*mark*/) {}
    virtual void EvaluateCommands() {}
    virtual void ApplyDirection() {}
    virtual bool IsCancelPressed() const { return false; }
    virtual bool IsDecideHeld() const { return false; }
    virtual bool IsDecideReleased() const { return false; }
    virtual bool IsDecidePressedNow() const { return false; }
    virtual bool IsDecideHeldNow() const { return false; }
    virtual bool IsAnyActionPressed() const { return false; }
    virtual void TrackHeldTime(int32_t) {}
    virtual void ResetLongestHold() {}
    virtual float GetLongestHold() const { return 0.0f; }
    virtual bool WatchButton(int32_t) { return false; }
    virtual bool IsWatching() const { return false; }
    virtual void ClearWatch() {}
    virtual void EnableButtons(int32_t) {}
    virtual void DisableButtons(int32_t) {}
    virtual void EnableButton(int32_t) {}
    virtual void DisableButton(int32_t) {}
    virtual bool IsHeldAtLeast(float, int32_t) const { return false; }
    virtual bool IsPressed(int32_t) const { return false; }
    virtual bool IsHeld(int32_t) const { return false; }
    virtual bool IsReleased(int32_t) const { return false; }
    virtual bool IsPressedOrLongHeld(int32_t) const { return false; }
    virtual bool IsMashing(int32_t) const { return false; }
    virtual float GetStickTilt(int32_t) const { return 0.0f; }
    virtual float GetStickUp(int32_t) const { return 0.0f; }
    virtual float GetStickDown(int32_t) const { return 0.0f; }
    virtual float GetStickLeft(int32_t) const { return 0.0f; }
    virtual float GetStickRight(int32_t) const { return 0.0f; }
    virtual float GetHeldTime(int32_t) const { return 0.0f; }
    virtual float GetReleasedHeldTime(int32_t) const { return 0.0f; }
    virtual bool HeldTimeCrossed(int32_t, float, float) const { return false; }
    virtual bool IsTapped(int32_t) const { return false; }
    virtual bool IsSticksPressed(float) const { return false; }  // buttons 10 and 11
    virtual bool IsCircleTrianglePressed(float) const { return false; }  // 2 and 3
    virtual bool IsSquareCrossPressed(float) const { return false; }  // 0 and 1
    virtual bool IsCircleTriangleHeldTogether(float) const { return false; }
    virtual void SetPadValue(float) {}
    virtual float GetPadValue() const { return 0.0f; }
    virtual CPadFrame* GetFrame() { return nullptr; }
    virtual float GetStickTime() const { return 0.0f; }
    virtual bool IsStickTimeCrossing(float) const { return false; }
    // The release of button b no longer counts (step effects of commands).
    virtual void ConsumeRelease(int32_t) {}
    // Whether the last press of b came with the mark set.
    virtual bool HasPressMark(int32_t) const { return false; }

    bool TestInputCommand(const CInputCommand* command);
    bool TestCommandBit(int32_t n);
    void SetCommandBit(int32_t n, bool on);
    void SetFrameFlag(bool on);
    bool IsFrameFlagged();
    void SetFrameStick(float x, float y, float z);
    void CopyFrame(CActorPad& other);
    bool IsStickTilted();
    bool IsStickTiltAtMost(float value);
    bool IsStickTiltAbove(float value);
    // The frame stick as a ground vector (-x, 0, -y).
    void GetStickVector(float out[3]);
    bool IsStickFlick(float seconds) const;
    bool IsStickFlickTo(int32_t code, float seconds) const;

    // Keypad codes written by the controllers: the first follows the stick on
    // screen, the second relative to the actor's facing.
    int32_t m_direction[2] = {5, 5};

private:
    float GetFrameTilt();
};

class CPersonPad : public CActorPad {
public:
    // Reads the per-player input slot (0 is player 1).
    explicit CPersonPad(int32_t slot);

    bool IsStickRotated() const override { return (m_flags & PAD_STICK_ROTATED) != 0; }
    int32_t GetFlickDirection() const override { return m_flickDirection; }
    int32_t GetDashDirection() const override { return m_dashDirection; }
    void Reset() override;
    void EndFrame(bool clearHistory) override;
    void Update(float dt, bool mark) override;
    void EvaluateCommands() override;
    bool IsCancelPressed() const override;
    bool IsDecideHeld() const override;
    bool IsDecideReleased() const override;
    bool IsDecidePressedNow() const override;
    bool IsDecideHeldNow() const override;
    bool IsAnyActionPressed() const override;
    void TrackHeldTime(int32_t b) override;
    void ResetLongestHold() override { m_longestHold = 0.0f; }
    float GetLongestHold() const override { return m_longestHold; }
    bool WatchButton(int32_t b) override;
    bool IsWatching() const override { return m_watched != nullptr; }
    void ClearWatch() override { m_watched = nullptr; }
    void EnableButtons(int32_t b) override;
    void DisableButtons(int32_t b) override;
    void EnableButton(int32_t b) override;
    void DisableButton(int32_t b) override;
    bool IsHeldAtLeast(float time, int32_t b) const override;
    bool IsPressed(int32_t b) const override;
    bool IsHeld(int32_t b) const override;
    bool IsReleased(int32_t b) const override;
    bool IsPressedOrLongHeld(int32_t b) const override;
    bool IsMashing(int32_t b) const override;
    float GetStickTilt(int32_t b) const override;
    float GetStickUp(int32_t b) const override;
    float GetStickDown(int32_t b) const override;
    float GetStickLeft(int32_t b) const override;
    float GetStickRight(int32_t b) const override;
    float GetHeldTime(int32_t b) const override;
    float GetReleasedHeldTime(int32_t b) const override;
    bool HeldTimeCrossed(int32_t b, float from, float to) const override;
    bool IsTapped(int32_t b) const override;
    bool IsSticksPressed(float frames) const override { return IsPairPressed(10, 11, frames); }
    bool IsCircleTrianglePressed(float frames) const override { return IsPairPressed(2, 3, frames); }
    bool IsSquareCrossPressed(float frames) const override { return IsPairPressed(0, 1, frames); }
    bool IsCircleTriangleHeldTogether(float frames) const override;
    void SetPadValue(float value) override { m_padValue = value; }
    float GetPadValue() const override { return m_padValue; }
    CPadFrame* GetFrame() override { return &m_frame; }
    float GetStickTime() const override { return m_stickTime; }
    bool IsStickTimeCrossing(float t) const override { return m_prevStickTime <= t && t < m_stickTime; }
    void ConsumeRelease(int32_t b) override;
    bool HasPressMark(int32_t b) const override;

    void SetActive(bool on);
    const CPadButton& GetButton(int32_t b) const { return m_buttons[b]; }
    int32_t GetHistoryEntry(int32_t age) const;

private:
    enum FlickState : int32_t { FLICK_IDLE, FLICK_ARMED, FLICK_WAITING };

    bool Valid(int32_t b) const { return b >= 0 && b < PAD_BUTTONS; }
    bool IsPairPressed(int32_t a, int32_t b, float frames) const;
    void SetEnabled(int32_t b, bool on);
    void UpdateHistory();
    void RunFlick(float dt);
    void RunFlickTimer(float dt);
    void ClearHistory();

    CPadFrame m_frame;
    CPadButton m_buttons[PAD_BUTTONS];
    int32_t m_history[PAD_HISTORY] = {};
    CPadButton* m_watched = nullptr;
    FlickState m_flickState = FLICK_IDLE;
    int32_t m_flickDirection = 5;
    int32_t m_dashDirection = 5;
    int32_t m_slot;
    int32_t m_historyIndex = 0;
    float m_flickTimer = -1.0f;
    float m_longestHold = 0.0f;
    float m_stickTime = 0.0f;
    float m_prevStickTime = 0.0f;
    float m_padValue = 0.0f;
    float m_leftRaw[2] = {};
    uint8_t m_flags = PAD_ACTIVE;
};

class CPartnerPad : public CActorPad {
public:
    CPartnerPad();
    void Reset() override;
    void EvaluateCommands() override { m_index = (m_index + 1) % PAD_PARTNER_FRAMES; }
    void ApplyDirection() override;
    CPadFrame* GetFrame() override { return &m_frames[m_index]; }
    int32_t GetIndex() const { return m_index; }

private:
    CPadFrame m_frames[PAD_PARTNER_FRAMES];
    int32_t m_index = 0;
};

// Keypad code of a ground vector: 8 ahead (z < 0), 2 behind, 4 and 6 by x.
int32_t PadDirectionCode(float x, float z);
int32_t PadDirectionCodeZ(float z);
