#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"

#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "ZodivMemory.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PRendering {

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
    waitUntilUnused();
    m_created = 0;
    for (PConstantBufferSlot& slot : m_buffers) {
        ReleaseAndClear(slot.m_buffer);
        FreeMemory(slot.m_cpuCopy);
        slot.m_cpuCopy = nullptr;
    }
    return PE_NOERR;
}

PResult PConstantBufferD3D11::unmap(uint32_t slot) {
    if (slot >= SlotLimit(m_buffers)) return PE_OUT_OF_RANGE;
    if (m_buffers.getCount() == 0 || m_buffers[slot].m_buffer == nullptr) return PE_NOT_INITIALIZED;
    m_buffers[slot].m_dirty = 1;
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

void PIndirectArgsBufferD3D11::releaseResources() {
    ReleaseAndClear(m_sourceView);
    ReleaseAndClear(m_sourceBuffer);
    ReleaseAndClear(m_argumentBuffer);
}

PIndirectArgsBuffer::~PIndirectArgsBuffer() {
    WaitForUseCount(m_useCount);
}

}  // namespace Zodiv::PRendering
