#pragma once
// Mesh-instance drawing: what a segment's draw takes from the data ring, and
// the use counters its reference list holds so that the resources its blocks
// name outlive the commands that read them.
#include <cstdint>

#include "Rendering/ZodivRenderingShaderParameter.h"
#include "ZodivArray.h"

namespace Zodiv {
struct PPreprocessRingBufferBlock;
}
namespace Zodiv::PGeometry {
class PIndexDataBlockD3D11;
}

namespace Zodiv::PRendering {

class PDynamicMeshInstance;

// Data-ring bytes of one segment's draw: the whole, the reference list's
// share of it and that of the dynamic-geometry records behind the per-pass block.
struct PDrawDataSize {
    uint32_t m_dataBytes = 0;
    uint32_t m_referenceBytes = 0;
    uint32_t m_dynamicBytes = 0;
};

// What the draw of a dynamic mesh instance carries besides its rows: the
// data-block records its mesh generates into (in the per-pass block's tail),
// the generated index block behind them, and the instance's preprocess block.
struct PDynamicDrawData {
    PDynamicMeshInstance* m_instance = nullptr;
    void* m_dataBlocks = nullptr;
    PGeometry::PIndexDataBlockD3D11* m_indexBlock = nullptr;
    PPreprocessRingBufferBlock* m_preprocessBlock = nullptr;
};

// Bytes of the dynamic-geometry records of a segment with `blocks` data
// blocks, and with generated indices when `indices` is set.
uint32_t DynamicGeometryBytes(uint32_t blocks, bool indices);

// Reference-list bytes for `entries` counters: the count word, then the pointers.
inline uint32_t ReferenceListBytes(uint32_t entries) { return (8 * entries + 23) & ~15u; }

// How many of the definitions name resources.
uint32_t CountResourceParameters(const PArray<PShaderParameterDefinition>& definitions);

// Appends at `position` the use counter of the buffer slot each resource
// record of the block names (a record without a resource adds nothing);
// returns the position behind the last one.
int32_t** CollectParameterUseCounters(const uint8_t* block, const PArray<PShaderParameterDefinition>& definitions,
                                      int32_t** position);

}  // namespace Zodiv::PRendering
