#pragma once
// Finding a cluster of a package slot by entry name or by index.
#include <cstdint>

class CCatAssetManager;

namespace Zodiv {
class PCluster;
}

// With a name, the k-th cluster of the type whose entry is named like it;
// without one, the cluster of the type at index k. Null when the manager,
// slot or cluster is missing.
Zodiv::PCluster* FindAssetObject(CCatAssetManager* manager, int32_t package, const char* name, int32_t k,
                                 int32_t type);
