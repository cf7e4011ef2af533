#pragma once
// A vertex stream: one value every element of a data block carries, what it
// is (a render data type), how it is stored (a data type code), where it lies
// in the element and which set it belongs to. Element i of a stream lies at
// block start + i x stride + offset.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv::PGeometry {

class PRenderDataType;

// The data type code that names no type (element size 0), and "no set".
constexpr uint8_t PDATA_TYPE_NONE = 52;
constexpr uint8_t PSTREAM_SET_NONE = 0xFF;

class PVertexStream : public PBase {
    ZODIV_CLASS(PVertexStream);

public:
    uint32_t m_offset = 0;
    PRenderDataType* m_renderDataType = nullptr;
    uint8_t m_type = PDATA_TYPE_NONE;
    uint8_t m_streamSet = PSTREAM_SET_NONE;
};

}  // namespace Zodiv::PGeometry
