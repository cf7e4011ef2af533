/*
 * Presents the keyboard, mouse and pads of the shared Hardware record through DirectInput 8's
 * interfaces. DirectInput8Create makes a DirectInput, whose CreateDevice makes a Device; that
 * keeps its own format, cooperation flags, axis ranges and acquisition, while keys, movement and
 * cables stay in Hardware. A caller sets the data format, acquires, then reads. Losing the cable
 * or the required foreground ends the acquisition at the next read or poll, and Acquire has to be
 * called again. The Hardware mutex isn't recursive; it is taken for short stretches and never held
 * around a callback.
 */
#include "input/DInput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "input/InputHardware.h"
#include "win32/Win32Window.h"

namespace platform::input {

const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
static const GUID IID_IDirectInputDevice8A = {0x54D41080, 0xDC15, 0x4833, {0xA4, 0x1B, 0x74, 0x8F, 0x73, 0xA3, 0x81, 0x79}};

// Of these fields this code reads dwDataSize alone: GetDeviceState wants the caller's size to
// match it. DIMouse's three LONGs plus 4 bytes make 16, the front part of DIMOUSESTATE2, so both
// mouse formats are filled from one structure.
const DIDATAFORMAT c_dfDIKeyboard = {24, 16, 0x2, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse = {24, 16, 0x2, sizeof(LONG) * 3 + 4, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {24, 16, 0x2, sizeof(DIMOUSESTATE2), 0, nullptr};
const DIDATAFORMAT c_dfDIJoystick2 = {24, 16, 0x1, sizeof(DIJOYSTATE2), 0, nullptr};

namespace {

using platform::win32::FAILED;
using detail::GetHardware;
using detail::Hardware;
using detail::Pad;

constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AA);
constexpr HRESULT DIERR_NOTFOUND = static_cast<HRESULT>(0x80070002);
constexpr HRESULT DIERR_GENERIC = platform::win32::E_FAIL;
constexpr DWORD DI8DEVCLASS_POINTER = 2;
constexpr DWORD DI8DEVCLASS_KEYBOARD = 3;

// Pads report six absolute axes (X, Y, Z, Rx, Ry, Rz) and twelve buttons.
constexpr int kPadAxes = 6;
constexpr int kPadButtons = 12;
// The position in this table is the axis number used throughout: axis 5 is Z Rotation, lies at
// offset 5 * 4 = 20 and keeps its range in m_ranges[5].
const char* const kAxisNames[kPadAxes] = {"X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation"};

enum class Kind { Keyboard, Mouse, Pad };

// Clearing the record leaves the fields not set here at zero; snprintf cuts a name that is too
// long and still terminates it.
void FillInstance(DIDEVICEINSTANCEA* out, const GUID& instance, const GUID& product, DWORD type, const char* name) {
    std::memset(out, 0, sizeof(*out));
    out->dwSize = sizeof(*out);
    out->guidInstance = instance;
    out->guidProduct = product;
    out->dwDevType = type;
    std::snprintf(out->tszInstanceName, sizeof(out->tszInstanceName), "%s", name);
    std::snprintf(out->tszProductName, sizeof(out->tszProductName), "%s", name);
}

DWORD PadType(const Pad& pad) { return pad.xinput ? (DI8DEVTYPE_GAMEPAD | 0x0100) : (DI8DEVTYPE_JOYSTICK | 0x0100); }

// A filter is either a device class or a single device type. Game controllers are the types from
// DI8DEVTYPE_JOYSTICK up, so joysticks and gamepads both pass; a value that is no class must equal
// the type's low byte.
bool TypeMatches(DWORD filter, DWORD type) {
    const DWORD low = type & 0xFF;
    switch (filter) {
        case DI8DEVCLASS_ALL: return true;
        case DI8DEVCLASS_POINTER: return low == DI8DEVTYPE_MOUSE;
        case DI8DEVCLASS_KEYBOARD: return low == DI8DEVTYPE_KEYBOARD;
        case DI8DEVCLASS_GAMECTRL: return low >= DI8DEVTYPE_JOYSTICK;
        default: return low == filter;
    }
}

// -32768..32767 into the axis range, the middle onto the range's middle.
LONG MapAxis(int raw, LONG low, LONG high) {
    // 64 bits, since a wide range times 65535 overflows 32. The added 32767 rounds to nearest: for
    // -1000..1000, raw -32768 gives -1000, raw 0 gives -1000 + 65568767 / 65535 = 0 and raw 32767
    // gives 1000.
    int64_t span = int64_t(high) - low;
    return static_cast<LONG>(low + ((int64_t(raw) + 32768) * span + 32767) / 65535);
}

// One input device as a program sees it. m_pad is set for Kind::Pad alone, so the kind has to be
// tested before the pad is used.
class Device final : public platform::win32::ComObject<IDirectInputDevice8A> {
public:
    Device(Kind kind, std::shared_ptr<Pad> pad)
        : ComObject(IID_IDirectInputDevice8A), m_kind(kind), m_pad(std::move(pad)) {
        detail::ObjectCreated();
        // Until SetProperty changes it an axis spans 0..65535, so a centred stick reads 32768.
        for (auto& range : m_ranges) range = {0, 65535};
    }
    ~Device() override { detail::ObjectReleased(); }

    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* out) override {
        if (out == nullptr) return DIERR_INVALIDPARAM;
        Hardware& h = GetHardware();
        std::lock_guard<std::mutex> guard(h.lock);
        if (m_kind == Kind::Keyboard) FillInstance(out, GUID_SysKeyboard, GUID_SysKeyboard, DI8DEVTYPE_KEYBOARD, "Keyboard");
        if (m_kind == Kind::Mouse) FillInstance(out, GUID_SysMouse, GUID_SysMouse, DI8DEVTYPE_MOUSE, "Mouse");
        if (m_kind == Kind::Pad) FillInstance(out, m_pad->instance, m_pad->product, PadType(*m_pad), m_pad->name.c_str());
        return DI_OK;
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        if (format == nullptr) return DIERR_INVALIDPARAM;
        // The format can't change while acquired, so the size that GetDeviceState checks stays the
        // same. The pointer is kept, not the contents: the format has to outlive the device, as
        // the c_df constants do.
        if (m_acquired) return DIERR_ACQUIRED;
        m_format = format;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        // Comparing the two tests with != demands exactly one flag of each pair: both EXCLUSIVE
        // and NONEXCLUSIVE, or neither, is refused.
        const bool oneMode = ((flags & DISCL_EXCLUSIVE) != 0) != ((flags & DISCL_NONEXCLUSIVE) != 0);
        const bool oneRange = ((flags & DISCL_FOREGROUND) != 0) != ((flags & DISCL_BACKGROUND) != 0);
        if (!oneMode || !oneRange) return DIERR_INVALIDPARAM;
        if (window == nullptr || !platform::win32::IsWindow(window)) return DIERR_INVALIDPARAM;
        m_window = window;
        m_cooperation = flags;
        return DI_OK;
    }

    HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) override {
        if (header == nullptr || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        {
            Hardware& h = GetHardware();
            std::lock_guard<std::mutex> guard(h.lock);
            if (detail::TakeFailure(h, "SetProperty")) return DIERR_GENERIC;
        }
        if (property != DIPROP_RANGE) return platform::win32::E_NOTIMPL;
        if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
        if (m_acquired) return DIERR_ACQUIRED;
        if (m_kind != Kind::Pad) return DIERR_NOTFOUND;
        // The cast relies on the dwSize check above, which tells a full DIPROPRANGE from a bare
        // header.
        const DIPROPRANGE* range = reinterpret_cast<const DIPROPRANGE*>(header);
        if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
        for (int axis = 0; axis < kPadAxes; ++axis) {
            // DIPH_DEVICE picks each axis in turn and runs the whole loop; by id or by offset one
            // axis matches and the call returns at once. Offset 20 picks axis 5, while offset 22
            // matches none and ends in DIERR_NOTFOUND.
            const bool chosen = header->dwHow == DIPH_DEVICE ||
                                (header->dwHow == DIPH_BYID && header->dwObj == AxisType(axis)) ||
                                (header->dwHow == DIPH_BYOFFSET && header->dwObj == DWORD(axis * 4));
            if (!chosen) continue;
            m_ranges[axis] = {range->lMin, range->lMax};
            if (header->dwHow != DIPH_DEVICE) return DI_OK;
        }
        return header->dwHow == DIPH_DEVICE ? DI_OK : DIERR_NOTFOUND;
    }

    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* context, DWORD flags) override {
        if (callback == nullptr) return DIERR_INVALIDPARAM;
        if (m_kind != Kind::Pad) return DI_OK;
        // Axes come first, then buttons, with their offsets in DIJOYSTATE2: index 9 is button 3,
        // at rgbButtons + 3, with 3 in the bits above the type's low byte.
        for (int i = 0; i < kPadAxes + kPadButtons; ++i) {
            DIDEVICEOBJECTINSTANCEA object;
            std::memset(&object, 0, sizeof(object));
            object.dwSize = sizeof(object);
            if (i < kPadAxes) {
                object.dwOfs = DWORD(i * 4);
                object.dwType = AxisType(i);
                std::snprintf(object.tszName, sizeof(object.tszName), "%s", kAxisNames[i]);
            } else {
                object.dwOfs = DWORD(offsetof(DIJOYSTATE2, rgbButtons) + (i - kPadAxes));
                object.dwType = DIDFT_PSHBUTTON | (DWORD(i - kPadAxes) << 8);
                std::snprintf(object.tszName, sizeof(object.tszName), "Button %d", i - kPadAxes);
            }
            // The 0xFF mask keeps the object's number out of the comparison.
            if (flags != DIDFT_ALL && (object.dwType & flags & 0xFF) == 0) continue;
            // With no lock held, the callback may call SetProperty, which takes it, for the object
            // it was given. The record lives just as long as the callback runs.
            if (callback(&object, context) == DIENUM_STOP) break;
        }
        return DI_OK;
    }

    HRESULT Acquire() override {
        // The order decides the answer: a missing format is reported before a missing cable, and
        // that before a window out of the foreground. A repeated Acquire gives S_FALSE, which
        // counts as success.
        if (m_format == nullptr) return DIERR_INVALIDPARAM;
        if (!Attached()) return DIERR_UNPLUGGED;
        if (!MayHaveInput()) return DIERR_OTHERAPPHASPRIO;
        if (m_acquired) return S_FALSE;
        m_acquired = true;
        return DI_OK;
    }

    HRESULT Unacquire() override {
        if (!m_acquired) return DI_NOEFFECT;
        m_acquired = false;
        return DI_OK;
    }

    HRESULT Poll() override {
        // Nothing is fetched here, since GetDeviceState reads Hardware directly, but the check can
        // end the acquisition.
        HRESULT result = CheckReadable();
        if (FAILED(result)) return result;
        return m_kind == Kind::Pad ? DI_OK : DI_NOEFFECT;
    }

    HRESULT GetDeviceState(DWORD size, void* data) override {
        if (data == nullptr) return DIERR_INVALIDPARAM;
        // Comes before the lock, because Attached takes the same mutex. Success also means
        // m_format isn't null: Acquire demands a format and SetDataFormat stores no null.
        HRESULT result = CheckReadable();
        if (FAILED(result)) return result;
        if (size != m_format->dwDataSize) return DIERR_INVALIDPARAM;
        Hardware& h = GetHardware();
        std::lock_guard<std::mutex> guard(h.lock);
        if (detail::TakeFailure(h, "GetDeviceState")) return DIERR_INPUTLOST;
        // A format larger than the data copied below keeps zeros in its tail; the min in each copy
        // handles a smaller one.
        std::memset(data, 0, size);
        switch (m_kind) {
            case Kind::Keyboard:
                std::memcpy(data, h.keys, std::min<size_t>(size, sizeof(h.keys)));
                break;
            case Kind::Mouse: {
                DIMOUSESTATE2 state{};
                state.lX = h.mouseMoveX;
                state.lY = h.mouseMoveY;
                state.lZ = h.mouseWheel;
                std::memcpy(state.rgbButtons, h.mouseButtons, sizeof(h.mouseButtons));
                h.mouseMoveX = h.mouseMoveY = h.mouseWheel = 0;  // movement is reported once
                std::memcpy(data, &state, std::min<size_t>(size, sizeof(state)));
                break;
            }
            case Kind::Pad: {
                DIJOYSTATE2 state{};
                // The hardware's y grows upward; DirectInput's downward.
                state.lX = MapAxis(m_pad->sticks[0], m_ranges[0].low, m_ranges[0].high);
                // Negating -32768 gives 32768, one past what MapAxis takes, and would land above
                // the range; hence the cap at 32767.
                state.lY = MapAxis(-m_pad->sticks[1] > 32767 ? 32767 : -m_pad->sticks[1], m_ranges[1].low,
                                   m_ranges[1].high);
                state.lZ = MapAxis(m_pad->sticks[2], m_ranges[2].low, m_ranges[2].high);
                state.lRz = MapAxis(-m_pad->sticks[3] > 32767 ? 32767 : -m_pad->sticks[3], m_ranges[5].low,
                                    m_ranges[5].high);
                // No stick value feeds these two; raw 0 puts them in the middle of their ranges,
                // 32768 by default.
                state.lRx = MapAxis(0, m_ranges[3].low, m_ranges[3].high);
                state.lRy = MapAxis(0, m_ranges[4].low, m_ranges[4].high);
                // Bit b becomes byte b, with 0x80 for pressed as DirectInput marks it:
                // directButtons 5 sets buttons 0 and 2.
                for (int b = 0; b < 32; ++b) state.rgbButtons[b] = (m_pad->directButtons >> b) & 1 ? 0x80 : 0;
                std::memcpy(data, &state, std::min<size_t>(size, sizeof(state)));
                break;
            }
        }
        return DI_OK;
    }

private:
    struct Range {
        LONG low, high;
    };

    // EnumObjects hands out this value and SetProperty compares against it for DIPH_BYID, so both
    // have to build it here.
    static DWORD AxisType(int axis) { return DIDFT_ABSAXIS | (DWORD(axis) << 8); }

    bool Attached() {
        Hardware& h = GetHardware();
        std::lock_guard<std::mutex> guard(h.lock);
        if (m_kind == Kind::Keyboard) return h.keyboardAttached;
        if (m_kind == Kind::Mouse) return h.mouseAttached;
        return m_pad->attached;
    }

    bool MayHaveInput() const {
        // With no cooperative level set the flags are 0, and the device counts as a background
        // one.
        if (!(m_cooperation & DISCL_FOREGROUND)) return true;
        return platform::win32::GetForegroundWindow() == m_window;
    }

    // A device loses its acquisition with its window's foreground or its cable.
    HRESULT CheckReadable() {
        if (!m_acquired) return DIERR_NOTACQUIRED;
        // The loss is reported once as DIERR_INPUTLOST; later reads get DIERR_NOTACQUIRED until
        // Acquire succeeds, even if the cable or foreground has returned.
        if (!Attached() || !MayHaveInput()) {
            m_acquired = false;
            return DIERR_INPUTLOST;
        }
        return DI_OK;
    }

    Kind m_kind;
    // Shared ownership keeps the pad's record alive as long as the device, whatever happens to the
    // list of pads.
    std::shared_ptr<Pad> m_pad;
    const DIDATAFORMAT* m_format = nullptr;
    HWND m_window = nullptr;
    DWORD m_cooperation = 0;
    bool m_acquired = false;
    Range m_ranges[kPadAxes];
};

class DirectInput final : public platform::win32::ComObject<IDirectInput8A> {
public:
    DirectInput() : ComObject(IID_IDirectInput8A) { detail::ObjectCreated(); }
    ~DirectInput() override { detail::ObjectReleased(); }

    HRESULT CreateDevice(REFGUID instance, IDirectInputDevice8A** device, IUnknown* outer) override {
        if (device == nullptr) return DIERR_INVALIDPARAM;
        *device = nullptr;
        if (outer != nullptr) return platform::win32::E_NOINTERFACE;
        Kind kind;
        std::shared_ptr<Pad> pad;
        {
            Hardware& h = GetHardware();
            std::lock_guard<std::mutex> guard(h.lock);
            if (detail::TakeFailure(h, "CreateDevice")) return DIERR_GENERIC;
            // A detached keyboard or mouse fails its test and goes on to the pad lookup, where an
            // identifier that no pad has ends in DIERR_DEVICENOTREG.
            if (platform::win32::IsEqualGUID(instance, GUID_SysKeyboard) && h.keyboardAttached) {
                kind = Kind::Keyboard;
            } else if (platform::win32::IsEqualGUID(instance, GUID_SysMouse) && h.mouseAttached) {
                kind = Kind::Mouse;
            } else {
                pad = detail::FindPad(h, instance);
                if (!pad || !pad->attached) return DIERR_DEVICENOTREG;
                kind = Kind::Pad;
            }
        }
        Device* created = new (std::nothrow) Device(kind, std::move(pad));
        if (created == nullptr) return platform::win32::E_OUTOFMEMORY;
        *device = created;
        return DI_OK;
    }

    HRESULT EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD flags) override {
        if (callback == nullptr) return DIERR_INVALIDPARAM;
        // Records are copied out under the lock, so the callbacks see a list that stays as it was
        // even if a pad is unplugged meanwhile.
        std::vector<DIDEVICEINSTANCEA> found;
        {
            Hardware& h = GetHardware();
            std::lock_guard<std::mutex> guard(h.lock);
            if (detail::TakeFailure(h, "EnumDevices")) return DIERR_GENERIC;
            DIDEVICEINSTANCEA record;
            // The system's own devices come first, as DirectInput lists them.
            if (h.mouseAttached && TypeMatches(deviceType, DI8DEVTYPE_MOUSE)) {
                FillInstance(&record, GUID_SysMouse, GUID_SysMouse, DI8DEVTYPE_MOUSE, "Mouse");
                found.push_back(record);
            }
            if (h.keyboardAttached && TypeMatches(deviceType, DI8DEVTYPE_KEYBOARD)) {
                FillInstance(&record, GUID_SysKeyboard, GUID_SysKeyboard, DI8DEVTYPE_KEYBOARD, "Keyboard");
                found.push_back(record);
            }
            for (auto& pad : h.pads) {
                // DIEDFL_ATTACHEDONLY matters for pads alone; a detached mouse or keyboard is left
                // out above whatever the flags.
                if ((flags & DIEDFL_ATTACHEDONLY) && !pad->attached) continue;
                if (!TypeMatches(deviceType, PadType(*pad))) continue;
                FillInstance(&record, pad->instance, pad->product, PadType(*pad), pad->name.c_str());
                found.push_back(record);
            }
        }
        // Callbacks run unlocked: they create devices.
        for (const DIDEVICEINSTANCEA& record : found) {
            if (callback(&record, context) == DIENUM_STOP) break;
        }
        return DI_OK;
    }

    // DI_NOTATTACHED is a success code, so FAILED won't catch it; an identifier that belongs to no
    // device gives an error instead.
    HRESULT GetDeviceStatus(REFGUID instance) override {
        Hardware& h = GetHardware();
        std::lock_guard<std::mutex> guard(h.lock);
        if (platform::win32::IsEqualGUID(instance, GUID_SysKeyboard)) return h.keyboardAttached ? DI_OK : DI_NOTATTACHED;
        if (platform::win32::IsEqualGUID(instance, GUID_SysMouse)) return h.mouseAttached ? DI_OK : DI_NOTATTACHED;
        auto pad = detail::FindPad(h, instance);
        if (!pad) return DIERR_DEVICENOTREG;
        return pad->attached ? DI_OK : DI_NOTATTACHED;
    }
};

}  // namespace

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID iid, void** object, IUnknown* outer) {
    if (object == nullptr) return DIERR_INVALIDPARAM;
    *object = nullptr;
    if (outer != nullptr) return platform::win32::E_NOINTERFACE;
    if (version != DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (!platform::win32::IsEqualGUID(iid, IID_IDirectInput8A)) return platform::win32::E_NOINTERFACE;
    {
        Hardware& h = GetHardware();
        std::lock_guard<std::mutex> guard(h.lock);
        // Taken after the argument checks, so a call refused for its version or interface leaves
        // an armed failure in place for the next one.
        if (detail::TakeFailure(h, "DirectInput8Create")) return DIERR_GENERIC;
    }
    // Stored below as an interface pointer, since the caller reads the void* back as
    // IDirectInput8A* and the concrete class's address could differ.
    DirectInput* created = new (std::nothrow) DirectInput();
    if (created == nullptr) return platform::win32::E_OUTOFMEMORY;
    *object = static_cast<IDirectInput8A*>(created);
    return DI_OK;
}

}  // namespace platform::input
