/*
 * Registers the modifier types and the built-in modifier codes at start-up, and removes the codes
 * at shutdown. The types go in before the codes, and only the codes can make initialize fail.
 * terminate leaves the types registered.
 */
#include "DynamicGeometry/ZodivDynamicGeometryUtility.h"

#include "DynamicGeometry/ZodivModifierCodes.h"
#include "DynamicGeometry/ZodivModifierNetwork.h"
#include "DynamicGeometry/ZodivModifierNetworkDynamicMesh.h"

namespace Zodiv::PDynamicGeometry {

PUtilityDynamicGeometry::PUtilityDynamicGeometry() : PUtility("DynamicGeometry") {}

void RegisterDynamicGeometryClasses() {
    PType::registerType(GetModifierDescriptor());
    RegisterMorphWeightsClass();
    RegisterModifierNetworkClasses();
    RegisterModifierNetworkMeshClasses();
}

PResult PUtilityDynamicGeometry::initialize() {
    RegisterDynamicGeometryClasses();
    return RegisterModifierCodes();
}

PResult PUtilityDynamicGeometry::terminate() {
    UnregisterModifierCodes();
    return PE_NOERR;
}

}  // namespace Zodiv::PDynamicGeometry
