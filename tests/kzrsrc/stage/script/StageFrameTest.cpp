// The program's picture of chapter 1's first stage: a new story plays its
// stage script on the sample data, and the frame is drawn through the
// application's own calls into a 160 x 90 picture (the build's
// tests/stage_script folder: stage_frame_scene.bmp, the scene alone, and
// stage_frame.bmp with the display over it). The sample field fills the
// picture, the gameplay camera stands behind the playing heroine, held in
// front of the field's camera screen behind her start, and she is drawn
// where the camera sees her.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../../framework/render/GameFrameShot.h"
#include "../../mode/ModeFixture.h"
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

class StageFrame : public modetest::ModeStage {
protected:
    void SetUp() override {
        ModeStage::SetUp();
        if (HasFatalFailure()) return;
        // The field's ground holds the party, as in the game.
        Zodiv::PPhysics::PPhysicsInterface* backEnd = Zodiv::PPhysics::PPhysicsInterface::GetInstance();
        Zodiv::PPhysics::PPhysicsInterfaceParameters parameters;
        parameters.m_asyncQueryCapacity = 2500;
        backEnd->m_asyncQueryCapacity = parameters.m_asyncQueryCapacity;
        backEnd->m_scriptScheduler = nullptr;
        ASSERT_EQ(backEnd->start(parameters), Zodiv::PE_NOERR);
        backEnd->m_initialized = 1;
        m_physicsStarted = true;
        m_game = std::make_unique<CGameWorld>();
        m_frame = std::make_unique<gameframetest::GameFrameShot>(WIDTH, HEIGHT);
        m_frame->Link(*m_game);
        InstallAvs3D();
        for (const char* name : {"$story_chr_select", "$hide_elder", "$storymode_type", "$placement_end", "$playerload",
                                 "$warp_id", "$demoskip", "$is_demo"})
            VariableHandle(name).Set(0);
        std::ifstream weapons("System/WeaponItem.bin", std::ios::binary);
        const std::vector<char> rows((std::istreambuf_iterator<char>(weapons)), std::istreambuf_iterator<char>());
        std::string error;
        ASSERT_TRUE(LoadWeaponTable(rows.data(), rows.size(), &error)) << error;
        ResetItemData(GetItemData());
        VariableHandle("$install_chunk").Set(1);
        VariableHandle("$difficulty").Set(1);
        for (const char* package : {"chapter_result", "appear_icon", "barrier_result"}) m_packages.push_back(package);
        std::filesystem::create_directories(KZR_STAGE_SCRIPT_OUT_DIR);
    }
    void TearDown() override {
        delete m_root;
        m_root = nullptr;
        TAvsRun::SetAvs3DMaker(nullptr);
        if (m_game && m_game->m_physicsWorld.m_stepInFlight) {
            m_game->m_physicsWorld.m_stepInFlight = 0;
            m_game->m_physicsWorld.waitForSimulation();
        }
        if (m_game && m_frame) m_frame->Unlink(*m_game);
        m_frame.reset();
        m_game.reset();
        if (m_physicsStarted) {
            Zodiv::PPhysics::PPhysicsInterface* backEnd = Zodiv::PPhysics::PPhysicsInterface::GetInstance();
            EXPECT_EQ(backEnd->stop(), Zodiv::PE_NOERR);
            backEnd->m_initialized = 0;
            backEnd->m_asyncQueryCapacity = 16;
        }
        ModeStage::TearDown();
    }

    // One frame of the game: the task tree, then the physics step.
    void Play() {
        Zodiv::PPhysics::PPhysicsWorld& physics = m_game->m_physicsWorld;
        const float dt = CGameControl::GetTimeScale() / 60.0f;
        if (!CGameControl::IsPauseFlag(PAUSE_ANIMATION)) Zodiv::PAnimation::PTimeController::AdvanceGlobalTime(dt);
        m_root->RunRoot(dt);
        if (CGameControl::GetPauseFlags() == 0) {
            physics.applySimulationResults();
            if (physics.beginStep(1.0f / 60.0f, 1.0f / 60.0f) == Zodiv::PE_NOERR) physics.waitForSimulation();
        }
        CSound::Update();
        platform::audio::testing::TakeMixedSamples();
    }
    template <class Done>
    bool PlayUntil(Done done, int32_t frames = 6000) {
        for (int32_t i = 0; i < frames; ++i) {
            if (done()) return true;
            Play();
        }
        return done();
    }
    TPlacementCtrl* Placement() const {
        TFieldManager* fields = TFieldManager::GetInstance();
        return fields != nullptr ? dynamic_cast<TPlacementCtrl*>(fields->GetPlacement(int32_t(vor::CalcNameHash("stage"))))
                                 : nullptr;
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

    bool m_physicsStarted = false;
    std::unique_ptr<CGameWorld> m_game;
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
    // She starts 200 in front of the field's camera screen, facing away from
    // it: the eye behind her is held 10 in front of it.
    const float* at = heroine->GetPosition();
    float view[12];
    GetGameCameraInfo(camera, view);
    EXPECT_NEAR(view[10], kzrtools::SAMPLE_FIELD_SCREEN_Z + 10.0f, 1.0f);
    EXPECT_LT(view[10], at[2]) << "behind her";
    EXPECT_NEAR(view[8], at[0], 10.0f);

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

    // The whole frame: the display is drawn over the scene and leaves most
    // of it in view.
    const std::vector<uint32_t> frame = Shot("stage_frame.bmp", m_root);
    EXPECT_GT(LitShare(frame), 0.5);
    size_t same = 0;
    for (size_t i = 0; i < frame.size(); ++i) same += (frame[i] & 0xFFFFFF) == (scene[i] & 0xFFFFFF) ? 1 : 0;
    EXPECT_GT(double(same) / double(frame.size()), 0.5) << "the display covers little of the scene";
}

}  // namespace
