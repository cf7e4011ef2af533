// The input mapper: device slots, mouse tracking, recorded key and button
// changes, and the values of input-map sources and actions.
#include "Framework/ZodivFrameworkInputMapper.h"

#include <cmath>

#include "Framework/ZodivFrameworkInputDevice.h"
#include "Inputs/ZodivInputsMap.h"
#include "Inputs/ZodivInputsSource.h"
#include "Scripting/ZodivScriptingCaller.h"

namespace Zodiv::PFramework {

using namespace Zodiv::PInputs;

namespace {

// The type semantics the evaluation compares against, looked up once.
struct PSourceTypes {
    // These pointers are compared with a source's m_typeSemantic in getSourceValue to pick its
    // branch. A source without a type is caught there before the comparisons, so it can't match a
    // field that is itself null.
    PInputTypeSemantic* key = FindInputType("Key");
    PInputTypeSemantic* joypadAxis = FindInputType("JoypadAxis");
    PInputTypeSemantic* joypadButton = FindInputType("JoypadButton");
    PInputTypeSemantic* mouseButton = FindInputType("MouseButton");
    PInputTypeSemantic* mouseDeltaX = FindInputType("MouseDeltaX");
    PInputTypeSemantic* mouseDeltaY = FindInputType("MouseDeltaY");
    PInputTypeSemantic* visionX = FindInputType("VisionTrackerX");
    PInputTypeSemantic* visionY = FindInputType("VisionTrackerY");
    PInputTypeSemantic* visionZ = FindInputType("VisionTrackerZ");
};

// The lookups run once, on the first call, and their results stay for the rest of the process. A
// type that FindInputType can only find after that call isn't picked up.
const PSourceTypes& SourceTypes() {
    static const PSourceTypes s_types;
    return s_types;
}

// The comparison is strict, so a value exactly at the threshold counts as outside the zone. A NaN
// also counts as outside, because the comparison is then false.
bool InsideDeadZone(const PInputChannel* record) {
    return std::fabs(record->m_value) < record->m_deadZone;
}

// Movement of the mouse modifies the value only while the modifier is held;
// the "Empty" modifier (channel 0) always lets it through.
template <class T>
bool ModifierAllows(const T* source, const PInputMapper& mapper) {
    // Channels 11, 12 and 13 are answered from the button flags that update() copied, so the
    // answer is as old as the last update. Any other non-zero channel blocks the movement, and the
    // source then reads 0.
    switch (source->m_modifierButtonChannel) {
        case 0: return true;
        case 11: return mapper.m_mouseLeftDown != 0;
        case 12: return mapper.m_mouseMiddleDown != 0;
        case 13: return mapper.m_mouseRightDown != 0;
        default: return false;
    }
}

}  // namespace

// Counts down over the devices of the wanted type only: n = 0 gives the first match, n = 2 skips
// two matches and gives the third. Slot numbers therefore follow the order of the device list, and
// running out of matches gives null.
PInputDevice* PInputMapper::findDevice(int32_t type, int32_t n) {
    PSimpleDoubleList<PInputDevice>& devices = GetInputDevices();
    for (PInputDevice* device = devices.first(); device; device = devices.next(device)) {
        if (device->getType() != type) continue;
        if (n-- == 0) return device;
    }
    return nullptr;
}

void PInputMapper::initialize() {
    m_mouse = static_cast<PInputDeviceMouse*>(findDevice(PINPUT_DEVICE_MOUSE, 0));
    // This order must stay in step with kMouseChannels and with the mouse's records, since one
    // index serves all three. For i = 3 the left button's pointer takes m_records[3], which is
    // bound to channel 11.
    PInputChannel** fields[6] = {&m_mouseXChannel, &m_mouseYChannel, &m_mouseWheelChannel,
                                 &m_mouseLeftChannel, &m_mouseMiddleChannel, &m_mouseRightChannel};
    static const int32_t kMouseChannels[6] = {1, 2, 3, 11, 12, 13};
    for (int i = 0; i < 6; ++i) {
        // Without a mouse all six pointers become null, and update() tests each one before reading
        // through it.
        if (m_mouse == nullptr) {
            *fields[i] = nullptr;
            continue;
        }
        *fields[i] = &m_mouse->m_records[i];
        m_mouse->bindChannel(*fields[i], kMouseChannels[i]);
    }
    if (m_mouse) m_mouse->m_absolute = m_mouseAbsolute;
    refreshPads();
    for (uint32_t i = 0; i < KEYBOARD_SLOTS; ++i) {
        m_keyboards[i] = static_cast<PInputDeviceKeyboard*>(findDevice(PINPUT_DEVICE_KEYBOARD, int32_t(i)));
    }
}

// Runs from initialize() and again at the start of every update(), so a pad that joins the device
// list later still gets a slot.
void PInputMapper::refreshPads() {
    static const int32_t kStickChannels[4] = {1, 2, 4, 5};
    for (uint32_t slot = 0; slot < PAD_SLOTS; ++slot) {
        PInputDevicePad* pad = static_cast<PInputDevicePad*>(findDevice(PINPUT_DEVICE_PAD, int32_t(slot)));
        // The search for slot n fails only when there are no more than n pads, so the higher slots
        // would fail too and the loop can end here.
        if (pad == nullptr) return;
        if (m_pads[slot] != nullptr) continue;  // a slot keeps its pad for the whole run
        m_pads[slot] = pad;
        for (int i = 0; i < 4; ++i) {
            // Stick indexes 0 to 3 stand for channels 1, 2, 4 and 5. StickValue relies on this
            // order, as it treats 0 with 1 and 2 with 3 as the two axes of one stick.
            pad->m_stickChannels[i] = &pad->m_records[i];
            pad->bindChannel(&pad->m_records[i], kStickChannels[i]);
            pad->m_records[i].m_deadZone = STICK_DEAD_ZONE;
        }
    }
}

// The axis must be 0 to 3, which the callers ensure; it isn't checked here. Flipping the lowest
// bit finds the partner axis: 0 and 1 belong together, as do 2 and 3.
float PInputMapper::StickValue(const PInputDevicePad* pad, uint32_t axis) {
    const PInputChannel* record = pad->m_stickChannels[axis];
    const PInputChannel* other = pad->m_stickChannels[axis ^ 1];
    if (record == nullptr) return 0.0f;
    // An axis is zeroed only when its partner rests as well. With a dead zone of 0.2, a pair of
    // 0.05 and 0.9 keeps its 0.05, so a stick pushed far in one direction doesn't snap to that
    // axis.
    if (InsideDeadZone(record) && (other == nullptr || InsideDeadZone(other))) return 0.0f;
    return record->m_value;
}

void PInputMapper::update() {
    refreshPads();
    m_inputActive = 0;
    const bool absolute = m_mouseAbsolute != 0;
    if (m_mouseXChannel) {
        const int32_t v = static_cast<int32_t>(m_mouseXChannel->m_value);
        // In absolute mode the record is a position and the delta is its distance from the old
        // m_mouseX, so the delta must be computed before m_mouseX is overwritten: 100 then 130
        // gives 30. In relative mode the record is the movement itself and is added to the
        // position. The 64-bit arithmetic keeps the sum or difference from overflowing before it
        // is saturated.
        m_mouseDeltaX = absolute ? SaturateMouseValue(int64_t(v) - m_mouseX) : v;
        m_mouseX = absolute ? v : SaturateMouseValue(int64_t(m_mouseX) + v);
        if (m_mouseDeltaX != 0) m_inputActive = 1;
    }
    if (m_mouseYChannel) {
        const int32_t v = static_cast<int32_t>(m_mouseYChannel->m_value);
        m_mouseDeltaY = absolute ? SaturateMouseValue(int64_t(v) - m_mouseY) : v;
        m_mouseY = absolute ? v : SaturateMouseValue(int64_t(m_mouseY) + v);
        if (m_mouseDeltaY != 0) m_inputActive = 1;
    }
    if (m_mouseWheelChannel) m_mouseWheel = static_cast<int32_t>(m_mouseWheelChannel->m_value);
    // Each flag keeps its last value while its channel pointer is null. ModifierAllows and the
    // mouse button sources read these flags, not the records.
    if (m_mouseLeftChannel) m_mouseLeftDown = m_mouseLeftChannel->m_current != 0;
    if (m_mouseMiddleChannel) m_mouseMiddleDown = m_mouseMiddleChannel->m_current != 0;
    if (m_mouseRightChannel) m_mouseRightDown = m_mouseRightChannel->m_current != 0;
    // Only the pad in slot 0 can raise m_inputActive. Its sticks are read live, but its buttons
    // come from the recorded state, which updateButtonEdges() maintains.
    if (const PInputDevicePad* pad = m_pads[0]) {
        for (uint32_t axis = 0; axis < 4; ++axis) {
            if (StickValue(pad, axis) != 0.0f) m_inputActive = 1;  // NaN counts as moved
        }
        if (pad->m_recordedButtons[15 - 11] || pad->m_recordedButtons[16 - 11]) m_inputActive = 1;
    }
}

// The recorded state follows a device only when the device changes, so a
// value written by a test script or playback stays until the real key moves.
void PInputMapper::updateButtonEdges() {
    for (PInputDeviceKeyboard* keyboard : m_keyboards) {
        if (keyboard == nullptr) continue;
        for (int k = 0; k < 256; ++k) {
            const uint8_t s = keyboard->getButtonValue(28 + k);
            // The device is compared with its own previous reading, not with the recorded value.
            // If a script records 1 while the key stays up, both readings are 0 and the 1 remains;
            // a real press and release then brings it to 0. The previous reading must be stored
            // after this test, or no change would ever be seen.
            if (s != keyboard->m_previousKeys[k]) keyboard->m_recordedKeys[k] = s;
            keyboard->m_previousKeys[k] = s;
        }
    }
    for (PInputDevicePad* pad : m_pads) {
        if (pad == nullptr) continue;
        // The 17 buttons are channels 11 to 27, stored at channel minus 11, just as the 256 keys
        // are channels 28 to 283 stored at channel minus 28.
        for (int b = 0; b < 17; ++b) {
            const uint8_t s = pad->getButtonValue(11 + b);
            if (s != pad->m_previousButtons[b]) pad->m_recordedButtons[b] = s;
            pad->m_previousButtons[b] = s;
        }
    }
}

void PInputMapper::terminate() {
    if (m_mouse) {
        for (PInputChannel& record : m_mouse->m_records) {
            // A record is released only if it is still bound to this device.
            if (record.m_device == m_mouse) record.unbind();
        }
        m_mouseXChannel = m_mouseYChannel = m_mouseWheelChannel = nullptr;
        m_mouseLeftChannel = m_mouseMiddleChannel = m_mouseRightChannel = nullptr;
    }
    for (PInputDevicePad*& pad : m_pads) {
        if (pad == nullptr) continue;
        for (PInputChannel& record : pad->m_records) {
            if (record.m_device == pad) record.unbind();
        }
        for (PInputChannel*& stick : pad->m_stickChannels) stick = nullptr;
        // Emptying the slot matters for a later refreshPads(), which skips occupied slots and
        // would otherwise never bind the sticks again.
        pad = nullptr;
    }
}

bool PInputMapper::isKeyDown(uint32_t keyboardSlot, uint32_t channel) const {
    if (keyboardSlot >= KEYBOARD_SLOTS || m_keyboards[keyboardSlot] == nullptr) return false;
    // Keeps the index into the 256 recorded keys within 0 to 255; a channel outside the range
    // reads as not down.
    if (channel < 28 || channel > 283) return false;
    return m_keyboards[keyboardSlot]->m_recordedKeys[channel - 28] != 0;
}

float PInputMapper::getPadAxis(uint32_t axis, uint32_t padSlot) const {
    if (padSlot >= PAD_SLOTS || m_pads[padSlot] == nullptr || axis > 3) return 0.0f;
    return StickValue(m_pads[padSlot], axis);
}

float PInputMapper::getSourceValue(const PInputSource* source) const {
    if (source == nullptr) return 0.0f;
    const PSourceTypes& types = SourceTypes();
    const PInputTypeSemantic* type = source->m_typeSemantic;
    const float sign = source->m_invert ? -1.0f : 1.0f;
    const uint32_t id = source->m_id;
    float v = 0.0f;
    if (type == nullptr) {
        // No kind: reads nothing.
    } else if (type == types.key) {
        const PInputSourceKey* key = static_cast<const PInputSourceKey*>(source);
        // The source's id is the slot number. An id beyond the slots, or an empty slot, leaves the
        // value at 0.
        const PInputDeviceKeyboard* keyboard = id < KEYBOARD_SLOTS ? m_keyboards[id] : nullptr;
        if (keyboard) {
            const uint32_t positive = key->m_positiveChannel, negative = key->m_negativeChannel;
            if (positive >= 28 && positive <= 283 && keyboard->m_recordedKeys[positive - 28]) v = sign;
            // Tested second, so the negative key wins when both are held: the result is -sign, not
            // 0.
            if (negative >= 28 && negative <= 283 && keyboard->m_recordedKeys[negative - 28]) v = -sign;
        }
    } else if (type == types.joypadAxis) {
        const PInputDevicePad* pad = id < PAD_SLOTS ? m_pads[id] : nullptr;
        const uint32_t channel = static_cast<const PInputSourceJoypadAxis*>(source)->m_channel;
        if (pad) {
            // The four stick channels pass through StickValue and its paired dead zone, while
            // other channels are read straight from the device. Channels 2 and 5 are negated: a
            // raw 0.5 on channel 2 gives -0.5, or 0.5 when the source is inverted.
            switch (channel) {
                case 1: v = sign * StickValue(pad, 0); break;
                case 2: v = -(sign * StickValue(pad, 1)); break;
                case 4: v = sign * StickValue(pad, 2); break;
                case 5: v = -(sign * StickValue(pad, 3)); break;
                default: v = sign * pad->getAxisValue(int32_t(channel)); break;
            }
        }
    } else if (type == types.joypadButton) {
        const PInputSourceJoypadButton* button = static_cast<const PInputSourceJoypadButton*>(source);
        const PInputDevicePad* pad = id < PAD_SLOTS ? m_pads[id] : nullptr;
        if (pad) {
            // The triggers give their analogue level while their button is down.
            auto level = [pad](uint32_t channel) {
                return channel == 17 || channel == 18 ? pad->getAxisValue(int32_t(channel)) : 1.0f;
            };
            const uint32_t positive = button->m_positiveChannel, negative = button->m_negativeChannel;
            if (positive >= 11 && positive <= 27 && pad->m_recordedButtons[positive - 11]) v = sign * level(positive);
            if (negative >= 11 && negative <= 27 && pad->m_recordedButtons[negative - 11]) v = -sign * level(negative);
        }
    } else if (type == types.mouseButton) {
        switch (static_cast<const PInputSourceMouseButton*>(source)->m_channel) {
            case 11: v = m_mouseLeftDown ? 1.0f : 0.0f; break;
            case 12: v = m_mouseMiddleDown ? 1.0f : 0.0f; break;
            case 13: v = m_mouseRightDown ? 1.0f : 0.0f; break;
            default: break;
        }
    } else if (type == types.mouseDeltaX) {
        if (ModifierAllows(static_cast<const PInputSourceMouseDeltaX*>(source), *this)) {
            // A delta of 40 gives 2.0 before the source's own scale is applied.
            v = float(m_mouseDeltaX) * sign * 0.05f;
        }
    } else if (type == types.mouseDeltaY) {
        if (ModifierAllows(static_cast<const PInputSourceMouseDeltaY*>(source), *this)) {
            v = float(m_mouseDeltaY) * sign * 0.05f;
        }
    } else if (type == types.visionX || type == types.visionY || type == types.visionZ) {
        if (id < 4 && m_visionTrackerValid[id]) {
            const PVisionTrackerState& tracker = m_visionTrackers[id];
            v = sign * (type == types.visionX ? tracker.m_x : type == types.visionY ? tracker.m_y : tracker.m_z);
        }
    }
    // Touch and motion kinds read devices no class of this program reports: 0.
    return v * source->m_scale;
}

float PInputMapper::getActionValue(const PInputAction* action) const {
    float best = 0.0f;
    if (action == nullptr) return best;
    for (const PInputSource* source : action->m_inputSources) {
        if (source == nullptr) continue;
        const float v = getSourceValue(source);
        // Magnitudes are compared but the signed value is kept, so -0.8 beats 0.5. On a tie the
        // earlier source stays, and a NaN never wins because the comparison is false.
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    return best;
}

ZODIV_CONCRETE_CLASS(PInputMapper, PBase) {
    ZODIV_MEMBER(m_inputMap);
    ZODIV_SCRIPT_METHOD(getMouseX);
    ZODIV_SCRIPT_METHOD(getMouseY);
}

}  // namespace Zodiv::PFramework
