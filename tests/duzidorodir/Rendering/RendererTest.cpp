#include <gtest/gtest.h>

#include <vector>

#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstanceDraw.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingShader.h"
#include "ZodivMemory.h"
#include "ZodivThread.h"
#include "RenderingTestWindow.h"
#include "d3d11/D3D11Device.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace renderingtest;
namespace d3d = platform::d3d11;

using RenderInterface = RenderingFixture;

TEST_F(RenderInterface, CreatesDeviceAndTargetsForTheWindow) {
    PRenderInterface& ri = PRenderInterface::GetInstance();
    EXPECT_EQ(ri.initializeFromWindow(nullptr), PE_NULL_POINTER);
    m_description.m_msaaSamples = 0;
    ASSERT_EQ(ri.setWorkBufferSizes(&m_description, 1000, 2000), PE_NOERR);
    EXPECT_EQ(ri.getGpuWritableSize(0), 1000u);
    EXPECT_EQ(ri.getDynamicSize(0), 0u);
    EXPECT_EQ(ri.getBackBufferSampleCount(), 1u);
    EXPECT_EQ(ri.getFeatureLevel(), d3d::D3D_FEATURE_LEVEL_11_0);
    EXPECT_EQ(d3d::testing::DeviceProbeCount(), 1);
    EXPECT_EQ(d3d::testing::DeviceCreationCount(), 1);
    EXPECT_EQ(d3d::testing::WindowAssociationFlags(m_window), d3d::DXGI_MWA_NO_ALT_ENTER);
    uint32_t width = 0, height = 0, pitch = 0;
    ri.getBackBufferSize(&width, &height, &pitch);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 32u);
    EXPECT_EQ(pitch, 192u);

    // The clear colour of a fresh device, really written into the back buffer.
    ASSERT_TRUE(ri.bindRenderTargets(PCLEAR_COLOUR));
    std::vector<uint8_t> pixels = ReadBackBuffer(ri);
    ASSERT_EQ(pixels.size(), 64u * 32u * 4u);
    EXPECT_EQ(pixels[0], 26);
    EXPECT_EQ(pixels[2], 204);
    EXPECT_EQ(pixels[3], 128);

    // A viewport that leaves part of the target uncleared is not cleared here.
    ri.setClearColourARGB(0xFF00FF00u);
    ri.setViewport(0, 10, 64, 10);
    ri.clear(PCLEAR_COLOUR);
    EXPECT_EQ(ReadBackBuffer(ri)[1], 26);
    d3d::D3D11_VIEWPORT viewport;
    uint32_t count = 1;
    ri.getContext()->RSGetViewports(&count, &viewport);
    EXPECT_EQ(viewport.TopLeftY, 12.0f);  // the engine counts y from the bottom

    ri.resizeBackBuffer(128, 64);
    ri.getBackBufferSize(&width, &height, nullptr);
    EXPECT_EQ(width, 128u);
    EXPECT_EQ(height, 64u);

    EXPECT_TRUE(ri.present());
    ri.setPresentSuppressed(true);
    EXPECT_FALSE(ri.present());
    ri.setPresentSuppressed(false);
    EXPECT_EQ(d3d::testing::PresentCount(ri.getSwapChain()), 1);
    EXPECT_EQ(d3d::testing::LastSyncInterval(ri.getSwapChain()), 1u);

    d3d::testing::FailNextSetFullscreenState();
    ri.setFullScreenState(true);
    EXPECT_FALSE(ri.isFullScreen());  // refused: tried again next time
    ri.setFullScreenState(true);
    EXPECT_TRUE(ri.isFullScreen());
    ri.terminate();
    ri.terminate();
    EXPECT_FALSE(ri.present());
}

TEST_F(RenderInterface, RefusesHardwareBelowTen) {
    d3d::testing::SetHardwareFeatureLevel(d3d::D3D_FEATURE_LEVEL_9_3);
    EXPECT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_UNKNOWN_ERROR);
    EXPECT_EQ(d3d::testing::DeviceCreationCount(), 0);
    d3d::testing::SetHardwareFeatureLevel(d3d::D3D_FEATURE_LEVEL_10_0);
    EXPECT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
    EXPECT_EQ(PRenderInterface::GetInstance().getFeatureLevel(), d3d::D3D_FEATURE_LEVEL_10_0);
}

TEST(RenderContextLock, IsRecursiveAndFreeAfterward) {
    {
        PRenderContextLock outer;
        PRenderContextLock inner;
        EXPECT_EQ(PRenderContextLock::GetMutex().getLockCount(), 2);
    }
    EXPECT_EQ(PRenderContextLock::GetMutex().getLockCount(), 0);
    EXPECT_EQ(PRenderContextLock::Initialize(), PE_NOERR);
    PRenderContextLock::Terminate();
}

using Renderer = RecordingFixture;

TEST_F(Renderer, SceneStateErrorsRecordNothing) {
    EXPECT_EQ(m_renderer.clear(PCLEAR_COLOUR), PE_SET_ONCE);
    EXPECT_EQ(m_renderer.endScene(), PE_SET_ONCE);
    EXPECT_EQ(m_renderer.getBatchFirst(), nullptr);
    EXPECT_EQ(m_renderer.beginScene(0), PE_NOERR);
    EXPECT_EQ(m_renderer.beginScene(0), PE_SET_ONCE);
    EXPECT_EQ(m_renderer.swapBuffers(), PE_SET_ONCE);
    EXPECT_EQ(m_renderer.endScene(), PE_NOERR);
    EXPECT_EQ(m_renderer.insertCallback(nullptr, nullptr), PE_NULL_POINTER);
    const uint8_t* first = reinterpret_cast<const uint8_t*>(m_renderer.getBatchFirst());
    EXPECT_EQ(m_renderer.getBatchEnd() - first, 2 * 136);
    EXPECT_EQ(m_renderer.submit(), PE_NOERR);
}

TEST_F(Renderer, FramesArePlayedInOrderOnTheDevice) {
    PRenderInterface& ri = PRenderInterface::GetInstance();
    for (int frame = 0; frame < 40; ++frame) {  // more batches than the ring has blocks
        ASSERT_EQ(m_renderer.setClearColor(1.0f, 0.0f, frame / 255.0f, 1.0f), PE_NOERR);
        ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
        ASSERT_EQ(m_renderer.swapBuffers(), PE_NOERR);
        ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    }
    m_renderer.waitForRenderThread();
    EXPECT_EQ(m_renderer.getFrameCounter(), 40u);
    EXPECT_EQ(d3d::testing::PresentCount(ri.getSwapChain()), 40);
    std::vector<uint8_t> pixels = ReadBackBuffer(ri);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[2], 39);  // the last frame's clear
}

TEST_F(Renderer, LongBatchesAreSplitAtTheBlockEnd) {
    // Each call notes how many batches the render thread had finished: the
    // batch it runs in. (The idle wait is released inside its own batch,
    // before that batch is counted, so the count after it proves nothing.)
    struct Calls {
        int count = 0;
        uint32_t firstBatch = 0, lastBatch = 0;
    } calls;
    auto note = [](PRenderCallbackArguments* arguments) {
        auto* c = static_cast<Calls*>(arguments->m_userData);
        const uint32_t batch = PRenderThread::GetInstance().getPlayedBatchCount();
        if (c->count++ == 0) c->firstBatch = batch;
        c->lastBatch = batch;
    };
    for (int i = 0; i < 500; ++i) ASSERT_EQ(m_renderer.insertCallback(note, &calls), PE_NOERR);
    m_renderer.submit();
    m_renderer.waitForRenderThread();
    EXPECT_EQ(calls.count, 500);
    // 240 commands per block: two full batches and the rest.
    EXPECT_EQ(calls.lastBatch - calls.firstBatch, 2u);
}

// A request for more than a block holds (a parameter size from a file may
// ask that much) is refused before anything is submitted: the fresh block
// could not hold it either, and its writes would run into batches the render
// thread has still to play. A whole block is given after a submit.
TEST_F(Renderer, ARequestLargerThanABlockIsRefusedWithoutASubmit) {
    const struct {
        uint32_t dataBytes, commands;
        PResult expected;
    } cases[] = {{65536, 1, PE_NOERR}, {65537, 1, PE_OUT_OF_MEMORY}, {0, 240, PE_NOERR},
                 {0, 241, PE_OUT_OF_MEMORY}, {0xFFFFFFF0u, 1, PE_OUT_OF_MEMORY}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dataBytes << " bytes, " << c.commands << " commands");
        ASSERT_EQ(m_renderer.setClearDepth(1.0f), PE_NOERR);
        const PRenderCommand* first = m_renderer.getBatchFirst();
        EXPECT_EQ(m_renderer.makeRoomFor(c.dataBytes, c.commands), c.expected);
        if (c.expected == PE_NOERR) {
            EXPECT_TRUE(m_renderer.hasSpaceFor(c.dataBytes, c.commands));
        } else {
            EXPECT_EQ(m_renderer.getBatchFirst(), first) << "nothing was submitted";
        }
    }
    EXPECT_EQ(m_renderer.submit(), PE_NOERR);
}

// A draw's ring bytes are summed from block sizes that files give: a per-pass
// block near the top of the 32-bit range, or sizes whose sum passes it, stay
// past the ring's reach instead of wrapping round to a few bytes that the
// room test would pass while the blocks are written by their own size words.
TEST_F(Renderer, DrawSizesFromFilesNeverWrapRoundPastTheRoomTest) {
    const struct {
        uint32_t perPass;
        uint16_t perObject;
    } cases[] = {{0xFFFFFFF8u, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFF00u, 0xFFFF}, {0xFFFF0000u, 0xFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.perPass << " + " << c.perObject);
        PEffectVariant variant(nullptr);
        variant.m_untweakableParameterBufferSize = c.perObject;
        PShader shader;
        shader.m_parameterBufferSize = c.perPass;
        const PDrawDataSize size =
            m_renderer.computeDrawDataSize(PShader::ROW_PER_OBJECT | PShader::ROW_PER_PASS, nullptr, variant, shader);
        EXPECT_GE(size.m_dataBytes, c.perPass & ~15u);
        EXPECT_EQ(m_renderer.makeRoomFor(size.m_dataBytes, 1), PE_OUT_OF_MEMORY);
    }
}

// A submit that fails leaves the block full: the command that needed the
// next block is refused with the failure and nothing is written past it.
TEST_F(Renderer, ACommandIsRefusedWhenTheSubmitBeforeItFails) {
    class RefusingRenderer : public PRenderer {
    public:
        PResult submit() override { return m_refuse ? PE_OUT_OF_MEMORY : PRenderer::submit(); }
        bool m_refuse = false;
    } renderer;
    void* storage = AllocateAlignedMemory(1572864, 16);
    ASSERT_NE(storage, nullptr);
    ASSERT_EQ(renderer.initializeRings(storage, 1048576, 524288), PE_NOERR);
    renderer.m_refuse = true;
    for (int i = 0; i < 240; ++i) ASSERT_EQ(renderer.setClearDepth(1.0f), PE_NOERR) << i;
    const uint8_t* first = reinterpret_cast<const uint8_t*>(renderer.getBatchFirst());
    EXPECT_EQ(renderer.setClearDepth(1.0f), PE_OUT_OF_MEMORY);
    const PRenderTargetBinding binding(nullptr, 0);
    EXPECT_EQ(renderer.setColorRenderTarget(&binding, 0), PE_OUT_OF_MEMORY);
    EXPECT_EQ(renderer.getBatchEnd() - first, 240 * 136) << "the batch stays inside its block";
    renderer.m_refuse = false;
    EXPECT_EQ(renderer.setClearDepth(1.0f), PE_NOERR) << "a submit that succeeds makes room";
    EXPECT_EQ(renderer.submit(), PE_NOERR);
    EXPECT_EQ(renderer.terminate(), PE_NOERR);
    FreeMemory(storage);
}

TEST(RenderThread, WaitBeforeStartAndTerminateTwice) {
    EXPECT_EQ(PRenderThread::GetInstance().waitUntilIdle(), PE_NOERR);
    ASSERT_EQ(PRenderThread::GetInstance().initialize(), PE_NOERR);
    EXPECT_EQ(PRenderThread::GetInstance().initialize(), PE_NOERR);
    PRenderThread::GetInstance().terminate();
    PRenderThread::GetInstance().terminate();
    EXPECT_EQ(PRenderThread::GetInstance().getState(), PRenderThread::STATE_STOPPING);
}

}  // namespace
