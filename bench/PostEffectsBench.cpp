// One frame of the game's post effects at 1920 x 1080, recorded by the
// effects and played by the render thread, beside the same passes issued
// straight to the render interface on one thread: depth of field from the
// scene colour into surface A, the velocity buffer and the motion blur from
// A into surface B, then FXAA twice in place on B (eleven passes of the
// full-screen triangle). The direct frame writes the same parameters into
// the effects' own materials and binds each pass through the state cache the
// render thread uses. Both frames end with one pixel of B read back.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMesh.h"
#include "PostProcessing/ZodivDepthOfField.h"
#include "PostProcessing/ZodivFXAA.h"
#include "PostProcessing/ZodivMotionBlur.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderPassStateCache.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingShader.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivCamera.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivMemory.h"
#include "ZodivPostEffectWriter.h"
#include "d3d11/D3D11Device.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace Zodiv::PPostProcessing;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;
namespace d3d = platform::d3d11;
namespace w32 = platform::win32;
using zodivtools::PostEffectShader;

constexpr uint32_t kWidth = 1920, kHeight = 1080;

// Writes the effect's cluster into memory, loads and finishes it as if it came from a file, and
// returns the first material in it. Null means that one of these steps failed or the cluster holds
// no material. The material belongs to the cluster, so the cluster has to outlive its users.
PMaterial* LoadEffect(PCluster& cluster, PostEffectShader effect) {
    std::vector<uint8_t> file;
    if (zodivtools::WritePostEffectCluster(effect, file) != PE_NOERR) return nullptr;
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    // The || keeps finish from running on a cluster that did not load.
    if (PSerialization::PBinary::LoadCluster(stream, cluster) != PE_NOERR || PCluster::finish(&cluster) != PE_NOERR) {
        return nullptr;
    }
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        if (list->m_classDescriptor == GetTypeDescriptor<PMaterial>()) {
            return static_cast<PMaterial*>(static_cast<PBase*>(list->objectAtIndex(0)));
        }
    }
    return nullptr;
}

PTexture2D* TextureOf(PRenderTarget* target) {
    // The target must not be null and must hold a 2D texture; neither is checked here.
    return static_cast<PTexture2D*>(static_cast<PTexture2DBase*>(target->m_texture));
}

// The writes the effects make, for the direct frame.
void SetTexture(PMaterial* material, const PShaderParameterDefinition* handle, PSamplerState* sampler,
                PTexture2D* texture) {
    // A null handle stands for a parameter the effect does not have, and the write is skipped.
    // SetValue does the same.
    if (handle == nullptr) return;
    PShaderParameterCaptureBufferTexture2D record;
    record.m_samplerState = sampler;
    // Sampler and texture are stored as a pair. Passing null for both clears the input, as the
    // velocity pass does.
    record.m_texture = texture;
    PParameterBuffer::setTextureParameter(material->m_parameterBuffer, handle, &record);
}
void SetValue(PMaterial* material, const PShaderParameterDefinition* handle, const void* value, uint32_t bytes) {
    if (handle == nullptr) return;
    // Only the bits under SIZE_MASK hold the byte count. The copy takes the smaller of that and
    // the bytes given, so a parameter of 8 bytes takes the first 8 of a 16-byte value and its
    // neighbours in the buffer stay untouched.
    const uint32_t size = handle->m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
    std::memcpy(reinterpret_cast<uint8_t*>(material->m_parameterBuffer) + handle->m_bufferLoc.m_offset, value,
                size < bytes ? size : bytes);
}

struct Rig {
    // One rig serves both benchmarks: the constructor brings up engine, window, device, render
    // thread, renderer, scene and effects in that order, and the destructor takes them down again.
    w32::HWND m_window = nullptr;
    void* m_rings = nullptr;
    PRenderer m_renderer;
    PCluster m_cluster;
    // LoadEffect takes the first material it meets, so two effects in one cluster could not be
    // told apart.
    PCluster m_effects[3];  // one loaded cluster each
    PDepthOfField m_depthOfField;
    PMotionBlur m_motionBlur;
    PFXAA m_fxaa;
    PCamera m_camera;
    PRenderTarget* m_colour = nullptr;
    PRenderTarget* m_depth = nullptr;
    PRenderTarget* m_surfaceA = nullptr;
    PRenderTarget* m_surfaceB = nullptr;
    // Counts camera moves over both benchmarks; only whether it is odd or even matters.
    uint32_t m_frame = 0;
    bool m_ready = false;
    // Set ahead of a stage that may fail, so that when the constructor returns early the text
    // tells how far it got. The benchmarks report it when m_ready is still false.
    const char* m_failure = "the engine did not start";

    Rig() {
        if (InitializeEngine() != PE_NOERR) return;
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "PostEffectsBench";
        w32::RegisterClassExA(&windowClass);
        // The window exists so that the device can be made from it. It is never shown, and its 256
        // x 256 size has no bearing on the 1920 x 1080 targets the frames draw to.
        m_window = w32::CreateWindowExA(0, "PostEffectsBench", "", w32::WS_POPUP, 0, 0, 256, 256, nullptr, nullptr,
                                        nullptr, nullptr);
        PRenderWindowDescription description;
        description.m_window = m_window;
        m_failure = "no device";
        if (PRenderInterface::GetInstance().initializeFromWindow(&description) != PE_NOERR) return;
        if (PRenderThread::GetInstance().initialize() != PE_NOERR) return;
        // Exactly the sum of the two ring sizes handed over below, 1,048,576 + 524,288. The rig
        // keeps ownership and frees the block after the renderer and the render thread have ended.
        m_rings = AllocateAlignedMemory(1572864, 16);
        if (m_renderer.initializeRings(m_rings, 1048576, 524288) != PE_NOERR) return;

        // The scene: stripes, and a depth running from the focus plane away.
        std::vector<uint32_t> colour(size_t(kWidth) * kHeight);
        std::vector<float> depth(size_t(kWidth) * kHeight);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                // The colours alternate in squares of 8 x 8 pixels: (0, 0) is dark, (8, 0) white
                // and (8, 8) dark again. That gives the blur and the edge filter sharp edges over
                // the whole picture.
                colour[size_t(y) * kWidth + x] = ((x / 8 + y / 8) % 2) ? 0xFFFFFFFFu : 0xFF202020u;
                // Depth depends on x alone: 2 at the left edge, 12 in the middle and just under 22
                // at the right.
                depth[size_t(y) * kWidth + x] = 2.0f + 20.0f * float(x) / kWidth;
            }
        }
        m_colour = makeTarget("RGBA8", colour.data());
        m_depth = makeTarget("R32F", depth.data());
        // The two surfaces get no starting texels, as a frame draws over both before reading them.
        m_surfaceA = CreateRenderTarget2D(&m_cluster, kWidth, kHeight, "RGBA8", 0, 0);
        m_surfaceB = CreateRenderTarget2D(&m_cluster, kWidth, kHeight, "RGBA8", 0, 0);
        m_failure = "the scene's targets were not made";
        if (!m_colour || !m_depth || !m_surfaceA || !m_surfaceB) return;

        // As the game's drawing layer sets them up.
        PMaterial* dof = LoadEffect(m_effects[0], PostEffectShader::DepthOfField);
        PMaterial* blur = LoadEffect(m_effects[1], PostEffectShader::MotionBlur);
        PMaterial* fxaa = LoadEffect(m_effects[2], PostEffectShader::FXAA);
        m_failure = "the effect clusters did not load";
        if (!dof || !blur || !fxaa) return;
        m_failure = "the effects were not set up";
        // Each effect makes its targets and then binds the variant of its loaded material. The
        // first failure ends the chain and leaves m_ready false.
        if (m_depthOfField.createRenderTargets(&m_cluster, kWidth, kHeight) != PE_NOERR ||
            m_depthOfField.bindEffect(&m_cluster, dof->m_effectVariant) != PE_NOERR ||
            m_motionBlur.createRenderTargets(&m_cluster, kWidth, kHeight) != PE_NOERR ||
            m_motionBlur.bindEffect(&m_cluster, blur->m_effectVariant) != PE_NOERR ||
            m_fxaa.createRenderTargets(&m_cluster, kWidth, kHeight) != PE_NOERR ||
            m_fxaa.bindEffect(&m_cluster, fxaa->m_effectVariant) != PE_NOERR) {
            return;
        }
        // 1.78 is about 1920 / 1080, so a unit at a given distance spans as many pixels across as
        // down. The -1 in the third column makes the clip-space w the distance in front of the
        // camera.
        m_camera.m_projectionMatrix = {Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.78f, 0.0f, 0.0f),
                                       Vector4(0.0f, 0.0f, -1.02f, -1.0f), Vector4(0.0f, 0.0f, -0.202f, 0.0f)};
        m_renderer.setCamera(&m_camera);
        // A first frame makes the programs, targets and views both frames use.
        recordFrame();
        // Set last, after a whole frame has gone through, so the benchmarks never run on a
        // half-built rig.
        m_ready = true;
    }
    ~Rig() {
        // The render thread may still be playing commands that use the targets and materials, so
        // the wait has to come before anything is released.
        m_renderer.waitForRenderThread();
        m_depthOfField.releaseRenderTargets();
        m_motionBlur.releaseRenderTargets();
        m_renderer.terminate();
        // The effects' materials live in these clusters, so they go only after the effects'
        // targets and the renderer.
        for (PCluster& cluster : m_effects) cluster.destroyAllInstanceLists();
        PRenderThread::GetInstance().terminate();
        PRenderInterface::GetInstance().terminate();
        // Nothing uses the ring memory any more once the renderer and the render thread have
        // ended. The engine itself goes last.
        FreeMemory(m_rings);
        TerminateEngine();
    }

    PRenderTarget* makeTarget(const char* format, const void* texels) {
        PRenderTarget* target = CreateRenderTarget2D(&m_cluster, kWidth, kHeight, format, 0, 0);
        // The null test stands first, because TextureOf would follow the pointer.
        if (target == nullptr || TextureOf(target)->createTexture(texels, true, false, false) != PE_NOERR) {
            return nullptr;
        }
        TextureOf(target)->m_created = 1;
        return target;
    }

    // The game's frame: each effect's calls, played, one pixel read.
    void recordFrame() {
        // The camera moves before any effect is recorded, so the velocity buffer and the blur see
        // the same view.
        moveCamera();
        m_depthOfField.renderEffect(&m_renderer, &m_camera, TextureOf(m_colour), TextureOf(m_depth), m_surfaceA);
        // Must come before the motion blur, which samples the velocity buffer made here.
        m_motionBlur.generateVelocityBuffer(&m_renderer, &m_camera, TextureOf(m_depth));
        m_motionBlur.renderEffect(&m_renderer, m_surfaceB, &m_camera, TextureOf(m_surfaceA), TextureOf(m_depth));
        // Surface B is both source and target, so the effect goes by way of its own work target.
        // The second call filters the result of the first.
        m_fxaa.renderEffect(&m_renderer, m_surfaceB, TextureOf(m_surfaceB), true);
        m_fxaa.renderEffect(&m_renderer, m_surfaceB, TextureOf(m_surfaceB), true);
        m_renderer.submit();
        // The pixel may be read only when the render thread has issued the whole frame; without
        // the wait the copy could be taken from an unfinished surface B.
        m_renderer.waitForRenderThread();
        benchmark::DoNotOptimize(readPixel());
    }

    // The camera pans a little every frame, so the blur has work to do.
    void moveCamera() {
        // Starting from the identity keeps the shifts from adding up. Even frames stand at 0.2 and
        // odd ones at -0.2, so the view moves 0.4 between any two frames.
        m_camera.m_viewMatrix = PMatrix4x3::identity();
        m_camera.m_viewMatrix.setTranslation(Vectormath::Aos::Vector3((m_frame++ % 2) ? -0.2f : 0.2f, 0.0f, 0.0f));
    }

    // One pixel of surface B through a staging copy: the frame's end.
    uint32_t readPixel() {
        // The direct frame already holds this lock when it calls here, so the lock must let one
        // thread take it twice.
        PRenderContextLock lock;
        PRenderInterface& ri = PRenderInterface::GetInstance();
        // A copy between textures needs compatible formats, so this has to stay in step with
        // surface B's RGBA8.
        d3d::D3D11_TEXTURE2D_DESC desc = {1, 1, 1, 1, d3d::DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                                          d3d::D3D11_USAGE_STAGING, 0, d3d::D3D11_CPU_ACCESS_READ, 0};
        d3d::ID3D11Texture2D* staging = nullptr;
        ri.getDevice()->CreateTexture2D(&desc, nullptr, &staging);
        // Right, bottom and back are exclusive, so the box covers the single pixel (960, 540), the
        // middle of the picture.
        const d3d::D3D11_BOX box = {960, 540, 0, 961, 541, 1};
        ri.getContext()->CopySubresourceRegion(staging, 0, 0, 0, 0, TextureOf(m_surfaceB)->m_buffers[0].m_texture, 0,
                                               &box);
        d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
        // Map waits until the GPU has finished the copy and with it the drawing the copy depends
        // on. This brings the GPU's work into the measured time; without it a frame would end as
        // soon as its commands were queued.
        ri.getContext()->Map(staging, 0, d3d::D3D11_MAP_READ, 0, &mapped);
        // The volatile read cannot be dropped, so the mapped memory is really fetched.
        const uint32_t pixel = *static_cast<volatile uint32_t*>(mapped.pData);
        ri.getContext()->Unmap(staging, 0);
        staging->Release();
        return pixel;
    }
};

Rig& TheRig() {
    // Built by whichever benchmark runs first and shared with the other, so both draw with the
    // same targets, materials and triangle.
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
    // With rate and invert together the counter shows time per pass: a frame of 5.5 ms gives 0.5
    // ms. The 11 is five passes for depth of field, two for motion blur and four for FXAA, and
    // must follow any change to the list in Direct.
    state.counters["passes"] = benchmark::Counter(11.0 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One pass of the full-screen triangle straight to the render interface.
struct DirectPass {
    PRenderTarget* m_target;
    // Only the velocity pass asks for a clear; the others rely on the triangle covering their
    // whole target.
    uint32_t m_clear;
    PMaterial* m_material;
    PMeshInstance* m_triangle;
    PPostEffectPass m_type;
    // Run just before the pass is drawn, not when the list is built, because passes of one effect
    // write to the same material and the later values would replace the earlier ones.
    std::function<void()> m_parameters;
};

// Builds the list of passes once, outside the timing. In each frame it then writes a pass's
// parameters, binds its target, copies the material into a row of its own, and draws through the
// state cache.
void Direct(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.m_ready) {
        state.SkipWithError(rig.m_failure);
        return;
    }
    PRenderInterface& ri = PRenderInterface::GetInstance();
    PDepthOfField& dof = rig.m_depthOfField;
    PMotionBlur& blur = rig.m_motionBlur;
    PFXAA& fxaa = rig.m_fxaa;
    PTexture2D* colour = TextureOf(rig.m_colour);
    PTexture2D* depth = TextureOf(rig.m_depth);
    PTexture2D* surfaceA = TextureOf(rig.m_surfaceA);
    PTexture2D* surfaceB = TextureOf(rig.m_surfaceB);
    using D = PDepthOfFieldBase;
    using M = PMotionBlurBase;
    auto dofValues = [&dof]() {
        const float focus[3] = {dof.m_focusPlaneDistance, dof.m_focusRange, dof.m_focusBlurRange};
        for (uint32_t i = 0; i < 3; ++i) SetValue(dof.m_material, dof.m_focusParameters[i], &focus[i], 4);
    };
    // One texel's size, about 0.00052 by 0.00093. The two zeros fill the value up to 16 bytes.
    const float inverseSize[4] = {1.0f / kWidth, 1.0f / kHeight, 0.0f, 0.0f};
    // The first half of FXAA reads surface B and draws into the work target, and fxaaEdges below
    // reads that and draws back into B. A texture cannot be read and drawn to in one pass, so the
    // pair passes the picture to and fro. Both entries appear twice in the list, once for each
    // FXAA run.
    auto fxaaLuma = [&]() {
        SetTexture(fxaa.m_material, fxaa.m_colorBuffer, &fxaa.m_linearClampSampler, surfaceB);
        SetValue(fxaa.m_material, fxaa.m_invColorBufferSize, inverseSize, 16);
    };
    auto fxaaEdges = [&]() {
        SetTexture(fxaa.m_material, fxaa.m_colorBuffer, &fxaa.m_linearClampSampler, TextureOf(fxaa.m_workTarget));
    };
    const std::vector<DirectPass> passes = {
        {dof.m_focusTarget, 0, dof.m_material, dof.m_fullScreenTriangle, PPostEffectPass::CalculateFocusDistance,
         [&]() {
             // These inputs stay in the material, and the downsample pass that follows works from
             // them: its own parameter function is empty.
             SetTexture(dof.m_material, dof.m_parameters[D::COLOR_BUFFER], &dof.m_linearClampSampler, colour);
             SetTexture(dof.m_material, dof.m_parameters[D::DEPTH_BUFFER], &dof.m_pointClampSampler, depth);
             dofValues();
         }},
        {dof.m_halfSizeTargets[0], 0, dof.m_material, dof.m_fullScreenTriangle, PPostEffectPass::DownsampleColorBuffer,
         [] {}},
        {dof.m_halfSizeTargets[1], 0, dof.m_material, dof.m_fullScreenTriangle, PPostEffectPass::GaussianBlur,
         [&]() {
             // The blur goes in two passes: across from half-size target 0 into 1, then down from
             // 1 into 2. Target 0 keeps the unblurred picture, which the last depth of field pass
             // needs as well.
             SetValue(dof.m_material, dof.m_parameters[D::GAUSSIAN_BLUR_OFFSETS], dof.m_horizontalGaussianOffsets,
                      sizeof(dof.m_horizontalGaussianOffsets));
             SetTexture(dof.m_material, dof.m_parameters[D::COLOR_BUFFER], &dof.m_pointClampSampler,
                        TextureOf(dof.m_halfSizeTargets[0]));
             // Written for the first blur pass only; the weights remain in the material for the
             // second.
             SetValue(dof.m_material, dof.m_parameters[D::GAUSSIAN_BLUR_WEIGHTS], dof.m_gaussianWeightConstant, 16);
         }},
        {dof.m_halfSizeTargets[2], 0, dof.m_material, dof.m_fullScreenTriangle, PPostEffectPass::GaussianBlur,
         [&]() {
             SetValue(dof.m_material, dof.m_parameters[D::GAUSSIAN_BLUR_OFFSETS], dof.m_verticalGaussianOffsets,
                      sizeof(dof.m_verticalGaussianOffsets));
             SetTexture(dof.m_material, dof.m_parameters[D::COLOR_BUFFER], &dof.m_linearClampSampler,
                        TextureOf(dof.m_halfSizeTargets[1]));
         }},
        {rig.m_surfaceA, 0, dof.m_material, dof.m_fullScreenTriangle, PPostEffectPass::FullDofGPU,
         [&]() {
             PSamplerState* linear = &dof.m_linearClampSampler;
             // The final pass brings the earlier results together: the full-size colour, the
             // half-size picture before and after the blur, and the focus buffer from the first
             // pass. The colour has to be set again because the blur passes pointed that parameter
             // at the half-size targets.
             SetTexture(dof.m_material, dof.m_parameters[D::COLOR_BUFFER], linear, colour);
             SetTexture(dof.m_material, dof.m_parameters[D::DOWNSAMPLED_COLOR_BUFFER], linear,
                        TextureOf(dof.m_halfSizeTargets[0]));
             SetTexture(dof.m_material, dof.m_parameters[D::BLURRED_COLOR_BUFFER], linear,
                        TextureOf(dof.m_halfSizeTargets[2]));
             SetTexture(dof.m_material, dof.m_parameters[D::FOCUS_BUFFER], linear, TextureOf(dof.m_focusTarget));
             SetValue(dof.m_material, dof.m_parameters[D::JITTER_SAMPLES], dof.m_packedJitterSamples,
                      sizeof(dof.m_packedJitterSamples));
             SetValue(dof.m_material, dof.m_parameters[D::JITTER_SAMPLE_DISTANCES], dof.m_packedJitterDistances,
                      sizeof(dof.m_packedJitterDistances));
             SetValue(dof.m_material, dof.m_parameters[D::JITTER_SAMPLE_WEIGHTS], dof.m_packedJitterWeights,
                      sizeof(dof.m_packedJitterWeights));
         }},
        {blur.m_velocityBuffer, PCLEAR_COLOUR, blur.m_material, blur.m_fullScreenTriangle,
         PPostEffectPass::GenerateVelocityBuffer,
         [&]() {
             // The camera moves here, at the first pass that uses it, and updateMatrices then
             // works from the new view. The depth of field passes above take no camera values, so
             // the later move makes no difference to them.
             rig.moveCamera();
             blur.updateMatrices(&rig.m_camera);
             SetTexture(blur.m_material, blur.m_parameters[M::DEPTH_BUFFER], &blur.m_pointClampSampler, depth);
             // Colour and velocity are still set from the blur of the frame before. The velocity
             // buffer is this pass's target, and Direct3D 11 does not let a texture be input and
             // target at once, so the old inputs are cleared.
             SetTexture(blur.m_material, blur.m_parameters[M::COLOR_BUFFER], nullptr, nullptr);
             SetTexture(blur.m_material, blur.m_parameters[M::VELOCITY_BUFFER], nullptr, nullptr);
             SetValue(blur.m_material, blur.m_parameters[M::VELOCITY_SCALE], &blur.m_velocityScale, 4);
             SetValue(blur.m_material, blur.m_parameters[M::VIEW_TO_PREVIOUS_VIEW_PROJECTION],
                      &blur.m_viewToPreviousViewProjection, sizeof(Matrix4));
             // Takes fifteen matrices from index 1 on, 960 bytes; entry 0 is left out. SetValue
             // cuts the copy short if the parameter is smaller.
             SetValue(blur.m_material, blur.m_parameters[M::OBJECT_VIEW_TO_PREVIOUS_VIEW_PROJECTION],
                      &blur.m_objectViewToPreviousViewProjection[1], sizeof(Matrix4) * 15);
         }},
        {rig.m_surfaceB, 0, blur.m_material, blur.m_fullScreenTriangle, PPostEffectPass::RenderMotionBlur,
         [&]() {
             // Blurs surface A into B along the velocities just made. The matrices are those of
             // the velocity pass: calling updateMatrices again here would count as another frame.
             SetTexture(blur.m_material, blur.m_parameters[M::COLOR_BUFFER], &blur.m_linearClampSampler, surfaceA);
             SetTexture(blur.m_material, blur.m_parameters[M::DEPTH_BUFFER], &blur.m_pointClampSampler, depth);
             SetTexture(blur.m_material, blur.m_parameters[M::VELOCITY_BUFFER], &blur.m_linearClampSampler,
                        TextureOf(blur.m_velocityBuffer));
             SetValue(blur.m_material, blur.m_parameters[M::VELOCITY_SCALE], &blur.m_velocityScale, 4);
             SetValue(blur.m_material, blur.m_parameters[M::VIEW_TO_PREVIOUS_VIEW_PROJECTION],
                      &blur.m_viewToPreviousViewProjection, sizeof(Matrix4));
         }},
        {fxaa.m_workTarget, 0, fxaa.m_material, fxaa.m_fullScreenTriangle, PPostEffectPass::RenderRGBL, fxaaLuma},
        {rig.m_surfaceB, 0, fxaa.m_material, fxaa.m_fullScreenTriangle, PPostEffectPass::RenderFXAA, fxaaEdges},
        {fxaa.m_workTarget, 0, fxaa.m_material, fxaa.m_fullScreenTriangle, PPostEffectPass::RenderRGBL, fxaaLuma},
        {rig.m_surfaceB, 0, fxaa.m_material, fxaa.m_fullScreenTriangle, PPostEffectPass::RenderFXAA, fxaaEdges},
    };
    // Rows as the renderer captures them: the material's values, and the
    // triangle's two vertex streams in the per-pass block.
    std::vector<std::vector<uint8_t>> materialRows(passes.size());
    // 64 bytes hold 16 that stay zero and then two stream entries of 24 bytes, at 16 and 40.
    std::vector<std::vector<uint8_t>> passRows(passes.size(), std::vector<uint8_t>(64, 0));
    // Records and rows have one slot per pass and are sized before the loop. The pointers stored
    // in a record therefore stay good, and one pass does not overwrite the data of the pass before
    // it.
    std::vector<PRenderDrawRecord> records(passes.size());
    for (auto _ : state) {
        // Held for the whole frame, including the pixel read, so that the render thread cannot use
        // the device context in between.
        PRenderContextLock lock;
        PRenderPassStateCache cache(&ri);
        for (size_t i = 0; i < passes.size(); ++i) {
            const DirectPass& pass = passes[i];
            // Has to come before the material is copied into its row below, or the draw would use
            // the values of the pass before.
            pass.m_parameters();
            const PRenderTargetBinding binding(pass.m_target, 0);
            pass.m_target->createViews();
            ri.setColourRenderTarget(&binding, 0);
            ri.setDepthRenderTarget(nullptr);
            // One pass's target is often the next one's input, as with half-size target 0, so no
            // cached binding may be carried over the change of target.
            cache.reset();
            ri.bindRenderTargets(pass.m_clear);
            const PParameterBuffer* buffer = pass.m_material->m_parameterBuffer;
            const uint8_t* values = reinterpret_cast<const uint8_t*>(buffer);
            // A copy of the whole parameter buffer from its first byte, since the next pass of the
            // same effect writes over the original. From the second frame on the row already has
            // the room, so no memory is allocated.
            materialRows[i].assign(values, values + buffer->m_parameterBufferSize);
            PGeometry::PMeshSegment& segment = pass.m_triangle->getMesh().m_meshSegments[0];
            for (uint32_t s = 0; s < 2; ++s) {
                PShaderParameterCaptureBufferStream stream;
                stream.m_dataBlock = static_cast<PGeometry::PDataBlock*>(&segment.m_vertexData[s]);
                stream.m_vertexStream = &segment.m_vertexData[s].m_streams[0];
                // Read afresh in every frame, since the block says here which of its buffers is
                // current.
                stream.m_bufferIndex = segment.m_vertexData[s].m_currentBuffer;
                stream.m_padding = 0;
                // The slots are 24 bytes apart, so the stream entry must not grow beyond that or
                // the first would run into the second.
                std::memcpy(&passRows[i][16 + 24 * s], &stream, sizeof(stream));
            }
            PRenderDrawRecord& record = records[i];
            // Records are used again in the next frame, so fields not set below go back to their
            // defaults first.
            record = PRenderDrawRecord{};
            record.m_effectVariant = pass.m_material->m_effectVariant;
            // The effect variant must contain the pass type asked for, because the result is
            // followed at once.
            PSceneRenderPass* scenePass =
                pass.m_material->m_effectVariant->findSceneRenderPass(&GetPostEffectPassType(pass.m_type));
            record.m_pass = &scenePass->m_shaders[0].m_passes[0];
            record.m_segment = &segment;
            // Row 1 carries the material's values and row 3 the vertex streams; the other rows
            // keep their defaults.
            record.m_rows[1] = materialRows[i].data();
            record.m_rows[3] = passRows[i].data();
            record.m_count = 3;
            // Sets up the state for the draw on the next line, so no other binding may come
            // between the two.
            cache.applyDraw(&record);
            ri.draw(PGeometry::PPRIMITIVE_TRIANGLES, 0, 3);
        }
        cache.reset();
        // Surface B is let go as the target before a pixel is copied out of it.
        ri.setColourRenderTarget(nullptr, 0);
        benchmark::DoNotOptimize(rig.readPixel());
    }
    state.counters["passes"] = benchmark::Counter(11.0 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Real time, because in the recorded frame the calling thread mostly waits for the render thread,
// and both frames wait for the GPU. The calling thread's CPU time would leave that out.
BENCHMARK(Recorded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Direct)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
