// Fuzz target of modifier-network clusters: a cluster that loads is finished,
// which refuses networks, instances and network meshes that break their
// rules; then one job of each accepted network runs over inputs of its
// buffers' element sizes, drawn as a segment whose palette has a matrix for
// every possible bone index. Every job must signal its completion.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DynamicGeometry/ZodivModifierNetwork.h"
#include "ClusterWalk.h"
#include "Engine/ZodivEngine.h"
#include "FuzzCluster.h"
#include "FuzzQuiet.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PDynamicGeometry;

constexpr uint32_t ELEMENTS = 37;  // more than one batch of 8 and not a multiple of it

// A mesh of one segment with 256 skin bones, all on the one joint.
struct Drawn {
    PGeometry::PMesh m_mesh;
    PRendering::PMeshInstance* m_instance = nullptr;
    Vectormath::Aos::Matrix4 m_nodes[2] = {Vectormath::Aos::Matrix4::identity(), Vectormath::Aos::Matrix4::identity()};
    PRendering::PMeshDrawContext m_draw;

    Drawn() {
        m_mesh.m_meshSegments.resize(1);
        m_mesh.m_meshSegments[0].m_skinBones.resize(256);
        m_mesh.m_defaultPose.resize(1);
        m_mesh.m_skeletonMatrices.resize(1);
        m_mesh.m_matrixParents.resize(1);
        m_mesh.m_matrixParents[0] = -1;
        m_instance = new PRendering::PMeshInstance(&m_mesh);
        m_draw.m_meshInstance = m_instance;
        m_draw.m_meshSegment = &m_mesh.m_meshSegments[0];
        m_draw.m_nodeMatrices = m_nodes;
    }
};

void RunOneJob(const PModifierNetwork& network, PModifierNetworkInstance* instance, Drawn& drawn) {
    PModifierDrawContext context;
    context.m_drawCommand = &drawn.m_draw;
    context.m_networkInstance = instance;
    const uint32_t size = network.getJobDataSize(&context);
    if (size == 0) return;
    std::vector<PQWord> block(size / 16 + 3, PQWord{0, 0});
    auto* job = reinterpret_cast<PModifierNetworkJob*>(block.data() + 1);
    network.prepareJob(job, &context);
    const PModifierNetworkInfoPacket* packet = network.m_infoPacket;
    std::vector<std::vector<uint8_t>> inputs(packet->m_inputCount), outputs(packet->m_outputCount);
    std::vector<const uint8_t*> sources(packet->m_inputCount);
    for (uint32_t b = 0; b < packet->m_inputCount; ++b) {
        inputs[b].assign(size_t(ELEMENTS) * packet->buffers()[b].m_elementSize, 0);
        sources[b] = inputs[b].data();
    }
    for (uint32_t k = 0; k < packet->m_outputCount; ++k) {
        if (k % 2) continue;  // every other output kept in scratch only
        outputs[k].assign(size_t(ELEMENTS) * packet->buffers()[packet->m_inputCount + k].m_elementSize, 0);
        job->outputList()[k] = outputs[k].data();
    }
    job->m_networkInputs = sources.data();
    job->m_elementsToProcess = ELEMENTS;
    uint32_t word = 0;
    job->m_completionWord = &word;
    job->m_completionValue = 1;
    ExecuteModifierNetworkJob(job);
    if (word != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Drawn* drawn = [] {
        fuzzsupport::SilenceEngineOutput();
        if (InitializeEngine() != PE_NOERR) std::abort();
        return new Drawn();
    }();
    PCluster cluster;
    if (fuzzsupport::LoadResolvedCluster(data, size, cluster) != PE_NOERR) return 0;
    fuzzsupport::WalkCluster(cluster);
    std::vector<PModifierNetworkInstance*> instances;
    for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l))
        if (l->m_classDescriptor == GetTypeDescriptor<PModifierNetworkInstance>())
            for (uint32_t i = 0; i < l->m_count; ++i)
                instances.push_back(static_cast<PModifierNetworkInstance*>(l->objectAtIndex(i)));
    for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l)) {
        if (l->m_classDescriptor != GetTypeDescriptor<PModifierNetwork>()) continue;
        for (uint32_t i = 0; i < l->m_count; ++i) {
            const auto* network = static_cast<const PModifierNetwork*>(l->objectAtIndex(i));
            if (!network) continue;
            PModifierNetworkInstance* instance = nullptr;
            for (PModifierNetworkInstance* candidate : instances)
                if (candidate && candidate->m_modifierNetwork == network) instance = candidate;
            RunOneJob(*network, instance, *drawn);
        }
    }
    return 0;
}
