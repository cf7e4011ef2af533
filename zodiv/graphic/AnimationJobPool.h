#pragma once
// The animation system's job records for a whole run: a static pool that the
// root boot task hands to the engine, so that evaluations do not go to the
// heap for their records until more are in flight at once than it holds.
#include <cstdint>

namespace vor::zodiv {

constexpr uint32_t ANIMATION_JOB_POOL_SIZE = 1500;

// Installs the static pool as the animation system's job records, none in
// use; again, it adds nothing. False before the animation module is up.
bool InstallAnimationJobPool();

}  // namespace vor::zodiv
