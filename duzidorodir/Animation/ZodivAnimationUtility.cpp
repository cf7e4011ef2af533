#include "Animation/ZodivAnimationUtility.h"

#include "Animation/ZodivAnimationController.h"
#include "Animation/ZodivAnimationDataSource.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationTimeController.h"

namespace Zodiv::PAnimation {

PUtilityAnimation::PUtilityAnimation() : PUtility("Animation") {}

PResult PUtilityAnimation::initialize() {
    RegisterTimeControllerClasses();
    RegisterDataSourceClasses();
    RegisterControllerClasses();
    RegisterAnimationDataClasses();
    // A start-up that failed after this module is run again without a shut-down.
    PAnimationKeyDataType::UnregisterKeyDataTypes();
    return PAnimationKeyDataType::RegisterKeyDataTypes();
}

PResult PUtilityAnimation::terminate() {
    return PAnimationKeyDataType::UnregisterKeyDataTypes();
}

}  // namespace Zodiv::PAnimation
