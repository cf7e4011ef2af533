// Cost of a draw recorded by the renderer and played by the render thread,
// beside the same draws issued straight to the render interface on one
// thread. Both frames draw 1,000 mesh instances of a small square through one
// shader pass whose per-object block carries the model matrix, and both end
// with one pixel read back, so the time is the whole frame's (main thread,
// render thread and drawing). The direct frame computes the same per-object
// blocks and binds them through the same state cache the render thread uses.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingParameterBlocks.h"
#include "Rendering/ZodivRenderingRenderPassStateCache.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "RendererDrawPrograms.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivMemory.h"
#include "d3d11/D3D11Device.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace rendererdrawbench;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
namespace d3d = platform::d3d11;
namespace w32 = platform::win32;

// One rig, built on first use, supplies the device, the render thread and the scene to both cases.
// Recorded passes the instances to the renderer, submits the frame and waits for the render
// thread. Direct holds the context lock itself, works out each pose and parameter block, applies a
// draw record through a state cache and issues the draw. Both end an iteration with readPixel and
// check one pixel's colour after the loop. If set-up fails, m_ready stays false and both cases
// skip with an error.
constexpr uint32_t kInstances = 1000;
// The matrix takes 4 x 3 floats of 4 bytes, 48 in all, so the block ends at 16 + 48 = 64.
constexpr uint32_t kObjectBlockSize = 64;  // size word, then "model" (4 x 3) at 16

// The device, the render thread, a renderer with the application's rings,
// and the scene: one effect variant, one mesh, 1,000 placed instances.
struct Rig {
    w32::HWND m_window = nullptr;
    void* m_rings = nullptr;
    PRenderer m_renderer;
    PShaderVertexProgram m_vertex;
    PShaderFragmentProgram m_fragment;
    PEffectVariant m_variant{nullptr};
    // Keeps the address of m_variant, which is declared earlier and so is constructed before it
    // and destroyed after it.
    PMaterial m_material{&m_variant, nullptr};
    PGeometry::PMaterialSet m_materials;
    PGeometry::PMesh m_mesh;
    PCameraPerspective m_camera;
    // Sized once and never grown: the instances keep pointers to these elements, and a
    // reallocation would leave them dangling.
    std::vector<PWorldMatrix> m_places{kInstances};
    std::vector<std::unique_ptr<PMeshInstance>> m_instances;
    bool m_ready = false;

    Rig() {
        if (InitializeEngine() != PE_NOERR) return;
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "RendererDrawBench";
        w32::RegisterClassExA(&windowClass);
        m_window = w32::CreateWindowExA(0, "RendererDrawBench", "", w32::WS_POPUP, 0, 0, 256, 256, nullptr, nullptr,
                                        nullptr, nullptr);
        PRenderWindowDescription description;
        description.m_window = m_window;
        if (PRenderInterface::GetInstance().initializeFromWindow(&description) != PE_NOERR) return;
        if (PRenderThread::GetInstance().initialize() != PE_NOERR) return;
        // One block for both rings, 1048576 + 524288 bytes, freed by the destructor after the
        // renderer has terminated.
        m_rings = AllocateAlignedMemory(1572864, 16);
        if (m_renderer.initializeRings(m_rings, 1048576, 524288) != PE_NOERR) return;

        // One Opaque pass: the square's programs, "model" of the per-object
        // row copied into the vertex program's constant buffer.
        m_variant.m_sceneRenderPasses.resize(1);
        // The references taken here point into array elements, so each array gets its final size
        // before a reference to it is made.
        PSceneRenderPass& pass = m_variant.m_sceneRenderPasses[0];
        pass.m_passType = &GetOpaquePassType();
        pass.m_shaders.resize(1);
        PShader& shader = pass.m_shaders[0];
        shader.m_parameterBufferFrequenciesRequired = PShader::ROW_PER_OBJECT;
        shader.m_passes.resize(1);
        setCode(m_vertex, g_squareVS, g_squareVSSize, ShaderProfileCode("vs50"));
        setCode(m_fragment, g_squarePS, g_squarePSSize, ShaderProfileCode("ps50"));
        // Room for the model matrix alone, 48 bytes; the fragment program takes no constants.
        m_vertex.m_constantBufferSize = 48;
        m_fragment.m_globalConstantBufferIndex = PShaderProgramD3D11::NO_CONSTANT_BUFFER;
        PShaderPass& shaderPass = shader.m_passes[0];
        shaderPass.m_vertexProgram = &m_vertex;
        shaderPass.m_fragmentProgram = &m_fragment;
        PShaderPassParameterLocationTypesConstantBuffer& locations = shaderPass.m_vertexParameterLocation;
        locations.m_parameterLocations.resize(1);
        // Copies 48 bytes from offset 16 of the per-object block to the start of the constant
        // buffer, so the size word in front never reaches the program.
        locations.m_parameterLocations[0].m_offset = 16;
        locations.m_parameterLocations[0].m_constantBufferLocation = 0;
        locations.m_parameterLocations[0].m_size = 48;
        locations.m_parameterLocations[0].m_type = 48;
        // Index 2 is the per-object row, the same index Direct fills in m_rows. It has one
        // location, starting at entry 0.
        locations.m_parameterStart[2] = 0;
        locations.m_parameterCount[2] = 1;
        m_variant.m_untweakableShaderParameterDefinitions.resize(1);
        PShaderParameterDefinition& model = m_variant.m_untweakableShaderParameterDefinitions[0];
        model.m_parameterType = 130;
        model.m_dataType = 48;
        // Has to agree with the location's offset above: the block is written by this definition
        // and read by that location, so a mismatch would feed the program the wrong bytes.
        model.m_bufferLoc.m_offset = 16;
        model.m_bufferLoc.m_size = 48;
        m_variant.m_untweakableParameterBufferSize = kObjectBlockSize;

        // A mesh of one segment of six vertices the program places itself.
        m_mesh.m_meshSegments.resize(1);
        PGeometry::PMeshSegment& segment = m_mesh.m_meshSegments[0];
        segment.m_primitiveType = PGeometry::PPRIMITIVE_TRIANGLES;
        segment.m_vertexData.resize(1);
        // Two triangles of three vertices make the square. Direct repeats this 6 in its record and
        // its draw call, so the three must change together.
        segment.m_vertexData[0].m_elementCount = 6;
        m_materials.m_materials.resize(1);
        m_materials.setMaterial(0, &m_material);
        for (uint32_t i = 0; i < kInstances; ++i) {
            // Lays out 40 columns and 25 rows, 0.05 apart. Instance 41 has column 1 and row 1, so
            // it lands at (-0.95, -0.95); the last, 999, lands at (0.95, 0.2). The row needs the
            // whole-number division i / 40 before the cast.
            const float x = float(i % 40) / 20.0f - 1.0f, y = float(i / 40) / 20.0f - 1.0f;
            m_places[i].setMatrix(Matrix4::translation(Vector3(x, y, 0.0f)));
            m_instances.push_back(std::make_unique<PMeshInstance>(&m_mesh));
            m_instances.back()->m_localToWorldMatrix = &m_places[i];
        }
        m_renderer.setCamera(&m_camera);
        // The same type as the variant's single pass above.
        m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
        m_ready = true;
    }
    // Goes from users to what they use: the instances before the mesh they point to, the programs
    // while the render interface still exists, and the ring memory after the renderer that was
    // given it.
    ~Rig() {
        m_renderer.terminate();
        m_instances.clear();
        m_mesh.clear();
        m_vertex.releaseResources();
        m_fragment.releaseResources();
        PRenderThread::GetInstance().terminate();
        PRenderInterface::GetInstance().terminate();
        FreeMemory(m_rings);
        TerminateEngine();
    }

    template <class Program>
    static void setCode(Program& program, const uint8_t* code, uint32_t size, uint32_t profile) {
        program.m_compiledCode.setArray(PArray<uint8_t>::copyToNewStorage(size, code, size), size);
        program.m_shaderProfile = profile;
    }

    // One pixel of the back buffer through a staging copy (0xAABBGGRR): the
    // frame's end, and the proof that the squares were drawn.
    static uint32_t readPixel(PRenderInterface& ri, uint32_t x = 0, uint32_t y = 0) {
        // Direct calls this while it still holds its own lock, so the lock has to nest on one
        // thread.
        PRenderContextLock lock;
        d3d::ID3D11Texture2D* buffer = nullptr;
        ri.getSwapChain()->GetBuffer(0, d3d::IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer));
        // The back buffer cannot be mapped for reading, so one pixel is copied to a 1 x 1 staging
        // texture that the processor can read.
        d3d::D3D11_TEXTURE2D_DESC desc = {1, 1, 1, 1, d3d::DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                                          d3d::D3D11_USAGE_STAGING, 0, d3d::D3D11_CPU_ACCESS_READ, 0};
        d3d::ID3D11Texture2D* staging = nullptr;
        ri.getDevice()->CreateTexture2D(&desc, nullptr, &staging);
        // The right, bottom and back edges are exclusive, so this box holds exactly one pixel.
        const d3d::D3D11_BOX box = {x, y, 0, x + 1, y + 1, 1};
        ri.getContext()->CopySubresourceRegion(staging, 0, 0, 0, 0, buffer, 0, &box);
        d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
        // Without the do-not-wait flag, Map blocks until the copy and the draws before it are
        // done, which brings the drawing itself into the measured time.
        ri.getContext()->Map(staging, 0, d3d::D3D11_MAP_READ, 0, &mapped);
        // The volatile read is kept even though the timing loops ignore the result.
        const uint32_t pixel = *static_cast<volatile uint32_t*>(mapped.pData);
        ri.getContext()->Unmap(staging, 0);
        staging->Release();
        // GetBuffer added a reference; keeping it would leak one per call and hold on to the back
        // buffer.
        buffer->Release();
        return pixel;
    }
    // The first square covers the bottom-left corner of the 256 x 256 target.
    static bool squareDrawn() { return readPixel(PRenderInterface::GetInstance(), 3, 252) == 0xFFFF9933u; }
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

void Recorded(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.m_ready) {
        state.SkipWithError("no device");
        return;
    }
    PRenderer& renderer = rig.m_renderer;
    for (auto _ : state) {
        renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH);
        for (auto& instance : rig.m_instances) {
            renderer.renderMeshInstance(instance.get(), &rig.m_materials, nullptr, renderer.getFrameCounter());
        }
        renderer.endScene();
        renderer.submit();
        // The pixel is read on this thread, so without the wait it could be read before the render
        // thread has drawn the frame.
        renderer.waitForRenderThread();
        Rig::readPixel(PRenderInterface::GetInstance());
    }
    // Runs after the timed loop and looks at the last frame's result.
    if (!Rig::squareDrawn()) state.SkipWithError("the squares were not drawn");
    // A rate divides the draws by the time and the invert flag turns that over, giving seconds per
    // draw: a frame of 2 ms with 1,000 draws shows as 2 microseconds.
    state.counters["draws"] = benchmark::Counter(double(kInstances) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Direct(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.m_ready) {
        state.SkipWithError("no device");
        return;
    }
    PRenderInterface& ri = PRenderInterface::GetInstance();
    PShader& shader = rig.m_variant.m_sceneRenderPasses[0].m_shaders[0];
    // These arrays are allocated before the loop, so the allocations are not timed. Each instance
    // has its own slot in all three, 64,000 bytes of blocks in total.
    std::vector<PRenderDrawRecord> records(kInstances);
    std::vector<uint8_t> blocks(size_t(kInstances) * kObjectBlockSize);
    std::vector<Matrix4> poses(kInstances);
    for (auto _ : state) {
        PRenderContextLock lock;
        ri.bindRenderTargets(PCLEAR_COLOUR | PCLEAR_DEPTH);
        // A new cache each frame, so no remembered bindings carry over from the frame before.
        PRenderPassStateCache cache(&ri);
        PMeshDrawContext context;
        context.m_camera = &rig.m_camera;
        context.m_cameraWorldMatrix = &rig.m_renderer.getCameraWorldMatrix();
        context.m_viewMatrix = &rig.m_renderer.getViewMatrix();
        context.m_effectVariant = &rig.m_variant;
        context.m_meshSegment = &rig.m_mesh.m_meshSegments[0];
        for (uint32_t i = 0; i < kInstances; ++i) {
            PMeshInstance& instance = *rig.m_instances[i];
            // The pose comes first: the context points at it, and the inverse below is computed
            // from it.
            instance.computeWorldPose(&poses[i]);
            context.m_meshInstance = &instance;
            context.m_nodeMatrices = &poses[i];
            context.m_segmentWorldMatrix = &poses[i];
            context.m_segmentWorldInverse = Vectormath::Aos::affineInverse(poses[i]);
            uint8_t* block = &blocks[size_t(i) * kObjectBlockSize];
            // The first four bytes hold the block's own size, 64; the matrix follows at offset 16.
            std::memcpy(block, &kObjectBlockSize, 4);
            WritePerObjectParameters(context, block);
            PRenderDrawRecord& record = records[i];
            // Records are reused in each iteration, so fields not set below go back to their
            // defaults.
            record = PRenderDrawRecord{};
            record.m_effectVariant = &rig.m_variant;
            record.m_pass = &shader.m_passes[0];
            record.m_segment = &rig.m_mesh.m_meshSegments[0];
            record.m_rows[2] = block;
            record.m_count = 6;
            // The state has to be applied before the draw, which itself passes just the primitive
            // type and the vertex range.
            cache.applyDraw(&record);
            ri.draw(PGeometry::PPRIMITIVE_TRIANGLES, 0, 6);
        }
        cache.reset();
        ri.resolveRenderTargets();
        Rig::readPixel(ri);
    }
    if (!Rig::squareDrawn()) state.SkipWithError("the squares were not drawn");
    state.counters["draws"] = benchmark::Counter(double(kInstances) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Wall-clock time is needed because much of Recorded's work is on the render thread, and processor
// time of the waiting main thread would miss it. Direct uses the same clock so the two can be
// compared.
BENCHMARK(Recorded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Direct)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
