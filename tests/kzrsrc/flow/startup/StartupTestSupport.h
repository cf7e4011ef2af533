#pragma once
// The start-up flow's suites: the engine with a device on a 160 x 90 window
// (picture packages make their textures on it), a headless sound kit, and
// the sample data folder built, made the working folder and its file-name
// tables loaded, under a root that records what its children post.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "SampleData.h"
#include "Sound.h"
#include "TFnamesSetup.h"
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
        sampledata::DataFolder folder(m_dir.path());
        ASSERT_TRUE(sampledata::BuildSampleData(folder));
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

    // Adds a task under the root and runs until n events in all.
    void Run(vor::Task* task, size_t n) {
        m_root->AddChild(task);
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_root->m_events.size() >= n; }), 0);
    }

    Zodiv::PRendering::PRenderWindowDescription m_window;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
};

}  // namespace startuptest
