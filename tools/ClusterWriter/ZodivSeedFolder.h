// Writing a seed program's files: each named file into one folder, as a fuzz
// target's seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zodivtools {

using SeedFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Makes the folder and writes every file into it; `tool` names the program in
// its messages. The program's exit status: 0 when all were written, 1 when a
// file is empty or not written, when there are none, or when `expected` (if
// not 0) is not how many there are.
int WriteSeedFolder(const char* tool, const char* folder, const SeedFiles& files, size_t expected = 0);

}  // namespace zodivtools
