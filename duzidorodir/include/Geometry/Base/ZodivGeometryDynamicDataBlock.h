#pragma once
// The CPU-side counterpart of a vertex data block: the same description
// (stride, element count, interleaved streams) with the bytes in ordinary
// memory. Modifier networks address such data through render streams.
#include <cstdint>

#include "Geometry/Base/ZodivGeometryVertexStream.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv::PGeometry {

class PDynamicDataBlock : public PBase {
    ZODIV_CLASS(PDynamicDataBlock);

public:
    PDynamicDataBlock() = default;
    // Both arrays into storage of the copy's own.
    PDynamicDataBlock(const PDynamicDataBlock&) = default;
    PDynamicDataBlock& operator=(const PDynamicDataBlock&) = default;

    uint32_t m_stride = 0;
    uint32_t m_elementCount = 0;
    // Destroyed data first, then streams; each freed only when owned.
    PArray<PVertexStream> m_streams;
    PArray<uint8_t> m_data;
};

}  // namespace Zodiv::PGeometry
