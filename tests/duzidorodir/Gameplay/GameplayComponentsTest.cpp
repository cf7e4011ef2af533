// Timer, spline-follower and camera-controller components: the timer's time
// left and borrowed Lua state, a follower's defaults, the camera controller's
// fly operations against hand-computed frames and its follow mode through
// the physics character camera, from C++ and from Lua, and all three loaded
// in both byte orders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Gameplay/ZodivGameplayComponents.h"
#include "Gameplay/ZodivSpline.h"
#include "GameplayTestSupport.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "ZodivGameplayWriter.h"

namespace gameplaytest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PGameplay;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// Vectormath's getElem takes the column first, then the row. Columns 0 to 2 hold the axes and
// column 3 the position; the fourth element of a column is not compared. EXPECT_NEAR also fails on
// NaN, so these checks catch a matrix spoilt by a bad number. The label and column are printed
// because callers check several columns in a row.
void ExpectColumn(const Matrix4& m, int column, float x, float y, float z, const char* what) {
    EXPECT_NEAR(m.getElem(column, 0), x, 1e-5f) << what << " column " << column;
    EXPECT_NEAR(m.getElem(column, 1), y, 1e-5f) << what << " column " << column;
    EXPECT_NEAR(m.getElem(column, 2), z, 1e-5f) << what << " column " << column;
}

// Returns the matrix by value, so a placement kept from before a step stays as it was while the
// controller moves on. The before-and-after comparisons below depend on that.
Matrix4 Placement(PCameraControllerComponent& controller) {
    return controller.getFlyController().getControlledMatrix().getMatrix4();
}

using TimerComponent = GameplayTest;

TEST_F(TimerComponent, KeepsItsTimeLeftAndNeverRuns) {
    PTimerComponent timer;
    EXPECT_EQ(timer.getComponentType(), GetTypeDescriptor<PTimerComponent>());
    EXPECT_EQ(timer.m_timeOut, 0.0f);
    EXPECT_EQ(timer.getTimeLeft(), 0.0f);
    timer.m_timeOut = 3.0f;
    PScripting::PScheduler scheduler;
    // The start is what copies m_timeOut into the time left: 0 before, 3 after.
    EXPECT_EQ(timer.initialiseScript(&scheduler, nullptr, m_state), PE_NOERR);
    EXPECT_EQ(timer.getTimeLeft(), 3.0f);
    EXPECT_EQ(timer.getScheduler(), &scheduler);
    EXPECT_EQ(scheduler.getPeriodicList(), nullptr);  // nothing scheduled
    EXPECT_FALSE(timer.getIsRunning());
    // Cancelling clears the time left but not m_timeOut, which is why the later start can bring
    // back 5 after another cancel.
    timer.cancel();
    EXPECT_EQ(timer.getTimeLeft(), 0.0f);
    timer.m_timeOut = 5.0f;
    timer.reset();
    EXPECT_EQ(timer.getTimeLeft(), 5.0f);
    timer.cancel();
    // Null arguments are accepted and replace nothing: the scheduler and Lua state checked further
    // down are still those of the first start.
    EXPECT_EQ(timer.initialiseScript(nullptr, nullptr, nullptr), PE_NOERR);  // every start resets
    EXPECT_EQ(timer.getTimeLeft(), 5.0f);
    // Stopping keeps what it was given.
    EXPECT_EQ(timer.terminateScript(), PE_NOERR);
    // This differs from PScriptableComponent, whose terminateScript leaves script, scheduler and
    // context null, as ScriptableComponentTest checks.
    EXPECT_EQ(timer.getScheduler(), &scheduler);
    EXPECT_EQ(timer.getContext(), m_state);
    EXPECT_FALSE(timer.getIsRunning());
}

TEST_F(TimerComponent, BorrowsAnotherComponentsStateFromScripts) {
    PTimerComponent timer, other;
    // Both timers are reached by address, so what C++ writes shows in the script and the other way
    // round.
    setGlobal("timer", &timer);
    setGlobal("other", &other);
    // eval gives results back as text, so a PResult reads as its number. A nil component is
    // refused with 1, while a component that merely has no Lua state is accepted with 0.
    EXPECT_EQ(eval("return timer:setContextFromScriptableComponent(nil)"), "1");
    EXPECT_EQ(eval("return timer:setContextFromScriptableComponent(other)"), "0");
    EXPECT_EQ(timer.getContext(), nullptr);  // the other had none: unchanged
    other.setContext(m_state);
    EXPECT_EQ(eval("return timer:setContextFromScriptableComponent(other)"), "0");
    EXPECT_EQ(timer.getContext(), m_state);
    timer.m_timeOut = 2.0f;
    // reset copies m_timeOut into the time left and leaves the field alone: the script still reads
    // 2, and C++ then finds 2 left.
    EXPECT_EQ(eval("timer:reset(); return timer.m_timeOut"), "2");
    EXPECT_EQ(timer.getTimeLeft(), 2.0f);
    EXPECT_EQ(eval("timer:cancel(); return 1"), "1");
    EXPECT_EQ(timer.getTimeLeft(), 0.0f);
    // A Vector is no scriptable component, so the binding raises a Lua error instead of returning
    // a code. eval hands that error back as text, hence the search for the word.
    EXPECT_NE(eval("return timer:setContextFromScriptableComponent(Vector(1, 2, 3))").find("error"), std::string::npos);
}

using SplineFollower = GameplayTest;

TEST_F(SplineFollower, DefaultsAndMembersForScripts) {
    PSplineFollowerComponent follower;
    EXPECT_EQ(follower.getComponentType(), GetTypeDescriptor<PSplineFollowerComponent>());
    EXPECT_EQ(follower.m_spline, nullptr);
    EXPECT_EQ(follower.m_speed, 1.0f);
    EXPECT_EQ(follower.m_distanceTravelled, 0.0f);
    EXPECT_TRUE(follower.m_autoUpdate);
    PSpline spline;
    setGlobal("f", &follower);
    setGlobal("s", &spline);
    // The comparison in the script shows that the member gives back the same object that was
    // assigned. The speed appended after it is the untouched default, so the joined text is
    // "true1".
    EXPECT_EQ(eval("f.m_spline = s; f.m_distanceTravelled = 2.5; f.m_autoUpdate = false;"
                   "return tostring(f.m_spline == s) .. f.m_speed"),
              "true1");
    EXPECT_EQ(follower.m_spline, &spline);
    // 2.5 has an exact float value, so it can be compared without a tolerance after its trip
    // through Lua.
    EXPECT_EQ(follower.m_distanceTravelled, 2.5f);
    EXPECT_FALSE(follower.m_autoUpdate);
}

using CameraController = GameplayTest;

TEST_F(CameraController, FlyOperationsMatchHandComputedFrames) {
    PCameraControllerComponent controller;
    EXPECT_EQ(controller.getComponentType(), GetTypeDescriptor<PCameraControllerComponent>());
    EXPECT_FALSE(controller.m_isMainCamera);
    EXPECT_FALSE(controller.m_isFollowCamera);
    EXPECT_EQ(controller.getFollowTarget(), nullptr);
    EXPECT_EQ(controller.m_executionInterval, 1u);

    // The position has to be set before lookAt, which works out the axes from it: (0, 0, 5) minus
    // the target (0, 0, 0), normalised, gives the backward axis (0, 0, 1).
    controller.setPosition(Vector3(0, 0, 5));
    controller.lookAt(Vector3(0, 0, 0));  // c2 = (0, 0, 1), c0 = (1, 0, 0), c1 = (0, 1, 0)
    Matrix4 m = Placement(controller);
    ExpectColumn(m, 0, 1, 0, 0, "look");
    ExpectColumn(m, 1, 0, 1, 0, "look");
    ExpectColumn(m, 2, 0, 0, 1, "look");
    ExpectColumn(m, 3, 0, 0, 5, "look");
    // Going forward by 2 from z = 5 along (0, 0, -1) ends at z = 3.
    controller.moveForward(2.0f);  // along -c2
    ExpectColumn(Placement(controller), 3, 0, 0, 3, "forward");
    // Traced: (0, 0, 3) + 1 * (1, 0, 0) - 2 * (0, 1, 0) = (1, -2, 3).
    controller.movePerpendicular(1.0f, -2.0f);  // + a c0 + b c1
    ExpectColumn(Placement(controller), 3, 1, -2, 3, "sideways");
    const struct {
        float forward, a, b;
    } still[] = {{0, 0, 0}};
    // Zero distances must leave the position where the last two moves put it.
    for (const auto& s : still) {
        controller.moveForward(s.forward);
        controller.movePerpendicular(s.a, s.b);
        ExpectColumn(Placement(controller), 3, 1, -2, 3, "no move");
    }
    // A whole turn of heading leaves the axes as they were.
    const Matrix4 before = Placement(controller);
    // 2 pi rounded to a float misses a whole turn by about 1.7e-7, so the axes come back nearly,
    // not exactly. The comparison allows 1e-4 for that and leaves out the position.
    controller.rotate(float(2 * M_PI), 0.0f);
    const Matrix4 after = Placement(controller);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(after.getElem(c, r), before.getElem(c, r), 1e-4f) << c << r;
    // Straight above: c0 from (0, 0, 1) instead of the up axis.
    controller.setPosition(Vector3(0, 0, 0));
    // With the camera at the origin the target lies exactly on the up axis. The cross product of
    // up and c2 would be the zero vector, which has no direction to normalise, so another
    // reference axis is needed here.
    controller.lookAt(Vector3(0, 10, 0));  // c2 = (0, -1, 0); c0 = norm((0,0,1) x c2) = (1, 0, 0)
    m = Placement(controller);
    ExpectColumn(m, 2, 0, -1, 0, "above");
    ExpectColumn(m, 0, 1, 0, 0, "above");
    ExpectColumn(m, 1, 0, 0, 1, "above");  // c2 x c0
    // reset clears the working matrix only; the placement stays.
    const Matrix4 placed = Placement(controller);
    controller.reset();
    ExpectColumn(Placement(controller), 2, placed.getElem(2, 0), placed.getElem(2, 1), placed.getElem(2, 2), "reset");
}

TEST_F(CameraController, ScriptsSteerAndFollow) {
    PCameraControllerComponent controller;
    PWorldMatrix target;
    // A pure translation leaves the target's z axis at (0, 0, 1), the value expected for the
    // camera direction at the end of the follow step.
    target.setMatrix(Matrix4::translation(Vector3(3, 0, -4)));
    setGlobal("c", &controller);
    setGlobal("target", &target);
    EXPECT_EQ(eval("c:setPosition(Vector(0, 2, 0)); c:lookAt(Vector(0, 2, -1)); c:moveForward(1.5);"
                   "c:movePerpendicular(0.5, 0); c:rotate(0, 0); return 1"),
              "1");
    // Looking from (0, 2, 0) to (0, 2, -1) gives c2 = (0, 0, 1) and c0 = (1, 0, 0). Forward 1.5
    // makes z = -1.5, sideways 0.5 makes x = 0.5, and the zero turn changes nothing.
    ExpectColumn(Placement(controller), 3, 0.5f, 2, -1.5f, "script");
    // A turn that is not a number leaves the axes as they were.
    const Matrix4 steered = Placement(controller);
    // In Lua 0/0 is NaN and 1/0 is infinity, with no error raised. A single NaN let into the axes
    // would spread through every later turn, so each argument is tried on its own.
    EXPECT_EQ(eval("c:rotate(0/0, 0); c:rotate(0, 0/0); return 1"), "1");
    for (int c = 0; c < 3; ++c) ExpectColumn(Placement(controller), c, steered.getElem(c, 0), steered.getElem(c, 1),
                                             steered.getElem(c, 2), "NaN turn");
    // Nor do moves, a position or a target that are not finite.
    EXPECT_EQ(eval("c:moveForward(0/0); c:movePerpendicular(1/0, 0); c:movePerpendicular(0, 0/0);"
                   "c:setPosition(Vector(0/0)); c:setPosition(Vector(0, 1/0, 0)); c:lookAt(Vector(0/0)); return 1"),
              "1");
    // This loop runs to column 3 as well, because moves and setPosition would spoil the position
    // rather than the axes.
    for (int c = 0; c < 4; ++c) ExpectColumn(Placement(controller), c, steered.getElem(c, 0), steered.getElem(c, 1),
                                             steered.getElem(c, 2), "not finite");
    EXPECT_EQ(eval("return c:getFollowTarget()"), "nil");
    EXPECT_EQ(eval("c:setFollowTarget(target); return c:getFollowTarget() == target"), "true");
    // Follow mode off: nothing changes, even with a target.
    const Matrix4 before = Placement(controller);
    EXPECT_EQ(eval("c:updateFromFollowTarget(0.1); return 1"), "1");
    const Matrix4 unchanged = Placement(controller);
    // Had the target been followed, its x of 3 could show in the last column, where the steered
    // position has 0.5. The comparison is exact because nothing may be recomputed.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(unchanged.getCol(c).getX(), before.getCol(c).getX());
    // On, without a physics world: the physics camera keeps its place, and the
    // controller still takes its position and looks at its target.
    controller.m_followPhysics.m_cameraPosition = Vector3(0, 5, 10);
    // From (0, 5, 10) to (0, 5, 0) the backward axis is the normalised (0, 0, 10), that is (0, 0,
    // 1), as the "follow" checks expect.
    controller.m_followPhysics.m_cameraTarget = Vector3(0, 5, 0);
    EXPECT_EQ(eval("c.m_isFollowCamera = true; c:updateFromFollowTarget(0.1); return c.m_isFollowCamera"), "true");
    const Matrix4 m = Placement(controller);
    ExpectColumn(m, 3, 0, 5, 10, "follow");
    ExpectColumn(m, 2, 0, 0, 1, "follow");
    EXPECT_NEAR(controller.m_followPhysics.getCameraDirection().getZ(), 1.0f, 1e-6f);  // the target's z axis, stored
    EXPECT_EQ(eval("c:setFollowTarget(nil); return c:getFollowTarget()"), "nil");
    // The controller was only called directly and never started with a scheduler, so it does not
    // count as running.
    EXPECT_EQ(eval("c:reset(); return c:getIsRunning()"), "false");
}

using GameplayComponentsCluster = GameplayClusterTest;

TEST_P(GameplayComponentsCluster, LoadWithTheirSettings) {
    zodivtools::PGameplaySceneSource scene;
    scene.m_scripts = {{"scripts/cam.lua", "function follow(c) c:updateFromFollowTarget(0.1) end\n"}};
    zodivtools::PSplineSource path;
    // The points lie 10 apart on the z axis, so distance along the spline equals z. That makes
    // both the length of 10 and the position at distance 4 easy to foresee.
    path.m_points = {Vector3(0, 0, 0), Vector3(0, 0, 10)};
    scene.m_splines = {path};
    zodivtools::PComponentSource timer, follower, camera;
    timer.m_kind = zodivtools::PComponentSource::Kind::Timer;
    timer.m_timeOut = 1.5f;
    // Scripts and splines are referred to by their index in the scene's lists. The timer and the
    // camera both name script 0.
    timer.m_script = 0;
    follower.m_kind = zodivtools::PComponentSource::Kind::SplineFollower;
    follower.m_spline = 0;
    follower.m_speed = 2.0f;
    follower.m_distanceTravelled = 4.0f;
    follower.m_autoUpdate = false;
    camera.m_kind = zodivtools::PComponentSource::Kind::CameraController;
    camera.m_script = 0;
    // The entry point must match the global function that the script source above defines.
    camera.m_entryPoint = "follow";
    camera.m_isFollowCamera = true;
    camera.m_isMainCamera = true;
    camera.m_executionInterval = 4;
    scene.m_entities = {{Matrix4::identity(), {timer, follower}}, {Matrix4::identity(), {camera}}};
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteGameplayCluster(scene, file, GetParam()), PE_NOERR);
    std::unique_ptr<PCluster> cluster;
    ASSERT_EQ(LoadCluster(file, cluster), PE_NOERR);

    PTimerComponent* loadedTimer = FirstOf<PTimerComponent>(*cluster);
    PSplineFollowerComponent* loadedFollower = FirstOf<PSplineFollowerComponent>(*cluster);
    PCameraControllerComponent* loadedCamera = FirstOf<PCameraControllerComponent>(*cluster);
    PSpline* spline = FirstOf<PSpline>(*cluster);
    // Everything below dereferences these four pointers, so a missing object has to end the test
    // here.
    ASSERT_TRUE(loadedTimer && loadedFollower && loadedCamera && spline);
    EXPECT_EQ(loadedTimer->m_timeOut, 1.5f);
    EXPECT_EQ(loadedTimer->getComponentType(), GetTypeDescriptor<PTimerComponent>());
    ASSERT_NE(loadedTimer->getScript(), nullptr);
    EXPECT_EQ(loadedFollower->m_spline, spline);
    EXPECT_NEAR(spline->getLength(), 10.0f, 1e-3f);
    EXPECT_EQ(loadedFollower->m_speed, 2.0f);
    EXPECT_EQ(loadedFollower->m_distanceTravelled, 4.0f);
    EXPECT_FALSE(loadedFollower->m_autoUpdate);
    EXPECT_EQ(loadedCamera->getComponentType(), GetTypeDescriptor<PCameraControllerComponent>());
    EXPECT_TRUE(loadedCamera->m_isFollowCamera);
    EXPECT_TRUE(loadedCamera->m_isMainCamera);
    EXPECT_EQ(loadedCamera->m_executionInterval, 4u);
    EXPECT_STREQ(loadedCamera->getEntryPoint().text(), "follow");
    // The follower's spline answers its position for the distance travelled.
    Matrix4 at = Matrix4::identity();
    loadedFollower->m_spline->getSplinePoint(loadedFollower->m_distanceTravelled, at);
    EXPECT_NEAR(at.getCol3().getZ(), 4.0f, 1e-3f);
    // The loaded controller runs its script through the scheduler: follow mode
    // places it from its physics camera.
    PScripting::PScheduler scheduler;
    // The controller is started further down without a Lua state of its own, so the scheduler gets
    // a pooled context first.
    ASSERT_EQ(scheduler.addPooledContext(512 * 1024), PE_NOERR);
    // This context shows that the loaded script can be run at all. It is destroyed at once and is
    // not the one handed to the controller.
    lua_State* names = PScripting::CreateScriptContext(loadedCamera->getScript(), PScripting::ScriptAllocator);
    ASSERT_NE(names, nullptr);
    PScripting::DestroyScriptContext(names);
    PWorldMatrix target;
    loadedCamera->setFollowTarget(&target);
    loadedCamera->m_followPhysics.m_cameraPosition = Vector3(1, 2, 3);
    loadedCamera->m_followPhysics.m_cameraTarget = Vector3(1, 2, 0);
    // The follow target and the camera's position and target are set before the start, so the
    // first run of the script already finds them.
    ASSERT_EQ(loadedCamera->initialiseScript(&scheduler, nullptr, nullptr), PE_NOERR);
    EXPECT_TRUE(loadedCamera->getIsRunning());
    // One update is enough to run the entry point, although m_executionInterval is 4. The position
    // (1, 2, 3) can only come from m_cameraPosition, since the follow target sits at the origin.
    ASSERT_EQ(scheduler.update(0), PE_NOERR);
    ExpectColumn(Placement(*loadedCamera), 3, 1, 2, 3, "followed");
    // The controller belongs to the cluster, which outlives the scheduler and the target declared
    // after it. It is therefore stopped while both still exist.
    EXPECT_EQ(loadedCamera->terminateScript(), PE_NOERR);
    scheduler.clear();
}

// Bool() yields false and true, and GetParam passes each on to the cluster writer, so the load
// test runs once for each byte order.
INSTANTIATE_TEST_SUITE_P(ByteOrders, GameplayComponentsCluster, ::testing::Bool());

}  // namespace
}  // namespace gameplaytest
