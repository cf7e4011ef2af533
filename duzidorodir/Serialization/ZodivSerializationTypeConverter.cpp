// The registry of basic-type converters and the conversion rules.
#include "Serialization/ZodivSerializationTypeConverter.h"

#include <cmath>
#include <cstring>

#include "ZodivRedBlackTree.h"
#include "ZodivType.h"

namespace Zodiv::PSerialization {

namespace {

// The twelve basic types in table order.
enum PBasic { B_CHAR, B_UINT8, B_INT16, B_UINT16, B_INT32, B_UINT32, B_FLOAT, B_DOUBLE, B_UINT128, B_INT64, B_UINT64,
              B_BOOL, B_COUNT };

// The order here, in SizeOf and in both directions of s_rules must follow PBasic.
PType* BasicType(int index) {
    switch (index) {
    case B_CHAR: return GetTypeDescriptor<char>();
    case B_UINT8: return GetTypeDescriptor<unsigned char>();
    case B_INT16: return GetTypeDescriptor<short>();
    case B_UINT16: return GetTypeDescriptor<unsigned short>();
    case B_INT32: return GetTypeDescriptor<int>();
    case B_UINT32: return GetTypeDescriptor<unsigned int>();
    case B_FLOAT: return GetTypeDescriptor<float>();
    case B_DOUBLE: return GetTypeDescriptor<double>();
    case B_UINT128: return GetTypeDescriptor<PQWord>();
    case B_INT64: return GetTypeDescriptor<long long>();
    case B_UINT64: return GetTypeDescriptor<unsigned long long>();
    default: return GetTypeDescriptor<bool>();
    }
}

constexpr uint32_t SizeOf(int t) {
    constexpr uint32_t sizes[B_COUNT] = {1, 1, 2, 2, 4, 4, 4, 8, 16, 8, 8, 1};
    return sizes[t];
}
constexpr bool IsSigned(int t) { return t == B_CHAR || t == B_INT16 || t == B_INT32 || t == B_INT64; }
constexpr bool IsFloat(int t) { return t == B_FLOAT || t == B_DOUBLE; }

// How a source becomes a target. C1 to C16 copy that many bytes; SX, ZX, SQ and ZQ widen an
// integer, with the sign handling taken from the source type in ReadInteger; IF and UF go from
// integer to floating point; FF changes between float and double; T32, T64, TU and UQ truncate
// floating point to an integer; NZ tests for nonzero.
enum PRule { C1, C2, C4, C8, C16, SX, ZX, SQ, ZQ, IF, UF, FF, T32, T64, TU, UQ, NZ };

// Rows: source, columns: target.
constexpr PRule s_rules[B_COUNT][B_COUNT] = {
    /* PChar    */ {C1, C1, SX, SX, SX, SX, IF, IF, SQ, SX, SX, NZ},
    /* PUInt8   */ {C1, C1, ZX, ZX, ZX, ZX, IF, IF, ZQ, ZX, ZX, NZ},
    /* PInt16   */ {C1, C1, C2, C2, SX, SX, IF, IF, SQ, SX, SX, NZ},
    /* PUInt16  */ {C1, C1, C2, C2, ZX, ZX, IF, IF, ZQ, ZX, ZX, NZ},
    /* PInt32   */ {C1, C1, C2, C2, C4, C4, IF, IF, SQ, SX, SX, NZ},
    /* PUInt32  */ {C1, C1, C2, C2, C4, C4, IF, IF, ZQ, ZX, ZX, NZ},
    /* float    */ {T32, T64, T32, T64, T32, T64, C4, FF, UQ, T64, TU, NZ},
    /* double   */ {T32, T64, T32, T64, T32, T64, FF, C8, UQ, T64, TU, NZ},
    /* PUInt128 */ {C1, C1, C2, C2, C4, C4, IF, IF, C16, C8, C8, NZ},
    /* PInt64   */ {C1, C1, C2, C2, C4, C4, IF, IF, ZQ, C8, C8, NZ},
    /* PUInt64  */ {C1, C1, C2, C2, C4, C4, UF, UF, ZQ, C8, C8, NZ},
    /* bool     */ {C1, C1, ZX, ZX, ZX, ZX, IF, IF, ZQ, ZX, ZX, NZ},
};

// The low 64 bits of an integer source, sign- or zero-extended by its type.
template <int S>
uint64_t ReadInteger(const uint8_t* p) {
    // Starts at zero because the copy fills only the low bytes of a narrow source.
    uint64_t raw = 0;
    std::memcpy(&raw, p, SizeOf(S) < 8 ? SizeOf(S) : 8);
    if constexpr (IsSigned(S) && SizeOf(S) < 8) {
        // Moves the source's sign bit to bit 63 and back down: for the byte 0xFE the shift is 56
        // and the result is -2 in 64 bits.
        const uint32_t shift = 64 - 8 * SizeOf(S);
        raw = uint64_t(int64_t(raw << shift) >> shift);
    }
    return raw;
}

template <int S>
double ReadFloating(const uint8_t* p) {
    if constexpr (S == B_FLOAT) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    } else {
        double d;
        std::memcpy(&d, p, 8);
        return d;
    }
}

// Truncation toward zero with the out-of-range answer of the hardware.
uint64_t Truncate32(double x) {
    // The negated test also catches NaN, for which every comparison is false. The bounds are open
    // because fractions are cut first: -2147483648.9 still becomes -2147483648. Narrower targets
    // then keep the low bytes, so 300.7 stored as a char gives 300 = 0x12C, hence 0x2C.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return 0x80000000u;
    return uint64_t(uint32_t(int32_t(x)));
}
uint64_t Truncate64(double x) {
    // The lower bound is inclusive here: at this size doubles have no fractions, so nothing lies
    // just below it that would truncate into range.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return 0x8000000000000000ull;
    return uint64_t(int64_t(x));
}
uint64_t TruncateUnsigned(double x) {
    constexpr double two63 = 9223372036854775808.0;
    if (std::isnan(x)) return 0x8000000000000000ull;
    // Takes negative values too, so -1.0 becomes all ones.
    if (x < two63) return Truncate64(x);
    // The upper half of the unsigned range does not fit int64_t, so 2^63 is taken off before the
    // conversion and put back after it: 2^63 + 2048 is converted as 2048.
    const double d = x - two63;
    if (d >= two63) return 0x8000000000000000ull;
    return Truncate64(d) + 0x8000000000000000ull;
}

template <int T>
void WriteLow(uint8_t* p, uint64_t value) {
    if constexpr (T == B_UINT128) {
        // The upper half is zero for negative sources as well: -1 gives a low half of all ones and
        // a high half of 0.
        const uint64_t high = 0;
        std::memcpy(p, &value, 8);
        std::memcpy(p + 8, &high, 8);
    } else {
        std::memcpy(p, &value, SizeOf(T));
    }
}

template <int T>
void WriteFloating(uint8_t* p, double value) {
    if constexpr (T == B_FLOAT) {
        const float f = float(value);
        std::memcpy(p, &f, 4);
    } else {
        std::memcpy(p, &value, 8);
    }
}

// Integer to floating point, rounding once (never through double for float).
template <int T>
void WriteFromInteger(uint8_t* p, int64_t value, bool addTwo64) {
    if constexpr (T == B_FLOAT) {
        float f = float(value);
        // An unsigned value with its top bit set arrives here as value - 2^64, and this restores
        // it: 2^63 comes in as -2^63 and leaves as 2^63.
        if (addTwo64) f += 18446744073709551616.0f;
        std::memcpy(p, &f, 4);
    } else {
        double d = double(value);
        if (addTwo64) d += 18446744073709551616.0;
        std::memcpy(p, &d, 8);
    }
}

template <int S, int T>
void ConvertOne(const uint8_t* s, uint8_t* d) {
    // The rule is a compile-time constant, so each pair of types compiles to its one branch with
    // no table lookup at run time.
    constexpr PRule rule = s_rules[S][T];
    if constexpr (rule == C1 || rule == C2 || rule == C4 || rule == C8 || rule == C16) {
        // Copies the target's size, so a narrower integer target keeps the low bytes: 0x1234
        // becomes 0x34.
        std::memcpy(d, s, SizeOf(T));
    } else if constexpr (rule == SX || rule == ZX || rule == SQ || rule == ZQ) {
        WriteLow<T>(d, ReadInteger<S>(s));
    } else if constexpr (rule == IF) {
        WriteFromInteger<T>(d, int64_t(ReadInteger<S>(s)), false);
    } else if constexpr (rule == UF) {
        // Only a 64-bit unsigned source needs this; narrower unsigned types are nonnegative once
        // widened to int64_t and use IF.
        const uint64_t v = ReadInteger<S>(s);
        WriteFromInteger<T>(d, int64_t(v), (v >> 63) != 0);
    } else if constexpr (rule == FF) {
        WriteFloating<T>(d, ReadFloating<S>(s));
    } else if constexpr (rule == T32) {
        WriteLow<T>(d, Truncate32(ReadFloating<S>(s)));
    } else if constexpr (rule == T64) {
        WriteLow<T>(d, Truncate64(ReadFloating<S>(s)));
    } else if constexpr (rule == TU || rule == UQ) {
        WriteLow<T>(d, TruncateUnsigned(ReadFloating<S>(s)));
    } else {
        static_assert(rule == NZ);
        // NaN counts as true, negative zero as false.
        bool nonZero;
        if constexpr (IsFloat(S)) nonZero = ReadFloating<S>(s) != 0.0 || std::isnan(ReadFloating<S>(s));
        else nonZero = ReadInteger<S>(s) != 0;
        *d = nonZero ? 1 : 0;
    }
}

template <int S, int T>
void ConvertPrimitive(const void* source, void* destination, const PConversionRange& range,
                      const PClassMappingMemberEntry& member) {
    // The member offsets are applied once; after that each side moves by its own stride, so the
    // two layouts may differ. A count of zero converts nothing.
    const uint8_t* s = static_cast<const uint8_t*>(source) + member.sourceOffset(range);
    uint8_t* d = static_cast<uint8_t*>(destination) + member.destinationOffset(range);
    for (uint32_t i = 0; i < range.m_count; ++i, s += range.m_sourceStride, d += range.m_destinationStride)
        ConvertOne<S, T>(s, d);
}

// The tree links live in the node itself, so linking a converter allocates nothing.
struct PTypeConverterNode : PRedBlackTreeNode {
    const PType* m_source = nullptr;
    const PType* m_target = nullptr;
    PTypeConverter m_converter = nullptr;
};

// Being local to the function, the tree is constructed on first use, whatever the order of static
// initialization.
PRedBlackTree& Registry() {
    static PRedBlackTree s_tree;
    return s_tree;
}
bool s_filled = false;

// Orders by descriptor address, source first, then target. Insert and FindTypeConverter must share
// this order, or lookups would take the wrong branch.
int Compare(const PType* s, const PType* t, const PTypeConverterNode* node) {
    if (s != node->m_source) return s < node->m_source ? -1 : 1;
    if (t != node->m_target) return t < node->m_target ? -1 : 1;
    return 0;
}

void Insert(PTypeConverterNode* node) {
    PRedBlackTree& tree = Registry();
    // In an empty tree the loop does not run, and the node is attached to the header.
    PRedBlackTreeNode* parent = tree.header();
    bool left = true;
    for (PRedBlackTreeNode* n = tree.root(); n != tree.nil();) {
        const int order = Compare(node->m_source, node->m_target, static_cast<PTypeConverterNode*>(n));
        if (order == 0) return;  // one node per pair
        parent = n;
        left = order < 0;
        n = left ? n->m_left : n->m_right;
    }
    tree.insertLeaf(parent, left, node);
}

// One static node per pair, (re)linked on every call.
template <int S, int T>
void RegisterTypeConverter() {
    static PTypeConverterNode s_node;
    // The node must leave the tree before its keys change, since its place there depends on them.
    s_node.unlink();
    s_node.m_source = BasicType(S);
    s_node.m_target = BasicType(T);
    s_node.m_converter = &ConvertPrimitive<S, T>;
    Insert(&s_node);
}

template <int S, int... T>
void RegisterRow(std::integer_sequence<int, T...>) {
    (RegisterTypeConverter<S, T>(), ...);
}
// With RegisterRow this expands to one registration for each of the 12 x 12 = 144 pairs, identical
// types included.
template <int... S>
void RegisterAll(std::integer_sequence<int, S...>) {
    (RegisterRow<S>(std::make_integer_sequence<int, B_COUNT>()), ...);
}

}  // namespace

// Fills the registry on the first lookup, and again on the first one after ClearTypeConverters.
// Returns null when the pair is not registered, as when either type is not one of the twelve.
PTypeConverter FindTypeConverter(const PType* source, const PType* target) {
    if (!s_filled) {
        RegisterAll(std::make_integer_sequence<int, B_COUNT>());
        s_filled = true;
    }
    PRedBlackTree& tree = Registry();
    for (PRedBlackTreeNode* n = tree.root(); n != tree.nil();) {
        const PTypeConverterNode* node = static_cast<PTypeConverterNode*>(n);
        const int order = Compare(source, target, node);
        if (order == 0) return node->m_converter;
        n = order < 0 ? n->m_left : n->m_right;
    }
    return nullptr;
}

// Takes nodes off at the root until none is left. They are static objects, so they are unlinked
// and not freed, and the same nodes serve again when the registry is refilled.
void ClearTypeConverters() {
    PRedBlackTree& tree = Registry();
    while (!tree.isEmpty()) {
        PRedBlackTreeNode* node = tree.root();
        tree.removeNode(node);
        node->unlink();
    }
    // Without this reset, lookups would search the empty tree and find nothing.
    s_filled = false;
}

}  // namespace Zodiv::PSerialization
