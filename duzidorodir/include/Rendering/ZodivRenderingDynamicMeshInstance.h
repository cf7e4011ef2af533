#pragma once
// Dynamic mesh instances: the per-instance side of a dynamic mesh, whose
// vertices are made at draw time. While a draw of one of its segments is
// recorded the instance tells how many bytes of preprocess data the draw
// needs and writes them into a block of the preprocess ring, which the render
// thread hands to the dynamic mesh when it plays the draw.
//
// Attach points tie a world matrix to one pose matrix of a mesh instance.
#include <cstdint>

#include "ZodivReflect.h"

namespace Zodiv {
class PWorldMatrix;
}
namespace Zodiv::PGeometry {
class PDynamicMesh;
}

namespace Zodiv::PRendering {

class PMeshInstance;
struct PMeshDrawContext;

class PDynamicMeshInstance : public PBase {
    ZODIV_CLASS(PDynamicMeshInstance);

public:
    explicit PDynamicMeshInstance(PGeometry::PDynamicMesh* mesh) : m_dynamicMesh(mesh) {}
    virtual ~PDynamicMeshInstance() = default;
    PDynamicMeshInstance(const PDynamicMeshInstance&) = delete;
    PDynamicMeshInstance& operator=(const PDynamicMeshInstance&) = delete;

    // Preprocess bytes the draw of the context's segment needs; 0 for none.
    virtual uint32_t getPreprocessSize(const PMeshDrawContext& context);
    // Writes that data into a block of that size.
    virtual void writePreprocessData(void* block, const PMeshDrawContext& context);

    // Returns once no recorded draw of the instance is pending, looking every millisecond.
    void waitForPendingDraws() const;

    PGeometry::PDynamicMesh* m_dynamicMesh;
    int32_t m_useCount = 0;  // recorded draws not yet played
};

class PMeshInstanceAttachPoint : public PBase {
    ZODIV_CLASS(PMeshInstanceAttachPoint);

public:
    PMeshInstanceAttachPoint(PWorldMatrix* destination, PMeshInstance* source, uint32_t index)
        : m_destination(destination), m_source(source), m_sourceMatrixIndex(index) {}

    PWorldMatrix* getDestination() const { return m_destination; }
    PMeshInstance* getSource(uint32_t* index) const {
        if (index) *index = m_sourceMatrixIndex;
        return m_source;
    }
    void setDestination(PWorldMatrix* destination) { m_destination = destination; }
    // The index is stored as given, even beyond the source's pose. 0.
    PResult setSource(PMeshInstance* source, uint32_t index) {
        m_source = source;
        m_sourceMatrixIndex = index;
        return PE_NOERR;
    }

    PWorldMatrix* m_destination;
    PMeshInstance* m_source;
    uint32_t m_sourceMatrixIndex;
};

// Member registration of both classes (the rendering module's start).
void RegisterDynamicMeshInstanceClasses();

}  // namespace Zodiv::PRendering
