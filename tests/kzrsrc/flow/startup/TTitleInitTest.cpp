// The title set-up on the sample data: the lip-sync and effect packages, the
// title's cue sheets and the prize and item tables load one after the other,
// the default accessories are owned, the play time runs in scaled time, and
// deleting the task takes the effect manager with it.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "BisManager.h"
#include "CCatAssetManager.h"
#include "CustomData.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "ItemData.h"
#include "LipSyncPackage.h"
#include "NameHash.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "RecordData.h"
#include "SampleData.h"
#include "ScriptVariables.h"
#include "Sound.h"
#include "SoundSheets.h"
#include "TFnamesSetup.h"
#include "TTitleInit.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "audio/AudioKit.h"
#include "audio/AudioTesting.h"

namespace {

namespace w32 = platform::win32;

class TitleInit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
        // The packages' textures are made on the device.
        w32::testing::ResetWindows();
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "TitleScreen";
        w32::RegisterClassExA(&windowClass);
        m_window.m_window = w32::CreateWindowExA(0, "TitleScreen", "", w32::WS_POPUP, 0, 0, 64, 36, nullptr, nullptr,
                                                 nullptr, nullptr);
        ASSERT_EQ(Zodiv::PRendering::PRenderInterface::GetInstance().initializeFromWindow(&m_window), Zodiv::PE_NOERR);
        platform::audio::testing::SetHeadless(true);
        InitCriAtomAllocator();
        sampledata::DataFolder folder(m_dir.path());
        ASSERT_TRUE(sampledata::BuildSampleData(folder));
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        FnameTable::Clear();
        Run(new TFnamesSetup, 1);
        Run(new TSystemSoundLoad, 2);
        ASSERT_TRUE(CSound::Exists());
    }
    void TearDown() override {
        delete m_root;
        CSound::Destroy();
        FnameTable::Free();
        std::filesystem::current_path(m_previous);
        Zodiv::PRendering::PRenderInterface::GetInstance().terminate();
        w32::testing::ResetWindows();
        Zodiv::TerminateEngine();
    }

    void Run(vor::Task* task, size_t n) {
        m_root->AddChild(task);
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_root->m_events.size() >= n; }), 0);
    }

    Zodiv::PRendering::PRenderWindowDescription m_window;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
};

TEST_F(TitleInit, LoadsWhatEveryModeNeedsThenCountsThePlayTime) {
    VariableHandle("$player2").Set(0);
    auto* title = new TTitleInit;
    EXPECT_NE(CBisManager::GetInstance(), nullptr);
    EXPECT_EQ(VariableHandle("$player1").Get(), 0);
    EXPECT_EQ(VariableHandle("$player2").Get(), 2);
    for (const char* name : TTitleInit::kDefaultAccessories) EXPECT_TRUE(IsAccessoryOwned(vor::CalcNameHash(name))) << name;
    m_root->AddChild(title);

    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return title->HasLoaded(); }), 0);
    EXPECT_NE(GetMissionPrizeRow(0)->m_names[0][0], 0);
    EXPECT_NE(FindGemRow(1), nullptr);
    EXPECT_NE(GetQuestPrizeRow(0), nullptr);
    EXPECT_EQ(GetLipSyncPackage(), title->GetPackages().GetAsset(0));
    EXPECT_NE(CBisManager::Play("hit_cool", nullptr), 0);
    EXPECT_NE(GetEffectTexture(0), nullptr);
    EXPECT_NE(CBisManager::FindTextureCluster(CBisManager::YAJIRUSHI, "yajirushi00"), nullptr);
    EXPECT_EQ(m_root->m_events.size(), 2u) << "the set-up never posts";

    // The sound set is a child for as long as the set-up lives.
    const TSoundDataManager* sounds = nullptr;
    for (vor::Task* child = title->GetFirstChild(); child; child = child->GetNextSibling())
        if ((sounds = dynamic_cast<const TSoundDataManager*>(child))) break;
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(sounds->GetEntries().front().m_name, "BGM");

    const float played = GetPlayTime();
    m_root->RunRoot(0.5f);
    EXPECT_FLOAT_EQ(GetPlayTime(), played + 0.5f);

    title->SetState(vor::TASK_FINISHED);
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(m_root->GetFirstChild(), nullptr);
    EXPECT_EQ(CBisManager::GetInstance(), nullptr);
    EXPECT_EQ(GetEffectTexture(0), nullptr);
    EXPECT_EQ(GetLipSyncPackage(), nullptr);
}

}  // namespace
