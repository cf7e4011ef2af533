// Gameplay components in pictures: a box attached to a bone of the sample
// scene's skinned strip is drawn where that bone is, in two poses; the scene
// camera placed by a camera controller (lookAt, moveForward, rotate), and
// following a moving target through the physics character camera, shows the
// scene's boxes where their centres project.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../Physics/PhysicsTestSupport.h"
#include "Gameplay/ZodivAttachableComponent.h"
#include "Gameplay/ZodivGameplayComponents.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivEntity.h"
#include "Scene/ZodivWorldMatrix.h"
#include "SceneDrawFixture.h"
#include "SceneTestSupport.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using scenetest::FirstOf;
using scenetest::kColours;
using scenetest::PixelAt;
using scenetest::SIZE;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// The channels a flat colour has, and no others.
bool GameplayShows(uint32_t pixel, const float (&colour)[4]) {
    for (int c = 0; c < 3; ++c)
        if ((((pixel >> (8 * c)) & 0xFF) > 0x10) != (colour[c] != 0)) return false;
    return true;
}

class GameplayDraw : public scenetest::SceneDrawFixture {
protected:
    // The sample scene, each object flat in its own colour, lit by its light.
    void prepare() {
        loadSampleScene();
        ASSERT_NE(m_cluster, nullptr);
        m_camera = FirstOf<PCameraPerspective>(*m_cluster);
        auto* light = FirstOf<PLight>(*m_cluster);
        uint32_t count = 0;
        m_instances = FirstOf<PMeshInstance>(*m_cluster, &count);
        ASSERT_TRUE(m_camera && light && m_instances);
        ASSERT_EQ(count, 6u);
        keyEffectToLight(light);
        m_plain.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal);
        m_skinned.build(&m_effect, PGeometry::PRenderDataType::FindObject("SkinnableVertex"),
                        PGeometry::PRenderDataType::FindObject("SkinnableNormal"));
        for (uint32_t i = 0; i < 6; ++i) {
            m_paints[i].make(i == 4 ? m_skinned : m_plain, kColours[i]);
            m_instances[i].m_materialSet = &m_paints[i].m_set;
        }
    }
    // The given instances through the scene camera into the back buffer.
    std::vector<uint32_t> draw(std::initializer_list<uint32_t> which) {
        m_camera->updateViewMatrices();
        EXPECT_EQ(m_renderer.setViewport(0, 0, SIZE, SIZE), PE_NOERR);
        m_renderer.setCamera(m_camera);
        m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
        EXPECT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
        EXPECT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        for (uint32_t i : which)
            EXPECT_EQ(m_renderer.renderMeshInstance(&m_instances[i], m_instances[i].m_materialSet, nullptr,
                                                    m_renderer.getFrameCounter()),
                      PE_NOERR);
        EXPECT_EQ(m_renderer.endScene(), PE_NOERR);
        EXPECT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
        return screenshot();
    }
    Vector4 at(const Matrix4& m) { return Vector4(m.getCol3().getXYZ(), 1.0f); }
    // Each box (red, green, blue) shows its colour where its centre projects.
    void expectBoxes(const std::vector<uint32_t>& pixels, const char* what) {
        for (uint32_t i = 1; i <= 3; ++i) {
            const Vector4 centre = at(m_instances[i].m_localToWorldMatrix->getMatrix4());
            const uint32_t pixel = PixelAt(pixels, *m_camera, centre);
            EXPECT_TRUE(GameplayShows(pixel, kColours[i])) << what << " box " << i << " " << std::hex << pixel;
        }
    }

    PCameraPerspective* m_camera = nullptr;
    PMeshInstance* m_instances = nullptr;
    scenetest::Paint m_paints[6];
};

TEST_F(GameplayDraw, ABoxAttachedToABoneOfTheStripFollowsItInTwoPoses) {
    prepare();
    PMeshInstance& strip = m_instances[4];
    PMeshInstance& box = m_instances[3];  // the blue one
    const Vector4 before = at(box.m_localToWorldMatrix->getMatrix4());
    PEntity entity;
    entity.setWorldMatrix(box.m_localToWorldMatrix);
    PGameplay::PAttachableComponent attachable;
    ASSERT_EQ(entity.addComponent(&attachable), PE_NOERR);
    ASSERT_EQ(attachable.attachToBoneInMeshInstance(strip, "Tip"), PE_NOERR);
    const uint32_t tip = uint32_t(attachable.m_boneIndex);
    EXPECT_EQ(tip, 1u);

    // Pose one, the bind pose: the tip stands over the strip's foot.
    attachable.update();
    Matrix4 bone;
    strip.getWorldPoseMatrix(&bone, tip);
    EXPECT_NEAR(bone.getCol3().getY(), 0.75f, 1e-5f);
    std::vector<uint32_t> pixels = draw({0, 3});
    EXPECT_TRUE(GameplayShows(PixelAt(pixels, *m_camera, at(bone)), kColours[3])) << "on the tip";
    EXPECT_TRUE(GameplayShows(PixelAt(pixels, *m_camera, before), kColours[0])) << "gone from its place";
    const Vector4 first = at(bone);

    // Pose two: the tip bent over to the left and raised.
    strip.setPoseTransform(tip, Matrix4::translation(Vector3(-2.0f, 1.5f, 0.0f)));
    attachable.update();
    strip.getWorldPoseMatrix(&bone, tip);
    EXPECT_NEAR(bone.getCol3().getX(), -2.0f, 1e-5f);
    pixels = draw({0, 3});
    EXPECT_TRUE(GameplayShows(PixelAt(pixels, *m_camera, at(bone)), kColours[3])) << "on the bent tip";
    EXPECT_FALSE(GameplayShows(PixelAt(pixels, *m_camera, first), kColours[3])) << "left the first pose";
    entity.removeComponent(&attachable);
}

TEST_F(GameplayDraw, ACameraPlacedByAControllerShowsTheBoxesWhereTheyProject) {
    prepare();
    PGameplay::PCameraControllerComponent controller;
    ASSERT_EQ(controller.getFlyController().attachCamera(m_camera), PE_NOERR);
    controller.m_camera = m_camera;
    controller.setPosition(Vector3(1.0f, 4.0f, 9.0f));
    controller.lookAt(Vector3(0.0f, 0.5f, 0.0f));
    controller.moveForward(2.0f);
    controller.rotate(0.1f, -0.05f);
    EXPECT_EQ(m_camera->m_localToWorldMatrix, &controller.getFlyController().getControlledMatrix());
    std::vector<uint32_t> pixels = draw({0, 1, 2, 3});
    expectBoxes(pixels, "placed");
    // Turned away, the boxes leave the picture's centre.
    const uint32_t centre = pixels[(SIZE / 2) * SIZE + SIZE / 2];
    controller.rotate(3.1f, 0.0f);
    pixels = draw({0, 1, 2, 3});
    EXPECT_NE(pixels[(SIZE / 2) * SIZE + SIZE / 2], centre);
    controller.getFlyController().detachCamera(m_camera);
}

TEST_F(GameplayDraw, ACameraFollowingAMovingTargetThroughThePhysicsCameraShowsTheBoxes) {
    prepare();
    PPhysics::PPhysicsInterface* backEnd = PPhysics::PPhysicsInterface::GetInstance();
    PPhysics::PPhysicsInterfaceParameters parameters;
    parameters.m_asyncQueryCapacity = 2500;
    backEnd->m_asyncQueryCapacity = parameters.m_asyncQueryCapacity;
    backEnd->m_scriptScheduler = nullptr;
    ASSERT_EQ(backEnd->start(parameters), PE_NOERR);
    backEnd->m_initialized = 1;
    {
        physicstest::Stage stage;
        stage.ground(Vector3(0, 1, 0), -50.0f);  // far below: nothing in the camera's way
        PGameplay::PCameraControllerComponent controller;
        ASSERT_EQ(controller.getFlyController().attachCamera(m_camera), PE_NOERR);
        controller.m_followPhysics.setWorld(stage.world.get());
        controller.m_followPhysics.m_smoothingRate = 0.0f;
        controller.m_isFollowCamera = true;
        PWorldMatrix target;
        controller.setFollowTarget(&target);
        // The target faces -z (its z axis): the camera stands behind it, up and towards +z.
        const Vector3 places[] = {Vector3(0.0f, 0.0f, 4.0f), Vector3(0.5f, 0.0f, 3.5f)};
        for (const Vector3& place : places) {
            target.setMatrix(Matrix4(Vectormath::Aos::Matrix3::rotationY(float(M_PI)), place));
            controller.updateFromFollowTarget(1.0f / 60.0f);
            const Vector3 eye = controller.getFlyController().getControlledMatrix().getMatrix4().getCol3().getXYZ();
            EXPECT_NEAR(eye.getX(), place.getX(), 1e-4f);
            EXPECT_NEAR(eye.getY(), 2.8f, 1e-4f);
            EXPECT_NEAR(eye.getZ(), place.getZ() + 4.0f, 1e-4f);
            expectBoxes(draw({0, 1, 2, 3}), "following");
        }
        controller.getFlyController().detachCamera(m_camera);
    }
    EXPECT_EQ(backEnd->stop(), PE_NOERR);
    backEnd->m_initialized = 0;
    backEnd->m_asyncQueryCapacity = 16;
}

}  // namespace
