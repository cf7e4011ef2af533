// The rendering path's sample scene: one cluster with a camera, a directional
// light with its shadow caster, a ground, boxes and a skinned strip as mesh
// instances, written from generated geometry.
#include "SampleData.h"
#include "ZodivSceneWriter.h"

namespace sampledata {

void WriteSceneData(DataFolder& folder) {
    std::vector<uint8_t> file;
    if (zodivtools::WriteSceneCluster(zodivtools::MakeSampleScene(), file) != Zodiv::PE_NOERR) {
        folder.fail("Scene/SampleScene.clu");
        return;
    }
    folder.write("Scene/SampleScene.clu", file);
}

}  // namespace sampledata
