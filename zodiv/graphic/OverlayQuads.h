#pragma once
// Full-screen overlay quads: the white quad, drawn in shader 0 of the shader
// set, fills a render target that has no picture of its own to take; the
// brightness quad, in shader 1, tints the whole screen by the brightness
// option. The screen-effect start-up makes them and the teardown releases
// them. The four-vertex strip they are built from serves the post-process
// passes as well.
#include <cstdint>

#include "ZodivResult.h"

namespace Zodiv {
class PCluster;
}
namespace Zodiv::PGeometry {
class PMaterialSet;
class PMesh;
class PRenderDataType;
}  // namespace Zodiv::PGeometry
namespace Zodiv::PRendering {
class PMeshInstance;
class PRendererBase;
class PTexture2D;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

// One vertex stream of a quad: four elements of `stride` bytes of data type
// `type`, read from `data`.
struct QuadStream {
    uint32_t m_stride;
    uint8_t m_type;
    Zodiv::PGeometry::PRenderDataType* m_semantic;
    const float* m_data;
};

// A four-vertex triangle strip of the streams made in the cluster, with its
// mesh instance drawing through `materials` (resized to one entry). 13 when
// an object cannot be had, else the first engine failure; what was made stays
// in the cluster for the caller to release with ClearQuadMesh.
Zodiv::PResult BuildQuadMesh(Zodiv::PCluster& cluster, const QuadStream* streams, uint32_t streamCount,
                             Zodiv::PGeometry::PMaterialSet& materials, Zodiv::PGeometry::PMesh** mesh,
                             Zodiv::PRendering::PMeshInstance** instance);
// A mesh built at run time owns its arrays: its blocks go before the cluster.
void ClearQuadMesh(Zodiv::PGeometry::PMesh* mesh);

// Makes the quad once (nothing when it exists) and switches it on. 13 when
// its cluster or mesh cannot be had, else the first engine failure.
Zodiv::PResult CreateWhiteQuad();
// Switches it off and deletes it with its cluster.
void ReleaseWhiteQuad();
bool IsWhiteQuadOn();

// As the white quad, without texture coordinates.
Zodiv::PResult CreateBrightnessQuad();
void ReleaseBrightnessQuad();
bool IsBrightnessQuadOn();

// Only when the quad is on and there is no source: shader 0's material gets
// "ColorScale" 1, 1, 1, 1 and no "baseTexture", and the quad covers the
// bound target in the "PolyBase" pass. With a source nothing is drawn. 0, or
// the renderer's result.
Zodiv::PResult DrawWhiteFill(Zodiv::PRendering::PRendererBase* renderer, Zodiv::PRendering::PTexture2D* source);

// The brightness option over the whole screen: levels 0-4 (trunc of option x
// 9) darken by 60 to 12 %, 5 leaves the picture, 6-9 lighten by 4 to 10 %;
// nothing while the quad is off.
Zodiv::PResult DrawBrightnessOverlay(Zodiv::PRendering::PRendererBase* renderer);
// The colour and alpha of a brightness option value.
void GetBrightnessOverlayColour(float option, float out[4]);

}  // namespace vor::zodiv
