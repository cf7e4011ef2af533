// The depth-of-field effect's five passes over the full-screen triangle.
//
// The depth buffer holds the distance along the view direction in its red
// channel. The focus pass turns it into a blur amount (0 sharp, 1 fully
// blurred) from the focus plane, range and fade; the blur runs on half-size
// copies; the last pass mixes the sharp colour with the blurred one and a
// jittered gather by that amount. Values arrive in b0 from the material row
// as PostEffectLayouts.h places them; textures t0-t4, samplers s0 (point
// clamp) and s1 (linear clamp).

cbuffer DepthOfFieldParameters : register(b0) {
    float FocusPlaneDistance;              // 0
    float FocusRange;                      // 4
    float FocusBlurRange;                  // 8
    float4 GaussianBlurWeights;            // 16: outermost tap first, centre last
    float4 GaussianBlurOffsets[7];         // 32
    float4 JitterSamples[24];              // 144: two samples each
    float4 JitterSampleDistances[12];      // 528: four distances each
    float4 JitterSampleWeights[12];        // 720: four weights each
};

Texture2D ColorBuffer : register(t0);
Texture2D DownsampledColorBuffer : register(t1);
Texture2D BlurredColorBuffer : register(t2);
Texture2D DepthBuffer : register(t3);
Texture2D FocusBuffer : register(t4);
SamplerState PointClampSampler : register(s0);
SamplerState LinearClampSampler : register(s1);

#include "PostEffectCommon.hlsli"

float4 psCalculateFocusDistance(ScreenPixel input) : SV_Target {
    float depth = DepthBuffer.Sample(PointClampSampler, input.uv).r;
    float outside = abs(depth - FocusPlaneDistance) - FocusRange;
    float amount = saturate(outside / max(FocusBlurRange, 0.0001));
    return float4(amount, amount, amount, 1.0);
}

float4 psDownsampleColorBuffer(ScreenPixel input) : SV_Target {
    return ColorBuffer.Sample(LinearClampSampler, input.uv);
}

// Seven taps along the offsets, each weighted by its distance from the centre.
float4 psGaussianBlur(ScreenPixel input) : SV_Target {
    float4 w = GaussianBlurWeights;
    float2 uv = input.uv;
    float4 sum = w.w * ColorBuffer.Sample(LinearClampSampler, uv + GaussianBlurOffsets[3].xy);
    sum += w.z * (ColorBuffer.Sample(LinearClampSampler, uv + GaussianBlurOffsets[2].xy) +
                  ColorBuffer.Sample(LinearClampSampler, uv + GaussianBlurOffsets[4].xy));
    sum += w.y * (ColorBuffer.Sample(LinearClampSampler, uv + GaussianBlurOffsets[1].xy) +
                  ColorBuffer.Sample(LinearClampSampler, uv + GaussianBlurOffsets[5].xy));
    sum += w.x * (ColorBuffer.Sample(LinearClampSampler, uv + GaussianBlurOffsets[0].xy) +
                  ColorBuffer.Sample(LinearClampSampler, uv + GaussianBlurOffsets[6].xy));
    return sum;
}

float4 psFullDofGPU(ScreenPixel input) : SV_Target {
    float4 sharp = ColorBuffer.Sample(LinearClampSampler, input.uv);
    float4 blurred = BlurredColorBuffer.Sample(LinearClampSampler, input.uv);
    float amount = FocusBuffer.Sample(LinearClampSampler, input.uv).r;
    // The jittered gather reaches as far out as the blur amount allows; four
    // samples a step, their distances and weights in one vector each.
    float4 gathered = 0.0;
    float total = 0.0;
    for (int k = 0; k < 12; ++k) {
        float4 distances = JitterSampleDistances[k];
        float4 weights = JitterSampleWeights[k] * step(distances, amount.xxxx);
        float4 first = JitterSamples[k * 2];
        float4 second = JitterSamples[k * 2 + 1];
        gathered += weights.x * DownsampledColorBuffer.Sample(LinearClampSampler, input.uv + first.xy);
        gathered += weights.y * DownsampledColorBuffer.Sample(LinearClampSampler, input.uv + first.zw);
        gathered += weights.z * DownsampledColorBuffer.Sample(LinearClampSampler, input.uv + second.xy);
        gathered += weights.w * DownsampledColorBuffer.Sample(LinearClampSampler, input.uv + second.zw);
        total += dot(weights, 1.0);
    }
    float4 soft = total > 0.0 ? lerp(blurred, gathered / total, 0.5) : blurred;
    return lerp(sharp, soft, amount);
}
