// The game's render phase on a device: the sample scene in the application's
// world, drawn by the phase in full-screen mode whose picture is smaller
// than the monitor, so that the letter-boxed picture has black bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "CDoubleSurface.h"
#include "CPostProcessCtrl.h"
#include "FieldScreenParams.h"
#include "GameApplication.h"
#include "GameControl.h"
#include "ScreenEffects.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "../../duzidorodir/Engine/SceneDrawFixture.h"
#include "../../zodiv/graphic/GraphicTestSupport.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using scenetest::FirstOf;
using scenetest::FlatVariant;
using scenetest::kColours;
using scenetest::Paint;
using Vectormath::Aos::Vector4;
namespace d3d = platform::d3d11;
namespace w32 = platform::win32;

// The full-screen picture and the monitor it is stretched over: the
// letter-boxed viewport is (21, 12, 86, 48), rows counted from the bottom.
constexpr int32_t WIDTH = 128, HEIGHT = 72;
constexpr int32_t MONITOR_WIDTH = 192, MONITOR_HEIGHT = 108;
constexpr int32_t BOX_X = 21, BOX_Y = 12, BOX_WIDTH = 86, BOX_HEIGHT = 48;

class GameRender : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        d3d::testing::ResetDevices();
        w32::testing::ResetWindows();
        PFramework::SetScreenMode(1);
        PFramework::SetFullScreenSize(WIDTH, HEIGHT);
        PFramework::SetDesktopFitSize(MONITOR_WIDTH, MONITOR_HEIGHT);  // no game window: the monitor
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "GameRender";
        w32::RegisterClassExA(&windowClass);
        m_app.getWindowDescription()->m_window =
            w32::CreateWindowExA(0, "GameRender", "", w32::WS_POPUP, 0, 0, WIDTH, HEIGHT, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(m_app.getWindowDescription()), PE_NOERR);
        ASSERT_EQ(PRenderThread::GetInstance().initialize(), PE_NOERR);
        m_rings = AllocateAlignedMemory(1572864, 16);
        ASSERT_EQ(m_app.m_renderer.initializeRings(m_rings, 1048576, 524288), PE_NOERR);
        m_preprocess = AllocateAlignedMemory(PPreprocessRingBuffer::DEFAULT_SIZE, 16);
        ASSERT_EQ(PPreprocessRingBuffer::GetInstance()->setMemory(m_preprocess, PPreprocessRingBuffer::DEFAULT_SIZE),
                  PE_NOERR);
        ASSERT_EQ(m_app.m_world.initialize(), PE_NOERR);
        ASSERT_EQ(m_app.startUp(), PE_NOERR);
        ASSERT_EQ(m_app.initApplication(nullptr, 0), PE_NOERR);
        ASSERT_EQ(m_app.initScene(), PE_NOERR);
        m_app.m_display.m_width = WIDTH;
        m_app.m_display.m_height = HEIGHT;
        m_app.resize();
    }
    void TearDown() override {
        if (m_cluster) m_app.m_world.removeCluster(m_cluster.get());
        EXPECT_EQ(m_app.exitScene(), PE_NOERR);
        EXPECT_EQ(m_app.exitApplication(), PE_NOERR);
        m_app.m_renderer.terminate();
        m_cluster.reset();
        m_plain.release();
        m_skinned.release();
        EXPECT_EQ(m_app.m_world.terminate(), PE_NOERR);
        PPreprocessRingBuffer::GetInstance()->detachMemory();
        FreeMemory(m_preprocess);
        PRenderThread::GetInstance().terminate();
        PRenderInterface::GetInstance().terminate();
        FreeMemory(m_rings);
        w32::testing::ResetWindows();
        EXPECT_EQ(d3d::testing::LiveObjectCount(), 0u);
        PFramework::ClearSystemData();
        TerminateEngine();
    }

    // The sample scene in the application's world, each object flat-coloured,
    // seen through the scene's camera placement.
    void addSampleScene() {
        std::vector<uint8_t> file;
        ASSERT_EQ(zodivtools::WriteSceneCluster(zodivtools::MakeSampleScene(), file), PE_NOERR);
        ASSERT_EQ(scenetest::LoadCluster(file, m_cluster), PE_NOERR);
        uint32_t count = 0;
        auto* instances = FirstOf<PMeshInstance>(*m_cluster, &count);
        auto* camera = FirstOf<PCameraPerspective>(*m_cluster);
        ASSERT_TRUE(instances && camera && count == 6);
        // The application's renderer has no lights to choose by: the effect's
        // one variant is keyed by no switch, and the objects show their ambient part.
        ASSERT_EQ(m_effect.m_contextVariantSwitches.resize(1), PE_NOERR);
        m_plain.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal);
        m_skinned.build(&m_effect, PGeometry::PRenderDataType::FindObject("SkinnableVertex"),
                        PGeometry::PRenderDataType::FindObject("SkinnableNormal"));
        for (uint32_t i = 0; i < 6; ++i) {
            m_paints[i].make(i == 4 ? m_skinned : m_plain, kColours[i]);
            instances[i].m_materialSet = &m_paints[i].m_set;
        }
        m_app.GetWorld().m_camera.m_localToWorldMatrix = camera->m_localToWorldMatrix;
        m_app.m_world.addCluster(m_cluster.get());
    }

    void expectPicture(const std::vector<uint32_t>& pixels);

    // One frame of the phases that draw, played by the render thread.
    void frame() {
        ASSERT_EQ(m_app.animate(), PE_NOERR);
        ASSERT_EQ(m_app.render(), PE_NOERR);
        ASSERT_EQ(m_app.m_renderer.submit(), PE_NOERR);
        m_app.m_renderer.waitForRenderThread();
    }

    // The back buffer, 0xAABBGGRR, rows from the top.
    std::vector<uint32_t> screenshot() {
        PRenderContextLock lock;
        const std::vector<uint8_t> bytes = renderingtest::ReadBackBuffer(PRenderInterface::GetInstance());
        const size_t pitch = bytes.size() / HEIGHT;
        std::vector<uint32_t> pixels(size_t(WIDTH) * HEIGHT);
        for (int32_t y = 0; y < HEIGHT; ++y) std::memcpy(&pixels[size_t(y) * WIDTH], &bytes[y * pitch], WIDTH * 4);
        return pixels;
    }

    // Where a world point lands in the letter-boxed picture.
    uint32_t pixelAt(const std::vector<uint32_t>& pixels, const Vector4& world) {
        const Vector4 clip = m_app.GetWorld().m_camera.m_viewProjectionMatrix * world;
        const int32_t x = BOX_X + int32_t((clip.getX() / clip.getW() + 1) / 2 * BOX_WIDTH);
        const int32_t y = HEIGHT - BOX_Y - BOX_HEIGHT + int32_t((1 - clip.getY() / clip.getW()) / 2 * BOX_HEIGHT);
        EXPECT_TRUE(x >= BOX_X && x < BOX_X + BOX_WIDTH && y >= 0 && y < HEIGHT) << x << " " << y;
        return pixels[size_t(y) * WIDTH + size_t(x)];
    }

    testsupport::CapturedOutput m_output;
    testsupport::TempDir m_dir;
    GameApplication m_app;
    void* m_rings = nullptr;
    void* m_preprocess = nullptr;
    PEffect m_effect;
    std::unique_ptr<PCluster> m_cluster;
    FlatVariant m_plain;
    FlatVariant m_skinned;
    Paint m_paints[6];
};

// The bars around the picture are black; in it the red box and the grey
// ground each show in their own colour.
void GameRender::expectPicture(const std::vector<uint32_t>& pixels) {
    for (const auto& [x, y] : {std::pair{5, 36}, std::pair{WIDTH - 5, 36}, std::pair{64, 4}, std::pair{64, HEIGHT - 4}}) {
        EXPECT_EQ(pixels[size_t(y) * WIDTH + size_t(x)] & 0xFFFFFF, 0u) << x << " " << y;
    }
    const uint32_t red = pixelAt(pixels, Vector4(-2.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_GT(int(red & 0xFF), 0x20) << std::hex << red;
    EXPECT_EQ(red & 0xFFFF00, 0u) << std::hex << red;
    const uint32_t ground = pixelAt(pixels, Vector4(3.0f, 0.0f, 3.0f, 1.0f));
    EXPECT_GT(int(ground & 0xFF), 0x10) << std::hex << ground;
    EXPECT_EQ(ground & 0xFF, (ground >> 8) & 0xFF) << std::hex << ground;
}

// Before the game starts the surfaces have no copy quads: the scene goes
// straight to the back buffer.
TEST_F(GameRender, TheSceneFillsTheLetterBoxedPictureBetweenBlackBars) {
    addSampleScene();
    frame();  // the first render call draws nothing
    frame();
    expectPicture(screenshot());
    EXPECT_EQ(m_app.GetSurface(m_app.GetCurrentSurfaceIndex()).GetDoubleSurface().m_current, 0);
}

// Once the game has started, the scene is drawn into the surface of the
// window size and its copy quad puts it into the letter-boxed picture.
TEST_F(GameRender, TheSceneGoesThroughTheCurrentSurface) {
    graphictest::NameShaderSet(m_dir.path(), vor::zodiv::SHADER_SET_SIZE);
    graphictest::BootShaderSet();
    for (int32_t i = 0; i < GameApplication::SURFACE_COUNT; ++i) m_app.GetSurface(i).CreateCopyQuad();
    addSampleScene();
    frame();
    frame();
    expectPicture(screenshot());

    // The surface holds the picture, the whole target: red where the box is.
    vor::zodiv::CDoubleSurface& surface = m_app.GetSurface(m_app.GetCurrentSurfaceIndex()).GetDoubleSurface();
    PTexture2D* texture = surface.GetTexture(0);
    PTexture2DD3D11::PMappedLevel level{};
    ASSERT_EQ(texture->mapForRead(0, &level, 1), PE_NOERR);
    int32_t reds = 0;
    for (uint32_t y = 0; y < texture->m_height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(level.m_data) + y * level.m_rowPitch);
        for (uint32_t x = 0; x < texture->m_width; ++x) reds += (row[x] & 0xFF) > 0x20 && (row[x] & 0xFFFF00) == 0;
    }
    EXPECT_EQ(texture->unmapForRead(0), PE_NOERR);
    EXPECT_GT(reds, 100);
    vor::zodiv::TShaderCtrl::ReleaseShaderSet();
    FnameTable::Free();
}

// Each frame, after the scene, fills the small surface from the current
// one: its target is bound for a scene of its own (over a plain picture the
// white fill draws nothing), then the back buffer again. A small surface
// without its target is passed over.
TEST_F(GameRender, TheFrameFillsTheSmallSurfaceFromTheCurrentOne) {
    graphictest::NameShaderSet(m_dir.path(), vor::zodiv::SHADER_SET_SIZE);
    graphictest::BootShaderSet();
    for (int32_t i = 0; i < GameApplication::SURFACE_COUNT; ++i) m_app.GetSurface(i).CreateCopyQuad();
    addSampleScene();
    frame();  // the first render call draws nothing
    frame();
    auto targetBinds = [&] {
        d3d::testing::RecordCalls(true);
        frame();
        d3d::testing::RecordCalls(false);
        const std::vector<std::string> calls = d3d::testing::TakeCallLog();
        return std::count_if(calls.begin(), calls.end(),
                             [](const std::string& call) { return call.rfind("OMSetRenderTargets(", 0) == 0; });
    };
    const auto withSmall = targetBinds();
    vor::zodiv::CDoubleSurface& small = m_app.GetSmallSurface().GetDoubleSurface();
    PRenderTarget* target = small.m_targets[vor::zodiv::CDoubleSurface::COLOR_0];
    small.m_targets[vor::zodiv::CDoubleSurface::COLOR_0] = nullptr;
    const auto without = targetBinds();
    small.m_targets[vor::zodiv::CDoubleSurface::COLOR_0] = target;
    EXPECT_EQ(withSmall - without, 1) << "the small surface's target, once a frame";
    expectPicture(screenshot());
    vor::zodiv::TShaderCtrl::ReleaseShaderSet();
    FnameTable::Free();
}

// Window mode at each window size: the back buffer is the window, the scene
// is drawn into the surface of that size and shown over the whole picture,
// out to its edges; in full screen the picture's edges meet the black bars.
TEST_F(GameRender, EveryWindowSizeShowsTheSceneOutToThePicturesEdges) {
    graphictest::NameShaderSet(m_dir.path(), vor::zodiv::SHADER_SET_SIZE);
    graphictest::BootShaderSet();
    for (int32_t i = 0; i < GameApplication::SURFACE_COUNT; ++i) m_app.GetSurface(i).CreateCopyQuad();
    addSampleScene();
    frame();  // the first render call draws nothing

    // The lowest row of the picture is ground from edge to edge; the
    // pixels beyond it are bars (or nothing, past the window).
    auto expectEdges = [&](const std::vector<uint32_t>& pixels, int32_t width, int32_t height, int32_t left,
                           int32_t top, int32_t boxWidth, int32_t boxHeight) {
        auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF; };
        const int32_t bottom = top + boxHeight - 1, right = left + boxWidth - 1;
        for (int32_t x : {left, left + boxWidth / 2, right}) {
            const uint32_t ground = at(x, bottom);
            EXPECT_GT(int(ground & 0xFF), 0x10) << x << " " << bottom << " " << std::hex << ground;
            EXPECT_EQ(ground & 0xFF, (ground >> 8) & 0xFF) << x << " " << std::hex << ground;
            if (bottom + 1 < height) {
                EXPECT_EQ(at(x, bottom + 1), 0u) << x;
            }
        }
        if (left > 0) {
            EXPECT_EQ(at(left - 1, bottom), 0u);
        }
        if (right + 1 < width) {
            EXPECT_EQ(at(right + 1, bottom), 0u);
        }
        if (top > 0) {
            EXPECT_EQ(at(left + boxWidth / 2, top - 1), 0u);
        }
    };

    PFramework::SetScreenMode(0);
    for (int32_t index = 0; index < GameApplication::SURFACE_COUNT; ++index) {
        int32_t width = 0, height = 0;
        PFramework::SetWindowSizeIndex(index);
        PFramework::GetWindowSizeForIndex(index, &width, &height);
        m_app.m_display.m_width = width;
        m_app.m_display.m_height = height;
        ASSERT_EQ(m_app.resize(), PE_NOERR);
        ASSERT_EQ(m_app.GetCurrentSurfaceIndex(), index);
        frame();
        PRenderContextLock lock;
        const std::vector<uint8_t> bytes = renderingtest::ReadBackBuffer(PRenderInterface::GetInstance());
        ASSERT_EQ(bytes.size() % size_t(height), 0u);
        const size_t pitch = bytes.size() / size_t(height);
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(&pixels[size_t(y) * size_t(width)], &bytes[size_t(y) * pitch], size_t(width) * 4);
        }
        SCOPED_TRACE(index);
        expectEdges(pixels, width, height, 0, 0, width, height);
    }

    PFramework::SetScreenMode(1);
    m_app.m_display.m_width = WIDTH;
    m_app.m_display.m_height = HEIGHT;
    ASSERT_EQ(m_app.resize(), PE_NOERR);
    frame();
    const std::vector<uint32_t> pixels = screenshot();
    expectPicture(pixels);
    expectEdges(pixels, WIDTH, HEIGHT, BOX_X, HEIGHT - BOX_Y - BOX_HEIGHT, BOX_WIDTH, BOX_HEIGHT);
    vor::zodiv::TShaderCtrl::ReleaseShaderSet();
    FnameTable::Free();
}

// A game frame with a stage's screen parameters and filter: the picture goes
// through the post-process chain (default screen filters: tone mapping,
// bloom, motion blur, FXAA) into the letter-boxed picture. The stage's filter
// passes no red, so the red box turns dark while the grey ground keeps its
// green and blue; once the stage lets go, the plain output shows red again.
TEST_F(GameRender, AStagesParametersAndFilterSendTheFrameThroughTheChain) {
    graphictest::NameShaderSet(m_dir.path(), vor::zodiv::SHADER_SET_SIZE);
    graphictest::BootShaderSet();
    for (int32_t i = 0; i < GameApplication::SURFACE_COUNT; ++i) m_app.GetSurface(i).CreateCopyQuad();
    addSampleScene();
    InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);
    frame();  // the first render call draws nothing
    frame();  // the surfaces' textures are on the device from the next frame
    frame();
    const uint32_t plainRed = pixelAt(screenshot(), Vector4(-2.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_GT(int(plainRed & 0xFF), 0x20) << std::hex << plainRed;

    PCluster filterCluster;
    PRenderTarget* filter = PPostProcessing::CreateRenderTarget2D(&filterCluster, 16, 16, "RGBA8", 0, 0);
    ASSERT_NE(filter, nullptr);
    const std::vector<uint32_t> cyan(16 * 16, 0xFFFFFF00u);
    ASSERT_EQ(vor::zodiv::PlainTexture(filter)->createTexture(cyan.data(), true, false, false), PE_NOERR);
    vor::zodiv::PlainTexture(filter)->m_created = 1;
    vor::zodiv::FieldParam stage = vor::zodiv::GetStageFieldParam();
    stage.Apply();
    vor::zodiv::SetFieldFilterTexture(vor::zodiv::PlainTexture(filter));
    frame();
    const std::vector<uint32_t> pixels = screenshot();
    for (const auto& [x, y] : {std::pair{5, 36}, std::pair{WIDTH - 5, 36}, std::pair{64, 4}, std::pair{64, HEIGHT - 4}}) {
        EXPECT_EQ(pixels[size_t(y) * WIDTH + size_t(x)] & 0xFFFFFF, 0u) << x << " " << y;
    }
    const uint32_t box = pixelAt(pixels, Vector4(-2.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_LT(int(box & 0xFF), 8) << std::hex << box;
    const uint32_t ground = pixelAt(pixels, Vector4(3.0f, 0.0f, 3.0f, 1.0f));
    EXPECT_LT(int(ground & 0xFF), 8) << std::hex << ground;
    EXPECT_GT(int((ground >> 8) & 0xFF), 0x10) << std::hex << ground;
    EXPECT_GT(int((ground >> 16) & 0xFF), 0x10) << std::hex << ground;
    EXPECT_GT(CPostProcessCtrl::GetLuminanceAdaptationCounter(), 0) << "tone mapping ran";

    vor::zodiv::SetFieldFilterTexture(nullptr);
    vor::zodiv::DisableFieldPostProcess();
    frame();
    const uint32_t red = pixelAt(screenshot(), Vector4(-2.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_GT(int(red & 0xFF), 0x20) << std::hex << red;
    TermScreenEffects();
    vor::zodiv::TShaderCtrl::ReleaseShaderSet();
    FnameTable::Free();
}

// The update steps the screen effects every frame, one step more on the
// first frame effect time stops and none after; the render phase draws them
// among the world effects: the QTE-fail white-out fills the picture.
TEST_F(GameRender, TheFrameStepsTheScreenEffectsUntilEffectTimeStops) {
    CGameControl::SetTimeScale(1.0f);
    CGameControl::SetPauseFlags(0);
    auto update = [&](int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            m_app.m_elapsedTime = 1.0 / 60.0;
            ASSERT_EQ(m_app.update(), PE_NOERR);
        }
    };
    // No data folder: the boot's steps fail, and it goes on to start the game
    // (a bounded number of frames: a busy machine slows it, it does not fail it).
    for (int32_t f = 0; m_app.GetRootTask()->GetState() != vor::TASK_RUNNING && f < testsupport::kWaitFrameLimit; ++f) {
        update(1);
        testsupport::PaceWaitingFrame(f);
    }
    ASSERT_EQ(m_app.GetRootTask()->GetState(), vor::TASK_RUNNING);
    graphictest::NameShaderSet(m_dir.path(), vor::zodiv::SHADER_SET_SIZE);
    graphictest::BootShaderSet();
    // The title's start-up starts the screen effects once its sound sheets
    // are in (late on a busy machine): a start-up among the held frames below
    // would let one more step through, so the test takes the boot's own.
    for (int32_t f = 0; !AreScreenEffectsInitialized() && f < testsupport::kWaitFrameLimit; ++f) {
        update(1);
        testsupport::PaceWaitingFrame(f);
    }
    ASSERT_TRUE(AreScreenEffectsInitialized());
    for (int32_t i = 0; i < GameApplication::SURFACE_COUNT; ++i) m_app.GetSurface(i).CreateCopyQuad();
    frame();
    frame();
    const vor::zodiv::CQtkFailFlash& flash = *vor::zodiv::GetQtkFailFlash();
    ASSERT_TRUE(vor::zodiv::StartQtkFailFlash());
    EXPECT_TRUE(CGameControl::IsPauseFlag(2)) << "the flash pauses the game through the boot's readers";
    for (int32_t i = 0; i < 80 && flash.GetState() != 3; ++i) update(1);
    ASSERT_EQ(flash.GetState(), 3);
    EXPECT_FALSE(CGameControl::IsPauseFlag(2));
    frame();
    std::vector<uint32_t> pixels = screenshot();
    EXPECT_GT(int(pixels[size_t(HEIGHT / 2) * WIDTH + WIDTH / 2] & 0xFF), 200) << "white over the picture";
    EXPECT_EQ(pixels[size_t(3) * WIDTH + 5] & 0xFFFFFF, 0u) << "the bars stay black";

    // Effect time stops: one more step, then the flash holds.
    CGameControl::SetPauseFlags(8);
    update(1);
    const float held = flash.GetElapsed();
    EXPECT_GT(held, 0.0f);
    update(10);
    EXPECT_EQ(flash.GetElapsed(), held);
    EXPECT_EQ(flash.GetState(), 3);
    CGameControl::SetPauseFlags(0);
    for (int32_t i = 0; i < 80 && flash.GetState() != 0; ++i) update(1);
    EXPECT_EQ(flash.GetState(), 0);
    frame();
    pixels = screenshot();
    EXPECT_LT(int(pixels[size_t(HEIGHT / 2) * WIDTH + WIDTH / 2] & 0xFF), 10);
    TermScreenEffects();
    vor::zodiv::TShaderCtrl::ReleaseShaderSet();
    FnameTable::Free();
}

}  // namespace
