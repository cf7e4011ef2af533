#pragma once
// Collision shapes: the parts a rigid body is made of, each placed by its own
// transform inside the body. Every kind comes in three layers: Base (what
// clusters store), Bullet (the Bullet shape it makes) and the final class.
// Only the Bullet and final layers of box, capsule, cylinder, plane, sphere
// and mesh have a Bullet form; every other shape is refused with a warning.
// A shape owns its Bullet shapes; never its material or its geometry.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivMatrix.h"
#include "ZodivReflect.h"

class btBoxShape;
class btBvhTriangleMeshShape;
class btCapsuleShape;
class btCollisionShape;
class btConvexHullShape;
class btCylinderShape;
class btSphereShape;
class btStaticPlaneShape;
class btTriangleIndexVertexArray;

namespace Zodiv::PGeometry {
class PShape;
}

namespace Zodiv::PPhysics {

class PPhysicsMaterial;
class PPhysicsRigidBodyBullet;

// Shape kinds (m_type).
enum PPhysicsShapeType : int32_t {
    PSHAPE_BOX = 0,
    PSHAPE_CAPSULE = 1,
    PSHAPE_CYLINDER = 2,
    PSHAPE_PLANE = 3,
    PSHAPE_SPHERE = 4,
    PSHAPE_TAPERED_CAPSULE = 5,
    PSHAPE_TAPERED_CYLINDER = 6,
    PSHAPE_MESH = 7,
    PSHAPE_GENERIC = 8,
};

class PPhysicsShapeBase : public PBase {
    ZODIV_CLASS(PPhysicsShapeBase);

public:
    explicit PPhysicsShapeBase(int32_t type = PSHAPE_GENERIC);
    PPhysicsShapeBase(const PPhysicsShapeBase&) = default;
    PPhysicsShapeBase& operator=(const PPhysicsShapeBase&) = default;

    // Makes sure the Bullet shape exists and adds it to the body's compound
    // with m_transform. Shapes without a Bullet form: the error of
    // createBulletShape, else 23.
    virtual PResult addToRigidBody(PPhysicsRigidBodyBullet* body);
    // Makes the Bullet shape once: 0, 9 data missing, 14 out of memory, 23
    // (with a warning) for a shape without a Bullet form.
    virtual PResult createBulletShape();
    // Deletes the Bullet shapes; a second release finds nothing.
    virtual void releaseBulletShape();
    virtual ~PPhysicsShapeBase();

    bool m_hollow = false;
    float m_mass = 0.0f;
    float m_density = 0.0f;
    PPhysicsMaterial* m_material = nullptr;
    PMatrix4x3 m_transform;
    Vectormath::Aos::Vector3 m_scale;
    int32_t m_type;
};

// The generic shape's Bullet layer: the Bullet shape that stands for the shape now.
class PPhysicsShapeBullet : public PPhysicsShapeBase {
    ZODIV_CLASS(PPhysicsShapeBullet);

public:
    explicit PPhysicsShapeBullet(int32_t type = PSHAPE_GENERIC) : PPhysicsShapeBase(type) {}
    // A copy makes Bullet shapes of its own on demand; an assignment keeps the target's.
    PPhysicsShapeBullet(const PPhysicsShapeBullet& other) : PPhysicsShapeBase(other) {}
    PPhysicsShapeBullet& operator=(const PPhysicsShapeBullet& other) {
        PPhysicsShapeBase::operator=(other);
        return *this;
    }

    btCollisionShape* getBulletShape() const { return m_bulletShape; }

    btCollisionShape* m_bulletShape = nullptr;
};

class PPhysicsShape : public PPhysicsShapeBullet {
    ZODIV_CLASS(PPhysicsShape);

public:
    explicit PPhysicsShape(int32_t type = PSHAPE_GENERIC) : PPhysicsShapeBullet(type) {}
};

// ---- Box ----

class PPhysicsBoxBase : public PPhysicsShape {
    ZODIV_CLASS(PPhysicsBoxBase);

public:
    PPhysicsBoxBase() : PPhysicsShape(PSHAPE_BOX), m_halfExtents(1.0f) {}

    Vectormath::Aos::Vector3 m_halfExtents;
};

class PPhysicsBoxBullet : public PPhysicsBoxBase {
    ZODIV_CLASS(PPhysicsBoxBullet);

public:
    PPhysicsBoxBullet() = default;
    PPhysicsBoxBullet(const PPhysicsBoxBullet& other) : PPhysicsBoxBase(other) {}
    PPhysicsBoxBullet& operator=(const PPhysicsBoxBullet& other) {
        PPhysicsBoxBase::operator=(other);
        return *this;
    }
    ~PPhysicsBoxBullet() override;

    PResult addToRigidBody(PPhysicsRigidBodyBullet* body) override;
    PResult createBulletShape() override;
    void releaseBulletShape() override;

    btBoxShape* m_box = nullptr;
};

class PPhysicsBox : public PPhysicsBoxBullet {
    ZODIV_CLASS(PPhysicsBox);
};

// ---- Cylinder (axis y); the second radius is stored, never used ----

class PPhysicsCylinderBase : public PPhysicsShape {
    ZODIV_CLASS(PPhysicsCylinderBase);

public:
    PPhysicsCylinderBase() : PPhysicsCylinderBase(PSHAPE_CYLINDER) {}

    float m_radiusArray[2] = {1.0f, 1.0f};
    float m_height = 2.0f;

protected:
    explicit PPhysicsCylinderBase(int32_t type) : PPhysicsShape(type) {}
};

class PPhysicsCylinderBullet : public PPhysicsCylinderBase {
    ZODIV_CLASS(PPhysicsCylinderBullet);

public:
    PPhysicsCylinderBullet() = default;
    PPhysicsCylinderBullet(const PPhysicsCylinderBullet& other) : PPhysicsCylinderBase(other) {}
    PPhysicsCylinderBullet& operator=(const PPhysicsCylinderBullet& other) {
        PPhysicsCylinderBase::operator=(other);
        return *this;
    }
    ~PPhysicsCylinderBullet() override;

    PResult addToRigidBody(PPhysicsRigidBodyBullet* body) override;
    PResult createBulletShape() override;
    void releaseBulletShape() override;

    btCylinderShape* m_cylinder = nullptr;

protected:
    explicit PPhysicsCylinderBullet(int32_t type) : PPhysicsCylinderBase(type) {}
};

class PPhysicsCylinder : public PPhysicsCylinderBullet {
    ZODIV_CLASS(PPhysicsCylinder);

public:
    PPhysicsCylinder() = default;

protected:
    explicit PPhysicsCylinder(int32_t type) : PPhysicsCylinderBullet(type) {}
};

// ---- Capsule: a cylinder class reflected as a direct child of PPhysicsShape.
// Its Base layer behaves as a cylinder; its Bullet layer makes a capsule ----

class PPhysicsCapsuleBase : public PPhysicsCylinder {
    ZODIV_CLASS(PPhysicsCapsuleBase);

public:
    PPhysicsCapsuleBase() : PPhysicsCylinder(PSHAPE_CAPSULE) {}
};

class PPhysicsCapsuleBullet : public PPhysicsCapsuleBase {
    ZODIV_CLASS(PPhysicsCapsuleBullet);

public:
    PPhysicsCapsuleBullet() = default;
    PPhysicsCapsuleBullet(const PPhysicsCapsuleBullet& other) : PPhysicsCapsuleBase(other) {}
    PPhysicsCapsuleBullet& operator=(const PPhysicsCapsuleBullet& other) {
        PPhysicsCapsuleBase::operator=(other);
        return *this;
    }
    ~PPhysicsCapsuleBullet() override;

    PResult addToRigidBody(PPhysicsRigidBodyBullet* body) override;
    PResult createBulletShape() override;
    void releaseBulletShape() override;

    btCapsuleShape* m_capsule = nullptr;
};

class PPhysicsCapsule : public PPhysicsCapsuleBullet {
    ZODIV_CLASS(PPhysicsCapsule);
};

// ---- Plane: makes its Bullet shape when added; never on a dynamic body ----

class PPhysicsPlaneBase : public PPhysicsShape {
    ZODIV_CLASS(PPhysicsPlaneBase);

public:
    PPhysicsPlaneBase() : PPhysicsShape(PSHAPE_PLANE), m_equationCoefficient(1.0f) {}

    Vectormath::Aos::Vector4 m_equationCoefficient;  // normal x, y, z and the plane constant
};

class PPhysicsPlaneBullet : public PPhysicsPlaneBase {
    ZODIV_CLASS(PPhysicsPlaneBullet);

public:
    PPhysicsPlaneBullet() = default;
    PPhysicsPlaneBullet(const PPhysicsPlaneBullet& other) : PPhysicsPlaneBase(other) {}
    PPhysicsPlaneBullet& operator=(const PPhysicsPlaneBullet& other) {
        PPhysicsPlaneBase::operator=(other);
        return *this;
    }
    ~PPhysicsPlaneBullet() override;

    PResult addToRigidBody(PPhysicsRigidBodyBullet* body) override;
    // 23 without a warning: the plane is made by addToRigidBody.
    PResult createBulletShape() override;
    void releaseBulletShape() override;

    btStaticPlaneShape* m_plane = nullptr;
};

class PPhysicsPlane : public PPhysicsPlaneBullet {
    ZODIV_CLASS(PPhysicsPlane);
};

// ---- Sphere ----

class PPhysicsSphereBase : public PPhysicsShape {
    ZODIV_CLASS(PPhysicsSphereBase);

public:
    PPhysicsSphereBase() : PPhysicsShape(PSHAPE_SPHERE) {}

    float m_radius = 1.0f;
};

class PPhysicsSphereBullet : public PPhysicsSphereBase {
    ZODIV_CLASS(PPhysicsSphereBullet);

public:
    PPhysicsSphereBullet() = default;
    PPhysicsSphereBullet(const PPhysicsSphereBullet& other) : PPhysicsSphereBase(other) {}
    PPhysicsSphereBullet& operator=(const PPhysicsSphereBullet& other) {
        PPhysicsSphereBase::operator=(other);
        return *this;
    }
    ~PPhysicsSphereBullet() override;

    PResult addToRigidBody(PPhysicsRigidBodyBullet* body) override;
    PResult createBulletShape() override;
    void releaseBulletShape() override;

    btSphereShape* m_sphere = nullptr;
};

class PPhysicsSphere : public PPhysicsSphereBullet {
    ZODIV_CLASS(PPhysicsSphere);
};

// ---- Tapered kinds: stored, never simulated ----

class PPhysicsTaperedCylinder : public PPhysicsShape {
    ZODIV_CLASS(PPhysicsTaperedCylinder);

public:
    PPhysicsTaperedCylinder() : PPhysicsTaperedCylinder(PSHAPE_TAPERED_CYLINDER) {}

    float m_upperRadiusArray[2] = {1.0f, 1.0f};
    float m_lowerRadiusArray[2] = {2.0f, 2.0f};
    float m_height = 3.0f;

protected:
    explicit PPhysicsTaperedCylinder(int32_t type) : PPhysicsShape(type) {}
};

class PPhysicsTaperedCapsule : public PPhysicsTaperedCylinder {
    ZODIV_CLASS(PPhysicsTaperedCapsule);

public:
    PPhysicsTaperedCapsule() : PPhysicsTaperedCylinder(PSHAPE_TAPERED_CAPSULE) {}
};

// ---- Mesh: a reduced convex hull on dynamic bodies, the triangles on static
// and kinematic ones ----

class PPhysicsMeshBase : public PPhysicsShape {
    ZODIV_CLASS(PPhysicsMeshBase);

public:
    PPhysicsMeshBase() : PPhysicsShape(PSHAPE_MESH) {}

    PGeometry::PShape* m_shape = nullptr;
};

class PPhysicsMeshBullet : public PPhysicsMeshBase {
    ZODIV_CLASS(PPhysicsMeshBullet);

public:
    PPhysicsMeshBullet() = default;
    PPhysicsMeshBullet(const PPhysicsMeshBullet& other) : PPhysicsMeshBase(other) {}
    PPhysicsMeshBullet& operator=(const PPhysicsMeshBullet& other) {
        PPhysicsMeshBase::operator=(other);
        return *this;
    }
    ~PPhysicsMeshBullet() override;

    PResult addToRigidBody(PPhysicsRigidBodyBullet* body) override;
    // The convex hull.
    PResult createBulletShape() override;
    void releaseBulletShape() override;

    btConvexHullShape* m_convexHull = nullptr;
    btBvhTriangleMeshShape* m_triangleMesh = nullptr;
    btTriangleIndexVertexArray* m_triangleArray = nullptr;
    // Positions decoded from the geometry; the triangle mesh reads them in place.
    PArray<float> m_positions;

private:
    PResult createTriangleMesh();
    const float* vertexPositions();
};

class PPhysicsMesh : public PPhysicsMeshBullet {
    ZODIV_CLASS(PPhysicsMesh);
};

}  // namespace Zodiv::PPhysics
