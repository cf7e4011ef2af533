/*
 * Holds the drawable side of an actor's model: its mesh instances with their bounds, material
 * backups, part display, swing data, LOD groups and joint table. The base constructor fills one
 * record per mesh from the asset; the derived class then either works on the asset's instances or
 * replaces them with clones, and calls FinishConstruction last, because that step binds helpers to
 * the final instances. In use, a pose is written into the instance and RecomputeJoints turns it
 * into the model and world matrices that handles and lookups read. The scene flag and a throttle
 * countdown decide whether bounds, LOD and part updates run.
 */
#include "AtMesh.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ActorAsset.h"
#include "ActorTypes.h"
#include "CMaterial.h"
#include "CMaterialAnim.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "HighlightList.h"
#include "LOD/ZodivLODGroup.h"
#include "MeshMaterials.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivWorld.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ScreenEffects.h"
#include "Serialization/ZodivInstanceList.h"
#include "SwingSet.h"
#include "ZodivPrint.h"
#include "win32/Win32Crt.h"

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Zodiv::PLOD::PLODGroup;
using Zodiv::PLOD::PLODLevel;
using Zodiv::PRendering::PMaterial;
using Zodiv::PRendering::PMeshInstance;
using Zodiv::PRendering::PMeshInstanceBounds;
using vor::zodiv::Float4;

namespace {

constexpr const char* MESH_SOURCE = "kzrsrc/actor/model/actor_model_mesh";

Matrix4 WorldOf(const PMeshInstance* instance) {
    return instance != nullptr && instance->m_localToWorldMatrix != nullptr ? instance->m_localToWorldMatrix->getMatrix4()
                                                                           : Matrix4::identity();
}

// T x R(Euler) x S, as the joint overrides compose.
Matrix4 OverrideMatrix(const CAtJoint& joint) {
    // With T x R x S the scale acts first and the translation last, so the offset is neither
    // scaled nor rotated by the joint's own override.
    Matrix4 rotation;
    const Vector3 angles(joint.m_rotation[0], joint.m_rotation[1], joint.m_rotation[2]);
    MatrixFromEuler(&rotation, &angles);
    Matrix4 local = Matrix4::translation(Vector3(joint.m_translation[0], joint.m_translation[1], joint.m_translation[2])) *
                    rotation * Matrix4::scale(Vector3(joint.m_scale[0], joint.m_scale[1], joint.m_scale[2]));
    return local;
}

bool IsIdentityOverride(const CAtJoint& joint) {
    // Exact compares work here because the joint table starts each record at exactly 0, 0 and 1,
    // so an untouched joint skips the extra multiply. Any other value, however small, counts as an
    // override.
    for (int i = 0; i < 3; ++i) {
        if (joint.m_translation[i] != 0.0f || joint.m_rotation[i] != 0.0f || joint.m_scale[i] != 1.0f) return false;
    }
    return true;
}

int32_t MaterialCount(const PMeshInstance* instance) { return vor::zodiv::GetMaterialCount(instance); }

// Reads the instance's material values so they can be written back or scaled later. Null means the
// backup object itself could not be made; with no materials, or when an array cannot be allocated,
// the result is an empty backup. The caller frees it with FreeBackup.
CMaterialBackup* MakeBackup(PMeshInstance* instance) {
    const int32_t n = MaterialCount(instance);
    auto* backup = new (std::nothrow) CMaterialBackup;
    if (backup == nullptr) return nullptr;
    if (n <= 0) return backup;
    backup->m_colour = new (std::nothrow) Float4[size_t(n)];
    backup->m_fresnel = new (std::nothrow) Float4[size_t(n)];
    backup->m_rimPower = new (std::nothrow) float[size_t(n)];
    backup->m_sampling = new (std::nothrow) float[size_t(n)];
    int32_t* sampling = new (std::nothrow) int32_t[size_t(n)];
    if (backup->m_colour == nullptr || backup->m_fresnel == nullptr || backup->m_rimPower == nullptr ||
        backup->m_sampling == nullptr || sampling == nullptr) {
        // Frees whichever arrays were made, then resets the struct so that FreeBackup does not
        // delete the same pointers a second time.
        delete[] sampling;
        delete[] backup->m_colour;
        delete[] backup->m_fresnel;
        delete[] backup->m_rimPower;
        delete[] backup->m_sampling;
        *backup = CMaterialBackup();
        return backup;
    }
    backup->m_colourCount = backup->m_fresnelCount = backup->m_rimCount = backup->m_samplingCount = n;
    for (int32_t i = 0; i < n; ++i) {
        // Neutral values go in first, so a slot that a reader below does not fill still has a
        // defined value: white, no fresnel, no rim.
        backup->m_colour[i] = Float4{{1.0f, 1.0f, 1.0f, 1.0f}};
        backup->m_fresnel[i] = Float4{{0.0f, 0.0f, 0.0f, 0.0f}};
        backup->m_rimPower[i] = 0.0f;
        sampling[i] = 0;
    }
    vor::zodiv::ReadMaterialColour(instance, backup->m_colour, n);
    vor::zodiv::ReadFresnel(instance, backup->m_fresnel, n);
    vor::zodiv::ReadRimPower(instance, backup->m_rimPower, n);
    vor::zodiv::ReadMultiSamplingRate(instance, sampling, n);
    // The bits are copied without conversion from int to float, which relies on both types being
    // four bytes wide.
    std::memcpy(backup->m_sampling, sampling, sizeof(float) * size_t(n));
    delete[] sampling;
    return backup;
}

void FreeBackup(CMaterialBackup* backup) {
    if (backup == nullptr) return;
    delete[] backup->m_colour;
    delete[] backup->m_fresnel;
    delete[] backup->m_rimPower;
    delete[] backup->m_sampling;
    delete backup;
}

// The rest pose into the current pose, as far as both reach.
void CopyRestPose(PMeshInstance* instance) {
    if (instance == nullptr || instance->m_mesh == nullptr) return;
    const uint32_t count = instance->getPoseCount();
    const Zodiv::PArray<Zodiv::PMatrix4>& rest = instance->m_mesh->m_defaultPose;
    // The two counts can differ. With 40 pose entries and 38 rest matrices, the last two entries
    // keep what they held.
    const uint32_t n = count < rest.getCount() ? count : rest.getCount();
    for (uint32_t i = 0; i < n; ++i) instance->m_currentPose[i] = rest[i];
}

}  // namespace

// ---- Free functions ----

PMeshInstanceBounds* CreateMeshInstanceBounds(Zodiv::PCluster* cluster, PMeshInstance* instance) {
    // The bounds are constructed in place inside the cluster's memory, so they are given back with
    // the cluster's releaseObject and not with delete. Null comes back for a missing argument or a
    // failed allocation.
    if (cluster == nullptr || instance == nullptr) return nullptr;
    Zodiv::PInstanceList* list = cluster->allocateInstanceList(1, Zodiv::GetTypeDescriptor<PMeshInstanceBounds>(), 0);
    return list != nullptr ? ::new (list->slot(0)) PMeshInstanceBounds(instance) : nullptr;
}

// Copies the pose by value but shares the mesh, the material set and the world matrix with the
// source by pointer. A caller that wants to change materials without touching the source has to
// give the copy its own set first.
PMeshInstance* CopyMeshInstance(Zodiv::PCluster* cluster, const PMeshInstance* source) {
    if (cluster == nullptr || source == nullptr || source->m_mesh == nullptr) return nullptr;
    Zodiv::PInstanceList* list = cluster->allocateInstanceList(1, Zodiv::GetTypeDescriptor<PMeshInstance>(), 0);
    if (list == nullptr) return nullptr;
    auto* copy = ::new (list->slot(0)) PMeshInstance(source->m_mesh);
    const uint32_t n = copy->getPoseCount() < source->getPoseCount() ? copy->getPoseCount() : source->getPoseCount();
    for (uint32_t i = 0; i < n; ++i) copy->m_currentPose[i] = source->m_currentPose[i];
    copy->m_materialSet = source->m_materialSet;
    copy->m_localToWorldMatrix = source->m_localToWorldMatrix;
    copy->m_flags = source->m_flags;
    // Bounds made for the copy start from the source's box.
    copy->m_bounds = source->m_bounds;
    return copy;
}

// Walks from the joint up to the root, putting each parent's matrix on the left: for a chain 0, 1,
// 2 the product ends as P0 x P1 x P2, which is then inverted. A missing skeleton or an index
// outside the pose gives the inverse of the identity, and the result is still true.
bool InverseJointModelMatrix(Matrix4* out, const PMeshInstance* skeleton, int32_t joint) {
    Matrix4 product = Matrix4::identity();
    if (skeleton != nullptr && skeleton->m_mesh != nullptr) {
        const Zodiv::PArray<int32_t>& parents = skeleton->m_mesh->m_matrixParents;
        // Limits the walk to as many steps as there are joints, so a parent table that loops back
        // on itself still ends.
        int32_t guard = int32_t(skeleton->getPoseCount());
        for (int32_t i = joint; i >= 0 && i < int32_t(skeleton->getPoseCount()) && guard-- > 0;
             i = uint32_t(i) < parents.getCount() ? parents[uint32_t(i)] : -1) {
            const Matrix4 local = skeleton->m_currentPose[uint32_t(i)];
            AffineMultiply(&local, &product, &product);
        }
    }
    AffineInverse(out, &product);
    return true;
}

CAtMesh* CreateAtMesh(const CActorEntryParam& param) {
    // Bit 1 of the copy flags chooses a mesh with its own instances; without it, or without an
    // asset, the mesh works on the asset's instances directly. The caller owns the result.
    const bool clone = param.m_asset != nullptr && (param.m_asset->GetCopyFlags() & 1) != 0;
    if (clone) return new CAtCloneMesh(param);
    return new CAtOrgMesh(param);
}

// ---- Joint table ----

CAtJointTable::CAtJointTable(CAtMesh* mesh, PMeshInstance* instance) : m_mesh(mesh), m_instance(instance) {
    const int32_t n = instance != nullptr ? int32_t(instance->getPoseCount()) : 0;
    // One record more than there are joints: record 0 stands for the root above the skeleton and
    // joint i is record i + 1. If this allocation fails the table stays empty, and its lookups
    // return null or -1.
    m_joints = new (std::nothrow) CAtJoint[size_t(n) + 1];
    if (m_joints == nullptr) return;
    m_count = n;
    for (int32_t i = 0; i <= n; ++i) {
        CAtJoint& joint = m_joints[i];
        joint.m_model = Matrix4::identity();
        joint.m_world = Matrix4::identity();
        for (int k = 0; k < 4; ++k) joint.m_translation[k] = joint.m_rotation[k] = 0.0f;
        for (float& s : joint.m_scale) s = 1.0f;
        // Zero marks a joint without a name. Find refuses to look for 0, so such joints cannot be
        // matched by accident.
        joint.m_name = 0;
    }
    const Zodiv::PArray<Zodiv::PString, 8>& names = instance->m_mesh->m_matrixNames;
    for (int32_t i = 0; i < n && uint32_t(i) < names.getCount(); ++i) m_joints[i + 1].m_name = vor::CalcNameHash(names[uint32_t(i)].text());
    // Fills the matrices at once, so a handle made right after construction reads the instance's
    // present pose and not identities.
    RecomputeJoints();
}

CAtJointTable::~CAtJointTable() { delete[] m_joints; }

CAtJoint* CAtJointTable::GetJoint(int32_t index) {
    // Index -1 is valid and gives the root record, so a failed name search passed in here yields
    // the root and not null. Callers that need a real joint check the index themselves.
    return m_joints != nullptr && index >= -1 && index < m_count ? &m_joints[index + 1] : nullptr;
}

const CAtJoint* CAtJointTable::GetJoint(int32_t index) const {
    return const_cast<CAtJointTable*>(this)->GetJoint(index);
}

// Linear search that returns the joint index, not the record index. When two joints share a hash,
// the lower index wins.
int32_t CAtJointTable::Find(NameHash name) const {
    if (m_joints == nullptr || name == 0) return -1;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_joints[i + 1].m_name == name) return i;
    return -1;
}

// Registers the one byte that RecomputeJoints marks with 1. A different byte registered before
// gets 2, which tells its owner that it was replaced and will see no more marks. The new byte
// starts at 1, so its owner takes the current records on its first look.
void CAtJointTable::WatchChanges(uint8_t* mark) {
    if (m_changeMark != nullptr && m_changeMark != mark) *m_changeMark |= 2;
    m_changeMark = mark;
    if (mark != nullptr) *mark |= 1;
}

void CAtJointTable::UnwatchChanges(const uint8_t* mark) {
    // Does nothing when another mark has taken the place, so a former watcher that is being
    // destroyed cannot cut off its successor.
    if (m_changeMark == mark) m_changeMark = nullptr;
}

// Rebuilds each joint's model and world matrix from the local pose in one forward pass. It has to
// run after the pose is written and before anything reads the records.
void CAtJointTable::RecomputeJoints() {
    if (m_joints == nullptr || m_instance == nullptr) return;
    if (m_changeMark != nullptr) *m_changeMark |= 1;
    m_joints[0].m_model = Matrix4::identity();
    // Starting the chain from the instance's world matrix lets both results come from the same
    // pass: model matrices build on the identity, world matrices on this one.
    m_joints[0].m_world = WorldOf(m_instance);
    const Zodiv::PArray<int32_t>& parents = m_instance->m_mesh->m_matrixParents;
    const int32_t n = m_count < int32_t(m_instance->getPoseCount()) ? m_count : int32_t(m_instance->getPoseCount());
    for (int32_t i = 0; i < n; ++i) {
        CAtJoint& joint = m_joints[i + 1];
        Matrix4 entry = m_instance->m_currentPose[uint32_t(i)];
        if (!IsIdentityOverride(joint)) {
            const Matrix4 local = OverrideMatrix(joint);
            MultiplyMatrixAffine(&entry, &entry, &local);
            // The override is written back into the pose, so skinning uses it as well as the
            // records. The pose therefore needs to be fresh on each call: running twice on the
            // same pose with a scale of 2 would leave a scale of 4.
            m_instance->m_currentPose[uint32_t(i)] = entry;
        }
        int32_t parent = uint32_t(i) < parents.getCount() ? parents[uint32_t(i)] : -1;
        // Parents come first; anything else (a later joint, or below the
        // root's -1 in a corrupt mesh) hangs from the root.
        if (parent >= i || parent < -1) parent = -1;
        // The shift by one makes parent -1 land on the root record: a joint with parent 2 reads
        // record 3, a top joint reads record 0.
        const CAtJoint& above = m_joints[parent + 1];
        AffineMultiply(&above.m_model, &joint.m_model, &entry);
        AffineMultiply(&above.m_world, &joint.m_world, &entry);
    }
}

// ---- Joint handles ----

Matrix4 CJointHandle::GetModelMatrix() const {
    // An invalid handle, or an index the table does not have, gives the identity instead of
    // failing.
    const CAtJoint* joint = IsValid() ? m_table->GetJoint(m_index) : nullptr;
    return joint != nullptr ? joint->m_model : Matrix4::identity();
}

Matrix4 CJointHandle::GetWorldMatrix() const {
    const CAtJoint* joint = IsValid() ? m_table->GetJoint(m_index) : nullptr;
    return joint != nullptr ? joint->m_world : Matrix4::identity();
}

PMeshInstance* CJointHandle::GetInstance() const { return m_table != nullptr ? m_table->GetInstance() : nullptr; }

void CJointHandle::SetScale(const float scale[3]) const {
    CAtJoint* joint = IsValid() ? m_table->GetJoint(m_index) : nullptr;
    if (joint == nullptr) return;
    // Changes the override alone. The pose and the matrices follow at the next RecomputeJoints.
    for (int i = 0; i < 3; ++i) joint->m_scale[i] = scale[i];
}

// ---- Construction ----

CAtMesh::CAtMesh(const CActorEntryParam& param) {
    CAcrAsset* asset = param.m_asset;
    if (asset == nullptr) return;
    m_instanceList = asset->GetMeshList();
    const int32_t listCount = int32_t(m_instanceList.size());
    int32_t first = 0;
    int32_t count = listCount;
    // A parameter of 0 or more picks a single mesh of the asset's list: with five meshes, 2 gives
    // one record for mesh 2, while 7 gives no records. A negative one takes the whole list.
    if (param.m_parameter >= 0) {
        first = param.m_parameter;
        m_firstIndex = first;
        count = param.m_parameter < listCount ? 1 : 0;
    }
    if (count > 0) {
        m_records = new (std::nothrow) CAtMeshRecord[size_t(count)];
        if (m_records == nullptr) count = 0;
    }
    m_count = count;
    for (int32_t i = 0; i < count; ++i) {
        CAtMeshRecord& record = m_records[i];
        record.m_instance = m_instanceList[size_t(first + i)];
        record.m_bounds = record.m_instance->m_bounds;
        // Read before this mesh writes any material parameter, so it holds the values found in the
        // asset's instance. A clone keeps this same backup, since its constructor replaces the
        // instance but not the record.
        record.m_backup = MakeBackup(record.m_instance);
        vor::zodiv::WriteFieldParameters(record.m_instance);
    }
    const std::vector<PLODGroup*>& groups = asset->GetLodGroups();
    if (!groups.empty()) {
        // The pointers go into an array of the mesh's own, so the clone can swap in its copies
        // without changing the asset's list. The groups themselves are not owned through this
        // array.
        m_lodGroups = new (std::nothrow) PLODGroup*[groups.size()];
        if (m_lodGroups != nullptr) {
            m_lodCount = int32_t(groups.size());
            for (size_t g = 0; g < groups.size(); ++g) m_lodGroups[g] = groups[g];
        }
    }
}

// The common end of both derived constructors. It runs after they have settled the instances and
// bounds, because part display, swing set and joint table keep pointers to the instances they are
// given here.
void CAtMesh::FinishConstruction(CAcrAsset* asset, Zodiv::PCluster* animationCluster) {
    m_flags = uint8_t(m_flags & ~FLAG_IN_SCENE);
    // The model starts hidden, whatever state the LOD groups or bounds came with, until SetInScene
    // shows it.
    for (int32_t i = 0; i < m_count; ++i) HideInstance(i);
    int32_t tableSize = 0;
    const uint8_t* table = asset != nullptr ? asset->GetSgb(&tableSize) : nullptr;
    // The table is checked against its size before any record reads from it. Without a valid
    // table, m_hasPartTable stays unset and the part calls return early.
    if (table != nullptr && vor::zodiv::CheckPartTable(table, uint32_t(tableSize))) {
        m_hasPartTable = 1;
        for (int32_t i = 0; i < m_count; ++i)
            if (m_records[i].m_instance != nullptr)
                m_records[i].m_partDisplay.Init(m_records[i].m_instance, i, table, uint32_t(tableSize));
    }
    m_swing = new CSwingSet;
    if (m_swing != nullptr && asset != nullptr) {
        int32_t swingSize = 0;
        const uint8_t* swing = asset->GetShk(&swingSize);
        PMeshInstance* skinned = GetSkinnedInstance();
        m_swing->Release();
        // Loaded even when the asset has no swing data; the set then gets a null pointer and size
        // 0.
        m_swing->Load(skinned, skinned, swing, swing != nullptr ? uint32_t(swingSize) : 0u);
    }
    Zodiv::PCluster* source = asset != nullptr ? asset->GetSourceCluster() : nullptr;
    // The animation object exists just for assets whose cluster has material animation, so
    // m_materialAnim has to be tested for null.
    if (source != nullptr && vor::zodiv::HasMaterialAnimation(source)) {
        m_materialAnim = new vor::zodiv::CMaterialAnim;
        if (m_materialAnim != nullptr)
            m_materialAnim->Setup(animationCluster, source, source, nullptr, nullptr, (asset->GetCopyFlags() & 1) == 0);
    }
    // The joint table follows the first instance that has a pose, so a model made of rigid meshes
    // has none and the joint calls return their fallbacks.
    for (int32_t i = 0; i < m_count; ++i) {
        PMeshInstance* instance = m_records[i].m_instance;
        if (instance != nullptr && instance->getPoseCount() > 0) {
            m_joints = new CAtJointTable(this, instance);
            break;
        }
    }
}

CAtMesh::~CAtMesh() {
    // Reload sparks read the bone through the mesh for a few more updates.
    vor::zodiv::ForgetReloadModel(this);
    // By now the derived destructor has run, so record instances and bounds may be null or
    // released; only the backups are touched here.
    for (int32_t i = 0; i < m_count; ++i) FreeBackup(m_records[i].m_backup);
    delete[] m_records;
    delete m_joints;
    if (m_swing != nullptr) m_swing->Release();
    delete m_swing;
    delete m_materialAnim;
    // Frees the pointer array and not the groups, which live in the asset or in the clone cluster.
    delete[] m_lodGroups;
    m_instanceList.clear();
}

CAtOrgMesh::CAtOrgMesh(const CActorEntryParam& param) : CAtMesh(param) {
    for (int32_t i = 0; i < m_count; ++i) {
        CAtMeshRecord& record = m_records[i];
        // Kept before new bounds are made for the instance, so that the destructor can hand the
        // asset's instance back as it was found.
        record.m_previousBounds = record.m_instance->m_bounds;
        record.m_bounds = CreateMeshInstanceBounds(&m_instanceCluster, record.m_instance);
    }
    FinishConstruction(param.m_asset, param.m_asset != nullptr ? param.m_asset->GetSourceCluster() : nullptr);
}

CAtOrgMesh::~CAtOrgMesh() {
    for (int32_t i = 0; i < m_count; ++i) {
        CAtMeshRecord& record = m_records[i];
        vor::zodiv::ForgetHighlight(record.m_instance);
        if (record.m_bounds == nullptr) continue;
        // The asset's instance goes back to the bounds it had.
        if (record.m_instance != nullptr && record.m_instance->m_bounds == record.m_bounds)
            record.m_instance->m_bounds = record.m_previousBounds;
        m_instanceCluster.releaseObject(record.m_bounds);
        record.m_bounds = nullptr;
    }
}

CAtCloneMesh::CAtCloneMesh(const CActorEntryParam& param) : CAtMesh(param) {
    CAcrAsset* asset = param.m_asset;
    // Bit 2 asks for separate materials. Without it the clones share the asset's materials, and a
    // colour written through one model shows on others that use them.
    const bool copyMaterials = asset != nullptr && (asset->GetCopyFlags() & 2) != 0;
    PMaterial* sources[MATERIAL_COPY_MAX] = {};
    PMaterial* copies[MATERIAL_COPY_MAX] = {};
    int32_t materialCount = 0;
    if (copyMaterials) {
        for (int32_t i = 0; i < m_count; ++i) {
            PMeshInstance* instance = m_records[i].m_instance;
            if (instance == nullptr || instance->m_materialSet == nullptr) continue;
            const Zodiv::PGeometry::PMaterialSet& set = *instance->m_materialSet;
            for (uint32_t j = 0; j < set.getMaterialCount(); ++j) {
                PMaterial* material = set.getMaterial(j);
                if (material == nullptr) continue;
                bool known = false;
                // Each material is cloned once even when several meshes use it, so meshes that
                // shared a material in the asset share its copy here.
                for (int32_t k = 0; k < materialCount && !known; ++k) known = sources[k] == material;
                if (known) continue;
                if (materialCount >= MATERIAL_COPY_MAX) {
                    // Further materials stay shared with the asset.
                    Zodiv::ReportAssertionFailure(MESH_SOURCE, 1087, "MATERIAL_COPY_BUFF empty!!\n");
                    continue;
                }
                sources[materialCount] = material;
                copies[materialCount] = vor::zodiv::CloneMaterial(&m_cloneCluster, material);
                // A failed clone maps the material to itself, so the remapping below has a valid
                // target and that one material stays shared.
                if (copies[materialCount] == nullptr) copies[materialCount] = material;
                ++materialCount;
            }
        }
    }
    for (int32_t i = 0; i < m_count; ++i) {
        CAtMeshRecord& record = m_records[i];
        PMeshInstance* source = record.m_instance;
        PMeshInstance* clone = CopyMeshInstance(&m_cloneCluster, source);
        record.m_instance = clone;
        // The pointer taken by the base constructor is the asset's bounds. It is cleared so this
        // mesh does not move or release bounds it does not own.
        record.m_bounds = nullptr;
        if (clone == nullptr) continue;
        record.m_bounds = CreateMeshInstanceBounds(&m_instanceCluster, clone);
        if (copyMaterials && materialCount > 0) {
            // The clone still points at the source's material set, so it gets its own set before
            // the materials in it are exchanged.
            vor::zodiv::CloneMaterialSet(&m_cloneCluster, clone);
            vor::zodiv::RemapMaterials(source, clone, sources, copies, materialCount);
        }
        // CopyMeshInstance took over whatever pose the asset's instance had at the moment; the
        // clone should start from the mesh's rest pose instead.
        CopyRestPose(clone);
    }
    // Deep copies of the groups, their levels pointing at the clones.
    for (int32_t g = 0; g < m_lodCount; ++g) {
        const PLODGroup* group = m_lodGroups[g];
        const uint32_t levels = group->m_levels.getCount();
        PLODGroup* copy = Zodiv::PLOD::CreateLODGroup(&m_cloneCluster, levels);
        if (copy == nullptr) continue;
        copy->m_minBounds = group->m_minBounds;
        copy->m_maxBounds = group->m_maxBounds;
        copy->m_blendRange = group->m_blendRange;
        copy->m_shaderLODLevelDistance = group->m_shaderLODLevelDistance;
        copy->m_lodMetricType = group->m_lodMetricType;
        copy->m_lodBlendType = group->m_lodBlendType;
        copy->m_isEnabled = group->m_isEnabled;
        for (uint32_t l = 0; l < levels; ++l) {
            const PLODLevel& from = group->m_levels[l];
            PLODLevel& to = copy->m_levels[l];
            to.m_minimumThreshold = from.m_minimumThreshold;
            to.m_maximumThreshold = from.m_maximumThreshold;
            to.m_meshInstances = from.m_meshInstances;
            for (uint32_t k = 0; k < to.m_meshInstances.getCount(); ++k) {
                PMeshInstance*& entry = to.m_meshInstances[k];
                for (int32_t r = 0; r < m_count; ++r) {
                    // Groups name the model's own instances; the list may hold the asset's copies.
                    const size_t at = size_t(m_firstIndex + r);
                    const bool same = m_instanceList[at] == entry ||
                                      (at < asset->GetSourceMeshList().size() && asset->GetSourceMeshList()[at] == entry);
                    if (!same || m_records[r].m_instance == nullptr) continue;
                    entry = m_records[r].m_instance;
                    entry->m_lodLevel = &to;
                    // The other meshes use the pose of record 0, so an animation written to the
                    // first instance drives all the LOD levels handled here.
                    if (r != 0 && m_records[0].m_instance != nullptr) (void)entry->sharePose(m_records[0].m_instance);
                    // The entry now names the clone, so the comparison with the asset's instances
                    // is over. An entry that matches no record keeps the asset's instance.
                    break;
                }
            }
        }
        m_lodGroups[g] = copy;
    }
    // The cloned instances and groups are in place now. Material animation is set up in the clone
    // cluster, so it goes away with the clones.
    FinishConstruction(asset, &m_cloneCluster);
}

CAtCloneMesh::~CAtCloneMesh() {
    // Releasing the clone cluster below takes the clones; the bounds go first.
    for (int32_t i = 0; i < m_count; ++i) {
        CAtMeshRecord& record = m_records[i];
        // The highlight list keeps the instances it was given until its next
        // clear, which may come after this mesh.
        vor::zodiv::ForgetHighlight(record.m_instance);
        if (record.m_bounds != nullptr) m_instanceCluster.releaseObject(record.m_bounds);
        // Both pointers are cleared after release because the base destructor still walks these
        // records.
        record.m_bounds = nullptr;
        if (record.m_instance != nullptr) m_cloneCluster.releaseObject(record.m_instance);
        record.m_instance = nullptr;
    }
}

// ---- Scene and display ----

void CAtMesh::SetInScene(bool on, Zodiv::PWorld* world) {
    if (on) {
        m_flags = uint8_t(m_flags | FLAG_IN_SCENE);
        for (int32_t i = 0; i < m_count; ++i) ShowInstance(i);
        if (world != nullptr) world->addCluster(&m_instanceCluster);
        // Ends any running throttle wait, so the first updates in the scene are not held back.
        m_throttleCountdown = 0.0f;
    } else {
        m_flags = uint8_t(m_flags & ~FLAG_IN_SCENE);
        for (int32_t i = 0; i < m_count; ++i) HideInstance(i);
        if (world != nullptr) world->removeCluster(&m_instanceCluster);
    }
}

void CAtMesh::ShowInstance(int32_t index) {
    // With LOD groups, visibility belongs to the groups: the index is ignored and all groups are
    // switched together.
    if (m_lodCount > 0) {
        for (int32_t g = 0; g < m_lodCount; ++g)
            if (m_lodGroups[g] != nullptr) m_lodGroups[g]->setIsEnabled(true);
        return;
    }
    if (index < 0 || index >= m_count || m_records[index].m_bounds == nullptr) return;
    // The bounds are what the scene holds; linking the instance to them shows it, and HideInstance
    // cuts the same link without destroying anything.
    m_records[index].m_bounds->m_meshInstance = m_records[index].m_instance;
}

void CAtMesh::HideInstance(int32_t index) {
    if (m_lodCount > 0) {
        for (int32_t g = 0; g < m_lodCount; ++g)
            if (m_lodGroups[g] != nullptr) m_lodGroups[g]->setIsEnabled(false);
        return;
    }
    if (index < 0 || index >= m_count || m_records[index].m_bounds == nullptr) return;
    m_records[index].m_bounds->m_meshInstance = nullptr;
}

bool CAtMesh::IsAnyInstanceShown() const {
    for (int32_t i = 0; i < m_count; ++i)
        if (IsInstanceShown(i)) return true;
    return false;
}

bool CAtMesh::IsInstanceShown(int32_t index) const {
    return index >= 0 && index < m_count && m_records[index].m_bounds != nullptr &&
           m_records[index].m_bounds->m_meshInstance != nullptr;
}

PMeshInstance* CAtMesh::GetMeshInstance(int32_t index) const {
    return index >= 0 && index < m_count ? m_records[index].m_instance : nullptr;
}

PMeshInstanceBounds* CAtMesh::GetInstanceBounds(int32_t index) const {
    return index >= 0 && index < m_count ? m_records[index].m_bounds : nullptr;
}

// Looks at record 0 alone, since that is the instance whose pose is animated. Null means there are
// no records or the first mesh has no pose.
PMeshInstance* CAtMesh::GetSkinnedInstance() const {
    if (m_count == 0 || m_records[0].m_instance == nullptr) return nullptr;
    return m_records[0].m_instance->getPoseCount() > 0 ? m_records[0].m_instance : nullptr;
}

PLODGroup* CAtMesh::GetLodGroup(int32_t index) const {
    return index >= 0 && index < m_lodCount ? m_lodGroups[index] : nullptr;
}

vor::zodiv::PartDisplay* CAtMesh::GetPartDisplay(int32_t index) const {
    return index >= 0 && index < m_count ? &m_records[index].m_partDisplay : nullptr;
}

// Stores the pointer and not a copy of the matrix, so the matrix has to outlive its use here.
// Joint world matrices pick up the change at the next RecomputeJoints.
void CAtMesh::SetWorldMatrix(Zodiv::PWorldMatrix* matrix) {
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_records[i].m_instance != nullptr) m_records[i].m_instance->m_localToWorldMatrix = matrix;
        if (m_records[i].m_bounds != nullptr) m_records[i].m_bounds->m_worldMatrix = matrix;
    }
}

void CAtMesh::SetBoundsMatrix(Zodiv::PWorldMatrix* matrix) {
    for (int32_t i = 0; i < m_count; ++i)
        if (m_records[i].m_bounds != nullptr) m_records[i].m_bounds->m_worldMatrix = matrix;
}

// A throttled mesh is held while its countdown is above zero. Once that runs out, the gated
// updates pass until ThrottleTick sets a new wait.
bool CAtMesh::ThrottleHolds() const { return (m_flags & FLAG_THROTTLED) != 0 && m_throttleCountdown > 0.0f; }

// Refits the first mesh's box to its current pose, gives that box to each record's bounds, and
// returns half its diagonal: a box of 2 x 2 x 1 has a diagonal of 3 and a radius of 1.5. When it
// returns false, out is left untouched.
bool CAtMesh::GetBoundsRadius(float* out) {
    if (!IsInScene() || m_count == 0 || ThrottleHolds()) return false;
    PMeshInstance* first = GetSkinnedInstance();
    if (first == nullptr || first->m_bounds == nullptr) return false;
    if (first->updateBoundsFromSkeleton() != Zodiv::PE_NOERR) return false;
    float min[3], max[3];
    for (int k = 0; k < 3; ++k) {
        min[k] = first->m_bounds->m_min[k];
        max[k] = min[k] + first->m_bounds->m_size[k];
    }
    for (int32_t i = 0; i < m_count; ++i)
        if (m_records[i].m_bounds != nullptr) m_records[i].m_bounds->setMinMax(min, max);
    const float dx = max[0] - min[0], dy = max[1] - min[1], dz = max[2] - min[2];
    *out = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f;
    return true;
}

void CAtMesh::UpdateLod(const Zodiv::PCamera* const* cameras, int32_t cameraCount) {
    if (!IsInScene() || ThrottleHolds()) return;
    for (int32_t g = 0; g < m_lodCount; ++g) {
        PLODGroup* group = m_lodGroups[g];
        if (group == nullptr) continue;
        // The group's bounds are refreshed before any camera is tested against them. Cameras past
        // the number of LOD views fall back to view 0.
        group->updateBounds();
        for (int32_t c = 0; c < cameraCount; ++c)
            if (cameras[c] != nullptr) group->update(cameras[c], nullptr, uint32_t(c) < Zodiv::PLOD::LOD_VIEW_COUNT ? uint32_t(c) : 0u);
    }
}

void CAtMesh::ApplyPartDisplay() {
    if (!IsInScene() || ThrottleHolds() || m_hasPartTable == 0) return;
    for (int32_t i = 0; i < m_count; ++i) m_records[i].m_partDisplay.Apply();
}

void CAtMesh::ThrottleTick(float dt) {
    if ((m_flags & FLAG_THROTTLED) == 0) return;
    // Counts down while above zero, otherwise picks the next wait: a rand() of 0 gives 59 / 60,
    // about 0.983, and 32767 gives exactly 1. The small spread keeps throttled meshes from all
    // updating in step.
    if (m_throttleCountdown > 0.0f)
        m_throttleCountdown -= dt;
    else
        m_throttleCountdown = (float(platform::win32::rand()) / 32767.0f + 59.0f) / 60.0f;
}

void CAtMesh::SetThrottled(bool on) {
    m_flags = on ? uint8_t(m_flags | FLAG_THROTTLED) : uint8_t(m_flags & ~FLAG_THROTTLED);
}

// ---- Parts ----

bool CAtMesh::SetPartDisplay(const char* name, bool show, int32_t index) {
    if (m_hasPartTable == 0 || name == nullptr) return false;
    const int32_t length = int32_t(std::strlen(name));
    for (int32_t i = 0; i < m_count; ++i) {
        // An index of -1 means every record; another value limits the change to that one. The
        // result is true even when no record has that index.
        if (index != -1 && i != index) continue;
        if (show)
            m_records[i].m_partDisplay.Show(name, length);
        else
            m_records[i].m_partDisplay.Hide(name, length);
    }
    // Clears the wait so a throttled model shows the change at its next ApplyPartDisplay.
    m_throttleCountdown = 0.0f;
    return true;
}

bool CAtMesh::HasPartGroup(const char* name, int32_t index) const {
    if (m_hasPartTable == 0 || name == nullptr) return false;
    const int32_t length = int32_t(std::strlen(name));
    for (int32_t i = 0; i < m_count; ++i) {
        if (index != -1 && i != index) continue;
        if (m_records[i].m_partDisplay.HasGroup(name, length)) return true;
    }
    return false;
}

bool CAtMesh::CopyPartDisplay(const CAtMesh& other) {
    // Models may have different mesh counts, so just the records both have are matched. Record i
    // is asked about part i, the number it was given in Init.
    const int32_t n = m_count < other.m_count ? m_count : other.m_count;
    for (int32_t i = 0; i < n; ++i) {
        if (other.m_records[i].m_partDisplay.IsPartShown(i))
            m_records[i].m_partDisplay.ShowPart(i);
        else
            m_records[i].m_partDisplay.HidePart(i);
    }
    return true;
}

// ---- Material parameters ----

const CMaterialBackup* CAtMesh::GetBackup(int32_t index) const {
    return index >= 0 && index < m_count ? m_records[index].m_backup : nullptr;
}

void CAtMesh::PushMaterialColour() {
    for (int32_t i = 0; i < m_count; ++i) {
        const CMaterialBackup* backup = m_records[i].m_backup;
        if (backup == nullptr || m_records[i].m_instance == nullptr) continue;
        // Passes the backed-up colours together with the current factor, so the result does not
        // build on what an earlier call wrote.
        vor::zodiv::WriteMaterialColour(m_records[i].m_instance, backup->m_colour, backup->m_colourCount, m_colour);
    }
}

void CAtMesh::SetMaterialColour(const float colour[4]) {
    for (int k = 0; k < 4; ++k) m_colour[k] = colour[k];
    PushMaterialColour();
}

void CAtMesh::SetAlpha(float alpha) {
    // Keeps the red, green and blue set last by SetMaterialColour.
    m_colour[3] = alpha;
    PushMaterialColour();
}

void CAtMesh::ResetMaterialColour() {
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    SetMaterialColour(white);
}

// Unlike SetMaterialColour, this does not store the colour in m_colour, so a later SetAlpha writes
// from the older factor again.
void CAtMesh::BlendMaterialColour(const float colour[4]) {
    for (int32_t i = 0; i < m_count; ++i) {
        const CMaterialBackup* backup = m_records[i].m_backup;
        if (backup != nullptr && m_records[i].m_instance != nullptr)
            vor::zodiv::WriteTintedMaterialColour(m_records[i].m_instance, backup->m_colour, backup->m_colourCount, colour);
    }
}

// Writes one colour to all materials without using the backup; RestoreFresnel brings back the
// separate values.
void CAtMesh::SetFresnelColour(const float colour[4]) {
    for (int32_t i = 0; i < m_count; ++i)
        if (m_records[i].m_instance != nullptr) vor::zodiv::WriteFresnelAll(m_records[i].m_instance, colour);
}

void CAtMesh::SetRimPower(float factor) {
    for (int32_t i = 0; i < m_count; ++i) {
        const CMaterialBackup* backup = m_records[i].m_backup;
        // The factor goes along with the original powers, so successive calls do not multiply up.
        // RestoreRim uses the same values without a factor.
        if (backup != nullptr && m_records[i].m_instance != nullptr)
            vor::zodiv::WriteRimPower(m_records[i].m_instance, backup->m_rimPower, backup->m_rimCount, factor);
    }
}

void CAtMesh::RestoreFresnel() {
    for (int32_t i = 0; i < m_count; ++i) {
        const CMaterialBackup* backup = m_records[i].m_backup;
        if (backup != nullptr && m_records[i].m_instance != nullptr)
            vor::zodiv::WriteFresnel(m_records[i].m_instance, backup->m_fresnel, backup->m_fresnelCount);
    }
}

void CAtMesh::RestoreRim() {
    for (int32_t i = 0; i < m_count; ++i) {
        const CMaterialBackup* backup = m_records[i].m_backup;
        if (backup != nullptr && m_records[i].m_instance != nullptr)
            vor::zodiv::WriteRimPower(m_records[i].m_instance, backup->m_rimPower, backup->m_rimCount);
    }
}

void CAtMesh::RestoreBlood() {
    for (int32_t i = 0; i < m_count; ++i) {
        const CMaterialBackup* backup = m_records[i].m_backup;
        if (backup != nullptr && m_records[i].m_instance != nullptr)
            vor::zodiv::WriteBlood(m_records[i].m_instance, backup->m_sampling, backup->m_samplingCount);
    }
}

void CAtMesh::SetBloodRate(float rate) {
    for (int32_t i = 0; i < m_count; ++i)
        if (m_records[i].m_instance != nullptr) vor::zodiv::WriteBloodAll(m_records[i].m_instance, rate);
}

void CAtMesh::ApplySceneParams() {
    for (int32_t i = 0; i < m_count; ++i)
        if (m_records[i].m_instance != nullptr) vor::zodiv::WriteFieldParameters(m_records[i].m_instance);
}

bool CAtMesh::SetMaterialTexture(CCatAssetManager* destinationManager, int32_t destinationSlot,
                                 const char* destinationName, CCatAssetManager* sourceManager, int32_t sourceSlot,
                                 const char* sourceName) {
    bool any = false;
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_records[i].m_instance == nullptr) continue;
        // The |= does not stop at the first success, so each instance gets the texture and the
        // result says whether any took it.
        any |= vor::zodiv::CMaterial::SetTexture(m_records[i].m_instance, destinationManager, destinationSlot,
                                                 destinationName, sourceManager, sourceSlot, sourceName);
    }
    return any;
}

// Puts the first instance's whole pose back to rest, not just joints of a face. The joint records
// stay as they were until the next RecomputeJoints.
void CAtMesh::ResetFacial() {
    if (m_count == 0) return;
    CopyRestPose(m_records[0].m_instance);
}

// ---- Joints ----

int32_t CAtMesh::FindJoint(NameHash name) const { return m_joints != nullptr ? m_joints->Find(name) : -1; }

int32_t CAtMesh::FindJoint(const char* name) const {
    return name != nullptr ? FindJoint(vor::CalcNameHash(name)) : -1;
}

bool CAtMesh::GetJointWorldMatrix(const char* name, Matrix4* out) const {
    const CAtJoint* joint = m_joints != nullptr ? m_joints->GetJoint(FindJoint(name)) : nullptr;
    // The second test is needed because an unknown name gives -1, for which GetJoint returns the
    // root record.
    if (joint == nullptr || FindJoint(name) < 0) {
        *out = Matrix4::identity();
        return false;
    }
    *out = joint->m_world;
    return true;
}

bool CAtMesh::GetJointModelMatrix(int32_t index, Matrix4* out) const {
    const CAtJoint* joint = m_joints != nullptr && index >= 0 ? m_joints->GetJoint(index) : nullptr;
    if (joint == nullptr) {
        *out = Matrix4::identity();
        return false;
    }
    *out = joint->m_model;
    return true;
}

void CAtMesh::SetJointScale(int32_t index, const float scale[3]) {
    CAtJoint* joint = m_joints != nullptr && index >= 0 ? m_joints->GetJoint(index) : nullptr;
    if (joint == nullptr) return;
    for (int i = 0; i < 3; ++i) joint->m_scale[i] = scale[i];
}

// Reads the joint's local matrix straight from the pose of the first instance, not the composed
// matrix of the joint records.
bool CAtMesh::GetJointPaletteMatrix(const char* name, Matrix4* out) const {
    PMeshInstance* instance = GetMeshInstance(0);
    const int32_t joint = FindJoint(name);
    if (instance == nullptr || joint < 0 || uint32_t(joint) >= instance->getPoseCount()) return false;
    *out = instance->m_currentPose[uint32_t(joint)];
    return true;
}

void CAtMesh::SetJointPaletteMatrix(const char* name, const Matrix4& matrix) {
    PMeshInstance* instance = GetMeshInstance(0);
    const int32_t joint = FindJoint(name);
    if (instance == nullptr || joint < 0 || uint32_t(joint) >= instance->getPoseCount()) return;
    // Takes effect in the records at the next RecomputeJoints, and lasts until something writes
    // the pose again.
    instance->m_currentPose[uint32_t(joint)] = matrix;
}

bool CAtMesh::FindNearestJoint(const float point[3], float out[3]) const {
    // The point itself is the answer when there is no skeleton or no joint qualifies, so out is
    // filled in each case and the result is always true.
    for (int k = 0; k < 3; ++k) out[k] = point[k];
    if (m_joints == nullptr || GetSkinnedInstance() == nullptr) return true;
    float best = INFINITY;
    for (int32_t i = m_joints->GetJointCount() - 1; i >= 0; --i) {
        const Vector3 at = m_joints->GetJoint(i)->m_world.getTranslation();
        const float d[3] = {at.getX() - point[0], at.getY() - point[1], at.getZ() - point[2]};
        // A joint farther off on one axis than the best distance cannot be nearer, so the square
        // root is skipped: with a best of 5, an x offset of 6 is enough to reject it. On equal
        // distances the joint met first, with the higher index, stays.
        if (std::fabs(d[0]) >= best || std::fabs(d[1]) >= best || std::fabs(d[2]) >= best) continue;
        const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (distance >= best) continue;
        best = distance;
        out[0] = at.getX();
        out[1] = at.getY();
        out[2] = at.getZ();
    }
    return true;
}

void CAtMesh::RecomputeJoints() {
    if (m_joints != nullptr) m_joints->RecomputeJoints();
}

void CAtMesh::UpdateJoints() {
    // Part display can be held back by the throttle or by being out of the scene; the joint
    // matrices are recomputed regardless.
    ApplyPartDisplay();
    RecomputeJoints();
}

CJointHandle CAtMesh::MakeJointHandle(const char* name) const {
    CJointHandle handle;
    if (m_joints == nullptr) return handle;
    handle.m_table = m_joints;
    // An unknown name leaves -1 here while the table is still set, so a caller that needs a real
    // joint should look at the index.
    handle.m_index = FindJoint(name);
    return handle;
}

bool CAtMesh::CopyJointMatrices(Matrix4* out, int32_t count) const {
    if (m_joints == nullptr) return false;
    // Counts the root as an entry: with count 4 the output is the root and joints 0 to 2. Entries
    // beyond the skeleton are left untouched.
    const int32_t n = count < m_joints->GetJointCount() + 1 ? count : m_joints->GetJointCount() + 1;
    for (int32_t k = 0; k < n; ++k) out[k] = m_joints->GetJoint(k - 1)->m_model;
    // Replaces the root's model matrix, an identity, with its world matrix. A reader can then get
    // joint k - 1 in world space as out[0] x out[k].
    if (count > 0) out[0] = m_joints->GetJoint(-1)->m_world;
    return true;
}
