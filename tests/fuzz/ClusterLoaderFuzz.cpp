// Fuzz target of the cluster loader.
#include <cstddef>
#include <cstdint>

#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "ZodivType.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = [] {
        Zodiv::RegisterBasicTypes();
        static Zodiv::PSerialization::PUtilitySerialization s_module;
        s_module.initialize();
        return true;
    }();
    (void)s_started;
    if (size > 0xFFFFFFFFu) return 0;
    Zodiv::PCluster cluster;
    Zodiv::PSerialization::PStreamReaderMemory stream(data, uint32_t(size));
    Zodiv::PSerialization::PBinary::LoadCluster(stream, cluster);
    stream.close();
    return 0;
}
