// The stand-in draws: scenes rendered into targets and read back through
// staging copies and Map, as the engine reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>
#endif

#include "d3d11/D3D11Device.h"
#include "d3d11/D3DCompiler.h"

namespace {

using namespace platform::d3d11;
namespace testing = platform::d3d11::testing;

template <typename T>
void SafeRelease(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

class Render : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ResetDevices();
        m_live = testing::LiveObjectCount();
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    &m_device, nullptr, &m_context),
                  S_OK);
    }
    void TearDown() override {
        for (IUnknown* object : m_objects) object->Release();
        SafeRelease(m_context);
        SafeRelease(m_device);
        EXPECT_EQ(testing::LiveObjectCount(), m_live);
    }
    template <typename T>
    T* keep(T* object) {
        if (object) m_objects.push_back(object);
        return object;
    }

    std::vector<uint8_t> compile(const char* source, const char* entry, const char* profile) {
        ID3DBlob* code = nullptr;
        ID3DBlob* errors = nullptr;
        HRESULT hr = D3DCompile(source, std::strlen(source), "test.hlsl", nullptr, nullptr, entry, profile, 0, 0, &code,
                                &errors);
        EXPECT_EQ(hr, S_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        std::vector<uint8_t> bytes;
        if (code) {
            const uint8_t* p = static_cast<const uint8_t*>(code->GetBufferPointer());
            bytes.assign(p, p + code->GetBufferSize());
        }
        SafeRelease(code);
        SafeRelease(errors);
        return bytes;
    }

    // Compiles an entry point and makes its shader, released at TearDown;
    // null when either step fails. `code` receives the bytecode.
    template <typename Shader>
    Shader* shader(const char* source, const char* entry, const char* profile, std::vector<uint8_t>* code = nullptr) {
        const std::vector<uint8_t> bytes = compile(source, entry, profile);
        Shader* made = nullptr;
        HRESULT hr = E_FAIL;
        if constexpr (std::is_same_v<Shader, ID3D11VertexShader>) {
            hr = m_device->CreateVertexShader(bytes.data(), bytes.size(), nullptr, &made);
        } else if constexpr (std::is_same_v<Shader, ID3D11PixelShader>) {
            hr = m_device->CreatePixelShader(bytes.data(), bytes.size(), nullptr, &made);
        } else if constexpr (std::is_same_v<Shader, ID3D11GeometryShader>) {
            hr = m_device->CreateGeometryShader(bytes.data(), bytes.size(), nullptr, &made);
        } else {
            hr = m_device->CreateComputeShader(bytes.data(), bytes.size(), nullptr, &made);
        }
        EXPECT_EQ(hr, S_OK) << entry;
        if (code) *code = bytes;
        return keep(made);
    }

    ID3D11Texture2D* texture(UINT width, UINT height, DXGI_FORMAT format, UINT bind, UINT samples = 1) {
        D3D11_TEXTURE2D_DESC d = {width, height, 1, 1, format, {samples, 0}, D3D11_USAGE_DEFAULT, bind, 0, 0};
        ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&d, nullptr, &t), S_OK);
        return keep(t);
    }

    // A square RGBA8 target cleared to zero, bound alone with a viewport over
    // it; `view` receives its view.
    ID3D11Texture2D* drawTarget(UINT size, ID3D11RenderTargetView** view) {
        ID3D11Texture2D* target = texture(size, size, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
        *view = nullptr;
        EXPECT_EQ(m_device->CreateRenderTargetView(target, nullptr, view), S_OK);
        keep(*view);
        const float zero[4] = {0, 0, 0, 0};
        m_context->ClearRenderTargetView(*view, zero);
        m_context->OMSetRenderTargets(1, view, nullptr);
        viewport(static_cast<float>(size), static_cast<float>(size));
        return target;
    }

    ID3D11Buffer* buffer(UINT bind, const void* data, UINT size, UINT misc = 0, UINT stride = 0) {
        D3D11_BUFFER_DESC d = {size, D3D11_USAGE_DEFAULT, bind, 0, misc, stride};
        D3D11_SUBRESOURCE_DATA init = {data, 0, 0};
        ID3D11Buffer* b = nullptr;
        EXPECT_EQ(m_device->CreateBuffer(&d, data ? &init : nullptr, &b), S_OK);
        return keep(b);
    }

    // Subresource `sub` of a texture, copied to staging and mapped: rows of
    // `rowBytes` each.
    std::vector<uint8_t> read(ID3D11Texture2D* source, UINT sub = 0) {
        D3D11_TEXTURE2D_DESC d;
        source->GetDesc(&d);
        d.SampleDesc = {1, 0};
        d.Usage = D3D11_USAGE_STAGING;
        d.BindFlags = 0;
        d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        d.MiscFlags = 0;
        ID3D11Texture2D* staging = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&d, nullptr, &staging), S_OK);
        m_context->CopyResource(staging, source);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_EQ(m_context->Map(staging, sub, D3D11_MAP_READ, 0, &mapped), S_OK);
        const UINT level = sub % d.MipLevels;
        const UINT height = std::max(1u, d.Height >> level);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(mapped.pData),
                                   static_cast<uint8_t*>(mapped.pData) + size_t(mapped.RowPitch) * height);
        m_context->Unmap(staging, sub);
        staging->Release();
        return bytes;
    }

    static uint32_t pixel(const std::vector<uint8_t>& bytes, UINT width, UINT x, UINT y) {
        uint32_t v;
        std::memcpy(&v, &bytes[(size_t(y) * width + x) * 4], 4);
        return v;
    }

    void viewport(float width, float height) {
        D3D11_VIEWPORT v = {0, 0, width, height, 0, 1};
        m_context->RSSetViewports(1, &v);
    }

    ID3D11Device* m_device = nullptr;
    ID3D11DeviceContext* m_context = nullptr;
    std::vector<IUnknown*> m_objects;
    size_t m_live = 0;
};

const char* kSceneSource = R"(
Texture2D picture : register(t0);
SamplerState pointSampler : register(s0);
cbuffer Scene : register(b0) { float scale; float3 shift; };
struct VSIn { float3 position : POSITION; float2 uv : TEXCOORD0; float4 place : PLACE; float4 tint : COLOR; };
struct VSOut { float4 position : SV_Position; float2 uv : TEXCOORD0; float4 tint : COLOR; };
VSOut vsMain(VSIn i) {
    VSOut o;
    o.position = float4(i.position.xy * scale + i.place.xy + shift.xy, i.place.z, 1);
    o.uv = i.uv;
    o.tint = i.tint;
    return o;
}
float4 psMain(VSOut i) : SV_Target { return picture.Sample(pointSampler, i.uv) * i.tint; }
)";

// Red, green, blue, white: one texel per quadrant.
const uint32_t kTexels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};

TEST_F(Render, IndexedInstancedTexturedBlendedDepthTestedScene) {
    std::vector<uint8_t> vs;
    ID3D11VertexShader* vertexShader = shader<ID3D11VertexShader>(kSceneSource, "vsMain", "vs_4_0", &vs);
    ID3D11PixelShader* pixelShader = shader<ID3D11PixelShader>(kSceneSource, "psMain", "ps_4_0");
    ASSERT_TRUE(vertexShader && pixelShader);

    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"PLACE", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 16, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    };
    ID3D11InputLayout* layout = nullptr;
    ASSERT_EQ(m_device->CreateInputLayout(elements, 4, vs.data(), vs.size(), &layout), S_OK);
    keep(layout);
    // A layout missing an input the shader reads is refused.
    ID3D11InputLayout* refused = nullptr;
    EXPECT_EQ(m_device->CreateInputLayout(elements, 2, vs.data(), vs.size(), &refused), E_INVALIDARG);
    EXPECT_EQ(refused, nullptr);

    // A quad over the left half once shifted, clockwise as Direct3D draws
    // front faces.
    const float quad[] = {-1.5f, 1, 0, 0, 0, -0.5f, 1, 0, 1, 0, -0.5f, -1, 0, 1, 1, -1.5f, -1, 0, 0, 1};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    struct Instance {
        float place[4];
        uint32_t tint;
    };
    const Instance instances[] = {
        {{0, 0, 0.5f, 0}, 0xFFFFFFFFu},  // left half, opaque
        {{1, 0, 0.5f, 0}, 0x80FFFFFFu},  // right half, half transparent
        {{0, 0, 0.9f, 0}, 0xFF000000u},  // behind the left half: hidden
    };
    // The shift shares the scale's register, as Direct3D packs constants.
    const float scene[4] = {1, 0.5f, 0, 0};
    ID3D11Buffer* vertices = buffer(D3D11_BIND_VERTEX_BUFFER, quad, sizeof(quad));
    ID3D11Buffer* perInstance = buffer(D3D11_BIND_VERTEX_BUFFER, instances, sizeof(instances));
    ID3D11Buffer* indexBuffer = buffer(D3D11_BIND_INDEX_BUFFER, indices, sizeof(indices));
    ID3D11Buffer* constants = buffer(D3D11_BIND_CONSTANT_BUFFER, scene, sizeof(scene));

    D3D11_TEXTURE2D_DESC pictureDesc = {2, 2, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_IMMUTABLE,
                                        D3D11_BIND_SHADER_RESOURCE, 0, 0};
    D3D11_SUBRESOURCE_DATA pictureData = {kTexels, 8, 0};
    ID3D11Texture2D* picture = nullptr;
    ASSERT_EQ(m_device->CreateTexture2D(&pictureDesc, &pictureData, &picture), S_OK);
    keep(picture);
    ID3D11ShaderResourceView* pictureView = nullptr;
    ASSERT_EQ(m_device->CreateShaderResourceView(picture, nullptr, &pictureView), S_OK);
    keep(pictureView);
    D3D11_SAMPLER_DESC samplerDesc = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP,
                                      D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1,
                                      D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0, D3D11_FLOAT32_MAX};
    ID3D11SamplerState* sampler = nullptr;
    ASSERT_EQ(m_device->CreateSamplerState(&samplerDesc, &sampler), S_OK);
    keep(sampler);
    D3D11_BLEND_DESC blendDesc = {};
    for (auto& t : blendDesc.RenderTarget) {
        t = {1, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE,
             D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    }
    ID3D11BlendState* blend = nullptr;
    ASSERT_EQ(m_device->CreateBlendState(&blendDesc, &blend), S_OK);
    keep(blend);

    ID3D11Texture2D* target = texture(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ID3D11Texture2D* depth = texture(16, 16, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL);
    ID3D11RenderTargetView* targetView = nullptr;
    ID3D11DepthStencilView* depthView = nullptr;
    ASSERT_EQ(m_device->CreateRenderTargetView(target, nullptr, &targetView), S_OK);
    ASSERT_EQ(m_device->CreateDepthStencilView(depth, nullptr, &depthView), S_OK);
    keep(targetView), keep(depthView);

    const float black[4] = {0, 0, 0, 1};
    m_context->ClearRenderTargetView(targetView, black);
    m_context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
    m_context->OMSetRenderTargets(1, &targetView, depthView);
    m_context->OMSetBlendState(blend, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
    viewport(16, 16);
    ID3D11Buffer* streams[] = {vertices, perInstance};
    const UINT strides[] = {20, sizeof(Instance)};
    const UINT offsets[] = {0, 0};
    m_context->IASetVertexBuffers(0, 2, streams, strides, offsets);
    m_context->IASetIndexBuffer(indexBuffer, DXGI_FORMAT_R16_UINT, 0);
    m_context->IASetInputLayout(layout);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(vertexShader, nullptr, 0);
    m_context->VSSetConstantBuffers(0, 1, &constants);
    m_context->PSSetShader(pixelShader, nullptr, 0);
    m_context->PSSetShaderResources(0, 1, &pictureView);
    m_context->PSSetSamplers(0, 1, &sampler);
    m_context->DrawIndexedInstanced(6, 3, 0, 0, 0);

    const std::vector<uint8_t> bytes = read(target);
    // Left half: the picture, one texel per quadrant, top row first.
    EXPECT_EQ(pixel(bytes, 16, 1, 1), kTexels[0]);
    EXPECT_EQ(pixel(bytes, 16, 6, 1), kTexels[1]);
    EXPECT_EQ(pixel(bytes, 16, 1, 14), kTexels[2]);
    EXPECT_EQ(pixel(bytes, 16, 6, 14), kTexels[3]);
    // Right half: half of the picture over black.
    const uint32_t blended = pixel(bytes, 16, 9, 1);
    EXPECT_NEAR(int(blended & 0xFF), 128, 1);
    EXPECT_EQ((blended >> 8) & 0xFF, 0u);
}

TEST_F(Render, CullingFollowsDirect3DWinding) {
    const char* source = R"(
float4 vsMain(float2 p : POSITION) : SV_Position { return float4(p, 0.5, 1); }
float4 psMain() : SV_Target { return float4(0, 1, 0, 1); }
)";
    std::vector<uint8_t> vs;
    ID3D11VertexShader* vertexShader = shader<ID3D11VertexShader>(source, "vsMain", "vs_4_0", &vs);
    ID3D11PixelShader* pixelShader = shader<ID3D11PixelShader>(source, "psMain", "ps_4_0");
    ASSERT_TRUE(vertexShader && pixelShader);
    const D3D11_INPUT_ELEMENT_DESC element = {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    ID3D11InputLayout* layout = nullptr;
    ASSERT_EQ(m_device->CreateInputLayout(&element, 1, vs.data(), vs.size(), &layout), S_OK);
    keep(layout);
    // One clockwise triangle over the top left, one counter-clockwise over
    // the bottom right (as seen on screen).
    const float triangles[] = {-1, 1, 0, 1, -1, 0, 1, -1, 1, 0, 0, -1};
    ID3D11Buffer* vertices = buffer(D3D11_BIND_VERTEX_BUFFER, triangles, sizeof(triangles));
    ID3D11RenderTargetView* view = nullptr;
    ID3D11Texture2D* target = drawTarget(8, &view);
    const UINT stride = 8, offset = 0;
    m_context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    m_context->IASetInputLayout(layout);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(vertexShader, nullptr, 0);
    m_context->PSSetShader(pixelShader, nullptr, 0);

    struct Case {
        D3D11_CULL_MODE cull;
        BOOL counterClockwise;
        bool topLeftDrawn, bottomRightDrawn;
    };
    const Case cases[] = {
        {D3D11_CULL_BACK, 0, true, false},
        {D3D11_CULL_FRONT, 0, false, true},
        {D3D11_CULL_BACK, 1, false, true},
        {D3D11_CULL_NONE, 0, true, true},
    };
    for (const Case& c : cases) {
        D3D11_RASTERIZER_DESC desc = {D3D11_FILL_SOLID, c.cull, c.counterClockwise, 0, 0, 0, 1, 0, 0, 0};
        ID3D11RasterizerState* state = nullptr;
        ASSERT_EQ(m_device->CreateRasterizerState(&desc, &state), S_OK);
        const float clear[4] = {0, 0, 0, 0};
        m_context->ClearRenderTargetView(view, clear);
        m_context->RSSetState(state);
        m_context->Draw(6, 0);
        state->Release();
        const std::vector<uint8_t> bytes = read(target);
        EXPECT_EQ(pixel(bytes, 8, 1, 1) == 0xFF00FF00u, c.topLeftDrawn) << c.cull << " " << c.counterClockwise;
        EXPECT_EQ(pixel(bytes, 8, 6, 6) == 0xFF00FF00u, c.bottomRightDrawn) << c.cull << " " << c.counterClockwise;
    }
    m_context->ClearState();
}

// Draws send what changed since the last one, a dispatch in between
// included.
TEST_F(Render, ChangesBetweenDrawsReachTheNextDraw) {
    const char* source = R"(
float4 vsMain(float2 p : POSITION) : SV_Position { return float4(p, 0.5, 1); }
float4 psMain() : SV_Target { return float4(0, 1, 0, 1); }
RWStructuredBuffer<uint> marks : register(u0);
[numthreads(1, 1, 1)]
void csMain() { marks[0] = 7; }
)";
    std::vector<uint8_t> vs;
    ID3D11VertexShader* vertexShader = shader<ID3D11VertexShader>(source, "vsMain", "vs_4_0", &vs);
    ID3D11PixelShader* pixelShader = shader<ID3D11PixelShader>(source, "psMain", "ps_4_0");
    ID3D11ComputeShader* computeShader = shader<ID3D11ComputeShader>(source, "csMain", "cs_5_0");
    ASSERT_TRUE(vertexShader && pixelShader && computeShader);
    const D3D11_INPUT_ELEMENT_DESC element = {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    ID3D11InputLayout* layout = nullptr;
    ASSERT_EQ(m_device->CreateInputLayout(&element, 1, vs.data(), vs.size(), &layout), S_OK);
    keep(layout);
    // Two clockwise triangles: the top left, then the bottom right.
    const float triangles[] = {-1, 1, 0, 1, -1, 0, 0, 0, 1, 0, 0, -1};
    ID3D11Buffer* vertices = buffer(D3D11_BIND_VERTEX_BUFFER, triangles, sizeof(triangles));
    ID3D11Buffer* marks = buffer(D3D11_BIND_UNORDERED_ACCESS, nullptr, 16, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 4);
    ID3D11UnorderedAccessView* marksView = nullptr;
    ASSERT_EQ(m_device->CreateUnorderedAccessView(marks, nullptr, &marksView), S_OK);
    keep(marksView);
    ID3D11RenderTargetView* view = nullptr;
    ID3D11Texture2D* target = drawTarget(8, &view);
    m_context->IASetInputLayout(layout);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(vertexShader, nullptr, 0);
    m_context->PSSetShader(pixelShader, nullptr, 0);
    m_context->CSSetShader(computeShader, nullptr, 0);
    m_context->CSSetUnorderedAccessViews(0, 1, &marksView, nullptr);
    const UINT stride = 8;
    for (UINT offset : {0u, 24u}) {  // the second draw reads the second triangle
        m_context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
        m_context->Draw(3, 0);
        m_context->Dispatch(1, 1, 1);
    }
    const std::vector<uint8_t> bytes = read(target);
    EXPECT_EQ(pixel(bytes, 8, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(pixel(bytes, 8, 5, 5), 0xFF00FF00u);
    EXPECT_EQ(pixel(bytes, 8, 6, 1), 0u);
    m_context->ClearState();
}

TEST_F(Render, GeometryShaderWidensPointsIntoQuads) {
    const char* source = R"(
struct V { float4 position : SV_Position; float4 colour : COLOR; };
V vsMain(uint id : SV_VertexID) { V v; v.position = float4(id == 0 ? -0.5 : 0.5, 0, 0.5, 1); v.colour = float4(1, 0, id, 1); return v; }
[maxvertexcount(4)]
void gsMain(point V input[1], inout TriangleStream<V> output) {
    V v = input[0];
    for (int i = 0; i < 4; ++i) {
        v.position = input[0].position + float4((i & 1) ? 0.25 : -0.25, (i & 2) ? -0.25 : 0.25, 0, 0);
        output.Append(v);
    }
}
float4 psMain(V v) : SV_Target { return v.colour; }
)";
    std::vector<uint8_t> vs;
    ID3D11VertexShader* vertexShader = shader<ID3D11VertexShader>(source, "vsMain", "vs_4_0", &vs);
    ID3D11GeometryShader* geometryShader = shader<ID3D11GeometryShader>(source, "gsMain", "gs_4_0");
    ID3D11PixelShader* pixelShader = shader<ID3D11PixelShader>(source, "psMain", "ps_4_0");
    ASSERT_TRUE(vertexShader && geometryShader && pixelShader);
    // Bytecode of one stage is no shader of another.
    ID3D11PixelShader* wrong = nullptr;
    EXPECT_EQ(m_device->CreatePixelShader(vs.data(), vs.size(), nullptr, &wrong), E_INVALIDARG);

    ID3D11RenderTargetView* view = nullptr;
    ID3D11Texture2D* target = drawTarget(16, &view);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
    m_context->VSSetShader(vertexShader, nullptr, 0);
    m_context->GSSetShader(geometryShader, nullptr, 0);
    m_context->PSSetShader(pixelShader, nullptr, 0);
    m_context->Draw(2, 0);
    const std::vector<uint8_t> bytes = read(target);
    EXPECT_EQ(pixel(bytes, 16, 4, 8), 0xFF0000FFu);   // the first point's quad, red
    EXPECT_EQ(pixel(bytes, 16, 12, 8), 0xFFFF00FFu);  // the second's, magenta
    EXPECT_EQ(pixel(bytes, 16, 8, 2), 0u);            // nothing between or above
    m_context->ClearState();
}

TEST_F(Render, ComputeWritesAStructuredBufferAndATexture) {
    const char* source = R"(
RWStructuredBuffer<uint> squares : register(u0);
RWTexture2D<float4> ramp : register(u1);
[numthreads(4, 4, 1)]
void csMain(uint3 id : SV_DispatchThreadID) {
    squares[id.y * 4 + id.x] = (id.y * 4 + id.x) * (id.y * 4 + id.x);
    ramp[id.xy] = float4(id.x / 3.0, id.y / 3.0, 0, 1);
}
)";
    ID3D11ComputeShader* computeShader = shader<ID3D11ComputeShader>(source, "csMain", "cs_5_0");
    ASSERT_NE(computeShader, nullptr);
    ID3D11Buffer* squares = buffer(D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE, nullptr, 64,
                                   D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 4);
    ID3D11Texture2D* ramp = texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_UNORDERED_ACCESS);
    ID3D11UnorderedAccessView* views[2] = {};
    ASSERT_EQ(m_device->CreateUnorderedAccessView(squares, nullptr, &views[0]), S_OK);
    ASSERT_EQ(m_device->CreateUnorderedAccessView(ramp, nullptr, &views[1]), S_OK);
    keep(views[0]), keep(views[1]);
    m_context->CSSetShader(computeShader, nullptr, 0);
    m_context->CSSetUnorderedAccessViews(0, 2, views, nullptr);
    m_context->Dispatch(1, 1, 1);

    D3D11_BUFFER_DESC stagingDesc = {64, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ID3D11Buffer* staging = nullptr;
    ASSERT_EQ(m_device->CreateBuffer(&stagingDesc, nullptr, &staging), S_OK);
    keep(staging);
    m_context->CopyResource(staging, squares);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(m_context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    const uint32_t* values = static_cast<const uint32_t*>(mapped.pData);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(values[i], i * i);
    m_context->Unmap(staging, 0);

    const std::vector<uint8_t> bytes = read(ramp);
    EXPECT_EQ(pixel(bytes, 4, 0, 0), 0xFF000000u);
    EXPECT_EQ(pixel(bytes, 4, 3, 0), 0xFF0000FFu);
    EXPECT_EQ(pixel(bytes, 4, 3, 3), 0xFF00FFFFu);
    m_context->ClearState();
}

TEST_F(Render, ClearsEncodeEveryTargetFormat) {
    struct Case {
        DXGI_FORMAT format;
        float colour[4];
        std::vector<uint8_t> expected;  // the first pixel's bytes
    };
    const Case cases[] = {
        {DXGI_FORMAT_R8_UNORM, {0.5f, 0, 0, 0}, {128}},
        {DXGI_FORMAT_R8G8_UNORM, {1, 0.25f, 0, 0}, {255, 64}},
        {DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0, 0.5f, 1}, {255, 0, 128, 255}},
        {DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0, 0.5f, 1}, {128, 0, 255, 255}},
        // sRGB targets store encoded values: linear 0.5 is 188.
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, {0.5f, 0, 1, 0.5f}, {188, 0, 255, 128}},
        {DXGI_FORMAT_R10G10B10A2_UNORM, {1, 0, 0, 1}, {0xFF, 0x03, 0x00, 0xC0}},
        {DXGI_FORMAT_R16_FLOAT, {0.5f, 0, 0, 0}, {0x00, 0x38}},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, {1, -2, 0, 0.5f}, {0x00, 0x3C, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x38}},
        {DXGI_FORMAT_R32_FLOAT, {0.5f, 0, 0, 0}, {0x00, 0x00, 0x00, 0x3F}},
        {DXGI_FORMAT_R16_UINT, {513, 0, 0, 0}, {0x01, 0x02}},
        {DXGI_FORMAT_R32_UINT, {70000, 0, 0, 0}, {0x70, 0x11, 0x01, 0x00}},
        {DXGI_FORMAT_R16G16B16A16_UINT, {1, 2, 3, 4}, {1, 0, 2, 0, 3, 0, 4, 0}},
    };
    // Write masks and scissors do not limit clears.
    D3D11_BLEND_DESC maskedDesc = {};
    ID3D11BlendState* masked = nullptr;
    ASSERT_EQ(m_device->CreateBlendState(&maskedDesc, &masked), S_OK);  // write mask 0
    keep(masked);
    m_context->OMSetBlendState(masked, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
    for (const Case& c : cases) {
        ID3D11Texture2D* target = texture(4, 4, c.format, D3D11_BIND_RENDER_TARGET);
        ID3D11RenderTargetView* view = nullptr;
        ASSERT_EQ(m_device->CreateRenderTargetView(target, nullptr, &view), S_OK) << c.format;
        m_context->ClearRenderTargetView(view, c.colour);
        view->Release();
        const std::vector<uint8_t> bytes = read(target);
        const std::vector<uint8_t> first(bytes.begin(), bytes.begin() + c.expected.size());
        EXPECT_EQ(first, c.expected) << "format " << c.format;
        const std::vector<uint8_t> last(bytes.end() - c.expected.size(), bytes.end());
        EXPECT_EQ(last, c.expected) << "format " << c.format;
    }

    // Depth: Direct3D's D24S8 keeps depth in the low 24 bits, stencil on top.
    ID3D11Texture2D* depth = texture(4, 4, DXGI_FORMAT_R24G8_TYPELESS, D3D11_BIND_DEPTH_STENCIL);
    D3D11_DEPTH_STENCIL_VIEW_DESC dsv = {DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_DSV_DIMENSION_TEXTURE2D, 0, {}};
    ID3D11DepthStencilView* depthView = nullptr;
    ASSERT_EQ(m_device->CreateDepthStencilView(depth, &dsv, &depthView), S_OK);
    keep(depthView);
    m_context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0x5A);
    EXPECT_EQ(pixel(read(depth), 4, 3, 3), 0x5AFFFFFFu);
    m_context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH, 0.0f, 0);
    EXPECT_EQ(pixel(read(depth), 4, 0, 0), 0x5A000000u);

    // Unordered-access views clear as integers or floats.
    ID3D11Buffer* counts = buffer(D3D11_BIND_UNORDERED_ACCESS, nullptr, 32, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 4);
    ID3D11UnorderedAccessView* uav = nullptr;
    ASSERT_EQ(m_device->CreateUnorderedAccessView(counts, nullptr, &uav), S_OK);
    keep(uav);
    const UINT values[4] = {7, 0, 0, 0};
    m_context->ClearUnorderedAccessViewUint(uav, values);
    D3D11_BUFFER_DESC stagingDesc = {32, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ID3D11Buffer* staging = nullptr;
    ASSERT_EQ(m_device->CreateBuffer(&stagingDesc, nullptr, &staging), S_OK);
    keep(staging);
    m_context->CopyResource(staging, counts);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(m_context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    EXPECT_EQ(static_cast<const uint32_t*>(mapped.pData)[7], 7u);
    m_context->Unmap(staging, 0);
    m_context->ClearState();
}

TEST_F(Render, MipAndArraySliceUploadsAndCopies) {
    // 4 x 4, three levels, two slices: every texel names its subresource.
    std::vector<std::vector<uint32_t>> levels;
    std::vector<D3D11_SUBRESOURCE_DATA> data;
    for (UINT slice = 0; slice < 2; ++slice) {
        for (UINT level = 0; level < 3; ++level) {
            const UINT size = 4 >> level;
            levels.emplace_back(size * size, 0xFF000000u | (slice << 8) | level);
        }
    }
    for (UINT i = 0; i < 6; ++i) data.push_back({levels[i].data(), (4u >> (i % 3)) * 4, 0});
    D3D11_TEXTURE2D_DESC desc = {4, 4, 3, 2, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                 D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ID3D11Texture2D* source = nullptr;
    ASSERT_EQ(m_device->CreateTexture2D(&desc, data.data(), &source), S_OK);
    keep(source);
    for (UINT sub = 0; sub < 6; ++sub) {
        const std::vector<uint8_t> bytes = read(source, sub);
        EXPECT_EQ(pixel(bytes, 4 >> (sub % 3), 0, 0), levels[sub][0]) << "subresource " << sub;
    }
    // UpdateSubresource into a box of level 1, slice 1.
    const uint32_t patch = 0xFF123456u;
    const D3D11_BOX box = {1, 1, 0, 2, 2, 1};
    m_context->UpdateSubresource(source, D3D11CalcSubresource(1, 1, 3), &box, &patch, 4, 0);
    std::vector<uint8_t> bytes = read(source, 4);
    EXPECT_EQ(pixel(bytes, 2, 1, 1), patch);
    EXPECT_EQ(pixel(bytes, 2, 0, 0), levels[4][0]);
    // A region of slice 1, level 0 copied into a single texture.
    ID3D11Texture2D* single = texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    const D3D11_BOX corner = {0, 0, 0, 2, 2, 1};
    m_context->CopySubresourceRegion(single, 0, 2, 2, 0, source, D3D11CalcSubresource(0, 1, 3), &corner);
    bytes = read(single);
    EXPECT_EQ(pixel(bytes, 4, 3, 3), levels[3][0]);
    EXPECT_EQ(pixel(bytes, 4, 0, 0), 0u);
}

TEST_F(Render, MapReadsATargetTheFrameAfterItWasDrawn) {
    ID3D11Texture2D* target = texture(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(m_device->CreateRenderTargetView(target, nullptr, &view), S_OK);
    keep(view);
    D3D11_TEXTURE2D_DESC desc = {8, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_STAGING, 0,
                                 D3D11_CPU_ACCESS_READ, 0};
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(m_device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
    keep(staging);
    for (int frame = 0; frame < 3; ++frame) {
        const float colour[4] = {frame / 255.0f, 0, 0, 1};
        m_context->ClearRenderTargetView(view, colour);
        if (frame > 0) {
            // Last frame's copy.
            D3D11_MAPPED_SUBRESOURCE mapped{};
            ASSERT_EQ(m_context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
            EXPECT_EQ(static_cast<const uint8_t*>(mapped.pData)[0], frame - 1);
            EXPECT_EQ(mapped.RowPitch, 32u);
            m_context->Unmap(staging, 0);
        }
        m_context->CopyResource(staging, target);
        m_context->Flush();
    }
    // Only what the description allows maps.
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(m_context->Map(target, 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
    EXPECT_EQ(m_context->Map(staging, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), E_INVALIDARG);
}

TEST_F(Render, ResolvesAMultisampledTarget) {
    ID3D11Texture2D* multisampled = texture(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET, 4);
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(m_device->CreateRenderTargetView(multisampled, nullptr, &view), S_OK);
    keep(view);
    const float colour[4] = {0, 1, 0, 1};
    m_context->ClearRenderTargetView(view, colour);
    ID3D11Texture2D* resolved = texture(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    m_context->ResolveSubresource(resolved, 0, multisampled, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(pixel(read(resolved), 8, 5, 5), 0xFF00FF00u);
}

// Bytecode the device cannot verify is refused, as a device refuses it: an
// instruction whose result id is the module's bound (one past its last id)
// would be taken by the translator as a valid id and crash it.
TEST_F(Render, BytecodeThatDoesNotVerifyMakesNoShader) {
    const char* source = "float4 vsMain(float3 p : POSITION) : SV_Position { return float4(p, 1); }";
    std::vector<uint8_t> bytes = compile(source, "vsMain", "vs_4_0");
    ASSERT_GT(bytes.size(), 20u);
    ASSERT_EQ(bytes.size() % 4, 0u);
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    const uint32_t bound = words[3];
    // The first OpTypeVoid (opcode 19): its result id becomes the bound.
    bool changed = false;
    for (size_t at = 5; at < words.size() && !changed;) {
        const uint32_t count = words[at] >> 16;
        if (count == 0) break;
        if ((words[at] & 0xFFFF) == 19 && at + 1 < words.size()) {
            words[at + 1] = bound;
            changed = true;
        }
        at += count;
    }
    ASSERT_TRUE(changed);
    ID3D11VertexShader* made = reinterpret_cast<ID3D11VertexShader*>(1);
    EXPECT_EQ(m_device->CreateVertexShader(words.data(), words.size() * 4, nullptr, &made), E_INVALIDARG);
    EXPECT_EQ(made, nullptr);
}

TEST_F(Render, InvalidDescriptionsCreateNothing) {
    const size_t before = testing::LiveObjectCount();
    const D3D11_BUFFER_DESC buffers[] = {
        {0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0},                              // zero size
        {16, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0},                             // dynamic, no CPU write
        {16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0},        // default with CPU access
        {16, D3D11_USAGE_STAGING, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_READ, 0, 0},         // staging bound
        {16, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0},                           // immutable, no data
        {20, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0},                           // not whole registers
        {16, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 0},  // no stride
        {16, D3D11_USAGE_DYNAMIC, D3D11_BIND_UNORDERED_ACCESS, D3D11_CPU_ACCESS_WRITE, 0, 0},     // dynamic UAV
    };
    for (const D3D11_BUFFER_DESC& d : buffers) {
        ID3D11Buffer* b = reinterpret_cast<ID3D11Buffer*>(1);
        EXPECT_EQ(m_device->CreateBuffer(&d, nullptr, &b), E_INVALIDARG) << d.ByteWidth << " " << d.Usage;
        EXPECT_EQ(b, nullptr);
    }
    const D3D11_TEXTURE2D_DESC textures[] = {
        {0, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0},
        {4, 4, 1, 1, static_cast<DXGI_FORMAT>(250), {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0},
        {4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0},
        {4, 4, 1, 1, DXGI_FORMAT_D24_UNORM_S8_UINT, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0},
        {4, 4, 1, 1, DXGI_FORMAT_BC1_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0},
        {4, 4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0},
        {4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_STAGING, D3D11_BIND_SHADER_RESOURCE,
         D3D11_CPU_ACCESS_READ, 0},
        {4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {4, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0},
        {4, 4, 1, 5, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0,
         D3D11_RESOURCE_MISC_TEXTURECUBE},
    };
    for (const D3D11_TEXTURE2D_DESC& d : textures) {
        ID3D11Texture2D* t = reinterpret_cast<ID3D11Texture2D*>(1);
        EXPECT_EQ(m_device->CreateTexture2D(&d, nullptr, &t), E_INVALIDARG) << d.Format << " " << d.BindFlags;
        EXPECT_EQ(t, nullptr);
    }
    // A view needs the matching bind flag and a format of the family.
    ID3D11Texture2D* plain = texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    ID3D11RenderTargetView* rtv = nullptr;
    EXPECT_EQ(m_device->CreateRenderTargetView(plain, nullptr, &rtv), E_INVALIDARG);
    D3D11_SHADER_RESOURCE_VIEW_DESC srv = {DXGI_FORMAT_R32_FLOAT, D3D11_SRV_DIMENSION_TEXTURE2D, {}};
    srv.Texture2D = {0, 1};
    ID3D11ShaderResourceView* view = nullptr;
    EXPECT_EQ(m_device->CreateShaderResourceView(plain, &srv, &view), E_INVALIDARG);
    m_objects.clear();
    plain->Release();
    EXPECT_EQ(testing::LiveObjectCount(), before);
    // The failure switch refuses a valid creation.
    testing::FailNextCall("CreateBuffer");
    ID3D11Buffer* b = nullptr;
    EXPECT_EQ(m_device->CreateBuffer(&buffers[0], nullptr, &b), E_INVALIDARG);  // validation first
    const D3D11_BUFFER_DESC good = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    EXPECT_EQ(m_device->CreateBuffer(&good, nullptr, &b), E_OUTOFMEMORY);
    EXPECT_EQ(m_device->CreateBuffer(&good, nullptr, &b), S_OK);
    b->Release();
}

#if defined(__SANITIZE_ADDRESS__)
void* volatile g_lost;

// A block of ours, lost on purpose.
__attribute__((noinline)) void LoseABlockOnPurpose() {
    g_lost = std::malloc(4321);
    g_lost = nullptr;
}

// Holds `size` bytes only in the thread storage of `module` from a new
// thread, having steered glibc's allocation of that thread's block (24 bytes,
// from malloc, at the first use) to 16 bytes past a page boundary: there the
// sanitizer takes the allocator's chunk header for glibc's block header and
// scans the garbage range it reads. The thread lives on, blocked on `leave`;
// false when the block landed elsewhere (the thread has then let go and ended).
bool HoldAtTheUnluckyOffset(void* module, size_t size, std::shared_future<void> leave) {
    auto hold = reinterpret_cast<void (*)(size_t)>(dlsym(module, "HoldInThreadStorage"));
    if (hold == nullptr) return false;
    std::promise<bool> landed;
    std::future<bool> result = landed.get_future();
    std::thread holder([&, leave] {
        void* spent[512];
        size_t count = 0;
        uintptr_t previous = 0;
        while (count < 512) {  // blocks of the size class come at a fixed step
            const auto at = reinterpret_cast<uintptr_t>(spent[count++] = std::malloc(24));
            if (previous != 0 && (2 * at - previous) % 4096 == 16) break;
            previous = at;
        }
        hold(size);
        void* block = nullptr;
        dlinfo(module, RTLD_DI_TLS_DATA, &block);
        for (size_t i = 0; i < count; ++i) std::free(spent[i]);
        const bool there = reinterpret_cast<uintptr_t>(block) % 4096 == 16;
        if (!there) hold(0);
        landed.set_value(there);
        if (there) leave.wait();
    });
    const bool there = result.get();
    if (there) {
        holder.detach();
    } else {
        holder.join();
    }
    return there;
}
#endif

// The renderer's process keeps its leak check whole: with Mesa's driver and
// LLVM loaded and drawn with, memory held only in the thread storage of a
// library loaded at run time is no leak, such storage at the offset where the
// sanitizer misreads its bounds does not break the check, and a block our
// own code loses is reported with where it was allocated.
TEST_F(Render, LeakCheckFindsOurLeaksWithTheDriverLoaded) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak check runs in the Sanitize build";
#else
    auto run = [this] {
        const char* source = R"(
float4 vsMain(float2 p : POSITION) : SV_Position { return float4(p, 0.5, 1); }
float4 psMain() : SV_Target { return float4(0, 1, 0, 1); }
)";
        std::vector<uint8_t> vs;
        ID3D11VertexShader* vertexShader = shader<ID3D11VertexShader>(source, "vsMain", "vs_4_0", &vs);
        ID3D11PixelShader* pixelShader = shader<ID3D11PixelShader>(source, "psMain", "ps_4_0");
        const D3D11_INPUT_ELEMENT_DESC element = {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0,
                                                  D3D11_INPUT_PER_VERTEX_DATA, 0};
        ID3D11InputLayout* layout = nullptr;
        if (!vertexShader || !pixelShader || m_device->CreateInputLayout(&element, 1, vs.data(), vs.size(), &layout) != S_OK) {
            std::_Exit(5);
        }
        keep(layout);
        const float triangle[] = {-1, 1, 1, -1, -1, -1};
        ID3D11Buffer* vertices = buffer(D3D11_BIND_VERTEX_BUFFER, triangle, sizeof(triangle));
        ID3D11RenderTargetView* view = nullptr;
        ID3D11Texture2D* target = drawTarget(4, &view);
        const UINT stride = 8, offset = 0;
        m_context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
        m_context->IASetInputLayout(layout);
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_context->VSSetShader(vertexShader, nullptr, 0);
        m_context->PSSetShader(pixelShader, nullptr, 0);
        m_context->Draw(3, 0);
        if (pixel(read(target), 4, 0, 3) != 0xFF00FF00u) std::_Exit(5);

        void* module = dlopen(ZODIV_THREAD_STORAGE_MODULE, RTLD_NOW);
        std::promise<void> leave;
        const std::shared_future<void> left = leave.get_future().share();
        bool there = false;
        for (int attempt = 0; module != nullptr && attempt < 8 && !there; ++attempt) {
            there = HoldAtTheUnluckyOffset(module, 4242, left);
        }
        if (!there) std::_Exit(6);
        if (__lsan_do_recoverable_leak_check() != 0) std::_Exit(2);
        LoseABlockOnPurpose();
        std::_Exit(__lsan_do_recoverable_leak_check() != 0 ? 3 : 4);
    };
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(3), "Direct leak of 4321 byte.*LoseABlockOnPurpose");
    GTEST_FLAG_SET(death_test_style, savedStyle);
#endif
}

TEST(Compiler, CompilesAPairAndReportsErrorsAsText) {
    const char* source = kSceneSource;
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    ASSERT_EQ(D3DCompile(source, std::strlen(source), "scene.hlsl", nullptr, nullptr, "vsMain", "vs_4_0",
                         D3DCOMPILE_DEBUG | D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &errors),
              S_OK);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->GetBufferSize() % 4, 0u);
    EXPECT_EQ(*static_cast<const uint32_t*>(code->GetBufferPointer()), 0x07230203u);  // SPIR-V
    code->Release();
    if (errors) errors->Release();
    ASSERT_EQ(D3DCompile(source, std::strlen(source), "scene.hlsl", nullptr, nullptr, "psMain", "ps_4_0", 0, 0, &code,
                         nullptr),
              S_OK);
    code->Release();

    const char* broken = "float4 psMain() : SV_Target { return float4(1, 1 1); }";
    EXPECT_EQ(D3DCompile(broken, std::strlen(broken), "broken.hlsl", nullptr, nullptr, "psMain", "ps_4_0", 0, 0, &code,
                         &errors),
              E_FAIL);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    const std::string text(static_cast<const char*>(errors->GetBufferPointer()));
    EXPECT_NE(text.find("broken.hlsl"), std::string::npos) << text;
    errors->Release();
    EXPECT_EQ(D3DCompile(broken, std::strlen(broken), nullptr, nullptr, nullptr, "psMain", "hs_5_0", 0, 0, &code,
                         nullptr),
              E_INVALIDARG);
    EXPECT_EQ(testing::LiveObjectCount(), 0u);
}

}  // namespace
