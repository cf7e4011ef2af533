// The title set-up on the sample data: the lip-sync and effect packages, the
// title's cue sheets and the prize and item tables load one after the other,
// the default accessories are owned, the play time runs in scaled time, and
// the screen effects start once the sheets are in, and deleting the task
// takes the effect manager and the screen effects with it.
#include "StartupTestSupport.h"
#include "BisManager.h"
#include "CCatAssetManager.h"
#include "CPostProcessCtrl.h"
#include "CustomData.h"
#include "ItemData.h"
#include "LipSyncPackage.h"
#include "NameHash.h"
#include "PackageWriter.h"
#include "PictureWriter.h"
#include "RecordData.h"
#include "ScriptVariables.h"
#include "SoundSheets.h"
#include "TTitleInit.h"
#include "TestSupport.h"

namespace {

class TitleInit : public startuptest::InSampleFolder {
protected:
    void SetUp() override {
        InSampleFolder::SetUp();
        Run(new TSystemSoundLoad, 2);
        ASSERT_TRUE(CSound::Exists());
    }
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
    EXPECT_TRUE(AreScreenEffectsInitialized());
    EXPECT_TRUE(CPostProcessCtrl::IsReady());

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
    EXPECT_FALSE(AreScreenEffectsInitialized());
    EXPECT_EQ(CPostProcessCtrl::GetTargetCluster(), nullptr);
    EXPECT_EQ(GetEffectTexture(0), nullptr);
    EXPECT_EQ(GetLipSyncPackage(), nullptr);
}

// The effect manager's packages of slots 0, 1 and 4 are finished as they
// load, like those of 2 and 3: a picture cluster in each has its texture
// gathered by the time the set-up is done.
TEST_F(TitleInit, TheResidentDisposableAndShaderPackagesAreFinishedAsTheyLoad) {
    const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    std::vector<uint8_t> picture;
    ASSERT_EQ(zodivtools::WritePictureCluster(2, 2, texels, picture), Zodiv::PE_NOERR);
    for (const char* path : {"Effect/Bishamon_resident.cat", "Effect/Bishamon_disposable.cat", "Effect/Bishamon_shader.cat"}) {
        zodivtools::PackageWriter package;
        package.addFile(3, picture, "probe");
        ASSERT_TRUE(package.writeFile(path, {})) << path;
    }
    auto* title = static_cast<TTitleInit*>(m_root->AddChild(new TTitleInit));
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return title->HasLoaded(); }), 0);
    for (int32_t slot : {int32_t(CBisManager::RESIDENT), int32_t(CBisManager::DISPOSABLE), int32_t(CBisManager::SHADER)}) {
        SCOPED_TRACE(slot);
        Zodiv::PCluster* probe = CBisManager::FindTextureCluster(slot, "probe");
        ASSERT_NE(probe, nullptr);
        CCatAsset* package = CBisManager::GetInstance()->GetPackages().GetAsset(slot);
        EXPECT_NE(CCatAssetManager::GetTexture(package, probe, 0), nullptr) << "the package was finished";
    }
    title->SetState(vor::TASK_FINISHED);
    m_root->RunRoot(1.0f / 60.0f);
}

// Without the effect manager no effect package has a loader: the set-up
// says so for each and goes on with the sheets and the tables, not waiting
// for a code that nothing would post.
TEST_F(TitleInit, AnEffectPackageWithoutALoaderIsReportedAndTheSetUpGoesOn) {
    testsupport::CapturedOutput output;
    auto* title = new TTitleInit;
    CBisManager::Destroy();
    m_root->AddChild(title);
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return title->HasLoaded(); }), 0);
    bool sounds = false;
    for (vor::Task* child = title->GetFirstChild(); child; child = child->GetNextSibling())
        sounds = sounds || dynamic_cast<const TSoundDataManager*>(child) != nullptr;
    EXPECT_TRUE(sounds) << "the sheets load after the packages";
    EXPECT_EQ(GetLipSyncPackage(), title->GetPackages().GetAsset(0));
    const std::string printed = output.take();
    size_t reports = 0;
    for (size_t at = printed.find("an effect package could not be started"); at != std::string::npos;
         at = printed.find("an effect package could not be started", at + 1))
        ++reports;
    EXPECT_EQ(reports, 5u) << printed;
    title->SetState(vor::TASK_FINISHED);
    m_root->RunRoot(1.0f / 60.0f);
}

}  // namespace
