// Camera matrices against hand-computed values, and the free-fly controller.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <limits>

#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scene/ZodivWorldMatrixController.h"
#include "SceneTestSupport.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingScript.h"

namespace scenetest {
namespace {

using namespace Zodiv;
using Vectormath::Aos::Point3;

// Fixture for the camera and controller tests. The scene classes are started once, before the
// first test of the suite. Each test builds its own cameras, placements and controllers on the
// stack, so the tests share nothing but that start-up and can run in any order.
class Camera : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartSceneClasses(); }
};

TEST_F(Camera, DefaultPerspectiveProjection) {
    PCameraPerspective camera;
    // Points into the camera's own matrix, not at a copy. The elements are stored column by
    // column, so index = column * 4 + row: e[10] and e[14] are the two depth terms, and e[11]
    // feeds z into w.
    const float* e = camera.m_projectionMatrix.m_elements;
    // 2.4142135 is 1 / tan(22.5 degrees), so the default is a 45 degree field of view, and the
    // equal value in e[5] means an aspect of 1.
    EXPECT_NEAR(e[0], 2.4142135f, 1e-5f);
    EXPECT_NEAR(e[5], 2.4142135f, 1e-5f);
    // With near n = 0.1 and far f = 10000, e[10] is (n + f) / (n - f) = 10000.1 / -9999.9, and
    // e[14] is 2nf / (n - f) = 2000 / -9999.9.
    EXPECT_NEAR(e[10], -1.00002f, 1e-6f);
    EXPECT_NEAR(e[14], -0.200002f, 1e-6f);
    // Makes clip w equal to -z, which is positive for points in front of a camera that looks down
    // its negative z axis.
    EXPECT_EQ(e[11], -1.0f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(e[i], 0.0f) << i;
    EXPECT_EQ(camera.m_nearPlane, 0.1f);
    EXPECT_EQ(camera.m_farPlane, 10000.0f);

    // A point on the near plane maps to depth -1, one on the far plane to +1.
    for (auto [z, depth] : {std::pair{-0.1f, -1.0f}, std::pair{-10000.0f, 1.0f}}) {
        // Worked for the near plane: z becomes 0.100002 - 0.200002 = -0.1 and w is 0.1, so the
        // depth is -1. For the far plane both z and w come to about 10000, so the depth is 1.
        const Vector4 clip = camera.m_projectionMatrix * Vector4(0, 0, z, 1);
        EXPECT_NEAR(clip.getZ() / clip.getW(), depth, 1e-4f);
    }
}

TEST_F(Camera, PlanesChangeTheProjectionAtOnceAndTheViewProjectionAtTheNextUpdate) {
    PCameraPerspective camera;
    // Aspect and field of view are written straight into the fields, which rebuilds nothing. The
    // projection has to be updated first and the view matrices second, because the view-projection
    // is made from the finished projection.
    camera.m_aspect = 2.0f;
    camera.m_FOV = 1.0f;
    camera.updateProjectionMatrix();
    camera.updateViewMatrices();
    // A copy, so that it still holds the old product after the plane changes below.
    const Matrix4 before = camera.m_viewProjectionMatrix;
    // No placement: identity view, view-projection equal to the projection.
    ExpectMatrixNear(camera.m_viewMatrix.toMatrix4(), Matrix4::identity(), 0.0f);
    ExpectMatrixNear(before, camera.m_projectionMatrix, 0.0f);

    // The setter rebuilds the projection itself but leaves the view-projection alone, so the two
    // disagree until updateViewMatrices runs.
    camera.setNearPlane(1.0f);
    const float* e = camera.m_projectionMatrix.m_elements;
    // The field of view is in radians and is halved: 1 / tan(0.5) is about 1.8305. The x scale is
    // this divided by the aspect, about 0.9152.
    const float c = 1.0f / std::tan(0.5f);
    EXPECT_NEAR(e[0], c / 2.0f, 1e-5f);
    EXPECT_NEAR(e[10], 10001.0f / -9999.0f, 1e-5f);
    EXPECT_NEAR(e[14], 2.0f * 10000.0f / -9999.0f, 1e-4f);
    // Tolerance 0: the view-projection must still be exactly the product from before the plane
    // moved.
    ExpectMatrixNear(camera.m_viewProjectionMatrix, before, 0.0f);
    camera.updateViewMatrices();
    ExpectMatrixNear(camera.m_viewProjectionMatrix, camera.m_projectionMatrix, 0.0f);
}

TEST_F(Camera, ViewMatricesInvertThePlacement) {
    PCameraPerspective camera;
    PWorldMatrix placement;
    // Turned a quarter about y (looking down world -x), standing at (1, 2, 3).
    const Matrix4 place = Placement(1.5707964f, Vector3(0, 1, 0), Vector3(1), Vector3(1, 2, 3));
    placement.setMatrix(place);
    // The camera keeps a pointer to the placement, not a copy, so the matrix is read when
    // updateViewMatrices runs and has to be alive then.
    camera.m_localToWorldMatrix = &placement;
    camera.updateViewMatrices();

    // By hand: the view takes (1, 2, 3) to the origin and the point (-4, 2, 3),
    // five ahead along world -x, to (0, 0, -5).
    const Matrix4 view = camera.m_viewMatrix.toMatrix4();
    // w is 1 so that the translation takes part; with 0 only the turn would be tested.
    const Vector4 eye = view * Vector4(1, 2, 3, 1);
    const Vector4 ahead = view * Vector4(-4, 2, 3, 1);
    ExpectVectorNear(eye.getXYZ(), Vector3(0, 0, 0), 1e-5f);
    ExpectVectorNear(ahead.getXYZ(), Vector3(0, 0, -5), 1e-5f);
    // The order matters: the view is applied to a point first and the projection second, so the
    // projection stands on the left.
    ExpectMatrixNear(camera.m_viewProjectionMatrix, camera.m_projectionMatrix * view, 1e-5f);
}

TEST_F(Camera, OrthographicProjection) {
    PCameraOrthographic camera;
    camera.m_aspect = 2.0f;
    camera.m_height = 4.0f;
    // Setting the plane also rebuilds the projection, which is how the aspect and height written
    // just above get into it without a separate update call.
    camera.setFarPlane(100.0f);
    const float* e = camera.m_projectionMatrix.m_elements;
    // The x scale is 1 / (aspect * height) = 1 / (2 * 4) and the y scale 1 / height. A point at y
    // = 4 lands on the clip edge 1, so the height counts from the centre to the edge, not from
    // edge to edge.
    EXPECT_EQ(e[0], 1.0f / 8.0f);
    EXPECT_EQ(e[5], 1.0f / 4.0f);
    // Here e[10] is 2 / (n - f) and e[14] is (n + f) / (n - f). A point at z = -0.1 gets 0.002002
    // - 1.002002 = -1, the same near depth as in the perspective case.
    EXPECT_NEAR(e[10], 2.0f / (0.1f - 100.0f), 1e-7f);
    EXPECT_NEAR(e[14], 100.1f / (0.1f - 100.0f), 1e-6f);
    EXPECT_EQ(e[15], 1.0f);
    // An equality test takes 0 and -0 for the same value, so the sign bit is checked on its own.
    EXPECT_TRUE(std::signbit(e[12]) && e[12] == 0.0f);  // negative zero
    EXPECT_TRUE(std::signbit(e[13]) && e[13] == 0.0f);

    const Vector4 attributes(5, 0, 0, 0);
    // The first component, 5, becomes the height, and the aspect goes from 2 to 1. The projection
    // is rebuilt within the call: e still points at the camera's matrix and now reads 1 / (5 * 1)
    // = 0.2.
    camera.setOrthoAttributesFromAnimation(&attributes);
    EXPECT_EQ(camera.m_height, 5.0f);
    EXPECT_EQ(camera.m_aspect, 1.0f);
    EXPECT_EQ(e[0], 0.2f);
    // A null pointer is accepted and leaves the height as it was.
    camera.setOrthoAttributesFromAnimation(nullptr);
    EXPECT_EQ(camera.m_height, 5.0f);
}

// The function gets only a matrix and two planes, so it has to tell perspective from orthographic
// by the matrix itself. Running both kinds through one loop checks that choice.
TEST_F(Camera, SetProjectionMatrixNearFarRewritesOnlyTheDepthTerms) {
    PCameraPerspective perspective;
    PCameraOrthographic orthographic;
    for (PCameraProjection* camera : {static_cast<PCameraProjection*>(&perspective),
                                      static_cast<PCameraProjection*>(&orthographic)}) {
        Matrix4 m = camera->m_projectionMatrix;
        const Matrix4 old = m;
        SetProjectionMatrixNearFar(&m, 1.0f, 101.0f);
        const bool isPerspective = camera == &perspective;
        // These terms give depth 0 to 1, unlike the -1 to 1 of the cameras' own projections. In
        // perspective both are -1.01: z = -1 gives 1.01 - 1.01 = 0, and z = -101 gives 101 / 101 =
        // 1. In orthographic both are -0.01: z = -1 gives 0 and z = -101 gives 1.01 - 0.01 = 1.
        EXPECT_NEAR(m.m_elements[10], isPerspective ? -1.01f : -0.01f, 1e-6f);
        EXPECT_NEAR(m.m_elements[14], isPerspective ? -1.01f : -0.01f, 1e-6f);
        for (int i = 0; i < 16; ++i) {
            if (i == 10 || i == 14) continue;
            EXPECT_EQ(m.m_elements[i], old.m_elements[i]);
        }
    }
}

// ---- The free-fly controller ----

void ExpectOrthonormal(const Matrix4& m) {
    const Vector3 x = m.getCol0().getXYZ(), y = m.getCol1().getXYZ(), z = m.getCol2().getXYZ();
    EXPECT_NEAR(length(x), 1.0f, 1e-5f);
    EXPECT_NEAR(length(y), 1.0f, 1e-5f);
    EXPECT_NEAR(length(z), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(x, y), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(y, z), 0.0f, 1e-5f);
    // This also covers x against z, which has no dot product test above: a cross product is
    // perpendicular to both its factors. A mirrored frame passes the length and dot tests but
    // gives -z here.
    ExpectVectorNear(cross(x, y), z, 1e-5f);  // right-handed
}

// Heading and pitch as rotate reads them back from the z axis.
std::pair<float, float> HeadingAndPitch(const PWorldMatrixController& controller) {
    // The z axis is (sin h cos p, sin p, cos h cos p) for heading h and pitch p, so atan2 of x and
    // z gives h and asin of y gives p. The results lie within half a turn and a quarter turn of 0,
    // so whole revolutions do not show.
    const Vector3 z = controller.getControlledMatrix().getMatrix4().getCol2().getXYZ();
    return {std::atan2(z.getX(), z.getZ()), std::asin(z.getY())};
}

TEST_F(Camera, OrbitPlacesTheCameraLookingAtThePoint) {
    PWorldMatrixFlyController controller;
    // With both angles 0 the camera stands 10 along +z from the point and looks back down -z, so
    // the placement is a pure translation.
    controller.setOrbit(Point3(0, 0, 0), 0.0f, 0.0f, 10.0f);
    const Matrix4 m = controller.getControlledMatrix().getMatrix4();
    ExpectMatrixNear(m, Matrix4::translation(Vector3(0, 0, 10)), 1e-6f);
    ExpectMatrixNear(controller.getWorkingMatrix(), m, 0.0f);

    const Point3 centre(1, 2, 3);
    // The second argument is the pitch and the third the heading, as the expected y axis below
    // shows: 0.4 tilts it and 2.0 turns it.
    controller.setOrbit(centre, 0.4f, 2.0f, 5.0f);
    const Matrix4 o = controller.getControlledMatrix().getMatrix4();
    ExpectOrthonormal(o);
    // The z axis points from the centre to the camera, so the offset is that axis times the
    // distance. getDirection returns this same axis, which points away from what the camera sees.
    ExpectVectorNear(o.getTranslation() - Vector3(centre), o.getCol2().getXYZ() * 5.0f, 1e-5f);
    ExpectVectorNear(controller.getDirection(), o.getCol2().getXYZ(), 1e-6f);
    ExpectVectorNear(o.getCol1().getXYZ(),
                     Vector3(-std::sin(2.0f) * std::sin(0.4f), std::cos(0.4f), -std::sin(0.4f) * std::cos(2.0f)),
                     1e-5f);
}

TEST_F(Camera, RotateTurnsAndWrapsTheAngles) {
    PWorldMatrixFlyController controller;
    controller.rotate(0.1f, 0.0f);
    EXPECT_NEAR(HeadingAndPitch(controller).first, 0.1f, 1e-5f);
    // Puts the angles back to 0, since rotate adds to the angles the controller already has.
    controller.setOrbit(Point3(0, 0, 0), 0.0f, 0.0f, 1.0f);
    controller.rotate(-0.1f, 0.0f);  // 6.1831855 after wrapping: the same direction as -0.1
    EXPECT_NEAR(HeadingAndPitch(controller).first, -0.1f, 1e-5f);
    ExpectVectorNear(controller.getPosition(), Vector3(0, 0, 1), 1e-6f);  // turning keeps the position

    controller.setOrbit(Point3(0, 0, 0), 0.0f, 0.0f, 1.0f);
    controller.rotate(0.0f, -0.3f);  // pitch minus the change: raises the view direction's z axis
    EXPECT_NEAR(HeadingAndPitch(controller).second, 0.3f, 1e-5f);
    ExpectOrthonormal(controller.getControlledMatrix().getMatrix4());
}

// Turns far past one revolution wrap in one step, to the placement of the
// same turn less its whole revolutions; an infinite or NaN one leaves the placement.
TEST_F(Camera, RotateWrapsHugeTurnsAndIgnoresNonFiniteOnes) {
    // At 3e8 neighbouring floats are 32 apart, so taking off 6.28 at a time in float would never
    // change the value. The wrap has to use a remainder instead.
    const float turns[][2] = {{3e8f, 0.0f}, {-3e8f, 0.0f}, {0.0f, 134217728.0f}, {1e30f, -1e30f}};
    // The float value widened to double, not a more exact two pi. They differ by about 1.7e-7, and
    // over the 48 million revolutions in 3e8 that adds up to about 8 radians, which would spoil
    // the comparison.
    const double revolution = 6.2831855f;
    for (const auto& turn : turns) {
        PWorldMatrixFlyController huge, reduced;
        huge.setOrbit(Point3(0, 0, 0), 0.0f, 0.0f, 1.0f);
        reduced.setOrbit(Point3(0, 0, 0), 0.0f, 0.0f, 1.0f);
        huge.rotate(turn[0], turn[1]);
        // fmod keeps the sign of the turn and leaves less than one revolution, so the second
        // controller makes an ordinary small turn from the same start.
        reduced.rotate(float(std::fmod(double(turn[0]), revolution)), float(std::fmod(double(turn[1]), revolution)));
        ExpectMatrixNear(huge.getControlledMatrix().getMatrix4(), reduced.getControlledMatrix().getMatrix4(), 1e-4f,
                         "wrapped");
        ExpectOrthonormal(huge.getControlledMatrix().getMatrix4());
    }
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& turn :
         {std::pair{infinity, 0.0f}, std::pair{0.0f, -infinity}, std::pair{nan, 0.0f}, std::pair{0.0f, nan}}) {
        PWorldMatrixFlyController controller;
        // Starts from nonzero angles, so a controller that fell back to identity would not pass
        // for one that kept its placement.
        controller.setOrbit(Point3(0, 0, 0), 0.2f, 0.5f, 1.0f);
        const Matrix4 before = controller.getControlledMatrix().getMatrix4();
        controller.rotate(turn.first, turn.second);
        ExpectMatrixNear(controller.getControlledMatrix().getMatrix4(), before, 0.0f);
    }
}

// Moves, positions and targets that are not finite, or a move past the float
// range, leave the placement: NaN would stay in it until the next placement.
TEST_F(Camera, MovesAndPlacementsIgnoreNonFiniteInput) {
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float most = std::numeric_limits<float>::max();
    PWorldMatrixFlyController controller;
    controller.setOrbit(Point3(0, 0, 0), 0.2f, 0.5f, 1.0f);
    // Taken once and used for all the rejected calls below. Nothing is reset between them, so each
    // call has to leave the placement exactly as it found it.
    const Matrix4 before = controller.getControlledMatrix().getMatrix4();
    const auto expectKept = [&](const char* what) {
        ExpectMatrixNear(controller.getControlledMatrix().getMatrix4(), before, 0.0f, what);
    };
    controller.moveForward(nan);
    expectKept("moveForward NaN");
    controller.moveForward(-infinity);
    expectKept("moveForward -inf");
    controller.moveSideways(nan, 0.0f);
    expectKept("moveSideways NaN");
    controller.moveSideways(0.0f, infinity);
    expectKept("moveSideways inf");
    controller.setPosition(Point3(nan, 0.0f, 0.0f));
    expectKept("setPosition NaN");
    controller.setPosition(Point3(0.0f, 0.0f, infinity));
    expectKept("setPosition inf");
    controller.lookAt(Point3(0.0f, nan, 0.0f));
    expectKept("lookAt NaN");
    // Each coordinate is finite, but 1e30 squared is 1e60, far above the float limit of about
    // 3.4e38.
    controller.lookAt(Point3(1e30f, 1e30f, 1e30f));  // its distance squared is past the float range
    expectKept("lookAt far");
    // One finite move to the range's edge is taken; the next, past it, is not.
    controller.setMatrix(Matrix4::identity());
    // From identity, forward is -z, and 0 - most is still a finite float. A second such move would
    // give minus infinity and is refused.
    controller.moveForward(most);
    ExpectVectorNear(controller.getPosition(), Vector3(0, 0, -most), 0.0f);
    controller.moveForward(most);
    ExpectVectorNear(controller.getPosition(), Vector3(0, 0, -most), 0.0f);
    // y goes from 0 to the limit while z already stands at it. Each coordinate is finite, which is
    // enough, although the length of this position could not be computed in float.
    controller.moveSideways(0.0f, most);
    ExpectVectorNear(controller.getPosition(), Vector3(0, most, -most), 0.0f);
}

TEST_F(Camera, MovesFollowTheAxes) {
    PWorldMatrixFlyController controller;
    controller.setPosition(Point3(0, 0, 10));
    controller.lookAt(Point3(0, 0, 0));
    // The controller stands at z = 10 facing the origin, so 4 forward leaves it at z = 6. The two
    // sideways amounts then run along its x and y axes.
    controller.moveForward(4.0f);  // towards what it looks at
    ExpectVectorNear(controller.getPosition(), Vector3(0, 0, 6), 1e-5f);
    controller.moveSideways(2.0f, 3.0f);
    ExpectVectorNear(controller.getPosition(), Vector3(2, 3, 6), 1e-5f);

    // Straight below: the reference up becomes z and the frame stays orthonormal.
    controller.lookAt(Point3(2, -7, 6));
    const Matrix4 m = controller.getControlledMatrix().getMatrix4();
    ExpectOrthonormal(m);
    ExpectVectorNear(m.getCol2().getXYZ(), Vector3(0, 1, 0), 1e-6f);
    ExpectVectorNear(m.getCol0().getXYZ(), Vector3(-1, 0, 0), 1e-6f);  // z x y

    // Looking at its own position leaves the placement as it was.
    controller.lookAt(Point3(2, 3, 6));
    ExpectMatrixNear(controller.getControlledMatrix().getMatrix4(), m, 0.0f);
}

TEST_F(Camera, AnAttachedCameraSeesTheControllersPlacement) {
    PCameraPerspective camera, other;
    PWorldMatrix own;
    own.setMatrix(Matrix4::translation(Vector3(0, 5, 0)));
    camera.m_localToWorldMatrix = &own;

    PWorldMatrixFlyController controller;
    // Attaching reads the camera's present placement first and then points the camera at the
    // controller's matrix. In the other order the starting position would be lost.
    ASSERT_EQ(controller.attachCamera(&camera), PE_NOERR);
    EXPECT_EQ(camera.getLocalToWorldMatrix(), &controller.getControlledMatrix());
    ExpectVectorNear(controller.getPosition(), Vector3(0, 5, 0), 0.0f);  // starts from the camera's own
    ExpectVectorNear(controller.getWorkingMatrix().getTranslation(), Vector3(0, 5, 0), 0.0f);
    // A controller takes one camera at a time. A different one is refused, while attaching the
    // same one again succeeds.
    EXPECT_EQ(controller.attachCamera(&other), PE_SET_ONCE);
    EXPECT_EQ(controller.attachCamera(&camera), PE_NOERR);

    // setMatrix reaches the camera at its next view update; the working matrix keeps the old placement.
    controller.setMatrix(Matrix4::translation(Vector3(0, 0, 7)));
    // The camera reads the controller's matrix through its pointer, and the view is the inverse,
    // so a placement at z = 7 gives a view translation of -7.
    camera.updateViewMatrices();
    ExpectVectorNear(camera.m_viewMatrix.getTranslation(), Vector3(0, 0, -7), 1e-6f);
    ExpectVectorNear(controller.getWorkingMatrix().getTranslation(), Vector3(0, 5, 0), 0.0f);
    // reset touches only the working matrix; the controlled one that the camera sees stays at z =
    // 7.
    EXPECT_EQ(controller.reset(), PE_NOERR);
    ExpectMatrixNear(controller.getWorkingMatrix(), Matrix4::identity(), 0.0f);
    ExpectVectorNear(controller.getPosition(), Vector3(0, 0, 7), 0.0f);

    controller.detachCamera(&other);  // not attached: nothing
    EXPECT_EQ(camera.getLocalToWorldMatrix(), &controller.getControlledMatrix());
    // Gives the camera back the pointer it had before attachCamera, which the controller has kept
    // since then.
    controller.detachCamera(&camera);
    EXPECT_EQ(camera.getLocalToWorldMatrix(), &own);

    // A camera without a placement starts the controller from identity and gets none back.
    PWorldMatrixFlyController second;
    // Moves the controller off identity first, so the check below shows that attaching set
    // identity and not that it was there from the start.
    second.setMatrix(Matrix4::translation(Vector3(9, 9, 9)));
    ASSERT_EQ(second.attachCamera(&other), PE_NOERR);
    ExpectMatrixNear(second.getControlledMatrix().getMatrix4(), Matrix4::identity(), 0.0f);
    second.detachCamera(&other);
    EXPECT_EQ(other.getLocalToWorldMatrix(), nullptr);
}

}  // namespace
}  // namespace scenetest

namespace scenetest {
namespace {

// ---- From a script ----

TEST_F(Camera, ScriptsMovePlanesAndReadThePlacement) {
    lua_State* state = Zodiv::PScripting::CreateScriptContext(nullptr, Zodiv::PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    Zodiv::PCameraPerspective camera;
    // The script gets the address of the object's base part, found by adding the class's own
    // offset, along with the descriptor that says what it is.
    Zodiv::PScripting::PushObject(state, reinterpret_cast<uint8_t*>(&camera) +
                                             Zodiv::GetTypeDescriptor<Zodiv::PCameraPerspective>()->m_offsetToBase,
                                  Zodiv::GetTypeDescriptor<Zodiv::PCameraPerspective>());
    // Takes the object off the stack, so it is empty again and the two results of the chunk land
    // at indexes 1 and 2.
    lua_setglobal(state, "camera");
    const char* chunk =
        "camera:setNearPlane(1); camera:setFarPlane(101)\n"
        "return camera.m_nearPlane, camera:getLocalToWorldMatrix() == nil";
    ASSERT_EQ(luaL_loadstring(state, chunk), LUA_OK);
    // On failure Lua leaves the message on top of the stack, where the failure text reads it.
    ASSERT_EQ(lua_pcall(state, 0, 2, 0), LUA_OK) << lua_tostring(state, -1);
    EXPECT_EQ(lua_tonumber(state, 1), 1.0);
    EXPECT_TRUE(lua_toboolean(state, 2));
    // The script worked on this very camera and its projection followed: (1 + 101) / (1 - 101) =
    // -1.02.
    EXPECT_NEAR(camera.m_projectionMatrix.m_elements[10], 102.0f / -100.0f, 1e-6f);
    lua_settop(state, 0);
    // Planes are read-only members: only the methods change them.
    EXPECT_NE(luaL_dostring(state, "camera.m_nearPlane = 3"), LUA_OK);
    EXPECT_EQ(camera.m_nearPlane, 1.0f);
    // Done before the camera goes out of scope, because the script's global still refers to it.
    Zodiv::PScripting::DestroyScriptContext(state);
}

}  // namespace
}  // namespace scenetest
