#pragma once
// Constant, structured and indirect-argument buffers on Direct3D 11: each
// slot holds the device buffer (and views or the CPU image) of one copy.
#include <cstdint>

#include "Rendering/Base/ZodivRenderingBufferBase.h"
#include "ZodivArray.h"
#include "ZodivResult.h"
#include "d3d11/D3D11Types.h"

namespace platform::d3d11 {
class ID3D11Buffer;
class ID3D11ShaderResourceView;
class ID3D11UnorderedAccessView;
}  // namespace platform::d3d11

namespace Zodiv::PRendering {

struct PConstantBufferSlot {
    platform::d3d11::ID3D11Buffer* m_buffer = nullptr;
    void* m_cpuCopy = nullptr;  // 16-byte aligned, m_size bytes: what map hands out
    uint32_t m_dirty = 0;       // changed since the last upload
    int32_t m_useCount = 0;
};

struct PStructuredBufferSlot {
    platform::d3d11::ID3D11Buffer* m_buffer = nullptr;
    platform::d3d11::ID3D11ShaderResourceView* m_shaderResourceView = nullptr;
    platform::d3d11::ID3D11UnorderedAccessView* m_unorderedAccessView = nullptr;
    int32_t m_useCount = 0;
};

class PConstantBufferD3D11 : public PConstantBufferBase {
    ZODIV_CLASS(PConstantBufferD3D11);

public:
    PConstantBufferD3D11();
    ~PConstantBufferD3D11();

    // Creates the slots' buffers of m_size bytes unless slot 0 has one; marks
    // the buffer created either way.
    PResult createResources();
    // Dynamic buffers of the size rounded down to 16 bytes plus 16 (which
    // replaces m_size), each with a CPU image; 0, or 9.
    PResult createBuffers(uint32_t size, const void* initialData);
    // 22 once created; else the slot array takes `count` cleared slots.
    PResult setBufferCount(uint32_t count);
    // The slot's CPU image: 3 for a slot out of range, 21 before creation.
    PResult map(uint32_t slot, void** data);
    // Copies a changed CPU image into the slot's buffer; 0, or 9.
    PResult uploadSlot(uint32_t slot);
    void waitUntilUnused() const;
    // Drops the buffers and the CPU images; pointers from map go stale.
    PResult releaseResources();
    // Marks the slot's image for upload: 3 for a slot out of range, 21 before creation.
    PResult unmap(uint32_t slot);
    // The slot after the current one for rewriting, once the render thread
    // no longer reads it (1 ms sleeps); creates the device buffers first when
    // needed. Unmapping it and making it current is the caller's.
    PResult mapNext(uint32_t* slot, void** data);
    bool isCreated() const { return m_created != 0; }

    PSharray<PConstantBufferSlot> m_buffers;
    platform::d3d11::D3D11_BUFFER_DESC m_desc{};
    uint32_t m_created = 0;
    // For writers that cycle through the slots (bone matrices): the slot with
    // the latest complete contents, and whether one is being written.
    uint32_t m_currentBuffer = 0;
    uint32_t m_mapped = 0;
};

class PStructuredBufferD3D11 : public PStructuredBufferBase {
    ZODIV_CLASS(PStructuredBufferD3D11);

public:
    PStructuredBufferD3D11();
    ~PStructuredBufferD3D11();

    // count elements of stride bytes; flags as m_flags (1 CPU-writable,
    // 2 counter, 4 append, 8 initial data through a staging copy). 0, or 9.
    PResult createBuffers(uint32_t count, uint32_t stride, uint32_t flags, const void* initialData);
    void waitUntilUnused() const;
    PResult releaseResources();
    bool isCreated() const { return m_created != 0; }

    PSharray<PStructuredBufferSlot> m_buffers;
    platform::d3d11::D3D11_BUFFER_DESC m_desc{};
    uint32_t m_created = 0;
    // The slot with the latest contents: the one commands recorded now use.
    uint32_t m_currentBuffer = 0;
};

class PIndirectArgsBufferD3D11 : public PIndirectArgsBufferBase {
    ZODIV_CLASS(PIndirectArgsBufferD3D11);

public:
    PIndirectArgsBufferD3D11() = default;
    ~PIndirectArgsBufferD3D11() { releaseResources(); }
    PIndirectArgsBufferD3D11(const PIndirectArgsBufferD3D11&) = delete;
    PIndirectArgsBufferD3D11& operator=(const PIndirectArgsBufferD3D11&) = delete;

    // The arguments compute passes wrote go where indirect draws read them.
    void updateArgumentBuffer();
    // No wait: the final class waits on the use count first.
    void releaseResources();

    platform::d3d11::ID3D11Buffer* m_argumentBuffer = nullptr;  // what indirect draws read
    platform::d3d11::ID3D11Buffer* m_sourceBuffer = nullptr;    // what compute passes write
    platform::d3d11::ID3D11UnorderedAccessView* m_sourceView = nullptr;
    uint8_t m_copyPending = 0;  // the source holds arguments not yet copied
};

class PConstantBuffer : public PConstantBufferD3D11 {
    ZODIV_CLASS(PConstantBuffer);
};

class PStructuredBuffer : public PStructuredBufferD3D11 {
    ZODIV_CLASS(PStructuredBuffer);
};

class PIndirectArgsBuffer : public PIndirectArgsBufferD3D11 {
    ZODIV_CLASS(PIndirectArgsBuffer);

public:
    PIndirectArgsBuffer() = default;
    // Waits until the render thread has played every command that reads it.
    ~PIndirectArgsBuffer();
};

}  // namespace Zodiv::PRendering
