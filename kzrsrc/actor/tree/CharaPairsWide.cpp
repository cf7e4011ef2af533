// The pair lists eight and sixteen pairs at a time, chosen at run time: only
// these functions are built for AVX and AVX-512, in a file compiled alone,
// without contraction into fused multiply-adds (-ffp-contract=off): each
// lane rounds every product and sum as four at a time does, so the lists
// are the same.
#include "CharaPairs.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

// The loads are aligned and take whole groups of eight, so the columns need 32-byte alignment and
// readable rows up to the next multiple of eight past i. With i = 10 the second group reads rows 8
// to 15 and keeps only 8 and 9. out needs room for i entries.
int32_t ListPairsEight(const float* xs, const float* zs, const float* radii, int32_t i, int32_t* out) {
    int32_t n = 0;
    const __m256 px = _mm256_set1_ps(xs[i]), pz = _mm256_set1_ps(zs[i]), pr = _mm256_set1_ps(radii[i]);
    const __m256 zero = _mm256_setzero_ps(), margin = _mm256_set1_ps(1.0001f);
    // The ordered compare is false for a negative radius and for NaN alike; either clears all
    // lanes, nothing is skipped and each earlier row is listed.
    const __m256 known = _mm256_cmp_ps(pr, zero, _CMP_GE_OQ);
    for (int32_t j = 0; j < i; j += 8) {
        const __m256 r = _mm256_load_ps(radii + j);
        const __m256 reach = _mm256_add_ps(pr, r);
        const __m256 dx = _mm256_sub_ps(px, _mm256_load_ps(xs + j));
        const __m256 dz = _mm256_sub_ps(pz, _mm256_load_ps(zs + j));
        const __m256 distance = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dz, dz));
        // Radii 1 and 1 give reach 2 and a limit of about 4.0004: a squared distance of 4.0002 is
        // still asked, 5 is skipped.
        const __m256 limit = _mm256_mul_ps(_mm256_mul_ps(reach, reach), margin);
        const __m256 apart =
            _mm256_or_ps(_mm256_cmp_ps(reach, zero, _CMP_LE_OQ), _mm256_cmp_ps(distance, limit, _CMP_GT_OQ));
        const __m256 skip = _mm256_and_ps(_mm256_and_ps(known, _mm256_cmp_ps(r, zero, _CMP_GE_OQ)), apart);
        // The inversion also sets the bits above the eight lanes; the mask drops them, or they
        // would be listed as rows.
        uint32_t ask = uint32_t(~_mm256_movemask_ps(skip)) & 0xffu;
        // Rows from i on are no earlier participants: with i = 10 and j = 8 the mask is 3, leaving
        // rows 8 and 9.
        if (i - j < 8) ask &= (1u << (i - j)) - 1u;
        // Takes the lowest set bit and clears it, which keeps the list increasing: bits 2 and 4
        // give j + 2, then j + 4.
        while (ask != 0) {
            out[n++] = j + __builtin_ctz(ask);
            ask &= ask - 1u;
        }
    }
    return n;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

// As with eight, but the loads need 64-byte alignment and rows readable to a multiple of sixteen.
int32_t ListPairsSixteen(const float* xs, const float* zs, const float* radii, int32_t i, int32_t* out) {
    int32_t n = 0;
    const __m512 px = _mm512_set1_ps(xs[i]), pz = _mm512_set1_ps(zs[i]), pr = _mm512_set1_ps(radii[i]);
    const __m512 zero = _mm512_setzero_ps(), margin = _mm512_set1_ps(1.0001f);
    // No circle of its own: every earlier one is asked.
    const __mmask16 known = _mm512_cmp_ps_mask(pr, zero, _CMP_GE_OQ) != 0 ? 0xffffu : 0u;
    for (int32_t j = 0; j < i; j += 16) {
        const __m512 r = _mm512_load_ps(radii + j);
        const __m512 reach = _mm512_add_ps(pr, r);
        const __m512 dx = _mm512_sub_ps(px, _mm512_load_ps(xs + j));
        const __m512 dz = _mm512_sub_ps(pz, _mm512_load_ps(zs + j));
        const __m512 distance = _mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dz, dz));
        const __m512 limit = _mm512_mul_ps(_mm512_mul_ps(reach, reach), margin);
        const __mmask16 apart =
            _mm512_cmp_ps_mask(reach, zero, _CMP_LE_OQ) | _mm512_cmp_ps_mask(distance, limit, _CMP_GT_OQ);
        // Compares yield one bit per lane here, so the conditions combine as plain masks.
        const __mmask16 skip = known & _mm512_cmp_ps_mask(r, zero, _CMP_GE_OQ) & apart;
        uint32_t ask = uint32_t(~skip) & 0xffffu;
        if (i - j < 16) ask &= (1u << (i - j)) - 1u;
        while (ask != 0) {
            out[n++] = j + __builtin_ctz(ask);
            ask &= ask - 1u;
        }
    }
    return n;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

}  // namespace

// The processor is asked once, on the first call, and the answer kept.
CharaPairLister EightPairLister() {
    static const CharaPairLister lister = __builtin_cpu_supports("avx") ? &ListPairsEight : nullptr;
    return lister;
}

CharaPairLister SixteenPairLister() {
    static const CharaPairLister lister = __builtin_cpu_supports("avx512f") ? &ListPairsSixteen : nullptr;
    return lister;
}

#else

// Null on other processors makes WidestPairLister fall back to ListPairsToTest.
CharaPairLister EightPairLister() {
    return nullptr;
}

CharaPairLister SixteenPairLister() {
    return nullptr;
}

#endif

// Never null, since the last choice needs no check at run time.
CharaPairLister WidestPairLister() {
    static const CharaPairLister widest = SixteenPairLister() != nullptr ? SixteenPairLister()
                                          : EightPairLister() != nullptr  ? EightPairLister()
                                                                          : &ListPairsToTest;
    return widest;
}
