// Fuzz target of particle clusters: a cluster that loads is finished, which
// refuses state blocks whose entries do not lead to their objects; then every
// state block is cloned as an emitter instance clones its states, each clone
// walked object by object, and freed, before the cluster goes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ClusterWalk.h"
#include "Engine/ZodivEngine.h"
#include "FuzzCluster.h"
#include "FuzzQuiet.h"
#include "Particle/ZodivParticleElements.h"
#include "Particle/ZodivParticleSimulation.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PParticle;

// What the simulation and the generators read of a block: each object of a
// class of PBase through its entry.
uint64_t Touch(const PStateObjects& block) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < block.getObjectCount(); ++i) {
        const PClassDescriptor* c = block.getObjectType(i);
        if (!c || !c->isTypeOf(GetTypeDescriptor<PBase>())) continue;
        const uint8_t* object = reinterpret_cast<const uint8_t*>(block.getObjectAsBase(i));
        for (uint32_t k = 0; k < c->m_size; ++k) sum += object[k];
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = [] {
        fuzzsupport::SilenceEngineOutput();
        if (InitializeEngine() != PE_NOERR || RegisterParticleSimulationTypes() != PE_NOERR) std::abort();
        return true;
    }();
    (void)s_started;
    PCluster cluster;
    if (fuzzsupport::LoadResolvedCluster(data, size, cluster) != PE_NOERR) return 0;
    fuzzsupport::WalkCluster(cluster);
    uint64_t sum = 0;
    for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l)) {
        if (l->m_classDescriptor != GetTypeDescriptor<PStateObjects>()) continue;
        for (uint32_t i = 0; i < l->m_count; ++i) {
            const auto* block = static_cast<const PStateObjects*>(static_cast<PBase*>(l->objectAtIndex(i)));
            if (!block) continue;
            sum += Touch(*block);
            PStateObjects* copy = block->clone(nullptr);
            if (copy) sum += Touch(*copy);
            PStateObjects::Free(copy);
        }
    }
    // Keeps the reads.
    volatile uint64_t kept = sum;
    (void)kept;
    return 0;
}
