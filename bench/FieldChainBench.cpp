// One frame of the stage's post-process chain at 1920 x 1080 with every
// stage on (tone mapping with its luminance read-back, bloom, motion blur,
// FXAA twice, the output to the back buffer): recorded by the drawing layer
// and played by the render thread, beside the same eighteen passes issued
// straight to the render interface on one thread. The direct frame writes
// the same parameters into the same pass materials, reads the same
// luminance square back and binds each pass through the state cache the
// render thread uses. Both frames end with one pixel of target B read back.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "CPostProcessCtrl.h"
#include "Engine/ZodivEngine.h"
#include "FieldScreenParams.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameWorld.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "MaterialParameter.h"
#include "OverlayQuads.h"
#include "PostEffectManagers.h"
#include "PostProcessing/ZodivFXAA.h"
#include "PostProcessing/ZodivMotionBlur.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/Base/ZodivRenderingRenderTargetBinding.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderPassStateCache.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingShader.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivWorld.h"
#include "Serialization/ZodivCluster.h"
#include "ShaderCtrl.h"
#include "ShaderSetWriter.h"
#include "ShadowSetup.h"
#include "TaskTestSupport.h"
#include "ZodivMemory.h"
#include "ZodivPreprocessRingBuffer.h"
#include "d3d11/D3D11Device.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace Zodiv::PPostProcessing;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;
using vor::zodiv::ShaderMaterial;
namespace d3d = platform::d3d11;
namespace w32 = platform::win32;
namespace fs = std::filesystem;

constexpr uint32_t kWidth = 1920, kHeight = 1080;
// Has to name the same size as kWidth and kHeight. The chain's targets are looked up by this
// index, while the scene textures and the FXAA texel size come from the two numbers.
constexpr int32_t kSizeIndex = 8;  // 1920 x 1080
constexpr uint32_t kEveryStage = 0x1 | 0x2 | 0x100 | 0x200;
// Scales the counters of both benchmarks. The list in Direct holds this many entries, 5 for tone,
// 5 for bloom, 3 for motion blur, 4 for FXAA and 1 for output, and has to be counted again by hand
// when a pass is added.
constexpr int kPasses = 18;

// Render-state codes of the renderer.
constexpr uint32_t ZERO = 0, ONE = 1, SOURCE_ALPHA = 6, COMPARE_ALWAYS = 7, CULL_NONE = 0;
constexpr int32_t NEAREST_CLAMP = 1, LINEAR_CLAMP = 2;

// A null target gives a null texture, so callers can pass on a lookup that found nothing. The cast
// goes down in two steps and is unchecked, so the target has to hold a 2D texture.
PTexture2D* TextureOf(PRenderTarget* target) {
    return target != nullptr ? static_cast<PTexture2D*>(static_cast<PTexture2DBase*>(target->m_texture)) : nullptr;
}

PSamplerState* Sampler(int32_t code) {
    // The "no sampler" code becomes a null pointer here and is never looked up among the shared
    // states.
    return code == CPostProcessCtrl::NO_SAMPLER ? nullptr : vor::zodiv::GetSharedSamplerState(code);
}

// The engine effects' writes, as their own frame makes them.
void SetTexture(PMaterial* material, const PShaderParameterDefinition* handle, PSamplerState* sampler,
                PTexture2D* texture) {
    // A null handle means there is no parameter to write, and the call then does nothing.
    if (handle == nullptr) return;
    PShaderParameterCaptureBufferTexture2D record;
    record.m_samplerState = sampler;
    record.m_texture = texture;
    PParameterBuffer::setTextureParameter(material->m_parameterBuffer, handle, &record);
}
// Copies the smaller of the declared size and the given size, so it neither overruns the parameter
// nor reads past the value. With 16 bytes given and a parameter of 8, only the first 8 are copied.
// The size has to be masked because the field holds more than the size.
void SetValue(PMaterial* material, const PShaderParameterDefinition* handle, const void* value, uint32_t bytes) {
    if (handle == nullptr) return;
    const uint32_t size = handle->m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
    std::memcpy(reinterpret_cast<uint8_t*>(material->m_parameterBuffer) + handle->m_bufferLoc.m_offset, value,
                size < bytes ? size : bytes);
}

// The mean first channel of a read-back square, as the tone stage measures it.
float MeanRed(const uint8_t* texels, uint32_t pitch, uint32_t side) {
    // Rows are stepped by pitch, which may be wider than side x 4 bytes, and only byte 0 of each
    // texel is added. A 32 x 32 square of 255s sums to 261120, and dividing by 32 x 32 x 255 gives
    // 1.0. The side must not be zero.
    uint64_t sum = 0;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) sum += texels[size_t(y) * pitch + x * 4];
    }
    return float(double(sum) / (double(side) * side * 255.0));
}

// Owns the engine, the scene textures and the world that both benchmarks draw from. The
// constructor stops at the first failed step, with m_failure naming it, and sets m_ready last.
// Both benchmarks advance the same m_frame, so the camera goes on alternating from one to the
// other.
struct Rig {
    w32::HWND m_window = nullptr;
    void* m_rings = nullptr;
    void* m_preprocess = nullptr;
    fs::path m_dir;
    PRenderer m_renderer;
    PCluster m_cluster;
    Zodiv::PWorld m_scene;
    CGameWorld* m_world = nullptr;
    PRenderTarget* m_picture = nullptr;
    PRenderTarget* m_depth = nullptr;
    PRenderTarget* m_filter = nullptr;
    uint32_t m_frame = 0;
    bool m_ready = false;
    const char* m_failure = "the engine did not start";

    Rig() {
        if (InitializeEngine() != PE_NOERR) return;
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "FieldChainBench";
        w32::RegisterClassExA(&windowClass);
        m_window = w32::CreateWindowExA(0, "FieldChainBench", "", w32::WS_POPUP, 0, 0, int(kWidth), int(kHeight),
                                        nullptr, nullptr, nullptr, nullptr);
        PRenderWindowDescription description;
        description.m_window = m_window;
        m_failure = "no device";
        if (PRenderInterface::GetInstance().initializeFromWindow(&description) != PE_NOERR) return;
        if (PRenderThread::GetInstance().initialize() != PE_NOERR) return;
        // One 4 MB block is split into a 3 MB and a 1 MB ring, so the three sizes have to change
        // together.
        m_rings = AllocateAlignedMemory(4u << 20, 16);
        if (m_renderer.initializeRings(m_rings, 3u << 20, 1u << 20) != PE_NOERR) return;
        m_preprocess = AllocateAlignedMemory(PPreprocessRingBuffer::DEFAULT_SIZE, 16);
        if (PPreprocessRingBuffer::GetInstance()->setMemory(m_preprocess, PPreprocessRingBuffer::DEFAULT_SIZE) !=
            PE_NOERR) {
            return;
        }
        m_failure = "the shader set did not load";
        // The shaders have to be loaded before the post-effect set-up below, since the chain's
        // passes draw with their materials.
        if (!bootShaderSet()) return;

        // The stage: its defaults applied, a white filter, every stage on.
        InitScreenEffects(float(kWidth), float(kHeight), 1.0f);
        SetScreenSizeIndex(kSizeIndex);
        if (m_scene.initialize() != PE_NOERR) return;
        // The world borrows m_scene by pointer and does not own it. The destructor therefore
        // deletes the world before it ends the scene.
        m_world = new CGameWorld;
        m_world->m_sceneWorld = &m_scene;
        m_world->m_camera.m_projectionMatrix = {Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.78f, 0.0f, 0.0f),
                                                Vector4(0.0f, 0.0f, -1.02f, -1.0f), Vector4(0.0f, 0.0f, -0.202f, 0.0f)};
        CreateShadows(256);
        m_failure = "the post-effect managers were not made";
        if (vor::zodiv::GetMotBlurManager() == nullptr || vor::zodiv::GetFxaaManager() == nullptr) return;

        // The scene: dark stripes with a bright spot, and a depth running away.
        std::vector<uint32_t> colour(size_t(kWidth) * kHeight);
        std::vector<float> depth(size_t(kWidth) * kHeight);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                // The background is a checker of 8-pixel blocks, and the spot covers x 901 to 1019
                // and y 481 to 599. The pixel that readPixel fetches, (960, 540), lies inside the
                // spot. Depth grows from 2 at the left edge to almost 22 at the right.
                const bool spot = x > 900 && x < 1020 && y > 480 && y < 600;
                colour[size_t(y) * kWidth + x] = spot ? 0xFFFFFFFFu : ((x / 8 + y / 8) % 2) ? 0xFF605040u : 0xFF202020u;
                depth[size_t(y) * kWidth + x] = 2.0f + 20.0f * float(x) / kWidth;
            }
        }
        std::vector<uint32_t> white(16 * 16, 0xFFFFFFFFu);
        m_picture = makeTarget(kWidth, kHeight, "RGBA8", colour.data());
        m_depth = makeTarget(kWidth, kHeight, "R32F", depth.data());
        m_filter = makeTarget(16, 16, "RGBA8", white.data());
        m_failure = "the scene's targets were not made";
        if (!m_picture || !m_depth || !m_filter) return;
        vor::zodiv::FieldParam stage = vor::zodiv::GetStageFieldParam();
        stage.Apply();
        // Set before the first frame, and fetched again by the direct combine pass through
        // GetFieldFilterTexture, so both frames filter with the same white texture.
        vor::zodiv::SetFieldFilterTexture(TextureOf(m_filter));
        OverrideScreenFilters(kEveryStage);
        // A first frame makes the programs, targets and views both frames use.
        recordFrame();
        // Set after the first frame, because Direct looks up targets and effects which that frame
        // brings into being.
        m_ready = true;
    }
    // Waits for the render thread before anything it may be reading goes away. Pointers into this
    // rig are withdrawn before their owners are destroyed: the filter texture before the cluster's
    // instances, the preprocess memory detached before it is freed, and the rings freed after both
    // the renderer and the render thread have ended.
    ~Rig() {
        m_renderer.waitForRenderThread();
        ApplyScreenFilterRequest();
        vor::zodiv::SetFieldFilterTexture(nullptr);
        vor::zodiv::DisableFieldPostProcess();
        ReleaseShadows();
        TermScreenEffects();
        m_renderer.terminate();
        m_cluster.destroyAllInstanceLists();
        delete m_world;
        m_scene.terminate();
        vor::zodiv::TShaderCtrl::ReleaseShaderSet();
        FnameTable::Free();
        PPreprocessRingBuffer::GetInstance()->detachMemory();
        FreeMemory(m_preprocess);
        PRenderThread::GetInstance().terminate();
        PRenderInterface::GetInstance().terminate();
        FreeMemory(m_rings);
        TerminateEngine();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // The shader set as the boot loads it: one cluster of each basic kind,
    // named under "BASIC_SHADER" for every index of the set.
    bool bootShaderSet() {
        m_dir = fs::temp_directory_path() / ("field_chain_bench_" + std::to_string(::getpid()));
        std::error_code error;
        fs::create_directories(m_dir, error);
        // Without the directory no cluster could be written, so the load is given up here.
        if (error) return false;
        zodivtools::FnameWriter table;
        for (int32_t i = 0; i < vor::zodiv::SHADER_SET_SIZE; ++i) {
            const zodivtools::BasicShader kind = zodivtools::SampleShaderKind(i);
            const fs::path path = m_dir / ("kind" + std::to_string(int(kind)) + ".clu");
            // Many indices share a kind, and the file is written only the first time a kind turns
            // up. Each index still gets its own table entry, pointing at the shared file.
            if (!fs::exists(path)) {
                std::vector<uint8_t> file;
                // The first test that matches decides the pass type, and a kind that matches none
                // gets the base type. Direct finds the passes by these types, so a cluster written
                // with the wrong one would not have the pass it asks for.
                const PSceneRenderPassType& type = zodivtools::IsPostProcessShader(kind) ? vor::zodiv::GetPostProcessPassType()
                                                   : zodivtools::IsTraceShader(kind) ? vor::zodiv::GetTracePassType()
                                                                                     : zodivtools::IsNoZWriteShader(kind) ? vor::zodiv::GetNoZWritePassType()
                                                                                     : vor::zodiv::GetPolyBasePassType();
                if (zodivtools::WriteBasicShaderCluster(kind, type, file) != PE_NOERR) return false;
                // The stream is a temporary and closes at the end of the statement, so the file is
                // complete before the loader opens it.
                std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                            std::streamsize(file.size()));
            }
            table.add("BASIC_SHADER", "basic" + std::to_string(i), "clu", path.string());
        }
        const std::vector<uint8_t> bytes = table.write();
        FnameTable::Clear();
        if (FnameTable::Parse(bytes.data(), bytes.size(), "shaders.fnm") != PE_NOERR) return false;
        auto* root = new testsupport::EventRecorder;
        root->AddChild(new vor::zodiv::TShaderCtrl());
        // The loader is the root's only child, so no child left means that it has finished. A
        // negative frame count is treated as failure.
        const int32_t frames = testsupport::RunFramesUntil(root, [&] { return root->GetFirstChild() == nullptr; });
        delete root;
        // Tests the material at the last index, as a sign that the loader got to the end of the
        // set.
        return frames >= 0 && vor::zodiv::TShaderCtrl::GetMaterial(vor::zodiv::SHADER_SET_SIZE - 1) != nullptr;
    }

    PRenderTarget* makeTarget(uint32_t width, uint32_t height, const char* format, const void* texels) {
        PRenderTarget* target = CreateRenderTarget2D(&m_cluster, width, height, format, 0, 0);
        // Makes the texture at once with the given texels, where null would leave the content
        // undefined. On failure the caller gets null and the target stays with m_cluster, which
        // the destructor empties.
        if (target == nullptr || TextureOf(target)->createTexture(texels, true, false, false) != PE_NOERR) {
            return nullptr;
        }
        TextureOf(target)->m_created = 1;
        return target;
    }

    // The camera pans a little every frame, so the blur has work to do.
    void moveCamera() {
        // The view offset alternates: 0.2 on even frames, -0.2 on odd ones. Any two frames in a
        // row therefore differ by 0.4, and the matrix from the old view to the new one is never
        // the identity.
        m_world->m_camera.m_viewMatrix = PMatrix4x3::identity();
        m_world->m_camera.m_viewMatrix.setTranslation(
            Vectormath::Aos::Vector3((m_frame++ % 2) ? -0.2f : 0.2f, 0.0f, 0.0f));
    }

    // The game's frame: the chain recorded, played, one pixel read.
    void recordFrame() {
        // The camera has to move before the chain is recorded, since recording reads it. The pixel
        // is read only after the render thread has played the frame, or it could come from the
        // frame before.
        moveCamera();
        CPostProcessCtrl::RenderFieldChain(&m_renderer, TextureOf(m_picture), TextureOf(m_depth));
        m_renderer.submit();
        m_renderer.waitForRenderThread();
        benchmark::DoNotOptimize(readPixel());
    }

    // One pixel of target B through a staging copy: the frame's end.
    uint32_t readPixel() {
        // Copies one pixel into a CPU-readable texture and maps it. The read mapping blocks until
        // the GPU has done the copy and the draws it depends on, which brings the GPU's work into
        // the measured time. Both benchmarks pay the same cost for making and releasing the
        // staging texture.
        PRenderContextLock lock;
        PRenderInterface& ri = PRenderInterface::GetInstance();
        // The copy does not convert formats, so this format has to stay compatible with that of
        // target B.
        d3d::D3D11_TEXTURE2D_DESC desc = {1, 1, 1, 1, d3d::DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                                          d3d::D3D11_USAGE_STAGING, 0, d3d::D3D11_CPU_ACCESS_READ, 0};
        d3d::ID3D11Texture2D* staging = nullptr;
        ri.getDevice()->CreateTexture2D(&desc, nullptr, &staging);
        // The right, bottom and back edges are exclusive, so this box is the single pixel (960,
        // 540), the middle of a 1920 x 1080 target.
        const d3d::D3D11_BOX box = {960, 540, 0, 961, 541, 1};
        auto* b = static_cast<PTexture2DD3D11*>(TextureOf(CPostProcessCtrl::GetFullTargetB(kSizeIndex)));
        ri.getContext()->CopySubresourceRegion(staging, 0, 0, 0, 0, b->m_buffers[0].m_texture, 0, &box);
        d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
        ri.getContext()->Map(staging, 0, d3d::D3D11_MAP_READ, 0, &mapped);
        const uint32_t pixel = *static_cast<volatile uint32_t*>(mapped.pData);
        ri.getContext()->Unmap(staging, 0);
        staging->Release();
        return pixel;
    }
};

// Built on first use and shared by both benchmarks. Objects made static after it, such as the
// quads in Direct, are destroyed before it, while the device still exists.
Rig& TheRig() {
    static Rig rig;
    return rig;
}

void Recorded(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.m_ready) {
        state.SkipWithError(rig.m_failure);
        return;
    }
    for (auto _ : state) rig.recordFrame();
    // Rate and invert together give time divided by passes, so the counter is the seconds spent on
    // each pass. A frame of 3.6 ms would show 0.2 ms.
    state.counters["passes"] = benchmark::Counter(double(kPasses) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One pass straight to the render interface: the blending the chain sets,
// the target (null: the back buffer) bound with its clear, the material's
// parameters written, the quad or triangle drawn with the pass of its type.
struct DirectPass {
    // The parameters are a callable, run just before the pass is drawn and not when the list is
    // built. Some passes depend on values that change within the frame, such as the adapted
    // luminance, and several passes write to the same material in turn.
    bool m_blend;
    uint32_t m_source, m_destination;
    PRenderTarget* m_target;
    uint32_t m_clear;
    std::function<PMaterial*()> m_parameters;
    PMeshInstance* m_mesh;
    const PSceneRenderPassType* m_type;
};

// The chain's own full and output quads: the same strips, made once here.
struct Quads {
    // The meshes are built in this cluster. The destructor clears them in its body, and so before
    // the cluster member itself is destroyed.
    PCluster m_cluster;
    PGeometry::PMaterialSet m_materials[2];
    PGeometry::PMesh* m_meshes[2] = {};
    PMeshInstance* m_instances[2] = {};
    Quads() {
        static constexpr float ST[8] = {0, 1, 1, 1, 0, 0, 1, 0};
        // The full quad, then the output quad (vertical scale 1, upside down).
        for (int32_t q = 0; q < 2; ++q) {
            const float top = q == 0 ? 1.0f : -1.0f, bottom = -top;
            // Four corners as a strip: left and right on the first edge, then left and right on
            // the second. For the output quad top is -1, so the same texture coordinates land on
            // the opposite edge and the picture is turned over.
            const float positions[16] = {-1, top, 0, 1, 1, top, 0, 1, -1, bottom, 0, 1, 1, bottom, 0, 1};
            const vor::zodiv::QuadStream streams[2] = {{16, 3, &PGeometry::g_renderDataTypeVertex, positions},
                                                       {8, 1, &PGeometry::g_renderDataTypeST, ST}};
            vor::zodiv::BuildQuadMesh(m_cluster, streams, 2, m_materials[q], &m_meshes[q], &m_instances[q]);
        }
    }
    ~Quads() {
        for (PGeometry::PMesh* mesh : m_meshes) vor::zodiv::ClearQuadMesh(mesh);
    }
};

// A pass material with the chain's toolkit: select, write by name.
PMaterial* Pass(int32_t pass) { return CPostProcessCtrl::GetPassMaterial(pass)->GetMaterial(); }
void PassTexture(int32_t pass, const char* name, PTexture2D* texture, int32_t sampler) {
    CPostProcessCtrl::GetPassMaterial(pass)->SetTexture(name, texture, Sampler(sampler), 0);
}
// The value's own size goes along, so a wider declaration never reads past it.
template <typename T>
void PassValue(int32_t pass, const char* name, const T& value) {
    CPostProcessCtrl::GetPassMaterial(pass)->SetParameter(name, &value, uint32_t(sizeof(value)));
}

// Builds the list of passes once, then plays it in every iteration with the device calls made on
// this thread. The passes have to stay in order, because each reads what earlier ones drew, and
// the luminance read-back is tied to the index of the tone pass.
void Direct(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.m_ready) {
        state.SkipWithError(rig.m_failure);
        return;
    }
    // Made once, after the rig is known to be ready, and kept across the repeated calls the
    // benchmark library makes to this function.
    static Quads quads;
    PRenderInterface& ri = PRenderInterface::GetInstance();
    const PSceneRenderPassType* post = &vor::zodiv::GetPostProcessPassType();
    PMeshInstance* full = quads.m_instances[0];
    PMeshInstance* output = quads.m_instances[1];
    PRenderTarget* q = CPostProcessCtrl::GetQuarterTarget(kSizeIndex);
    PRenderTarget* a = CPostProcessCtrl::GetFullTargetA(kSizeIndex);
    PRenderTarget* b = CPostProcessCtrl::GetFullTargetB(kSizeIndex);
    PRenderTarget* c = CPostProcessCtrl::GetBlurTargetC(kSizeIndex);
    PRenderTarget* d = CPostProcessCtrl::GetBlurTargetD(kSizeIndex);
    PRenderTarget* squares[3] = {CPostProcessCtrl::GetLuminanceTarget(0), CPostProcessCtrl::GetLuminanceTarget(1),
                                 CPostProcessCtrl::GetLuminanceTarget(2)};
    PTexture2D* picture = TextureOf(rig.m_picture);
    PTexture2D* depth = TextureOf(rig.m_depth);
    PMotionBlur& blur = *vor::zodiv::GetMotBlurManager()->GetEffect();
    PRenderTarget* sourceCopy = vor::zodiv::GetMotBlurManager()->GetSourceCopy();
    PFXAA& fxaa = *vor::zodiv::GetFxaaManager()->GetEffect();
    using M = PMotionBlurBase;
    // Starts from the chain's present value and is then stepped as a local. The chain's own
    // adaptation state is left alone.
    float adapted = CPostProcessCtrl::GetAdaptedLuminance();
    float measured = CPostProcessCtrl::GetMeasuredLuminance();

    auto copy = [&](int32_t pass, PRenderTarget* from, int32_t sampler) {
        // Captures by value, since pass, from and sampler are parameters of the outer lambda and
        // are gone by the time the pass runs.
        return [=]() {
            PassTexture(pass, "g_ScreenTexture", TextureOf(from), sampler);
            return Pass(pass);
        };
    };
    auto bloomBlur = [&](PRenderTarget* from, float angle) {
        return [=]() {
            // The kernel is computed again on every call, so its CPU cost is part of the measured
            // frame. Both blur directions write to material 0, which works because each is drawn
            // before the other fills it in. The angle 1.57 is about a quarter turn, and gives the
            // vertical blur.
            float offsets[16][4] = {}, weights[16][4] = {};
            BuildBloomKernel(float(TextureOf(from)->m_width), float(TextureOf(from)->m_height), angle, offsets, weights,
                             vor::zodiv::GetBloomDeviation(), vor::zodiv::GetBloomMultiplier());
            PassValue(0, "g_avSampleOffsets", offsets);
            PassValue(0, "g_avSampleWeights", weights);
            PassTexture(0, "g_ScreenTexture", TextureOf(from), NEAREST_CLAMP);
            return Pass(0);
        };
    };
    const float inverseSize[4] = {1.0f / kWidth, 1.0f / kHeight, 0.0f, 0.0f};
    // Reads B and is drawn into the work target, while fxaaEdges reads the work target and is
    // drawn into B. No pass samples the texture it is writing, and B ends up holding the result
    // after each pair.
    auto fxaaLuma = [&]() {
        SetTexture(fxaa.m_material, fxaa.m_colorBuffer, &fxaa.m_linearClampSampler, TextureOf(b));
        SetValue(fxaa.m_material, fxaa.m_invColorBufferSize, inverseSize, 16);
        return fxaa.m_material;
    };
    auto fxaaEdges = [&]() {
        SetTexture(fxaa.m_material, fxaa.m_colorBuffer, &fxaa.m_linearClampSampler, TextureOf(fxaa.m_workTarget));
        return fxaa.m_material;
    };
    const PSceneRenderPassType* velocityType = &GetPostEffectPassType(PPostEffectPass::GenerateVelocityBuffer);
    const PSceneRenderPassType* blurType = &GetPostEffectPassType(PPostEffectPass::RenderMotionBlur);
    const PSceneRenderPassType* lumaType = &GetPostEffectPassType(PPostEffectPass::RenderRGBL);
    const PSceneRenderPassType* fxaaType = &GetPostEffectPassType(PPostEffectPass::RenderFXAA);

    // Drawn from top to bottom. The lambdas that capture by reference use locals of this function,
    // so the list must not outlive it. The quarter target serves twice: the first luminance square
    // has already been taken from it when bloom overwrites it.
    const std::vector<DirectPass> passes = {
        // Tone: the luminance chain, then (after the read-back) the tone pass.
        {true, SOURCE_ALPHA, ZERO, q, 0, copy(1, rig.m_picture, CPostProcessCtrl::NO_SAMPLER), full, post},
        {true, SOURCE_ALPHA, ZERO, squares[0], 0, copy(2, q, LINEAR_CLAMP), full, post},
        {true, SOURCE_ALPHA, ZERO, squares[1], 0, copy(2, squares[0], LINEAR_CLAMP), full, post},
        {true, SOURCE_ALPHA, ZERO, squares[2], 0, copy(2, squares[1], LINEAR_CLAMP), full, post},
        {true, SOURCE_ALPHA, ZERO, a, 0,
         [&]() {
             PassTexture(8, "g_ScreenTexture", picture, LINEAR_CLAMP);
             // Reads adapted when the pass runs, and so after the read-back in the loop has
             // stepped it for this frame.
             const float tone[4] = {vor::zodiv::GetToneParam1(), vor::zodiv::GetToneParam2(), adapted, 0.0f};
             float effect[4];
             vor::zodiv::GetEffectColor(effect);
             PassValue(8, "gToneParam", tone);
             PassValue(8, "gEffectColor", effect);
             return Pass(8);
         },
         full, post},
        // Bloom: downsample, 5 x 5, across, down, combine.
        {true, SOURCE_ALPHA, ZERO, q, 0, copy(6, a, LINEAR_CLAMP), full, post},
        {false, ONE, ZERO, c, 1,
         [&]() {
             // The kernel is built for the size of the quarter target it samples. The result goes
             // to C, which the two blur passes then send to D and back.
             float offsets[16][4] = {}, weights[16][4] = {};
             BuildGaussKernel5x5(float(TextureOf(q)->m_width), float(TextureOf(q)->m_height), offsets, weights, 1.0f, 1.0f);
             PassValue(4, "g_avSampleOffsets", offsets);
             PassValue(4, "g_avSampleWeights", weights);
             PassTexture(4, "g_ScreenTexture", TextureOf(q), NEAREST_CLAMP);
             return Pass(4);
         },
         full, post},
        {false, ONE, ZERO, d, 0, bloomBlur(c, 0.0f), full, post},
        {false, ONE, ZERO, c, 0, bloomBlur(d, 1.57f), full, post},
        {false, ONE, ZERO, b, 1,
         [&]() {
             PassTexture(5, "g_AddTexture1", TextureOf(a), LINEAR_CLAMP);
             PassTexture(5, "g_AddTexture2", TextureOf(c), LINEAR_CLAMP);
             // Only the first two rows are ones, a weight for each of the two added textures, and
             // the other fourteen rows are zero.
             const float combine[16][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
             const float filterScale[4] = {1, 1, 1, 1};
             PassValue(5, "g_avSampleWeights", combine);
             PassValue(5, "g_FilterColorScale", filterScale);
             PassTexture(5, "g_FilterTexture", vor::zodiv::GetFieldFilterTexture(), LINEAR_CLAMP);
             return Pass(5);
         },
         full, post},
        // Motion blur: the source copy, the velocity buffer, the blur into B.
        {true, ONE, ZERO, sourceCopy, 1, copy(2, b, CPostProcessCtrl::NO_SAMPLER), full, post},
        {true, ONE, ZERO, blur.m_velocityBuffer, PCLEAR_COLOUR,
         [&]() {
             // The camera has to move before updateMatrices, which works out the step from the
             // previous view to this one. Here that happens inside the pass, where the recorded
             // frame does it at the start.
             rig.moveCamera();
             blur.updateMatrices(&rig.m_world->m_camera);
             SetTexture(blur.m_material, blur.m_parameters[M::DEPTH_BUFFER], &blur.m_pointClampSampler, depth);
             // Colour and velocity are cleared because the velocity buffer is this pass's target
             // and must not be bound as an input as well. The blur pass sets both again.
             SetTexture(blur.m_material, blur.m_parameters[M::COLOR_BUFFER], nullptr, nullptr);
             SetTexture(blur.m_material, blur.m_parameters[M::VELOCITY_BUFFER], nullptr, nullptr);
             SetValue(blur.m_material, blur.m_parameters[M::VELOCITY_SCALE], &blur.m_velocityScale, 4);
             SetValue(blur.m_material, blur.m_parameters[M::VIEW_TO_PREVIOUS_VIEW_PROJECTION],
                      &blur.m_viewToPreviousViewProjection, sizeof(Matrix4));
             // Passes fifteen matrices starting from element 1, so the effect's array needs at
             // least sixteen. SetValue cuts the copy short if the shader declares fewer.
             SetValue(blur.m_material, blur.m_parameters[M::OBJECT_VIEW_TO_PREVIOUS_VIEW_PROJECTION],
                      &blur.m_objectViewToPreviousViewProjection[1], sizeof(Matrix4) * 15);
             return blur.m_material;
         },
         blur.m_fullScreenTriangle, velocityType},
        {true, ONE, ZERO, b, 0,
         [&]() {
             SetTexture(blur.m_material, blur.m_parameters[M::COLOR_BUFFER], &blur.m_linearClampSampler,
                        TextureOf(sourceCopy));
             SetTexture(blur.m_material, blur.m_parameters[M::DEPTH_BUFFER], &blur.m_pointClampSampler, depth);
             SetTexture(blur.m_material, blur.m_parameters[M::VELOCITY_BUFFER], &blur.m_linearClampSampler,
                        TextureOf(blur.m_velocityBuffer));
             SetValue(blur.m_material, blur.m_parameters[M::VELOCITY_SCALE], &blur.m_velocityScale, 4);
             SetValue(blur.m_material, blur.m_parameters[M::VIEW_TO_PREVIOUS_VIEW_PROJECTION],
                      &blur.m_viewToPreviousViewProjection, sizeof(Matrix4));
             return blur.m_material;
         },
         blur.m_fullScreenTriangle, blurType},
        // FXAA twice in place on B.
        {true, ONE, ZERO, fxaa.m_workTarget, 0, fxaaLuma, fxaa.m_fullScreenTriangle, lumaType},
        {true, ONE, ZERO, b, 0, fxaaEdges, fxaa.m_fullScreenTriangle, fxaaType},
        {true, ONE, ZERO, fxaa.m_workTarget, 0, fxaaLuma, fxaa.m_fullScreenTriangle, lumaType},
        {true, ONE, ZERO, b, 0, fxaaEdges, fxaa.m_fullScreenTriangle, fxaaType},
        // B to the back buffer through the output quad.
        {true, ONE, ZERO, nullptr, 1, copy(3, b, LINEAR_CLAMP), output, post},
    };
    static_assert(kPasses == 18);

    // Rows as the renderer captures them: the material's values, and the
    // mesh's streams in the per-pass block where the pass's shader wants them.
    std::vector<std::vector<uint8_t>> materialRows(passes.size());
    // One row for each pass, kept across iterations. Assigning to a row reuses its storage, so
    // after the first frame the loop should need no new allocations for them.
    std::vector<std::vector<uint8_t>> passRows(passes.size());
    std::vector<PRenderDrawRecord> records(passes.size());
    // Has to match the third luminance target in size and format, because CopyResource needs both
    // textures to have the same dimensions and compatible formats. The side of 32 is also passed
    // to MeanRed.
    d3d::D3D11_TEXTURE2D_DESC squareDesc = {32, 32, 1, 1, d3d::DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                                            d3d::D3D11_USAGE_STAGING, 0, d3d::D3D11_CPU_ACCESS_READ, 0};
    d3d::ID3D11Texture2D* squareCopy = nullptr;
    {
        PRenderContextLock lock;
        ri.getDevice()->CreateTexture2D(&squareDesc, nullptr, &squareCopy);
    }
    // Copied into locals along with adapted, so the steps below do not disturb the chain's own
    // counter and rate.
    int32_t counter = CPostProcessCtrl::GetLuminanceAdaptationCounter();
    float rate = CPostProcessCtrl::GetLuminanceAdaptationRate();
    for (auto _ : state) {
        // Held for the whole frame. readPixel takes the lock again at the end of the same
        // iteration, so the lock has to allow a second entry from the same thread.
        PRenderContextLock lock;
        PRenderPassStateCache cache(&ri);
        ri.setDepthTest(false, COMPARE_ALWAYS);
        ri.setCullMode(CULL_NONE);
        for (size_t i = 0; i < passes.size(); ++i) {
            const DirectPass& pass = passes[i];
            // Index 4 is the tone pass. The four passes before it have drawn the luminance
            // squares, and this step has to come before its parameters are written.
            if (i == 4) {
                // The square the luminance chain drew, read back; the adaptation stepped.
                auto* square = static_cast<PTexture2DD3D11*>(TextureOf(squares[2]));
                ri.getContext()->CopyResource(squareCopy, square->m_buffers[0].m_texture);
                d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
                // Waits for the GPU to finish the square, a stall in the middle of the frame. If
                // the mapping fails, mapped keeps its null pointer and the last measured value is
                // used again.
                ri.getContext()->Map(squareCopy, 0, d3d::D3D11_MAP_READ, 0, &mapped);
                if (mapped.pData != nullptr) {
                    measured = MeanRed(static_cast<const uint8_t*>(mapped.pData), mapped.RowPitch, 32);
                    ri.getContext()->Unmap(squareCopy, 0);
                }
                // The test comes before the increment, so a counter of 10 still uses the old rate
                // and 11 is the first to use 0.01. Each step closes that share of the gap: from
                // 0.5 towards 0.7 at 0.01 gives 0.502.
                if (counter > 10) rate = 0.01f;
                ++counter;
                adapted += (measured - adapted) * rate;
            }
            // Writes the material now, after the read-back and before its values are copied below.
            PMaterial* material = pass.m_parameters();
            ri.setBlendMode(pass.m_blend, pass.m_source, pass.m_destination);
            const PRenderTargetBinding binding(pass.m_target, 0);
            // The views have to exist before the target is bound. For the back buffer there is no
            // target, and a null binding is passed instead.
            if (pass.m_target != nullptr) pass.m_target->createViews();
            ri.setColourRenderTarget(pass.m_target != nullptr ? &binding : nullptr, 0);
            ri.setDepthRenderTarget(nullptr);
            cache.reset();
            ri.bindRenderTargets(pass.m_clear);
            const PParameterBuffer* buffer = material->m_parameterBuffer;
            const uint8_t* values = reinterpret_cast<const uint8_t*>(buffer);
            // Copies the whole parameter buffer, because the next pass may overwrite the same
            // material. The draw record points at this copy.
            materialRows[i].assign(values, values + buffer->m_parameterBufferSize);
            // The result is used without a null test, so each material in the list has to hold a
            // pass of the type given beside it.
            PSceneRenderPass* scenePass = material->m_effectVariant->findSceneRenderPass(pass.m_type);
            const PShader& shader = scenePass->m_shaders[0];
            PGeometry::PMeshSegment& segment = pass.m_mesh->getMesh().m_meshSegments[0];
            std::vector<uint8_t>& row = passRows[i];
            // The block is at least 64 bytes and starts with its own size: a shader that asks for
            // 48 gets 64, one that asks for 96 gets 96. Zeroing it first leaves streams that are
            // not filled in as empty records.
            const uint32_t rowSize = shader.m_parameterBufferSize < 64 ? 64 : shader.m_parameterBufferSize;
            row.assign(rowSize, 0);
            std::memcpy(row.data(), &rowSize, sizeof(rowSize));
            for (const PShaderStreamDefinition& definition : shader.m_streamDefinitionsForPasses) {
                PGeometry::PDataBlockD3D11* block = nullptr;
                PGeometry::PVertexStream* stream = segment.findVertexStream(definition.m_renderType, block);
                const uint32_t offset = definition.m_bufferLoc.m_offset;
                // Skips a stream the mesh does not have, and one whose record would run past the
                // end of the row.
                if (stream == nullptr || offset + sizeof(PShaderParameterCaptureBufferStream) > rowSize) continue;
                PShaderParameterCaptureBufferStream binding{};
                binding.m_dataBlock = static_cast<PGeometry::PDataBlock*>(block);
                binding.m_vertexStream = stream;
                binding.m_bufferIndex = block->m_currentBuffer;
                std::memcpy(&row[offset], &binding, sizeof(binding));
            }
            PRenderDrawRecord& record = records[i];
            // Resets the whole record, so nothing from the last iteration stays in the fields not
            // set here. Only rows 1 and 3 are filled, with the material's values and the stream
            // block.
            record = PRenderDrawRecord{};
            record.m_effectVariant = material->m_effectVariant;
            record.m_pass = const_cast<PShaderPass*>(&shader.m_passes[0]);
            record.m_segment = &segment;
            record.m_rows[1] = materialRows[i].data();
            record.m_rows[3] = row.data();
            // The vertex count comes from the segment's first vertex data. The draw uses no
            // indices, so every stream of the mesh has to hold that many elements.
            record.m_count = segment.m_vertexData[0].m_elementCount;
            cache.applyDraw(&record);
            ri.draw(uint32_t(segment.m_primitiveType), 0, record.m_count);
            // Done after each pass, because the next one may sample what was just drawn.
            ri.resolveRenderTargets();
        }
        // Clears the cached state and the colour target, so that the next iteration, or the other
        // benchmark, does not start with this frame's bindings.
        cache.reset();
        ri.setColourRenderTarget(nullptr, 0);
        benchmark::DoNotOptimize(rig.readPixel());
    }
    {
        // The staging texture is made once for all iterations and released here under the lock, as
        // it was created.
        PRenderContextLock lock;
        squareCopy->Release();
    }
    state.counters["passes"] = benchmark::Counter(double(kPasses) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Real time is used because the recorded frame is played on the render thread, which this thread's
// CPU time would leave out. Both benchmarks have to use the same clock to be comparable.
BENCHMARK(Recorded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Direct)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
