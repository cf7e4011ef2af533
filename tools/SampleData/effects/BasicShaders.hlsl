// The game's basic shaders: what quads, overlays and the menu's 3D polygons
// are drawn with. Positions arrive ready (normalized device coordinates for
// quads); the colour is the texture sample times the vertex colour times the
// material's "ColorScale".
//
// Values come from the draw's parameter rows through the pass's location
// tables into each program's own constant buffer (register b0): row 1 the
// material ("ColorScale", "matWorld", "UVScroll"), row 2 the per-object
// "modelviewproj". Matrices arrive as rows. BasicShaderLayout in the writer
// places them; the offsets there and here must agree.
//
// A material without a texture ("baseTexture" none) samples what the device
// gives for an unbound texture.

cbuffer QuadParameters : register(b0) {
    float4 ColorScale;  // c0
};

cbuffer WorldParameters : register(b0) {
    float4 matWorld[4];       // c0-c3: the polygon's placement
    float4 modelviewproj[4];  // c4-c7: the mesh instance's through the camera
};

cbuffer ScreenModelParameters : register(b0) {
    float4 matScreen[4];  // c0-c3: "matWorld", straight to the screen
    float4 UVScroll;            // c4: s and t scale, then s and t offset
};

Texture2D baseTexture : register(t0);
SamplerState baseTextureSampler : register(s0);
Texture2D TextureSampler : register(t0);
SamplerState TextureSamplerSampler : register(s0);

struct TexturedVertex {
    float3 position : POSITION0;
    float2 st : TEXCOORD0;
    float4 color : COLOR0;
};

struct TexturedPixel {
    float4 position : SV_Position;
    float2 st : TEXCOORD0;
    float4 color : COLOR0;
};

struct PlainVertex {
    float3 position : POSITION0;
    float4 color : COLOR0;
};

struct PlainPixel {
    float4 position : SV_Position;
    float4 color : COLOR0;
};

TexturedPixel vsTextured(TexturedVertex input) {
    TexturedPixel output;
    output.position = float4(input.position, 1);
    output.st = input.st;
    output.color = input.color;
    return output;
}

float4 psTextured(TexturedPixel input) : SV_Target {
    // Pictures are stored bottom row first: t 0, the first stored row, is their bottom.
    return baseTexture.Sample(baseTextureSampler, input.st) * input.color * ColorScale;
}

PlainPixel vsPlain(PlainVertex input) {
    PlainPixel output;
    output.position = float4(input.position, 1);
    output.color = input.color;
    return output;
}

float4 psPlain(PlainPixel input) : SV_Target {
    return input.color * ColorScale;
}

PlainPixel vsWorld(PlainVertex input) {
    float4 p = float4(input.position, 1);
    float4 world = float4(dot(matWorld[0], p), dot(matWorld[1], p), dot(matWorld[2], p), dot(matWorld[3], p));
    PlainPixel output;
    output.position = float4(dot(modelviewproj[0], world), dot(modelviewproj[1], world), dot(modelviewproj[2], world),
                             dot(modelviewproj[3], world));
    output.color = input.color;
    return output;
}

struct ScreenModelVertex {
    float3 position : POSITION0;
    float2 st : TEXCOORD0;
};

struct ScreenModelPixel {
    float4 position : SV_Position;
    float2 st : TEXCOORD0;
};

// The model's own placement is not used: "matWorld" takes it to the screen.
ScreenModelPixel vsScreenModel(ScreenModelVertex input) {
    ScreenModelPixel output;
    float4 p = float4(input.position, 1);
    output.position = float4(dot(matScreen[0], p), dot(matScreen[1], p), dot(matScreen[2], p), dot(matScreen[3], p));
    output.st = input.st * UVScroll.xy + UVScroll.zw;
    return output;
}

float4 psScreenModel(ScreenModelPixel input) : SV_Target {
    return saturate(TextureSampler.Sample(TextureSamplerSampler, input.st) * ColorScale);
}
