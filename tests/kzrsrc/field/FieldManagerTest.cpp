// The field manager: one live manager reachable while it exists, a task that
// only waits, stage changes and chapter clears passed up to its parent, and
// no shown field state while no field runs a placement.
#include <gtest/gtest.h>

#include <memory>

#include "Field.h"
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

namespace {

// Three fields fit, a fourth is refused (and stays the caller's); the
// current field is the first used slot's; ids find their fields.
TEST(FieldManager, KeepsThreeFieldsAndTheFirstIsCurrent) {
    EXPECT_EQ(TFieldManager::GetCurrentField(), nullptr);
    auto* manager = new TFieldManager;
    EXPECT_EQ(TFieldManager::GetCurrentField(), nullptr);
    TField* fields[3] = {new TField("a"), new TField("b"), new TField("c")};
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(manager->AddField(fields[i], 10 + i, false, nullptr), 0);
    std::unique_ptr<TField> fourth(new TField("d"));
    EXPECT_EQ(manager->AddField(fourth.get(), 13, false, nullptr), -1);
    EXPECT_EQ(manager->AddField(nullptr, 14, false, nullptr), -1);
    EXPECT_EQ(TFieldManager::GetCurrentField(), fields[0]);
    EXPECT_EQ(manager->GetField(11), fields[1]);
    EXPECT_EQ(manager->GetField(13), nullptr);
    delete manager;  // the fields go with it
    EXPECT_EQ(TFieldManager::GetCurrentField(), nullptr);
}

// The point search counts the points within the radius (its edge
// included); a field without point data answers -1, one with an empty set 0.
TEST(FieldPoints, AreCountedWithinTheRadius) {
    TField field("points");
    const float at[3] = {100.0f, 0.0f, 0.0f};
    EXPECT_EQ(TField::FindPoints(&field, 3000.0f, at), -1);
    EXPECT_EQ(TField::FindPoints(nullptr, 3000.0f, at), -1);
    field.SetPoints(nullptr, 0);
    EXPECT_EQ(TField::FindPoints(&field, 3000.0f, at), 0);
    const float points[] = {100.0f, 0.0f, 3000.0f, 100.0f, 3000.0f, 0.0f, 100.0f, 0.0f, 3000.5f, 0.0f, 0.0f, 0.0f};
    field.SetPoints(points, 4);
    struct Case {
        float m_radius;
        int32_t m_found;
    };
    for (const Case& c : {Case{3000.0f, 3}, Case{2999.0f, 1}, Case{100.0f, 1}, Case{99.0f, 0}, Case{4000.0f, 4}})
        EXPECT_EQ(TField::FindPoints(&field, c.m_radius, at), c.m_found) << c.m_radius;
    field.ClearPoints();
    EXPECT_EQ(TField::FindPoints(&field, 3000.0f, at), -1);
}

}  // namespace
