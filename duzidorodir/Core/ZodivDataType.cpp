/*
 * Answers questions about numbered data types, their size in bytes and their component group, and
 * widens half-precision floats to single precision.
 */
#include "ZodivDataType.h"

#include <cstring>

namespace Zodiv::PRendering {

uint32_t GetDataTypeSize(uint32_t dataType) {
    switch (dataType) {
        case 1: case 7: case 9: case 15: case 23: case 29: case 35: case 43:
            return 8;
        case 2: case 10: case 30:
            return 12;
        case 3: case 11: case 31:
            return 16;
        case 4: case 12: case 17: case 20: case 25: case 32: case 37: case 40: case 45:
            return 2;
        case 6: case 14: case 22: case 34: case 42:
            return 6;
        case 16: case 24: case 36: case 44:
            return 1;
        case 18: case 26: case 38: case 46:
            return 3;
        case 48:
            return 48;
        case 49:
            return 64;
        default:
            // Numbers up to 50 that no case lists, such as 0, 5 or 50, take 4 bytes; anything
            // above has size 0.
            return dataType > 50 ? 0 : 4;
    }
}

uint32_t GetDataTypeComponentGroup(uint32_t dataType) {
    if (dataType == 50) return 51;
    // Groups start at multiples of four, so clearing the low two bits finds the start: 13 gives
    // 12.
    if (dataType >= 4 && dataType <= 47) return dataType & ~3u;
    return 0;
}

float HalfToFloat(uint32_t bits) {
    const uint32_t sign = (bits & 0x8000u) << 16;
    const uint32_t exponent = (bits >> 10) & 31;
    const uint32_t mantissa = bits & 0x3FF;
    uint32_t word;
    if (exponent == 0) {
        // Zero or subnormal: mantissa x 2^-24, exact in a float.
        const float magnitude = float(mantissa) * (1.0f / 16777216.0f);
        return sign ? -magnitude : magnitude;
    }
    // The exponent bias changes from 15 to 127, hence the 112: 0x3C00 has exponent 15, becomes 127
    // and yields 1.0. Exponent 31 marks infinity and NaN and must map to 255 instead.
    if (exponent == 31)
        word = sign | 0x7F800000u | (mantissa != 0 ? 1u : 0u);  // every NaN widens to the one of mantissa 1
    else
        word = sign | ((exponent + 112) << 23) | (mantissa << 13);
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

}  // namespace Zodiv::PRendering
