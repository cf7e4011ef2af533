#include "PostProcessing/ZodivPostProcessingUtility.h"

namespace Zodiv::PPostProcessing {

PUtilityPostProcessing::PUtilityPostProcessing() : PUtility("PostProcessing") {}

}  // namespace Zodiv::PPostProcessing
