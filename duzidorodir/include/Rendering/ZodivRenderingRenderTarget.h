#pragma once
// Render targets made at run time live in a cluster like loaded ones.
namespace Zodiv {

class PCluster;
namespace PRendering {
class PRenderTarget;
class PTexture2DBase;
}  // namespace PRendering

// A render target over the texture in a new instance list of the cluster;
// null when the list cannot be made.
PRendering::PRenderTarget* createRenderTarget(PCluster* cluster, PRendering::PTexture2DBase* texture);

}  // namespace Zodiv
