// Mesh part display from tables the writer makes: parts and groups hidden
// and shown by name, group and "all" for one mesh id, requests that wait for
// Apply (the last one winning), the whole instance leaving and rejoining its
// culling bounds, names compared by length, and tables that do not hold
// together refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "PartDisplay.h"
#include "PartTableWriter.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingMeshInstance.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using vor::zodiv::PartDisplay;
using zodivtools::GroupDef;
using zodivtools::PartDef;

constexpr int32_t MESH_ID = 1;

std::vector<uint8_t> SampleTable() {
    const std::vector<PartDef> parts = {
        {"hair", {{0, MESH_ID}}},
        {"weapon", {{1, MESH_ID}, {2, MESH_ID}}},
        {"body", {{-1, MESH_ID}}},
        {"shared", {{2, MESH_ID}, {0, 2}}},  // segment 0 of mesh 2 is not ours
        {"hai", {{3, MESH_ID}}},
        {"other", {{0, 2}}},
    };
    const std::vector<GroupDef> groups = {
        {"head", {"hair", "ornament"}},
        {"ornament", {"shared", "ornament"}},  // names itself: skipped
        {"arms", {"weapon", "missing"}},
    };
    return zodivtools::WritePartTable(parts, groups);
}

class PartDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        ASSERT_EQ(m_mesh.m_meshSegments.resize(4), PE_NOERR);
        ASSERT_EQ(m_set.m_materials.resize(4), PE_NOERR);
        for (uint32_t i = 0; i < 4; ++i) {
            // Segment i draws with material slot 3 - i.
            m_mesh.m_meshSegments[i].m_materialIndex = 3 - i;
            m_set.setMaterial(3 - i, &m_materials[i]);
        }
        m_instance.m_materialSet = &m_set;
        m_bounds.m_meshInstance = &m_instance;
        m_instance.m_bounds = &m_bounds;
        m_table = SampleTable();
        m_display.Init(&m_instance, MESH_ID, m_table.data(), uint32_t(m_table.size()));
    }
    void TearDown() override {
        m_display.Release();
        m_instance.m_materialSet = nullptr;
        m_instance.m_bounds = nullptr;
        TerminateEngine();
    }
    void hide(const char* name) { m_display.Hide(name, int32_t(std::strlen(name))); }
    void show(const char* name) { m_display.Show(name, int32_t(std::strlen(name))); }
    // Whether segment i still draws with its own material.
    bool drawn(uint32_t i) { return m_set.getMaterial(3 - i) == &m_materials[i]; }

    PMaterial m_materials[4] = {{nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}};
    Zodiv::PGeometry::PMesh m_mesh;
    Zodiv::PGeometry::PMaterialSet m_set;
    PMeshInstance m_instance{&m_mesh};
    PMeshInstanceBounds m_bounds;
    std::vector<uint8_t> m_table;
    PartDisplay m_display;
};

TEST_F(PartDisplayTest, InitSavesEverySegmentsMaterialAndShowsAll) {
    EXPECT_EQ(m_display.GetPartCount(), 6);
    EXPECT_EQ(m_display.GetGroupCount(), 3);
    EXPECT_EQ(m_display.GetInstanceState(), PartDisplay::SHOWN);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m_display.GetSegmentState(i), PartDisplay::SHOWN);
    for (int32_t p = 0; p < 6; ++p) EXPECT_TRUE(m_display.IsPartShown(p)) << p;
    EXPECT_EQ(m_display.FindGroup("arms", 4), 2);
    EXPECT_TRUE(m_display.HasGroup("head", 4));
    // Names match by length and bytes: a prefix or a longer name does not.
    EXPECT_FALSE(m_display.HasGroup("hea", 3));
    EXPECT_FALSE(m_display.HasGroup("heads", 5));
    EXPECT_FALSE(m_display.HasGroup("", 0));
}

TEST_F(PartDisplayTest, RequestsByNameGroupAndAllTakeEffectOnApply) {
    struct Row {
        const char* m_hide;
        bool m_drawn[4];
        bool m_linked;
    };
    // Each row from everything shown.
    const Row rows[] = {
        {"head", {false, true, false, true}, true},  // hair, and shared through ornament
        {"arms", {true, false, false, true}, true},  // weapon; "missing" names nothing
        {"all", {false, false, false, false}, false},
        {"hair", {true, true, true, true}, true},    // a part's name is not a group
        {"nothing", {true, true, true, true}, true},
    };
    for (const Row& row : rows) {
        hide(row.m_hide);
        // Nothing changes until Apply.
        for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(drawn(i)) << row.m_hide;
        m_display.Apply();
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(drawn(i), row.m_drawn[i]) << row.m_hide << " segment " << i;
        EXPECT_EQ(m_bounds.m_meshInstance == &m_instance, row.m_linked) << row.m_hide;
        show("all");
        m_display.Apply();
        for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(drawn(i)) << row.m_hide << " shown again";
        EXPECT_EQ(m_bounds.m_meshInstance, &m_instance);
    }
}

TEST_F(PartDisplayTest, TheLastRequestWinsAndPartsOfOtherMeshesAreLeftAlone) {
    m_display.HidePart(1);
    m_display.ShowPart(1);
    m_display.Apply();
    EXPECT_TRUE(drawn(1));
    EXPECT_TRUE(drawn(2));

    m_display.HidePart(5);  // only mesh 2's entry
    m_display.Apply();
    for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(drawn(i));
    EXPECT_TRUE(m_display.IsPartShown(5));

    m_display.HidePart(2);  // the whole instance
    EXPECT_FALSE(m_display.IsPartShown(2));
    m_display.Apply();
    EXPECT_EQ(m_bounds.m_meshInstance, nullptr);
    EXPECT_EQ(m_display.GetInstanceState(), PartDisplay::HIDDEN);
    EXPECT_FALSE(m_display.IsPartShown(2));
    m_display.ShowPart(2);
    m_display.Apply();
    EXPECT_EQ(m_bounds.m_meshInstance, &m_instance);

    // A part whose last entry for this mesh is hidden reads hidden.
    m_display.HidePart(3);
    m_display.Apply();
    EXPECT_FALSE(m_display.IsPartShown(3));
    EXPECT_FALSE(m_display.IsPartShown(1));  // shares segment 2
    EXPECT_TRUE(m_display.IsPartShown(0));
}

TEST_F(PartDisplayTest, TablesThatDoNotHoldTogetherAreRefused) {
    const std::vector<uint8_t> good = SampleTable();
    EXPECT_TRUE(vor::zodiv::CheckPartTable(good.data(), uint32_t(good.size())));
    struct Corruption {
        const char* m_what;
        uint32_t m_at;
        int32_t m_value;
    };
    const Corruption rows[] = {
        {"part count past the end", 4, 1000},   {"negative group count", 8, -1},
        {"parts outside", 12, 0x7FFFFFF0},      {"strings outside", 24, 0x7FFFFFF0},
        {"entry count too large", 28 + 4, 17},  {"name index out of range", 28, 99},
    };
    for (const Corruption& row : rows) {
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[row.m_at], &row.m_value, 4);
        const char* why = nullptr;
        EXPECT_FALSE(vor::zodiv::CheckPartTable(bad.data(), uint32_t(bad.size()), &why)) << row.m_what;
        EXPECT_NE(why, nullptr) << row.m_what;
    }
    for (uint32_t size = 0; size < good.size(); ++size) {
        EXPECT_FALSE(vor::zodiv::CheckPartTable(good.data(), size)) << "truncated to " << size;
    }
    // A refused table leaves the record without one: requests do nothing.
    PartDisplay display;
    display.Init(&m_instance, MESH_ID, good.data(), 20);
    display.Hide("all", 3);
    display.Apply();
    for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(drawn(i));
    EXPECT_FALSE(display.IsPartShown(0));
    EXPECT_EQ(display.FindGroup("head", 4), -1);
}

// A corrupt table whose groups all name each other: each group is expanded
// once per request, so a request ends (without the bound it would fan out
// eight ways at every level) and still reaches every part the groups name.
TEST_F(PartDisplayTest, GroupsThatNameEachOtherAreExpandedOnceAndTheRequestEnds) {
    std::vector<GroupDef> groups;
    for (int32_t g = 0; g < 8; ++g) {
        GroupDef group{"g" + std::to_string(g), {}};
        for (int32_t other = 0; other < 8; ++other) {
            if (other != g) group.m_members.push_back("g" + std::to_string(other));
        }
        group.m_members.push_back(g == 7 ? "weapon" : "missing");
        groups.push_back(group);
    }
    const std::vector<uint8_t> table = zodivtools::WritePartTable({{"hair", {{0, MESH_ID}}}, {"weapon", {{1, MESH_ID}}}}, groups);
    ASSERT_TRUE(vor::zodiv::CheckPartTable(table.data(), uint32_t(table.size())));
    PartDisplay display;
    display.Init(&m_instance, MESH_ID, table.data(), uint32_t(table.size()));
    display.Hide("g0", 2);
    display.Apply();
    EXPECT_TRUE(drawn(0));
    EXPECT_FALSE(drawn(1)) << "reached through the cycle";
    display.Show("g3", 2);
    display.Apply();
    EXPECT_TRUE(drawn(1));
    display.Release();
}

}  // namespace
