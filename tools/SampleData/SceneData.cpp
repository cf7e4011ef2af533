// The rendering path's sample scene: one cluster with a camera, a directional
// light with its shadow caster, a ground, boxes and a skinned strip as mesh
// instances, written from generated geometry.
#include "Engine/ZodivEngine.h"
#include "SampleData.h"
#include "ZodivSceneWriter.h"

namespace sampledata {

void WriteSceneData(DataFolder& folder) {
    // Objects are laid out as the engine's reflection describes them: the
    // engine runs while the cluster is written.
    std::vector<uint8_t> file;
    const bool written = Zodiv::InitializeEngine() == Zodiv::PE_NOERR &&
                         zodivtools::WriteSceneCluster(zodivtools::MakeSampleScene(), file) == Zodiv::PE_NOERR;
    Zodiv::TerminateEngine();
    if (!written) {
        folder.fail("Scene/SampleScene.clu");
        return;
    }
    folder.write("Scene/SampleScene.clu", file);
}

}  // namespace sampledata
