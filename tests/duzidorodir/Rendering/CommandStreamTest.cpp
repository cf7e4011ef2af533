// A frame recorded on the main thread and played by the render thread draws
// what the same calls made directly on the render interface draw; the main
// thread waits for the render thread only where the stream says so.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "RenderingTestWindow.h"
#include "ZodivThread.h"
#include "d3d11/D3DCompiler.h"

namespace {

using namespace renderingtest;

// A callback's drawing: a triangle over the whole viewport in one colour at
// depth 0.5, drawn with the device as the game's overlays draw.
struct Painter {
    d3d::ID3D11VertexShader* m_vertexShader = nullptr;
    d3d::ID3D11PixelShader* m_pixelShader = nullptr;
    d3d::ID3D11Buffer* m_constants = nullptr;
    d3d::ID3D11DepthStencilState* m_depthTest = nullptr;  // less, writes on

    void create(PRenderInterface& ri) {
        // No vertex buffer is needed: ids 0, 1 and 2 give uv (0,0), (2,0) and (0,2), hence corners
        // (-1,1), (3,1) and (-1,-3). That one triangle covers the whole clip square, and the
        // viewport cuts it to size.
        const char* source = R"(
cbuffer Paint : register(b0) { float4 Colour; };
float4 vsMain(uint id : SV_VertexID) : SV_Position {
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv.x * 2 - 1, 1 - uv.y * 2, 0.5, 1);  // clockwise: a front face
}
float4 psMain() : SV_Target { return Colour; }
)";
        // Held to the end of the function, since the device work here happens on the test's thread
        // while a render thread exists beside it.
        PRenderContextLock lock;
        for (const char* entry : {"vsMain", "psMain"}) {
            d3d::ID3DBlob* code = nullptr;
            // The first letter of the entry name picks both the compile target and the kind of
            // shader created.
            const bool vertex = entry[0] == 'v';
            ASSERT_EQ(d3d::D3DCompile(source, std::strlen(source), "paint.hlsl", nullptr, nullptr, entry,
                                      vertex ? "vs_4_0" : "ps_4_0", 0, 0, &code, nullptr),
                      d3d::S_OK);
            if (vertex) {
                ri.getDevice()->CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                                   &m_vertexShader);
            } else {
                ri.getDevice()->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                                  &m_pixelShader);
            }
            // A created shader keeps its own copy of the bytecode, so the blob can go at the end
            // of each pass.
            code->Release();
        }
        d3d::D3D11_BUFFER_DESC desc{};
        // One float4. Direct3D 11 wants constant buffer sizes in multiples of 16, and default
        // usage is what lets UpdateSubresource fill it.
        desc.ByteWidth = 16;
        desc.Usage = d3d::D3D11_USAGE_DEFAULT;
        desc.BindFlags = d3d::D3D11_BIND_CONSTANT_BUFFER;
        ri.getDevice()->CreateBuffer(&desc, nullptr, &m_constants);
        d3d::D3D11_DEPTH_STENCIL_DESC depth{};
        depth.DepthEnable = 1;
        depth.DepthWriteMask = d3d::D3D11_DEPTH_WRITE_MASK_ALL;
        // With a strict less, the triangle's 0.5 passes over a depth of 1.0 and fails over 0.25.
        // The frame below uses both cases.
        depth.DepthFunc = d3d::D3D11_COMPARISON_LESS;
        ri.getDevice()->CreateDepthStencilState(&depth, &m_depthTest);
        // The results of the create calls are not looked at one by one; a failed call shows up
        // here as a null pointer.
        ASSERT_TRUE(m_vertexShader && m_pixelShader && m_constants && m_depthTest);
    }
    void release() {
        PRenderContextLock lock;
        // The list converts the four interface types to their common base so that one loop can
        // release them. Null entries are skipped, so a create that stopped halfway can still be
        // released.
        for (d3d::IUnknown* object : std::initializer_list<d3d::IUnknown*>{m_vertexShader, m_pixelShader, m_constants,
                                                                                  m_depthTest}) {
            if (object) object->Release();
        }
    }
};

struct Paint {
    Painter* m_painter;
    // Exactly the 16 bytes that PaintViewport copies into the constant buffer.
    float m_colour[4];
};

// Both paths end here: MakeDirectly calls it at once, while a recorded callback runs it on the
// render thread. It sets no viewport, target or blend state, so those come from the frame's
// earlier steps. The Paint is passed by pointer and must outlive the playback.
void PaintViewport(PRenderCallbackArguments* arguments) {
    const auto* paint = static_cast<const Paint*>(arguments->m_userData);
    d3d::ID3D11DeviceContext* context = arguments->m_renderInterface->getContext();
    // The update is ordered with the draws on the context, so the painters can share one constant
    // buffer and each draw still sees its own colour.
    context->UpdateSubresource(paint->m_painter->m_constants, 0, nullptr, paint->m_colour, 16, 16);
    context->VSSetShader(paint->m_painter->m_vertexShader, nullptr, 0);
    context->PSSetShader(paint->m_painter->m_pixelShader, nullptr, 0);
    context->PSSetConstantBuffers(0, 1, &paint->m_painter->m_constants);
    // Its own depth test and rasterizer: a drawn clear leaves its states bound.
    context->OMSetDepthStencilState(paint->m_painter->m_depthTest, 0);
    // Null selects Direct3D's default rasterizer, which fills solid and culls back faces; the
    // triangle's clockwise winding keeps it visible.
    context->RSSetState(nullptr);
    // The vertex shader reads nothing but SV_VertexID, so there is no layout to describe.
    context->IASetInputLayout(nullptr);
    context->IASetPrimitiveTopology(d3d::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->Draw(3, 0);
}

// One call of a frame, made either way.
struct Step {
    enum Kind {
        CLEAR_COLOUR,
        CLEAR_DEPTH,
        CLEAR_STENCIL,
        VIEWPORT,
        BEGIN_SCENE,
        CLEAR,
        END_SCENE,
        CALLBACK,
        BLEND,        // enable, source, destination
        BLEND_EQUATION,
        DEPTH_TEST,   // enable, comparison
        CULL,
        FILL,
        WRITE_MASK,
        COLOUR_TARGET,  // slot; the binding, or none
    } m_kind;
    // Every argument travels as a float, integers and clear masks included. A float holds whole
    // numbers exactly up to 2^24, which is ample for the values used here; a larger mask would
    // lose bits on the way back.
    float m_values[4];
    const Paint* m_paint;
    // Defaulted, so that table rows which bind no target can leave it out.
    const PRenderTargetBinding* m_binding = nullptr;
};

// The counterpart of Record and to be changed together with it: a kind handled differently in one
// of them makes the two images differ. Beginning a scene corresponds to bindRenderTargets with the
// clear mask, ending it to resolveRenderTargets.
void MakeDirectly(PRenderInterface& ri, const Step& step) {
    const float* v = step.m_values;
    switch (step.m_kind) {
        case Step::CLEAR_COLOUR: ri.setClearColour(v[0], v[1], v[2], v[3]); break;
        case Step::CLEAR_DEPTH: ri.setClearDepth(v[0]); break;
        case Step::CLEAR_STENCIL: ri.setClearStencil(uint32_t(v[0])); break;
        case Step::VIEWPORT: ri.setViewport(int32_t(v[0]), int32_t(v[1]), uint32_t(v[2]), uint32_t(v[3])); break;
        case Step::BEGIN_SCENE: ri.bindRenderTargets(uint32_t(v[0])); break;
        case Step::CLEAR: ri.clear(uint32_t(v[0])); break;
        case Step::END_SCENE: ri.resolveRenderTargets(); break;
        case Step::COLOUR_TARGET: ri.setColourRenderTarget(step.m_binding, uint32_t(v[0])); break;
        case Step::BLEND: ri.setBlendMode(v[0] != 0, uint32_t(v[1]), uint32_t(v[2])); break;
        case Step::BLEND_EQUATION: ri.setBlendOperation(uint32_t(v[0]), uint32_t(v[1])); break;
        case Step::DEPTH_TEST: ri.setDepthTest(v[0] != 0, uint32_t(v[1])); break;
        case Step::CULL: ri.setCullMode(uint32_t(v[0])); break;
        case Step::FILL: ri.setFillMode(uint32_t(v[0])); break;
        case Step::WRITE_MASK: ri.setColourWriteMask(v[0] != 0, v[1] != 0, v[2] != 0, v[3] != 0); break;
        case Step::CALLBACK: {
            // The argument block carries a mutable pointer, hence the const_cast; PaintViewport
            // only reads through it.
            PRenderCallbackArguments arguments = {&ri, const_cast<Paint*>(step.m_paint)};
            PaintViewport(&arguments);
            break;
        }
    }
}

// Hands back the renderer's own result, so the caller can insist that each command was accepted.
// Nothing is drawn here; the callback and its Paint are only noted down for later.
PResult Record(PRenderer& renderer, const Step& step) {
    const float* v = step.m_values;
    switch (step.m_kind) {
        case Step::CLEAR_COLOUR: return renderer.setClearColor(v[0], v[1], v[2], v[3]);
        case Step::CLEAR_DEPTH: return renderer.setClearDepth(v[0]);
        case Step::CLEAR_STENCIL: return renderer.setClearStencil(uint32_t(v[0]));
        case Step::VIEWPORT: return renderer.setViewport(int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]));
        case Step::BEGIN_SCENE: return renderer.beginScene(uint32_t(v[0]));
        case Step::CLEAR: return renderer.clear(uint32_t(v[0]));
        case Step::END_SCENE: return renderer.endScene();
        case Step::CALLBACK:
            return renderer.insertCallback(&PaintViewport, const_cast<Paint*>(step.m_paint));
        case Step::COLOUR_TARGET: return renderer.setColorRenderTarget(step.m_binding, uint32_t(v[0]));
        case Step::BLEND: return renderer.setBlendFunc(v[0] != 0, uint32_t(v[1]), uint32_t(v[2]));
        case Step::BLEND_EQUATION: return renderer.setBlendEquation(uint32_t(v[0]), uint32_t(v[1]));
        case Step::DEPTH_TEST: return renderer.setDepthTest(v[0] != 0, uint32_t(v[1]));
        case Step::CULL: return renderer.setCullMode(uint32_t(v[0]));
        case Step::FILL: return renderer.setFillMode(uint32_t(v[0]));
        case Step::WRITE_MASK: return renderer.setColorWriteMask(v[0] != 0, v[1] != 0, v[2] != 0, v[3] != 0);
    }
    // Each kind in the enum returns from its case, so only a value outside the enum gets here.
    return PE_INVALID;
}

// RGBA8 pixel (x, y) of a 64-wide back buffer, y from the top row.
uint32_t PixelAt(const std::vector<uint8_t>& pixels, int x, int y) {
    // Copied as four bytes in memory order, so on a little-endian machine red is the lowest byte:
    // 0xFF0000FF is opaque red and 0xFFFF0000 opaque blue.
    uint32_t value = 0;
    std::memcpy(&value, &pixels[(size_t(y) * 64 + size_t(x)) * 4], 4);
    return value;
}

// A texture's top level, read through a staging copy.
std::vector<uint8_t> ReadTexture(PRenderInterface& ri, d3d::ID3D11Texture2D* texture) {
    d3d::D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    // The description is cut down to what a staging texture allows: no bind flags, CPU read
    // access, and a single level, as only the top one is wanted.
    desc.MipLevels = 1;
    desc.BindFlags = 0;
    desc.MiscFlags = 0;
    desc.Usage = d3d::D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = d3d::D3D11_CPU_ACCESS_READ;
    d3d::ID3D11Texture2D* staging = nullptr;
    EXPECT_EQ(ri.getDevice()->CreateTexture2D(&desc, nullptr, &staging), d3d::S_OK);
    // Copies subresource 0 alone. A whole-resource copy would need both textures to have the same
    // number of levels.
    ri.getContext()->CopySubresourceRegion(staging, 0, 0, 0, 0, texture, 0, nullptr);
    d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
    // Without a do-not-wait flag, Map blocks until the copy has finished, so the pixels read are
    // final.
    EXPECT_EQ(ri.getContext()->Map(staging, 0, d3d::D3D11_MAP_READ, 0, &mapped), d3d::S_OK);
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < desc.Height; ++y) {
        // The driver may pad rows, so the source steps by RowPitch while the result is packed
        // tightly at 4 bytes a pixel: 16 x 16 gives 1024 bytes.
        const uint8_t* row = static_cast<const uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch;
        pixels.insert(pixels.end(), row, row + desc.Width * 4);
    }
    ri.getContext()->Unmap(staging, 0);
    staging->Release();
    return pixels;
}

class CommandStream : public RecordingFixture {
protected:
    // Fills the back buffer and the target with something neither path draws.
    void spoil(const PRenderTargetBinding* target) {
        PRenderContextLock lock;
        PRenderInterface& ri = PRenderInterface::GetInstance();
        ri.setClearColour(1.0f, 0.0f, 1.0f, 1.0f);
        ri.setColourRenderTarget(target, 0);
        // The target's whole size: a view clear, which leaves the device's
        // states alone (a drawn clear would bind its own).
        ri.setViewport(0, 0, 16, 16);
        ri.bindRenderTargets(PCLEAR_COLOUR);
        // Null selects the back buffer again, so the second clear lands there and slot 0 is not
        // left pointing at the test's target.
        ri.setColourRenderTarget(nullptr, 0);
        ri.setViewport(0, 0, 64, 32);
        // Depth and stencil are cleared as well, so that depths drawn by the first run cannot
        // influence the second.
        ri.bindRenderTargets(PCLEAR_COLOUR | PCLEAR_DEPTH | PCLEAR_STENCIL);
    }
};

// Plays one list of steps twice, first recorded and then directly, with spoil before each run so
// that a path which draws nothing cannot pass on the other's pixels. The single pixels checked
// afterwards guard against both paths being wrong in the same way.
TEST_F(CommandStream, ARecordedFrameDrawsWhatDirectCallsDraw) {
    PRenderInterface& ri = PRenderInterface::GetInstance();
    Painter painter;
    painter.create(ri);
    PTexture2D texture;
    // Cleared before setDimensions, because with automatic mipmaps on the requested level count of
    // 0 would be replaced by a full chain.
    texture.m_textureFlags = 0;
    ASSERT_EQ(texture.setDimensions(16, 16, PTextureFormat::GetBackBufferFormat(), 0), PE_NOERR);
    PRenderTarget target(&texture);
    const PRenderTargetBinding binding(&target, 0);
    // The recorded callbacks keep the addresses of these, so they have to stay alive until the
    // render thread has played the batch.
    const Paint red{&painter, {1, 0, 0, 1}}, green{&painter, {0, 1, 0, 1}}, blue{&painter, {0, 0, 1, 1}},
        halfWhite{&painter, {1, 1, 1, 0.5f}};
    const uint32_t all = PCLEAR_COLOUR | PCLEAR_DEPTH | PCLEAR_STENCIL;
    // The order matters. Green is drawn at depth 0.5 over a depth of 0.25 and must vanish; the
    // depth is then cleared back to 1.0, without which blue would vanish too. The blend is
    // switched off again before the scene ends, so it does not reach the pass into the small
    // target.
    const std::vector<Step> frame = {
        {Step::CLEAR_COLOUR, {0.2f, 0.4f, 0.6f, 1.0f}, nullptr},
        {Step::CLEAR_DEPTH, {1.0f}, nullptr},
        {Step::CLEAR_STENCIL, {3}, nullptr},
        {Step::VIEWPORT, {0, 0, 64, 32}, nullptr},
        {Step::BEGIN_SCENE, {float(all)}, nullptr},
        {Step::VIEWPORT, {8, 4, 16, 8}, nullptr},  // counted from the bottom edge
        {Step::CALLBACK, {}, &red},
        // Depth cleared in front of the triangles: green never shows.
        {Step::VIEWPORT, {0, 0, 64, 32}, nullptr},
        {Step::CLEAR_DEPTH, {0.25f}, nullptr},
        {Step::CLEAR, {float(PCLEAR_DEPTH)}, nullptr},
        {Step::VIEWPORT, {32, 16, 16, 8}, nullptr},
        {Step::CALLBACK, {}, &green},
        {Step::VIEWPORT, {0, 0, 64, 32}, nullptr},
        {Step::CLEAR_DEPTH, {1.0f}, nullptr},
        {Step::CLEAR, {float(PCLEAR_DEPTH)}, nullptr},
        {Step::VIEWPORT, {40, 2, 16, 8}, nullptr},
        {Step::CALLBACK, {}, &blue},
        // Source alpha over inverse source alpha: half white over the clear colour.
        {Step::BLEND, {1, 6, 7}, nullptr},
        {Step::BLEND_EQUATION, {0, 0}, nullptr},
        {Step::DEPTH_TEST, {1, 7}, nullptr},
        {Step::CULL, {0}, nullptr},
        {Step::FILL, {0}, nullptr},
        {Step::WRITE_MASK, {1, 1, 1, 1}, nullptr},
        {Step::VIEWPORT, {0, 24, 8, 8}, nullptr},
        {Step::CALLBACK, {}, &halfWhite},
        {Step::BLEND, {0, 1, 0}, nullptr},
        {Step::END_SCENE, {}, nullptr},
        // A pass into a 16 x 16 target of its own, then the back buffer again.
        {Step::COLOUR_TARGET, {0}, nullptr, &binding},
        {Step::VIEWPORT, {0, 0, 16, 16}, nullptr},
        {Step::CLEAR_COLOUR, {0.0f, 0.2f, 0.0f, 1.0f}, nullptr},
        {Step::BEGIN_SCENE, {float(PCLEAR_COLOUR)}, nullptr},
        {Step::VIEWPORT, {4, 0, 8, 4}, nullptr},
        {Step::CALLBACK, {}, &red},
        {Step::END_SCENE, {}, nullptr},
        {Step::COLOUR_TARGET, {0}, nullptr, nullptr},
        {Step::VIEWPORT, {0, 0, 64, 32}, nullptr},
    };

    spoil(&binding);
    for (const Step& step : frame) ASSERT_EQ(Record(m_renderer, step), PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    // Without this wait the read below could see a frame that is only partly played.
    m_renderer.waitForRenderThread();
    std::vector<uint8_t> recorded, recordedTarget;
    {
        PRenderContextLock lock;
        recorded = ReadBackBuffer(ri);
        recordedTarget = ReadTexture(ri, texture.m_buffers[0].m_texture);
    }

    spoil(&binding);
    std::vector<uint8_t> direct, directTarget;
    {
        PRenderContextLock lock;
        for (const Step& step : frame) MakeDirectly(ri, step);
        direct = ReadBackBuffer(ri);
        directTarget = ReadTexture(ri, texture.m_buffers[0].m_texture);
    }

    // Compared inside EXPECT_TRUE, so a mismatch reports one line and not a dump of 64 x 32 x 4 =
    // 8192 bytes.
    EXPECT_TRUE(recorded == direct);
    EXPECT_TRUE(recordedTarget == directTarget);
    // Checked before texel indexes into the vector.
    ASSERT_EQ(recordedTarget.size(), 16u * 16u * 4u);
    auto texel = [&](int x, int y) {
        uint32_t value = 0;
        std::memcpy(&value, &recordedTarget[(size_t(y) * 16 + size_t(x)) * 4], 4);
        return value;
    };
    // Green 0.2 becomes 0.2 x 255 = 51, or 0x33, in the second byte.
    EXPECT_EQ(texel(0, 0), 0xFF003300u);   // the target's own clear
    // The viewport {4, 0, 8, 4} counts from the bottom of a target 16 high, so it covers rows 16 -
    // 0 - 4 = 12 to 15 and columns 4 to 11.
    EXPECT_EQ(texel(6, 13), 0xFF0000FFu);  // red in the bottom rows 12-15
    // 0.2, 0.4 and 0.6 become 0x33, 0x66 and 0x99, with red in the lowest byte.
    EXPECT_EQ(PixelAt(recorded, 60, 0), 0xFF996633u);   // the clear colour
    // The viewport's y of 4 and height of 8 turn into the top row 32 - 4 - 8 = 20.
    EXPECT_EQ(PixelAt(recorded, 10, 22), 0xFF0000FFu);  // red, rows 20-27 from the top
    // Inside green's viewport, which covers columns 32-47 and rows 8-15, so the clear colour here
    // proves the depth clear took effect.
    EXPECT_EQ(PixelAt(recorded, 36, 10), 0xFF996633u);  // green failed the depth test
    EXPECT_EQ(PixelAt(recorded, 42, 28), 0xFFFF0000u);  // blue
    // Blue starts at row 32 - 2 - 8 = 22. Row 21 is the last one above it and pins down the edge.
    EXPECT_EQ(PixelAt(recorded, 42, 21), 0xFF996633u);
    const uint32_t blended = PixelAt(recorded, 2, 2);  // (0.2, 0.4, 0.6) halfway to white
    // Red: (0.2 + 1) / 2 x 255 = 153. Green gives 178.5 and blue 204, and the tolerance of 1
    // absorbs how the device rounds.
    EXPECT_NEAR(int(blended & 0xFF), 153, 1);
    EXPECT_NEAR(int((blended >> 8) & 0xFF), 179, 1);
    EXPECT_NEAR(int((blended >> 16) & 0xFF), 204, 1);
    // Takes and drops the lock itself; the lock below covers the target and the texture.
    painter.release();
    PRenderContextLock lock;
    // The target goes before the texture it was made over.
    target.releaseResources();
    texture.releaseResources();
}

TEST_F(CommandStream, IdleWaitsFollowEveryEarlierBatch) {
    struct Log {
        std::vector<int> m_order;
        int m_next = 0;
    } log;
    // Captures nothing, so it converts to a plain callback pointer; its state has to arrive
    // through m_userData. It runs on the render thread, and the log has no lock of its own, so the
    // test reads it only after a wait.
    auto note = [](PRenderCallbackArguments* arguments) {
        auto* l = static_cast<Log*>(arguments->m_userData);
        l->m_order.push_back(l->m_next++);
    };
    for (int batch = 0; batch < 20; ++batch) {  // more batches than queue slots
        for (int i = 0; i < 3; ++i) ASSERT_EQ(m_renderer.insertCallback(note, &log), PE_NOERR);
        ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    }
    m_renderer.waitForRenderThread();
    // 20 batches of 3 callbacks. Asserted, since the loop below indexes up to 59.
    ASSERT_EQ(log.m_order.size(), 60u);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(log.m_order[size_t(i)], i);
    // An empty batch and a wait with nothing queued both return.
    EXPECT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    EXPECT_EQ(PRenderThread::GetInstance().waitUntilIdle(), PE_NOERR);
    // finish waits too: the callback queued before it has run when it returns.
    ASSERT_EQ(m_renderer.insertCallback(note, &log), PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    EXPECT_EQ(m_renderer.finish(), PE_NOERR);
    // Read straight after finish, with no other wait in between: 60 + 1 entries.
    EXPECT_EQ(log.m_order.size(), 61u);
}

TEST_F(CommandStream, TheMainThreadRunsAtMostOnePresentAhead) {
    PRenderInterface& ri = PRenderInterface::GetInstance();
    PEvent gate;
    ASSERT_EQ(gate.create(0), PE_NOERR);
    // The render thread stops in front of the first present until the gate opens.
    auto hold = [](PRenderCallbackArguments* arguments) { static_cast<PEvent*>(arguments->m_userData)->wait(); };
    // The callback is recorded ahead of the present, so the render thread blocks in it before it
    // can present. swapBuffers itself still returns, as the first present may be outstanding.
    ASSERT_EQ(m_renderer.insertCallback(hold, &gate), PE_NOERR);
    ASSERT_EQ(m_renderer.swapBuffers(), PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);

    // The second present's token comes back only with the first present.
    int presentsSeen = -1;
    // On a thread of its own because this swapBuffers has to block until the first present is
    // done. The main thread leaves m_renderer alone until the join, so only one thread records at
    // a time.
    std::thread second([&] {
        EXPECT_EQ(m_renderer.swapBuffers(), PE_NOERR);
        presentsSeen = d3d::testing::PresentCount(ri.getSwapChain());
    });
    // It does not matter whether the second thread has reached swapBuffers by now. It cannot get
    // through before the first present has run, and its own present is not submitted until after
    // the join, so it sees exactly 1.
    gate.set();
    second.join();
    EXPECT_EQ(presentsSeen, 1);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    EXPECT_EQ(d3d::testing::PresentCount(ri.getSwapChain()), 2);
    EXPECT_EQ(m_renderer.getFrameCounter(), 2u);
    // Closed only after the render thread has gone idle, when nothing can still be waiting on the
    // event.
    gate.close();
}

TEST_F(CommandStream, TargetBindingsSetTheTargetRectangle) {
    PTexture2D colour, depth;
    // Sizes set by hand are enough: the rectangle is worked out while recording, and these
    // commands are never played.
    colour.m_width = 32;
    colour.m_height = 16;
    depth.m_width = 8;
    depth.m_height = 4;
    PRenderTarget colourTarget(&colour), depthTarget(&depth), empty(static_cast<PTexture2DBase*>(nullptr));
    const PRenderTargetBinding colourBinding(&colourTarget, 0), depthBinding(&depthTarget, 0);
    uint32_t rect[4];
    auto targetRect = [&] {
        m_renderer.getTargetRect(&rect[0], &rect[1], &rect[2], &rect[3]);
        return std::vector<uint32_t>(rect, rect + 4);
    };
    const std::vector<uint32_t> backBuffer = {0, 0, 64, 32};
    EXPECT_EQ(targetRect(), backBuffer);

    EXPECT_EQ(m_renderer.setColorRenderTarget(&colourBinding, 4), PE_OUT_OF_RANGE);
    // The refused call left no command behind, so the batch is still empty.
    EXPECT_EQ(m_renderer.getBatchFirst(), nullptr);
    ASSERT_EQ(m_renderer.setColorRenderTarget(&colourBinding, 1), PE_NOERR);
    EXPECT_EQ(targetRect(), (std::vector<uint32_t>{0, 0, 32, 16}));
    ASSERT_EQ(m_renderer.setDepthRenderTarget(&depthBinding), PE_NOERR);
    // The most recent binding decides: the depth target's 8 x 4 replaces the colour target's 32 x
    // 16.
    EXPECT_EQ(targetRect(), (std::vector<uint32_t>{0, 0, 8, 4}));
    // The last colour target goes while the depth target stays: the rectangle stays.
    ASSERT_EQ(m_renderer.setColorRenderTarget(nullptr, 1), PE_NOERR);
    EXPECT_EQ(targetRect(), (std::vector<uint32_t>{0, 0, 8, 4}));
    ASSERT_EQ(m_renderer.setDepthRenderTarget(nullptr), PE_NOERR);
    EXPECT_EQ(targetRect(), backBuffer);
    // A binding without a target names the back buffer; a target over no
    // texture cannot say its size.
    const PRenderTargetBinding none;
    // This 3 x 4 viewport must not show up in the target rectangle read below.
    ASSERT_EQ(m_renderer.setViewport(1, 2, 3, 4), PE_NOERR);
    EXPECT_EQ(m_renderer.setColorRenderTarget(&none, 0), PE_NOERR);
    EXPECT_EQ(targetRect(), backBuffer);
    const PRenderTargetBinding broken(&empty, 0);
    EXPECT_EQ(m_renderer.setDepthRenderTarget(&broken), PE_NOT_INITIALIZED);

    ASSERT_EQ(m_renderer.beginScene(0), PE_NOERR);
    // Between beginScene and endScene the targets are fixed. Even unbinding with null is refused.
    EXPECT_EQ(m_renderer.setColorRenderTarget(&colourBinding, 0), PE_SET_ONCE);
    EXPECT_EQ(m_renderer.setDepthRenderTarget(nullptr), PE_SET_ONCE);
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);

    // Each binding travels as a copy in the data ring, written before its command.
    const auto* command = m_renderer.getBatchFirst();
    ASSERT_EQ(command->m_type, PRC_SET_COLOUR_TARGET);
    const auto* copy = command->get<const PRenderTargetBinding*>(8);
    ASSERT_NE(copy, nullptr);
    // A separate copy means the caller's binding may go out of scope before the render thread
    // reads the command.
    EXPECT_NE(copy, &colourBinding);
    EXPECT_EQ(copy->m_target, &colourTarget);
    // The slot follows the 8-byte pointer, which itself starts at offset 8.
    EXPECT_EQ(command->get<uint32_t>(16), 1u);
    // Commands have one fixed size, so the batch can be indexed. Entry 0 is the colour binding, 1
    // the depth binding and 2 the colour unbinding, which carries a null pointer and no copy.
    EXPECT_EQ(command[2].m_type, PRC_SET_COLOUR_TARGET);
    EXPECT_EQ(command[2].get<const PRenderTargetBinding*>(8), nullptr);
    // Never played: the render interface would keep these targets.
}

// A clear names the slot that holds the buffer's latest contents.
TEST_F(CommandStream, AnUnorderedAccessClearRecordsTheBuffersCurrentSlot) {
    PStructuredBuffer buffer;
    // Sized before createBuffers, which then fills both slots; the view of slot 1 is checked
    // below.
    buffer.m_buffers.resize(2);
    ASSERT_EQ(buffer.createBuffers(4, 4, 0, nullptr), PE_NOERR);
    ASSERT_NE(buffer.m_buffers[1].m_unorderedAccessView, nullptr);
    buffer.m_currentBuffer = 1;
    ASSERT_EQ(m_renderer.clearUnorderedAccessBuffer(&buffer, 7), PE_NOERR);
    buffer.m_currentBuffer = 2;  // no such slot
    EXPECT_EQ(m_renderer.clearUnorderedAccessBuffer(&buffer, 8), PE_SET_ONCE);
    const PRenderCommand* command = m_renderer.getBatchFirst();
    // The batch ends right after one command, so the refused second clear recorded nothing.
    ASSERT_EQ(reinterpret_cast<const uint8_t*>(command + 1), m_renderer.getBatchEnd());
    EXPECT_EQ(command->m_type, PRC_CLEAR_UNORDERED_ACCESS);
    EXPECT_EQ(command->get<PStructuredBufferD3D11*>(8), &buffer);
    EXPECT_EQ(command->get<uint32_t>(16), 7u);
    // The slot is captured when the clear is recorded. The later change of m_currentBuffer to 2
    // does not alter it.
    EXPECT_EQ(command->get<uint32_t>(20), 1u);
    // Never played.
}

// The render-state setters' payloads, as the render thread reads them.
TEST_F(CommandStream, RenderStatesAreRecordedWithTheirArguments) {
    PStructuredBuffer plain;
    ASSERT_EQ(m_renderer.clearUnorderedAccessBuffer(nullptr, 0), PE_NULL_POINTER);
    // A buffer with no slots is refused with the same result as a current slot outside the range;
    // null has a result of its own.
    EXPECT_EQ(m_renderer.clearUnorderedAccessBuffer(&plain, 0), PE_SET_ONCE);
    EXPECT_EQ(m_renderer.getBatchFirst(), nullptr);

    ASSERT_EQ(m_renderer.setBlendFunc(true, 6, 7), PE_NOERR);
    ASSERT_EQ(m_renderer.setBlendFuncSeparate(false, 1, 2, 3, 4), PE_NOERR);
    ASSERT_EQ(m_renderer.setBlendEquation(2, 3), PE_NOERR);
    ASSERT_EQ(m_renderer.setDepthTest(true, 2), PE_NOERR);
    ASSERT_EQ(m_renderer.setDepthWrite(false), PE_NOERR);
    ASSERT_EQ(m_renderer.setCullMode(2), PE_NOERR);
    ASSERT_EQ(m_renderer.setFillMode(1), PE_NOERR);
    ASSERT_EQ(m_renderer.setPolygonOffset(true, 1.5f, -2.0f), PE_NOERR);
    ASSERT_EQ(m_renderer.setColorWriteMask(true, false, true, false), PE_NOERR);
    ASSERT_EQ(m_renderer.setScissorRect(1, 2, 3, 4), PE_NOERR);

    struct Expected {
        uint32_t m_type;
        std::vector<uint32_t> m_words;  // from offset 8
    };
    // Booleans in these payloads fill a whole 32-bit word. The polygon offset and the write mask
    // are laid out differently and are checked on their own below.
    const std::vector<Expected> table = {
        {PRC_SET_BLEND_FUNC, {1, 6, 7}},
        {PRC_SET_BLEND_FUNC_SEPARATE, {0, 1, 2, 3, 4}},
        {PRC_SET_BLEND_EQUATION, {2, 3}},
        {PRC_SET_DEPTH_TEST, {1, 2}},
        {PRC_SET_DEPTH_WRITE, {0}},
        {PRC_SET_CULL_MODE, {2}},
        {PRC_SET_FILL_MODE, {1}},
        {PRC_SET_SCISSOR_RECT, {1, 2, 3, 4}},
    };
    const PRenderCommand* command = m_renderer.getBatchFirst();
    const PRenderCommand* offset = nullptr;
    const PRenderCommand* mask = nullptr;
    // Steps through the batch by the fixed command size and matches on the type, so a further
    // command in between would not upset the check.
    for (size_t i = 0; command + i < reinterpret_cast<const PRenderCommand*>(m_renderer.getBatchEnd()); ++i) {
        const PRenderCommand& c = command[i];
        if (c.m_type == PRC_SET_POLYGON_OFFSET) offset = &c;
        if (c.m_type == PRC_SET_COLOUR_WRITE_MASK) mask = &c;
        for (const Expected& e : table) {
            if (e.m_type != c.m_type) continue;
            for (size_t w = 0; w < e.m_words.size(); ++w) {
                // Word w sits at 8 + 4w, so the scissor rectangle's fourth value is read at offset
                // 20.
                EXPECT_EQ(c.get<uint32_t>(8 + 4 * w), e.m_words[w]) << "type " << c.m_type << " word " << w;
            }
        }
    }
    ASSERT_TRUE(offset && mask);
    // The flag is a single byte here, followed by padding up to the first float at offset 12.
    EXPECT_EQ(offset->get<uint8_t>(8), 1);
    EXPECT_EQ(offset->get<float>(12), 1.5f);
    EXPECT_EQ(offset->get<float>(16), -2.0f);
    // Four flag bytes 1, 0, 1, 0 read as one little-endian word: red and blue on, green and alpha
    // off.
    EXPECT_EQ(mask->get<uint32_t>(8), 0x00010001u);
    // Never played: the render interface's state block outlives the device.
}

}  // namespace
