// The event placement's per-frame zone tests over 200 event records (boxes
// and cylinders, turned, with condition kinds 1, 9 and 4, eight area zones)
// for a player walking through them: the area zone, withdrawals and
// requests. Beside it the same tests in a plain loop over a flat copy of the
// records, with the same box edge tests, cylinder test and conditions (the
// plain loop turns each box's corners when it tests it; the event placement
// turns them once when it starts).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "EventPlaceCtrl.h"
#include "PlacementData.h"
#include "PlacementState.h"
#include "PlacementWriter.h"

namespace {

constexpr int32_t kRecords = 200;
constexpr int32_t kAreas = 8;
constexpr int32_t kSteps = 64;

// Lays the records on a grid of 20 columns and 10 rows, 200 units apart, so x runs to 3800 and z
// to 1800. Both benchmarks build their data from this one function and so test identical records.
placementtools::PlacementSource BenchSource() {
    placementtools::PlacementSource source;
    for (int32_t i = 0; i < kRecords; ++i) {
        EventPlaceRecord r{};
        // 200 / 8 = 25, so records 0, 25, 50 and so on up to 175 are the area zones.
        const bool area = i % (kRecords / kAreas) == 0;
        r.m_position[0] = static_cast<float>(i % 20) * 200.0f;
        r.m_position[2] = static_cast<float>(i / 20) * 200.0f;
        r.m_rotation = static_cast<float>(i % 7) * 0.4f;
        r.m_size[0] = area ? 1200.0f : 150.0f + static_cast<float>(i % 5) * 20.0f;
        r.m_size[1] = 100.0f;
        r.m_size[2] = area ? 1200.0f : 170.0f - static_cast<float>(i % 3) * 20.0f;
        // Type and condition kind are picked by the same i % 4 and go in pairs: 900 with 1, 901
        // with 1, 1005 with 9, 1004 with 4. An area zone replaces the type but keeps the kind.
        static const int16_t kTypes[4] = {900, 901, 1005, 1004};
        static const int16_t kKinds[4] = {1, 1, 9, 4};
        r.m_type = area ? static_cast<int16_t>(1600) : kTypes[i % 4];
        r.m_conditionKind = kKinds[i % 4];
        r.m_conditionParam = static_cast<int16_t>(i % 8);
        r.m_param1 = static_cast<int16_t>(i);
        source.m_events.push_back(r);
    }
    return source;
}

// The player's walk: a loop across the grid.
void PlayerAt(int32_t step, float out[3]) {
    // A figure of eight that stays inside the grid: step 0 is at x 3600, z 900, and step 8 at
    // about x 3102, z 1700. Step 64 would fall on step 0 again, so the callers' wrap at kSteps
    // leaves no jump.
    const float t = static_cast<float>(step) / kSteps * 6.2831853f;
    out[0] = 1900.0f + 1700.0f * std::cos(t);
    out[1] = 10.0f;
    out[2] = 900.0f + 800.0f * std::sin(t * 2.0f);
}

void BM_EventPlaceZones(benchmark::State& state) {
    const placementtools::PlacementSource source = BenchSource();
    // The records go through the blob writer and the loader, so the placement works on loaded data
    // and not on these structs.
    const std::vector<uint8_t> ev = placementtools::WriteEvBlob(source);
    CPlacementData data;
    if (!data.LoadEv(ev.data(), static_cast<uint32_t>(ev.size()), "bench")) {
        state.SkipWithError("blob refused");
        return;
    }
    PlacementState placement;
    placement.m_running = 1;
    // Marks 0, 2, 4 and 6 as dead; the plain loop puts the same four numbers in m_dead.
    for (int32_t p = 0; p < 8; p += 2) placement.AddDone(DONE_ENEMY_DEAD, p);
    TEventPlaceCtrl ctrl(&data, &placement);
    ctrl.Reset();
    ctrl.TakeStartRequests();
    int32_t step = 0;
    int64_t requests = 0;
    for (auto _ : state) {
        float p[3];
        PlayerAt(step, p);
        step = (step + 1) % kSteps;
        // Area first, then requests, the order PlainPlacement::Frame follows too.
        ctrl.UpdateArea(p);
        ctrl.UpdateRequests(p);
        requests += static_cast<int64_t>(placement.m_requests.size());
    }
    benchmark::DoNotOptimize(requests);
    // The average number of requests standing per frame. The plain loop reports the same figure,
    // so a difference between the two shows that they no longer do the same work.
    state.counters["requests"] = static_cast<double>(requests) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EventPlaceZones);

// The plain loop: the records in a flat array, states and requests beside.
struct PlainRequest {
    int32_t m_index;
    int32_t m_type;
};

bool PlainBox(const EventPlaceRecord& r, const float p[3]) {
    // The height band is centred on the position and includes both ends: a size of 100 at height 0
    // accepts -50 to 50.
    if (p[1] < r.m_position[1] - r.m_size[1] * 0.5f || p[1] > r.m_position[1] + r.m_size[1] * 0.5f) return false;
    const float c = std::cos(r.m_rotation), s = std::sin(r.m_rotation);
    const float w = r.m_size[0] * 0.5f, d = r.m_size[2] * 0.5f;
    const float us[4] = {-w, w, w, -w}, vs[4] = {-d, -d, d, d};
    float xs[4], zs[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = r.m_position[0] + us[i] * c + vs[i] * s;
        zs[i] = r.m_position[2] - us[i] * s + vs[i] * c;
    }
    // The sum is the cross product of edge i to j with the line to the point, positive on the
    // inner side for this order of corners. For an unturned box reaching 1 each way, edge 0 gives
    // 2 at the centre, 0 on the edge and -2 one unit beyond it. Zero counts as outside, and & 3
    // closes the loop from corner 3 to corner 0.
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3;
        if ((p[2] - zs[i]) * xs[j] + (zs[j] - p[2]) * xs[i] + (zs[i] - zs[j]) * p[0] <= 0.0f) return false;
    }
    return true;
}

bool PlainCylinder(const EventPlaceRecord& r, const float p[3]) {
    if (p[1] < r.m_position[1] - r.m_size[1] * 0.5f || p[1] > r.m_position[1] + r.m_size[1] * 0.5f) return false;
    const float dx = p[0] - r.m_position[0], dz = p[2] - r.m_position[2];
    const float distance = std::sqrt(dx * dx + dz * dz);
    // The smaller of the two sizes decides the radius. Record 1 is 170 by 150, so the player must
    // be nearer than 75.
    return distance < r.m_size[0] * 0.5f && distance < r.m_size[2] * 0.5f;
}

struct PlainPlacement {
    std::vector<EventPlaceRecord> m_records;
    std::vector<int32_t> m_states;
    std::vector<PlainRequest> m_requests;
    std::vector<int32_t> m_dead;
    // These point into m_records, which must not grow or be replaced once they are set.
    std::vector<const EventPlaceRecord*> m_areas;
    const EventPlaceRecord* m_current = nullptr;

    bool Test(const EventPlaceRecord& r, const float p[3]) const {
        const bool box = r.m_type == 900 || r.m_type == 1005;
        const bool cylinder = r.m_type == 901 || r.m_type == 1004;
        // Area zones leave here, so they never raise a request; only the search in Frame looks at
        // them.
        if (!box && !cylinder) return false;
        switch (r.m_conditionKind) {
        case 1:
        case 9: return box ? PlainBox(r, p) : PlainCylinder(r, p);
        case 4:
            for (int32_t d : m_dead)
                if (d == r.m_conditionParam) return true;
            return false;
        default: return false;
        }
    }
    void Frame(const float p[3]) {
        m_current = nullptr;
        // The area search uses a point five units above the player, while the request tests use
        // the player's own position.
        const float raised[3] = {p[0], p[1] + 5.0f, p[2]};
        for (const EventPlaceRecord* area : m_areas) {
            if (PlainBox(*area, raised)) {
                m_current = area;
                break;
            }
        }
        const int32_t n = static_cast<int32_t>(m_records.size());
        // Withdrawals come before new requests. A record dropped here goes back to state 0, and
        // the second pass finds its test still failing for the same p, so it is not raised again
        // in this frame.
        for (int32_t i = 0; i < n; ++i) {
            if (m_states[i] != 1 || Test(m_records[i], p)) continue;
            // Runs from the back, so an erase shifts only entries already looked at.
            for (size_t k = m_requests.size(); k-- > 0;)
                if (m_requests[k].m_index == i) m_requests.erase(m_requests.begin() + static_cast<std::ptrdiff_t>(k));
            m_states[i] = 0;
        }
        for (int32_t i = 0; i < n; ++i) {
            // State 1 means a request is standing, so a record the player stays in is not queued
            // twice.
            if (m_states[i] != 0 || !Test(m_records[i], p)) continue;
            m_requests.push_back({i, m_records[i].m_type});
            m_states[i] = 1;
        }
    }
};

void BM_PlainZones(benchmark::State& state) {
    PlainPlacement plain;
    plain.m_records = BenchSource().m_events;
    plain.m_states.assign(plain.m_records.size(), 0);
    for (int32_t p = 0; p < 8; p += 2) plain.m_dead.push_back(p);
    for (const EventPlaceRecord& r : plain.m_records)
        if (r.m_type == 1600) plain.m_areas.push_back(&r);
    int32_t step = 0;
    int64_t requests = 0;
    for (auto _ : state) {
        float p[3];
        PlayerAt(step, p);
        step = (step + 1) % kSteps;
        plain.Frame(p);
        requests += static_cast<int64_t>(plain.m_requests.size());
    }
    benchmark::DoNotOptimize(requests);
    // Keeps the area search alive, since nothing else reads its result.
    benchmark::DoNotOptimize(plain.m_current);
    state.counters["requests"] = static_cast<double>(requests) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlainZones);

}  // namespace

BENCHMARK_MAIN();
