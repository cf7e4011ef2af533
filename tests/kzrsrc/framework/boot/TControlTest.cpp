// The root task on the sample data: the services its constructor brings up,
// the boot children one per frame after each one's event, the game's start,
// and the shut-down, the children first (a stage running at quit gives its
// materials back) and the services after them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../flow/startup/StartupTestSupport.h"
#include "AccessoryData.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "AnimationJobPool.h"
#include "DlcCheck.h"
#include "GameWorld.h"
#include "HudKeyGuide.h"
#include "Leaderboards.h"
#include "OptionSettings.h"
#include "Scene/ZodivWorld.h"
#include "ScriptVariables.h"
#include "ShaderCtrl.h"
#include "ShadowSetup.h"
#include "SubBoneData.h"
#include "TDebugInfo.h"
#include "TControl.h"
#include "TExitWin.h"
#include "TFade.h"
#include "TFnamesSetup.h"
#include "TLoadCatAsset.h"
#include "TSaveIcons.h"
#include "TStartup.h"
#include "TTextBankCtrl.h"
#include "Text.h"
#include "ZodivFreelist.h"

namespace {

// What a boot child is, by its class.
std::string KindOf(vor::Task* task) {
    if (dynamic_cast<TFnamesSetup*>(task)) return "file names";
    if (dynamic_cast<TTextBankCtrl*>(task)) return "text bank";
    if (dynamic_cast<TAccessoryData*>(task)) return "accessories";
    if (dynamic_cast<vor::zodiv::TText*>(task)) return "glyph text";
    if (dynamic_cast<vor::zodiv::TShaderCtrl*>(task)) return "shaders";
    if (dynamic_cast<TSubBoneData*>(task)) return "sub-bones";
    if (auto* load = dynamic_cast<vor::zodiv::TLoadCatAsset*>(task)) return load->GetRequest().m_path;
    if (dynamic_cast<TStartup*>(task)) return "start-up";
    if (dynamic_cast<TFade*>(task)) return "fade";
    if (dynamic_cast<TIconSaveLoadCheck*>(task)) return "save icons";
    if (dynamic_cast<TExitWin*>(task)) return "exit window";
    return "?";
}

vor::Task* LastChild(vor::Task* task) {
    vor::Task* last = nullptr;
    for (vor::Task* child = task->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) last = child;
    return last;
}

// Sees, as the root task deletes its children, which services are gone.
class GoneLast : public vor::zodiv::ZodivTask {
public:
    explicit GoneLast(std::vector<std::string>* seen) : m_seen(seen) {}
    ~GoneLast() override {
        if (GetShadowCluster() == nullptr) m_seen->push_back("shadows released");
        if (FnameTable::GetPathAt(vor::CalcNameHash("SYSTEM"), 0) == nullptr) m_seen->push_back("file names freed");
        if (vor::zodiv::TShaderCtrl::GetShaderCluster(0) == nullptr) m_seen->push_back("shaders released");
        if (TSubBoneData::GetCluster(0) == nullptr) m_seen->push_back("sub-bones released");
    }
    int32_t Update() override { return vor::TASK_RUNNING; }

private:
    std::vector<std::string>* m_seen;
};

class Boot : public startuptest::InSampleFolder {
protected:
    void SetUp() override {
        InSampleFolder::SetUp();
        ASSERT_EQ(m_scene.initialize(), Zodiv::PE_NOERR);
        m_world.m_sceneWorld = &m_scene;
    }
    void TearDown() override {
        delete m_control;
        EXPECT_EQ(m_scene.terminate(), Zodiv::PE_NOERR);
        InSampleFolder::TearDown();
    }

    CGameWorld m_world;
    Zodiv::PWorld m_scene;
    TControl* m_control = nullptr;
};

TEST_F(Boot, TheConstructorBringsUpTheServicesEveryTaskReliesOn) {
    SetRankingBoardTotal(5, 40);
    m_control = new TControl(nullptr, 0, nullptr);
    EXPECT_EQ(GetRankingBoardTotal(5), -1);
    const int32_t guide = GetOptionKeyGuide() == 1 ? 0 : 1;
    EXPECT_EQ(VariableHandle("$guide_setting").Get(), guide);
    EXPECT_EQ(GetHudKeyGuide(), guide);
    EXPECT_EQ(FnameTable::GetPathAt(vor::CalcNameHash("SYSTEM"), 0), nullptr);  // emptied
    EXPECT_EQ(m_control->GetBootStep(), 0);
    EXPECT_EQ(m_control->GetFirstChild(), nullptr);
    // The animation evaluations take their job records from the static pool.
    const Zodiv::PFreelist* jobs = Zodiv::PAnimation::PAnimationNetworkInstance::GetJobRecordPool();
    ASSERT_NE(jobs, nullptr);
    EXPECT_EQ(jobs->m_blocks, nullptr);
    uint32_t freeRecords = 0;
    for (const void* record = jobs->m_free; record != nullptr && freeRecords <= vor::zodiv::ANIMATION_JOB_POOL_SIZE;
         record = *static_cast<void* const*>(record)) {
        ++freeRecords;
    }
    EXPECT_EQ(freeRecords, vor::zodiv::ANIMATION_JOB_POOL_SIZE);
}

// A save cut short by a kill leaves its sibling file; the next start removes
// every such file and keeps the saves, the settings and anything else.
TEST_F(Boot, TheStartRemovesTheFilesOfSavesCutShort) {
    namespace fs = std::filesystem;
    fs::create_directories("savedata");
    const std::vector<std::string> stale = {"SAVEDATA00.tmp", "SAVEDATA07.tmp", "SAVEDATA19.tmp"};
    const std::vector<std::string> kept = {"SAVEDATA00", "SAVEDATA07", "SYSDATA", "SAVEDATA20.tmp", "notes.tmp"};
    for (const std::string& name : stale) std::ofstream("savedata/" + name) << "half a save";
    for (const std::string& name : kept) std::ofstream("savedata/" + name) << "whole";
    m_control = new TControl(nullptr, 0, nullptr);
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists("savedata/" + name)) << name;
    for (const std::string& name : kept) {
        std::ifstream file("savedata/" + name);
        std::string text;
        std::getline(file, text);
        EXPECT_EQ(text, "whole") << name;
    }
}

TEST_F(Boot, EachStepWaitsForThePreviousChildsEventThenTheGameStarts) {
    m_control = new TControl(nullptr, 0, nullptr);
    std::vector<std::string> children;
    int32_t frames = 0;
    while (m_control->GetState() != vor::TASK_RUNNING) {
        ASSERT_LT(frames, testsupport::kWaitFrameLimit) << "stuck at step " << m_control->GetBootStep();
        const int32_t step = m_control->GetBootStep();
        const int32_t state = m_control->GetState();
        m_control->RunRoot(1.0f / 60.0f);
        testsupport::PaceWaitingFrame(frames);
        ++frames;
        if (m_control->GetBootStep() == step) continue;
        // A step is taken only in a frame the root begins in state 0: the
        // previous child's event (or the start) put it there.
        EXPECT_EQ(state, vor::TASK_CREATED) << "step " << step;
        EXPECT_EQ(m_control->GetBootStep(), step + 1);
        if (step < 8) {
            EXPECT_EQ(m_control->GetState(), vor::TASK_WAITING) << "step " << step;
            children.push_back(KindOf(LastChild(m_control)));
        }
    }
    EXPECT_EQ(children, (std::vector<std::string>{"file names", "text bank", "accessories", "glyph text", "shaders",
                                                  "sub-bones", "System/AvsScript.cat", "System/AvsScriptJp.cat"}));
    EXPECT_EQ(m_control->GetFailedStepCount(), 0);
    EXPECT_GT(frames, 9);
    // The game's start: the flow first, then the overlays over it.
    std::vector<std::string> started;
    for (vor::Task* child = m_control->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        const std::string kind = KindOf(child);
        if (kind == "start-up" || kind == "fade" || kind == "save icons" || kind == "exit window") started.push_back(kind);
    }
    EXPECT_EQ(started, (std::vector<std::string>{"start-up", "fade", "save icons", "exit window"}));
    // The drawing layer's shadows: the caster and four maps in the scene.
    ASSERT_NE(GetShadowCluster(), nullptr);
    EXPECT_EQ(m_world.m_shadowMaps.getCount(), 4u);
    EXPECT_EQ(GetShadowMapSize(), 4096u);
    EXPECT_EQ(GetShadowSlopeFactor(), 4.0f);
    EXPECT_EQ(GetShadowConstantBias(), 6.0f);
    EXPECT_EQ(m_scene.firstCluster(), GetShadowCluster());
    // The services the boot brought up are there.
    EXPECT_GT(GetAccessoryRowCount(), 1);
    EXPECT_NE(vor::zodiv::TShaderCtrl::GetShaderCluster(0), nullptr);

    // From now on the frames publish the script variables; no step is taken.
    m_control->RunRoot(0.01666f);
    EXPECT_EQ(VariableHandle("$elapsed_time").Get(), 16);
    EXPECT_EQ(VariableHandle("$chunk0").Get(), 1);
    EXPECT_EQ(m_control->GetBootStep(), 9);
}

TEST_F(Boot, TwoEventsInOneFrameTakeOneStep) {
    m_control = new TControl(nullptr, 0, nullptr);
    m_control->RunRoot(1.0f / 60.0f);
    ASSERT_EQ(m_control->GetBootStep(), 1);
    m_control->PostEvent(0);
    m_control->PostEvent(7);
    m_control->RunRoot(1.0f / 60.0f);  // the event puts the root back in state 0
    m_control->RunRoot(1.0f / 60.0f);  // and the next step is taken
    EXPECT_EQ(m_control->GetBootStep(), 2);
}

// Failure codes are not examined: with the text bank, the accessory package
// and the Japanese scripts missing, every step still reports and the game starts.
TEST_F(Boot, StepsWhoseDataIsMissingStillLetTheBootGoOn) {
    const char* const missing[] = {"System/TextBank.cat", "System/Accessory.cat", "System/AvsScriptJp.cat"};
    for (const char* path : missing) ASSERT_TRUE(std::filesystem::remove(path)) << path;
    ClearDlcPackageTable();  // the table lives for the run: earlier boots filled it
    testsupport::CapturedOutput output;
    m_control = new TControl(nullptr, 0, nullptr);
    EXPECT_GE(testsupport::RunFramesUntil(m_control, [&] { return m_control->GetState() == vor::TASK_RUNNING; }), 0);
    EXPECT_EQ(m_control->GetBootStep(), 9);
    // "None" and the additional content's rows: the sample's two data files
    // still load.
    EXPECT_FALSE(HasAccessoryBaseList());
    EXPECT_EQ(GetAccessoryRowCount(), 3);
    EXPECT_EQ(GetDlcPackageCount(), 2);
    // Each failed step says which file it could not read.
    EXPECT_EQ(m_control->GetFailedStepCount(), 3);
    const std::string printed = output.take();
    const int steps[] = {1, 2, 7};
    for (int i = 0; i < 3; ++i) {
        const std::string line = "Boot step " + std::to_string(steps[i]) + " failed: could not read " + missing[i];
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
    }
}

// The last shader and the base-bone package are files like any other: when
// they cannot be read the steps report them and the boot goes on.
TEST_F(Boot, TheLastShaderAndTheBaseBonesFailTheirStepsLikeAnyFile) {
    const char* const missing[] = {"Shader/basic_34.clu", "Actor/BASE_BONE.cat"};
    for (const char* path : missing) ASSERT_TRUE(std::filesystem::remove(path)) << path;
    testsupport::CapturedOutput output;
    m_control = new TControl(nullptr, 0, nullptr);
    EXPECT_GE(testsupport::RunFramesUntil(m_control, [&] { return m_control->GetState() == vor::TASK_RUNNING; }), 0);
    EXPECT_EQ(m_control->GetBootStep(), 9);
    EXPECT_EQ(m_control->GetFailedStepCount(), 2);
    const std::string printed = output.take();
    const int steps[] = {4, 5};
    for (int i = 0; i < 2; ++i) {
        const std::string line = "Boot step " + std::to_string(steps[i]) + " failed: could not read " + missing[i];
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
    }
    EXPECT_NE(vor::zodiv::TShaderCtrl::GetShaderCluster(33), nullptr);
    EXPECT_EQ(vor::zodiv::TShaderCtrl::GetShaderCluster(34), nullptr);
}

TEST_F(Boot, ShutDownDeletesTheChildrenWhileTheServicesAreUp) {
    m_control = new TControl(nullptr, 0, nullptr);
    ASSERT_GE(testsupport::RunFramesUntil(m_control, [&] { return m_control->GetState() == vor::TASK_RUNNING; }), 0);

    // The debug read-out takes four pool texts for its lines and gives them back.
    auto* debug = static_cast<TDebugInfo*>(m_control->AddChild(new TDebugInfo));
    ASSERT_NE(debug->GetPanel(), nullptr);
    CText* first = debug->GetLine(0);
    ASSERT_NE(first, nullptr);
    for (int32_t line = 0; line < TDebugInfo::LINE_COUNT; ++line) {
        ASSERT_NE(debug->GetLine(line), nullptr);
        EXPECT_FLOAT_EQ(debug->GetLine(line)->m_y, (284.0f + 16.0f * float(line)) / 720.0f);
    }
    EXPECT_FLOAT_EQ(first->m_x, 0.09375f);
    debug->Unlink();
    delete debug;
    CText* again = CText::Allocate();
    EXPECT_EQ(again, first);
    CText::Release(again);
    std::vector<std::string> seen;
    m_control->AddChild(new GoneLast(&seen));
    delete m_control;
    m_control = nullptr;
    EXPECT_EQ(seen, std::vector<std::string>{}) << "a child went after a service it may use";
    EXPECT_EQ(vor::zodiv::TShaderCtrl::GetShaderCluster(0), nullptr);
    EXPECT_EQ(TSubBoneData::GetCluster(0), nullptr);
    EXPECT_EQ(GetAccessoryRowCount(), 0);
    EXPECT_EQ(m_world.m_shadowMaps.getCount(), 0u);
    EXPECT_EQ(m_scene.firstCluster(), nullptr);
    EXPECT_EQ(TFade::GetInstance(), nullptr);
}

}  // namespace
