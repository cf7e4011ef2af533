#pragma once
// A mesh: everything a drawn model needs apart from its placement. Its
// segments (one draw each), the matrix hierarchy that instances pose (a
// name, a parent and a default matrix per hierarchy matrix), the skeleton
// used for skinning and the default materials the segments index. Loaded
// meshes borrow their arrays from the cluster; meshes built at run time own
// them, and their owners empty them with clear() before destroying them.
#include <cstdint>

#include "Geometry/ZodivMaterialSet.h"
#include "Rendering/D3D11/ZodivRenderingD3D11MeshSegment.h"
#include "ZodivArray.h"
#include "ZodivMatrix.h"
#include "ZodivReflect.h"
#include "ZodivString.h"

namespace Zodiv::PGeometry {

// A joint's box in the joint's space, tied to a hierarchy matrix.
class PSkeletonJointBounds : public PBase {
    ZODIV_CLASS(PSkeletonJointBounds);

public:
    float m_min[3] = {0.0f, 0.0f, 0.0f};
    uint32_t m_hierarchyMatrixIndex = 0;
    float m_size[3] = {0.0f, 0.0f, 0.0f};
    uint32_t m_pad = 0;
};
static_assert(sizeof(PSkeletonJointBounds) == 32 && alignof(PSkeletonJointBounds) == 4);

class PMesh : public PBase {
    ZODIV_CLASS(PMesh);

public:
    PMesh() = default;
    // Deep: every array and name into storage of the copy's own.
    PMesh(const PMesh&) = default;
    PMesh& operator=(const PMesh&) = default;

    // The first hierarchy matrix with exactly that name (entries without text
    // never match); -1 for a null name or no match.
    int32_t findMatrix(const char* name) const;
    // Empties what the owner built: every array but the joint bounds, and the
    // material set. Borrowed storage is left alone.
    void clear();

    PArray<PMeshSegment, 8> m_meshSegments;
    PArray<PMatrix4> m_skeletonMatrices;               // by skeleton joint index
    PArray<PSkeletonJointBounds> m_skeletonBounds;
    PArray<PMatrix4> m_defaultPose;                    // by hierarchy matrix index
    PArray<PString, 8> m_matrixNames;                  // by hierarchy matrix index
    PArray<int32_t> m_matrixParents;                   // by hierarchy matrix index, -1 for a root
    PMaterialSet m_defaultMaterials;
};

// Member registration of joint bounds and meshes, once (the geometry module's start).
void RegisterMeshClasses();

}  // namespace Zodiv::PGeometry
