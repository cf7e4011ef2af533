// The rendering path's sample scene: one cluster with a camera, a directional
// light with its shadow caster, a ground, boxes and a skinned strip as mesh
// instances, written from generated geometry, and the lit effect their
// materials import, in a cluster of its own. The effect's cluster loads
// first: the scene's imports resolve to the variant it publishes. The
// strip's locomotion (gait and idle clips, their set, a character
// configuration) is a cluster of its own, and so is the walled floor of the
// hit tests' arena.
#include "Engine/ZodivEngine.h"
#include "SampleData.h"
#include "StageCollisionWriter.h"
#include "ZodivAnimationWriter.h"
#include "ZodivEffectWriter.h"
#include "ZodivSceneWriter.h"

namespace sampledata {

void WriteSceneData(DataFolder& folder) {
    // Objects are laid out as the engine's reflection describes them: the
    // engine runs while the clusters are written.
    std::vector<uint8_t> effect, scene, locomotion, arena;
    const bool started = Zodiv::InitializeEngine() == Zodiv::PE_NOERR;
    const bool effectWritten = started && zodivtools::WriteLitEffectCluster(effect) == Zodiv::PE_NOERR;
    const bool sceneWritten =
        started && zodivtools::WriteSceneCluster(zodivtools::MakeSampleScene(), scene) == Zodiv::PE_NOERR;
    const bool locomotionWritten =
        started && zodivtools::WriteCharacterAnimationCluster(zodivtools::MakeStripCharacterAnimation(), locomotion) ==
                       Zodiv::PE_NOERR;
    const bool arenaWritten = started && kzrtools::WriteStageCollision(kzrtools::HitArenaSurfaces(), arena) == Zodiv::PE_NOERR;
    Zodiv::TerminateEngine();
    if (effectWritten) {
        folder.write("Effects/LitEffect.clu", effect);
    } else {
        folder.fail("Effects/LitEffect.clu");
    }
    if (sceneWritten) {
        folder.write("Scene/SampleScene.clu", scene);
    } else {
        folder.fail("Scene/SampleScene.clu");
    }
    // The walled floor on which hit tests stage their fights.
    if (arenaWritten) {
        folder.write("Stage/HitArena.clu", arena);
    } else {
        folder.fail("Stage/HitArena.clu");
    }
    if (locomotionWritten) {
        folder.write("Scene/StripLocomotion.clu", locomotion);
    } else {
        folder.fail("Scene/StripLocomotion.clu");
    }
}

}  // namespace sampledata
