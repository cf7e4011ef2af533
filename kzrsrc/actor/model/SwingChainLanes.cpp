// Chains of one set stepped side by side: lane k of every register holds
// chain k. Each lane does what Integrate and WriteBones do for one chain,
// operation for operation in the same order (no fused or reordered
// arithmetic), and a branch becomes a choice per lane, so every lane ends
// with the bits the one-chain step gives.
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PoseMath.h"
#include "SwingChain.h"

using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace swinglanes {

typedef float F4 __attribute__((vector_size(16)));
typedef int32_t M4 __attribute__((vector_size(16)));

inline F4 Splat(float s) { return F4{s, s, s, s}; }
inline F4 Select(M4 mask, F4 yes, F4 no) { return (F4)(((M4)yes & mask) | ((M4)no & ~mask)); }
inline F4 Sqrt(F4 v) { return (F4)_mm_sqrt_ps((__m128)v); }
inline bool Any(M4 mask) { return _mm_movemask_ps((__m128)mask) != 0; }
// x - x is 0 exactly for a finite x, NaN for an infinity or NaN.
inline M4 Finite(F4 v) { return (v - v) == Splat(0.0f); }

struct V4L {
    F4 x, y, z, w;
};

// Component c of four Vector4s, one per lane.
inline V4L Gather(const Vector4* a, const Vector4* b, const Vector4* c, const Vector4* d) {
    __m128 r0 = _mm_loadu_ps(a->m_elements), r1 = _mm_loadu_ps(b->m_elements), r2 = _mm_loadu_ps(c->m_elements),
           r3 = _mm_loadu_ps(d->m_elements);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {(F4)r0, (F4)r1, (F4)r2, (F4)r3};
}

inline void Scatter(const V4L& v, Vector4* a, Vector4* b, Vector4* c, Vector4* d) {
    __m128 r0 = (__m128)v.x, r1 = (__m128)v.y, r2 = (__m128)v.z, r3 = (__m128)v.w;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(a->m_elements, r0);
    _mm_storeu_ps(b->m_elements, r1);
    _mm_storeu_ps(c->m_elements, r2);
    _mm_storeu_ps(d->m_elements, r3);
}

// A float field of each lane's chain.
template <typename Read>
inline F4 PerLane(int32_t lanes, Read read) {
    float v[4];
    for (int32_t k = 0; k < 4; ++k) v[k] = read(k < lanes ? k : 0);
    return F4{v[0], v[1], v[2], v[3]};
}

// A 4x4 matrix per lane, element e in m[e].
struct M44L {
    F4 m[16];
};

inline M44L GatherMatrix(const Matrix4* const* matrices) {
    M44L out;
    for (int c = 0; c < 4; ++c) {
        const V4L col = Gather(reinterpret_cast<const Vector4*>(matrices[0]->m_elements + 4 * c),
                               reinterpret_cast<const Vector4*>(matrices[1]->m_elements + 4 * c),
                               reinterpret_cast<const Vector4*>(matrices[2]->m_elements + 4 * c),
                               reinterpret_cast<const Vector4*>(matrices[3]->m_elements + 4 * c));
        out.m[4 * c] = col.x;
        out.m[4 * c + 1] = col.y;
        out.m[4 * c + 2] = col.z;
        out.m[4 * c + 3] = col.w;
    }
    return out;
}

// m x (x, y, z, w) as posemath::Transform adds it up.
inline V4L TransformL(const M44L& m, F4 x, F4 y, F4 z, F4 w) {
    return {m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12] * w, m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13] * w,
            m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14] * w, m.m[3] * x + m.m[7] * y + m.m[11] * z + m.m[15] * w};
}

// SwingKeepLength per lane.
inline void KeepLengthL(const V4L& anchor, V4L& p, F4 limit) {
    const F4 dx = p.x - anchor.x, dy = p.y - anchor.y, dz = p.z - anchor.z;
    const F4 lenSqr = dx * dx + dy * dy + dz * dz;
    M4 move = lenSqr > limit * limit;
    if (!Any(move)) return;
    const F4 len = Sqrt(lenSqr);
    move &= (len > limit) & (len > Splat(0.0f));
    const F4 s = limit / len;
    p.x = Select(move, anchor.x + dx * s, p.x);
    p.y = Select(move, anchor.y + dy * s, p.y);
    p.z = Select(move, anchor.z + dz * s, p.z);
    p.w = Select(move, anchor.w, p.w);
}

// SwingPushSphere per lane; the lanes it moved.
inline M4 PushSphereL(V4L& p, const CSwingSphere& sphere, F4 nodeRadius, M4 active) {
    if (!(sphere.m_radius > 0.0f)) return M4{};
    active &= nodeRadius > Splat(0.0f);
    const F4 c = Splat(sphere.m_radius) + nodeRadius;
    const F4 cx = Splat(sphere.m_centre.getX()), cy = Splat(sphere.m_centre.getY()), cz = Splat(sphere.m_centre.getZ());
    const F4 dx = p.x - cx, dy = p.y - cy, dz = p.z - cz;
    active &= ~(dx * dx + dy * dy + dz * dz > c * c);
    if (!Any(active)) return M4{};
    if (sphere.m_horizontal != 0) {
        const F4 rest = c * c - dy * dy;
        const F4 h = Sqrt(Select(Splat(0.0f) < rest, rest, Splat(0.0f)));
        const F4 flat = Sqrt(dx * dx + dz * dz);
        active &= flat > Splat(0.0f);
        p.x = Select(active, cx + dx / flat * h, p.x);
        p.z = Select(active, cz + dz / flat * h, p.z);
        return active;
    }
    const F4 len = Sqrt(dx * dx + dy * dy + dz * dz);
    active &= len > Splat(0.0f);
    const F4 s = c / len;
    p.x = Select(active, cx + dx * s, p.x);
    p.y = Select(active, cy + dy * s, p.y);
    p.z = Select(active, cz + dz * s, p.z);
    return active;
}

// SwingPushFromEnd per lane, over all four components.
inline M4 PushFromEndL(V4L& p, const Vector4& end, F4 c, M4 active) {
    const F4 ex = Splat(end.getX()), ey = Splat(end.getY()), ez = Splat(end.getZ()), ew = Splat(end.getW());
    const F4 dx = p.x - ex, dy = p.y - ey, dz = p.z - ez, dw = p.w - ew;
    const F4 len = Sqrt(dx * dx + dy * dy + dz * dz + dw * dw);
    active &= ~((len > c) | ~(len > Splat(0.0f)));
    const F4 s = c / len;
    p.x = Select(active, ex + dx * s, p.x);
    p.y = Select(active, ey + dy * s, p.y);
    p.z = Select(active, ez + dz * s, p.z);
    p.w = Select(active, ew + dw * s, p.w);
    return active;
}

// SwingPushCapsule per lane.
inline M4 PushCapsuleL(V4L& p, const CSwingCapsule& capsule, F4 nodeRadius, M4 active) {
    if (!(capsule.m_radius > 0.0f)) return M4{};
    active &= nodeRadius > Splat(0.0f);
    if (!Any(active)) return M4{};
    const F4 c = Splat(capsule.m_radius) + nodeRadius;
    const Vector3 axis = capsule.m_b.getXYZ() - capsule.m_a.getXYZ();
    const float axisSqr = lengthSqr(axis);
    const F4 ax = Splat(axis.getX()), ay = Splat(axis.getY()), az = Splat(axis.getZ());
    const F4 fx = p.x - Splat(capsule.m_a.getX()), fy = p.y - Splat(capsule.m_a.getY()),
             fz = p.z - Splat(capsule.m_a.getZ());
    const F4 t = fx * ax + fy * ay + fz * az;
    const M4 endA = (t < Splat(0.0f)) | (axisSqr > 0.0f ? M4{} : ~M4{});
    const M4 endB = ~endA & (t > Splat(axisSqr));
    const M4 middle = ~endA & ~endB & active;
    M4 moved = M4{};
    if (Any(endA & active)) moved |= PushFromEndL(p, capsule.m_a, c, endA & active);
    if (Any(endB & active)) moved |= PushFromEndL(p, capsule.m_b, c, endB & active);
    if (!Any(middle)) return moved;
    const F4 sqr = Splat(axisSqr);
    M4 inside = middle & ~(fx * fx + fy * fy + fz * fz - t * t / sqr > c * c);
    if (!Any(inside)) return moved;
    const F4 u = t / sqr;
    const F4 qx = Splat(capsule.m_a.getX()) + ax * u, qy = Splat(capsule.m_a.getY()) + ay * u,
             qz = Splat(capsule.m_a.getZ()) + az * u;
    const F4 ox = p.x - qx, oy = p.y - qy, oz = p.z - qz;
    const F4 len = Sqrt(ox * ox + oy * oy + oz * oz);
    inside &= len > Splat(0.0f);
    const F4 s = c / len;
    p.x = Select(inside, qx + ox * s, p.x);
    p.y = Select(inside, qy + oy * s, p.y);
    p.z = Select(inside, qz + oz * s, p.z);
    p.w = Select(inside, Splat(1.0f), p.w);
    return moved | inside;
}

}  // namespace swinglanes

int32_t CSwingChain::GetWrittenBones(uint16_t* bones) const {
    if (m_nodeCount <= 1) return 0;
    const int32_t stride = m_subdivisions + 1;
    int32_t n = 0;
    for (int32_t i = 1; i < m_boneCount; ++i) bones[n++] = m_nodes[i * stride].m_bone;
    return n;
}

bool CSwingChain::CanStepBeside(const CSwingChain& other) const {
    if (m_nodeCount != other.m_nodeCount || m_boneCount != other.m_boneCount ||
        m_subdivisions != other.m_subdivisions || m_guard != other.m_guard || m_axisBits != other.m_axisBits ||
        m_rate != 1.0f || other.m_rate != 1.0f || m_slotLimit != other.m_slotLimit ||
        m_profile->m_collisionPasses != other.m_profile->m_collisionPasses ||
        m_profile->m_pullMode != other.m_profile->m_pullMode)
        return false;
    for (int32_t i = 0; i < m_slotLimit; ++i) {
        const CSwingColliderSlot& a = m_slots[i];
        const CSwingColliderSlot& b = other.m_slots[i];
        if (a.m_spheres != b.m_spheres || a.m_sphereCount != b.m_sphereCount || a.m_capsules != b.m_capsules ||
            a.m_capsuleCount != b.m_capsuleCount)
            return false;
    }
    return true;
}

void CSwingChain::StepTogether(CSwingChain* const* chains, int32_t count, const Matrix4* parentInputs,
                               const Matrix4* const* paletteMatrices, const float position[3],
                               const float rotation[3], const Matrix4& turn, Zodiv::PMatrix4* local,
                               Matrix4* palette, const int32_t* parents, uint32_t jointCount) {
    count = std::min(count, MAX_TOGETHER);
    float stretches[MAX_TOGETHER];
    bool integrates[MAX_TOGETHER];
    // Winds draw from the random source chain by chain, as one at a time.
    for (int32_t k = 0; k < count; ++k)
        integrates[k] = chains[k]->Begin(parentInputs[k], position, rotation, paletteMatrices[k], turn, &stretches[k]);
    CSwingChain* lanes[MAX_TOGETHER];
    float laneStretches[MAX_TOGETHER];
    bool inLanes[MAX_TOGETHER] = {};
    int32_t laneCount = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (!integrates[k]) continue;
        if (laneCount > 0 && !lanes[0]->CanStepBeside(*chains[k])) continue;
        inLanes[k] = true;
        laneStretches[laneCount] = stretches[k];
        lanes[laneCount++] = chains[k];
    }
    if (laneCount >= 2) {
        IntegrateLanes(lanes, laneCount, turn, laneStretches);
        WriteBonesLanes(lanes, laneCount, local, palette, parents, jointCount);
    } else {
        for (bool& in : inLanes) in = false;
    }
    // The chains share no joints, so the order of their writes does not matter.
    for (int32_t k = 0; k < count; ++k) {
        if (inLanes[k]) continue;
        CSwingChain& chain = *chains[k];
        if (integrates[k]) {
            Vector4 pulls[MAX_NODES];
            Vector4 guards[MAX_NODES];
            chain.Prepare(turn, pulls, guards);
            chain.Integrate(pulls, guards, stretches[k]);
        }
        chain.WriteBones(local, palette, parents, jointCount);
    }
}

void CSwingChain::IntegrateLanes(CSwingChain* const* chains, int32_t lanes, const Matrix4& turn,
                                 const float* stretches) {
    using namespace swinglanes;
    CSwingChain* c[4];
    for (int32_t k = 0; k < 4; ++k) c[k] = chains[k < lanes ? k : 0];
    const CSwingChain& first = *c[0];
    const int32_t n = first.m_nodeCount;
    auto profile = [&](int32_t k) -> const CSwingProfile& { return *c[k]->m_profile; };

    V4L p[MAX_NODES], v[MAX_NODES], at[MAX_NODES];
    M4 fixed[MAX_NODES], collided[MAX_NODES];
    F4 radius[MAX_NODES], restLength[MAX_NODES];
    for (int32_t j = 0; j < n; ++j) {
        at[j] = Gather(&c[0]->m_nodes[j].m_position, &c[1]->m_nodes[j].m_position, &c[2]->m_nodes[j].m_position,
                       &c[3]->m_nodes[j].m_position);
        p[j] = at[j];
        v[j] = Gather(&c[0]->m_nodes[j].m_velocity, &c[1]->m_nodes[j].m_velocity, &c[2]->m_nodes[j].m_velocity,
                      &c[3]->m_nodes[j].m_velocity);
        fixed[j] = M4{c[0]->m_nodes[j].m_fixed ? -1 : 0, c[1]->m_nodes[j].m_fixed ? -1 : 0,
                      c[2]->m_nodes[j].m_fixed ? -1 : 0, c[3]->m_nodes[j].m_fixed ? -1 : 0};
        collided[j] = M4{};
        radius[j] = F4{c[0]->m_nodes[j].m_radius, c[1]->m_nodes[j].m_radius, c[2]->m_nodes[j].m_radius,
                       c[3]->m_nodes[j].m_radius};
        restLength[j] = F4{c[0]->m_nodes[j].m_restLength, c[1]->m_nodes[j].m_restLength,
                           c[2]->m_nodes[j].m_restLength, c[3]->m_nodes[j].m_restLength};
    }
    const F4 stretch = PerLane(lanes, [&](int32_t k) { return stretches[k]; });
    const F4 retentionRoot = PerLane(lanes, [&](int32_t k) { return profile(k).m_retentionRoot; });
    const F4 retentionTip = PerLane(lanes, [&](int32_t k) { return profile(k).m_retentionTip; });
    const F4 gainRoot = PerLane(lanes, [&](int32_t k) { return profile(k).m_gainRoot; });
    const F4 gainTip = PerLane(lanes, [&](int32_t k) { return profile(k).m_gainTip; });
    const F4 damping = PerLane(lanes, [&](int32_t k) { return profile(k).m_damping; });
    const Matrix4* worlds[4] = {&c[0]->m_world, &c[1]->m_world, &c[2]->m_world, &c[3]->m_world};
    const M44L world = GatherMatrix(worlds);

    // The pulls, as ComputePulls makes them.
    V4L pulls[MAX_NODES];
    {
        const int32_t mode = first.m_profile->m_pullMode;
        const F4 pullRoot = PerLane(lanes, [&](int32_t k) { return profile(k).m_pullRoot; });
        const F4 pullTip = PerLane(lanes, [&](int32_t k) { return profile(k).m_pullTip; });
        const F4 rate = PerLane(lanes, [&](int32_t k) { return c[k]->m_rate; });
        // Per lane: Q, and the slerp's ends and arc.
        Matrix3 q[4];
        Quat from[4], to[4];
        float angle[4] = {}, inverseSine[4] = {};
        bool straight[4] = {true, true, true, true};
        for (int32_t k = 0; k < 4; ++k) {
            if (k > 0 && std::memcmp(c[k]->m_parentInput.m_elements, c[k - 1]->m_parentInput.m_elements,
                                     sizeof(float) * 16) == 0) {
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
        const bool allStraight = straight[0] && straight[1] && straight[2] && straight[3];
        const float last = float(n - 1);
        for (int32_t i = 0; i < n; ++i) {
            const float d = float(i) / last;
            const F4 strength = (pullRoot + (pullTip - pullRoot) * Splat(d)) * rate;
            const V4L rest = Gather(&c[0]->m_nodes[i].m_restDirection, &c[1]->m_nodes[i].m_restDirection,
                                    &c[2]->m_nodes[i].m_restDirection, &c[3]->m_nodes[i].m_restDirection);
            F4 px = Splat(0.0f), py = Splat(0.0f), pz = Splat(0.0f);
            if (mode == 0) {
                auto column = [&](int col, int row) {
                    return F4{q[0].m_elements[4 * col + row], q[1].m_elements[4 * col + row],
                              q[2].m_elements[4 * col + row], q[3].m_elements[4 * col + row]};
                };
                px = (column(0, 0) * rest.x + column(1, 0) * rest.y + column(2, 0) * rest.z) * strength;
                py = (column(0, 1) * rest.x + column(1, 1) * rest.y + column(2, 1) * rest.z) * strength;
                pz = (column(0, 2) * rest.x + column(1, 2) * rest.y + column(2, 2) * rest.z) * strength;
            } else if (mode == 1 || mode == 2) {
                const float e = mode == 1 ? 1.0f - (1.0f - d) * (1.0f - d) : (1.0f - d) * (1.0f - d);
                F4 w0 = Splat(1.0f - e), w1 = Splat(e);
                if (!allStraight) {
                    float a[4], b[4];
                    for (int32_t k = 0; k < 4; ++k) {
                        a[k] = straight[k] ? 1.0f - e : std::sin((1.0f - e) * angle[k]) * inverseSine[k];
                        b[k] = straight[k] ? e : std::sin(e * angle[k]) * inverseSine[k];
                    }
                    w0 = F4{a[0], a[1], a[2], a[3]};
                    w1 = F4{b[0], b[1], b[2], b[3]};
                }
                auto part = [&](const Quat* quats, int e4) {
                    return F4{quats[0].m_elements[e4], quats[1].m_elements[e4], quats[2].m_elements[e4],
                              quats[3].m_elements[e4]};
                };
                const F4 x = part(from, 0) * w0 + part(to, 0) * w1, y = part(from, 1) * w0 + part(to, 1) * w1,
                         z = part(from, 2) * w0 + part(to, 2) * w1, w = part(from, 3) * w0 + part(to, 3) * w1;
                const F4 one = Splat(1.0f), two = Splat(2.0f);
                // posemath::Rotation(turn) x rest, then the strength.
                const F4 r0 = one - two * (y * y + z * z), r1 = two * (x * y + w * z), r2 = two * (x * z - w * y);
                const F4 r4 = two * (x * y - w * z), r5 = one - two * (x * x + z * z), r6 = two * (y * z + w * x);
                const F4 r8 = two * (x * z + w * y), r9 = two * (y * z - w * x), r10 = one - two * (x * x + y * y);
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
        const M4 free = ~fixed[i];
        const F4 r = retentionRoot + (retentionTip - retentionRoot) * Splat(float(i) / boneSpan);
        const V4L& pull = pulls[i];
        const V4L vel = {v[i].x * r + pull.x, v[i].y * r + pull.y, v[i].z * r + pull.z, v[i].w + pull.w};
        v[i] = {Select(free, vel.x, v[i].x), Select(free, vel.y, v[i].y), Select(free, vel.z, v[i].z),
                Select(free, vel.w, v[i].w)};
        p[i] = {Select(free, p[i].x + vel.x, p[i].x), Select(free, p[i].y + vel.y, p[i].y),
                Select(free, p[i].z + vel.z, p[i].z), Select(free, p[i].w + vel.w, p[i].w)};
    }
    for (int32_t k = 1; k < n; ++k) KeepLengthL(p[k - 1], p[k], restLength[k] * stretch);

    // Guards and colliders, node by node.
    F4 restX[MAX_NODES], restY[MAX_NODES], restZ[MAX_NODES];
    if (first.m_guard != 0) {
        for (int32_t j = 0; j < n; ++j) {
            const V4L rest = Gather(&c[0]->m_nodes[j].m_restPosition, &c[1]->m_nodes[j].m_restPosition,
                                    &c[2]->m_nodes[j].m_restPosition, &c[3]->m_nodes[j].m_restPosition);
            restX[j] = rest.x;
            restY[j] = rest.y;
            restZ[j] = rest.z;
        }
    }
    const uint32_t passes = std::min<uint32_t>(first.m_profile->m_collisionPasses, MAX_COLLISION_PASSES);
    for (int32_t b = 1; b < n; ++b) {
        const M4 free = ~fixed[b];
        if (Any(free)) {
            if (first.m_guard != 0) {
                const V4L cw = TransformL(world, restX[b], restY[b], restZ[b], Splat(1.0f));
                // The guard direction turned by W, as Prepare turns it.
                const V4L guard = Gather(&c[0]->m_guardDirections[b], &c[1]->m_guardDirections[b],
                                         &c[2]->m_guardDirections[b], &c[3]->m_guardDirections[b]);
                const V4L k = TransformL(world, guard.x, guard.y, guard.z, Splat(0.0f));
                const F4 ox = p[b].x - cw.x, oy = p[b].y - cw.y, oz = p[b].z - cw.z;
                const F4 kk = k.x * k.x + k.y * k.y + k.z * k.z;
                const M4 hit = free & (ox * ox + oy * oy + oz * oz > Splat(0.0f)) &
                               (ox * k.x + oy * k.y + oz * k.z < Splat(0.0f)) & (kk > Splat(0.0f));
                if (Any(hit)) {
                    const F4 s = ((cw.x - p[b].x) * k.x + (cw.y - p[b].y) * k.y + (cw.z - p[b].z) * k.z) / kk;
                    p[b].x = Select(hit, p[b].x + k.x * s, p[b].x);
                    p[b].y = Select(hit, p[b].y + k.y * s, p[b].y);
                    p[b].z = Select(hit, p[b].z + k.z * s, p[b].z);
                    collided[b] |= hit;
                }
            }
            for (uint32_t pass = 0; pass < passes; ++pass) {
                for (int32_t slotIndex = 0; slotIndex < first.m_slotLimit; ++slotIndex) {
                    const CSwingColliderSlot& slot = first.m_slots[slotIndex];
                    for (int32_t s = 0; s < slot.m_sphereCount; ++s)
                        collided[b] |= PushSphereL(p[b], slot.m_spheres[s], radius[b], free);
                    for (int32_t s = 0; s < slot.m_capsuleCount; ++s)
                        collided[b] |= PushCapsuleL(p[b], slot.m_capsules[s], radius[b], free);
                }
            }
        }
        KeepLengthL(p[b - 1], p[b], restLength[b] * stretch);
    }

    // Velocities.
    const float last = float(n - 1);
    const F4 zero = Splat(0.0f);
    for (int32_t j = 0; j < n; ++j) {
        const F4 g = gainRoot + (gainTip - gainRoot) * Splat(float(j)) / Splat(last);
        V4L vel = {(v[j].x + (p[j].x - at[j].x) * g) * damping, (v[j].y + (p[j].y - at[j].y) * g) * damping,
                   (v[j].z + (p[j].z - at[j].z) * g) * damping, zero};
        const F4 speed = Sqrt(vel.x * vel.x + vel.y * vel.y + vel.z * vel.z);
        const M4 capped = speed > Splat(100.0f);
        if (Any(capped)) {
            const F4 s = Splat(100.0f) / speed;
            vel = {Select(capped, vel.x * s, vel.x), Select(capped, vel.y * s, vel.y),
                   Select(capped, vel.z * s, vel.z), Select(capped, vel.w * s, vel.w)};
        }
        const M4 keep = ~collided[j] & Finite(vel.x) & Finite(vel.y) & Finite(vel.z);
        v[j] = {Select(keep, vel.x, zero), Select(keep, vel.y, zero), Select(keep, vel.z, zero),
                Select(keep, vel.w, zero)};
        p[j].w = Splat(1.0f);
    }
    for (int32_t j = 0; j < n; ++j) {
        Vector4 positions[4], velocities[4];
        Scatter(p[j], &positions[0], &positions[1], &positions[2], &positions[3]);
        Scatter(v[j], &velocities[0], &velocities[1], &velocities[2], &velocities[3]);
        alignas(16) int32_t hit[4];
        std::memcpy(hit, &collided[j], sizeof(hit));
        for (int32_t k = 0; k < lanes; ++k) {
            CSwingNode& node = chains[k]->m_nodes[j];
            node.m_position = positions[k];
            node.m_velocity = velocities[k];
            node.m_collided = hit[k] != 0 ? 1 : 0;
        }
    }
}

void CSwingChain::WriteBonesLanes(CSwingChain* const* chains, int32_t lanes, Zodiv::PMatrix4* local, Matrix4* palette,
                                  const int32_t* parents, uint32_t jointCount) {
    using namespace swinglanes;
    CSwingChain* c[4];
    for (int32_t k = 0; k < 4; ++k) c[k] = chains[k < lanes ? k : 0];
    const CSwingChain& first = *c[0];
    const int32_t n = first.m_nodeCount;
    Matrix4 inverses[4];
    for (int32_t k = 0; k < lanes; ++k) {
        // Chains on one parent share their world matrix.
        if (k > 0 && std::memcmp(c[k]->m_world.m_elements, c[k - 1]->m_world.m_elements, sizeof(float) * 16) == 0)
            inverses[k] = inverses[k - 1];
        else
            AffineInverse(&inverses[k], &c[k]->m_world);
    }
    for (int32_t k = lanes; k < 4; ++k) inverses[k] = inverses[0];
    const Matrix4* inverseOf[4] = {&inverses[0], &inverses[1], &inverses[2], &inverses[3]};
    const M44L inverse = GatherMatrix(inverseOf);
    const F4 one = Splat(1.0f), zero = Splat(0.0f), two = Splat(2.0f);

    // The nodes in the parent's frame, with locked axes back on the rest pose.
    F4 lx[MAX_NODES], ly[MAX_NODES], lz[MAX_NODES];
    const uint32_t locked = ~first.m_axisBits & 7u;
    for (int32_t j = 0; j < n; ++j) {
        const V4L at = Gather(&c[0]->m_nodes[j].m_position, &c[1]->m_nodes[j].m_position,
                              &c[2]->m_nodes[j].m_position, &c[3]->m_nodes[j].m_position);
        const V4L l = TransformL(inverse, at.x, at.y, at.z, one);
        lx[j] = l.x;
        ly[j] = l.y;
        lz[j] = l.z;
        if (locked != 0) {
            const V4L rest = Gather(&c[0]->m_nodes[j].m_restPosition, &c[1]->m_nodes[j].m_restPosition,
                                    &c[2]->m_nodes[j].m_restPosition, &c[3]->m_nodes[j].m_restPosition);
            if (locked & 1u) lx[j] = rest.x;
            if (locked & 2u) ly[j] = rest.y;
            if (locked & 4u) lz[j] = rest.z;
        }
    }
    if (locked != 0) {
        const Matrix4* worlds[4] = {&c[0]->m_world, &c[1]->m_world, &c[2]->m_world, &c[3]->m_world};
        const M44L world = GatherMatrix(worlds);
        for (int32_t j = 0; j < n; ++j) {
            const V4L at = TransformL(world, lx[j], ly[j], lz[j], one);
            Vector4 out[4];
            Scatter(at, &out[0], &out[1], &out[2], &out[3]);
            for (int32_t k = 0; k < lanes; ++k) c[k]->m_nodes[j].m_position = out[k];
        }
    }

    const Matrix4* paletteOf[4] = {&c[0]->m_paletteMatrix, &c[1]->m_paletteMatrix, &c[2]->m_paletteMatrix,
                                   &c[3]->m_paletteMatrix};
    const M44L parent = GatherMatrix(paletteOf);
    // Where a bone's parent is the bone before it and the palette matrix is
    // affine and invertible, the local matrix comes from the two rigid
    // matrices (as WriteBones makes it); elsewhere from the palette, after
    // every palette entry of the chain is written.
    bool shared[4] = {};
    for (int32_t k = 0; k < lanes; ++k) {
        const float* e = c[k]->m_paletteMatrix.m_elements;
        const float det = e[0] * (e[5] * e[10] - e[6] * e[9]) - e[4] * (e[1] * e[10] - e[2] * e[9]) +
                          e[8] * (e[1] * e[6] - e[2] * e[5]);
        shared[k] = e[3] == 0.0f && e[7] == 0.0f && e[11] == 0.0f && e[15] == 1.0f && std::isnormal(det);
    }
    uint32_t fromPalette[4] = {};  // bit i: bone i's local matrix from the palette
    const int32_t stride = first.m_subdivisions + 1;
    F4 before[9] = {one, zero, zero, zero, one, zero, zero, zero, one};
    for (int32_t i = 1; i < first.m_boneCount; ++i) {
        const int32_t at = i * stride, previous = (i - 1) * stride;
        uint16_t bones[4];
        bool writes[4] = {}, rigid[4] = {};
        for (int32_t k = 0; k < lanes; ++k) {
            const CSwingChain& chain = *c[k];
            bones[k] = chain.m_nodes[at].m_bone;
            writes[k] = bones[k] < jointCount;
            if (!writes[k] || local == nullptr) continue;
            const int32_t above = parents != nullptr ? parents[bones[k]] : -1;
            rigid[k] = shared[k] && i >= 2 && above == int32_t(chain.m_nodes[previous].m_bone) &&
                       uint32_t(above) < jointCount && ((chain.m_lastWriters >> (i - 1)) & 3u) == 3u;
            if (!rigid[k]) fromPalette[k] |= 1u << i;
        }
        // d = unit(b(i) - b(i - 1)), (0, 0, 1) for a zero or invalid one.
        const F4 vx = lx[at] - lx[previous], vy = ly[at] - ly[previous], vz = lz[at] - lz[previous];
        const F4 len = Sqrt(vx * vx + vy * vy + vz * vz);
        const F4 ux = vx / len, uy = vy / len, uz = vz / len;
        const M4 unit = (len > zero) & Finite(vx) & Finite(vy) & Finite(vz) & Finite(ux) & Finite(uy) & Finite(uz);
        const F4 dx = Select(unit, ux, zero), dy = Select(unit, uy, zero), dz = Select(unit, uz, one);
        const V4L r = Gather(&c[0]->m_nodes[at].m_restDirection, &c[1]->m_nodes[at].m_restDirection,
                             &c[2]->m_nodes[at].m_restDirection, &c[3]->m_nodes[at].m_restDirection);
        const F4 ax = r.y * dz - r.z * dy, ay = r.z * dx - r.x * dz, az = r.x * dy - r.y * dx;
        const M4 turns = (ax != zero) | (ay != zero) | (az != zero);
        const F4 dotRD = r.x * dx + r.y * dy + r.z * dz;
        // std::clamp: below -1 is -1, then above 1 is 1, else itself (NaN stays).
        const F4 cosine = Select(dotRD < Splat(-1.0f), Splat(-1.0f), Select(one < dotRD, one, dotRD));
        const F4 qw = one + cosine;
        const F4 norm = Sqrt(ax * ax + ay * ay + az * az + qw * qw);
        const M4 big = norm > Splat(1e-6f);
        const F4 x = ax / norm, y = ay / norm, z = az / norm, w = qw / norm;
        // posemath::Rotation of the unit quaternion, identity where nothing turns.
        const M4 rotate = turns & big;
        F4 t[9] = {Select(rotate, one - two * (y * y + z * z), one), Select(rotate, two * (x * y + w * z), zero),
                   Select(rotate, two * (x * z - w * y), zero),       Select(rotate, two * (x * y - w * z), zero),
                   Select(rotate, one - two * (x * x + z * z), one), Select(rotate, two * (y * z + w * x), zero),
                   Select(rotate, two * (x * z + w * y), zero),       Select(rotate, two * (y * z - w * x), zero),
                   Select(rotate, one - two * (x * x + y * y), one)};
        const M4 slowMask = turns & ~big;
        if (Any(slowMask)) {
            // A half-turn: no usable half-way quaternion, the angle about the axis instead.
            alignas(16) float lanesT[9][4], lanesD[3][4];
            alignas(16) int32_t slow[4];
            for (int e = 0; e < 9; ++e) std::memcpy(lanesT[e], &t[e], sizeof(lanesT[e]));
            std::memcpy(lanesD[0], &dx, sizeof(lanesD[0]));
            std::memcpy(lanesD[1], &dy, sizeof(lanesD[1]));
            std::memcpy(lanesD[2], &dz, sizeof(lanesD[2]));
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
            for (int e = 0; e < 9; ++e) std::memcpy(&t[e], lanesT[e], sizeof(lanesT[e]));
        }
        // P x [turn | b(i)], as posemath::Multiply adds it up.
        const F4 cols[4][4] = {{t[0], t[1], t[2], zero}, {t[3], t[4], t[5], zero}, {t[6], t[7], t[8], zero},
                               {lx[at], ly[at], lz[at], one}};
        __m128 m[16];
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row)
                m[4 * col + row] = (__m128)(parent.m[row] * cols[col][0] + parent.m[4 + row] * cols[col][1] +
                                            parent.m[8 + row] * cols[col][2] + parent.m[12 + row] * cols[col][3]);
        for (int col = 0; col < 4; ++col) _MM_TRANSPOSE4_PS(m[4 * col], m[4 * col + 1], m[4 * col + 2], m[4 * col + 3]);
        for (int32_t k = 0; k < lanes; ++k) {
            if (!writes[k]) continue;
            float* out = palette[bones[k]].m_elements;
            for (int col = 0; col < 4; ++col) _mm_storeu_ps(out + 4 * col, m[4 * col + k]);
        }
        if (rigid[0] || rigid[1] || rigid[2] || rigid[3]) {
            // The bone before's turn transposed times this one's, and its
            // offset, as WriteBones adds them up.
            __m128 o[16];
            for (int col = 0; col < 3; ++col) {
                for (int row = 0; row < 3; ++row)
                    o[4 * col + row] = (__m128)(before[3 * row] * t[3 * col] + before[3 * row + 1] * t[3 * col + 1] +
                                                before[3 * row + 2] * t[3 * col + 2]);
                o[4 * col + 3] = (__m128)zero;
            }
            for (int row = 0; row < 3; ++row)
                o[12 + row] = (__m128)(before[3 * row] * vx + before[3 * row + 1] * vy + before[3 * row + 2] * vz);
            o[15] = (__m128)one;
            for (int col = 0; col < 4; ++col)
                _MM_TRANSPOSE4_PS(o[4 * col], o[4 * col + 1], o[4 * col + 2], o[4 * col + 3]);
            for (int32_t k = 0; k < lanes; ++k) {
                if (!rigid[k]) continue;
                float* out = local[bones[k]].m_elements;
                for (int col = 0; col < 4; ++col) _mm_storeu_ps(out + 4 * col, o[4 * col + k]);
            }
        }
        for (int e = 0; e < 9; ++e) before[e] = t[e];
    }
    if (local == nullptr) return;
    // The palette no longer changes here: chains hanging from one joint
    // share its inverse.
    int32_t invertedJoint = -1;
    Matrix4 inverted = Matrix4::identity();
    for (int32_t k = 0; k < lanes; ++k) {
        const CSwingChain& chain = *c[k];
        for (int32_t i = 1; i < first.m_boneCount; ++i) {
            if ((fromPalette[k] & (1u << i)) == 0) continue;
            const uint16_t bone = chain.m_nodes[i * stride].m_bone;
            const int32_t above = parents != nullptr ? parents[bone] : -1;
            if (above >= 0 && uint32_t(above) < jointCount) {
                if (above != invertedJoint) {
                    AffineInverse(&inverted, &palette[above]);
                    invertedJoint = above;
                }
                local[bone] = posemath::Multiply(inverted, palette[bone]);
            } else {
                local[bone] = posemath::Multiply(Matrix4::identity(), palette[bone]);
            }
        }
    }
}
