// The drawing bench's program: a small square placed by the per-object
// model matrix (a 4 x 3 matrix, arriving as three rows: the translation is
// their last column), drawn in one colour.

cbuffer Object : register(b0) {
    float4 g_model[3];
};

static const float2 s_corners[6] = {float2(0, 0), float2(1, 0), float2(0, 1),
                                    float2(1, 0), float2(1, 1), float2(0, 1)};

float4 vsSquare(uint id : SV_VertexID) : SV_Position {
    float2 at = float2(g_model[0].w, g_model[1].w);
    return float4(at + s_corners[id] * 0.05, 0.5, 1);
}

float4 psSquare() : SV_Target {
    return float4(0.2, 0.6, 1.0, 1.0);
}
