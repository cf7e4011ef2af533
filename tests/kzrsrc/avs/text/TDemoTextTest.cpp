// The script text host inside a script runner, with scripts compiled by the
// tools and the text layer on the device: window layouts, the typewriter,
// click waits by pad and mouse, timed texts, skips, and choices whose chosen
// option goes back to the runner; the lines and options checked in pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../duzidorodir/Text/TextTestSupport.h"
#include "../ScriptTestSupport.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "CCatAssetManager.h"
#include "Mouse.h"
#include "OptionSettings.h"
#include "Pad.h"
#include "PackageWriter.h"
#include "ScriptEngine.h"
#include "ScriptVariables.h"
#include "TAvsRun.h"
#include "TDemoText.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "Text.h"
#include "Text/ZodivBitmapFont.h"
#include "Text/ZodivBitmapFontText.h"
#include "ZodivFontWriter.h"

namespace {

using testsupport::EventRecorder;
using Zodiv::PAnimation::PTimeController;

// The picture's size in pixels. The expected places in the tests are fractions of it, so a new
// size moves them along, but the fixed pixel tolerances stay as they are.
constexpr uint32_t WIDTH = 640, HEIGHT = 360;

// One script of the package: the entry name a runner is started with, and the script's text,
// compiled when the suite is set up.
struct Source {
    const char* m_entry;
    const char* m_text;
};

// Each script ends in a loop that only its runner's end stops, so that a
// skip, which cuts waits short, never ends it.
const Source kScripts[] = {
    {"subtitle", "Block\n  P\n    \"First\"\n    Br\n    \"Second\"\n  Set $menu = 1\n  While $0 == 0\n    Wait time=1\n"},
    {"click", "Block\n  P\n    \"Hello\"\n    Click\n  Set $menu = 1\n  While $0 == 0\n    Wait time=1\n"},
    {"timed", "Block\n  P time=3000\n    \"Soon gone\"\n    Click\n  Set $menu = 1\n  While $0 == 0\n    Wait time=1\n"},
    {"typewriter",
     "Block\n  Window x=0 y=2\n  P\n    \"0123456789\"\n    Br\n    \"abcd\"\n  While $0 == 0\n    Wait time=1\n"},
    {"choice",
     "Block\n  Select\n    Option label=1\n      \"Left\"\n    Option label=2\n      \"Middle\"\n"
     "    Option label=3\n      \"Right\"\n"
     "  Label label=1\n  Set $menu = 1\n  While $0 == 0\n    Wait time=1\n"
     "  Label label=2\n  Set $menu = 2\n  While $0 == 0\n    Wait time=1\n"
     "  Label label=3\n  Set $menu = 3\n  While $0 == 0\n    Wait time=1\n"},
};

// A text that does not compile is a non-fatal failure: the compiler's message is reported and
// whatever was produced is returned, so the caller goes on.
std::vector<uint8_t> Compile(const char* text) {
    std::vector<uint8_t> script;
    std::string error;
    EXPECT_TRUE(avstools::CompileScript(text, script, &error)) << error;
    return script;
}

int32_t Var(const char* name) {
    return VariableHandle(name).Get();
}

void SetVar(const char* name, int32_t value) {
    VariableHandle(name).Set(value);
}

// A line the host does not have and a line that is not visible both read "(hidden)", so this alone
// cannot tell them apart; GetLinesUsed does.
std::string LineText(const TDemoText* host, int32_t i) {
    const CText* line = host->GetLine(i);
    if (line == nullptr || !line->m_visible) return "(hidden)";
    return line->m_fontText->getText();
}

// The bounds are inclusive and stay -1 while nothing has matched, so check m_count before relying
// on them.
struct Ink {
    int32_t m_left = -1, m_right = -1, m_top = -1, m_bottom = -1;
    uint32_t m_count = 0;
};

// Pixels whose colour passes the test, and where they are.
template <class Match>
Ink FindInk(const std::vector<uint32_t>& pixels, Match match) {
    Ink ink;
    for (int32_t y = 0; y < int32_t(HEIGHT); ++y) {
        for (int32_t x = 0; x < int32_t(WIDTH); ++x) {
            // The picture is stored row by row without padding, each pixel with red in its lowest
            // byte, then green, then blue.
            const uint32_t p = pixels[size_t(y) * WIDTH + x];
            if (!match(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF)) continue;
            // The first match sets all four bounds. Without this the -1 they start with would win
            // every later minimum: a match at x = 100 would leave m_left at min(-1, 100) = -1.
            if (ink.m_count++ == 0) ink.m_left = ink.m_right = x, ink.m_top = ink.m_bottom = y;
            ink.m_left = std::min(ink.m_left, x), ink.m_right = std::max(ink.m_right, x);
            ink.m_top = std::min(ink.m_top, y), ink.m_bottom = std::max(ink.m_bottom, y);
        }
    }
    return ink;
}

// The high threshold counts only nearly full white, so the dimmer blended edges of the glyphs drop
// out and the bounds may lie slightly inside the drawn text.
bool IsWhite(uint32_t r, uint32_t g, uint32_t b) {
    return r > 0xC0 && g > 0xC0 && b > 0xC0;
}
// Blue below 0x40 keeps this apart from IsWhite: no pixel passes both tests.
bool IsYellow(uint32_t r, uint32_t g, uint32_t b) {
    return r > 0xC0 && g > 0xC0 && b < 0x40;
}
// A black background passes this as well, so it finds text only on a light screen; see m_clear.
bool IsDark(uint32_t r, uint32_t g, uint32_t b) {
    return r < 0x40 && g < 0x40 && b < 0x40;
}

// The suite loads the compiled scripts once. Each test then gets its own device, fonts, pad, mouse
// and task tree; Start puts a runner into the tree and finds its text host, and Frame moves tasks,
// clock and picture on by one step. Input goes through the registered pad and mouse, and results
// are read from the host, the script variables and the pixels.
class DemoText : public texttest::TextDevice<WIDTH, HEIGHT> {
protected:
    // The script package is written once and loaded the way the boot loads it.
    static void SetUpTestSuite() {
        testsupport::TempDir dir;
        zodivtools::PackageWriter package;
        for (const Source& s : kScripts) package.addFile(9, Compile(s.m_text), s.m_entry);
        ASSERT_TRUE(package.writeFile((dir.path() / "System" / "AvsScript.cat").string(), {}));
        // The package was written below the temporary folder, and the loader is given no path, so
        // the working directory has to point there while it loads. The old one is put back before
        // the folder object goes out of scope.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        auto* root = new EventRecorder;
        root->AddChild(LoadScriptPackage());
        // The loader is done once the root has recorded its one event. This is an EXPECT and not
        // an ASSERT so that a failure still deletes the root and restores the working directory
        // below.
        EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return root->m_events.size() == 1; }), 0);
        delete root;
        std::filesystem::current_path(previous);
    }

    void SetUp() override {
        // The device comes first, as the fonts made in BootTexts need it. If an ASSERT in
        // BootTexts fails, only that function is left and the rest of this one still runs, but
        // gtest then skips the test body and still calls TearDown.
        TextDevice::SetUp();
        SetTextScreenMetrics(float(WIDTH) / float(HEIGHT), float(WIDTH), float(HEIGHT), 1.0f);
        SetTextShadowOffset();
        BootTexts();
        vor::RegisterPadSlot(0, &m_pad, &m_pad, nullptr);
        vor::RegisterMouse(&m_mouse);
        SetVar("$demoskip", 0);
        SetVar("$menu", 0);
        // The option is global and outlives the test, so its value is kept for TearDown. It is
        // switched on because a script without a Window gets the subtitle layout, which shows no
        // line while subtitles are off.
        m_subtitles = GetOptionSubtitles();
        SetOptionSubtitles(1);
    }
    void TearDown() override {
        // The render thread has to be done with the last frame before the tasks, and the texts
        // they draw, are deleted.
        m_renderer.waitForRenderThread();
        delete m_root;
        // The registered pad and mouse are members of this fixture, so the pointers are withdrawn
        // before it is destroyed.
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        vor::RegisterMouse(nullptr);
        SetOptionSubtitles(m_subtitles);
        // The font resources are released while the device they belong to still exists.
        vor::zodiv::TText::Release();
        TextDevice::TearDown();
    }

    // What the boot's text step does once its clusters are in.
    void BootTexts() {
        std::string error;
        std::vector<int32_t> characters;
        // The font holds the 95 printable ASCII characters, 0x20 to 0x7E. A script text that uses
        // others has no glyphs for them.
        for (int32_t c = 0x20; c < 0x7F; ++c) characters.push_back(c);
        zodivtools::PRenderedFont rendered;
        ASSERT_EQ(zodivtools::RenderFont(zodivtools::IPA_GOTHIC_PATH, 24, characters, rendered, &error),
                  Zodiv::PE_NOERR)
            << error;
        std::vector<uint8_t> font, shader;
        ASSERT_EQ(zodivtools::WriteFontShaderCluster(shader), Zodiv::PE_NOERR);
        ASSERT_EQ(zodivtools::WriteFontCluster(rendered, font), Zodiv::PE_NOERR);
        // The order matters: cluster 0 is the shader and cluster 1 the font, and both must be in
        // place before the text step below gets its event.
        ASSERT_EQ(MakeClusterFromBuffer(&vor::zodiv::TText::FontCluster(0), shader.data(), int32_t(shader.size())),
                  Zodiv::PE_NOERR);
        ASSERT_EQ(MakeClusterFromBuffer(&vor::zodiv::TText::FontCluster(1), font.data(), int32_t(font.size())),
                  Zodiv::PE_NOERR);
        // The step's event is called directly instead of running a task tree. It has to finish in
        // that single call, as the step is deleted right after.
        EventRecorder parent;
        auto* step = static_cast<vor::zodiv::TText*>(parent.AddChild(new vor::zodiv::TText()));
        ASSERT_EQ(step->OnEvent(2), vor::TASK_FINISHED);
        parent.DeleteChildren();
    }

    // A runner of the script with its text host.
    void Start(const char* name) {
        // The root owns the runner, and the runner owns its hosts, so m_runner and m_host dangle
        // once the root's children are deleted.
        m_runner = static_cast<TAvsRun*>(m_root->AddChild(new TAvsRun("avs", name, nullptr)));
        // The runner's first frame creates its hosts and already starts on the script, so the
        // first paragraph is up when this returns.
        Frame();
        for (vor::Task* child = m_runner->GetFirstChild(); child; child = child->GetNextSibling()) {
            if (auto* host = dynamic_cast<TDemoText*>(child)) m_host = host;
        }
        // This catches a missing host only if m_host was null before; a test that calls Start
        // again has to reset it first.
        ASSERT_NE(m_host, nullptr);
    }

    // One frame: the task tree runs with the animation clock moving along,
    // then draws its texts and this frame's one-frame texts.
    void Frame(float dt = 1.0f / 60, uint32_t pressed = 0, uint32_t mouse = 0) {
        // The buttons count as pressed for this one frame only. They are cleared after the tasks
        // have run, so a following Frame() without arguments presses nothing.
        m_pad.m_pressed = pressed;
        m_mouse.m_game.m_current.m_pressed = mouse;
        // The tasks run before the clock moves, so they see a step of the animation clock only in
        // the next frame.
        m_root->RunRoot(dt);
        ASSERT_EQ(PTimeController::AdvanceGlobalTime(dt), Zodiv::PE_NOERR);
        m_pad.m_pressed = 0;
        m_mouse.m_game.m_current.m_pressed = 0;
        m_pixels = frame(
            [&] {
                vor::Task::DrawTree(m_root, &m_renderer);
                FlushTextQueue(&m_renderer);
            },
            m_clear);
    }

    avstest::VariableSnapshot m_variables;
    std::vector<uint32_t> m_pixels;  // the last frame's picture
    // The brightness the screen is cleared to, black unless a test changes it. Tests that look for
    // dark text need it light.
    float m_clear = 0.0f;
    vor::PadState m_pad{};
    vor::MouseState m_mouse{};
    int32_t m_subtitles = 1;
    // Created with the fixture and deleted in TearDown, together with every task added to it.
    EventRecorder* m_root = new EventRecorder;
    TAvsRun* m_runner = nullptr;
    TDemoText* m_host = nullptr;
};

// Start's frame shows the paragraph and the next one reaches the Set, so $menu is 1 after two
// frames. The last line stands at 0.925 of the height and the one above it 0.05 higher, at 0.875.
TEST_F(DemoText, SubtitlesStandCentredAtTheBottomInWhiteAndStayWithoutHoldingTheScript) {
    Start("subtitle");
    // A paragraph takes its frame, then the script goes on.
    Frame();
    EXPECT_EQ(Var("$menu"), 1) << "a paragraph without a click never holds the script";
    ASSERT_EQ(m_host->GetLinesUsed(), 2);
    EXPECT_EQ(LineText(m_host, 0), "First");
    EXPECT_EQ(LineText(m_host, 1), "Second");
    const CText* second = m_host->GetLine(1);
    EXPECT_FLOAT_EQ(second->m_x, 0.5f);
    EXPECT_FLOAT_EQ(second->m_y, 0.925f);
    EXPECT_FLOAT_EQ(m_host->GetLine(0)->m_y, 0.875f);
    EXPECT_EQ(second->m_alignment, uint32_t(TEXT_ALIGN_CENTER));
    EXPECT_TRUE(second->m_shadow);

    const Ink white = FindInk(m_pixels, IsWhite);
    ASSERT_GT(white.m_count, 50u);
    // Both lines are centred, so the box around all white pixels is centred too, whichever line is
    // wider. The tolerance allows for the uneven edges of the glyphs.
    EXPECT_NEAR((white.m_left + white.m_right) / 2.0, WIDTH / 2.0, 12.0);
    EXPECT_GT(white.m_top, int32_t(HEIGHT * 0.75)) << "both lines in the bottom quarter";
    EXPECT_LT(white.m_bottom, int32_t(HEIGHT * 0.95));

    // They stay until something clears them.
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(LineText(m_host, 1), "Second");

    // Skipping the demo clears them.
    SetVar("$demoskip", 1);
    Frame();
    EXPECT_EQ(m_host->GetLinesUsed(), 0);
    EXPECT_EQ(FindInk(m_pixels, IsWhite).m_count, 0u);
}

// The script has to keep the same pace as with subtitles on: $menu is 1 after the same two frames,
// though no line is ever used.
TEST_F(DemoText, WithSubtitlesOffTheSubtitleLayoutShowsNothing) {
    SetOptionSubtitles(0);
    Start("subtitle");
    Frame();
    EXPECT_EQ(m_host->GetLinesUsed(), 0);
    EXPECT_EQ(Var("$menu"), 1);
    EXPECT_EQ(FindInk(m_pixels, IsWhite).m_count, 0u);
}

// Each case changes a single input, so a failure names the one way out of the wait that broke.
TEST_F(DemoText, AClickWaitHoldsTheScriptUntilThePadTheMouseOrASkip) {
    const struct {
        const char* m_how;
        uint32_t m_pad, m_mouse;
        int32_t m_skip;
    } cases[] = {
        {"pad decide", vor::PAD_CROSS, 0, 0},
        {"left click", 0, 1, 0},
        {"demo skip", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_how);
        SetVar("$menu", 0);
        SetVar("$demoskip", 0);
        Start("click");
        EXPECT_EQ(LineText(m_host, 0), "Hello");
        EXPECT_TRUE(m_host->IsBusy());
        // Other buttons do not end it.
        for (int i = 0; i < 10; ++i) Frame(1.0f / 60, vor::PAD_CIRCLE, 2);
        EXPECT_EQ(Var("$menu"), 0);
        EXPECT_TRUE(m_host->IsBusy());

        SetVar("$demoskip", c.m_skip);
        Frame(1.0f / 60, c.m_pad, c.m_mouse);
        EXPECT_FALSE(m_host->IsBusy());
        // The paragraph's end takes the next frame, then the script goes on.
        Frame();
        // Three frames are told apart here: the input ends the wait in the first, the paragraph
        // ends in the second with $menu still 0, and the Set runs in the third.
        EXPECT_EQ(Var("$menu"), 0);
        Frame();
        EXPECT_EQ(Var("$menu"), 1);
        // Each case needs a runner at the script's start. The host goes with the old runner, and
        // the null makes the check in Start meaningful again.
        m_root->DeleteChildren();
        m_host = nullptr;
    }
}

// The text is given 3000 ms and nobody clicks. Eleven steps of 0.25 s stop at 2.75 s, and the 1/60
// s of Start's frame keeps that short of the deadline.
TEST_F(DemoText, ATimedTextClearsItselfAndItsClickWaitAtItsDeadline) {
    Start("timed");
    EXPECT_EQ(LineText(m_host, 0), "Soon gone");
    for (int i = 0; i < 11; ++i) Frame(0.25f);  // 2.75 s
    EXPECT_TRUE(m_host->IsBusy());
    EXPECT_EQ(m_host->GetLinesUsed(), 1);
    EXPECT_EQ(Var("$menu"), 0);
    Frame(0.25f);  // 3 s
    // The tasks run before the clock moves, so the deadline may be seen only one frame after it is
    // reached. The test does not say which of the two frames clears the text.
    Frame(0.25f);
    EXPECT_FALSE(m_host->IsBusy());
    EXPECT_EQ(m_host->GetLinesUsed(), 0);
    // As after a click, one frame goes to the paragraph's end and one to the Set.
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_EQ(Var("$menu"), 1);
    EXPECT_EQ(FindInk(m_pixels, IsWhite).m_count, 0u);
}

TEST_F(DemoText, TheTypewriterTypesTwentyCharactersASecondLineByLine) {
    m_clear = 1.0f;  // black lines on a light screen
    Start("typewriter");
    EXPECT_EQ(m_host->GetMode(), int32_t(TDemoText::MODE_TYPEWRITER));
    EXPECT_EQ(Var("$quilla_window"), 1);
    ASSERT_EQ(m_host->GetLinesUsed(), 2);
    const CText* first = m_host->GetLine(0);
    EXPECT_FLOAT_EQ(first->m_color[0], 0.0f);
    EXPECT_FALSE(first->m_shadow);

    // Two characters per frame of 0.1 s: ten characters in half a second.
    std::vector<std::string> typed;
    for (int i = 0; i < 5; ++i) {
        Frame(0.1f);
        typed.push_back(LineText(m_host, 0));
    }
    EXPECT_EQ(typed, (std::vector<std::string>{"01", "0123", "012345", "01234567", "0123456789"}));
    EXPECT_EQ(LineText(m_host, 1), "(hidden)") << "the second line waits its turn";
    Frame(0.1f);
    EXPECT_EQ(LineText(m_host, 1), "ab");
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(LineText(m_host, 1), "abcd");
    EXPECT_EQ(LineText(m_host, 0), "0123456789");

    // Left-aligned in the lower window, in black.
    EXPECT_FLOAT_EQ(first->m_x, 0.15f);
    EXPECT_FLOAT_EQ(first->m_y, 0.875f - 0.0902777761f);
    EXPECT_EQ(first->m_alignment, 0u);
    const Ink dark = FindInk(m_pixels, IsDark);
    ASSERT_GT(dark.m_count, 50u);
    EXPECT_NEAR(dark.m_left, WIDTH * 0.15, 4.0);
    EXPECT_GT(dark.m_top, int32_t(HEIGHT * 0.7));
}

// The script has no statement after the Select that runs without a choice, so $menu stays 0 until
// the host hands the chosen option's offset to the runner.
TEST_F(DemoText, AChoiceIsMadeByThePadAndTheRunnerWaitsForIt) {
    Start("choice");
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(m_runner->GetState(), vor::TASK_WAITING);
    ASSERT_EQ(m_host->GetOptionCount(), 3);
    EXPECT_EQ(m_host->GetCursor(), -1);

    // Without a cursor every caption is white and there is no ">".
    Frame();
    std::vector<uint32_t> pixels = m_pixels;
    const Ink white = FindInk(pixels, IsWhite);
    ASSERT_GT(white.m_count, 50u);
    EXPECT_EQ(FindInk(pixels, IsYellow).m_count, 0u);
    EXPECT_NEAR(white.m_left, WIDTH * 0.11111111, 4.0);

    // The first press only places the cursor; down moves it.
    Frame(1.0f / 60, vor::PAD_CROSS);
    EXPECT_EQ(m_host->GetCursor(), 0);
    Frame(1.0f / 60, vor::PAD_DOWN);
    EXPECT_EQ(m_host->GetCursor(), 1);
    EXPECT_EQ(m_runner->GetState(), vor::TASK_WAITING);
    EXPECT_EQ(Var("$menu"), 0);
    // The cursor's caption and the ">" in yellow on the second row.
    Frame();
    pixels = m_pixels;
    const Ink yellow = FindInk(pixels, IsYellow);
    ASSERT_GT(yellow.m_count, 20u);
    // The ">" makes up the left edge: it starts near x = 59, about 12 pixels left of the captions,
    // which start near x = 71.
    EXPECT_NEAR(yellow.m_left, WIDTH * 0.09166667, 4.0);
    // Rows stand on baselines 18 pixels apart; the second one's is at 78.
    EXPECT_NEAR(yellow.m_bottom + 1, (80.0 + 24) / 480 * HEIGHT, 3.0);
    // The first row's baseline is at 80 / 480 * 360 = 60, so yellow that starts below 61 belongs
    // to the second row alone.
    EXPECT_GT(yellow.m_top, (80.0 + 0) / 480 * HEIGHT + 1);

    // The second press chooses: the runner gets the offset and goes on.
    Frame(1.0f / 60, vor::PAD_CROSS);
    // The choice removes all options and sets the runner going in the frame of the press; the
    // script itself moves on in the next, which sets $menu.
    EXPECT_EQ(m_host->GetOptionCount(), 0);
    EXPECT_EQ(m_runner->GetState(), vor::TASK_RUNNING);
    Frame();
    EXPECT_EQ(Var("$menu"), 2);
    EXPECT_EQ(FindInk(m_pixels, IsYellow).m_count, 0u);
}

// Up takes the cursor from -1 to 2 and down wraps it from 2 to 0. As the cursor is already placed,
// the first press of the decide button chooses at once, and "Left" sets $menu to 1.
TEST_F(DemoText, UpFromNoCursorWrapsToTheLastOption) {
    Start("choice");
    Frame(1.0f / 60, vor::PAD_UP);
    EXPECT_EQ(m_host->GetCursor(), 2);
    Frame(1.0f / 60, vor::PAD_DOWN);
    EXPECT_EQ(m_host->GetCursor(), 0);
    Frame(1.0f / 60, vor::PAD_CROSS);
    Frame();
    EXPECT_EQ(Var("$menu"), 1);
}

}  // namespace

namespace {

// The listener operations called directly: layouts, colours, limits.
class DemoTextCalls : public DemoText {
protected:
    // The host hangs directly under the root, without a runner, so only the test's own calls
    // change its text. It is created after the base set-up because it needs the text pool made
    // there to keep any lines.
    void SetUp() override {
        DemoText::SetUp();
        m_host = static_cast<TDemoText*>(m_root->AddChild(new TDemoText));
    }
};

TEST_F(DemoTextCalls, WindowsChooseTheLayoutAndClearTheText) {
    // The line values are for the second of two lines. A caption pair is centred on 0.5, which
    // puts it half a step of 0.05 below; with an x of 0.2 the window's own place is used, so y =
    // 0.7 gives 0.75. An unknown mode 9 is kept as the mode but laid out like a subtitle, and a y
    // that fits no integer gives mode -1 with the same layout.
    struct Case {
        float m_x, m_y;
        int32_t m_mode;
        float m_lineX, m_line1Y;  // line 1 of two
        uint32_t m_alignment;
        float m_scale;
    } cases[] = {
        {0, 0, TDemoText::MODE_SUBTITLE, 0.5f, 0.925f, TEXT_ALIGN_CENTER, 0.8f},
        {0, 1, TDemoText::MODE_CAPTION, 0.5f, 0.5f + 0.025f, TEXT_ALIGN_CENTER, 0.8f},
        {0, 2, TDemoText::MODE_TYPEWRITER, 0.15f, 0.925f - 0.0902777761f, 0, 0.8f},
        {0, 3, TDemoText::MODE_SPEAKER, 0.24f, 0.942f, 0, 0.75f},
        {0.2f, 0.7f, TDemoText::MODE_CUSTOM, 0.2f, 0.75f, 0, 0.75f},
        {0, 9, 9, 0.5f, 0.925f, TEXT_ALIGN_CENTER, 0.8f},
        {0, 1e20f, -1, 0.5f, 0.925f, TEXT_ALIGN_CENTER, 0.8f},  // from a script: no integer
        {0, std::nanf(""), -1, 0.5f, 0.925f, TEXT_ALIGN_CENTER, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_mode);
        // There has to be a line already, or the zero after SetWindow would prove nothing.
        m_host->ShowText("old", 0, 0);
        m_host->SetWindow(c.m_x, c.m_y);
        EXPECT_EQ(m_host->GetMode(), c.m_mode);
        EXPECT_EQ(m_host->GetLinesUsed(), 0);
        m_host->ShowText("one", 0, 0);
        m_host->LineBreak();
        m_host->ShowText("two", 0, 0);
        Frame();
        ASSERT_EQ(m_host->GetLinesUsed(), 2);
        const CText* line = m_host->GetLine(1);
        EXPECT_FLOAT_EQ(line->m_x, c.m_lineX);
        EXPECT_FLOAT_EQ(line->m_y, c.m_line1Y);
        EXPECT_EQ(line->m_alignment, c.m_alignment);
        EXPECT_FLOAT_EQ(line->m_scale, c.m_scale);
    }
}

TEST_F(DemoTextCalls, SpeakerBoxesAreBlackUnlessTheSpeakerIsWhite) {
    for (int32_t mode : {3, 4}) {
        SCOPED_TRACE(mode);
        // A non-zero x gives a window at a place of its own, where a y of 4 is far off the screen.
        // That does not matter, as only colours and shadows are checked and no frame is drawn.
        m_host->SetWindow(mode == 4 ? 0.3f : 0.0f, float(mode));
        m_host->ShowText("dark", 0, int32_t(vor::CalcNameHash("hinata")));
        // Colour and shadow belong to a whole line, so the two speakers need a line each.
        m_host->LineBreak();
        m_host->ShowText("light", 0, int32_t(vor::CalcNameHash("white")));
        EXPECT_FLOAT_EQ(m_host->GetLine(0)->m_color[0], 0.0f);
        EXPECT_FALSE(m_host->GetLine(0)->m_shadow);
        EXPECT_FLOAT_EQ(m_host->GetLine(1)->m_color[0], 1.0f);
        EXPECT_TRUE(m_host->GetLine(1)->m_shadow);
    }
    // Captions are always white with a shadow.
    m_host->SetWindow(0, 1);
    m_host->ShowText("caption", 0, int32_t(vor::CalcNameHash("hinata")));
    EXPECT_FLOAT_EQ(m_host->GetLine(0)->m_color[2], 1.0f);
    EXPECT_TRUE(m_host->GetLine(0)->m_shadow);
}

TEST_F(DemoTextCalls, ASixthLineAndASeventeenthOptionAreDropped) {
    m_host->BeginParagraph();
    for (int i = 0; i < 7; ++i) {
        m_host->ShowText(std::to_string(i).c_str(), 0, 0);
        m_host->LineBreak();
    }
    EXPECT_EQ(m_host->GetLinesUsed(), 5);
    EXPECT_EQ(LineText(m_host, 4), "4");

    for (int32_t i = 0; i < 17; ++i) m_host->AddOption("x", 100 + i);
    EXPECT_EQ(m_host->GetOptionCount(), 16);
    // The offsets given were 100 to 116, so index 15 holds 115 and the option with 116 is the one
    // left out.
    EXPECT_EQ(m_host->GetOptionOffset(15), 115);
}

TEST_F(DemoTextCalls, TheTypewriterNeverTypesATextOfAnEarlierParagraph) {
    m_host->SetWindow(0, 2);
    m_host->ShowText("old", 0, 0);
    m_host->BeginParagraph();
    m_host->LineBreak();
    m_host->ShowText("new", 0, 0);
    ASSERT_EQ(m_host->GetLinesUsed(), 2);
    Frame(0.1f);  // line 0 has nothing to type in this paragraph
    EXPECT_EQ(LineText(m_host, 0), "(hidden)");
    // "new" has three characters, which at two per frame take two frames.
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(LineText(m_host, 1), "new");
    EXPECT_EQ(LineText(m_host, 0), "(hidden)");
}

// The typewriter types a line of any length out in full, then the next.
TEST_F(DemoTextCalls, TheTypewriterTypesALongLineToItsEnd) {
    for (size_t length : {size_t(511), size_t(512), size_t(1500)}) {
        SCOPED_TRACE(length);
        std::string text;
        // The repeating alphabet makes a lost or doubled piece show up when the whole line is
        // compared.
        for (size_t i = 0; i < length; ++i) text += char('a' + i % 26);
        m_host->SetWindow(0, 2);
        m_host->ShowText(text.c_str(), 0, 0);
        m_host->LineBreak();
        m_host->ShowText("next", 0, 0);
        // A single long frame types the whole line: 511 characters take 25.55 s. None of that time
        // may spill over into the next line, which then needs 0.2 s for its four characters.
        Frame(float(length) / 20.0f);  // twenty characters a second
        EXPECT_EQ(LineText(m_host, 0), text);
        EXPECT_EQ(LineText(m_host, 1), "(hidden)") << "the next line starts only now";
        Frame(0.2f);
        EXPECT_EQ(LineText(m_host, 1), "next");
    }
}

// The two effects come at different times: while skipping, ShowText adds no line from the call
// itself, but the open wait ends only when the host next runs, so it is still busy before the
// frame.
TEST_F(DemoTextCalls, ASkipShowsNothingAndEndsAnOpenWait) {
    m_host->WaitClick();
    SetVar("$demoskip", 1);
    m_host->ShowText("skipped", 0, 0);
    EXPECT_EQ(m_host->GetLinesUsed(), 0);
    EXPECT_TRUE(m_host->IsBusy());
    Frame();
    EXPECT_FALSE(m_host->IsBusy());
}

TEST(DemoTextCharacters, CharactersAreCountedByTheirLeadBytes) {
    // In "\xC3\xA9t\xC3\xA9" the first two characters take 2 + 1 = 3 bytes. In "a\xE3\x81" the
    // last character wants three bytes and has two, so it is not counted and the prefix stops
    // after the "a". Where a text has fewer than two characters, the prefix is all that was
    // counted.
    const struct {
        // A hex escape takes in every hex digit that follows it, so a new row must not put 0-9 or
        // a-f directly after one; the z and t used here are no hex digits.
        const char* m_text;
        int32_t m_count;
        int32_t m_firstTwo;  // bytes of the first two characters
    } cases[] = {
        {"", 0, 0},
        {"ab", 2, 2},
        {"\xC3\xA9t\xC3\xA9", 3, 3},                 // two-byte letters
        {"\xE3\x81\x82\xE3\x81\x84", 2, 6},          // three-byte kana
        {"\xF0\x9F\x98\x80z", 2, 5},                 // a four-byte character
        {"a\x80z", 1, 1},                            // a stray continuation byte ends the count
        {"a\xC1z", 1, 1},
        {"\xFE\xFFz", 3, 2},                         // single bytes
        {"a\xE3\x81", 1, 1},                         // cut short by the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_text);
        EXPECT_EQ(CountTextCharacters(c.m_text), c.m_count);
        EXPECT_EQ(TextPrefixLength(c.m_text, 2), c.m_firstTwo);
    }
    EXPECT_EQ(CountTextCharacters(nullptr), 0);
}

}  // namespace
