/*
 * Simulates bone chains as strings of nodes that are pulled towards rest directions, kept to
 * length and pushed out of colliders, then turned back into joint matrices. Setup makes the nodes
 * from the bind pose, with extra ones between bones. Step then runs Begin (winds, frame, reset),
 * Prepare (pulls, guard directions) and Integrate (motion, collisions), and WriteBones follows,
 * using the frame that Begin stored. Node positions are in the parent's frame until the first
 * running step moves them to world space. The palette functions work apart from the chain and
 * order joints so that parents come first.
 */
#include "SwingChain.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "FieldParam.h"
#include "PoseMath.h"
#include "win32/Win32Crt.h"

using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

constexpr float SWING_TWO_PI = 6.283184f;
// The longest velocity, in world units per step, that Integrate lets a node carry into the next
// step.
constexpr float SWING_SPEED_CAP = 100.0f;

float SwingRandom() { return float(platform::win32::rand()) / 32767.0f; }

// Raised to the rate factor; at its fixed 1.0 no power is taken.
float RaiseToRate(float value, float rate) { return rate == 1.0f ? value : std::pow(value, rate); }

bool SwingFinite(const Vector3& v) {
    return std::isfinite(v.getX()) && std::isfinite(v.getY()) && std::isfinite(v.getZ());
}

// Unit vector, or the fallback for a zero or invalid one.
Vector3 SwingUnit(const Vector3& v, const Vector3& fallback) {
    const float len = length(v);
    // The negated comparison also catches a NaN length, and the finite test catches infinite
    // components.
    if (!(len > 0.0f) || !SwingFinite(v)) return fallback;
    const Vector3 unit = v / len;
    return SwingFinite(unit) ? unit : fallback;
}

// SwingUnit with the three divisions on four lanes at once.
Vector3 SwingUnitLanes(const Vector3& v, const Vector3& fallback) {
    const float len = length(v);
    if (!(len > 0.0f) || !SwingFinite(v)) return fallback;
    // The fourth lane is padding; dividing its 0 by a positive length does no harm.
    const float in[4] = {v.getX(), v.getY(), v.getZ(), 0.0f};
    float out[4];
    posemath::Store(out, posemath::Load(in) / len);
    const Vector3 unit(out[0], out[1], out[2]);
    return SwingFinite(unit) ? unit : fallback;
}

Vector4 SwingXYZ(const Vector4& v, float w) { return Vector4(v.getXYZ(), w); }

// p moved onto the sphere of radius limit about anchor when farther; its
// fourth component becomes the anchor's.
void SwingKeepLength(const Vector4& anchor, Vector4& p, float limit) {
    const Vector3 d = p.getXYZ() - anchor.getXYZ();
    const float lenSqr = lengthSqr(d);
    // Works like a rope, not a rod: a node may come closer to its anchor but not go farther. With
    // limit 5, a node 10 below its anchor is moved to 5 below it.
    if (!(lenSqr > limit * limit)) return;
    const float len = std::sqrt(lenSqr);
    if (!(len > limit) || !(len > 0.0f)) return;
    p = Vector4(anchor.getXYZ() + d * (limit / len), anchor.getW());
}

// The gust generator advanced by one step; new gusts drawn from the random source.
void SwingAdvanceWind(CSwingWind& wind, float periodBase, float periodRange, float strengthBase, float strengthRange,
                      float directionBase, float directionRange) {
    // A period of 30 adds 1/30 per step, so the gust lasts about 30 steps before new values are
    // drawn.
    wind.m_phase += 1.0f / wind.m_period;
    if (wind.m_phase >= 1.0f) {
        // Subtracting 1 keeps the overshoot. The waves use the phase times a full turn, so the
        // wrap causes no jump in the sine.
        wind.m_phase -= 1.0f;
        wind.m_period = periodBase + periodRange * SwingRandom();
        wind.m_strength = strengthBase + strengthRange * SwingRandom();
        wind.m_direction = directionBase + directionRange * SwingRandom();
    }
}

bool SwingPushSphere(Vector4& p, const CSwingSphere& sphere, float nodeRadius) {
    // A node of radius 0 passes through spheres; this is what nodes get when Setup is given no
    // radii.
    if (!(sphere.m_radius > 0.0f) || !(nodeRadius > 0.0f)) return false;
    const float c = sphere.m_radius + nodeRadius;
    const Vector3 d = p.getXYZ() - sphere.m_centre.getXYZ();
    if (lengthSqr(d) > c * c) return false;
    if (sphere.m_horizontal != 0) {
        const float dy = d.getY();
        // The node keeps its height and moves out to the circle that the combined sphere cuts at
        // that height: with c 5 and dy 3, h is 4.
        const float h = std::sqrt(std::max(0.0f, c * c - dy * dy));
        const float flat = std::sqrt(d.getX() * d.getX() + d.getZ() * d.getZ());
        if (!(flat > 0.0f)) return false;  // on the vertical axis: no sideways direction
        p.setX(sphere.m_centre.getX() + d.getX() / flat * h);
        p.setZ(sphere.m_centre.getZ() + d.getZ() / flat * h);
        return true;
    }
    const float len = length(d);
    if (!(len > 0.0f)) return false;  // at the centre: no direction
    p.setXYZ(sphere.m_centre.getXYZ() + d * (c / len));
    return true;
}

// About one end, all four components.
bool SwingPushFromEnd(Vector4& p, const Vector4& end, float c) {
    const Vector4 d = p - end;
    const float len = length(d);
    if (len > c || !(len > 0.0f)) return false;
    p = end + d * (c / len);
    return true;
}

bool SwingPushCapsule(Vector4& p, const CSwingCapsule& capsule, float nodeRadius) {
    if (!(capsule.m_radius > 0.0f) || !(nodeRadius > 0.0f)) return false;
    const float c = capsule.m_radius + nodeRadius;
    const Vector3 axis = capsule.m_b.getXYZ() - capsule.m_a.getXYZ();
    const Vector3 fromA = p.getXYZ() - capsule.m_a.getXYZ();
    const float axisSqr = lengthSqr(axis);
    // t runs from 0 at end a to axisSqr at end b, so the ends are told apart without a division.
    // With axis (0, 4, 0) and a node 1 up and 3 aside from a, t is 4 of 16, a quarter of the way.
    const float t = dot(fromA, axis);
    // A capsule whose ends coincide is handled here as a sphere about a.
    if (t < 0.0f || !(axisSqr > 0.0f)) return SwingPushFromEnd(p, capsule.m_a, c);
    if (t > axisSqr) return SwingPushFromEnd(p, capsule.m_b, c);
    // Squared distance to the axis by Pythagoras: in the example above, 10 - 16 / 16 = 9, so a
    // combined radius below 3 means no contact.
    if (lengthSqr(fromA) - t * t / axisSqr > c * c) return false;
    const Vector3 q = capsule.m_a.getXYZ() + axis * (t / axisSqr);
    const Vector3 out = p.getXYZ() - q;
    const float len = length(out);
    if (!(len > 0.0f)) return false;  // on the axis: no direction
    p = Vector4(q + out * (c / len), 1.0f);
    return true;
}

}  // namespace

// The product turns a vector about z first, then x, then y; the angles are in radians.
Matrix4 SwingRotation(const float angles[3]) {
    return Matrix4::rotationY(angles[1]) * Matrix4::rotationX(angles[0]) * Matrix4::rotationZ(angles[2]);
}

namespace {

// The order of a palette walk: parents usually come first, a later parent
// is resolved by a second walk, and joints on a cycle of parents stand on
// their own. done holds count zeroed bytes.
void PlanSwingSteps(uint8_t* done, int32_t* steps, uint32_t* stepCount, const int32_t* parents, uint32_t count,
                    const uint8_t* needs) {
    *stepCount = 0;
    // A step is a pair of joint and parent, with parent -1 for a joint that takes its local matrix
    // as it is. Each joint gets at most one step, so steps needs room for 2 * count numbers.
    auto step = [&](uint32_t joint, int32_t parent) {
        steps[2 * *stepCount] = int32_t(joint);
        steps[2 * *stepCount + 1] = parent;
        ++*stepCount;
        done[joint] = 1;
    };
    // With parents {2, -1, 1}, the first walk places joints 1 and 2 while joint 0 waits, and the
    // second walk places joint 0 under joint 2.
    for (uint32_t pass = 0; pass < 4; ++pass) {
        bool pending = false;
        for (uint32_t j = 0; j < count; ++j) {
            if (done[j] || (needs != nullptr && !needs[j])) continue;
            const int32_t parent = parents != nullptr ? parents[j] : -1;
            // A joint that names itself or an index out of range as its parent counts as a root.
            if (parent < 0 || uint32_t(parent) >= count || parent == int32_t(j)) {
                step(j, -1);
            } else if (done[parent]) {
                step(j, parent);
            } else {
                // A parent left out by needs is not placed by any walk, so needs must mark the
                // ancestors of each wanted joint as well.
                pending = true;
            }
        }
        if (!pending) break;
    }
    // Takes what four walks left: joints on cycles, joints under an unmarked parent, and orders
    // that would need more walks.
    for (uint32_t j = 0; j < count; ++j)
        if (!done[j] && (needs == nullptr || needs[j])) step(j, -1);
}

}  // namespace

// out must hold count + 1 matrices: joint j lands at out[j + 1], after an identity that stands for
// having no parent. Joints not marked in needs keep whatever their entry held.
void BuildSwingPalette(Matrix4* out, const Zodiv::PMatrix4* local, const int32_t* parents, uint32_t count,
                       const uint8_t* needs) {
    constexpr uint32_t kStackJoints = 256;
    uint8_t stackDone[kStackJoints] = {};
    int32_t stackSteps[2 * kStackJoints];
    // Up to 256 joints are planned on the stack, so the usual call needs no heap memory.
    const bool small = count <= kStackJoints;
    uint8_t* done = small ? stackDone : new (std::nothrow) uint8_t[count]();
    int32_t* steps = small ? stackSteps : new (std::nothrow) int32_t[2 * size_t(count)];
    if (done != nullptr && steps != nullptr) {
        uint32_t stepCount = 0;
        PlanSwingSteps(done, steps, &stepCount, parents, count, needs);
        RunSwingPalette(out, local, steps, stepCount);
    } else {
        // Without memory for the plan the local matrices are copied unparented, so the wanted
        // entries are still filled.
        out[0] = Matrix4::identity();
        for (uint32_t j = 0; j < count; ++j)
            if (needs == nullptr || needs[j]) out[j + 1] = local[j];
    }
    // Only heap arrays may be deleted; if just one allocation failed, deleting the null one does
    // nothing.
    if (!small) {
        delete[] done;
        delete[] steps;
    }
}

// Makes the plan once for a caller that runs it repeatedly through RunSwingPalette; it stays valid
// while parents and needs do not change. steps must hold 2 * count numbers. On failure the step
// count is 0, and running such a plan writes only the identity.
bool PlanSwingPalette(int32_t* steps, uint32_t* stepCount, const int32_t* parents, uint32_t count,
                      const uint8_t* needs) {
    *stepCount = 0;
    // The extra byte keeps the request above zero when there are no joints.
    uint8_t* done = new (std::nothrow) uint8_t[size_t(count) + 1]();
    if (done == nullptr) return false;
    PlanSwingSteps(done, steps, stepCount, parents, count, needs);
    delete[] done;
    return true;
}

void RunSwingPalette(Matrix4* out, const Zodiv::PMatrix4* local, const int32_t* steps, uint32_t stepCount) {
    out[0] = Matrix4::identity();
    Matrix4* palette = out + 1;
    // The plan lists a parent before its children, so palette[parent] is final when it is read.
    for (uint32_t s = 0; s < stepCount; ++s) {
        const int32_t joint = steps[2 * s], parent = steps[2 * s + 1];
        if (parent < 0)
            palette[joint] = local[joint];
        else
            palette[joint] = posemath::Multiply(palette[parent], local[joint]);
    }
}

CSwingProfile DefaultSwingProfile() {
    CSwingProfile profile = {};
    // The pull falls linearly to half its strength at the tip; a node in the middle gets about
    // 1.225.
    profile.m_pullRoot = 1.6333334f;
    profile.m_pullTip = 0.8166667f;
    profile.m_gainRoot = 0.6f;
    profile.m_gainTip = 0.6f;
    profile.m_retentionRoot = 0.5f;
    profile.m_retentionTip = 0.5f;
    profile.m_damping = 1.0f;
    profile.m_stretch = 1.0f;
    profile.m_pullMode = 0;
    profile.m_collisionPasses = 1;
    return profile;
}

CSwingChain::CSwingChain()
    : m_world(Matrix4::identity()), m_parentInput(Matrix4::identity()), m_paletteMatrix(Matrix4::identity()),
      m_defaultProfile(DefaultSwingProfile()) {
    // Points into the chain itself until another profile is set; OwnWind writes the stretch factor
    // through this pointer.
    m_profile = &m_defaultProfile;
}

CSwingChain::~CSwingChain() {
    delete[] m_nodes;
    delete[] m_guardDirections;
}

void CSwingChain::ClearSlots() {
    for (CSwingColliderSlot& slot : m_slots) slot = CSwingColliderSlot();
    m_slotLimit = 0;
}

void CSwingChain::SetSlot(int32_t slot, const CSwingColliderSlot& colliders) {
    if (slot < 0 || slot >= SLOT_COUNT) return;
    m_slots[slot] = colliders;
    // Steps look at the slots up to the last one holding colliders.
    m_slotLimit = 0;
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        if (m_slots[i].m_sphereCount > 0 || m_slots[i].m_capsuleCount > 0) m_slotLimit = i + 1;
}

void CSwingChain::Setup(const Zodiv::PMatrix4* bind, const int32_t* parents, uint32_t jointCount,
                        const int16_t* bones, const float* radii, int32_t boneCount, int32_t subdivisions,
                        const float* guard) {
    // Works once per chain, from the created state. An early return leaves that state as it was.
    if (m_state != STATE_CREATED || bind == nullptr || bones == nullptr) return;
    const int32_t b = std::min(boneCount, MAX_BONES);
    int32_t s = std::clamp(subdivisions, 0, MAX_SUBDIVISIONS);
    // The step's working arrays hold 32 nodes: fewer subdivisions beyond that.
    while (s > 0 && b + s * (b - 1) > MAX_NODES) --s;
    // Each gap between two bones gets s extra nodes: 5 bones with 2 subdivisions make 5 + 2 * 4 =
    // 13 nodes.
    const int32_t n = b > 0 ? b + s * (b - 1) : 0;
    // A single node has nothing to swing, and the later steps divide by the node count minus one.
    if (n <= 1 || n > MAX_NODES) return;
    for (int32_t k = 0; k < b; ++k)
        if (bones[k] < 0 || uint32_t(bones[k]) >= jointCount) return;

    // The first bone's ancestors place the chain's parent frame.
    auto ancestorsOffset = [&](int32_t joint) {
        // Sums local translations only; the rotations of the ancestors do not enter.
        Vector3 sum(0.0f);
        int32_t parent = parents != nullptr ? parents[joint] : -1;
        // The step count ends the walk when the parents form a cycle.
        for (uint32_t guardSteps = 0; parent >= 0 && uint32_t(parent) < jointCount && guardSteps < jointCount;
             ++guardSteps) {
            sum += bind[parent].getTranslation();
            parent = parents[parent];
        }
        return sum;
    };
    // Subtracted below so that rest positions are relative to the first bone's parent. With
    // ancestors adding up to height 10, the first bone at 1 and the next at -2, bind heights 11
    // and 9 become rest heights 1 and -1.
    const Vector3 rootOffset = ancestorsOffset(bones[0]);

    CSwingNode boneNodes[MAX_NODES];
    Vector4 boneGuards[MAX_NODES];
    Vector3 guardUnit(0.0f);
    if (guard != nullptr) guardUnit = SwingUnit(Vector3(guard[0], guard[1], guard[2]), Vector3(0.0f));
    for (int32_t k = 0; k < b; ++k) {
        const int32_t joint = bones[k];
        const Vector3 t = bind[joint].getTranslation();
        CSwingNode& node = boneNodes[k];
        node.m_restLength = length(t);
        // A bone lying on its parent's origin has no direction of its own and gets the z axis.
        node.m_restDirection = Vector4(SwingUnit(t, Vector3::zAxis()), 0.0f);
        node.m_bindPosition = Vector4(t + ancestorsOffset(joint), 1.0f);
        node.m_restPosition = Vector4(node.m_bindPosition.getXYZ() - rootOffset, 1.0f);
        node.m_position = node.m_restPosition;
        node.m_velocity = Vector4(0.0f);
        node.m_radius = radii != nullptr ? radii[k] : 0.0f;
        node.m_bone = uint16_t(joint);
        node.m_fixed = k == 0 ? 1 : 0;
        node.m_collided = 0;
        const Vector3 rest = node.m_restPosition.getXYZ();
        // Without a given guard the direction is the rest position with y dropped and x halved,
        // made unit afterwards: (2, -5, 1) gives (1, 0, 1).
        const Vector3 g = guard != nullptr ? mulPerElem(rest, guardUnit) : Vector3(0.5f * rest.getX(), 0.0f, rest.getZ());
        boneGuards[k] = Vector4(SwingUnit(g, Vector3::zAxis()), 0.0f);
    }

    CSwingNode* nodes = new (std::nothrow) CSwingNode[size_t(n)];
    Vector4* guards = new (std::nothrow) Vector4[size_t(n)];
    // One of the two may have succeeded, so both are deleted; the chain stays created and Setup
    // can be tried again.
    if (nodes == nullptr || guards == nullptr) {
        delete[] nodes;
        delete[] guards;
        return;
    }
    for (int32_t j = 0; j < n; ++j) {
        // Node j lies the fraction u of the way from bone k to the next. With s = 2, node 4 is a
        // third of the way from bone 1 to bone 2, and the last node falls exactly on the last
        // bone.
        const int32_t k = j / (s + 1);
        const float u = float(j % (s + 1)) / float(s + 1);
        const int32_t next = k + 1 < b ? k + 1 : k;
        const CSwingNode& from = boneNodes[k];
        const CSwingNode& to = boneNodes[next];
        CSwingNode& node = nodes[j];
        node.m_position = lerp(u, from.m_position, to.m_position);
        node.m_bindPosition = lerp(u, from.m_bindPosition, to.m_bindPosition);
        node.m_restPosition = lerp(u, from.m_restPosition, to.m_restPosition);
        node.m_velocity = lerp(u, from.m_velocity, to.m_velocity);
        node.m_radius = from.m_radius + (to.m_radius - from.m_radius) * u;
        guards[j] = Vector4(SwingUnit(lerp(u, boneGuards[k], boneGuards[next]).getXYZ(), Vector3::zAxis()), 0.0f);
        // Direction and length describe the piece that ends at the node: a bone's node uses its
        // own bone, one in between uses the bone ahead. A bone length of 6 with s = 2 gives each
        // node 2.
        const CSwingNode& segment = j % (s + 1) == 0 ? from : to;
        node.m_restDirection = segment.m_restDirection;
        node.m_restLength = j == 0 ? from.m_restLength : segment.m_restLength / float(s + 1);
        node.m_bone = from.m_bone;
        node.m_fixed = j == 0 ? 1 : 0;
        node.m_collided = 0;
    }
    // Bit k is set when no later bone of the chain names the same joint. Bones {4, 5, 4} give
    // binary 110, as the third overwrites what the first wrote. WriteBones relies on it before
    // reusing a bone's turn.
    m_lastWriters = 0;
    for (int32_t k = 0; k < b; ++k) {
        bool last = true;
        for (int32_t later = k + 1; later < b; ++later)
            if (bones[later] == bones[k]) last = false;
        if (last) m_lastWriters |= 1u << k;
    }
    // The members are assigned only now, when nothing can fail any more, so a chain is either
    // fully set up or untouched.
    m_nodes = nodes;
    m_guardDirections = guards;
    m_nodeCount = n;
    m_boneCount = b;
    m_subdivisions = s;
    m_state = STATE_READY;
    // The positions above are in the parent's frame; the reset in the first running step moves
    // them to world space.
    m_resetRequest = 1;
}

// The wind loops call this once per node, so with 2 subdivisions a bone's three nodes each collect
// all three pushes.
void CSwingChain::AddToBone(uint16_t bone, const Vector4& push) {
    for (int32_t j = 0; j < m_nodeCount; ++j)
        if (m_nodes[j].m_bone == bone) m_nodes[j].m_velocity += push;
}

void CSwingChain::OwnWind(const float rotation[3]) {
    // A reference into the profile, so chains that share a profile also share the stretch.
    float& stretch = m_profile->m_stretch;
    const bool both = m_stretchA != 0 && m_stretchB != 0;
    if (both) {
        // Grows by 0.01 per step at rate 1, from 1.0 to a limit of 1.2 in about 20 steps. The
        // inner max keeps a value already above the limit from being pulled down.
        stretch = std::min(stretch + 0.01f * m_rate, std::max(stretch, m_stretchLimit));
    } else if (stretch > 1.0f) {
        stretch = std::max(stretch - 0.01f * m_rate, 1.0f);
    }
    if (!both || m_wind == 0) return;
    // Gusts last 30 to 45 steps, with a tilt of 0.1 to 0.3 and a turn of -0.2 to 0.2 radians at
    // the crest of the wave.
    SwingAdvanceWind(m_ownWind, 30.0f, 15.0f, 0.1f, 0.2f, -0.2f, 0.4f);
    Matrix4 turn = Matrix4::identity();
    const Vector3 angles(rotation[0], rotation[1], rotation[2]);
    ::RotationFromEuler(&turn, &angles);
    for (int32_t i = 0; i < m_nodeCount; ++i) {
        // One full wave lies along the chain, and the growing phase carries it from root to tip.
        const float s = std::sin((float(i) / float(m_nodeCount) - m_ownWind.m_phase) * SWING_TWO_PI);
        const float k = 2.0f * (s + m_ownWind.m_baseOffset);
        Vector3 v(0.0f, 0.0f, -k);
        v = Matrix3::rotationX(s * m_ownWind.m_strength) * v;
        v = Matrix3::rotationY(s * m_ownWind.m_direction) * v;
        // A steady push is added before the turn, so gust and push both follow the given rotation.
        v += Vector3(0.0f, 1.0f, -3.0f);
        v = turn.getUpper3x3() * v;
        AddToBone(m_nodes[i].m_bone, Vector4(v, 0.0f));
    }
}

void CSwingChain::StageWind() {
    const float* wind = StageWindVector();
    const Vector3 v(wind[0], wind[1], wind[2]);
    // Judged by component, not by length: (0.9, 0.9, 0.9) counts as calm although it is about 1.56
    // long.
    const bool blows = std::fabs(v.getX()) >= 1.0f || std::fabs(v.getY()) >= 1.0f || std::fabs(v.getZ()) >= 1.0f;
    if (!blows || m_wind == 0) return;
    // These gusts are shorter, 10 to 20 steps, with a tilt of -0.1 to 0.1 and a turn of -0.3 to
    // 0.3 radians.
    SwingAdvanceWind(m_stageWind, 10.0f, 10.0f, -0.1f, 0.2f, -0.3f, 0.6f);
    Vector3 d = v;
    const float e = length(v);
    for (int32_t i = 0; i < m_nodeCount; ++i) {
        // d is the push on the node before, so each gust starts from its neighbour's direction and
        // the bending builds up along the chain. Its strength comes from e, the unchanged wind
        // length.
        const Vector3 n = SwingUnit(d, Vector3(0.0f));
        const float s = std::sin((float(i) / float(m_nodeCount) - m_stageWind.m_phase) * SWING_TWO_PI);
        Vector3 a = n * (2.0f * e * (s + m_stageWind.m_baseOffset));
        a = Matrix3::rotationX(s * m_stageWind.m_strength) * a;
        a = Matrix3::rotationY(s * m_stageWind.m_direction) * a;
        const Vector3 f = a + v * 2.0f + Vector3(0.0f, 1.0f, 0.0f);
        AddToBone(m_nodes[i].m_bone, Vector4(f, 0.0f));
        d = f;
    }
}

void CSwingChain::ComputePulls(const Matrix4& actor, Vector4* pulls) const {
    // The parent's orientation in the world, which carries the rest directions along with the
    // animated pose.
    const Matrix3 q = actor.getUpper3x3() * m_parentInput.getUpper3x3();
    const float last = float(m_nodeCount - 1);
    const int32_t mode = m_profile->m_pullMode;
    Quat from(0.0f, 0.0f, 0.0f, 1.0f), to(0.0f, 0.0f, 0.0f, 1.0f);
    // Slerp(from, to) along the shorter arc with its 0.999 tolerance; the
    // arc is the same for every node, only the weights change.
    float angle = 0.0f, k = 0.0f;
    bool straight = true;
    // These modes blend between the parent's orientation and the actor's along the chain; the
    // others need no quaternions.
    if (mode == 1 || mode == 2) {
        from = Quat(q);
        to = Quat(actor.getUpper3x3());
        float cosAngle = dot(from, to);
        // A quaternion and its negative are the same rotation; flipping one selects the shorter
        // way round.
        if (cosAngle < 0.0f) {
            cosAngle = -cosAngle;
            from = -from;
        }
        // Nearer than this the sine approaches 0 and k would grow without bound, so plain linear
        // weights are used.
        if (cosAngle < 0.999f) {
            straight = false;
            angle = std::acos(cosAngle);
            k = 1.0f / std::sin(angle);
        }
    }
    for (int32_t i = 0; i < m_nodeCount; ++i) {
        const float d = float(i) / last;
        const float strength = (m_profile->m_pullRoot + (m_profile->m_pullTip - m_profile->m_pullRoot) * d) * m_rate;
        const Vector3 rest = m_nodes[i].m_restDirection.getXYZ();
        Vector3 pull(0.0f);
        switch (mode) {
        case 0:
            pull = q * rest * strength;
            break;
        case 1:
        case 2: {
            // Mode 1 goes from the parent's orientation at the root to the actor's at the tip,
            // mode 2 the other way. Half-way along, e is 0.75 in mode 1 and 0.25 in mode 2.
            const float e = mode == 1 ? 1.0f - (1.0f - d) * (1.0f - d) : (1.0f - d) * (1.0f - d);
            const float w0 = straight ? 1.0f - e : std::sin((1.0f - e) * angle) * k;
            const float w1 = straight ? e : std::sin(e * angle) * k;
            const Quat turn = from * w0 + to * w1;
            pull = posemath::Rotation(turn) * rest * strength;
            break;
        }
        case 3:
            // Straight down in world space, whatever the pose.
            pull = Vector3(0.0f, -strength, 0.0f);
            break;
        default:
            break;  // an unknown mode pulls nowhere
        }
        pulls[i] = Vector4(pull, 1.0f);
    }
}

void CSwingChain::Step(const Matrix4& parentInput, const float position[3], const float rotation[3],
                       const Matrix4* paletteMatrix) {
    // Begin tests the same, but doing it here spares an idle chain the rotation matrix.
    if (m_state != STATE_RUNNING || m_nodeCount <= 1) return;
    Step(parentInput, position, rotation, paletteMatrix, SwingRotation(rotation));
}

// For callers that already have the rotation matrix. turn must belong to the same angles, since
// rotation feeds only the chain's own wind and everything else uses turn.
void CSwingChain::Step(const Matrix4& parentInput, const float position[3], const float rotation[3],
                       const Matrix4* paletteMatrix, const Matrix4& turn) {
    float stretch = 1.0f;
    const Matrix4 placed = posemath::Multiply(Matrix4::translation(Vector3(position[0], position[1], position[2])), turn);
    // False also in a step that resets, so freshly placed nodes are not moved until the next one.
    if (!Begin(parentInput, rotation, paletteMatrix, posemath::Multiply(placed, parentInput), &stretch)) return;
    Vector4 pulls[MAX_NODES];
    Vector4 guards[MAX_NODES];
    Prepare(turn, pulls, guards);
    Integrate(pulls, guards, stretch);
}

bool CSwingChain::Begin(const Matrix4& parentInput, const float rotation[3],
                        const Matrix4* paletteMatrix, const Matrix4& world, float* stretch) {
    if (m_state != STATE_RUNNING || m_nodeCount <= 1) return false;
    // The winds run before the reset check: gusts and stretch advance even in a reset step, whose
    // zeroed velocities then wipe out the pushes.
    OwnWind(rotation);
    StageWind();
    m_parentInput = parentInput;
    m_paletteMatrix = paletteMatrix != nullptr ? *paletteMatrix : Matrix4::identity();
    m_world = world;
    if (m_resetRequest != 0) {
        for (int32_t j = 0; j < m_nodeCount; ++j) {
            CSwingNode& node = m_nodes[j];
            // Puts the chain in its rest shape at the current place, so that a jump of the actor
            // does not whip it across the distance.
            node.m_position = posemath::Transform(m_world, SwingXYZ(node.m_restPosition, 1.0f));
            node.m_velocity = Vector4(0.0f);
            node.m_collided = 0;
        }
        m_resetRequest = 0;
        return false;
    }
    // The root is carried by the frame; the other nodes follow it through pulls and length limits.
    m_nodes[0].m_position = posemath::Transform(m_world, SwingXYZ(m_nodes[0].m_restPosition, 1.0f));
    // Another chain on the same profile may move the stretch factor before
    // this one integrates.
    *stretch = m_profile->m_stretch;
    return true;
}

void CSwingChain::Prepare(const Matrix4& turn, Vector4* pulls, Vector4* guards) const {
    // The fourth component of 0 used for the guards below turns a direction without moving it.
    // They are filled only while m_guard is set, the same flag Integrate tests before reading
    // them.
    ComputePulls(turn, pulls);
    if (m_guard != 0)
        for (int32_t j = 0; j < m_nodeCount; ++j) guards[j] = posemath::Transform(m_world, SwingXYZ(m_guardDirections[j], 0.0f));
}

void CSwingChain::Integrate(const Vector4* pulls, const Vector4* guards, float stretch) {
    const CSwingProfile& profile = *m_profile;
    // Works on copies, because the old m_position is needed at the end to measure how far each
    // node really moved.
    Vector4 p[MAX_NODES];
    for (int32_t j = 0; j < m_nodeCount; ++j) {
        p[j] = m_nodes[j].m_position;
        m_nodes[j].m_collided = 0;
    }
    const float boneSpan = m_boneCount > 1 ? float(m_boneCount - 1) : 1.0f;
    for (int32_t i = 1; i < m_nodeCount; ++i) {
        CSwingNode& node = m_nodes[i];
        if (node.m_fixed) continue;
        const float a = float(i) / boneSpan;
        // The share of velocity kept per step. Raising it to the rate makes a step of rate 2 keep
        // 0.25 where a rate of 1 keeps 0.5, as two single steps would.
        const float r = RaiseToRate(profile.m_retentionRoot + (profile.m_retentionTip - profile.m_retentionRoot) * a, m_rate);
        node.m_velocity = Vector4(node.m_velocity.getXYZ() * r, node.m_velocity.getW());
        node.m_velocity += pulls[i];
        p[i] += node.m_velocity;
    }
    // Runs from root to tip, so each node is measured against a neighbour already corrected. It
    // comes before the collisions so that they meet a chain of proper length.
    for (int32_t k = 1; k < m_nodeCount; ++k) SwingKeepLength(p[k - 1], p[k], m_nodes[k].m_restLength * stretch);

    for (int32_t b = 1; b < m_nodeCount; ++b) {
        CSwingNode& node = m_nodes[b];
        if (!node.m_fixed) {
            if (m_guard != 0) {
                // The guard plane passes through the node's rest place, and the node may not get
                // behind it. With K (0, 0, 1) and off (1, 0, -2), it is moved 2 along K to (1, 0,
                // 0).
                const Vector3 c = posemath::Transform(m_world, SwingXYZ(node.m_restPosition, 1.0f)).getXYZ();
                const Vector3 k = guards[b].getXYZ();
                const Vector3 off = p[b].getXYZ() - c;
                const float kk = dot(k, k);
                if (lengthSqr(off) > 0.0f && dot(off, k) < 0.0f && kk > 0.0f) {
                    // Along K onto the plane through c perpendicular to K.
                    p[b].setXYZ(p[b].getXYZ() + k * (dot(c - p[b].getXYZ(), k) / kk));
                    node.m_collided = 1;
                }
            }
            // Leaving one collider may push the node into another, hence the repeats; a pass that
            // changes nothing ends them early. Zero passes turn collisions off.
            for (uint32_t pass = 0; pass < profile.m_collisionPasses; ++pass) {
                const Vector4 before = p[b];
                for (int32_t slotIndex = 0; slotIndex < m_slotLimit; ++slotIndex) {
                    const CSwingColliderSlot& slot = m_slots[slotIndex];
                    for (int32_t s = 0; s < slot.m_sphereCount; ++s)
                        if (SwingPushSphere(p[b], slot.m_spheres[s], node.m_radius)) node.m_collided = 1;
                    for (int32_t c = 0; c < slot.m_capsuleCount; ++c)
                        if (SwingPushCapsule(p[b], slot.m_capsules[c], node.m_radius)) node.m_collided = 1;
                }
                if (SwingSameBits(before, p[b])) break;
            }
        }
        // Length has the last word over guard and colliders, and fixes p[b] before the next node
        // is measured against it.
        SwingKeepLength(p[b - 1], p[b], node.m_restLength * stretch);
    }

    const float last = float(m_nodeCount - 1);
    for (int32_t j = 0; j < m_nodeCount; ++j) {
        CSwingNode& node = m_nodes[j];
        // Contact stops a node dead, so it neither bounces nor presses on in the next step.
        if (node.m_collided) {
            node.m_velocity = Vector4(0.0f);
        } else {
            const float g = RaiseToRate(profile.m_gainRoot + (profile.m_gainTip - profile.m_gainRoot) * float(j) / last, m_rate);
            // Adds part of the distance really covered, length corrections included. With
            // retention 0.5, gain 0.6 and no pull, velocity 2 drops to 1, moves the node by 1 and
            // ends at 1.6.
            node.m_velocity += (p[j] - node.m_position) * g;
            node.m_velocity *= profile.m_damping;
            node.m_velocity.setW(0.0f);
            const float speed = length(node.m_velocity.getXYZ());
            // Shortens the velocity to the cap without changing its direction.
            if (speed > SWING_SPEED_CAP) node.m_velocity *= SWING_SPEED_CAP / speed;
            // A NaN speed fails the comparison above, so it is caught here before it reaches the
            // next step.
            if (!SwingFinite(node.m_velocity.getXYZ())) node.m_velocity = Vector4(0.0f);
        }
        node.m_position = Vector4(p[j].getXYZ(), 1.0f);
    }
}

// Runs after a step, since it reads the world and palette matrices Begin stored. The first bone is
// only the anchor: neither of its matrices is written.
void CSwingChain::WriteBones(Zodiv::PMatrix4* local, Matrix4* palette, const int32_t* parents, uint32_t jointCount) {
    if (m_nodeCount <= 1 || m_state != STATE_RUNNING) return;
    Matrix4 inverseWorld;
    AffineInverse(&inverseWorld, &m_world);
    Vector3 inParent[MAX_NODES];
    bool replaced = false;
    for (int32_t j = 0; j < m_nodeCount; ++j) {
        Vector4 l = posemath::Transform(inverseWorld, SwingXYZ(m_nodes[j].m_position, 1.0f));
        for (int32_t axis = 0; axis < 3; ++axis) {
            // A clear bit locks that axis to the rest position: with m_axisBits 5, x and z swing
            // while y stays at its rest value.
            if ((m_axisBits & (1u << axis)) != 0) continue;
            l[axis] = m_nodes[j].m_restPosition[axis];
            replaced = true;
        }
        inParent[j] = l.getXYZ();
    }
    // The locked positions go back into the nodes, so the next step starts from what is shown.
    if (replaced)
        for (int32_t j = 0; j < m_nodeCount; ++j)
            m_nodes[j].m_position = posemath::Transform(m_world, Vector4(inParent[j], 1.0f));

    // Bone i sits at node i * stride; the nodes in between shape the motion but get no matrix.
    const int32_t stride = m_subdivisions + 1;
    // Bone i's palette matrix is P [turns[i] | inParent[i * stride]].
    Matrix3 turns[MAX_BONES];
    for (int32_t i = 1; i < m_boneCount; ++i) {
        const CSwingNode& node = m_nodes[i * stride];
        if (node.m_bone >= jointCount) continue;
        const Vector3 d = SwingUnitLanes(inParent[i * stride] - inParent[(i - 1) * stride], Vector3::zAxis());
        // Rest directions are unit from set-up.
        const Vector3 r = node.m_restDirection.getXYZ();
        const Vector3 axis = cross(r, d);
        Matrix3 turn = Matrix3::identity();
        // With a zero cross product there is no axis to turn about, and the identity stays.
        if (axis.getX() != 0.0f || axis.getY() != 0.0f || axis.getZ() != 0.0f) {
            // The rotation by acos(r . d) about unit(r x d), which turns r onto
            // d, as the half-way quaternion (r x d, 1 + r . d) made unit.
            const float c = std::clamp(dot(r, d), -1.0f, 1.0f);
            Quat q(axis, 1.0f + c);
            // For a right angle c is 0, so q is a unit axis with w 1 and n is about 1.414; w
            // becomes 0.707, the cosine of 45 degrees.
            const float n = std::sqrt(dot(q, q));
            // When r and d are almost opposite, both parts of q shrink towards 0 and dividing by n
            // would lose precision, so the angle is taken directly.
            if (n > 1e-6f) {
                Quat unit;
                posemath::Store(unit.m_elements, posemath::Load(q.m_elements) / n);
                turn = posemath::Rotation(unit);
            } else {
                const float len = length(axis);
                if (len > 0.0f) turn = Matrix3::rotation(std::acos(c), axis / len);
            }
        }
        turns[i] = turn;
        palette[node.m_bone] = posemath::Multiply(m_paletteMatrix, Matrix4(turn, inParent[i * stride]));
    }
    if (local == nullptr) return;
    // Where a bone's parent is the bone before it, both palettes share P and
    // the local matrix is that bone's rigid [turn | t] inverted times this
    // one's: no inverse of P (which must be affine and invertible).
    const float* e = m_paletteMatrix.m_elements;
    const float det = e[0] * (e[5] * e[10] - e[6] * e[9]) - e[4] * (e[1] * e[10] - e[2] * e[9]) +
                      e[8] * (e[1] * e[6] - e[2] * e[5]);
    // The bottom row must be that of an affine matrix, and isnormal rejects a determinant that is
    // zero, subnormal, infinite or NaN.
    const bool shared = e[3] == 0.0f && e[7] == 0.0f && e[11] == 0.0f && e[15] == 1.0f && std::isnormal(det);
    // A second loop, because a bone's parent may come later in the chain and its palette entry
    // must be final before it is inverted.
    for (int32_t i = 1; i < m_boneCount; ++i) {
        const uint16_t bone = m_nodes[i * stride].m_bone;
        if (bone >= jointCount) continue;
        const int32_t parent = parents != nullptr ? parents[bone] : -1;
        // Both palette entries must be the ones bones i - 1 and i wrote last.
        const bool rigid = shared && i >= 2 && parent == int32_t(m_nodes[(i - 1) * stride].m_bone) &&
                           uint32_t(parent) < jointCount && ((m_lastWriters >> (i - 1)) & 3u) == 3u;
        // With A and B the two turns and t the step between the two positions, the local matrix is
        // [A^T B | A^T t]. This needs i of at least 2, as turns[0] is not filled.
        if (rigid) {
            // Column c of A^T B is (a0 . bc, a1 . bc, a2 . bc): the rows of A^T on four lanes.
            const float* a = turns[i - 1].m_elements;
            const float* b = turns[i].m_elements;
            const float rx[4] = {a[0], a[4], a[8], 0.0f}, ry[4] = {a[1], a[5], a[9], 0.0f},
                        rz[4] = {a[2], a[6], a[10], 0.0f};
            const posemath::Lanes lx = posemath::Load(rx), ly = posemath::Load(ry), lz = posemath::Load(rz);
            // Subtracting the positions first leaves only the transposed turn to apply, with no
            // translation to invert.
            const Vector3 t = inParent[i * stride] - inParent[(i - 1) * stride];
            const float tw[4] = {t.getX(), t.getY(), t.getZ(), 1.0f};
            Zodiv::PMatrix4& out = local[bone];
            for (int c = 0; c < 3; ++c)
                posemath::Store(out.m_elements + 4 * c, lx * b[4 * c] + ly * b[4 * c + 1] + lz * b[4 * c + 2]);
            posemath::Store(out.m_elements + 12, lx * tw[0] + ly * tw[1] + lz * tw[2]);
            // The fourth lane was padding, so the bottom row is set explicitly to that of a rigid
            // transform.
            out.m_elements[3] = out.m_elements[7] = out.m_elements[11] = 0.0f;
            out.m_elements[15] = 1.0f;
            continue;
        }
        // The general case takes the parent out of the palette entry; without a valid parent the
        // local matrix equals the palette entry.
        Matrix4 above = Matrix4::identity();
        if (parent >= 0 && uint32_t(parent) < jointCount) AffineInverse(&above, &palette[parent]);
        local[bone] = posemath::Multiply(above, palette[bone]);
    }
}
