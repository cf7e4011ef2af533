// Fuzz target of the cluster loader (ClusterLoaderRun.h), mutated through
// the structure-aware mutator in libFuzzer builds.
#include <cstddef>
#include <cstdint>

#include "ClusterLoaderRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::RunClusterLoader(data, size);
    return 0;
}
