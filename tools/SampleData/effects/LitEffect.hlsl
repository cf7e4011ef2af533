// The sample scene's lit effect: a textured surface lit by one directional
// light (parameter light slot 0) with its cascaded shadow, plus a skinned
// variant and the depth-only programs of the shadow pass.
//
// Every value comes from the draw's four parameter rows, copied by the pass's
// location tables into the program's own constant buffer (register b0);
// LitEffectLayout.h lists each value's row, parameter type, data type and
// byte position here. Matrices (data types 48 and 49) arrive transposed, as
// rows: a point is transformed by dotting it with each row.
//
// Textures: t0 the material's texture (sampled with s0), t1-t2 the shadow
// maps of splits 0-1 (read texel by texel, so any sampler will do; a
// combined caster names one map twice, its transforms select the tiles).
//
// The shadow has two cascades, as many as the sample scene's caster has
// splits: a draw that asks a caster for a split it lacks is warned about.

cbuffer Parameters : register(b0) {
    // row 0: scene-wide
    float4 globalAmbientColor;      // c0
    float4 viewprojection[4];       // c1-c4
    float4 view[4];                 // c5-c8
    // row 1: material
    float4 color;                   // c9: the material's "MaterialColour"
    // row 2: per object
    float4 modelviewproj[4];        // c10-c13
    float4 model[3];                // c14-c16
    float4 modeli[3];               // c17-c19
    float4 modelview[3];            // c20-c22
    // row 3: per pass, light slot 0
    float4 lightDirectionWS;        // c23: towards the light
    float4 lightColorIntensity;     // c24
    float4 shadowSplitDistances;    // c25: far end of each split along the view
    float4 shadowTransformSplit[8]; // c26-c33: world to u, v, depth; four rows per split
    // row 2: per object, skinned variant
    float4 boneTransforms[96];      // c34-c129: 32 bones of three rows, world space
};

Texture2D g_texture : register(t0);
SamplerState g_sampler : register(s0);
Texture2D<float> g_shadowMap0 : register(t1);
Texture2D<float> g_shadowMap1 : register(t2);

struct LitVertex {
    float4 position : POSITION0;
    float3 normal : NORMAL0;
    float2 uv : TEXCOORD0;
};

struct SkinnedVertex {
    float4 position : POSITION0;
    float3 normal : NORMAL0;
    float2 uv : TEXCOORD0;
    float4 weights : BLENDWEIGHT0;
    uint4 bones : BLENDINDICES0;
};

struct LitPixel {
    float4 position : SV_Position;
    float3 world : TEXCOORD1;
    float3 normal : TEXCOORD2;
    float2 uv : TEXCOORD0;
    float depth : TEXCOORD3;  // distance along the camera's view direction
};

// Rows are passed one by one: arrays of the constant buffer are not.
float4 Transform4(float4 r0, float4 r1, float4 r2, float4 r3, float4 p) {
    return float4(dot(r0, p), dot(r1, p), dot(r2, p), dot(r3, p));
}

float3 Transform3(float4 r0, float4 r1, float4 r2, float4 p) {
    return float3(dot(r0, p), dot(r1, p), dot(r2, p));
}

float3 Bone(uint bone, float4 p) {
    return float3(dot(boneTransforms[bone * 3], p), dot(boneTransforms[bone * 3 + 1], p),
                  dot(boneTransforms[bone * 3 + 2], p));
}

LitPixel vsLit(LitVertex input) {
    float4 p = float4(input.position.xyz, 1.0);
    LitPixel output;
    output.position = Transform4(modelviewproj[0], modelviewproj[1], modelviewproj[2], modelviewproj[3], p);
    output.world = Transform3(model[0], model[1], model[2], p);
    // The inverse transpose: rows of the inverse weighted by the normal.
    output.normal = input.normal.x * modeli[0].xyz + input.normal.y * modeli[1].xyz + input.normal.z * modeli[2].xyz;
    output.uv = input.uv;
    output.depth = -dot(modelview[2], p);
    return output;
}

LitPixel vsLitSkinned(SkinnedVertex input) {
    float4 p = float4(input.position.xyz, 1.0);
    float4 n = float4(input.normal, 0.0);
    float3 world = 0;
    float3 normal = 0;
    [unroll] for (int i = 0; i < 4; ++i) {
        world += input.weights[i] * Bone(input.bones[i], p);
        normal += input.weights[i] * Bone(input.bones[i], n);
    }
    float4 w = float4(world, 1.0);
    LitPixel output;
    output.position = Transform4(viewprojection[0], viewprojection[1], viewprojection[2], viewprojection[3], w);
    output.world = world;
    output.normal = normal;
    output.uv = input.uv;
    output.depth = -dot(view[2], w);
    return output;
}

// How much nearer the light a caster must be than the point: a surface
// never shadows itself through the rounding of the map's depths.
static const float SHADOW_BIAS = 0.002;

// 1 where the point is lit, 0 where a caster lies between it and the light.
float ShadowTest(Texture2D<float> map, float3 coordinates) {
    uint width, height;
    map.GetDimensions(width, height);
    int2 texel = int2(saturate(coordinates.xy) * float2(width - 1, height - 1) + 0.5);
    return coordinates.z <= map.Load(int3(texel, 0)) + SHADOW_BIAS ? 1.0 : 0.0;
}

// Split i's map coordinates of a world point.
float3 SplitCoordinates(uint split, float4 w) {
    return Transform4(shadowTransformSplit[4 * split], shadowTransformSplit[4 * split + 1],
                      shadowTransformSplit[4 * split + 2], shadowTransformSplit[4 * split + 3], w).xyz;
}

float Shadow(float3 world, float depth) {
    float4 w = float4(world, 1.0);
    if (depth < shadowSplitDistances.x) return ShadowTest(g_shadowMap0, SplitCoordinates(0, w));
    if (depth < shadowSplitDistances.y) return ShadowTest(g_shadowMap1, SplitCoordinates(1, w));
    return 1.0;  // beyond the last split nothing is shadowed
}

float4 Lit(LitPixel input, bool shadowed) {
    float3 normal = normalize(input.normal);
    // Without a light the direction is zero: only the ambient light is left.
    float3 towards = lightDirectionWS.xyz;
    float facing = dot(towards, towards) > 0.0 ? saturate(dot(normal, normalize(towards))) : 0.0;
    float lit = facing > 0.0 && shadowed ? Shadow(input.world, input.depth) : 1.0;
    float4 surface = g_texture.Sample(g_sampler, input.uv) * color;
    float3 light = globalAmbientColor.rgb + lightColorIntensity.rgb * facing * lit;
    return float4(surface.rgb * light, surface.a);
}

float4 psLit(LitPixel input) : SV_Target { return Lit(input, true); }

// For a light that casts no shadow, or none at all.
float4 psLitUnshadowed(LitPixel input) : SV_Target { return Lit(input, false); }

// The shadow pass draws depth only, through the split's camera.
float4 vsDepth(LitVertex input) : SV_Position {
    return Transform4(modelviewproj[0], modelviewproj[1], modelviewproj[2], modelviewproj[3],
                      float4(input.position.xyz, 1.0));
}

float4 vsDepthSkinned(SkinnedVertex input) : SV_Position {
    float4 p = float4(input.position.xyz, 1.0);
    float3 world = 0;
    [unroll] for (int i = 0; i < 4; ++i) world += input.weights[i] * Bone(input.bones[i], p);
    return Transform4(viewprojection[0], viewprojection[1], viewprojection[2], viewprojection[3], float4(world, 1.0));
}

void psDepth() {}
