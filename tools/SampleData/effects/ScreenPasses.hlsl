// The sample post-process passes: every pass of the chain copies its
// "g_ScreenTexture" through a full-screen quad (positions arrive ready, in
// normalized device coordinates). The material row reaches the pixel
// program's b0 as ScreenPassLayout in the shader-set writer places it.

cbuffer ScreenPassParameters : register(b0) {
    float4 screenInPixels;       // c0: width, height, 2 / width, 2 / height
    float screenWidthRcpHalf;    // c1.x
    float screenHeightRcpHalf;   // c1.y
};

Texture2D g_ScreenTexture : register(t0);
SamplerState g_ScreenTextureSampler : register(s0);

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
