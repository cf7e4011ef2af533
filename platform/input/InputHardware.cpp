/*
 * Keeps one shared record of simulated keyboard, mouse and pad state and gives tests the calls
 * that change it. Keyboard and mouse state arrives through an observer of window messages, while
 * pad state is written directly by the testing functions; both end up in the single Hardware
 * object that GetHardware builds on first use. TakeFailure lets a call fail on request, and the
 * object counters support leak checks. The one mutex is not recursive: lookup helpers such as
 * PadById, FindPad and TakeFailure expect the caller to hold it, while ObjectCreated and
 * ObjectReleased lock it themselves and would deadlock under it.
 */
#include "input/InputHardware.h"

#include <cstdio>
#include <cstring>

#include "input/InputTesting.h"
#include "win32/Win32Message.h"
#include "win32/Win32Window.h"

namespace platform::input::detail {

const GUID GUID_PadInstanceBase = {0, 0x5A0D, 0x11D0, {0x80, 0x00, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace {

// Default ids: a pad of the XInput family and a generic DirectInput pad.
constexpr WORD kXInputVendor = 0x045E, kXInputProduct = 0x028E;
constexpr WORD kDirectVendor = 0x054C, kDirectProduct = 0x0268;

// The hardware's view of keyboard and mouse messages: scan codes in bits
// 16-23 of the key data, bit 24 the extended-key flag (DirectInput's bit 7).
void ObserveInputMessage(const platform::win32::MSG& msg) {
    using namespace platform::win32;
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    const uint32_t data = static_cast<uint32_t>(msg.lParam);
    switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            if (!h.keyboardAttached) return;
            // Bit 24 moves down 17 places to become bit 7. Key data 0x01480001 gives 0x48 from
            // bits 16-22 and 0x80 from bit 24, so the code is 0xC8.
            BYTE code = static_cast<BYTE>(((data >> 16) & 0x7F) | ((data >> 17) & 0x80));
            h.keys[code] = (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) ? 0x80 : 0;
            return;
        }
        default:
            break;
    }
    // Key messages have returned by now, so a detached mouse never blocks the keyboard.
    if (!h.mouseAttached) return;
    switch (msg.message) {
        case WM_MOUSEMOVE: {
            POINT cursor;
            if (!GetCursorPos(&cursor)) return;
            // The first move has no earlier position to compare with, so it only records one.
            // Later moves add up: from x 100 to 130 to 125 leaves mouseMoveX at 25.
            if (h.cursorKnown) {
                h.mouseMoveX += cursor.x - h.cursorX;
                h.mouseMoveY += cursor.y - h.cursorY;
            }
            h.cursorKnown = true;
            h.cursorX = cursor.x;
            h.cursorY = cursor.y;
            return;
        }
        case WM_LBUTTONDOWN: h.mouseButtons[0] = 0x80; return;
        case WM_LBUTTONUP: h.mouseButtons[0] = 0; return;
        case WM_RBUTTONDOWN: h.mouseButtons[1] = 0x80; return;
        case WM_RBUTTONUP: h.mouseButtons[1] = 0; return;
        case WM_MBUTTONDOWN: h.mouseButtons[2] = 0x80; return;
        case WM_MBUTTONUP: h.mouseButtons[2] = 0; return;
        // The high word is signed: 0xFF88 must count as -120, not 65416, hence the cast before
        // adding.
        case WM_MOUSEWHEEL: h.mouseWheel += static_cast<int16_t>(HIWORD(msg.wParam)); return;
        default: return;
    }
}

std::shared_ptr<Pad> PadById(Hardware& h, int id) {
    for (auto& pad : h.pads) {
        if (pad->id == id) return pad;
    }
    return nullptr;
}

// Only attached pads occupy an index, so an unplugged pad's slot can be given away. With 0 and 2
// in use the result is 1; with all four in use it is -1. DirectInput pads keep -1 and never match.
int LowestFreeUserIndex(Hardware& h) {
    for (int index = 0; index < int(XUSER_MAX_COUNT); ++index) {
        bool taken = false;
        for (auto& pad : h.pads) taken = taken || (pad->attached && pad->userIndex == index);
        if (!taken) return index;
    }
    return -1;
}

int16_t ClampThumb(int value) {
    return static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

// A change of a connected XInput pad's state makes a new packet.
void Changed(Pad& pad) {
    // The callers do not compare old and new values, so setting the same state again also counts
    // as a new packet.
    ++pad.packet;
}

}  // namespace

Hardware& GetHardware() {
    // The static's initializer runs once even when threads race. An observer call from another
    // thread during it waits in GetHardware until the object exists.
    static Hardware* hardware = [] {
        // Installed with the hardware: posting input messages before then finds nothing to update.
        platform::win32::SetInputMessageObserver(&ObserveInputMessage);
        return new Hardware();  // outlives every static that might post at exit
    }();
    return *hardware;
}

// Each armed entry fails one call: arming the same name twice fails the next two. Returning right
// after the erase matters, as the iterator is no longer valid.
bool TakeFailure(Hardware& h, const char* function) {
    for (auto it = h.failures.begin(); it != h.failures.end(); ++it) {
        if (*it == function) {
            h.failures.erase(it);
            return true;
        }
    }
    return false;
}

// Unplugged pads are found too, so a caller that needs a present device must check attached.
std::shared_ptr<Pad> FindPad(Hardware& h, const GUID& instance) {
    for (auto& pad : h.pads) {
        if (platform::win32::IsEqualGUID(pad->instance, instance)) return pad;
    }
    return nullptr;
}

void ObjectCreated() {
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    ++h.liveObjects;
}

void ObjectReleased() {
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    --h.liveObjects;
}

// The observer must be in place before a test posts its first key, even when
// no DirectInput object exists yet.
[[maybe_unused]] static Hardware& s_hardwareAtStart = GetHardware();

}  // namespace platform::input::detail

namespace platform::input::testing {

using detail::Changed;
using detail::ClampThumb;
using detail::GetHardware;
using detail::Hardware;
using detail::LowestFreeUserIndex;
using detail::Pad;
using detail::PadById;

int ConnectPad(PadKind kind, WORD vendorId, WORD productId) {
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    auto pad = std::make_shared<Pad>();
    pad->id = h.nextPadId++;
    pad->xinput = kind == PadKind::XInput;
    // The kind must be set first, since it picks the default for an id of 0. A default XInput pad
    // gets vendor 0x045E and product 0x028E, which makes Data1 of its product GUID 0x028E045E.
    WORD vendor = vendorId ? vendorId : pad->xinput ? detail::kXInputVendor : detail::kDirectVendor;
    WORD product = productId ? productId : pad->xinput ? detail::kXInputProduct : detail::kDirectProduct;
    pad->instance = detail::GUID_PadInstanceBase;
    pad->instance.Data1 = DWORD(pad->id);
    // DirectInput's product GUIDs of HID devices start with PID << 16 | VID.
    pad->product = {DWORD(product) << 16 | vendor, 0x0000, 0x0000, {0x00, 0x00, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44}};
    char id[96];
    // The pad id, in hexadecimal, keeps two pads of one model apart. The first default XInput pad
    // reads HID\VID_045E&PID_028E&IG_00\7&1&0&0000.
    std::snprintf(id, sizeof(id), "HID\\VID_%04X&PID_%04X%s\\7&%X&0&0000", vendor, product,
                  pad->xinput ? "&IG_00" : "", unsigned(pad->id));
    pad->deviceId = id;
    pad->name = pad->xinput ? "Controller (XBOX 360 For Windows)" : "USB Joystick";
    if (pad->xinput) pad->userIndex = LowestFreeUserIndex(h);
    pad->packet = 1;
    h.pads.push_back(pad);
    return pad->id;
}

void DisconnectPad(int id) {
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    // Only the flag changes; the pad stays listed with its buttons, sticks and user index for
    // ReconnectPad.
    if (auto pad = PadById(h, id)) pad->attached = false;
}

void ReconnectPad(int id) {
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    auto pad = PadById(h, id);
    if (!pad || pad->attached) return;
    if (pad->xinput) {
        // The old index is kept unless an attached pad took it meanwhile. If pad 1 had index 0 and
        // pad 2 got it while pad 1 was unplugged, pad 1 comes back with index 1. A pad that never
        // had an index tries again here.
        bool free = pad->userIndex >= 0;
        for (auto& other : h.pads) free = free && !(other->attached && other->userIndex == pad->userIndex);
        if (!free) pad->userIndex = LowestFreeUserIndex(h);
    }
    // Set only after the index search, or the pad would find its own index taken.
    pad->attached = true;
    Changed(*pad);
}

void SetPadButtons(int id, DWORD buttons) {
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    auto pad = PadById(h, id);
    if (!pad) return;
    // The XInput view keeps the low 16 bits, the DirectInput view all 32: 0x10001 gives wButtons 1
    // and direct buttons 0 and 16.
    pad->gamepad.wButtons = static_cast<WORD>(buttons);
    pad->directButtons = buttons;
    Changed(*pad);
}

void SetPadSticks(int id, int leftX, int leftY, int rightX, int rightY) {
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    auto pad = PadById(h, id);
    if (!pad) return;
    int values[4] = {leftX, leftY, rightX, rightY};
    // The positions are stored twice, in left x, left y, right x, right y order here and in the
    // XInput fields below, so both views must be updated together. Out-of-range input is clamped:
    // 40000 becomes 32767.
    for (int i = 0; i < 4; ++i) pad->sticks[i] = ClampThumb(values[i]);
    pad->gamepad.sThumbLX = ClampThumb(leftX);
    pad->gamepad.sThumbLY = ClampThumb(leftY);
    pad->gamepad.sThumbRX = ClampThumb(rightX);
    pad->gamepad.sThumbRY = ClampThumb(rightY);
    Changed(*pad);
}

void SetPadTriggers(int id, BYTE left, BYTE right) {
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    auto pad = PadById(h, id);
    if (!pad) return;
    pad->gamepad.bLeftTrigger = left;
    pad->gamepad.bRightTrigger = right;
    Changed(*pad);
}

XINPUT_VIBRATION PadVibration(int id) {
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    auto pad = PadById(h, id);
    // An unknown id reads as both motors off.
    return pad ? pad->vibration : XINPUT_VIBRATION{};
}

int PadUserIndex(int id) {
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    auto pad = PadById(h, id);
    // An unplugged XInput pad still reports the index it last held.
    return pad && pad->xinput ? pad->userIndex : -1;
}

void SetSystemDevices(bool keyboard, bool mouse) {
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    h.keyboardAttached = keyboard;
    h.mouseAttached = mouse;
}

void PostKey(platform::win32::HWND window, BYTE scanCode, bool down) {
    using namespace platform::win32;
    // Key data: repeat count 1, scan code, extended flag; key-up messages set bits 30 and 31.
    uint32_t data = 1u | (uint32_t(scanCode & 0x7F) << 16) | ((scanCode & 0x80) ? (1u << 24) : 0u);
    if (!down) data |= 0xC0000000u;
    // The virtual key is left 0 because ObserveInputMessage reads only the key data. The sign
    // extension of a key-up value is harmless, since the observer cuts it back to 32 bits.
    PostMessageA(window, down ? WM_KEYDOWN : WM_KEYUP, 0, static_cast<LPARAM>(static_cast<int32_t>(data)));
}

void FailNextCall(const char* function) {
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    // The name is not checked; one that no call asks for stays armed until Reset.
    h.failures.emplace_back(function);
}

size_t LiveObjectCount() {
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    return h.liveObjects;
}

// liveObjects is left alone: objects still alive will lower it when released, and from zero the
// unsigned count would wrap. Pad ids start again at 1, so instance GUIDs from before a reset can
// come up again.
void Reset() {
    Hardware& h = GetHardware();
    std::lock_guard<std::mutex> guard(h.lock);
    h.keyboardAttached = true;
    h.mouseAttached = true;
    std::memset(h.keys, 0, sizeof(h.keys));
    std::memset(h.mouseButtons, 0, sizeof(h.mouseButtons));
    h.mouseMoveX = h.mouseMoveY = h.mouseWheel = 0;
    // Forgetting the cursor keeps the first move after a reset from adding a jump from the old
    // position.
    h.cursorKnown = false;
    h.pads.clear();
    h.nextPadId = 1;
    h.failures.clear();
}

}  // namespace platform::input::testing
