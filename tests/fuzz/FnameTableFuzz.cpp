// Fuzz target of file-name tables: one image parsed, then the lookups the
// game makes over the groups the seeds use.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FnameTable.h"
#include "FuzzQuiet.h"

namespace {

// Volatile, so the compiler must keep every store and with it the strlen or count behind the
// value.
volatile size_t g_sink;

// Reading up to the terminator exposes a text that has none; null is skipped.
void Text(const char* text) {
    if (text != nullptr) g_sink = std::strlen(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = [] {
        fuzzsupport::SilenceEngineOutput();
        return true;
    }();
    (void)s_started;
    // Whether parsing succeeded is not asked, so the lookups also run on whatever a refused image
    // leaves.
    FnameTable::Parse(data, size, "fuzz.fnm");
    for (const char* groupName : {"SOUND", "Text", "2D"}) {
        const NameHash group = vor::CalcNameHash(groupName);
        const int32_t entries = FnameTable::Count(groupName, nullptr, nullptr);
        // The cap of 64 bounds the time when an image declares a huge count.
        for (int32_t n = 0; n < entries && n < 64; ++n) {
            Text(FnameTable::GetPathAt(group, n));
            Text(FnameTable::GetBaseName(group, 0, vor::CalcNameHash("ACB"), n));
            Text(FnameTable::FindField(group, n, true, nullptr));
            Text(FnameTable::FindField(group, n, false, "AWB"));
        }
        for (bool types : {false, true}) {
            const int32_t unique = FnameTable::CountUnique(group, types, nullptr);
            for (int32_t n = 0; n < unique && n < 64; ++n) Text(FnameTable::GetUnique(group, n, types, nullptr));
        }
        g_sink = size_t(FnameTable::CountKey(group, true, "TextBank"));
    }
    // The table outlives the call, so it is emptied before the next input.
    FnameTable::Clear();
    return 0;
}
