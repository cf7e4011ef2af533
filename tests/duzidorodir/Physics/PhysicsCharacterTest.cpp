// The character controller on a test stage (falling, landing, walking,
// stepping up, sliding along a wall, jumping, pushing a body, turning), and
// the character camera keeping clear of a wall.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>
#include <mutex>

#include "Gameplay/ZodivGameplayComponents.h"
#include "Physics/ZodivPhysicsCharacterCamera.h"
#include "BulletAllocationFailure.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "PhysicsTestSupport.h"

namespace physicstest {
namespace {

using Body = PPhysicsRigidBodyBase;
using Vectormath::Aos::Point3;

// The capsule's centre stands this high above the ground: half its height and its radius.
constexpr float kStanding = 0.4f + 0.6f;

class PhysicsCharacter : public PhysicsTest {
protected:
    PPhysicsCharacterController* add(Stage& stage, const Point3& start) {
        auto owned = std::make_unique<PPhysicsCharacterController>();
        PPhysicsCharacterController* controller = owned.get();
        controller->m_startPosition = start;
        controller->m_targetWorldMatrix = &stage.targets.emplace_back();
        stage.controllers.push_back(std::move(owned));
        EXPECT_EQ(stage.world->addCharacterController(controller), PE_NOERR);
        return controller;
    }

    // The update phase with the character component in it: wait, input, apply, step.
    static void Walk(PPhysicsWorld& world, PPhysicsCharacterController* controller, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (world.m_stepInFlight == 1) {
                world.m_stepInFlight = 0;
                world.waitForSimulation();
            }
            controller->update(kFrame, nullptr);
            world.applySimulationResults();
            world.m_stepInFlight = 1;
            if (world.beginStep(kFrame, kFrame) != PE_NOERR) world.m_stepInFlight = 0;
        }
        Settle(world);
    }

    static Vector3 Where(const PPhysicsCharacterController* c) { return Position(*c->m_targetWorldMatrix); }
};

TEST_F(PhysicsCharacter, FallsLandsAndWalksWhereItIsTold) {
    Stage stage;
    stage.ground();
    PPhysicsCharacterController* character = add(stage, Point3(0, 3, 0));
    EXPECT_EQ(character->m_world, stage.world.get());
    EXPECT_TRUE(character->getGhostObject()->getCollisionFlags() & btCollisionObject::CF_CHARACTER_OBJECT);
    EXPECT_EQ(character->getGhostObject()->getBroadphaseHandle()->m_collisionFilterGroup, 4);
    EXPECT_EQ(character->getGhostObject()->getBroadphaseHandle()->m_collisionFilterMask, 3);
    // Looking down -z from its start: the look-at frame is the identity rotation at the start.
    const Matrix4 first = character->getRenderMatrix();
    const Vector4 columns[4] = {Vector4(1, 0, 0, 0), Vector4(0, 1, 0, 0), Vector4(0, 0, 1, 0), Vector4(0, 3, 0, 1)};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(first.getElem(c, r), columns[c][r], 1e-6f) << c << r;

    // No input: it falls, lands and is not pushed sideways.
    Walk(*stage.world, character, 90);
    EXPECT_NEAR(Where(character).getY(), kStanding, 0.05f);
    EXPECT_NEAR(Where(character).getX(), 0.0f, 1e-4f);
    EXPECT_NEAR(Where(character).getZ(), 0.0f, 1e-4f);
    EXPECT_TRUE(character->getIsOnGround());

    // Forward input walks at the speed setting, away from where the frame looks.
    character->m_forward = 1.0f;
    Walk(*stage.world, character, 30);
    EXPECT_NEAR(Where(character).getZ(), 10.0f * 30 * kFrame, 0.2f);
    EXPECT_NEAR(Where(character).getX(), 0.0f, 1e-3f);
    EXPECT_NEAR(Where(character).getY(), kStanding, 0.05f);
    EXPECT_TRUE(character->getIsOnGround());
    EXPECT_EQ(character->getVelocity(), 10.0f);

    // Sideways input moves along the side of the facing.
    character->m_forward = 0.0f;
    character->m_right = 1.0f;
    const Vector3 before = Where(character);
    Walk(*stage.world, character, 30);
    EXPECT_NEAR(Where(character).getX() - before.getX(), -10.0f * 30 * kFrame, 0.2f);
    EXPECT_NEAR(Where(character).getZ(), before.getZ(), 1e-3f);
}

TEST_F(PhysicsCharacter, AWalkDirectionMovesItForOneInternalStepOnly) {
    Stage stage;
    stage.ground();
    PPhysicsCharacterController* character = add(stage, Point3(0, kStanding, 0));
    Walk(*stage.world, character, 10);
    character->m_forward = 1.0f;
    character->update(kFrame, nullptr);
    // Four internal steps in one frame: only the first moves.
    character->m_forward = 0.0f;
    const float z = Where(character).getZ();
    stage.world->m_stepInFlight = 1;
    ASSERT_EQ(stage.world->beginStep(4 * kFrame, kFrame), PE_NOERR);
    Settle(*stage.world);
    EXPECT_NEAR(Where(character).getZ() - z, 10.0f * kFrame, 1e-3f);
}

TEST_F(PhysicsCharacter, StepsUpALedgeAndSlidesAlongAWall) {
    Stage stage;
    stage.ground();
    // A ledge 0.1 high from z = 2 on; a wall whose face is at x = -2.
    stage.box(Body::ZE_RIGIDBODYTYPE_STATIC, Vector3(0, 0.05f, 12), Vector3(5, 0.05f, 10), 0.0f);
    stage.box(Body::ZE_RIGIDBODYTYPE_STATIC, Vector3(-3, 2, 0), Vector3(1, 2, 30), 0.0f);
    PPhysicsCharacterController* character = add(stage, Point3(0, kStanding, 0));
    Walk(*stage.world, character, 10);
    character->m_forward = 1.0f;
    Walk(*stage.world, character, 60);
    EXPECT_GT(Where(character).getZ(), 4.0f);
    EXPECT_NEAR(Where(character).getY(), kStanding + 0.1f, 0.05f);
    EXPECT_TRUE(character->getIsOnGround());

    // Diagonally into the wall: it stops at the wall and slides on along it.
    character->m_right = 1.0f;
    const float z = Where(character).getZ();
    Walk(*stage.world, character, 60);
    EXPECT_GE(Where(character).getX(), -2.0f + 0.6f - 0.05f);
    EXPECT_LT(Where(character).getX(), -1.0f);
    EXPECT_GT(Where(character).getZ() - z, 3.0f);
}

TEST_F(PhysicsCharacter, JumpsAndLandsAgain) {
    Stage stage;
    stage.ground();
    PPhysicsCharacterController* character = add(stage, Point3(0, kStanding, 0));
    Walk(*stage.world, character, 10);
    ASSERT_TRUE(character->getIsOnGround());
    character->m_jump = true;
    float highest = 0.0f;
    bool leftTheGround = false;
    for (int i = 0; i < 120; ++i) {
        Walk(*stage.world, character, 1);
        EXPECT_FALSE(character->m_jump);  // a request lives until the next update
        highest = std::max(highest, Where(character).getY());
        leftTheGround = leftTheGround || !character->getIsOnGround();
    }
    EXPECT_TRUE(leftTheGround);
    // The jump height of 1.5 at its speed of sqrt(2 x 1.5 x 19.6).
    EXPECT_NEAR(highest - kStanding, 1.5f, 0.15f);
    EXPECT_NEAR(Where(character).getY(), kStanding, 0.05f);
    EXPECT_TRUE(character->getIsOnGround());
}

struct Pushes {
    std::mutex lock;
    int count = 0;
    float amount = 0.0f;
    const PBase* a = nullptr;
    const PBase* b = nullptr;
};

void RecordPush(const PPhysicsCallbackData& data, void* user, const Vector3&, const Vector3& normal) {
    Pushes* pushes = static_cast<Pushes*>(user);
    std::lock_guard<std::mutex> hold(pushes->lock);
    ++pushes->count;
    pushes->amount = data.m_amount;
    pushes->a = data.m_collisionObjectA.m_object;
    pushes->b = data.m_collisionObjectB.m_object;
    EXPECT_NEAR(length(normal), 1.0f, 1e-4f);
}

// Walking at a slant into a long crate: the contact leaves room to slide, so
// the crate hears of it and is pushed. (Head on, the walk just stops there.)
TEST_F(PhysicsCharacter, PushesTheDynamicBodiesItRunsInto) {
    Stage stage;
    stage.ground();
    PPhysicsRigidBody* crate = stage.box(Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(-1, 0.5f, 3), Vector3(2, 0.5f, 0.5f));
    PPhysicsCharacterController* character = add(stage, Point3(0, kStanding, 0));
    Pushes pushes;
    character->setCollisionCallback(RecordPush, &pushes);
    Walk(*stage.world, character, 10);
    character->m_forward = 1.0f;
    character->m_right = 1.0f;
    Walk(*stage.world, character, 40);
    std::lock_guard<std::mutex> hold(pushes.lock);
    ASSERT_GT(pushes.count, 0);
    EXPECT_GT(pushes.amount, 0.0f);
    EXPECT_EQ(pushes.a, static_cast<PBase*>(character));
    EXPECT_EQ(pushes.b, static_cast<PBase*>(crate));
    EXPECT_GT(Position(*crate->m_targetWorldMatrix).getZ(), 3.2f);
}

TEST_F(PhysicsCharacter, TurnsAndClampsItsPicture) {
    Stage stage;
    stage.world->m_worldMin = Vector3(-3.0f);
    stage.world->m_worldMax = Vector3(3.0f);
    stage.ground();
    PPhysicsCharacterController* character = add(stage, Point3(0, kStanding, 0));

    // m_rotate turns the facing about up without moving anything.
    character->m_rotate = 3.14159265f;
    character->update(kFrame, nullptr);
    EXPECT_NEAR(character->getFacing().getZ(), 1.0f, 1e-4f);
    character->m_rotate = 0.0f;

    // A desired velocity behind the character: it turns by the turn rate and
    // walks at a fifth of the speed.
    character->m_velocityMode = true;
    character->m_desiredVelocity = Vector3(0, 0, -2);
    character->update(kFrame, nullptr);
    const float turned = std::acos(std::clamp(-character->getFacing().getZ(), -1.0f, 1.0f));
    EXPECT_NEAR(turned, 5.0f * kFrame, 1e-3f);
    EXPECT_NEAR(length(character->getWalkVelocity()), 0.2f * 2.0f * 10.0f, 1e-3f);
    EXPECT_EQ(character->getUp().getY(), 1.0f);
    character->m_velocityMode = false;

    // Walked out of the world's bounds: the picture stays at the bound, the ghost goes on.
    character->m_forward = 1.0f;
    Walk(*stage.world, character, 60);
    EXPECT_EQ(Where(character).getZ(), 3.0f);
    EXPECT_GT(character->getGhostObject()->getWorldTransform().getOrigin().z(), 4.0f);
}

TEST_F(PhysicsCharacter, ResetsUnderItsTargetAndTakesANewScale) {
    Stage stage;
    stage.ground();
    PPhysicsCharacterController* character = add(stage, Point3(0, kStanding, 0));
    character->m_forward = 1.0f;
    Walk(*stage.world, character, 10);
    character->m_forward = 0.0f;
    character->resetToPoint(Vector3(5, 0, -5));
    const btVector3 ghost = character->getGhostObject()->getWorldTransform().getOrigin();
    EXPECT_NEAR(ghost.x(), 5.0f, 1e-5f);
    EXPECT_NEAR(ghost.y(), kStanding, 1e-5f);
    EXPECT_NEAR(ghost.z(), -5.0f, 1e-5f);
    EXPECT_TRUE(character->getGhostObject()->getBroadphaseHandle() != nullptr);  // back in its world
    Walk(*stage.world, character, 10);
    EXPECT_NEAR(Where(character).getX(), 5.0f, 1e-3f);
    EXPECT_NEAR(Where(character).getY(), kStanding, 0.05f);

    character->setScale(Vector3(1, 2, 1));
    const btCapsuleShape* capsule =
        static_cast<const btCapsuleShape*>(character->getGhostObject()->getCollisionShape());
    EXPECT_NEAR(capsule->getHalfHeight(), 0.8f, 1e-5f);
    EXPECT_NEAR(capsule->getRadius(), 0.6f, 1e-5f);

    // Removed from its world it keeps m_world for its owner to clear.
    EXPECT_EQ(stage.world->removeCharacterController(character), PE_NOERR);
    EXPECT_EQ(stage.world->m_characterControllers, nullptr);
    EXPECT_EQ(character->getGhostObject()->getBroadphaseHandle(), nullptr);
    EXPECT_EQ(character->m_world, stage.world.get());
    character->m_world = nullptr;
}

// A part of the character the heap refuses is not constructed: 14, nothing
// of the character's Bullet objects kept, and a later call makes all of them.
TEST_F(PhysicsCharacter, APartTheHeapRefusesLeavesNoHalfMadeCharacter) {
    for (const size_t size : {sizeof(btPairCachingGhostObject), sizeof(btCapsuleShape)}) {
        SCOPED_TRACE(size);
        PPhysicsCharacterController character;
        {
            RefusedBulletAllocation refuse(size);
            EXPECT_EQ(character.createBulletObjects(), PE_RESOURCE);
            EXPECT_EQ(RefusedBulletAllocation::refused(), 1);
            EXPECT_EQ(character.m_ghostObject, nullptr);
            EXPECT_EQ(character.m_capsule, nullptr);
            EXPECT_EQ(character.m_controller, nullptr);
        }
        ASSERT_EQ(character.createBulletObjects(), PE_NOERR);
        ASSERT_NE(character.m_controller, nullptr);
        EXPECT_EQ(character.m_ghostObject->getCollisionShape(), character.m_capsule);
    }
}

// A character whose Bullet parts the heap refuses is not listed by the world
// it was added to: listed, it would stay there after it goes.
TEST_F(PhysicsCharacter, ACharacterThatCannotBeMadeIsNotListed) {
    PPhysicsWorld world;
    PPhysicsCharacterController character;
    {
        RefusedBulletAllocation refuse(sizeof(btCapsuleShape));
        EXPECT_EQ(world.addCharacterController(&character), PE_RESOURCE);
        EXPECT_EQ(RefusedBulletAllocation::refused(), 1);
    }
    EXPECT_EQ(world.m_characterControllers, nullptr);
    EXPECT_EQ(character.m_world, nullptr);
    ASSERT_EQ(world.addCharacterController(&character), PE_NOERR);
    EXPECT_EQ(world.m_characterControllers, &character);
    EXPECT_EQ(world.removeCharacterController(&character), PE_NOERR);
    character.m_world = nullptr;
}

// ---- The character camera ----

class PhysicsCamera : public PhysicsTest {};

TEST_F(PhysicsCamera, WithNothingInTheWayItSettlesBehindAndAboveTheTarget) {
    Stage stage;
    stage.ground(Vector3(0, 1, 0), -50.0f);  // far below: only to give the world its Bullet side
    PPhysicsCharacterCamera camera;
    camera.setWorld(stage.world.get());
    camera.m_smoothingRate = 0.0f;
    ASSERT_EQ(camera.update(Vector3(1, 0, 0), Vector3(0, 0, 1), kFrame), PE_NOERR);
    EXPECT_NEAR(camera.getCameraPosition().getX(), 1.0f, 1e-5f);
    EXPECT_NEAR(camera.getCameraPosition().getY(), 2.8f, 1e-5f);
    EXPECT_NEAR(camera.getCameraPosition().getZ(), -4.0f, 1e-5f);
    EXPECT_NEAR(camera.getCameraTarget().getY(), 0.3f, 1e-6f);
    EXPECT_EQ(camera.getCameraDirection().getZ(), 1.0f);

    // Smoothing 6 over 1/60 s moves about 3 percent of the way; no time moves nothing.
    camera.m_smoothingRate = 6.0f;
    ASSERT_EQ(camera.update(Vector3(1, 0, 10), Vector3(0, 0, 1), kFrame), PE_NOERR);
    EXPECT_NEAR(camera.getCameraPosition().getZ(), -4.0f + 10.0f * (std::pow(6.0f, kFrame) - 1.0f), 1e-4f);
    const Vector3 kept = camera.getCameraPosition();
    ASSERT_EQ(camera.update(Vector3(1, 0, 20), Vector3(0, 0, 1), 0.0f), PE_NOERR);
    EXPECT_EQ(camera.getCameraPosition().getZ(), kept.getZ());
    EXPECT_NEAR(camera.getCameraTarget().getZ(), 20.0f, 1e-5f);

    // Looking up steeply, the camera still stays its height above the target.
    camera.m_smoothingRate = 0.0f;
    ASSERT_EQ(camera.update(Vector3(0, 5, 0), Vector3(0, 1, 0), kFrame), PE_NOERR);
    EXPECT_NEAR(camera.getCameraPosition().getY(), 5.0f + 2.8f, 1e-5f);
}

TEST_F(PhysicsCamera, AStaticWallPullsItInFrontADynamicBodyDoesNot) {
    for (uint8_t type : {Body::ZE_RIGIDBODYTYPE_STATIC, Body::ZE_RIGIDBODYTYPE_DYNAMIC}) {
        SCOPED_TRACE(int(type));
        Stage stage;
        // A wall behind the target, its near face at z = -1.5.
        stage.box(type, Vector3(0, 0, -2), Vector3(10, 10, 0.5f), 1.0f);
        PPhysicsCharacterCamera camera;
        camera.setWorld(stage.world.get());
        camera.m_smoothingRate = 0.0f;
        for (int i = 0; i < 4; ++i) ASSERT_EQ(camera.update(Vector3(0), Vector3(0, 0, 1), 1.0f), PE_NOERR);
        if (type == Body::ZE_RIGIDBODYTYPE_STATIC) {
            EXPECT_GT(camera.getCameraPosition().getZ(), -1.5f);
        } else {
            EXPECT_NEAR(camera.getCameraPosition().getZ(), -4.0f, 1e-5f);
        }
    }
}

// The camera controller's follow mode probes the scene's physics world, the
// one the game steps, and lets go of it once that world is gone.
TEST_F(PhysicsCamera, TheFollowControllerUsesTheSteppedWorldWhileItLives) {
    PWorldMatrix target;
    target.setMatrix(Matrix4::translation(Vector3(1, 0, 0)));
    PGameplay::PCameraControllerComponent controller;
    controller.m_isFollowCamera = true;
    controller.setFollowTarget(&target);
    controller.m_followPhysics.m_smoothingRate = 0.0f;
    auto placed = [&controller] {
        return controller.getFlyController().getControlledMatrix().getMatrix4().getTranslation();
    };
    {
        Stage stage;
        stage.ground(Vector3(0, 1, 0), -50.0f);
        RunFrames(*stage.world, 1);
        EXPECT_EQ(PPhysicsInterface::GetInstance()->getSteppedWorld(), stage.world.get());
        controller.updateFromFollowTarget(kFrame);
        EXPECT_EQ(controller.m_followPhysics.m_world, stage.world.get());
        EXPECT_NEAR(placed().getX(), 1.0f, 1e-5f);
        EXPECT_NEAR(placed().getY(), 2.8f, 1e-5f);
        EXPECT_NEAR(placed().getZ(), -4.0f, 1e-5f);
    }
    EXPECT_EQ(PPhysicsInterface::GetInstance()->getSteppedWorld(), nullptr);
    target.setMatrix(Matrix4::translation(Vector3(5, 0, 0)));
    controller.updateFromFollowTarget(kFrame);
    EXPECT_EQ(controller.m_followPhysics.m_world, nullptr);
    EXPECT_NEAR(placed().getX(), 1.0f, 1e-5f) << "without a world the camera keeps its place";

    // A world its owner gave the camera stays while no world steps.
    Stage own;
    own.ground(Vector3(0, 1, 0), -50.0f);
    controller.m_followPhysics.setWorld(own.world.get());
    controller.updateFromFollowTarget(kFrame);
    EXPECT_EQ(controller.m_followPhysics.m_world, own.world.get());
    EXPECT_NEAR(placed().getX(), 5.0f, 1e-5f);
}

}  // namespace
}  // namespace physicstest
