// The field manager: one live manager reachable while it exists, a task that
// only waits, stage changes and chapter clears passed up to its parent, and
// no shown field state while no field runs a placement.
#include <gtest/gtest.h>

#include "FieldManager.h"
#include "TaskTestSupport.h"

namespace {

TEST(FieldManager, PassesStageCodesUpAndIsReachableWhileItLives) {
    auto* root = new testsupport::EventRecorder;
    EXPECT_EQ(TFieldManager::GetInstance(), nullptr);
    auto* manager = static_cast<TFieldManager*>(root->AddChild(new TFieldManager));
    EXPECT_EQ(TFieldManager::GetInstance(), manager);
    root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(manager->GetState(), vor::TASK_WAITING);
    EXPECT_EQ(TFieldManager::GetShownFieldState(), nullptr);

    // A stage change (negative) and a chapter clear (bits 24 to 30 set) go
    // up; a field's own code does not.
    for (vor::TaskEventCode code : {-2, 0x7F000003, 5, 0x3F000000}) {
        manager->PostEvent(code);
        root->RunRoot(1.0f / 60.0f);
    }
    EXPECT_EQ(root->m_events, (std::vector<vor::TaskEventCode>{-2, 0x7F000003}));
    EXPECT_EQ(manager->GetState(), vor::TASK_WAITING);
    delete root;
    EXPECT_EQ(TFieldManager::GetInstance(), nullptr);
}

}  // namespace
