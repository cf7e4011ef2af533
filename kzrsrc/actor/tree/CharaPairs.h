#pragma once
// Which earlier participants of the character collision pass a participant
// is tested against: all of them, less those whose body circles are surely
// apart. Circles are held as columns (x, z, radius) aligned to 64 bytes, the
// rows past the last participant rounded up to a group of sixteen and set
// to 0.
#include <cstdint>

#include "TAcrTreeManager.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using CharaPairLister = int32_t (*)(const float* xs, const float* zs, const float* radii, int32_t i, int32_t* out);

// Writes to out, in increasing order, each j below i unless the circles of i
// and j both have a radius (0 or more) and are apart by a margin above the
// pair test's own rounding (their reach is 0 or less, or the squared
// distance exceeds the squared reach by more than 1.0001 times), in which
// case the pair test would leave them alone too. A radius below 0 or not a
// number means the pair must be asked. Returns how many were written. Four
// pairs at a time.
inline int32_t ListPairsToTest(const float* xs, const float* zs, const float* radii, int32_t i, int32_t* out) {
    int32_t n = 0;
#if defined(__SSE2__)
    const __m128 px = _mm_set1_ps(xs[i]), pz = _mm_set1_ps(zs[i]), pr = _mm_set1_ps(radii[i]);
    const __m128 zero = _mm_setzero_ps(), margin = _mm_set1_ps(1.0001f);
    const __m128 known = _mm_cmpge_ps(pr, zero);
    for (int32_t j = 0; j < i; j += 4) {
        const __m128 r = _mm_load_ps(radii + j);
        const __m128 reach = _mm_add_ps(pr, r);
        const __m128 dx = _mm_sub_ps(px, _mm_load_ps(xs + j));
        const __m128 dz = _mm_sub_ps(pz, _mm_load_ps(zs + j));
        const __m128 distance = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz));
        const __m128 apart = _mm_or_ps(_mm_cmple_ps(reach, zero),
                                       _mm_cmpgt_ps(distance, _mm_mul_ps(_mm_mul_ps(reach, reach), margin)));
        const __m128 skip = _mm_and_ps(_mm_and_ps(known, _mm_cmpge_ps(r, zero)), apart);
        uint32_t ask = uint32_t(~_mm_movemask_ps(skip)) & 15u;
        if (i - j < 4) ask &= (1u << (i - j)) - 1u;
        while (ask != 0) {
            out[n++] = j + __builtin_ctz(ask);
            ask &= ask - 1u;
        }
    }
#else
    const float x = xs[i], z = zs[i], radius = radii[i];
    for (int32_t j = 0; j < i; ++j) {
        if (radius >= 0.0f && radii[j] >= 0.0f) {
            const float reach = radius + radii[j];
            const float dx = x - xs[j], dz = z - zs[j];
            if (reach <= 0.0f || dx * dx + dz * dz > reach * reach * 1.0001f) continue;
        }
        out[n++] = j;
    }
#endif
    return n;
}

// The same lists eight pairs at a time (AVX) and sixteen at a time
// (AVX-512); each only where the processor has it (null elsewhere).
CharaPairLister EightPairLister();
CharaPairLister SixteenPairLister();

// The widest of them the processor runs.
CharaPairLister WidestPairLister();
