// Field items among real actors, with the hooks the boot installs: the item
// control loads its "Item" package and registers the model, a dropped item
// shows a model actor of that asset and flies to the controlled heroine, and
// the loopback mix hears its appear sound when it drops and its pick-up
// sound in the frame it is collected, nothing between.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../sound/SoundFixture.h"
#include "../dressup/DressupDevice.h"
#include "CustomData.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "ItemActors.h"
#include "ItemCtrl.h"
#include "ItemData.h"
#include "ItemModels.h"
#include "PackageWriter.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TaskTestSupport.h"

namespace itemactorstest {

namespace audio = platform::audio;

// The event code TItemCtrl is given to report with; SetUp runs frames until the root records it,
// and expects it exactly once.
constexpr vor::TaskEventCode kItemsReady = 5;

class ItemActors : public soundtest::SoundFixture {
protected:
    // The device is shared by the whole suite, while the sound manager, actors and saved game
    // state are set up again for each test.
    static void SetUpTestSuite() { dressuptest::StartDevice("ItemActors", &s_window); }
    static void TearDownTestSuite() { dressuptest::StopDevice(); }

    void SetUp() override {
        SoundFixture::SetUp();
        ResetSeRequests();
        // Values are saved in table order, up to the entry with a null name, before the player
        // variables below are overwritten. All snapshots precede the first ASSERT, because
        // TearDown still runs and restores them when SetUp stops early.
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
        const char* players[4] = {"$player1", "$player2", "$player3", "$player4"};
        for (int32_t s = 0; s < 4; ++s) VariableHandle(players[s]).Set(s == 0 ? 0 : -1);
        CGameControl::InitParty();
        m_items.resize(GetItemSaveSize());
        SaveItemData(m_items.data());
        while (GetItemStock(1) > 0) UseItemStock(1);
        m_stock = GetItemStock(1);

        soundtest::ListSheets({"SYSTEM", "GAME_SE", "BGM", "MOVIE", "ACT_V0"});
        zodivtools::FnameWriter items;
        const std::string package = (m_dir.path() / "item00_00.cat").string();
        ASSERT_TRUE(zodivtools::WriteBytes(package, WriteActorPackage(MakeSampleItemModel("item00_00"), false)));
        items.add("Item", "item00_00", "cat", package);
        const std::vector<uint8_t> table = items.write();
        ASSERT_EQ(FnameTable::Parse(table.data(), table.size(), "item.fnm"), Zodiv::PE_NOERR);
        CreateManager();
        Register(SHEET_EFFECT, Sheet({{0, "207_appear_item", "beep.wav", false, 100, 0},
                                      {1, "382_get_item", "long.flac", false, 1000, 0}}));

        // The hooks go in before the item control exists, since its loading registers the model
        // through them.
        InstallItemActorHooks();
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        const CHash asset("item_test_heroine");
        m_manager->EntryAsset(asset, 3);
        // The actor takes the name of party slot 0, which is how GetPlayerActor finds it two lines
        // below.
        m_player = m_manager->EntryActor(CHash(CCharaRef(0).GetActorName()), asset, 1, -1);
        ASSERT_NE(m_player, nullptr);
        ASSERT_EQ(CGameControl::GetPlayerActor(), m_player);
        m_player->SetPosition(0.0f, 0.0f, 0.0f);
        m_control = static_cast<TItemCtrl*>(m_root->AddChild(new TItemCtrl(kItemsReady)));
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_root->m_events.empty(); }), 0);
        ASSERT_EQ(m_root->m_events, (std::vector<vor::TaskEventCode>{kItemsReady}));
    }
    void TearDown() override {
        // The tree goes first, while the item hooks and the name table are still in place for
        // whatever its tasks release as they end.
        delete m_root;
        SetItemActorHooks(ItemActorHooks{});
        ResetSeRequests();
        FnameTable::Free();
        size_t i = 0;
        // This walks the table in the same order as SetUp, so index i meets the variable it was
        // saved from. InitParty comes after, to set the party up from the restored values.
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_variables[i++]);
        CGameControl::InitParty();
        LoadItemData(m_items.data());
        SoundFixture::TearDown();
    }

    // One game frame with its sound step; how loud the frame's mix was.
    double Frame() {
        // The game step comes first so that a sound requested in it reaches this frame's mix. The
        // result is the root mean square of the samples, or 0 when none were mixed.
        m_root->RunRoot(1.0f / 60.0f);
        UpdateGameSound();
        CSound::Update();
        const std::vector<float> samples = audio::testing::TakeMixedSamples();
        double sum = 0.0;
        for (float s : samples) sum += double(s) * s;
        return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
    }

    static inline Zodiv::PRendering::PRenderWindowDescription s_window;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAcrManager* m_manager = nullptr;
    TActor* m_player = nullptr;
    TItemCtrl* m_control = nullptr;
    std::vector<int32_t> m_variables;
    std::vector<uint8_t> m_items;
    int32_t m_stock = 0;
};

TEST_F(ItemActors, TheItemsPackageGivesItsModelAndThePickUpIsHeardWhenCollected) {
    ASSERT_TRUE(m_manager->HasAsset(CHash("item00_00")));
    EXPECT_EQ(m_control->GetAssetSlot(0), 0);

    const float at[3] = {100.0f, 0.0f, 0.0f};
    TItem* item = m_control->DropItem(4, at, 0);
    ASSERT_NE(item, nullptr);
    std::vector<int32_t> onsets;
    int32_t collected = -1;
    bool sounding = false;
    for (int32_t frame = 1; frame <= 200 && m_control->GetItem(0) != nullptr; ++frame) {
        // The loop condition has just found slot 0 occupied, so the item can still be read here;
        // after Frame() it may be gone.
        const int32_t before = item->GetPhase();
        const bool loud = Frame() > 1e-3;
        // Only a change from silence to sound counts, so a beep lasting several frames gives one
        // onset.
        if (loud && !sounding) onsets.push_back(frame);
        sounding = loud;
        if (frame == 1) {
            TActor* model = m_manager->FindActor(CHash("item00_00_0000"), 0);
            ASSERT_NE(model, nullptr) << "the item's model actor";
            EXPECT_TRUE(model->GetEntity()->IsShown());
        }
        // The slot is checked before the item pointer is used, as this frame may have freed it.
        if (m_control->GetItem(0) != nullptr && before == TItem::PHASE_COLLECT && item->GetPhase() == TItem::PHASE_GLOW)
            collected = frame;
    }
    // Rise and hover take 31 + 50 = 81 frames, so a pick-up at frame 80 or earlier would mean a
    // phase was cut short.
    ASSERT_GT(collected, 80) << "rise 31, hover 50, then the flight";
    // This also needs silence just before the pick-up: if the beep were still sounding, the second
    // onset would be missed.
    EXPECT_EQ(onsets, (std::vector<int32_t>{1, collected})) << "the appear beep, then the pick-up";
    EXPECT_EQ(m_control->GetItem(0), nullptr) << "its glow ended and freed the slot";
    EXPECT_EQ(GetItemStock(1), m_stock + 1) << "kind 4 is a consumable 1";

    // The control's end releases what it registered.
    m_control->SetState(vor::TASK_FINISHED);
    // The finished state takes effect when the tree next runs, so one frame must pass before the
    // asset is checked.
    Frame();
    EXPECT_FALSE(m_manager->HasAsset(CHash("item00_00")));
}

}  // namespace itemactorstest
