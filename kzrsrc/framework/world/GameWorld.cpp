/*
 * Publishes the constructed game world in a static pointer that both accessors read; the physics
 * world is its member and ends with it.
 */
#include "GameWorld.h"

#include "Physics/ZodivPhysicsCharacterController.h"
#include "Physics/ZodivPhysicsRigidBody.h"

namespace {

CGameWorld* s_gameWorld = nullptr;

}  // namespace

CGameWorld::CGameWorld() {
    m_camera.m_nearPlane = 0.1f;
    m_camera.m_farPlane = 10000.0f;
    m_camera.m_aspect = 1.0f;
    m_camera.m_FOV = 0.785398f;
    m_camera.updateProjectionMatrix();
    s_gameWorld = this;
}

CGameWorld::~CGameWorld() {
    m_shadowCasters.resize(0);
    m_physicsWorld.removeAllModels();
    m_physicsWorld.removeAllCharacterControllers();
    // If a later world has taken the pointer, it stays published.
    if (s_gameWorld == this) s_gameWorld = nullptr;
}

CGameWorld* GetGameWorld() {
    return s_gameWorld;
}

Zodiv::PPhysics::PPhysicsWorld* GetPhysicsWorld() {
    return s_gameWorld ? &s_gameWorld->m_physicsWorld : nullptr;
}
