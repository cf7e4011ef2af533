// Sprite collections: IDs handed out and refused, removal moving the last
// sprite, free IDs reused, growth of a full collection, texel conversions,
// the depth-sorted upload with the store unchanged, the bounds of the live
// sprites and the buffer count.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Geometry/ZodivMesh.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "SpriteTestSupport.h"

namespace spritetest {
namespace {

using PRendering::PMeshInstance;

// A collection sized to n and mapped.
void SizeAndMap(PSpriteCollection& collection, uint32_t n) {
    // A failed ASSERT returns from this helper alone and the calling test carries on. The function
    // has to return void for the macro to compile.
    ASSERT_EQ(collection.setMaxSpriteCount(n), PE_NOERR);
    ASSERT_EQ(collection.map(), PE_NOERR);
    // map() also succeeds on a collection without capacity and leaves m_sprites null, so its
    // result alone does not prove that the records can be reached.
    ASSERT_NE(collection.m_sprites, nullptr);
}

// The free list from its head: the IDs it reaches before the maximum.
std::vector<uint32_t> FreeList(const PSpriteCollection& collection) {
    std::vector<uint32_t> ids;
    // A free ID's entry in m_indexMap is the next free ID, and a value at or above the maximum
    // ends the list. The limit of 64 stops the walk if the links ever form a loop.
    for (uint32_t id = collection.m_nextAvailableSpriteID; id < collection.m_maxSpriteCount && ids.size() < 64;
         id = collection.m_indexMap[id])
        ids.push_back(id);
    return ids;
}

using SpriteCollection = SpriteTest;

TEST_F(SpriteCollection, ADefaultCollectionHasNoCapacity) {
    PSpriteCollection collection;
    EXPECT_EQ(collection.map(), PE_NOERR);
    EXPECT_EQ(collection.m_sprites, nullptr) << "stays unmapped";
    // Without mapped records the setters and removeSprite() answer PE_UNKNOWN_ERROR; a bad ID on a
    // mapped collection gives PE_INVALID instead.
    EXPECT_EQ(collection.setPosition(0, 1.0f, 2.0f), PE_UNKNOWN_ERROR);
    EXPECT_EQ(collection.removeSprite(0), PE_UNKNOWN_ERROR);
    // -1 is the answer when no sprite can be added, here and also when the collection is full or
    // unmapped.
    EXPECT_EQ(collection.addSprite(), -1);
    EXPECT_FALSE(collection.isInCollection(0));
    EXPECT_EQ(collection.unmap(), PE_NOERR) << "nothing to upload";
    EXPECT_EQ(collection.setBufferCount(2), PE_NOT_INITIALIZED) << "no instance data block yet";
    EXPECT_EQ(collection.getMaxSpriteCount(), 0u);
    EXPECT_EQ(collection.getCurrentSpriteCount(), 0u);
}

TEST_F(SpriteCollection, HandsOutIdsInOrderUntilFull) {
    PSpriteCollection collection;
    SizeAndMap(collection, 4);
    // Sizing links each ID to the next one, so the entries are 1, 2, 3 and 4.
    EXPECT_EQ(FreeList(collection), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(collection.m_indexMap[3], 4u) << "the last link holds the maximum";
    for (int32_t id = 0; id < 4; ++id) {
        EXPECT_EQ(collection.addSprite(), id);
        // With no removals yet, each ID sits in the slot of the same number.
        EXPECT_EQ(collection.m_reverseIndexMap[uint32_t(id)], uint32_t(id));
    }
    EXPECT_EQ(collection.addSprite(), -1);
    // The refused add left the count alone.
    EXPECT_EQ(collection.getCurrentSpriteCount(), 4u);
    // A new sprite starts from the defaults.
    const PSpriteAttributes& fresh = collection.m_sprites[3];
    // Cosine 1 means no rotation. The size of 100 and the depth of -10 also matter to the tests of
    // bounds and sorting wherever a sprite does not set its own.
    EXPECT_EQ(fresh.m_cosPhi, 1.0f);
    EXPECT_EQ(fresh.m_spriteSizeX, 100.0f);
    EXPECT_EQ(fresh.m_depth, -10.0f);
    EXPECT_EQ(collection.unmap(), PE_NOERR);
    EXPECT_EQ(collection.addSprite(), -1) << "unmapped";
}

TEST_F(SpriteCollection, RemovalMovesTheLastSpriteAndTheFreedIdComesBackFirst) {
    PSpriteCollection collection;
    SizeAndMap(collection, 4);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(collection.addSprite(), i);
    // The x position equals the ID, so a record can be recognized after it has moved to another
    // slot.
    for (uint32_t id = 0; id < 3; ++id) ASSERT_EQ(collection.setPosition(id, float(id), 0.0f), PE_NOERR);
    // Live records stay packed from slot 0: sprite 2, in the last live slot, fills slot 1, and
    // slot 2 is marked empty. ID 1 becomes the head of the free list and links to 3, the old head.
    ASSERT_EQ(collection.removeSprite(1), PE_NOERR);
    EXPECT_EQ(collection.getCurrentSpriteCount(), 2u);
    EXPECT_EQ(collection.m_indexMap[2], 1u) << "sprite 2 moved into slot 1";
    EXPECT_EQ(collection.m_sprites[1].m_posX, 2.0f);
    EXPECT_EQ(collection.m_reverseIndexMap[1], 2u);
    EXPECT_EQ(collection.m_reverseIndexMap[2], PSpriteCollection::NO_SPRITE);
    EXPECT_EQ(collection.m_nextAvailableSpriteID, 1u);
    // The collection is still mapped, so the refusal comes from the ID.
    EXPECT_EQ(collection.setPosition(1, 5.0f, 5.0f), PE_INVALID) << "a removed ID is refused";
    EXPECT_EQ(collection.removeSprite(1), PE_INVALID);
    // Setters reach the moved sprite in its new slot.
    EXPECT_EQ(collection.setDepth(2, 3.0f), PE_NOERR);
    // The ID keeps its meaning while the slot behind it changes, so callers must hold on to IDs
    // and not to pointers into m_sprites.
    EXPECT_EQ(collection.m_sprites[1].m_depth, 3.0f);

    EXPECT_EQ(collection.addSprite(), 1) << "the freed ID first";
    // The ID and the slot are chosen separately: the ID comes from the free list, the slot is the
    // first after the live ones.
    EXPECT_EQ(collection.m_indexMap[1], 2u) << "in slot 2";
    EXPECT_EQ(collection.addSprite(), 3);
    EXPECT_EQ(collection.addSprite(), -1);

    // Removing the sprite in the last slot leaves that slot empty.
    ASSERT_EQ(collection.removeSprite(3), PE_NOERR);
    EXPECT_EQ(collection.m_reverseIndexMap[3], PSpriteCollection::NO_SPRITE);
    EXPECT_EQ(collection.getCurrentSpriteCount(), 3u);
    // The slots hold IDs 0, 2 and 1 at this point. Removing 0 moves ID 1 into slot 0, and the
    // other two are then each in the last live slot when removed.
    ASSERT_EQ(collection.removeSprite(0), PE_NOERR);
    ASSERT_EQ(collection.removeSprite(2), PE_NOERR);
    ASSERT_EQ(collection.removeSprite(1), PE_NOERR);
    EXPECT_EQ(collection.getCurrentSpriteCount(), 0u);
    // Each removal pushes its ID on the front, so the removals 3, 0, 2, 1 read backwards as 1, 2,
    // 0, 3.
    EXPECT_EQ(FreeList(collection), (std::vector<uint32_t>{1, 2, 0, 3})) << "most recently freed first";
}

TEST_F(SpriteCollection, IdsAtOrAboveTheMaximumAreRefused) {
    PSpriteCollection collection;
    SizeAndMap(collection, 4);
    ASSERT_EQ(collection.addSprite(), 0);
    PSpriteAttributes attributes;
    // 4 is the first ID outside the range. 0xFFFFFFFF is what the -1 of a failed addSprite()
    // becomes as an unsigned ID, so passing that result on is refused as well.
    for (uint32_t id : {4u, 5u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(collection.setPosition(id, 1.0f, 1.0f), PE_INVALID) << id;
        EXPECT_EQ(collection.setRotation(id, 1.0f), PE_INVALID) << id;
        EXPECT_EQ(collection.setSpriteAttributes(id, attributes), PE_INVALID) << id;
        EXPECT_EQ(collection.removeSprite(id), PE_INVALID) << id;
        EXPECT_FALSE(collection.isInCollection(id)) << id;
    }
    // None of the refused calls touched the one live sprite.
    EXPECT_EQ(collection.getCurrentSpriteCount(), 1u);
}

TEST_F(SpriteCollection, RemoveAllFreesEveryIdAndLeavesTheRecords) {
    PSpriteCollection collection;
    SizeAndMap(collection, 3);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(collection.addSprite(), i);
    // A value unlike the default, so the checks below can tell a kept record from a reset one.
    ASSERT_EQ(collection.setPosition(1, 7.0f, 8.0f), PE_NOERR);
    ASSERT_EQ(collection.unmap(), PE_NOERR);
    EXPECT_EQ(collection.removeAllSprites(), PE_NOERR) << "works unmapped";
    EXPECT_EQ(collection.getCurrentSpriteCount(), 0u);
    // The list is rebuilt in ascending order, unlike single removals, which put the latest freed
    // ID first.
    EXPECT_EQ(FreeList(collection), (std::vector<uint32_t>{0, 1, 2}));
    for (uint32_t slot = 0; slot < 3; ++slot) EXPECT_EQ(collection.m_reverseIndexMap[slot], PSpriteCollection::NO_SPRITE);
    EXPECT_EQ(collection.m_spriteStore[1].m_posX, 7.0f) << "the record stays";
    // Adding needs the records mapped, although removing them all did not.
    ASSERT_EQ(collection.map(), PE_NOERR);
    EXPECT_EQ(collection.addSprite(), 0);
    EXPECT_EQ(collection.addSprite(), 1);
    EXPECT_EQ(collection.m_spriteStore[1].m_posX, 0.0f) << "reset by the allocation";
}

TEST_F(SpriteCollection, IsInCollectionComparesOnlyTheMapEntry) {
    PSpriteCollection collection;
    SizeAndMap(collection, 4);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(collection.addSprite(), i);
    ASSERT_EQ(collection.removeSprite(3), PE_NOERR);  // its link: 4, the old head
    ASSERT_EQ(collection.removeSprite(0), PE_NOERR);  // its link: 3; sprite 2 moves to slot 0
    ASSERT_EQ(collection.removeSprite(1), PE_NOERR);  // its link: 0, below the live count of 1
    EXPECT_EQ(collection.getCurrentSpriteCount(), 1u);
    // The removals left sprite 2 alone in slot 0, and 0 is below the live count of 1.
    EXPECT_TRUE(collection.isInCollection(2));
    // ID 3's entry is 4 and ID 0's entry is 3; neither is below the live count, so both read as
    // absent.
    EXPECT_FALSE(collection.isInCollection(3));
    EXPECT_FALSE(collection.isInCollection(0));
    EXPECT_TRUE(collection.isInCollection(1)) << "a removed ID whose link is below the live count";
}

TEST_F(SpriteCollection, GrowingAFullCollectionContinuesTheFreeList) {
    PSpriteCollection collection;
    SizeAndMap(collection, 4);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(collection.addSprite(), i);
    ASSERT_EQ(collection.setPosition(2, 9.0f, 9.0f), PE_NOERR);
    // In a full collection the head equals the maximum, the value that ends the list.
    EXPECT_EQ(collection.m_nextAvailableSpriteID, 4u);
    // The spawn code's step: maximum + maximum / 2 + 1.
    const uint32_t grown = collection.getMaxSpriteCount() + collection.getMaxSpriteCount() / 2 + 1;
    ASSERT_EQ(grown, 7u);
    ASSERT_EQ(collection.setMaxSpriteCount(grown), PE_NOERR);
    // Growing may move the records to new memory, so a pointer taken from m_sprites before the
    // call must not be used after it.
    EXPECT_EQ(collection.m_sprites, collection.m_spriteStore.getData()) << "still mapped, on the new store";
    EXPECT_EQ(collection.m_sprites[2].m_posX, 9.0f) << "records kept";
    // The instance data block grows with the store: 7 records of 48 bytes are 336 bytes.
    EXPECT_EQ(collection.m_instanceSegment.m_vertexData[0].m_dataSize, 7u * 48u);
    // The old end value 4 is now a valid ID, so the head needs no change and the new IDs follow
    // from it.
    EXPECT_EQ(collection.addSprite(), 4);
    EXPECT_EQ(collection.addSprite(), 5);
    EXPECT_EQ(collection.addSprite(), 6);
    EXPECT_EQ(collection.addSprite(), -1);
    // 5 is below the current maximum of 7; the call is refused and the size stays.
    EXPECT_EQ(collection.setMaxSpriteCount(5), PE_INVALID) << "never shrinks";
    EXPECT_EQ(collection.getMaxSpriteCount(), 7u);
}

TEST_F(SpriteCollection, TexelSettersDivideByTheAtlasSize) {
    PSpriteCollection collection;
    SizeAndMap(collection, 1);
    ASSERT_EQ(collection.addSprite(), 0);
    // Texel values need the atlas size to be converted, so without a texture the setter refuses
    // them.
    EXPECT_EQ(collection.setSpriteTextureOrigin(0, 64, 32), PE_NOT_INITIALIZED) << "no atlas texture";
    PRendering::PTexture2D atlas;
    // Different width and height show up a setter that divides both axes by the same number.
    atlas.m_width = 256;
    atlas.m_height = 128;
    collection.m_textureAtlas = &atlas;
    struct Case {
        uint32_t u, v, width, height;
        float uOrigin, vOrigin, sizeX, sizeY;
    };
    // u and width divide by 256, v and height by 128: 64 / 256 = 0.25 and 32 / 128 = 0.25. In the
    // last row 0x80000000 / 256 is 8388608, where a signed reading would give a negative origin;
    // 0xFFFFFFFF rounds to 2^32 as a float and gives 16777216.
    const Case cases[] = {
        {64, 32, 128, 64, 0.25f, 0.25f, 0.5f, 0.5f},
        {0, 0, 256, 128, 0.0f, 0.0f, 1.0f, 1.0f},
        {255, 127, 1, 1, 255.0f / 256.0f, 127.0f / 128.0f, 1.0f / 256.0f, 1.0f / 128.0f},
        // Unsigned all the way: no negative texel counts.
        {0x80000000u, 0, 0xFFFFFFFFu, 0, 8388608.0f, 0.0f, 16777216.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(collection.setSpriteTextureOrigin(0, c.u, c.v), PE_NOERR);
        ASSERT_EQ(collection.setSpriteTextureSize(0, c.width, c.height), PE_NOERR);
        const PSpriteAttributes& s = collection.m_sprites[0];
        EXPECT_FLOAT_EQ(s.m_uOrigin, c.uOrigin) << c.u;
        EXPECT_FLOAT_EQ(s.m_vOrigin, c.vOrigin) << c.v;
        EXPECT_FLOAT_EQ(s.m_textureSizeX, c.sizeX) << c.width;
        EXPECT_FLOAT_EQ(s.m_textureSizeY, c.sizeY) << c.height;
    }
    // The normalized setters store their arguments as given, with no division by the atlas size.
    ASSERT_EQ(collection.setSpriteTextureOriginNormalized(0, 0.125f, 0.5f), PE_NOERR);
    ASSERT_EQ(collection.setSpriteTextureSizeNormalized(0, 0.75f, 0.25f), PE_NOERR);
    EXPECT_EQ(collection.m_sprites[0].m_uOrigin, 0.125f);
    EXPECT_EQ(collection.m_sprites[0].m_vOrigin, 0.5f);
    EXPECT_EQ(collection.m_sprites[0].m_textureSizeX, 0.75f);
    EXPECT_EQ(collection.m_sprites[0].m_textureSizeY, 0.25f);
    ASSERT_EQ(collection.setRotation(0, 0.5f), PE_NOERR);
    // The angle is in radians and is stored together with its sine and cosine, so the three fields
    // have to change together.
    EXPECT_FLOAT_EQ(collection.m_sprites[0].m_sinPhi, std::sin(0.5f));
    EXPECT_FLOAT_EQ(collection.m_sprites[0].m_cosPhi, std::cos(0.5f));
    EXPECT_EQ(collection.m_sprites[0].m_phi, 0.5f);
    // The atlas is declared after the collection and is therefore destroyed first; clearing the
    // pointer keeps the collection from holding a dangling one while it is destroyed.
    collection.m_textureAtlas = nullptr;
}

TEST_F(SpriteCollection, TheSortedUploadLeavesTheStoreInItsOrder) {
    PSpriteCollection collection;
    SizeAndMap(collection, 4);
    // Neither ascending nor descending, so a sort in either direction changes the order.
    const float depths[3] = {-10.0f, 5.0f, -20.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(collection.addSprite(), int32_t(i));
        ASSERT_EQ(collection.setDepth(i, depths[i]), PE_NOERR);
        ASSERT_EQ(collection.setPosition(i, float(i), 0.0f), PE_NOERR);
    }
    // The unsorted pass comes first, and the sorted pass then starts from the same store. unmap()
    // clears m_sprites, so each pass has to map again.
    for (bool sort : {false, true}) {
        collection.m_sort = sort;
        ASSERT_EQ(collection.map(), PE_NOERR);
        const uint32_t before = collection.m_instanceSegment.m_vertexData[0].m_currentBuffer;
        ASSERT_EQ(collection.unmap(), PE_NOERR);
        EXPECT_EQ(collection.m_sprites, nullptr);
        PGeometry::PDataBlockD3D11& block = collection.m_instanceSegment.m_vertexData[0];
        EXPECT_EQ(block.m_elementCount, 3u);
        // An upload goes to the next buffer of the ring, and the remainder takes it from the last
        // one back to the first.
        EXPECT_EQ(block.m_currentBuffer, (before + 1) % block.m_buffers.getCount());
        const std::vector<PSpriteAttributes> uploaded = Uploaded(collection);
        ASSERT_EQ(uploaded.size(), 3u);
        // Indexed by sort: row 0 is the store's order, row 1 is ascending depth.
        const float expected[2][3] = {{-10.0f, 5.0f, -20.0f}, {-20.0f, -10.0f, 5.0f}};
        // The x positions that belong to those depths. Depth -20 was set on sprite 2, so x = 2
        // comes first after sorting; sorting the depths alone would leave 0, 1, 2.
        const float positions[2][3] = {{0.0f, 1.0f, 2.0f}, {2.0f, 0.0f, 1.0f}};
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(uploaded[i].m_depth, expected[sort][i]) << sort << " " << i;
            EXPECT_EQ(uploaded[i].m_posX, positions[sort][i]) << "whole records move " << i;
            // The sort must not reorder the store itself, because m_indexMap and m_reverseIndexMap
            // refer to its slots.
            EXPECT_EQ(collection.m_spriteStore[i].m_depth, depths[i]) << "store " << i;
        }
    }
}

TEST_F(SpriteCollection, UnmapBoundsTheLiveSpritesWithoutTheirRotation) {
    PCluster cluster;
    // The mesh lives in the cluster, which is declared outside the inner scope and so outlives the
    // collection that points to it.
    auto* mesh = static_cast<PGeometry::PMesh*>(cluster.create(GetTypeDescriptor<PGeometry::PMesh>()).m_object);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->m_meshSegments.resize(1), PE_NOERR);
    {
        // The scope ends the collection's life before the cluster is searched for leftovers at the
        // end of the test.
        PSpriteCollection collection;
        collection.m_mesh = mesh;
        collection.m_cluster = &cluster;
        // The mesh and the cluster are set before this call because sizing creates the mesh
        // instance from them.
        SizeAndMap(collection, 4);
        PMeshInstance* instance = collection.m_spriteMeshInstance;
        ASSERT_NE(instance, nullptr) << "sizing makes the quad's instance";
        EXPECT_EQ(instance->m_instanceSegment, &collection.m_instanceSegment);
        ASSERT_NE(instance->m_bounds, nullptr);
        // The bounds are at the address of the cluster object that the collection remembers.
        EXPECT_EQ(static_cast<void*>(instance->m_bounds), static_cast<void*>(collection.m_clusterObject));
        const float untouched[3] = {1.0f, 2.0f, 3.0f};
        // Recognizable numbers that an upload of live sprites would replace.
        instance->m_bounds->setMinAndSize(untouched, untouched);

        // No live sprite: nothing uploaded, the box as it was.
        ASSERT_EQ(collection.unmap(), PE_NOERR);
        EXPECT_EQ(collection.m_instanceSegment.m_vertexData[0].m_elementCount, 0u);
        EXPECT_EQ(instance->m_bounds->m_min[0], 1.0f);

        ASSERT_EQ(collection.map(), PE_NOERR);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(collection.addSprite(), i);
        ASSERT_EQ(collection.setPosition(0, 10.0f, 20.0f), PE_NOERR);
        ASSERT_EQ(collection.setSpriteSize(0, 4.0f, 6.0f), PE_NOERR);
        ASSERT_EQ(collection.setDepth(0, -5.0f), PE_NOERR);
        // The rotation is set to show that it has no effect: the expected box is that of the
        // unrotated quad.
        ASSERT_EQ(collection.setRotation(0, 0.7f), PE_NOERR);
        ASSERT_EQ(collection.setPosition(1, -3.0f, 1.0f), PE_NOERR);
        ASSERT_EQ(collection.setSpriteSize(1, 2.0f, 2.0f), PE_NOERR);
        ASSERT_EQ(collection.setDepth(1, 7.0f), PE_NOERR);
        // Far outside the other two, so the box would grow visibly if the removed sprite still
        // counted.
        ASSERT_EQ(collection.setPosition(2, 1000.0f, 1000.0f), PE_NOERR);
        ASSERT_EQ(collection.removeSprite(2), PE_NOERR);  // no longer live: out of the box
        ASSERT_EQ(collection.unmap(), PE_NOERR);
        // Each sprite covers its position plus and minus half its size. Sprite 0 spans x 8 to 12
        // and y 17 to 23, sprite 1 spans x -4 to -2 and y 0 to 2. Together that is x -4 to 12
        // (size 16) and y 0 to 23 (size 23). Depth has no extent of its own and runs from -5 to 7
        // (size 12).
        const float min[3] = {-4.0f, 0.0f, -5.0f};
        const float size[3] = {16.0f, 23.0f, 12.0f};
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(instance->m_bounds->m_min[k], min[k]) << k;
            EXPECT_FLOAT_EQ(instance->m_bounds->m_size[k], size[k]) << k;
        }
        // The removed sprite's record is not uploaded either.
        EXPECT_EQ(collection.m_instanceSegment.m_vertexData[0].m_elementCount, 2u);
    }
    // The collection gave its instance and bounds back.
    EXPECT_EQ(FirstOf<PMeshInstance>(cluster), nullptr);
    // The mesh stays in the cluster; the instance and its bounds must be gone, or each collection
    // would leave a pair behind.
    EXPECT_EQ(FirstOf<PRendering::PMeshInstanceBounds>(cluster), nullptr);
}

TEST_F(SpriteCollection, BufferCountsAreAtLeastOneAndTheRingStartsOver) {
    PSpriteCollection collection;
    SizeAndMap(collection, 2);
    ASSERT_EQ(collection.addSprite(), 0);
    PGeometry::PDataBlockD3D11& block = collection.m_instanceSegment.m_vertexData[0];
    // Sizing already binds the block, so the changes of count below start from a bound one.
    EXPECT_TRUE(block.isBound());
    struct Case {
        uint32_t asked, buffers;
    };
    // A request for 0 gives one buffer. The order makes the count go up as well as down, and each
    // time the block must be bound again with the ring at 0.
    for (const Case& c : {Case{0, 1}, Case{3, 3}, Case{1, 1}, Case{2, 2}}) {
        ASSERT_EQ(collection.setBufferCount(c.asked), PE_NOERR) << c.asked;
        EXPECT_EQ(block.m_buffers.getCount(), c.buffers) << c.asked;
        EXPECT_TRUE(block.isBound()) << c.asked;
        EXPECT_EQ(block.m_currentBuffer, 0u) << c.asked;
    }
    // No more buffers than batches the render thread queues: a count past
    // them is refused before the block is touched (binding would make every
    // buffer at once).
    ASSERT_EQ(collection.setBufferCount(16), PE_NOERR);
    EXPECT_EQ(block.m_buffers.getCount(), 16u);
    for (const uint32_t asked : {17u, 0xFFFFFFFFu}) {
        EXPECT_EQ(collection.setBufferCount(asked), PE_OUT_OF_RANGE) << asked;
        // The count and the binding are as before, so a refused call leaves the collection usable.
        EXPECT_EQ(block.m_buffers.getCount(), 16u) << asked;
        EXPECT_TRUE(block.isBound()) << asked;
    }
    // Each upload goes to the slot after the current one.
    ASSERT_EQ(collection.setBufferCount(3), PE_NOERR);
    // The new ring of three starts at buffer 0, and each upload advances first: 1, 2, back to 0,
    // then 1.
    for (uint32_t expected : {1u, 2u, 0u, 1u}) {
        ASSERT_EQ(collection.map(), PE_NOERR);
        // The position carries the expected buffer number, so the data read back shows which
        // upload filled the buffer.
        ASSERT_EQ(collection.setPosition(0, float(expected), 0.0f), PE_NOERR);
        ASSERT_EQ(collection.unmap(), PE_NOERR);
        EXPECT_EQ(block.m_currentBuffer, expected);
        const std::vector<PSpriteAttributes> uploaded = Uploaded(collection);
        ASSERT_EQ(uploaded.size(), 1u);
        EXPECT_EQ(uploaded[0].m_posX, float(expected));
    }
}

}  // namespace
}  // namespace spritetest
