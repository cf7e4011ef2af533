// The sample font and the text effect as the tools write them, loaded onto
// the device and drawn: the glyphs' ink lies inside the box the layout
// reports, in the material's colour, and a rendered glyph matches its atlas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Text/ZodivBitmapFont.h"
#include "Text/ZodivBitmapFontText.h"
#include "TextTestSupport.h"
#include "ZodivFontWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PText;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// Takes a font from rasterized glyphs through cluster files to drawn pixels. The setup renders
// five characters, writes a font cluster and a shader cluster into memory and loads both, keeping
// the rendered font so that the loaded one can be compared with it. One test reads the atlas back
// from the device; the other lays out a text, draws it and checks the frame pixel by pixel. These
// two sizes set the window, the pixel-to-device mapping in Place and the indexing of the frame, so
// they must stay in agreement.
constexpr uint32_t WIDTH = 160, HEIGHT = 64;

using texttest::FirstOf;

class BitmapFontDraw : public texttest::TextDevice<WIDTH, HEIGHT> {
protected:
    void SetUp() override {
        TextDevice::SetUp();
        std::string error;
        // The tests depend on this set: five entries are counted, the space is looked up, and
        // "Hil" is drawn.
        ASSERT_EQ(zodivtools::RenderFont(zodivtools::IPA_GOTHIC_PATH, 24, {'H', 'i', 'l', ' ', 'A'}, m_rendered, &error),
                  PE_NOERR)
            << error;
        std::vector<uint8_t> fontFile, shaderFile;
        ASSERT_EQ(zodivtools::WriteFontCluster(m_rendered, fontFile), PE_NOERR);
        ASSERT_EQ(zodivtools::WriteFontShaderCluster(shaderFile), PE_NOERR);
        ASSERT_EQ(texttest::LoadCluster(shaderFile, m_shaders), PE_NOERR);
        ASSERT_EQ(texttest::LoadCluster(fontFile, m_fonts), PE_NOERR);
        m_font = FirstOf<PBitmapFont>(*m_fonts);
        ASSERT_NE(m_font, nullptr);
    }
    void TearDown() override {
        // Frames already submitted may still use the shaders and the atlas, so the render thread
        // must finish before the clusters are released.
        m_renderer.waitForRenderThread();
        m_shaders.reset();
        m_fonts.reset();
        TextDevice::TearDown();
    }

    // Font pixels onto the window's pixels: the pen starts at (x, baseline) from the top left.
    static void Place(PBitmapFontText& text, float x, float baseline) {
        // The scale applies first, then the shift. Device coordinates run from -1 to 1 with y up,
        // while the baseline counts down from the top: (20, 40) becomes -1 + 40 / 160 = -0.75 and
        // 1 - 80 / 64 = -0.25.
        const Matrix4 toDevice = Matrix4::translation(Vector3(-1 + 2 * x / WIDTH, 1 - 2 * baseline / HEIGHT, 0)) *
                                 Matrix4::scale(Vector3(2.0f / WIDTH, 2.0f / HEIGHT, 1));
        text.getPlacement().setMatrix(toDevice);
    }
    std::vector<uint32_t> draw(std::initializer_list<PBitmapFontText*> texts) {
        return frame([&] {
            for (PBitmapFontText* text : texts) EXPECT_EQ(text->render(&m_renderer), PE_NOERR);
        });
    }

    zodivtools::PRenderedFont m_rendered;
    std::unique_ptr<PCluster> m_shaders, m_fonts;
    // Points into m_fonts, so it is valid only while that cluster lives.
    PBitmapFont* m_font = nullptr;
};

TEST_F(BitmapFontDraw, TheWrittenFontLoadsWithItsAtlasOnTheDevice) {
    EXPECT_EQ(m_font->m_fontSize, 24u);
    EXPECT_FLOAT_EQ(m_font->m_lineSpacing, m_rendered.m_lineSpacing);
    ASSERT_EQ(m_font->m_characterInfo.getCount(), 5u);
    const PBitmapFontCharInfo* h = m_font->findCharacter('H');
    ASSERT_NE(h, nullptr);
    EXPECT_GT(h->m_width, 8.0f);
    EXPECT_GT(h->m_height, 12.0f);
    EXPECT_GT(h->m_advance[0], h->m_width);
    EXPECT_EQ(m_font->findCharacter(' ')->m_width, 0.0f) << "a space has no ink";
    ASSERT_NE(m_font->m_bitmapFontTexture, nullptr);
    EXPECT_TRUE(m_font->m_bitmapFontTexture->isCreated());
    EXPECT_EQ(m_font->m_bitmapFontTexture->m_width, m_rendered.m_atlasWidth);
    // An H's middle row, in the atlas as the device holds it: ink at both strokes.
    PTexture2DD3D11::PMappedLevel level{};
    ASSERT_EQ(m_font->m_bitmapFontTexture->mapForRead(0, &level, 1), PE_NOERR);
    const uint32_t row = uint32_t(h->m_uv[1] + h->m_height / 2);
    // Rows are stepped by the mapped pitch, which may be larger than four bytes times the width.
    const uint8_t* texels = static_cast<const uint8_t*>(level.m_data) + size_t(row) * level.m_rowPitch;
    const uint32_t left = uint32_t(h->m_uv[0]), right = left + uint32_t(h->m_width) - 1;
    // Two neighbouring alpha values are added, as an antialiased stroke may spread its coverage
    // over both columns.
    EXPECT_GT(texels[left * 4 + 3] + texels[(left + 1) * 4 + 3], 200);
    EXPECT_GT(texels[right * 4 + 3] + texels[(right - 1) * 4 + 3], 200);
    // The colour channel is full and the coverage sits in alpha, which leaves the tint to the
    // material.
    EXPECT_EQ(texels[left * 4], 255);
    EXPECT_EQ(m_font->m_bitmapFontTexture->unmapForRead(0), PE_NOERR);
}

TEST_F(BitmapFontDraw, TheInkFallsInsideTheLaidOutBoxInTheTextsColour) {
    PBitmapFontTextMaterial material(m_font);
    ASSERT_EQ(material.initialiseFromCluster(m_shaders.get(), PTEXT_STYLE_ALPHA_BLEND), PE_NOERR);
    PBitmapFontText text(&material);
    text.reserve(256);
    ASSERT_EQ(text.setLineSpacing(1.2f), PE_NOERR);
    ASSERT_EQ(text.setText("Hil"), PE_NOERR);
    const float x = 20, baseline = 40;
    Place(text, x, baseline);
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    ASSERT_EQ(material.setTextColor(orange), PE_NOERR);
    const std::vector<uint32_t> pixels = draw({&text});

    const float top = baseline - m_font->m_baselineOffset;
    uint32_t inked = 0;
    for (uint32_t py = 0; py < HEIGHT; ++py) {
        for (uint32_t px = 0; px < WIDTH; ++px) {
            const uint32_t pixel = pixels[size_t(py) * WIDTH + px];
            // The low byte is red, which is full in this orange, so over the black background it
            // follows the glyph's coverage. Fainter edge pixels are not counted as ink.
            if ((pixel & 0xFF) < 0x40) continue;
            ++inked;
            // One font pixel is one window pixel here, so the layout's width applies directly,
            // with a pixel of slack on each side for soft edges.
            EXPECT_TRUE(px + 1 >= x && px <= x + text.getWidth() + 1 && py + 1 >= top && py <= baseline + 1)
                << "ink at " << px << "," << py;
            // Only fully covered pixels show the pure colour: half green is about 0x80, while
            // partial coverage would darken it.
            if ((pixel & 0xFF) == 0xFF) {
                EXPECT_NEAR(int((pixel >> 8) & 0xFF), 0x80, 2) << "orange";
                EXPECT_EQ((pixel >> 16) & 0xFF, 0u);
            }
        }
    }
    // Without this, an empty frame would pass the loop above.
    EXPECT_GT(inked, 40u);
    // The H's left stem, halfway up.
    const PBitmapFontCharInfo* h = m_font->findCharacter('H');
    const uint32_t stem = uint32_t(x + h->m_offset[0] + 1), middle = uint32_t(baseline - h->m_height / 2);
    EXPECT_GT(int(pixels[size_t(middle) * WIDTH + stem] & 0xFF), 0x80);
    // Right of the last glyph the frame stays clear.
    EXPECT_EQ(pixels[size_t(middle) * WIDTH + uint32_t(x + text.getWidth() + 4)], 0xFF000000u);
}

}  // namespace
