// 10,000 sprites in one collection beside 10,000 one-quad draws through the
// renderer. Each frame moves every sprite or quad, records the scene, lets
// the render thread play it and reads one pixel back, so the time is the
// whole frame's (main thread, render thread and drawing). The collection is
// the sprite writer's sample grown to 10,000: its frame changes every record
// while mapped, uploads them with unmap and draws them as one instanced draw.
// The quads are 10,000 mesh instances of one square placed by their world
// matrices, each a draw of its own.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "SpriteBenchPrograms.h"
#include "Sprite/ZodivSpriteCollection.h"
#include "Sprite/ZodivTextureAtlas.h"
#include "ZodivMemory.h"
#include "ZodivSpriteWriter.h"
#include "d3d11/D3D11Device.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace Zodiv::PSprite;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
namespace d3d = platform::d3d11;
namespace w32 = platform::win32;

// The sprites fill a grid of 100 by 100, which GridX and GridY take from the index.
constexpr uint32_t kSprites = 10000;
constexpr uint32_t kSize = 256;

// Grid place of sprite i in the orthographic camera's units (one a pixel).
float GridX(uint32_t i) { return float(i % 100) * 2.5f - 124.0f; }
// Rows of 100 sprites, 2.5 units apart: index 0 gives -124 and index 9999 gives 99 * 2.5 - 124 =
// 123.5, so the grid fits in a view from -128 to 128. Sprites 2 units wide leave a gap of 0.5.
float GridY(uint32_t i) { return float(i / 100) * 2.5f - 124.0f; }

// Holds all that both benchmarks draw with: window, renderer, camera, the sprite collection and
// the quads. The constructor stops at the first failing step, and m_ready stays false unless both
// scenes were built.
struct Rig {
    w32::HWND m_window = nullptr;
    void* m_rings = nullptr;
    PRenderer m_renderer;
    PCameraOrthographic m_camera;
    std::unique_ptr<PCluster> m_cluster;
    // Points into an object of m_cluster, so it is valid only while the cluster lives.
    PSpriteCollection* m_collection = nullptr;
    // The quads: one square placed by the per-object model matrix.
    PShaderVertexProgram m_vertex;
    PShaderFragmentProgram m_fragment;
    PEffectVariant m_variant{nullptr};
    PMaterial m_material{&m_variant, nullptr};
    PGeometry::PMaterialSet m_materials;
    PGeometry::PMesh m_mesh;
    // Sized once at construction. The mesh instances keep addresses of these elements, so the
    // vector must not grow afterwards.
    std::vector<PWorldMatrix> m_places{kSprites};
    std::vector<std::unique_ptr<PMeshInstance>> m_instances;
    bool m_ready = false;

    Rig() {
        if (InitializeEngine() != PE_NOERR) return;
        w32::WNDCLASSEXA windowClass = {};
        // Windows checks this size and refuses to register the class without it.
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "SpriteBench";
        w32::RegisterClassExA(&windowClass);
        // A popup has no border or title, so its client area is the full 256 by 256 pixels.
        m_window = w32::CreateWindowExA(0, "SpriteBench", "", w32::WS_POPUP, 0, 0, kSize, kSize, nullptr, nullptr,
                                        nullptr, nullptr);
        PRenderWindowDescription description;
        description.m_window = m_window;
        if (PRenderInterface::GetInstance().initializeFromWindow(&description) != PE_NOERR) return;
        if (PRenderThread::GetInstance().initialize() != PE_NOERR) return;
        // One block for both rings: 1048576 + 524288 = 1572864 bytes. The renderer works in this
        // memory, so the destructor frees it only after the renderer and the render thread have
        // ended.
        m_rings = AllocateAlignedMemory(1572864, 16);
        if (m_renderer.initializeRings(m_rings, 1048576, 524288) != PE_NOERR) return;
        // Half the window's height: the view runs from -128 to 128, one unit a pixel. The matrices
        // are updated below, after the fields they are computed from.
        m_camera.m_height = kSize / 2;
        m_camera.m_nearPlane = 1.0f;
        m_camera.m_farPlane = 100.0f;
        m_camera.updateProjectionMatrix();
        m_camera.updateViewMatrices();
        m_renderer.setCamera(&m_camera);
        if (!loadSprites() || !buildQuads()) return;
        m_ready = true;
    }
    // Waits for the render thread first, so nothing still being played uses what goes next. Then
    // the objects holding device resources are released, before the render interface that owns the
    // device is terminated; the ring memory and the engine come last.
    ~Rig() {
        m_renderer.waitForRenderThread();
        m_cluster.reset();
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

    // The sample collection, three upload slots, grown to 10,000 blue sprites.
    bool loadSprites() {
        // Loads the sample cluster, finds its collection and fills it up to kSprites. Any failing
        // step returns false, which leaves the rig not ready.
        std::vector<uint8_t> file;
        if (zodivtools::WriteSpriteCluster(zodivtools::MakeSampleSprites(), file) != PE_NOERR) return false;
        m_cluster = std::make_unique<PCluster>();
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        if (PSerialization::PBinary::LoadCluster(stream, *m_cluster) != PE_NOERR) return false;
        if (PCluster::finish(m_cluster.get()) != PE_NOERR) return false;
        for (PInstanceList* l = m_cluster->firstInstanceList(); l; l = m_cluster->nextInstanceList(l)) {
            if (l->m_classDescriptor == GetTypeDescriptor<PSpriteCollection>())
                m_collection = static_cast<PSpriteCollection*>(l->objectAtIndex(0));
        }
        if (m_collection == nullptr || m_collection->m_spriteMeshInstance == nullptr) return false;
        // All the sprites get the same depth below, so a sort would have nothing to put in order.
        m_collection->m_sort = false;
        if (m_collection->setBufferCount(3) != PE_NOERR || m_collection->setMaxSpriteCount(kSprites) != PE_NOERR)
            return false;
        // The records are changed between map and unmap, and unmap uploads them. The benchmark
        // later addresses the sprites as 0 to 9999, so it relies on addSprite handing out exactly
        // these ids.
        m_collection->map();
        for (uint32_t i = 0; i < kSprites; ++i) {
            const int32_t id = m_collection->addSprite();
            if (id < 0) return false;
            m_collection->setSpriteSize(uint32_t(id), 2.0f, 2.0f);
            // Between the camera's planes at 1 and 100, as the camera looks down the negative z
            // axis.
            m_collection->setDepth(uint32_t(id), -50.0f);
            // The texture rectangle is one cell in size and starts one cell to the right in the
            // first row of the atlas. This is the blue cell that the check after the loop expects.
            m_collection->setSpriteTextureOrigin(uint32_t(id), zodivtools::SAMPLE_CELL, 0);
            m_collection->setSpriteTextureSize(uint32_t(id), zodivtools::SAMPLE_CELL, zodivtools::SAMPLE_CELL);
        }
        return m_collection->unmap() == PE_NOERR;
    }

    // The renderer bench's square as 10,000 mesh instances, one world matrix each.
    bool buildQuads() {
        // Builds by hand the least an effect needs to draw: one scene pass with one shader and one
        // vertex and fragment program pair. The single mesh, material and variant are shared by
        // all instances, which differ only in their matrix.
        m_variant.m_sceneRenderPasses.resize(1);
        PSceneRenderPass& pass = m_variant.m_sceneRenderPasses[0];
        // Has to be the pass type that OneQuadDraws gives to Frame, or the quads would not take
        // part in the scene.
        pass.m_passType = &GetOpaquePassType();
        pass.m_shaders.resize(1);
        PShader& shader = pass.m_shaders[0];
        shader.m_parameterBufferFrequenciesRequired = PShader::ROW_PER_OBJECT;
        shader.m_passes.resize(1);
        setCode(m_vertex, spritebench::g_squareVS, spritebench::g_squareVSSize, ShaderProfileCode("vs50"));
        setCode(m_fragment, spritebench::g_squarePS, spritebench::g_squarePSSize, ShaderProfileCode("ps50"));
        m_vertex.m_constantBufferSize = 48;
        m_fragment.m_globalConstantBufferIndex = PShaderProgramD3D11::NO_CONSTANT_BUFFER;
        PShaderPass& shaderPass = shader.m_passes[0];
        shaderPass.m_vertexProgram = &m_vertex;
        shaderPass.m_fragmentProgram = &m_fragment;
        PShaderPassParameterLocationTypesConstantBuffer& locations = shaderPass.m_vertexParameterLocation;
        locations.m_parameterLocations.resize(1);
        // The matrix is 48 bytes at offset 16 of the parameter buffer and goes to the start of the
        // vertex program's constant buffer. Offset and size are repeated in the parameter
        // definition below and must agree with it.
        locations.m_parameterLocations[0].m_offset = 16;
        locations.m_parameterLocations[0].m_constantBufferLocation = 0;
        locations.m_parameterLocations[0].m_size = 48;
        locations.m_parameterLocations[0].m_type = 48;
        // Row 2 starts at entry 0 and has one entry, the location filled in above.
        locations.m_parameterStart[2] = 0;
        locations.m_parameterCount[2] = 1;
        m_variant.m_untweakableShaderParameterDefinitions.resize(1);
        PShaderParameterDefinition& model = m_variant.m_untweakableShaderParameterDefinitions[0];
        model.m_parameterType = 130;
        model.m_dataType = 48;
        model.m_bufferLoc.m_offset = 16;
        model.m_bufferLoc.m_size = 48;
        // Room up to the end of the matrix: 16 + 48 = 64 bytes.
        m_variant.m_untweakableParameterBufferSize = 64;
        m_mesh.m_meshSegments.resize(1);
        PGeometry::PMeshSegment& segment = m_mesh.m_meshSegments[0];
        segment.m_primitiveType = PGeometry::PPRIMITIVE_TRIANGLES;
        segment.m_vertexData.resize(1);
        // Six vertices make the two triangles of the square. No vertex stream is filled in, so the
        // vertex program has to produce the corners itself.
        segment.m_vertexData[0].m_elementCount = 6;
        m_materials.m_materials.resize(1);
        m_materials.setMaterial(0, &m_material);
        for (uint32_t i = 0; i < kSprites; ++i) {
            // Each instance is allocated on its own and keeps plain pointers to the mesh and its
            // matrix, so both must outlive it. The destructor therefore clears the instances
            // before the mesh.
            m_instances.push_back(std::make_unique<PMeshInstance>(&m_mesh));
            m_instances.back()->m_localToWorldMatrix = &m_places[i];
        }
        return true;
    }

    // The shader bytes are constant data, so the program is given a copy in storage of its own.
    template <class Program>
    static void setCode(Program& program, const uint8_t* code, uint32_t size, uint32_t profile) {
        program.m_compiledCode.setArray(PArray<uint8_t>::copyToNewStorage(size, code, size), size);
        program.m_shaderProfile = profile;
    }

    // One pixel of the back buffer through a staging copy (0xAABBGGRR): the frame's end.
    static uint32_t readPixel(uint32_t x, uint32_t y) {
        // Holds the context lock to the end of the function, because the render thread uses the
        // same device context. Mapping the staging texture for reading blocks until the GPU has
        // done the copy, and with it the drawing before it, which brings GPU work into the
        // measured frame.
        PRenderInterface& ri = PRenderInterface::GetInstance();
        PRenderContextLock lock;
        d3d::ID3D11Texture2D* buffer = nullptr;
        ri.getSwapChain()->GetBuffer(0, d3d::IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer));
        d3d::D3D11_TEXTURE2D_DESC desc = {1, 1, 1, 1, d3d::DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                                          d3d::D3D11_USAGE_STAGING, 0, d3d::D3D11_CPU_ACCESS_READ, 0};
        d3d::ID3D11Texture2D* staging = nullptr;
        ri.getDevice()->CreateTexture2D(&desc, nullptr, &staging);
        // Right, bottom and back are exclusive, so adding 1 selects a single pixel.
        const d3d::D3D11_BOX box = {x, y, 0, x + 1, y + 1, 1};
        ri.getContext()->CopySubresourceRegion(staging, 0, 0, 0, 0, buffer, 0, &box);
        d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
        ri.getContext()->Map(staging, 0, d3d::D3D11_MAP_READ, 0, &mapped);
        const uint32_t pixel = *static_cast<volatile uint32_t*>(mapped.pData);
        ri.getContext()->Unmap(staging, 0);
        // GetBuffer adds a reference to the back buffer, so it has to be given back on every call,
        // as does the staging texture made above.
        staging->Release();
        buffer->Release();
        return pixel;
    }
};

// Built on first use and shared, so the window, device and scenes are set up once, by whichever
// benchmark runs first.
Rig& TheRig() {
    static Rig rig;
    return rig;
}

// Opens a scene for one pass type and clears colour to opaque black. Each call is paired with
// Finish, with the draws recorded in between.
void Frame(PRenderer& renderer, PSceneRenderPassType& passType) {
    renderer.m_sceneRenderPassType = &passType;
    renderer.setClearColor(0, 0, 0, 1);
    renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH);
}

// Closes the scene, hands it to the render thread and waits until it has been played. readPixel
// must come after this, or it could read the back buffer before the draws were issued.
void Finish(PRenderer& renderer) {
    renderer.endScene();
    renderer.submit();
    renderer.waitForRenderThread();
}

// Moves all sprites, draws them as one mesh instance and reads a pixel. After the loop a second
// read checks for blue: sprite 0 at -124 lies 128 - 124 = 4 pixels from the left and from the
// bottom, and in the 0xAABBGGRR layout pure blue is 0xFF0000.
void SpriteCollection(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.m_ready) {
        state.SkipWithError("no device or no sprite collection");
        return;
    }
    PSpriteCollection& collection = *rig.m_collection;
    PMeshInstance* instance = collection.m_spriteMeshInstance;
    uint32_t frame = 0;
    for (auto _ : state) {
        // Alternates between 0 and 1 unit, so successive frames never hold the same positions.
        const float shift = float(frame++ % 2);
        collection.map();
        for (uint32_t id = 0; id < kSprites; ++id) collection.setPosition(id, GridX(id) + shift, GridY(id));
        // Must come before the draw is recorded, since it uploads the new positions.
        collection.unmap();
        Frame(rig.m_renderer, GetTransparentPassType());
        rig.m_renderer.renderMeshInstance(instance, instance->m_materialSet, nullptr, rig.m_renderer.getFrameCounter());
        Finish(rig.m_renderer);
        benchmark::DoNotOptimize(Rig::readPixel(kSize / 2, kSize / 2));
    }
    // Sprite 0 sits at the bottom-left corner of the grid, blue.
    if ((Rig::readPixel(4, kSize - 4) & 0xFFFFFF) != 0xFF0000)
        state.SkipWithError("the sprites were not drawn");
    // An inverted rate is time per sprite: a frame of 10 ms over 10,000 sprites shows as 1
    // microsecond.
    state.counters["sprites"] = benchmark::Counter(double(kSprites) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void OneQuadDraws(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.m_ready) {
        state.SkipWithError("no device");
        return;
    }
    uint32_t frame = 0;
    for (auto _ : state) {
        // One pixel in device units: the 256 pixels span 2 units, so one is 2 / 256 = 1 / 128.
        // This matches the sprites' shift of one unit.
        const float shift = float(frame++ % 2) / float(kSize / 2);
        for (uint32_t i = 0; i < kSprites; ++i) {
            // The square takes its place in device units from its matrix.
            rig.m_places[i].setMatrix(Matrix4::translation(
                Vector3(GridX(i) / float(kSize / 2) + shift, GridY(i) / float(kSize / 2), 0.0f)));
        }
        Frame(rig.m_renderer, GetOpaquePassType());
        // Every instance is recorded as its own draw with the same material set, which is the cost
        // the single instanced draw is compared with.
        for (auto& instance : rig.m_instances)
            rig.m_renderer.renderMeshInstance(instance.get(), &rig.m_materials, nullptr, rig.m_renderer.getFrameCounter());
        Finish(rig.m_renderer);
        benchmark::DoNotOptimize(Rig::readPixel(kSize / 2, kSize / 2));
    }
    // The mask drops the alpha that the clear sets to 1, so a frame with nothing drawn reads as 0
    // here.
    if ((Rig::readPixel(6, kSize - 8) & 0xFFFFFF) == 0) state.SkipWithError("the quads were not drawn");
    state.counters["sprites"] = benchmark::Counter(double(kSprites) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Wall time is used because the main thread waits while the render thread and the GPU work, and
// its own CPU time would miss that.
BENCHMARK(SpriteCollection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OneQuadDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
