// A stage light animation seen on the screen: the sample scene's ground, in
// flat grey, lit by the scene's light, which a clip in the scene's cluster
// turns through the channel named for light slot 0. Even frames point the
// light straight down on the ground, odd frames tilt it 60 degrees away, so
// that the ground's brightness shows which frame the animation sampled.
#include <gtest/gtest.h>

#include <cmath>

#include "../../duzidorodir/Engine/SceneDrawFixture.h"
#include "../../duzidorodir/Engine/SceneTestSupport.h"
#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "ClusterObject.h"
#include "LightAnimation.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PAnimation;
using scenetest::FirstOf;
using scenetest::PixelAt;
using scenetest::SIZE;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;
using vor::zodiv::MakeInCluster;

constexpr uint32_t KEYS = 121;  // 2.0 s, one key per frame
constexpr float PI = 3.14159265f;
const float GREY[4] = {0.5f, 0.5f, 0.5f, 1.0f};

// The light's z axis, its direction towards the light, turned from +z: up
// (+y) on even frames, 30 degrees above the horizon on odd ones.
Quat KeyOf(uint32_t k) { return Quat::rotationX(k % 2 == 0 ? -PI / 2 : -PI / 6); }

// The ground's grey under the flat effect: a quarter ambient, the rest by
// the angle to the light.
int Expected(uint32_t k) {
    const float facing = k % 2 == 0 ? 1.0f : 0.5f;
    return int(std::lround(GREY[0] * (0.25f + 0.75f * facing) * 255.0f));
}

class LightAnimationDraw : public scenetest::SceneDrawFixture {
protected:
    void SetUp() override {
        SceneDrawFixture::SetUp();
        loadSampleScene();
        ASSERT_NE(m_cluster, nullptr);
        m_camera = FirstOf<PCameraPerspective>(*m_cluster);
        m_light = FirstOf<PRendering::PLight>(*m_cluster);
        m_ground = FirstOf<PRendering::PMeshInstance>(*m_cluster);
        ASSERT_TRUE(m_camera && m_light && m_ground);
        keyEffectToLight(m_light);
        m_plain.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal);
        m_paint.make(m_plain, GREY);
        m_ground->m_materialSet = &m_paint.m_set;

        // The stage's clip in the light cluster: the named channel of slot 0.
        m_times.m_keyCount = KEYS;
        ASSERT_EQ(m_times.m_timeKeys.resize(KEYS), PE_NOERR);
        for (uint32_t k = 0; k < KEYS; ++k) m_times.m_timeKeys[k] = float(k) / 60.0f;
        PAnimationClip* clip = MakeInCluster<PAnimationClip>(*m_cluster);
        ASSERT_NE(clip, nullptr);
        ASSERT_NE(MakeInCluster<PAnimationSet>(*m_cluster), nullptr);
        PAnimationChannel* channel = MakeInCluster<PAnimationChannel>(*m_cluster);
        ASSERT_NE(channel, nullptr);
        ASSERT_EQ(channel->m_name.assign("light_base_directionalLight1"), PE_NOERR);
        channel->m_type = PANIMATION_TARGET_SCENE_NODE;
        channel->m_keyType = PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_ROTATION);
        channel->m_times = &m_times;
        channel->m_keyCount = KEYS;
        ASSERT_EQ(channel->m_valueKeys.resize(KEYS * 4), PE_NOERR);
        for (uint32_t k = 0; k < KEYS; ++k) {
            const Quat q = KeyOf(k);
            const float values[4] = {q.getX(), q.getY(), q.getZ(), q.getW()};
            for (uint32_t c = 0; c < 4; ++c) channel->m_valueKeys[k * 4 + c] = values[c];
        }
        ASSERT_EQ(clip->m_channels.resize(1), PE_NOERR);
        clip->m_channels[0] = channel;
    }
    void TearDown() override {
        m_animation.Reset();
        SceneDrawFixture::TearDown();
    }

    // The ground's grey at the scene's origin, through the scene camera.
    int groundGrey() {
        m_camera->updateViewMatrices();
        EXPECT_EQ(m_renderer.setViewport(0, 0, SIZE, SIZE), PE_NOERR);
        m_renderer.setCamera(m_camera);
        m_renderer.m_sceneRenderPassType = &PRendering::GetOpaquePassType();
        EXPECT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
        EXPECT_EQ(m_renderer.beginScene(PRendering::PCLEAR_COLOUR | PRendering::PCLEAR_DEPTH), PE_NOERR);
        EXPECT_EQ(m_renderer.renderMeshInstance(m_ground, m_ground->m_materialSet, nullptr,
                                                m_renderer.getFrameCounter()),
                  PE_NOERR);
        EXPECT_EQ(m_renderer.endScene(), PE_NOERR);
        EXPECT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
        const uint32_t pixel = PixelAt(screenshot(), *m_camera, Vector4(0.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(pixel & 0xFF, (pixel >> 8) & 0xFF) << std::hex << pixel;
        return int(pixel & 0xFF);
    }
    static void Advance(float seconds) { ASSERT_EQ(PTimeController::AdvanceGlobalTime(seconds), PE_NOERR); }

    PCameraPerspective* m_camera = nullptr;
    PRendering::PLight* m_light = nullptr;
    PRendering::PMeshInstance* m_ground = nullptr;
    scenetest::Paint m_paint;
    PAnimationChannelTimes m_times;
    PArray<PRendering::PLight*> m_list;
    vor::zodiv::LightAnimation m_animation{&m_list};
};

TEST_F(LightAnimationDraw, TheGroundShowsTheLightTurnedToTheKeyOfFrameTimeTimesSixty) {
    ASSERT_TRUE(m_animation.Setup(m_cluster.get()));
    ASSERT_EQ(m_animation.GetLight(0), m_light);
    const Vector3 position = m_light->m_localToWorldMatrix->getMatrix4().getTranslation();
    m_animation.Start();
    m_animation.Update();
    EXPECT_NEAR(groundGrey(), Expected(0), 2) << "frame 0";

    struct Step {
        float m_advance;
        uint32_t m_frame;
    };
    // 1.01 s is frame 60 (60.6 truncated), 1.02 s frame 61 (61.2), 1.505 s
    // frame 90 (90.3), 1.525 s frame 91 (91.5).
    const Step steps[] = {{1.01f, 60}, {0.01f, 61}, {0.485f, 90}, {0.02f, 91}};
    for (const Step& step : steps) {
        Advance(step.m_advance);
        m_animation.Update();
        EXPECT_NEAR(groundGrey(), Expected(step.m_frame), 2) << "frame " << step.m_frame;
    }
    // The light keeps its place; only its turn changes.
    const Vector3 after = m_light->m_localToWorldMatrix->getMatrix4().getTranslation();
    EXPECT_NEAR(after.getX(), position.getX(), 1e-4f);
    EXPECT_NEAR(after.getY(), position.getY(), 1e-4f);
    EXPECT_NEAR(after.getZ(), position.getZ(), 1e-4f);
}

}  // namespace
