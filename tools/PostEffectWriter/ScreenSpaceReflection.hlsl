// The screen-space reflection effect's passes over the full-screen triangle.
//
// The depth buffer holds the distance along the view direction in its red
// channel; the normal-and-depth buffer the view-space normal (x right, y up,
// z away from the eye) as n * 0.5 + 0.5 in rgb, (0.5, 0.5, 0.5) where no
// surface is. A pixel at normalized device coordinates (x, y) and depth d
// lies at (x d, y d, d) in view space. At half size: the pre-pass copies the
// colour, the depth is downsampled to the nearest of four, and each pixel
// marches its reflected ray (when its z is at least MinReflectionDirZ) in
// steps of 0.1 x MarchStepFactor until it passes behind the depth; the hit's
// colour goes to the result with alpha 1. At full size the result is added
// over the colour at half strength. Values in b0 from the material row;
// textures t0-t4, samplers s0 (point clamp) and s1 (linear clamp).

cbuffer ScreenSpaceReflectionParameters : register(b0) {
    float MinReflectionDirZ;  // 0
    float MarchStepFactor;    // 4
};

Texture2D ColorBuffer : register(t0);
Texture2D DepthBuffer : register(t1);
Texture2D DownsampledDepthBuffer : register(t2);
Texture2D NormalDepthBuffer : register(t3);
Texture2D ResultBuffer : register(t4);
SamplerState PointClampSampler : register(s0);
SamplerState LinearClampSampler : register(s1);

#include "PostEffectCommon.hlsli"

static const int MARCH_STEPS = 64;
static const float REFLECTION_STRENGTH = 0.5;

float3 ViewPosition(float2 uv, float depth) {
    return float3((uv.x * 2.0 - 1.0) * depth, (1.0 - uv.y * 2.0) * depth, depth);
}

float2 ScreenPosition(float3 p) {
    return float2(p.x / p.z * 0.5 + 0.5, 0.5 - p.y / p.z * 0.5);
}

float4 psScreenSpaceReflectionPrePass(ScreenPixel input) : SV_Target {
    return float4(ColorBuffer.Sample(LinearClampSampler, input.uv).rgb, 1.0);
}

float4 psDownsampleScreenSpaceReflectionDepth(ScreenPixel input) : SV_Target {
    float width, height;
    DepthBuffer.GetDimensions(width, height);
    float2 texel = 0.5 / float2(width, height);
    float nearest = DepthBuffer.Sample(PointClampSampler, input.uv + float2(-texel.x, -texel.y)).r;
    nearest = min(nearest, DepthBuffer.Sample(PointClampSampler, input.uv + float2(texel.x, -texel.y)).r);
    nearest = min(nearest, DepthBuffer.Sample(PointClampSampler, input.uv + float2(-texel.x, texel.y)).r);
    nearest = min(nearest, DepthBuffer.Sample(PointClampSampler, input.uv + float2(texel.x, texel.y)).r);
    return float4(nearest, 0.0, 0.0, 1.0);
}

float4 psRenderScreenSpaceReflection(ScreenPixel input) : SV_Target {
    float3 normal = NormalDepthBuffer.Sample(PointClampSampler, input.uv).rgb * 2.0 - 1.0;
    float depth = DownsampledDepthBuffer.Sample(PointClampSampler, input.uv).r;
    if (dot(normal, normal) < 0.25 || depth <= 0.0) return float4(0.0, 0.0, 0.0, 0.0);
    float3 position = ViewPosition(input.uv, depth);
    float3 ray = reflect(normalize(position), normalize(normal));
    if (ray.z < MinReflectionDirZ) return float4(0.0, 0.0, 0.0, 0.0);

    float stepLength = 0.1 * max(MarchStepFactor, 0.01);
    float3 p = position;
    for (int i = 0; i < MARCH_STEPS; ++i) {
        p += ray * stepLength;
        if (p.z <= 0.0) break;
        float2 uv = ScreenPosition(p);
        if (any(uv < 0.0) || any(uv > 1.0)) break;
        float scene = DownsampledDepthBuffer.Sample(PointClampSampler, uv).r;
        if (p.z > scene && p.z - scene < stepLength * 2.0) {
            return float4(ColorBuffer.Sample(LinearClampSampler, uv).rgb, 1.0);
        }
    }
    return float4(0.0, 0.0, 0.0, 0.0);
}

float4 psCompositeScreenSpaceReflection(ScreenPixel input) : SV_Target {
    float4 colour = ColorBuffer.Sample(LinearClampSampler, input.uv);
    float4 reflection = ResultBuffer.Sample(LinearClampSampler, input.uv);
    return float4(saturate(colour.rgb + reflection.rgb * reflection.a * REFLECTION_STRENGTH), colour.a);
}
