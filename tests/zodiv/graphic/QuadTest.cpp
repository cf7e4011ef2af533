// Quads drawn on the device: textured, plain, turned, blended and 3D, each
// found by its pixels where it was placed on a 160 x 90 (16:9) screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "GraphicTestSupport.h"
#include "MaterialParameter.h"
#include "OverlayQuads.h"
#include "PolyBase.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderCommand.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace graphictest;
using vor::zodiv::C2DObject;
using vor::zodiv::CPolygon2D;
using vor::zodiv::CPolygon3D;
using vor::zodiv::DrawPolyBase;
using vor::zodiv::SetupAlphaBlendState;

// Packed with red in the lowest byte and alpha in the highest, so an exact comparison with one of
// these also demands an alpha of 255.
constexpr uint32_t RED = 0xFF0000FFu, GREEN = 0xFF00FF00u, BLUE = 0xFFFF0000u, WHITE = 0xFFFFFFFFu,
                   BLACK = 0xFF000000u;

// A 2 x 2 picture, stored bottom row first: red, green at the bottom, blue,
// white at the top; its 1 x 1 level grey.
std::unique_ptr<PCluster> PictureCluster() {
    PTexture2D texture;
    texture.m_width = 2;
    texture.m_height = 2;
    // Counts the levels below the full-size one: with 1, the texture data holds the four texels of
    // the 2 x 2 level followed by the single texel of the 1 x 1 level, five in all.
    texture.m_mipmapCount = 1;
    texture.m_maxMipLevel = 1;
    texture.m_textureFlags = 0;
    zodivtools::PClusterWriter writer;
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PTexture2D>(), &texture, 1);
    // The format is an object outside the cluster, so it is written as a fixup on instance 0 of
    // the list instead of as part of the texture's own bytes.
    EXPECT_EQ(writer.addUserFixupPointer(list, 0, "m_format", PTextureFormat::Find("RGBA8")), PE_NOERR);
    const uint32_t texels[5] = {RED, GREEN, BLUE, WHITE, 0xFF808080u};
    writer.addTextureData(texels, sizeof(texels));
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    auto cluster = std::make_unique<PCluster>();
    // The stream reads straight from the bytes in file, so file has to stay alive and unchanged
    // until the load is done and the stream is closed.
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    EXPECT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
    stream.close();
    return cluster;
}

// Pixel rectangles as screen fractions.
float FX(float x) { return x / float(WIDTH); }
// Fractions count downwards from the top edge, so FY(18) is 0.2. Widths and heights go through the
// same division: FY(54) is 0.6 of the screen's height.
float FY(float y) { return y / float(HEIGHT); }

// Within a few steps of each channel.
bool Near(uint32_t pixel, int r, int g, int b, int tolerance = 3) {
    // Alpha is left out of the comparison. The tolerance absorbs rounding: a half-strength channel
    // is 127.5 and may be stored as 127 or 128.
    return std::abs(Red(pixel) - r) <= tolerance && std::abs(Green(pixel) - g) <= tolerance &&
           std::abs(Blue(pixel) - b) <= tolerance;
}

// Gives each test a freshly loaded picture. Quads made in a test body are destroyed when the body
// ends, before TearDown releases the cluster that holds the texture they show.
class Quads : public Screen {
protected:
    void SetUp() override { m_picture = PictureCluster(); }
    void TearDown() override { m_picture.reset(); }
    std::unique_ptr<PCluster> m_picture;
};

TEST_F(Quads, ATexturedQuadShowsItsPictureUprightWhereItIsPlaced) {
    C2DObject quad(m_picture.get(), 0);
    ASSERT_TRUE(quad.IsVisible());
    ASSERT_NE(quad.GetTexture(), nullptr);
    EXPECT_EQ(quad.GetTexture()->m_width, 2u);
    // A new quad has an empty rectangle: nothing shows.
    std::vector<uint32_t> pixels = frame([&](PRenderer& r) { EXPECT_EQ(DrawPolyBase(SetupAlphaBlendState(&r), &quad), PE_NOERR); });
    // All 14400 pixels keep the clear colour, although the draw call itself reports success.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), BLACK), long(WIDTH * HEIGHT));

    // x 40..120, y 18..72 in pixels.
    ASSERT_EQ(quad.SetSamplerState(1), PE_NOERR);  // nearest
    // The arguments are left, top, width and height, not two corners: 40 + 80 gives the right edge
    // at 120, and 18 + 54 the bottom edge at 72. The picture's four texels therefore meet at pixel
    // (80, 45).
    ASSERT_EQ(quad.SetRect(FX(40), FY(18), FX(80), FY(54)), PE_NOERR);
    pixels = frame([&](PRenderer& r) { EXPECT_EQ(DrawPolyBase(SetupAlphaBlendState(&r), &quad), PE_NOERR); });
    // Blue is the third texel in memory but shows at the top left, because the rows are stored
    // bottom first. With the nearest sampler each quarter has one flat colour, so exact comparison
    // works.
    EXPECT_EQ(at(pixels, 60, 31), BLUE);
    EXPECT_EQ(at(pixels, 100, 31), WHITE);
    EXPECT_EQ(at(pixels, 60, 58), RED);
    EXPECT_EQ(at(pixels, 100, 58), GREEN);
    EXPECT_EQ(at(pixels, 41, 19), BLUE) << "just inside the top-left corner";
    EXPECT_EQ(at(pixels, 118, 70), GREEN) << "just inside the bottom-right corner";
    // One point two pixels outside each side: left of 40, right of 120, above 18 and below 72.
    for (auto [x, y] : {std::pair{38u, 45u}, {122u, 45u}, {80u, 16u}, {80u, 74u}}) {
        EXPECT_EQ(at(pixels, x, y), BLACK) << x << "," << y;
    }

    // Texture coordinates of the top-right texel only; then tinted through
    // the vertex colours and the colour scale.
    ASSERT_EQ(quad.SetUVRect(1, 0, 1, 1), PE_NOERR);
    pixels = frame([&](PRenderer& r) { DrawPolyBase(SetupAlphaBlendState(&r), &quad); });
    // This pixel was red under the whole picture's coordinates. The rectangle has not changed, so
    // only the new texture coordinates can have made it white.
    EXPECT_EQ(at(pixels, 60, 58), WHITE);
    ASSERT_EQ(quad.SetColor(1, 0, 1, 1), PE_NOERR);
    ASSERT_EQ(quad.SetColorScale(0.5f, 1, 1, 1), PE_NOERR);
    pixels = frame([&](PRenderer& r) { DrawPolyBase(SetupAlphaBlendState(&r), &quad); });
    // Texel, vertex colour and scale are multiplied per channel. From the white texel, red is 1 x
    // 1 x 0.5, about 128, green is 1 x 0 x 1, so 0, and blue stays 255.
    EXPECT_TRUE(Near(at(pixels, 60, 58), 128, 0, 255)) << std::hex << at(pixels, 60, 58);
}

// The colour scale is four floats, whatever width the shader declares for
// "ColorScale": the rest of a wider parameter keeps its bytes, and nothing
// past the four floats is read.
TEST_F(Quads, TheColourScaleWritesItsFourFloatsOnly) {
    // Works on a hand-made variant with a single parameter, so the byte layout is known exactly
    // and nothing has to be drawn.
    PEffectVariant variant(nullptr);
    ASSERT_EQ(variant.m_tweakableShaderParameterDefinitions.resize(1), PE_NOERR);
    PShaderParameterDefinition& scale = variant.m_tweakableShaderParameterDefinitions[0];
    ASSERT_EQ(scale.m_name.assign("ColorScale"), PE_NOERR);
    scale.m_parameterType = 64;
    scale.m_dataType = 3;
    scale.m_bufferLoc.m_offset = 32;
    scale.m_bufferLoc.m_size = 64;  // declared as four float4s
    // The parameter spans bytes 32 to 95, so the buffer ends exactly where it does. The four
    // floats take bytes 32 to 47, which leaves 48 to 95 as the part that must not change.
    variant.m_tweakableParameterBufferSize = 96;
    // The variant and the cluster are declared before the quad, so they are destroyed after it and
    // outlive the material it set up from them.
    PCluster cluster;
    C2DObject quad;
    ASSERT_EQ(quad.Setup(&cluster, &variant, nullptr, false), PE_NOERR);
    auto* bytes = reinterpret_cast<uint8_t*>(quad.GetMaterial()->m_parameterBuffer);
    // The marker bytes go in after Setup, which provides the material and its buffer, and before
    // the one call under test, so any change to them comes from SetColorScale.
    std::fill(bytes + 48, bytes + 96, uint8_t(0xCD));
    ASSERT_EQ(quad.SetColorScale(0.5f, 0.25f, 0.125f, 1.0f), PE_NOERR);
    const float expected[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    // The four values all differ and are exact in binary, so comparing bytes also catches
    // components written in the wrong order.
    EXPECT_EQ(std::memcmp(bytes + 32, expected, 16), 0);
    for (uint32_t i = 48; i < 96; ++i) EXPECT_EQ(bytes[i], 0xCD) << i;
}

// The two rectangles overlap in x 60..100, y 30..50, which gives one sample each for red alone,
// green over red, green over black and the bare background.
TEST_F(Quads, PlainQuadsTakeVertexColoursAndBlendOverWhatIsThere) {
    CPolygon2D red(1), green(1);
    ASSERT_TRUE(red.IsVisible());
    ASSERT_EQ(red.SetColor(1, 0, 0, 1), PE_NOERR);
    ASSERT_EQ(red.SetRect(FX(20), FY(10), FX(80), FY(40)), PE_NOERR);      // x 20..100, y 10..50
    ASSERT_EQ(green.SetColor(0, 1, 0, 0.5f), PE_NOERR);
    ASSERT_EQ(green.SetRect(FX(60), FY(30), FX(80), FY(40)), PE_NOERR);    // x 60..140, y 30..70
    std::vector<uint32_t> pixels = frame([&](PRenderer& r) {
        const auto handle = SetupAlphaBlendState(&r);
        // The order matters: green has alpha 0.5 and mixes with what is already in the target, so
        // red has to be there first. One handle serves both draws, with the state set up once.
        EXPECT_EQ(DrawPolyBase(handle, &red), PE_NOERR);
        EXPECT_EQ(DrawPolyBase(handle, &green), PE_NOERR);
    });
    EXPECT_EQ(at(pixels, 30, 20), RED);
    // Half of green's 255 plus half of red's 255 gives about 128 in each channel. Past red's right
    // edge, the same half falls on black and leaves green alone at 128.
    EXPECT_TRUE(Near(at(pixels, 80, 40), 128, 128, 0)) << "half green over red, " << std::hex << at(pixels, 80, 40);
    EXPECT_TRUE(Near(at(pixels, 120, 60), 0, 128, 0)) << "half green over black, " << std::hex << at(pixels, 120, 60);
    EXPECT_EQ(at(pixels, 150, 80), BLACK);

    // A horizontal gradient: red on the left vertices, blue on the right.
    const float gradient[16] = {1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1};
    // Four RGBA colours in vertex order: top left, top right, bottom right, bottom left. The first
    // and last are therefore the left side, and the two in between the right.
    ASSERT_EQ(red.SetVertexColors(gradient), PE_NOERR);
    pixels = frame([&](PRenderer& r) { DrawPolyBase(SetupAlphaBlendState(&r), &red); });
    // The rectangle still runs from x 20 to 100. The centre of pixel 22 is 2.5 / 80 of the way
    // across, which gives red about 247 and blue about 8; pixel 98 is nearly the mirror of that.
    EXPECT_GT(Red(at(pixels, 22, 30)), 230);
    EXPECT_LT(Blue(at(pixels, 22, 30)), 25);
    EXPECT_GT(Blue(at(pixels, 98, 30)), 230);
    EXPECT_TRUE(Near(at(pixels, 60, 30), 128, 0, 128, 6)) << std::hex << at(pixels, 60, 30);
}

// The state every quad is drawn in, recorded in the renderer's order.
TEST_F(Quads, TheAlphaBlendStateIsRecordedInItsOrder) {
    // Reads the commands directly from the renderer's current batch, without drawing. This needs
    // the batch to be empty when the test starts, since the first command found is taken to be the
    // first one of the state set-up.
    PRenderer& renderer = *s_renderer;
    const vor::zodiv::PolyDrawHandle handle = SetupAlphaBlendState(&renderer);
    EXPECT_EQ(handle.m_renderer, &renderer);
    struct Expected {
        uint32_t m_type;
        std::vector<uint32_t> m_words;  // from offset 8
    };
    const Expected expected[] = {{PRC_SET_COLOUR_WRITE_MASK, {0x01010101u}},
                                 {PRC_SET_CULL_MODE, {0}},
                                 {PRC_SET_DEPTH_TEST, {1, 7}},
                                 {PRC_SET_DEPTH_WRITE, {0}},
                                 {PRC_SET_BLEND_FUNC, {1, 6, 7}}};
    const PRenderCommand* command = renderer.getBatchFirst();
    ASSERT_NE(command, nullptr);
    // The batch must hold exactly five commands and nothing after them. This is checked before the
    // loop, which steps through the batch as an array of equally sized commands and would
    // otherwise read past its end.
    ASSERT_EQ(reinterpret_cast<const uint8_t*>(command + 5), renderer.getBatchEnd());
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(command[i].m_type, expected[i].m_type) << i;
        for (size_t w = 0; w < expected[i].m_words.size(); ++w) {
            EXPECT_EQ(command[i].get<uint32_t>(8 + 4 * w), expected[i].m_words[w]) << i << " word " << w;
        }
    }
    // These commands were recorded outside frame(), so they are submitted here by hand and the
    // render thread is waited for; otherwise they would still be in the batch when the next test
    // records its own.
    ASSERT_EQ(renderer.submit(), PE_NOERR);
    renderer.waitForRenderThread();
}

// The quad would cover the whole screen if it were drawn, so both a logged indexed draw and any
// loss of the blue clear colour would give it away. Drawing a hidden quad still counts as success.
TEST_F(Quads, AnInvisibleQuadRecordsNothing) {
    CPolygon2D quad(1);
    ASSERT_EQ(quad.SetRect(0, 0, 1, 1), PE_NOERR);
    quad.SetVisible(false);
    d3d::testing::RecordCalls(true);
    const std::vector<uint32_t> pixels = frame([&](PRenderer& r) {
        EXPECT_EQ(DrawPolyBase(SetupAlphaBlendState(&r), &quad), PE_NOERR);
    }, 0, 0, 1);
    d3d::testing::RecordCalls(false);
    const std::vector<std::string> calls = d3d::testing::TakeCallLog();
    // Matches on the start of the text, so an indexed draw is counted whatever its arguments are.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("DrawIndexed", 0) == 0; }), 0);
    EXPECT_EQ(at(pixels, 80, 45), BLUE);
}

// A square of 40 x 40 pixels about the screen's centre: turned a quarter
// clockwise its picture's top-left goes to the top right; turned an eighth it
// becomes a diamond that is still square in pixels.
TEST_F(Quads, TurnsHappenInPixelsAndClockwise) {
    C2DObject quad(m_picture.get(), 0);
    ASSERT_EQ(quad.SetSamplerState(1), PE_NOERR);
    // The square covers x 60..100 and y 25..65. Its sides are 0.25 of the width but 0.444 of the
    // height, so a quarter turn made in screen fractions would stretch it to about 71 x 22 pixels,
    // and (58, 45) would be covered.
    const float x = FX(60), y = FY(25), w = FX(40), h = FY(40);
    ASSERT_EQ(quad.SetRectRotateCenter(x, y, w, h, float(M_PI / 2)), PE_NOERR);
    std::vector<uint32_t> pixels = frame([&](PRenderer& r) { DrawPolyBase(SetupAlphaBlendState(&r), &quad); });
    EXPECT_EQ(at(pixels, 90, 35), BLUE) << "the top-left quarter, now top right";
    EXPECT_EQ(at(pixels, 70, 35), RED) << "the bottom-left quarter, now top left";
    // The rest of the clockwise turn: the picture's top right moves to the bottom right, and its
    // bottom right to the bottom left.
    EXPECT_EQ(at(pixels, 90, 55), WHITE);
    EXPECT_EQ(at(pixels, 70, 55), GREEN);
    EXPECT_EQ(at(pixels, 80, 23), BLACK) << "still 40 pixels high";
    EXPECT_EQ(at(pixels, 58, 45), BLACK) << "still 40 pixels wide";

    ASSERT_EQ(quad.SetRectRotateCenter(x, y, w, h, float(M_PI / 4)), PE_NOERR);
    pixels = frame([&](PRenderer& r) { DrawPolyBase(SetupAlphaBlendState(&r), &quad); });
    // The diamond's tips lie 28 pixels from the centre; the square's corners are cut.
    EXPECT_NE(at(pixels, 80, 20), BLACK);
    EXPECT_NE(at(pixels, 55, 45), BLACK);
    EXPECT_NE(at(pixels, 105, 45), BLACK);
    // A pixel lies in the diamond when its horizontal and vertical distances from (80, 45) add up
    // to less than 28.3. Here they are 18 + 18 = 36, so it is outside, although it was inside the
    // unturned square; the tip samples have 25 + 0.
    EXPECT_EQ(at(pixels, 62, 27), BLACK);
    EXPECT_EQ(at(pixels, 98, 63), BLACK);
}

// The stream values themselves: the corners of a rectangle about its centre
// and the texture coordinates of the whole picture.
TEST_F(Quads, CornersAndTextureCoordinatesAreWrittenInVertexOrder) {
    // The metrics are shared state that the rectangle calls depend on, so the test screen's own
    // values go back straight after the one call made with these.
    vor::zodiv::SetPolyScreenMetrics(1280, 720, 1280.0f / 720.0f, 1.0f);
    C2DObject quad(m_picture.get(), 0);
    ASSERT_EQ(quad.SetRectRotate(0.25f, 0.25f, 0.5f, 0.5f, 0, 0.5f, 0.5f), PE_NOERR);
    vor::zodiv::SetPolyScreenMetrics(float(WIDTH), float(HEIGHT), float(WIDTH) / float(HEIGHT), 1.0f);
    PGeometry::PMeshSegment& segment = quad.GetMeshInstance()->m_mesh->m_meshSegments[0];
    // Returns a copy, because the mapped pointer is only good between beginRead and endRead. The
    // count is in floats, not vertices: four vertices need 12 for positions and 8 for texture
    // coordinates.
    auto read = [&](uint32_t stream, uint32_t count) {
        PGeometry::PDataBlockMapping mapping;
        std::vector<float> values(count);
        EXPECT_EQ(segment.m_vertexData[stream].beginRead(&mapping), PE_NOERR);
        std::memcpy(values.data(), mapping.m_pointer, count * 4);
        EXPECT_EQ(segment.m_vertexData[stream].endRead(&mapping), PE_NOERR);
        return values;
    };
    const std::vector<float> corners = read(0, 12);
    // Top left, top right, bottom right, bottom left, in clip coordinates with y upwards. A left
    // edge at 0.25 becomes 2 x 0.25 - 1 = -0.5, and a top edge at 0.25 becomes 1 - 2 x 0.25 = 0.5.
    const float expected[12] = {-0.5f, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f, -0.5f, 0, -0.5f, -0.5f, 0};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(corners[i], expected[i], 1e-6f) << i;
    // The top vertices take v = 1 and the bottom ones v = 0, which puts a picture stored bottom
    // row first upright.
    EXPECT_EQ(read(1, 8), (std::vector<float>{0, 1, 1, 1, 1, 0, 0, 0}));
    // Two triangles of three indices each share the four vertices.
    EXPECT_EQ(segment.m_indexData.m_elementCount, 6u);

    // The sampler already chosen writes nothing; another one its record.
    const auto* bytes = reinterpret_cast<const uint8_t*>(quad.GetMaterial()->m_parameterBuffer);
    const PShaderParameterDefinition* sampler =
        FindShaderParameter(quad.GetMaterial()->m_effectVariant, "baseTextureSampler");
    ASSERT_NE(sampler, nullptr);
    PShaderParameterCaptureBufferSampler record;
    ASSERT_EQ(quad.SetSamplerState(0), PE_NOERR);
    std::memcpy(static_cast<void*>(&record), bytes + sampler->m_bufferLoc.m_offset, sizeof(record));
    // Type 0 means the record is still blank: sampler 0 already counts as chosen on a new quad, so
    // the call succeeded without writing.
    EXPECT_EQ(record.m_parameterType, 0u);
    ASSERT_EQ(quad.SetSamplerState(4), PE_NOERR);
    std::memcpy(static_cast<void*>(&record), bytes + sampler->m_bufferLoc.m_offset, sizeof(record));
    EXPECT_EQ(record.m_parameterType, 71u);
    EXPECT_EQ(record.m_samplerState, vor::zodiv::GetSharedSamplerState(4));
}

// The menu's 3D polygon: a strip of three given vertices (the fourth repeats
// the third), placed by "matWorld" and seen through the camera.
TEST_F(Quads, APolygon3DIsPlacedByItsWorldMatrixAndHidesFromCulling) {
    using Vectormath::Aos::Matrix4;
    using Vectormath::Aos::Vector3;
    const CPolygon3D::Attribute attributes[2] = {{2, &PGeometry::g_renderDataTypeVertex},
                                                 {3, &PGeometry::g_renderDataTypeColor}};
    CPolygon3D arrow(attributes, 2, PGeometry::PPRIMITIVE_TRIANGLE_STRIP, 4, 3);
    ASSERT_NE(arrow.GetMaterial(), nullptr);
    // Because the material belongs to the shader set, the parameters set on it below are not
    // private to this polygon.
    EXPECT_EQ(arrow.GetMaterial(), vor::zodiv::TShaderCtrl::GetMaterial(3)) << "shared with the set";
    const float vertices[3 * 7] = {-0.2f, -0.2f, -1, 0, 1, 1, 1,  //
                                   0.2f,  -0.2f, -1, 0, 1, 1, 1,  //
                                   -0.2f, 0.2f,  -1, 0, 1, 1, 1};
    // Each row is three position floats and four colour floats. With the fourth vertex equal to
    // the third, the strip's second triangle has no area and only one triangle shows.
    ASSERT_EQ(arrow.SetVertices(vertices, 3), PE_NOERR);
    // More than the four vertices the polygon was made for. The array holds only three, so the
    // count has to be refused before any vertex is copied.
    EXPECT_EQ(arrow.SetVertices(vertices, 5), PE_INVALID);
    const Matrix4 place = Matrix4::translation(Vector3(0.5f, 0, 0));
    ASSERT_EQ(vor::zodiv::SetMaterialParameter(arrow.GetMaterial(), "matWorld", place), PE_NOERR);
    const float opaque[4] = {1, 1, 1, 1};
    ASSERT_EQ(vor::zodiv::SetMaterialParameter(arrow.GetMaterial(), "ColorScale", opaque), PE_NOERR);

    const std::vector<uint32_t> pixels = frame([&](PRenderer& r) {
        SetupAlphaBlendState(&r);
        // The mesh instance is rendered directly here and not through DrawPolyBase, so the pass
        // type has to be set on the renderer first.
        r.m_sceneRenderPassType = &vor::zodiv::GetPolyBasePassType();
        EXPECT_EQ(r.renderMeshInstance(arrow.GetMeshInstance(), &arrow.GetMaterialList(), nullptr, r.getFrameCounter()),
                  PE_NOERR);
    });
    // NDC (0.4, -0.1) lies in the placed triangle; (0.65, 0.15) past its
    // long side; (-0.1, -0.1) where it lies before placing.
    EXPECT_EQ(at(pixels, 112, 49), 0xFFFFFF00u);
    // Pixel x is (x + 1) / 2 x 160 and pixel y is (1 - y) / 2 x 90, so (0.65, 0.15) becomes (132,
    // 38). The long side runs from (0.7, -0.2) to (0.3, 0.2), where x + y = 0.5; this point's sum
    // is 0.8.
    EXPECT_EQ(at(pixels, 132, 38), BLACK);
    EXPECT_EQ(at(pixels, 72, 49), BLACK);

    ASSERT_NE(arrow.GetBounds(), nullptr);
    EXPECT_EQ(arrow.GetBounds()->m_meshInstance, arrow.GetMeshInstance());
    EXPECT_EQ(arrow.GetBounds()->m_worldMatrix, arrow.GetWorldMatrix());
    EXPECT_EQ(arrow.GetMeshInstance()->m_localToWorldMatrix, arrow.GetWorldMatrix());
    arrow.SetVisible(false);
    EXPECT_EQ(arrow.GetBounds()->m_meshInstance, nullptr);
    // Put back by hand so that a second hide would show itself: if it did its work again, the
    // pointer would be null afterwards.
    arrow.GetBounds()->m_meshInstance = arrow.GetMeshInstance();
    arrow.SetVisible(false);
    EXPECT_EQ(arrow.GetBounds()->m_meshInstance, arrow.GetMeshInstance()) << "hiding twice does nothing";
    arrow.SetVisible(true);
    EXPECT_EQ(arrow.GetBounds()->m_meshInstance, arrow.GetMeshInstance());
}

TEST_F(Quads, AShaderIndexWithoutAClusterLeavesTheQuadInvisible) {
    // Replaces the shared shader set with one that names no shaders, before either quad is made,
    // so that neither can find its shader.
    vor::zodiv::TShaderCtrl::ReleaseShaderSet();
    testsupport::CapturedOutput output;
    NameShaderSet(s_dir->path(), 0);
    BootShaderSet();
    CPolygon2D quad(1);
    C2DObject picture(m_picture.get(), 0);
    EXPECT_FALSE(quad.IsVisible());
    EXPECT_FALSE(picture.IsVisible());
    // A constructor has no result to return, so the failure shows there only as an invisible quad;
    // calling Create directly gives the error code.
    EXPECT_EQ(picture.Create(m_picture.get(), 0), PE_RESOURCE);
    // The shader set outlives this test, so the full one is named and booted again for whatever
    // runs next.
    NameShaderSet(s_dir->path(), vor::zodiv::SHADER_SET_SIZE);
    BootShaderSet();
}

// The white fill draws its strip over the whole bound target, with shader
// 0's material set to colour scale 1 and no texture, only when the quad is on
// and there is no source picture to take. (What an absent texture reads as
// is the device's: the fill is uniform whatever it is.)
TEST_F(Quads, TheWhiteFillCoversTheTargetOnlyWithoutASource) {
    ASSERT_EQ(vor::zodiv::CreateWhiteQuad(), PE_NOERR);
    ASSERT_TRUE(vor::zodiv::IsWhiteQuadOn());
    auto* source = static_cast<PTexture2D*>(vor::zodiv::FindFirstInstance(m_picture.get(), GetTypeDescriptor<PTexture2D>()));
    ASSERT_NE(source, nullptr);
    PMaterial* material = vor::zodiv::TShaderCtrl::GetMaterial(0);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // Deliberately not 1, so that finding 1 in the buffer after the fill proves that the fill
    // wrote it.
    ASSERT_EQ(vor::zodiv::SetMaterialParameter(material, "ColorScale", grey), PE_NOERR);
    EXPECT_EQ(vor::zodiv::SetTextureParameter(material, "baseTexture", source, nullptr, 0), PE_UNKNOWN_ERROR);

    // Draws counted per frame: the strip's one non-indexed draw of four vertices.
    auto draws = [&](PTexture2D* from, std::vector<uint32_t>* pixels) {
        d3d::testing::RecordCalls(true);
        *pixels = frame([&](PRenderer& r) { EXPECT_EQ(vor::zodiv::DrawWhiteFill(&r, from), PE_NOERR); }, 0, 0, 1);
        d3d::testing::RecordCalls(false);
        const std::vector<std::string> calls = d3d::testing::TakeCallLog();
        // Matches the whole text of the call, so a draw with another vertex count would not be
        // counted.
        return std::count(calls.begin(), calls.end(), std::string("Draw(4, 1)"));
    };
    std::vector<uint32_t> pixels;
    EXPECT_EQ(draws(nullptr, &pixels), 1);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), pixels[0]), long(WIDTH * HEIGHT)) << "one colour all over";
    const auto* bytes = reinterpret_cast<const uint8_t*>(material->m_parameterBuffer);
    const PShaderParameterDefinition* scale = FindShaderParameter(material->m_effectVariant, "ColorScale");
    const PShaderParameterDefinition* texture = FindShaderParameter(material->m_effectVariant, "baseTexture");
    ASSERT_TRUE(scale && texture);
    float written[4];
    std::memcpy(written, bytes + scale->m_bufferLoc.m_offset, sizeof(written));
    EXPECT_EQ(written[0], 1.0f);
    EXPECT_EQ(written[3], 1.0f);
    PShaderParameterCaptureBufferTexture2D record;
    std::memcpy(static_cast<void*>(&record), bytes + texture->m_bufferLoc.m_offset, sizeof(record));
    EXPECT_EQ(record.m_parameterType, 66u);
    // The fill writes a full texture record even without a texture: the type and the default
    // sampler are set, and only the texture pointer is null.
    EXPECT_EQ(record.m_texture, nullptr);
    EXPECT_EQ(static_cast<void*>(record.m_samplerState), static_cast<void*>(&PRenderInterface::GetInstance().getDefaultSampler()));

    EXPECT_EQ(draws(source, &pixels), 0) << "a source is taken as it is";
    // The target keeps its blue clear colour. The fill reports success here too, so a caller
    // cannot tell from the result whether anything was drawn.
    EXPECT_EQ(at(pixels, 80, 45), BLUE);
    // After the release the fill is still called with no source, the case that drew before, so
    // only the missing quad can account for the count of 0.
    vor::zodiv::ReleaseWhiteQuad();
    EXPECT_FALSE(vor::zodiv::IsWhiteQuadOn());
    EXPECT_EQ(draws(nullptr, &pixels), 0) << "off";
    EXPECT_EQ(at(pixels, 80, 45), BLUE);
}

}  // namespace
