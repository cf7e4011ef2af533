// The sample scene's skinned strip posed by a character animation
// component playing the strip's sample gaits: walking, its tip sways to one
// side and then to the other, and the pictures show the strip's top there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Animation/ZodivAnimationTimeController.h"
#include "Character/ZodivCharacterAnimationComponent.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "SceneDrawFixture.h"
#include "SceneTestSupport.h"
#include "ZodivAnimationWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace Zodiv::PAnimation;
using namespace Zodiv::PCharacter;
using scenetest::FirstOf;
using scenetest::kColours;
using scenetest::PixelAt;
using scenetest::SIZE;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr uint32_t kGround = 0, kStrip = 4;

// The channels a flat colour has, and no others.
bool Shows(uint32_t pixel, const float (&colour)[4]) {
    for (int c = 0; c < 3; ++c)
        if ((((pixel >> (8 * c)) & 0xFF) > 0x10) != (colour[c] != 0)) return false;
    return true;
}

class CharacterDraw : public scenetest::SceneDrawFixture {
protected:
    // The sample data with its own materials (the lit effect's skinned
    // programs for the strip), lit by the scene's light without its shadow.
    void prepare() {
        loadSampleData();
        ASSERT_NE(m_cluster, nullptr);
        m_camera = FirstOf<PCameraPerspective>(*m_cluster);
        m_light = FirstOf<PLight>(*m_cluster);
        uint32_t count = 0;
        m_instances = FirstOf<PMeshInstance>(*m_cluster, &count);
        ASSERT_TRUE(m_camera && m_light && m_instances);
        ASSERT_EQ(count, 6u);
        ASSERT_EQ(m_settings.m_activeLights.resize(1), PE_NOERR);
        m_settings.m_activeLights[0] = m_light;
        std::fill(std::begin(m_settings.m_globalAmbientColor), std::end(m_settings.m_globalAmbientColor), 0.25f);
        m_caster = m_light->m_shadowCaster;
        m_light->m_shadowCaster = nullptr;
    }
    void TearDown() override {
        if (m_light) m_light->m_shadowCaster = m_caster;
        scenetest::SceneDrawFixture::TearDown();
    }
    std::vector<uint32_t> draw() {
        m_camera->updateViewMatrices();
        EXPECT_EQ(m_renderer.setViewport(0, 0, SIZE, SIZE), PE_NOERR);
        m_renderer.setCamera(m_camera);
        m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
        EXPECT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
        EXPECT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        for (uint32_t i : {kGround, kStrip})
            EXPECT_EQ(m_renderer.renderMeshInstance(&m_instances[i], m_instances[i].m_materialSet, nullptr,
                                                    m_renderer.getFrameCounter()),
                      PE_NOERR);
        EXPECT_EQ(m_renderer.endScene(), PE_NOERR);
        EXPECT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
        return screenshot();
    }
    void evaluate(PCharacterAnimationComponent& component) {
        PAnimationNetworkInstance* network = component.getNetworkInstance();
        ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(network->getSlotArrayElementsRequired()),
                  PE_NOERR);
        PAnimationNetworkInstance* cells[16];
        PAnimationEvaluationQueue queue(cells, 16);
        ASSERT_EQ(queue.enqueue(network), PE_NOERR);
        queue.drain();
    }
    // The strip's top edge, a little below it, at the tip's side x in the strip's own space.
    Vector4 top(float x) const {
        return m_instances[kStrip].m_localToWorldMatrix->getMatrix4() * Vectormath::Aos::Point3(x, 1.4f, 0.0f);
    }

    PCameraPerspective* m_camera = nullptr;
    PLight* m_light = nullptr;
    PShadowCaster* m_caster = nullptr;
    PMeshInstance* m_instances = nullptr;
};

TEST_F(CharacterDraw, TheStripWalksWithItsTipSwayingToEitherSide) {
    prepare();
    PMeshInstance& strip = m_instances[kStrip];
    zodivtools::PCharacterAnimationData data;
    ASSERT_EQ(data.build(zodivtools::MakeStripCharacterAnimation()), PE_NOERR);

    // The strip's entity; a node of its own carries the measured motion.
    PEntity entity;
    entity.setWorldMatrix(strip.m_localToWorldMatrix);
    PInstancesComponent instances;
    ASSERT_EQ(instances.addInstance(PTypedObject{{}, &strip, GetTypeDescriptor<PMeshInstance>()}), PE_NOERR);
    ASSERT_EQ(entity.addComponent(&instances), PE_NOERR);
    PScene::PNode walker;
    PCharacterAnimationComponent character;
    character.m_config = data.config();
    character.m_motionNode = &walker;
    ASSERT_EQ(entity.addComponent(&character), PE_NOERR);
    ASSERT_EQ(character.initialiseScript(nullptr, nullptr, nullptr), PE_NOERR);
    ASSERT_EQ(character.getNetworkInstance()->getBoundSet(), data.set());

    // Walking at 0.5 (the walk alone): the walk's clock runs at its own rate.
    character.updateSpeed(0.1f);
    walker.setLocalMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, 0.1f)));
    character.updateSpeed(0.1f);
    ASSERT_FLOAT_EQ(character.getSmoothedSpeed(), 0.5f);
    character.update(0.1f);
    ASSERT_FLOAT_EQ(character.getLocomotionClock().m_scale, 1.0f);
    const float now = character.getGaitClock(0).getTime();
    ASSERT_EQ(PTimeController::AdvanceGlobalTime(std::fmod(1.25f - now, 1.0f)), PE_NOERR);

    const float sides[2] = {0.9f, -0.9f};  // a quarter and three quarters into the walk
    for (float side : sides) {
        SCOPED_TRACE(side);
        evaluate(character);
        const Vector3 tip = strip.m_currentPose[1].getTranslation();
        EXPECT_NEAR(tip.getX(), side, 1e-3f);
        EXPECT_NEAR(tip.getY(), 0.75f, 1e-3f);
        const std::vector<uint32_t> pixels = draw();
        EXPECT_TRUE(Shows(PixelAt(pixels, *m_camera, top(side)), kColours[kStrip])) << "the top where the tip is";
        EXPECT_FALSE(Shows(PixelAt(pixels, *m_camera, top(-side)), kColours[kStrip])) << "not on the other side";
        ASSERT_EQ(PTimeController::AdvanceGlobalTime(0.5f), PE_NOERR);
    }
    entity.removeComponent(&character);
    entity.removeComponent(&instances);
}

}  // namespace
