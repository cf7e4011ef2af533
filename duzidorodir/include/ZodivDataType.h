#pragma once
// Data type codes: one byte naming an element's component kind and count,
// shared by shader parameters, vertex streams, index data and shapes.
#include <cstdint>

namespace Zodiv::PRendering {

// Byte size of one element of a data type; 0 for codes above 50.
uint32_t GetDataTypeSize(uint32_t dataType);
// The first code of the code's group of four (4, 8 ... 44 for codes 4-47);
// 0 for codes 0-3, 48, 49 and above 50; 51 for the packed code 50.
uint32_t GetDataTypeComponentGroup(uint32_t dataType);
// The 16-bit float in the low 16 bits as a 32-bit float.
float HalfToFloat(uint32_t bits);

}  // namespace Zodiv::PRendering
