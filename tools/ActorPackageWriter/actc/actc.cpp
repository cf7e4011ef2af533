// actc: compiles the text form of an actor's action data into "ACT_BIN".
//   actc <source> <output>
// The text form is described in ActionDataCompiler.h; the sample actors'
// sources lie in tools/ActorPackageWriter/samples.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ActionDataCompiler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: actc <source> <output>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "actc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!CompileActionData(text.str(), &bytes, &error)) {
        std::fprintf(stderr, "actc: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "actc: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("actc: wrote %s (%zu bytes)\n", argv[2], bytes.size());
    return 0;
}
