// The menu scene: the shared package cache, the menu variables and the actor
// manager for as long as it lives; a report once the loading variables clear; scripts run
// under its agent report their end through it; the main menu's choice ends
// the scene, a zero only reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AvsScriptCompiler.h"
#include "CPostProcessCtrl.h"
#include "GameControl.h"
#include "PackageWriter.h"
#include "TestSupport.h"
#include "ScriptVariables.h"
#include "TAcrManager.h"
#include "TAvsRun.h"
#include "TLoadCatAsset.h"
#include "TLoadingTips.h"
#include "TMenuCtrl.h"
#include "TMenuInit.h"
#include "TaskTestSupport.h"

namespace {

std::vector<uint8_t> Compile(const char* text) {
    std::vector<uint8_t> script;
    std::string error;
    EXPECT_TRUE(avstools::CompileScript(text, script, &error)) << error;
    return script;
}

class MenuInit : public ::testing::Test {
protected:
    // The characters' script runs until "$0" is set; "title" ends at once.
    static void SetUpTestSuite() {
        testsupport::TempDir dir;
        zodivtools::PackageWriter package;
        package.addFile(9, Compile("Block\n  While $0 == 0\n    Wait time=1\n"), "menu_chr");
        package.addFile(9, Compile("Block\n  Set $menu = 7\n"), "title");
        // The menus' own layout stays, so that only the test's posts reach the scene.
        package.addFile(9, Compile("Block\n  While $0 == 0\n    Wait time=1\n"), "menu_ctrl");
        ASSERT_TRUE(package.writeFile((dir.path() / "System" / "AvsScript.cat").string(), {}));
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        auto* root = new testsupport::EventRecorder;
        root->AddChild(LoadScriptPackage());
        EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return root->m_events.size() == 1; }), 0);
        delete root;
        std::filesystem::current_path(previous);
    }
    void SetUp() override {
        ApplyScreenFilterRequest();  // no word left saved by an earlier scene
        m_filters = GetScreenFilterFlags();
        for (const char* name : {"$loadingtips", "$nowloading", "$playerload_all", "$menu_mode", "$0"})
            VariableHandle(name).Set(0);
        m_menu = static_cast<TMenuInit*>(m_root->AddChild(new TMenuInit(3)));
    }
    void TearDown() override {
        delete m_root;
        ApplyScreenFilterRequest();
    }
    void Frame() { m_root->RunRoot(1.0f / 60.0f); }

    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TMenuInit* m_menu = nullptr;
    uint32_t m_filters = 0;
};

// The menus override the screen filters until the game start puts the saved
// word back; the scene's end leaves the override.
TEST_F(MenuInit, TheMenusDrawWithTheirScreenFiltersUntilTheGameStartRestoresTheWord) {
    EXPECT_NE(m_filters, 0x16Bu);
    EXPECT_EQ(GetScreenFilterFlags(), 0x16Bu);
    m_root->DeleteChildren();
    EXPECT_EQ(GetScreenFilterFlags(), 0x16Bu);
    ApplyScreenFilterRequest();
    EXPECT_EQ(GetScreenFilterFlags(), m_filters);
}

TEST_F(MenuInit, ReportsOnceTheLoadingVariablesClear) {
    EXPECT_NE(GetSmartCatAsset(), nullptr);
    EXPECT_EQ(VariableHandle("$playerload_all").Get(), 1);
    EXPECT_EQ(VariableHandle("$menu_mode").Get(), 1);
    EXPECT_EQ(m_menu->GetReturnMode(), 3);
    VariableHandle("$nowloading").Set(1);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(m_root->m_events.empty());
    ASSERT_NE(m_menu->GetAgent(), nullptr);
    VariableHandle("$nowloading").Set(0);
    Frame();
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
    EXPECT_EQ(m_menu->GetState(), vor::TASK_WAITING);
}

TEST_F(MenuInit, AScriptUnderTheAgentReportsItsEndThroughTheScene) {
    Frame();  // loaded: reports 0 and waits
    m_root->m_events.clear();
    VariableHandle("$menu").Set(0);
    ASSERT_NE(m_menu->RunScript("make_data/AvsScript/Q5/", "title"), nullptr);
    Frame();
    Frame();
    EXPECT_EQ(VariableHandle("$menu").Get(), 7);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
}

TEST_F(MenuInit, TheMainMenusChoiceEndsTheScene) {
    Frame();
    ASSERT_TRUE(IsActorManagerAlive());
    EXPECT_EQ(GetActorManager()->GetParent(), m_menu) << "the actor manager lives under the scene";
    VariableHandle("$playerload_all").Set(0);
    m_menu->StartMenu();
    m_root->m_events.clear();
    m_menu->GetAgent()->PostEvent(0);  // the menus report without a choice
    Frame();
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
    m_menu->GetAgent()->PostEvent(4);
    Frame();
    Frame();
    EXPECT_EQ(m_root->m_events, (std::vector<vor::TaskEventCode>{0, 4}));
    EXPECT_EQ(m_root->GetFirstChild(), nullptr);
    EXPECT_EQ(GetSmartCatAsset(), nullptr);
    EXPECT_EQ(VariableHandle("$menu_mode").Get(), 0);
    EXPECT_FALSE(IsActorManagerAlive()) << "gone with the scene";
}

// The scene's children go before the package cache they hold, however the
// scene itself is deleted.
TEST_F(MenuInit, TheSharedPackageCacheOutlivesTheScenesChildren) {
    m_menu->Unlink();
    delete m_menu;
    auto* scene = new TMenuInit(0);
    bool cacheAlive = false;
    scene->AddChild(new testsupport::OnDelete([&] { cacheAlive = GetSmartCatAsset() != nullptr; }));
    ASSERT_NE(GetSmartCatAsset(), nullptr);
    delete scene;
    EXPECT_TRUE(cacheAlive);
    EXPECT_EQ(GetSmartCatAsset(), nullptr);
}

// The menus' layout ending without a choice ends the menu controller with 0:
// the scene reports it and opens the menus again.
TEST_F(MenuInit, MenusEndedWithoutAChoiceOpenAgain) {
    Frame();
    VariableHandle("$playerload_all").Set(0);
    m_menu->StartMenu();
    auto menus = [&] {
        std::vector<vor::Task*> found;
        for (vor::Task* t = m_menu->GetAgent()->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            if (dynamic_cast<TMenuCtrl*>(t) != nullptr) found.push_back(t);
        return found;
    };
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::vector<vor::Task*> open = menus();
        ASSERT_EQ(open.size(), 1u);
        m_root->m_events.clear();
        open[0]->PostEvent(0);  // its layout has ended
        Frame();
        Frame();
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
        ASSERT_EQ(menus().size(), 1u) << "the menus are open again";
        EXPECT_EQ(m_menu->GetState(), vor::TASK_WAITING);
    }
    // A choice still ends the scene.
    m_root->m_events.clear();
    m_menu->GetAgent()->PostEvent(4);
    Frame();
    Frame();
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{4});
    EXPECT_EQ(m_root->GetFirstChild(), nullptr);
}

TEST_F(MenuInit, WithPlayersStillLoadingTheMenusWaitForThem) {
    Frame();
    m_root->m_events.clear();
    m_menu->StartMenu();  // "$playerload_all" is still 1
    bool tips = false;
    for (vor::Task* t = m_menu->GetAgent()->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
        tips = tips || dynamic_cast<TLoadingTips*>(t) != nullptr;
    EXPECT_TRUE(tips) << "the loading tips show under the agent";
    EXPECT_EQ(VariableHandle("$loadingtips").Get(), 1);
    EXPECT_EQ(VariableHandle("$nowloading").Get(), 1);
    Frame();
    EXPECT_EQ(m_menu->GetState(), vor::TASK_RUNNING);
    VariableHandle("$playerload_all").Set(0);
    Frame();
    EXPECT_EQ(VariableHandle("$loadingtips").Get(), 0);
    EXPECT_EQ(VariableHandle("$nowloading").Get(), 0);
    EXPECT_EQ(m_menu->GetState(), vor::TASK_WAITING);
    bool menus = false;
    for (vor::Task* t = m_menu->GetAgent()->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
        menus = menus || dynamic_cast<TMenuCtrl*>(t) != nullptr;
    EXPECT_TRUE(menus) << "the menus open under the agent";
    EXPECT_EQ(TMenuCtrl::GetEntryMode(), 3) << "at the scene's return mode";
    m_menu->GetAgent()->PostEvent(6);
    Frame();
    Frame();
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{6});
}

}  // namespace
