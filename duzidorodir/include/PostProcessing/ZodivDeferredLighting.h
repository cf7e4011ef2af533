#pragma once
// Deferred lighting: lights a frame from its G-buffer (colour, normal and
// depth, shadow and depth targets) with up to 128 lights and a main light,
// an ambient colour and distance fog. On feature level 11.0 two compute
// passes over 8 x 8 pixel tiles light every pixel; below it one light volume
// per light (sphere, cone or the full-screen triangle) adds into a light
// target. Either way a full-screen pass composites into the destination.
#include <cstdint>

#include "PostProcessing/ZodivPostEffect.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "ZodivMatrix.h"
#include "ZodivVectormath.h"

namespace Zodiv {
class PCamera;
}
namespace Zodiv::PRendering {
class PConstantBuffer;
class PStructuredBuffer;
struct PShaderParameterDefinition;
}  // namespace Zodiv::PRendering

namespace Zodiv::PPostProcessing {

using PVector4 = Vectormath::Aos::Vector4;

// One light. As a 4x4 matrix its transform's third column is the light's
// axis and its fourth column its position.
struct PDeferredLight {
    enum Type : int32_t { POINT = 0, DIRECTIONAL = 1, SPOT = 2 };

    PDeferredLight();

    PMatrix4x3 m_transform;
    PVector4 m_color = PVector4(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t m_type = POINT;  // another value: drawn by neither volume, listed with point and spot lights
    float m_innerRange = 50.0f;
    float m_outerRange = 100.0f;
    float m_innerConeAngle = 0.0f;  // radians
    float m_outerConeAngle = 1.0f;
    uint32_t m_castsShadow = 0;
    uint32_t m_shadowChannel = 0;  // 0-3: the channel of the shadow buffer that masks it
    float m_tiledValue = 0.0f;
};

class PDeferredLightingBase : public PPostEffectBase {
    ZODIV_CLASS(PDeferredLightingBase);

public:
    enum : uint32_t { MAX_LIGHTS = 128, TARGET_SET_GBUFFER = 3 };
    enum Parameter : uint32_t {
        NORMAL_DEPTH_BUFFER,
        DEPTH_BUFFER,
        DEFERRED_WORLD_TRANSFORM,
        INV_PROJ_XY,
        FOG_COEFFICIENTS,
        FOG_COLOR,
        PARAMETER_COUNT
    };

    PDeferredLightingBase();
    // A second release of the meshes and samplers (nothing left after the
    // Direct3D 11 form's).
    ~PDeferredLightingBase() override;

    // The samplers' device objects, then the three meshes emptied and forgotten.
    void releaseBaseResources();

    PDeferredLight m_lights[MAX_LIGHTS];
    PDeferredLight m_mainLight;
    // The object order differs from the reflected order.
    PVector4 m_ambientColor = PVector4(0.2f, 0.2f, 0.2f, 1.0f);
    PVector4 m_fogColor = PVector4(0.0f, 0.0f, 0.0f, 1.0f);
    float m_fogDistance = 100.0f;
    float m_fogNearDistance = 20.0f;
    float m_fogAmount = 0.0f;
    float m_instantLightIntensity = 1.0f;
    float m_instantLightScatteringIntensity = 1.0f;
    uint32_t m_lightCount = 0;     // used entries of m_lights, at most MAX_LIGHTS
    uint32_t m_targetSetKind = 0;  // 0 none, TARGET_SET_GBUFFER installed
    PRendering::PMaterial* m_material = nullptr;
    PRendering::PMeshInstance* m_fullScreenTriangle = nullptr;
    PRendering::PMeshInstance* m_pointLightSphere = nullptr;
    PRendering::PMeshInstance* m_spotLightCone = nullptr;
    PRendering::PSamplerState m_pointClampSampler;
    PRendering::PSamplerState m_shadowMapSampler;
    const PRendering::PShaderParameterDefinition* m_parameters[PARAMETER_COUNT] = {};
};

class PDeferredLightingD3D11 : public PDeferredLightingBase {
    ZODIV_CLASS(PDeferredLightingD3D11);

public:
    enum : uint32_t {
        LIGHT_ENTRY_SIZE = 160,
        DIRECTIONAL_LIGHT_ENTRY_SIZE = 48,
        TILED_LIGHTS = 64,  // of each kind per frame
        CONSTANT_BUFFER_SLOTS = 8,
        INSTANT_LIGHTS = 16384,
        TILE_SIZE = 8,
    };
    enum Parameter : uint32_t {
        COLOR_BUFFER,
        SHADOW_BUFFER,
        LIGHT_BUFFER,
        DEFERRED_POS,
        DEFERRED_DIR,
        DEFERRED_COLOR,
        DEFERRED_SPOT_ANGLES,
        DEFERRED_ATTEN_PARAMS,
        DEFERRED_SHADOW_MASK,
        DEFERRED_AMBIENT_COLOR,
        DEFERRED_LIGHT_CONSTANT_BUFFER,
        DEFERRED_DIRECTIONAL_LIGHT_CONSTANT_BUFFER,
        DEFERRED_INSTANT_LIGHTS,
        NUM_DEFERRED_LIGHTS,
        NUM_DEFERRED_DIRECTIONAL_LIGHTS,
        LIGHTING_OUTPUT_BUFFER,
        RW_LIGHTING_OUTPUT_BUFFER,
        RW_SCATTERED_LIGHTING_OUTPUT_BUFFER,
        DEFERRED_INSTANT_INTENSITY,
        DEFERRED_INSTANT_SCATTERING_INTENSITY,
        INSTANT_LIGHT_COLOR_BUFFER,
        PARAMETER_COUNT
    };

    PDeferredLightingD3D11() = default;
    // releaseResources, then the G-buffer targets' textures.
    ~PDeferredLightingD3D11() override;

    // The output and the G-buffer targets at width x height (colour,
    // normal-and-depth and depth of the multisample type), then
    // setRenderTargets. 22 once installed; 5 for a type other than 0 or 2;
    // 0 with the set incomplete when the cluster refuses an object.
    PResult createRenderTargets(PCluster* cluster, uint32_t width, uint32_t height, uint8_t msaaType);
    // Installs a ready set (output, light, colour, normal-and-depth, shadow,
    // depth) after checking sizes and multisample types (5), then makes the
    // light meshes, the per-pixel buffers, the instant-light colour target
    // and the light buffers; tiled lighting only on feature level 11.0.
    PResult setRenderTargets(PCluster* cluster, PRendering::PRenderTarget* const targets[6]);
    // The full-screen triangle, a sphere of 8 divisions and a cone of 16 rim
    // vertices; a mesh that cannot be made stays null. Always 0.
    PResult createLightMeshes(PCluster* cluster);
    // The per-pixel output buffers anew (none for a zero size).
    PResult createTiledBuffers(uint32_t width, uint32_t height);
    // The two rotating constant buffers, and on feature level 11.0 the
    // instant-light buffer (with a hidden counter) and its count buffer.
    PResult createLightBuffers();
    // 21 without the three meshes; a new material in place of the last one,
    // its set on the three meshes, the handles and both samplers.
    PResult bindEffect(PCluster* cluster, PRendering::PEffectVariant* effectVariant);
    // The installed targets to the new size, then the per-pixel buffers.
    PResult resizeRenderTargets(uint32_t width, uint32_t height);
    // The constant and structured buffers, then the base's samplers and meshes.
    void releaseResources();

    // The lighting of one frame into `destination` (null: the output
    // target). 20 without the G-buffer set; afterwards no colour and no depth
    // target is bound.
    PResult renderEffect(PRendering::PRenderer* renderer, PCamera* camera, PRendering::PRenderTarget* destination);
    // The tiled path's passes: the lights into the two constant buffers and
    // the lighting dispatch; the instant lights' dispatch.
    PResult generateTiledLighting(PRendering::PRenderer* renderer, PCamera* camera);
    PResult generateInstantLighting(PRendering::PRenderer* renderer);
    // One light volume of the classic path, inside the light target's scene.
    PResult renderLight(PRendering::PRenderer* renderer, const PDeferredLight& light);

    PRendering::PRenderTarget* m_outputTarget = nullptr;        // "RGBA8"
    PRendering::PRenderTarget* m_lightTarget = nullptr;         // "RGBA16F", "LightBuffer"
    PRendering::PRenderTarget* m_colorTarget = nullptr;         // "RGBA8", "ColorBuffer"
    PRendering::PRenderTarget* m_normalDepthTarget = nullptr;   // "RGBA8", "NormalDepthBuffer"
    PRendering::PRenderTarget* m_shadowTarget = nullptr;        // "RGBA8", never multisampled
    PRendering::PRenderTarget* m_depthTarget = nullptr;         // "DEPTH24S8": the G-buffer's size
    PRendering::PConstantBuffer* m_lightConstantBuffer = nullptr;             // 64 entries of 160 bytes
    PRendering::PConstantBuffer* m_directionalLightConstantBuffer = nullptr;  // 64 entries of 48 bytes
    PRendering::PStructuredBuffer* m_lightingOutputBuffer = nullptr;          // 8 bytes a pixel
    PRendering::PStructuredBuffer* m_scatteredLightingOutputBuffer = nullptr;
    const PRendering::PShaderParameterDefinition* m_d3d11Parameters[PARAMETER_COUNT] = {};
    uint8_t m_useTiledLighting = 1;
    PRendering::PRenderTarget* m_instantLightColorTarget = nullptr;  // 128 x 128 "RGBA8"
    PRendering::PStructuredBuffer* m_instantLightBuffer = nullptr;   // feature level 11.0 only
    PRendering::PStructuredBuffer* m_instantLightCountBuffer = nullptr;
    const PRendering::PShaderParameterDefinition* m_deferredLightCount = nullptr;

private:
    // A parameter write of the Direct3D 11 part's handles.
    PResult setTexture(Parameter parameter, PRendering::PTexture2D* texture);
};

class PDeferredLighting final : public PDeferredLightingD3D11 {
    ZODIV_CLASS(PDeferredLighting);

public:
    PDeferredLighting();

    // The targets at the size (0: the screen's side); the effect's size is
    // the screen's.
    PResult initialize(uint32_t width, uint32_t height) override;
    PResult bindMaterial() override;
    PResult resize(uint32_t width, uint32_t height) override;
    // Never drawn in the scene's own passes.
    bool usesSceneRenderPass(const PRendering::PSceneRenderPassType* passType, bool answer) const override;
    // The source gives only the size; the lighting uses the renderer's camera.
    PResult render(PRendering::PRenderer* renderer, PRendering::PRenderTarget* destination,
                   PRendering::PTexture2D* source, PRendering::PTexture2D* depth = nullptr,
                   PRendering::PTexture2D* normalDepth = nullptr) override;
};

// Meshes of the light volumes, in the cluster: a unit sphere of (n + 1)^2
// vertices and 6 n^2 indices; a unit cone opening along -z of n + 2
// vertices and 6 n indices. Null when an object cannot be made.
PRendering::PMeshInstance* CreateSphereMesh(PCluster* cluster, uint32_t n);
PRendering::PMeshInstance* CreateConeMesh(PCluster* cluster, uint32_t n);
// New dimensions for a target's texture, keeping its format: 1 without a
// two-dimensional target with a texture; nothing when the size is that.
PResult ResizeRenderTarget(PRendering::PRenderTarget* target, uint32_t width, uint32_t height);

}  // namespace Zodiv::PPostProcessing
