// The sample clusters of network-driven meshes.
#include "ZodivDynamicGeometrySamples.h"

#include <cstring>

#include "ZodivDynamicGeometryWriter.h"
#include "ZodivMeshWriter.h"

namespace zodivtools {

using namespace Zodiv;

namespace {

// Copies the values' memory as it stands, in the host's byte order: the 12 floats of a quad become
// 48 bytes.
template <class T>
std::vector<uint8_t> Bytes(const std::vector<T>& values) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
    return std::vector<uint8_t>(bytes, bytes + values.size() * sizeof(T));
}

// A unit square at z = 0, three floats per corner: top left, top right, bottom left, bottom right.
// QuadCorners(-2) spans x from -2 to -1 and y from 1 to 2.
std::vector<float> QuadCorners(float x0) { return {x0, 2, 0, x0 + 1, 2, 0, x0, 1, 0, x0 + 1, 1, 0}; }

// The mesh, the network, its instance (with weights), the network mesh of one
// segment and its instance.
PResult WriteNetworkMesh(const PMeshSource& drawn, const char* networkText, const std::vector<std::vector<float>>& weights,
                         PNetworkMeshSource::Segment segment, std::vector<uint8_t>& file, bool otherByteOrder) {
    // Each step runs only while result is still PE_NOERR, so the first failure passes through to
    // the end and is returned. The order matters: a list's number has to be known before a later
    // object can point at it.
    PMeshClusterWriter writer(otherByteOrder);
    uint32_t meshList = 0, networkList = 0, instanceList = 0, dynamicList = 0;
    PResult result = writer.addMesh(drawn, &meshList);
    PModifierNetworkSource source;
    if (result == PE_NOERR && !ParseModifierNetwork(networkText, &source, nullptr)) result = PE_INVALID;
    PCompiledModifierNetwork network;
    if (result == PE_NOERR) result = network.compile(source);
    if (result == PE_NOERR) result = AddModifierNetwork(writer.writer(), network, &networkList);
    if (result == PE_NOERR) result = AddModifierNetworkInstance(writer.writer(), networkList, network, weights, &instanceList);
    PNetworkMeshSource mesh;
    mesh.m_meshList = meshList;
    segment.m_networkList = networkList;
    // The segment keeps just the address. The compiled network is a local that lives until the
    // return, so it outlasts AddNetworkMesh, which reads element sizes through it.
    segment.m_network = &network;
    mesh.m_segments.push_back(segment);
    if (result == PE_NOERR) result = AddNetworkMesh(writer.writer(), mesh, &dynamicList);
    if (result == PE_NOERR)
        result = AddNetworkMeshInstance(writer.writer(), dynamicList, {int32_t(instanceList)}, nullptr);
    if (result == PE_NOERR) result = writer.write(file);
    return result;
}

}  // namespace

// Builds a quad with two position targets, one at x = -2 and one at x = 1, and one modifier that
// reads both. The weights a and b become the user data of that modifier, the first and only entry
// of the weights list.
PResult WriteMorphQuadCluster(std::vector<uint8_t>& file, bool otherByteOrder, float a, float b) {
    // The drawn mesh: the quad's indices and normals (its positions are the first target's).
    PMeshSource quad;
    quad.m_segments.resize(1);
    const std::vector<float> left = QuadCorners(-2), right = QuadCorners(1);
    for (uint32_t v = 0; v < 4; ++v) {
        PMeshSource::Vertex vertex = {};
        // Corner v starts at float 3 * v, and 12 bytes are its three coordinates: corner 2 is
        // floats 6 to 8.
        std::memcpy(vertex.m_position, &left[3 * v], 12);
        vertex.m_normal[2] = 1;
        quad.m_segments[0].m_vertices.push_back(vertex);
    }
    // Two triangles that share the edge between corners 1 and 2, wound the same way.
    quad.m_segments[0].m_indices = {0, 1, 2, 1, 3, 2};
    PNetworkMeshSource::Segment segment;
    segment.m_inputs = {Bytes(left), Bytes(right)};
    segment.m_outputs = {0};
    segment.m_streams = {{"Vertex", 0, 2}};
    segment.m_elementCount = 4;
    return WriteNetworkMesh(quad,
                            "input Vertex 12 info 0\ninput Vertex 12 info 1\noutput Vertex 12\n"
                            "modifier Morph23 in0 in1 -> out0\n",
                            {{a, b}}, segment, file, otherByteOrder);
}

// Builds the network text and the segment's inputs side by side from the modifier code's name.
// Both must grow in the same order, because AddNetworkMesh matches data to network inputs by
// position. A code the engine does not know makes the compile step fail, and that result is
// returned.
PResult WriteSkinnedStripCluster(const char* code, std::vector<uint8_t>& file, bool otherByteOrder,
                                 uint32_t skinBones) {
    PMeshSource strip = MakeSkinnedStrip(1.5f, 3);
    // A skin bone is two values here. Copies of the first pair are appended until there are
    // skinBones pairs: 3 pairs with skinBones 5 grow from 6 to 10 values. An empty list stays
    // empty, and a count already reached changes nothing.
    std::vector<uint16_t>& pairs = strip.m_segments[0].m_skinBones;
    while (pairs.size() >= 2 && pairs.size() < 2ull * skinBones) pairs.insert(pairs.end(), {pairs[0], pairs[1]});
    const std::vector<PMeshSource::Vertex>& vertices = strip.m_segments[0].m_vertices;
    std::vector<float> positions, normals, tangents, weights;
    std::vector<uint8_t> bones;
    for (const PMeshSource::Vertex& v : vertices) {
        positions.insert(positions.end(), v.m_position, v.m_position + 3);
        normals.insert(normals.end(), v.m_normal, v.m_normal + 3);
        tangents.insert(tangents.end(), {1.0f, 0.0f, 0.0f});
        // The mesh holds weights as bytes, the network input takes floats: 255 becomes 1.0 and 0
        // stays 0.
        for (int k = 0; k < 4; ++k) weights.push_back(float(v.m_weights[k]) / 255.0f);
        bones.insert(bones.end(), v.m_bones, v.m_bones + 4);
    }
    const std::string name = code;
    const bool world = name == "Skin" || name == "SkinVertex";
    const bool withNormals = name == "Skin" || name == "SkinLocal" || name == "SkinLocalTangent";
    const bool withTangents = name == "SkinLocalTangent";
    const char* position = world ? "WorldVertex" : "Vertex";
    const char* normal = world ? "WorldNormal" : "Normal";
    std::string text = "input SkinnableVertex 12\n";
    PNetworkMeshSource::Segment segment;
    segment.m_inputs.push_back(Bytes(positions));
    if (withNormals) {
        text += "input SkinnableNormal 12\n";
        segment.m_inputs.push_back(Bytes(normals));
    }
    if (withTangents) {
        text += "input SkinnableTangent 12\n";
        segment.m_inputs.push_back(Bytes(tangents));
    }
    // Weights and indices come last for every code: four floats (16 bytes) and four bytes per
    // vertex.
    text += "input SkinWeights 16\ninput SkinIndices 4\n";
    segment.m_inputs.push_back(Bytes(weights));
    segment.m_inputs.push_back(bones);
    text += std::string("output ") + position + " 12\n";
    segment.m_streams.push_back({position, 0, 2});
    std::string modifier = "modifier " + name + " in0";
    // The next free input number; in0 is the positions.
    uint32_t next = 1;
    std::string outputs = " -> out0";
    if (withNormals) {
        text += std::string("output ") + normal + " 12\n";
        segment.m_streams.push_back({normal, 0, 2});
        modifier += " in" + std::to_string(next++);
        outputs += " out1";
    }
    if (withTangents) {
        text += "output Tangent 12\n";
        segment.m_streams.push_back({"Tangent", 0, 2});
        modifier += " in" + std::to_string(next++);
        outputs += " out2";
    }
    // Weights and indices take the two numbers after the optional inputs. SkinVertex gives "in0
    // in1 in2 -> out0", Skin gives "in0 in1 in2 in3 -> out0 out1", and SkinLocalTangent uses in0
    // to in4 and out0 to out2.
    modifier += " in" + std::to_string(next) + " in" + std::to_string(next + 1) + outputs + "\n";
    text += modifier;
    // Streams were added in the order of the network's outputs, so stream k is fed by output k.
    for (uint32_t k = 0; k < segment.m_streams.size(); ++k) segment.m_outputs.push_back(int32_t(k));
    segment.m_elementCount = uint32_t(vertices.size());
    return WriteNetworkMesh(strip, text.c_str(), {}, segment, file, otherByteOrder);
}

// Makes six samples per byte order, the morphing quad and five skinned strips, 12 in total. One
// that fails is left out without a message; the caller notices it by comparing the number of files
// with the 12 it expects.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DynamicGeometrySampleFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const bool swapped : {false, true}) {
        const std::string order = swapped ? "_swapped" : "";
        std::vector<uint8_t> file;
        if (WriteMorphQuadCluster(file, swapped, 0.5f, 0.5f) == PE_NOERR) files.emplace_back("morph_quad" + order, file);
        for (const char* code : {"Skin", "SkinLocal", "SkinLocalTangent", "SkinVertex", "SkinVertexLocal"}) {
            file.clear();
            if (WriteSkinnedStripCluster(code, file, swapped) == PE_NOERR)
                files.emplace_back(std::string("strip_") + code + order, file);
        }
    }
    return files;
}

}  // namespace zodivtools
