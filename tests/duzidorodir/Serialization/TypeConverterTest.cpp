// Every ordered pair of the twelve basic types converts by its rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Serialization/ZodivSerializationTypeConverter.h"
#include "ZodivClassDescriptor.h"

namespace typeconvertertest {

using namespace Zodiv;
using namespace Zodiv::PSerialization;

// The values index both the table in Type() and the columns of Row::m_integer, so the three orders
// must stay the same. N comes last, counts the twelve types and sizes both arrays; a new type goes
// before it and needs an entry in each.
enum { CH, U8, I16, U16, I32, U32, F32, F64, Q, I64, U64, BO, N };

PType* Type(int t) {
    // The initializer follows the enum order. t must be below N, as nothing checks it here.
    PType* types[N] = {GetTypeDescriptor<char>(),      GetTypeDescriptor<unsigned char>(),
                       GetTypeDescriptor<short>(),     GetTypeDescriptor<unsigned short>(),
                       GetTypeDescriptor<int>(),       GetTypeDescriptor<unsigned int>(),
                       GetTypeDescriptor<float>(),     GetTypeDescriptor<double>(),
                       GetTypeDescriptor<PQWord>(),    GetTypeDescriptor<long long>(),
                       GetTypeDescriptor<unsigned long long>(), GetTypeDescriptor<bool>()};
    return types[t];
}

// Converts one value through the registry, as the class mapping calls converters.
std::vector<uint8_t> Convert(int from, const void* value, int to) {
    PBinary::PPackedDataMember stored = {};
    // The value pointer is itself the start of the stored object, so the member sits at offset 0,
    // on the program side as well.
    stored.m_offset = 0;
    PClassDataMember program(nullptr, Type(to), "v", 0, 0);
    PClassMappingMemberEntry entry = {};
    entry.m_storedMember = &stored;
    entry.m_programMember = &program;
    PTypeConverter converter = FindTypeConverter(Type(from), Type(to));
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. On a null converter the call below is skipped and the filler bytes come
    // back, which then fail the caller's comparison too.
    EXPECT_NE(converter, nullptr);
    // The 0xCC filler shows up in the comparison if a converter writes fewer bytes than the target
    // type has.
    std::vector<uint8_t> out(Type(to)->m_size, 0xCC);
    // One object, with a stride of 16 on both sides, which is the size of the largest type,
    // PQWord.
    if (converter) converter(value, out.data(), PConversionRange{1, 16, 16, 1, 0}, entry);
    return out;
}

template <class T>
T As(const std::vector<uint8_t>& bytes) {
    // Copying avoids reading a T through a byte pointer of unsuitable alignment. The vector must
    // hold at least sizeof(T) bytes.
    T v;
    std::memcpy(&v, bytes.data(), sizeof(T));
    return v;
}

// A source value, stored as the type's bytes.
struct Source {
    int m_type;
    // Sixteen bytes hold the widest source, PQWord; a larger T would overrun the array in Of().
    uint8_t m_bytes[16];
    template <class T>
    static Source Of(int type, T value) {
        // The empty braces zero the whole array, so the bytes past a narrow value are defined.
        Source s{type, {}};
        std::memcpy(s.m_bytes, &value, sizeof(T));
        return s;
    }
};

// The expected low 64 bits of each target for one source value; high half of PUInt128 always 0
// except for the 128-bit copy.
struct Row {
    const char* m_name;
    Source m_source;
    uint64_t m_integer[N];  // integral targets' bit patterns (zero-extended); ignored for F32/F64
    double m_floating;      // the float/double targets' value (float compared after rounding)
};

uint64_t Bits(const std::vector<uint8_t>& bytes) {
    // Starting from zero gives the zero extension that the table expects. Narrow values land in
    // the low bytes on a little-endian host, and of a 16-byte result only the first eight bytes
    // are read.
    uint64_t v = 0;
    std::memcpy(&v, bytes.data(), bytes.size() < 8 ? bytes.size() : 8);
    return v;
}

TEST(TypeConverters, EveryPairOfTheTable) {
    // All 64 bits set: -1 as a 64-bit pattern, so M - 1 is the pattern of -2.
    const uint64_t M = 0xFFFFFFFFFFFFFFFFull;
    // Narrowing keeps the low bits: -70000 is 0xFFFEEE90, so 16 bits give 0xEE90 and 8 bits give
    // 0x90. Out-of-range floating values expect the top-bit pattern: 1.0e19 exceeds the signed
    // 64-bit range but fits the unsigned one, so PInt64 gets 0x8000000000000000 while PUInt64 gets
    // the exact value. PUInt32 expects 0 there, the low half of the signed pattern. A 128-bit
    // source counts by its low half, read as signed for the floating targets. A bool byte of 2
    // stays 2 except when the target is bool.
    const Row rows[] = {
        {"PChar -1", Source::Of(CH, int8_t(-1)),
         {0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, M, M, M, 1}, -1.0},
        {"PUInt8 255", Source::Of(U8, uint8_t(255)), {0xFF, 0xFF, 255, 255, 255, 255, 0, 0, 255, 255, 255, 1}, 255.0},
        {"PInt16 -2", Source::Of(I16, int16_t(-2)),
         {0xFE, 0xFE, 0xFFFE, 0xFFFE, 0xFFFFFFFE, 0xFFFFFFFE, 0, 0, M - 1, M - 1, M - 1, 1}, -2.0},
        {"PUInt16 0x8001", Source::Of(U16, uint16_t(0x8001)),
         {0x01, 0x01, 0x8001, 0x8001, 0x8001, 0x8001, 0, 0, 0x8001, 0x8001, 0x8001, 1}, 32769.0},
        {"PInt32 -70000", Source::Of(I32, int32_t(-70000)),
         {0x90, 0x90, 0xEE90, 0xEE90, 0xFFFEEE90, 0xFFFEEE90, 0, 0, 0xFFFFFFFFFFFEEE90ull, 0xFFFFFFFFFFFEEE90ull,
          0xFFFFFFFFFFFEEE90ull, 1},
         -70000.0},
        {"PUInt32 3000000000", Source::Of(U32, uint32_t(3000000000u)),
         {0x00, 0x00, 0x5E00, 0x5E00, 3000000000u, 3000000000u, 0, 0, 3000000000u, 3000000000u, 3000000000u, 1},
         3000000000.0},
        {"float -1.5", Source::Of(F32, -1.5f),
         {0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, M, M, M, 1}, -1.5},
        {"float 300.5", Source::Of(F32, 300.5f), {44, 44, 300, 300, 300, 300, 0, 0, 300, 300, 300, 1}, 300.5},
        {"double 3.0e9", Source::Of(F64, 3.0e9),
         {0x80000000u & 0xFF, 0x00, 0x0000, 0x5E00, 0x80000000u, 3000000000u, 0, 0, 3000000000u, 3000000000u,
          3000000000u, 1},
         3.0e9},
        {"double 1.0e20", Source::Of(F64, 1.0e20),
         {0x00, 0x00, 0x0000, 0x0000, 0x80000000u, 0x00000000, 0, 0, 0x8000000000000000ull, 0x8000000000000000ull,
          0x8000000000000000ull, 1},
         1.0e20},
        {"double 1.0e19", Source::Of(F64, 1.0e19),
         {0x00, 0x00, 0x0000, 0x0000, 0x80000000u, 0x00000000, 0, 0, 10000000000000000000ull,
          0x8000000000000000ull, 10000000000000000000ull, 1},
         1.0e19},
        {"PUInt128 high half only", Source::Of(Q, PQWord{0, 5}), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
        {"PUInt128 low -1", Source::Of(Q, PQWord{M, 0}),
         {0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, M, M, M, 1}, -1.0},
        {"PInt64 -1", Source::Of(I64, int64_t(-1)),
         {0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, M, M, M, 1}, -1.0},
        {"PUInt64 max", Source::Of(U64, uint64_t(M)),
         {0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, M, M, M, 1}, 18446744073709551616.0},
        {"bool byte 2", Source::Of(BO, uint8_t(2)), {2, 2, 2, 2, 2, 2, 0, 0, 2, 2, 2, 1}, 2.0},
    };
    for (const Row& row : rows) {
        for (int to = 0; to < N; ++to) {
            SCOPED_TRACE(std::string(row.m_name) + " to " + Type(to)->m_name);
            const std::vector<uint8_t> out = Convert(row.m_source.m_type, row.m_source.m_bytes, to);
            // The first two branches take conversions from another type to float or double, so the
            // third is reached only when source and target are the same floating type.
            if (to == F32 && row.m_source.m_type != F32) {
                EXPECT_EQ(As<float>(out), float(row.m_floating));
            } else if (to == F64 && row.m_source.m_type != F64) {
                EXPECT_EQ(As<double>(out), row.m_floating);
            } else if (to == F32 || to == F64) {
                EXPECT_EQ(std::memcmp(out.data(), row.m_source.m_bytes, out.size()), 0);  // plain copy
            } else if (to == Q && row.m_source.m_type == Q) {
                EXPECT_EQ(std::memcmp(out.data(), row.m_source.m_bytes, 16), 0);
            } else {
                const uint32_t size = Type(to)->m_size;
                // Shifting a 64-bit value by 64 is undefined, so targets of 8 bytes or more take
                // the full mask. A 2-byte target gives (1 << 16) - 1 = 0xFFFF.
                const uint64_t mask = size >= 8 ? M : (uint64_t(1) << (8 * size)) - 1;
                EXPECT_EQ(Bits(out), row.m_integer[to] & mask);
                if (to == Q) {
                    // Bits() saw just the low half. The high half stays 0 even for negative
                    // sources: PInt64 -1 gives low M and high 0, with no sign extension.
                    EXPECT_EQ(As<PQWord>(out).m_high, 0u);
                }
            }
        }
    }
}

TEST(TypeConverters, FloatingSpecialValuesToBool) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float minusZero = -0.0f;
    // NaN compares unequal to zero and so is true. Minus zero compares equal to zero and is false
    // although its sign bit is set, so a test on the raw bits would fail here.
    EXPECT_EQ(Convert(F32, &nan, BO)[0], 1);
    EXPECT_EQ(Convert(F32, &minusZero, BO)[0], 0);
    const double dnan = std::numeric_limits<double>::quiet_NaN();
    // NaN has no integer value and expects the same top-bit pattern as an out-of-range number.
    EXPECT_EQ(As<uint64_t>(Convert(F64, &dnan, U64)), 0x8000000000000000ull);
    EXPECT_EQ(As<uint32_t>(Convert(F64, &dnan, I32)), 0x80000000u);
}

TEST(TypeConverters, RunsOverStridesOfObjects) {
    // The pads put the two values at different non-zero offsets, and the two structs differ in
    // size, so a converter that mixes up the offsets or the strides reads or writes the wrong
    // place.
    struct Stored { int16_t pad; int16_t value; };
    struct Program { double pad; float value; };
    Stored stored[3] = {{0, -1}, {0, 7}, {0, 300}};
    Program program[3] = {};
    PBinary::PPackedDataMember record = {};
    record.m_offset = offsetof(Stored, value);
    PClassDataMember member(nullptr, Type(F32), "value", offsetof(Program, value), 0);
    PClassMappingMemberEntry entry = {};
    entry.m_storedMember = &record;
    entry.m_programMember = &member;
    FindTypeConverter(Type(I16), Type(F32))(stored, program, {3, sizeof(Stored), sizeof(Program), 1, 0}, entry);
    EXPECT_EQ(program[0].value, -1.0f);
    EXPECT_EQ(program[1].value, 7.0f);
    EXPECT_EQ(program[2].value, 300.0f);
    // The last object's neighbouring field is untouched by the write beside it.
    EXPECT_EQ(program[2].pad, 0.0);
}

TEST(TypeConverters, OnlyBasicPairsAndRefillAfterClearing) {
    // A pair with a non-basic type on either side has no converter, and the lookup answers null.
    EXPECT_EQ(FindTypeConverter(Type(I32), GetTypeDescriptor<PClassDescriptor>()), nullptr);
    EXPECT_EQ(FindTypeConverter(GetTypeTypeDescriptor(), Type(I32)), nullptr);
    // Kept to compare with the lookup after clearing: the refilled registry must give the same
    // function for the pair.
    PTypeConverter before = FindTypeConverter(Type(U8), Type(I16));
    ClearTypeConverters();
    // No explicit refill is called, so the lookups themselves must bring back all 144 pairs,
    // same-type pairs included.
    for (int s = 0; s < N; ++s)
        for (int t = 0; t < N; ++t) EXPECT_NE(FindTypeConverter(Type(s), Type(t)), nullptr) << s << " " << t;
    EXPECT_EQ(FindTypeConverter(Type(U8), Type(I16)), before);
}

}  // namespace typeconvertertest
