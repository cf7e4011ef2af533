// Collision shapes: their kinds and defaults, their Bullet forms and sizes,
// the kinds refused with their warning, meshes as hulls and as triangles,
// and the body's scale on its shapes.
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <functional>
#include <string>

#include "Geometry/ZodivShape.h"
#include "BulletAllocationFailure.h"
#include "PhysicsTestSupport.h"
#include "TestSupport.h"

namespace physicstest {
namespace {

using Body = PPhysicsRigidBodyBase;

const char kWarning[] = "WARNING: This shape is currently not supported by the physics engine.\n";

class PhysicsShape : public PhysicsTest {};

TEST_F(PhysicsShape, DefaultsAndKinds) {
    PPhysicsBox box;
    EXPECT_EQ(box.m_type, PSHAPE_BOX);
    EXPECT_EQ(box.m_halfExtents.getY(), 1.0f);
    EXPECT_EQ(box.m_mass, 0.0f);
    EXPECT_EQ(box.m_scale.getZ(), 1.0f);
    EXPECT_EQ(box.m_material, nullptr);
    EXPECT_EQ(box.m_transform.toMatrix4().getCol0().getX(), 1.0f);
    PPhysicsCapsule capsule;
    EXPECT_EQ(capsule.m_type, PSHAPE_CAPSULE);
    EXPECT_EQ(capsule.m_radiusArray[0], 1.0f);
    EXPECT_EQ(capsule.m_radiusArray[1], 1.0f);
    EXPECT_EQ(capsule.m_height, 2.0f);
    PPhysicsTaperedCapsule tapered;
    EXPECT_EQ(tapered.m_type, PSHAPE_TAPERED_CAPSULE);
    EXPECT_EQ(tapered.m_upperRadiusArray[1], 1.0f);
    EXPECT_EQ(tapered.m_lowerRadiusArray[0], 2.0f);
    EXPECT_EQ(tapered.m_height, 3.0f);
    EXPECT_EQ(PPhysicsTaperedCylinder().m_type, PSHAPE_TAPERED_CYLINDER);
    EXPECT_EQ(PPhysicsPlane().m_equationCoefficient.getW(), 1.0f);
    EXPECT_EQ(PPhysicsPlane().m_type, PSHAPE_PLANE);
    EXPECT_EQ(PPhysicsSphere().m_radius, 1.0f);
    EXPECT_EQ(PPhysicsMesh().m_type, PSHAPE_MESH);
    EXPECT_EQ(PPhysicsShape().m_type, PSHAPE_GENERIC);
    EXPECT_EQ(PPhysicsCylinder().m_type, PSHAPE_CYLINDER);
    // The capsule is reflected as a child of PPhysicsShape with members of its own.
    PClassDescriptor* capsuleBase = GetTypeDescriptor<PPhysicsCapsuleBase>();
    EXPECT_EQ(capsuleBase->getParent(), GetTypeDescriptor<PPhysicsShape>());
    EXPECT_NE(capsuleBase->findDataMember("m_radiusArray"), nullptr);
    EXPECT_EQ(capsuleBase->findDataMember("m_radiusArray")->m_classDescriptor, capsuleBase);
}

TEST_F(PhysicsShape, BulletFormsTakeTheirSizes) {
    PPhysicsCylinder cylinder;
    cylinder.m_radiusArray[0] = 1.0f;
    cylinder.m_radiusArray[1] = 3.0f;  // stored, never used
    cylinder.m_height = 2.0f;
    ASSERT_EQ(cylinder.createBulletShape(), PE_NOERR);
    const btVector3 half = static_cast<btCylinderShape*>(cylinder.getBulletShape())->getHalfExtentsWithMargin();
    EXPECT_NEAR(half.x(), 1.0f, 1e-5f);
    EXPECT_NEAR(half.y(), 1.0f, 1e-5f);
    EXPECT_NEAR(half.z(), 1.0f, 1e-5f);

    // A capsule of radius 0.5 and height 1 is 2 tall overall.
    PPhysicsCapsule capsule;
    capsule.m_radiusArray[0] = 0.5f;
    capsule.m_height = 1.0f;
    ASSERT_EQ(capsule.createBulletShape(), PE_NOERR);
    const btCapsuleShape* bulletCapsule = static_cast<btCapsuleShape*>(capsule.getBulletShape());
    EXPECT_NEAR(2 * (bulletCapsule->getHalfHeight() + bulletCapsule->getRadius()), 2.0f, 1e-5f);
    EXPECT_EQ(bulletCapsule->getUpAxis(), 1);

    // The capsule's Base layer behaves as a cylinder.
    PPhysicsCapsuleBase asCylinder;
    ASSERT_EQ(asCylinder.createBulletShape(), PE_NOERR);
    EXPECT_EQ(asCylinder.getBulletShape()->getShapeType(), CYLINDER_SHAPE_PROXYTYPE);

    // A second create keeps the shape; releasing twice is harmless.
    PPhysicsSphere sphere;
    ASSERT_EQ(sphere.createBulletShape(), PE_NOERR);
    btCollisionShape* first = sphere.getBulletShape();
    ASSERT_EQ(sphere.createBulletShape(), PE_NOERR);
    EXPECT_EQ(sphere.getBulletShape(), first);
    sphere.releaseBulletShape();
    sphere.releaseBulletShape();
    EXPECT_EQ(sphere.getBulletShape(), nullptr);
    EXPECT_EQ(sphere.m_sphere, nullptr);
}

// A Bullet object the heap refuses is not constructed: the shape or the body
// reports 14, holds nothing, and is made once memory is there again.
TEST_F(PhysicsShape, ABulletObjectTheHeapRefusesIsReportedAndMadeLater) {
    struct Row {
        const char* name;
        size_t size;
        std::function<std::unique_ptr<PPhysicsShape>()> make;
    };
    const Row rows[] = {
        {"box", sizeof(btBoxShape), [] { return std::make_unique<PPhysicsBox>(); }},
        {"sphere", sizeof(btSphereShape), [] { return std::make_unique<PPhysicsSphere>(); }},
        {"capsule", sizeof(btCapsuleShape), [] { return std::make_unique<PPhysicsCapsule>(); }},
        {"cylinder", sizeof(btCylinderShape), [] { return std::make_unique<PPhysicsCylinder>(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<PPhysicsShape> shape = row.make();
        {
            RefusedBulletAllocation refuse(row.size);
            EXPECT_EQ(shape->createBulletShape(), PE_RESOURCE);
            EXPECT_EQ(RefusedBulletAllocation::refused(), 1);
            EXPECT_EQ(shape->getBulletShape(), nullptr);
        }
        EXPECT_EQ(shape->createBulletShape(), PE_NOERR);
        EXPECT_NE(shape->getBulletShape(), nullptr);
    }

    // The body's compound, then the body itself.
    PPhysicsMaterial material;
    for (size_t size : {sizeof(btCompoundShape), sizeof(btRigidBody)}) {
        SCOPED_TRACE(size);
        PPhysicsBox box;
        PPhysicsRigidBody body;
        body.m_shapes.append(&box);
        body.m_material = &material;
        {
            RefusedBulletAllocation refuse(size);
            EXPECT_EQ(body.createBulletBody(), PE_RESOURCE);
            EXPECT_EQ(RefusedBulletAllocation::refused(), 1);
            EXPECT_EQ(body.m_bulletBody, nullptr);
        }
        ASSERT_EQ(body.createBulletBody(), PE_NOERR);
        ASSERT_NE(body.m_bulletBody, nullptr);
        EXPECT_EQ(static_cast<btCompoundShape*>(body.m_bulletBody->getCollisionShape())->getNumChildShapes(), 1);
    }
}

struct Unsupported {
    const char* name;
    std::function<std::unique_ptr<PPhysicsShape>()> make;
};

TEST_F(PhysicsShape, KindsWithoutABulletFormAreRefusedWithTheirWarning) {
    const Unsupported kinds[] = {
        {"generic", [] { return std::make_unique<PPhysicsShape>(); }},
        {"box base", [] { return std::make_unique<PPhysicsBoxBase>(); }},
        {"sphere base", [] { return std::make_unique<PPhysicsSphereBase>(); }},
        {"cylinder base", [] { return std::make_unique<PPhysicsCylinderBase>(); }},
        {"plane base", [] { return std::make_unique<PPhysicsPlaneBase>(); }},
        {"mesh base", [] { return std::make_unique<PPhysicsMeshBase>(); }},
        {"tapered cylinder", [] { return std::make_unique<PPhysicsTaperedCylinder>(); }},
        {"tapered capsule", [] { return std::make_unique<PPhysicsTaperedCapsule>(); }},
    };
    for (const Unsupported& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Stage stage;
        testsupport::CapturedOutput output;
        std::unique_ptr<PPhysicsShape> shape = kind.make();
        PPhysicsRigidBody* body = stage.body(shape.get(), Body::ZE_RIGIDBODYTYPE_STATIC, Vector3(0), 0.0f);
        EXPECT_EQ(stage.result, PE_UNSUPPORTED);
        EXPECT_EQ(body->getBulletBody(), nullptr);
        EXPECT_EQ(output.take(), kWarning);
        EXPECT_EQ(shape->addToRigidBody(body), PE_UNSUPPORTED);
        stage.bodies.clear();
    }
    // The plane's Bullet layer makes its shape when added, and never on a dynamic body.
    Stage stage;
    testsupport::CapturedOutput output;
    PPhysicsPlane* plane = stage.shape<PPhysicsPlane>();
    EXPECT_EQ(plane->createBulletShape(), PE_UNSUPPORTED);
    stage.body(plane, Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(0));
    EXPECT_EQ(stage.result, PE_UNKNOWN_ERROR);
    EXPECT_EQ(output.take(), "");
}

// A V-shaped valley of two triangles: its lowest line is y = 0 at x = 0, its
// rim y = 1 at x = -1 and x = 1, from z = -1 to 1.
void MakeValley(PGeometry::PShape& shape, bool wideIndices) {
    const float positions[] = {-1, 1, -1, -1, 1, 1, 0, 0, -1, 0, 0, 1, 1, 1, -1, 1, 1, 1};
    const uint32_t narrow[] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    ASSERT_EQ(shape.setVertices(positions, 6, PGeometry::PSHAPE_FORMAT_FLOAT3), PE_NOERR);
    ASSERT_EQ(shape.setIndices(narrow, 12), PE_NOERR);
    if (wideIndices) {
        uint32_t wide[13];
        std::copy(narrow, narrow + 12, wide);
        wide[12] = 0;
        // One index above 65535 makes the shape keep 32-bit indices: the
        // valley is stored twice, the second copy never referenced.
        std::vector<float> many(3 * 70000, 0.0f);
        std::copy(positions, positions + 18, many.begin());
        ASSERT_EQ(shape.setVertices(many.data(), 70000, PGeometry::PSHAPE_FORMAT_FLOAT3), PE_NOERR);
        const uint32_t withFar[15] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 69999, 69998, 69997};
        ASSERT_EQ(shape.setIndices(withFar, 15), PE_NOERR);
        ASSERT_EQ(shape.getIndexFormat(), PGeometry::PSHAPE_FORMAT_INDEX32);
    }
}

TEST_F(PhysicsShape, AMeshIsItsHullOnADynamicBodyAndItsTrianglesOnAStaticOne) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32-bit indices" : "16-bit indices");
        Stage stage;
        PGeometry::PShape valley;
        MakeValley(valley, wide);
        PPhysicsMesh* asTriangles = stage.shape<PPhysicsMesh>();
        asTriangles->m_shape = &valley;
        PPhysicsMesh* asHull = stage.shape<PPhysicsMesh>();
        asHull->m_shape = &valley;
        PPhysicsRigidBody* ground = stage.body(asTriangles, Body::ZE_RIGIDBODYTYPE_STATIC, Vector3(0), 0.0f);
        PPhysicsRigidBody* lifted = stage.body(asHull, Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(10, 0, 0));
        ASSERT_EQ(stage.result, PE_NOERR);
        EXPECT_EQ(asTriangles->getBulletShape()->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);
        EXPECT_EQ(asHull->getBulletShape()->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
        EXPECT_EQ(asHull->m_convexHull->getMargin(), 0.0f);

        // Straight down into the middle: the triangles let the ray reach the
        // valley floor, the hull closes the valley at its rim.
        PRaycastResult result;
        ASSERT_TRUE(stage.world->castRay(Vector3(0, 5, 0), Vector3(0, -5, 0), &result, 15));
        EXPECT_EQ(result.m_collisionObject, ground);
        EXPECT_NEAR(result.m_contactPoint.getY(), 0.0f, 1e-3f);
        ASSERT_TRUE(stage.world->castRay(Vector3(10, 5, 0), Vector3(10, -5, 0), &result, 15));
        EXPECT_EQ(result.m_collisionObject, lifted);
        // The reduced hull keeps the full hull's collision margin.
        EXPECT_NEAR(result.m_contactPoint.getY(), 1.0f, 0.05f);
        stage.bodies.clear();
    }
}

// Positions stored as four floats are decoded once: the triangles keep
// reading them while the same mesh also becomes a hull.
TEST_F(PhysicsShape, DecodedPositionsServeTrianglesAndHullAlike) {
    Stage stage;
    PGeometry::PShape valley;
    const float positions[] = {-1, 1, -1, 9, -1, 1, 1, 9, 0, 0, -1, 9, 0, 0, 1, 9, 1, 1, -1, 9, 1, 1, 1, 9};
    const uint32_t indices[] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    ASSERT_EQ(valley.setVertices(positions, 6, 3), PE_NOERR);
    ASSERT_EQ(valley.setIndices(indices, 12), PE_NOERR);
    PPhysicsMesh* mesh = stage.shape<PPhysicsMesh>();
    mesh->m_shape = &valley;
    PPhysicsRigidBody* ground = stage.body(mesh, Body::ZE_RIGIDBODYTYPE_STATIC, Vector3(0), 0.0f);
    stage.body(mesh, Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(10, 0, 0));
    ASSERT_EQ(stage.result, PE_NOERR);
    // Still the positions the triangles were made from.
    EXPECT_EQ(mesh->m_triangleArray->getIndexedMeshArray()[0].m_vertexBase,
              reinterpret_cast<const unsigned char*>(mesh->m_positions.getData()));
    PRaycastResult result;
    ASSERT_TRUE(stage.world->castRay(Vector3(0.5f, 5, 0), Vector3(0.5f, -5, 0), &result, 15));
    EXPECT_EQ(result.m_collisionObject, ground);
    EXPECT_NEAR(result.m_contactPoint.getY(), 0.5f, 1e-3f);
    stage.bodies.clear();
}

TEST_F(PhysicsShape, AMeshWithoutUsableGeometryCannotJoinABody) {
    Stage stage;
    // No geometry; indices of no known width; an index outside the vertices.
    PPhysicsMesh* none = stage.shape<PPhysicsMesh>();
    stage.body(none, Body::ZE_RIGIDBODYTYPE_STATIC, Vector3(0), 0.0f);
    EXPECT_EQ(stage.result, PE_UNKNOWN_ERROR);

    PGeometry::PShape noIndices;
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(noIndices.setVertices(positions, 3, PGeometry::PSHAPE_FORMAT_FLOAT3), PE_NOERR);
    PPhysicsMesh* unindexed = stage.shape<PPhysicsMesh>();
    unindexed->m_shape = &noIndices;
    stage.body(unindexed, Body::ZE_RIGIDBODYTYPE_STATIC, Vector3(0), 0.0f);
    EXPECT_EQ(stage.result, PE_UNKNOWN_ERROR);
    // As a hull it needs no indices.
    stage.body(unindexed, Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(0));
    EXPECT_EQ(stage.result, PE_NOERR);

    PGeometry::PShape outside;
    const uint32_t indices[3] = {0, 1, 7};
    ASSERT_EQ(outside.setVertices(positions, 3, PGeometry::PSHAPE_FORMAT_FLOAT3), PE_NOERR);
    ASSERT_EQ(outside.setIndices(indices, 3), PE_NOERR);
    PPhysicsMesh* pointsOut = stage.shape<PPhysicsMesh>();
    pointsOut->m_shape = &outside;
    stage.body(pointsOut, Body::ZE_RIGIDBODYTYPE_KINEMATIC, Vector3(0), 0.0f);
    EXPECT_EQ(stage.result, PE_UNKNOWN_ERROR);
    stage.bodies.clear();
}

TEST_F(PhysicsShape, TheBodysScaleAndPlacementReachItsShapes) {
    Stage stage;
    PPhysicsSphere* sphere = stage.shape<PPhysicsSphere>();
    auto body = std::make_unique<PPhysicsRigidBody>();
    body->m_shapes.append(sphere);
    body->m_material = &stage.material;
    body->m_scale = Vector3(2.0f);
    body->m_initialPosition = Vector3(0, 0, 0);
    PPhysicsModel model;
    model.addRigidBody(body.get());
    ASSERT_EQ(stage.world->addModel(&model), PE_NOERR);
    // A sphere of radius 1 on a body of scale 2 collides as one of radius 2.
    PRaycastResult result;
    ASSERT_TRUE(stage.world->castRay(Vector3(10, 0, 0), Vector3(0, 0, 0), &result, 15));
    EXPECT_NEAR(result.m_contactPoint.getX(), 2.0f, 1e-3f);

    // One shape lives inside the array field; a copy keeps its own.
    EXPECT_EQ(body->m_shapes.getCount(), 1u);
    EXPECT_EQ(body->m_shapes.getData(), body->m_shapes.inlineStorage());
    PPhysicsRigidBody copy(*body);
    EXPECT_EQ(copy.m_shapes.getData(), copy.m_shapes.inlineStorage());
    EXPECT_EQ(copy.m_shapes[0], sphere);
    EXPECT_EQ(copy.getBulletBody(), nullptr);
    copy.m_model = nullptr;
    body.reset();
}

}  // namespace
}  // namespace physicstest
