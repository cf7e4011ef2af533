#pragma once
// The engine module "Scene": scene nodes.
#include "ZodivUtility.h"

namespace Zodiv::PScene {

class PUtilityScene : public PUtility {
public:
    PUtilityScene();
    // Registers the scene classes.
    PResult initialize() override;
};

}  // namespace Zodiv::PScene
