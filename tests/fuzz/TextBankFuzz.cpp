// Fuzz target of the text-bank reader: one bank image checked, then the
// lookups the game makes over the first groups and strings, whether or not
// the check passed (lookups must stay inside the bank on their own).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "TextBank.h"

namespace {

volatile size_t g_sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    const char* reason = nullptr;
    g_sink = CheckTextBank(data, uint32_t(size), &reason) ? 0 : std::strlen(reason);
    const TextBankView bank{data, uint32_t(size)};
    for (int32_t group = -1; group < 16; ++group) {
        for (int32_t n = -1; n < 64; ++n) g_sink = std::strlen(GetBankText(&bank, group, n));
    }
    return 0;
}
