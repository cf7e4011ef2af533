#include "Animation/ZodivAnimationUtility.h"

namespace Zodiv::PAnimation {

PUtilityAnimation::PUtilityAnimation() : PUtility("Animation") {}

}  // namespace Zodiv::PAnimation
