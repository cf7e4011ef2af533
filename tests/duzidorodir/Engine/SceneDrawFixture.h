#pragma once
// The scene-drawing suites' device and effects. The fixture starts the
// engine with a square back buffer, the render thread, the renderer's rings
// and the preprocess ring, and loads the scene writer's sample scene: with
// the lit effect's cluster its materials import (loadSampleData), or alone
// (loadSampleScene), to be drawn with materials of the in-memory effect
// below. That effect draws flat-coloured objects lit by one directional
// light, optionally shadowed through split 0's map, built with the data path
// an effect writer must produce (stream definitions, location tables per
// row, per-pass light values). Each object's material carries its colour as
// "MaterialColour"; the light is keyed into the effect as the one active
// light of the renderer's owner context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Engine/ZodivEngine.h"

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorld.h"
#include "Serialization/ZodivAssetReference.h"
#include "ZodivMemory.h"
#include "ZodivPreprocessRingBuffer.h"
#include "../Rendering/RenderingTestWindow.h"
#include "SceneTestSupport.h"
#include "ZodivEffectWriter.h"
#include "ZodivSceneWriter.h"
#include "d3d11/D3D11Device.h"
#include "d3d11/D3DCompiler.h"
#include "win32/Win32Window.h"

namespace scenetest {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Vector4;
namespace d3d = platform::d3d11;
namespace w32 = platform::win32;

// Position through the per-object modelviewproj (four rows); the material's
// colour, a quarter ambient and the rest by the angle to light slot 0. The
// objects are only moved, so their normals are world normals.
inline const char* const kSource = R"(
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

// The same, and the light held back where split 0's map (read with Load, as
// the lit effect does) has something nearer the light than the point. Past
// the split's far distance nothing is shadowed.
cbuffer ShadowedObject : register(b0) { float4 g_objectClip[4]; float4 g_model[4]; };
cbuffer ShadowedMaterial : register(b0) {
    float4 g_paint; float4 g_lightward; float4 g_shadowTransform[4]; float4 g_splitDistances;
};
Texture2D<float> g_shadowMap : register(t1);
struct ShadowedSurface {
    float4 position : SV_Position; float3 normal : NORMAL; float3 world : TEXCOORD0; float depth : TEXCOORD1;
};
ShadowedSurface vsShadowed(float3 position : POSITION, float3 normal : NORMAL) {
    float4 p = float4(position, 1);
    ShadowedSurface output;
    output.position = float4(dot(g_objectClip[0], p), dot(g_objectClip[1], p), dot(g_objectClip[2], p),
                             dot(g_objectClip[3], p));
    output.normal = normal;
    output.world = float3(dot(g_model[0], p), dot(g_model[1], p), dot(g_model[2], p));
    output.depth = output.position.w;  // the distance in front of the camera
    return output;
}
float4 psShadowed(ShadowedSurface input) : SV_Target {
    float4 w = float4(input.world, 1);
    float3 map = float3(dot(g_shadowTransform[0], w), dot(g_shadowTransform[1], w), dot(g_shadowTransform[2], w));
    float lit = 1;
    if (input.depth < g_splitDistances.x) {
        uint width, height;
        g_shadowMap.GetDimensions(width, height);
        int2 texel = int2(saturate(map.xy) * float2(width - 1, height - 1) + 0.5);
        lit = map.z <= g_shadowMap.Load(int3(texel, 0)) + 0.002 ? 1.0 : 0.0;
    }
    float facing = saturate(dot(normalize(input.normal), normalize(g_lightward.xyz)));
    return float4(g_paint.rgb * (0.25 + 0.75 * facing * lit), 1);
}
)";

template <class Program>
inline void Compile(Program& program, const char* entry, const char* profile, uint32_t constantBufferSize) {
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

inline PShaderParameterCaptureBufferLocationTypeConstantBuffer Location(uint16_t offset, uint32_t size, uint8_t type) {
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
// A shadowed variant also has the model matrix at 80 of the per-object block
// and light slot 0's split 0 transform at 80, split distances at 144 and
// split 0's map at 160 of the per-pass block, read by its opaque pass; its
// "Shadow" pass draws the maps with the plain programs.
struct FlatVariant {
    PShaderVertexProgram m_vertex;
    PShaderFragmentProgram m_fragment;
    PShaderVertexProgram m_depthVertex;
    PShaderFragmentProgram m_depthFragment;
    PEffectVariant m_variant{nullptr};

    void build(PEffect* effect, PGeometry::PRenderDataType* positions, PGeometry::PRenderDataType* normals,
               bool shadowed = false) {
        m_variant.m_effect = effect;
        ASSERT_EQ(m_variant.m_sceneRenderPasses.resize(shadowed ? 2 : 1), PE_NOERR);
        if (shadowed) {
            Compile(m_vertex, "vsShadowed", "vs_4_0", 128);
            Compile(m_fragment, "psShadowed", "ps_4_0", 112);
            Compile(m_depthVertex, "vsFlat", "vs_4_0", 64);
            Compile(m_depthFragment, "psFlat", "ps_4_0", 32);
            fillPass(m_variant.m_sceneRenderPasses[1], GetShadowPassType(), m_depthVertex, m_depthFragment, positions,
                     normals, false);
        } else {
            Compile(m_vertex, "vsFlat", "vs_4_0", 64);
            Compile(m_fragment, "psFlat", "ps_4_0", 32);
        }
        fillPass(m_variant.m_sceneRenderPasses[0], GetOpaquePassType(), m_vertex, m_fragment, positions, normals,
                 shadowed);

        const uint32_t objectDefinitions = shadowed ? 2 : 1;
        ASSERT_EQ(m_variant.m_untweakableShaderParameterDefinitions.resize(objectDefinitions), PE_NOERR);
        for (uint32_t i = 0; i < objectDefinitions; ++i) {
            PShaderParameterDefinition& matrix = m_variant.m_untweakableShaderParameterDefinitions[i];
            matrix.m_parameterType = i == 0 ? 132 : 130;  // modelviewproj, then model
            matrix.m_dataType = 49;
            matrix.m_bufferLoc.m_offset = uint16_t(16 + 64 * i);
            matrix.m_bufferLoc.m_size = 64;
        }
        m_variant.m_untweakableParameterBufferSize = 16 + 64 * objectDefinitions;
        ASSERT_EQ(m_variant.m_tweakableShaderParameterDefinitions.resize(1), PE_NOERR);
        PShaderParameterDefinition& colour = m_variant.m_tweakableShaderParameterDefinitions[0];
        colour.m_parameterType = 65;
        colour.m_dataType = 3;
        colour.m_bufferLoc.m_offset = 32;
        colour.m_bufferLoc.m_size = 16;
        ASSERT_EQ(colour.m_name.assign("MaterialColour"), PE_NOERR);
        m_variant.m_tweakableParameterBufferSize = 48;
    }
    void release() {
        m_vertex.releaseResources();
        m_fragment.releaseResources();
        m_depthVertex.releaseResources();
        m_depthFragment.releaseResources();
        for (PSceneRenderPass& scenePass : m_variant.m_sceneRenderPasses) {
            for (PShader& shader : scenePass.m_shaders) {  // empty where a build stopped early
                for (PShaderPass& pass : shader.m_passes) pass.m_state.releaseStates();
            }
        }
    }

private:
    static void fillPass(PSceneRenderPass& scenePass, PSceneRenderPassType& type, PShaderVertexProgram& vertex,
                         PShaderFragmentProgram& fragment, PGeometry::PRenderDataType* positions,
                         PGeometry::PRenderDataType* normals, bool shadowed) {
        PStreamInputLayoutD3D11& layout = vertex.m_inputLayout;
        ASSERT_EQ(layout.m_streams.resize(2), PE_NOERR);
        ASSERT_EQ(layout.m_streams[0].m_semantic.assign("POSITION"), PE_NOERR);
        layout.m_streams[0].m_renderType = positions;
        layout.m_streams[0].m_d3dFormat = d3d::DXGI_FORMAT_R32G32B32_FLOAT;
        ASSERT_EQ(layout.m_streams[1].m_semantic.assign("NORMAL"), PE_NOERR);
        layout.m_streams[1].m_renderType = normals;
        layout.m_streams[1].m_d3dFormat = d3d::DXGI_FORMAT_R32G32B32_FLOAT;
        layout.m_streams[1].m_inputSlot = 1;

        scenePass.m_passType = &type;
        ASSERT_EQ(scenePass.m_shaders.resize(1), PE_NOERR);
        PShader& shader = scenePass.m_shaders[0];
        shader.m_parameterBufferFrequenciesRequired = PShader::ROW_MATERIAL | PShader::ROW_PER_OBJECT | PShader::ROW_PER_PASS;
        shader.m_parameterBufferSize = shadowed ? 160 + sizeof(PShaderParameterCaptureBufferTexture2D) : 80;
        ASSERT_EQ(shader.m_streamDefinitionsForPasses.resize(2), PE_NOERR);
        shader.m_streamDefinitionsForPasses[0].m_renderType = positions;
        shader.m_streamDefinitionsForPasses[0].m_bufferLoc.m_offset = 16;
        shader.m_streamDefinitionsForPasses[1].m_renderType = normals;
        shader.m_streamDefinitionsForPasses[1].m_bufferLoc.m_offset = 40;
        // lightDirectionWS, shadowTransformSplit0, shadowSplitDistances and
        // shadowMapSplit0 of light slot 0.
        struct PassValue {
            uint16_t parameterType, offset, size;
            uint8_t dataType;
        };
        const PassValue values[] = {{203, 64, 16, 3},
                                    {211, 80, 64, 49},
                                    {216, 144, 16, 3},
                                    {217, 160, uint16_t(sizeof(PShaderParameterCaptureBufferTexture2D)), 52}};
        const uint32_t valueCount = shadowed ? 4 : 1;
        ASSERT_EQ(shader.m_parameterDefinitionsForPasses.resize(valueCount), PE_NOERR);
        for (uint32_t i = 0; i < valueCount; ++i) {
            PShaderParameterDefinition& definition = shader.m_parameterDefinitionsForPasses[i];
            definition.m_parameterType = values[i].parameterType;
            definition.m_dataType = values[i].dataType;
            definition.m_bufferLoc.m_offset = values[i].offset;
            definition.m_bufferLoc.m_size = values[i].size;
        }
        ASSERT_EQ(shader.m_passes.resize(1), PE_NOERR);
        PShaderPass& pass = shader.m_passes[0];
        pass.m_vertexProgram = &vertex;
        pass.m_fragmentProgram = &fragment;
        pass.m_state.m_rasterDesc.CullMode = d3d::D3D11_CULL_NONE;
        ASSERT_EQ(pass.m_streamLocations.resize(2), PE_NOERR);
        pass.m_streamLocations[0].m_offset = 16;
        pass.m_streamLocations[1].m_offset = 40;
        PShaderPassParameterLocationTypesConstantBuffer& vertexValues = pass.m_vertexParameterLocation;
        ASSERT_EQ(vertexValues.m_parameterLocations.resize(shadowed ? 2 : 1), PE_NOERR);
        vertexValues.m_parameterLocations[0] = Location(16, 64, 49);
        if (shadowed) {
            vertexValues.m_parameterLocations[1] = Location(80, 64, 49);
            vertexValues.m_parameterLocations[1].m_constantBufferLocation = 64;
        }
        vertexValues.m_parameterStart[2] = 0;
        vertexValues.m_parameterCount[2] = shadowed ? 2 : 1;
        // The colour from the material row, then the per-pass values in the
        // constant buffer's order.
        PShaderPassParameterLocationTypesConstantBuffer& fragmentValues = pass.m_fragmentParameterLocation;
        ASSERT_EQ(fragmentValues.m_parameterLocations.resize(1 + valueCount - (shadowed ? 1 : 0)), PE_NOERR);
        fragmentValues.m_parameterLocations[0] = Location(32, 16, 3);
        for (uint32_t i = 0; i < (shadowed ? 3u : 1u); ++i) {
            fragmentValues.m_parameterLocations[1 + i] = Location(values[i].offset, values[i].size, values[i].dataType);
            fragmentValues.m_parameterLocations[1 + i].m_constantBufferLocation = uint32_t(values[i].offset) - 48;
        }
        fragmentValues.m_parameterStart[1] = 0;
        fragmentValues.m_parameterCount[1] = 1;
        fragmentValues.m_parameterStart[3] = 1;
        fragmentValues.m_parameterCount[3] = shadowed ? 3 : 1;
        if (shadowed) {  // the map in texture slot 1
            PShaderPassParameterLocationTypesConstantBuffer& resources = pass.m_fragmentTexParameterLocation;
            ASSERT_EQ(resources.m_parameterLocations.resize(1), PE_NOERR);
            resources.m_parameterLocations[0] = Location(160, values[3].size, 52);
            resources.m_parameterLocations[0].m_constantBufferLocation = 1;
            resources.m_parameterStart[3] = 0;
            resources.m_parameterCount[3] = 1;
        }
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

// The light is the one active light of the settings (the renderer's owner
// context); the effect takes one directional light, so its one variant is
// keyed by that light.
inline void KeyEffectToLight(PEffect& effect, PSceneWideSettings& settings, PLight* light) {
    ASSERT_EQ(settings.m_activeLights.resize(1), PE_NOERR);
    settings.m_activeLights[0] = light;
    effect.m_supportedLightMask = GetDirectionalLightType().m_mask;
    effect.m_maxLightCount = 1;
    ASSERT_EQ(effect.m_contextSwitches.resize(1), PE_NOERR);
    effect.m_contextSwitches[0] = &GetLightsSwitch();
    PContextSwitchDrawArguments arguments;
    arguments.m_ownerContext = &settings;
    PMeshSegmentContext chosen;
    arguments.m_lightOutput = &chosen;
    uint32_t key[8];
    uint32_t* cursor = key;
    ASSERT_EQ(GetLightsSwitch().writeValues(effect, arguments, cursor), PE_NOERR);
    ASSERT_EQ(effect.m_contextVariantSwitches.resize(1), PE_NOERR);
    PSharray<uint32_t>& packed = effect.m_contextVariantSwitches[0].m_packedSwitches;
    ASSERT_EQ(packed.resize(uint32_t(cursor - key)), PE_NOERR);
    std::memcpy(packed.getData(), key, (cursor - key) * sizeof(uint32_t));
}

// The scene's world for the shadow renderer, taken down before the cluster.
struct SceneWorld {
    PWorld m_world;
    PCluster* m_cluster;
    explicit SceneWorld(PCluster* cluster) : m_cluster(cluster) {
        EXPECT_EQ(m_world.initialize(), PE_NOERR);
        m_world.addCluster(cluster);
    }
    ~SceneWorld() {
        m_world.removeCluster(m_cluster);
        EXPECT_EQ(m_world.terminate(), PE_NOERR);
    }
};

inline constexpr uint32_t SIZE = 128;  // the back buffer, pixels

// The pixel a world point lands on through the camera.
inline uint32_t PixelAt(const std::vector<uint32_t>& pixels, const PCamera& camera, const Vector4& world) {
    const Vector4 clip = camera.m_viewProjectionMatrix * world;
    const float x = (clip.getX() / clip.getW() + 1) / 2 * SIZE;
    const float y = (1 - clip.getY() / clip.getW()) / 2 * SIZE;
    EXPECT_TRUE(x >= 0 && x < SIZE && y >= 0 && y < SIZE);
    return pixels[size_t(std::clamp(y, 0.0f, SIZE - 1.0f)) * SIZE + size_t(std::clamp(x, 0.0f, SIZE - 1.0f))];
}

class SceneDrawFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        m_description.m_window = renderingtest::OpenTestWindow("SceneDraw", SIZE, SIZE);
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
        m_cluster.reset();  // the scene first: its materials import the effect's variant
        m_effects.reset();
        m_maps.destroyAllInstanceLists();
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

    // The scene's light is the one active light; the effect takes one
    // directional light, so its one variant is keyed by that light.
    void keyEffectToLight(PLight* light) { KeyEffectToLight(m_effect, m_settings, light); }

    // The scene writer's sample scene, loaded onto the device.
    void loadSampleScene() {
        std::vector<uint8_t> file;
        ASSERT_EQ(zodivtools::WriteSceneCluster(zodivtools::MakeSampleScene(), file), PE_NOERR);
        ASSERT_EQ(scenetest::LoadCluster(file, m_cluster), PE_NOERR);
    }

    // The tools' clusters, loaded onto the device: the lit effect's, then the
    // scene's, its imports resolved and both finished, so that the scene's
    // own materials draw with the effect's variant.
    void loadSampleData() {
        std::vector<uint8_t> effect, scene;
        ASSERT_EQ(zodivtools::WriteLitEffectCluster(effect), PE_NOERR);
        ASSERT_EQ(zodivtools::WriteSceneCluster(zodivtools::MakeSampleScene(), scene), PE_NOERR);
        ASSERT_EQ(scenetest::LoadCluster(effect, m_effects), PE_NOERR);
        ASSERT_EQ(scenetest::LoadCluster(scene, m_cluster), PE_NOERR);
        PCluster* clusters[] = {m_effects.get(), m_cluster.get()};
        ASSERT_EQ(PFramework::ResolveLoadedClusters(clusters, 2), PE_NOERR);
    }

    // The sample scene, its camera and its light; the flat variant paints green.
    void paintGreenOnTheSampleScene(PCameraPerspective*& camera, FlatVariant& flat, Paint& paint) {
        loadSampleScene();
        ASSERT_NE(m_cluster, nullptr);
        camera = FirstOf<PCameraPerspective>(*m_cluster);
        ASSERT_NE(camera, nullptr);
        camera->updateViewMatrices();
        keyEffectToLight(FirstOf<PLight>(*m_cluster));
        flat.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal);
        const float green[4] = {0, 1, 0, 1};
        paint.make(flat, green);
    }

    // Every shown mesh instance of a world, drawn through the camera over a cleared frame.
    std::vector<uint32_t> drawShownInstances(PWorld& world, PCamera* camera) {
        EXPECT_EQ(m_renderer.setViewport(0, 0, SIZE, SIZE), PE_NOERR);
        m_renderer.setCamera(camera);
        m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
        EXPECT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
        EXPECT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        for (PWorldInstanceCursor cursor(world, GetTypeDescriptor<PMeshInstanceBounds>()); !cursor.atEnd();
             cursor.advance(1)) {
            auto* bounds = static_cast<PMeshInstanceBounds*>(static_cast<PBase*>(cursor.object()));
            PMeshInstance* shown = bounds->m_meshInstance;
            if (shown == nullptr) continue;
            EXPECT_EQ(m_renderer.renderMeshInstance(shown, shown->m_materialSet, nullptr, m_renderer.getFrameCounter()),
                      PE_NOERR);
        }
        EXPECT_EQ(m_renderer.endScene(), PE_NOERR);
        EXPECT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
        return screenshot();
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
    std::unique_ptr<PCluster> m_effects;  // the lit effect's cluster, when loaded
    std::unique_ptr<PCluster> m_cluster;
    PCluster m_maps;  // the shadow maps
    FlatVariant m_plain;
    FlatVariant m_skinned;
};

// Distinct flat colours, one per object of the sample scene.
inline const float kColours[6][4] = {{0.5f, 0.5f, 0.5f, 1}, {1, 0, 0, 1}, {0, 1, 0, 1},
                              {0, 0, 1, 1},          {1, 1, 0, 1}, {1, 0, 1, 1}};

}  // namespace scenetest
