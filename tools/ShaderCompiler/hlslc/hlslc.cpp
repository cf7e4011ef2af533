// hlslc: compiles one entry point of an HLSL source at build time.
//   hlslc <source.hlsl> <entry> <profile> <output.spv>
//   hlslc <source.hlsl> <entry> <profile> <output.cpp> <namespace> <symbol>
// The first form writes the bytecode, the second a C++ byte array of it.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "ZodivShaderCompiler.h"

int main(int argc, char** argv) {
    if (argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: hlslc source entry profile output.spv | output.cpp namespace symbol\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "hlslc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream source;
    source << in.rdbuf();
    std::vector<uint8_t> code;
    std::string errors;
    if (!zodivtools::CompileShader(source.str(), argv[1], argv[2], argv[3], &code, &errors)) {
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
