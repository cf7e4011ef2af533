#include "GameApplication.h"

#include <new>

#include "Animation/ZodivAnimationTimeController.h"
#include "BisManager.h"
#include "CAnimComponent.h"
#include "CGlyphText.h"
#include "CPostProcessCtrl.h"
#include "ScreenEffects.h"
#include "PolyBase.h"
#include "Framework/ZodivFrameworkApplicationScript.h"
#include "RecordData.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkEntry.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "GameControl.h"
#include "GameFrame.h"
#include "GameModes.h"
#include "GameTables.h"
#include "MoviePlayer.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "PlatformClient.h"
#include "RankingTasks.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "StatsReports.h"
#include "Text.h"
#include "TControl.h"
#include "d3d11/D3D11Device.h"
#include "Task.h"
#include "ZodivPrint.h"
#include "win32/Win32Resource.h"
#include "win32/Win32System.h"
#include "win32/Win32Time.h"

using namespace Zodiv;
using Zodiv::PFramework::PApplication;
using vor::zodiv::CDoubleSurfaceRenderer;

namespace {

constexpr int32_t ANY_PAUSE = 255;

// Before the entry point runs, the progress blocks take their new-game state:
// a first start without a save file saves them as the new game.
const bool g_progressStarted = (InitProgressState(), true);

// Waits for the step the previous frame started, if there is one.
void WaitForPhysicsStep(PPhysics::PPhysicsWorld& world) {
    if (world.m_stepInFlight == 1) {
        world.m_stepInFlight = 0;
        world.waitForSimulation();
    }
}

}  // namespace

GameApplication::GameApplication() {
    setName(PFramework::g_windowTitle);
    // Icon 101 of the program file, at the system's large and small icon sizes.
    namespace win32 = platform::win32;
    const win32::HINSTANCE program = win32::GetModuleHandleA(nullptr);
    const auto icon = [program](int width, int height) {
        return static_cast<win32::HICON>(win32::LoadImageA(program, win32::MAKEINTRESOURCEA(101), win32::IMAGE_ICON,
                                                           win32::GetSystemMetrics(width),
                                                           win32::GetSystemMetrics(height), win32::LR_DEFAULTCOLOR));
    };
    PFramework::SetWindowIcons(icon(win32::SM_CXICON, win32::SM_CYICON), icon(win32::SM_CXSMICON, win32::SM_CYSMICON));
    m_gameWorld.m_lightBlock = &m_lightBlock;
    m_gameWorld.m_sceneWorld = &m_world;
    m_renderStarted = 0;
}

GameApplication::~GameApplication() = default;

PResult GameApplication::startUp() {
    // A client that does not start leaves the game running without answers.
    PlatformClientInit();
    if (PResult result = PApplication::startUp(); result != PE_NOERR) return result;
    vor::zodiv::RegisterAnimComponentClasses();
    // The render interface takes these instead of its default work buffers.
    m_bufferSizes[0] = 0x100000;
    m_bufferSizes[1] = 0x40000;
    m_bufferSizes[2] = 0x1000000;
    m_bufferSizes[3] = 0x400000;
    return PE_NOERR;
}

PResult GameApplication::initApplication(char**, int) {
    // With no window, input comes only from a script or a log: a script that
    // gives no commands leaves the run nothing to play, and it would wait for
    // ever. It ends at once as a failure.
    const char* script = PFramework::GetCommandLineOptions().m_scriptPath;
    if (script != nullptr && (m_script == nullptr || !m_script->hasText())) {
        PrintTTY(PTTY_ERROR, "\nThe run has no input: the script '%s' gives no commands\n", script);
        m_exitCode = 1;
        m_quitting = true;
    }
    vor::InitInputAssignment();
    m_keyboard.Init();
    vor::RegisterKeyboard(&m_keyboard);
    m_mouse.Init();
    vor::RegisterMouse(&m_mouse);
    for (int32_t slot = 0; slot < vor::PAD_SLOT_COUNT; ++slot) {
        vor::PadSlot& pad = m_pads[slot];
        pad.Init(slot, &m_keyboard);
        vor::RegisterPadSlot(slot, &pad.m_game, &pad.m_unmapped, &pad.m_system);
    }

    PPhysics::PPhysicsInterface* physics = PPhysics::PPhysicsInterface::GetInstance();
    PPhysics::PPhysicsInterfaceParameters setup;
    setup.m_asyncQueryCapacity = PHYSICS_SETUP_VALUE;
    setup.m_scriptScheduler = nullptr;
    physics->m_asyncQueryCapacity = setup.m_asyncQueryCapacity;
    physics->m_scriptScheduler = setup.m_scriptScheduler;
    // A thread that does not start leaves the game without physics steps.
    if (physics->start(setup) == PE_NOERR) physics->m_initialized = 1;
    return PE_NOERR;
}

PResult GameApplication::initScene() {
    for (float& value : m_lightBlock.m_globalAmbientColor) value = 0.25f;
    int32_t width = 1024, height = 576;
    for (int32_t i = 0; i < SURFACE_COUNT; ++i) {
        PFramework::GetWindowSizeForIndex(i, &width, &height);  // an unknown index keeps the last size
        m_surfaces[i].~CDoubleSurfaceRenderer();
        new (&m_surfaces[i]) CDoubleSurfaceRenderer(uint32_t(width), uint32_t(height));
    }
    m_smallSurface.~CDoubleSurfaceRenderer();
    new (&m_smallSurface) CDoubleSurfaceRenderer(SMALL_SURFACE_WIDTH, SMALL_SURFACE_HEIGHT);
    SelectCurrentSurface();
    InstallGameModes();
    m_rootTask = new TControl(m_surfaces, SURFACE_COUNT, &m_smallSurface);
    return PE_NOERR;
}

void GameApplication::SelectCurrentSurface() {
    m_currentSurface = PFramework::GetEffectiveWindowSizeIndex();
    m_currentSurfaceTexture = m_surfaces[m_currentSurface].GetCurrentTexture();
    SetScreenSizeIndex(m_currentSurface);
}

PResult GameApplication::update() {
    // Frames shorter than the floor count as the floor, on the shell's clock too.
    if (m_elapsedTime < double(MIN_FRAME_TIME)) {
        m_totalTime += double(MIN_FRAME_TIME) - m_elapsedTime;
        m_totalTimeFloat = static_cast<float>(m_totalTime);
        m_elapsedTime = double(MIN_FRAME_TIME);
    }
    const float frameTime = static_cast<float>(m_elapsedTime);
    PaceStatsReports(frameTime);

    const PFramework::PInputMapper& input = *m_inputMapper;
    m_keyboard.Poll(input);
    m_mouse.Poll(input);
    m_pads[0].Poll(input, frameTime);
    for (int32_t slot = 1; slot < vor::PAD_SLOT_COUNT; ++slot) m_pads[slot].Poll(input, frameTime);

    PPhysics::PPhysicsWorld& physics = m_gameWorld.m_physicsWorld;
    WaitForPhysicsStep(physics);

    // A frame longer than the ceiling (a stall, a test script's long step)
    // moves the game by the ceiling, so that no timer, clip or physics step
    // is thrown past where the next frames can reach. No time passes on the
    // frame the window comes back to the foreground.
    const float gameFrameTime = m_elapsedTime <= double(MAX_FRAME_TIME) ? frameTime : MAX_FRAME_TIME;
    const float dt = CGameControl::GetTimeScale() * gameFrameTime * PFramework::FocusTimeFactor;
    if (!CGameControl::IsPauseFlag(PAUSE_ANIMATION)) PAnimation::PTimeController::AdvanceGlobalTime(dt);

    if (m_rootTask) m_rootTask->RunRoot(dt);
    CBisManager::SetTimeStep(CGameControl::IsPauseFlag(PAUSE_EFFECTS) ? 0.0f : dt, gameFrameTime);
    vor::zodiv::UpdateScreenEffects(dt, CGameControl::IsPauseFlag(PAUSE_EFFECTS));
    // Quests completed since the last frame unlock their achievements, one a second.
    UpdateQuestNotices(dt);

    if (!CGameControl::IsPauseFlag(ANY_PAUSE)) {
        physics.applySimulationResults();
        if (dt != 0.0f) {
            const int32_t running = physics.m_stepInFlight;
            if (running == 1) physics.waitForSimulation();
            physics.m_stepInFlight = 1;
            if (physics.beginStep(dt, dt) != PE_NOERR) physics.m_stepInFlight = running;
        }
    }
    return PE_NOERR;
}

PResult GameApplication::animate() {
    TControl::PreAnimate(m_rootTask);
    UpdateGameView(m_gameWorld.m_camera, m_aspect, m_world);
    return PE_NOERR;
}

PResult GameApplication::render() {
    // The first call draws nothing: the scene is not yet stepped.
    if ((m_renderStarted & 1) == 0) {
        m_renderStarted |= 1;
        return PE_NOERR;
    }
    // The effect kit draws over the current surface and the small one.
    using vor::zodiv::CDoubleSurface;
    SetEffectKitSurface(m_surfaces[m_currentSurface].GetDoubleSurface().m_targets[CDoubleSurface::COLOR_0],
                        m_smallSurface.GetDoubleSurface().m_targets[CDoubleSurface::COLOR_0]);
    return RenderGameFrame(m_renderer, m_world, m_gameWorld.m_camera, m_surfaces[m_currentSurface], &m_smallSurface,
                           m_rootTask);
}

PResult GameApplication::resize() {
    m_width = static_cast<uint32_t>(m_display.m_width);
    m_height = static_cast<uint32_t>(m_display.m_height);
    m_textScale = 1.0f;
    m_aspect = m_height != 0 ? float(m_width) / float(m_height) : 1.0f;
    SetTextScreenMetrics(m_aspect, float(m_width), float(m_height), 1.0f);
    SetTextShadowOffset();

    vor::zodiv::SetPolyScreenMetrics(float(m_width), float(m_height), m_aspect, m_textScale);
    PFramework::SetWindowStyleAndSize();
    SelectCurrentSurface();
    return PApplication::resize();
}

PResult GameApplication::idle() {
    PlatformClientRunCallbacks();
    // A close confirmed in full screen waits until the swap chain has left it.
    if (PFramework::CloseState == 3) {
        PRenderContextLock lock;
        platform::d3d11::IDXGISwapChain* swapChain = PRendering::PRenderInterface::GetInstance().getSwapChain();
        platform::d3d11::BOOL fullScreen = 0;
        if (swapChain) swapChain->GetFullscreenState(&fullScreen, nullptr);
        if (!fullScreen) {
            PFramework::ApplyScreenModeSize();
            PFramework::CloseState = 4;
            PFramework::PostCloseRequest();
        }
    }
    MovieFollowFocus();
    return PE_NOERR;
}

PResult GameApplication::focusLost() {
    CSound::PauseAll();
    return PE_NOERR;
}

PResult GameApplication::focusRegained() {
    CSound::ResumeAll();
    // A paused game keeps everything but the music held (a demo pause does not).
    if (GameSoundsHeldFlag != 0) PauseAllButBgm();
    return PE_NOERR;
}

PResult GameApplication::exitScene() {
    WaitForPhysicsStep(m_gameWorld.m_physicsWorld);
    m_gameWorld.m_shadowCasters.resize(0);
    m_lightBlock.m_activeLights.resize(0);
    delete m_rootTask;
    m_rootTask = nullptr;
    for (CDoubleSurfaceRenderer& surface : m_surfaces) surface.Release();
    m_smallSurface.Release();
    return PE_NOERR;
}

PResult GameApplication::exitApplication() {
    m_gameWorld.m_physicsWorld.releaseBulletWorld();
    PPhysics::PPhysicsInterface* physics = PPhysics::PPhysicsInterface::GetInstance();
    const PResult result = physics->stop();
    if (result == PE_NOERR) physics->m_initialized = 0;
    // Leaderboard workers call the platform client until they end, each
    // within its few waits; a failed physics stop does not spare the wait.
    while (GetRankingWorkerCount() != 0) platform::win32::Sleep(16);
    PlatformClientShutdown();
    return result;
}
