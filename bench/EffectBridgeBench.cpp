// 500 live effect instances drawn each frame through the effect manager's
// device bridge (update, geometry built into each instance's dynamic buffer,
// draw commands turned into kit device calls), beside the same particle
// quads submitted straight to the render interface's device from a render
// callback (the quads built on the CPU into one buffer per instance, one
// program, one indexed draw per instance). Each frame records the callback,
// lets the render thread play it and waits, so the time is the whole frame.
// Every instance keeps eight textured quads alive.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "BisManager.h"
#include "CCatAssetManager.h"
#include "EffectKitWriter.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "PackageWriter.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Scene/ZodivCamera.h"
#include "TLoadCatAsset.h"
#include "ZodivMemory.h"
#include "ZodivTask.h"
#include "d3d11/D3D11Device.h"
#include "d3d11/D3DCompiler.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
namespace d3d = platform::d3d11;
namespace kit = platform::effectkit;
namespace w32 = platform::win32;

// Both benchmarks report items as iterations times this, so a rate is instances per second. Place
// lays the instances out 25 to a row, which makes 20 rows of 500.
constexpr int32_t kInstances = 500;
// Drives both sides: it is the particle lifetime in frames in writePackages, and the size of the
// index and vertex buffers and the loop count in the direct path. Changing it keeps the two
// workloads equal.
constexpr int32_t kQuads = 8;  // alive per instance: one born a frame, living eight
constexpr int kWidth = 256;
constexpr int kHeight = 144;

// The peer's programs: the same vertices, placed and textured.
const char kDirectSource[] = R"(cbuffer Camera : register(b0) { float4 viewProjection[4]; };
Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);
struct PixelIn { float4 position : SV_Position; float4 colour : COLOR0; float2 uv : TEXCOORD0; };
PixelIn vsMain(float3 position : POSITION, float4 colour : COLOR, float2 uv : TEXCOORD0, float4 extra : TEXCOORD2) {
    PixelIn o;
    float4 p = float4(position, 1.0);
    o.position = float4(dot(viewProjection[0], p), dot(viewProjection[1], p), dot(viewProjection[2], p),
                        dot(viewProjection[3], p));
    o.colour = colour;
    o.uv = uv;
    return o;
}
float4 psMain(PixelIn i) : SV_Target { return texture0.Sample(sampler0, i.uv) * i.colour; }
)";

// One vertex is 12 + 4 + 8 + 16 = 40 bytes, so the fields start at bytes 0, 12, 16 and 24. The
// input layout in makeDirect repeats those offsets as literals and has to change with this struct.
// The assert below keeps the size equal to the kit's vertex, so both sides move the same number of
// bytes.
struct DirectVertex {
    float position[3];
    uint8_t colour[4];
    float uv[2];
    float extra[4];
};
static_assert(sizeof(DirectVertex) == kit::kTexturedVertexBytes);

// Takes the pointer by reference and nulls it after releasing, so a second call does nothing. The
// destructor depends on the null test, because a rig whose setup stopped half way still has null
// members.
template <class T>
void Release(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// A parent that records its loaders' events.
class Recorder : public vor::zodiv::ZodivTask {
public:
    int32_t Init() override { return 1; }
    int32_t Update() override { return 1; }
    // Keeps the codes in order of arrival, repeats included. startManager uses the length of the
    // list as its count of finished loads.
    int32_t OnEvent(vor::TaskEventCode code) override {
        m_events.push_back(code);
        return 1;
    }
    std::vector<vor::TaskEventCode> m_events;
};

// Owns all that the two benchmarks share: window, ring memory, renderer, effect manager contents
// and the peer's device objects. Setup runs in the constructor and stops at the first failure, and
// m_ready turns true only when all of it has succeeded. A benchmark has to test m_ready before
// calling frame.
struct Rig {
    w32::HWND m_window = nullptr;
    void* m_rings = nullptr;
    PRenderer m_renderer;
    PCameraPerspective m_camera;
    std::filesystem::path m_dir;
    bool m_ready = false;
    // Holds the message for the step in progress. The constructor changes it before a step starts,
    // so an early return leaves the right text for SkipWithError.
    const char* m_error = "no engine";
    int32_t m_frame = 0;

    // The peer's device objects.
    d3d::ID3D11VertexShader* m_vertexShader = nullptr;
    d3d::ID3D11PixelShader* m_pixelShader = nullptr;
    d3d::ID3D11InputLayout* m_layout = nullptr;
    d3d::ID3D11Buffer* m_constants = nullptr;
    d3d::ID3D11Buffer* m_indices = nullptr;
    std::vector<d3d::ID3D11Buffer*> m_buffers;
    d3d::ID3D11Texture2D* m_texture = nullptr;
    d3d::ID3D11ShaderResourceView* m_view = nullptr;
    d3d::ID3D11SamplerState* m_sampler = nullptr;
    d3d::ID3D11BlendState* m_blend = nullptr;
    d3d::ID3D11DepthStencilState* m_depth = nullptr;
    d3d::ID3D11RasterizerState* m_rasterizer = nullptr;

    Rig() {
        if (InitializeEngine() != PE_NOERR) return;
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "EffectBridgeBench";
        w32::RegisterClassExA(&windowClass);
        // The style has no WS_VISIBLE, so the window stays hidden. It is there to give the render
        // interface a window to start from.
        m_window = w32::CreateWindowExA(0, "EffectBridgeBench", "", w32::WS_POPUP, 0, 0, kWidth, kHeight, nullptr,
                                        nullptr, nullptr, nullptr);
        PRenderWindowDescription description;
        description.m_window = m_window;
        m_error = "no device";
        if (PRenderInterface::GetInstance().initializeFromWindow(&description) != PE_NOERR) return;
        if (PRenderThread::GetInstance().initialize() != PE_NOERR) return;
        // One block serves both rings: 1048576 + 524288 = 1572864 bytes. The three numbers have to
        // change together. The rig owns the block and frees it after the renderer has ended.
        m_rings = AllocateAlignedMemory(1572864, 16);
        if (m_renderer.initializeRings(m_rings, 1048576, 524288) != PE_NOERR) return;
        // The aspect is 256 / 144, about 1.78, and has to be set before the projection is computed
        // from it. The camera is not moved again, so both benchmarks draw from the same view.
        m_camera.m_aspect = float(kWidth) / float(kHeight);
        m_camera.updateProjectionMatrix();
        m_camera.updateViewMatrices();
        m_error = "effect packages not written";
        // Has to come before startManager, whose loads look up the packages through the name table
        // filled here.
        if (!writePackages()) return;
        m_error = "effects not started";
        if (!startManager()) return;
        m_error = "the direct programs not made";
        if (!makeDirect()) return;
        m_ready = true;
    }

    // Waits for the render thread first, so no recorded callback still reads the manager or the
    // buffers while they go. The device objects are released next, while the device is still
    // there, and the ring memory only once the renderer that uses it has ended.
    ~Rig() {
        m_renderer.waitForRenderThread();
        CBisManager::Destroy();
        {
            // The scope ends the lock before the renderer and the render thread are shut down
            // below.
            PRenderContextLock lock;
            for (auto*& buffer : m_buffers) Release(buffer);
            Release(m_vertexShader);
            Release(m_pixelShader);
            Release(m_layout);
            Release(m_constants);
            Release(m_indices);
            Release(m_view);
            Release(m_texture);
            Release(m_sampler);
            Release(m_blend);
            Release(m_depth);
            Release(m_rasterizer);
        }
        m_renderer.terminate();
        FreeMemory(m_rings);
        PRenderThread::GetInstance().terminate();
        PRenderInterface::GetInstance().terminate();
        FnameTable::Free();
        std::error_code ignored;
        // The path is empty when setup stopped before writePackages, and then there is nothing to
        // delete. The error code overload keeps a failed delete from throwing out of a destructor.
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
    }

    bool writePackages() {
        // The process id in the name keeps two runs at the same time from writing over each
        // other's packages.
        m_dir = std::filesystem::temp_directory_path() / ("effect_bridge_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        zodivtools::FnameWriter table;
        bool written = true;
        // The flag is sticky: after one failed write the && skips the later writes, though their
        // names still go into the table. The function then returns false without parsing that
        // table.
        auto add = [&](const zodivtools::PackageWriter& package, const char* file, const char* name, const char* type) {
            const std::string path = (m_dir / file).string();
            written = written && zodivtools::WriteBytes(path, package.write({}));
            table.add("SYSTEM", name, type, path);
        };
        kit::EffectDescription effect;
        effect.name = "bench_fx";
        kit::NodeDescription node;
        node.texture = "spot";
        // One particle is born each frame and lives kQuads frames, so the count settles at eight.
        // The sizes 0.3 and 0.1 and the upward speed 0.02 reappear as literals in DrawDirect, and
        // the two places have to agree for the quads to match.
        node.emitFrames = kit::kMaxFrames;
        node.particleFrames = kQuads;
        node.particlesPerFrame = 1;
        node.startSize = 0.3f;
        node.endSize = 0.1f;
        node.velocity[1] = 0.02f;
        node.flags = kit::NODE_TWO_SIDED;
        effect.nodes = {node};
        zodivtools::PackageWriter resident;
        resident.addFile(9, tools::effectkit::WriteEffectDescription(effect), "bench_fx");
        add(resident, "resident.cat", "Bishamon", "resident");
        zodivtools::PackageWriter disposable;
        // The same 16 x 16 size and texel value as the texture made in makeDirect, so both sides
        // sample equal content.
        disposable.addFile(8, tools::effectkit::WriteSolidTexture(16, 16, 0xC0FFFFFFu), "spot");
        add(disposable, "disposable.cat", "Bishamon", "disposable");
        zodivtools::PackageWriter shader;
        tools::effectkit::AddKitPrograms(
            [&shader](int32_t type, const std::vector<uint8_t>& bytes) { shader.addFile(type, bytes); });
        add(shader, "shader.cat", "Bishamon", "shader");
        const std::vector<uint8_t> bytes = table.write();
        // Empties the table before parsing, so that only the names added above can be found.
        FnameTable::Clear();
        return written && FnameTable::Parse(bytes.data(), bytes.size(), "bench.fnm") == PE_NOERR;
    }

    // Loads the three packages through child tasks of a temporary root, starts every instance and
    // then runs the effects until they are full. Returns false on a missing manager, a failed or
    // late load, or a refused instance.
    bool startManager() {
        CBisManager::Create();
        if (CBisManager::GetInstance() == nullptr) return false;
        auto* root = new Recorder;
        for (int32_t kind : {0, 1, 4}) root->AddChild(CBisManager::LoadPackage(kind, kind));
        // The loaders read on worker threads.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Steps the root until three events have come in or a minute has passed. Yielding between
        // steps leaves processor time for the workers, and the deadline stops a lost event from
        // hanging the benchmark.
        while (root->m_events.size() < 3 && std::chrono::steady_clock::now() < giveUp) {
            root->RunRoot(1.0f / 60.0f);
            std::this_thread::yield();
        }
        bool loaded = root->m_events.size() == 3;
        // Goes through every event even after a failure, so each package that did load is still
        // finished. One negative code is enough to make the whole start fail.
        for (vor::TaskEventCode code : root->m_events) {
            loaded = loaded && code >= 0;
            if (code >= 0) CBisManager::FinishPackage(code);
        }
        // Deleted before the result is tested, so the failing path frees it too.
        delete root;
        if (!loaded) return false;
        for (int32_t i = 0; i < kInstances; ++i) {
            const std::array<float, 16> place = Place(i);
            if (CBisManager::Play("bench_fx", place.data()) == 0) return false;
        }
        // Past the first frames every instance keeps eight quads alive.
        CBisManager::SetTimeStep(1.0f / 60.0f, 1.0f / 60.0f);
        // Nine updates with one birth in each: by the eighth, eight particles exist, and from then
        // on each birth is matched by a death. Timing therefore starts on a full load and not on a
        // growing one.
        for (int i = 0; i < kQuads + 1; ++i) CBisManager::Update(1.0f / 60.0f);
        return true;
    }

    // Builds a translation matrix with the offset in elements 12 to 14. Instance 0 lands at (-4.8,
    // -2.4, -8) and instance 499, in column 24 and row 19, at (4.8, 2.35, -8). DrawDirect calls it
    // again for each instance, so both sides use the same places.
    static std::array<float, 16> Place(int32_t i) {
        const float x = float(i % 25) * 0.4f - 4.8f, y = float(i / 25) * 0.25f - 2.4f;
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, -8.0f, 1};
    }

    // Makes the peer's device objects under the context lock. Each creation is joined to the flag
    // with &&, so after one failure the rest are skipped and their pointers stay null, which the
    // destructor accepts.
    bool makeDirect() {
        PRenderContextLock lock;
        d3d::ID3D11Device* device = PRenderInterface::GetInstance().getDevice();
        d3d::ID3DBlob* vertexCode = nullptr;
        d3d::ID3DBlob* pixelCode = nullptr;
        // The size leaves out the literal's closing zero byte, which is not part of the shader
        // text.
        d3d::D3DCompile(kDirectSource, sizeof(kDirectSource) - 1, nullptr, nullptr, nullptr, "vsMain", "vs_5_0", 0, 0,
                        &vertexCode, nullptr);
        d3d::D3DCompile(kDirectSource, sizeof(kDirectSource) - 1, nullptr, nullptr, nullptr, "psMain", "ps_5_0", 0, 0,
                        &pixelCode, nullptr);
        if (vertexCode == nullptr || pixelCode == nullptr) return false;
        const d3d::D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, d3d::DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, d3d::D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, d3d::DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, d3d::D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, d3d::DXGI_FORMAT_R32G32_FLOAT, 0, 16, d3d::D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 2, d3d::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 24, d3d::D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        bool made =
            device->CreateVertexShader(vertexCode->GetBufferPointer(), vertexCode->GetBufferSize(), nullptr,
                                       &m_vertexShader) == d3d::S_OK &&
            device->CreatePixelShader(pixelCode->GetBufferPointer(), pixelCode->GetBufferSize(), nullptr,
                                      &m_pixelShader) == d3d::S_OK &&
            device->CreateInputLayout(elements, 4, vertexCode->GetBufferPointer(), vertexCode->GetBufferSize(),
                                      &m_layout) == d3d::S_OK;
        // The code blobs can go only after the input layout is made, because the layout is checked
        // against the vertex program's input signature.
        vertexCode->Release();
        pixelCode->Release();
        d3d::D3D11_BUFFER_DESC desc{64, d3d::D3D11_USAGE_DEFAULT, d3d::D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        made = made && device->CreateBuffer(&desc, nullptr, &m_constants) == d3d::S_OK;
        std::vector<uint16_t> indices;
        // Each quad has four vertices and two triangles that share the edge 1-2. Quad 1 gives 4,
        // 5, 6, 6, 5, 7, and eight quads give 48 indices. DrawDirect has to write its corners in
        // the order this assumes.
        for (uint16_t q = 0; q < kQuads; ++q) {
            for (uint16_t k : {0, 1, 2, 2, 1, 3}) indices.push_back(uint16_t(4 * q + k));
        }
        desc = {uint32_t(indices.size() * 2), d3d::D3D11_USAGE_IMMUTABLE, d3d::D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
        const d3d::D3D11_SUBRESOURCE_DATA indexData{indices.data(), 0, 0};
        made = made && device->CreateBuffer(&desc, &indexData, &m_indices) == d3d::S_OK;
        // 8 x 4 x 40 = 1280 bytes for each instance. Dynamic usage with CPU write access is what
        // allows the discard mapping in DrawDirect.
        desc = {uint32_t(kQuads * 4 * sizeof(DirectVertex)), d3d::D3D11_USAGE_DYNAMIC, d3d::D3D11_BIND_VERTEX_BUFFER,
                d3d::D3D11_CPU_ACCESS_WRITE, 0, 0};
        m_buffers.assign(kInstances, nullptr);
        for (auto*& buffer : m_buffers) made = made && device->CreateBuffer(&desc, nullptr, &buffer) == d3d::S_OK;
        // Stored as the bytes FF FF FF C0, so white with an alpha of 192 / 255, about 0.75. The
        // row pitch of 64 below is 16 texels of four bytes.
        std::vector<uint32_t> texels(16 * 16, 0xC0FFFFFFu);
        const d3d::D3D11_TEXTURE2D_DESC textureDesc = {16, 16, 1, 1, d3d::DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                                                      d3d::D3D11_USAGE_IMMUTABLE, d3d::D3D11_BIND_SHADER_RESOURCE, 0, 0};
        const d3d::D3D11_SUBRESOURCE_DATA texelData{texels.data(), 64, 0};
        made = made && device->CreateTexture2D(&textureDesc, &texelData, &m_texture) == d3d::S_OK &&
               device->CreateShaderResourceView(m_texture, nullptr, &m_view) == d3d::S_OK;
        const d3d::D3D11_SAMPLER_DESC sampler = {d3d::D3D11_FILTER_MIN_MAG_MIP_LINEAR, d3d::D3D11_TEXTURE_ADDRESS_WRAP,
                                                 d3d::D3D11_TEXTURE_ADDRESS_WRAP, d3d::D3D11_TEXTURE_ADDRESS_WRAP, 0.0f, 1,
                                                 d3d::D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0.0f, 1000.0f};
        made = made && device->CreateSamplerState(&sampler, &m_sampler) == d3d::S_OK;
        d3d::D3D11_BLEND_DESC blend{};
        // Colour is blended by source alpha. The alpha channel takes zero of the source and one of
        // the destination, so the target's alpha is left as it was.
        blend.RenderTarget[0] = {1, d3d::D3D11_BLEND_SRC_ALPHA, d3d::D3D11_BLEND_INV_SRC_ALPHA, d3d::D3D11_BLEND_OP_ADD,
                                 d3d::D3D11_BLEND_ZERO, d3d::D3D11_BLEND_ONE, d3d::D3D11_BLEND_OP_ADD,
                                 d3d::D3D11_COLOR_WRITE_ENABLE_ALL};
        made = made && device->CreateBlendState(&blend, &m_blend) == d3d::S_OK;
        const d3d::D3D11_DEPTH_STENCILOP_DESC keep = {d3d::D3D11_STENCIL_OP_KEEP, d3d::D3D11_STENCIL_OP_KEEP,
                                                     d3d::D3D11_STENCIL_OP_KEEP, d3d::D3D11_COMPARISON_ALWAYS};
        // Depth is tested but not written, so overlapping quads blend with each other instead of
        // hiding one another.
        const d3d::D3D11_DEPTH_STENCIL_DESC depth = {1, d3d::D3D11_DEPTH_WRITE_MASK_ZERO, d3d::D3D11_COMPARISON_LESS_EQUAL,
                                                     0, 0xFF, 0xFF, keep, keep};
        made = made && device->CreateDepthStencilState(&depth, &m_depth) == d3d::S_OK;
        const d3d::D3D11_RASTERIZER_DESC raster = {d3d::D3D11_FILL_SOLID, d3d::D3D11_CULL_NONE, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};
        return made && device->CreateRasterizerState(&raster, &m_rasterizer) == d3d::S_OK;
    }

    // The peer's frame on the render thread: each instance's eight quads,
    // built as the kit builds them, into its own buffer, and drawn.
    static void DrawDirect(PRenderCallbackArguments* arguments) {
        // Runs on the render thread and reads the rig without a lock of its own. That holds
        // because frame waits for the render thread before the main thread touches the rig again.
        Rig& rig = *static_cast<Rig*>(arguments->m_userData);
        d3d::ID3D11DeviceContext* context = PRenderInterface::GetInstance().getContext();
        // Works on a copy, so setting the near and far range does not change the camera's own
        // matrix.
        Vectormath::Aos::Matrix4 projection = rig.m_camera.m_projectionMatrix;
        SetProjectionMatrixNearFar(&projection, rig.m_camera.m_nearPlane, rig.m_camera.m_farPlane);
        float rows[16];
        // Turns the column-ordered matrix into rows, because the vertex program takes one dot
        // product per row. Element 14, column 3 and row 2, goes to rows[11].
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) rows[r * 4 + c] = projection.m_elements[c * 4 + r];
        }
        context->UpdateSubresource(rig.m_constants, 0, nullptr, rows, 0, 0);
        context->IASetInputLayout(rig.m_layout);
        context->IASetIndexBuffer(rig.m_indices, d3d::DXGI_FORMAT_R16_UINT, 0);
        context->IASetPrimitiveTopology(d3d::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(rig.m_vertexShader, nullptr, 0);
        context->VSSetConstantBuffers(0, 1, &rig.m_constants);
        context->PSSetShader(rig.m_pixelShader, nullptr, 0);
        context->PSSetShaderResources(0, 1, &rig.m_view);
        context->PSSetSamplers(0, 1, &rig.m_sampler);
        context->OMSetBlendState(rig.m_blend, nullptr, d3d::D3D11_DEFAULT_SAMPLE_MASK);
        context->OMSetDepthStencilState(rig.m_depth, 0);
        context->RSSetState(rig.m_rasterizer);
        const float age = float(rig.m_frame);
        for (int32_t i = 0; i < kInstances; ++i) {
            const std::array<float, 16> place = Place(i);
            d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
            // Discard hands back fresh memory without waiting for draws that still use the old
            // contents. What it holds is undefined, so all 32 vertices have to be written below.
            // If the mapping fails, this instance is left out of the frame.
            if (context->Map(rig.m_buffers[size_t(i)], 0, d3d::D3D11_MAP_WRITE_DISCARD, 0, &mapped) != d3d::S_OK) continue;
            auto* vertices = static_cast<DirectVertex*>(mapped.pData);
            for (int32_t q = 0; q < kQuads; ++q) {
                const float t = std::fmod(age, 1.0f) + float(q);
                // Phase runs from 0 at birth towards 1. At t = 4 it is 0.5, the half size is 0.5 x
                // (0.3 - 0.1) = 0.1, and the quad has risen by 0.08.
                const float phase = t / float(kQuads);
                const float half = 0.5f * (0.3f - 0.2f * phase);
                const float cx = place[12], cy = place[13] + 0.02f * t, cz = place[14];
                // Top left, top right, bottom left, bottom right, as the index buffer expects. The
                // texture coordinates follow from the signs: (-1, 1) becomes (0, 0) and (1, -1)
                // becomes (1, 1).
                const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
                for (int k = 0; k < 4; ++k) {
                    DirectVertex& v = vertices[q * 4 + k];
                    v.position[0] = cx + corners[k][0] * half;
                    v.position[1] = cy + corners[k][1] * half;
                    v.position[2] = cz;
                    const uint8_t white[4] = {255, 255, 255, 255};
                    std::memcpy(v.colour, white, 4);
                    v.uv[0] = 0.5f + 0.5f * corners[k][0];
                    v.uv[1] = 0.5f - 0.5f * corners[k][1];
                    const float extra[4] = {phase, 0.0f, 0.0f, 1.0f};
                    std::memcpy(v.extra, extra, sizeof(extra));
                }
            }
            context->Unmap(rig.m_buffers[size_t(i)], 0);
            const d3d::UINT stride = sizeof(DirectVertex), offset = 0;
            context->IASetVertexBuffers(0, 1, &rig.m_buffers[size_t(i)], &stride, &offset);
            context->DrawIndexed(kQuads * 6, 0, 0);
        }
    }

    // The shared frame of both benchmarks, which differ only in the callback passed in.
    // insertCallback puts the callback into the recorded scene and the render thread plays it
    // after submit, so userData has to stay valid until the wait returns. The wait also puts the
    // render thread's work inside the measured time.
    void frame(PRenderCallback callback, void* userData) {
        ++m_frame;
        CBisManager::SetTimeStep(1.0f / 60.0f, 1.0f / 60.0f);
        m_renderer.setClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH);
        m_renderer.insertCallback(callback, userData);
        m_renderer.endScene();
        m_renderer.submit();
        m_renderer.waitForRenderThread();
    }
};

// Built on the first call, by whichever benchmark runs first, and reused by the other. It is
// destroyed at program exit.
Rig& TheRig() {
    static Rig rig;
    return rig;
}

void BM_EffectBridge500(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.m_ready) {
        state.SkipWithError(rig.m_error);
        return;
    }
    for (auto _ : state) rig.frame(CBisManager::RenderCallback, &rig.m_camera);
    state.SetItemsProcessed(state.iterations() * kInstances);
    // Reports how many instances the manager still counts after the loop, so a run in which
    // effects ended early shows up in the output.
    state.counters["instances"] = double(CBisManager::GetInstance()->GetInstanceCount());
}
// Wall-clock time is needed because much of the work is on the render thread, which the main
// thread's CPU time would miss.
BENCHMARK(BM_EffectBridge500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectQuads500(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.m_ready) {
        state.SkipWithError(rig.m_error);
        return;
    }
    // The effect instances stay alive in the manager here, but this callback does not draw them.
    for (auto _ : state) rig.frame(Rig::DrawDirect, &rig);
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_DirectQuads500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
