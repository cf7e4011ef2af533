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
    // A post-process pass from ScreenPasses.hlsl: "Vertex" (four floats), "ST";
    // "g_ScreenTexture" copied, "screenInPixels", "screenWidthRcpHalf",
    // "screenHeightRcpHalf". Drawn in "PostProcess" passes.
    ScreenPass,
};

// Which basic shader each index of the sample shader set is: 0 textured (2D
// pictures, the surfaces' copy quads, the white fill), 1 plain (untextured
// quads, the brightness overlay), 2 world (the menu's 3D polygons), 4 to 20
// the post-process passes, 33 plain (the highlight's flat colour), every
// other index textured.
BasicShader SampleShaderKind(int32_t index);

// The cluster file of one basic shader, drawn in passes of passType.
Zodiv::PResult WriteBasicShaderCluster(BasicShader kind, const Zodiv::PRendering::PSceneRenderPassType& passType,
                                       std::vector<uint8_t>& file);

// A base bone: named nodes, each placed at its translation.
struct BaseBoneNode {
    std::string m_name;
    float m_translation[3];
};
Zodiv::PResult WriteBaseBoneCluster(const std::vector<BaseBoneNode>& nodes, std::vector<uint8_t>& file);

}  // namespace zodivtools
