// The input hardware stand-ins: DirectInput devices fed by window messages
// and by the pad testing surface, XInput packets and motors, the WMI list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/DInput.h"
#include "input/InputTesting.h"
#include "input/Wbem.h"
#include "input/XInput.h"
#include "win32/Win32Message.h"
#include "win32/Win32Window.h"

namespace {

using namespace platform::input;
namespace w32 = platform::win32;
namespace hw = platform::input::testing;

class InputStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        hw::Reset();
        w32::testing::ResetWindows();
        w32::testing::ClearMessageQueue();
        w32::WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &w32::DefWindowProcA;
        windowClass.lpszClassName = "InputStandIn";
        w32::RegisterClassExA(&windowClass);
        // The window's place matters to the cursor check: a WS_POPUP window has no frame, so
        // client point (15, 12) is screen point (115, 62).
        m_window = w32::CreateWindowExA(0, "InputStandIn", "", w32::WS_POPUP, 100, 50, 640, 480, nullptr, nullptr,
                                        nullptr, nullptr);
        // Open asks for DISCL_FOREGROUND, and such a device cannot be acquired while its window is
        // not in the foreground.
        w32::testing::SetForeground(m_window);
        void* created = nullptr;
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &created, nullptr), DI_OK);
        m_input = static_cast<IDirectInput8A*>(created);
    }
    void TearDown() override {
        if (m_input) m_input->Release();
        w32::testing::ClearMessageQueue();
        w32::testing::ResetWindows();
        // Read before the Reset below, so that it counts what the test itself left behind.
        EXPECT_EQ(hw::LiveObjectCount(), 0u);
        hw::Reset();
    }

    // Hands back an acquired device that the caller must Release before the test ends. The format
    // and the cooperative level are set before Acquire. EXPECT is used because gtest's ASSERT
    // macros only work in functions returning void.
    IDirectInputDevice8A* Open(const w32::GUID& instance, const DIDATAFORMAT* format) {
        IDirectInputDevice8A* device = nullptr;
        EXPECT_EQ(m_input->CreateDevice(instance, &device, nullptr), DI_OK);
        EXPECT_EQ(device->SetDataFormat(format), DI_OK);
        EXPECT_EQ(device->SetCooperativeLevel(m_window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        EXPECT_EQ(device->Acquire(), DI_OK);
        return device;
    }

    // The lambda captures nothing, so it converts to the plain callback pointer; the vector
    // reaches it through the context argument. Each instance is copied out, and DIENUM_CONTINUE
    // keeps the enumeration going to its end.
    std::vector<DIDEVICEINSTANCEA> Enumerate(DWORD type, DWORD flags) {
        std::vector<DIDEVICEINSTANCEA> found;
        m_input->EnumDevices(type, [](const DIDEVICEINSTANCEA* d, void* c) {
            static_cast<std::vector<DIDEVICEINSTANCEA>*>(c)->push_back(*d);
            return DIENUM_CONTINUE;
        }, &found, flags);
        return found;
    }

    w32::HWND m_window = nullptr;
    IDirectInput8A* m_input = nullptr;
};

TEST_F(InputStandIn, KeysAndMouseFollowPostedMessages) {
    IDirectInputDevice8A* keyboard = Open(GUID_SysKeyboard, &c_dfDIKeyboard);
    IDirectInputDevice8A* mouse = Open(GUID_SysMouse, &c_dfDIMouse2);
    hw::PostKey(m_window, 0x1E, true);   // A
    hw::PostKey(m_window, 0x9D, true);   // right Ctrl: an extended key
    w32::PostMessageA(m_window, w32::WM_MOUSEMOVE, 0, w32::MAKELPARAM(10, 20));
    // The first move only sets the starting point. The second gives the relative movement expected
    // below: 15 - 10 = 5 and 12 - 20 = -8.
    w32::PostMessageA(m_window, w32::WM_MOUSEMOVE, 0, w32::MAKELPARAM(15, 12));
    w32::PostMessageA(m_window, w32::WM_RBUTTONDOWN, 0, 0);
    // The wheel delta is the signed high word of wParam. The cast to uint16_t turns -120 into
    // 0xFF88 before the shift, so no sign bits spill above that word.
    w32::PostMessageA(m_window, w32::WM_MOUSEWHEEL, w32::WPARAM(uint16_t(-120)) << 16, 0);

    uint8_t keys[256];
    ASSERT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    EXPECT_EQ(keys[0x1E], 0x80);
    EXPECT_EQ(keys[0x9D], 0x80);
    // 0x9D is 0x1D with the top bit set, so losing the extended flag would press this key, left
    // Ctrl, instead.
    EXPECT_EQ(keys[0x1D], 0);
    DIMOUSESTATE2 state;
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 5);
    EXPECT_EQ(state.lY, -8);
    EXPECT_EQ(state.lZ, -120);
    EXPECT_EQ(state.rgbButtons[1], 0x80);
    w32::POINT cursor;
    w32::GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 115);
    EXPECT_EQ(cursor.y, 62);
    // Movement is reported once; a released key reads up.
    hw::PostKey(m_window, 0x1E, false);
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 0);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    EXPECT_EQ(keys[0x1E], 0);
    // A mismatched size is refused.
    EXPECT_EQ(mouse->GetDeviceState(16, &state), DIERR_INVALIDPARAM);
    keyboard->Release();
    mouse->Release();
}

// Losing the foreground is reported once as DIERR_INPUTLOST. That also ends the acquisition, so
// later reads give DIERR_NOTACQUIRED until an Acquire succeeds, which needs the window in front
// again.
TEST_F(InputStandIn, ForegroundDevicesAreLostWithTheForeground) {
    IDirectInputDevice8A* keyboard = Open(GUID_SysKeyboard, &c_dfDIKeyboard);
    uint8_t keys[256];
    w32::testing::SetForeground(nullptr);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DIERR_INPUTLOST);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    w32::testing::SetForeground(m_window);
    EXPECT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    keyboard->Release();
}

TEST_F(InputStandIn, PadsAreListedAttachedOnlyAndReportTheirAxesInTheSetRange) {
    const int xpad = hw::ConnectPad(hw::PadKind::XInput);
    const int dpad = hw::ConnectPad(hw::PadKind::DirectInput);
    EXPECT_EQ(Enumerate(DI8DEVCLASS_ALL, DIEDFL_ATTACHEDONLY).size(), 4u);  // mouse, keyboard, two pads
    // The pads come in the order they were connected: pads[0] is xpad and pads[1] is dpad, which
    // the checks below rely on.
    const auto pads = Enumerate(DI8DEVCLASS_GAMECTRL, DIEDFL_ATTACHEDONLY);
    ASSERT_EQ(pads.size(), 2u);
    // The low byte of dwDevType holds the device type; the subtype sits above it and is masked
    // off.
    EXPECT_EQ(pads[0].dwDevType & 0xFF, DI8DEVTYPE_GAMEPAD);
    EXPECT_EQ(pads[0].guidProduct.Data1, 0x028E045Eu);
    hw::DisconnectPad(xpad);
    EXPECT_EQ(Enumerate(DI8DEVCLASS_GAMECTRL, DIEDFL_ATTACHEDONLY).size(), 1u);
    // An unplugged pad leaves the attached list but stays known, so its instance GUID can still be
    // asked for its status.
    EXPECT_EQ(Enumerate(DI8DEVCLASS_GAMECTRL, DIEDFL_ALLDEVICES).size(), 2u);
    EXPECT_EQ(m_input->GetDeviceStatus(pads[0].guidInstance), DI_NOTATTACHED);
    EXPECT_EQ(m_input->GetDeviceStatus(pads[1].guidInstance), DI_OK);

    IDirectInputDevice8A* device = nullptr;
    // Opened step by step, since Open would acquire the device before the range is set.
    ASSERT_EQ(m_input->CreateDevice(pads[1].guidInstance, &device, nullptr), DI_OK);
    ASSERT_EQ(device->SetDataFormat(&c_dfDIJoystick2), DI_OK);
    // DIPH_DEVICE with object 0 applies the range to the whole device. Full stick travel then maps
    // to -255..255, and a centred stick to 0.
    DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, -255, 255};
    ASSERT_EQ(device->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    ASSERT_EQ(device->Acquire(), DI_OK);
    hw::SetPadSticks(dpad, -32768, 32767, 0, 0);
    // 0x5 sets bits 0 and 2, so buttons 0 and 2 read down and button 1 reads up.
    hw::SetPadButtons(dpad, 0x5);
    DIJOYSTATE2 state;
    ASSERT_EQ(device->Poll(), DI_OK);
    ASSERT_EQ(device->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, -255);
    EXPECT_EQ(state.lY, -255);  // pushed up: DirectInput's y grows downward
    EXPECT_EQ(state.lZ, 0);
    EXPECT_EQ(state.rgbButtons[0], 0x80);
    EXPECT_EQ(state.rgbButtons[1], 0);
    EXPECT_EQ(state.rgbButtons[2], 0x80);
    hw::DisconnectPad(dpad);
    EXPECT_EQ(device->Poll(), DIERR_INPUTLOST);
    // A missing pad gives DIERR_UNPLUGGED here, unlike the DIERR_OTHERAPPHASPRIO of a window that
    // lacks the foreground.
    EXPECT_EQ(device->Acquire(), DIERR_UNPLUGGED);
    device->Release();
}

TEST_F(InputStandIn, XInputPadsTakeUserIndicesAndCountPackets) {
    const int first = hw::ConnectPad(hw::PadKind::XInput);
    const int second = hw::ConnectPad(hw::PadKind::XInput);
    EXPECT_EQ(hw::PadUserIndex(first), 0);
    EXPECT_EQ(hw::PadUserIndex(second), 1);
    XINPUT_STATE state{};
    ASSERT_EQ(XInputGetState(1, &state), ERROR_SUCCESS);
    // Kept to compare with the number after the changes. Only a difference is required, not a step
    // of one, as two setters run in between.
    const DWORD packet = state.dwPacketNumber;
    hw::SetPadButtons(second, XINPUT_GAMEPAD_A);
    hw::SetPadTriggers(second, 0, 200);
    ASSERT_EQ(XInputGetState(1, &state), ERROR_SUCCESS);
    EXPECT_NE(state.dwPacketNumber, packet);
    EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_A);
    EXPECT_EQ(state.Gamepad.bRightTrigger, 200);
    EXPECT_EQ(XInputGetState(2, &state), ERROR_DEVICE_NOT_CONNECTED);
    XINPUT_VIBRATION motors{65535, 0};
    EXPECT_EQ(XInputSetState(1, &motors), ERROR_SUCCESS);
    EXPECT_EQ(hw::PadVibration(second).wLeftMotorSpeed, 65535);
    hw::DisconnectPad(first);
    EXPECT_EQ(XInputGetState(0, &state), ERROR_DEVICE_NOT_CONNECTED);
    // A pad plugged in while index 0 is free takes it; the old pad then finds another.
    const int third = hw::ConnectPad(hw::PadKind::XInput);
    EXPECT_EQ(hw::PadUserIndex(third), 0);
    hw::ReconnectPad(first);
    // Index 0 now belongs to the third pad and 1 to the second, so the returning pad gets 2, not
    // its old index.
    EXPECT_EQ(hw::PadUserIndex(first), 2);
}

// The device ids of every plug-and-play entity, as the pad query reads them.
std::vector<std::u16string> ListDeviceIds() {
    std::vector<std::u16string> ids;
    EXPECT_TRUE(w32::SUCCEEDED(w32::CoInitialize(nullptr)));
    IWbemLocator* locator = nullptr;
    EXPECT_EQ(w32::CoCreateInstance(CLSID_WbemLocator, nullptr, w32::CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                    reinterpret_cast<void**>(&locator)),
              w32::S_OK);
    w32::BSTR space = w32::SysAllocString(u"\\\\.\\ROOT\\cimv2");
    w32::BSTR name = w32::SysAllocString(u"Win32_PNPEntity");
    IWbemServices* services = nullptr;
    IEnumWbemClassObject* entities = nullptr;
    EXPECT_EQ(locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services), 0);
    EXPECT_EQ(services->CreateInstanceEnum(name, 0, nullptr, &entities), 0);
    for (;;) {
        // Entities come in batches of up to two: three of them arrive as 2, then 1, then 0. The
        // loop ends on the count and not on the result code, because a short last batch still
        // holds objects to read and release.
        IWbemClassObject* objects[2] = {};
        w32::ULONG returned = 0;
        entities->Next(WBEM_INFINITE, 2, objects, &returned);
        if (returned == 0) break;
        for (w32::ULONG i = 0; i < returned; ++i) {
            w32::VARIANT value;
            w32::VariantInit(&value);
            EXPECT_EQ(objects[i]->Get(u"DeviceID", 0, &value, nullptr, nullptr), 0);
            // The text is copied into the list before VariantClear frees the BSTR. A value of
            // another type is skipped.
            if (value.vt == w32::VT_BSTR) ids.emplace_back(value.bstrVal);
            w32::VariantClear(&value);
            objects[i]->Release();
        }
    }
    // All interfaces are released before CoUninitialize, which must be the last COM call to match
    // the CoInitialize above.
    entities->Release();
    services->Release();
    locator->Release();
    w32::SysFreeString(space);
    w32::SysFreeString(name);
    w32::CoUninitialize();
    return ids;
}

TEST_F(InputStandIn, ThePlugAndPlayListNamesXInputPads) {
    hw::ConnectPad(hw::PadKind::XInput, 0x1234, 0x5678);
    const int gone = hw::ConnectPad(hw::PadKind::DirectInput);
    hw::DisconnectPad(gone);
    const auto ids = ListDeviceIds();
    ASSERT_EQ(ids.size(), 3u);  // keyboard, mouse, the attached pad
    // The ids given to ConnectPad appear as hexadecimal digits, and the IG_ part is what marks a
    // device as an XInput one.
    EXPECT_NE(ids[2].find(u"VID_1234&PID_5678&IG_"), std::u16string::npos);
    // Covers both the two strings allocated for the query and the ones returned inside the
    // VARIANTs.
    EXPECT_EQ(w32::testing::LiveStringCount(), 0u);
    EXPECT_EQ(w32::testing::ComInitializedThreadCount(), 0u);
}

TEST_F(InputStandIn, ComNeedsItsThreadStartedAndKnowsOnlyRegisteredClasses) {
    void* object = nullptr;
    EXPECT_EQ(w32::CoCreateInstance(CLSID_WbemLocator, nullptr, 0, IID_IWbemLocator, &object), w32::CO_E_NOTINITIALIZED);
    EXPECT_EQ(w32::CoInitialize(nullptr), w32::S_OK);
    // S_FALSE means the thread was already started, but the call still counts, so two
    // CoUninitialize calls are needed below.
    EXPECT_EQ(w32::CoInitialize(nullptr), w32::S_FALSE);
    // An interface id passed as the class id stands for a class nobody registered. The next call
    // has a registered class but asks for an interface it does not offer, which fails differently.
    EXPECT_EQ(w32::CoCreateInstance(IID_IDirectInput8A, nullptr, 0, IID_IWbemLocator, &object), w32::REGDB_E_CLASSNOTREG);
    EXPECT_EQ(w32::CoCreateInstance(CLSID_WbemLocator, nullptr, 0, IID_IDirectInput8A, &object), w32::E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    w32::CoUninitialize();
    w32::CoUninitialize();
    EXPECT_EQ(w32::testing::ComInitializedThreadCount(), 0u);
}

}  // namespace
