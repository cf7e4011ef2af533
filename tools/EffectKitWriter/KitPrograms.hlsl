// The particle-effect kit's programs: one vertex program per input layout
// kind (0-6) and pixel programs by blend group (0-3), with or without a
// texture, for particles and for meshes. The shader package lists them by
// number; KitPrograms.h says which number holds which program.
//
// Matrices arrive transposed: each float4 of a matrix is one of its rows.
// The block layouts are the device bridge's: 464 bytes of vertex constants
// in b0, 160 bytes of pixel constants in b1 (the stages share one register
// space once linked), and the kit device's alpha test in b2.

cbuffer VertexConstants : register(b0) {
    float4 view[4];           // 0
    float4 projection[4];     // 64
    float4 world[4];          // 128
    float4 lightDirection;    // 192
    float4 lightColours[3];   // 208: ambient, diffuse, rim
    float4 vertexConstant;    // 256: (0, 0.5, 1, 0.5)
    float4 partColour;        // 272
    float4 normalMatrix[4];   // 288
    float4 lastWorld[4];      // 352
    float4 cameraTerm;        // 416
    float4 cameraPosition;    // 432
    float4 partWeight;        // 448: x 1 for mesh parts, whose colour applies
};

cbuffer PixelConstants : register(b1) {
    float4 instanceColour;    // 0
    float4 nodeConstants;     // 16: strength, mask, texture mode, draw kind
    float4 depthConstants[2]; // 32
    float4 textureConstants;  // 64: offset, scale
    float4 pixelConstant;     // 80
    float4 inverseProjection[4];  // 96
};

cbuffer AlphaTest : register(b2) {
    float4 alphaTest;  // comparison (0 off, 1-8), reference
};

Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);

struct PixelIn {
    float4 position : SV_Position;
    float4 colour : COLOR0;
    float4 uv : TEXCOORD0;
    float4 light : TEXCOORD1;
};

// A matrix of rows applied to a vector (a macro: constant arrays are not
// passed to functions).
#define APPLY(m, v) float4(dot(m[0], v), dot(m[1], v), dot(m[2], v), dot(m[3], v))

float4 Place(float3 position) {
    float4 p = APPLY(world, float4(position, 1.0));
    p = APPLY(view, p);
    return APPLY(projection, p);
}

PixelIn Particle(float3 position, float4 colour, float2 uv, float4 extra) {
    PixelIn o;
    o.position = Place(position);
    o.colour = colour;
    o.uv = float4(uv * textureConstants.zw + textureConstants.xy, extra.x, extra.y);
    o.light = float4(1.0, 1.0, 1.0, 1.0);
    return o;
}

PixelIn Mesh(float3 position, float3 normal, float4 colour, float2 uv) {
    PixelIn o;
    o.position = Place(position);
    o.colour = colour * lerp(float4(1.0, 1.0, 1.0, 1.0), partColour, partWeight.x);
    o.uv = float4(uv, 0.0, 0.0);
    float3 n = normalize(APPLY(normalMatrix, float4(normal, 0.0)).xyz + float3(0.0, 0.0, 1e-6));
    float diffuse = saturate(dot(n, -lightDirection.xyz));
    o.light = float4(lightColours[0].rgb + lightColours[1].rgb * diffuse, 1.0);
    return o;
}

PixelIn vsLayout0(float3 position : POSITION, float4 colour : COLOR) {
    return Particle(position, colour, float2(0.0, 0.0), float4(0.0, 0.0, 0.0, 1.0));
}

PixelIn vsLayout1(float3 position : POSITION, float4 colour : COLOR, float2 uv : TEXCOORD0, float4 extra : TEXCOORD2) {
    return Particle(position, colour, uv, extra);
}

PixelIn vsLayout2(float3 position : POSITION, float4 colour : COLOR, float2 uv : TEXCOORD0, float2 uv1 : TEXCOORD1,
                  float4 extra : TEXCOORD2, float4 extra1 : TEXCOORD3) {
    return Particle(position, colour, uv, extra);
}

PixelIn vsLayout3(float3 position : POSITION, float4 colour : COLOR, float2 uv : TEXCOORD0, float2 uv1 : TEXCOORD1,
                  float4 extra : TEXCOORD2, float4 extra1 : TEXCOORD3, float3 tangent : TANGENT,
                  float3 binormal : BINORMAL, float3 normal : NORMAL) {
    PixelIn o = Particle(position, colour, uv, extra);
    float diffuse = saturate(dot(normalize(normal), -lightDirection.xyz));
    o.light = float4(lightColours[0].rgb + lightColours[1].rgb * diffuse, 1.0);
    return o;
}

PixelIn vsLayout4(float3 position : POSITION, float3 normal : NORMAL, float4 colour : COLOR) {
    return Mesh(position, normal, colour, float2(0.0, 0.0));
}

PixelIn vsLayout5(float3 position : POSITION, float3 normal : NORMAL, float4 colour : COLOR, float2 uv : TEXCOORD0) {
    return Mesh(position, normal, colour, uv);
}

PixelIn vsLayout6(float3 position : POSITION, float3 normal : NORMAL, float4 colour : COLOR, float2 uv : TEXCOORD0,
                  float2 uv1 : TEXCOORD1) {
    return Mesh(position, normal, colour, uv);
}

bool Passes(float alpha) {
    int f = int(alphaTest.x + 0.5);
    float r = alphaTest.y;
    if (f == 1) return false;
    if (f == 2) return alpha < r;
    if (f == 3) return alpha == r;
    if (f == 4) return alpha <= r;
    if (f == 5) return alpha > r;
    if (f == 6) return alpha != r;
    if (f == 7) return alpha >= r;
    return true;
}

// The colour of a pixel, readied for its blend group: 2 adds (colour
// weighted by alpha), 3 multiplies (white where transparent).
float4 Shade(PixelIn i, int group, bool textured) {
    float4 sample = float4(1.0, 1.0, 1.0, 1.0);
    if (textured) {
        sample = texture0.Sample(sampler0, i.uv.xy);
        if (nodeConstants.y > 0.5) sample = float4(1.0, 1.0, 1.0, sample.r);
    }
    float4 c = i.colour * sample * float4(instanceColour.rgb, 1.0);
    c.rgb *= i.light.rgb * nodeConstants.x;
    if (!Passes(c.a)) discard;
    if (group == 2) c.rgb *= c.a;
    if (group == 3) c.rgb = lerp(float3(1.0, 1.0, 1.0), c.rgb, c.a);
    return c;
}

#define KIT_PIXEL(name, group, textured) \
    float4 name(PixelIn i) : SV_Target { return Shade(i, group, textured); }

KIT_PIXEL(psPlain0, 0, false)
KIT_PIXEL(psPlain1, 1, false)
KIT_PIXEL(psPlain2, 2, false)
KIT_PIXEL(psPlain3, 3, false)
KIT_PIXEL(psTextured0, 0, true)
KIT_PIXEL(psTextured1, 1, true)
KIT_PIXEL(psTextured2, 2, true)
KIT_PIXEL(psTextured3, 3, true)
