#pragma once
// Particle objects into clusters: state-object blocks and process headers
// (header classes with their trailing objects), emitters with their
// operations and state blocks, emitter instances and budget blocks. Named
// types (element, operation and render data types) are stored by name.
#include <cstdint>
#include <vector>

#include "Particle/ZodivParticleElements.h"
#include "ZodivClusterWriter.h"

namespace zodivtools {

// The block's header, then its objects and entries as the header's children;
// its list. A header claiming `claimed` more bytes of objects than it carries,
// a first entry stored with the offset `firstOffset` (when not 0), or `gap`
// bytes between the objects and the entries (counted with the objects), makes
// a spoilt block for loader tests.
Zodiv::PResult AddStateObjects(PClusterWriter& writer, const Zodiv::PParticle::PStateObjects& block,
                               uint32_t* list, uint32_t claimed = 0, uint32_t firstOffset = 0, uint32_t gap = 0);

// A process header followed by its update and emission operation records; its list.
Zodiv::PResult AddProcessHeader(PClusterWriter& writer, const Zodiv::PParticle::PParticleProcessHeader& header,
                                uint32_t* list);

struct PEmitterSource {
    struct Stream {
        const char* m_type;  // render data type
        uint32_t m_offset;   // 0 opens a new data block
        uint8_t m_dataType;
    };
    struct Operation {
        const char* m_type;  // named type; null for none
        int8_t m_index;
    };
    uint32_t m_meshList = 0;  // the PMesh drawn
    std::vector<Stream> m_streams;
    uint32_t m_elementCount = 0;  // vertices the segment holds at most
    uint32_t m_extraSegmentStreams = 0;  // loader tests: the segment claims streams past the list
    uint32_t m_particleSystemSize = 0;
    uint32_t m_emissionRate = 200;
    std::vector<const char*> m_elements;  // element types
    std::vector<Operation> m_emissions, m_updates, m_geomGens;
    uint32_t m_vertsOutPerIn = 0;
    // State-block lists; -1 for none.
    int32_t m_emissionState = -1, m_updateState = -1, m_geomGenState = -1;
};

// The emitter with one dynamic segment; its list.
Zodiv::PResult AddEmitter(PClusterWriter& writer, const PEmitterSource& source, uint32_t* list);

// An instance of the emitter in emitterList drawn with the mesh in meshList,
// with its own state blocks (lists, -1 for none); its list. The drawn mesh
// instance is tied to it when it is initialised after loading.
Zodiv::PResult AddEmitterInstance(PClusterWriter& writer, uint32_t emitterList, uint32_t meshList,
                                  uint32_t emissionRate, int32_t emissionState, int32_t updateState,
                                  uint32_t* list);

// A budget block with the element layout (type by name, offset), the stride
// and alignment, and one portion per instance list (its size); its list. The
// block and its instances name each other; for loader tests a spoilt block
// may leave out either side of that link.
struct PBudgetSource {
    enum class Links { Both, PortionsOnly, InstancesOnly };
    std::vector<std::pair<const char*, uint32_t>> m_elements;
    uint32_t m_stride = 0, m_alignment = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_portions;  // instance list, portion size
    Links m_links = Links::Both;
    // Portions name their instances through imports of ids the cluster
    // itself publishes (id prefix, then the portion's number); null: directly.
    const char* m_importedIds = nullptr;
};
Zodiv::PResult AddBudgetBlock(PClusterWriter& writer, const PBudgetSource& source, uint32_t* list);

}  // namespace zodivtools
