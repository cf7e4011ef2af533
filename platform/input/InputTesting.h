#pragma once
// What the user does with the input hardware, for tests: connect, unplug and
// drive pads, remove the keyboard or mouse, press keys. Keys and mouse also
// follow keyboard and mouse messages posted to any window (Win32Message.h).
#include <cstddef>

#include "input/XInput.h"
#include "win32/Win32WindowTypes.h"

namespace platform::input::testing {

enum class PadKind { XInput, DirectInput };

// A new attached pad; returns its id (1, 2, ...). An XInput pad takes the
// lowest free user index (none past four). Vendor and product ids of 0 take
// the kind's defaults.
int ConnectPad(PadKind kind, WORD vendorId = 0, WORD productId = 0);
// Unplugs and plugs back in the same pad (same instance, same user index when free).
void DisconnectPad(int pad);
void ReconnectPad(int pad);
// XInput pads: the XINPUT_GAMEPAD button bits. DirectInput pads: bit i is button i.
void SetPadButtons(int pad, DWORD buttons);
// Stick positions from -32768 to 32767, y growing upward as on the stick itself.
// DirectInput pads report them in the axis ranges the program set.
void SetPadSticks(int pad, int leftX, int leftY, int rightX, int rightY);
// Analog triggers (XInput pads).
void SetPadTriggers(int pad, BYTE left, BYTE right);
// The motor speeds last sent to the pad.
XINPUT_VIBRATION PadVibration(int pad);
// The XInput user index, or -1.
int PadUserIndex(int pad);

// Whether the system keyboard and mouse are attached (both are after Reset).
void SetSystemDevices(bool keyboard, bool mouse);
// Posts WM_KEYDOWN or WM_KEYUP carrying the DirectInput scan code in the key data.
void PostKey(platform::win32::HWND window, BYTE scanCode, bool down);

// The next call of the named function fails: "DirectInput8Create",
// "EnumDevices", "CreateDevice", "SetProperty", "GetDeviceState",
// "ConnectServer", "CreateInstanceEnum", "XInputGetState".
void FailNextCall(const char* function);

// Live DirectInput, device and WMI objects (not yet released).
size_t LiveObjectCount();

// No pads, keyboard and mouse attached with nothing held, no failures armed.
void Reset();

}  // namespace platform::input::testing
