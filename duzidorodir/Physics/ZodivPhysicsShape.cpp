// Collision shapes and their Bullet forms.
#include "Physics/ZodivPhysicsShape.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include "Geometry/ZodivShape.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "ZodivPhysicsBullet.h"
#include "ZodivPrint.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PPhysics {

using namespace PInternal;

// ---- Reflection: every member hidden from scripts ----

ZODIV_ABSTRACT_CLASS(PPhysicsShapeBase, PBase) {
    ZODIV_MEMBER(m_hollow, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_mass, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_density, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_material, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_transform, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_scale, PCLASSMEMBER_HIDDEN);
    ZODIV_ENUM_MEMBER(m_type, PSHAPE_GENERIC, PCLASSMEMBER_HIDDEN);
}
ZODIV_CONCRETE_CLASS(PPhysicsShapeBullet, PPhysicsShapeBase) {}
ZODIV_CONCRETE_CLASS(PPhysicsShape, PPhysicsShapeBullet) {}

// Shapes with a Bullet form are registered in three steps: the Base class has the data members,
// the Bullet class builds and frees the Bullet shape, and the last class registers nothing more.
ZODIV_CONCRETE_CLASS(PPhysicsBoxBase, PPhysicsShape) {
    ZODIV_MEMBER(m_halfExtents, PCLASSMEMBER_HIDDEN);
}
ZODIV_CONCRETE_CLASS(PPhysicsBoxBullet, PPhysicsBoxBase) {}
ZODIV_CONCRETE_CLASS(PPhysicsBox, PPhysicsBoxBullet) {}

ZODIV_CONCRETE_CLASS(PPhysicsCylinderBase, PPhysicsShape) {
    ZODIV_MEMBER(m_radiusArray, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_height, PCLASSMEMBER_HIDDEN);
}
ZODIV_CONCRETE_CLASS(PPhysicsCylinderBullet, PPhysicsCylinderBase) {}
ZODIV_CONCRETE_CLASS(PPhysicsCylinder, PPhysicsCylinderBullet) {}

// The capsule declares the cylinder's two members again, as a direct child of PPhysicsShape.
ZODIV_CONCRETE_CLASS(PPhysicsCapsuleBase, PPhysicsShape) {
    ZODIV_MEMBER(m_radiusArray, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_height, PCLASSMEMBER_HIDDEN);
}
ZODIV_CONCRETE_CLASS(PPhysicsCapsuleBullet, PPhysicsCapsuleBase) {}
ZODIV_CONCRETE_CLASS(PPhysicsCapsule, PPhysicsCapsuleBullet) {}

ZODIV_CONCRETE_CLASS(PPhysicsPlaneBase, PPhysicsShape) {
    ZODIV_MEMBER(m_equationCoefficient, PCLASSMEMBER_HIDDEN);
}
ZODIV_CONCRETE_CLASS(PPhysicsPlaneBullet, PPhysicsPlaneBase) {}
ZODIV_CONCRETE_CLASS(PPhysicsPlane, PPhysicsPlaneBullet) {}

ZODIV_CONCRETE_CLASS(PPhysicsSphereBase, PPhysicsShape) {
    ZODIV_MEMBER(m_radius, PCLASSMEMBER_HIDDEN);
}
ZODIV_CONCRETE_CLASS(PPhysicsSphereBullet, PPhysicsSphereBase) {}
ZODIV_CONCRETE_CLASS(PPhysicsSphere, PPhysicsSphereBullet) {}

// This one and the tapered capsule derive straight from PPhysicsShape, with no Bullet class
// between that would build a form.
ZODIV_CONCRETE_CLASS(PPhysicsTaperedCylinder, PPhysicsShape) {
    ZODIV_MEMBER(m_upperRadiusArray, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_lowerRadiusArray, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_height, PCLASSMEMBER_HIDDEN);
}
ZODIV_CONCRETE_CLASS(PPhysicsTaperedCapsule, PPhysicsShape) {
    ZODIV_MEMBER(m_upperRadiusArray, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_lowerRadiusArray, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_height, PCLASSMEMBER_HIDDEN);
}

ZODIV_CONCRETE_CLASS(PPhysicsMeshBase, PPhysicsShape) {
    ZODIV_MEMBER(m_shape, PCLASSMEMBER_HIDDEN);
}
ZODIV_CONCRETE_CLASS(PPhysicsMeshBullet, PPhysicsMeshBase) {}
ZODIV_CONCRETE_CLASS(PPhysicsMesh, PPhysicsMeshBullet) {}

namespace {

// Adds the Bullet shape to the body's compound with the shape's transform,
// scaled by the shape's own scale when asked (the body rescales every child later).
PResult AddChild(const PPhysicsShapeBase& shape, btCollisionShape* bulletShape, PPhysicsRigidBodyBullet* body,
                 bool scaled) {
    // The compound must already be there, which is why createBulletBody makes it before it visits
    // the shapes.
    if (!body || !body->m_compoundShape) return PE_UNKNOWN_ERROR;
    if (scaled) bulletShape->setLocalScaling(ToBullet(shape.m_scale));
    // The compound stores the pointer and does not take ownership, so the shape object must keep
    // the Bullet shape for as long as the compound uses it.
    body->m_compoundShape->addChildShape(TransformFromMatrix(shape.m_transform), bulletShape);
    return PE_NOERR;
}

// A missing body counts as not dynamic; AddChild then refuses it.
bool IsDynamic(const PPhysicsRigidBodyBullet* body) {
    return body && body->m_rigidBodyType == PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_DYNAMIC;
}

// Takes the pointer by reference and clears it. A second release then does nothing, and the next
// createBulletShape sees null and builds again.
template <class T>
void DeleteBullet(T*& object) {
    delete object;
    object = nullptr;
}

}  // namespace

// ---- Shapes without a Bullet form ----

PPhysicsShapeBase::PPhysicsShapeBase(int32_t type) : m_transform(PMatrix4x3::identity()), m_scale(1.0f), m_type(type) {}

PPhysicsShapeBase::~PPhysicsShapeBase() = default;

// Fails in either case: a class that can build a Bullet shape but has no addToRigidBody of its own
// ends in PE_UNSUPPORTED.
PResult PPhysicsShapeBase::addToRigidBody(PPhysicsRigidBodyBullet*) {
    const PResult result = createBulletShape();
    return result != PE_NOERR ? result : PE_UNSUPPORTED;
}

PResult PPhysicsShapeBase::createBulletShape() {
    PrintTTY(PTTY_MESSAGE, "WARNING: This shape is currently not supported by the physics engine.\n");
    return PE_UNSUPPORTED;
}

// Empty because nothing is built at this level that would have to be freed.
void PPhysicsShapeBase::releaseBulletShape() {}

// ---- Box ----

PPhysicsBoxBullet::~PPhysicsBoxBullet() {
    DeleteBullet(m_box);
}

// Builds once and then reuses the box. The half extents are read only then, so a later change to
// them shows after releaseBulletShape and a new build.
PResult PPhysicsBoxBullet::createBulletShape() {
    if (!m_box) m_box = NewBulletObject<btBoxShape>(ToBullet(m_halfExtents));
    if (!m_box) return PE_RESOURCE;
    // m_bulletShape is a second pointer to the same object and owns nothing; only m_box is
    // deleted.
    m_bulletShape = m_box;
    return PE_NOERR;
}

PResult PPhysicsBoxBullet::addToRigidBody(PPhysicsRigidBodyBullet* body) {
    const PResult result = createBulletShape();
    return result != PE_NOERR ? result : AddChild(*this, m_box, body, true);
}

// Compounds that took this box still point to it, so no body may be using it any more. Both
// pointers are cleared together so that m_bulletShape does not point to a deleted box.
void PPhysicsBoxBullet::releaseBulletShape() {
    DeleteBullet(m_box);
    m_bulletShape = nullptr;
}

// ---- Cylinder ----

PPhysicsCylinderBullet::~PPhysicsCylinderBullet() {
    DeleteBullet(m_cylinder);
}

PResult PPhysicsCylinderBullet::createBulletShape() {
    if (!m_cylinder) {
        // Bullet wants half extents, with the axis along y: radius 0.5 and height 2 give (0.5, 1,
        // 0.5). Only the first radius is used.
        m_cylinder = NewBulletObject<btCylinderShape>(btVector3(m_radiusArray[0], m_height * 0.5f, m_radiusArray[0]));
    }
    if (!m_cylinder) return PE_RESOURCE;
    m_bulletShape = m_cylinder;
    return PE_NOERR;
}

PResult PPhysicsCylinderBullet::addToRigidBody(PPhysicsRigidBodyBullet* body) {
    // Named with its class, so the call is not virtual and it is m_cylinder that gets built,
    // whatever a derived class overrides.
    const PResult result = PPhysicsCylinderBullet::createBulletShape();
    return result != PE_NOERR ? result : AddChild(*this, m_cylinder, body, true);
}

void PPhysicsCylinderBullet::releaseBulletShape() {
    DeleteBullet(m_cylinder);
    m_bulletShape = nullptr;
}

// ---- Capsule: m_height is the distance between the two sphere centres ----

PPhysicsCapsuleBullet::~PPhysicsCapsuleBullet() {
    DeleteBullet(m_capsule);
}

PResult PPhysicsCapsuleBullet::createBulletShape() {
    // Bullet's capsule height also leaves out the round ends, so m_height goes in without
    // conversion. Radius 0.5 and height 1 make a capsule 2 units tall.
    if (!m_capsule) m_capsule = NewBulletObject<btCapsuleShape>(m_radiusArray[0], m_height);
    if (!m_capsule) return PE_RESOURCE;
    m_bulletShape = m_capsule;
    return PE_NOERR;
}

PResult PPhysicsCapsuleBullet::addToRigidBody(PPhysicsRigidBodyBullet* body) {
    const PResult result = createBulletShape();
    // The shape's scale is not set here; createBulletBody sets it on the child together with the
    // body's scale.
    return result != PE_NOERR ? result : AddChild(*this, m_capsule, body, false);
}

void PPhysicsCapsuleBullet::releaseBulletShape() {
    DeleteBullet(m_capsule);
    m_bulletShape = nullptr;
}

// ---- Plane ----

PPhysicsPlaneBullet::~PPhysicsPlaneBullet() {
    DeleteBullet(m_plane);
}

// A plane gets its Bullet form only on the way into a body, in addToRigidBody.
PResult PPhysicsPlaneBullet::createBulletShape() {
    return PE_UNSUPPORTED;
}

PResult PPhysicsPlaneBullet::addToRigidBody(PPhysicsRigidBodyBullet* body) {
    if (!m_plane) {
        const Vectormath::Aos::Vector4& e = m_equationCoefficient;
        // The first three coefficients are the normal and the fourth the distance along it: (0, 1,
        // 0, 2) is the plane y = 2.
        m_plane = NewBulletObject<btStaticPlaneShape>(btVector3(e.getX(), e.getY(), e.getZ()), e.getW());
        if (!m_plane) return PE_RESOURCE;
    }
    m_bulletShape = m_plane;
    // A plane is infinite: it can never move.
    if (IsDynamic(body)) return PE_UNKNOWN_ERROR;
    return AddChild(*this, m_plane, body, false);
}

void PPhysicsPlaneBullet::releaseBulletShape() {
    DeleteBullet(m_plane);
    m_bulletShape = nullptr;
}

// ---- Sphere ----

PPhysicsSphereBullet::~PPhysicsSphereBullet() {
    DeleteBullet(m_sphere);
}

// Reads the radius at the first build only, in the same way as the box reads its half extents.
PResult PPhysicsSphereBullet::createBulletShape() {
    if (!m_sphere) m_sphere = NewBulletObject<btSphereShape>(m_radius);
    if (!m_sphere) return PE_RESOURCE;
    m_bulletShape = m_sphere;
    return PE_NOERR;
}

PResult PPhysicsSphereBullet::addToRigidBody(PPhysicsRigidBodyBullet* body) {
    const PResult result = createBulletShape();
    return result != PE_NOERR ? result : AddChild(*this, m_sphere, body, true);
}

void PPhysicsSphereBullet::releaseBulletShape() {
    DeleteBullet(m_sphere);
    m_bulletShape = nullptr;
}

// ---- Mesh ----

PPhysicsMeshBullet::~PPhysicsMeshBullet() {
    // The triangle mesh reads through the triangle array, so it is deleted before it. The decoded
    // positions are a member and outlive both.
    DeleteBullet(m_convexHull);
    DeleteBullet(m_triangleMesh);
    DeleteBullet(m_triangleArray);
}

// Decoded once: the triangle mesh reads them in place while it lives.
const float* PPhysicsMeshBullet::vertexPositions() {
    if (!m_shape) return nullptr;
    // Three floats belong to each vertex, so 4 vertices need 12. Any other count is decoded again.
    // The product is taken in 64 bits so that a large vertex count cannot wrap.
    if (m_positions.getCount() != 0 && m_positions.getCount() == 3ull * m_shape->getVertexCount())
        return m_positions.getData();
    return m_shape->getVertexPositions(&m_positions);
}

// The full hull of every position, reduced by a shape hull to the vertices that matter.
PResult PPhysicsMeshBullet::createBulletShape() {
    if (m_convexHull) {
        m_bulletShape = m_convexHull;
        return PE_NOERR;
    }
    const float* positions = vertexPositions();
    // Positions that are not null also mean that m_shape is set, as vertexPositions returns null
    // without it.
    if (!positions || m_shape->getVertexCount() == 0) return PE_UNKNOWN_ERROR;
    btConvexHullShape* full =
        NewBulletObject<btConvexHullShape>(positions, int(m_shape->getVertexCount()), int(3 * sizeof(float)));
    if (!full) return PE_RESOURCE;
    // The reducer works on the full hull, so that one may only be deleted once the reduced
    // vertices have been copied into the new shape.
    btShapeHull reduced(full);
    reduced.buildHull(0.0f);
    // The reduced vertices are btVector3 values with a fourth component, so the stride is their
    // size and not the three floats used for the source positions.
    m_convexHull = NewBulletObject<btConvexHullShape>(reinterpret_cast<const btScalar*>(reduced.getVertexPointer()),
                                                      reduced.numVertices(), int(sizeof(btVector3)));
    delete full;
    if (!m_convexHull) return PE_RESOURCE;
    // Without a margin the hull keeps to its vertices and is not padded outwards by Bullet's
    // default.
    m_convexHull->setMargin(0.0f);
    m_bulletShape = m_convexHull;
    return PE_NOERR;
}

// The triangles, read in place by Bullet for as long as the mesh shape lives.
PResult PPhysicsMeshBullet::createTriangleMesh() {
    if (m_triangleMesh) return PE_NOERR;
    const float* positions = vertexPositions();
    if (!positions) return PE_UNKNOWN_ERROR;
    const uint32_t indexCount = m_shape->getIndexCount();
    const uint32_t vertexCount = m_shape->getVertexCount();
    const uint16_t* indices16 = m_shape->getIndices16();
    // The 32-bit indices are asked for only if there are no 16-bit ones, so exactly one of the two
    // pointers is used from here on.
    const uint32_t* indices32 = indices16 ? nullptr : m_shape->getIndices32(nullptr);
    if ((!indices16 && !indices32) || indexCount < 3) return PE_UNKNOWN_ERROR;
    // Bullet reads every vertex an index names: one outside the vertices is refused.
    for (uint32_t i = 0; i < indexCount; ++i)
        if ((indices16 ? indices16[i] : indices32[i]) >= vertexCount) return PE_UNKNOWN_ERROR;

    btIndexedMesh mesh;
    // Indices left over after the last full triangle are dropped: 7 indices make 2 triangles.
    mesh.m_numTriangles = int(indexCount / 3);
    mesh.m_triangleIndexBase = indices16 ? reinterpret_cast<const unsigned char*>(indices16)
                                         : reinterpret_cast<const unsigned char*>(indices32);
    // The stride is the bytes per triangle and not per index: 6 for 16-bit indices, 12 for 32-bit
    // ones.
    mesh.m_triangleIndexStride = indices16 ? 3 * sizeof(uint16_t) : 3 * sizeof(uint32_t);
    mesh.m_numVertices = int(vertexCount);
    mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(positions);
    mesh.m_vertexStride = 3 * sizeof(float);
    mesh.m_vertexType = PHY_FLOAT;
    mesh.m_indexType = indices16 ? PHY_SHORT : PHY_INTEGER;
    m_triangleArray = NewBulletObject<btTriangleIndexVertexArray>();
    if (!m_triangleArray) return PE_RESOURCE;
    // The array copies this description but not the data behind it, so indices and positions must
    // stay in place while the mesh shape lives.
    m_triangleArray->addIndexedMesh(mesh, mesh.m_indexType);
    // The two flags ask for compressed bounds and for the tree to be built at once, so the array
    // must already hold the mesh.
    m_triangleMesh = NewBulletObject<btBvhTriangleMeshShape>(m_triangleArray, true, true);
    if (!m_triangleMesh) {
        // Dropped as well, so that a later attempt does not overwrite the pointer and lose the
        // array.
        DeleteBullet(m_triangleArray);
        return PE_RESOURCE;
    }
    m_triangleMesh->setMargin(0.0f);
    return PE_NOERR;
}

// Bullet's triangle mesh shape is made for bodies that do not move under forces, so a dynamic body
// gets the convex hull and loses any hollows. One mesh can have both forms at once for different
// bodies; m_bulletShape then names the one used last.
PResult PPhysicsMeshBullet::addToRigidBody(PPhysicsRigidBodyBullet* body) {
    if (IsDynamic(body)) {
        const PResult result = createBulletShape();
        return result != PE_NOERR ? result : AddChild(*this, m_convexHull, body, true);
    }
    const PResult result = createTriangleMesh();
    if (result != PE_NOERR) return result;
    m_bulletShape = m_triangleMesh;
    return AddChild(*this, m_triangleMesh, body, true);
}

// Keeps the same order as the destructor: the mesh shape goes before the array it reads.
void PPhysicsMeshBullet::releaseBulletShape() {
    DeleteBullet(m_convexHull);
    DeleteBullet(m_triangleMesh);
    DeleteBullet(m_triangleArray);
    m_bulletShape = nullptr;
}

}  // namespace Zodiv::PPhysics
