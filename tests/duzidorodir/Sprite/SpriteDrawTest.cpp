// Sprites in pictures: the sample sprite cluster loaded onto the device and
// its collection drawn with one instanced draw through an orthographic camera
// (one world unit a pixel, the origin at the picture's centre, y up). Sprites
// show where they are placed, turned by their rotation, cut from the atlas's
// sub-textures, and blended in depth order when the upload is sorted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Scene/ZodivCamera.h"
#include "SpriteTestSupport.h"
#include "Sprite/ZodivTextureAtlas.h"
#include "ZodivMemory.h"
#include "ZodivSpriteWriter.h"

namespace spritetest {
namespace {

using namespace Zodiv::PRendering;

constexpr uint32_t SIZE = 64;
constexpr uint32_t RED = 0xFF0000FFu, GREEN = 0xFF00FF00u, BLUE = 0xFFFF0000u, BLACK = 0xFF000000u;

// Within the tolerance of the colour in every channel.
bool NearWithin(uint32_t pixel, uint32_t colour, uint32_t tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = int((pixel >> shift) & 0xFF), b = int((colour >> shift) & 0xFF);
        if (uint32_t(std::abs(a - b)) > tolerance) return false;
    }
    return true;
}

bool Near(uint32_t pixel, uint32_t colour) { return NearWithin(pixel, colour, 6); }

class SpriteDraw : public SpriteTest {
protected:
    void SetUp() override {
        m_window = renderingtest::OpenTestWindow("SpriteDraw", SIZE, SIZE);
        m_description.m_window = m_window;
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
        ASSERT_EQ(PRenderThread::GetInstance().initialize(), PE_NOERR);
        m_rings = AllocateAlignedMemory(1572864, 16);
        ASSERT_EQ(m_renderer.initializeRings(m_rings, 1048576, 524288), PE_NOERR);
        m_camera.m_height = SIZE / 2;
        m_camera.m_aspect = 1.0f;
        m_camera.m_nearPlane = 1.0f;
        m_camera.m_farPlane = 100.0f;
        m_camera.updateProjectionMatrix();
        m_camera.updateViewMatrices();
        m_renderer.setCamera(&m_camera);
        std::vector<uint8_t> file;
        ASSERT_EQ(zodivtools::WriteSpriteCluster(zodivtools::MakeSampleSprites(), file), PE_NOERR);
        ASSERT_EQ(LoadCluster(file, m_cluster), PE_NOERR);
        ASSERT_EQ(PCluster::finish(m_cluster.get()), PE_NOERR);
        m_collection = FirstOf<PSpriteCollection>(*m_cluster);
        m_atlas = FirstOf<PTextureAtlasInfo>(*m_cluster);
        ASSERT_TRUE(m_collection && m_atlas && m_collection->m_spriteMeshInstance);
        ASSERT_EQ(m_collection->map(), PE_NOERR);
    }
    void TearDown() override {
        m_renderer.waitForRenderThread();
        m_cluster.reset();
        m_renderer.terminate();
        FreeMemory(m_rings);
        SpriteTest::TearDown();
    }

    // A sprite of the sub-texture at (x, y), size x size, at the depth and angle.
    uint32_t add(uint32_t sub, float x, float y, float size, float depth, float angle = 0.0f) {
        const int32_t id = m_collection->addSprite();
        EXPECT_GE(id, 0);
        const PSubTextureInfo& cell = m_atlas->m_subTextures[sub];
        EXPECT_EQ(m_collection->setPosition(uint32_t(id), x, y), PE_NOERR);
        EXPECT_EQ(m_collection->setSpriteSize(uint32_t(id), size, size), PE_NOERR);
        EXPECT_EQ(m_collection->setDepth(uint32_t(id), depth), PE_NOERR);
        EXPECT_EQ(m_collection->setRotation(uint32_t(id), angle), PE_NOERR);
        EXPECT_EQ(m_collection->setSpriteTextureOriginNormalized(uint32_t(id), cell.m_uOrigin, cell.m_vOrigin), PE_NOERR);
        EXPECT_EQ(m_collection->setSpriteTextureSizeNormalized(uint32_t(id), cell.m_textureSizeX, cell.m_textureSizeY),
                  PE_NOERR);
        return uint32_t(id);
    }

    // Uploads the collection and records a scene of its quad's instance,
    // handed to the render thread without waiting for it.
    void record() {
        EXPECT_EQ(m_collection->unmap(), PE_NOERR);
        m_renderer.m_sceneRenderPassType = &GetTransparentPassType();
        EXPECT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
        EXPECT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        PMeshInstance* instance = m_collection->m_spriteMeshInstance;
        EXPECT_EQ(m_renderer.renderMeshInstance(instance, instance->m_materialSet, nullptr, m_renderer.getFrameCounter()),
                  PE_NOERR);
        EXPECT_EQ(m_renderer.endScene(), PE_NOERR);
        EXPECT_EQ(m_renderer.submit(), PE_NOERR);
        EXPECT_EQ(m_collection->map(), PE_NOERR);
    }
    // One scene played: the picture as 0xAABBGGRR pixels, rows from the top.
    std::vector<uint32_t> draw() {
        record();
        m_renderer.waitForRenderThread();
        PRenderContextLock lock;
        const std::vector<uint8_t> bytes = renderingtest::ReadBackBuffer(PRenderInterface::GetInstance());
        const size_t pitch = bytes.size() / SIZE;
        std::vector<uint32_t> pixels(size_t{SIZE} * SIZE);
        for (uint32_t y = 0; y < SIZE; ++y) std::memcpy(&pixels[size_t{y} * SIZE], &bytes[y * pitch], SIZE * 4);
        return pixels;
    }
    // The pixel under a world point.
    static uint32_t At(const std::vector<uint32_t>& pixels, float x, float y) {
        const uint32_t column = uint32_t(std::lround(SIZE / 2 + x - 0.5f));
        const uint32_t row = uint32_t(std::lround(SIZE / 2 - y - 0.5f));
        return pixels[size_t{row} * SIZE + column];
    }

    void* m_rings = nullptr;
    PRenderer m_renderer;
    PCameraOrthographic m_camera;
    std::unique_ptr<PCluster> m_cluster;
    PSpriteCollection* m_collection = nullptr;
    PTextureAtlasInfo* m_atlas = nullptr;
};

TEST_F(SpriteDraw, SpritesShowTheirSubTexturesWhereTheyArePlaced) {
    add(zodivtools::SAMPLE_BLUE, -16.0f, 16.0f, 16.0f, -70.0f);
    add(zodivtools::SAMPLE_SPLIT, 12.0f, -12.0f, 16.0f, -70.0f);
    const std::vector<uint32_t> pixels = draw();
    EXPECT_PRED2(Near, At(pixels, -16.0f, 16.0f), BLUE);
    EXPECT_PRED2(Near, At(pixels, -22.0f, 22.0f), BLUE) << "near its corner";
    EXPECT_PRED2(Near, At(pixels, -26.0f, 16.0f), BLACK) << "past its edge";
    EXPECT_PRED2(Near, At(pixels, 8.0f, -12.0f), RED) << "the split cell's left half";
    EXPECT_PRED2(Near, At(pixels, 16.0f, -12.0f), GREEN) << "its right half";
    EXPECT_PRED2(Near, At(pixels, 0.0f, 0.0f), BLACK);
    EXPECT_EQ(m_collection->m_instanceSegment.m_vertexData[0].m_elementCount, 2u);
}

TEST_F(SpriteDraw, RotationTurnsTheQuadAboutItsCentre) {
    const uint32_t id = add(zodivtools::SAMPLE_SPLIT, 0.0f, 0.0f, 20.0f, -70.0f);
    std::vector<uint32_t> pixels = draw();
    EXPECT_PRED2(Near, At(pixels, -5.0f, 0.0f), RED);
    EXPECT_PRED2(Near, At(pixels, 5.0f, 0.0f), GREEN);
    // A quarter turn counter-clockwise: the left half goes down, the right half up.
    ASSERT_EQ(m_collection->setRotation(id, float(M_PI / 2)), PE_NOERR);
    pixels = draw();
    EXPECT_PRED2(Near, At(pixels, 0.0f, -5.0f), RED);
    EXPECT_PRED2(Near, At(pixels, 0.0f, 5.0f), GREEN);
    // An eighth turn of a thin sprite: its corner moves off the axis box.
    ASSERT_EQ(m_collection->setRotation(id, float(M_PI / 4)), PE_NOERR);
    ASSERT_EQ(m_collection->setSpriteSize(id, 24.0f, 4.0f), PE_NOERR);
    pixels = draw();
    EXPECT_PRED2(Near, At(pixels, 6.0f, 6.0f), GREEN) << "along the diagonal";
    EXPECT_PRED2(Near, At(pixels, -6.0f, -6.0f), RED);
    EXPECT_PRED2(Near, At(pixels, 8.0f, 0.0f), BLACK) << "no longer on the x axis";
}

TEST_F(SpriteDraw, SpritesAreCutFromTexelRectangles) {
    const uint32_t id = add(zodivtools::SAMPLE_SPLIT, 0.0f, 0.0f, 16.0f, -70.0f);
    // The blue cell by its texels: 16 across, 16 down in a 48 x 16 texture.
    ASSERT_EQ(m_collection->setSpriteTextureOrigin(id, zodivtools::SAMPLE_CELL, 0), PE_NOERR);
    ASSERT_EQ(m_collection->setSpriteTextureSize(id, zodivtools::SAMPLE_CELL, zodivtools::SAMPLE_CELL), PE_NOERR);
    std::vector<uint32_t> pixels = draw();
    EXPECT_PRED2(Near, At(pixels, -5.0f, 0.0f), BLUE);
    EXPECT_PRED2(Near, At(pixels, 5.0f, 0.0f), BLUE);
    // Half the split cell stretched over the quad: red only.
    ASSERT_EQ(m_collection->setSpriteTextureOrigin(id, 0, 0), PE_NOERR);
    ASSERT_EQ(m_collection->setSpriteTextureSize(id, zodivtools::SAMPLE_CELL / 2, zodivtools::SAMPLE_CELL), PE_NOERR);
    pixels = draw();
    EXPECT_PRED2(Near, At(pixels, -5.0f, 0.0f), RED);
    EXPECT_PRED2(Near, At(pixels, 5.0f, 0.0f), RED);
}

TEST_F(SpriteDraw, SortedUploadsBlendFarthestFirst) {
    // The half-covering glass in front, added first; opaque blue behind it.
    add(zodivtools::SAMPLE_GLASS, 0.0f, 0.0f, 24.0f, -60.0f);
    add(zodivtools::SAMPLE_BLUE, 0.0f, 0.0f, 24.0f, -80.0f);
    m_collection->m_sort = false;
    std::vector<uint32_t> pixels = draw();
    EXPECT_PRED2(Near, At(pixels, 0.0f, 0.0f), BLUE) << "in store order the blue covers the glass";
    m_collection->m_sort = true;
    pixels = draw();
    const uint32_t mixed = 0xFFFF8080u;  // white over blue at half: (128, 128, 255)
    EXPECT_PRED3(NearWithin, At(pixels, 0.0f, 0.0f), mixed, 8u) << "sorted, the glass lies over the blue";
    EXPECT_EQ(m_collection->m_spriteStore[0].m_depth, -60.0f) << "the store keeps its order";
}

TEST_F(SpriteDraw, RemovedSpritesAreNoLongerDrawn) {
    const uint32_t left = add(zodivtools::SAMPLE_BLUE, -16.0f, 0.0f, 12.0f, -70.0f);
    add(zodivtools::SAMPLE_SPLIT, 16.0f, 0.0f, 12.0f, -70.0f);
    ASSERT_EQ(m_collection->removeSprite(left), PE_NOERR);
    const std::vector<uint32_t> pixels = draw();
    EXPECT_PRED2(Near, At(pixels, -16.0f, 0.0f), BLACK);
    EXPECT_PRED2(Near, At(pixels, 14.0f, 0.0f), RED) << "the moved sprite drawn from its new slot";
}

TEST_F(SpriteDraw, UploadsGoOnWhileTheRenderThreadPlaysEarlierFrames) {
    ASSERT_EQ(m_collection->setBufferCount(3), PE_NOERR);
    const uint32_t id = add(zodivtools::SAMPLE_BLUE, -20.0f, 0.0f, 8.0f, -70.0f);
    const uint32_t other = add(zodivtools::SAMPLE_SPLIT, 0.0f, 20.0f, 8.0f, -70.0f);
    // Each frame's upload fills the slot after the last one while the render
    // thread may still be drawing from it: the upload waits for those draws.
    for (int frame = 0; frame < 40; ++frame) {
        ASSERT_EQ(m_collection->setPosition(id, -20.0f + float(frame), 0.0f), PE_NOERR);
        ASSERT_EQ(m_collection->setRotation(other, 0.1f * float(frame)), PE_NOERR);
        record();
    }
    ASSERT_EQ(m_collection->setRotation(other, 0.0f), PE_NOERR);
    const std::vector<uint32_t> pixels = draw();
    EXPECT_PRED2(Near, At(pixels, 20.0f, 0.0f), BLUE) << "the last upload drawn";
    EXPECT_PRED2(Near, At(pixels, -20.0f, 0.0f), BLACK);
    EXPECT_PRED2(Near, At(pixels, -2.0f, 20.0f), RED);
    for (const PGeometry::PDataBlockBufferD3D11& slot : m_collection->m_instanceSegment.m_vertexData[0].m_buffers)
        EXPECT_EQ(slot.m_useCount, 0) << "every draw played";
}

}  // namespace
}  // namespace spritetest
