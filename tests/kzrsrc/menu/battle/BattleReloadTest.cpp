// The weapon reload of the battle setting screen, end to end on the sample
// data: a weapon changed on the equipment page makes the screen release the
// weapon models, run the game script "weapon_reload" through the script 3D
// host, which loads the weapon packages again and registers their models,
// and then attach every character's weapons again. The trace of the steps
// goes to build/<config>/tests/battle/weapon_reload_trace.txt. The suite
// runs it where the build has the script 3D host (KZR_BATTLE_AVS3D).
#include <gtest/gtest.h>

#ifdef KZR_BATTLE_AVS3D

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "ActorPackageWriter.h"
#include "ActorTypes.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "CustomData.h"
#include "GameControl.h"
#include "HeroineFigure.h"
#include "ItemData.h"
#include "ProgressTables.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TAvs3D.h"
#include "TAvsRun.h"
#include "TBattleSetting.h"
#include "TEquip.h"
#include "TItemList.h"

namespace {

// Drives the battle setting screen with button presses over a stage that holds one actor, the
// first heroine, and checks what a weapon change leaves there. SetUp loads the item tables,
// installs the script 3D host and enters the actor; the test then equips a second weapon, leaves
// the screen and watches its state frame by frame. The screen's reattach records are compared with
// what the actor manager itself reports. Notes gather in memory and are written after the last
// check, so a fatal assertion on the way writes no trace.
class BattleReload : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        for (const char* package : {"battlesetting", "status", "menu_help", "item_list"}) m_packages.push_back(package);
        std::vector<uint8_t> bytes = progresstools::WriteItemCatalogue(progresstools::SampleWeaponRows());
        ASSERT_TRUE(LoadWeaponTable(bytes.data(), bytes.size()));
        bytes = progresstools::WriteItemCatalogue(progresstools::SampleRingRows());
        ASSERT_TRUE(LoadRingTable(bytes.data(), bytes.size()));
        ResetItemData(GetItemData());
        ResetCustomData();
        menutest::ResetWeaponVariables();
        VariableHandle("$battlesetting").Set(0);
        m_control = std::make_unique<CGameControl>();
        // The package cache is made before the 3D host is installed, and TearDown takes them away
        // in the reverse order.
        CreateSharedPackageCache(16);
        InstallAvs3D();
        // The first heroine's actor on the stage, her weapons not attached.
        ASSERT_EQ(m_figures.Resize(2), Zodiv::PE_NOERR);
        m_actors = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_actors, nullptr);
        // The bytes live in a member because RegisterCat gets only their address; this keeps that
        // address valid until the fixture goes.
        m_figure = WriteActorPackage(MakeSampleRiggedHeroine(), false);
        CCatAsset* slot = m_figures.AcquireAsset("figure");
        ASSERT_EQ(CatContainer::Open(m_figure.data(), m_figure.size(), "figure"), Zodiv::PE_NOERR);
        ASSERT_EQ(CCatAssetManager::RegisterCat(slot, m_figure.data(), "figure"), Zodiv::PE_NOERR);
        ASSERT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
        const CHash name(m_heroineName.c_str());
        // The same hash names the asset here and both the asset and the actor in the parameters
        // below, which is how EntryActorParam finds the figure just entered.
        ASSERT_NE(m_actors->EntryAssetFromPackage(name, &m_figures, m_figures.FindAsset("figure"), 3), nullptr);
        CActorEntryParam param;
        param.m_actorName = &name;
        param.m_assetName = &name;
        param.m_typeCode = ENTITY_PLAYER;
        param.m_typeFromData = 0;
        m_heroine = m_actors->EntryActorParam(param);
        ASSERT_NE(m_heroine, nullptr);
    }
    // The root goes first, taking along the tasks that use the figure and the shared cache; only
    // then are the cache and the figure's asset released.
    void TearDown() override {
        delete m_root;
        m_root = nullptr;
        TAvsRun::SetAvs3DMaker(nullptr);
        DestroySharedPackageCache();
        m_figures.ReleaseAll();
        m_control.reset();
        ResetItemData(GetItemData());
        ResetCustomData();
        menutest::ResetWeaponVariables();
        m_root = new testsupport::EventRecorder;
        MenuScreen::TearDown();
    }

    bool Registered(const char* model) { return m_actors->HasAsset(CHash(model)); }
    // Counts by actor name over the whole stage, not by owner; the sum is hers because she is the
    // only character on it.
    int32_t HeldWeapons() {
        int32_t n = 0;
        for (const char* name : {"pl00_wep00_id0", "pl00_wep00_id1", "pl00_wep01_id0", "pl00_wep01_id2"})
            n += m_actors->CountActors(CHash(name));
        return n;
    }
    // Only Step advances m_frame, so frames spent in Press and FramesUntil are not counted and the
    // notes made before the main loop all read frame 0.
    void Note(const std::string& line) {
        m_trace.push_back("frame " + std::to_string(m_frame) + ": " + line);
    }
    void Step() {
        Frame(0);
        ++m_frame;
    }

    // Looks at the screen's direct children only. The cast passes over tasks that are not script
    // runs, and the name tells the reload from the other scripts.
    static bool ReloadRuns(TBattleSetting* screen) {
        for (vor::Task* t = screen->GetFirstChild(); t != nullptr; t = t->GetNextSibling()) {
            auto* run = dynamic_cast<TAvsRun*>(t);
            if (run != nullptr && std::string(run->GetName()) == "weapon_reload") return true;
        }
        return false;
    }

    std::unique_ptr<CGameControl> m_control;
    CCatAssetManager m_figures;
    std::vector<uint8_t> m_figure;
    TAcrManager* m_actors = nullptr;
    TActor* m_heroine = nullptr;
    std::string m_heroineName = CCharaRef(0).GetActorName();
    std::vector<std::string> m_trace;
    int32_t m_frame = 0;
};

TEST_F(BattleReload, AChangedWeaponReloadsTheModelsAndAttachesEveryCharactersWeaponsAgain) {
    GetItemData()->m_weaponOwner[1] = -1;  // owned, free: a second weapon for her first slot
    auto* screen = static_cast<TBattleSetting*>(m_root->AddChild(new TBattleSetting(0)));
    ASSERT_TRUE(FramesUntil([&] {
        return screen->GetEquip() != nullptr && screen->GetEquip()->IsBrowsing() && !screen->GetEquip()->IsGliding();
    }));
    // Nothing is registered yet, so finding the model at the end proves that the reload put it
    // there.
    EXPECT_FALSE(Registered("pl00_wep00"));
    const int32_t before = VariableHandle("$hinata_weapon0").Get();
    Press(vor::PAD_CROSS);
    ASSERT_TRUE(FramesUntil([&] {
        TItemList* list = menutest::Find<TItemList>(m_root->GetFirstChild());
        return list != nullptr && list->IsRunning();
    }));
    Press(vor::PAD_DOWN);
    Press(vor::PAD_CROSS);
    ASSERT_TRUE(FramesUntil([&] { return screen->GetEquip()->IsBrowsing(); }));
    ASSERT_EQ(CCharaRef(0).GetEquippedWeapon(0), 1);
    // A changed weapon is the precondition of all that follows: leaving without one skips the
    // reload, and the loop below would never see STATE_RELOAD.
    ASSERT_NE(VariableHandle("$hinata_weapon0").Get(), before);
    Note("weapon 1 equipped in her first slot: $hinata_weapon0 " + std::to_string(before) + " -> " +
         std::to_string(VariableHandle("$hinata_weapon0").Get()));

    Press(vor::PAD_CIRCLE);
    Note("cancel: $battlesetting " + std::to_string(VariableHandle("$battlesetting").Get()));
    bool reloading = false, reloaded = false;
    // Copies, since the checks after the loop run when the screen may already be gone.
    std::vector<TBattleSetting::Reattached> attached;
    // The reload runs on the reader threads: bounded by frames, paced.
    for (int32_t i = 0; i < testsupport::kWaitFrameLimit && m_root->m_events.empty(); ++i) {
        // The state is read before each Step, and the flag lets this branch run once. Its extra
        // Step gives the event posted here a frame to arrive, so this pass of the loop runs two
        // frames.
        if (!reloading && screen->GetState() == TBattleSetting::STATE_RELOAD) {
            reloading = true;
            Note("the page has gone; weapon models of characters 0, 2, 4, 6 released; \"weapon_reload\" runs");
            // Another script's 0 (the screen's layout ending first) is not the
            // reload's end: the weapons wait for the reload.
            screen->PostEvent(0);
            Step();
            // The reload may end within that very frame, and then the screen has rightly moved on;
            // the wait is checked only while the script is still a child.
            if (ReloadRuns(screen)) {
                EXPECT_EQ(screen->GetState(), TBattleSetting::STATE_RELOAD);
                EXPECT_EQ(screen->GetReattachedCount(), 0);
            }
        }
        // The records are read in STATE_CLOSE, before the root receives the closing event that
        // ends the loop.
        if (reloading && !reloaded && screen->GetState() == TBattleSetting::STATE_CLOSE) {
            reloaded = true;
            Note(std::string("\"weapon_reload\" ended; pl00_wep00 registered: ") + (Registered("pl00_wep00") ? "yes" : "no") +
                 ", pl00_wep01: " + (Registered("pl00_wep01") ? "yes" : "no") +
                 ", pl00_wep02: " + (Registered("pl00_wep02") ? "yes" : "no"));
            for (int32_t r = 0; r < screen->GetReattachedCount(); ++r) {
                const TBattleSetting::Reattached& record = screen->GetReattached(r);
                attached.push_back(record);
                Note("character " + std::to_string(record.m_character) + " (" +
                     CCharaRef(record.m_character).GetActorName() + "): " +
                     (record.m_found ? "holds " + std::to_string(record.m_weapons) + " weapons" : std::string("no actor")));
            }
            Note("weapon actors held by " + m_heroineName + ": " + std::to_string(HeldWeapons()));
        }
        Step();
        testsupport::PaceWaitingFrame(i);
    }
    ASSERT_FALSE(m_root->m_events.empty());
    EXPECT_EQ(m_root->m_events.back(), 0);
    Note("the screen closed and posted 0");
    ASSERT_TRUE(reloading);
    ASSERT_TRUE(reloaded);
    ASSERT_FALSE(attached.empty());
    EXPECT_EQ(attached[0].m_character, 0);
    EXPECT_TRUE(attached[0].m_found);
    // Of her rows, those whose bone the sample figure has: two swords, the
    // returning weapon in the hand and on her back.
    EXPECT_EQ(attached[0].m_weapons, 4) << "her weapons hang on her again";
    for (size_t r = 1; r < attached.size(); ++r) EXPECT_FALSE(attached[r].m_found) << "only she is on the stage";
    EXPECT_TRUE(Registered("pl00_wep00"));
    // Counted on the stage after the screen has closed, so the four weapons of the record are real
    // actors and outlive the screen.
    EXPECT_EQ(HeldWeapons(), 4);

    // The stream does not create missing directories, and one that already exists is no error
    // here.
    std::filesystem::create_directories(KZR_BATTLE_OUT_DIR);
    std::ofstream out(std::string(KZR_BATTLE_OUT_DIR) + "/weapon_reload_trace.txt");
    for (const std::string& line : m_trace) out << line << "\n";
}

}  // namespace

#endif  // KZR_BATTLE_AVS3D
