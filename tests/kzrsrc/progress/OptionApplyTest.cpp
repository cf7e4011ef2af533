// Applying the option block: the text language and key guide reach the text
// bank, the heads-up display and the scripts' variables, and player 0's key
// and pad assignments become the configured ones in the input layer's order.
#include <gtest/gtest.h>

#include "HudKeyGuide.h"
#include "OptionApply.h"
#include "OptionSettings.h"
#include "PadSlot.h"
#include "ScriptVariables.h"
#include "TextBank.h"

namespace {

class OptionApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = *GetOptionSettings();
        vor::InitInputAssignment();
    }
    void TearDown() override {
        *GetOptionSettings() = m_saved;
        vor::InitInputAssignment();
        SetTextLanguage(0);
        VariableHandle("$language_setting").Set(0);
        VariableHandle("$guide_setting").Set(0);
        ApplyKeyGuideOption(0);  // the display's state as the process starts
    }
    OptionSettings m_saved;
};

TEST_F(OptionApplyTest, LanguageAndKeyGuideReachTheTextBankAndTheScripts) {
    struct Case {
        int32_t language, guide;
        int32_t guideVariable;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{0, 0, 1}, Case{1, 0, 1}}) {
        SetOptionTextLanguage(c.language);
        SetOptionKeyGuide(c.guide);
        ApplyOptionSettings();
        EXPECT_EQ(GetTextLanguage(), c.language);
        EXPECT_EQ(VariableHandle("$language_setting").Get(), c.language);
        EXPECT_EQ(VariableHandle("$guide_setting").Get(), c.guideVariable) << "key guide " << c.guide;
        EXPECT_EQ(GetHudKeyGuide(), c.guideVariable) << "the heads-up display follows: key guide " << c.guide;
    }
}

TEST_F(OptionApplyTest, KeyAndPadRowsBecomePlayerZerosAssignment) {
    *GetOptionSettings() = DefaultOptionSettings();
    // Row 12 is the key of binding 0; row 0's pad button names binding 18.
    SetKeyboardKey(12, 42);
    SetPadButton(0, 3);
    ApplyOptionSettings();
    const vor::InputAssignment& assignment = vor::GetInputAssignment();
    EXPECT_EQ(assignment.m_key[0][0], 42);
    EXPECT_EQ(assignment.m_key[0][8], 0);  // an entry no row feeds
    EXPECT_EQ(assignment.m_key[0][18], GetDefaultKeyboardKey(0));
    EXPECT_EQ(assignment.m_pad[0][18], 3);
    EXPECT_EQ(assignment.m_pad[0][0], GetDefaultPadButton(12));
    // The other players keep the defaults.
    EXPECT_EQ(assignment.m_key[1][0], vor::g_defaultKeyAssignment[0]);
    EXPECT_EQ(assignment.m_pad[1][18], vor::g_defaultPadAssignment[18]);
}

}  // namespace
