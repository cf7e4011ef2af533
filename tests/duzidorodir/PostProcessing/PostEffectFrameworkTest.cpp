// The post-effect framework driven through the virtual operations: first
// use, missing source or material, binding again after the material
// changes, the base answers, the full-screen triangle, and work targets
// made, resized and released.
#include <gtest/gtest.h>

#include "PostEffectTestSupport.h"
#include "PostProcessing/ZodivDepthOfField.h"
#include "PostProcessing/ZodivFXAA.h"
#include "PostProcessing/ZodivDeferredLighting.h"
#include "PostProcessing/ZodivGlow.h"
#include "PostProcessing/ZodivPostEffectClasses.h"
#include "PostProcessing/ZodivScreenSpaceReflection.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "d3d11/D3D11Dxgi.h"

namespace {

using namespace postfxtest;

// Both effects are reachable from releaseEffects(), so the base fixture can have them destroyed
// when it needs to. Tests that want another lifetime make their effect locally.
class PostEffectFramework : public PostEffectDevice {
protected:
    void releaseEffects() override {
        m_fxaa.reset();
        m_depthOfField.reset();
    }
    std::unique_ptr<PFXAA> m_fxaa = std::make_unique<PFXAA>();
    std::unique_ptr<PDepthOfField> m_depthOfField = std::make_unique<PDepthOfField>();
};

TEST_F(PostEffectFramework, RenderInitialisesFromTheSourceThenRefusesWithoutMaterial) {
    PRenderTarget* destination = makeColour(Picture(WIDTH * HEIGHT, 0));
    PFXAA& fxaa = *m_fxaa;
    // The first render() initializes the effect to the source's size and then finds no
    // m_effectMaterial. The refusal doesn't undo the set-up, so size, work target and triangle are
    // there afterwards. One target can serve as source and destination here because nothing gets
    // drawn.
    EXPECT_EQ(fxaa.render(&m_renderer, destination, texture(destination)), PE_NOT_INITIALIZED);
    EXPECT_TRUE(fxaa.m_initialized);
    EXPECT_EQ(fxaa.getWidth(), WIDTH);
    EXPECT_EQ(fxaa.getHeight(), HEIGHT);
    ASSERT_NE(fxaa.m_workTarget, nullptr);
    EXPECT_EQ(texture(fxaa.m_workTarget)->m_width, WIDTH);
    EXPECT_NE(fxaa.m_fullScreenTriangle, nullptr);
    EXPECT_EQ(fxaa.m_boundMaterial, nullptr);
}

TEST_F(PostEffectFramework, RenderWithoutSourceTakesTheScreenSizeThenRefuses) {
    m_depthOfField->m_effectMaterial = loadEffect(PostEffectShader::DepthOfField);
    // A material is set, so the missing source is the reason for PE_INVALID. With no source to
    // measure, the set-up falls back to the screen size before the refusal.
    EXPECT_EQ(m_depthOfField->render(&m_renderer, nullptr, nullptr), PE_INVALID);
    EXPECT_TRUE(m_depthOfField->m_initialized);
    EXPECT_EQ(m_depthOfField->getWidth(), WIDTH);
    EXPECT_EQ(m_depthOfField->getHeight(), HEIGHT);
    EXPECT_EQ(texture(m_depthOfField->m_focusTarget)->m_width, WIDTH);
    EXPECT_EQ(texture(m_depthOfField->m_halfSizeTargets[2])->m_height, HEIGHT / 2);
    // Not bound: the refusal comes before the binding.
    EXPECT_EQ(m_depthOfField->m_boundMaterial, nullptr);
}

TEST_F(PostEffectFramework, InitialiseTakesTheScreenForEachSideOfZero) {
    ASSERT_EQ(m_fxaa->initialize(40, 0), PE_NOERR);
    EXPECT_EQ(m_fxaa->getWidth(), 40u);
    EXPECT_EQ(m_fxaa->getHeight(), HEIGHT);
    EXPECT_EQ(texture(m_fxaa->m_workTarget)->m_width, 40u);
    EXPECT_EQ(texture(m_fxaa->m_workTarget)->m_height, HEIGHT);
}

TEST_F(PostEffectFramework, AChangedMaterialIsBoundAgainBeforeTheNextRender) {
    PRenderTarget* target = makeColour(Picture(WIDTH * HEIGHT, 128));
    PCluster& cluster = GetPostProcessingCluster();
    // Both materials are loaded before the count below is taken, so their lists can't be mistaken
    // for the one that a binding adds.
    PMaterial* first = loadEffect(PostEffectShader::FXAA);
    PMaterial* second = loadEffect(PostEffectShader::FXAA);
    m_fxaa->m_effectMaterial = first;
    ASSERT_EQ(m_fxaa->render(&m_renderer, target, texture(target)), PE_NOERR);
    EXPECT_EQ(m_fxaa->m_boundMaterial, first);
    const uint32_t materials = ListsOf(cluster, GetTypeDescriptor<PMaterial>());
    PMaterial* own = m_fxaa->m_material;

    // The same material: no new binding.
    ASSERT_EQ(m_fxaa->render(&m_renderer, target, texture(target)), PE_NOERR);
    // Binding makes a material of the effect's own in the shared cluster. Doing so per render
    // would grow that cluster frame by frame, so an unchanged m_effectMaterial must add nothing.
    EXPECT_EQ(ListsOf(cluster, GetTypeDescriptor<PMaterial>()), materials);

    m_fxaa->m_effectMaterial = second;
    ASSERT_EQ(m_fxaa->render(&m_renderer, target, texture(target)), PE_NOERR);
    EXPECT_EQ(m_fxaa->m_boundMaterial, second);
    // One more, not the same number: the own material of the first binding stays in the shared
    // cluster, and the effect now points at the new one.
    EXPECT_EQ(ListsOf(cluster, GetTypeDescriptor<PMaterial>()), materials + 1);
    EXPECT_NE(m_fxaa->m_material, own);
    readBack(target);
}

TEST_F(PostEffectFramework, ValuesOfTheEffectMaterialCarryOverIntoTheOwnMaterial) {
    PMaterial* material = loadEffect(PostEffectShader::DepthOfField);
    material->setParameterFloat("FocusRange", 7.25f);
    m_depthOfField->m_effectMaterial = material;
    ASSERT_EQ(m_depthOfField->initialize(0, 0), PE_NOERR);
    ASSERT_EQ(m_depthOfField->bindMaterial(), PE_NOERR);
    const uint32_t offset = zodivtools::PostEffectParameterOffset(PostEffectShader::DepthOfField, "FocusRange");
    float value = 0.0f;
    // The offset counts from the start of the parameter buffer object, header included, so it is
    // added to the object's address. memcpy reads the bytes without treating that place as a float
    // object.
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(m_depthOfField->m_material->m_parameterBuffer) + offset, 4);
    EXPECT_EQ(value, 7.25f);
    EXPECT_NE(m_depthOfField->m_material, material);
    EXPECT_EQ(m_depthOfField->m_effectMaterial, material);
}

TEST_F(PostEffectFramework, AParameterMissingFromTheEffectIsSkippedAndOneInTheHeaderFails) {
    PMaterial* material = loadEffect(PostEffectShader::DepthOfField);
    auto* definition = const_cast<PShaderParameterDefinition*>(
        FindShaderParameter(material->m_effectVariant, "FocusBlurRange"));
    ASSERT_NE(definition, nullptr);
    // The name becomes "XocusBlurRange", so the lookup during bindEffect() finds nothing and
    // leaves a null entry. The change has to come before the bind, because rendering uses the
    // entries found there.
    const_cast<char*>(definition->m_name.text())[0] = 'X';  // the effect no longer has it
    PRenderTarget* colour = makeColour(Picture(WIDTH * HEIGHT, 200));
    PRenderTarget* depth = makeDepth(std::vector<float>(WIDTH * HEIGHT, 5.0f));
    PRenderTarget* destination = makeColour(Picture(WIDTH * HEIGHT, 0));
    ASSERT_EQ(m_depthOfField->createRenderTargets(&m_cluster, WIDTH, HEIGHT), PE_NOERR);
    ASSERT_EQ(m_depthOfField->bindEffect(&m_cluster, material->m_effectVariant), PE_NOERR);
    EXPECT_EQ(m_depthOfField->m_focusParameters[PDepthOfFieldD3D11::FOCUS_BLUR_RANGE], nullptr);
    EXPECT_EQ(m_depthOfField->renderEffect(&m_renderer, nullptr, texture(colour), texture(depth), destination),
              PE_NOERR);
    // A picture of one value stays at 200 however strongly it is blurred, so this shows that the
    // passes ran and wrote the destination, which began at 0.
    EXPECT_EQ(At(readBack(destination), 10, 10), 200);

    // A slot inside the header (the size word, the variant, the definitions'
    // view) is refused before any pass is recorded, and the header stays.
    auto* range = const_cast<PShaderParameterDefinition*>(
        m_depthOfField->m_focusParameters[PDepthOfFieldD3D11::FOCUS_RANGE]);
    const PParameterBuffer* buffer = m_depthOfField->m_material->m_parameterBuffer;
    const PEffectVariant* variant = buffer->m_effectVariant;
    for (const uint16_t offset : {2, 8, 16, 28}) {
        range->m_bufferLoc.m_offset = offset;
        EXPECT_EQ(m_depthOfField->renderEffect(&m_renderer, nullptr, texture(colour), texture(depth), destination),
                  PE_OUT_OF_RANGE)
            << offset;
        EXPECT_FALSE(m_renderer.isInScene());
        // A value written into the header could overwrite this pointer, and later reads through it
        // would go astray. It is compared after each refusal to show that nothing was stored over
        // it.
        EXPECT_EQ(buffer->m_effectVariant, variant) << offset;
    }
}

TEST_F(PostEffectFramework, BaseAnswersOfTheVirtualOperations) {
    PScreenSpaceAmbientOcclusion occlusion;
    // No material is set yet, so the effect is not active. render() still answers PE_NOERR and
    // initializes, unlike PFXAA, which answers PE_NOT_INITIALIZED in that state.
    EXPECT_FALSE(occlusion.isActive());
    EXPECT_EQ(occlusion.render(&m_renderer, nullptr, nullptr), PE_NOERR);
    EXPECT_TRUE(occlusion.m_initialized);
    EXPECT_EQ(occlusion.getWidth(), WIDTH);
    EXPECT_EQ(occlusion.resize(10, 20), PE_NOERR);
    EXPECT_EQ(occlusion.getHeight(), 20u);

    occlusion.m_effectMaterial = loadEffect(PostEffectShader::FXAA);
    EXPECT_TRUE(occlusion.isActive());
    EXPECT_TRUE(occlusion.usesSceneRenderPass(&GetTransparentPassType(), true));
    EXPECT_FALSE(occlusion.usesSceneRenderPass(&GetOpaquePassType(), true));
    // Disabling alone turns both answers to false, though the material is still set.
    occlusion.m_enabled = false;
    EXPECT_FALSE(occlusion.isActive());
    EXPECT_FALSE(occlusion.usesSceneRenderPass(&GetTransparentPassType(), true));
    // Binding succeeds for a disabled effect too and records the material; a later comparison of
    // the two pointers then shows whether the material was changed.
    EXPECT_EQ(occlusion.bindMaterial(), PE_NOERR);
    EXPECT_EQ(occlusion.m_boundMaterial, occlusion.m_effectMaterial);

    PScreenSpaceReflection reflection;
    // Reflection answers for the deferred pass instead of the transparent one, and does so with no
    // material set.
    EXPECT_TRUE(reflection.usesSceneRenderPass(&GetDeferredRenderPassType(), true));
    EXPECT_FALSE(reflection.usesSceneRenderPass(&GetTransparentPassType(), true));
    PDeferredLighting lighting;
    EXPECT_FALSE(lighting.usesSceneRenderPass(&GetDeferredRenderPassType(), true));
}

TEST_F(PostEffectFramework, TheFullScreenTriangleCoversTheScreenOnce) {
    PMeshInstance* triangle = CreateFullScreenTriangle(&m_cluster);
    ASSERT_NE(triangle, nullptr);
    const PGeometry::PMesh& mesh = triangle->getMesh();
    ASSERT_EQ(mesh.m_meshSegments.getCount(), 1u);
    const PGeometry::PMeshSegment& segment = mesh.m_meshSegments[0];
    EXPECT_EQ(segment.m_primitiveType, PGeometry::PPRIMITIVE_TRIANGLES);
    EXPECT_EQ(segment.m_matrixIndex, -1);
    // No indices: the three vertices are drawn in order. They come from two streams of 12 and 8
    // bytes per vertex, so the first takes 3 x 12 = 36 bytes.
    EXPECT_EQ(segment.m_indexData.m_elementCount, 0u);
    ASSERT_EQ(segment.m_vertexData.getCount(), 2u);
    EXPECT_EQ(segment.m_vertexData[0].m_stride, 12u);
    EXPECT_EQ(segment.m_vertexData[1].m_stride, 8u);
    EXPECT_EQ(segment.m_vertexData[0].m_elementCount, 3u);
    EXPECT_EQ(CreateFullScreenTriangle(nullptr), nullptr);
}

TEST_F(PostEffectFramework, WorkTargetsAreMadeResizedAndReleased) {
    // The device's own objects of binding and clearing targets of both sizes
    // are made by first scenes.
    for (uint32_t divisor : {1u, 2u}) {
        PRenderTarget* scratch = CreateRenderTarget2D(&m_cluster, WIDTH / divisor, HEIGHT / divisor, "RGBA8", 0, 0);
        const PRenderTargetBinding scratchBinding(scratch, 0);
        ASSERT_EQ(m_renderer.setColorRenderTarget(&scratchBinding, 0), PE_NOERR);
        ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR), PE_NOERR);
        ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
        ASSERT_EQ(m_renderer.setColorRenderTarget(nullptr, 0), PE_NOERR);
        readBack(scratch);
    }
    PMaterial* material = loadEffect(PostEffectShader::DepthOfField);
    // The baseline follows the warm-up and the material load, so the final comparison covers what
    // the effect and its own cluster made.
    const size_t liveAtStart = platform::d3d11::testing::LiveObjectCount();
    {
        PCluster cluster;
        auto effect = std::make_unique<PDepthOfField>();
        effect->m_effectMaterial = material;
        ASSERT_EQ(effect->createRenderTargets(&cluster, WIDTH, HEIGHT), PE_NOERR);
        ASSERT_EQ(effect->bindEffect(&cluster, effect->m_effectMaterial->m_effectVariant), PE_NOERR);
        // Each target is made on the device once it is drawn into.
        for (PRenderTarget* target : {effect->m_focusTarget, effect->m_halfSizeTargets[0],
                                      effect->m_halfSizeTargets[1], effect->m_halfSizeTargets[2]}) {
            const PRenderTargetBinding binding(target, 0);
            ASSERT_EQ(m_renderer.setColorRenderTarget(&binding, 0), PE_NOERR);
            ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR), PE_NOERR);
            ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
        }
        // A scene on the back buffer: the device lets go of the last target.
        ASSERT_EQ(m_renderer.setColorRenderTarget(nullptr, 0), PE_NOERR);
        ASSERT_EQ(m_renderer.beginScene(0), PE_NOERR);
        ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
        readBack(effect->m_focusTarget);
        // Shows that the targets do appear in the count; otherwise the equality at the end could
        // hold without proving a release.
        EXPECT_GT(platform::d3d11::testing::LiveObjectCount(), liveAtStart);

        // Resizing before initialisation only stores the size.
        EXPECT_EQ(effect->resize(32, 16), PE_NOERR);
        EXPECT_EQ(texture(effect->m_focusTarget)->m_width, WIDTH);
        // The targets were made without initialize(), so the flag is set here. The next call
        // passes the size already stored and must still resize the targets: whether there is work
        // to do can't be judged from the stored size alone.
        effect->m_initialized = true;
        EXPECT_EQ(effect->resize(32, 16), PE_NOERR);
        EXPECT_EQ(texture(effect->m_focusTarget)->m_width, 32u);
        EXPECT_EQ(texture(effect->m_halfSizeTargets[0])->m_height, 8u);
        EXPECT_EQ(effect->getWidth(), 32u);
        // The same size again releases nothing.
        const size_t live = platform::d3d11::testing::LiveObjectCount();
        EXPECT_EQ(effect->resize(32, 16), PE_NOERR);
        EXPECT_EQ(platform::d3d11::testing::LiveObjectCount(), live);
        // A missing target: 1, and the size stays.
        effect->m_halfSizeTargets[1] = nullptr;
        EXPECT_EQ(effect->resize(20, 10), PE_NULL_POINTER);
        EXPECT_EQ(effect->getWidth(), 32u);

        effect->releaseRenderTargets();
        EXPECT_EQ(effect->m_fullScreenTriangle, nullptr);
        // The order matters: the effect goes while its cluster still exists, then the render
        // thread finishes its work, and after that the lists with the targets are destroyed.
        effect.reset();
        m_renderer.waitForRenderThread();
        cluster.destroyAllInstanceLists();
    }
    EXPECT_EQ(platform::d3d11::testing::LiveObjectCount(), liveAtStart);
}

}  // namespace
