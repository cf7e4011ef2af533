// The player's heroine on the sample field, driven only by a recorded log of
// the player's pad: she walks off at half lean, turns with the stick, runs at
// full lean with her hair trailing and swinging, stops, and locks on to an
// enemy ahead. Other logs jump her in place and at a run, take her up the
// step, off the plateau's open edge down to the lowland, along the wall and
// up to the cliff. A dash that leans ends with a landing step and she
// brakes, sliding to a stop; a launch rises and approaches the enemy she is
// locked on to, or flies along her facing without one. The same log
// played twice gives the same places and the same pictures, frame for frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../../duzidorodir/Engine/SceneDrawFixture.h"
#include "../PadLog.h"
#include "../SampleFieldStage.h"
#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "ActorPackageWriter.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "CustomData.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "OptionSettings.h"
#include "HeroineFigure.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "ScriptVariables.h"
#include "Scene/ZodivWorld.h"
#include "SwingChain.h"
#include "SwingSet.h"
#include "AtMesh.h"
#include "TAcrCtrl.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TPlayerCtrl.h"
#include "TaskTestSupport.h"
#include "win32/Win32Crt.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using padlog::PadHold;
using padlog::PadLog;
using padlog::operator+;
using scenetest::FirstOf;
using scenetest::SIZE;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr float kWalkFrame = 1.0f / 60.0f;

// Her action data for the walk: body and height, a standing loop, and a run
// that starts on a leaning stick, moves her 600 a second at full lean, lets
// the stick turn her, and ends when the stick stands up; a jump on cross
// (#73E73F2B, cross pressed) takes off at 1200 a second, steered by the
// stick, from the ground only.
const char* const kWalkerActions =
    "chunk Param\nrecord Param\nrow 0 40 170 1 1\nrow 87 40|- 85|- 0|- 0|- 1\n"
    "chunk Action\n"
    "record idle\nrow anime stand - 1.0|1.0 1 0\nrow next 0 -1 -1 #5E7165D6\n"
    "record run\nrow anime stand - 1.0|1.0 1 0\nrow move 0 -1 0 0 600.0\nrow correction 0 -1 0.2\n"
    "row next 0 -1 -1 #5E7165D6\nend EndRelKey #CDDA69A4\n"
    "record jump\nrow anime stand - 1.0|1.0 1 0\nrow move 0 -1 0 1200.0 600.0\nrow correction 0 -1 0.2\n"
    "row next 0 -1 -1 #5E7165D6\nterm Ground 1|1\n"
    "chunk Combo\ngroup\nbranch\nstep #CDDA69A4 END run\nbranch\nstep #73E73F2B END jump\n";

// The walk's actions and two more: a dash on square (#5EF2D4C8, square
// pressed) that carries her ahead 900 a second, leaning (state 139), and
// ends at frame 20 (state 152); and a launch on cross from the ground (state
// 134) that rises at her target or ahead of her.
const char* const kMoverActions =
    "chunk Param\nrecord Param\nrow 0 40 170 1 1\nrow 87 40|- 85|- 0|- 0|- 1\n"
    "chunk Action\n"
    "record idle\nrow anime stand - 1.0|1.0 1 0\nrow next 0 -1 -1 #5E7165D6\n"
    "record run\nrow anime stand - 1.0|1.0 1 0\nrow move 0 -1 0 0 600.0\nrow correction 0 -1 0.2\n"
    "row next 0 -1 -1 #5E7165D6\nend EndRelKey #CDDA69A4\n"
    "record dash\nrow anime stand - 1.0|1.0 0 0\nrow moveauto 0 30 0 0 900.0\nrow statechange 0 139\n"
    "row statechange 20 152\n"
    "record launch\nrow anime stand - 1.0|1.0 1 0\nrow statechange 0 134\nterm Ground 1|1\n"
    "chunk Combo\ngroup\nbranch\nstep #CDDA69A4 END run\nbranch\nstep #5EF2D4C8 END dash\n"
    "branch\nstep #73E73F2B END launch\n";

// An enemy of kind 5 in hit group 2.
const char* const kWalkerEnemy = "chunk Param\nrecord Param\nrow 0 40 170 2 5\nrow 87 40|- 85|- 0|- 0|- 2\n";

// What one play of the log leaves: her place and facing every frame, the
// hair tips in her own frame, and pictures at chosen frames.
struct WalkTrace {
    std::vector<std::array<float, 4>> m_places;  // x, y, z, yaw
    std::vector<std::array<float, 3>> m_hairTip;  // the left strand's tip, relative to her head, in her frame
    std::vector<bool> m_lockOn;
    std::vector<bool> m_onGround;
    std::vector<bool> m_touchingWall;
    std::vector<bool> m_targetsEnemy;  // her target is the enemy by the wall
    std::vector<bool> m_braking;
    std::vector<bool> m_approaching;   // the approach timer runs
    std::vector<float> m_toEnemy;      // horizontal distance to the enemy
    std::vector<std::vector<uint32_t>> m_pictures;
};

// The log: stand, walk off ahead (away from the camera) at half lean, turn
// right with the stick, run at full lean, stand; then hold the decide
// button to lock on.
PadLog WalkLog() {
    return PadHold(0, 20) + PadHold(0, 60, 0.0f, -0.5f) + PadHold(0, 40, 0.6f, -0.6f) + PadHold(0, 60, 0.0f, -1.0f) +
           PadHold(0, 30) + PadHold(GetOptionPadLayout() != 0 ? vor::PAD_L1 : vor::PAD_R1, 10);
}
constexpr int32_t kWalkPictureFrames[] = {19, 79, 119, 179, 209};

class PadWalkScenario : public scenetest::SceneDrawFixture {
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
        // High behind her start, looking down over the plateau ahead.
        // The camera looks down its -z axis.
        const Vector3 eye(0.0f, 900.0f, -1500.0f);
        const Vector3 back = normalize(eye - Vector3(0.0f, 0.0f, 0.0f));
        const Vector3 right = normalize(cross(Vector3(0.0f, 1.0f, 0.0f), back));
        m_eye.setMatrix(Matrix4(Vector4(right, 0.0f), Vector4(cross(back, right), 0.0f), Vector4(back, 0.0f),
                                Vector4(eye, 1.0f)));
        m_camera.m_localToWorldMatrix = &m_eye;
        m_camera.m_FOV = 0.8f;
        m_camera.m_aspect = 1.0f;
        m_camera.m_nearPlane = 10.0f;
        m_camera.m_farPlane = 5000.0f;
        m_camera.updateProjectionMatrix();
        m_camera.updateViewMatrices();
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
        SetOptionControlMode(0);  // lock-on while the decide button is held
    }
    void TearDown() override {
        SetOptionControlMode(m_savedControlMode);
        VariableHandle("$hud").Set(m_savedHud);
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

    // One whole play of the log on a fresh stage, from where the walk
    // starts or from the given place and facing.
    WalkTrace Play(const PadLog& log) { return Play(log, 0.0f, -700.0f, 0.0f, true); }
    // The enemy stands by the wall unless placed elsewhere.
    WalkTrace Play(const PadLog& log, float startX, float startZ, float startYaw, bool pictures,
                   const char* actions = kWalkerActions, float enemyX = -100.0f, float enemyZ = 580.0f) {
        WalkTrace trace;
        platform::win32::srand(59);  // her strands' own gusts, the same every play
        ResetCustomData();
        CGameControl::InitParty();
        VariableHandle("$hud").Set(1);
        PWorld world;
        EXPECT_EQ(world.initialize(), PE_NOERR);
        auto game = std::make_unique<CGameWorld>();
        game->m_sceneWorld = &world;
        // The gameplay camera stands where the pictures are taken from.
        game->m_camera.m_localToWorldMatrix = &m_eye;
        auto stage = std::make_unique<SampleFieldStage>();
        EXPECT_EQ(stage->GetResult(), PE_NOERR);
        padlog::PadLogPlayer slot;
        CCatAssetManager packages;
        EXPECT_EQ(packages.Resize(2), PE_NOERR);
        std::vector<std::unique_ptr<std::vector<uint8_t>>> images;
        auto load = [&](const char* name, const ActorPackageSource& source) {
            images.push_back(std::make_unique<std::vector<uint8_t>>(WriteActorPackage(source, false)));
            std::vector<uint8_t>& image = *images.back();
            CCatAsset* at = packages.AcquireAsset(name);
            EXPECT_EQ(CatContainer::Open(image.data(), image.size(), name), PE_NOERR);
            EXPECT_EQ(CCatAssetManager::RegisterCat(at, image.data(), name), PE_NOERR);
            EXPECT_EQ(CCatAssetManager::FinishAsset(at), PE_NOERR);
            return packages.FindAsset(name);
        };
        // The rigged heroine with the walk's action data in place of hers.
        ActorPackageSource figure = MakeSampleRiggedHeroine();
        std::vector<uint8_t> compiled;
        std::string error;
        EXPECT_TRUE(CompileActionData(actions, &compiled, &error)) << error;
        for (auto& blob : figure.m_blobs)
            if (blob.first == "ACT_BIN") blob.second = compiled;
        const int32_t figureSlot = load("figure", figure);
        const int32_t motions = load("motions", MakeSampleRiggedHeroineMotions());

        auto* root = new testsupport::EventRecorder;
        auto* manager = static_cast<TAcrManager*>(root->AddChild(TAcrManager::Create()));
        const std::string name = CCharaRef(CGameControl::GetPartyCharaId(0)).GetActorName();
        CAcrAsset* asset = manager->EntryAssetFromPackage(CHash(name.c_str()), &packages, figureSlot, 3);
        EXPECT_NE(asset, nullptr);
        if (asset != nullptr) {
            EXPECT_NE(asset->AddChildAsset(&packages, motions), nullptr);
            EXPECT_TRUE(asset->LoadActBin(&packages, figureSlot, 0));
            EXPECT_TRUE(asset->LoadShk(&packages, figureSlot, 0));
            EXPECT_TRUE(asset->LoadSgb(&packages, figureSlot, 0));
        }
        const CHash actorName(name.c_str());
        CActorEntryParam entry;
        entry.m_actorName = &actorName;
        entry.m_asset = asset;
        entry.m_typeCode = ENTITY_PLAYER;
        entry.m_typeFromData = 0;
        TActor* heroine = asset != nullptr ? manager->EntryActorParam(entry) : nullptr;
        EXPECT_NE(heroine, nullptr);
        if (heroine == nullptr) {
            delete root;
            return trace;
        }
        auto* chara = static_cast<TAcrCoreChara*>(heroine->GetEntity());
        chara->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(0));
        chara->GetState()->SetSwitchedOut(false);
        heroine->SetPosition(startX, 0.0f, startZ);
        chara->GetPhysics()->SetRotY(startYaw);
        chara->GetCtrl()->FaceAllTo(startYaw);
        // An enemy by the wall, ahead of her and to her left where her run ends.
        EnemySpawnRecord spawn{};
        spawn.m_maxHp = spawn.m_hp = 1000.0f;
        TActor* enemy = nullptr;
        if (CAcrAsset* foe = manager->EntryAsset(CHash("pad_walk_enemy"), 0)) {
            std::vector<uint8_t> foeActions;
            EXPECT_TRUE(CompileActionData(kWalkerEnemy, &foeActions, &error)) << error;
            m_enemyData = foeActions;
            EXPECT_TRUE(foe->SetActionData(m_enemyData.data(), int32_t(m_enemyData.size())));
            const CHash foeName("pad_walk_enemy");
            CActorEntryParam foeEntry;
            foeEntry.m_actorName = &foeName;
            foeEntry.m_asset = foe;
            foeEntry.m_typeCode = ENTITY_ENEMY;
            foeEntry.m_typeFromData = 0;
            enemy = manager->EntryActorParam(foeEntry);
        }
        EXPECT_NE(enemy, nullptr);
        const CHash show("ATN_SHOW"), pad("ATN_PAD"), idle("idle"), ai("ATN_AI");
        if (enemy != nullptr) {
            enemy->GetEntity()->SetSpawnRecord(&spawn);
            enemy->SetPosition(enemyX, 0.0f, enemyZ);
            EXPECT_TRUE(enemy->SendAction(&show, false, false, 1.0f, true));
            enemy->GetEntity()->SetAlternateLook(true);  // the AI's free control, as a spawned enemy's record asks
            EXPECT_TRUE(enemy->SendAction(&ai, false, false, 1.0f, true));
        }
        EXPECT_TRUE(heroine->SendAction(&show, false, false, 1.0f, true));
        root->RunRoot(kWalkFrame);
        EXPECT_TRUE(heroine->SendAction(&pad, false, false, 1.0f, true));
        EXPECT_TRUE(heroine->SendAction(&idle, false, false, 1.0f, true));

        CSwingSet* swing = chara->GetModel()->GetMesh()->GetSwingSet();
        EXPECT_TRUE(swing != nullptr && swing->IsReady());
        size_t picture = 0;
        for (size_t frame = 0; frame < log.size(); ++frame) {
            slot.Apply(log[frame]);
            physicstest::RunFrames(game->m_physicsWorld, 1);
            root->RunRoot(kWalkFrame);
            TAcrPhysics* physics = chara->GetPhysics();
            const float* p = physics->GetPosition();
            trace.m_places.push_back({p[0], p[1], p[2], physics->GetRotY()});
            trace.m_lockOn.push_back(chara->GetCtrl()->IsLockOn());
            trace.m_onGround.push_back(chara->GetState()->IsOnGround());
            trace.m_touchingWall.push_back(physics->IsTouchingWall());
            trace.m_targetsEnemy.push_back(enemy != nullptr && chara->GetCtrl()->GetTarget() == enemy->GetEntity());
            auto* cast = dynamic_cast<TActorCast*>(chara->GetModel());
            trace.m_braking.push_back(cast != nullptr && cast->IsBraking());
            trace.m_approaching.push_back(cast != nullptr && cast->GetApproachTimer() >= 0.0f);
            trace.m_toEnemy.push_back(std::hypot(p[0] - enemyX, p[2] - enemyZ));
            if (swing != nullptr && swing->GetChainCount() > 0) {
                CSwingChain& strand = swing->GetChain(0);
                const Vector3 tip = strand.GetNode(strand.GetNodeCount() - 1).m_position.getXYZ();
                float head[3] = {};
                heroine->GetEntity()->GetBonePosition("head", head);
                // Into her frame: x to her left, z ahead.
                const float yaw = physics->GetRotY();
                const float dx = tip.getX() - head[0], dz = tip.getZ() - head[2];
                trace.m_hairTip.push_back(
                    {dx * std::cos(yaw) - dz * std::sin(yaw), tip.getY() - head[1], dx * std::sin(yaw) + dz * std::cos(yaw)});
            }
            if (pictures && picture < std::size(kWalkPictureFrames) && int32_t(frame) == kWalkPictureFrames[picture]) {
                trace.m_pictures.push_back(DrawHer(chara));
                ++picture;
            }
        }
        delete root;
        packages.ReleaseAll();
        stage.reset();
        game.reset();
        world.terminate();
        return trace;
    }

    // Her mesh instances through the fixed camera, lit.
    std::vector<uint32_t> DrawHer(TAcrCoreChara* chara) {
        EXPECT_EQ(m_renderer.setViewport(0, 0, SIZE, SIZE), PE_NOERR);
        m_renderer.setCamera(&m_camera);
        m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
        EXPECT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
        EXPECT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        TAcrModel* model = chara->GetModel();
        EXPECT_GT(model->GetMeshInstanceCount(), 0);
        for (int32_t i = 0; i < model->GetMeshInstanceCount(); ++i) {
            PMeshInstance* shown = model->GetMeshInstance(i);
            EXPECT_EQ(m_renderer.renderMeshInstance(shown, shown->m_materialSet, nullptr, m_renderer.getFrameCounter()),
                      PE_NOERR);
        }
        EXPECT_EQ(m_renderer.endScene(), PE_NOERR);
        EXPECT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
        return screenshot();
    }
    // The mean column and row of the pixels showing only the colour's
    // channels, and how many.
    static std::array<float, 3> Centre(const std::vector<uint32_t>& pixels, const float (&colour)[4]) {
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

    std::vector<uint8_t> m_enemyData;  // the enemy asset reads its action data in place
    PLight* m_light = nullptr;
    PShadowCaster* m_caster = nullptr;
    PWorldMatrix m_eye;
    PCameraPerspective m_camera;
    int32_t m_savedParty[4] = {};
    int32_t m_savedHud = 0;
    int32_t m_savedControlMode = 0;
};

TEST_F(PadWalkScenario, SheWalksTurnsAndRunsWhereTheLogLeansTheStick) {
    const PadLog log = WalkLog();
    const WalkTrace trace = Play(log);
    ASSERT_EQ(trace.m_places.size(), log.size());
    auto at = [&](int32_t frame) { return trace.m_places[size_t(frame)]; };
    // Standing, she stays on the plateau where she was put.
    EXPECT_NEAR(at(19)[0], 0.0f, 2.0f);
    EXPECT_NEAR(at(19)[1], 0.0f, 1.0f) << "on the ground";
    EXPECT_NEAR(at(19)[2], -700.0f, 2.0f);
    // Walking off at half lean she goes ahead, away from the camera.
    const float walked = at(79)[2] - at(19)[2];
    EXPECT_GT(walked, 100.0f);
    EXPECT_NEAR(at(79)[0], at(19)[0], 20.0f) << "straight ahead";
    // Turned to her right by the stick, her way bends right (-x: she faces +z).
    EXPECT_LT(at(119)[0], at(79)[0] - 50.0f);
    EXPECT_GT(std::fabs(at(119)[3] - at(79)[3]), 0.3f) << "her facing turned";
    // Running at full lean she covers more ground a frame than walking.
    const float ran = std::hypot(at(179)[0] - at(139)[0], at(179)[2] - at(139)[2]) / 40.0f;
    EXPECT_GT(ran, walked / 60.0f * 1.3f);
    // Let go, she stops.
    EXPECT_NEAR(at(209)[0], at(199)[0], 1.0f);
    EXPECT_NEAR(at(209)[2], at(199)[2], 1.0f);
    for (const auto& place : trace.m_places) EXPECT_GT(place[1], -1.0f) << "never falls off the plateau";
    // Lock-on only while the decide button is held, at the end, and then on
    // the enemy by the wall; no target before.
    EXPECT_FALSE(trace.m_lockOn[209]);
    EXPECT_TRUE(trace.m_lockOn[215]);
    EXPECT_EQ(std::count(trace.m_lockOn.begin(), trace.m_lockOn.end(), true), 10);
    EXPECT_EQ(std::count(trace.m_targetsEnemy.begin(), trace.m_targetsEnemy.begin() + 210, true), 0);
    EXPECT_TRUE(trace.m_targetsEnemy[210]) << "the press picks it at once";
    EXPECT_TRUE(trace.m_targetsEnemy[219]);
    // Locked on with the stick at rest, she faces the enemy.
    const auto& end = trace.m_places.back();
    EXPECT_NEAR(end[3], std::atan2(-100.0f - end[0], 580.0f - end[2]), 0.05f);

    // In the pictures her green body moves up the screen as she walks away.
    ASSERT_EQ(trace.m_pictures.size(), std::size(kWalkPictureFrames));
    const std::array<float, 3> start = Centre(trace.m_pictures[0], HEROINE_BODY_COLOUR);
    const std::array<float, 3> walking = Centre(trace.m_pictures[1], HEROINE_BODY_COLOUR);
    EXPECT_GT(start[2], 20.0f) << "she is in the picture";
    EXPECT_GT(walking[2], 10.0f);
    EXPECT_LT(walking[1], start[1] - 3.0f) << "farther up the picture";
}

TEST_F(PadWalkScenario, HerHairTrailsAndSwingsWhileSheRuns) {
    const WalkTrace trace = Play(WalkLog());
    ASSERT_EQ(trace.m_hairTip.size(), WalkLog().size());
    const auto& tip = trace.m_hairTip;
    auto range = [&](int32_t from, int32_t to, int32_t axis) {
        float low = 1e9f, high = -1e9f;
        for (int32_t f = from; f < to; ++f) {
            low = std::min(low, tip[size_t(f)][size_t(axis)]);
            high = std::max(high, tip[size_t(f)][size_t(axis)]);
        }
        return high - low;
    };
    // At rest the strand hangs down behind her head; walking, it lifts and
    // trails behind; running, farther still.
    const std::array<float, 3>& rest = tip[19];
    const std::array<float, 3>& walking = tip[75];
    const std::array<float, 3>& running = tip[175];
    EXPECT_LT(walking[2], rest[2] - 10.0f) << "trailing behind";
    EXPECT_GT(walking[1], rest[1] + 5.0f) << "lifted";
    EXPECT_LT(running[2], walking[2] - 1.0f) << "farther behind at a run";
    EXPECT_GT(running[1], walking[1] + 1.0f);
    // It swings as she sets off, turns, breaks into a run and stops, and
    // hangs still while nothing changes.
    EXPECT_GT(range(20, 45, 1), 5.0f) << "setting off";
    EXPECT_GT(range(80, 100, 0), 3.0f) << "turning";
    EXPECT_GT(range(120, 140, 0), 3.0f) << "breaking into a run";
    EXPECT_GT(range(180, 190, 2), 10.0f) << "stopping";
    EXPECT_LT(range(160, 180, 2), 0.5f) << "a steady run";
    // Back at rest it hangs where it hung before.
    EXPECT_NEAR(tip[208][2], rest[2], 1.0f);
    EXPECT_NEAR(tip[208][1], rest[1], 1.0f);
}

// Logs played from a chosen place and facing on the sample field, and where
// each has her at a chosen frame. The camera looks along +z: the stick ahead
// (y -1) sends her to +z, the stick right (x +1) to -x. A full lean runs her
// 10 a frame; a jump rises about 137 and lands 30 frames on.
struct FieldLogCase {
    const char* m_name;
    float m_x, m_z, m_yaw;  // where she starts, on the plateau
    PadLog m_log;
    int32_t m_frame;        // the frame checked
    float m_atX, m_atY, m_atZ;
    float m_toleranceX, m_toleranceZ;
    float m_peakAbove;      // she rose higher than this over her start ...
    float m_peakBelow;      // ... and no higher than this
    float m_fellThrough;    // some frame in the air this far under her start
    float m_limitX, m_limitZ;  // she never passes these
    bool m_flies;           // some frames off the ground
};

std::vector<FieldLogCase> FieldLogCases() {
    constexpr float kHalfTurn = 3.1415927f;
    constexpr float kNone = 1e9f;
    const uint32_t cross = vor::PAD_CROSS;
    const float step = kzrtools::SAMPLE_FIELD_STEP[4];
    const float lowland = kzrtools::SAMPLE_FIELD_LOWLAND_Y;
    const float wallStop = kzrtools::SAMPLE_FIELD_WALL_Z - 40.0f;  // her radius off the face
    const float wallHeld = kzrtools::SAMPLE_FIELD_WALL_Z - 20.0f;  // held at least half of it off, sliding
    const float cliffStop = kzrtools::SAMPLE_FIELD_CLIFF_X - 40.0f;
    return {
        {"jumps in place and lands where she stood", 0.0f, -700.0f, 0.0f,
         PadHold(0, 10) + PadHold(cross, 5) + PadHold(0, 55), 69, 0.0f, 0.0f, -700.0f, 3.0f, 3.0f, 120.0f, 160.0f,
         0.0f, kNone, kNone, true},
        {"a second press in the air does not take off again", 0.0f, -700.0f, 0.0f,
         PadHold(0, 10) + PadHold(cross, 5) + PadHold(0, 5) + PadHold(cross, 5) + PadHold(0, 45), 69, 0.0f, 0.0f,
         -700.0f, 3.0f, 3.0f, 120.0f, 160.0f, 0.0f, kNone, kNone, true},
        {"a running jump carries her ahead and lands", 0.0f, -700.0f, 0.0f,
         PadHold(0, 20, 0.0f, -1.0f) + PadHold(cross, 5, 0.0f, -1.0f) + PadHold(0, 35, 0.0f, -1.0f) + PadHold(0, 20), 79,
         0.0f, 0.0f, -100.0f, 5.0f, 15.0f, 120.0f, 160.0f, 0.0f, kNone, kNone, true},
        {"runs up onto the step", -500.0f, -500.0f, 0.0f, PadHold(0, 30, 0.0f, -1.0f) + PadHold(0, 20), 49, -500.0f,
         step, -210.0f, 3.0f, 5.0f, step - 1.0f, step + 1.0f, 0.0f, kNone, kNone, false},
        {"runs off the open edge, falls and lands on the lowland", 0.0f, -850.0f, kHalfTurn,
         PadHold(0, 40, 0.0f, 1.0f) + PadHold(0, 80), 119, 0.0f, lowland, -1240.0f, 5.0f, 10.0f, -kNone, 1.0f,
         100.0f, kNone, kNone, true},
        {"slides along the wall pushed into it at an angle", 0.0f, 450.0f, -0.25f * kHalfTurn,
         PadHold(0, 90, 0.7f, -0.7f) + PadHold(0, 40), 89, -89.0f * 7.0f, 0.0f, wallStop, 15.0f, 5.0f, -kNone, 1.0f,
         0.0f, kNone, wallHeld, false},
        {"stops at the cliff edge", 800.0f, 0.0f, 0.5f * kHalfTurn, PadHold(0, 60, -1.0f, 0.0f) + PadHold(0, 60), 59,
         cliffStop, 0.0f, 0.0f, 1.0f, 3.0f, -kNone, 1.0f, 0.0f, cliffStop + 0.5f, kNone, false},
    };
}

TEST_F(PadWalkScenario, FieldLogsTakeHerWhereTheStageHoldsHer) {
    for (const FieldLogCase& c : FieldLogCases()) {
        SCOPED_TRACE(c.m_name);
        const WalkTrace trace = Play(c.m_log, c.m_x, c.m_z, c.m_yaw, false);
        ASSERT_EQ(trace.m_places.size(), c.m_log.size());
        ASSERT_EQ(trace.m_onGround.size(), c.m_log.size());
        const auto& at = trace.m_places[size_t(c.m_frame)];
        EXPECT_NEAR(at[0], c.m_atX, c.m_toleranceX);
        EXPECT_NEAR(at[1], c.m_atY, 0.5f);
        EXPECT_NEAR(at[2], c.m_atZ, c.m_toleranceZ);
        EXPECT_TRUE(trace.m_onGround[size_t(c.m_frame)]);
        EXPECT_TRUE(trace.m_onGround.back()) << "she ends on the ground";
        float peak = -1e9f, low = 1e9f;
        for (size_t f = 0; f < trace.m_places.size(); ++f) {
            const auto& place = trace.m_places[f];
            peak = std::max(peak, place[1]);
            if (!trace.m_onGround[f]) low = std::min(low, place[1]);
            EXPECT_LE(place[0], c.m_limitX) << "frame " << f;
            EXPECT_LE(place[2], c.m_limitZ) << "frame " << f;
        }
        EXPECT_GT(peak, c.m_peakAbove);
        EXPECT_LT(peak, c.m_peakBelow);
        if (c.m_fellThrough > 0.0f) {
            EXPECT_LT(low, -c.m_fellThrough) << "falling, in the air";
        }
        // Off the ground only between a take-off or an edge and the landing.
        EXPECT_EQ(std::count(trace.m_onGround.begin(), trace.m_onGround.end(), false) > 0, c.m_flies);
    }
}

TEST_F(PadWalkScenario, TheSameLogGivesTheSamePlacesAndPicturesEveryPlay) {
    const PadLog log = WalkLog();
    const WalkTrace first = Play(log);
    const WalkTrace second = Play(log);
    ASSERT_EQ(first.m_places.size(), second.m_places.size());
    for (size_t i = 0; i < first.m_places.size(); ++i)
        ASSERT_EQ(first.m_places[i], second.m_places[i]) << "frame " << i;
    EXPECT_EQ(first.m_hairTip, second.m_hairTip);
    EXPECT_EQ(first.m_lockOn, second.m_lockOn);
    EXPECT_EQ(first.m_targetsEnemy, second.m_targetsEnemy);
    ASSERT_EQ(first.m_pictures.size(), second.m_pictures.size());
    for (size_t i = 0; i < first.m_pictures.size(); ++i)
        EXPECT_TRUE(first.m_pictures[i] == second.m_pictures[i]) << "picture " << i;
    // And the pictures are of something: she moved between them.
    EXPECT_FALSE(first.m_pictures[0] == first.m_pictures[1]);
}

// The dash ends her lean with a landing step: she brakes for half a second,
// sliding on and slowing, then stands. The same dash without the lean stops
// where it ends.
TEST_F(PadWalkScenario, ADashEndingItsLeanBrakesAndSlidesToAStop) {
    struct Case {
        const char* m_name;
        bool m_lean;
    };
    const PadLog log = PadHold(0, 10) + PadHold(vor::PAD_SQUARE, 2) + PadHold(0, 80);
    constexpr int32_t kPress = 10;
    for (const Case& c : {Case{"leaning", true}, Case{"upright", false}}) {
        SCOPED_TRACE(c.m_name);
        std::string actions = kMoverActions;
        if (!c.m_lean) {
            const std::string lean = "row statechange 0 139\n";
            actions.erase(actions.find(lean), lean.size());
        }
        const WalkTrace trace = Play(log, 0.0f, -700.0f, 0.0f, false, actions.c_str());
        ASSERT_EQ(trace.m_places.size(), log.size());
        auto z = [&](int32_t frame) { return trace.m_places[size_t(frame)][2]; };
        auto step = [&](int32_t frame) { return z(frame) - z(frame - 1); };
        for (const auto& place : trace.m_places) {
            EXPECT_NEAR(place[0], 0.0f, 3.0f) << "straight ahead";
            EXPECT_NEAR(place[1], 0.0f, 0.5f) << "on the ground";
        }
        // Standing, then 15 a frame while the dash runs.
        EXPECT_NEAR(z(kPress - 1), -700.0f, 1.0f);
        EXPECT_NEAR(step(kPress + 10), 15.0f, 0.5f);
        int32_t ended = -1;  // the first frame off the dash's pace
        for (int32_t f = kPress + 2; f < int32_t(log.size()) && ended < 0; ++f)
            if (step(f) < 14.5f) ended = f;
        ASSERT_GT(ended, kPress + 15);
        ASSERT_LT(ended, kPress + 25);
        const int32_t braking = int32_t(std::count(trace.m_braking.begin(), trace.m_braking.end(), true));
        for (int32_t f = 0; f < ended - 1; ++f) EXPECT_FALSE(trace.m_braking[size_t(f)]) << "frame " << f;
        if (!c.m_lean) {
            EXPECT_EQ(braking, 0);
            EXPECT_LT(z(ended + 10) - z(ended - 1), 1.0f) << "stopped at once";
            continue;
        }
        // Half a second of braking from the dash's end.
        const int32_t from = int32_t(std::find(trace.m_braking.begin(), trace.m_braking.end(), true) - trace.m_braking.begin());
        EXPECT_NEAR(from, ended, 1);
        EXPECT_NEAR(braking, 30, 2);
        for (int32_t f = from; f < from + braking; ++f) EXPECT_TRUE(trace.m_braking[size_t(f)]) << "frame " << f;
        // She slides on, slowing every frame, then stands.
        for (int32_t f = from + 1; f < from + 20; ++f) {
            EXPECT_LT(step(f), step(f - 1)) << "frame " << f;
            EXPECT_GT(step(f), 1.0f) << "frame " << f;
        }
        const float slide = z(from + braking + 5) - z(ended - 1);
        EXPECT_GT(slide, 120.0f);
        EXPECT_LT(slide, 220.0f);
        EXPECT_NEAR(z(from + braking + 30), z(from + braking + 2), 1.0f) << "standing once the brake ends";
    }
}

// Cross launches her from the ground. Locked on to the enemy she rises at
// it and her approach carries her to it through the air, facing it; without
// a target she rises along her facing and the approach carries her ahead.
TEST_F(PadWalkScenario, ALaunchApproachesTheTargetSheIsLockedOnToOrFliesAhead) {
    struct Case {
        const char* m_name;
        bool m_locked;
    };
    const uint32_t lock = GetOptionPadLayout() != 0 ? vor::PAD_L1 : vor::PAD_R1;
    const uint32_t cross = vor::PAD_CROSS;
    constexpr float kEnemyX = -300.0f, kEnemyZ = -100.0f;
    constexpr int32_t kPress = 20;
    for (const Case& c : {Case{"locked on", true}, Case{"no target", false}}) {
        SCOPED_TRACE(c.m_name);
        const uint32_t held = c.m_locked ? lock : 0u;
        const PadLog log = PadHold(0, 10) + PadHold(held, kPress - 10) + PadHold(held | cross, 3) + PadHold(held, 60);
        const WalkTrace trace = Play(log, 0.0f, -700.0f, 0.0f, false, kMoverActions, kEnemyX, kEnemyZ);
        ASSERT_EQ(trace.m_places.size(), log.size());
        EXPECT_EQ(trace.m_targetsEnemy[kPress - 1], c.m_locked);
        EXPECT_TRUE(trace.m_onGround[kPress - 1]);
        EXPECT_FALSE(trace.m_approaching[kPress - 1]);
        // Airborne from the press until she lands, approaching all the way.
        int32_t landed = -1;
        for (int32_t f = kPress + 1; f < int32_t(log.size()) && landed < 0; ++f)
            if (trace.m_onGround[size_t(f)]) landed = f;
        ASSERT_GT(landed, kPress + 10) << "a flight of some frames";
        for (int32_t f = kPress + 1; f < landed; ++f) {
            EXPECT_FALSE(trace.m_onGround[size_t(f)]) << "frame " << f;
            EXPECT_TRUE(trace.m_approaching[size_t(f)]) << "frame " << f;
        }
        EXPECT_FALSE(trace.m_approaching[size_t(landed) + 1]) << "the approach ends on the ground";
        const auto& start = trace.m_places[kPress - 1];
        const auto& down = trace.m_places[size_t(landed) + 2];
        EXPECT_NEAR(down[1], 0.0f, 0.5f);
        EXPECT_NEAR(trace.m_places.back()[0], down[0], 1.0f) << "and stays where she landed";
        EXPECT_NEAR(trace.m_places.back()[2], down[2], 1.0f);
        const float nearest = *std::min_element(trace.m_toEnemy.begin(), trace.m_toEnemy.end());
        if (c.m_locked) {
            EXPECT_NEAR(down[3], std::atan2(kEnemyX - start[0], kEnemyZ - start[2]), 0.05f) << "facing the enemy";
            EXPECT_LT(nearest, 40.0f) << "carried over it";
            // Her way leads over the enemy: sideways as far as ahead, in proportion.
            EXPECT_NEAR((down[0] - start[0]) / (down[2] - start[2]), kEnemyX / (kEnemyZ + 700.0f), 0.05f);
        } else {
            EXPECT_NEAR(down[3], 0.0f, 1e-3f);
            EXPECT_NEAR(down[0], start[0], 3.0f) << "straight ahead";
            EXPECT_GT(down[2] - start[2], 15.0f * float(landed - kPress - 1)) << "carried ahead";
            EXPECT_GT(nearest, 250.0f);
        }
    }
}

}  // namespace
