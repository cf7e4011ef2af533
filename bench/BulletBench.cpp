// One frame of 200 pooled bullets running their command programs (half an
// open straight move, half a ballistic throw, both spinning), updated the way
// the game's late task does it: every active bullet's program step, its
// motion, its basis, its spins and its attachment pass. Beside it, a flat
// array stepping the same two motions on the same numbers. The third run
// times both frame by frame in turns and reports their ratio, which stays
// readable on a loaded machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AcnData.h"
#include "ActionDataCompiler.h"
#include "Bullet.h"
#include "HierarchyObject.h"

namespace {

// Compiles a small action text into bullet records, fires a full pool from them, then times or
// hashes the frames that follow, with FlatBullets as the yardstick. The pooled side runs from
// BulletBenchData through BulletBenchScene into the global pools, and its frame is UpdateBullets
// followed by ForgetBulletActors. The pools and s_flat outlive a benchmark's run, so a run must
// call Fire before its first frame or it would go on from the last one's state. On both sides
// bullets with an even index fly straight and those with an odd index are thrown.
constexpr int32_t kBulletsInBench = BULLET_POOL_SIZE;
constexpr float kBulletBenchFrame = 1.0f / 60.0f;
// These numbers are written a second time, as text, in BulletBenchData's rows. Change both
// together, or the two sides no longer step the same motion and the ratio loses its meaning.
constexpr float kStraightSpeed = 5.0f;
constexpr float kThrowSpeed = 6.0f;
constexpr float kThrowRise = 3.0f;
// Long enough that the flat throw does not run out: floats near 1e9 lie 64 apart, so taking off a
// step of 6 rounds back to the same value.
constexpr float kThrowLength = 1.0e9f;
constexpr float kSpinRate[3] = {0.01f, 0.02f, 0.03f};

// Builds one text row from sparse cells given in any order. Gaps up to the highest cell become
// "0": type 43 with cells 0 = "1" and 3 = "1.0" gives "row 43 1 0 0 1.0". Cell indices must stay
// below 32, the size of the array, and a repeated cell keeps its last text.
std::string BulletBenchRow(int32_t type, const std::vector<std::pair<int32_t, std::string>>& cells) {
    std::string values[32];
    int32_t last = 0;
    for (const auto& [cell, text] : cells) {
        values[cell] = text;
        last = cell > last ? cell : last;
    }
    std::string row = "row " + std::to_string(type);
    for (int32_t i = 0; i <= last; ++i) row += " " + (values[i].empty() ? std::string("0") : values[i]);
    return row + "\n";
}

// Record 1: an open straight move along +z; record 2: a throw up and along
// +z. Both spin. The launch row places each bullet where the bench says.
std::string BulletBenchData() {
    const std::vector<std::pair<int32_t, std::string>> spins = {{22, "0.01"}, {23, "0.02"}, {24, "0.03"}};
    auto with = [&](std::vector<std::pair<int32_t, std::string>> cells) {
        cells.insert(cells.end(), spins.begin(), spins.end());
        return cells;
    };
    std::string text = "chunk Bullet\n";
    text += "record straight 1\n" + BulletBenchRow(43, with({{0, "1"}, {3, "1.0"}, {12, "5.0"}}));
    text += "record throw 2\n" +
            BulletBenchRow(43, with({{0, "7"}, {3, "1.0"}, {11, "1000000000.0"}, {12, "6.0"}, {28, "3.0"}}));
    // The records' order in the text matters as well as their numbers: the scene fetches them by
    // table position 0, 1 and 2, so a new record belongs after this one.
    text += "record launch 0\n" + BulletBenchRow(41, {{1, "1"}, {10, "1.0"}, {11, "1.0"}, {12, "1.0"}});
    return text;
}

// Holds the compiled data and the rows to fire from. A failed compile or read leaves the
// constructor early with m_ready still false, so callers test m_ready before Fire.
struct BulletBenchScene {
    BulletBenchScene() {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!CompileActionData(BulletBenchData(), &bytes, &error) ||
            !m_data.ReadChunks(bytes.data(), static_cast<int32_t>(bytes.size())))
            return;
        const uint8_t* table = m_data.GetChunk(ACN_BULLET);
        m_records[0] = AcnGetTableEntry(table, 0);
        m_records[1] = AcnGetTableEntry(table, 1);
        m_launch = AcnFindRecordRow(AcnGetTableEntry(table, 2), 41, 0);
        m_ready = m_records[0] != nullptr && m_records[1] != nullptr && m_launch != nullptr;
    }

    // The pools made anew and 200 bullets fired, spread on a grid.
    bool Fire() {
        // The bench asks for as many bullets as the pool's size, so those left by an earlier run
        // have to go first.
        ResetBulletPools();
        for (int32_t i = 0; i < kBulletsInBench; ++i) {
            CBullet* bullet = FireBullet(nullptr, nullptr, m_records[i & 1], m_launch, 0.0f);
            if (bullet == nullptr) return false;
            // Twenty to a line, 50 apart: bullet 47 lands at x = 350, z = 100. The height stays as
            // FireBullet set it.
            bullet->m_position[0] = static_cast<float>(i % 20) * 50.0f;
            bullet->m_position[2] = static_cast<float>(i / 20) * 50.0f;
        }
        return true;
    }

    CAcnLoadDataManager m_data;
    const uint8_t* m_records[2] = {};
    const uint8_t* m_launch = nullptr;
    bool m_ready = false;
};

// The same two motions on flat arrays.
struct FlatBullets {
    float m_position[kBulletsInBench][3];
    float m_direction[kBulletsInBench][3];
    float m_spin[kBulletsInBench][3];
    float m_basis[kBulletsInBench][9];
    float m_verticalSpeed[kBulletsInBench];
    float m_remaining[kBulletsInBench];
    bool m_throw[kBulletsInBench];

    void Fire() {
        const float forward[3] = {0.0f, 0.0f, 1.0f};
        for (int32_t i = 0; i < kBulletsInBench; ++i) {
            m_position[i][0] = static_cast<float>(i % 20) * 50.0f;
            m_position[i][1] = 0.0f;
            m_position[i][2] = static_cast<float>(i / 20) * 50.0f;
            std::memcpy(m_direction[i], forward, sizeof(forward));
            std::memset(m_spin[i], 0, sizeof(m_spin[i]));
            m_throw[i] = (i & 1) != 0;
            m_verticalSpeed[i] = kThrowRise;
            m_remaining[i] = kThrowLength;
        }
    }

    // Writes three unit rows: right, up and forward. Right is the cross product of an up hint and
    // forward, and up is forward crossed with right; direction (0, 0, 1) gives the identity.
    static void Basis(const float direction[3], float rows[9]) {
        const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                       direction[2] * direction[2]);
        // Written as a negation so that a NaN length leaves too; the rows then keep their former
        // values.
        if (!(length > 0.0f)) return;
        const float fx = direction[0] / length, fy = direction[1] / length, fz = direction[2] / length;
        float uy = 1.0f, uz = 0.0f;
        // Close to vertical the y hint is almost parallel to forward and the cross product would
        // shrink towards zero, so the hint moves to the z axis. Straight up and straight down both
        // give right = (1, 0, 0).
        if (std::fabs(fy) > 0.9999f) {
            uy = 0.0f;
            uz = fy > 0.0f ? -1.0f : 1.0f;
        }
        float rx = uy * fz - uz * fy, ry = uz * fx, rz = -uy * fx;
        const float side = std::sqrt(rx * rx + ry * ry + rz * rz);
        rx /= side;
        ry /= side;
        rz /= side;
        const float basis[9] = {rx, ry, rz, fy * rz - fz * ry, fz * rx - fx * rz, fx * ry - fy * rx, fx, fy, fz};
        std::memcpy(rows, basis, sizeof(basis));
    }

    void Step(float dt) {
        for (int32_t i = 0; i < kBulletsInBench; ++i) {
            float* p = m_position[i];
            const float* d = m_direction[i];
            if (m_throw[i]) {
                float step = kThrowSpeed * 60.0f * dt;
                if (m_remaining[i] < step) step = m_remaining[i];
                m_remaining[i] -= step;
                // The vertical speed is added whole, as a distance per step, and lowered only
                // afterwards: at 60 frames a second the rises are 3, 1.33, -0.33 and so on.
                const float move[3] = {d[0] * step, d[1] * step + m_verticalSpeed[i], d[2] * step};
                for (int32_t k = 0; k < 3; ++k) p[k] += move[k];
                m_verticalSpeed[i] -= 100.0f * dt;
                // Built from the real move and not from the launch direction, so the basis tips
                // along the arc; the first move is (0, 3, 6).
                Basis(move, m_basis[i]);
            } else {
                const float step = kStraightSpeed * 60.0f * dt;
                for (int32_t k = 0; k < 3; ++k) p[k] += d[k] * step;
                Basis(d, m_basis[i]);
            }
            for (int32_t k = 0; k < 3; ++k) m_spin[i][k] += kSpinRate[k] * 60.0f * dt;
        }
    }
};

FlatBullets s_flat;

void BM_BulletPrograms(benchmark::State& state) {
    BulletBenchScene scene;
    if (!scene.m_ready || !scene.Fire()) {
        state.SkipWithError("bench data");
        return;
    }
    for (auto _ : state) {
        UpdateBullets(kBulletBenchFrame);
        ForgetBulletActors();
    }
    benchmark::DoNotOptimize(GetBulletPools().m_activeBullets.m_head);
    state.counters["bullets"] = kBulletsInBench;
}
BENCHMARK(BM_BulletPrograms);

void BM_FlatMotions(benchmark::State& state) {
    s_flat.Fire();
    for (auto _ : state) {
        s_flat.Step(kBulletBenchFrame);
        // Makes the compiler treat memory as observed, so a frame's stores have to be carried out.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(s_flat.m_position[0][0]);
    state.counters["bullets"] = kBulletsInBench;
}
BENCHMARK(BM_FlatMotions);

// 300 frames hashed (FNV-1a over each active bullet's position, direction,
// spin, basis flag and rows, and every seventh frame its world matrix): a
// change to the bullets' code must leave the label's checksum as it was.
void BM_BulletChecksum(benchmark::State& state) {
    BulletBenchScene scene;
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    for (auto _ : state) {
        if (!scene.m_ready || !scene.Fire()) {
            state.SkipWithError("bench data");
            return;
        }
        // Started again for each pass, so the label covers exactly one run of 300 frames however
        // many passes there are.
        hash = 1469598103934665603ull;
        for (int32_t frame = 0; frame < 300; ++frame) {
            UpdateBullets(kBulletBenchFrame);
            ForgetBulletActors();
            // The hash depends on order: a change in how the active list is linked alters the
            // checksum even when each bullet's values stay equal.
            for (CPoolLink* link = GetBulletPools().m_activeBullets.m_head; link != nullptr; link = link->m_next) {
                const auto* bullet = static_cast<const CBullet*>(link->m_object);
                // Fields are mixed one by one, which keeps padding and pointers out of the sum.
                // Raw bytes are hashed, so a difference in a float's last bit shows.
                mix(bullet->m_position, sizeof(float) * 3);
                mix(bullet->m_direction, sizeof(float) * 3);
                mix(bullet->m_spin, sizeof(bullet->m_spin));
                mix(&bullet->m_useBasis, sizeof(bullet->m_useBasis));
                mix(bullet->m_basis, sizeof(bullet->m_basis));
                if (frame % 7 == 0) {
                    float world[16];
                    bullet->GetMatrix(world, nullptr);
                    mix(world, sizeof(world));
                }
            }
        }
    }
    char label[32];
    std::snprintf(label, sizeof(label), "checksum %016llx", static_cast<unsigned long long>(hash));
    state.SetLabel(label);
}
BENCHMARK(BM_BulletChecksum)->Iterations(1);

// Both, frame by frame in turns: the counter "ratio" is pooled over flat.
void BM_BulletsBesideFlat(benchmark::State& state) {
    BulletBenchScene scene;
    if (!scene.m_ready || !scene.Fire()) {
        state.SkipWithError("bench data");
        return;
    }
    s_flat.Fire();
    using Clock = std::chrono::steady_clock;
    Clock::duration pooled{}, flat{};
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        UpdateBullets(kBulletBenchFrame);
        ForgetBulletActors();
        // One reading ends the pooled span and starts the flat one, so no time falls between them.
        const Clock::time_point b = Clock::now();
        s_flat.Step(kBulletBenchFrame);
        // Comes before the last clock reading so that the flat side's stores count within its own
        // span.
        benchmark::ClobberMemory();
        const Clock::time_point c = Clock::now();
        pooled += b - a;
        flat += c - b;
    }
    benchmark::DoNotOptimize(s_flat.m_position[0][0]);
    const double flatNs = std::chrono::duration<double, std::nano>(flat).count();
    const double pooledNs = std::chrono::duration<double, std::nano>(pooled).count();
    state.counters["ratio"] = flatNs > 0.0 ? pooledNs / flatNs : 0.0;
    // The sums cover the whole run; kAvgIterations divides them by the iteration count, giving
    // nanoseconds per frame. The ratio needs no such division, since both sums hold the same
    // number of frames.
    state.counters["pooled_ns"] = benchmark::Counter(pooledNs, benchmark::Counter::kAvgIterations);
    state.counters["flat_ns"] = benchmark::Counter(flatNs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BulletsBesideFlat);

}  // namespace

BENCHMARK_MAIN();
