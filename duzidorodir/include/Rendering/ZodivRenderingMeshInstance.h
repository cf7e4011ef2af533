#pragma once
// A mesh instance: one drawable placement of a mesh. It points at the mesh,
// the world matrix that places it and the materials it is drawn with, and
// owns its current pose (one matrix per hierarchy matrix of the mesh, each
// relative to its parent), one segment context per mesh segment and the
// bone-matrix constant buffers of its skinned segments. Its bounds record is
// the box that culling and LOD work with.
#include <cstdint>

#include "Rendering/ZodivRenderingMeshInstanceSegmentContext.h"
#include "ZodivArray.h"
#include "ZodivMatrix.h"
#include "ZodivReflect.h"

namespace Zodiv {
class PWorldMatrix;
}

namespace Zodiv::PGeometry {
class PMaterialSet;
class PMesh;
class PMeshSegment;
}  // namespace Zodiv::PGeometry

namespace Zodiv::PLOD {
class PLODLevel;
}

namespace Zodiv::PRendering {

class PConstantBuffer;
class PDynamicMeshInstance;
class PMeshInstance;

// The axis-aligned box (min corner and size) of an instance in the space of
// its world matrix. A null m_meshInstance hides the instance from culling.
class PMeshInstanceBounds : public PBase {
    ZODIV_CLASS(PMeshInstanceBounds);

public:
    PMeshInstanceBounds() = default;
    // Stands for the instance: takes its world matrix and the box of its
    // current record (zero without one), then becomes its record.
    explicit PMeshInstanceBounds(PMeshInstance* instance);

    void setMinMax(const float* min, const float* max);
    void setMinAndSize(const float* min, const float* size);
    // The world-axis box around this box transformed by the matrix.
    void getWorldBounds(float* outMin, float* outMax, const Vectormath::Aos::Matrix4& matrix) const;

    PMeshInstance* m_meshInstance = nullptr;
    PWorldMatrix* m_worldMatrix = nullptr;  // null: identity
    float m_min[3] = {0.0f, 0.0f, 0.0f};
    float m_size[3] = {0.0f, 0.0f, 0.0f};
};

// The box around the eight corners min + (0 or 1) x size, each taken through
// the affine matrix.
void ComputeTransformedBoxBounds(const float* min, const float* size, float* outMin, float* outMax,
                                 const Vectormath::Aos::Matrix4& matrix);

class PMeshInstance : public PBase {
    ZODIV_CLASS(PMeshInstance);

public:
    enum : uint32_t {
        FLAG_POSE_IN_WORLD_SPACE = 0x1,  // the pose is already world matrices: no local-to-world
    };
    enum : uint32_t {
        SKIN_BUFFER_MATRICES = 192,  // bone matrices of one skinning constant buffer
        SKIN_BUFFER_SLOTS = 8,
        STACK_POSE_MATRICES = 128,   // world poses up to this size are computed on the stack
    };

    // Bound to the mesh with its default materials and pose. An instance whose
    // binding ran out of memory has fewer segment contexts or pose matrices
    // than its mesh needs (see initialize).
    explicit PMeshInstance(PGeometry::PMesh* mesh);
    ~PMeshInstance();
    PMeshInstance(const PMeshInstance&) = delete;
    PMeshInstance& operator=(const PMeshInstance&) = delete;

    // Binds the instance to a mesh: one segment context per segment (kept when
    // the count is unchanged), the mesh's default pose, its default materials.
    // 0, or 13 when storage runs out.
    PResult initialize(PGeometry::PMesh* mesh);
    // Uses the other instance's pose storage from now on. 17 when its mesh has
    // fewer pose entries, 21 when the parent tables differ; unchanged then.
    PResult sharePose(PMeshInstance* other);

    // out[0] = the instance's root matrix, out[i + 1] = world matrix of pose
    // entry i: pose count + 1 matrices.
    void computeWorldPose(Vectormath::Aos::Matrix4* out) const;
    // The same in the mesh's own space (identity root).
    void computeModelPose(Vectormath::Aos::Matrix4* out) const;
    // The world matrix of one pose entry; identity for an index out of range
    // or without a mesh.
    Vectormath::Aos::Matrix4* getWorldPoseMatrix(Vectormath::Aos::Matrix4* out, uint32_t index) const;
    // The bounds record's box from the mesh's joint boxes under the current
    // pose (model space). 0, or 13.
    PResult updateBoundsFromSkeleton();
    // Writes the bone matrices of every skinned segment into the next slot of
    // its constant buffer, after swapping current and spare buffer sets.
    // worldPose: world matrices of the pose entries (element h for entry h),
    // or null to compute them here.
    PResult updateSkinningBuffers(const Vectormath::Aos::Matrix4* worldPose);

    // Script methods.
    void setVisibilityFromAnimation(const Vectormath::Aos::Vector4* value);
    PWorldMatrix* getLocalToWorldMatrix() const { return m_localToWorldMatrix; }
    PMeshInstanceBounds* getBounds() const { return m_bounds; }
    void setBounds(PMeshInstanceBounds* bounds) { m_bounds = bounds; }
    PGeometry::PMesh& getMesh() const { return *m_mesh; }
    PGeometry::PMaterialSet& getMaterialSet() const { return *m_materialSet; }
    PMatrix4& getPoseTransform(uint32_t index);
    void setPoseTransform(uint32_t index, PMatrix4 matrix);

    uint32_t getPoseCount() const { return m_currentPose.getCount(); }
    // The matrix a root pose entry is relative to: identity when the pose is
    // in world space or there is no local-to-world matrix.
    Vectormath::Aos::Matrix4 getRootMatrix() const;

    PGeometry::PMesh* m_mesh;
    PWorldMatrix* m_localToWorldMatrix = nullptr;  // null: identity
    PArray<PMatrix4> m_currentPose;
    PGeometry::PMaterialSet* m_materialSet;
    PGeometry::PMeshSegment* m_instanceSegment = nullptr;  // per-instance streams of instanced draws
    PDynamicMeshInstance* m_dynamicMeshInstance = nullptr;
    PMeshInstanceBounds* m_bounds = nullptr;
    PLOD::PLODLevel* m_lodLevel = nullptr;
    PArray<PMeshInstanceSegmentContext, 8> m_segmentContext;
    uint32_t m_flags = 0;

    // Not reflected: the bone-matrix buffers by segment (null for unskinned
    // segments), the set written last and the set before it.
    PArray<PConstantBuffer*, 8> m_skinMatrixBuffers;
    PArray<PConstantBuffer*, 8> m_spareSkinMatrixBuffers;
    int32_t m_lastSkinUpdateFrame = -1;
};

// Member registration of instances and their bounds (the rendering module's start).
void RegisterMeshInstanceClasses();

}  // namespace Zodiv::PRendering
