// Draws, dispatches and the shared buffers of geometry rebuilt every frame.
// Draws run on the render thread inside a played batch, which holds the
// render-context lock; the operations here take it too (it is recursive), so
// they are safe from any thread.
#include <atomic>
#include <cstring>

#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "ZodivMemory.h"
#include "ZodivPrint.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PRendering {

using namespace platform::d3d11;
using PGeometry::PDataBlock;
using PGeometry::PIndexDataBlockD3D11;

namespace {

// Shared by all threads. The exchange in TopologyOf returns the old value, so just one caller sees
// false and prints the warning.
std::atomic<bool> g_fanReported{false};

// The topology of an engine primitive type; undefined when it has none.
D3D11_PRIMITIVE_TOPOLOGY TopologyOf(uint32_t primitiveType) {
    switch (primitiveType) {
        case 0:
        case 5:
            return D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
        case 1:
            return D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
        case 2:
            return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
        case 3:
            return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
        case 4:
            // Direct3D 11 has no fans; a strip is the nearest, told once.
            if (!g_fanReported.exchange(true)) PrintTTY(PTTY_WARNING, "FAN_NOT_SUPPORTED");
            return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
        default:
            // The draw methods take this as a refusal and return false before they touch the
            // context.
            return D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    }
}

// Rounds 20 up to 32 and leaves 32 as it is. The sum is 64 bits wide, so a size just below 4 GiB
// grows to 4 GiB instead of wrapping to 0.
uint64_t RoundUp16(uint64_t size) { return (size + 15) & ~uint64_t(15); }

// Puts a shared buffer into a block's slot, holding a reference of the
// block's own so that unbinding the block releases just that.
void PlaceBuffer(ID3D11Buffer*& slotBuffer, ID3D11Buffer* shared) {
    // The new reference is taken before the old one is dropped: when the slot already holds this
    // same buffer, releasing first could destroy it.
    if (shared != nullptr) shared->AddRef();
    ReleaseAndClear(slotBuffer);
    slotBuffer = shared;
}

template <class Slot>
Slot* CurrentSlot(PSharray<Slot>& slots, uint32_t current) {
    // Returns null for an index beyond the slots; the callers test for that and then skip what
    // belongs to the slot.
    return current < slots.getCount() ? &slots[current] : nullptr;
}

}  // namespace

// ---- Draws ----

bool PRenderInterface::draw(uint32_t primitiveType, uint32_t firstVertex, uint32_t vertexCount) {
    const D3D11_PRIMITIVE_TOPOLOGY topology = TopologyOf(primitiveType);
    if (topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED) return false;
    // An empty draw counts as done, even without a context. An unknown primitive type has been
    // refused before this point.
    if (vertexCount == 0) return true;
    PRenderContextLock lock;
    if (m_context == nullptr) return false;
    m_context->IASetPrimitiveTopology(topology);
    m_context->Draw(vertexCount, firstVertex);
    return true;
}

bool PRenderInterface::drawInstanced(uint32_t primitiveType, uint32_t firstVertex, uint32_t vertexCount,
                                     uint32_t instanceCount) {
    const D3D11_PRIMITIVE_TOPOLOGY topology = TopologyOf(primitiveType);
    if (topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED) return false;
    if (vertexCount == 0 || instanceCount == 0) return true;
    PRenderContextLock lock;
    if (m_context == nullptr) return false;
    m_context->IASetPrimitiveTopology(topology);
    // Direct3D takes both counts first and the start vertex after them, unlike this method's own
    // parameters. Instances start at 0.
    m_context->DrawInstanced(vertexCount, instanceCount, firstVertex, 0);
    return true;
}

namespace {

// The block's slot buffer when it is bound, else none; 32-bit indices for
// type 8, 16-bit for every other type.
void SetIndexBuffer(ID3D11DeviceContext* context, const PIndexDataBlockD3D11* indices, uint32_t slot) {
    ID3D11Buffer* buffer = nullptr;
    DXGI_FORMAT format = DXGI_FORMAT_R16_UINT;
    uint32_t offset = 0;
    if (indices != nullptr) {
        // The slot comes from the caller and is not the block's current one, so a draw can name
        // the slot it was recorded for even after a later write has moved the block on.
        if (indices->isBound() && slot < indices->m_buffers.getCount()) buffer = indices->m_buffers[slot].m_buffer;
        if (indices->m_type == PGeometry::PINDEX_TYPE_32) format = DXGI_FORMAT_R32_UINT;
        // A byte offset: 0 for a block with a buffer of its own, or the block's place in a shared
        // buffer after setVertexBuffers.
        offset = indices->m_offsetInIndexBuffer;
    }
    context->IASetIndexBuffer(buffer, format, offset);
}

}  // namespace

bool PRenderInterface::drawIndexed(uint32_t primitiveType, uint32_t indexCount, const PIndexDataBlockD3D11* indices,
                                   uint32_t slot) {
    const D3D11_PRIMITIVE_TOPOLOGY topology = TopologyOf(primitiveType);
    if (topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED) return false;
    PRenderContextLock lock;
    if (m_context == nullptr) return false;
    m_context->IASetPrimitiveTopology(topology);
    SetIndexBuffer(m_context, indices, slot);
    // The start index stays 0 because the block's position is already in the offset given to
    // IASetIndexBuffer. A missing or unbound block leaves no index buffer set, but the draw is
    // still issued.
    m_context->DrawIndexed(indexCount, 0, 0);
    return true;
}

bool PRenderInterface::drawIndexedInstanced(uint32_t primitiveType, uint32_t indexCount,
                                            const PIndexDataBlockD3D11* indices, uint32_t slot,
                                            uint32_t instanceCount) {
    const D3D11_PRIMITIVE_TOPOLOGY topology = TopologyOf(primitiveType);
    if (topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED) return false;
    PRenderContextLock lock;
    if (m_context == nullptr) return false;
    m_context->IASetPrimitiveTopology(topology);
    SetIndexBuffer(m_context, indices, slot);
    // The last three zeros are the start index, the base vertex and the start instance.
    m_context->DrawIndexedInstanced(indexCount, instanceCount, 0, 0, 0);
    return true;
}

namespace {

// Arguments compute passes wrote reach the buffer the draw reads.
void TakePendingArguments(PIndirectArgsBufferD3D11* arguments) {
    // Clearing the mark after the update means that further draws with the same arguments do not
    // copy them again.
    if (arguments->m_copyPending == 0) return;
    arguments->updateArgumentBuffer();
    arguments->m_copyPending = 0;
}

}  // namespace

bool PRenderInterface::drawInstancedIndirect(uint32_t primitiveType, PIndirectArgsBufferD3D11* arguments) {
    const D3D11_PRIMITIVE_TOPOLOGY topology = TopologyOf(primitiveType);
    if (topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED) return false;
    PRenderContextLock lock;
    if (m_context == nullptr || arguments == nullptr) return false;
    m_context->IASetPrimitiveTopology(topology);
    // Has to come before the draw, which takes its vertex and instance counts from
    // m_argumentBuffer on the GPU.
    TakePendingArguments(arguments);
    m_context->DrawInstancedIndirect(arguments->m_argumentBuffer, 0);
    return true;
}

bool PRenderInterface::drawIndexedInstancedIndirect(uint32_t primitiveType, PIndirectArgsBufferD3D11* arguments,
                                                    const PIndexDataBlockD3D11* indices, uint32_t slot) {
    const D3D11_PRIMITIVE_TOPOLOGY topology = TopologyOf(primitiveType);
    if (topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED) return false;
    PRenderContextLock lock;
    if (m_context == nullptr || arguments == nullptr) return false;
    m_context->IASetPrimitiveTopology(topology);
    SetIndexBuffer(m_context, indices, slot);
    // The index buffer and the arguments are independent of each other, but both must be in place
    // before the indirect draw is issued.
    TakePendingArguments(arguments);
    m_context->DrawIndexedInstancedIndirect(arguments->m_argumentBuffer, 0);
    return true;
}

PResult PRenderInterface::dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) {
    PRenderContextLock lock;
    // Without a context the dispatch is passed over and still reported as success, whereas the
    // draws return false.
    if (m_context != nullptr) m_context->Dispatch(groupsX, groupsY, groupsZ);
    return PE_NOERR;
}

// ---- Shared buffers ----

void PDynamicBuffers::release() {
    // Everything is cleared as well as released, because the create methods skip whatever is not
    // null. Blocks placed by setVertexBuffers hold references to the buffers but merely borrow the
    // views and the CPU memory, so they must not use those after this.
    for (int set = 0; set < 2; ++set) {
        ReleaseAndClear(m_vertexViews[set]);
        ReleaseAndClear(m_indexViews[set]);
        ReleaseAndClear(m_vertexBuffers[set]);
        ReleaseAndClear(m_indexBuffers[set]);
        FreeMemory(m_vertexCpu[set]);
        FreeMemory(m_indexCpu[set]);
        m_vertexCpu[set] = m_indexCpu[set] = nullptr;
        m_usedVertexBytes[set] = m_usedIndexBytes[set] = 0;
    }
}

namespace {

PResult CreateSharedBuffer(ID3D11Device* device, uint32_t width, D3D11_USAGE usage, uint32_t bind, uint32_t cpu,
                           uint32_t misc, ID3D11Buffer** buffer) {
    // A buffer that exists is kept whatever its width, so a repeated call makes just the missing
    // ones. For a new capacity to take effect, the old buffers have to be released first.
    if (*buffer != nullptr) return PE_NOERR;
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = width;
    desc.Usage = usage;
    desc.BindFlags = bind;
    desc.CPUAccessFlags = cpu;
    desc.MiscFlags = misc;
    if (device == nullptr || device->CreateBuffer(&desc, nullptr, buffer) != S_OK || *buffer == nullptr) {
        *buffer = nullptr;
        return PE_UNKNOWN_ERROR;
    }
    return PE_NOERR;
}

// A raw view of elements 32-bit words from the buffer's start.
PResult CreateRawView(ID3D11Device* device, ID3D11Buffer* buffer, uint32_t elements,
                      ID3D11UnorderedAccessView** view) {
    // As with the buffers, a view that exists is kept, so creation can be taken up again after a
    // partial failure.
    if (*view != nullptr) return PE_NOERR;
    D3D11_UNORDERED_ACCESS_VIEW_DESC desc = {};
    desc.Format = DXGI_FORMAT_R32_TYPELESS;
    desc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    desc.Buffer.FirstElement = 0;
    desc.Buffer.NumElements = elements;
    desc.Buffer.Flags = D3D11_BUFFER_UAV_FLAG_RAW;
    if (device->CreateUnorderedAccessView(buffer, &desc, view) != S_OK || *view == nullptr) {
        *view = nullptr;
        return PE_UNKNOWN_ERROR;
    }
    return PE_NOERR;
}

}  // namespace

PResult PRenderInterface::createDynamicBuffers(ID3D11Device* device, uint32_t vertexCapacity,
                                               uint32_t indexCapacity) {
    PDynamicBuffers& b = m_dynamicBuffers;
    // A capacity of 0 selects the built-in default.
    b.m_vertexCapacity = vertexCapacity != 0 ? vertexCapacity : PDYNAMIC_VERTEX_CAPACITY;
    b.m_indexCapacity = indexCapacity != 0 ? indexCapacity : PDYNAMIC_INDEX_CAPACITY;
    PRenderContextLock lock;
    for (int set = 0; set < 2; ++set) {
        // Two sets are made so that one can be filled while draws still read the other. Each index
        // buffer is 16 bytes longer than its capacity.
        if (CreateSharedBuffer(device, b.m_vertexCapacity, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER,
                               D3D11_CPU_ACCESS_WRITE, 0, &b.m_vertexBuffers[set]) != PE_NOERR ||
            CreateSharedBuffer(device, b.m_indexCapacity + 16, D3D11_USAGE_DYNAMIC, D3D11_BIND_INDEX_BUFFER,
                               D3D11_CPU_ACCESS_WRITE, 0, &b.m_indexBuffers[set]) != PE_NOERR) {
            return PE_UNKNOWN_ERROR;
        }
    }
    for (int set = 0; set < 2; ++set) {
        // These copies are where the blocks' data is written before uploadDynamicBuffers moves it
        // to the GPU. Their 16-byte alignment, together with offsets rounded to 16, keeps each
        // block's start aligned too.
        if (b.m_vertexCpu[set] == nullptr) b.m_vertexCpu[set] = AllocateAlignedMemory(b.m_vertexCapacity, 16);
        if (b.m_indexCpu[set] == nullptr) b.m_indexCpu[set] = AllocateAlignedMemory(b.m_indexCapacity + 16, 16);
        if (b.m_vertexCpu[set] == nullptr || b.m_indexCpu[set] == nullptr) return PE_OUT_OF_MEMORY;
    }
    return PE_NOERR;
}

PResult PRenderInterface::createGpuWritableBuffers(ID3D11Device* device, uint32_t capacityA, uint32_t capacityB) {
    PDynamicBuffers& b = m_gpuWritableBuffers;
    b.m_vertexCapacity = capacityA != 0 ? capacityA : PDYNAMIC_VERTEX_CAPACITY;
    b.m_indexCapacity = capacityB != 0 ? capacityB : PDYNAMIC_INDEX_CAPACITY;
    PRenderContextLock lock;
    for (int set = 0; set < 2; ++set) {
        // Default usage with no CPU access: shaders write these buffers through the raw views
        // below, so unlike the dynamic ones they get no CPU copies.
        if (CreateSharedBuffer(device, b.m_vertexCapacity, D3D11_USAGE_DEFAULT,
                               D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_UNORDERED_ACCESS, 0,
                               D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS, &b.m_vertexBuffers[set]) != PE_NOERR ||
            CreateSharedBuffer(device, b.m_indexCapacity + 16, D3D11_USAGE_DEFAULT,
                               D3D11_BIND_INDEX_BUFFER | D3D11_BIND_UNORDERED_ACCESS, 0,
                               D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS, &b.m_indexBuffers[set]) != PE_NOERR) {
            return PE_UNKNOWN_ERROR;
        }
    }
    // The 16 bytes behind the index capacity lie outside the index views.
    for (int set = 0; set < 2; ++set) {
        D3D11_BUFFER_DESC desc = {};
        b.m_vertexBuffers[set]->GetDesc(&desc);
        // The vertex view spans the whole buffer, the index view just the capacity: with an index
        // capacity of 1024 the buffer has 1040 bytes and the view 256 words, or 1024 bytes.
        if (CreateRawView(device, b.m_vertexBuffers[set], desc.ByteWidth / 4, &b.m_vertexViews[set]) != PE_NOERR ||
            CreateRawView(device, b.m_indexBuffers[set], b.m_indexCapacity / 4, &b.m_indexViews[set]) != PE_NOERR) {
            return PE_UNKNOWN_ERROR;
        }
    }
    return PE_NOERR;
}

PResult PRenderInterface::createGeometryBuffers() {
    // If the second step fails, the dynamic buffers made here stay until releaseGeometryBuffers.
    if (PResult result = createDynamicBuffers(m_device, m_dynamicVertexSize, m_dynamicIndexSize); result != PE_NOERR) {
        return result;
    }
    return createGpuWritableBuffers(m_device, m_writableSizeA, m_writableSizeB);
}

void PRenderInterface::releaseGeometryBuffers() {
    m_dynamicBuffers.release();
    m_gpuWritableBuffers.release();
    m_currentDynamicSet = 0;
}

PResult PRenderInterface::selectDynamicSet(uint32_t set) {
    if (set > 1) return PE_OUT_OF_RANGE;
    // Starts the set afresh: both kinds of buffer are filled from the beginning again, so blocks
    // placed in this set earlier lose their bytes to the next ones. Draws that still read the set
    // must be finished by then.
    m_currentDynamicSet = set;
    for (PDynamicBuffers* b : {&m_dynamicBuffers, &m_gpuWritableBuffers}) {
        b->m_usedVertexBytes[set] = 0;
        b->m_usedIndexBytes[set] = 0;
    }
    return PE_NOERR;
}

PResult PRenderInterface::setVertexBuffers(uint32_t kind, PDataBlock* blocks, uint32_t count,
                                           PIndexDataBlockD3D11* indices) {
    PDynamicBuffers& b = kind == 0 ? m_dynamicBuffers : m_gpuWritableBuffers;
    const uint32_t s = m_currentDynamicSet;
    uint64_t needed = 0;
    // The space is checked before any block is changed, so a call that does not fit leaves them
    // all as they were. Blocks of 100 and 20 bytes need 112 + 32 = 144.
    for (uint32_t i = 0; i < count; ++i) needed += RoundUp16(blocks[i].m_dataSize);
    if (b.m_vertexCapacity < needed + b.m_usedVertexBytes[s]) return PE_OUT_OF_MEMORY;
    const uint64_t indexBytes = indices != nullptr ? RoundUp16(indices->m_dataSize) : 0;
    if (b.m_indexCapacity < indexBytes + b.m_usedIndexBytes[s]) return PE_OUT_OF_MEMORY;

    // Runs through the shared vertex buffer: with 64 bytes in use, blocks of 100 and 20 bytes land
    // at 64 and 176, and 208 are in use afterwards.
    uint32_t e = b.m_usedVertexBytes[s];
    for (uint32_t i = 0; i < count; ++i) {
        PDataBlock& block = blocks[i];
        PGeometry::PDataBlockBufferD3D11* slot = CurrentSlot(block.m_buffers, block.m_currentBuffer);
        // An empty block takes no space and keeps its slot and offset; for kind 1 it is still
        // marked as bound.
        if (block.m_dataSize == 0) {
            if (kind == 1) block.m_flags |= PGeometry::PDATA_BLOCK_BOUND;
            continue;
        }
        if (slot != nullptr) PlaceBuffer(slot->m_buffer, b.m_vertexBuffers[s]);
        if (b.m_vertexBuffers[s] != nullptr && slot != nullptr) block.m_flags |= PGeometry::PDATA_BLOCK_BOUND;
        // The offset is what map and the draws use to find the block inside the shared buffer.
        block.m_offsetInVertexBuffer = e;
        if (kind == 0) {
            // The same offset is used in the CPU copy and in the GPU buffer, so one straight copy
            // of the used bytes puts each block in its place.
            block.m_cpuData = b.m_vertexCpu[s] ? static_cast<uint8_t*>(b.m_vertexCpu[s]) + e : nullptr;
            block.m_accessState = block.m_cpuData ? PGeometry::PDATA_ACCESS_IDLE : PGeometry::PDATA_ACCESS_JOB;
        } else {
            // There is no CPU memory behind these blocks. The value is merely not null and must
            // never be dereferenced.
            block.m_cpuData = reinterpret_cast<void*>(uintptr_t(1));
            block.m_accessState = PGeometry::PDATA_ACCESS_IDLE;
            // Lent without a reference, which fits ReleaseSlots leaving this view alone. It starts
            // at the beginning of the shared buffer and not at the block, so a shader needs the
            // block's offset as well.
            if (slot != nullptr) slot->m_unorderedAccessView = b.m_vertexViews[s];
        }
        e += uint32_t(RoundUp16(block.m_dataSize));
    }

    uint32_t f = b.m_usedIndexBytes[s];
    if (indexBytes != 0) {
        PGeometry::PIndexDataBlockBufferD3D11* slot = CurrentSlot(indices->m_buffers, indices->m_currentBuffer);
        if (slot != nullptr) PlaceBuffer(slot->m_buffer, b.m_indexBuffers[s]);
        if (b.m_indexBuffers[s] != nullptr && slot != nullptr) indices->m_flags |= PGeometry::PDATA_BLOCK_BOUND;
        indices->m_offsetInIndexBuffer = f;
        // Unlike a vertex block, the index block keeps the rounded size: 10 bytes become 16. A
        // later updateDataSize that works out 10 again sees a change and unbinds the block.
        indices->m_dataSize = uint32_t(indexBytes);
        if (kind == 0) {
            indices->m_cpuData = b.m_indexCpu[s] ? static_cast<uint8_t*>(b.m_indexCpu[s]) + f : nullptr;
            indices->m_accessState = indices->m_cpuData ? PGeometry::PDATA_ACCESS_IDLE : PGeometry::PDATA_ACCESS_JOB;
        } else {
            indices->m_cpuData = reinterpret_cast<void*>(uintptr_t(1));
            indices->m_accessState = PGeometry::PDATA_ACCESS_IDLE;
            if (slot != nullptr) slot->m_unorderedAccessView = b.m_indexViews[s];
        }
        f += uint32_t(indexBytes);
    }
    // Stored last, so the next call on this set goes on right behind these blocks.
    b.m_usedVertexBytes[s] = e;
    b.m_usedIndexBytes[s] = f;
    return PE_NOERR;
}

PResult PRenderInterface::uploadDynamicBuffers(uint32_t set) {
    if (set > 1) return PE_OUT_OF_RANGE;
    PDynamicBuffers& b = m_dynamicBuffers;
    PRenderContextLock lock;
    const struct {
        ID3D11Buffer* buffer;
        const void* cpu;
        uint32_t used;
    } parts[] = {{b.m_vertexBuffers[set], b.m_vertexCpu[set], b.m_usedVertexBytes[set]},
                 {b.m_indexBuffers[set], b.m_indexCpu[set], b.m_usedIndexBytes[set]}};
    for (const auto& part : parts) {
        // Just the used front part is copied, and an unused buffer is not mapped at all. The
        // blocks must be placed and their CPU data written before this call, and draws of the set
        // come after it.
        if (part.used == 0) continue;
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        // Discarding leaves the rest of the buffer undefined, so all blocks of the set have to go
        // up in this one copy and cannot be added by a second upload.
        if (m_context == nullptr || part.buffer == nullptr || part.cpu == nullptr ||
            m_context->Map(part.buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) != S_OK) {
            return PE_UNKNOWN_ERROR;
        }
        if (mapped.pData == nullptr) {
            // The map itself succeeded, so it has to be undone before giving up.
            m_context->Unmap(part.buffer, 0);
            return PE_UNKNOWN_ERROR;
        }
        std::memcpy(mapped.pData, part.cpu, part.used);
        m_context->Unmap(part.buffer, 0);
    }
    return PE_NOERR;
}

// ---- Structure counts and unordered-access views ----

PResult PRenderInterface::copyStructureCount(PStructuredBufferD3D11* destination, PStructuredBufferD3D11* source) {
    if (destination == nullptr || source == nullptr) return PE_INVALID;
    // The source must have a hidden counter to read. The destination needs 4-byte elements and at
    // least four of them, 16 bytes in all.
    if ((source->m_flags & (PSTRUCTURED_BUFFER_COUNTER | PSTRUCTURED_BUFFER_APPEND)) == 0 ||
        (destination->m_flags & PSTRUCTURED_BUFFER_STAGED_UPLOAD) == 0 || destination->m_elementCount < 4 ||
        destination->m_elementSize != 4) {
        return PE_INVALID;
    }
    PRenderContextLock lock;
    if (m_context == nullptr || m_drawIndirectBuffer == nullptr ||
        source->m_currentBuffer >= source->m_buffers.getCount() ||
        destination->m_currentBuffer >= destination->m_buffers.getCount()) {
        return PE_INVALID;
    }
    // The counter cannot be read directly, so it goes by way of m_drawIndirectBuffer, which
    // receives it in its first 4 bytes. The second copy takes that whole buffer, so the
    // destination's buffer has to be of the same size.
    m_context->CopyStructureCount(m_drawIndirectBuffer, 0,
                                  source->m_buffers[source->m_currentBuffer].m_unorderedAccessView);
    m_context->CopyResource(destination->m_buffers[destination->m_currentBuffer].m_buffer, m_drawIndirectBuffer);
    return PE_NOERR;
}

namespace {

ID3D11UnorderedAccessView* SlotView(PStructuredBufferD3D11* buffer, uint32_t slot) {
    // A missing buffer and a slot out of range both give null, which the callers report as
    // PE_INVALID.
    if (buffer == nullptr || slot >= buffer->m_buffers.getCount()) return nullptr;
    return buffer->m_buffers[slot].m_unorderedAccessView;
}

}  // namespace

PResult PRenderInterface::clearUnorderedAccessView(PStructuredBufferD3D11* buffer, uint32_t value, uint32_t slot) {
    PRenderContextLock lock;
    ID3D11UnorderedAccessView* view = SlotView(buffer, slot);
    if (m_context == nullptr || view == nullptr) return PE_INVALID;
    // The clear call takes four components, so the value is repeated to be the same in whichever
    // of them the view uses.
    const UINT values[4] = {value, value, value, value};
    m_context->ClearUnorderedAccessViewUint(view, values);
    return PE_NOERR;
}

PResult PRenderInterface::setUnorderedAccessViewCounter(PStructuredBufferD3D11* buffer, uint32_t value,
                                                        uint32_t slot) {
    PRenderContextLock lock;
    ID3D11UnorderedAccessView* view = SlotView(buffer, slot);
    if (m_context == nullptr || view == nullptr) return PE_INVALID;
    const UINT counts[1] = {value};
    // Direct3D 11 sets a hidden counter as a side effect of binding its view, so the view is bound
    // to compute slot 0 just for that. A value of 0xFFFFFFFF keeps the present count.
    m_context->CSSetUnorderedAccessViews(0, 1, &view, counts);
    ID3D11UnorderedAccessView* none = nullptr;
    // Unbinds the view at once so that the buffer is free for other uses. Whatever was in compute
    // slot 0 before is gone and must be bound again for the next dispatch.
    m_context->CSSetUnorderedAccessViews(0, 1, &none, counts);
    return PE_NOERR;
}

}  // namespace Zodiv::PRendering
