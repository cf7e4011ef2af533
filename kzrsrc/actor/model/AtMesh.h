#pragma once
// The visible part of one actor-tree model: the mesh instances it draws, the
// culling bounds through which each is shown or hidden, part display and a
// backup of material parameters per instance, the asset's level-of-detail
// groups, a joint table through which bones are found by name, read and
// scaled, the swing set and the material animation.
//
// CAtOrgMesh draws the asset's own instances (one actor per asset);
// CAtCloneMesh gives each actor private copies of the instances, of their
// materials (with the asset's material-copy flag) and of the LOD groups, so
// that many actors show one asset with their own pose, colours and parts.
#include <cstdint>
#include <vector>

#include "NameHash.h"
#include "PartDisplay.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivMatrix.h"
#include "ZodivMemory.h"

class CAcrAsset;
class CCatAssetManager;
class CSwingSet;
struct CActorEntryParam;

namespace Zodiv {
class PCamera;
class PWorld;
class PWorldMatrix;
namespace PLOD {
class PLODGroup;
}
namespace PRendering {
class PMaterial;
class PMeshInstance;
class PMeshInstanceBounds;
}  // namespace PRendering
}  // namespace Zodiv

namespace vor::zodiv {
class CMaterialAnim;
struct Float4;
}  // namespace vor::zodiv

class CAtMesh;

// The material parameters an instance had when the mesh was built, one entry
// per material of its set; colours and rim are pushed relative to these.
struct CMaterialBackup {
    int32_t m_colourCount = 0;
    int32_t m_fresnelCount = 0;
    int32_t m_rimCount = 0;
    int32_t m_samplingCount = 0;
    vor::zodiv::Float4* m_colour = nullptr;   // "MaterialColour"
    vor::zodiv::Float4* m_fresnel = nullptr;  // "FresnelColor"
    float* m_rimPower = nullptr;      // "RimPower"
    float* m_sampling = nullptr;      // "MultiSamplingRate"
};

// Record 0 is the root, record i + 1 joint i of the skeleton. Each matrix on
// one cache line (the motion list copies them every frame).
struct alignas(64) CAtJoint {
    Vectormath::Aos::Matrix4 m_model;
    Vectormath::Aos::Matrix4 m_world;
    float m_translation[4];  // override, zero
    float m_rotation[4];     // Euler x, y, z override, zero
    float m_scale[3];        // override, 1
    NameHash m_name;
};

// The joints of the skinned instance a mesh follows: each joint's model and
// world matrix with the animation's pose and the overrides applied.
class CAtJointTable : public Zodiv::PMemoryBase {
public:
    CAtJointTable(CAtMesh* mesh, Zodiv::PRendering::PMeshInstance* instance);
    ~CAtJointTable();
    CAtJointTable(const CAtJointTable&) = delete;
    CAtJointTable& operator=(const CAtJointTable&) = delete;

    // Overrides go onto the instance's current local matrices (the palette),
    // then model and world matrices are rebuilt down the hierarchy.
    void RecomputeJoints();
    // -1 when no joint bears the name's hash.
    int32_t Find(NameHash name) const;
    int32_t GetJointCount() const { return m_count; }
    // Joint i's record (record i + 1); index -1 is the root; null outside.
    CAtJoint* GetJoint(int32_t index);
    const CAtJoint* GetJoint(int32_t index) const;

    CAtMesh* GetMesh() const { return m_mesh; }
    Zodiv::PRendering::PMeshInstance* GetInstance() const { return m_instance; }

    // Each recompute sets bit 0 of the byte (a copier of the model and world
    // matrices clears it once it has copied them). A second watcher takes the
    // byte over; the first one's byte keeps bit 1 (copy every time) for good.
    void WatchChanges(uint8_t* mark);
    // The watcher goes; nothing when another one took over.
    void UnwatchChanges(const uint8_t* mark);

private:
    CAtMesh* m_mesh;
    Zodiv::PRendering::PMeshInstance* m_instance;
    CAtJoint* m_joints = nullptr;  // m_count + 1 records
    uint8_t* m_changeMark = nullptr;
    int32_t m_count = 0;
};

// A joint by table and index; what linked meshes and root motion keep.
struct CJointHandle {
    CAtJointTable* m_table = nullptr;
    int32_t m_index = -1;

    bool IsValid() const { return m_table != nullptr && m_index >= 0; }
    // Identity when invalid.
    Vectormath::Aos::Matrix4 GetModelMatrix() const;
    Vectormath::Aos::Matrix4 GetWorldMatrix() const;
    Zodiv::PRendering::PMeshInstance* GetInstance() const;
    void SetScale(const float scale[3]) const;
};

// One per drawn mesh instance.
struct CAtMeshRecord {
    vor::zodiv::PartDisplay m_partDisplay;
    CMaterialBackup* m_backup = nullptr;
    Zodiv::PRendering::PMeshInstance* m_instance = nullptr;
    // Its m_meshInstance is null while the instance is hidden.
    Zodiv::PRendering::PMeshInstanceBounds* m_bounds = nullptr;
    // The bounds the instance had before ours; given back when the mesh goes.
    Zodiv::PRendering::PMeshInstanceBounds* m_previousBounds = nullptr;
};

class CAtMesh : public Zodiv::PMemoryBase {
public:
    enum : uint8_t {
        FLAG_CHAIN_RESET = 0x1,  // set at construction
        FLAG_IN_SCENE = 0x2,
        FLAG_THROTTLED = 0x4,  // bounds, LOD and parts refresh about once a second
    };
    static constexpr int32_t MATERIAL_COPY_MAX = 128;

    virtual ~CAtMesh();
    CAtMesh(const CAtMesh&) = delete;
    CAtMesh& operator=(const CAtMesh&) = delete;

    // On: every instance shown and the instance cluster into the world; the
    // throttle countdown restarts. Off: hidden and out of the world.
    void SetInScene(bool on, Zodiv::PWorld* world);
    bool IsInScene() const { return (m_flags & FLAG_IN_SCENE) != 0; }
    // With LOD groups these switch level selection of every group instead.
    void ShowInstance(int32_t index);
    void HideInstance(int32_t index);
    bool IsAnyInstanceShown() const;
    bool IsInstanceShown(int32_t index) const;

    // Null outside 0..count-1.
    Zodiv::PRendering::PMeshInstance* GetMeshInstance(int32_t index) const;
    int32_t GetCount() const { return m_count; }
    Zodiv::PRendering::PMeshInstanceBounds* GetInstanceBounds(int32_t index) const;
    // The first record's instance when it has a pose, else null.
    Zodiv::PRendering::PMeshInstance* GetSkinnedInstance() const;
    int32_t GetLodGroupCount() const { return m_lodCount; }
    Zodiv::PLOD::PLODGroup* GetLodGroup(int32_t index) const;

    // Every instance and its bounds placed by the matrix (the physics
    // component's world-matrix record).
    void SetWorldMatrix(Zodiv::PWorldMatrix* matrix);
    // Only the bounds.
    void SetBoundsMatrix(Zodiv::PWorldMatrix* matrix);
    // The skinned instance's box from its pose given to every record; out =
    // half its diagonal. False when it did nothing (out of the scene, no
    // skinned first instance, or throttled and counting down).
    bool GetBoundsRadius(float* out);
    // The per-frame refresh, in this order (skipped out of the scene and
    // while a throttled mesh counts down).
    void UpdateLod(const Zodiv::PCamera* const* cameras, int32_t cameraCount);
    void ApplyPartDisplay();
    void ThrottleTick(float dt);
    void SetThrottled(bool on);
    float GetThrottleCountdown() const { return m_throttleCountdown; }
    void SetThrottleCountdown(float seconds) { m_throttleCountdown = seconds; }

    // Part display by group name ("all" for every part); index -1 = every
    // record. Nothing (false) without a part table. Applied on the next update.
    bool SetPartDisplay(const char* name, bool show, int32_t index);
    bool HasPartGroup(const char* name, int32_t index) const;
    bool HasPartTable() const { return m_hasPartTable != 0; }
    // Part i of record i as the other mesh shows it.
    bool CopyPartDisplay(const CAtMesh& other);
    vor::zodiv::PartDisplay* GetPartDisplay(int32_t index) const;

    // "MaterialColour" = backup x colour on every material.
    void SetMaterialColour(const float colour[4]);
    void SetAlpha(float alpha);
    void ResetMaterialColour();
    const float* GetMaterialColour() const { return m_colour; }
    // base + (base x c - base) x c.w per component; the backup's alpha stays.
    void BlendMaterialColour(const float colour[4]);
    void SetFresnelColour(const float colour[4]);
    // factor x the backed-up "RimPower".
    void SetRimPower(float factor);
    void RestoreFresnel();
    void RestoreRim();
    void RestoreBlood();
    void SetBloodRate(float rate);
    // Fog and extra lights of the current stage.
    void ApplySceneParams();
    const CMaterialBackup* GetBackup(int32_t index) const;
    // A texture swap on every record's material set.
    bool SetMaterialTexture(CCatAssetManager* destinationManager, int32_t destinationSlot, const char* destinationName,
                            CCatAssetManager* sourceManager, int32_t sourceSlot, const char* sourceName);

    // The first instance's rest pose copied into its pose.
    void ResetFacial();

    // Joints; without a joint table or a name in it they fail softly.
    CAtJointTable* GetJointTable() const { return m_joints; }
    int32_t FindJoint(const char* name) const;
    int32_t FindJoint(NameHash name) const;
    bool GetJointWorldMatrix(const char* name, Vectormath::Aos::Matrix4* out) const;
    bool GetJointModelMatrix(int32_t index, Vectormath::Aos::Matrix4* out) const;
    void SetJointScale(int32_t index, const float scale[3]);
    bool GetJointPaletteMatrix(const char* name, Vectormath::Aos::Matrix4* out) const;
    void SetJointPaletteMatrix(const char* name, const Vectormath::Aos::Matrix4& matrix);
    // The world position of the joint nearest to the point (the point itself
    // without joints). True.
    bool FindNearestJoint(const float point[3], float out[3]) const;
    void UpdateJoints();
    void RecomputeJoints();
    CJointHandle MakeJointHandle(const char* name) const;
    // out[k] = joint record k's model matrix, then out[0] = the root's world
    // matrix. False without a joint table.
    bool CopyJointMatrices(Vectormath::Aos::Matrix4* out, int32_t count) const;

    CSwingSet* GetSwingSet() const { return m_swing; }
    vor::zodiv::CMaterialAnim* GetMaterialAnim() const { return m_materialAnim; }
    uint8_t GetFlags() const { return m_flags; }
    void SuspendChainReset() { m_flags = uint8_t(m_flags & ~FLAG_CHAIN_RESET); }
    void AllowChainReset() { m_flags = uint8_t(m_flags | FLAG_CHAIN_RESET); }
    Zodiv::PCluster& GetInstanceCluster() { return m_instanceCluster; }
    Zodiv::PCluster& GetCloneCluster() { return m_cloneCluster; }
    // The asset's instance list this mesh was built from, in asset order.
    const std::vector<Zodiv::PRendering::PMeshInstance*>& GetInstanceList() const { return m_instanceList; }

protected:
    // The common steps: records for every instance of the asset's list (or
    // the one at mesh index >= 0), their backups, the groups and list copied.
    explicit CAtMesh(const CActorEntryParam& param);
    // Shared ends of both kinds: hide all, part table, swing set, material
    // animation (on the cluster given), joint table.
    void FinishConstruction(CAcrAsset* asset, Zodiv::PCluster* animationCluster);
    void PushMaterialColour();
    bool ThrottleHolds() const;

    float m_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Zodiv::PCluster m_instanceCluster;
    Zodiv::PCluster m_cloneCluster;
    std::vector<Zodiv::PRendering::PMeshInstance*> m_instanceList;
    int32_t m_lodCount = 0;
    Zodiv::PLOD::PLODGroup** m_lodGroups = nullptr;
    CAtMeshRecord* m_records = nullptr;
    CAtJointTable* m_joints = nullptr;
    CSwingSet* m_swing = nullptr;
    vor::zodiv::CMaterialAnim* m_materialAnim = nullptr;
    float m_throttleCountdown = 0.0f;
    int32_t m_count = 0;
    int32_t m_firstIndex = 0;  // the instance list's position of record 0
    int32_t m_hasPartTable = 0;
    uint8_t m_flags = FLAG_CHAIN_RESET;
};

// Draws the asset's own instances.
class CAtOrgMesh : public CAtMesh {
public:
    explicit CAtOrgMesh(const CActorEntryParam& param);
    ~CAtOrgMesh() override;
};

// Draws private copies of the asset's instances (and materials, with the
// asset's material-copy flag), with copied LOD groups.
class CAtCloneMesh : public CAtMesh {
public:
    explicit CAtCloneMesh(const CActorEntryParam& param);
    ~CAtCloneMesh() override;
};

// The kind the asset's clone flag chooses (copy flags bit 0).
CAtMesh* CreateAtMesh(const CActorEntryParam& param);

// The inverse of the joint's model matrix: its local matrices multiplied up
// to the root, inverted. True.
bool InverseJointModelMatrix(Vectormath::Aos::Matrix4* out, const Zodiv::PRendering::PMeshInstance* skeleton,
                             int32_t joint);
// Bounds for the instance made in the cluster; null on failure.
Zodiv::PRendering::PMeshInstanceBounds* CreateMeshInstanceBounds(Zodiv::PCluster* cluster,
                                                                 Zodiv::PRendering::PMeshInstance* instance);
// A copy of the instance (mesh, materials, pose, world matrix) made in the
// cluster; null on failure.
Zodiv::PRendering::PMeshInstance* CopyMeshInstance(Zodiv::PCluster* cluster,
                                                   const Zodiv::PRendering::PMeshInstance* source);
