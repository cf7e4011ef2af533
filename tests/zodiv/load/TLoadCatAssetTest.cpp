// Package and cluster loader tasks over files: shared clusters loaded once
// for all packages, one package load at a time, additional-content archives,
// and the failures each loader reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CCatAssetManager.h"
#include "PackageTestSupport.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Particle/ZodivParticleBudget.h"
#include "Particle/ZodivParticleSimulation.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "ZodivClusterWriter.h"
#include "ZodivParticleSamples.h"

namespace {

using testsupport::ClusterValue;
using testsupport::EventRecorder;
using testsupport::MakeClusterFile;
using testsupport::RunFramesUntil;
using vor::zodiv::TLoadCatAsset;
using vor::zodiv::TLoadDlcAsset;
using vor::zodiv::TLoadPClusterFile;

constexpr vor::TaskEventCode kLoaded = 0xDAE00;

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StartClusterLoading();
        m_manager.Resize(2);
        m_common = path("shared/common.clu");
        ASSERT_TRUE(zodivtools::WriteBytes(m_common, MakeClusterFile(99)));
    }

    std::string path(const char* name) const { return (m_dir.path() / name).string(); }
    // A shared cluster the engine refuses (a state block whose entry lies
    // outside it), written to "shared/refused.clu"; its path, and its bytes.
    std::string writeRefusedSharedCluster(std::vector<uint8_t>& spoilt) {
        EXPECT_EQ(Zodiv::PParticle::RegisterParticleSimulationTypes(), Zodiv::PE_NOERR);
        EXPECT_EQ(zodivtools::WriteParticleCluster(spoilt, false, zodivtools::PParticleSpoilt::StateObjectsOffset),
                  Zodiv::PE_NOERR);
        const std::string refused = path("shared/refused.clu");
        EXPECT_TRUE(zodivtools::WriteBytes(refused, spoilt));
        return refused;
    }

    // A package with one cluster of the value, listing shared clusters.
    std::string writePackage(const char* name, int32_t value, const std::vector<std::string>& shared,
                             bool bigEndian = false) {
        zodivtools::PackageWriter package;
        package.addFile(1, MakeClusterFile(value), "model");
        if (!shared.empty()) package.addSharedClusterList(shared);
        const std::string file = path(name);
        EXPECT_TRUE(package.writeFile(file, {bigEndian, false}));
        return file;
    }

    // Runs one loader under a fresh parent until it reports; what it posted.
    vor::TaskEventCode load(vor::Task* loader) {
        auto* root = new EventRecorder;
        root->AddChild(loader);
        EXPECT_GE(RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
        const vor::TaskEventCode code = root->m_events.empty() ? 12345 : root->m_events[0];
        RunFramesUntil(root, [&] { return root->GetFirstChild() == nullptr; });
        delete root;
        return code;
    }

    testsupport::TempDir m_dir;
    CCatAssetManager m_manager;
    std::string m_common;
};

TEST_F(LoaderTest, SharedClustersLoadOnceAndLiveWhileAPackageUsesThem) {
    const std::string a = writePackage("a.cat", 1, {m_common});
    const std::string b = writePackage("b.cat", 2, {m_common}, true);
    CCatAsset* slotA = m_manager.GetAsset(0);
    CCatAsset* slotB = m_manager.GetAsset(1);

    ASSERT_EQ(load(new TLoadCatAsset(a.c_str(), slotA, kLoaded, -1, 0)), kLoaded);
    EXPECT_TRUE(IsSharedClusterLoaded(m_common.c_str()));
    EXPECT_EQ(ClusterValue(slotA->m_sharedClusters[0]), 99);
    EXPECT_EQ(slotA->m_sharedCount, 1);

    // Loaded once: the second package never reads the file again.
    std::filesystem::remove(m_common);
    ASSERT_EQ(load(new TLoadCatAsset(b.c_str(), slotB, kLoaded + 1, -1, 0)), kLoaded + 1);
    ASSERT_EQ(CCatAssetManager::FinishAsset(slotB), Zodiv::PE_NOERR);
    EXPECT_EQ(ClusterValue(CCatAssetManager::GetCluster(slotB, 0, 1)), 2) << "the big-endian package";

    CCatAssetManager::ReleaseAsset(slotA);
    EXPECT_TRUE(IsSharedClusterLoaded(m_common.c_str()));
    CCatAssetManager::ReleaseAsset(slotB);
    EXPECT_FALSE(IsSharedClusterLoaded(m_common.c_str()));
}

TEST_F(LoaderTest, OnePackageLoadsAtATime) {
    const std::string a = writePackage("a.cat", 1, {});
    const std::string b = writePackage("b.cat", 2, {});
    auto* root = new EventRecorder;
    root->AddChild(new TLoadCatAsset(a.c_str(), m_manager.GetAsset(0), 10, -1, 0));
    auto* second = root->AddChild(new TLoadCatAsset(b.c_str(), m_manager.GetAsset(1), 11, -1, 0));
    root->RunRoot(1.0f / 60.0f);
    EXPECT_NE(root->GetFirstChild()->GetFirstChild(), nullptr) << "the first reads its file";
    EXPECT_EQ(second->GetFirstChild(), nullptr) << "the second waits for its turn";
    ASSERT_GE(RunFramesUntil(root, [&] { return root->m_events.size() == 2; }), 0);
    EXPECT_EQ(root->m_events, (std::vector<vor::TaskEventCode>{10, 11}));
    delete root;
    EXPECT_EQ(ClusterValue(CCatAssetManager::GetCluster(m_manager.GetAsset(1), 0, 1)), 2);
}

TEST_F(LoaderTest, LoadsThatCannotCompletePostTheirFailureCode) {
    std::vector<uint8_t> cut = loadtest::SampleImage(false);
    cut.resize(cut.size() / 2);
    ASSERT_TRUE(zodivtools::WriteBytes(path("cut.cat"), cut));
    const std::string missingShared = writePackage("lists.cat", 1, {path("shared/missing.clu")});
    ASSERT_TRUE(zodivtools::WriteBytes(path("text.clu"), loadtest::Bytes("no cluster")));

    testsupport::CapturedOutput output;
    EXPECT_EQ(load(new TLoadCatAsset(path("absent.cat").c_str(), m_manager.GetAsset(0), 1, -9, 0)), -9);
    EXPECT_EQ(load(new TLoadCatAsset(path("cut.cat").c_str(), m_manager.GetAsset(0), 1, -9, 0)), -9);
    EXPECT_NE(output.take().find("cut.cat is corrupt"), std::string::npos);
    EXPECT_EQ(load(new TLoadCatAsset(missingShared.c_str(), m_manager.GetAsset(0), 1, -9, 0)), -9);
    EXPECT_EQ(load(new TLoadCatAsset(missingShared.c_str(), nullptr, 1, -9, 0)), -9) << "no slot";

    Zodiv::PCluster* cluster = nullptr;
    EXPECT_EQ(load(new TLoadPClusterFile(path("text.clu").c_str(), &cluster, 3, -4)), -4);
    EXPECT_EQ(cluster, nullptr);
    EXPECT_EQ(load(new TLoadPClusterFile(m_common.c_str(), &cluster, 3, -4)), 3);
    EXPECT_EQ(ClusterValue(cluster), 99);
    DestroyCluster(cluster);
    m_manager.ReleaseAll();
}

// A package whose load stopped at a missing shared cluster took no reference
// on the names after it, so releasing it leaves other packages' clusters alone.
TEST_F(LoaderTest, APackageGivesBackOnlyTheReferencesItTook) {
    const std::string a = writePackage("a.cat", 1, {m_common});
    const std::string b = writePackage("b.cat", 2, {path("shared/missing.clu"), m_common});
    ASSERT_EQ(load(new TLoadCatAsset(a.c_str(), m_manager.GetAsset(0), 1, -1, 0)), 1);
    ASSERT_EQ(load(new TLoadCatAsset(b.c_str(), m_manager.GetAsset(1), 1, -1, 0)), -1);
    CCatAssetManager::ReleaseAsset(m_manager.GetAsset(1));
    EXPECT_TRUE(IsSharedClusterLoaded(m_common.c_str()));
    EXPECT_EQ(ClusterValue(m_manager.GetAsset(0)->m_sharedClusters[0]), 99);
    CCatAssetManager::ReleaseAsset(m_manager.GetAsset(0));
    EXPECT_FALSE(IsSharedClusterLoaded(m_common.c_str()));
}

// With the shared-cluster table full the package keeps no link to the cluster,
// and the cluster it loaded is freed rather than lost.
TEST_F(LoaderTest, AFullSharedTableLeavesThePackageWithoutTheCluster) {
    std::vector<std::string> names;
    const std::vector<uint8_t> file = MakeClusterFile(7);
    for (int32_t i = 0; i < SHARED_CLUSTER_TABLE_SIZE; ++i) {
        names.push_back("filler" + std::to_string(i));
        Zodiv::PCluster* cluster = nullptr;
        ASSERT_EQ(MakeClusterFromBuffer(&cluster, file.data(), int32_t(file.size())), Zodiv::PE_NOERR);
        ASSERT_TRUE(AddSharedCluster(names.back().c_str(), cluster));
    }
    EXPECT_FALSE(AddSharedCluster("one too many", nullptr));
    const std::string a = writePackage("a.cat", 1, {m_common});
    EXPECT_EQ(load(new TLoadCatAsset(a.c_str(), m_manager.GetAsset(0), 1, -1, 0)), 1);
    EXPECT_EQ(m_manager.GetAsset(0)->m_sharedCount, 0);
    EXPECT_EQ(m_manager.GetAsset(0)->m_sharedClusters[0], nullptr);
    EXPECT_FALSE(IsSharedClusterLoaded(m_common.c_str()));
    for (const std::string& name : names) ReleaseSharedCluster(name.c_str());
    m_manager.ReleaseAll();
}

// A shared cluster the engine refuses (a state block whose entry lies outside
// it) is not shared: the package that named it fails as a package that could
// not load, with nothing of it left in its slot, and the refusal names the file.
TEST_F(LoaderTest, ARefusedSharedClusterFailsThePackage) {
    std::vector<uint8_t> spoilt;
    const std::string refused = writeRefusedSharedCluster(spoilt);
    const std::string a = writePackage("a.cat", 1, {refused});
    CCatAsset* slot = m_manager.AcquireAsset("a");
    ASSERT_NE(slot, nullptr);
    testsupport::CapturedOutput output;
    EXPECT_EQ(load(new TLoadCatAsset(a.c_str(), slot, 1, -1, 0)), -1);
    EXPECT_NE(output.take().find("Shared cluster " + refused + " was refused"), std::string::npos);
    EXPECT_FALSE(IsSharedClusterLoaded(refused.c_str()));
    EXPECT_EQ(CCatAssetManager::GetCluster(slot, 0, 1), nullptr);
    EXPECT_EQ(slot->m_sharedCount, 0);
    EXPECT_EQ(slot->m_packageHash, vor::CalcNameHash("a"));

    // Refused directly, the cluster stays the caller's.
    Zodiv::PCluster* cluster = nullptr;
    ASSERT_EQ(MakeClusterFromBuffer(&cluster, spoilt.data(), int32_t(spoilt.size())), Zodiv::PE_NOERR);
    Zodiv::PResult refusal = Zodiv::PE_NOERR;
    EXPECT_FALSE(AddSharedCluster("direct", cluster, &refusal));
    EXPECT_EQ(refusal, Zodiv::PE_CORRUPT);
    EXPECT_FALSE(IsSharedClusterLoaded("direct"));
    DestroyCluster(cluster);
    m_manager.ReleaseAll();
}

// The package's own clusters were loaded and never resolved when its shared
// cluster is refused: they go with their imports' chains still in the slots
// (here a block whose two portions import one instance, so one portion holds
// the other's slot), which their teardown must not follow as links.
TEST_F(LoaderTest, APackageRefusedForItsSharedClusterFreesItsUnresolvedClusters) {
    using Zodiv::GetTypeDescriptor;
    std::vector<uint8_t> spoilt;
    const std::string refused = writeRefusedSharedCluster(spoilt);

    zodivtools::PClusterWriter writer;
    Zodiv::PAssetReferenceImport import;
    const uint32_t imports = writer.addInstanceList(GetTypeDescriptor<Zodiv::PAssetReferenceImport>(), &import, 1);
    const char id[] = "elsewhere#instance";
    ASSERT_EQ(writer.addArray(imports, 0, "m_id.m_buffer", id, sizeof(id), sizeof(id)), Zodiv::PE_NOERR);
    ASSERT_EQ(writer.addUserFixupPointer(imports, 0, "m_targetAssetType",
                                         GetTypeDescriptor<Zodiv::PParticle::PEmitterInstance>()),
              Zodiv::PE_NOERR);
    Zodiv::PParticle::PParticleBudgetBlock block;
    const uint32_t blocks =
        writer.addInstanceList(GetTypeDescriptor<Zodiv::PParticle::PParticleBudgetBlock>(), &block, 1);
    Zodiv::PParticle::PEmitterInstancePortion portion[2];
    for (auto& p : portion) p.m_portionStart = Zodiv::PParticle::PEmitterInstancePortion::NOT_PLACED;
    const uint32_t portions =
        writer.addInstanceList(GetTypeDescriptor<Zodiv::PParticle::PEmitterInstancePortion>(), portion, 2);
    for (uint32_t k = 0; k < 2; ++k)
        ASSERT_EQ(writer.addImportPointer(portions, k, "m_emitterInstance", 0), Zodiv::PE_NOERR);
    ASSERT_EQ(writer.addPointer(blocks, 0, "m_emitterInstancePortions", portions, 0, 0, 2), Zodiv::PE_NOERR);
    std::vector<uint8_t> budget;
    ASSERT_EQ(writer.write(budget), Zodiv::PE_NOERR);

    zodivtools::PackageWriter package;
    package.addFile(1, budget, "budget");
    package.addSharedClusterList({refused});
    const std::string a = path("a.cat");
    ASSERT_TRUE(package.writeFile(a, {false, false}));
    CCatAsset* slot = m_manager.AcquireAsset("a");
    ASSERT_NE(slot, nullptr);
    testsupport::CapturedOutput output;
    EXPECT_EQ(load(new TLoadCatAsset(a.c_str(), slot, 1, -1, 0)), -1);
    EXPECT_NE(output.take().find("Shared cluster " + refused + " was refused"), std::string::npos);
    EXPECT_EQ(CCatAssetManager::GetCluster(slot, 0, 1), nullptr);
    m_manager.ReleaseAll();
}

TEST_F(LoaderTest, AdditionalContentIsFoundByPackageNameInItsArchive) {
    zodivtools::DlcArchiveWriter archive;
    for (int32_t value : {21, 22}) {
        zodivtools::PackageWriter package;
        package.addFile(4, MakeClusterFile(value));
        archive.addPackage(("pack" + std::to_string(value)).c_str(), package.write({value == 22, false}));
    }
    const std::string file = path("dlc/dlc01/data01.dlc");
    ASSERT_TRUE(archive.writeFile(file));

    CCatAsset* slot = m_manager.GetAsset(0);
    EXPECT_EQ(load(new TLoadDlcAsset(file.c_str(), slot, 5, "pack22", -1, 2)), 5);
    EXPECT_EQ(ClusterValue(CCatAssetManager::GetCluster(slot, 0, 4)), 22);
    testsupport::CapturedOutput output;
    EXPECT_EQ(load(new TLoadDlcAsset(file.c_str(), slot, 5, "pack23", -1, 2)), -1);
    EXPECT_NE(output.take().find("the archive holds no such package"), std::string::npos);
    m_manager.ReleaseAll();
}

}  // namespace
