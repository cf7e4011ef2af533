// The text layer on the device with the sample font and text effect as the
// tools write them: pooled texts aligned left, centre and right on the
// screen, shadows, and one-frame texts queued and flushed, checked in pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CCatAssetManager.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "PackageWriter.h"
#include "RefusedCluster.h"
#include "TFnamesSetup.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "../../../duzidorodir/Text/TextTestSupport.h"
#include "Text.h"
#include "Text/ZodivBitmapFont.h"
#include "Text/ZodivBitmapFontText.h"
#include "ZodivFontWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Zodiv::PText::PBitmapFont;
using Zodiv::PText::PBitmapFontCharInfo;
namespace d3d = platform::d3d11;

constexpr uint32_t WIDTH = 640, HEIGHT = 360;
// The text scale that makes one font pixel one screen pixel.
constexpr float ONE_TO_ONE = 24 * 13.5f * 2 * (float(WIDTH) / float(HEIGHT)) / float(WIDTH);
// This is 16:9, about 1.778. SetUp hands the same value to the text layer, so the expected
// positions and the drawn ones follow the same screen shape.
constexpr float ASPECT = float(WIDTH) / float(HEIGHT);

// The root task's part: holds the text step and keeps the event it reports.
class Parent : public vor::Task {};

// Columns and rows that hold ink of a colour channel (0 red, 1 green, 2 blue).
struct Ink {
    // The bounds are inclusive pixel indices, so a check adds 1 to m_right or m_bottom to get the
    // outer edge. They mean something only when m_count is above 0; without ink they stay at -1.
    int32_t m_left = -1, m_right = -1, m_top = -1, m_bottom = -1;
    uint32_t m_count = 0;
};

class TextLayer : public texttest::TextDevice<WIDTH, HEIGHT> {
protected:
    // The device comes up first, then the text layer gets the metrics of exactly this target. The
    // pixel checks work from WIDTH, HEIGHT and ASPECT, so other metrics here would shift the text
    // away from the expected places.
    void SetUp() override {
        TextDevice::SetUp();
        SetTextScreenMetrics(ASPECT, float(WIDTH), float(HEIGHT), 1.0f);
        SetTextShadowOffset();
    }
    // The order matters: the render thread has to be idle before the text step and the layer's
    // shared state go away, and the device that their resources were made on goes last.
    void TearDown() override {
        m_renderer.waitForRenderThread();
        m_parent.DeleteChildren();
        vor::zodiv::TText::Release();
        TextDevice::TearDown();
    }

    // What the boot step does once its loaders have stored the clusters.
    void boot() {
        // Builds both clusters in memory and stores them where the loaders would, so a test needs
        // neither a data folder nor file-name tables. Tests call it themselves, because one of
        // them checks the state before it.
        std::string error;
        std::vector<int32_t> characters;
        // Printable ASCII, 0x20 to 0x7E, which covers the strings drawn by the tests of this
        // fixture.
        for (int32_t c = 0x20; c < 0x7F; ++c) characters.push_back(c);
        ASSERT_EQ(zodivtools::RenderFont(zodivtools::IPA_GOTHIC_PATH, 24, characters, m_rendered, &error), PE_NOERR)
            << error;
        std::vector<uint8_t> font, shader;
        ASSERT_EQ(zodivtools::WriteFontShaderCluster(shader), PE_NOERR);
        ASSERT_EQ(zodivtools::WriteFontCluster(m_rendered, font), PE_NOERR);
        // Slot 0 takes the shader and slot 1 the font. Both have to be filled before the step
        // receives its event below.
        ASSERT_EQ(MakeClusterFromBuffer(&vor::zodiv::TText::FontCluster(0), shader.data(),
                                                    int32_t(shader.size())),
                  PE_NOERR);
        ASSERT_EQ(MakeClusterFromBuffer(&vor::zodiv::TText::FontCluster(1), font.data(), int32_t(font.size())),
                  PE_NOERR);
        // The parent owns the step from here on, and TearDown deletes it through DeleteChildren.
        // The event is passed in by a direct call, so no frame has to run: the step finishes at
        // once and leaves code 0 pending on the parent.
        auto* step = static_cast<vor::zodiv::TText*>(m_parent.AddChild(new vor::zodiv::TText()));
        EXPECT_EQ(step->OnEvent(2), vor::TASK_FINISHED);
        ASSERT_TRUE(m_parent.IsEventPending());
        EXPECT_EQ(m_parent.GetEventCode(), 0);
        m_font = vor::zodiv::TText::GetFont();
        ASSERT_NE(m_font, nullptr);
    }

    // Where a channel is above the threshold, and how often.
    static Ink FindInk(const std::vector<uint32_t>& pixels, int channel, uint32_t threshold = 0x80) {
        Ink ink;
        for (int32_t y = 0; y < int32_t(HEIGHT); ++y) {
            for (int32_t x = 0; x < int32_t(WIDTH); ++x) {
                if (((pixels[size_t(y) * WIDTH + x] >> (8 * channel)) & 0xFF) < threshold) continue;
                // The first ink pixel sets all four bounds. Left at -1, m_left and m_top would win
                // each std::min after it: with ink starting at x = 300, m_left would still read
                // -1.
                if (ink.m_count++ == 0) ink.m_left = ink.m_right = x, ink.m_top = ink.m_bottom = y;
                ink.m_left = std::min(ink.m_left, x);
                ink.m_right = std::max(ink.m_right, x);
                ink.m_top = std::min(ink.m_top, y);
                ink.m_bottom = std::max(ink.m_bottom, y);
            }
        }
        return ink;
    }

    // Screen pixels per font pixel for a text scale.
    float pixelsPerFontPixel(float scale) const { return scale / (m_font->m_fontSize * 13.5f) / ASPECT * WIDTH / 2; }

    Parent m_parent;
    zodivtools::PRenderedFont m_rendered;
    PBitmapFont* m_font = nullptr;
};

const float kRed[4] = {1, 0, 0, 1};
const float kGreen[4] = {0, 1, 0, 1};

// Before the boot step there is no pool and no queue, and both calls have to cope with that. The
// flush comes after boot() on purpose: a text kept from before would show up there as red ink.
TEST_F(TextLayer, NothingIsHandedOutOrQueuedBeforeTheBootStep) {
    EXPECT_EQ(CText::Allocate(), nullptr);
    PrintText("early", 0.5f, 0.5f, kRed, 0, false);
    boot();
    const std::vector<uint32_t> pixels = frame([&] { FlushTextQueue(&m_renderer); });
    EXPECT_EQ(FindInk(pixels, 0).m_count, 0u) << "the early text was never queued";
}

TEST_F(TextLayer, TextsAlignLeftCentreAndRightOnTheirPosition) {
    boot();
    CText* text = CText::Allocate();
    ASSERT_NE(text, nullptr);
    const float scale = ONE_TO_ONE;
    const float k = pixelsPerFontPixel(scale);
    CText::SetText(text, "Hil");
    CText::SetShadow(text, false);
    CText::SetColor(text, kRed);
    // Where the ink starts and ends relative to the pen's start, in font pixels.
    const PBitmapFontCharInfo* first = m_font->findCharacter('H');
    const PBitmapFontCharInfo* last = m_font->findCharacter('l');
    // In "Hil" the pen stands at the advance of H plus the advance of i when it reaches the l.
    const float penAtLast = first->m_advance[0] + m_font->findCharacter('i')->m_advance[0];
    // Ink and advance differ: the ink runs from the H's left offset to the right edge of the l's
    // bitmap, while alignment goes by the full width, which includes the l's own advance.
    const float inkStart = first->m_offset[0], inkEnd = penAtLast + last->m_offset[0] + last->m_width;
    const float width = penAtLast + last->m_advance[0];
    const struct {
        uint32_t alignment;
        float origin;  // screen pixels of the pen's start
    } cases[] = {{0, WIDTH / 2.0f}, {TEXT_ALIGN_CENTER, WIDTH / 2.0f - k * width / 2}, {TEXT_ALIGN_RIGHT, WIDTH / 2.0f - k * width}};
    // One text object is moved through the three alignments. The left case starts the pen at x =
    // 320, the centred one half a width before it, and the right one a whole width before it.
    for (const auto& c : cases) {
        CText::SetPosition(text, 0.5f, 0.5f, c.alignment, scale);
        const Ink ink = FindInk(frame([&] { CText::Draw(text, &m_renderer); }), 0);
        ASSERT_GT(ink.m_count, 30u) << c.alignment;
        EXPECT_NEAR(ink.m_left, c.origin + k * inkStart, 1.5) << c.alignment;
        EXPECT_NEAR(ink.m_right + 1, c.origin + k * inkEnd, 1.5) << c.alignment;
        // Baseline on the screen's middle row: the H stands on it.
        EXPECT_NEAR(ink.m_bottom + 1, HEIGHT / 2.0f, 1.5) << c.alignment;
        // The glyph's vertical offset counts upwards from the baseline, so it is subtracted from
        // row 180 to get the top of the H.
        EXPECT_NEAR(ink.m_top, HEIGHT / 2.0f - k * first->m_offset[1], 1.5) << c.alignment;
    }
    // The expected value has 12 where drawing has 13.5, and no text scale, so it is not the drawn
    // share of the screen. For 32 font pixels it is 32 / 288 / 1.778 * 0.5 = 0.03125, while the
    // text drawn at ONE_TO_ONE covers 32 / 640 = 0.05.
    EXPECT_NEAR(CText::GetWidth(text), width / (24 * 12.0f) / ASPECT * 0.5f, 1e-6);

    // Centring vertically moves the baseline down by half a line.
    CText::SetPosition(text, 0.5f, 0.5f, TEXT_ALIGN_VCENTER, scale);
    const Ink lowered = FindInk(frame([&] { CText::Draw(text, &m_renderer); }), 0);
    // With scale 1.8 the shift is 1.8 / 13.5 / 2 * 180 = 12 pixels, half of the 24-pixel line, so
    // the H now stands on row 192.
    EXPECT_NEAR(lowered.m_bottom + 1, HEIGHT / 2.0f + scale / 13.5f / 2 * HEIGHT / 2, 1.5);
}

TEST_F(TextLayer, AShadowedTextDrawsItsShadowFirstOffsetByTheShadowOffset) {
    boot();
    CText* text = CText::Allocate();
    ASSERT_NE(text, nullptr);
    // SetShadow is not called, so this also checks that a text from the pool has its shadow on by
    // default.
    CText::SetText(text, "H");
    CText::SetColor(text, kRed);
    CText::SetPosition(text, 0.25f, 0.5f, 0, ONE_TO_ONE);
    d3d::testing::RecordCalls(true);
    // On white: the text red, its shadow black 2.5 and 2 pixels further on.
    const std::vector<uint32_t> pixels = frame([&] { CText::Draw(text, &m_renderer); }, 1.0f);
    d3d::testing::RecordCalls(false);
    const std::vector<std::string> calls = d3d::testing::TakeCallLog();
    // Counts the calls whose names begin with DrawIndexed: one for the shadow and one for the
    // text.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("DrawIndexed", 0) == 0; }),
              2);
    // Red where the text is (red channel high, green low); black below and right of it.
    Ink red, dark;
    for (int32_t y = 0; y < int32_t(HEIGHT); ++y) {
        for (int32_t x = 0; x < int32_t(WIDTH); ++x) {
            const uint32_t p = pixels[size_t(y) * WIDTH + x];
            // On white the red channel is high everywhere except in the shadow, so red ink is told
            // from the background by its low green. Blended edge pixels between the limits count
            // as neither.
            const bool isRed = (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x40;
            const bool isDark = (p & 0xFF) < 0x40;
            Ink& ink = isRed ? red : dark;
            if (!isRed && !isDark) continue;
            if (ink.m_count++ == 0) ink.m_left = ink.m_right = x, ink.m_top = ink.m_bottom = y;
            ink.m_left = std::min(ink.m_left, x), ink.m_right = std::max(ink.m_right, x);
            ink.m_top = std::min(ink.m_top, y), ink.m_bottom = std::max(ink.m_bottom, y);
        }
    }
    ASSERT_GT(red.m_count, 20u);
    ASSERT_GT(dark.m_count, 10u);
    // The text covers part of its shadow, so the right and bottom edges are compared, where the
    // shadow sticks out. The tolerance of one pixel allows for blended edges.
    EXPECT_NEAR(dark.m_right - red.m_right, 2.5, 1.0);
    EXPECT_NEAR(dark.m_bottom - red.m_bottom, 2.0, 1.0);
    // Without the shadow, one draw.
    CText::SetShadow(text, false);
    d3d::testing::RecordCalls(true);
    frame([&] { CText::Draw(text, &m_renderer); });
    d3d::testing::RecordCalls(false);
    const std::vector<std::string> single = d3d::testing::TakeCallLog();
    EXPECT_EQ(std::count_if(single.begin(), single.end(), [](const std::string& call) { return call.rfind("DrawIndexed", 0) == 0; }),
              1);
}

// Follows one text through hidden, shown, hidden and shown again. Position and colour are set once
// at the start and have to survive each change of string.
TEST_F(TextLayer, EmptyStringsHideATextAndTheNextStringShowsIt) {
    boot();
    CText* text = CText::Allocate();
    ASSERT_NE(text, nullptr);
    CText::SetShadow(text, false);
    CText::SetColor(text, kGreen);
    CText::SetPosition(text, 0.5f, 0.5f, TEXT_ALIGN_CENTER, ONE_TO_ONE);
    auto draw = [&] { CText::Draw(text, &m_renderer); };
    EXPECT_EQ(FindInk(frame(draw), 1).m_count, 0u) << "hidden until it has a string";
    CText::SetText(text, "Hi");
    EXPECT_GT(FindInk(frame(draw), 1).m_count, 10u);
    CText::SetText(text, "");
    EXPECT_EQ(FindInk(frame(draw), 1).m_count, 0u);
    // An empty string switches the text off without reaching the font text, so code that reads
    // getText() on a hidden text still gets the previous string.
    EXPECT_STREQ(text->m_fontText->getText(), "Hi") << "the old string stays";
    // A null string is accepted like an empty one and leaves the text hidden.
    CText::SetText(text, nullptr);
    EXPECT_FALSE(text->m_visible);
    CText::SetText(text, "Hil");
    EXPECT_GT(FindInk(frame(draw), 1).m_count, 10u);
}

TEST_F(TextLayer, ThePoolHandsOut140TextsAndTakesBackOnlyItsOwn) {
    boot();
    std::vector<CText*> texts;
    for (int i = 0; i < 140; ++i) texts.push_back(CText::Allocate());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), nullptr), 0);
    // A sorted copy serves the duplicate check and gives the highest address; the original order
    // is not disturbed. If std::unique has nothing to remove, it returns the end, so all 140
    // pointers differ.
    std::vector<CText*> sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(CText::Allocate(), nullptr);
    // A working text that was built outside the pool. Had its release, or that of the address past
    // the last pool text, added a free entry, the Allocate below would return something other than
    // null.
    CText outside(vor::zodiv::TText::FontCluster(0), m_font);
    CText::Release(&outside);
    CText::Release(sorted.back() + 1);  // just past the pool
    EXPECT_EQ(CText::Allocate(), nullptr);
    CText::Release(texts[17]);
    // With 139 texts still out there is one free entry, so the pool has to hand back this very
    // text.
    EXPECT_EQ(CText::Allocate(), texts[17]);
}

TEST_F(TextLayer, OneFrameTextsAreDrawnOnceAndTheSixtyFifthIsDropped) {
    boot();
    const float red[3] = {1, 0, 0}, green[3] = {0, 1, 0};
    PrintText("Hi", 0.25f, 0.5f, red, TEXT_ALIGN_CENTER, false);
    PrintText("", 0.75f, 0.5f, green, TEXT_ALIGN_CENTER, false);  // adds nothing
    PrintText("Hi", 0.75f, 0.5f, green, TEXT_ALIGN_CENTER, false);
    // One-frame texts are small (scale 0.75): their thin strokes count from a quarter on.
    const uint32_t faint = 0x40;
    std::vector<uint32_t> pixels = frame([&] { FlushTextQueue(&m_renderer); });
    const Ink redInk = FindInk(pixels, 0, faint), greenInk = FindInk(pixels, 1, faint);
    ASSERT_GT(redInk.m_count, 10u);
    ASSERT_GT(greenInk.m_count, 10u);
    // The middle of the ink should lie at 160 for the red text and 480 for the green one. The
    // tolerance of 3 covers the side bearings, which shift the ink slightly off the centre of the
    // advance width.
    EXPECT_NEAR((redInk.m_left + redInk.m_right) / 2.0, WIDTH * 0.25, 3.0);
    EXPECT_NEAR((greenInk.m_left + greenInk.m_right) / 2.0, WIDTH * 0.75, 3.0);
    EXPECT_LT(redInk.m_right, int32_t(WIDTH / 2)) << "red only on the left";
    EXPECT_GT(greenInk.m_left, int32_t(WIDTH / 2)) << "green only on the right";

    // The next frame starts empty.
    pixels = frame([&] { FlushTextQueue(&m_renderer); });
    EXPECT_EQ(FindInk(pixels, 0, faint).m_count + FindInk(pixels, 1, faint).m_count, 0u);

    // 64 texts fit a frame (the 64th, green, is drawn); the 65th is dropped.
    for (int i = 0; i < 63; ++i) PrintText("i", 0.1f, 0.2f, red, 0, false);
    PrintText("Hi", 0.5f, 0.5f, green, TEXT_ALIGN_CENTER, false);
    PrintText("Hi", 0.75f, 0.8f, green, TEXT_ALIGN_CENTER, false);
    pixels = frame([&] { FlushTextQueue(&m_renderer); });
    const Ink kept = FindInk(pixels, 1, faint);
    ASSERT_GT(kept.m_count, 10u);
    // The 64th text stands on row 180 and the 65th would stand on row 288. The limit at row 252
    // lies between them, so lower green ink could come only from the 65th.
    EXPECT_LT(kept.m_bottom, int32_t(HEIGHT * 0.7)) << "nothing of the 65th text";
    // A dropped text is gone: it must not be carried over into the next frame.
    pixels = frame([&] { FlushTextQueue(&m_renderer); });
    EXPECT_EQ(FindInk(pixels, 1, faint).m_count, 0u);
}

// A one-frame text given no colour is left out; the next is drawn.
TEST_F(TextLayer, AOneFrameTextWithoutAColourIsLeftOut) {
    boot();
    const float green[3] = {0, 1, 0};
    PrintText("Hi", 0.25f, 0.5f, nullptr, TEXT_ALIGN_CENTER, false);
    PrintText("Hi", 0.75f, 0.5f, green, TEXT_ALIGN_CENTER, false);
    const std::vector<uint32_t> pixels = frame([&] { FlushTextQueue(&m_renderer); });
    const uint32_t faint = 0x40;
    const Ink drawn = FindInk(pixels, 1, faint);
    ASSERT_GT(drawn.m_count, 10u);
    // A text drawn at the left in green or white would pull m_left below 320. The check of red and
    // blue after this one catches other colours.
    EXPECT_GT(drawn.m_left, int32_t(WIDTH / 2)) << "only the coloured text, on the right";
    EXPECT_EQ(FindInk(pixels, 0, faint).m_count + FindInk(pixels, 2, faint).m_count, 0u);
}

}  // namespace

namespace {

// The boot step itself, reading the file-name tables of a data folder.
class TextBoot : public TextLayer {
protected:
    // The tables name their files by relative paths, so the temporary folder becomes the working
    // folder. That setting belongs to the whole process, as the tables do, so the old folder is
    // kept for TearDown and tables left by another test are cleared.
    void SetUp() override {
        TextLayer::SetUp();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        FnameTable::Clear();
    }
    // The tasks go first, while the tables and the device still exist. The working folder is
    // restored before m_dir is destroyed with the fixture, so the process does not stand in a
    // folder that is being removed.
    void TearDown() override {
        delete m_root;
        FnameTable::Free();
        std::filesystem::current_path(m_previous);
        TextLayer::TearDown();
    }
    // The folder's tables loaded, then the text step run until it reports.
    void runBoot() {
        m_root->AddChild(new TFnamesSetup);
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_root->m_events.size() >= 1; }), 0);
        m_root->AddChild(new vor::zodiv::TText);
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_root->m_events.size() >= 2; }), 0);
        EXPECT_EQ(m_root->m_events[1], 0);
    }
    // Writes into the working folder, so it relies on SetUp having changed it. With withFiles
    // false the table still names both clusters but neither exists, which makes the loads fail
    // rather than the lookups. The font holds just the letter A.
    void writeFolder(bool withFiles) {
        std::string error;
        ASSERT_EQ(zodivtools::RenderFont(zodivtools::IPA_GOTHIC_PATH, 24, {'A'}, m_rendered, &error), PE_NOERR) << error;
        std::vector<uint8_t> font, shader;
        ASSERT_EQ(zodivtools::WriteFontShaderCluster(shader), PE_NOERR);
        ASSERT_EQ(zodivtools::WriteFontCluster(m_rendered, font), PE_NOERR);
        std::filesystem::create_directories("Font");
        std::filesystem::create_directories("Fnames");
        if (withFiles) {
            ASSERT_TRUE(zodivtools::WriteBytes("Font/FontShader.clu", shader));
            ASSERT_TRUE(zodivtools::WriteBytes("Font/Font.clu", font));
        }
        zodivtools::FnameWriter table;
        table.add("FONT", "SHADER", "CLU", "Font/FontShader.clu");
        table.add("FONT", "FGEN", "CLU", "Font/Font.clu");
        ASSERT_TRUE(table.writeFile("Fnames/Font.fnm"));
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
};

TEST_F(TextBoot, TheStepLoadsTheFontTheTablesNameAndBuildsThePool) {
    writeFolder(true);
    runBoot();
    ASSERT_NE(vor::zodiv::TText::GetFont(), nullptr);
    EXPECT_NE(vor::zodiv::TText::GetFont()->findCharacter('A'), nullptr);
    CText* text = CText::Allocate();
    ASSERT_NE(text, nullptr);
    CText::SetText(text, "A");
    CText::SetShadow(text, false);
    CText::SetColor(text, kRed);
    CText::SetPosition(text, 0.5f, 0.5f, TEXT_ALIGN_CENTER, ONE_TO_ONE);
    EXPECT_GT(FindInk(frame([&] { CText::Draw(text, &m_renderer); }), 0).m_count, 20u);
}

// A font shader refused as it is finished is not used: the game has no texts.
TEST_F(TextBoot, AFontShaderRefusedAsItIsFinishedLeavesTheGameWithoutTexts) {
    writeFolder(true);
    const testsupport::RefusedAtFinishCluster refused;
    ASSERT_TRUE(refused.m_written);
    const std::vector<uint8_t>& spoilt = refused.m_file;
    // Replaces the good shader that writeFolder has just written. The font file stays good, so the
    // result shows that one refused cluster is enough to leave the game without texts.
    ASSERT_TRUE(zodivtools::WriteBytes("Font/FontShader.clu", spoilt));
    testsupport::CapturedOutput output;
    runBoot();
    EXPECT_NE(output.take().find("TText: the font clusters could not be loaded"), std::string::npos);
    EXPECT_EQ(vor::zodiv::TText::GetFont(), nullptr);
    EXPECT_EQ(vor::zodiv::TText::FontCluster(0), nullptr) << "the boot's check names the file";
    EXPECT_EQ(CText::Allocate(), nullptr);
}

TEST_F(TextBoot, WithoutItsFontTheStepEndsAndTheGameHasNoTexts) {
    testsupport::CapturedOutput output;
    runBoot();  // no tables at all
    EXPECT_NE(output.take().find("TText: the font clusters could not be loaded"), std::string::npos);
    EXPECT_EQ(CText::Allocate(), nullptr);

    // Named in the tables, but the files are missing: both loads fail first.
    m_root->m_events.clear();
    FnameTable::Clear();
    writeFolder(false);
    runBoot();
    EXPECT_NE(output.take().find("TText: the font clusters could not be loaded"), std::string::npos);
    EXPECT_EQ(vor::zodiv::TText::GetFont(), nullptr);
    EXPECT_EQ(CText::Allocate(), nullptr);
}

}  // namespace
