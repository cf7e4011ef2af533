#pragma once
// The engine module "OccluderGeometry": occluder classes and the occluder cube.
#include "Serialization/ZodivCluster.h"
#include "ZodivUtility.h"

namespace Zodiv {
class PAssetReference;
}

namespace Zodiv::POccluderGeometry {

class PUtilityOccluderGeometry : public PUtility {
public:
    PUtilityOccluderGeometry();
    // Registers the occluder classes, builds the unit cube and publishes it
    // as "Occluder Cube"; 9 when the build or the publication fails.
    PResult initialize() override;
    // Destroys what initialise made.
    PResult terminate() override;

    PCluster* getCluster() { return &m_cluster; }
    PAssetReference* getCubeReference() const { return m_cubeReference; }

private:
    PCluster m_cluster;
    PAssetReference* m_cubeReference = nullptr;
};

}  // namespace Zodiv::POccluderGeometry
