// The glow effect's passes over the full-screen triangle.
//
// The bright pass keeps what is brighter than LuminanceThreshold, scaled by
// LuminanceScale. The blur passes are a nine-tap Gaussian along x or y with
// taps one texel of the target drawn (GaussianBlurBufferSize) apart, so that
// drawing into a smaller target also shrinks; GaussianOutputScale scales
// their result. The last pass adds the blurred glow to the source colour
// ("...Combine") or writes the glow alone. Values in b0 from the material
// row; textures t0-t1, samplers s0 (point clamp) and s1 (linear clamp).

cbuffer GlowParameters : register(b0) {
    float4 GaussianOutputScale;     // 0
    float4 GaussianBlurBufferSize;  // 16: width, height of the target drawn
    float4 UvScaleBias;             // 32: scale in xy, bias in zw
    float LuminanceThreshold;       // 48
    float LuminanceScale;           // 52
};

Texture2D GlowBuffer : register(t0);
Texture2D ColorBuffer : register(t1);
SamplerState PointClampSampler : register(s0);
SamplerState LinearClampSampler : register(s1);

#include "PostEffectCommon.hlsli"

static const float WEIGHTS[5] = {0.2270270, 0.1945946, 0.1216216, 0.0540540, 0.0162162};

float3 Blur(float2 uv, float2 direction) {
    float2 step = direction / max(GaussianBlurBufferSize.xy, 1.0);
    uv = uv * UvScaleBias.xy + UvScaleBias.zw;
    float3 sum = GlowBuffer.Sample(LinearClampSampler, uv).rgb * WEIGHTS[0];
    for (int i = 1; i < 5; ++i) {
        sum += GlowBuffer.Sample(LinearClampSampler, uv + step * i).rgb * WEIGHTS[i];
        sum += GlowBuffer.Sample(LinearClampSampler, uv - step * i).rgb * WEIGHTS[i];
    }
    return sum;
}

float4 psGenerateGlowBuffer(ScreenPixel input) : SV_Target {
    float3 colour = GlowBuffer.Sample(LinearClampSampler, input.uv).rgb;
    float bright = max(Luminance(colour) - LuminanceThreshold, 0.0) * LuminanceScale;
    return float4(saturate(colour * bright), 1.0);
}

float4 psRenderGaussianBlurX(ScreenPixel input) : SV_Target {
    return float4(Blur(input.uv, float2(1.0, 0.0)) * GaussianOutputScale.rgb, 1.0);
}

float4 psRenderGaussianBlurY(ScreenPixel input) : SV_Target {
    return float4(Blur(input.uv, float2(0.0, 1.0)) * GaussianOutputScale.rgb, 1.0);
}

float4 psRenderGaussianBlurYComposite(ScreenPixel input) : SV_Target {
    return float4(Blur(input.uv, float2(0.0, 1.0)) * GaussianOutputScale.rgb, 1.0);
}

float4 psRenderGaussianBlurYCompositeCombine(ScreenPixel input) : SV_Target {
    float4 colour = ColorBuffer.Sample(PointClampSampler, input.uv);
    return float4(colour.rgb + Blur(input.uv, float2(0.0, 1.0)) * GaussianOutputScale.rgb, colour.a);
}
