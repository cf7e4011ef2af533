// Particle objects written by the tools and loaded in both byte orders: state
// blocks with their objects and entries, a process header with its records,
// an emitter naming the simulation's types, an instance in a budget block.
// Headers that claim more than is stored are refused at load.
#include <cstring>
#include <utility>

#include "DynamicGeometry/ZodivModifierNetworkDynamicMesh.h"
#include "ParticleTestSupport.h"
#include "Particle/ZodivParticleBudget.h"
#include "Particle/ZodivParticleSimulation.h"
#include "Scene/ZodivSceneNode.h"
#include "ZodivClusterWriter.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivMeshWriter.h"
#include "ZodivParticleSamples.h"
#include "ZodivParticleWriter.h"
#include "ZodivPrint.h"

namespace particletest {

using namespace Zodiv;

// What the engine prints while it lives.
struct CapturedOutput : PTTYCallback {
    CapturedOutput() : m_previous(*GetCurrent()) { *GetCurrent() = this; }
    ~CapturedOutput() override { *GetCurrent() = m_previous; }
    void print(uint32_t, const char* text) override { m_text += text; }
    PTTYCallback* m_previous;
    std::string m_text;
};
using namespace Zodiv::PParticle;

// A state object with a bool, which a load must find 0 or 1.
struct FlaggedState : PBase {
    ZODIV_CLASS(FlaggedState);
    uint32_t m_count = 0;
    bool m_on = false;
};
ZODIV_CONCRETE_CLASS(FlaggedState, PBase) {
    ZODIV_MEMBER(m_count);
    ZODIV_MEMBER(m_on);
}

class ParticleClusters : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(RegisterParticleSimulationTypes(), PE_NOERR);
    }
    void TearDown() override {
        m_cluster.reset();
        UnregisterParticleSimulationTypes();
        EngineTest::TearDown();
    }
    PResult load(const std::vector<uint8_t>& file) {
        m_cluster = std::make_unique<PCluster>();
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        const PResult result = PSerialization::PBinary::LoadCluster(stream, *m_cluster);
        if (result != PE_NOERR) return result;
        m_loaded = true;
        PCluster* cluster = m_cluster.get();
        return PFramework::ResolveLoadedClusters(&cluster, 1);
    }
    template <class T>
    std::vector<T*> objects() const {
        std::vector<T*> found;
        for (PInstanceList* l = m_cluster->firstInstanceList(); l; l = m_cluster->nextInstanceList(l))
            if (l->m_classDescriptor == GetTypeDescriptor<T>())
                for (uint32_t i = 0; i < l->m_count; ++i) found.push_back(static_cast<T*>(l->objectAtIndex(i)));
        return found;
    }

    std::unique_ptr<PCluster> m_cluster;
    bool m_loaded = false;
};

TEST_F(ParticleClusters, TheSampleLoadsInBothByteOrders) {
    for (const bool swapped : {false, true}) {
        std::vector<uint8_t> file;
        ASSERT_EQ(zodivtools::WriteParticleCluster(file, swapped), PE_NOERR);
        CapturedOutput out;
        ASSERT_EQ(load(file), PE_NOERR) << swapped << (m_loaded ? " resolving: " : " loading: ") << out.m_text;
        const auto blocks = objects<PStateObjects>();
        ASSERT_EQ(blocks.size(), 5u);
        const PStateObjects& emission = *blocks[0];
        ASSERT_EQ(emission.getObjectCount(), 1u);
        EXPECT_EQ(emission.getObjectType(0), GetTypeDescriptor<PEmitAtRateState>());
        EXPECT_EQ(emission.m_objectTypes[0].m_offset, 32u);
        const auto& emit = *static_cast<const PEmitAtRateState*>(emission.getObjectAsBase(0));
        EXPECT_FLOAT_EQ(emit.m_velocity[0], 1.5f);
        EXPECT_FLOAT_EQ(emit.m_lifetime, 3);
        EXPECT_EQ(emit.m_seed, 77u);
        EXPECT_FLOAT_EQ(static_cast<const PMoveAndAgeState*>(blocks[1]->getObjectAsBase(0))->m_acceleration[1], -9.5f);

        const auto headers = objects<PParticleProcessHeader>();
        ASSERT_EQ(headers.size(), 1u);
        PParticleProcessHeader& header = *headers[0];
        EXPECT_EQ(header.m_updateOperationCount, 2);
        EXPECT_EQ(header.m_emissionOperationCount, 1);
        EXPECT_EQ(header.m_capacity, 64u);
        EXPECT_EQ(header.updateOperations()[1].m_type, &GetMoveAndAge());
        EXPECT_EQ(header.updateOperations()[1].m_stateOffset, 16u);
        EXPECT_EQ(header.emissionOperations()[0].m_type, &GetEmitAtRate());
        EXPECT_EQ(header.emissionOperations()[0].m_elfEntry, 12);

        const auto emitters = objects<PEmitter>();
        ASSERT_EQ(emitters.size(), 1u);
        const PEmitter& emitter = *emitters[0];
        EXPECT_EQ(emitter.m_particleSystemSize, 64u);
        EXPECT_EQ(emitter.m_emissionRate, 30u);
        ASSERT_EQ(emitter.m_elements.getCount(), 3u);
        EXPECT_EQ(emitter.m_elements[2], &g_particleElementColor);
        ASSERT_EQ(emitter.m_geomGens.getCount(), 1u);
        EXPECT_EQ(emitter.m_geomGens[0].m_type, &GetCameraFacingQuads());
        EXPECT_EQ(emitter.m_emissions[0].m_type, &GetEmitAtRate());
        EXPECT_EQ(emitter.m_emissionState, blocks[0]);
        EXPECT_EQ(emitter.m_geomGenState, blocks[2]);
        ASSERT_EQ(emitter.m_dynamicStreams.getCount(), 2u);
        EXPECT_EQ(emitter.m_dynamicStreams[1].m_offset, 12u);
        EXPECT_EQ(emitter.m_vertsOutPerIn, 6u);

        const auto instances = objects<PEmitterInstance>();
        const auto budgets = objects<PParticleBudgetBlock>();
        ASSERT_EQ(instances.size(), 1u);
        ASSERT_EQ(budgets.size(), 1u);
        PEmitterInstance& instance = *instances[0];
        EXPECT_EQ(instance.getEmitter(), &emitter);
        EXPECT_EQ(instance.m_emissionRate, 45u);
        EXPECT_EQ(instance.m_emissionState, blocks[3]);
        EXPECT_EQ(instance.m_budgetBlock, budgets[0]);
        EXPECT_EQ(instance.m_meshInstance.m_mesh, objects<PGeometry::PMesh>()[0]);
        // Drawn as a dynamic mesh instance without being initialised again.
        EXPECT_EQ(instance.m_meshInstance.m_dynamicMeshInstance, &instance);
        ASSERT_EQ(budgets[0]->m_emitterInstancePortions.getCount(), 1u);
        EXPECT_EQ(budgets[0]->m_emitterInstancePortions[0].m_emitterInstance, &instance);
        EXPECT_EQ(budgets[0]->m_emitterInstancePortions[0].m_portionSize, 64u);
        EXPECT_EQ(budgets[0]->m_particleElements.m_stride, 80u);
        // The layout's array lies in an embedded object: its fix-up names it by offset.
        const PParticleElementConfigs& layout = budgets[0]->m_particleElements;
        ASSERT_EQ(layout.m_configs.getCount(), 3u);
        EXPECT_EQ(layout.m_configs[0].m_type, &g_particleElementPositionVelocityLifetime);
        EXPECT_EQ(layout.m_configs[2].m_type, &g_particleElementColor);
        EXPECT_EQ(layout.m_configs[1].m_offset, 48u);
        EXPECT_EQ(layout.m_configs[2].m_offset, 64u);
        uint32_t colour = 0;
        EXPECT_EQ(layout.getOffset(&g_particleElementColor, &colour), PE_NOERR);
        EXPECT_EQ(colour, 64u);
        m_cluster.reset();
    }
}

TEST_F(ParticleClusters, HeadersClaimingMoreThanIsStoredAreRefused) {
    for (const auto spoilt : {zodivtools::PParticleSpoilt::ProcessHeaderCount, zodivtools::PParticleSpoilt::StateObjectsSize}) {
        for (const bool swapped : {false, true}) {
            std::vector<uint8_t> file;
            ASSERT_EQ(zodivtools::WriteParticleCluster(file, swapped, spoilt), PE_NOERR);
            EXPECT_EQ(load(file), PE_CORRUPT) << int(spoilt) << " " << swapped;
            m_cluster.reset();
        }
    }
}

// Its clone, teardown and the simulation would reach the object through the
// entry: the block is refused with the loader's error and a message, and the
// cluster goes without touching what lies at that offset.
// Entries that start off their alignment are refused as the load reads them.
TEST_F(ParticleClusters, AStateObjectEntryOutsideItsBlockIsRefused) {
    struct Case {
        zodivtools::PParticleSpoilt spoilt;
        const char* message;
    };
    const Case cases[] = {
        {zodivtools::PParticleSpoilt::StateObjectsOffset, "State objects 0 refused: entry 0 lies outside its block"},
        {zodivtools::PParticleSpoilt::StateObjectEntriesMisaligned,
         "Header class 'PStateObjects': a child of class 'PStateObjectEntry' lies off its alignment"}};
    for (const Case& c : cases) {
        for (const bool swapped : {false, true}) {
            std::vector<uint8_t> file;
            ASSERT_EQ(zodivtools::WriteParticleCluster(file, swapped, c.spoilt), PE_NOERR);
            CapturedOutput output;
            EXPECT_EQ(load(file), PE_CORRUPT) << int(c.spoilt) << " " << swapped;
            EXPECT_NE(output.m_text.find(c.message), std::string::npos) << output.m_text;
            m_cluster.reset();
        }
    }
}

// Files written while the budget links were open to scripts store them with
// other member flags: such a file still loads, its links fixed up.
TEST_F(ParticleClusters, BudgetLinksStoredWithTheirEarlierFlagsStillLoad) {
    struct Member {
        PClassDataMember* record;
        uint32_t flags;
    };
    const Member earlier[] = {
        {GetTypeDescriptor<PEmitterInstance>()->findDataMember("m_budgetBlock"), PCLASSMEMBER_POINTER},
        {GetTypeDescriptor<PEmitterInstancePortion>()->findDataMember("m_emitterInstance"), PCLASSMEMBER_POINTER},
        {GetTypeDescriptor<PParticleBudgetBlock>()->findDataMember("m_emitterInstancePortions"), 0},
    };
    for (const Member& m : earlier) ASSERT_NE(m.record, nullptr);
    for (const bool swapped : {false, true}) {
        std::vector<uint8_t> file;
        {
            // The records as they were, for the writer only.
            uint32_t now[3];
            for (int k = 0; k < 3; ++k) now[k] = std::exchange(earlier[k].record->m_flags, earlier[k].flags);
            const PResult written = zodivtools::WriteParticleCluster(file, swapped);
            for (int k = 0; k < 3; ++k) earlier[k].record->m_flags = now[k];
            ASSERT_EQ(written, PE_NOERR);
        }
        CapturedOutput out;
        ASSERT_EQ(load(file), PE_NOERR) << swapped << " " << out.m_text;
        // Loaded through the conversion of members whose records differ.
        EXPECT_NE(out.m_text.find("'PEmitterInstance::m_budgetBlock' has changed flags from 0x00000002 (in file) to "
                                  "0x00000012"),
                  std::string::npos)
            << out.m_text;
        const auto instances = objects<PEmitterInstance>();
        const auto budgets = objects<PParticleBudgetBlock>();
        ASSERT_EQ(instances.size(), 1u);
        ASSERT_EQ(budgets.size(), 1u);
        EXPECT_EQ(instances[0]->m_budgetBlock, budgets[0]);
        ASSERT_EQ(budgets[0]->m_emitterInstancePortions.getCount(), 1u);
        EXPECT_EQ(budgets[0]->m_emitterInstancePortions[0].m_emitterInstance, instances[0]);
        EXPECT_EQ(budgets[0]->m_emitterInstancePortions[0].m_portionSize, 64u);
        m_cluster.reset();
    }
}


// A block and its members reach each other through their links as the
// cluster goes, list by list: a block naming an instance that does not name
// it back (written after the instance, as the fuzzer found it), or an
// instance naming a block that holds no portion of it, is refused whole.
TEST_F(ParticleClusters, BudgetLinksThatDoNotMeetAreRefused) {
    for (const auto spoilt : {zodivtools::PParticleSpoilt::BudgetPortionsOnly,
                              zodivtools::PParticleSpoilt::BudgetInstancesOnly}) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(spoilt) << " " << swapped);
            std::vector<uint8_t> file;
            ASSERT_EQ(zodivtools::WriteParticleCluster(file, swapped, spoilt), PE_NOERR);
            CapturedOutput output;
            EXPECT_EQ(load(file), PE_CORRUPT);
            EXPECT_NE(output.m_text.find("Budget membership of the cluster does not hold together"), std::string::npos)
                << output.m_text;
            m_cluster.reset();
        }
    }
}

// A block whose portions (one unless told) name their instance through one import.
std::vector<uint8_t> PortionImporting(const char* id, PClassDescriptor* target, uint32_t portionCount = 1) {
    zodivtools::PClusterWriter writer;
    PAssetReferenceImport import;
    const uint32_t imports = writer.addInstanceList(GetTypeDescriptor<PAssetReferenceImport>(), &import, 1);
    const uint32_t length = uint32_t(std::strlen(id) + 1);
    EXPECT_EQ(writer.addArray(imports, 0, "m_id.m_buffer", id, length, length), PE_NOERR);
    if (target) {
        EXPECT_EQ(writer.addUserFixupPointer(imports, 0, "m_targetAssetType", target), PE_NOERR);
    }
    PParticleBudgetBlock block;
    const uint32_t blocks = writer.addInstanceList(GetTypeDescriptor<PParticleBudgetBlock>(), &block, 1);
    std::vector<PEmitterInstancePortion> portion(portionCount);
    for (PEmitterInstancePortion& p : portion) p.m_portionStart = PEmitterInstancePortion::NOT_PLACED;
    const uint32_t portions =
        writer.addInstanceList(GetTypeDescriptor<PEmitterInstancePortion>(), portion.data(), portionCount);
    for (uint32_t k = 0; k < portionCount; ++k)
        EXPECT_EQ(writer.addImportPointer(portions, k, "m_emitterInstance", 0), PE_NOERR);
    EXPECT_EQ(writer.addPointer(blocks, 0, "m_emitterInstancePortions", portions, 0, 0, portionCount), PE_NOERR);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

// An import fills a typed link only with an object of the link's class, and a
// budget link an import fills meets the same check at the finish as a stored
// one: a block of one cluster never names an instance of another, which would
// name it back (or be written through) after the other cluster went.
TEST_F(ParticleClusters, BudgetLinksFilledByImportsAreCheckedWhenResolved) {
    // Another cluster publishes a node, one of its own emitter instances, and
    // the node again under a class it is not.
    std::vector<uint8_t> sample;
    ASSERT_EQ(zodivtools::WriteParticleCluster(sample, false), PE_NOERR);
    ASSERT_EQ(load(sample), PE_NOERR);
    std::unique_ptr<PCluster> publisher = std::move(m_cluster);
    PBase* node = publisher->create(GetTypeDescriptor<PScene::PNode>()).m_object;
    ASSERT_NE(node, nullptr);
    PEmitterInstance* instance = nullptr;
    for (PInstanceList* l = publisher->firstInstanceList(); l; l = publisher->nextInstanceList(l))
        if (l->m_classDescriptor == GetTypeDescriptor<PEmitterInstance>())
            instance = static_cast<PEmitterInstance*>(static_cast<PBase*>(l->objectAtIndex(0)));
    ASSERT_NE(instance, nullptr);
    PClassDescriptor* const instanceClass = GetTypeDescriptor<PEmitterInstance>();
    ASSERT_NE(PAssetReference::Create("other#node", node, GetTypeDescriptor<PScene::PNode>(), publisher.get()), nullptr);
    ASSERT_NE(PAssetReference::Create("other#instance", static_cast<PBase*>(instance), instanceClass, publisher.get()),
              nullptr);
    ASSERT_NE(PAssetReference::Create("other#disguised", node, instanceClass, publisher.get()), nullptr);

    const struct {
        const char* what;
        const char* id;
        PClassDescriptor* target;
        const char* refusal;
    } cases[] = {
        {"a node", "other#node", instanceClass, "Found asset other#node of wrong type"},
        {"a node published as an instance", "other#disguised", instanceClass, "Found asset other#disguised of wrong type"},
        {"another cluster's instance", "other#instance", instanceClass, "a portion names an instance of another cluster"},
        {"anything, into an instance's link", "other#instance", nullptr,
         "imports a 'PBase' where a 'PEmitterInstance' is wanted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CapturedOutput output;
        EXPECT_NE(load(PortionImporting(c.id, c.target)), PE_NOERR);
        EXPECT_NE(output.m_text.find(c.refusal), std::string::npos) << output.m_text;
        m_cluster.reset();
    }
    // The cluster's own instance through an import: held as a stored link is,
    // and refused as one is when it does not name the block back.
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "its own instance" : "its own instance, not naming the block");
        std::vector<uint8_t> file;
        ASSERT_EQ(zodivtools::WriteParticleCluster(file, false,
                                                   named ? zodivtools::PParticleSpoilt::BudgetPortionImportsInstance
                                                         : zodivtools::PParticleSpoilt::BudgetPortionImportsInstanceOnly),
                  PE_NOERR);
        CapturedOutput output;
        if (named) {
            ASSERT_EQ(load(file), PE_NOERR) << output.m_text;
            const auto budgets = objects<PParticleBudgetBlock>();
            const auto instances = objects<PEmitterInstance>();
            ASSERT_EQ(budgets.size(), 1u);
            ASSERT_EQ(instances.size(), 1u);
            EXPECT_EQ(budgets[0]->m_emitterInstancePortions[0].m_emitterInstance, instances[0]);
            EXPECT_EQ(instances[0]->m_budgetBlock, budgets[0]);
        } else {
            EXPECT_EQ(load(file), PE_CORRUPT);
            EXPECT_NE(output.m_text.find("a portion names an instance that does not name its block"), std::string::npos)
                << output.m_text;
        }
        m_cluster.reset();
    }
    // The publisher's own block still holds its instance.
    ASSERT_NE(instance->m_budgetBlock, nullptr);
    EXPECT_NE(instance->m_budgetBlock->findPortion(instance), nullptr);
    publisher.reset();
}

// A batch refused before its finish (here at an import of a node as an
// instance) goes with the links its imports filled never checked: an instance
// naming another cluster's block, which holds no portion of it and may go
// first. Its teardown checks them as the finish would and cuts them.
TEST_F(ParticleClusters, AClusterOfARefusedBatchCutsTheBudgetLinksItsImportsFilledBeforeItGoes) {
    std::vector<uint8_t> sample;
    ASSERT_EQ(zodivtools::WriteParticleCluster(sample, false), PE_NOERR);
    ASSERT_EQ(load(sample), PE_NOERR);
    std::unique_ptr<PCluster> publisher = std::move(m_cluster);
    const auto blocks = [](PCluster& cluster) {
        std::vector<PParticleBudgetBlock*> found;
        for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l))
            if (l->m_classDescriptor == GetTypeDescriptor<PParticleBudgetBlock>())
                found.push_back(static_cast<PParticleBudgetBlock*>(static_cast<PBase*>(l->objectAtIndex(0))));
        return found;
    };
    ASSERT_EQ(blocks(*publisher).size(), 1u);
    PParticleBudgetBlock* block = blocks(*publisher)[0];
    PBase* node = publisher->create(GetTypeDescriptor<PScene::PNode>()).m_object;
    ASSERT_NE(node, nullptr);
    ASSERT_NE(
        PAssetReference::Create("particles#block", block, GetTypeDescriptor<PParticleBudgetBlock>(), publisher.get()),
        nullptr);
    ASSERT_NE(PAssetReference::Create("batch#node", node, GetTypeDescriptor<PScene::PNode>(), publisher.get()),
              nullptr);

    std::vector<uint8_t> importing;
    ASSERT_EQ(zodivtools::WriteParticleCluster(importing, false, zodivtools::PParticleSpoilt::InstanceImportsBlock),
              PE_NOERR);
    std::vector<uint8_t> refusing = PortionImporting("batch#node", GetTypeDescriptor<PEmitterInstance>());
    auto first = std::make_unique<PCluster>();
    auto importer = std::make_unique<PCluster>();
    for (auto [file, cluster] : {std::pair{&refusing, first.get()}, std::pair{&importing, importer.get()}}) {
        PSerialization::PStreamReaderMemory stream(file->data(), uint32_t(file->size()));
        ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
        stream.close();
    }
    CapturedOutput output;
    PCluster* batch[] = {first.get(), importer.get()};
    EXPECT_EQ(PFramework::ResolveLoadedClusters(batch, 2), PE_CORRUPT);
    EXPECT_NE(output.m_text.find("Found asset batch#node of wrong type"), std::string::npos) << output.m_text;
    m_cluster = std::move(importer);
    const auto instances = objects<PEmitterInstance>();
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0]->m_budgetBlock, block);  // resolved, never checked
    EXPECT_EQ(block->findPortion(instances[0]), nullptr);
    // The publisher goes first, as a package's clusters go in their order.
    publisher.reset();
    first.reset();
    m_cluster.reset();
    EXPECT_NE(output.m_text.find("an instance names a block of another cluster"), std::string::npos) << output.m_text;
}

// A cluster loaded and never resolved (its package refused before its
// finish, for a shared cluster it lacks) goes with its imports' chains in the
// slots: each slot holds the address of the next. Its teardown empties them
// first, so that no block follows a chain link as an instance.
TEST_F(ParticleClusters, AClusterTornDownUnresolvedFollowsNoImportChainAsALink) {
    const std::vector<uint8_t> file = PortionImporting("elsewhere#instance", GetTypeDescriptor<PEmitterInstance>(), 2);
    m_cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *m_cluster), PE_NOERR);
    stream.close();
    const auto blocks = objects<PParticleBudgetBlock>();
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0]->m_emitterInstancePortions.getCount(), 2u);
    // One portion's slot holds the other's: a chain link, not an instance.
    const auto& portions = blocks[0]->m_emitterInstancePortions;
    void* const first = &const_cast<PEmitterInstancePortion&>(portions[0]).m_emitterInstance;
    void* const second = &const_cast<PEmitterInstancePortion&>(portions[1]).m_emitterInstance;
    EXPECT_TRUE(static_cast<void*>(portions[0].m_emitterInstance) == second ||
                static_cast<void*>(portions[1].m_emitterInstance) == first);
    EXPECT_EQ(m_cluster->getState() & PCluster::STATE_REFERENCES_RESOLVED, 0u);
    m_cluster.reset();
}

// A draw of the emitter counts its data blocks and builds them from the
// segment's streams: streams past the list would be read past it, and a first
// stream inside a block would build one block more than was counted.
TEST_F(ParticleClusters, AnEmitterSegmentThatDoesNotLieInItsStreamsIsRefused) {
    const struct {
        zodivtools::PParticleSpoilt spoilt;
        const char* refusal;
    } cases[] = {
        {zodivtools::PParticleSpoilt::EmitterStreamsPastList, "Emitter 0 refused: a segment's streams run past"},
        {zodivtools::PParticleSpoilt::EmitterFirstStreamInsideBlock,
         "Emitter 0 refused: a segment's first stream does not open a data block"},
        {zodivtools::PParticleSpoilt::EmitterVerticesPerParticle,
         "Emitter 0 refused: it claims 1 vertices per particle, its generators write 6"},
    };
    for (const auto& c : cases) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(c.spoilt) << " " << swapped);
            std::vector<uint8_t> file;
            ASSERT_EQ(zodivtools::WriteParticleCluster(file, swapped, c.spoilt), PE_NOERR);
            CapturedOutput output;
            EXPECT_EQ(load(file), PE_CORRUPT);
            EXPECT_NE(output.m_text.find(c.refusal), std::string::npos) << output.m_text;
            m_cluster.reset();
        }
    }
}

// A dynamic mesh instance writes the job its own kind of mesh reads: an
// emitter instance on a network mesh, or a network mesh instance on an
// emitter, would hand the mesh a job of the other layout at draw time.
TEST_F(ParticleClusters, ADynamicMeshInstanceOnAnotherKindOfMeshIsRefused) {
    for (const bool emitterInstance : {true, false}) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << emitterInstance << " " << swapped);
            zodivtools::PMeshClusterWriter meshes(swapped);
            zodivtools::PMeshSource triangle;
            triangle.m_segments.resize(1);
            triangle.m_segments[0].m_vertices.resize(3, zodivtools::PMeshSource::Vertex{});
            triangle.m_segments[0].m_indices = {0, 1, 2};
            uint32_t meshList = 0;
            ASSERT_EQ(meshes.addMesh(triangle, &meshList), PE_NOERR);
            zodivtools::PClusterWriter& writer = meshes.writer();
            if (emitterInstance) {
                PDynamicGeometry::PModifierNetworkDynamicMesh networkMesh;
                const uint32_t networkMeshList =
                    writer.addInstanceList(GetTypeDescriptor<PDynamicGeometry::PModifierNetworkDynamicMesh>(), &networkMesh, 1);
                ASSERT_EQ(writer.addPointer(networkMeshList, 0, "m_mesh", meshList, 0), PE_NOERR);
                ASSERT_EQ(zodivtools::AddEmitterInstance(writer, networkMeshList, meshList, 30, -1, -1, nullptr), PE_NOERR);
            } else {
                zodivtools::PEmitterSource source;
                source.m_meshList = meshList;
                uint32_t emitterList = 0;
                ASSERT_EQ(zodivtools::AddEmitter(writer, source, &emitterList), PE_NOERR);
                PRendering::PModifierNetworkDynamicMeshInstance instance(nullptr);
                const uint32_t instanceList =
                    writer.addInstanceList(GetTypeDescriptor<PRendering::PModifierNetworkDynamicMeshInstance>(), &instance, 1);
                ASSERT_EQ(writer.addPointer(instanceList, 0, "m_dynamicMesh", emitterList, 0), PE_NOERR);
            }
            std::vector<uint8_t> file;
            ASSERT_EQ(meshes.write(file), PE_NOERR);
            CapturedOutput output;
            EXPECT_EQ(load(file), PE_CORRUPT);
            EXPECT_NE(output.m_text.find(emitterInstance
                                             ? "Emitter instance 0 refused: its dynamic mesh is not an emitter"
                                             : "Modifier network mesh instance 0 refused: its dynamic mesh is not a network mesh"),
                      std::string::npos)
                << output.m_text;
            m_cluster.reset();
        }
    }
}

// The loaded-value check reaches into the block's objects, not only its entries.
TEST_F(ParticleClusters, AStateObjectHoldingAStrayBoolIsRefused) {
    PArray<PClassDescriptor*, 8> classes;
    ASSERT_EQ(classes.resize(2), PE_NOERR);
    classes[0] = GetTypeDescriptor<PMoveAndAgeState>();
    classes[1] = GetTypeDescriptor<FlaggedState>();
    const struct {
        uint8_t stored;
        PResult expected;
    } cases[] = {{1, PE_NOERR}, {2, PE_CORRUPT}};
    for (const auto& c : cases) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(c.stored) << " " << swapped);
            PStateObjects* block = PStateObjects::Create(nullptr, classes);
            ASSERT_NE(block, nullptr);
            auto* flagged = static_cast<FlaggedState*>(block->getObjectAsBase(1));
            flagged->m_count = 5;
            std::memcpy(&flagged->m_on, &c.stored, 1);
            zodivtools::PClusterWriter writer(swapped);
            std::vector<uint8_t> file;
            PResult written = zodivtools::AddStateObjects(writer, *block, nullptr);
            if (written == PE_NOERR) written = writer.write(file);
            PStateObjects::Free(block);
            ASSERT_EQ(written, PE_NOERR);
            CapturedOutput output;
            EXPECT_EQ(load(file), c.expected);
            if (c.expected == PE_CORRUPT) {
                EXPECT_NE(output.m_text.find("'FlaggedState::m_on' holds a bool"), std::string::npos) << output.m_text;
            } else {
                const auto loaded = objects<PStateObjects>();
                ASSERT_EQ(loaded.size(), 1u);
                EXPECT_EQ(static_cast<const FlaggedState*>(loaded[0]->getObjectAsBase(1))->m_count, 5u);
            }
            m_cluster.reset();
        }
    }
}

}  // namespace particletest
