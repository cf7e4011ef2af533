// Data type codes: element sizes, component groups and 16-bit floats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ZodivDataType.h"

namespace {

using namespace Zodiv::PRendering;

TEST(DataType, SizesAndGroupsFollowTheCodeTable) {
    struct Row {
        uint32_t code, size, group;
    };
    // Codes of one family share a group, as 4 and 7 do with group 4. Code 50 is the one row whose
    // group, 51, is above its own code. Codes 51 and 255 give zero for both size and group.
    for (const Row& row : {Row{0, 4, 0}, Row{2, 12, 0}, Row{3, 16, 0}, Row{4, 2, 4}, Row{7, 8, 4}, Row{16, 1, 16},
                           Row{18, 3, 16}, Row{23, 8, 20}, Row{31, 16, 28}, Row{34, 6, 32}, Row{39, 4, 36},
                           Row{44, 1, 44}, Row{47, 4, 44}, Row{48, 48, 0}, Row{49, 64, 0}, Row{50, 4, 51},
                           Row{51, 0, 0}, Row{255, 0, 0}}) {
        EXPECT_EQ(GetDataTypeSize(row.code), row.size) << row.code;
        EXPECT_EQ(GetDataTypeComponentGroup(row.code), row.group) << row.code;
    }
}

TEST(DataType, HalfFloatsWidenExactly) {
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(HalfToFloat(0xC000), -2.0f);
    // Exponent field 13 and mantissa 341 give (1 + 341/1024) / 4, which is exactly 0.333251953125.
    EXPECT_EQ(HalfToFloat(0x3555), 0.333251953125f);
    const float negativeZero = HalfToFloat(0x8000);
    EXPECT_EQ(negativeZero, 0.0f);
    // Negative zero compares equal to zero, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(negativeZero));
    // Subnormal halves count in steps of 2^-24, from 1 step here to 1023 below.
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloat(0x83FF), -1023.0f * std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(HalfToFloat(0x7C00), INFINITY);
    EXPECT_EQ(HalfToFloat(0xFC00), -INFINITY);
    // Every half NaN, whatever its payload, widens to the NaN of mantissa 1.
    for (const uint32_t nan : {0x7E00u, 0x7C01u, 0xFFFFu}) {
        const float value = HalfToFloat(nan);
        uint32_t word;
        std::memcpy(&word, &value, sizeof(word));
        // Compared as bits because a NaN never equals itself; 0xFFFF keeps its sign and becomes
        // 0xFF800001.
        EXPECT_EQ(word, (nan & 0x8000u) << 16 | 0x7F800001u) << std::hex << nan;
    }
    EXPECT_EQ(HalfToFloat(0x13C00), 1.0f);  // only the low 16 bits count
}

}  // namespace
