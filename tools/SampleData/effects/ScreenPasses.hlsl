// The sample post-process passes, drawn over a full-screen quad whose
// positions arrive ready (normalized device coordinates). Each pass's
// material row reaches its pixel program's b0 as the shader-set writer's
// layout of that pass places it; the offsets there and here must agree.
//   copy (psScreenPass) and luminance (psLuminance): ScreenPassParameters;
//   the two blurs (psSampleBlur): SampleParameters, 16 taps;
//   bloom combine (psBloomCombine): CombineParameters;
//   tone mapping (psToneMap): ToneParameters.

cbuffer ScreenPassParameters : register(b0) {
    float4 screenInPixels;       // c0: width, height, 2 / width, 2 / height
    float screenWidthRcpHalf;    // c1.x
    float screenHeightRcpHalf;   // c1.y
};

cbuffer SampleParameters : register(b0) {
    float4 g_avSampleOffsets[16];  // c0-c15: texture-space offsets
    float4 g_avSampleWeights[16];  // c16-c31: per-tap weights
};

cbuffer CombineParameters : register(b0) {
    float4 g_avCombineWeights[16];  // c0-c15: the picture's and the blur's weights in 0 and 1
    float4 g_FilterColorScale;      // c16
};

cbuffer ToneParameters : register(b0) {
    float4 gToneParam;    // c0: white point, key, adapted luminance
    float4 gEffectColor;  // c1: the stage's tint (rgb) and strength (a)
};

Texture2D g_ScreenTexture : register(t0);
SamplerState g_ScreenTextureSampler : register(s0);
Texture2D g_AddTexture1 : register(t0);
SamplerState g_AddTexture1Sampler : register(s0);
Texture2D g_AddTexture2 : register(t1);
SamplerState g_AddTexture2Sampler : register(s1);
Texture2D g_FilterTexture : register(t2);
SamplerState g_FilterTextureSampler : register(s2);

struct ScreenVertex {
    float4 position : POSITION0;
    float2 st : TEXCOORD0;
};

struct ScreenPixel {
    float4 position : SV_Position;
    float2 st : TEXCOORD0;
};

ScreenPixel vsScreenPass(ScreenVertex input) {
    ScreenPixel output;
    output.position = input.position;
    output.st = input.st;
    return output;
}

float4 psScreenPass(ScreenPixel input) : SV_Target {
    return g_ScreenTexture.Sample(g_ScreenTextureSampler, input.st);
}

// The picture's luminance in all three channels, for the adaptation's read-back.
float4 psLuminance(ScreenPixel input) : SV_Target {
    float3 c = g_ScreenTexture.Sample(g_ScreenTextureSampler, input.st).rgb;
    float l = dot(c, float3(0.299, 0.587, 0.114));
    return float4(l, l, l, 1.0);
}

// A weighted sum of sixteen taps; unused taps weigh nothing.
float4 psSampleBlur(ScreenPixel input) : SV_Target {
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int i = 0; i < 16; ++i) {
        sum += g_ScreenTexture.Sample(g_ScreenTextureSampler, input.st + g_avSampleOffsets[i].xy) * g_avSampleWeights[i];
    }
    return float4(sum.rgb, 1.0);
}

// The toned picture plus its blur, through the stage's filter.
float4 psBloomCombine(ScreenPixel input) : SV_Target {
    float3 picture = g_AddTexture1.Sample(g_AddTexture1Sampler, input.st).rgb * g_avCombineWeights[0].rgb;
    float3 blur = g_AddTexture2.Sample(g_AddTexture2Sampler, input.st).rgb * g_avCombineWeights[1].rgb;
    float3 filter = g_FilterTexture.Sample(g_FilterTextureSampler, input.st).rgb * g_FilterColorScale.rgb;
    return float4(saturate((picture + blur) * filter), 1.0);
}

// Exposure from the key over the adapted luminance, Reinhard's curve with
// the white point, then the stage's tint.
float4 psToneMap(ScreenPixel input) : SV_Target {
    float3 c = g_ScreenTexture.Sample(g_ScreenTextureSampler, input.st).rgb;
    float exposure = gToneParam.y * 0.5 / max(gToneParam.z, 0.05);
    float3 v = c * exposure;
    float white = max(gToneParam.x, 0.001);
    float3 toned = v * (1.0 + v / (white * white)) / (1.0 + v);
    return float4(saturate(toned * gEffectColor.rgb), 1.0);
}
