#pragma once
// The drawing layer's suites: the engine with a device on a 160 x 90 window
// (16:9, so that turns in pixel space show), the render thread and a
// renderer, and the shader set booted through the file-name tables from
// clusters the tools' writer made. Set up once per suite; the back buffer is
// read as the capture reads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "PackageWriter.h"
#include "PolyBase.h"
#include "Rendering/Base/ZodivRenderingRenderTargetBinding.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Scene/ZodivCamera.h"
#include "ShaderCtrl.h"
#include "ShaderSetWriter.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "ZodivPreprocessRingBuffer.h"

namespace graphictest {

using namespace Zodiv;
using namespace Zodiv::PRendering;
namespace d3d = platform::d3d11;
namespace w32 = platform::win32;

constexpr uint32_t WIDTH = 160, HEIGHT = 90;

// Writes one cluster of each basic shader and names, under "BASIC_SHADER",
// entries 0 to count - 1, each the file of that index's sample kind. The
// names replace the file-name table, or join it (replace false).
inline void NameShaderSet(const std::filesystem::path& dir, int32_t count, bool replace = true) {
    zodivtools::FnameWriter table;
    using zodivtools::BasicShader;
    const BasicShader kinds[] = {BasicShader::Textured,        BasicShader::Plain,      BasicShader::World,
                                 BasicShader::ScreenModel,
                                 BasicShader::ScreenPass,      BasicShader::ScreenLuminance, BasicShader::ScreenBlur,
                                 BasicShader::BloomCombine,    BasicShader::ToneMap,    BasicShader::DepthOfField,
                                 BasicShader::MotionBlur,      BasicShader::FXAA,       BasicShader::ZoomBlur,
                                 BasicShader::Refraction,      BasicShader::BloodVignette, BasicShader::Trail,
                                 BasicShader::TrailPlain,      BasicShader::BloodStain, BasicShader::GroundEffect,
                                 BasicShader::LitModel};
    for (BasicShader kind : kinds) {
        std::vector<uint8_t> file;
        const PSceneRenderPassType& type = zodivtools::IsPostProcessShader(kind) ? vor::zodiv::GetPostProcessPassType()
                                           : zodivtools::IsTraceShader(kind)     ? vor::zodiv::GetTracePassType()
                                                                                 : zodivtools::IsNoZWriteShader(kind) ? vor::zodiv::GetNoZWritePassType()
                                                                                 : vor::zodiv::GetPolyBasePassType();
        ASSERT_EQ(zodivtools::WriteBasicShaderCluster(kind, type, file), PE_NOERR);
        ASSERT_TRUE(zodivtools::WriteBytes((dir / ("kind" + std::to_string(int(kind)) + ".clu")).string(), file));
    }
    for (int32_t i = 0; i < count; ++i) {
        const int kind = int(zodivtools::SampleShaderKind(i));
        table.add("BASIC_SHADER", "basic" + std::to_string(i), "clu", (dir / ("kind" + std::to_string(kind) + ".clu")).string());
    }
    const std::vector<uint8_t> bytes = table.write();
    if (replace) FnameTable::Clear();
    ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "shaders.fnm"), PE_NOERR);
}

// Runs the shader-control task under a recording parent until it reports.
inline std::vector<vor::TaskEventCode> BootShaderSet() {
    auto* root = new testsupport::EventRecorder;
    root->AddChild(new vor::zodiv::TShaderCtrl());
    EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return root->GetFirstChild() == nullptr; }), 0);
    std::vector<vor::TaskEventCode> events = root->m_events;
    delete root;
    return events;
}

class Screen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        d3d::testing::ResetDevices();
        w32::testing::ResetWindows();
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "GraphicScreen";
        w32::RegisterClassExA(&windowClass);
        s_description.m_window = w32::CreateWindowExA(0, "GraphicScreen", "", w32::WS_POPUP, 0, 0, WIDTH, HEIGHT,
                                                      nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&s_description), PE_NOERR);
        ASSERT_EQ(PRenderThread::GetInstance().initialize(), PE_NOERR);
        s_rings = AllocateAlignedMemory(1572864, 16);
        s_renderer = new PRenderer;
        ASSERT_EQ(s_renderer->initializeRings(s_rings, 1048576, 524288), PE_NOERR);
        s_preprocess = AllocateAlignedMemory(PPreprocessRingBuffer::DEFAULT_SIZE, 16);
        ASSERT_EQ(PPreprocessRingBuffer::GetInstance()->setMemory(s_preprocess, PPreprocessRingBuffer::DEFAULT_SIZE),
                  PE_NOERR);
        s_dir = new testsupport::TempDir;
        NameShaderSet(s_dir->path(), vor::zodiv::SHADER_SET_SIZE);
        BootShaderSet();
        vor::zodiv::SetPolyScreenMetrics(float(WIDTH), float(HEIGHT), float(WIDTH) / float(HEIGHT), 1.0f);
    }
    static void TearDownTestSuite() {
        s_renderer->terminate();
        delete s_renderer;
        vor::zodiv::TShaderCtrl::ReleaseShaderSet();
        FnameTable::Free();
        delete s_dir;
        PPreprocessRingBuffer::GetInstance()->detachMemory();
        FreeMemory(s_preprocess);
        PRenderThread::GetInstance().terminate();
        PRenderInterface::GetInstance().terminate();
        FreeMemory(s_rings);
        w32::testing::ResetWindows();
        vor::zodiv::SetPolyScreenMetrics(1280.0f, 720.0f, 1280.0f / 720.0f, 0.0f);
        TerminateEngine();
    }

    // A frame on the back buffer: cleared to the colour, the drawing recorded
    // inside the scene, played, and the picture read back (0xAABBGGRR, rows
    // from the top).
    template <class Draw>
    std::vector<uint32_t> frame(Draw draw, float red = 0, float green = 0, float blue = 0) {
        PRenderer& renderer = *s_renderer;
        renderer.setCamera(&m_camera);
        EXPECT_EQ(renderer.setClearColor(red, green, blue, 1), PE_NOERR);
        EXPECT_EQ(renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        draw(renderer);
        EXPECT_EQ(renderer.endScene(), PE_NOERR);
        EXPECT_EQ(renderer.submit(), PE_NOERR);
        renderer.waitForRenderThread();
        PRenderContextLock lock;
        const std::vector<uint8_t> bytes = renderingtest::ReadBackBuffer(PRenderInterface::GetInstance());
        const size_t pitch = bytes.size() / HEIGHT;
        std::vector<uint32_t> pixels(size_t(WIDTH) * HEIGHT);
        for (uint32_t y = 0; y < HEIGHT; ++y) std::memcpy(&pixels[size_t(y) * WIDTH], &bytes[y * pitch], WIDTH * 4);
        return pixels;
    }

    // The target cleared to the colour and played (a picture for the filters
    // and measurements that read one).
    static void fillTarget(PRenderTarget* target, float r, float g, float b) {
        PRenderer& renderer = *s_renderer;
        const PRenderTargetBinding binding(target, 0);
        ASSERT_EQ(renderer.setColorRenderTarget(&binding, 0), PE_NOERR);
        renderer.setDepthRenderTarget(nullptr);
        ASSERT_EQ(renderer.setClearColor(r, g, b, 1), PE_NOERR);
        ASSERT_EQ(renderer.beginScene(PCLEAR_COLOUR), PE_NOERR);
        ASSERT_EQ(renderer.endScene(), PE_NOERR);
        renderer.setColorRenderTarget(nullptr, 0);
        ASSERT_EQ(renderer.submit(), PE_NOERR);
        renderer.waitForRenderThread();
    }

    static uint32_t at(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) {
        return pixels[size_t(y) * WIDTH + x];
    }

    PCameraOrthographic m_camera;

    static inline PRenderWindowDescription s_description;
    static inline void* s_rings = nullptr;
    static inline void* s_preprocess = nullptr;
    static inline PRenderer* s_renderer = nullptr;
    static inline testsupport::TempDir* s_dir = nullptr;
};

// Channels of a pixel, 0-255.
inline int Red(uint32_t pixel) { return int(pixel & 0xFF); }
inline int Green(uint32_t pixel) { return int((pixel >> 8) & 0xFF); }
inline int Blue(uint32_t pixel) { return int((pixel >> 16) & 0xFF); }

}  // namespace graphictest
