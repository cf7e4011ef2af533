/*
 * Checks that descriptions written by the tools' writers come back intact through the kit's
 * readers, and that damaged ones are refused with a fixed reason. Two builders supply valid
 * samples; the round trip compares fields, while the corruption tests turn a sample into bytes,
 * damage one spot and read it again. The damage is placed by byte offset, so it depends on the
 * record layout and on the order of entries in the samples: editing a sample can move or defuse a
 * case. Reasons are compared as whole strings, so rewording a reader's message breaks these tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "AudioWriter.h"
#include "audio/AudioDescription.h"

namespace {

using namespace platform::audio;

// The corruption cases aim at the second cue: it loops, so its length is -1, and the first cue
// already holds index 0 for the duplicate case. The third sits at the upper limits, kMaxCueIndex
// and category 31.
CueSheetDescription SampleSheet() {
    CueSheetDescription sheet;
    sheet.cues = {{0, "001_sys_decision0", "beep.wav", false, 100, 0},
                  {7, "bgm_loop", "loop.ogg", true, -1, 2},
                  {kMaxCueIndex, "voice", "beep.wav", false, 1500, 31}};
    return sheet;
}

// Ids 0 and 31 are both ends of the accepted range. The second bus setting has an empty name and
// no effects, so the round trip covers empty entries too.
AcfDescription SampleAcf() {
    AcfDescription acf;
    acf.categories = {{0, "master", 1.0f}, {31, "voice", 0.25f}};
    EffectDescription reverb{3, kEffectKindReverb, {}};
    reverb.parameters[31] = 0x7F;
    acf.busSettings = {{"DspBusSetting_0", {reverb, {0, 1, {}}}}, {"", {}}};
    return acf;
}

TEST(AudioDescription, WrittenDescriptionsReadBackWhole) {
    const std::vector<uint8_t> sheetBytes = tools::audio::WriteCueSheet(SampleSheet());
    CueSheetDescription sheet;
    std::string error;
    ASSERT_TRUE(ReadCueSheetDescription(sheetBytes.data(), sheetBytes.size(), sheet, error)) << error;
    ASSERT_EQ(sheet.cues.size(), 3u);
    const CueDescription& loop = sheet.cues[1];
    EXPECT_EQ(loop.index, 7);
    EXPECT_EQ(loop.name, "bgm_loop");
    EXPECT_EQ(loop.wave, "loop.ogg");
    EXPECT_TRUE(loop.loop);
    EXPECT_EQ(loop.lengthMs, -1);
    EXPECT_EQ(loop.category, 2);
    EXPECT_EQ(sheet.cues[2].index, kMaxCueIndex);
    EXPECT_EQ(sheet.cues[2].wave, "beep.wav");

    const std::vector<uint8_t> acfBytes = tools::audio::WriteAcf(SampleAcf());
    AcfDescription acf;
    ASSERT_TRUE(ReadAcfDescription(acfBytes.data(), acfBytes.size(), acf, error)) << error;
    ASSERT_EQ(acf.categories.size(), 2u);
    EXPECT_EQ(acf.categories[1].id, 31);
    EXPECT_EQ(acf.categories[1].volume, 0.25f);
    ASSERT_EQ(acf.busSettings.size(), 2u);
    EXPECT_EQ(acf.busSettings[0].name, "DspBusSetting_0");
    ASSERT_EQ(acf.busSettings[0].effects.size(), 2u);
    EXPECT_EQ(acf.busSettings[0].effects[0].bus, 3);
    EXPECT_EQ(acf.busSettings[0].effects[0].parameters[31], 0x7F);
    EXPECT_EQ(acf.busSettings[1].name, "");
    // One reader does not take the other's description.
    EXPECT_FALSE(ReadAcfDescription(sheetBytes.data(), sheetBytes.size(), acf, error));
    EXPECT_FALSE(ReadCueSheetDescription(acfBytes.data(), acfBytes.size(), sheet, error));
}

// Lowest byte first: 0x8000 is stored as 00 80 00 00. The four bytes from at must already exist,
// since the indexing is unchecked.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Two cases need bounds checks that survive overflow. A cue record spans at least 24 bytes, and
// 0x10000000 of them make 0x180000000 bytes, more than 32 bits hold; the text offset 0xFFFFFFF0
// wraps to 0 once 16 is added.
TEST(AudioDescription, CorruptCueSheetsAreRefusedWithAReason) {
    constexpr size_t cue1 = kHeaderBytes + kCueBytes;  // the second cue record
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> corrupt;
        const char* reason;
    } cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "truncated header"},
        {"magic", [](auto& b) { b[0] ^= 1; }, "not a description of this kind"},
        {"version", [](auto& b) { PutWord(b, 4, 2); }, "unknown version"},
        {"count past the end", [](auto& b) { PutWord(b, 8, 0x10000000); }, "truncated cues"},
        {"cut in the records", [](auto& b) { b.resize(cue1 + 10); }, "truncated cues"},
        {"cut in the texts", [](auto& b) { b.resize(b.size() - 3); }, "text outside the text table"},
        {"text offset", [](auto& b) { PutWord(b, cue1 + 4, 0xFFFFFFF0); }, "text outside the text table"},
        {"index", [](auto& b) { PutWord(b, cue1, 0x8000); }, "cue index out of range"},
        {"index twice", [](auto& b) { PutWord(b, cue1, 0); }, "cue index given twice"},
        {"flags", [](auto& b) { PutWord(b, cue1 + 12, 3); }, "unknown cue flags"},
        {"loop with length", [](auto& b) { PutWord(b, cue1 + 16, 10); }, "cue length does not fit its loop flag"},
        {"category", [](auto& b) { PutWord(b, cue1 + 20, 32); }, "cue category out of range"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = tools::audio::WriteCueSheet(SampleSheet());
        c.corrupt(bytes);
        CueSheetDescription sheet;
        std::string error;
        EXPECT_FALSE(ReadCueSheetDescription(bytes.data(), bytes.size(), sheet, error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
        // The second record is the damaged one in many cases, so a valid first cue must not be
        // left behind in the result.
        EXPECT_TRUE(sheet.cues.empty()) << c.what;
    }
}

TEST(AudioDescription, CorruptGlobalSettingsAreRefusedWithAReason) {
    // A setting's effects follow its record directly, which is why the effect bus is found at
    // setting + kBusSettingBytes. The count of 33 must be refused by the limit before the size
    // check, as the bytes hold just two categories.
    constexpr size_t categories = kHeaderBytes, setting = kHeaderBytes + 2 * kCategoryBytes;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> corrupt;
        const char* reason;
    } cases[] = {
        {"too many categories", [](auto& b) { PutWord(b, 8, 33); }, "too many categories"},
        {"category id", [](auto& b) { PutWord(b, categories, 32); }, "category id out of range"},
        {"category twice", [](auto& b) { PutWord(b, categories + kCategoryBytes, 0); }, "category id given twice"},
        {"negative volume", [](auto& b) { PutWord(b, categories + 8, 0xBF800000); }, "bad category volume"},
        {"NaN volume", [](auto& b) { PutWord(b, categories + 8, 0x7FC00000); }, "bad category volume"},
        {"settings past the end", [](auto& b) { PutWord(b, 12, 0x20000000); }, "truncated bus settings"},
        {"effects past the end", [](auto& b) { PutWord(b, setting + 4, 0x01000000); }, "truncated effects"},
        {"effect bus", [](auto& b) { PutWord(b, setting + kBusSettingBytes, 8); }, "effect bus out of range"},
        {"no NUL", [](auto& b) { b.back() = 'x'; }, "text outside the text table"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = tools::audio::WriteAcf(SampleAcf());
        c.corrupt(bytes);
        AcfDescription acf;
        std::string error;
        EXPECT_FALSE(ReadAcfDescription(bytes.data(), bytes.size(), acf, error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
    }
}

}  // namespace
