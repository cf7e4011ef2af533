// avsc: compiles the text form of an event script into a compiled script.
//   avsc <source> <output>
#include <cstdio>
#include <string>

#include "AvsScriptCompiler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: avsc <source> <output>\n");
        return 2;
    }
    std::string error;
    if (!avstools::CompileScriptFile(argv[1], argv[2], &error)) {
        std::fprintf(stderr, "avsc: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
