// The drawing layer's effects read the actors through the readers the boot
// installs: the player's position, from which far blood stains are let go.
#include <gtest/gtest.h>

#include "ActorAsset.h"
#include "CustomData.h"
#include "DrawingUtility.h"
#include "EffectReaders.h"
#include "GameControl.h"
#include "ScriptVariables.h"
#include "ScreenEffects.h"
#include "SfxReload.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TraceCtrl.h"

namespace {

class ActorEffectReaders : public testing::Test {
protected:
    void SetUp() override {
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            m_saved[i] = handle.Get();
            handle.Set(i == 0 ? 0 : -1);
        }
        CGameControl::InitParty();
        InstallActorEffectReaders();
    }
    void TearDown() override {
        delete m_root;
        vor::zodiv::SetPlayerPositionReader(nullptr);
        vor::zodiv::SetTraceWeaponReaders({});
        vor::zodiv::SetModelBoneReader(nullptr);
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            handle.Set(m_saved[i]);
        }
        CGameControl::InitParty();
    }

    int32_t m_saved[4] = {};
    testsupport::EventRecorder* m_root = nullptr;
};

TEST_F(ActorEffectReaders, ThePlayerStandsWhereHisActorIsAndAtTheOriginWithoutOne) {
    float at[3] = {1, 2, 3};
    vor::zodiv::GetPlayerPosition(at);
    EXPECT_EQ(at[0], 0.0f) << "no manager, no player";
    EXPECT_EQ(at[2], 0.0f);

    m_root = new testsupport::EventRecorder;
    auto* manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
    const CHash asset("reader_asset");
    manager->EntryAsset(asset, 3);
    TActor* player = manager->EntryActor(CHash(CCharaRef(0).GetActorName()), asset, 1, -1);
    ASSERT_NE(player, nullptr);
    player->SetPosition(120.0f, 4.0f, -75.0f);
    vor::zodiv::GetPlayerPosition(at);
    EXPECT_EQ(at[0], 120.0f);
    EXPECT_EQ(at[1], 4.0f);
    EXPECT_EQ(at[2], -75.0f);
}

// Reload sparks bleed over the next five updates from a bone they read
// through the model's mesh; when the stage's actors go before that (a charged
// swing, a pause at once and a give-up), the sparks go with the mesh.
TEST_F(ActorEffectReaders, AReloadEndsWithTheMeshItBleedsFrom) {
    m_root = new testsupport::EventRecorder;
    auto* manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
    const CHash asset("reload_asset");
    manager->EntryAsset(asset, 3);
    TActor* actor = manager->EntryActor(CHash("reload_bleeder"), asset, 1, -1);
    ASSERT_NE(actor, nullptr);
    const TAcrModel* model = actor->GetEntity()->GetModel();
    const CAtMesh* mesh = model != nullptr ? model->GetMesh() : nullptr;
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(vor::zodiv::StartReloadEffect(mesh, "hand", nullptr));
    const auto following = [mesh] {
        int32_t n = 0;
        for (int32_t i = 0; i < vor::zodiv::RELOAD_EFFECTS; ++i) {
            const vor::zodiv::CSfxReload& reload = vor::zodiv::GetReloadEffect(i);
            if (reload.IsActive() && reload.GetModel() == mesh) ++n;
        }
        return n;
    };
    ASSERT_EQ(following(), 1);

    delete m_root;  // the stage's actors, and their meshes, go
    m_root = nullptr;
    EXPECT_EQ(following(), 0) << "no reload keeps the mesh";
}

}  // namespace
