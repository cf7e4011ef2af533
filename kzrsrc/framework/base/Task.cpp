#include "Task.h"

namespace vor {
namespace {

float g_frameTime = 0.0f;

inline bool IsActive(int32_t state) {
    return state == TASK_RUNNING || state == TASK_WAITING;
}

}  // namespace

Task::~Task() {
    DeleteChildren();
}

void Task::PostEvent(TaskEventCode code) {
    m_eventPending = 1;
    m_eventCode = code;
}

int32_t Task::Init() {
    m_state = Update();
    return m_state;
}

int32_t Task::Update() {
    return m_state;
}

int32_t Task::OnEvent(TaskEventCode) {
    return m_state;
}

void Task::Draw(Zodiv::PRendering::PRenderer*) {}

Task* Task::AddChild(Task* child, int32_t id) {
    if (child == nullptr) return nullptr;
    child->m_id = id;
    child->m_parent = this;
    Task** link = &m_firstChild;
    while (*link != nullptr) link = &(*link)->m_next;
    *link = child;
    return child;
}

Task* Task::FindById(int32_t id, Task* start) {
    for (Task* task = start; task != nullptr; task = task->m_next) {
        if (task->m_id == id) return task;
    }
    return nullptr;
}

void Task::DeleteChildren() {
    Task* first = m_firstChild;
    m_firstChild = nullptr;
    if (first != nullptr) DeleteTree(first);
}

void Task::DeleteTree(Task* task) {
    if (task->m_firstChild != nullptr) {
        Task* child = task->m_firstChild;
        task->m_firstChild = nullptr;
        DeleteTree(child);
    }
    if (task->m_next != nullptr) {
        Task* next = task->m_next;
        task->m_next = nullptr;
        DeleteTree(next);
    }
    delete task;
}

void Task::Unlink() {
    DeleteChildren();
    if (m_parent == nullptr) return;
    Task** link = &m_parent->m_firstChild;
    while (*link != nullptr && *link != this) link = &(*link)->m_next;
    if (*link == this) *link = m_next;
    m_next = nullptr;
}

void Task::SuspendChildren() {
    for (Task* child = m_firstChild; child != nullptr; child = child->m_next) child->m_state |= TASK_SUSPENDED;
}

void Task::ResumeList(Task* task) {
    for (; task != nullptr; task = task->m_next) {
        task->m_state &= ~TASK_SUSPENDED;
        ResumeList(task->m_firstChild);
    }
}

void Task::ResumeChildren() {
    ResumeList(m_firstChild);
}

void Task::BroadcastList(Task* task, TaskEventCode code) {
    for (; task != nullptr; task = task->m_next) {
        task->m_state = task->OnEvent(code);
        BroadcastList(task->m_firstChild, code);
    }
}

void Task::BroadcastEvent(TaskEventCode code) {
    BroadcastList(m_firstChild, code);
}

// Written as recursion over the siblings on purpose: a finished task is
// deleted only after every later sibling has run, so one child list is
// deleted from its last task towards its first.
void Task::Run() {
    if (m_state == TASK_CREATED) {
        m_state = Init();
    } else if (m_state == TASK_RUNNING) {
        // Stored only when it changes: a task's first line is read by other
        // threads (the collision worker walks the actors), and an unchanged
        // store would still take the line from their caches every frame.
        const int32_t next = Update();
        if (next != m_state) m_state = next;
    }
    if (IsActive(m_state)) {
        if (m_firstChild != nullptr) m_firstChild->Run();
        if (m_eventPending) {
            m_state = OnEvent(m_eventCode);
            // Cleared after the call: a post made during OnEvent is lost.
            m_eventPending = 0;
        }
    }
    if (m_next != nullptr) m_next->Run();
    if (m_state == TASK_FINISHED) {
        Unlink();
        delete this;
    }
}

void Task::RunRoot(float dt) {
    g_frameTime = dt;
    Run();
}

void Task::DrawTree(Task* task, Zodiv::PRendering::PRenderer* renderer) {
    for (; task != nullptr; task = task->m_next) {
        if (task->m_state == TASK_RUNNING) task->Draw(renderer);
        if (IsActive(task->m_state) && task->m_firstChild != nullptr) DrawTree(task->m_firstChild, renderer);
    }
}

int32_t TaskAgent::Init() {
    return TASK_WAITING;
}

int32_t TaskAgent::Update() {
    return GetState();
}

int32_t TaskAgent::OnEvent(TaskEventCode code) {
    if (GetParent() != nullptr) GetParent()->PostEvent(code);
    return TASK_WAITING;
}

float GetFrameTime() {
    return g_frameTime;
}

}  // namespace vor
