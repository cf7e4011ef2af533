// The modifier network model: its classes' reflection, the packet's child
// walk, and the rules of a compiled network, checked when a cluster loads.
#include "DynamicGeometry/ZodivModifierNetwork.h"

#include <cstdio>

#include "Geometry/Base/ZodivGeometryDynamicDataBlock.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/Base/ZodivGeometryVertexStream.h"
#include "Scene/ZodivSceneClassKinds.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "ZodivClassChildVisitor.h"
#include "ZodivClassRegistration.h"
#include "ZodivPrint.h"

namespace Zodiv::PDynamicGeometry {

namespace {

constexpr uint32_t RO = PCLASSMEMBER_READ_ONLY;
// Largest value of the streaming-strategy enumeration: compiled networks
// carry strategy 0 only, and nothing reads it at run time.
constexpr uint32_t LARGEST_STREAMING_STRATEGY = 0;

// Code records, instance records, buffer records: only the runs that exist.
// The deleting visitor is handed nothing (the records own nothing).
void VisitPacket(void* base, PIChildClassVisitor* visitor) {
    if (visitor->query()) return;
    auto* packet = static_cast<PModifierNetworkInfoPacket*>(base);
    if (packet->m_modifierCodeCount != 0)
        visitor->visit(packet->codes(), packet->m_modifierCodeCount,
                       GetTypeDescriptor<PModifierNetworkInfoPacket_ModifierCode>(), 0);
    if (packet->m_modifierInstanceCount != 0)
        visitor->visit(packet->instances(), packet->m_modifierInstanceCount,
                       GetTypeDescriptor<PModifierNetworkInfoPacket_ModifierInstance>(), 0);
    if (packet->getBufferCount() != 0)
        visitor->visit(packet->buffers(), packet->getBufferCount(), GetTypeDescriptor<PModifierNetworkInfoPacket_Buffer>(),
                       0);
}

}  // namespace

ZODIV_CONCRETE_CLASS(PRenderStreamInput, PBase) {
    // A negative m_source means that the input comes from the network itself: m_stream is then the
    // index of a network input buffer, and validate() requires it to lie in 0 to the input count
    // minus one.
    ZODIV_MEMBER(m_source, RO);
    ZODIV_MEMBER(m_stream, RO);
}

ZODIV_CONCRETE_CLASS(PModifierNetworkBuffer, PBase) {
    ZODIV_MEMBER(m_type, RO);
    ZODIV_MEMBER(m_modifier, RO);
    ZODIV_MEMBER(m_stream, RO);
    ZODIV_MEMBER(m_elementSize, RO);
    ZODIV_MEMBER(m_info, RO);
}

ZODIV_CONCRETE_CLASS(PModifierAndInputs, PBase) {
    ZODIV_MEMBER(m_modifier, RO);
    // Stored here and again in the packet's instance record. validate() refuses a network in which
    // the two differ.
    ZODIV_MEMBER(m_persistentStateOffset, RO);
    ZODIV_MEMBER(m_stateBlockOffset, RO);
    ZODIV_MEMBER(m_inputs, RO);
}

ZODIV_CONCRETE_CLASS(PRenderStream, PBase) {
    ZODIV_MEMBER(m_dataBlock, RO);
    ZODIV_MEMBER(m_vertexStream, RO);
}

ZODIV_CONCRETE_CLASS(PModifierNetworkInfoPacket_ModifierCode, PBase) {
    ZODIV_MEMBER(m_modifier, RO);
    ZODIV_MEMBER(m_inputCount, RO);
    ZODIV_MEMBER(m_outputCount, RO);
}

ZODIV_CONCRETE_CLASS(PModifierNetworkInfoPacket_ModifierInstance, PBase) {
    ZODIV_MEMBER(m_persistentStateOffset, RO);
    ZODIV_MEMBER(m_stateBlockOffset, RO);
    // Index into the packet's code records, so several instances can run the same code. It is
    // checked against the code count before validate() uses it.
    ZODIV_MEMBER(m_codeIndex, RO);
    // Holds one buffer index per slot, the inputs of the code first and its outputs right after
    // them. Buffers are numbered with the network's inputs first, so with 3 inputs the first
    // output buffer is number 3.
    ZODIV_MEMBER(m_inputOutputIndices, RO);
}

// Bytes from one element of the buffer to the next. validate() compares it with the slot types of
// the codes that use the buffer and with the network's own input and output lists.
ZODIV_CONCRETE_CLASS(PModifierNetworkInfoPacket_Buffer, PBase) { ZODIV_MEMBER(m_elementSize, RO); }

ZODIV_HEADER_CLASS(PModifierNetworkInfoPacket, PBase, VisitPacket) {
    ZODIV_MEMBER(m_size, RO);
    ZODIV_MEMBER(m_modifierCodeCount, RO);
    ZODIV_MEMBER(m_modifierInstanceCount, RO);
    ZODIV_MEMBER(m_inputCount, RO);
    ZODIV_MEMBER(m_outputCount, RO);
    ZODIV_ENUM_MEMBER(m_streamingStrategy, LARGEST_STREAMING_STRATEGY, RO);
    ZODIV_MEMBER(m_totalPersistentStateSize, RO);
    ZODIV_MEMBER(m_totalStateBlockSize, RO);
    ZODIV_MEMBER(m_kernelModifierCodeSize, RO);
    // The records follow one another: a converting load packs them so.
    zodivClass->m_flags |= PClassDescriptor::FLAG_PACK_CHILDREN;
}

ZODIV_LOAD_HOOKED_CLASS(PModifierNetwork, PBase) {
    ZODIV_MEMBER(m_modifiers, RO);
    ZODIV_MEMBER(m_totalInputCount, RO);
    ZODIV_MEMBER(m_inputs, RO);
    ZODIV_MEMBER(m_outputs, RO);
    ZODIV_MEMBER(m_totalOutputElementSize, RO);
    ZODIV_ENUM_MEMBER(m_streamingStrategy, LARGEST_STREAMING_STRATEGY, RO);
    ZODIV_MEMBER(m_infoPacket, RO);
    ZODIV_MEMBER(m_totalPersistentStateSize, RO);
    ZODIV_MEMBER(m_totalStateBlockSize, RO);
    ZODIV_MEMBER(m_isCompiled, RO);
    ZODIV_MEMBER(m_inputElementCountSources, RO);
}

ZODIV_LOAD_HOOKED_CLASS(PModifierNetworkInstance, PBase) {
    ZODIV_MEMBER(m_modifierNetwork, RO);
    ZODIV_MEMBER(m_modifierUserData, RO);
    ZODIV_MEMBER(m_persistentState, RO);
}

ZODIV_CONCRETE_CLASS(PModifierNetworkInstanceInput, PRenderStreamInput) {
    ZODIV_MEMBER(m_elementSize, RO);
    ZODIV_MEMBER(m_renderStream, RO);
}

ZODIV_CONCRETE_CLASS(PModifierNetworkInstancePacketInput, PBase) {
    ZODIV_MEMBER(m_source, RO);
    ZODIV_MEMBER(m_list, RO);
}

// Bytes that one element of a slot takes. A type outside the list gives 0, so validate() refuses a
// buffer with a nonzero element size on such a slot.
uint32_t GetModifierSlotElementSize(uint32_t dataType) {
    switch (dataType) {
        case PMODIFIER_FLOAT2: return 8;
        case PMODIFIER_FLOAT3: return 12;
        case PMODIFIER_FLOAT4: return 16;
        case PMODIFIER_UBYTE4: return 4;
        default: return 0;
    }
}

// Steps back 16 bytes from the job's data to the ring block in front of it. This holds only for a
// job that was placed in such a block; waitForSegment() uses the result to give the block back.
PPreprocessRingBufferBlock* PModifierNetworkJob::ringBlock() {
    return reinterpret_cast<PPreprocessRingBufferBlock*>(data() - 16);
}

namespace {

// Gives the error code in every case and writes the text only when the caller passed a buffer,
// which must have room for 160 characters. A format may use none, one or both of the numbers, but
// only as %u, since both are passed as unsigned.
PResult Refuse(char* reason, const char* format, uint32_t a, uint32_t b = 0) {
    if (reason) std::snprintf(reason, 160, format, unsigned(a), unsigned(b));
    return PE_CORRUPT;
}

}  // namespace

// Besides the rules the executor relies on, every buffer's element size must
// be the one each code that reads or writes it expects: the codes step
// through their streams by their own element sizes.
PResult PModifierNetwork::validate(char* reason) const {
    const PModifierNetworkInfoPacket* packet = m_infoPacket;
    if (!packet) return Refuse(reason, "it has no info packet", 0);
    const uint32_t c = packet->m_modifierCodeCount, instances = packet->m_modifierInstanceCount;
    const uint32_t ni = packet->m_inputCount, no = packet->m_outputCount, buffers = ni + no;
    // The records and the modifiers are paired by position: the loop below reads m_modifiers[k]
    // for every record k, so the counts must agree first.
    if (instances != m_modifiers.getCount())
        return Refuse(reason, "its packet has %u modifier instances for %u modifiers", instances, m_modifiers.getCount());
    // The last two loops index m_inputs and m_outputs by the packet's counts, so equal counts keep
    // them inside the arrays.
    if (ni != m_inputs.getCount() || no != m_outputs.getCount())
        return Refuse(reason, "its packet has %u inputs and %u outputs, not those of the network", ni, no);
    // An output's index is reduced to 8 bits below, and 8 bits can tell apart 256 buffers, numbers
    // 0 to 255.
    if (buffers > 256) return Refuse(reason, "its packet names %u buffers (at most 256)", buffers);
    // PModifierNetworkInstance::AfterLoad() measures an instance's state against the network's
    // total, so the packet's total must be the same number for that check to cover it too.
    if (packet->m_totalPersistentStateSize != m_totalPersistentStateSize)
        return Refuse(reason, "its packet's persistent state size %u is not the network's %u",
                      packet->m_totalPersistentStateSize, m_totalPersistentStateSize);
    const PModifierNetworkInfoPacket::ModifierCode* codes = packet->codes();
    for (uint32_t k = 0; k < c; ++k) {
        const PModifier* code = codes[k].m_modifier;
        if (!code) return Refuse(reason, "code record %u names no modifier code", k);
        // The slot loops below run up to the record's counts but read the code's own slot arrays,
        // so a larger count in the record would read past those slots.
        if (codes[k].m_inputCount != code->getInputCount() || codes[k].m_outputCount != code->getOutputCount())
            return Refuse(reason, "code record %u does not match the inputs and outputs of its code", k);
        // Inputs and outputs of an instance share one index array of MAX_BUFFERS entries. A code
        // with 20 inputs and 4 outputs needs 24 entries and is refused.
        if (codes[k].m_inputCount + codes[k].m_outputCount > PModifierNetworkInfoPacket::ModifierInstance::MAX_BUFFERS)
            return Refuse(reason, "code record %u has more than 23 inputs and outputs", k);
    }
    const PModifierNetworkInfoPacket::ModifierInstance* records = packet->instances();
    const PModifierNetworkInfoPacket::Buffer* sizes = packet->buffers();
    for (uint32_t k = 0; k < instances; ++k) {
        const PModifierNetworkInfoPacket::ModifierInstance& record = records[k];
        const PModifierAndInputs& modifier = m_modifiers[k];
        // Must come before the record is used to index the codes. With 2 code records, the indices
        // 0 and 1 pass and 2 is refused.
        if (record.m_codeIndex >= c) return Refuse(reason, "instance %u names code record %u", k, record.m_codeIndex);
        const PModifierNetworkInfoPacket::ModifierCode& code = codes[record.m_codeIndex];
        if (modifier.m_modifier != code.m_modifier) return Refuse(reason, "instance %u runs another code than modifier %u", k, k);
        // An offset equal to the total passes, as offset 0 does in a network whose total is 0; a
        // larger one is refused.
        if (record.m_persistentStateOffset != modifier.m_persistentStateOffset ||
            record.m_persistentStateOffset > m_totalPersistentStateSize)
            return Refuse(reason, "instance %u's persistent state at %u is not the modifier's or not inside the state", k,
                          record.m_persistentStateOffset);
        if (modifier.m_inputs.getCount() != code.m_inputCount)
            return Refuse(reason, "modifier %u has %u input sources", k, modifier.m_inputs.getCount());
        for (uint32_t i = 0; i < code.m_inputCount; ++i) {
            // An input may read any buffer of the network, an output buffer included, so the limit
            // is the count of all buffers and not that of the inputs.
            const uint32_t e = record.m_inputOutputIndices[i];
            if (e >= buffers) return Refuse(reason, "instance %u reads buffer %u, which does not exist", k, e);
            const uint32_t expected = GetModifierSlotElementSize(code.m_modifier->m_inputSlots[i].m_dataType);
            if (sizes[e].m_elementSize != expected)
                return Refuse(reason, "buffer %u's element size is not the %u bytes its reader expects", e, expected);
            const PRenderStreamInput& source = modifier.m_inputs[i];
            // The sign is tested before the cast, and the limit is the number of input buffers. An
            // input with m_source of 0 or more is not tested here.
            if (source.m_source < 0 && (source.m_stream < 0 || uint32_t(source.m_stream) >= ni))
                return Refuse(reason, "modifier %u's input source names input buffer %u", k, uint32_t(source.m_stream));
        }
        for (uint32_t o = 0; o < code.m_outputCount; ++o) {
            // The subtraction wraps in 8 bits, so one comparison sorts out all cases. With 3
            // inputs and 2 outputs, index 4 gives output 1, index 255 gives 252 and index 1 gives
            // 254; the last two are not below 2 and count as outputs that are not kept.
            const uint32_t out = uint8_t(record.m_inputOutputIndices[code.m_inputCount + o] - ni);
            if (out >= no) continue;  // not kept
            const uint32_t expected = GetModifierSlotElementSize(code.m_modifier->m_outputSlots[o].m_dataType);
            if (sizes[ni + out].m_elementSize != expected)
                return Refuse(reason, "output buffer %u's element size is not the %u bytes its writer gives", out,
                              expected);
        }
    }
    // The mesh's load check measures source data and block strides by the network's own lists,
    // while the slot checks above used the packet's sizes. Equal sizes make both sets of checks
    // speak of the same bytes.
    for (uint32_t b = 0; b < ni; ++b)
        if (sizes[b].m_elementSize != m_inputs[b].m_elementSize)
            return Refuse(reason, "input buffer %u's element size differs from the packet's", b);
    for (uint32_t b = 0; b < no; ++b)
        if (sizes[ni + b].m_elementSize != m_outputs[b].m_elementSize)
            return Refuse(reason, "output buffer %u's element size differs from the packet's", b);
    return PE_NOERR;
}

namespace {

// A packet object of the cluster: a pointer into another object, or into the
// middle of a packet, would hand the checks bytes that are no packet.
bool IsPacketOf(PCluster* cluster, const PModifierNetworkInfoPacket* packet) {
    // Compares addresses only and does not read the packet, so it can be called on a pointer that
    // is still unproven. A missing cluster counts as no match.
    if (!cluster || !packet) return false;
    for (PInstanceList* l = cluster->firstInstanceList(); l; l = cluster->nextInstanceList(l)) {
        // The descriptor must be the packet class itself; lists of other classes are skipped
        // without looking at their objects.
        if (l->m_classDescriptor != GetTypeDescriptor<PModifierNetworkInfoPacket>()) continue;
        for (uint32_t i = 0; i < l->m_count; ++i)
            if (l->objectAtIndex(i) == packet) return true;
    }
    return false;
}

// Codes are the program's own objects, which a file names: a code word of a
// loaded packet must hold one of them. Anything else (bytes no fix-up filled,
// a link to an object of a cluster) would be called through as a code.
bool IsRegisteredCode(const PModifier* word) {
    // Walks the linked registry of modifier codes and compares addresses. The word itself is not
    // dereferenced, so any bit pattern can be passed in.
    for (const PNamedSemantic<PModifier>* node = PModifier::Registry().m_head; node; node = node->m_next)
        if (static_cast<const PModifier*>(node) == word) return true;
    return false;
}

// RegisterModifierNetworkClasses() installs this as the load check of the packet class. validate()
// calls methods on the code words, so they must be known codes by then. A list that is null or has
// no storage passes, having nothing to check.
PResult CheckLoadedPacketCodes(PInstanceList* list) {
    if (list == nullptr || list->m_storage == nullptr) return PE_NOERR;
    // The end of the list's block is its objects plus the extra bytes after them. For 2 objects of
    // 32 bytes and 200 extra bytes it lies 264 bytes from the start; the product is taken in 64
    // bits so that a large count cannot wrap.
    const uint8_t* storageEnd = static_cast<const uint8_t*>(list->m_storage) +
                                uint64_t(list->m_count) * list->m_classDescriptor->m_size + list->m_extraBytes;
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const auto* packet = static_cast<const PModifierNetworkInfoPacket*>(list->objectAtIndex(i));
        if (!packet) continue;
        const uint64_t room = uint64_t(storageEnd - reinterpret_cast<const uint8_t*>(packet));
        const uint32_t c = packet->m_modifierCodeCount;
        // Tests that the 32 bytes before the records and 48 bytes for each code record fit before
        // any record is read: 3 records need 32 + 144 = 176 bytes. The 64-bit product keeps a huge
        // count from wrapping to a small size.
        if (32 + 48 * uint64_t(c) > room) {
            PrintTTY(PTTY_ERROR, "Modifier network info packet %u refused: its %u code records run past its block\n",
                     unsigned(i), unsigned(c));
            return PE_CORRUPT;
        }
        const PModifierNetworkInfoPacket::ModifierCode* codes = packet->codes();
        for (uint32_t k = 0; k < c; ++k) {
            const PModifier* code = codes[k].m_modifier;
            // A null word passes here and is refused by validate(), which can name the record in
            // its reason.
            if (code && !IsRegisteredCode(code)) {
                PrintTTY(PTTY_ERROR,
                         "Modifier network info packet %u refused: code record %u names no modifier code of the "
                         "program\n",
                         unsigned(i), unsigned(k));
                return PE_CORRUPT;
            }
        }
    }
    return PE_NOERR;
}

}  // namespace

PResult PModifierNetwork::AfterLoad(PInstanceList* list) {
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const auto* network = static_cast<const PModifierNetwork*>(list->objectAtIndex(i));
        if (!network) continue;
        // Must come before validate(), which reads the counts and records behind the pointer. A
        // null packet is let through on purpose, because validate() reports it with its own
        // message.
        if (network->m_infoPacket && !IsPacketOf(list->m_cluster, network->m_infoPacket)) {
            PrintTTY(PTTY_ERROR, "Modifier network %u refused: its info packet is no packet of its cluster\n",
                     unsigned(i));
            return PE_CORRUPT;
        }
        // The size matches the limit that Refuse() gives to snprintf; the two must change
        // together.
        char reason[160];
        if (network->validate(reason) != PE_NOERR) {
            PrintTTY(PTTY_ERROR, "Modifier network %u refused: %s\n", unsigned(i), reason);
            return PE_CORRUPT;
        }
    }
    return PE_NOERR;
}

// The list may be shorter than the network's list of modifiers, as AfterLoad() allows, so an index
// past its end means that the modifier has no user data.
PBase* PModifierNetworkInstance::getModifierUserData(uint32_t index) const {
    return index < m_modifierUserData.getCount() ? m_modifierUserData[index] : nullptr;
}

namespace {

// The class of the cluster's list whose objects hold the address; null when none does.
PClassDescriptor* ClassHolding(const PCluster* cluster, const void* object) {
    // The list's range may also cover extra bytes after the objects, so the offset is compared
    // with the objects' part alone. With 3 objects of 32 bytes, offsets 0 to 95 give the class and
    // 96 gives null. Without a list the offset is 0 and is not used.
    const PInstanceList* l = cluster->listHoldingRange(object, 1);
    const uint64_t at = l ? uint64_t(static_cast<const uint8_t*>(object) - static_cast<const uint8_t*>(l->m_storage)) : 0;
    return l && at < uint64_t(l->m_count) * l->m_classDescriptor->m_size ? l->m_classDescriptor : nullptr;
}

}  // namespace

PResult PModifierNetworkInstance::AfterLoad(PInstanceList* list) {
    // The class is looked up by name and may be unknown. In that case weights stays null, and any
    // user data object that is not null is refused below.
    PClassDescriptor* weights = PType::FindType("PMorphModifierWeightsUserDataObject")
                                    ? PType::FindType("PMorphModifierWeightsUserDataObject")->asClassDescriptor()
                                    : nullptr;
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const auto* instance = static_cast<const PModifierNetworkInstance*>(list->objectAtIndex(i));
        if (!instance) continue;
        const PModifierNetwork* network = instance->m_modifierNetwork;
        const char* problem = nullptr;
        if (!network) {
            // This case comes first because the next two read the network's modifier list and
            // state size.
            problem = "it has no network";
        } else if (instance->m_modifierUserData.getCount() > network->m_modifiers.getCount()) {
            problem = "it has more user data objects than its network has modifiers";
        } else if (uint64_t(instance->m_persistentState.getCount()) * 16 < network->m_totalPersistentStateSize) {
            // The state array counts units of 16 bytes: 4 units hold 64 bytes, enough for a
            // network that needs 64 but not for one that needs 65. The product is taken in 64
            // bits.
            problem = "its persistent state is smaller than its network needs";
        } else {
            // The morph codes read their user data as weights.
            for (uint32_t k = 0; k < instance->m_modifierUserData.getCount() && !problem; ++k) {
                // A null entry is accepted and means no user data for that modifier. The class
                // comes from the cluster's list that holds the address, so the object's own
                // content is not consulted.
                const PBase* user = instance->m_modifierUserData[k];
                if (user && (!weights || ClassHolding(list->m_cluster, user) == nullptr ||
                             !ClassHolding(list->m_cluster, user)->isTypeOf(weights)))
                    problem = "a user data object is not a morph weights object of its cluster";
            }
        }
        if (problem) {
            PrintTTY(PTTY_ERROR, "Modifier network instance %u refused: %s\n", unsigned(i), problem);
            return PE_CORRUPT;
        }
    }
    return PE_NOERR;
}

// Must run before a cluster with these classes is loaded.
void RegisterModifierNetworkClasses() {
    RegisterClasses(
        {GetTypeDescriptor<PRenderStreamInput>(), GetTypeDescriptor<PModifierNetworkBuffer>(),
         GetTypeDescriptor<PModifierAndInputs>(), GetTypeDescriptor<PModifierNetworkInfoPacket_ModifierCode>(),
         GetTypeDescriptor<PModifierNetworkInfoPacket_ModifierInstance>(),
         GetTypeDescriptor<PModifierNetworkInfoPacket_Buffer>(), GetTypeDescriptor<PModifierNetworkInfoPacket>(),
         GetTypeDescriptor<PModifierNetwork>(), GetTypeDescriptor<PRenderStream>(),
         GetTypeDescriptor<PModifierNetworkInstanceInput>(), GetTypeDescriptor<PModifierNetworkInstancePacketInput>(),
         GetTypeDescriptor<PModifierNetworkInstance>()});
    // Without this registration the code words of a loaded packet would reach validate()
    // unchecked, and it would call through them.
    PSerialization::PBinary::RegisterLoadCheck(GetTypeDescriptor<PModifierNetworkInfoPacket>(), CheckLoadedPacketCodes);
}

}  // namespace Zodiv::PDynamicGeometry
