#pragma once
// A stage written by the stage writer, loaded and put into the game world's
// physics world with a running back end, as the field model does when the
// stage enters the scene; each body gets its attribute word.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../../duzidorodir/Physics/PhysicsTestSupport.h"
#include "GameWorld.h"
#include "RayTest.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "StageCollisionWriter.h"

namespace collisiontest {

using namespace Zodiv;
using namespace Zodiv::PPhysics;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

using physicstest::kFrame;
// Surfaces that every character's mask meets.
constexpr uint32_t kEveryone = COLL_ATTR_PLAYER | COLL_ATTR_NONE_PLAYER;

struct Surface {
    kzrtools::StageSurface m_shape;
    uint32_t m_attributes;
};

inline kzrtools::StageSurface Box(const Vector3& position, const Vector3& halfExtents) {
    kzrtools::StageSurface box;
    box.m_position = position;
    box.m_halfExtents = halfExtents;
    return box;
}

// The same box's closed sides as a triangle mesh, as a stage's walls are.
inline kzrtools::StageSurface MeshBox(const Vector3& position, const Vector3& halfExtents) {
    kzrtools::StageSurface box;
    box.m_position = position;
    for (int32_t i = 0; i < 8; ++i) {
        box.m_vertices.push_back((i & 1) != 0 ? halfExtents.getX() : -halfExtents.getX());
        box.m_vertices.push_back((i & 2) != 0 ? halfExtents.getY() : -halfExtents.getY());
        box.m_vertices.push_back((i & 4) != 0 ? halfExtents.getZ() : -halfExtents.getZ());
    }
    // Two triangles a face: -x, +x, -y, +y, -z, +z.
    const uint32_t faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& f : faces)
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) box.m_indices.push_back(f[i]);
    return box;
}

// The engine and a running back end as the physics suites have them; the
// stage and the game world are taken down before the back end stops.
class CollisionTest : public physicstest::PhysicsTest {
protected:
    void TearDown() override {
        if (m_gameWorld && m_gameWorld->m_physicsWorld.m_stepInFlight) {
            m_gameWorld->m_physicsWorld.m_stepInFlight = 0;
            m_gameWorld->m_physicsWorld.waitForSimulation();
        }
        m_gameWorld.reset();
        m_cluster.reset();
        physicstest::PhysicsTest::TearDown();
    }

    // The stage in the game world: body i is surface i.
    void LoadStage(const std::vector<Surface>& surfaces) {
        std::vector<kzrtools::StageSurface> shapes;
        for (const Surface& s : surfaces) shapes.push_back(s.m_shape);
        std::vector<uint8_t> file;
        ASSERT_EQ(kzrtools::WriteStageCollision(shapes, file), PE_NOERR);
        m_cluster = std::make_unique<PCluster>();
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *m_cluster), PE_NOERR);
        stream.close();
        PCluster* clusters[] = {m_cluster.get()};
        ASSERT_EQ(PFramework::ResolveLoadedClusters(clusters, 1), PE_NOERR);

        m_gameWorld = std::make_unique<CGameWorld>();
        PPhysicsModel* model = nullptr;
        for (PInstanceList* l = m_cluster->firstInstanceList(); l; l = m_cluster->nextInstanceList(l))
            if (l->m_classDescriptor == GetTypeDescriptor<PPhysicsModel>() && l->m_count == 1)
                model = reinterpret_cast<PPhysicsModel*>(static_cast<uint8_t*>(l->objectAtIndex(0)) -
                                                         l->m_classDescriptor->m_offsetToBase);
        ASSERT_NE(model, nullptr);
        size_t i = 0;
        for (PPhysicsRigidBody* body = model->m_rigidBodies; body; body = body->m_next, ++i) {
            ASSERT_LT(i, surfaces.size());
            body->m_gameAttributes = surfaces[i].m_attributes << 16 | 8;
            m_bodies.push_back(body);
        }
        ASSERT_EQ(m_bodies.size(), surfaces.size());
        ASSERT_EQ(world().addModel(model), PE_NOERR);
    }

    PPhysicsWorld& world() { return m_gameWorld->m_physicsWorld; }

    // One whole simulation step, as the update phase starts it and waits for it.
    void Step() {
        world().m_stepInFlight = 1;
        ASSERT_EQ(world().beginStep(kFrame, kFrame), PE_NOERR);
        world().m_stepInFlight = 0;
        ASSERT_EQ(world().waitForSimulation(), PE_NOERR);
        ASSERT_EQ(world().applySimulationResults(), PE_NOERR);
    }

    std::unique_ptr<PCluster> m_cluster;
    std::unique_ptr<CGameWorld> m_gameWorld;
    std::vector<PPhysicsRigidBody*> m_bodies;
};

inline void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-2f) {
    EXPECT_NEAR(actual.getX(), expected.getX(), tolerance);
    EXPECT_NEAR(actual.getY(), expected.getY(), tolerance);
    EXPECT_NEAR(actual.getZ(), expected.getZ(), tolerance);
}

}  // namespace collisiontest
