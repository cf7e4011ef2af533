#pragma once
// Render commands: fixed-size records that renderers write into a ring and the
// render thread plays on the device. Bytes 0-3 hold the type, bytes 8-135 the
// payload, laid out per type.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Zodiv::PRendering {

enum PRenderCommandType : uint32_t {
    PRC_DRAW = 1,
    PRC_DRAW_INSTANCED = 2,
    PRC_DISPATCH = 3,
    PRC_NONE = 4,
    PRC_SET_VIEWPORT = 5,
    PRC_SET_SCISSOR_RECT = 6,
    PRC_SET_CLEAR_COLOUR = 7,
    PRC_SET_CLEAR_COLOUR_ARGB = 8,
    PRC_SET_CLEAR_COLOUR_ARGB2 = 9,
    PRC_SET_CLEAR_DEPTH = 10,
    PRC_SET_CLEAR_STENCIL = 11,
    PRC_SET_COLOUR_TARGET = 12,
    PRC_SET_DEPTH_TARGET = 13,
    PRC_CAPTURE_BACK_BUFFER = 14,  // 8 the caller's buffer
    PRC_CLEAR_UNORDERED_ACCESS = 17,
    PRC_SET_UNORDERED_ACCESS_COUNTER = 18,  // 8 buffer, 16 value, 20 slot, as 17
    PRC_COPY_STRUCTURE_COUNT = 19,          // 8 destination, 16 source
    PRC_BEGIN_SCENE = 20,
    PRC_CLEAR = 21,
    PRC_END_SCENE = 22,
    PRC_SWAP_BUFFERS = 23,
    PRC_SET_BLEND_FUNC = 25,
    PRC_SET_BLEND_FUNC_SEPARATE = 26,
    PRC_SET_BLEND_EQUATION = 30,
    PRC_SET_DEPTH_TEST = 31,
    PRC_SET_DEPTH_WRITE = 32,
    PRC_SET_CULL_MODE = 33,
    PRC_SET_FILL_MODE = 34,
    PRC_SET_POLYGON_OFFSET = 35,
    PRC_SET_COLOUR_WRITE_MASK = 36,
    PRC_SET_STENCIL = 40,  // 14 words from 8 on, in the render interface's argument order
    PRC_DEBUG_MARKER = 42,  // 8 the name
    PRC_DEBUG_MARKER2 = 43,
    PRC_CALLBACK = 45,
};

struct alignas(8) PRenderCommand {
    uint32_t m_type;
    uint32_t m_unused;
    uint8_t m_payload[128];

    // Payload access by offset from the record's start, as the layouts give them.
    template <typename T>
    void put(size_t offset, T value) {
        std::memcpy(reinterpret_cast<uint8_t*>(this) + offset, &value, sizeof(T));
    }
    template <typename T>
    T get(size_t offset) const {
        T value;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(this) + offset, sizeof(T));
        return value;
    }
};
static_assert(sizeof(PRenderCommand) == 136);

// The use counters that queued commands read: a 32-bit count, then from
// byte 8 on that many pointers to 32-bit counters. The recorder adds the
// number of commands sharing the list to each counter; the render thread
// subtracts one per command it has played.
struct PRenderReferenceList {
    uint32_t m_count;
    uint32_t m_unused;
    int32_t* m_counters[1];

    // One command that reads the list has been played.
    void release();
};

}  // namespace Zodiv::PRendering

namespace Zodiv {
struct PPreprocessRingBufferBlock;
}
namespace Zodiv::PGeometry {
class PDynamicMesh;
class PMeshSegment;
class PIndexDataBlockD3D11;
}  // namespace Zodiv::PGeometry

namespace Zodiv::PRendering {

class PDynamicMeshInstance;
class PEffectVariant;
class PShaderPassD3D11;

// A draw record from offset 8 of its command on: what the render thread's
// state cache applies. Dispatches are copied into this layout.
struct PRenderDrawRecord {
    PDynamicMeshInstance* m_dynamicMeshInstance;
    PGeometry::PDynamicMesh* m_dynamicMesh;
    void* m_dynamicDataBlocks;  // 104-byte records inside the per-pass block
    PPreprocessRingBufferBlock* m_preprocessBlock;
    PEffectVariant* m_effectVariant;
    PShaderPassD3D11* m_pass;
    PGeometry::PMeshSegment* m_segment;
    uint16_t m_segmentIndex;
    uint16_t m_indexBufferSlot;
    uint32_t m_unused0;
    uint8_t* m_rows[4];  // scene-wide, material copy, per object, per pass
    PRenderReferenceList* m_references;
    PGeometry::PIndexDataBlockD3D11* m_indexDataBlock;
    uint32_t m_count;  // indices, or vertices of a non-indexed draw
    uint32_t m_unused1;
    uint32_t m_instanceCount;
    uint32_t m_unused2;
};
static_assert(sizeof(PRenderDrawRecord) == 128);
static_assert(offsetof(PRenderDrawRecord, m_pass) == 48 - 8);
static_assert(offsetof(PRenderDrawRecord, m_rows) == 72 - 8);
static_assert(offsetof(PRenderDrawRecord, m_count) == 120 - 8);

// What a callback command hands its function.
class PRenderInterface;
struct PRenderCallbackArguments {
    PRenderInterface* m_renderInterface;
    void* m_userData;
};
using PRenderCallback = void (*)(PRenderCallbackArguments* arguments);

// One ring of a renderer, written block by block; a batch never leaves its block.
struct PRendererRing {
    uint8_t* m_begin = nullptr;
    uint8_t* m_end = nullptr;
    uint8_t* m_current = nullptr;
    uint8_t* m_blockEnd = nullptr;
    uint32_t m_blockSize = 0;

    // Starts again at the beginning when n bytes would run past the end; null
    // when n exceeds the whole ring.
    uint8_t* allocate(size_t n);
    // The next block; a block never wraps.
    void advance();
    // Whether n bytes fit before the current block's end.
    bool fits(size_t n) const;
};

}  // namespace Zodiv::PRendering
