// Fuzz target of the cluster loader. With clang it is a libFuzzer target;
// otherwise a driver that loads every file named on its command line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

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

#ifndef ZODIV_LIBFUZZER
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::FILE* file = std::fopen(argv[i], "rb");
        if (!file) continue;
        std::vector<uint8_t> bytes;
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
}
#endif
