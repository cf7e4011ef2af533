// The post-processing module: its pass types, its cluster, start-up and shut-down.
#include "PostProcessing/ZodivPostProcessingUtility.h"

#include "PostProcessing/ZodivPostEffect.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Serialization/ZodivCluster.h"

namespace Zodiv::PPostProcessing {

namespace {

using PRendering::PSceneRenderPassType;

// Declared in the system, so registered before any module starts; in the
// order of PPostEffectPass.
PSceneRenderPassType s_passTypes[] = {
    {"CalculateFocusDistance", false},
    {"DownsampleColorBuffer", false},
    {"GaussianBlur", false},
    {"FullDofGPU", false},
    {"RenderRGBL", false},
    {"RenderFXAA", false},
    {"Cel", false},
    {"CompositeToScreen", false},
    {"CompositeToScreenTiled", false},
    {"GenerateLightingTiled", false},
    {"GenerateLightingInstantLightsTiled", false},
    {"RenderDirectionalLight", false},
    {"RenderPointLight", false},
    {"RenderSpotLight", false},
    {"GenerateGlowBuffer", false},
    {"RenderGaussianBlurX", false},
    {"RenderGaussianBlurY", false},
    {"RenderGaussianBlurYComposite", false},
    {"RenderGaussianBlurYCompositeCombine", false},
    {"GenerateVelocityBuffer", false},
    {"RenderCameraMotionBlur", false},
    {"RenderMotionBlur", false},
    {"ScreenSpaceReflectionPrePass", false},
    {"DownsampleScreenSpaceReflectionDepth", false},
    {"RenderScreenSpaceReflection", false},
    {"CompositeScreenSpaceReflection", false},
};
static_assert(sizeof(s_passTypes) / sizeof(s_passTypes[0]) == uint32_t(PPostEffectPass::Count));

// Built before main, destroyed at exit, after the module's shut-down emptied it.
[[maybe_unused]] PCluster& s_builtBeforeMain = GetPostProcessingCluster();

}  // namespace

PSceneRenderPassType& GetPostEffectPassType(PPostEffectPass pass) { return s_passTypes[uint32_t(pass)]; }

PCluster& GetPostProcessingCluster() {
    static PCluster s_cluster;
    return s_cluster;
}

PUtilityPostProcessing::PUtilityPostProcessing() : PUtility("PostProcessing") {}

PResult PUtilityPostProcessing::initialize() {
    RegisterPostProcessingClasses();
    return PE_NOERR;
}

PResult PUtilityPostProcessing::terminate() {
    GetPostProcessingCluster().destroyAllInstanceLists();
    return PE_NOERR;
}

}  // namespace Zodiv::PPostProcessing
