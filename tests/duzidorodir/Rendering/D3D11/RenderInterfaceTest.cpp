// The render interface's device and swap chain: feature levels, the
// back-buffer and depth targets over engine textures, resize and full-screen
// round trips, presents and the order of shut-down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "D3D11TestStartUp.h"
#include "d3d11/D3D11Device.h"
#include "win32/Win32Message.h"
#include "win32/Win32Monitor.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace platform::d3d11;
namespace w32 = platform::win32;
namespace d3d = platform::d3d11;

// Drives the single render interface from creation to shut-down on a platform layer whose feature
// level, failures and counters the tests can set and read. The fixture makes a 64 by 32 window and
// places it in the description given to initializeFromWindow; the tests then resize, switch to
// full screen, present or terminate. ExpectTargetsValid compares the engine's own records with
// what the device context holds. The interface outlives each test, so TearDown terminates it and
// then requires that no device object is still alive. This counter is a global because a window
// procedure gets no pointer to the fixture.
int g_sizeMessages = 0;

// Only counts WM_SIZE and never resizes the back buffer itself, which is why the tests call
// resizeBackBuffer by hand after a change of window size.
w32::LRESULT CountingProc(w32::HWND window, w32::UINT message, w32::WPARAM wParam, w32::LPARAM lParam) {
    if (message == w32::WM_SIZE) ++g_sizeMessages;
    return w32::DefWindowProcA(window, message, wParam, lParam);
}

class RenderInterfaceDevice : public ::testing::Test {
protected:
    void SetUp() override {
        backendtest::StartUp();
        d3d::testing::ResetDevices();
        w32::testing::ResetWindows();
        // Full screen must take exactly this size, which differs from the 64 by 32 window in both
        // directions so that a switch is visible.
        w32::testing::SetDesktopSize(320, 200);
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = CountingProc;
        windowClass.lpszClassName = "DeviceTest";
        w32::RegisterClassExA(&windowClass);
        m_window = w32::CreateWindowExA(0, "DeviceTest", "", w32::WS_POPUP | w32::WS_VISIBLE, 10, 20, 64, 32, nullptr,
                                        nullptr, nullptr, nullptr);
        m_description.m_window = m_window;
        // Zeroed last: creating a visible window can itself send WM_SIZE, and the tests count from
        // zero.
        g_sizeMessages = 0;
    }
    void TearDown() override {
        // The interface goes first, while the window its swap chain presents to still exists. The
        // live count comes last, so it catches whatever the shut-down left behind.
        ri().terminate();
        w32::testing::ResetWindows();
        w32::testing::ResetMonitors();
        d3d::testing::ResetDevices();
        EXPECT_EQ(d3d::testing::LiveObjectCount(), 0u);
    }

    static PRenderInterface& ri() { return PRenderInterface::GetInstance(); }

    // Both targets have views of the given size, and the back buffer with
    // the depth target is what the output merger holds.
    void ExpectTargetsValid(uint32_t width, uint32_t height) {
        PRenderInterface& r = ri();
        // These two stop the helper when a view is missing. Without them the comparisons with the
        // bound targets below would pass on null equal to null. An ASSERT here leaves only the
        // helper; the calling test goes on.
        ASSERT_NE(r.getBackBufferTarget().m_renderTargetView, nullptr);
        ASSERT_NE(r.getDepthTarget().m_depthStencilView, nullptr);
        EXPECT_EQ(r.getBackBufferTexture().m_width, width);
        EXPECT_EQ(r.getBackBufferTexture().m_height, height);
        EXPECT_EQ(r.getDepthTexture().m_width, width);
        EXPECT_EQ(r.getDepthTexture().m_height, height);
        // The size is kept twice, in the engine's texture and in the Direct3D resource. Asking the
        // resource itself shows that it was really made anew and not just relabelled.
        D3D11_TEXTURE2D_DESC depth = {};
        r.getDepthTexture().m_buffers[0].m_texture->GetDesc(&depth);
        EXPECT_EQ(depth.Width, width);
        EXPECT_EQ(depth.Height, height);
        ID3D11RenderTargetView* bound = nullptr;
        ID3D11DepthStencilView* boundDepth = nullptr;
        r.getContext()->OMGetRenderTargets(1, &bound, &boundDepth);
        EXPECT_EQ(bound, r.getBackBufferTarget().m_renderTargetView);
        EXPECT_EQ(boundDepth, r.getDepthTarget().m_depthStencilView);
        // OMGetRenderTargets adds a reference to each view it returns. Keeping them would hold the
        // old back buffer through the next resize and spoil the live-object counts.
        if (bound) bound->Release();
        if (boundDepth) boundDepth->Release();
        uint32_t w = 0, h = 0, pitch = 0;
        r.getBackBufferSize(&w, &h, &pitch);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        // The reported pitch is three times the width: 64 pixels give 192.
        EXPECT_EQ(pitch, width * 3);
        // On input the count is the room in the array, so it must be 1 and not 0 for a viewport to
        // be written.
        uint32_t count = 1;
        D3D11_VIEWPORT viewport = {};
        r.getContext()->RSGetViewports(&count, &viewport);
        EXPECT_EQ(viewport.Width, float(width));
        EXPECT_EQ(viewport.Height, float(height));
    }

    // A client rectangle starts at 0, 0 and gives the size alone; the window's place on the
    // desktop has to come from GetWindowRect.
    w32::RECT ClientRect() const {
        w32::RECT r = {};
        w32::GetClientRect(m_window, &r);
        return r;
    }

    w32::HWND m_window = nullptr;
    PRenderWindowDescription m_description;
};

// Pairs the level the hardware offers with the one the interface must report. Zero can mark a
// refusal because no real feature level has that value.
struct LevelCase {
    D3D_FEATURE_LEVEL hardware;
    D3D_FEATURE_LEVEL reached;  // 0: refused
};

TEST_F(RenderInterfaceDevice, EachFeatureLevelGetsItsDeviceAndBelowTenIsRefused) {
    const LevelCase cases[] = {{D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_11_0},
                               {D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_1},
                               {D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_10_0},
                               {D3D_FEATURE_LEVEL_9_3, D3D_FEATURE_LEVEL(0)}};
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.hardware));
        // Each round starts afresh, so that the probe and creation counts of exactly one hold for
        // every case and not just the first.
        d3d::testing::ResetDevices();
        d3d::testing::SetHardwareFeatureLevel(c.hardware);
        const PResult result = ri().initializeFromWindow(&m_description);
        // The probe alone never makes a device.
        EXPECT_EQ(d3d::testing::DeviceProbeCount(), 1);
        if (c.reached == 0) {
            EXPECT_EQ(result, PE_UNKNOWN_ERROR);
            EXPECT_EQ(d3d::testing::DeviceCreationCount(), 0);
            EXPECT_EQ(ri().getDevice(), nullptr);
            // A refused start made no device, so the checks and the terminate below are passed
            // over.
            continue;
        }
        ASSERT_EQ(result, PE_NOERR);
        EXPECT_EQ(d3d::testing::DeviceCreationCount(), 1);
        EXPECT_EQ(ri().getFeatureLevel(), uint32_t(c.reached));
        // Indirect draws exist from 11_0 on.
        EXPECT_EQ(ri().getDrawIndirectBuffer() != nullptr, c.reached == D3D_FEATURE_LEVEL_11_0);
        ExpectTargetsValid(64, 32);
        EXPECT_STREQ(ri().getBackBufferTexture().getFormatName(), "RGBA8");
        EXPECT_STREQ(ri().getDepthTexture().getFormatName(), "DEPTH24S8");
        // The engine counts the levels beyond the base one: 0 here goes with the MipLevels of 1
        // that the sample-count test reads from the Direct3D description.
        EXPECT_EQ(ri().getDepthTexture().m_mipmapCount, 0u);
        EXPECT_EQ(ri().getDepthTexture().m_maxMipLevel, 0u);
        // The default sampler: point filtering, clamped on every axis.
        ASSERT_NE(ri().getDefaultSampler().m_samplerState, nullptr);
        D3D11_SAMPLER_DESC sampler = {};
        ri().getDefaultSampler().m_samplerState->GetDesc(&sampler);
        EXPECT_EQ(sampler.Filter, D3D11_FILTER(0));
        EXPECT_EQ(sampler.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
        EXPECT_EQ(sampler.AddressW, D3D11_TEXTURE_ADDRESS_CLAMP);
        ri().terminate();
        EXPECT_EQ(d3d::testing::LiveObjectCount(), 0u);
    }
}

TEST_F(RenderInterfaceDevice, SampleCountsReachTheSwapChainAndBothTargets) {
    // Asking for 0 or 1 both mean no multisampling. The swap chain then has a count of 1 while the
    // targets' m_msaaType is 0; asking for 4 gives 4 in both places.
    for (uint32_t asked : {0u, 1u, 4u}) {
        SCOPED_TRACE(asked);
        m_description.m_msaaSamples = asked;
        ASSERT_EQ(ri().initializeFromWindow(&m_description), PE_NOERR);
        const uint32_t samples = asked > 1 ? asked : 1;
        DXGI_SWAP_CHAIN_DESC chain = {};
        ri().getSwapChain()->GetDesc(&chain);
        EXPECT_EQ(chain.SampleDesc.Count, samples);
        const uint8_t sampleByte = samples == 1 ? 0 : uint8_t(samples);
        EXPECT_EQ(ri().getBackBufferTarget().m_msaaType, sampleByte);
        EXPECT_EQ(ri().getDepthTarget().m_msaaType, sampleByte);
        D3D11_DEPTH_STENCIL_VIEW_DESC depth = {};
        ri().getDepthTarget().m_depthStencilView->GetDesc(&depth);
        // Direct3D needs the multisampled view dimension for a multisampled texture, so the view's
        // kind has to follow the sample count as well.
        EXPECT_EQ(depth.ViewDimension, samples == 1 ? D3D11_DSV_DIMENSION_TEXTURE2D : D3D11_DSV_DIMENSION_TEXTURE2DMS);
        D3D11_TEXTURE2D_DESC texture = {};
        ri().getDepthTexture().m_buffers[0].m_texture->GetDesc(&texture);
        EXPECT_EQ(texture.SampleDesc.Count, samples);
        EXPECT_EQ(texture.MipLevels, 1u);
        ri().terminate();
    }
}

TEST_F(RenderInterfaceDevice, ResizeRoundTripsKeepBothTargetsValid) {
    ASSERT_EQ(ri().initializeFromWindow(&m_description), PE_NOERR);
    // Taken after start-up, so that it includes the first set of targets. Equal counts after two
    // resizes mean each old texture and view was replaced and not kept beside the new one.
    const size_t live = d3d::testing::LiveObjectCount();
    ri().resizeBackBuffer(100, 50);
    ExpectTargetsValid(100, 50);
    ri().resizeBackBuffer(64, 32);
    ExpectTargetsValid(64, 32);
    // No object is lost or gained by a round trip.
    EXPECT_EQ(d3d::testing::LiveObjectCount(), live);

    // A refused resize leaves both targets without views and nothing bound,
    // until the next one succeeds.
    d3d::testing::FailNextResizeBuffers();
    // The failure was armed for one call. DXGI wants the back-buffer references gone before
    // ResizeBuffers, so when that call fails the old views have already been given up.
    ri().resizeBackBuffer(80, 40);
    EXPECT_EQ(ri().getBackBufferTarget().m_renderTargetView, nullptr);
    EXPECT_EQ(ri().getDepthTarget().m_depthStencilView, nullptr);
    ID3D11RenderTargetView* bound = nullptr;
    ri().getContext()->OMGetRenderTargets(1, &bound, nullptr);
    EXPECT_EQ(bound, nullptr);
    // The same size as the refused call. It must be carried out in full and not be taken for a
    // size already reached.
    ri().resizeBackBuffer(80, 40);
    ExpectTargetsValid(80, 40);
}

TEST_F(RenderInterfaceDevice, FullScreenChangesTheWindowAndTheResizedTargetsFollow) {
    ASSERT_EQ(ri().initializeFromWindow(&m_description), PE_NOERR);
    ri().setFullScreenState(false);  // the current state: nothing happens
    EXPECT_EQ(g_sizeMessages, 0);

    ri().setFullScreenState(true);
    EXPECT_TRUE(ri().isFullScreen());
    // One real switch sends one size message, so the count tells a switch from a call that changes
    // nothing.
    EXPECT_EQ(g_sizeMessages, 1);
    w32::RECT client = ClientRect();
    EXPECT_EQ(client.right - client.left, 320);
    EXPECT_EQ(client.bottom - client.top, 200);
    ri().resizeBackBuffer(320, 200);
    ExpectTargetsValid(320, 200);

    // Asking for the state already held must leave the window alone: the count stays at 1.
    ri().setFullScreenState(true);
    EXPECT_EQ(g_sizeMessages, 1);

    ri().setFullScreenState(false);
    EXPECT_FALSE(ri().isFullScreen());
    EXPECT_EQ(g_sizeMessages, 2);
    // Leaving full screen has to restore the place as well as the size, here 10, 20 on the desktop
    // with a 64 by 32 client area.
    w32::RECT window = {};
    w32::GetWindowRect(m_window, &window);
    EXPECT_EQ(window.left, 10);
    EXPECT_EQ(window.top, 20);
    client = ClientRect();
    EXPECT_EQ(client.right - client.left, 64);
    EXPECT_EQ(client.bottom - client.top, 32);
    ri().resizeBackBuffer(64, 32);
    ExpectTargetsValid(64, 32);
}

TEST_F(RenderInterfaceDevice, PresentsAreCountedWithTheVsyncIntervalUnlessSuppressed) {
    for (bool vsync : {true, false}) {
        // The interval is chosen by the description, so each setting needs its own start and
        // shut-down.
        m_description.m_vsync = vsync;
        ASSERT_EQ(ri().initializeFromWindow(&m_description), PE_NOERR);
        EXPECT_TRUE(ri().present());
        EXPECT_TRUE(ri().present());
        ri().setPresentSuppressed(true);
        EXPECT_FALSE(ri().present());
        ri().setPresentSuppressed(false);
        // Three calls were made but two are counted: the suppressed one returns false and never
        // reaches the swap chain.
        EXPECT_EQ(d3d::testing::PresentCount(ri().getSwapChain()), 2);
        EXPECT_EQ(d3d::testing::LastSyncInterval(ri().getSwapChain()), vsync ? 1u : 0u);
        ri().terminate();
        // After the shut-down there is no swap chain left; present must report false and not fail
        // on it.
        EXPECT_FALSE(ri().present());
    }
}

TEST_F(RenderInterfaceDevice, ShutDownUnbindsClearsAndFlushesAroundTheReleases) {
    ASSERT_EQ(ri().initializeFromWindow(&m_description), PE_NOERR);
    // Recording starts after the start-up, so the log holds calls of the shut-down alone.
    d3d::testing::RecordCalls(true);
    ri().terminate();
    d3d::testing::RecordCalls(false);
    // The context's own clear when it dies comes after; what a clear does
    // inside is the stand-in's business.
    std::vector<std::string> calls;
    for (const std::string& call : d3d::testing::TakeCallLog()) {
        // Keeps the first five calls whose names do not begin with IA. A call such as
        // IASetInputLayout is dropped, because rfind with position 0 matches only at the start.
        if (call.rfind("IA", 0) != 0 && calls.size() < 5) calls.push_back(call);
    }
    // The targets are unbound first, since a bound view is kept alive by the context. Direct3D 11
    // may put off destroying released objects, and a flush after ClearState lets them go; the pair
    // is expected twice.
    const std::vector<std::string> expected = {"OMSetRenderTargets(0, 0)", "ClearState(0, 0)", "Flush(0, 0)",
                                               "ClearState(0, 0)", "Flush(0, 0)"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(d3d::testing::LiveObjectCount(), 0u);
    // The instance itself lives on, so its members must be emptied. A stale pointer here would be
    // met by the next start-up or by the second terminate.
    EXPECT_EQ(ri().getBackBufferTexture().m_buffers[0].m_texture, nullptr);
    EXPECT_FALSE(ri().getDefaultSampler().isCreated());
    ri().terminate();  // a second time finds nothing to do
}

}  // namespace
