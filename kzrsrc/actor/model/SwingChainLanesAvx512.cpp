// Chains of one set stepped side by side in the lanes of eight, built for
// AVX-512 (its 32 registers and mask registers on the same 256-bit lanes).
// Only this file is built for AVX-512, and only its own functions: the step
// calls them after asking the processor. Built without contraction
// (-ffp-contract=off): a fused multiply-add rounds once where the one-chain
// step rounds twice.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "PoseMath.h"
#include "SwingChain.h"

using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512dq,avx512bw")
#endif

#define SWING_LANE_COUNT 8
#define SWING_LANE_SPACE swinglanes8e
#define SWING_LANE_INTEGRATE IntegrateAvx512Lanes
#define SWING_LANE_WRITE WriteBonesAvx512Lanes
#include "SwingChainLanes.inl"
#undef SWING_LANE_COUNT
#undef SWING_LANE_SPACE
#undef SWING_LANE_INTEGRATE
#undef SWING_LANE_WRITE

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
