#include "Scene/ZodivSceneUtility.h"

#include "Scene/ZodivSceneRegistration.h"

namespace Zodiv::PScene {

PUtilityScene::PUtilityScene() : PUtility("Scene") {}

PResult PUtilityScene::initialize() {
    RegisterSceneClasses();
    return PE_NOERR;
}

}  // namespace Zodiv::PScene
