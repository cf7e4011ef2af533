// The save indicators over their layout scripts: the checkpoint animation
// placed and ended, the loading indicator's dots and ring, the saving
// indicator added once the loading one has its parts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AvsScriptCompiler.h"
#include "NameHash.h"
#include "PackageWriter.h"
#include "ScriptVariables.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TLoadCatAsset.h"
#include "TSaveIcons.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace {

// Parts without pictures: the indicators move only their blocks.
const char* const kScripts[][2] = {
    {"checking", "Block\n  Cg key=#root name=\"\" x=10\n  Wait time=300\n"},
    {"loading",
     "Block\n  Cg key=#root name=\"\"\n  Cg key=#load_ring name=\"\" parent=#root\n"
     "  Cg key=#load_dot1 name=\"\" parent=#root a=0\n  Cg key=#load_dot2 name=\"\" parent=#root a=0\n"
     "  Cg key=#load_dot3 name=\"\" parent=#root a=0\n  Wait time=100000\n"},
    {"saveing", "Block\n  Cg key=#root name=\"\"\n  Wait time=100000\n"},
};

// Looks a part up by the hash of its name. The result stays null while the runner has no image
// yet, so callers can poll it frame by frame. The cast is unchecked: the task passed in must be a
// TAvsRun, here an indicator's first child.
CgParams* Part(vor::Task* runner, const char* name) {
    CgParams* params = nullptr;
    if (TAvsImage* image = TAvsRun::GetAvsImage(static_cast<TAvsRun*>(runner))) {
        image->FindPart(static_cast<int32_t>(vor::CalcNameHash(name)), &params);
    }
    return params;
}

// The compiled scripts are loaded once for the whole suite, while each test gets its own task root
// and must leave the shared script variable at 0 for the next.
class SaveIcons : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::TempDir dir;
        zodivtools::PackageWriter package;
        for (const auto& script : kScripts) {
            std::vector<uint8_t> compiled;
            std::string error;
            ASSERT_TRUE(avstools::CompileScript(script[1], compiled, &error)) << error;
            package.addFile(9, compiled, script[0]);
        }
        ASSERT_TRUE(package.writeFile((dir.path() / "System" / "AvsScript.cat").string(), {}));
        // The package lies under the temporary folder, so the working directory has to point there
        // until the load task has posted its event. It is put back before the folder object goes
        // out of scope.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        auto* root = new testsupport::EventRecorder;
        root->AddChild(LoadScriptPackage());
        EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
        delete root;
        std::filesystem::current_path(previous);
    }

    void TearDown() override {
        delete m_root;
        // Script variables are found by name and outlive the task tree, so deleting the root alone
        // does not guarantee a clean start for the next test.
        VariableHandle("$nowcheckpointing").Set(0);
    }

    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) m_root->RunRoot(1.0f / 60.0f);
    }

    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
};

TEST_F(SaveIcons, TheCheckpointAnimationIsPlacedAndReportsItsEnd) {
    VariableHandle nowCheckpointing("$nowcheckpointing");
    auto* icon = m_root->AddChild(new TCheckPointIcon);
    bool placed = false;
    // The condition doubles as a check run on every frame. It tests for the posted event first,
    // because the icon pointer must not be followed after that.
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] {
                  if (!m_root->m_events.empty()) return true;  // the icon is gone
                  if (vor::Task* runner = icon->GetFirstChild()) {
                      EXPECT_EQ(nowCheckpointing.Get(), 1);
                      // The script itself puts root at x=10, so 400 shows that the indicator moved
                      // it. The flag latches, since the part can no longer be read once the icon
                      // has ended.
                      if (CgParams* root = Part(runner, "root")) placed = placed || root->m_x == 400.0f;
                  }
                  return false;
              }),
              2);
    EXPECT_TRUE(placed);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
    EXPECT_EQ(nowCheckpointing.Get(), 0);
}

TEST_F(SaveIcons, TheLoadingIndicatorLightsItsDotsAndTurnsItsRing) {
    auto* check = m_root->AddChild(new TIconSaveLoadCheck);
    Frames(1);
    vor::Task* loading = check->GetFirstChild();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->GetNextSibling(), nullptr) << "the saving indicator waits for the loading one";
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return loading->GetNextSibling() != nullptr; }), 0);
    vor::Task* loadingRunner = loading->GetFirstChild();
    CgParams* root = Part(loadingRunner, "root");
    ASSERT_NE(root, nullptr);
    // Positions count from the picture's centre: 0.88125 of the width gives 0.38125 * 1280 = 488,
    // and 0.8111 of the height gives about 224.
    EXPECT_FLOAT_EQ(root->m_x, (0.88125f - 0.5f) * 1280.0f);
    EXPECT_FLOAT_EQ(root->m_y, (0.8111f - 0.5f) * 720.0f);

    // Every 30 frames one more dot lights; after the third they all go dark.
    CgParams* dots[3] = {Part(loadingRunner, "load_dot1"), Part(loadingRunner, "load_dot2"),
                         Part(loadingRunner, "load_dot3")};
    const float start = Part(loadingRunner, "load_ring")->m_rotation;
    int32_t frames = 0;
    // Passes 1 to 3 wait for that many dots at full alpha, and pass 4 waits for none. At 30 frames
    // a step this takes about 120 frames; the limit of 200 covers all four passes together and
    // ends the otherwise endless loop.
    for (int32_t lit = 1; lit <= 4; ++lit) {
        while (true) {
            Frames(1);
            ++frames;
            int32_t n = 0;
            for (CgParams* dot : dots) n += dot->m_alpha == 1.0f;
            if (lit <= 3 ? n == lit : n == 0) break;
            ASSERT_LT(frames, 200) << "dot " << lit;
        }
    }
    for (CgParams* dot : dots) EXPECT_EQ(dot->m_alpha, 0.0f);
    const float turned = Part(loadingRunner, "load_ring")->m_rotation;
    EXPECT_GE(turned, 0.0f);
    EXPECT_LT(turned, 360.0f);
    // The angle stays within one turn and may have wrapped past 0, so it is only compared for
    // being different, not larger.
    EXPECT_NE(turned, start);

    vor::Task* savingRunner = loading->GetNextSibling()->GetFirstChild();
    Frames(2);
    CgParams* saving = Part(savingRunner, "root");
    ASSERT_NE(saving, nullptr);
    EXPECT_FLOAT_EQ(saving->m_x, 0.4f * 1280.0f);
    EXPECT_FLOAT_EQ(saving->m_y, 0.35f * 720.0f);

    // A later loading indicator holds the first one back while it lives.
    auto* later = m_root->AddChild(new TSaveLoadIcon(0, 0.5f, 0.5f));
    // The hold is already in place when the later indicator has been added, before another frame
    // runs. Its release is checked one frame after that indicator is finished.
    EXPECT_NE(loading->GetState() & vor::TASK_SUSPENDED, 0);
    later->SetState(vor::TASK_FINISHED);
    Frames(1);
    EXPECT_EQ(loading->GetState() & vor::TASK_SUSPENDED, 0);
}

}  // namespace
