// The particle update ("MoveAndAge") and the camera-facing quads generator
// over 1,000,000 particles, each beside a plain loop doing the same
// arithmetic over the same records.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/Base/ZodivGeometryVertexStream.h"
#include "Particle/ZodivParticleSimulation.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "ZodivMemory.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PParticle;

// Both loops of a pair run over this many records in one shared buffer and report the count as
// items, so their rates compare directly.
constexpr uint32_t COUNT = 1000000;
// A record holds its PParticleState at byte 0 and its PParticleSize at byte 48. The offsets handed
// to the engine's update and generator, and the casts in the plain loops, repeat these positions,
// so a change of layout has to reach all of them. As 80 is a multiple of 16, every record keeps
// the 16-byte alignment of the block.
constexpr uint32_t STRIDE = 80;

// Owns the 80,000,000-byte block and frees it when destroyed; the benchmarks use it through the
// reference from Shared().
struct Records {
    Records() : m_bytes(static_cast<uint8_t*>(AllocateAlignedMemory(size_t(COUNT) * STRIDE, 16))) {
        std::memset(m_bytes, 0, size_t(COUNT) * STRIDE);
        for (uint32_t i = 0; i < COUNT; ++i) {
            auto* p = reinterpret_cast<PParticleState*>(m_bytes + size_t(i) * STRIDE);
            p->m_position[0] = float(i % 1000);
            p->m_velocity[1] = 1.0f;
            p->m_lifetime = 1e30f;  // nothing ages out: both loops touch every record
            auto* size = reinterpret_cast<PParticleSize*>(m_bytes + size_t(i) * STRIDE + 48);
            size->m_size[0] = size->m_size[1] = 0.5f;
        }
    }
    ~Records() { FreeMemory(m_bytes); }
    uint8_t* m_bytes;
};

// Built on the first call and kept until the program ends. The update loops write into these
// records, so a benchmark that runs later starts from particles that have already moved and aged.
Records& Shared() {
    static Records s_records;
    return s_records;
}

void BM_MoveAndAge(benchmark::State& state) {
    Records& records = Shared();
    PParticleElementOffsets offsets;
    offsets.m_state = 0;
    PMoveAndAgeState gravity;
    gravity.m_acceleration[1] = -9.8f;
    for (auto _ : state) {
        // The step is made anew each time round, so an iteration begins with the full population
        // whatever the last update left in m_population.
        PParticleStepContext step;
        step.m_records = records.m_bytes;
        step.m_capacity = step.m_population = COUNT;
        step.m_offsets = &offsets;
        step.m_stride = STRIDE;
        // A tiny step keeps the values tame over many iterations: after 1,000 steps the y velocity
        // has gone from 1.0 to about 0.9902.
        step.m_timeStep = 1e-6f;
        step.m_state = &gravity;
        GetMoveAndAge().update(step);
        benchmark::DoNotOptimize(step.m_population);
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_MoveAndAge)->Unit(benchmark::kMillisecond);

void BM_MoveAndAgePlainLoop(benchmark::State& state) {
    Records& records = Shared();
    const float dt = 1e-6f, ay = -9.8f * dt;
    for (auto _ : state) {
        uint32_t population = COUNT;
        // The header has no increment because i moves on only past a survivor. A removal brings
        // the last record into slot i, and that record must be aged in its turn.
        for (uint32_t i = 0; i < population;) {
            auto* p = reinterpret_cast<PParticleState*>(records.m_bytes + size_t(i) * STRIDE);
            p->m_age += dt;
            if (p->m_age >= p->m_lifetime) {
                // With five particles and i = 2, the population drops to 4 and record 4 is copied
                // into slot 2. With i = 4 the removed record was the last one, so nothing is
                // copied and memcpy never gets the same source and destination.
                if (--population != i)
                    std::memcpy(records.m_bytes + size_t(i) * STRIDE, records.m_bytes + size_t(population) * STRIDE, STRIDE);
                continue;
            }
            // Velocity changes first, so the position moves by the new velocity.
            p->m_velocity[1] += ay;
            p->m_position[0] += p->m_velocity[0] * dt;
            p->m_position[1] += p->m_velocity[1] * dt;
            p->m_position[2] += p->m_velocity[2] * dt;
            ++i;
        }
        benchmark::DoNotOptimize(population);
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_MoveAndAgePlainLoop)->Unit(benchmark::kMillisecond);

// Position and normal per vertex, six vertices per particle.
struct Vertices {
    // Six vertices of six floats for each particle, 144,000,000 bytes in all. The two streams are
    // interleaved: position at byte 0, normal at byte 12, next vertex at byte 24.
    Vertices() : m_data(size_t(COUNT) * 6 * 6) {
        m_block.m_streams.resize(2);
        m_block.m_streams[0].m_renderDataType = &PGeometry::g_renderDataTypeVertex;
        m_block.m_streams[1].m_renderDataType = &PGeometry::g_renderDataTypeNormal;
        m_block.m_streams[1].m_offset = 12;
        m_block.m_stride = 24;
        // The block only borrows the vector's storage, so m_data must not be resized once this
        // pointer is taken.
        m_block.m_cpuData = m_data.data();
    }
    std::vector<float> m_data;
    PGeometry::PDataBlock m_block;
};

void BM_CameraFacingQuads(benchmark::State& state) {
    Records& records = Shared();
    Vertices vertices;
    PParticleElementConfigs configs;
    MakeQuadParticleLayout(configs);
    PEmitterJobData job = {};
    job.m_generatorData = uint64_t(uintptr_t(records.m_bytes));
    job.m_elementConfigs = &configs;
    job.m_particleCount = COUNT;
    job.m_cameraLeft[0] = 1;
    job.m_cameraUp[1] = 1;
    const uint32_t offsets[4] = {0, 48, 0xFFFFFFFFu, 0xFFFFFFFFu};
    PCameraFacingQuadsState scale;
    for (auto _ : state) {
        GetCameraFacingQuads().generate(&GetCameraFacingQuads(), &job, &vertices.m_block, offsets, &scale);
        benchmark::DoNotOptimize(vertices.m_data.data());
        // Makes the compiler treat the vertex memory as read, so the stores cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_CameraFacingQuads)->Unit(benchmark::kMillisecond);

void BM_CameraFacingQuadsPlainLoop(benchmark::State& state) {
    Records& records = Shared();
    Vertices vertices;
    // Camera axes and scale arrive at run time, as they do for the generator.
    float left[3] = {1, 0, 0}, up[3] = {0, 1, 0}, scale = 1.0f;
    // Hides the constants from the compiler, which could otherwise fold the zeros and ones of the
    // axes into the loop.
    benchmark::DoNotOptimize(left);
    benchmark::DoNotOptimize(up);
    benchmark::DoNotOptimize(scale);
    // The normal is left cross up, here (0, 0, 1). It is the same for every vertex, so it is
    // worked out once.
    const float facing[3] = {left[1] * up[2] - left[2] * up[1], left[2] * up[0] - left[0] * up[2],
                             left[0] * up[1] - left[1] * up[0]};
    // Two triangles share the diagonal from (1, -1) to (-1, 1) and run along it in opposite
    // directions, which gives both the same winding.
    static const float corners[6][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (auto _ : state) {
        float* out = vertices.m_data.data();
        for (uint32_t i = 0; i < COUNT; ++i) {
            const uint8_t* record = records.m_bytes + size_t(i) * STRIDE;
            const auto* p = reinterpret_cast<const PParticleState*>(record);
            const auto* size = reinterpret_cast<const PParticleSize*>(record + 48);
            // Half extents: a size of 0.5 at scale 1 puts the corners 0.25 either side of the
            // centre.
            const float w = 0.5f * size->m_size[0] * scale, h = 0.5f * size->m_size[1] * scale;
            for (uint32_t v = 0; v < 6; ++v, out += 6) {
                const float a = corners[v][0] * w, b = corners[v][1] * h;
                out[0] = p->m_position[0] + a * left[0] + b * up[0];
                out[1] = p->m_position[1] + a * left[1] + b * up[1];
                out[2] = p->m_position[2] + a * left[2] + b * up[2];
                std::memcpy(out + 3, facing, sizeof(facing));
            }
        }
        benchmark::DoNotOptimize(vertices.m_data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_CameraFacingQuadsPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
