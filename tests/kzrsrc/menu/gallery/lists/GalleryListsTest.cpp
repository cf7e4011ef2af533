// The gallery's list files: tracks and voices of the sound list, actions
// (multi-line ids kept whole) and voices of a model list with its scale and
// camera offset, and the refusal of lists whose counts or texts do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GalleryLists.h"
#include "GalleryWriter.h"

namespace {

using namespace gallery;

// Writes small lists to bytes with the kzrtools writers, reads them back through ReadSoundList and
// ReadModelList, and checks both the result code and the filled list. The returned names point
// into the byte buffer, so each buffer has to outlive the list read from it. Refusals come from
// damaging one good list in one place per case, so a failing case names the check that changed.
TEST(GalleryLists, TheSoundListPointsIntoItsRecords) {
    const std::vector<uint8_t> bytes =
        kzrtools::WriteSoundList({{"bgm_title", "Title"}, {"bgm_arena", "Arena"}}, {{"v_000", "Hello"}});
    // A 64-byte head, then three records of 256 bytes (two tracks, one voice): 64 + 768 = 832.
    ASSERT_EQ(bytes.size(), 64u + 3 * 256u);
    SoundList list;
    ASSERT_EQ(ReadSoundList(bytes.data(), bytes.size(), &list), LIST_OK);
    ASSERT_EQ(list.m_tracks.size(), 2u);
    ASSERT_EQ(list.m_voices.size(), 1u);
    EXPECT_STREQ(list.m_tracks[1].m_name, "bgm_arena");
    EXPECT_STREQ(list.m_tracks[1].m_display, "Arena");
    EXPECT_STREQ(list.m_voices[0].m_name, "v_000");
    // Comparing addresses proves that nothing was copied. The voice follows both tracks and its
    // display text starts 128 bytes into the record: 64 + 512 + 128 = 704.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(list.m_voices[0].m_display), bytes.data() + 64 + 2 * 256 + 128);
    EXPECT_EQ(std::memcmp(list.m_header, bytes.data(), 64), 0);
}

TEST(GalleryLists, TheModelListKeepsScaleOffsetAndWholeActionTexts) {
    kzrtools::ModelListSource source;
    source.m_scale = 1.5f;
    source.m_targetOffset[0] = 1.0f;
    source.m_targetOffset[2] = -3.0f;
    source.m_actions = {{"ATN_A\nATN_B", "Combo"}};
    source.m_voices = {{"v_1", "One"}, {"v_2", "Two"}};
    const std::vector<uint8_t> bytes = kzrtools::WriteModelList(source);
    ModelList list;
    ASSERT_EQ(ReadModelList(bytes.data(), bytes.size(), &list), LIST_OK);
    EXPECT_EQ(list.m_scale, 1.5f);
    EXPECT_EQ(list.m_targetOffset[0], 1.0f);
    EXPECT_EQ(list.m_targetOffset[2], -3.0f);
    ASSERT_EQ(list.m_actions.size(), 1u);
    // The line feed belongs to the id; a reader that split or cut at it would fail here.
    EXPECT_STREQ(list.m_actions[0].m_name, "ATN_A\nATN_B");
    ASSERT_EQ(list.m_voices.size(), 2u);
    EXPECT_STREQ(list.m_voices[1].m_display, "Two");
}

TEST(GalleryLists, ListsThatDoNotFitAreRefusedAndLeftEmpty) {
    const std::vector<uint8_t> good = kzrtools::WriteSoundList({{"a", "A"}, {"b", "B"}}, {{"c", "C"}});
    // Works on a fresh copy each time, so damage from one row can't leak into the next.
    auto with = [&](auto change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    auto count = [](std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); };
    struct Row {
        const char* m_what;
        std::vector<uint8_t> m_bytes;
        ListError m_error;
    };
    // Two tracks and two voices would need 64 + 4 * 256 = 1088 bytes, but only 832 are there. The
    // two largest counts add up to -2 in signed 32 bits, which would seem to fit. The endless name
    // fills the last 128 bytes, so searching on for its end would leave the buffer.
    const Row rows[] = {
        {"shorter than the head", std::vector<uint8_t>(good.begin(), good.begin() + 63), LIST_NO_DATA},
        {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), LIST_TRUNCATED},
        {"negative tracks", with([&](auto& b) { count(b, 0, -1); }), LIST_BAD_COUNT},
        {"negative voices", with([&](auto& b) { count(b, 4, -5); }), LIST_BAD_COUNT},
        {"counts past the end", with([&](auto& b) { count(b, 4, 2); }), LIST_TRUNCATED},
        {"counts that overflow", with([&](auto& b) { count(b, 0, 0x7FFFFFFF); count(b, 4, 0x7FFFFFFF); }),
         LIST_TRUNCATED},
        {"an endless display name", with([&](auto& b) { std::memset(&b[64 + 2 * 256 + 128], 'x', 128); }),
         LIST_UNTERMINATED},
    };
    for (const Row& row : rows) {
        SoundList list;
        // A stale entry, so that a refusal has to empty the list and not merely leave it unfilled.
        list.m_tracks.push_back({"old", "old"});
        EXPECT_EQ(ReadSoundList(row.m_bytes.data(), row.m_bytes.size(), &list), row.m_error) << row.m_what;
        EXPECT_TRUE(list.m_tracks.empty() && list.m_voices.empty()) << row.m_what;
        EXPECT_NE(std::string(DescribeListError(row.m_error)), "unknown");
    }
    SoundList none;
    // The size claims 100 bytes, so the null pointer itself has to be caught.
    EXPECT_EQ(ReadSoundList(nullptr, 100, &none), LIST_NO_DATA);

    // The model list's counts sit at 8 and 12.
    kzrtools::ModelListSource source;
    source.m_actions = {{"ATN_A", "A"}};
    std::vector<uint8_t> model = kzrtools::WriteModelList(source);
    // Claims one voice after the only action, a record the bytes don't hold.
    count(model, 12, 1);
    ModelList list;
    EXPECT_EQ(ReadModelList(model.data(), model.size(), &list), LIST_TRUNCATED);
    EXPECT_TRUE(list.m_actions.empty());
    EXPECT_EQ(list.m_scale, 1.0f);
    // Puts the voice count back, leaving the negative action count as the sole reason for refusal.
    count(model, 12, 0);
    count(model, 8, -1);
    EXPECT_EQ(ReadModelList(model.data(), model.size(), &list), LIST_BAD_COUNT);
}

TEST(GalleryLists, TheSeedsHoldAcceptedAndRefusedLists) {
    int32_t accepted = 0, refused = 0;
    for (const auto& [name, bytes] : kzrtools::SoundListSeeds()) {
        SoundList list;
        (ReadSoundList(bytes.data(), bytes.size(), &list) == LIST_OK ? accepted : refused) += 1;
    }
    for (const auto& [name, bytes] : kzrtools::ModelListSeeds()) {
        ModelList list;
        (ReadModelList(bytes.data(), bytes.size(), &list) == LIST_OK ? accepted : refused) += 1;
    }
    // Totals over both seed sets: adding or changing a seed means adjusting these numbers.
    EXPECT_EQ(accepted, 5);
    EXPECT_EQ(refused, 3);
}

}  // namespace
