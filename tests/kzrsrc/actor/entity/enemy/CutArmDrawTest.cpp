// A cut arm in pictures: the piece made from a severed-part set falls onto
// the floor through the physics world, is drawn where it lies, and is gone
// from the picture once its short life has burnt away. The two pictures go
// to the build's tests/enemy folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../../../duzidorodir/Engine/SceneDrawFixture.h"
#include "ActorTypes.h"
#include "EnemyLostParts.h"
#include "GameWorld.h"
#include "LostPartsSet.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivWorld.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "StageCollisionWriter.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

#ifndef KZR_ENEMY_OUT_DIR
// A fallback for builds that define no output folder; being a relative path, it lands under the
// directory the test is run from.
#define KZR_ENEMY_OUT_DIR "enemy"
#endif

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using scenetest::FirstOf;
using scenetest::PixelAt;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr float kCutArmFrame = 1.0f / 60.0f;

// Red sits in the lowest byte, then green, then blue; the top byte is ignored. 0xFF0000C0 passes,
// while a grey 0xFFC0C0C0 fails on green and a dim 0xFF000020 fails because 0x20 is not above
// 0x30.
bool CutArmIsRed(uint32_t pixel) {
    return (pixel & 0xFF) > 0x30 && ((pixel >> 8) & 0xFF) < 0x10 && ((pixel >> 16) & 0xFF) < 0x10;
}

// Writes the surfaces to memory as a collision file and loads that back, so the bodies come
// through the real loader. The checks are EXPECTs because an ASSERT cannot return from a function
// with a result; a failed load therefore still returns a cluster. The caller owns it and must keep
// it while its bodies are in use.
std::unique_ptr<PCluster> LoadCutArmCollision(const std::vector<kzrtools::StageSurface>& surfaces) {
    std::vector<uint8_t> file;
    EXPECT_EQ(kzrtools::WriteStageCollision(surfaces, file), PE_NOERR);
    auto cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    EXPECT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
    stream.close();
    PCluster* clusters[] = {cluster.get()};
    EXPECT_EQ(PFramework::ResolveLoadedClusters(clusters, 1), PE_NOERR);
    return cluster;
}

// Only a list holding exactly one physics model matches; a cluster without such a list gives null.
// The pointer stays owned by the cluster.
PPhysics::PPhysicsModel* FirstCutArmBodyModel(PCluster& cluster) {
    for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l))
        if (l->m_classDescriptor == GetTypeDescriptor<PPhysics::PPhysicsModel>() && l->m_count == 1)
            return reinterpret_cast<PPhysics::PPhysicsModel*>(static_cast<uint8_t*>(l->objectAtIndex(0)) -
                                                              l->m_classDescriptor->m_offsetToBase);
    return nullptr;
}

class CutArmDraw : public scenetest::SceneDrawFixture {
protected:
    // A failed ASSERT leaves this method at once and skips the test body, but TearDown still runs,
    // so it has to cope with members that were never filled.
    void SetUp() override {
        SceneDrawFixture::SetUp();
        loadSampleScene();
        ASSERT_NE(m_cluster, nullptr);
        m_camera = FirstOf<PCameraPerspective>(*m_cluster);
        auto* light = FirstOf<PLight>(*m_cluster);
        uint32_t count = 0;
        m_sceneInstances = FirstOf<PMeshInstance>(*m_cluster, &count);
        ASSERT_TRUE(m_camera && light && m_sceneInstances);
        ASSERT_GE(count, 3u);
        m_camera->updateViewMatrices();
        keyEffectToLight(light);
        m_plain.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal);
        const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        m_paint.make(m_plain, red);

        PPhysics::PPhysicsInterface* backEnd = PPhysics::PPhysicsInterface::GetInstance();
        PPhysics::PPhysicsInterfaceParameters parameters;
        parameters.m_asyncQueryCapacity = 64;
        // The back end is one shared instance, so what is set on it here outlives the fixture;
        // TearDown clears the initialized flag and sets the capacity to 16.
        backEnd->m_asyncQueryCapacity = parameters.m_asyncQueryCapacity;
        backEnd->m_scriptScheduler = nullptr;
        ASSERT_EQ(backEnd->start(parameters), PE_NOERR);
        backEnd->m_initialized = 1;
        ASSERT_EQ(m_world.initialize(), PE_NOERR);
        m_game = std::make_unique<CGameWorld>();
        // The game world only borrows m_world, the same world DrawWorld draws, so it has to go
        // before m_world is terminated.
        m_game->m_sceneWorld = &m_world;
        m_game->m_physicsWorld.setGravity(Vector3(0.0f, -5145.0f, 0.0f));

        // The floor under the scene's second object, where the arm will lie.
        m_place = m_sceneInstances[1].m_localToWorldMatrix->getMatrix4().getTranslation();
        kzrtools::StageSurface ground;
        // The centre is 60 below the place and the half height 50, so the floor's top is 10 below
        // it. A box of half height 5 lying flat then has its centre 5 below the place.
        ground.m_position = Vector3(m_place.getX(), m_place.getY() - 60.0f, m_place.getZ());
        ground.m_halfExtents = Vector3(500.0f, 50.0f, 500.0f);
        m_floor = LoadCutArmCollision({ground});
        PPhysics::PPhysicsModel* floor = FirstCutArmBodyModel(*m_floor);
        ASSERT_NE(floor, nullptr);
        ASSERT_EQ(m_game->m_physicsWorld.addModel(floor), PE_NOERR);
        // The arm: the scene's plain mesh painted red, with a box body of its own.
        PInstanceList* list = m_arm.allocateInstanceList(1, GetTypeDescriptor<PMeshInstance>(), 0);
        ASSERT_NE(list, nullptr);
        // Built in place in the storage of m_arm's list, so it must not be deleted on its own;
        // TearDown destroys it with the list.
        auto* instance = ::new (list->slot(0)) PMeshInstance(m_sceneInstances[1].m_mesh);
        instance->m_materialSet = &m_paint.m_set;
        kzrtools::StageSurface box;
        box.m_halfExtents = Vector3(5.0f, 5.0f, 5.0f);
        box.m_mass = 1.0f;
        m_touch = LoadCutArmCollision({box});

        m_root = new testsupport::EventRecorder;
        m_root->AddChild(TAcrManager::Create());
        m_enemy = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
        m_set = std::make_unique<CLostPartsSet>();
        // Add returns the entry's index, 0 for this first one, and list position 1 is mapped to
        // it. Spawn is later asked for position 1, not for index 0.
        m_set->SetListPosition(1, m_set->Add("cut_arm_piece", &m_arm, m_touch.get()));
        ASSERT_EQ(m_set->GetListPosition(1), 0);
    }
    // Users go before what they use: the set points into m_arm and m_touch, and the floor's body
    // is in the game's physics world, so the clusters are freed after both. The back end stops
    // last, once the worlds are gone.
    void TearDown() override {
        m_set.reset();
        delete m_root;
        m_root = nullptr;
        // Frame leaves the flag at 1 when beginStep fails its check, so the step is closed here
        // before the physics world is destroyed.
        if (m_game && m_game->m_physicsWorld.m_stepInFlight) {
            m_game->m_physicsWorld.m_stepInFlight = 0;
            m_game->m_physicsWorld.waitForSimulation();
        }
        m_game.reset();
        m_touch.reset();
        m_floor.reset();
        m_arm.destroyAllInstanceLists();
        m_world.terminate();
        PPhysics::PPhysicsInterface* backEnd = PPhysics::PPhysicsInterface::GetInstance();
        EXPECT_EQ(backEnd->stop(), PE_NOERR);
        backEnd->m_initialized = 0;
        backEnd->m_asyncQueryCapacity = 16;
        SceneDrawFixture::TearDown();
    }

    // Tasks run before the physics step, so a task sees the body positions of the frame before. A
    // failed ASSERT only leaves this call; the caller's loop carries on.
    void Frame() {
        m_root->RunRoot(kCutArmFrame);
        PPhysics::PPhysicsWorld& world = m_game->m_physicsWorld;
        world.m_stepInFlight = 1;
        ASSERT_EQ(world.beginStep(kCutArmFrame, kCutArmFrame), PE_NOERR);
        world.m_stepInFlight = 0;
        ASSERT_EQ(world.waitForSimulation(), PE_NOERR);
        // The results may be applied only after the wait has finished the step.
        ASSERT_EQ(world.applySimulationResults(), PE_NOERR);
    }
    // Every shown instance of the scene world, drawn through the camera.
    std::vector<uint32_t> DrawWorld() { return drawShownInstances(m_world, m_camera); }

    PWorld m_world;
    std::unique_ptr<CGameWorld> m_game;
    PCameraPerspective* m_camera = nullptr;
    // Points at the first of several instances owned by the loaded scene; index 1 supplies the
    // place and the arm's mesh.
    PMeshInstance* m_sceneInstances = nullptr;
    scenetest::Paint m_paint;
    PCluster m_arm;
    std::unique_ptr<PCluster> m_touch;
    std::unique_ptr<PCluster> m_floor;
    Vector3 m_place{0.0f};
    testsupport::EventRecorder* m_root = nullptr;
    // Owned by the task tree under m_root, so it dangles once the root is deleted.
    testsupport::EventRecorder* m_enemy = nullptr;
    std::unique_ptr<CLostPartsSet> m_set;
};

TEST_F(CutArmDraw, ACutArmLiesOnTheFloorUntilItsShortLifeHasBurntAway) {
    std::filesystem::create_directories(KZR_ENEMY_OUT_DIR);
    // From 80 above the place to rest at 5 below is a drop of 85. At a gravity of 5145 that takes
    // about 0.18 seconds, or 11 frames, so the 20 frames run below leave time to settle.
    const float above[3] = {m_place.getX(), m_place.getY() + 80.0f, m_place.getZ()};
    TActor* piece = m_set->Spawn(1, above, 1.0f);
    ASSERT_NE(piece, nullptr);
    auto* task = new TEnemyLostParts(piece, above, 1, true, nullptr);
    // No push, so the piece drops straight down and stays over the floor.
    const float push[3] = {0.0f, 0.0f, 0.0f};
    task->SetImpulse(push);
    m_enemy->AddChild(task, 1);

    // Down in the air, then lying on the floor.
    for (int32_t frame = 0; frame < 20; ++frame) Frame();
    ASSERT_EQ(task->GetPieceState(), TEnemyLostParts::PIECE_LYING);
    EXPECT_TRUE(task->HasLanded());
    const float* at = task->GetPosition();
    EXPECT_LT(at[1], m_place.getY() + 10.0f) << "fell";
    EXPECT_GT(at[1], m_place.getY() - 10.0f) << "onto the floor";
    // Copied by value, because the same spot is sampled again after the piece has gone, when the
    // task's position may no longer be read.
    const Vector4 lying(at[0], at[1], at[2], 1.0f);
    std::vector<uint32_t> pixels = DrawWorld();
    EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_ENEMY_OUT_DIR) + "/cut_arm_lying.bmp", pixels, scenetest::SIZE,
                                        scenetest::SIZE));
    EXPECT_TRUE(CutArmIsRed(PixelAt(pixels, *m_camera, lying))) << std::hex << PixelAt(pixels, *m_camera, lying);

    // Its 30 frames are up: it burns away and the actor disappears.
    int32_t frames = 0;
    // Ends on the first event the enemy records; the limit of 40 turns a piece that never ends
    // into a failed check instead of an endless loop.
    while (m_enemy->m_events.empty() && frames < 40) {
        Frame();
        ++frames;
    }
    ASSERT_EQ(m_enemy->m_events.size(), 1u);
    Frame();
    Frame();
    pixels = DrawWorld();
    EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_ENEMY_OUT_DIR) + "/cut_arm_gone.bmp", pixels, scenetest::SIZE,
                                        scenetest::SIZE));
    EXPECT_FALSE(CutArmIsRed(PixelAt(pixels, *m_camera, lying))) << std::hex << PixelAt(pixels, *m_camera, lying);
}

}  // namespace
