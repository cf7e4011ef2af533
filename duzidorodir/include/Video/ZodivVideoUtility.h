#pragma once
// The engine module "Video": movie playback.
#include "ZodivUtility.h"

namespace Zodiv::PVideo {

class PUtilityVideo : public PUtility {
public:
    PUtilityVideo();
};

}  // namespace Zodiv::PVideo
