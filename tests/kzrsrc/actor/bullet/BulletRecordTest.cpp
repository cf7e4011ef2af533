// Bullet records in the action-data text form and through the reader:
// command rows written whole with named ids and cells by column, mistakes
// reported by line; the "Bullet" chunk read, and refused whole when cut
// short or when an offset or count inside it is corrupt; the sample
// heroine's and enemy's records, and the returning weapon flying out and
// back to the character that threw it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../HitArena.h"
#include "AcnData.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "Bullet.h"
#include "BulletCommand.h"
#include "HierarchyObject.h"

namespace {

// Sixty updates a second, the same step the motion test passes to UpdateBullets, so the frame
// counts in both tests mean the same.
constexpr float kRecordFrame = 1.0f / 60.0f;

// The Action chunk comes before the Bullet one on purpose: FindChunk has to step over it, and the
// cutting test needs a whole chunk ahead of the damaged one. The keys 50 and 11 are out of order,
// so a reader that sorted its records would show. The attack and reaction rows stand among the
// commands, so that command 1 of shot is the record's third row.
const char* const kTwoRecords =
    "chunk Action\nrecord idle\nrow anime idle - 1.0|1.0 1 0\n"
    "chunk Bullet\n"
    "record shot 50\nrow attack35 0|0 -1|-1 20\ncmd attack 26=0\ncmd straight 0.0 0.0 1.0 11=300.0 12=20.0 27=2\n"
    "record lob 11\ncmd arc 12=10.0 28=300.0\nrow reaction 1\n";

// Copied with memcpy because the offset need not be aligned for an int32_t. Nothing is checked
// here: the caller keeps at + 4 within the bytes.
int32_t ReadInt32(const std::vector<uint8_t>& bytes, size_t at) {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Overwrites four bytes in place. The blob keeps its length and its chunk sizes, so a changed
// value is the only fault the reader meets.
void WriteInt32(std::vector<uint8_t>& bytes, size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// Where the chunk of that name starts in the blob (its name), or npos.
size_t FindChunk(const std::vector<uint8_t>& bytes, const char* name) {
    // Runs only while a whole header fits in what is left, so the name and the size are read
    // within the bytes.
    for (size_t at = 0; at + ACN_CHUNK_HEADER <= bytes.size();) {
        // The comparison stops at a terminator, so a name shorter than the field matches whatever
        // follows it there.
        if (std::strncmp(reinterpret_cast<const char*>(bytes.data() + at), name, ACN_CHUNK_NAME) == 0) return at;
        // The size after the name counts the payload alone, hence the header is added. It is taken
        // as it stands, so this walk is for blobs the compiler has just written, not for corrupted
        // ones.
        at += ACN_CHUNK_HEADER + static_cast<size_t>(ReadInt32(bytes, at + ACN_CHUNK_NAME));
    }
    return std::string::npos;
}

TEST(BulletRecordText, CommandRowsAreWrittenWholeWithNamedIdsAndCellsByColumn) {
    // Only parsed, not compiled, so the cells can be looked at before they become bytes. The id
    // takes column 0, bare values take the columns after it (1.0 in 1, 2.0 in 2), and n= jumps
    // ahead to column n. An id without a name is given as its number, like 40.
    const ActionDataSource source = ParseActionData(
        "chunk Bullet\nrecord shot 7\ncmd homing 1.0 2.0 12=25.0 14=1|hand_R 27=2\ncmd 40\nrow 41 1=7 6=50.0\n");
    ASSERT_EQ(source.m_error, "");
    const ActBinRecord& record = source.m_chunks[0].m_records[0];
    EXPECT_EQ(record.m_key, 7);
    ASSERT_EQ(record.m_rows.size(), 3u);
    const ActBinRow& homing = record.m_rows[0];
    // The row type that cmd stands for; the mistakes test writes the same type out as "row 43".
    EXPECT_EQ(homing.m_type, 43);
    ASSERT_EQ(homing.m_cells.size(), 32u);
    EXPECT_EQ(homing.m_cells[0].m_value, BULLET_CMD_HOMING);
    float f;
    // A cell keeps a float as its raw bits, so they are copied into a float; converting the
    // integer would give another number. 2.0 and 25.0 are exact in binary, so they can be compared
    // without a tolerance.
    std::memcpy(&f, &homing.m_cells[2].m_value, 4);
    EXPECT_EQ(f, 2.0f);
    std::memcpy(&f, &homing.m_cells[12].m_value, 4);
    EXPECT_EQ(f, 25.0f);
    // A cell written 1|hand_R splits at the bar into a value and a text.
    EXPECT_EQ(homing.m_cells[14].m_value, 1);
    EXPECT_EQ(homing.m_cells[14].m_text, "hand_R");
    EXPECT_EQ(homing.m_cells[27].m_value, 2);
    // Columns 3, 11, 13 and 26 are gaps before a written column, and 31 lies after the last one.
    // Both sorts are filled with value 0 and text "-".
    for (int32_t skipped : {3, 11, 13, 26, 31}) {
        EXPECT_EQ(homing.m_cells[static_cast<size_t>(skipped)].m_value, 0) << skipped;
        EXPECT_EQ(homing.m_cells[static_cast<size_t>(skipped)].m_text, "-") << skipped;
    }
    EXPECT_EQ(record.m_rows[1].m_cells[0].m_value, 40);
    // Other rows take columns too, and end at the last one written.
    const ActBinRow& launch = record.m_rows[2];
    EXPECT_EQ(launch.m_type, 41);
    // Column 6 is the last one written, so there are 7 cells, where a command row is filled up to
    // 32.
    ASSERT_EQ(launch.m_cells.size(), 7u);
    EXPECT_EQ(launch.m_cells[1].m_value, 7);
    std::memcpy(&f, &launch.m_cells[6].m_value, 4);
    EXPECT_EQ(f, 50.0f);
}

TEST(BulletRecordText, EveryCommandHasItsName) {
    // The order is the test: the name at index i must compile to id i + 1, so straight is 1,
    // homing 3 and chasefor 31. A new command's name goes where its id puts it, and the two counts
    // of 31 below grow with it.
    const char* names[] = {"straight", "orbit",       "homing",   "follow",       "attack",      "effect",
                           "ballistic", "subbullet",  "ride",     "clearattack",  "endeffect",   "model",
                           "endmodel", "squarestart", "squarestrike", "squareend", "blood",       "nop",
                           "release",  "se",          "endse",    "trace",        "endtrace",    "blood2",
                           "wobble",   "sweep",       "turn",     "fall",         "chase",       "arc",
                           "chasefor"};
    std::string text = "chunk Bullet\nrecord all 1\n";
    for (const char* name : names) text += std::string("cmd ") + name + "\n";
    const ActionDataSource source = ParseActionData(text);
    ASSERT_EQ(source.m_error, "");
    const ActBinRecord& record = source.m_chunks[0].m_records[0];
    ASSERT_EQ(record.m_rows.size(), 31u);
    for (int32_t id = 1; id <= 31; ++id) EXPECT_EQ(record.m_rows[static_cast<size_t>(id - 1)].m_cells[0].m_value, id);
}

TEST(BulletRecordText, MistakesAreReportedWithTheirLine) {
    // Lines count from 1. Columns can only move forward: after 12= the next free one is 13, so 11=
    // is refused as already written, although it was just filled as a gap. After 31= a bare value
    // would need a 33rd cell. In x|y only the part before the bar has to be a number, so the
    // message names x.
    struct {
        const char* m_text;
        const char* m_error;
    } cases[] = {
        {"chunk Bullet\ncmd straight\n", "line 2: cmd outside a record"},
        {"chunk Bullet\nrecord a\ncmd\n", "line 3: cmd takes an id"},
        {"chunk Bullet\nrecord a\ncmd fly 1.0\n", "line 3: unknown cmd id fly"},
        {"chunk Bullet\nrecord a\ncmd straight 32=1\n", "line 3: no column 32"},
        {"chunk Bullet\nrecord a\ncmd straight 12=1.0 11=2.0\n", "line 3: column 11 is already written"},
        {"chunk Bullet\nrecord a\nrow 43 5=1 4=1\n", "line 3: column 4 is already written"},
        {"chunk Bullet\nrecord a\ncmd straight 31=1 2\n", "line 3: more than 32 cells"},
        {"chunk Bullet\nrecord a\ncmd straight 26=x|y\n", "line 3: bad value x"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(CompileActionData(c.m_text, &out, &error)) << c.m_text;
        EXPECT_EQ(error, c.m_error);
    }
}

TEST(BulletRecordReader, TheBulletChunkIsReadAndItsRecordsFoundByKey) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(CompileActionData(kTwoRecords, &bytes, &error)) << error;
    CAcnManager data;
    ASSERT_TRUE(data.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    const uint8_t* chunk = data.GetChunk(ACN_BULLET);
    // Stops the test on a wrong count, since both entries are read by position next.
    ASSERT_EQ(AcnGetTableCount(chunk), 2);
    const uint8_t* shot = AcnGetTableEntry(chunk, 0);
    const uint8_t* lob = AcnGetTableEntry(chunk, 1);
    EXPECT_EQ(AcnGetRecordKey(shot), 50);
    EXPECT_EQ(AcnGetRecordKey(lob), 11);
    // The index counts command rows only: the attack row is left out, so there are 2 commands,
    // index 1 is the straight and index 2 is past the end, which gives null.
    EXPECT_EQ(AcnCountRecordRows(shot, BULLET_ROW_COMMAND), 2);
    EXPECT_EQ(AcnCellInt(GetBulletCommandRow(shot, 1), 0), BULLET_CMD_STRAIGHT);
    EXPECT_EQ(AcnCellFloat(GetBulletCommandRow(shot, 1), 11), 300.0f);
    EXPECT_EQ(GetBulletCommandRow(shot, 2), nullptr);
    EXPECT_EQ(AcnCellInt(GetBulletCommandRow(lob, 0), 0), BULLET_CMD_ARC);
    EXPECT_EQ(AcnCellInt(AcnFindRecordRow(lob, BULLET_ROW_REACTION, 0), 0), 1);
    // A command row read past its data reads zeros, never beyond the copy.
    const uint8_t* last = AcnGetRecordRow(lob, 1);
    // The reaction row was written with a single cell, and the values are thrown away: a read out
    // of bounds could show only as a crash or a memory checker's report.
    for (int32_t c = 0; c < ACN_CELLS; ++c) (void)AcnCellInt(last, c);
}

TEST(BulletRecordReader, ABulletChunkCutShortOrWithACorruptOffsetIsRefusedWhole) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(CompileActionData(kTwoRecords, &bytes, &error)) << error;
    const size_t chunk = FindChunk(bytes, "Bullet");
    ASSERT_NE(chunk, std::string::npos);
    const size_t payload = chunk + ACN_CHUNK_HEADER;
    // Cut anywhere inside the chunk: its size runs past the data.
    for (size_t cut = chunk + ACN_CHUNK_HEADER; cut < bytes.size(); cut += 97) {
        CAcnManager data;
        EXPECT_FALSE(data.Load(bytes.data(), static_cast<int32_t>(cut))) << cut;
        EXPECT_EQ(data.GetChunk(ACN_BULLET), nullptr);
        // The Action chunk lies whole before each cut, yet it must not be kept either: one bad
        // chunk refuses the whole load.
        EXPECT_EQ(data.GetChunk(ACN_ACTION), nullptr);
    }
    // The payload starts with the record count, followed by one offset per record, counted from
    // the payload's start. The first offset, at + 4, leads to the shot record; the second, at + 8,
    // belongs to lob.
    const size_t record = payload + static_cast<size_t>(ReadInt32(bytes, payload + 4));
    struct {
        const char* m_what;
        size_t m_at;
        int32_t m_value;
    } corrupt[] = {
        {"record count", payload, 1000},
        {"record offset", payload + 4, 1 << 20},
        {"negative record offset", payload + 8, -8},
        {"row count", record + 36, 100000},
        {"row offset", record + ACN_RECORD_HEADER, 1 << 24},
        {"negative row offset", record + ACN_RECORD_HEADER + 4, -4},
    };
    for (const auto& c : corrupt) {
        // A fresh copy for each case, so that one fault at a time is loaded and an earlier one
        // can't be the reason for the refusal.
        std::vector<uint8_t> broken = bytes;
        WriteInt32(broken, c.m_at, c.m_value);
        CAcnManager data;
        EXPECT_FALSE(data.Load(broken.data(), static_cast<int32_t>(broken.size()))) << c.m_what;
        EXPECT_EQ(data.GetChunk(ACN_BULLET), nullptr) << c.m_what;
    }
}

// A command's attached-row index comes from the data as any 32-bit value: one
// below 0 names no row, the lowest included, and the command then does nothing.
TEST(BulletRecordReader, AnAttachedRowIndexBelowZeroNamesNoRow) {
    std::vector<uint8_t> bytes;
    std::string error;
    // Two rows each of types 7 and 8, so indices 0 and 1 exist and 2 is the first one too many.
    // The commands carry their index in column 26. The follow at the end waits, which keeps the
    // bullet flying through the two updates below.
    ASSERT_TRUE(CompileActionData("chunk Bullet\nrecord stray 1\nrow 7 0\nrow 7 0\nrow 8 0\nrow 8 0\n"
                                  "cmd endse 26=-2147483648\ncmd endtrace 26=-1\ncmd se 26=-2147483648\n"
                                  "cmd follow 11=3.0\n",
                                  &bytes, &error))
        << error;
    CAcnManager data;
    ASSERT_TRUE(data.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    const uint8_t* record = AcnGetTableEntry(data.GetChunk(ACN_BULLET), 0);
    // The two extremes would catch a lookup whose arithmetic on the index wraps round to a valid
    // row.
    struct {
        int32_t m_index;
        bool m_found;
    } cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}, {INT32_MIN, false}, {INT32_MAX, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(AcnFindRecordRow(record, BULLET_ROW_SOUND, c.m_index) != nullptr, c.m_found) << c.m_index;
        EXPECT_EQ(AcnFindRecordRow(record, BULLET_ROW_TRACE, c.m_index) != nullptr, c.m_found) << c.m_index;
    }
    // Run by a bullet with no actors: the commands find nothing and it flies on.
    ResetBulletPools();
    // Only the row type is set and the rest is zero. It is aligned because cells are read as
    // 32-bit values, and ACN_ROW_REACH long so that reading a late column stays inside the array.
    alignas(4) static uint8_t launch[ACN_ROW_REACH] = {BULLET_ROW_LAUNCH};
    CBullet* bullet = FireBullet(nullptr, nullptr, record, launch, 0.0f);
    ASSERT_NE(bullet, nullptr);
    for (int32_t frame = 0; frame < 2; ++frame) UpdateBullets(kRecordFrame);
    EXPECT_TRUE(IsBulletActive(bullet));
    // The se command named no row, so no sound slot was taken.
    EXPECT_EQ(bullet->m_soundSlot, -1);
    // This test has no fixture to do it: the bullet is still flying and would stay in the shared
    // pools after the data its program came from is gone.
    ResetBulletPools();
}

// A sample's name and its bullet record keys, in the order they stand in its chunk.
struct SampleBullets {
    const char* m_sample;
    std::vector<int32_t> m_keys;
};

TEST(BulletRecordReader, TheSampleCharactersBulletRecordsUseRowsTheyHave) {
    for (const SampleBullets& sample : {SampleBullets{"heroine", {1, 2, 3, 4, 50, 60}}, SampleBullets{"enemy", {10, 11}}}) {
        SCOPED_TRACE(sample.m_sample);
        const std::vector<uint8_t> bytes = CompileSampleActionData(sample.m_sample);
        ASSERT_FALSE(bytes.empty());
        CAcnManager data;
        ASSERT_TRUE(data.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
        const uint8_t* chunk = data.GetChunk(ACN_BULLET);
        // Must stop the test on a mismatch, because the loop indexes m_keys by the chunk's count.
        ASSERT_EQ(AcnGetTableCount(chunk), static_cast<int32_t>(sample.m_keys.size()));
        for (int32_t i = 0; i < AcnGetTableCount(chunk); ++i) {
            const uint8_t* record = AcnGetTableEntry(chunk, i);
            EXPECT_EQ(AcnGetRecordKey(record), sample.m_keys[static_cast<size_t>(i)]);
            const int32_t commands = AcnCountRecordRows(record, BULLET_ROW_COMMAND);
            EXPECT_GT(commands, 0);
            // Set once a command that is not instant is seen. A program of instant commands only
            // ends before its first frame, so each sample record needs at least one that waits.
            bool waits = false;
            for (int32_t n = 0; n < commands; ++n) {
                const uint8_t* row = GetBulletCommandRow(record, n);
                const int32_t id = AcnCellInt(row, 0);
                EXPECT_TRUE(id >= 0 && id <= BULLET_CMD_CHASE_FOR) << id;
                waits |= !IsInstantBulletCommand(id);
                if (id == BULLET_CMD_ATTACK) {
                    // Column 26 counts among the attack rows, not among all rows of the record.
                    const uint8_t* attack = AcnFindRecordRow(record, BULLET_ROW_ATTACK, AcnCellInt(row, 26));
                    ASSERT_NE(attack, nullptr);
                    // Its Collision record is there.
                    const uint8_t* collisions = data.GetChunk(ACN_COLLISION);
                    // Column 2 of the attack row holds a Collision record's key, not its position,
                    // so the table is searched for it.
                    bool found = false;
                    for (int32_t k = 0; k < AcnGetTableCount(collisions); ++k)
                        found |= AcnGetRecordKey(AcnGetTableEntry(collisions, k)) == AcnCellInt(attack, 2);
                    EXPECT_TRUE(found) << AcnCellInt(attack, 2);
                }
            }
            EXPECT_TRUE(waits);
        }
    }
}

// The bullet pools are shared by all tests, so they are emptied on both sides of each one.
class SampleBulletFlights : public ::testing::Test {
protected:
    void SetUp() override { ResetBulletPools(); }
    void TearDown() override { ResetBulletPools(); }
};

TEST_F(SampleBulletFlights, TheReturningWeaponGoesOutAndComesBackToItsThrower) {
    HitArena arena;
    // The heroine's data on a plain character: it throws, nothing else.
    HitArenaKind kind("sample_thrower", SampleActionDataSource("heroine"));
    TAcrCoreChara* thrower = arena.Place(kind, 2, 100.0f, 0.0f, 100.0f, 0.0f, false);
    std::vector<uint8_t> bytes;
    std::string error;
    // Thrown from 120 above her feet, along her facing.
    ASSERT_TRUE(CompileActionData("chunk Action\nrecord throw\nrow bullet 1=1 2=4 5=120.0 10=1.0 11=1.0 12=1.0\n", &bytes,
                                  &error))
        << error;
    CAcnManager launch;
    ASSERT_TRUE(launch.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    // The launch row comes from this small blob, while the program is looked up by key 1 in the
    // thrower's own data.
    const uint8_t* row = AcnFindRecordRow(launch.FindRecordByName("throw"), 41, 0);
    CBullet* bullet = FireBullet(thrower, nullptr, thrower->FindBulletRecordByKey(1), row, 0.0f);
    ASSERT_NE(bullet, nullptr);
    int32_t frame = 0;
    // 600 out in 20 frames, then it turns home at 35 a frame and ends on her.
    while (IsBulletActive(bullet) && frame < 200) {
        UpdateBullets(kRecordFrame);
        ++frame;
        // The count is raised after the update, so this is the state after 20 steps: z is her 100
        // plus 600, and the height is still the 120 it was thrown from.
        if (frame == 20) {
            EXPECT_NEAR(bullet->m_position[2], 700.0f, 1e-3f);
            EXPECT_NEAR(bullet->m_position[1], 120.0f, 1e-3f);
        }
    }
    // Tells a real ending from the loop giving up at 200 frames.
    EXPECT_FALSE(IsBulletActive(bullet));
    EXPECT_GT(frame, 20);
    // The way home is about 612 long, from 600 out and 120 up, which takes some 18 frames at 35
    // each; 60 leaves ample room.
    EXPECT_LT(frame, 60);
    // Measured to her feet at height 0, not to the 120 it was thrown from; it must end less than
    // one homing step of 35 away.
    const float dx = bullet->m_position[0] - 100.0f, dy = bullet->m_position[1], dz = bullet->m_position[2] - 100.0f;
    EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 35.0f);
}

}  // namespace
