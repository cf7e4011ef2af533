#pragma once
// The application's block of game-wide engine objects: links to its light
// block and scene world, the physics world, the main camera, the frame's
// shadow casters and the shadow maps. The application owns the one
// instance; any task reaches it through GetGameWorld and GetPhysicsWorld.
#include "Physics/ZodivPhysicsWorld.h"
#include "Scene/ZodivCamera.h"
#include "ZodivArray.h"

namespace Zodiv {
class PWorld;
}
namespace Zodiv::PRendering {
struct PSceneWideSettings;
class PRenderTarget;
class PShadowCaster;
}

class CGameWorld {
public:
    // Becomes the one game world.
    CGameWorld();
    // Empties the shadow-caster list, takes every rigid body and then every
    // character controller out of the physics world, then destroys it.
    ~CGameWorld();
    CGameWorld(const CGameWorld&) = delete;
    CGameWorld& operator=(const CGameWorld&) = delete;

    // The application's light block (its scene-wide settings).
    Zodiv::PRendering::PSceneWideSettings* m_lightBlock = nullptr;
    Zodiv::PWorld* m_sceneWorld = nullptr;
    Zodiv::PPhysics::PPhysicsWorld m_physicsWorld;
    Zodiv::PCameraPerspective m_camera;
    // Filled by the render phase's visibility pass, emptied at exitScene.
    Zodiv::PArray<Zodiv::PRendering::PShadowCaster*> m_shadowCasters;
    // The shadow set-up's depth maps, one per split; they live in its cluster.
    Zodiv::PArray<Zodiv::PRendering::PRenderTarget*> m_shadowMaps;
};

// Null while no game world exists.
CGameWorld* GetGameWorld();
Zodiv::PPhysics::PPhysicsWorld* GetPhysicsWorld();
