#pragma once
// A follow camera: it keeps a point behind and above its target and pulls in
// front of walls, probing the world with a fan of rays around the wanted
// place. Its owner sets the world and calls update once per frame.
#include "ZodivMatrix.h"
#include "ZodivReflect.h"

namespace Zodiv::PPhysics {

class PPhysicsWorld;

class PPhysicsCharacterCamera : public PBase {
    ZODIV_CLASS(PPhysicsCharacterCamera);

public:
    static constexpr uint32_t PROBE_COUNT = 20;

    PPhysicsCharacterCamera();
    virtual ~PPhysicsCharacterCamera() = default;

    // Stores the direction and moves the camera; 0, or 21 without a world.
    PResult update(const Vectormath::Aos::Vector3& targetPosition, const Vectormath::Aos::Vector3& direction,
                   float timeStep);
    PResult updateCamera(const Vectormath::Aos::Vector3& targetPosition, float timeStep);
    Vectormath::Aos::Vector3 getCameraPosition() const { return m_cameraPosition; }
    Vectormath::Aos::Vector3 getCameraTarget() const { return m_cameraTarget; }
    Vectormath::Aos::Vector3 getCameraDirection() const { return m_cameraDirection; }
    void setWorld(PPhysicsWorld* world) { m_world = world; }

    PPhysicsWorld* m_world = nullptr;
    float m_collisionRadius = 0.5f;
    float m_targetDistance = 4.0f;
    float m_targetHeight = 2.8f;
    float m_contactEpsilon = 0.1f;
    float m_minimumCameraDistance = 2.0f;
    float m_smoothingRate = 6.0f;
    float m_heightAdjustment = 0.0f;
    float m_springTension = 3.0f;
    float m_nearCameraYAdjust = 0.5f;
    Vectormath::Aos::Vector3 m_lookAtOffset;
    Vectormath::Aos::Vector3 m_cameraPosition;
    Vectormath::Aos::Vector3 m_cameraTarget;
    Vectormath::Aos::Vector3 m_cameraDirection;
    Vectormath::Aos::Vector3 m_probeOffsets[PROBE_COUNT];
    float m_probeWeights[PROBE_COUNT] = {};
};

}  // namespace Zodiv::PPhysics
