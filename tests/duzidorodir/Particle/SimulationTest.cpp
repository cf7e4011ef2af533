// The engine's own particle life: emission at the instance's rate into its
// portion, motion and ageing, camera-facing quads, and the pool's placement
// of portions in joining order.
#include <cmath>
#include <cstring>
#include <vector>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/Base/ZodivGeometryVertexStream.h"
#include "ParticleTestSupport.h"
#include "Particle/ZodivParticleBudget.h"
#include "Particle/ZodivParticleSimulation.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"

namespace particletest {

using namespace Zodiv;
using namespace Zodiv::PParticle;

// EXPECT is used here because gtest's ASSERT macros return without a value, which a function that
// returns the array cannot do.
PArray<PClassDescriptor*, 8> One(PClassDescriptor* c) {
    PArray<PClassDescriptor*, 8> classes;
    EXPECT_EQ(classes.resize(1), PE_NOERR);
    classes[0] = c;
    return classes;
}

// Gives each test an emitter of 8 particles with one emission and one update, plus the budget
// block its instances join. Tests make instances with instance(), add them to m_block, and only
// then build a pool over the block and step it. The instances and the pool are locals of the test,
// so they are gone before TearDown runs.
class Simulation : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(RegisterParticleSimulationTypes(), PE_NOERR);
        PEmitter& e = *m_emitter;
        e.m_particleSystemSize = 8;
        ASSERT_EQ(e.m_emissions.resize(1), PE_NOERR);
        // Index 0 goes with the single object in the emission state block created below; the
        // update entry is paired with its block in the same way.
        e.m_emissions[0].m_type = &GetEmitAtRate();
        e.m_emissions[0].m_index = 0;
        ASSERT_EQ(e.m_updates.resize(1), PE_NOERR);
        e.m_updates[0].m_type = &GetMoveAndAge();
        e.m_updates[0].m_index = 0;
        e.m_emissionState = PStateObjects::Create(nullptr, One(GetTypeDescriptor<PEmitAtRateState>()));
        e.m_updateState = PStateObjects::Create(nullptr, One(GetTypeDescriptor<PMoveAndAgeState>()));
        // The flags hand both state blocks to the emitter, so the fixture keeps no pointer to them
        // and frees neither itself.
        e.m_ownsEmissionState = e.m_ownsUpdateState = 1;
        // The layout fixes the pool's stride and where position, size and colour lie in a record,
        // so it is set before a test builds its pool.
        ASSERT_EQ(MakeQuadParticleLayout(m_block.m_particleElements), PE_NOERR);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the types go while the engine is still running.
        UnregisterParticleSimulationTypes();
        EngineTest::TearDown();
    }
    std::unique_ptr<PEmitterInstance> instance(uint32_t rate) {
        auto made = std::make_unique<PEmitterInstance>(m_emitter.get());
        // With the states copied, a test can change the lifetime, velocity or start position of
        // one instance without touching the others made from the same emitter.
        EXPECT_EQ(made->copyStates(nullptr, nullptr), PE_NOERR);
        made->m_emissionRate = rate;
        return made;
    }
    // The cast holds only because SetUp created the emission block with PEmitAtRateState as its
    // object 0.
    static PEmitAtRateState& Emission(PEmitterInstance& i) {
        return *static_cast<PEmitAtRateState*>(i.m_emissionState->getObjectAsBase(0));
    }
    // k counts from the start of the portion, not of the pool. Records lie getStride() bytes apart
    // and each begins with its PParticleState. There is no bounds check, so k has to stay below
    // the portion's size.
    const PParticleState& particle(const PParticlePool& pool, const PEmitterInstancePortion& portion, uint32_t k) {
        return *reinterpret_cast<const PParticleState*>(pool.getRecords(portion) + k * pool.getStride());
    }

    PParticleBudgetBlock m_block;
};

// Each lookup is compared by address: the name must lead to the one shared object, not to an equal
// copy.
TEST_F(Simulation, TheTypesAreFoundByNameOnceRegistered) {
    EXPECT_EQ(PParticleElementType::FindObject("PositionVelocityLifetime"), &g_particleElementPositionVelocityLifetime);
    EXPECT_EQ(PParticleElementType::FindObject("EnvelopeInterpolators"), &g_particleElementEnvelopeInterpolators);
    EXPECT_EQ(PParticleEmissionType::FindObject("EmitAtRate"), &GetEmitAtRate());
    EXPECT_EQ(PParticleUpdateType::FindObject("MoveAndAge"), &GetMoveAndAge());
    EXPECT_EQ(PParticleGeomGenType::FindObject("CameraFacingQuads"), &GetCameraFacingQuads());
    EXPECT_EQ(RegisterParticleSimulationTypes(), PE_NOERR);  // twice is harmless
}

TEST_F(Simulation, EmissionFollowsTheRateAcrossStepsAndStopsAtThePortion) {
    auto a = instance(10);
    ASSERT_EQ(m_block.addEmitterInstance(a.get()), PE_NOERR);
    // The steps below add up to 2.45 seconds, so with a lifetime of 100 no particle ages out and
    // the population shows emission alone.
    Emission(*a).m_lifetime = 100;
    // 64 records are far more than the portion's 8, so it is the portion and not the pool that
    // stops the emission.
    PParticlePool pool(&m_block, 64);
    const PEmitterInstancePortion& portion = m_block.m_emitterInstancePortions[0];
    const struct {
        float dt;
        uint32_t population;
    } steps[] = {{0.05f, 0}, {0.05f, 1}, {0.25f, 3}, {0.1f, 4}, {1.0f, 8}, {1.0f, 8}};
    // At 10 a second the fractions carry over: 0.05 s owes 0.5 and emits none, the next 0.05 s
    // makes it 1, then 0.25 s adds 2.5 for a total of 3 with 0.5 kept, and 0.1 s brings 1.5 and so
    // the fourth. A full second would add ten more, but the portion ends at 8.
    for (const auto& s : steps) {
        pool.step(s.dt);
        EXPECT_EQ(portion.m_portionPopulation, s.population) << s.dt;
        EXPECT_EQ(a->m_particleCount, s.population);
    }
    // Stepping also fills in what drawing reads from the instance: the element layout and the
    // address of its portion's first record, held as a 64-bit number.
    EXPECT_EQ(a->m_elementConfigs, &m_block.m_particleElements);
    EXPECT_EQ(a->m_generatorData, uint64_t(uintptr_t(pool.getRecords(portion))));
}

TEST_F(Simulation, ParticlesMoveByTheirVelocityAndAgeOut) {
    auto a = instance(1);
    ASSERT_EQ(m_block.addEmitterInstance(a.get()), PE_NOERR);
    PEmitAtRateState& emit = Emission(*a);
    emit.m_velocity[0] = 2;
    // With no starting velocity in y, the motion checked along y comes from the acceleration
    // alone.
    emit.m_velocity[1] = 0;
    emit.m_lifetime = 2.5f;
    static_cast<PMoveAndAgeState*>(a->m_updateState->getObjectAsBase(0))->m_acceleration[1] = -1;
    PParticlePool pool(&m_block, 8);
    const PEmitterInstancePortion& portion = m_block.m_emitterInstancePortions[0];
    // At a rate of 1, each one-second step emits one particle and moves it in that same step. That
    // is why the first is at x = 4 with age 2 after two steps, and the second at x = 2.
    pool.step(1);
    pool.step(1);
    ASSERT_EQ(portion.m_portionPopulation, 2u);
    EXPECT_FLOAT_EQ(particle(pool, portion, 0).m_position[0], 4);
    // The velocity is changed before the position: -1 and then -2 add up to -3. Moving first would
    // give 0 and then -1.
    EXPECT_FLOAT_EQ(particle(pool, portion, 0).m_position[1], -3);  // velocity -1 then -2
    EXPECT_FLOAT_EQ(particle(pool, portion, 0).m_age, 2);
    EXPECT_FLOAT_EQ(particle(pool, portion, 1).m_position[0], 2);
    pool.step(1);  // the first reaches 3 >= 2.5; the newest takes its place
    ASSERT_EQ(portion.m_portionPopulation, 2u);
    // Slots do not keep the order of emission. Before removal the ages are 3, 2 and 1; the last
    // record is moved into slot 0, leaving 1 and 2. A particle's index is therefore no lasting
    // name for it.
    EXPECT_FLOAT_EQ(particle(pool, portion, 0).m_age, 1);
    EXPECT_FLOAT_EQ(particle(pool, portion, 1).m_age, 2);
}

TEST_F(Simulation, PortionsArePlacedInJoiningOrderAndMoveUpWithTheirParticles) {
    auto a = instance(4), b = instance(4), c = instance(4);
    for (PEmitterInstance* i : {a.get(), b.get(), c.get()}) {
        ASSERT_EQ(m_block.addEmitterInstance(i), PE_NOERR);
        Emission(*i).m_lifetime = 100;
    }
    // The z of 7 marks the particles of c, so that they can be told from those of b once the
    // portions have moved.
    Emission(*c).m_position[2] = 7;
    PParticlePool pool(&m_block, 20);  // room for two portions of 8
    pool.step(1);
    const auto& portions = m_block.m_emitterInstancePortions;
    EXPECT_EQ(portions[0].m_portionStart, 0u);
    EXPECT_EQ(portions[1].m_portionStart, 8u);
    // Two portions of 8 leave 4 of the 20 records, too few for c. It gets no part of a portion but
    // waits unplaced, and emits nothing meanwhile.
    EXPECT_EQ(portions[2].m_portionStart, PEmitterInstancePortion::NOT_PLACED);
    EXPECT_EQ(c->m_particleCount, 0u);
    EXPECT_EQ(b->m_particleCount, 4u);

    ASSERT_EQ(m_block.removeEmitterInstance(a.get()), PE_NOERR);
    // The step places the portions before it emits, so c gets its place and its first four
    // particles within this one step.
    pool.step(1);
    ASSERT_EQ(portions.getCount(), 2u);
    EXPECT_EQ(portions[0].m_emitterInstance, b.get());
    EXPECT_EQ(portions[0].m_portionStart, 0u);
    EXPECT_EQ(portions[0].m_portionPopulation, 8u);  // its four moved up, four more emitted
    // An age of 2 shows that the record was carried over from the old place; a particle emitted
    // anew would be 1.
    EXPECT_FLOAT_EQ(particle(pool, portions[0], 0).m_age, 2);
    EXPECT_EQ(portions[1].m_portionStart, 8u);
    EXPECT_EQ(portions[1].m_portionPopulation, 4u);
    EXPECT_FLOAT_EQ(particle(pool, portions[1], 3).m_position[2], 7);
    // Placing the portions clears the flag that the change of members raised.
    EXPECT_EQ(m_block.m_state & PParticleBudgetBlock::STATE_PORTIONS_CHANGED, 0u);
}

// 45 at 0, 60 unplaced, 10 at 45, 10 at 55; the first leaves: the 60 go to
// 0 and the two tens move up to 60 and 70 with their particles, the second
// ten not overwritten by the first on its way.
TEST_F(Simulation, PortionsMovingUpKeepEveryParticle) {
    // After the first leaves, the third's new records 60 to 69 overlap the fourth's old ones, 55
    // to 64. Copying in joining order would destroy records 60 to 64 before they were moved.
    auto a = instance(100), b = instance(100), c = instance(10), d = instance(10);
    const uint32_t sizes[] = {45, 60, 10, 10};
    PEmitterInstance* members[] = {a.get(), b.get(), c.get(), d.get()};
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(m_block.addEmitterInstance(members[i]), PE_NOERR);
        // Every instance joins with the emitter's size of 8, so the sizes are set by hand here,
        // before the pool first places the portions.
        m_block.m_emitterInstancePortions[i].m_portionSize = sizes[i];
        Emission(*members[i]).m_lifetime = 100;
        // z holds the member's number, which lets each particle be traced to its instance after
        // the move.
        Emission(*members[i]).m_position[2] = float(i);
    }
    PParticlePool pool(&m_block, 100);
    pool.step(1);
    const auto& portions = m_block.m_emitterInstancePortions;
    const uint32_t before[] = {0, PEmitterInstancePortion::NOT_PLACED, 45, 55};
    // The 60 would end at 105, past the pool's 100, and is passed over; the smaller portions after
    // it are still placed, from 45 on.
    for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(portions[i].m_portionStart, before[i]) << i;
    ASSERT_EQ(portions[2].m_portionPopulation, 10u);
    ASSERT_EQ(portions[3].m_portionPopulation, 10u);

    ASSERT_EQ(m_block.removeEmitterInstance(a.get()), PE_NOERR);
    // Called without a step, so nothing is emitted or aged: the 60 is placed but still empty, and
    // the tens hold just the particles they had.
    pool.arrange();
    ASSERT_EQ(portions.getCount(), 3u);
    const uint32_t after[] = {0, 60, 70};
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(portions[i].m_portionStart, after[i]) << i;
    EXPECT_EQ(portions[0].m_portionPopulation, 0u);
    for (uint32_t i = 1; i < 3; ++i) {
        ASSERT_EQ(portions[i].m_portionPopulation, 10u);
        // With the first member gone, portion i holds member i + 1, hence the expected z.
        for (uint32_t k = 0; k < 10; ++k)
            EXPECT_FLOAT_EQ(particle(pool, portions[i], k).m_position[2], float(i + 1)) << i << " " << k;
    }
    // The address given to the instance must follow its portion, or drawing would go on reading
    // the old records.
    EXPECT_EQ(d->m_generatorData, uint64_t(uintptr_t(pool.getRecords(portions[2]))));
}

TEST_F(Simulation, QuadsSpanTheCameraAxesAroundEachParticle) {
    // Records built by hand in the quad layout: state at byte 0, size at 48, colour at 64, 80
    // bytes in all.
    alignas(16) uint8_t records[2][80] = {};
    const float places[2][3] = {{1, 2, 3}, {-4, 0, 0}};
    for (int i = 0; i < 2; ++i) {
        auto* p = reinterpret_cast<PParticleState*>(records[i]);
        std::memcpy(p->m_position, places[i], 12);
        auto* size = reinterpret_cast<PParticleSize*>(records[i] + 48);
        size->m_size[0] = 2;
        size->m_size[1] = 4;
        const float rgba[4] = {0.25f, 0.5f, 0.75f, 1};
        std::memcpy(records[i] + 64, rgba, 16);
    }
    PParticleElementConfigs configs;
    ASSERT_EQ(MakeQuadParticleLayout(configs), PE_NOERR);
    PEmitterJobData job = {};
    job.m_generatorData = uint64_t(uintptr_t(records));
    job.m_elementConfigs = &configs;
    job.m_particleCount = 2;
    // Left lies along z and up along y, so the quads stand in the plane of y and z, and x stays
    // that of the particle.
    const float left[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    std::memcpy(job.m_cameraLeft, left, 12);
    std::memcpy(job.m_cameraUp, up, 12);
    // Position, normal and colour interleaved: 40 bytes a vertex.
    PGeometry::PDataBlock block;
    ASSERT_EQ(block.m_streams.resize(3), PE_NOERR);
    const PGeometry::PRenderDataType* types[] = {&PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal,
                                                 &PGeometry::g_renderDataTypeColor};
    for (uint32_t s = 0; s < 3; ++s) {
        block.m_streams[s].m_renderDataType = const_cast<PGeometry::PRenderDataType*>(types[s]);
        block.m_streams[s].m_offset = 12 * s;
    }
    block.m_stride = 40;
    // Two quads of six vertices, ten floats each.
    std::vector<float> out(12 * 10, -99.0f);
    block.m_cpuData = out.data();
    // Byte offsets into a record: position, size and colour, with the last entry marked as absent.
    const uint32_t offsets[4] = {0, 48, 64, 0xFFFFFFFFu};
    PCameraFacingQuadsState state;
    state.m_scale = 0.5f;
    GetCameraFacingQuads().generate(&GetCameraFacingQuads(), &job, &block, offsets, &state);
    // Half extents: size x scale / 2 = 0.5 along left, 1 along up.
    const float corners[6][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    // Six vertices make two triangles sharing the diagonal between corners (1, -1) and (-1, 1).
    // For the first particle at (1, 2, 3), corner (1, 1) gives (1, 3, 3.5).
    for (uint32_t i = 0; i < 2; ++i) {
        for (uint32_t v = 0; v < 6; ++v) {
            const float* vertex = out.data() + 10 * (6 * i + v);
            const float expected[3] = {places[i][0], places[i][1] + corners[v][1], places[i][2] + 0.5f * corners[v][0]};
            for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(vertex[k], expected[k]) << i << " " << v << " " << k;
            EXPECT_FLOAT_EQ(vertex[3], -1);  // left x up: towards the camera
            EXPECT_FLOAT_EQ(vertex[6], 0.25f);
            EXPECT_FLOAT_EQ(vertex[9], 1);
        }
    }
}

TEST_F(Simulation, QuadsWriteOnlyTheStreamsTheBlockHas) {
    alignas(16) uint8_t records[3][80] = {};
    for (int i = 0; i < 3; ++i) {
        auto* p = reinterpret_cast<PParticleState*>(records[i]);
        p->m_position[0] = float(i);
        p->m_position[1] = 10.0f * float(i);
        auto* size = reinterpret_cast<PParticleSize*>(records[i] + 48);
        size->m_size[0] = 4;
        size->m_size[1] = 8;
        const float rgba[4] = {float(i), 0.5f, 0.25f, 1};
        std::memcpy(records[i] + 64, rgba, 16);
    }
    PParticleElementConfigs configs;
    ASSERT_EQ(MakeQuadParticleLayout(configs), PE_NOERR);
    PEmitterJobData job = {};
    job.m_generatorData = uint64_t(uintptr_t(records));
    job.m_elementConfigs = &configs;
    job.m_particleCount = 3;
    // Left along x and up along y put these quads in the plane z = 0, with the normal along +z.
    job.m_cameraLeft[0] = 1;
    job.m_cameraUp[1] = 1;
    constexpr uint32_t NONE = 0xFFFFFFFFu;
    // Stream offsets in bytes (NONE: the block lacks it), the vertex stride,
    // and whether the records carry a size and a colour.
    const struct {
        uint32_t position, normal, colour, stride;
        bool size, rgba;
    } cases[] = {
        {0, NONE, NONE, 12, true, true},   {4, NONE, NONE, 20, false, true}, {0, 12, NONE, 24, true, true},
        {28, NONE, 0, 44, true, true},     {16, 0, 28, 48, true, false},     {0, 12, 24, 40, false, true},
    };
    const float corners[6][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (const auto& c : cases) {
        PGeometry::PDataBlock block;
        const PGeometry::PRenderDataType* types[] = {&PGeometry::g_renderDataTypeVertex,
                                                     &PGeometry::g_renderDataTypeNormal,
                                                     &PGeometry::g_renderDataTypeColor};
        const uint32_t at[] = {c.position, c.normal, c.colour};
        uint32_t n = 0;
        // Counted first so that the block has exactly the streams of this case; n then starts over
        // as the index of the next stream to fill.
        for (uint32_t s = 0; s < 3; ++s) n += at[s] != NONE;
        ASSERT_EQ(block.m_streams.resize(n), PE_NOERR);
        n = 0;
        for (uint32_t s = 0; s < 3; ++s) {
            if (at[s] == NONE) continue;
            block.m_streams[n].m_renderDataType = const_cast<PGeometry::PRenderDataType*>(types[s]);
            block.m_streams[n++].m_offset = at[s];
        }
        block.m_stride = c.stride;
        const uint32_t floats = c.stride / 4;
        // Room for 18 vertices and four guard floats. The fill of -99 is a value no quad here
        // produces, so a float that still holds it was not written.
        std::vector<float> out(size_t(floats) * 6 * 3 + 4, -99.0f);
        block.m_cpuData = out.data();
        const uint32_t offsets[4] = {0, c.size ? 48u : NONE, c.rgba ? 64u : NONE, NONE};
        // Without a state the size is taken unscaled.
        GetCameraFacingQuads().generate(&GetCameraFacingQuads(), &job, &block, offsets, nullptr);
        // Half extents: size / 2 (2 by 4), or 0.25 each without a size.
        const float w = c.size ? 2.0f : 0.25f, h = c.size ? 4.0f : 0.25f;
        for (uint32_t i = 0; i < 3; ++i) {
            for (uint32_t v = 0; v < 6; ++v) {
                const float* vertex = out.data() + floats * (6 * i + v);
                std::vector<bool> written(floats, false);
                const float xyz[3] = {float(i) + corners[v][0] * w, 10.0f * float(i) + corners[v][1] * h, 0};
                for (int k = 0; k < 3; ++k) {
                    EXPECT_FLOAT_EQ(vertex[c.position / 4 + k], xyz[k]) << c.stride << " " << i << " " << v;
                    written[c.position / 4 + k] = true;
                }
                if (c.normal != NONE) {
                    EXPECT_FLOAT_EQ(vertex[c.normal / 4 + 2], 1) << c.stride;
                    for (int k = 0; k < 3; ++k) written[c.normal / 4 + k] = true;
                }
                // A block may have a colour stream while the records carry no colour. Its floats
                // are then left unmarked, and the loop below requires them to be untouched.
                if (c.colour != NONE && c.rgba) {
                    EXPECT_FLOAT_EQ(vertex[c.colour / 4], float(i)) << c.stride;
                    EXPECT_FLOAT_EQ(vertex[c.colour / 4 + 1], 0.5f) << c.stride;
                    for (int k = 0; k < 4; ++k) written[c.colour / 4 + k] = true;
                }
                // Also covers the gaps between streams: with position at 4 and a stride of 20, the
                // first and last float of each vertex must keep their -99.
                for (uint32_t f = 0; f < floats; ++f) {
                    if (!written[f]) {
                        EXPECT_EQ(vertex[f], -99.0f) << c.stride << " float " << f;
                    }
                }
            }
        }
        // The guard floats catch a write past the last vertex.
        for (size_t f = size_t(floats) * 18; f < out.size(); ++f) EXPECT_EQ(out[f], -99.0f) << c.stride;
    }
}

}  // namespace particletest
