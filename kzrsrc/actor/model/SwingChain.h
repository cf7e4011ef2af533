#pragma once
// One swinging chain of a swing set: a strand of nodes that follows its
// parent bone, is pulled toward a rest shape, keeps its velocity from step to
// step, is blown by gusts, cannot stretch past a limit and is pushed out of
// the body's spheres and capsules; afterwards its nodes become bone matrices.
// One step per frame, no time step in the formulas.
#include <cstdint>
#include <cstring>

#include "ZodivMatrix.h"
#include "ZodivMemory.h"

// The first 40 bytes shared by the chain profiles (52 bytes) and the group
// profiles (64 bytes) of a swing block, read in place. Several chains share
// one record, stretch factor included.
struct CSwingProfile {
    float m_pullRoot;
    float m_pullTip;
    float m_gainRoot;
    float m_gainTip;
    float m_retentionRoot;
    float m_retentionTip;
    float m_damping;
    float m_stretch;  // moved by the chains' stretch ramp
    int32_t m_pullMode;
    uint16_t m_unused36;
    // All of them run, up to 65535; a pass that moves nothing ends them, as
    // every later one would repeat it.
    uint16_t m_collisionPasses;
};
static_assert(sizeof(CSwingProfile) == 40);

struct CSwingChainProfile {
    CSwingProfile m_base;
    int32_t m_colliderMask;  // bit g = collider group g
    float m_stretchLimit;
    int32_t m_wind;  // nonzero: the chain's own wind blows
};
static_assert(sizeof(CSwingChainProfile) == 52);

struct CSwingGroupProfile {
    CSwingProfile m_base;
    float m_linkRoot;
    float m_linkTip;
    int32_t m_edgeWrap;  // nonzero: the last chain's edges meet the first chain
    int32_t m_colliderMask;
    uint8_t m_unused56[8];
};
static_assert(sizeof(CSwingGroupProfile) == 64);

struct CSwingNode {
    Vectormath::Aos::Vector4 m_position;  // world space
    Vectormath::Aos::Vector4 m_bindPosition;
    Vectormath::Aos::Vector4 m_restPosition;  // in the parent's frame
    Vectormath::Aos::Vector4 m_velocity;
    Vectormath::Aos::Vector4 m_restDirection;  // parent joint to bone in the bind pose, w 0
    float m_radius;
    float m_restLength;  // of the segment that ends here
    uint16_t m_bone;
    uint8_t m_fixed;
    uint8_t m_collided;
};
static_assert(sizeof(CSwingNode) == 92);

// A gust generator.
struct CSwingWind {
    float m_baseOffset = 0.7f;
    float m_phase = 1.0f;
    float m_period = 1.0f;  // steps per gust
    float m_strength = 0.0f;
    float m_direction = 0.0f;

    // A new gust starts on the next advance.
    void Reset() { *this = CSwingWind(); }
};

// The body's colliders as the set places them.
struct CSwingSphere {
    Vectormath::Aos::Vector4 m_centre;
    float m_radius;
    uint8_t m_horizontal;  // pushes only sideways
};
struct CSwingCapsule {
    Vectormath::Aos::Vector4 m_a;
    Vectormath::Aos::Vector4 m_b;
    float m_radius;
};
struct CSwingColliderSlot {
    const CSwingSphere* m_spheres = nullptr;
    int32_t m_sphereCount = 0;
    const CSwingCapsule* m_capsules = nullptr;
    int32_t m_capsuleCount = 0;
};

// Bit for bit the same four floats: a collision pass that leaves a point so
// is repeated exactly by every later pass.
inline bool SwingSameBits(const Vectormath::Aos::Vector4& a, const Vectormath::Aos::Vector4& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
// R(x, y, z) = Ry(y) Rx(x) Rz(z): the actor's rotation angles as the swinging
// parts turn by them.
Vectormath::Aos::Matrix4 SwingRotation(const float angles[3]);
// A joint's palette matrix; "no bone" (or one past the palette) is the model origin.
inline const Vectormath::Aos::Matrix4& SwingJointOf(const Vectormath::Aos::Matrix4* palette, int32_t joint,
                                                    uint32_t count) {
    static const Vectormath::Aos::Matrix4 s_origin = Vectormath::Aos::Matrix4::identity();
    return joint >= 0 && uint32_t(joint) < count ? palette[joint] : s_origin;
}
// Model-space joint matrices from local ones (the parent's times the joint's;
// identity above a root). out has count + 1 entries: out[0] is the identity
// that stands for "no bone" and joint j lands in out[j + 1].
// With needs, only the joints marked there (whose parents must be marked
// too) are made; the others are left as they were.
void BuildSwingPalette(Vectormath::Aos::Matrix4* out, const Zodiv::PMatrix4* local, const int32_t* parents,
                       uint32_t count, const uint8_t* needs = nullptr);
// The order in which BuildSwingPalette with needs makes the marked joints,
// as pairs of joint and parent (-1: the joint's own local matrix) in steps
// (room for 2 x count); how many pairs. False without memory.
bool PlanSwingPalette(int32_t* steps, uint32_t* stepCount, const int32_t* parents, uint32_t count,
                      const uint8_t* needs);
// BuildSwingPalette by such a plan: the same matrices.
void RunSwingPalette(Vectormath::Aos::Matrix4* out, const Zodiv::PMatrix4* local, const int32_t* steps,
                     uint32_t stepCount);

class CSwingChain : public Zodiv::PMemoryBase {
public:
    static constexpr int32_t MAX_BONES = 32;
    static constexpr int32_t MAX_SUBDIVISIONS = 4;
    // A step works on at most this many nodes.
    static constexpr int32_t MAX_NODES = 32;
    static constexpr int32_t SLOT_COUNT = 32;
    enum State : uint8_t { STATE_CREATED = 1, STATE_READY = 2, STATE_RUNNING = 3 };

    CSwingChain();
    ~CSwingChain();
    CSwingChain(const CSwingChain&) = delete;
    CSwingChain& operator=(const CSwingChain&) = delete;

    // Builds the nodes of the bones (joint indices) in the bind pose: bind
    // are local bind matrices and parents the parent joints, both of
    // jointCount entries. Radii may be null; guard null means the chain's
    // own guard of (0.5 x, 0, z). Only once; a chain of one node stays
    // unbuilt. Subdivisions above 4 count as 4, and fewer are used when the
    // nodes would pass 32.
    void Setup(const Zodiv::PMatrix4* bind, const int32_t* parents, uint32_t jointCount, const int16_t* bones,
               const float* radii, int32_t boneCount, int32_t subdivisions, const float* guard);
    // One step: parent input P, the actor's position and rotation angles,
    // the parent's palette matrix (identity when null).
    void Step(const Vectormath::Aos::Matrix4& parentInput, const float position[3], const float rotation[3],
              const Vectormath::Aos::Matrix4* paletteMatrix);
    // The same with SwingRotation(rotation) already made (turn), which a set
    // makes once for all its parts.
    void Step(const Vectormath::Aos::Matrix4& parentInput, const float position[3], const float rotation[3],
              const Vectormath::Aos::Matrix4* paletteMatrix, const Vectormath::Aos::Matrix4& turn);
    // The nodes into bone matrices: palette (model space) and local matrices,
    // by joint.
    void WriteBones(Zodiv::PMatrix4* local, Vectormath::Aos::Matrix4* palette, const int32_t* parents,
                    uint32_t jointCount);
    // Step and WriteBones of up to MAX_TOGETHER chains of one set, each with
    // its own parent input and palette matrix. Chains that can be are
    // stepped side by side in the lanes of one register (four, or eight
    // where the processor has AVX), each lane doing the operations of Step
    // and WriteBones in the same order, so the results are those of
    // stepping and writing the chains one after another. No chain may write
    // a joint that another chain of the call writes or reads (the parent of
    // any of its bones).
    static constexpr int32_t MAX_TOGETHER = 8;
    static void StepTogether(CSwingChain* const* chains, int32_t count, const Vectormath::Aos::Matrix4* parentInputs,
                             const Vectormath::Aos::Matrix4* const* paletteMatrices, const float position[3],
                             const float rotation[3], const Vectormath::Aos::Matrix4& turn, Zodiv::PMatrix4* local,
                             Vectormath::Aos::Matrix4* palette, const int32_t* parents, uint32_t jointCount,
                             bool ownPalette = false);
    // The most chains this processor steps in the lanes of one register: 8
    // with AVX, else 4.
    static int32_t GetWidestLanes();
    // The most chains stepped side by side from now on: 1 (one chain at a
    // time), 4 or 8, never more than GetWidestLanes; the widest by default.
    // Every width gives the same bits. The width in effect.
    static int32_t SetLaneWidth(int32_t width);
    static int32_t GetLaneWidth();
    // Whether this processor steps eight lanes with AVX-512 (its 32
    // registers and mask registers), else with AVX.
    static bool HasAvx512Lanes();
    // Eight lanes by AVX-512 from now on (only where the processor has it;
    // the default there) or by AVX: the same bits. Whether AVX-512 is in
    // effect.
    static bool SetAvx512Lanes(bool on);
    static bool GetAvx512Lanes();
    // Bit i: bone i's palette entry is read after the chain writes it, by
    // another part of its set (all by default). In a set's own palette the
    // side-by-side steps may leave the other entries unwritten.
    void SetPaletteReads(uint32_t bits) {
        m_paletteReads = bits;
        m_shape.m_valid = false;
    }
    // The joints WriteBones writes (the bone of every bone node after the
    // first), at most MAX_BONES - 1; how many.
    int32_t GetWrittenBones(uint16_t* bones) const;

    void SetProfile(CSwingProfile* profile) { m_profile = profile != nullptr ? profile : &m_defaultProfile; }
    CSwingProfile* GetProfile() const { return m_profile; }
    void SetStretchLimit(float limit) { m_stretchLimit = limit; }
    void SetWind(bool on) { m_wind = on ? 1 : 0; }
    // Bit 0 x, 1 y, 2 z free; 0 counts as all free.
    void SetAxisBits(uint32_t bits) { m_axisBits = bits == 0 ? 7u : bits & 7u; }
    void SetGuard(bool on) { m_guard = on ? 1 : 0; }
    void SetSlot(int32_t slot, const CSwingColliderSlot& colliders);
    const CSwingColliderSlot& GetSlot(int32_t slot) const { return m_slots[slot]; }
    void ClearSlots();

    void Pause() {
        if (m_state == STATE_RUNNING) m_state = STATE_READY;
    }
    void Resume() {
        if (m_state == STATE_READY) m_state = STATE_RUNNING;
    }
    void RequestReset() { m_resetRequest = 1; }
    void SetStretchEnableA(bool on) { m_stretchA = on ? 1 : 0; }
    void SetStretchEnableB(bool on) { m_stretchB = on ? 1 : 0; }
    CSwingWind& GetOwnWind() { return m_ownWind; }
    CSwingWind& GetStageWind() { return m_stageWind; }

    uint8_t GetState() const { return m_state; }
    bool IsResetRequested() const { return m_resetRequest != 0; }
    bool IsStretchEnableA() const { return m_stretchA != 0; }
    int32_t GetNodeCount() const { return m_nodeCount; }
    int32_t GetBoneCount() const { return m_boneCount; }
    int32_t GetSubdivisions() const { return m_subdivisions; }
    CSwingNode* GetNodes() const { return m_nodes; }
    const CSwingNode& GetNode(int32_t index) const { return m_nodes[index]; }
    CSwingNode& GetNode(int32_t index) { return m_nodes[index]; }
    const Vectormath::Aos::Matrix4& GetWorldMatrix() const { return m_world; }
    // The first bone's joint, -1 without nodes.
    int32_t GetFirstBone() const { return m_nodeCount > 0 ? int32_t(m_nodes[0].m_bone) : -1; }

private:
    void OwnWind(const float rotation[3]);
    void StageWind();
    // Step up to the pulls: winds, world matrix, a pending reset (served
    // here) and the first node. True when the chain goes on to Prepare and
    // Integrate, with the stretch factor it must use.
    // world: translation(position) x turn x parentInput, which chains on
    // one parent share.
    bool Begin(const Vectormath::Aos::Matrix4& parentInput, const float rotation[3],
               const Vectormath::Aos::Matrix4* paletteMatrix, const Vectormath::Aos::Matrix4& world, float* stretch);
    // The pulls and the guards turned by the world matrix.
    void Prepare(const Vectormath::Aos::Matrix4& turn, Vectormath::Aos::Vector4* pulls,
                 Vectormath::Aos::Vector4* guards) const;
    void ComputePulls(const Vectormath::Aos::Matrix4& actor, Vectormath::Aos::Vector4* pulls) const;
    void Integrate(const Vectormath::Aos::Vector4* pulls, const Vectormath::Aos::Vector4* guards, float stretch);
    // Whether two chains can share the lanes of one step.
    bool CanStepBeside(const CSwingChain& other) const;
    // The nodes' final positions and rest directions by component, lane by
    // lane: what the side-by-side Integrate leaves for WriteBones.
    struct LaneNodes {
        alignas(32) float m_position[3][MAX_NODES][8];
        alignas(32) float m_restDirection[3][MAX_NODES][8];
    };
    // Integrate and WriteBones of 2 to 4 chains in lanes, and of up to 8 in
    // AVX or AVX-512 lanes (only where the processor has them).
    static void IntegrateLanes(CSwingChain* const* chains, int32_t lanes, const Vectormath::Aos::Matrix4& turn,
                               const float* stretches, LaneNodes* out);
    static void WriteBonesLanes(CSwingChain* const* chains, int32_t lanes, const LaneNodes& nodes,
                                Zodiv::PMatrix4* local, Vectormath::Aos::Matrix4* palette, const int32_t* parents,
                                uint32_t jointCount, bool ownPalette);
    static void IntegrateWideLanes(CSwingChain* const* chains, int32_t lanes, const Vectormath::Aos::Matrix4& turn,
                                   const float* stretches, LaneNodes* out);
    static void WriteBonesWideLanes(CSwingChain* const* chains, int32_t lanes, const LaneNodes& nodes,
                                    Zodiv::PMatrix4* local, Vectormath::Aos::Matrix4* palette,
                                    const int32_t* parents, uint32_t jointCount, bool ownPalette);
    // The eight lanes built for AVX-512.
    static void IntegrateAvx512Lanes(CSwingChain* const* chains, int32_t lanes, const Vectormath::Aos::Matrix4& turn,
                                     const float* stretches, LaneNodes* out);
    static void WriteBonesAvx512Lanes(CSwingChain* const* chains, int32_t lanes, const LaneNodes& nodes,
                                      Zodiv::PMatrix4* local, Vectormath::Aos::Matrix4* palette,
                                      const int32_t* parents, uint32_t jointCount, bool ownPalette);
    // What WriteBones makes of the chain's bones under a skeleton (parents,
    // joint count), bit i for bone i: m_rigid, its local matrix comes from
    // the rigid matrices of it and the bone before (where the palette
    // matrix is affine and invertible); m_kept, its palette entry is read
    // afterwards (SetPaletteReads, or the local matrix of a bone of the
    // chain taken from the palette); m_inRange, bone i is below jointCount.
    struct WriteShape {
        const int32_t* m_parents = nullptr;
        uint32_t m_jointCount = 0;
        uint32_t m_rigid = 0;
        uint32_t m_kept = ~0u;
        uint32_t m_inRange = 0;  // bit i: bone i is a joint of the skeleton
        bool m_valid = false;
    };
    const WriteShape& ShapeFor(const int32_t* parents, uint32_t jointCount);
    void AddToBone(uint16_t bone, const Vectormath::Aos::Vector4& push);

    Vectormath::Aos::Matrix4 m_world;
    Vectormath::Aos::Matrix4 m_parentInput;
    Vectormath::Aos::Matrix4 m_paletteMatrix;
    CSwingProfile* m_profile;
    CSwingNode* m_nodes = nullptr;
    Vectormath::Aos::Vector4* m_guardDirections = nullptr;
    CSwingColliderSlot m_slots[SLOT_COUNT];
    int32_t m_slotLimit = 0;
    uint32_t m_axisBits = 7;
    int32_t m_nodeCount = 0;
    int32_t m_boneCount = 0;
    int32_t m_subdivisions = 0;
    // Bit i: no later bone of the chain is bone i's joint again.
    uint32_t m_lastWriters = 0;
    uint32_t m_paletteReads = ~0u;
    WriteShape m_shape;  // for the skeleton last written to
    uint8_t m_state = STATE_CREATED;
    float m_rate = 1.0f;
    float m_stretchLimit = 1.0f;
    uint8_t m_wind = 0;
    uint8_t m_resetRequest = 1;
    uint8_t m_guard = 1;
    uint8_t m_stretchA = 0;
    uint8_t m_stretchB = 0;
    CSwingWind m_ownWind;
    CSwingWind m_stageWind;
    // Serves until a profile of the block is given.
    CSwingProfile m_defaultProfile;
};

// The built-in profiles of chains and groups.
CSwingProfile DefaultSwingProfile();
