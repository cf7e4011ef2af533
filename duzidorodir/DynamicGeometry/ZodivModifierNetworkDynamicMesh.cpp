// Modifier-network meshes: the job of a segment's draw is sized and
// prepared at record time, bound to the draw's write areas and executed on
// the render thread, and handed back to the ring once waited for.
#include "DynamicGeometry/ZodivModifierNetworkDynamicMesh.h"

#include <atomic>
#include <new>

#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Scene/ZodivSceneClassKinds.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassRegistration.h"
#include "ZodivDataType.h"
#include "ZodivPreprocessRingBuffer.h"
#include "ZodivPrint.h"
#include "ZodivThread.h"

namespace Zodiv::PDynamicGeometry {

namespace {

constexpr uint32_t READ_ONLY_MEMBER = PCLASSMEMBER_READ_ONLY;

// The instance's constructor needs a mesh, so a block built through the class descriptor gets the
// default instance of the mesh class. When there is none, the result is false and the block stays
// unconstructed.
bool ConstructNetworkMeshInstance(void* blockStart) {
    void* mesh = GetTypeDescriptor<PModifierNetworkDynamicMesh>()->getDefaultInstance();
    if (mesh == nullptr) return false;
    new (blockStart) PRendering::PModifierNetworkDynamicMeshInstance(static_cast<PModifierNetworkDynamicMesh*>(mesh));
    return true;
}

}  // namespace

ZODIV_CONCRETE_CLASS(PModifierNetworkDynamicMeshSegment, PBase) {
    // Null marks a segment that no network generates: its job size is 0 and the load check passes
    // it over.
    ZODIV_MEMBER(m_modifierNetwork, READ_ONLY_MEMBER);
    // Position in the mesh's m_modifierNetworkInputs where this segment's group begins; the group
    // has one entry per input of the network. With start 4 and 3 inputs, it uses entries 4 to 6.
    ZODIV_MEMBER(m_segmentInputGroupStart, READ_ONLY_MEMBER);
    // The same scheme for m_modifierNetworkOutputs, with one entry per output of the network.
    ZODIV_MEMBER(m_segmentOutputGroupStart, READ_ONLY_MEMBER);
    ZODIV_MEMBER(m_modifierOutputsAreConsumed, READ_ONLY_MEMBER);
}

ZODIV_LOAD_HOOKED_CLASS(PModifierNetworkDynamicMesh, PGeometry::PDynamicMesh) {
    ZODIV_MEMBER(m_modifierNetworkInputs, READ_ONLY_MEMBER);
    ZODIV_MEMBER(m_modifierNetworkInputRenderStreams, READ_ONLY_MEMBER);
    // Each entry is the number of a data block of the segment, or negative for an output that is
    // not bound to one.
    ZODIV_MEMBER(m_modifierNetworkOutputs, READ_ONLY_MEMBER);
    // Indexed by segment number. AfterLoad() refuses a mesh with fewer entries than segments.
    ZODIV_MEMBER(m_segmentInputs, READ_ONLY_MEMBER);
}

}  // namespace Zodiv::PDynamicGeometry

namespace Zodiv::PRendering {

ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PModifierNetworkDynamicMeshInstance, PDynamicMeshInstance,
                                        Zodiv::PDynamicGeometry::ConstructNetworkMeshInstance, nullptr) {
    ZODIV_MEMBER(m_modifierNetworkInstances, PCLASSMEMBER_HIDDEN);
}

namespace {

// The context keeps the addresses of the draw and the instance, so it must not outlive either. The
// callers below keep it on the stack for one call.
PDynamicGeometry::PModifierDrawContext MakeContext(const PMeshDrawContext& draw,
                                                   PModifierNetworkDynamicMeshInstance* instance) {
    PDynamicGeometry::PModifierDrawContext context;
    context.m_drawCommand = &draw;
    context.m_meshInstance = instance;
    context.m_networkInstance = instance->getNetworkInstance(draw.m_segmentIndex);
    return context;
}

}  // namespace

// Its jobs are sized and prepared as network jobs: on another kind of dynamic
// mesh a draw would hand that mesh a network job as its own.
PResult PModifierNetworkDynamicMeshInstance::AfterLoad(PInstanceList* list) {
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const auto* instance =
            static_cast<const PModifierNetworkDynamicMeshInstance*>(static_cast<PBase*>(list->objectAtIndex(i)));
        // A null mesh fails the cast as well and is refused. getPreprocessSize() and
        // writePreprocessData() use an unchecked static_cast on m_dynamicMesh, which rests on this
        // test.
        if (instance && dynamic_cast<PDynamicGeometry::PModifierNetworkDynamicMesh*>(instance->m_dynamicMesh) == nullptr) {
            PrintTTY(PTTY_ERROR, "Modifier network mesh instance %u refused: its dynamic mesh is not a network mesh\n",
                     unsigned(i));
            return PE_CORRUPT;
        }
    }
    return PE_NOERR;
}

// A result of 0 means that the draw gets no job.
uint32_t PModifierNetworkDynamicMeshInstance::getPreprocessSize(const PMeshDrawContext& context) {
    PDynamicGeometry::PModifierDrawContext modifierContext = MakeContext(context, this);
    return static_cast<PDynamicGeometry::PModifierNetworkDynamicMesh*>(m_dynamicMesh)
        ->getJobDataSize(context.m_segmentIndex, &modifierContext);
}

// The block must be at least as large as getPreprocessSize() reported for the same draw, since
// nothing here checks its size.
void PModifierNetworkDynamicMeshInstance::writePreprocessData(void* block, const PMeshDrawContext& context) {
    PDynamicGeometry::PModifierDrawContext modifierContext = MakeContext(context, this);
    static_cast<PDynamicGeometry::PModifierNetworkDynamicMesh*>(m_dynamicMesh)
        ->prepareJob(context.m_segmentIndex, static_cast<PDynamicGeometry::PModifierNetworkJob*>(block),
                     &modifierContext);
}

}  // namespace Zodiv::PRendering

namespace Zodiv::PDynamicGeometry {

void RegisterModifierNetworkMeshClasses() {
    RegisterClasses({GetTypeDescriptor<PModifierNetworkDynamicMeshSegment>(),
                     GetTypeDescriptor<PModifierNetworkDynamicMesh>(),
                     GetTypeDescriptor<PRendering::PModifierNetworkDynamicMeshInstance>()});
}

// An instance that already exists is handed back unchanged. A new one is constructed in place in
// storage allocated from the cluster, so it must not be deleted on its own. Null means that there
// was no cluster or no storage.
PBase* PModifierNetworkDynamicMesh::createInstance(PCluster* cluster, PRendering::PDynamicMeshInstance* instance) {
    if (instance != nullptr) return instance;
    if (cluster == nullptr) return nullptr;
    PClassDescriptor* descriptor = GetTypeDescriptor<PRendering::PModifierNetworkDynamicMeshInstance>();
    PInstanceList* list = cluster->allocateInstanceList(1, descriptor, 0);
    if (list == nullptr) return nullptr;
    auto* created = new (list->m_firstObject) PRendering::PModifierNetworkDynamicMeshInstance(this);
    return created;
}

// Every member that this class adds to the base geometry is assigned by hand here, so a new member
// must be added too or an assigned mesh would lack it.
PModifierNetworkDynamicMesh& PModifierNetworkDynamicMesh::operator=(const PModifierNetworkDynamicMesh& source) {
    if (this == &source) return *this;
    copyGeometryFrom(source);
    m_modifierNetworkInputs = source.m_modifierNetworkInputs;
    m_modifierNetworkInputRenderStreams = source.m_modifierNetworkInputRenderStreams;
    m_modifierNetworkOutputs = source.m_modifierNetworkOutputs;
    m_segmentInputs = source.m_segmentInputs;
    return *this;
}

namespace {

// Whether a modifier of the network reads bone indices: its skinning indexes
// the draw's palette with them.
bool ReadsBoneIndices(const PModifierNetwork& network) {
    const PModifierNetworkInfoPacket* packet = network.m_infoPacket;
    if (!packet) return false;
    for (uint32_t j = 0; j < packet->m_modifierInstanceCount; ++j) {
        // Neither the code index nor the code pointer is tested here; both rest on validate()
        // having accepted the network at load.
        const PModifier* code = packet->codes()[packet->instances()[j].m_codeIndex].m_modifier;
        for (uint32_t i = 0; i < code->getInputCount(); ++i)
            if (code->m_inputSlots[i].m_dataType == PMODIFIER_UBYTE4) return true;
    }
    return false;
}

}  // namespace

uint32_t PModifierNetworkDynamicMesh::getJobDataSize(uint32_t segment, PModifierDrawContext* context) const {
    const PModifierNetwork* network = getSegmentNetwork(segment);
    if (!network) return 0;
    // The load checked the bone indices against this mesh's own segment; the
    // palette is built from the drawn instance's segment, which may be
    // another mesh's. One with fewer bones gets no job: the skinning would
    // read past its palette.
    if (ReadsBoneIndices(*network)) {
        const PGeometry::PMeshSegment* drawn =
            context && context->m_drawCommand ? context->m_drawCommand->m_meshSegment : nullptr;
        // This is the bone count that CheckSegment() used as the limit for the indices. It is 0
        // when the mesh has no such segment.
        const uint32_t checked = m_mesh && segment < m_mesh->m_meshSegments.getCount()
                                     ? m_mesh->m_meshSegments[segment].m_skinBones.getCount()
                                     : 0;
        // If the indices were checked against 40 bones, a drawn segment with 32 gets no job while
        // one with 60 does. A draw without a mesh segment gets none either, as its palette size is
        // unknown.
        if (!drawn || drawn->m_skinBones.getCount() < checked) return 0;
    }
    return network->getJobDataSize(context);
}

void PModifierNetworkDynamicMesh::prepareJob(uint32_t segment, PModifierNetworkJob* job,
                                             PModifierDrawContext* context) const {
    if (const PModifierNetwork* network = getSegmentNetwork(segment)) network->prepareJob(job, context);
}

// Fills in what was not known when the job was prepared, then runs it. A null word means that the
// caller has no counter of its own to be signalled. Without a network or a job nothing runs and
// the result is null.
void* PModifierNetworkDynamicMesh::bindAndExecute(uint32_t segment, void* jobData, PGeometry::PDataBlock** blocks,
                                                  uint32_t* word, uint32_t value) {
    const PModifierNetwork* network = getSegmentNetwork(segment);
    if (network == nullptr || jobData == nullptr) return nullptr;
    auto* job = static_cast<PModifierNetworkJob*>(jobData);
    const PModifierNetworkDynamicMeshSegment& inputs = m_segmentInputs[segment];
    // waitForSegment() polls this word until it holds the completion value. Without a counter from
    // the caller, the job's own element count serves as the word and 0 as the value.
    job->m_completionWord = word ? word : &job->m_elementsToProcess;
    job->m_completionValue = word ? value : 0;
    uint8_t** destinations = job->outputList();
    for (uint32_t k = 0; k < network->m_outputs.getCount(); ++k) {
        const int32_t b = m_modifierNetworkOutputs[inputs.m_segmentOutputGroupStart + k];
        // The entry in the job's output list is left as it was for an unbound output, whereas a
        // bound output whose block is missing gets a null destination.
        if (b < 0) continue;
        PGeometry::PDataBlock* block = blocks ? blocks[b] : nullptr;
        destinations[k] = block ? static_cast<uint8_t*>(block->m_cpuData) : nullptr;
    }
    // One pointer of 8 bytes per input, so 3 inputs give 24. The 16-bit field is wide enough
    // because validate() allows at most 256 buffers, which is 2048 bytes.
    job->m_inputListSize = uint16_t(8 * network->m_inputs.getCount());
    // Points into the mesh's own array, so the mesh must stay alive and its inputs unchanged until
    // the job has been waited for.
    job->m_networkInputs = m_modifierNetworkInputs.getData() + inputs.m_segmentInputGroupStart;
    // Must be set before the job is executed: when no counter was given this is also the
    // completion word, and a leftover 0 would let a wait return too early.
    job->m_elementsToProcess = segment < m_segments.getCount() ? m_segments[segment].m_elementCount : 0;
    return ExecuteModifierNetworkJob(job);
}

void* PModifierNetworkDynamicMesh::generateSegment(uint32_t segment, PRendering::PDynamicMeshInstance*, void* job,
                                                   PGeometry::PDataBlock** blocks, PGeometry::PIndexDataBlockD3D11*) {
    return bindAndExecute(segment, job, blocks, nullptr, 0);
}

// The job carries the caller's counter as its completion word, so a later waitForSegment() on it
// waits for that counter to equal the value. The counter must therefore stay valid until that wait
// is over.
void* PModifierNetworkDynamicMesh::generateSegmentAndSignal(uint32_t segment, PRendering::PDynamicMeshInstance*,
                                                            void* job, PGeometry::PDataBlock** blocks,
                                                            PGeometry::PIndexDataBlockD3D11*, int32_t* counter,
                                                            int32_t value) {
    return bindAndExecute(segment, job, blocks, reinterpret_cast<uint32_t*>(counter), uint32_t(value));
}

void PModifierNetworkDynamicMesh::waitForSegment(void* jobData) {
    if (jobData == nullptr) return;
    auto* job = static_cast<PModifierNetworkJob*>(jobData);
    // The acquire load makes what was written before a releasing store of the value visible to
    // this thread. The test is for equality, so a counter that has moved past the value does not
    // end the wait.
    if (uint32_t* word = job->m_completionWord) {
        while (__atomic_load_n(word, __ATOMIC_ACQUIRE) != job->m_completionValue) SleepMilliseconds(1);
    }
    // Must follow the wait, because the running job still uses this memory and the completion word
    // may lie inside it. The job pointer must not be used afterwards, and each job may be released
    // only once.
    job->ringBlock()->release();
}

// ---- Load checks ----

namespace {

// The stride of each of the segment's data blocks, as the draw makes them.
uint32_t BlockStride(const PModifierNetworkDynamicMesh& mesh, uint32_t segment, uint32_t block) {
    // A stream at offset 0 begins a new block, and the streams after it belong to that block until
    // the next offset 0. With offsets 0, 12, 0 and sizes 12, 12, 16, block 0 has stride 12 + 12 =
    // 24 and block 1 has stride 16. A block number past the last one gives 0.
    const PGeometry::PDynamicMesh::PDynamicSegmentDesc& desc = mesh.m_segments[segment];
    uint32_t index = 0;
    for (uint32_t first = 0; first < desc.m_streamCount;) {
        uint32_t end = first + 1;
        while (end < desc.m_streamCount && mesh.m_dynamicStreams[desc.m_startStreamIndex + end].m_offset != 0) ++end;
        if (index++ == block) {
            // The stride is taken from the end of the last stream alone, so it is right only if
            // the streams of a block are listed by rising offset.
            const PGeometry::PVertexStream& last = mesh.m_dynamicStreams[desc.m_startStreamIndex + end - 1];
            return last.m_offset + PRendering::GetDataTypeSize(last.m_type);
        }
        first = end;
    }
    return 0;
}

// Returns null for a segment that may be drawn, otherwise a constant text that the caller prints
// and need not free. The tests build on each other: ranges are proven before the arrays are
// indexed with them.
const char* CheckSegment(const PModifierNetworkDynamicMesh& mesh, uint32_t s, const PCluster* cluster) {
    const PModifierNetworkDynamicMeshSegment& segment = mesh.m_segmentInputs[s];
    const PModifierNetwork* network = segment.m_modifierNetwork;
    if (!network) return nullptr;
    // The lookups through the packet further down do no bounds tests of their own, so the network
    // is validated here as well and not assumed to have passed its own load check. The detailed
    // reason is not wanted, hence the null buffer.
    if (network->validate(nullptr) != PE_NOERR) return "its network breaks the rules of a compiled network";
    if (s >= mesh.m_segments.getCount()) return "a generated segment has no segment description";
    const uint32_t ni = network->m_inputs.getCount(), no = network->m_outputs.getCount();
    // The sum is taken in 64 bits, so a start close to the 32-bit limit cannot wrap round and seem
    // to fit.
    if (uint64_t(segment.m_segmentInputGroupStart) + ni > mesh.m_modifierNetworkInputs.getCount())
        return "a segment's input group runs past the inputs";
    if (uint64_t(segment.m_segmentOutputGroupStart) + no > mesh.m_modifierNetworkOutputs.getCount())
        return "a segment's output group runs past the output bindings";
    const uint32_t blocks = mesh.getSegmentDataBlockCount(s);
    for (uint32_t k = 0; k < no; ++k) {
        const int32_t b = mesh.m_modifierNetworkOutputs[segment.m_segmentOutputGroupStart + k];
        if (b < 0) continue;
        if (uint32_t(b) >= blocks) return "an output is bound to a data block the segment does not have";
        // The codes step through an output by its element size and the draw reads the block by its
        // stride, so different sizes would put every element after the first in the wrong place.
        if (BlockStride(mesh, s, uint32_t(b)) != network->m_outputs[k].m_elementSize)
            return "an output's element size is not its data block's stride";
    }
    const uint32_t elements = mesh.m_segments[s].m_elementCount;
    uint8_t* const* sources = mesh.m_modifierNetworkInputs.getData() + segment.m_segmentInputGroupStart;
    for (uint32_t b = 0; b < ni; ++b) {
        const uint64_t bytes = uint64_t(elements) * network->m_inputs[b].m_elementSize;
        // The whole range must lie in one list of the cluster: 1000 elements of 12 bytes need
        // 12000 bytes from the source pointer on. A segment with no elements reads nothing, so its
        // sources may be null.
        if (elements != 0 && (!sources[b] || !cluster->listHoldingRange(sources[b], bytes)))
            return "an input's source data is missing or shorter than the segment's elements";
    }
    // Bone indices index the segment's palette, which has one matrix per skin bone.
    const PGeometry::PMesh* drawn = mesh.m_mesh;
    // Without a matching mesh segment the count is 0, and then every bone index is out of range.
    const uint32_t bones = drawn && s < drawn->m_meshSegments.getCount() ? drawn->m_meshSegments[s].m_skinBones.getCount() : 0;
    const PModifierNetworkInfoPacket* packet = network->m_infoPacket;
    for (uint32_t j = 0; j < packet->m_modifierInstanceCount; ++j) {
        const PModifierNetworkInfoPacket::ModifierInstance& record = packet->instances()[j];
        const PModifier* code = packet->codes()[record.m_codeIndex].m_modifier;
        for (uint32_t i = 0; i < code->getInputCount(); ++i) {
            if (code->m_inputSlots[i].m_dataType != PMODIFIER_UBYTE4) continue;
            const uint32_t e = record.m_inputOutputIndices[i];
            // Only input data is there to be read at load time. Indices that another modifier
            // would write to an output buffer do not exist yet and could not be checked.
            if (e >= ni) return "bone indices come from no input data";
            // Each element has four one-byte indices, and every one is tested: with 24 bones, 23
            // is the highest allowed. The reads stay in the source data, because validate() tied
            // the buffer's element size to 4 and the range was proven above.
            for (uint64_t x = 0; x < 4ull * elements; ++x)
                if (sources[e][x] >= bones) return "a bone index is beyond the segment's skin bones";
        }
    }
    // A job's offsets are 16-bit: a draw of the segment whose parameters
    // (the palette of its skin bones, the morph weights) would not fit gets
    // no job, and would show stale vertices.
    PRendering::PMeshDrawContext draw;
    draw.m_meshSegment = drawn && s < drawn->m_meshSegments.getCount() ? &drawn->m_meshSegments[s] : nullptr;
    draw.m_segmentIndex = s;
    PModifierDrawContext context;
    context.m_drawCommand = &draw;
    // Asks the network and not the mesh, whose getJobDataSize() also returns 0 when the bone
    // counts do not match. Here 0 can thus be reported as a job that does not fit.
    if (network->getJobDataSize(&context) == 0) return "a draw of the segment needs a job of more than 64 KB";
    return nullptr;
}

}  // namespace

PResult PModifierNetworkDynamicMesh::AfterLoad(PInstanceList* list) {
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const auto* mesh = static_cast<const PModifierNetworkDynamicMesh*>(list->objectAtIndex(i));
        if (!mesh) continue;
        // Comes first because BlockStride() indexes the mesh's streams by the segment's range
        // without a test of its own.
        const char* problem = mesh->checkSegmentStreams();
        if (!problem && mesh->m_segmentInputs.getCount() < mesh->m_segments.getCount())
            problem = "a segment has no network entry";
        // Runs over the network entries, which may outnumber the segments. A surplus entry passes
        // if it has no network, and CheckSegment() refuses it otherwise. The loop ends at the
        // first problem, so that is the one printed.
        for (uint32_t s = 0; !problem && s < mesh->m_segmentInputs.getCount(); ++s)
            problem = CheckSegment(*mesh, s, list->m_cluster);
        if (problem) {
            PrintTTY(PTTY_ERROR, "Modifier network mesh %u refused: %s\n", unsigned(i), problem);
            return PE_CORRUPT;
        }
    }
    return PE_NOERR;
}

}  // namespace Zodiv::PDynamicGeometry
