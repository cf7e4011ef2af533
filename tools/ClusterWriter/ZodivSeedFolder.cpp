/*
 * Writes named byte buffers into a folder and counts the failures, going on after one so that a
 * single run reports the rest too before the status is returned.
 */
#include "ZodivSeedFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace zodivtools {

int WriteSeedFolder(const char* tool, const char* folder, const SeedFiles& files, size_t expected) {
    const std::filesystem::path path = folder;
    std::error_code error;
    // The error code keeps this from throwing; a folder that could not be made shows up below as
    // files that do not open.
    std::filesystem::create_directories(path, error);
    int failures = 0;
    if (files.empty() || (expected != 0 && files.size() != expected)) {
        std::fprintf(stderr, "%s: %zu samples of %zu made\n", tool, files.size(), expected);
        ++failures;
    }
    for (const auto& [name, bytes] : files) {
        std::ofstream out(path / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (bytes.empty() || !out) {
            std::fprintf(stderr, "%s: %s not written\n", tool, name.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace zodivtools
