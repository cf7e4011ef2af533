// Devices and the mapper against the input stand-ins: keys and mouse from
// posted window messages, pads arriving, leaving and keeping their slots,
// button changes recorded across frames.
#include <gtest/gtest.h>

#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkInputDevice.h"
#include "Framework/ZodivFrameworkInputMapper.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "TestSupport.h"
#include "input/InputTesting.h"
#include "win32/Win32Message.h"
#include "win32/Win32Monitor.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv::PFramework;
namespace win = platform::win32;
namespace hw = platform::input::testing;

class InputDevices : public ::testing::Test {
protected:
    void SetUp() override {
        hw::Reset();
        win::testing::ResetWindows();
        win::testing::ClearMessageQueue();
        GetWindowState() = {};
        ASSERT_EQ(CreateFrameworkWindow(&m_record, ""), Zodiv::PE_NOERR);
        m_window = GetGameWindow();
        win::testing::SetForeground(m_window);
        // Handles what setting up the window has posted, so that the first Frame starts with the
        // test's own messages.
        win::testing::DispatchPostedMessages();
    }
    void TearDown() override {
        // The mapper lets go of its devices before the input system ends. The count of live
        // objects is checked before hw::Reset, while it still tells of a device left unreleased.
        m_mapper.terminate();
        TerminateInput();
        win::testing::ClearMessageQueue();
        win::testing::ResetWindows();
        EXPECT_EQ(hw::LiveObjectCount(), 0u);
        hw::Reset();
    }

    // Kept apart from SetUp because the pads connected and the mouse mode chosen before this call
    // decide what gets created.
    void Start() {
        ASSERT_EQ(InitializeInput(), Zodiv::PE_NOERR);
        m_mapper.initialize();
    }
    // One turn of the main loop's input steps.
    void Frame() {
        // The order matters: messages change the device state, polling reads it, the mapper copies
        // it, and the edges are taken last. In another order a change would show up a frame late.
        win::testing::DispatchPostedMessages();
        PollInputDevices();
        m_mapper.update();
        m_mapper.updateButtonEdges();
    }
    PInputDevicePad* Pad(uint32_t slot) const { return m_mapper.m_pads[slot]; }

    PApplication m_app;
    // Points into m_app, which therefore has to be declared first.
    PWindowRecord m_record{&m_app.m_display, nullptr};
    win::HWND m_window = nullptr;
    PInputMapper m_mapper;
    testsupport::CapturedOutput m_output;
};

TEST_F(InputDevices, KeysFromPostedMessagesAreRecordedAtTheirChanges) {
    Start();
    ASSERT_NE(m_mapper.m_keyboards[0], nullptr);
    EXPECT_EQ(m_mapper.m_keyboards[1], nullptr);
    hw::PostKey(m_window, 0x39, true);  // Space: key channel 80
    hw::PostKey(m_window, 0xCB, true);  // left arrow: 91, an extended key
    Frame();
    EXPECT_TRUE(m_mapper.isKeyDown(0, 80));
    EXPECT_TRUE(m_mapper.isKeyDown(0, 91));
    EXPECT_FALSE(m_mapper.isKeyDown(0, 28));
    // Slot 7 has no keyboard, and channel 27 lies just below the first key channel. Both answer
    // false.
    EXPECT_FALSE(m_mapper.isKeyDown(7, 80));
    EXPECT_FALSE(m_mapper.isKeyDown(0, 27));

    // A key a test script writes stays until the real key changes.
    PInputDeviceKeyboard* keyboard = m_mapper.m_keyboards[0];
    // Writes the record of channel 28, the A key, without touching the real key.
    keyboard->m_recordedKeys[28 - 28] = 1;
    Frame();
    EXPECT_TRUE(m_mapper.isKeyDown(0, 28));
    // Releasing Space clears channel 80 alone. Channel 28 stays set because its real key has not
    // changed.
    hw::PostKey(m_window, 0x39, false);
    Frame();
    EXPECT_FALSE(m_mapper.isKeyDown(0, 80));
    EXPECT_TRUE(m_mapper.isKeyDown(0, 28));
    // Scan code 0x1E is the A key. Press and release get a frame each, so that polling sees both
    // changes; the release then clears the value written by hand.
    hw::PostKey(m_window, 0x1E, true);
    Frame();
    hw::PostKey(m_window, 0x1E, false);
    Frame();
    EXPECT_FALSE(m_mapper.isKeyDown(0, 28));
}

TEST_F(InputDevices, TheMouseReportsItsClientPositionMovementAndButtons) {
    Start();
    ASSERT_NE(m_mapper.m_mouse, nullptr);
    EXPECT_EQ(m_mapper.m_mouse->m_absolute, 1);
    win::PostMessageA(m_window, win::WM_MOUSEMOVE, 0, win::MAKELPARAM(40, 30));
    Frame();
    // The first frame reports a movement from 0 to the position.
    EXPECT_EQ(m_mapper.m_mouseX, 40);
    EXPECT_EQ(m_mapper.m_mouseY, 30);
    EXPECT_EQ(m_mapper.m_mouseDeltaX, 40);
    EXPECT_EQ(m_mapper.m_inputActive, 1);
    EXPECT_EQ(m_mapper.getMouseX(), 40u);

    // Inside since the last frame, a click presses.
    win::PostMessageA(m_window, win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(40, 30));
    Frame();
    EXPECT_EQ(m_mapper.m_mouseLeftDown, 1);  // the cursor was inside already since the last frame
    win::PostMessageA(m_window, win::WM_LBUTTONUP, 0, 0);
    // The cast keeps -20 as the low 16 bits of the parameter, and it is read back as a signed
    // number: -20 - 40 gives the movement of -60.
    win::PostMessageA(m_window, win::WM_MOUSEMOVE, 0, win::MAKELPARAM(uint16_t(-20), 30));
    Frame();
    EXPECT_EQ(m_mapper.m_mouseLeftDown, 0);
    EXPECT_EQ(m_mapper.m_mouseDeltaX, -60);
    win::PostMessageA(m_window, win::WM_MOUSEMOVE, 0, win::MAKELPARAM(50, 50));
    // The press arrives in the same frame as the cursor's return. It is not counted yet, but the
    // next frame picks up the button, still held, without a new message.
    win::PostMessageA(m_window, win::WM_RBUTTONDOWN, 0, 0);
    Frame();
    EXPECT_EQ(m_mapper.m_mouseRightDown, 0);  // just came in
    Frame();
    EXPECT_EQ(m_mapper.m_mouseRightDown, 1);
    EXPECT_EQ(m_mapper.m_inputActive, 0);
    // The wheel's amount travels in the high word of the parameter, hence the shift by 16.
    win::PostMessageA(m_window, win::WM_MOUSEWHEEL, win::WPARAM(120) << 16, 0);
    Frame();
    EXPECT_EQ(m_mapper.m_mouseWheel, 120);
}

TEST_F(InputDevices, RelativeMouseSumsItsMovement) {
    // Set before Start, so that the mouse is set up in relative mode.
    m_mapper.m_mouseAbsolute = 0;
    Start();
    // Only gives the starting point. The next move then counts as 13 - 10 = 3 and 6 - 10 = -4.
    win::PostMessageA(m_window, win::WM_MOUSEMOVE, 0, win::MAKELPARAM(10, 10));
    Frame();
    win::PostMessageA(m_window, win::WM_MOUSEMOVE, 0, win::MAKELPARAM(13, 6));
    win::PostMessageA(m_window, win::WM_MBUTTONDOWN, 0, 0);
    Frame();
    EXPECT_EQ(m_mapper.m_mouseDeltaX, 3);
    EXPECT_EQ(m_mapper.m_mouseDeltaY, -4);
    EXPECT_EQ(m_mapper.m_mouseMiddleDown, 1);
    Frame();
    EXPECT_EQ(m_mapper.m_mouseDeltaX, 0);
    // In this mode the position is the sum of the movements, 3 + 0, and not the cursor's place at
    // 13.
    EXPECT_EQ(m_mapper.m_mouseX, 3);
}

TEST_F(InputDevices, WithoutAMouseTheMouseFieldsStayEmpty) {
    // Leaves the keyboard present and takes the mouse away.
    hw::SetSystemDevices(true, false);
    Start();
    Frame();
    EXPECT_EQ(m_mapper.m_mouse, nullptr);
    EXPECT_EQ(m_mapper.m_mouseXChannel, nullptr);
    EXPECT_EQ(m_mapper.m_mouseX, 0);
}

TEST_F(InputDevices, PadsKeepTheirSlotsThroughArrivalRemovalAndReEnumeration) {
    const int first = hw::ConnectPad(hw::PadKind::XInput);
    Start();
    EXPECT_NE(m_output.take().find("Creating new XInput Device: 0\n"), std::string::npos);
    ASSERT_NE(Pad(0), nullptr);
    EXPECT_EQ(Pad(1), nullptr);
    Frame();
    // Start has created the device, but its connection is taken note of and printed by the first
    // frame.
    EXPECT_TRUE(Pad(0)->m_connected);
    EXPECT_NE(m_output.take().find("Controller(0): Controller (0) has been connected.\n"), std::string::npos);

    // A second pad appears at the frame after its arrival; the first keeps slot 0.
    PInputDevicePad* firstPad = Pad(0);
    const int second = hw::ConnectPad(hw::PadKind::DirectInput);
    // Without the arrival message nothing looks for new pads, so slot 1 stays empty although the
    // pad is already plugged in.
    Frame();
    EXPECT_EQ(Pad(1), nullptr);
    win::testing::PostDeviceArrival(m_window);
    Frame();
    EXPECT_EQ(Pad(0), firstPad);
    ASSERT_NE(Pad(1), nullptr);
    EXPECT_EQ(m_output.take().find("Creating new DirectInput Device\n") != std::string::npos, true);

    // Unplugged, the first pad keeps its slot and reads no input.
    hw::DisconnectPad(first);
    Frame();
    EXPECT_FALSE(firstPad->m_connected);
    EXPECT_NE(m_output.take().find("Controller(0): Controller (0) has been disconnected.\n"), std::string::npos);
    // Plugged back in and announced, the known pad is not created again.
    hw::ReconnectPad(first);
    win::testing::PostDeviceArrival(m_window);
    Frame();
    EXPECT_EQ(Pad(0), firstPad);
    EXPECT_TRUE(firstPad->m_connected);
    // The new search meets both known pads again; an empty slot 2 shows that neither was taken for
    // a new one.
    EXPECT_EQ(Pad(2), nullptr);
    EXPECT_EQ(GetPadIndex(Pad(1)), 1);

    // Bit 1 of the mask is button index 1, which is channel 11 + 1 = 12.
    hw::SetPadButtons(second, 0x2);  // button 1: channel 12
    Frame();
    EXPECT_EQ(Pad(1)->m_recordedButtons[1], 1);
    hw::DisconnectPad(second);
    Frame();
    EXPECT_FALSE(Pad(1)->m_connected);
    EXPECT_NE(m_output.take().find("Controller(1): DirectInput Controller has been disconnected.\n"),
              std::string::npos);
}

TEST_F(InputDevices, AFifthXInputPadIsCountedButNotCreated) {
    // The pads get different product ids, 0x0280 to 0x0284. XInput serves four users, so slots 0
    // to 3 fill up and the fifth pad appears only in the count.
    for (int i = 0; i < 5; ++i) hw::ConnectPad(hw::PadKind::XInput, 0x045E, uint16_t(0x0280 + i));
    Start();
    EXPECT_EQ(GetXInputPadCount(), 5u);
    EXPECT_NE(Pad(3), nullptr);
    EXPECT_EQ(Pad(4), nullptr);
}

TEST_F(InputDevices, ButtonChangesAndSticksAcrossFrames) {
    const int pad = hw::ConnectPad(hw::PadKind::XInput);
    Start();
    hw::SetPadButtons(pad, platform::input::XINPUT_GAMEPAD_A | platform::input::XINPUT_GAMEPAD_LEFT_SHOULDER);
    // Stick values are divided by 128 and then by 255: -32768 / 128 = -256, which is slightly
    // beyond -1 after the second step.
    hw::SetPadSticks(pad, -32768, 0, 0, 0);
    Frame();
    PInputDevicePad* device = Pad(0);
    EXPECT_EQ(device->m_recordedButtons[12 - 11], 1);
    EXPECT_EQ(device->m_recordedButtons[15 - 11], 1);
    EXPECT_EQ(m_mapper.m_inputActive, 1);
    // Full left reads -256 / 255.
    EXPECT_FLOAT_EQ(m_mapper.getPadAxis(0, 0), -256.0f / 255.0f);
    // The integer division of -1 by 2 truncates toward zero, so the raw value expected is 0.
    EXPECT_EQ(device->m_records[0].m_rawValue, (-256 + 255) / 2);
    // The mask replaces the whole button state, so leaving out the shoulder button releases it
    // while A stays down.
    hw::SetPadButtons(pad, platform::input::XINPUT_GAMEPAD_A);
    Frame();
    EXPECT_EQ(device->m_recordedButtons[15 - 11], 0);
    EXPECT_EQ(device->m_recordedButtons[12 - 11], 1);
    // A stick pushed up reads negative y: every pad's y grows downward.
    hw::SetPadSticks(pad, 0, 32767, 0, 0);
    Frame();
    EXPECT_LT(m_mapper.getPadAxis(1, 0), -0.9f);
    EXPECT_FLOAT_EQ(m_mapper.getPadAxis(0, 0), 0.0f);
    // Axis 4 is past the four stick axes and slot 18 past the pads; both read 0.
    EXPECT_EQ(m_mapper.getPadAxis(4, 0), 0.0f);
    EXPECT_EQ(m_mapper.getPadAxis(0, 18), 0.0f);
}

TEST_F(InputDevices, TheStickDeadZoneLooksAtBothAxes) {
    const int pad = hw::ConnectPad(hw::PadKind::XInput);
    Start();
    // 0.1f * 255 truncates to 25, so x is 25 * 128 = 3200 and comes back as 25 / 255, about 0.098.
    // The y of 127 * 128 reads as about 0.498, outside the zone, and so lets the small x through
    // in the first case.
    struct Case {
        int x, y;  // in pad units, y upward
        float readX;
    } cases[] = {
        {int(0.1f * 255) * 128, -int(0.5f * 255) * 128, 25.0f / 255.0f},  // the other axis is out: full value
        {int(0.1f * 255) * 128, int(0.1f * 255) * 128, 0.0f},             // both in: nothing
        {0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        hw::SetPadSticks(pad, c.x, c.y, 0, 0);
        Frame();
        EXPECT_FLOAT_EQ(m_mapper.getPadAxis(0, 0), c.readX) << c.x << "," << c.y;
    }
}

TEST_F(InputDevices, VibrationReachesTheMotors) {
    const int pad = hw::ConnectPad(hw::PadKind::XInput);
    Start();
    // Only stores the request; the motors get it during the next Frame. A strength of 128 already
    // gives the full motor speed of 65535.
    PInputDevicePad::setVibration(Pad(0), 128, 0);
    Frame();
    EXPECT_EQ(hw::PadVibration(pad).wLeftMotorSpeed, 65535);
    EXPECT_EQ(hw::PadVibration(pad).wRightMotorSpeed, 0);
    PInputDevicePad::setVibration(Pad(0), 0, 0);
    // A null pad is accepted and ignored.
    PInputDevicePad::setVibration(nullptr, 255, 255);
    Frame();
    EXPECT_EQ(hw::PadVibration(pad).wLeftMotorSpeed, 0);
}

TEST_F(InputDevices, FailuresOfDirectInputAreReported) {
    // Makes a single call fail, so each InitializeInput below meets its own failure.
    hw::FailNextCall("DirectInput8Create");
    EXPECT_EQ(InitializeInput(), Zodiv::PE_UNKNOWN_ERROR);
    hw::FailNextCall("EnumDevices");
    EXPECT_EQ(InitializeInput(), Zodiv::PE_UNKNOWN_ERROR);
    // Ends the input system after the failed attempts, so that Start below begins anew.
    TerminateInput();
    // A device that cannot be created is skipped.
    hw::ConnectPad(hw::PadKind::DirectInput);
    // The mouse is the first device to be created and takes the failure; the keyboard and the pad
    // after it are still made.
    hw::FailNextCall("CreateDevice");
    Start();
    EXPECT_EQ(m_mapper.m_mouse, nullptr);
    EXPECT_NE(m_mapper.m_keyboards[0], nullptr);
    EXPECT_NE(Pad(0), nullptr);
}

TEST_F(InputDevices, AnUnreadableKeyboardDropsItsKeysUnlessPlaybackDrivesThem) {
    Start();
    hw::PostKey(m_window, 0x39, true);
    Frame();
    ASSERT_TRUE(m_mapper.isKeyDown(0, 80));
    // Asked for twice, so that the failure reaches the keyboard's read and is not used up by the
    // mouse's.
    hw::FailNextCall("GetDeviceState");  // the keyboard is polled first after the mouse
    hw::FailNextCall("GetDeviceState");
    Frame();
    EXPECT_FALSE(m_mapper.isKeyDown(0, 80));
    // While this is set, a failed read leaves the recorded keys alone, so the key written by hand
    // at index 80 - 28 = 52 survives. The flag is global and is put back for later tests.
    InputPlaybackActive = true;
    m_mapper.m_keyboards[0]->m_recordedKeys[80 - 28] = 1;
    hw::FailNextCall("GetDeviceState");
    hw::FailNextCall("GetDeviceState");
    PollInputDevices();
    InputPlaybackActive = false;
    EXPECT_TRUE(m_mapper.isKeyDown(0, 80));
}

}  // namespace
