/*
 * Drives small task trees frame by frame and compares the order of steps and deletions with an
 * expected log. Probe logs each call, then runs the step a test installed or else the Task
 * default, and the state returned decides what happens next. State 0 leads to Init and 1 to
 * Update; 2 waits, with children and events still served; 3 ends in deletion; adding 0x10 suspends
 * the task. Within a frame a task runs its own step, then its children, then its pending event.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Task.h"

namespace {

using vor::Task;
using vor::TaskEventCode;

// A task that writes every step into a shared log and whose steps a test can
// replace. Counts live instances so that deletion is checked.
class Probe : public Task {
public:
    using Step = std::function<int32_t(Probe&)>;
    using EventStep = std::function<int32_t(Probe&, TaskEventCode)>;

    // The log is held by reference and written even by the destructor, so it must outlive every
    // probe.
    Probe(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) { ++s_live; }
    ~Probe() override {
        m_log.push_back("~" + m_name);
        --s_live;
    }

    int32_t Init() override {
        m_log.push_back(m_name + ".init");
        // With no step installed the base Init runs, which itself calls Update; a probe left plain
        // therefore logs both in its first frame.
        return m_init ? m_init(*this) : Task::Init();
    }
    int32_t Update() override {
        m_log.push_back(m_name + ".update");
        return m_update ? m_update(*this) : Task::Update();
    }
    int32_t OnEvent(TaskEventCode code) override {
        m_log.push_back(m_name + ".event" + std::to_string(code));
        return m_onEvent ? m_onEvent(*this, code) : Task::OnEvent(code);
    }
    void Draw(Zodiv::PRendering::PRenderer*) override { m_log.push_back(m_name + ".draw"); }

    // The parent owns the new probe and deletes it with the tree; a test deletes a child itself
    // only after unlinking it.
    Probe* Add(const std::string& name, int32_t id = 0) {
        return static_cast<Probe*>(AddChild(new Probe(name, m_log), id));
    }

    std::string m_name;
    std::vector<std::string>& m_log;
    Step m_init;
    Step m_update;
    EventStep m_onEvent;
    static int s_live;
};
int Probe::s_live = 0;

// Makes a step that ignores the probe and gives the same state on every call.
Probe::Step Returns(int32_t state) {
    return [state](Probe&) { return state; };
}

class TaskTree : public ::testing::Test {
protected:
    void SetUp() override {
        // The count is static and outlives a test, so it starts again from 0 here.
        Probe::s_live = 0;
        m_root = new Probe("root", m_log);
    }
    void TearDown() override {
        // Deleted here rather than left to the fixture's destructor, so that the count below sees
        // the whole tree gone and the log still exists for the last entries.
        delete m_root;
        EXPECT_EQ(Probe::s_live, 0);
    }
    std::vector<std::string> Frame(float dt = 0.016f) {
        // Clearing first keeps each comparison to one frame, without entries from broadcasts or
        // deletions made between frames.
        m_log.clear();
        m_root->RunRoot(dt);
        return m_log;
    }

    std::vector<std::string> m_log;
    Probe* m_root = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(TaskTree, ChildrenAreAppendedAndRunInInsertionOrder) {
    m_root->m_init = Returns(1);
    Probe* a = m_root->Add("a");
    a->m_init = Returns(1);
    a->Add("a1")->m_init = Returns(1);
    Probe* b = m_root->Add("b");
    b->m_init = Returns(2);

    EXPECT_EQ(Frame(), (Log{"root.init", "a.init", "a1.init", "b.init"}));
    EXPECT_EQ(Frame(), (Log{"root.update", "a.update", "a1.update"})) << "a waiting task is not updated";

    // Added during the parent's Update: its Init runs in the same frame, after the older children.
    int frame = 0;
    m_root->m_update = [&](Probe& self) {
        if (++frame == 1) self.Add("c")->m_init = Returns(1);
        return 1;
    };
    // Added during OnEvent: waits for the next frame.
    a->m_onEvent = [&](Probe& self, TaskEventCode) {
        self.Add("a2")->m_init = Returns(1);
        return 1;
    };
    // Handled only after a's child list has been walked, which is why a2, added by the handler,
    // misses this frame. The root's list is still being walked at that time, so c is reached.
    a->PostEvent(5);
    // A later sibling appended while the list is walked runs in the same frame.
    static_cast<Probe*>(a->GetFirstChild())->m_update = [&](Probe& self) {
        // The root's Update has already raised the counter in this frame, so a3 is added once, in
        // the same frame as c.
        if (frame == 1) static_cast<Probe*>(self.GetParent())->Add("a3")->m_init = Returns(1);
        return 1;
    };
    EXPECT_EQ(Frame(), (Log{"root.update", "a.update", "a1.update", "a3.init", "a.event5", "c.init"}));
    EXPECT_EQ(Frame(), (Log{"root.update", "a.update", "a1.update", "a3.update", "a2.init", "c.update"}));

    // A task without its own Init runs Update through the default and keeps what it returns.
    m_log.clear();
    Probe* d = m_root->Add("d");
    d->m_update = Returns(2);
    EXPECT_EQ(Frame(), (Log{"root.update", "a.update", "a1.update", "a3.update", "a2.update", "c.update", "d.init",
                            "d.update"}));
    EXPECT_EQ(d->GetState(), 2);
}

TEST_F(TaskTree, EventsFromChildrenReachTheParentInTheSameFrameAfterTheChildList) {
    m_root->m_init = Returns(1);
    Probe* a = m_root->Add("a");
    Probe* b = m_root->Add("b");
    a->m_init = Returns(1);
    b->m_init = Returns(1);
    a->m_update = [](Probe& self) {
        self.GetParent()->PostEvent(7);
        self.GetParent()->PostEvent(8);  // overwrites 7
        return 1;
    };
    m_root->m_onEvent = [](Probe&, TaskEventCode) { return 2; };
    Frame();
    EXPECT_EQ(Frame(), (Log{"root.update", "a.update", "b.update", "root.event8"}));
    EXPECT_FALSE(m_root->IsEventPending());
    EXPECT_EQ(m_root->GetState(), 2);
    // A waiting parent still has its children run and its events delivered.
    EXPECT_EQ(Frame(), (Log{"a.update", "b.update", "root.event8"}));
}

TEST_F(TaskTree, PostDuringOnEventIsLost) {
    m_root->m_init = Returns(1);
    m_root->m_onEvent = [](Probe& self, TaskEventCode code) {
        // Handling event 1 posts 2, yet nothing is pending afterwards, so a task cannot trigger
        // itself again from its own handler.
        self.PostEvent(code + 1);
        return 1;
    };
    m_root->PostEvent(1);
    EXPECT_EQ(Frame(), (Log{"root.init", "root.event1"}));
    EXPECT_FALSE(m_root->IsEventPending());
    EXPECT_EQ(Frame(), (Log{"root.update"}));
}

TEST_F(TaskTree, FinishedTaskIsDeletedAfterLaterSiblingsWithoutRunningItsChildren) {
    m_root->m_init = Returns(1);
    Probe* a = m_root->Add("a");
    Probe* b = m_root->Add("b");
    Probe* c = m_root->Add("c");
    a->m_init = Returns(3);
    // Neither of these gets an Init, because a is finished before its children would run. Both are
    // still deleted with it, the deepest first.
    a->Add("a1")->Add("a11");
    b->m_init = Returns(1);
    c->m_init = Returns(3);
    a->GetParent()->PostEvent(1);
    a->PostEvent(9);  // never delivered: a finished task gets no event
    m_root->m_onEvent = [](Probe&, TaskEventCode) { return 1; };

    // Deletions run from the last finished sibling to the first, before the parent's event.
    EXPECT_EQ(Frame(), (Log{"root.init", "a.init", "b.init", "c.init", "~c", "~a11", "~a1", "~a", "root.event1"}));
    // Of the six probes only the root and b are left.
    EXPECT_EQ(Probe::s_live, 2);
    EXPECT_EQ(m_root->GetFirstChild(), b);
    EXPECT_EQ(b->GetNextSibling(), nullptr);
    EXPECT_EQ(Frame(), (Log{"root.update", "b.update"}));
}

TEST_F(TaskTree, ATaskFinishingInOnEventOrUpdateGoesThatFrame) {
    m_root->m_init = Returns(1);
    Probe* a = m_root->Add("a");
    Probe* b = m_root->Add("b");
    a->m_init = Returns(1);
    b->m_init = Returns(1);
    a->m_onEvent = [](Probe&, TaskEventCode) { return 3; };
    b->m_update = Returns(3);
    Frame();
    // Posted after the first frame, when a is already running, so its Update comes before the
    // event that finishes it.
    a->PostEvent(2);
    EXPECT_EQ(Frame(), (Log{"root.update", "a.update", "a.event2", "b.update", "~b", "~a"}));
    EXPECT_EQ(m_root->GetFirstChild(), nullptr);
}

TEST_F(TaskTree, SuspendedSubtreeIsSkippedAndResumesWithItsState) {
    m_root->m_init = Returns(1);
    Probe* a = m_root->Add("a");
    Probe* b = m_root->Add("b");
    a->m_init = Returns(2);
    b->m_init = Returns(1);
    Probe* a1 = a->Add("a1");
    a1->m_init = Returns(1);
    Probe* a11 = a1->Add("a11");
    a11->m_init = Returns(1);
    Frame();

    m_root->SuspendChildren();
    // Suspending adds 0x10 and keeps the state below it, so waiting 2 becomes 0x12 and running 1
    // becomes 0x11.
    EXPECT_EQ(a->GetState(), 0x12);
    EXPECT_EQ(b->GetState(), 0x11);
    EXPECT_EQ(a1->GetState(), 1) << "grandchildren are not touched";
    a->PostEvent(4);
    EXPECT_EQ(Frame(), (Log{"root.update"}));
    EXPECT_TRUE(a->IsEventPending()) << "a suspended task keeps its event";

    // Suspension set by a grandchild's own parent is cleared too.
    a1->SuspendChildren();
    m_root->ResumeChildren();
    EXPECT_EQ(a->GetState(), 2);
    EXPECT_EQ(b->GetState(), 1);
    EXPECT_EQ(a11->GetState(), 1);
    // a is back to waiting and gets no Update, but the event posted while it was suspended arrives
    // now.
    EXPECT_EQ(Frame(), (Log{"root.update", "a1.update", "a11.update", "a.event4", "b.update"}));

    // Suspending one child leaves its siblings running.
    a->SetState(a->GetState() | vor::TASK_SUSPENDED);
    EXPECT_EQ(Frame(), (Log{"root.update", "b.update"}));
}

TEST_F(TaskTree, UnknownStatesRunNothingBelowThemButSiblingsRun) {
    m_root->m_init = Returns(1);
    Probe* a = m_root->Add("a");
    // An unknown state is not treated as finished: a stays in the tree, and a1 never gets its
    // Init.
    a->m_init = Returns(7);
    a->Add("a1");
    m_root->Add("b")->m_init = Returns(1);
    EXPECT_EQ(Frame(), (Log{"root.init", "a.init", "b.init"}));
    EXPECT_EQ(Frame(), (Log{"root.update", "b.update"}));
}

TEST_F(TaskTree, BroadcastReachesEveryTaskBelowInPreOrder) {
    Probe* a = m_root->Add("a");
    Probe* a1 = a->Add("a1");
    Probe* b = m_root->Add("b");
    a->SetState(1);
    a1->SetState(0x11);
    b->SetState(2);
    b->m_onEvent = [](Probe&, TaskEventCode) { return 3; };
    a1->m_onEvent = [](Probe&, TaskEventCode) { return 1; };
    // The handlers are called at once, without a frame, and even for the suspended a1.
    m_root->BroadcastEvent(6);
    EXPECT_EQ(m_log, (Log{"a.event6", "a1.event6", "b.event6"}));
    EXPECT_EQ(a->GetState(), 1);
    EXPECT_EQ(a1->GetState(), 1) << "the suspended task's suspension is gone with a plain state";
    // b is only marked as finished; the broadcast deletes nothing, so reading b here is still
    // valid.
    EXPECT_EQ(b->GetState(), 3);
    EXPECT_EQ(m_root->GetState(), 0) << "the task itself is not included";
}

TEST_F(TaskTree, FindByIdReturnsTheFirstMatch) {
    Probe* a = m_root->Add("a", 4);
    Probe* b = m_root->Add("b", 9);
    m_root->Add("c", 9);
    EXPECT_EQ(Task::FindById(4, m_root->GetFirstChild()), a);
    // b and c share the id 9, and the earlier sibling wins.
    EXPECT_EQ(Task::FindById(9, m_root->GetFirstChild()), b);
    EXPECT_EQ(Task::FindById(5, m_root->GetFirstChild()), nullptr);
    EXPECT_EQ(Task::FindById(0, nullptr), nullptr);
    EXPECT_EQ(b->GetParent(), m_root);
    EXPECT_EQ(m_root->AddChild(nullptr, 3), nullptr) << "a failed allocation adds nothing";
}

TEST_F(TaskTree, DeletingSubtreesFreesEveryTask) {
    Probe* a = m_root->Add("a");
    a->Add("a1")->Add("a11");
    a->Add("a2");
    Probe* b = m_root->Add("b");
    b->Add("b1");

    // Post-order: children, then later siblings, then the task.
    a->DeleteChildren();
    // a11 goes first as the child of a1, then a2 as its later sibling, and a1 itself last.
    EXPECT_EQ(m_log, (Log{"~a11", "~a2", "~a1"}));
    EXPECT_EQ(a->GetFirstChild(), nullptr);

    m_log.clear();
    b->Unlink();
    // Unlinking deletes the children of b but not b, which the root no longer frees; the delete
    // below is the caller's job.
    EXPECT_EQ(m_log, (Log{"~b1"}));
    EXPECT_EQ(a->GetNextSibling(), nullptr);
    EXPECT_EQ(b->GetParent(), m_root) << "the parent link is left as it was";
    delete b;

    // The root deletes what is left through its destructor (TearDown checks the count).
    a->Add("a3");
    // The root, a and a3.
    EXPECT_EQ(Probe::s_live, 3);
}

TEST_F(TaskTree, DrawWalkVisitsRunningTasksParentsFirst) {
    m_root->SetState(1);
    Probe* a = m_root->Add("a");
    Probe* b = m_root->Add("b");
    Probe* c = m_root->Add("c");
    a->SetState(2);
    a->Add("a1")->SetState(1);
    b->SetState(0x11);
    b->Add("b1")->SetState(1);
    c->SetState(1);
    c->Add("c1")->SetState(0);
    Task::DrawTree(m_root, nullptr);
    // A waiting task is not drawn but its children are, hence a1 without a. A suspended task hides
    // its whole subtree, so b1 is missing although it is running, and c1 in state 0 is skipped.
    EXPECT_EQ(m_log, (Log{"root.draw", "a1.draw", "c.draw"}));
}

TEST_F(TaskTree, AgentForwardsEventsToItsParent) {
    m_root->m_init = Returns(1);
    auto* agent = static_cast<vor::TaskAgent*>(m_root->AddChild(new vor::TaskAgent));
    Probe* loader = static_cast<Probe*>(agent->AddChild(new Probe("loader", m_log)));
    loader->m_init = [](Probe& self) {
        self.GetParent()->PostEvent(4096);
        return 1;
    };
    // The agent handles its event while the root's child list is still being walked, so the
    // forwarded code reaches the root in the same frame.
    EXPECT_EQ(Frame(), (Log{"root.init", "loader.init", "root.event4096"}));
    EXPECT_EQ(agent->GetState(), 2);
    Frame();
    EXPECT_EQ(agent->GetState(), 2);
}

TEST_F(TaskTree, RunRootPublishesTheFrameTime) {
    m_root->m_init = [](Probe&) {
        EXPECT_FLOAT_EQ(vor::GetFrameTime(), 0.025f);
        return 1;
    };
    Frame(0.025f);
    // The root is in state 1 by now, so the check inside its Init does not run again with this
    // time.
    Frame(0.0f);
    EXPECT_EQ(vor::GetFrameTime(), 0.0f);
}

}  // namespace
