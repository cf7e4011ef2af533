// Post-effect objects and the effects' shaders in clusters: both byte
// orders load, a loaded effect list and its effects are made ready, and cut
// files are refused.
#include <gtest/gtest.h>

#include "PostEffectTestSupport.h"
#include "PostProcessing/ZodivCelShading.h"
#include "PostProcessing/ZodivDepthOfField.h"
#include "PostProcessing/ZodivFXAA.h"
#include "PostProcessing/ZodivMotionBlur.h"
#include "PostProcessing/ZodivDeferredLighting.h"
#include "PostProcessing/ZodivGlow.h"
#include "PostProcessing/ZodivPostEffectClasses.h"
#include "PostProcessing/ZodivScreenSpaceReflection.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingShaderParameter.h"

namespace {

using namespace postfxtest;

class PostEffectClusters : public PostEffectDevice {};

// What one effect's cluster must contain. The test compares counts as well as entries, so a list
// that misses something fails just as one with something too many does.
struct EffectCase {
    PostEffectShader m_effect;
    std::vector<PPostEffectPass> m_passes;
    std::vector<const char*> m_parameters;
};

// A pass or parameter added to an effect has to be added here too. Order doesn't matter, since
// passes are found by type and parameters by name, but a name listed twice would raise the count
// and fail.
const EffectCase s_effects[] = {
    {PostEffectShader::DepthOfField,
     {PPostEffectPass::CalculateFocusDistance, PPostEffectPass::DownsampleColorBuffer, PPostEffectPass::GaussianBlur,
      PPostEffectPass::FullDofGPU},
     {"ColorBuffer", "DownsampledColorBuffer", "BlurredColorBuffer", "DepthBuffer", "FocusBuffer",
      "GaussianBlurWeights", "GaussianBlurOffsets", "JitterSamples", "JitterSampleDistances", "JitterSampleWeights",
      "FocusPlaneDistance", "FocusRange", "FocusBlurRange", "PointClampSampler", "LinearClampSampler"}},
    {PostEffectShader::MotionBlur,
     {PPostEffectPass::GenerateVelocityBuffer, PPostEffectPass::RenderMotionBlur,
      PPostEffectPass::RenderCameraMotionBlur},
     {"ColorBuffer", "DepthBuffer", "VelocityBuffer", "VelocityScale", "ViewToPreviousViewProjection",
      "ObjectViewToPreviousViewProjection", "PointClampSampler", "LinearClampSampler"}},
    {PostEffectShader::FXAA,
     {PPostEffectPass::RenderRGBL, PPostEffectPass::RenderFXAA},
     {"ColorBuffer", "InvColorBufferSize", "PointClampSampler", "LinearClampSampler"}},
    {PostEffectShader::CelShading,
     {PPostEffectPass::Cel},
     {"LineThickness", "Threshold", "Gamma", "CelColor", "EdgeColor", "InvProjXY", "ColorBuffer", "PointClampSampler",
      "LinearClampSampler"}},
    {PostEffectShader::Glow,
     {PPostEffectPass::GenerateGlowBuffer, PPostEffectPass::RenderGaussianBlurX, PPostEffectPass::RenderGaussianBlurY,
      PPostEffectPass::RenderGaussianBlurYComposite, PPostEffectPass::RenderGaussianBlurYCompositeCombine},
     {"GlowBuffer", "ColorBuffer", "GaussianOutputScale", "GaussianBlurBufferSize", "UvScaleBias", "LuminanceThreshold",
      "LuminanceScale", "PointClampSampler", "LinearClampSampler"}},
    {PostEffectShader::ScreenSpaceReflection,
     {PPostEffectPass::ScreenSpaceReflectionPrePass, PPostEffectPass::DownsampleScreenSpaceReflectionDepth,
      PPostEffectPass::RenderScreenSpaceReflection, PPostEffectPass::CompositeScreenSpaceReflection},
     {"ColorBuffer", "DepthBuffer", "DownsampledDepthBuffer", "NormalDepthBuffer", "ResultBuffer", "MinReflectionDirZ",
      "MarchStepFactor", "PointClampSampler", "LinearClampSampler"}},
    {PostEffectShader::DeferredLighting,
     {PPostEffectPass::CompositeToScreen, PPostEffectPass::CompositeToScreenTiled,
      PPostEffectPass::GenerateLightingTiled, PPostEffectPass::GenerateLightingInstantLightsTiled,
      PPostEffectPass::RenderDirectionalLight, PPostEffectPass::RenderPointLight, PPostEffectPass::RenderSpotLight},
     {"NormalDepthBuffer", "DepthBuffer", "DeferredWorldTransform", "InvProjXY", "FogCoefficients", "FogColor",
      "PointClampSampler", "ShadowMapSampler", "ColorBuffer", "ShadowBuffer", "LightBuffer", "DeferredPos",
      "DeferredDir", "DeferredColor", "DeferredSpotAngles", "DeferredAttenParams", "DeferredShadowMask",
      "DeferredAmbientColor", "DeferredLightConstantBuffer", "DeferredDirectionalLightConstantBuffer",
      "DeferredInstantLights", "NumDeferredLights", "NumDeferredDirectionalLights", "LightingOutputBuffer",
      "RWLightingOutputBuffer", "RWScatteredLightingOutputBuffer", "DeferredInstantIntensity",
      "DeferredInstantScatteringIntensity", "DeferredLightCount", "InstantLightColorBuffer"}},
};

TEST_F(PostEffectClusters, EffectClustersLoadInBothByteOrdersWithExactlyTheirPassesAndParameters) {
    for (const EffectCase& c : s_effects) {
        for (const bool swapped : {false, true}) {
            // One number for both loop variables: odd means swapped, even means not, and half of
            // it, rounded down, is the effect's enum value.
            SCOPED_TRACE(int(c.m_effect) * 2 + swapped);
            std::vector<uint8_t> file;
            ASSERT_EQ(zodivtools::WritePostEffectCluster(c.m_effect, file, swapped), PE_NOERR);
            // A new cluster for each round, so that FirstOf() can't find an object of the case
            // before.
            PCluster cluster;
            ASSERT_EQ(LoadCluster(file, cluster), PE_NOERR);
            const PEffectVariant* variant = FirstOf<PEffectVariant>(cluster);
            ASSERT_NE(variant, nullptr);
            // Equal counts plus a successful lookup of each listed pass rule out extra passes; the
            // parameters below are checked the same way.
            EXPECT_EQ(variant->m_sceneRenderPasses.getCount(), c.m_passes.size());
            for (PPostEffectPass pass : c.m_passes) {
                EXPECT_NE(variant->findSceneRenderPass(&GetPostEffectPassType(pass)), nullptr) << int(pass);
            }
            EXPECT_EQ(variant->m_tweakableShaderParameterDefinitions.getCount(), c.m_parameters.size());
            for (const char* name : c.m_parameters) {
                const PShaderParameterDefinition* definition = FindShaderParameter(variant, name);
                ASSERT_NE(definition, nullptr) << name;
                // Values are written at these offsets in the material's parameter buffer, so an
                // offset that differs from the tool's would put a value in the wrong place.
                EXPECT_EQ(definition->m_bufferLoc.m_offset, zodivtools::PostEffectParameterOffset(c.m_effect, name));
            }
            const PMaterial* material = FirstOf<PMaterial>(cluster);
            ASSERT_NE(material, nullptr);
            // The load has to restore the reference between the two objects, so that it leads to
            // the variant found in this very cluster.
            EXPECT_EQ(material->m_effectVariant, variant);
            EXPECT_EQ(material->m_parameterBuffer->m_parameterBufferSize,
                      zodivtools::PostEffectMaterialSize(c.m_effect));
            cluster.destroyAllInstanceLists();
        }
    }
}

TEST_F(PostEffectClusters, LoadedEffectObjectsAreMadeReadyAndListed) {
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        std::vector<uint8_t> file;
        ASSERT_EQ(zodivtools::WritePostEffectObjectsCluster(file, swapped), PE_NOERR);
        PCluster cluster;
        ASSERT_EQ(LoadCluster(file, cluster), PE_NOERR);
        PPostEffectManager* manager = FirstOf<PPostEffectManager>(cluster);
        ASSERT_NE(manager, nullptr);
        // An ASSERT, since the indexes and casts below depend on three effects being there, in the
        // order depth of field, FXAA, motion blur.
        ASSERT_EQ(manager->m_postEffects.getCount(), 3u);
        EXPECT_EQ(manager->getObjectType(0), GetTypeDescriptor<PDepthOfField>());
        EXPECT_EQ(manager->getObjectType(1), GetTypeDescriptor<PFXAA>());
        EXPECT_EQ(manager->getObjectType(2), GetTypeDescriptor<PMotionBlur>());
        // Index 3 is one past the last effect; both getters answer null there instead of reading
        // beyond the array.
        EXPECT_EQ(manager->getPostEffect(3), nullptr);
        EXPECT_EQ(manager->getObjectType(3), nullptr);

        auto* depthOfField = static_cast<PDepthOfField*>(manager->m_postEffects[0]);
        // Compared exactly: in the swapped round, a float whose bytes were left in file order
        // would not match the tool's constant.
        EXPECT_EQ(depthOfField->m_focusPlaneDistance, zodivtools::SAMPLE_FOCUS_PLANE_DISTANCE);
        EXPECT_EQ(depthOfField->m_focusRange, 2.0f);
        // Switched off in the file, yet the loop below expects it to be initialized like the
        // others: being made ready doesn't depend on m_enabled.
        EXPECT_FALSE(manager->m_postEffects[1]->m_enabled);
        EXPECT_EQ(static_cast<PMotionBlur*>(manager->m_postEffects[2])->m_velocityScale,
                  zodivtools::SAMPLE_VELOCITY_SCALE);
        // Each effect with work targets was initialized to the screen on load.
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(manager->m_postEffects[i]->m_initialized) << i;
            EXPECT_EQ(manager->m_postEffects[i]->getWidth(), WIDTH) << i;
        }
        EXPECT_NE(depthOfField->m_focusTarget, nullptr);
        // Looked up in the cluster directly, since it is not among the manager's three effects.
        // Its values are loaded, but m_initialized stays false; a first render() would set it.
        const auto* occlusion = FirstOf<PScreenSpaceAmbientOcclusion>(cluster);
        ASSERT_NE(occlusion, nullptr);
        EXPECT_EQ(occlusion->m_values[1], 0.7f);
        EXPECT_FALSE(occlusion->m_initialized);
        const auto* cel = FirstOf<PCelShading>(cluster);
        ASSERT_NE(cel, nullptr);
        EXPECT_EQ(cel->m_lineThickness, zodivtools::SAMPLE_LINE_THICKNESS);
        EXPECT_EQ(cel->m_edgeColor.getX(), 0.0f);
        EXPECT_EQ(cel->m_classDescriptor, GetTypeDescriptor<PCelShading>());
        EXPECT_FALSE(cel->m_initialized);  // no targets: nothing to make ready
        // Glow, reflection and lighting are made ready at once, with their values.
        const auto* glow = FirstOf<PGlow>(cluster);
        ASSERT_NE(glow, nullptr);
        EXPECT_EQ(glow->m_glowAmountScale, zodivtools::SAMPLE_GLOW_AMOUNT_SCALE);
        EXPECT_TRUE(glow->m_initialized);
        EXPECT_NE(glow->m_glowTarget, nullptr);
        const auto* reflection = FirstOf<PScreenSpaceReflection>(cluster);
        ASSERT_NE(reflection, nullptr);
        EXPECT_EQ(reflection->m_marchStepFactor, zodivtools::SAMPLE_MARCH_STEP_FACTOR);
        EXPECT_NE(reflection->m_reflectionTarget, nullptr);
        const auto* lighting = FirstOf<PDeferredLighting>(cluster);
        ASSERT_NE(lighting, nullptr);
        EXPECT_EQ(lighting->m_fogAmount, zodivtools::SAMPLE_FOG_AMOUNT);
        EXPECT_EQ(lighting->m_fogDistance, 100.0f);
        EXPECT_EQ(lighting->m_targetSetKind, 3u);
        EXPECT_EQ(lighting->getWidth(), WIDTH);
        EXPECT_EQ(lighting->m_classDescriptor, GetTypeDescriptor<PDeferredLighting>());
        // The load made targets for these effects. The render thread has to be done before the
        // lists that hold the objects are destroyed.
        m_renderer.waitForRenderThread();
        cluster.destroyAllInstanceLists();
    }
}

// A finished cluster absorbed into an unfinished one is finished again with
// it: its effects are ready already and keep their targets and triangle,
// instead of making new ones in the post-processing cluster beside the old.
TEST_F(PostEffectClusters, AnEffectFinishedTwiceKeepsItsTargets) {
    // Counts the instance lists of the shared post-processing cluster, where effects put the
    // targets and the triangle they make on load. A second set would raise this number, which
    // comparing the effect's pointers alone might not reveal.
    auto lists = [] {
        uint32_t count = 0;
        PCluster& shared = GetPostProcessingCluster();
        for (PInstanceList* list = shared.firstInstanceList(); list; list = shared.nextInstanceList(list)) ++count;
        return count;
    };
    std::vector<uint8_t> objects, effect;
    ASSERT_EQ(zodivtools::WritePostEffectObjectsCluster(objects, false), PE_NOERR);
    ASSERT_EQ(zodivtools::WritePostEffectCluster(PostEffectShader::FXAA, effect), PE_NOERR);
    PCluster inner;
    // The helper reads and finishes the cluster, so the effects of inner have their targets before
    // the merge.
    ASSERT_EQ(LoadCluster(objects, inner), PE_NOERR);
    const auto* depthOfField = FirstOf<PDepthOfField>(inner);
    ASSERT_NE(depthOfField, nullptr);
    const PRenderTarget* focus = depthOfField->m_focusTarget;
    const void* triangle = depthOfField->m_fullScreenTriangle;
    ASSERT_NE(focus, nullptr);
    // Taken after the first load, so the targets made by that load are part of the baseline and
    // later additions stand out.
    const uint32_t before = lists();

    PCluster outer;
    PSerialization::PStreamReaderMemory stream(effect.data(), uint32_t(effect.size()));
    // Read through PBinary directly, without the finishing step that the helper adds: outer must
    // still be unfinished when it takes in inner.
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, outer), PE_NOERR);
    stream.close();
    outer.absorb(&inner);
    // Finishes the objects of both clusters, so the depth-of-field effect goes through its load
    // step a second time and must come out with the same targets and triangle.
    ASSERT_EQ(PCluster::finish(&outer), PE_NOERR);
    EXPECT_EQ(lists(), before) << "a second finish made new targets";
    EXPECT_EQ(depthOfField->m_focusTarget, focus);
    EXPECT_EQ(depthOfField->m_fullScreenTriangle, triangle);
    EXPECT_TRUE(depthOfField->m_initialized);
    m_renderer.waitForRenderThread();
    // After the absorb, outer holds the lists of both clusters, so inner is not emptied
    // separately. The depthOfField pointer must not be used from here on.
    outer.destroyAllInstanceLists();
}

TEST_F(PostEffectClusters, CutClustersAreRefused) {
    std::vector<uint8_t> objects, effect;
    ASSERT_EQ(zodivtools::WritePostEffectObjectsCluster(objects, true), PE_NOERR);
    ASSERT_EQ(zodivtools::WritePostEffectCluster(PostEffectShader::FXAA, effect), PE_NOERR);
    for (const std::vector<uint8_t>* whole : {&objects, &effect}) {
        // Four lengths: 8 bytes, a third, a half, and all but the last byte. A file of 900 bytes
        // would be cut to 8, 300, 450 and 899; the last one requires that even a single missing
        // byte is noticed.
        for (const size_t keep : {size_t(8), whole->size() / 3, whole->size() / 2, whole->size() - 1}) {
            SCOPED_TRACE(keep);
            const std::vector<uint8_t> cut(whole->begin(), whole->begin() + keep);
            PCluster cluster;
            // Corrupt, or a read past the end that the stream reports.
            const PResult result = LoadCluster(cut, cluster);
            EXPECT_TRUE(result == PE_CORRUPT || result == PE_UNKNOWN_ERROR) << result;
            // Runs after a refusal too: a cluster that was filled partway must still be
            // destroyable.
            cluster.destroyAllInstanceLists();
        }
    }
}

}  // namespace
