// Writing dynamic-geometry objects: arrays of records become lists of their
// own that the arrays point at; codes and render data types are stored by name.
#include "ZodivDynamicGeometryWriter.h"

#include <cstring>

#include "DynamicGeometry/ZodivModifierCodes.h"
#include "DynamicGeometry/ZodivModifierNetworkDynamicMesh.h"
#include "Geometry/Base/ZodivGeometryDynamicDataBlock.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Rendering/ZodivRenderingDynamicMeshInstance.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PDynamicGeometry;

namespace {

// Buffers of the list, written by value with their types stored by name.
PResult AddBuffers(PClusterWriter& writer, uint32_t networkList, const char* member,
                   const PArray<PModifierNetworkBuffer, 8>& buffers) {
    // An empty array gets no list, and the member keeps the value it was written with.
    const uint32_t count = buffers.getCount();
    if (count == 0) return PE_NOERR;
    std::vector<PModifierNetworkBuffer> copies(buffers.begin(), buffers.end());
    // The type is an address in this process and would mean nothing in a file, so the copy drops
    // it and the loop below stores it by name. The names are read from the original buffers, not
    // from the cleared copies.
    for (PModifierNetworkBuffer& copy : copies) copy.m_type = nullptr;
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PModifierNetworkBuffer>(), copies.data(), count);
    for (uint32_t b = 0; b < count; ++b) {
        if (!buffers[b].m_type) continue;
        if (PResult r = writer.addUserFixupPointer(list, b, "m_type", buffers[b].m_type); r != PE_NOERR) return r;
    }
    return writer.addPointer(networkList, 0, member, list, 0, 0, count);
}

}  // namespace

// Adds the info packet first and the network after it, since the network points at the packet.
// Lists already added stay in the writer when a later step fails, and networkList is set on
// success alone.
PResult AddModifierNetwork(PClusterWriter& writer, const PCompiledModifierNetwork& compiled, uint32_t* networkList) {
    const PModifierNetwork& source = compiled.network();
    const PModifierNetworkInfoPacket* packet = compiled.packet();
    if (!packet) return PE_INVALID;
    // The packet: its header, then the records as its children.
    PModifierNetworkInfoPacket header;
    // Copies just the fixed header; the records that follow it in memory are handed over
    // separately as children.
    std::memcpy(static_cast<void*>(&header), packet, sizeof(header));
    const uint32_t packetList = writer.addInstanceList(GetTypeDescriptor<PModifierNetworkInfoPacket>(), &header, 1);
    const uint32_t c = packet->m_modifierCodeCount, instances = packet->m_modifierInstanceCount;
    // The records start 32 bytes into the packet: codes of 48 bytes, then instances of 32, then
    // buffers. With one code and one instance, the instance is at 0 in this copy's terms plus 48,
    // and the buffers begin at 80.
    std::vector<uint8_t> trailing(reinterpret_cast<const uint8_t*>(packet) + 32,
                                  reinterpret_cast<const uint8_t*>(packet) + compiled.packetSize());
    // Clears the modifier address that opens each code record, so that no address of this process
    // reaches the file.
    for (uint32_t k = 0; k < c; ++k) std::memset(trailing.data() + 48 * k, 0, 8);  // stored by name
    // The children must be listed in the order their records have in the trailing bytes; a kind
    // with no records is left out.
    std::vector<PClusterWriter::Child> children;
    if (c) children.push_back({GetTypeDescriptor<PModifierNetworkInfoPacket_ModifierCode>(), 0, c});
    if (instances) children.push_back({GetTypeDescriptor<PModifierNetworkInfoPacket_ModifierInstance>(), 0, instances});
    if (packet->getBufferCount())
        children.push_back({GetTypeDescriptor<PModifierNetworkInfoPacket_Buffer>(), 0, packet->getBufferCount()});
    // This has to come before the fixups below, which refer to places inside the trailing records.
    PResult result = writer.setHeaderChildren(packetList, trailing.data(), uint32_t(trailing.size()), children);
    // Offsets count from the start of the packet, header included, unlike those in the trailing
    // copy: code 0 is at 32 and code 1 at 80.
    for (uint32_t k = 0; k < c && result == PE_NOERR; ++k)
        result = writer.addUserFixupPointerAtOffset(packetList, 0, 32 + 48 * k, GetModifierDescriptor(),
                                                    packet->codes()[k].m_modifier);
    if (result != PE_NOERR) return result;

    // The network, its arrays as lists of their own.
    PModifierNetwork network;
    // Fields are copied one by one into a fresh network. Its arrays and packet pointer stay unset,
    // because those of the source refer to memory of the compiled network; the pointers added
    // below take their place.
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
        // The records carry only the two offsets by value. The modifier itself is stored by name
        // and the inputs as a pointer to a further list, both added after the records have a list
        // to belong to.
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
            // Covers two cases: after a failure the loop condition ends the loop, and a modifier
            // without inputs simply needs no source list.
            if (result != PE_NOERR || inputs == 0) continue;
            std::vector<PRenderStreamInput> sources(modifier.m_inputs.begin(), modifier.m_inputs.end());
            // One source list per modifier, so its inputs begin at entry 0 of that list.
            const uint32_t sourceList = writer.addInstanceList(GetTypeDescriptor<PRenderStreamInput>(), sources.data(), inputs);
            result = writer.addPointer(modifierList, k, "m_inputs", sourceList, 0, 0, inputs);
        }
    }
    if (result == PE_NOERR) result = AddBuffers(writer, list, "m_inputs", source.m_inputs);
    if (result == PE_NOERR) result = AddBuffers(writer, list, "m_outputs", source.m_outputs);
    if (result == PE_NOERR && networkList) *networkList = list;
    return result;
}

// Adds one instance that points at the network and holds its user data and state. Entry k of
// weights belongs to modifier k. With no entries at all, as for the skinned strips, no user data
// array is made.
PResult AddModifierNetworkInstance(PClusterWriter& writer, uint32_t networkList, const PCompiledModifierNetwork& network,
                                   const std::vector<std::vector<float>>& weights, uint32_t* instanceList) {
    PModifierNetworkInstance instance;
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PModifierNetworkInstance>(), &instance, 1);
    PResult result = writer.addPointer(list, 0, "m_modifierNetwork", networkList, 0);
    const uint32_t count = uint32_t(weights.size());
    if (result == PE_NOERR && count) {
        // The pointer array is made at its full size first, and the loop then fills single entries
        // of it.
        result = writer.addPointerArray(list, 0, "m_modifierUserData", count);
        for (uint32_t k = 0; k < count && result == PE_NOERR; ++k) {
            // A modifier without weights keeps its place in the array but gets no object, so later
            // entries still line up with their modifiers.
            if (weights[k].empty()) continue;
            PMorphModifierWeightsUserDataObject user;
            const uint32_t userList = writer.addInstanceList(GetTypeDescriptor<PMorphModifierWeightsUserDataObject>(), &user, 1);
            // The size is in bytes, the count in floats: the weights {0.5, 0.5} are 8 bytes and 2
            // elements.
            result = writer.addArray(userList, 0, "m_weights", weights[k].data(), uint32_t(4 * weights[k].size()),
                                     uint32_t(weights[k].size()));
            // The last argument is k, the entry of the pointer array to fill, where the calls for
            // plain arrays pass an element count.
            if (result == PE_NOERR) result = writer.addPointer(list, 0, "m_modifierUserData", userList, 0, 0, k);
        }
    }
    // State is held in 16-byte units, rounded up: 20 bytes take (20 + 15) / 16 = 2 units, or 32
    // bytes, and 0 bytes take none, so that no array is written.
    const uint32_t words = (network.network().m_totalPersistentStateSize + 15) / 16;
    if (result == PE_NOERR && words) {
        // The state starts out as zeros.
        std::vector<PQWord> state(words, PQWord{0, 0});
        result = writer.addArray(list, 0, "m_persistentState", state.data(), 16 * words, words);
    }
    if (result == PE_NOERR && instanceList) *instanceList = list;
    return result;
}

// Works in two passes. The first flattens the streams, outputs and input data of the segments into
// arrays shared by the whole mesh, with start indices per segment; the second writes those arrays
// as lists and links them. The source must stay unchanged meanwhile, as the gathered entries point
// into it.
PResult AddNetworkMesh(PClusterWriter& writer, const PNetworkMeshSource& source, uint32_t* meshList) {
    using PGeometry::PDynamicMesh;
    PModifierNetworkDynamicMesh mesh;
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PModifierNetworkDynamicMesh>(), &mesh, 1);
    PResult result = writer.addPointer(list, 0, "m_mesh", source.m_meshList, 0);
    const uint32_t segmentCount = uint32_t(source.m_segments.size());
    std::vector<PGeometry::PVertexStream> streams;
    std::vector<const char*> streamTypes;
    std::vector<PDynamicMesh::PDynamicSegmentDesc> descs(segmentCount);
    std::vector<PModifierNetworkDynamicMeshSegment> segments(segmentCount);
    std::vector<int32_t> outputs;
    std::vector<PGeometry::PDynamicDataBlock> data;
    std::vector<const std::vector<uint8_t>*> bytes;
    for (uint32_t s = 0; s < segmentCount; ++s) {
        const PNetworkMeshSource::Segment& in = source.m_segments[s];
        // Taken before this segment's streams are appended, so it is the index of its first one:
        // after a segment with two streams, the next starts at 2.
        descs[s].m_startStreamIndex = uint32_t(streams.size());
        descs[s].m_streamCount = uint32_t(in.m_streams.size());
        descs[s].m_elementCount = in.m_elementCount;
        descs[s].m_indexCount = in.m_indexCount;
        for (const PNetworkMeshSource::Stream& stream : in.m_streams) {
            PGeometry::PVertexStream record;
            record.m_offset = stream.m_offset;
            record.m_type = stream.m_dataType;
            streams.push_back(record);
            // Kept in step with streams: entry i here names the type of stream i.
            streamTypes.push_back(stream.m_type);
        }
        // A segment without a network keeps its description and streams, but adds no inputs or
        // outputs and leaves its start indices at their defaults.
        if (!in.m_network) continue;
        // Both starts are read before anything is appended. If two segments have two inputs and
        // one output each, the second gets input start 2 and output start 1.
        segments[s].m_segmentInputGroupStart = uint32_t(data.size());
        segments[s].m_segmentOutputGroupStart = uint32_t(outputs.size());
        outputs.insert(outputs.end(), in.m_outputs.begin(), in.m_outputs.end());
        const PModifierNetwork& network = in.m_network->network();
        for (uint32_t b = 0; b < in.m_inputs.size(); ++b) {
            PGeometry::PDynamicDataBlock block;
            // The stride is the element size the network declares for the input at this position,
            // such as 12 for positions. Data beyond the network's inputs gets stride 0 instead of
            // a read past the array.
            block.m_stride = b < network.m_inputs.getCount() ? network.m_inputs[b].m_elementSize : 0;
            block.m_elementCount = in.m_elementCount;
            data.push_back(block);
            // Remembers where the bytes are without copying them; entry i belongs to data block i.
            bytes.push_back(&in.m_inputs[b]);
        }
    }
    if (result == PE_NOERR && !streams.empty()) {
        const uint32_t streamList =
            writer.addInstanceList(GetTypeDescriptor<PGeometry::PVertexStream>(), streams.data(), uint32_t(streams.size()));
        // The render data type is stored by name, as an address from this process could not be.
        for (uint32_t i = 0; i < streams.size() && result == PE_NOERR; ++i)
            result = writer.addUserFixupPointer(streamList, i, "m_renderDataType",
                                                PGeometry::GetRenderDataTypeObject(streamTypes[i]));
        if (result == PE_NOERR) result = writer.addPointer(list, 0, "m_dynamicStreams", streamList, 0, 0, uint32_t(streams.size()));
    }
    if (result == PE_NOERR && segmentCount) {
        const uint32_t descList =
            writer.addInstanceList(GetTypeDescriptor<PDynamicMesh::PDynamicSegmentDesc>(), descs.data(), segmentCount);
        result = writer.addPointer(list, 0, "m_segments", descList, 0, 0, segmentCount);
        // Descriptions and network inputs are two lists of the same length, both indexed by the
        // segment's number.
        const uint32_t segmentList =
            writer.addInstanceList(GetTypeDescriptor<PModifierNetworkDynamicMeshSegment>(), segments.data(), segmentCount);
        if (result == PE_NOERR) result = writer.addPointer(list, 0, "m_segmentInputs", segmentList, 0, 0, segmentCount);
        // Segments without a network keep an unset pointer, matching the ones skipped while
        // gathering.
        for (uint32_t s = 0; s < segmentCount && result == PE_NOERR; ++s)
            if (source.m_segments[s].m_network)
                result = writer.addPointer(segmentList, s, "m_modifierNetwork", source.m_segments[s].m_networkList, 0);
    }
    // These are 32-bit output numbers, hence 4 bytes for each; a segment finds its own through its
    // output start.
    if (result == PE_NOERR && !outputs.empty())
        result = writer.addArray(list, 0, "m_modifierNetworkOutputs", outputs.data(), uint32_t(4 * outputs.size()),
                                 uint32_t(outputs.size()));
    if (result == PE_NOERR && !data.empty()) {
        // The inputs' data: one data block each, its bytes in the list's array
        // area, where the input pointers point (8-aligned, as the writer places them).
        const uint32_t count = uint32_t(data.size());
        const uint32_t dataList = writer.addInstanceList(GetTypeDescriptor<PGeometry::PDynamicDataBlock>(), data.data(), count);
        std::vector<PRenderStream> renderStreams(count);
        const uint32_t streamList = writer.addInstanceList(GetTypeDescriptor<PRenderStream>(), renderStreams.data(), count);
        // An input is reachable in two ways, and both arrays have one entry per input in the same
        // order: a render stream that leads to the data block, and a direct pointer to the bytes.
        result = writer.addPointer(list, 0, "m_modifierNetworkInputRenderStreams", streamList, 0, 0, count);
        if (result == PE_NOERR) result = writer.addPointerArray(list, 0, "m_modifierNetworkInputs", count);
        // Tracks where the writer puts each array within dataList's array area. Inputs of 12, 20
        // and 8 bytes land at 0, 16 and 40. This holds only while these are the list's sole arrays
        // and are added in this order; another array in between would shift the data away from the
        // pointers.
        uint32_t offset = 0;
        for (uint32_t i = 0; i < count && result == PE_NOERR; ++i) {
            // Rounds up to a multiple of 8: 36 becomes 40, and 16 stays 16.
            offset = (offset + 7) & ~7u;
            const std::vector<uint8_t>& in = *bytes[i];
            // The data is passed as single bytes, so size and element count are equal.
            result = writer.addArray(dataList, i, "m_data", in.data(), uint32_t(in.size()), uint32_t(in.size()));
            if (result == PE_NOERR)
                result = writer.addPointer(list, 0, "m_modifierNetworkInputs", dataList, i, offset, i);
            // Render stream i refers to data block i itself, not to an offset in the array area.
            if (result == PE_NOERR) result = writer.addPointer(streamList, i, "m_dataBlock", dataList, i);
            offset += uint32_t(in.size());
        }
    }
    if (result == PE_NOERR && meshList) *meshList = list;
    return result;
}

// Entry s of networkInstanceLists is the list number of the network instance for segment s, and a
// negative entry means that segment has none. The position is kept either way, so entries stay
// lined up with segments.
PResult AddNetworkMeshInstance(PClusterWriter& writer, uint32_t meshList, const std::vector<int32_t>& networkInstanceLists,
                               uint32_t* instanceList) {
    // Built without a mesh; the pointer added below supplies it.
    PRendering::PModifierNetworkDynamicMeshInstance instance(nullptr);
    const uint32_t list =
        writer.addInstanceList(GetTypeDescriptor<PRendering::PModifierNetworkDynamicMeshInstance>(), &instance, 1);
    PResult result = writer.addPointer(list, 0, "m_dynamicMesh", meshList, 0);
    const uint32_t count = uint32_t(networkInstanceLists.size());
    // With no entries the pointer array is not made and the loop below does nothing.
    if (result == PE_NOERR && count) result = writer.addPointerArray(list, 0, "m_modifierNetworkInstances", count);
    for (uint32_t s = 0; s < count && result == PE_NOERR; ++s)
        if (networkInstanceLists[s] >= 0)
            result = writer.addPointer(list, 0, "m_modifierNetworkInstances", uint32_t(networkInstanceLists[s]), 0, 0, s);
    if (result == PE_NOERR && instanceList) *instanceList = list;
    return result;
}

// Ties a mesh instance to a world matrix. The point is built with both ends null, and the two
// pointers added here fill them in: the matrix as destination, the mesh instance as source. Just
// the index is stored by value.
PResult AddAttachPoint(PClusterWriter& writer, uint32_t worldMatrixList, uint32_t worldMatrix, uint32_t meshInstanceList,
                       uint32_t meshInstance, uint32_t index, uint32_t* list) {
    PRendering::PMeshInstanceAttachPoint point(nullptr, nullptr, index);
    const uint32_t pointList = writer.addInstanceList(GetTypeDescriptor<PRendering::PMeshInstanceAttachPoint>(), &point, 1);
    PResult result = writer.addPointer(pointList, 0, "m_destination", worldMatrixList, worldMatrix);
    if (result == PE_NOERR) result = writer.addPointer(pointList, 0, "m_source", meshInstanceList, meshInstance);
    // The list number is handed out only when both pointers were added, and a caller that does not
    // need it may pass null.
    if (result == PE_NOERR && list) *list = pointList;
    return result;
}

}  // namespace zodivtools
