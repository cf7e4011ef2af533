// The character's side of the skill tasks: its barrier and its mirage clone.
#include "ActorEntryHook.h"
#include "EntityKinds.h"
#include "NameHash.h"
#include "ScriptVariables.h"
#include "SkillTasks.h"
#include "TAcrState.h"
#include "TActor.h"
#include "Task.h"

bool TAcrCoreChara::IsBarrierUp() const {
    return m_barrier != nullptr && m_barrier->IsUp();
}

bool TAcrCoreChara::StartBarrierEffect(int32_t level, float strength) {
    // False tells the caller that this character has no barrier to start.
    if (m_barrier == nullptr) return false;
    m_barrier->Start(level, strength);
    return true;
}

bool TAcrCoreChara::StartMirage() {
    // A timer of 0 or more means a mirage is already running. It is tested first so that no second
    // clone task is made, and a failed creation leaves the timer negative.
    if (m_mirageTimer >= 0.0f || !CreateMirage()) return false;
    m_mirageTimer = 30.0f;
    // Level 3 is asked before level 2, so 50 wins over 40 when both hold.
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
    // The task is handed to the task tree here; m_mirage just refers to it and is never deleted in
    // these methods.
    AddChild(m_mirage);
    return true;
}

void TAcrCoreChara::UpdateSkillTasks() {
    static const VariableHandle hud("$hud");
    const bool visible =
        m_state != nullptr && !m_state->IsSwitchedOut() && GetControlPhase() >= CONTROL_PAD && hud.Get() == 1;
    if (m_barrier != nullptr) {
        if (visible && !m_barrier->IsShown())
            m_barrier->Resume();
        else if (!visible && m_barrier->IsShown())
            m_barrier->Suspend();
    }
    if (m_mirageTimer < 0.0f) return;
    if (m_mirage != nullptr) {
        if (m_mirage->IsCloneAlive())
            m_mirageTimer -= vor::GetFrameTime();
        else
            m_mirageTimer = -1.0f;
        if (m_mirageTimer < 0.0f || !visible) {
            // The task is told to finish and the pointer dropped. If the cause was hiding, the
            // timer keeps its rest, say 12, and the clone is made again once visible.
            m_mirage->SetState(vor::TASK_FINISHED);
            m_mirage = nullptr;
        }
    } else if (visible) {
        // When creation fails the timer stands still, and the next visible frame tries again.
        CreateMirage();
    }
}
