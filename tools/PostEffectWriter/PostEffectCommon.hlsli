// What every post-effect pass over the full-screen triangle shares: the
// triangle's two streams and the vertex program. The triangle's coordinates
// run upward from the bottom left, textures from the top: v is turned.

struct ScreenVertex {
    float3 position : POSITION0;
    float2 st : TEXCOORD0;
};

struct ScreenPixel {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

ScreenPixel vsFullScreen(ScreenVertex input) {
    ScreenPixel output;
    output.position = float4(input.position, 1.0);
    output.uv = float2(input.st.x, 1.0 - input.st.y);
    return output;
}

float Luminance(float3 colour) {
    return dot(colour, float3(0.299, 0.587, 0.114));
}
