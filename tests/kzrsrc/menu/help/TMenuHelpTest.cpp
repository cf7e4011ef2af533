// The help line: the width estimate that decides between a centred text
// and a ticker, then the panel on the sample data with its script
// "menu_help", the text bank and the text pool: a bank text shown centred,
// hidden by id 0 and cleared, a text given after the layout ended, a long
// text running as two copies that wrap.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../../flow/startup/StartupTestSupport.h"
#include "NameHash.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TMenuHelp.h"
#include "TTextBankCtrl.h"
#include "Text.h"
#include "TextBank.h"
#include "TextSlotTable.h"

namespace {

TEST(MenuHelpText, TheTextsLengthDecidesWhetherItRuns) {
    struct Case {
        size_t length;
        float width;
        bool scrolling;
    };
    // Two thirds of the length, truncated, in steps of 20 units; running
    // once wider than the screen less the margin (880).
    const Case cases[] = {{0, 0.0f, false}, {66, 880.0f, false}, {67, 880.0f, false}, {68, 900.0f, true},
                          {600, 8000.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TMenuHelp help;
        const std::string text(c.length, 'h');
        help.SetHelpText(text.c_str());
        EXPECT_EQ(help.GetTextWidth(), c.width);
        EXPECT_EQ(help.IsScrolling(), c.scrolling);
        if (c.scrolling) {
            EXPECT_EQ(help.GetCopyX(0), 200.0f);
            EXPECT_EQ(help.GetCopyX(1), 200.0f + c.width + 400.0f);
        } else {
            EXPECT_EQ(help.GetCopyX(1), 1280.0f);
        }
        EXPECT_EQ(std::string(help.GetText()), text.substr(0, TMenuHelp::TEXT_SIZE - 1));
    }
    TMenuHelp help;
    help.SetHelpText("two\nlines");
    EXPECT_STREQ(help.GetText(), "two lines") << "a line feed shows as a blank";
    EXPECT_EQ(help.GetTextWidth(), 120.0f);
}

class MenuHelp : public startuptest::OnScreen {
protected:
    void SetUp() override {
        OnScreen::SetUp();
        Run(new TTextBankCtrl(TTextBankCtrl::LOADED), 4);
        Run(new vor::zodiv::TText, 5);
        m_packages.push_back("menu_help");
        m_help = static_cast<TMenuHelp*>(m_root->AddChild(new TMenuHelp));
        Frame(0);
    }
    // The parts give their texts back before the pool goes.
    void TearDown() override {
        m_renderer.waitForRenderThread();
        delete m_root;
        m_root = nullptr;
        vor::zodiv::TText::Release();
        OnScreen::TearDown();
    }

    // Frames until the panel runs its text (its script loads on a reader thread).
    void FramesUntilRunning() {
        for (int32_t frame = 0; m_help->GetHelpState() != TMenuHelp::STATE_RUNNING; ++frame) {
            ASSERT_LT(frame, testsupport::kWaitFrameLimit) << "state " << m_help->GetHelpState();
            Frame(0);
            testsupport::PaceWaitingFrame(frame);
        }
    }
    void Show(int32_t id, int32_t group) {
        m_help->SetHelpId(id, group);
        m_help->Refresh();
        FramesUntilRunning();
    }
    CgParams* Part(int32_t copy, CText** text = nullptr) const {
        CgParams* params = nullptr;
        CText* found = m_help->GetImage()->FindTextPart(
            int32_t(vor::CalcNameHash(copy == 0 ? "menu_help0" : "menu_help1")), &params);
        if (text != nullptr) *text = found;
        return params;
    }

    TMenuHelp* m_help = nullptr;
};

// A bank text that fits is centred on the first copy; id 0 hides it until
// the next text, and clearing empties the line.
TEST_F(MenuHelp, ShowsABankTextCentredAndHidesIt) {
    Show(3, 5);
    EXPECT_EQ(m_help->GetHelpId(), 3);
    EXPECT_STREQ(m_help->GetText(), GetBankText(5, 3));
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("menu_help0")), m_help->GetText());
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("menu_help1")), m_help->GetText());
    EXPECT_FALSE(m_help->IsScrolling());
    CText* text = nullptr;
    const CgParams* first = Part(0, &text);
    ASSERT_NE(text, nullptr) << "the text pool gave the part a text";
    EXPECT_EQ(first->m_alpha, 1.0f);
    EXPECT_EQ(Part(1)->m_alpha, 0.0f);
    EXPECT_FLOAT_EQ(text->m_x, 0.5f);
    EXPECT_FLOAT_EQ(text->m_y, first->m_y / 720.0f + 0.5f);
    EXPECT_EQ(text->m_alignment, TEXT_ALIGN_CENTER | TEXT_ALIGN_VCENTER);
    EXPECT_FLOAT_EQ(text->m_scale, 0.8f);
    // The band along the bottom and the text on it.
    const std::vector<uint32_t> pixels = Screenshot();
    int32_t lit = 0;
    for (uint32_t y = 80; y < HEIGHT; ++y)
        for (uint32_t x = 0; x < WIDTH; ++x) lit += (pixels[y * WIDTH + x] & 0xFF) > 0x80 ? 1 : 0;
    EXPECT_GT(lit, 0) << "the text is drawn";
    EXPECT_NEAR(int(pixels[87 * WIDTH + 2] & 0xFF), 0x26, 4) << "the band";
    EXPECT_EQ(pixels[40 * WIDTH + 80] & 0xFFFFFF, 0u) << "nothing above the band";

    // Staying on the text does not lay it out again.
    Frame(0);
    EXPECT_EQ(m_help->GetHelpState(), TMenuHelp::STATE_RUNNING);

    m_help->SetHelpId(0, 2);
    EXPECT_EQ(m_help->GetHelpId(), 0);
    EXPECT_EQ(Part(0)->m_alpha, 0.0f);
    m_help->Refresh();
    for (int32_t i = 0; i < 5; ++i) Frame(0);
    EXPECT_EQ(Part(0)->m_alpha, 0.0f) << "nothing to show";
    EXPECT_EQ(Part(1)->m_alpha, 0.0f);

    Show(1, 0);
    EXPECT_STREQ(m_help->GetText(), GetBankText(0, 1));
    EXPECT_EQ(Part(0)->m_alpha, 1.0f);
    m_help->Clear();
    Frame(0);
    EXPECT_EQ(m_help->GetHelpState(), TMenuHelp::STATE_IDLE);
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("menu_help0")), "");
}

// The layout's parts go with it: a screen that hands a text in the frame
// after "menu_help" ended, before the panel's own update, touches none of
// them, and the panel waits for parts from then on.
TEST_F(MenuHelp, ATextGivenAfterTheLayoutEndedTouchesNoPart) {
    Show(3, 5);
    auto* run = dynamic_cast<TAvsRun*>(m_help->GetFirstChild());
    ASSERT_NE(run, nullptr);
    run->SetState(vor::TASK_FINISHED);
    Frame(0);  // the panel updates before its runner goes
    ASSERT_EQ(m_help->GetFirstChild(), nullptr);
    EXPECT_EQ(m_help->GetImage(), nullptr);
    m_help->SetHelpId(4, 5);
    m_help->SetHelpText(std::string(68, 'w').c_str());  // a ticker places its copies at once
    m_help->Refresh();
    for (int32_t i = 0; i < 3; ++i) Frame(0);
    EXPECT_EQ(m_help->GetHelpState(), TMenuHelp::STATE_FIND);
}

// A text wider than the panel runs leftwards as two copies, 2 units a frame
// at 60 frames a second; a copy that has left the screen re-enters behind
// the other.
TEST_F(MenuHelp, RunsALongTextAsATicker) {
    const std::string text(68, 'w');  // 900 units wide
    m_help->SetHelpText(text.c_str());
    m_help->Refresh();
    FramesUntilRunning();
    ASSERT_TRUE(m_help->IsScrolling());
    EXPECT_EQ(m_help->GetCopyX(0), 200.0f);
    EXPECT_EQ(m_help->GetCopyX(1), 1500.0f);
    Frame(0);
    EXPECT_FLOAT_EQ(m_help->GetCopyX(0), 198.0f);
    EXPECT_FLOAT_EQ(m_help->GetCopyX(1), 1498.0f);
    for (int32_t copy = 0; copy < 2; ++copy) {
        CText* shown = nullptr;
        const CgParams* part = Part(copy, &shown);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(part->m_alpha, 1.0f) << copy;
        EXPECT_FLOAT_EQ(shown->m_x, m_help->GetCopyX(copy) / 1280.0f + 0.5f) << copy;
        EXPECT_EQ(shown->m_alignment, TEXT_ALIGN_VCENTER) << "left-aligned";
    }
    // The first copy leaves at -1540 or less, 870 frames after it started.
    int32_t frames = 1;
    while (m_help->GetCopyX(0) < 1000.0f && frames < 2000) {
        Frame(0);
        ++frames;
    }
    EXPECT_EQ(frames, 870);
    EXPECT_FLOAT_EQ(m_help->GetCopyX(0), 1700.0f);
    EXPECT_NEAR(m_help->GetCopyX(1), -240.0f, 0.05f);
}

}  // namespace
