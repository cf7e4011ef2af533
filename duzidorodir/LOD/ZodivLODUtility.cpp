/*
 * Runs the LOD class registration when the module's utility is initialized.
 */
#include "LOD/ZodivLODUtility.h"

#include "LOD/ZodivLODGroup.h"

namespace Zodiv::PLOD {

PUtilityLOD::PUtilityLOD() : PUtility("LOD") {}

PResult PUtilityLOD::initialize() {
    RegisterLODClasses();
    return PE_NOERR;
}

}  // namespace Zodiv::PLOD
