// Swing-set updates of 30 characters, each a mesh whose swing block holds 8
// hanging chains of 12 bones (12 nodes) under the head, with a head sphere
// and a body capsule, beside a plain position step over the same 2880 nodes
// in one flat array (retention, pull, move, length to the node before, gain
// and damping). The set's update also builds both palettes, places the
// colliders, pushes nodes out and writes the bones back.
// Goal: the set update within 2 times the plain step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "SwingBlockWriter.h"
#include "SwingSet.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

constexpr int kCharacters = 30;
constexpr int kChains = 8;
constexpr int kBones = 12;

// Declaration order matters here. The instance is built on the address of m_mesh and the set is
// loaded from the instance and m_block, so each member comes after what it is built from. Those
// addresses are also why an object must stay where it was built.
struct SwingCharacter {
    Zodiv::PGeometry::PMesh m_mesh;
    std::unique_ptr<Zodiv::PRendering::PMeshInstance> m_instance;
    std::vector<uint8_t> m_block;
    CSwingSet m_set;

    SwingCharacter() {
        // Joint 0 is the head, and bone b of chain c is joint 1 + c * 12 + b, which gives 97
        // joints in all.
        const uint32_t joints = 1 + kChains * kBones;
        m_mesh.m_defaultPose.resize(joints);
        m_mesh.m_matrixParents.resize(joints);
        m_mesh.m_matrixNames.resize(joints);
        m_mesh.m_defaultPose[0] = Matrix4::translation(Vector3(0.0f, 15.0f, 0.0f));
        m_mesh.m_matrixParents[0] = -1;
        m_mesh.m_matrixNames[0].assign("Head");
        SwingBlockDesc desc;
        SwingProfileDesc hair;
        hair.m_pullMode = 1;
        // Both bits are set, so the mask covers the head sphere's group 0x1 and the body capsule's
        // group 0x2 below.
        hair.m_colliderMask = 0x3;
        desc.m_chainProfiles.push_back(hair);
        for (int c = 0; c < kChains; ++c) {
            SwingChainDesc chain;
            // The chain roots stand evenly on a circle of radius 1 around the head: chain 2 gets a
            // quarter turn and so the offset (1, 0, 0).
            const float angle = float(c) * 6.2831853f / float(kChains);
            for (int b = 0; b < kBones; ++b) {
                const uint32_t j = 1 + uint32_t(c * kBones + b);
                const std::string name = "Hair" + std::to_string(c) + "_" + std::to_string(b);
                m_mesh.m_defaultPose[j] = Matrix4::translation(
                    b == 0 ? Vector3(std::sin(angle), 0.0f, std::cos(angle)) : Vector3(0.0f, -0.5f, 0.0f));
                // The first bone of a chain hangs on the head, the others on the bone before. Bone
                // 3 of chain 2 is joint 28 with parent 27, while bone 0 of that chain is joint 25
                // with parent 0.
                m_mesh.m_matrixParents[j] = b == 0 ? 0 : int32_t(j - 1);
                m_mesh.m_matrixNames[j].assign(name.c_str());
                chain.m_bones.push_back(name);
                chain.m_radii.push_back(0.2f);
            }
            desc.m_chains.push_back(chain);
        }
        SwingColliderDesc head;
        head.m_boneA = head.m_boneB = "Head";
        head.m_radius = 1.0f;
        head.m_groups = 0x1;
        desc.m_colliders.push_back(head);
        SwingColliderDesc body;
        body.m_capsule = true;
        // Both ends ride on the head bone, 10 and 2 below it. With the head at height 15 the
        // capsule's axis runs from 5 to 13, and the lower bones, at distance 1 from that axis,
        // start inside its radius of 1.5.
        body.m_offsetA[1] = -10.0f;
        body.m_offsetB[1] = -2.0f;
        body.m_boneA = body.m_boneB = "Head";
        body.m_radius = 1.5f;
        body.m_groups = 0x2;
        desc.m_colliders.push_back(body);
        m_instance = std::make_unique<Zodiv::PRendering::PMeshInstance>(&m_mesh);
        m_block = WriteSwingBlock(desc);
        m_set.Load(m_instance.get(), m_instance.get(), m_block.data(), uint32_t(m_block.size()));
        m_set.ShareColliders(nullptr);
        m_set.Resume();
    }
    ~SwingCharacter() {
        // Teardown runs against the order of building: the set lets go of the instance first, then
        // the instance goes, and last the mesh it was built on.
        m_set.Release();
        m_instance.reset();
        m_mesh.clear();
    }
};

// Argument: the most chains stepped side by side (8 needs AVX; 4 is the
// widest without it; 1 steps the chains one by one).
void BM_SwingSetUpdate(benchmark::State& state) {
    static const bool started = Zodiv::InitializeEngine() == Zodiv::PE_NOERR;
    (void)started;
    const int32_t width = int32_t(state.range(0));
    // The lane width is a setting of the class, not of one set, so it outlives this run. Every way
    // out of the function puts the widest width back.
    if (CSwingChain::SetLaneWidth(width) != width) {
        CSwingChain::SetLaneWidth(CSwingChain::GetWidestLanes());
        state.SkipWithError("the processor has no lanes this wide");
        return;
    }
    // Held by pointer, so that a growing vector moves only the pointers and the meshes keep their
    // addresses.
    std::vector<std::unique_ptr<SwingCharacter>> characters;
    for (int i = 0; i < kCharacters; ++i) characters.push_back(std::make_unique<SwingCharacter>());
    // Looking at the first character is enough, as all are built from the same description.
    if (!characters[0]->m_set.IsReady() || characters[0]->m_set.GetChain(0).GetNodeCount() != kBones) {
        CSwingChain::SetLaneWidth(CSwingChain::GetWidestLanes());
        state.SkipWithError("the swing block did not load");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        // The turn swings back and forth, about 126 frames a cycle, so the chains get a changing
        // input instead of settling.
        const float yaw = std::sin(float(frame++) * 0.05f);
        for (int i = 0; i < kCharacters; ++i) {
            const float position[4] = {float(i) * 3.0f, 0.0f, 0.0f, 1.0f};
            const float rotation[4] = {0.0f, yaw, 0.0f, 0.0f};
            characters[size_t(i)]->m_set.Update(Matrix4::identity(), position, rotation, nullptr, nullptr);
        }
        benchmark::ClobberMemory();
    }
    CSwingChain::SetLaneWidth(CSwingChain::GetWidestLanes());
    state.SetItemsProcessed(state.iterations() * kCharacters * kChains * kBones);
}
BENCHMARK(BM_SwingSetUpdate)->Arg(8)->Arg(4)->Arg(1);

struct FlatNode {
    float p[4], v[4], old[4];
};

void BM_FlatPositionStep(benchmark::State& state) {
    std::vector<FlatNode> nodes(size_t(kCharacters * kChains * kBones));
    for (size_t i = 0; i < nodes.size(); ++i) {
        FlatNode& n = nodes[i];
        // Each run of 12 nodes is one chain hanging straight down in steps of 0.5, the same
        // spacing as the bones above.
        const float y = -0.5f * float(i % kBones);
        n = {{0.0f, y, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, y, 1.0f, 1.0f}};
    }
    int frame = 0;
    for (auto _ : state) {
        const float pull = 0.8f + 0.1f * std::sin(float(frame++) * 0.05f);
        for (size_t base = 0; base < nodes.size(); base += kBones) {
            // Node 0 of each chain is the fixed anchor. Going upward in j means the node before
            // has already moved this frame, so the length limit works its way down the chain.
            for (int j = 1; j < kBones; ++j) {
                FlatNode& n = nodes[base + size_t(j)];
                const FlatNode& before = nodes[base + size_t(j) - 1];
                for (int k = 0; k < 3; ++k) n.v[k] = n.v[k] * 0.5f;
                n.v[1] -= pull;
                for (int k = 0; k < 3; ++k) n.p[k] += n.v[k];
                float d[3] = {n.p[0] - before.p[0], n.p[1] - before.p[1], n.p[2] - before.p[2]};
                const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                // This only shortens. A node at distance 1.3 is pulled back to 0.5 along the same
                // direction, a nearer one stays, and the test also keeps a zero length out of the
                // division.
                if (len > 0.5f)
                    for (int k = 0; k < 3; ++k) n.p[k] = before.p[k] + d[k] * (0.5f / len);
                for (int k = 0; k < 3; ++k) {
                    // The gain uses the movement left after the length limit. In the first frame
                    // node 1 falls from -0.5 to -1.3 and is pulled back to -0.5, so its movement
                    // is 0 and its speed becomes -0.8 * 0.95 = -0.76.
                    n.v[k] = (n.v[k] + (n.p[k] - n.old[k]) * 0.6f) * 0.95f;
                    n.old[k] = n.p[k];
                }
            }
        }
        benchmark::ClobberMemory();
    }
    // Counts 2880 nodes per iteration, as the set update does, so the two item rates compare
    // directly.
    state.SetItemsProcessed(state.iterations() * kCharacters * kChains * kBones);
}
BENCHMARK(BM_FlatPositionStep);

}  // namespace

BENCHMARK_MAIN();
