// Writing dynamic-geometry objects: arrays of records become lists of their
// own that the arrays point at; codes and render data types are stored by name.
#include "ZodivDynamicGeometryWriter.h"

#include <cstring>

#include "DynamicGeometry/ZodivModifierCodes.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PDynamicGeometry;

namespace {

// Buffers of the list, written by value with their types stored by name.
PResult AddBuffers(PClusterWriter& writer, uint32_t networkList, const char* member,
                   const PArray<PModifierNetworkBuffer, 8>& buffers) {
    const uint32_t count = buffers.getCount();
    if (count == 0) return PE_NOERR;
    std::vector<PModifierNetworkBuffer> copies(buffers.begin(), buffers.end());
    for (PModifierNetworkBuffer& copy : copies) copy.m_type = nullptr;
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PModifierNetworkBuffer>(), copies.data(), count);
    for (uint32_t b = 0; b < count; ++b) {
        if (!buffers[b].m_type) continue;
        if (PResult r = writer.addUserFixupPointer(list, b, "m_type", buffers[b].m_type); r != PE_NOERR) return r;
    }
    return writer.addPointer(networkList, 0, member, list, 0, 0, count);
}

}  // namespace

PResult AddModifierNetwork(PClusterWriter& writer, const PCompiledModifierNetwork& compiled, uint32_t* networkList) {
    const PModifierNetwork& source = compiled.network();
    const PModifierNetworkInfoPacket* packet = compiled.packet();
    if (!packet) return PE_INVALID;
    // The packet: its header, then the records as its children.
    PModifierNetworkInfoPacket header;
    std::memcpy(static_cast<void*>(&header), packet, sizeof(header));
    const uint32_t packetList = writer.addInstanceList(GetTypeDescriptor<PModifierNetworkInfoPacket>(), &header, 1);
    const uint32_t c = packet->m_modifierCodeCount, instances = packet->m_modifierInstanceCount;
    std::vector<uint8_t> trailing(reinterpret_cast<const uint8_t*>(packet) + 32,
                                  reinterpret_cast<const uint8_t*>(packet) + compiled.packetSize());
    for (uint32_t k = 0; k < c; ++k) std::memset(trailing.data() + 48 * k, 0, 8);  // stored by name
    std::vector<PClusterWriter::Child> children;
    if (c) children.push_back({GetTypeDescriptor<PModifierNetworkInfoPacket_ModifierCode>(), 0, c});
    if (instances) children.push_back({GetTypeDescriptor<PModifierNetworkInfoPacket_ModifierInstance>(), 0, instances});
    if (packet->getBufferCount())
        children.push_back({GetTypeDescriptor<PModifierNetworkInfoPacket_Buffer>(), 0, packet->getBufferCount()});
    PResult result = writer.setHeaderChildren(packetList, trailing.data(), uint32_t(trailing.size()), children);
    for (uint32_t k = 0; k < c && result == PE_NOERR; ++k)
        result = writer.addUserFixupPointerAtOffset(packetList, 0, 32 + 48 * k, GetModifierDescriptor(),
                                                    packet->codes()[k].m_modifier);
    if (result != PE_NOERR) return result;

    // The network, its arrays as lists of their own.
    PModifierNetwork network;
    network.m_totalOutputElementSize = source.m_totalOutputElementSize;
    network.m_totalInputCount = source.m_totalInputCount;
    network.m_streamingStrategy = source.m_streamingStrategy;
    network.m_totalPersistentStateSize = source.m_totalPersistentStateSize;
    network.m_totalStateBlockSize = source.m_totalStateBlockSize;
    network.m_isCompiled = source.m_isCompiled;
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PModifierNetwork>(), &network, 1);
    result = writer.addPointer(list, 0, "m_infoPacket", packetList, 0);
    const uint32_t count = source.m_modifiers.getCount();
    if (result == PE_NOERR && count) {
        std::vector<PModifierAndInputs> modifiers(count);
        for (uint32_t k = 0; k < count; ++k) {
            modifiers[k].m_persistentStateOffset = source.m_modifiers[k].m_persistentStateOffset;
            modifiers[k].m_stateBlockOffset = source.m_modifiers[k].m_stateBlockOffset;
        }
        const uint32_t modifierList = writer.addInstanceList(GetTypeDescriptor<PModifierAndInputs>(), modifiers.data(), count);
        result = writer.addPointer(list, 0, "m_modifiers", modifierList, 0, 0, count);
        for (uint32_t k = 0; k < count && result == PE_NOERR; ++k) {
            const PModifierAndInputs& modifier = source.m_modifiers[k];
            if (modifier.m_modifier) result = writer.addUserFixupPointer(modifierList, k, "m_modifier", modifier.m_modifier);
            const uint32_t inputs = modifier.m_inputs.getCount();
            if (result != PE_NOERR || inputs == 0) continue;
            std::vector<PRenderStreamInput> sources(modifier.m_inputs.begin(), modifier.m_inputs.end());
            const uint32_t sourceList = writer.addInstanceList(GetTypeDescriptor<PRenderStreamInput>(), sources.data(), inputs);
            result = writer.addPointer(modifierList, k, "m_inputs", sourceList, 0, 0, inputs);
        }
    }
    if (result == PE_NOERR) result = AddBuffers(writer, list, "m_inputs", source.m_inputs);
    if (result == PE_NOERR) result = AddBuffers(writer, list, "m_outputs", source.m_outputs);
    if (result == PE_NOERR && networkList) *networkList = list;
    return result;
}

PResult AddModifierNetworkInstance(PClusterWriter& writer, uint32_t networkList, const PCompiledModifierNetwork& network,
                                   const std::vector<std::vector<float>>& weights, uint32_t* instanceList) {
    PModifierNetworkInstance instance;
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PModifierNetworkInstance>(), &instance, 1);
    PResult result = writer.addPointer(list, 0, "m_modifierNetwork", networkList, 0);
    const uint32_t count = uint32_t(weights.size());
    if (result == PE_NOERR && count) {
        result = writer.addPointerArray(list, 0, "m_modifierUserData", count);
        for (uint32_t k = 0; k < count && result == PE_NOERR; ++k) {
            if (weights[k].empty()) continue;
            PMorphModifierWeightsUserDataObject user;
            const uint32_t userList = writer.addInstanceList(GetTypeDescriptor<PMorphModifierWeightsUserDataObject>(), &user, 1);
            result = writer.addArray(userList, 0, "m_weights", weights[k].data(), uint32_t(4 * weights[k].size()),
                                     uint32_t(weights[k].size()));
            if (result == PE_NOERR) result = writer.addPointer(list, 0, "m_modifierUserData", userList, 0, 0, k);
        }
    }
    const uint32_t words = (network.network().m_totalPersistentStateSize + 15) / 16;
    if (result == PE_NOERR && words) {
        std::vector<PQWord> state(words, PQWord{0, 0});
        result = writer.addArray(list, 0, "m_persistentState", state.data(), 16 * words, words);
    }
    if (result == PE_NOERR && instanceList) *instanceList = list;
    return result;
}

}  // namespace zodivtools
