// The physics classes as files and the engine see them: defaults, every
// class through a cluster in both byte orders, a loaded world that builds its
// Bullet side, the physics engine id of cluster headers, and the module's
// start-up (registrations and Bullet's heap).
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btAlignedAllocator.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Geometry/ZodivShape.h"
#include "Physics/ZodivPhysicsCharacterCamera.h"
#include "PhysicsTestSupport.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationClusterFormat.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "TestSupport.h"
#include "ZodivClusterWriter.h"
#include "ZodivMemory.h"
#include "ZodivNamespace.h"

namespace physicstest {
namespace {

using Body = PPhysicsRigidBodyBase;
using ClusterPtr = std::unique_ptr<PCluster>;

// Adds nothing to the shared fixture. It gives these unparameterised tests a suite name of their
// own, apart from the cluster tests below, which take a byte order.
class PhysicsClasses : public PhysicsTest {};

TEST_F(PhysicsClasses, DefaultsOfWorldBodyControllerCameraAndRecords) {
    PPhysicsWorld world;
    // The static mask has every bit of the sixteen but bit 1, and the character mask has bits 0
    // and 1 alone. The character test finds that same 3 as the filter mask on its ghost object's
    // broadphase handle, so changing this default also changes what a character meets.
    EXPECT_EQ(world.getCollisionMask(Body::ZE_COLLISIONGROUP_STATIC), 0xFFFD);
    EXPECT_EQ(world.getCollisionMask(Body::ZE_COLLISIONGROUP_CHARACTER), 0x0003);
    // Samples of groups without a row of their own: each answers the full mask, so it filters
    // nothing out.
    for (uint32_t group : {0u, 3u, 7u, 14u}) EXPECT_EQ(world.getCollisionMask(group), 0xFFFF) << group;
    EXPECT_FLOAT_EQ(world.m_gravity.getY(), -9.8f);
    EXPECT_EQ(world.m_worldMin.getX(), -5000.0f);
    EXPECT_EQ(world.m_worldMax.getZ(), 5000.0f);
    EXPECT_EQ(world.m_timeStep, 1.0f);

    PPhysicsRigidBody body;
    EXPECT_TRUE(body.m_enabled);
    EXPECT_EQ(body.m_rigidBodyType, Body::ZE_RIGIDBODYTYPE_STATIC);
    EXPECT_EQ(body.m_mass, 0.0f);
    EXPECT_EQ(body.m_collisionGroup, 15);
    EXPECT_EQ(body.m_model, nullptr);
    EXPECT_EQ(body.m_linearDamping, 0.5f);
    EXPECT_EQ(body.m_angularDamping, 0.5f);
    EXPECT_EQ(body.m_initialOrientation.getW(), 1.0f);

    // The character's gravity is twice the world's.
    PPhysicsCharacterController controller;
    EXPECT_FLOAT_EQ(controller.m_gravity.getY(), 2 * world.m_gravity.getY());
    EXPECT_EQ(controller.m_velocity, 10.0f);
    EXPECT_EQ(controller.m_maxSlopeAngle, 60.0f);
    EXPECT_EQ(controller.m_height, 0.8f);
    EXPECT_EQ(controller.m_radius, 0.6f);
    EXPECT_EQ(controller.m_turnRate, 5.0f);
    // A fresh controller already has a proper affine render matrix, with 1 in the last lane of the
    // translation column, although the update on the next line is refused.
    EXPECT_EQ(controller.getRenderMatrix().getCol3().getW(), 1.0f);
    EXPECT_EQ(controller.update(kFrame, nullptr), PE_NOT_INITIALIZED);  // no Bullet objects yet

    PPhysicsCharacterCamera camera;
    EXPECT_EQ(camera.m_targetDistance, 4.0f);
    EXPECT_EQ(camera.getCameraDirection().getZ(), 1.0f);
    // Nothing called setWorld, so there is no world to probe and the update reports that instead
    // of placing the camera.
    EXPECT_EQ(camera.update(Vector3(0), Vector3(0, 0, 1), kFrame), PE_NOT_INITIALIZED);

    PPhysicsCallbackData data;
    EXPECT_EQ(data.m_collisionObjectA.m_object, nullptr);
    // An empty reference still names a class: the object is null while the descriptor is that of
    // PBase, so code reading the record can look at the type before it looks at the object.
    EXPECT_EQ(data.m_collisionObjectB.m_classDescriptor, GetTypeDescriptor<PBase>());
    // Only the low four flag bits are compared, so further flags on the descriptor do not matter
    // here. The flag belongs to the descriptor and not to the C++ type: the record above was
    // default-constructed without trouble.
    EXPECT_EQ(GetTypeDescriptor<PPhysicsCallbackData>()->getFlags() & 0xF,
              uint32_t(PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR));
    EXPECT_EQ(GetTypeDescriptor<PPhysicsInterface>()->getFlags() & 0xF, uint32_t(PClassDescriptor::FLAG_ABSTRACT));
    EXPECT_EQ(GetTypeDescriptor<PPhysicsShapeBase>()->getFlags() & 0xF, uint32_t(PClassDescriptor::FLAG_ABSTRACT));
}

TEST_F(PhysicsClasses, EveryClassIsRegisteredByNameInItsLayers) {
    // The lookup is by exact text, so the array type has to be spelled with the space and the star
    // as registered. Most kinds appear three times, as the plain class, its Base and its Bullet
    // layer, because each layer is a type a file can name.
    const char* names[] = {"PPhysicsBox",
                           "PPhysicsBoxBase",
                           "PPhysicsBoxBullet",
                           "PPhysicsCallbackData",
                           "PPhysicsCapsule",
                           "PPhysicsCapsuleBase",
                           "PPhysicsCapsuleBullet",
                           "PPhysicsCharacterCamera",
                           "PPhysicsCharacterController",
                           "PPhysicsCharacterControllerBase",
                           "PPhysicsCharacterControllerBullet",
                           "PPhysicsCylinder",
                           "PPhysicsCylinderBase",
                           "PPhysicsCylinderBullet",
                           "PPhysicsInterface",
                           "PPhysicsInterfaceBase",
                           "PPhysicsInterfaceBullet",
                           "PPhysicsMaterial",
                           "PPhysicsMesh",
                           "PPhysicsMeshBase",
                           "PPhysicsMeshBullet",
                           "PPhysicsModel",
                           "PPhysicsPlane",
                           "PPhysicsPlaneBase",
                           "PPhysicsPlaneBullet",
                           "PPhysicsRigidBody",
                           "PPhysicsRigidBodyBase",
                           "PPhysicsRigidBodyBullet",
                           "PPhysicsShape",
                           "PPhysicsShapeBase",
                           "PPhysicsShapeBullet",
                           "PPhysicsSphere",
                           "PPhysicsSphereBase",
                           "PPhysicsSphereBullet",
                           "PPhysicsTaperedCapsule",
                           "PPhysicsTaperedCylinder",
                           "PPhysicsWorld",
                           "PPhysicsWorldBase",
                           "PPhysicsWorldBullet",
                           "PRaycastResult",
                           "PSharray<PPhysicsShape *>",
                           "PShape"};
    for (const char* name : names) {
        PType* type = PType::FindType(name);
        // ASSERT rather than EXPECT here and on the next line, as each result is dereferenced
        // right after. The streamed name tells which entry of the table failed.
        ASSERT_NE(type, nullptr) << name;
        ASSERT_NE(type->asClassDescriptor(), nullptr) << name;
        EXPECT_TRUE(type->asClassDescriptor()->membersRegistered()) << name;
    }
    // Pointer equality: the lookup by name and the lookup by C++ type have to reach one and the
    // same descriptor, since other code compares descriptors by address, as FirstOf does below.
    EXPECT_EQ(PNamespace::GetGlobalNamespace()->getClassDescriptor("PPhysicsWorld"),
              GetTypeDescriptor<PPhysicsWorld>());
    // The chain runs from the plain class through Bullet to Base. ForEachPlainMember follows these
    // parent links, so a wrong parent would silently drop inherited members from the cluster
    // tests.
    EXPECT_EQ(GetTypeDescriptor<PPhysicsRigidBody>()->getParent(), GetTypeDescriptor<PPhysicsRigidBodyBullet>());
    EXPECT_EQ(GetTypeDescriptor<PPhysicsRigidBodyBullet>()->getParent(), GetTypeDescriptor<PPhysicsRigidBodyBase>());
    // Every physics member is hidden but the camera's tuning, the callback record's and the shape array's.
    EXPECT_NE(GetTypeDescriptor<PPhysicsRigidBodyBase>()->findDataMember("m_mass")->m_flags & PCLASSMEMBER_HIDDEN, 0u);
    EXPECT_EQ(
        GetTypeDescriptor<PPhysicsCharacterCamera>()->findDataMember("m_targetDistance")->m_flags & PCLASSMEMBER_HIDDEN,
        0u);
    EXPECT_EQ(GetTypeDescriptor<PPhysicsCallbackData>()->findDataMember("m_amount")->m_flags & PCLASSMEMBER_HIDDEN, 0u);
}

TEST_F(PhysicsClasses, BulletAllocatesFromTheEngineHeapWithTheAlignmentItAsksFor) {
    // The size of 100 is a multiple of neither alignment, so a good address cannot come from
    // rounding the size alone. The larger alignment is the stricter check: an address ending in
    // 0x50 divides by 16, yet leaves 16 over when divided by 64.
    for (int alignment : {16, 64}) {
        void* block = btAlignedAlloc(100, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % uintptr_t(alignment), 0u);
        // Only the engine heap's own blocks can go back through its free.
        FreeMemory(block);
    }
}

// ---- Clusters ----

// Plain reflected members of a class (and its reflected parents): numbers,
// truth values, fixed arrays of them and the vector-maths values.
bool IsPlain(const PClassDataMember* member) {
    // Pointers are left out because their value is an address, which differs between the original
    // and the loaded object. The comparison of array kinds relies on the order of the enumeration:
    // every kind numbered above the fixed array is refused.
    if (member->isPointer() || member->getArrayKind() > PARRAY_FIXED_SIZE) return false;
    const char* name = member->m_type->m_name;
    if (!member->m_type->asClassDescriptor()) return true;
    // Class-typed members are matched by name against this list. A member of a class that is not
    // in it is neither scrambled nor compared, so a new value type has to be added here before the
    // cluster tests cover it.
    for (const char* plain : {"Vector3", "Vector4", "Point3", "Quat", "PMatrix4", "PMatrix4x3"})
        if (std::strcmp(name, plain) == 0) return true;
    return false;
}

template <class F>
void ForEachPlainMember(PClassDescriptor* descriptor, F&& visit) {
    // Goes from the class itself up through its parents and stops before PBase, whose own members
    // are not visited. The null check ends the walk for a class whose chain does not reach PBase.
    for (PClassDescriptor* c = descriptor; c && c != GetTypeDescriptor<PBase>(); c = c->getParent())
        for (PClassDataMember* m = c->firstDataMember(); m; m = c->nextDataMember(m))
            if (IsPlain(m)) visit(m);
}

// Gives every plain member a value that is no default: floats and vectors a
// count, truth values their opposite, bytes a small number. Kinds keep theirs.
void Scramble(PClassDescriptor* descriptor, void* base) {
    // One counter runs through all members of the object, so neighbouring floats get different
    // values and two members swapped on loading show up. Quarters are exact in a float, which lets
    // the comparison be made on bytes.
    uint32_t n = 1;
    ForEachPlainMember(descriptor, [&](PClassDataMember* m) {
        // An arbitrary number may be no valid kind, so enumerations keep the value the constructor
        // gave them.
        if (m->m_flags & PCLASSMEMBER_ENUM) return;
        uint8_t* at = m->addressIn(base);
        // This is the size of one element; the fill below multiplies it by the count for a fixed
        // array.
        const uint32_t size = PClassDescriptor::memberStorageSize(m, nullptr);
        const uint32_t count = m->getArrayKind() == PARRAY_FIXED_SIZE ? m->asArray()->getCount(base) : 1;
        const char* type = m->m_type->m_name;
        // Asked before the test for one byte, because a bool is one byte too and may hold only 0
        // or 1, while the byte branch writes numbers up to 14.
        if (std::strcmp(type, "bool") == 0) {
            *at = *at ? 0 : 1;
        } else if (size == 1) {
            *at = uint8_t(n++ % 15);
        } else {
            // Floats throughout; a Vector3 or Point3 keeps its pad lane at 0.
            const bool padded = std::strcmp(type, "Vector3") == 0 || std::strcmp(type, "Point3") == 0;
            // Members that are not floats get float bit patterns as well, which does no harm since
            // only bytes are compared. With the counter at 5, a Vector3 becomes 1.25, 1.5, 1.75
            // and 0, and the counter stands at 8: the pad lane does not use up a number.
            float* f = reinterpret_cast<float*>(at);
            for (uint32_t i = 0; i < size * count / 4; ++i) f[i] = padded && i % 4 == 3 ? 0.0f : 0.25f * float(n++);
        }
    });
}

// Compares bytes without any tolerance, so a value has to come back bit for bit, also from a file
// in the other byte order. The bytes include the pad lane of a Vector3, which Scramble therefore
// sets to a known 0. The message names class and member, and checking goes on after a mismatch.
void ExpectSamePlainMembers(PClassDescriptor* descriptor, const void* expected, const void* actual) {
    ForEachPlainMember(descriptor, [&](PClassDataMember* m) {
        const uint32_t count = m->getArrayKind() == PARRAY_FIXED_SIZE ? m->asArray()->getCount(expected) : 1;
        const uint32_t bytes = PClassDescriptor::memberStorageSize(m, nullptr) * count;
        EXPECT_EQ(std::memcmp(m->addressIn(expected), m->addressIn(actual), bytes), 0)
            << descriptor->m_name << "::" << m->getName();
    });
}

// Loads in two steps: reading the cluster from memory, then resolving it, which is where links are
// followed and after-load work is done. A failed read returns at once and is never resolved. The
// caller's cluster is replaced first, so it is not null afterwards even when loading failed. Some
// callers pass a temporary file and go on using the cluster, so nothing in the cluster may point
// into these bytes.
PResult LoadAndFinish(const std::vector<uint8_t>& file, ClusterPtr& cluster) {
    cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    PResult result = PSerialization::PBinary::LoadCluster(stream, *cluster);
    stream.close();
    if (result != PE_NOERR) return result;
    // Passes the unique_ptr itself as an array of one cluster pointer. That rests on ClusterPtr
    // being nothing but its pointer, so a deleter with state would break this call.
    return PFramework::ResolveLoadedClusters(reinterpret_cast<PCluster* const*>(&cluster), 1);
}

// The base address of the first object of exactly that class.
void* FirstOf(PCluster& cluster, PClassDescriptor* descriptor, uint32_t* count = nullptr) {
    // Matches the descriptor exactly and does not accept a derived class. The test of every class
    // depends on it, as a base and the classes derived from it each have a list in the same file.
    // When no list matches, the result is null and the count is left as the caller set it.
    for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l))
        if (l->m_classDescriptor == descriptor) {
            if (count) *count = l->m_count;
            return l->objectAtIndex(0);
        }
    return nullptr;
}

template <class T>
T* FirstOf(PCluster& cluster, uint32_t* count = nullptr) {
    // The lists hold base addresses, which need not be where the object starts. With an offset of
    // 16, a base at 0x1010 belongs to an object at 0x1000. Null is passed on as it is, since
    // taking the offset from it would give a pointer that no longer tests as null.
    void* base = FirstOf(cluster, GetTypeDescriptor<T>(), count);
    return base ? reinterpret_cast<T*>(static_cast<uint8_t*>(base) - GetTypeDescriptor<T>()->m_offsetToBase) : nullptr;
}

// Hides the C++ type behind a descriptor and two functions, so that one table can hold unrelated
// classes. The address given to destroy has to be the one that make returned.
struct Concrete {
    PClassDescriptor* descriptor;
    std::function<void*()> make;  // a new object, its base address
    std::function<void(void*)> destroy;
};

template <class T>
Concrete Of() {
    // Both functions capture the descriptor pointer by value, so they still work after this
    // function has returned. One adds the offset to the base and the other takes it off again, so
    // delete sees the exact type and address that new produced.
    PClassDescriptor* d = GetTypeDescriptor<T>();
    return {d, [d] { return reinterpret_cast<uint8_t*>(new T()) + d->m_offsetToBase; },
            [d](void* base) { delete reinterpret_cast<T*>(static_cast<uint8_t*>(base) - d->m_offsetToBase); }};
}

// The parameter goes to the cluster writer: false writes the machine's own byte order, true the
// other one.
class PhysicsClusters : public PhysicsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PhysicsClusters, EveryClassLoadsWithItsMembers) {
    const Concrete classes[] = {
        Of<PPhysicsBox>(),
        Of<PPhysicsBoxBase>(),
        Of<PPhysicsBoxBullet>(),
        Of<PPhysicsCapsule>(),
        Of<PPhysicsCapsuleBase>(),
        Of<PPhysicsCapsuleBullet>(),
        Of<PPhysicsCylinder>(),
        Of<PPhysicsCylinderBase>(),
        Of<PPhysicsCylinderBullet>(),
        Of<PPhysicsPlane>(),
        Of<PPhysicsPlaneBase>(),
        Of<PPhysicsPlaneBullet>(),
        Of<PPhysicsSphere>(),
        Of<PPhysicsSphereBase>(),
        Of<PPhysicsSphereBullet>(),
        Of<PPhysicsMesh>(),
        Of<PPhysicsMeshBase>(),
        Of<PPhysicsMeshBullet>(),
        Of<PPhysicsShape>(),
        Of<PPhysicsShapeBullet>(),
        Of<PPhysicsTaperedCapsule>(),
        Of<PPhysicsTaperedCylinder>(),
        Of<PPhysicsMaterial>(),
        Of<PPhysicsModel>(),
        Of<PPhysicsRigidBody>(),
        Of<PPhysicsRigidBodyBase>(),
        Of<PPhysicsRigidBodyBullet>(),
        Of<PPhysicsCharacterController>(),
        Of<PPhysicsCharacterControllerBase>(),
        Of<PPhysicsCharacterControllerBullet>(),
        Of<PPhysicsCharacterCamera>(),
        Of<PRaycastResult>(),
        Of<PPhysicsCallbackData>(),
        Of<PPhysicsWorld>(),
        Of<PPhysicsWorldBase>(),
        Of<PPhysicsWorldBullet>(),
        Of<PPhysicsInterfaceBase>(),
        Of<PPhysicsInterfaceBullet>(),
        Of<PGeometry::PShape>(),
    };
    // Filled in the order of the table, so originals[i] always belongs to classes[i]. The objects
    // have to stay alive until the comparison is done, as they are the expected values.
    std::vector<void*> originals;
    zodivtools::PClusterWriter writer(GetParam());
    for (const Concrete& c : classes) {
        void* base = c.make();
        Scramble(c.descriptor, base);
        originals.push_back(base);
        // Each class gets a list of its own with one object, which is the one FirstOf finds again
        // after loading.
        writer.addInstanceList(c.descriptor, base, 1);
    }
    std::vector<uint8_t> file;
    ASSERT_EQ(writer.write(file), PE_NOERR);
    ClusterPtr cluster;
    // Catches what the loader prints, so that a failed load shows its reason in the test's
    // message.
    testsupport::CapturedOutput output;
    ASSERT_EQ(LoadAndFinish(file, cluster), PE_NOERR) << output.take();
    for (size_t i = 0; i < std::size(classes); ++i) {
        void* loaded = FirstOf(*cluster, classes[i].descriptor);
        ASSERT_NE(loaded, nullptr) << classes[i].descriptor->m_name;
        ExpectSamePlainMembers(classes[i].descriptor, originals[i], loaded);
    }
    // Loaded shapes work as made ones: the kind's own Bullet form.
    PPhysicsCylinder* cylinder = FirstOf<PPhysicsCylinder>(*cluster);
    ASSERT_EQ(cylinder->createBulletShape(), PE_NOERR);
    // Shows that the loaded object is a working PPhysicsCylinder and not just the right bytes: the
    // call reaches the cylinder's own way of making a shape.
    EXPECT_EQ(cylinder->getBulletShape()->getShapeType(), CYLINDER_SHAPE_PROXYTYPE);
    // The loaded cylinder belongs to the cluster, so its pointer must not be used after this line.
    cluster.reset();
    for (size_t i = 0; i < std::size(classes); ++i) classes[i].destroy(originals[i]);
}

// A world, a model, a dynamic body of two shapes (one with a material) and a
// static body of one plane: the pointers of a scene.
std::vector<uint8_t> WriteScene(bool otherByteOrder,
                                uint32_t engineId = PSerialization::PBinary::CLUSTER_PHYSICS_BULLET) {
    // None of these objects is linked to another in memory. The links are given to the writer as
    // list and index, and the function returns only the file's bytes, so the objects may go when
    // it ends.
    PPhysicsWorld world;
    PPhysicsModel model;
    PPhysicsRigidBody bodies[2];
    PPhysicsBox box;
    box.m_halfExtents = Vector3(0.5f);
    // The two masses, 2 here and 1 on the sphere, add up to the 3 that the loading test expects of
    // the body.
    box.m_mass = 2.0f;
    PPhysicsSphere sphere;
    sphere.m_radius = 0.25f;
    sphere.m_mass = 1.0f;
    // Half a unit up, the sphere of radius 0.25 reaches from 0.25 to 0.75 above the body's centre.
    // The lowest part of the body is thus still the box's face at -0.5, and it comes to rest with
    // its centre at 0.5 above the plane at y = 0.
    sphere.m_transform.setTranslation(Vector3(0, 0.5f, 0));
    PPhysicsPlane plane;
    plane.m_equationCoefficient = Vector4(0, 1, 0, 0);
    PPhysicsMaterial material;
    material.m_staticFriction = 0.7f;
    // The second body keeps the default type, which is static, as the plane needs.
    bodies[0].m_rigidBodyType = Body::ZE_RIGIDBODYTYPE_DYNAMIC;
    bodies[0].m_initialPosition = Vector3(0, 3, 0);
    PWorldMatrix target;

    zodivtools::PClusterWriter writer(otherByteOrder);
    writer.setPhysicsEngineID(engineId);
    const uint32_t worldList = writer.addInstanceList(GetTypeDescriptor<PPhysicsWorld>(), &world, 1);
    const uint32_t modelList = writer.addInstanceList(GetTypeDescriptor<PPhysicsModel>(), &model, 1);
    const uint32_t bodyList = writer.addInstanceList(GetTypeDescriptor<PPhysicsRigidBody>(), &bodies[0], 2);
    // Shapes are handed over by their base address, the one reflection counts member offsets from,
    // so the class's offset is added to the address of each. FirstOf takes the same offset off
    // after loading.
    const PClassDescriptor* boxClass = GetTypeDescriptor<PPhysicsBox>();
    const uint32_t boxList = writer.addInstanceList(GetTypeDescriptor<PPhysicsBox>(),
                                                    reinterpret_cast<uint8_t*>(&box) + boxClass->m_offsetToBase, 1);
    const PClassDescriptor* sphereClass = GetTypeDescriptor<PPhysicsSphere>();
    const uint32_t sphereList = writer.addInstanceList(
        GetTypeDescriptor<PPhysicsSphere>(), reinterpret_cast<uint8_t*>(&sphere) + sphereClass->m_offsetToBase, 1);
    const PClassDescriptor* planeClass = GetTypeDescriptor<PPhysicsPlane>();
    const uint32_t planeList = writer.addInstanceList(
        GetTypeDescriptor<PPhysicsPlane>(), reinterpret_cast<uint8_t*>(&plane) + planeClass->m_offsetToBase, 1);
    const uint32_t materialList = writer.addInstanceList(GetTypeDescriptor<PPhysicsMaterial>(), &material, 1);
    const uint32_t targetList = writer.addInstanceList(GetTypeDescriptor<PWorldMatrix>(), &target, 1);
    // These checks are EXPECT because ASSERT returns without a value, which a function returning a
    // vector does not allow. Links that go both ways are written from both sides: the world lists
    // the model and the model names the world.
    EXPECT_EQ(writer.addPointer(worldList, 0, "m_models", modelList, 0), PE_NOERR);
    EXPECT_EQ(writer.addPointer(modelList, 0, "m_world", worldList, 0), PE_NOERR);
    EXPECT_EQ(writer.addPointer(modelList, 0, "m_rigidBodies", bodyList, 0), PE_NOERR);
    EXPECT_EQ(writer.addPointer(bodyList, 0, "m_next", bodyList, 1), PE_NOERR);
    // Both bodies name the model whose list holds them. Leaving out either side would get the file
    // refused as corrupt, as the tests of disagreeing links show.
    for (uint32_t b = 0; b < 2; ++b) EXPECT_EQ(writer.addPointer(bodyList, b, "m_model", modelList, 0), PE_NOERR);
    EXPECT_EQ(writer.addPointer(bodyList, 0, "m_targetWorldMatrix", targetList, 0), PE_NOERR);
    // The array is given its length first, then its slots are filled; the last argument of
    // addPointer is the slot. The order decides the loaded order, box at 0 and sphere at 1.
    EXPECT_EQ(writer.addPointerArray(bodyList, 0, "m_shapes.m_u", 2), PE_NOERR);
    EXPECT_EQ(writer.addPointer(bodyList, 0, "m_shapes.m_u", boxList, 0, 0, 0), PE_NOERR);
    EXPECT_EQ(writer.addPointer(bodyList, 0, "m_shapes.m_u", sphereList, 0, 0, 1), PE_NOERR);
    EXPECT_EQ(writer.addPointerArray(bodyList, 1, "m_shapes.m_u", 1), PE_NOERR);
    EXPECT_EQ(writer.addPointer(bodyList, 1, "m_shapes.m_u", planeList, 0, 0, 0), PE_NOERR);
    // Only the sphere has a material and the box has none. The friction of 0.7 found on the loaded
    // dynamic body therefore proves that the search goes on past a first shape without one.
    EXPECT_EQ(writer.addPointer(sphereList, 0, "m_material", materialList, 0), PE_NOERR);
    EXPECT_EQ(writer.addPointer(bodyList, 1, "m_material", materialList, 0), PE_NOERR);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

// Nothing here calls for Bullet objects to be made: loading and resolving alone have to leave a
// world that can be stepped.
TEST_P(PhysicsClusters, ALoadedWorldBuildsItsBulletSideAndSimulates) {
    const std::vector<uint8_t> file = WriteScene(GetParam());
    ClusterPtr cluster;
    testsupport::CapturedOutput output;
    ASSERT_EQ(LoadAndFinish(file, cluster), PE_NOERR) << output.take();
    PPhysicsWorld* world = FirstOf<PPhysicsWorld>(*cluster);
    PPhysicsModel* model = FirstOf<PPhysicsModel>(*cluster);
    uint32_t count = 0;
    PPhysicsRigidBody* bodies = FirstOf<PPhysicsRigidBody>(*cluster, &count);
    // Stops the test when one is missing, since all three are dereferenced below.
    ASSERT_TRUE(world && model && bodies);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(world->m_models, model);
    EXPECT_EQ(bodies[0].m_shapes.getCount(), 2u);
    EXPECT_EQ(bodies[0].m_shapes[0], FirstOf<PPhysicsBox>(*cluster));
    EXPECT_EQ(bodies[0].m_shapes[1], FirstOf<PPhysicsSphere>(*cluster));
    // One shape is held in the array's own field.
    ASSERT_EQ(bodies[1].m_shapes.getCount(), 1u);
    EXPECT_EQ(bodies[1].m_shapes.getData(), bodies[1].m_shapes.inlineStorage());
    EXPECT_EQ(bodies[1].m_shapes[0], FirstOf<PPhysicsPlane>(*cluster));

    // The after-load step built the Bullet world and put both bodies in it.
    ASSERT_NE(world->getBulletWorld(), nullptr);
    ASSERT_NE(bodies[0].getBulletBody(), nullptr);
    EXPECT_TRUE(bodies[0].getBulletBody()->isInWorld());
    EXPECT_TRUE(bodies[1].getBulletBody()->isInWorld());
    // Bullet keeps the inverse of the mass, so it is turned round to compare: 2 for the box and 1
    // for the sphere give 3.
    EXPECT_NEAR(1.0f / bodies[0].getBulletBody()->getInvMass(), 3.0f, 1e-5f);  // the shapes' masses
    EXPECT_EQ(bodies[0].getBulletBody()->getFriction(), 0.7f);  // the first shape's material that has one
    // At 1/60 s a frame this is two seconds. The body has 2.5 to fall, from 3 to 0.5, which takes
    // about 0.7 s without damping, so there is time left for it to settle.
    RunFrames(*world, 120);
    EXPECT_NEAR(Position(*bodies[0].m_targetWorldMatrix).getY(), 0.5f, 0.05f);
    // Let go of while the cluster still holds the bodies and shapes that the Bullet objects were
    // made from.
    world->releaseBulletWorld();
}

TEST_P(PhysicsClusters, ClustersOfAnotherPhysicsEngineAreRefused) {
    PPhysicsInterface::GetInstance()->m_initialized = 0;  // nothing of Bullet is built
    struct Case {
        uint32_t id;
        PResult expected;
    };
    // A header with id 0 names no engine and loads like one with Bullet's id. Any other value,
    // here one example, has to be refused as corrupt.
    for (const Case& c : {Case{0, PE_NOERR}, Case{PSerialization::PBinary::CLUSTER_PHYSICS_BULLET, PE_NOERR},
                          Case{0x50485358, PE_CORRUPT}}) {
        ClusterPtr cluster;
        EXPECT_EQ(LoadAndFinish(WriteScene(GetParam(), c.id), cluster), c.expected) << std::hex << c.id;
        if (c.expected == PE_NOERR) {
            PPhysicsWorld* world = FirstOf<PPhysicsWorld>(*cluster);
            ASSERT_NE(world, nullptr);
            // Without a back end the load still succeeds, and the world is simply left without its
            // Bullet side.
            EXPECT_EQ(world->getBulletWorld(), nullptr);  // the back end is not initialised
        }
    }
}

// Two models and three bodies, their links as a case lays them: what the
// bodies name and what the models list. The sound case lists all three bodies
// under the first model in order.
struct PhysicsLinks {
    // Names the case in the trace and also picks out the good one: the test compares this text
    // with "sound", so the two have to be changed together.
    const char* what;
    int32_t next[3];  // each body's next: a body, or -1
    int32_t model[3];  // each body's model: 0, 1, or -1
    int32_t first[2];  // each model's first body, or -1
};

// Writes only the links that are 0 or more; for -1 no pointer is recorded and the member stays
// null. There is no world in the file, so a refusal can come only from how models and bodies are
// linked.
std::vector<uint8_t> WriteLinks(const PhysicsLinks& links, bool otherByteOrder) {
    PPhysicsModel models[2];
    PPhysicsRigidBody bodies[3];
    zodivtools::PClusterWriter writer(otherByteOrder);
    const uint32_t modelList = writer.addInstanceList(GetTypeDescriptor<PPhysicsModel>(), &models[0], 2);
    const uint32_t bodyList = writer.addInstanceList(GetTypeDescriptor<PPhysicsRigidBody>(), &bodies[0], 3);
    for (uint32_t m = 0; m < 2; ++m) {
        if (links.first[m] >= 0) {
            EXPECT_EQ(writer.addPointer(modelList, m, "m_rigidBodies", bodyList, uint32_t(links.first[m])), PE_NOERR);
        }
    }
    for (uint32_t b = 0; b < 3; ++b) {
        if (links.next[b] >= 0) {
            EXPECT_EQ(writer.addPointer(bodyList, b, "m_next", bodyList, uint32_t(links.next[b])), PE_NOERR);
        }
        if (links.model[b] >= 0) {
            EXPECT_EQ(writer.addPointer(bodyList, b, "m_model", modelList, uint32_t(links.model[b])), PE_NOERR);
        }
    }
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

// Destroying a cluster walks these links (a body leaves its model's list, a
// model lets go of its bodies): links that disagree are refused at load,
// before any object comes alive.
TEST_P(PhysicsClusters, BodiesAndModelsThatDisagreeAreRefused) {
    // In the sound case the first model leads to body 0, then 1, then 2, and all three name model
    // 0. The second case links 0 straight to 2, so body 1 names a model that does not list it. In
    // the last one the second model's list starts at body 1 and runs on to 2, though both name the
    // first model.
    const PhysicsLinks cases[] = {
        {"sound", {1, 2, -1}, {0, 0, 0}, {0, -1}},
        {"a body naming the model outside its list", {2, -1, -1}, {0, 0, 0}, {0, -1}},
        {"a list that loops", {1, 2, 0}, {0, 0, 0}, {0, -1}},
        {"a body of the list naming the other model", {1, 2, -1}, {0, 1, 0}, {0, -1}},
        {"a body of the list naming no model", {1, 2, -1}, {0, -1, 0}, {0, -1}},
        {"a body in both lists", {1, 2, -1}, {0, 0, 0}, {0, 1}},
    };
    for (const PhysicsLinks& c : cases) {
        SCOPED_TRACE(c.what);
        const bool sound = std::strcmp(c.what, "sound") == 0;
        ClusterPtr cluster;
        testsupport::CapturedOutput output;
        EXPECT_EQ(LoadAndFinish(WriteLinks(c, GetParam()), cluster), sound ? PE_NOERR : PE_CORRUPT);
        if (!sound) {
            // The same result code could come from other damage to a file, so the printed text is
            // checked as well.
            EXPECT_NE(output.take().find("Physics links"), std::string::npos);
        }
        cluster.reset();  // the sanitizers watch the links being let go
    }
}

// A world's lists as a case lays them, over two models, two bodies and two
// characters: -1 no link, kElsewhere a link an import fills from another cluster.
constexpr int kElsewhere = 9;
// Models and characters both stand in a world's list and name their world, so the two sides can
// disagree. Kinematic bodies have no link back in these cases, so only the chain itself can be
// wrong.
struct WorldLinks {
    const char* what;
    int firstModel;
    int modelNext[2];
    int modelWorld[2];  // 0: the world
    int firstKinematic;
    int kinematicNext[2];
    int firstCharacter;
    int characterNext[2];
    int characterWorld[2];
    const char* refusal;  // null: the cluster loads
};

std::vector<uint8_t> WriteWorldLinks(const WorldLinks& c, bool otherByteOrder) {
    PPhysicsWorld world;
    PPhysicsModel models[2];
    PPhysicsRigidBody bodies[2];
    PPhysicsCharacterController characters[2];
    // One import per class a link wants, in the order of the lists below.
    PAssetReferenceImport import[4];
    zodivtools::PClusterWriter writer(otherByteOrder);
    const uint32_t imports = writer.addInstanceList(GetTypeDescriptor<PAssetReferenceImport>(), &import[0], 4);
    const char id[] = "elsewhere";
    // The order has to match that of the lists written below: world, model, body, character. The
    // link helper turns a list into its import by taking off the world's list number, so
    // characters, three lists after the world, use import 3.
    PClassDescriptor* const imported[4] = {GetTypeDescriptor<PPhysicsWorld>(), GetTypeDescriptor<PPhysicsModel>(),
                                           GetTypeDescriptor<PPhysicsRigidBody>(),
                                           GetTypeDescriptor<PPhysicsCharacterController>()};
    for (uint32_t i = 0; i < 4; ++i) {
        // The size includes the closing null: "elsewhere" takes 10 bytes.
        EXPECT_EQ(writer.addArray(imports, i, "m_id.m_buffer", id, sizeof(id), sizeof(id)), PE_NOERR);
        EXPECT_EQ(writer.addUserFixupPointer(imports, i, "m_targetAssetType", imported[i]), PE_NOERR);
    }
    const uint32_t worldList = writer.addInstanceList(GetTypeDescriptor<PPhysicsWorld>(), &world, 1);
    const uint32_t modelList = writer.addInstanceList(GetTypeDescriptor<PPhysicsModel>(), &models[0], 2);
    const uint32_t bodyList = writer.addInstanceList(GetTypeDescriptor<PPhysicsRigidBody>(), &bodies[0], 2);
    const uint32_t characterList =
        writer.addInstanceList(GetTypeDescriptor<PPhysicsCharacterController>(), &characters[0], 2);
    // Writes one link as the case asks: an import, an object of this file, or nothing for -1. The
    // import value has to be tested first, because 9 is not negative either and would otherwise be
    // taken for object 9 of a list of two.
    const auto link = [&](uint32_t list, uint32_t object, const char* member, uint32_t targetList, int target) {
        if (target == kElsewhere) {
            EXPECT_EQ(writer.addImportPointer(list, object, member, targetList - worldList), PE_NOERR);
        } else if (target >= 0) {
            EXPECT_EQ(writer.addPointer(list, object, member, targetList, uint32_t(target)), PE_NOERR);
        }
    };
    link(worldList, 0, "m_models", modelList, c.firstModel);
    link(worldList, 0, "m_kinematicRigidBodies", bodyList, c.firstKinematic);
    link(worldList, 0, "m_characterControllers", characterList, c.firstCharacter);
    for (uint32_t i = 0; i < 2; ++i) {
        link(modelList, i, "m_next", modelList, c.modelNext[i]);
        link(modelList, i, "m_world", worldList, c.modelWorld[i]);
        link(bodyList, i, "m_nextKinematicRigidBody", bodyList, c.kinematicNext[i]);
        link(characterList, i, "m_next", characterList, c.characterNext[i]);
        link(characterList, i, "m_world", worldList, c.characterWorld[i]);
    }
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

// Stepping, adding and teardown walk a world's lists and unlink from them: a
// list that loops, leaves the cluster, or holds an object naming another world
// is refused at load.
TEST_P(PhysicsClusters, WorldListsThatDoNotHoldTogetherAreRefused) {
    PPhysicsInterface::GetInstance()->m_initialized = 0;  // nothing of Bullet is built
    // The sound case has two linked models and two linked kinematic bodies, while the second
    // character is in no list and names no world, which is allowed. Most of the others break a
    // single rule and leave the remaining lists empty, so the refusal can be traced to it. Naming
    // no world counts as naming another one when the object is listed.
    const WorldLinks cases[] = {
        {"sound", 0, {1, -1}, {0, 0}, 0, {1, -1}, 0, {-1, -1}, {0, -1}, nullptr},
        {"models that loop", 0, {1, 0}, {0, 0}, -1, {-1, -1}, -1, {-1, -1}, {-1, -1}, "in a loop"},
        {"a listed model naming no world", 0, {-1, -1}, {-1, -1}, -1, {-1, -1}, -1, {-1, -1}, {-1, -1},
         "PPhysicsWorld 0: a model of its list names another world"},
        {"a model's world from another cluster", -1, {-1, -1}, {kElsewhere, -1}, -1, {-1, -1}, -1, {-1, -1},
         {-1, -1}, "PPhysicsModel 0: its world"},
        {"a model naming a world that does not list it", 0, {-1, -1}, {0, 0}, -1, {-1, -1}, -1, {-1, -1}, {-1, -1},
         "PPhysicsModel 1: it names a world whose list does not hold it"},
        {"kinematic bodies that loop", -1, {-1, -1}, {-1, -1}, 0, {1, 0}, -1, {-1, -1}, {-1, -1},
         "kinematic list"},
        {"characters that loop", -1, {-1, -1}, {-1, -1}, -1, {-1, -1}, 0, {1, 0}, {0, 0}, "in a loop"},
        {"a listed character naming no world", -1, {-1, -1}, {-1, -1}, -1, {-1, -1}, 0, {-1, -1}, {-1, -1},
         "PPhysicsWorld 0: a character of its list names another world"},
        {"a character naming a world that does not list it", -1, {-1, -1}, {-1, -1}, -1, {-1, -1}, 0, {-1, -1},
         {0, 0}, "PPhysicsCharacterController 1: it names a world whose list does not hold it"},
        {"a character list from another cluster", -1, {-1, -1}, {-1, -1}, -1, {-1, -1}, kElsewhere, {-1, -1},
         {-1, -1}, "PPhysicsWorld 0: its character list runs in a loop or leaves the cluster"},
    };
    for (const WorldLinks& c : cases) {
        SCOPED_TRACE(c.what);
        ClusterPtr cluster;
        testsupport::CapturedOutput output;
        const PResult result = LoadAndFinish(WriteWorldLinks(c, GetParam()), cluster);
        // Taken once and kept, as several checks below read the same text.
        const std::string printed = output.take();
        if (!c.refusal) {
            EXPECT_EQ(result, PE_NOERR) << printed;
            continue;
        }
        EXPECT_EQ(result, PE_CORRUPT);
        EXPECT_NE(printed.find("Physics links of the cluster do not hold together"), std::string::npos) << printed;
        // The general line alone would also be there if the file were refused over some other
        // link. The case's own words show that the intended rule caught it, and for most cases on
        // which object.
        EXPECT_NE(printed.find(c.refusal), std::string::npos) << printed;
    }
}

// Runs each PhysicsClusters test twice, once for each byte order. Without this line the
// parameterised tests have no values to run with.
INSTANTIATE_TEST_SUITE_P(BothByteOrders, PhysicsClusters, ::testing::Values(false, true));

}  // namespace
}  // namespace physicstest
