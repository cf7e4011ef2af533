// "Skin" and "Morph44" through a modifier-network job on 100,000 vertices,
// each beside a plain loop doing the same arithmetic on the same arrays. A
// job iteration is one draw's share: the job prepared (its parameter block
// written), bound to the arrays and executed in batches through the scratch
// buffer; the plain loop reads the sources and writes the destinations
// directly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DynamicGeometry/ZodivModifierCodes.h"
#include "DynamicGeometry/ZodivModifierNetwork.h"
#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "ZodivModifierNetworkCompiler.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PDynamicGeometry;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// A network is compiled from text and a job block sized for it once, before timing; the timed loop
// then runs that block again and again over the same arrays. SkinData and MorphData hold the
// inputs and outputs as function-local statics, built on first use after the engine has started,
// so the job and its plain loop work on identical data and overwrite the same output. A draw
// context must be filled in before a JobBlock is made from it, because the block's size is asked
// for that context. Rates count vertices throughout.
constexpr uint32_t kVertices = 100000;
constexpr uint32_t kBones = 8;

struct Engine {
    Engine() {
        if (InitializeEngine() != PE_NOERR) {
            std::fprintf(stderr, "the engine did not start\n");
            std::exit(1);
        }
    }
};

// Parsing comes first, and the network is compiled only if it succeeds. Either failure prints the
// message and ends the process, so callers can use the network without a check.
void Compile(zodivtools::PCompiledModifierNetwork& network, const char* text) {
    zodivtools::PModifierNetworkSource source;
    std::string error;
    if (!zodivtools::ParseModifierNetwork(text, &source, &error) || network.compile(source, &error) != PE_NOERR) {
        std::fprintf(stderr, "network not compiled: %s\n", error.c_str());
        std::exit(1);
    }
}

// A job block of the network for the context, as the ring holds it (16
// bytes of ring header first).
struct JobBlock {
    std::vector<PQWord> m_storage;
    // Points into m_storage, so the vector must not be resized after construction, and a copied
    // JobBlock would still point at the storage of the first.
    PModifierNetworkJob* m_job = nullptr;

    JobBlock(const PModifierNetwork& network, PModifierDrawContext* context) {
        // The division rounds down, so of the two extra quadwords one makes up the remainder and
        // one is the header. For a size of 100 bytes: 100 / 16 + 2 = 8 quadwords, or 128 bytes, of
        // which 112 are left after the header.
        m_storage.assign(network.getJobDataSize(context) / 16 + 2, PQWord{0, 0});
        m_job = reinterpret_cast<PModifierNetworkJob*>(m_storage.data() + 1);
    }
    // Prepared, bound and run, as one draw is.
    void run(const PModifierNetwork& network, PModifierDrawContext* context, const uint8_t* const* inputs,
             uint8_t* const* outputs, uint32_t outputCount) {
        network.prepareJob(m_job, context);
        // The output list is asked of the job only after prepareJob has filled it in; keep the
        // binding below the preparation.
        for (uint32_t k = 0; k < outputCount; ++k) m_job->outputList()[k] = outputs[k];
        m_job->m_networkInputs = inputs;
        m_job->m_elementsToProcess = kVertices;
        // The completion word is the job's own element count, with 0 as its value, so no separate
        // word is needed. The count is set afresh on each run and must not be moved out to the
        // constructor.
        m_job->m_completionWord = &m_job->m_elementsToProcess;
        m_job->m_completionValue = 0;
        ExecuteModifierNetworkJob(m_job);
    }
};

// ---- Skin ----

// The strip-like data: every vertex on two of eight bones, the other two
// weights 0 (read all the same).
struct SkinData {
    std::vector<float> m_positions, m_normals, m_weights, m_outPositions, m_outNormals;
    std::vector<uint8_t> m_bones;
    PGeometry::PMesh m_mesh;
    PRendering::PMeshInstance* m_instance = nullptr;
    // Slot 0 is the root transform and slot b + 1 belongs to bone b, hence one more matrix than
    // there are bones.
    Matrix4 m_nodes[kBones + 1];
    PRendering::PMeshDrawContext m_draw;

    // The vectors start out zeroed, and the loop relies on it: normal x and y, the last two
    // weights and the last two bone indices are never written. Those indices therefore name bone
    // 0, a valid palette entry.
    SkinData()
        : m_positions(3 * kVertices), m_normals(3 * kVertices), m_weights(4 * kVertices),
          m_outPositions(3 * kVertices), m_outNormals(3 * kVertices), m_bones(4 * kVertices) {
        for (uint32_t v = 0; v < kVertices; ++v) {
            m_positions[3 * v] = float(v % 7) * 0.25f;
            m_positions[3 * v + 1] = float(v % 101) * 0.01f;
            m_positions[3 * v + 2] = float(v % 3);
            m_normals[3 * v + 2] = 1;
            // The two weights add up to 1. Vertex 13 gets w = 0.3, so 0.7 on bone 5 and 0.3 on
            // bone 6; vertex 7 wraps round to bones 7 and 0. Where v is a multiple of 10 the
            // second weight is 0 as well.
            const float w = float(v % 10) / 10;
            m_weights[4 * v] = 1 - w;
            m_weights[4 * v + 1] = w;
            m_bones[4 * v] = uint8_t(v % kBones);
            m_bones[4 * v + 1] = uint8_t((v + 1) % kBones);
        }
        m_mesh.m_meshSegments.resize(1);
        m_mesh.m_meshSegments[0].m_skinBones.resize(kBones);
        m_mesh.m_defaultPose.resize(kBones);
        m_mesh.m_skeletonMatrices.resize(kBones);
        m_mesh.m_matrixParents.resize(kBones);
        m_nodes[0] = Matrix4::translation(Vector3(1, 2, 3));
        for (uint32_t b = 0; b < kBones; ++b) {
            m_mesh.m_meshSegments[0].m_skinBones[b].m_hierarchyMatrixIndex = uint16_t(b);
            m_mesh.m_meshSegments[0].m_skinBones[b].m_skeletonMatrixIndex = uint16_t(b);
            // Moves bone b's joint, at height 0.5 * b, to the origin. The node matrix below turns
            // by 0.1 * b about z, moves back up and applies the root, so each bone turns about its
            // own joint. For bone 2 the joint (0, 1, 0) goes to the origin, back to (0, 1, 0) and,
            // with the root's (1, 2, 3), to (1, 3, 3).
            m_mesh.m_skeletonMatrices[b] = PMatrix4(Matrix4::translation(Vector3(0, -0.5f * float(b), 0)));
            // The bones form a chain: each has the one before it as parent, and bone 0 gets -1.
            m_mesh.m_matrixParents[b] = int32_t(b) - 1;
            m_nodes[b + 1] = m_nodes[0] * Matrix4::translation(Vector3(0, 0.5f * float(b), 0)) *
                             Matrix4::rotationZ(0.1f * float(b));
        }
        // The instance is made once the mesh arrays are filled. The draw context below points into
        // this same object, so SkinData must stay where it was built.
        m_instance = new PRendering::PMeshInstance(&m_mesh);
        m_draw.m_meshInstance = m_instance;
        m_draw.m_meshSegment = &m_mesh.m_meshSegments[0];
        m_draw.m_nodeMatrices = m_nodes;
    }
};

SkinData& Skin() {
    // Declared before the data, so the engine is running when SkinData's constructor creates the
    // mesh instance.
    static Engine engine;
    static SkinData data;
    return data;
}

void BM_SkinJob(benchmark::State& state) {
    SkinData& data = Skin();
    zodivtools::PCompiledModifierNetwork network;
    // Inputs are numbered in the order declared, and the pointer array below must follow it:
    // positions, normals, weights, bone indices. The sizes are bytes per vertex: 12 for three
    // floats, 16 for four floats, 4 for four byte indices.
    Compile(network,
            "input SkinnableVertex 12\ninput SkinnableNormal 12\ninput SkinWeights 16\ninput SkinIndices 4\n"
            "output WorldVertex 12\noutput WorldNormal 12\n"
            "modifier Skin in0 in1 in2 in3 -> out0 out1\n");
    PModifierDrawContext context;
    context.m_drawCommand = &data.m_draw;
    JobBlock block(network.network(), &context);
    const uint8_t* inputs[4] = {reinterpret_cast<const uint8_t*>(data.m_positions.data()),
                                reinterpret_cast<const uint8_t*>(data.m_normals.data()),
                                reinterpret_cast<const uint8_t*>(data.m_weights.data()), data.m_bones.data()};
    uint8_t* outputs[2] = {reinterpret_cast<uint8_t*>(data.m_outPositions.data()),
                           reinterpret_cast<uint8_t*>(data.m_outNormals.data())};
    for (auto _ : state) {
        block.run(network.network(), &context, inputs, outputs, 2);
        // Makes the compiler treat the output arrays as read, so the writes of an iteration cannot
        // be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

// The same palette (world skinning: H x S per bone) and per vertex the four
// weighted matrix-point products and the normal turned by the first bone.
void BM_SkinLoop(benchmark::State& state) {
    SkinData& data = Skin();
    for (auto _ : state) {
        // Built inside the timed loop because the job also prepares its parameters on every run.
        alignas(16) float palette[kBones][16];
        for (uint32_t b = 0; b < kBones; ++b) {
            const Matrix4 m = data.m_nodes[b + 1] * Matrix4(data.m_mesh.m_skeletonMatrices[b]);
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) palette[b][4 * c + r] = m.getElem(c, r);
        }
        const float* p = data.m_positions.data();
        const float* n = data.m_normals.data();
        const float* w = data.m_weights.data();
        const uint8_t* bones = data.m_bones.data();
        float* outP = data.m_outPositions.data();
        float* outN = data.m_outNormals.data();
        for (uint32_t v = 0; v < kVertices; ++v) {
            float x = 0, y = 0, z = 0;
            for (uint32_t k = 0; k < 4; ++k) {
                const float* m = palette[bones[4 * v + k]];
                const float wk = w[4 * v + k];
                x += wk * (m[0] * p[3 * v] + m[4] * p[3 * v + 1] + m[8] * p[3 * v + 2] + m[12]);
                y += wk * (m[1] * p[3 * v] + m[5] * p[3 * v + 1] + m[9] * p[3 * v + 2] + m[13]);
                z += wk * (m[2] * p[3 * v] + m[6] * p[3 * v + 1] + m[10] * p[3 * v + 2] + m[14]);
            }
            outP[3 * v] = x;
            outP[3 * v + 1] = y;
            outP[3 * v + 2] = z;
            // Only the 3x3 part is used, since a normal must not be translated. It is not
            // normalized again: these bone matrices only rotate and move, so its length stays 1.
            const float* m = palette[bones[4 * v]];
            outN[3 * v] = m[0] * n[3 * v] + m[4] * n[3 * v + 1] + m[8] * n[3 * v + 2];
            outN[3 * v + 1] = m[1] * n[3 * v] + m[5] * n[3 * v + 1] + m[9] * n[3 * v + 2];
            outN[3 * v + 2] = m[2] * n[3 * v] + m[6] * n[3 * v + 1] + m[10] * n[3 * v + 2];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

// The execute function alone over the whole arrays: what the job adds is
// the batching through the scratch buffer.
void BM_SkinExecute(benchmark::State& state) {
    SkinData& data = Skin();
    alignas(16) Matrix4 palette[kBones];
    PModifierDrawContext context;
    context.m_drawCommand = &data.m_draw;
    // The palette is filled once, before timing, whereas BM_SkinJob prepares its parameters in
    // each iteration.
    SkinWorldParameterFunction(palette, &context);
    const uint8_t* inputs[4] = {reinterpret_cast<const uint8_t*>(data.m_positions.data()),
                                reinterpret_cast<const uint8_t*>(data.m_normals.data()),
                                reinterpret_cast<const uint8_t*>(data.m_weights.data()), data.m_bones.data()};
    uint8_t* outputs[2] = {reinterpret_cast<uint8_t*>(data.m_outPositions.data()),
                           reinterpret_cast<uint8_t*>(data.m_outNormals.data())};
    for (auto _ : state) {
        SkinExecute(palette, kVertices, inputs, outputs, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

// ---- Morph44 ----

// Four float4 targets blended by four weights, all active.
struct MorphData {
    std::vector<float> m_targets[4], m_out;
    float m_weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};

    MorphData() : m_out(4 * kVertices) {
        for (uint32_t t = 0; t < 4; ++t) {
            m_targets[t].resize(4 * kVertices);
            // The shift of 13 per target makes the four targets differ at every index. At j = 0
            // they hold 0, 6.5, 13 and 19.5, which the weights blend to 0 + 1.95 + 2.6 + 1.95 =
            // 6.5.
            for (uint32_t j = 0; j < 4 * kVertices; ++j) m_targets[t][j] = float((j + 13 * t) % 97) * 0.5f;
        }
    }
};

MorphData& Morph() {
    static Engine engine;
    static MorphData data;
    return data;
}

void BM_Morph44Job(benchmark::State& state) {
    MorphData& data = Morph();
    zodivtools::PCompiledModifierNetwork network;
    // The four inputs share one name and are told apart by their info number; in0 to in3 follow
    // the order declared, as the inputs array below does.
    Compile(network,
            "input Color 16 info 0\ninput Color 16 info 1\ninput Color 16 info 2\ninput Color 16 info 3\n"
            "output Color 16\nmodifier Morph44 in0 in1 in2 in3 -> out0\n");
    PMorphModifierWeightsUserDataObject weights;
    // The count is combined with a flag that marks the memory as borrowed: the weights stay the
    // property of the static MorphData.
    weights.m_weights.setArray(data.m_weights, 4 | PARRAY_NOT_OWNED);
    // One user object, for the network's single modifier.
    PBase* users[1] = {&weights};
    PModifierNetworkInstance instance;
    instance.m_modifierNetwork = &network.network();
    instance.m_modifierUserData.setArray(users, 1 | PARRAY_NOT_OWNED);
    PModifierDrawContext context;
    // Set before the block is made, since the job data size is computed from this context.
    context.m_networkInstance = &instance;
    JobBlock block(network.network(), &context);
    const uint8_t* inputs[4];
    for (uint32_t t = 0; t < 4; ++t) inputs[t] = reinterpret_cast<const uint8_t*>(data.m_targets[t].data());
    uint8_t* outputs[1] = {reinterpret_cast<uint8_t*>(data.m_out.data())};
    for (auto _ : state) {
        block.run(network.network(), &context, inputs, outputs, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
    // Both arrays borrow their memory, one from the local users array and one from the static
    // data, so they are emptied before the local objects are destroyed.
    instance.m_modifierUserData.setArray(nullptr, 0);
    weights.m_weights.setArray(nullptr, 0);
}

void BM_Morph44Loop(benchmark::State& state) {
    MorphData& data = Morph();
    for (auto _ : state) {
        const float* a = data.m_targets[0].data();
        const float* b = data.m_targets[1].data();
        const float* c = data.m_targets[2].data();
        const float* d = data.m_targets[3].data();
        const float* w = data.m_weights;
        float* out = data.m_out.data();
        // Runs over single floats, four to a vertex, so 400,000 steps; the item count below still
        // counts vertices, to match the job.
        for (uint32_t j = 0; j < 4 * kVertices; ++j) out[j] = w[0] * a[j] + w[1] * b[j] + w[2] * c[j] + w[3] * d[j];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

BENCHMARK(BM_SkinJob)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinExecute)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Morph44Job)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Morph44Loop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
