// A triangle over the whole target in one colour from the program's own constants.
cbuffer Fill : register(b0) {
    float4 g_colour;
};

float4 vsMain(uint id : SV_VertexID) : SV_Position {
    float2 corner = float2((id << 1) & 2, id & 2);
    return float4(corner * float2(2, -2) + float2(-1, 1), 0, 1);
}

float4 psMain() : SV_Target {
    return g_colour;
}
