// The gallery's model viewer over two playable characters of the group
// "Gallery" (their model lists written in a temporary folder, their load
// scripts ending after a few frames, their actors standing in the actor manager): the
// character or costume shown already is refused, a character's load script
// runs on her first display only, and an action of several lines plays them
// in turn, the first after the last.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AvsScriptCompiler.h"
#include "CSmartCatAsset.h"
#include "ClusterFixture.h"
#include "CustomData.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GalleryEvents.h"
#include "GalleryModel.h"
#include "GalleryWriter.h"
#include "GameControl.h"
#include "PackageWriter.h"
#include "ScriptVariables.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TAvsRun.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class GalleryModelViewer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
        testsupport::StartClusterLoading();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        ResetCustomData();
        m_savedPlayer = VariableHandle("$player1").Get();
        // Two heroines with a model list each.
        zodivtools::FnameWriter names;
        for (const char* base : {"pl00", "pl01"}) {
            kzrtools::ModelListSource list;
            list.m_scale = 1.0f;
            list.m_actions = {{"ATN_IDLE", "Idle"}, {"ATN_A\nATN_B\nATN_C", "Combo"}};
            list.m_voices = {{"v0_call", "Call"}};
            const std::string path = std::string(base) + "_list.cat";
            ASSERT_TRUE(zodivtools::WriteBytes(path, kzrtools::WriteGalleryListPackage(kzrtools::WriteModelList(list))));
            names.add("Gallery", base, "BASE", path);
            names.add("Gallery", base, "LIST_BIN", path);
        }
        FnameTable::Clear();
        const std::vector<uint8_t> table = names.write();
        ASSERT_EQ(FnameTable::Parse(table.data(), table.size(), "gallery.fnm"), Zodiv::PE_NOERR);
        // The load scripts end at once.
        zodivtools::PackageWriter scripts;
        for (const char* name : {"gallary_playerload", "playerload"}) {
            std::vector<uint8_t> script;
            std::string error;
            ASSERT_TRUE(avstools::CompileScript("Block\n  Wait time=200\n", script, &error)) << error;
            scripts.addFile(9, script, name);
        }
        ASSERT_TRUE(scripts.writeFile("System/AvsScript.cat", {}));
        zodivtools::PackageWriter japanese;
        japanese.addType(9);
        ASSERT_TRUE(japanese.writeFile("System/AvsScriptJp.cat", {}));
        CreateSharedPackageCache(16);
        m_root = new testsupport::EventRecorder;
        m_root->AddChild(LoadScriptPackage());
        m_root->AddChild(LoadScriptPackageJp());
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_root->m_events.size() == 2; }), 0);
        m_root->m_events.clear();
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        const CHash asset("gallery_figure");
        m_manager->EntryAsset(asset, 3);
        for (int32_t c = 0; c < 2; ++c) m_actors[c] = m_manager->EntryActor(CHash(CCharaRef(c).GetActorName()), asset, 1, -1);
        ASSERT_NE(m_actors[0], nullptr);
        ASSERT_NE(m_actors[1], nullptr);
        m_viewer = static_cast<TGalleryModel*>(m_root->AddChild(new TGalleryModel));
    }
    void TearDown() override {
        delete m_root;
        DestroySharedPackageCache();
        FnameTable::Free();
        VariableHandle("$player1").Set(m_savedPlayer);
        ResetCustomData();
        std::filesystem::current_path(m_previous);
    }

    ModelViewerState* State() const { return m_viewer->GetState(); }
    void Frame() { m_root->RunRoot(kFrame); }
    // Frames until the viewer reports a model shown; false when it never does.
    // The frames in which a load script of the viewer ran meanwhile are counted
    // in scriptFrames: the list package loads on the loader thread, so the
    // script starts after a number of frames no test can fix in advance.
    bool Shown(int32_t* scriptFrames = nullptr) {
        m_root->m_events.clear();
        int32_t seen = 0;
        const bool shown = testsupport::RunFramesUntil(m_root, [&] {
                               seen += Scripts() > 0 ? 1 : 0;
                               return !m_root->m_events.empty();
                           }) >= 0 &&
                           m_root->m_events == std::vector<vor::TaskEventCode>{GALLERY_MODEL_READY};
        if (scriptFrames != nullptr) *scriptFrames = seen;
        Frame();
        return shown;
    }
    // Load scripts among the viewer's children.
    int32_t Scripts() const {
        int32_t n = 0;
        for (vor::Task* t = m_viewer->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            n += dynamic_cast<TAvsRun*>(t) != nullptr ? 1 : 0;
        return n;
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    CGameControl m_control;
    int32_t m_savedPlayer = 0;
    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
    TActor* m_actors[2] = {};
    TGalleryModel* m_viewer = nullptr;
};

TEST_F(GalleryModelViewer, TheShownCharacterOrCostumeIsRefused) {
    ASSERT_TRUE(Shown());
    EXPECT_EQ(State()->GetCharacter(), 0);
    ASSERT_EQ(State()->GetList(ModelViewerState::LIST_CHARACTERS).size(), 2u);
    EXPECT_STREQ(State()->GetEntryName(ModelViewerState::LIST_ACTIONS, 1), "Combo");
    EXPECT_STREQ(State()->GetEntryName(ModelViewerState::LIST_VOICES, 0), "Call");
    EXPECT_EQ(State()->GetEntryName(ModelViewerState::LIST_VOICES, 1), nullptr);
    EXPECT_FALSE(State()->Choose(ModelViewerState::LIST_CHARACTERS, 0));
    EXPECT_FALSE(State()->Choose(ModelViewerState::LIST_COSTUMES, State()->GetCostume()));
    Frame();
    EXPECT_TRUE(State()->IsIdle()) << "nothing reloads";
    EXPECT_EQ(Scripts(), 0);
    EXPECT_TRUE(State()->Choose(ModelViewerState::LIST_CHARACTERS, 1));
    ASSERT_TRUE(Shown());
    EXPECT_EQ(State()->GetCharacter(), 1);
    EXPECT_EQ(VariableHandle("$player1").Get(), 1);
}

TEST_F(GalleryModelViewer, ALoadScriptRunsOnAHeroinesFirstDisplayOnly) {
    // The scripts wait 200 ms: a dozen frames at 60 per second.
    int32_t scriptFrames = 0;
    ASSERT_TRUE(Shown(&scriptFrames));
    EXPECT_GE(scriptFrames, 6) << "the first heroine's";
    EXPECT_TRUE(State()->IsLoadedOnce(0));
    EXPECT_FALSE(State()->IsLoadedOnce(1));
    ASSERT_TRUE(State()->Choose(ModelViewerState::LIST_CHARACTERS, 1));
    ASSERT_TRUE(Shown(&scriptFrames));
    EXPECT_GE(scriptFrames, 6) << "the second heroine's";
    EXPECT_TRUE(State()->IsLoadedOnce(1));
    ASSERT_TRUE(State()->Choose(ModelViewerState::LIST_CHARACTERS, 0));
    ASSERT_TRUE(Shown(&scriptFrames));
    EXPECT_EQ(scriptFrames, 0) << "back to the first: shown without her script";
}

TEST_F(GalleryModelViewer, AnActionOfSeveralLinesPlaysThemInTurnAndLoops) {
    ASSERT_TRUE(Shown());
    ASSERT_TRUE(State()->Choose(ModelViewerState::LIST_ACTIONS, 1));
    EXPECT_EQ(State()->GetAction(), 1);
    ASSERT_EQ(State()->GetActionLines(), (std::vector<std::string>{"ATN_A", "ATN_B", "ATN_C"}));
    EXPECT_EQ(State()->GetActionLine(), 0);
    // The stand-in figure has no motions: each line's motion has ended at
    // once, so the lines follow frame by frame.
    std::vector<int32_t> lines;
    for (int32_t i = 0; i < 4; ++i) {
        Frame();
        lines.push_back(State()->GetActionLine());
    }
    EXPECT_EQ(lines, (std::vector<int32_t>{1, 2, 0, 1}));
    // A one-line action ends the loop.
    ASSERT_TRUE(State()->Choose(ModelViewerState::LIST_ACTIONS, 0));
    EXPECT_TRUE(State()->GetActionLines().empty());
}

}  // namespace
