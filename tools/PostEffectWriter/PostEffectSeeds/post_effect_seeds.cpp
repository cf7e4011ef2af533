// post_effect_seeds: writes the post effects' effect clusters and a
// post-effect objects cluster, each in both byte orders, into a folder: seeds
// that join the cluster loader's fuzz corpus.
//   post_effect_seeds <folder>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "ZodivSeedFolder.h"
#include "ZodivPostEffectWriter.h"

// Exits with 2 for a wrong argument count and 1 when the engine does not start; otherwise the exit
// code is whatever WriteSeedFolder returns.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: post_effect_seeds <folder>\n");
        return 2;
    }
    // This has to come before the loops: the deferred lighting cluster reads scene-wide
    // definitions, which are null before rendering started.
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        std::fprintf(stderr, "post_effect_seeds: the engine did not start\n");
        return 1;
    }
    using zodivtools::PostEffectShader;
    const std::pair<const char*, PostEffectShader> effects[] = {{"post_effect_dof", PostEffectShader::DepthOfField},
                                                                {"post_effect_motion_blur", PostEffectShader::MotionBlur},
                                                                {"post_effect_fxaa", PostEffectShader::FXAA},
                                                                {"post_effect_cel", PostEffectShader::CelShading},
                                                                {"post_effect_glow", PostEffectShader::Glow},
                                                                {"post_effect_ssr", PostEffectShader::ScreenSpaceReflection},
                                                                {"post_effect_deferred", PostEffectShader::DeferredLighting}};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const bool swapped : {false, true}) {
        // The suffix keeps the two byte orders apart in one folder. Seven effects and one objects
        // cluster, each written twice, make 16 entries, such as post_effect_fxaa and
        // post_effect_fxaa_swapped.
        const std::string order = swapped ? "_swapped" : "";
        for (const auto& [name, effect] : effects) {
            std::vector<uint8_t> bytes;
            zodivtools::WritePostEffectCluster(effect, bytes, swapped);
            // The buffer is declared inside the loop, so moving it out here leaves nothing behind
            // for the next effect.
            files.emplace_back(name + order, std::move(bytes));
        }
        std::vector<uint8_t> objects;
        zodivtools::WritePostEffectObjectsCluster(objects, swapped);
        files.emplace_back("post_effect_objects" + order, std::move(objects));
    }
    // The entries own their names and bytes, so the folder can be written after the engine has
    // stopped.
    Zodiv::TerminateEngine();
    return zodivtools::WriteSeedFolder("post_effect_seeds", argv[1], files);
}
