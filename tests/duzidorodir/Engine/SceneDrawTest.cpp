// The sample scene drawn end to end: loaded from the scene writer's cluster
// onto the device, culled by jobs, recorded by the renderer and played by the
// render thread. Each object gets a colour of its own, lit by the scene's
// directional light (chosen for the draw by the effect's lights switch), so
// the screenshot shows every visible object where its bounds project and
// faces turned to the light brighter than the others, and the call log shows
// that the culled one issued no draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/ZodivRenderingCulling.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingParameterBlocks.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivMemory.h"
#include "ZodivPreprocessRingBuffer.h"
#include "../Rendering/RenderingTestWindow.h"
#include "SceneTestSupport.h"
#include "ZodivSceneWriter.h"
#include "d3d11/D3D11Device.h"
#include "d3d11/D3DCompiler.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;
namespace d3d = platform::d3d11;
namespace w32 = platform::win32;

constexpr uint32_t SIZE = 128;  // the back buffer, pixels

// Position through the per-object modelviewproj (four rows); the material's
// colour, a quarter ambient and the rest by the angle to light slot 0. The
// objects are only moved, so their normals are world normals.
const char* const kSource = R"(
cbuffer Object : register(b0) { float4 g_modelviewproj[4]; };
cbuffer Material : register(b0) { float4 g_colour; float4 g_towardsLight; };
struct Surface { float4 position : SV_Position; float3 normal : NORMAL; };
Surface vsFlat(float3 position : POSITION, float3 normal : NORMAL) {
    float4 p = float4(position, 1);
    Surface output;
    output.position = float4(dot(g_modelviewproj[0], p), dot(g_modelviewproj[1], p), dot(g_modelviewproj[2], p),
                             dot(g_modelviewproj[3], p));
    output.normal = normal;
    return output;
}
float4 psFlat(Surface input) : SV_Target {
    float facing = saturate(dot(normalize(input.normal), normalize(g_towardsLight.xyz)));
    return float4(g_colour.rgb * (0.25 + 0.75 * facing), 1);
}
)";

template <class Program>
void Compile(Program& program, const char* entry, const char* profile, uint32_t constantBufferSize) {
    d3d::ID3DBlob* code = nullptr;
    ASSERT_EQ(d3d::D3DCompile(kSource, std::strlen(kSource), "flat.hlsl", nullptr, nullptr, entry, profile, 0, 0,
                              &code, nullptr),
              d3d::S_OK);
    const auto* bytes = static_cast<const uint8_t*>(code->GetBufferPointer());
    const uint32_t size = uint32_t(code->GetBufferSize());
    program.m_compiledCode.setArray(PArray<uint8_t>::copyToNewStorage(size, bytes, size), size);
    program.m_constantBufferSize = constantBufferSize;
    program.m_globalConstantBufferIndex = 0;
    code->Release();
}

PShaderParameterCaptureBufferLocationTypeConstantBuffer Location(uint16_t offset, uint32_t size, uint8_t type) {
    PShaderParameterCaptureBufferLocationTypeConstantBuffer location;
    location.m_offset = offset;
    location.m_constantBufferLocation = 0;
    location.m_size = size;
    location.m_type = type;
    return location;
}

// An effect variant whose positions and normals come from streams of the
// given render data types ("Vertex" and "Normal", or the skinnable ones for
// the strip, drawn in its bind pose). Rows: material colour at 32,
// modelviewproj at 16 of the per-object block; the two stream records at 16
// and 40 of the per-pass block and light slot 0's direction at 64.
struct FlatVariant {
    PShaderVertexProgram m_vertex;
    PShaderFragmentProgram m_fragment;
    PEffectVariant m_variant{nullptr};

    void build(PEffect* effect, PGeometry::PRenderDataType* positions, PGeometry::PRenderDataType* normals) {
        m_variant.m_effect = effect;
        Compile(m_vertex, "vsFlat", "vs_4_0", 64);
        Compile(m_fragment, "psFlat", "ps_4_0", 32);
        PStreamInputLayoutD3D11& layout = m_vertex.m_inputLayout;
        ASSERT_EQ(layout.m_streams.resize(2), PE_NOERR);
        ASSERT_EQ(layout.m_streams[0].m_semantic.assign("POSITION"), PE_NOERR);
        layout.m_streams[0].m_renderType = positions;
        layout.m_streams[0].m_d3dFormat = d3d::DXGI_FORMAT_R32G32B32_FLOAT;
        ASSERT_EQ(layout.m_streams[1].m_semantic.assign("NORMAL"), PE_NOERR);
        layout.m_streams[1].m_renderType = normals;
        layout.m_streams[1].m_d3dFormat = d3d::DXGI_FORMAT_R32G32B32_FLOAT;
        layout.m_streams[1].m_inputSlot = 1;

        ASSERT_EQ(m_variant.m_sceneRenderPasses.resize(1), PE_NOERR);
        PSceneRenderPass& scenePass = m_variant.m_sceneRenderPasses[0];
        scenePass.m_passType = &GetOpaquePassType();
        ASSERT_EQ(scenePass.m_shaders.resize(1), PE_NOERR);
        PShader& shader = scenePass.m_shaders[0];
        shader.m_parameterBufferFrequenciesRequired = PShader::ROW_MATERIAL | PShader::ROW_PER_OBJECT | PShader::ROW_PER_PASS;
        shader.m_parameterBufferSize = 80;
        ASSERT_EQ(shader.m_streamDefinitionsForPasses.resize(2), PE_NOERR);
        shader.m_streamDefinitionsForPasses[0].m_renderType = positions;
        shader.m_streamDefinitionsForPasses[0].m_bufferLoc.m_offset = 16;
        shader.m_streamDefinitionsForPasses[1].m_renderType = normals;
        shader.m_streamDefinitionsForPasses[1].m_bufferLoc.m_offset = 40;
        ASSERT_EQ(shader.m_parameterDefinitionsForPasses.resize(1), PE_NOERR);
        PShaderParameterDefinition& towardsLight = shader.m_parameterDefinitionsForPasses[0];
        towardsLight.m_parameterType = 203;  // lightDirectionWS of light slot 0
        towardsLight.m_dataType = 3;
        towardsLight.m_bufferLoc.m_offset = 64;
        towardsLight.m_bufferLoc.m_size = 16;
        ASSERT_EQ(shader.m_passes.resize(1), PE_NOERR);
        PShaderPass& pass = shader.m_passes[0];
        pass.m_vertexProgram = &m_vertex;
        pass.m_fragmentProgram = &m_fragment;
        pass.m_state.m_rasterDesc.CullMode = d3d::D3D11_CULL_NONE;
        ASSERT_EQ(pass.m_streamLocations.resize(2), PE_NOERR);
        pass.m_streamLocations[0].m_offset = 16;
        pass.m_streamLocations[1].m_offset = 40;
        ASSERT_EQ(pass.m_vertexParameterLocation.m_parameterLocations.resize(1), PE_NOERR);
        pass.m_vertexParameterLocation.m_parameterLocations[0] = Location(16, 64, 49);
        pass.m_vertexParameterLocation.m_parameterStart[2] = 0;
        pass.m_vertexParameterLocation.m_parameterCount[2] = 1;
        ASSERT_EQ(pass.m_fragmentParameterLocation.m_parameterLocations.resize(2), PE_NOERR);
        pass.m_fragmentParameterLocation.m_parameterLocations[0] = Location(32, 16, 3);
        pass.m_fragmentParameterLocation.m_parameterLocations[1] = Location(64, 16, 3);
        pass.m_fragmentParameterLocation.m_parameterLocations[1].m_constantBufferLocation = 16;
        pass.m_fragmentParameterLocation.m_parameterStart[1] = 0;
        pass.m_fragmentParameterLocation.m_parameterCount[1] = 1;
        pass.m_fragmentParameterLocation.m_parameterStart[3] = 1;
        pass.m_fragmentParameterLocation.m_parameterCount[3] = 1;

        ASSERT_EQ(m_variant.m_untweakableShaderParameterDefinitions.resize(1), PE_NOERR);
        PShaderParameterDefinition& modelviewproj = m_variant.m_untweakableShaderParameterDefinitions[0];
        modelviewproj.m_parameterType = 132;
        modelviewproj.m_dataType = 49;
        modelviewproj.m_bufferLoc.m_offset = 16;
        modelviewproj.m_bufferLoc.m_size = 64;
        m_variant.m_untweakableParameterBufferSize = 80;
        ASSERT_EQ(m_variant.m_tweakableShaderParameterDefinitions.resize(1), PE_NOERR);
        PShaderParameterDefinition& colour = m_variant.m_tweakableShaderParameterDefinitions[0];
        colour.m_parameterType = 65;
        colour.m_dataType = 3;
        colour.m_bufferLoc.m_offset = 32;
        colour.m_bufferLoc.m_size = 16;
        m_variant.m_tweakableParameterBufferSize = 48;
    }
    void release() {
        m_vertex.releaseResources();
        m_fragment.releaseResources();
        if (m_variant.m_sceneRenderPasses.getCount() == 0) return;  // never built
        m_variant.m_sceneRenderPasses[0].m_shaders[0].m_passes[0].m_state.releaseStates();
    }
};

// One object's material: a parameter buffer with its colour, and a set of one.
struct Paint {
    alignas(16) uint8_t m_bytes[48] = {};
    PParameterBuffer* m_buffer = nullptr;
    std::unique_ptr<PMaterial> m_material;
    PGeometry::PMaterialSet m_set;

    void make(FlatVariant& flat, const float (&colour)[4]) {
        m_buffer = new (m_bytes) PParameterBuffer();
        m_buffer->m_parameterBufferSize = 48;
        m_buffer->m_effectVariant = &flat.m_variant;
        std::memcpy(m_bytes + 32, colour, sizeof(colour));
        m_material = std::make_unique<PMaterial>(&flat.m_variant, m_buffer);
        ASSERT_EQ(m_set.m_materials.resize(1), PE_NOERR);
        m_set.setMaterial(0, m_material.get());
    }
};

using scenetest::FirstOf;

class SceneDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        d3d::testing::ResetDevices();
        w32::testing::ResetWindows();
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "SceneDraw";
        w32::RegisterClassExA(&windowClass);
        m_description.m_window = w32::CreateWindowExA(0, "SceneDraw", "", w32::WS_POPUP, 0, 0, SIZE, SIZE, nullptr,
                                                      nullptr, nullptr, nullptr);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
        ASSERT_EQ(PRenderThread::GetInstance().initialize(), PE_NOERR);
        m_rings = AllocateAlignedMemory(1572864, 16);
        ASSERT_EQ(m_renderer.initializeRings(m_rings, 1048576, 524288), PE_NOERR);
        m_preprocess = AllocateAlignedMemory(PPreprocessRingBuffer::DEFAULT_SIZE, 16);
        ASSERT_EQ(PPreprocessRingBuffer::GetInstance()->setMemory(m_preprocess, PPreprocessRingBuffer::DEFAULT_SIZE),
                  PE_NOERR);
    }
    void TearDown() override {
        m_renderer.terminate();
        m_cluster.reset();
        m_plain.release();
        m_skinned.release();
        PPreprocessRingBuffer::GetInstance()->detachMemory();
        FreeMemory(m_preprocess);
        PRenderThread::GetInstance().terminate();
        PRenderInterface::GetInstance().terminate();
        FreeMemory(m_rings);
        w32::testing::ResetWindows();
        TerminateEngine();
    }

    // The back buffer as 0xAABBGGRR pixels, rows from the top.
    std::vector<uint32_t> screenshot() {
        PRenderInterface& ri = PRenderInterface::GetInstance();
        PRenderContextLock lock;
        const std::vector<uint8_t> bytes = renderingtest::ReadBackBuffer(ri);
        const size_t pitch = bytes.size() / SIZE;
        std::vector<uint32_t> pixels(size_t(SIZE) * SIZE);
        for (uint32_t y = 0; y < SIZE; ++y) std::memcpy(&pixels[size_t(y) * SIZE], &bytes[y * pitch], SIZE * 4);
        return pixels;
    }

    PRenderWindowDescription m_description;
    void* m_rings = nullptr;
    void* m_preprocess = nullptr;
    PSceneWideSettings m_settings;  // the renderer's owner context: the active lights
    PRenderer m_renderer{&m_settings};
    PEffect m_effect;
    std::unique_ptr<PCluster> m_cluster;
    FlatVariant m_plain;
    FlatVariant m_skinned;
};

// Distinct flat colours, one per object of the sample scene.
const float kColours[6][4] = {{0.5f, 0.5f, 0.5f, 1}, {1, 0, 0, 1}, {0, 1, 0, 1},
                              {0, 0, 1, 1},          {1, 1, 0, 1}, {1, 0, 1, 1}};

TEST_F(SceneDraw, VisibleObjectsAppearWhereTheirBoundsProjectAndCulledOnesAreNotDrawn) {
    const zodivtools::PSceneSource scene = zodivtools::MakeSampleScene();
    ASSERT_EQ(scene.m_objects.size(), 6u);
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteSceneCluster(scene, file), PE_NOERR);
    ASSERT_EQ(scenetest::LoadCluster(file, m_cluster), PE_NOERR);
    auto* camera = FirstOf<PCameraPerspective>(*m_cluster);
    uint32_t count = 0;
    auto* bounds = FirstOf<PMeshInstanceBounds>(*m_cluster, &count);
    auto* instances = FirstOf<PMeshInstance>(*m_cluster);
    ASSERT_TRUE(camera && bounds && instances);
    ASSERT_EQ(count, 6u);
    camera->updateViewMatrices();

    // The scene's light is the one active light; the effect takes one
    // directional light, so its one variant is keyed by that light.
    auto* light = FirstOf<PLight>(*m_cluster);
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(m_settings.m_activeLights.resize(1), PE_NOERR);
    m_settings.m_activeLights[0] = light;
    m_effect.m_supportedLightMask = GetDirectionalLightType().m_mask;
    m_effect.m_maxLightCount = 1;
    ASSERT_EQ(m_effect.m_contextSwitches.resize(1), PE_NOERR);
    m_effect.m_contextSwitches[0] = &GetLightsSwitch();
    PContextSwitchDrawArguments arguments;
    arguments.m_ownerContext = &m_settings;
    PMeshSegmentContext chosen;
    arguments.m_lightOutput = &chosen;
    uint32_t key[8];
    uint32_t* cursor = key;
    ASSERT_EQ(GetLightsSwitch().writeValues(m_effect, arguments, cursor), PE_NOERR);
    ASSERT_EQ(m_effect.m_contextVariantSwitches.resize(1), PE_NOERR);
    PSharray<uint32_t>& packed = m_effect.m_contextVariantSwitches[0].m_packedSwitches;
    ASSERT_EQ(packed.resize(uint32_t(cursor - key)), PE_NOERR);
    std::memcpy(packed.getData(), key, (cursor - key) * sizeof(uint32_t));
    m_plain.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal);
    m_skinned.build(&m_effect, PGeometry::PRenderDataType::FindObject("SkinnableVertex"),
                    PGeometry::PRenderDataType::FindObject("SkinnableNormal"));
    Paint paints[6];
    for (uint32_t i = 0; i < 6; ++i) paints[i].make(i == 4 ? m_skinned : m_plain, kColours[i]);

    // Culling: the box behind the camera is dropped; the rest come nearest first.
    PVisibilityCuller culler(camera, 1);
    ASSERT_EQ(culler.addBounds(bounds, count, sizeof(PMeshInstanceBounds)), PE_NOERR);
    const uint32_t visible = culler.waitForJobs();
    EXPECT_EQ(visible, 5u);
    std::vector<PMeshInstance*> sorted(count, nullptr);
    auto [first, last] = culler.collectSorted(sorted.data());
    ASSERT_EQ(uint32_t(last - first), visible);
    EXPECT_EQ(std::find(first, last, &instances[5]), last) << "the box behind the camera";

    m_renderer.setCamera(camera);
    m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
    ASSERT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
    ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
    for (PMeshInstance** it = first; it != last; ++it) {
        const uint32_t index = uint32_t(*it - instances);
        ASSERT_EQ(m_renderer.renderMeshInstance(*it, &paints[index].m_set, nullptr, m_renderer.getFrameCounter()),
                  PE_NOERR)
            << index;
    }
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
    d3d::testing::RecordCalls(true);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    d3d::testing::RecordCalls(false);
    const std::vector<std::string> calls = d3d::testing::TakeCallLog();
    const auto draws = std::count_if(calls.begin(), calls.end(),
                                     [](const std::string& call) { return call.rfind("DrawIndexed", 0) == 0; });
    EXPECT_EQ(draws, 5) << "one draw per visible object";

    // Each visible object's colour at the centre of its bounds as the camera
    // projects it: the channels its colour has, and no others.
    const std::vector<uint32_t> pixels = screenshot();
    const Matrix4 viewProjection = camera->m_viewProjectionMatrix;
    auto pixelAt = [&](const Vector4& world) {
        const Vector4 clip = viewProjection * world;
        const float x = (clip.getX() / clip.getW() + 1) / 2 * SIZE;
        const float y = (1 - clip.getY() / clip.getW()) / 2 * SIZE;
        EXPECT_TRUE(x >= 0 && x < SIZE && y >= 0 && y < SIZE);
        return pixels[size_t(std::clamp(y, 0.0f, SIZE - 1.0f)) * SIZE + size_t(std::clamp(x, 0.0f, SIZE - 1.0f))];
    };
    for (uint32_t i = 1; i < 5; ++i) {
        const PMeshInstanceBounds& box = bounds[i];
        const Vector3 centre(box.m_min[0] + box.m_size[0] / 2, box.m_min[1] + box.m_size[1] / 2,
                             box.m_min[2] + box.m_size[2] / 2);
        const uint32_t pixel = pixelAt(box.m_worldMatrix->getMatrix4() * Vector4(centre, 1.0f));
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(((pixel >> (8 * c)) & 0xFF) != 0, kColours[i][c] != 0) << "object " << i << " channel " << c;
        }
    }
    // The red box: its top, turned to the light, is brighter than its front,
    // which the light grazes.
    const uint32_t top = pixelAt(Vector4(-2.0f, 1.0f, 0.0f, 1.0f));
    const uint32_t front = pixelAt(Vector4(-2.0f, 0.5f, 0.5f, 1.0f));
    EXPECT_GT(int(top & 0xFF), int(front & 0xFF) + 40) << std::hex << top << " " << front;
    // The sky above the ground stays clear; the ground fills the bottom corners, lit.
    EXPECT_EQ(pixels[2 * SIZE + SIZE / 2], 0xFF000000u);
    EXPECT_GT(int(pixels[(SIZE - 2) * SIZE + 2] & 0xFF), 0x60);
}

// The shadow pass draws each split of the scene's light through a camera made
// from the split: the caster's light view, the split's orthographic
// projection and its light range. Through that camera the per-object block
// must give every object the split's world-to-shadow-clip transform, the one
// the map is read back with.
TEST_F(SceneDraw, ASplitsCameraGivesEachObjectTheSplitsWorldToShadowClip) {
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteSceneCluster(zodivtools::MakeSampleScene(), file), PE_NOERR);
    ASSERT_EQ(scenetest::LoadCluster(file, m_cluster), PE_NOERR);
    auto* camera = FirstOf<PCameraPerspective>(*m_cluster);
    auto* caster = FirstOf<PShadowCaster>(*m_cluster);
    auto* bounds = FirstOf<PMeshInstanceBounds>(*m_cluster);
    ASSERT_TRUE(camera && caster && bounds);
    camera->updateViewMatrices();
    ASSERT_EQ(caster->updateSplits(camera), PE_NOERR);
    ASSERT_EQ(caster->m_splits.getCount(), 2u);
    m_plain.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal);

    // The red box, on the ground in front of the camera.
    const Matrix4 model = bounds[1].m_worldMatrix->getMatrix4();
    for (uint32_t s = 0; s < 2; ++s) {
        const PShadowCaster::PShadowSplit& split = caster->m_splits[s];
        PCameraOrthographic lightCamera;
        lightCamera.m_viewMatrix = caster->m_lightView;
        lightCamera.m_projectionMatrix = split.m_lightProjection;
        lightCamera.m_nearPlane = split.m_lightNear;
        lightCamera.m_farPlane = split.m_lightFar;
        PMeshDrawContext draw;
        draw.m_camera = &lightCamera;
        draw.m_effectVariant = &m_plain.m_variant;
        draw.m_segmentWorldMatrix = &model;
        AffineInverse(&draw.m_segmentWorldInverse, &model);
        alignas(16) float block[20] = {};
        ASSERT_TRUE(WritePerObjectParameters(draw, reinterpret_cast<uint8_t*>(block)));
        // modelviewproj at 16, column by column.
        const Matrix4 expected = split.m_worldToShadowClip * model;
        for (int e = 0; e < 16; ++e) {
            EXPECT_NEAR(block[4 + e], expected.m_elements[e], 1e-4f) << "split " << s << " element " << e;
        }
    }
}

}  // namespace
