// Budget blocks: portions join and leave in order; before portions move in
// memory the block waits until the instances concerned have no draw pending.
#include "Particle/ZodivParticleBudget.h"

#include <new>

#include "Particle/ZodivEmitterInstance.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivLoadedLinks.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "ZodivClassRegistration.h"
#include "ZodivMemory.h"
#include "ZodivPrint.h"

namespace Zodiv::PParticle {

// A portion and its instance name each other, and only the block's own
// operations join and part them: scripts read those links but never write them.
ZODIV_CONCRETE_CLASS(PEmitterInstancePortion, PBase) {
    ZODIV_MEMBER(m_emitterInstance, PCLASSMEMBER_POINTER | PCLASSMEMBER_READ_ONLY);
    // Where the portion lies in the pool and how much of it is used: the pool's alone.
    ZODIV_MEMBER(m_portionStart, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_portionSize, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_portionPopulation, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PParticleBudgetBlock, PBase) {
    ZODIV_MEMBER(m_emitterInstancePortions, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_particleElements);
    ZODIV_MEMBER(m_currentBufferIndex);
    ZODIV_MEMBER(m_state);
}

namespace {

PResult RefuseMembership(const char* what) {
    PrintTTY(PTTY_ERROR, "Budget membership of the cluster does not hold together: %s\n", what);
    return PE_CORRUPT;
}

// A cluster refused at its finish is torn down with its objects alive: every
// budget link of it is cut first, so that no block or instance reaches
// another on the way out (nor an object of another cluster).
void CutBudgetLinks(PCluster* cluster) {
    PClassDescriptor* blockClass = GetTypeDescriptor<PParticleBudgetBlock>();
    PClassDescriptor* instanceClass = GetTypeDescriptor<PEmitterInstance>();
    for (PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list)) {
        const bool blocks = list->m_classDescriptor->isTypeOf(blockClass);
        if (!list->m_objectsLive || (!blocks && !list->m_classDescriptor->isTypeOf(instanceClass))) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            PBase* base = static_cast<PBase*>(list->objectAtIndex(i));
            if (!base) continue;
            if (!blocks) {
                static_cast<PEmitterInstance*>(base)->m_budgetBlock = nullptr;
                continue;
            }
            for (PEmitterInstancePortion& portion : static_cast<PParticleBudgetBlock*>(base)->m_emitterInstancePortions)
                portion.m_emitterInstance = nullptr;
        }
    }
}

template <bool finish>
PResult Refuse(PCluster* cluster, const char* what) {
    if (finish) CutBudgetLinks(cluster);
    return RefuseMembership(what);
}

// Teardown goes list by list, and a block and its members reach each other
// through their links on the way: a loaded block must name exactly the
// instances that name it back, each once, all of its own cluster (the two go
// together). At load a link an import fills is not there yet (its slot holds
// the import's chain): it is left to the same check at the finish, once the
// imports are resolved; a refusal there cuts the links before teardown.
enum PWhen : bool { AT_LOAD = false, AT_FINISH = true };

template <PWhen when>
PResult CheckBudgetBlocks(PInstanceList* list) {
    using PSerialization::PBinary::ClassOfLinkedObject;
    PCluster* cluster = list->m_cluster;
    const PSerialization::PBinary::PLinkedChains imported(when == AT_LOAD ? cluster : nullptr,
                                                          GetTypeDescriptor<PEmitterInstance>());
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const auto* block = PSerialization::PBinary::LoadedObject<PParticleBudgetBlock>(list, i);
        if (!block) continue;
        const PArray<PEmitterInstancePortion, 8>& portions = block->m_emitterInstancePortions;
        for (uint32_t k = 0; k < portions.getCount(); ++k) {
            if (imported.leaves(&portions[k].m_emitterInstance)) continue;
            const PEmitterInstance* instance = portions[k].m_emitterInstance;
            if (!instance) continue;
            if (when == AT_FINISH && !ClassOfLinkedObject(cluster, instance, GetTypeDescriptor<PEmitterInstance>()))
                return Refuse<when>(cluster, "a portion names an instance of another cluster");
            if (instance->m_budgetBlock != block)
                return Refuse<when>(cluster, "a portion names an instance that does not name its block");
            for (uint32_t j = 0; j < k; ++j)
                if (portions[j].m_emitterInstance == instance)
                    return Refuse<when>(cluster, "an instance holds two portions of one block");
        }
    }
    return PE_NOERR;
}

template <PWhen when>
PResult CheckEmitterInstances(PInstanceList* list) {
    using PSerialization::PBinary::ClassOfLinkedObject;
    PCluster* cluster = list->m_cluster;
    const PSerialization::PBinary::PLinkedChains imported(when == AT_LOAD ? cluster : nullptr,
                                                          GetTypeDescriptor<PParticleBudgetBlock>());
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const auto* instance = PSerialization::PBinary::LoadedObject<PEmitterInstance>(list, i);
        if (!instance) continue;
        if (imported.leaves(&instance->m_budgetBlock) || !instance->m_budgetBlock) continue;
        PParticleBudgetBlock* block = instance->m_budgetBlock;
        if (when == AT_FINISH && !ClassOfLinkedObject(cluster, block, GetTypeDescriptor<PParticleBudgetBlock>()))
            return Refuse<when>(cluster, "an instance names a block of another cluster");
        if (block->findPortion(instance)) continue;
        // Its portion may be one an import fills: the finish tells.
        bool waiting = false;
        for (const PEmitterInstancePortion& portion : block->m_emitterInstancePortions)
            waiting = waiting || imported.leaves(&portion.m_emitterInstance);
        if (!waiting) return Refuse<when>(cluster, "an instance names a block that holds no portion of it");
    }
    return PE_NOERR;
}

}  // namespace

void RegisterParticleBudgetClasses() {
    RegisterClasses({GetTypeDescriptor<PEmitterInstancePortion>(), GetTypeDescriptor<PParticleBudgetBlock>()});
    using namespace PSerialization::PBinary;
    RegisterLoadCheck(GetTypeDescriptor<PParticleBudgetBlock>(), CheckBudgetBlocks<AT_LOAD>);
    RegisterLoadCheck(GetTypeDescriptor<PEmitterInstance>(), CheckEmitterInstances<AT_LOAD>);
    RegisterFinishCheck(GetTypeDescriptor<PParticleBudgetBlock>(), CheckBudgetBlocks<AT_FINISH>);
    RegisterFinishCheck(GetTypeDescriptor<PEmitterInstance>(), CheckEmitterInstances<AT_FINISH>);
}

PParticleBudgetBlock::~PParticleBudgetBlock() {
    // Only an instance that names this block is let go: a refused cluster goes
    // with links its checks did not accept.
    for (PEmitterInstancePortion& portion : m_emitterInstancePortions)
        if (portion.m_emitterInstance && portion.m_emitterInstance->m_budgetBlock == this)
            portion.m_emitterInstance->m_budgetBlock = nullptr;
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
