// Jobs of modifier networks: the job block's layout from the parameter
// sizes, batches sized by the scratch buffer, the completion word, and the
// morph and skinning codes' parameter blocks and results.
#include <cmath>
#include <cstring>
#include <limits>

#include "DynamicGeometry/ZodivModifierCodes.h"
#include "DynamicGeometryTestSupport.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "ZodivMatrix.h"

namespace dyngeotest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PDynamicGeometry;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// Test codes: each records the batch sizes it was called with.
std::vector<uint32_t> g_batches;
// Writes no output: the codes that use it serve tests of the job block's layout, where nothing is
// executed.
void RecordBatch(const void*, uint32_t count, const uint8_t* const*, uint8_t* const*, PModifierStateArgs*) {
    g_batches.push_back(count);
}
// Copies input 0 to every kept output, element sizes 12 then 16.
void CopyExecute(const void*, uint32_t count, const uint8_t* const* inputs, uint8_t* const* outputs,
                 PModifierStateArgs*) {
    g_batches.push_back(count);
    // The 12ull makes the byte count 64 bits wide before it is multiplied.
    if (outputs[0]) std::memcpy(outputs[0], inputs[0], 12ull * count);
}
// Parameter functions are called in two ways: with a null block they only report their size,
// otherwise they fill the block too. Both calls must return the same number, since the job is laid
// out from it.
uint64_t Param4(void* block, PModifierDrawContext*) {
    if (block) std::memset(block, 0x44, 4);
    return 4;
}
// Twenty bytes do not fit one 16-byte unit, so this block takes up 32 in the job.
uint64_t Param20(void* block, PModifierDrawContext*) {
    if (block) std::memset(block, 0x20, 20);
    return 20;
}
// This variant gets its header through a separate pointer. The returned 20 covers the data alone;
// the 16 header bytes are added by the job layout.
uint64_t HeaderParam20(void* data, PModifierDrawContext*, void* header, uint32_t) {
    if (data) {
        std::memset(header, 0xAA, 16);
        std::memset(data, 0xBB, 20);
    }
    return 20;
}

const PModifierStreamSlot kFloat3 = {nullptr, PMODIFIER_FLOAT3};
const PModifierStreamSlot kFloat3And4[2] = {{nullptr, PMODIFIER_FLOAT3}, {nullptr, PMODIFIER_FLOAT4}};

class ModifierJobs : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The header function is not among the constructor's arguments used below, so it is set as
        // a field before the code is registered.
        m_header.m_parameterWithHeaderFunction = HeaderParam20;
        for (PModifier* code : {&m_copy, &m_twoOut, &m_param4, &m_param0, &m_param20, &m_header})
            ASSERT_EQ(PModifier::RegisterObject(code), PE_NOERR);
        // The list is global and would otherwise carry batches over from an earlier test.
        g_batches.clear();
    }
    void TearDown() override {
        // The codes are members of the fixture and die with it, so they leave the registry first,
        // while the engine still runs.
        for (PModifier* code : {&m_copy, &m_twoOut, &m_param4, &m_param0, &m_param20, &m_header})
            PModifier::UnregisterObject(code);
        EngineTest::TearDown();
    }

    // A job block as the ring holds it: 16 bytes of header, then the data.
    PModifierNetworkJob* makeJob(const PModifierNetwork& network, PModifierDrawContext* context) {
        const uint32_t size = network.getJobDataSize(context);
        // One unit is for the header in front of the job and one covers the remainder of the
        // division. For 136 bytes, 136 / 16 + 2 = 10 units or 160 bytes: 16 in front, 136 of job,
        // 8 to spare.
        m_block.assign(size / 16 + 2, PQWord{0, 0});
        // Starting at the second unit keeps the 16 bytes before the job writable; the busy flag
        // lies there, 8 bytes before the data.
        auto* job = reinterpret_cast<PModifierNetworkJob*>(m_block.data() + 1);
        network.prepareJob(job, context);
        return job;
    }

    PModifier m_copy{"TestCopy", &kFloat3, 1, &kFloat3, 1, nullptr, CopyExecute};
    PModifier m_twoOut{"TestTwoOut", &kFloat3, 1, kFloat3And4, 2, nullptr, CopyExecute};
    PModifier m_param4{"TestParam4", &kFloat3, 1, &kFloat3, 1, Param4, RecordBatch};
    PModifier m_param0{"TestParam0", &kFloat3, 1, &kFloat3, 1, nullptr, RecordBatch};
    PModifier m_param20{"TestParam20", &kFloat3, 1, &kFloat3, 1, Param20, RecordBatch};
    PModifier m_header{"TestHeader", &kFloat3, 1, &kFloat3, 1, nullptr, RecordBatch};
    // Backs the job returned last: the next makeJob refills this vector, and the earlier job
    // pointer must not be used after that.
    std::vector<PQWord> m_block;
};

TEST_F(ModifierJobs, ParameterBlocksFollowTheHeaderAndTheOutputListFollowsThem) {
    zodivtools::PCompiledModifierNetwork compiled;
    compile(compiled, "input Vertex 12\noutput Vertex 12\noutput Normal 12\n"
                      "modifier TestParam4 in0 -> out0\nmodifier TestParam0 in0 -> out0\n"
                      "modifier TestParam20 in0 -> out1\n");
    PModifierDrawContext context;
    // The parameter blocks begin at 80 and take 16 + 0 + 32 bytes, which ends them at 128. Two
    // output pointers of 8 bytes add the last 16.
    EXPECT_EQ(compiled.network().getJobDataSize(&context), 128u + 16u);
    PModifierNetworkJob* job = makeJob(compiled.network(), &context);
    EXPECT_EQ(job->m_parameterBlockOffsets[0], 80);
    // A modifier without parameters still gets an offset. Its block is empty, so the next one
    // starts at the same 96.
    EXPECT_EQ(job->m_parameterBlockOffsets[1], 96);
    EXPECT_EQ(job->m_parameterBlockOffsets[2], 96);
    // 0xFFFF marks the slots that have no modifier in this network.
    for (uint32_t slot = 3; slot < 8; ++slot) EXPECT_EQ(job->m_parameterBlockOffsets[slot], 0xFFFF) << slot;
    EXPECT_EQ(job->m_outputListOffset, 128);
    EXPECT_EQ(job->data()[80], 0x44);
    // The last of the 20 bytes, which shows that the block was filled to its end.
    EXPECT_EQ(job->data()[96 + 19], 0x20);
    // prepareJob leaves the destinations null; whoever runs the job enters them.
    EXPECT_EQ(job->outputList()[0], nullptr);
    EXPECT_EQ(job->outputList()[1], nullptr);
    // The job points at the compiled packet and holds no copy, so the compiled network must
    // outlive it.
    EXPECT_EQ(job->m_infoPacket, compiled.packet());
    EXPECT_EQ(job->m_packetSize, compiled.packetSize());
    EXPECT_EQ(job->m_busyFlagAddress, reinterpret_cast<uint32_t*>(job->data() - 8));
    EXPECT_EQ(job->m_persistentStateBase, nullptr);
}

TEST_F(ModifierJobs, AHeaderFunctionTakesSixteenBytesMoreBeforeItsData) {
    zodivtools::PCompiledModifierNetwork compiled;
    compile(compiled, "input Vertex 12\noutput Vertex 12\nmodifier TestHeader in0 -> out0\n");
    PModifierDrawContext context;
    // Header 64 + 2 rounds to 80; the area is 16 + round16(20) = 48.
    EXPECT_EQ(compiled.network().getJobDataSize(&context), 80u + 48u + 8u);
    PModifierNetworkJob* job = makeJob(compiled.network(), &context);
    // The offset leads to the 16-byte header, not to the data, which follows it at 96.
    EXPECT_EQ(job->m_parameterBlockOffsets[0], 80);
    EXPECT_EQ(job->data()[80], 0xAA);
    EXPECT_EQ(job->data()[80 + 15], 0xAA);
    EXPECT_EQ(job->data()[96], 0xBB);
    // The area of 48 bytes from 80 ends at 128, where the single output pointer makes up the last
    // 8 of the size.
    EXPECT_EQ(job->m_outputListOffset, 128);
}

// (elements, kept second output, batches): B = 262144 / (T + 2E) in multiples of 8.
TEST_F(ModifierJobs, BatchesAreAsLargeAsTheScratchBufferAllows) {
    // Traced for the first case: 262144 / 48 is 5461, rounded down to 5456, and 10000 - 5456
    // leaves 4544. In the second, 262144 / (16 + 48) is exactly 4096, and 4100 leaves 4.
    const struct {
        const char* text;
        uint32_t elements;
        std::vector<uint32_t> batches;
    } cases[] = {
        // E = 24, T = 0: 5456.
        {"input Vertex 12\noutput Vertex 12\nmodifier TestCopy in0 -> out0\n", 10000, {5456, 4544}},
        // An output without destination of 16 bytes: T = 16, B = 4096.
        {"input Vertex 12\noutput Vertex 12\noutput Color 16\nmodifier TestTwoOut in0 -> out0 out1\n", 4100, {4096, 4}},
    };
    for (const auto& c : cases) {
        zodivtools::PCompiledModifierNetwork compiled;
        compile(compiled, c.text);
        PModifierDrawContext context;
        PModifierNetworkJob* job = makeJob(compiled.network(), &context);
        // The destination starts at -1, a value the source never holds, so an element that was not
        // copied shows. The source values stay below 30000, which a float holds exactly, so plain
        // equality will do.
        std::vector<float> source(3ull * c.elements), destination(3ull * c.elements, -1.0f);
        for (size_t i = 0; i < source.size(); ++i) source[i] = float(i);
        const uint8_t* inputs[1] = {reinterpret_cast<const uint8_t*>(source.data())};
        job->m_networkInputs = inputs;
        // Only output 0 gets a destination. In the second case out1 stays null as prepareJob left
        // it, and its 16 bytes per element come out of the scratch buffer.
        job->outputList()[0] = reinterpret_cast<uint8_t*>(destination.data());
        job->m_elementsToProcess = c.elements;
        // The completion word is the job's own element count. It must be read before the value 0
        // is written over it, and the final 0 shows that the completion was signalled.
        job->m_completionWord = &job->m_elementsToProcess;
        job->m_completionValue = 0;
        g_batches.clear();
        EXPECT_EQ(ExecuteModifierNetworkJob(job), job);
        EXPECT_EQ(g_batches, c.batches);
        EXPECT_EQ(destination, source);  // copied batch after batch in place
        EXPECT_EQ(job->m_elementsToProcess, 0u);
    }
    EXPECT_EQ(ModifierBatchSize(0, 24), 5456u);
    EXPECT_EQ(ModifierBatchSize(16, 24), 4096u);
    EXPECT_EQ(ModifierBatchSize(0, 16384), 8u);  // T + 2E exactly 32768
    // 262144 / 32784 is 7, which rounds down to no multiple of 8 but 0: such a job cannot run.
    EXPECT_EQ(ModifierBatchSize(16, 16384), 0u);
}

TEST_F(ModifierJobs, AJobWithoutElementsOrThatCannotRunStillSignalsItsCompletion) {
    zodivtools::PCompiledModifierNetwork compiled;
    compile(compiled, "input Vertex 12\noutput Vertex 12\nmodifier TestCopy in0 -> out0\n");
    PModifierDrawContext context;
    PModifierNetworkJob* job = makeJob(compiled.network(), &context);
    uint32_t word = 0;
    job->m_completionWord = &word;
    job->m_completionValue = 7;
    // With no elements the code is not called at all, yet the word must change from 0 to 7, or a
    // caller waiting on it would never go on.
    job->m_elementsToProcess = 0;
    ExecuteModifierNetworkJob(job);
    EXPECT_TRUE(g_batches.empty());
    EXPECT_EQ(word, 7u);

    // Elements too large for even 8 in the scratch buffer: nothing runs, the
    // destination is zeroed and the word is still written.
    compiled.packet()->buffers()[0].m_elementSize = 16384;
    // The job refers to this packet, so sizes changed after prepareJob still count. E is now 16384
    // + 8 = 16392, and 262144 / 32784 gives 7, less than one batch of 8.
    compiled.packet()->buffers()[1].m_elementSize = 8;
    std::vector<uint8_t> source(16384 * 4, 1);
    // Four elements of 8 bytes are 32 bytes, exactly these eight floats. Starting at 3 makes the
    // zeroing visible.
    std::vector<float> destination(8, 3.0f);
    const uint8_t* inputs[1] = {source.data()};
    job->m_networkInputs = inputs;
    job->outputList()[0] = reinterpret_cast<uint8_t*>(destination.data());
    job->m_elementsToProcess = 4;
    word = 0;
    job->m_completionValue = 9;
    ExecuteModifierNetworkJob(job);
    EXPECT_TRUE(g_batches.empty());
    EXPECT_EQ(word, 9u);
    EXPECT_EQ(destination, std::vector<float>(8, 0.0f));
}

// ---- Morph ----

struct MorphCase {
    const char* name;
    std::vector<float> weights;  // the instance's m_weights; empty: no user data object
    // Six floats: the three weights of the first Morph33, then the three of the second.
    std::vector<float> expected;  // the parameter block
};

TEST_F(ModifierJobs, MorphWeightsComeFromTheInputBuffersInfo) {
    zodivtools::PCompiledModifierNetwork compiled;
    // Inputs with info 0, 5 and 1; the third source of the second morph is
    // fed by the first morph.
    compile(compiled, "input Vertex 12 info 0\ninput Vertex 12 info 5\ninput Vertex 12 info 1\n"
                      "output Vertex 12\noutput Normal 12\n"
                      "modifier Morph33 in0 in1 in2 -> out0\nmodifier Morph33 in0 in2 out0 -> out1\n");
    // In the first case the first morph reads infos 0, 5 and 1: 0.25, then 0 because index 5 is
    // past the three weights, then 0.75. The second reads infos 0 and 1, and its third source,
    // another modifier's output, has no info and gets 1. Without user data each weight is 1.
    const MorphCase cases[] = {
        {"weights by info, 5 beyond them", {0.25f, 0.75f, 9.0f}, {0.25f, 0.0f, 0.75f, 0.25f, 0.75f, 1.0f}},
        {"no weights at all", {}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {"one weight", {0.5f}, {0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f}},
    };
    for (const MorphCase& c : cases) {
        PMorphModifierWeightsUserDataObject user;
        PModifierNetworkInstance instance;
        instance.m_modifierNetwork = &compiled.network();
        // One entry for each of the two modifiers, both leading to the same weights.
        PBase* users[2] = {&user, &user};
        if (!c.weights.empty()) {
            // The flag travels in the count and marks the memory as borrowed, so the array does
            // not free what the test case owns.
            user.m_weights.setArray(const_cast<float*>(c.weights.data()), uint32_t(c.weights.size()) | PARRAY_NOT_OWNED);
            instance.m_modifierUserData.setArray(users, 2 | PARRAY_NOT_OWNED);
        }
        PModifierDrawContext context;
        context.m_networkInstance = &instance;
        PModifierNetworkJob* job = makeJob(compiled.network(), &context);
        std::vector<float> written(6);
        // Each block is copied by its own offset because blocks start on 16-byte units, while
        // three weights fill only 12 bytes.
        std::memcpy(written.data(), job->data() + job->m_parameterBlockOffsets[0], 12);
        std::memcpy(written.data() + 3, job->data() + job->m_parameterBlockOffsets[1], 12);
        EXPECT_EQ(written, c.expected) << c.name;
        // Both arrays borrow memory, and users is destroyed before the instance that refers to it,
        // so they are emptied first.
        instance.m_modifierUserData.setArray(nullptr, 0);
        user.m_weights.setArray(nullptr, 0);
    }
}

TEST_F(ModifierJobs, MorphBlendsTheActiveInputsOnly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Weights are applied as given, without normalising. For (0.5, 0, 0.5) the first float is 0.5
    // * 1 + 0.5 * 100 = 50.5; for (2, 0, 0) the first input is simply doubled.
    const struct {
        float w[3];
        std::vector<float> expected;  // first element of the output
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 1, 0}, {10, 20, 30}},
        {{0.5f, 0, 0.5f}, {50.5f, 101, 151.5f}},
        {{2, 0, 0}, {2, 4, 6}},
        {{1, 1, 0}, {11, 22, 33}},
    };
    const float a[6] = {1, 2, 3, 4, 5, 6}, b[6] = {10, 20, 30, 40, 50, 60}, c[6] = {100, 200, 300, 400, 500, 600};
    const uint8_t* inputs[3] = {reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b),
                                reinterpret_cast<const uint8_t*>(c)};
    PModifier* morph33 = PModifier::FindObject("Morph33");
    for (const auto& k : cases) {
        float out[6];
        uint8_t* outputs[1] = {reinterpret_cast<uint8_t*>(out)};
        // The code is called directly, without a network or job: k.w is its parameter block and 2
        // the element count.
        morph33->m_executeFunction(k.w, 2, inputs, outputs, nullptr);
        EXPECT_EQ(std::vector<float>(out, out + 3), k.expected) << k.w[0] << " " << k.w[1] << " " << k.w[2];
    }
    // NaN does not equal zero, so its input has to count as active and spoil the result. A test
    // for weights above zero would skip it and return the second input unharmed.
    const float withNan[3] = {nan, 1, 0};
    float out[6];
    uint8_t* outputs[1] = {reinterpret_cast<uint8_t*>(out)};
    morph33->m_executeFunction(withNan, 2, inputs, outputs, nullptr);
    EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[5]));
    // Morph22 with all weights 1 sums its inputs.
    const float ones[2] = {1, 1};
    // Morph22 works on elements of two floats, so three elements cover the same six floats. It
    // takes two weights and reads just the first two inputs.
    PModifier::FindObject("Morph22")->m_executeFunction(ones, 3, inputs, outputs, nullptr);
    EXPECT_EQ(std::vector<float>(out, out + 6), (std::vector<float>{11, 22, 33, 44, 55, 66}));
}

// ---- Skinning ----

Matrix4 Translation(float x, float y, float z) { return Matrix4::translation(Vector3(x, y, z)); }

void ExpectMatrix(const Matrix4& actual, const Matrix4& expected, const char* what) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(actual.getElem(c, r), expected.getElem(c, r), 1e-5f) << what << " " << c << r;
}

TEST_F(ModifierJobs, SkinPalettesComposeTheDrawsMatricesWithTheSkeleton) {
    // A mesh of two hierarchy matrices, two skeleton matrices and a segment
    // whose bones are (h1, s0) and (h0, s1).
    PGeometry::PMesh mesh;
    ASSERT_EQ(mesh.m_meshSegments.resize(1), PE_NOERR);
    ASSERT_EQ(mesh.m_meshSegments[0].m_skinBones.resize(2), PE_NOERR);
    mesh.m_meshSegments[0].m_skinBones[0] = {};
    // Bone 0 pairs hierarchy matrix 1 with skeleton matrix 0. The crossed indices make a mix-up of
    // the two visible.
    mesh.m_meshSegments[0].m_skinBones[0].m_hierarchyMatrixIndex = 1;
    mesh.m_meshSegments[0].m_skinBones[1].m_skeletonMatrixIndex = 1;
    ASSERT_EQ(mesh.m_defaultPose.resize(2), PE_NOERR);
    ASSERT_EQ(mesh.m_skeletonMatrices.resize(2), PE_NOERR);
    mesh.m_skeletonMatrices[0] = PMatrix4(Translation(0, -1, 0));
    mesh.m_skeletonMatrices[1] = PMatrix4(Matrix4::rotationZ(0.5f));
    ASSERT_EQ(mesh.m_matrixParents.resize(2), PE_NOERR);
    mesh.m_matrixParents[0] = -1;
    mesh.m_matrixParents[1] = 0;
    PRendering::PMeshInstance instance(&mesh);
    ASSERT_EQ(instance.getPoseCount(), 2u);
    // The translation and the rotation do not commute, so a product taken in the wrong order gives
    // a different palette.
    const Matrix4 world = Translation(5, 0, 0) * Matrix4::rotationY(1.0f);
    // The instance's world matrix comes first, so hierarchy matrix h is found at h + 1: bone 0
    // with h = 1 uses nodes[2].
    const Matrix4 nodes[3] = {world, world * Translation(0, 2, 0), world * Translation(0, 3, 0) * Matrix4::rotationX(0.3f)};
    PRendering::PMeshDrawContext draw;
    draw.m_meshInstance = &instance;
    draw.m_meshSegment = &mesh.m_meshSegments[0];
    draw.m_nodeMatrices = nodes;
    PModifierDrawContext context;
    context.m_drawCommand = &draw;
    // The null call only asks for the size: two bones of 64 bytes each.
    EXPECT_EQ(SkinWorldParameterFunction(nullptr, &context), 128u);
    alignas(16) Matrix4 palette[2];
    EXPECT_EQ(SkinWorldParameterFunction(palette, &context), 128u);
    ExpectMatrix(palette[0], nodes[2] * Translation(0, -1, 0), "world 0");
    ExpectMatrix(palette[1], nodes[1] * Matrix4::rotationZ(0.5f), "world 1");
    EXPECT_EQ(SkinLocalParameterFunction(palette, &context), 128u);
    // The same product with the instance's world matrix taken out: what remains is the node
    // relative to the instance, times the skeleton matrix.
    ExpectMatrix(palette[0], Translation(0, 3, 0) * Matrix4::rotationX(0.3f) * Translation(0, -1, 0), "local 0");
    ExpectMatrix(palette[1], Translation(0, 2, 0) * Matrix4::rotationZ(0.5f), "local 1");

    // No skin bones: an empty palette.
    mesh.m_meshSegments[0].m_skinBones.resize(0);
    // The draw context still points at the same segment, so it sees the emptied bone array without
    // being set up again.
    EXPECT_EQ(SkinWorldParameterFunction(nullptr, &context), 0u);
}

TEST_F(ModifierJobs, SkinningBlendsFourBonesAndTurnsNormalsByTheFirst) {
    alignas(16) Matrix4 palette[4] = {Translation(2, 0, 0), Translation(0, 4, 0), Matrix4::identity(),
                                      Matrix4::rotationZ(float(M_PI / 2))};
    const float positions[6] = {0, 0, 0, 1, 0, 0};
    const float normals[6] = {1, 0, 0, 1, 0, 0};
    const float tangents[6] = {0, 1, 0, 0, 1, 0};
    // Four weights per vertex, matched by position with the four bone indices below. A bone with
    // weight 0 adds nothing, whatever its index.
    const float weights[8] = {0.5f, 0.5f, 0, 0, 1, 1, 0, 0};
    const uint8_t bones[8] = {0, 1, 2, 2, 3, 2, 0, 0};
    // SkinExecute reads positions, normals, weights and bones in this order; the fifth entry is
    // left null.
    const uint8_t* inputs[5] = {reinterpret_cast<const uint8_t*>(positions), reinterpret_cast<const uint8_t*>(normals),
                                reinterpret_cast<const uint8_t*>(weights), bones, nullptr};
    float outPosition[6], outNormal[6], outTangent[6];
    uint8_t* outputs[3] = {reinterpret_cast<uint8_t*>(outPosition), reinterpret_cast<uint8_t*>(outNormal),
                           reinterpret_cast<uint8_t*>(outTangent)};
    SkinExecute(palette, 2, inputs, outputs, nullptr);
    // (0.5, 0.5) of the two translations: (1, 2, 0); the normal by bone 0 only.
    EXPECT_FLOAT_EQ(outPosition[0], 1.0f);
    EXPECT_FLOAT_EQ(outPosition[1], 2.0f);
    EXPECT_FLOAT_EQ(outPosition[2], 0.0f);
    EXPECT_FLOAT_EQ(outNormal[0], 1.0f);
    // Weights (1, 1) on a quarter turn and the identity: the sum, unnormalised.
    EXPECT_NEAR(outPosition[3], 1.0f, 1e-6f);
    // Vertex 1 is (1, 0, 0): bone 3 turns it to (0, 1, 0), bone 2 leaves it, and the sum is (1, 1,
    // 0). Dividing by the weight sum of 2 would give 0.5.
    EXPECT_NEAR(outPosition[4], 1.0f, 1e-6f);
    // Bone 3 alone turns this normal from x to y. A blend with bone 2 would leave 1 in x.
    EXPECT_NEAR(outNormal[3], 0.0f, 1e-6f);
    EXPECT_NEAR(outNormal[4], 1.0f, 1e-6f);

    // Tangents take the third place here, which moves weights and bones back by one.
    const uint8_t* tangentInputs[5] = {inputs[0], inputs[1], reinterpret_cast<const uint8_t*>(tangents), inputs[2], bones};
    SkinTangentExecute(palette, 2, tangentInputs, outputs, nullptr);
    // The tangent (0, 1, 0) under bone 3's quarter turn becomes (-1, 0, 0).
    EXPECT_NEAR(outTangent[3], -1.0f, 1e-6f);
    EXPECT_NEAR(outTangent[4], 0.0f, 1e-6f);

    const uint8_t* vertexInputs[3] = {inputs[0], inputs[2], bones};
    float only[6];
    uint8_t* vertexOutputs[1] = {reinterpret_cast<uint8_t*>(only)};
    SkinVertexExecute(palette, 2, vertexInputs, vertexOutputs, nullptr);
    // outPosition now holds what SkinTangentExecute wrote, since it was given the same outputs.
    // The position-only code must agree with it exactly, with no tolerance.
    EXPECT_EQ(std::vector<float>(only, only + 6), std::vector<float>(outPosition, outPosition + 6));
}

}  // namespace
}  // namespace dyngeotest
