// Motion blur: the matrix updates, the velocity buffer of a known camera
// move, the blur along it, and the camera-only blur through the virtual
// operations.
#include <gtest/gtest.h>

#include "PostEffectTestSupport.h"
#include "PostProcessing/ZodivMotionBlur.h"
#include "Scene/ZodivCamera.h"

namespace {

using namespace postfxtest;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;

// Looks down -z; x and y unscaled (P[0] = P[5] = 1), w = -z.
Matrix4 Projection() {
    // The four vectors are columns. The third gives w = -z, so a point at z = -4 is divided by 4.
    // Depth runs from -1 to 1: z = -0.1 gives (0.102 - 0.202) / 0.1 = -1, and z = -10.1 gives
    // (10.302 - 0.202) / 10.1 = 1.
    return {Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.0f, 0.0f, 0.0f), Vector4(0.0f, 0.0f, -1.02f, -1.0f),
            Vector4(0.0f, 0.0f, -0.202f, 0.0f)};
}

// A camera at (x, 0, 0).
void PlaceCamera(PCamera& camera, float x) {
    // The view matrix is the inverse of the camera's placement, hence the minus: with x = 1, a
    // world point (0, 0, -10) lies at (-1, 0, -10) in view space.
    camera.m_viewMatrix = PMatrix4x3::identity();
    camera.m_viewMatrix.setTranslation(Vectormath::Aos::Vector3(-x, 0.0f, 0.0f));
    camera.m_projectionMatrix = Projection();
}

void ExpectMatrixNear(const Matrix4& a, const Matrix4& b) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m_elements[i], b.m_elements[i], 1e-5f) << i;
}

// Turns (x d, y d, d, 1), a normalized position times its depth d, into a view position by
// flipping the sign of d: (0, 2, 4, 1) becomes (0, 2, -4, 1). This fits Projection() because its x
// and y scales are 1; other scales would have to be divided out here.
Matrix4 Unprojection() {
    return {Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.0f, 0.0f, 0.0f), Vector4(0.0f, 0.0f, -1.0f, 0.0f),
            Vector4(0.0f, 0.0f, 0.0f, 1.0f)};
}

TEST(MotionBlurMatrices, TheFirstUpdateMeasuresAgainstIdentityAndAStillCameraGivesTheProjection) {
    PMotionBlurBase effect;
    PCamera camera;
    PlaceCamera(camera, 0.0f);
    // Nothing was stored before this call, so the previous view-projection is still identity and
    // the unprojection alone remains. The call then keeps the current matrices, and the second
    // call measures against those.
    effect.updateMatrices(&camera);
    ExpectMatrixNear(effect.m_viewToPreviousViewProjection, Unprojection());
    effect.updateMatrices(&camera);
    ExpectMatrixNear(effect.m_viewToPreviousViewProjection, Projection() * Unprojection());
    // Slots whose world matrices stay identity move with the camera.
    for (const Matrix4& slot : effect.m_objectViewToPreviousViewProjection) {
        ExpectMatrixNear(slot, effect.m_viewToPreviousViewProjection);
    }
    ExpectMatrixNear(effect.m_previousProjectionMatrix, Projection());
}

TEST(MotionBlurMatrices, AMovedSlotCarriesItsOwnMove) {
    PMotionBlurBase effect;
    PCamera camera;
    PlaceCamera(camera, 0.0f);
    effect.updateMatrices(&camera);
    effect.m_objectWorldMatrices[3] = Matrix4::translation(Vectormath::Aos::Vector3(0.0f, 2.0f, 0.0f));
    effect.updateMatrices(&camera);
    // A point of the slot, seen now at view (0, 2, -4): before, it lay at (0, 0, -4).
    const Vector4 now(0.0f, 0.5f * 4.0f, 4.0f, 1.0f);  // (x d, y d, d, 1) of normalized y 0.5 at depth 4
    // Traced: now unprojects to view (0, 2, -4), the inverse of the slot's current world matrix
    // takes off the 2, the previous world matrix is identity, and the projection gives x = 0, y =
    // 0, w = 4.
    const Vector4 before = effect.m_objectViewToPreviousViewProjection[3] * now;
    EXPECT_NEAR(before.getX() / before.getW(), 0.0f, 1e-5f);
    EXPECT_NEAR(before.getY() / before.getW(), 0.0f, 1e-5f);
    ExpectMatrixNear(effect.m_objectPreviousWorldMatrices[3], effect.m_objectWorldMatrices[3]);
}

// Holds the effect by pointer so that releaseEffects() can destroy it when the base fixture asks.
// The targets stay null until makeScene() has run.
class MotionBlurPixels : public PostEffectDevice {
protected:
    void releaseEffects() override { m_effect.reset(); }
    void setUpEffect() {
        PMaterial* material = loadEffect(PostEffectShader::MotionBlur);
        // The targets come first: bindEffect() answers PE_NOT_INITIALIZED without them. A failed
        // ASSERT here leaves this helper, not the calling test.
        ASSERT_EQ(m_effect->createRenderTargets(&m_cluster, WIDTH, HEIGHT), PE_NOERR);
        ASSERT_EQ(m_effect->bindEffect(&m_cluster, material->m_effectVariant), PE_NOERR);
    }
    // A white stripe over columns 28 to 35 on black, everything ten units away.
    void makeScene() {
        Picture stripe(WIDTH * HEIGHT);
        for (uint32_t y = 0; y < HEIGHT; ++y) {
            for (uint32_t x = 0; x < WIDTH; ++x) stripe[y * WIDTH + x] = (x >= 28 && x < 36) ? 255 : 0;
        }
        m_colour = makeColour(stripe);
        m_depth = makeDepth(std::vector<float>(WIDTH * HEIGHT, 10.0f));
        // Filled with 66, which is neither stripe nor background, so a blur that writes nothing
        // fails the checks at columns 20 and 32.
        m_destination = makeColour(Picture(WIDTH * HEIGHT, 66));
    }
    // A camera moving one unit right smears the picture to the left.
    static void ExpectSmearedLeft(const Picture& result) {
        EXPECT_EQ(At(result, 20, 8), 0);
        // Column 26 is two left of the stripe and must have picked up white, while column 38,
        // three right of its last column 35, must stay almost black. That difference shows the
        // direction.
        EXPECT_GT(At(result, 26, 8), 40);
        EXPECT_GT(At(result, 32, 8), 240);
        EXPECT_LT(At(result, 38, 8), 10);
        for (uint32_t x : {24u, 26u, 27u, 36u}) EXPECT_EQ(At(result, x, 8), At(result, x, 24)) << x;
    }

    std::unique_ptr<PMotionBlur> m_effect = std::make_unique<PMotionBlur>();
    PRenderTarget* m_colour = nullptr;
    PRenderTarget* m_depth = nullptr;
    PRenderTarget* m_destination = nullptr;
    PCamera m_camera;
};

TEST_F(MotionBlurPixels, TheVelocityBufferHoldsTheCameraMoveAndTheBlurFollowsIt) {
    setUpEffect();
    makeScene();
    m_effect->m_velocityScale = 1.0f;
    PlaceCamera(m_camera, 0.0f);
    // This pass makes the camera at x = 0 the previous state. Its own velocities are overwritten
    // by the second pass, which measures the one-unit move.
    ASSERT_EQ(m_effect->generateVelocityBuffer(&m_renderer, &m_camera, texture(m_depth)), PE_NOERR);
    PlaceCamera(m_camera, 1.0f);
    ASSERT_EQ(m_effect->generateVelocityBuffer(&m_renderer, &m_camera, texture(m_depth)), PE_NOERR);
    ASSERT_EQ(m_effect->renderEffect(&m_renderer, m_destination, &m_camera, texture(m_colour), texture(m_depth)),
              PE_NOERR);
    const Picture result = readBack(m_destination);

    // Every pixel moved 1/20 of the screen width: stored as 0.5 - 2 x 0.05 in red.
    PTexture2D* velocity = texture(m_effect->m_velocityBuffer);
    const Picture red = readTexture(velocity, 0), green = readTexture(velocity, 1);
    for (uint32_t x : {0u, 20u, 63u}) {
        // At depth 10 a one-unit move is 1 / 10 in normalized x, which spans 2, so 0.05 of the
        // width. 0.5 - 0.1 = 0.4, and 0.4 x 255 = 102.
        EXPECT_NEAR(At(red, x, 5), 102, 1) << x;
        EXPECT_NEAR(At(green, x, 5), 128, 1) << x;
    }
    ExpectSmearedLeft(result);
    EXPECT_FALSE(m_renderer.isInScene());

    // Twice the scale, twice the stored move.
    m_effect->m_velocityScale = 2.0f;
    PlaceCamera(m_camera, 2.0f);
    ASSERT_EQ(m_effect->generateVelocityBuffer(&m_renderer, &m_camera, texture(m_depth)), PE_NOERR);
    readBack(m_destination);
    // Again a one-unit move, from x = 1 to x = 2, now scaled by 2: 0.5 - 0.2 = 0.3, and 0.3 x 255
    // = 76.5, so the tolerance takes either rounding.
    EXPECT_NEAR(At(readTexture(velocity, 0), 40, 20), 76, 1);
}

TEST_F(MotionBlurPixels, TheCameraOnlyBlurRunsThroughTheVirtualOperations) {
    makeScene();
    // setUpEffect() is not called here: render() itself has to make the targets and bind this
    // material on first use.
    m_effect->m_effectMaterial = loadEffect(PostEffectShader::MotionBlur);
    m_effect->m_velocityScale = 1.0f;
    PlaceCamera(m_camera, 0.0f);
    // The renderer keeps the pointer, so the later PlaceCamera() call reaches render() without
    // another setCamera().
    m_renderer.setCamera(&m_camera);
    ASSERT_EQ(m_effect->render(&m_renderer, m_destination, texture(m_colour), texture(m_depth)), PE_NOERR);
    EXPECT_TRUE(m_effect->m_initialized);
    EXPECT_EQ(m_effect->m_boundMaterial, m_effect->m_effectMaterial);
    PlaceCamera(m_camera, 1.0f);
    ASSERT_EQ(m_effect->render(&m_renderer, m_destination, texture(m_colour), texture(m_depth)), PE_NOERR);
    ExpectSmearedLeft(readBack(m_destination));
    // The camera did not move since: no blur.
    ASSERT_EQ(m_effect->render(&m_renderer, m_destination, texture(m_colour), texture(m_depth)), PE_NOERR);
    const Picture still = readBack(m_destination);
    // Exact values: with equal matrices before and now, no neighbour may bleed in, so black beside
    // the stripe and white inside it stay as they were.
    EXPECT_EQ(At(still, 26, 8), 0);
    EXPECT_EQ(At(still, 30, 8), 255);
}

TEST_F(MotionBlurPixels, SetUpIsRequiredAndHappensOnce) {
    PRenderTarget* colour = makeColour(Picture(WIDTH * HEIGHT, 0));
    EXPECT_EQ(m_effect->renderEffect(&m_renderer, colour, &m_camera, texture(colour), texture(colour)),
              PE_NOT_INITIALIZED);
    EXPECT_EQ(m_effect->generateVelocityBuffer(&m_renderer, &m_camera, texture(colour)), PE_NOT_INITIALIZED);
    EXPECT_EQ(m_effect->bindEffect(&m_cluster, loadEffect(PostEffectShader::MotionBlur)->m_effectVariant),
              PE_NOT_INITIALIZED);
    // Only an "RG16F" target is taken as the work target.
    EXPECT_EQ(m_effect->setRenderTargets(&m_cluster, colour), PE_INVALID);
    EXPECT_EQ(m_effect->m_workTarget, nullptr);

    ASSERT_EQ(m_effect->createRenderTargets(&m_cluster, WIDTH, HEIGHT), PE_NOERR);
    PRenderTarget* work = m_effect->m_workTarget;
    ASSERT_NE(work, nullptr);
    EXPECT_STREQ(work->m_texture->getFormatName(), "RG16F");
    EXPECT_STREQ(m_effect->m_velocityBuffer->m_texture->getFormatName(), "RGBA8");
    EXPECT_EQ(m_effect->createRenderTargets(&m_cluster, WIDTH, HEIGHT), PE_SET_ONCE);
    EXPECT_EQ(m_effect->m_workTarget, work);

    // The velocity buffer is what the velocity pass needs.
    PRenderTarget* velocity = m_effect->m_velocityBuffer;
    ASSERT_EQ(m_effect->bindEffect(&m_cluster, loadEffect(PostEffectShader::MotionBlur)->m_effectVariant), PE_NOERR);
    // Taken away after a successful bind, so the missing buffer is what causes the refusal. The
    // saved pointer goes back afterwards because the resize below needs both targets.
    m_effect->m_velocityBuffer = nullptr;
    EXPECT_EQ(m_effect->generateVelocityBuffer(&m_renderer, &m_camera, texture(colour)), PE_NOT_INITIALIZED);
    m_effect->m_velocityBuffer = velocity;

    // Resizing: both targets; a missing one gives 1.
    m_effect->m_initialized = true;
    EXPECT_EQ(m_effect->resize(32, 16), PE_NOERR);
    EXPECT_EQ(texture(work)->m_width, 32u);
    EXPECT_EQ(texture(velocity)->m_height, 16u);
    m_effect->m_workTarget = nullptr;
    EXPECT_EQ(m_effect->resize(8, 8), PE_NULL_POINTER);
    m_effect->m_workTarget = work;
    m_effect->releaseRenderTargets();
    EXPECT_EQ(m_effect->m_fullScreenTriangle, nullptr);
}

}  // namespace
