// Debug drawing: positions transformed by one matrix, tinted by one colour.
// The pixel variants: the colour alone, times the first texture coordinate
// (a vertex colour), times the second (a colour without alpha).

cbuffer DebugDraw : register(b0) {
    float4x4 Transform;
    float4 Color;
};

struct DebugVertex {
    float4 position : POSITION0;
    float4 first : TEXCOORD0;
    float3 second : TEXCOORD1;
};

struct DebugPixel {
    float4 position : SV_Position;
    float4 first : TEXCOORD0;
    float3 second : TEXCOORD1;
};

DebugPixel vsDebugDraw(DebugVertex input) {
    DebugPixel output;
    output.position = mul(Transform, input.position);
    output.first = input.first;
    output.second = input.second;
    return output;
}

float4 psDebugColour(DebugPixel input) : SV_Target {
    return Color;
}

float4 psDebugVertexColour(DebugPixel input) : SV_Target {
    return Color * input.first;
}

float4 psDebugTint(DebugPixel input) : SV_Target {
    return Color * float4(input.second, 1.0);
}
