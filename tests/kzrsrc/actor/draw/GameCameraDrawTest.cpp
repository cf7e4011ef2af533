// The gameplay camera over the sample field (the game's "stage_field", with
// its camera screen), switched on through the actor manager and fed by it:
// behind the heroine as a pad log walks her off, its eye held in front of
// the screen while she stands close to it; behind her as she walks through
// the screen, which only the camera meets; and the two sample arena bosses
// taking the view by their bones. The pictures go to the build's
// tests/camera folder.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../../duzidorodir/Engine/SceneDrawFixture.h"
#include "../PadLog.h"
#include "../SampleFieldStage.h"
#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorPackageWriter.h"
#include "ActorTypes.h"
#include "ArenaBosses.h"
#include "CameraEffects.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "CustomData.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "FieldStageWriter.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "HeroineFigure.h"
#include "OptionSettings.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Scene/ZodivWorld.h"
#include "ScriptVariables.h"
#include "TAcrCtrl.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "win32/Win32Crt.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using padlog::PadHold;
using padlog::PadLog;
using padlog::operator+;
using scenetest::FirstOf;
using scenetest::SIZE;
using Vectormath::Aos::Vector3;

constexpr float kCameraFrame = 1.0f / 60.0f;

// She stands, and runs where the stick leans her (600 a second at full lean).
const char* const kCameraWalker =
    "chunk Param\nrecord Param\nrow 0 40 170 1 1\nrow 87 40|- 85|- 0|- 0|- 1\n"
    "chunk Action\n"
    "record idle\nrow anime stand - 1.0|1.0 1 0\nrow next 0 -1 -1 #5E7165D6\n"
    "record run\nrow anime stand - 1.0|1.0 1 0\nrow move 0 -1 0 0 600.0\nrow correction 0 -1 0.2\n"
    "row next 0 -1 -1 #5E7165D6\nend EndRelKey #CDDA69A4\n"
    "chunk Combo\ngroup\nbranch\nstep #CDDA69A4 END run\n";

// An enemy of kind 5 in hit group 2, for her to lock on to.
const char* const kCameraFoe = "chunk Param\nrecord Param\nrow 0 40 170 2 5\nrow 87 40|- 85|- 0|- 0|- 2\n";

// The mean column and row of the pixels showing only the colour's channels, and how many.
std::array<float, 3> CameraColourCentre(const std::vector<uint32_t>& pixels, const float (&colour)[4]) {
    std::array<float, 3> sum = {0.0f, 0.0f, 0.0f};
    for (uint32_t y = 0; y < SIZE; ++y)
        for (uint32_t x = 0; x < SIZE; ++x) {
            const uint32_t pixel = pixels[y * SIZE + x];
            bool shows = true;
            for (int c = 0; c < 3; ++c) shows &= (((pixel >> (8 * c)) & 0xFF) > 0x10) == (colour[c] != 0);
            if (!shows) continue;
            sum[0] += float(x);
            sum[1] += float(y);
            sum[2] += 1.0f;
        }
    if (sum[2] > 0) sum[0] /= sum[2], sum[1] /= sum[2];
    return sum;
}

class GameCameraDraw : public scenetest::SceneDrawFixture {
protected:
    void SetUp() override {
        SceneDrawFixture::SetUp();
        loadSampleData();
        ASSERT_NE(m_cluster, nullptr);
        m_light = FirstOf<PLight>(*m_cluster);
        ASSERT_NE(m_light, nullptr);
        ASSERT_EQ(m_settings.m_activeLights.resize(1), PE_NOERR);
        m_settings.m_activeLights[0] = m_light;
        std::fill(std::begin(m_settings.m_globalAmbientColor), std::end(m_settings.m_globalAmbientColor), 0.25f);
        m_caster = m_light->m_shadowCaster;
        m_light->m_shadowCaster = nullptr;
        PPhysics::PPhysicsInterface* backEnd = PPhysics::PPhysicsInterface::GetInstance();
        PPhysics::PPhysicsInterfaceParameters parameters;
        parameters.m_asyncQueryCapacity = 2500;
        backEnd->m_asyncQueryCapacity = parameters.m_asyncQueryCapacity;
        backEnd->m_scriptScheduler = nullptr;
        ASSERT_EQ(backEnd->start(parameters), PE_NOERR);
        backEnd->m_initialized = 1;
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            m_savedParty[i] = handle.Get();
            handle.Set(i == 0 ? 0 : -1);
        }
        m_savedHud = VariableHandle("$hud").Get();
        m_savedControlMode = GetOptionControlMode();
        platform::win32::srand(59);
        ResetCustomData();
        CGameControl::InitParty();
        VariableHandle("$hud").Set(1);
        ASSERT_EQ(m_world.initialize(), PE_NOERR);
        m_game = std::make_unique<CGameWorld>();
        m_game->m_sceneWorld = &m_world;
        m_stage = std::make_unique<SampleFieldStage>();
        ASSERT_EQ(m_stage->GetResult(), PE_NOERR);
        ASSERT_EQ(m_packages.Resize(4), PE_NOERR);
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        std::filesystem::create_directories(KZR_CAMERA_OUT_DIR);
    }
    void TearDown() override {
        delete m_root;
        m_packages.ReleaseAll();
        m_stage.reset();
        if (m_game && m_game->m_physicsWorld.m_stepInFlight) {
            m_game->m_physicsWorld.m_stepInFlight = 0;
            m_game->m_physicsWorld.waitForSimulation();
        }
        m_game.reset();
        m_world.terminate();
        VariableHandle("$hud").Set(m_savedHud);
        SetOptionControlMode(m_savedControlMode);
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            handle.Set(m_savedParty[i]);
        }
        CGameControl::InitParty();
        PPhysics::PPhysicsInterface* backEnd = PPhysics::PPhysicsInterface::GetInstance();
        EXPECT_EQ(backEnd->stop(), PE_NOERR);
        backEnd->m_initialized = 0;
        backEnd->m_asyncQueryCapacity = 16;
        if (m_light) m_light->m_shadowCaster = m_caster;
        SceneDrawFixture::TearDown();
    }

    int32_t Load(const char* name, const ActorPackageSource& source) {
        m_images.push_back(std::make_unique<std::vector<uint8_t>>(WriteActorPackage(source, false)));
        std::vector<uint8_t>& image = *m_images.back();
        CCatAsset* at = m_packages.AcquireAsset(name);
        EXPECT_EQ(CatContainer::Open(image.data(), image.size(), name), PE_NOERR);
        EXPECT_EQ(CCatAssetManager::RegisterCat(at, image.data(), name), PE_NOERR);
        EXPECT_EQ(CCatAssetManager::FinishAsset(at), PE_NOERR);
        return m_packages.FindAsset(name);
    }
    // The party's first heroine, rigged, standing at the place facing the yaw, under the pad.
    TAcrCoreChara* MakeHeroine(float x, float z, float yaw) {
        ActorPackageSource figure = MakeSampleRiggedHeroine();
        std::vector<uint8_t> compiled;
        std::string error;
        EXPECT_TRUE(CompileActionData(kCameraWalker, &compiled, &error)) << error;
        for (auto& blob : figure.m_blobs)
            if (blob.first == "ACT_BIN") blob.second = compiled;
        const int32_t slot = Load("figure", figure);
        const int32_t motions = Load("motions", MakeSampleRiggedHeroineMotions());
        const std::string name = CCharaRef(CGameControl::GetPartyCharaId(0)).GetActorName();
        CAcrAsset* asset = m_manager->EntryAssetFromPackage(CHash(name.c_str()), &m_packages, slot, 3);
        if (asset == nullptr) return nullptr;
        EXPECT_NE(asset->AddChildAsset(&m_packages, motions), nullptr);
        EXPECT_TRUE(asset->LoadActBin(&m_packages, slot, 0));
        const CHash actorName(name.c_str());
        CActorEntryParam entry;
        entry.m_actorName = &actorName;
        entry.m_asset = asset;
        entry.m_typeCode = ENTITY_PLAYER;
        entry.m_typeFromData = 0;
        TActor* heroine = m_manager->EntryActorParam(entry);
        if (heroine == nullptr) return nullptr;
        auto* chara = static_cast<TAcrCoreChara*>(heroine->GetEntity());
        chara->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(0));
        chara->GetState()->SetSwitchedOut(false);
        heroine->SetPosition(x, 0.0f, z);
        heroine->SetRotationY(yaw);  // the camera starts behind the actor's turn
        chara->GetPhysics()->SetRotY(yaw);
        chara->GetCtrl()->FaceAllTo(yaw);
        const CHash show("ATN_SHOW"), pad("ATN_PAD"), idle("idle");
        EXPECT_TRUE(heroine->SendAction(&show, false, false, 1.0f, true));
        Frame();
        EXPECT_TRUE(heroine->SendAction(&pad, false, false, 1.0f, true));
        EXPECT_TRUE(heroine->SendAction(&idle, false, false, 1.0f, true));
        return chara;
    }
    TActor* MakeBoss(const char* name, const ActorPackageSource& source, float x, float z) {
        const int32_t slot = Load(name, source);
        CAcrAsset* asset = m_manager->EntryAssetFromPackage(CHash(name), &m_packages, slot, 3);
        if (asset == nullptr || !asset->LoadActBin(&m_packages, slot, 0)) return nullptr;
        const CHash actorName(name);
        CActorEntryParam entry;
        entry.m_actorName = &actorName;
        entry.m_asset = asset;
        entry.m_typeCode = ENTITY_ENEMY;
        entry.m_typeFromData = 0;
        TActor* boss = m_manager->EntryActorParam(entry);
        if (boss == nullptr) return nullptr;
        m_spawns.push_back(std::make_unique<EnemySpawnRecord>());
        m_spawns.back()->m_maxHp = m_spawns.back()->m_hp = 1000.0f;
        boss->GetEntity()->SetSpawnRecord(m_spawns.back().get());
        boss->SetPosition(x, 0.0f, z);
        const CHash show("ATN_SHOW");
        EXPECT_TRUE(boss->SendAction(&show, false, false, 1.0f, true));
        return boss;
    }
    void Frame() {
        physicstest::RunFrames(m_game->m_physicsWorld, 1);
        m_root->RunRoot(kCameraFrame);
    }
    CGameCamera& Camera() { return *m_manager->GetCamera(); }
    Vector3 Eye() { return Camera().GetState().m_fly.getPosition(); }
    std::vector<uint32_t> Picture(const char* name) {
        m_game->m_camera.updateViewMatrices();
        std::vector<uint32_t> pixels = drawShownInstances(m_world, &m_game->m_camera);
        EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_CAMERA_OUT_DIR) + "/" + name, pixels, SIZE, SIZE));
        return pixels;
    }

    PLight* m_light = nullptr;
    PShadowCaster* m_caster = nullptr;
    int32_t m_savedParty[4] = {};
    int32_t m_savedHud = 0;
    int32_t m_savedControlMode = 0;
    PWorld m_world;
    std::unique_ptr<CGameWorld> m_game;
    std::unique_ptr<SampleFieldStage> m_stage;
    CCatAssetManager m_packages;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_images;
    std::vector<std::unique_ptr<EnemySpawnRecord>> m_spawns;
    std::vector<uint8_t> m_foeData;  // the enemy asset reads its action data in place
    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
};

TEST_F(GameCameraDraw, BehindTheWalkingHeroineItsEyeStaysInFrontOfTheScreen) {
    // She stands 200 in front of the screen, facing away from it: the eye
    // behind her would stand beyond it.
    const float startZ = kzrtools::SAMPLE_FIELD_SCREEN_Z + 200.0f;
    TAcrCoreChara* heroine = MakeHeroine(0.0f, startZ, 0.0f);
    ASSERT_NE(heroine, nullptr);
    m_manager->SetCameraActive(true);
    ASSERT_TRUE(Camera().IsActive());
    padlog::PadLogPlayer pad;
    const PadLog log = PadHold(0, 20) + PadHold(0, 80, 0.0f, -1.0f) + PadHold(0, 60);
    std::vector<float> eyeZ, herZ, apart;
    std::vector<uint32_t> pressed, following;
    for (size_t frame = 0; frame < log.size(); ++frame) {
        pad.Apply(log[frame]);
        Frame();
        const float* p = heroine->GetPhysics()->GetPosition();
        eyeZ.push_back(Eye().getZ());
        herZ.push_back(p[2]);
        apart.push_back(std::hypot(Eye().getX() - p[0], Eye().getZ() - p[2]));
        if (frame == 19) {
            // The focus is her body centre: half of the integer height cell 85.
            CameraSubjects subjects;
            ReadCameraSubjects(&subjects);
            const float* at = heroine->GetActor()->GetPosition();
            EXPECT_NEAR(subjects.m_playerFocus.getY(), at[1] + 42.5f, 0.01f);
            pressed = Picture("camera_at_screen.bmp");
        }
        if (frame == 159) following = Picture("camera_behind_heroine.bmp");
    }
    // Standing: the eye is held 10 in front of the screen, straight behind her.
    EXPECT_NEAR(eyeZ[19], kzrtools::SAMPLE_FIELD_SCREEN_Z + 10.0f, 1.0f);
    EXPECT_NEAR(apart[19], 190.0f, 5.0f);
    // Walking off ahead, the eye follows from behind and lets go of the screen.
    EXPECT_GT(herZ[99], herZ[19] + 300.0f);
    for (size_t frame = 20; frame < log.size(); ++frame) {
        EXPECT_LT(eyeZ[frame], herZ[frame]) << frame;
        EXPECT_GE(eyeZ[frame], kzrtools::SAMPLE_FIELD_SCREEN_Z) << frame << ": never behind its face";
    }
    EXPECT_NEAR(apart.back(), 372.85367f, 5.0f) << "at the orbit distance once free";
    // In both pictures her green body stands in the middle; close to the
    // screen the eye is nearer, so she fills more of the picture.
    const std::array<float, 3> near = CameraColourCentre(pressed, HEROINE_BODY_COLOUR);
    const std::array<float, 3> far = CameraColourCentre(following, HEROINE_BODY_COLOUR);
    ASSERT_GT(near[2], 20.0f);
    ASSERT_GT(far[2], 10.0f);
    EXPECT_NEAR(near[0], SIZE / 2.0f, SIZE * 0.1f);
    EXPECT_NEAR(far[0], SIZE / 2.0f, SIZE * 0.1f);
    EXPECT_GT(near[2], far[2] * 1.5f);
}

TEST_F(GameCameraDraw, SheWalksThroughTheScreenAndTheEyeStaysOnHerSideOfIt) {
    // She stands 200 in front of the screen facing it, the eye behind her;
    // the pad walks her on through the screen (only the camera meets it) to
    // the plateau's edge, and the eye following her stops at its back face.
    const float front = kzrtools::SAMPLE_FIELD_SCREEN_Z;
    const float back = front - kzrtools::SAMPLE_FIELD_SCREEN_DEPTH;
    TAcrCoreChara* heroine = MakeHeroine(0.0f, front + 200.0f, 3.1415927f);
    ASSERT_NE(heroine, nullptr);
    m_manager->SetCameraActive(true);
    padlog::PadLogPlayer pad;
    for (int32_t frame = 0; frame < 20; ++frame) {
        pad.Apply(PadHold(0, 1)[0]);
        Frame();
    }
    EXPECT_GT(Eye().getZ(), front + 300.0f) << "the eye stands free behind her";
    // Forward until she is 40 (her radius) past the back face, then let go.
    std::vector<float> herZ;
    for (int32_t frame = 0; frame < 240; ++frame) {
        const float z = heroine->GetPhysics()->GetPosition()[2];
        pad.Apply(PadHold(0, 1, 0.0f, z > back - 40.0f ? -1.0f : 0.0f)[0]);
        Frame();
        herZ.push_back(heroine->GetPhysics()->GetPosition()[2]);
        const float eyeZ = Eye().getZ();
        // Never does the eye come to stand on the screen's far side from her
        // (the camera follows where she stood the frame before).
        if (herZ.size() > 1 && herZ[herZ.size() - 2] > front) {
            EXPECT_GE(eyeZ, front) << frame;
        }
        if (herZ.size() > 1 && herZ[herZ.size() - 2] < back) {
            EXPECT_LE(eyeZ, back) << frame;
        }
    }
    const float* p = heroine->GetPhysics()->GetPosition();
    EXPECT_LT(p[2], back - 40.0f) << "the screen held her back";
    EXPECT_GT(p[2], -kzrtools::SAMPLE_FIELD_HALF) << "she stopped on the plateau";
    EXPECT_NEAR(p[1], 0.0f, 1.0f);
    // The eye is held 10 in front of the back face, between her and the screen.
    EXPECT_NEAR(Eye().getZ(), back - 10.0f, 1.0f);
    EXPECT_GT(Eye().getZ(), p[2]);
    EXPECT_LT(std::fabs(Eye().getX()), kzrtools::SAMPLE_FIELD_SCREEN_HALF_X) << "on the screen's face";
    // Up close behind her, her green body fills the middle of the picture.
    const std::vector<uint32_t> pixels = Picture("camera_through_screen.bmp");
    const std::array<float, 3> body = CameraColourCentre(pixels, HEROINE_BODY_COLOUR);
    ASSERT_GT(body[2], 20.0f);
    EXPECT_NEAR(body[0], SIZE / 2.0f, SIZE * 0.1f);
}

// The field's look, as the sample data writes it for "stage_field": every
// surface but the screen, which only the camera meets.
using FieldLook = scenetest::SceneDrawFixture;

TEST_F(FieldLook, DrawsEverySurfaceButTheScreenOnlyTheCameraMeets) {
    const kzrtools::FieldSource source = kzrtools::MakeSampleField();
    for (const bool withScreen : {true, false}) {
        kzrtools::FieldSource field = source;
        if (!withScreen) field.m_surfaces.pop_back();
        ASSERT_EQ(field.m_surfaces.back().m_name == "screen", withScreen);
        std::vector<uint8_t> file;
        ASSERT_EQ(kzrtools::WriteFieldModelCluster(field, file), PE_NOERR);
        std::unique_ptr<PCluster> look;
        ASSERT_EQ(scenetest::LoadCluster(file, look), PE_NOERR);
        uint32_t drawn = 0;
        ASSERT_NE(FirstOf<PMeshInstance>(*look, &drawn), nullptr);
        EXPECT_EQ(drawn, 6u) << (withScreen ? "with the screen" : "without it");
    }
}

TEST_F(GameCameraDraw, HerLockOnTargetTakesTheView) {
    SetOptionControlMode(0);  // locked on while the decide button is held
    TAcrCoreChara* heroine = MakeHeroine(0.0f, -300.0f, 0.0f);
    ASSERT_NE(heroine, nullptr);
    CAcrAsset* foe = m_manager->EntryAsset(CHash("camera_foe"), 0);
    ASSERT_NE(foe, nullptr);
    std::string error;
    ASSERT_TRUE(CompileActionData(kCameraFoe, &m_foeData, &error)) << error;
    ASSERT_TRUE(foe->SetActionData(m_foeData.data(), int32_t(m_foeData.size())));
    const CHash foeName("camera_foe");
    CActorEntryParam entry;
    entry.m_actorName = &foeName;
    entry.m_asset = foe;
    entry.m_typeCode = ENTITY_ENEMY;
    entry.m_typeFromData = 0;
    TActor* enemy = m_manager->EntryActorParam(entry);
    ASSERT_NE(enemy, nullptr);
    m_spawns.push_back(std::make_unique<EnemySpawnRecord>());
    m_spawns.back()->m_maxHp = m_spawns.back()->m_hp = 1000.0f;
    enemy->GetEntity()->SetSpawnRecord(m_spawns.back().get());
    enemy->SetPosition(150.0f, 0.0f, 100.0f);
    const CHash show("ATN_SHOW");
    EXPECT_TRUE(enemy->SendAction(&show, false, false, 1.0f, true));
    m_manager->SetCameraActive(true);
    padlog::PadLogPlayer pad;
    const PadLog log = PadHold(0, 5) + PadHold(GetOptionPadLayout() != 0 ? vor::PAD_L1 : vor::PAD_R1, 40);
    for (const auto& frame : log) {
        pad.Apply(frame);
        Frame();
    }
    ASSERT_TRUE(heroine->GetCtrl()->IsLockOn());
    ASSERT_EQ(heroine->GetCtrl()->GetTarget(), enemy->GetEntity());
    EXPECT_EQ(Camera().GetBehaviourIndex(), CAMERA_LOCKON);
    float aim[3];
    enemy->GetEntity()->GetAimPoint(aim);
    EXPECT_NEAR(Camera().GetState().m_current.m_target.getX(), aim[0], 1.0f);
    EXPECT_NEAR(Camera().GetState().m_current.m_target.getZ(), aim[2], 1.0f);
    // The eye stands off the line from the enemy through her, on her far side.
    const Vector3 her(heroine->GetPhysics()->GetPosition()[0], 0.0f, heroine->GetPhysics()->GetPosition()[2]);
    const Vector3 toEye = Eye() - her, toFoe = Vector3(aim[0], 0.0f, aim[2]) - her;
    EXPECT_LT(toEye.getX() * toFoe.getX() + toEye.getZ() * toFoe.getZ(), 0.0f);
    // Let go, the free view comes back.
    for (int32_t i = 0; i < 5; ++i) {
        pad.Apply(PadHold(0, 1)[0]);
        Frame();
    }
    EXPECT_EQ(Camera().GetBehaviourIndex(), CAMERA_FREE);
}

TEST_F(GameCameraDraw, TheFirstArenaBossTakesTheViewByItsOffsetBone) {
    TAcrCoreChara* heroine = MakeHeroine(0.0f, -300.0f, 0.0f);
    ASSERT_NE(heroine, nullptr);
    m_manager->SetCameraActive(true);
    padlog::PadLogPlayer pad;
    TActor* arena = MakeBoss("arena_boss", MakeSampleArenaBoss(), 0.0f, 1000.0f);
    ASSERT_NE(arena, nullptr);
    for (int32_t i = 0; i < 3; ++i) Frame();
    // 1300 from its "offset" bone: the arena view, looking 600 over the bone.
    EXPECT_EQ(Camera().GetBehaviourIndex(), CAMERA_BOSS_ARENA);
    EXPECT_NEAR(Camera().GetState().m_current.m_target.getY(), ARENA_BOSS_OFFSET_Y + 600.0f, 1.0f);
    EXPECT_NEAR(Camera().GetState().m_current.m_target.getZ(), 1000.0f, 1.0f);
    EXPECT_FALSE(RequestCameraZoom(CameraZoomRequest(0.1f))) << "the arena view takes no zooms";
    // 1400 away it gives the view back.
    heroine->GetActor()->SetPosition(0.0f, 0.0f, -400.0f);
    for (int32_t i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Camera().GetBehaviourIndex(), CAMERA_FREE);
}

TEST_F(GameCameraDraw, TheSecondArenaBossTakesTheViewByItsHead) {
    // Clear of the screen: the bridge view's eye stands high behind her.
    TAcrCoreChara* heroine = MakeHeroine(0.0f, 300.0f, 0.0f);
    ASSERT_NE(heroine, nullptr);
    m_manager->SetCameraActive(true);
    padlog::PadLogPlayer pad;
    TActor* bridge = MakeBoss("bridge_boss", MakeSampleBridgeBoss(), 200.0f, 500.0f);
    ASSERT_NE(bridge, nullptr);
    for (int32_t i = 0; i < 3; ++i) Frame();
    // Its view looks 20 over its "head" bone, from the bridge's eye height.
    EXPECT_EQ(Camera().GetBehaviourIndex(), CAMERA_BOSS_BRIDGE);
    EXPECT_NEAR(Camera().GetState().m_current.m_target.getY(), BRIDGE_BOSS_HEAD_Y + 20.0f, 1.0f);
    EXPECT_NEAR(Camera().GetState().m_current.m_target.getX(), 200.0f, 1.0f);
    for (int32_t i = 0; i < 60; ++i) Frame();
    EXPECT_NEAR(Eye().getY(), 584.996f, 1.0f);
    const std::vector<uint32_t> pixels = Picture("camera_bridge_boss.bmp");
    EXPECT_GT(CameraColourCentre(pixels, BRIDGE_BOSS_COLOUR)[2], 10.0f) << "the boss is in the picture";
    EXPECT_GT(CameraColourCentre(pixels, HEROINE_BODY_COLOUR)[2], 10.0f) << "and so is she";
}

}  // namespace
