// The running game puts the option block into effect: sound volume groups,
// text language, key guide and player 0's key tables.
#include "../sound/SoundFixture.h"
#include "GameControl.h"
#include "HudKeyGuide.h"
#include "OptionSettings.h"
#include "PadSlot.h"
#include "ScriptVariables.h"
#include "TextBank.h"

namespace soundtest {
namespace {

class GameControlOptions : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        m_saved = *GetOptionSettings();
        m_hudGuide = GetHudKeyGuide();
        m_language = VariableHandle("$language_setting").Get();
        m_guide = VariableHandle("$guide_setting").Get();
        vor::InitInputAssignment();
        CreateManager();
    }
    void TearDown() override {
        *GetOptionSettings() = m_saved;
        ApplyKeyGuideOption(m_hudGuide == 0 ? 1 : 0);
        VariableHandle("$language_setting").Set(m_language);
        VariableHandle("$guide_setting").Set(m_guide);
        SetTextLanguage(0);
        vor::InitInputAssignment();
        SoundFixture::TearDown();
    }

    OptionSettings m_saved;
    int32_t m_hudGuide = 0;
    int32_t m_language = 0;
    int32_t m_guide = 0;
};

TEST_F(GameControlOptions, TheOptionBlockReachesSoundLanguageKeyGuideAndKeys) {
    // The sound set-up starts category 0 (group 0) at 1.0 and 3 (group 2) at 0.5.
    ASSERT_FLOAT_EQ(audio::GetCategoryVolume(0), 1.0f);
    ASSERT_FLOAT_EQ(audio::GetCategoryVolume(3), 0.5f);
    *GetOptionSettings() = DefaultOptionSettings();
    SetOptionVolume0(0.25f);
    SetOptionVolume2(0.5f);
    SetOptionTextLanguage(1);
    SetOptionKeyGuide(1);
    SetKeyboardKey(12, 42);  // row 12 is the key of binding 0
    SetPadButton(0, 3);      // row 0's pad button names binding 18

    CGameControl::ApplyOptions();
    EXPECT_FLOAT_EQ(audio::GetCategoryVolume(0), 0.25f);
    EXPECT_FLOAT_EQ(audio::GetCategoryVolume(3), 0.25f);
    EXPECT_EQ(GetTextLanguage(), 1);
    EXPECT_EQ(VariableHandle("$language_setting").Get(), 1);
    EXPECT_EQ(GetHudKeyGuide(), 0);
    EXPECT_EQ(VariableHandle("$guide_setting").Get(), 0);
    const vor::InputAssignment& assignment = vor::GetInputAssignment();
    EXPECT_EQ(assignment.m_key[0][0], 42);
    EXPECT_EQ(assignment.m_pad[0][18], 3);

    // Volumes scale the set-up's levels again rather than the last ones.
    SetOptionVolume0(1.0f);
    SetOptionVolume2(1.0f);
    SetOptionTextLanguage(0);
    SetOptionKeyGuide(0);
    CGameControl::ApplyOptions();
    EXPECT_FLOAT_EQ(audio::GetCategoryVolume(0), 1.0f);
    EXPECT_FLOAT_EQ(audio::GetCategoryVolume(3), 0.5f);
    EXPECT_EQ(GetTextLanguage(), 0);
    EXPECT_EQ(VariableHandle("$language_setting").Get(), 0);
    EXPECT_EQ(GetHudKeyGuide(), 1);
    EXPECT_EQ(VariableHandle("$guide_setting").Get(), 1);
}

}  // namespace
}  // namespace soundtest
