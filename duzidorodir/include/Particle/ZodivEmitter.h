#pragma once
// Emitters: the shared definition of a particle system, drawn as a dynamic
// mesh whose vertices its geometry generators write from one instance's
// particles while the render thread binds the draw's streams.
#include <cstdint>

#include "Geometry/ZodivDynamicMesh.h"
#include "Particle/ZodivParticleElements.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv {
class PInstanceList;
}

namespace Zodiv::PParticle {

class PParticleEmission : public PBase {
    ZODIV_CLASS(PParticleEmission);

public:
    PParticleEmissionType* m_type = nullptr;
    int8_t m_index = -1;
};

class PParticleUpdate : public PBase {
    ZODIV_CLASS(PParticleUpdate);

public:
    PParticleUpdateType* m_type = nullptr;
    int8_t m_index = -1;
};

class PParticleGeomGen : public PBase {
    ZODIV_CLASS(PParticleGeomGen);

public:
    PParticleGeomGenType* m_type = nullptr;
    int8_t m_index = -1;
};

// What a recorded draw of an instance hands to generation; follows the ring
// block's 16-byte header.
struct PEmitterJobData {
    uint64_t m_generatorData;
    const PParticleElementConfigs* m_elementConfigs;
    uint32_t m_particleCount;
    uint32_t m_generatorValue;
    float m_cameraLeft[3];
    uint32_t m_padLeft;
    float m_cameraUp[3];
    uint32_t m_padUp;
};
static_assert(sizeof(PEmitterJobData) == 56 && offsetof(PEmitterJobData, m_cameraLeft) == 24 &&
              offsetof(PEmitterJobData, m_cameraUp) == 40);

class alignas(16) PEmitter : public PGeometry::PDynamicMesh {
    ZODIV_CLASS(PEmitter);

public:
    PEmitter() = default;
    // Waits for pending draws, frees the owned state blocks.
    ~PEmitter() override;

    // Refuses (6, with a message) a loaded emitter whose segments do not lie
    // in its streams as drawing assumes, or whose vertex count per particle is
    // not its generators'.
    static PResult AfterLoad(PInstanceList* list);

    PBase* createInstance(PCluster* cluster, PRendering::PDynamicMeshInstance* instance) override;
    // Runs the generators over the job's particles; always null (nothing to wait for).
    void* generateSegment(uint32_t segment, PRendering::PDynamicMeshInstance* instance, void* job,
                          PGeometry::PDataBlock** blocks, PGeometry::PIndexDataBlockD3D11* indices) override;
    void* generateSegmentAndSignal(uint32_t segment, PRendering::PDynamicMeshInstance* instance, void* job,
                                   PGeometry::PDataBlock** blocks, PGeometry::PIndexDataBlockD3D11* indices,
                                   int32_t* counter, int32_t value) override;
    void waitForSegment(void*) override {}

    // Whether a generator writes a per-instance render data type.
    bool requiresInstancedMesh() const;
    // The most vertices any of the generators writes per particle (0 without
    // one): what a draw's write areas are measured by, and what a loaded
    // emitter's m_vertsOutPerIn must say.
    uint32_t verticesPerParticle() const;
    // The data block of the first stream of that type among the dynamic streams; 0 when none.
    uint32_t getGeneratorOutputBlock(const PParticleGeomGenType* type) const;
    // Index of the data block holding stream `stream` of the dynamic streams.
    uint32_t findStreamDataBlock(uint32_t stream) const;
    // Input offsets per slot (all bits set when missing); the mask of the slots found.
    uint32_t resolveGeneratorInputs(const PParticleGeomGenType* type, const PParticleElementConfigs* configs,
                                    uint32_t offsets[4]) const;
    // Copy of the definition; the state blocks are shared, the source keeps owning them. 13 when out of memory.
    PResult copyFrom(const PEmitter& source);
    // A script's copy by value (the reflection assigns) is copyFrom.
    PEmitter& operator=(const PEmitter& source) {
        if (this != &source) copyFrom(source);
        return *this;
    }

    PDynamicSegmentDesc m_segment;
    uint32_t m_particleSystemSize = 0;
    uint32_t m_emissionRate = 200;
    PArray<PParticleElementType*, 8> m_elements;
    PArray<PParticleEmission, 8> m_emissions;
    PArray<PParticleUpdate, 8> m_updates;
    PArray<PParticleGeomGen, 8> m_geomGens;
    uint32_t m_vertsOutPerIn = 0;
    PStateObjects* m_emissionState = nullptr;
    PStateObjects* m_updateState = nullptr;
    PStateObjects* m_geomGenState = nullptr;
    uint8_t m_ownsEmissionState = 0;
    uint8_t m_ownsUpdateState = 0;
    uint8_t m_ownsGeomGenState = 0;
};

void RegisterEmitterClasses();

}  // namespace Zodiv::PParticle
