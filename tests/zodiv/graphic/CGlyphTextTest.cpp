// Glyph-font text: strings rasterised from the system font's glyph outlines,
// one texture per character, drawn as rows of equal cells by the render-thread
// callback; checked in the back buffer's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CGlyphText.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "ZodivMemory.h"
#include "d3d11/D3D11Device.h"
#include "gdi/Gdi.h"
#include "gdi/GdiTesting.h"
#include "win32/Win32Window.h"
#include "../../duzidorodir/Rendering/RenderingTestWindow.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using vor::zodiv::CGlyphText;
namespace d3d = platform::d3d11;
namespace gdi = platform::gdi;
namespace w32 = platform::win32;

constexpr int kSize = 512;  // the square back buffer
constexpr int kFontHeight = 128;

// A glyph as the text is meant to hold it: advance x text height, alpha
// 255/16 per grey level, the black box at the glyph origin below the ascent.
struct Expected {
    int width = 0;
    std::vector<int> alpha;  // row-major, kFontHeight rows
    int maxLevel = 0;
    double Coverage(int x0, int y0, int x1, int y1) const {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) sum += alpha[y * width + x];
        return sum / (255.0 * (x1 - x0) * (y1 - y0));
    }
};

Expected ExpectedGlyph(uint32_t character) {
    gdi::HDC dc = gdi::GetDC(nullptr);
    gdi::HFONT font = gdi::CreateFontA(kFontHeight, 0, 0, 0, 0, 0, 0, 0, gdi::DEFAULT_CHARSET, 0, 0, 0, 0, "msgothic");
    gdi::HGDIOBJ old = gdi::SelectObject(dc, font);
    gdi::TEXTMETRICW tm{};
    gdi::GetTextMetricsW(dc, &tm);
    EXPECT_EQ(tm.tmHeight, kFontHeight);
    gdi::GLYPHMETRICS gm{};
    const gdi::MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    const gdi::DWORD size = gdi::GetGlyphOutlineW(dc, character, gdi::GGO_GRAY4_BITMAP, &gm, 0, nullptr, &identity);
    std::vector<uint8_t> bits(size);
    if (size) gdi::GetGlyphOutlineW(dc, character, gdi::GGO_GRAY4_BITMAP, &gm, size, bits.data(), &identity);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(font);
    gdi::ReleaseDC(nullptr, dc);

    Expected e;
    e.width = gm.gmCellIncX;
    e.alpha.assign(size_t(e.width) * kFontHeight, 0);
    const unsigned pitch = (gm.gmBlackBoxX + 3) & ~3u;
    for (unsigned r = 0; r < gm.gmBlackBoxY; ++r) {
        for (unsigned c = 0; c < gm.gmBlackBoxX; ++c) {
            const int x = gm.gmptGlyphOrigin.x + int(c), y = tm.tmAscent - gm.gmptGlyphOrigin.y + int(r);
            if (x < 0 || x >= e.width || y < 0 || y >= kFontHeight) continue;
            const int level = bits[r * pitch + c];
            e.maxLevel = std::max(e.maxLevel, level);
            e.alpha[size_t(y) * e.width + x] = level * 255 / 16;
        }
    }
    return e;
}

// A cell of the back buffer in pixels (top-left origin).
struct Cell {
    int left, top, width, height;
};

class GlyphText : public renderingtest::RenderingFixture {
protected:
    void SetUp() override {
        gdi::testing::Reset();
        RenderingFixture::SetUp();
        m_description.m_window = w32::CreateWindowExA(0, "RenderTest", "", w32::WS_POPUP, 0, 0, kSize, kSize, nullptr,
                                                      nullptr, nullptr, nullptr);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
        ASSERT_EQ(PRenderThread::GetInstance().initialize(), PE_NOERR);
        m_storage = AllocateAlignedMemory(1572864, 16);
        ASSERT_EQ(m_renderer.initializeRings(m_storage, 1048576, 524288), PE_NOERR);
        {
            PRenderContextLock lock;
            d3d::ID3D11Device* device = PRenderInterface::GetInstance().getDevice();
            const d3d::D3D11_RASTERIZER_DESC raster = {d3d::D3D11_FILL_SOLID, d3d::D3D11_CULL_BACK, 0, 0, 0.0f, 0.0f,
                                                       1, 0, 0, 0};
            ASSERT_EQ(device->CreateRasterizerState(&raster, &m_states.m_raster), d3d::S_OK);
            d3d::D3D11_DEPTH_STENCIL_DESC depth{};
            depth.DepthEnable = 1;
            depth.DepthWriteMask = d3d::D3D11_DEPTH_WRITE_MASK_ALL;
            depth.DepthFunc = d3d::D3D11_COMPARISON_LESS;
            ASSERT_EQ(device->CreateDepthStencilState(&depth, &m_states.m_depth), d3d::S_OK);
        }
        m_baseObjects = d3d::testing::LiveObjectCount();
    }
    void TearDown() override {
        CGlyphText::Destroy();
        EXPECT_EQ(ObjectsAfterUnbinding(), 0u) << "every glyph, shader and buffer released";
        m_states.m_raster->Release();
        m_states.m_depth->Release();
        EXPECT_EQ(gdi::testing::LiveObjectCount(), 0u) << "fonts and device contexts released";
        m_renderer.terminate();
        FreeMemory(m_storage);
        RenderingFixture::TearDown();
        gdi::testing::Reset();
    }

    // Places a line so that its cells cover that many pixels.
    static void Place(int32_t line, Cell cell) {
        CGlyphText::SetLinePlacement(line, float(cell.left) / kSize, 2.0f - 2.0f * (cell.top + cell.height) / kSize,
                                     2.0f * cell.width / kSize, 2.0f * cell.height / kSize);
    }

    // One frame as the game's render phase ends it: a black picture, the
    // blending the phase leaves, then the glyph texts' callback; read back
    // as a capture reads it.
    void DrawFrame(bool blend) {
        ASSERT_EQ(m_renderer.setClearColor(0.0f, 0.0f, 0.0f, 0.0f), PE_NOERR);
        ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        ASSERT_EQ(m_renderer.setBlendFunc(blend, 6, 7), PE_NOERR);  // source alpha, inverse source alpha
        ASSERT_EQ(m_renderer.insertCallback(LeaveSceneStates, &m_states), PE_NOERR);
        ASSERT_EQ(m_renderer.insertCallback(vor::zodiv::RenderGlyphTexts, nullptr), PE_NOERR);
        ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
        ASSERT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
        PRenderContextLock lock;
        m_pixels = renderingtest::ReadBackBuffer(PRenderInterface::GetInstance());
        ASSERT_EQ(m_pixels.size(), size_t(kSize) * kSize * 4);
    }
    const uint8_t* Pixel(int x, int y) const { return &m_pixels[(size_t(y) * kSize + x) * 4]; }
    // Mean red over a rectangle, 0 to 1: the white glyph's ink over black.
    double Ink(int x0, int y0, int x1, int y1) const {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) sum += Pixel(x, y)[0];
        return sum / (255.0 * (x1 - x0) * (y1 - y0));
    }
    // Red anywhere outside the cells.
    bool InkOutside(const std::vector<Cell>& cells) const {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                bool inside = false;
                for (const Cell& c : cells)
                    inside |= x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
                if (!inside && Pixel(x, y)[0] != 0) return true;
            }
        }
        return false;
    }
    size_t Objects() const { return d3d::testing::LiveObjectCount() - m_baseObjects; }
    // The context keeps what a draw bound alive until something replaces it.
    size_t ObjectsAfterUnbinding() const {
        PRenderContextLock lock;
        PRenderInterface::GetInstance().getContext()->ClearState();
        return Objects();
    }

    // What a scene pass may leave on the device before the glyph texts:
    // back faces culled, a depth test that writes.
    struct States {
        d3d::ID3D11RasterizerState* m_raster = nullptr;
        d3d::ID3D11DepthStencilState* m_depth = nullptr;
    };
    static void LeaveSceneStates(PRenderCallbackArguments* arguments) {
        const States* states = static_cast<const States*>(arguments->m_userData);
        arguments->m_renderInterface->getContext()->RSSetState(states->m_raster);
        arguments->m_renderInterface->getContext()->OMSetDepthStencilState(states->m_depth, 0);
    }

    void* m_storage = nullptr;
    PRenderer m_renderer;
    States m_states;
    size_t m_baseObjects = 0;
    std::vector<uint8_t> m_pixels;
};

// At one texel per pixel and no blending, the drawn cell is the glyph texture:
// white, with alpha = level x 255 / 16 where the glyph metrics place each
// bitmap pixel, Latin and Japanese alike.
TEST_F(GlyphText, CellsAtOneTexelPerPixelHoldTheGlyphLevels) {
    ASSERT_EQ(CGlyphText::Create(), 0);
    const std::vector<std::pair<std::string, uint32_t>> glyphs = {
        {"A", 'A'}, {"\xE6\x97\xA5", 0x65E5}, {"g", 'g'}, {"\xE3\x81\x82", 0x3042}};  // 日, あ
    std::vector<Expected> expected;
    std::vector<Cell> cells;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        ASSERT_EQ(CGlyphText::AddLine(glyphs[i].first.c_str()), int32_t(i));
        expected.push_back(ExpectedGlyph(glyphs[i].second));
        cells.push_back({8 + 136 * int(i % 2), 8 + 256 * int(i / 2), expected.back().width, kFontHeight});
        Place(int32_t(i), cells.back());
    }
    EXPECT_EQ(expected[0].width, 60);   // half width
    EXPECT_EQ(expected[1].width, 119);  // full width
    DrawFrame(false);

    bool sawHalf = false;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        SCOPED_TRACE(glyphs[i].first);
        EXPECT_EQ(expected[i].maxLevel, 16);
        const Cell& c = cells[i];
        int mismatches = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* p = Pixel(c.left + x, c.top + y);
                const int want = expected[i].alpha[size_t(y) * c.width + x];
                if (p[3] != want && mismatches++ < 5) {
                    ADD_FAILURE() << "alpha at " << x << "," << y << ": " << int(p[3]) << " != " << want;
                }
                if (want == 255) {
                    EXPECT_EQ(p[0], 255);
                }
                sawHalf |= want == 127 && p[3] == 127;  // level 8
            }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(Ink(c.left, c.top, c.left + c.width, c.top + c.height), 0.05);
    }
    EXPECT_TRUE(sawHalf);
}

// A line of Japanese and Latin squeezed into small equal cells, blended over
// the picture: each cell carries its glyph's ink in the right halves, a
// missing character its missing-glyph box, and nothing lands outside the
// cells. A second line is placed with its first cell's bottom-left corner at
// the centre of the screen.
TEST_F(GlyphText, JapaneseAndLatinInkFallsWhereTheirCellsAre) {
    ASSERT_EQ(CGlyphText::Create(), 0);
    const std::vector<uint32_t> characters = {'A', 0x3042, 0x65E5, 0x672C, 'x', 0x1F600};  // A あ 日 本 x, an emoji
    ASSERT_EQ(CGlyphText::AddLine("A\xE3\x81\x82\xE6\x97\xA5\xE6\x9C\xAC" "x\xF0\x9F\x98\x80"), 0);
    const Cell first = {32, 100, 30, 64};  // Latin cells at half size, exactly
    Place(0, first);
    ASSERT_EQ(CGlyphText::AddLine("\xE2\x96\xA0"), 1);  // ■
    CGlyphText::SetLinePlacement(1, 0.5f, 1.0f, 0.25f, 0.25f);
    DrawFrame(true);

    std::vector<Cell> cells;
    for (size_t j = 0; j < characters.size(); ++j) {
        SCOPED_TRACE(j);
        const Cell c = {first.left + first.width * int(j), first.top, first.width, first.height};
        cells.push_back(c);
        const Expected e = ExpectedGlyph(characters[j]);
        const int w = e.width, h = kFontHeight;
        const double halves[4][2] = {
            {e.Coverage(0, 0, w, h / 2), Ink(c.left, c.top, c.left + c.width, c.top + c.height / 2)},
            {e.Coverage(0, h / 2, w, h), Ink(c.left, c.top + c.height / 2, c.left + c.width, c.top + c.height)},
            {e.Coverage(0, 0, w / 2, h), Ink(c.left, c.top, c.left + c.width / 2, c.top + c.height)},
            {e.Coverage(w / 2, 0, w, h), Ink(c.left + c.width / 2, c.top, c.left + c.width, c.top + c.height)},
        };
        for (const auto& half : halves) EXPECT_NEAR(half[1], half[0], 0.02 + 0.05 * half[0]);
        EXPECT_GT(e.Coverage(0, 0, w, h), 0.05);
    }
    // ■ fills the middle of its cell, which starts at the centre and grows up and right.
    const Cell square = {kSize / 2, kSize / 2 - kSize / 8, kSize / 8, kSize / 8};
    cells.push_back(square);
    EXPECT_NEAR(Ink(square.left, square.top, square.left + square.width, square.top + square.height),
                ExpectedGlyph(0x25A0).Coverage(0, 0, 119, kFontHeight), 0.03);
    EXPECT_EQ(Pixel(square.left + square.width / 2, square.top + square.height / 2)[0], 255);
    EXPECT_FALSE(InkOutside(cells));
}

// Strings end at a byte that cannot lead a character or inside a cut
// sequence; an empty string is an empty line; a line holds 100 glyphs and the
// text 64 lines. Each stored glyph is a texture, a view and a sampler.
TEST_F(GlyphText, StringsAndLinesAtTheirLimits) {
    ASSERT_EQ(CGlyphText::Create(), 0);
    const size_t shaders = Objects();
    struct Case {
        std::string text;
        size_t glyphs;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"AB\x80" "CD", 2},
        {"AB\xC1" "CD", 2},
        {"\xF8" "ABC", 0},
        {"A\xE3\x81", 1},                       // cut three-byte sequence
        {"\xE3\x81\x82\xE3\x81\x84", 2},        // あい
        {std::string(101, 'Z'), 100},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t before = Objects();
        EXPECT_EQ(CGlyphText::AddLine(cases[i].text.c_str()), int32_t(i));
        EXPECT_EQ(Objects() - before, 3 * cases[i].glyphs);
    }
    for (int32_t i = int32_t(cases.size()); i < CGlyphText::kMaxLines; ++i) EXPECT_EQ(CGlyphText::AddLine(""), i);
    EXPECT_EQ(CGlyphText::AddLine("A"), -1) << "a 65th line";
    EXPECT_EQ(gdi::testing::LiveObjectCount(), 0u);

    // The empty line draws nothing; the 100 glyphs of line 6 all do.
    Place(0, {0, 0, 16, 32});
    CGlyphText::SetLinePlacement(6, 0.0f, 0.5f, 2.0f / 100, 0.25f);
    DrawFrame(true);
    EXPECT_EQ(Ink(0, 0, kSize, 256), 0.0);
    for (int j = 0; j < 100; j += 33) EXPECT_GT(Ink(j * kSize / 100, 320, (j + 1) * kSize / 100, 384), 0.05) << j;

    CGlyphText::Clear();
    EXPECT_EQ(ObjectsAfterUnbinding(), shaders);
    EXPECT_EQ(CGlyphText::AddLine("A"), 0) << "numbering starts again";
}

// Failures: no instance, no font, a glyph the platform refuses, a texture the
// device refuses (the line is not counted and the next string starts over its
// slot), a shader set-up the device refuses (nothing is drawn).
TEST_F(GlyphText, FailuresLeaveNoLineAndNothingDrawn) {
    EXPECT_EQ(CGlyphText::AddLine("A"), -1) << "no instance";
    CGlyphText::SetLinePlacement(0, 0.5f, 1.0f, 0.1f, 0.1f);
    CGlyphText::Clear();
    DrawFrame(true);
    EXPECT_EQ(Ink(0, 0, kSize, kSize), 0.0);

    ASSERT_EQ(CGlyphText::Create(), 0);
    const size_t shaders = Objects();
    gdi::testing::SetFontFile("/nonexistent/ipag.ttf");
    EXPECT_EQ(CGlyphText::AddLine("A"), -1) << "no font";
    gdi::testing::SetFontFile(gdi::testing::kDefaultFontFile);
    gdi::testing::FailNextCall("GetGlyphOutlineW");
    EXPECT_EQ(CGlyphText::AddLine("A"), -1);
    d3d::testing::FailNextCall("CreateTexture2D");
    EXPECT_EQ(CGlyphText::AddLine("A"), -1);
    EXPECT_EQ(Objects(), shaders);

    // The first glyph's texture and view are made, its sampler is refused.
    d3d::testing::FailNextCall("CreateSamplerState");
    EXPECT_EQ(CGlyphText::AddLine("AB"), -1);
    EXPECT_EQ(Objects(), shaders + 2);
    EXPECT_EQ(CGlyphText::AddLine("x"), 0) << "the failed line was not counted";
    EXPECT_EQ(Objects(), shaders + 3) << "the failed string's glyph was replaced";
    Place(0, {100, 100, 60, 128});
    CGlyphText::SetLinePlacement(-1, 0.0f, 0.0f, 1.0f, 1.0f);  // outside the table: ignored
    CGlyphText::SetLinePlacement(CGlyphText::kMaxLines, 0.0f, 0.0f, 1.0f, 1.0f);
    DrawFrame(true);
    const Expected x = ExpectedGlyph('x');
    EXPECT_NEAR(Ink(100, 100, 160, 228), x.Coverage(0, 0, 60, 128), 0.01);
    EXPECT_EQ(gdi::testing::LiveObjectCount(), 0u);

    // A shader set-up the device refuses: -1, the instance stays, lines are
    // still made and nothing is drawn.
    d3d::testing::FailNextCall("CreateBuffer");
    EXPECT_EQ(CGlyphText::Create(), -1);
    EXPECT_EQ(CGlyphText::AddLine("A"), 0);
    Place(0, {100, 100, 60, 128});
    DrawFrame(true);
    EXPECT_EQ(Ink(0, 0, kSize, kSize), 0.0);
    EXPECT_EQ(ObjectsAfterUnbinding(), 3u) << "the previous instance and the partial set-up released";
}

// Frames after the first draw the lines from what was kept of them; they show
// exactly what drawing glyph by glyph shows (the way a frame goes when the
// kept copies cannot be made): half- and full-width glyphs mixed, cells
// narrower than the glyphs so that each black copy overlaps the glyph before,
// blended over the picture. A changed placement is drawn where it now is.
TEST_F(GlyphText, KeptLinesShowWhatGlyphByGlyphDrawsShow) {
    ASSERT_EQ(CGlyphText::Create(), 0);
    const size_t shaders = Objects();
    const std::vector<std::string> lines = {"Runner 51 of the tumult", "A\xE3\x81\x82" "b\xE6\x97\xA5\xE6\x9C\xAC" "cd",
                                            "\xE2\x96\xA0_|W", ""};  // A あ b 日 本 c d; ■ _ | W
    size_t glyphs = 0;
    for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(CGlyphText::AddLine(lines[i].c_str()), int32_t(i));
    for (const char* text : {"Runner 51 of the tumult", "AabXYcd", "abcd"}) glyphs += std::strlen(text);
    auto placeAll = [] {
        CGlyphText::SetLinePlacement(0, 0.05f, 1.7f, 0.07f, 0.2f);
        CGlyphText::SetLinePlacement(1, 0.1f, 1.2f, 0.15f, 0.3f);
        CGlyphText::SetLinePlacement(2, 0.3f, 0.4f, 0.2f, 0.5f);
        CGlyphText::SetLinePlacement(3, 0.5f, 0.2f, 0.1f, 0.1f);
    };
    placeAll();
    DrawFrame(true);
    const std::vector<uint8_t> kept = m_pixels;
    EXPECT_GT(Ink(0, 0, kSize, kSize), 0.01);
    // Counted without unbinding: the renderer keeps the blending it set.
    EXPECT_GT(Objects(), shaders + 3 * glyphs) << "the kept copies";

    // The copies cannot be made this frame: every glyph is drawn on its own.
    placeAll();
    d3d::testing::FailNextCall("CreateTexture2D");
    DrawFrame(true);
    EXPECT_EQ(Objects(), shaders + 3 * glyphs) << "nothing kept";
    int mismatches = 0;
    for (size_t p = 0; p < kept.size(); p += 4) {
        if (std::memcmp(&kept[p], &m_pixels[p], 4) != 0 && mismatches++ < 5) {
            const size_t at = p / 4;
            ADD_FAILURE() << "pixel " << at % kSize << "," << at / kSize << ": kept " << int(kept[p]) << "/"
                          << int(kept[p + 3]) << ", glyph by glyph " << int(m_pixels[p]) << "/" << int(m_pixels[p + 3]);
        }
    }
    EXPECT_EQ(mismatches, 0);

    // Kept again, then one line moved: the same picture, then the moved one.
    placeAll();
    DrawFrame(true);
    EXPECT_TRUE(kept == m_pixels);
    CGlyphText::SetLinePlacement(2, 0.6f, 0.4f, 0.2f, 0.5f);
    DrawFrame(true);
    EXPECT_EQ(Ink(int(0.3 * kSize), kSize - int(0.45 * kSize), int(0.5 * kSize), kSize - int(0.3 * kSize)), 0.0);
    EXPECT_GT(Ink(int(0.6 * kSize), kSize - int(0.45 * kSize), int(0.8 * kSize), kSize - int(0.3 * kSize)), 0.05);
    CGlyphText::Clear();
    EXPECT_EQ(ObjectsAfterUnbinding(), shaders) << "cleared with the lines";
}

}  // namespace
