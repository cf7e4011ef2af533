#pragma once
// The animation module's checks of loaded clusters.

namespace Zodiv::PAnimation {

// Refuses loaded clocks whose parents run in a loop, and data sources whose
// inputs or clocks do, or whose links leave the cluster.
void RegisterAnimationLoadChecks();

}  // namespace Zodiv::PAnimation
