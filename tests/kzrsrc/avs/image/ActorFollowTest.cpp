// A picture part that follows an actor's head: the transition finds the
// actor by name every frame, projects its "head" bone through the world
// camera into layout pixels, and the part is drawn there as the actor moves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ActorPackageWriter.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "ShaderCtrl.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "GameWorld.h"
#include "ImageTestSupport.h"
#include "Scene/ZodivWorldMatrix.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TAvsImage.h"
#include "TaskTestSupport.h"
#include "ZodivMeshWriter.h"

namespace {

using namespace imagetest;

// Puts an actor with a "head" bone and a picture part into one task tree and checks that the part
// stays over the head. SetUp builds the actor's package and model, then the camera, then the actor
// manager and the picture host under m_root. The test starts a following transition before the
// actor exists, then enters the actor, moves it and runs frames. Expected projects the bone
// independently through the same camera, and the result is compared with the part's block and with
// drawn pixels.
class ActorFollow : public PictureScreen {
protected:
    void SetUp() override {
        ASSERT_EQ(m_actorPackages.Resize(2), Zodiv::PE_NOERR);
        ASSERT_EQ(m_pictures.Resize(2), Zodiv::PE_NOERR);
        // The heroine's strip with its upper joint named "head", one instance of it.
        zodivtools::PMeshSource strip = zodivtools::MakeSkinnedStrip(170.0f, 4);
        ASSERT_EQ(strip.m_names.size(), 2u);
        strip.m_names[1] = "head";
        zodivtools::PMeshClusterWriter writer(false);
        std::vector<uint8_t> cluster;
        ASSERT_EQ(writer.addMesh(strip), Zodiv::PE_NOERR);
        ASSERT_EQ(writer.write(cluster), Zodiv::PE_NOERR);
        ActorPackageSource source;
        source.m_models.emplace_back("follow_body", cluster);
        // The bytes are kept in a member so that the pointer handed to RegisterCat stays valid for
        // the whole test.
        m_image = WriteActorPackage(source, false);
        CCatAsset* slot = m_actorPackages.AcquireAsset("follower");
        ASSERT_EQ(CatContainer::Open(m_image.data(), m_image.size(), "follower"), Zodiv::PE_NOERR);
        ASSERT_EQ(CCatAssetManager::RegisterCat(slot, m_image.data(), "follower"), Zodiv::PE_NOERR);
        ASSERT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
        auto* mesh = static_cast<Zodiv::PGeometry::PMesh*>(vor::zodiv::FindFirstInstance(
            CCatAssetManager::GetCluster(slot, 0, 1), Zodiv::GetTypeDescriptor<Zodiv::PGeometry::PMesh>()));
        ASSERT_NE(mesh, nullptr);
        // Makes room in m_model for a single mesh instance. The placement new below then builds it
        // in slot 0 around the mesh found in the package.
        Zodiv::PInstanceList* list =
            m_model.allocateInstanceList(1, Zodiv::GetTypeDescriptor<Zodiv::PRendering::PMeshInstance>(), 0);
        ASSERT_NE(list, nullptr);
        ::new (list->slot(0)) Zodiv::PRendering::PMeshInstance(mesh);

        m_game = std::make_unique<CGameWorld>();
        // The aspect has to be set before the projection is computed, and the eye matrix attached
        // before the view matrices are. Expected later reads the combined matrix these steps leave
        // behind.
        m_game->m_camera.m_aspect = 1280.0f / 720.0f;
        m_game->m_camera.updateProjectionMatrix();
        m_game->m_camera.m_localToWorldMatrix = &m_eye;
        m_game->m_camera.updateViewMatrices();

        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        // Enters the model under the hash that EntryActor asks for later.
        ASSERT_NE(m_manager->EntryAfterAsset(CHash("follow_asset"), &m_model, 1), nullptr);
        m_host = static_cast<TAvsImage*>(m_root->AddChild(new TAvsImage(&m_pictures)));
        m_host->LoadAsset("menu");
        // Loading spans frames, so the tree runs until the host is idle. A negative result fails
        // the set-up.
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_host->IsBusy(); }), 0);
    }
    void TearDown() override {
        // The tree goes first, while the game world still exists. The asset managers and m_model,
        // which its tasks were given, are members and die later still.
        delete m_root;
        m_game.reset();
    }

    std::vector<uint32_t> Draw() {
        return frame([&](Zodiv::PRendering::PRenderer& r) { vor::Task::DrawTree(m_root, &r); });
    }
    // Where the head shows: layout pixels about the screen centre, raised by
    // the part's source height.
    void Expected(TActor* actor, float sourceHeight, float* x, float* y) {
        float head[3];
        // A failed assertion returns from this helper only, so the caller carries on with the
        // zeros it put in x and y.
        ASSERT_TRUE(actor->GetEntity()->GetBonePosition("head", head));
        const Vectormath::Aos::Vector4 clip =
            m_game->m_camera.m_viewProjectionMatrix * Vectormath::Aos::Vector4(head[0], head[1], head[2], 1.0f);
        *x = clip.getX() / clip.getW() * 640.0f;
        *y = clip.getY() / clip.getW() * -360.0f - sourceHeight;
    }
    // A layout point to a pixel of the 160 x 90 back buffer.
    static uint32_t PixelX(float x) { return uint32_t(std::lround((x + 640.0f) / 8.0f)); }
    // For example, y = -106 gives 254 / 8 = 31.75, which rounds to pixel 32. The point must lie on
    // the screen, as a negative result would wrap in the cast.
    static uint32_t PixelY(float y) { return uint32_t(std::lround((y + 360.0f) / 8.0f)); }

    CCatAssetManager m_actorPackages;
    Zodiv::PCluster m_model;
    CCatAssetManager m_pictures;
    std::vector<uint8_t> m_image;
    std::unique_ptr<CGameWorld> m_game;
    // The camera keeps this matrix by address, so it has to outlive m_game; TearDown resets the
    // world before the members go.
    Zodiv::PWorldMatrix m_eye;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAcrManager* m_manager = nullptr;
    TAvsImage* m_host = nullptr;
};

TEST_F(ActorFollow, APartFollowsTheActorsHeadOnScreen) {
    m_host->ShowPicture(Key("tag"), "red16", Params(0, 0, 10), 0);
    CgParams* block = nullptr;
    // block points at the part's live parameters, so the checks below see what each frame wrote
    // without finding the part again.
    ASSERT_NE(m_host->FindPart(Key("tag"), &block), nullptr);
    // Nothing to follow yet: the part stays where it was placed.
    m_host->Transition(Key("tag"), 0.0f, Params(0, 0, 1), CG_MASK_X, 0, 0.0f, "kazerin");
    // No actor is called "kazerin" yet. This frame must neither move the part nor drop the
    // transition, which is not started again once the actor appears.
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(block->m_x, 0.0f);
    EXPECT_EQ(block->m_y, 0.0f);

    TActor* actor = m_manager->EntryActor(CHash("kazerin"), CHash("follow_asset"), 1, -1);
    ASSERT_NE(actor, nullptr);
    // The places lie on opposite sides of the centre, so the second one uncovers the pixel checked
    // at the first. The part is 16 * 10 = 160 units, or 20 pixels, wide.
    const float places[][3] = {{-200.0f, -100.0f, -900.0f}, {250.0f, -50.0f, -1200.0f}};
    uint32_t previous[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        actor->SetPosition(places[k][0], places[k][1], places[k][2]);
        // Three frames pass after each move, so a short lag between the actor's pose and the part
        // is tolerated.
        for (int f = 0; f < 3; ++f) m_root->RunRoot(1.0f / 60.0f);
        float x = 0.0f, y = 0.0f;
        Expected(actor, float(block->m_sourceHeight), &x, &y);
        EXPECT_NEAR(block->m_x, x, 0.01f) << k;
        EXPECT_NEAR(block->m_y, y, 0.01f) << k;
        const std::vector<uint32_t> pixels = Draw();
        EXPECT_EQ(at(pixels, PixelX(x), PixelY(y)), RED) << "the part over the head " << k;
        if (k > 0) {
            EXPECT_EQ(at(pixels, previous[0], previous[1]), BLACK) << "and no longer where it was";
        }
        previous[0] = PixelX(x);
        previous[1] = PixelY(y);
    }
    // The transition never ends by itself.
    EXPECT_NE(m_host->FindPart(Key("tag"), &block), nullptr);
}

}  // namespace
