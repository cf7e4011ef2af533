// The sprite effect: one quad (corners at -0.5 and 0.5 in x and y) drawn once
// per sprite. The three instance streams carry a sprite's record as it is
// stored: centre, sine and cosine; the atlas rectangle (origin and size, in
// texture-size units, v downward); the sprite's size, its depth (z) and angle.
//
// Values come from the draw's parameter rows, copied by the pass's location
// tables into each program's own constant buffer (register b0): the tint from
// the material row at c0, modelviewproj from the per-object row at c1-c4. The
// atlas is t0, read through the material's sampler s0.

cbuffer Parameters : register(b0) {
    float4 spriteColor;       // c0: row 1
    float4 modelviewproj[4];  // c1-c4: row 2
};

Texture2D g_atlas : register(t0);
SamplerState g_sampler : register(s0);

struct SpriteVertex {
    float3 corner : POSITION0;
    float4 placement : TEXCOORD1;  // posX, posY, sinPhi, cosPhi
    float4 rectangle : TEXCOORD2;  // uOrigin, vOrigin, textureSizeX, textureSizeY
    float4 extent : TEXCOORD3;     // spriteSizeX, spriteSizeY, depth, phi
};

struct SpritePixel {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

SpritePixel vsSprite(SpriteVertex input) {
    float2 local = input.corner.xy * input.extent.xy;
    float s = input.placement.z, c = input.placement.w;
    float2 turned = float2(local.x * c - local.y * s, local.x * s + local.y * c);
    float4 p = float4(input.placement.xy + turned, input.extent.z, 1.0);
    SpritePixel output;
    output.position = float4(dot(modelviewproj[0], p), dot(modelviewproj[1], p), dot(modelviewproj[2], p),
                             dot(modelviewproj[3], p));
    // The quad's top edge (y = 0.5) shows the rectangle's top row.
    output.uv = input.rectangle.xy + float2(input.corner.x + 0.5, 0.5 - input.corner.y) * input.rectangle.zw;
    return output;
}

float4 psSprite(SpritePixel input) : SV_Target {
    return g_atlas.Sample(g_sampler, input.uv) * spriteColor;
}
