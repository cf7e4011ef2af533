#pragma once
// The Direct3D 11 tail of a freshly loaded cluster: its index and vertex data
// become the immutable buffers of the cluster's data blocks.
#include "Serialization/ZodivSerializationBinary.h"

namespace Zodiv::PRendering {

// The cluster loader's resource step (installed with SetClusterResourceLoader).
// Reads the index data, then the vertex data, under the render-context lock
// and creates the buffers of every index data block and vertex data block of
// the cluster. 0; 9 on a short read; 6 for a block whose bytes lie outside its
// area; else the first creation failure.
PResult CreateClusterResources(PSerialization::PBinary::PD3D11LoadContext& context,
                               PSerialization::PStreamReader& stream, PCluster& cluster);

}  // namespace Zodiv::PRendering
