/*
 * Registers the members of the material and material set descriptors, passing over a descriptor
 * that already has them.
 */
#include "Geometry/ZodivMeshClasses.h"

#include "Geometry/ZodivMaterialSet.h"

namespace Zodiv::PGeometry {

void RegisterMeshClasses() {
    for (PClassDescriptor* descriptor : {GetTypeDescriptor<PRendering::PMaterial>(), GetTypeDescriptor<PMaterialSet>()})
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

}  // namespace Zodiv::PGeometry
