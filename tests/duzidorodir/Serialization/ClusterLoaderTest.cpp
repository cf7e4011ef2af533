// Cluster files from the tools writer load back: every member kind in both
// byte orders, in place and converting; stored classes that differ from the
// program's; references across clusters; truncated and corrupt files.
#include <gtest/gtest.h>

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
#include "ZodivClusterWriter.h"

namespace clusterloadertest {

using namespace Zodiv;
using namespace Zodiv::PSerialization;
using namespace Zodiv::PSerialization::PBinary;
using zodivtools::PClusterWriter;

struct PLeaf : PBase {
    ZODIV_CLASS(PLeaf);
    int32_t m_value = 5;
    PLeaf* m_next = nullptr;
};
ZODIV_CONCRETE_CLASS(PLeaf, PBase) {
    ZODIV_MEMBER(m_value);
    ZODIV_MEMBER(m_next);
}

static uint32_t ValueCount(const void* base);

// One member of every kind the loader handles.
struct PAllKinds : PBase {
    ZODIV_CLASS(PAllKinds);
    char m_char = 0;
    uint8_t m_u8 = 0;
    int16_t m_i16 = 0;
    uint16_t m_u16 = 0;
    int32_t m_i32 = 0;
    uint32_t m_u32 = 0;
    float m_float = 0;
    double m_double = 0;
    PQWord m_q = {0, 0};
    int64_t m_i64 = 0;
    uint64_t m_u64 = 0;
    bool m_bool = false;
    int16_t m_fixed[3] = {0, 0, 0};
    PLeaf m_embedded;
    PLeaf* m_pointer = nullptr;
    PLeaf* m_pointers[2] = {nullptr, nullptr};
    float* m_values = nullptr;
    uint32_t m_valueCount = 0;
    PArray<uint32_t> m_array;
};
static uint32_t ValueCount(const void* base) { return static_cast<const PAllKinds*>(base)->m_valueCount; }

#define ALL_KINDS_MEMBERS                                                  \
    ZODIV_MEMBER(m_char);                                                  \
    ZODIV_MEMBER(m_u8);                                                    \
    ZODIV_MEMBER(m_i16);                                                   \
    ZODIV_MEMBER(m_u16);                                                   \
    ZODIV_MEMBER(m_i32);                                                   \
    ZODIV_MEMBER(m_u32);                                                   \
    ZODIV_MEMBER(m_float);                                                 \
    ZODIV_MEMBER(m_double);                                                \
    ZODIV_MEMBER(m_q);                                                     \
    ZODIV_MEMBER(m_i64);                                                   \
    ZODIV_MEMBER(m_u64);                                                   \
    ZODIV_MEMBER(m_bool);                                                  \
    ZODIV_MEMBER(m_fixed);                                                 \
    ZODIV_MEMBER(m_embedded);                                              \
    ZODIV_MEMBER(m_pointer);                                               \
    ZODIV_MEMBER(m_pointers);                                              \
    ZODIV_DYNAMIC_ARRAY(m_values, float, 4, ValueCount, nullptr, nullptr); \
    ZODIV_MEMBER(m_valueCount);                                            \
    ZODIV_MEMBER(m_array)

ZODIV_CONCRETE_CLASS(PAllKinds, PBase) { ALL_KINDS_MEMBERS; }

// The same members in another order: written under the name "PAllKinds",
// every member has moved, so the load converts member by member.
struct PAllKindsShuffled : PBase {
    ZODIV_CLASS(PAllKindsShuffled);
    PArray<uint32_t> m_array;
    uint32_t m_valueCount = 0;
    float* m_values = nullptr;
    PLeaf* m_pointers[2] = {nullptr, nullptr};
    PLeaf* m_pointer = nullptr;
    PLeaf m_embedded;
    int16_t m_fixed[3] = {0, 0, 0};
    bool m_bool = false;
    uint64_t m_u64 = 0;
    int64_t m_i64 = 0;
    PQWord m_q = {0, 0};
    double m_double = 0;
    float m_float = 0;
    uint32_t m_u32 = 0;
    int32_t m_i32 = 0;
    uint16_t m_u16 = 0;
    int16_t m_i16 = 0;
    uint8_t m_u8 = 0;
    char m_char = 0;
};
static uint32_t ShuffledCount(const void* base) { return static_cast<const PAllKindsShuffled*>(base)->m_valueCount; }
#define ValueCount ShuffledCount
ZODIV_CONCRETE_CLASS(PAllKindsShuffled, PBase) { ALL_KINDS_MEMBERS; }
#undef ValueCount

// The program's class, and an older layout of it with an extra, a missing and a retyped member.
struct PShape : PBase {
    ZODIV_CLASS(PShape);
    uint32_t m_id = 0;
    float m_weight = 0.5f;
    int32_t m_added = 77;
};
ZODIV_CONCRETE_CLASS(PShape, PBase) {
    ZODIV_MEMBER(m_id);
    ZODIV_MEMBER(m_weight);
    ZODIV_MEMBER(m_added);
}

struct PShapeOld : PBase {
    ZODIV_CLASS(PShapeOld);
    uint32_t m_id = 0;
    int16_t m_weight = 0;
    uint32_t m_extra = 0;
};
ZODIV_CONCRETE_CLASS(PShapeOld, PBase) {
    ZODIV_MEMBER(m_id);
    ZODIV_MEMBER(m_weight);
    ZODIV_MEMBER(m_extra);
}

// A thing that points at an asset of another cluster through an import.
struct PUser : PBase {
    ZODIV_CLASS(PUser);
    PLeaf* m_asset = nullptr;
};
ZODIV_CONCRETE_CLASS(PUser, PBase) { ZODIV_MEMBER(m_asset); }

// A header class: two counts, then that many children and 32-bit values.
struct PChildThing : PBase {
    ZODIV_CLASS(PChildThing);
    int32_t m_value = 1;
    float m_weight = 0.5f;
    PLeaf* m_leaf = nullptr;
};
ZODIV_CONCRETE_CLASS(PChildThing, PBase) {
    ZODIV_MEMBER(m_value);
    ZODIV_MEMBER(m_weight);
    ZODIV_MEMBER(m_leaf);
}

// Older layouts of the child, written under the name "PChildThing".
struct PChildThingOld : PBase {
    ZODIV_CLASS(PChildThingOld);
    int32_t m_value = 1;
    float m_weight = 0.5f;
    uint64_t m_extra = 0;
    PLeaf* m_leaf = nullptr;
};
ZODIV_CONCRETE_CLASS(PChildThingOld, PBase) {
    ZODIV_MEMBER(m_value);
    ZODIV_MEMBER(m_weight);
    ZODIV_MEMBER(m_extra);
    ZODIV_MEMBER(m_leaf);
}
struct PChildThingSmall : PBase {
    ZODIV_CLASS(PChildThingSmall);
    int32_t m_value = 1;
};
ZODIV_CONCRETE_CLASS(PChildThingSmall, PBase) { ZODIV_MEMBER(m_value); }

struct PPackThing : PBase {
    ZODIV_CLASS(PPackThing);
    uint32_t m_childCount = 0;
    uint32_t m_valueCount = 0;
    PChildThing* children() { return reinterpret_cast<PChildThing*>(this + 1); }
    uint32_t* values() { return reinterpret_cast<uint32_t*>(children() + m_childCount); }
};
void VisitPackThing(void* base, PIChildClassVisitor* visitor) {
    PPackThing* pack = static_cast<PPackThing*>(base);
    visitor->visit(pack->children(), pack->m_childCount, GetTypeDescriptor<PChildThing>(), 0);
    visitor->visit(pack->values(), pack->m_valueCount, GetTypeDescriptor<uint32_t>(), 0);
}
ZODIV_HEADER_CLASS(PPackThing, PBase, VisitPackThing) {
    ZODIV_MEMBER(m_childCount);
    ZODIV_MEMBER(m_valueCount);
}

using ClusterPtr = std::unique_ptr<PCluster>;

// Engine start-up as far as loading needs it: basic types, then every class
// the files describe with its members registered.
void StartUp() {
    static const bool s_done = [] {
        RegisterBasicTypes();
        static PUtilitySerialization s_module;
        s_module.initialize();
        PType::registerType(GetTypeDescriptor<PBase>());
        GetTypeDescriptor<PBase>()->completeRegistration();
        for (PClassDescriptor* c :
             {GetTypeDescriptor<PClusterHeaderBase>(), GetTypeDescriptor<PClusterHeaderD3D11>(),
              GetTypeDescriptor<PClusterHeader>(), GetTypeDescriptor<PSerialization::PBinary::PInternal::PInstanceListHeader>(),
              GetTypeDescriptor<PLeaf>(), GetTypeDescriptor<PAllKinds>(), GetTypeDescriptor<PAllKindsShuffled>(),
              GetTypeDescriptor<PShape>(), GetTypeDescriptor<PShapeOld>(), GetTypeDescriptor<PUser>(),
              GetTypeDescriptor<PString>(), GetTypeDescriptor<PAssetReference>(),
              GetTypeDescriptor<PAssetReferenceImport>(), GetTypeDescriptor<PClusterDependencyList>(),
              GetTypeDescriptor<PChildThing>(), GetTypeDescriptor<PChildThingOld>(),
              GetTypeDescriptor<PChildThingSmall>(), GetTypeDescriptor<PPackThing>()})
            c->ensureImagesBuilt();
        // Its children are packed together when a conversion changes their size.
        GetTypeDescriptor<PPackThing>()->m_flags |= PClassDescriptor::FLAG_PACK_CHILDREN;
        return true;
    }();
    (void)s_done;
}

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

template <class T>
void Fill(T& o, int k) {
    o.m_char = char(-3 - k);
    o.m_u8 = uint8_t(200 + k);
    o.m_i16 = int16_t(-1234 - k);
    o.m_u16 = uint16_t(54321 + k);
    o.m_i32 = -123456789 - k;
    o.m_u32 = 3000000000u + k;
    o.m_float = 1.5f + k;
    o.m_double = -2.25 - k;
    o.m_q = {0x1122334455667788ull + k, 0x99AABBCCDDEEFF00ull};
    o.m_i64 = -1234567890123ll - k;
    o.m_u64 = 0xFEDCBA9876543210ull + k;
    o.m_bool = k == 0;
    o.m_fixed[0] = int16_t(1 + k);
    o.m_fixed[1] = int16_t(-2 - k);
    o.m_fixed[2] = int16_t(300 + k);
    o.m_embedded.m_value = 40 + k;
    o.m_valueCount = uint32_t(2 + k);
}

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

std::vector<uint8_t> UserFile(const char* id, PClassDescriptor* target) {
    StartUp();
    PAssetReferenceImport import;
    import.m_targetAssetType = target;
    PUser users[2];
    PClusterWriter writer;
    const uint32_t imports = writer.addInstanceList(GetTypeDescriptor<PAssetReferenceImport>(), &import, 1);
    const uint32_t userList = writer.addInstanceList(GetTypeDescriptor<PUser>(), &users[0], 2);
    writer.addArray(imports, 0, "m_id.m_buffer", id, uint32_t(std::strlen(id) + 1), uint32_t(std::strlen(id) + 1));
    writer.addUserFixupPointer(imports, 0, "m_targetAssetType", target);
    writer.addImportPointer(userList, 0, "m_asset", 0);
    writer.addImportPointer(userList, 1, "m_asset", 0);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

std::vector<uint8_t> PublisherFile(const char* id, bool swapped) {
    StartUp();
    PLeaf leaf;
    leaf.m_value = 4242;
    // A reference to write: built as raw bytes, its id and asset set by fix-ups.
    alignas(PAssetReference) uint8_t bytes[sizeof(PAssetReference)] = {};
    PClusterWriter writer(swapped);
    const uint32_t leaves = writer.addInstanceList(GetTypeDescriptor<PLeaf>(), &leaf, 1);
    const uint32_t references = writer.addInstanceList(GetTypeDescriptor<PAssetReference>(), bytes, 1);
    writer.addArray(references, 0, "m_id.m_buffer", id, uint32_t(std::strlen(id) + 1), uint32_t(std::strlen(id) + 1));
    writer.addPointer(references, 0, "m_asset", leaves, 0);
    writer.addUserFixupPointer(references, 0, "m_assetType", GetTypeDescriptor<PLeaf>());
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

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

TEST(ClusterLoader, FinishingHandsListsToAPublishedClassOfTheSameName) {
    StartUp();
    GetTypeDescriptor<PClassDescriptorDynamic>()->ensureImagesBuilt();
    // The publisher's class, registered under its name.
    ClusterPtr publisher = std::make_unique<PCluster>();
    auto* published = new PClassDescriptorDynamic(publisher.get(), "PSharedLeaf", GetTypeDescriptor<PLeaf>());
    published->completeRegistration();
    ASSERT_EQ(published->rebuildImages(nullptr), PE_NOERR);
    PBase* asset = published;
    ASSERT_NE(PAssetReference::Create("PSharedLeaf", asset, GetTypeDescriptor<PClassDescriptorDynamic>(), publisher.get()),
              nullptr);

    struct Case {
        const char* m_importedId;
        PClassDescriptor* m_target;
        bool m_shared;
    };
    const Case cases[] = {
        {"PSharedLeaf", GetTypeDescriptor<PClassDescriptor>(), true},
        {"psharedleaf", GetTypeDescriptor<PClassDescriptor>(), true},  // ids without '#' match in any case
        {"PSharedLeaf", GetTypeDescriptor<PLeaf>(), false},            // not imported as a class
        {"POtherLeaf", GetTypeDescriptor<PClassDescriptor>(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_importedId);
        ClusterPtr user = std::make_unique<PCluster>();
        auto* own = new PClassDescriptorDynamic(user.get(), "PSharedLeaf", GetTypeDescriptor<PLeaf>());
        own->completeRegistration();
        ASSERT_EQ(own->rebuildImages(nullptr), PE_NOERR);
        PInstanceList* leaves = user->allocateInstanceList(2, own, 0);
        ASSERT_NE(leaves, nullptr);
        auto* import = static_cast<PAssetReferenceImport*>(
            user->createInstances(1, GetTypeDescriptor<PAssetReferenceImport>(), 0));
        ASSERT_NE(import, nullptr);
        import->m_id.assign(c.m_importedId);
        import->m_targetAssetType = c.m_target;
        user->setState(0);
        ASSERT_EQ(PCluster::finish(user.get()), PE_NOERR);
        EXPECT_EQ(leaves->m_classDescriptor, c.m_shared ? static_cast<PClassDescriptor*>(published) : own);
        EXPECT_EQ(user->getClassDescriptor("PSharedLeaf") != nullptr, !c.m_shared);
        EXPECT_EQ(publisher->getClassDescriptor("PSharedLeaf"), published);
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

// ---- Untrusted input ----

std::vector<uint8_t> RichFile(bool swapped) {
    StartUp();
    PLeaf leaves[2];
    PAllKinds objects[2];
    Fill(objects[0], 0);
    Fill(objects[1], 1);
    const float values[2] = {1.0f, 2.0f};
    PShapeOld old;
    PClusterWriter writer(swapped);
    const uint32_t leafList = writer.addInstanceList(GetTypeDescriptor<PLeaf>(), &leaves[0], 2);
    const uint32_t kinds = writer.addInstanceList(GetTypeDescriptor<PAllKinds>(), &objects[0], 2);
    writer.addInstanceList(GetTypeDescriptor<PShapeOld>(), &old, 1);
    writer.setStoredName(GetTypeDescriptor<PShapeOld>(), "PShape");
    writer.addPointer(leafList, 0, "m_next", leafList, 1);
    writer.addPointer(kinds, 1, "m_pointers", leafList, 0, 0, 1);
    writer.addArray(kinds, 0, "m_values", values, sizeof(values), 2);
    writer.addArray(kinds, 1, "m_array", values, sizeof(values), 2);
    writer.setIndexData("\1\2\3\4", 4);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

// ---- Header classes ----

enum class Pack { Same, Older, Grown };

// One pack of two children and four values, a pointer from the second child
// to a leaf, and (same layout) a pointer at a raw offset among the values.
template <class Child>
std::vector<uint8_t> PackFileOf(bool swapped, const char* storedChildName) {
    StartUp();
    PLeaf leaves[2];
    leaves[0].m_value = 1;
    leaves[1].m_value = 2;
    PPackThing pack;
    pack.m_childCount = 2;
    pack.m_valueCount = 4;
    std::vector<uint8_t> trailing(2 * sizeof(Child) + 4 * sizeof(uint32_t));
    Child children[2];
    children[0].m_value = 10;
    children[1].m_value = 20;
    if constexpr (sizeof(Child) > 4) {
        children[0].m_weight = 1.5f;
        children[1].m_weight = 2.5f;
        children[0].m_leaf = reinterpret_cast<PLeaf*>(uintptr_t(0x1234));  // never trusted
    }
    std::memcpy(trailing.data(), children, sizeof(children));
    const uint32_t values[4] = {11, 22, 33, 44};
    std::memcpy(trailing.data() + sizeof(children), values, sizeof(values));

    PClusterWriter writer(swapped);
    const uint32_t leafList = writer.addInstanceList(GetTypeDescriptor<PLeaf>(), &leaves[0], 2);
    const uint32_t packList = writer.addInstanceList(GetTypeDescriptor<PPackThing>(), &pack, 1);
    writer.setHeaderChildren(packList, trailing.data(), uint32_t(trailing.size()),
                             {{GetTypeDescriptor<Child>(), 0, 2}, {GetTypeDescriptor<uint32_t>(), 0, 4}});
    if (storedChildName) writer.setStoredName(GetTypeDescriptor<Child>(), storedChildName);
    if constexpr (sizeof(Child) > 4) {
        const uint32_t leafAt = uint32_t(reinterpret_cast<uint8_t*>(&children[1].m_leaf) - reinterpret_cast<uint8_t*>(&children[0]));
        writer.addPointerAtOffset(packList, 0, uint32_t(sizeof(PPackThing)) + leafAt, leafList, 1);
    }
    if (!storedChildName) writer.addPointerAtOffset(packList, 0, uint32_t(sizeof(PPackThing) + sizeof(children)), leafList, 0);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

std::vector<uint8_t> PackFile(Pack kind, bool swapped) {
    switch (kind) {
        case Pack::Same: return PackFileOf<PChildThing>(swapped, nullptr);
        case Pack::Older: return PackFileOf<PChildThingOld>(swapped, "PChildThing");
        case Pack::Grown: return PackFileOf<PChildThingSmall>(swapped, "PChildThing");
    }
    return {};
}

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

// How a stored class is spoilt.
enum class Stored { Sound, NoName, OwnSuper, TwinMembers, StrayMember };

// A class of the writing program that this one lacks: its objects, and the
// class itself as a PClassDescriptorDynamic with its two members.
std::vector<uint8_t> StoredClassFile(Stored spoilt, bool swapped = false) {
    StartUp();
    PCluster writerSide;  // the class is never registered where the reader could find it
    auto* thing = new PClassDescriptorDynamic(&writerSide, "PStoredThing", GetTypeDescriptor<PLeaf>());
    CreateDynamicDataMember(thing, "m_count", GetTypeDescriptor<uint32_t>(), 0, nullptr);
    CreateDynamicDataMember(thing, "m_scale", GetTypeDescriptor<float>(), 0, nullptr);
    const uint32_t size = thing->m_size;
    // A default the reader's class keeps.
    std::memcpy(thing->findDataMember("m_count")->addressIn(thing->m_defaultBuffer), "\x07\0\0\0", 4);

    std::vector<uint64_t> storage(size / 4 + 1);
    uint8_t* objects = reinterpret_cast<uint8_t*>(storage.data());
    for (uint32_t i = 0; i < 2; ++i) {
        uint8_t* object = objects + i * size;
        std::memcpy(object, thing->getDefaultImage(), size);
        reinterpret_cast<PLeaf*>(object)->m_value = int32_t(10 + i);
        const uint32_t count = 100 + i;
        const float scale = 0.5f * float(i + 1);
        std::memcpy(thing->findDataMember("m_count")->addressIn(object), &count, 4);
        std::memcpy(thing->findDataMember("m_scale")->addressIn(object), &scale, 4);
    }

    PClassDescriptor* classRecord = GetTypeDescriptor<PClassDescriptorDynamic>();
    PClassDescriptor* memberRecord = GetTypeDescriptor<PClassDataMemberDynamic>();
    alignas(16) uint8_t classBytes[sizeof(PClassDescriptorDynamic)] = {};
    alignas(16) uint8_t memberBytes[2][sizeof(PClassDataMemberDynamic)] = {};
    PClusterWriter writer(swapped);
    const uint32_t classes =
        writer.addInstanceList(classRecord, classBytes + classRecord->m_offsetToBaseInAllocatedBlock, 1);
    if (spoilt != Stored::NoName) writer.addArray(classes, 0, "m_nameAsString.m_buffer", "PStoredThing", 13, 13);
    if (spoilt == Stored::OwnSuper) writer.addPointer(classes, 0, "m_parent", classes, 0);
    else writer.addUserFixupPointer(classes, 0, "m_parent", GetTypeDescriptor<PLeaf>());
    const uint32_t members =
        writer.addInstanceList(memberRecord, memberBytes[0] + memberRecord->m_offsetToBaseInAllocatedBlock, 2);
    const char* names[2] = {"m_count", spoilt == Stored::TwinMembers ? "m_count" : "m_scale"};
    PType* types[2] = {GetTypeDescriptor<uint32_t>(), GetTypeDescriptor<float>()};
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t length = uint32_t(std::strlen(names[k]) + 1);
        writer.addArray(members, k, "m_nameAsString.m_buffer", names[k], length, length);
        writer.addUserFixupPointer(members, k, "m_type", types[k]);
        if (spoilt != Stored::StrayMember || k == 0) writer.addPointer(members, k, "m_classDescriptor", classes, 0);
    }
    writer.addInstanceList(thing, objects + thing->m_offsetToBaseInAllocatedBlock, 2);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    delete thing;
    return file;
}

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

// The files whose every byte the truncation and corruption tests try.
std::vector<std::vector<uint8_t>> TortureFiles(bool swapped) {
    return {RichFile(swapped), PackFile(Pack::Same, swapped), PackFile(Pack::Older, swapped),
            PublisherFile(swapped ? "stage/b#Leaf" : "stage/c#Leaf", swapped), StoredClassFile(Stored::Sound, swapped)};
}

TEST(ClusterLoader, EveryTruncationFailsCleanly) {
    testsupport::CapturedOutput output;
    for (const bool swapped : {false, true})
    for (const std::vector<uint8_t>& file : TortureFiles(swapped)) {
        ClusterPtr whole;
        ASSERT_EQ(Load(file, whole), PE_NOERR) << output.take();
        for (size_t size = 0; size < file.size(); ++size) {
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

TEST(ClusterLoader, CorruptCountsAndOffsetsFailCleanly) {
    testsupport::CapturedOutput output;
    const uint32_t values[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 0x10000};
    for (const bool swapped : {false, true})
    for (const std::vector<uint8_t>& file : TortureFiles(swapped)) {
        PClusterHeader header;
        std::memcpy(&header, file.data(), sizeof(header));
        if (swapped) SwapClusterHeader(header);
        const PClusterSections sections = ComputeClusterSections(header);
        // Every word of the header, the packed namespace's tables and the list headers.
        const size_t end = size_t(sections.m_offset[SECTION_INSTANCE_DATA]);
        for (size_t at = 0; at + 4 <= end; at += 4) {
            for (uint32_t value : values) {
                std::vector<uint8_t> bad = file;
                uint32_t word = swapped ? __builtin_bswap32(value) : value;
                std::memcpy(bad.data() + at, &word, 4);
                ClusterPtr cluster;
                Load(bad, cluster);  // any result; no overrun, no leak
            }
        }
        // Every byte of the fix-up sections and after.
        for (size_t at = size_t(sections.m_offset[SECTION_INSTANCE_DATA]); at < file.size(); ++at) {
            for (uint8_t value : {uint8_t(0), uint8_t(0x7F), uint8_t(0xFF)}) {
                std::vector<uint8_t> bad = file;
                bad[at] = value;
                ClusterPtr cluster;
                Load(bad, cluster);
            }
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
