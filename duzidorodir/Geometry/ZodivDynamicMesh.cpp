// Dynamic meshes: the layout of their blocks, placement in the dynamic
// buffers and the draws, around the generation their subclasses supply.
#include "Geometry/ZodivDynamicMesh.h"

#include <atomic>
#include <new>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Rendering/D3D11/ZodivRenderingD3D11InputLayout.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "ZodivDataType.h"
#include "ZodivThread.h"

namespace Zodiv::PGeometry {

// A segment owns no streams: it names a run of the mesh's m_dynamicStreams by its start and count.
ZODIV_DEFINE_CLASS(PClassDescriptorConcrete, PDynamicMesh::PDynamicSegmentDesc, "PDynamicSegmentDesc", PBase) {
    ZODIV_MEMBER(m_startStreamIndex, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_streamCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_elementCount, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_indexCount, PCLASSMEMBER_HIDDEN);
}

// Abstract, because the vertex data itself comes from generateSegment in a subclass.
ZODIV_ABSTRACT_CLASS(PDynamicMesh, PBase) {
    ZODIV_MEMBER(m_dynamicStreams, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_segments, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_mesh, PCLASSMEMBER_HIDDEN);
}

// Descriptors that already have their members are skipped, so repeated calls do no harm.
void RegisterDynamicMeshClasses() {
    for (PClassDescriptor* descriptor :
         {GetTypeDescriptor<PDynamicMesh::PDynamicSegmentDesc>(), GetTypeDescriptor<PDynamicMesh>()})
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

// A stream at offset 0 opens a new block and the ones after it share its elements: offsets 0, 12,
// 24, 0 make two blocks. Storage for createSegmentDataBlocks is sized by this count.
uint32_t PDynamicMesh::getSegmentDataBlockCount(uint32_t segment) const {
    const PDynamicSegmentDesc& desc = m_segments[segment];
    uint32_t blocks = 0;
    for (uint32_t i = 0; i < desc.m_streamCount; ++i)
        if (m_dynamicStreams[desc.m_startStreamIndex + i].m_offset == 0) ++blocks;
    return blocks;
}

namespace {

// Without an input layout nothing counts as read, so each block of the segment is then left
// unused.
bool ShaderReads(const PRendering::PStreamInputLayoutD3D11* inputs, const PRenderDataType* type) {
    if (!inputs) return false;
    for (const PRendering::PStreamInputDescD3D11& input : inputs->m_streams)
        if (input.m_renderType == type) return true;
    return false;
}

}  // namespace

// Splits the segment's streams into blocks and returns how many it built. Both storage and
// pointers need room for getSegmentDataBlockCount entries, and storage must be raw memory, as the
// blocks are constructed in place.
uint32_t PDynamicMesh::createSegmentDataBlocks(const PRendering::PStreamInputLayoutD3D11* inputs, uint32_t segment,
                                               PDataBlock* storage, PDataBlock** pointers) {
    const PDynamicSegmentDesc& desc = m_segments[segment];
    PVertexStream* streams = m_dynamicStreams.getData() + desc.m_startStreamIndex;
    uint32_t groups = 0;
    for (uint32_t first = 0; first < desc.m_streamCount;) {
        // A group runs on over the streams that lie inside the same element.
        uint32_t end = first + 1;
        while (end < desc.m_streamCount && streams[end].m_offset != 0) ++end;
        // Constructed even if the shader turns out not to read it, so all returned entries of
        // storage are live objects.
        PDataBlock* block = ::new (static_cast<void*>(storage + groups)) PDataBlock();
        block->m_memoryType = PDATA_MEMORY_DYNAMIC_MESH;
        // The block points into the mesh's own stream array, so that array must not be resized
        // while the block is in use.
        block->setStreams(streams + first, int32_t(end - first));
        bool used = false;
        for (uint32_t i = first; i < end && !used; ++i) used = ShaderReads(inputs, streams[i].m_renderDataType);
        if (used) {
            const PVertexStream& last = streams[end - 1];
            // The stride runs to the end of the last stream: offset 24 with a type of 8 bytes
            // gives 32. This relies on the last stream of a group having the highest offset.
            block->m_stride = last.m_offset + PRendering::GetDataTypeSize(last.m_type);
            block->m_elementCount = desc.m_elementCount;
            block->m_dataSize = block->m_elementCount * block->m_stride;
            block->m_accessState = PDATA_ACCESS_JOB;
            block->m_cpuData = nullptr;
        }
        // An unused block keeps its slot as null, so the positions of the later blocks do not
        // shift.
        pointers[groups++] = used ? block : nullptr;
        first = end;
    }
    return groups;
}

// Places the blocks in the buffers first and starts the generation afterwards, since the generator
// is handed the placed blocks. On an early return the handle is null and the instance count is 0.
PResult PDynamicMesh::bindVertexStreams(PRendering::PRenderInterface* renderInterface, uint32_t, void** handle,
                                        uint32_t* instanceCount, uint32_t segment,
                                        PRendering::PDynamicMeshInstance* instance, void* job,
                                        PArray<PDataBlock>& blocks, PIndexDataBlockD3D11* indices) {
    *handle = nullptr;
    *instanceCount = 0;
    const uint32_t count = blocks.getCount();
    if (count != 0) {
        const PResult placed = renderInterface->setVertexBuffers(0, blocks.getData(), count, indices);
        if (placed != PE_NOERR) return placed;
    }
    // The blocks with data, and the first of them whose stream at the same
    // position of the segment's streams is per instance.
    PArray<PDataBlock*> listed;
    if (count != 0 && listed.resize(count) != PE_NOERR) return PE_OUT_OF_MEMORY;
    const PDynamicSegmentDesc& desc = m_segments[segment];
    PDataBlock* instanceBlock = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        // Blocks without data, such as those the shader does not read, are listed as null. Their
        // slots remain, so the generator can still go by position.
        listed[i] = blocks[i].m_dataSize != 0 ? &blocks[i] : nullptr;
        if (!listed[i] || instanceBlock) continue;
        const PRenderDataType* type = m_dynamicStreams[desc.m_startStreamIndex + i].m_renderDataType;
        if (type && type->isPerInstance()) instanceBlock = listed[i];
    }
    *handle = generateSegment(segment, instance, job, listed.getData(), indices);
    // Stays 0 when no block is per instance.
    if (instanceBlock) *instanceCount = instanceBlock->m_elementCount;
    return PE_NOERR;
}

namespace {

// The index block's count, else that of the first block that has elements.
uint32_t ElementCount(const PArray<PDataBlock>& blocks, const PIndexDataBlockD3D11* indices) {
    // The index count wins, even when it is 0; the blocks are asked only when there is no index
    // block at all.
    if (indices) return indices->m_elementCount;
    for (const PDataBlock& block : blocks)
        if (block.m_elementCount != 0) return block.m_elementCount;
    return 0;
}

}  // namespace

// The buffer argument matters only for indexed draws; the others start at vertex 0.
bool PDynamicMesh::draw(PRendering::PRenderInterface* renderInterface, uint32_t, const PMeshSegment* segment,
                        PArray<PDataBlock>& blocks, PIndexDataBlockD3D11* indices, uint16_t buffer) {
    const uint32_t count = ElementCount(blocks, indices);
    if (indices) return renderInterface->drawIndexed(uint32_t(segment->m_primitiveType), count, indices, buffer);
    return renderInterface->draw(uint32_t(segment->m_primitiveType), 0, count);
}

// Without indices the vertex count comes from the first block that has elements, so a per-vertex
// block has to come before the per-instance one.
bool PDynamicMesh::drawInstanced(PRendering::PRenderInterface* renderInterface, uint32_t, const PMeshSegment* segment,
                                 PArray<PDataBlock>& blocks, PIndexDataBlockD3D11* indices, uint16_t buffer,
                                 uint32_t instanceCount) {
    const uint32_t count = ElementCount(blocks, indices);
    if (indices)
        return renderInterface->drawIndexedInstanced(uint32_t(segment->m_primitiveType), count, indices, buffer,
                                                     instanceCount);
    return renderInterface->drawInstanced(uint32_t(segment->m_primitiveType), 0, count, instanceCount);
}

void PDynamicMesh::waitUntilIdle() const {
    // The counter is a plain integer, so other threads must also change it through atomic access
    // while this wait runs. The const_cast only serves the atomic view, which is just read.
    // Returning means the count was seen at zero or below; it does not keep new work from
    // starting.
    std::atomic_ref<int32_t> busy(const_cast<int32_t&>(m_busyCount));
    while (busy.load() > 0) SleepMilliseconds(1);
}

// The array assignments report nothing here, so the counts are compared afterwards: false means an
// array did not arrive whole and the mesh should not be used.
bool PDynamicMesh::copyGeometryFrom(const PDynamicMesh& source) {
    m_mesh = source.m_mesh;
    m_dynamicStreams = source.m_dynamicStreams;
    m_segments = source.m_segments;
    return m_dynamicStreams.getCount() == source.m_dynamicStreams.getCount() &&
           m_segments.getCount() == source.m_segments.getCount();
}

// A first stream at another offset would make one block more than the count
// says, and the blocks are built into storage sized by the count.
const char* PDynamicMesh::checkSegmentStreams() const {
    // Returns the reason for the first bad segment, or null when all of them pass.
    for (const PDynamicSegmentDesc& desc : m_segments) {
        // Added in 64 bits: a start of 4294967295 with 2 streams would wrap to 1 in 32 bits and
        // pass. This test must come first, as the next one indexes the array.
        if (uint64_t(desc.m_startStreamIndex) + desc.m_streamCount > m_dynamicStreams.getCount())
            return "a segment's streams run past the mesh's streams";
        if (desc.m_streamCount != 0 && m_dynamicStreams[desc.m_startStreamIndex].m_offset != 0)
            return "a segment's first stream does not open a data block";
    }
    return nullptr;
}

}  // namespace Zodiv::PGeometry
