// The FXAA effect's two passes over the full-screen triangle: the colour with
// its luma in alpha ("RenderRGBL"), then the edge smoothing ("RenderFXAA"),
// which blends along the edge direction found from the luma of the four
// diagonal neighbours. Values arrive in b0 from the material row; the colour
// is t0, samplers s0 (point clamp) and s1 (linear clamp).

cbuffer FXAAParameters : register(b0) {
    float4 InvColorBufferSize;  // 1 / width, 1 / height of the source
};

Texture2D ColorBuffer : register(t0);
SamplerState PointClampSampler : register(s0);
SamplerState LinearClampSampler : register(s1);

#include "PostEffectCommon.hlsli"

float Luma(float3 colour) {
    return dot(colour, float3(0.299, 0.587, 0.114));
}

float4 psRenderRGBL(ScreenPixel input) : SV_Target {
    float4 colour = ColorBuffer.Sample(LinearClampSampler, input.uv);
    return float4(colour.rgb, Luma(colour.rgb));
}

float3 Fetch(float2 uv) {
    return ColorBuffer.Sample(LinearClampSampler, uv).rgb;
}

float4 psRenderFXAA(ScreenPixel input) : SV_Target {
    float2 texel = InvColorBufferSize.xy;
    float2 uv = input.uv;
    float3 centre = Fetch(uv);
    float lumaNW = Luma(Fetch(uv + float2(-1.0, -1.0) * texel));
    float lumaNE = Luma(Fetch(uv + float2(1.0, -1.0) * texel));
    float lumaSW = Luma(Fetch(uv + float2(-1.0, 1.0) * texel));
    float lumaSE = Luma(Fetch(uv + float2(1.0, 1.0) * texel));
    float lumaM = Luma(centre);
    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));

    // The gradient across the edge, turned to run along it.
    float2 direction = float2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));
    float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.03125, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(direction.x), abs(direction.y)) + reduce);
    direction = clamp(direction * scale, -8.0, 8.0) * texel;

    float3 inner = 0.5 * (Fetch(uv + direction * (1.0 / 3.0 - 0.5)) + Fetch(uv + direction * (2.0 / 3.0 - 0.5)));
    float3 outer = inner * 0.5 + 0.25 * (Fetch(uv - direction * 0.5) + Fetch(uv + direction * 0.5));
    float lumaOuter = Luma(outer);
    float3 result = (lumaOuter < lumaMin || lumaOuter > lumaMax) ? inner : outer;
    return float4(result, 1.0);
}
