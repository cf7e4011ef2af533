#pragma once
// Emitter instances: one running copy of an emitter in a scene, drawn
// through the mesh instance it embeds. It owns its emission and update
// state, its emission rate and its membership of a budget block, and writes
// each recorded draw's job: the camera-facing axes and the particle inputs.
#include <cstdint>

#include "Geometry/ZodivMaterialSet.h"
#include "Particle/ZodivEmitter.h"
#include "Rendering/ZodivRenderingDynamicMeshInstance.h"
#include "Rendering/ZodivRenderingMeshInstance.h"

namespace Zodiv {
class PWorldMatrix;
}
namespace Zodiv::PRendering {
class PMaterial;
}

namespace Zodiv::PParticle {

class PParticleBudgetBlock;

class alignas(16) PEmitterInstance : public PRendering::PDynamicMeshInstance {
    ZODIV_CLASS(PEmitterInstance);

public:
    static constexpr uint32_t JOB_DATA_SIZE = 56;

    // The mesh instance is made for the given mesh, or the emitter's own (which must exist).
    PEmitterInstance(PEmitter* emitter, PGeometry::PMesh* mesh);
    explicit PEmitterInstance(PEmitter* emitter);
    // Waits for pending draws, leaves its budget block, frees the owned states.
    ~PEmitterInstance() override;

    PEmitter* getEmitter() const { return static_cast<PEmitter*>(m_dynamicMesh); }

    // For an emitter drawn with a material (no instanced mesh). 0, 13.
    PResult initialiseWithMaterial(PCluster* cluster, PRendering::PMaterial* material, PWorldMatrix* world,
                                   const PEmitterInstance* source);
    // For an emitter whose particles place an instanced mesh. 0, 13.
    PResult initialiseWithMesh(PCluster* cluster, PGeometry::PMesh* mesh, PWorldMatrix* world,
                               const PEmitterInstance* source);
    // The states and emission rate of the source, or of the emitter without one.
    PResult copyStates(PCluster* cluster, const PEmitterInstance* source);
    // Clones of the given states (null gives null); owned when made without a cluster. 0, 13.
    PResult setStates(PCluster* cluster, const PStateObjects* emission, const PStateObjects* update);

    uint32_t getJobDataSize() const { return JOB_DATA_SIZE; }
    // The job of a draw: the instance's inputs and the camera's left and up
    // turned into the segment's space. 0.
    PResult prepareJob(PEmitterJobData* job, const Vectormath::Aos::Matrix4& camera,
                       const Vectormath::Aos::Matrix4& segmentWorld) const;
    uint32_t getPreprocessSize(const PRendering::PMeshDrawContext& context) override;
    void writePreprocessData(void* block, const PRendering::PMeshDrawContext& context) override;

    PWorldMatrix* getLocalToWorldMatrix() const { return m_meshInstance.m_localToWorldMatrix; }

    uint32_t m_emissionRate = 200;
    uint64_t m_generatorData = 0;
    uint32_t m_generatorValue = 0;
    const PParticleElementConfigs* m_elementConfigs = nullptr;
    uint32_t m_particleCount = 0;
    PStateObjects* m_emissionState = nullptr;
    PStateObjects* m_updateState = nullptr;
    uint8_t m_ownsEmissionState = 0;
    uint8_t m_ownsUpdateState = 0;
    bool m_inheritParentVelocity = false;
    float m_instancedMeshRadius = 0.0f;
    PRendering::PMeshInstance m_meshInstance;
    PGeometry::PMaterialSet m_materialSet;
    PRendering::PMeshInstanceBounds* m_meshInstanceBounds = nullptr;
    PParticleBudgetBlock* m_budgetBlock = nullptr;

private:
    PResult initialiseMeshInstance(PCluster* cluster, PGeometry::PMesh* mesh, PWorldMatrix* world);
};

// The largest distance of a vertex position of the mesh from the origin.
float ComputeMeshRadius(PGeometry::PMesh* mesh);

void RegisterEmitterInstanceClasses();

}  // namespace Zodiv::PParticle
