// libFuzzer's hook for the structure-aware mutation (ClusterMutator.h):
// cluster files, or (with FUZZ_EMBEDDED_CLUSTERS) the clusters inside a package.
#include <cstddef>
#include <cstdint>

#include "ClusterMutator.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
#ifdef FUZZ_EMBEDDED_CLUSTERS
    return fuzzsupport::MutateEmbeddedClusters(data, size, maxSize, seed, LLVMFuzzerMutate);
#else
    return fuzzsupport::MutateClusterFile(data, size, maxSize, seed, LLVMFuzzerMutate);
#endif
}
