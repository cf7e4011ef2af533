// The body of the side-by-side chain step for one register width, included
// once per width and instruction set (no include guard): SWING_LANE_COUNT
// (4 or 8) lanes,
// helpers in namespace SWING_LANE_SPACE, the step in the CSwingChain members
// SWING_LANE_INTEGRATE and SWING_LANE_WRITE. Lane k of every register holds
// chain k. Each lane does what Integrate and WriteBones do for one chain,
// operation for operation in the same order (no fused or reordered
// arithmetic), and a branch becomes a choice per lane, so every lane ends
// with the bits the one-chain step gives whatever the width.

namespace SWING_LANE_SPACE {

constexpr int32_t W = SWING_LANE_COUNT;
typedef float F __attribute__((vector_size(4 * W)));
typedef int32_t M __attribute__((vector_size(4 * W)));

#if SWING_LANE_COUNT == 8
inline F Splat(float s) { return (F)_mm256_set1_ps(s); }
inline F Sqrt(F v) { return (F)_mm256_sqrt_ps((__m256)v); }
inline bool Any(M mask) { return _mm256_movemask_ps((__m256)mask) != 0; }
// Bit k: lane k's mask is set.
inline uint32_t Bits(M mask) { return uint32_t(_mm256_movemask_ps((__m256)mask)); }
// Lane k's (x, y, z, w) from the four components: both halves of the
// registers are transposed at once, lanes k and k + 4 side by side.
inline void Unpack(F x, F y, F z, F w, __m128* out) {
    const __m256 t0 = _mm256_unpacklo_ps((__m256)x, (__m256)y), t1 = _mm256_unpackhi_ps((__m256)x, (__m256)y);
    const __m256 t2 = _mm256_unpacklo_ps((__m256)z, (__m256)w), t3 = _mm256_unpackhi_ps((__m256)z, (__m256)w);
    const __m256 r0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 r1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 r2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 r3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    out[0] = _mm256_castps256_ps128(r0), out[1] = _mm256_castps256_ps128(r1);
    out[2] = _mm256_castps256_ps128(r2), out[3] = _mm256_castps256_ps128(r3);
    out[4] = _mm256_extractf128_ps(r0, 1), out[5] = _mm256_extractf128_ps(r1, 1);
    out[6] = _mm256_extractf128_ps(r2, 1), out[7] = _mm256_extractf128_ps(r3, 1);
}
// The four components from lane k's (x, y, z, w) at p(k).
template <typename At>
inline void Pack(At p, F& x, F& y, F& z, F& w) {
    const __m256 r0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p(0))), _mm_loadu_ps(p(4)), 1);
    const __m256 r1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p(1))), _mm_loadu_ps(p(5)), 1);
    const __m256 r2 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p(2))), _mm_loadu_ps(p(6)), 1);
    const __m256 r3 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p(3))), _mm_loadu_ps(p(7)), 1);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    x = (F)_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    y = (F)_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    z = (F)_mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    w = (F)_mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}
#else
inline F Splat(float s) { return (F)_mm_set1_ps(s); }
inline F Sqrt(F v) { return (F)_mm_sqrt_ps((__m128)v); }
inline bool Any(M mask) { return _mm_movemask_ps((__m128)mask) != 0; }
inline uint32_t Bits(M mask) { return uint32_t(_mm_movemask_ps((__m128)mask)); }
inline void Unpack(F x, F y, F z, F w, __m128* out) {
    __m128 r0 = (__m128)x, r1 = (__m128)y, r2 = (__m128)z, r3 = (__m128)w;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    out[0] = r0, out[1] = r1, out[2] = r2, out[3] = r3;
}
template <typename At>
inline void Pack(At p, F& x, F& y, F& z, F& w) {
    __m128 r0 = _mm_loadu_ps(p(0)), r1 = _mm_loadu_ps(p(1)), r2 = _mm_loadu_ps(p(2)), r3 = _mm_loadu_ps(p(3));
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    x = (F)r0, y = (F)r1, z = (F)r2, w = (F)r3;
}
#endif

// Lane k's four floats to at(k) for each bit k of mask.
template <typename At>
inline void StoreLanes(const __m128* lanes, uint32_t mask, At at) {
    if (mask == (1u << W) - 1u) {
        for (int32_t k = 0; k < W; ++k) _mm_storeu_ps(at(k), lanes[k]);
        return;
    }
    for (int32_t k = 0; k < W; ++k)
        if ((mask >> k) & 1u) _mm_storeu_ps(at(k), lanes[k]);
}

// Bit for bit the same sixteen floats.
inline bool SameMatrix(const Matrix4& a, const Matrix4& b) {
    __m128i same = _mm_set1_epi32(-1);
    for (int c = 0; c < 4; ++c)
        same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a.m_elements + 4 * c)),
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.m_elements + 4 * c))));
    return _mm_movemask_epi8(same) == 0xffff;
}

inline F Select(M mask, F yes, F no) { return (F)(((M)yes & mask) | ((M)no & ~mask)); }
// x - x is 0 exactly for a finite x, NaN for an infinity or NaN.
inline M Finite(F v) { return (v - v) == Splat(0.0f); }

// W lanes from memory.
inline F Load(const float* lanes) {
    F out;
    std::memcpy(&out, lanes, sizeof(out));
    return out;
}

template <typename Read>
inline F FromLanes(Read read) {
    float v[W];
    for (int32_t k = 0; k < W; ++k) v[k] = read(k);
    F out;
    std::memcpy(&out, v, sizeof(out));
    return out;
}

template <typename Read>
inline M MaskFromLanes(Read read) {
    int32_t v[W];
    for (int32_t k = 0; k < W; ++k) v[k] = read(k) ? -1 : 0;
    M out;
    std::memcpy(&out, v, sizeof(out));
    return out;
}

struct V4L {
    F x, y, z, w;
};

// One Vector4 per lane, each lane's at its own place.
template <typename At>
inline V4L Gather(At at) {
    V4L out;
    Pack([&](int32_t k) { return at(k)->m_elements; }, out.x, out.y, out.z, out.w);
    return out;
}

inline void Scatter(const V4L& v, Vector4* out) {
    __m128 lanes[W];
    Unpack(v.x, v.y, v.z, v.w, lanes);
    for (int32_t k = 0; k < W; ++k) _mm_storeu_ps(out[k].m_elements, lanes[k]);
}

// A 4x4 matrix per lane, element e in m[e].
struct M44L {
    F m[16];
};

// One matrix in every lane.
inline M44L SplatMatrix(const Matrix4& matrix) {
    M44L out;
    for (int e = 0; e < 16; ++e) out.m[e] = Splat(matrix.m_elements[e]);
    return out;
}

inline M44L GatherMatrix(const Matrix4* const* matrices) {
    M44L out;
    for (int c = 0; c < 4; ++c)
        Pack([&](int32_t k) { return matrices[k]->m_elements + 4 * c; }, out.m[4 * c], out.m[4 * c + 1],
             out.m[4 * c + 2], out.m[4 * c + 3]);
    return out;
}

// m x (x, y, z, w) as posemath::Transform adds it up.
inline V4L TransformL(const M44L& m, F x, F y, F z, F w) {
    return {m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12] * w, m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13] * w,
            m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14] * w, m.m[3] * x + m.m[7] * y + m.m[11] * z + m.m[15] * w};
}

// SwingKeepLength per lane.
inline void KeepLengthL(const V4L& anchor, V4L& p, F limit) {
    const F dx = p.x - anchor.x, dy = p.y - anchor.y, dz = p.z - anchor.z;
    const F lenSqr = dx * dx + dy * dy + dz * dz;
    M move = lenSqr > limit * limit;
    if (!Any(move)) return;
    const F len = Sqrt(lenSqr);
    move &= (len > limit) & (len > Splat(0.0f));
    const F s = limit / len;
    p.x = Select(move, anchor.x + dx * s, p.x);
    p.y = Select(move, anchor.y + dy * s, p.y);
    p.z = Select(move, anchor.z + dz * s, p.z);
    p.w = Select(move, anchor.w, p.w);
}

// SwingPushSphere per lane; the lanes it moved.
inline M PushSphereL(V4L& p, const CSwingSphere& sphere, F nodeRadius, M active) {
    if (!(sphere.m_radius > 0.0f)) return M{};
    active &= nodeRadius > Splat(0.0f);
    const F c = Splat(sphere.m_radius) + nodeRadius;
    const F cx = Splat(sphere.m_centre.getX()), cy = Splat(sphere.m_centre.getY()), cz = Splat(sphere.m_centre.getZ());
    const F dx = p.x - cx, dy = p.y - cy, dz = p.z - cz;
    active &= ~(dx * dx + dy * dy + dz * dz > c * c);
    if (!Any(active)) return M{};
    if (sphere.m_horizontal != 0) {
        const F rest = c * c - dy * dy;
        const F h = Sqrt(Select(Splat(0.0f) < rest, rest, Splat(0.0f)));
        const F flat = Sqrt(dx * dx + dz * dz);
        active &= flat > Splat(0.0f);
        p.x = Select(active, cx + dx / flat * h, p.x);
        p.z = Select(active, cz + dz / flat * h, p.z);
        return active;
    }
    const F len = Sqrt(dx * dx + dy * dy + dz * dz);
    active &= len > Splat(0.0f);
    const F s = c / len;
    p.x = Select(active, cx + dx * s, p.x);
    p.y = Select(active, cy + dy * s, p.y);
    p.z = Select(active, cz + dz * s, p.z);
    return active;
}

// SwingPushFromEnd per lane, over all four components.
inline M PushFromEndL(V4L& p, const Vector4& end, F c, M active) {
    const F ex = Splat(end.getX()), ey = Splat(end.getY()), ez = Splat(end.getZ()), ew = Splat(end.getW());
    const F dx = p.x - ex, dy = p.y - ey, dz = p.z - ez, dw = p.w - ew;
    const F len = Sqrt(dx * dx + dy * dy + dz * dz + dw * dw);
    active &= ~((len > c) | ~(len > Splat(0.0f)));
    const F s = c / len;
    p.x = Select(active, ex + dx * s, p.x);
    p.y = Select(active, ey + dy * s, p.y);
    p.z = Select(active, ez + dz * s, p.z);
    p.w = Select(active, ew + dw * s, p.w);
    return active;
}

// SwingPushCapsule per lane.
__attribute__((always_inline)) inline M PushCapsuleL(V4L& p, const CSwingCapsule& capsule, F nodeRadius, M active) {
    if (!(capsule.m_radius > 0.0f)) return M{};
    active &= nodeRadius > Splat(0.0f);
    if (!Any(active)) return M{};
    const F c = Splat(capsule.m_radius) + nodeRadius;
    const Vector3 axis = capsule.m_b.getXYZ() - capsule.m_a.getXYZ();
    const float axisSqr = lengthSqr(axis);
    const F ax = Splat(axis.getX()), ay = Splat(axis.getY()), az = Splat(axis.getZ());
    const F fx = p.x - Splat(capsule.m_a.getX()), fy = p.y - Splat(capsule.m_a.getY()),
            fz = p.z - Splat(capsule.m_a.getZ());
    const F t = fx * ax + fy * ay + fz * az;
    const M endA = (t < Splat(0.0f)) | (axisSqr > 0.0f ? M{} : ~M{});
    const M endB = ~endA & (t > Splat(axisSqr));
    const M middle = ~endA & ~endB & active;
    M moved = M{};
    if (Any(endA & active)) moved |= PushFromEndL(p, capsule.m_a, c, endA & active);
    if (Any(endB & active)) moved |= PushFromEndL(p, capsule.m_b, c, endB & active);
    if (!Any(middle)) return moved;
    const F sqr = Splat(axisSqr);
    M inside = middle & ~(fx * fx + fy * fy + fz * fz - t * t / sqr > c * c);
    if (!Any(inside)) return moved;
    const F u = t / sqr;
    const F qx = Splat(capsule.m_a.getX()) + ax * u, qy = Splat(capsule.m_a.getY()) + ay * u,
            qz = Splat(capsule.m_a.getZ()) + az * u;
    const F ox = p.x - qx, oy = p.y - qy, oz = p.z - qz;
    const F len = Sqrt(ox * ox + oy * oy + oz * oz);
    inside &= len > Splat(0.0f);
    const F s = c / len;
    p.x = Select(inside, qx + ox * s, p.x);
    p.y = Select(inside, qy + oy * s, p.y);
    p.z = Select(inside, qz + oz * s, p.z);
    p.w = Select(inside, Splat(1.0f), p.w);
    return moved | inside;
}

}  // namespace SWING_LANE_SPACE

void CSwingChain::SWING_LANE_INTEGRATE(CSwingChain* const* chains, int32_t lanes, const Matrix4& turn,
                                       const float* stretches, LaneNodes* out) {
    using namespace SWING_LANE_SPACE;
    CSwingChain* c[W];
    for (int32_t k = 0; k < W; ++k) c[k] = chains[k < lanes ? k : 0];
    const CSwingChain& first = *c[0];
    const int32_t n = first.m_nodeCount;
    auto profile = [&](int32_t k) -> const CSwingProfile& { return *c[k]->m_profile; };

    V4L p[MAX_NODES], v[MAX_NODES], at[MAX_NODES];
    M fixed[MAX_NODES], collided[MAX_NODES];
    F radius[MAX_NODES], restLength[MAX_NODES];
    // A node's last sixteen bytes: its rest direction's w, radius, rest
    // length, and bone, fixed and collided in one word.
    static_assert(offsetof(CSwingNode, m_radius) == 80 && offsetof(CSwingNode, m_restLength) == 84 &&
                  offsetof(CSwingNode, m_bone) == 88 && offsetof(CSwingNode, m_fixed) == 90);
    M fixedByte;
    {
        const uint32_t word = 0x00ff0000u;  // the fixed byte of that word, little-endian
        int32_t bits;
        std::memcpy(&bits, &word, sizeof(bits));
        fixedByte = M{} + bits;
    }
    // Each lane's nodes.
    CSwingNode* own[W];
    const CSwingNode* nodes[W];
    for (int32_t k = 0; k < W; ++k) own[k] = c[k]->m_nodes, nodes[k] = own[k];
    for (int32_t j = 0; j < n; ++j) {
        at[j] = Gather([&](int32_t k) { return &nodes[k][j].m_position; });
        p[j] = at[j];
        v[j] = Gather([&](int32_t k) { return &nodes[k][j].m_velocity; });
        F unused, flags;
        Pack([&](int32_t k) { return nodes[k][j].m_restDirection.m_elements + 3; }, unused, radius[j], restLength[j],
             flags);
        fixed[j] = ((M)flags & fixedByte) != M{};
        collided[j] = M{};
    }
    const F stretch = FromLanes([&](int32_t k) { return stretches[k < lanes ? k : 0]; });
    // Chains of one profile record (the usual case) read it once.
    bool oneProfile = true;
    for (int32_t k = 1; k < W; ++k) oneProfile = oneProfile && c[k]->m_profile == first.m_profile;
    auto profileLanes = [&](float CSwingProfile::*field) {
        return oneProfile ? Splat(first.m_profile->*field) : FromLanes([&](int32_t k) { return profile(k).*field; });
    };
    const F retentionRoot = profileLanes(&CSwingProfile::m_retentionRoot);
    const F retentionTip = profileLanes(&CSwingProfile::m_retentionTip);
    const F gainRoot = profileLanes(&CSwingProfile::m_gainRoot);
    const F gainTip = profileLanes(&CSwingProfile::m_gainTip);
    const F damping = profileLanes(&CSwingProfile::m_damping);
    // Chains on one parent input (the usual case) share their world matrix
    // and pull turns.
    bool oneInput = true;
    for (int32_t k = 1; k < W && oneInput; ++k) oneInput = SameMatrix(c[k]->m_parentInput, first.m_parentInput);
    M44L world;
    if (oneInput) {
        world = SplatMatrix(first.m_world);
    } else {
        const Matrix4* worlds[W];
        for (int32_t k = 0; k < W; ++k) worlds[k] = &c[k]->m_world;
        world = GatherMatrix(worlds);
    }

    // The pulls, as ComputePulls makes them.
    V4L pulls[MAX_NODES];
    {
        const int32_t mode = first.m_profile->m_pullMode;
        const F pullRoot = profileLanes(&CSwingProfile::m_pullRoot);
        const F pullTip = profileLanes(&CSwingProfile::m_pullTip);
        const F rate = FromLanes([&](int32_t k) { return c[k]->m_rate; });
        // Per lane: Q, and the slerp's ends and arc.
        Matrix3 q[W];
        Quat from[W], to[W];
        float angle[W] = {}, inverseSine[W] = {};
        bool straight[W];
        for (int32_t k = 0; k < (oneInput ? 1 : W); ++k) {
            straight[k] = true;
            if (k > 0 && SameMatrix(c[k]->m_parentInput, c[k - 1]->m_parentInput)) {
                q[k] = q[k - 1];
                from[k] = from[k - 1];
                to[k] = to[k - 1];
                angle[k] = angle[k - 1];
                inverseSine[k] = inverseSine[k - 1];
                straight[k] = straight[k - 1];
                continue;
            }
            q[k] = turn.getUpper3x3() * c[k]->m_parentInput.getUpper3x3();
            from[k] = to[k] = Quat(0.0f, 0.0f, 0.0f, 1.0f);
            if (mode == 1 || mode == 2) {
                from[k] = Quat(q[k]);
                to[k] = Quat(turn.getUpper3x3());
                float cosAngle = dot(from[k], to[k]);
                if (cosAngle < 0.0f) {
                    cosAngle = -cosAngle;
                    from[k] = -from[k];
                }
                if (cosAngle < 0.999f) {
                    straight[k] = false;
                    angle[k] = std::acos(cosAngle);
                    inverseSine[k] = 1.0f / std::sin(angle[k]);
                }
            }
        }
        if (oneInput) {
            for (int32_t k = 1; k < W; ++k) {
                straight[k] = straight[0];
                angle[k] = angle[0];
                inverseSine[k] = inverseSine[0];
            }
        }
        bool allStraight = true;
        for (int32_t k = 0; k < W; ++k) allStraight = allStraight && straight[k];
        F qe[9], fromE[4], toE[4];
        for (int32_t col = 0; col < 3; ++col)
            for (int32_t row = 0; row < 3; ++row)
                qe[3 * col + row] = oneInput ? Splat(q[0].m_elements[4 * col + row])
                                             : FromLanes([&](int32_t k) { return q[k].m_elements[4 * col + row]; });
        for (int32_t e = 0; e < 4; ++e) {
            fromE[e] = oneInput ? Splat(from[0].m_elements[e]) : FromLanes([&](int32_t k) { return from[k].m_elements[e]; });
            toE[e] = oneInput ? Splat(to[0].m_elements[e]) : FromLanes([&](int32_t k) { return to[k].m_elements[e]; });
        }
        const float last = float(n - 1);
        for (int32_t i = 0; i < n; ++i) {
            const float d = float(i) / last;
            const F strength = (pullRoot + (pullTip - pullRoot) * Splat(d)) * rate;
            const V4L rest = Gather([&](int32_t k) { return &nodes[k][i].m_restDirection; });
            std::memcpy(out->m_restDirection[0][i], &rest.x, sizeof(F));
            std::memcpy(out->m_restDirection[1][i], &rest.y, sizeof(F));
            std::memcpy(out->m_restDirection[2][i], &rest.z, sizeof(F));
            F px = Splat(0.0f), py = Splat(0.0f), pz = Splat(0.0f);
            if (mode == 0) {
                px = (qe[0] * rest.x + qe[3] * rest.y + qe[6] * rest.z) * strength;
                py = (qe[1] * rest.x + qe[4] * rest.y + qe[7] * rest.z) * strength;
                pz = (qe[2] * rest.x + qe[5] * rest.y + qe[8] * rest.z) * strength;
            } else if (mode == 1 || mode == 2) {
                const float e = mode == 1 ? 1.0f - (1.0f - d) * (1.0f - d) : (1.0f - d) * (1.0f - d);
                F w0 = Splat(1.0f - e), w1 = Splat(e);
                if (!allStraight) {
                    w0 = FromLanes([&](int32_t k) {
                        return straight[k] ? 1.0f - e : std::sin((1.0f - e) * angle[k]) * inverseSine[k];
                    });
                    w1 = FromLanes(
                        [&](int32_t k) { return straight[k] ? e : std::sin(e * angle[k]) * inverseSine[k]; });
                }
                const F x = fromE[0] * w0 + toE[0] * w1, y = fromE[1] * w0 + toE[1] * w1,
                        z = fromE[2] * w0 + toE[2] * w1, w = fromE[3] * w0 + toE[3] * w1;
                const F one = Splat(1.0f), two = Splat(2.0f);
                // posemath::Rotation(turn) x rest, then the strength.
                const F r0 = one - two * (y * y + z * z), r1 = two * (x * y + w * z), r2 = two * (x * z - w * y);
                const F r4 = two * (x * y - w * z), r5 = one - two * (x * x + z * z), r6 = two * (y * z + w * x);
                const F r8 = two * (x * z + w * y), r9 = two * (y * z - w * x), r10 = one - two * (x * x + y * y);
                px = (r0 * rest.x + r4 * rest.y + r8 * rest.z) * strength;
                py = (r1 * rest.x + r5 * rest.y + r9 * rest.z) * strength;
                pz = (r2 * rest.x + r6 * rest.y + r10 * rest.z) * strength;
            } else if (mode == 3) {
                py = -strength;
            }
            pulls[i] = {px, py, pz, Splat(1.0f)};
        }
    }

    // Forces.
    const float boneSpan = first.m_boneCount > 1 ? float(first.m_boneCount - 1) : 1.0f;
    for (int32_t i = 1; i < n; ++i) {
        const M free = ~fixed[i];
        const F r = retentionRoot + (retentionTip - retentionRoot) * Splat(float(i) / boneSpan);
        const V4L& pull = pulls[i];
        const V4L vel = {v[i].x * r + pull.x, v[i].y * r + pull.y, v[i].z * r + pull.z, v[i].w + pull.w};
        v[i] = {Select(free, vel.x, v[i].x), Select(free, vel.y, v[i].y), Select(free, vel.z, v[i].z),
                Select(free, vel.w, v[i].w)};
        p[i] = {Select(free, p[i].x + vel.x, p[i].x), Select(free, p[i].y + vel.y, p[i].y),
                Select(free, p[i].z + vel.z, p[i].z), Select(free, p[i].w + vel.w, p[i].w)};
    }
    // The first length pass runs a node ahead of the guards, colliders and
    // second pass (each node's first pass needs the node before as the
    // first pass left it), so that the two chains of dependent steps overlap.
    KeepLengthL(p[0], p[1], restLength[1] * stretch);

    // Guards and colliders, node by node.
    F restX[MAX_NODES], restY[MAX_NODES], restZ[MAX_NODES];
    if (first.m_guard != 0) {
        for (int32_t j = 0; j < n; ++j) {
            const V4L rest = Gather([&](int32_t k) { return &nodes[k][j].m_restPosition; });
            restX[j] = rest.x;
            restY[j] = rest.y;
            restZ[j] = rest.z;
        }
    }
    const uint32_t passes = first.m_profile->m_collisionPasses;
    for (int32_t b = 1; b < n; ++b) {
        if (b + 1 < n) KeepLengthL(p[b], p[b + 1], restLength[b + 1] * stretch);
        const M free = ~fixed[b];
        if (Any(free)) {
            if (first.m_guard != 0) {
                const V4L cw = TransformL(world, restX[b], restY[b], restZ[b], Splat(1.0f));
                // The guard direction turned by W, as Prepare turns it.
                const V4L guard = Gather([&](int32_t k) { return &c[k]->m_guardDirections[b]; });
                const V4L k = TransformL(world, guard.x, guard.y, guard.z, Splat(0.0f));
                const F ox = p[b].x - cw.x, oy = p[b].y - cw.y, oz = p[b].z - cw.z;
                const F kk = k.x * k.x + k.y * k.y + k.z * k.z;
                const M hit = free & (ox * ox + oy * oy + oz * oz > Splat(0.0f)) &
                              (ox * k.x + oy * k.y + oz * k.z < Splat(0.0f)) & (kk > Splat(0.0f));
                if (Any(hit)) {
                    const F s = ((cw.x - p[b].x) * k.x + (cw.y - p[b].y) * k.y + (cw.z - p[b].z) * k.z) / kk;
                    p[b].x = Select(hit, p[b].x + k.x * s, p[b].x);
                    p[b].y = Select(hit, p[b].y + k.y * s, p[b].y);
                    p[b].z = Select(hit, p[b].z + k.z * s, p[b].z);
                    collided[b] |= hit;
                }
            }
            for (uint32_t pass = 0; pass < passes; ++pass) {
                const V4L before = p[b];
                for (int32_t slotIndex = 0; slotIndex < first.m_slotLimit; ++slotIndex) {
                    const CSwingColliderSlot& slot = first.m_slots[slotIndex];
                    for (int32_t s = 0; s < slot.m_sphereCount; ++s)
                        collided[b] |= PushSphereL(p[b], slot.m_spheres[s], radius[b], free);
                    for (int32_t s = 0; s < slot.m_capsuleCount; ++s)
                        collided[b] |= PushCapsuleL(p[b], slot.m_capsules[s], radius[b], free);
                }
                // As the one-chain step: once no lane moved, every later pass
                // would repeat this one.
                const M same = ((M)before.x == (M)p[b].x) & ((M)before.y == (M)p[b].y) &
                               ((M)before.z == (M)p[b].z) & ((M)before.w == (M)p[b].w);
                if (!Any(~same)) break;
            }
        }
        KeepLengthL(p[b - 1], p[b], restLength[b] * stretch);
    }

    // Velocities.
    const float last = float(n - 1);
    const F zero = Splat(0.0f);
    for (int32_t j = 0; j < n; ++j) {
        const F g = gainRoot + (gainTip - gainRoot) * Splat(float(j)) / Splat(last);
        V4L vel = {(v[j].x + (p[j].x - at[j].x) * g) * damping, (v[j].y + (p[j].y - at[j].y) * g) * damping,
                   (v[j].z + (p[j].z - at[j].z) * g) * damping, zero};
        const F speed = Sqrt(vel.x * vel.x + vel.y * vel.y + vel.z * vel.z);
        const M capped = speed > Splat(100.0f);
        if (Any(capped)) {
            const F s = Splat(100.0f) / speed;
            vel = {Select(capped, vel.x * s, vel.x), Select(capped, vel.y * s, vel.y),
                   Select(capped, vel.z * s, vel.z), Select(capped, vel.w * s, vel.w)};
        }
        const M keep = ~collided[j] & Finite(vel.x) & Finite(vel.y) & Finite(vel.z);
        v[j] = {Select(keep, vel.x, zero), Select(keep, vel.y, zero), Select(keep, vel.z, zero),
                Select(keep, vel.w, zero)};
        p[j].w = Splat(1.0f);
    }
    for (int32_t j = 0; j < n; ++j) {
        __m128 positions[W], velocities[W];
        Unpack(p[j].x, p[j].y, p[j].z, p[j].w, positions);
        Unpack(v[j].x, v[j].y, v[j].z, v[j].w, velocities);
        const uint32_t hit = Bits(collided[j]);
        for (int32_t k = 0; k < lanes; ++k) {
            CSwingNode& node = own[k][j];
            _mm_storeu_ps(node.m_position.m_elements, positions[k]);
            _mm_storeu_ps(node.m_velocity.m_elements, velocities[k]);
            node.m_collided = uint8_t((hit >> k) & 1u);
        }
        // What WriteBones reads of the node.
        std::memcpy(out->m_position[0][j], &p[j].x, sizeof(F));
        std::memcpy(out->m_position[1][j], &p[j].y, sizeof(F));
        std::memcpy(out->m_position[2][j], &p[j].z, sizeof(F));
    }
}

void CSwingChain::SWING_LANE_WRITE(CSwingChain* const* chains, int32_t lanes, const LaneNodes& nodes,
                                   Zodiv::PMatrix4* local, Matrix4* palette, const int32_t* parents,
                                   uint32_t jointCount, bool ownPalette) {
    using namespace SWING_LANE_SPACE;
    CSwingChain* c[W];
    for (int32_t k = 0; k < W; ++k) c[k] = chains[k < lanes ? k : 0];
    const CSwingChain& first = *c[0];
    const int32_t n = first.m_nodeCount;
    Matrix4 inverses[W];
    bool oneWorld = true;
    for (int32_t k = 0; k < lanes; ++k) {
        // Chains on one parent share their world matrix.
        if (k > 0 && SameMatrix(c[k]->m_world, c[k - 1]->m_world)) {
            inverses[k] = inverses[k - 1];
        } else {
            oneWorld = k == 0;
            AffineInverse(&inverses[k], &c[k]->m_world);
        }
    }
    for (int32_t k = lanes; k < W; ++k) inverses[k] = inverses[0];
    const Matrix4* inverseOf[W];
    for (int32_t k = 0; k < W; ++k) inverseOf[k] = &inverses[k];
    const M44L inverse = oneWorld ? SplatMatrix(inverses[0]) : GatherMatrix(inverseOf);
    const F one = Splat(1.0f), zero = Splat(0.0f), two = Splat(2.0f);

    // The nodes in the parent's frame, with locked axes back on the rest pose.
    F lx[MAX_NODES], ly[MAX_NODES], lz[MAX_NODES];
    const uint32_t locked = ~first.m_axisBits & 7u;
    for (int32_t j = 0; j < n; ++j) {
        const F x = Load(nodes.m_position[0][j]), y = Load(nodes.m_position[1][j]), z = Load(nodes.m_position[2][j]);
        const V4L l = TransformL(inverse, x, y, z, one);
        lx[j] = l.x;
        ly[j] = l.y;
        lz[j] = l.z;
        if (locked != 0) {
            const V4L rest = Gather([&](int32_t k) { return &c[k]->m_nodes[j].m_restPosition; });
            if (locked & 1u) lx[j] = rest.x;
            if (locked & 2u) ly[j] = rest.y;
            if (locked & 4u) lz[j] = rest.z;
        }
    }
    if (locked != 0) {
        const Matrix4* worlds[W];
        for (int32_t k = 0; k < W; ++k) worlds[k] = &c[k]->m_world;
        const M44L world = oneWorld ? SplatMatrix(first.m_world) : GatherMatrix(worlds);
        for (int32_t j = 0; j < n; ++j) {
            const V4L at = TransformL(world, lx[j], ly[j], lz[j], one);
            Vector4 out[W];
            Scatter(at, out);
            for (int32_t k = 0; k < lanes; ++k) c[k]->m_nodes[j].m_position = out[k];
        }
    }

    const Matrix4* paletteOf[W];
    for (int32_t k = 0; k < W; ++k) paletteOf[k] = &c[k]->m_paletteMatrix;
    const M44L parent = GatherMatrix(paletteOf);
    // Where a bone's parent is the bone before it and the palette matrix is
    // affine and invertible, the local matrix comes from the two rigid
    // matrices (as WriteBones makes it); elsewhere from the palette, after
    // every palette entry of the chain is written.
    bool shared[W] = {};
    for (int32_t k = 0; k < lanes; ++k) {
        const float* e = c[k]->m_paletteMatrix.m_elements;
        const float det = e[0] * (e[5] * e[10] - e[6] * e[9]) - e[4] * (e[1] * e[10] - e[2] * e[9]) +
                          e[8] * (e[1] * e[6] - e[2] * e[5]);
        shared[k] = e[3] == 0.0f && e[7] == 0.0f && e[11] == 0.0f && e[15] == 1.0f && std::isnormal(det);
    }
    uint32_t fromPalette[W] = {};  // bit i: bone i's local matrix from the palette
    // Bones with rigid local matrices, and (in the set's own palette) the
    // palette entries read afterwards: the others need not be written.
    // All only for bones of the skeleton (inRange).
    uint32_t laneRigid[W] = {}, laneStores[W] = {};
    const int32_t stride = first.m_subdivisions + 1;
    for (int32_t k = 0; k < lanes; ++k) {
        uint32_t inRange = 0;
        if (local != nullptr) {
            const WriteShape& shape = c[k]->ShapeFor(parents, jointCount);
            inRange = shape.m_inRange;
            laneStores[k] = inRange;
            if (shared[k]) {
                laneRigid[k] = shape.m_rigid;
                if (ownPalette) laneStores[k] = shape.m_kept & inRange;
            }
            fromPalette[k] = inRange & ~laneRigid[k];
        } else {
            for (int32_t i = 1; i < first.m_boneCount; ++i)
                if (c[k]->m_nodes[i * stride].m_bone < jointCount) inRange |= 1u << i;
            laneStores[k] = inRange;
        }
    }
    // Per bone, bit k: lane k writes a rigid local matrix / a palette entry.
    uint32_t rowRigid[MAX_BONES], rowStores[MAX_BONES];
    bool sameShapes = true;
    for (int32_t k = 1; k < lanes; ++k)
        sameShapes = sameShapes && laneRigid[k] == laneRigid[0] && laneStores[k] == laneStores[0];
    const uint32_t allLanes = (1u << lanes) - 1u;
    for (int32_t i = 1; i < first.m_boneCount; ++i) {
        if (sameShapes) {
            rowRigid[i] = ((laneRigid[0] >> i) & 1u) != 0 ? allLanes : 0u;
            rowStores[i] = ((laneStores[0] >> i) & 1u) != 0 ? allLanes : 0u;
            continue;
        }
        rowRigid[i] = rowStores[i] = 0;
        for (int32_t k = 0; k < lanes; ++k) {
            rowRigid[i] |= ((laneRigid[k] >> i) & 1u) << k;
            rowStores[i] |= ((laneStores[k] >> i) & 1u) << k;
        }
    }
    uint16_t rowBones[MAX_BONES][W];
    for (int32_t k = 0; k < lanes; ++k) {
        const CSwingNode* laneNodes = c[k]->m_nodes;
        for (int32_t i = 1; i < first.m_boneCount; ++i) rowBones[i][k] = laneNodes[i * stride].m_bone;
    }
    F before[9] = {one, zero, zero, zero, one, zero, zero, zero, one};
    for (int32_t i = 1; i < first.m_boneCount; ++i) {
        const int32_t at = i * stride, previous = (i - 1) * stride;
        const uint16_t* bones = rowBones[i];
        const uint32_t rigid = rowRigid[i], stores = rowStores[i];
        // d = unit(b(i) - b(i - 1)), (0, 0, 1) for a zero or invalid one.
        const F vx = lx[at] - lx[previous], vy = ly[at] - ly[previous], vz = lz[at] - lz[previous];
        const F len = Sqrt(vx * vx + vy * vy + vz * vz);
        const F ux = vx / len, uy = vy / len, uz = vz / len;
        const M unit = (len > zero) & Finite(vx) & Finite(vy) & Finite(vz) & Finite(ux) & Finite(uy) & Finite(uz);
        const F dx = Select(unit, ux, zero), dy = Select(unit, uy, zero), dz = Select(unit, uz, one);
        const V4L r = {Load(nodes.m_restDirection[0][at]), Load(nodes.m_restDirection[1][at]),
                       Load(nodes.m_restDirection[2][at]), zero};
        const F ax = r.y * dz - r.z * dy, ay = r.z * dx - r.x * dz, az = r.x * dy - r.y * dx;
        const M turns = (ax != zero) | (ay != zero) | (az != zero);
        const F dotRD = r.x * dx + r.y * dy + r.z * dz;
        // std::clamp: below -1 is -1, then above 1 is 1, else itself (NaN stays).
        const F cosine = Select(dotRD < Splat(-1.0f), Splat(-1.0f), Select(one < dotRD, one, dotRD));
        const F qw = one + cosine;
        const F norm = Sqrt(ax * ax + ay * ay + az * az + qw * qw);
        const M big = norm > Splat(1e-6f);
        const F x = ax / norm, y = ay / norm, z = az / norm, w = qw / norm;
        // posemath::Rotation of the unit quaternion, identity where nothing turns.
        const M rotate = turns & big;
        F t[9] = {Select(rotate, one - two * (y * y + z * z), one), Select(rotate, two * (x * y + w * z), zero),
                  Select(rotate, two * (x * z - w * y), zero),       Select(rotate, two * (x * y - w * z), zero),
                  Select(rotate, one - two * (x * x + z * z), one), Select(rotate, two * (y * z + w * x), zero),
                  Select(rotate, two * (x * z + w * y), zero),       Select(rotate, two * (y * z - w * x), zero),
                  Select(rotate, one - two * (x * x + y * y), one)};
        const M slowMask = turns & ~big;
        if (Any(slowMask)) {
            // A half-turn: no usable half-way quaternion, the angle about the axis instead.
            // (Copies: t and d stay out of memory on the common path.)
            alignas(4 * W) float lanesT[9][W], lanesD[3][W];
            alignas(4 * W) int32_t slow[W];
            for (int e = 0; e < 9; ++e) {
                const F copy = t[e];
                std::memcpy(lanesT[e], &copy, sizeof(lanesT[e]));
            }
            const F d[3] = {dx, dy, dz};
            for (int e = 0; e < 3; ++e) std::memcpy(lanesD[e], &d[e], sizeof(lanesD[e]));
            std::memcpy(slow, &slowMask, sizeof(slow));
            for (int32_t k = 0; k < lanes; ++k) {
                if (slow[k] == 0) continue;
                const Vector3 d(lanesD[0][k], lanesD[1][k], lanesD[2][k]);
                const Vector3 rest = c[k]->m_nodes[at].m_restDirection.getXYZ();
                const Vector3 axis = cross(rest, d);
                const float cosAngle = std::clamp(dot(rest, d), -1.0f, 1.0f);
                Matrix3 turn = Matrix3::identity();
                const float axisLength = length(axis);
                if (axisLength > 0.0f) turn = Matrix3::rotation(std::acos(cosAngle), axis / axisLength);
                const int map[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
                for (int e = 0; e < 9; ++e) lanesT[e][k] = turn.m_elements[map[e]];
            }
            for (int e = 0; e < 9; ++e) t[e] = Load(lanesT[e]);
        }
        // P x [turn | b(i)], as posemath::Multiply adds it up, column by column.
        const F cols[4][4] = {{t[0], t[1], t[2], zero}, {t[3], t[4], t[5], zero}, {t[6], t[7], t[8], zero},
                              {lx[at], ly[at], lz[at], one}};
        for (int col = 0; col < 4 && stores != 0; ++col) {
            F m[4];
            for (int row = 0; row < 4; ++row)
                m[row] = parent.m[row] * cols[col][0] + parent.m[4 + row] * cols[col][1] +
                         parent.m[8 + row] * cols[col][2] + parent.m[12 + row] * cols[col][3];
            __m128 out[W];
            Unpack(m[0], m[1], m[2], m[3], out);
            StoreLanes(out, stores, [&](int32_t k) { return palette[bones[k]].m_elements + 4 * col; });
        }
        if (rigid != 0) {
            // The bone before's turn transposed times this one's, and its
            // offset, as WriteBones adds them up.
            for (int col = 0; col < 4; ++col) {
                F o[4];
                if (col < 3) {
                    for (int row = 0; row < 3; ++row)
                        o[row] = before[3 * row] * t[3 * col] + before[3 * row + 1] * t[3 * col + 1] +
                                 before[3 * row + 2] * t[3 * col + 2];
                    o[3] = zero;
                } else {
                    for (int row = 0; row < 3; ++row)
                        o[row] = before[3 * row] * vx + before[3 * row + 1] * vy + before[3 * row + 2] * vz;
                    o[3] = one;
                }
                __m128 out[W];
                Unpack(o[0], o[1], o[2], o[3], out);
                StoreLanes(out, rigid, [&](int32_t k) { return local[bones[k]].m_elements + 4 * col; });
            }
        }
        for (int e = 0; e < 9; ++e) before[e] = t[e];
    }
    if (local == nullptr) return;
    // The other local matrices from the palette, which no longer changes
    // here: the parent's entry inverted as AffineInverse inverts it (the
    // model origin above a root) times the bone's, as posemath::Multiply
    // adds it up.
    const Matrix4 identity = Matrix4::identity();
    uint32_t paletteRows = 0;  // bit i: some lane's bone i
    for (int32_t k = 0; k < lanes; ++k) paletteRows |= fromPalette[k];
    for (int32_t i = 1; i < first.m_boneCount; ++i) {
        if (((paletteRows >> i) & 1u) == 0) continue;
        const Matrix4* aboveOf[W];
        const Matrix4* boneOf[W];
        bool in[W] = {}, origin[W] = {};
        bool any = false;
        uint16_t bones[W] = {};
        for (int32_t k = 0; k < W; ++k) aboveOf[k] = boneOf[k] = &identity;
        for (int32_t k = 0; k < lanes; ++k) {
            if ((fromPalette[k] & (1u << i)) == 0) continue;
            bones[k] = c[k]->m_nodes[i * stride].m_bone;
            const int32_t above = parents != nullptr ? parents[bones[k]] : -1;
            in[k] = any = true;
            boneOf[k] = &palette[bones[k]];
            if (above >= 0 && uint32_t(above) < jointCount)
                aboveOf[k] = &palette[above];
            else
                origin[k] = true;
        }
        if (!any) continue;
        const M44L a = GatherMatrix(aboveOf);
        // inverse(upper 3x3): the columns' cross products, transposed, times 1 / det.
        const F c0x = a.m[0], c0y = a.m[1], c0z = a.m[2], c1x = a.m[4], c1y = a.m[5], c1z = a.m[6];
        const F c2x = a.m[8], c2y = a.m[9], c2z = a.m[10];
        const F r0x = c1y * c2z - c1z * c2y, r0y = c1z * c2x - c1x * c2z, r0z = c1x * c2y - c1y * c2x;
        const F r1x = c2y * c0z - c2z * c0y, r1y = c2z * c0x - c2x * c0z, r1z = c2x * c0y - c2y * c0x;
        const F r2x = c0y * c1z - c0z * c1y, r2y = c0z * c1x - c0x * c1z, r2z = c0x * c1y - c0y * c1x;
        const F invDet = one / (c0x * r0x + c0y * r0y + c0z * r0z);
        M44L inv;
        inv.m[0] = r0x * invDet, inv.m[1] = r1x * invDet, inv.m[2] = r2x * invDet, inv.m[3] = zero;
        inv.m[4] = r0y * invDet, inv.m[5] = r1y * invDet, inv.m[6] = r2y * invDet, inv.m[7] = zero;
        inv.m[8] = r0z * invDet, inv.m[9] = r1z * invDet, inv.m[10] = r2z * invDet, inv.m[11] = zero;
        const F tx = a.m[12], ty = a.m[13], tz = a.m[14];
        for (int row = 0; row < 3; ++row)
            inv.m[12 + row] = -((inv.m[row] * tx + inv.m[4 + row] * ty) + inv.m[8 + row] * tz);
        inv.m[15] = one;
        const M atOrigin = MaskFromLanes([&](int32_t k) { return origin[k]; });
        if (Any(atOrigin))
            for (int e = 0; e < 16; ++e) inv.m[e] = Select(atOrigin, Splat(identity.m_elements[e]), inv.m[e]);
        const M44L b = GatherMatrix(boneOf);
        for (int col = 0; col < 4; ++col) {
            F m[4];
            for (int row = 0; row < 4; ++row)
                m[row] = inv.m[row] * b.m[4 * col] + inv.m[4 + row] * b.m[4 * col + 1] +
                         inv.m[8 + row] * b.m[4 * col + 2] + inv.m[12 + row] * b.m[4 * col + 3];
            __m128 out[W];
            Unpack(m[0], m[1], m[2], m[3], out);
            for (int32_t k = 0; k < lanes; ++k)
                if (in[k]) _mm_storeu_ps(local[bones[k]].m_elements + 4 * col, out[k]);
        }
    }
}
