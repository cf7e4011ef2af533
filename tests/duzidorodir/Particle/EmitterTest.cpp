// Emitters generating a draw's geometry, budget blocks and emitter instances.
#include <cmath>
#include <cstring>
#include <vector>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/Base/ZodivGeometryVertexStream.h"
#include "ParticleTestSupport.h"
#include "Particle/ZodivParticleBudget.h"
#include "Particle/ZodivParticleSimulation.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivPreprocessRingBuffer.h"

namespace particletest {

using namespace Zodiv;
using namespace Zodiv::PParticle;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// State object whose id tells the test which block entry a generator was handed. generators()
// overwrites the zero with 100 plus the entry's index.
struct GeneratorState : PBase {
    ZODIV_CLASS(GeneratorState);
    uint32_t m_id = 0;
};
ZODIV_CONCRETE_CLASS(GeneratorState, PBase) { ZODIV_MEMBER(m_id); }

// One recorded generate() call. The four offsets are copied by value, so a record does not depend
// on the array the emitter passed; type and block stay plain addresses, to be compared with the
// test's own objects.
struct Call {
    const PParticleGeomGenType* type;
    uint32_t count;
    void* block;
    uint32_t offsets[4];
    uint32_t state;
};

// Writes nothing; records each call.
struct RecordingGenerator : PParticleGeomGenType {
    // The call list is borrowed: it must outlive the generator, and several generators may share
    // one list so that their relative order shows.
    RecordingGenerator(const char* name, std::vector<Call>* calls) : PParticleGeomGenType(name), m_calls(calls) {}
    uint32_t verticesPerParticle() const override { return 4; }
    void generate(const PParticleGeomGenType* type, const PEmitterJobData* job, void* block, const uint32_t* offsets,
                  PBase* state) const override {
        // Four offsets are read without a count, so the caller must pass at least four. A null
        // state is recorded as 0xFFFFFFFF, which cannot be confused with the ids from 100 up that
        // generators() hands out.
        Call call{type, job->m_particleCount, block, {offsets[0], offsets[1], offsets[2], offsets[3]},
                  state ? static_cast<GeneratorState*>(state)->m_id : 0xFFFFFFFFu};
        m_calls->push_back(call);
    }
    std::vector<Call>* m_calls;
};

// Fixture that plays the part of a draw: it keeps a ring buffer block with one emitter job in its
// own memory, gives the emitter streams and generators, and then calls generateSegment() directly.
// The tests read the outcome from three places: the recorded calls, the element counts of the data
// blocks and the job's busy word.
class Emitters : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::memset(m_ring, 0, sizeof(m_ring));
        m_job = reinterpret_cast<PPreprocessRingBufferBlock*>(m_ring);
        // Marks the block as in use. generateSegment() clears the word once it has consumed the
        // job, so a test that generates again has to set it to 1 first.
        m_job->m_busy = 1;
        m_data = static_cast<PEmitterJobData*>(m_job->data());
    }
    void TearDown() override {
        // The state block made by generators() is freed here, and the pointer is cleared before
        // the base fixture goes on, so that nothing later can reach the freed block. Both actions
        // hang on the one condition through the comma.
        if (m_emitter) PStateObjects::Free(m_emitter->m_geomGenState), m_emitter->m_geomGenState = nullptr;
        EngineTest::TearDown();
    }
    // Streams at offsets 0, 12, 0 (blocks 0, 0, 1) of the types given.
    void streams(const PGeometry::PRenderDataType* a, const PGeometry::PRenderDataType* b,
                 const PGeometry::PRenderDataType* c) {
        // A failing ASSERT in a helper returns from the helper but not from the test that called
        // it.
        ASSERT_EQ(m_emitter->m_dynamicStreams.resize(3), PE_NOERR);
        const PGeometry::PRenderDataType* types[] = {a, b, c};
        // An offset of 0 opens a new data block: the second stream at 12 joins the first one's
        // block, and the third, back at 0, starts block 1.
        const uint32_t offsets[] = {0, 12, 0};
        for (uint32_t i = 0; i < 3; ++i) {
            m_emitter->m_dynamicStreams[i].m_offset = offsets[i];
            m_emitter->m_dynamicStreams[i].m_renderDataType = const_cast<PGeometry::PRenderDataType*>(types[i]);
        }
        ASSERT_EQ(m_emitter->m_segments.resize(1), PE_NOERR);
        m_emitter->m_segments[0].m_streamCount = 3;
        m_emitter->m_segments[0].m_elementCount = 1000;
    }
    // Installs the generators in the order given and creates one state object for each. The
    // generators are borrowed, usually locals of the test, while the state block lasts until
    // TearDown().
    void generators(std::initializer_list<PParticleGeomGenType*> types) {
        ASSERT_EQ(m_emitter->m_geomGens.resize(uint32_t(types.size())), PE_NOERR);
        PArray<PClassDescriptor*, 8> classes;
        ASSERT_EQ(classes.resize(uint32_t(types.size())), PE_NOERR);
        uint32_t i = 0;
        for (PParticleGeomGenType* type : types) {
            m_emitter->m_geomGens[i].m_type = type;
            // The index ties a generator to its entry in the state block, so the class list below
            // must be filled in the same order.
            m_emitter->m_geomGens[i].m_index = int8_t(i);
            classes[i++] = GetTypeDescriptor<GeneratorState>();
        }
        m_emitter->m_geomGenState = PStateObjects::Create(nullptr, classes);
        ASSERT_NE(m_emitter->m_geomGenState, nullptr);
        // Ids start at 100 so that a state is not mistaken for a bare index: the second generator
        // must report 101.
        for (uint32_t k = 0; k < i; ++k)
            static_cast<GeneratorState*>(m_emitter->m_geomGenState->getObjectAsBase(k))->m_id = 100 + k;
    }
    void* generate(PGeometry::PDataBlock** blocks) {
        return m_emitter->generateSegment(0, nullptr, m_data, blocks, nullptr);
    }

    // Room for a 16-byte block header followed by the job data. The buffer is aligned to 16
    // because SetUp() places the header type directly on these bytes.
    alignas(16) uint8_t m_ring[16 + sizeof(PEmitterJobData)];
    PPreprocessRingBufferBlock* m_job = nullptr;
    PEmitterJobData* m_data = nullptr;
    std::vector<Call> m_calls;
};

// Checks the whole path of a normal draw: which data block each generator gets, which element
// offsets, which state object, and what is left in the blocks and the job afterwards.
TEST_F(Emitters, GeneratorsRunInOrderWithTheirStateAndTheBlockOfTheirFirstOutput) {
    streams(&PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeColor, &PGeometry::g_renderDataTypeST);
    RecordingGenerator first("First", &m_calls), second("Second", &m_calls), third("Third", &m_calls);
    first.m_outputDataTypes[0] = &PGeometry::g_renderDataTypeST;  // the third stream: block 1
    second.m_outputDataTypes[0] = &PGeometry::g_renderDataTypeColor;
    third.m_outputDataTypes[0] = &PGeometry::g_renderDataTypeNormal;  // no stream: block 0
    first.m_inputElementTypes[0] = &g_particleElementSize;
    first.m_inputElementTypes[1] = &g_particleElementColor;     // not carried by the emitter
    first.m_inputElementTypes[2] = &g_particleElementTexCoords;  // carried, not in the layout
    generators({&first, &second, &third});
    // An element gets an offset only if the emitter carries it and the layout places it. Size
    // meets both and yields 48; colour is placed at 64 but not carried, and texture coordinates
    // are carried but not placed, so both come out as 0xFFFFFFFF.
    ASSERT_EQ(m_emitter->m_elements.resize(2), PE_NOERR);
    m_emitter->m_elements[0] = &g_particleElementSize;
    m_emitter->m_elements[1] = &g_particleElementTexCoords;
    PParticleElementConfigs configs;
    ASSERT_EQ(configs.m_configs.resize(2), PE_NOERR);
    configs.m_configs[0].m_type = &g_particleElementSize;
    configs.m_configs[0].m_offset = 48;
    configs.m_configs[1].m_type = &g_particleElementColor;
    configs.m_configs[1].m_offset = 64;
    m_emitter->m_vertsOutPerIn = 4;
    EXPECT_EQ(m_emitter->findStreamDataBlock(2), 1u);
    EXPECT_EQ(m_emitter->getGeneratorOutputBlock(&first), 1u);
    EXPECT_EQ(m_emitter->getGeneratorOutputBlock(&third), 0u);

    // Sixteen bytes are enough although the blocks claim 4000, because the recording generators
    // write nothing.
    uint8_t bytes[2][16];
    PGeometry::PDataBlock blocks[2];
    for (int b = 0; b < 2; ++b) {
        blocks[b].m_cpuData = bytes[b];
        blocks[b].m_stride = 4;
        blocks[b].m_dataSize = 4 * 1000;
        // A stale count that generation must replace, not add to.
        blocks[b].m_elementCount = 7;
    }
    PGeometry::PDataBlock* pointers[2] = {&blocks[0], &blocks[1]};
    m_data->m_particleCount = 100;
    m_data->m_elementConfigs = &configs;
    EXPECT_EQ(generate(pointers), nullptr);
    ASSERT_EQ(m_calls.size(), 3u);
    const PParticleGeomGenType* order[] = {&first, &second, &third};
    // The blocks expected for first, second and third: ST lies in block 1, colour in block 0, and
    // an output without a stream falls back to block 0.
    void* targets[] = {&blocks[1], &blocks[0], &blocks[0]};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_calls[i].type, order[i]) << i;
        EXPECT_EQ(m_calls[i].state, 100 + i) << i;
        EXPECT_EQ(m_calls[i].block, targets[i]) << i;
        EXPECT_EQ(m_calls[i].count, 100u);
    }
    EXPECT_EQ(m_calls[0].offsets[0], 48u);
    // The fourth entry stands for an input the generator never named; it must read as absent too.
    for (int k = 1; k < 4; ++k) EXPECT_EQ(m_calls[0].offsets[k], 0xFFFFFFFFu) << k;
    // 100 particles of 4 vertices make 400, well inside the 1000 that 4000 bytes at stride 4 can
    // hold. Both blocks get the same count.
    EXPECT_EQ(blocks[0].m_elementCount, 400u);
    EXPECT_EQ(blocks[1].m_elementCount, 400u);
    EXPECT_EQ(m_job->m_busy, 0u);
    // Takes the addresses of the three local generators out of the emitter before they go out of
    // scope.
    m_emitter->m_geomGens.resize(0);
}

// Three ways in which no generator runs: an empty job, a block without memory, and no job at all.
// The element counts are written in each case, since a stale count would otherwise survive from an
// earlier use.
TEST_F(Emitters, AJobWithoutParticlesOrNoJobRunsNoGeneratorButSetsTheCounts) {
    streams(&PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeColor, &PGeometry::g_renderDataTypeST);
    RecordingGenerator only("Only", &m_calls);
    generators({&only});
    m_emitter->m_vertsOutPerIn = 4;
    uint8_t bytes[16];
    PGeometry::PDataBlock block;
    block.m_cpuData = bytes;
    block.m_elementCount = 9;
    // The block of the third stream is missing altogether; generation has to pass over the null
    // entry.
    PGeometry::PDataBlock* pointers[2] = {&block, nullptr};
    m_data->m_particleCount = 0;
    generate(pointers);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(block.m_elementCount, 0u);
    EXPECT_EQ(m_job->m_busy, 0u);

    // A block without data pointer skips its generator; the counts are still set.
    block.m_cpuData = nullptr;
    block.m_stride = 4;
    // Room for 1000 vertices, so the limit plays no part and the count of 40 comes from 10
    // particles times 4.
    block.m_dataSize = 4000;
    m_job->m_busy = 1;
    m_data->m_particleCount = 10;
    // Starts at a value other than the 5 passed below, so that the signal is seen to be written
    // even though the generator was skipped.
    int32_t word = 0;
    m_emitter->generateSegmentAndSignal(0, nullptr, m_data, pointers, nullptr, &word, 5);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(block.m_elementCount, 40u);
    EXPECT_EQ(word, 5);
    EXPECT_EQ(m_job->m_busy, 0u);

    // Drawn through an instance that wrote no job (a plain dynamic mesh
    // instance of a cluster): nothing is generated and no block is freed.
    block.m_cpuData = bytes;
    // The fixture's job is marked busy but not passed in. It must still be busy afterwards, as a
    // draw without a job has nothing to release.
    m_job->m_busy = 1;
    EXPECT_EQ(m_emitter->generateSegment(0, nullptr, nullptr, pointers, nullptr), nullptr);
    EXPECT_TRUE(m_calls.empty());
    // Falls from the 40 left by the previous case to 0.
    EXPECT_EQ(block.m_elementCount, 0u);
    EXPECT_EQ(m_job->m_busy, 1u);
    m_job->m_busy = 0;
}

// The particle count is cut to what the blocks can take: 640 bytes at stride 16 hold 40 vertices,
// which is 10 particles of 4. The 25 asked for would need 100 vertices. The null second block sets
// no limit.
TEST_F(Emitters, NoMoreVerticesAreGeneratedThanTheWriteAreasHold) {
    streams(&PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeColor, &PGeometry::g_renderDataTypeST);
    RecordingGenerator only("Only", &m_calls);
    generators({&only});
    m_emitter->m_vertsOutPerIn = 4;
    uint8_t bytes[16];
    PGeometry::PDataBlock block;
    block.m_cpuData = bytes;
    block.m_stride = 16;
    block.m_dataSize = 16 * 40;  // room for ten particles
    PGeometry::PDataBlock* pointers[2] = {&block, nullptr};
    m_data->m_particleCount = 25;
    generate(pointers);
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].count, 10u);
    EXPECT_EQ(block.m_elementCount, 40u);
}

// Outputs are scanned up to the first null entry, so a per-instance type behind a gap does not
// count. A generator entry with a null type is different: it is skipped and the scan goes on to
// the next generator.
TEST_F(Emitters, AnInstancedMeshIsNeededOnlyForAPerInstanceOutputBeforeTheFirstNull) {
    std::vector<Call> calls;
    RecordingGenerator plain("Plain", &calls), instanced("Instanced", &calls), hidden("Hidden", &calls);
    plain.m_outputDataTypes[0] = &PGeometry::g_renderDataTypeVertex;
    instanced.m_outputDataTypes[0] = &PGeometry::g_renderDataTypeVertex;
    instanced.m_outputDataTypes[1] = &PGeometry::g_renderDataTypeInstanceTransform0;
    // Entries 0 and 1 stay null, which ends the scan before it reaches entry 2.
    hidden.m_outputDataTypes[2] = &PGeometry::g_renderDataTypeInstanceTransform0;  // behind a null
    const struct {
        std::vector<PParticleGeomGenType*> types;
        bool required;
    } cases[] = {{{}, false}, {{&plain}, false}, {{nullptr, &instanced}, true}, {{&plain, &hidden}, false}};
    for (const auto& c : cases) {
        ASSERT_EQ(m_emitter->m_geomGens.resize(uint32_t(c.types.size())), PE_NOERR);
        for (uint32_t i = 0; i < c.types.size(); ++i) m_emitter->m_geomGens[i].m_type = c.types[i];
        EXPECT_EQ(m_emitter->requiresInstancedMesh(), c.required) << c.types.size();
    }
    m_emitter->m_geomGens.resize(0);
    // A default entry has no generator, and its index of -1 names no state object.
    PParticleGeomGen fresh;
    EXPECT_EQ(fresh.m_type, nullptr);
    EXPECT_EQ(fresh.m_index, -1);
}

// The write areas are measured by what the generators write, whatever count
// the emitter claims: camera-facing quads write six vertices a particle, so a
// claim of one (or none) must not let three particles into room for one.
TEST_F(Emitters, TheWriteAreasAreMeasuredByWhatTheGeneratorsWrite) {
    streams(&PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeColor, &PGeometry::g_renderDataTypeST);
    ASSERT_EQ(m_emitter->m_geomGens.resize(1), PE_NOERR);
    m_emitter->m_geomGens[0].m_type = &GetCameraFacingQuads();
    ASSERT_EQ(m_emitter->m_elements.resize(3), PE_NOERR);
    m_emitter->m_elements[0] = &g_particleElementPositionVelocityLifetime;
    m_emitter->m_elements[1] = &g_particleElementSize;
    m_emitter->m_elements[2] = &g_particleElementColor;
    // The figure comes from the installed generator and is checked before any claim is set in the
    // loop.
    EXPECT_EQ(m_emitter->verticesPerParticle(), PCameraFacingQuads::VERTICES_PER_PARTICLE);
    PParticleElementConfigs configs;
    ASSERT_EQ(MakeQuadParticleLayout(configs), PE_NOERR);
    // Three zeroed particle records of 80 bytes, the size the quad layout is used with here. The
    // quads generator really reads them, unlike the recording ones.
    std::vector<uint8_t> records(3 * 80, 0);
    // Going by a claim of 1, the room for six vertices would pass for room for six particles, and
    // all three would be written: 18 vertices into space for 6. The claim of 6 is the true one,
    // and all three must end alike.
    for (const uint32_t claimed : {1u, 0u, 6u}) {
        SCOPED_TRACE(claimed);
        m_emitter->m_vertsOutPerIn = claimed;
        // Positions and colours of one particle's six vertices, in storage of just that size.
        const uint32_t stride = 28;
        std::vector<uint8_t> vertices(stride * PCameraFacingQuads::VERTICES_PER_PARTICLE);
        // Room for 1000 vertices at stride 8, so the first block alone decides the limit.
        std::vector<uint8_t> coordinates(8 * 1000);
        PGeometry::PDataBlock first, second;
        ASSERT_EQ(first.m_streams.resize(2), PE_NOERR);
        first.m_streams[0].m_renderDataType = const_cast<PGeometry::PRenderDataType*>(&PGeometry::g_renderDataTypeVertex);
        first.m_streams[1].m_renderDataType = const_cast<PGeometry::PRenderDataType*>(&PGeometry::g_renderDataTypeColor);
        // Position takes the first 12 bytes of a vertex and colour the remaining 16 of the 28-byte
        // stride.
        first.m_streams[1].m_offset = 12;
        first.m_stride = stride;
        first.m_dataSize = uint32_t(vertices.size());
        first.m_cpuData = vertices.data();
        second.m_stride = 8;
        second.m_dataSize = uint32_t(coordinates.size());
        second.m_cpuData = coordinates.data();
        PGeometry::PDataBlock* pointers[2] = {&first, &second};
        // The previous turn released the job, so it is armed again for each claim.
        m_job->m_busy = 1;
        // The job holds the records' address as a 64-bit integer; going through uintptr_t keeps
        // the conversion valid for any pointer width.
        m_data->m_generatorData = uint64_t(uintptr_t(records.data()));
        m_data->m_elementConfigs = &configs;
        m_data->m_particleCount = 3;
        generate(pointers);
        EXPECT_EQ(first.m_elementCount, PCameraFacingQuads::VERTICES_PER_PARTICLE);
        // The second block has room to spare but takes the count the first one allows, so that the
        // streams of one draw agree in length.
        EXPECT_EQ(second.m_elementCount, PCameraFacingQuads::VERTICES_PER_PARTICLE);
    }
    m_emitter->m_geomGens.resize(0);
}

// copyFrom() gives the copy its own arrays but the same state block, with the ownership flag off.
// The inner scope destroys the copy first: had it taken ownership, the block would be freed there
// and once more with the source.
TEST_F(Emitters, ACopySharesTheStateBlocksWithoutOwningThem) {
    m_emitter->m_particleSystemSize = 64;
    m_emitter->m_vertsOutPerIn = 6;
    ASSERT_EQ(m_emitter->m_updates.resize(2), PE_NOERR);
    m_emitter->m_geomGenState =
        PStateObjects::Create(nullptr, [] {
            PArray<PClassDescriptor*, 8> c;
            c.resize(1);
            c[0] = GetTypeDescriptor<GeneratorState>();
            return c;
        }());
    m_emitter->m_ownsGeomGenState = 1;
    {
        PEmitter copy;
        ASSERT_EQ(copy.copyFrom(*m_emitter), PE_NOERR);
        EXPECT_EQ(copy.m_particleSystemSize, 64u);
        EXPECT_EQ(copy.m_vertsOutPerIn, 6u);
        EXPECT_EQ(copy.m_updates.getCount(), 2u);
        EXPECT_NE(copy.m_updates.getData(), m_emitter->m_updates.getData());
        EXPECT_EQ(copy.m_geomGenState, m_emitter->m_geomGenState);
        EXPECT_EQ(copy.m_ownsGeomGenState, 0);
    }
    // The source still holds a live block (freed by the fixture).
    m_emitter->m_ownsGeomGenState = 0;
}

class Budgets : public EngineTest {};

// Follows the portions of three instances through joining, joining twice, leaving and leaving
// twice. A second join succeeds without adding a portion, and a second leave reports PE_NOT_FOUND.
TEST_F(Budgets, PortionsKeepJoiningOrderAndLeaveNoStorageWhenEmpty) {
    m_emitter->m_particleSystemSize = 256;
    // Declared before the block, so the block is destroyed while the instances it may name still
    // exist.
    PEmitterInstance a(m_emitter.get()), b(m_emitter.get()), c(m_emitter.get());
    PParticleBudgetBlock block;
    for (PEmitterInstance* instance : {&a, &b, &c}) EXPECT_EQ(block.addEmitterInstance(instance), PE_NOERR);
    EXPECT_EQ(block.addEmitterInstance(&a), PE_NOERR);
    ASSERT_EQ(block.m_emitterInstancePortions.getCount(), 3u);
    // A reference into the array's storage, read before the removals below, which move the entries
    // and finally give the storage up.
    const PEmitterInstancePortion& first = block.m_emitterInstancePortions[0];
    // The size is taken from the emitter's m_particleSystemSize when the instance joins.
    EXPECT_EQ(first.m_portionSize, 256u);
    EXPECT_EQ(first.m_portionStart, 0xFFFFFFFFu);
    EXPECT_EQ(first.m_portionPopulation, 0u);
    EXPECT_EQ(block.m_state, 4u);
    EXPECT_EQ(b.m_budgetBlock, &block);

    // Cleared so that the 4 expected below can only come from the removal and not from the joins.
    block.m_state = 0;
    EXPECT_EQ(block.removeEmitterInstance(&b), PE_NOERR);
    EXPECT_EQ(block.m_state, 4u);
    EXPECT_EQ(b.m_budgetBlock, nullptr);
    ASSERT_EQ(block.m_emitterInstancePortions.getCount(), 2u);
    EXPECT_EQ(block.m_emitterInstancePortions[0].m_emitterInstance, &a);
    EXPECT_EQ(block.m_emitterInstancePortions[1].m_emitterInstance, &c);
    EXPECT_EQ(block.removeEmitterInstance(&b), PE_NOT_FOUND);
    EXPECT_EQ(block.removeEmitterInstance(&a), PE_NOERR);
    EXPECT_EQ(block.removeEmitterInstance(&c), PE_NOERR);
    EXPECT_EQ(block.m_emitterInstancePortions.getCount(), 0u);
    EXPECT_EQ(block.m_emitterInstancePortions.getData(), nullptr);
    EXPECT_EQ(block.removeEmitterInstance(&c), PE_NOT_FOUND);
}

// An instance belongs to at most one block. A refused join leaves both sides as they were, and the
// destruction of the first block cuts the instance's link, which makes it free to join another.
TEST_F(Budgets, AMemberOfAnotherBlockIsRefusedUntilThatBlockIsGone) {
    PEmitterInstance a(m_emitter.get());
    PParticleBudgetBlock other;
    {
        PParticleBudgetBlock first;
        ASSERT_EQ(first.addEmitterInstance(&a), PE_NOERR);
        EXPECT_EQ(other.addEmitterInstance(&a), PE_INVALID);
        EXPECT_EQ(other.m_emitterInstancePortions.getCount(), 0u);
        EXPECT_EQ(a.m_budgetBlock, &first);
    }
    EXPECT_EQ(a.m_budgetBlock, nullptr);
    EXPECT_EQ(other.addEmitterInstance(&a), PE_NOERR);
    EXPECT_EQ(a.m_budgetBlock, &other);
}

// The opposite direction: an instance that dies takes its portion out of the block, so the block
// keeps no pointer to it. The second instance, declared after the block, also goes before it.
TEST_F(Budgets, AnInstanceLeavesItsBlockWhenDestroyed) {
    PParticleBudgetBlock block;
    auto a = std::make_unique<PEmitterInstance>(m_emitter.get());
    PEmitterInstance b(m_emitter.get());
    ASSERT_EQ(block.addEmitterInstance(a.get()), PE_NOERR);
    ASSERT_EQ(block.addEmitterInstance(&b), PE_NOERR);
    a.reset();
    ASSERT_EQ(block.m_emitterInstancePortions.getCount(), 1u);
    EXPECT_EQ(block.m_emitterInstancePortions[0].m_emitterInstance, &b);
}

class EmitterInstances : public EngineTest {};

// Compares with a tolerance because a quarter turn built from a float angle gives tiny values in
// place of exact zeros. The case name and the component index appear in a failure.
void ExpectVector(const float* v, const Vector3& expected, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], expected[i], 1e-5f) << what << " " << i;
}

// The axes must come out with unit length whatever the segment's scale, and moving the camera
// without turning it must not change them. The instance's own fields have to reach the job
// unaltered.
TEST_F(EmitterInstances, TheJobCarriesUnitCameraAxesTurnedIntoTheSegmentsSpace) {
    PEmitterInstance instance(m_emitter.get());
    PParticleElementConfigs configs;
    // Needs more than 32 bits, so a job that cut the value short would fail the comparison.
    instance.m_generatorData = 0x123456789ull;
    instance.m_generatorValue = 17;
    instance.m_particleCount = 33;
    instance.m_elementConfigs = &configs;
    const float s = std::sqrt(0.5f);
    const struct {
        const char* name;
        Matrix4 camera, world;
        Vector3 left, up;
    } cases[] = {
        {"looking down -z", Matrix4::identity(), Matrix4::identity(), Vector3(1, 0, 0), Vector3(0, 1, 0)},
        {"scaled by 2", Matrix4::identity(), Matrix4::scale(Vector3(2, 2, 2)), Vector3(1, 0, 0), Vector3(0, 1, 0)},
        {"camera turned 90 degrees about y", Matrix4::rotationY(float(M_PI / 2)), Matrix4::identity(),
         Vector3(0, 0, -1), Vector3(0, 1, 0)},
        {"camera tilted 45 degrees down", Matrix4::rotationX(float(-M_PI / 4)), Matrix4::identity(), Vector3(1, 0, 0),
         Vector3(0, s, -s)},
        {"segment turned 90 degrees about z and scaled", Matrix4::identity(),
         Matrix4::rotationZ(float(M_PI / 2)) * Matrix4::scale(Vector3(3, 0.5f, 1)), Vector3(0, 1, 0), Vector3(-1, 0, 0)},
        {"camera moved", Matrix4::translation(Vector3(5, 6, 7)), Matrix4::identity(), Vector3(1, 0, 0),
         Vector3(0, 1, 0)},
    };
    for (const auto& c : cases) {
        PEmitterJobData job;
        // Filled with a pattern so that a field prepareJob() leaves unwritten does not match by
        // luck.
        std::memset(&job, 0xCD, sizeof(job));
        EXPECT_EQ(instance.prepareJob(&job, c.camera, c.world), PE_NOERR);
        ExpectVector(job.m_cameraLeft, c.left, c.name);
        ExpectVector(job.m_cameraUp, c.up, c.name);
        EXPECT_EQ(job.m_generatorData, 0x123456789ull);
        EXPECT_EQ(job.m_generatorValue, 17u);
        EXPECT_EQ(job.m_particleCount, 33u);
        EXPECT_EQ(job.m_elementConfigs, &configs);
    }
    PRendering::PMeshDrawContext context;
    EXPECT_EQ(instance.getPreprocessSize(context), 56u);
    PEmitterInstance fresh(m_emitter.get());
    EXPECT_EQ(fresh.m_particleCount, 0u);
    EXPECT_EQ(fresh.m_emissionRate, 200u);
}

TEST_F(EmitterInstances, AMaterialInstanceHoldsExactlyThatOneMaterial) {
    ASSERT_EQ(m_mesh->m_meshSegments.resize(1), PE_NOERR);
    PCluster cluster;
    PEmitterInstance instance(m_emitter.get());
    // Starts with three materials to show that initialising replaces the set and does not append
    // to it.
    ASSERT_EQ(instance.m_materialSet.m_materials.resize(3), PE_NOERR);
    // An invented address that is compared but must never be read through, so initialising may do
    // no more than store it.
    auto* material = reinterpret_cast<PRendering::PMaterial*>(uintptr_t(0x1000));
    ASSERT_EQ(instance.initialiseWithMaterial(&cluster, material, nullptr, nullptr), PE_NOERR);
    ASSERT_EQ(instance.m_materialSet.getMaterialCount(), 1u);
    EXPECT_EQ(instance.m_materialSet.getMaterial(0), material);
    // The mesh instance points back at the object that contains it, both here and as its dynamic
    // mesh instance, so the emitter instance must stay at its address.
    EXPECT_EQ(instance.m_meshInstance.m_materialSet, &instance.m_materialSet);
    EXPECT_EQ(instance.m_meshInstance.m_instanceSegment, nullptr);
    EXPECT_EQ(instance.m_meshInstance.m_dynamicMeshInstance, &instance);
    ASSERT_NE(instance.m_meshInstanceBounds, nullptr);
    // The bounds run from -1 over a size of 2, so from -1 to 1 on this axis.
    EXPECT_FLOAT_EQ(instance.m_meshInstanceBounds->m_min[1], -1);
    EXPECT_FLOAT_EQ(instance.m_meshInstanceBounds->m_size[1], 2);
    EXPECT_EQ(instance.m_emissionRate, 200u);
}

// State with a default of 3, which lets the test tell a clone of a changed value from a freshly
// constructed object.
struct Counter : PBase {
    ZODIV_CLASS(Counter);
    uint32_t m_count = 3;
};
ZODIV_CONCRETE_CLASS(Counter, PBase) { ZODIV_MEMBER(m_count); }

// Without a cluster an instance owns its clones and frees them; with one the clones belong to the
// cluster and the ownership flags stay 0.
TEST_F(EmitterInstances, StatesAreClonedOwnedOnlyWithoutACluster) {
    PArray<PClassDescriptor*, 8> classes;
    ASSERT_EQ(classes.resize(1), PE_NOERR);
    classes[0] = GetTypeDescriptor<Counter>();
    m_emitter->m_emissionState = PStateObjects::Create(nullptr, classes);
    m_emitter->m_updateState = PStateObjects::Create(nullptr, classes);
    m_emitter->m_ownsEmissionState = m_emitter->m_ownsUpdateState = 1;
    m_emitter->m_emissionRate = 50;
    static_cast<Counter*>(m_emitter->m_updateState->getObjectAsBase(0))->m_count = 8;
    // Lives outside the inner scope, so it outlasts the instances whose states it holds.
    PCluster cluster;
    {
        PEmitterInstance instance(m_emitter.get());
        // With no source instance given, the states and the emission rate come from the emitter.
        ASSERT_EQ(instance.copyStates(nullptr, nullptr), PE_NOERR);
        EXPECT_EQ(instance.m_emissionRate, 50u);
        ASSERT_NE(instance.m_updateState, nullptr);
        EXPECT_NE(instance.m_updateState, m_emitter->m_updateState);
        EXPECT_EQ(static_cast<Counter*>(instance.m_updateState->getObjectAsBase(0))->m_count, 8u);
        EXPECT_EQ(instance.m_ownsEmissionState, 1);
        EXPECT_EQ(instance.m_ownsUpdateState, 1);

        PEmitterInstance second(m_emitter.get());
        // Differs from the emitter's 50, so the 75 found in the second instance must have come
        // from the first one.
        instance.m_emissionRate = 75;
        ASSERT_EQ(second.copyStates(&cluster, &instance), PE_NOERR);
        EXPECT_EQ(second.m_emissionRate, 75u);
        EXPECT_EQ(second.m_ownsEmissionState, 0);
        EXPECT_EQ(second.m_ownsUpdateState, 0);
        // No emission state is given, so the old one is dropped from the instance. The update
        // state is cloned outside the cluster, which turns its ownership flag from 0 to 1.
        ASSERT_EQ(second.setStates(nullptr, nullptr, instance.m_updateState), PE_NOERR);
        EXPECT_EQ(second.m_emissionState, nullptr);
        EXPECT_EQ(second.m_ownsUpdateState, 1);
    }
    // The cluster's clones go with the cluster; the heap ones went with their instances.
}

}  // namespace particletest
