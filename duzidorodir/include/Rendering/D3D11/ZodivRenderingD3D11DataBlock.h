#pragma once
// Vertex and index data blocks on Direct3D 11: a ring of equal GPU buffers
// (buffer slots). Blocks from clusters get immutable buffers made from the
// cluster's data areas; blocks built at run time get dynamic buffers and are
// written through the ring, always into the slot after the current one, so
// draws already recorded keep reading what they recorded. A slot is written
// only once its use count (recorded draws not yet played) is zero.
#include <cstdint>
#include <type_traits>

#include "Geometry/Base/ZodivGeometryDataBlockBase.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivResult.h"

namespace platform::d3d11 {
class ID3D11Buffer;
class ID3D11ShaderResourceView;
class ID3D11UnorderedAccessView;
}  // namespace platform::d3d11

namespace Zodiv::PGeometry {

// m_flags of the Direct3D 11 halves: the slots' buffers exist.
constexpr uint32_t PDATA_BLOCK_BOUND = 0x1;

// One buffer slot.
class PDataBlockBufferD3D11 : public PBase {
    ZODIV_CLASS(PDataBlockBufferD3D11);

public:
    platform::d3d11::ID3D11Buffer* m_buffer = nullptr;
    platform::d3d11::ID3D11ShaderResourceView* m_shaderResourceView = nullptr;  // raw view, cluster blocks only
    platform::d3d11::ID3D11UnorderedAccessView* m_unorderedAccessView = nullptr;  // set by the render interface
    platform::d3d11::ID3D11Buffer* m_stagingBuffer = nullptr;  // made on the first map that needs it
    int32_t m_useCount = 0;  // recorded draws not yet played that read this slot
};

class PIndexDataBlockBufferD3D11 : public PBase {
    ZODIV_CLASS(PIndexDataBlockBufferD3D11);

public:
    platform::d3d11::ID3D11Buffer* m_buffer = nullptr;
    platform::d3d11::ID3D11ShaderResourceView* m_shaderResourceView = nullptr;
    platform::d3d11::ID3D11UnorderedAccessView* m_unorderedAccessView = nullptr;
    platform::d3d11::ID3D11Buffer* m_stagingBuffer = nullptr;
    int32_t m_useCount = 0;
};

// What a map hands out: the block's first byte and its size.
struct PDataBlockMapping {
    void* m_pointer = nullptr;
    uint32_t m_size = 0;
};

class PDataBlockD3D11 : public PDataBlockBase {
    ZODIV_CLASS(PDataBlockD3D11);

public:
    PDataBlockD3D11();
    // A copy takes a reference of its own on each device object it shares
    // (never on the unordered-access view, which the render interface owns),
    // so copy and original each release what they hold.
    PDataBlockD3D11(const PDataBlockD3D11& other);
    PDataBlockD3D11& operator=(const PDataBlockD3D11&) = delete;
    // Waits for the draws that read it, unbinds, frees its storage.
    ~PDataBlockD3D11();

    // count streams (the first kept), then the stride and element count (set
    // even when the streams cannot grow). 0, or 13. The data size is not touched.
    PResult initialize(uint32_t stride, uint32_t elementCount, uint32_t streamCount);
    // Data size = stride x element count; a change unbinds a bound block first.
    void updateDataSize();
    // One dynamic, CPU-writable buffer per slot, one element wider than the
    // data. 0 (a warning and nothing made for size 0), or 9 at the first refusal.
    PResult bind();
    // One immutable buffer and raw view per slot from the block's bytes in the
    // cluster's vertex-data area. 0 (nothing done without a device or data), or 9.
    PResult createFromClusterData(const uint8_t* areaStart);
    // Releases every slot's buffer, view and staging buffer after the draws
    // that read them are played; a warning when not bound. 0.
    PResult unbind();
    bool isBound() const { return (m_flags & PDATA_BLOCK_BOUND) != 0; }
    // Slots (at least 1); unbinds a bound block first. 0, or 13.
    PResult setBufferCount(uint32_t count);
    // Maps a slot for writing (a dynamic buffer with discard; one without CPU
    // write access through a staging buffer). 0, 3 (slot out of range or not
    // bound) or 9.
    PResult map(uint32_t slot, PDataBlockMapping* mapping);
    // Ends a write map; a staging buffer replaces the GPU buffer's contents. 0.
    PResult unmap(uint32_t slot, PDataBlockMapping* mapping);
    // Maps a slot for reading (through a staging copy without CPU read access). 0, 3 or 9.
    PResult mapForRead(uint32_t slot, PDataBlockMapping* mapping);
    PResult unmapForRead(uint32_t slot, PDataBlockMapping* mapping);
    void waitForPendingDraws() const;

    // The write and read cycles of the ring.
    uint32_t nextBuffer() const;
    PResult beginWrite(PDataBlockMapping* mapping);
    PResult endWrite(PDataBlockMapping* mapping);
    PResult beginRead(PDataBlockMapping* mapping);
    PResult endRead(PDataBlockMapping* mapping);

    PSharray<PDataBlockBufferD3D11> m_buffers;
    uint32_t m_offsetInVertexBuffer = 0;  // of the data inside the GPU buffer (first in the cluster's area)
    uint32_t m_flags = 0;
    uint32_t m_dataSize = 0;   // bytes the buffers are made for
    void* m_cpuData = nullptr;  // in the render interface's CPU copy; 1 for its GPU-writable buffer
};

class PDataBlock : public PDataBlockD3D11 {
    ZODIV_CLASS(PDataBlock);

public:
    PDataBlock() = default;
    PDataBlock(const PDataBlock&) = default;
};

class PIndexDataBlockD3D11 : public PIndexDataBlockBase {
    ZODIV_CLASS(PIndexDataBlockD3D11);

public:
    PIndexDataBlockD3D11();
    PIndexDataBlockD3D11(const PIndexDataBlockD3D11& other);
    PIndexDataBlockD3D11& operator=(const PIndexDataBlockD3D11&) = delete;
    ~PIndexDataBlockD3D11();

    // Data size = index width x element count; a change unbinds first.
    void updateDataSize();
    // One dynamic index buffer per slot of exactly the data size. 0, or 9.
    PResult bind();
    // One immutable index buffer and raw view per slot from the cluster's index-data area. 0, or 9.
    PResult createFromClusterData(const uint8_t* areaStart);
    PResult unbind();
    bool isBound() const { return (m_flags & PDATA_BLOCK_BOUND) != 0; }
    // Maps a slot's buffer for writing, with discard. 0, 1 (no buffer), 3 or 9
    // (no CPU write access: index blocks have no staging path).
    PResult map(uint32_t slot, PDataBlockMapping* mapping);
    PResult unmap(uint32_t slot, PDataBlockMapping* mapping);
    void waitForPendingDraws() const;

    uint32_t nextBuffer() const;
    PResult beginWrite(PDataBlockMapping* mapping);
    PResult endWrite(PDataBlockMapping* mapping);

    PSharray<PIndexDataBlockBufferD3D11> m_buffers;
    uint32_t m_offsetInIndexBuffer = 0;
    uint32_t m_flags = 0;
    uint32_t m_dataSize = 0;
    void* m_cpuData = nullptr;
};

class PIndexDataBlock : public PIndexDataBlockD3D11 {
    ZODIV_CLASS(PIndexDataBlock);

public:
    PIndexDataBlock() = default;
    PIndexDataBlock(const PIndexDataBlock&) = default;
};

// Maps a buffer (a write map of a dynamic buffer becomes a discard). 0, 1 for
// a null buffer, 9 when the map fails or gives no address.
PResult MapBuffer(void** data, platform::d3d11::ID3D11Buffer* buffer, uint32_t mapType);

// Unbinds a bound block and destroys it without freeing its memory.
void DestroyDataBlock(PDataBlock* block);

// Completes the reflection of the Direct3D 11 halves, in start-up order.
void RegisterDataBlockD3D11Classes();
// The final classes' reflection, done by the geometry module's start.
void RegisterDataBlockClasses();

}  // namespace Zodiv::PGeometry

namespace Zodiv {

// The slot arrays list their elements before their count.
template <class T>
struct PSharrayElementsFirst;
template <>
struct PSharrayElementsFirst<PGeometry::PDataBlockBufferD3D11> : std::true_type {};
template <>
struct PSharrayElementsFirst<PGeometry::PIndexDataBlockBufferD3D11> : std::true_type {};

}  // namespace Zodiv
