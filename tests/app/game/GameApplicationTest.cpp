// The game's phases driven the way the shell drives them, without a window:
// the frame-time floor and scaling, the physics step's hand-off, focus and
// shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../duzidorodir/Animation/AnimatableTestClips.h"
#include "Achievements.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "AudioWriter.h"
#include "CAnimComponent.h"
#include "CGlyphText.h"
#include "CMaterial.h"
#include "ClientTableWriter.h"
#include "Engine/ZodivEngine.h"
#include "CPostProcessCtrl.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "BisManager.h"
#include "GameApplication.h"
#include "GameControl.h"
#include "GameResources.h"
#include "ItemData.h"
#include "MenuState.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "ProgressTables.h"
#include "RankingTasks.h"
#include "RecordData.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "ScriptVariables.h"
#include "Sound.h"
#include "StatsReports.h"
#include "TControl.h"
#include "TFade.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "audio/AudioKit.h"
#include "audio/AudioTesting.h"
#include "client/ClientTesting.h"
#include "win32/Win32Resource.h"
#include "win32/Win32Time.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using Zodiv::PAnimation::PTimeController;

// Sees what the task tree sees of the frame: the physics step and the time.
class ProbeTask : public vor::zodiv::ZodivTask {
public:
    int32_t Init() override { return Update(); }
    int32_t Update() override {
        ++m_runs;
        m_stepInFlight = GetPhysicsWorld()->m_stepInFlight;
        m_frameTime = vor::GetFrameTime();
        return vor::TASK_RUNNING;
    }
    int32_t m_runs = 0;
    int32_t m_stepInFlight = -1;
    float m_frameTime = -1.0f;
};

class GameApp : public ::testing::Test {
protected:
    void SetUp() override {
        // As the entry point does: the surfaces' targets need the texture formats.
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        CGameControl::SetTimeScale(1.0f);
        CGameControl::SetPauseFlags(0);
        PFramework::FocusTimeFactor = 1.0f;
        ASSERT_EQ(m_app.startUp(), PE_NOERR);
        ASSERT_EQ(m_app.initApplication(nullptr, 0), PE_NOERR);
        ASSERT_EQ(m_app.initScene(), PE_NOERR);
        // No data folder here: each boot step's child fails, the script packages' reads on the
        // reader thread, so the boot takes as many frames as those reads take
        // (bounded by frames: a busy machine slows it, it does not fail it).
        for (int32_t f = 0; m_app.GetRootTask()->GetState() != vor::TASK_RUNNING && f < testsupport::kWaitFrameLimit;
             ++f) {
            Frame(0.02);
            testsupport::PaceWaitingFrame(f);
        }
        ASSERT_EQ(m_app.GetRootTask()->GetState(), vor::TASK_RUNNING);
        WaitForStep();
        m_probe = static_cast<ProbeTask*>(m_app.GetRootTask()->AddChild(new ProbeTask()));
    }
    void WaitForStep() {
        if (Physics().m_stepInFlight == 1) {
            Physics().m_stepInFlight = 0;
            Physics().waitForSimulation();
        }
    }
    void TearDown() override {
        EXPECT_EQ(m_app.exitScene(), PE_NOERR);
        EXPECT_EQ(m_app.exitApplication(), PE_NOERR);
        CGameControl::SetTimeScale(1.0f);
        CGameControl::SetPauseFlags(0);
        PFramework::FocusTimeFactor = 1.0f;
        TerminateEngine();
    }

    // One frame of the shell: the frame time it measured, then update.
    void Frame(double frameTime) {
        m_app.m_elapsedTime = frameTime;
        m_app.m_totalTime += frameTime;
        ASSERT_EQ(m_app.update(), PE_NOERR);
    }
    PPhysics::PPhysicsWorld& Physics() { return m_app.GetWorld().m_physicsWorld; }

    testsupport::CapturedOutput m_output;
    GameApplication m_app;
    ProbeTask* m_probe = nullptr;
};

TEST_F(GameApp, ConstructionSetsUpTheGameWorldAndStartUpTheBuffers) {
    EXPECT_STREQ(m_app.getName(), "Kazerin Q5: Tumult");
    EXPECT_EQ(PFramework::PApplication::GetApplication(), &m_app);
    EXPECT_EQ(GetGameWorld(), &m_app.GetWorld());
    EXPECT_EQ(GetPhysicsWorld(), &Physics());
    const CGameWorld& world = m_app.GetWorld();
    EXPECT_EQ(world.m_sceneWorld, &m_app.m_world);
    EXPECT_EQ(world.m_lightBlock, &m_app.m_lightBlock);
    for (float value : m_app.m_lightBlock.m_globalAmbientColor) EXPECT_EQ(value, 0.25f);
    EXPECT_EQ(world.m_camera.m_nearPlane, 0.1f);
    EXPECT_EQ(world.m_camera.m_farPlane, 10000.0f);
    EXPECT_EQ(world.m_camera.m_FOV, 0.785398f);
    const int32_t sizes[4] = {0x100000, 0x40000, 0x1000000, 0x400000};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m_app.m_bufferSizes[i], sizes[i]);
    EXPECT_TRUE(PPhysics::PPhysicsInterface::GetInstance()->isRunning());
    EXPECT_EQ(PPhysics::PPhysicsInterface::GetInstance()->m_initialized, 1);
    EXPECT_EQ(PPhysics::PPhysicsInterface::GetInstance()->m_asyncQueryCapacity, 2500u);
    // The first render call draws nothing.
    EXPECT_EQ(m_app.render(), PE_NOERR);
}

TEST_F(GameApp, StartUpCompletesTheAnimationComponentsRegistration) {
    // The engine's start-up alone leaves them out: the game's start-up completes them.
    for (const char* name : {"CSimpleAnimComponent", "CAnimComponent"}) {
        PType* type = PType::FindType(name);
        ASSERT_NE(type, nullptr) << name;
        ASSERT_NE(type->asClassDescriptor(), nullptr) << name;
        EXPECT_TRUE(type->asClassDescriptor()->membersRegistered()) << name;
    }
    EXPECT_EQ(GetTypeDescriptor<vor::zodiv::CSimpleAnimComponent>()->getParent(),
              GetTypeDescriptor<vor::zodiv::CAnimComponent>());
    EXPECT_EQ(GetTypeDescriptor<vor::zodiv::CAnimComponent>()->getParent(),
              GetTypeDescriptor<PAnimation::PAnimatableComponent>());
}

// The game's step is floored, held to its ceiling (the shell's clock keeps
// the frame's own time) and then scaled.
TEST_F(GameApp, FrameTimeIsFlooredThenScaled) {
    struct Case {
        double frameTime;
        float timeScale;
        float focus;
        int32_t pause;
        double flooredTime;  // the shell's frame time after update
        float dt;            // the task tree's step
        bool clockMoves;
    };
    const float floor = GameApplication::MIN_FRAME_TIME;
    const float ceiling = GameApplication::MAX_FRAME_TIME;
    const Case cases[] = {
        {0.005, 1.0f, 1.0f, 0, double(floor), floor, true},
        {0.0, 1.0f, 1.0f, 0, double(floor), floor, true},
        {0.02, 1.0f, 1.0f, 0, 0.02, 0.02f, true},
        {0.02, 0.5f, 1.0f, 0, 0.02, 0.5f * 0.02f, true},
        {0.005, 2.0f, 1.0f, 0, double(floor), 2.0f * floor, true},
        {0.02, 1.0f, 0.0f, 0, 0.02, 0.0f, true},           // the window just came back
        {0.02, 1.0f, 1.0f, PAUSE_ANIMATION, 0.02, 0.02f, false},
        {0.02, 1.0f, 1.0f, PAUSE_EFFECTS, 0.02, 0.02f, true},
        {10.0, 1.0f, 1.0f, 0, 10.0, ceiling, true},
        {1e6, 0.5f, 1.0f, 0, 1e6, 0.5f * ceiling, true},
    };
    // The effect manager's steps: the world's stops with the effect pause,
    // the screen's is the floored frame time.
    CBisManager::Create();
    ASSERT_NE(CBisManager::GetInstance(), nullptr);
    for (const Case& c : cases) {
        CGameControl::SetTimeScale(c.timeScale);
        CGameControl::SetPauseFlags(c.pause);
        PFramework::FocusTimeFactor = c.focus;
        const double total = m_app.m_totalTime;
        const float clock = PTimeController::GetGlobalTime();
        const int32_t runs = m_probe->m_runs;
        Frame(c.frameTime);
        EXPECT_EQ(m_app.m_elapsedTime, c.flooredTime) << c.frameTime;
        EXPECT_DOUBLE_EQ(m_app.m_totalTime, total + c.flooredTime) << c.frameTime;
        EXPECT_EQ(m_probe->m_runs, runs + 1) << c.frameTime;  // tasks always run
        EXPECT_EQ(m_probe->m_frameTime, c.dt) << c.frameTime;
        EXPECT_EQ(PTimeController::GetGlobalTime(), c.clockMoves ? clock + c.dt : clock) << c.frameTime;
        EXPECT_EQ(CBisManager::GetInstance()->GetWorldStep(), (c.pause & PAUSE_EFFECTS) != 0 ? 0.0f : c.dt);
        EXPECT_EQ(CBisManager::GetInstance()->GetScreenStep(), std::min(float(c.flooredTime), ceiling));
    }
    CBisManager::Destroy();
}

TEST_F(GameApp, PhysicsStepsAlternateWithTheTaskTree) {
    ASSERT_EQ(Physics().createBulletWorld(), PE_NOERR);
    Frame(0.02);
    // Started after the task tree; the tree saw none in flight.
    EXPECT_EQ(m_probe->m_stepInFlight, 0);
    EXPECT_EQ(Physics().m_stepInFlight, 1);
    Frame(0.02);
    EXPECT_EQ(m_probe->m_stepInFlight, 0);  // waited for before the tree ran
    EXPECT_EQ(Physics().m_stepInFlight, 1);

    // On the frame the window comes back no step starts.
    PFramework::FocusTimeFactor = 0.0f;
    Frame(0.02);
    EXPECT_EQ(Physics().m_stepInFlight, 0);
    PFramework::FocusTimeFactor = 1.0f;

    // While any pause bit is set neither results nor steps.
    for (int32_t pause : {PAUSE_QTK_CRACK, PAUSE_ANIMATION, PAUSE_EFFECTS}) {
        CGameControl::SetPauseFlags(pause);
        Frame(0.02);
        EXPECT_EQ(Physics().m_stepInFlight, 0) << pause;
    }
    CGameControl::SetPauseFlags(0);
    Frame(0.02);
    EXPECT_EQ(Physics().m_stepInFlight, 1);
    // exitScene waits for it.
}

TEST_F(GameApp, AFailedStepStartLeavesTheFlag) {
    // No Bullet world: the step cannot start.
    Frame(0.02);
    EXPECT_EQ(Physics().m_stepInFlight, 0);
    EXPECT_EQ(m_probe->m_runs, 1);
}

TEST_F(GameApp, TheBootAppliesThePhysicsSettingsAndPublishesTheFrameVariables) {
    const Vectormath::Aos::Vector3 gravity = Physics().m_gravity;
    EXPECT_EQ(gravity.getY(), -1960.0f);
    EXPECT_EQ(Physics().getCollisionMask(14), uint16_t((1u << 1) | (1u << 14)));
    EXPECT_EQ(Physics().m_worldMax.getX(), 500000.0f);
    // The overlays over the game: the screen fade and the exit window.
    EXPECT_NE(TFade::GetInstance(), nullptr);
    EXPECT_EQ(TFade::GetInstance()->GetParent(), m_app.GetRootTask());
    Frame(0.01666);
    EXPECT_EQ(VariableHandle("$elapsed_time").Get(), 16);
    EXPECT_EQ(VariableHandle("$install_chunk").Get(), 1);
}

TEST_F(GameApp, FocusPausesAndResumesTheSoundPlayer) {
    namespace audio = platform::audio;
    audio::testing::SetHeadless(true);
    InitCriAtomAllocator();
    audio::AcfDescription acf;
    acf.categories = {{0, "master", 1.0f}};
    const std::vector<uint8_t> bytes = tools::audio::WriteAcf(acf);
    CSound::Create(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(CSound::Exists());
    audio::testing::SetCallLog(true);
    audio::testing::TakeCallLog();

    auto pauses = [] {
        std::vector<std::string> found;
        for (const std::string& call : audio::testing::TakeCallLog()) {
            if (call.rfind("PlayerPause", 0) == 0) found.push_back(call);
        }
        return found.size();
    };
    EXPECT_EQ(m_app.focusLost(), PE_NOERR);
    EXPECT_EQ(pauses(), 1u);
    EXPECT_EQ(m_app.focusRegained(), PE_NOERR);
    EXPECT_EQ(pauses(), 1u);

    // The first frame after regaining the foreground moves no time.
    PFramework::FocusTimeFactor = 0.0f;
    const float clock = PTimeController::GetGlobalTime();
    Frame(0.02);
    EXPECT_EQ(m_probe->m_frameTime, 0.0f);
    EXPECT_EQ(PTimeController::GetGlobalTime(), clock);
    audio::testing::SetCallLog(false);
    CSound::Destroy();
}

// Start-up starts the platform client, each frame's update paces the
// statistics reports with the raw frame time, idle pumps the client's
// messages, and the exit phase shuts the client down.
TEST_F(GameApp, ThePlatformClientRunsFromStartUpToTheExitPhase) {
    namespace pct = platform::client::testing;
    // Started by SetUp without a table in this folder: it did not start.
    EXPECT_FALSE(pct::IsRunning());
    EXPECT_EQ(m_app.exitApplication(), PE_NOERR);
    ASSERT_EQ(m_app.initApplication(nullptr, 0), PE_NOERR);

    testsupport::TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    platform::client::ClientTable table;
    table.appId = 9;
    table.achievements = {"ACH_01"};
    table.statistics = {"STAT_PLAY_SECONDS"};
    ASSERT_TRUE(tools::client::WriteClientTableFile(platform::client::kTableFile, table));
    pct::Reset();
    ASSERT_EQ(m_app.startUp(), PE_NOERR);
    EXPECT_TRUE(pct::IsRunning());

    AchievementsInit();
    EXPECT_FALSE(AchievementsReady());
    EXPECT_EQ(m_app.idle(), PE_NOERR);
    EXPECT_TRUE(AchievementsReady());

    ASSERT_TRUE(QueueStatsReport("STAT_PLAY_SECONDS", 42));
    SetStatsReportsEnabled(true);
    m_app.m_totalTime = 0.0;
    Frame(0.6);
    Frame(0.001);  // floored to 0.01666, still within the second
    EXPECT_EQ(pct::GetUserStat("STAT_PLAY_SECONDS"), 0);
    Frame(0.4);
    EXPECT_EQ(pct::GetUserStat("STAT_PLAY_SECONDS"), 42);
    ResetStatsReports();

    EXPECT_EQ(m_app.exitApplication(), PE_NOERR);
    EXPECT_FALSE(pct::IsRunning());
    const std::vector<std::string> log = pct::CallLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "SteamAPI_Shutdown"), 1);
    AchievementsShutdown();
    pct::Reset();
    std::filesystem::current_path(previous);
    ASSERT_EQ(m_app.initApplication(nullptr, 0), PE_NOERR);  // TearDown shuts down again
}

// A leaderboard worker whose task went with the scene still calls the
// platform client: the exit waits for it before the client shuts down.
TEST_F(GameApp, TheExitWaitsForTheLeaderboardWorkers) {
    namespace w32t = platform::win32::testing;
    // Its board is never found: the worker waits out its five seconds, on
    // the virtual clock that only its sleeps move.
    w32t::UseVirtualClock(true);
    w32t::SetVirtualClockStep(0);
    m_app.GetRootTask()->AddChild(new TRankingDownload(5, 1, 1));
    EXPECT_EQ(m_app.exitScene(), PE_NOERR);
    EXPECT_EQ(m_app.exitApplication(), PE_NOERR);
    EXPECT_EQ(GetRankingWorkerCount(), 0);
    w32t::UseVirtualClock(false);
    ASSERT_EQ(m_app.initApplication(nullptr, 0), PE_NOERR);  // TearDown shuts down again
}

// One surface per window size and the small one; the current one follows
// the effective window-size index at scene start and on every resize.
TEST_F(GameApp, SurfacesHaveTheWindowSizesAndTheCurrentOneFollowsTheWindow) {
    for (int32_t i = 0; i < GameApplication::SURFACE_COUNT; ++i) {
        int32_t width = 0, height = 0;
        PFramework::GetWindowSizeForIndex(i, &width, &height);
        for (int32_t target = 0; target < 3; ++target) {
            const PRendering::PTexture2D* texture = m_app.GetSurface(i).GetTexture(target);
            ASSERT_NE(texture, nullptr) << i;
            EXPECT_EQ(int32_t(texture->m_width), width) << i;
            EXPECT_EQ(int32_t(texture->m_height), height) << i;
        }
    }
    const PRendering::PTexture2D* small = m_app.GetSmallSurface().GetDepthTexture();
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->m_width, 624u);
    EXPECT_EQ(small->m_height, 351u);

    const int32_t index = PFramework::GetEffectiveWindowSizeIndex();
    EXPECT_EQ(m_app.GetCurrentSurfaceIndex(), index);
    EXPECT_EQ(m_app.GetCurrentSurfaceTexture(), m_app.GetSurface(index).GetCurrentTexture());
    EXPECT_EQ(GetScreenSizeIndex(), index);

    const int32_t previous = PFramework::GetWindowSizeIndex();
    PFramework::SetWindowSizeIndex(previous == 5 ? 2 : 5);
    m_app.resize();
    EXPECT_EQ(m_app.GetCurrentSurfaceIndex(), PFramework::GetWindowSizeIndex());
    EXPECT_EQ(m_app.GetCurrentSurfaceTexture(), m_app.GetSurface(PFramework::GetWindowSizeIndex()).GetCurrentTexture());
    EXPECT_EQ(GetScreenSizeIndex(), PFramework::GetWindowSizeIndex());
    PFramework::SetWindowSizeIndex(previous);
}

// The frame inserts two render-thread callbacks: the effect kit's in the
// surface's drawing, with the main camera, and at the end of the overlay
// scene the glyph texts', without user data.
TEST_F(GameApp, TheFrameInsertsTheEffectKitAndGlyphTextCallbacks) {
    // The rings the shell gives the renderer; the frame stays recorded.
    void* storage = AllocateAlignedMemory(1572864, 16);
    ASSERT_EQ(m_app.m_renderer.initializeRings(storage, 1048576, 524288), PE_NOERR);
    SetEffectKitSurface(nullptr, nullptr);
    EXPECT_EQ(m_app.render(), PE_NOERR);  // the first call draws nothing
    EXPECT_EQ(m_app.render(), PE_NOERR);
    // The effect kit draws over the current surface and the small one.
    using vor::zodiv::CDoubleSurface;
    CDoubleSurface& current = m_app.GetSurface(m_app.GetCurrentSurfaceIndex()).GetDoubleSurface();
    ASSERT_NE(current.m_targets[CDoubleSurface::COLOR_0], nullptr);
    EXPECT_EQ(*GetEffectKitSurfaceFirst(), current.m_targets[CDoubleSurface::COLOR_0]);
    EXPECT_EQ(GetEffectKitSurfaceSecond(),
              m_app.GetSmallSurface().GetDoubleSurface().m_targets[CDoubleSurface::COLOR_0]);
    std::vector<std::pair<PRendering::PRenderCallback, void*>> callbacks;
    const PRendering::PRenderCommand* command = m_app.m_renderer.getBatchFirst();
    for (; command && reinterpret_cast<const uint8_t*>(command) < m_app.m_renderer.getBatchEnd(); ++command) {
        if (command->m_type != PRendering::PRC_CALLBACK) continue;
        callbacks.emplace_back(command->get<PRendering::PRenderCallback>(8), command->get<void*>(16));
    }
    ASSERT_EQ(callbacks.size(), 2u);
    EXPECT_EQ(callbacks[0].first, CBisManager::RenderCallback);
    EXPECT_EQ(callbacks[0].second, &m_app.GetWorld().m_camera);
    EXPECT_EQ(callbacks[1].first, vor::zodiv::RenderGlyphTexts);
    EXPECT_EQ(callbacks[1].second, nullptr);
    m_app.m_renderer.terminate();
    FreeMemory(storage);
}

// A stage material's animation through the program's frames: any pause bit
// holds it, and after the pause it goes on where it stood.
TEST_F(GameApp, AnyPauseHoldsTheStageMaterialsWhichResumeWhereTheyStood) {
    animtest::TestClips clips;
    Zodiv::PAnimation::PAnimationClip* walk = clips.add("walk", "A", 0.0f, 2.0f, 0.0f, 2.0f);
    ASSERT_EQ(clips.compile(), PE_NOERR);
    PCluster cluster;
    void* made = cluster.createInstances(1, GetTypeDescriptor<vor::zodiv::CSimpleAnimComponent>(), 0);
    ASSERT_NE(made, nullptr);
    auto* material = static_cast<vor::zodiv::CSimpleAnimComponent*>(static_cast<PBase*>(made));
    ASSERT_EQ(material->setAnimationSet(clips.set()), PE_NOERR);
    ASSERT_EQ(material->PlayLooping(walk), PE_NOERR);
    vor::zodiv::RegisterMaterialAnimCluster(&cluster);
    const auto frame = [&](int32_t pause) {
        CGameControl::SetPauseFlags(pause);
        Frame(0.25);
        ASSERT_EQ(m_app.animate(), PE_NOERR);
    };
    frame(0);
    EXPECT_NEAR(material->m_current, 0.25f, 1e-4f);
    for (int32_t pause : {PAUSE_QTK_CRACK, PAUSE_FULL}) {
        frame(pause);
        EXPECT_NEAR(material->m_current, 0.25f, 1e-4f) << "held under pause " << pause;
    }
    frame(0);
    EXPECT_NEAR(material->m_current, 0.5f, 1e-4f) << "on from where it stood";
    vor::zodiv::UnregisterMaterialAnimCluster(&cluster);
    cluster.destroyAllInstanceLists();
}

// The records' awards and prizes through the hooks the boot installed: a
// quest completed in play unlocks its achievement within a second of
// frames, and the last chapter's clear leaves its prize for the menus.
TEST_F(GameApp, CompletedQuestsAndTheLastChapterReachTheAchievementsAndTheMenus) {
    namespace pct = platform::client::testing;
    testsupport::TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    platform::client::ClientTable table;
    table.appId = 9;
    for (int32_t n = 1; n <= 44; ++n) table.achievements.push_back("ACH_" + std::to_string(n));
    ASSERT_TRUE(tools::client::WriteClientTableFile(platform::client::kTableFile, table));
    EXPECT_EQ(m_app.exitApplication(), PE_NOERR);
    ASSERT_EQ(m_app.initApplication(nullptr, 0), PE_NOERR);
    pct::Reset();
    ASSERT_EQ(m_app.startUp(), PE_NOERR);
    AchievementsInit();
    EXPECT_EQ(m_app.idle(), PE_NOERR);
    ASSERT_TRUE(AchievementsReady());
    const std::vector<uint8_t> prizes = progresstools::WriteQuestPrizeTable(progresstools::SampleQuestPrizes());
    ASSERT_TRUE(LoadQuestPrizeTable(prizes.data(), prizes.size()));
    std::vector<uint8_t> records(GetRecordSaveSize()), quests(GetQuestSaveSize()), items(GetItemSaveSize());
    SaveRecordData(records.data());
    SaveQuestData(quests.data());
    SaveItemData(items.data());

    // The program's loop: a frame, then the idle step that pumps the client
    // (the boot's own achievement set-up asks again on its way).
    const auto loop = [&] {
        Frame(1.0 / 60.0);
        EXPECT_EQ(m_app.idle(), PE_NOERR);
    };
    for (int32_t f = 0; f < 30; ++f) loop();
    ASSERT_TRUE(AchievementsReady());
    AddQuestProgress(5, 1000);  // past its last threshold
    EXPECT_FALSE(pct::GetUserAchievement("ACH_6"));
    for (int32_t f = 0; f < 70 && !pct::GetUserAchievement("ACH_6"); ++f) loop();
    EXPECT_TRUE(pct::GetUserAchievement("ACH_6")) << "quest 5 is achievement 6";
    EXPECT_TRUE(IsAchievementUnlocked(5));

    ClearUnlockMessage();
    StoreChapterRecord(4, 15, {100, {}, 0, 1}, false);
    EXPECT_TRUE(pct::GetUserAchievement("ACH_41"));
    EXPECT_EQ(GetPendingUnlockMessage(), 4) << "ring 13's notice waits for the menus";

    LoadRecordData(records.data());
    LoadQuestData(quests.data());
    LoadItemData(items.data());
    ClearUnlockMessage();
    AchievementsShutdown();
    EXPECT_EQ(m_app.exitApplication(), PE_NOERR);
    pct::Reset();
    std::filesystem::current_path(previous);
    ASSERT_EQ(m_app.initApplication(nullptr, 0), PE_NOERR);  // TearDown shuts down again
}

// The quit sequence: a close confirmed in full screen (state 3) completes
// once the swap chain is out of it (none here), other states wait.
TEST_F(GameApp, TheIdleStepCompletesAConfirmedCloseOnceOutOfFullScreen) {
    for (int32_t state : {0, 1, 2, 4}) {
        PFramework::CloseState = state;
        EXPECT_EQ(m_app.idle(), PE_NOERR);
        EXPECT_EQ(PFramework::CloseState, state);
    }
    PFramework::CloseState = 3;
    EXPECT_EQ(m_app.idle(), PE_NOERR);
    EXPECT_EQ(PFramework::CloseState, 4);
    PFramework::CloseState = 0;
}

TEST_F(GameApp, ShutDownWaitsForTheStepThenTearsDownInOrder) {
    ASSERT_EQ(Physics().createBulletWorld(), PE_NOERR);
    m_app.GetWorld().m_shadowCasters.resize(2);
    m_app.m_lightBlock.m_activeLights.resize(3);
    Frame(0.02);
    ASSERT_EQ(Physics().m_stepInFlight, 1);

    ASSERT_TRUE(m_app.GetSmallSurface().GetDoubleSurface().IsValid());
    EXPECT_EQ(m_app.exitScene(), PE_NOERR);
    EXPECT_EQ(Physics().m_stepInFlight, 0);
    EXPECT_EQ(m_app.GetRootTask(), nullptr);
    // The surfaces let their targets go and forget them.
    for (int32_t i = 0; i < GameApplication::SURFACE_COUNT; ++i) EXPECT_EQ(m_app.GetSurface(i).GetSurface(), nullptr);
    EXPECT_EQ(m_app.GetSmallSurface().GetSurface(), nullptr);
    EXPECT_EQ(m_app.GetSmallSurface().GetDoubleSurface().GetCluster()->firstInstanceList(), nullptr);
    EXPECT_EQ(m_app.GetWorld().m_shadowCasters.getCount(), 0u);
    EXPECT_EQ(m_app.m_lightBlock.m_activeLights.getCount(), 0u);
    EXPECT_NE(Physics().getBulletWorld(), nullptr);

    EXPECT_EQ(m_app.exitApplication(), PE_NOERR);
    EXPECT_EQ(Physics().getBulletWorld(), nullptr);
    EXPECT_FALSE(PPhysics::PPhysicsInterface::GetInstance()->isRunning());
    EXPECT_EQ(PPhysics::PPhysicsInterface::GetInstance()->m_initialized, 0);

    // TearDown runs both again: a second shut-down finds nothing to do.
    ASSERT_EQ(m_app.initApplication(nullptr, 0), PE_NOERR);
}

// The program's icon 101, as the executable hands it over before the
// application is made, reaches the game window's class at both sizes.
TEST(GameAppIcons, TheWindowShowsIcon101LargeAndSmall) {
    namespace w32 = platform::win32;
    w32::testing::ResetWindows();
    AddGameResources();
    {
        GameApplication app;
        PFramework::PWindowRecord record{&app.m_display, nullptr};
        ASSERT_EQ(PFramework::CreateFrameworkWindow(&record, ""), PE_NOERR);
        const w32::HWND window = PFramework::GetGameWindow();
        w32::IconImage large, small;
        ASSERT_TRUE(w32::testing::GetIconImage(w32::testing::WindowClassIcon(window, false), &large));
        ASSERT_TRUE(w32::testing::GetIconImage(w32::testing::WindowClassIcon(window, true), &small));
        ASSERT_EQ(large.width, 32);
        ASSERT_EQ(large.height, 32);
        ASSERT_EQ(small.width, 16);
        ASSERT_EQ(small.height, 16);
        // A clear corner, the amber frame and the initial's ivory, at each size.
        for (const w32::IconImage* icon : {&small, &large}) {
            const int32_t cell = icon->width / 16;
            const auto at = [&](int32_t x, int32_t y) {
                return icon->pixels[size_t(y * cell * icon->width + x * cell)];
            };
            EXPECT_EQ(at(0, 0) >> 24, 0u);
            EXPECT_EQ(at(0, 8), 0xFFF0A020u);
            EXPECT_EQ(at(3, 3), 0xFFF8F0E0u);
            EXPECT_EQ(at(8, 8), 0xFF102060u);
        }
        w32::DestroyWindow(window);
        EXPECT_EQ(PFramework::GetGameWindow(), nullptr);  // no stale handle for the next window
    }
    PFramework::SetWindowIcons(nullptr, nullptr);
    w32::testing::ResetWindows();
}

}  // namespace
