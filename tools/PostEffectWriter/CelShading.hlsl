// The cel-shading pass ("Cel") over the full-screen triangle.
//
// The luminance of the source, raised to Gamma, falls into one of four flat
// bands; the band's level times CelColor keeps the pixel's hue. Where the
// luminance steps by more than Threshold between the neighbours LineThickness
// texels away, the pixel takes EdgeColor. Values in b0 from the material
// row; the colour is t0, samplers s0 (point clamp) and s1 (linear clamp).

cbuffer CelShadingParameters : register(b0) {
    float LineThickness;  // 0
    float Threshold;      // 4
    float Gamma;          // 8
    float4 CelColor;      // 16
    float4 EdgeColor;     // 32
    float4 InvProjXY;     // 48: handed on, not needed by a pass without depth
};

Texture2D ColorBuffer : register(t0);
SamplerState PointClampSampler : register(s0);
SamplerState LinearClampSampler : register(s1);

#include "PostEffectCommon.hlsli"

static const float BANDS = 4.0;

float LuminanceAt(float2 uv) {
    return Luminance(ColorBuffer.Sample(PointClampSampler, uv).rgb);
}

float4 psCel(ScreenPixel input) : SV_Target {
    float width, height;
    ColorBuffer.GetDimensions(width, height);
    float2 step = LineThickness / float2(width, height);
    float2 uv = input.uv;
    float4 colour = ColorBuffer.Sample(PointClampSampler, uv);

    float dx = LuminanceAt(uv + float2(step.x, 0.0)) - LuminanceAt(uv - float2(step.x, 0.0));
    float dy = LuminanceAt(uv + float2(0.0, step.y)) - LuminanceAt(uv - float2(0.0, step.y));
    if (max(abs(dx), abs(dy)) > Threshold) return EdgeColor;

    float luminance = Luminance(colour.rgb);
    float level = min(floor(pow(saturate(luminance), Gamma) * BANDS), BANDS - 1.0) / (BANDS - 1.0);
    float3 hue = colour.rgb / max(luminance, 0.0001);
    return float4(saturate(hue * level * CelColor.rgb), colour.a * CelColor.a);
}
