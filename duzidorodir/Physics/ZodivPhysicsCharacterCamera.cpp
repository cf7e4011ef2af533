// The follow camera: a wanted place behind and above the target, pulled in
// front of what the probe rays hit, smoothed over time.
#include "Physics/ZodivPhysicsCharacterCamera.h"

#include <algorithm>
#include <cmath>

#include "Physics/ZodivPhysicsCharacterController.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PPhysics {

using namespace Vectormath::Aos;

// Scripts tune the camera through its eight visible members.
ZODIV_CONCRETE_CLASS(PPhysicsCharacterCamera, PBase) {
    ZODIV_MEMBER(m_collisionRadius);
    ZODIV_MEMBER(m_targetDistance);
    ZODIV_MEMBER(m_targetHeight);
    ZODIV_MEMBER(m_contactEpsilon);
    ZODIV_MEMBER(m_minimumCameraDistance);
    ZODIV_MEMBER(m_smoothingRate);
    ZODIV_MEMBER(m_springTension);
    ZODIV_MEMBER(m_nearCameraYAdjust);
    ZODIV_SCRIPT_METHOD(update);
    ZODIV_SCRIPT_METHOD(getCameraPosition);
    ZODIV_SCRIPT_METHOD(getCameraTarget);
    ZODIV_SCRIPT_METHOD(getCameraDirection);
}

// The probes fan out around the wanted place: a ring of half a unit, every
// other probe a little above or below it.
PPhysicsCharacterCamera::PPhysicsCharacterCamera()
    : m_lookAtOffset(0.0f, 0.3f, 0.0f),
      m_cameraPosition(0.0f),
      m_cameraTarget(0.0f),
      m_cameraDirection(0.0f, 0.0f, 1.0f) {
    // Even probes sit 0.25 below the wanted place and odd ones 0.25 above it, so probe 0 is at
    // (0.5, -0.25, 0).
    for (uint32_t i = 0; i < PROBE_COUNT; ++i) {
        const float angle = 2.0f * 3.14159265f * float(i) / float(PROBE_COUNT);
        m_probeOffsets[i] = Vector3(0.5f * std::cos(angle), i % 2 ? 0.25f : -0.25f, 0.5f * std::sin(angle));
    }
}

// The direction is stored before the camera moves because updateCamera reads it from the member.
// It is not normalised, so its length scales the distance kept from the target.
PResult PPhysicsCharacterCamera::update(const Vector3& targetPosition, const Vector3& direction, float timeStep) {
    m_cameraDirection = Vector3(direction.getX(), direction.getY(), direction.getZ());
    return updateCamera(targetPosition, timeStep);
}

PResult PPhysicsCharacterCamera::updateCamera(const Vector3& targetPosition, float timeStep) {
    if (!m_world) return PE_NOT_INITIALIZED;
    const Vector3 target(targetPosition.getX(), targetPosition.getY(), targetPosition.getZ());
    Vector3 lookAt = target + m_lookAtOffset;
    const Vector3& dir = m_cameraDirection;
    // Looking up would carry the camera down behind the target, so its height never falls below
    // the target's own plus m_targetHeight. The height adjustment is added after that limit.
    const Vector3 desired(
        lookAt.getX() - dir.getX() * m_targetDistance,
        std::max(lookAt.getY() - dir.getY() * m_targetDistance, target.getY() + m_targetHeight) + m_heightAdjustment,
        lookAt.getZ() - dir.getZ() * m_targetDistance);

    // The unobstructed place always takes part with weight 0.1, so the division by the total below
    // holds even when every probe is skipped or weighs nothing.
    Vector3 sum = desired * 0.1f;
    float total = 0.1f;
    // Capped at 1 so that a long frame takes a weight as far as its goal and not past it.
    const float spring = std::min(timeStep * m_springTension, 1.0f);
    for (uint32_t i = 0; i < PROBE_COUNT; ++i) {
        const Vector3 end = desired + m_probeOffsets[i];
        PRaycastResult hit;
        const bool blocked = m_world->castRay(lookAt, end, &hit, PPhysicsRigidBodyBase::ZE_COLLISIONGROUP_NONE);
        const PClassDescriptor* hitClass = blocked ? hit.m_collisionObjectClassDescriptor : nullptr;
        // Dynamic bodies never push the camera: the probe is left out altogether.
        if (hitClass && hitClass->isTypeOf(GetTypeDescriptor<PPhysicsRigidBody>()) &&
            static_cast<const PPhysicsRigidBody*>(hit.m_collisionObject)->m_rigidBodyType ==
                PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_DYNAMIC)
            continue;
        // A free probe votes for the wanted place and lets its weight fade to zero. A ray that
        // meets a character controller counts as free too.
        Vector3 candidate = desired;
        float goal = 0.0f;
        if (blocked && !(hitClass && hitClass->isTypeOf(GetTypeDescriptor<PPhysicsCharacterController>()))) {
            // The contact is lifted off the surface along its normal, and the wanted place then
            // shifts by as much as the probe's end was drawn back. The goal grows with that cut: 2
            // units give 0.2, which alone against the fixed 0.1 moves the camera two thirds of the
            // way.
            const Vector3 contact = hit.m_contactPoint.getXYZ() + hit.m_contactNormal.getXYZ() * m_contactEpsilon;
            candidate = desired + (contact - end);
            goal = 0.1f * length(contact - end);
        }
        // Weights last from one call to the next, which eases obstacles in and out. A probe
        // skipped for a dynamic body keeps the weight it had.
        float& weight = m_probeWeights[i];
        weight += std::clamp(goal - weight, -0.5f, 0.5f) * spring;
        sum += candidate * weight;
        total += weight;
    }
    Vector3 wanted = sum / total;

    const float distance = length(wanted - lookAt);
    // Too close to the target, the camera rises and the look-at point follows by 0.8 of that. With
    // a minimum of 2, a distance of 1.5 and an adjustment of 1, they rise 0.5 and 0.4.
    if (distance < m_minimumCameraDistance) {
        const float raise = (m_minimumCameraDistance - distance) * m_nearCameraYAdjust;
        wanted.setY(wanted.getY() + raise);
        lookAt.setY(lookAt.getY() + 0.8f * raise);
    }
    if (timeStep > 0.0f) {
        if (m_smoothingRate > 0.0f) {
            // The share of the remaining way covered in this step: a rate of 2 gives 0.41 over
            // half a second and the whole way over one. A rate of zero or below skips the
            // smoothing.
            const float c = std::clamp(std::pow(m_smoothingRate, timeStep) - 1.0f, 0.0f, 1.0f);
            m_cameraPosition += (wanted - m_cameraPosition) * c;
        } else {
            m_cameraPosition = wanted;
        }
    }
    // The look-at point is not smoothed, and it is refreshed even when a zero time step leaves the
    // position alone.
    m_cameraTarget = lookAt;
    return PE_NOERR;
}

}  // namespace Zodiv::PPhysics
