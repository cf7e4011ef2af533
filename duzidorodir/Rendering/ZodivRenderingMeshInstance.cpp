// Mesh instances: binding to a mesh, poses, bounds from the skeleton,
// bone-matrix buffers, and their bounds records.
#include "Rendering/ZodivRenderingMeshInstance.h"

#include <cfloat>
#include <cstring>
#include <new>
#include <utility>

#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivClassDescriptor.h"
#include "ZodivMemory.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PRendering {

using Vectormath::Aos::Matrix4;

namespace {

// The default instance is an instance of the default mesh.
bool ConstructDefaultMeshInstance(void* block) {
    PClassDescriptor* meshes = GetTypeDescriptor<PGeometry::PMesh>();
    // The descriptor hands out a pointer to the base part of the default mesh, so the offset is
    // subtracted to get back to the mesh itself. Without a default mesh there is no default
    // instance either.
    void* base = meshes->getDefaultInstance();
    if (base == nullptr) return false;
    ::new (block) PMeshInstance(reinterpret_cast<PGeometry::PMesh*>(static_cast<uint8_t*>(base) - meshes->m_offsetToBase));
    return true;
}

// Runs the destructor and leaves the memory alone: the block belongs to the caller, as it does in
// the construct function above.
bool DestroyMeshInstance(void* object) {
    static_cast<PMeshInstance*>(object)->~PMeshInstance();
    return true;
}

}  // namespace

ZODIV_CONCRETE_CLASS(PMeshInstanceBounds, PBase) {
    ZODIV_MEMBER(m_meshInstance);
    ZODIV_MEMBER(m_worldMatrix);
    ZODIV_MEMBER(m_min);
    ZODIV_MEMBER(m_size);
}

// The dynamic mesh instance and the LOD level are stored with their own
// classes' reflection; until then they are carried but not stored.
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PMeshInstance, PBase, ConstructDefaultMeshInstance, DestroyMeshInstance) {
    ZODIV_MEMBER(m_mesh, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_localToWorldMatrix, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_currentPose, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_materialSet, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_instanceSegment, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_dynamicMeshInstance, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_bounds, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_segmentContext, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_flags, PCLASSMEMBER_HIDDEN);
    ZODIV_SCRIPT_METHOD(setVisibilityFromAnimation);
    ZODIV_SCRIPT_METHOD(getLocalToWorldMatrix);
    ZODIV_SCRIPT_METHOD(getBounds);
    ZODIV_SCRIPT_METHOD(setBounds);
    ZODIV_SCRIPT_METHOD(getMesh);
    ZODIV_SCRIPT_METHOD(getMaterialSet);
    ZODIV_SCRIPT_METHOD(getPoseTransform);
    ZODIV_SCRIPT_METHOD(setPoseTransform);
}

// Fills in the member lists of the segment contexts first, then of the two classes here. A
// descriptor that already has its members is skipped, so a second call does not register them
// twice.
void RegisterMeshInstanceClasses() {
    RegisterSegmentContextClasses();
    for (PClassDescriptor* descriptor : {GetTypeDescriptor<PMeshInstanceBounds>(), GetTypeDescriptor<PMeshInstance>()}) {
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
    }
}

// ---- Bounds records ----

PMeshInstanceBounds::PMeshInstanceBounds(PMeshInstance* instance)
    : m_meshInstance(instance), m_worldMatrix(instance->m_localToWorldMatrix) {
    // A record that replaces another takes over its box, so the instance keeps its bounds. The old
    // record is not destroyed here, it just stops being the one the instance points to.
    if (const PMeshInstanceBounds* old = instance->m_bounds) {
        std::memcpy(m_min, old->m_min, sizeof(m_min));
        std::memcpy(m_size, old->m_size, sizeof(m_size));
    }
    instance->m_bounds = this;
}

// The box is kept as a corner and a size, not as two corners: min 1 and max 4 on an axis are
// stored as 1 and 3.
void PMeshInstanceBounds::setMinMax(const float* min, const float* max) {
    for (int i = 0; i < 3; ++i) {
        m_min[i] = min[i];
        m_size[i] = max[i] - min[i];
    }
}

void PMeshInstanceBounds::setMinAndSize(const float* min, const float* size) {
    std::memcpy(m_min, min, sizeof(m_min));
    std::memcpy(m_size, size, sizeof(m_size));
}

// Transforms the stored box by the matrix passed in, not by m_worldMatrix, so a caller can ask for
// the bounds under another placement.
void PMeshInstanceBounds::getWorldBounds(float* outMin, float* outMax, const Matrix4& matrix) const {
    ComputeTransformedBoxBounds(m_min, m_size, outMin, outMax, matrix);
}

// Transforms the eight corners and takes the smallest and largest value per axis. The result is
// aligned to the axes and so can be larger than the rotated box itself: a 2 by 2 square turned by
// 45 degrees gets bounds about 2.83 wide.
void ComputeTransformedBoxBounds(const float* min, const float* size, float* outMin, float* outMax,
                                 const Matrix4& matrix) {
    // Starts inside out, so that the first corner replaces both ends.
    for (int axis = 0; axis < 3; ++axis) {
        outMin[axis] = FLT_MAX;
        outMax[axis] = -FLT_MAX;
    }
    // The three low bits of the corner number choose min or min plus size on x, y and z: corner 5
    // is binary 101 and takes the far side on x and z, the near side on y.
    for (int corner = 0; corner < 8; ++corner) {
        const float p[3] = {min[0] + ((corner & 1) ? size[0] : 0.0f), min[1] + ((corner & 2) ? size[1] : 0.0f),
                            min[2] + ((corner & 4) ? size[2] : 0.0f)};
        for (int axis = 0; axis < 3; ++axis) {
            // getElem takes the column first, then the row. Column 3 is added unscaled, which
            // treats the corner as a point with w = 1, so translation applies.
            const float v = matrix.getElem(0, axis) * p[0] + matrix.getElem(1, axis) * p[1] +
                            matrix.getElem(2, axis) * p[2] + matrix.getElem(3, axis);
            if (v < outMin[axis]) outMin[axis] = v;
            if (v > outMax[axis]) outMax[axis] = v;
        }
    }
}

// ---- Binding to a mesh ----

PMeshInstance::PMeshInstance(PGeometry::PMesh* mesh) : m_mesh(mesh), m_materialSet(&mesh->m_defaultMaterials) {
    // A constructor cannot return the result. An instance that ran out of memory may hold fewer
    // segment contexts than its mesh has segments, which is why the draw compares the index with
    // the context count.
    initialize(mesh);
}

namespace {

// The buffers were built with placement new in aligned memory, so each is destroyed by hand and
// then freed. Entries of segments without bones are null. The array ends with a count of zero,
// which updateSkinningBuffers takes as not created yet.
void DestroySkinBuffers(PArray<PConstantBuffer*, 8>& buffers) {
    for (PConstantBuffer*& buffer : buffers) {
        if (buffer == nullptr) continue;
        buffer->~PConstantBuffer();  // waits for the render thread, releases the device buffers
        FreeMemory(buffer);
        buffer = nullptr;
    }
    buffers.setArray(nullptr, 0);
}

}  // namespace

// Both sets have to go: the two swap roles at every skinning update, so either may hold buffers
// the render thread still reads.
PMeshInstance::~PMeshInstance() {
    DestroySkinBuffers(m_skinMatrixBuffers);
    DestroySkinBuffers(m_spareSkinMatrixBuffers);
    // The arrays free what they own: the contexts (with their bindings) and the pose.
}

// Sizes the segment contexts and the pose to the mesh, copies the default pose and only then
// stores the mesh and its materials. When memory runs out it returns before that, so m_mesh and
// m_materialSet keep their former values.
PResult PMeshInstance::initialize(PGeometry::PMesh* mesh) {
    const uint32_t segments = mesh->m_meshSegments.getCount();
    if (m_segmentContext.getCount() != segments) {
        if (PResult result = m_segmentContext.resize(segments); result != PE_NOERR) return result;
    }
    const uint32_t poses = mesh->m_defaultPose.getCount();
    if (m_currentPose.getCount() != poses) {
        // A shared pose is not ours to resize: new storage of our own.
        PMatrix4* storage = nullptr;
        if (poses != 0) {
            storage = static_cast<PMatrix4*>(AllocateAlignedMemory(sizeof(PMatrix4) * poses, alignof(PMatrix4)));
            if (storage == nullptr) return PE_OUT_OF_MEMORY;
        }
        m_currentPose.setArray(storage, poses);
    }
    if (poses != 0) std::memcpy(m_currentPose.getData(), mesh->m_defaultPose.getData(), sizeof(PMatrix4) * poses);
    m_mesh = mesh;
    m_materialSet = &mesh->m_defaultMaterials;
    return PE_NOERR;
}

// Makes this instance read the other's pose. The other mesh needs at least as many pose entries,
// and the first n parents must agree, since the same local matrices under another hierarchy would
// give other world matrices. On a refusal the current pose stays as it was.
PResult PMeshInstance::sharePose(PMeshInstance* other) {
    const uint32_t n = m_mesh->m_defaultPose.getCount();
    if (other->m_mesh->m_defaultPose.getCount() < n) return PE_INSUFFICIENT_DATA;
    const PArray<int32_t>& mine = m_mesh->m_matrixParents;
    const PArray<int32_t>& theirs = other->m_mesh->m_matrixParents;
    for (uint32_t i = 0; i < n; ++i) {
        // An entry beyond the end of a parent list counts as a root, as it does when the pose is
        // computed.
        const int32_t a = i < mine.getCount() ? mine[i] : -1;
        const int32_t b = i < theirs.getCount() ? theirs[i] : -1;
        if (a != b) return PE_NOT_INITIALIZED;
    }
    // The flag in the count marks the storage as borrowed, so this array does not free it. The
    // matrices stay the other instance's: its storage must outlive this use, and a change to them
    // shows in both instances.
    m_currentPose.setArray(other->m_currentPose.getData(), other->m_currentPose.getCount() | PARRAY_NOT_OWNED);
    return PE_NOERR;
}

// ---- Poses ----

Matrix4 PMeshInstance::getRootMatrix() const {
    // A pose already in world space must not be moved a second time, so its root is the identity.
    // An instance without a world matrix is treated the same way.
    if ((m_flags & FLAG_POSE_IN_WORLD_SPACE) != 0 || m_localToWorldMatrix == nullptr) return Matrix4::identity();
    return m_localToWorldMatrix->getMatrix4();
}

namespace {

// out[0] = root; out[i + 1] = out[parent + 1] x pose[i].
void ComputePose(const PMeshInstance& instance, const Matrix4& root, Matrix4* out) {
    // The output needs one matrix more than the pose has entries, because the root takes place 0.
    // With parents -1, 0, 1, out[1] is root x pose[0], out[2] is out[1] x pose[1] and out[3] is
    // out[2] x pose[2]; one pass is enough because a parent is finished before its child.
    out[0] = root;
    const PArray<int32_t>& parents = instance.m_mesh->m_matrixParents;
    const uint32_t n = instance.m_currentPose.getCount();
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t parent = i < parents.getCount() ? parents[i] : -1;
        // Parents come before their children; anything else is taken as a root.
        const uint32_t from = parent >= 0 && uint32_t(parent) < i ? uint32_t(parent) + 1 : 0;
        AffineMultiply(&out[from], &out[i + 1], &instance.m_currentPose[i]);
    }
}

}  // namespace

void PMeshInstance::computeWorldPose(Matrix4* out) const { ComputePose(*this, getRootMatrix(), out); }

// The same walk with an identity root, which leaves the instance's placement out.
// updateBoundsFromSkeleton needs the pose in this form.
void PMeshInstance::computeModelPose(Matrix4* out) const { ComputePose(*this, Matrix4::identity(), out); }

Matrix4* PMeshInstance::getWorldPoseMatrix(Matrix4* out, uint32_t index) const {
    // The index must lie in both the mesh's default pose and the current pose, as a shared pose
    // may have more entries than this mesh. Anything else yields the identity.
    if (!m_mesh || index >= m_mesh->m_defaultPose.getCount() || index >= m_currentPose.getCount()) {
        *out = Matrix4::identity();
        return out;
    }
    // Works out one entry without building the whole pose, by multiplying ancestors on from the
    // left. For entry 5 with parent 2 and grandparent 0, m goes from pose[5] to pose[2] x pose[5]
    // to pose[0] x pose[2] x pose[5].
    Matrix4 m = m_currentPose[index];
    const PArray<int32_t>& parents = m_mesh->m_matrixParents;
    // Each step goes to a lower index, so the walk ends.
    int32_t parent = index < parents.getCount() ? parents[index] : -1;
    for (uint32_t child = index; parent >= 0 && uint32_t(parent) < child;) {
        AffineMultiply(&m_currentPose[uint32_t(parent)], &m, &m);
        child = uint32_t(parent);
        parent = child < parents.getCount() ? parents[child] : -1;
    }
    if ((m_flags & FLAG_POSE_IN_WORLD_SPACE) == 0) {
        const Matrix4 root = getRootMatrix();
        AffineMultiply(&root, &m, &m);
    }
    *out = m;
    return out;
}

// ---- Bounds from the skeleton ----

PResult PMeshInstance::updateBoundsFromSkeleton() {
    // Unites the boxes of the skeleton's joints, each moved by its joint's model-space matrix, and
    // stores the result as the instance's bounds. Without a bounds record, skeleton matrices or
    // joint boxes there is nothing to do, and that counts as success.
    const PGeometry::PMesh& mesh = *m_mesh;
    if (m_bounds == nullptr || mesh.m_skeletonMatrices.getCount() == 0 || mesh.m_skeletonBounds.getCount() == 0)
        return PE_NOERR;
    const uint32_t n = m_currentPose.getCount();
    auto* pose = static_cast<Matrix4*>(AllocateAlignedMemory(sizeof(Matrix4) * (n + 1), 16));
    if (pose == nullptr) return PE_OUT_OF_MEMORY;
    computeModelPose(pose);
    float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const PGeometry::PSkeletonJointBounds& joint : mesh.m_skeletonBounds) {
        if (joint.m_hierarchyMatrixIndex >= n) continue;  // names no pose entry
        float jointMin[3];
        float jointMax[3];
        // Place 0 of the pose holds the root, so a joint's matrix sits one further on.
        ComputeTransformedBoxBounds(joint.m_min, joint.m_size, jointMin, jointMax,
                                    pose[joint.m_hierarchyMatrixIndex + 1]);
        for (int axis = 0; axis < 3; ++axis) {
            if (jointMin[axis] < min[axis]) min[axis] = jointMin[axis];
            if (jointMax[axis] > max[axis]) max[axis] = jointMax[axis];
        }
    }
    m_bounds->setMinMax(min, max);
    FreeMemory(pose);
    return PE_NOERR;
}

// ---- Bone matrices ----

namespace {

// A bone-matrix buffer with its slots on the device; null when out of memory.
PConstantBuffer* CreateSkinBuffer() {
    void* block = AllocateAlignedMemory(sizeof(PConstantBuffer), alignof(PConstantBuffer));
    if (block == nullptr) return nullptr;
    auto* buffer = ::new (block) PConstantBuffer();
    // The object is already constructed at this point, so a failure has to run the destructor
    // before the block is freed.
    if (buffer->setBufferCount(PMeshInstance::SKIN_BUFFER_SLOTS) != PE_NOERR) {
        buffer->~PConstantBuffer();
        FreeMemory(block);
        return nullptr;
    }
    // Each buffer has room for the full SKIN_BUFFER_MATRICES, however few bones its segment has.
    // WriteBoneMatrices relies on this and caps its count at the same number.
    buffer->m_size = PMeshInstance::SKIN_BUFFER_MATRICES * sizeof(PMatrix4);
    buffer->createResources();  // a failure shows when the buffer is mapped
    return buffer;
}

// Both arrays are indexed by segment, with null where a segment has no bones. What was made before
// a failure stays in the arrays, where the destructor finds it.
PResult CreateSkinBuffers(const PGeometry::PMesh& mesh, PArray<PConstantBuffer*, 8>& current,
                          PArray<PConstantBuffer*, 8>& spare) {
    const uint32_t segments = mesh.m_meshSegments.getCount();
    if (current.resize(segments) != PE_NOERR || spare.resize(segments) != PE_NOERR) return PE_OUT_OF_MEMORY;
    for (uint32_t i = 0; i < segments; ++i) {
        if (mesh.m_meshSegments[i].m_skinBones.getCount() == 0) continue;
        current[i] = CreateSkinBuffer();
        spare[i] = CreateSkinBuffer();
        if (current[i] == nullptr || spare[i] == nullptr) return PE_OUT_OF_MEMORY;
    }
    return PE_NOERR;
}

// Writes one segment's bones into the slot after the buffer's current one.
PResult WriteBoneMatrices(PConstantBuffer& buffer, const PGeometry::PMesh& mesh,
                          const PGeometry::PMeshSegment& segment, const Matrix4* worldPose, uint32_t poseCount) {
    // CreateSkinBuffer ignores a failed creation, so it is tried again here before the buffer is
    // mapped.
    if (!buffer.isCreated()) {
        if (PResult result = buffer.createResources(); result != PE_NOERR) return result;
    }
    const uint32_t slots = buffer.m_buffers.getCount() == 0 ? 1 : buffer.m_buffers.getCount();
    // Goes round the slots: with three of them and slot 2 current, the next is 0. A buffer without
    // slots counts as one, which gives slot 0.
    const uint32_t slot = (buffer.m_currentBuffer + 1) % slots;
    // Recorded draws hold a count on the slot they read. Writing before it has drained would
    // change the bones under a draw that has yet to run.
    if (buffer.m_buffers.getCount() != 0) WaitForUseCount(buffer.m_buffers[slot].m_useCount);
    void* data = nullptr;
    if (PResult result = buffer.map(slot, &data); result != PE_NOERR) return result;
    if (data == nullptr) return PE_RESOURCE;
    buffer.m_mapped = 1;
    auto* out = static_cast<Matrix4*>(data);
    const uint32_t bones = segment.m_skinBones.getCount();
    const uint32_t written = bones < PMeshInstance::SKIN_BUFFER_MATRICES ? bones : PMeshInstance::SKIN_BUFFER_MATRICES;
    for (uint32_t k = 0; k < written; ++k) {
        const PGeometry::PSkinBoneRemap& bone = segment.m_skinBones[k];
        // Indices outside the pose or skeleton stand for the identity.
        Matrix4 m = bone.m_hierarchyMatrixIndex < poseCount ? worldPose[bone.m_hierarchyMatrixIndex]
                                                            : Matrix4::identity();
        // The skeleton matrix stands on the right, so it acts on a vertex first and the pose
        // matrix carries the result into the world.
        if (bone.m_skeletonMatrixIndex < mesh.m_skeletonMatrices.getCount())
            Matrix4Multiply(&m, &m, &mesh.m_skeletonMatrices[bone.m_skeletonMatrixIndex]);
        TransposeMatrix4(&out[k], &m);  // the shader reads rows
    }
    PResult result = buffer.unmap(slot);
    buffer.m_mapped = 0;
    if (result != PE_NOERR) return result;
    // Moves on only after a successful unmap, so that after a failure draws still pick the last
    // slot that was written completely.
    buffer.m_currentBuffer = slot;
    return PE_NOERR;
}

}  // namespace

// Fills the bone-matrix buffers for one update. A caller's worldPose must point at the matrix of
// pose entry 0, not at the root, and cover the entries of m_currentPose; with null the pose is
// computed here.
PResult PMeshInstance::updateSkinningBuffers(const Matrix4* worldPose) {
    const PGeometry::PMesh& mesh = *m_mesh;
    const uint32_t n = m_currentPose.getCount();
    if (mesh.m_defaultPose.getCount() == 0) return PE_NOERR;
    if (m_skinMatrixBuffers.getCount() == 0) {
        if (PResult result = CreateSkinBuffers(mesh, m_skinMatrixBuffers, m_spareSkinMatrixBuffers);
            result != PE_NOERR) {
            return result;
        }
    }
    // The former current set becomes the spare and keeps the matrices of the update before, while
    // this update writes into the other set. Swapping count and pointer exchanges the arrays
    // without copying buffers.
    std::swap(m_skinMatrixBuffers.m_count, m_spareSkinMatrixBuffers.m_count);
    std::swap(m_skinMatrixBuffers.m_els, m_spareSkinMatrixBuffers.m_els);

    Matrix4 stackPose[STACK_POSE_MATRICES];
    Matrix4* heapPose = nullptr;
    if (worldPose == nullptr) {
        Matrix4* pose = stackPose;
        if (n + 1 > STACK_POSE_MATRICES) {
            heapPose = static_cast<Matrix4*>(AllocateAlignedMemory(sizeof(Matrix4) * (n + 1), 16));
            if (heapPose == nullptr) return PE_OUT_OF_MEMORY;
            pose = heapPose;
        }
        computeWorldPose(pose);
        // Steps over the root, so that the bone indices match the pose entries directly.
        worldPose = pose + 1;
    }
    PResult result = PE_NOERR;
    const uint32_t segments = mesh.m_meshSegments.getCount();
    for (uint32_t i = 0; i < segments && i < m_skinMatrixBuffers.getCount() && result == PE_NOERR; ++i) {
        const PGeometry::PMeshSegment& segment = mesh.m_meshSegments[i];
        if (segment.m_skinBones.getCount() == 0 || m_skinMatrixBuffers[i] == nullptr) continue;
        result = WriteBoneMatrices(*m_skinMatrixBuffers[i], mesh, segment, worldPose, n);
    }
    FreeMemory(heapPose);
    return result;
}

// ---- Script methods ----

void PMeshInstance::setVisibilityFromAnimation(const Vectormath::Aos::Vector4* value) {
    if (value == nullptr || m_bounds == nullptr) return;
    // Visibility is carried by the bounds record: it names this instance while visible and null
    // while hidden. An x of exactly 0 hides.
    m_bounds->m_meshInstance = value->getX() > 0.0f ? this : nullptr;
}

PMatrix4& PMeshInstance::getPoseTransform(uint32_t index) {
    if (index < m_currentPose.getCount()) return m_currentPose[index];
    // Out of range: a scratch identity, so nothing outside the pose is read or written.
    thread_local PMatrix4 s_outside;
    // Reset at each such call, since an earlier caller may have written through the reference it
    // got. References from out-of-range calls on one thread all name this same matrix.
    s_outside = PMatrix4::identity();
    return s_outside;
}

void PMeshInstance::setPoseTransform(uint32_t index, PMatrix4 matrix) {
    if (index < m_currentPose.getCount()) m_currentPose[index] = matrix;
}

}  // namespace Zodiv::PRendering
