#pragma once
// The engine module "Scripting": registers the script classes and the Lua
// libraries "math", "bit32", "string" and "coroutine"; terminating frees that list.
#include "ZodivUtility.h"

namespace Zodiv::PScripting {

class PUtilityScripting : public PUtility {
public:
    PUtilityScripting();
    PResult initialize() override;
    PResult terminate() override;
};

}  // namespace Zodiv::PScripting
