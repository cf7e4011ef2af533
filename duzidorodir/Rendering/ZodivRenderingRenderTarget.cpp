/*
 * Allocates one render target in a cluster's instance list and constructs it in that storage,
 * returning null without a cluster or when the list cannot be had.
 */
#include "Rendering/ZodivRenderingRenderTarget.h"

#include <new>

#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"

namespace Zodiv {

PRendering::PRenderTarget* createRenderTarget(PCluster* cluster, PRendering::PTexture2DBase* texture) {
    if (cluster == nullptr) return nullptr;
    PInstanceList* list = cluster->allocateInstanceList(1, GetTypeDescriptor<PRendering::PRenderTarget>(), 0);
    if (list == nullptr) return nullptr;
    return new (list->m_storage) PRendering::PRenderTarget(texture);
}

}  // namespace Zodiv
