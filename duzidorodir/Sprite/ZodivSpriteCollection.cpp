// Sprite collections: stable IDs over a dense run of slots, the instance data
// block the records are uploaded into, and the quad's mesh instance.
#include "Sprite/ZodivSpriteCollection.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Scene/ZodivSceneClassKinds.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivClassRegistration.h"
#include "ZodivMemory.h"

namespace Zodiv::PSprite {

using PGeometry::PDataBlockD3D11;
using PRendering::PMeshInstance;
using PRendering::PMeshInstanceBounds;

namespace {

// Above this the instance block's byte size no longer fits its 32-bit size word.
constexpr uint32_t LARGEST_CAPACITY = 0xFFFFFFFFu / PSpriteCollection::INSTANCE_STRIDE - 1;

constexpr uint8_t FLOAT4 = 3;  // data type code of four 32-bit floats

// Uploads go round the buffers while the batches that read them wait to be
// played: more buffers than batches the render thread queues are never
// reached, and binding makes every one of them at once.
constexpr uint32_t MAX_BUFFER_COUNT = PRendering::PRenderThread::SLOT_COUNT;

}  // namespace

// unmap() copies these records unchanged into the instance block, which layOutInstanceDataBlock()
// describes as three groups of four floats. A change to the record's layout has to be matched
// there.
ZODIV_CONCRETE_CLASS(PSpriteAttributes, PBase) {
    ZODIV_MEMBER(m_posX);
    ZODIV_MEMBER(m_posY);
    ZODIV_MEMBER(m_sinPhi);
    ZODIV_MEMBER(m_cosPhi);
    ZODIV_MEMBER(m_uOrigin);
    ZODIV_MEMBER(m_vOrigin);
    ZODIV_MEMBER(m_textureSizeX);
    ZODIV_MEMBER(m_textureSizeY);
    ZODIV_MEMBER(m_spriteSizeX);
    ZODIV_MEMBER(m_spriteSizeY);
    ZODIV_MEMBER(m_depth);
    ZODIV_MEMBER(m_phi);
}

// An ID stays fixed while its record moves: m_indexMap leads from ID to slot, m_reverseIndexMap
// from slot to ID, and the live slots are 0 to m_currentSpriteCount - 1. The entry of a free ID
// holds the next free ID instead; m_nextAvailableSpriteID is the head of that list and the maximum
// count marks its end. The reverse map is not registered, since checkLoadedMaps() rebuilds it.
ZODIV_LOAD_HOOKED_CLASS(PSpriteCollection, PBase) {
    ZODIV_MEMBER(m_quadMaterialSet, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_maxSpriteCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_currentSpriteCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_instanceSegment, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_textureAtlas, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_sprites, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_material, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_indexMap, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_nextAvailableSpriteID, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_mesh, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_sort, PCLASSMEMBER_HIDDEN);
    ZODIV_SCRIPT_METHOD(setPosition);
    ZODIV_SCRIPT_METHOD(setRotation);
    ZODIV_SCRIPT_METHOD(setSpriteSize);
    ZODIV_SCRIPT_METHOD(setDepth);
    ZODIV_SCRIPT_METHOD(setSpriteTextureSize);
    ZODIV_SCRIPT_METHOD(setSpriteTextureOrigin);
    ZODIV_SCRIPT_METHOD(setSpriteTextureSizeNormalized);
    ZODIV_SCRIPT_METHOD(setSpriteTextureOriginNormalized);
    ZODIV_SCRIPT_METHOD(setSpriteAttributes);
    ZODIV_SCRIPT_METHOD(getMaxSpriteCount);
    ZODIV_SCRIPT_METHOD(getCurrentSpriteCount);
    ZODIV_SCRIPT_METHOD(setBufferCount);
    ZODIV_SCRIPT_METHOD(unmap);
    ZODIV_SCRIPT_METHOD(map);
    ZODIV_SCRIPT_METHOD(removeAllSprites);
    ZODIV_SCRIPT_METHOD(removeSprite);
    ZODIV_SCRIPT_METHOD(isInCollection);
    ZODIV_SCRIPT_METHOD(addSprite);
}

// The mesh instance and its bounds go back to the cluster only when m_cluster is set. With a null
// m_cluster the pointers are just dropped, because the objects then belong to a cluster that frees
// them itself.
PSpriteCollection::~PSpriteCollection() {
    if (m_cluster != nullptr) {
        if (m_spriteMeshInstance != nullptr) m_cluster->releaseObject(m_spriteMeshInstance);
        if (m_clusterObject != nullptr) m_cluster->releaseObject(m_clusterObject);
    }
    m_spriteMeshInstance = nullptr;
    m_clusterObject = nullptr;
}

// ---- Sprites ----

PSpriteAttributes* PSpriteCollection::liveRecord(uint32_t id, PResult* result) {
    // m_sprites points at the records only between map() and unmap(), so null means unmapped and
    // the setters have nothing to write to.
    if (m_sprites == nullptr) {
        *result = PE_UNKNOWN_ERROR;
        return nullptr;
    }
    // The map has an entry for every ID below the maximum, and no others.
    if (id >= m_maxSpriteCount || id >= m_indexMap.getCount() || m_indexMap[id] >= m_currentSpriteCount) {
        *result = PE_INVALID;
        return nullptr;
    }
    *result = PE_NOERR;
    // The address is that of a slot, not of an ID: a removal may put another sprite there and a
    // capacity change may move the store, so callers use it at once and do not keep it.
    return &m_sprites[m_indexMap[id]];
}

PResult PSpriteCollection::setPosition(uint32_t id, float x, float y) {
    PResult result;
    PSpriteAttributes* sprite = liveRecord(id, &result);
    if (sprite == nullptr) return result;
    sprite->m_posX = x;
    sprite->m_posY = y;
    return PE_NOERR;
}

PResult PSpriteCollection::setRotation(uint32_t id, float angle) {
    PResult result;
    PSpriteAttributes* sprite = liveRecord(id, &result);
    if (sprite == nullptr) return result;
    // The record carries the angle, in radians, and its sine and cosine, so the three have to
    // change together.
    sprite->m_sinPhi = std::sin(angle);
    sprite->m_cosPhi = std::cos(angle);
    sprite->m_phi = angle;
    return PE_NOERR;
}

PResult PSpriteCollection::setSpriteSize(uint32_t id, float x, float y) {
    PResult result;
    PSpriteAttributes* sprite = liveRecord(id, &result);
    if (sprite == nullptr) return result;
    sprite->m_spriteSizeX = x;
    sprite->m_spriteSizeY = y;
    return PE_NOERR;
}

PResult PSpriteCollection::setDepth(uint32_t id, float depth) {
    PResult result;
    PSpriteAttributes* sprite = liveRecord(id, &result);
    if (sprite == nullptr) return result;
    sprite->m_depth = depth;
    return PE_NOERR;
}

PResult PSpriteCollection::setSpriteTextureSize(uint32_t id, uint32_t width, uint32_t height) {
    PResult result;
    PSpriteAttributes* sprite = liveRecord(id, &result);
    if (sprite == nullptr) return result;
    // Sizes in texels need the atlas dimensions. The ID is checked first, so a bad ID is reported
    // even when no atlas is set.
    if (m_textureAtlas == nullptr) return PE_NOT_INITIALIZED;
    // Texels become a fraction of the atlas: a width of 64 in an atlas 256 wide is stored as 0.25.
    sprite->m_textureSizeX = float(width) / float(m_textureAtlas->m_width);
    sprite->m_textureSizeY = float(height) / float(m_textureAtlas->m_height);
    return PE_NOERR;
}

PResult PSpriteCollection::setSpriteTextureOrigin(uint32_t id, uint32_t u, uint32_t v) {
    PResult result;
    PSpriteAttributes* sprite = liveRecord(id, &result);
    if (sprite == nullptr) return result;
    if (m_textureAtlas == nullptr) return PE_NOT_INITIALIZED;
    // The same scaling as for the size: u = 128 in an atlas 512 wide gives 0.25.
    sprite->m_uOrigin = float(u) / float(m_textureAtlas->m_width);
    sprite->m_vOrigin = float(v) / float(m_textureAtlas->m_height);
    return PE_NOERR;
}

PResult PSpriteCollection::setSpriteTextureSizeNormalized(uint32_t id, float x, float y) {
    PResult result;
    PSpriteAttributes* sprite = liveRecord(id, &result);
    if (sprite == nullptr) return result;
    // The values are stored as given, as fractions of the atlas, so no atlas has to be set.
    sprite->m_textureSizeX = x;
    sprite->m_textureSizeY = y;
    return PE_NOERR;
}

PResult PSpriteCollection::setSpriteTextureOriginNormalized(uint32_t id, float x, float y) {
    PResult result;
    PSpriteAttributes* sprite = liveRecord(id, &result);
    if (sprite == nullptr) return result;
    sprite->m_uOrigin = x;
    sprite->m_vOrigin = y;
    return PE_NOERR;
}

// Replaces the whole record. Nothing is derived here, so the caller's sine and cosine must already
// agree with its angle, unlike with setRotation().
PResult PSpriteCollection::setSpriteAttributes(uint32_t id, PSpriteAttributes& attributes) {
    PResult result;
    PSpriteAttributes* sprite = liveRecord(id, &result);
    if (sprite == nullptr) return result;
    *sprite = attributes;
    return PE_NOERR;
}

// Takes the head of the free list as the new ID and the first slot after the live ones as its
// record. In a fresh collection of 4 the map is {1, 2, 3, 4} and the head 0: the first call
// returns ID 0, moves the head to 1 and sets map[0] to slot 0.
PResult PSpriteCollection::allocateSprite(uint32_t* id) {
    if (m_currentSpriteCount >= m_maxSpriteCount || m_sprites == nullptr) return PE_INVALID;
    const uint32_t next = m_nextAvailableSpriteID;
    if (next >= m_maxSpriteCount) return PE_INVALID;  // a broken free list is never followed
    // The link to the next free ID has to be read before the following line overwrites the same
    // entry with the slot.
    m_nextAvailableSpriteID = m_indexMap[next];
    m_indexMap[next] = m_currentSpriteCount;
    m_reverseIndexMap[m_currentSpriteCount] = next;
    // The slot may still hold the values of a removed sprite, so it is set back to the defaults.
    m_sprites[m_currentSpriteCount] = PSpriteAttributes();
    m_currentSpriteCount += 1;
    *id = next;
    return PE_NOERR;
}

// Scripts get the ID as a signed number, which leaves negative values for failure: -2 when the
// next ID would not fit in 31 bits, -1 when the collection is full or not mapped.
int32_t PSpriteCollection::addSprite() {
    if (m_nextAvailableSpriteID > 0x7FFFFFFFu) return -2;
    uint32_t id = 0;
    if (allocateSprite(&id) != PE_NOERR) return -1;
    return int32_t(id);
}

// Keeps the live slots dense by moving the last record into the gap. With IDs 0, 1, 2 in slots 0,
// 1, 2 and 3 as the free head, removing ID 0 copies slot 2 to slot 0, points ID 2 at slot 0, links
// ID 0 to 3 and makes 0 the new head.
PResult PSpriteCollection::removeSprite(uint32_t id) {
    if (m_sprites == nullptr) return PE_UNKNOWN_ERROR;
    if (id >= m_maxSpriteCount || id >= m_indexMap.getCount()) return PE_INVALID;
    const uint32_t slot = m_indexMap[id];
    if (slot >= m_currentSpriteCount) return PE_INVALID;
    const uint32_t last = m_currentSpriteCount - 1;
    m_sprites[slot] = m_sprites[last];
    const uint32_t moved = m_reverseIndexMap[last];
    // The order of these four writes covers the removal of the last slot, where moved equals id
    // and slot equals last: the free link must overwrite the slot in the index map, and NO_SPRITE
    // must overwrite the ID in the reverse map.
    m_indexMap[moved] = slot;
    m_indexMap[id] = m_nextAvailableSpriteID;
    m_reverseIndexMap[slot] = moved;
    m_reverseIndexMap[last] = NO_SPRITE;
    m_currentSpriteCount -= 1;
    m_nextAvailableSpriteID = id;
    return PE_NOERR;
}

// Links all IDs into one free list again, 0 to 1 to 2 and so on, with the last entry equal to the
// maximum as the end mark. The records are left alone, since allocateSprite() resets a slot when
// it hands it out, and so no mapping is needed.
PResult PSpriteCollection::removeAllSprites() {
    m_nextAvailableSpriteID = 0;
    m_currentSpriteCount = 0;
    for (uint32_t i = 0; i < m_maxSpriteCount; ++i) {
        m_indexMap[i] = i + 1;
        m_reverseIndexMap[i] = NO_SPRITE;
    }
    return PE_NOERR;
}

bool PSpriteCollection::isInCollection(uint32_t id) const {
    if (id >= m_maxSpriteCount || id >= m_indexMap.getCount()) return false;
    return m_indexMap[id] < m_currentSpriteCount;
}

// ---- Mapping and upload ----

PResult PSpriteCollection::map() {
    // The records stay in m_spriteStore between mappings, so the earlier values are still there to
    // be edited. A second call without unmap() changes nothing.
    if (m_sprites == nullptr) m_sprites = m_spriteStore.getData();
    return PE_NOERR;
}

PResult PSpriteCollection::unmap() {
    // Nothing was mapped, so there is nothing to upload. The error returns below leave m_sprites
    // set: the collection stays mapped and unmap() can be called again.
    if (m_sprites == nullptr) return PE_NOERR;
    if (m_instanceSegment.m_vertexData.getCount() == 0) return PE_NOT_INITIALIZED;
    PDataBlockD3D11& block = m_instanceSegment.m_vertexData[0];
    if (!block.isBound()) {
        if (PResult result = block.bind(); result != PE_NOERR) return result;
    }
    const uint32_t count = m_currentSpriteCount;
    // The write waits for the draws that still read the slot it is about to fill.
    PGeometry::PDataBlockMapping mapping;
    if (PResult result = block.beginWrite(&mapping); result != PE_NOERR) return result;
    auto* uploaded = static_cast<PSpriteAttributes*>(mapping.m_pointer);
    // The product is taken in 64 bits, so it cannot wrap before it is compared with the mapped
    // size.
    if (count != 0 && uint64_t(count) * INSTANCE_STRIDE <= mapping.m_size) {
        std::copy(m_sprites, m_sprites + count, uploaded);
        // Only the copy is sorted: the slots keep their IDs.
        if (m_sort) {
            std::sort(uploaded, uploaded + count,
                      [](const PSpriteAttributes& a, const PSpriteAttributes& b) { return a.m_depth < b.m_depth; });
        }
    }
    if (PResult result = block.endWrite(&mapping); result != PE_NOERR) return result;

    // Each sprite spans its position plus and minus half its size: x = 10 with a size of 4 covers
    // 8 to 12. The extremes start inverted so that the first sprite sets both. An empty collection
    // skips this, as inverted bounds would reach the mesh instance.
    if (count != 0) {
        float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
        float max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (uint32_t i = 0; i < count; ++i) {
            // Read from the slots, because the mapped block has already been closed by endWrite().
            const PSpriteAttributes& s = m_sprites[i];
            min[0] = std::min(min[0], s.m_posX - s.m_spriteSizeX * 0.5f);
            max[0] = std::max(max[0], s.m_posX + s.m_spriteSizeX * 0.5f);
            min[1] = std::min(min[1], s.m_posY - s.m_spriteSizeY * 0.5f);
            max[1] = std::max(max[1], s.m_posY + s.m_spriteSizeY * 0.5f);
            min[2] = std::min(min[2], s.m_depth);
            max[2] = std::max(max[2], s.m_depth);
        }
        if (m_spriteMeshInstance != nullptr && m_spriteMeshInstance->m_bounds != nullptr)
            m_spriteMeshInstance->m_bounds->setMinMax(min, max);
    }
    // Reached only once the upload has succeeded. The block's element count becomes the live
    // count, not the capacity it was laid out for.
    m_sprites = nullptr;
    block.m_elementCount = count;
    return PE_NOERR;
}

PResult PSpriteCollection::setBufferCount(uint32_t count) {
    if (m_instanceSegment.m_vertexData.getCount() == 0) return PE_NOT_INITIALIZED;
    // The limit is the render thread's slot count; more buffers than that would be made and not
    // used.
    if (count > MAX_BUFFER_COUNT) return PE_OUT_OF_RANGE;
    PDataBlockD3D11& block = m_instanceSegment.m_vertexData[0];
    // The buffer count changes only while the block is unbound, so the old buffers are given up
    // first.
    if (block.isBound()) {
        if (PResult result = block.unbind(); result != PE_NOERR) return result;
    }
    // Both 0 and 1 mean a single buffer.
    const uint32_t n = count < 2 ? 1 : count;
    if (n != block.m_buffers.getCount()) {
        if (PResult result = block.setBufferCount(n); result != PE_NOERR) return result;
        // The old index could lie past the end of a smaller ring.
        block.m_currentBuffer = 0;
    }
    // Bound again even when the count is unchanged, since the block was unbound above.
    return block.bind();
}

// ---- Capacity ----

PResult PSpriteCollection::setMaxSpriteCount(uint32_t n) {
    // Shrinking would strand live IDs at or above the new maximum.
    if (n < m_maxSpriteCount || n > LARGEST_CAPACITY) return PE_INVALID;
    // Both maps and the store grow before m_maxSpriteCount changes, so a failed allocation leaves
    // the old maximum in force and the entries above it unused.
    if (m_indexMap.resizeWithPreserve(n) != PE_NOERR) return PE_OUT_OF_MEMORY;
    if (m_reverseIndexMap.resizeWithPreserve(n) != PE_NOERR) return PE_OUT_OF_MEMORY;
    // The new IDs join the free list without a search for its tail. Going from 4 to 6, the old end
    // mark 4 becomes the first new ID, which links to 5, and 5 links to 6, the new end mark.
    for (uint32_t i = m_maxSpriteCount; i < n; ++i) {
        m_indexMap[i] = i + 1;
        m_reverseIndexMap[i] = NO_SPRITE;
    }
    if (m_spriteStore.resizeWithPreserve(n) != PE_NOERR) return PE_OUT_OF_MEMORY;
    // Growing may move the store, so a mapped collection has to take the new address.
    if (m_sprites != nullptr) m_sprites = m_spriteStore.getData();
    m_maxSpriteCount = n;
    const PResult result = rebuildInstanceDataBlock();
    if (result != PE_NOERR) return result;
    // Does its work the first time only; on later calls the mesh instance already exists and is
    // kept.
    return createMeshInstance(m_cluster);
}

// Describes the block without binding it, which is what lets AfterLoad() call it before there is a
// device.
PResult PSpriteCollection::layOutInstanceDataBlock() {
    if (m_instanceSegment.m_vertexData.getCount() != 1) {
        if (m_instanceSegment.m_vertexData.resize(1) != PE_NOERR) return PE_OUT_OF_MEMORY;
    }
    PDataBlockD3D11& block = m_instanceSegment.m_vertexData[0];
    const PResult result = block.initialize(INSTANCE_STRIDE, m_maxSpriteCount, 3);
    block.updateDataSize();
    if (result != PE_NOERR) return result;
    PGeometry::PRenderDataType* const types[3] = {&PGeometry::g_renderDataTypeInstanceTransform0,
                                                  &PGeometry::g_renderDataTypeInstanceTransform1,
                                                  &PGeometry::g_renderDataTypeInstanceTransform2};
    for (uint32_t i = 0; i < 3; ++i) {
        // Four floats take 16 bytes, so the three streams start at offsets 0, 16 and 32 of a
        // record.
        block.m_streams[i].m_offset = 16 * i;
        block.m_streams[i].m_renderDataType = types[i];
        block.m_streams[i].m_type = FLOAT4;
    }
    return PE_NOERR;
}

PResult PSpriteCollection::rebuildInstanceDataBlock() {
    if (PResult result = layOutInstanceDataBlock(); result != PE_NOERR) return result;
    PDataBlockD3D11& block = m_instanceSegment.m_vertexData[0];
    // A block that is still bound is kept as it is; otherwise the buffers are made now.
    return block.isBound() ? PE_NOERR : block.bind();
}

// An existing instance, a missing mesh or a missing cluster counts as success with nothing to do,
// so the callers need not test for these themselves.
PResult PSpriteCollection::createMeshInstance(PCluster* cluster) {
    if (m_spriteMeshInstance != nullptr || m_mesh == nullptr || cluster == nullptr) return PE_NOERR;
    // The quads draw with the collection's set; a collection with only a material makes the set of it.
    if (m_quadMaterialSet.getMaterialCount() == 0 && m_material != nullptr) {
        if (m_quadMaterialSet.m_materials.resize(1) != PE_NOERR) return PE_OUT_OF_MEMORY;
        m_quadMaterialSet.m_materials[0] = m_material;
    }
    PInstanceList* instances = cluster->allocateInstanceList(1, GetTypeDescriptor<PMeshInstance>(), 0);
    if (instances == nullptr) return PE_OUT_OF_MEMORY;
    // The object is built in storage that belongs to the cluster's instance list, so it is given
    // back through the cluster and not deleted.
    auto* instance = ::new (instances->slot(0)) PMeshInstance(m_mesh);
    m_spriteMeshInstance = instance;
    // The instance keeps the addresses of the collection's own material set and instance segment,
    // so the collection must stay where it is for as long as the instance is used.
    if (m_quadMaterialSet.getMaterialCount() != 0) instance->m_materialSet = &m_quadMaterialSet;
    instance->m_instanceSegment = &m_instanceSegment;
    PInstanceList* bounds = cluster->allocateInstanceList(1, GetTypeDescriptor<PMeshInstanceBounds>(), 0);
    if (bounds == nullptr) return PE_OUT_OF_MEMORY;
    m_clusterObject = ::new (bounds->slot(0)) PMeshInstanceBounds(instance);
    return PE_NOERR;
}

// ---- Loading ----

PResult PSpriteCollection::checkLoadedMaps() {
    // Checks the stored counts and index map and rebuilds the reverse map from them. With a
    // maximum of 4, 2 live sprites, head 1 and map {0, 3, 1, 4}, the free walk goes 1, 3, 4 and
    // finds two free IDs; the live IDs 0 and 2 then take slots 0 and 1.
    const uint32_t max = m_maxSpriteCount;
    if (max > LARGEST_CAPACITY || m_indexMap.getCount() < max || m_currentSpriteCount > max ||
        m_nextAvailableSpriteID > max) {
        return PE_CORRUPT;
    }
    if (m_reverseIndexMap.resize(max) != PE_NOERR) return PE_OUT_OF_MEMORY;
    for (uint32_t& id : m_reverseIndexMap) id = NO_SPRITE;
    // The free IDs first: a free ID's entry may lie below the live count too.
    PArray<uint8_t> free;
    if (free.resize(max) != PE_NOERR) return PE_OUT_OF_MEMORY;
    const uint32_t freeCount = max - m_currentSpriteCount;
    uint32_t walked = 0;
    for (uint32_t id = m_nextAvailableSpriteID; id != max; id = m_indexMap[id]) {
        // An ID past the maximum would index outside the map, and one seen before means the list
        // runs in a circle. The count stops a list that is longer than the number of free IDs.
        if (id > max || free[id] != 0 || walked == freeCount) return PE_CORRUPT;
        free[id] = 1;
        ++walked;
    }
    // A list that ends early would leave IDs that are neither free nor live.
    if (walked != freeCount) return PE_CORRUPT;
    for (uint32_t id = 0; id < max; ++id) {
        if (free[id] != 0) continue;
        const uint32_t slot = m_indexMap[id];
        // Two IDs may not share a slot. As there are exactly as many IDs left as live slots,
        // passing this test for each of them also means that no live slot is without an ID.
        if (slot >= m_currentSpriteCount || m_reverseIndexMap[slot] != NO_SPRITE) return PE_CORRUPT;
        m_reverseIndexMap[slot] = id;
    }
    // The records are not stored: live sprites start from the defaults.
    return m_spriteStore.resize(max) == PE_NOERR ? PE_NOERR : PE_OUT_OF_MEMORY;
}

PResult PSpriteCollection::AfterLoad(PInstanceList* list) {
    for (uint32_t i = 0; i < list->m_count; ++i) {
        auto* collection = static_cast<PSpriteCollection*>(list->objectAtIndex(i));
        if (collection == nullptr) continue;
        collection->m_sprites = nullptr;  // a stored collection is never mapped
        // Comes before the other steps, which rely on the stored maximum. The first collection
        // that fails ends the load of the whole list.
        if (PResult result = collection->checkLoadedMaps(); result != PE_NOERR) return result;
        // Bound on the first upload: a load may run before there is a device.
        if (collection->m_maxSpriteCount != 0) {
            if (PResult result = collection->layOutInstanceDataBlock(); result != PE_NOERR) return result;
        }
        // Made in the collection's own cluster, they go with it: m_cluster stays null
        // so that the collection's destruction does not release them a second time.
        PCluster* cluster = collection->m_cluster != nullptr ? collection->m_cluster : list->m_cluster;
        if (PResult result = collection->createMeshInstance(cluster); result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

void RegisterSpriteCollectionClasses() {
    RegisterClasses({GetTypeDescriptor<PSpriteAttributes>(), GetTypeDescriptor<PSpriteCollection>()});
}

}  // namespace Zodiv::PSprite
