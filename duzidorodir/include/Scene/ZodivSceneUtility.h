#pragma once
// The engine module "Scene": scene nodes.
#include "ZodivUtility.h"

namespace Zodiv::PScene {

class PUtilityScene : public PUtility {
public:
    PUtilityScene();
};

}  // namespace Zodiv::PScene
