// The drawing layer's effects read the actors through the readers the boot
// installs: the player's position, from which far blood stains are let go.
#include <gtest/gtest.h>

#include "ActorAsset.h"
#include "CustomData.h"
#include "DrawingUtility.h"
#include "EffectReaders.h"
#include "GameControl.h"
#include "ScriptVariables.h"
#include "SfxReload.h"
#include "TAcrManager.h"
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

}  // namespace
