#pragma once
// The draw fuzz target's input: a block of setter choices, then a cluster
// that holds an effect variant and materials of it (the lit effect's cluster
// with its material, as the game's shader clusters are written).
#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

// Bytes of setter choices in front of the cluster: each setter call takes
// eight (which material, which parameter, which setter, and a value).
inline constexpr size_t DRAW_CHOICE_BYTES = 64;

}  // namespace fuzzsupport
