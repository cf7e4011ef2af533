/*
 * Copies an actor's transform, control phase, action and motion into a record and plays it back
 * onto an actor. Capture starts from the defaults and stops at the first part that is absent, so
 * what it did not reach keeps its default. Restore tests for those defaults: an empty action or
 * motion name sends no request.
 */
#include "ActorSnapshot.h"

#include <cmath>
#include <cstring>

#include "AcnData.h"
#include "ActorTypes.h"
#include "AtAnimList.h"
#include "NameHash.h"
#include "TAcrAction.h"
#include "TAcrEntity.h"
#include "TAcrState.h"
#include "TActor.h"

namespace {
constexpr int32_t kMotionRowType = 0;
constexpr int32_t kSnapshotStateFlag = 7;
}  // namespace

void CActorSnapshot::Capture(const TActor* actor, int32_t flag) {
    *this = CActorSnapshot();
    m_flag = flag;
    if (actor == nullptr) return;
    std::memcpy(m_position, actor->GetPosition(), sizeof(m_position));
    std::memcpy(m_rotation, actor->GetRotation(), sizeof(m_rotation));
    std::memcpy(m_base, actor->GetBaseMatrix(), sizeof(m_base));
    TAcrEntity* entity = actor->GetEntity();
    if (entity == nullptr) return;
    m_stateValue = entity->GetControlPhase();
    TAcrAction* action = entity->GetAction();
    // The condition also stores the record; when it is null, both names stay empty and the frame
    // stays 0.
    if (action == nullptr || (m_record = action->GetActionData()) == nullptr) return;
    // Copies 31 bytes from the start of the record; the last byte is still zero from the reset, so
    // the name is terminated.
    std::memcpy(m_actionName, m_record, sizeof(m_actionName) - 1);
    if (const uint8_t* row = AcnFindRecordRow(m_record, kMotionRowType, 0)) {
        AcnCellText(row, 0, m_motionName);
        m_motionLoops = AcnCellInt(row, 3) != 0;
    }
    const float frame = action->GetCurrentFrame();
    // The fraction is dropped, so 12.7 is kept as 12; a NaN or infinite frame becomes 0 because
    // converting it to an integer is undefined.
    m_frame = std::isfinite(frame) ? static_cast<int32_t>(frame) : 0;
}

void CActorSnapshot::Restore(TActor* actor) const {
    if (actor == nullptr) return;
    actor->SetPosition(m_position[0], m_position[1], m_position[2]);
    actor->SetRotation(m_rotation[0], m_rotation[1], m_rotation[2]);
    actor->SetBaseMatrix(m_base);
    if (m_actionName[0] != '\0') {
        // The request points to this local key, which therefore has to outlive the send.
        const CHash key(m_actionName);
        CActionRequest request;
        request.m_key = &key;
        request.m_rate = 1.0f;
        request.m_value = m_frame;
        actor->SendActionRequest(request);
    }
    TAcrEntity* entity = actor->GetEntity();
    if (entity == nullptr) return;
    if (TAcrState* state = entity->GetState()) state->SetFlag(kSnapshotStateFlag, m_flag != 0);
    entity->SendPhaseRequest(m_stateValue);
    RestoreMotion(actor);
}

void CActorSnapshot::RestoreMotion(TActor* actor) const {
    TAcrEntity* entity = actor->GetEntity();
    if (entity == nullptr || m_motionName[0] == '\0') return;
    const CHash motion(m_motionName);
    CMotionRequest request;
    request.m_motion0 = &motion;
    request.m_startFrame = static_cast<float>(m_frame);
    // Looping is added only if the captured motion row had a nonzero cell 3.
    request.m_flags = static_cast<uint8_t>(CMotionRequest::FLAG_QUEUED_DEFAULT | (m_motionLoops ? CMotionRequest::FLAG_LOOP : 0));
    entity->PlayMotion(request);
}
