#pragma once
// Plain CPU-side triangle geometry: a vertex array in one of the engine's
// data type codes and a list of triangle indices, 16 or 32 bits wide. Users
// read positions as packed float triples and indices at the width they
// need; a scratch array of theirs takes the decoded copy when the stored
// form differs.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv::PGeometry {

// Data type codes of shapes: three floats per vertex, 32-bit and 16-bit
// indices, and the code that names no type (no element size).
enum : uint8_t {
    PSHAPE_FORMAT_FLOAT3 = 2,
    PSHAPE_FORMAT_INDEX32 = 8,
    PSHAPE_FORMAT_INDEX16 = 12,
    PSHAPE_FORMAT_NONE = 52,
};

class PShape : public PBase {
    ZODIV_CLASS(PShape);

public:
    PShape() = default;
    PShape(const PShape&) = default;
    PShape& operator=(const PShape&) = default;

    // count indices, three per triangle, stored 16 bits wide when the largest
    // fits. 1 null with a count, 5 count not a multiple of 3, 13 out of
    // memory; nothing changes on failure. A count of 0 empties the indices
    // and keeps the format.
    PResult setIndices(const uint32_t* indices, uint32_t count);
    // count vertices of the data type, copied as they are. 1 null with a
    // count, 13 out of memory. The code is not checked: one without an
    // element size stores nothing.
    PResult setVertices(const void* vertices, uint32_t count, uint32_t dataType);

    // The stored indices when they are 16 bits wide, else null.
    const uint16_t* getIndices16() const;
    // The stored indices when they are 32 bits wide; 16-bit ones widened into
    // the scratch array; null without a scratch array or when it cannot grow.
    const uint32_t* getIndices32(PArray<uint32_t>* scratch) const;
    // The positions as float triples: the stored vertices when they are, else
    // decoded into the scratch array; null without one or when it cannot grow.
    const float* getVertexPositions(PArray<float>* scratch) const;

    uint32_t getIndexCount() const { return m_indexCount; }
    uint32_t getVertexCount() const { return m_vertexCount; }
    uint8_t getIndexFormat() const { return m_indexFormat; }
    uint8_t getVertexFormat() const { return m_vertexFormat; }

    uint32_t m_indexCount = 0;
    PArray<uint8_t, 4> m_indices;  // little-endian, as m_indexFormat says
    uint32_t m_vertexCount = 0;
    PArray<uint8_t, 4> m_vertexData;
    uint8_t m_vertexFormat = PSHAPE_FORMAT_NONE;
    uint8_t m_indexFormat = PSHAPE_FORMAT_NONE;
};

// Writes count vertices of the data type as float triples (every output
// float zeroed first; missing components stay 0). The position after the
// last vertex written; null, with nothing written, for a null output.
float* DecodeToFloat3(float* out, const void* source, uint32_t dataType, uint32_t count);

// Completes the reflection of the geometry classes, once.
void RegisterGeometryClasses();

}  // namespace Zodiv::PGeometry
