// The bitmap-font text effect: glyph quads placed by the text's world matrix
// straight into device coordinates (x and y from -1 to 1, y up), coloured by
// the material's text colour with the atlas's coverage as alpha.
//
// Values come from the draw's parameter rows, copied by the pass's location
// tables into each program's own constant buffer (register b0): the text
// colour from the material row at c0, the model matrix (a 4 x 3 matrix,
// arriving as three rows) from the per-object row at c1-c3. The atlas is
// t0, read through the text material's sampler s0.

cbuffer Parameters : register(b0) {
    float4 textColor;  // c0: row 1
    float4 model[3];   // c1-c3: row 2
};

Texture2D g_atlas : register(t0);
SamplerState g_sampler : register(s0);

struct GlyphVertex {
    float2 position : POSITION0;  // the font's pixels, y up
    float2 uv : TEXCOORD0;        // atlas, v down
};

struct GlyphPixel {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

GlyphPixel vsText(GlyphVertex input) {
    float4 p = float4(input.position, 0.0, 1.0);
    GlyphPixel output;
    output.position = float4(dot(model[0], p), dot(model[1], p), 0.0, 1.0);
    output.uv = input.uv;
    return output;
}

float4 psText(GlyphPixel input) : SV_Target {
    float coverage = g_atlas.Sample(g_sampler, input.uv).a;
    return float4(textColor.rgb, textColor.a * coverage);
}
