#include "Animation/ZodivAnimationUtility.h"

#include "Animation/ZodivAnimationTimeController.h"

namespace Zodiv::PAnimation {

PUtilityAnimation::PUtilityAnimation() : PUtility("Animation") {}

PResult PUtilityAnimation::initialize() {
    RegisterTimeControllerClasses();
    return PE_NOERR;
}

}  // namespace Zodiv::PAnimation
