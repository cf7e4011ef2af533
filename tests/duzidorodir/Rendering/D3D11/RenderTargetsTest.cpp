// Chosen colour and depth targets: binding and its refusals, clears in
// pixels, the resolve of a multisampled target, and the capture of the back
// buffer as RGB rows from the bottom up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "D3D11TestStartUp.h"
#include "d3d11/D3D11Device.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace platform::d3d11;
namespace w32 = platform::win32;
namespace d3d = platform::d3d11;

// The render interface is a singleton that outlives each test, so whatever a test chooses or opens
// has to be undone in TearDown. A test starts with a 5 by 3 window of one sample and may call Open
// again for another size or sample count.
class RenderTargets : public ::testing::Test {
protected:
    void SetUp() override { Open(5, 3, 1); }
    // The locals of a test body are destroyed before this runs, so no target may stay chosen. The
    // loop covers slots 0 to 7, the whole range that setColourRenderTarget takes; slot 8 is
    // refused with PE_INVALID.
    void TearDown() override {
        for (uint32_t slot = 0; slot < 8; ++slot) ri().setColourRenderTarget(nullptr, slot);
        ri().setDepthRenderTarget(nullptr);
        ri().terminate();
        w32::testing::ResetWindows();
        // Counted only after terminate, when the device and the back buffer must be gone too. A
        // view reference that a test fetched and did not release shows up here.
        EXPECT_EQ(d3d::testing::LiveObjectCount(), 0u);
    }

    // Can run several times in one test, each time replacing the device and the window. A failed
    // ASSERT leaves only this function: called from SetUp it keeps the test body from running, but
    // called from a test body it lets that body go on.
    void Open(int width, int height, uint32_t samples) {
        backendtest::StartUp();
        // The interface gives up its device objects before the records of the devices and windows
        // are reset. On the first Open of a test it has usually been terminated already, so
        // terminate must accept that state.
        ri().terminate();
        d3d::testing::ResetDevices();
        w32::testing::ResetWindows();
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "TargetTest";
        w32::RegisterClassExA(&windowClass);
        // A WS_POPUP window has no frame, so width and height are also the size of its client
        // area. The capture test relies on this when it expects 45 bytes from a 5 by 3 window.
        m_description.m_window = w32::CreateWindowExA(0, "TargetTest", "", w32::WS_POPUP, 0, 0, width, height, nullptr,
                                                      nullptr, nullptr, nullptr);
        m_description.m_msaaSamples = samples;
        ASSERT_EQ(ri().initializeFromWindow(&m_description), PE_NOERR);
    }

    static PRenderInterface& ri() { return PRenderInterface::GetInstance(); }

    // Level 0 of a target's texture, row by row, four bytes a pixel.
    static std::vector<uint8_t> Pixels(PTexture2D& texture) {
        // Works for formats of four bytes a pixel, which here means RGBA8 and DEPTH24S8; a
        // block-compressed texture such as DXT1 must not be passed. The checks are EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        PTexture2DD3D11::PMappedLevel level = {};
        EXPECT_EQ(texture.mapForRead(0, &level, 1), PE_NOERR);
        std::vector<uint8_t> pixels;
        for (uint32_t row = 0; row < texture.m_height; ++row) {
            // The mapped rows may be padded, so the source advances by m_rowPitch while only width
            // * 4 bytes are kept. For a width of 8 that is 32 bytes a row, whatever the pitch is.
            const uint8_t* bytes = static_cast<const uint8_t*>(level.m_data) + row * level.m_rowPitch;
            pixels.insert(pixels.end(), bytes, bytes + texture.m_width * 4);
        }
        // The pointer in level is dead after this, hence the copy above. Each read has to be
        // closed, or the next mapForRead of the same texture finds its level still mapped.
        texture.unmapForRead(0);
        return pixels;
    }

    // Sets only size, format and flags and calls no create function. The tests leave the rest to
    // bindRenderTargets, which must have the views ready when it succeeds.
    static void MakeTexture(PTexture2D& texture, uint32_t size, const char* format) {
        texture.m_textureFlags = 0;
        ASSERT_EQ(texture.setDimensions(size, size, PTextureFormat::Find(format), 0), PE_NOERR);
    }

    PRenderWindowDescription m_description;
};

TEST_F(RenderTargets, NoChoiceBindsTheBackBufferAndKeepsTheStoredViewport) {
    ri().setViewport(1, 1, 2, 1);
    // With no colour or depth target chosen, binding falls back to the back buffer and the
    // interface's own depth target, which counts as one colour slot.
    ASSERT_TRUE(ri().bindRenderTargets(0));
    EXPECT_EQ(ri().getBoundColourCount(), 1u);
    ID3D11RenderTargetView* bound = nullptr;
    ID3D11DepthStencilView* depth = nullptr;
    ri().getContext()->OMGetRenderTargets(1, &bound, &depth);
    EXPECT_EQ(bound, ri().getBackBufferTarget().m_renderTargetView);
    EXPECT_EQ(depth, ri().getDepthTarget().m_depthStencilView);
    // OMGetRenderTargets adds a reference to each view it returns. Without these releases the
    // views would outlive terminate and the count in TearDown would not reach zero.
    bound->Release();
    depth->Release();
    D3D11_VIEWPORT viewport = {};
    // In and out value: on entry the room in the array, on return the number of viewports bound.
    uint32_t count = 1;
    ri().getContext()->RSGetViewports(&count, &viewport);
    EXPECT_EQ(viewport.TopLeftX, 1.0f);
    EXPECT_EQ(viewport.TopLeftY, 1.0f);  // 3 - 1 - 1: counted from the bottom
    EXPECT_EQ(viewport.Width, 2.0f);
}

TEST_F(RenderTargets, ChosenTargetsAreBoundWholeAndClearedInPixels) {
    PTexture2D first, second, depthTexture;
    MakeTexture(first, 4, "RGBA8");
    MakeTexture(second, 4, "RGBA8");
    MakeTexture(depthTexture, 4, "DEPTH24S8");
    PRenderTarget firstTarget(&first), secondTarget(&second), depthTarget(&depthTexture);
    const PRenderTargetBinding a(&firstTarget, 0), b(&secondTarget, 0), d(&depthTarget, 0);
    ASSERT_EQ(ri().setColourRenderTarget(&a, 0), PE_NOERR);
    // Slot 1 is left out on purpose, so the set has a gap. The bound count is the highest used
    // slot plus one, not the number of targets, and the gap is bound as a null view.
    ASSERT_EQ(ri().setColourRenderTarget(&b, 2), PE_NOERR);
    ASSERT_EQ(ri().setDepthRenderTarget(&d), PE_NOERR);
    EXPECT_EQ(ri().setColourRenderTarget(&a, 8), PE_INVALID);
    ri().setViewport(0, 0, 4, 4);  // the whole of the chosen targets: view clears
    // The bytes are alpha, red, green and blue from the top: 0x80 is alpha 128, 0xFF is red 255,
    // green and blue are 0.
    ri().setClearColourARGB(0x80FF0000u);
    float colour[4];
    ri().getClearColour(colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[1], 0.0f);
    // EXPECT_EQ compares floats exactly, so the expected value is written as a multiplication by
    // 1/255; a division 128/255 could differ in the last bit.
    EXPECT_EQ(colour[3], 128.0f * (1.0f / 255.0f));

    // The flags make the binding clear the new targets as well, so no separate clear call is
    // needed before the pixels are read.
    ASSERT_TRUE(ri().bindRenderTargets(PCLEAR_COLOUR | PCLEAR_DEPTH));
    EXPECT_EQ(ri().getBoundColourCount(), 3u);  // slot 1 is empty
    uint32_t width = 0, height = 0;
    ri().getTargetSize(&width, &height);
    EXPECT_EQ(width, 4u);
    int32_t x, y;
    uint32_t w, h;
    ri().getViewport(&x, &y, &w, &h);
    EXPECT_EQ(w, 4u);
    ID3D11RenderTargetView* bound[3] = {};
    ID3D11DepthStencilView* depth = nullptr;
    ri().getContext()->OMGetRenderTargets(3, bound, &depth);
    EXPECT_EQ(bound[0], firstTarget.m_renderTargetView);
    EXPECT_EQ(bound[1], nullptr);
    EXPECT_EQ(bound[2], secondTarget.m_renderTargetView);
    EXPECT_EQ(depth, depthTarget.m_depthStencilView);
    // Slot 1 came back null and holds no reference, so only the other two are released.
    for (auto* view : bound) {
        if (view) view->Release();
    }
    depth->Release();
    for (PTexture2D* texture : {&first, &second}) {
        const std::vector<uint8_t> pixels = Pixels(*texture);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            // Bytes lie in the order red, green, blue, alpha. The alpha of 128/255 must come back
            // as exactly 128 after its trip through float.
            ASSERT_EQ(pixels[i], 255);
            ASSERT_EQ(pixels[i + 1], 0);
            ASSERT_EQ(pixels[i + 3], 128);
        }
    }
    // The depth clear reached the depth texture: 24 bits of 1.0.
    ri().setClearDepth(0.5f);
    // Clears what is bound already; the binding from above is still in force and only the depth is
    // named.
    ASSERT_TRUE(ri().clear(PCLEAR_DEPTH));
    const std::vector<uint8_t> depthBytes = Pixels(depthTexture);
    // The low three bytes of a texel hold the depth, lowest byte first, and the fourth holds the
    // stencil. Half of 0xFFFFFF is 8388607.5, so rounding either way is off by about 3e-8, well
    // inside the tolerance.
    const uint32_t half = depthBytes[0] | depthBytes[1] << 8 | depthBytes[2] << 16;
    EXPECT_NEAR(double(half) / 0xFFFFFF, 0.5, 1e-6);
}

TEST_F(RenderTargets, UnusableSetsAreRefused) {
    PTexture2D big, small, depthTexture, compressed;
    MakeTexture(big, 8, "RGBA8");
    MakeTexture(small, 4, "RGBA8");
    MakeTexture(depthTexture, 8, "DEPTH24S8");
    MakeTexture(compressed, 8, "DXT1");
    PRenderTarget bigTarget(&big), smallTarget(&small), depthTarget(&depthTexture), compressedTarget(&compressed);
    struct Case {
        const char* what;
        PRenderTarget* colour0;
        PRenderTarget* colour1;
        PRenderTarget* depth;
    };
    const Case cases[] = {
        {"sizes differ", &bigTarget, &smallTarget, nullptr},
        {"depth smaller than the colour", &smallTarget, nullptr, &depthTarget},
        {"a depth format as colour", &depthTarget, nullptr, nullptr},
        {"a format that is never a target", &compressedTarget, nullptr, nullptr},
    };
    // The refusal is expected from bindRenderTargets, since a set can only be judged as a whole;
    // the results of the setters are not looked at.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PRenderTargetBinding first(c.colour0, 0), second(c.colour1, 0), depth(c.depth, 0);
        ri().setColourRenderTarget(c.colour0 ? &first : nullptr, 0);
        // A case without a second colour passes null, which empties slot 1. Otherwise the small
        // target of the first case would stay chosen and the later cases would fail for the wrong
        // reason.
        ri().setColourRenderTarget(c.colour1 ? &second : nullptr, 1);
        ri().setDepthRenderTarget(c.depth ? &depth : nullptr);
        // Recording is switched on only around the binding, so calls made while the case is set up
        // do not fill the log.
        d3d::testing::RecordCalls(true);
        EXPECT_FALSE(ri().bindRenderTargets(PCLEAR_COLOUR));
        d3d::testing::RecordCalls(false);
        EXPECT_TRUE(d3d::testing::TakeCallLog().empty());  // nothing reached the device
    }
}

TEST_F(RenderTargets, CubeFacesAreChosenByTheBindingsFirstIndex) {
    PTextureCubeMap cube;
    cube.m_size = 4;
    cube.m_textureFlags = 0;
    cube.m_format = PTextureFormat::Find("RGBA8");
    PRenderTarget target(&cube);
    PRenderTargetBinding binding(&target, 0);
    // For a cube map the view index picks the face, so 3 must bind the fourth entry of
    // m_faceRenderTargetViews.
    binding.m_viewIndex = 3;
    ri().setColourRenderTarget(&binding, 0);
    ASSERT_TRUE(ri().bindRenderTargets(0));
    ID3D11RenderTargetView* bound = nullptr;
    // A null last argument asks for the colour view alone, so there is no depth reference to
    // release.
    ri().getContext()->OMGetRenderTargets(1, &bound, nullptr);
    EXPECT_EQ(bound, target.m_faceRenderTargetViews[3]);
    bound->Release();
    // Faces run from 0 to 5. An index beyond them does not make the binding fail: slot 0 still
    // counts as bound, but its view is null, so nothing needs releasing afterwards.
    binding.m_viewIndex = 6;  // no such face
    ri().setColourRenderTarget(&binding, 0);
    EXPECT_TRUE(ri().bindRenderTargets(0));
    EXPECT_EQ(ri().getBoundColourCount(), 1u);
    ri().getContext()->OMGetRenderTargets(1, &bound, nullptr);
    EXPECT_EQ(bound, nullptr);
}

TEST_F(RenderTargets, AMultisampledTargetIsResolvedIntoItsTexture) {
    PTexture2D texture;
    MakeTexture(texture, 4, "RGBA8");
    PRenderTarget target(&texture);
    // Has to be set before the first binding, which is where the multisampled twin in
    // m_msaaTexture comes from.
    target.m_msaaType = 4;  // the resolve flag is set by default
    const PRenderTargetBinding binding(&target, 0);
    ri().setColourRenderTarget(&binding, 0);
    ri().setViewport(0, 0, 4, 4);
    ri().setClearColour(0.0f, 1.0f, 0.0f, 1.0f);
    ASSERT_TRUE(ri().bindRenderTargets(PCLEAR_COLOUR));
    ASSERT_NE(texture.m_buffers[0].m_msaaTexture, nullptr);
    EXPECT_NE(Pixels(texture)[1], 255);  // drawn into the twin only
    // Copies the twin's averaged samples into the plain texture. Before this call a read of the
    // texture does not show the green clear.
    ASSERT_TRUE(ri().resolveRenderTargets());
    const std::vector<uint8_t> pixels = Pixels(texture);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[1], 255);
    // The texture has 4 * 4 * 4 = 64 bytes, so this is byte 61, the green of the last pixel; with
    // byte 1 it covers both ends of the image.
    EXPECT_EQ(pixels[pixels.size() - 3], 255);
}

// The top row of the back buffer in one colour, the rest cleared in another.
void PaintTopRow(PRenderInterface& r, uint8_t red, uint8_t green, uint8_t blue) {
    // The clear comes first because it fills the whole buffer and would wipe out a row painted
    // earlier.
    ASSERT_TRUE(r.bindRenderTargets(PCLEAR_COLOUR));
    const uint32_t width = r.getBackBufferTexture().m_width;
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < width; ++x) row.insert(row.end(), {red, green, blue, 255});
    // The fields are left, top, front, right, bottom and back, with the far edges exclusive.
    // Direct3D counts rows from the top, so 0 to 1 is the top row.
    const D3D11_BOX box = {0, 0, 0, width, 1, 1};
    r.getContext()->UpdateSubresource(r.getBackBufferTexture().m_buffers[0].m_texture, 0, &box, row.data(),
                                      UINT(row.size()), 0);
}

TEST_F(RenderTargets, TheCaptureGivesRgbRowsBottomFirst) {
    EXPECT_EQ(ri().captureBackBuffer(nullptr), PE_NULL_POINTER);
    // Open builds a new device and window for each sample count, replacing the one from SetUp.
    for (uint32_t samples : {1u, 4u}) {
        SCOPED_TRACE(samples);
        Open(5, 3, samples);
        ri().setClearColourARGB(0xFF102030u);
        PaintTopRow(ri(), 200, 100, 50);
        uint32_t width = 0, height = 0, pitch = 0;
        ri().getBackBufferSize(&width, &height, &pitch);
        // The filler 0xEE is none of the expected values, so bytes the capture leaves unwritten
        // are noticed.
        std::vector<uint8_t> rows(size_t(pitch) * height, 0xEE);
        ASSERT_EQ(ri().captureBackBuffer(rows.data()), PE_NOERR);
        // Five RGB pixels make a pitch of 15 bytes with no padding to a multiple of four, and
        // three rows make 45.
        ASSERT_EQ(rows.size(), 45u);
        for (uint32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(rows[3 * x], 0x10);  // the bottom row: the clear colour
            EXPECT_EQ(rows[3 * x + 1], 0x20);
            EXPECT_EQ(rows[3 * x + 2], 0x30);
            // The top row comes last. A multisampled buffer cannot be
            // written from the CPU: its samples are resolved from the clear.
            const bool painted = samples == 1;
            // Two rows of 15 bytes come before the top row, so it starts at byte 30.
            EXPECT_EQ(rows[30 + 3 * x], painted ? 200 : 0x10);
            EXPECT_EQ(rows[30 + 3 * x + 1], painted ? 100 : 0x20);
            EXPECT_EQ(rows[30 + 3 * x + 2], painted ? 50 : 0x30);
        }
    }
}

TEST_F(RenderTargets, DebugMarkersReachNoDevice) {
    EXPECT_EQ(ri().debugMarker(nullptr), PE_NULL_POINTER);
    d3d::testing::RecordCalls(true);
    // A named marker is accepted and reported as a success, yet it must not cause a single device
    // call.
    EXPECT_EQ(ri().debugMarker("Shadows"), PE_NOERR);
    d3d::testing::RecordCalls(false);
    EXPECT_TRUE(d3d::testing::TakeCallLog().empty());
}

// Inside a viewport smaller than the target the clear is one drawn triangle:
// colour, depth and stencil change inside, nothing outside.
TEST_F(RenderTargets, ClearsInsideASmallerViewportAreDrawn) {
    Open(8, 8, 1);
    ri().setClearColourARGB(0xFF0000FFu);
    ri().setClearDepth(1.0f);
    ri().setClearStencil(0);
    // Gives the whole target known values first: blue, depth 1 and stencil 0. The checks below can
    // then tell pixels that were kept from pixels that were cleared.
    ASSERT_TRUE(ri().bindRenderTargets(PCLEAR_COLOUR | PCLEAR_DEPTH | PCLEAR_STENCIL));

    ri().setViewport(0, 0, 4, 2);  // the bottom-left corner
    ri().setClearColourARGB(0xFF00FF00u);
    ri().setClearDepth(0.25f);
    d3d::testing::RecordCalls(true);
    ASSERT_TRUE(ri().clear(PCLEAR_COLOUR | PCLEAR_DEPTH));
    d3d::testing::RecordCalls(false);
    const std::vector<std::string> calls = d3d::testing::TakeCallLog();
    // rfind with position 0 tests for a prefix, so vertex start values after the count do not
    // matter. Colour and depth must share one draw, not take one each.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Draw(3,", 0) == 0; }),
              1);
    // A device clear ignores the viewport and would paint the whole view, so it must not appear in
    // the log.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "ClearRenderTargetView(0, 0)"), calls.end());

    ri().setClearStencil(7);
    ASSERT_TRUE(ri().clear(PCLEAR_STENCIL));  // no pixel program: colour stays

    std::vector<uint8_t> rows(8 * 8 * 3);
    ASSERT_EQ(ri().captureBackBuffer(rows.data()), PE_NOERR);
    const std::vector<uint8_t> depth = Pixels(ri().getDepthTexture());
    for (uint32_t row = 0; row < 8; ++row) {  // counted from the bottom
        for (uint32_t x = 0; x < 8; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(row));
            const bool inside = x < 4 && row < 2;
            // The capture has its bottom row first and three bytes a pixel, so row and x index it
            // directly: x 2 in row 1 is byte (8 + 2) * 3 = 30.
            const uint8_t* pixel = &rows[(row * 8 + x) * 3];
            EXPECT_EQ(pixel[1], inside ? 255 : 0);
            EXPECT_EQ(pixel[2], inside ? 0 : 255);
            // The mapped depth texture has its top row first, so the row is turned over: x 2 in
            // row 1 is byte (6 * 8 + 2) * 4 = 200.
            const uint8_t* texel = &depth[((7 - row) * 8 + x) * 4];
            const uint32_t value = texel[0] | texel[1] << 8 | texel[2] << 16;
            EXPECT_NEAR(double(value) / 0xFFFFFF, inside ? 0.25 : 1.0, 1e-6);
            EXPECT_EQ(texel[3], inside ? 7 : 0);
        }
    }
}

// A drawn clear that also wrote the stencil leaves its variant's state as it
// was: a later clear of colour and depth alone keeps the stencil values.
TEST_F(RenderTargets, ADrawnClearWithoutTheStencilFlagKeepsTheStencil) {
    Open(8, 8, 1);
    ri().setClearStencil(0);
    ASSERT_TRUE(ri().bindRenderTargets(PCLEAR_COLOUR | PCLEAR_DEPTH | PCLEAR_STENCIL));

    ri().setViewport(0, 0, 4, 2);
    ri().setClearStencil(7);
    // First drawn clear, with stencil writing on; it leaves 7 in the corner.
    ASSERT_TRUE(ri().clear(PCLEAR_COLOUR | PCLEAR_DEPTH | PCLEAR_STENCIL));
    // Back to the full viewport, so that the stencil clear also reaches the corner and the 7
    // written there is gone before the real check.
    ri().setViewport(0, 0, 8, 8);
    ri().setClearStencil(0);
    ASSERT_TRUE(ri().clear(PCLEAR_STENCIL));  // the whole target back to 0

    ri().setViewport(0, 0, 4, 2);
    // The value 3 is set but its flag is not passed below. A 3 in the result would mean the drawn
    // clear still writes stencil, and a 7 that the full clear missed the corner.
    ri().setClearStencil(3);
    ASSERT_TRUE(ri().clear(PCLEAR_COLOUR | PCLEAR_DEPTH));

    const std::vector<uint8_t> depth = Pixels(ri().getDepthTexture());
    for (uint32_t texel = 0; texel < 8 * 8; ++texel) {
        SCOPED_TRACE(texel);
        EXPECT_EQ(depth[texel * 4 + 3], 0);
    }
}

}  // namespace
