#pragma once
// Render targets of the post effects and of the game's drawing layer: a new
// 2D texture without mip levels and a target over it, both in a cluster.
// Device objects are made when the target is first bound.
#include <cstdint>

#include "ZodivResult.h"

namespace Zodiv {
class PCluster;
}
namespace Zodiv::PRendering {
class PRenderTarget;
}

namespace Zodiv::PPostProcessing {

// Null on failure: the code goes to `result` (when given); 19 for a format
// name no texture format has, 0 when an object cannot be made.
PRendering::PRenderTarget* CreateRenderTarget2D(PCluster* cluster, uint32_t width, uint32_t height,
                                                const char* format, uint8_t memoryType, uint8_t msaaType,
                                                PResult* result = nullptr);

}  // namespace Zodiv::PPostProcessing
