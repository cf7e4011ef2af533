// The options screen on the sample data, drawn: sliders (the knob in the
// screenshot), the voice volume's held step, cancelling an edit, choices
// stored by their mapping, the screen mode applied on decision only, mouse
// steps, the exit codes of its two callers, the layout's end whatever is
// open, the key configuration's moves, conflicts and reset, and the award
// list's pages.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "OptionSettings.h"
#include "RecordData.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "TAvsImage.h"
#include "TOption.h"
#include "TextBank.h"
#include "TextSlotTable.h"

namespace {

using menutest::Find;
using menutest::Near;

constexpr float kOptionRowY0 = -210.0f;
// Layout y of a list row, counted from the page's first row: row 0 lies at -210 and row 1 at -135.
// It takes the row on the page, not the item number, so item 12, the first of its page, is row 0.
float OptionRowY(int32_t row) {
    return kOptionRowY0 + 75.0f * float(row);
}
// The knob of a slider at step v (layout units).
float KnobX(int32_t v) {
    // Step 0 sits at x = 36 and each step is 49 further right, so step 7 is at 36 + 343 = 379 and
    // step 9 at 477.
    return -34.0f + 70.0f + 49.0f * float(v);
}
// First item number of each page. A page ends where the next begins: page 2 holds items 12 to 15,
// so the text language, item 15, is its fourth row.
constexpr int32_t kPageFirst[5] = {0, 6, 12, 16, 19};

// Above zero while an item is being edited and 0 again once the edit is committed or cancelled.
// The tests use it to tell an edit from the plain list.
int32_t Arrow() {
    return VariableHandle("$option_select_arrow").Get();
}
int32_t Select() {
    return VariableHandle("$option_select").Get();
}

class OptionScreen : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        Run(new TSystemSoundLoad, m_root->m_events.size() + 1);
        // Whatever the sound load posted is dropped, so the list then holds what the option screen
        // posts and can be compared whole with one exit code.
        m_root->m_events.clear();
        m_packages.push_back("mission_select");
        // The settings are global and outlive a test. They are saved here and replaced by the
        // defaults before any screen opens, because the expected steps and press counts start from
        // the default values.
        m_savedSettings = *GetOptionSettings();
        *GetOptionSettings() = DefaultOptionSettings();
        // The framework holds the screen mode and window size apart from the option settings, so
        // restoring the settings alone would leave the window as a test set it.
        m_savedScreenMode = Zodiv::PFramework::GetScreenMode();
        m_savedWindowIndex = Zodiv::PFramework::GetWindowSizeIndex();
    }
    void TearDown() override {
        StopBgm();
        MenuScreen::TearDown();
        *GetOptionSettings() = m_savedSettings;
        Zodiv::PFramework::SetScreenMode(m_savedScreenMode);
        Zodiv::PFramework::SetWindowSizeIndex(m_savedWindowIndex);
        // Applied after the settings are put back, so that the input mappings are set up again
        // from the restored state and not from a test's bindings.
        ApplyPadConfig();
        ApplyKeyboardConfig();
        for (const char* name : {"$option_select", "$option_select_arrow", "$optiom_page", "$option_keyconfig_mode",
                                 "$config_mouse_wait", "$prise_return_flg"})
            VariableHandle(name).Set(0);
    }

    // The screen opened and taking input.
    void Open(int32_t exitCode = 11, int32_t kind = 0) {
        // The root's task tree holds the screen from here on. The exit code and kind stand for the
        // caller that opened it; the defaults 11 and 0 give "$option_from" the value 2.
        m_option = static_cast<TOption*>(m_root->AddChild(new TOption(exitCode, kind)));
        // A failed ASSERT in a void helper returns from the helper and not from the test, so the
        // lines after a failing Open or Enter still run in the caller.
        ASSERT_TRUE(FramesUntil([&] { return m_option->GetState() == TOption::STATE_LIST; }));
        Frames(2);
    }
    // From the first page to the item's page with the right shoulder, down
    // to its row, and into its edit.
    void Enter(int32_t item) {
        // Finds the last page whose first item is not beyond the wanted one. For item 15 it passes
        // 6 and 12 and stops before 16, which gives page 2, two shoulder presses and three downs.
        // The check against 4 keeps the lookup inside the five entries.
        int32_t page = 0;
        while (page < 4 && item >= kPageFirst[page + 1]) ++page;
        for (int32_t p = 0; p < page; ++p) Press(vor::PAD_R1);
        for (int32_t i = kPageFirst[page]; i < item; ++i) Press(vor::PAD_DOWN);
        // The presses count from the first row of the first page, so Enter has to follow a fresh
        // Open. This check catches a cursor that started elsewhere or a page that opened on
        // another row.
        ASSERT_EQ(Select(), item);
        // The key page takes input without an edit being opened. A cross here would already start
        // assigning a key to the selected entry.
        if (page == 4) return;
        Press(vor::PAD_CROSS);
        ASSERT_GT(Arrow(), 0) << "editing item " << item;
    }
    // Looks for the cue in every sound slot; a negative id counts as not playing. A cue left over
    // from an earlier press is found too, which is why the tests stop all sounds just before the
    // press they ask about.
    static bool Plays(const char* cue) {
        const SoundId id = MakeSoundId(SHEET_SYSTEM, cue);
        for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot)
            if (id >= 0 && CSound::SlotPlays(slot, id)) return true;
        return false;
    }
    // One frame with the mouse's left button pressed at a layout point.
    void ClickAt(float x, float y) {
        PointAt(x, y);
        m_mouse.m_game.m_current.m_pressed = 1;
        Frame(0);
        // The button is released and a further frame run, so that a following click is seen as a
        // new press and not as the same one held.
        m_mouse.m_game.m_current.m_pressed = 0;
        Frame(0);
    }

    // Set by Open or by the test itself. Once the screen has left the tree the pointer must not be
    // used; the tests then search the tree with Find instead.
    TOption* m_option = nullptr;
    OptionSettings m_savedSettings{};
    int32_t m_savedScreenMode = 0;
    int32_t m_savedWindowIndex = 0;
};

TEST_F(OptionScreen, SlidersStartAtStepSevenAndStoreTheStepOverNine) {
    Open();
    // A stored value need not lie on a step: a volume of 0.8 is 7.2 ninths and shows as step 7,
    // and the brightness of 0.5 is 4.5 ninths and shows as step 4.
    for (int32_t item : {0, 1, 2}) EXPECT_EQ(m_option->GetValue(item), 7) << item;
    EXPECT_EQ(m_option->GetValue(12), 4) << "brightness 0.5";
    std::vector<uint32_t> pixels = Screenshot();
    EXPECT_TRUE(Near(At(pixels, KnobX(7), OptionRowY(0)), 0xF0, 0xD0, 0x20)) << std::hex << At(pixels, KnobX(7), OptionRowY(0));

    Enter(0);
    CSound::StopAll();
    Press(vor::PAD_RIGHT);
    EXPECT_EQ(m_option->GetValue(0), 8);
    // The volume is stored during the edit, at each step, before any decision. Cancelling
    // therefore has to store the old step again.
    EXPECT_FLOAT_EQ(GetOptionVolume0(), 8.0f / 9.0f);
    EXPECT_TRUE(Plays("008_sys_cursor"));
    pixels = Screenshot();
    EXPECT_TRUE(Near(At(pixels, KnobX(8), OptionRowY(0)), 0xF0, 0xD0, 0x20)) << "the knob moved";
    // The old place is checked as well, since a knob drawn at both steps would pass the check
    // before this one.
    EXPECT_FALSE(Near(At(pixels, KnobX(7), OptionRowY(0)), 0xF0, 0xD0, 0x20));
    // A step against the edge is silent.
    Press(vor::PAD_RIGHT);
    // The press before took the value from 8 to 9 and played its cue. Stopping it here leaves the
    // next press, which has no step left, as the one source a cue could come from.
    CSound::StopAll();
    Press(vor::PAD_RIGHT);
    EXPECT_EQ(m_option->GetValue(0), 9);
    EXPECT_FALSE(Plays("008_sys_cursor"));
    Press(vor::PAD_CROSS);
    EXPECT_EQ(Arrow(), 0);
    EXPECT_TRUE(Plays("002_sys_decision1"));
    EXPECT_FLOAT_EQ(GetOptionVolume0(), 1.0f);
}

TEST_F(OptionScreen, AHeldDirectionStepsTheVoiceVolumeOnceIn23Frames) {
    // Set before opening, because the screen takes its step from the stored volume. From the
    // default step 7 there would be room for two steps, and the test needs three.
    SetOptionVolume2(0.0f);
    Open();
    Enter(2);
    std::vector<int32_t> stepFrames;
    int32_t last = m_option->GetValue(2);
    for (int32_t frame = 0; frame < 80; ++frame) {
        // Silenced every frame, so a cue found after a step was started by that very frame.
        CSound::StopAll();
        Frame(vor::PAD_RIGHT);  // repeating every frame
        if (m_option->GetValue(2) != last) {
            last = m_option->GetValue(2);
            stepFrames.push_back(frame);
            EXPECT_TRUE(Plays("voice_vol")) << frame;
            EXPECT_FALSE(Plays("008_sys_cursor"));
        }
    }
    // Three steps in 80 frames also show that the first one waits. With steps 23 frames apart, a
    // first step at frame 10 or earlier would let a fourth fall at frame 79 or earlier.
    ASSERT_EQ(stepFrames.size(), 3u);
    EXPECT_EQ(stepFrames[1] - stepFrames[0], 23);
    EXPECT_EQ(stepFrames[2] - stepFrames[1], 23);
    EXPECT_FLOAT_EQ(GetOptionVolume2(), 3.0f / 9.0f);
}

TEST_F(OptionScreen, CancellingRestoresTheValueTheEditBeganWith) {
    Open();
    Enter(1);
    Press(vor::PAD_RIGHT);
    Press(vor::PAD_RIGHT);
    Press(vor::PAD_LEFT);
    // From 7 the presses go to 8, to 9 and back to 8, so the value differs from the start when the
    // edit is cancelled. A cancel that undid just the last press would give 9.
    EXPECT_EQ(m_option->GetValue(1), 8);
    CSound::StopAll();
    Press(vor::PAD_CIRCLE);
    EXPECT_EQ(Arrow(), 0);
    EXPECT_EQ(m_option->GetValue(1), 7);
    EXPECT_TRUE(Plays("006_sys_cancel"));
    // Applied again: the stored value is the step's, never 0.8 again.
    EXPECT_FLOAT_EQ(GetOptionVolume1(), 7.0f / 9.0f);
    EXPECT_EQ(m_option->GetState(), TOption::STATE_LIST) << "the cancel ended the edit, not the screen";
}

TEST_F(OptionScreen, ChoicesAreStoredByTheirEntry) {
    struct Case {
        int32_t item;
        // The sign gives the direction: a negative count is pressed to the left.
        int32_t steps;  // right presses from the fresh value
        int32_t (*stored)();
        int32_t expected;
    };
    const Case cases[] = {
        {6, 1, [] { return GetOptionCameraDistance(); }, 2},   // normal to far
        {6, -1, [] { return GetOptionCameraDistance(); }, 1},  // normal to near
        {11, 1, [] { return int32_t(GetOptionVibration()); }, 0},
        {10, 1, [] { return int32_t(IsOptionImpactEffectOff()); }, 1},
        {13, 1, [] { return GetOptionSubtitles(); }, 0},
        {14, -1, [] { return GetOptionBloodColor(); }, 1},
        {15, 1, [] { return GetOptionTextLanguage(); }, 1},
    };
    for (const Case& c : cases) {
        // The settings are reset for each case, as the press counts are relative to the defaults
        // and the camera distance appears twice. The cross then commits the choice, and the circle
        // after it leaves the screen.
        SCOPED_TRACE(c.item);
        *GetOptionSettings() = DefaultOptionSettings();
        Open();
        Enter(c.item);
        for (int32_t i = 0; i < std::abs(c.steps); ++i) Press(c.steps > 0 ? vor::PAD_RIGHT : vor::PAD_LEFT);
        Press(vor::PAD_CROSS);
        EXPECT_EQ(c.stored(), c.expected);
        Press(vor::PAD_CIRCLE);
        // The old screen has to be gone before the next round opens another, or two of them would
        // take the same presses.
        ASSERT_TRUE(FramesUntil([&] { return Find<TOption>(m_root->GetFirstChild()) == nullptr; }));
    }
    // The last case switched the texts to language 1. TearDown restores the settings but does not
    // set the language, so it is put back here for later tests.
    SetTextLanguage(0);
}

// The script layer's pictures follow the options too: "_jp" pictures for
// the Japanese text language, and the glyph set of the key guide, both when
// the options are applied (after a load) and when the text language changes.
TEST_F(OptionScreen, TheScriptPicturesFollowTheLanguageAndTheKeyGuide) {
    struct Case {
        int32_t language, guide;
        int32_t guideSetting;
    };
    // All four combinations, ordered so that each differs from the one before and a value left
    // unapplied shows up. "$guide_setting" runs opposite to the option: guide 1 gives 0 and guide
    // 0 gives 1.
    const Case cases[] = {{1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language * 10 + c.guide);
        SetOptionTextLanguage(c.language);
        SetOptionKeyGuide(c.guide);
        TOption::ApplyAllOptions();
        EXPECT_EQ(TAvsImage::GetPictureLanguage(), c.language);
        EXPECT_EQ(TAvsImage::GetPromptVariant(), c.guide);
        EXPECT_EQ(VariableHandle("$guide_setting").Get(), c.guideSetting);
        EXPECT_EQ(VariableHandle("$language_setting").Get(), c.language);
    }
    *GetOptionSettings() = DefaultOptionSettings();
    // Applied again so that the pictures start in language 0. The change to 1 below can then come
    // from the text language item alone, without another call to apply all options.
    TOption::ApplyAllOptions();
    EXPECT_EQ(TAvsImage::GetPictureLanguage(), 0);
    Open();
    Enter(15);
    Press(vor::PAD_RIGHT);
    Press(vor::PAD_CROSS);
    EXPECT_EQ(TAvsImage::GetPictureLanguage(), 1) << "the text language item";
    Press(vor::PAD_CIRCLE);
    ASSERT_TRUE(FramesUntil([&] { return Find<TOption>(m_root->GetFirstChild()) == nullptr; }));
    *GetOptionSettings() = DefaultOptionSettings();
    TOption::ApplyAllOptions();
}

TEST_F(OptionScreen, TheScreenModeChangesOnlyOnDecision) {
    namespace fw = Zodiv::PFramework;
    fw::SetScreenMode(0);
    Open();
    Enter(TOption::ITEM_SCREEN_MODE);
    // A click on the borderless entry commits it at once.
    ClickAt(354.0f + 4.0f, OptionRowY(1));
    EXPECT_EQ(Arrow(), 0);
    // The stored modes are 0 for a window, 1 for full screen and 2 for borderless. The framework's
    // mode, its last mode and its borderless flag are checked apart from the option, as each could
    // be left behind.
    EXPECT_EQ(m_option->GetValue(TOption::ITEM_SCREEN_MODE), 2);
    EXPECT_EQ(fw::GetScreenMode(), 2);
    EXPECT_EQ(GetOptionScreenMode(), 2);
    EXPECT_EQ(fw::GetDisplayState().m_lastMode, 2);
    EXPECT_EQ(fw::GetDisplayState().m_borderless, 1);

    // With the pad a step only moves the highlight; the decision applies it.
    Press(vor::PAD_CROSS);
    ASSERT_GT(Arrow(), 0);
    Press(vor::PAD_LEFT);
    EXPECT_EQ(m_option->GetValue(TOption::ITEM_SCREEN_MODE), 0) << "a window is two steps back";
    // The item already shows 0 while the framework and the stored option still hold 2. Unlike a
    // volume, the mode is not applied during the edit.
    EXPECT_EQ(fw::GetScreenMode(), 2);
    EXPECT_EQ(GetOptionScreenMode(), 2);
    EXPECT_EQ(fw::GetDisplayState().m_borderless, 1);
    Press(vor::PAD_CROSS);
    EXPECT_EQ(fw::GetScreenMode(), 0);
    EXPECT_EQ(GetOptionScreenMode(), 0);
    EXPECT_EQ(fw::GetDisplayState().m_lastMode, 0);
    EXPECT_EQ(fw::GetDisplayState().m_borderless, 0);
}

// A stored full screen lies between the pad's two steps: a step clamps it to
// the edge it heads for, and the decision applies that.
TEST_F(OptionScreen, APadStepLeavesAStoredFullScreen) {
    namespace fw = Zodiv::PFramework;
    const struct {
        uint32_t direction;
        int32_t mode;
    } cases[] = {{vor::PAD_LEFT, 0}, {vor::PAD_RIGHT, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        fw::SetScreenMode(1);
        // Both the framework and the option are set to full screen, so the later checks can tell a
        // changed highlight from an applied mode.
        SetOptionScreenMode(1);
        Open();
        Enter(TOption::ITEM_SCREEN_MODE);
        EXPECT_EQ(m_option->GetValue(TOption::ITEM_SCREEN_MODE), 1);
        Press(c.direction);
        // A step is two modes wide: left from 1 would give -1 and is held at 0, right would give 3
        // and is held at 2.
        EXPECT_EQ(m_option->GetValue(TOption::ITEM_SCREEN_MODE), c.mode);
        EXPECT_EQ(GetOptionScreenMode(), 1) << "applied on decision only";
        Press(c.direction);
        EXPECT_EQ(m_option->GetValue(TOption::ITEM_SCREEN_MODE), c.mode) << "held at the edge";
        Press(vor::PAD_CROSS);
        EXPECT_EQ(GetOptionScreenMode(), c.mode);
        EXPECT_EQ(fw::GetScreenMode(), c.mode);
        // The screen is taken out of the tree and deleted directly, without its way out through
        // the exit code. It is unlinked first so that the tree does not keep a deleted task, and
        // the next round opens a new one.
        m_option->Unlink();
        delete m_option;
        m_option = nullptr;
        Frames(1);
    }
}

TEST_F(OptionScreen, AClickOnASliderStepSetsItAndCommits) {
    Open();
    Enter(0);
    // The point is 36 + 147 = 183, the same x as KnobX(3). The click sets the step and ends the
    // edit together, so no decision follows.
    ClickAt(261.0f - 225.0f + 49.0f * 3.0f, OptionRowY(0));
    EXPECT_EQ(m_option->GetValue(0), 3);
    EXPECT_EQ(Arrow(), 0);
    EXPECT_FLOAT_EQ(GetOptionVolume0(), 3.0f / 9.0f);
}

TEST_F(OptionScreen, LeavingPostsTheExitCodeOfItsCaller) {
    struct Case {
        int32_t exitCode, kind, from;
    };
    for (const Case& c : {Case{11, 0, 2}, Case{0, 1, 1}}) {
        m_root->m_events.clear();
        Open(c.exitCode, c.kind);
        EXPECT_EQ(VariableHandle("$option_from").Get(), c.from);
        Press(vor::PAD_CIRCLE);
        ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
        EXPECT_EQ(m_root->m_events, std::vector<int32_t>{c.exitCode});
        // The exit code is posted while the screen is still in the tree; it takes a further frame
        // until it is gone.
        Frames(1);
        EXPECT_EQ(Find<TOption>(m_root->GetFirstChild()), nullptr);
    }
}

// The option layout's end leaves the screen whatever is open, touching none
// of its parts: before they were found (named), under an open key-conflict
// window (its end is no answer of the window's) and under the award list
// (whose own end would bring the list back).
TEST_F(OptionScreen, TheLayoutsEndLeavesTheScreenWhateverIsOpen) {
    enum Where { BINDING, CONFLICT_WINDOW, AWARD_LIST };
    for (const Where where : {BINDING, CONFLICT_WINDOW, AWARD_LIST}) {
        SCOPED_TRACE(where);
        m_root->m_events.clear();
        // Capturing starts before the screen is created, and anew for each round, so a message
        // from one case cannot count for the next.
        testsupport::CapturedOutput output;
        if (where == BINDING) {
            m_option = static_cast<TOption*>(m_root->AddChild(new TOption(11, 0)));
            // A single frame leaves the screen still looking for its parts, which is the state
            // this case needs; Open would wait until it is past.
            Frame(0);
            ASSERT_EQ(m_option->GetState(), TOption::STATE_BIND);
        } else {
            Open();
        }
        if (where == CONFLICT_WINDOW) {
            Enter(TOption::ITEM_FIRST_KEY);
            ASSERT_TRUE(FramesUntil([&] { return m_option->GetKeySubMode() == TOption::KEY_LIST; }));
            Press(vor::PAD_RIGHT);
            Press(vor::PAD_CROSS);  // entry 0 on the pad takes the cross, entry 14's
            // The cross that started the assignment is let go for a frame, then pressed anew as
            // the button to assign.
            Frame(0);
            Frame(vor::PAD_CROSS);
            Frame(0);
            ASSERT_TRUE(FramesUntil([&] { return AskingWindow() != nullptr; }));
        }
        if (where == AWARD_LIST) {
            Enter(TOption::ITEM_AWARDS);
            ASSERT_TRUE(FramesUntil([&] { return m_option->GetState() == TOption::STATE_AWARDS; }));
        }
        menutest::EndLayout(m_option);
        for (int32_t frame = 0; frame < 10 && m_root->m_events.empty(); ++frame) Frame(0);
        EXPECT_EQ(m_root->m_events, std::vector<int32_t>{11});
        Frame(0);
        EXPECT_EQ(Find<TOption>(m_root->GetFirstChild()), nullptr);
        if (where == CONFLICT_WINDOW) {
            // On the pad, code 18 is the left stick up and code 1 the cross. The window had asked
            // about exchanging them, and its closing with the layout must not count as a yes.
            EXPECT_EQ(GetKeyConfig(0, 1), 18) << "no answer: nothing swapped";
            EXPECT_EQ(GetKeyConfig(14, 1), 1);
        }
        const bool named =
            output.take().find("menu layout \"option\" ended before its parts were found") != std::string::npos;
        EXPECT_EQ(named, where == BINDING);
        // The checks above let the loop go on after a failure. A screen that did not leave is
        // finished here, so the next round does not run beside it.
        if (TOption* left = Find<TOption>(m_root->GetFirstChild())) left->SetState(vor::TASK_FINISHED);
        Frame(0);
    }
}

TEST_F(OptionScreen, KeyRowsScrollWithinTheirEntries) {
    Open();
    Enter(TOption::ITEM_FIRST_KEY);
    ASSERT_TRUE(FramesUntil([&] { return m_option->GetKeySubMode() == TOption::KEY_LIST; }));
    // The first argument is the column: 0 for the entry's name, 1 for its key and 2 for its pad
    // button. The second is the visible row, not the entry, so the scroll decides which entry it
    // names.
    EXPECT_STREQ(m_option->GetKeyText(0, 0), "Move forward");
    EXPECT_STREQ(m_option->GetKeyText(1, 0), "W");
    EXPECT_STREQ(m_option->GetKeyText(2, 0), "Left stick up");
    // More presses than are needed: 5 take the cursor to the bottom row, 17 scroll the list, and
    // the other 8 change nothing. Row 5 with scroll 17 is entry 22, the last.
    for (int32_t i = 0; i < 30; ++i) Press(vor::PAD_DOWN);
    EXPECT_EQ(m_option->GetKeyRow(), 5);
    EXPECT_EQ(m_option->GetKeyScroll(), 17) << "23 entries give 18 scroll positions";
    CSound::StopAll();
    Press(vor::PAD_DOWN);
    EXPECT_FALSE(Plays("008_sys_cursor")) << "nothing moved";
    EXPECT_STREQ(m_option->GetKeyText(0, 5), "Pause");
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("r4_option_win_5")), "Pause");
    Press(vor::PAD_RIGHT);
    EXPECT_EQ(m_option->GetKeyDevice(), 1);
}

// The rows, the scroll and the cursor stay together: a text-language change
// made on another page, and the return to the key page, leave the rows naming
// the entries from the scroll on.
TEST_F(OptionScreen, KeyRowsKeepTheirScrollThroughALanguageChange) {
    Open();
    Enter(TOption::ITEM_FIRST_KEY);
    ASSERT_TRUE(FramesUntil([&] { return m_option->GetKeySubMode() == TOption::KEY_LIST; }));
    for (int32_t i = 0; i < 30; ++i) Press(vor::PAD_DOWN);
    ASSERT_EQ(m_option->GetKeyScroll(), 17);
    // Back two pages to the text language (page 2, its fourth row).
    Press(vor::PAD_L1);
    Press(vor::PAD_L1);
    for (int32_t i = 0; i < 3; ++i) Press(vor::PAD_DOWN);
    ASSERT_EQ(Select(), 15);
    Press(vor::PAD_CROSS);
    Press(vor::PAD_RIGHT);
    Press(vor::PAD_CROSS);
    ASSERT_EQ(GetOptionTextLanguage(), 1);
    const auto rowsNameTheScrolledEntries = [&](const char* when) {
        for (int32_t row = 0; row < TOption::KEY_ROWS; ++row) {
            const char* name = GetBankText(4, 291 + 17 + row);
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(m_option->GetKeyText(0, row), name) << when << ", row " << row;
        }
        EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("r4_option_win_5")), GetBankText(4, 313)) << when;
    };
    rowsNameTheScrolledEntries("after the language change");
    Press(vor::PAD_R1);
    Press(vor::PAD_R1);
    ASSERT_TRUE(FramesUntil([&] { return m_option->GetKeySubMode() == TOption::KEY_LIST; }));
    EXPECT_EQ(m_option->GetKeyScroll(), 17);
    EXPECT_EQ(m_option->GetKeyRow(), 5);
    rowsNameTheScrolledEntries("back on the key page");
    Press(vor::PAD_CIRCLE);
    ASSERT_TRUE(FramesUntil([&] { return Find<TOption>(m_root->GetFirstChild()) == nullptr; }));
    *GetOptionSettings() = DefaultOptionSettings();
    TOption::ApplyAllOptions();
}

TEST_F(OptionScreen, AConflictAnsweredNoKeepsBothAndYesSwaps) {
    Open();
    Enter(TOption::ITEM_FIRST_KEY);
    ASSERT_TRUE(FramesUntil([&] { return m_option->GetKeySubMode() == TOption::KEY_LIST; }));
    // Entry 0 (forward, the left stick up) on the pad: take the cross
    // button, which entry 14 has.
    Press(vor::PAD_RIGHT);
    // The "no" comes first because it must leave both bindings as they were for the "yes" to start
    // from. Entry 0 then takes 1 and entry 14 receives 18, so no code ends up on two entries or is
    // lost.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        Press(vor::PAD_CROSS);
        ASSERT_EQ(m_option->GetKeySubMode(), TOption::KEY_ASSIGN);
        Frame(0);
        Frame(vor::PAD_CROSS);
        Frame(0);
        Answer(yes);
        ASSERT_TRUE(FramesUntil([&] { return m_option->GetKeySubMode() == TOption::KEY_LIST; }));
        EXPECT_EQ(GetKeyConfig(0, 1), yes ? 1 : 18);
        EXPECT_EQ(GetKeyConfig(14, 1), yes ? 18 : 1);
    }
    EXPECT_STREQ(m_option->GetKeyText(2, 0), "Cross");
}

TEST_F(OptionScreen, AStickPushedWithAButtonWinsAndResetRestoresTheDefaults) {
    Open();
    Enter(TOption::ITEM_FIRST_KEY);
    ASSERT_TRUE(FramesUntil([&] { return m_option->GetKeySubMode() == TOption::KEY_LIST; }));
    Press(vor::PAD_DOWN);
    Press(vor::PAD_DOWN);
    Press(vor::PAD_DOWN);  // entry 3, right: the left stick right (21)
    Press(vor::PAD_RIGHT);
    Press(vor::PAD_CROSS);
    Frame(0);
    m_pad.m_rightStickX = 1.0f;  // code 25, entry 7's
    // The stick and the square button arrive in the same frame. The question that follows concerns
    // entry 7, which has the stick's code, and the yes hands it entry 3's old code 21.
    Frame(vor::PAD_SQUARE);
    m_pad.m_rightStickX = 0.0f;
    Frame(0);
    Answer(true);
    ASSERT_TRUE(FramesUntil([&] { return m_option->GetKeySubMode() == TOption::KEY_LIST; }));
    EXPECT_EQ(GetKeyConfig(3, 1), 25);
    EXPECT_EQ(GetKeyConfig(7, 1), 21);

    Press(vor::PAD_TRIANGLE);
    ASSERT_EQ(m_option->GetKeySubMode(), TOption::KEY_RESET);
    Answer(true);
    ASSERT_TRUE(FramesUntil([&] { return m_option->GetKeySubMode() == TOption::KEY_LIST; }));
    // The reset covers both devices, so the keyboard keys are checked as well although the test
    // changed pad buttons alone.
    for (int32_t e = 0; e < TOption::KEY_ENTRIES; ++e) {
        EXPECT_EQ(GetKeyConfig(e, 1), GetDefaultPadButton(e)) << e;
        EXPECT_EQ(GetKeyConfig(e, 0), GetDefaultKeyboardKey(e)) << e;
    }
}

TEST_F(OptionScreen, AwardPagesWrapAndShowPlaceholdersUntilEarned) {
    GetQuestData()->m_counters[29] = 1 << 30;   // quest 29's levels: awards 131 to 133
    GetQuestData()->m_galleryBits |= 1ull << GALLERY_ALL_BIT;  // award 134
    Open();
    Enter(TOption::ITEM_AWARDS);
    ASSERT_TRUE(FramesUntil([&] { return m_option->GetState() == TOption::STATE_AWARDS; }));
    auto line = [](const char* slot) {
        const char* text = TextSlotTable::GetText(vor::CalcNameHash(slot));
        return std::string(text != nullptr ? text : "(none)");
    };
    const std::string placeholder = GetBankText(6, 0);
    EXPECT_EQ(m_option->GetAwardPage(), 0);
    EXPECT_EQ(m_option->GetAwardPageCount(), 45);
    for (const char* slot : {"name1", "name2", "name3"}) EXPECT_EQ(line(slot), placeholder) << slot;

    Press(vor::PAD_L1);
    EXPECT_EQ(m_option->GetAwardPage(), 44);
    EXPECT_EQ(line("name1"), GetBankText(6, 133));
    EXPECT_EQ(line("name2"), GetBankText(6, 134));
    EXPECT_EQ(line("name3"), GetBankText(6, 135));
    // Read straight after the press, while the arrow is still enlarged.
    EXPECT_GT(m_option->GetAwardArrowScale(0), 1.0f) << "the left arrow pulses";
    Press(vor::PAD_R1);
    EXPECT_EQ(m_option->GetAwardPage(), 0);
    EXPECT_EQ(line("name1"), placeholder);

    Press(vor::PAD_CIRCLE);
    ASSERT_TRUE(FramesUntil([&] { return m_option->GetState() == TOption::STATE_LIST; }));
    EXPECT_EQ(Arrow(), 0);
}

}  // namespace

namespace {

// Through the menus with the keyboard: the options reached from the main
// menu, a key given to "menu down" on the key page, the screen left (the
// game saved), and the main menu's cursor then follows the new key only.
class OptionKeys : public OptionScreen {
protected:
    void SetUp() override {
        OptionScreen::SetUp();
        m_wasEnabled = vor::IsKeyConfigEnabled();
        // Enabled before the two mappings are applied, so that they are set up with the key
        // configuration in force.
        vor::SetKeyConfigEnabled(true);
        ApplyKeyboardConfig();
        ApplyPadConfig();
        UseKeyboard();
    }
    void TearDown() override {
        // Put back before the base class runs, because its TearDown applies the mappings again and
        // should do so under the original flag.
        vor::SetKeyConfigEnabled(m_wasEnabled);
        OptionScreen::TearDown();
    }
    bool m_wasEnabled = false;
};

// Key codes in the numbering the key configuration stores: the J given to an entry below is read
// back as 10.
constexpr int32_t kOptionKeyJ = 10, kOptionKeyR = 18, kOptionKeyDown = 67, kOptionKeyDecide = 11, kOptionKeyCancel = 12;

TEST_F(OptionKeys, ARemappedKeyMovesTheMainMenuCursor) {
    OpenMenus(0);
    ASSERT_TRUE(FramesUntil([&] { return ActiveMainMenu() != nullptr; }));
    // The save made on opening has to finish before the file's time is read, or its own late write
    // would pass for the save on leaving. A missing file counts as the earliest time, so any later
    // write is newer.
    ASSERT_TRUE(SavesDone());
    // The menus saved once when they opened.
    const auto savedAt = std::filesystem::exists("savedata/SAVEDATA00")
                             ? std::filesystem::last_write_time("savedata/SAVEDATA00")
                             : std::filesystem::file_time_type::min();
    for (int32_t i = 0; i < 5; ++i) PressKey(kOptionKeyDown);
    ASSERT_EQ(VariableHandle("$main_menu_cursor").Get(), 5);
    PressKey(kOptionKeyDecide);
    ASSERT_TRUE(FramesUntil([&] {
        TOption* option = Find<TOption>(m_root->GetFirstChild());
        return option != nullptr && option->GetState() == TOption::STATE_LIST;
    }));
    m_option = Find<TOption>(m_root->GetFirstChild());
    Frames(2);
    for (int32_t i = 0; i < 4; ++i) PressKey(kOptionKeyR);
    ASSERT_EQ(Select(), TOption::ITEM_FIRST_KEY);
    ASSERT_TRUE(FramesUntil([&] { return m_option->GetKeySubMode() == TOption::KEY_LIST; }));
    for (int32_t i = 0; i < 9; ++i) PressKey(kOptionKeyDown);
    // Nine downs give row 5 with scroll 4, which is entry 9. That is why its new key is looked up
    // in visible row 5 further down.
    ASSERT_EQ(m_option->GetKeyScroll() + m_option->GetKeyRow(), 9) << "menu down";
    PressKey(kOptionKeyDecide);
    ASSERT_EQ(m_option->GetKeySubMode(), TOption::KEY_ASSIGN);
    PressKey(kOptionKeyJ);
    // No other entry holds J, so the list comes back without a question to answer.
    ASSERT_TRUE(FramesUntil([&] { return m_option->GetKeySubMode() == TOption::KEY_LIST; }));
    EXPECT_EQ(GetKeyConfig(9, 0), kOptionKeyJ);
    EXPECT_STREQ(m_option->GetKeyText(1, 5), "J");

    PressKey(kOptionKeyCancel);
    ASSERT_TRUE(FramesUntil([&] { return ActiveMainMenu() != nullptr; }));
    ASSERT_TRUE(SavesDone());
    ASSERT_TRUE(std::filesystem::exists("savedata/SAVEDATA00"));
    EXPECT_GT(std::filesystem::last_write_time("savedata/SAVEDATA00"), savedAt) << "saved again on leaving";
    ASSERT_EQ(VariableHandle("$main_menu_cursor").Get(), 0);
    PressKey(kOptionKeyDown);
    // The old key is tried first, while the cursor is at 0. Tried after J, it would have to be
    // told apart from the step J had made.
    EXPECT_EQ(VariableHandle("$main_menu_cursor").Get(), 0) << "the down key no longer moves it";
    PressKey(kOptionKeyJ);
    EXPECT_EQ(VariableHandle("$main_menu_cursor").Get(), 1);
}

}  // namespace
