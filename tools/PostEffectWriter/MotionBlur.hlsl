// The motion-blur effect's passes over the full-screen triangle.
//
// The depth buffer holds the distance along the view direction in its red
// channel. A pixel at (x, y) of normalized device coordinates and depth d is
// (x d, y d, d, 1) to ViewToPreviousViewProjection, which unprojects it and
// takes it to where the previous camera saw it. The velocity is the move on
// the screen since then, in texture coordinates, times VelocityScale; the
// velocity buffer stores it as 0.5 + 2 x velocity in red and green (a
// quarter of the screen either way). The blur averages the colour along the
// velocity. Matrices arrive as rows. Values in b0 from the material row;
// textures t0-t2, samplers s0 (point clamp) and s1 (linear clamp).

cbuffer MotionBlurParameters : register(b0) {
    float VelocityScale;                              // 0
    float4 ViewToPreviousViewProjection[4];           // 16
    float4 ObjectViewToPreviousViewProjection[60];    // 80: object slots 1-15, four rows each
};

Texture2D ColorBuffer : register(t0);
Texture2D DepthBuffer : register(t1);
Texture2D VelocityBuffer : register(t2);
SamplerState PointClampSampler : register(s0);
SamplerState LinearClampSampler : register(s1);

#include "PostEffectCommon.hlsli"

float2 CameraVelocity(float2 uv) {
    float depth = DepthBuffer.Sample(PointClampSampler, uv).r;
    float4 p = float4((uv.x * 2.0 - 1.0) * depth, (1.0 - uv.y * 2.0) * depth, depth, 1.0);
    float4 previous = float4(dot(ViewToPreviousViewProjection[0], p), dot(ViewToPreviousViewProjection[1], p),
                             dot(ViewToPreviousViewProjection[2], p), dot(ViewToPreviousViewProjection[3], p));
    float2 ndc = previous.xy / previous.w;
    float2 previousUv = float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    return (uv - previousUv) * VelocityScale;
}

float4 Blur(float2 uv, float2 velocity) {
    float4 sum = 0.0;
    for (int i = 0; i < 8; ++i) {
        sum += ColorBuffer.Sample(LinearClampSampler, uv - velocity * (i / 7.0));
    }
    return sum / 8.0;
}

float4 psGenerateVelocityBuffer(ScreenPixel input) : SV_Target {
    float2 velocity = CameraVelocity(input.uv);
    return float4(saturate(0.5 + 2.0 * velocity), 0.0, 1.0);
}

float4 psRenderMotionBlur(ScreenPixel input) : SV_Target {
    float2 velocity = (VelocityBuffer.Sample(PointClampSampler, input.uv).rg - 0.5) * 0.5;
    return Blur(input.uv, velocity);
}

float4 psRenderCameraMotionBlur(ScreenPixel input) : SV_Target {
    return Blur(input.uv, CameraVelocity(input.uv));
}
