// One frame of the enemy control with 53 enemies alive and 100 waiting: the
// recount of the active table, the admission test (the limit holds), the
// quick-time scan with no player, the removed records cleared. Beside it the
// same book-keeping over a flat array of the records.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "EnemySpawn.h"
#include "TEnemyActorCtrl.h"
#include "Task.h"

namespace {

constexpr int32_t kAlive = 53;
constexpr int32_t kWaiting = 100;

EnemySpawnRecord BenchRecord(int32_t n) {
    char name[64];
    std::snprintf(name, sizeof name, "Enemy:1:Group:%d:No:%d", n / 10, n);
    const float at[3] = {static_cast<float>(n), 0.0f, 0.0f};
    return EnemySpawnRecord::FromPlacement(name, 1, n / 10, 0, n, 0.0f, at);
}

void BM_EnemyControlFrame(benchmark::State& state) {
    TEnemyActorCtrl ctrl(nullptr);
    ctrl.Start();
    for (int32_t i = 0; i < kAlive; ++i) *ctrl.GetActive(i * 3) = BenchRecord(i);
    for (int32_t i = 0; i < kWaiting; ++i) *ctrl.GetWaiting(i) = BenchRecord(100 + i);
    ctrl.SetState(ctrl.Init());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ctrl.Update());
        benchmark::DoNotOptimize(ctrl.GetAliveCount());
    }
    if (ctrl.GetAliveCount() != kAlive) state.SkipWithError("admitted past the limit");
}
BENCHMARK(BM_EnemyControlFrame);

// The same steps over a flat array: count, admission test, clear.
struct FlatTables {
    EnemySpawnRecord m_active[ENEMY_ACTIVE_SLOTS];
    EnemySpawnRecord m_waiting[ENEMY_WAITING_SLOTS];
    int32_t m_alive = 0;
};

void FlatFrame(FlatTables& tables) {
    int32_t alive = 0;
    bool removed = false;
    for (const EnemySpawnRecord& record : tables.m_active) {
        alive += record.m_state == SPAWN_ALIVE ? 1 : 0;
        removed |= record.m_state == SPAWN_RELEASED;
    }
    tables.m_alive = alive;
    if (alive < ENEMY_ALIVE_LIMIT) {
        for (EnemySpawnRecord& waiting : tables.m_waiting) {
            if (waiting.m_state == SPAWN_FREE) continue;
            waiting.Clear();
            break;
        }
    }
    if (removed)
        for (EnemySpawnRecord& record : tables.m_active)
            if (record.m_state == SPAWN_RELEASED) record.Clear();
}

void BM_FlatArrayFrame(benchmark::State& state) {
    static FlatTables tables;
    for (EnemySpawnRecord& record : tables.m_active) record.Clear();
    for (EnemySpawnRecord& record : tables.m_waiting) record.Clear();
    for (int32_t i = 0; i < kAlive; ++i) tables.m_active[i * 3] = BenchRecord(i);
    for (int32_t i = 0; i < kWaiting; ++i) tables.m_waiting[i] = BenchRecord(100 + i);
    for (auto _ : state) {
        FlatFrame(tables);
        benchmark::DoNotOptimize(tables.m_alive);
    }
}
BENCHMARK(BM_FlatArrayFrame);

}  // namespace

BENCHMARK_MAIN();
