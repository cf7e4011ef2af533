// Cost of the Direct3D 11 stand-in over the OpenGL it draws with: a frame of
// 1,000 draws of 100 textured triangles at 1280x720, through the stand-in
// and through plain GL calls in a device's own context (the same driver and
// conventions). Each frame ends with one pixel read back, so the time is
// the whole frame's, drawing included. A third run holds the context across
// the frame, to show what making it current on every call costs.
#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "d3d11/D3D11Objects.h"
#include "d3d11/D3DCompiler.h"

namespace {

using namespace platform::d3d11;

// At 8 pixels a cell, the frame has 160 columns and 90 rows, 14,400 cells; 1,000 draws of 100
// triangles lay 100,000 over them, 6.9 layers.
constexpr UINT kWidth = 1280, kHeight = 720;
constexpr UINT kDraws = 1000, kTrianglesPerDraw = 100, kVerticesPerDraw = kTrianglesPerDraw * 3;
constexpr UINT kTextures = 4, kTextureSize = 64;
constexpr float kCell = 8.0f;  // each triangle: half of an 8x8 pixel cell

// The frame both paths draw: triangles laid over a grid of cells (about
// seven layers deep), each draw sampling one of four textures.
struct Scene {
    // Four floats make a 16-byte vertex, the stride both paths pass. Position lies at byte 0 and
    // uv at byte 8; a change here must reach the input layout, the vertex array and both strides.
    std::vector<float> vertices;  // x, y in clip space; u, v
    std::vector<uint32_t> texels[kTextures];

    Scene() {
        const UINT columns = static_cast<UINT>(kWidth / kCell), rows = static_cast<UINT>(kHeight / kCell);
        for (UINT t = 0; t < kDraws * kTrianglesPerDraw; ++t) {
            // Cells fill row by row and start over when the grid is full: triangle 161 lands in
            // column 1 of row 1, at pixel (8, 8), and triangle 14,400 is back in cell 0.
            const UINT cell = t % (columns * rows);
            const float x = (cell % columns) * kCell, y = (cell / columns) * kCell;
            const float corners[3][4] = {{x, y, 0, 0}, {x + kCell, y, 1, 0}, {x, y + kCell, 0, 1}};
            for (const auto& c : corners) {
                // Pixels count downwards from the top left while clip space has y upwards, hence
                // the 1 - y. Pixel (8, 8) becomes (-0.9875, 0.9778).
                vertices.insert(vertices.end(), {c[0] / (kWidth / 2.0f) - 1, 1 - c[1] / (kHeight / 2.0f), c[2], c[3]});
            }
        }
        for (UINT i = 0; i < kTextures; ++i) {
            for (UINT p = 0; p < kTextureSize * kTextureSize; ++p) {
                // The unsigned product wraps by design and scatters neighbouring values of p; the
                // shift gives each texture other bits of it. For p = 1 the product is 0x9E3779B1,
                // so texture 0 gets 0xFF3779B1 and texture 3 gets 0xFF00009E. Alpha stays at 255.
                texels[i].push_back(0xFF000000u | (((p * 2654435761u) >> (8 * i)) & 0xFFFFFFu));
            }
        }
    }
};

// One constant instance feeds both renderers, so they upload identical vertices and texels; it is
// built on the first call.
const Scene& TheScene() {
    static const Scene scene;
    return scene;
}

// Both entry points sit in one source, and Compile picks one by name. Registers t0 and s0 are the
// slot 0 that draw() binds the view and the sampler to.
const char* kHlsl = R"(
Texture2D picture : register(t0);
SamplerState linearSampler : register(s0);
struct VSIn { float2 position : POSITION; float2 uv : TEXCOORD0; };
struct VSOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };
VSOut vsMain(VSIn i) { VSOut o; o.position = float4(i.position, 0.5, 1); o.uv = i.uv; return o; }
float4 psMain(VSOut i) : SV_Target { return picture.Sample(linearSampler, i.uv); }
)";

// Does the same work as vsMain, with the same constant depth. Locations 0 and 1 are the attribute
// indexes GlFrame sets up in its vertex array.
const char* kGlslVertex = R"(#version 450
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec2 vUv;
void main() { gl_Position = vec4(position, 0.5, 1.0); vUv = uv; }
)";

// Binding 0 is both the texture unit and the sampler unit that GlFrame::draw binds.
const char* kGlslFragment = R"(#version 450
layout(binding = 0) uniform sampler2D picture;
layout(location = 0) in vec2 vUv;
layout(location = 0) out vec4 colour;
void main() { colour = texture(picture, vUv); }
)";

// Returns the bytecode as a copy, so that the blob can be released here. A failed compile gives an
// empty vector, and the compiler's messages are not collected.
std::vector<uint8_t> Compile(const char* entry, const char* profile) {
    ID3DBlob* code = nullptr;
    std::vector<uint8_t> bytes;
    if (D3DCompile(kHlsl, std::strlen(kHlsl), "bench.hlsl", nullptr, nullptr, entry, profile, 0, 0, &code, nullptr) ==
        S_OK) {
        const auto* p = static_cast<const uint8_t*>(code->GetBufferPointer());
        bytes.assign(p, p + code->GetBufferSize());
        code->Release();
    }
    return bytes;
}

// A device and the frame drawn through its Direct3D calls.
class StandInFrame {
public:
    // If no device can be made, the constructor returns with the remaining pointers null; ready()
    // then answers false and the destructor skips them.
    StandInFrame() {
        if (D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &m_device,
                              nullptr, &m_context) != S_OK) {
            return;
        }
        const Scene& scene = TheScene();
        const std::vector<uint8_t> vs = Compile("vsMain", "vs_4_0"), ps = Compile("psMain", "ps_4_0");
        m_device->CreateVertexShader(vs.data(), vs.size(), nullptr, &m_vs);
        m_device->CreatePixelShader(ps.data(), ps.size(), nullptr, &m_ps);
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        // The layout is matched against the input signature in the vertex shader's bytecode, so vs
        // must still be alive here.
        m_device->CreateInputLayout(elements, 2, vs.data(), vs.size(), &m_layout);
        const D3D11_BUFFER_DESC bufferDesc = {static_cast<UINT>(scene.vertices.size() * sizeof(float)),
                                              D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA vertexData = {scene.vertices.data(), 0, 0};
        m_device->CreateBuffer(&bufferDesc, &vertexData, &m_vertices);
        // Immutable textures take their contents at creation. The pitch is 64 * 4 = 256 bytes a
        // row, with no padding.
        for (UINT i = 0; i < kTextures; ++i) {
            const D3D11_TEXTURE2D_DESC d = {kTextureSize, kTextureSize, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                                            D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
            const D3D11_SUBRESOURCE_DATA data = {scene.texels[i].data(), kTextureSize * 4, 0};
            ID3D11Texture2D* texture = nullptr;
            m_device->CreateTexture2D(&d, &data, &texture);
            m_device->CreateShaderResourceView(texture, nullptr, &m_pictures[i]);
            // The view holds its own reference to the texture, so releasing this one leaves the
            // view as the owner.
            texture->Release();
        }
        const D3D11_SAMPLER_DESC samplerDesc = {D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP,
                                                D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1,
                                                D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0, D3D11_FLOAT32_MAX};
        m_device->CreateSamplerState(&samplerDesc, &m_sampler);
        // No culling and no scissor test: GlFrame sets neither, so both must stay off here for the
        // two pictures to match.
        const D3D11_RASTERIZER_DESC rasterizerDesc = {D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 1, 0, 0, 0};
        m_device->CreateRasterizerState(&rasterizerDesc, &m_rasterizer);
        const D3D11_TEXTURE2D_DESC targetDesc = {kWidth, kHeight, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                                                 D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
        m_device->CreateTexture2D(&targetDesc, nullptr, &m_target);
        m_device->CreateRenderTargetView(m_target, nullptr, &m_targetView);
        // The CPU cannot map the render target itself, so one pixel is copied into this 1x1
        // staging texture. It is created last, which lets ready() use it as the sign that the
        // constructor ran to its end.
        const D3D11_TEXTURE2D_DESC pixelDesc = {1, 1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_STAGING,
                                                0, D3D11_CPU_ACCESS_READ, 0};
        m_device->CreateTexture2D(&pixelDesc, nullptr, &m_pixel);
    }
    ~StandInFrame() {
        // Views go before the textures they show, and the context and the device go last. The four
        // pictures are listed by hand, so a change of kTextures must be made here too.
        IUnknown* objects[] = {m_pixel, m_targetView, m_target, m_rasterizer, m_sampler, m_pictures[0], m_pictures[1],
                               m_pictures[2], m_pictures[3], m_vertices, m_layout, m_ps, m_vs, m_context, m_device};
        for (IUnknown* object : objects) {
            if (object) object->Release();
        }
    }
    bool ready() const { return m_pixel != nullptr && m_vs != nullptr && m_ps != nullptr && m_layout != nullptr; }
    gl::Context* context() const { return static_cast<DeviceImpl*>(m_device)->gl(); }

    // Draws the frame and reads back its first pixel.
    uint32_t draw() {
        const float clear[4] = {0, 0, 0, 1};
        // All state is set again on each frame, so a frame does not depend on what was bound
        // before it, and the cost of setting it is part of the measurement.
        m_context->ClearRenderTargetView(m_targetView, clear);
        m_context->OMSetRenderTargets(1, &m_targetView, nullptr);
        const D3D11_VIEWPORT viewport = {0, 0, kWidth, kHeight, 0, 1};
        m_context->RSSetViewports(1, &viewport);
        m_context->RSSetState(m_rasterizer);
        const UINT stride = 16, offset = 0;
        m_context->IASetVertexBuffers(0, 1, &m_vertices, &stride, &offset);
        m_context->IASetInputLayout(m_layout);
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_context->VSSetShader(m_vs, nullptr, 0);
        m_context->PSSetShader(m_ps, nullptr, 0);
        m_context->PSSetSamplers(0, 1, &m_sampler);
        for (UINT d = 0; d < kDraws; ++d) {
            // Rebinding before each draw makes consecutive draws use different textures, so the
            // cost of a state change is measured along with the draw.
            m_context->PSSetShaderResources(0, 1, &m_pictures[d % kTextures]);
            // The second argument is the first vertex: draw 2 starts at vertex 600 and covers
            // triangles 200 to 299.
            m_context->Draw(kVerticesPerDraw, d * kVerticesPerDraw);
        }
        // The box's right, bottom and back edges are exclusive, so this is the single pixel at the
        // origin.
        const D3D11_BOX first = {0, 0, 0, 1, 1, 1};
        m_context->CopySubresourceRegion(m_pixel, 0, 0, 0, 0, m_target, 0, &first);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        uint32_t pixel = 0;
        // Without the do-not-wait flag, Map returns only when the copy is done, and the copy
        // follows the draws; this is what puts the drawing into the measured time. If Map fails,
        // the result is 0.
        if (m_context->Map(m_pixel, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
            std::memcpy(&pixel, mapped.pData, 4);
            m_context->Unmap(m_pixel, 0);
        }
        return pixel;
    }

    // The whole frame, read as the engine's capture reads it.
    std::vector<uint8_t> readFrame() {
        D3D11_TEXTURE2D_DESC d;
        m_target->GetDesc(&d);
        // Starts from the target's own description, so size and format match as CopyResource
        // requires; a staging texture may have no bind flags.
        d.Usage = D3D11_USAGE_STAGING, d.BindFlags = 0, d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        std::vector<uint8_t> bytes;
        if (m_device->CreateTexture2D(&d, nullptr, &staging) != S_OK) return bytes;
        m_context->CopyResource(staging, m_target);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (m_context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
            const auto* p = static_cast<const uint8_t*>(mapped.pData);
            // Takes the rows with whatever padding RowPitch includes. The comparison with
            // GlFrame::readFrame, whose rows are 1280 * 4 = 5120 bytes, can only succeed when the
            // pitch is 5120 as well.
            bytes.assign(p, p + size_t(mapped.RowPitch) * kHeight);
            m_context->Unmap(staging, 0);
        }
        staging->Release();
        return bytes;
    }

private:
    ID3D11Device* m_device = nullptr;
    ID3D11DeviceContext* m_context = nullptr;
    ID3D11VertexShader* m_vs = nullptr;
    ID3D11PixelShader* m_ps = nullptr;
    ID3D11InputLayout* m_layout = nullptr;
    ID3D11Buffer* m_vertices = nullptr;
    ID3D11ShaderResourceView* m_pictures[kTextures] = {};
    ID3D11SamplerState* m_sampler = nullptr;
    ID3D11RasterizerState* m_rasterizer = nullptr;
    ID3D11Texture2D* m_target = nullptr;
    ID3D11RenderTargetView* m_targetView = nullptr;
    ID3D11Texture2D* m_pixel = nullptr;
};

// The GL calls a hand-written renderer makes that the stand-in does not load.
struct PlainGl {
    // These initializers run when a PlainGl is constructed; in GlFrame that is after m_hold has
    // made the context current.
    PFNGLCREATESHADERPROC CreateShader = load<PFNGLCREATESHADERPROC>("glCreateShader");
    PFNGLSHADERSOURCEPROC ShaderSource = load<PFNGLSHADERSOURCEPROC>("glShaderSource");
    PFNGLCOMPILESHADERPROC CompileShader = load<PFNGLCOMPILESHADERPROC>("glCompileShader");
    PFNGLDELETESHADERPROC DeleteShader = load<PFNGLDELETESHADERPROC>("glDeleteShader");
    PFNGLCREATEPROGRAMPROC CreateProgram = load<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    PFNGLATTACHSHADERPROC AttachShader = load<PFNGLATTACHSHADERPROC>("glAttachShader");
    PFNGLLINKPROGRAMPROC LinkProgram = load<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    PFNGLVIEWPORTPROC Viewport = load<PFNGLVIEWPORTPROC>("glViewport");
    PFNGLDRAWARRAYSPROC DrawArrays = load<PFNGLDRAWARRAYSPROC>("glDrawArrays");

    // eglGetProcAddress returns a generic function pointer, so F must be the exact type of the
    // function named; nothing checks the pairing.
    template <typename F>
    static F load(const char* name) {
        return reinterpret_cast<F>(eglGetProcAddress(name));
    }
};

// The same frame through plain GL in a device's context, held current for
// as long as the frame lives, as a GL program keeps its context.
class GlFrame {
public:
    // The hold comes first among the members, so the context is current for every GL call from
    // here on.
    explicit GlFrame(gl::Context* context) : m_hold(context) {
        const Scene& scene = TheScene();
        GLuint shaders[2] = {compile(GL_VERTEX_SHADER, kGlslVertex), compile(GL_FRAGMENT_SHADER, kGlslFragment)};
        m_program = m_gl.CreateProgram();
        // Deleting an attached shader only marks it; it lives on until the program is deleted, so
        // linking afterwards works and the destructor has no shaders to free.
        for (GLuint s : shaders) m_gl.AttachShader(m_program, s), m_gl.DeleteShader(s);
        m_gl.LinkProgram(m_program);
        gl::CreateBuffers(1, &m_vertices);
        gl::NamedBufferData(m_vertices, static_cast<GLsizeiptr>(scene.vertices.size() * sizeof(float)),
                            scene.vertices.data(), GL_STATIC_DRAW);
        gl::CreateVertexArrays(1, &m_vertexArray);
        for (GLuint a = 0; a < 2; ++a) {
            gl::EnableVertexArrayAttrib(m_vertexArray, a);
            // Attribute 0 reads two floats at byte 0 and attribute 1 two floats at byte 8, the
            // same offsets as in the Direct3D input layout.
            gl::VertexArrayAttribFormat(m_vertexArray, a, 2, GL_FLOAT, GL_FALSE, a * 8);
            gl::VertexArrayAttribBinding(m_vertexArray, a, 0);
        }
        // Both attributes draw from binding point 0, so one buffer with a stride of 16 serves
        // them.
        gl::VertexArrayVertexBuffer(m_vertexArray, 0, m_vertices, 0, 16);
        gl::CreateTextures(GL_TEXTURE_2D, kTextures, m_pictures);
        for (UINT i = 0; i < kTextures; ++i) {
            // One level of RGBA8, like the Direct3D textures, so the mipmap filter below has only
            // level 0 to read.
            gl::TextureStorage2D(m_pictures[i], 1, GL_RGBA8, kTextureSize, kTextureSize);
            gl::TextureSubImage2D(m_pictures[i], 0, 0, 0, kTextureSize, kTextureSize, GL_RGBA, GL_UNSIGNED_BYTE,
                                  scene.texels[i].data());
        }
        gl::CreateSamplers(1, &m_sampler);
        // The wrap mode stays at GL's default, repeat, while the Direct3D sampler clamps. The
        // pictures still agree: pixel centres in an 8-pixel cell sample texel positions 4 to 60 of
        // 64, so filtering never reaches an edge. Other cell or texture sizes could change that.
        gl::SamplerParameteri(m_sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl::SamplerParameteri(m_sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl::CreateTextures(GL_TEXTURE_2D, 1, &m_target);
        gl::TextureStorage2D(m_target, 1, GL_RGBA8, kWidth, kHeight);
        gl::CreateFramebuffers(1, &m_framebuffer);
        // The target is a texture rather than a renderbuffer because both read-backs use
        // glGetTextureSubImage.
        gl::NamedFramebufferTexture(m_framebuffer, GL_COLOR_ATTACHMENT0, m_target, 0);
    }
    ~GlFrame() {
        // The context is still current here: members are destroyed after this body, and m_hold,
        // declared first, goes last.
        gl::DeleteFramebuffers(1, &m_framebuffer);
        gl::DeleteTextures(1, &m_target);
        gl::DeleteSamplers(1, &m_sampler);
        gl::DeleteTextures(kTextures, m_pictures);
        gl::DeleteVertexArrays(1, &m_vertexArray);
        gl::DeleteBuffers(1, &m_vertices);
        gl::DeleteProgram(m_program);
    }
    bool ready() const {
        GLint linked = GL_FALSE;
        // A shader that failed to compile makes the link fail too, so this one query covers both
        // stages.
        gl::GetProgramiv(m_program, GL_LINK_STATUS, &linked);
        return linked == GL_TRUE;
    }

    uint32_t draw() {
        const float clear[4] = {0, 0, 0, 1};
        // Clears by name, so it may come before the framebuffer is bound.
        gl::ClearNamedFramebufferfv(m_framebuffer, GL_COLOR, 0, clear);
        gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
        m_gl.Viewport(0, 0, kWidth, kHeight);
        gl::UseProgram(m_program);
        gl::BindVertexArray(m_vertexArray);
        gl::BindSampler(0, m_sampler);
        for (UINT d = 0; d < kDraws; ++d) {
            gl::BindTextureUnit(0, m_pictures[d % kTextures]);
            // Same vertex ranges and texture order as StandInFrame::draw; the two loops must
            // change together or the comparison loses its meaning.
            m_gl.DrawArrays(GL_TRIANGLES, static_cast<GLint>(d * kVerticesPerDraw), kVerticesPerDraw);
        }
        uint32_t pixel = 0;
        // Reading into client memory waits for the draws to finish, as Map does on the other path.
        // The 4 is the size of the destination in bytes.
        gl::GetTextureSubImage(m_target, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, &pixel);
        return pixel;
    }

    std::vector<uint8_t> readFrame() {
        // Tightly packed rows, 1280 * 720 * 4 = 3,686,400 bytes in all.
        std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 4);
        gl::GetTextureSubImage(m_target, 0, 0, 0, 0, kWidth, kHeight, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                               static_cast<GLsizei>(bytes.size()), bytes.data());
        return bytes;
    }

private:
    // Does not look at the compile status; a failure shows up as a failed link in ready().
    GLuint compile(GLenum stage, const char* source) {
        const GLuint shader = m_gl.CreateShader(stage);
        m_gl.ShaderSource(shader, 1, &source, nullptr);
        m_gl.CompileShader(shader);
        return shader;
    }

    // Must stay the first member: m_gl loads its functions under this hold, and the destructor's
    // deletes need it still in place.
    gl::Hold m_hold;
    PlainGl m_gl;
    GLuint m_program = 0, m_vertices = 0, m_vertexArray = 0, m_pictures[kTextures] = {}, m_sampler = 0, m_target = 0,
           m_framebuffer = 0;
};

// Set-up and one warm-up frame lie outside the timed loop. Items are draws, so the reported rate
// is draws per second.
void BM_StandInFrame(benchmark::State& state) {
    StandInFrame frame;
    if (!frame.ready()) return state.SkipWithError("no Direct3D device");
    frame.draw();  // the driver compiles the programs on their first draw
    for (auto _ : state) benchmark::DoNotOptimize(frame.draw());
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// The same, with the context held across the frame: no call makes it current.
void BM_StandInFrameContextHeld(benchmark::State& state) {
    StandInFrame frame;
    if (!frame.ready()) return state.SkipWithError("no Direct3D device");
    // Declared after frame, so the hold ends before the frame releases its device and context.
    gl::Hold hold(frame.context());
    frame.draw();
    for (auto _ : state) benchmark::DoNotOptimize(frame.draw());
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void BM_PlainGlFrame(benchmark::State& state) {
    // Only lends its context; declared before the GlFrame so that the context outlives the GL
    // objects made in it.
    StandInFrame device;
    if (!device.ready()) return state.SkipWithError("no Direct3D device");
    GlFrame frame(device.context());
    if (!frame.ready()) return state.SkipWithError("the GL program does not link");
    frame.draw();
    for (auto _ : state) benchmark::DoNotOptimize(frame.draw());
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// On a shared machine the fastest of several runs says most about the code.
double Fastest(const std::vector<double>& times) {
    // Needs at least one time, since it dereferences the result of min_element. The library passes
    // one value per repetition, so the "min" row appears when the benchmarks are run with
    // repetitions.
    return *std::min_element(times.begin(), times.end());
}

// Wall time, because waiting for the driver to finish the frame need not show up as CPU time of
// this thread.
BENCHMARK(BM_StandInFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK(BM_StandInFrameContextHeld)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PlainGlFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);

// Both paths must draw the same picture for the comparison to mean anything.
bool FramesAgree() {
    // Draws one frame each way on the same device and compares every byte. It is also false when
    // the device or the GL program is not ready, and main then runs no benchmark.
    StandInFrame standIn;
    if (!standIn.ready()) return false;
    std::vector<uint8_t> plain;
    {
        GlFrame frame(standIn.context());
        if (!frame.ready()) return false;
        frame.draw();
        plain = frame.readFrame();
    }
    standIn.draw();
    return standIn.readFrame() == plain;
}

}  // namespace

int main(int argc, char** argv) {
    // glibc adapts when it hands freed memory back to the kernel to what the
    // process allocated before; fixed limits keep that history (and the page
    // faults of memory handed back and touched again) out of the comparison.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    // 1 GiB, which still fits the int that mallopt takes. Free memory at the top of the heap is
    // handed back only beyond this amount, and setting the value turns off its automatic
    // adjustment.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Checked after the arguments and before any timing, so a mismatch ends the program with
    // status 1 and no figures are printed.
    if (!FramesAgree()) {
        std::fprintf(stderr, "d3d11_bench: the stand-in's frame differs from plain GL's\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
