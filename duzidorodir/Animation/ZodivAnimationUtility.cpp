/*
 * Brings the animation module up and down: class registration first, then the key data types, then
 * the job pool, with a failure of either of the last two returned to the caller.
 */
#include "Animation/ZodivAnimationUtility.h"

#include "Animation/ZodivAnimatableComponent.h"
#include "Animation/ZodivAnimationBlender.h"
#include "Animation/ZodivAnimationController.h"
#include "Animation/ZodivAnimationDataSource.h"
#include "Animation/ZodivAnimationEvent.h"
#include "Animation/ZodivAnimationLoadChecks.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationSlotFilter.h"
#include "Animation/ZodivAnimationTimeController.h"

namespace Zodiv::PAnimation {

PUtilityAnimation::PUtilityAnimation() : PUtility("Animation") {}

PResult PUtilityAnimation::initialize() {
    RegisterTimeControllerClasses();
    RegisterDataSourceClasses();
    RegisterControllerClasses();
    RegisterBlenderClasses();
    RegisterEventClasses();
    RegisterSlotFilterClasses();
    RegisterAnimationDataClasses();
    RegisterNetworkClasses();
    RegisterAnimatableComponentClasses();
    RegisterAnimationLoadChecks();
    // A start-up that failed after this module is run again without a shut-down.
    PAnimationKeyDataType::UnregisterKeyDataTypes();
    // A failure here ends the start-up before the job pool is touched.
    if (const PResult result = PAnimationKeyDataType::RegisterKeyDataTypes(); result != PE_NOERR) return result;
    return PAnimationNetworkInstance::InitializeJobPool();
}

PResult PUtilityAnimation::terminate() {
    // Undone in the reverse order of initialize; the class registrations stay, and the result is
    // that of the key data types alone.
    PAnimationNetworkInstance::TerminateJobPool();
    return PAnimationKeyDataType::UnregisterKeyDataTypes();
}

}  // namespace Zodiv::PAnimation
