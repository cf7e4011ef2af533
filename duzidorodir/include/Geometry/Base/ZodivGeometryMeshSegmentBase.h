#pragma once
// The platform-neutral half of a mesh segment: the part of a mesh drawn with
// one material in one draw call. The Direct3D 11 half adds the vertex and
// index data blocks.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv::PGeometry {

// Primitive types handed to the draws: 0 and 5 points, 1 lines, 2 triangles,
// 3 a strip, 4 a fan (drawn as a strip); 6, the default, has no topology.
enum : int32_t {
    PPRIMITIVE_POINTS = 0,
    PPRIMITIVE_LINES = 1,
    PPRIMITIVE_TRIANGLES = 2,
    PPRIMITIVE_TRIANGLE_STRIP = 3,
    PPRIMITIVE_TRIANGLE_FAN = 4,
    PPRIMITIVE_NONE = 6,
};

// One bone slot of a segment: the pose of a hierarchy matrix times a skin matrix.
class PSkinBoneRemap : public PBase {
    ZODIV_CLASS(PSkinBoneRemap);

public:
    uint16_t m_hierarchyMatrixIndex = 0;
    uint16_t m_skeletonMatrixIndex = 0;
};
static_assert(sizeof(PSkinBoneRemap) == 4 && alignof(PSkinBoneRemap) == 2);

class PMeshSegmentBase : public PBase {
    ZODIV_CLASS(PMeshSegmentBase);

public:
    PMeshSegmentBase() = default;
    // The skin bones into storage of the copy's own; none when that fails.
    PMeshSegmentBase(const PMeshSegmentBase&) = default;
    PMeshSegmentBase& operator=(const PMeshSegmentBase&) = default;

    uint32_t m_materialIndex = 0;
    int32_t m_matrixIndex = -1;  // a hierarchy matrix of the mesh, -1 for none
    PArray<PSkinBoneRemap> m_skinBones;
    int32_t m_primitiveType = PPRIMITIVE_NONE;
};

}  // namespace Zodiv::PGeometry
