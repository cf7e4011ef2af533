#pragma once
// Fuzz targets print nothing of the engine's reports: each corrupt input
// would otherwise write its reason to the standard error stream.
#include "ZodivPrint.h"

namespace fuzzsupport {

inline void SilenceEngineOutput() {
    struct Silent : Zodiv::PTTYCallback {
        void print(uint32_t, const char*) override {}
    };
    static Silent s_silent;
    *Zodiv::PTTYCallback::GetCurrent() = &s_silent;
}

}  // namespace fuzzsupport
