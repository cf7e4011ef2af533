// The deferred-lighting effect's passes.
//
// The G-buffer: ColorBuffer the surface colour; DepthBuffer the device depth
// (0 at the near plane, 1 at the far plane); NormalDepthBuffer the view-space
// normal (x right, y up, z towards the eye) as n * 0.5 + 0.5 in rgb;
// ShadowBuffer per channel how lit a pixel is (1 lit, 0 in shadow). A light
// shines along the opposite of its axis (as a camera looks along -z): a
// directional light comes from its axis, a spot light's cone opens along
// -axis. Each light adds colour x max(N.L, 0) x the fade between its inner
// and outer range x the fade between its cone angles x its shadow; the
// composite multiplies the colour by the light (ambient included) and fades
// to FogColor from FogCoefficients.x to .y (x .w) by the distance along the
// view direction.
//
// Classic path (feature level 10): the light target is cleared to the
// ambient colour and each light adds its light volume there, in world space
// (DeferredPos, DeferredDir). Tiled path (feature level 11): the compute
// passes write each pixel's light as four halves into LightingOutputBuffer,
// from the view-space entries of the two light constant buffers.
//
// Values in b0 (the material row; ViewProj, ViewInv and NearFarPlane from
// the scene-wide row); light entries in b1 and b2; textures and buffers
// t0-t8, writable buffers u0-u1, samplers s0 (point clamp) and s1 (shadow map).

cbuffer DeferredLightingParameters : register(b0) {
    float4 DeferredWorldTransform[4];          // 0: rows
    float4 InvProjXY;                          // 64
    float4 FogCoefficients;                    // 80: start, end, 1 / (end - start), amount
    float4 FogColor;                           // 96
    float4 DeferredPos;                        // 112
    float4 DeferredDir;                        // 128
    float4 DeferredColor;                      // 144
    float4 DeferredSpotAngles;                 // 160: inner, outer, cos inner, cos outer
    float4 DeferredAttenParams;                // 176: inner range, outer range
    float4 DeferredShadowMask;                 // 192
    float4 DeferredAmbientColor;               // 208
    float NumDeferredLights;                   // 224: an unsigned count (the block holds floats only)
    float NumDeferredDirectionalLights;        // 228: likewise
    float DeferredInstantIntensity;            // 232
    float DeferredInstantScatteringIntensity;  // 236
    float4 ViewProj[4];                        // 240: rows
    float4 ViewInv[4];                         // 304: rows
    float2 NearFarPlane;                       // 368
};

struct LightEntry {
    float4 toLight0;         // view to the light's space, by rows
    float4 toLight1;
    float4 toLight2;
    float4 toLight3;
    float4 shadowMask;
    float4 colour;
    float4 positionRadius;   // view-space position, cone base radius
    float4 directionValue;   // view-space axis, the tiled value
    float4 cosinesRanges;    // cos inner, cos outer, inner range, outer range
    float4 tanType;          // tan outer, type (as an int)
};

struct DirectionalEntry {
    float4 colour;
    float4 shadowMask;
    float4 direction;        // view-space axis
};

cbuffer DeferredLightConstantBuffer : register(b1) {
    LightEntry DeferredLights[64];
};

cbuffer DeferredDirectionalLightConstantBuffer : register(b2) {
    DirectionalEntry DeferredDirectionalLights[64];
};

Texture2D ColorBuffer : register(t0);
Texture2D DepthBuffer : register(t1);
Texture2D NormalDepthBuffer : register(t2);
Texture2D ShadowBuffer : register(t3);
Texture2D LightBuffer : register(t4);
Texture2D InstantLightColorBuffer : register(t5);
StructuredBuffer<uint2> LightingOutputBuffer : register(t6);
StructuredBuffer<LightEntry> DeferredInstantLights : register(t7);
StructuredBuffer<uint> DeferredLightCount : register(t8);
RWStructuredBuffer<uint2> RWLightingOutputBuffer : register(u0);
RWStructuredBuffer<uint2> RWScatteredLightingOutputBuffer : register(u1);
SamplerState PointClampSampler : register(s0);
SamplerState ShadowMapSampler : register(s1);

#include "PostEffectCommon.hlsli"

static const int TYPE_DIRECTIONAL = 1;
static const int TYPE_SPOT = 2;

// Matrices by rows (written out: the blocks are flattened, and arrays cannot be handed on).
float4 WorldTransformTimes(float4 v) {
    return float4(dot(DeferredWorldTransform[0], v), dot(DeferredWorldTransform[1], v),
                  dot(DeferredWorldTransform[2], v), dot(DeferredWorldTransform[3], v));
}

float4 ViewProjTimes(float4 v) {
    return float4(dot(ViewProj[0], v), dot(ViewProj[1], v), dot(ViewProj[2], v), dot(ViewProj[3], v));
}

float4 ViewInvTimes(float4 v) {
    return float4(dot(ViewInv[0], v), dot(ViewInv[1], v), dot(ViewInv[2], v), dot(ViewInv[3], v));
}

// The view-space position of a pixel (uv from the top left) at device depth d.
float3 ViewPosition(float2 uv, float depth) {
    float nearPlane = NearFarPlane.x, farPlane = NearFarPlane.y;
    float p10 = farPlane / (nearPlane - farPlane), p14 = nearPlane * farPlane / (nearPlane - farPlane);
    float z = -p14 / (depth + p10);
    float2 ndc = float2(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0);
    return float3(ndc.x * -z * InvProjXY.x, ndc.y * -z * InvProjXY.y, z);
}

struct Surface {
    float3 position;  // view space
    float3 normal;
    float4 shadow;
};

Surface SurfaceAt(int2 pixel) {
    float width, height;
    DepthBuffer.GetDimensions(width, height);
    Surface surface;
    float depth = DepthBuffer.Load(int3(pixel, 0)).r;
    surface.position = ViewPosition((float2(pixel) + 0.5) / float2(width, height), depth);
    surface.normal = normalize(NormalDepthBuffer.Load(int3(pixel, 0)).rgb * 2.0 - 1.0);
    surface.shadow = ShadowBuffer.Load(int3(pixel, 0));
    return surface;
}

// One light's contribution; position and axis in the surface's space.
float3 Light(float3 p, float3 n, float4 shadow, int type, float3 position, float3 axis, float3 colour,
             float cosInner, float cosOuter, float innerRange, float outerRange, float4 mask) {
    float3 toLight = normalize(axis);
    float fade = 1.0;
    if (type != TYPE_DIRECTIONAL) {
        float3 offset = position - p;
        float distance = length(offset);
        toLight = offset / max(distance, 0.0001);
        fade = 1.0 - saturate((distance - innerRange) / max(outerRange - innerRange, 0.0001));
        if (type == TYPE_SPOT) {
            float cosAngle = dot(toLight, normalize(axis));
            fade *= saturate((cosAngle - cosOuter) / max(cosInner - cosOuter, 0.0001));
        }
    }
    float lit = 1.0 - dot(mask, 1.0 - shadow);
    return colour * max(dot(n, toLight), 0.0) * fade * lit;
}

float3 Composite(int2 pixel, float3 light) {
    Surface surface = SurfaceAt(pixel);
    float3 colour = ColorBuffer.Load(int3(pixel, 0)).rgb * light;
    float fog = saturate((-surface.position.z - FogCoefficients.x) * FogCoefficients.z) * FogCoefficients.w;
    return lerp(colour, FogColor.rgb, fog);
}

uint2 PackHalves(float4 v) {
    return uint2(f32tof16(v.r) | (f32tof16(v.g) << 16), f32tof16(v.b) | (f32tof16(v.a) << 16));
}

float4 UnpackHalves(uint2 v) {
    return float4(f16tof32(v.x & 0xFFFF), f16tof32(v.x >> 16), f16tof32(v.y & 0xFFFF), f16tof32(v.y >> 16));
}

// ---- Classic path ----

struct VolumeVertex {
    float3 position : POSITION0;
};

float4 vsLightVolume(VolumeVertex input) : SV_Position {
    return ViewProjTimes(WorldTransformTimes(float4(input.position, 1.0)));
}

float4 ClassicLight(float4 position, int type) {
    Surface surface = SurfaceAt(int2(position.xy));
    float3 p = ViewInvTimes(float4(surface.position, 1.0)).xyz;
    float3 n = normalize(ViewInvTimes(float4(surface.normal, 0.0)).xyz);
    float3 light = Light(p, n, surface.shadow, type, DeferredPos.xyz, DeferredDir.xyz, DeferredColor.rgb,
                         DeferredSpotAngles.z, DeferredSpotAngles.w, DeferredAttenParams.x, DeferredAttenParams.y,
                         DeferredShadowMask);
    return float4(light, 0.0);
}

float4 psRenderPointLight(float4 position : SV_Position) : SV_Target {
    return ClassicLight(position, 0);
}

float4 psRenderSpotLight(float4 position : SV_Position) : SV_Target {
    return ClassicLight(position, TYPE_SPOT);
}

float4 psRenderDirectionalLight(ScreenPixel input) : SV_Target {
    return ClassicLight(input.position, TYPE_DIRECTIONAL);
}

float4 psCompositeToScreen(ScreenPixel input) : SV_Target {
    int2 pixel = int2(input.position.xy);
    return float4(Composite(pixel, LightBuffer.Load(int3(pixel, 0)).rgb), 1.0);
}

// ---- Tiled path ----

float3 TiledLight(Surface surface, float4 shadowMask, float4 colour, float4 positionRadius, float4 directionValue,
                  float4 cosinesRanges, float4 tanType) {
    return Light(surface.position, surface.normal, surface.shadow, asint(tanType.y), positionRadius.xyz,
                 directionValue.xyz, colour.rgb, cosinesRanges.x, cosinesRanges.y, cosinesRanges.z, cosinesRanges.w,
                 shadowMask);
}

[numthreads(8, 8, 1)]
void csGenerateLightingTiled(uint3 id : SV_DispatchThreadID) {
    uint width, height;
    DepthBuffer.GetDimensions(width, height);
    if (id.x >= width || id.y >= height) return;
    Surface surface = SurfaceAt(int2(id.xy));
    float3 light = DeferredAmbientColor.rgb;
    for (uint d = 0; d < min(asuint(NumDeferredDirectionalLights), 64u); ++d) {
        light += Light(surface.position, surface.normal, surface.shadow, TYPE_DIRECTIONAL, float3(0.0, 0.0, 0.0),
                       DeferredDirectionalLights[d].direction.xyz, DeferredDirectionalLights[d].colour.rgb, 1.0, 0.0,
                       0.0, 1.0, DeferredDirectionalLights[d].shadowMask);
    }
    for (uint i = 0; i < min(asuint(NumDeferredLights), 64u); ++i) {
        light += TiledLight(surface, DeferredLights[i].shadowMask, DeferredLights[i].colour,
                            DeferredLights[i].positionRadius, DeferredLights[i].directionValue,
                            DeferredLights[i].cosinesRanges, DeferredLights[i].tanType);
    }
    uint index = id.y * width + id.x;
    RWLightingOutputBuffer[index] = PackHalves(float4(light, 1.0));
    RWScatteredLightingOutputBuffer[index] = uint2(0, 0);
}

[numthreads(8, 8, 1)]
void csGenerateLightingInstantLightsTiled(uint3 id : SV_DispatchThreadID) {
    uint width, height;
    DepthBuffer.GetDimensions(width, height);
    if (id.x >= width || id.y >= height) return;
    uint count = min(DeferredLightCount[0], 16384u);
    if (count == 0) return;
    Surface surface = SurfaceAt(int2(id.xy));
    float3 light = 0.0;
    for (uint i = 0; i < count; ++i) {
        light += TiledLight(surface, DeferredInstantLights[i].shadowMask, DeferredInstantLights[i].colour,
                            DeferredInstantLights[i].positionRadius, DeferredInstantLights[i].directionValue,
                            DeferredInstantLights[i].cosinesRanges, DeferredInstantLights[i].tanType) *
                 DeferredInstantIntensity;
    }
    uint index = id.y * width + id.x;
    RWLightingOutputBuffer[index] = PackHalves(UnpackHalves(RWLightingOutputBuffer[index]) + float4(light, 0.0));
    float scatteringScale = DeferredInstantScatteringIntensity / max(DeferredInstantIntensity, 0.0001);
    RWScatteredLightingOutputBuffer[index] = PackHalves(float4(light * scatteringScale, 0.0));
}

float4 psCompositeToScreenTiled(ScreenPixel input) : SV_Target {
    float width, height;
    DepthBuffer.GetDimensions(width, height);
    int2 pixel = int2(input.position.xy);
    float4 light = UnpackHalves(LightingOutputBuffer[pixel.y * int(width) + pixel.x]);
    return float4(Composite(pixel, light.rgb), 1.0);
}
