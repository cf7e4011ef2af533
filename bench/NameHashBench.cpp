// NameHash beside zlib's crc32 on the same bytes: 16-byte names and 1 MiB of text.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "NameHash.h"

namespace {

std::string MakeText(size_t length) {
    std::string text(length, 'a');
    uint32_t seed = 12345;
    for (char& c : text) {
        seed = seed * 1664525u + 1013904223u;
        c = char('!' + (seed >> 24) % 94);  // printable, never NUL
    }
    return text;
}

void BM_NameHash(benchmark::State& state) {
    const std::string text = MakeText(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(vor::CalcNameHash(text.c_str()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// zlib is handed the length; NameHash finds it at the NUL.
void BM_ZlibCrc32(benchmark::State& state) {
    const std::string text = MakeText(size_t(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_NameHash)->Arg(16)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(16)->Arg(1 << 20);

}  // namespace
