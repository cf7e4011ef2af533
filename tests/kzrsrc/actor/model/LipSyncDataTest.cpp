// Lip-sync data as the writer makes it: shapes at known frames, letters that
// close the mouth, and truncated or corrupt data refused with a reason.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "FacialDataWriter.h"
#include "LipSyncData.h"
#include "ModelDataWriter.h"

namespace {

// The tests write entries to bytes, open them and ask for the mouth shape at a frame. The answer
// is the shape of the last entry whose time is strictly below the frame, or 0 before the first
// one. Open checks the whole block first; when it refuses, the object stays closed and still
// answers shape 0.
TEST(LipSyncData, TheSampleGivesItsMouthShapesAtKnownFrames) {
    const std::vector<uint8_t> bytes = WriteLipSyncData(MakeSampleLipSyncEntries());
    CLipSyncData data;
    ASSERT_TRUE(data.Open(bytes.data(), uint32_t(bytes.size())));
    ASSERT_EQ(data.GetCount(), 7);
    struct Case {
        float frame;
        int32_t shape;
        // How many entries lie before the frame: at 4.0 the entry at 4 is not yet counted, at 4.5
        // it is.
        int32_t passed;
    } cases[] = {{0.0f, 0, 0},  {4.0f, 0, 0},  {4.5f, 5, 1},  {12.0f, 5, 1}, {13.0f, 6, 2}, {21.0f, 1, 3},
                 {29.0f, 2, 4}, {37.0f, 3, 5}, {45.0f, 4, 6}, {52.0f, 4, 6}, {53.0f, 0, 7}, {900.0f, 0, 7}};
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a ShapeAt that leaves it unwritten fails.
        int32_t passed = -1;
        EXPECT_EQ(data.ShapeAt(c.frame, &passed), c.shape) << "frame " << c.frame;
        EXPECT_EQ(passed, c.passed) << "frame " << c.frame;
    }
}

TEST(LipSyncData, LettersMapToShapesAndOthersCloseTheMouth) {
    // Paired by index with the shapes below. Upper and lower case give the same shape, and the
    // last four characters give 0.
    const char* letters = "AaEeIiNnOoUuX-? ";
    const int32_t shapes[] = {2, 2, 5, 5, 3, 3, 1, 1, 6, 6, 4, 4, 0, 0, 0, 0};
    for (int i = 0; letters[i] != '\0'; ++i)
        EXPECT_EQ(CLipSyncData::ShapeOfLetter(uint8_t(letters[i])), shapes[i]) << letters[i];
    const std::vector<uint8_t> one = WriteLipSyncData({{10.0f, 'a'}});
    CLipSyncData data;
    ASSERT_TRUE(data.Open(one.data(), uint32_t(one.size())));
    EXPECT_EQ(data.ShapeAt(10.0f), 0) << "an entry counts only once its time has passed";
    EXPECT_EQ(data.ShapeAt(10.5f), 2);
}

TEST(LipSyncData, TruncatedOrCorruptDataIsRefused) {
    const std::vector<uint8_t> good = WriteLipSyncData(MakeSampleLipSyncEntries());
    struct Case {
        const char* what;
        // Byte position of the 32-bit field to overwrite: 8 holds the offset of the count, 12 the
        // offset of the entries, 16 the count itself. An offset of size - 3 leaves three bytes for
        // a four-byte count; a count of 8 is one more than the seven entries written.
        size_t at;
        int32_t value;
    } cases[] = {{"count offset past the end", 8, 1 << 20},
                 {"count offset just short of the end", 8, int32_t(good.size()) - 3},
                 {"entries past the end", 12, int32_t(good.size()) - 4},
                 {"negative count", 16, -1},
                 {"too many entries", 16, 8},
                 {"huge count", 16, 0x7FFFFFFF}};
    for (const Case& c : cases) {
        // A fresh copy each time, so that only one field is wrong per case.
        std::vector<uint8_t> bad = good;
        PutInt(bad.data() + c.at, c.value);
        CLipSyncData data;
        const char* why = nullptr;
        EXPECT_FALSE(data.Open(bad.data(), uint32_t(bad.size()), &why)) << c.what;
        EXPECT_NE(why, nullptr) << c.what;
        EXPECT_FALSE(data.IsOpen()) << c.what;
        EXPECT_EQ(data.ShapeAt(100.0f), 0) << c.what;
    }
    // Each shorter prefix must fail, down to zero bytes, so the last byte of the written data
    // counts too. The reason pointer may be left out.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        CLipSyncData data;
        EXPECT_FALSE(data.Open(good.data(), uint32_t(cut))) << "cut at " << cut;
    }
    const std::vector<uint8_t> empty = WriteLipSyncData({});
    CLipSyncData data;
    EXPECT_TRUE(data.Open(empty.data(), uint32_t(empty.size()))) << "no entries is data";
    EXPECT_EQ(data.GetCount(), 0);
}

// An entry time that is not finite is never passed (NaN, infinity) or always
// (-infinity): the clip would never end. Such data is refused.
TEST(LipSyncData, AnEntryTimeThatIsNotFiniteIsRefused) {
    for (const float time : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(time);
        // The bad time sits between two good ones, so checking only the first or last entry would
        // not find it.
        const std::vector<uint8_t> bytes = WriteLipSyncData({{10.0f, 'a'}, {time, 'e'}, {20.0f, 'o'}});
        CLipSyncData data;
        const char* why = nullptr;
        EXPECT_FALSE(data.Open(bytes.data(), uint32_t(bytes.size()), &why));
        EXPECT_STREQ(why, "an entry time that is not finite");
        EXPECT_FALSE(data.IsOpen());
    }
}

}  // namespace
