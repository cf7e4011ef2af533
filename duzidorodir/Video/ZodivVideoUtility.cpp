/*
 * Constructs the video utility, giving its base the name "Video".
 */
#include "Video/ZodivVideoUtility.h"

namespace Zodiv::PVideo {

PUtilityVideo::PUtilityVideo() : PUtility("Video") {}

}  // namespace Zodiv::PVideo
