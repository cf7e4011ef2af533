// Cluster files from the tools writer load back: every member kind in both
// byte orders, in place and converting; stored classes that differ from the
// program's; references across clusters; truncated and corrupt files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationClusterFormat.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "TestSupport.h"
#include "ZodivClassChildVisitor.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivClusterImage.h"
#include "ZodivClusterSamples.h"
#include "ZodivClusterWriter.h"

namespace clusterloadertest {

using namespace Zodiv;
using namespace Zodiv::PSerialization;
using namespace Zodiv::PSerialization::PBinary;
using zodivtools::PClusterWriter;
using namespace zodivtools::samples;

using ClusterPtr = std::unique_ptr<PCluster>;

PResult Load(const std::vector<uint8_t>& file, ClusterPtr& cluster) {
    StartUp();
    cluster = std::make_unique<PCluster>();
    PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    const PResult result = LoadCluster(stream, *cluster);
    stream.close();
    return result;
}

template <class T>
T* FirstOf(PCluster& cluster, uint32_t* count = nullptr) {
    PClassDescriptor* c = GetTypeDescriptor<T>();
    for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l))
        if (l->m_classDescriptor == c) {
            if (count) *count = l->m_count;
            return static_cast<T*>(l->m_firstObject);
        }
    return nullptr;
}

// ---- Round trips ----

enum class Mode { InPlace, ConvertingUnchanged, MemberWise };
struct RoundTrip {
    bool m_otherByteOrder;
    Mode m_mode;
};

class LoaderRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(LoaderRoundTrip, EveryMemberKindComesBack) {
    StartUp();
    const RoundTrip p = GetParam();
    PLeaf leaves[2];
    leaves[0].m_value = 11;
    leaves[1].m_value = 22;
    const float values0[2] = {0.25f, -8.0f};
    const float values1[3] = {1.0f, 2.0f, 3.0f};
    const uint32_t array0[3] = {7, 8, 9};

    PClusterWriter writer(p.m_otherByteOrder);
    const uint32_t leafList = writer.addInstanceList(GetTypeDescriptor<PLeaf>(), &leaves[0], 2);
    uint32_t kindsList;
    if (p.m_mode == Mode::MemberWise) {
        PAllKindsShuffled objects[2];
        Fill(objects[0], 0);
        Fill(objects[1], 1);
        kindsList = writer.addInstanceList(GetTypeDescriptor<PAllKindsShuffled>(), &objects[0], 2);
        writer.setStoredName(GetTypeDescriptor<PAllKindsShuffled>(), "PAllKinds");
    } else {
        PAllKinds objects[2];
        Fill(objects[0], 0);
        Fill(objects[1], 1);
        kindsList = writer.addInstanceList(GetTypeDescriptor<PAllKinds>(), &objects[0], 2);
    }
    if (p.m_mode == Mode::ConvertingUnchanged) {
        PShapeOld old;
        writer.addInstanceList(GetTypeDescriptor<PShapeOld>(), &old, 1);
        writer.setStoredName(GetTypeDescriptor<PShapeOld>(), "PShape");
    }
    ASSERT_EQ(writer.addPointer(leafList, 0, "m_next", leafList, 1), PE_NOERR);
    ASSERT_EQ(writer.addPointer(kindsList, 0, "m_pointer", leafList, 1), PE_NOERR);
    ASSERT_EQ(writer.addPointer(kindsList, 1, "m_pointers", leafList, 0, 0, 1), PE_NOERR);
    ASSERT_EQ(writer.addArray(kindsList, 0, "m_values", values0, sizeof(values0), 2), PE_NOERR);
    ASSERT_EQ(writer.addArray(kindsList, 1, "m_values", values1, sizeof(values1), 3), PE_NOERR);
    ASSERT_EQ(writer.addArray(kindsList, 0, "m_array", array0, sizeof(array0), 3), PE_NOERR);
    std::vector<uint8_t> file;
    ASSERT_EQ(writer.write(file), PE_NOERR);

    testsupport::CapturedOutput output;
    ClusterPtr cluster;
    ASSERT_EQ(Load(file, cluster), PE_NOERR) << output.take();
    // Only the in-place load keeps the file's bytes in one block of the cluster.
    EXPECT_EQ(cluster->m_memoryBlocks != nullptr, p.m_mode == Mode::InPlace);

    uint32_t leafCount = 0, kindsCount = 0;
    PLeaf* leaf = FirstOf<PLeaf>(*cluster, &leafCount);
    PAllKinds* kinds = FirstOf<PAllKinds>(*cluster, &kindsCount);
    ASSERT_TRUE(leaf && kinds);
    ASSERT_EQ(leafCount, 2u);
    ASSERT_EQ(kindsCount, 2u);
    EXPECT_EQ(leaf[0].m_value, 11);
    EXPECT_EQ(leaf[1].m_value, 22);
    EXPECT_EQ(leaf[0].m_next, &leaf[1]);
    EXPECT_EQ(leaf[1].m_next, nullptr);
    for (int k = 0; k < 2; ++k) {
        PAllKinds expected;
        Fill(expected, k);
        const PAllKinds& o = kinds[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(o.m_char, expected.m_char);
        EXPECT_EQ(o.m_u8, expected.m_u8);
        EXPECT_EQ(o.m_i16, expected.m_i16);
        EXPECT_EQ(o.m_u16, expected.m_u16);
        EXPECT_EQ(o.m_i32, expected.m_i32);
        EXPECT_EQ(o.m_u32, expected.m_u32);
        EXPECT_EQ(o.m_float, expected.m_float);
        EXPECT_EQ(o.m_double, expected.m_double);
        EXPECT_EQ(o.m_q.m_low, expected.m_q.m_low);
        EXPECT_EQ(o.m_q.m_high, expected.m_q.m_high);
        EXPECT_EQ(o.m_i64, expected.m_i64);
        EXPECT_EQ(o.m_u64, expected.m_u64);
        EXPECT_EQ(o.m_bool, expected.m_bool);
        EXPECT_EQ(0, std::memcmp(o.m_fixed, expected.m_fixed, sizeof(o.m_fixed)));
        EXPECT_EQ(o.m_embedded.m_value, expected.m_embedded.m_value);
        EXPECT_EQ(o.m_valueCount, expected.m_valueCount);
    }
    EXPECT_EQ(kinds[0].m_pointer, &leaf[1]);
    EXPECT_EQ(kinds[1].m_pointer, nullptr);
    EXPECT_EQ(kinds[1].m_pointers[0], nullptr);
    EXPECT_EQ(kinds[1].m_pointers[1], &leaf[0]);
    ASSERT_NE(kinds[0].m_values, nullptr);
    ASSERT_NE(kinds[1].m_values, nullptr);
    EXPECT_EQ(0, std::memcmp(kinds[0].m_values, values0, sizeof(values0)));
    EXPECT_EQ(0, std::memcmp(kinds[1].m_values, values1, sizeof(values1)));
    ASSERT_EQ(kinds[0].m_array.getCount(), 3u);
    EXPECT_EQ(0, std::memcmp(kinds[0].m_array.getData(), array0, sizeof(array0)));
    EXPECT_EQ(kinds[1].m_array.getCount(), 0u);
    // Loaded lists are live, the cluster awaits resolution and finishing.
    EXPECT_EQ(cluster->getState() & 3u, 0u);
    EXPECT_EQ(PFramework::ResolveLoadedClusters(reinterpret_cast<PCluster* const*>(&cluster), 1), PE_NOERR);
    EXPECT_EQ(cluster->getState() & 3u, 3u);
}

INSTANTIATE_TEST_SUITE_P(BothByteOrders, LoaderRoundTrip,
                         ::testing::Values(RoundTrip{false, Mode::InPlace}, RoundTrip{true, Mode::InPlace},
                                           RoundTrip{false, Mode::ConvertingUnchanged},
                                           RoundTrip{true, Mode::ConvertingUnchanged},
                                           RoundTrip{false, Mode::MemberWise}, RoundTrip{true, Mode::MemberWise}));

// Lists of many small objects, whose swap is planned once per class and run
// over whole periods of objects, with objects left over after the last period.
TEST(ClusterLoader, LongListsComeBackInBothByteOrders) {
    StartUp();
    for (const uint32_t count : {1u, 4u, 7u, 1001u}) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << " swapped " << swapped);
            std::vector<PShape> shapes(count);
            std::vector<PLeaf> leaves(count);
            for (uint32_t i = 0; i < count; ++i) {
                shapes[i].m_id = 0x01020304u * (i + 1);
                shapes[i].m_weight = 0.5f + float(i);
                shapes[i].m_added = -int32_t(i) * 65537;
                leaves[i].m_value = int32_t(i) << 16 | int32_t(i);
            }
            PClusterWriter writer(swapped);
            writer.addInstanceList(GetTypeDescriptor<PShape>(), &shapes[0], count);
            const uint32_t leafList = writer.addInstanceList(GetTypeDescriptor<PLeaf>(), &leaves[0], count);
            ASSERT_EQ(writer.addPointer(leafList, count - 1, "m_next", leafList, 0), PE_NOERR);
            std::vector<uint8_t> file;
            ASSERT_EQ(writer.write(file), PE_NOERR);
            ClusterPtr cluster;
            ASSERT_EQ(Load(file, cluster), PE_NOERR);
            uint32_t shapeCount = 0, leafCount = 0;
            const PShape* loaded = FirstOf<PShape>(*cluster, &shapeCount);
            const PLeaf* loadedLeaves = FirstOf<PLeaf>(*cluster, &leafCount);
            ASSERT_TRUE(loaded && loadedLeaves);
            ASSERT_EQ(shapeCount, count);
            ASSERT_EQ(leafCount, count);
            for (uint32_t i = 0; i < count; ++i) {
                ASSERT_EQ(loaded[i].m_id, shapes[i].m_id) << i;
                ASSERT_EQ(loaded[i].m_weight, shapes[i].m_weight) << i;
                ASSERT_EQ(loaded[i].m_added, shapes[i].m_added) << i;
                ASSERT_EQ(loadedLeaves[i].m_value, leaves[i].m_value) << i;
                ASSERT_EQ(loadedLeaves[i].m_next, i == count - 1 ? &loadedLeaves[0] : nullptr) << i;
            }
        }
    }
}

// ---- Schema differences ----

TEST(ClusterLoader, AnOlderClassLoadsConvertedWithItsDifferencesReported) {
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        StartUp();
        PShapeOld old[2];
        old[0].m_id = 9;
        old[0].m_weight = -2;
        old[0].m_extra = 1234;
        old[1].m_id = 10;
        old[1].m_weight = 300;
        PClusterWriter writer(swapped);
        writer.addInstanceList(GetTypeDescriptor<PShapeOld>(), &old[0], 2);
        writer.setStoredName(GetTypeDescriptor<PShapeOld>(), "PShape");
        std::vector<uint8_t> file;
        ASSERT_EQ(writer.write(file), PE_NOERR);

        testsupport::CapturedOutput output;
        ClusterPtr cluster;
        ASSERT_EQ(Load(file, cluster), PE_NOERR);
        const std::string text = output.take();
        EXPECT_NE(text.find("Data member 'PShape::m_weight' has changed type from 'PInt16' (in file) to 'float' (in runtime)\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Data member PShape::m_extra exists in file but does not exist in runtime\n"), std::string::npos);
        EXPECT_NE(text.find("Data member PShape::m_added exists in runtime but does not exist in file\n"), std::string::npos);
        uint32_t count = 0;
        PShape* shapes = FirstOf<PShape>(*cluster, &count);
        ASSERT_TRUE(shapes);
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(shapes[0].m_id, 9u);
        EXPECT_EQ(shapes[0].m_weight, -2.0f);  // PInt16 -> float through the converter
        EXPECT_EQ(shapes[1].m_weight, 300.0f);
        EXPECT_EQ(shapes[0].m_added, 77);  // the program's default
        EXPECT_EQ(shapes[1].m_added, 77);
    }
}

// PShape as stored by a program whose m_id held three values, after the others.
struct PShapeWide : PBase {
    ZODIV_CLASS(PShapeWide);
    float m_weight = 0;
    int32_t m_added = 0;
    uint32_t m_id[3] = {0, 0, 0};
};
ZODIV_CONCRETE_CLASS(PShapeWide, PBase) {
    ZODIV_MEMBER(m_weight);
    ZODIV_MEMBER(m_added);
    ZODIV_MEMBER(m_id);
}

TEST(ClusterLoader, AMemberStoredWithAnotherElementCountIsNotCopiedOverItsNeighbours) {
    StartUp();
    GetTypeDescriptor<PShapeWide>()->ensureImagesBuilt();
    PShapeWide wide;
    wide.m_weight = 2.5f;
    wide.m_added = 9;
    wide.m_id[0] = 1;
    wide.m_id[1] = 0x11111111;
    wide.m_id[2] = 0x22222222;
    PClusterWriter writer;
    writer.addInstanceList(GetTypeDescriptor<PShapeWide>(), &wide, 1);
    writer.setStoredName(GetTypeDescriptor<PShapeWide>(), "PShape");
    std::vector<uint8_t> file;
    ASSERT_EQ(writer.write(file), PE_NOERR);
    testsupport::CapturedOutput output;
    ClusterPtr cluster;
    ASSERT_EQ(Load(file, cluster), PE_NOERR);
    const std::string printed = output.take();
    EXPECT_NE(printed.find("Data member array PShape::m_id has changed size from 3 elements (in file) to 1 "
                           "elements (in runtime)\n"),
              std::string::npos)
        << printed;
    PShape* shape = FirstOf<PShape>(*cluster);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->m_id, 0u);  // the program's default: the three values fit nowhere
    EXPECT_EQ(shape->m_weight, 2.5f);
    EXPECT_EQ(shape->m_added, 9);
}

TEST(ClusterLoader, AFileOfTheSameProgramPrintsNothing) {
    StartUp();
    PShape shape;
    PClusterWriter writer;
    writer.addInstanceList(GetTypeDescriptor<PShape>(), &shape, 1);
    std::vector<uint8_t> file;
    ASSERT_EQ(writer.write(file), PE_NOERR);
    testsupport::CapturedOutput output;
    ClusterPtr cluster;
    ASSERT_EQ(Load(file, cluster), PE_NOERR);
    EXPECT_EQ(output.take(), "");
    EXPECT_NE(cluster->m_memoryBlocks, nullptr);
}

// ---- Asset references across clusters ----

TEST(ClusterLoader, ReferencesAcrossTwoClustersResolve) {
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        ClusterPtr publisher, user;
        ASSERT_EQ(Load(PublisherFile("stage/a#Leaf", swapped), publisher), PE_NOERR);
        ASSERT_EQ(Load(UserFile("STAGE/A#Leaf", GetTypeDescriptor<PLeaf>()), user), PE_NOERR);
        PAssetReference* reference = PAssetReference::Find("stage/a#Leaf");
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(reference->getCluster(), publisher.get());
        PLeaf* leaf = FirstOf<PLeaf>(*publisher);
        EXPECT_EQ(static_cast<void*>(reference->m_asset), static_cast<void*>(leaf));

        testsupport::CapturedOutput output;
        PCluster* batch[] = {publisher.get(), user.get()};
        ASSERT_EQ(PFramework::ResolveLoadedClusters(batch, 2), PE_NOERR);
        EXPECT_EQ(output.take(), "");
        PUser* users = FirstOf<PUser>(*user);
        ASSERT_TRUE(users);
        EXPECT_EQ(users[0].m_asset, leaf);
        EXPECT_EQ(users[1].m_asset, leaf);
        EXPECT_EQ(users[0].m_asset->m_value, 4242);

        // A second publisher of the same id fails its load.
        ClusterPtr again;
        EXPECT_EQ(Load(PublisherFile("Stage/A#Leaf", swapped), again), PE_DUPLICATE);
        again.reset();
        publisher.reset();  // unregisters
        EXPECT_EQ(PAssetReference::Find("stage/a#Leaf"), nullptr);
    }
}

// A list whose first id is taken is refused; its later references were
// never registered and go with the cluster as such.
TEST(ClusterLoader, AListRefusedForATakenIdLeavesNothingRegistered) {
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        ClusterPtr publisher, refused, later;
        ASSERT_EQ(Load(PublisherFile("stage/b#Leaf", swapped), publisher), PE_NOERR);
        EXPECT_EQ(Load(PublisherFile("stage/b#Leaf", swapped, "stage/c#Leaf"), refused), PE_DUPLICATE);
        refused.reset();
        EXPECT_EQ(PAssetReference::Find("stage/c#Leaf"), nullptr);
        ASSERT_EQ(Load(PublisherFile("stage/c#Leaf", swapped), later), PE_NOERR);
        EXPECT_EQ(PAssetReference::Find("stage/c#Leaf")->getCluster(), later.get());
        later.reset();
        publisher.reset();
        EXPECT_EQ(PAssetReference::Find("stage/b#Leaf"), nullptr);
    }
}

// A pointer to a class lands on an object of it: the start of a listed one
// or an embedded one, never the middle of one (its insides would pass for
// another object).
TEST(ClusterLoader, APointerIntoTheMiddleOfAnObjectIsRefused) {
    StartUp();
    struct {
        const char* what;
        bool embedded;  // else the second leaf of a list
        uint32_t offset;
        PResult result;
    } cases[] = {
        {"a leaf", false, 0, PE_NOERR},
        {"a leaf's next", false, uint32_t(offsetof(PLeaf, m_next)), PE_CORRUPT},
        {"an embedded leaf", true, uint32_t(offsetof(PAllKinds, m_embedded)), PE_NOERR},
        {"past an embedded leaf's start", true, uint32_t(offsetof(PAllKinds, m_embedded) + offsetof(PLeaf, m_next)),
         PE_CORRUPT},
    };
    for (const auto& c : cases) {
        for (const bool swapped : {false, true}) {
            PLeaf leaves[2];
            PAllKinds holder;
            zodivtools::PClusterWriter writer(swapped);
            const uint32_t leafList = writer.addInstanceList(GetTypeDescriptor<PLeaf>(), leaves, 2);
            const uint32_t holderList = writer.addInstanceList(GetTypeDescriptor<PAllKinds>(), &holder, 1);
            ASSERT_EQ(writer.addPointer(leafList, 0, "m_next", c.embedded ? holderList : leafList, c.embedded ? 0 : 1,
                                        c.offset),
                      PE_NOERR);
            std::vector<uint8_t> file;
            ASSERT_EQ(writer.write(file), PE_NOERR);
            testsupport::CapturedOutput output;
            ClusterPtr cluster;
            EXPECT_EQ(Load(file, cluster), c.result) << c.what << (swapped ? ", swapped" : "");
            if (c.result != PE_NOERR) {
                EXPECT_NE(output.take().find("lands in a"), std::string::npos) << c.what;
                continue;
            }
            PLeaf* loaded = FirstOf<PLeaf>(*cluster);
            ASSERT_NE(loaded, nullptr);
            PAllKinds* held = FirstOf<PAllKinds>(*cluster);
            EXPECT_EQ(loaded[0].m_next, c.embedded ? &held->m_embedded : &loaded[1]) << c.what;
        }
    }
}

// An import of an asset of another class refuses the batch, and every other
// cluster of the batch has its imports resolved all the same: none is torn
// down with a slot still holding its import's chain.
TEST(ClusterLoader, ARefusedImportLeavesNoClusterOfTheBatchUnresolved) {
    ClusterPtr publisher, refused, user;
    ASSERT_EQ(Load(PublisherFile("stage/w#Leaf", false), publisher), PE_NOERR);
    PLeaf* leaf = FirstOf<PLeaf>(*publisher);
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(PAssetReference::Create("stage/w#notaleaf", leaf, GetTypeDescriptor<PUser>(), publisher.get()), nullptr);
    ASSERT_EQ(Load(UserFile("stage/w#notaleaf", GetTypeDescriptor<PLeaf>()), refused), PE_NOERR);
    ASSERT_EQ(Load(UserFile("stage/w#Leaf", GetTypeDescriptor<PLeaf>()), user), PE_NOERR);
    testsupport::CapturedOutput output;
    PCluster* batch[] = {publisher.get(), refused.get(), user.get()};
    EXPECT_EQ(PFramework::ResolveLoadedClusters(batch, 3), PE_CORRUPT);
    EXPECT_NE(output.take().find("Found asset stage/w#notaleaf of wrong type"), std::string::npos);
    PUser* users = FirstOf<PUser>(*user);
    ASSERT_TRUE(users);
    EXPECT_EQ(users[0].m_asset, leaf);
    EXPECT_EQ(users[1].m_asset, leaf);
    user.reset();
    refused.reset();
    publisher.reset();
}

TEST(ClusterLoader, AMissingAssetFallsBackToTheDefaultInstance) {
    ClusterPtr user;
    ASSERT_EQ(Load(UserFile("nowhere#Leaf", GetTypeDescriptor<PLeaf>()), user), PE_NOERR);
    testsupport::CapturedOutput output;
    PCluster* batch[] = {user.get()};
    ASSERT_EQ(PFramework::ResolveLoadedClusters(batch, 1), PE_NOERR);
    EXPECT_NE(output.take().find("Failed to find asset nowhere#Leaf of type PLeaf, using fallback\n"), std::string::npos);
    PUser* users = FirstOf<PUser>(*user);
    ASSERT_TRUE(users);
    void* fallback = GetTypeDescriptor<PLeaf>()->getDefaultInstance();
    EXPECT_EQ(static_cast<void*>(users[0].m_asset), fallback);
    EXPECT_EQ(static_cast<void*>(users[1].m_asset), fallback);
    EXPECT_EQ(users[0].m_asset->m_value, 5);
}

// Each pointer slot takes one fix-up, and an import's chain never runs
// through what resolving imports reads (an import's target class, a
// reference's asset): the chain would close on itself, or resolving would
// follow a link as a value.
TEST(ClusterLoader, ImportChainsRunOnlyThroughSlotsOfTheirOwn) {
    StartUp();
    enum class Fill { Import0, Import1, Leaf };
    struct {
        const char* what;
        std::vector<Fill> fills;  // of the user's m_asset, in order
        const char* chained;      // "import" or "reference": a member of it chained to import 0
        const char* message;
    } cases[] = {
        {"one import fix-up", {Fill::Import0}, nullptr, nullptr},
        {"the same import twice", {Fill::Import0, Fill::Import0}, nullptr, "already filled"},
        {"two imports", {Fill::Import0, Fill::Import1}, nullptr, "already filled"},
        {"an import, then a pointer", {Fill::Import0, Fill::Leaf}, nullptr, "already filled"},
        {"a pointer, then an import", {Fill::Leaf, Fill::Import0}, nullptr, "already filled"},
        {"an import's target class", {Fill::Import0}, "import", "which resolving imports reads"},
        {"a reference's asset", {}, "reference", "which resolving imports reads"},
    };
    for (const auto& c : cases) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (swapped ? ", swapped" : ""));
            PAssetReferenceImport imports[2];
            PLeaf leaf;
            PUser user;
            alignas(PAssetReference) uint8_t reference[sizeof(PAssetReference)] = {};
            PClusterWriter writer(swapped);
            const uint32_t importList = writer.addInstanceList(GetTypeDescriptor<PAssetReferenceImport>(), imports, 2);
            const uint32_t leafList = writer.addInstanceList(GetTypeDescriptor<PLeaf>(), &leaf, 1);
            const uint32_t userList = writer.addInstanceList(GetTypeDescriptor<PUser>(), &user, 1);
            const uint32_t referenceList = writer.addInstanceList(GetTypeDescriptor<PAssetReference>(), reference, 1);
            const char* ids[2] = {"chains/a#Leaf", "chains/b#Leaf"};
            for (uint32_t i = 0; i < 2; ++i) {
                const uint32_t length = uint32_t(std::strlen(ids[i]) + 1);
                ASSERT_EQ(writer.addArray(importList, i, "m_id.m_buffer", ids[i], length, length), PE_NOERR);
                if (i == 0 && c.chained && std::string(c.chained) == "import") continue;
                ASSERT_EQ(writer.addUserFixupPointer(importList, i, "m_targetAssetType", GetTypeDescriptor<PLeaf>()),
                          PE_NOERR);
            }
            const char* published = "chains/published#Leaf";
            ASSERT_EQ(writer.addArray(referenceList, 0, "m_id.m_buffer", published, uint32_t(std::strlen(published) + 1),
                                      uint32_t(std::strlen(published) + 1)),
                      PE_NOERR);
            ASSERT_EQ(writer.addUserFixupPointer(referenceList, 0, "m_assetType", GetTypeDescriptor<PLeaf>()), PE_NOERR);
            if (c.chained && std::string(c.chained) == "import") {
                ASSERT_EQ(writer.addImportPointer(importList, 0, "m_targetAssetType", 0), PE_NOERR);
            }
            if (c.chained && std::string(c.chained) == "reference") {
                ASSERT_EQ(writer.addImportPointer(referenceList, 0, "m_asset", 0), PE_NOERR);
            } else {
                ASSERT_EQ(writer.addPointer(referenceList, 0, "m_asset", leafList, 0), PE_NOERR);
            }
            for (const Fill fill : c.fills) {
                if (fill == Fill::Leaf) {
                    ASSERT_EQ(writer.addPointer(userList, 0, "m_asset", leafList, 0), PE_NOERR);
                } else {
                    ASSERT_EQ(writer.addImportPointer(userList, 0, "m_asset", fill == Fill::Import0 ? 0 : 1), PE_NOERR);
                }
            }
            std::vector<uint8_t> file;
            ASSERT_EQ(writer.write(file), PE_NOERR);
            testsupport::CapturedOutput output;
            ClusterPtr cluster;
            const PResult loaded = Load(file, cluster);
            const std::string printed = output.take();
            if (c.message) {
                // Resolving what loaded would loop or follow a link as a value.
                EXPECT_EQ(loaded, PE_CORRUPT);
                EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
                continue;
            }
            ASSERT_EQ(loaded, PE_NOERR) << printed;
            PCluster* batch[] = {cluster.get()};
            ASSERT_EQ(PFramework::ResolveLoadedClusters(batch, 1), PE_NOERR);
            PUser* users = FirstOf<PUser>(*cluster);
            ASSERT_NE(users, nullptr);
            EXPECT_EQ(static_cast<void*>(users->m_asset), GetTypeDescriptor<PLeaf>()->getDefaultInstance());
        }
    }
}

// Classes without a default constructor. Loaded objects take the bytes no
// member covers from the class's image: a virtual table only comes from one
// the class constructed.
struct PUnmade : PBase {
    ZODIV_CLASS(PUnmade);
    explicit PUnmade(int32_t value) : m_value(value) {}
    virtual ~PUnmade() = default;
    int32_t m_value;
};
struct PHandMade : PBase {
    ZODIV_CLASS(PHandMade);
    explicit PHandMade(int32_t value) : m_value(value) {}
    virtual ~PHandMade() = default;
    int32_t m_value;
};
struct PPlainUnmade : PBase {
    ZODIV_CLASS(PPlainUnmade);
    explicit PPlainUnmade(int32_t value) : m_value(value) {}
    int32_t m_value;
};
bool ConstructHandMade(void* block) {
    new (block) PHandMade(0);
    return true;
}
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PUnmade, PBase, nullptr, nullptr) { ZODIV_MEMBER(m_value); }
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PHandMade, PBase, ConstructHandMade, nullptr) { ZODIV_MEMBER(m_value); }
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PPlainUnmade, PBase, nullptr, nullptr) { ZODIV_MEMBER(m_value); }

template <class T>
PResult LoadOneOf(bool swapped, ClusterPtr& cluster, std::string& printed) {
    T object(31);
    PClusterWriter writer(swapped);
    writer.addInstanceList(GetTypeDescriptor<T>(), &object, 1);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    testsupport::CapturedOutput output;
    const PResult result = Load(file, cluster);
    printed = output.take();
    if (result == PE_NOERR) {
        T* loaded = FirstOf<T>(*cluster);
        EXPECT_TRUE(loaded && loaded->m_value == 31);
    }
    return result;
}

TEST(ClusterLoader, AClassThatCannotConstructItsVirtualObjectsIsRefused) {
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        ClusterPtr unmade, handMade, plain;
        std::string printed;
        // Destroying its objects would go through a virtual table never made.
        EXPECT_EQ(LoadOneOf<PUnmade>(swapped, unmade, printed), PE_CORRUPT);
        EXPECT_NE(printed.find("Class 'PUnmade' cannot construct the objects its list would hold"), std::string::npos)
            << printed;
        EXPECT_EQ(LoadOneOf<PHandMade>(swapped, handMade, printed), PE_NOERR) << printed;
        EXPECT_EQ(LoadOneOf<PPlainUnmade>(swapped, plain, printed), PE_NOERR) << printed;
    }
}

// Classes a class built at load holds by value, and whether it then loads.
struct PHeldCase {
    PClassDescriptor* m_held;
    bool m_loads;
};
std::vector<PHeldCase> HeldCases() {
    return {
        {GetTypeDescriptor<PUnmade>(), false},
        {GetTypeDescriptor<PHandMade>(), true},
        {GetTypeDescriptor<PPlainUnmade>(), true},
    };
}

// A class built on the writer's side, under PLeaf, holding `held` by value.
std::unique_ptr<PClassDescriptorDynamic> Holding(PCluster& writerSide, const char* name, PClassDescriptor* held) {
    std::unique_ptr<PClassDescriptorDynamic> c(
        new PClassDescriptorDynamic(&writerSide, name, GetTypeDescriptor<PLeaf>()));
    EXPECT_NE(CreateDynamicDataMember(c.get(), "m_held", held, 0, nullptr), nullptr);
    EXPECT_EQ(c->rebuildImages(nullptr), PE_NOERR);
    return c;
}

// Writes one object of `c` (built on the writer's side) from its image and
// loads it; what the load printed goes to `printed`.
PResult LoadOneFromImage(PClassDescriptor* c, bool swapped, ClusterPtr& cluster, std::string& printed) {
    std::vector<uint64_t> storage(c->m_size / 8 + 1);
    std::memcpy(storage.data(), c->getDefaultImage(), c->m_size);
    PClusterWriter writer(swapped);
    writer.addInstanceList(c, reinterpret_cast<uint8_t*>(storage.data()) + c->m_offsetToBaseInAllocatedBlock, 1);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    testsupport::CapturedOutput output;
    const PResult result = Load(file, cluster);
    printed = output.take();
    return result;
}

// Loads one object of `c` and tears it down: it loads, or the load refuses
// its list.
void ExpectLoadsOrIsRefused(PClassDescriptorDynamic* c, bool swapped, bool loads) {
    ClusterPtr cluster;
    std::string printed;
    const PResult result = LoadOneFromImage(c, swapped, cluster, printed);
    if (loads) {
        EXPECT_EQ(result, PE_NOERR) << printed;
    } else {
        EXPECT_EQ(result, PE_CORRUPT);
        const std::string refused =
            std::string("Class '") + c->m_name + "' cannot construct the objects its list would hold";
        EXPECT_NE(printed.find(refused), std::string::npos) << printed;
    }
    cluster.reset();
}

// A class built at load destroys what it holds by value through that class:
// one holding an object whose virtual table its class never made is refused
// like a list of them.
TEST(ClusterLoader, AClassBuiltAtLoadHoldingAnObjectItsClassCannotConstructIsRefused) {
    StartUp();
    for (const PHeldCase& c : HeldCases()) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.m_held->m_name << " " << swapped);
            PCluster writerSide;
            const std::unique_ptr<PClassDescriptorDynamic> holder = Holding(writerSide, "PHolderBuiltAtLoad", c.m_held);
            ExpectLoadsOrIsRefused(holder.get(), swapped, c.m_loads);
        }
    }
}

// The objects of a class built at load are destroyed through its parents
// too: a parent built at load holding an object its class cannot construct
// refuses a list of its children, though the parent has no list itself.
TEST(ClusterLoader, AClassBuiltAtLoadWhoseParentHoldsAnObjectItsClassCannotConstructIsRefused) {
    StartUp();
    for (const PHeldCase& c : HeldCases()) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.m_held->m_name << " " << swapped);
            PCluster writerSide;
            const std::unique_ptr<PClassDescriptorDynamic> parent = Holding(writerSide, "PParentBuiltAtLoad", c.m_held);
            std::unique_ptr<PClassDescriptorDynamic> child(
                new PClassDescriptorDynamic(&writerSide, "PChildBuiltAtLoad", parent.get()));
            ASSERT_NE(CreateDynamicDataMember(child.get(), "m_count", GetTypeDescriptor<uint32_t>(), 0, nullptr),
                      nullptr);
            ASSERT_EQ(child->rebuildImages(nullptr), PE_NOERR);
            ExpectLoadsOrIsRefused(child.get(), swapped, c.m_loads);
        }
    }
}

TEST(ClusterLoader, FinishingHandsListsToAPublishedClassOfTheSameName) {
    StartUp();
    GetTypeDescriptor<PClassDescriptorDynamic>()->ensureImagesBuilt();
    // The publisher's class, registered under its name.
    ClusterPtr publisher = std::make_unique<PCluster>();
    auto* published = new PClassDescriptorDynamic(publisher.get(), "PSharedLeaf", GetTypeDescriptor<PLeaf>());
    published->completeRegistration();
    ASSERT_NE(CreateDynamicDataMember(published, "m_word", GetTypeDescriptor<uint64_t>(), 0, nullptr), nullptr);
    ASSERT_EQ(published->rebuildImages(nullptr), PE_NOERR);
    PBase* asset = published;
    ASSERT_NE(PAssetReference::Create("PSharedLeaf", asset, GetTypeDescriptor<PClassDescriptorDynamic>(), publisher.get()),
              nullptr);

    struct Case {
        const char* m_importedId;
        PClassDescriptor* m_target;
        bool m_shared;
        bool m_pointer = false;  // the own class holds a pointer where the published one holds a number
        bool m_tied = true;      // the publisher owns the user: the two go together
    };
    // Last: a publisher that may go first shares nothing, and goes first.
    const Case cases[] = {
        {"PSharedLeaf", GetTypeDescriptor<PClassDescriptor>(), true},
        {"psharedleaf", GetTypeDescriptor<PClassDescriptor>(), true},  // ids without '#' match in any case
        {"PSharedLeaf", GetTypeDescriptor<PLeaf>(), false},            // not imported as a class
        {"POtherLeaf", GetTypeDescriptor<PClassDescriptor>(), false},
        {"PSharedLeaf", GetTypeDescriptor<PClassDescriptor>(), false, true},  // same size, another layout
        {"PSharedLeaf", GetTypeDescriptor<PClassDescriptor>(), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_importedId << " pointer " << c.m_pointer << " tied " << c.m_tied);
        ClusterPtr user = std::make_unique<PCluster>();
        if (c.m_tied) publisher->setChild(user.get());
        auto* own = new PClassDescriptorDynamic(user.get(), "PSharedLeaf", GetTypeDescriptor<PLeaf>());
        own->completeRegistration();
        ASSERT_NE(CreateDynamicDataMember(own, "m_word",
                                          c.m_pointer ? GetTypeDescriptor<PLeaf>() : GetTypeDescriptor<uint64_t>(),
                                          c.m_pointer ? PCLASSMEMBER_POINTER : 0u, nullptr),
                  nullptr);
        ASSERT_EQ(own->m_size, published->m_size);
        ASSERT_EQ(own->rebuildImages(nullptr), PE_NOERR);
        PInstanceList* leaves = user->allocateInstanceList(2, own, 0);
        ASSERT_NE(leaves, nullptr);
        // A class built on the shared one, with objects, goes over to the published class with it.
        auto* child = new PClassDescriptorDynamic(user.get(), "PSharedLeafChild", own);
        child->completeRegistration();
        ASSERT_NE(CreateDynamicDataMember(child, "m_extra", GetTypeDescriptor<uint32_t>(), 0, nullptr), nullptr);
        ASSERT_EQ(child->rebuildImages(nullptr), PE_NOERR);
        ASSERT_NE(user->allocateInstanceList(2, child, 0), nullptr);
        auto* import = static_cast<PAssetReferenceImport*>(
            user->createInstances(1, GetTypeDescriptor<PAssetReferenceImport>(), 0));
        ASSERT_NE(import, nullptr);
        import->m_id.assign(c.m_importedId);
        import->m_targetAssetType = c.m_target;
        user->setState(0);
        ASSERT_EQ(PCluster::finish(user.get()), PE_NOERR);
        EXPECT_EQ(leaves->m_classDescriptor, c.m_shared ? static_cast<PClassDescriptor*>(published) : own);
        EXPECT_EQ(child->m_parent, c.m_shared ? static_cast<PClassDescriptor*>(published) : own);
        EXPECT_EQ(user->getClassDescriptor("PSharedLeaf") != nullptr, !c.m_shared);
        EXPECT_EQ(publisher->getClassDescriptor("PSharedLeaf"), published);
        if (c.m_tied) publisher->setChild(nullptr);
        else publisher.reset();  // the user's objects keep their own classes
        user.reset();  // the child's objects die through the class that took its parent's place
    }
}

TEST(AssetReference, IdsCompareByNameExactlyAndByPathInAnyCase) {
    StartUp();
    ClusterPtr cluster = std::make_unique<PCluster>();
    PLeaf leaf;
    ASSERT_NE(PAssetReference::Create("Path/To#Name", &leaf, GetTypeDescriptor<PLeaf>(), cluster.get()), nullptr);
    ASSERT_NE(PAssetReference::Create("Plain", &leaf, GetTypeDescriptor<PLeaf>(), cluster.get()), nullptr);
    EXPECT_NE(PAssetReference::Find("path/to#Name"), nullptr);
    EXPECT_EQ(PAssetReference::Find("Path/To#name"), nullptr);
    EXPECT_NE(PAssetReference::Find("PLAIN"), nullptr);
    EXPECT_EQ(PAssetReference::GetAssetReferenceByAsset(&leaf)->m_asset, &leaf);
    EXPECT_EQ(PAssetReference::GetAssetReferenceByAsset(cluster.get()), nullptr);
    EXPECT_EQ(PAssetReference::Create(nullptr, &leaf, GetTypeDescriptor<PLeaf>(), cluster.get()), nullptr);
}

// ---- Header classes ----

TEST(ClusterLoader, HeaderClassChildrenLoadInPlaceAndConverted) {
    for (const Pack kind : {Pack::Same, Pack::Older}) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << (kind == Pack::Same ? "same" : "older") << " swapped " << swapped);
            ClusterPtr cluster;
            testsupport::CapturedOutput output;
            ASSERT_EQ(Load(PackFile(kind, swapped), cluster), PE_NOERR) << output.take();
            EXPECT_EQ(cluster->m_memoryBlocks != nullptr, kind == Pack::Same);
            PLeaf* leaves = FirstOf<PLeaf>(*cluster);
            PPackThing* pack = FirstOf<PPackThing>(*cluster);
            ASSERT_TRUE(leaves && pack);
            ASSERT_EQ(pack->m_childCount, 2u);
            ASSERT_EQ(pack->m_valueCount, 4u);
            PChildThing* children = pack->children();
            EXPECT_EQ(children[0].m_value, 10);
            EXPECT_EQ(children[1].m_value, 20);
            EXPECT_EQ(children[0].m_weight, 1.5f);
            EXPECT_EQ(children[1].m_weight, 2.5f);
            EXPECT_EQ(children[0].m_leaf, nullptr);  // the stored bytes of a pointer are dropped
            EXPECT_EQ(children[1].m_leaf, &leaves[1]);
            uint32_t* values = pack->values();
            EXPECT_EQ(values[2], 33u);
            EXPECT_EQ(values[3], 44u);
            if (kind == Pack::Same) {
                // Nothing describes the values: the pointer is written where it lies.
                PLeaf* raw = nullptr;
                std::memcpy(&raw, values, sizeof(raw));
                EXPECT_EQ(raw, &leaves[0]);
            } else {
                EXPECT_EQ(values[0], 11u);
                EXPECT_EQ(values[1], 22u);
            }
        }
    }
}

TEST(ClusterLoader, AChildThatGrewFailsTheLoad) {
    ClusterPtr cluster;
    testsupport::CapturedOutput output;
    EXPECT_EQ(Load(PackFile(Pack::Grown, false), cluster), PE_UNKNOWN_ERROR);
    EXPECT_NE(output.take().find("Class 'PChildThing' is larger at runtime than stored in the file (16 vs 4 bytes)\n"),
              std::string::npos);
}

TEST(ClusterLoader, CorruptHeaderClassTablesFail) {
    const std::vector<uint8_t> file = PackFile(Pack::Same, false);
    PClusterHeader header;
    std::memcpy(&header, file.data(), sizeof(header));
    const PClusterSections sections = ComputeClusterSections(header);
    const size_t records = size_t(sections.m_offset[SECTION_HEADER_CLASS_CHILDREN]);
    const size_t lists = size_t(sections.m_offset[SECTION_INSTANCE_LIST_HEADERS]);
    // The pack's block follows the two leaves; its first word is its child count.
    PSerialization::PBinary::PInternal::PInstanceListHeader leafList;
    std::memcpy(&leafList, file.data() + lists, sizeof(leafList));
    const size_t packCount = size_t(sections.m_offset[SECTION_INSTANCE_DATA]) + leafList.m_size;
    struct Case {
        size_t m_at;
        uint32_t m_value;
        PResult m_result;
        const char* m_what;
    };
    const Case cases[] = {
        {60, 0, PE_CORRUPT, "no child count for the header list"},
        {64, 1, PE_CORRUPT, "fewer records than the list claims"},
        {records + 0, 0xFFFF, PE_NOT_FOUND, "unknown child type"},
        {records + 4, 1000, PE_CORRUPT, "advance past the child data"},
        {records + 16 + 12, 1000, PE_CORRUPT, "count past the child data"},
        {packCount, 1000, PE_CORRUPT, "the object's own count reaches past its storage"},
        {records + 8, PHeaderClassChild::FLAG_SKIP, PE_NOERR, "a skipped record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        std::vector<uint8_t> bad = file;
        std::memcpy(bad.data() + c.m_at, &c.m_value, 4);
        ClusterPtr cluster;
        testsupport::CapturedOutput output;
        EXPECT_EQ(Load(bad, cluster), c.m_result);
    }
}

// ---- Cluster dependency lists ----

TEST(ClusterLoader, ADependencyListKeepsItsNames) {
    StartUp();
    PClassDescriptor* record = GetTypeDescriptor<PClusterDependencyList>();
    EXPECT_STREQ(record->m_name, "PClusterDependencyList");
    EXPECT_EQ(record->m_size, 16u);
    PClassDataMember* member = record->findDataMember("m_dependencyList");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->m_flags & 0xFF, uint32_t(PCLASSMEMBER_HIDDEN));
    EXPECT_EQ(member->m_type, GetTypeDescriptor<PSharray<PString>>());

    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        PClusterDependencyList dependencies;
        dependencies.m_dependencyList.append(PString("stage/common"));
        PClusterWriter writer(swapped);
        const uint32_t list = writer.addInstanceList(record, &dependencies, 1);
        writer.addArray(list, 0, "m_dependencyList.m_u.m_buffer", "stage/common", 13, 13);
        std::vector<uint8_t> file;
        ASSERT_EQ(writer.write(file), PE_NOERR);
        ClusterPtr cluster;
        ASSERT_EQ(Load(file, cluster), PE_NOERR);
        PClusterDependencyList* loaded = FirstOf<PClusterDependencyList>(*cluster);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(loaded->m_dependencyList.getCount(), 1u);
        EXPECT_STREQ(loaded->m_dependencyList[0].text(), "stage/common");
    }
}

TEST(ClusterLoader, AnIdThatDoesNotEndInsideItsArrayIsRefused) {
    std::vector<uint8_t> file = UserFile("abc", GetTypeDescriptor<PLeaf>());
    // The id's terminating zero is the last byte of the import list's array data.
    PClusterHeader header;
    std::memcpy(&header, file.data(), sizeof(header));
    const PClusterSections sections = ComputeClusterSections(header);
    PSerialization::PBinary::PInternal::PInstanceListHeader imports;
    std::memcpy(&imports, file.data() + sections.m_offset[SECTION_INSTANCE_LIST_HEADERS], sizeof(imports));
    const size_t end = size_t(sections.m_offset[SECTION_INSTANCE_DATA]) + imports.m_objectsSize + 3;
    ASSERT_EQ(file[end], 0);
    file[end] = 'd';
    ClusterPtr cluster;
    testsupport::CapturedOutput output;
    EXPECT_EQ(Load(file, cluster), PE_CORRUPT);
}

// ---- Classes stored as objects ----

// The stored class object of that name in the cluster's lists, or null.
PClassDescriptorDynamic* StoredClassIn(PCluster& cluster, const char* name) {
    for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l)) {
        if (l->m_classDescriptor != GetTypeDescriptor<PClassDescriptorDynamic>()) continue;
        for (uint32_t i = 0; i < l->m_count; ++i) {
            auto* c = reinterpret_cast<PClassDescriptorDynamic*>(l->slot(i));
            if (c->m_name && std::strcmp(c->m_name, name) == 0) return c;
        }
    }
    return nullptr;
}

// A class record marked as built at load that names a program class takes
// none of the file's defaults into that class's image: the image serves every
// later object and load of the class.
TEST(ClusterLoader, AProgramClassMarkedAsBuiltAtLoadKeepsItsOwnDefaults) {
    StartUp();
    PClassDescriptor* leafClass = GetTypeDescriptor<PLeaf>();
    const std::vector<uint8_t> before(leafClass->getDefaultImage(), leafClass->getDefaultImage() + leafClass->m_size);
    zodivtools::PClusterImage image;
    const std::vector<uint8_t> sound = StoredClassFile(Stored::Sound);
    ASSERT_EQ(zodivtools::ReadClusterImage(sound.data(), sound.size(), &image), PE_NOERR);
    PLeaf probe;
    const size_t valueAt = size_t(reinterpret_cast<uint8_t*>(&probe.m_value) - reinterpret_cast<uint8_t*>(&probe));
    bool marked = false;
    for (zodivtools::PClusterImage::PPackedClass& c : image.m_classes) {
        if (std::strcmp(&image.m_strings[c.m_nameOffset], "PLeaf") != 0 || c.m_defaultData == 0) continue;
        c.m_flags |= PClassDescriptor::FLAG_DYNAMIC;
        const int32_t value = 99;
        std::memcpy(&image.m_defaultData[c.m_defaultData - 1 + valueAt], &value, sizeof(value));
        marked = true;
    }
    ASSERT_TRUE(marked);
    std::vector<uint8_t> file;
    zodivtools::WriteClusterImage(image, file);
    testsupport::CapturedOutput output;
    ClusterPtr cluster;
    Load(file, cluster);
    cluster.reset();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), leafClass->getDefaultImage())) << output.take();
    EXPECT_EQ(static_cast<PLeaf*>(leafClass->getDefaultInstance())->m_value, 5);
}

TEST(ClusterLoader, AStoredClassIsRebuiltAndTakesOverItsObjects) {
    testsupport::CapturedOutput output;
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        ClusterPtr cluster;
        ASSERT_EQ(Load(StoredClassFile(Stored::Sound, swapped), cluster), PE_NOERR) << output.take();
        PClassDescriptorDynamic* thing = StoredClassIn(*cluster, "PStoredThing");
        ASSERT_NE(thing, nullptr);
        EXPECT_EQ(thing->m_parent, GetTypeDescriptor<PLeaf>());
        EXPECT_NE(thing->m_flags & PClassDescriptor::FLAG_DYNAMIC, 0u);
        // The class built for the load is gone: the stored one is the cluster's only class of that name.
        EXPECT_EQ(cluster->getClassDescriptor("PStoredThing"), thing);
        uint32_t namesakes = 0;
        for (PClassDescriptor* c = cluster->firstClass(); c; c = cluster->nextClass(c))
            namesakes += std::strcmp(c->m_name, "PStoredThing") == 0;
        EXPECT_EQ(namesakes, 1u);
        // Members in stored order, laid out after the super class.
        PClassDataMember* count = thing->findDataMember("m_count");
        PClassDataMember* scale = thing->findDataMember("m_scale");
        ASSERT_TRUE(count && scale);
        EXPECT_EQ(count->m_offset, 0u);
        EXPECT_EQ(scale->m_offset, 4u);
        EXPECT_EQ(count->m_type, GetTypeDescriptor<uint32_t>());
        EXPECT_EQ(thing->m_size, GetTypeDescriptor<PLeaf>()->m_size + 8);
        // The objects are reached through the rebuilt class, with their values.
        PInstanceList* list = nullptr;
        for (PInstanceList* l = cluster->firstInstanceList(); l; l = cluster->nextInstanceList(l))
            if (l->m_classDescriptor == thing) list = l;
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->m_count, 2u);
        EXPECT_STREQ(list->m_freeSlots.m_name, "PStoredThing");
        for (uint32_t i = 0; i < 2; ++i) {
            void* object = list->objectAtIndex(i);
            uint32_t c;
            float f;
            std::memcpy(&c, count->addressIn(object), 4);
            std::memcpy(&f, scale->addressIn(object), 4);
            EXPECT_EQ(static_cast<PLeaf*>(object)->m_value, int32_t(10 + i));
            EXPECT_EQ(c, 100 + i);
            EXPECT_EQ(f, 0.5f * float(i + 1));
        }
        // The stored default survives the rebuild.
        uint32_t defaultCount;
        std::memcpy(&defaultCount, count->addressIn(thing->m_defaultBuffer + thing->m_offsetToBaseInAllocatedBlock), 4);
        EXPECT_EQ(defaultCount, 7u);
        // New objects can be made from it.
        void* made = cluster->allocateObject(thing, 1);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(static_cast<PLeaf*>(made)->m_value, 5);
        EXPECT_EQ(cluster->deleteObject(made), PE_NOERR);
    }
}

// The first list of that class in the cluster, or null.
PInstanceList* ListOf(PCluster& cluster, const PClassDescriptor* c) {
    for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l))
        if (l->m_classDescriptor == c) return l;
    return nullptr;
}

uint32_t WordAt(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

// A program class stored as the file's own class, over a stored parent the
// program class does not have: the members of its real parent land in the
// object's part of that parent, not where the stored chain's offsets lead.
struct PPartBase : PBase {
    ZODIV_CLASS(PPartBase);
    int32_t m_base = 1;
};
struct PPartHolder : PPartBase {
    ZODIV_CLASS(PPartHolder);
    int32_t m_own = 2;
};
ZODIV_CONCRETE_CLASS(PPartBase, PBase) { ZODIV_MEMBER(m_base); }
ZODIV_CONCRETE_CLASS(PPartHolder, PPartBase) { ZODIV_MEMBER(m_own); }

// The writer's side of such a file: "PPartHolder" stored over a middle class
// of `pads` 8-byte members (then `far`, a pointer, when asked for), its one
// object holding m_base 77 and m_own 55.
struct PStrayParentChain {
    PCluster writerSide;  // the stored classes are never registered where the reader could find them
    std::unique_ptr<PClassDescriptorDynamic> midway;
    std::unique_ptr<PClassDescriptorDynamic> holder;  // goes before the class it is built on
    std::vector<uint64_t> storage;
    uint8_t* object = nullptr;
    PClassDataMember* far = nullptr;

    void build(const char* prefix, uint32_t pads, bool withFar) {
        midway.reset(new PClassDescriptorDynamic(&writerSide, (std::string(prefix) + "Midway").c_str(),
                                                 GetTypeDescriptor<PPartBase>()));
        for (uint32_t k = 0; k < pads; ++k)
            ASSERT_NE(CreateDynamicDataMember(midway.get(), ("m_pad" + std::to_string(k)).c_str(),
                                              GetTypeDescriptor<uint64_t>(), 0, nullptr),
                      nullptr);
        if (withFar) {
            far = CreateDynamicDataMember(midway.get(), "m_far", GetTypeDescriptor<PLeaf>(), PCLASSMEMBER_POINTER,
                                          nullptr);
            ASSERT_NE(far, nullptr);
        }
        ASSERT_EQ(midway->rebuildImages(nullptr), PE_NOERR);
        holder.reset(new PClassDescriptorDynamic(&writerSide, (std::string(prefix) + "HolderStored").c_str(),
                                                 midway.get()));
        ASSERT_NE(CreateDynamicDataMember(holder.get(), "m_own", GetTypeDescriptor<int32_t>(), 0, nullptr), nullptr);
        ASSERT_EQ(holder->rebuildImages(nullptr), PE_NOERR);
        storage.assign(holder->m_size / 8 + 1, 0);
        object = reinterpret_cast<uint8_t*>(storage.data());
        std::memcpy(object, holder->getDefaultImage(), holder->m_size);
        reinterpret_cast<PPartBase*>(object)->m_base = 77;
        const int32_t own = 55;
        std::memcpy(holder->findDataMember("m_own")->addressIn(object), &own, 4);
    }
};

void ExpectWholePartHolder(PCluster& cluster) {
    PPartHolder* loaded = FirstOf<PPartHolder>(cluster);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_base, 77);
    EXPECT_EQ(loaded->m_own, 55);
}

TEST(ClusterLoader, AStoredChainThatLeavesTheProgramsConvertsIntoTheObjectsOwnParts) {
    StartUp();
    GetTypeDescriptor<PPartHolder>()->ensureImagesBuilt();  // registered, so that the stored class finds it
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        PStrayParentChain stored;
        ASSERT_NO_FATAL_FAILURE(stored.build("PPart", 4, false));
        PClusterWriter writer(swapped);
        writer.addInstanceList(stored.holder.get(), stored.object, 1);
        writer.setStoredName(stored.holder.get(), "PPartHolder");
        std::vector<uint8_t> file;
        ASSERT_EQ(writer.write(file), PE_NOERR);
        testsupport::CapturedOutput output;
        ClusterPtr cluster;
        ASSERT_EQ(Load(file, cluster), PE_NOERR) << output.take();
        ExpectWholePartHolder(*cluster);
    }
}

// Classes built at load nest in each other, by their super classes or by the
// objects they hold: constructing, destroying and copying their objects goes
// down a call a level, so a file nesting them deeper than any sound file does
// is refused; one as deep as allowed loads.
TEST(ClusterLoader, ClassesBuiltAtLoadNestedTooDeepAreRefused) {
    StartUp();
    constexpr uint32_t kDeepest = 64;
    for (const bool held : {false, true}) {
        for (const uint32_t depth : {kDeepest, kDeepest + 1}) {
            SCOPED_TRACE(testing::Message() << (held ? "held" : "built on") << " " << depth);
            PCluster writerSide;
            std::vector<std::unique_ptr<PClassDescriptorDynamic>> chain;
            for (uint32_t k = 0; k < depth; ++k) {
                const std::string name = std::string(held ? "PHeldNest" : "PBuiltNest") + std::to_string(k);
                PClassDescriptor* below = chain.empty() ? nullptr : chain.back().get();
                chain.emplace_back(new PClassDescriptorDynamic(&writerSide, name.c_str(),
                                                               held || !below ? GetTypeDescriptor<PLeaf>() : below));
                if (held && below) {
                    ASSERT_NE(CreateDynamicDataMember(chain.back().get(), "m_held", below, 0, nullptr), nullptr);
                }
                const std::string word = "m_word" + std::to_string(k);
                ASSERT_NE(
                    CreateDynamicDataMember(chain.back().get(), word.c_str(), GetTypeDescriptor<uint32_t>(), 0, nullptr),
                    nullptr);
                ASSERT_EQ(chain.back()->rebuildImages(nullptr), PE_NOERR);
            }
            ClusterPtr cluster;
            std::string printed;
            const PResult result = LoadOneFromImage(chain.back().get(), false, cluster, printed);
            if (depth <= kDeepest) {
                EXPECT_EQ(result, PE_NOERR) << printed;
            } else {
                EXPECT_EQ(result, PE_CORRUPT);
                EXPECT_NE(printed.find("nests classes built at load more than 64 deep: refused"), std::string::npos)
                    << printed;
            }
            cluster.reset();
            while (!chain.empty()) chain.pop_back();  // the top first
        }
    }
}

// Two classes built at load, one on the other, over a program class: each
// class's members land in its own part of the object and of the default
// image, the program parent's part at the object's start.
TEST(ClusterLoader, ClassesBuiltAtLoadOnEachOtherConvertIntoTheirOwnParts) {
    StartUp();
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        PCluster writerSide;
        std::unique_ptr<PClassDescriptorDynamic> middle(
            new PClassDescriptorDynamic(&writerSide, "PPartBuiltMiddle", GetTypeDescriptor<PLeaf>()));
        for (const char* name : {"m_wide0", "m_wide1", "m_middle"})
            ASSERT_NE(CreateDynamicDataMember(middle.get(), name, GetTypeDescriptor<uint64_t>(), 0, nullptr), nullptr);
        ASSERT_EQ(middle->rebuildImages(nullptr), PE_NOERR);
        std::unique_ptr<PClassDescriptorDynamic> top(
            new PClassDescriptorDynamic(&writerSide, "PPartBuiltTop", middle.get()));
        ASSERT_NE(CreateDynamicDataMember(top.get(), "m_top", GetTypeDescriptor<int32_t>(), 0, nullptr), nullptr);
        ASSERT_EQ(top->rebuildImages(nullptr), PE_NOERR);
        // Stored defaults unlike the program's, so that each shows where it landed.
        auto put = [](PClassDescriptor* c, uint8_t* block, const char* name, uint64_t value, uint32_t size) {
            std::memcpy(c->findDataMember(name)->addressIn(block + c->m_offsetToBaseInAllocatedBlock), &value, size);
        };
        reinterpret_cast<PLeaf*>(top->m_defaultBuffer + top->m_offsetToBaseInAllocatedBlock)->m_value = 6;
        put(top.get(), top->m_defaultBuffer, "m_middle", 9, 8);
        put(top.get(), top->m_defaultBuffer, "m_top", 8, 4);
        std::vector<uint64_t> storage(top->m_size / 8 + 1);
        uint8_t* object = reinterpret_cast<uint8_t*>(storage.data());
        std::memcpy(object, top->getDefaultImage(), top->m_size);
        reinterpret_cast<PLeaf*>(object)->m_value = 77;
        const uint64_t middleValue = 66;
        const int32_t topValue = 55;
        std::memcpy(top->findDataMember("m_middle")->addressIn(object), &middleValue, 8);
        std::memcpy(top->findDataMember("m_top")->addressIn(object), &topValue, 4);

        PClusterWriter writer(swapped);
        writer.addInstanceList(top.get(), object, 1);
        std::vector<uint8_t> file;
        ASSERT_EQ(writer.write(file), PE_NOERR);
        testsupport::CapturedOutput output;
        ClusterPtr cluster;
        ASSERT_EQ(Load(file, cluster), PE_NOERR) << output.take();
        PClassDescriptor* loadedTop = cluster->getClassDescriptor("PPartBuiltTop");
        ASSERT_NE(loadedTop, nullptr);
        ASSERT_EQ(loadedTop->m_size, top->m_size);
        PInstanceList* list = ListOf(*cluster, loadedTop);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->m_count, 1u);
        const uint8_t* loaded = static_cast<const uint8_t*>(list->objectAtIndex(0));
        uint64_t middleLoaded;
        int32_t topLoaded;
        std::memcpy(&middleLoaded, loadedTop->findDataMember("m_middle")->addressIn(loaded), 8);
        std::memcpy(&topLoaded, loadedTop->findDataMember("m_top")->addressIn(loaded), 4);
        EXPECT_EQ(reinterpret_cast<const PLeaf*>(loaded)->m_value, 77);
        EXPECT_EQ(middleLoaded, 66u);
        EXPECT_EQ(topLoaded, 55);
        // The stored defaults, each member in its own class's part.
        const uint8_t* image = loadedTop->getDefaultImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(reinterpret_cast<const PLeaf*>(image)->m_value, 6);
        std::memcpy(&middleLoaded, loadedTop->findDataMember("m_middle")->addressIn(image), 8);
        std::memcpy(&topLoaded, loadedTop->findDataMember("m_top")->addressIn(image), 4);
        EXPECT_EQ(middleLoaded, 9u);
        EXPECT_EQ(topLoaded, 8);
        cluster.reset();
        top.reset();  // a class goes before the class it is built on
    }
}

// A member named by offset is looked for in the object's own class and its
// parents only: a stored parent the program class does not have lays its
// members out elsewhere (here past the object's end), so such a fix-up finds
// nothing and is skipped.
TEST(ClusterLoader, AMemberByOffsetOfAStoredParentTheProgramLacksIsNotFound) {
    StartUp();
    GetTypeDescriptor<PPartHolder>()->ensureImagesBuilt();  // registered, so that the stored class finds it
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        PStrayParentChain stored;
        ASSERT_NO_FATAL_FAILURE(stored.build("PPartFar", 16, true));
        const uint32_t offset = uint32_t(stored.far->addressIn(stored.object) - stored.object);
        ASSERT_GE(offset, GetTypeDescriptor<PPartHolder>()->m_size);

        PLeaf leaf;
        PClusterWriter writer(swapped);
        const uint32_t holderList = writer.addInstanceList(stored.holder.get(), stored.object, 1);
        const uint32_t leafList = writer.addInstanceList(GetTypeDescriptor<PLeaf>(), &leaf, 1);
        writer.setStoredName(stored.holder.get(), "PPartHolder");
        ASSERT_EQ(writer.addPointerAtOffset(holderList, 0, offset, leafList, 0), PE_NOERR);
        std::vector<uint8_t> file;
        ASSERT_EQ(writer.write(file), PE_NOERR);
        testsupport::CapturedOutput output;
        ClusterPtr cluster;
        ASSERT_EQ(Load(file, cluster), PE_NOERR);
        const std::string printed = output.take();
        EXPECT_NE(printed.find("Unable to find a pointer data member in class 'PPartHolder' offset at " +
                               std::to_string(offset) + " bytes"),
                  std::string::npos)
            << printed;
        ExpectWholePartHolder(*cluster);
    }
}

TEST(ClusterLoader, StoredClassesBuiltOnEachOtherKeepTheirMembersApart) {
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        testsupport::CapturedOutput output;
        ClusterPtr cluster;
        ASSERT_EQ(Load(StoredChainFile(swapped), cluster), PE_NOERR) << output.take();
        PClassDescriptor* thing = cluster->getClassDescriptor("PStoredThing");
        PClassDescriptor* child = cluster->getClassDescriptor("PStoredChild");
        PClassDescriptor* holder = cluster->getClassDescriptor("PStoredHolder");
        ASSERT_TRUE(thing && child && holder);
        EXPECT_EQ(child->m_parent, thing);
        // The held class has all of its members before its holder is laid out.
        PClassDataMember* count = thing->findDataMember("m_count");
        PClassDataMember* scale = holder->findDataMember("m_scale");
        PClassDataMember* inner = holder->findDataMember("m_inner");
        ASSERT_TRUE(count && scale && inner);
        EXPECT_EQ(inner->m_type, thing);
        uint8_t probe[256] = {};
        ASSERT_LE(holder->m_size, sizeof(probe));
        EXPECT_LE(inner->addressIn(probe) + thing->m_size, probe + holder->m_size);

        PInstanceList* children = ListOf(*cluster, child);
        PInstanceList* holders = ListOf(*cluster, holder);
        ASSERT_TRUE(children && holders);
        ASSERT_EQ(children->m_count, 2u);
        ASSERT_EQ(holders->m_count, 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            void* object = children->objectAtIndex(i);
            EXPECT_EQ(static_cast<PLeaf*>(object)->m_value, int32_t(10 + i));
            EXPECT_EQ(WordAt(child->findDataMember("m_count")->addressIn(object)), 100 + i);
            object = holders->objectAtIndex(i);
            float f;
            std::memcpy(&f, scale->addressIn(object), 4);
            EXPECT_EQ(static_cast<PLeaf*>(object)->m_value, int32_t(20 + i));
            EXPECT_EQ(f, 0.5f * float(i + 1));
            EXPECT_EQ(WordAt(count->addressIn(inner->addressIn(object))), 200 + i);
        }
        cluster.reset();  // a class goes before the class it is built on
    }
}

// A holder built on a leaf, holding by value a class built on a leaf with a
// bool: the bool lies behind the held object's leaf part.
std::vector<uint8_t> HeldBoolFile(uint8_t on, bool swapped) {
    StartUp();
    PCluster writerSide;
    std::unique_ptr<PClassDescriptorDynamic> ownedThing(
        new PClassDescriptorDynamic(&writerSide, "PStoredSwitch", GetTypeDescriptor<PLeaf>()));
    PClassDescriptorDynamic* thing = ownedThing.get();
    CreateDynamicDataMember(thing, "m_on", GetTypeDescriptor<bool>(), 0, nullptr);
    std::unique_ptr<PClassDescriptorDynamic> ownedHolder(
        new PClassDescriptorDynamic(&writerSide, "PStoredSwitchHolder", GetTypeDescriptor<PLeaf>()));
    PClassDescriptorDynamic* holder = ownedHolder.get();
    CreateDynamicDataMember(holder, "m_inner", thing, 0, nullptr);
    for (PClassDescriptorDynamic* c : {thing, holder})
        if (c->rebuildImages(nullptr) != PE_NOERR) return {};
    std::vector<uint64_t> objects(holder->m_size / 8 + 1);
    uint8_t* object = reinterpret_cast<uint8_t*>(objects.data());
    std::memcpy(object, holder->getDefaultImage(), holder->m_size);
    reinterpret_cast<PLeaf*>(object)->m_value = 20;
    uint8_t* inner = object + GetTypeDescriptor<PLeaf>()->m_size + holder->findDataMember("m_inner")->m_offset;
    reinterpret_cast<PLeaf*>(inner)->m_value = 30;  // neither 0 nor 1
    inner[GetTypeDescriptor<PLeaf>()->m_size + thing->findDataMember("m_on")->m_offset] = on;
    PClusterWriter writer(swapped);
    writer.addInstanceList(holder, object + holder->m_offsetToBaseInAllocatedBlock, 1);
    std::vector<uint8_t> file;
    if (writer.write(file) != PE_NOERR) file.clear();
    return file;
}

TEST(ClusterLoader, ABoolOfAStoredClassHeldByValueIsCheckedWhereItLies) {
    for (const bool swapped : {false, true})
        for (const uint8_t on : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "swapped " << swapped << " m_on " << int(on));
            const std::vector<uint8_t> file = HeldBoolFile(on, swapped);
            ASSERT_FALSE(file.empty());
            testsupport::CapturedOutput output;
            ClusterPtr cluster;
            const PResult result = Load(file, cluster);
            const std::string printed = output.take();
            if (on > 1) {
                EXPECT_EQ(result, PE_CORRUPT);
                EXPECT_NE(printed.find("holds a bool that is neither 0 nor 1"), std::string::npos) << printed;
                continue;
            }
            ASSERT_EQ(result, PE_NOERR) << printed;
            PClassDescriptor* holder = cluster->getClassDescriptor("PStoredSwitchHolder");
            PClassDescriptor* thing = cluster->getClassDescriptor("PStoredSwitch");
            ASSERT_TRUE(holder && thing);
            PInstanceList* holders = ListOf(*cluster, holder);
            ASSERT_NE(holders, nullptr);
            const uint8_t* block =
                static_cast<const uint8_t*>(holders->objectAtIndex(0)) - holder->m_offsetToBaseInAllocatedBlock;
            const uint8_t* inner =
                block + GetTypeDescriptor<PLeaf>()->m_size + holder->findDataMember("m_inner")->m_offset;
            EXPECT_EQ(reinterpret_cast<const PLeaf*>(block)->m_value, 20);
            EXPECT_EQ(reinterpret_cast<const PLeaf*>(inner)->m_value, 30);
            EXPECT_EQ(inner[GetTypeDescriptor<PLeaf>()->m_size + thing->findDataMember("m_on")->m_offset], on);
            cluster.reset();
        }
}

// A stored class or member is a linked record only once the load hooks made
// it one: a class built at load may point at them, never hold them by value.
TEST(ClusterLoader, AClassHoldingAStoredRecordByValueIsRefused) {
    StartUp();
    PClassDescriptor* records[] = {GetTypeDescriptor<PClassDataMemberDynamic>(),
                                   GetTypeDescriptor<PClassDescriptorDynamic>(), GetTypeDescriptor<PClassMember>()};
    for (PClassDescriptor* record : records) {
        record->ensureImagesBuilt();
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << record->m_name << " swapped " << swapped);
            PCluster writerSide;
            std::unique_ptr<PClassDescriptorDynamic> holder(
                new PClassDescriptorDynamic(&writerSide, "PStoredRecordHolder", GetTypeDescriptor<PLeaf>()));
            EXPECT_FALSE(CanAddDynamicDataMember(holder.get(), "m_record", record, 0));
            EXPECT_TRUE(CanAddDynamicDataMember(holder.get(), "m_record", record, PCLASSMEMBER_POINTER));
            // As a writer that did not know better would store it.
            const uint32_t offset = holder->reserveMemberSpace(record, 0, nullptr);
            new PClassDataMemberDynamic(holder.get(), record, "m_record", offset, PCLASSMEMBER_OWNED_NAME, nullptr);
            ASSERT_NE(holder->findDataMember("m_record"), nullptr);
            ASSERT_EQ(holder->rebuildImages(nullptr), PE_NOERR);
            std::vector<uint64_t> objects(holder->m_size / 8 + 1);
            uint8_t* object = reinterpret_cast<uint8_t*>(objects.data());
            std::memcpy(object, holder->getDefaultImage(), holder->m_size);
            PClusterWriter writer(swapped);
            writer.addInstanceList(holder.get(), object + holder->m_offsetToBaseInAllocatedBlock, 1);
            std::vector<uint8_t> file;
            ASSERT_EQ(writer.write(file), PE_NOERR);
            testsupport::CapturedOutput output;
            ClusterPtr cluster;
            EXPECT_EQ(Load(file, cluster), PE_CORRUPT);
            const std::string printed = output.take();
            EXPECT_NE(printed.find("'PStoredRecordHolder' holds 'm_record'"), std::string::npos) << printed;
            cluster.reset();
        }
    }
}

// Stored classes that hold each other by value have no size. Only a damaged
// member size lets such a pair through the stored sizes; a class in the loop,
// built on a built parent with members, is then refused rather than kept at
// the size its parent had before it got them.
TEST(ClusterLoader, StoredClassesHoldingEachOtherByValueAreRefused) {
    StartUp();
    PCluster writerSide;
    std::unique_ptr<PClassDescriptorDynamic> middle(
        new PClassDescriptorDynamic(&writerSide, "PLoopMiddle", GetTypeDescriptor<PLeaf>()));
    for (const char* name : {"m_wide0", "m_wide1", "m_wide2"})
        ASSERT_NE(CreateDynamicDataMember(middle.get(), name, GetTypeDescriptor<uint64_t>(), 0, nullptr), nullptr);
    ASSERT_EQ(middle->rebuildImages(nullptr), PE_NOERR);
    std::unique_ptr<PClassDescriptorDynamic> child(new PClassDescriptorDynamic(&writerSide, "PLoopChild", middle.get()));
    std::unique_ptr<PClassDescriptorDynamic> other(
        new PClassDescriptorDynamic(&writerSide, "PLoopOther", GetTypeDescriptor<PLeaf>()));
    // The other's member takes the room of a PLeaf, the size the file gives it below.
    PClassDescriptor* leaf = GetTypeDescriptor<PLeaf>();
    PClassDataMember* loop = new PClassDataMemberDynamic(
        other.get(), leaf, "m_child", other->reserveMemberSpace(leaf, 0, nullptr), PCLASSMEMBER_OWNED_NAME, nullptr);
    ASSERT_EQ(other->findDataMember("m_child"), loop);
    loop->m_type = child.get();
    ASSERT_EQ(other->rebuildImages(nullptr), PE_NOERR);
    new PClassDataMemberDynamic(child.get(), other.get(), "m_other", child->reserveMemberSpace(other.get(), 0, nullptr),
                                PCLASSMEMBER_OWNED_NAME, nullptr);
    ASSERT_EQ(child->rebuildImages(nullptr), PE_NOERR);
    std::vector<uint64_t> storage(child->m_size / 8 + 1);
    uint8_t* object = reinterpret_cast<uint8_t*>(storage.data());
    std::memcpy(object, child->getDefaultImage(), child->m_size);
    PClusterWriter writer(false);
    writer.addInstanceList(child.get(), object + child->m_offsetToBaseInAllocatedBlock, 1);
    std::vector<uint8_t> file;
    ASSERT_EQ(writer.write(file), PE_NOERR);
    PClusterHeader header;
    std::memcpy(&header, file.data(), sizeof(header));
    uint8_t* packed = file.data() + ComputeClusterSections(header).m_offset[SECTION_PACKED_NAMESPACE];
    PPackedNamespaceView view;
    ASSERT_EQ(ViewPackedNamespace(packed, header.m_packedNamespaceSize, &view), PE_NOERR);
    bool spoilt = false;
    for (uint32_t k = 0; k < view.m_head->m_dataMemberCount; ++k)
        if (const char* name = view.string(view.m_members[k].m_nameOffset); name && std::strcmp(name, "m_child") == 0) {
            const_cast<PPackedDataMember&>(view.m_members[k]).m_size = leaf->m_size;
            spoilt = true;
        }
    ASSERT_TRUE(spoilt);

    testsupport::CapturedOutput output;
    ClusterPtr cluster;
    EXPECT_EQ(Load(file, cluster), PE_CORRUPT);
    const std::string printed = output.take();
    EXPECT_NE(printed.find("'PLoopChild' holds 'm_other' of 'PLoopOther' by value in a loop: refused"),
              std::string::npos)
        << printed;
    cluster.reset();
    child.reset();  // a class goes before the class it is built on
}

TEST(ClusterLoader, AnUnusableStoredClassFailsTheLoad) {
    testsupport::CapturedOutput output;
    for (const Stored spoilt :
         {Stored::NoName, Stored::OwnSuper, Stored::TwinMembers, Stored::StrayMember}) {
        SCOPED_TRACE(int(spoilt));
        ClusterPtr cluster;
        EXPECT_EQ(Load(StoredClassFile(spoilt), cluster), PE_CORRUPT);
        cluster.reset();  // nothing half-built may be destroyed or leak
    }
}

// The stored class "PStoredThing" on a program super class, with its member
// records, next to two objects that the writer's own class of that name laid
// out: the reader builds that class for the objects, then the stored class
// takes them over when it may.
std::vector<uint8_t> NamesakeFile(PClassDescriptorDynamic* built, PClassDescriptor* super,
                                  const std::vector<PStoredMember>& members, bool swapped) {
    if (built->rebuildImages(nullptr) != PE_NOERR) return {};
    const uint32_t size = built->m_size;
    std::vector<uint64_t> storage(2 * size / 8 + 1);
    uint8_t* objects = reinterpret_cast<uint8_t*>(storage.data());
    for (uint32_t i = 0; i < 2; ++i) {
        std::memcpy(objects + i * size, built->getDefaultImage(), size);
        reinterpret_cast<PLeaf*>(objects + i * size)->m_value = int32_t(10 + i);
    }
    PClusterWriter writer(swapped);
    const uint32_t list = writer.addInstanceList(built, objects + built->m_offsetToBaseInAllocatedBlock, 2);
    // One object points at the other through the writer's pointer member, when it has one.
    if (built->findDataMember("m_other")) writer.addPointer(list, 0, "m_other", list, 1);
    AddStoredClass(writer, "PStoredThing", super, members);
    std::vector<uint8_t> file;
    if (writer.write(file) != PE_NOERR) file.clear();
    return file;
}

// The writer's "PStoredThing" on a leaf, grown by bytes to that size.
std::unique_ptr<PClassDescriptorDynamic> PaddedThing(PCluster& writerSide, uint32_t size) {
    auto thing = std::make_unique<PClassDescriptorDynamic>(&writerSide, "PStoredThing", GetTypeDescriptor<PLeaf>());
    for (uint32_t i = 0; thing->m_size < size; ++i) {
        const std::string name = "m_pad" + std::to_string(i);
        if (!CreateDynamicDataMember(thing.get(), name.c_str(), GetTypeDescriptor<uint8_t>(), 0, nullptr)) break;
    }
    return thing;
}

// The records and the classes without objects of their own are no super
// class: objects read for the writer's class must never be taken over by a
// class that destroys them as records, even when the sizes agree.
TEST(ClusterLoader, AStoredClassOnASuperClassWithoutObjectsIsRefused) {
    StartUp();
    PClassDescriptor* supers[] = {GetTypeDescriptor<PClassDataMemberDynamic>(),
                                  GetTypeDescriptor<PClassDescriptorDynamic>(), GetTypeDescriptor<PClassMember>(),
                                  GetTypeDescriptor<PClassDescriptor>()};
    for (PClassDescriptor* super : supers) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << super->m_name << " swapped " << swapped);
            PCluster writerSide;
            std::unique_ptr<PClassDescriptorDynamic> built = PaddedThing(writerSide, super->m_size);
            ASSERT_EQ(built->m_size, super->m_size);
            const std::vector<uint8_t> file = NamesakeFile(built.get(), super, {}, swapped);
            ASSERT_FALSE(file.empty());
            testsupport::CapturedOutput output;
            ClusterPtr cluster;
            EXPECT_EQ(Load(file, cluster), PE_CORRUPT);
            const std::string expected =
                std::string("Invalid super class '") + super->m_name + "' when creating dynamic class 'PStoredThing'\n";
            const std::string printed = output.take();
            EXPECT_NE(printed.find(expected), std::string::npos) << printed;
            cluster.reset();  // the objects die as what they were read as
        }
    }
}

// A stored class takes the objects of its namesake only when it lays them out
// the same way: the size alone says nothing of what its destruction frees.
TEST(ClusterLoader, AStoredClassLaidOutOtherwiseThanItsNamesakeIsRefused) {
    StartUp();
    GetTypeDescriptor<PAllKinds>()->ensureImagesBuilt();
    GetTypeDescriptor<PString>()->ensureImagesBuilt();
    struct Case {
        const char* m_what;
        PClassDescriptor* m_super;
        std::vector<PStoredMember> m_stored;
        PType* m_builtType;  // of the writer's one member "m_text", or none
    };
    const Case cases[] = {
        {"a super class owning arrays", GetTypeDescriptor<PAllKinds>(), {}, nullptr},
        {"a string where bytes were",
         GetTypeDescriptor<PLeaf>(),
         {{"m_text", GetTypeDescriptor<PString>(), 0}},
         GetTypeDescriptor<uint64_t>()},
        {"a pointer where bytes were",
         GetTypeDescriptor<PLeaf>(),
         {{"m_text", GetTypeDescriptor<PLeaf>(), PCLASSMEMBER_POINTER}},
         GetTypeDescriptor<uint64_t>()},
    };
    for (const Case& c : cases) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.m_what << " swapped " << swapped);
            PCluster writerSide;
            std::unique_ptr<PClassDescriptorDynamic> built =
                c.m_builtType
                    ? std::make_unique<PClassDescriptorDynamic>(&writerSide, "PStoredThing", GetTypeDescriptor<PLeaf>())
                    : PaddedThing(writerSide, c.m_super->m_size);
            if (c.m_builtType) {
                ASSERT_NE(CreateDynamicDataMember(built.get(), "m_text", c.m_builtType, 0, nullptr), nullptr);
            }
            const std::vector<uint8_t> file = NamesakeFile(built.get(), c.m_super, c.m_stored, swapped);
            ASSERT_FALSE(file.empty());
            testsupport::CapturedOutput output;
            ClusterPtr cluster;
            EXPECT_EQ(Load(file, cluster), PE_CORRUPT);
            const std::string printed = output.take();
            EXPECT_NE(printed.find("Stored class 'PStoredThing' is laid out otherwise than the class of that name"),
                      std::string::npos)
                << printed;
            cluster.reset();
        }
    }
}

// A stored member keeps the flags it was stored with: one held through a
// pointer is laid out as a pointer, as the writer's class had it.
TEST(ClusterLoader, AStoredMemberHeldThroughAPointerIsLaidOutAsOne) {
    StartUp();
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        PCluster writerSide;
        auto built = std::make_unique<PClassDescriptorDynamic>(&writerSide, "PStoredThing", GetTypeDescriptor<PLeaf>());
        ASSERT_NE(CreateDynamicDataMember(built.get(), "m_count", GetTypeDescriptor<uint32_t>(), 0, nullptr), nullptr);
        ASSERT_NE(
            CreateDynamicDataMember(built.get(), "m_other", GetTypeDescriptor<PLeaf>(), PCLASSMEMBER_POINTER, nullptr),
            nullptr);
        const std::vector<uint8_t> file =
            NamesakeFile(built.get(), GetTypeDescriptor<PLeaf>(),
                         {{"m_count", GetTypeDescriptor<uint32_t>(), 0},
                          {"m_other", GetTypeDescriptor<PLeaf>(), PCLASSMEMBER_POINTER | PCLASSMEMBER_OWNED_NAME}},
                         swapped);
        ASSERT_FALSE(file.empty());
        testsupport::CapturedOutput output;
        ClusterPtr cluster;
        ASSERT_EQ(Load(file, cluster), PE_NOERR) << output.take();
        PClassDescriptorDynamic* thing = StoredClassIn(*cluster, "PStoredThing");
        ASSERT_NE(thing, nullptr);
        EXPECT_EQ(cluster->getClassDescriptor("PStoredThing"), thing);
        PClassDataMember* other = thing->findDataMember("m_other");
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(other->isPointer());
        EXPECT_EQ(other->m_flags & PCLASSMEMBER_OWNED_NAME, 0u);  // the cluster owns the record
        EXPECT_EQ(thing->m_size, built->m_size);
        PInstanceList* list = ListOf(*cluster, thing);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->m_count, 2u);
        void* second = list->objectAtIndex(1);
        EXPECT_EQ(static_cast<PLeaf*>(list->objectAtIndex(0))->m_value, 10);
        EXPECT_EQ(*reinterpret_cast<void**>(other->addressIn(list->objectAtIndex(0))), second);
        cluster.reset();
    }
}

// Classes built on a class that a stored one replaces, or holding it, move
// to the stored class with the objects: nothing keeps the class that went.
TEST(ClusterLoader, ClassesBuiltOnAReplacedClassFollowItsSuccessor) {
    StartUp();
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        const std::vector<uint8_t> file = StoredChainFile(swapped, true);
        ASSERT_FALSE(file.empty());
        testsupport::CapturedOutput output;
        ClusterPtr cluster;
        ASSERT_EQ(Load(file, cluster), PE_NOERR) << output.take();
        PClassDescriptorDynamic* thing = StoredClassIn(*cluster, "PStoredThing");
        PClassDescriptor* child = cluster->getClassDescriptor("PStoredChild");
        PClassDescriptor* holder = cluster->getClassDescriptor("PStoredHolder");
        ASSERT_TRUE(thing && child && holder);
        EXPECT_EQ(cluster->getClassDescriptor("PStoredThing"), thing);
        EXPECT_EQ(child->m_parent, thing);
        PClassDataMember* inner = holder->findDataMember("m_inner");
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(inner->m_type, thing);
        PInstanceList* children = ListOf(*cluster, child);
        PInstanceList* holders = ListOf(*cluster, holder);
        ASSERT_TRUE(children && holders);
        PClassDataMember* count = thing->findDataMember("m_count");
        ASSERT_NE(count, nullptr);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(WordAt(count->addressIn(children->objectAtIndex(i))), 100 + i);
            EXPECT_EQ(WordAt(count->addressIn(inner->addressIn(holders->objectAtIndex(i)))), 200 + i);
        }
        cluster.reset();
    }
}

// The project's own files of classes built at load time load without a word:
// bit 0 of a member's flags says who owns its name, on either side.
TEST(ClusterLoader, TheStoredClassSamplesLoadWithoutAWarning) {
    StartUp();
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        for (const std::vector<uint8_t>& file :
             {StoredClassFile(Stored::Sound, swapped), StoredChainFile(swapped), StoredChainFile(swapped, true)}) {
            ASSERT_FALSE(file.empty());
            testsupport::CapturedOutput output;
            ClusterPtr cluster;
            EXPECT_EQ(Load(file, cluster), PE_NOERR);
            EXPECT_EQ(output.take(), "");
            cluster.reset();
        }
    }
}

// Member records of any kind, stored as objects, come alive linked nowhere
// and owning no name, whatever links and flags their bytes held.
TEST(ClusterLoader, StoredMemberRecordsDieWithoutTouchingTheirStoredLinks) {
    StartUp();
    PClassDescriptor* record = GetTypeDescriptor<PClassMember>();
    if (!record->membersRegistered()) record->registerMembers();
    record->ensureImagesBuilt();
    PClassDataMember* flags = record->findDataMember("m_flags");
    ASSERT_NE(flags, nullptr);
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        std::vector<uint64_t> storage(2 * record->m_size / 8 + 1);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(storage.data());
        std::memset(bytes, 0xA5, 2 * record->m_size);
        for (uint32_t i = 0; i < 2; ++i) {
            uint8_t* base = bytes + i * record->m_size + record->m_offsetToBaseInAllocatedBlock;
            const uint32_t owned = PCLASSMEMBER_OWNED_NAME | PCLASSMEMBER_POINTER;
            std::memcpy(flags->addressIn(base), &owned, 4);
            std::memset(record->findDataMember("m_classDescriptor")->addressIn(base), 0, 8);
        }
        PClusterWriter writer(swapped);
        writer.addInstanceList(record, bytes + record->m_offsetToBaseInAllocatedBlock, 2);
        std::vector<uint8_t> file;
        ASSERT_EQ(writer.write(file), PE_NOERR);
        testsupport::CapturedOutput output;
        ClusterPtr cluster;
        ASSERT_EQ(Load(file, cluster), PE_NOERR) << output.take();
        PInstanceList* list = ListOf(*cluster, record);
        ASSERT_NE(list, nullptr);
        for (uint32_t i = 0; i < 2; ++i) {
            auto* member = static_cast<PClassMember*>(static_cast<PBase*>(list->objectAtIndex(i)));
            EXPECT_FALSE(member->PSimpleDoubleListElement<PClassMember>::isLinked());
            EXPECT_EQ(member->m_flags, uint32_t(PCLASSMEMBER_POINTER));
            EXPECT_EQ(member->getName(), nullptr);
        }
        ASSERT_EQ(PCluster::finish(cluster.get()), PE_NOERR);
        cluster.reset();
    }
}

// ---- Untrusted input ----

// The files the truncation and corruption tests spoil.
std::vector<std::vector<uint8_t>> TortureFiles(bool swapped) {
    return {RichFile(swapped),
            ShuffledFile(swapped),
            PackFile(Pack::Same, swapped),
            PackFile(Pack::Older, swapped),
            PublisherFile(swapped ? "stage/b#Leaf" : "stage/c#Leaf", swapped),
            StoredClassFile(Stored::Sound, swapped)};
}

// Writes a word of a file in the file's byte order.
void PutWord(std::vector<uint8_t>& file, size_t at, uint32_t value, bool swapped) {
    const uint32_t word = swapped ? __builtin_bswap32(value) : value;
    std::memcpy(file.data() + at, &word, 4);
}

// Lengths at and around the start of every section, and a stride of the
// others; every length is for the fuzz target and its seed corpus.
TEST(ClusterLoader, TruncatedFilesFailCleanly) {
    testsupport::CapturedOutput output;
    for (const bool swapped : {false, true})
    for (const std::vector<uint8_t>& file : TortureFiles(swapped)) {
        ClusterPtr whole;
        ASSERT_EQ(Load(file, whole), PE_NOERR) << output.take();
        PClusterHeader header;
        std::memcpy(&header, file.data(), sizeof(header));
        if (swapped) SwapClusterHeader(header);
        const PClusterSections sections = ComputeClusterSections(header);
        std::vector<size_t> sizes = {0, 1, CLUSTER_HEADER_SIZE - 1, CLUSTER_HEADER_SIZE, file.size() - 1};
        for (uint64_t at : sections.m_offset)
            for (uint64_t size : {at - 1, at, at + 1}) sizes.push_back(size_t(size));
        for (size_t size = 0; size < file.size(); size += 37) sizes.push_back(size);
        for (const size_t size : sizes) {
            if (size >= file.size()) continue;
            // An exact-size copy, so that reading past the end is seen by the sanitizer.
            std::vector<uint8_t> cut(file.begin(), file.begin() + long(size));
            ClusterPtr cluster;
            const PResult result = Load(cut, cluster);
            // An empty block is no open stream.
            EXPECT_TRUE(result == PE_UNKNOWN_ERROR || result == PE_CORRUPT || (size == 0 && result == PE_ACCESS_DENIED))
                << size << " gave " << result;
        }
    }
}

// The counts that size memory are checked against the file before anything
// is allocated: a few bytes cannot ask for gigabytes.
TEST(ClusterLoader, CorruptCountsAndOffsetsFailCleanly) {
    testsupport::CapturedOutput output;
    // Header words: array, pointer and pointer-array fix-ups, pointer slots.
    const size_t headerCounts[] = {24, 32, 40, 44};
    // List-header words: objects, pointer slots, array, pointer and pointer-array fix-ups.
    const size_t listCounts[] = {4, 20, 24, 28, 32};
    for (const bool swapped : {false, true})
    for (const std::vector<uint8_t>& file : TortureFiles(swapped)) {
        PClusterHeader header;
        std::memcpy(&header, file.data(), sizeof(header));
        if (swapped) SwapClusterHeader(header);
        const PClusterSections sections = ComputeClusterSections(header);
        std::vector<size_t> counts(std::begin(headerCounts), std::end(headerCounts));
        for (uint32_t list = 0; list < header.m_instanceListCount; ++list)
            for (const size_t at : listCounts)
                counts.push_back(size_t(sections.m_offset[SECTION_INSTANCE_LIST_HEADERS]) +
                                 list * sizeof(PSerialization::PBinary::PInternal::PInstanceListHeader) + at);
        for (const size_t at : counts) {
            for (const uint32_t value : {0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
                std::vector<uint8_t> bad = file;
                PutWord(bad, at, value, swapped);
                ClusterPtr cluster;
                EXPECT_EQ(Load(bad, cluster), PE_CORRUPT) << "word at " << at << " set to " << value;
            }
        }

        // A sample of other words and bytes. Whatever the result, the load
        // neither overruns nor needs much memory (13 comes only where it comes
        // without a cap too), and its cluster goes cleanly.
        std::vector<std::pair<std::vector<uint8_t>, std::string>> spoilt;
        const size_t data = size_t(sections.m_offset[SECTION_INSTANCE_DATA]);
        for (size_t at = 0; at + 4 <= data; at += 4 * 7) {
            for (const uint32_t value : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
                spoilt.emplace_back(file, "word at " + std::to_string(at) + " set to " + std::to_string(value));
                PutWord(spoilt.back().first, at, value, swapped);
            }
        }
        for (size_t at = data; at < file.size(); at += 5) {
            for (const uint8_t value : {uint8_t(0), uint8_t(0x7F), uint8_t(0xFF)}) {
                spoilt.emplace_back(file, "byte at " + std::to_string(at) + " set to " + std::to_string(value));
                spoilt.back().first[at] = value;
            }
        }
        std::vector<const std::string*> refused;
        {
            testsupport::AddressSpaceCap cap(size_t(64) << 20);
            for (const auto& [bad, what] : spoilt) {
                ClusterPtr cluster;
                if (Load(bad, cluster) == PE_OUT_OF_MEMORY) refused.push_back(&what);
            }
        }
        for (const auto& [bad, what] : spoilt) {
            if (std::find(refused.begin(), refused.end(), &what) == refused.end()) continue;
            ClusterPtr cluster;
            EXPECT_EQ(Load(bad, cluster), PE_OUT_OF_MEMORY) << what;
        }
    }
}

// Values read as they lie: a bool byte other than 0 or 1, and a count kept
// beside a pointer without storage behind it (its fix-up left out), are
// refused in place and member-wise, in both byte orders; an engine array
// without storage loads empty.
enum class LoadedValueSpoil { None, BoolByte, CountWithoutValues, ArrayWithoutFixup };

std::vector<uint8_t> LoadedValueFile(LoadedValueSpoil spoil, bool swapped, bool shuffled) {
    PAllKinds object;
    Fill(object, 0);
    const float values[2] = {1.5f, 2.5f};
    const uint32_t elements[3] = {4, 5, 6};
    object.m_valueCount = 2;
    object.m_array.resize(3);
    std::memcpy(object.m_array.getData(), elements, sizeof(elements));
    if (spoil == LoadedValueSpoil::BoolByte) {
        const uint8_t two = 2;
        std::memcpy(&object.m_bool, &two, 1);
    }
    PClusterWriter writer(swapped);
    uint32_t list = 0;
    if (shuffled) {
        PAllKindsShuffled moved;
        moved.m_valueCount = object.m_valueCount;
        moved.m_array.resize(3);
        std::memcpy(moved.m_array.getData(), elements, sizeof(elements));
        std::memcpy(&moved.m_bool, &object.m_bool, 1);
        list = writer.addInstanceList(GetTypeDescriptor<PAllKindsShuffled>(), &moved, 1);
        writer.setStoredName(GetTypeDescriptor<PAllKindsShuffled>(), "PAllKinds");
    } else {
        list = writer.addInstanceList(GetTypeDescriptor<PAllKinds>(), &object, 1);
    }
    if (spoil != LoadedValueSpoil::CountWithoutValues) writer.addArray(list, 0, "m_values", values, sizeof(values), 2);
    if (spoil != LoadedValueSpoil::ArrayWithoutFixup) writer.addArray(list, 0, "m_array", elements, sizeof(elements), 3);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

TEST(ClusterLoader, BoolsOfOtherBytesAndCountsWithoutStorageAreRefused) {
    const struct {
        LoadedValueSpoil m_spoil;
        PResult m_result;
        const char* m_what;
    } cases[] = {
        {LoadedValueSpoil::None, PE_NOERR, "sound"},
        {LoadedValueSpoil::BoolByte, PE_CORRUPT, "bool byte 2"},
        {LoadedValueSpoil::CountWithoutValues, PE_CORRUPT, "count of 2 kept beside a pointer without fix-up"},
        {LoadedValueSpoil::ArrayWithoutFixup, PE_NOERR, "array of 3 without fix-up"},
    };
    testsupport::CapturedOutput output;
    for (const auto& c : cases)
        for (const bool swapped : {false, true})
            for (const bool shuffled : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.m_what << " swapped " << swapped << " shuffled " << shuffled);
                ClusterPtr cluster;
                ASSERT_EQ(Load(LoadedValueFile(c.m_spoil, swapped, shuffled), cluster), c.m_result);
                if (c.m_result != PE_NOERR) continue;
                const PAllKinds* loaded = FirstOf<PAllKinds>(*cluster);
                ASSERT_NE(loaded, nullptr);
                EXPECT_TRUE(loaded->m_bool);
                ASSERT_NE(loaded->m_values, nullptr);
                EXPECT_EQ(loaded->m_values[1], 2.5f);
                if (c.m_spoil == LoadedValueSpoil::ArrayWithoutFixup) {
                    EXPECT_EQ(loaded->m_array.getCount(), 0u);
                    EXPECT_EQ(loaded->m_array.getData(), nullptr);
                    continue;
                }
                ASSERT_EQ(loaded->m_array.getCount(), 3u);
                EXPECT_EQ(loaded->m_array.getData()[2], 6u);
            }
}

// Bools where the check finds them through its plan of the class: in the
// parent, in an embedded object, in a fixed array of embedded objects and as
// out-of-line elements; beside an engine array whose count has no storage.
struct PFlagInner : PBase {
    ZODIV_CLASS(PFlagInner);
    uint32_t m_id = 0;
    bool m_on = false;
};
struct PFlagBase : PBase {
    ZODIV_CLASS(PFlagBase);
    bool m_baseFlag = false;
};
struct PFlagged : PFlagBase {
    ZODIV_CLASS(PFlagged);
    PFlagInner m_inner;
    PFlagInner m_pair[2];
    PArray<bool> m_switches;
    PArray<uint32_t> m_values;
};
ZODIV_CONCRETE_CLASS(PFlagInner, PBase) {
    ZODIV_MEMBER(m_id);
    ZODIV_MEMBER(m_on);
}
ZODIV_CONCRETE_CLASS(PFlagBase, PBase) { ZODIV_MEMBER(m_baseFlag); }
ZODIV_CONCRETE_CLASS(PFlagged, PFlagBase) {
    ZODIV_MEMBER(m_inner);
    ZODIV_MEMBER(m_pair);
    ZODIV_MEMBER(m_switches);
    ZODIV_MEMBER(m_values);
}

enum class FlagSpoil { None, Base, Inner, Pair, Switch };

// Enough objects that an in-place load reads them in several slices; the
// spoilt one lies in a later slice. Beside them, converting a second class
// makes the whole load go member-wise.
constexpr uint32_t kFlagged = 1000, kSpoilt = 777, kUnstored = 3;

std::vector<uint8_t> FlaggedFile(FlagSpoil spoil, bool swapped, bool converting) {
    StartUp();
    for (PClassDescriptor* c : {GetTypeDescriptor<PFlagInner>(), GetTypeDescriptor<PFlagBase>(),
                                GetTypeDescriptor<PFlagged>()})
        c->ensureImagesBuilt();
    std::vector<PFlagged> objects(kFlagged);
    for (uint32_t i = 0; i < kFlagged; ++i) {
        objects[i].m_baseFlag = i % 2 == 0;
        objects[i].m_inner.m_id = i;
        objects[i].m_inner.m_on = i % 3 == 0;
        objects[i].m_pair[1].m_on = true;
    }
    EXPECT_EQ(objects[kUnstored].m_values.resize(5), PE_NOERR);  // its count is written, its storage not
    const uint8_t bad = 2;
    PFlagged& spoilt = objects[kSpoilt];
    if (spoil == FlagSpoil::Base) std::memcpy(&spoilt.m_baseFlag, &bad, 1);
    if (spoil == FlagSpoil::Inner) std::memcpy(&spoilt.m_inner.m_on, &bad, 1);
    if (spoil == FlagSpoil::Pair) std::memcpy(&spoilt.m_pair[1].m_on, &bad, 1);
    const uint8_t switches[3] = {1, 0, uint8_t(spoil == FlagSpoil::Switch ? 0x80 : 1)};
    PClusterWriter writer(swapped);
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PFlagged>(), &objects[0], kFlagged);
    EXPECT_EQ(writer.addArray(list, kSpoilt, "m_switches", switches, sizeof(switches), 3), PE_NOERR);
    PShapeOld old;
    if (converting) {
        writer.addInstanceList(GetTypeDescriptor<PShapeOld>(), &old, 1);
        writer.setStoredName(GetTypeDescriptor<PShapeOld>(), "PShape");
    }
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

TEST(ClusterLoader, ABoolOfAParentAnEmbeddedObjectOrOutOfLineElementsIsNamedWhenItIsNeither0Nor1) {
    const struct {
        FlagSpoil m_spoil;
        const char* m_member;  // named in the refusal
    } cases[] = {
        {FlagSpoil::None, nullptr},
        {FlagSpoil::Base, "'PFlagBase::m_baseFlag'"},
        {FlagSpoil::Inner, "'PFlagInner::m_on'"},
        {FlagSpoil::Pair, "'PFlagInner::m_on'"},
        {FlagSpoil::Switch, "'PFlagged::m_switches'"},
    };
    for (const auto& c : cases)
        for (const bool swapped : {false, true})
            for (const bool converting : {false, true}) {
                SCOPED_TRACE(testing::Message() << int(c.m_spoil) << " swapped " << swapped << " converting " << converting);
                const std::vector<uint8_t> file = FlaggedFile(c.m_spoil, swapped, converting);
                testsupport::CapturedOutput output;
                ClusterPtr cluster;
                const PResult result = Load(file, cluster);
                const std::string printed = output.take();
                if (c.m_member) {
                    EXPECT_EQ(result, PE_CORRUPT);
                    EXPECT_NE(printed.find(std::string(c.m_member) + " holds a bool that is neither 0 nor 1"),
                              std::string::npos)
                        << printed;
                    continue;
                }
                ASSERT_EQ(result, PE_NOERR) << printed;
                uint32_t count = 0;
                const PFlagged* loaded = FirstOf<PFlagged>(*cluster, &count);
                ASSERT_NE(loaded, nullptr);
                ASSERT_EQ(count, kFlagged);
                for (const uint32_t i : {0u, 1u, kSpoilt, kFlagged - 1}) {
                    EXPECT_EQ(loaded[i].m_baseFlag, i % 2 == 0) << i;
                    EXPECT_EQ(loaded[i].m_inner.m_id, i);
                    EXPECT_EQ(loaded[i].m_inner.m_on, i % 3 == 0) << i;
                    EXPECT_TRUE(loaded[i].m_pair[1].m_on) << i;
                    EXPECT_FALSE(loaded[i].m_pair[0].m_on) << i;
                }
                ASSERT_EQ(loaded[kSpoilt].m_switches.getCount(), 3u);
                EXPECT_TRUE(loaded[kSpoilt].m_switches[0]);
                EXPECT_FALSE(loaded[kSpoilt].m_switches[1]);
                EXPECT_TRUE(loaded[kSpoilt].m_switches[2]);
                EXPECT_EQ(loaded[kSpoilt - 1].m_switches.getCount(), 0u);
                // A count without storage loads empty.
                EXPECT_EQ(loaded[kUnstored].m_values.getCount(), 0u);
                EXPECT_EQ(loaded[kUnstored].m_values.getData(), nullptr);
            }
}

// A short array keeps one element in its own field, which is loaded as it
// lies; two or more are storage only a fix-up attaches. Without it the field
// is a stored word, never a pointer to free.
struct PShortHolder : PBase {
    ZODIV_CLASS(PShortHolder);
    PSharray<uint32_t> m_short;
};
ZODIV_CONCRETE_CLASS(PShortHolder, PBase) { ZODIV_MEMBER(m_short); }

TEST(ClusterLoader, AShortArrayOfSeveralElementsWithoutItsFixupIsRefused) {
    StartUp();
    GetTypeDescriptor<PShortHolder>()->ensureImagesBuilt();
    const uint32_t elements[2] = {7, 8};
    const struct {
        uint32_t m_count;
        bool m_fixup;
        PResult m_result;
    } cases[] = {{1, false, PE_NOERR}, {2, true, PE_NOERR}, {2, false, PE_CORRUPT}};
    for (const auto& c : cases)
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.m_count << " fix-up " << c.m_fixup << " swapped " << swapped);
            PShortHolder object;
            ASSERT_EQ(object.m_short.resize(c.m_count), PE_NOERR);
            std::memcpy(object.m_short.getData(), elements, 4 * c.m_count);
            PClusterWriter writer(swapped);
            const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PShortHolder>(), &object, 1);
            if (c.m_fixup) {
                ASSERT_EQ(writer.addArray(list, 0, "m_short", elements, sizeof(elements), 2), PE_NOERR);
            }
            std::vector<uint8_t> file;
            ASSERT_EQ(writer.write(file), PE_NOERR);
            testsupport::CapturedOutput output;
            ClusterPtr cluster;
            ASSERT_EQ(Load(file, cluster), c.m_result) << output.take();
            if (c.m_result != PE_NOERR) continue;
            const PShortHolder* loaded = FirstOf<PShortHolder>(*cluster);
            ASSERT_NE(loaded, nullptr);
            ASSERT_EQ(loaded->m_short.getCount(), c.m_count);
            for (uint32_t i = 0; i < c.m_count; ++i) EXPECT_EQ(loaded->m_short.getData()[i], elements[i]);
        }
}

// An engine array frees its element pointer whatever its count: a pointer
// left in the member (stored, or by an earlier fix-up of the same member) is
// no storage of the array's, and neither the attach nor the loaded array may
// release it.
struct PEngineHolder : PBase {
    ZODIV_CLASS(PEngineHolder);
    PArray<int32_t, 4> m_values;
    PArray<uint32_t> m_more;
};
ZODIV_CONCRETE_CLASS(PEngineHolder, PBase) {
    ZODIV_MEMBER(m_values);
    ZODIV_MEMBER(m_more);
}

TEST(ClusterLoader, AnEngineArrayNeverReleasesThePointerItsFileLeft) {
    StartUp();
    GetTypeDescriptor<PEngineHolder>()->ensureImagesBuilt();
    // What the stored members name: never heap storage of the program.
    static int32_t s_stray[4] = {1, 2, 3, 4};
    static uint32_t s_strayMore[2] = {5, 6};
    const int32_t elements[3] = {7, 8, 9};
    const uint32_t more[2] = {10, 11};
    const int32_t earlier[2] = {70, 80};
    const struct {
        uint32_t m_storedCount;  // what the file leaves in the count word
        bool m_fixup;
        bool m_twice;  // an earlier fix-up attaches other elements to the member first
    } cases[] = {{0, true, false}, {3, true, false}, {0x7FFFFFFFu, true, false}, {2, false, false},
                 {0, false, false}, {0, true, true},   {2, true, true}};
    for (const auto& c : cases)
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << "count " << c.m_storedCount << " fix-up " << c.m_fixup << " twice "
                                            << c.m_twice << " swapped " << swapped);
            PEngineHolder object;
            object.m_values.setArray(s_stray, c.m_storedCount | PARRAY_NOT_OWNED);
            object.m_more.setArray(s_strayMore, 2 | PARRAY_NOT_OWNED);
            PClusterWriter writer(swapped);
            const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PEngineHolder>(), &object, 1);
            ASSERT_EQ(writer.addArray(list, 0, "m_more", more, sizeof(more), 2), PE_NOERR);
            if (c.m_twice) {
                ASSERT_EQ(writer.addArray(list, 0, "m_values", earlier, sizeof(earlier), 2), PE_NOERR);
            }
            if (c.m_fixup) {
                ASSERT_EQ(writer.addArray(list, 0, "m_values", elements, sizeof(elements), 3), PE_NOERR);
            }
            std::vector<uint8_t> file;
            ASSERT_EQ(writer.write(file), PE_NOERR);
            testsupport::CapturedOutput output;
            ClusterPtr cluster;
            const PResult result = Load(file, cluster);
            // The loaded cluster is torn down either way: nothing of the file is freed.
            if (result != PE_NOERR) continue;
            PEngineHolder* loaded = FirstOf<PEngineHolder>(*cluster);
            ASSERT_NE(loaded, nullptr);
            EXPECT_NE(loaded->m_values.getData(), s_stray);
            if (c.m_fixup) {
                ASSERT_EQ(loaded->m_values.getCount(), 3u);
                EXPECT_FALSE(loaded->m_values.isOwned());
                for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(loaded->m_values[i], elements[i]);
            } else {
                EXPECT_TRUE(loaded->m_values.getCount() == 0 || !loaded->m_values.isOwned());
            }
            ASSERT_EQ(loaded->m_more.getCount(), 2u);
            EXPECT_EQ(loaded->m_more[0], 10u);
            EXPECT_EQ(loaded->m_more[1], 11u);
            // A later resize frees only what the array owns.
            EXPECT_EQ(loaded->m_values.resize(1), PE_NOERR);
            cluster.reset();
            object.m_values.setArray(nullptr, 0);
            object.m_more.setArray(nullptr, 0);
        }
}

// An array fix-up whose offset leaves its elements off their alignment is
// refused; the same file with the offset as written loads.
TEST(ClusterLoader, AnArrayFixupOffTheElementAlignmentIsRefused) {
    testsupport::CapturedOutput output;
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        PAllKinds object;
        Fill(object, 0);
        object.m_valueCount = 2;
        const uint32_t elements[1] = {9};
        const float values[3] = {1.0f, 2.0f, 3.0f};
        PClusterWriter writer(swapped);
        const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PAllKinds>(), &object, 1);
        // The floats follow the one element at offset 8; the last fix-up byte is that offset.
        ASSERT_EQ(writer.addArray(list, 0, "m_array", elements, sizeof(elements), 0), PE_NOERR);
        ASSERT_EQ(writer.addArray(list, 0, "m_values", values, sizeof(values), 2), PE_NOERR);
        std::vector<uint8_t> file;
        ASSERT_EQ(writer.write(file), PE_NOERR);
        PClusterHeader header;
        std::memcpy(&header, file.data(), sizeof(header));
        if (swapped) SwapClusterHeader(header);
        const PClusterSections sections = ComputeClusterSections(header);
        const size_t last = size_t(sections.m_offset[SECTION_ARRAY_FIXUPS] + sections.m_size[SECTION_ARRAY_FIXUPS]) - 1;
        ASSERT_EQ(file[last], 8u);
        ClusterPtr cluster;
        ASSERT_EQ(Load(file, cluster), PE_NOERR);
        for (const uint8_t offset : {uint8_t(9), uint8_t(10), uint8_t(11)}) {
            std::vector<uint8_t> bad = file;
            bad[last] = offset;
            EXPECT_EQ(Load(bad, cluster), PE_CORRUPT) << int(offset);
        }
    }
}

TEST(ClusterLoader, NeedsTheSerializationModule) {
    const std::vector<uint8_t> file = RichFile(false);
    PUtilitySerialization module;
    ASSERT_EQ(module.terminate(), PE_NOERR);
    ClusterPtr cluster = std::make_unique<PCluster>();
    PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    EXPECT_EQ(LoadCluster(stream, *cluster), PE_NOT_INITIALIZED);
    ASSERT_EQ(module.initialize(), PE_NOERR);
    EXPECT_EQ(LoadCluster(stream, *cluster), PE_NOERR);
}

TEST(ClusterLoader, RefusesBadHeaders) {
    const std::vector<uint8_t> file = RichFile(false);
    struct Case {
        uint32_t m_offset, m_value;
        PResult m_result;
    };
    const Case cases[] = {
        {0, 0x12345678, PE_CORRUPT},   // marker
        {12, 0x31313635, PE_CORRUPT},  // platform
        {68, 0x12345678, PE_CORRUPT},  // physics engine
        {68, CLUSTER_PHYSICS_BULLET, PE_NOERR},
        {8, 0, PE_CORRUPT},  // no namespace
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = file;
        std::memcpy(bad.data() + c.m_offset, &c.m_value, 4);
        ClusterPtr cluster;
        testsupport::CapturedOutput output;
        EXPECT_EQ(Load(bad, cluster), c.m_result) << c.m_offset;
    }
    ClusterPtr cluster = std::make_unique<PCluster>();
    PStreamReaderMemory closed(nullptr, 0);
    closed.close();
    EXPECT_EQ(LoadCluster(closed, *cluster), PE_ACCESS_DENIED);
}

TEST(ClusterLoader, ASecondInPlaceLoadIntoTheSameClusterFails) {
    const std::vector<uint8_t> file = RichFile(false);
    PLeaf leaf;
    PClusterWriter writer;
    writer.addInstanceList(GetTypeDescriptor<PLeaf>(), &leaf, 1);
    std::vector<uint8_t> plain;
    ASSERT_EQ(writer.write(plain), PE_NOERR);
    ClusterPtr cluster;
    ASSERT_EQ(Load(plain, cluster), PE_NOERR);
    PStreamReaderMemory stream(plain.data(), uint32_t(plain.size()));
    EXPECT_EQ(LoadCluster(stream, *cluster), PE_SET_ONCE);
}

}  // namespace clusterloadertest
