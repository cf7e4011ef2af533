/*
 * Plays clips through the engine's component and tracks the first slot's time beside it.
 * UpdateTime shifts the current time to the previous one, and the header's reached and passed
 * tests compare the two, so it has to run once per frame. AdvanceTime moves the slots onto one
 * shared global clock.
 */
#include "CAnimComponent.h"

#include <cmath>

#include "Scene/ZodivSceneClassKinds.h"

using namespace Zodiv;
using namespace Zodiv::PAnimation;

namespace vor::zodiv {

namespace {

// Scale 1, offset 0, no parent: reads the global animation time.
PTimeScaleOffsetController g_defaultTimeController;

}  // namespace

// Lists of either class get the animatable component's after-load step.
ZODIV_LOAD_HOOKED_CLASS(CAnimComponent, PAnimatableComponent) {}
ZODIV_LOAD_HOOKED_CLASS(CSimpleAnimComponent, CAnimComponent) {}

void RegisterAnimComponentClasses() {
    for (PClassDescriptor* descriptor :
         {GetTypeDescriptor<CSimpleAnimComponent>(), GetTypeDescriptor<CAnimComponent>()}) {
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
    }
}

PTimeScaleOffsetController* CSimpleAnimComponent::GetDefaultTimeController() {
    return &g_defaultTimeController;
}

void CSimpleAnimComponent::RestartTracking(int32_t onceMode) {
    m_onceMode = onceMode;
    // Equal times keep HasReached from taking the jump back to a new clip's start for a wrap.
    m_current = m_previous = GetTime();
}

PResult CSimpleAnimComponent::PlayOnce(PAnimationClip* clip) {
    const PResult result = playOnce(clip);
    RestartTracking(1);
    return result;
}

PResult CSimpleAnimComponent::PlayLooping(PAnimationClip* clip) {
    const PResult result = playLooping(clip);
    RestartTracking(0);
    return result;
}

void CSimpleAnimComponent::UpdateTime() {
    m_previous = m_current;
    m_current = GetTime();
}

// A slot already on the shared clock gets an offset that cancels it: at global time 10 and scale 2
// that is -20, then dt is added. A slot on another clock is moved over and keeps its offset.
void CSimpleAnimComponent::AdvanceTime(float dt) {
    if (m_onceMode != 1) return;
    for (PBlendableAnimationSource& slot : m_animationClips) {
        PTimeScaleOffsetController& clock = slot.m_timeScaleOffsetController;
        if (clock.m_parent == &g_defaultTimeController)
            clock.m_offset = -(g_defaultTimeController.getTime() * clock.m_scale);
        else
            clock.m_parent = &g_defaultTimeController;
        clock.m_offset += dt;
    }
}

float CSimpleAnimComponent::GetTime() const {
    if (m_animationClips.getCount() == 0) return 0.0f;
    const PTimeController* clock = m_animationClips[0].m_animationController.m_timeController;
    const float time = clock ? clock->getTime() : 0.0f;
    return std::isnan(time) ? 0.0f : time;
}

}  // namespace vor::zodiv
