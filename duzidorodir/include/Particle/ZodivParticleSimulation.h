#pragma once
// The engine's own particle life: an emission type that emits at the
// instance's rate ("EmitAtRate"), an update type that moves particles by
// their velocity and ages them out ("MoveAndAge"), a generator of
// camera-facing quads ("CameraFacingQuads"), and a pool that holds the
// records of a budget block's portions and steps its instances.
#include <cstdint>

#include "Particle/ZodivEmitter.h"
#include "Particle/ZodivParticleBudget.h"
#include "Particle/ZodivParticleElements.h"

namespace Zodiv::PParticle {

class PEmitAtRateState : public PBase {
    ZODIV_CLASS(PEmitAtRateState);

public:
    float m_carry = 0.0f;  // fraction of a particle owed from earlier steps
    float m_position[3] = {0, 0, 0};
    float m_velocity[3] = {0, 1, 0};
    float m_spread = 0.0f;  // each velocity component varies by up to this much
    float m_lifetime = 1.0f;
    float m_size[2] = {0.25f, 0.25f};
    float m_colour[4] = {1, 1, 1, 1};
    uint32_t m_seed = 1;
};

class PMoveAndAgeState : public PBase {
    ZODIV_CLASS(PMoveAndAgeState);

public:
    float m_acceleration[3] = {0, 0, 0};
};

class PCameraFacingQuadsState : public PBase {
    ZODIV_CLASS(PCameraFacingQuadsState);

public:
    float m_scale = 1.0f;  // times each particle's size
};

class PEmitAtRate final : public PParticleEmissionType {
public:
    PEmitAtRate() : PParticleEmissionType("EmitAtRate") {}
    void emit(PParticleStepContext& step) const override;
};

class PMoveAndAge final : public PParticleUpdateType {
public:
    PMoveAndAge() : PParticleUpdateType("MoveAndAge") {}
    void update(PParticleStepContext& step) const override;
};

// Six vertices (two triangles) per particle into the block's "Vertex" stream,
// and where the block has them its "Normal" (towards the camera) and "Color".
class PCameraFacingQuads final : public PParticleGeomGenType {
public:
    static constexpr uint32_t VERTICES_PER_PARTICLE = 6;
    PCameraFacingQuads();
    void generate(const PParticleGeomGenType* type, const PEmitterJobData* job, void* dataBlock,
                  const uint32_t* offsets, PBase* state) const override;
    uint32_t verticesPerParticle() const override { return VERTICES_PER_PARTICLE; }
};

PEmitAtRate& GetEmitAtRate();
PMoveAndAge& GetMoveAndAge();
PCameraFacingQuads& GetCameraFacingQuads();

// Registers the seven element types and the three operation types by name
// (what an application does before it loads emitters naming them); 0 or the
// first refusal. Unregister takes them out again.
PResult RegisterParticleSimulationTypes();
void UnregisterParticleSimulationTypes();

// The record layout the three operations use: position, velocity and
// lifetime at 0, size at 48, colour at 64, 80 bytes per record.
PResult MakeQuadParticleLayout(PParticleElementConfigs& configs);

// The records of a budget block's portions, placed one after another in
// joining order. Stepping an instance first waits until no recorded draw of
// it is pending, so no draw reads records while they change.
class PParticlePool {
public:
    // Capacity in records; the block's element layout gives the stride.
    PParticlePool(PParticleBudgetBlock* block, uint32_t capacity);
    // Waits for the members' pending draws; they draw no particles afterwards.
    ~PParticlePool();
    PParticlePool(const PParticlePool&) = delete;
    PParticlePool& operator=(const PParticlePool&) = delete;

    bool isValid() const { return m_records != nullptr || m_capacity == 0; }
    // Places the portions anew after members joined or left, one after
    // another in joining order; their records move with them and a portion
    // that no longer fits is unplaced.
    void arrange();
    // Runs every member's emissions and updates for dt seconds and hands
    // their particles to their instances.
    void step(float dt);
    uint8_t* getRecords(const PEmitterInstancePortion& portion) const;
    uint32_t getStride() const { return m_stride; }

private:
    void publish(PEmitterInstancePortion& portion) const;
    void relocate(PEmitterInstancePortion& portion, uint32_t start);

    PParticleBudgetBlock* m_block;
    uint32_t m_capacity;
    uint32_t m_stride;
    uint8_t* m_records = nullptr;
    PParticleElementOffsets m_offsets;
};

void RegisterParticleSimulationClasses();

}  // namespace Zodiv::PParticle
