#include "Inputs/ZodivInputsUtility.h"

namespace Zodiv::PInputs {

PUtilityInputs::PUtilityInputs() : PUtility("Inputs") {}

}  // namespace Zodiv::PInputs
