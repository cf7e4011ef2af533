// Loading a cluster of 100,000 objects of a 40-byte class: in place, written
// in the other byte order, and converting (stored with its members in another
// order); beside a memcpy of the same bytes into a fresh allocation, and into
// a buffer already written (warm), which is the limit of reading the file once.
// A second 40-byte class holds bools and an out-of-line array, the values the
// loader checks, loaded in place and in the other byte order.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClusterSamples.h"
#include "ZodivClusterWriter.h"

namespace clusterloadbench {

using namespace Zodiv;

struct PBenchRecord : PBase {
    ZODIV_CLASS(PBenchRecord);
    uint32_t m_id = 0;
    float m_x = 0, m_y = 0, m_z = 0;
    int16_t m_a = 0, m_b = 0;
    uint32_t m_flags = 0;
    double m_weight = 1.0;
    uint64_t m_key = 0;
};
static_assert(sizeof(PBenchRecord) == 40);

// The same members in another order, written under the name "PBenchRecord".
struct PBenchRecordStored : PBase {
    ZODIV_CLASS(PBenchRecordStored);
    uint64_t m_key = 0;
    double m_weight = 1.0;
    uint32_t m_flags = 0;
    int16_t m_b = 0, m_a = 0;
    float m_z = 0, m_y = 0, m_x = 0;
    uint32_t m_id = 0;
};

// Two bools and an array; one object in kWeighted holds two weights in it,
// the others none, so that the check of every object's values is seen beside
// what reading the file costs rather than behind the arrays' fix-ups.
constexpr uint32_t kWeighted = 16;
struct PBenchFlaggedRecord : PBase {
    ZODIV_CLASS(PBenchFlaggedRecord);
    uint32_t m_id = 0;
    float m_x = 0, m_y = 0, m_z = 0;
    bool m_visible = false, m_solid = false;
    int16_t m_a = 0;
    uint32_t m_flags = 0;
    PArray<float> m_weights;
};
static_assert(sizeof(PBenchFlaggedRecord) == 40);

ZODIV_CONCRETE_CLASS(PBenchRecord, PBase) {
    ZODIV_MEMBER(m_id);
    ZODIV_MEMBER(m_x);
    ZODIV_MEMBER(m_y);
    ZODIV_MEMBER(m_z);
    ZODIV_MEMBER(m_a);
    ZODIV_MEMBER(m_b);
    ZODIV_MEMBER(m_flags);
    ZODIV_MEMBER(m_weight);
    ZODIV_MEMBER(m_key);
}

ZODIV_CONCRETE_CLASS(PBenchRecordStored, PBase) {
    ZODIV_MEMBER(m_key);
    ZODIV_MEMBER(m_weight);
    ZODIV_MEMBER(m_flags);
    ZODIV_MEMBER(m_b);
    ZODIV_MEMBER(m_a);
    ZODIV_MEMBER(m_z);
    ZODIV_MEMBER(m_y);
    ZODIV_MEMBER(m_x);
    ZODIV_MEMBER(m_id);
}

ZODIV_CONCRETE_CLASS(PBenchFlaggedRecord, PBase) {
    ZODIV_MEMBER(m_id);
    ZODIV_MEMBER(m_x);
    ZODIV_MEMBER(m_y);
    ZODIV_MEMBER(m_z);
    ZODIV_MEMBER(m_visible);
    ZODIV_MEMBER(m_solid);
    ZODIV_MEMBER(m_a);
    ZODIV_MEMBER(m_flags);
    ZODIV_MEMBER(m_weights);
}

constexpr uint32_t kObjects = 100000;

// The members both record classes share.
template <class T>
void Fill(T& o, uint32_t i) {
    o.m_id = i;
    o.m_x = float(i);
    o.m_y = -float(i);
    o.m_z = 0.5f * float(i);
    o.m_a = int16_t(i);
    o.m_flags = i * 7;
}

template <class T>
std::vector<uint8_t> MakeFile(bool otherByteOrder, const char* storedName) {
    zodivtools::samples::StartUp();
    GetTypeDescriptor<PBenchRecord>()->ensureImagesBuilt();
    GetTypeDescriptor<PBenchRecordStored>()->ensureImagesBuilt();
    std::vector<T> objects(kObjects);
    for (uint32_t i = 0; i < kObjects; ++i) {
        T& o = objects[i];
        Fill(o, i);
        o.m_b = int16_t(-int(i));
        o.m_weight = 1.0 / (1.0 + i);
        o.m_key = 0x0123456789ABCDEFull ^ i;
    }
    zodivtools::PClusterWriter writer(otherByteOrder);
    writer.addInstanceList(GetTypeDescriptor<T>(), &objects[0], kObjects);
    if (storedName) writer.setStoredName(GetTypeDescriptor<T>(), storedName);
    std::vector<uint8_t> file;
    writer.write(file);
    return file;
}

std::vector<uint8_t> MakeFlaggedFile(bool otherByteOrder) {
    zodivtools::samples::StartUp();
    GetTypeDescriptor<PBenchFlaggedRecord>()->ensureImagesBuilt();
    std::vector<PBenchFlaggedRecord> objects(kObjects);
    std::vector<float> weights(2 * kObjects);
    for (uint32_t i = 0; i < kObjects; ++i) {
        PBenchFlaggedRecord& o = objects[i];
        Fill(o, i);
        o.m_visible = (i & 1) != 0;
        o.m_solid = (i & 2) != 0;
        weights[2 * i] = 1.0f / (1.0f + float(i));
        weights[2 * i + 1] = float(i);
    }
    zodivtools::PClusterWriter writer(otherByteOrder);
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PBenchFlaggedRecord>(), &objects[0], kObjects);
    for (uint32_t i = 0; i < kObjects; i += kWeighted)
        if (writer.addArray(list, i, "m_weights", &weights[2 * i], 8, 2) != PE_NOERR) return {};
    std::vector<uint8_t> file;
    writer.write(file);
    return file;
}

void Load(benchmark::State& state, const std::vector<uint8_t>& file) {
    if (file.empty()) {
        state.SkipWithError("the writer refused the file");
        return;
    }
    for (auto _ : state) {
        auto cluster = std::make_unique<PCluster>();
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        if (PSerialization::PBinary::LoadCluster(stream, *cluster) != PE_NOERR) {
            state.SkipWithError("the load failed");
            return;
        }
        stream.close();
        state.PauseTiming();
        cluster.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

void BM_ClusterLoadInPlace(benchmark::State& state) {
    static const std::vector<uint8_t> file = MakeFile<PBenchRecord>(false, nullptr);
    Load(state, file);
}

void BM_ClusterLoadOtherByteOrder(benchmark::State& state) {
    static const std::vector<uint8_t> file = MakeFile<PBenchRecord>(true, nullptr);
    Load(state, file);
}

void BM_ClusterLoadConverting(benchmark::State& state) {
    static const std::vector<uint8_t> file = MakeFile<PBenchRecordStored>(false, "PBenchRecord");
    Load(state, file);
}

void BM_ClusterLoadFlaggedInPlace(benchmark::State& state) {
    static const std::vector<uint8_t> file = MakeFlaggedFile(false);
    Load(state, file);
}

void BM_ClusterLoadFlaggedOtherByteOrder(benchmark::State& state) {
    static const std::vector<uint8_t> file = MakeFlaggedFile(true);
    Load(state, file);
}

// The peer: the same bytes copied into memory just allocated.
void BM_MemcpySameBytes(benchmark::State& state) {
    static const std::vector<uint8_t> file = MakeFile<PBenchRecord>(false, nullptr);
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size()]);
        std::memcpy(copy.get(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// The same bytes copied again and again into one buffer: no page to fault in.
void BM_MemcpyWarmBuffer(benchmark::State& state) {
    static const std::vector<uint8_t> file = MakeFile<PBenchRecord>(false, nullptr);
    std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size()]);
    std::memset(copy.get(), 0, file.size());
    for (auto _ : state) {
        std::memcpy(copy.get(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyWarmBuffer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClusterLoadInPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClusterLoadOtherByteOrder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClusterLoadConverting)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClusterLoadFlaggedInPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClusterLoadFlaggedOtherByteOrder)->Unit(benchmark::kMicrosecond);

}  // namespace clusterloadbench
