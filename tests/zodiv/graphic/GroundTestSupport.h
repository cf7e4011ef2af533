#pragma once
// The ground effects' suites: the screen, a running physics back end and a
// stage of collision surfaces in a game world, stepped as the update phase
// steps it, with the screen effects up and a camera looking straight down
// from 80 above (world x to the right, -z up the screen, 100 units from the
// middle to the top).
#include <memory>
#include <utility>
#include <vector>

#include "CPostProcessCtrl.h"
#include "EffectTextureSupport.h"
#include "GameWorld.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ScreenEffects.h"
#include "Serialization/ZodivAssetReference.h"
#include "StageCollisionWriter.h"

namespace graphictest {

class GroundScreen : public Screen {
protected:
    static constexpr float GROUND_FRAME = 1.0f / 60.0f;

    void SetUp() override {
        Zodiv::PPhysics::PPhysicsInterface* backEnd = Zodiv::PPhysics::PPhysicsInterface::GetInstance();
        Zodiv::PPhysics::PPhysicsInterfaceParameters parameters;
        parameters.m_asyncQueryCapacity = 2500;
        backEnd->m_asyncQueryCapacity = parameters.m_asyncQueryCapacity;
        backEnd->m_scriptScheduler = nullptr;
        ASSERT_EQ(backEnd->start(parameters), PE_NOERR);
        backEnd->m_initialized = 1;
        InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);

        Vectormath::Aos::Matrix4 placement = Vectormath::Aos::Matrix4::rotationX(-1.5707964f);
        placement.setTranslation(Vectormath::Aos::Vector3(0.0f, 80.0f, 0.0f));
        m_cameraPlacement.setMatrix(placement);
        m_camera.m_localToWorldMatrix = &m_cameraPlacement;
        m_camera.m_height = 100.0f;
        m_camera.m_aspect = float(WIDTH) / float(HEIGHT);
        m_camera.m_farPlane = 100.0f;
        m_camera.updateProjectionMatrix();
        m_camera.updateViewMatrices();
    }
    void TearDown() override {
        if (m_gameWorld && m_gameWorld->m_physicsWorld.m_stepInFlight) {
            m_gameWorld->m_physicsWorld.m_stepInFlight = 0;
            m_gameWorld->m_physicsWorld.waitForSimulation();
        }
        TermScreenEffects();
        m_gameWorld.reset();
        m_cluster.reset();
        m_camera.m_localToWorldMatrix = nullptr;
        Zodiv::PPhysics::PPhysicsInterface* backEnd = Zodiv::PPhysics::PPhysicsInterface::GetInstance();
        EXPECT_EQ(backEnd->stop(), PE_NOERR);
        backEnd->m_initialized = 0;
        backEnd->m_asyncQueryCapacity = 16;
    }

    // The stage in a game world: each surface a body with its attribute bits.
    void LoadStage(const std::vector<std::pair<kzrtools::StageSurface, uint32_t>>& surfaces) {
        std::vector<kzrtools::StageSurface> shapes;
        for (const auto& [shape, attributes] : surfaces) shapes.push_back(shape);
        std::vector<uint8_t> file;
        ASSERT_EQ(kzrtools::WriteStageCollision(shapes, file), PE_NOERR);
        m_cluster = std::make_unique<PCluster>();
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *m_cluster), PE_NOERR);
        stream.close();
        PCluster* clusters[] = {m_cluster.get()};
        ASSERT_EQ(PFramework::ResolveLoadedClusters(clusters, 1), PE_NOERR);
        m_gameWorld = std::make_unique<CGameWorld>();
        Zodiv::PPhysics::PPhysicsModel* model = nullptr;
        for (PInstanceList* l = m_cluster->firstInstanceList(); l; l = m_cluster->nextInstanceList(l))
            if (l->m_classDescriptor == GetTypeDescriptor<Zodiv::PPhysics::PPhysicsModel>() && l->m_count == 1)
                model = reinterpret_cast<Zodiv::PPhysics::PPhysicsModel*>(static_cast<uint8_t*>(l->objectAtIndex(0)) -
                                                                          l->m_classDescriptor->m_offsetToBase);
        ASSERT_NE(model, nullptr);
        size_t i = 0;
        for (Zodiv::PPhysics::PPhysicsRigidBody* body = model->m_rigidBodies; body; body = body->m_next, ++i) {
            ASSERT_LT(i, surfaces.size());
            body->m_gameAttributes = surfaces[i].second << 16 | 8;
        }
        ASSERT_EQ(m_gameWorld->m_physicsWorld.addModel(model), PE_NOERR);
    }

    // One physics step, as the update phase starts it and waits for it.
    void PhysicsStep() {
        Zodiv::PPhysics::PPhysicsWorld& world = m_gameWorld->m_physicsWorld;
        world.m_stepInFlight = 1;
        ASSERT_EQ(world.beginStep(GROUND_FRAME, GROUND_FRAME), PE_NOERR);
        world.m_stepInFlight = 0;
        ASSERT_EQ(world.waitForSimulation(), PE_NOERR);
        ASSERT_EQ(world.applySimulationResults(), PE_NOERR);
    }

    // One frame of the screen effects, one effect frame long.
    static void EffectFrame() {
        testsupport::EventRecorder root;
        root.RunRoot(GROUND_FRAME);
        vor::zodiv::UpdateScreenEffects(GROUND_FRAME, false);
    }

    // The pixel over a point of the ground.
    static uint32_t Column(float x) {
        return uint32_t((x / (100.0f * float(WIDTH) / float(HEIGHT)) * 0.5f + 0.5f) * float(WIDTH));
    }
    static uint32_t Row(float z) { return uint32_t((0.5f + z / 100.0f * 0.5f) * float(HEIGHT)); }

    Zodiv::PWorldMatrix m_cameraPlacement;
    std::unique_ptr<PCluster> m_cluster;
    std::unique_ptr<CGameWorld> m_gameWorld;
};

}  // namespace graphictest
