// A placement's data: the "enm" and "ev" blobs from the writer's text form,
// what they refuse, the placement's package and rows, and the rules the
// records carry (variable ids, zones, event conditions, fence ends).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "PackageWriter.h"
#include "PlacementData.h"
#include "PlacementState.h"
#include "PlacementWriter.h"
#include "TestSupport.h"
#include "win32/Win32Crt.h"

namespace {

using placementtools::PlacementSource;

// A line that fails to parse is reported with the parser's error but doesn't stop the test,
// because EXPECT is not fatal. The callers index m_events and m_groups straight away, so text
// passed here has to be valid or they read past the end of those lists.
PlacementSource PlacementFromText(const std::string& text) {
    PlacementSource source;
    std::string error;
    EXPECT_TRUE(placementtools::ParsePlacementText(text, &source, &error)) << error;
    return source;
}

// Writes both blobs and loads them, groups and fences first. The && stops at the first failure, so
// events are not loaded when the enm half is refused. Both vectors die on return, so the records
// the tests read afterwards must not point into them.
bool LoadBoth(CPlacementData& data, const PlacementSource& source) {
    const std::vector<uint8_t> enm = placementtools::WriteEnmBlob(source);
    const std::vector<uint8_t> ev = placementtools::WriteEvBlob(source);
    return data.LoadEnm(enm.data(), uint32_t(enm.size()), "test") && data.LoadEv(ev.data(), uint32_t(ev.size()), "test");
}

// Sends the writer's sample through both blobs and back. The fence is the third group record,
// after the two enemy groups with cast ids 10 and 11, and the corruption test below relies on that
// order for its offsets.
TEST(PlacementData, TheSamplePlacementReadsBackRecordForRecord) {
    const PlacementSource source = placementtools::MakeSamplePlacement();
    ASSERT_EQ(source.m_groups.size(), 3u);
    CPlacementData data;
    ASSERT_TRUE(LoadBoth(data, source));
    EXPECT_EQ(data.GetGroupCount(), 3);
    EXPECT_EQ(data.GetFencePointCount(), 3);
    EXPECT_EQ(data.GetEventCount(), 6);

    const EnemyPlaceRecord* box = data.FindGroupByCastId(10);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_groupType, 1);
    EXPECT_FLOAT_EQ(box->m_rotation, 0.5f);
    EXPECT_EQ(box->m_members[1].m_enemyId, 103);
    EXPECT_EQ(box->m_members[0].m_count, 3);
    EXPECT_EQ(box->m_members[2].m_enemyId, 0) << "empty slots";
    const EnemyPlaceRecord* boss = data.FindGroupByCastId(11);
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->m_demoRequest, 1);
    EXPECT_EQ(boss->m_demoOrResultMode, 35);
    const EnemyPlaceRecord* fence = data.FindGroupByCastId(20);
    ASSERT_NE(fence, nullptr);
    EXPECT_TRUE(IsFenceType(fence->m_groupType));
    EXPECT_EQ(fence->m_fencePointCount, 3u);
    // The pointer is to the fence's own first point, so indices 0 to 2 are valid for its count of
    // 3. A record that is no fence gives null, which callers have to check before indexing.
    const FencePointRecord* points = data.GetFencePoints(*fence);
    ASSERT_NE(points, nullptr);
    EXPECT_FLOAT_EQ(points[1].m_x, 800.0f);
    EXPECT_EQ(points[2].m_top, 300);
    EXPECT_EQ(points[2].m_bottom, -50);
    EXPECT_EQ(data.GetFencePoints(*box), nullptr) << "a group has no fence points";
    EXPECT_EQ(data.FindGroupByCastId(99), nullptr);

    ASSERT_NE(data.GetEvent(4), nullptr);
    EXPECT_EQ(data.GetEvent(4)->m_type, 1000);
    EXPECT_EQ(data.GetEvent(4)->m_param4, 13);
    // Six events have the indices 0 to 5, so -1 and 6 are the nearest misses at either end, and
    // both give null instead of a neighbouring record.
    EXPECT_EQ(data.GetEvent(-1), nullptr);
    EXPECT_EQ(data.GetEvent(6), nullptr);
}

// A default source still writes a blob for each half, which loads as valid with counts of zero.
// Having no records is therefore not a failure, unlike a blob too short for its header. The
// lookups must cope with empty lists: index 0 and cast id 0 both give null.
TEST(PlacementData, EmptyBlobsMakeAPlacementWithoutGroupsFencesOrEvents) {
    CPlacementData data;
    ASSERT_TRUE(LoadBoth(data, PlacementSource{}));
    EXPECT_EQ(data.GetGroupCount(), 0);
    EXPECT_EQ(data.GetFencePointCount(), 0);
    EXPECT_EQ(data.GetEventCount(), 0);
    EXPECT_EQ(data.GetGroup(0), nullptr);
    EXPECT_EQ(data.FindGroupByCastId(0), nullptr);
}

// Patches or cuts one thing at a time in a valid blob and expects the load to return false, print
// the reason and leave that half empty. The offsets below are tied to the record layout, so moving
// a field means updating them here.
TEST(PlacementData, TruncatedOrCorruptBlobsAreRefusedAndNothingStays) {
    const PlacementSource source = placementtools::MakeSamplePlacement();
    const std::vector<uint8_t> enm = placementtools::WriteEnmBlob(source);
    const std::vector<uint8_t> ev = placementtools::WriteEvBlob(source);
    // Takes the bytes by value, so a case changes its own copy and the valid blob stays intact for
    // the next one. The offset is not checked against the size. memcpy writes the four bytes at
    // offsets of any alignment.
    auto withInt = [](std::vector<uint8_t> bytes, size_t offset, int32_t value) {
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return bytes;
    };
    // Skips the header and the two enemy groups to reach the fence's record. The cases add the
    // field's offset to this: 88 for the first point's index, 92 for the point count and 12 for
    // the turn.
    const size_t fenceAt = CPlacementData::HEADER_SIZE + 2 * sizeof(EnemyPlaceRecord);
    // IEEE single-precision bit patterns for a quiet NaN and the two infinities, kept as integers
    // because withInt writes an int32_t. The last one doesn't fit a positive int32_t, hence the
    // unsigned literal and the cast.
    constexpr int32_t kNaNBits = 0x7FC00000, kInfBits = 0x7F800000, kMinusInfBits = int32_t(0xFF800000u);
    // The enm flag chooses which loader gets the bytes and which counts must be zero afterwards.
    // The reason is a part of the printed message, so rewording a message in the loader breaks its
    // case here.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool enm;
        const char* reason;
    };
    // The 31-byte header ends one byte short of the int at offset 28. Raising the group count from
    // 3 to 4 asks for one record more than was written. With 0x7FFFFFFF records of 104 bytes, a
    // product in 32 bits would wrap to -104 and look small, so the bound needs wider arithmetic. A
    // fence whose first point is 1 with its count still 3 wants points 1 to 3, but the blob has 0
    // to 2.
    const Case cases[] = {
        {"enm header", std::vector<uint8_t>(enm.begin(), enm.begin() + 31), true, "the header is truncated"},
        {"enm cut", std::vector<uint8_t>(enm.begin(), enm.end() - 1), true, "the records run past its end"},
        {"enm groups", withInt(enm, 20, 4), true, "the records run past its end"},
        {"enm huge", withInt(enm, 20, 0x7FFFFFFF), true, "the records run past its end"},
        {"enm negative", withInt(enm, 28, -1), true, "a count is negative"},
        {"fence first", withInt(enm, fenceAt + 88, 1), true, "a fence's points lie outside"},
        {"fence count", withInt(enm, fenceAt + 92, -1), true, "a fence's points lie outside"},
        {"ev header", std::vector<uint8_t>(ev.begin(), ev.begin() + 20), false, "the header is truncated"},
        {"ev cut", std::vector<uint8_t>(ev.begin(), ev.end() - 48), false, "the records run past its end"},
        {"ev negative", withInt(ev, 20, -3), false, "the count is negative"},
        // Positions, turns, sizes and offsets place enemies, walls and zones.
        {"group position NaN", withInt(enm, CPlacementData::HEADER_SIZE + 4, kNaNBits), true, "a value is not finite"},
        {"fence turn infinite", withInt(enm, fenceAt + 12, kInfBits), true, "a value is not finite"},
        {"group size -infinite", withInt(enm, CPlacementData::HEADER_SIZE + 104 + 24, kMinusInfBits), true,
         "a value is not finite"},
        {"fence point NaN", withInt(enm, CPlacementData::HEADER_SIZE + 3 * sizeof(EnemyPlaceRecord) + 8, kNaNBits), true,
         "a value is not finite"},
        {"zone size NaN", withInt(ev, CPlacementData::HEADER_SIZE + 20, kNaNBits), false, "a value is not finite"},
        {"zone turn infinite", withInt(ev, CPlacementData::HEADER_SIZE + 48 + 12, kInfBits), false,
         "a value is not finite"},
    };
    for (const Case& c : cases) {
        CPlacementData data;
        // The valid blobs go in first so that there is something to lose. Without this step the
        // zero counts at the end would hold for a fresh object anyway and would not show that a
        // refused load drops the earlier records.
        ASSERT_TRUE(LoadBoth(data, source));
        // Capturing starts after the valid load, so the text searched below comes from the refused
        // one.
        testsupport::CapturedOutput output;
        const bool loaded = c.enm ? data.LoadEnm(c.bytes.data(), uint32_t(c.bytes.size()), "p12.cat")
                                  : data.LoadEv(c.bytes.data(), uint32_t(c.bytes.size()), "p12.cat");
        EXPECT_FALSE(loaded) << c.what;
        const std::string text = output.take();
        EXPECT_NE(text.find("of p12.cat is corrupt"), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << ": " << text;
        // Checks just the half that was refused: groups and fence points together for enm, events
        // for ev. What happens to the other half after such a failure is not tested here.
        EXPECT_EQ(c.enm ? data.GetGroupCount() + data.GetFencePointCount() : data.GetEventCount(), 0) << c.what;
    }
    // A blob longer than its records is read as far as they go.
    std::vector<uint8_t> longer = enm;
    longer.resize(longer.size() + 7);
    CPlacementData data;
    EXPECT_TRUE(data.LoadEnm(longer.data(), uint32_t(longer.size()), "p12.cat"));
    EXPECT_EQ(data.GetGroupCount(), 3);
}

// Loads a placement from a registered package, then from one that lacks the ev entry. The same
// data object is used for both, so the second load has real records to clear.
TEST(PlacementData, TheLastPackageOfThePlacementHoldsBothBlobs) {
    // The slots are given raw pointers into this vector and into the second package's bytes, so
    // both have to outlive the ReleaseAll at the end of the test.
    std::vector<uint8_t> image = placementtools::WritePlacementPackage(placementtools::MakeSamplePlacement());
    CCatAssetManager packages;
    ASSERT_EQ(packages.Resize(2), Zodiv::PE_NOERR);
    CCatAsset* slot = packages.AcquireAsset("p12");
    // Open comes before RegisterCat in both halves of the test, and its result is checked fatally,
    // so an image that doesn't open is never handed to a slot.
    ASSERT_EQ(CatContainer::Open(image.data(), image.size(), "p12"), Zodiv::PE_NOERR);
    ASSERT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), "p12"), Zodiv::PE_NOERR);
    CPlacementData data;
    EXPECT_TRUE(data.LoadFromPackage(slot, "p12.cat"));
    EXPECT_EQ(data.GetGroupCount(), 3);
    EXPECT_EQ(data.GetEventCount(), 6);

    zodivtools::PackageWriter onlyEnm;
    onlyEnm.addFile(9, placementtools::WriteEnmBlob(placementtools::MakeSamplePlacement()), "enm");
    std::vector<uint8_t> half = onlyEnm.write({});
    CCatAsset* other = packages.AcquireAsset("p13");
    ASSERT_EQ(CatContainer::Open(half.data(), half.size(), "p13"), Zodiv::PE_NOERR);
    ASSERT_EQ(CCatAssetManager::RegisterCat(other, half.data(), "p13"), Zodiv::PE_NOERR);
    testsupport::CapturedOutput output;
    EXPECT_FALSE(data.LoadFromPackage(other, "p13.cat"));
    EXPECT_NE(output.take().find("no \"ev\" entry"), std::string::npos);
    // The enm blob in this package is valid and holds the same three groups, yet the count is 0. A
    // package missing either blob therefore leaves no groups behind, neither its own nor those
    // from the previous load.
    EXPECT_EQ(data.GetGroupCount(), 0);
    packages.ReleaseAll();
}

// The table is shared by the whole process, so the test clears it before parsing and frees it at
// the end to keep its rows from other tests. The parsed bytes stay in scope until that Free.
TEST(PlacementData, ThePlacementRowsGiveItsPackagesNumberAndChapter) {
    FnameTable::Clear();
    zodivtools::FnameWriter table;
    placementtools::AddPlacementRows(table, "12", "CH3", {"stage/p12a.cat", "stage/p12b.cat"});
    placementtools::AddPlacementRows(table, "13", "CH3", {"stage/p13.cat"});
    placementtools::AddPlacementRows(table, "40", "CH10", {"stage/p40.cat"});
    placementtools::AddPlacementRows(table, "end", "EPILOGUE", {"stage/end.cat"});
    const std::vector<uint8_t> bytes = table.write();
    ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "cast.fnm"), 0);
    // Placement 12 was added with two package paths, so it counts 2, while a name without rows
    // counts 0.
    EXPECT_EQ(CountPlacementPackages("12"), 2);
    EXPECT_EQ(CountPlacementPackages("14"), 0);
    EXPECT_EQ(GetPlacementNumber("12"), 12);
    // A name that is not a number gives 0 rather than an error, so 0 has to be read as having no
    // number.
    EXPECT_EQ(GetPlacementNumber("end"), 0);
    EXPECT_EQ(GetPlacementChapter("12"), 3);
    // The whole number after CH is read, so CH10 gives 10 and not 1.
    EXPECT_EQ(GetPlacementChapter("40"), 10);
    EXPECT_EQ(GetPlacementChapter("end"), 0) << "no CH in its tag";
    EXPECT_EQ(GetPlacementChapter("77"), 0) << "no rows";
    // The first placement is given by name and the second by number. 12 and 13 both carry CH3 and
    // match, 40 is in chapter 10, and 77 has no rows, so its chapter 0 differs from 3.
    EXPECT_TRUE(IsSameChapter("12", 13));
    EXPECT_FALSE(IsSameChapter("12", 40));
    EXPECT_FALSE(IsSameChapter("12", 77));
    FnameTable::Free();
}

// Ids 101 to 105 stand for a variable enemy. Id 103 becomes 123 about three times in ten and 128
// the other times, so what is placed is never the id in the record.
TEST(PlacementRules, VariableIdsBecomeTwentyOrTwentyFiveMoreThreeTimesInTen) {
    // A fixed seed keeps the sequence of draws, and with it the counts below, the same on each
    // run.
    platform::win32::srand(72);
    std::map<int32_t, int32_t> seen;
    for (int i = 0; i < 1000; ++i) ++seen[ResolveEnemyId(103)];
    // The size is checked before the lookups below, since operator[] on a map inserts a missing
    // key and would hide an id that was never drawn.
    ASSERT_EQ(seen.size(), 2u) << "never 103 itself";
    // Three in ten of 1000 draws is 300 with a standard deviation of about 14.5, so the bounds of
    // 240 and 360 lie some four deviations away. They catch swapped odds without being tied to one
    // exact sequence.
    EXPECT_GT(seen[123], 240);
    EXPECT_LT(seen[123], 360);
    EXPECT_EQ(seen[123] + seen[128], 1000);
    // 100 and 106 are the nearest ids outside the variable range, and they come back unchanged
    // like 3 and 0.
    for (int32_t id : {100, 106, 3, 0}) EXPECT_EQ(ResolveEnemyId(id), id);
    for (int32_t id = 101; id <= 105; ++id) {
        const int32_t resolved = ResolveEnemyId(id);
        EXPECT_TRUE(resolved == id + 20 || resolved == id + 25) << id;
    }
}

TEST(PlacementRules, AZoneCountsThePlayersHeight) {
    const PlacementSource source = PlacementFromText(
        "event type=1600 pos=100,50,100 rot=0.7853982 size=200,100,100\n"
        "event type=1000 pos=0,0,0 size=100,40,60\n"
        "event type=700 pos=0,0,0 size=1000,1000,1000\n");
    // The position is the zone's centre and the size is width, height and depth. The height of 100
    // around y 50 gives a band from 0 to 100, edge included. The turn is 45 degrees: (160, 40) is
    // 60 off in x and -60 in z, about 84.9 along the width and within its half of 100. (160, 160)
    // is 84.9 along the depth, beyond its half of 50.
    const EventPlaceRecord& box = source.m_events[0];
    // A cylinder takes its radius from half the depth, here 30, and ignores the width of 100. So
    // 29 is inside and 31 is outside. Its height of 40 reaches 20 up and down, which lets 19 in
    // and keeps 21 out.
    const EventPlaceRecord& cylinder = source.m_events[1];
    struct Case {
        const EventPlaceRecord* zone;
        float x, y, z;
        bool inside;
    };
    const Case cases[] = {
        {&box, 100, 50, 100, true},
        {&box, 100, 101, 100, false},  // above the band, over the floor plan
        {&box, 100, -1, 100, false},
        {&box, 100, 100, 100, true},  // the band's top edge
        {&box, 160, 50, 40, true},     // along the turned width
        {&box, 160, 50, 160, false},   // that far across its depth is outside
        {&cylinder, 0, 19, 29, true},
        {&cylinder, 0, 21, 0, false},
        {&cylinder, 31, 0, 0, false},  // within the width, outside the depth's half
        {&source.m_events[2], 0, 0, 0, false},  // a point has no zone
    };
    for (const Case& c : cases) {
        const float point[3] = {c.x, c.y, c.z};
        EXPECT_EQ(IsInsideZone(*c.zone, point), c.inside) << c.zone->m_type << " at " << c.x << "," << c.y << "," << c.z;
    }
    // The shape follows from the event's type alone. Neighbouring types can differ, as 1000 and
    // 1001 do, so a new type needs its own check.
    EXPECT_EQ(GetEventShape(1000), ZoneShape::Cylinder);
    EXPECT_EQ(GetEventShape(1001), ZoneShape::Box);
    EXPECT_EQ(GetEventShape(1800), ZoneShape::None);
}

TEST(PlacementRules, AnExitWithConditionZeroNeverTriggersWithTwoItIsThereFromTheStart) {
    const PlacementSource source = PlacementFromText(
        "event type=1000 size=100,100,100 cond=0,0\n"
        "event type=1000 size=100,100,100 cond=2,0\n"
        "event type=1002 cond=0,0\n");
    PlacementState state;
    // The done entry has id 0, the same as the events' condition parameter. A false result below
    // therefore comes from the condition kind and not from an empty done list.
    state.AddDone(DONE_ENEMY_DEAD, 0);
    for (bool inside : {false, true}) {
        const EventConditionContext context{inside, true};
        EXPECT_FALSE(IsEventConditionMet(source.m_events[0], state, context));
        EXPECT_TRUE(IsEventConditionMet(source.m_events[1], state, context));
    }
    // A zone event is requested at the start when its condition is of kind 2. Type 1002 is
    // requested even with kind 0, so the type has to be looked at as well as the condition.
    EXPECT_FALSE(IsRequestedAtStart(source.m_events[0]));
    EXPECT_TRUE(IsRequestedAtStart(source.m_events[1]));
    EXPECT_TRUE(IsRequestedAtStart(source.m_events[2])) << "a warp point whatever its condition";
}

TEST(PlacementRules, EventConditionKinds) {
    PlacementState state;
    state.m_killCount = 5;
    // Group 7 has appeared and is still alive, group 8 has appeared and died, and group 9 has done
    // neither. The cases tell the kinds apart by choosing among these three.
    state.AddDone(DONE_ENEMY_APPEAR, 7);
    state.AddDone(DONE_ENEMY_APPEAR, 8);
    state.AddDone(DONE_ENEMY_DEAD, 8);
    state.AddDone(DONE_DEMO, 31);
    state.AddDone(DONE_TALK_WINDOW, 4);
    state.AddDone(DONE_FENCE_END, 20);
    struct Case {
        int16_t kind, param;
        bool inside, noEnemy, met;
    };
    // Kind 3 is met from the parameter up: 5 kills satisfy 5 but not 6. Kind 4 wants the group
    // dead, and kind 6 wants the player inside as well. Kind 8 wants an appeared group and no
    // enemy left, and kind 7 also wants the player inside. Kind 11 holds inside the zone for
    // living group 7 but not for dead group 8. Kinds outside the known range, 14 and -1, are never
    // met.
    const Case cases[] = {
        {1, 0, true, false, true},   {1, 0, false, false, false}, {9, 0, true, false, true},
        {3, 5, false, false, true},  {3, 6, false, false, false}, {4, 8, false, false, true},
        {4, 7, false, false, false}, {5, 31, false, false, true}, {6, 8, true, false, true},
        {6, 8, false, false, false}, {10, 7, true, false, false}, {7, 7, true, true, true},
        {7, 7, true, false, false},  {8, 7, false, true, true},   {8, 9, false, true, false},
        {11, 7, true, false, true},  {11, 8, true, false, false}, {12, 4, false, false, true},
        {13, 20, false, false, true}, {13, 21, false, false, false}, {14, 0, true, true, false},
        {-1, 0, true, true, false},
    };
    for (const Case& c : cases) {
        EventPlaceRecord record{};
        record.m_type = 900;
        record.m_conditionKind = c.kind;
        record.m_conditionParam = c.param;
        // Whether the player is inside comes from the context and is not worked out from the
        // record, so the zeroed position and size don't matter here.
        EXPECT_EQ(IsEventConditionMet(record, state, {c.inside, c.noEnemy}), c.met) << c.kind << " " << c.param;
    }
}

// The end value is a kind and its parameter. For kind 1 the parameter is how many member groups
// must be dead, so 0 is reached before anything has died. The second fence needs two, and stays
// closed until both 10 and 11 are recorded.
TEST(PlacementRules, AFenceWithEndKindOneAndParameterZeroEndsOnItsFirstCheck) {
    const PlacementSource source = PlacementFromText(
        "fence type=100 cast=1 end=1,0\n"
        "fence type=101 cast=2 end=1,2 members=10,11\n"
        "fence type=100 cast=3 end=4,30\n"
        "fence type=100 cast=4 end=0,0\n"
        "fence type=100 cast=5 end=2,0\n"
        "fence type=100 cast=6 end=5,3\n");
    PlacementState state;
    EXPECT_TRUE(IsFenceEndMet(source.m_groups[0], state, 0.0f));
    EXPECT_FALSE(IsFenceEndMet(source.m_groups[1], state, 0.0f));
    state.AddDone(DONE_ENEMY_DEAD, 10);
    EXPECT_FALSE(IsFenceEndMet(source.m_groups[1], state, 0.0f)) << "one of two";
    state.AddDone(DONE_ENEMY_DEAD, 11);
    EXPECT_TRUE(IsFenceEndMet(source.m_groups[1], state, 0.0f));
    // Kind 4 compares the third argument with the parameter and is met on equality, so 29.9 is too
    // early for 30 and 30.0 is enough.
    EXPECT_FALSE(IsFenceEndMet(source.m_groups[2], state, 29.9f));
    EXPECT_TRUE(IsFenceEndMet(source.m_groups[2], state, 30.0f));
    EXPECT_FALSE(IsFenceEndMet(source.m_groups[3], state, 1000.0f)) << "kind 0 never ends";
    // Kind 2 waits until no enemy group is running. A single group of kind 1 in the state's list
    // holds the fence, and emptying the list ends it.
    EnemyGroupState group{};
    group.m_kind = 1;
    state.m_groups.push_back(group);
    EXPECT_FALSE(IsFenceEndMet(source.m_groups[4], state, 0.0f));
    state.m_groups.clear();
    EXPECT_TRUE(IsFenceEndMet(source.m_groups[4], state, 0.0f));
    state.m_killCount = 3;
    EXPECT_TRUE(IsFenceEndMet(source.m_groups[5], state, 0.0f));
}

// Three fields pack several values into one number. A difficulty range of 24 means 2 to 4 with
// both ends included, and 0 means no limit.
TEST(PlacementRules, DifficultyRangesAndCharacterFilters) {
    EnemyPlaceRecord record{};
    record.m_difficultyRange = 0;
    for (int32_t d = 1; d <= 5; ++d) EXPECT_TRUE(IsGroupInDifficulty(record, d));
    record.m_difficultyRange = 24;
    EXPECT_FALSE(IsGroupInDifficulty(record, 1));
    EXPECT_TRUE(IsGroupInDifficulty(record, 2));
    EXPECT_TRUE(IsGroupInDifficulty(record, 4));
    EXPECT_FALSE(IsGroupInDifficulty(record, 5));
    record.m_filterAndRespawn = 35;
    // The respawn mode is the last decimal digit, so 35 gives 5.
    EXPECT_EQ(GetRespawnMode(record), 5);
    // The rows follow the order of the flags array below, which is 2, 1, 4 and not ascending.
    // Reordering one means reordering the other.
    const bool excluded[3][9] = {
        {true, false, true, false, false, false, false, false, false},  // flag 2
        {false, false, false, false, true, false, true, false, false},  // flag 1
        {false, false, false, false, false, false, false, false, true},  // flag 4
    };
    const int32_t flags[3] = {2, 1, 4};
    for (int f = 0; f < 3; ++f)
        for (int32_t row = 0; row < 9; ++row) EXPECT_EQ(IsExcludedByFilter(flags[f], row), excluded[f][row]) << flags[f] << " " << row;
    // Flags combine as bits: 7 is 1, 2 and 4 together, and row 8 is excluded through the 4. With
    // no flag set nothing is filtered, not even row 0.
    EXPECT_TRUE(IsExcludedByFilter(7, 8));
    EXPECT_FALSE(IsExcludedByFilter(0, 0));
}

// The error points to the bad text, either by line number counted from 1 or by quoting the key and
// value. Comment lines and blank lines are accepted, so a file without records is valid.
TEST(PlacementText, LinesTheWriterCannotReadAreNamed) {
    PlacementSource source;
    std::string error;
    EXPECT_FALSE(placementtools::ParsePlacementText("group type=1\npoint 0,0,0\n", &source, &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(placementtools::ParsePlacementText("event type=900 colour=3\n", &source, &error));
    EXPECT_NE(error.find("colour=3"), std::string::npos) << error;
    EXPECT_FALSE(placementtools::ParsePlacementText("monster\n", &source, &error));
    EXPECT_TRUE(placementtools::ParsePlacementText("# only a comment\n\n", &source, &error));
}

}  // namespace
