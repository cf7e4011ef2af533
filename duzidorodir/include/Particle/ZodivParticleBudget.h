#pragma once
// Particle budget blocks: a pool several emitter instances share, each
// holding one portion of it. Portions stay in joining order; an instance
// belongs to at most one block.
#include <cstdint>

#include "Particle/ZodivParticleElements.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv::PParticle {

class PEmitterInstance;

class PEmitterInstancePortion : public PBase {
    ZODIV_CLASS(PEmitterInstancePortion);

public:
    static constexpr uint32_t NOT_PLACED = 0xFFFFFFFFu;

    PEmitterInstance* m_emitterInstance = nullptr;
    uint32_t m_portionStart = 0;  // NOT_PLACED until placed in the pool
    uint32_t m_portionSize = 0;
    uint32_t m_portionPopulation = 0;
};

class PParticleBudgetBlock : public PBase {
    ZODIV_CLASS(PParticleBudgetBlock);

public:
    static constexpr uint32_t STATE_PORTIONS_CHANGED = 4;

    PParticleBudgetBlock() = default;
    PParticleBudgetBlock(const PParticleBudgetBlock&) = delete;
    PParticleBudgetBlock& operator=(const PParticleBudgetBlock&) = delete;
    // Detaches every member; waits for nothing.
    ~PParticleBudgetBlock();

    // 0 a member now (or already); 5 a member of another block; 13 out of memory.
    PResult addEmitterInstance(PEmitterInstance* instance);
    // 0, or 19 when the instance has no portion here.
    PResult removeEmitterInstance(PEmitterInstance* instance);
    // The member's portion, or null.
    PEmitterInstancePortion* findPortion(const PEmitterInstance* instance);

    PArray<PEmitterInstancePortion, 8> m_emitterInstancePortions;
    PParticleElementConfigs m_particleElements;
    uint32_t m_currentBufferIndex = 0;
    uint32_t m_state = 0;
};

void RegisterParticleBudgetClasses();

}  // namespace Zodiv::PParticle
