// The start-up flow on the sample data, driven by presses of the start and
// decide buttons: the opening movie, the system sounds, the warning, the
// achievements, the prologue and the save-slot choice, then the first save
// file made for the chosen slot and read back, the title and the main menu.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "Achievements.h"
#include "Engine/ZodivEngine.h"
#include "PolyBase.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Scene/ZodivCamera.h"
#include "ShaderCtrl.h"
#include "ZodivPreprocessRingBuffer.h"
#include "FnameTable.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "Mouse.h"
#include "Pad.h"
#include "PlatformClient.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "SampleData.h"
#include "SaveState.h"
#include "ScriptVariables.h"
#include "Sound.h"
#include "NameHash.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TFnamesSetup.h"
#include "TLoadCatAsset.h"
#include "TMenuInit.h"
#include "TStartup.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "audio/AudioKit.h"
#include "audio/AudioTesting.h"

namespace {

namespace w32 = platform::win32;

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
        w32::testing::ResetWindows();
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "StartupScreen";
        w32::RegisterClassExA(&windowClass);
        m_window.m_window = w32::CreateWindowExA(0, "StartupScreen", "", w32::WS_POPUP, 0, 0, WIDTH, HEIGHT, nullptr,
                                                 nullptr, nullptr, nullptr);
        ASSERT_EQ(Zodiv::PRendering::PRenderInterface::GetInstance().initializeFromWindow(&m_window), Zodiv::PE_NOERR);
        ASSERT_EQ(Zodiv::PRendering::PRenderThread::GetInstance().initialize(), Zodiv::PE_NOERR);
        m_rings = Zodiv::AllocateAlignedMemory(1572864, 16);
        ASSERT_EQ(m_renderer.initializeRings(m_rings, 1048576, 524288), Zodiv::PE_NOERR);
        vor::zodiv::SetPolyScreenMetrics(float(WIDTH), float(HEIGHT), float(WIDTH) / float(HEIGHT), 1.0f);
        platform::audio::testing::SetHeadless(true);
        InitCriAtomAllocator();
        sampledata::DataFolder folder(m_dir.path());
        ASSERT_TRUE(sampledata::BuildSampleData(folder));
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        std::filesystem::create_directories("savedata");
        ASSERT_TRUE(PlatformClientInit());
        FnameTable::Clear();
        Run(new TFnamesSetup, 1);
        Run(LoadScriptPackage(), 2);
        Run(new vor::zodiv::TShaderCtrl(), 3);
        vor::RegisterPadSlot(0, &m_pad, &m_unmapped, &m_system);
        vor::RegisterMouse(&m_mouse);
        SetSaveSlot(0);
        for (const char* name : {"$skip", "$demoskip", "$nowloading", "$loadingtips", "$title_now_flg", "$menu"})
            VariableHandle(name).Set(0);
    }
    void TearDown() override {
        delete m_root;
        AchievementsShutdown();
        PlatformClientShutdown();
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        vor::RegisterMouse(nullptr);
        CSound::Destroy();
        TAvsRun::UnloadAsset("warning");
        TAvsRun::UnloadAsset("prologue");
        TAvsRun::UnloadAsset("savechois");
        TAvsRun::UnloadAsset("title");
        TAvsRun::UnloadAsset("common");
        FnameTable::Free();
        Zodiv::PFramework::QuitConfirmed = false;
        m_renderer.terminate();
        vor::zodiv::TShaderCtrl::ReleaseShaderSet();
        Zodiv::PRendering::PRenderThread::GetInstance().terminate();
        Zodiv::FreeMemory(m_rings);
        vor::zodiv::SetPolyScreenMetrics(1280.0f, 720.0f, 1280.0f / 720.0f, 0.0f);
        std::filesystem::current_path(m_previous);
        Zodiv::PRendering::PRenderInterface::GetInstance().terminate();
        w32::testing::ResetWindows();
        Zodiv::TerminateEngine();
    }
    void Run(vor::Task* task, size_t n) {
        m_root->AddChild(task);
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_root->m_events.size() >= n; }), 0);
    }
    // One frame; every other frame presses the start and decide buttons.
    void Frame(bool press) {
        m_pad.m_pressed = m_pad.m_repeat = press ? 0x202u : 0u;
        m_pad.m_held = m_pad.m_pressed;
        m_root->RunRoot(1.0f / 60.0f);
        PlatformClientRunCallbacks();
        CSound::Update();
    }

    // The task tree drawn over a clear, played, and the back buffer's centre
    // pixel read (0xAABBGGRR).
    uint32_t CentrePixel() {
        m_renderer.setCamera(&m_camera);
        EXPECT_EQ(m_renderer.setClearColor(0, 0, 0, 1), Zodiv::PE_NOERR);
        EXPECT_EQ(m_renderer.beginScene(Zodiv::PRendering::PCLEAR_COLOUR | Zodiv::PRendering::PCLEAR_DEPTH),
                  Zodiv::PE_NOERR);
        vor::Task::DrawTree(m_root, &m_renderer);
        EXPECT_EQ(m_renderer.endScene(), Zodiv::PE_NOERR);
        EXPECT_EQ(m_renderer.submit(), Zodiv::PE_NOERR);
        m_renderer.waitForRenderThread();
        Zodiv::PRenderContextLock lock;
        const std::vector<uint8_t> bytes =
            renderingtest::ReadBackBuffer(Zodiv::PRendering::PRenderInterface::GetInstance());
        const size_t pitch = bytes.size() / HEIGHT;
        uint32_t pixel = 0;
        std::memcpy(&pixel, &bytes[pitch * (HEIGHT / 2) + (WIDTH / 2) * 4], 4);
        return pixel;
    }

    // The title script's logo has faded in: its pictures are loaded and laid out.
    static bool LogoShown(TStartup* startup) {
        TMenuInit* menu = startup->GetMenuInit();
        if (menu == nullptr) return false;
        for (vor::Task* t = menu->GetAgent()->GetFirstChild(); t != nullptr; t = t->GetNextSibling()) {
            auto* runner = dynamic_cast<TAvsRun*>(t);
            TAvsImage* image = TAvsRun::GetAvsImage(runner);
            CgParams* logo = nullptr;
            if (image != nullptr && image->FindPart(int32_t(vor::CalcNameHash("title_logo")), &logo) != nullptr &&
                logo->m_alpha >= 1.0f)
                return true;
        }
        return false;
    }

    static constexpr uint32_t WIDTH = 160, HEIGHT = 90;
    Zodiv::PRendering::PRenderer m_renderer;
    Zodiv::PCameraOrthographic m_camera;
    void* m_rings = nullptr;
    Zodiv::PRendering::PRenderWindowDescription m_window;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    vor::PadState m_pad{}, m_unmapped{}, m_system{};
    vor::MouseState m_mouse{};
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
};

TEST_F(Startup, FromTheMovieToTheMainMenuWithANewSaveFile) {
    auto* startup = static_cast<TStartup*>(m_root->AddChild(new TStartup));
    EXPECT_TRUE(Zodiv::PFramework::QuitConfirmed);  // closing quits at once until the title
    std::vector<TStartup::Step> seen{startup->GetStep()};
    uint32_t title = 0;
    // Loads run on reader threads: the frames go on until the main menu or a
    // long wait on the wall clock.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (int32_t frame = 0; startup->GetStep() != TStartup::Step::MainMenu; ++frame) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "stuck at step " << int(startup->GetStep());
        // The title waits for its screenshot, taken once its pictures have
        // loaded and the logo has faded in.
        const bool atTitle = startup->GetStep() == TStartup::Step::Title;
        if (atTitle && title == 0 && LogoShown(startup)) title = CentrePixel();
        Frame(frame % 2 == 0 && (!atTitle || title != 0));
        if (seen.back() != startup->GetStep()) seen.push_back(startup->GetStep());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    using S = TStartup::Step;
    const std::vector<S> expected = {S::Begin,    S::Movie,    S::SystemSounds, S::Warning,   S::Achievements,
                                     S::Prologue, S::SlotChoice, S::Load,       S::NewFile,   S::Load,
                                     S::TitleInit, S::Title,   S::MainMenu};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(int(seen[i]), int(expected[i])) << "step " << i;
    EXPECT_TRUE(std::filesystem::exists("savedata/SAVEDATA00"));
    // The title's backdrop fills the screen (0x602000: blue 0x60, green 0x20).
    EXPECT_NEAR(int(title & 0xFF), 0x00, 8) << std::hex << title;
    EXPECT_NEAR(int((title >> 8) & 0xFF), 0x20, 8) << std::hex << title;
    EXPECT_NEAR(int((title >> 16) & 0xFF), 0x60, 8) << std::hex << title;
    // The title said it is up; the flow, waiting on the menus, takes the word
    // at its next update.
    EXPECT_EQ(VariableHandle("$title_now_flg").Get(), 1);
    ASSERT_NE(startup->GetMenuInit(), nullptr);
    EXPECT_EQ(startup->GetMenuReturnMode(), 0);
}

}  // namespace
