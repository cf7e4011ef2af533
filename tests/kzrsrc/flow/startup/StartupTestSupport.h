#pragma once
// The start-up flow's suites: the engine with a device on a 160 x 90 window
// (picture packages make their textures on it), a headless sound kit, and
// the sample data folder built, made the working folder and its file-name
// tables loaded, under a root that records what its children post. The
// screens' suites add the render thread, the shaders, the script package,
// pad 0 and the mouse, and read pixels of the drawn task tree.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "Achievements.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "Mouse.h"
#include "Pad.h"
#include "PlatformClient.h"
#include "PolyBase.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "SampleData.h"
#include "SaveState.h"
#include "Scene/ZodivCamera.h"
#include "ScriptVariables.h"
#include "ShaderCtrl.h"
#include "Sound.h"
#include "TAvsRun.h"
#include "TFnamesSetup.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "audio/AudioKit.h"
#include "audio/AudioTesting.h"

namespace startuptest {

namespace w32 = platform::win32;

class InSampleFolder : public ::testing::Test {
protected:
    static constexpr uint32_t WIDTH = 160, HEIGHT = 90;

    void SetUp() override {
        ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
        m_window.m_window = renderingtest::OpenTestWindow("StartupScreen", WIDTH, HEIGHT);
        ASSERT_EQ(Zodiv::PRendering::PRenderInterface::GetInstance().initializeFromWindow(&m_window), Zodiv::PE_NOERR);
        platform::audio::testing::SetHeadless(true);
        InitCriAtomAllocator();
        if (s_suiteFolder != nullptr) {
            // Each test plays on its own copy of the suite's folder.
            std::filesystem::copy(s_suiteFolder->path(), m_dir.path(), std::filesystem::copy_options::recursive);
        } else {
            sampledata::DataFolder folder(m_dir.path());
            ASSERT_TRUE(sampledata::BuildSampleData(folder));
        }
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        FnameTable::Clear();
        Run(new TFnamesSetup, 1);
    }
    void TearDown() override {
        delete m_root;
        CSound::Destroy();
        FnameTable::Free();
        std::filesystem::current_path(m_previous);
        Zodiv::PRendering::PRenderInterface::GetInstance().terminate();
        w32::testing::ResetWindows();
        Zodiv::TerminateEngine();
    }

    // A suite whose tests all play on the sample folder builds it once
    // (from its SetUpTestSuite) and drops it after (TearDownTestSuite).
    static void BuildSuiteFolder() {
        s_suiteFolder = std::make_unique<testsupport::TempDir>();
        sampledata::DataFolder folder(s_suiteFolder->path());
        if (!sampledata::BuildSampleData(folder)) s_suiteFolder.reset();
    }
    static void DropSuiteFolder() { s_suiteFolder.reset(); }

    // Adds a task under the root and runs until n events in all. The loads
    // run on reader threads: each waiting frame leaves them a millisecond,
    // and the wait is bounded by frames, not by the clock of a busy machine.
    void Run(vor::Task* task, size_t n) {
        m_root->AddChild(task);
        int32_t frames = 0;
        for (; m_root->m_events.size() < n && frames < kSetUpFrames; ++frames) {
            m_root->RunRoot(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_GE(m_root->m_events.size(), n) << "still waiting after " << frames << " frames";
    }
    static constexpr int32_t kSetUpFrames = 30000;

    Zodiv::PRendering::PRenderWindowDescription m_window;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    inline static std::unique_ptr<testsupport::TempDir> s_suiteFolder;
};

// The sample folder with the screen drawn: the render thread and its rings,
// the shader set, the script package loaded, pad slot 0 and the mouse fed by
// the test, save slot 0 in use.
class OnScreen : public InSampleFolder {
protected:
    void SetUp() override {
        InSampleFolder::SetUp();
        ASSERT_EQ(Zodiv::PRendering::PRenderThread::GetInstance().initialize(), Zodiv::PE_NOERR);
        m_rings = Zodiv::AllocateAlignedMemory(1572864, 16);
        ASSERT_EQ(m_renderer.initializeRings(m_rings, 1048576, 524288), Zodiv::PE_NOERR);
        vor::zodiv::SetPolyScreenMetrics(float(WIDTH), float(HEIGHT), float(WIDTH) / float(HEIGHT), 1.0f);
        std::filesystem::create_directories("savedata");
        ASSERT_TRUE(PlatformClientInit());
        Run(LoadScriptPackage(), 2);
        Run(new vor::zodiv::TShaderCtrl(), 3);
        vor::RegisterPadSlot(0, &m_pad, &m_unmapped, &m_system);
        vor::RegisterMouse(&m_mouse);
        SetSaveSlot(0);
        for (const char* name : {"$skip", "$demoskip", "$nowloading", "$loadingtips", "$title_now_flg", "$menu"})
            VariableHandle(name).Set(0);
    }
    // Packages the suite's scripts loaded go first, then the start-up's.
    void TearDown() override {
        delete m_root;
        m_root = nullptr;
        AchievementsShutdown();
        PlatformClientShutdown();
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        vor::RegisterMouse(nullptr);
        for (const std::string& package : m_packages) TAvsRun::UnloadAsset(package.c_str());
        for (const char* package : {"warning", "prologue", "savechois", "title", "common"}) TAvsRun::UnloadAsset(package);
        Zodiv::PFramework::QuitConfirmed = false;
        m_renderer.terminate();
        vor::zodiv::TShaderCtrl::ReleaseShaderSet();
        Zodiv::PRendering::PRenderThread::GetInstance().terminate();
        Zodiv::FreeMemory(m_rings);
        vor::zodiv::SetPolyScreenMetrics(1280.0f, 720.0f, 1280.0f / 720.0f, 0.0f);
        InSampleFolder::TearDown();
    }

    // One frame with these newly pressed (and repeating) pad buttons.
    void Frame(uint32_t pressed) {
        m_pad.m_pressed = m_pad.m_repeat = pressed;
        m_pad.m_held = m_pad.m_pressed;
        m_root->RunRoot(1.0f / 60.0f);
        PlatformClientRunCallbacks();
        CSound::Update();
    }

    // The task tree drawn over a black clear and played; the back buffer's
    // pixels, row by row (0xAABBGGRR).
    std::vector<uint32_t> Screenshot() {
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
        std::vector<uint32_t> pixels(size_t(WIDTH) * HEIGHT);
        for (uint32_t y = 0; y < HEIGHT; ++y) std::memcpy(&pixels[size_t(y) * WIDTH], &bytes[pitch * y], WIDTH * 4);
        return pixels;
    }
    uint32_t CentrePixel() { return Screenshot()[size_t(HEIGHT / 2) * WIDTH + WIDTH / 2]; }

    Zodiv::PRendering::PRenderer m_renderer;
    Zodiv::PCameraOrthographic m_camera;
    void* m_rings = nullptr;
    vor::PadState m_pad{}, m_unmapped{}, m_system{};
    vor::MouseState m_mouse{};
    std::vector<std::string> m_packages;
};

}  // namespace startuptest
