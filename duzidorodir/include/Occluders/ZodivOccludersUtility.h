#pragma once
// The engine module "OccluderGeometry": occluder classes and the occluder cube.
#include "ZodivUtility.h"

namespace Zodiv::POccluderGeometry {

class PUtilityOccluderGeometry : public PUtility {
public:
    PUtilityOccluderGeometry();
};

}  // namespace Zodiv::POccluderGeometry
