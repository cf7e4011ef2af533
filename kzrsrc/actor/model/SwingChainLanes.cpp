// Chains of one set stepped side by side in the lanes of four (SSE); the
// wider lanes are built apart for AVX (SwingChainLanesWide.cpp).
#include <emmintrin.h>

#include <algorithm>
#include <atomic>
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

// The shared .inl takes its lane count, namespace and member names from these macros. StepTogether
// below calls both members, and SameMatrix from that namespace.
#define SWING_LANE_COUNT 4
#define SWING_LANE_SPACE swinglanes4
#define SWING_LANE_INTEGRATE IntegrateLanes
#define SWING_LANE_WRITE WriteBonesLanes
#include "SwingChainLanes.inl"
#undef SWING_LANE_COUNT
#undef SWING_LANE_SPACE
#undef SWING_LANE_INTEGRATE
#undef SWING_LANE_WRITE

namespace {

// 0 until a width is set: the widest.
std::atomic<int32_t> g_swingLaneWidth{0};
// Eight lanes by AVX-512 where the processor has it.
std::atomic<bool> g_swingAvx512{true};

}  // namespace

int32_t CSwingChain::GetWidestLanes() {
#if defined(__x86_64__) || defined(__i386__)
    // Also checks that the system saves the wide registers.
    static const int32_t widest = __builtin_cpu_supports("avx") ? 8 : 4;
    return widest;
#else
    return 4;
#endif
}

// Eight lanes are needed first, then the four features that SwingChainLanesAvx512.cpp names in its
// target. A feature added there must be tested here too, or the step could run instructions the
// processor lacks.
bool CSwingChain::HasAvx512Lanes() {
#if defined(__x86_64__) || defined(__i386__)
    // Also checks that the system saves the mask and 512-bit registers.
    static const bool has = GetWidestLanes() == 8 && __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
                            __builtin_cpu_supports("avx512bw");
    return has;
#else
    return false;
#endif
}

bool CSwingChain::SetAvx512Lanes(bool on) {
    on = on && HasAvx512Lanes();
    g_swingAvx512.store(on, std::memory_order_relaxed);
    return on;
}

// The flag starts true without the processor having been asked, so the hardware test is repeated
// here.
bool CSwingChain::GetAvx512Lanes() { return g_swingAvx512.load(std::memory_order_relaxed) && HasAvx512Lanes(); }

int32_t CSwingChain::SetLaneWidth(int32_t width) {
    // Rounds down to a width there is code for: 6 becomes 4, 3 becomes 1, and 16 becomes 8 where
    // AVX is present. A width of 0 becomes 1, so the stored 0 that means unset cannot be set
    // again.
    width = width >= 8 ? 8 : width >= 4 ? 4 : 1;
    width = std::min(width, GetWidestLanes());
    g_swingLaneWidth.store(width, std::memory_order_relaxed);
    return width;
}

int32_t CSwingChain::GetLaneWidth() {
    const int32_t width = g_swingLaneWidth.load(std::memory_order_relaxed);
    return width != 0 ? width : GetWidestLanes();
}

int32_t CSwingChain::GetWrittenBones(uint16_t* bones) const {
    if (m_nodeCount <= 1) return 0;
    // Subdivisions put nodes between the bones: with 2 of them, bone 2 is node 6. Bone 0 is left
    // out, so the caller's array needs m_boneCount - 1 places.
    const int32_t stride = m_subdivisions + 1;
    int32_t n = 0;
    for (int32_t i = 1; i < m_boneCount; ++i) bones[n++] = m_nodes[i * stride].m_bone;
    return n;
}

// Works out, as masks with bit i for bone i, how the bones come by their parents' matrices, and
// keeps the answer until the parents' address or the joint count changes. The contents at that
// address must therefore stay the same.
const CSwingChain::WriteShape& CSwingChain::ShapeFor(const int32_t* parents, uint32_t jointCount) {
    if (m_shape.m_valid && m_shape.m_parents == parents && m_shape.m_jointCount == jointCount) return m_shape;
    WriteShape shape;
    shape.m_parents = parents;
    shape.m_jointCount = jointCount;
    shape.m_kept = m_paletteReads;
    const int32_t stride = m_subdivisions + 1;
    for (int32_t i = 1; i < m_boneCount; ++i) {
        const uint16_t bone = m_nodes[i * stride].m_bone;
        if (bone >= jointCount) continue;
        shape.m_inRange |= 1u << i;
        const int32_t above = parents != nullptr ? parents[bone] : -1;
        // Both palette entries must be the ones bones i - 1 and i write last.
        if (i >= 2 && above == int32_t(m_nodes[(i - 1) * stride].m_bone) && uint32_t(above) < jointCount &&
            ((m_lastWriters >> (i - 1)) & 3u) == 3u) {
            // Bone i hangs directly on bone i - 1 and both are the last to write their joints, so
            // nothing is added to m_kept on its account.
            shape.m_rigid |= 1u << i;
            continue;
        }
        // From the palette: this bone's entry and its parent's.
        shape.m_kept |= 1u << i;
        for (int32_t k = 1; k < m_boneCount; ++k)
            if (int32_t(m_nodes[k * stride].m_bone) == above) shape.m_kept |= 1u << k;
    }
    shape.m_valid = true;
    m_shape = shape;
    return m_shape;
}

// Lanes go through the same nodes, passes and colliders together, so whatever steers the loops
// must be equal. Slots are compared by address: the chains must read the very same buffers, not
// merely equal ones.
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
                               Matrix4* palette, const int32_t* parents, uint32_t jointCount, bool ownPalette) {
    // The arrays below hold MAX_TOGETHER entries. Chains past that are not stepped, so the caller
    // must split longer runs, as CSwingSet::StepParts does.
    count = std::min(count, MAX_TOGETHER);
    const int32_t width = GetLaneWidth();
    float stretches[MAX_TOGETHER];
    bool integrates[MAX_TOGETHER];
    // Winds draw from the random source chain by chain, as one at a time.
    const Matrix4 placed = posemath::Multiply(Matrix4::translation(Vector3(position[0], position[1], position[2])), turn);
    for (int32_t k = 0; k < count; ++k) {
        const char* nodes = reinterpret_cast<const char*>(chains[k]->m_nodes);
        const size_t bytes = sizeof(CSwingNode) * size_t(chains[k]->m_nodeCount);
        for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(nodes + at);
    }
    Matrix4 world;
    for (int32_t k = 0; k < count; ++k) {
        // Chains on one parent (the same input) share the world matrix.
        if (k == 0 || !swinglanes4::SameMatrix(parentInputs[k], parentInputs[k - 1]))
            world = posemath::Multiply(placed, parentInputs[k]);
        // A chain whose Begin returns false is not integrated this time but still gets its bones
        // written in the last loop.
        integrates[k] = chains[k]->Begin(parentInputs[k], rotation, paletteMatrices[k], world, &stretches[k]);
    }
    CSwingChain* lanes[MAX_TOGETHER];
    float laneStretches[MAX_TOGETHER];
    int32_t laneChain[MAX_TOGETHER];
    bool inLanes[MAX_TOGETHER] = {};
    int32_t laneCount = 0;
    for (int32_t k = 0; k < count && width > 1; ++k) {
        if (!integrates[k]) continue;
        // Comparing with the first lane is enough, as chains equal to it are equal to one another.
        // A first chain with a rate other than 1 refuses the rest and ends up stepped alone.
        if (laneCount > 0 && !lanes[0]->CanStepBeside(*chains[k])) continue;
        inLanes[k] = true;
        laneStretches[laneCount] = stretches[k];
        laneChain[laneCount] = k;
        lanes[laneCount++] = chains[k];
    }
    LaneNodes nodes;
    // Four chains or fewer fit one group of four, so the eight-lane code is left for more than
    // that.
    if (laneCount > 4 && width == 8 && GetAvx512Lanes()) {
        IntegrateAvx512Lanes(lanes, laneCount, turn, laneStretches, &nodes);
        WriteBonesAvx512Lanes(lanes, laneCount, nodes, local, palette, parents, jointCount, ownPalette);
    } else if (laneCount > 4 && width == 8) {
        IntegrateWideLanes(lanes, laneCount, turn, laneStretches, &nodes);
        WriteBonesWideLanes(lanes, laneCount, nodes, local, palette, parents, jointCount, ownPalette);
    } else {
        // Seven chains go as 4 and 3. Five go as 4 and 1, and the one left over is handed to the
        // last loop.
        for (int32_t from = 0; from < laneCount; from += 4) {
            const int32_t group = std::min<int32_t>(4, laneCount - from);
            if (group < 2) {
                inLanes[laneChain[from]] = false;  // alone: the one-chain step
                continue;
            }
            IntegrateLanes(lanes + from, group, turn, laneStretches + from, &nodes);
            WriteBonesLanes(lanes + from, group, nodes, local, palette, parents, jointCount, ownPalette);
        }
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

