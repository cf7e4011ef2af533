// The program's picture of chapter 1's first stage: a new story plays its
// stage script on the sample data, and the frame is drawn through the
// application's own calls into a 160 x 90 picture (the build's
// tests/stage_script folder: stage_frame_scene.bmp, the scene alone, and
// stage_frame.bmp with the display over it). The sample field fills the
// picture, the gameplay camera stands free behind the playing heroine (the
// field's camera screen stands aside of chapter 1's start), and she is drawn
// whole where the camera sees her.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../../framework/render/GameFrameShot.h"
#include "ChapterStage.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "EnemySpawn.h"
#include "FieldManager.h"
#include "FieldStageWriter.h"
#include "GameCamera.h"
#include "GameWorld.h"
#include "ItemData.h"
#include "NameHash.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "PlacementCtrl.h"
#include "PlacementState.h"
#include "StoryMode.h"
#include "TAcrEntity.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TAvs3D.h"
#include "TAvsRun.h"
#include "TestSupport.h"

#ifndef KZR_STAGE_SCRIPT_OUT_DIR
#define KZR_STAGE_SCRIPT_OUT_DIR "stage_script"
#endif

namespace {

using Vectormath::Aos::Vector4;

bool Lit(uint32_t pixel) { return (pixel & 0xFFFFFF) != 0; }

double LitShare(const std::vector<uint32_t>& pixels) {
    return double(std::count_if(pixels.begin(), pixels.end(), Lit)) / double(pixels.size());
}

class StageFrame : public stagescripttest::ChapterStage {
protected:
    void SetUp() override {
        ChapterStage::SetUp();
        if (HasFatalFailure()) return;
        // The field's ground holds the party, as in the game.
        StartPhysics();
        if (HasFatalFailure()) return;
        m_frame = std::make_unique<gameframetest::GameFrameShot>(WIDTH, HEIGHT);
        m_frame->Link(*m_game);
        InstallAvs3D();
        SetUpNewStory();
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(KZR_STAGE_SCRIPT_OUT_DIR);
    }
    void TearDown() override {
        StopStage();
        if (m_game && m_frame) m_frame->Unlink(*m_game);
        m_frame.reset();
        StopPhysics();
        ChapterStage::TearDown();
    }

    // One frame of the game: the task tree, then the physics step.
    void Play() { PlayFrame(); }
    template <class Done>
    bool PlayUntil(Done done, int32_t frames = 6000) {
        for (int32_t i = 0; i < frames; ++i) {
            if (done()) return true;
            Play();
        }
        return done();
    }
    std::vector<uint32_t> Shot(const char* name, vor::Task* root) {
        std::vector<uint32_t> pixels = m_frame->Shoot(*m_game, root);
        EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_STAGE_SCRIPT_OUT_DIR) + "/" + name, pixels, WIDTH, HEIGHT));
        return pixels;
    }
    // The pixel a world point falls on through the game's camera; false
    // behind the camera or outside the picture.
    bool PixelOf(const float point[3], int32_t* x, int32_t* y) const {
        const Vector4 clip = m_game->m_camera.m_viewProjectionMatrix * Vector4(point[0], point[1], point[2], 1.0f);
        if (clip.getW() <= 0.0f) return false;
        *x = int32_t((clip.getX() / clip.getW() + 1.0f) / 2.0f * float(WIDTH));
        *y = int32_t((1.0f - clip.getY() / clip.getW()) / 2.0f * float(HEIGHT));
        return *x >= 0 && *x < int32_t(WIDTH) && *y >= 0 && *y < int32_t(HEIGHT);
    }

    std::unique_ptr<gameframetest::GameFrameShot> m_frame;
};

TEST_F(StageFrame, TheFieldAndThePlayingHeroineFillTheProgramsPicture) {
    auto* mode = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
    mode->AddChild(new TStoryMode(1));
    ASSERT_TRUE(PlayUntil([&] {
        TPlacementCtrl* placement = Placement();
        return placement != nullptr && placement->GetPlacementState().IsDone(DONE_ENEMY_APPEAR, 10);
    }));
    // The script hands the view to the gameplay camera; a second settles it
    // behind her.
    CGameCamera* camera = GetGameplayCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->IsActive());
    for (int32_t i = 0; i < 60; ++i) Play();
    TActor* heroine = CGameControl::GetPlayerActor();
    ASSERT_NE(heroine, nullptr);
    ASSERT_NE(heroine->GetEntity(), nullptr);
    TAcrModel* model = heroine->GetEntity()->GetModel();
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->IsInScene());
    // Nothing holds the eye behind her start: it stands at its free place,
    // straight behind her and past the field's camera screen's face, which
    // stands aside of her.
    const float* at = heroine->GetPosition();
    float view[12];
    GetGameCameraInfo(camera, view);
    EXPECT_LT(view[10], at[2] - 350.0f) << "free behind her";
    EXPECT_LT(view[10], kzrtools::SAMPLE_FIELD_SCREEN_Z - kzrtools::SAMPLE_FIELD_SCREEN_DEPTH);
    EXPECT_NEAR(view[8], at[0], 10.0f);
    EXPECT_GT(at[0] - 40.0f, kzrtools::SAMPLE_FIELD_SCREEN_X + kzrtools::SAMPLE_FIELD_SCREEN_HALF_X);

    // The scene alone: the lit field covers most of the picture.
    const std::vector<uint32_t> scene = Shot("stage_frame_scene.bmp", nullptr);
    EXPECT_GT(LitShare(scene), 0.5) << "the field fills the picture";
    // Her body, half-way up the figure, lies in front of the camera, inside
    // the picture, and is her own pixels: without her that pixel shows
    // something else.
    const float* feet = heroine->GetPosition();
    const float body[3] = {feet[0], feet[1] + 80.0f, feet[2]};
    int32_t x = 0, y = 0;
    ASSERT_TRUE(PixelOf(body, &x, &y)) << "the camera sees her";
    EXPECT_GT(x, int32_t(WIDTH) / 4);
    EXPECT_LT(x, int32_t(WIDTH) * 3 / 4);
    const uint32_t withHer = scene[size_t(y) * WIDTH + size_t(x)];
    EXPECT_TRUE(Lit(withHer)) << x << "," << y;
    model->DetachFromScene();
    const std::vector<uint32_t> without = m_frame->Shoot(*m_game, nullptr);
    model->AttachToScene();
    EXPECT_NE(without[size_t(y) * WIDTH + size_t(x)], withHer) << x << "," << y;
    // She is whole in the picture: her head's top lies below its top edge
    // and her feet above its bottom edge.
    const float head[3] = {feet[0], feet[1] + 170.0f, feet[2]};
    int32_t headX = 0, headY = 0, feetX = 0, feetY = 0;
    ASSERT_TRUE(PixelOf(head, &headX, &headY)) << "her head is in the picture";
    EXPECT_GT(headY, 0);
    EXPECT_TRUE(PixelOf(feet, &feetX, &feetY)) << "her feet are in the picture";
    EXPECT_LT(headY, y);

    // The whole frame: the display is drawn over the scene and leaves most
    // of it in view.
    const std::vector<uint32_t> frame = Shot("stage_frame.bmp", m_root);
    EXPECT_GT(LitShare(frame), 0.5);
    size_t same = 0;
    for (size_t i = 0; i < frame.size(); ++i) same += (frame[i] & 0xFFFFFF) == (scene[i] & 0xFFFFFF) ? 1 : 0;
    EXPECT_GT(double(same) / double(frame.size()), 0.5) << "the display covers little of the scene";
}

}  // namespace
