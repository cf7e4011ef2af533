// The barrier task.
#include "SkillBarrier.h"

#include "BisManager.h"
#include "EntityKinds.h"
#include "HierarchyObject.h"
#include "Task.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"

TSkillBarrier::~TSkillBarrier() {
    CBisManager::Kill(m_barrierEffect);
    CBisManager::Kill(m_breakEffect);
    CBisManager::Kill(m_hitEffect);
}

void TSkillBarrier::StopEffects() {
    CBisManager::Stop(m_barrierEffect);
    CBisManager::Stop(m_breakEffect);
    CBisManager::Stop(m_hitEffect);
}

void TSkillBarrier::Start(int32_t level, float strength) {
    StopEffects();
    // The count includes the breaking hit: level 0 gives 6, so five hits are absorbed and the
    // sixth breaks the barrier. -1 is never counted down, which leaves only the time limit.
    m_hitsLeft = level < 0 ? -1 : level == 0 ? 6 : level == 1 ? 8 : 10;
    m_strength = strength;
    // Started while suspended, the barrier keeps the bit and plays nothing; Resume plays the
    // sphere later.
    if ((m_state & BARRIER_SUSPENDED) != 0) {
        m_state = BARRIER_ACTIVE | BARRIER_SUSPENDED;
    } else {
        m_state = BARRIER_ACTIVE;
        m_barrierEffect = CBisManager::Play("vs_barrier", m_placement);
    }
    m_activeTime = 0.0f;
}

bool TSkillBarrier::OnHit() {
    // An exact compare, so a suspended barrier (0x82) neither absorbs nor counts hits although
    // IsUp is still true for it.
    if (m_state != BARRIER_ACTIVE) return false;
    if (m_hitsLeft >= 0) {
        const int32_t before = m_hitsLeft--;
        if (before <= 1) {
            // Only the state changes here; the next unsuspended Update swaps the effects.
            m_state = BARRIER_BREAKING;
            return false;
        }
    }
    m_hitEffect = CBisManager::Play("vs_barrier_hit", m_placement);
    return true;
}

void TSkillBarrier::Suspend() {
    m_state |= BARRIER_SUSPENDED;
    StopEffects();
}

void TSkillBarrier::Resume() {
    m_state &= ~BARRIER_SUSPENDED;
    // A barrier suspended while breaking comes back as BARRIER_BREAKING and gets no sphere; Update
    // then plays its break.
    if (m_state == BARRIER_ACTIVE) m_barrierEffect = CBisManager::Play("vs_barrier", m_placement);
}

// Raised by strength x 100 over the owner's position, scaled by strength and
// turned by the owner's angles.
void TSkillBarrier::Place() {
    const TAcrPhysics* physics = m_model != nullptr ? m_model->GetPhysics() : nullptr;
    // Without physics the last placement stays in use.
    if (physics == nullptr) return;
    const float* position = physics->GetPosition();
    const float* angles = physics->GetRotation();
    float axes[9];
    EulerToMatrix(angles[0], angles[1], angles[2], axes);
    const float scale[3] = {m_strength, m_strength, m_strength};
    const float at[3] = {position[0], position[1] + m_strength * 100.0f, position[2]};
    ComposeAffine(axes, scale, at, nullptr, m_placement);
}

// Places first, so running effects and a break started below use this frame's position. The task
// keeps running when idle, ready for another Start.
int32_t TSkillBarrier::Update() {
    Place();
    for (int64_t* effect : {&m_barrierEffect, &m_breakEffect, &m_hitEffect}) {
        if (*effect == 0) continue;
        if (CBisManager::IsEnd(*effect))
            *effect = 0;
        else
            CBisManager::SetMatrix(*effect, m_placement);
    }
    // Leaves before the timer, so suspended time does not use up the barrier; ended effects have
    // already been dropped above.
    if ((m_state & BARRIER_SUSPENDED) != 0) return vor::TASK_RUNNING;
    if (m_state == BARRIER_ACTIVE) {
        // Seconds become sixtieths: a frame of 1/30 s adds 2, and 750 are reached after 12.5 s.
        m_activeTime += vor::GetFrameTime() * 60.0f;
        if (m_activeTime > static_cast<float>(BARRIER_FRAMES)) m_state = BARRIER_BREAKING;
    }
    // Not an else branch: a barrier that has just timed out breaks in the same frame, and one
    // broken by OnHit arrives here too.
    if (m_state == BARRIER_BREAKING) {
        StopEffects();
        m_breakEffect = CBisManager::Play("vs_barrier_break", m_placement);
        m_state = BARRIER_IDLE;
    }
    return vor::TASK_RUNNING;
}

// --- the character's side ---------------------------------------------------------

bool TAcrCoreChara::IsBarrierUp() const {
    return m_barrier != nullptr && m_barrier->IsUp();
}

void TAcrCoreChara::StartBarrierEffect(int32_t level, float strength) {
    if (m_barrier != nullptr) m_barrier->Start(level, strength);
}

void TAcrCoreChara::UpdateSkillTasks() {
    const bool visible = m_state != nullptr && !m_state->IsSwitchedOut() && IsInGameControl();
    if (m_barrier != nullptr) {
        // IsShown is also false for an idle barrier, so Resume runs every visible frame then; it
        // merely clears a bit that is not set.
        if (visible && !m_barrier->IsShown())
            m_barrier->Resume();
        else if (!visible && m_barrier->IsShown())
            m_barrier->Suspend();
    }
    StepMirage(visible);
}
