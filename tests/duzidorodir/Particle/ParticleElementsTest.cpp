// State-object blocks, process headers, element configuration lists and the
// named-type registries.
#include <cstring>
#include <vector>

#include "ParticleTestSupport.h"
#include "Particle/ZodivParticleElements.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassChildVisitor.h"

namespace particletest {

using namespace Zodiv;
using namespace Zodiv::PParticle;

// Eight bytes fill half of a 16-byte step, so whatever follows an Eight in a block starts after 8
// bytes of padding.
struct Eight : PBase {
    ZODIV_CLASS(Eight);
    // The non-zero initial value lets a test tell a constructed object from memory that was merely
    // zeroed.
    uint64_t m_value = 0x1111;
};
// At 48 bytes this is exactly three 16-byte steps, so the next object follows without padding.
struct FortyEight : PBase {
    ZODIV_CLASS(FortyEight);
    uint64_t m_values[6] = {1, 2, 3, 4, 5, 6};
};
// Its 20 bytes spill into a second 16-byte step, so as the last object it forces padding before
// the entries.
struct Twenty : PBase {
    ZODIV_CLASS(Twenty);
    uint32_t m_values[5] = {7, 7, 7, 7, 7};
};
// Not a PBase: given room, never constructed.
struct Plain {
    ZODIV_CLASS(Plain);
    // A block that did run the initializer would show 0xABCD here, which is why the tests look for
    // 0.
    uint32_t m_value = 0xABCD;
};

// Objects that may own storage: a name, a list, a name held by value.
struct Named : PBase {
    ZODIV_CLASS(Named);
    PString m_name;
};
struct Listed : PBase {
    ZODIV_CLASS(Listed);
    PArray<uint32_t> m_values;
};
// The string sits one level down, inside m_inner, so a check that looked only at direct PString or
// PArray members would miss this class.
struct HoldsNamed : PBase {
    ZODIV_CLASS(HoldsNamed);
    uint32_t m_count = 0;
    Named m_inner;
};

ZODIV_CONCRETE_CLASS(Eight, PBase) { ZODIV_MEMBER(m_value); }
ZODIV_CONCRETE_CLASS(Named, PBase) { ZODIV_MEMBER(m_name); }
ZODIV_CONCRETE_CLASS(Listed, PBase) { ZODIV_MEMBER(m_values); }
ZODIV_CONCRETE_CLASS(HoldsNamed, PBase) {
    ZODIV_MEMBER(m_count);
    ZODIV_MEMBER(m_inner);
}
ZODIV_CONCRETE_CLASS(FortyEight, PBase) { ZODIV_MEMBER(m_values); }
ZODIV_CONCRETE_CLASS(Twenty, PBase) { ZODIV_MEMBER(m_values); }
ZODIV_WRAPPED_CLASS(Plain) { ZODIV_MEMBER(m_value); }

// An empty list is valid input and gives an empty array, which the no-classes test relies on.
PArray<PClassDescriptor*, 8> Classes(std::initializer_list<PClassDescriptor*> list) {
    PArray<PClassDescriptor*, 8> classes;
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and can't
    // be used in a function that returns an array.
    EXPECT_EQ(classes.resize(uint32_t(list.size())), PE_NOERR);
    uint32_t i = 0;
    for (PClassDescriptor* c : list) classes[i++] = c;
    return classes;
}

class StateObjects : public EngineTest {};

TEST_F(StateObjects, ObjectsSitOnSixteenByteStepsBehindTheHeaderWithTheEntriesLast) {
    // The offsets expected below are worked out from these three sizes, so a change in any of them
    // stops the test here instead of showing up as a layout error.
    ASSERT_EQ(GetTypeDescriptor<Eight>()->m_size, 8u);
    ASSERT_EQ(GetTypeDescriptor<FortyEight>()->m_size, 48u);
    ASSERT_EQ(GetTypeDescriptor<Twenty>()->m_size, 20u);
    const auto classes = Classes({GetTypeDescriptor<Eight>(), GetTypeDescriptor<FortyEight>(), GetTypeDescriptor<Twenty>()});
    // A null cluster gives a standalone block that the caller must hand to Free. With a cluster,
    // the block is reached through the cluster's instance list and isn't freed by hand.
    for (const bool inCluster : {false, true}) {
        PCluster cluster;
        PStateObjects* block = PStateObjects::Create(inCluster ? &cluster : nullptr, classes);
        ASSERT_NE(block, nullptr);
        const uint8_t* base = reinterpret_cast<const uint8_t*>(block);
        EXPECT_EQ(uintptr_t(base) % (inCluster ? 16 : 32), 0u);
        ASSERT_EQ(block->getObjectCount(), 3u);
        // The header takes 32 bytes, so Eight starts at 32. It ends at 40, rounded up to 48 for
        // FortyEight, which ends at 96, where Twenty starts.
        const uint32_t offsets[] = {32, 48, 96};
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(block->m_objectTypes[i].m_offset, offsets[i]) << i;
            EXPECT_EQ(block->getObjectType(i), classes[i]) << i;
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(block->getObjectAsBase(i)), base + offsets[i]) << i;
        }
        // Twenty ends at 116, rounded up to 128. Less the 32-byte header that leaves 96, so the
        // figure includes padding but not the entries.
        EXPECT_EQ(block->m_additionalSize, 96u);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(block->m_objectTypes.getData()), base + 128);
        // The array points into the block's own memory. If it counted as owned, destroying it
        // would free an address that was never allocated by itself.
        EXPECT_FALSE(block->m_objectTypes.isOwned());
        // Constructed in place.
        EXPECT_EQ(static_cast<Eight*>(block->getObjectAsBase(0))->m_value, 0x1111u);
        EXPECT_EQ(static_cast<FortyEight*>(block->getObjectAsBase(1))->m_values[5], 6u);
        EXPECT_EQ(static_cast<Twenty*>(block->getObjectAsBase(2))->m_values[4], 7u);
        if (inCluster) {
            PInstanceList* list = cluster.firstInstanceList();
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->m_firstObject, block);
            // The objects end at 128 and three entries of 16 bytes follow, which gives 176 in all.
            EXPECT_EQ(sizeof(PStateObjects) + list->m_extraBytes, 176u);
        } else {
            PStateObjects::Free(block);
        }
    }
}

TEST_F(StateObjects, NoClassesGiveNoBlockAndAClassOutsidePBaseStaysZero) {
    PCluster cluster;
    EXPECT_EQ(PStateObjects::Create(&cluster, Classes({})), nullptr);
    // The refusal must come before the cluster is touched, so no empty instance list is left
    // behind.
    EXPECT_EQ(cluster.firstInstanceList(), nullptr);
    EXPECT_EQ(PStateObjects::Create(nullptr, Classes({})), nullptr);
    PStateObjects* block = PStateObjects::Create(nullptr, Classes({GetTypeDescriptor<Plain>(), GetTypeDescriptor<Eight>()}));
    ASSERT_NE(block, nullptr);
    // Plain still gets its room although it is never constructed: 4 bytes from 32, rounded up to
    // 48 for Eight.
    EXPECT_EQ(block->m_objectTypes[1].m_offset, 48u);
    // Plain has no PBase base, so a static_cast wouldn't compile. Reading 0 rather than 0xABCD
    // shows that the room was zeroed and no constructor ran.
    EXPECT_EQ(reinterpret_cast<Plain*>(block->getObjectAsBase(0))->m_value, 0u);
    EXPECT_EQ(static_cast<Eight*>(block->getObjectAsBase(1))->m_value, 0x1111u);
    PStateObjects::Free(block);
}

// Eight at 32, FortyEight at 48, 96 bytes of objects: each way of breaking
// an entry is refused once loaded; the block built in place is not.
TEST_F(StateObjects, LoadedEntriesMustLeadToTheirObjectsInOrder) {
    const auto classes = Classes({GetTypeDescriptor<Eight>(), GetTypeDescriptor<FortyEight>()});
    // The objects occupy bytes 32 to 96 of the block. FortyEight moved to 64 would end at 112,
    // past that limit; at 32 it would overlap Eight; and 16 still lies within the 32-byte header.
    const struct Case {
        const char* what;
        uint32_t entry;
        uint32_t offset;  // 0 keeps it
        bool noClass;
        PResult expected;
    } cases[] = {
        {"as built", 0, 0, false, PE_NOERR},
        {"offset past the objects", 1, 0x10000, false, PE_CORRUPT},
        {"object running past the objects", 1, 64, false, PE_CORRUPT},
        {"offset inside the header", 0, 16, false, PE_CORRUPT},
        {"before the object ahead of it", 1, 32, false, PE_CORRUPT},
        {"off the 16-byte steps", 1, 52, false, PE_CORRUPT},
        {"no class", 1, 0, true, PE_CORRUPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own cluster and block, so a broken entry can't carry over into the
        // next case.
        PCluster cluster;
        PStateObjects* block = PStateObjects::Create(&cluster, classes);
        ASSERT_NE(block, nullptr);
        if (c.offset) block->m_objectTypes[c.entry].m_offset = c.offset;
        if (c.noClass) block->m_objectTypes[c.entry].m_type = nullptr;
        // AfterLoad takes the instance list, not the block, and reports a bad entry through its
        // result.
        EXPECT_EQ(PStateObjects::AfterLoad(cluster.firstInstanceList()), c.expected);
    }
    // Entries that are not behind the objects are not the block's.
    PCluster cluster;
    PStateObjects* block = PStateObjects::Create(&cluster, classes);
    ASSERT_NE(block, nullptr);
    // The copies hold correct offsets and classes, so the refusal can only come from where the
    // array lies.
    PStateObjectEntry elsewhere[2] = {block->m_objectTypes[0], block->m_objectTypes[1]};
    PStateObjectEntry* own = block->m_objectTypes.getData();
    // Count and ownership flag share one argument. Without the flag the array would claim memory
    // that lives on the stack.
    block->m_objectTypes.setArray(elsewhere, 2 | PARRAY_NOT_OWNED);
    EXPECT_EQ(PStateObjects::AfterLoad(cluster.firstInstanceList()), PE_CORRUPT);
    // The local array is destroyed before the cluster, so the block gets its own entries back
    // while both still exist.
    block->m_objectTypes.setArray(own, 2 | PARRAY_NOT_OWNED);
}

TEST_F(StateObjects, AClonedBlockCopiesTheObjectsAndSharesNothing) {
    const auto classes = Classes({GetTypeDescriptor<Eight>(), GetTypeDescriptor<Twenty>()});
    PStateObjects* source = PStateObjects::Create(nullptr, classes);
    ASSERT_NE(source, nullptr);
    // Both values differ from what the constructors set, so a clone that only constructed fresh
    // objects would fail the checks below.
    static_cast<Eight*>(source->getObjectAsBase(0))->m_value = 42;
    static_cast<Twenty*>(source->getObjectAsBase(1))->m_values[2] = 9;
    for (const bool inCluster : {false, true}) {
        PCluster cluster;
        PStateObjects* copy = source->clone(inCluster ? &cluster : nullptr);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->getObjectCount(), 2u);
        // The entry pointer has to be set anew for the clone. Copied as it stands, it would still
        // lead into the source block.
        EXPECT_NE(copy->m_objectTypes.getData(), source->m_objectTypes.getData());
        EXPECT_EQ(copy->getObjectType(1), GetTypeDescriptor<Twenty>());
        auto* eight = static_cast<Eight*>(copy->getObjectAsBase(0));
        EXPECT_EQ(eight->m_value, 42u);
        EXPECT_EQ(static_cast<Twenty*>(copy->getObjectAsBase(1))->m_values[2], 9u);
        // Writing 7 to the clone and still reading 42 from the source proves that the object bytes
        // are separate.
        eight->m_value = 7;
        EXPECT_EQ(static_cast<Eight*>(source->getObjectAsBase(0))->m_value, 42u);
        if (!inCluster) PStateObjects::Free(copy);
    }
    PStateObjects::Free(source);
}

// A clone copies object bytes: storage an object owns (a name a script
// wrote through getObjectAsBase, a list) would be shared by the clone and its
// source, and freed by both. Blocks take no class whose objects may own
// storage, whether built or loaded; plain classes beside them change nothing.
TEST_F(StateObjects, ClassesWhoseObjectsMayOwnStorageMakeNoBlock) {
    for (PClassDescriptor* c : {GetTypeDescriptor<Named>(), GetTypeDescriptor<Listed>(),
                                GetTypeDescriptor<HoldsNamed>()}) {
        SCOPED_TRACE(c->m_name);
        // Eight alone would be accepted, so this shows that one storage-owning class is enough to
        // refuse the whole list.
        PStateObjects* block = PStateObjects::Create(nullptr, Classes({GetTypeDescriptor<Eight>(), c}));
        EXPECT_EQ(block, nullptr);
        // The expected path ends here. The steps below run only if a block was built after all,
        // since EXPECT_EQ doesn't stop the test.
        if (block == nullptr) continue;
        // What such a block came to: a named object cloned, then both freed.
        if (c == GetTypeDescriptor<Named>()) {
            ASSERT_EQ(static_cast<Named*>(block->getObjectAsBase(1))->m_name.assign("written by a script"), PE_NOERR);
        }
        PStateObjects* copy = block->clone(nullptr);
        PStateObjects::Free(copy);
        PStateObjects::Free(block);
    }

    PCluster cluster;
    PStateObjects* block = PStateObjects::Create(&cluster, Classes({GetTypeDescriptor<Eight>()}));
    ASSERT_NE(block, nullptr);
    // The untouched block must pass first, so that the later refusal can be put down to the
    // swapped class alone.
    EXPECT_EQ(PStateObjects::AfterLoad(cluster.firstInstanceList()), PE_NOERR);
    // With equal sizes the swap leaves every offset and bound valid, and only the storage rule can
    // refuse the block.
    ASSERT_EQ(GetTypeDescriptor<Named>()->m_size, GetTypeDescriptor<Eight>()->m_size);
    block->m_objectTypes[0].m_type = GetTypeDescriptor<Named>();
    // Must exist before AfterLoad runs, since the message checked below is read from it.
    CapturedOutput output;
    EXPECT_EQ(PStateObjects::AfterLoad(cluster.firstInstanceList()), PE_CORRUPT);
    EXPECT_NE(output.m_text.find("State objects 0 refused: the class 'Named' of entry 0 holds strings or arrays"),
              std::string::npos)
        << output.m_text;
    // The bytes hold an Eight, not a PString, so the entry must name Eight again before the
    // cluster goes away.
    block->m_objectTypes[0].m_type = GetTypeDescriptor<Eight>();
}

// Records where the child walk hands over which run.
struct Recorder : PIChildClassVisitor {
    Recorder() : PIChildClassVisitor(nullptr) {}
    // Stores each run in the order it arrives and doesn't descend into it, so only the header's
    // direct children are recorded. The unnamed last argument is ignored.
    void visit(void* children, uint32_t count, PType* type, uint32_t) override {
        m_runs.push_back({children, count, type});
    }
    struct Run {
        void* at;
        uint32_t count;
        PType* type;
    };
    std::vector<Run> m_runs;
};

TEST_F(StateObjects, ProcessHeaderRecordsFollowTheHeaderUpdatesFirst) {
    // Every operation takes 32 bytes. With 2 updates and 1 emission, emissions start at 32 + 2 *
    // 32 = 96 and the total is 32 + 3 * 32 = 128. Without updates, emissions move up to 32.
    const struct {
        uint8_t updates, emissions;
        uint32_t total, emissionAt;
    } cases[] = {{2, 1, 128, 96}, {0, 3, 128, 32}, {1, 0, 64, 64}, {0, 0, 32, 32}};
    for (const auto& c : cases) {
        // Room for eight 32-byte pieces, twice what the largest case needs. The header is built in
        // place here and its operations are simply the zeroed bytes behind it.
        alignas(16) uint8_t bytes[32 * 8] = {};
        auto* header = new (bytes) PParticleProcessHeader();
        header->m_updateOperationCount = c.updates;
        header->m_emissionOperationCount = c.emissions;
        EXPECT_EQ(header->getTotalSize(), c.total);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(header->updateOperations()), bytes + 32);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(header->emissionOperations()), bytes + c.emissionAt);
        Recorder recorder;
        GetTypeDescriptor<PParticleProcessHeader>()->visitChildren(header, &recorder);
        std::vector<Recorder::Run> expected;
        // A run with a count of zero isn't visited at all, so the {0, 0} case expects no runs,
        // although emissionOperations() still returns an address.
        if (c.updates) expected.push_back({bytes + 32, c.updates, GetTypeDescriptor<PParticleProcessUpdateOperation>()});
        if (c.emissions)
            expected.push_back({bytes + c.emissionAt, c.emissions, GetTypeDescriptor<PParticleProcessEmissionOperation>()});
        ASSERT_EQ(recorder.m_runs.size(), expected.size()) << int(c.updates) << " " << int(c.emissions);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(recorder.m_runs[i].at, expected[i].at);
            EXPECT_EQ(recorder.m_runs[i].count, expected[i].count);
            EXPECT_EQ(recorder.m_runs[i].type, expected[i].type);
        }
    }
    EXPECT_EQ(sizeof(PParticleProcessHeader), 32u);
    EXPECT_EQ(offsetof(PParticleProcessHeader, m_updateStateSize), 16u);
    EXPECT_EQ(offsetof(PParticleProcessHeader, m_capacity), 24u);
    EXPECT_EQ(offsetof(PParticleProcessHeader, m_offsetToParticleState), 28u);
    EXPECT_EQ(offsetof(PParticleProcessUpdateOperation, m_elfSize), 16u);
    EXPECT_EQ(offsetof(PParticleProcessUpdateOperation, m_stateOffset), 20u);
    EXPECT_EQ(offsetof(PParticleProcessUpdateOperation, m_offsets), 24u);
}

TEST_F(StateObjects, ConfigurationListsAnswerTheFirstEntryOfAType) {
    PParticleElementConfigs configs;
    uint32_t offset = 77;
    EXPECT_EQ(configs.getOffset(&g_particleElementSize, &offset), PE_NOT_FOUND);
    ASSERT_EQ(configs.m_configs.resize(3), PE_NOERR);
    // This entry's offset isn't set below, so the whole entry is reset first. Its different type
    // makes the search pass over a non-match.
    configs.m_configs[0] = {};
    configs.m_configs[0].m_type = &g_particleElementPositionVelocityLifetime;
    configs.m_configs[1].m_type = &g_particleElementSize;
    configs.m_configs[1].m_offset = 48;
    configs.m_configs[2].m_type = &g_particleElementSize;
    // A second entry of the same type: the lookup must stop at the first one and answer 48, not
    // 64.
    configs.m_configs[2].m_offset = 64;
    EXPECT_EQ(configs.getOffset(&g_particleElementSize, &offset), PE_NOERR);
    EXPECT_EQ(offset, 48u);
    // Set back to a marker value, so the last check can show that a failed lookup leaves the
    // output untouched.
    offset = 77;
    EXPECT_EQ(configs.getOffset(&g_particleElementColor, &offset), PE_NOT_FOUND);
    EXPECT_EQ(offset, 77u);
}

TEST_F(StateObjects, TheSevenElementTypesHaveTheirSizesAndTheRegistriesStartEmpty) {
    const struct {
        const char* name;
        uint32_t size;
    } table[] = {{"PositionVelocityLifetime", 48}, {"Size", 16},     {"Color", 16},
                 {"Orientation2D", 16},            {"Orientation3D", 32}, {"TexCoords", 16},
                 {"EnvelopeInterpolators", 16}};
    PParticleElementType* const* types = GetParticleElementTypes();
    // Types and table rows are paired by index, so a new or reordered element type needs the same
    // change in the table.
    for (uint32_t i = 0; i < PARTICLE_ELEMENT_TYPE_COUNT; ++i) {
        EXPECT_STREQ(types[i]->getName(), table[i].name);
        EXPECT_EQ(types[i]->getSize(), table[i].size) << table[i].name;
        EXPECT_EQ(types[i]->getAlignment(), 16u) << table[i].name;
        // The type objects already exist at this point, yet none can be found by name: creating
        // one doesn't register it.
        EXPECT_EQ(PParticleElementType::FindObject(table[i].name), nullptr) << table[i].name;
    }
    EXPECT_EQ(PParticleEmissionType::FindObject(nullptr), nullptr);
    PParticleElementType base("Base");
    EXPECT_EQ(base.getSize(), 0u);
    EXPECT_EQ(base.getAlignment(), 1u);
    // Registered by whoever needs them; found by exact name, listed newest first.
    ASSERT_EQ(PParticleElementType::RegisterObject(types[0]), PE_NOERR);
    ASSERT_EQ(PParticleElementType::RegisterObject(types[1]), PE_NOERR);
    EXPECT_EQ(PParticleElementType::FindObject("Size"), types[1]);
    EXPECT_EQ(PParticleElementType::FindObject("size"), nullptr);
    PArray<void*> all;
    ASSERT_EQ(GetTypeDescriptor<PParticleElementType>()->getAllObjects(all), PE_NOERR);
    ASSERT_EQ(all.getCount(), 2u);
    EXPECT_EQ(all[0], types[1]);
    EXPECT_EQ(all[1], types[0]);
    // Registrations outlive the test body, so both are taken back; otherwise a repeat run in the
    // same process would fail the empty-registry checks above.
    PParticleElementType::UnregisterObject(types[0]);
    PParticleElementType::UnregisterObject(types[1]);
}

}  // namespace particletest
