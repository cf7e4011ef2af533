// Character controllers: direct moves, turns and resets of a node or world
// matrix, the controller component on its entity, and the physics component
// walking, jumping and standing on a slope of a test stage.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "../Physics/PhysicsTestSupport.h"
#include "Character/ZodivCharacterController.h"
#include "Scene/ZodivSceneNode.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ScriptTestSupport.h"

namespace {

using namespace physicstest;
using namespace Zodiv::PCharacter;
using Vectormath::Aos::Point3;

// Float precision is enough here: the turned matrices are compared with a tolerance of 1e-5, which
// hides the tiny cosine this value leaves at kPi / 2.
constexpr float kPi = 3.14159265f;
// The capsule's centre stands this high above the ground: half its height and its radius.
constexpr float kStanding = 0.4f + 0.6f;

// Compares element by element with an absolute tolerance, since turned axes come out of sine and
// cosine and are rarely exact. All calls fail on the same line of this helper, so the what text
// tells the cases apart.
void ExpectMatrix(const Matrix4& actual, const Matrix4& expected, const char* what) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(actual.getElem(c, r), expected.getElem(c, r), 1e-5f) << what << " column " << c << " row " << r;
}

// EXPECT_FLOAT_EQ allows only a few units in the last place. Use this for vectors that are stored
// and read back, not for positions that come out of a simulation.
void ExpectVector(const Vector3& actual, const Vector3& expected) {
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << i;
}

// Builds a matrix from its three axes and its position. Starting from the identity matters for the
// last column: setTranslation writes only x, y and z, so its w stays 1, while each axis gets a w
// of 0.
Matrix4 Columns(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& p) {
    Matrix4 m = Matrix4::identity();
    m.setCol0(Vector4(x, 0.0f));
    m.setCol1(Vector4(y, 0.0f));
    m.setCol2(Vector4(z, 0.0f));
    m.setTranslation(p);
    return m;
}

// Each test gets its own script context, so globals set by one test cannot reach the next. A
// failed ASSERT in SetUp skips the test body, but TearDown still runs.
class CharacterController : public ::testing::Test, protected testsupport::ScriptContext {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(InitializeEngine(), PE_NOERR); }
    void SetUp() override { ASSERT_NE(openScriptContext(), nullptr); }
    void TearDown() override { closeScriptContext(); }
};

// Runs each operation on a fresh target and controller, so no row depends on the one before it.
// The scaled x axis shows which operations use the axes as they stand: setRight(1) moves by the
// whole column (2, 0, 0), from x = 1 to x = 3, while setRotate replaces the axes by unit ones.
TEST_F(CharacterController, MovesTurnsAndResetsATarget) {
    // A target scaled 2 along its x axis, at (1, 0, 0).
    const Matrix4 start = Columns(Vector3(2, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 0, 0));
    struct Row {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; the controller
        // comes in as the argument.
        void (*op)(PCharacterController&);
        Matrix4 expected;
    };
    const Row rows[] = {
        {"forward 2", [](PCharacterController& c) { c.setForward(2.0f); },
         Columns(Vector3(2, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 0, 2))},
        {"forward 2 twice", [](PCharacterController& c) { c.setForward(2.0f); c.setForward(2.0f); },
         Columns(Vector3(2, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 0, 4))},
        {"right 1 along a scaled axis", [](PCharacterController& c) { c.setRight(1.0f); },
         Columns(Vector3(2, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(3, 0, 0))},
        {"up -3", [](PCharacterController& c) { c.setUp(-3.0f); },
         Columns(Vector3(2, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, -3, 0))},
        {"a quarter turn loses the scale", [](PCharacterController& c) { c.setRotate(kPi / 2); },
         Columns(Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(1, 0, 0))},
        {"to a point, axes kept", [](PCharacterController& c) { c.resetToPoint(Point3(5, 6, 7)); },
         Columns(Vector3(2, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(5, 6, 7))},
        {"moved, then reset to the start", [](PCharacterController& c) { c.setForward(9.0f); c.setRotate(1.0f); c.reset(); },
         Columns(Vector3(2, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 0, 0))},
    };
    for (const Row& row : rows) {
        PWorldMatrix target;
        // The matrix is set before the controller is attached, so the start is already in place
        // for reset() to return to. In the last row reset() must also bring back the scale of 2,
        // which the turn before it dropped.
        target.setMatrix(start);
        PCharacterController controller;
        controller.attachToWorldMatrix(&target);
        row.op(controller);
        ExpectMatrix(target.getMatrix4(), row.expected, row.what);
    }
}

// The angle is in radians and turns about y: x = (1, 0, 0) goes to (0, 0, -1) and z = (0, 0, 1)
// goes to (1, 0, 0). getRotate() gives back the angle that was set.
TEST_F(CharacterController, AQuarterTurnOfAnIdentityTarget) {
    PWorldMatrix target;
    PCharacterController controller;
    controller.attachToWorldMatrix(&target);
    controller.setRotate(kPi / 2);
    EXPECT_FLOAT_EQ(controller.getRotate(), kPi / 2);
    ExpectMatrix(target.getMatrix4(), Columns(Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 0)),
                 "turned");
}

// Gives one controller both kinds of target and checks that only the node moves. A second
// controller without a target must accept the same calls, keep the values and report the identity
// as its matrix.
TEST_F(CharacterController, ANodeIsMovedInPreferenceAndNoTargetOnlyStoresTheValues) {
    PWorldMatrix matrix, nodeMatrix;
    PScene::PNode node;
    // The node's moves have to show up in this matrix too, with no separate update call: forward
    // is checked on the node's local matrix, up on this one.
    node.setLocalToWorldMatrix(&nodeMatrix);
    PCharacterController controller;
    controller.attachToWorldMatrix(&matrix);
    controller.m_targetNode = &node;
    controller.setForward(2.0f);
    controller.setUp(1.0f);
    EXPECT_NEAR(node.getLocalMatrix().getTranslation().getZ(), 2.0f, 1e-6f);
    EXPECT_NEAR(nodeMatrix.getMatrix4().getTranslation().getY(), 1.0f, 1e-6f);
    EXPECT_NEAR(length(matrix.getMatrix4().getTranslation()), 0.0f, 1e-6f) << "the world matrix stays";

    PCharacterController idle;
    idle.setForward(2.0f);
    idle.setRight(3.0f);
    idle.setUp(4.0f);
    idle.setRotate(0.5f);
    // Neither reset has anything to move here, and neither may clear the four values stored just
    // before, which are read back below.
    idle.reset();
    idle.resetToPoint(Point3(1, 1, 1));
    EXPECT_EQ(idle.getForward(), 2.0f);
    EXPECT_EQ(idle.getRight(), 3.0f);
    EXPECT_EQ(idle.getUp(), 4.0f);
    EXPECT_EQ(idle.getRotate(), 0.5f);
    ExpectMatrix(idle.getTargetMatrix(), Matrix4::identity(), "no target");
}

// Follows a scripted component through its life: added to an entity, given its script and entry
// points, started, run by the scheduler, driven from Lua and ended. The controller finds its
// target through the entity, so the entity needs its world matrix before initialiseScript.
TEST_F(CharacterController, TheComponentDrivesItsEntityAndStartsItsScriptOnce) {
    PScripting::PScheduler scheduler;
    ASSERT_EQ(scheduler.addPooledContext(256 * 1024), PE_NOERR);
    PScripting::PScript script;
    const std::string chunk =
        "log = ''\nfunction tick(c) log = log .. 'tick ' end\nfunction onLoad(c) log = log .. 'load ' end\n";
    // The buffer is sized to the text alone, without a terminating zero; the chunk's length marks
    // its end.
    ASSERT_EQ(script.m_scriptChunk.resize(uint32_t(chunk.size())), PE_NOERR);
    std::memcpy(script.m_scriptChunk.getData(), chunk.data(), chunk.size());
    // This Lua state belongs to the script under test. It is separate from the fixture's own
    // context, which setGlobal and eval use further down.
    lua_State* state = PScripting::CreateScriptContext(&script, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);

    PWorldMatrix placement;
    placement.setMatrix(Matrix4::translation(Vector3(3, 0, 1)));
    PEntity entity;
    entity.m_worldMatrix = &placement;
    PCharacterControllerComponent component;
    ASSERT_EQ(entity.addComponent(&component), PE_NOERR);
    component.m_onLoadEntryPoint.assign("onLoad");
    ASSERT_EQ(component.setScript(&script), PE_NOERR);
    ASSERT_EQ(component.setEntryPoint("tick"), PE_NOERR);
    ASSERT_EQ(component.initialiseScript(&scheduler, nullptr, state), PE_NOERR);
    EXPECT_EQ(component.m_controller.m_targetWorldMatrix, &placement);
    EXPECT_EQ(component.m_controller.m_targetNode, nullptr);
    // The started script is first run from the pending list, then the scheduler updates once. Over
    // both calls the log must hold a single load, ahead of a single tick.
    ASSERT_EQ(scheduler.executePending(scheduler.getPendingList()), PE_NOERR);
    ASSERT_EQ(scheduler.update(0), PE_NOERR);
    lua_getglobal(state, "log");
    EXPECT_STREQ(lua_tostring(state, -1), "load tick ");
    // The string from lua_tostring is only sure to live while its value is on the stack, so the
    // stack is emptied after the comparison.
    lua_settop(state, 0);

    setGlobal("c", &component);
    // The entity starts at z = 1, so a forward move of 2 along its unscaled z axis ends at z = 3.
    // The turn by 0 leaves the axes as they are. eval hands the result back as text.
    EXPECT_EQ(eval("c:setForward(2); c:setRotate(0); return c:getForward()"), "2");
    EXPECT_NEAR(placement.getMatrix4().getTranslation().getZ(), 3.0f, 1e-5f);
    EXPECT_EQ(eval("c:resetToPoint(Vector(7, 8, 9)); return c:getUp()"), "0");
    EXPECT_NEAR(placement.getMatrix4().getTranslation().getY(), 8.0f, 1e-5f);
    // The entity was put at (7, 8, 9) in between, yet reset() returns it to (3, 0, 1):
    // resetToPoint moves the target without making that point the new start.
    component.reset();
    ExpectMatrix(placement.getMatrix4(), Matrix4::translation(Vector3(3, 0, 1)), "the entity back where it started");
    component.resetToTransform(PMatrix4(Matrix4::rotationY(kPi)));
    ExpectMatrix(placement.getMatrix4(), Matrix4::rotationY(kPi), "the given matrix");

    // Taken down from the inside out: the script ends and the component leaves its entity while
    // the scheduler and the Lua state still exist, and the state goes last.
    EXPECT_EQ(component.terminateScript(), PE_NOERR);
    entity.removeComponent(&component);
    scheduler.clear();
    PScripting::DestroyScriptContext(state);
}

// A script's copy by value takes the scripted part's settings and the
// controller with its start transform; the copy is not started by it.
TEST_F(CharacterController, ACopyByValueTakesTheSettingsAndTheController) {
    PScripting::PScript script;
    PWorldMatrix placement;
    placement.setMatrix(Matrix4::translation(Vector3(3, 0, 1)));
    PCharacterControllerComponent source;
    ASSERT_EQ(source.setScript(&script), PE_NOERR);
    ASSERT_EQ(source.m_entryPoint.assign("tick"), PE_NOERR);
    ASSERT_EQ(source.m_onLoadEntryPoint.assign("onLoad"), PE_NOERR);
    source.m_executionInterval = 3;
    source.m_controller.attachToWorldMatrix(&placement);
    // Moves the placement from z = 1 to z = 3, so the copy's reset() at the end has something to
    // undo.
    source.setForward(2.0f);

    PCharacterControllerComponent copy;
    setGlobal("source", &source);
    lua_getglobal(m_state, "source");
    // Reads the source from the value just pushed on the Lua stack and writes it into copy, the
    // way a script's assignment by value does.
    GetTypeDescriptor<PCharacterControllerComponent>()->getValueFromScriptContext(m_state, &copy);
    lua_settop(m_state, 0);
    EXPECT_EQ(copy.getScript(), &script);
    EXPECT_EQ(copy.getEntryPoint(), "tick");
    // Compares the addresses of the texts: equal names in separate storage, so neither component
    // depends on the other's string.
    EXPECT_NE(copy.getEntryPoint().text(), source.getEntryPoint().text());
    EXPECT_EQ(copy.m_onLoadEntryPoint, "onLoad");
    EXPECT_EQ(copy.m_executionInterval, 3u);
    EXPECT_FALSE(copy.getIsRunning());
    EXPECT_EQ(copy.getEntity(), nullptr);
    // The target pointer is copied, not the matrix, so copy.reset() below moves the source's own
    // placement.
    EXPECT_EQ(copy.m_controller.m_targetWorldMatrix, &placement);
    EXPECT_EQ(copy.getForward(), 2.0f);
    copy.reset();
    ExpectMatrix(placement.getMatrix4(), Matrix4::translation(Vector3(3, 0, 1)), "the source's start transform");
}

// ---- The physics component on a test stage ----

class PhysicsCharacterComponent : public PhysicsTest {
protected:
    // The entity at the origin; the component's capsule in the stage's world.
    void startOn(Stage& stage, PPhysicsCharacterControllerComponent& component, const Point3& start) {
        // The entity needs its matrix before the component starts, and the component needs its
        // world. setStartPosition comes last because it puts the capsule back in the world at the
        // given point; without a target that would clear m_enabled, so the last check shows that
        // the capsule got in. A failed ASSERT leaves only this helper, not the test that called
        // it.
        m_entity.m_worldMatrix = &m_placement;
        ASSERT_EQ(m_entity.addComponent(&component), PE_NOERR);
        component.m_physicsWorld = stage.world.get();
        ASSERT_EQ(component.initialiseScript(nullptr, nullptr, nullptr), PE_NOERR);
        component.setStartPosition(start);
        ASSERT_TRUE(component.m_enabled);
    }
    // The update phase with the component's script in it: wait, update, apply, step.
    static void Walk(PPhysicsWorld& world, PPhysicsCharacterControllerComponent& component, int frames) {
        // The order matters: the step begun in the previous pass is waited for before the
        // component's update touches the capsule, and its results are applied before the next step
        // begins. The flag is raised before beginStep and lowered again if that fails, so no pass
        // waits for a step that never began.
        for (int i = 0; i < frames; ++i) {
            if (world.m_stepInFlight == 1) {
                world.m_stepInFlight = 0;
                world.waitForSimulation();
            }
            EXPECT_EQ(component.update(kFrame), PE_NOERR);
            world.applySimulationResults();
            world.m_stepInFlight = 1;
            if (world.beginStep(kFrame, kFrame) != PE_NOERR) world.m_stepInFlight = 0;
        }
        Settle(world);
    }
    // Reads the entity's matrix rather than the capsule, so the tests see a position only once it
    // has reached the target.
    Vector3 where() const { return m_placement.getMatrix4().getTranslation(); }

    PWorldMatrix m_placement;
    PEntity m_entity;
};

// Here forward is an input that is held, not a move made at once as in PCharacterController: a
// value of 1 carries the capsule at getVelocity() for as long as frames run. The test lets it
// settle, walks 30 frames, then stops it and jumps.
TEST_F(PhysicsCharacterComponent, WalksAndJumpsOnFlatGround) {
    Stage stage;
    stage.ground();
    PPhysicsCharacterControllerComponent component;
    startOn(stage, component, Point3(0, kStanding, 0));
    EXPECT_EQ(component.m_controller.m_world, stage.world.get());
    EXPECT_EQ(component.m_controller.m_targetWorldMatrix, &m_placement);
    Walk(*stage.world, component, 10);
    EXPECT_NEAR(where().getY(), kStanding, 0.05f);
    EXPECT_TRUE(component.getIsOnGround());

    component.setForward(1.0f);
    EXPECT_EQ(component.getForward(), 1.0f);
    Walk(*stage.world, component, 30);
    EXPECT_NEAR(where().getZ(), component.getVelocity() * 30 * kFrame, 0.2f);
    EXPECT_NEAR(where().getX(), 0.0f, 1e-3f);

    // The input stays in force until changed, so it is cleared to make the jump go straight up.
    component.setForward(0.0f);
    component.jump();
    float highest = 0.0f;
    bool leftTheGround = false;
    // Walks a single frame at a time because the peak and the moment off the ground would be
    // missed between longer runs. The 120 frames have to cover the landing as well, which is
    // checked after the loop.
    for (int i = 0; i < 120; ++i) {
        Walk(*stage.world, component, 1);
        highest = std::max(highest, where().getY());
        leftTheGround = leftTheGround || !component.getIsOnGround();
    }
    EXPECT_TRUE(leftTheGround);
    // The peak is the height of the capsule's centre, so the standing height of 1 is taken off
    // before comparing it with the jump height.
    EXPECT_NEAR(highest - kStanding, component.getJumpHeight(), 0.15f);
    EXPECT_NEAR(where().getY(), kStanding, 0.05f);
    EXPECT_TRUE(component.getIsOnGround());
}

TEST_F(PhysicsCharacterComponent, WalksUpAGentleSlopeButNotASteepOne) {
    struct Row {
        float degrees;
        bool climbs;
    };
    // The steepest walkable slope is 60 degrees.
    for (const Row& row : {Row{30.0f, true}, Row{75.0f, false}}) {
        Stage stage;
        const float angle = row.degrees * kPi / 180.0f;
        // The ground's normal leans towards -z. At 30 degrees it is about (0, 0.87, -0.5), which
        // makes the ground rise 0.58 for each unit of z.
        stage.ground(Vector3(0, std::cos(angle), -std::sin(angle)));  // rising towards +z
        PPhysicsCharacterControllerComponent component;
        EXPECT_EQ(component.getMaxSlopeAngle(), 60.0f);
        // Starts the capsule clear of the slope. At 30 degrees its centre is at 1 / 0.866 + 0.05,
        // about 1.2, while a radius of 0.6 would touch at about 0.4 + 0.6 / 0.866 = 1.09.
        startOn(stage, component, Point3(0, kStanding / std::cos(angle) + 0.05f, 0));
        Walk(*stage.world, component, 20);
        // The rise is measured from here, after the capsule has dropped from its start, so that
        // drop does not count against the climb.
        const Vector3 settled = where();
        component.setForward(1.0f);
        Walk(*stage.world, component, 30);
        const float rise = where().getY() - settled.getY();
        if (row.climbs) {
            EXPECT_GT(rise, 1.0f) << row.degrees;
            // Rise and forward travel must keep the slope's ratio: at 30 degrees, 1.73 along z for
            // 1 up. A capsule that hopped or sank would break it.
            EXPECT_NEAR(rise, (where().getZ() - settled.getZ()) * std::tan(angle), 0.2f) << "along the slope";
        } else {
            // Only an upper bound, so the capsule may also slide down, which makes the rise
            // negative.
            EXPECT_LT(rise, 0.5f) << row.degrees;
        }
        // The entity belongs to the fixture and outlives this pass, while the stage and the
        // component do not. The component is taken off both before the next pass adds a new one.
        component.removeFromWorld();
        m_entity.removeComponent(&component);
    }
}

// Without input the capsule stands where it landed on a walkable slope:
// two seconds of steps move it neither down the slope nor into it.
TEST_F(PhysicsCharacterComponent, StandsStillOnAWalkableSlope) {
    // Both angles lie below the default limit of 60 degrees, so both slopes count as ground to
    // stand on.
    for (const float degrees : {30.0f, 45.0f}) {
        SCOPED_TRACE(degrees);
        Stage stage;
        const float angle = degrees * kPi / 180.0f;
        stage.ground(Vector3(0, std::cos(angle), -std::sin(angle)));  // rising towards +z
        PPhysicsCharacterControllerComponent component;
        startOn(stage, component, Point3(0, kStanding / std::cos(angle) + 0.05f, 0));
        Walk(*stage.world, component, 20);
        const Vector3 settled = where();
        EXPECT_TRUE(component.getIsOnGround());
        Walk(*stage.world, component, 120);
        EXPECT_NEAR(where().getX(), settled.getX(), 1e-3f);
        // Sliding would change y and z together, at 45 degrees by equal amounts; sinking into the
        // slope would show in y alone.
        EXPECT_NEAR(where().getY(), settled.getY(), 0.01f);
        EXPECT_NEAR(where().getZ(), settled.getZ(), 0.01f);
        EXPECT_TRUE(component.getIsOnGround());
        component.removeFromWorld();
        m_entity.removeComponent(&component);
    }
}

// Covers what happens around the steps: an update of no time, a reset to a point in mid-air, and
// leaving the world while a step is running.
TEST_F(PhysicsCharacterComponent, UpdatesResetsAndLeavesTheWorld) {
    Stage stage;
    stage.ground();
    PPhysicsCharacterControllerComponent component;
    startOn(stage, component, Point3(2, kStanding, 0));
    ExpectVector(Vector3(component.getStartPosition()), Vector3(2, kStanding, 0));
    Walk(*stage.world, component, 5);
    component.setForward(1.0f);
    EXPECT_EQ(component.update(0.0f), PE_NOERR);
    // Steps the world by hand, because Walk would call update(kFrame) and so hand the forward
    // input over after all.
    stage.world->m_stepInFlight = 1;
    ASSERT_EQ(stage.world->beginStep(kFrame, kFrame), PE_NOERR);
    Settle(*stage.world);
    EXPECT_NEAR(where().getZ(), 0.0f, 1e-4f) << "an update of 0 hands the capsule no input";

    component.resetToPoint(Point3(-4, 3, 0));
    // Read before any step has run: resetToPoint places the target at once. The 60 frames that
    // follow let the capsule fall from y = 3 to its standing height of 1.
    EXPECT_NEAR(where().getX(), -4.0f, 1e-5f);
    component.setForward(0.0f);
    Walk(*stage.world, component, 60);
    EXPECT_NEAR(where().getX(), -4.0f, 1e-3f);
    EXPECT_NEAR(where().getY(), kStanding, 0.05f) << "it fell from where it was put";

    // Leaves a step running on purpose. Removal has to finish it first, since the step may still
    // be using the capsule; the cleared flag below shows that it did.
    stage.world->m_stepInFlight = 1;
    ASSERT_EQ(stage.world->beginStep(kFrame, kFrame), PE_NOERR);
    component.removeFromWorld();  // waits for the step in flight
    EXPECT_EQ(stage.world->m_stepInFlight, 0);
    // Leaving also disables the component. That is what keeps setStartPosition at the end from
    // putting the capsule back in the world.
    EXPECT_FALSE(component.m_enabled);
    EXPECT_EQ(component.m_controller.m_world, nullptr);
    EXPECT_EQ(stage.world->m_characterControllers, nullptr);
    EXPECT_EQ(component.update(kFrame), PE_NOT_INITIALIZED);
    // Disabled, it stays out.
    component.setStartPosition(Point3(0, kStanding, 0));
    EXPECT_EQ(component.m_controller.m_world, nullptr);
}

// Copies by value from a script: a capsule controller copied into one in a
// world keeps that world's list as it was; a component copied into one in a
// world leaves that world and takes the source's settings.
TEST_F(PhysicsCharacterComponent, CopiesByValueKeepTheWorldsListSound) {
    Stage stage;
    stage.ground();
    PPhysicsCharacterControllerComponent first;
    startOn(stage, first, Point3(2, kStanding, 0));
    PWorldMatrix otherPlacement;
    PEntity other;
    other.m_worldMatrix = &otherPlacement;
    PPhysicsCharacterControllerComponent second;
    ASSERT_EQ(other.addComponent(&second), PE_NOERR);
    second.m_physicsWorld = stage.world.get();
    ASSERT_EQ(second.initialiseScript(nullptr, nullptr, nullptr), PE_NOERR);
    second.setStartPosition(Point3(-2, kStanding, 0));
    // Walks the world's list from its head and names what it finds; the controller added last
    // comes first. The limit of 4 ends the walk should a wrong link turn the list into a ring, and
    // a question mark stands for an entry that is neither of the two.
    auto listed = [&] {
        std::string names;
        int n = 0;
        for (PPhysicsCharacterControllerBase* c = stage.world->m_characterControllers; c && n < 4; c = c->m_next, ++n)
            names += c == &first.m_controller ? "first " : c == &second.m_controller ? "second " : "? ";
        return names;
    };
    ASSERT_EQ(listed(), "second first ");

    testsupport::ScriptContext lua;
    ASSERT_NE(lua.openScriptContext(), nullptr);
    lua.setGlobal("first", &first);
    lua.setGlobal("second", &second);
    // Copies only the controller. The first one is last in the list, so its m_next is null; had
    // that link been copied as well, the second would end the list and the first would drop out of
    // it.
    EXPECT_EQ(lua.eval("second.m_controller = first.m_controller; return second:getRotate()"), "0");
    EXPECT_EQ(second.getStartPosition().getX(), 2.0f);
    EXPECT_EQ(listed(), "second first ");
    EXPECT_EQ(second.m_controller.m_world, stage.world.get());

    // Makes the two differ again in start position and forward input, so the checks after the next
    // copy can tell that the values really came across.
    second.setStartPosition(Point3(-2, kStanding, 0));
    first.setForward(0.5f);
    lua_getglobal(lua.m_state, "first");
    GetTypeDescriptor<PPhysicsCharacterControllerComponent>()->getValueFromScriptContext(lua.m_state, &second);
    lua_settop(lua.m_state, 0);
    lua.closeScriptContext();
    // Copying the whole component takes the target of the copy out of the world, unlike the
    // controller copy above. It keeps m_physicsWorld and stays enabled, which is all that
    // setStartPosition needs to put it back.
    EXPECT_EQ(listed(), "first ");
    EXPECT_EQ(second.m_controller.m_world, nullptr);
    EXPECT_EQ(second.m_controller.m_capsule, nullptr);
    EXPECT_EQ(second.m_physicsWorld, stage.world.get());
    EXPECT_TRUE(second.m_enabled);
    EXPECT_EQ(second.getForward(), 0.5f);
    ExpectVector(Vector3(second.getStartPosition()), Vector3(2, kStanding, 0));
    second.setStartPosition(Point3(-2, kStanding, 0));
    EXPECT_EQ(listed(), "second first ") << "back in the world when placed again";
    // Steps the world with both capsules in its list again, so the links are used and not just
    // read.
    Walk(*stage.world, second, 5);
    EXPECT_EQ(other.removeComponent(&second), PE_NOERR);
}

// A script may point m_physicsWorld elsewhere while the capsule is in a world:
// leaving (and so destruction) takes it out of the world it is in.
TEST_F(PhysicsCharacterComponent, LeavesTheWorldItIsInWhateverItsWorldMemberNowSays) {
    // Tries both ways out, an explicit removeFromWorld and destruction, with m_physicsWorld
    // cleared and with it set to another world. A leave that went by that member would look in the
    // wrong list or in none, and the stage would keep the capsule.
    for (const bool toOtherWorld : {false, true}) {
        SCOPED_TRACE(toOtherWorld ? "m_physicsWorld set to another world" : "m_physicsWorld cleared");
        Stage stage, other;
        stage.ground();
        {
            PPhysicsCharacterControllerComponent component;
            startOn(stage, component, Point3(0, kStanding, 0));
            ASSERT_EQ(stage.world->m_characterControllers, &component.m_controller);
            component.m_physicsWorld = toOtherWorld ? other.world.get() : nullptr;
            component.removeFromWorld();
            EXPECT_EQ(stage.world->m_characterControllers, nullptr);
            EXPECT_EQ(component.m_controller.m_world, nullptr);
            EXPECT_FALSE(component.m_enabled);
            m_entity.removeComponent(&component);
        }
        {
            // Kept on the heap so that it can be destroyed while the stage still exists and its
            // list can be checked afterwards.
            auto component = std::make_unique<PPhysicsCharacterControllerComponent>();
            startOn(stage, *component, Point3(0, kStanding, 0));
            component->m_physicsWorld = toOtherWorld ? other.world.get() : nullptr;
            m_entity.removeComponent(component.get());
            // This is the unique_ptr's reset, which destroys the component, not the component's
            // own reset().
            component.reset();
            EXPECT_EQ(stage.world->m_characterControllers, nullptr) << "a destroyed capsule stays listed";
        }
        EXPECT_EQ(other.world->m_characterControllers, nullptr);
    }
}

TEST_F(PhysicsCharacterComponent, TheCapsuleTakesTheTargetsScale) {
    Stage stage;
    stage.ground();
    // Set before startOn, because the capsule is built with the scale its target has when the
    // component enters the world.
    m_placement.setMatrix(Matrix4::scale(Vector3(2, 3, 1)));
    PPhysicsCharacterControllerComponent component;
    startOn(stage, component, Point3(0, 5, 0));
    ExpectVector(component.m_controller.m_scale, Vector3(2, 3, 1));
    ASSERT_NE(component.m_controller.m_capsule, nullptr);
    EXPECT_FLOAT_EQ(component.m_controller.m_capsule->getRadius(), 2 * component.getCapsuleRadius());
    // Bullet's getHalfHeight is half of the straight part between the two caps, so twice that is
    // compared with the component's height. The factors of 2 and 3 differ so that a mix-up of
    // radius and height would show.
    EXPECT_FLOAT_EQ(2 * component.m_controller.m_capsule->getHalfHeight(), 3 * component.getCapsuleHeight());
}

// Sets up by hand instead of through startOn, which expects an enabled component that gets into
// the world.
TEST_F(PhysicsCharacterComponent, DisabledOrWithoutATargetItStaysOutOfTheWorld) {
    Stage stage;
    stage.ground();
    PPhysicsCharacterControllerComponent disabled;
    disabled.m_enabled = false;
    disabled.m_physicsWorld = stage.world.get();
    m_entity.m_worldMatrix = &m_placement;
    ASSERT_EQ(m_entity.addComponent(&disabled), PE_NOERR);
    ASSERT_EQ(disabled.initialiseScript(nullptr, nullptr, nullptr), PE_NOERR);
    EXPECT_EQ(disabled.m_controller.m_world, nullptr);
    EXPECT_EQ(stage.world->m_characterControllers, nullptr);
    m_entity.removeComponent(&disabled);

    PPhysicsCharacterControllerComponent alone;  // no entity, no node
    alone.m_physicsWorld = stage.world.get();
    ASSERT_EQ(alone.initialiseScript(nullptr, nullptr, nullptr), PE_NOERR);
    EXPECT_TRUE(alone.m_enabled) << "without a target the start stops before the world";
    // This call tries to put the capsule back in the world, unlike the start above, which stopped
    // early and left m_enabled alone. The position is still stored although there is no target to
    // place.
    alone.setStartPosition(Point3(1, 2, 3));
    ExpectVector(Vector3(alone.getStartPosition()), Vector3(1, 2, 3));
    EXPECT_FALSE(alone.m_enabled) << "re-added without a target, it leaves";
    EXPECT_EQ(alone.m_controller.m_world, nullptr);
}

}  // namespace
