#pragma once
// Geometry produced anew on the CPU for every draw, into the render
// interface's dynamic buffers. The base describes the layout (which streams
// each segment has, how many elements and indices it produces), turns a
// segment's streams into data blocks, places them and issues the draw; the
// subclass generates the data and supplies its own instance class.
#include <cstdint>

#include "Geometry/ZodivMesh.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv {
class PCluster;
namespace PRendering {
class PDynamicMeshInstance;
class PRenderInterface;
class PStreamInputLayoutD3D11;
}  // namespace PRendering
}  // namespace Zodiv

namespace Zodiv::PGeometry {

class alignas(16) PDynamicMesh : public PBase {
    ZODIV_CLASS(PDynamicMesh);

public:
    class PDynamicSegmentDesc : public PBase {
        ZODIV_CLASS(PDynamicSegmentDesc);

    public:
        uint32_t m_startStreamIndex = 0;  // in m_dynamicStreams
        uint32_t m_streamCount = 0;
        uint32_t m_elementCount = 0;  // per data block; 0: no blocks are made
        int32_t m_indexCount = 0;     // n: n 32-bit indices, -n: n 16-bit ones, 0: none
    };

    PDynamicMesh() = default;
    PDynamicMesh(const PDynamicMesh&) = delete;
    PDynamicMesh& operator=(const PDynamicMesh&) = delete;
    virtual ~PDynamicMesh() = default;

    // The given instance unchanged; else a new one of the subclass's class in the cluster (null on failure).
    virtual PBase* createInstance(PCluster* cluster, PRendering::PDynamicMeshInstance* instance) = 0;
    // Places the segment's blocks in the dynamic buffers and has the subclass
    // generate them from the draw's job (its preprocess data); the handle for
    // waitForSegment and the instance count of an instanced draw (0 without
    // per-instance data). 13 when they do not fit, with nothing generated.
    virtual PResult bindVertexStreams(PRendering::PRenderInterface* renderInterface, uint32_t unused, void** handle,
                                      uint32_t* instanceCount, uint32_t segment,
                                      PRendering::PDynamicMeshInstance* instance, void* job,
                                      PArray<PDataBlock>& blocks, PIndexDataBlockD3D11* indices);
    // The render interface's answer: false for a primitive type without topology.
    virtual bool draw(PRendering::PRenderInterface* renderInterface, uint32_t unused, const PMeshSegment* segment,
                      PArray<PDataBlock>& blocks, PIndexDataBlockD3D11* indices, uint16_t buffer);
    virtual bool drawInstanced(PRendering::PRenderInterface* renderInterface, uint32_t unused,
                               const PMeshSegment* segment, PArray<PDataBlock>& blocks, PIndexDataBlockD3D11* indices,
                               uint16_t buffer, uint32_t instanceCount);
    // Fills the used blocks (null entries are not used) and the index block
    // from the draw's job, or starts doing so; a handle for waitForSegment, or null.
    virtual void* generateSegment(uint32_t segment, PRendering::PDynamicMeshInstance* instance, void* job,
                                  PDataBlock** blocks, PIndexDataBlockD3D11* indices) = 0;
    // The same; when the data is complete, value is stored into counter.
    virtual void* generateSegmentAndSignal(uint32_t segment, PRendering::PDynamicMeshInstance* instance, void* job,
                                           PDataBlock** blocks, PIndexDataBlockD3D11* indices, int32_t* counter,
                                           int32_t value) = 0;
    virtual void waitForSegment(void* handle) = 0;

    // Streams at offset 0 start a block: the blocks the segment needs.
    uint32_t getSegmentDataBlockCount(uint32_t segment) const;
    // Constructs the segment's blocks in `storage`, each referring to its
    // streams; a block the shader reads (one of its streams has a type among
    // the inputs) is sized for the segment and listed in `pointers`, any
    // other is left empty with a null entry. The number of blocks.
    uint32_t createSegmentDataBlocks(const PRendering::PStreamInputLayoutD3D11* inputs, uint32_t segment,
                                     PDataBlock* storage, PDataBlock** pointers);
    // Returns once m_busyCount is 0 or below, looking every millisecond.
    void waitUntilIdle() const;
    // What a copy takes over: the mesh, and both lists duplicated. The count of
    // draws in use stays this mesh's own (a copy has none pending). False when
    // a list could not be duplicated.
    bool copyGeometryFrom(const PDynamicMesh& source);
    // For the subclasses' load checks: null when every segment's streams lie
    // within m_dynamicStreams and its first stream opens a data block (offset
    // 0), as the block count and the block construction both assume; else
    // what is wrong.
    const char* checkSegmentStreams() const;

    PMesh* m_mesh = nullptr;  // segments and materials the geometry is drawn with; not owned
    PArray<PVertexStream, 8> m_dynamicStreams;  // every segment's streams, segment after segment
    PArray<PDynamicSegmentDesc> m_segments;
    int32_t m_busyCount = 0;  // above 0 while the mesh is in use elsewhere
};

// Member registration of segment descriptions and dynamic meshes, once.
void RegisterDynamicMeshClasses();

}  // namespace Zodiv::PGeometry
