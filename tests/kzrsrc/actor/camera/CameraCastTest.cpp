// The camera cast on a written stage: plain surfaces are passed through,
// surfaces that block cameras stop the eye 10 in front; the zoom and the
// free camera keep their eye out of the stage by it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../collision/CollisionTestSupport.h"
#include "CameraRig.h"

namespace {

using collisiontest::Box;
using collisiontest::ExpectNear;
using collisiontest::kEveryone;
using Vectormath::Aos::Vector3;

// A floor; thin walls across z (faces towards -z): a plain wall at 200, a
// camera wall at 400, a roof slab at 600; a camera wall across x at 1000.
// Boxes, or the same as triangle meshes (a cast through a mesh wall sees
// both of its faces).
class CameraCast : public collisiontest::CollisionTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        const auto wall = GetParam() ? collisiontest::MeshBox : Box;
        LoadStage({{kzrtools::StageFloor(-2000, -2000, 2000, 2000, 0), COLL_ATTR_GROUND | kEveryone},
                   {wall(Vector3(0, 200, 200.25f), Vector3(500, 200, 0.25f)), COLL_ATTR_WALL | kEveryone},
                   {wall(Vector3(0, 200, 400.25f), Vector3(500, 200, 0.25f)), COLL_ATTR_CAM},
                   {wall(Vector3(0, 200, 600.25f), Vector3(500, 200, 0.25f)), COLL_ATTR_ROOF},
                   {wall(Vector3(1000.25f, 200, 0), Vector3(0.25f, 200, 2000)), COLL_ATTR_WALL | COLL_ATTR_CAM}});
    }
};

TEST_P(CameraCast, PlainSurfacesArePassedAndBlockingOnesStopTheEyeTenInFront) {
    struct Case {
        const char* m_what;
        Vector3 m_start, m_end, m_position;
        bool m_hit;
    };
    const Case cases[] = {
        {"nothing in the way", Vector3(0, 100, -500), Vector3(0, 100, -100), Vector3(0, 100, -100), false},
        {"through the plain wall", Vector3(0, 100, 0), Vector3(0, 100, 300), Vector3(0, 100, 300), false},
        {"ending inside the gap", Vector3(0, 100, 210), Vector3(0, 100, 390), Vector3(0, 100, 390), false},
        {"stopped by the camera wall", Vector3(0, 100, 0), Vector3(0, 100, 800), Vector3(0, 100, 390.0f), true},
        {"stopped by a roof", Vector3(0, 100, 500), Vector3(0, 100, 800), Vector3(0, 100, 590.0f), true},
        {"stopped along the normal", Vector3(600, 100, 0), Vector3(1400, 500, 0), Vector3(990.0f, 300.0f, 0), true},
        {"from behind, the plain wall is passed", Vector3(0, 100, 390), Vector3(0, 100, -100), Vector3(0, 100, -100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        const ::CameraCast cast = CastCamera(c.m_start, c.m_end);
        ExpectNear(cast.m_position, c.m_position, 0.05f);
        EXPECT_EQ(cast.m_hit, c.m_hit);
    }
    const ::CameraCast stopped = CastCamera(Vector3(0, 100, 0), Vector3(0, 100, 800));
    ExpectNear(stopped.m_normal, Vector3(0, 0, -1), 1e-4f);
}

TEST_P(CameraCast, WithoutAWorldOrALengthTheEndComesBack) {
    const ::CameraCast still = CastCamera(Vector3(0, 100, 0), Vector3(0, 100, 0));
    ExpectNear(still.m_position, Vector3(0, 100, 0));
    EXPECT_FALSE(still.m_hit);
    m_gameWorld.reset();
    const ::CameraCast none = CastCamera(Vector3(0, 100, 0), Vector3(0, 100, 800));
    ExpectNear(none.m_position, Vector3(0, 100, 800));
    EXPECT_FALSE(none.m_hit);
}

TEST_P(CameraCast, AZoomedEyeStopsInFrontOfACameraWall) {
    Zodiv::PCameraPerspective world;
    SetCameraEffectsCamera(&world);
    AllowCameraZoom();
    CameraZoomRequest request(1.0f);
    request.m_distance = 300.0f;
    ASSERT_TRUE(RequestCameraZoom(request));
    for (int32_t i = 0; i < 12; ++i) StepCameraEffects(camerarig::kFrame);
    ASSERT_FLOAT_EQ(GetCameraZoomBlend(), 1.0f);
    // The eye pulled out to 300 from the focus would stand beyond the wall.
    const Vector3 focus(0, 100, 300);
    const Vectormath::Aos::Matrix4 view = ApplyCameraZoom(Vector3(0, 100, 350), Vector3(0, 100, 320), focus);
    ExpectNear(view.getTranslation(), Vector3(0, 100, 390.0f), 0.05f);
    CancelCameraEffects();
    DisallowCameraZoom();
    SetCameraEffectsCamera(nullptr);
}

class CameraOnStage : public CameraCast {
protected:
    void SetUp() override {
        CameraCast::SetUp();
        camerarig::Subjects() = CameraSubjects{};
        SetCameraSubjectReader([](CameraSubjects* out) { *out = camerarig::Subjects(); });
        camerarig::SettleCameraEffects();
        m_camera = std::make_unique<CGameCamera>(&m_world);
    }
    void TearDown() override {
        m_camera.reset();
        SetCameraSubjectReader(nullptr);
        camerarig::SettleCameraEffects();
        CameraCast::TearDown();
    }
    void StartBehind(const Vector3& focus, float heroineYaw) {
        camerarig::Subjects().m_player = true;
        camerarig::Subjects().m_playerFocus = focus;
        camerarig::Subjects().m_playerYaw = heroineYaw;
        const float point[3] = {focus.getX(), focus.getY(), focus.getZ()};
        m_camera->SetPlayerFocus(point);
        m_camera->SetPlayerFlag(1);
        m_camera->Start();
    }
    Vector3 Eye() const { return m_camera->GetState().m_fly.getPosition(); }

    Zodiv::PCameraPerspective m_world;
    std::unique_ptr<CGameCamera> m_camera;
};

TEST_P(CameraOnStage, TheFreeEyeStandsInFrontOfACameraWallBehindTheHeroine) {
    // Facing away from the wall at 400, the eye behind her would stand beyond it.
    StartBehind(Vector3(0, 85, 300), 3.1415927f);
    m_camera->Update(camerarig::kFrame);
    EXPECT_NEAR(Eye().getZ(), 390.0f, 0.05f);
    EXPECT_NEAR(Eye().getX(), 0.0f, 0.5f);
    // The plain wall at 200 in front of her does not stop an eye behind it.
    m_camera->Stop();
    StartBehind(Vector3(0, 85, 380), 0.0f);
    m_camera->Update(camerarig::kFrame);
    EXPECT_NEAR(Eye().getZ(), 380.0f - 372.85367f, 0.05f);
}

TEST_P(CameraOnStage, PressedAgainstAWallTheFreeEyeTurnsAway) {
    // Close to the wall along x, the eye behind her lands within 60: the
    // camera turns off the wall a little each frame until it stands 60 away.
    StartBehind(Vector3(980, 85, 0), -3.1415927f / 2.0f);
    m_camera->Update(camerarig::kFrame);
    const float first = m_camera->GetState().m_current.m_yaw;
    for (int32_t i = 0; i < 120; ++i) m_camera->Update(camerarig::kFrame);
    EXPECT_NE(m_camera->GetState().m_current.m_yaw, first);
    const Vector3 away = Eye() - Vector3(980, 85, 0);
    EXPECT_GE(Vectormath::Aos::length(away), 60.0f);
    EXPECT_LT(m_camera->GetState().m_current.m_yaw, first);
    EXPECT_LT(Eye().getX(), 990.05f);
}

const auto kWallKinds = ::testing::Values(false, true);
std::string WallKindName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Meshes" : "Boxes";
}
INSTANTIATE_TEST_SUITE_P(Walls, CameraCast, kWallKinds, WallKindName);
INSTANTIATE_TEST_SUITE_P(Walls, CameraOnStage, kWallKinds, WallKindName);

}  // namespace
