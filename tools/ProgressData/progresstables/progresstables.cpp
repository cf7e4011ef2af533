// progresstables: writes the sample progress catalogues under a data root.
//   progresstables <root>
#include <cstdio>
#include <string>

#include "ProgressTables.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: progresstables <root>\n");
        return 2;
    }
    std::string error;
    if (!progresstools::WriteSampleProgressFiles(argv[1], &error)) {
        std::fprintf(stderr, "progresstables: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
