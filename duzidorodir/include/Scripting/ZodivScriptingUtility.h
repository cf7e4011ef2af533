#pragma once
// The engine module "Scripting": script classes and the built-in Lua libraries.
#include "ZodivUtility.h"

namespace Zodiv::PScripting {

class PUtilityScripting : public PUtility {
public:
    PUtilityScripting();
};

}  // namespace Zodiv::PScripting
