// A gimmick's two looks in pictures: its record shows the touch-off look
// (red) while off and the touch-on look (green) once on, in the same place,
// through the field model's shown collision. The pictures go to the build's
// tests/stage folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../../duzidorodir/Engine/SceneDrawFixture.h"
#include "ActorAsset.h"
#include "ActorEntryHook.h"
#include "ActorTypes.h"
#include "EntityKinds.h"
#include "GameWorld.h"
#include "Gimmick.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivWorld.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TAtMdl.h"
#include "TestSupport.h"

#ifndef KZR_STAGE_OUT_DIR
// Used when the build defines no folder. The default is relative, so the pictures then land under
// the directory the test is run from.
#define KZR_STAGE_OUT_DIR "stage"
#endif

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using scenetest::FirstOf;
using scenetest::PixelAt;
using Vectormath::Aos::Vector4;

// Red sits in the lowest byte, green in the second and blue in the third; the top byte is ignored.
// 0xFF000080 passes with red 0x80, while black fails because red must exceed 0x30, so an empty
// picture is neither red nor green.
bool LookIsRed(uint32_t pixel) {
    return (pixel & 0xFF) > 0x30 && ((pixel >> 8) & 0xFF) < 0x10 && ((pixel >> 16) & 0xFF) < 0x10;
}
bool LookIsGreen(uint32_t pixel) {
    return ((pixel >> 8) & 0xFF) > 0x30 && (pixel & 0xFF) < 0x10 && ((pixel >> 16) & 0xFF) < 0x10;
}

// Both looks use the same mesh and differ only in paint, so the colour at one pixel tells which
// look is shown.
class GimmickLooks : public scenetest::SceneDrawFixture {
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
        // MakeLook reads element 1 of this array, so a scene with too few instances has to stop
        // the test here.
        ASSERT_GE(count, 3u);
        m_camera->updateViewMatrices();
        keyEffectToLight(light);
        m_plain.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal);
        const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f}, green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        m_red.make(m_plain, red);
        m_green.make(m_plain, green);
        // Each look: the scene's plain mesh in its colour, where the field lies.
        MakeLook(m_offLook, m_red);
        MakeLook(m_onLook, m_green);
        CAssetEntryParam param;
        param.m_name = &m_name;
        param.m_cluster = &m_model;
        // The field collision starts from the same cluster that MakeGate later gives the record as
        // its touch-off look. The model cluster stays empty, so it adds no mesh to the picture.
        param.m_physicsCluster = &m_offLook;
        param.m_copyFlags = 0;
        m_asset = std::make_unique<CAcrAsset>(param);
        ASSERT_EQ(m_world.initialize(), PE_NOERR);
        m_game.m_sceneWorld = &m_world;
        m_hook.m_entry = nullptr;
        // Only index 0 with the gate's own name hash finds the actor; any other request gets null,
        // as does every request before MakeGate has set s_gate.
        m_hook.m_find = [](const CHash& name, int32_t n) { return n == 0 && s_gate != nullptr && s_gate->GetNameHash() == name.m_hash ? s_gate : nullptr; };
        SetActorEntryHook(&m_hook);
    }
    void TearDown() override {
        // The hook goes first, so no lookup can reach the actor while it is taken down. s_gate is
        // static and outlives the fixture, so it is cleared before its actor is destroyed.
        SetActorEntryHook(nullptr);
        m_record.reset();
        s_gate = nullptr;
        m_actor.reset();
        m_asset.reset();
        m_offLook.destroyAllInstanceLists();
        m_onLook.destroyAllInstanceLists();
        m_world.terminate();
        SceneDrawFixture::TearDown();
    }
    void MakeLook(PCluster& look, scenetest::Paint& paint) {
        PInstanceList* list = look.allocateInstanceList(1, GetTypeDescriptor<PMeshInstance>(), 0);
        ASSERT_NE(list, nullptr);
        // Built in place in the list's storage, so the cluster holds the instance and it must not
        // be deleted on its own.
        auto* instance = ::new (list->slot(0)) PMeshInstance(m_sceneInstances[1].m_mesh);
        // Points into the fixture's paint, which has to outlive the look.
        instance->m_materialSet = &paint.m_set;
    }
    // The gimmick's field actor, shown with its look, and its record.
    void MakeGate() {
        // The lookup, the shown collision and the record's two looks are all in place before the
        // entity receives the record.
        CActorEntryParam param;
        param.m_asset = m_asset.get();
        param.m_typeCode = ENTITY_GIMMICK;
        param.m_typeFromData = 0;
        m_actor = std::make_unique<TActor>();
        m_actor->Build(m_name, param);
        s_gate = m_actor.get();
        CHash show("ATN_SHOW");
        ASSERT_TRUE(m_actor->SendAction(&show, false, false, 1.0f, true));
        FieldModel()->ShowTouch(true);
        m_record = std::make_unique<CGimmick>();
        // The copy stops one byte short of the array, and strncpy fills the rest of that span with
        // zeros after a short name. The text must match m_name, whose hash the lookup compares.
        std::strncpy(m_record->m_name, "gate", sizeof(m_record->m_name) - 1);
        m_record->SetState(CGimmick::STATE_IDLE);
        m_record->m_touchOff = &m_offLook;
        m_record->m_touchOn = &m_onLook;
        static_cast<TAcrCoreGimmick*>(m_actor->GetEntity())->SetGimmick(m_record.get());
    }
    // Valid only after MakeGate. Both casts are unchecked and rely on the actor having been built
    // as ENTITY_GIMMICK.
    TAtFieldMdl* FieldModel() const {
        return static_cast<TAtFieldMdl*>(m_actor->GetEntity()->GetModel()->GetAtModel());
    }
    std::vector<uint32_t> DrawWorld() { return drawShownInstances(m_world, m_camera); }

    // Static so that the capture-free lookup in SetUp can read it.
    static inline TActor* s_gate = nullptr;
    CGameWorld m_game;
    PWorld m_world;
    PCameraPerspective* m_camera = nullptr;
    PMeshInstance* m_sceneInstances = nullptr;
    scenetest::Paint m_red, m_green;
    PCluster m_model, m_offLook, m_onLook;
    CHash m_name{"gate"};
    ActorEntryHook m_hook{};
    std::unique_ptr<CAcrAsset> m_asset;
    std::unique_ptr<TActor> m_actor;
    std::unique_ptr<CGimmick> m_record;
};

TEST_F(GimmickLooks, AGimmickShowsItsOffLookUntilItIsTouchedAndItsOnLookAfter) {
    MakeGate();
    const Vector4 origin(0.0f, 0.0f, 0.0f, 1.0f);
    std::vector<uint32_t> off = DrawWorld();
    EXPECT_TRUE(LookIsRed(PixelAt(off, *m_camera, origin))) << std::hex << PixelAt(off, *m_camera, origin);

    // One call has to change both the state and the look; nothing else is called before the next
    // drawing.
    m_record->OnTouched();
    ASSERT_EQ(m_record->m_state, CGimmick::STATE_ON);
    std::vector<uint32_t> on = DrawWorld();
    EXPECT_TRUE(LookIsGreen(PixelAt(on, *m_camera, origin))) << std::hex << PixelAt(on, *m_camera, origin);

    // Switched off again: the first look is back.
    m_record->SetState(CGimmick::STATE_OFF);
    // Setting the state directly is followed by ApplyTouch, which puts the look for that state on
    // the field model.
    m_record->ApplyTouch();
    EXPECT_TRUE(LookIsRed(PixelAt(DrawWorld(), *m_camera, origin)));

    // Failed colour checks above don't end the test, so the pictures are still written and can be
    // looked at.
    std::filesystem::create_directories(KZR_STAGE_OUT_DIR);
    EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_STAGE_OUT_DIR) + "/gimmick_off.bmp", off, scenetest::SIZE,
                                        scenetest::SIZE));
    EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_STAGE_OUT_DIR) + "/gimmick_on.bmp", on, scenetest::SIZE,
                                        scenetest::SIZE));
}

}  // namespace
