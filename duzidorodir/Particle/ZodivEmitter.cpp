// Emitters: reflection, generation of a draw's geometry from its job, and the
// scene render pass types the emitter's object file declares.
#include "Particle/ZodivEmitter.h"

#include <new>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/Base/ZodivGeometryVertexStream.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Scene/ZodivSceneClassKinds.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassRegistration.h"
#include "ZodivPreprocessRingBuffer.h"
#include "ZodivPrint.h"

namespace Zodiv::PParticle {

namespace {

// Declared here, used by no drawing of this engine.
PRendering::PSceneRenderPassType s_drawIndirectInstancedIndexed("DrawIndirectParamUpdateInstancedIndexed", false);
PRendering::PSceneRenderPassType s_drawIndirectInstanced("DrawIndirectParamUpdateInstanced", false);
PRendering::PSceneRenderPassType s_drawIndirect("DrawIndirectParamUpdate", false);

// Stands in an offset list for an input that could not be resolved, so that it cannot be mistaken
// for an offset of 0.
constexpr uint32_t MISSING = 0xFFFFFFFFu;

}  // namespace

ZODIV_CONCRETE_CLASS(PParticleEmission, PBase) {
    ZODIV_MEMBER(m_type, PCLASSMEMBER_POINTER);
    ZODIV_MEMBER(m_index);
}

ZODIV_CONCRETE_CLASS(PParticleUpdate, PBase) {
    ZODIV_MEMBER(m_type, PCLASSMEMBER_POINTER);
    ZODIV_MEMBER(m_index);
}

ZODIV_CONCRETE_CLASS(PParticleGeomGen, PBase) {
    ZODIV_MEMBER(m_type, PCLASSMEMBER_POINTER);
    ZODIV_MEMBER(m_index);
}

ZODIV_LOAD_HOOKED_CLASS(PEmitter, PGeometry::PDynamicMesh) {
    ZODIV_MEMBER(m_segment);
    ZODIV_MEMBER(m_particleSystemSize);
    ZODIV_MEMBER(m_emissionRate);
    ZODIV_MEMBER(m_elements);
    ZODIV_MEMBER(m_emissions);
    ZODIV_MEMBER(m_updates);
    ZODIV_MEMBER(m_geomGens);
    // Measures the draw's write areas: the generators' own count, never a script's.
    ZODIV_MEMBER(m_vertsOutPerIn, PCLASSMEMBER_READ_ONLY);
    // The flags that say who frees these three blocks are not described here; the destructor goes
    // by them.
    ZODIV_MEMBER(m_emissionState, PCLASSMEMBER_POINTER);
    ZODIV_MEMBER(m_updateState, PCLASSMEMBER_POINTER);
    ZODIV_MEMBER(m_geomGenState, PCLASSMEMBER_POINTER);
}

void RegisterEmitterClasses() {
    RegisterClasses({GetTypeDescriptor<PParticleEmission>(), GetTypeDescriptor<PParticleUpdate>(),
                     GetTypeDescriptor<PParticleGeomGen>(), GetTypeDescriptor<PEmitter>()});
}

// One bad emitter refuses the whole list. The stream check comes first, then the claimed vertex
// count is compared with what the generators give.
PResult PEmitter::AfterLoad(PInstanceList* list) {
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const auto* emitter = static_cast<const PEmitter*>(static_cast<PBase*>(list->objectAtIndex(i)));
        if (!emitter) continue;
        if (const char* problem = emitter->checkSegmentStreams()) {
            PrintTTY(PTTY_ERROR, "Emitter %u refused: %s\n", unsigned(i), problem);
            return PE_CORRUPT;
        }
        // Must match exactly: with generators of 4 and 6 vertices verticesPerParticle gives 6, so
        // a claim of 4 or of 8 is refused.
        if (emitter->m_vertsOutPerIn != emitter->verticesPerParticle()) {
            PrintTTY(PTTY_ERROR, "Emitter %u refused: it claims %u vertices per particle, its generators write %u\n",
                     unsigned(i), emitter->m_vertsOutPerIn, emitter->verticesPerParticle());
            return PE_CORRUPT;
        }
    }
    return PE_NOERR;
}

// The wait comes first because generateSegment reads m_geomGenState and hands its objects to the
// generators. A state block is freed only where this emitter owns it; copyFrom clears those flags
// on a copy.
PEmitter::~PEmitter() {
    waitUntilIdle();
    if (m_ownsEmissionState) PStateObjects::Free(m_emissionState);
    if (m_ownsUpdateState) PStateObjects::Free(m_updateState);
    if (m_ownsGeomGenState) PStateObjects::Free(m_geomGenState);
}

// An instance passed in is returned as it is. Otherwise a new one is constructed in memory
// allocated from the cluster, so the caller must not delete it; without a cluster, or when the
// allocation fails, the result is null.
PBase* PEmitter::createInstance(PCluster* cluster, PRendering::PDynamicMeshInstance* instance) {
    if (instance != nullptr) return instance;
    if (cluster == nullptr) return nullptr;
    PInstanceList* list = cluster->allocateInstanceList(1, GetTypeDescriptor<PEmitterInstance>(), 0);
    if (list == nullptr) return nullptr;
    return new (list->m_firstObject) PEmitterInstance(this);
}

// True as soon as one generator writes a per-instance type. A generator's output list ends at its
// first null entry, and a generator without a type is passed over.
bool PEmitter::requiresInstancedMesh() const {
    for (const PParticleGeomGen& generator : m_geomGens) {
        if (generator.m_type == nullptr) continue;
        for (const PGeometry::PRenderDataType* type : generator.m_type->m_outputDataTypes) {
            if (type == nullptr) break;
            if (type->isPerInstance()) return true;
        }
    }
    return false;
}

// The largest count among the generators, not their sum: counts of 4 and 6 give 6. Without a typed
// generator it is 0, which generateSegment must test before it divides.
uint32_t PEmitter::verticesPerParticle() const {
    uint32_t most = 0;
    for (const PParticleGeomGen& generator : m_geomGens)
        if (generator.m_type && generator.m_type->verticesPerParticle() > most) most = generator.m_type->verticesPerParticle();
    return most;
}

// Streams lie in block order, and an offset of 0 marks the first stream of a block. With offsets
// 0, 12, 0, 8, streams 0 and 1 are in block 0, streams 2 and 3 in block 1. Counting starts at
// stream 1 because stream 0 opens block 0 anyway.
uint32_t PEmitter::findStreamDataBlock(uint32_t stream) const {
    uint32_t block = 0;
    for (uint32_t i = 1; i <= stream && i < m_dynamicStreams.getCount(); ++i)
        if (m_dynamicStreams[i].m_offset == 0) ++block;
    return block;
}

// Only the generator's first output type picks the block. Block 0 is also the answer when the
// generator names no output or no dynamic stream carries that type.
uint32_t PEmitter::getGeneratorOutputBlock(const PParticleGeomGenType* type) const {
    const PGeometry::PRenderDataType* output = type->m_outputDataTypes[0];
    if (output == nullptr) return 0;
    for (uint32_t i = 0; i < m_dynamicStreams.getCount(); ++i)
        if (m_dynamicStreams[i].m_renderDataType == output) return findStreamDataBlock(i);
    return 0;
}

// Fills all four offsets and returns a mask with bit k set for each input found: inputs 0 and 2
// alone give 5. An input counts only if this emitter lists the element in m_elements and the
// configs know its offset; otherwise its offset stays MISSING.
uint32_t PEmitter::resolveGeneratorInputs(const PParticleGeomGenType* type, const PParticleElementConfigs* configs,
                                          uint32_t offsets[4]) const {
    uint32_t found = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        offsets[k] = MISSING;
        const PParticleElementType* element = type->m_inputElementTypes[k];
        if (element == nullptr || configs == nullptr) continue;
        bool listed = false;
        for (const PParticleElementType* carried : m_elements) listed = listed || carried == element;
        uint32_t offset = 0;
        if (listed && configs->getOffset(element, &offset) == PE_NOERR) {
            offsets[k] = offset;
            found |= 1u << k;
        }
    }
    return found;
}

// Bounds the particle count by the room in the blocks, runs each generator on its output block,
// sets the element counts and gives the job back. The job pointer is dead once this returns.
void* PEmitter::generateSegment(uint32_t segment, PRendering::PDynamicMeshInstance*, void* job,
                                PGeometry::PDataBlock** blocks, PGeometry::PIndexDataBlockD3D11*) {
    const auto* data = static_cast<const PEmitterJobData*>(job);
    const uint32_t blockCount = getSegmentDataBlockCount(segment);
    // Drawn through an instance that wrote no job: nothing to generate.
    uint32_t n = data ? data->m_particleCount : 0;
    // Never more vertices than the draw's write areas hold, counted as the
    // generators write them.
    const uint32_t vertices = verticesPerParticle();
    if (vertices == 0) n = 0;
    // The test on vertices also keeps the division below from dividing by zero.
    for (uint32_t i = 0; i < blockCount && vertices != 0; ++i) {
        const PGeometry::PDataBlock* block = blocks ? blocks[i] : nullptr;
        if (block && block->m_stride != 0) {
            // Whole particles only, as integer division rounds down: 4096 bytes at stride 32 hold
            // 128 vertices, or 32 particles of 4 vertices, so a job of 50 is cut to 32. The
            // tightest block decides for all.
            const uint32_t room = block->m_dataSize / block->m_stride / vertices;
            if (n > room) n = room;
        }
    }
    if (n != 0) {
        // The generators get a copy with the lowered count; the job itself stays as it was
        // written.
        PEmitterJobData bounded = *data;
        bounded.m_particleCount = n;
        for (uint32_t i = 0; i < m_geomGens.getCount(); ++i) {
            const PParticleGeomGenType* type = m_geomGens[i].m_type;
            if (type == nullptr) continue;
            PBase* state = nullptr;
            // State object i belongs to generator i, so the two lists must keep the same order. A
            // missing object, or one not derived from PBase, reaches the generator as null.
            if (m_geomGenState && i < m_geomGenState->getObjectCount()) {
                const PClassDescriptor* c = m_geomGenState->getObjectType(i);
                if (c && c->isTypeOf(GetTypeDescriptor<PBase>())) state = m_geomGenState->getObjectAsBase(i);
            }
            const uint32_t index = getGeneratorOutputBlock(type);
            uint32_t offsets[4];
            resolveGeneratorInputs(type, data->m_elementConfigs, offsets);
            PGeometry::PDataBlock* block = blocks && index < blockCount ? blocks[index] : nullptr;
            if (block && block->m_cpuData) type->generate(type, &bounded, block, offsets, state);
        }
    }
    // Runs even when n is 0, so that a block does not keep an element count from an earlier draw.
    for (uint32_t i = 0; i < blockCount; ++i)
        if (blocks && blocks[i]) blocks[i]->m_elementCount = n * vertices;
    // The ring buffer's block header lies directly before the job data, hence the step back by
    // one. This must follow the last read of the job, and it happens for an empty job too, or its
    // space would stay taken.
    if (job) (static_cast<PPreprocessRingBufferBlock*>(job) - 1)->release();
    return nullptr;
}

void* PEmitter::generateSegmentAndSignal(uint32_t segment, PRendering::PDynamicMeshInstance* instance, void* job,
                                         PGeometry::PDataBlock** blocks, PGeometry::PIndexDataBlockD3D11* indices,
                                         int32_t* counter, int32_t value) {
    generateSegment(segment, instance, job, blocks, indices);
    // The release store comes after generation, so a thread that reads this value with acquire
    // order also sees the finished vertices and element counts.
    if (counter) __atomic_store_n(counter, value, __ATOMIC_RELEASE);
    return nullptr;
}

PResult PEmitter::copyFrom(const PEmitter& source) {
    const bool geometry = copyGeometryFrom(source);
    m_segment = source.m_segment;
    m_particleSystemSize = source.m_particleSystemSize;
    m_emissionRate = source.m_emissionRate;
    m_elements = source.m_elements;
    m_emissions = source.m_emissions;
    m_updates = source.m_updates;
    m_geomGens = source.m_geomGens;
    // The array assignments above return no result that is looked at; a count that differs from
    // the source's is how a failed copy shows.
    if (!geometry || m_elements.getCount() != source.m_elements.getCount() ||
        m_emissions.getCount() != source.m_emissions.getCount() ||
        m_updates.getCount() != source.m_updates.getCount() || m_geomGens.getCount() != source.m_geomGens.getCount())
        return PE_OUT_OF_MEMORY;
    m_vertsOutPerIn = source.m_vertsOutPerIn;
    m_emissionState = source.m_emissionState;
    m_updateState = source.m_updateState;
    m_geomGenState = source.m_geomGenState;
    // The source keeps freeing the shared blocks: two owners would free them twice.
    m_ownsEmissionState = m_ownsUpdateState = m_ownsGeomGenState = 0;
    return PE_NOERR;
}

}  // namespace Zodiv::PParticle
