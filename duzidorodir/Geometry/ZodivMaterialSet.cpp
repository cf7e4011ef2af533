/*
 * Describes the material set to reflection: its material array as a hidden member, and three
 * methods callable from scripts.
 */
#include "Geometry/ZodivMaterialSet.h"

#include "Scripting/ZodivScriptingCaller.h"

namespace Zodiv::PGeometry {

ZODIV_CONCRETE_CLASS(PMaterialSet, PBase) {
    ZODIV_MEMBER(m_materials, PCLASSMEMBER_HIDDEN);
    ZODIV_SCRIPT_METHOD(setMaterial);
    ZODIV_SCRIPT_METHOD(getMaterial);
    ZODIV_SCRIPT_METHOD(getMaterialCount);
}

}  // namespace Zodiv::PGeometry
