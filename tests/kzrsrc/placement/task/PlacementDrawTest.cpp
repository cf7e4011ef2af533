// A placement in pictures: the party stands at the placement's start point
// once the script places it, and the first group appears at its spot when
// its zone asks for it at the start. The two pictures go to the build's
// tests/placement folder: placement_start.bmp and placement_first_group.bmp.
#include <cstdio>
#include <fstream>
#include <memory>

#include "../../../duzidorodir/Engine/SceneDrawFixture.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "EnemyPlaceCtrl.h"
#include "GameWorld.h"
#include "PlacementFixture.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivWorld.h"
#include "TAcrEntity.h"
#include "TAcrModel.h"
#include "TEnemyCtrl.h"
#include "TestSupport.h"

#ifndef KZR_PLACEMENT_OUT_DIR
#define KZR_PLACEMENT_OUT_DIR "placement"
#endif

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using scenetest::FirstOf;
using scenetest::PixelAt;
using Vectormath::Aos::Vector4;

bool PlacementDrawIsRed(uint32_t pixel) {
    return (pixel & 0xFF) > 0x30 && ((pixel >> 8) & 0xFF) < 0x10 && ((pixel >> 16) & 0xFF) < 0x10;
}

bool PlacementDrawIsBlue(uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) > 0x30 && (pixel & 0xFF) < 0x10 && ((pixel >> 8) & 0xFF) < 0x10;
}

class PlacementDraw : public scenetest::SceneDrawFixture {
protected:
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
        const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f}, blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        m_red.make(m_plain, red);
        m_blue.make(m_plain, blue);
        ASSERT_EQ(m_world.initialize(), PE_NOERR);
        m_game = std::make_unique<CGameWorld>();
        m_game->m_sceneWorld = &m_world;
        // The models: one instance of the scene's plain mesh, red for the
        // party, blue for the enemy.
        for (auto [cluster, paint] : {std::pair{&m_partyModel, &m_red}, std::pair{&m_enemyModel, &m_blue}}) {
            PInstanceList* list = cluster->allocateInstanceList(1, GetTypeDescriptor<PMeshInstance>(), 0);
            ASSERT_NE(list, nullptr);
            auto* instance = ::new (list->slot(0)) PMeshInstance(m_sceneInstances[1].m_mesh);
            instance->m_materialSet = &paint->m_set;
        }

        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        VariableHandle("$difficulty").Set(1);
        VariableHandle party("$player1");
        for (int32_t i = 0; i < 4; ++i, party.Advance(1)) party.Set(i == 0 ? 0 : -1);
        CGameControl::InitParty();
        // The start at the scene's second object, the first group (one sample
        // enemy at its spot) at the third, its zone asked for at the start.
        m_start = PlaceOf(1);
        m_groupSpot = PlaceOf(2);
        char text[512];
        std::snprintf(text, sizeof text,
                      "event type=700 pos=%g,%g,%g rot=0\n"
                      "event type=1300 pos=0,0,0 size=10,10,10 id=1 p1=10 cond=2,0\n"
                      "group type=3 cast=10 pos=%g,%g,%g rot=0 end=0,0 members=3:1\n",
                      m_start.getX(), m_start.getY(), m_start.getZ(), m_groupSpot.getX(), m_groupSpot.getY(),
                      m_groupSpot.getZ());
        placementtest::WriteStage({{"81", "CH8", text}});
        if (HasFatalFailure()) return;
        testsupport::StartClusterLoading();
        CreateSharedPackageCache(16);
        m_root = new testsupport::EventRecorder;
        m_root->AddChild(LoadScriptPackage());
        m_root->AddChild(LoadScriptPackageJp());
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_root->m_events.size() == 2; }), 0);
        m_root->m_events.clear();
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager->EntryAfterAsset(CHash("placement_party"), &m_partyModel, 0), nullptr);
        // Enemy 3's actor asset (its catalogue name) is ours, drawn blue: the
        // catalogue keeps an asset that is registered already.
        ASSERT_NE(m_manager->EntryAfterAsset(CHash("3"), &m_enemyModel, 0), nullptr);
        m_player = m_manager->EntryModel(CHash(CCharaRef(0).GetActorName()), CHash("placement_party"), 1, -1);
        ASSERT_EQ(CGameControl::GetPlayerActor(), m_player);
        m_player->SetPosition(0.0f, -100000.0f, 0.0f);
        CHash show("ATN_SHOW");
        m_player->PostAction(&show, false, false, 1.0f);
        std::filesystem::create_directories(KZR_PLACEMENT_OUT_DIR);
    }
    void TearDown() override {
        delete m_root;
        DestroySharedPackageCache();
        FnameTable::Free();
        CGameControl::InitParty();
        if (!m_previous.empty()) std::filesystem::current_path(m_previous);
        m_game.reset();
        m_partyModel.destroyAllInstanceLists();
        m_enemyModel.destroyAllInstanceLists();
        m_world.terminate();
        SceneDrawFixture::TearDown();
        // The draw fixture ends the engine; the suite's other tests load
        // packages on the engine they found up.
        EXPECT_EQ(InitializeEngine(), PE_NOERR);
    }

    Vector4 PlaceOf(uint32_t i) const {
        const Vectormath::Aos::Vector3 t = m_sceneInstances[i].m_localToWorldMatrix->getMatrix4().getTranslation();
        return Vector4(t.getX(), t.getY(), t.getZ(), 1.0f);
    }
    std::vector<uint32_t> DrawWorld() { return drawShownInstances(m_world, m_camera); }

    placementtest::SavedGlobals m_globals;
    CGameControl m_control;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    PWorld m_world;
    std::unique_ptr<CGameWorld> m_game;
    PCameraPerspective* m_camera = nullptr;
    PMeshInstance* m_sceneInstances = nullptr;
    scenetest::Paint m_red;
    scenetest::Paint m_blue;
    PCluster m_partyModel;
    PCluster m_enemyModel;
    Vector4 m_start{0.0f};
    Vector4 m_groupSpot{0.0f};
    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
    TActor* m_player = nullptr;
};

TEST_F(PlacementDraw, ThePartyStandsAtTheStartAndTheFirstGroupAppearsAtItsSpot) {
    auto* placement =
        static_cast<TPlacementCtrl*>(m_root->AddChild(new TPlacementCtrl(nullptr, "81", nullptr, placementtest::kLoaded)));
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_root->m_events.empty(); }), 0);
    ASSERT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{placementtest::kLoaded});
    EXPECT_FALSE(PlacementDrawIsRed(PixelAt(DrawWorld(), *m_camera, m_start))) << "not placed yet";

    // The script places the party, then starts the placement.
    placement->Trigger(TPlacementCtrl::TRIGGER_PLACE_PARTY, -1);
    m_root->RunRoot(placementtest::kFrame);
    std::vector<uint32_t> pixels = DrawWorld();
    EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_PLACEMENT_OUT_DIR) + "/placement_start.bmp", pixels,
                                        scenetest::SIZE, scenetest::SIZE));
    EXPECT_TRUE(PlacementDrawIsRed(PixelAt(pixels, *m_camera, m_start))) << std::hex << PixelAt(pixels, *m_camera, m_start);
    EXPECT_FALSE(PlacementDrawIsBlue(PixelAt(pixels, *m_camera, m_groupSpot)));

    placement->Trigger(TPlacementCtrl::TRIGGER_START, -1);
    const CHash enemyName("Enemy:3:Group:10:No:0");
    TActor* enemy = nullptr;
    for (int32_t frame = 0; frame < 30 && enemy == nullptr; ++frame) {
        m_root->RunRoot(placementtest::kFrame);
        enemy = m_manager->FindActor(enemyName, 0);
    }
    ASSERT_NE(enemy, nullptr) << "the first group appeared";
    // Shown at once, in the frame it appeared (no ground lies under the
    // sample scene, so it would sink from here on).
    CHash show("ATN_SHOW");
    enemy->SendAction(&show, false, false, 1.0f, true);
    enemy->UpdateTransform();
    const float* at = enemy->GetPosition();
    EXPECT_EQ(at[0], m_groupSpot.getX());
    EXPECT_EQ(at[1], m_groupSpot.getY());
    EXPECT_EQ(at[2], m_groupSpot.getZ());
    const Vector4 enemyAt(at[0], at[1], at[2], 1.0f);
    pixels = DrawWorld();
    EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_PLACEMENT_OUT_DIR) + "/placement_first_group.bmp", pixels,
                                        scenetest::SIZE, scenetest::SIZE));
    EXPECT_TRUE(PlacementDrawIsBlue(PixelAt(pixels, *m_camera, enemyAt))) << std::hex << PixelAt(pixels, *m_camera, enemyAt);
    EXPECT_TRUE(PlacementDrawIsRed(PixelAt(pixels, *m_camera, m_start)));
    EXPECT_TRUE(placement->GetPlacementState().IsDone(DONE_ENEMY_APPEAR, 10));
}

}  // namespace
