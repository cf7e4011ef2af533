// Vertex and index data blocks on Direct3D 11: their buffer slots, creation,
// mapping and release. Every device or context call is made under the
// render-context lock; waits for use counts happen before it is taken.
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"

#include <cstring>
#include <new>
#include <vector>

#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "ZodivDataMemberArray.h"
#include "ZodivDataType.h"
#include "ZodivPrint.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PGeometry {

using namespace platform::d3d11;
using PRendering::GetDevice;
using PRendering::ReleaseAndClear;

ZODIV_CONCRETE_CLASS(PDataBlockBufferD3D11, PBase) {}
ZODIV_CONCRETE_CLASS(PIndexDataBlockBufferD3D11, PBase) {}

ZODIV_CONCRETE_CLASS(PDataBlockD3D11, PDataBlockBase) {
    ZODIV_MEMBER(m_buffers);
    ZODIV_MEMBER(m_dataSize);
    ZODIV_MEMBER(m_offsetInVertexBuffer, PCLASSMEMBER_HIDDEN);
}
ZODIV_CONCRETE_CLASS(PDataBlock, PDataBlockD3D11) {}

ZODIV_CONCRETE_CLASS(PIndexDataBlockD3D11, PIndexDataBlockBase) {
    ZODIV_MEMBER(m_buffers);
    ZODIV_MEMBER(m_dataSize);
    ZODIV_MEMBER(m_offsetInIndexBuffer, PCLASSMEMBER_HIDDEN);
}
ZODIV_CONCRETE_CLASS(PIndexDataBlock, PIndexDataBlockD3D11) {}

// Classes whose members are already registered are skipped, so a repeated call changes nothing.
void RegisterDataBlockD3D11Classes() {
    for (PClassDescriptor* type : {GetTypeDescriptor<PDataBlockD3D11>(), GetTypeDescriptor<PDataBlockBufferD3D11>(),
                                   GetTypeDescriptor<PIndexDataBlockD3D11>(),
                                   GetTypeDescriptor<PIndexDataBlockBufferD3D11>()}) {
        if (!type->membersRegistered()) type->registerMembers();
    }
}

void RegisterDataBlockClasses() {
    for (PClassDescriptor* type : {GetTypeDescriptor<PDataBlock>(), GetTypeDescriptor<PIndexDataBlock>()}) {
        if (!type->membersRegistered()) type->registerMembers();
    }
}

namespace {

ID3D11DeviceContext* GetContext() { return PRendering::PRenderInterface::GetInstance().getContext(); }

// A copy's slots: a reference of its own on each shared object, and no draws
// pending (the recorded ones count down the original's slots, never these).
template <class Slot>
void AddReferences(PSharray<Slot>& slots) {
    // Without these references the copy and the original would both release the same ones. The
    // unordered-access view gets none, because ReleaseSlots does not release it.
    for (Slot& slot : slots) {
        for (IUnknown* object : {static_cast<IUnknown*>(slot.m_buffer), static_cast<IUnknown*>(slot.m_shaderResourceView),
                                 static_cast<IUnknown*>(slot.m_stagingBuffer)}) {
            if (object != nullptr) object->AddRef();
        }
        slot.m_useCount = 0;
    }
}

// Must run without the render-context lock: a batch being played needs that lock for the very
// draws that bring the counts down.
template <class Slot>
void WaitForSlots(const PSharray<Slot>& slots) {
    for (const Slot& slot : slots) PRendering::WaitForUseCount(slot.m_useCount);
}

// The unordered-access view and the use count stay as they are.
template <class Slot>
void ReleaseSlots(PSharray<Slot>& slots) {
    // Clearing each pointer along with its release lets map and unmap recognise an empty slot by
    // its null buffer.
    PRenderContextLock lock;
    for (Slot& slot : slots) {
        ReleaseAndClear(slot.m_shaderResourceView);
        ReleaseAndClear(slot.m_buffer);
        ReleaseAndClear(slot.m_stagingBuffer);
    }
}

// One dynamic buffer per slot; a slot's old buffer (from a bind that failed
// half way) is let go first. 0, or 9 at the first refusal.
template <class Slot>
PResult CreateDynamicBuffers(PSharray<Slot>& slots, uint32_t byteWidth, uint32_t bindFlags, uint32_t& flags) {
    PRenderContextLock lock;
    ID3D11Device* device = GetDevice();
    if (device == nullptr) return PE_UNKNOWN_ERROR;
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = byteWidth;
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = bindFlags;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    for (Slot& slot : slots) {
        // CreateBuffer overwrites the pointer, so a buffer still held here would lose its last
        // known owner.
        ReleaseAndClear(slot.m_buffer);
        if (device->CreateBuffer(&desc, nullptr, &slot.m_buffer) != S_OK || slot.m_buffer == nullptr) {
            return PE_UNKNOWN_ERROR;
        }
    }
    // Set once the whole loop has succeeded, so a block that counts as bound has a buffer in each
    // slot. After a failure the slots already filled keep theirs until the next attempt replaces
    // them.
    flags |= PDATA_BLOCK_BOUND;
    return PE_NOERR;
}

// One immutable buffer with a raw view per slot, all from the same bytes.
template <class Slot>
PResult CreateClusterBuffers(PSharray<Slot>& slots, const uint8_t* data, uint32_t size, uint32_t bindFlags,
                             const char* name, uint32_t& flags) {
    PRenderContextLock lock;
    ID3D11Device* device = GetDevice();
    // Having no device or no bytes is not an error: the call succeeds, but the block stays
    // unbound.
    if (device == nullptr || size == 0) return PE_NOERR;
    // A raw view sees whole 32-bit words: an odd count of 16-bit indices is
    // padded with zeros rather than read past the block.
    const uint32_t width = size > 0xFFFFFFFCu ? size : (size + 3) & ~3u;
    if (width % 4 != 0) return PE_INVALID;
    std::vector<uint8_t> padded;
    // The padded copy is declared outside this branch because the creation loop below still reads
    // from it through data.
    if (width != size && data) {
        padded.assign(width, 0);
        std::memcpy(padded.data(), data, size);
        data = padded.data();
    }
    D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = width;
    // An immutable buffer takes its contents at creation and cannot be written later, which is why
    // the bytes are handed to CreateBuffer.
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = bindFlags;
    desc.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
    D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
    view.Format = DXGI_FORMAT_R32_TYPELESS;
    view.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
    view.BufferEx.FirstElement = 0;
    // Raw views count in 32-bit words: a width of 8 bytes gives 2 elements.
    view.BufferEx.NumElements = width / 4;
    view.BufferEx.Flags = D3D11_BUFFEREX_SRV_FLAG_RAW;
    // The view is released before the buffer it looks at, and both are made anew, so the call can
    // be repeated on a block that already has them.
    for (Slot& slot : slots) {
        ReleaseAndClear(slot.m_shaderResourceView);
        ReleaseAndClear(slot.m_buffer);
        if (device->CreateBuffer(&desc, data ? &initial : nullptr, &slot.m_buffer) != S_OK || !slot.m_buffer) {
            return PE_UNKNOWN_ERROR;
        }
        PRendering::SetDebugName(slot.m_buffer, name);
        if (device->CreateShaderResourceView(slot.m_buffer, &view, &slot.m_shaderResourceView) != S_OK ||
            slot.m_shaderResourceView == nullptr) {
            return PE_UNKNOWN_ERROR;
        }
    }
    flags |= PDATA_BLOCK_BOUND;
    return PE_NOERR;
}

template <class Slot>
uint32_t NextSlot(const PSharray<Slot>& slots, uint32_t current) {
    // With three slots the order is 0, 1, 2, 0. With a single slot the next one is the current
    // one, so a write then reuses the buffer the draws read.
    return current + 1 >= slots.getCount() ? 0 : current + 1;
}

// The write cycle of either kind of block: the slot after the current one,
// once the draws recorded for it are played; it becomes current when unmapped.
template <class Block>
PResult BeginWrite(Block& block, PDataBlockMapping* mapping) {
    const uint32_t next = block.nextBuffer();
    // The CPU must not overwrite a slot that recorded draws have yet to read. The wait comes
    // before map because map takes the render-context lock.
    if (next < block.m_buffers.getCount()) PRendering::WaitForUseCount(block.m_buffers[next].m_useCount);
    const PResult result = block.map(next, mapping);
    // A failed map leaves the state alone, so no endWrite is owed for it.
    if (result == PE_NOERR) block.m_accessState = PDATA_ACCESS_WRITING;
    return result;
}

template <class Block>
PResult EndWrite(Block& block, PDataBlockMapping* mapping) {
    // The slot is worked out again rather than remembered, so m_currentBuffer and the number of
    // slots must not change between beginWrite and endWrite.
    const uint32_t next = block.nextBuffer();
    const PResult result = block.unmap(next, mapping);
    if (result == PE_NOERR) {
        // Moving on only now means that whoever asks for the current slot during the write still
        // gets the last finished contents.
        block.m_currentBuffer = next;
        block.m_accessState = PDATA_ACCESS_IDLE;
    }
    return result;
}

// Waits for the draws that read the slots, then releases their objects.
template <class Block>
PResult Unbind(Block& block, const char* notBound) {
    if (!block.isBound()) {
        PrintTTY(PTTY_WARNING, "%s", notBound);
        return PE_NOERR;
    }
    // The wait comes first, since ReleaseSlots takes the lock and drops buffers that recorded
    // draws may still need.
    block.waitForPendingDraws();
    ReleaseSlots(block.m_buffers);
    block.m_flags &= ~PDATA_BLOCK_BOUND;
    return PE_NOERR;
}

// The mapping covers the whole buffer, but a block may occupy just a part of it, so the pointer is
// moved to the block's own bytes. At offset 64 with size 100 the caller gets bytes 64 to 163.
void Fill(PDataBlockMapping* mapping, void* mapped, uint32_t offset, uint32_t size) {
    mapping->m_pointer = static_cast<uint8_t*>(mapped) + offset;
    mapping->m_size = size;
}

// A staging twin of a buffer, readable and writable by the CPU.
PResult CreateStaging(ID3D11Buffer* buffer, ID3D11Buffer** staging) {
    // Made on first need and then reused until ReleaseSlots lets it go, so repeated maps do not
    // create new buffers.
    if (*staging != nullptr) return PE_NOERR;
    D3D11_BUFFER_DESC desc = {};
    // Starting from the original's description keeps the byte width equal, which CopyResource
    // requires between the two.
    buffer->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    // Direct3D 11 refuses a staging buffer with bind flags, and the raw-view flag has no use
    // without them, so both fields are cleared.
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
    desc.MiscFlags = 0;
    ID3D11Device* device = GetDevice();
    if (device == nullptr || device->CreateBuffer(&desc, nullptr, staging) != S_OK || *staging == nullptr) {
        *staging = nullptr;
        return PE_UNKNOWN_ERROR;
    }
    return PE_NOERR;
}

// Chooses between mapping a buffer directly and going through its staging twin. Each map and its
// unmap ask the same question of the same buffer, so they agree on which of the two was mapped.
uint32_t CpuAccess(ID3D11Buffer* buffer) {
    D3D11_BUFFER_DESC desc = {};
    buffer->GetDesc(&desc);
    return desc.CPUAccessFlags;
}

}  // namespace

PResult MapBuffer(void** data, ID3D11Buffer* buffer, uint32_t mapType) {
    // On a null buffer the caller's pointer is left untouched; on the later failures it is null.
    if (buffer == nullptr) return PE_NULL_POINTER;
    *data = nullptr;
    PRenderContextLock lock;
    ID3D11DeviceContext* context = GetContext();
    if (context == nullptr) return PE_UNKNOWN_ERROR;
    // A dynamic buffer cannot be mapped with plain write access. Discarding hands out fresh memory
    // with undefined contents, so the writer has to fill all the bytes it wants to keep.
    if (mapType == D3D11_MAP_WRITE) {
        D3D11_BUFFER_DESC desc = {};
        buffer->GetDesc(&desc);
        if (desc.Usage == D3D11_USAGE_DYNAMIC) mapType = D3D11_MAP_WRITE_DISCARD;
    }
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (context->Map(buffer, 0, D3D11_MAP(mapType), 0, &mapped) != S_OK || mapped.pData == nullptr) {
        return PE_UNKNOWN_ERROR;
    }
    *data = mapped.pData;
    return PE_NOERR;
}

// ---- Vertex data blocks ----

PDataBlockD3D11::PDataBlockD3D11() {
    m_buffers.resize(1);  // in place: cannot fail
}

PDataBlockD3D11::PDataBlockD3D11(const PDataBlockD3D11& other)
    : PDataBlockBase(other),
      m_buffers(other.m_buffers),
      m_offsetInVertexBuffer(other.m_offsetInVertexBuffer),
      m_flags(other.m_flags),
      m_dataSize(other.m_dataSize),
      m_cpuData(other.m_cpuData) {
    AddReferences(m_buffers);
}

PDataBlockD3D11::~PDataBlockD3D11() {
    // Done even for an unbound block, because recorded draws count down use counts that live in
    // this object's slots. The counts must be settled before that memory goes.
    waitForPendingDraws();
    if (isBound()) unbind();
}

PResult PDataBlockD3D11::initialize(uint32_t stride, uint32_t elementCount, uint32_t streamCount) {
    // Sets the layout but neither the data size nor any buffer: updateDataSize and then bind have
    // to follow. The stride and count are stored even when resizing the streams fails.
    const PResult result = m_streams.resizeWithPreserve(streamCount);
    m_stride = stride;
    m_elementCount = elementCount;
    return result;
}

void PDataBlockD3D11::updateDataSize() {
    const uint32_t size = m_stride * m_elementCount;
    // An unchanged size keeps the buffers. Otherwise they are released, since their width no
    // longer fits, and the caller has to bind again. For example, stride 32 with 100 elements
    // gives 3200 bytes.
    if (size == m_dataSize) return;
    if (isBound()) unbind();
    m_dataSize = size;
}

PResult PDataBlockD3D11::bind() {
    if (m_dataSize == 0) {
        PrintTTY(PTTY_WARNING, "Binding 0-sized data block has no effect. No D3D11 buffers were created.");
        return PE_NOERR;
    }
    // The buffer is one stride longer than the data: 3200 bytes at stride 32 make a buffer of
    // 3232. Mappings still report 3200.
    return CreateDynamicBuffers(m_buffers, m_dataSize + m_stride, D3D11_BIND_VERTEX_BUFFER, m_flags);
}

PResult PDataBlockD3D11::createFromClusterData(const uint8_t* areaStart) {
    // The offset is added to a real area only, so a null area reaches CreateClusterBuffers as null
    // and not as a small bogus address.
    const uint8_t* data = areaStart ? areaStart + m_offsetInVertexBuffer : nullptr;
    return CreateClusterBuffers(m_buffers, data, m_dataSize, D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_SHADER_RESOURCE,
                                "PDataBlock", m_flags);
}

PResult PDataBlockD3D11::unbind() {
    return Unbind(*this, "Trying to unbind a data block which is not currently bound. Operation has no effect.");
}

void PDataBlockD3D11::waitForPendingDraws() const { WaitForSlots(m_buffers); }

PResult PDataBlockD3D11::setBufferCount(uint32_t count) {
    // A block keeps at least one slot, so a count of 0 is taken as 1.
    if (count == 0) count = 1;
    // Happens even when the count stays the same, so a bound block has to be bound again after
    // this call.
    if (isBound()) unbind();
    if (m_buffers.getCount() == count) return PE_NOERR;
    // Unbinding has already waited, but an unbound block may still have draws pending, and
    // resizing can move or drop the slots they count down.
    waitForPendingDraws();
    return m_buffers.resizeWithPreserve(count);
}

PResult PDataBlockD3D11::map(uint32_t index, PDataBlockMapping* mapping) {
    if (index >= m_buffers.getCount()) return PE_OUT_OF_RANGE;
    PDataBlockBufferD3D11& slot = m_buffers[index];
    if (slot.m_buffer == nullptr) return PE_NULL_POINTER;
    void* mapped = nullptr;
    // Buffers the CPU may write, such as those from bind, are mapped in place; others are written
    // through the staging twin, which unmap copies over.
    if (CpuAccess(slot.m_buffer) & D3D11_CPU_ACCESS_WRITE) {
        if (PResult result = MapBuffer(&mapped, slot.m_buffer, D3D11_MAP_WRITE); result != PE_NOERR) return result;
    } else {
        // Whatever the staging buffer held stays: nothing is read back first.
        PRenderContextLock lock;
        ID3D11DeviceContext* context = GetContext();
        if (context == nullptr || CreateStaging(slot.m_buffer, &slot.m_stagingBuffer) != PE_NOERR) {
            return PE_UNKNOWN_ERROR;
        }
        D3D11_MAPPED_SUBRESOURCE data = {};
        if (context->Map(slot.m_stagingBuffer, 0, D3D11_MAP_WRITE, 0, &data) != S_OK || data.pData == nullptr) {
            return PE_UNKNOWN_ERROR;
        }
        mapped = data.pData;
    }
    // The staging twin has the same layout as the buffer, so the block's offset holds for either
    // pointer.
    Fill(mapping, mapped, m_offsetInVertexBuffer, m_dataSize);
    return PE_NOERR;
}

PResult PDataBlockD3D11::unmap(uint32_t index, PDataBlockMapping*) {
    // Where map would have refused the slot there is nothing to undo, so this counts as success.
    if (index >= m_buffers.getCount() || m_buffers[index].m_buffer == nullptr) return PE_NOERR;
    PDataBlockBufferD3D11& slot = m_buffers[index];
    PRenderContextLock lock;
    ID3D11DeviceContext* context = GetContext();
    if (context == nullptr) return PE_NOERR;
    if (!(CpuAccess(slot.m_buffer) & D3D11_CPU_ACCESS_WRITE) && slot.m_stagingBuffer != nullptr) {
        // The staging buffer must be unmapped before the copy, as the GPU may not use a mapped
        // resource. CopyResource takes the whole buffer, not just this block's range.
        context->Unmap(slot.m_stagingBuffer, 0);
        context->CopyResource(slot.m_buffer, slot.m_stagingBuffer);
    } else {
        context->Unmap(slot.m_buffer, 0);
    }
    return PE_NOERR;
}

PResult PDataBlockD3D11::mapForRead(uint32_t index, PDataBlockMapping* mapping) {
    if (index >= m_buffers.getCount()) return PE_OUT_OF_RANGE;
    PDataBlockBufferD3D11& slot = m_buffers[index];
    if (slot.m_buffer == nullptr) return PE_NULL_POINTER;
    void* mapped = nullptr;
    if (CpuAccess(slot.m_buffer) & D3D11_CPU_ACCESS_READ) {
        if (PResult result = MapBuffer(&mapped, slot.m_buffer, D3D11_MAP_READ); result != PE_NOERR) return result;
    } else {
        PRenderContextLock lock;
        ID3D11DeviceContext* context = GetContext();
        if (context == nullptr || CreateStaging(slot.m_buffer, &slot.m_stagingBuffer) != PE_NOERR) {
            return PE_UNKNOWN_ERROR;
        }
        // The copy is queued ahead of the map, and a map for reading without the do-not-wait flag
        // returns once the GPU has finished it, so the caller sees the buffer's present contents.
        context->CopyResource(slot.m_stagingBuffer, slot.m_buffer);
        D3D11_MAPPED_SUBRESOURCE data = {};
        if (context->Map(slot.m_stagingBuffer, 0, D3D11_MAP_READ, 0, &data) != S_OK || data.pData == nullptr) {
            return PE_UNKNOWN_ERROR;
        }
        mapped = data.pData;
    }
    Fill(mapping, mapped, m_offsetInVertexBuffer, m_dataSize);
    return PE_NOERR;
}

PResult PDataBlockD3D11::unmapForRead(uint32_t index, PDataBlockMapping*) {
    if (index >= m_buffers.getCount() || m_buffers[index].m_buffer == nullptr) return PE_NOERR;
    PDataBlockBufferD3D11& slot = m_buffers[index];
    // Repeats the test of mapForRead to find which buffer was mapped. Nothing is copied back, so
    // changes made through a read mapping of the staging twin do not reach the buffer.
    const bool readable = (CpuAccess(slot.m_buffer) & D3D11_CPU_ACCESS_READ) != 0;
    PRenderContextLock lock;
    ID3D11DeviceContext* context = GetContext();
    if (context == nullptr) return PE_NOERR;
    context->Unmap(!readable && slot.m_stagingBuffer ? slot.m_stagingBuffer : slot.m_buffer, 0);
    return PE_NOERR;
}

uint32_t PDataBlockD3D11::nextBuffer() const { return NextSlot(m_buffers, m_currentBuffer); }

PResult PDataBlockD3D11::beginWrite(PDataBlockMapping* mapping) { return BeginWrite(*this, mapping); }
PResult PDataBlockD3D11::endWrite(PDataBlockMapping* mapping) { return EndWrite(*this, mapping); }

PResult PDataBlockD3D11::beginRead(PDataBlockMapping* mapping) {
    // Reads use the current slot, where writes use the next one. The wait again comes before the
    // lock is taken.
    if (m_currentBuffer < m_buffers.getCount()) PRendering::WaitForUseCount(m_buffers[m_currentBuffer].m_useCount);
    const PResult result = mapForRead(m_currentBuffer, mapping);
    if (result == PE_NOERR) m_accessState = PDATA_ACCESS_READING;
    return result;
}

PResult PDataBlockD3D11::endRead(PDataBlockMapping* mapping) {
    // Relies on m_currentBuffer being the slot beginRead mapped, so no write may be ended in
    // between.
    const PResult result = unmapForRead(m_currentBuffer, mapping);
    if (result == PE_NOERR) m_accessState = PDATA_ACCESS_IDLE;
    return result;
}

// Runs the destructor without freeing the storage, which stays the caller's business. The block is
// unbound first, so the destructor finds nothing left to release.
void DestroyDataBlock(PDataBlock* block) {
    if (block->isBound()) block->unbind();
    block->~PDataBlock();
}

// ---- Index data blocks ----

PIndexDataBlockD3D11::PIndexDataBlockD3D11() {
    m_buffers.resize(1);
}

PIndexDataBlockD3D11::PIndexDataBlockD3D11(const PIndexDataBlockD3D11& other)
    : PIndexDataBlockBase(other),
      m_buffers(other.m_buffers),
      m_offsetInIndexBuffer(other.m_offsetInIndexBuffer),
      m_flags(other.m_flags),
      m_dataSize(other.m_dataSize),
      m_cpuData(other.m_cpuData) {
    // Same rule as for vertex blocks: each copy releases its own references when it is unbound.
    AddReferences(m_buffers);
}

PIndexDataBlockD3D11::~PIndexDataBlockD3D11() {
    waitForPendingDraws();
    if (isBound()) unbind();
}

void PIndexDataBlockD3D11::updateDataSize() {
    // The index type sets the element size: 6 two-byte indices need 12 bytes, 6 four-byte ones 24.
    // A change of type alone can therefore release the buffers.
    const uint32_t size = PRendering::GetDataTypeSize(m_type) * m_elementCount;
    if (size == m_dataSize) return;
    if (isBound()) unbind();
    m_dataSize = size;
}

PResult PIndexDataBlockD3D11::bind() {
    if (m_dataSize == 0) {
        PrintTTY(PTTY_WARNING, "Binding 0-sized index data block has no effect. No D3D11 buffers were created.");
        return PE_NOERR;
    }
    // Unlike the vertex buffers, these are exactly as long as the data, with no spare element.
    return CreateDynamicBuffers(m_buffers, m_dataSize, D3D11_BIND_INDEX_BUFFER, m_flags);
}

PResult PIndexDataBlockD3D11::createFromClusterData(const uint8_t* areaStart) {
    // The stored offset must still be the position in the area here; the cluster loader resets it
    // to 0 after this call.
    const uint8_t* data = areaStart ? areaStart + m_offsetInIndexBuffer : nullptr;
    return CreateClusterBuffers(m_buffers, data, m_dataSize, D3D11_BIND_INDEX_BUFFER | D3D11_BIND_SHADER_RESOURCE,
                                "PIndexDataBlock", m_flags);
}

PResult PIndexDataBlockD3D11::unbind() {
    return Unbind(*this,
                  "Trying to unbind an index data block which is not currently bound. Operation has no effect.");
}

void PIndexDataBlockD3D11::waitForPendingDraws() const { WaitForSlots(m_buffers); }

PResult PIndexDataBlockD3D11::map(uint32_t index, PDataBlockMapping* mapping) {
    if (index >= m_buffers.getCount()) return PE_OUT_OF_RANGE;
    void* mapped = nullptr;
    // Index blocks have no staging path: a buffer the CPU cannot write makes the map fail, and an
    // empty slot gives PE_NULL_POINTER from MapBuffer.
    if (PResult result = MapBuffer(&mapped, m_buffers[index].m_buffer, D3D11_MAP_WRITE); result != PE_NOERR) {
        return result;
    }
    Fill(mapping, mapped, m_offsetInIndexBuffer, m_dataSize);
    return PE_NOERR;
}

PResult PIndexDataBlockD3D11::unmap(uint32_t index, PDataBlockMapping*) {
    // Mirrors map: a slot that could not have been mapped is passed over as success.
    if (index >= m_buffers.getCount() || m_buffers[index].m_buffer == nullptr) return PE_NOERR;
    PRenderContextLock lock;
    if (ID3D11DeviceContext* context = GetContext()) context->Unmap(m_buffers[index].m_buffer, 0);
    return PE_NOERR;
}

uint32_t PIndexDataBlockD3D11::nextBuffer() const { return NextSlot(m_buffers, m_currentBuffer); }

PResult PIndexDataBlockD3D11::beginWrite(PDataBlockMapping* mapping) { return BeginWrite(*this, mapping); }
PResult PIndexDataBlockD3D11::endWrite(PDataBlockMapping* mapping) { return EndWrite(*this, mapping); }

}  // namespace Zodiv::PGeometry
