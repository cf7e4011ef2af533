#include "Scripting/ZodivScriptingUtility.h"

namespace Zodiv::PScripting {

PUtilityScripting::PUtilityScripting() : PUtility("Scripting") {}

}  // namespace Zodiv::PScripting
