// Packages registered into slots: clusters and raw files by type and index or
// by entry name, clusters that fail, slots by name, the package cache and the
// additional-content scramble.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CCatAssetManager.h"
#include "CSmartCatAsset.h"
#include "DlcImage.h"
#include "PackageTestSupport.h"
#include "Particle/ZodivParticleSimulation.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Rendering/ZodivRenderingSceneRenderPass.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "TestSupport.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClusterWriter.h"
#include "ZodivParticleSamples.h"

// A class whose post-load hook notes whether every watched cluster had its
// asset references resolved by then.
namespace Zodiv {
// Descriptor for a probe class T, which must supply the static list s_watched and the static flag
// s_sawUnresolved. Its hook runs while a package is being finished, so it can observe a moment
// that a test cannot reach from outside.
template <class T>
class PClassDescriptorFinishOrderProbe final : public PClassDescriptorConcrete<T> {
public:
    using PClassDescriptorConcrete<T>::PClassDescriptorConcrete;
    // The flag is only ever raised here, so one unresolved cluster in one call is remembered until
    // the test clears it. The hook reports success regardless, which keeps the load itself out of
    // the result.
    PResult postLoad(PInstanceList*) override {
        for (const PCluster* cluster : T::s_watched)
            if (!(cluster->getState() & PCluster::STATE_REFERENCES_RESOLVED)) T::s_sawUnresolved = true;
        return PE_NOERR;
    }
};
}  // namespace Zodiv

namespace {

using loadtest::Bytes;
using testsupport::ClusterValue;
using testsupport::MakeClusterFile;

// Null becomes a text of its own, so a missing file cannot be confused with one that has no bytes.
std::string Text(const uint8_t* data, uint32_t size) {
    return data != nullptr ? std::string(reinterpret_cast<const char*>(data), size) : std::string("<null>");
}

// Raw file n of a type, as text.
std::string RawAt(CCatAsset* slot, int32_t n, int32_t type) {
    // 99 is a value none of the sample files has, so a size that was left unwritten would show up
    // in the text.
    uint32_t size = 99;
    const uint8_t* data = CCatAssetManager::GetData(slot, n, type, &size);
    return Text(data, size);
}

// The k-th raw file named like name among the entries first..first+count-1, as text.
std::string RawNamed(CCatAsset* slot, const char* name, int32_t k, int32_t first, int32_t count) {
    uint32_t size = 99;
    const uint8_t* data = CCatAssetManager::FindData(slot, name, k, first, count, &size);
    // A failed lookup must also overwrite the 99 with 0. Callers may then rely on the size alone.
    if (data == nullptr) {
        EXPECT_EQ(size, 0u) << "no file: size 0";
    }
    return Text(data, size);
}

// Registers an image into the slot as a loader does.
void Register(CCatAsset* slot, std::vector<uint8_t>& image) {
    // The steps depend on each other: RegisterCat reads an opened image, and FinishAsset completes
    // the clusters that RegisterCat made. A failing ASSERT leaves just this helper, not the test
    // that called it.
    ASSERT_EQ(CatContainer::Open(image.data(), image.size(), "test.cat"), Zodiv::PE_NOERR);
    ASSERT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), "test.cat"), Zodiv::PE_NOERR);
    ASSERT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
}

// The parameter picks the byte order of the package image. Both runs expect the same answers, so
// byte order must not show beyond loading.
class PackageInBothOrders : public ::testing::TestWithParam<bool> {};

TEST_P(PackageInBothOrders, ClustersAndRawFilesAreFoundByIndexAndByName) {
    CCatAssetManager manager;
    ASSERT_EQ(manager.Resize(2), Zodiv::PE_NOERR);
    CCatAsset* slot = manager.AcquireAsset("pkg");
    ASSERT_NE(slot, nullptr);
    std::vector<uint8_t> image = loadtest::SampleImage(GetParam());
    Register(slot, image);
    // Wiping the image proves that clusters, raw files and names were copied out of it: the
    // lookups below would otherwise find zeros.
    image.assign(image.size(), 0);  // the load buffer moves on to the next file

    // The slot's table holds six entries: 0 and 1 are type 1 clusters, 2 is the type 3 cluster, 3
    // is the type 7 raw file, and 4 and 5 are the type 9 raw files. Lookups by type count within
    // the type; lookups by name take a range of this table.
    EXPECT_EQ(ClusterValue(CCatAssetManager::GetCluster(slot, 0, 1)), 10);
    EXPECT_EQ(ClusterValue(CCatAssetManager::GetCluster(slot, 1, 1)), 11);
    EXPECT_EQ(ClusterValue(CCatAssetManager::GetCluster(slot, 0, 3)), 30);
    EXPECT_EQ(CCatAssetManager::GetCluster(slot, 0, 0), nullptr) << "a type without files";
    EXPECT_EQ(CCatAssetManager::GetCluster(slot, 0, 7), nullptr) << "not a cluster type";
    EXPECT_EQ(CCatAssetManager::GetCluster(slot, 5, 3), nullptr) << "past the package's clusters";
    // Type 3 starts behind the two type 1 entries, hence 2.
    EXPECT_EQ(CCatAssetManager::GetFirstIndex(slot, 3), 2);
    EXPECT_EQ(CCatAssetManager::GetCount(slot, 1), 2);

    // This is 0, so the range of two entries covers the type 1 clusters and leaves out "skin" at
    // entry 2.
    const int32_t first = CCatAssetManager::GetFirstIndex(slot, 1);
    EXPECT_EQ(ClusterValue(CCatAssetManager::FindCluster(slot, "arm", 0, first, 2)), 11);
    EXPECT_EQ(ClusterValue(CCatAssetManager::FindCluster(slot, "skin", 0, 0, 100)), 30) << "cut at the table's end";
    EXPECT_EQ(CCatAssetManager::FindCluster(slot, "skin", 0, first, 2), nullptr) << "outside the range";

    EXPECT_EQ(RawAt(slot, 1, 9), "beta!!");
    EXPECT_EQ(RawNamed(slot, "enm", 0, 0, 100), "beta!!");
    EXPECT_EQ(RawAt(slot, 0, 7), "gamma");
    // "ev" names a type-7 and a type-9 file: the range tells them apart.
    const int32_t first9 = CCatAssetManager::GetFirstIndex(slot, 9);
    EXPECT_EQ(RawNamed(slot, "ev", 0, first9, 2), "alpha");
    // Over the whole table the first "ev" is the type 7 file at entry 3, so the second, k = 1, is
    // "alpha" at entry 4. In the range starting at entry 4 the same file was k = 0.
    EXPECT_EQ(RawNamed(slot, "ev", 1, 0, 100), "alpha");
    EXPECT_EQ(RawNamed(slot, "body", 0, 0, 100), "<null>") << "a cluster is no raw file";
    EXPECT_EQ(RawAt(slot, 0, 1), "<null>");
    EXPECT_EQ(RawAt(slot, 2, 9), "<null>") << "past the type's files";

    // Entry 5 is the last one, and asking for entry 6 answers null.
    EXPECT_STREQ(CCatAssetManager::GetEntryName(slot, 5)->m_name, "enm");
    EXPECT_EQ(CCatAssetManager::GetEntryName(slot, 6), nullptr);
    EXPECT_EQ(CCatAssetManager::CountNamed(slot, "ev", 0, 100), 2);
    // A null name matches any entry, so the count is the length of the range.
    EXPECT_EQ(CCatAssetManager::CountNamed(slot, nullptr, 0, 4), 4);
    EXPECT_EQ(CCatAssetManager::GetTexture(slot, CCatAssetManager::GetCluster(slot, 0, 1), 0), nullptr)
        << "the clusters hold no textures";
}

// Bool() yields false and then true, which runs the test once per byte order.
INSTANTIATE_TEST_SUITE_P(LittleAndBigEndian, PackageInBothOrders, ::testing::Bool());

// One unreadable cluster does not fail the package. It is reported and left out, and the clusters
// behind it move up.
TEST(CCatAssetManager, AClusterThatFailsIsReportedAndTheNextTakesItsPlace) {
    zodivtools::PackageWriter package;
    package.addFile(2, MakeClusterFile(1));
    package.addFile(2, Bytes("not a cluster file at all, just text"));
    package.addFile(2, MakeClusterFile(3));
    std::vector<uint8_t> image = package.write({});
    CCatAssetManager manager;
    manager.Resize(1);
    testsupport::CapturedOutput output;
    // Registering still succeeds, as the asserts in the helper require; the bad file shows up in
    // the printed text alone.
    Register(manager.GetAsset(0), image);
    const std::string printed = output.take();
    EXPECT_NE(printed.find("zodiv/load/CCatAssetManager.cpp("), std::string::npos) << printed;
    EXPECT_NE(printed.find("PCluster Make Failed Error["), std::string::npos) << printed;
    // The report counts files as they lie in the package, so the middle one is 1. In the slot,
    // index 1 now belongs to the third file, with value 3.
    EXPECT_NE(printed.find("File[test.cat] In Type[2] Idx[1]"), std::string::npos) << printed;
    EXPECT_EQ(ClusterValue(CCatAssetManager::GetCluster(manager.GetAsset(0), 1, 2)), 3);
    EXPECT_EQ(manager.GetAsset(0)->m_clusterCount, 2);
}

// A cluster that loads but is refused when it is finished (a state block whose
// entry lies outside it) makes the whole package unusable: the refusal names
// the file and none of the package's clusters can be found any more.
TEST(CCatAssetManager, AClusterRefusedAtFinishTakesThePackageOutOfUse) {
    testsupport::StartClusterLoading();
    ASSERT_EQ(Zodiv::PParticle::RegisterParticleSimulationTypes(), Zodiv::PE_NOERR);
    std::vector<uint8_t> spoilt;
    // The written file is sound enough to be loaded; its damaged offset comes to light when the
    // cluster is finished.
    ASSERT_EQ(zodivtools::WriteParticleCluster(spoilt, false, zodivtools::PParticleSpoilt::StateObjectsOffset),
              Zodiv::PE_NOERR);
    zodivtools::PackageWriter package;
    package.addFile(2, MakeClusterFile(1));
    package.addFile(2, spoilt);
    std::vector<uint8_t> image = package.write({});
    CCatAssetManager manager;
    manager.Resize(1);
    CCatAsset* slot = manager.GetAsset(0);
    // The three steps are spelled out because Register() asserts that finishing succeeds, and here
    // it must fail.
    ASSERT_EQ(CatContainer::Open(image.data(), image.size(), "stage/refused.cat"), Zodiv::PE_NOERR);
    ASSERT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), "stage/refused.cat"), Zodiv::PE_NOERR);
    // Both clusters were accepted so far, so the refusal below comes from finishing and not from
    // loading.
    ASSERT_EQ(slot->m_clusterCount, 2);
    testsupport::CapturedOutput output;
    EXPECT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_CORRUPT);
    EXPECT_NE(output.take().find("Package stage/refused.cat: cluster 1 was refused"), std::string::npos);
    // Cluster 0 was sound, but it goes out of use together with the refused one, so no caller can
    // work with half a package.
    EXPECT_EQ(CCatAssetManager::GetCluster(slot, 0, 2), nullptr);
    EXPECT_EQ(CCatAssetManager::GetCluster(slot, 1, 2), nullptr);
    // The refusal stays: a later call answers it, so no caller goes on with the package.
    EXPECT_EQ(CCatAssetManager::GetRefusal(slot), Zodiv::PE_CORRUPT);
    EXPECT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_CORRUPT);
    EXPECT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_CORRUPT);
    // Releasing the slot is what clears the refusal; calling FinishAsset again does not.
    EXPECT_EQ(CCatAssetManager::ReleaseAsset(slot), Zodiv::PE_NOERR);
    EXPECT_EQ(CCatAssetManager::GetRefusal(slot), Zodiv::PE_NOERR);
    // The slot takes a sound package again.
    zodivtools::PackageWriter sound;
    // The same slot object is used again, which shows that nothing of the refused package lingers
    // in it.
    sound.addFile(2, MakeClusterFile(1));
    std::vector<uint8_t> soundImage = sound.write({});
    ASSERT_EQ(CatContainer::Open(soundImage.data(), soundImage.size(), "stage/sound.cat"), Zodiv::PE_NOERR);
    ASSERT_EQ(CCatAssetManager::RegisterCat(slot, soundImage.data(), "stage/sound.cat"), Zodiv::PE_NOERR);
    EXPECT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
    EXPECT_NE(CCatAssetManager::GetCluster(slot, 0, 2), nullptr);
}

TEST(CCatAssetManager, EntryNamesKeepThirtyOneCharactersAndEmptyFilesAreSkipped) {
    zodivtools::PackageWriter package;
    // One character more than an entry name keeps: 31 of the 32 remain.
    const std::string longName(32, 'n');
    package.addFile(5, Bytes("kept"), longName.c_str());
    package.addFile(5, {}, "empty");
    package.addFile(5, Bytes("after"), "after");
    package.addFile(6, Bytes("stated"), "nodata");
    std::vector<uint8_t> image = package.write({});
    // The type-6 file keeps its size but loses its data: it counts as empty.
    const size_t block6 = size_t(CatContainer::FindType(image.data(), 6) - image.data());
    // Zero reads the same in either byte order, so the four bytes behind the block header can be
    // cleared without regard to the image's. This has to happen before Register() opens the image.
    std::memset(image.data() + block6 + CatContainer::BLOCK_HEADER_SIZE, 0, 4);

    CCatAssetManager manager;
    manager.Resize(1);
    CCatAsset* slot = manager.GetAsset(0);
    Register(slot, image);
    EXPECT_EQ(std::string(CCatAssetManager::GetEntryName(slot, 0)->m_name), longName.substr(0, 31));
    // The hash is that of the shortened name. A hash of the full 32 characters would not match the
    // stored one.
    EXPECT_EQ(CCatAssetManager::GetEntryName(slot, 0)->m_hash, vor::CalcNameHash(longName.substr(0, 31).c_str()));
    // Index 1 is the third file of the type: the empty file between them is dropped, and later
    // files move up.
    EXPECT_EQ(RawAt(slot, 1, 5), "after") << "the empty file took no place";
    EXPECT_EQ(RawAt(slot, 0, 6), "<null>");
}

TEST(CCatAssetManager, SlotsAreTakenByNameAndGivenBack) {
    // A name that already has a slot gets that slot back; a new name takes the first free one;
    // with none free the answer is null. GetAsset answers null for indices outside the slots.
    CCatAssetManager manager;
    manager.Resize(2);
    CCatAsset* a = manager.AcquireAsset("a");
    EXPECT_EQ(a, manager.GetAsset(0));
    EXPECT_EQ(manager.AcquireAsset("a"), a);
    CCatAsset* b = manager.AcquireAsset("b");
    EXPECT_EQ(b, manager.GetAsset(1));
    EXPECT_EQ(manager.AcquireAsset("c"), nullptr) << "every slot is taken";
    EXPECT_EQ(manager.FindAsset("b"), 1);
    EXPECT_TRUE(manager.HasAsset("a"));
    EXPECT_FALSE(manager.HasAsset("c"));
    EXPECT_EQ(manager.GetAsset(-1), nullptr);
    EXPECT_EQ(manager.GetAsset(2), nullptr);

    std::vector<uint8_t> image = loadtest::SampleImage(false);
    Register(a, image);
    // Releasing drops the clusters and the name together, which makes the slot free for "c" below.
    EXPECT_EQ(CCatAssetManager::ReleaseAsset(a), Zodiv::PE_NOERR);
    EXPECT_EQ(a->m_clusters.getCount(), 0u);
    EXPECT_EQ(manager.FindAsset("a"), -1);
    EXPECT_EQ(manager.AcquireAsset("c"), a);

    // Null slots are tolerated throughout: the calls that change a slot answer error 4, and the
    // lookups answer null or 0.
    EXPECT_EQ(CCatAssetManager::ReleaseAsset(nullptr), 4u);
    EXPECT_EQ(CCatAssetManager::RegisterCat(nullptr, image.data(), "x"), 4u);
    EXPECT_EQ(CCatAssetManager::FinishAsset(nullptr), 4u);
    EXPECT_EQ(CCatAssetManager::GetCluster(nullptr, 0, 1), nullptr);
    EXPECT_EQ(CCatAssetManager::CountNamed(nullptr, nullptr, 0, 3), 0);
}

// A package whose one cluster holds a scene pass of a type no module declares.
std::vector<uint8_t> PackageNamingPassType(const char* name) {
    using Zodiv::PRendering::PSceneRenderPass;
    using Zodiv::PRendering::PSceneRenderPassType;
    // Comes first, because the descriptors used by the writer below need the class registration.
    testsupport::StartClusterLoading();
    PSceneRenderPassType stored(name);  // unregistered: it only lends the writer its name
    PSceneRenderPass pass;
    zodivtools::PClusterWriter writer;
    const uint32_t list = writer.addInstanceList(Zodiv::GetTypeDescriptor<PSceneRenderPass>(), &pass, 1);
    // The pointer is not stored as an address but as a reference by name. On loading, the name is
    // looked up, and if no such type is registered the loader makes one.
    EXPECT_EQ(writer.addUserFixupPointer(list, 0, "m_passType", &stored), Zodiv::PE_NOERR);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), Zodiv::PE_NOERR);
    zodivtools::PackageWriter package;
    package.addFile(1, file);
    return package.write({});
}

// Pass types made by loading belong to no single slot. They outlive the release of the slot that
// brought them and go with ReleaseAll or the manager's destructor.
TEST(CCatAssetManager, PassTypesThatLoadingMadeGoWithReleaseAllAndTheManager) {
    using Zodiv::PRendering::PSceneRenderPassType;
    testsupport::CapturedOutput output;
    // Two names, so that after the slot is refilled the test can tell the type of the released
    // package from that of the current one.
    std::vector<uint8_t> first = PackageNamingPassType("LoadedGlowA");
    std::vector<uint8_t> second = PackageNamingPassType("LoadedGlowB");
    {
        CCatAssetManager manager;
        manager.Resize(1);
        Register(manager.GetAsset(0), first);
        PSceneRenderPassType* made = PSceneRenderPassType::FindObject("LoadedGlowA");
        ASSERT_NE(made, nullptr) << "the load made the type";
        // This flag sets types made by loading apart from declared ones such as "Opaque", which
        // must survive the release.
        EXPECT_TRUE(made->m_dynamic);
        // Releasing or resizing slots leaves the types to the manager's end.
        CCatAssetManager::ReleaseAsset(manager.GetAsset(0));
        manager.Resize(1);
        EXPECT_NE(PSceneRenderPassType::FindObject("LoadedGlowA"), nullptr);

        Register(manager.GetAsset(0), second);
        // LoadedGlowA has had no cluster since its slot was released, while LoadedGlowB's is still
        // loaded. Both go, so the clusters must be dropped before the types they point at.
        manager.ReleaseAll();
        EXPECT_EQ(PSceneRenderPassType::FindObject("LoadedGlowA"), nullptr);
        EXPECT_EQ(PSceneRenderPassType::FindObject("LoadedGlowB"), nullptr);
        // The slot itself remains and can be filled again, as the next load does.
        EXPECT_EQ(manager.GetAsset(0)->m_clusters.getCount(), 0u);
        EXPECT_EQ(PSceneRenderPassType::FindObject("Opaque"), &Zodiv::PRendering::GetOpaquePassType())
            << "declared types stay";

        // The same image is registered a second time, so loading leaves it in a state that can be
        // opened and read again.
        Register(manager.GetAsset(0), first);
        ASSERT_NE(PSceneRenderPassType::FindObject("LoadedGlowA"), nullptr) << "a later load makes it again";
    }
    EXPECT_EQ(PSceneRenderPassType::FindObject("LoadedGlowA"), nullptr) << "the manager's end releases them";
    EXPECT_NE(PSceneRenderPassType::FindObject("Shadow"), nullptr);
    // The freelist warning names the type because it was first made on demand during the load.
    EXPECT_NE(output.take().find("Performance warning - allocating freelist on demand for 'LoadedGlowA'"),
              std::string::npos);
}

// Two managers: one is released while the other's cluster still points at a
// type both loads named: the type stays, registered, until the last cluster
// made from a file goes.
TEST(CCatAssetManager, AManagersReleaseLeavesThePassTypesAnotherManagersClustersUse) {
    using Zodiv::PRendering::PSceneRenderPass;
    using Zodiv::PRendering::PSceneRenderPassType;
    testsupport::CapturedOutput output;
    std::vector<uint8_t> first = PackageNamingPassType("SharedGlow");
    std::vector<uint8_t> second = PackageNamingPassType("SharedGlow");
    // The first object of the first list in the slot's first type 1 cluster; null if there is no
    // cluster or list. The step through PBase matters: objectAtIndex gives the address of the base
    // part, and the second cast adjusts it to the full object.
    auto passOf = [](CCatAssetManager& manager) {
        Zodiv::PCluster* cluster = CCatAssetManager::GetCluster(manager.GetAsset(0), 0, 1);
        Zodiv::PInstanceList* list = cluster ? cluster->firstInstanceList() : nullptr;
        return list ? static_cast<PSceneRenderPass*>(static_cast<Zodiv::PBase*>(list->objectAtIndex(0))) : nullptr;
    };
    CCatAssetManager viewer, models;
    ASSERT_EQ(viewer.Resize(1), Zodiv::PE_NOERR);
    ASSERT_EQ(models.Resize(1), Zodiv::PE_NOERR);
    Register(viewer.GetAsset(0), first);
    Register(models.GetAsset(0), second);
    // Both loads named the same type, so the second found the one made by the first, and the
    // models' pass points at it.
    PSceneRenderPassType* type = PSceneRenderPassType::FindObject("SharedGlow");
    ASSERT_NE(type, nullptr);
    PSceneRenderPass* pass = passOf(models);
    ASSERT_NE(pass, nullptr);
    ASSERT_EQ(pass->m_passType, type);

    // The manager whose load made the type goes first. Freeing the type now would leave the
    // models' pass with a dangling pointer.
    viewer.ReleaseAll();
    EXPECT_EQ(PSceneRenderPassType::FindObject("SharedGlow"), type) << "the models' pass still names it";
    EXPECT_EQ(pass->m_passType, type);
    // With this no cluster made from a file is left, so the type can go.
    models.ReleaseAll();
    EXPECT_EQ(PSceneRenderPassType::FindObject("SharedGlow"), nullptr) << "the last release takes it";
}

TEST(MakeClusterFromBuffer, RefusesWhatIsNoClusterFile) {
    // A nonsense pointer that must not be followed: the check for null after the failures then
    // proves that the function writes the result itself.
    Zodiv::PCluster* cluster = reinterpret_cast<Zodiv::PCluster*>(1);
    const std::vector<uint8_t> file = MakeClusterFile(5);
    EXPECT_EQ(MakeClusterFromBuffer(&cluster, nullptr, 10), Zodiv::PE_FILE_NOT_FOUND);
    EXPECT_EQ(MakeClusterFromBuffer(&cluster, file.data(), 0), Zodiv::PE_FILE_NOT_FOUND);
    // The first 40 bytes of a valid file. Just the failure is checked, not which error it is,
    // because that depends on where the reader stops.
    EXPECT_NE(MakeClusterFromBuffer(&cluster, file.data(), 40), Zodiv::PE_NOERR);
    EXPECT_EQ(cluster, nullptr);
    ASSERT_EQ(MakeClusterFromBuffer(&cluster, file.data(), int32_t(file.size())), Zodiv::PE_NOERR);
    EXPECT_EQ(ClusterValue(cluster), 5);
    // A cluster made from a buffer belongs to the caller, who has to destroy it.
    DestroyCluster(cluster);
}

// Object i of the first list of a class in a cluster, from its base address.
template <class T>
T* ObjectOf(Zodiv::PCluster* cluster, uint32_t i = 0) {
    // Lists are matched by the identity of their class descriptor, so a list of a derived class
    // does not count. The first match is used, and i must lie within it, as it is not checked
    // here.
    for (Zodiv::PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list)) {
        if (list->m_classDescriptor == Zodiv::GetTypeDescriptor<T>()) {
            return static_cast<T*>(static_cast<Zodiv::PBase*>(list->objectAtIndex(i)));
        }
    }
    return nullptr;
}

// Adds a list of count objects of T, the first at first.
template <class T>
void AddList(zodivtools::PClusterWriter& writer, T* first, uint32_t count) {
    // The counterpart of ObjectOf: a list is given the address of the base part of its first
    // object, so the class's offset to that base is added. The objects must lie one behind the
    // other, as in an array.
    Zodiv::PClassDescriptor* c = Zodiv::GetTypeDescriptor<T>();
    writer.addInstanceList(c, reinterpret_cast<uint8_t*>(first) + c->m_offsetToBase, count);
}

TEST(MakeClusterFromBuffer, SamplersMaterialsAndBodiesGetTheGamesDefaults) {
    using Zodiv::PPhysics::PPhysicsMaterial;
    using Zodiv::PPhysics::PPhysicsRigidBody;
    using Zodiv::PRendering::PSamplerState;
    testsupport::StartClusterLoading();
    PSamplerState samplers[2];
    // The stored values differ from the defaults expected below, so a match can come only from the
    // loader overwriting them.
    samplers[0].m_lodBias = 1.0f;
    samplers[1].m_lodBias = 1.0f;
    samplers[1].m_flags = Zodiv::PRendering::PSAMPLER_CREATED;  // fixed: keeps its bias
    PPhysicsMaterial material;
    material.m_dynamicFriction = 9.0f;
    material.m_restitution = 0.9f;
    PPhysicsRigidBody body;
    body.m_mass = 5.0f;
    zodivtools::PClusterWriter writer;
    AddList(writer, samplers, 2);
    AddList(writer, &material, 1);
    AddList(writer, &body, 1);
    std::vector<uint8_t> file;
    ASSERT_EQ(writer.write(file), Zodiv::PE_NOERR);
    // The flag was wanted in the file alone; the local sampler is put back before it is destroyed.
    samplers[1].m_flags = 0;

    Zodiv::PCluster* cluster = nullptr;
    ASSERT_EQ(MakeClusterFromBuffer(&cluster, file.data(), int32_t(file.size())), Zodiv::PE_NOERR);
    ASSERT_NE(ObjectOf<PSamplerState>(cluster, 1), nullptr);
    // The bias is replaced and not added to: adding to the stored 1.0 would give -1.1.
    EXPECT_EQ(ObjectOf<PSamplerState>(cluster, 0)->m_lodBias, -2.1f);
    EXPECT_EQ(ObjectOf<PSamplerState>(cluster, 1)->m_lodBias, 1.0f);
    const PPhysicsMaterial* loaded = ObjectOf<PPhysicsMaterial>(cluster);
    ASSERT_NE(loaded, nullptr);
    // The defaults replace the 9.0 and 0.9 from the file. Static friction was not set by the test
    // at all and still comes out at its default.
    EXPECT_EQ(loaded->m_dynamicFriction, 0.5f);
    EXPECT_EQ(loaded->m_staticFriction, 0.6f);
    EXPECT_EQ(loaded->m_restitution, 0.125f);
    ASSERT_NE(ObjectOf<PPhysicsRigidBody>(cluster), nullptr);
    EXPECT_EQ(ObjectOf<PPhysicsRigidBody>(cluster)->getMass(), 1.0f);
    DestroyCluster(cluster);
}

// The cache pairs a package name and a user count with each slot of its manager. Add and Remove
// answer the slot, or -1, and report the count; loading and freeing the package are separate steps
// left to the caller.
TEST(CSmartCatAsset, CountsUsersOfEachPackageSlot) {
    CSmartCatAsset cache(2);
    int32_t count = -5;
    // A count of 1 tells the caller that it is the first user and has to load; at 2 the package is
    // already there.
    EXPECT_EQ(cache.Add("stage01", &count), 0);
    EXPECT_EQ(count, 1) << "newly taken: the caller loads the package";
    EXPECT_EQ(cache.Add("stage01", &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cache.Add("stage02", &count), 1);
    // Both slots have users, so a third name is turned away with -1 and a count of 0.
    EXPECT_EQ(cache.Add("stage03", &count), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(cache.Find("stage02"), 1);
    EXPECT_EQ(cache.FindHash(vor::CalcNameHash("stage01")), 0);

    // The last user is gone, so the name is no longer found and a further Remove answers -1 for
    // slot and count alike. Slot 1 is then free for "stage03".
    EXPECT_EQ(cache.Remove("stage02", &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(cache.Find("stage02"), -1);
    EXPECT_EQ(cache.Remove("stage02", &count), -1);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(cache.Add("stage03", &count), 1) << "a pair without users is taken again";

    // Remove keeps the package loaded; ResetBuff frees it.
    std::vector<uint8_t> image = loadtest::SampleImage(false);
    Register(cache.GetManager().GetAsset(0), image);
    // The count of "stage01" falls from 2 to 1, so it keeps its slot and its clusters.
    cache.Remove("stage01", &count);
    EXPECT_NE(CCatAssetManager::GetCluster(cache.GetManager().GetAsset(0), 0, 1), nullptr);
    // Frees the slot's clusters but leaves name and count alone, so the name is still found
    // without a loaded package behind it.
    cache.ResetBuff(0);
    EXPECT_EQ(CCatAssetManager::GetCluster(cache.GetManager().GetAsset(0), 0, 1), nullptr);
    EXPECT_EQ(cache.Find("stage01"), 0) << "the count stays";
}

// Probe class whose objects trigger the hook on loading. The results are static because the hook
// runs on the class descriptor, not on the object in the test.
struct PFinishOrderProbe : Zodiv::PBase {
    ZODIV_CLASS(PFinishOrderProbe);
    static std::vector<const Zodiv::PCluster*> s_watched;
    static bool s_sawUnresolved;
    int32_t m_value = 0;
};
std::vector<const Zodiv::PCluster*> PFinishOrderProbe::s_watched;
bool PFinishOrderProbe::s_sawUnresolved = false;
// Ties the struct to the probe descriptor in place of the usual one, so that loading calls its
// postLoad.
ZODIV_DEFINE_CLASS(PClassDescriptorFinishOrderProbe, PFinishOrderProbe, "PFinishOrderProbe", Zodiv::PBase) {
    ZODIV_MEMBER(m_value);
}

// Finishing a package resolves the asset references of all its clusters
// before the post-load hook of any of them runs.
TEST(CCatAssetManager, EveryClusterIsResolvedBeforeAnyIsFinished) {
    testsupport::StartClusterLoading();
    // The class belongs to this test, so its descriptor has to be complete before the writer lays
    // out an object of it.
    Zodiv::GetTypeDescriptor<PFinishOrderProbe>()->ensureImagesBuilt();
    PFinishOrderProbe probe;
    zodivtools::PClusterWriter writer;
    writer.addInstanceList(Zodiv::GetTypeDescriptor<PFinishOrderProbe>(), &probe, 1);
    std::vector<uint8_t> probeFile;
    ASSERT_EQ(writer.write(probeFile), Zodiv::PE_NOERR);
    zodivtools::PackageWriter package;
    package.addFile(1, probeFile, "probe");
    package.addFile(1, testsupport::MakeClusterFile(12), "thing");
    std::vector<uint8_t> image = package.write({});

    CCatAssetManager manager;
    ASSERT_EQ(manager.Resize(1), Zodiv::PE_NOERR);
    CCatAsset* slot = manager.AcquireAsset("pkg");
    ASSERT_NE(slot, nullptr);
    // Register() would finish the slot at once, but the clusters have to be put on the watch list
    // between registering and finishing.
    ASSERT_EQ(CatContainer::Open(image.data(), image.size(), "test.cat"), Zodiv::PE_NOERR);
    ASSERT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), "test.cat"), Zodiv::PE_NOERR);
    // The probe's cluster is the first. If clusters were resolved and finished one after the
    // other, its hook would run while the second was still unresolved and raise the flag.
    PFinishOrderProbe::s_watched = {CCatAssetManager::GetCluster(slot, 0, 1), CCatAssetManager::GetCluster(slot, 1, 1)};
    ASSERT_NE(PFinishOrderProbe::s_watched[0], nullptr);
    ASSERT_NE(PFinishOrderProbe::s_watched[1], nullptr);
    PFinishOrderProbe::s_sawUnresolved = false;
    ASSERT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
    EXPECT_FALSE(PFinishOrderProbe::s_sawUnresolved);
    // The second cluster also kept its value through finishing.
    EXPECT_EQ(ClusterValue(PFinishOrderProbe::s_watched[1]), 12);
    // The list is static and outlives the manager, whose clusters it points at.
    PFinishOrderProbe::s_watched.clear();
}

// The image is changed in place by an XOR over words of 8 bytes, and the number of changed words
// is returned. 13 bytes make one word with 5 left over; 7 bytes make none and stay as they are.
TEST(DescrambleDlcImage, WholeWordsOnly) {
    uint8_t bytes[13];
    for (uint8_t i = 0; i < 13; ++i) bytes[i] = i;
    uint8_t original[13];
    std::memcpy(original, bytes, 13);
    EXPECT_EQ(DescrambleDlcImage(bytes, 13), 1u);
    uint64_t word, before;
    // Copied into integers, since a byte array need not be aligned for a 64-bit read.
    std::memcpy(&word, bytes, 8);
    std::memcpy(&before, original, 8);
    EXPECT_EQ(word, before ^ DLC_SCRAMBLE_KEY);
    EXPECT_EQ(std::memcmp(bytes + 8, original + 8, 5), 0) << "the 5 trailing bytes stay";
    EXPECT_EQ(DescrambleDlcImage(bytes, 7), 0u);
    // The same key applied twice cancels out, so a second pass brings back the original bytes. One
    // function thus serves both directions.
    DescrambleDlcImage(bytes, 13);
    EXPECT_EQ(std::memcmp(bytes, original, 13), 0);
}

}  // namespace
