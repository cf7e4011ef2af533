#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TestSupport.h"
#include "ZodivTask.h"

namespace {

std::string g_log;

class Screen : public vor::zodiv::ZodivTask {
public:
    explicit Screen(char name) : m_name(name) {}
    ~Screen() override { g_log += std::string("~") + m_name; }
    int32_t Init() override { return 1; }
    void Draw(Zodiv::PRendering::PRenderer*) override { g_log += m_name; }
    char m_name;
};

// A task that never overrides Draw: drawing it in state 1 shows nothing.
class Quiet : public vor::zodiv::ZodivTask {
public:
    int32_t Init() override { return 1; }
};

struct alignas(64) WideTask : vor::zodiv::ZodivTask {
    float m_block[16] = {};
};

using testsupport::AlignedTo;

TEST(ZodivTask, LivesOnTheEngineHeap) {
    // Freed through a vor::Task pointer: the engine heap's delete must be the one used,
    // which the sanitizer checks against the allocation.
    vor::Task* task = new Screen('s');
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(AlignedTo(task, 16));
    delete task;

    WideTask* wide = new WideTask;
    EXPECT_TRUE(AlignedTo(wide, 64));
    delete wide;
    EXPECT_EQ(sizeof(vor::zodiv::ZodivTask), sizeof(vor::Task)) << "it adds no fields";
}

TEST(ZodivTask, DrawWalkOverATreeOfScreensAgentsAndQuietTasks) {
    g_log.clear();
    auto* root = new Screen('r');
    auto* agent = static_cast<vor::TaskAgent*>(root->AddChild(new vor::TaskAgent));
    agent->AddChild(new Screen('a'));
    root->AddChild(new Quiet);
    root->AddChild(new Screen('b'));

    vor::Task::DrawTree(root, nullptr);
    EXPECT_EQ(g_log, "") << "nothing is drawn before the first run";

    root->RunRoot(0.016f);
    vor::Task::DrawTree(root, nullptr);
    EXPECT_EQ(g_log, "rab");

    // Deleting the root deletes engine-heap and ordinary tasks alike.
    g_log.clear();
    delete root;
    EXPECT_EQ(g_log, "~r~a~b") << "a task is destroyed before its children";
}

}  // namespace
