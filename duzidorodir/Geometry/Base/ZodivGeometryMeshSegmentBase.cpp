/*
 * Registers the read-only members of mesh segments and of the bone remap entries that pair a
 * hierarchy matrix index with a skeleton one.
 */
#include "Geometry/Base/ZodivGeometryMeshSegmentBase.h"

namespace Zodiv::PGeometry {

ZODIV_CONCRETE_CLASS(PSkinBoneRemap, PBase) {
    ZODIV_MEMBER(m_hierarchyMatrixIndex, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_skeletonMatrixIndex, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PMeshSegmentBase, PBase) {
    ZODIV_MEMBER(m_materialIndex, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_matrixIndex, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_skinBones, PCLASSMEMBER_READ_ONLY);
    // Registered as an enumeration, with PPRIMITIVE_NONE passed along.
    ZODIV_ENUM_MEMBER(m_primitiveType, PPRIMITIVE_NONE, PCLASSMEMBER_READ_ONLY);
}

}  // namespace Zodiv::PGeometry
