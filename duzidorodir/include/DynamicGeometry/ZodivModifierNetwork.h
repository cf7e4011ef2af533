#pragma once
// Modifier networks: how the vertex data of one segment of a dynamic mesh is
// produced each time the segment is drawn. A network is a fixed sequence of
// modifier instances, each running one modifier code, connected through
// numbered buffers: network inputs (source vertex data), then outputs (the
// draw's vertex streams, or intermediate results kept within a batch).
// Networks arrive compiled in clusters; besides the descriptive arrays each
// carries an info packet, one flat block walked with offsets alone, which is
// all the executor reads. A network instance holds what differs per
// drawable; a job holds one draw's snapshot of it.
#include <cstdint>

#include "DynamicGeometry/ZodivModifier.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivType.h"

namespace Zodiv {
class PInstanceList;
struct PPreprocessRingBufferBlock;
}  // namespace Zodiv
namespace Zodiv::PGeometry {
class PDynamicDataBlock;
class PRenderDataType;
class PVertexStream;
}  // namespace Zodiv::PGeometry

namespace Zodiv::PDynamicGeometry {

// Where one modifier input comes from: a network input buffer (negative
// m_source, numbered by m_stream) or an earlier modifier's output.
class PRenderStreamInput : public PBase {
    ZODIV_CLASS(PRenderStreamInput);

public:
    int32_t m_source = -1;
    int32_t m_stream = -1;
};

class PModifierNetworkBuffer : public PBase {
    ZODIV_CLASS(PModifierNetworkBuffer);

public:
    PGeometry::PRenderDataType* m_type = nullptr;
    uint32_t m_modifier = 0;
    uint32_t m_stream = 0;
    uint32_t m_elementSize = 0;
    // For the codes: a morph input takes it as the index of its weight.
    uint32_t m_info = 0;
};

class PModifierAndInputs : public PBase {
    ZODIV_CLASS(PModifierAndInputs);

public:
    PModifier* m_modifier = nullptr;
    uint32_t m_persistentStateOffset = 0;
    uint32_t m_stateBlockOffset = 0;
    PArray<PRenderStreamInput, 4> m_inputs;  // one per input of the code
};

// A place in the vertex data of a mesh.
class PRenderStream : public PBase {
    ZODIV_CLASS(PRenderStream);

public:
    PGeometry::PDynamicDataBlock* m_dataBlock = nullptr;
    PGeometry::PVertexStream* m_vertexStream = nullptr;
};

// ---- The info packet: a 32-byte header, then C code records, I instance
// records and NI + NO buffer records, in one block ----

class alignas(16) PModifierNetworkInfoPacket_ModifierCode : public PBase {
    ZODIV_CLASS(PModifierNetworkInfoPacket_ModifierCode);

public:
    PModifier* m_modifier = nullptr;
    uint32_t m_inputCount = 0;
    uint32_t m_outputCount = 0;
    uint8_t m_reserved[32] = {};
};
static_assert(sizeof(PModifierNetworkInfoPacket_ModifierCode) == 48);

class alignas(16) PModifierNetworkInfoPacket_ModifierInstance : public PBase {
    ZODIV_CLASS(PModifierNetworkInfoPacket_ModifierInstance);

public:
    static constexpr uint32_t MAX_BUFFERS = 23;  // inputs, then outputs

    PModifierNetworkInfoPacket_ModifierInstance() {}  // not initialised

    uint32_t m_persistentStateOffset;
    uint32_t m_stateBlockOffset;
    uint8_t m_codeIndex;
    uint8_t m_inputOutputIndices[MAX_BUFFERS];
};
static_assert(sizeof(PModifierNetworkInfoPacket_ModifierInstance) == 32);

class PModifierNetworkInfoPacket_Buffer : public PBase {
    ZODIV_CLASS(PModifierNetworkInfoPacket_Buffer);

public:
    PModifierNetworkInfoPacket_Buffer() {}  // not initialised

    uint16_t m_elementSize;
};
static_assert(sizeof(PModifierNetworkInfoPacket_Buffer) == 2);

class alignas(16) PModifierNetworkInfoPacket : public PBase {
    ZODIV_CLASS(PModifierNetworkInfoPacket);

public:
    using ModifierCode = PModifierNetworkInfoPacket_ModifierCode;
    using ModifierInstance = PModifierNetworkInfoPacket_ModifierInstance;
    using Buffer = PModifierNetworkInfoPacket_Buffer;

    PModifierNetworkInfoPacket() {}  // a header: its counts come with its records

    // Bytes of a packet with these counts.
    static uint32_t PacketSize(uint32_t codes, uint32_t instances, uint32_t buffers) {
        return 32 + 48 * codes + 32 * instances + 2 * buffers;
    }
    ModifierCode* codes() { return reinterpret_cast<ModifierCode*>(reinterpret_cast<uint8_t*>(this) + 32); }
    const ModifierCode* codes() const { return const_cast<PModifierNetworkInfoPacket*>(this)->codes(); }
    ModifierInstance* instances() {
        return reinterpret_cast<ModifierInstance*>(reinterpret_cast<uint8_t*>(this) + 32 + 48 * m_modifierCodeCount);
    }
    const ModifierInstance* instances() const { return const_cast<PModifierNetworkInfoPacket*>(this)->instances(); }
    Buffer* buffers() { return reinterpret_cast<Buffer*>(reinterpret_cast<uint8_t*>(instances() + m_modifierInstanceCount)); }
    const Buffer* buffers() const { return const_cast<PModifierNetworkInfoPacket*>(this)->buffers(); }
    uint32_t getBufferCount() const { return uint32_t(m_inputCount) + m_outputCount; }

    uint32_t m_size;
    uint32_t m_modifierCodeCount;
    uint32_t m_modifierInstanceCount;
    uint16_t m_inputCount;
    uint16_t m_outputCount;
    int32_t m_streamingStrategy;
    uint32_t m_totalPersistentStateSize;
    uint32_t m_totalStateBlockSize;
    uint32_t m_kernelModifierCodeSize;
};
static_assert(sizeof(PModifierNetworkInfoPacket) == 32);

struct PModifierDrawContext;
struct PModifierNetworkJob;

// One compiled network. Loaded from clusters and read-only afterwards.
class PModifierNetwork : public PBase {
    ZODIV_CLASS(PModifierNetwork);

public:
    // Refuses (6, with a message naming the broken rule) a loaded network
    // whose packet breaks the rules the executor relies on.
    static PResult AfterLoad(PInstanceList* list);
    // The same test of one network: 0, or 6 with the reason written into
    // `reason` (at least 160 bytes; may be null).
    PResult validate(char* reason) const;

    // Job-data bytes (from the job's start to the end of its output list)
    // that one draw needs; 0 when the header and parameter blocks would not
    // fit the job's 16-bit offsets.
    uint32_t getJobDataSize(PModifierDrawContext* context) const;
    // Fills a job whose data has at least getJobDataSize(context) bytes.
    void prepareJob(PModifierNetworkJob* job, PModifierDrawContext* context) const;

    uint32_t m_totalOutputElementSize = 0;
    PArray<PModifierAndInputs, 8> m_modifiers;  // in execution order
    uint32_t m_totalInputCount = 0;
    PArray<PModifierNetworkBuffer, 8> m_inputs;
    PArray<PModifierNetworkBuffer, 8> m_outputs;
    uint32_t m_unreflected = 0;
    int32_t m_streamingStrategy = 0;
    PModifierNetworkInfoPacket* m_infoPacket = nullptr;  // shared, never freed by the network
    uint32_t m_totalPersistentStateSize = 0;
    uint32_t m_totalStateBlockSize = 0;
    bool m_isCompiled = false;
    PArray<int32_t, 4> m_inputElementCountSources;
};

// The per-drawable state of one network: its modifiers' user data objects
// (by modifier index) and the storage of their persistent state.
class PModifierNetworkInstance : public PBase {
    ZODIV_CLASS(PModifierNetworkInstance);

public:
    // Refuses (6) a loaded instance without network, with user data that do
    // not match the network's modifiers or less persistent state than it needs.
    static PResult AfterLoad(PInstanceList* list);

    // Element index of m_modifierUserData, or null past the end.
    PBase* getModifierUserData(uint32_t index) const;

    PModifierNetwork* m_modifierNetwork = nullptr;
    PArray<PBase*, 8> m_modifierUserData;
    PArray<PQWord, 16> m_persistentState;
};

// Registered, never created or read at run time.
class PModifierNetworkInstanceInput : public PRenderStreamInput {
    ZODIV_CLASS(PModifierNetworkInstanceInput);

public:
    PModifierNetworkInstanceInput() {}

    uint32_t m_elementSize;
    PRenderStream m_renderStream;
};

class PModifierNetworkInstancePacketInput : public PBase {
    ZODIV_CLASS(PModifierNetworkInstancePacketInput);

public:
    PModifierNetworkInstancePacketInput() {}

    uint32_t m_source;
    uint32_t m_list;
};

// ---- Jobs ----

// The job data of one draw, in a block of the preprocess ring (16 bytes of
// ring header before it). Offsets stored in it count from its start.
struct alignas(16) PModifierNetworkJob {
    const PModifierNetworkInfoPacket* m_infoPacket;  // prepare
    const uint8_t* const* m_networkInputs;           // bind: NI pointers, the source of each input
    void* m_persistentStateBase;                     // prepare, or null
    uint16_t m_packetSize;
    uint16_t m_inputListSize;  // bind: 8 x NI
    uint16_t m_persistentStateSize;
    uint16_t m_outputListOffset;
    uint32_t m_elementsToProcess;  // bind
    uint32_t m_unused0;
    uint32_t* m_completionWord;  // bind: written with m_completionValue when execution ends
    uint32_t m_completionValue;
    uint32_t m_unused1;
    uint32_t* m_busyFlagAddress;  // the ring block's busy word (the job's start - 8)
    uint16_t m_parameterBlockOffsets[1];  // one per modifier instance, then 0xFFFF to a 16-byte boundary

    uint8_t* data() { return reinterpret_cast<uint8_t*>(this); }
    // The output list: per output buffer, where its elements go (null: nowhere).
    uint8_t** outputList() { return reinterpret_cast<uint8_t**>(data() + m_outputListOffset); }
    // The ring block the job lives in.
    PPreprocessRingBufferBlock* ringBlock();
};
static_assert(offsetof(PModifierNetworkJob, m_elementsToProcess) == 32);
static_assert(offsetof(PModifierNetworkJob, m_completionWord) == 40);
static_assert(offsetof(PModifierNetworkJob, m_busyFlagAddress) == 56);
static_assert(offsetof(PModifierNetworkJob, m_parameterBlockOffsets) == 64);

constexpr uint32_t PMODIFIER_SCRATCH_BYTES = 262144;

// Where the header ends and the parameter blocks start, for I modifier instances.
inline uint32_t ModifierJobHeaderSize(uint32_t instances) { return (64 + 2 * instances + 15) & ~15u; }
// The batch size for T bytes per element of outputs kept in scratch only and
// E of inputs and outputs with a destination: a multiple of 8, 0 when even 8
// elements do not fit.
inline uint32_t ModifierBatchSize(uint32_t t, uint32_t e) {
    const uint64_t per = uint64_t(t) + 2ull * e;
    return uint32_t(PMODIFIER_SCRATCH_BYTES / (per > 0 ? per : 1)) & ~7u;
}

// Runs a prepared and bound job to the end; always stores the completion
// value into a non-null completion word, also for a job it cannot process
// (batch size 0 or no scratch memory), whose destinations it zeroes.
PModifierNetworkJob* ExecuteModifierNetworkJob(PModifierNetworkJob* job);

// Member registration of the model's classes, in the module's order.
void RegisterModifierNetworkClasses();

}  // namespace Zodiv::PDynamicGeometry
