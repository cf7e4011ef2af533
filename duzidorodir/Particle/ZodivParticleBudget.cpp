// Budget blocks: portions join and leave in order; before portions move in
// memory the block waits until the instances concerned have no draw pending.
#include "Particle/ZodivParticleBudget.h"

#include <new>

#include "Particle/ZodivEmitterInstance.h"
#include "ZodivClassRegistration.h"
#include "ZodivMemory.h"

namespace Zodiv::PParticle {

ZODIV_CONCRETE_CLASS(PEmitterInstancePortion, PBase) {
    ZODIV_MEMBER(m_emitterInstance, PCLASSMEMBER_POINTER);
    ZODIV_MEMBER(m_portionStart);
    ZODIV_MEMBER(m_portionSize);
    ZODIV_MEMBER(m_portionPopulation);
}

ZODIV_CONCRETE_CLASS(PParticleBudgetBlock, PBase) {
    ZODIV_MEMBER(m_emitterInstancePortions);
    ZODIV_MEMBER(m_particleElements);
    ZODIV_MEMBER(m_currentBufferIndex);
    ZODIV_MEMBER(m_state);
}

void RegisterParticleBudgetClasses() {
    RegisterClasses({GetTypeDescriptor<PEmitterInstancePortion>(), GetTypeDescriptor<PParticleBudgetBlock>()});
}

PParticleBudgetBlock::~PParticleBudgetBlock() {
    for (PEmitterInstancePortion& portion : m_emitterInstancePortions)
        if (portion.m_emitterInstance) portion.m_emitterInstance->m_budgetBlock = nullptr;
}

PEmitterInstancePortion* PParticleBudgetBlock::findPortion(const PEmitterInstance* instance) {
    for (PEmitterInstancePortion& portion : m_emitterInstancePortions)
        if (portion.m_emitterInstance == instance) return &portion;
    return nullptr;
}

PResult PParticleBudgetBlock::addEmitterInstance(PEmitterInstance* instance) {
    if (findPortion(instance)) return PE_NOERR;
    if (instance->m_budgetBlock) return PE_INVALID;
    const uint32_t count = m_emitterInstancePortions.getCount();
    auto* storage = static_cast<PEmitterInstancePortion*>(
        AllocateAlignedMemory(sizeof(PEmitterInstancePortion) * (size_t(count) + 1), 8));
    if (storage == nullptr) return PE_OUT_OF_MEMORY;
    for (uint32_t i = 0; i <= count; ++i) new (storage + i) PEmitterInstancePortion();
    PEmitterInstancePortion& added = storage[count];
    added.m_emitterInstance = instance;
    added.m_portionStart = PEmitterInstancePortion::NOT_PLACED;
    added.m_portionSize = instance->getEmitter() ? instance->getEmitter()->m_particleSystemSize : 0;
    added.m_portionPopulation = 0;
    for (PEmitterInstancePortion& portion : m_emitterInstancePortions)
        if (portion.m_emitterInstance) portion.m_emitterInstance->waitForPendingDraws();
    for (uint32_t i = 0; i < count; ++i) storage[i] = m_emitterInstancePortions[i];
    m_emitterInstancePortions.setArray(storage, count + 1);
    instance->m_budgetBlock = this;
    m_state |= STATE_PORTIONS_CHANGED;
    return PE_NOERR;
}

PResult PParticleBudgetBlock::removeEmitterInstance(PEmitterInstance* instance) {
    const uint32_t count = m_emitterInstancePortions.getCount();
    uint32_t at = 0;
    while (at < count && m_emitterInstancePortions[at].m_emitterInstance != instance) ++at;
    if (at == count) return PE_NOT_FOUND;
    instance->waitForPendingDraws();
    PEmitterInstancePortion* portions = m_emitterInstancePortions.getData();
    for (uint32_t i = at; i + 1 < count; ++i) portions[i] = portions[i + 1];
    if (!m_emitterInstancePortions.isOwned()) {
        m_emitterInstancePortions.m_count = (count - 1) | PARRAY_NOT_OWNED;
    } else if (count == 1) {
        m_emitterInstancePortions.setArray(nullptr, 0);
    } else {
        portions[count - 1].~PEmitterInstancePortion();
        m_emitterInstancePortions.m_count = count - 1;
    }
    instance->m_budgetBlock = nullptr;
    m_state |= STATE_PORTIONS_CHANGED;
    return PE_NOERR;
}

}  // namespace Zodiv::PParticle
