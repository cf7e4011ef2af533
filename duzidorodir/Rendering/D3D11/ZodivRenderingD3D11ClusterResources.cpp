/*
 * Creates the Direct3D 11 buffers of a cluster's index and vertex blocks from bytes in its stream.
 * The index area is read first and the vertex area second, each whole into temporary memory; the
 * blocks of that kind then find their bytes in it by their stored offsets. The temporary memory is
 * freed at the end of its scope, once the buffers have taken their contents. The render-context
 * lock is held across both passes, and the first failure ends the load, leaving the blocks already
 * handled with their buffers.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11ClusterResources.h"

#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationStream.h"
#include "ZodivMemory.h"

namespace Zodiv::PRendering {

namespace {

// Climbs the parent chain from c, so a class counts as deriving from itself; a null c gives false.
bool IsOrDerivesFrom(const PClassDescriptor* c, const PClassDescriptor* base) {
    for (; c != nullptr; c = c->getParent()) {
        if (c == base) return true;
    }
    return false;
}

// Every live object of the cluster whose class is T or derives from it, list
// by list, in slot order; stops at the first failure.
template <class T, class Visit>
PResult ForEachObject(PCluster& cluster, Visit visit) {
    PClassDescriptor* const base = GetTypeDescriptor<T>();
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        // The class belongs to the list, so one test decides for all its slots.
        if (list->m_liveCount == 0 || !IsOrDerivesFrom(list->m_classDescriptor, base)) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            void* object = list->objectAtIndex(i);
            if (object == nullptr) continue;
            if (PResult result = visit(*static_cast<T*>(object)); result != PE_NOERR) return result;
        }
    }
    return PE_NOERR;
}

// One data area read into a 16-byte-aligned block, freed with it.
class PDataArea {
public:
    ~PDataArea() { FreeMemory(m_data); }
    PResult read(PSerialization::PStreamReader& stream, uint32_t size) {
        // Call once per object: a second read would overwrite the pointer to the first block
        // without freeing it.
        m_size = size;
        m_data = static_cast<uint8_t*>(AllocateAlignedMemory(size, 16));
        if (m_data == nullptr) return PE_OUT_OF_MEMORY;
        return stream.read(m_data, size) == PE_NOERR ? PE_NOERR : PE_UNKNOWN_ERROR;
    }
    // A block's bytes must lie inside the area: a corrupt offset never reads past it.
    bool holds(uint32_t offset, uint32_t size) const { return uint64_t(offset) + size <= m_size; }
    const uint8_t* data() const { return m_data; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

}  // namespace

PResult CreateClusterResources(PSerialization::PBinary::PD3D11LoadContext& context,
                               PSerialization::PStreamReader& stream, PCluster& cluster) {
    if (context.m_indexDataSize == 0 && context.m_vertexDataSize == 0 && context.m_textureDataSize == 0) {
        return PE_NOERR;
    }
    PRenderContextLock lock;
    if (context.m_indexDataSize != 0) {
        PDataArea area;
        if (PResult result = area.read(stream, context.m_indexDataSize); result != PE_NOERR) return result;
        PResult result = ForEachObject<PGeometry::PIndexDataBlockD3D11>(cluster, [&](auto& block) -> PResult {
            // In a 100-byte area, offset 96 with size 4 passes (100 <= 100) and offset 96 with
            // size 8 fails (104).
            if (!area.holds(block.m_offsetInIndexBuffer, block.m_dataSize)) return PE_CORRUPT;
            const PResult created = block.createFromClusterData(area.data());
            // The block's own buffer starts with its bytes, and mapping and drawing add this
            // offset, so the position in the area must not survive.
            block.m_offsetInIndexBuffer = 0;
            return created;
        });
        if (result != PE_NOERR) return result;
    }
    if (context.m_vertexDataSize != 0) {
        PDataArea area;
        if (PResult result = area.read(stream, context.m_vertexDataSize); result != PE_NOERR) return result;
        PResult result = ForEachObject<PGeometry::PDataBlockD3D11>(cluster, [&](auto& block) -> PResult {
            if (!area.holds(block.m_offsetInVertexBuffer, block.m_dataSize)) return PE_CORRUPT;
            const PResult created = block.createFromClusterData(area.data());
            block.m_offsetInVertexBuffer = 0;
            return created;
        });
        if (result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

}  // namespace Zodiv::PRendering
