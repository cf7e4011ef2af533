// The CPU cost of recording one frame of glow, and of deferred lighting with
// 128 lights on its tiled and its light-volume path: the effects' own
// operations beside the same renderer calls and parameter writes in a plain
// sequence. Only recording is timed; each frame is then played outside the
// timing, so that the rings never fill. Recording does not depend on the
// size; a 960 x 540 frame keeps the software rasterizer's playing short.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMesh.h"
#include "PostProcessing/ZodivDeferredLighting.h"
#include "PostProcessing/ZodivGlow.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivCamera.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivMemory.h"
#include "ZodivPostEffectWriter.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace Zodiv::PPostProcessing;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;
namespace w32 = platform::win32;
using zodivtools::PostEffectShader;

// Six benchmarks time how long the CPU takes to record a post effect frame, in pairs that set an
// effect's own methods against a hand-written sequence. They share one rig, built on first use,
// which starts the engine, the render thread and a renderer, and sets up both effects. A benchmark
// first asks Ready, then records a frame in each iteration and hands it to play. The plain
// variants borrow the material, targets, meshes and samplers of the same effect objects, so both
// halves of a pair work on the same resources. Parameter blocks and render state outlive a frame,
// so the plain sequences write their values again in every frame.
constexpr uint32_t kWidth = 960, kHeight = 540;
// A fixed iteration count, so the library does not search for one of its own and both halves of a
// pair record the same number of frames.
constexpr int kFrames = 40;

// Builds the effect's cluster as bytes in memory, loads and finishes it into the caller's cluster,
// then walks the instance lists for the first one that holds materials. A failure at any step, or
// a cluster with no material list, gives null. The returned material lives in the cluster, so the
// cluster must outlive the pointer.
PMaterial* LoadEffect(PCluster& cluster, PostEffectShader effect) {
    std::vector<uint8_t> file;
    if (zodivtools::WritePostEffectCluster(effect, file) != PE_NOERR) return nullptr;
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    // The load must come before finish, and the short circuit keeps finish from running on a
    // cluster that failed to load.
    if (PSerialization::PBinary::LoadCluster(stream, cluster) != PE_NOERR || PCluster::finish(&cluster) != PE_NOERR) {
        return nullptr;
    }
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        if (list->m_classDescriptor == GetTypeDescriptor<PMaterial>()) {
            // Takes the first object without asking for the count, so a material list must hold at
            // least one.
            return static_cast<PMaterial*>(static_cast<PBase*>(list->objectAtIndex(0)));
        }
    }
    return nullptr;
}

// Null passes through for a missing target. The casts are unchecked, so the target's texture must
// really be a PTexture2D, which holds for targets made as 2D ones.
PTexture2D* TextureOf(PRenderTarget* target) {
    return target ? static_cast<PTexture2D*>(static_cast<PTexture2DBase*>(target->m_texture)) : nullptr;
}

// The plain writes: straight into the material's block.
void Value(PMaterial* material, const PShaderParameterDefinition* handle, const void* value, uint32_t bytes) {
    // A null handle means there is no place for the value in the block, and the write is skipped.
    // Callers can therefore pass table entries without testing them.
    if (handle == nullptr) return;
    // The size field carries other bits beside the size, so it is masked first. The copy takes the
    // smaller of the two sizes: 16 bytes offered to a 12-byte parameter write 12, which keeps the
    // neighbouring parameter intact, and 4 bytes offered to a 16-byte one leave its last 12 as
    // they were.
    const uint32_t size = handle->m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
    std::memcpy(reinterpret_cast<uint8_t*>(material->m_parameterBuffer) + handle->m_bufferLoc.m_offset, value,
                size < bytes ? size : bytes);
}
void Texture(PMaterial* material, const PShaderParameterDefinition* handle, PSamplerState* sampler,
             PTexture2D* texture) {
    // Skipped for a null handle, as in Value. The texture itself is not tested here, so a null
    // from TextureOf goes into the record.
    if (handle == nullptr) return;
    PShaderParameterCaptureBufferTexture2D record;
    record.m_samplerState = sampler;
    record.m_texture = texture;
    PParameterBuffer::setTextureParameter(material->m_parameterBuffer, handle, &record);
}
// One pass as a scene of its own: a single colour target, no depth target, one mesh. With the
// default clear of 0 no clear flag is passed to beginScene. The target stays bound on return, so a
// caller that needs it free must unbind it.
void Draw(PRenderer& renderer, PRenderTarget* target, PPostEffectPass pass, PMeshInstance* mesh, uint32_t clear = 0) {
    const PRenderTargetBinding binding(target, 0);
    renderer.setColorRenderTarget(&binding, 0);
    renderer.setDepthRenderTarget(nullptr);
    renderer.beginScene(clear);
    // renderMeshInstance is not told the pass, so the pass type has to be set on the renderer
    // before the call.
    renderer.m_sceneRenderPassType = &GetPostEffectPassType(pass);
    renderer.renderMeshInstance(mesh, mesh->m_materialSet, nullptr, renderer.getFrameCounter());
    renderer.endScene();
}

// The state that the benchmarks share. The constructor returns at the first step that fails and
// leaves m_ready false, with m_failure naming the stage, so nothing but Ready should decide
// whether the other members can be used. Render targets and effect objects are made in m_cluster,
// while the loaded materials stay in m_effects, with glow at 0 and lighting at 1.
struct Rig {
    w32::HWND m_window = nullptr;
    void* m_rings = nullptr;
    PRenderer m_renderer;
    PCluster m_cluster;
    PCluster m_effects[2];
    PGlow m_glow;
    PDeferredLighting m_lighting;
    PCamera m_camera;
    PRenderTarget* m_colour = nullptr;
    PRenderTarget* m_destination = nullptr;
    bool m_ready = false;
    // Set ahead of the steps it describes, so that a plain return is enough to report them. The
    // text is still "no device" if the render thread or the rings fail.
    const char* m_failure = "the engine did not start";

    Rig() {
        if (InitializeEngine() != PE_NOERR) return;
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "PostEffectsRecordBench";
        w32::RegisterClassExA(&windowClass);
        // The class has to be registered under the same name first. The window is created without
        // the visible style and is never shown. Its 256 x 256 size does not matter to the frames,
        // which are drawn into targets of their own.
        m_window = w32::CreateWindowExA(0, "PostEffectsRecordBench", "", w32::WS_POPUP, 0, 0, 256, 256, nullptr,
                                        nullptr, nullptr, nullptr);
        PRenderWindowDescription description;
        description.m_window = m_window;
        m_failure = "no device";
        if (PRenderInterface::GetInstance().initializeFromWindow(&description) != PE_NOERR) return;
        if (PRenderThread::GetInstance().initialize() != PE_NOERR) return;
        // One block of 4 MiB, aligned to 16 bytes, serves both rings: 3 MiB and 1 MiB in the next
        // call. The two sizes must not add up to more than is allocated here.
        m_rings = AllocateAlignedMemory(4u << 20, 16);
        if (m_renderer.initializeRings(m_rings, 3u << 20, 1u << 20) != PE_NOERR) return;
        m_colour = CreateRenderTarget2D(&m_cluster, kWidth, kHeight, "RGBA8", 0, 0);
        m_destination = CreateRenderTarget2D(&m_cluster, kWidth, kHeight, "RGBA8", 0, 0);
        PMaterial* glow = LoadEffect(m_effects[0], PostEffectShader::Glow);
        PMaterial* lighting = LoadEffect(m_effects[1], PostEffectShader::DeferredLighting);
        m_failure = "the effects were not set up";
        if (!m_colour || !m_destination || !glow || !lighting) return;
        // The chain stops at the first failure. For both effects the targets are created before
        // the effect is bound, so keep that order when adding a step.
        if (m_glow.createRenderTargets(&m_cluster, kWidth, kHeight) != PE_NOERR ||
            m_glow.bindEffect(&m_cluster, glow->m_effectVariant) != PE_NOERR ||
            m_lighting.createRenderTargets(&m_cluster, kWidth, kHeight, 0) != PE_NOERR ||
            m_lighting.bindEffect(&m_cluster, lighting->m_effectVariant) != PE_NOERR) {
            return;
        }
        // 128 lights: point lights, every eighth a spot and every eighth a directional light.
        for (uint32_t i = 0; i < PDeferredLightingBase::MAX_LIGHTS; ++i) {
            PDeferredLight& light = m_lighting.m_lights[i];
            // Spreads the lights over a grid of 16 by 8 at z = -10, with x from -8 to 7 and y from
            // -4 to 3. Light 37, for example, has 37 % 16 = 5 and 37 / 16 = 2, so it stands at
            // (-3, -2, -10).
            light.m_transform.setTranslation(Vector3(float(i % 16) - 8.0f, float(i / 16) - 4.0f, -10.0f));
            // Of 128 lights this makes 16 spots, 16 directional lights and 96 point lights. The
            // mix decides which meshes and passes the light-volume path uses and how the tiled
            // path splits its two buffers.
            light.m_type = i % 8 == 3 ? PDeferredLight::SPOT : i % 8 == 5 ? PDeferredLight::DIRECTIONAL
                                                                         : PDeferredLight::POINT;
            light.m_innerRange = 1.0f;
            light.m_outerRange = 3.0f;
        }
        m_lighting.m_lightCount = PDeferredLightingBase::MAX_LIGHTS;
        m_camera.m_viewMatrix = PMatrix4x3::identity();
        // With the identity view the camera looks down -z, and w becomes -z. At z = -10 the view
        // reaches 10 to either side and 10 / 1.78, about 5.6, up and down, so the whole grid of
        // light positions lies inside it. 1.78 is roughly 960 / 540.
        m_camera.m_projectionMatrix = {Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.78f, 0.0f, 0.0f),
                                       Vector4(0.0f, 0.0f, -1.0f, -1.0f), Vector4(0.0f, 0.0f, -0.2f, 0.0f)};
        m_renderer.setCamera(&m_camera);
        // Set last, after the steps that can fail, so true means that the whole setup was done.
        m_ready = true;
    }
    // Takes things down in the reverse of the order they were started. Pending work is waited for
    // first, and the ring memory is freed only after the renderer that was given it has been
    // terminated. The body also runs after a setup that stopped early.
    ~Rig() {
        m_renderer.waitForRenderThread();
        m_renderer.terminate();
        PRenderThread::GetInstance().terminate();
        PRenderInterface::GetInstance().terminate();
        FreeMemory(m_rings);
        TerminateEngine();
    }
    // The recorded frame played, outside the timing.
    void play(benchmark::State& state) {
        state.PauseTiming();
        m_renderer.submit();
        m_renderer.waitForRenderThread();
        state.ResumeTiming();
    }
};

Rig& TheRig() {
    // Built on the first call and destroyed at program exit. A run that only lists the benchmarks
    // never gets here and starts no engine.
    static Rig rig;
    return rig;
}

// Must be called before the timing loop, for two reasons: the first call builds the whole rig,
// which would otherwise be timed, and SkipWithError does not leave the benchmark function, so the
// caller has to return on false.
bool Ready(benchmark::State& state) {
    if (TheRig().m_ready) return true;
    state.SkipWithError(TheRig().m_failure);
    return false;
}

// ---- Glow ----

void GlowRecorded(benchmark::State& state) {
    if (!Ready(state)) return;
    Rig& rig = TheRig();
    PGlow& glow = rig.m_glow;
    for (auto _ : state) {
        // Fills m_glowTarget, which renderEffect then takes as its glow input, so the two calls
        // cannot change places.
        glow.generateGlowBuffer(&rig.m_renderer, TextureOf(rig.m_colour));
        glow.renderEffect(&rig.m_renderer, rig.m_destination, TextureOf(rig.m_colour), TextureOf(glow.m_glowTarget),
                          true);
        rig.play(state);
    }
}

// The same frame as 13 draws: one that extracts the glow, then an X and a Y blur on three levels
// going down, and an X blur and a Y composite on the three levels coming back.
void GlowPlain(benchmark::State& state) {
    if (!Ready(state)) return;
    Rig& rig = TheRig();
    PRenderer& renderer = rig.m_renderer;
    PGlow& glow = rig.m_glow;
    PMaterial* material = glow.m_material;
    using G = PGlowBase;
    const auto* const* p = glow.m_parameters;
    PSamplerState* linear = &glow.m_linearClampSampler;
    PMeshInstance* triangle = glow.m_fullScreenTriangle;
    PTexture2D* source = TextureOf(rig.m_colour);
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The size of each blur level, read before the loop and so outside the timing. The way down
    // and the way back both use these values.
    float sizes[3][4];
    for (uint32_t i = 0; i < 3; ++i) {
        const PTexture2D* level = TextureOf(glow.m_blurXTargets[i]);
        sizes[i][0] = float(level->m_width);
        sizes[i][1] = float(level->m_height);
        sizes[i][2] = sizes[i][3] = 0.0f;
    }
    for (auto _ : state) {
        // GLOW_BUFFER is the input of almost every pass and has one place in the block, so it is
        // written again before each draw that reads another texture.
        Texture(material, p[G::GLOW_BUFFER], linear, source);
        renderer.setBlendFunc(false, 0, 0);
        Draw(renderer, glow.m_glowTarget, PPostEffectPass::GenerateGlowBuffer, triangle);
        Texture(material, p[G::COLOR_BUFFER], &glow.m_pointClampSampler, source);
        Value(material, p[G::LUMINANCE_THRESHOLD], &glow.m_glowLuminanceThreshold, 4);
        Value(material, p[G::LUMINANCE_SCALE], &glow.m_glowLuminanceScale, 4);
        // The chain's first input is the extracted glow. After each level it becomes that level's
        // Y target, so level 1 reads the result of level 0, and level 2 that of level 1.
        PTexture2D* input = TextureOf(glow.m_glowTarget);
        for (uint32_t i = 0; i < 3; ++i) {
            // Written back to one because the last composite of the previous frame left its own
            // scale in the same block.
            Value(material, p[G::GAUSSIAN_OUTPUT_SCALE], one, 16);
            Value(material, p[G::GAUSSIAN_BLUR_BUFFER_SIZE], sizes[i], 16);
            Texture(material, p[G::GLOW_BUFFER], linear, input);
            renderer.setBlendFunc(false, 0, 0);
            Draw(renderer, glow.m_blurXTargets[i], PPostEffectPass::RenderGaussianBlurX, triangle);
            Texture(material, p[G::GLOW_BUFFER], linear, TextureOf(glow.m_blurXTargets[i]));
            renderer.setBlendFunc(false, 0, 0);
            Draw(renderer, glow.m_blurYTargets[i], PPostEffectPass::RenderGaussianBlurY, triangle);
            input = TextureOf(glow.m_blurYTargets[i]);
        }
        // Counts down over an unsigned index: the test sees 3, 2 and 1 while the body runs with 2,
        // 1 and 0, and the loop ends without k being used after it wraps.
        for (uint32_t k = 3; k-- > 0;) {
            Value(material, p[G::GAUSSIAN_BLUR_BUFFER_SIZE], sizes[k], 16);
            Value(material, p[G::GAUSSIAN_OUTPUT_SCALE], one, 16);
            Texture(material, p[G::GLOW_BUFFER], linear, TextureOf(glow.m_blurYTargets[k]));
            renderer.setBlendFunc(false, 0, 0);
            Draw(renderer, glow.m_blurXTargets[k], PPostEffectPass::RenderGaussianBlurX, triangle);
            // Levels 2 and 1 are weighted by 1.4 and go back into their Y targets. Level 0 takes
            // the effect's overall amount instead and goes to the destination, with the pass that
            // combines. Alpha stays at 1 in both cases.
            const float s = k > 0 ? 1.4f : glow.m_glowAmountScale;
            const float scale[4] = {s, s, s, 1.0f};
            Value(material, p[G::GAUSSIAN_OUTPUT_SCALE], scale, 16);
            Texture(material, p[G::GLOW_BUFFER], linear, TextureOf(glow.m_blurXTargets[k]));
            Draw(renderer, k > 0 ? glow.m_blurYTargets[k] : rig.m_destination,
                 k > 0 ? PPostEffectPass::RenderGaussianBlurYComposite
                       : PPostEffectPass::RenderGaussianBlurYCompositeCombine,
                 triangle);
        }
        rig.play(state);
    }
}

// ---- Deferred lighting ----

void DeferredRecorded(benchmark::State& state, bool tiled) {
    if (!Ready(state)) return;
    Rig& rig = TheRig();
    // Both recorded benchmarks use the same lighting object, so the path is chosen anew on each
    // run and not left to whichever ran before.
    rig.m_lighting.m_useTiledLighting = tiled ? 1 : 0;
    for (auto _ : state) {
        rig.m_lighting.renderEffect(&rig.m_renderer, &rig.m_camera, rig.m_destination);
        rig.play(state);
    }
    // The configured lights plus the main light, which is stored apart from the array: 128 + 1 =
    // 129.
    state.counters["lights"] = double(rig.m_lighting.m_lightCount + 1);
}

// BENCHMARK registers a function that takes just the state, so these two wrappers fix the path.
void DeferredTiledRecorded(benchmark::State& state) { DeferredRecorded(state, true); }
void DeferredClassicRecorded(benchmark::State& state) { DeferredRecorded(state, false); }

// The shared inputs of both paths, written plainly.
void PlainInputs(Rig& rig) {
    PDeferredLighting& l = rig.m_lighting;
    PMaterial* m = l.m_material;
    using B = PDeferredLightingBase;
    using D = PDeferredLightingD3D11;
    PSamplerState* point = &l.m_pointClampSampler;
    Texture(m, l.m_d3d11Parameters[D::COLOR_BUFFER], point, TextureOf(l.m_colorTarget));
    Texture(m, l.m_parameters[B::DEPTH_BUFFER], point, TextureOf(l.m_depthTarget));
    Texture(m, l.m_parameters[B::NORMAL_DEPTH_BUFFER], point, TextureOf(l.m_normalDepthTarget));
    Texture(m, l.m_d3d11Parameters[D::SHADOW_BUFFER], point, TextureOf(l.m_shadowTarget));
    Texture(m, l.m_d3d11Parameters[D::LIGHT_BUFFER], point, TextureOf(l.m_lightTarget));
    const float* p = rig.m_camera.m_projectionMatrix.m_elements;
    // The first two terms undo the projection's scale in x and y. For the rig's camera they are 1
    // / 1 = 1 and 1 / 1.78, about 0.56.
    const float invProjXY[4] = {1.0f / p[0], 1.0f / p[5], p[2], p[3]};
    Value(m, l.m_parameters[B::INV_PROJ_XY], invProjXY, 16);
    Value(m, l.m_d3d11Parameters[D::DEFERRED_INSTANT_INTENSITY], &l.m_instantLightIntensity, 4);
    Value(m, l.m_d3d11Parameters[D::DEFERRED_INSTANT_SCATTERING_INTENSITY], &l.m_instantLightScatteringIntensity, 4);
    // The third term is the reciprocal of the fog's range, so the shader can multiply where it
    // would divide. The lower bound keeps equal distances from dividing by zero: the term is then
    // 1 / 0.0001 = 10000.
    const float fog[4] = {l.m_fogNearDistance, l.m_fogDistance,
                          1.0f / std::max(l.m_fogDistance - l.m_fogNearDistance, 0.0001f), l.m_fogAmount};
    Value(m, l.m_parameters[B::FOG_COEFFICIENTS], fog, 16);
    Value(m, l.m_parameters[B::FOG_COLOR], &l.m_fogColor, 16);
    Texture(m, l.m_d3d11Parameters[D::INSTANT_LIGHT_COLOR_BUFFER], point, TextureOf(l.m_instantLightColorTarget));
}

// Fills one constant buffer with directional lights and one with the others, runs two compute
// passes over the screen's tiles and composites the result with a full-screen triangle. Light
// positions and axes go in view space here, while the light-volume path writes them in world
// space.
void DeferredTiledPlain(benchmark::State& state) {
    if (!Ready(state)) return;
    Rig& rig = TheRig();
    PRenderer& renderer = rig.m_renderer;
    PDeferredLighting& l = rig.m_lighting;
    PMaterial* m = l.m_material;
    PParameterBuffer* buffer = m->m_parameterBuffer;
    using D = PDeferredLightingD3D11;
    // One group for 8 x 8 pixels, rounded up so that a partial tile at the edge is still covered:
    // 960 gives 120 groups, and 540 gives 547 / 8 = 68, the last one only half filled.
    const uint32_t groupsX = (kWidth + 7) / 8, groupsY = (kHeight + 7) / 8;
    for (auto _ : state) {
        PlainInputs(rig);
        const Matrix4 view = rig.m_camera.m_viewMatrix.toMatrix4();
        const Vectormath::Aos::Matrix3 view3 = view.getUpper3x3();
        uint32_t slot = 0;
        void* data = nullptr;
        l.m_directionalLightConstantBuffer->mapNext(&slot, &data);
        auto* directional = static_cast<uint8_t*>(data);
        uint32_t directionals = 0, lights = 0;
        // Appends one 48-byte entry and advances the count. The colour is at 0, the mask at 16 and
        // the axis at 32; the last 4 bytes are not written. The axis is the light's local z
        // direction turned by the view's 3x3 part alone, because a direction must not pick up the
        // translation.
        auto putDirectional = [&](const PDeferredLight& light) {
            uint8_t* entry = directional + directionals++ * 48;
            const float mask[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const Vector3 axis = normalize(view3 * light.m_transform.toMatrix4().getCol2().getXYZ());
            std::memcpy(entry, &light.m_color, 16);
            std::memcpy(entry + 16, mask, 16);
            std::memcpy(entry + 32, &axis, 12);
        };
        // The main light takes entry 0 and counts towards the limit of 64, which leaves room for
        // 63 from the array. The rig's 16 make 17 entries in total.
        putDirectional(l.m_mainLight);
        for (uint32_t i = 0; i < l.m_lightCount && directionals < 64; ++i) {
            if (l.m_lights[i].m_type == PDeferredLight::DIRECTIONAL) putDirectional(l.m_lights[i]);
        }
        l.m_directionalLightConstantBuffer->unmap(slot);
        // Makes the copy just filled the current one. This has to happen before the next mapNext,
        // which puts the other buffer's index into the same variable.
        l.m_directionalLightConstantBuffer->m_currentBuffer = slot;
        l.m_lightConstantBuffer->mapNext(&slot, &data);
        auto* entries = static_cast<uint8_t*>(data);
        // Stops at 64 entries. With seven lights that are not directional in every eight, the 64th
        // is light 72, and those after it are not written.
        for (uint32_t i = 0; i < l.m_lightCount && lights < 64; ++i) {
            const PDeferredLight& light = l.m_lights[i];
            if (light.m_type == PDeferredLight::DIRECTIONAL) continue;
            uint8_t* entry = entries + lights++ * 160;
            const Matrix4 transform = light.m_transform.toMatrix4();
            // The inverse takes view space into the light's own space. Vectormath stores matrices
            // by column, so the transpose puts the rows one after another in the entry.
            const Matrix4 toLight = transpose(inverse(view * transform));
            const Vector4 position = view * transform.getCol3();
            const Vector3 axis = normalize(view3 * transform.getCol2().getXYZ());
            const float mask[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const float tanOuter = std::tan(light.m_outerConeAngle);
            // The first five values are copied as one run of 20 bytes. The last, the cone's radius
            // at its outer range, goes separately to offset 108, and the one before it is not
            // copied at all.
            const float values[7] = {std::cos(light.m_innerConeAngle - 0.000001f),
                                     std::cos(light.m_outerConeAngle - 0.000001f),
                                     light.m_innerRange,
                                     light.m_outerRange,
                                     tanOuter,
                                     0.0f,
                                     tanOuter * light.m_outerRange};
            // An entry is 160 bytes and its offsets are fixed by hand: three-component vectors
            // take 12 bytes, and a scalar fills the 4 that remain, as at 108 and 124. The last 8
            // bytes, from 152, are not written. A change of layout has to be made here, in the
            // stride above and in the shader together.
            std::memcpy(entry, toLight.m_elements, 64);
            std::memcpy(entry + 64, mask, 16);
            std::memcpy(entry + 80, &light.m_color, 16);
            std::memcpy(entry + 96, &position, 12);
            std::memcpy(entry + 108, &values[6], 4);
            std::memcpy(entry + 112, &axis, 12);
            std::memcpy(entry + 124, &light.m_tiledValue, 4);
            std::memcpy(entry + 128, values, 20);
            std::memcpy(entry + 148, &light.m_type, 4);
        }
        l.m_lightConstantBuffer->unmap(slot);
        l.m_lightConstantBuffer->m_currentBuffer = slot;
        PParameterBuffer::setConstantBufferParameter(buffer, l.m_d3d11Parameters[D::DEFERRED_LIGHT_CONSTANT_BUFFER],
                                                     l.m_lightConstantBuffer);
        PParameterBuffer::setConstantBufferParameter(
            buffer, l.m_d3d11Parameters[D::DEFERRED_DIRECTIONAL_LIGHT_CONSTANT_BUFFER], l.m_directionalLightConstantBuffer);
        Value(m, l.m_d3d11Parameters[D::NUM_DEFERRED_LIGHTS], &lights, 4);
        Value(m, l.m_d3d11Parameters[D::NUM_DEFERRED_DIRECTIONAL_LIGHTS], &directionals, 4);
        Value(m, l.m_d3d11Parameters[D::DEFERRED_AMBIENT_COLOR], &l.m_ambientColor, 16);
        PParameterBuffer::setRWStructuredBufferParameter(buffer, l.m_d3d11Parameters[D::RW_LIGHTING_OUTPUT_BUFFER],
                                                         l.m_lightingOutputBuffer);
        PParameterBuffer::setRWStructuredBufferParameter(
            buffer, l.m_d3d11Parameters[D::RW_SCATTERED_LIGHTING_OUTPUT_BUFFER], l.m_scatteredLightingOutputBuffer);
        // The buffer bound for writing above is also set under its read handle, so the values one
        // pass writes can be read through the other parameter.
        PParameterBuffer::setStructuredBufferParameter(buffer, l.m_d3d11Parameters[D::LIGHTING_OUTPUT_BUFFER],
                                                       l.m_lightingOutputBuffer);
        // dispatch takes no pass either, so the type is set before each of the two dispatches.
        renderer.m_sceneRenderPassType = &GetPostEffectPassType(PPostEffectPass::GenerateLightingTiled);
        renderer.dispatch(m->m_effectVariant, buffer, groupsX, groupsY, 1);
        PParameterBuffer::setStructuredBufferParameter(buffer, l.m_d3d11Parameters[D::DEFERRED_INSTANT_LIGHTS],
                                                       l.m_instantLightBuffer);
        // The count is cleared to 0 before it is bound for the second pass, so no instant lights
        // are carried over from an earlier frame.
        renderer.clearUnorderedAccessBuffer(l.m_instantLightCountBuffer, 0);
        PParameterBuffer::setStructuredBufferParameter(buffer, l.m_deferredLightCount, l.m_instantLightCountBuffer);
        renderer.m_sceneRenderPassType = &GetPostEffectPassType(PPostEffectPass::GenerateLightingInstantLightsTiled);
        renderer.dispatch(m->m_effectVariant, buffer, groupsX, groupsY, 1);
        const PRenderTargetBinding binding(rig.m_destination, 0);
        renderer.setColorRenderTarget(&binding, 0);
        renderer.beginScene(PCLEAR_COLOUR);
        renderer.m_sceneRenderPassType = &GetPostEffectPassType(PPostEffectPass::CompositeToScreenTiled);
        renderer.renderMeshInstance(l.m_fullScreenTriangle, l.m_fullScreenTriangle->m_materialSet, nullptr,
                                    renderer.getFrameCounter());
        renderer.endScene();
        renderer.setColorRenderTarget(nullptr, 0);
        renderer.setDepthRenderTarget(nullptr);
        rig.play(state);
    }
    state.counters["lights"] = double(l.m_lightCount + 1);
}

// Draws each light as a mesh into the light target, 129 draws in one scene, then composites that
// target to the destination in a second one. The cost therefore grows with the number of lights,
// unlike the fixed two dispatches of the tiled path.
void DeferredClassicPlain(benchmark::State& state) {
    if (!Ready(state)) return;
    Rig& rig = TheRig();
    PRenderer& renderer = rig.m_renderer;
    PDeferredLighting& l = rig.m_lighting;
    PMaterial* m = l.m_material;
    using B = PDeferredLightingBase;
    using D = PDeferredLightingD3D11;
    auto drawLight = [&](const PDeferredLight& light) {
        const Matrix4 transform = light.m_transform.toMatrix4();
        const Vector4 position = transform.getCol3(), axis = transform.getCol2();
        const float pos[4] = {position.getX(), position.getY(), position.getZ(), 1.0f};
        const float dir[4] = {axis.getX(), axis.getY(), axis.getZ(), 0.0f};
        // The mesh is stretched to the light's reach. A point light of outer range 3 is scaled by
        // 3 on all axes; a spot whose outer angle has a tangent of 0.5 gets 0.5 * 3 = 1.5 across
        // and 3 along its axis.
        const float side = light.m_type == PDeferredLight::SPOT ? std::tan(light.m_outerConeAngle) * light.m_outerRange
                                                                : light.m_outerRange;
        // The scale stands on the right, so it applies first, along the light's own axes, before
        // the light is rotated and moved into place.
        const Matrix4 world = transform * Matrix4::scale(Vector3(side, side, light.m_outerRange));
        const float inner = light.m_innerConeAngle - 0.000001f, outer = light.m_outerConeAngle + 0.000001f;
        const float angles[4] = {inner, outer, std::cos(inner), std::cos(outer)};
        const float attenuation[4] = {light.m_innerRange, light.m_outerRange, 0.0f, 0.0f};
        const float mask[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        Value(m, l.m_d3d11Parameters[D::DEFERRED_POS], pos, 16);
        Value(m, l.m_d3d11Parameters[D::DEFERRED_DIR], dir, 16);
        Value(m, l.m_parameters[B::DEFERRED_WORLD_TRANSFORM], &world, 64);
        Value(m, l.m_d3d11Parameters[D::DEFERRED_COLOR], &light.m_color, 16);
        Value(m, l.m_d3d11Parameters[D::DEFERRED_SPOT_ANGLES], angles, 16);
        Value(m, l.m_d3d11Parameters[D::DEFERRED_ATTEN_PARAMS], attenuation, 16);
        Value(m, l.m_d3d11Parameters[D::DEFERRED_SHADOW_MASK], mask, 16);
        // Cleared before every light, so that nothing one light leaves in the stencil reaches the
        // next.
        renderer.clear(PCLEAR_STENCIL);
        // The mesh and the pass below are chosen by the same tests and must stay in step. A
        // directional light has no bounded volume and covers the whole screen.
        PMeshInstance* mesh = light.m_type == PDeferredLight::SPOT          ? l.m_spotLightCone
                              : light.m_type == PDeferredLight::DIRECTIONAL ? l.m_fullScreenTriangle
                                                                            : l.m_pointLightSphere;
        const PPostEffectPass pass = light.m_type == PDeferredLight::SPOT          ? PPostEffectPass::RenderSpotLight
                                     : light.m_type == PDeferredLight::DIRECTIONAL ? PPostEffectPass::RenderDirectionalLight
                                                                                   : PPostEffectPass::RenderPointLight;
        renderer.m_sceneRenderPassType = &GetPostEffectPassType(pass);
        renderer.renderMeshInstance(mesh, mesh->m_materialSet, nullptr, renderer.getFrameCounter());
    };
    for (auto _ : state) {
        PlainInputs(rig);
        const PRenderTargetBinding binding(l.m_lightTarget, 0);
        renderer.setColorRenderTarget(&binding, 0);
        renderer.setDepthRenderTarget(nullptr);
        // The ambient colour enters as the clear colour, so it is in the target before the first
        // light is drawn and needs no pass of its own.
        renderer.setClearColor(l.m_ambientColor.getX(), l.m_ambientColor.getY(), l.m_ambientColor.getZ(),
                               l.m_ambientColor.getW());
        renderer.beginScene(PCLEAR_COLOUR);
        drawLight(l.m_mainLight);
        for (uint32_t i = 0; i < l.m_lightCount; ++i) drawLight(l.m_lights[i]);
        renderer.endScene();
        // The light target is released before the composite samples it, as D3D11 does not allow a
        // texture to be bound for output and read at the same time.
        renderer.setColorRenderTarget(nullptr, 0);
        renderer.setDepthRenderTarget(nullptr);
        Draw(renderer, rig.m_destination, PPostEffectPass::CompositeToScreen, l.m_fullScreenTriangle, PCLEAR_COLOUR);
        renderer.setColorRenderTarget(nullptr, 0);
        renderer.setDepthRenderTarget(nullptr);
        rig.play(state);
    }
    state.counters["lights"] = double(l.m_lightCount + 1);
}

BENCHMARK(GlowRecorded)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);
BENCHMARK(GlowPlain)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);
BENCHMARK(DeferredTiledRecorded)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);
BENCHMARK(DeferredTiledPlain)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);
BENCHMARK(DeferredClassicRecorded)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);
BENCHMARK(DeferredClassicPlain)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
