#pragma once
// Input devices: keyboard, mouse and pads turned into numbered channels.
// Button channels hold 0 or 1; axis channels a signed integer read as a
// float. Every device sits in one global list, polled once per frame; the
// input mapper binds channel records to device channels and reads them.
// Channels: 1-9 axes (mouse x, y, wheel on 1-3, 4-6, 7-9), 10 gyro, 11-27
// pad buttons (mouse buttons 11-13), 28 + k keyboard slot k.
#include <cstdint>

#include "ZodivMemory.h"
#include "ZodivReflectBase.h"
#include "ZodivResult.h"
#include "input/DInput.h"
#include "input/XInput.h"

namespace Zodiv::PFramework {

class PInputDevice;

// One channel of one device as a reader sees it: value with scale, offset and
// dead zone, and button edges since the previous poll.
class PInputChannel : public PSimpleDoubleListElement<PInputChannel> {
public:
    PInputChannel() = default;
    ~PInputChannel() { unbind(); }

    // Leaves the device's record list and forgets the device.
    void unbind();
    bool isBound() const { return m_device != nullptr; }

    PInputDevice* m_device = nullptr;
    int32_t m_channel = 0;
    float m_scale = 1.0f;
    float m_offset = 0.0f;
    float m_deadZone = 0.0f;
    float m_value = 0.0f;
    int32_t m_rawValue = 0;
    uint8_t m_current = 0;
    uint8_t m_pressed = 0;
    uint8_t m_released = 0;
    const uint8_t* m_button = nullptr;  // button channels
    const int32_t* m_axis = nullptr;    // axis channels
};

enum PInputDeviceType : int32_t {
    PINPUT_DEVICE_MOUSE = 0,
    PINPUT_DEVICE_KEYBOARD = 1,
    PINPUT_DEVICE_PAD = 2,
    PINPUT_DEVICE_TOUCH = 3,
    PINPUT_DEVICE_MOTION = 4,
};

class PInputDevice : public PSimpleDoubleListElement<PInputDevice>, public PMemoryBase {
public:
    PInputDevice() = default;
    virtual ~PInputDevice();
    PInputDevice(const PInputDevice&) = delete;
    PInputDevice& operator=(const PInputDevice&) = delete;

    virtual int32_t getType() const = 0;
    // 18 when the record is bound already, 5 for a channel the device lacks.
    virtual PResult bindChannel(PInputChannel* record, int32_t channel) = 0;
    virtual uint8_t getButtonValue(int32_t channel) const = 0;
    virtual float getAxisValue(int32_t channel) const { (void)channel; return 0.0f; }
    virtual void poll() = 0;

    // Edges and values of every bound record, in binding order.
    void updateChannels();

    PSimpleDoubleList<PInputChannel> m_channels;

protected:
    void attach(PInputChannel* record, int32_t channel, const uint8_t* button, const int32_t* axis);
};

class PInputDeviceKeyboard final : public PInputDevice {
public:
    explicit PInputDeviceKeyboard(platform::input::IDirectInputDevice8A* device);
    ~PInputDeviceKeyboard() override;

    int32_t getType() const override { return PINPUT_DEVICE_KEYBOARD; }
    PResult bindChannel(PInputChannel* record, int32_t channel) override;
    uint8_t getButtonValue(int32_t channel) const override;
    void poll() override;

    // DirectInput scan code of each keyboard slot (0: none).
    static const uint8_t s_scanCodes[96];

    platform::input::IDirectInputDevice8A* m_device;
    uint8_t m_keys[256] = {};
    uint8_t m_recordedKeys[256] = {};  // the input mapper's
    uint8_t m_previousKeys[256] = {};  // the input mapper's
};

class PInputDeviceMouse final : public PInputDevice {
public:
    explicit PInputDeviceMouse(platform::input::IDirectInputDevice8A* device);
    ~PInputDeviceMouse() override;

    int32_t getType() const override { return PINPUT_DEVICE_MOUSE; }
    PResult bindChannel(PInputChannel* record, int32_t channel) override;
    uint8_t getButtonValue(int32_t channel) const override;
    float getAxisValue(int32_t channel) const override;
    void poll() override;

    struct PHolder {
        uint8_t m_inside;
        platform::input::IDirectInputDevice8A* m_device;
    };
    PHolder m_holder;
    PInputChannel m_records[6];  // x, y, wheel, left, middle, right; bound by the mapper
    uint8_t m_absolute = 0;      // 0 movement, 1 position in the window's client area
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_wheel = 0;
    uint8_t m_buttons[3] = {};  // left, middle, right

private:
    bool readClientCursor(int32_t* x, int32_t* y, bool* inside) const;
};

class PInputDevicePad : public PInputDevice {
public:
    PInputDevicePad(const platform::input::DIDEVICEINSTANCEA& instance);
    ~PInputDevicePad() override;

    int32_t getType() const override { return PINPUT_DEVICE_PAD; }
    PResult bindChannel(PInputChannel* record, int32_t channel) override;
    uint8_t getButtonValue(int32_t channel) const override;
    float getAxisValue(int32_t channel) const override;
    virtual bool hasMotion() const { return false; }

    // The game's rumble: levels 0-255 per motor, (0, 0) stops. The motors only
    // run or stop, so any level above 0 runs its motor.
    static void setVibration(PInputDevicePad* pad, int32_t first, int32_t second);

    PInputChannel m_records[4];  // sticks: left x, left y, right x, right y; bound by the mapper
    uint8_t m_recordedButtons[17] = {};  // the input mapper's
    uint8_t m_previousButtons[17] = {};  // the input mapper's
    PInputChannel* m_stickChannels[4] = {};  // the input mapper's
    uint8_t m_vibration[2] = {};
    bool m_connected = false;
    int32_t m_axes[10] = {};
    uint8_t m_buttons[17] = {};
    uint8_t m_triggers[2] = {};
    platform::input::DIDEVICEINSTANCEA m_instance;
};

class PInputDevicePadDirectInput final : public PInputDevicePad {
public:
    PInputDevicePadDirectInput(const platform::input::DIDEVICEINSTANCEA& instance,
                               platform::input::IDirectInputDevice8A* device);
    ~PInputDevicePadDirectInput() override;
    void poll() override;

    platform::input::IDirectInputDevice8A* m_device;
};

class PInputDevicePadXInput final : public PInputDevicePad {
public:
    PInputDevicePadXInput(const platform::input::DIDEVICEINSTANCEA& instance, uint32_t userIndex);
    void poll() override;

    uint32_t m_userIndex;
    uint32_t m_lastPacket = 0;
    platform::input::XINPUT_STATE m_lastState{};
};

// Set while a test script or input playback drives the keys: a keyboard that
// cannot be read then keeps the keys it was given.
extern bool InputPlaybackActive;

// Creates DirectInput and the attached devices on the game window; 9 on failure.
PResult InitializeInput();
// Re-enumerates pads after a device arrival, then polls every device.
PResult PollInputDevices();
// Deletes every device and releases DirectInput.
PResult TerminateInput();

PSimpleDoubleList<PInputDevice>& GetInputDevices();
// The pad's position among the pads (0-17), or -1.
int32_t GetPadIndex(const PInputDevicePad* pad);
// XInput pads seen so far, including those past the fourth that were not created.
uint32_t GetXInputPadCount();
// Whether the product (first 32 bits of its GUID: PID << 16 | VID) is an XInput pad.
bool IsXInputDevice(const platform::win32::GUID& product);

}  // namespace Zodiv::PFramework
