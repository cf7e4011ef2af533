// Ray and sphere casts against a known scene: the closest hit's point, normal
// and object, misses, collision-group filters, and the queues that the
// simulation thread runs after a step.
#include <iterator>
#include <string>
#include <vector>

#include "PhysicsTestSupport.h"
#include "TestSupport.h"

namespace physicstest {
namespace {

using Body = PPhysicsRigidBodyBase;

// Two walls along +x: the near one's face at x = 4.5, the far one's at 9.5.
class PhysicsCast : public PhysicsTest {
protected:
    void build(Stage& stage) {
        near = stage.box(Body::ZE_RIGIDBODYTYPE_STATIC, Vector3(5, 0, 0), Vector3(0.5f, 2, 2), 0.0f);
        far = stage.box(Body::ZE_RIGIDBODYTYPE_STATIC, Vector3(10, 0, 0), Vector3(0.5f, 2, 2), 0.0f);
        ASSERT_EQ(stage.result, PE_NOERR);
    }
    PPhysicsRigidBody* near = nullptr;
    PPhysicsRigidBody* far = nullptr;
};

void ExpectHit(const PRaycastResult& result, const PBase* object, const Vector3& point, const Vector3& normal) {
    EXPECT_EQ(result.m_collisionObject, object);
    EXPECT_EQ(result.m_collisionObjectClassDescriptor, GetTypeDescriptor<PPhysicsRigidBody>());
    EXPECT_NEAR(result.m_contactPoint.getX(), point.getX(), 1e-3f);
    EXPECT_NEAR(result.m_contactPoint.getY(), point.getY(), 1e-3f);
    EXPECT_NEAR(result.m_contactPoint.getZ(), point.getZ(), 1e-3f);
    EXPECT_EQ(result.m_contactPoint.getW(), 1.0f);
    EXPECT_NEAR(result.m_contactNormal.getX(), normal.getX(), 1e-4f);
    EXPECT_NEAR(result.m_contactNormal.getY(), normal.getY(), 1e-4f);
    EXPECT_NEAR(result.m_contactNormal.getZ(), normal.getZ(), 1e-4f);
    EXPECT_EQ(result.m_contactNormal.getW(), 0.0f);
}

TEST_F(PhysicsCast, TheClosestHitOfARayAndASphere) {
    Stage stage;
    build(stage);
    PRaycastResult result;
    ASSERT_TRUE(stage.world->castRay(Vector3(0, 0.5f, 0), Vector3(20, 0.5f, 0), &result, 15));
    ExpectHit(result, near, Vector3(4.5f, 0.5f, 0), Vector3(-1, 0, 0));
    // From beyond the near wall the far one is closest.
    ASSERT_TRUE(stage.world->castRay(Vector3(7, 0, 1), Vector3(20, 0, 1), &result, 15));
    ExpectHit(result, far, Vector3(9.5f, 0, 1), Vector3(-1, 0, 0));

    // The sphere's hit point is on the surface hit, not the sphere's centre.
    PPhysicsSphere sphere;
    sphere.m_radius = 0.5f;
    ASSERT_TRUE(stage.world->castSphere(&sphere, Vector3(0, 0, 0), Vector3(20, 0, 0), &result, 15));
    ExpectHit(result, near, Vector3(4.5f, 0, 0), Vector3(-1, 0, 0));

    // A miss writes the hit word and nothing else.
    result.m_contactPoint = Vector4(7, 8, 9, 1);
    EXPECT_FALSE(stage.world->castRay(Vector3(0, 5, 0), Vector3(0, 50, 0), &result, 15));
    EXPECT_EQ(result.m_contactPoint.getX(), 7.0f);
    EXPECT_EQ(result.m_contactPoint.getW(), 0.0f);
    EXPECT_EQ(result.m_collisionObject, near);
    result.m_contactPoint.setW(1.0f);
    EXPECT_FALSE(stage.world->castSphere(&sphere, Vector3(0, 5, 0), Vector3(0, 50, 0), &result, 15));
    EXPECT_EQ(result.m_contactPoint.getW(), 0.0f);

    // A world without its Bullet world misses and leaves the result alone.
    PPhysicsWorld empty;
    result.m_contactPoint.setW(1.0f);
    EXPECT_FALSE(empty.castRay(Vector3(0, 0, 0), Vector3(20, 0, 0), &result, 15));
    EXPECT_EQ(result.m_contactPoint.getW(), 1.0f);
}

TEST_F(PhysicsCast, AWorldOfManyBodiesAnswersAsAWorldOfFew) {
    // A few bodies are each tested in turn, many through Bullet's tree of
    // boxes: the same rays meet the same points either way.
    Stage stage;
    build(stage);
    PPhysicsRigidBody* moving = stage.box(Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(2, 10, 0), Vector3(0.5f));
    struct Ray {
        Vector3 from, to;
    };
    const Ray rays[] = {{Vector3(0, 0.5f, 0), Vector3(20, 0.5f, 0)},  {Vector3(7, 0, 1), Vector3(20, 0, 1)},
                        {Vector3(2, 20, 0), Vector3(2, 0, 0)},        {Vector3(20, 1, -1), Vector3(0, 1, 1)},
                        {Vector3(0, 5, 0), Vector3(0, 50, 0)},        {Vector3(4.5f, -3, 0), Vector3(4.5f, 3, 0)},
                        {Vector3(-1, 1.9f, 1.9f), Vector3(30, 1.9f, 1.9f)}};
    std::vector<PRaycastResult> few;
    for (const Ray& r : rays) {
        PRaycastResult result;
        stage.world->castRay(r.from, r.to, &result, 15);
        few.push_back(result);
    }
    for (int32_t i = 0; i < 40; ++i)
        stage.box(Body::ZE_RIGIDBODYTYPE_STATIC, Vector3(float(i) * 3.0f, 500, 0), Vector3(1), 0.0f);
    ASSERT_EQ(stage.result, PE_NOERR);
    for (size_t i = 0; i < std::size(rays); ++i) {
        SCOPED_TRACE(i);
        PRaycastResult result;
        stage.world->castRay(rays[i].from, rays[i].to, &result, 15);
        EXPECT_EQ(result.m_contactPoint.getW(), few[i].m_contactPoint.getW());
        if (few[i].m_contactPoint.getW() == 0.0f) continue;
        EXPECT_EQ(result.m_collisionObject, few[i].m_collisionObject);
        ExpectHit(result, few[i].m_collisionObject, few[i].m_contactPoint.getXYZ(), few[i].m_contactNormal.getXYZ());
    }
    EXPECT_NE(few[2].m_collisionObject, nullptr);
    EXPECT_EQ(few[2].m_collisionObject, moving);
}

TEST_F(PhysicsCast, AHitListOfBodiesOtherThanMeshesEndsAtTheFirst) {
    // A cast from inside a box answers otherwise than from before it: the
    // list looks no further than the first box.
    Stage stage;
    build(stage);
    PRayHit hits[4];
    bool complete = false;
    const uint32_t count =
        stage.world->castRayHits(Vector3(0, 0.5f, 0), Vector3(20, 0.5f, 0), 15, nullptr, nullptr, hits, 4, &complete);
    ASSERT_EQ(count, 1u);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(hits[0].m_final);
    EXPECT_FALSE(hits[0].m_onMesh);
    EXPECT_NEAR(hits[0].m_fraction, 4.5f / 20.0f, 1e-5f);
    ExpectHit(hits[0].m_result, near, Vector3(4.5f, 0.5f, 0), Vector3(-1, 0, 0));
    // Another group passes the walls by; no room or no Bullet world finds nothing.
    EXPECT_EQ(stage.world->castRayHits(Vector3(0, 0.5f, 0), Vector3(20, 0.5f, 0), Body::ZE_COLLISIONGROUP_STATIC,
                                       nullptr, nullptr, hits, 4, &complete),
              0u);
    EXPECT_EQ(stage.world->castRayHits(Vector3(0, 0.5f, 0), Vector3(20, 0.5f, 0), 15, nullptr, nullptr, hits, 0,
                                       &complete),
              0u);
    PPhysicsWorld empty;
    EXPECT_EQ(empty.castRayHits(Vector3(0, 0, 0), Vector3(20, 0, 0), 15, nullptr, nullptr, hits, 4, &complete), 0u);
    EXPECT_TRUE(complete);
}

TEST_F(PhysicsCast, ACastsGroupFiltersWhatItHits) {
    Stage stage;
    build(stage);
    PPhysicsRigidBody* moving = stage.box(Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(2, 10, 0), Vector3(0.5f));
    struct Case {
        int32_t group;
        const PBase* first;  // along the ray through the dynamic body and the wall; null: nothing
    };
    // Static bodies meet no static bodies; every group meets dynamic ones.
    const Case cases[] = {{15, moving},
                          {Body::ZE_COLLISIONGROUP_DYNAMIC, moving},
                          {Body::ZE_COLLISIONGROUP_STATIC, moving},
                          {Body::ZE_COLLISIONGROUP_CHARACTER, moving}};
    for (const Case& c : cases) {
        PRaycastResult result;
        EXPECT_TRUE(stage.world->castRay(Vector3(2, 20, 0), Vector3(2, 0, 0), &result, c.group)) << c.group;
        EXPECT_EQ(result.m_collisionObject, c.first) << c.group;
    }
    struct WallCase {
        int32_t group;
        bool hits;
    };
    const WallCase walls[] = {{15, true},
                              {Body::ZE_COLLISIONGROUP_DYNAMIC, true},
                              {Body::ZE_COLLISIONGROUP_STATIC, false},
                              {Body::ZE_COLLISIONGROUP_CHARACTER, true},
                              {Body::ZE_COLLISIONGROUP_LAYER0, true}};
    for (const WallCase& c : walls) {
        PRaycastResult result;
        EXPECT_EQ(stage.world->castRay(Vector3(0, 0, 0), Vector3(20, 0, 0), &result, c.group), c.hits) << c.group;
    }
    ASSERT_EQ(
        stage.world->disableCollisionBetweenGroups(Body::ZE_COLLISIONGROUP_LAYER0, Body::ZE_COLLISIONGROUP_STATIC),
        PE_NOERR);
    PRaycastResult result;
    EXPECT_FALSE(stage.world->castRay(Vector3(0, 0, 0), Vector3(20, 0, 0), &result, Body::ZE_COLLISIONGROUP_LAYER0));
}

TEST_F(PhysicsCast, ACharacterIsHitThroughItsGhostAndAnUnsupportedShapeMisses) {
    Stage stage;
    build(stage);
    auto character = std::make_unique<PPhysicsCharacterController>();
    character->m_startPosition = Vectormath::Aos::Point3(2, 0, 0);
    ASSERT_EQ(stage.world->addCharacterController(character.get()), PE_NOERR);
    PRaycastResult result;
    ASSERT_TRUE(stage.world->castRay(Vector3(0, 0, 0), Vector3(20, 0, 0), &result, 15));
    EXPECT_EQ(result.m_collisionObject, static_cast<PBase*>(character.get()));
    EXPECT_EQ(result.m_collisionObjectClassDescriptor, GetTypeDescriptor<PPhysicsCharacterController>());
    EXPECT_NEAR(result.m_contactPoint.getX(), 2.0f - 0.6f, 1e-2f);

    testsupport::CapturedOutput output;
    PPhysicsTaperedCapsule tapered;
    result.m_contactPoint.setW(1.0f);
    EXPECT_FALSE(stage.world->castSphere(&tapered, Vector3(0, 0, 0), Vector3(20, 0, 0), &result, 15));
    EXPECT_EQ(result.m_contactPoint.getW(), 1.0f);
    EXPECT_NE(output.take().find("WARNING: This shape is currently not supported by the physics engine.\n"),
              std::string::npos);
    stage.controllers.push_back(std::move(character));
}

TEST_F(PhysicsCast, QueuedRaysRunAfterTheNextStepAndAreReadInTheFrameAfter) {
    Stage stage;
    build(stage);
    PPhysicsWorld& world = *stage.world;
    EXPECT_EQ(world.getRayCapacity(), 2500u);
    uint32_t index = 99;
    ASSERT_EQ(world.addAsyncRaycast(Vector3(0, 0, 0), Vector3(20, 0, 0), &index, 15), PE_NOERR);
    EXPECT_EQ(index, 0u);
    ASSERT_EQ(world.addAsyncRaycast(Vector3(0, 50, 0), Vector3(20, 50, 0), &index, 15), PE_NOERR);
    EXPECT_EQ(index, 1u);
    PRaycastResult result;
    EXPECT_FALSE(world.getAsyncRaycastResult(0, &result));  // not run yet

    Frame(world);  // the step runs the queue
    Settle(world);
    EXPECT_EQ(world.m_processedRayCount, 2u);
    EXPECT_EQ(world.m_queuedRayCount, 0u);
    ASSERT_TRUE(world.getAsyncRaycastResult(0, &result));
    ExpectHit(result, near, Vector3(4.5f, 0, 0), Vector3(-1, 0, 0));
    EXPECT_FALSE(world.getAsyncRaycastResult(1, &result));
    EXPECT_EQ(result.m_contactPoint.getW(), 1.0f);  // the copy reads as a hit word of 1; the answer says miss
    EXPECT_FALSE(world.getAsyncRaycastResult(2, &result));

    // New adds start again at 0; the last results stay until the next processing.
    ASSERT_EQ(world.addAsyncRaycast(Vector3(0, 50, 0), Vector3(20, 50, 0), &index, 15), PE_NOERR);
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(world.getAsyncRaycastResult(0, &result));

    // The 2501st ray of a frame grows the arrays to 5001 entries, results kept.
    for (uint32_t i = 1; i < 2501; ++i)
        ASSERT_EQ(world.addAsyncRaycast(Vector3(0, 0, 0), Vector3(20, 0, 0), &index, 15), PE_NOERR);
    EXPECT_EQ(index, 2500u);
    EXPECT_EQ(world.getRayCapacity(), 5001u);
    EXPECT_TRUE(world.getAsyncRaycastResult(0, &result));
    Frame(world);
    Settle(world);
    EXPECT_EQ(world.m_processedRayCount, 2501u);
    EXPECT_FALSE(world.getAsyncRaycastResult(0, &result));
    EXPECT_TRUE(world.getAsyncRaycastResult(2500, &result));
    EXPECT_FALSE(world.getAsyncRaycastResult(2501, &result));
}

TEST_F(PhysicsCast, AWorldWithoutBodiesAnswersItsQueuedCastsAsMissesEachFrame) {
    // No model was ever added: the world has no Bullet world to step, but
    // what is queued each frame is answered and the queues do not grow.
    PPhysicsWorld world;
    ASSERT_EQ(world.getBulletWorld(), nullptr);
    PPhysicsSphere sphere;
    sphere.m_radius = 0.5f;
    for (uint32_t frame = 0; frame < 50; ++frame) {
        SCOPED_TRACE(frame);
        const uint32_t parity = world.m_stepCount & 1;
        uint32_t index = 99;
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT_EQ(world.addAsyncRaycast(Vector3(0, 0, 0), Vector3(20, 0, 0), &index, 15), PE_NOERR);
            EXPECT_EQ(index, i);
        }
        ASSERT_EQ(world.addAsyncShapecast(&sphere, Vector3(0, 0, 0), Vector3(20, 0, 0), &index, 15), PE_NOERR);
        EXPECT_EQ(index, 0u);
        Frame(world);
        Settle(world);
        EXPECT_NE(world.m_stepCount & 1, parity) << "readers see their casts answered";
        EXPECT_EQ(world.m_queuedRayCount, 0u);
        EXPECT_EQ(world.m_processedRayCount, 3u);
        PRaycastResult result;
        for (uint32_t i = 0; i < 3; ++i) EXPECT_FALSE(world.getAsyncRaycastResult(i, &result)) << i;
        ASSERT_NE(world.getShapecastResult(0), nullptr);
        EXPECT_EQ(world.getShapecastResult(0)->m_contactPoint.getW(), 0.0f);
        EXPECT_EQ(world.m_shapeQueries[0].m_shape, nullptr) << "the copy deleted";
    }
    EXPECT_EQ(world.getRayCapacity(), 3u);
    EXPECT_EQ(world.getShapecastCapacity(), 1u);
    EXPECT_EQ(world.getBulletWorld(), nullptr) << "still nothing to step";

    // A result of an earlier hit does not answer for a later miss.
    world.m_rayResults[0].m_contactPoint.setW(1.0f);
    uint32_t index = 0;
    ASSERT_EQ(world.addAsyncRaycast(Vector3(0, 0, 0), Vector3(20, 0, 0), &index, 15), PE_NOERR);
    Frame(world);
    Settle(world);
    PRaycastResult result;
    EXPECT_FALSE(world.getAsyncRaycastResult(0, &result));
}

TEST_F(PhysicsCast, ReleasingTheBulletWorldDropsTheRaysItsQueueNoLongerHolds) {
    Stage stage;
    build(stage);
    PPhysicsWorld& world = *stage.world;
    uint32_t index = 0;
    ASSERT_EQ(world.addAsyncRaycast(Vector3(0, 0, 0), Vector3(20, 0, 0), &index, 15), PE_NOERR);
    Frame(world);
    Settle(world);
    ASSERT_EQ(world.m_processedRayCount, 1u);
    ASSERT_EQ(world.addAsyncRaycast(Vector3(0, 0, 0), Vector3(20, 0, 0), &index, 15), PE_NOERR);
    ASSERT_EQ(world.addAsyncRaycast(Vector3(0, 0, 0), Vector3(20, 0, 0), &index, 15), PE_NOERR);

    // The ray arrays are freed with the Bullet world: no count may name their entries.
    ASSERT_EQ(world.releaseBulletWorld(), PE_NOERR);
    EXPECT_EQ(world.getRayCapacity(), 0u);
    EXPECT_EQ(world.m_queuedRayCount, 0u);
    EXPECT_EQ(world.m_processedRayCount, 0u);
    PRaycastResult result;
    EXPECT_FALSE(world.getAsyncRaycastResult(0, &result));

    // A frame after it runs what is queued then, and an add starts at 0 in fresh room.
    Frame(world);
    Settle(world);
    ASSERT_EQ(world.addAsyncRaycast(Vector3(0, 0, 0), Vector3(20, 0, 0), &index, 15), PE_NOERR);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(world.getRayCapacity(), 1u);
    Frame(world);
    Settle(world);
    EXPECT_EQ(world.m_processedRayCount, 1u);
    EXPECT_FALSE(world.getAsyncRaycastResult(0, &result));
}

TEST_F(PhysicsCast, QueuedSphereCastsCopyTheirShapeAndGrowFromEmpty) {
    Stage stage;
    build(stage);
    PPhysicsWorld& world = *stage.world;
    EXPECT_EQ(world.getShapecastCapacity(), 0u);
    PPhysicsSphere sphere;
    sphere.m_radius = 0.5f;
    uint32_t index = 0;
    const uint32_t capacities[] = {1, 3, 3, 7};
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(world.addAsyncShapecast(&sphere, Vector3(0, float(i), 0), Vector3(20, float(i), 0), &index, 15),
                  PE_NOERR);
        EXPECT_EQ(index, i);
        EXPECT_EQ(world.getShapecastCapacity(), capacities[i]);
    }
    // The copy is the cast's own: the prototype may go.
    EXPECT_NE(world.m_shapeQueries[0].m_shape, &sphere);
    EXPECT_EQ(static_cast<PPhysicsSphere*>(world.m_shapeQueries[0].m_shape)->m_radius, 0.5f);
    // Kinds that cannot be queued are refused.
    PPhysicsPlane plane;
    EXPECT_EQ(world.addAsyncShapecast(&plane, Vector3(0), Vector3(1, 0, 0), &index, 15), PE_UNKNOWN_ERROR);
    PPhysicsTaperedCylinder tapered;
    EXPECT_EQ(world.addAsyncShapecast(&tapered, Vector3(0), Vector3(1, 0, 0), &index, 15), PE_UNKNOWN_ERROR);

    Frame(world);
    Settle(world);
    EXPECT_EQ(world.m_processedShapecastCount, 4u);
    EXPECT_EQ(world.m_shapeQueries[0].m_shape, nullptr);  // deleted after the processing
    const PRaycastResult* hit = world.getShapecastResult(1);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->m_collisionObject, near);
    EXPECT_NEAR(hit->m_contactPoint.getX(), 4.5f, 1e-3f);
    EXPECT_EQ(world.getShapecastResult(4), nullptr);
}

// A queued cast copies its shape by the shape's class: a stored m_type that
// names another kind neither picks the copy's class nor carries into it.
TEST_F(PhysicsCast, AQueuedShapeIsCopiedByItsClassNotByItsStoredKind) {
    PPhysicsWorld world;
    uint32_t index = 0;
    PPhysicsSphere sphere;
    sphere.m_radius = 0.5f;
    sphere.m_type = PSHAPE_MESH;
    ASSERT_EQ(world.addAsyncShapecast(&sphere, Vector3(0), Vector3(1, 0, 0), &index, 15), PE_NOERR);
    const auto* sphereCopy = dynamic_cast<const PPhysicsSphere*>(world.m_shapeQueries[index].m_shape);
    ASSERT_NE(sphereCopy, nullptr);
    EXPECT_EQ(sphereCopy->m_radius, 0.5f);
    EXPECT_EQ(sphereCopy->m_type, PSHAPE_SPHERE);

    PPhysicsBox box;
    box.m_halfExtents = Vector3(1, 2, 3);
    box.m_type = PSHAPE_SPHERE;
    ASSERT_EQ(world.addAsyncShapecast(&box, Vector3(0), Vector3(1, 0, 0), &index, 15), PE_NOERR);
    const auto* boxCopy = dynamic_cast<const PPhysicsBox*>(world.m_shapeQueries[index].m_shape);
    ASSERT_NE(boxCopy, nullptr);
    EXPECT_EQ(boxCopy->m_halfExtents.getY(), 2.0f);
    EXPECT_EQ(boxCopy->m_type, PSHAPE_BOX);

    // A kind that cannot be queued stays refused whatever it claims.
    PPhysicsPlane plane;
    plane.m_type = PSHAPE_BOX;
    EXPECT_EQ(world.addAsyncShapecast(&plane, Vector3(0), Vector3(1, 0, 0), &index, 15), PE_UNKNOWN_ERROR);
    EXPECT_EQ(world.m_queuedShapecastCount, 2u);
}

}  // namespace
}  // namespace physicstest
