#pragma once
// The platform-neutral halves of vertex and index data blocks: what the data
// is (stride, element count and streams; index count, width and range), which
// buffer slot holds the latest contents and whether it is being accessed. The
// Direct3D 11 halves add the buffer slots.
#include <cstdint>

#include "Geometry/Base/ZodivGeometryVertexStream.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv::PGeometry {

// m_accessState values.
enum : uint8_t {
    PDATA_ACCESS_IDLE = 0,
    PDATA_ACCESS_READING = 1,
    PDATA_ACCESS_WRITING = 2,
    PDATA_ACCESS_JOB = 4,  // contents produced by a dynamic-geometry job
};

// Memory-type codes: blocks by default, blocks of dynamic meshes.
constexpr uint8_t PDATA_MEMORY_DYNAMIC_MESH = 2;
constexpr uint8_t PDATA_MEMORY_DEFAULT = 3;

// Index widths, as data type codes.
constexpr uint8_t PINDEX_TYPE_32 = 8;
constexpr uint8_t PINDEX_TYPE_16 = 12;

class PDataBlockBase : public PBase {
    ZODIV_CLASS(PDataBlockBase);

public:
    // Refers to caller-owned streams (not owned); owned streams are freed
    // first. 5 for a negative count, nothing changed.
    PResult setStreams(PVertexStream* streams, int32_t count);

    uint32_t m_stride = 0;        // bytes per element, all streams
    uint32_t m_elementCount = 0;  // elements to draw
    PArray<PVertexStream> m_streams;
    uint32_t m_currentBuffer = 0;  // slot with the latest complete contents
    uint8_t m_accessState = PDATA_ACCESS_IDLE;
    uint8_t m_memoryType = PDATA_MEMORY_DEFAULT;
};

class PIndexDataBlockBase : public PBase {
    ZODIV_CLASS(PIndexDataBlockBase);

public:
    uint32_t m_minimumIndex = 0;
    uint32_t m_maximumIndex = 0;
    uint32_t m_elementCount = 0;
    uint8_t m_type = PDATA_TYPE_NONE;  // PINDEX_TYPE_16 or PINDEX_TYPE_32 once set
    uint8_t m_memoryType = PDATA_MEMORY_DEFAULT;
    uint8_t m_accessState = PDATA_ACCESS_IDLE;
    uint32_t m_currentBuffer = 0;
};

}  // namespace Zodiv::PGeometry
