// Meshes: matrix lookup by name, emptying, and reflection.
#include "Geometry/ZodivMesh.h"

#include <cstring>

#include "Geometry/Base/ZodivGeometryDynamicDataBlock.h"

#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PGeometry {

ZODIV_CONCRETE_CLASS(PSkeletonJointBounds, PBase) {
    ZODIV_MEMBER(m_min, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_size, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_hierarchyMatrixIndex, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_pad, PCLASSMEMBER_HIDDEN);
}

ZODIV_CONCRETE_CLASS(PMesh, PBase) {
    ZODIV_MEMBER(m_meshSegments, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_skeletonMatrices, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_skeletonBounds, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_defaultPose, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_matrixNames, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_matrixParents, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_defaultMaterials, PCLASSMEMBER_HIDDEN);
    ZODIV_SCRIPT_METHOD(findMatrix);
}

// Searches the names in order and returns the index of the first exact, case-sensitive match, or
// -1 for a null name or no match. With names "root", "arm", "arm", asking for "arm" gives 1.
int32_t PMesh::findMatrix(const char* name) const {
    if (!name) return -1;
    for (uint32_t i = 0; i < m_matrixNames.getCount(); ++i) {
        const char* text = m_matrixNames[i].text();
        // An entry without text is skipped, because strcmp must not be handed a null pointer.
        if (text && std::strcmp(text, name) == 0) return int32_t(i);
    }
    return -1;
}

namespace {

// Empties an array: owned storage (and its elements) freed, borrowed storage forgotten.
template <class T, size_t A>
void Empty(PArray<T, A>& array) {
    // An array whose count is already zero is left exactly as it is, storage included.
    if (array.getCount() != 0) array.setArray(nullptr, 0);
}

}  // namespace

void PMesh::clear() {
    m_meshSegments.setArray(nullptr, 0);
    Empty(m_skeletonMatrices);
    Empty(m_defaultPose);
    Empty(m_matrixNames);
    Empty(m_matrixParents);
    // The set is a member of the mesh and stays; only the material array inside it is reset.
    m_defaultMaterials.m_materials.setStorage(nullptr, 0);
}

// The segment classes are registered first. The membersRegistered check lets a descriptor that
// another routine has already filled in appear here too.
void RegisterMeshClasses() {
    RegisterMeshSegmentClasses();
    for (PClassDescriptor* descriptor : {GetTypeDescriptor<PRendering::PMaterial>(), GetTypeDescriptor<PMaterialSet>(),
                                         GetTypeDescriptor<PSkeletonJointBounds>(), GetTypeDescriptor<PMesh>(),
                                         GetTypeDescriptor<PDynamicDataBlock>()})
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

}  // namespace Zodiv::PGeometry
