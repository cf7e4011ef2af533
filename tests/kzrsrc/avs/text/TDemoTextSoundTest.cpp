// The choice cursor's sound through a headless sound manager.
#include <gtest/gtest.h>

#include "../../sound/SoundFixture.h"
#include "OptionSettings.h"
#include "Pad.h"
#include "SoundRequest.h"
#include "TDemoText.h"
#include "TaskTestSupport.h"

namespace soundtest {
namespace {

class DemoTextSound : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        // Japanese voices: the system sheet is played as it is, not its English partner.
        m_voiceLanguage = GetOptionVoiceLanguage();
        SetOptionVoiceLanguage(1);
        ListSheets({"SYSTEM"});
        CreateManager();
        Register(SHEET_SYSTEM, Sheet({{0, "008_sys_cursor", "beep.wav", false, 100, 0}}));
        vor::RegisterPadSlot(0, &m_pad, &m_pad, nullptr);
        // Without the text pool the host keeps no lines; its choices still work.
        m_host = static_cast<TDemoText*>(m_root.AddChild(new TDemoText));
    }
    void TearDown() override {
        m_root.DeleteChildren();
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        FnameTable::Free();
        SetOptionVoiceLanguage(m_voiceLanguage);
        SoundFixture::TearDown();
    }

    // The level mixed over the frame's steps after the host saw the buttons.
    double Press(uint32_t buttons) {
        m_pad.m_pressed = buttons;
        m_root.RunRoot(1.0f / 60);
        m_pad.m_pressed = 0;
        return RmsAll(Steps(3));
    }

    int32_t m_voiceLanguage = 1;
    vor::PadState m_pad{};
    testsupport::EventRecorder m_root;
    TDemoText* m_host = nullptr;
};

TEST_F(DemoTextSound, TheCursorSoundsWhenItMovesButNotWhenItIsPlacedOrChooses) {
    for (int32_t i = 0; i < 3; ++i) m_host->AddOption("option", 40 + 8 * i);
    EXPECT_LT(Press(0), 0.001);
    EXPECT_LT(Press(vor::PAD_CROSS), 0.001) << "the first press only places the cursor";
    EXPECT_EQ(m_host->GetCursor(), 0);
    EXPECT_GT(Press(vor::PAD_DOWN), 0.01);
    EXPECT_EQ(m_host->GetCursor(), 1);
    Steps(10);  // the beep ends
    EXPECT_LT(Press(vor::PAD_CROSS), 0.001);
    EXPECT_EQ(m_root.m_events, (std::vector<vor::TaskEventCode>{48}));
    EXPECT_EQ(m_host->GetOptionCount(), 0);
}

}  // namespace
}  // namespace soundtest
