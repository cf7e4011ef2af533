/*
 * Creates, fills and releases the D3D11 buffers behind constant, structured and indirect-argument
 * buffers. A constant buffer is written in steps: map or mapNext hands out a slot's CPU copy,
 * unmap marks the slot dirty, and uploadSlot moves the bytes to the device. Structured buffers get
 * their contents at creation, directly or through a staging buffer, together with the views
 * shaders use. Slots carry use counts, and release waits for them to drop before freeing anything.
 * Creation and copies on the context run under PRenderContextLock.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"

#include <cstring>

#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "ZodivMemory.h"
#include "ZodivPrint.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PRendering {

using namespace platform::d3d11;

ZODIV_CONCRETE_CLASS(PConstantBufferD3D11, PConstantBufferBase) {}
ZODIV_CONCRETE_CLASS(PStructuredBufferD3D11, PStructuredBufferBase) {}
ZODIV_CONCRETE_CLASS(PIndirectArgsBufferD3D11, PIndirectArgsBufferBase) {}
ZODIV_CONCRETE_CLASS(PConstantBuffer, PConstantBufferD3D11) {}
ZODIV_CONCRETE_CLASS(PStructuredBuffer, PStructuredBufferD3D11) {}
ZODIV_CONCRETE_CLASS(PIndirectArgsBuffer, PIndirectArgsBufferD3D11) {}

// ---- Constant buffers ----

PConstantBufferD3D11::PConstantBufferD3D11() {
    m_buffers.resize(1);  // in place: cannot fail
}

PConstantBufferD3D11::~PConstantBufferD3D11() {
    waitUntilUnused();
    releaseResources();
}

void PConstantBufferD3D11::waitUntilUnused() const {
    WaitUntilSlotsUnused(m_buffers);
}

PResult PConstantBufferD3D11::releaseResources() {
    // The wait must come before the frees: while a slot's use count is above zero, its buffer and
    // CPU copy may still be needed. The slots themselves stay in the array, emptied, so
    // createResources can fill them again.
    waitUntilUnused();
    m_created = 0;
    for (PConstantBufferSlot& slot : m_buffers) {
        ReleaseAndClear(slot.m_buffer);
        FreeMemory(slot.m_cpuCopy);
        slot.m_cpuCopy = nullptr;
    }
    return PE_NOERR;
}

PResult PConstantBufferD3D11::createResources() {
    PResult result = PE_NOERR;
    // Slot 0 stands for all of them: if it already has a device buffer, nothing is created again.
    if (m_buffers.getCount() == 0 || m_buffers[0].m_buffer == nullptr) result = createBuffers(m_size, nullptr);
    m_created = 1;
    return result;
}

// Gives each slot a device buffer and a zeroed CPU copy of the same width. When initialData is
// given it must hold at least size bytes, and each slot starts with those contents. Without it the
// device buffer's contents are undefined until a map, unmap and uploadSlot have run. A failure
// returns at once and leaves the slots already done in place.
PResult PConstantBufferD3D11::createBuffers(uint32_t size, const void* initialData) {
    PRenderContextLock lock;
    ID3D11Device* device = GetDevice();
    if (device == nullptr) return PE_UNKNOWN_ERROR;
    // D3D11 wants constant buffer widths in multiples of 16. This goes to the next multiple above
    // size, even from an exact one: 20 gives 32, 16 gives 32, 0 gives 16.
    m_size = (size & ~0xFu) + 16;
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = m_size;
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    if (m_buffers.getCount() == 0) m_buffers.resize(1);
    for (PConstantBufferSlot& slot : m_buffers) {
        ReleaseAndClear(slot.m_buffer);  // a second creation replaces, never leaks, the first
        // The device reads the whole rounded width: it starts from the CPU
        // copy, the caller's bytes followed by zeros.
        FreeMemory(slot.m_cpuCopy);
        slot.m_cpuCopy = AllocateAlignedMemory(m_size, 16);
        // A failed allocation stops creation only when there are bytes to copy. Otherwise the slot
        // goes on without a CPU copy, and uploadSlot refuses it once it is marked dirty.
        if (slot.m_cpuCopy != nullptr) {
            std::memset(slot.m_cpuCopy, 0, m_size);
            if (initialData != nullptr) std::memcpy(slot.m_cpuCopy, initialData, size);
        } else if (initialData != nullptr) {
            return PE_UNKNOWN_ERROR;
        }
        const D3D11_SUBRESOURCE_DATA data = {slot.m_cpuCopy, 0, 0};
        if (device->CreateBuffer(&desc, initialData ? &data : nullptr, &slot.m_buffer) != S_OK || !slot.m_buffer) {
            return PE_UNKNOWN_ERROR;
        }
        // All slots share one description, so m_desc, which map and uploadSlot read, holds for
        // each of them.
        slot.m_buffer->GetDesc(&m_desc);
        SetDebugName(slot.m_buffer, "PConstantBuffer");
        slot.m_dirty = 0;
    }
    return PE_NOERR;
}

PResult PConstantBufferD3D11::setBufferCount(uint32_t count) {
    // The slot count is fixed once the buffer is created; afterwards any call, even with the same
    // count, gets PE_SET_ONCE.
    if (isCreated()) return PE_SET_ONCE;
    if (count == m_buffers.getCount()) return PE_NOERR;
    if (PResult result = m_buffers.resizeWithPreserve(count); result != PE_NOERR) return result;
    for (PConstantBufferSlot& slot : m_buffers) {
        slot.m_buffer = nullptr;
        FreeMemory(slot.m_cpuCopy);
        slot.m_cpuCopy = nullptr;
        slot.m_useCount = 0;
    }
    return PE_NOERR;
}

// Hands out the slot's CPU copy, not device memory. Writes to it reach the device only after unmap
// has marked the slot dirty and uploadSlot has run.
PResult PConstantBufferD3D11::map(uint32_t slot, void** data) {
    if (slot >= SlotLimit(m_buffers)) return PE_OUT_OF_RANGE;
    if (m_buffers.getCount() == 0 || m_buffers[slot].m_buffer == nullptr) return PE_NOT_INITIALIZED;
    if ((m_desc.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) == 0) {
        PrintTTY(PTTY_WARNING, "Performance warning: mapping buffer that was not created with D3D11_CPU_ACCESS_WRITE flag "
                    "specified - main memory buffer will be allocated.\n");
    }
    *data = m_buffers[slot].m_cpuCopy;
    return PE_NOERR;
}

PResult PConstantBufferD3D11::uploadSlot(uint32_t index) {
    if (index >= m_buffers.getCount()) return PE_OUT_OF_RANGE;
    PConstantBufferSlot& slot = m_buffers[index];
    // A clean slot returns before the lock is taken, so repeated calls cost little. The dirty mark
    // is cleared only after a finished copy, so a failed upload is tried again on the next call.
    if (slot.m_dirty == 0) return PE_NOERR;
    PRenderContextLock lock;
    ID3D11DeviceContext* context = PRenderInterface::GetInstance().getContext();
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    const D3D11_MAP mode = m_desc.Usage == D3D11_USAGE_DYNAMIC ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE;
    if (context == nullptr || slot.m_cpuCopy == nullptr || context->Map(slot.m_buffer, 0, mode, 0, &mapped) != S_OK ||
        mapped.pData == nullptr) {
        return PE_UNKNOWN_ERROR;
    }
    // D3D11_MAP_WRITE_DISCARD hands back memory with undefined contents, so the whole width is
    // copied, not just the bytes that changed.
    std::memcpy(mapped.pData, slot.m_cpuCopy, m_desc.ByteWidth);
    context->Unmap(slot.m_buffer, 0);
    slot.m_dirty = 0;
    return PE_NOERR;
}

// Makes no device call: the mark set here is what lets the next uploadSlot copy the slot.
PResult PConstantBufferD3D11::unmap(uint32_t slot) {
    if (slot >= SlotLimit(m_buffers)) return PE_OUT_OF_RANGE;
    if (m_buffers.getCount() == 0 || m_buffers[slot].m_buffer == nullptr) return PE_NOT_INITIALIZED;
    m_buffers[slot].m_dirty = 1;
    return PE_NOERR;
}

// Creates the buffers on first use, then maps the slot after the current one once its use count
// has dropped to zero. With a slot limit of 3 and current slot 2, the next is (2 + 1) % 3 = 0.
// m_currentBuffer is not moved here, so a second call before it changes picks the same slot. The
// slot index and m_mapped are written only when map succeeds.
PResult PConstantBufferD3D11::mapNext(uint32_t* slot, void** data) {
    if (m_buffers.getCount() == 0 || m_buffers[0].m_buffer == nullptr) {
        if (PResult result = createResources(); result != PE_NOERR) return result;
    }
    const uint32_t next = (m_currentBuffer + 1) % SlotLimit(m_buffers);
    if (next < m_buffers.getCount()) WaitForUseCount(m_buffers[next].m_useCount);
    if (PResult result = map(next, data); result != PE_NOERR) return result;
    *slot = next;
    m_mapped = 1;
    return PE_NOERR;
}

// ---- Structured buffers ----

PStructuredBufferD3D11::PStructuredBufferD3D11() {
    m_buffers.resize(1);
}

PStructuredBufferD3D11::~PStructuredBufferD3D11() {
    waitUntilUnused();
    releaseResources();
}

// Makes one of three kinds of buffer: CPU-writable ones are dynamic, others with initial data are
// immutable, and others without data are default-usage and also get an unordered access view.
// Staged upload exists for the last kind, which would otherwise turn immutable as soon as data was
// passed. m_created is set only when every buffer and view has been made.
PResult PStructuredBufferD3D11::createBuffers(uint32_t count, uint32_t stride, uint32_t flags,
                                              const void* initialData) {
    PRenderContextLock lock;
    ID3D11Device* device = GetDevice();
    if (device == nullptr) return PE_UNKNOWN_ERROR;
    if (m_buffers.getCount() == 0) m_buffers.resize(1);
    if ((flags & PSTRUCTURED_BUFFER_STAGED_UPLOAD) && initialData != nullptr) {
        // Passing null data makes the inner call skip this branch, so it recurses only once. It
        // takes PRenderContextLock while this call holds it, so the lock must allow re-entry on
        // one thread. It also fills m_desc, from which the staging buffer gets the same width, as
        // CopyResource requires.
        if (PResult result = createBuffers(count, stride, flags, nullptr); result != PE_NOERR) return result;
        D3D11_BUFFER_DESC stagingDesc = m_desc;
        stagingDesc.Usage = D3D11_USAGE_STAGING;
        // D3D11 does not allow a staging resource to be bound to the pipeline.
        stagingDesc.BindFlags = 0;
        stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        D3D11_SUBRESOURCE_DATA data = {initialData, 0, 0};
        ID3D11Buffer* staging = nullptr;
        if (device->CreateBuffer(&stagingDesc, &data, &staging) != S_OK || staging == nullptr) return PE_UNKNOWN_ERROR;
        ID3D11DeviceContext* context = PRenderInterface::GetInstance().getContext();
        if (context == nullptr) {
            staging->Release();
            return PE_UNKNOWN_ERROR;
        }
        for (PStructuredBufferSlot& slot : m_buffers) context->CopyResource(slot.m_buffer, staging);
        // Releasing straight after the copy is queued is fine, as D3D11 keeps resources alive for
        // commands that still use them.
        staging->Release();
        return PE_NOERR;
    }
    m_elementCount = count;
    m_elementSize = stride;
    m_flags = flags;
    const bool cpuWritable = (flags & PSTRUCTURED_BUFFER_CPU_WRITABLE) != 0;
    const bool unordered = !cpuWritable && initialData == nullptr;
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = stride * count;
    desc.Usage = cpuWritable ? D3D11_USAGE_DYNAMIC : initialData ? D3D11_USAGE_IMMUTABLE : D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (unordered ? D3D11_BIND_UNORDERED_ACCESS : 0);
    desc.CPUAccessFlags = cpuWritable ? D3D11_CPU_ACCESS_WRITE : 0;
    desc.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
    desc.StructureByteStride = stride;
    D3D11_SUBRESOURCE_DATA data = {initialData, 0, 0};
    for (PStructuredBufferSlot& slot : m_buffers) {
        // A second creation replaces, never leaks, the first buffers and views.
        ReleaseAndClear(slot.m_shaderResourceView);
        ReleaseAndClear(slot.m_unorderedAccessView);
        ReleaseAndClear(slot.m_buffer);
        if (device->CreateBuffer(&desc, initialData ? &data : nullptr, &slot.m_buffer) != S_OK || !slot.m_buffer) {
            return PE_UNKNOWN_ERROR;
        }
        slot.m_buffer->GetDesc(&m_desc);
    }
    if (m_desc.BindFlags & D3D11_BIND_SHADER_RESOURCE) {
        for (PStructuredBufferSlot& slot : m_buffers) {
            // A null description makes a view over the whole buffer.
            if (device->CreateShaderResourceView(slot.m_buffer, nullptr, &slot.m_shaderResourceView) != S_OK) {
                return PE_UNKNOWN_ERROR;
            }
        }
    }
    if (unordered && (m_desc.BindFlags & D3D11_BIND_UNORDERED_ACCESS)) {
        D3D11_UNORDERED_ACCESS_VIEW_DESC view = {};
        // Views of a structured buffer must use the unknown format; the element layout comes from
        // StructureByteStride.
        view.Format = DXGI_FORMAT_UNKNOWN;
        view.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        view.Buffer.FirstElement = 0;
        view.Buffer.NumElements = count;
        // The counter flag wins when both the counter and append flags are set.
        view.Buffer.Flags = (flags & PSTRUCTURED_BUFFER_COUNTER)  ? D3D11_BUFFER_UAV_FLAG_COUNTER
                            : (flags & PSTRUCTURED_BUFFER_APPEND) ? D3D11_BUFFER_UAV_FLAG_APPEND
                                                                  : 0;
        for (PStructuredBufferSlot& slot : m_buffers) {
            if (device->CreateUnorderedAccessView(slot.m_buffer, &view, &slot.m_unorderedAccessView) != S_OK) {
                return PE_UNKNOWN_ERROR;
            }
        }
    }
    m_created = 1;
    return PE_NOERR;
}

void PStructuredBufferD3D11::waitUntilUnused() const {
    WaitUntilSlotsUnused(m_buffers);
}

PResult PStructuredBufferD3D11::releaseResources() {
    waitUntilUnused();
    m_created = 0;
    for (PStructuredBufferSlot& slot : m_buffers) {
        ReleaseAndClear(slot.m_shaderResourceView);
        ReleaseAndClear(slot.m_unorderedAccessView);
        ReleaseAndClear(slot.m_buffer);
    }
    return PE_NOERR;
}

// ---- Indirect-argument buffers ----

void PIndirectArgsBufferD3D11::updateArgumentBuffer() {
    PRenderContextLock lock;
    ID3D11DeviceContext* context = PRenderInterface::GetInstance().getContext();
    // If the context or either buffer is missing, the arguments stay as they were. CopyResource
    // copies whole resources, so the two buffers must have the same size.
    if (context != nullptr && m_argumentBuffer != nullptr && m_sourceBuffer != nullptr) {
        context->CopyResource(m_argumentBuffer, m_sourceBuffer);
    }
}

// Unlike the other two releaseResources, this one does not wait for a use count; the caller must
// know the buffers are idle.
void PIndirectArgsBufferD3D11::releaseResources() {
    ReleaseAndClear(m_sourceView);
    ReleaseAndClear(m_sourceBuffer);
    ReleaseAndClear(m_argumentBuffer);
}

PIndirectArgsBuffer::~PIndirectArgsBuffer() {
    // Waiting in the final class's destructor means the count has dropped before any base class
    // part is destroyed.
    WaitForUseCount(m_useCount);
}

}  // namespace Zodiv::PRendering
