#pragma once
// The input mapper: stable device slots (pads 0-17, keyboards 0-6, one mouse),
// its own channel records on the mouse and the pads' sticks, the mouse as a
// position, movement and buttons, key and button changes recorded once per
// frame inside the devices, and the values of input-map sources and actions.
#include <cstdint>

#include "ZodivReflect.h"

namespace Zodiv::PInputs {
class PInputMap;
class PInputAction;
class PInputSource;
}  // namespace Zodiv::PInputs

namespace Zodiv::PFramework {

class PInputChannel;
class PInputDevice;
class PInputDeviceKeyboard;
class PInputDeviceMouse;
class PInputDevicePad;

// Mouse positions and movements stop at the ends of the 32-bit range, where a
// test script may put the cursor.
inline int32_t SaturateMouseValue(int64_t value) {
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

class PInputMapper : public PBase {
    ZODIV_CLASS(PInputMapper);

public:
    static constexpr uint32_t PAD_SLOTS = 18;
    static constexpr uint32_t KEYBOARD_SLOTS = 7;
    static constexpr float STICK_DEAD_ZONE = 0.2f;

    PInputMapper() = default;

    void initialize();
    void update();
    void updateButtonEdges();
    void refreshPads();
    void terminate();

    // The n-th device (from 0) of the type in list order, or null.
    static PInputDevice* findDevice(int32_t type, int32_t n);
    bool isKeyDown(uint32_t keyboardSlot, uint32_t channel) const;
    // Axis 0 left x, 1 left y, 2 right x, 3 right y, with the stick dead zone.
    float getPadAxis(uint32_t axis, uint32_t padSlot) const;
    PInputDevice* getTouchDevice(int32_t n) const { return findDevice(3, n); }
    float getSourceValue(const PInputs::PInputSource* source) const;
    float getActionValue(const PInputs::PInputAction* action) const;

    // Script methods.
    uint32_t getMouseX() const { return static_cast<uint32_t>(m_mouseX); }
    uint32_t getMouseY() const { return static_cast<uint32_t>(m_mouseY); }

    struct PVisionTrackerState {
        float m_x, m_y, m_z;
    };

    PInputs::PInputMap* m_inputMap = nullptr;
    PInputChannel* m_mouseXChannel = nullptr;
    PInputChannel* m_mouseYChannel = nullptr;
    PInputChannel* m_mouseWheelChannel = nullptr;
    PInputChannel* m_mouseLeftChannel = nullptr;
    PInputChannel* m_mouseMiddleChannel = nullptr;
    PInputChannel* m_mouseRightChannel = nullptr;
    PInputDevicePad* m_pads[PAD_SLOTS] = {};
    PInputDeviceKeyboard* m_keyboards[KEYBOARD_SLOTS] = {};
    PInputDeviceMouse* m_mouse = nullptr;
    uint8_t m_mouseLeftDown = 0;
    uint8_t m_mouseRightDown = 0;
    uint8_t m_mouseMiddleDown = 0;
    uint8_t m_mouseAbsolute = 1;
    uint8_t m_inputActive = 0;
    int32_t m_mouseX = 0;
    int32_t m_mouseY = 0;
    int32_t m_mouseWheel = 0;
    int32_t m_mouseDeltaX = 0;
    int32_t m_mouseDeltaY = 0;
    PVisionTrackerState m_visionTrackers[4] = {};
    uint8_t m_visionTrackerValid[4] = {};

private:
    // A stick axis (0-3) of a pad under the dead-zone rule.
    static float StickValue(const PInputDevicePad* pad, uint32_t axis);
};

}  // namespace Zodiv::PFramework
