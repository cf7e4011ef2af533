// Sprite clusters written by the sprite writer, loaded in both byte orders:
// the collection sized from its index map with its quad's mesh instance, the
// atlas, animations and animation instances; index maps that disagree with
// the collection's counts are refused.
#include <gtest/gtest.h>

#include <string>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivWorldMatrix.h"
#include "SpriteTestSupport.h"
#include "Sprite/ZodivTextureAtlas.h"
#include "ZodivSpriteWriter.h"

namespace spritetest {
namespace {

using zodivtools::PSpriteSource;

// The parameter is the writer's byte-order flag: true writes the cluster swapped, false in native
// order.
class SpriteCluster : public SpriteTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        // The loaded objects are released while the base fixture is still set up, so this comes
        // before its TearDown().
        m_cluster.reset();
        SpriteTest::TearDown();
    }
    // Written in the parameter's byte order, loaded and finished: the first failure.
    PResult load(const PSpriteSource& source) {
        std::vector<uint8_t> file;
        const PResult written = zodivtools::WriteSpriteCluster(source, file, GetParam());
        // A writer failure is returned as it is, so a test that expects a load error also fails if
        // the source could not be written.
        if (written != PE_NOERR) return written;
        const PResult loaded = LoadCluster(file, m_cluster);
        // finish() runs only on a cluster that loaded. Its result is returned too, so a refusal
        // may come from either step.
        return loaded != PE_NOERR ? loaded : PCluster::finish(m_cluster.get());
    }

    std::unique_ptr<PCluster> m_cluster;
};

TEST_P(SpriteCluster, TheSampleLoadsSizedWithItsQuadInstance) {
    ASSERT_EQ(load(zodivtools::MakeSampleSprites()), PE_NOERR);
    PSpriteCollection* collection = FirstOf<PSpriteCollection>(*m_cluster);
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->getMaxSpriteCount(), 8u);
    EXPECT_EQ(collection->getCurrentSpriteCount(), 0u);
    EXPECT_TRUE(collection->m_sort);
    // Loading does not map the collection; m_sprites is set by map() further down.
    EXPECT_EQ(collection->m_sprites, nullptr);
    ASSERT_EQ(collection->m_reverseIndexMap.getCount(), 8u);
    ASSERT_EQ(collection->m_spriteStore.getCount(), 8u);
    ASSERT_NE(collection->m_textureAtlas, nullptr);
    // The atlas is three cells wide, one for each of the sub-textures checked in the next test.
    EXPECT_EQ(collection->m_textureAtlas->m_width, 3u * zodivtools::SAMPLE_CELL);

    // The instance data block: stride 48 and the three streams, bound on the first upload.
    ASSERT_EQ(collection->m_instanceSegment.m_vertexData.getCount(), 1u);
    const PGeometry::PDataBlockD3D11& block = collection->m_instanceSegment.m_vertexData[0];
    // Three streams of 16 bytes each make up the stride, at offsets 0, 16 and 32.
    EXPECT_EQ(block.m_stride, 48u);
    ASSERT_EQ(block.m_streams.getCount(), 3u);
    PGeometry::PRenderDataType* const types[3] = {&PGeometry::g_renderDataTypeInstanceTransform0,
                                                  &PGeometry::g_renderDataTypeInstanceTransform1,
                                                  &PGeometry::g_renderDataTypeInstanceTransform2};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(block.m_streams[i].m_offset, 16 * i);
        EXPECT_EQ(block.m_streams[i].m_renderDataType, types[i]);
        EXPECT_EQ(block.m_streams[i].m_type, 3);
    }

    // The quad's instance draws with the collection's material and instance segment.
    PRendering::PMeshInstance* instance = collection->m_spriteMeshInstance;
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->m_mesh, collection->m_mesh);
    ASSERT_NE(collection->m_material, nullptr);
    // The collection's material is the first default material of its mesh, and the quad's own
    // material set must hand out that same object.
    EXPECT_EQ(collection->m_material, collection->m_mesh->m_defaultMaterials.getMaterial(0));
    EXPECT_EQ(instance->m_materialSet, &collection->m_quadMaterialSet);
    EXPECT_EQ(collection->m_quadMaterialSet.getMaterial(0), collection->m_material);
    EXPECT_EQ(instance->m_instanceSegment, &collection->m_instanceSegment);
    ASSERT_NE(instance->m_bounds, nullptr);
    EXPECT_EQ(collection->m_cluster, nullptr) << "the objects go with the loaded cluster";

    // It works as any other collection.
    ASSERT_EQ(collection->map(), PE_NOERR);
    EXPECT_EQ(collection->addSprite(), 0);
    ASSERT_EQ(collection->setPosition(0, 3.0f, 4.0f), PE_NOERR);
    ASSERT_EQ(collection->setSpriteTextureOrigin(0, 16, 0), PE_NOERR);
    // Texel 16 is where the second of three equal cells starts, so the normalized origin is one
    // third.
    EXPECT_FLOAT_EQ(collection->m_sprites[0].m_uOrigin, 1.0f / 3.0f);
    ASSERT_EQ(collection->unmap(), PE_NOERR);
    // Of the eight slots only the one live sprite is uploaded.
    const std::vector<PSpriteAttributes> uploaded = Uploaded(*collection);
    ASSERT_EQ(uploaded.size(), 1u);
    EXPECT_EQ(uploaded[0].m_posY, 4.0f);
    // The box starts half a sprite left of the position: the default size is 100, so 3 - 50 = -47.
    EXPECT_FLOAT_EQ(instance->m_bounds->m_min[0], 3.0f - 50.0f);
}

TEST_P(SpriteCluster, AtlasAnimationsAndInstancesLoad) {
    ASSERT_EQ(load(zodivtools::MakeSampleSprites()), PE_NOERR);
    PTextureAtlasInfo* atlas = FirstOf<PTextureAtlasInfo>(*m_cluster);
    ASSERT_NE(atlas, nullptr);
    // Both references must resolve to one texture object, not to two equal copies.
    EXPECT_EQ(atlas->m_texture, FirstOf<PSpriteCollection>(*m_cluster)->m_textureAtlas);
    ASSERT_EQ(atlas->m_subTextures.getCount(), 3u);
    const char* const names[3] = {"split", "blue", "glass"};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(atlas->m_subTextures[i].m_name.text(), names[i]);
        // Three cells side by side: origins 0, 1/3 and 2/3, each a third wide and the full height.
        EXPECT_FLOAT_EQ(atlas->m_subTextures[i].m_uOrigin, float(i) / 3.0f);
        EXPECT_FLOAT_EQ(atlas->m_subTextures[i].m_textureSizeX, 1.0f / 3.0f);
        EXPECT_FLOAT_EQ(atlas->m_subTextures[i].m_textureSizeY, 1.0f);
    }
    PSpriteAnimationInfo* animation = FirstOf<PSpriteAnimationInfo>(*m_cluster);
    ASSERT_NE(animation, nullptr);
    EXPECT_STREQ(animation->m_name.text(), "spin");
    EXPECT_EQ(animation->m_textureAtlasInfo, atlas);
    EXPECT_EQ(animation->getSubTextureCount(), 3u);
    // Frames added to loaded ones: the loaded array is copied, never written.
    EXPECT_EQ(animation->addSubTextureByName("blue"), PE_NOERR);
    EXPECT_EQ(animation->getSubTextureCount(), 4u);
    // "blue" is the second name in the atlas, so the added frame stores index 1. The frame before
    // it still holds 2, which shows that the copy kept the loaded frames.
    EXPECT_EQ(animation->m_subTextureIDs[3], 1u);
    EXPECT_EQ(animation->m_subTextureIDs[2], 2u);
    animation->setName("turn");
    EXPECT_STREQ(animation->m_name.text(), "turn");

    uint32_t count = 0;
    // The pointer is to the first of count objects lying next to each other, so it can be indexed.
    PSpriteAnimationInfoInstance* instances = FirstOf<PSpriteAnimationInfoInstance>(*m_cluster, &count);
    ASSERT_EQ(count, 2u);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(instances[i].m_spriteCollection, FirstOf<PSpriteCollection>(*m_cluster));
        EXPECT_EQ(instances[i].m_spriteAnimInfo, animation);
        EXPECT_EQ(instances[i].getSpriteID(), -1) << "not stored";
        EXPECT_FLOAT_EQ(instances[i].m_interval, 0.1f);
        // Just the second instance is flipped, and below its matrix moves it one unit along x, so
        // the two cannot be confused.
        EXPECT_EQ(instances[i].m_flipX, i == 1);
        ASSERT_NE(instances[i].getLocalToWorldMatrix(), nullptr);
        EXPECT_FLOAT_EQ(instances[i].getLocalToWorldMatrix()->getMatrix4().getCol3().getX(), float(i));
    }
}

TEST_P(SpriteCluster, LiveSpritesKeepTheirIdsAndSlots) {
    PSpriteSource source = zodivtools::MakeSampleSprites();
    // IDs 0 and 2 live in slots 0 and 1; ID 1 heads the free list.
    source.m_currentSpriteCount = 2;
    source.m_nextAvailableSpriteID = 1;
    // A live ID's entry is its slot, a free ID's entry is the next free ID. Here ID 0 is in slot 0
    // and ID 2 in slot 1, and the free list runs 1, 3, 4, 5, 6, 7 and ends at 8, the maximum. Two
    // live and six free IDs account for all eight.
    source.m_indexMap = {0, 3, 1, 4, 5, 6, 7, 8};
    ASSERT_EQ(load(source), PE_NOERR);
    PSpriteCollection* collection = FirstOf<PSpriteCollection>(*m_cluster);
    ASSERT_NE(collection, nullptr);
    EXPECT_TRUE(collection->isInCollection(0));
    EXPECT_TRUE(collection->isInCollection(2));
    EXPECT_FALSE(collection->isInCollection(1));
    // The reverse map goes from slot to ID, and slots past the live count hold NO_SPRITE.
    EXPECT_EQ(collection->m_reverseIndexMap[0], 0u);
    EXPECT_EQ(collection->m_reverseIndexMap[1], 2u);
    EXPECT_EQ(collection->m_reverseIndexMap[2], PSpriteCollection::NO_SPRITE);
    ASSERT_EQ(collection->map(), PE_NOERR);
    // The head of the free list is taken and placed in slot 2, the first slot after the live ones.
    EXPECT_EQ(collection->addSprite(), 1);
    EXPECT_EQ(collection->m_indexMap[1], 2u);
    // Slot 0 becomes free, so the sprite in the last live slot, ID 1 in slot 2, moves there. ID 0
    // becomes the head and links to 3, hence the IDs 0 and 3 from the next two adds.
    ASSERT_EQ(collection->removeSprite(0), PE_NOERR);
    EXPECT_EQ(collection->m_indexMap[1], 0u) << "sprite 1 moved into slot 0";
    EXPECT_EQ(collection->addSprite(), 0);
    EXPECT_EQ(collection->addSprite(), 3);
    ASSERT_EQ(collection->unmap(), PE_NOERR);
}

TEST_P(SpriteCluster, IndexMapsThatDisagreeWithTheCountsAreRefused) {
    struct Case {
        const char* what;
        // head is the first free ID; a value equal to the maximum means that no ID is free.
        uint32_t current, head;
        std::vector<uint32_t> map;
    };
    // Each row breaks one rule of a collection of eight. The looping list goes 0, 1, 2, 0. The
    // early one goes from 2 straight to 8 and never reaches IDs 3 to 7, though two live sprites
    // call for six free IDs. The jump goes 0, 1, 2, 3, 90. In the row past the live count, ID 1
    // claims slot 5 while just slots 0 and 1 are in use.
    const Case cases[] = {
        {"a map shorter than the maximum", 0, 0, {1, 2, 3, 4, 5, 6, 7}},
        {"no map at all", 0, 0, {}},
        {"more live sprites than the maximum", 9, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"a head past the maximum", 0, 9, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"a free list that loops", 0, 0, {1, 2, 0, 4, 5, 6, 7, 8}},
        {"a free list that ends early", 2, 2, {0, 1, 8, 4, 5, 6, 7, 8}},
        {"a free list that jumps past the maximum", 0, 0, {1, 2, 3, 90, 5, 6, 7, 8}},
        {"two live sprites in one slot", 2, 2, {0, 0, 3, 4, 5, 6, 7, 8}},
        {"a live sprite past the live count", 2, 2, {0, 5, 3, 4, 5, 6, 7, 8}},
        {"a full collection with a free head", 8, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        // A fresh sample each time, so the three fields set below are the only difference from a
        // source that loads.
        PSpriteSource source = zodivtools::MakeSampleSprites();
        source.m_currentSpriteCount = c.current;
        source.m_nextAvailableSpriteID = c.head;
        source.m_indexMap = c.map;
        EXPECT_EQ(load(source), PE_CORRUPT) << c.what;
        m_cluster.reset();
    }
    // The same counts with a map that agrees load.
    PSpriteSource full = zodivtools::MakeSampleSprites();
    full.m_currentSpriteCount = 8;
    // With no free ID the head is the maximum itself, and the map must then be a permutation of
    // the slots. This one is reversed: ID 7 is in slot 0, so a reverse map that merely repeats the
    // slot numbers would fail.
    full.m_nextAvailableSpriteID = 8;
    full.m_indexMap = {7, 6, 5, 4, 3, 2, 1, 0};
    ASSERT_EQ(load(full), PE_NOERR);
    PSpriteCollection* collection = FirstOf<PSpriteCollection>(*m_cluster);
    EXPECT_EQ(collection->m_reverseIndexMap[0], 7u);
    ASSERT_EQ(collection->map(), PE_NOERR);
    EXPECT_EQ(collection->addSprite(), -1) << "full";
    ASSERT_EQ(collection->unmap(), PE_NOERR);
}

// Bool() yields false and true, so each test above runs once in each byte order.
INSTANTIATE_TEST_SUITE_P(ByteOrders, SpriteCluster, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The suffix of the test's name, which must be unique for each
                             // parameter and hold only letters, digits and underscores.
                             return std::string(info.param ? "Swapped" : "Native");
                         });

}  // namespace
}  // namespace spritetest
