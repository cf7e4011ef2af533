#pragma once
// Data type codes: one byte naming an element's component kind and count,
// shared by shader parameters, vertex streams, index data and shapes.
#include <cstdint>

namespace Zodiv::PRendering {

// Byte size of one element of a data type; 0 for codes above 50.
uint32_t GetDataTypeSize(uint32_t dataType);

}  // namespace Zodiv::PRendering
