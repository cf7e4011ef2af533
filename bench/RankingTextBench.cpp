// The ranking page's ten names drawn by the glyph-text renderer (one texture
// a character, drawn over the finished frame by its render-thread callback)
// beside the text layer drawing the same strings with the bitmap font. Each
// frame records the scene, lets the render thread play it and waits for it,
// so the time is the whole frame's. A third case fills a page: the ten
// names rasterised into glyph lines, as the screen does on a page change.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "CCatAssetManager.h"
#include "CGlyphText.h"
#include "Engine/ZodivEngine.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Scene/ZodivCamera.h"
#include "Text.h"
#include "ZodivFontWriter.h"
#include "ZodivMemory.h"
#include "ZodivTask.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using vor::zodiv::CGlyphText;
namespace w32 = platform::win32;

// Three timed cases share one rig that brings up the engine, a window, the render interface, the
// render thread, the command rings and both text systems. It is built on the first call of Rig()
// and kept until the process ends. A step that fails returns early and leaves m_ready false, which
// each case checks before touching the rig. The two drawing cases differ in what they record
// between beginScene and endScene: a callback that plays the glyph lines, or a flush of text
// queued just before. The page fill records no frame.
constexpr uint32_t kRankingWidth = 1280, kRankingHeight = 720;
const float kRankingWhite[4] = {1, 1, 1, 1};

std::vector<std::string> RankingNames() {
    std::vector<std::string> names;
    // Gives "Runner 51 of the tumult" to "Runner 60 of the tumult", so each name has 23 characters
    // and the rows cost alike.
    for (int i = 0; i < 10; ++i) names.push_back("Runner " + std::to_string(51 + i) + " of the tumult");
    return names;
}

struct RankingRig {
    w32::HWND m_window = nullptr;
    void* m_rings = nullptr;
    PRenderer m_renderer;
    PCameraPerspective m_camera;
    vor::Task m_parent;
    std::vector<std::string> m_names = RankingNames();
    bool m_ready = false;

    RankingRig() {
        if (InitializeEngine() != PE_NOERR) return;
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "RankingTextBench";
        w32::RegisterClassExA(&windowClass);
        // A popup window has no border or title, so the whole 1280 x 720 is drawing area.
        m_window = w32::CreateWindowExA(0, "RankingTextBench", "", w32::WS_POPUP, 0, 0, kRankingWidth, kRankingHeight,
                                        nullptr, nullptr, nullptr, nullptr);
        PRenderWindowDescription description;
        description.m_window = m_window;
        if (PRenderInterface::GetInstance().initializeFromWindow(&description) != PE_NOERR) return;
        if (PRenderThread::GetInstance().initialize() != PE_NOERR) return;
        // The size is the sum of the two ring sizes passed below, 1048576 + 524288. The rig owns
        // the block and frees it once the renderer has terminated.
        m_rings = AllocateAlignedMemory(1572864, 16);
        if (m_renderer.initializeRings(m_rings, 1048576, 524288) != PE_NOERR) return;
        m_renderer.setCamera(&m_camera);
        // The casts come before the division: 1280 / 720 gives about 1.78, where whole numbers
        // would give 1.
        SetTextScreenMetrics(float(kRankingWidth) / float(kRankingHeight), float(kRankingWidth),
                             float(kRankingHeight), 1.0f);
        SetTextShadowOffset();
        if (!bootText() || CGlyphText::Create() != 0) return;
        m_ready = true;
    }
    ~RankingRig() {
        // The render thread must be idle first, or a recorded callback could still be drawing
        // glyph lines while they are destroyed.
        m_renderer.waitForRenderThread();
        CGlyphText::Destroy();
        // Done by hand because m_parent's own destructor runs after this body, when the engine is
        // already down.
        m_parent.DeleteChildren();
        vor::zodiv::TText::Release();
        m_renderer.terminate();
        PRenderThread::GetInstance().terminate();
        PRenderInterface::GetInstance().terminate();
        FreeMemory(m_rings);
        TerminateEngine();
    }

    // What the boot step does once its loaders have stored the clusters.
    bool bootText() {
        std::string error;
        std::vector<int32_t> characters;
        // Printable ASCII, 0x20 to 0x7E, is 95 characters and covers every letter, digit and space
        // in the names.
        for (int32_t c = 0x20; c < 0x7F; ++c) characters.push_back(c);
        zodivtools::PRenderedFont rendered;
        if (zodivtools::RenderFont(zodivtools::IPA_GOTHIC_PATH, 24, characters, rendered, &error) != PE_NOERR)
            return false;
        std::vector<uint8_t> font, shader;
        if (zodivtools::WriteFontShaderCluster(shader) != PE_NOERR) return false;
        if (zodivtools::WriteFontCluster(rendered, font) != PE_NOERR) return false;
        // Cluster 0 takes the shader and cluster 1 the font; both are filled before the step below
        // gets its event.
        if (MakeClusterFromBuffer(&vor::zodiv::TText::FontCluster(0), shader.data(), int32_t(shader.size())) != PE_NOERR)
            return false;
        if (MakeClusterFromBuffer(&vor::zodiv::TText::FontCluster(1), font.data(), int32_t(font.size())) != PE_NOERR)
            return false;
        auto* step = static_cast<vor::zodiv::TText*>(m_parent.AddChild(new vor::zodiv::TText()));
        return step->OnEvent(2) == vor::TASK_FINISHED && vor::zodiv::TText::GetFont() != nullptr;
    }

    // The page's names as glyph lines, placed as the ranking screen places them.
    void fillGlyphPage() {
        // Without this, repeated fills would pile ten more lines on the old page each time.
        CGlyphText::Clear();
        for (size_t i = 0; i < m_names.size(); ++i) {
            const int32_t line = CGlyphText::AddLine(m_names[i].c_str());
            // Rows go down by 0.1041667, from 1.4861112 for the first to about 0.5486 for the
            // tenth.
            CGlyphText::SetLinePlacement(line, 0.609375f, 1.4861112f - 0.1041667f * float(i), 0.0234375f, 0.0694444f);
        }
    }

    template <class Draw>
    void frame(Draw&& draw) {
        m_renderer.setClearColor(0, 0, 0, 1);
        m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH);
        draw();
        m_renderer.endScene();
        m_renderer.submit();
        m_renderer.waitForRenderThread();
    }
};

RankingRig& Rig() {
    // Built once, so a failed set-up is not tried again and the later cases skip too.
    static RankingRig rig;
    return rig;
}

void BM_GlyphTextRankingRows(benchmark::State& state) {
    RankingRig& rig = Rig();
    if (!rig.m_ready) {
        state.SkipWithError("no device, font or glyph text");
        return;
    }
    // Filled before the loop, so rasterising the names stays out of the frame time.
    rig.fillGlyphPage();
    for (auto _ : state) {
        rig.frame([&] { rig.m_renderer.insertCallback(vor::zodiv::RenderGlyphTexts, nullptr); });
    }
    // The last frame has been waited for, so no callback still needs these lines.
    CGlyphText::Clear();
}

void BM_TextLayerRankingRows(benchmark::State& state) {
    RankingRig& rig = Rig();
    if (!rig.m_ready) {
        state.SkipWithError("no device, font or glyph text");
        return;
    }
    for (auto _ : state) {
        // This height runs from 0 at the top to 1, the glyph lines' from 2 down to 0, so a glyph
        // height y becomes 1 - y / 2: 1.4861112 gives 0.2569444, and the row step halves to
        // 0.0520833.
        for (size_t i = 0; i < rig.m_names.size(); ++i) {
            // The same places: left edge, rows from the top.
            PrintText(rig.m_names[i].c_str(), 0.609375f, 0.2569444f + 0.0520833f * float(i),
                                  kRankingWhite, 8, true);
        }
        rig.frame([&] { FlushTextQueue(&rig.m_renderer); });
    }
}

void BM_GlyphTextRankingPageFill(benchmark::State& state) {
    RankingRig& rig = Rig();
    if (!rig.m_ready) {
        state.SkipWithError("no device, font or glyph text");
        return;
    }
    // From the second round on, the time includes clearing the ten lines of the round before.
    for (auto _ : state) rig.fillGlyphPage();
    CGlyphText::Clear();
}

BENCHMARK(BM_GlyphTextRankingRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextLayerRankingRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphTextRankingPageFill)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
