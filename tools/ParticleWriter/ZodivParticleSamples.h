#pragma once
// The sample clusters of particles: a mesh, the three state blocks of the
// engine's own simulation, a process header, an emitter naming the
// simulation's types, an instance with its own states, and a budget block
// holding it. The types must be registered (RegisterParticleSimulationTypes).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ZodivResult.h"

namespace zodivtools {

// Spoilt forms: a count or size in a header that claims more than is stored,
// a state object entry whose offset lies outside its block, a budget block
// naming an instance that does not name it back (the instance's list comes
// first), an instance naming a block that holds no portion of it, an
// emitter segment claiming streams past its list, an emitter segment whose
// first stream lies inside a data block, a state object block whose entries
// start off their alignment, an emitter claiming fewer vertices per particle
// than its generator writes. And two forms whose block names its instance
// through an import of the cluster's own published instance: sound, and with
// the instance not naming the block. And a cluster with no block whose
// instance names through an import the block another cluster publishes as
// "particles#block" (refused at the finish: blocks and their instances go
// together).
enum class PParticleSpoilt {
    None,
    ProcessHeaderCount,
    StateObjectsSize,
    StateObjectsOffset,
    BudgetPortionsOnly,
    BudgetInstancesOnly,
    EmitterStreamsPastList,
    EmitterFirstStreamInsideBlock,
    StateObjectEntriesMisaligned,
    EmitterVerticesPerParticle,
    BudgetPortionImportsInstance,
    BudgetPortionImportsInstanceOnly,
    InstanceImportsBlock
};

Zodiv::PResult WriteParticleCluster(std::vector<uint8_t>& file, bool otherByteOrder = false,
                                    PParticleSpoilt spoilt = PParticleSpoilt::None);

// The sample in both byte orders, and in both byte orders the block with an
// entry outside it, the two budget blocks with half their links and the two
// spoilt emitter segments, each with a file name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ParticleSampleFiles();

}  // namespace zodivtools
