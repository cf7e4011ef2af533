#include "Animation/ZodivAnimationUtility.h"

#include "Animation/ZodivAnimationDataSource.h"
#include "Animation/ZodivAnimationTimeController.h"

namespace Zodiv::PAnimation {

PUtilityAnimation::PUtilityAnimation() : PUtility("Animation") {}

PResult PUtilityAnimation::initialize() {
    RegisterTimeControllerClasses();
    RegisterDataSourceClasses();
    return PE_NOERR;
}

}  // namespace Zodiv::PAnimation
