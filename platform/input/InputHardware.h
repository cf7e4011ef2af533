#pragma once
// The simulated input hardware shared by the DirectInput, XInput and WMI
// stand-ins; not for callers. Every access holds the lock: messages may be
// posted from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "input/DInput.h"
#include "input/XInput.h"

namespace platform::input::detail {

struct Pad {
    int id = 0;
    bool xinput = false;
    bool attached = true;
    int userIndex = -1;
    GUID instance{};
    GUID product{};
    std::string deviceId;  // the WMI "DeviceID"
    std::string name;
    XINPUT_GAMEPAD gamepad{};
    DWORD packet = 0;
    DWORD directButtons = 0;
    int sticks[4] = {0, 0, 0, 0};  // -32768..32767, y upward
    XINPUT_VIBRATION vibration{};
};

struct Hardware {
    std::mutex lock;
    bool keyboardAttached = true;
    bool mouseAttached = true;
    BYTE keys[256] = {};
    BYTE mouseButtons[3] = {};  // left, right, middle
    LONG mouseMoveX = 0, mouseMoveY = 0, mouseWheel = 0;  // since the mouse was last read
    bool cursorKnown = false;
    LONG cursorX = 0, cursorY = 0;
    std::vector<std::shared_ptr<Pad>> pads;
    int nextPadId = 1;
    std::vector<std::string> failures;
    size_t liveObjects = 0;
};

Hardware& GetHardware();
// Whether a failure of that function was armed; disarms it. Caller holds the lock.
bool TakeFailure(Hardware& hardware, const char* function);
// The pad of that instance, or null. Caller holds the lock.
std::shared_ptr<Pad> FindPad(Hardware& hardware, const GUID& instance);
// Counts our COM objects for the leak checks of tests.
void ObjectCreated();
void ObjectReleased();

extern const GUID GUID_PadInstanceBase;  // Data1 = pad id

}  // namespace platform::input::detail
