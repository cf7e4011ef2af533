#pragma once
// The kit effects of the characters' long-lived looks (angry glow, berserk
// and transformation auras, hand lights, death fire, severed and recovery
// blood, ring glow, brake smoke, weapon charges) and of the whip's strike,
// for the resident effect package. They draw with the disposable package's
// "effect00", "effect14", "spark" and "blood_00" textures.
#include <vector>

#include "effectkit/EffectDescription.h"

namespace sampledata {

void AddLookEffects(std::vector<platform::effectkit::EffectDescription>& effects);

}  // namespace sampledata
