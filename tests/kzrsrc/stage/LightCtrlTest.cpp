// The stage lights: loading the light packages and the parameter package of
// a light name, the lights into the scene with the shadow and its split
// distances, the current controller, the parameters' disable and enable,
// the player lights following the heroine and the camera (not while a light
// animation plays), what a controller's end puts back in force, and a new
// stage's fog on the models of actors that live on.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "ActorPackageWriter.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "TAcrEntity.h"
#include "TAcrModel.h"
#include "CSmartCatAsset.h"
#include "ClusterObject.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ShaderCtrl.h"
#include "ClusterFixture.h"
#include "CustomData.h"
#include "FieldScreenParams.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "Framework/ZodivFrameworkApplication.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "LightCtrl.h"
#include "LightWriter.h"
#include "PackageWriter.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Scene/ZodivWorld.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ScriptVariables.h"
#include "ShadowSetup.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace {

using lighttools::LightSource;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
constexpr vor::TaskEventCode kLightDone = 0x5300;

LightSource LightAt(float x, float y, float z, int32_t type = lighttools::LIGHT_DIRECTIONAL) {
    LightSource light;
    light.m_type = type;
    light.m_world = Matrix4::translation(Vector3(x, y, z));
    return light;
}

class LightCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StartClusterLoading();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        ASSERT_EQ(m_scene.initialize(), Zodiv::PE_NOERR);
        m_world = std::make_unique<CGameWorld>();
        m_world->m_sceneWorld = &m_scene;
        m_world->m_lightBlock = &m_lightBlock;
        InitShadows();
        CreateShadows(16);
        vor::zodiv::ResetFieldParams();
        CreateSharedPackageCache(8);
        m_root = new testsupport::EventRecorder;
        m_root->RunRoot(1.0f / 60.0f);
    }
    void TearDown() override {
        delete m_root;
        DestroySharedPackageCache();
        FnameTable::Free();
        ReleaseShadows();
        vor::zodiv::ResetFieldParams();
        m_world.reset();
        EXPECT_EQ(m_scene.terminate(), Zodiv::PE_NOERR);
        CGameControl::InitParty();
        std::filesystem::current_path(m_previous);
    }

    // Light and parameter packages of a light name, and their rows. (The
    // filter picture needs a device, which these tests go without.)
    void Name(const std::string& name, const std::vector<std::vector<LightSource>>& field,
              const std::vector<std::vector<LightSource>>& player, bool param, uint32_t blockBytes = 192,
              const vor::zodiv::FieldParam& screen = lighttools::MakeSampleScreenParams()) {
        std::vector<uint8_t> package;
        ASSERT_EQ(lighttools::WriteLightPackage(field, player, package), Zodiv::PE_NOERR);
        ASSERT_TRUE(zodivtools::WriteBytes("light/" + name + ".cat", package));
        lighttools::AddLightRows(m_table, name, {"light/" + name + ".cat"});
        if (param) {
            ASSERT_EQ(lighttools::WriteFieldParamPackage(screen, 0, package, blockBytes),
                      Zodiv::PE_NOERR);
            ASSERT_TRUE(zodivtools::WriteBytes("light/" + name + "_param.cat", package));
            lighttools::AddFieldParamRow(m_table, name, "light/" + name + "_param.cat");
        }
        FnameTable::Clear();
        const std::vector<uint8_t> bytes = m_table.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "light.fnm"), 0);
    }
    TLightCtrl* Load(const char* name) {
        auto* light = static_cast<TLightCtrl*>(m_root->AddChild(new TLightCtrl(name, kLightDone)));
        m_root->m_events.clear();
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_root->m_events.empty(); }), 0);
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kLightDone});
        return light;
    }
    static void End(TLightCtrl* light) {
        light->Unlink();
        delete light;
    }
    std::vector<Zodiv::PRendering::PLight*> SceneLights() const {
        std::vector<Zodiv::PRendering::PLight*> lights;
        for (uint32_t i = 0; i < m_lightBlock.m_activeLights.getCount(); ++i) lights.push_back(m_lightBlock.m_activeLights[i]);
        return lights;
    }
    static std::vector<Zodiv::PRendering::PLight*> LightsOf(const TLightCtrl* light) {
        std::vector<Zodiv::PRendering::PLight*> lights;
        for (const LightEntry& entry : light->GetLights()) lights.push_back(entry.m_light);
        return lights;
    }

    // A light cluster whose clip turns its one light for two seconds.
    void MakeAnimationCluster() {
        using namespace Zodiv::PAnimation;
        m_times.m_keyCount = 2;
        ASSERT_EQ(m_times.m_timeKeys.resize(2), Zodiv::PE_NOERR);
        m_times.m_timeKeys[0] = 0.0f;
        m_times.m_timeKeys[1] = 2.0f;
        PAnimationClip* clip = vor::zodiv::MakeInCluster<PAnimationClip>(m_animationCluster);
        ASSERT_NE(clip, nullptr);
        ASSERT_NE(vor::zodiv::MakeInCluster<PAnimationSet>(m_animationCluster), nullptr);
        PAnimationChannel* channel = vor::zodiv::MakeInCluster<PAnimationChannel>(m_animationCluster);
        ASSERT_NE(channel, nullptr);
        ASSERT_EQ(channel->m_name.assign("light_base_directionalLight1"), Zodiv::PE_NOERR);
        channel->m_type = PANIMATION_TARGET_SCENE_NODE;
        channel->m_keyType = PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_ROTATION);
        channel->m_times = &m_times;
        channel->m_keyCount = 2;
        ASSERT_EQ(channel->m_valueKeys.resize(8), Zodiv::PE_NOERR);
        for (uint32_t k = 0; k < 2; ++k)
            for (uint32_t c = 0; c < 4; ++c) channel->m_valueKeys[k * 4 + c] = c == 3 ? 1.0f : 0.0f;
        ASSERT_EQ(clip->m_channels.resize(1), Zodiv::PE_NOERR);
        clip->m_channels[0] = channel;
        m_animationLight = vor::zodiv::MakeInCluster<Zodiv::PRendering::PLight>(m_animationCluster);
        ASSERT_NE(m_animationLight, nullptr);
        m_animationLight->m_lightType = &Zodiv::PRendering::GetDirectionalLightType();
        m_animationLight->m_localToWorldMatrix = &m_animationMatrix;
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    Zodiv::PCluster m_animationCluster;
    Zodiv::PAnimation::PAnimationChannelTimes m_times;
    Zodiv::PWorldMatrix m_animationMatrix;
    Zodiv::PRendering::PLight* m_animationLight = nullptr;
    Zodiv::PWorld m_scene;
    Zodiv::PFramework::PApplicationLightBlock m_lightBlock;
    std::unique_ptr<CGameWorld> m_world;
    zodivtools::FnameWriter m_table;
    testsupport::EventRecorder* m_root = nullptr;
};

// Field lights first, then player lights, each in cluster order; the
// parameter block and the filter's texture from the parameter package; a
// light name without one has neither; a block too short is not taken.
// (The filter's texture is seen in the lit field's picture.)
TEST_F(LightCtrlTest, LoadsBothKindsOfLightsAndTheParameters) {
    struct Case {
        const char* name;
        uint32_t blockBytes;
        std::vector<int32_t> kinds;
        bool param;
    };
    Name("full", {{LightAt(1, 0, 0), LightAt(2, 0, 0)}, {LightAt(3, 0, 0)}}, {{LightAt(4, 0, 0, 1)}}, true);
    Name("bare", {{LightAt(5, 0, 0)}}, {}, false);
    Name("short", {}, {{LightAt(6, 0, 0, 1)}}, true, 100);
    const Case cases[] = {
        {"full", 192, {0, 0, 0, 1}, true},
        {"bare", 192, {0}, false},
        {"short", 100, {1}, false},
    };
    float x = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::CapturedOutput output;
        TLightCtrl* light = Load(c.name);
        std::vector<int32_t> kinds;
        for (const LightEntry& entry : light->GetLights()) {
            kinds.push_back(entry.m_kind);
            EXPECT_EQ(entry.m_local[8], x) << "the loaded offset";  // translation x of the packed matrix
            x += 1.0f;
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(light->GetFieldParam() != nullptr, c.param);
        EXPECT_EQ(light->GetFilter(), nullptr);
        if (c.blockBytes < 192) {
            EXPECT_NE(output.take().find("too short"), std::string::npos);
        }
        EXPECT_FALSE(light->IsActive());
        EXPECT_TRUE(SceneLights().empty()) << "loading puts nothing in the scene";
    }
}

// A parameter block that would put NaN into the picture (a value that is not
// finite, or a fog distance or bloom deviation of 0, which divide) is not
// taken: the field keeps the screen parameters it had.
TEST_F(LightCtrlTest, AParameterBlockThatIsNoUsablePictureIsNotTaken) {
    const struct {
        const char* name;
        int32_t word;
        uint32_t bits;
        const char* reason;
    } cases[] = {
        {"nan_tint", 25, 0x7FC00000u, "a value is not finite"},
        {"infinite_focus", 46, 0x7F800000u, "a value is not finite"},
        {"no_fog_distance", 36, 0, "the fog distance is 0"},
        {"no_bloom_deviation", 38, 0, "the bloom deviation is 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vor::zodiv::FieldParam screen = lighttools::MakeSampleScreenParams();
        screen.m_words[c.word] = c.bits;
        Name(c.name, {}, {{LightAt(7, 0, 0, 1)}}, true, 192, screen);
        testsupport::CapturedOutput output;
        TLightCtrl* light = Load(c.name);
        EXPECT_EQ(light->GetFieldParam(), nullptr);
        EXPECT_NE(output.take().find(std::string("is not applied: ") + c.reason), std::string::npos);
    }
}

// A light name of two packages (rows of two types): each package gives its
// field lights and then its player lights before the next package's.
TEST_F(LightCtrlTest, TwoPackagesGiveTheirLightsPackageByPackage) {
    std::vector<uint8_t> package;
    for (int32_t p = 0; p < 2; ++p) {
        const float x = p * 10.0f;
        ASSERT_EQ(lighttools::WriteLightPackage({{LightAt(x + 1, 0, 0)}}, {{LightAt(x + 2, 0, 0, 1)}}, package),
                  Zodiv::PE_NOERR);
        const std::string path = "light/pair" + std::to_string(p) + ".cat";
        ASSERT_TRUE(zodivtools::WriteBytes(path, package));
        m_table.add("Light", "pair", p == 0 ? "FIRST" : "SECOND", path);
    }
    FnameTable::Clear();
    const std::vector<uint8_t> bytes = m_table.write();
    ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "light.fnm"), 0);
    TLightCtrl* light = Load("pair");
    std::vector<std::pair<int32_t, float>> lights;
    for (const LightEntry& entry : light->GetLights()) lights.emplace_back(entry.m_kind, entry.m_local[8]);
    const std::vector<std::pair<int32_t, float>> expected = {{0, 1.0f}, {1, 2.0f}, {0, 11.0f}, {1, 12.0f}};
    EXPECT_EQ(lights, expected);
}

// Activating puts the lights into the scene and binds the shadow to the
// first field light with the name's split distances; the parameters and the
// filter take effect and the controller is current.
TEST_F(LightCtrlTest, ActivatingBindsTheShadowWithTheNamesSplits) {
    struct Case {
        const char* name;
        float splits[4];
    };
    for (const Case& c : {Case{"menu", {200, 300, 700, 1400}}, Case{"stage", {200, 1000, 1600, 5000}}}) {
        SCOPED_TRACE(c.name);
        for (int32_t i = 0; i < 4; ++i) SetSplitDistance(1.0f, i);
        Name(c.name, {{LightAt(1, 0, 0), LightAt(2, 0, 0, lighttools::LIGHT_POINT), LightAt(3, 0, 0)}},
             {{LightAt(4, 0, 0, lighttools::LIGHT_POINT)}}, true);
        TLightCtrl* light = Load(c.name);
        light->Activate();
        EXPECT_TRUE(light->IsActive());
        EXPECT_EQ(TLightCtrl::GetCurrent(), light);
        EXPECT_EQ(SceneLights(), LightsOf(light));
        EXPECT_EQ(GetShadowLight(), light->GetLights()[0].m_light) << "the first field light, bound last";
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(GetShadowSplitDistance(i), c.splits[i]);
        EXPECT_TRUE(vor::zodiv::IsFieldPostProcessOn());
        EXPECT_EQ(vor::zodiv::GetFieldFilterTexture(), light->GetFilter());
        float tint[4];
        vor::zodiv::GetEffectColor(tint);
        EXPECT_FLOAT_EQ(tint[1], 0.9f);
        light->Activate();  // once active, nothing more
        EXPECT_EQ(SceneLights().size(), light->GetLights().size());
        End(light);
        EXPECT_EQ(TLightCtrl::GetCurrent(), nullptr);
        EXPECT_TRUE(SceneLights().empty());
        EXPECT_EQ(GetShadowLight(), nullptr);
        EXPECT_FALSE(vor::zodiv::IsFieldPostProcessOn());
        EXPECT_EQ(vor::zodiv::GetFieldFilterTexture(), nullptr);
    }
}

// "param_disable" then "param_enable" restore the light's parameters and
// filter; deactivating the current controller leaves none current, and
// activating "the current one" then does nothing.
TEST_F(LightCtrlTest, ParametersComeBackAndTheCurrentControllerCanBeSwitchedOff) {
    Name("stage", {{LightAt(1, 0, 0)}}, {}, true);
    TLightCtrl* light = Load("stage");
    light->Activate();
    light->DisableParam();
    EXPECT_FALSE(vor::zodiv::IsFieldPostProcessOn());
    EXPECT_EQ(vor::zodiv::GetFieldFilterTexture(), nullptr);
    EXPECT_EQ(SceneLights().size(), 1u) << "the lights stay";
    light->EnableParam();
    EXPECT_TRUE(vor::zodiv::IsFieldPostProcessOn());
    EXPECT_EQ(vor::zodiv::GetFieldFilterTexture(), light->GetFilter());

    TLightCtrl::DeactivateCurrent();
    EXPECT_FALSE(light->IsActive());
    EXPECT_EQ(TLightCtrl::GetCurrent(), nullptr);
    EXPECT_TRUE(SceneLights().empty());
    EXPECT_FALSE(vor::zodiv::IsFieldPostProcessOn());
    TLightCtrl::ActivateCurrent();
    TLightCtrl::ResetLightAnimation();
    EXPECT_FALSE(light->IsActive());
    light->Activate();
    EXPECT_EQ(TLightCtrl::GetCurrent(), light);
}

// Ending a controller that is not current puts the current one's lights,
// parameters and filter back in force.
TEST_F(LightCtrlTest, EndingAnotherControllerReappliesTheCurrentOne) {
    Name("first", {{LightAt(1, 0, 0)}}, {}, true);
    Name("second", {{LightAt(2, 0, 0)}}, {}, true);
    TLightCtrl* first = Load("first");
    TLightCtrl* second = Load("second");
    first->Activate();
    second->Activate();
    EXPECT_EQ(TLightCtrl::GetCurrent(), second);
    End(first);
    EXPECT_EQ(TLightCtrl::GetCurrent(), second);
    EXPECT_TRUE(second->IsActive());
    EXPECT_EQ(SceneLights(), LightsOf(second));
    EXPECT_EQ(GetShadowLight(), second->GetLights()[0].m_light);
    EXPECT_TRUE(vor::zodiv::IsFieldPostProcessOn());
    EXPECT_EQ(vor::zodiv::GetFieldFilterTexture(), second->GetFilter());
}

// A player light takes its loaded rotation turned by the camera's and
// stands at the heroine plus its offset (the offset not turned); a camera
// matrix holding NaN, or a playing light animation, leaves it where it is.
TEST_F(LightCtrlTest, PlayerLightsFollowTheHeroineAndTheCamera) {
    MakeAnimationCluster();
    LightSource lamp = LightAt(0, 100, 0, lighttools::LIGHT_POINT);
    Name("stage", {{LightAt(1, 0, 0)}}, {{lamp}}, false);
    TLightCtrl* light = Load("stage");
    light->Activate();
    VariableHandle party("$player1");
    for (int32_t i = 0; i < 4; ++i, party.Advance(1)) party.Set(i == 0 ? 0 : -1);
    CGameControl::InitParty();
    auto* manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
    const CHash asset("light_heroine_asset");
    manager->EntryAsset(asset, 3);
    TActor* heroine = manager->EntryActor(CHash(CCharaRef(0).GetActorName()), asset, 1, -1);
    ASSERT_EQ(CGameControl::GetPlayerActor(), heroine);
    heroine->SetPosition(10.0f, 20.0f, 30.0f);
    Zodiv::PWorldMatrix camera;
    camera.setMatrix(Matrix4::rotationY(1.5707964f) * Matrix4::translation(Vector3(500, 0, 0)));
    m_world->m_camera.m_localToWorldMatrix = &camera;
    Zodiv::PRendering::PLight* follower = light->GetLights()[1].m_light;
    const Zodiv::PWorldMatrix* placed = follower->getLocalToWorldMatrix();

    struct Case {
        const char* label;
        bool nan;
        bool animation;
        bool moves;
    };
    for (const Case& c : {Case{"follows", false, false, true}, Case{"nan camera", true, false, false},
                          Case{"animation plays", false, true, false}}) {
        SCOPED_TRACE(c.label);
        Zodiv::PWorldMatrix before = *placed;
        heroine->SetPosition(10.0f + (c.nan ? 1.0f : 0.0f), 20.0f, 30.0f + (c.animation ? 1.0f : 0.0f));
        Zodiv::PWorldMatrix nanCamera;
        nanCamera.m_matrix.m_elements[4] = std::nanf("");
        m_world->m_camera.m_localToWorldMatrix = c.nan ? &nanCamera : &camera;
        if (c.animation) {
            TLightCtrl::PlayLightAnimation(&m_animationCluster);
            ASSERT_TRUE(light->GetAnimation().IsPlaying());
            EXPECT_EQ(SceneLights(), std::vector<Zodiv::PRendering::PLight*>{m_animationLight});
        }
        m_root->RunRoot(1.0f / 60.0f);
        if (c.moves) {
            const Matrix4 m = placed->getMatrix4();
            EXPECT_NEAR(m.getTranslation().getX(), 10.0f, 1e-4f);
            EXPECT_NEAR(m.getTranslation().getY(), 120.0f, 1e-4f);
            EXPECT_NEAR(m.getTranslation().getZ(), 30.0f, 1e-4f);
            // The camera's quarter turn about y, its own place left out.
            EXPECT_NEAR(m.getCol0().getZ(), -1.0f, 1e-5f);
            EXPECT_NEAR(m.getCol2().getX(), 1.0f, 1e-5f);
        } else {
            for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(placed->m_matrix.m_elements[i], before.m_matrix.m_elements[i]);
        }
    }
    TLightCtrl::ResetLightAnimation();
    EXPECT_FALSE(light->GetAnimation().IsPlaying());
    EXPECT_EQ(SceneLights(), LightsOf(light));
    m_world->m_camera.m_localToWorldMatrix = nullptr;
}

// A light animation whose cluster is about to go stops: the controller
// playing it forgets the cluster's lights, its own come back and take the
// shadow again; another cluster's, or none, stops nothing. A controller that
// is no longer current stops the animation it holds as well.
TEST_F(LightCtrlTest, StoppingAClustersAnimationPutsTheStagesLightsBack) {
    MakeAnimationCluster();
    Name("stage", {{LightAt(1, 0, 0)}}, {}, false);
    Name("other", {{LightAt(2, 0, 0)}}, {}, false);
    TLightCtrl* light = Load("stage");
    light->Activate();
    TLightCtrl::PlayLightAnimation(&m_animationCluster);
    ASSERT_TRUE(light->GetAnimation().IsPlaying());
    ASSERT_EQ(GetShadowLight(), m_animationLight);
    Zodiv::PCluster unrelated;
    TLightCtrl::StopLightAnimation(&unrelated);
    TLightCtrl::StopLightAnimation(nullptr);
    EXPECT_TRUE(light->GetAnimation().IsPlaying());
    EXPECT_EQ(light->GetAnimation().GetCluster(), &m_animationCluster);

    TLightCtrl::StopLightAnimation(&m_animationCluster);
    EXPECT_FALSE(light->GetAnimation().IsPlaying());
    EXPECT_EQ(light->GetAnimation().GetCluster(), nullptr);
    EXPECT_EQ(light->GetAnimation().GetLight(0), nullptr);
    EXPECT_EQ(SceneLights(), LightsOf(light));
    EXPECT_EQ(GetShadowLight(), light->GetLights()[0].m_light);
    EXPECT_EQ(m_animationLight->m_shadowCaster, nullptr);

    TLightCtrl::PlayLightAnimation(&m_animationCluster);
    TLightCtrl* other = Load("other");
    other->Activate();
    ASSERT_EQ(TLightCtrl::GetCurrent(), other);
    ASSERT_TRUE(light->GetAnimation().IsPlaying());
    TLightCtrl::StopLightAnimation(&m_animationCluster);
    EXPECT_FALSE(light->GetAnimation().IsPlaying());
    EXPECT_EQ(light->GetAnimation().GetCluster(), nullptr);
    for (Zodiv::PRendering::PLight* scene : SceneLights()) EXPECT_NE(scene, m_animationLight);
}

// Whatever ends an animation lets the shadow go of its light, also when the
// stage has no field light to take it back (here only a point light).
TEST_F(LightCtrlTest, AnEndedAnimationLeavesTheShadowOnNoneOfItsLights) {
    MakeAnimationCluster();
    Name("lamp", {{LightAt(1, 0, 0, lighttools::LIGHT_POINT)}}, {}, false);
    // A clip without lights of its own.
    Zodiv::PCluster dark;
    ASSERT_NE(vor::zodiv::MakeInCluster<Zodiv::PAnimation::PAnimationClip>(dark), nullptr);
    ASSERT_NE(vor::zodiv::MakeInCluster<Zodiv::PAnimation::PAnimationSet>(dark), nullptr);
    struct Case {
        const char* label;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"reset", [] { TLightCtrl::ResetLightAnimation(); }},
        {"deactivated", [] { TLightCtrl::DeactivateCurrent(); }},
        {"stopped", [&] { TLightCtrl::StopLightAnimation(&m_animationCluster); }},
        {"another animation", [&] { TLightCtrl::PlayLightAnimation(&dark); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TLightCtrl* light = Load("lamp");
        light->Activate();
        ASSERT_EQ(GetShadowLight(), nullptr) << "a point light takes no shadow";
        TLightCtrl::PlayLightAnimation(&m_animationCluster);
        ASSERT_EQ(GetShadowLight(), m_animationLight);
        c.end();
        EXPECT_EQ(GetShadowLight(), nullptr);
        EXPECT_EQ(m_animationLight->m_shadowCaster, nullptr);
        End(light);
        ClearShadowLight(m_animationLight);  // each case from a free shadow
    }
}

// The living actors' models take up a new stage's screen parameters: an
// actor made under the first light name shows the second one's fog once
// that becomes current.
TEST_F(LightCtrlTest, ASecondStagesFogReachesAnActorMadeUnderTheFirst) {
    for (const char* name : {"first", "second"}) {
        vor::zodiv::FieldParam params = lighttools::MakeSampleScreenParams();
        const float red = name[0] == 'f' ? 0.25f : 0.75f;
        params.SetFloat(28, red);  // fog colour r
        std::vector<uint8_t> package;
        ASSERT_EQ(lighttools::WriteFieldParamPackage(params, 0, package), Zodiv::PE_NOERR);
        ASSERT_TRUE(zodivtools::WriteBytes(std::string("light/") + name + "_param.cat", package));
        lighttools::AddFieldParamRow(m_table, name, std::string("light/") + name + "_param.cat");
        Name(name, {{LightAt(1, 0, 0)}}, {}, false);
    }
    TLightCtrl* first = Load("first");
    TLightCtrl* second = Load("second");
    first->Activate();

    // A model of one box whose material takes the fog: the sample prop's
    // mesh, placed once.
    std::vector<uint8_t> image = WriteActorPackage(MakeSampleProp(), false);
    CCatAssetManager packages;
    ASSERT_EQ(packages.Resize(1), Zodiv::PE_NOERR);
    CCatAsset* slot = packages.AcquireAsset("prop");
    ASSERT_EQ(CatContainer::Open(image.data(), image.size(), "prop"), Zodiv::PE_NOERR);
    ASSERT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), "prop"), Zodiv::PE_NOERR);
    ASSERT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
    auto* mesh = static_cast<Zodiv::PGeometry::PMesh*>(vor::zodiv::FindFirstInstance(
        CCatAssetManager::GetCluster(slot, 0, 1), Zodiv::GetTypeDescriptor<Zodiv::PGeometry::PMesh>()));
    ASSERT_NE(mesh, nullptr);
    Zodiv::PRendering::PEffect effect;
    Zodiv::PRendering::PEffectVariant variant(&effect);
    ASSERT_EQ(variant.m_tweakableShaderParameterDefinitions.resize(1), Zodiv::PE_NOERR);
    Zodiv::PRendering::PShaderParameterDefinition& fog = variant.m_tweakableShaderParameterDefinitions[0];
    ASSERT_EQ(fog.m_name.assign("FogColor"), Zodiv::PE_NOERR);
    constexpr uint32_t kFogAt = 32;  // after the buffer's own header
    fog.m_bufferLoc.m_offset = kFogAt;
    fog.m_bufferLoc.m_size = 16;
    fog.m_parameterType = 64;
    variant.m_tweakableParameterBufferSize = 48;
    Zodiv::PCluster model;
    Zodiv::PRendering::PMeshInstance* instance = testsupport::PlaceMeshOnce(model, mesh, variant);
    ASSERT_NE(instance, nullptr);

    auto* manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
    const CHash asset("fogged_prop");
    ASSERT_NE(manager->EntryAfterAsset(asset, &model, 3), nullptr);
    TActor* actor = manager->EntryModel(CHash("fogged_prop_000"), asset, 1, -1);
    ASSERT_NE(actor, nullptr);
    ASSERT_NE(actor->GetEntity()->GetModel(), nullptr);
    const auto fogRed = [&] {
        Zodiv::PRendering::PMeshInstance* drawn = actor->GetEntity()->GetModel()->GetMeshInstance(0);
        float rgba[4] = {};
        const auto* buffer = reinterpret_cast<const uint8_t*>(drawn->m_materialSet->getMaterial(0)->m_parameterBuffer);
        std::memcpy(rgba, buffer + kFogAt, sizeof rgba);
        return rgba[0];
    };
    actor->RefreshModel();
    EXPECT_EQ(fogRed(), 0.25f);

    second->Activate();
    EXPECT_EQ(fogRed(), 0.75f) << "the actor lives on under the second stage";
    // The actors and assets go before the model they were made from.
    manager->Unlink();
    delete manager;
    instance->m_materialSet = nullptr;
}

}  // namespace
