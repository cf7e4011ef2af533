#pragma once
// The render interface's shared buffers for geometry rebuilt every frame: two
// sets (the one being played and the one being prepared), each a vertex and
// an index buffer. Dynamic buffers are filled through CPU copies and uploaded
// with one write-discard map per buffer and batch; GPU-writable buffers are
// filled by compute programs through unordered-access views.
#include <cstdint>

namespace platform::d3d11 {
class ID3D11Buffer;
class ID3D11UnorderedAccessView;
}  // namespace platform::d3d11

namespace Zodiv::PRendering {

// Default capacities in bytes.
constexpr uint32_t PDYNAMIC_VERTEX_CAPACITY = 0x100000;
constexpr uint32_t PDYNAMIC_INDEX_CAPACITY = 0x40000;

struct PDynamicBuffers {
    platform::d3d11::ID3D11Buffer* m_vertexBuffers[2] = {};
    platform::d3d11::ID3D11Buffer* m_indexBuffers[2] = {};  // index capacity + 16 bytes
    uint32_t m_usedVertexBytes[2] = {};  // handed out since the set was last selected
    uint32_t m_usedIndexBytes[2] = {};
    uint32_t m_vertexCapacity = 0;
    uint32_t m_indexCapacity = 0;
    void* m_vertexCpu[2] = {};  // dynamic: 16-byte aligned CPU copies
    void* m_indexCpu[2] = {};
    platform::d3d11::ID3D11UnorderedAccessView* m_vertexViews[2] = {};  // GPU-writable: raw views
    platform::d3d11::ID3D11UnorderedAccessView* m_indexViews[2] = {};

    // Releases every buffer and view and frees the CPU copies.
    void release();
};

}  // namespace Zodiv::PRendering
