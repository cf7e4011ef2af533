// The actor tree's collision worker: one job per start, finished when the
// wait returns, on one named thread made on the first start; the tree
// manager's frames and its end without a frame.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ActorThread.h"
#include "TAcrTreeManager.h"
#include "TaskTestSupport.h"
#include "win32/Win32Thread.h"

namespace win32 = platform::win32;

namespace {

class CountingThread : public CActorThread {
public:
    CountingThread() : CActorThread("CharaCollisionThread") {}
    ~CountingThread() override { Stop(); }

    int m_jobs = 0;  // written by the worker, read after Wait
    win32::DWORD m_threadId = 0;
    std::chrono::milliseconds m_jobTime{0};

protected:
    void Job() override {
        if (m_jobTime.count() != 0) std::this_thread::sleep_for(m_jobTime);
        ++m_jobs;
        m_threadId = win32::GetCurrentThreadId();
    }
};

TEST(ActorThread, EveryStartRunsTheJobOnceAndWaitAwaitsIt) {
    CountingThread worker;
    EXPECT_FALSE(worker.HasThread());
    worker.Wait();  // nothing requested: returns at once
    for (int frame = 1; frame <= 200; ++frame) {
        worker.Start();
        worker.Wait();
        ASSERT_EQ(worker.m_jobs, frame);
    }
    EXPECT_TRUE(worker.HasThread());
    EXPECT_NE(worker.m_threadId, win32::GetCurrentThreadId());
    EXPECT_EQ(win32::testing::ThreadName(worker.m_threadId), "CharaCollisionThread");
    worker.Stop();
    EXPECT_FALSE(worker.HasThread());
    worker.Start();  // a stopped worker makes a new thread
    worker.Wait();
    EXPECT_EQ(worker.m_jobs, 201);
}

// The worker and the waiting thread each look for the other a short while
// before they sleep: a job that outlasts the wait's look, and a start that
// comes after the worker has gone to sleep, are still seen.
TEST(ActorThread, LongJobsAndLateStartsReachTheSleepingSide) {
    struct Case {
        int jobMs;
        int idleMs;
    };
    for (const Case& c : {Case{0, 0}, Case{20, 0}, Case{0, 20}, Case{20, 20}}) {
        SCOPED_TRACE(testing::Message() << "job " << c.jobMs << " ms, idle " << c.idleMs << " ms");
        CountingThread worker;
        worker.m_jobTime = std::chrono::milliseconds(c.jobMs);
        for (int frame = 1; frame <= 3; ++frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.idleMs));
            worker.Start();
            worker.Wait();
            ASSERT_EQ(worker.m_jobs, frame);
        }
        worker.Stop();
        EXPECT_FALSE(worker.HasThread());
    }
}

TEST(ActorThread, WithoutAThreadTheJobRunsOnTheCaller) {
    CountingThread worker;
    win32::testing::FailNextCreateThread();
    worker.Start();
    worker.Wait();
    EXPECT_EQ(worker.m_jobs, 1);
    EXPECT_EQ(worker.m_threadId, win32::GetCurrentThreadId());
    EXPECT_FALSE(worker.HasThread());
    worker.Start();  // the next frame tries again
    worker.Wait();
    EXPECT_EQ(worker.m_jobs, 2);
    EXPECT_TRUE(worker.HasThread());
}

TEST(ActorTree, EndsWithoutAThreadWhenNoFrameRan) {
    auto* tree = new TAcrTreeManager;
    EXPECT_FALSE(tree->GetCollisionThread()->HasThread());
    delete tree;
}

TEST(ActorTree, EachFrameRunsThePassAndEndsWithAnEventToItself) {
    auto* root = new testsupport::EventRecorder;
    auto* tree = static_cast<TAcrTreeManager*>(root->AddChild(new TAcrTreeManager, 1));
    for (int frame = 0; frame < 3; ++frame) {
        root->RunRoot(1.0f / 60.0f);
        EXPECT_EQ(tree->GetState(), vor::TASK_RUNNING);
        EXPECT_FALSE(tree->IsEventPending()) << "the walk delivered the event in the same frame";
    }
    EXPECT_TRUE(tree->GetCollisionThread()->HasThread());
    EXPECT_TRUE(root->m_events.empty());
    delete root;
}

}  // namespace
