/*
 * Keeps a heroine refusing hits while a counter's slow camera zoom runs. The constructor raises
 * the bit and requests the zoom, Update ends the task once no zoom runs, and the destructor lowers
 * the bit however the task ends.
 */
#include "CounterSlow.h"

#include "CameraEffects.h"
#include "EntityKinds.h"
#include "GroupChara.h"
#include "TAcrState.h"

TCounterSlow::TCounterSlow(TAcrEntity* entity)
    : m_entity(entity), m_state(entity != nullptr ? entity->GetState() : nullptr) {
    if (m_state != nullptr) m_state->SetPlayerBit3(true);
    CameraZoomRequest request(1.0f / 15.0f);
    request.m_slowTime = 0.75f;
    request.m_slowSpeed = 0.05f;
    // A counter always slows, impact effects or not.
    request.m_flags = static_cast<uint8_t>(request.m_flags & ~CameraZoomRequest::ZOOM_OPTIONAL);
    if (entity != nullptr && entity->IsChara()) CGroupChara(static_cast<TAcrCoreChara*>(entity)).RequestCameraZoom(request);
}

TCounterSlow::~TCounterSlow() {
    if (m_state != nullptr) m_state->SetPlayerBit3(false);
}

int32_t TCounterSlow::Update() {
    // If the request started no zoom, the first Update already ends the task.
    if (IsCameraZoomRunning()) return vor::TASK_RUNNING;
    if (vor::Task* parent = GetParent()) parent->PostEvent(0);
    return vor::TASK_FINISHED;
}
