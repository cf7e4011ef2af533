// Mesh-instance drawing: per segment, the parameter rows a draw reads, its
// reference list and one draw command per shader pass. Everything a draw
// needs goes into the data ring of the batch its commands go into.
#include "Rendering/ZodivRenderingMeshInstanceDraw.h"

#include <cstring>
#include <new>

#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11MeshSegment.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivDynamicMesh.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingDynamicMeshInstance.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingParameterBlocks.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingSceneWideParameterBuffer.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Rendering/ZodivRenderingShader.h"
#include "ZodivPreprocessRingBuffer.h"
#include "ZodivPrint.h"

namespace Zodiv::PRendering {

using PGeometry::PDataBlock;
using PGeometry::PIndexDataBlock;
using Vectormath::Aos::Matrix4;

namespace {

// Matrix arrays up to this many live on the stack.
constexpr uint32_t STACK_MATRICES = 128;

// Bytes of a record in front of its resource pointers. The pointers follow it, 8 bytes each.
constexpr uint32_t RECORD_HEADER = sizeof(PShaderParameterCaptureBufferTextureBase);

// Ring bytes of a parameter block: at least its size word, whole 16-byte
// units. A size from a file near the top of the range stays there rather
// than wrapping round to a small one.
uint32_t BlockBytes(uint32_t size) { return size > 0xFFFFFFF0u ? 0xFFFFFFF0u : ((size < 4 ? 4 : size) + 15) & ~15u; }

// A parameter block starts with its own size in bytes, as a 32-bit word. The bounds tests below
// rely on that word, so it must be written before anything else goes into the block.
uint32_t BlockSize(const uint8_t* block) {
    uint32_t size;
    std::memcpy(&size, block, sizeof(size));
    return size;
}

// The resource record of a definition whose header and `pointers` resource
// words lie wholly inside the block; null otherwise.
uint8_t* RecordAt(uint8_t* block, const PShaderParameterDefinition& definition, uint32_t pointers) {
    const uint32_t offset = definition.m_bufferLoc.m_offset;
    // The first four bytes are the size word, so no record can start there. The sum is taken in 64
    // bits, because a large offset could wrap in 32 bits and pass the test.
    if (offset < 4 || uint64_t(offset) + RECORD_HEADER + 8 * pointers > BlockSize(block)) return nullptr;
    return block + offset;
}

// Reads the index-th resource pointer behind the header. The bytes are copied out because the
// record lies in a plain byte block. The caller picks the type that matches the record's kind;
// nothing here checks it.
template <class T>
T* ResourceAt(const uint8_t* record, uint32_t index) {
    T* resource;
    std::memcpy(&resource, record + RECORD_HEADER + 8 * index, sizeof(resource));
    return resource;
}

// Word 0 of a record is its kind and word 1 the slot to read.
uint32_t RecordWord(const uint8_t* record, uint32_t index) {
    uint32_t word;
    std::memcpy(&word, record + 4 * index, sizeof(word));
    return word;
}

// The slot whose contents a draw recorded now must read, by the record's
// kind (its definition's, which the record's own kind word agrees with once
// the copy has cleared any other). Textures are written through their first
// slot.
uint32_t CurrentSlot(uint32_t recordKind, const uint8_t* record) {
    switch (recordKind) {
        case 74: {
            const PConstantBuffer* buffer = ResourceAt<PConstantBuffer>(record, 0);
            return buffer != nullptr ? buffer->m_currentBuffer : 0;
        }
        case 72:
        case 73:
        case 75: {
            // The structured buffer comes first, and the data block counts only when there is
            // none. RecordCounter looks in the same order, so the slot chosen here belongs to the
            // resource whose counter is raised later.
            const PStructuredBuffer* buffer = ResourceAt<PStructuredBuffer>(record, 0);
            if (buffer != nullptr) return buffer->m_currentBuffer;
            const PDataBlock* fallback = ResourceAt<PDataBlock>(record, 1);
            return fallback != nullptr ? fallback->m_currentBuffer : 0;
        }
        case 76: {
            const PStructuredBuffer* buffer = ResourceAt<PStructuredBuffer>(record, 0);
            if (buffer != nullptr) return buffer->m_currentBuffer;
            const PDataBlock* fallback = ResourceAt<PDataBlock>(record, 1);
            return fallback != nullptr && ResourceAt<PIndirectArgsBuffer>(record, 2) == nullptr
                       ? fallback->m_currentBuffer
                       : 0;
        }
        case 222: {
            const PDataBlock* block = ResourceAt<PDataBlock>(record, 0);
            return block != nullptr ? block->m_currentBuffer : 0;
        }
        case 226: {
            const PIndexDataBlock* block = ResourceAt<PIndexDataBlock>(record, 0);
            return block != nullptr ? block->m_currentBuffer : 0;
        }
        // Kinds without a case of their own, the textures among them, read slot 0.
        default:
            return 0;
    }
}

// A slot number outside the array gives null rather than a counter, and the callers then leave
// that resource out of the list.
template <class Slot>
int32_t* SlotCounter(PSharray<Slot>& slots, uint32_t slot) {
    return slot < slots.getCount() ? &slots[slot].m_useCount : nullptr;
}

// The use counter of the slot a record of the kind names; null when it names
// no resource. The kind is the record's definition's.
int32_t* RecordCounter(uint32_t kind, const uint8_t* record) {
    // The slot comes from the record, not from the resource's current slot. The resource may move
    // on to another slot after the draw is recorded, while the draw still reads the one noted in
    // its copy.
    const uint32_t slot = RecordWord(record, 1);
    switch (kind) {
        case 66:
        case 77:
            if (auto* texture = ResourceAt<PTexture2D>(record, 0)) return SlotCounter(texture->m_buffers, slot);
            return nullptr;
        case 67:
        case 78:
            if (auto* texture = ResourceAt<PTexture3D>(record, 0)) return SlotCounter(texture->m_buffers, slot);
            return nullptr;
        case 68:
            if (auto* texture = ResourceAt<PTextureCubeMap>(record, 0)) return SlotCounter(texture->m_buffers, slot);
            return nullptr;
        case 74:
            if (auto* buffer = ResourceAt<PConstantBuffer>(record, 0)) return SlotCounter(buffer->m_buffers, slot);
            return nullptr;
        case 72:
        case 73:
        case 75:
        case 76:
            if (auto* buffer = ResourceAt<PStructuredBuffer>(record, 0)) return SlotCounter(buffer->m_buffers, slot);
            if (auto* block = ResourceAt<PDataBlock>(record, 1)) return SlotCounter(block->m_buffers, slot);
            // An indirect-arguments buffer has a single counter for the whole buffer, so the slot
            // plays no part.
            if (kind == 76) {
                if (auto* arguments = ResourceAt<PIndirectArgsBuffer>(record, 2)) return &arguments->m_useCount;
            }
            return nullptr;
        case 222:
            if (auto* block = ResourceAt<PDataBlock>(record, 0)) return SlotCounter(block->m_buffers, slot);
            return nullptr;
        case 226:
            if (auto* block = ResourceAt<PIndexDataBlock>(record, 0)) return SlotCounter(block->m_buffers, slot);
            return nullptr;
        default:
            return nullptr;
    }
}

// The element count a draw of the segment covers: its indices, else the
// vertices of its first data block.
uint32_t DrawElementCount(const PGeometry::PMeshSegment& segment) {
    // An index count of zero means the segment is drawn without indices. A segment with neither
    // indices nor data blocks gives 0.
    if (segment.m_indexData.m_elementCount != 0) return segment.m_indexData.m_elementCount;
    return segment.m_vertexData.getCount() != 0 ? segment.m_vertexData[0].m_elementCount : 0;
}

// A stream binding record at the definition's place in the per-pass block.
void WriteStreamBinding(uint8_t* block, const PShaderStreamDefinition& definition, PDataBlock* dataBlock,
                        PGeometry::PVertexStream* stream) {
    const uint32_t offset = definition.m_bufferLoc.m_offset;
    // A definition whose record would overlap the size word or run past the block's end is passed
    // over quietly.
    if (offset < 4 || offset + sizeof(PShaderParameterCaptureBufferStream) > BlockSize(block)) return;
    PShaderParameterCaptureBufferStream binding;
    binding.m_dataBlock = dataBlock;
    binding.m_vertexStream = stream;
    // Fixes the slot at recording time. writeDrawCommands reads it back from the block to raise
    // the counter of exactly this slot.
    binding.m_bufferIndex = dataBlock->m_currentBuffer;
    binding.m_padding = 0;
    std::memcpy(block + offset, static_cast<const void*>(&binding), sizeof(binding));
}

// The unsatisfied definition an explicit binding names: same type and
// semantic name, else the first of the same type and index; -1 for none.
int32_t FindBoundDefinition(const PArray<PShaderStreamDefinition>& definitions, uint32_t count, uint32_t satisfied,
                            const PMeshInstanceSegmentStreamBinding& binding) {
    // Remembers the first match by index but keeps searching, because a later definition may still
    // match by name, and a name wins over an index.
    int32_t byIndex = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const PShaderStreamDefinition& definition = definitions[i];
        if ((satisfied & (1u << i)) || definition.m_renderType != binding.m_renderDataType) continue;
        // The hash is compared first, so the names themselves are compared just when the hashes
        // agree.
        if (definition.m_nameHash == binding.m_nameHash && definition.m_name == binding.m_name) return int32_t(i);
        if (byIndex < 0 && definition.m_index == binding.m_index) byIndex = int32_t(i);
    }
    return byIndex;
}

// The segment's stream of the type in the given stream set, and its block.
PGeometry::PVertexStream* FindStreamInSet(const PGeometry::PMeshSegment& segment, const PGeometry::PRenderDataType* type,
                                          uint8_t streamSet, PDataBlock*& block) {
    // The first match in block order wins. The casts drop const because the binding record stores
    // plain pointers to the block and the stream.
    for (const PGeometry::PDataBlockD3D11& candidate : segment.m_vertexData) {
        for (PGeometry::PVertexStream& stream : const_cast<PGeometry::PDataBlockD3D11&>(candidate).m_streams) {
            if (stream.m_renderDataType == type && stream.m_streamSet == streamSet) {
                block = static_cast<PDataBlock*>(const_cast<PGeometry::PDataBlockD3D11*>(&candidate));
                return &stream;
            }
        }
    }
    return nullptr;
}
}  // namespace

// Gives the most counters that the definitions can add to a reference list, since
// CollectParameterUseCounters adds at most one for each. computeDrawDataSize reserves the room on
// that basis.
uint32_t CountResourceParameters(const PArray<PShaderParameterDefinition>& definitions) {
    uint32_t count = 0;
    for (const PShaderParameterDefinition& definition : definitions) {
        if (IsResourceParameterType(definition.m_parameterType)) ++count;
    }
    return count;
}

// Appends the use counters of the resources in a block and returns the place behind the last one.
// It does no bounds check on the list: the caller must have reserved an entry for each resource
// definition. A null block, as when a row could not be allocated, adds nothing.
int32_t** CollectParameterUseCounters(const uint8_t* block, const PArray<PShaderParameterDefinition>& definitions,
                                      int32_t** position) {
    if (block == nullptr) return position;
    for (const PShaderParameterDefinition& definition : definitions) {
        if (!IsResourceParameterType(definition.m_parameterType)) continue;
        // The record is read as its definition's kind; a place that does not
        // hold one (plain bytes, a record never written) names nothing.
        const uint32_t kind = GetParameterRecordKind(definition.m_parameterType);
        const uint8_t* record = RecordAt(const_cast<uint8_t*>(block), definition, GetRecordResourceWordCount(kind));
        if (record == nullptr || RecordWord(record, 0) != kind) continue;
        if (int32_t* counter = RecordCounter(kind, record)) *position++ = counter;
    }
    return position;
}

// Ring bytes for the generated data-block records and, if wanted, one index record behind them.
// Both parts are rounded up to 16: if the block records took 120 bytes, they would occupy 128.
// Called without indices, it also gives the offset of the index record, which bindGeneratedStreams
// uses.
uint32_t DynamicGeometryBytes(uint32_t blocks, bool indices) {
    const uint32_t records = (uint32_t(sizeof(PDataBlock)) * blocks + 15) & ~15u;
    return records + (indices ? (uint32_t(sizeof(PIndexDataBlock)) + 15) & ~15u : 0);
}

namespace {

// Whether the effect's key may differ from one draw of a segment to the next:
// its switches read the camera, the owner's lights and LOD view, the LOD
// group's shader level (moved by every selection), or the call's instance
// segment. Such an effect chooses its variant at every draw; the others keep
// the segment's cached choice.
bool KeyFollowsTheDraw(const PEffect* effect) {
    if (effect == nullptr) return false;
    for (const PContextSwitch* item : effect->m_contextSwitches) {
        if (item == &GetOrthoCameraSwitch() || item == &GetLightsSwitch() || item == &GetLODBlendSwitch() ||
            item == &GetShaderLODLevelSwitch() || item == &GetInstancingSwitch()) {
            return true;
        }
    }
    return false;
}

// The dynamic mesh segment a draw generates, or null when the mesh has no
// such segment.
const PGeometry::PDynamicMesh::PDynamicSegmentDesc* DynamicSegment(const PDynamicMeshInstance* instance,
                                                                  uint32_t segmentIndex) {
    // Null comes back for a missing instance, a missing mesh and an index past the mesh's segments
    // alike, so callers need a single test.
    const PGeometry::PDynamicMesh* mesh = instance ? instance->m_dynamicMesh : nullptr;
    return mesh && segmentIndex < mesh->m_segments.getCount() ? &mesh->m_segments[segmentIndex] : nullptr;
}

}  // namespace

// Works out, before anything is allocated, the ring bytes one draw takes. The terms have to mirror
// the allocations in prepareDrawParameters and the reference list, because the room is made once
// from this figure.
PDrawDataSize PRendererBase::computeDrawDataSize(uint32_t frequencies, const PParameterBuffer* materialBuffer,
                                                 const PEffectVariant& variant, const PShader& shader,
                                                 uint32_t segmentIndex, const PDynamicMeshInstance* dynamicInstance) const {
    PDrawDataSize size;
    // Sizes come from files: their sum is taken wide, and one past the
    // ring's reach stays past it, so that the room test refuses it.
    uint64_t dataBytes = 0;
    // One entry for each stream and each resource parameter of the passes; the two extra ones are
    // for the scene-wide block and the index buffer's slot.
    uint32_t entries = shader.m_streamDefinitionsForPasses.getCount() +
                       CountResourceParameters(shader.m_parameterDefinitionsForPasses) + 2;
    if (dynamicInstance != nullptr) {
        // For the dynamic instance's use count and its mesh's busy count.
        entries += 2;
        if (const auto* desc = DynamicSegment(dynamicInstance, segmentIndex)) {
            size.m_dynamicBytes = DynamicGeometryBytes(
                dynamicInstance->m_dynamicMesh->getSegmentDataBlockCount(segmentIndex), desc->m_indexCount != 0);
        }
        // The generated records share the allocation of the per-pass block, so they take ring
        // space just when that row is needed.
        if (frequencies & PShader::ROW_PER_PASS) dataBytes += size.m_dynamicBytes;
    }
    if (materialBuffer != nullptr) {
        entries += CountResourceParameters(materialBuffer->m_tweakableShaderParameterDefinitions);
        if (frequencies & PShader::ROW_MATERIAL) dataBytes += BlockBytes(materialBuffer->m_parameterBufferSize);
    }
    if (frequencies & PShader::ROW_PER_OBJECT) dataBytes += BlockBytes(variant.m_untweakableParameterBufferSize);
    if (frequencies & PShader::ROW_PER_PASS) dataBytes += BlockBytes(shader.m_parameterBufferSize);
    size.m_referenceBytes = ReferenceListBytes(entries);
    dataBytes += size.m_referenceBytes;
    // A total too big for 32 bits becomes the largest value instead of wrapping: 0x100000010 would
    // otherwise turn into 16 and look as if it fitted.
    size.m_dataBytes = dataBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(dataBytes);
    return size;
}

// Copies the material's block into the ring and notes in the copy which slot each resource is read
// from. The material can then change or its buffers move on without touching the recorded draw.
// Null comes back without a buffer or without room.
uint8_t* PRendererBase::copyMaterialParameters(const PParameterBuffer* buffer) {
    if (buffer == nullptr) return nullptr;
    const uint32_t size = buffer->m_parameterBufferSize;
    uint8_t* copy = m_dataRing.allocate(BlockBytes(size));
    if (copy == nullptr) return nullptr;
    // At least the size word is copied, so the copy can be measured by BlockSize even if the
    // stated size is below four.
    std::memcpy(copy, buffer, size < 4 ? 4 : size);
    for (const PShaderParameterDefinition& definition : buffer->m_tweakableShaderParameterDefinitions) {
        const uint32_t kind = GetParameterRecordKind(definition.m_parameterType);
        // Kind 0 stands for a plain value, which the copy already holds.
        if (kind == 0) continue;
        uint8_t* record = RecordAt(copy, definition, GetRecordResourceWordCount(kind));
        if (record == nullptr) continue;
        // The render thread binds the copy by the kind word it finds: one
        // that is not the definition's kind binds nothing.
        if (RecordWord(record, 0) != kind) {
            std::memset(record, 0, GetParameterRecordBytes(kind));
            continue;
        }
        // The slot is chosen now and written into word 1 of the copy, where RecordCounter reads
        // it. The material's own record is not altered.
        const uint32_t slot = CurrentSlot(kind, record);
        std::memcpy(record + 4, &slot, sizeof(slot));
    }
    return copy;
}

// Collects the counters of everything the draw reads, raises them, and writes one command per
// pass, all sharing the same rows and reference list. Returns false, with no counter raised and
// the preprocess block given back, when there is no pass or the commands do not all fit.
bool PRendererBase::writeDrawCommands(PEffectVariant* variant, const PShader& shader,
                                      const PParameterBuffer* materialBuffer, PGeometry::PMeshSegment* segment,
                                      uint32_t segmentIndex, uint8_t* const rows[4], PRenderReferenceList* references,
                                      uint32_t instanceCount, const PDynamicDrawData* dynamic) {
    PPreprocessRingBufferBlock* preprocess = dynamic ? dynamic->m_preprocessBlock : nullptr;
    const uint32_t passCount = shader.m_passes.getCount();
    // Every command must be written, or counters raised for the missing ones
    // would never come down again.
    if (passCount == 0 || !m_commandRing.fits(size_t(passCount) * sizeof(PRenderCommand))) {
        if (preprocess) preprocess->release();
        return false;
    }
    int32_t** position = references->m_counters;
    // The scene-wide block is shared by every draw of this camera and target.
    if (rows[0] != nullptr) *position++ = &reinterpret_cast<PSceneWideParameterBuffer*>(rows[0])->m_useCount;
    // Each stream bound in the per-pass block keeps its block's slot alive.
    if (const uint8_t* perPass = rows[3]) {
        const uint32_t blockSize = BlockSize(perPass);
        for (const PShaderStreamDefinition& stream : shader.m_streamDefinitionsForPasses) {
            const uint32_t offset = stream.m_bufferLoc.m_offset;
            if (offset < 4 || offset + sizeof(PShaderParameterCaptureBufferStream) > blockSize) continue;
            PShaderParameterCaptureBufferStream binding;
            std::memcpy(static_cast<void*>(&binding), perPass + offset, sizeof(binding));
            if (binding.m_dataBlock == nullptr) continue;
            if (int32_t* counter = SlotCounter(binding.m_dataBlock->m_buffers, binding.m_bufferIndex)) *position++ = counter;
        }
    }
    if (materialBuffer != nullptr) {
        position = CollectParameterUseCounters(rows[1], materialBuffer->m_tweakableShaderParameterDefinitions, position);
    }
    position = CollectParameterUseCounters(rows[3], shader.m_parameterDefinitionsForPasses, position);
    // A generated index block replaces the segment's own. Its record lies in the draw's own ring
    // data, so no slot counter is raised for it and the slot stays 0.
    PGeometry::PIndexDataBlockD3D11* indices = dynamic ? dynamic->m_indexBlock : nullptr;
    uint32_t indexSlot = 0;
    if (indices == nullptr && segment->m_indexData.m_elementCount != 0) {
        indices = &segment->m_indexData;
        indexSlot = indices->m_currentBuffer;
        if (int32_t* counter = SlotCounter(indices->m_buffers, indexSlot)) *position++ = counter;
    }
    PDynamicMeshInstance* instance = dynamic ? dynamic->m_instance : nullptr;
    // Two counts keep a generated draw's sources busy, one on the instance and one on the mesh it
    // shares.
    if (instance != nullptr) {
        *position++ = &instance->m_useCount;
        *position++ = &instance->m_dynamicMesh->m_busyCount;
    }
    references->m_count = static_cast<uint32_t>(position - references->m_counters);
    references->m_unused = 0;
    // One count per command, as every pass's command carries this list: with 3 passes each counter
    // goes up by 3. A resource that appears twice in the list is raised twice.
    for (uint32_t i = 0; i < references->m_count; ++i) AddUseCount(*references->m_counters[i], int32_t(passCount));

    uint32_t count = DrawElementCount(*segment);
    // With indices their count is drawn, otherwise the dynamic segment's element count if there is
    // one, otherwise the figure from the mesh segment.
    if (indices != nullptr) {
        count = indices->m_elementCount;
    } else if (const auto* desc = DynamicSegment(instance, segmentIndex)) {
        count = desc->m_elementCount;
    }
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        uint8_t* slot = m_commandRing.allocate(sizeof(PRenderCommand));
        auto* command = new (slot) PRenderCommand();
        // An instance count of 0 means no per-instance stream was bound, so the draw is a plain
        // one.
        command->m_type = instanceCount != 0 ? PRC_DRAW_INSTANCED : PRC_DRAW;
        // Cleared first, so that a draw without a dynamic instance leaves the dynamic fields null.
        PRenderDrawRecord record{};
        if (instance != nullptr) {
            record.m_dynamicMeshInstance = instance;
            record.m_dynamicMesh = instance->m_dynamicMesh;
            record.m_dynamicDataBlocks = dynamic->m_dataBlocks;
            record.m_preprocessBlock = preprocess;
        }
        record.m_effectVariant = variant;
        // The record points at the pass inside the shader instead of copying it, so the shader
        // must live until the command has run.
        record.m_pass = const_cast<PShaderPass*>(&shader.m_passes[pass]);
        record.m_segment = segment;
        record.m_segmentIndex = static_cast<uint16_t>(segmentIndex);
        record.m_indexBufferSlot = static_cast<uint16_t>(indexSlot);
        for (uint32_t row = 0; row < 4; ++row) record.m_rows[row] = rows[row];
        record.m_references = references;
        record.m_indexDataBlock = indices;
        record.m_count = count;
        record.m_instanceCount = instanceCount;
        std::memcpy(command->m_payload, &record, sizeof(record));
        // Remembers where the batch's commands start; m_batchEnd moves to just behind the newest
        // one.
        if (m_batchFirst == nullptr) m_batchFirst = command;
        m_batchEnd = slot + sizeof(PRenderCommand);
    }
    return true;
}

// Records compute work for the current pass type, using the first shader of the variant's pass. It
// is refused inside a scene, where renderMeshInstance is the one allowed. The steps are those of a
// draw, without vertex streams, indices and instances.
PResult PRendererBase::dispatch(PEffectVariant* variant, const PParameterBuffer* materialBuffer, uint32_t x,
                                uint32_t y, uint32_t z) {
    if (isInScene()) return PE_SET_ONCE;
    if (m_sceneRenderPassType == nullptr) return PE_NOT_INITIALIZED;
    if (variant == nullptr) return PE_NULL_POINTER;
    PSceneRenderPass* pass = variant->getSceneRenderPass(m_sceneRenderPassType);
    if (pass == nullptr || pass->m_shaders.getCount() == 0) return PE_INSUFFICIENT_INFO;
    const PShader& shader = pass->m_shaders[0];
    const uint32_t frequencies = shader.m_parameterBufferFrequenciesRequired;
    // Sized as a draw: the per-object and per-pass rows are reserved, never written.
    const PDrawDataSize size = computeDrawDataSize(frequencies, materialBuffer, *variant, shader);
    // Room for the rows, the list and the commands is made in one go before the first allocation,
    // so that they all land in the same batch.
    if (PResult result = makeRoomFor(size.m_dataBytes, shader.m_passes.getCount()); result != PE_NOERR) return result;

    // Rows 2 and 3 stay null, so a dispatch passes on just the scene-wide and material parameters.
    uint8_t* rows[4] = {};
    if (frequencies & PShader::ROW_SCENE_WIDE) rows[0] = reinterpret_cast<uint8_t*>(getSceneWideParameterBlock());
    if (frequencies & PShader::ROW_MATERIAL) rows[1] = copyMaterialParameters(materialBuffer);
    auto* references = reinterpret_cast<PRenderReferenceList*>(m_dataRing.allocate(size.m_referenceBytes));
    if (references == nullptr) return PE_OUT_OF_MEMORY;  // a command without its list could never release it

    int32_t** position = references->m_counters;
    if (rows[0] != nullptr) *position++ = &reinterpret_cast<PSceneWideParameterBuffer*>(rows[0])->m_useCount;
    if (materialBuffer != nullptr) {
        position = CollectParameterUseCounters(rows[1], materialBuffer->m_tweakableShaderParameterDefinitions, position);
    }
    references->m_count = static_cast<uint32_t>(position - references->m_counters);
    references->m_unused = 0;

    // Passes without a compute program get no command, so they must not be counted: with 3 passes
    // of which 2 have one, each counter goes up by 2. Raising by all 3 would leave a count that no
    // command takes back.
    uint32_t commands = 0;
    for (const PShaderPass& shaderPass : shader.m_passes)
        if (shaderPass.m_computeProgram != nullptr) ++commands;
    for (uint32_t i = 0; i < references->m_count; ++i) AddUseCount(*references->m_counters[i], int32_t(commands));
    for (const PShaderPass& shaderPass : shader.m_passes) {
        if (shaderPass.m_computeProgram == nullptr) continue;
        uint8_t* slot = m_commandRing.allocate(sizeof(PRenderCommand));
        if (slot == nullptr) return PE_OUT_OF_MEMORY;
        auto* command = new (slot) PRenderCommand();
        command->m_type = PRC_DISPATCH;
        // Byte places in the command: the variant at 8, the pass at 16, the four rows at 24, 32,
        // 40 and 48, the reference list at 56 and the group counts from 64. The code that plays
        // PRC_DISPATCH must read the same places.
        command->put(8, variant);
        command->put(16, const_cast<PShaderPass*>(&shaderPass));
        for (uint32_t row = 0; row < 4; ++row) command->put(24 + 8 * row, rows[row]);
        command->put(56, references);
        command->put(64, x);
        command->put(68, y);
        command->put(72, z);
        if (m_batchFirst == nullptr) m_batchFirst = command;
        m_batchEnd = slot + sizeof(PRenderCommand);
    }
    return PE_NOERR;
}

// Finds a vertex stream for each definition that is still open and writes it into the per-pass
// block. Bit i of satisfied stands for definition i, and bits already set by generated streams are
// left alone. The block must carry its size word already, since WriteStreamBinding checks against
// it.
PResult PRendererBase::matchVertexStreams(uint8_t* perPassBlock, const PMeshDrawContext& context, const PShader& shader,
                                          const PMeshInstanceSegmentContext* segmentContext, uint32_t* instanceCount,
                                          uint32_t satisfied) {
    const PArray<PShaderStreamDefinition>& definitions = shader.m_streamDefinitionsForPasses;
    // The mask has one bit per definition, so no more than the limit can be tracked; definitions
    // beyond it are not looked at.
    const uint32_t count = definitions.getCount() < PShader::STREAM_DEFINITION_LIMIT ? definitions.getCount()
                                                                                    : PShader::STREAM_DEFINITION_LIMIT;
    const PGeometry::PMeshSegment* meshSegment = context.m_meshSegment;
    // Explicit bindings first: by semantic name, else by index within the type.
    if (segmentContext != nullptr) {
        for (const PMeshInstanceSegmentStreamBinding* binding : segmentContext->m_streamBindings) {
            if (binding == nullptr) continue;
            const int32_t entry = FindBoundDefinition(definitions, count, satisfied, *binding);
            // An explicit binding that names no open definition, or a stream the segment lacks, is
            // skipped. Its definition then gets the ordinary search below.
            if (entry < 0) continue;
            PDataBlock* block = nullptr;
            PGeometry::PVertexStream* stream =
                FindStreamInSet(*meshSegment, binding->m_renderDataType, binding->m_inputSet, block);
            if (stream == nullptr) continue;
            WriteStreamBinding(perPassBlock, definitions[uint32_t(entry)], block, stream);
            satisfied |= 1u << entry;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (satisfied & (1u << i)) continue;
        const PShaderStreamDefinition& definition = definitions[i];
        const PGeometry::PRenderDataType* type = definition.m_renderType;
        const bool perInstance = type != nullptr && type->isPerInstance();
        // Per-instance data comes from the instance segment when there is one. Other streams, and
        // per-instance ones without such a segment, come from the mesh segment.
        const PGeometry::PMeshSegment* searched =
            perInstance && context.m_instanceSegment != nullptr ? context.m_instanceSegment : meshSegment;
        PGeometry::PDataBlockD3D11* block = nullptr;
        PGeometry::PVertexStream* stream = searched != nullptr ? searched->findVertexStream(type, block) : nullptr;
        if (stream == nullptr) {
            // A definition without a render data type has no name to report: it fails quietly.
            if (type != nullptr)
                PrintTTY(PTTY_WARNING, "Failed to find data block/vertex stream to satisfy RDT %s for stream %d\n",
                         type->getName(), int(i));
            // One missing stream refuses the whole draw, as the shader would otherwise read an
            // input that nothing was bound to.
            return PE_NOT_FOUND;
        }
        WriteStreamBinding(perPassBlock, definition, static_cast<PDataBlock*>(block), stream);
        // The element count of the block is the number of instances. With several per-instance
        // streams the last one found decides.
        if (perInstance) *instanceCount = block->m_elementCount;
    }
    return PE_NOERR;
}

// Sets up the records of a dynamic mesh segment behind the per-pass block, binds the streams they
// offer and returns the mask of satisfied definitions. matchVertexStreams then fills what is left
// from the mesh, which allows a draw to mix generated and stored streams.
uint32_t PRendererBase::bindGeneratedStreams(uint8_t* perPassBlock, const PMeshDrawContext& context,
                                             const PShader& shader, uint32_t* instanceCount, PDynamicDrawData& dynamic) {
    PGeometry::PDynamicMesh* mesh = dynamic.m_instance->m_dynamicMesh;
    const uint32_t segment = context.m_segmentIndex;
    const PGeometry::PDynamicMesh::PDynamicSegmentDesc* desc = DynamicSegment(dynamic.m_instance, segment);
    if (desc == nullptr) return 0;
    const uint32_t blocks = mesh->getSegmentDataBlockCount(segment);
    // The generated records start right behind the rounded per-pass block; prepareDrawParameters
    // allocated the two as one piece.
    uint8_t* records = perPassBlock + BlockBytes(shader.m_parameterBufferSize);
    const PStreamInputLayoutD3D11* inputs = nullptr;
    // The input layout comes from the vertex program of the first pass. It stays null when there
    // is none.
    if (shader.m_passes.getCount() != 0 && shader.m_passes[0].m_vertexProgram != nullptr)
        inputs = &shader.m_passes[0].m_vertexProgram->m_inputLayout;
    PDataBlock* used[64];
    uint32_t satisfied = 0;
    // The table of used blocks has 64 places. With more blocks, or with none, nothing is generated
    // and the mask stays 0.
    if (blocks != 0 && blocks <= 64) {
        mesh->createSegmentDataBlocks(inputs, segment, reinterpret_cast<PDataBlock*>(records), used);
        dynamic.m_dataBlocks = records;
        const PArray<PShaderStreamDefinition>& definitions = shader.m_streamDefinitionsForPasses;
        const uint32_t count = definitions.getCount() < PShader::STREAM_DEFINITION_LIMIT
                                   ? definitions.getCount()
                                   : PShader::STREAM_DEFINITION_LIMIT;
        for (uint32_t i = 0; i < count; ++i) {
            const PGeometry::PRenderDataType* type = definitions[i].m_renderType;
            // The first block that holds a stream of the type wins; the satisfied bit ends the
            // search through the blocks, and the break the one through its streams.
            for (uint32_t b = 0; b < blocks && !(satisfied & (1u << i)); ++b) {
                if (used[b] == nullptr) continue;
                for (PGeometry::PVertexStream& stream : used[b]->m_streams) {
                    if (stream.m_renderDataType != type) continue;
                    WriteStreamBinding(perPassBlock, definitions[i], used[b], &stream);
                    satisfied |= 1u << i;
                    // The generation decides the instance count when it plays.
                    if (type != nullptr && type->isPerInstance()) *instanceCount = 0xFFFFFFFFu;
                    break;
                }
            }
        }
    }
    if (desc->m_indexCount != 0) {
        // Sits behind the data-block records, at the offset that DynamicGeometryBytes gives
        // without indices.
        auto* indices = new (records + DynamicGeometryBytes(blocks, false)) PIndexDataBlock();
        // The sign carries the index width: -300 means 300 indices of 16 bits, 600 bytes, and 300
        // means as many of 32 bits, 1200 bytes.
        const uint32_t n = uint32_t(desc->m_indexCount < 0 ? -desc->m_indexCount : desc->m_indexCount);
        indices->m_type = desc->m_indexCount < 0 ? PGeometry::PINDEX_TYPE_16 : PGeometry::PINDEX_TYPE_32;
        indices->m_memoryType = PGeometry::PDATA_MEMORY_DYNAMIC_MESH;
        indices->m_elementCount = n;
        indices->m_dataSize = (desc->m_indexCount < 0 ? 2 : 4) * n;
        indices->m_accessState = PGeometry::PDATA_ACCESS_JOB;
        dynamic.m_indexBlock = indices;
    }
    return satisfied;
}

// Fills the four rows that a draw reads: scene-wide, material, per object and per pass. Rows the
// shader does not ask for stay null. makeRoomFor must have been called with the size from
// computeDrawDataSize, worked out from the same frequencies.
PResult PRendererBase::prepareDrawParameters(uint8_t* rows[4], uint32_t frequencies,
                                             const PParameterBuffer* materialBuffer, const PMeshDrawContext& context,
                                             const PShader& shader, uint32_t* instanceCount,
                                             const PMeshSegmentContext* lightSet,
                                             const PMeshInstanceSegmentContext* segmentContext,
                                             PDynamicDrawData* dynamic, uint32_t dynamicBytes) {
    for (uint32_t row = 0; row < 4; ++row) rows[row] = nullptr;
    if (frequencies & PShader::ROW_SCENE_WIDE) rows[0] = reinterpret_cast<uint8_t*>(getSceneWideParameterBlock());
    if (frequencies & PShader::ROW_MATERIAL) rows[1] = copyMaterialParameters(materialBuffer);
    if ((frequencies & PShader::ROW_PER_OBJECT) && context.m_effectVariant != nullptr) {
        const uint32_t size = context.m_effectVariant->m_untweakableParameterBufferSize;
        uint8_t* block = m_dataRing.allocate(BlockBytes(size));
        if (block != nullptr) {
            // The size word comes first because the writers measure the block by it.
            std::memcpy(block, &size, sizeof(size));
            // The row is handed on just when the parameters were written; otherwise it stays null
            // and the draw goes on without it.
            if (WritePerObjectParameters(context, block)) rows[2] = block;
        }
    }
    if (frequencies & PShader::ROW_PER_PASS) {
        const uint32_t size = shader.m_parameterBufferSize;
        const bool generated = dynamic != nullptr && dynamic->m_instance != nullptr;
        // One allocation holds the per-pass block and the generated records, so
        // bindGeneratedStreams can find the records by offset.
        uint8_t* block = m_dataRing.allocate(BlockBytes(size) + (generated ? dynamicBytes : 0));
        if (block != nullptr) {
            std::memcpy(block, &size, sizeof(size));
            WritePerPassParameters(context, shader, lightSet, block,
                                   static_cast<const PSceneWideSettings*>(m_ownerContext));
            rows[3] = block;
            uint32_t satisfied = 0;
            if (generated) {
                // Generated streams go first. Their bits in the mask keep matchVertexStreams from
                // overwriting them with streams stored in the mesh.
                satisfied = bindGeneratedStreams(block, context, shader, instanceCount, *dynamic);
                // A size of zero means the generation needs no input data, and the draw then
                // carries no preprocess block.
                if (const uint32_t bytes = dynamic->m_instance->getPreprocessSize(context)) {
                    PPreprocessRingBufferBlock* preprocess = PPreprocessRingBuffer::GetInstance()->allocateBlock(bytes);
                    if (preprocess == nullptr) return PE_OUT_OF_MEMORY;
                    dynamic->m_instance->writePreprocessData(preprocess->data(), context);
                    dynamic->m_preprocessBlock = preprocess;
                }
            }
            const PResult result = matchVertexStreams(block, context, shader, segmentContext, instanceCount, satisfied);
            if (result != PE_NOERR) {
                // No command was written that could give the block back, so it is released here.
                // Clearing the pointer keeps the caller from releasing it again.
                if (generated && dynamic->m_preprocessBlock) dynamic->m_preprocessBlock->release();
                if (generated) dynamic->m_preprocessBlock = nullptr;
                return result;
            }
        }
    }
    return PE_NOERR;
}

// Records the draws of one instance, segment by segment: compute the world pose, refresh the bone
// buffers once per frame number, choose the shader, make room, fill the rows and write the
// commands. It works inside a scene with a pass type set. An error ends the loop, but draws
// already recorded for earlier segments stay.
PResult PRendererBase::renderMeshInstance(PMeshInstance* meshInstance, const PGeometry::PMaterialSet* materialSet,
                                          const PGeometry::PMeshSegment* instanceSegment, uint32_t frameCounter) {
    if (!isInScene()) return PE_SET_ONCE;
    if (m_sceneRenderPassType == nullptr) return PE_NOT_INITIALIZED;
    if (meshInstance == nullptr || meshInstance->m_mesh == nullptr || materialSet == nullptr) return PE_NULL_POINTER;
    PGeometry::PMesh& mesh = *meshInstance->m_mesh;
    // The instance segment given in the call wins; the instance's own serves as the default.
    if (instanceSegment == nullptr) instanceSegment = meshInstance->m_instanceSegment;

    // The root matrix, then the world matrix of each pose entry.
    Matrix4 stackMatrices[STACK_MATRICES];
    Matrix4* matrices = stackMatrices;
    PPreprocessRingBufferBlock* matrixBlock = nullptr;
    // One more than the pose, for the root at place 0. A pose of 127 entries makes 128 matrices
    // and still fits on the stack; 128 entries make 129 and take a block from the preprocess ring.
    const uint32_t matrixCount = meshInstance->getPoseCount() + 1;
    if (matrixCount > STACK_MATRICES) {
        matrixBlock = PPreprocessRingBuffer::GetInstance()->allocateBlock(uint32_t(matrixCount * sizeof(Matrix4)));
        if (matrixBlock == nullptr) return PE_OUT_OF_MEMORY;
        matrices = static_cast<Matrix4*>(matrixBlock->data());
    }
    meshInstance->computeWorldPose(matrices);
    PMeshDrawContext context;
    context.m_camera = m_camera;
    context.m_cameraWorldMatrix = &m_cameraWorldMatrix;
    context.m_viewMatrix = &m_viewMatrix;
    context.m_meshInstance = meshInstance;
    context.m_nodeMatrices = matrices;
    context.m_instanceSegment = instanceSegment;

    PResult result = PE_NOERR;
    // An instance drawn several times with the same frame number, say in several render passes,
    // has its bones written once. Another write would swap the buffer sets and use up a slot for
    // the same pose.
    if (int32_t(frameCounter) != meshInstance->m_lastSkinUpdateFrame) {
        meshInstance->m_lastSkinUpdateFrame = int32_t(frameCounter);
        // Skips the root, as updateSkinningBuffers expects the matrix of pose entry 0 first.
        result = meshInstance->updateSkinningBuffers(matrices + 1);
    }
    for (uint32_t i = 0; result == PE_NOERR && i < mesh.m_meshSegments.getCount(); ++i) {
        PGeometry::PMeshSegment& segment = mesh.m_meshSegments[i];
        PMaterial* material = materialSet->getMaterial(segment.m_materialIndex);
        if (material == nullptr) {
            // Leaves by break instead of returning, so that the matrix block is still released
            // below.
            result = PE_INSUFFICIENT_INFO;
            break;
        }
        PEffectVariant* variant = material->m_effectVariant;
        // An instance whose binding ran out of memory lacks contexts: it is not drawn.
        if (variant == nullptr || i >= meshInstance->m_segmentContext.getCount()) continue;
        PMeshInstanceSegmentContext& segmentContext = meshInstance->m_segmentContext[i];
        const int32_t matrixIndex = segment.m_matrixIndex;
        context.m_meshSegment = &segment;
        context.m_segmentIndex = i;
        // Matrix index 2 names matrices[3], because the root is in front. A negative index, or one
        // outside the pose, falls back to the root, so the segment moves with the instance as a
        // whole.
        context.m_segmentWorldMatrix =
            matrixIndex >= 0 && uint32_t(matrixIndex) + 1 < matrixCount ? &matrices[matrixIndex + 1] : &matrices[0];
        context.m_segmentWorldInverse = Vectormath::Aos::affineInverse(*context.m_segmentWorldMatrix);
        context.m_effectVariant = variant;

        // The material has a say in the pass type, so it is asked anew for each segment. A variant
        // without that pass is not drawn in it.
        PSceneRenderPass* pass = variant->getSceneRenderPass(GetMaterialPassType(*material, m_sceneRenderPassType));
        if (pass == nullptr) continue;
        context.m_passSet = pass;
        // The segment's cached lights and variant serve while they were chosen
        // for this effect variant and its key cannot have moved since.
        PMeshSegmentContext lights;
        int32_t variantIndex = segmentContext.m_cachedVariantIndex;
        if (segmentContext.m_cachedEffectVariant == variant && !KeyFollowsTheDraw(variant->m_effect)) {
            lights = segmentContext;
        } else {
            // The lights switch writes the lights it picks into `lights`.
            PContextSwitchDrawArguments arguments;
            // The switches read the instance, the owner and the draw context, so the context must
            // have its segment, variant and pass set before the search.
            arguments.m_meshInstance = meshInstance;
            arguments.m_ownerContext = m_ownerContext;
            arguments.m_lightOutput = &lights;
            arguments.m_drawContext = &context;
            variantIndex = variant->m_effect != nullptr ? variant->m_effect->findContextVariant(arguments) : 0;
            // Copies just the light part of the segment's context. The variant and the index are
            // stored beside it, so that the next draw can test whether the three still belong
            // together.
            static_cast<PMeshSegmentContext&>(segmentContext) = lights;
            segmentContext.m_cachedEffectVariant = variant;
            segmentContext.m_cachedVariantIndex = variantIndex;
        }
        // A negative index means no variant was chosen, and the segment is skipped without an
        // error. An index past the pass's shaders is treated the same way.
        if (variantIndex < 0 || uint32_t(variantIndex) >= pass->m_shaders.getCount()) continue;
        const PShader& shader = pass->m_shaders[uint32_t(variantIndex)];
        const uint32_t frequencies = shader.m_parameterBufferFrequenciesRequired;
        PDynamicDrawData dynamic;
        dynamic.m_instance = meshInstance->m_dynamicMeshInstance;
        const PDrawDataSize size =
            computeDrawDataSize(frequencies, material->m_parameterBuffer, *variant, shader, i, dynamic.m_instance);
        // Asked for each segment by itself, before its first allocation, so one segment's rows,
        // list and commands stay in one batch even if its neighbour's go into another.
        if ((result = makeRoomFor(size.m_dataBytes, shader.m_passes.getCount())) != PE_NOERR) break;

        uint8_t* rows[4];
        // Starts at 0 and is raised by a per-instance stream, stored or generated. What is left at
        // 0 becomes a draw without instancing.
        uint32_t instanceCount = 0;
        result = prepareDrawParameters(rows, frequencies, material->m_parameterBuffer, context, shader, &instanceCount,
                                       &lights, &segmentContext, &dynamic, size.m_dynamicBytes);
        if (result != PE_NOERR) break;
        auto* references = reinterpret_cast<PRenderReferenceList*>(m_dataRing.allocate(size.m_referenceBytes));
        if (references == nullptr) {
            // No draw will hand the block back.
            if (dynamic.m_preprocessBlock) dynamic.m_preprocessBlock->release();
            continue;
        }
        writeDrawCommands(variant, shader, material->m_parameterBuffer, &segment, i, rows, references, instanceCount,
                          dynamic.m_instance ? &dynamic : nullptr);
    }
    // Reached from both the normal end and the breaks above, so the block goes back exactly once.
    if (matrixBlock != nullptr) matrixBlock->release();
    return result;
}

}  // namespace Zodiv::PRendering
