// The character's side of the mirage skill: its clone and its time.
#include "ActorEntryHook.h"
#include "EntityKinds.h"
#include "NameHash.h"
#include "SkillMirage.h"
#include "TAcrState.h"
#include "TActor.h"
#include "Task.h"

// A timer of zero or more means a mirage is still owed time, even while its task is gone, so a
// second start is refused. Level 3 is asked before level 2: the result is 50, 40 or else 30
// seconds.
bool TAcrCoreChara::StartMirage() {
    if (m_mirageTimer >= 0.0f || !CreateMirage()) return false;
    m_mirageTimer = 30.0f;
    if (m_state != nullptr && m_state->HasEcstasyLevel(3))
        m_mirageTimer = 50.0f;
    else if (m_state != nullptr && m_state->HasEcstasyLevel(2))
        m_mirageTimer = 40.0f;
    return true;
}

bool TAcrCoreChara::CreateMirage() {
    const CHash name("MIRAGE");
    TActor* clone = FindActorThroughManager(name, 0);
    if (clone == nullptr || GetActor() == nullptr) return false;
    m_mirage = new TSkillMirage(GetActor(), clone);
    if (m_mirage == nullptr) return false;
    m_mirage->SetHolder(this);
    AddChild(m_mirage);
    return true;
}

// While hidden the task is ended but the timer keeps its value; once visible again the clone is
// made anew and runs on with the time left.
void TAcrCoreChara::StepMirage(bool visible) {
    if (m_mirageTimer < 0.0f) return;
    if (m_mirage != nullptr) {
        if (m_mirage->IsCloneAlive())
            m_mirageTimer -= vor::GetFrameTime();
        else
            m_mirageTimer = -1.0f;
        if (m_mirageTimer < 0.0f || !visible) {
            m_mirage->SetState(vor::TASK_FINISHED);
            // Cut the link to this character before dropping the pointer, as the finished task may
            // outlive this step.
            m_mirage->SetHolder(nullptr);
            m_mirage = nullptr;
        }
    } else if (visible) {
        CreateMirage();
    }
}

// A mirage already replaced is ignored. If the clone still lives the remaining time is kept, so
// StepMirage can make a new task.
void TAcrCoreChara::ForgetMirage(const TSkillMirage* mirage, bool cloneAlive) {
    if (mirage == nullptr || mirage != m_mirage) return;
    m_mirage = nullptr;
    if (!cloneAlive) m_mirageTimer = -1.0f;
}
