// The per-player input states polled from engine devices that the tests set
// directly: pad buttons and sticks, keyboard keys and the mouse.
#include <gtest/gtest.h>

#include <vector>

#include "Framework/ZodivFrameworkInputDevice.h"
#include "Framework/ZodivFrameworkInputMapper.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "Keyboard.h"
#include "Mouse.h"
#include "PadSlot.h"

namespace {

using namespace Zodiv::PFramework;

constexpr float kDt = 1.0f / 60.0f;

// A pad whose buttons and sticks the test writes.
class TestPad final : public PInputDevicePad {
public:
    TestPad() : PInputDevicePad(platform::input::DIDEVICEINSTANCEA{}) {
        for (int32_t axis = 0; axis < 4; ++axis) {
            m_sticks[axis].m_deadZone = PInputMapper::STICK_DEAD_ZONE;
            m_stickChannels[axis] = &m_sticks[axis];
        }
    }
    ~TestPad() override {
        for (PInputChannel*& channel : m_stickChannels) channel = nullptr;
    }
    void poll() override {}
    void Button(int32_t k, bool down) { m_recordedButtons[k] = down ? 1 : 0; }
    void Stick(int32_t axis, float value) { m_sticks[axis].m_value = value; }

    PInputChannel m_sticks[4];
};

// Key ids of the game (engine channel 27 + id).
enum : int32_t { KEY_A = 1, KEY_D = 4, KEY_I = 9, KEY_K = 11, KEY_W = 23 };

class PlayerInput : public ::testing::Test {
protected:
    void SetUp() override {
        CloseState = 0;
        vor::InitInputAssignment();
        vor::SetKeyConfigEnabled(false);
        m_mapper.m_keyboards[0] = &m_keyboardDevice;
        m_keyboard.Init();
        vor::RegisterKeyboard(&m_keyboard);
        m_mouse.Init();
        vor::RegisterMouse(&m_mouse);
        for (int32_t slot = 0; slot < vor::PAD_SLOT_COUNT; ++slot) {
            m_slots[slot].Init(slot, &m_keyboard);
            if (slot < 4) m_mapper.m_pads[slot] = &m_pads[slot];
            vor::RegisterPadSlot(slot, &m_slots[slot].m_game, &m_slots[slot].m_unmapped, &m_slots[slot].m_system);
        }
        SetOutputRect({0, 0, 1024, 576});
    }
    void TearDown() override {
        for (int32_t slot = 0; slot < vor::PAD_SLOT_COUNT; ++slot) vor::RegisterPadSlot(slot, nullptr, nullptr, nullptr);
        vor::RegisterKeyboard(nullptr);
        vor::RegisterMouse(nullptr);
        vor::SetKeyConfigEnabled(false);
        vor::InitInputAssignment();
        CloseState = 0;
        SetOutputRect({0, 0, 0, 0});
        for (PInputDevicePad*& pad : m_mapper.m_pads) pad = nullptr;
        m_mapper.m_keyboards[0] = nullptr;
    }

    // The application's order: keyboard, mouse, pad slot 0, then the others.
    void Poll(float dt = kDt) {
        m_keyboard.Poll(m_mapper);
        m_mouse.Poll(m_mapper);
        for (vor::PadSlot& slot : m_slots) slot.Poll(m_mapper, dt);
    }
    void Key(int32_t id, bool down) { m_keyboardDevice.m_recordedKeys[27 + id - 28] = down ? 1 : 0; }

    PInputMapper m_mapper;
    PInputDeviceKeyboard m_keyboardDevice{nullptr};
    TestPad m_pads[4];
    vor::KeyboardState m_keyboard;
    vor::MouseState m_mouse;
    vor::PadSlot m_slots[vor::PAD_SLOT_COUNT];
};

TEST_F(PlayerInput, FourPlayersReadTheirOwnPadAndTheSharedKeyboard) {
    for (int32_t player = 0; player < 4; ++player) m_pads[player].Button(player, true);
    Key(KEY_K, true);  // logical bit 1 for every slot
    Poll();
    for (int32_t player = 0; player < 4; ++player) {
        const vor::Pad pad = vor::GetPad(player);
        const uint32_t expected = (1u << player) | 0x2u;
        EXPECT_EQ(pad.GetHeld(), expected) << player;
        EXPECT_EQ(pad.GetPressed(), expected) << player;
        EXPECT_EQ(pad.GetRepeat(), expected) << player;
        EXPECT_EQ(vor::GetUnmappedPad(player).GetHeld(), expected) << player;
    }
    EXPECT_EQ(vor::GetPad(4).GetHeld(), 0x2u);  // no pad, the keyboard still counts

    // Pad 1's A button and the key both hold bit 1: releasing one keeps it.
    Key(KEY_K, false);
    Poll();
    EXPECT_EQ(vor::GetPad(1).GetHeld(), 0x2u);
    EXPECT_EQ(vor::GetPad(1).GetReleased(), 0u);
    EXPECT_EQ(vor::GetPad(0).GetHeld(), 0x1u);
    EXPECT_EQ(vor::GetPad(0).GetReleased(), 0x2u);
    EXPECT_EQ(vor::GetPad(0).GetPressed(), 0u);
    m_pads[1].Button(1, false);
    Poll();
    EXPECT_EQ(vor::GetPad(1).GetReleased(), 0x2u);

    EXPECT_TRUE(vor::GetKeyboard(0).IsReleased(KEY_K) == false);
    Key(KEY_I, true);
    Key(KEY_D, true);
    Poll();
    int32_t first = 0;
    ASSERT_TRUE(vor::GetKeyboard(0).GetFirstPressed(&first));
    EXPECT_EQ(first, KEY_D);
    EXPECT_TRUE(vor::GetKeyboard(0).IsHeld(KEY_I));
    EXPECT_FALSE(vor::GetKeyboard(1).IsHeld(KEY_I));
}

TEST_F(PlayerInput, HeldButtonsRepeatInTheirRhythm) {
    struct Case {
        const char* name;
        int32_t button;  // pad button, or -1 for the left stick pushed right
        uint32_t bit;
        bool repeats;
    };
    const Case cases[] = {
        {"D-pad right", 13, 0x2000, true},
        {"RB", 5, 0x20, true},
        {"A", 1, 0x2, false},
        {"left stick right", -1, vor::PAD_LSTICK_RIGHT, false},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.button >= 0) m_pads[0].Button(c.button, true);
        else m_pads[0].Stick(0, 0.9f);
        std::vector<int32_t> frames;
        for (int32_t frame = 0; frame < 30; ++frame) {  // 0.5 s
            Poll();
            if (vor::GetPad(0).IsRepeat(c.bit)) frames.push_back(frame);
        }
        // Pressed on the first frame, then 0.35 s later, then every 0.05 s.
        const std::vector<int32_t> expected = c.repeats ? std::vector<int32_t>{0, 21, 24, 27} : std::vector<int32_t>{0};
        EXPECT_EQ(frames, expected) << c.name;
        if (c.button >= 0) m_pads[0].Button(c.button, false);
        else m_pads[0].Stick(0, 0.0f);
        Poll();
        EXPECT_EQ(vor::GetPad(0).GetReleased(), c.bit) << c.name;
        EXPECT_EQ(m_slots[0].m_repeatTimer, 0.0f) << c.name;
        TearDown();
    }
}

TEST_F(PlayerInput, DigitalDirectionsForceFullDeflection) {
    Key(KEY_W, true);
    Poll();
    EXPECT_EQ(vor::GetPad(0).GetHeld(), vor::PAD_LSTICK_UP);
    EXPECT_EQ(vor::GetPad(0).GetLeftStickY(), -1.0f);
    EXPECT_EQ(vor::GetUnmappedPad(0).GetHeld(), vor::PAD_LSTICK_UP);
    EXPECT_EQ(vor::GetUnmappedPad(0).GetLeftStickY(), -1.0f);

    // Down-left: left y wins over left x.
    Key(KEY_W, false);
    m_pads[0].Stick(0, -0.7f);
    m_pads[0].Stick(1, 0.8f);
    Poll();
    int32_t code = 0;
    ASSERT_TRUE(vor::GetPad(0).GetStickDirection(&code));
    EXPECT_EQ(code, 19);
    EXPECT_FALSE(vor::GetPad(0).GetStickDirection(nullptr));
    EXPECT_EQ(vor::GetPad(0).GetHeld(), vor::PAD_LSTICK_DOWN | vor::PAD_LSTICK_LEFT);
    uint32_t mask = 0;
    EXPECT_FALSE(vor::GetPad(0).GetFirstPressed(&mask));  // stick bits are beyond bit 17
    m_pads[0].Button(9, true);
    m_pads[0].Button(4, true);
    Poll();
    ASSERT_TRUE(vor::GetPad(0).GetFirstPressed(&mask));
    EXPECT_EQ(mask, 0x10u);
}

TEST_F(PlayerInput, MouseButtonsPositionAndDrag) {
    SetOutputRect({100, 50, 512, 288});  // the picture at half size, offset
    m_mapper.m_mouseX = 356;
    m_mapper.m_mouseY = 194;
    m_mapper.m_mouseWheel = 240;
    m_mapper.m_mouseLeftDown = 1;
    m_mapper.m_mouseDeltaX = 3;
    Poll();
    const vor::Mouse mouse = vor::GetMouse(0);
    EXPECT_EQ(mouse.IsHeld(1), 1u);
    EXPECT_EQ(mouse.IsPressed(1), 1u);
    EXPECT_EQ(mouse.IsTrigger(1), 1u);
    EXPECT_EQ(mouse.GetX(), 512);
    EXPECT_EQ(mouse.GetY(), 288);
    EXPECT_EQ(mouse.GetWheel(), 2);
    EXPECT_TRUE(mouse.HasMoved());

    // A drag with the first button turns the right stick by a full deflection per axis.
    m_mapper.m_mouseX = 400;
    m_mapper.m_mouseY = 194;
    m_mapper.m_mouseRightDown = 1;
    m_pads[0].Stick(2, 0.9f);
    Poll();
    EXPECT_EQ(mouse.GetPrevX(), 512);
    EXPECT_EQ(mouse.IsPressed(3), 2u);
    // The stick's own deflection already counts as a full one: the sum is not limited.
    EXPECT_EQ(vor::GetPad(0).GetRightStickX(), 2.0f);
    EXPECT_EQ(vor::GetPad(0).GetRightStickY(), 0.0f);
    EXPECT_EQ(vor::GetPad(3).GetRightStickX(), 1.0f);

    m_mapper.m_mouseLeftDown = 0;
    Poll();
    EXPECT_EQ(mouse.IsReleased(1), 1u);
    EXPECT_EQ(vor::GetPad(3).GetRightStickX(), 0.0f);
}

TEST_F(PlayerInput, WhileTheExitWindowAsksOnlyTheSystemStatesSeeInput) {
    for (int32_t closeState : {1, 2}) {
        SetUp();
        m_pads[0].Button(1, true);
        m_pads[1].Button(1, true);
        Key(KEY_K, true);
        m_mapper.m_mouseLeftDown = 1;
        CloseState = closeState;
        Poll();
        EXPECT_EQ(vor::GetPad(0).IsPressed(0xFFFFFFFF), 0u) << closeState;
        EXPECT_EQ(vor::GetPad(0).IsSystemPressed(0x2), 0x2u) << closeState;
        EXPECT_EQ(vor::GetUnmappedPad(0).GetHeld(), 0u) << closeState;  // keeps its last values
        EXPECT_FALSE(vor::GetKeyboard(0).IsPressed(KEY_K)) << closeState;
        EXPECT_TRUE(vor::GetKeyboard(0).IsSystemPressed(KEY_K)) << closeState;
        EXPECT_EQ(vor::GetMouse(0).IsPressed(1), 0u) << closeState;
        EXPECT_EQ(vor::GetMouse(0).IsSystemPressed(1), 1u) << closeState;
        // Other slots keep playing, without the keyboard.
        EXPECT_EQ(vor::GetPad(1).GetPressed(), 0x2u) << closeState;
        EXPECT_EQ(vor::GetPad(1).IsSystemPressed(0xFFFFFFFF), 0u) << closeState;

        CloseState = 0;
        Poll();
        EXPECT_EQ(vor::GetPad(0).IsSystemPressed(0xFFFFFFFF), 0u) << closeState;
        EXPECT_EQ(vor::GetPad(0).GetPressed(), 0x2u) << closeState;
        TearDown();
    }
}

TEST_F(PlayerInput, VibrationRequestsDriveTheMotorsForTheirTime) {
    vor::Pad pad = vor::GetPad(2);
    // No time: the motors get their levels once and the request ends in the same poll.
    pad.SetVibration(0.5f, 1.0f, 0.0f);
    Poll();
    EXPECT_EQ(m_pads[2].m_vibration[0], 1);
    EXPECT_EQ(m_pads[2].m_vibration[1], 1);
    EXPECT_EQ(m_slots[2].m_game.m_vibrationMode, 0);

    pad.StopVibration();
    Poll();
    EXPECT_EQ(m_pads[2].m_vibration[0], 0);

    pad.SetVibration(0.0f, 0.8f, 0.05f);
    Poll();
    EXPECT_EQ(m_pads[2].m_vibration[0], 1);
    EXPECT_EQ(m_pads[2].m_vibration[1], 0);
    EXPECT_EQ(m_slots[2].m_game.m_vibrationMode, 2);
    int32_t frames = 0;
    while (m_slots[2].m_game.m_vibrationMode != 0 && frames < 10) {
        Poll();
        ++frames;
    }
    EXPECT_EQ(frames, 4);  // three frames of counting down, then the stop
    EXPECT_EQ(m_pads[2].m_vibration[0], 0);
    EXPECT_EQ(m_slots[2].m_game.m_vibrationSeconds, 0.0f);
    EXPECT_EQ(m_slots[3].m_game.m_vibrationMode, 0);
}

TEST_F(PlayerInput, CustomAssignmentReadsThePlayersTables) {
    vor::InputAssignment& tables = vor::GetInputAssignment();
    tables.m_pad[1][1] = 2;   // player 2: B gives logical bit 1
    tables.m_pad[1][2] = 1;
    tables.m_pad[1][18] = 19;  // the left stick's up and down swapped
    tables.m_pad[1][19] = 18;
    tables.m_key[0][1] = KEY_A;
    m_slots[1].m_playerRow = 1;

    m_pads[1].Button(2, true);
    m_pads[1].Stick(1, 0.9f);
    Key(KEY_A, true);
    Poll();
    // Off: defaults.
    EXPECT_EQ(vor::GetPad(1).GetHeld(), 0x4u | vor::PAD_LSTICK_DOWN | vor::PAD_LSTICK_LEFT);

    vor::SetKeyConfigEnabled(true);
    Poll();
    // A is now bit 1 through the keyboard's table, B bit 1 through the pad's,
    // the stick pushed down gives "up" and loses its analog value to the
    // digital direction.
    EXPECT_EQ(vor::GetPad(1).GetHeld() & 0x7u, 0x2u);
    EXPECT_TRUE(vor::GetPad(1).IsHeld(vor::PAD_LSTICK_UP));
    EXPECT_FALSE(vor::GetPad(1).IsHeld(vor::PAD_LSTICK_DOWN));
    EXPECT_EQ(vor::GetPad(1).GetLeftStickY(), -1.0f);
    EXPECT_EQ(vor::GetUnmappedPad(1).GetHeld() & 0x7u, 0x4u);
}

}  // namespace
