#pragma once
// The engine module "OccluderGeometry": occluder classes and the occluder cube.
#include "ZodivUtility.h"

namespace Zodiv {
class PAssetReference;
class PCluster;
}

namespace Zodiv::POccluderGeometry {

class PUtilityOccluderGeometry : public PUtility {
public:
    PUtilityOccluderGeometry();
    // Registers the occluder classes, builds the unit cube and publishes it
    // as "Occluder Cube"; 9 when the build or the publication fails.
    PResult initialize() override;
    // Destroys what initialise made, the module's cluster with it.
    PResult terminate() override;

    PCluster* getCluster() const { return m_cluster; }
    PAssetReference* getCubeReference() const { return m_cubeReference; }

private:
    // Made by initialise: a cluster that outlived the reflection at process
    // exit would destroy its objects through class records already gone.
    PCluster* m_cluster = nullptr;
    PAssetReference* m_cubeReference = nullptr;
};

}  // namespace Zodiv::POccluderGeometry
