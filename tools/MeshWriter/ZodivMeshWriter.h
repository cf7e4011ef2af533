#pragma once
// Meshes from simple generated geometry (a box, a sphere, a skinned strip of
// two bones) written into clusters: the mesh, its segments, one interleaved
// vertex data block per segment with its streams, the index data, the matrix
// hierarchy, the skeleton, the joint bounds and the default materials.
#include <cstdint>
#include <string>
#include <vector>

#include "ZodivClusterWriter.h"
#include "ZodivMatrix.h"

namespace Zodiv::PRendering {
class PSceneRenderPassType;
}

namespace zodivtools {

struct PMeshSource {
    struct Vertex {
        float m_position[3];
        float m_normal[3];
        float m_st[2];
        uint8_t m_bones[4];    // bone slots of the segment
        uint8_t m_weights[4];  // out of 255
    };
    struct Segment {
        std::vector<Vertex> m_vertices;
        std::vector<uint32_t> m_indices;  // triangles
        uint32_t m_materialIndex = 0;
        int32_t m_matrixIndex = -1;
        bool m_skinned = false;  // skinnable streams, bone indices and weights
        std::vector<uint16_t> m_skinBones;  // hierarchy index, skeleton index per slot
    };
    struct JointBounds {
        float m_min[3];
        uint32_t m_matrix;
        float m_size[3];
    };
    // A default material: the effect variant and parameter buffer it draws
    // with, objects of lists the caller added to writer() (-1: none) or, for
    // the variant, an import of another cluster's (index among the objects
    // of the first import list; -1: none), and the pass types it swaps
    // (stored by name; null: no remap). Writing one needs the renderer's
    // classes registered.
    struct Material {
        int32_t m_variantList = -1;
        uint32_t m_variantObject = 0;
        int32_t m_variantImport = -1;
        int32_t m_bufferList = -1;
        uint32_t m_bufferObject = 0;
        const Zodiv::PRendering::PSceneRenderPassType* m_remapFrom = nullptr;
        const Zodiv::PRendering::PSceneRenderPassType* m_remapTo = nullptr;
    };
    std::vector<Segment> m_segments;
    std::vector<std::string> m_names;  // one per hierarchy matrix
    std::vector<int32_t> m_parents;
    std::vector<Vectormath::Aos::Matrix4> m_pose;
    std::vector<Vectormath::Aos::Matrix4> m_skeleton;
    std::vector<JointBounds> m_bounds;
    std::vector<Material> m_materials;  // by a segment's material index
};

// A cube of the given half size round the origin, one segment, 24 vertices.
PMeshSource MakeBox(float halfSize);
// A flat arrow facing +z, pointing along +x from -length / 2 to length / 2:
// a shaft of a third of the width and a head of the last two-fifths.
PMeshSource MakeArrow(float length, float width);
// The same outline as a solid: a square shaft a third of the width thick and
// a four-sided head, every face flat; seen from any side but its ends.
PMeshSource MakeSolidArrow(float length, float width);
// A UV sphere; rings >= 2, sectors >= 3.
PMeshSource MakeSphere(float radius, uint32_t rings, uint32_t sectors);
// A strip along +y of `sections` quads skinned to two bones ("Root" and
// "Tip", the tip one unit up); weights blend linearly along the strip.
PMeshSource MakeSkinnedStrip(float length, uint32_t sections);

class PMeshClusterWriter {
public:
    explicit PMeshClusterWriter(bool otherByteOrder = false) : m_writer(otherByteOrder) {}

    // The mesh's lists; 5 for a source the format cannot carry. meshList
    // receives the index of the mesh's list (its one object is the mesh),
    // materialList that of its default materials' list (one object per
    // material, in order), when it has any.
    Zodiv::PResult addMesh(const PMeshSource& mesh, uint32_t* meshList = nullptr, uint32_t* materialList = nullptr);
    // The whole file, with the index and vertex data of every mesh added.
    Zodiv::PResult write(std::vector<uint8_t>& file);
    PClusterWriter& writer() { return m_writer; }

private:
    Zodiv::PResult addMaterials(uint32_t meshList, const std::vector<PMeshSource::Material>& materials,
                                uint32_t* materialList);

    PClusterWriter m_writer;
    std::vector<uint8_t> m_indexData, m_vertexData;
};

}  // namespace zodivtools
