// Jobs of modifier networks: sized and prepared while a draw is recorded,
// executed on the render thread in batches that fit one scratch buffer.
#include <cstring>

#include "DynamicGeometry/ZodivModifierNetwork.h"
#include "ZodivMemory.h"
#include "ZodivPreprocessRingBuffer.h"

namespace Zodiv::PDynamicGeometry {

namespace {

// Rounds up to a multiple of 16: 0 stays 0, 1 gives 16, 40 gives 48.
uint32_t Round16(uint64_t x) { return uint32_t((x + 15) & ~uint64_t(15)); }

// The parameter area of modifier i for this draw (header included).
uint64_t ParameterAreaSize(const PModifier* code, PModifierDrawContext* context) {
    if (!code) return 0;
    if (code->m_parameterWithHeaderFunction) {
        // A throwaway header gives the function somewhere to write while it is asked for a size;
        // the parameter pointer is null and just the returned size is used.
        alignas(16) uint8_t header[16];
        return 16 + uint64_t(Round16(code->m_parameterWithHeaderFunction(nullptr, context, header, 0)));
    }
    if (code->m_parameterFunction) return Round16(code->m_parameterFunction(nullptr, context));
    return 0;
}

}  // namespace

// Walks the modifiers as prepareJob does and must count the same bytes, since prepareJob fills the
// block without checking its size. Returns 0 when the offsets would not fit. With a 96-byte
// header, one modifier with 40 bytes of parameters and two outputs, the result is 96 + 48 + 16 =
// 160.
uint32_t PModifierNetwork::getJobDataSize(PModifierDrawContext* context) const {
    context->m_network = this;
    const uint32_t instances = m_modifiers.getCount();
    uint64_t total = ModifierJobHeaderSize(instances);
    for (uint32_t i = 0; i < instances; ++i) {
        context->m_modifierIndex = i;
        total += ParameterAreaSize(m_modifiers[i].m_modifier, context);
    }
    // Parameter offsets and the output list's offset are 16-bit.
    if (total > 0xFFFF) return 0;
    // The output list, 8 bytes per output, is added after the check because just its start has to
    // fit 16 bits.
    return uint32_t(total + 8ull * m_outputs.getCount());
}

// Needs a block of at least getJobDataSize bytes. Inputs, element count, output pointers and
// completion word are left null or zero for the caller to fill; a job run as it stands executes no
// modifier.
void PModifierNetwork::prepareJob(PModifierNetworkJob* job, PModifierDrawContext* context) const {
    job->m_infoPacket = m_infoPacket;
    job->m_packetSize = m_infoPacket ? uint16_t(m_infoPacket->m_size) : 0;
    job->m_networkInputs = nullptr;
    job->m_inputListSize = 0;
    job->m_elementsToProcess = 0;
    job->m_unused0 = job->m_unused1 = 0;
    job->m_completionWord = nullptr;
    job->m_completionValue = 0;
    PModifierNetworkInstance* instance = context->m_networkInstance;
    job->m_persistentStateBase = instance ? instance->m_persistentState.getData() : nullptr;
    job->m_persistentStateSize = instance ? uint16_t(m_totalPersistentStateSize) : 0;
    // This word lies 8 bytes ahead of the job's data, outside the bytes that getJobDataSize
    // counts.
    job->m_busyFlagAddress = reinterpret_cast<uint32_t*>(job->data() - 8);

    context->m_network = this;
    uint8_t* const d = job->data();
    const uint32_t instances = m_modifiers.getCount();
    uint32_t offset = ModifierJobHeaderSize(instances);
    uint16_t* offsets = job->m_parameterBlockOffsets;
    for (uint32_t i = 0; i < instances; ++i) {
        // Stored before the null check, so a modifier without code gets an offset too, equal to
        // that of the next entry.
        offsets[i] = uint16_t(offset);
        context->m_modifierIndex = i;
        const PModifier* code = m_modifiers[i].m_modifier;
        if (!code) continue;
        if (code->m_parameterWithHeaderFunction) {
            // The header goes at the offset and the parameters 16 bytes behind it. From offset 96,
            // a returned size of 20 moves on to 96 + 16 + 32 = 144.
            offset += 16 + Round16(code->m_parameterWithHeaderFunction(d + offset + 16, context, d + offset, 0));
        } else if (code->m_parameterFunction) {
            offset += Round16(code->m_parameterFunction(d + offset, context));
        }
    }
    // Offsets start at byte 64 of the header, 2 bytes each; unused slots get 0xFFFF. With 3
    // modifiers and an 80-byte header, slots 3 to 7 are filled.
    for (uint32_t i = instances; 64 + 2 * i < ModifierJobHeaderSize(instances); ++i) offsets[i] = 0xFFFF;
    job->m_outputListOffset = uint16_t(offset);
    std::memset(d + offset, 0, 8ull * m_outputs.getCount());
}

// Inputs are read in place; outputs are built in scratch and copied out after each batch. An
// output with a null destination stays in scratch, where later modifiers can read it.
PModifierNetworkJob* ExecuteModifierNetworkJob(PModifierNetworkJob* job) {
    const PModifierNetworkInfoPacket* packet = job->m_infoPacket;
    uint8_t* const d = job->data();
    if (packet && job->m_elementsToProcess != 0) {
        const uint32_t ni = packet->m_inputCount, no = packet->m_outputCount;
        const PModifierNetworkInfoPacket::Buffer* sizes = packet->buffers();
        uint8_t** destinations = job->outputList();
        // Per buffer: the current pointer of this batch and, for outputs, the
        // working area in scratch and where the results go.
        const uint8_t* readPosition[256];
        // Inputs come first, then outputs at ni + k, so both together must number at most 256.
        uint8_t* current[256];
        uint8_t* area[256];
        uint8_t* destination[256];
        // Bytes per element: t for outputs that stay in scratch, e for inputs and copied outputs.
        // Inputs of 12 and 4 bytes, a copied output of 12 and a kept one of 8 give e = 28 and t =
        // 8.
        uint32_t e = 0, t = 0, inputBytes = 0;
        for (uint32_t b = 0; b < ni; ++b) inputBytes += sizes[b].m_elementSize;
        e = inputBytes;
        for (uint32_t k = 0; k < no; ++k) {
            destination[k] = destinations[k];
            (destination[k] ? e : t) += sizes[ni + k].m_elementSize;
        }
        const uint32_t batch = ModifierBatchSize(t, e);
        uint8_t* scratch = batch != 0 ? static_cast<uint8_t*>(AllocateAlignedMemory(PMODIFIER_SCRATCH_BYTES, 16)) : nullptr;
        if (scratch == nullptr) {
            // Refused: the draw shows zeroes rather than last frame's bytes.
            for (uint32_t k = 0; k < no; ++k)
                if (destination[k]) std::memset(destination[k], 0, uint64_t(job->m_elementsToProcess) * sizes[ni + k].m_elementSize);
        } else {
            // Scratch holds kept outputs, then room for inputs, then copied outputs. With the
            // sizes above and a batch of 100, these start at bytes 0, 800 and 2400 and end at
            // 3600.
            uint64_t at = 0;
            for (uint32_t k = 0; k < no; ++k)
                if (!destination[k]) area[ni + k] = scratch + at, at += uint64_t(batch) * sizes[ni + k].m_elementSize;
            at += uint64_t(batch) * inputBytes;  // reserved by the sizing rule
            for (uint32_t k = 0; k < no; ++k)
                if (destination[k]) area[ni + k] = scratch + at, at += uint64_t(batch) * sizes[ni + k].m_elementSize;
            for (uint32_t b = 0; b < ni; ++b) readPosition[b] = job->m_networkInputs ? job->m_networkInputs[b] : nullptr;

            const PModifierNetworkInfoPacket::ModifierCode* codes = packet->codes();
            const PModifierNetworkInfoPacket::ModifierInstance* records = packet->instances();
            const uint8_t* inputs[PModifierNetworkInfoPacket::ModifierInstance::MAX_BUFFERS];
            uint8_t* outputs[PModifierNetworkInfoPacket::ModifierInstance::MAX_BUFFERS];
            PModifierStateArgs state;
            for (uint32_t remaining = job->m_elementsToProcess; remaining != 0;) {
                const uint32_t n = remaining < batch ? remaining : batch;
                for (uint32_t b = 0; b < ni; ++b) {
                    current[b] = const_cast<uint8_t*>(readPosition[b]);
                    if (readPosition[b]) readPosition[b] += uint64_t(n) * sizes[b].m_elementSize;
                }
                // Outputs restart at the same scratch area in each batch, so a modifier can carry
                // values to the next batch only through its persistent state.
                for (uint32_t k = 0; k < no; ++k) current[ni + k] = area[ni + k];
                state.m_reserved = 0;
                for (uint32_t j = 0; j < packet->m_modifierInstanceCount; ++j) {
                    const PModifierNetworkInfoPacket::ModifierInstance& record = records[j];
                    const PModifierNetworkInfoPacket::ModifierCode& code = codes[record.m_codeIndex];
                    for (uint32_t i = 0; i < code.m_inputCount; ++i) inputs[i] = current[record.m_inputOutputIndices[i]];
                    for (uint32_t o = 0; o < code.m_outputCount; ++o) {
                        // Output indices also count from the first input. With ni = 3 and four
                        // outputs, index 5 gives k = 2; index 1 wraps to 254 and yields null.
                        const uint32_t k = uint8_t(record.m_inputOutputIndices[code.m_inputCount + o] - ni);
                        outputs[o] = k < no ? current[ni + k] : nullptr;
                    }
                    state.m_state = job->m_persistentStateBase
                                        ? static_cast<uint8_t*>(job->m_persistentStateBase) + record.m_persistentStateOffset
                                        : nullptr;
                    // prepareJob stored the offsets in the order of m_modifiers, so the packet's
                    // records must have that same order.
                    code.m_modifier->m_executeFunction(d + job->m_parameterBlockOffsets[j], n, inputs, outputs, &state);
                }
                for (uint32_t k = 0; k < no; ++k) {
                    if (!destination[k]) continue;
                    const uint64_t bytes = uint64_t(n) * sizes[ni + k].m_elementSize;
                    std::memcpy(destination[k], area[ni + k], bytes);
                    destination[k] += bytes;
                }
                remaining -= n;
            }
            FreeMemory(scratch);
        }
    }
    // The release store follows the copies, so a thread that reads the value with acquire also
    // sees the results. It runs even when no modifier did, so a waiter is not left hanging.
    if (job->m_completionWord) __atomic_store_n(job->m_completionWord, job->m_completionValue, __ATOMIC_RELEASE);
    return job;
}

}  // namespace Zodiv::PDynamicGeometry
