// Programs of the shading suites: a quad placed by its own constants and
// pixel programs that show constants, textures and samplers as colours.

struct VsOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

// The quad: two clockwise triangles over g_rect (left, top, right, bottom in
// clip space) at depth g_depth; g_reverse turns their winding around.
cbuffer Placement : register(b0) {
    float4 g_rect;
    float g_depth;
    float g_reverse;
};

static const float2 s_corners[6] = {float2(0, 0), float2(1, 0), float2(0, 1),
                                    float2(1, 0), float2(1, 1), float2(0, 1)};

VsOut vsQuad(uint id : SV_VertexID) {
    uint corner = id;
    if (g_reverse != 0 && (id % 3) != 0) corner = id - (id % 3) + 3 - (id % 3);
    float2 uv = s_corners[corner];
    VsOut output;
    output.position = float4(lerp(g_rect.x, g_rect.z, uv.x), lerp(g_rect.y, g_rect.w, uv.y), g_depth, 1);
    output.uv = uv;
    return output;
}

cbuffer Solid : register(b0) {
    float4 g_colour;
};

float4 psSolid(VsOut input) : SV_Target {
    return g_colour;
}

// Values as the packed parameter block gives them: a vector, a pair and a
// scalar packed behind it, and an affine matrix that arrives as three rows.
cbuffer Params : register(b1) {
    float4 g_tint;
    float2 g_scale;
    float g_bias;
    float4 g_rows[3];
};
Texture2D g_texture : register(t3);
SamplerState g_sampler : register(s2);

float4 psParams(VsOut input) : SV_Target {
    float4 probe = float4(0.5, 0.25, 0.125, 1);
    float4 texel = g_texture.Sample(g_sampler, float2(0.25, 0.5));
    return float4(g_tint.r * g_scale.x + g_bias, dot(g_rows[1], probe), dot(g_rows[2], probe) * g_scale.y, texel.g);
}

// The texture over uv scaled by g_uvScale, so a sampler's address mode shows.
cbuffer Lookup : register(b0) {
    float2 g_uvScale;
};

float4 psTexture(VsOut input) : SV_Target {
    return g_texture.Sample(g_sampler, input.uv * g_uvScale);
}

// A shape read from two vertex streams: its corners in clip space and a
// colour per corner, handed on where the quad hands on its uv.
struct StreamIn {
    float2 position : POSITION;
    float4 colour : COLOR;
};

VsOut vsStreams(StreamIn input) {
    VsOut output;
    output.position = float4(input.position, 0.5, 1);
    output.uv = input.colour.rg;
    return output;
}

float4 psStreamColour(VsOut input) : SV_Target {
    return float4(input.uv, 0, 1);
}

// A mesh's vertex data read by the pixel program through the block's own
// view: the first vertex's four words, taken as a colour.
ByteAddressBuffer g_vertexData : register(t4);

float4 psVertexData(VsOut input) : SV_Target {
    return asfloat(g_vertexData.Load4(0));
}
