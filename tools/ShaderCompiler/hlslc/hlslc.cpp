// hlslc: compiles one entry point of an HLSL source at build time.
//   hlslc <source.hlsl> <entry> <profile> <output.spv>
//   hlslc <source.hlsl> <entry> <profile> <output.cpp> <namespace> <symbol>
// The first form writes the bytecode, the second a C++ byte array of it.
// A line `#include "name"` is replaced by the named file of the source's
// folder, so that sources share their common parts.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ZodivShaderCompiler.h"

namespace {

// The text of `path` with its includes expanded; false for a file that
// cannot be read or includes nested deeper than a few levels (a cycle).
bool ReadExpanded(const std::filesystem::path& path, int depth, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in || depth > 8) {
        std::fprintf(stderr, "hlslc: cannot read %s\n", path.string().c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, 8, "#include") == 0) {
            const size_t open = line.find('"', start + 8);
            const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
            if (close == std::string::npos) {
                std::fprintf(stderr, "hlslc: %s: malformed include: %s\n", path.string().c_str(), line.c_str());
                return false;
            }
            if (!ReadExpanded(path.parent_path() / line.substr(open + 1, close - open - 1), depth + 1, text)) {
                return false;
            }
            continue;
        }
        *text += line;
        *text += '\n';
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: hlslc source entry profile output.spv | output.cpp namespace symbol\n");
        return 2;
    }
    std::string source;
    if (!ReadExpanded(argv[1], 0, &source)) return 1;
    std::vector<uint8_t> code;
    std::string errors;
    if (!zodivtools::CompileShader(source, argv[1], argv[2], argv[3], &code, &errors)) {
        std::fprintf(stderr, "hlslc: %s (%s, %s) does not compile:\n%s\n", argv[1], argv[2], argv[3], errors.c_str());
        return 1;
    }
    std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
    if (argc == 5) {
        out.write(reinterpret_cast<const char*>(code.data()), std::streamsize(code.size()));
    } else {
        out << zodivtools::EmbeddedSource(code, argv[5], argv[6]);
    }
    if (!out) {
        std::fprintf(stderr, "hlslc: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
