/*
 * Constructs the scene utility, passing the name "Scene" to its base.
 */
#include "Scene/ZodivSceneUtility.h"

namespace Zodiv::PScene {

PUtilityScene::PUtilityScene() : PUtility("Scene") {}

}  // namespace Zodiv::PScene
