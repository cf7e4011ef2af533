// The sample scene's lit effect on the device: a shadow map drawn with the
// depth programs, then a ground lit through it, its values placed where
// LitEffectLayout.h says. A caster hovering over the ground must darken
// exactly the ground below it, for the plain and the skinned variant.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "LitEffectLayout.h"
#include "LitPrograms.h"
#include "d3d11/D3D11Device.h"

namespace {

using namespace platform::d3d11;
using sampleeffects::LIT_EFFECT_CONSTANT_BUFFER_SIZE;
using sampleeffects::LIT_EFFECT_VALUES;

constexpr UINT SIZE = 32;           // target and shadow map, pixels
constexpr float BIAS = 0.001f;      // depth bias of the shadow transform
constexpr uint8_t LIT = 255;        // ambient 0.25 + light 0.75
constexpr uint8_t SHADOWED = 64;    // ambient alone

// One vertex of every program's input: position, normal, uv, bone weights
// and bone indices, interleaved.
struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
    float weights[4];
    uint8_t bones[4];
};

// A square at height y over x, z in -h..h, its normal up.
std::vector<Vertex> Square(float y, float h) {
    const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    std::vector<Vertex> out;
    for (int i : {0, 1, 2, 0, 2, 3}) {
        out.push_back({{corners[i][0], y, corners[i][1]}, {0, 1, 0}, {0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}});
    }
    return out;
}

// Rows of 4 x 4 matrices, as the pass's locations place them (transposed).
using Rows = std::vector<float>;

// The camera and the light both look straight down. The camera sees x and z
// in -4..4 over the whole target (x to the right, z downward on screen).
const Rows CAMERA = {0.25f, 0, 0, 0, 0, 0, -0.25f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 1};
// The light's clip space: x and z in -5..5, depth 0 at height 10, 1 at -1.
const Rows LIGHT_CLIP = {0.2f, 0, 0, 0, 0, 0, -0.2f, 0, 0, -1.0f / 11, 0, 10.0f / 11, 0, 0, 0, 1};
// The same to shadow-map coordinates: u, v in 0..1, v downward, biased depth.
const Rows LIGHT_MAP = {0.1f, 0, 0, 0.5f, 0, 0, 0.1f, 0.5f, 0, -1.0f / 11, 0, 10.0f / 11 - BIAS, 0, 0, 0, 1};
// A transform under which nothing is ever in shadow (depth -1).
const Rows NEVER = {0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 0, 0, -1, 0, 0, 0, 1};
const Rows IDENTITY3 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

class LitEffect : public ::testing::Test {
protected:
    void SetUp() override {
        platform::d3d11::testing::ResetDevices();
        m_live = platform::d3d11::testing::LiveObjectCount();
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    &m_device, nullptr, &m_context),
                  S_OK);
        m_constants.assign(LIT_EFFECT_CONSTANT_BUFFER_SIZE / 4, 0.0f);
    }
    void TearDown() override {
        for (IUnknown* object : m_objects) object->Release();
        m_context->Release();
        m_device->Release();
        EXPECT_EQ(platform::d3d11::testing::LiveObjectCount(), m_live);
    }
    template <typename T>
    T* keep(T* object) {
        EXPECT_NE(object, nullptr);
        if (object) m_objects.push_back(object);
        return object;
    }

    // The value's place in the programs' constant buffer.
    void set(const char* name, const std::vector<float>& values) {
        for (const auto& value : LIT_EFFECT_VALUES) {
            if (std::strcmp(value.name, name) != 0) continue;
            ASSERT_LE(value.location + 4 * values.size(), LIT_EFFECT_CONSTANT_BUFFER_SIZE) << name;
            std::memcpy(&m_constants[value.location / 4], values.data(), 4 * values.size());
            return;
        }
        FAIL() << name;
    }

    ID3D11Buffer* buffer(UINT bind, const void* data, UINT size) {
        D3D11_BUFFER_DESC d = {size, D3D11_USAGE_DEFAULT, bind, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA init = {data, 0, 0};
        ID3D11Buffer* b = nullptr;
        EXPECT_EQ(m_device->CreateBuffer(&d, &init, &b), S_OK);
        return keep(b);
    }

    void programs(const uint8_t* vs, uint32_t vsSize, const uint8_t* ps, uint32_t psSize) {
        ID3D11VertexShader* vertex = nullptr;
        ID3D11PixelShader* pixel = nullptr;
        ASSERT_EQ(m_device->CreateVertexShader(vs, vsSize, nullptr, &vertex), S_OK);
        ASSERT_EQ(m_device->CreatePixelShader(ps, psSize, nullptr, &pixel), S_OK);
        keep(vertex);
        keep(pixel);
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"BLENDWEIGHT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"BLENDINDICES", 0, DXGI_FORMAT_R8G8B8A8_UINT, 0, 48, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        ID3D11InputLayout* layout = nullptr;
        ASSERT_EQ(m_device->CreateInputLayout(elements, 5, vs, vsSize, &layout), S_OK);
        keep(layout);
        m_context->IASetInputLayout(layout);
        m_context->VSSetShader(vertex, nullptr, 0);
        m_context->PSSetShader(pixel, nullptr, 0);
    }

    // The constants as they stand, then the triangles.
    void draw(const std::vector<Vertex>& vertices) {
        ID3D11Buffer* constants = buffer(D3D11_BIND_CONSTANT_BUFFER, m_constants.data(), LIT_EFFECT_CONSTANT_BUFFER_SIZE);
        m_context->VSSetConstantBuffers(0, 1, &constants);
        m_context->PSSetConstantBuffers(0, 1, &constants);
        ID3D11Buffer* data = buffer(D3D11_BIND_VERTEX_BUFFER, vertices.data(), UINT(vertices.size() * sizeof(Vertex)));
        const UINT stride = sizeof(Vertex), offset = 0;
        m_context->IASetVertexBuffers(0, 1, &data, &stride, &offset);
        m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_context->Draw(UINT(vertices.size()), 0);
    }

    // Direct3D's viewport: its top edge counted from the top.
    void viewport(float x = 0, float top = 0, float width = SIZE, float height = SIZE) {
        D3D11_VIEWPORT v = {x, top, width, height, 0, 1};
        m_context->RSSetViewports(1, &v);
        D3D11_RASTERIZER_DESC r = {};
        r.FillMode = D3D11_FILL_SOLID;
        r.CullMode = D3D11_CULL_NONE;
        r.DepthClipEnable = 1;
        ID3D11RasterizerState* state = nullptr;
        ASSERT_EQ(m_device->CreateRasterizerState(&r, &state), S_OK);
        keep(state);
        m_context->RSSetState(state);
    }

    // A cleared shadow map, bound as the depth target; it serves as both split maps.
    void shadowMap(UINT size) {
        D3D11_TEXTURE2D_DESC d = {size, size, 1, 1, DXGI_FORMAT_R24G8_TYPELESS, {1, 0}, D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE, 0, 0};
        ID3D11Texture2D* map = nullptr;
        ASSERT_EQ(m_device->CreateTexture2D(&d, nullptr, &map), S_OK);
        keep(map);
        D3D11_DEPTH_STENCIL_VIEW_DESC dsv = {};
        dsv.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
        dsv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
        ID3D11DepthStencilView* depthView = nullptr;
        ASSERT_EQ(m_device->CreateDepthStencilView(map, &dsv, &depthView), S_OK);
        keep(depthView);
        D3D11_SHADER_RESOURCE_VIEW_DESC srv = {};
        srv.Format = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
        srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        srv.Texture2D.MipLevels = 1;
        ASSERT_EQ(m_device->CreateShaderResourceView(map, &srv, &m_shadowView), S_OK);
        keep(m_shadowView);

        m_context->OMSetRenderTargets(0, nullptr, depthView);
        m_context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
    }

    // The shadow map with the caster drawn into it.
    void shadowPass(bool skinned, const std::vector<Vertex>& caster) {
        shadowMap(SIZE);
        viewport();
        if (skinned) {
            programs(littest::g_depthSkinnedVS, littest::g_depthSkinnedVSSize, littest::g_depthPS,
                     littest::g_depthPSSize);
        } else {
            programs(littest::g_depthVS, littest::g_depthVSSize, littest::g_depthPS, littest::g_depthPSSize);
        }
        set("modelviewproj", LIGHT_CLIP);  // the split's camera
        set("viewprojection", LIGHT_CLIP);
        draw(caster);
        m_context->OMSetRenderTargets(0, nullptr, nullptr);
    }

    // The ground, lit through the shadow maps; its pixels.
    std::vector<uint8_t> mainPass(bool skinned, const std::vector<Vertex>& ground) {
        D3D11_TEXTURE2D_DESC d = {SIZE, SIZE, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_RENDER_TARGET, 0, 0};
        ID3D11Texture2D* target = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&d, nullptr, &target), S_OK);
        keep(target);
        ID3D11RenderTargetView* view = nullptr;
        EXPECT_EQ(m_device->CreateRenderTargetView(target, nullptr, &view), S_OK);
        keep(view);
        const float clear[4] = {0, 0, 0, 0};
        m_context->ClearRenderTargetView(view, clear);
        m_context->OMSetRenderTargets(1, &view, nullptr);
        viewport();

        const uint32_t white = 0xFFFFFFFFu;
        D3D11_TEXTURE2D_DESC t = {1, 1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_IMMUTABLE,
                                  D3D11_BIND_SHADER_RESOURCE, 0, 0};
        D3D11_SUBRESOURCE_DATA texels = {&white, 4, 0};
        ID3D11Texture2D* picture = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&t, &texels, &picture), S_OK);
        keep(picture);
        ID3D11ShaderResourceView* pictureView = nullptr;
        EXPECT_EQ(m_device->CreateShaderResourceView(picture, nullptr, &pictureView), S_OK);
        keep(pictureView);
        D3D11_SAMPLER_DESC s = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP,
                                D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1,
                                D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0, D3D11_FLOAT32_MAX};
        ID3D11SamplerState* sampler = nullptr;
        EXPECT_EQ(m_device->CreateSamplerState(&s, &sampler), S_OK);
        keep(sampler);
        ID3D11ShaderResourceView* views[5] = {pictureView, m_shadowView, m_shadowView, m_shadowView, m_shadowView};
        m_context->PSSetShaderResources(0, 5, views);
        m_context->PSSetSamplers(0, 1, &sampler);

        if (skinned) {
            programs(littest::g_litSkinnedVS, littest::g_litSkinnedVSSize, littest::g_litPS, littest::g_litPSSize);
        } else {
            programs(littest::g_litVS, littest::g_litVSSize, littest::g_litPS, littest::g_litPSSize);
        }
        set("globalAmbientColor", {0.25f, 0.25f, 0.25f, 1});
        set("MaterialColour", {1, 1, 1, 1});
        set("lightDirectionWS", {0, 1, 0, 0});
        set("lightColorIntensity", {0.75f, 0.75f, 0.75f, 1});
        set("shadowSplitDistances", {50, 100, 150, 200});
        set("modelviewproj", CAMERA);
        set("viewprojection", CAMERA);
        set("model", IDENTITY3);
        set("modeli", IDENTITY3);
        draw(ground);

        ID3D11ShaderResourceView* none[5] = {};
        m_context->PSSetShaderResources(0, 5, none);
        d.Usage = D3D11_USAGE_STAGING;
        d.BindFlags = 0;
        d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&d, nullptr, &staging), S_OK);
        keep(staging);
        m_context->CopyResource(staging, target);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_EQ(m_context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        std::vector<uint8_t> pixels(SIZE * SIZE);
        for (UINT y = 0; y < SIZE; ++y) {
            for (UINT x = 0; x < SIZE; ++x) pixels[y * SIZE + x] = static_cast<uint8_t*>(mapped.pData)[y * mapped.RowPitch + 4 * x];
        }
        m_context->Unmap(staging, 0);
        return pixels;
    }

    // Red of the pixel over world (x, z).
    static int At(const std::vector<uint8_t>& pixels, float x, float z) {
        const int column = int((x + 4.0f) / 8.0f * SIZE), row = int((z + 4.0f) / 8.0f * SIZE);
        return pixels[row * SIZE + column];
    }

    ID3D11Device* m_device = nullptr;
    ID3D11DeviceContext* m_context = nullptr;
    ID3D11ShaderResourceView* m_shadowView = nullptr;
    std::vector<IUnknown*> m_objects;
    std::vector<float> m_constants;
    size_t m_live = 0;
};

// The caster covers x, z in -1..1 at height 2; the ground x, z in -4..4.
TEST_F(LitEffect, TheCasterShadowsTheGroundBelowIt) {
    shadowPass(false, Square(2.0f, 1.0f));
    // Near the camera: split 0 reads the map.
    set("modelview", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, -5});
    Rows transforms = LIGHT_MAP;
    transforms.insert(transforms.end(), NEVER.begin(), NEVER.end());
    set("shadowTransformSplit0", transforms);
    std::vector<uint8_t> pixels = mainPass(false, Square(0.0f, 4.0f));
    struct Probe {
        float x, z;
        int red;
    };
    const Probe probes[] = {{0, 0, SHADOWED}, {0.8f, -0.8f, SHADOWED}, {-0.8f, 0.8f, SHADOWED},
                            {1.5f, 0, LIT},   {0, -1.5f, LIT},         {-3.5f, 3.5f, LIT}};
    for (const Probe& p : probes) EXPECT_NEAR(At(pixels, p.x, p.z), p.red, 2) << p.x << " " << p.z;

    // Farther away: split 1's transform is the one read.
    set("modelview", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, -60});
    transforms = NEVER;
    transforms.insert(transforms.end(), LIGHT_MAP.begin(), LIGHT_MAP.end());
    set("shadowTransformSplit0", transforms);
    pixels = mainPass(false, Square(0.0f, 4.0f));
    EXPECT_NEAR(At(pixels, 0, 0), SHADOWED, 2);
    EXPECT_NEAR(At(pixels, 2, 2), LIT, 2);

    // Beyond the last split nothing is shadowed.
    set("modelview", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, -300});
    pixels = mainPass(false, Square(0.0f, 4.0f));
    EXPECT_NEAR(At(pixels, 0, 0), LIT, 2);
}

// The skinned programs place both through bone 0: the caster is lifted to
// height 2, the ground is moved 2 to the right.
TEST_F(LitEffect, SkinnedVariantsPlaceVerticesByTheirBones) {
    set("boneTransforms", {1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1, 0});
    shadowPass(true, Square(0.0f, 1.0f));
    set("boneTransforms", {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0});
    set("view", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, -5, 0, 0, 0, 1});
    Rows transforms = LIGHT_MAP;
    transforms.insert(transforms.end(), NEVER.begin(), NEVER.end());
    set("shadowTransformSplit0", transforms);
    const std::vector<uint8_t> pixels = mainPass(true, Square(0.0f, 4.0f));
    EXPECT_NEAR(At(pixels, 0, 0), SHADOWED, 2);
    EXPECT_NEAR(At(pixels, 1.5f, 0), LIT, 2);
    EXPECT_EQ(At(pixels, -3.0f, 0), 0);  // the ground moved away from here
    EXPECT_NEAR(At(pixels, 3.5f, 0), LIT, 2);
}

// A combined caster's splits share one map in tiles. Split i of three takes
// column i % 2 and row i / 2 of a 2 x 2 tiling, rows counted from the bottom
// as viewports are; its transform is squeezed into its tile by T: u / 2 plus
// the tile's left edge, v / 2 plus its top edge ((H - h b - h) / H, v
// counted from the top). Split 2's tile (top left) holds the caster over the
// middle, split 0's (bottom left) one over x 2..3, z -1..1.
TEST_F(LitEffect, TiledSplitsReadOnlyTheirOwnTile) {
    constexpr float MAP = 64, TILE = 32;
    shadowMap(UINT(MAP));
    programs(littest::g_depthVS, littest::g_depthVSSize, littest::g_depthPS, littest::g_depthPSSize);
    set("modelviewproj", LIGHT_CLIP);
    struct Tile {
        float column, row;  // a, b
    };
    auto top = [&](const Tile& t) { return MAP - TILE * t.row - TILE; };  // the back end's viewport placement
    const Tile split0{0, 0}, split2{0, 1};
    viewport(TILE * split2.column, top(split2), TILE, TILE);
    draw(Square(2.0f, 1.0f));
    std::vector<Vertex> offside = Square(2.0f, 1.0f);
    for (Vertex& v : offside) v.position[0] = v.position[0] * 0.5f + 2.5f;
    viewport(TILE * split0.column, top(split0), TILE, TILE);
    draw(offside);
    m_context->OMSetRenderTargets(0, nullptr, nullptr);

    // T x LIGHT_MAP by rows: rows 0 and 1 halved, plus the tile's edge times row 3.
    auto tiled = [&](const Tile& t) {
        Rows rows = LIGHT_MAP;
        const float u = TILE * t.column / MAP, v = (MAP - TILE * t.row - TILE) / MAP;
        for (int k = 0; k < 4; ++k) {
            rows[k] = 0.5f * LIGHT_MAP[k] + u * LIGHT_MAP[12 + k];
            rows[4 + k] = 0.5f * LIGHT_MAP[4 + k] + v * LIGHT_MAP[12 + k];
        }
        rows.insert(rows.end(), NEVER.begin(), NEVER.end());
        return rows;
    };
    set("modelview", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, -5});
    set("shadowTransformSplit0", tiled(split2));
    std::vector<uint8_t> pixels = mainPass(false, Square(0.0f, 4.0f));
    EXPECT_NEAR(At(pixels, 0, 0), SHADOWED, 2);
    EXPECT_NEAR(At(pixels, 2.5f, 0), LIT, 2);
    set("shadowTransformSplit0", tiled(split0));
    pixels = mainPass(false, Square(0.0f, 4.0f));
    EXPECT_NEAR(At(pixels, 0, 0), LIT, 2);
    EXPECT_NEAR(At(pixels, 2.5f, 0), SHADOWED, 2);
}

}  // namespace
