// Chains of one set stepped side by side in the lanes of eight (AVX). Only
// this file is built for AVX, and only its own functions: the step calls
// them after asking the processor. No FMA: a fused multiply-add rounds once
// where the one-chain step rounds twice.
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
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

#define SWING_LANE_COUNT 8
#define SWING_LANE_SPACE swinglanes8
#define SWING_LANE_INTEGRATE IntegrateWideLanes
#define SWING_LANE_WRITE WriteBonesWideLanes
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
