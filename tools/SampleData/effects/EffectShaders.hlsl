// The sample screen-effect shaders: the zoom blur's copies of the picture,
// the screen blood's refraction marks, the low-health vignette pass, the
// weapon trails and the blood stains. As in BasicShaders.hlsl, each
// program's values come from the draw's parameter rows into its own b0 as
// the shader-set writer's layout of that shader places them; the offsets
// there and here must agree.
//
// Screen pictures (render-target textures) are read with t growing upward:
// t 1 is the picture's top row, as the post-process quads sample them.

cbuffer ZoomBlurParameters : register(b0) {
    float4 ColorScale;  // c0
};

cbuffer RefractionParameters : register(b0) {
    float4 Specular;   // c0: the blood's tint
    float ThicknessX;  // c1.x: how far the picture behind is bent, across
    float ThicknessY;  // c1.y: and up
};

cbuffer VignetteVertexParameters : register(b0) {
    float4 matWVP[4];  // c0-c3: the turned and enlarged quad, as rows
};

cbuffer VignettePixelParameters : register(b0) {
    float4 gVimg;       // c0: width, height, 50 / width, 50 / height
    float4 BloodColor;  // c1: the edge's colour, its strength in alpha
};

cbuffer WorldObjectParameters : register(b0) {
    float4 modelviewproj[4];  // c0-c3: the mesh instance's through the camera
};

cbuffer TrailParameters : register(b0) {
    float4 vLag;       // c0: width, height, lag, lag
    float4 vecEyeDir;  // c1: the camera's forward axis
};

cbuffer StainParameters : register(b0) {
    float4 gEffectColor;  // c0: the stage's tint
};

Texture2D g_Texture : register(t0);
SamplerState g_TextureSampler : register(s0);
Texture2D g_ScreenTexture : register(t0);
SamplerState g_ScreenTextureSampler : register(s0);
Texture2D g_RefractionMap : register(t1);
SamplerState g_RefractionMapSampler : register(s1);
Texture2D g_AlphaMap : register(t2);
SamplerState g_AlphaMapSampler : register(s2);
Texture2D NormalTex : register(t1);
SamplerState NormalTexSampler : register(s1);
Texture2D ScreenAlphaTex : register(t2);
SamplerState ScreenAlphaTexSampler : register(s2);
Texture2D g_AlphaTexture : register(t1);
SamplerState g_AlphaTextureSampler : register(s1);
Texture2D g_FlickerTexture : register(t2);
SamplerState g_FlickerTextureSampler : register(s2);
Texture2D TrailNormalTex : register(t3);
SamplerState TrailNormalTexSampler : register(s3);
Texture2D baseTexture : register(t0);
SamplerState baseTextureSampler : register(s0);

struct MarkVertex {
    float4 position : POSITION0;  // x, y, z in normalized device coordinates; w unused
    float4 color : COLOR0;
    float2 st : TEXCOORD0;
};

struct MarkPixel {
    float4 position : SV_Position;
    float4 color : COLOR0;
    float2 st : TEXCOORD0;
    float2 screen : TEXCOORD1;  // where the picture behind is read
};

MarkPixel vsMark(MarkVertex input) {
    MarkPixel output;
    output.position = float4(input.position.xyz, 1);
    output.color = input.color;
    output.st = input.st;
    output.screen = input.position.xy * 0.5 + 0.5;
    return output;
}

// Texture coordinates run down from the top-left corner: the picture is read upright.
float4 psZoomBlur(MarkPixel input) : SV_Target {
    return g_Texture.Sample(g_TextureSampler, float2(input.st.x, 1.0 - input.st.y)) * input.color * ColorScale;
}

// The picture behind, bent by the refraction map, tinted towards the blood's
// colour; the alpha map shapes the mark.
float4 psRefraction(MarkPixel input) : SV_Target {
    float2 bend = (g_RefractionMap.Sample(g_RefractionMapSampler, input.st).xy * 2.0 - 1.0) *
                  float2(ThicknessX, ThicknessY);
    float3 behind = g_ScreenTexture.Sample(g_ScreenTextureSampler, input.screen + bend).rgb;
    float shape = g_AlphaMap.Sample(g_AlphaMapSampler, input.st).a;
    return float4(lerp(behind, Specular.rgb * input.color.rgb, 0.8), shape * input.color.a);
}

struct ScreenVertex {
    float4 position : POSITION0;
    float2 st : TEXCOORD0;
};

struct VignettePixel {
    float4 position : SV_Position;
    float2 st : TEXCOORD0;
    float2 screen : TEXCOORD1;
};

VignettePixel vsVignette(ScreenVertex input) {
    float4 p = float4(input.position.xy, 0, 1);
    VignettePixel output;
    output.position = float4(dot(matWVP[0], p), dot(matWVP[1], p), dot(matWVP[2], p), dot(matWVP[3], p));
    output.position.z = 0;
    output.st = input.st;
    output.screen = output.position.xy * 0.5 + 0.5;
    return output;
}

// The mask's opaque border tints the picture behind with the blood colour.
float4 psVignette(VignettePixel input) : SV_Target {
    float2 bend = (NormalTex.Sample(NormalTexSampler, input.st).xy * 2.0 - 1.0) * gVimg.zw;
    float3 behind = g_ScreenTexture.Sample(g_ScreenTextureSampler, input.screen + bend).rgb;
    float edge = ScreenAlphaTex.Sample(ScreenAlphaTexSampler, input.st).a;
    return float4(lerp(behind, BloodColor.rgb, 0.85), saturate(edge * BloodColor.a));
}

struct TrailVertex {
    float4 position : POSITION0;  // world position; w unused
    float4 color : COLOR0;
    float4 st : TEXCOORD0;  // two sets of texture coordinates
};

struct TrailPixel {
    float4 position : SV_Position;
    float4 color : COLOR0;
    float4 st : TEXCOORD0;
};

TrailPixel vsTrail(TrailVertex input) {
    float4 p = float4(input.position.xyz, 1);
    TrailPixel output;
    output.position = float4(dot(modelviewproj[0], p), dot(modelviewproj[1], p), dot(modelviewproj[2], p),
                             dot(modelviewproj[3], p));
    output.color = input.color;
    output.st = input.st;
    return output;
}

// The ribbon's colour shaped by its alpha texture along and across it.
float4 psTrail(TrailPixel input) : SV_Target {
    float shape = g_AlphaTexture.Sample(g_AlphaTextureSampler, input.st.xy).a;
    return float4(input.color.rgb, input.color.a * shape);
}

float4 psTrailPlain(TrailPixel input) : SV_Target {
    return input.color * ColorScale;
}

struct StainVertex {
    float3 position : POSITION0;
    float3 normal : NORMAL0;
    float4 color : COLOR0;
    float2 st : TEXCOORD0;
};

struct StainPixel {
    float4 position : SV_Position;
    float4 color : COLOR0;
    float2 st : TEXCOORD0;
};

StainPixel vsStain(StainVertex input) {
    float4 p = float4(input.position, 1);
    StainPixel output;
    output.position = float4(dot(modelviewproj[0], p), dot(modelviewproj[1], p), dot(modelviewproj[2], p),
                             dot(modelviewproj[3], p));
    output.color = input.color;
    output.st = input.st;
    return output;
}

float4 psStain(StainPixel input) : SV_Target {
    float4 texel = baseTexture.Sample(baseTextureSampler, input.st);
    return float4(texel.rgb * input.color.rgb * gEffectColor.rgb, texel.a * input.color.a);
}

// Effect objects laid on the ground: world positions through the camera,
// the texture times the vertex colour.
struct GroundVertex {
    float3 position : POSITION0;
    float4 color : COLOR0;
    float2 st : TEXCOORD0;
};

struct GroundPixel {
    float4 position : SV_Position;
    float4 color : COLOR0;
    float2 st : TEXCOORD0;
};

GroundPixel vsGround(GroundVertex input) {
    float4 p = float4(input.position, 1);
    GroundPixel output;
    output.position = float4(dot(modelviewproj[0], p), dot(modelviewproj[1], p), dot(modelviewproj[2], p),
                             dot(modelviewproj[3], p));
    output.color = input.color;
    output.st = input.st;
    return output;
}

float4 psGround(GroundPixel input) : SV_Target {
    return baseTexture.Sample(baseTextureSampler, input.st) * input.color;
}
