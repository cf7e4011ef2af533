/*
 * Registers the reflected geometry classes first, then the render data type descriptor, and then
 * the render data types themselves. Shutdown takes back only that last step, so class members stay
 * registered.
 */
#include "Geometry/ZodivGeometryUtility.h"

#include "Geometry/Base/ZodivGeometryDataBlockBase.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/Base/ZodivGeometryVertexStream.h"
#include "Geometry/ZodivDynamicMesh.h"
#include "Geometry/ZodivMesh.h"
#include "Geometry/ZodivShape.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"

namespace Zodiv::PGeometry {

PUtilityGeometry::PUtilityGeometry() : PUtility("Geometry") {}

PResult PUtilityGeometry::initialize() {
    for (PClassDescriptor* type : {GetTypeDescriptor<PDataBlockBase>(), GetTypeDescriptor<PIndexDataBlockBase>()}) {
        // A descriptor that already has its members is passed over, so a second initialize does
        // not register these two again.
        if (!type->membersRegistered()) type->registerMembers();
    }
    RegisterDataBlockClasses();
    RegisterGeometryClasses();
    RegisterMeshClasses();
    RegisterDynamicMeshClasses();
    if (!GetTypeDescriptor<PVertexStream>()->membersRegistered()) GetTypeDescriptor<PVertexStream>()->registerMembers();
    PType::registerType(GetRenderDataTypeDescriptor());
    RegisterRenderDataTypes();
    return PE_NOERR;
}

PResult PUtilityGeometry::terminate() {
    UnregisterRenderDataTypes();
    return PE_NOERR;
}

}  // namespace Zodiv::PGeometry
