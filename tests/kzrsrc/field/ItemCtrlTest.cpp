// Field items: the rise, hover, flight and pick-up of a dropped item with its
// glow on the player, the red orb, drops held through a demo, the
// consumables' use kinds, the timed effects of each member, the item
// packages of the "Item" group, and the achievement that follows all others.
// The actor world is a recording stand-in behind the item hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Achievements.h"
#include "ClientTableWriter.h"
#include "CustomData.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "ItemCtrl.h"
#include "ItemData.h"
#include "PackageWriter.h"
#include "Particle/ZodivParticleSimulation.h"
#include "ZodivParticleSamples.h"
#include "ClusterFixture.h"
#include "PlatformClient.h"
#include "ScoreManager.h"
#include "ScriptVariables.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "client/ClientTesting.h"
#include "win32/Win32Debug.h"

namespace itemtest {

// Every test steps the game by this fixed time, so the frame counts below are counts of steps at
// 60 per second.
constexpr float kFrame = 1.0f / 60.0f;

// The recording actor world.
struct ActorWorld {
    // Only the addresses of these tags matter: they are cast to actor pointers, and the hooks
    // compare them without ever reading through them.
    char m_playerTag = 0, m_otherTag = 0;
    TActor* m_player = reinterpret_cast<TActor*>(&m_playerTag);
    TActor* m_other = reinterpret_cast<TActor*>(&m_otherTag);
    // What the player hook returns. A test points it at m_other to hand the player role to someone
    // else in the middle of a glow.
    TActor* m_current = m_player;
    float m_playerAt[3] = {400.0f, 0.0f, 50.0f};
    // Names the asset hook reports as present. Registering adds to it, but releasing takes nothing
    // away, so a release shows only in m_released.
    std::set<std::string> m_assets;
    std::vector<std::string> m_registered, m_released, m_models;
    std::vector<std::string> m_actions;  // "actor:action"
    // One entry per call, so the size of a list also tells for how many frames a colour was set.
    std::vector<std::vector<float>> m_materialColours, m_glowColours;
    std::vector<float> m_glowRates;
    int32_t m_materialResets = 0, m_glowResets = 0;
    bool m_refuse = false;
    // Every model shares the address of the first element, so models can be told apart only by the
    // names in m_models.
    std::vector<char> m_modelTags = std::vector<char>(8);
};
// The hook lambdas capture nothing and reach the world of the running test through this pointer.
// It must be set before a hook can run and stay set until the last item is gone.
ActorWorld* g_world = nullptr;

void InstallRecordingHooks() {
    ItemActorHooks hooks{};
    hooks.m_playerActor = [] { return g_world->m_current; };
    hooks.m_hasAsset = [](const char* name) { return g_world->m_assets.count(name) != 0; };
    hooks.m_registerAsset = [](const char* name, CCatAssetManager*, int32_t) {
        g_world->m_registered.push_back(name);
        g_world->m_assets.insert(name);
        return true;
    };
    hooks.m_releaseAsset = [](const char* name) { g_world->m_released.push_back(name); };
    hooks.m_makeModel = [](const char* actorName, const char*) {
        g_world->m_models.push_back(actorName);
        return reinterpret_cast<TActor*>(&g_world->m_modelTags[0]);
    };
    // Finds only names that went through m_makeModel before, so an item that made no model gets
    // null here.
    hooks.m_findActor = [](const char* actorName) {
        for (const std::string& name : g_world->m_models)
            if (name == actorName) return reinterpret_cast<TActor*>(&g_world->m_modelTags[0]);
        return static_cast<TActor*>(nullptr);
    };
    // Both heroines stay live even when one is no longer the player, so a glow can still be taken
    // off the former one. The shared model actor does not count as live.
    hooks.m_isLive = [](const TActor* actor) { return actor == g_world->m_player || actor == g_world->m_other; };
    hooks.m_sendAction = [](TActor* actor, const char* action) {
        const bool model = actor == reinterpret_cast<TActor*>(&g_world->m_modelTags[0]);
        g_world->m_actions.push_back(std::string(model ? "model" : "actor") + ":" + action);
    };
    hooks.m_setBaseMatrix = [](TActor*, const float*) {};
    // The size comes from the member array because out is a plain pointer here. Anyone but the
    // player stands 1000 further along x, so an item that flew to the wrong actor would miss the
    // expected place.
    hooks.m_getPosition = [](const TActor* actor, float out[3]) {
        std::memcpy(out, g_world->m_playerAt, sizeof g_world->m_playerAt);
        if (actor != g_world->m_player) out[0] += 1000.0f;
    };
    hooks.m_setMaterialColour = [](TActor*, const float c[4]) {
        g_world->m_materialColours.push_back({c[0], c[1], c[2], c[3]});
    };
    hooks.m_resetMaterialColour = [](TActor*) { ++g_world->m_materialResets; };
    hooks.m_setGlowColour = [](TActor*, const float c[4]) { g_world->m_glowColours.push_back({c[0], c[1], c[2], c[3]}); };
    hooks.m_setGlowRate = [](TActor*, float rate) { g_world->m_glowRates.push_back(rate); };
    hooks.m_resetGlow = [](TActor*) { ++g_world->m_glowResets; };
    hooks.m_refusesGlow = [](const TActor*) { return g_world->m_refuse; };
    SetItemActorHooks(hooks);
}

// Runs one item control under a recording root with a party of two. Variables, items, custom data
// and party status are global, so SetUp copies them before it changes any and TearDown puts them
// back for the next test.
class FieldItems : public ::testing::Test {
protected:
    void SetUp() override {
        // Values are stored in table order without their names. TearDown walks the same table in
        // the same order to match them up again.
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
        m_items.resize(GetItemSaveSize());
        SaveItemData(m_items.data());
        m_custom.resize(GetCustomSaveSize());
        SaveCustomData(m_custom.data());
        for (int32_t s = 0; s < 4; ++s) m_party[s] = *CGameControl::GetPartyStatus(s);
        VariableHandle("$difficulty").Set(1);
        const char* players[4] = {"$player1", "$player2", "$player3", "$player4"};
        // Slot 0 holds character 0 and slot 1 character 2, which is why the hp test below asks for
        // CCharaRef(2) but uses the item on slot 1.
        const int32_t ids[4] = {0, 2, -1, -1};
        for (int32_t s = 0; s < 4; ++s) VariableHandle(players[s]).Set(ids[s]);
        CGameControl::InitParty();
        CGameControl::SetPauseFlags(0);
        g_world = &m_world;
        InstallRecordingHooks();
        // The root owns the control from here on. The 7 is the event code the control reports to
        // its parent once its packages are in, as the package tests check.
        m_control = static_cast<TItemCtrl*>(m_root->AddChild(new TItemCtrl(7)));
        Frames(1);
    }
    void TearDown() override {
        // The root goes first, while the hooks and the world still stand: a control deleted in
        // mid-glow still calls the hook that resets the colour.
        delete m_root;
        SetItemActorHooks(ItemActorHooks{});
        g_world = nullptr;
        CGameControl::SetPauseFlags(0);
        LoadItemData(m_items.data());
        LoadCustomData(m_custom.data());
        CGameControl::InitParty();
        // The saved status is copied back after InitParty, so the saved values are the ones that
        // remain.
        for (int32_t s = 0; s < 4; ++s) *CGameControl::GetPartyStatus(s) = m_party[s];
        size_t i = 0;
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_variables[i++]);
    }

    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) m_root->RunRoot(kFrame);
    }
    // Frames until the item of the slot ends; -1 when it has not within the limit.
    int32_t FramesUntilGone(int32_t slot, int32_t limit) {
        // The slot is looked at after each frame, so an item that ends in the very next frame
        // gives 1, not 0.
        for (int32_t n = 1; n <= limit; ++n) {
            Frames(1);
            if (m_control->GetItem(slot) == nullptr) return n;
        }
        return -1;
    }

    ActorWorld m_world;
    // Made anew for each test and deleted in TearDown together with its children. It keeps the
    // events its children report in m_events.
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TItemCtrl* m_control = nullptr;
    CGameControl m_game;
    PlayerStatus m_party[4];
    std::vector<int32_t> m_variables;
    std::vector<uint8_t> m_items, m_custom;
};

TEST_F(FieldItems, AnOrbRisesHoversFliesToThePlayerAndLightsHerUp) {
    // The count may start anywhere, so the test checks the gain of 25 and not a fixed total.
    const int32_t orbs = GetOrbs();
    const float at[3] = {100.0f, 0.0f, 50.0f};
    TItem* item = m_control->DropItem(17, at, 25);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetSlot(), 0);
    Frames(1);  // Init
    EXPECT_EQ(item->GetPhase(), TItem::PHASE_RISE);
    EXPECT_TRUE(m_world.m_models.empty()) << "an orb has no model";

    // Rise: 30 frames to scale 1.5 and 1.5 x 10 + 40 above the ground.
    Frames(30);
    // The 30th frame reaches full height but leaves the phase alone; the change to hover takes a
    // frame of its own. From a ground height of 0 the item stands at 15 + 40 = 55.
    EXPECT_EQ(item->GetPhase(), TItem::PHASE_RISE);
    EXPECT_NEAR(item->GetScale(), 1.5f, 1e-4f);
    EXPECT_NEAR(item->GetPosition()[1], 55.0f, 1e-3f);
    Frames(1);
    EXPECT_EQ(item->GetPhase(), TItem::PHASE_HOVER);

    // Hover: bobbing 10 round that height for 50 frames.
    float highest = 0.0f;
    int32_t hover = 0;
    // The limit of 100 keeps a phase that never ends from hanging the test; the count check below
    // then fails instead.
    while (item->GetPhase() == TItem::PHASE_HOVER && hover < 100) {
        Frames(1);
        ++hover;
        highest = std::max(highest, item->GetPosition()[1]);
    }
    EXPECT_EQ(hover, 50);
    // The top of the bob is 55 + 10 = 65. The tolerance is wide because the height is seen only
    // once per frame, which need not fall exactly on the peak.
    EXPECT_NEAR(highest, 65.0f, 0.1f);

    // Flight: faster each frame towards her, 1.5 x 10 + 75 above her feet.
    Frames(1);
    // The first flight frame moves by 1 and then raises the speed by 0.5, so 1.5 is already the
    // step of the next frame.
    EXPECT_FLOAT_EQ(item->GetSpeed(), 1.5f);
    // Starts at 1 for the flight frame already run above. The steps add up to 297 after 33 frames
    // and 314.5 after 34, and the way is about 302, so the item arrives in the 34th.
    int32_t flight = 1;
    while (item->GetPhase() == TItem::PHASE_FLY && flight < 200) {
        Frames(1);
        ++flight;
    }
    EXPECT_EQ(item->GetPhase(), TItem::PHASE_COLLECT);
    // The last step would overshoot by about 12, so an exact position shows that the item is set
    // onto its target on arrival. The height is 0 + 15 + 75 = 90.
    EXPECT_NEAR(item->GetPosition()[0], 400.0f, 1e-3f);
    EXPECT_NEAR(item->GetPosition()[1], 90.0f, 1e-3f);
    // 300 along x and about 35 up: speeds 1, 1.5, 2 ... add up past 302 in 34 frames.
    EXPECT_EQ(flight, 34);

    // Collecting takes one frame: the orbs are paid out and the glow target is chosen here, before
    // any colour is set.
    Frames(1);
    EXPECT_EQ(item->GetPhase(), TItem::PHASE_GLOW);
    EXPECT_EQ(GetOrbs(), orbs + 25);
    EXPECT_EQ(item->GetGlowTarget(), m_world.m_player);

    // Glow: yellow for 20 frames, strongest half way, then the colour resets.
    const int32_t glow = FramesUntilGone(0, 40);
    EXPECT_EQ(glow, 20);
    ASSERT_EQ(m_world.m_materialColours.size(), 20u);
    // Index 9 is the tenth of 20 frames, so the strength is the sine of half of 3.14. The vectors
    // are compared exactly, so the test has to use 3.14 and not a finer pi.
    EXPECT_EQ(m_world.m_materialColours[9], (std::vector<float>{1.0f, 1.0f, 0.0f, std::sin(0.5f * 3.14f)}));
    // The last strength is sin(3.14), about 0.0016 and not quite 0, hence the tolerance. The tint
    // is gone only through the reset that follows.
    EXPECT_NEAR(m_world.m_materialColours[19][3], 0.0f, 2e-3f);
    EXPECT_EQ(m_world.m_materialResets, 1);
    EXPECT_EQ(m_control->GetItem(0), nullptr) << "its end freed the slot";
}

TEST_F(FieldItems, AConsumableShowsItsModelAndAddsToItsStock) {
    // Marks the asset as present, since this test loads no package. The model made from it carries
    // the asset's name with _0000 added.
    m_world.m_assets.insert("item00_01");
    // Item kind 8 counts in stock entry 2; the two numberings differ.
    const int32_t stock = GetItemStock(2);
    const float at[3] = {390.0f, -75.0f, 50.0f};
    // The amount is 0 and the stock still grows by one: a consumable always counts as a single
    // piece, unlike orbs.
    TItem* item = m_control->DropItem(8, at, 0);
    ASSERT_NE(item, nullptr);
    Frames(1);
    ASSERT_EQ(m_world.m_models, (std::vector<std::string>{"item00_01_0000"}));
    EXPECT_EQ(m_world.m_actions, (std::vector<std::string>{"model:ATN_SHOW"}));
    while (item->GetPhase() < TItem::PHASE_GLOW) Frames(1);
    EXPECT_EQ(GetItemStock(2), stock + 1);
    EXPECT_EQ(m_world.m_actions.back(), "model:ATN_DISAPPEAR");
    Frames(5);
    ASSERT_FALSE(m_world.m_materialColours.empty());
    EXPECT_EQ(m_world.m_materialColours.back()[0], 2.0f) << "kinds 7 to 9 glow red";
    EXPECT_EQ(m_world.m_materialColours.back()[2], 0.0f);
}

TEST_F(FieldItems, ARedOrbFeedsTheBerserkGaugeOrHealsInBerserkLook) {
    struct Case {
        bool berserkLook;
        float hpAfter, gaugeAfter;
    };
    // Outside berserk look the orb adds 0.125 to the gauge (0.2 to 0.325) and leaves hp alone. In
    // berserk look it adds 0.0375 hp (0.5 to 0.5375) and the gauge stays at 0.2.
    const Case cases[] = {{false, 0.5f, 0.325f}, {true, 0.5375f, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.berserkLook);
        PlayerStatus* player = CGameControl::GetPlayerStatus();
        player->m_hp = 0.5f;
        player->m_berserkGauge = 0.2f;
        player->m_berserkFixed = false;
        player->m_berserkLook = c.berserkLook;
        const float at[3] = {400.0f, 90.0f, 50.0f};
        TItem* item = m_control->DropItem(ITEM_KIND_RED_ORB, at, 1);
        ASSERT_NE(item, nullptr);
        while (item->GetPhase() < TItem::PHASE_GLOW) Frames(1);
        EXPECT_NEAR(player->m_hp, c.hpAfter, 1e-6f);
        EXPECT_NEAR(player->m_berserkGauge, c.gaugeAfter, 1e-6f);
        // The item has to be gone before the next case, so that each case starts without a running
        // glow.
        ASSERT_GT(FramesUntilGone(item->GetSlot(), 40), 0);
    }
}

TEST_F(FieldItems, NoGlowWhenTheHeroineRefusesItOrIsNoLongerThePlayer) {
    const float at[3] = {400.0f, 90.0f, 50.0f};
    // With the glow refused the item still reaches the glow phase, but it has no target, sets no
    // colour and ends one frame later instead of after 20.
    m_world.m_refuse = true;
    TItem* refused = m_control->DropItem(16, at, 1);
    while (refused->GetPhase() < TItem::PHASE_GLOW) Frames(1);
    EXPECT_EQ(refused->GetGlowTarget(), nullptr);
    EXPECT_EQ(FramesUntilGone(refused->GetSlot(), 3), 1);
    EXPECT_TRUE(m_world.m_materialColours.empty());

    // Another member takes over mid-glow: the item ends and leaves the first
    // one's colour as it was before.
    m_world.m_refuse = false;
    TItem* item = m_control->DropItem(16, at, 1);
    while (item->GetPhase() < TItem::PHASE_GLOW) Frames(1);
    Frames(5);
    m_world.m_current = m_world.m_other;
    EXPECT_EQ(FramesUntilGone(item->GetSlot(), 3), 1);
    // Exactly one reset, although the player hook now returns the other actor: the item remembers
    // whom it tinted.
    EXPECT_EQ(m_world.m_materialResets, 1) << "the one who is no longer the player";
}

// A glow cut short by a demo, by the placement's end or by the control going
// away takes the tint off the heroine with it.
TEST_F(FieldItems, AGlowCutShortLeavesNoTint) {
    enum Cut { DEMO, PLACEMENT_END, CONTROL_DELETED };
    // The deletion has to stay last, because each case drops its item through m_control.
    const std::pair<Cut, const char*> cases[] = {
        {DEMO, "a demo starts"},
        {PLACEMENT_END, "the placement ends"},
        {CONTROL_DELETED, "the control is deleted"},
    };
    const float at[3] = {400.0f, 90.0f, 50.0f};
    for (const auto& [cut, what] : cases) {
        // The demo case leaves the items held, and a held control takes no drops, so each round
        // lifts the hold first.
        ReleaseItems();
        m_world.m_materialColours.clear();
        m_world.m_materialResets = 0;
        TItem* item = m_control->DropItem(16, at, 1);
        ASSERT_NE(item, nullptr) << what;
        // Read while the item is alive; after the cut the pointer may no longer be used, only the
        // slot number.
        const int32_t slot = item->GetSlot();
        while (item->GetPhase() < TItem::PHASE_GLOW) Frames(1);
        Frames(5);
        ASSERT_FALSE(m_world.m_materialColours.empty()) << what;
        // Makes sure the tint is really on at the cut, or a reset count of 1 would prove little.
        ASSERT_EQ(item->GetGlowTarget(), m_world.m_player) << what;
        switch (cut) {
            case DEMO: HoldItems(); break;
            case PLACEMENT_END: RemoveAllItems(); break;
            case CONTROL_DELETED:
                // Takes the control out of the root's children before it is deleted, so that the
                // root does not run or delete it again.
                m_control->Unlink();
                delete m_control;
                break;
        }
        // A deleted control has no slot left to ask. In that case no frame runs either, so the
        // reset must come from the deletion itself.
        if (cut != CONTROL_DELETED) {
            EXPECT_EQ(FramesUntilGone(slot, 3), 1) << what;
        }
        EXPECT_EQ(m_world.m_materialResets, 1) << what;
    }
    ReleaseItems();
    m_control = nullptr;
}

TEST_F(FieldItems, DropsDuringADemoAreLostAndTheFieldsItemsComeBackAfterIt) {
    const float a[3] = {10.0f, 0.0f, 0.0f}, b[3] = {20.0f, 0.0f, 5.0f};
    ASSERT_NE(m_control->DropItem(16, a, 3), nullptr);
    ASSERT_NE(m_control->DropItem(4, b, 0), nullptr);
    Frames(10);
    float risen[3];
    // Taken after ten frames of rising, so this height differs from the ground height of the drop
    // and shows which of the two is restored.
    std::memcpy(risen, m_control->GetItem(1)->GetPosition(), sizeof risen);

    HoldItems();
    const float c[3] = {30.0f, 0.0f, 0.0f};
    DropFieldItem(18, c, 9);
    Frames(1);
    EXPECT_EQ(m_control->GetItem(0), nullptr);
    EXPECT_EQ(m_control->GetItem(1), nullptr);
    EXPECT_EQ(m_control->GetItem(2), nullptr) << "a drop during the demo is lost";

    // The items are back as soon as this returns, with no frame in between, and in the slots they
    // had before.
    ReleaseItems();
    TItem* first = m_control->GetItem(0);
    TItem* second = m_control->GetItem(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetKind(), 16);
    EXPECT_EQ(first->GetAmount(), 3);
    EXPECT_EQ(second->GetKind(), 4);
    EXPECT_EQ(second->GetPosition()[1], risen[1]) << "back where it was when the demo began";
    EXPECT_EQ(m_control->GetItem(2), nullptr);
    // Kind 0 marks an empty record. It cannot be mistaken for an item, since drops of kind 0 are
    // refused.
    EXPECT_EQ(m_control->GetHeldDrop(0).m_kind, 0) << "the records are cleared";
    DropFieldItem(18, c, 9);
    EXPECT_NE(m_control->GetItem(2), nullptr) << "drops are taken again";
}

TEST_F(FieldItems, AnItemRemovedBeforeItsFirstStepNeverAppears) {
    m_world.m_assets.insert("item00_01");
    const float at[3] = {0.0f, 0.0f, 0.0f};
    ASSERT_NE(m_control->DropItem(8, at, 0), nullptr);
    // The item has been dropped but has not run its Init yet. The mark is seen first, so no model
    // is made, although its asset is present.
    RemoveAllItems();
    Frames(1);
    EXPECT_EQ(m_control->GetItem(0), nullptr);
    EXPECT_TRUE(m_world.m_models.empty());
}

TEST_F(FieldItems, PausedItemsHoldStillAndRemovalWaitsForTheGame) {
    const float at[3] = {0.0f, 0.0f, 0.0f};
    TItem* item = m_control->DropItem(16, at, 1);
    Frames(5);
    // After five frames the item is in the middle of its rise, so any movement during the pause
    // would change this height.
    const float height = item->GetPosition()[1];
    CGameControl::SetPauseFlags(PAUSE_EFFECTS);
    Frames(10);
    EXPECT_EQ(item->GetPosition()[1], height);
    // Removal only marks the items. They end in their own step, which the pause holds back, so the
    // slot stays filled until the first frame without it.
    RemoveAllItems();
    Frames(3);
    EXPECT_EQ(m_control->GetItem(0), item);
    CGameControl::SetPauseFlags(0);
    Frames(1);
    EXPECT_EQ(m_control->GetItem(0), nullptr);
}

TEST_F(FieldItems, ItemKindsOutsideOneToNineteenAndAFullTableDropNothing) {
    const float at[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(m_control->DropItem(0, at, 1), nullptr);
    EXPECT_EQ(m_control->DropItem(20, at, 1), nullptr);
    for (int32_t i = 0; i < ITEM_SLOT_COUNT; ++i) ASSERT_NE(m_control->DropItem(16, at, 1), nullptr);
    EXPECT_EQ(m_control->DropItem(16, at, 1), nullptr);
    // Held and emptied at once: the refusal that follows comes from the hold and not from a full
    // table. The last drop then succeeds, which shows that the slots were freed.
    SetItemsHeld(true);
    RemoveAllItems();
    Frames(2);
    EXPECT_EQ(m_control->DropItem(16, at, 1), nullptr) << "held";
    SetItemsHeld(false);
    EXPECT_NE(m_control->DropItem(16, at, 1), nullptr);
}

TEST_F(FieldItems, UseKindsActOnTheMemberAsTheirRulesSay) {
    struct Case {
        const char* name;
        int32_t kind;
        float hp, gauge;
        bool berserkLook;
        bool result;
        float hpAfter, gaugeAfter;
    };
    // With a maximum of 1, heal gives 0.3 hp and revive fills up; calm and rage move the gauge by
    // 0.5 down or up. In berserk look rage heals 0.3 instead and leaves the gauge. A use that
    // returns false changes neither value.
    const Case cases[] = {
        {"heal", 0, 0.5f, 0.0f, false, true, 0.8f, 0.0f},
        {"heal at full hp", 0, 1.0f, 0.0f, false, false, 1.0f, 0.0f},
        {"heal the fallen", 0, 0.0f, 0.0f, false, false, 0.0f, 0.0f},
        {"revive the living", 4, 0.5f, 0.0f, false, false, 0.5f, 0.0f},
        {"revive", 4, 0.0f, 0.0f, false, true, 1.0f, 0.0f},
        {"calm", 5, 0.5f, 0.75f, false, true, 0.5f, 0.25f},
        {"calm with no gauge", 5, 0.5f, 0.0f, false, false, 0.5f, 0.0f},
        {"rage", 6, 0.5f, 0.25f, false, true, 0.5f, 0.75f},
        {"rage in berserk look", 6, 0.5f, 0.25f, true, true, 0.8f, 0.25f},
        {"rage in berserk look at full hp", 6, 1.0f, 0.25f, true, false, 1.0f, 0.25f},
        {"unknown", 8, 0.5f, 0.0f, false, false, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerStatus* member = CGameControl::GetPartyStatus(1);
        member->m_hp = c.hp;
        member->m_maxHp = 1.0f;
        member->m_berserkGauge = c.gauge;
        member->m_berserkFixed = false;
        member->m_berserkLook = c.berserkLook;
        EXPECT_EQ(UseItem(1, c.kind), c.result);
        EXPECT_NEAR(member->m_hp, c.hpAfter, 1e-6f);
        EXPECT_NEAR(member->m_berserkGauge, c.gaugeAfter, 1e-6f);
    }
}

TEST_F(FieldItems, AnHpUpRaisesTheMaximumUpToTenTimes) {
    CCharaRef chara(2);
    // The character may have some increases already, so the expected number of uses is what is
    // left up to ten: from 3 it would be 7.
    const int32_t before = chara.GetHpUpCount();
    PlayerStatus* member = CGameControl::GetPartyStatus(1);
    member->m_hp = 0.5f;
    int32_t taken = 0;
    while (UseItem(1, 7)) ++taken;
    EXPECT_EQ(taken, std::max(0, 10 - before));
    EXPECT_EQ(chara.GetHpUpCount(), std::max(before, 10));
    // Each use also fills hp, so the member who began at 0.5 ends at the new maximum.
    EXPECT_FLOAT_EQ(member->m_maxHp, 1.5f);
    EXPECT_FLOAT_EQ(member->m_hp, 1.5f);
    member->m_hp = 0.0f;
    EXPECT_FALSE(UseItem(1, 7)) << "not for the fallen";
}

TEST_F(FieldItems, EffectsRunForTheCurrentPlayerAndWaitForTheOthers) {
    // Member 1 (not the player) gets A, the player B.
    EXPECT_TRUE(UseItem(1, 1));
    EXPECT_TRUE(UseItem(0, 2));
    // The multipliers hold at once, before any frame has run, and also for the member whose clock
    // is waiting.
    EXPECT_FLOAT_EQ(CPlayerStatusRef(CGameControl::GetPartyStatus(1)).GetItemEffect()->m_multiplierA, 1.5f);
    EXPECT_FLOAT_EQ(CGameControl::GetPartyStatus(0)->m_itemEffect.m_multiplierB, 1.07f);
    Frames(100);
    TEffectItemCtrl* player = m_control->GetEffectCtrl(0);
    TEffectItemCtrl* other = m_control->GetEffectCtrl(1);
    // 1020 frames less the 100 run so far. The tolerance allows for the rounding of many small
    // subtractions.
    EXPECT_NEAR(player->GetTimer(ITEM_EFFECT_B), 920.0f, 1e-2f);
    EXPECT_FLOAT_EQ(other->GetTimer(ITEM_EFFECT_A), 1020.0f) << "kept until she is the player";
    // The player glows blue at a rate between 0.3 and 1.
    ASSERT_FALSE(m_world.m_glowColours.empty());
    EXPECT_EQ(m_world.m_glowColours.back(), (std::vector<float>{0.0f, 0.0f, 2.0f, 1.0f}));
    for (float rate : m_world.m_glowRates) {
        EXPECT_GE(rate, 0.3f - 1e-5f);
        EXPECT_LE(rate, 1.0f + 1e-5f);
    }
    // A third effect adds its colour.
    EXPECT_TRUE(UseItem(0, 3));
    EXPECT_TRUE(CGameControl::GetPartyStatus(0)->m_itemEffect.m_active);
    Frames(1);
    // The colours of the running effects are summed: B gives 0, 0, 2 and C adds 2, 1, 0.5.
    EXPECT_EQ(m_world.m_glowColours.back(), (std::vector<float>{2.0f, 1.0f, 2.5f, 1.0f}));
    // Pause bits 2 and 8 stop the clock.
    CGameControl::SetPauseFlags(2);
    const float paused = player->GetTimer(ITEM_EFFECT_B);
    Frames(10);
    EXPECT_EQ(player->GetTimer(ITEM_EFFECT_B), paused);
    CGameControl::SetPauseFlags(0);

    // B ends after its 1020 frames, C later; then the glow goes.
    Frames(917);
    EXPECT_TRUE(player->IsActive(ITEM_EFFECT_B));
    Frames(3);
    EXPECT_FALSE(player->IsActive(ITEM_EFFECT_B));
    EXPECT_FLOAT_EQ(CGameControl::GetPartyStatus(0)->m_itemEffect.m_multiplierB, 1.0f);
    Frames(120);
    EXPECT_FALSE(player->IsActive(ITEM_EFFECT_C));
    EXPECT_FALSE(CGameControl::GetPartyStatus(0)->m_itemEffect.m_active);
    // The glow is reset once, when the last effect ends, and not when B ends while C still runs.
    EXPECT_EQ(m_world.m_glowResets, 1);
    EXPECT_FALSE(player->HasStarted());

    // Member 1 becomes the player: her effect counts down from where it was.
    ASSERT_TRUE(CGameControl::ChangePlayer(1));
    ASSERT_EQ(CGameControl::GetPlayerSlot(), 1);
    Frames(20);
    // Her clock stood at 1020 all along and has lost only the 20 frames since the change.
    EXPECT_NEAR(other->GetTimer(ITEM_EFFECT_A), 1000.0f, 1e-2f);
}

// A revival item stands a fallen member up once per item in stock.
TEST_F(FieldItems, ARevivalItemSavesAFallenMember) {
    while (GetItemStock(ITEM_REVIVAL) > 0) UseItemStock(ITEM_REVIVAL);
    AddItemStock(ITEM_REVIVAL);
    PlayerStatus* member = CGameControl::GetPartyStatus(0);
    member->m_hp = 0.0f;
    EXPECT_TRUE(TryAutoRevive(member));
    EXPECT_FLOAT_EQ(member->m_hp, member->m_maxHp);
    member->m_hp = 0.0f;
    EXPECT_FALSE(TryAutoRevive(member)) << "none left";
}

// Writes small packages and a name table that points at them. The control from SetUp was made
// before that, so each test makes a control of its own after Publish.
class ItemPackages : public FieldItems {
protected:
    // The "Item" group names each package; a name listed twice counts once.
    // A refused second package holds a cluster the engine refuses when it is finished.
    void Publish(int32_t count, bool brokenSecond, bool refusedSecond = false) {
        zodivtools::FnameWriter table;
        for (int32_t i = 0; i < count; ++i) {
            const std::string name = "item_pkg" + std::to_string(i);
            const std::string path = (m_dir.path() / (name + ".cat")).string();
            zodivtools::PackageWriter package;
            package.addFile(9, std::vector<uint8_t>{1, 2, 3, uint8_t(i)}, "blob");
            if (refusedSecond && i == 1) {
                std::vector<uint8_t> spoilt;
                ASSERT_EQ(zodivtools::WriteParticleCluster(spoilt, false,
                                                           zodivtools::PParticleSpoilt::StateObjectsOffset),
                          Zodiv::PE_NOERR);
                package.addFile(2, spoilt);
            }
            if (brokenSecond && i == 1) {
                // Three bytes are no package, so this one fails to load at all, unlike the refused
                // one, which loads and fails only when it is finished.
                ASSERT_TRUE(zodivtools::WriteBytes(path, {1, 2, 3}));
            } else {
                ASSERT_TRUE(package.writeFile(path, {}));
            }
            table.add("Item", name, "cat", path);
            if (i == 0) table.add("Item", name, "cat", path);
        }
        const std::vector<uint8_t> bytes = table.write();
        // Entries from earlier tables are dropped first, so the group holds just the names written
        // here.
        FnameTable::Clear();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "item.fnm"), Zodiv::PE_NOERR);
    }
    void TearDown() override {
        // The base deletes the root and its controls first, while the name table they were built
        // from still exists.
        FieldItems::TearDown();
        FnameTable::Free();
        platform::win32::testing::SetDebuggerPresent(false);
    }
    testsupport::TempDir m_dir;
};

TEST_F(ItemPackages, LoadOneByOneThenRegisterTheirModelsAndReport) {
    // A fatal check inside Publish only leaves Publish itself; this wrapper stops the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(Publish(3, false));
    // Drops whatever the control from SetUp has reported, so the single 7 expected below can only
    // come from the new control.
    m_root->m_events.clear();
    auto* control = static_cast<TItemCtrl*>(m_root->AddChild(new TItemCtrl(7)));
    EXPECT_STREQ(control->GetAssetName(0), "item_pkg0");
    EXPECT_STREQ(control->GetAssetName(2), "item_pkg2");
    EXPECT_STREQ(control->GetAssetName(3), "");
    m_world.m_assets.insert("item_pkg1");  // registered already: kept
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_root->m_events.empty(); }), 0);
    EXPECT_EQ(m_root->m_events, (std::vector<vor::TaskEventCode>{7}));
    EXPECT_TRUE(control->AreAssetsRegistered());
    EXPECT_EQ(m_world.m_registered, (std::vector<std::string>{"item_pkg0", "item_pkg2"}));
    for (int32_t row = 0; row < 3; ++row) EXPECT_EQ(control->GetAssetSlot(row), row);
    EXPECT_EQ(control->GetAssetSlot(3), -1);
    // Publish gave each package one blob of type 9, so a count of 1 shows that the third package
    // arrived in slot 2.
    EXPECT_EQ(CCatAssetManager::GetCount(control->GetPackages().GetAsset(2), 9), 1) << "the package is in its slot";
    Frames(3);
    EXPECT_EQ(m_root->m_events.size(), 1u) << "reported once";
    m_root->DeleteChildren();
    // Release covers all three, also item_pkg1, which was present already and which this control
    // did not register.
    EXPECT_EQ(m_world.m_released, (std::vector<std::string>{"item_pkg0", "item_pkg1", "item_pkg2"}));
}

// A package the engine refuses when it is finished is left out: its item
// registers no model and has none to release.
TEST_F(ItemPackages, ARefusedPackageIsLeftOut) {
    testsupport::StartClusterLoading();
    // The spoilt cluster holds particle data, so its types are registered before the package is
    // loaded.
    ASSERT_EQ(Zodiv::PParticle::RegisterParticleSimulationTypes(), Zodiv::PE_NOERR);
    ASSERT_NO_FATAL_FAILURE(Publish(3, false, true));
    m_root->m_events.clear();
    testsupport::CapturedOutput output;
    auto* control = static_cast<TItemCtrl*>(m_root->AddChild(new TItemCtrl(7)));
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_root->m_events.empty(); }), 0);
    EXPECT_NE(output.take().find("item_pkg1.cat: cluster 0 was refused"), std::string::npos);
    EXPECT_TRUE(control->AreAssetsRegistered());
    EXPECT_EQ(m_world.m_registered, (std::vector<std::string>{"item_pkg0", "item_pkg2"}));
    // Asking again gives the same refusal: the package keeps its slot, and only its model is left
    // out.
    EXPECT_EQ(CCatAssetManager::FinishAsset(control->GetPackages().GetAsset(1)), Zodiv::PE_CORRUPT);
    m_root->DeleteChildren();
    EXPECT_EQ(m_world.m_released, (std::vector<std::string>{"item_pkg0", "item_pkg2"}));
}

TEST_F(ItemPackages, APackageThatDoesNotLoadLeavesTheControlWaiting) {
    ASSERT_NO_FATAL_FAILURE(Publish(3, true));
    m_root->m_events.clear();
    auto* control = static_cast<TItemCtrl*>(m_root->AddChild(new TItemCtrl(7)));
    Frames(30);
    // One package that fails holds back the report for all of them, even though the others are
    // sound.
    EXPECT_TRUE(m_root->m_events.empty());
    EXPECT_FALSE(control->AreAssetsRegistered());
    EXPECT_EQ(control->GetState(), vor::TASK_WAITING);
}

TEST_F(ItemPackages, OnlyTwelveNamesAreKept) {
    ASSERT_NO_FATAL_FAILURE(Publish(13, false));
    platform::win32::testing::SetDebuggerPresent(true);
    // The counter keeps running across tests, so only the difference from here on counts.
    const int breaks = platform::win32::testing::DebugBreakCount();
    // Needs no root and no frame: the names are read in the constructor, which breaks once for the
    // thirteenth.
    TItemCtrl control(0);
    EXPECT_EQ(platform::win32::testing::DebugBreakCount(), breaks + 1);
    EXPECT_STREQ(control.GetAssetName(11), "item_pkg11");
    // Past the twelve rows the name is null, while an unused row inside them gives an empty
    // string.
    EXPECT_EQ(control.GetAssetName(12), nullptr);
}

// Adds a platform client with 44 achievements to the item fixture, run from a temporary directory
// that holds its table file.
class ItemAchievements : public FieldItems {
protected:
    void SetUp() override {
        FieldItems::SetUp();
        platform::client::testing::Reset();
        m_previous = std::filesystem::current_path();
        // The table is written and looked up relative to the current directory, so this has to
        // change before either happens.
        std::filesystem::current_path(m_dir.path());
        platform::client::ClientTable table;
        table.appId = 0x4B5135;
        for (int32_t n = 0; n < 44; ++n) table.achievements.push_back("ACH_" + std::to_string(n));
        ASSERT_TRUE(tools::client::WriteClientTableFile(platform::client::kTableFile, table));
        ASSERT_TRUE(PlatformClientInit());
        AchievementsInit();
        // The achievements become ready through the client's callbacks, so these run once before
        // the check.
        PlatformClientRunCallbacks();
        ASSERT_TRUE(AchievementsReady());
    }
    void TearDown() override {
        AchievementsShutdown();
        PlatformClientShutdown();
        platform::client::testing::Reset();
        // Leaves the temporary directory before m_dir, which outlives TearDown, is destroyed.
        std::filesystem::current_path(m_previous);
        FieldItems::TearDown();
    }
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
};

TEST_F(ItemAchievements, TheFortyFourthFollowsTheLastOfTheOthers) {
    for (int32_t n = 1; n <= 43; ++n) {
        // The gap lies in the middle, so reaching number 43 is not enough; all of the others have
        // to be there.
        if (n == 17) continue;
        // Awards count from 1 and the unlocked query from 0, so award 17 is asked for as 16.
        AwardAchievement(n);
        EXPECT_TRUE(IsAchievementUnlocked(n - 1));
    }
    EXPECT_FALSE(IsAchievementUnlocked(ACHIEVEMENT_ALL)) << "one is still missing";
    AwardAchievement(17);
    EXPECT_TRUE(IsAchievementUnlocked(16));
    // Nothing awards the last one directly; it comes along with the final missing award.
    EXPECT_TRUE(IsAchievementUnlocked(ACHIEVEMENT_ALL));
}

}  // namespace itemtest
