#include "NameHash.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vor {
namespace {

// Tables of the polynomial 0x04C11DB7, processed most significant bit first:
// slice k holds a byte's contribution when k zero bytes follow it, so 16
// bytes fold in one step without the byte loop's dependent chain.
constexpr int kSlices = 16;
using Tables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        t[0][i] = crc;
    }
    for (int k = 1; k < kSlices; ++k) {
        for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    }
    return t;
}

constexpr Tables kTables = MakeTables();
static_assert(kTables[0][1] == 0x04C11DB7u);

uint32_t LoadBigEndian(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return v;
}

uint32_t Slice(uint32_t w, int slice) {
    return kTables[slice + 3][w >> 24] ^ kTables[slice + 2][(w >> 16) & 0xFF] ^
           kTables[slice + 1][(w >> 8) & 0xFF] ^ kTables[slice][w & 0xFF];
}

uint32_t ByteLoop(uint32_t h, const unsigned char* p, size_t n) {
    for (; n > 0; --n, ++p) h = kTables[0][(h >> 24) ^ *p] ^ (h << 8);
    return h;
}

#if defined(__x86_64__)
// x^k mod P: what a bit k places above the end contributes.
constexpr uint64_t XPowMod(int k) {
    uint32_t r = 1;
    for (int i = 0; i < k; ++i) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    return r;
}

#define ZODIV_CLMUL __attribute__((target("pclmul,ssse3")))

ZODIV_CLMUL __m128i Reverse(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// 16 bytes as one 128-bit polynomial, the first byte's top bit highest.
ZODIV_CLMUL __m128i Load(const unsigned char* at) {
    return Reverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

// a * x^distance + b, modulo the polynomial up to a multiple of it.
ZODIV_CLMUL __m128i Fold(__m128i a, __m128i k, __m128i b) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11), _mm_clmulepi64_si128(a, k, 0x00)), b);
}

// What the high and low halves of a 128-bit block need to move by distance bits.
template <int distance>
ZODIV_CLMUL __m128i Constants() {
    static constexpr uint64_t high = XPowMod(distance + 64), low = XPowMod(distance);
    return _mm_set_epi64x(int64_t(high), int64_t(low));
}

// Long texts fold 64 bytes a step by carry-less multiplication: four 128-bit
// lanes kept congruent modulo the polynomial; the last 128 bits and the tail
// go through the tables.
ZODIV_CLMUL uint32_t FoldLong(uint32_t h, const unsigned char* p, size_t n) {
    // The running remainder enters as the text's first 32 bits.
    __m128i lane[4] = {_mm_xor_si128(Load(p), _mm_set_epi32(int(h), 0, 0, 0)), Load(p + 16), Load(p + 32),
                       Load(p + 48)};
    p += 64;
    n -= 64;
    const __m128i by512 = Constants<512>();
    const __m128i by128 = Constants<128>();
    for (; n >= 64; n -= 64, p += 64) {
        for (int i = 0; i < 4; ++i) lane[i] = Fold(lane[i], by512, Load(p + 16 * i));
    }
    __m128i a = Fold(lane[0], Constants<384>(), Fold(lane[1], Constants<256>(), Fold(lane[2], by128, lane[3])));
    for (; n >= 16; n -= 16, p += 16) a = Fold(a, by128, Load(p));
    alignas(16) unsigned char bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), Reverse(a));
    return ByteLoop(ByteLoop(0, bytes, 16), p, n);
}

bool HasCarrylessMultiply() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return has;
}
#undef ZODIV_CLMUL
#endif

}  // namespace

NameHash CalcNameHash(const char* text) {
    if (text == nullptr) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t left = std::strlen(text);
#if defined(__x86_64__)
    if (left >= 128 && HasCarrylessMultiply()) return ~FoldLong(0xFFFFFFFFu, p, left);
#endif
    uint32_t h = 0xFFFFFFFFu;
    for (; left >= 16; left -= 16, p += 16) {
        h = Slice(LoadBigEndian(p) ^ h, 12) ^ Slice(LoadBigEndian(p + 4), 8) ^ Slice(LoadBigEndian(p + 8), 4) ^
            Slice(LoadBigEndian(p + 12), 0);
    }
    return ~ByteLoop(h, p, left);
}

}  // namespace vor

void CHashBase::Set(const char* name) {
    HashStr pair{name, vor::CalcNameHash(name)};
    Assign(&pair);
}

void CHashBase::Assign(const HashStr* pair) {
    if (pair == nullptr) return;
    m_name = pair->m_name;
    m_hash = pair->m_hash;
}

void CHashBase::Clear() {
    m_hash = 0;
}

bool SetNameHash(NameHash* out, const char* text) {
    if (text == nullptr) {
        *out = 0;
        return false;
    }
    *out = vor::CalcNameHash(text);
    return true;
}
