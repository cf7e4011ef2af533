// Values of input sources and actions against mapper state set by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "Framework/ZodivFrameworkInputDevice.h"
#include "Framework/ZodivFrameworkInputMapper.h"
#include "Inputs/ZodivInputsMap.h"
#include "Inputs/ZodivInputsSource.h"

namespace {

using namespace Zodiv::PFramework;
using namespace Zodiv::PInputs;

// Drives PInputMapper without a window or polling: the keyboard sits in slot 0 and the pad in slot
// 1, and tests write the recorded keys, buttons and stick records directly. A source must
// therefore carry the slot number of the device it is meant to read.
class InputActions : public ::testing::Test {
protected:
    InputActions() : m_keyboard(nullptr), m_pad(platform::input::DIDEVICEINSTANCEA{}, 0) {
        m_mapper.m_keyboards[0] = &m_keyboard;
        m_mapper.m_pads[1] = &m_pad;
        for (int i = 0; i < 4; ++i) {
            // The channels point at records inside the pad itself. Records 0 and 1 are x and y of
            // the left stick, and record 2 is x of the right one.
            m_pad.m_stickChannels[i] = &m_pad.m_records[i];
            m_pad.m_records[i].m_deadZone = 0.2f;
        }
    }
    ~InputActions() override {
        // Nothing was allocated for these channels, so they are cleared before the pad's own
        // destructor runs and can find them.
        for (PInputChannel*& stick : m_pad.m_stickChannels) stick = nullptr;
    }

    static PInputKeySemantic* Key(const char* name) { return PInputKeySemantic::FindObject(name); }
    // Key channels start at 28 while the recorded keys start at index 0: Key_D has channel 31 and
    // lands at index 3.
    void Press(const char* key) { m_keyboard.m_recordedKeys[Key(key)->m_value - 28] = 1; }

    // A null name leaves that side without a semantic. The channels are derived from the
    // semantics, so resolveChannels has to come after both assignments. The caller owns the
    // result.
    PInputSourceKey* KeySource(const char* positive, const char* negative) {
        PInputSourceKey* source = new PInputSourceKey();
        source->m_positiveKeySemantic = positive ? Key(positive) : nullptr;
        source->m_negativeKeySemantic = negative ? Key(negative) : nullptr;
        source->resolveChannels();
        return source;
    }

    PInputDeviceKeyboard m_keyboard;
    PInputDevicePadXInput m_pad;
    PInputMapper m_mapper;
};

TEST_F(InputActions, KeySourcesReadPositiveAndNegativeKeys) {
    PInputSourceKey* source = KeySource("Key_D", "Key_A");
    EXPECT_EQ(source->m_positiveChannel, 31u);
    EXPECT_EQ(source->m_negativeChannel, 28u);
    EXPECT_EQ(m_mapper.getSourceValue(source), 0.0f);
    Press("Key_D");
    EXPECT_EQ(m_mapper.getSourceValue(source), 1.0f);
    Press("Key_A");  // the negative key wins
    EXPECT_EQ(m_mapper.getSourceValue(source), -1.0f);
    // Both keys are still down, so the raw value is -1; inverted and scaled it becomes -1 * -1 *
    // 2.5 = 2.5.
    source->m_invert = true;
    source->m_scale = 2.5f;
    EXPECT_EQ(m_mapper.getSourceValue(source), 2.5f);
    source->m_id = 7;  // no such keyboard slot
    EXPECT_EQ(m_mapper.getSourceValue(source), 0.0f);
    delete source;
}

TEST_F(InputActions, ADefaultKeySourceReadsNothing) {
    PInputSourceKey source;
    EXPECT_EQ(source.m_positiveKeySemantic, Key("Empty"));
    EXPECT_EQ(source.m_negativeKeySemantic, Key("Empty"));
    EXPECT_EQ(source.m_positiveChannel, 0u);
    EXPECT_EQ(source.m_typeSemantic, PInputTypeSemantic::FindObject("Key"));
    // With the whole keyboard held down, a zero can only mean that channel 0, which lies below the
    // first key channel, selects no key.
    for (uint8_t& key : m_keyboard.m_recordedKeys) key = 1;
    EXPECT_EQ(m_mapper.getSourceValue(&source), 0.0f);
}

TEST_F(InputActions, JoypadAxesUseTheStickDeadZoneAndYGrowsUp) {
    PInputSourceJoypadAxis source;
    source.m_id = 1;
    // A stick is silent only when both of its axes are below the zone of 0.2, so a small x still
    // counts beside a large y.
    struct Case {
        const char* axis;
        float x, y;
        float value;
    } cases[] = {
        {"XAxis_0", 0.1f, 0.5f, 0.1f},   // the other axis is out of its zone
        {"XAxis_0", 0.1f, 0.1f, 0.0f},   // both inside
        {"XAxis_0", 0.2f, 0.0f, 0.2f},   // the zone's edge is outside
        {"YAxis_0", 0.0f, 0.5f, -0.5f},  // sources read y upward
    };
    for (const Case& c : cases) {
        source.m_joypadAxisSemantic = PInputAxisSemantic::FindObject(c.axis);
        // The channel does not follow the semantic by itself; without this call the source would
        // go on reading the previous axis.
        source.resolveChannels();
        m_pad.m_records[0].m_value = c.x;
        m_pad.m_records[1].m_value = c.y;
        EXPECT_FLOAT_EQ(m_mapper.getSourceValue(&source), c.value) << c.axis << " " << c.x << "," << c.y;
    }
    // The arguments are axis, then slot. Record 1 still holds the 0.5 of the last case, which the
    // source reported as -0.5.
    EXPECT_FLOAT_EQ(m_mapper.getPadAxis(1, 1), 0.5f);  // the slot's own axis is not turned
    source.m_id = 0;  // an empty slot
    EXPECT_EQ(m_mapper.getSourceValue(&source), 0.0f);
    // A right stick axis, and an axis the pad never writes.
    source.m_id = 1;
    source.m_joypadAxisSemantic = PInputAxisSemantic::FindObject("XAxis_1");
    source.resolveChannels();
    m_pad.m_records[2].m_value = -0.75f;
    EXPECT_FLOAT_EQ(m_mapper.getSourceValue(&source), -0.75f);
    source.m_joypadAxisSemantic = PInputAxisSemantic::FindObject("Gyro");
    source.resolveChannels();
    EXPECT_EQ(m_mapper.getSourceValue(&source), 0.0f);
}

TEST_F(InputActions, JoypadButtonsAndTriggers) {
    PInputSourceJoypadButton source;
    source.m_id = 1;
    source.m_positiveButtonSemantic = PInputJoypadButtonSemantic::FindObject("Button_RT");
    source.m_negativeButtonSemantic = PInputJoypadButtonSemantic::FindObject("Button_Cross");
    source.resolveChannels();
    // Triggers are stored as 0 to 255, so 51 reads as 51 / 255 = 0.2 once the button is down.
    m_pad.m_triggers[1] = 51;
    EXPECT_EQ(m_mapper.getSourceValue(&source), 0.0f);  // the trigger counts only while its button is down
    // Pad button channels start at 11: Button_RT is channel 18 and has index 7.
    m_pad.m_recordedButtons[18 - 11] = 1;
    EXPECT_FLOAT_EQ(m_mapper.getSourceValue(&source), 0.2f);
    // Button_Cross is channel 12. As with keys, the negative side wins over the positive one, here
    // over a trigger at 0.2.
    m_pad.m_recordedButtons[12 - 11] = 1;
    EXPECT_EQ(m_mapper.getSourceValue(&source), -1.0f);
}

TEST_F(InputActions, MouseButtonsAndMovementWithTheirModifier) {
    // The constructor resolves the channel on its own, so no resolveChannels call is needed,
    // unlike for the drag source below, whose semantic is assigned afterwards.
    PInputSourceMouseButton right(PInputMouseButtonSemantic::FindObject("Button_RightMB"), 0, true, 1.0f);
    EXPECT_EQ(right.m_channel, 13u);
    PInputSourceMouseDeltaX drag;
    drag.m_modifierButtonSemantic = PInputMouseButtonSemantic::FindObject("Button_RightMB");
    drag.resolveChannels();
    PInputSourceMouseDeltaX always;
    EXPECT_EQ(always.m_modifierButtonSemantic, PInputMouseButtonSemantic::FindObject("Empty"));
    m_mapper.m_mouseDeltaX = 40;
    EXPECT_EQ(m_mapper.getSourceValue(&right), 0.0f);
    EXPECT_EQ(m_mapper.getSourceValue(&drag), 0.0f);
    // A movement of 40 reads as 2.0, a ratio of 0.05. The Empty modifier lets it through with no
    // button held, while drag waits for the right button.
    EXPECT_FLOAT_EQ(m_mapper.getSourceValue(&always), 2.0f);
    m_mapper.m_mouseRightDown = 1;
    EXPECT_EQ(m_mapper.getSourceValue(&right), 1.0f);  // the button ignores m_invert
    EXPECT_FLOAT_EQ(m_mapper.getSourceValue(&drag), 2.0f);
}

TEST_F(InputActions, TheLargestSourceDecidesAndTheEarlierWinsATie) {
    PInputAction action;
    PInputSourceKey* up = KeySource("Key_W", nullptr);
    PInputSourceKey* down = KeySource("Key_S", nullptr);
    down->m_invert = true;
    // Equal scales give 0.5 and -0.5, the same magnitude, so only the order in the array can
    // decide.
    up->m_scale = down->m_scale = 0.5f;
    ASSERT_EQ(action.m_inputSources.resize(3), Zodiv::PE_NOERR);
    action.m_inputSources[0] = up;
    action.m_inputSources[2] = down;  // a null entry between them is skipped
    Press("Key_W");
    Press("Key_S");
    EXPECT_FLOAT_EQ(m_mapper.getActionValue(&action), 0.5f);
    action.m_inputSources[0] = down;
    action.m_inputSources[2] = up;
    EXPECT_FLOAT_EQ(m_mapper.getActionValue(&action), -0.5f);
    EXPECT_EQ(m_mapper.getActionValue(nullptr), 0.0f);
}

TEST_F(InputActions, KindsWithoutDevicesReadNothing) {
    PInputSourceTouchDragX touch;
    PInputSourceMotionQuatW motion;
    PInputSourceVisionTrackerY vision;
    EXPECT_EQ(m_mapper.getSourceValue(&touch), 0.0f);
    EXPECT_EQ(m_mapper.getSourceValue(&motion), 0.0f);
    EXPECT_EQ(m_mapper.getSourceValue(&vision), 0.0f);
}

}  // namespace
