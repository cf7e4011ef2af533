#pragma once
// What the engine's cluster fuzz targets share: a cluster loaded from the
// input and finished as the game finishes what it loads.
#include <cstddef>
#include <cstdint>

#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"

namespace fuzzsupport {

// 0 when the input loads and its references resolve; the loader's result otherwise.
inline Zodiv::PResult LoadResolvedCluster(const uint8_t* data, size_t size, Zodiv::PCluster& cluster) {
    if (size > 0xFFFFFFFFu) return Zodiv::PE_INVALID;
    Zodiv::PSerialization::PStreamReaderMemory stream(data, uint32_t(size));
    Zodiv::PResult result = Zodiv::PSerialization::PBinary::LoadCluster(stream, cluster);
    stream.close();
    Zodiv::PCluster* loaded = &cluster;
    if (result == Zodiv::PE_NOERR) result = Zodiv::PFramework::ResolveLoadedClusters(&loaded, 1);
    return result;
}

}  // namespace fuzzsupport
