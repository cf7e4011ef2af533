#pragma once
// The writer of the particle-effect kit's effect descriptions, for tests
// and the sample data.
#include <cstdint>
#include <vector>

#include "effectkit/EffectDescription.h"

namespace tools::effectkit {

std::vector<uint8_t> WriteEffectDescription(const platform::effectkit::EffectDescription& effect);

}  // namespace tools::effectkit
