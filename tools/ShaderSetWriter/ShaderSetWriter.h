#pragma once
// The shader set's clusters and the base-bone clusters, as the boot loads
// them. A shader cluster holds one effect with one variant, whose pass for
// the given scene render pass type draws with programs compiled from the
// project's BasicShaders.hlsl, and one material of that variant (its
// parameter buffer holding "ColorScale" 1, 1, 1, 1). Writing needs the
// engine running: the reflection lays the objects out.
#include <cstdint>
#include <string>
#include <vector>

#include "ZodivResult.h"

namespace Zodiv::PRendering {
class PSceneRenderPassType;
}

namespace zodivtools {

enum class BasicShader {
    Textured,  // "Vertex", "ST", "Color"; "ColorScale", "baseTexture", "baseTextureSampler"
    Plain,     // "Vertex", "Color"; "ColorScale"
    World,     // "Vertex", "Color" through "matWorld" and the camera; "ColorScale"
    // A model drawn straight to the screen (the stage's guide arrow):
    // "Vertex", "ST" through "matWorld" alone; "TextureSampler" moved by
    // "UVScroll" (s, t scale, then offset), times "ColorScale".
    ScreenModel,
    // A post-process pass from ScreenPasses.hlsl: "Vertex" (four floats), "ST";
    // "g_ScreenTexture" copied, "screenInPixels", "screenWidthRcpHalf",
    // "screenHeightRcpHalf". Drawn in "PostProcess" passes, as are the
    // passes below.
    ScreenPass,
    // The picture's luminance in every channel; as ScreenPass.
    ScreenLuminance,
    // Sixteen weighted taps: "g_avSampleOffsets", "g_avSampleWeights" (16
    // four-float vectors each), "g_ScreenTexture".
    ScreenBlur,
    // "g_AddTexture1" x weight 0 + "g_AddTexture2" x weight 1 of
    // "g_avSampleWeights", times "g_FilterTexture" x "g_FilterColorScale".
    BloomCombine,
    // "g_ScreenTexture" through "gToneParam" (white point, key, adapted
    // luminance) and tinted by "gEffectColor".
    ToneMap,
    // The post effects' own clusters (the post-effect writer's).
    DepthOfField,
    MotionBlur,
    FXAA,
    // From EffectShaders.hlsl. The zoom blur's copies: "Vertex" (four
    // floats), "Color", "ST"; "g_Texture" read upright, times the colour.
    ZoomBlur,
    // A screen-blood mark: as ZoomBlur's streams; "g_ScreenTexture" bent by
    // "g_RefractionMap" ("ThicknessX", "ThicknessY"), tinted by "Specular",
    // shaped by "g_AlphaMap".
    Refraction,
    // The low-health vignette pass: as ScreenPass's streams; the quad turned
    // by "matWVP", "ScreenAlphaTex" tinting "g_ScreenTexture" (bent by
    // "NormalTex" and "gVimg") towards "BloodColor".
    BloodVignette,
    // Weapon trails, drawn in "Trace" passes: "Vertex" (world, four floats),
    // "Color", "ST" (four floats) through the camera; the colour shaped by
    // "g_AlphaTexture" (also "g_ScreenTexture", "g_FlickerTexture",
    // "NormalTex", "vLag", "vecEyeDir"), or the colour alone.
    Trail,
    TrailPlain,
    // Blood stains: "Vertex", "Normal" (three floats each), "Color", "ST"
    // through the camera; "baseTexture" times the colour, tinted by "gEffectColor".
    BloodStain,
    // Effect objects on the ground (the whip's squares), drawn in "NoZWrite"
    // passes and added over what is there: "Vertex" (world, three floats),
    // "Color", "ST" through the camera; "baseTexture" times the colour.
    GroundEffect,
    // The models' lit effect (the effect writer's, published as "LitEffect",
    // which the model clusters import) with a white material: drawn in the
    // scene's "Opaque", "Transparent" and shadow passes.
    LitModel,
};

// Which basic shader each index of the sample shader set is: 0 textured (2D
// pictures, the surfaces' copy quads, the white fill), 1 plain (untextured
// quads, the brightness overlay), 2 the ground effect (the whip's squares),
// 3 world (the menu's 3D polygons), 4 to 20
// the post-process passes (pass p at index p + 4: 0 and 4 blurs, 1
// luminance, 5 bloom combine, 8 tone mapping, 14 the blood vignette, the
// others copies) except 15 (FXAA), 19 (depth of field) and 20 (motion
// blur), 21 the zoom blur, 24 and 27 the trails, 25 the screen model (the
// guide arrow), 28 to 31 the refraction marks, 32 the blood stains, 33 plain
// (the highlight's flat colour), 22 the models' lit effect, every other
// index textured.
BasicShader SampleShaderKind(int32_t index);
// Whether the kind is drawn in "PostProcess" passes (the post-process passes
// and the post effects); the others in the pass type the caller names.
bool IsPostProcessShader(BasicShader kind);
// Whether the kind is drawn in "Trace" passes (the weapon trails).
bool IsTraceShader(BasicShader kind);
// Whether the kind is drawn in "NoZWrite" passes (effect objects).
bool IsNoZWriteShader(BasicShader kind);

// The cluster file of one basic shader, drawn in passes of passType (the
// post effects' clusters bring their own pass types).
Zodiv::PResult WriteBasicShaderCluster(BasicShader kind, const Zodiv::PRendering::PSceneRenderPassType& passType,
                                       std::vector<uint8_t>& file);

// A base bone: named nodes, each placed at its translation.
struct BaseBoneNode {
    std::string m_name;
    float m_translation[3];
};
Zodiv::PResult WriteBaseBoneCluster(const std::vector<BaseBoneNode>& nodes, std::vector<uint8_t>& file);

}  // namespace zodivtools
