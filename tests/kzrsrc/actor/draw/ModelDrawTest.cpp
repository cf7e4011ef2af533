// An actor's model drawn: the model component built for the actor's kind puts
// its mesh into the scene world, placed by the actor's world matrix; what
// the world holds is drawn through the sample scene's camera, and the
// picture shows the mesh where the actor stands, then where it moved, and
// nothing once it is hidden.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ActorAsset.h"
#include "ActorTypes.h"
#include "GameWorld.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivWorld.h"
#include "TAcrEntity.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "../../../duzidorodir/Engine/SceneDrawFixture.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using scenetest::FirstOf;
using scenetest::PixelAt;
using Vectormath::Aos::Vector4;


// Green and blue must both stay below 0x10, so white or grey does not count as red: 0xFFFFFFFF
// fails on green, 0xFF0000C0 passes.
bool ModelDrawIsRed(uint32_t pixel) {
    return (pixel & 0xFF) > 0x30 && ((pixel >> 8) & 0xFF) < 0x10 && ((pixel >> 16) & 0xFF) < 0x10;
}

// SetUp prepares the asset and the world but no actor; each test calls Make for that, once the
// world is ready.
class ModelDraw : public scenetest::SceneDrawFixture {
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
        // The test stands the actor at the places of instances 1 and 2, so three must exist.
        ASSERT_GE(count, 3u);
        m_camera->updateViewMatrices();
        keyEffectToLight(light);
        m_plain.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal);
        const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        m_paint.make(m_plain, red);
        // The asset's model: one instance of the scene's second (plain) mesh.
        PInstanceList* list = m_model.allocateInstanceList(1, GetTypeDescriptor<PMeshInstance>(), 0);
        ASSERT_NE(list, nullptr);
        // The instance gets a mesh but no world matrix here, so where it is drawn has to come from
        // the actor.
        auto* instance = ::new (list->slot(0)) PMeshInstance(m_sceneInstances[1].m_mesh);
        instance->m_materialSet = &m_paint.m_set;
        CAssetEntryParam param;
        param.m_name = &m_assetName;
        param.m_cluster = &m_model;
        param.m_copyFlags = 0;
        m_asset = std::make_unique<CAcrAsset>(param);
        ASSERT_EQ(m_world.initialize(), PE_NOERR);
        m_game.m_sceneWorld = &m_world;
    }
    void TearDown() override {
        // Taken down in reverse of how it was built: the actor uses the asset, and the asset
        // points at the cluster whose lists go next.
        m_actor.reset();
        m_asset.reset();
        m_model.destroyAllInstanceLists();
        m_world.terminate();
        SceneDrawFixture::TearDown();
    }

    // The fixture owns the actor and the returned pointer is only borrowed. A second call replaces
    // the actor and destroys the first, leaving earlier pointers dangling.
    TActor* Make() {
        CActorEntryParam param;
        param.m_asset = m_asset.get();
        param.m_typeCode = ENTITY_MODEL;
        param.m_typeFromData = 0;
        m_actor = std::make_unique<TActor>();
        m_actor->Build(m_actorName, param);
        return m_actor.get();
    }
    // Every shown instance of the scene world, drawn through the camera.
    std::vector<uint32_t> DrawWorld() { return drawShownInstances(m_world, m_camera); }
    // The fourth component is 1 because this is a point, so the camera's translation applies to
    // it. An instance at (3, 0, 5) gives (3, 0, 5, 1). The index must be below the instance count;
    // SetUp guarantees 0 to 2.
    Vector4 PlaceOf(uint32_t i) const {
        const Vectormath::Aos::Vector3 t = m_sceneInstances[i].m_localToWorldMatrix->getMatrix4().getTranslation();
        return Vector4(t.getX(), t.getY(), t.getZ(), 1.0f);
    }

    CGameWorld m_game;
    PWorld m_world;
    PCameraPerspective* m_camera = nullptr;
    PMeshInstance* m_sceneInstances = nullptr;
    // The instance in m_model keeps a pointer to this paint's material set, so the paint is
    // declared before the cluster and destroyed after it.
    scenetest::Paint m_paint;
    PCluster m_model;
    CHash m_assetName{"draw_asset"};
    CHash m_actorName{"draw_actor"};
    std::unique_ptr<CAcrAsset> m_asset;
    std::unique_ptr<TActor> m_actor;
};

TEST_F(ModelDraw, AnActorsModelShowsItsMeshWhereTheActorStands) {
    TActor* actor = Make();
    TAcrModel* model = actor->GetEntity()->GetModel();
    // The asset's cluster holds one instance, so the model must end up with exactly one.
    ASSERT_EQ(model->GetMeshInstanceCount(), 1);
    const Vector4 first = PlaceOf(1), second = PlaceOf(2);
    actor->SetPosition(first.getX(), first.getY(), first.getZ());
    // SetPosition is followed by both transform calls before anything is drawn, here and again
    // after the move.
    actor->PushTransform();
    actor->UpdateTransform();
    // The actor already stands at the sampled place, so a missing mesh means it is hidden and not
    // merely elsewhere.
    EXPECT_FALSE(ModelDrawIsRed(PixelAt(DrawWorld(), *m_camera, first))) << "hidden until shown";

    CHash show("ATN_SHOW");
    ASSERT_TRUE(actor->SendAction(&show, false, false, 1.0f, true));
    std::vector<uint32_t> pixels = DrawWorld();
    EXPECT_TRUE(ModelDrawIsRed(PixelAt(pixels, *m_camera, first))) << std::hex << PixelAt(pixels, *m_camera, first);
    // Checking the other place as well rules out a picture that is red all over.
    EXPECT_FALSE(ModelDrawIsRed(PixelAt(pixels, *m_camera, second)));

    // Moved: the mesh goes with the actor's world matrix.
    actor->SetPosition(second.getX(), second.getY(), second.getZ());
    actor->PushTransform();
    actor->UpdateTransform();
    // The pixels are a copy of one drawing, so each change needs a new one. No second show action
    // is sent: the mesh stays shown across the move.
    pixels = DrawWorld();
    EXPECT_TRUE(ModelDrawIsRed(PixelAt(pixels, *m_camera, second))) << std::hex << PixelAt(pixels, *m_camera, second);
    EXPECT_FALSE(ModelDrawIsRed(PixelAt(pixels, *m_camera, first)));

    CHash hide("ATN_HIDE");
    ASSERT_TRUE(actor->SendAction(&hide, false, false, 1.0f, true));
    pixels = DrawWorld();
    // Sampled where the mesh was red just before, so only the hide action can account for the
    // change.
    EXPECT_FALSE(ModelDrawIsRed(PixelAt(pixels, *m_camera, second))) << "out of the scene";
}

}  // namespace
