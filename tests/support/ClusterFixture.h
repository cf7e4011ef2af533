#pragma once
// Small cluster files for the suites and fuzz targets that load packages:
// one class with one value, written by the cluster writer.
#include <cstdint>
#include <vector>

namespace Zodiv {
class PCluster;
}
namespace Zodiv::PGeometry {
class PMesh;
}
namespace Zodiv::PRendering {
class PEffectVariant;
class PMeshInstance;
}

namespace testsupport {

// The engine started as the game starts it; once per process.
void StartClusterLoading();
// A cluster file holding one object with the value.
std::vector<uint8_t> MakeClusterFile(int32_t value, bool otherByteOrder = false);
// The value of the cluster's object; -1 when it holds none.
int32_t ClusterValue(const Zodiv::PCluster* cluster);
// One instance of the mesh placed in the cluster, with a set of one material
// of the variant; null when the cluster cannot take them.
Zodiv::PRendering::PMeshInstance* PlaceMeshOnce(Zodiv::PCluster& cluster, Zodiv::PGeometry::PMesh* mesh,
                                                Zodiv::PRendering::PEffectVariant& variant);

}  // namespace testsupport
