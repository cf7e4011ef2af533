// Fuzz target of the cluster loader, with the sample classes registered so
// that stored layouts which differ from the program's are converted too.
#include <cstddef>
#include <cstdint>

#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClusterSamples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zodivtools::samples::StartUp();
    if (size > 0xFFFFFFFFu) return 0;
    Zodiv::PCluster cluster;
    Zodiv::PSerialization::PStreamReaderMemory stream(data, uint32_t(size));
    Zodiv::PSerialization::PBinary::LoadCluster(stream, cluster);
    stream.close();
    return 0;
}
