#pragma once
// The swinging parts of a mesh (hair, skirts, ribbons) as the asset's swing
// block describes them: spring bones, chains, groups of chains and the body
// colliders in ten groups. Every mesh owns one set, empty when the asset has
// no block. The set reads the block, remaps its bone names onto the mesh's
// skeleton and answers the model's pause, resume, reset, wind and stretch
// switches; the parts' own motion steps hang off Update.
#include <cstdint>

#include "SwingChain.h"
#include "ZodivMatrix.h"
#include "ZodivMemory.h"

namespace Zodiv::PRendering {
class PMeshInstance;
}

class CSpringBone;
class CSwingChain;
class CSwingChainGroup;

namespace swingblock {
constexpr uint32_t HEADER_SIZE = 48;
constexpr int32_t SECTION_COUNT = 11;
// Record sizes of sections 0 to 10.
constexpr uint32_t RECORD_SIZE[SECTION_COUNT] = {60, 8, 40, 52, 8, 124, 64, 8, 8, 124, 48};
enum Section : int32_t {
    SECTION_SPRING_PARAMS = 0,
    SECTION_SPRING_HEAD = 1,
    SECTION_SPRING_BONES = 2,
    SECTION_CHAIN_PROFILES = 3,
    SECTION_CHAIN_HEAD = 4,
    SECTION_CHAINS = 5,
    SECTION_GROUP_PROFILES = 6,
    SECTION_GROUP_HEAD = 7,
    SECTION_GROUPS = 8,
    SECTION_GROUP_CHAINS = 9,
    SECTION_COLLIDERS = 10,
};
constexpr int32_t COLLIDER_GROUPS = 10;
constexpr int32_t BONE_NAME_MAX = 128;
}  // namespace swingblock

// The set's reader over its own copy of the block. All integers are
// little-endian whatever the package's byte order.
class CSwingData : public Zodiv::PMemoryBase {
public:
    CSwingData() = default;
    ~CSwingData();
    CSwingData(const CSwingData&) = delete;
    CSwingData& operator=(const CSwingData&) = delete;

    // Copies the block and finds its sections and bone-name table. False
    // (and empty) when the block is shorter than its counts say, a record
    // names a bone, profile or chain the block does not hold, the name
    // table points outside the block, or a float field (parameters, profiles,
    // radii, colliders) is not finite; why, when asked.
    bool Read(const uint8_t* block, uint32_t length, const char** why = nullptr);
    // Every bone reference becomes a matrix index of the mesh: a name the
    // mesh lacks takes the index of the last name found before it (0 before
    // any); negative references stay.
    void RemapBones(const Zodiv::PRendering::PMeshInstance* skeleton);
    void Release();

    bool IsRead() const { return m_copy != nullptr; }
    int32_t GetCount(int32_t section) const;
    const uint8_t* GetSection(int32_t section) const;
    const uint8_t* GetRecord(int32_t section, int32_t index) const;
    // The first int32 of sections 1, 4 and 7: how many spring bones, chains
    // and groups the set builds (0 without the section).
    int32_t GetSpringBoneCount() const;
    int32_t GetChainCount() const;
    int32_t GetGroupCount() const;
    int32_t GetNameCount() const { return m_nameCount; }
    // Name i of the table (before RemapBones); null outside.
    const char* GetName(int32_t index, int32_t* length = nullptr) const;
    // After RemapBones: the matrix index name i stands for.
    int32_t GetRemapped(int32_t index) const;
    // Colliders of a kind (0 sphere, 1 capsule) in a collider group.
    int32_t CountColliders(int32_t group, int32_t kind) const;

private:
    const uint8_t* m_header = nullptr;
    const uint8_t* m_sections[swingblock::SECTION_COUNT] = {};
    const uint8_t* m_names = nullptr;  // the bone-name table
    int32_t m_nameCount = 0;
    int32_t* m_remap = nullptr;
    uint8_t* m_copy = nullptr;
    uint32_t m_length = 0;
};

class CSwingSet : public Zodiv::PMemoryBase {
public:
    CSwingSet() = default;
    virtual ~CSwingSet();
    CSwingSet(const CSwingSet&) = delete;
    CSwingSet& operator=(const CSwingSet&) = delete;

    // Builds the set from the block. Nothing without a skeleton (with a
    // pose), without a block, or when the set already holds data; a block
    // the reader refuses leaves the set empty and not ready.
    void Load(Zodiv::PRendering::PMeshInstance* skeleton, Zodiv::PRendering::PMeshInstance* colliderSkeleton,
              const uint8_t* block, uint32_t length);
    // Empty and not ready afterwards.
    void Release();
    // Every per-frame call needs it.
    bool IsReady() const { return m_ready != 0; }

    // Parts running go to waiting, and back.
    void Pause();
    void Resume();
    // Every part back on its rest pose at the next step.
    void ResetPose();
    // Only the chains outside groups.
    void SetWindEnable(bool on);
    void SetStretchEnable(bool on);
    void ResetStretch();
    // Uses another set's colliders (this set's own with null). The other
    // set's release takes them away again: this set's chains then meet no
    // colliders until it shares again.
    void ShareColliders(CSwingSet* other);
    void BuildColliders(const Vectormath::Aos::Matrix4* colliderPalette, const float position[4],
                        const float rotation[4]);
    // One step with the model's base matrix, position and rotation angles;
    // palettes built from the skeletons when null.
    void Update(const Vectormath::Aos::Matrix4& base, const float position[4], const float rotation[4],
                const Vectormath::Aos::Matrix4* palette, const Vectormath::Aos::Matrix4* colliderPalette);

    // The skeleton whose pose places the colliders (another mesh's, once the
    // model hangs on a body).
    void SetColliderSkeleton(Zodiv::PRendering::PMeshInstance* skeleton) { m_colliderSkeleton = skeleton; }
    const CSwingData* GetData() const { return m_data; }
    Zodiv::PRendering::PMeshInstance* GetSkeleton() const { return m_skeleton; }
    Zodiv::PRendering::PMeshInstance* GetColliderSkeleton() const { return m_colliderSkeleton; }
    int32_t GetSpringBoneCount() const { return m_springCount; }
    int32_t GetChainCount() const { return m_chainCount; }
    int32_t GetGroupCount() const { return m_groupCount; }
    int32_t GetGroupParentBone() const { return m_groupParentBone; }
    bool HasExternalColliders() const { return m_externalColliders != 0; }
    bool IsPaused() const { return m_paused != 0; }
    bool IsResetPending() const { return m_resetPending != 0; }
    bool IsWindEnabled() const { return m_wind != 0; }
    bool IsStretchEnabled() const { return m_stretch != 0; }
    int32_t GetStepCount() const { return m_steps; }

    CSpringBone& GetSpringBone(int32_t index);
    CSwingChain& GetChain(int32_t index) { return m_chains[index]; }
    CSwingChainGroup& GetGroup(int32_t index);
    // Collider buffers of group g: model orientation, or world space.
    const CSwingSphere* GetSpheres(int32_t group, bool world) const { return m_colliders[group].m_spheres[world ? 1 : 0]; }
    const CSwingCapsule* GetCapsules(int32_t group, bool world) const {
        return m_colliders[group].m_capsules[world ? 1 : 0];
    }
    int32_t GetSphereCount(int32_t group) const { return m_colliders[group].m_sphereCount; }
    int32_t GetCapsuleCount(int32_t group) const { return m_colliders[group].m_capsuleCount; }

private:
    struct ColliderGroup {
        CSwingSphere* m_spheres[2] = {};  // model orientation, world space
        CSwingCapsule* m_capsules[2] = {};
        int32_t m_sphereCount = 0;
        int32_t m_capsuleCount = 0;
    };
    // Palettes the set builds itself, kept between frames.
    struct PaletteBuffer {
        Vectormath::Aos::Matrix4* m_matrices = nullptr;
        uint32_t m_capacity = 0;
        Vectormath::Aos::Matrix4* Reserve(uint32_t count);
        void Release();
    };
    bool BuildParts();
    // Off the lender's list, its colliders out of every chain.
    void StopBorrowing();
    // Every chain of the set and of its groups without colliders.
    void ClearChainSlots();
    // Marks the joints of the set's own palette that the update reads before
    // a part writes them, with their ancestors: the only ones it builds.
    bool MarkPaletteNeeds(uint32_t jointCount);
    // Splits the chains into batches that step side by side: a chain starts
    // a new batch when it writes a joint that a chain of the batch writes or
    // reads, or reads one that a chain of the batch writes.
    bool MarkBatches();
    // Tells each chain which of its bones' palette entries another part
    // reads after the chain writes them.
    void MarkPaletteReads();
    // jointCount: the entries the palette holds; bones past them stand for
    // the model origin.
    void BuildColliders(const Vectormath::Aos::Matrix4* colliderPalette, uint32_t jointCount, const float position[4],
                        const Vectormath::Aos::Matrix4& turn);
    void StepParts(const Vectormath::Aos::Matrix4& base, const float position[4], const float rotation[4],
                   const Vectormath::Aos::Matrix4& turn, Vectormath::Aos::Matrix4* palette, uint32_t jointCount,
                   bool ownPalette);

    Zodiv::PRendering::PMeshInstance* m_skeleton = nullptr;
    Zodiv::PRendering::PMeshInstance* m_colliderSkeleton = nullptr;
    CSwingData* m_data = nullptr;
    CSpringBone* m_springBones = nullptr;
    int32_t m_springCount = 0;
    CSwingChain* m_chains = nullptr;
    int32_t m_chainCount = 0;
    CSwingChainGroup* m_groups = nullptr;
    int32_t m_groupCount = 0;
    int32_t m_groupParentBone = -1;
    // The set whose collider buffers this one's chains hold (when another),
    // and the sets that hold this one's: a list through m_nextBorrower, so
    // that a release unlinks both ways.
    CSwingSet* m_lender = nullptr;
    CSwingSet* m_borrowers = nullptr;
    CSwingSet* m_nextBorrower = nullptr;
    uint8_t m_externalColliders = 0;
    uint8_t m_ready = 0;
    // The switches as the model last set them, for the parts to read.
    uint8_t m_paused = 0;
    uint8_t m_resetPending = 0;
    uint8_t m_wind = 0;
    uint8_t m_stretch = 0;
    int32_t m_steps = 0;
    ColliderGroup m_colliders[swingblock::COLLIDER_GROUPS];
    PaletteBuffer m_palettes[2];  // the skeleton's, the collider skeleton's
    uint8_t* m_paletteNeeds = nullptr;
    uint8_t* m_batchStarts = nullptr;  // per chain: 1 where a batch starts
    int32_t* m_paletteSteps = nullptr;  // PlanSwingPalette's order for the marked joints
    uint32_t m_paletteStepCount = 0;
    uint32_t m_paletteNeedsCount = 0;
};
