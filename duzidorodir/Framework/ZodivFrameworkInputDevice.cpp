// Input devices through DirectInput 8 and XInput; pads are told apart with
// the WMI list of plug-and-play devices.
#include "Framework/ZodivFrameworkInputDevice.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Framework/ZodivFrameworkWindow.h"
#include "ZodivPrint.h"
#include "input/Wbem.h"
#include "win32/Win32System.h"
#include "win32/Win32Window.h"

namespace Zodiv::PFramework {

using namespace platform::input;
namespace w32 = platform::win32;
using platform::win32::FAILED;
using platform::win32::SUCCEEDED;

// Enumerates keyboards, mice and pads, keeps them in one list and polls them into plain button and
// axis fields. DirectInput callbacks open each device and append it to g_devices; pads that the
// WMI list marks as XInput devices are read through XInput instead. A bound channel record points
// straight at a field of its device, and updateChannels, run near the end of a poll, turns that
// field into press and release edges or a scaled axis value. InitializeInput has to come before
// polling, and TerminateInput deletes the devices before it releases DirectInput. The flag here
// stops a failed keyboard read from clearing the recorded keys.
bool InputPlaybackActive = false;

namespace {

IDirectInput8A* g_directInput = nullptr;
// Owns its devices until TerminateInput deletes them. New ones go to the end, so the order of
// discovery is also the order in which GetPadIndex numbers the pads.
PSimpleDoubleList<PInputDevice> g_devices;
// Doubles as the user index of the next XInput pad: the first one found gets 0, the second 1.
uint32_t g_xinputPadCount = 0;

// With the foreground level Windows takes the device away when the window loses the focus, so
// reads start to fail and each poll has to be ready to acquire again.
constexpr DWORD kCooperation = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
// Acquisition is refused only while another window has the foreground, and the
// loop polls only in the foreground: a few tries are enough.
constexpr int kAcquireTries = 4;

void Reacquire(IDirectInputDevice8A* device) {
    HRESULT result = device->Acquire();
    // The call above is the first try, so Acquire runs at most four times. Any result other than
    // access denied, good or bad, ends the loop; the outcome is not reported, and the next poll
    // simply tries to read again.
    for (int tries = 1; result == w32::E_ACCESSDENIED && tries < kAcquireTries; ++tries) result = device->Acquire();
}

bool HasPad(const w32::GUID& instance) {
    for (PInputDevice* device = g_devices.first(); device; device = g_devices.next(device)) {
        // The type has to be checked before the cast below, since keyboards and mice share the
        // list and have no m_instance.
        if (device->getType() != PINPUT_DEVICE_PAD) continue;
        // The instance GUID stands for one attached unit, while two pads of the same model share a
        // product GUID and must both be kept.
        if (w32::IsEqualGUID(static_cast<PInputDevicePad*>(device)->m_instance.guidInstance, instance)) return true;
    }
    return false;
}

// Data format and cooperative level of a new device; only E_NOTIMPL of the
// latter stops it, as some drivers refuse levels they still honour.
IDirectInputDevice8A* OpenDevice(const DIDEVICEINSTANCEA* instance, const DIDATAFORMAT* format) {
    IDirectInputDevice8A* device = nullptr;
    if (FAILED(g_directInput->CreateDevice(instance->guidInstance, &device, nullptr)) || device == nullptr) {
        return nullptr;
    }
    // Both calls have to come before the first Acquire: DirectInput does not acquire a device that
    // has no data format.
    if (FAILED(device->SetDataFormat(format)) ||
        device->SetCooperativeLevel(GetGameWindow(), kCooperation) == w32::E_NOTIMPL) {
        device->Release();
        return nullptr;
    }
    // The caller now owns this reference and either releases it or hands it to a device object,
    // whose destructor does.
    return device;
}

BOOL SetAxisRange(const DIDEVICEOBJECTINSTANCEA* object, void* context) {
    DIPROPRANGE range{};
    range.diph.dwSize = sizeof(DIPROPRANGE);
    range.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    // By id, the property goes to the one axis being enumerated and not to the whole device.
    range.diph.dwHow = DIPH_BYID;
    range.diph.dwObj = object->dwType;
    // updateChannels and getAxisValue divide pad channels 1 to 6 by 255, so this range is what
    // makes a full deflection read as 1.0. Changing one means changing the others.
    range.lMin = -255;
    range.lMax = 255;
    IDirectInputDevice8A* device = static_cast<IDirectInputDevice8A*>(context);
    return FAILED(device->SetProperty(DIPROP_RANGE, &range.diph)) ? DIENUM_STOP : DIENUM_CONTINUE;
}

void CreatePad(const DIDEVICEINSTANCEA* instance) {
    // The search after a device arrival lists pads that are already open as well; without this
    // check each would be added a second time.
    if (HasPad(instance->guidInstance)) return;
    if (IsXInputDevice(instance->guidProduct)) {
        if (g_xinputPadCount < XUSER_MAX_COUNT) {
            PrintTTY(2, "Creating new XInput Device: %d\n", int(g_xinputPadCount));
            PInputDevicePadXInput* pad = new PInputDevicePadXInput(*instance, g_xinputPadCount);
            if (pad) g_devices.append(pad);
        }
        // Counted even when no user index was left, so the count can exceed the number of XInput
        // pads in the list.
        ++g_xinputPadCount;
        return;
    }
    PrintTTY(2, "Creating new DirectInput Device\n");
    IDirectInputDevice8A* device = OpenDevice(instance, &c_dfDIJoystick2);
    if (device == nullptr) return;
    // The ranges are set before Acquire because DirectInput refuses to change an axis range on an
    // acquired device.
    if (FAILED(device->EnumObjects(&SetAxisRange, device, DIDFT_AXIS))) {
        device->Release();
        return;
    }
    device->Acquire();
    PInputDevicePadDirectInput* pad = new PInputDevicePadDirectInput(*instance, device);
    if (pad == nullptr) {
        device->Release();
        return;
    }
    g_devices.append(pad);
}

BOOL CreateDeviceCallback(const DIDEVICEINSTANCEA* instance, void*) {
    // The low byte holds the main device type; the bytes above it carry a subtype and flags that
    // would spoil the comparison.
    switch (instance->dwDevType & 0xFF) {
        case DI8DEVTYPE_MOUSE:
        case DI8DEVTYPE_KEYBOARD: {
            const bool mouse = (instance->dwDevType & 0xFF) == DI8DEVTYPE_MOUSE;
            IDirectInputDevice8A* device = OpenDevice(instance, mouse ? &c_dfDIMouse2 : &c_dfDIKeyboard);
            if (device == nullptr) break;
            device->Acquire();
            PInputDevice* created = mouse ? static_cast<PInputDevice*>(new PInputDeviceMouse(device))
                                          : static_cast<PInputDevice*>(new PInputDeviceKeyboard(device));
            if (created) {
                g_devices.append(created);
            } else {
                device->Release();
            }
            break;
        }
        case DI8DEVTYPE_JOYSTICK:
        case DI8DEVTYPE_GAMEPAD:
        case DI8DEVTYPE_1STPERSON:
            CreatePad(instance);
            break;
        default:
            break;
    }
    // A device that could not be opened does not end the search; the ones after it still get their
    // turn.
    return DIENUM_CONTINUE;
}

BOOL CreatePadCallback(const DIDEVICEINSTANCEA* instance, void*) {
    const DWORD type = instance->dwDevType & 0xFF;
    // Only pads pass, so a search repeated after an arrival cannot add a second keyboard or mouse.
    if (type == DI8DEVTYPE_JOYSTICK || type == DI8DEVTYPE_GAMEPAD || type == DI8DEVTYPE_1STPERSON) {
        CreatePad(instance);
    }
    return DIENUM_CONTINUE;
}

// "VID_%4X" after the marker; 0 when missing or unreadable.
uint32_t ReadId(const char* text, const char* marker) {
    const char* at = std::strstr(text, marker);
    unsigned value = 0;
    // Both markers used, "VID_" and "PID_", are four characters long, so at + 4 is the first
    // hexadecimal digit. At most four digits are read: "VID_1234&" gives 0x1234.
    if (at == nullptr || std::sscanf(at + 4, "%4X", &value) != 1) return 0;
    return value;
}

bool DeviceIdMatches(const w32::VARIANT& value, uint32_t productAndVendor) {
    // The variant must hold a string before bstrVal may be read; the property can also come back
    // as null.
    if (value.vt != w32::VT_BSTR || value.bstrVal == nullptr) return false;
    char text[512];
    uint32_t n = 0;
    // Stops one short of the buffer to leave room for the terminator, so at most 511 characters
    // are compared. Characters outside ASCII become '?', which cannot form part of a marker.
    for (const w32::OLECHAR* c = value.bstrVal; *c != 0 && n + 1 < sizeof(text); ++c) {
        text[n++] = *c < 0x80 ? static_cast<char>(*c) : '?';
    }
    text[n] = '\0';
    // Windows puts "IG_" in the device id of XInput devices; an id with the same vendor and
    // product but without it does not count.
    if (std::strstr(text, "IG_") == nullptr) return false;
    const uint32_t vendor = ReadId(text, "VID_");
    const uint32_t product = ReadId(text, "PID_");
    // Packs the ids as the first field of a DirectInput product GUID does, product in the high
    // half and vendor in the low half: vendor 0x1234 and product 0x5678 give 0x56781234.
    return product * 65536u + vendor == productAndVendor;
}

bool SearchEntities(IWbemServices* services, uint32_t productAndVendor) {
    w32::BSTR className = w32::SysAllocString(u"Win32_PNPEntity");
    IEnumWbemClassObject* entities = nullptr;
    // A failed string allocation is turned into an error code, so the single check below covers
    // both cases. Freeing a null string does nothing.
    HRESULT result = className ? services->CreateInstanceEnum(className, 0, nullptr, &entities) : w32::E_OUTOFMEMORY;
    w32::SysFreeString(className);
    if (FAILED(result) || entities == nullptr) return false;
    bool found = false;
    while (!found) {
        IWbemClassObject* objects[20] = {};
        w32::ULONG returned = 0;
        // Fetches up to 20 objects and waits up to ten seconds. The result code is not looked at:
        // the last batch may be short and is still searched, and only a batch of none ends the
        // loop.
        entities->Next(10000, 20, objects, &returned);
        if (returned == 0) break;
        for (w32::ULONG i = 0; i < returned; ++i) {
            // After a match the rest of the batch is no longer examined, but the loop runs on
            // because each returned object still has to be released.
            if (!found) {
                w32::VARIANT value;
                w32::VariantInit(&value);
                if (SUCCEEDED(objects[i]->Get(u"DeviceID", 0, &value, nullptr, nullptr))) {
                    found = DeviceIdMatches(value, productAndVendor);
                }
                // VariantInit made the value valid to clear even when Get failed; after a success
                // this frees the string.
                w32::VariantClear(&value);
            }
            objects[i]->Release();
        }
    }
    entities->Release();
    return found;
}

}  // namespace

bool IsXInputDevice(const w32::GUID& product) {
    // COM may already be running on this thread. S_OK and S_FALSE both count as success and need a
    // matching CoUninitialize; a failure, such as a different threading model, must not be matched
    // by one.
    const HRESULT comStarted = w32::CoInitialize(nullptr);
    bool found = false;
    IWbemLocator* locator = nullptr;
    if (SUCCEEDED(w32::CoCreateInstance(CLSID_WbemLocator, nullptr, w32::CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                        reinterpret_cast<void**>(&locator))) &&
        locator != nullptr) {
        w32::BSTR space = w32::SysAllocString(u"\\\\.\\root\\cimv2");
        IWbemServices* services = nullptr;
        if (space != nullptr &&
            SUCCEEDED(locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)) &&
            services != nullptr) {
            // WMI answers on behalf of the caller, so the proxy has to allow impersonation before
            // any query is made through it.
            if (SUCCEEDED(w32::CoSetProxyBlanket(services, w32::RPC_C_AUTHN_WINNT, w32::RPC_C_AUTHZ_NONE, nullptr,
                                                 w32::RPC_C_AUTHN_LEVEL_CALL, w32::RPC_C_IMP_LEVEL_IMPERSONATE,
                                                 nullptr, w32::EOAC_NONE))) {
                found = SearchEntities(services, product.Data1);
            }
            services->Release();
        }
        w32::SysFreeString(space);
        locator->Release();
    }
    // Comes last because every COM interface has to be released before COM is shut down. If any
    // step above failed the answer is false, and CreatePad then opens the pad through DirectInput.
    if (SUCCEEDED(comStarted)) w32::CoUninitialize();
    return found;
}

// ---- Channel records ----

void PInputChannel::unbind() {
    // Makes a second call harmless, which the destructors count on when they unbind records that
    // may not be bound. Channel number, scale and last values stay in the record.
    if (m_device == nullptr) return;
    PSimpleDoubleListElement<PInputChannel>::unlink();
    m_device = nullptr;
    m_button = nullptr;
    m_axis = nullptr;
}

PInputDevice::~PInputDevice() {
    // Records outlive no device: whatever is still bound lets go.
    while (PInputChannel* record = m_channels.first()) record->unbind();
    // Takes the device out of g_devices, which is what lets the loop in TerminateInput reach its
    // end.
    unlink();
}

void PInputDevice::attach(PInputChannel* record, int32_t channel, const uint8_t* button, const int32_t* axis) {
    // Callers pass either a button or an axis pointer and null for the other; updateChannels tells
    // the two kinds of record apart by that. They also check isBound first, since a record can sit
    // in only one device's list.
    record->m_device = this;
    record->m_channel = channel;
    record->m_button = button;
    record->m_axis = axis;
    m_channels.append(record);
}

void PInputDevice::updateChannels() {
    for (PInputChannel* record = m_channels.first(); record; record = m_channels.next(record)) {
        if (record->m_button) {
            const uint8_t now = *record->m_button;
            // Edges compare with the value of the previous call, so they last for one update: 0
            // then 1 sets m_pressed, and another 1 clears it again. Running this twice in a poll
            // would lose them. Button fields must hold exactly 0 or 1.
            record->m_pressed = record->m_current == 0 && now == 1;
            record->m_released = record->m_current == 1 && now == 0;
            record->m_current = now;
            continue;
        }
        if (!record->m_axis) continue;
        const int32_t a = *record->m_axis;
        const int32_t channel = record->m_channel;
        if (channel >= 1 && channel <= 6) {
            // Scale and offset apply to the normalized value: 255 with scale 2 and offset 0 gives
            // 2.0.
            record->m_value = (float(a) / 255.0f) * record->m_scale + record->m_offset;
            // Shifts -255..255 to 0..255 in whole numbers: -255 gives 0, 0 gives 127 and 255 gives
            // 255.
            record->m_rawValue = (a + 255) / 2;
        } else if (channel >= 7 && channel <= 10) {
            record->m_value = (float(a) / 1023.0f) * record->m_scale + record->m_offset;
            // The same shift for the wider range: -1023 gives 0, 0 gives 511 and 1023 gives 1023.
            record->m_rawValue = (a + 1023) / 2;
        } else {
            record->m_value = 0.0f;
            record->m_rawValue = 0;
        }
        // The sticks get the mapper's own dead zone, which looks at both axes.
        const bool stick = channel == 1 || channel == 2 || channel == 4 || channel == 5;
        // Tested after scale and offset, so m_deadZone is in units of the final value. A value
        // exactly on the limit is kept, and m_rawValue is left as it was.
        if (!stick && record->m_value < record->m_deadZone && record->m_value > -record->m_deadZone) {
            record->m_value = 0.0f;
        }
    }
}

// ---- Keyboard ----

const uint8_t PInputDeviceKeyboard::s_scanCodes[96] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,                    // 1-9, 0
    0x01,                                                                          // Escape
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58,        // F1-F12
    0x1C, 0x0E, 0x0F, 0x39, 0x0C, 0x0D, 0x1A, 0x1B, 0x2B, 0x27, 0x28, 0x33, 0x34, 0x35,
    0xCB, 0xCD, 0xC8, 0xD0, 0xC7, 0xCF, 0xC9, 0xD1, 0xD2, 0xD3,                    // arrows, editing keys
    0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52,                    // numeric pad 1-9, 0
    0xB5, 0x37, 0x4A, 0x4E, 0x9C, 0x53,                                            // numeric pad operators
    0x1D, 0x2A, 0x38, 0x9D, 0x36, 0xB8, 0x29,                                      // modifiers, grave accent
};

PInputDeviceKeyboard::PInputDeviceKeyboard(IDirectInputDevice8A* device) : m_device(device) {}

PInputDeviceKeyboard::~PInputDeviceKeyboard() {
    if (m_device) m_device->Release();
}

PResult PInputDeviceKeyboard::bindChannel(PInputChannel* record, int32_t channel) {
    // A bound record has to be unbound first; linking it into a second list would break the first.
    if (record->isBound()) return PE_DUPLICATE;
    if (channel < 28 || channel > 283) return PE_INVALID;
    // Key channels start at 28, after the pad and mouse ones: channel 28 is slot 0, which the scan
    // code table makes the A key, and channel 283 is slot 255.
    attach(record, channel, &m_keys[channel - 28], nullptr);
    return PE_NOERR;
}

uint8_t PInputDeviceKeyboard::getButtonValue(int32_t channel) const {
    return channel >= 28 && channel <= 283 ? m_keys[channel - 28] : 0;
}

void PInputDeviceKeyboard::poll() {
    uint8_t state[256];
    if (FAILED(m_device->GetDeviceState(sizeof(state), state))) {
        // Keys held when the focus is lost would otherwise stay down. During playback the recorded
        // keys are the input, so they must outlive a read that fails because the window is in the
        // background.
        if (!InputPlaybackActive) {
            std::memset(m_keys, 0, sizeof(m_keys));
            std::memset(m_recordedKeys, 0, sizeof(m_recordedKeys));
            std::memset(m_previousKeys, 0, sizeof(m_previousKeys));
        }
        Reacquire(m_device);
        return;
    }
    // DirectInput indexes its state by scan code and flags a held key in the top bit. The table
    // turns that into slot order and a plain 0 or 1: slot 2 takes its state from code 0x2E, the C
    // key.
    for (int slot = 0; slot < 96; ++slot) m_keys[slot] = (state[s_scanCodes[slot]] & 0x80) ? 1 : 0;
    updateChannels();
}

// ---- Mouse ----

PInputDeviceMouse::PInputDeviceMouse(IDirectInputDevice8A* device) : m_holder{0, device} {}

PInputDeviceMouse::~PInputDeviceMouse() {
    // The records are members of this class and are gone by the time the base destructor walks its
    // list, so they have to leave it here.
    for (PInputChannel& record : m_records) record.unbind();
    if (m_holder.m_device) m_holder.m_device->Release();
}

PResult PInputDeviceMouse::bindChannel(PInputChannel* record, int32_t channel) {
    if (record->isBound()) return PE_DUPLICATE;
    if (channel >= 1 && channel <= 9) {
        const int32_t* axes[3] = {&m_x, &m_y, &m_wheel};
        // Three groups of three channels share the same axes: 1, 4 and 7 give x, 2, 5 and 8 give
        // y, 3, 6 and 9 give the wheel. The record keeps the address of the field and so sees each
        // new poll.
        attach(record, channel, nullptr, axes[(channel - 1) % 3]);
        return PE_NOERR;
    }
    if (channel >= 11 && channel <= 13) {
        attach(record, channel, &m_buttons[channel - 11], nullptr);
        return PE_NOERR;
    }
    return PE_INVALID;
}

uint8_t PInputDeviceMouse::getButtonValue(int32_t channel) const {
    return channel >= 11 && channel <= 13 ? m_buttons[channel - 11] : 0;
}

float PInputDeviceMouse::getAxisValue(int32_t channel) const {
    if (channel < 1 || channel > 9) return 0.0f;
    const int32_t values[3] = {m_x, m_y, m_wheel};
    // Undoes the factor of 255 that poll applies, so the result is in mouse counts, or in pixels
    // when the position is absolute.
    return float(values[(channel - 1) % 3]) / 255.0f;
}

// The cursor relative to the client area: the window rectangle less the
// frame of a bordered window and the caption of a captioned one. The frame is
// the one the style draws (sizing, dialog or single line), so that windows
// that cannot be resized read the same positions as those that can.
bool PInputDeviceMouse::readClientCursor(int32_t* x, int32_t* y, bool* inside) const {
    w32::HWND window = GetGameWindow();
    w32::POINT cursor;
    w32::RECT outer, client;
    // On failure none of the outputs is written, and poll then keeps the last position and
    // buttons.
    if (!w32::GetCursorPos(&cursor) || !w32::GetWindowRect(window, &outer) || !w32::GetClientRect(window, &client)) {
        return false;
    }
    const DWORD style = static_cast<DWORD>(w32::GetWindowLongA(window, w32::GWL_STYLE));
    // Starts at the outer corner and moves in to the client area: with a left edge of 100 and a
    // frame 8 wide, a cursor at 150 gives x = 42.
    int32_t left = outer.left, top = outer.top;
    if (style & (w32::WS_BORDER | w32::WS_THICKFRAME)) {
        const bool sizing = (style & w32::WS_THICKFRAME) != 0;
        const bool dialog = (style & w32::WS_DLGFRAME) != 0;
        left += w32::GetSystemMetrics(sizing ? w32::SM_CXFRAME : dialog ? w32::SM_CXDLGFRAME : w32::SM_CXBORDER);
        top += w32::GetSystemMetrics(sizing ? w32::SM_CYFRAME : dialog ? w32::SM_CYDLGFRAME : w32::SM_CYBORDER);
    }
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so both have to be present; a plain
    // test for nonzero would add a caption to any window with a border.
    if ((style & w32::WS_CAPTION) == w32::WS_CAPTION) top += w32::GetSystemMetrics(w32::SM_CYCAPTION);
    *x = cursor.x - left;
    *y = cursor.y - top;
    *inside = *x >= 0 && *y >= 0 && *x < client.right && *y < client.bottom;
    return true;
}

void PInputDeviceMouse::poll() {
    DIMOUSESTATE2 state;
    if (FAILED(m_holder.m_device->GetDeviceState(sizeof(state), &state))) {
        Reacquire(m_holder.m_device);
        return;
    }
    // DirectInput numbers the buttons left, right, middle, while the channels run left, middle,
    // right, hence 0, 2, 1. The shift leaves the 0 or 1 that updateChannels needs.
    const uint8_t pressed[3] = {uint8_t(state.rgbButtons[0] >> 7), uint8_t(state.rgbButtons[2] >> 7),
                                uint8_t(state.rgbButtons[1] >> 7)};
    if (m_absolute == 0) {
        // Movement since the last read, times 255 because updateChannels divides by it: 3 counts
        // are stored as 765 and read as 3.0 on channel 1.
        m_x = state.lX * 255;
        m_y = state.lY * 255;
        m_wheel = state.lZ * 255;
        std::memcpy(m_buttons, pressed, sizeof(m_buttons));
    } else {
        int32_t x, y;
        bool inside;
        if (readClientCursor(&x, &y, &inside)) {
            m_x = x * 255;
            m_y = y * 255;
            m_wheel = state.lZ * 255;
            // A click that brings the cursor in, or one outside, never presses a button.
            const bool follow = inside && m_holder.m_inside;
            for (int b = 0; b < 3; ++b) {
                // A button already down is followed even outside the window, so its release is
                // noticed there. One that is up is read only when the cursor was inside at this
                // poll and the one before.
                if (follow || m_buttons[b] == 1) m_buttons[b] = pressed[b];
            }
            m_holder.m_inside = inside ? 1 : 0;
        }
    }
    updateChannels();
}

// ---- Pads ----

PInputDevicePad::PInputDevicePad(const DIDEVICEINSTANCEA& instance) : m_instance(instance) {}

PInputDevicePad::~PInputDevicePad() {
    // As with the mouse, the records belong to this class and must leave the list before the base
    // destructor runs.
    for (PInputChannel& record : m_records) record.unbind();
}

PResult PInputDevicePad::bindChannel(PInputChannel* record, int32_t channel) {
    if (record->isBound()) return PE_DUPLICATE;
    if (channel >= 1 && channel <= 10) {
        // Axis channel c is m_axes[c - 1] and button channel c is m_buttons[c - 11]; the poll
        // methods fill the arrays by these indices.
        attach(record, channel, nullptr, &m_axes[channel - 1]);
        return PE_NOERR;
    }
    if (channel >= 11 && channel <= 27) {
        attach(record, channel, &m_buttons[channel - 11], nullptr);
        return PE_NOERR;
    }
    return PE_INVALID;
}

uint8_t PInputDevicePad::getButtonValue(int32_t channel) const {
    return channel >= 11 && channel <= 27 ? m_buttons[channel - 11] : 0;
}

float PInputDevicePad::getAxisValue(int32_t channel) const {
    if (channel >= 1 && channel <= 6) return float(m_axes[channel - 1]) / 255.0f;
    if (channel >= 7 && channel <= 10) return float(m_axes[channel - 1]) / 1023.0f;
    // Channels 17 and 18 are button channels too, at indices 6 and 7, which the XInput poll sets
    // when a trigger is pulled at all.
    if (channel == 17 || channel == 18) return float(m_triggers[channel - 17]) / 255.0f;
    return 0.0f;
}

void PInputDevicePad::setVibration(PInputDevicePad* pad, int32_t first, int32_t second) {
    if (pad == nullptr) return;
    // Strength is reduced to on or off. Nothing reaches the motors here: the XInput poll sends the
    // stored values the next time it runs.
    pad->m_vibration[0] = first > 0 ? 1 : 0;
    pad->m_vibration[1] = second > 0 ? 1 : 0;
}

PInputDevicePadDirectInput::PInputDevicePadDirectInput(const DIDEVICEINSTANCEA& instance,
                                                       IDirectInputDevice8A* device)
    : PInputDevicePad(instance), m_device(device) {}

PInputDevicePadDirectInput::~PInputDevicePadDirectInput() {
    m_device->Unacquire();
    m_device->Release();
}

void PInputDevicePadDirectInput::poll() {
    // Compared with DI_OK itself because the status for a detached device is also a success code
    // and would pass SUCCEEDED.
    const bool attached = g_directInput && g_directInput->GetDeviceStatus(m_instance.guidInstance) == DI_OK;
    if (attached != m_connected) {
        PrintTTY(2, attached ? "Controller(%d): DirectInput Controller has been connected.\n"
                             : "Controller(%d): DirectInput Controller has been disconnected.\n",
                 int(GetPadIndex(this)));
        m_connected = attached;
    }
    // Some devices need this call before their state is fresh; for others it has no effect and
    // still succeeds. On failure the axes and buttons keep their last values.
    if (FAILED(m_device->Poll())) {
        Reacquire(m_device);
        return;
    }
    DIJOYSTATE2 state;
    if (FAILED(m_device->GetDeviceState(sizeof(state), &state))) return;
    m_axes[0] = state.lX;
    m_axes[1] = state.lY;
    // The right stick arrives as lZ and lRz and is stored at indices 3 and 4, which are channels 4
    // and 5, the same places the XInput poll uses.
    m_axes[3] = state.lZ;
    m_axes[4] = state.lRz;
    for (int i = 0; i < 17; ++i) m_buttons[i] = state.rgbButtons[i] >> 7;
    updateChannels();
}

PInputDevicePadXInput::PInputDevicePadXInput(const DIDEVICEINSTANCEA& instance, uint32_t userIndex)
    : PInputDevicePad(instance), m_userIndex(userIndex) {}

void PInputDevicePadXInput::poll() {
    XINPUT_STATE state;
    // A failed read leaves the packet number at 0. After packet 57 an unplugged pad therefore
    // gives 0, differs from the last packet and reaches the disconnect branch once.
    std::memset(&state, 0, sizeof(state));
    const DWORD result = XInputGetState(m_userIndex, &state);
    // XInput changes the packet number only when the pad's state changes, so an unchanged one
    // means the stored axes and buttons still hold.
    if (state.dwPacketNumber != m_lastPacket) {
        if (result == ERROR_SUCCESS) {
            if (!m_connected) {
                PrintTTY(2, "Controller(%d): Controller (%d) has been connected.\n", int(GetPadIndex(this)),
                         int(m_userIndex));
                m_connected = true;
            }
            const XINPUT_GAMEPAD& pad = state.Gamepad;
            // y grows downward on every pad of the program.
            m_axes[0] = pad.sThumbLX / 128;
            // The division brings the 16-bit range close to that of DirectInput pads: 32767 gives
            // 255 and -32768 gives -256. Negated, that is 256, whose raw value (256 + 255) / 2 is
            // still 255.
            m_axes[1] = -(pad.sThumbLY / 128);
            m_axes[3] = pad.sThumbRX / 128;
            m_axes[4] = -(pad.sThumbRY / 128);
            static const WORD kButtons[16] = {
                XINPUT_GAMEPAD_X, XINPUT_GAMEPAD_A, XINPUT_GAMEPAD_B, XINPUT_GAMEPAD_Y,
                XINPUT_GAMEPAD_LEFT_SHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER, 0, 0,
                XINPUT_GAMEPAD_BACK, XINPUT_GAMEPAD_START, XINPUT_GAMEPAD_LEFT_THUMB, XINPUT_GAMEPAD_RIGHT_THUMB,
                XINPUT_GAMEPAD_DPAD_UP, XINPUT_GAMEPAD_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_LEFT,
            };
            // The two zero masks leave indices 6 and 7 at 0, and the lines below fill them from
            // the triggers; they must stay after this loop.
            for (int i = 0; i < 16; ++i) m_buttons[i] = (pad.wButtons & kButtons[i]) ? 1 : 0;
            m_buttons[6] = pad.bLeftTrigger != 0;
            m_buttons[7] = pad.bRightTrigger != 0;
        } else if (m_connected) {
            PrintTTY(2, "Controller(%d): Controller (%d) has been disconnected.\n", int(GetPadIndex(this)),
                     int(m_userIndex));
            m_connected = false;
        }
    }
    XINPUT_VIBRATION vibration;
    // The stored 0 or 1 becomes a motor at rest or at full speed, 65535. It is sent on each poll,
    // whether or not the packet changed.
    vibration.wLeftMotorSpeed = static_cast<WORD>(m_vibration[0] * 65535u);
    vibration.wRightMotorSpeed = static_cast<WORD>(m_vibration[1] * 65535u);
    XInputSetState(m_userIndex, &vibration);
    m_lastPacket = state.dwPacketNumber;
    m_lastState = state;
    updateChannels();
}

// ---- The device list ----

PResult InitializeInput() {
    void* created = nullptr;
    if (FAILED(DirectInput8Create(w32::GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A, &created,
                                  nullptr))) {
        return PE_UNKNOWN_ERROR;
    }
    g_directInput = static_cast<IDirectInput8A*>(created);
    // g_directInput must be set by now, since the callbacks create their devices through it while
    // this call runs. If it fails, the devices found so far stay listed until TerminateInput.
    if (FAILED(g_directInput->EnumDevices(DI8DEVCLASS_ALL, &CreateDeviceCallback, nullptr, DIEDFL_ATTACHEDONLY))) {
        return PE_UNKNOWN_ERROR;
    }
    return PE_NOERR;
}

PResult PollInputDevices() {
    PWindowState& window = GetWindowState();
    if (window.m_deviceArrived && g_directInput) {
        // Cleared before the search, so one arrival causes one search even if it fails. Without
        // DirectInput the flag stays set.
        window.m_deviceArrived = false;
        if (FAILED(g_directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, &CreatePadCallback, nullptr, DIEDFL_ATTACHEDONLY))) {
            return PE_UNKNOWN_ERROR;
        }
    }
    // Runs after the search, so a pad that has just been added is polled in the same call.
    for (PInputDevice* device = g_devices.first(); device; device = g_devices.next(device)) device->poll();
    return PE_NOERR;
}

PResult TerminateInput() {
    while (PInputDevice* device = g_devices.first()) delete device;  // the destructor unlinks it
    // Released only after the devices, whose destructors still use interfaces created from it.
    if (g_directInput) g_directInput->Release();
    g_directInput = nullptr;
    // The next InitializeInput has to hand out XInput user indices from 0 again.
    g_xinputPadCount = 0;
    return PE_NOERR;
}

PSimpleDoubleList<PInputDevice>& GetInputDevices() { return g_devices; }

int32_t GetPadIndex(const PInputDevicePad* pad) {
    int32_t index = 0;
    // Only pads are counted, so keyboards and mice leave no gaps, but removing a pad moves the
    // later ones down. Beyond the first 18 pads, or for a pad not in the list, the result is -1.
    for (PInputDevice* device = g_devices.first(); device && index < 18; device = g_devices.next(device)) {
        if (device->getType() != PINPUT_DEVICE_PAD) continue;
        if (device == pad) return index;
        ++index;
    }
    return -1;
}

uint32_t GetXInputPadCount() { return g_xinputPadCount; }

}  // namespace Zodiv::PFramework
