#pragma once
// Dynamic-geometry objects into clusters: compiled modifier networks with
// their info packets, network instances with morph weights, meshes driven by
// networks, their dynamic mesh instances and attach points.
#include <cstdint>
#include <vector>

#include "ZodivClusterWriter.h"
#include "ZodivModifierNetworkCompiler.h"

namespace zodivtools {

// The packet (a header-class list) and the network; the network's list.
Zodiv::PResult AddModifierNetwork(PClusterWriter& writer, const PCompiledModifierNetwork& network,
                                  uint32_t* networkList);

// A network instance of the network in networkList: per modifier, morph
// weights (a user data object) or none (an empty entry), and persistent
// state of the network's size. The instance's list.
Zodiv::PResult AddModifierNetworkInstance(PClusterWriter& writer, uint32_t networkList,
                                          const PCompiledModifierNetwork& network,
                                          const std::vector<std::vector<float>>& weights, uint32_t* instanceList);

}  // namespace zodivtools
