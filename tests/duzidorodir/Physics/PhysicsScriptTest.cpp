// The physics classes from Lua: body, world, controller and camera methods,
// casts with their out-vectors, queued casts, visible and hidden members, the
// two enumerations and the class checks of the accessors.
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <lua.hpp>
#include <string>

#include "Physics/ZodivPhysicsCharacterCamera.h"
#include "Physics/ZodivPhysicsUtility.h"
#include "PhysicsTestSupport.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ZodivReflectScriptEnumeration.h"
#include "ScriptTestSupport.h"

namespace physicstest {
namespace {

using Body = PPhysicsRigidBodyBase;

// asShape(x): true for a shape, false for nil; an error for anything else.
int AsShape(lua_State* state) {
    // The pointer accessor can stand for nil, which arrives here as a null pointer, so a false
    // result means nil and not a wrong type; a wrong type raises a Lua error before the push is
    // reached.
    PPhysicsShape* shape = PScripting::PScriptAccessors::PObjectAccessor<PPhysicsShape*>::Get(state);
    lua_pushboolean(state, shape != nullptr);
    return 1;
}

// asBox(x): the box's radius-less check through the reference accessor.
int AsBox(lua_State* state) {
    // A reference cannot stand for nothing, so the result is used without a null check; any
    // argument that is not a box has to end in a Lua error inside Get.
    PPhysicsBox& box = PScripting::PScriptAccessors::PObjectAccessor<PPhysicsBox&>::Get(state);
    lua_pushnumber(state, box.m_halfExtents.getX());
    return 1;
}

// Joins the physics setup to a Lua state opened anew for each test. Tests publish C++ objects with
// setGlobal, run Lua through eval, and compare the text it returns, often checking the C++ side
// afterwards to show that the script reached the real object.
class PhysicsScript : public PhysicsTest, protected testsupport::ScriptContext {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        // A fatal check, because the registrations below need a valid m_state. GoogleTest still
        // calls TearDown when this fails, so closeScriptContext also runs after an open that did
        // not succeed.
        ASSERT_NE(openScriptContext(), nullptr);
        lua_register(m_state, "asShape", AsShape);
        lua_register(m_state, "asBox", AsBox);
    }
    void TearDown() override {
        // Reverse order of SetUp: the script state goes first, while the physics setup it was
        // opened on top of still exists.
        closeScriptContext();
        PhysicsTest::TearDown();
    }
};

TEST_F(PhysicsScript, BodiesAreDrivenFromScripts) {
    Stage stage;
    PPhysicsRigidBody* box = stage.box(Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(0, 5, 0), Vector3(0.5f), 2.0f);
    setGlobal("body", box);
    EXPECT_EQ(eval("return body:getMass()"), "2");
    EXPECT_EQ(eval("body:disable(); return body:isEnabled()"), "false");
    // Disabling has to take the body out of the Bullet world, not merely clear a flag, so the
    // Bullet object is asked as well as the script.
    EXPECT_FALSE(box->getBulletBody()->isInWorld());
    EXPECT_EQ(eval("return body:enable()"), "0");
    EXPECT_TRUE(box->getBulletBody()->isInWorld());
    EXPECT_EQ(eval("return body:changeRigidBodyTypeToKinematic()"), "0");
    // The box is the only kinematic body, so the world's pointer must be the box itself, and it
    // must be null again after the change back to dynamic.
    EXPECT_EQ(stage.world->m_kinematicRigidBodies, box);
    EXPECT_EQ(eval("return body:changeRigidBodyTypeToDynamic()"), "0");
    EXPECT_EQ(stage.world->m_kinematicRigidBodies, nullptr);
    EXPECT_EQ(eval("body:applyLinearImpulse(Vector(4, 0, 0)); return 1"), "1");
    // An impulse of 4 on a mass of 2 gives a velocity of 4 / 2 = 2 along x. The body must be
    // dynamic again by this point for the impulse to move it.
    EXPECT_NEAR(box->getBulletBody()->getLinearVelocity().x(), 2.0f, 1e-5f);
    EXPECT_EQ(eval("body:setInitialPosition(Vector(1, 2, 3)); body:setInitialOrientation(Vector(0, 0, 0, 1));"
                   "return body:reset()"),
              "0");
    // reset() moves the Bullet body to the initial position set just before, (1, 2, 3), hence z =
    // 3.
    EXPECT_EQ(box->getBulletBody()->getCenterOfMassPosition().z(), 3.0f);
    EXPECT_EQ(eval("return body:getTargetWorldMatrix() ~= nil and body:getTargetNode() == nil"), "true");
    EXPECT_EQ(eval("return body:resetWorldMatrixToInitialState()"), "0");
    // The target matrix takes the same initial position, here seen through y = 2.
    EXPECT_EQ(Position(*box->m_targetWorldMatrix).getY(), 2.0f);
    // Taking the matrix away leads the next two calls down their path without a target: the getter
    // answers nil and the reset answers 7 instead of 0.
    box->m_targetWorldMatrix = nullptr;
    EXPECT_EQ(eval("return body:getTargetWorldMatrix()"), "nil");
    EXPECT_EQ(eval("return body:resetWorldMatrixToInitialState()"), "7");
    // A method called with a nil object does nothing and answers nothing.
    EXPECT_EQ(eval("return select('#', body.disable(nil))"), "0");
    // The body was enabled again earlier, so a disable that reached it in spite of the nil self
    // would show here.
    EXPECT_TRUE(box->m_enabled);
    // Every physics member but a few is hidden.
    EXPECT_NE(eval("return body.m_mass").find("Member 'm_mass' from 'PPhysicsRigidBody' is hidden"), std::string::npos);
}

TEST_F(PhysicsScript, CastsFillTheirOutVectorsOnlyAfterAHit) {
    Stage stage;
    // Centred at x = 5 with a half extent of 0.5, the wall has its near face at x = 4.5, and it
    // spans y from -2 to 2. The casts below rely on these numbers.
    PPhysicsRigidBody* wall = stage.box(Body::ZE_RIGIDBODYTYPE_STATIC, Vector3(5, 0, 0), Vector3(0.5f, 2, 2), 0.0f);
    setGlobal("world", stage.world.get());
    setGlobal("wall", wall);
    // Both vectors start with w = 0, so p.w = 1 shows that the point was written as a position,
    // while the normal keeps w = 0 as a direction.
    EXPECT_EQ(eval("local p, n = Vector(0, 0, 0, 0), Vector(0, 0, 0, 0)\n"
                   "local hit = world:castRayFromScript(Vector(0, 0.5, 0), Vector(20, 0.5, 0), p, n)\n"
                   "return string.format('%s %.2f %.2f %g %g %g', tostring(hit == wall), p.x, p.y, p.w, n.x, n.w)"),
              "true 4.50 0.50 1 -1 0");
    // At y = 5 the ray passes over the wall's top at y = 2. The sevens must survive the miss, and
    // the nil shows that an out-vector may be left out.
    EXPECT_EQ(eval("local p = Vector(7, 7, 7, 7)\n"
                   "local hit = world:castRayFromScript(Vector(0, 5, 0), Vector(20, 5, 0), p, nil)\n"
                   "return tostring(hit) .. ' ' .. p.x .. ' ' .. p.w"),
              "nil 7 7");
    // The sphere of radius 0.5 touches the wall when its centre is at x = 4, yet p.x is 4.5: the
    // point reported is the contact, not the centre.
    EXPECT_EQ(eval("local p = Vector(0)\n"
                   "local hit = world:castSphereFromScript(0.5, Vector(0, 0, 0), Vector(20, 0, 0), p, nil)\n"
                   "return string.format('%s %.2f', tostring(hit == wall), p.x)"),
              "true 4.50");
    // Cast as a static body would collide, a ray meets no static body.
    EXPECT_EQ(eval("return world:castRayFromScriptWithCollisionGroup(Vector(0), Vector(20, 0, 0), nil, nil,"
                   "    Zodiv.PCollisionGroup.ZE_COLLISIONGROUP_STATIC)"),
              "nil");
    EXPECT_EQ(eval("return world:castSphereFromScriptWithCollisionGroup(0.5, Vector(0), Vector(20, 0, 0), nil, nil,"
                   "    Zodiv.PCollisionGroup.ZE_COLLISIONGROUP_DYNAMIC) == wall"),
              "true");

    // Queued casts: an index now, the hit after the next step.
    EXPECT_EQ(eval("return world:addAsyncRaycastFromScriptWithCollisionGroup(Vector(0), Vector(20, 0, 0), 15)"), "0");
    // At y = 9 this ray misses the wall, which gives a processed cast without a hit to read back
    // later.
    EXPECT_EQ(eval("return world:addAsyncRaycastFromScriptWithCollisionGroup(Vector(0, 9, 0), Vector(20, 9, 0), 15)"),
              "1");
    // Sphere casts are numbered apart from rays, so this one gets index 0 although two rays are
    // already queued.
    EXPECT_EQ(eval("return world:addSphereShapecastFromScriptWithCollisionGroup(0.5, Vector(0), Vector(20, 0, 0), 15)"),
              "0");
    Frame(*stage.world);
    Settle(*stage.world);
    EXPECT_EQ(eval("local p, n = Vector(0), Vector(0)\n"
                   "local hit = world:getAsyncRaycastResultFromScript(0, p, n)\n"
                   "return string.format('%s %.2f %g %g', tostring(hit == wall), p.x, p.w, n.x)"),
              "true 4.50 1 -1");
    // Index 1 was cast and missed, while index 2 was never queued. Both answer nil, so a script
    // cannot tell the two cases apart.
    EXPECT_EQ(eval("return world:getAsyncRaycastResultFromScript(1, Vector(0), Vector(0))"), "nil");
    EXPECT_EQ(eval("return world:getAsyncRaycastResultFromScript(2, Vector(0), Vector(0))"), "nil");
    EXPECT_EQ(eval("return world:getAsyncSphereShapecastResultFromScript(0, Vector(0), Vector(0)) == wall"), "true");
    // Only one sphere cast was processed, though two rays were.
    EXPECT_EQ(eval("return world:getAsyncSphereShapecastResultFromScript(1, Vector(0), Vector(0))"), "nil");
}

TEST_F(PhysicsScript, ControllerCameraAndRecordsFromScripts) {
    Stage stage;
    stage.ground();
    PPhysicsCharacterController controller;
    PPhysicsCharacterCamera camera;
    camera.setWorld(stage.world.get());
    PPhysicsCallbackData record;
    record.m_amount = 1.5f;
    // These globals stand for objects on this test's stack, so scripts may use them only until the
    // test body returns.
    setGlobal("controller", &controller);
    setGlobal("camera", &camera);
    setGlobal("record", &record);
    EXPECT_EQ(eval("return controller:getVelocity()"), "10");
    EXPECT_EQ(eval("return controller:getIsOnGround()"), "false");
    EXPECT_NE(eval("return controller.m_velocity").find("is hidden"), std::string::npos);

    // The camera's tuning is open to scripts.
    EXPECT_EQ(eval("return camera.m_targetDistance"), "4");
    // The camera lands behind the target against the facing direction: z = 0 - 6 * 1 = -6. With a
    // smoothing rate of 0 a single update covers the full distance, with no trace of the default
    // 4.
    EXPECT_EQ(eval("camera.m_targetDistance = 6; camera.m_smoothingRate = 0\n"
                   "local result = camera:update(Vector(0, 0, 0), Vector(0, 0, 1), 1 / 60)\n"
                   "local p = camera:getCameraPosition()\n"
                   "return string.format('%d %.1f %.1f %g', result, p.y, p.z, p.w)"),
              "0 2.8 -6.0 0");
    // Reads what the update in the previous eval left in the camera, so it must come after it.
    EXPECT_EQ(eval("local t, d = camera:getCameraTarget(), camera:getCameraDirection()\n"
                   "return string.format('%.1f %g', t.y, d.z)"),
              "0.3 1");
    EXPECT_EQ(eval("record.m_amount = record.m_amount * 2; return record.m_amount"), "3");
}

TEST_F(PhysicsScript, EnumerationsAndAccessorChecks) {
    EXPECT_EQ(eval("return Zodiv.PCollisionGroup.ZE_COLLISIONGROUP_LAYER0"), "3");
    EXPECT_EQ(eval("return Zodiv.PCollisionGroup.ZE_COLLISIONGROUP_LAYER11"), "14");
    EXPECT_EQ(eval("return Zodiv.PRigidBodyType.ZE_RIGIDBODYTYPE_KINEMATIC"), "2");
    // Registered again: still one entry of each name.
    PScripting::PScriptEnumeration* groups = PScripting::FindScriptEnumeration("PCollisionGroup");
    // The link is remembered before the second registration, since adding or relinking an entry
    // could change it even if the lookup by name still found the same one.
    PScripting::PScriptEnumeration* next = groups->m_next;
    RegisterPhysicsEnumerations();
    EXPECT_EQ(PScripting::FindScriptEnumeration("PCollisionGroup"), groups);
    EXPECT_EQ(groups->m_next, next);

    // The collision-group parameter has a basic type of its own, registered on first use.
    PType* group = GetTypeDescriptor<PPhysicsRigidBodyBase::PCollisionGroup>();
    EXPECT_EQ(PType::FindType("Zodiv::PPhysics::PPhysicsRigidBodyBase::PCollisionGroup"), group);
    EXPECT_EQ(group->m_size, 4u);

    // A box is a shape; a model is not.
    PPhysicsBox box;
    box.m_halfExtents = Vector3(0.25f);
    PPhysicsModel model;
    setGlobal("box", &box);
    setGlobal("model", &model);
    EXPECT_EQ(eval("return asShape(box)"), "true");
    EXPECT_EQ(eval("return asShape(nil)"), "false");
    EXPECT_EQ(eval("return asBox(box)"), "0.25");
    // eval returns the text of a Lua error, so failures can be searched like results. The pointer
    // accessor says "Object pointer obtained", the reference accessor below "Object obtained".
    EXPECT_NE(eval("return asShape(model)")
                  .find("Object pointer obtained from script was of type \"PPhysicsModel\" when an object of type "
                        "\"PPhysicsShape\" was required."),
              std::string::npos);
    EXPECT_NE(eval("return asBox(model)")
                  .find("Object obtained from script was of type \"PPhysicsModel\" when an object of type "
                        "\"PPhysicsBox\" was required."),
              std::string::npos);
    // A number is no object at all, so it gets a message of its own instead of the type mismatch.
    EXPECT_NE(eval("return asBox(3)").find("was not a Zodiv Object"), std::string::npos);
}

}  // namespace
}  // namespace physicstest
