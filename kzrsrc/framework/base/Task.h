#pragma once
// The task tree. Every game object is a task; the tree is walked once per
// frame from the root. Work goes down by adding children, results come up as
// event codes posted to the parent.
#include <cstdint>

namespace Zodiv::PRendering {
class PRenderer;
}

namespace vor {

// The code a task posts to its parent. -1 is the usual failure code.
using TaskEventCode = int32_t;

// State codes. Adding TASK_SUSPENDED suspends a task and its subtree.
enum : int32_t {
    TASK_CREATED = 0,   // next run calls Init
    TASK_RUNNING = 1,   // each run calls Update, the draw walk calls Draw
    TASK_WAITING = 2,   // only the children run and events are delivered
    TASK_FINISHED = 3,  // unlinked and deleted with its subtree at the end of the run
    TASK_SUSPENDED = 0x10,
};

class Task {
public:
    Task() = default;
    // A task without a parent deletes its child list. One with a parent has
    // normally lost its children already (Unlink); any that are left still go.
    virtual ~Task();

    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // One event per task: a second post before delivery overwrites the code.
    virtual void PostEvent(TaskEventCode code);
    // Each step returns the next state.
    virtual int32_t Init();
    virtual int32_t Update();
    virtual int32_t OnEvent(TaskEventCode code);
    // Called by the draw walk on tasks in state 1. Draws nothing by default,
    // so a task that cannot draw is harmless in state 1.
    virtual void Draw(Zodiv::PRendering::PRenderer* renderer);

    // Appends at the end of the child list (list order is run order) and
    // returns the child. A null child (a failed allocation) adds nothing.
    Task* AddChild(Task* child, int32_t id = 0);
    static Task* FindById(int32_t id, Task* start);

    void DeleteChildren();
    // Deletes task's children, then its later siblings, then task, post-order.
    static void DeleteTree(Task* task);
    // Deletes the children and takes this task out of its parent's list.
    void Unlink();

    void SuspendChildren();
    // Clears suspension from the whole subtree, wherever it was set.
    void ResumeChildren();
    // OnEvent on every task below this one, in pre-order, suspended ones too.
    void BroadcastEvent(TaskEventCode code);

    // The per-frame visit: own step, children, own event, later siblings,
    // own deletion.
    void Run();
    void RunRoot(float dt);
    static void DrawTree(Task* task, Zodiv::PRendering::PRenderer* renderer);

    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    bool IsEventPending() const { return m_eventPending != 0; }
    TaskEventCode GetEventCode() const { return m_eventCode; }
    Task* GetFirstChild() const { return m_firstChild; }
    Task* GetNextSibling() const { return m_next; }
    Task* GetParent() const { return m_parent; }

private:
    static void ResumeList(Task* task);
    static void BroadcastList(Task* task, TaskEventCode code);

    int32_t m_id = 0;
    int32_t m_state = TASK_CREATED;
    uint8_t m_eventPending = 0;
    TaskEventCode m_eventCode = 0;
    Task* m_firstChild = nullptr;
    Task* m_next = nullptr;
    Task* m_parent = nullptr;
};

// Waits in state 2 and passes every event it gets on to its own parent, so a
// task placed under it reports to the agent's parent.
class TaskAgent : public Task {
public:
    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(TaskEventCode code) override;
};

// The scaled step of the current frame in seconds, stored by RunRoot.
float GetFrameTime();

}  // namespace vor
