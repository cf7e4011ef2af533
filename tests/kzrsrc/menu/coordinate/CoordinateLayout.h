#pragma once
// The dress-up suites' stand-in for the menus' script: the parts the screen
// looks for, and a wait that outlasts every test.
#include <cstdio>
#include <string>

#include "TCoordinate.h"

namespace coordinatetest {

inline std::string IdleDressupLayout() {
    std::string script = "Block\n";
    auto part = [&script](const std::string& name, const char* attributes) {
        script += "  Cg key=#" + name + " name=\"\" " + attributes + "\n";
    };
    char name[32];
    for (int32_t i = 0; i < TCoordinate::SET_NAME_GLYPHS; ++i) {
        std::snprintf(name, sizeof(name), "custom_%x", i);
        part(name, "srcw=40 srch=40");
    }
    part("base", "x=-400 y=-200");
    part("listframe", "x=300");
    part("coordinate", "x=300 y=100");
    script += "  Wait time=100000000\n";
    return script;
}

}  // namespace coordinatetest
