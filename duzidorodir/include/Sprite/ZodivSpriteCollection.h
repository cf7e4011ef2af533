#pragma once
// A sprite collection: up to a fixed number of textured, rotated sprites
// drawn as instances of one quad mesh. Each sprite is one record of twelve
// floats, copied as it stands into the instance data block of the
// collection's own segment, whose three streams the quads' material reads.
// Sprites are addressed by stable IDs; their records fill a dense run of
// slots that removal keeps dense by moving the last record into the hole.
//
// Changes happen between map and unmap; unmap writes the slot of the data
// block after its current one (once the draws that read it are played),
// sorted by depth when asked, and updates the draw bounds. Main thread only.
#include <cstdint>

#include "Geometry/ZodivMaterialSet.h"
#include "Rendering/D3D11/ZodivRenderingD3D11MeshSegment.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv {
class PCluster;
class PInstanceList;
}  // namespace Zodiv

namespace Zodiv::PGeometry {
class PMesh;
}

namespace Zodiv::PRendering {
class PMaterial;
class PMeshInstance;
class PMeshInstanceBounds;
class PTexture2D;
}  // namespace Zodiv::PRendering

namespace Zodiv::PSprite {

// One sprite, in the order the instance streams read it.
class PSpriteAttributes : public PBase {
    ZODIV_CLASS(PSpriteAttributes);

public:
    float m_posX = 0.0f;  // centre
    float m_posY = 0.0f;
    float m_sinPhi = 0.0f;
    float m_cosPhi = 1.0f;
    float m_uOrigin = 0.0f;  // texture rectangle, in texture-size units
    float m_vOrigin = 0.0f;
    float m_textureSizeX = 1.0f;
    float m_textureSizeY = 1.0f;
    float m_spriteSizeX = 100.0f;
    float m_spriteSizeY = 100.0f;
    float m_depth = -10.0f;  // the sort key
    float m_phi = 0.0f;      // radians
};
static_assert(sizeof(PSpriteAttributes) == 48 && alignof(PSpriteAttributes) == 4);

class PSpriteCollection : public PBase {
    ZODIV_CLASS(PSpriteCollection);

public:
    // Stride and streams of the instance data block.
    static constexpr uint32_t INSTANCE_STRIDE = 48;
    static constexpr uint32_t NO_SPRITE = 0xFFFFFFFFu;

    PSpriteCollection() = default;
    // Releases the mesh instance and its bounds through the cluster.
    ~PSpriteCollection();
    PSpriteCollection(const PSpriteCollection&) = delete;
    PSpriteCollection& operator=(const PSpriteCollection&) = delete;

    // Per-sprite setters: 9 when not mapped, 5 for an ID that is not live
    // (or at or above the maximum).
    PResult setPosition(uint32_t id, float x, float y);
    PResult setRotation(uint32_t id, float angle);
    PResult setSpriteSize(uint32_t id, float x, float y);
    PResult setDepth(uint32_t id, float depth);
    // Texels over the atlas texture's size; 21 without an atlas texture.
    PResult setSpriteTextureSize(uint32_t id, uint32_t width, uint32_t height);
    PResult setSpriteTextureOrigin(uint32_t id, uint32_t u, uint32_t v);
    PResult setSpriteTextureSizeNormalized(uint32_t id, float x, float y);
    PResult setSpriteTextureOriginNormalized(uint32_t id, float x, float y);
    PResult setSpriteAttributes(uint32_t id, PSpriteAttributes& attributes);

    uint32_t getMaxSpriteCount() const { return m_maxSpriteCount; }
    uint32_t getCurrentSpriteCount() const { return m_currentSpriteCount; }
    // Slots of the instance data block (at least 1); rebinds it. 3, with
    // nothing changed, for more than the render thread queues batches (16).
    PResult setBufferCount(uint32_t count);
    // Uploads the live records into the block's next slot and leaves the mapped state.
    PResult unmap();
    // Enters the mapped state (stays unmapped while there is no capacity).
    PResult map();
    // Frees every ID; the records stay as they are.
    PResult removeAllSprites();
    PResult removeSprite(uint32_t id);
    // The map entry below the live count (a free ID whose link is below it reads as live).
    bool isInCollection(uint32_t id) const;
    // A new ID, -1 when none can be had, -2 when the free-list head is out of range.
    int32_t addSprite();

    // The core of addSprite: 5 when full or not mapped.
    PResult allocateSprite(uint32_t* id);
    // Capacity n (not below the current one); new IDs continue the free list.
    // Sizes the instance data block and makes the mesh instance. 13 when out of memory.
    PResult setMaxSpriteCount(uint32_t n);
    // One instance data block of stride 48, max elements and three streams; bound.
    PResult rebuildInstanceDataBlock();

    // The loaded collections' checks and sizing: maps that hold fewer entries
    // than the maximum, a live count above it or a free list that does not
    // hold exactly the free IDs are refused (6).
    static PResult AfterLoad(PInstanceList* list);

    PRendering::PMeshInstance* m_spriteMeshInstance = nullptr;  // owned, an object of m_cluster
    bool m_sort = false;
    // Set by whoever makes the collection at run time, never the cluster that
    // holds the collection: that one destroys the two objects with it.
    PCluster* m_cluster = nullptr;
    PGeometry::PMesh* m_mesh = nullptr;  // the quad
    PRendering::PMeshInstanceBounds* m_clusterObject = nullptr;  // the instance's bounds, an object of m_cluster
    PGeometry::PMaterialSet m_quadMaterialSet;
    uint32_t m_maxSpriteCount = 0;
    uint32_t m_currentSpriteCount = 0;
    PGeometry::PMeshSegment m_instanceSegment;
    PRendering::PTexture2D* m_textureAtlas = nullptr;
    PSpriteAttributes* m_sprites = nullptr;  // while mapped: the first record of the store
    PRendering::PMaterial* m_material = nullptr;
    uint32_t m_nextAvailableSpriteID = 0;
    PArray<uint32_t> m_indexMap;         // by ID: the slot, or for a free ID the next free ID
    PArray<uint32_t> m_reverseIndexMap;  // by slot: the ID, NO_SPRITE for an empty slot
    PArray<PSpriteAttributes> m_spriteStore;

private:
    // The live record of an ID while mapped; 9 or 5 in result otherwise.
    PSpriteAttributes* liveRecord(uint32_t id, PResult* result);
    // The block's stride, count and streams; unbound when its size changed. 0, or 13.
    PResult layOutInstanceDataBlock();
    // The quad's mesh instance and its bounds in the cluster, once m_mesh is set.
    PResult createMeshInstance(PCluster* cluster);
    // Reverse map and store for the loaded maps; 6 when they disagree.
    PResult checkLoadedMaps();
};

// Member registration of the sprite classes, once (the engine's start).
void RegisterSpriteCollectionClasses();

}  // namespace Zodiv::PSprite
