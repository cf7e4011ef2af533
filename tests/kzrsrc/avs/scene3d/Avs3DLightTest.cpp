// The script 3D host and the stage lights: a light animation played from a
// package the script then drops stops with the package, and the stage's own
// lights and shadow come back.
#include <gtest/gtest.h>

#include <vector>

#include "Avs3DTestSupport.h"
#include "LightCtrl.h"
#include "LightWriter.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Scene/ZodivWorld.h"
#include "ShadowSetup.h"

namespace {

using avstest::Var;
using lighttools::LightSource;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;

// The stage with a scene light list and the shadow set up.
class Avs3DLights : public avs3dtest::Stage {
protected:
    void SetUp() override {
        Stage::SetUp();
        ASSERT_EQ(m_scene.initialize(), Zodiv::PE_NOERR);
        m_world->m_sceneWorld = &m_scene;
        m_world->m_lightBlock = &m_lightBlock;
        InitShadows();
        CreateShadows(16);
    }
    void TearDown() override {
        Stage::TearDown();
        ReleaseShadows();
        EXPECT_EQ(m_scene.terminate(), Zodiv::PE_NOERR);
    }

    // The light name's package of one field light, and its row.
    void AddLights(const char* name) {
        LightSource sun;
        sun.m_world = Matrix4::translation(Vector3(0.0f, 1000.0f, 0.0f));
        std::vector<uint8_t> package;
        ASSERT_EQ(lighttools::WriteLightPackage({{sun}}, {}, package), Zodiv::PE_NOERR);
        const std::string path = std::string("light/") + name + ".cat";
        ASSERT_TRUE(zodivtools::WriteBytes(path, package));
        lighttools::AddLightRows(m_table, name, {path});
    }
    // A clip that turns the lamp about y to the angles, one key a second.
    static zodivtools::PAnimationClipSource Turn(const char* name, std::vector<float> angles) {
        zodivtools::PAnimationClipSource turn;
        turn.m_name = name;
        turn.m_target = "light_base_directionalLight1";
        for (size_t k = 0; k < angles.size(); ++k) {
            turn.m_times.push_back(float(k));
            turn.m_translations.insert(turn.m_translations.end(), {0.0f, 0.0f, 0.0f});
            const Quat q = Quat::rotationY(angles[k]);
            turn.m_rotations.insert(turn.m_rotations.end(), {q.getX(), q.getY(), q.getZ(), q.getW()});
        }
        return turn;
    }
    // A game-play package whose one cluster holds a light and a two-second
    // clip "turn" that turns it about y, and a four-second "sway" after it.
    void AddLightAnimation(const char* name) {
        LightSource lamp;
        lamp.m_world = Matrix4::translation(Vector3(0.0f, 500.0f, 0.0f));
        std::vector<uint8_t> cluster;
        ASSERT_EQ(lighttools::WriteLightAnimationCluster(
                      {lamp}, {Turn("turn", {0.0f, 0.5f, 1.0f}), Turn("sway", {0.0f, -0.5f, 0.0f, 0.5f, 0.0f})},
                      cluster),
                  Zodiv::PE_NOERR);
        zodivtools::PackageWriter package;
        package.addFile(0, cluster, "lights");
        AddPackage("ACTOR", name, package);
    }
    std::vector<Zodiv::PRendering::PLight*> SceneLights() const {
        std::vector<Zodiv::PRendering::PLight*> lights;
        for (uint32_t i = 0; i < m_lightBlock.m_activeLights.getCount(); ++i)
            lights.push_back(m_lightBlock.m_activeLights[i]);
        return lights;
    }

    Zodiv::PWorld m_scene;
    Zodiv::PRendering::PSceneWideSettings m_lightBlock;
};

// "Light name=glow" plays the package's animation on the stage's lights;
// "Actor asset=-glow" drops the package: the animation stops first, so
// nothing turns or draws its freed light or casts the shadow from it.
TEST_F(Avs3DLights, DroppingAPackageStopsItsLightAnimation) {
    AddField("yard");
    AddLights("lamps");
    AddLightAnimation("glow");
    Tables();
    Run("Block\n  Stage key=1 name=yard light=lamps switch=1\n  Stage key=1 name=yard light=lamps switch=1\n"
        "  Stage key=1 switch=1\n  Actor asset=glow\n  Light name=glow param=turn\n  Set $menu = 1\n"
        "  Wait time=500\n  Actor asset=-glow\n  Set $menu = 2\n  Wait time=100000\n");
    ASSERT_GE(FramesUntilMenu(1), 0);
    auto* stage = static_cast<TLightCtrl*>(m_fields->GetLight(1));
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(stage->IsActive());
    ASSERT_EQ(stage->GetLights().size(), 1u);
    Zodiv::PRendering::PLight* own = stage->GetLights()[0].m_light;
    const vor::zodiv::LightAnimation& animation = stage->GetAnimation();
    ASSERT_TRUE(animation.IsPlaying());
    ASSERT_NE(animation.GetChannel(0), nullptr) << "the clip turns the package's light";
    Zodiv::PRendering::PLight* lamp = animation.GetLight(0);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(SceneLights(), std::vector<Zodiv::PRendering::PLight*>{lamp});
    EXPECT_EQ(GetShadowLight(), lamp);

    ASSERT_GE(FramesUntilMenu(2), 0);
    EXPECT_EQ(GetSmartCatAsset()->Find("glow"), -1) << "the package went";
    EXPECT_FALSE(animation.IsPlaying());
    EXPECT_EQ(animation.GetCluster(), nullptr);
    EXPECT_EQ(animation.GetLight(0), nullptr);
    EXPECT_EQ(SceneLights(), std::vector<Zodiv::PRendering::PLight*>{own});
    EXPECT_EQ(GetShadowLight(), own);
    for (int32_t i = 0; i < 30; ++i) Frame();  // the stage's lights go on without it
    EXPECT_EQ(SceneLights(), std::vector<Zodiv::PRendering::PLight*>{own});
    EXPECT_EQ(Var("$menu"), 2);
}

// "Light name=glow param=sway" plays the clip of that name, not the
// package's first; without a parameter the first clip plays.
TEST_F(Avs3DLights, TheLightAnimationPlaysTheClipItNames) {
    AddField("yard");
    AddLights("lamps");
    AddLightAnimation("glow");
    Tables();
    Run("Block\n  Stage key=1 name=yard light=lamps switch=1\n  Stage key=1 name=yard light=lamps switch=1\n"
        "  Stage key=1 switch=1\n  Actor asset=glow\n  Light name=glow param=sway\n  Set $menu = 1\n"
        "  Wait time=100\n  Light name=glow\n  Set $menu = 2\n  Wait time=100000\n");
    ASSERT_GE(FramesUntilMenu(1), 0);
    auto* stage = static_cast<TLightCtrl*>(m_fields->GetLight(1));
    ASSERT_NE(stage, nullptr);
    const vor::zodiv::LightAnimation& animation = stage->GetAnimation();
    ASSERT_TRUE(animation.IsPlaying());
    EXPECT_FLOAT_EQ(animation.GetEndTime(), 4.0f) << "the four seconds of \"sway\"";
    ASSERT_GE(FramesUntilMenu(2), 0);
    EXPECT_TRUE(animation.IsPlaying());
    EXPECT_FLOAT_EQ(animation.GetEndTime(), 2.0f) << "the first clip, \"turn\"";
}

// A package the script took twice stays after one drop: its light animation
// plays on with its lights; the second drop frees it and stops it.
TEST_F(Avs3DLights, ALightAnimationPlaysOnWhileItsPackageIsHeld) {
    AddField("yard");
    AddLights("lamps");
    AddLightAnimation("glow");
    Tables();
    Run("Block\n  Stage key=1 name=yard light=lamps switch=1\n  Stage key=1 name=yard light=lamps switch=1\n"
        "  Stage key=1 switch=1\n  Actor asset=glow\n  Actor asset=glow\n  Light name=glow param=turn\n"
        "  Wait time=300\n  Actor asset=-glow\n  Set $menu = 1\n  Wait time=300\n  Actor asset=-glow\n"
        "  Set $menu = 2\n  Wait time=100000\n");
    ASSERT_GE(FramesUntilMenu(1), 0);
    auto* stage = static_cast<TLightCtrl*>(m_fields->GetLight(1));
    ASSERT_NE(stage, nullptr);
    ASSERT_EQ(stage->GetLights().size(), 1u);
    Zodiv::PRendering::PLight* own = stage->GetLights()[0].m_light;
    const vor::zodiv::LightAnimation& animation = stage->GetAnimation();
    EXPECT_NE(GetSmartCatAsset()->Find("glow"), -1) << "one user still holds the package";
    EXPECT_TRUE(animation.IsPlaying());
    Zodiv::PRendering::PLight* lamp = animation.GetLight(0);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(SceneLights(), std::vector<Zodiv::PRendering::PLight*>{lamp});
    EXPECT_EQ(GetShadowLight(), lamp);

    ASSERT_GE(FramesUntilMenu(2), 0);
    EXPECT_EQ(GetSmartCatAsset()->Find("glow"), -1) << "the package went";
    EXPECT_FALSE(animation.IsPlaying());
    EXPECT_EQ(animation.GetLight(0), nullptr);
    EXPECT_EQ(SceneLights(), std::vector<Zodiv::PRendering::PLight*>{own});
    EXPECT_EQ(GetShadowLight(), own);
}

}  // namespace
