/*
 * Checks the single in-memory block of options through its free functions: saving and loading it
 * as raw bytes, reading and setting single values, and building the key and pad binding arrays.
 * The tests share that block, so the fixture copies it out before each test and loads it back
 * afterwards. Values take two routes in: a load repairs those outside their ranges, while the
 * setters keep even odd values as given. The getters then interpret what is stored, which is why
 * some tests look at the raw fields as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "Framework/ZodivFrameworkSystemData.h"
#include "OptionSettings.h"

namespace {

// Each test leaves the block as it found it.
class Options : public testing::Test {
protected:
    void SetUp() override { SaveOptionData(&m_saved); }
    // This goes through the same repairing load as a save file. The block starts with defaults,
    // which are in range, so they come back unchanged.
    void TearDown() override { LoadOptionData(&m_saved); }
    OptionSettings m_saved{};
};

// No test leaves the block changed, so it holds what the program started with.
TEST_F(Options, TheBlockStartsWithItsDefaults) {
    // Comparing raw bytes covers the reserved bytes too, which no getter below would reveal.
    std::vector<uint8_t> defaults(sizeof(OptionSettings));
    const OptionSettings settings = DefaultOptionSettings();
    std::memcpy(defaults.data(), &settings, sizeof(settings));
    std::vector<uint8_t> block(sizeof(OptionSettings));
    SaveOptionData(block.data());
    EXPECT_EQ(block, defaults);
    EXPECT_EQ(GetOptionSaveSize(), 260u);
    EXPECT_FLOAT_EQ(GetOptionVolume0(), 0.8f);
    EXPECT_FLOAT_EQ(GetOptionVolume1(), 0.8f);
    EXPECT_FLOAT_EQ(GetOptionVolume2(), 0.8f);
    EXPECT_FLOAT_EQ(GetOptionBrightness(), 0.5f);
    EXPECT_EQ(GetOptionWindowSize(), 3);
    EXPECT_EQ(GetOptionSubtitles(), 1);
    EXPECT_EQ(GetOptionKeyGuide(), 1);
    EXPECT_EQ(GetOptionScreenMode(), 0);
    EXPECT_FALSE(GetOptionVibration());
    EXPECT_FALSE(IsOptionImpactEffectOff());
    for (int32_t row = 0; row < KEY_CONFIG_ROWS; ++row) {
        EXPECT_EQ(GetKeyboardKey(row), GetDefaultKeyboardKey(row)) << row;
        EXPECT_EQ(GetPadButton(row), GetDefaultPadButton(row)) << row;
    }
    // The loop only compares the block with the default tables, so a wrong table would still pass.
    // These literals pin the first and last of the 23 rows.
    EXPECT_EQ(GetDefaultKeyboardKey(0), 23);
    EXPECT_EQ(GetDefaultKeyboardKey(22), 52);
    EXPECT_EQ(GetDefaultPadButton(0), 18);
    EXPECT_EQ(GetDefaultPadButton(22), 9);
}

TEST_F(Options, SaveSectionRoundTripsByteForByte) {
    // Every value in range, none at its default, the reserved bytes filled.
    OptionSettings settings{};
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&settings);
    // The pattern has to go in before the fields are set: it gives the reserved bytes recognisable
    // contents (3, 32, 61, ...), but left in a ranged field it could be changed by the load and
    // break the comparison.
    for (size_t i = 0; i < sizeof settings; ++i) bytes[i] = uint8_t(i * 29 + 3);
    settings.m_volume[0] = 0.125f;
    settings.m_volume[1] = 1.0f;
    settings.m_volume[2] = 0.0f;
    settings.m_brightness = 0.75f;
    settings.m_windowSize = 6;
    settings.m_screenMode = 2;
    settings.m_keyGuide = 0;
    for (int32_t row = 0; row < KEY_CONFIG_ROWS; ++row) {
        // The remainders keep every row inside its table, so the load has nothing to replace. For
        // pads, row 5 gives 27 % 26 = 1.
        settings.m_keyboardKeys[row] = (row * 7 + 1) % KEYBOARD_KEY_COUNT;
        settings.m_padButtons[row] = (row * 5 + 2) % KEY_BINDINGS;
    }
    std::vector<uint8_t> image(bytes, bytes + sizeof settings);
    LoadOptionData(image.data());
    // The literal 260 also ties the struct's size to the save format, since vectors of different
    // lengths never compare equal.
    std::vector<uint8_t> copy(260, 0);
    SaveOptionData(copy.data());
    EXPECT_EQ(copy, image);
}

// What a damaged or edited save carries is brought back into the ranges the
// options screen and the key tables index; the rest stays as stored.
TEST_F(Options, ALoadedSectionIsClampedWhereItsValuesIndexOrScale) {
    // Each case damages a default block, and its check reads the result through the getters once
    // that block is loaded.
    struct Case {
        const char* what;
        void (*damage)(OptionSettings&);
        void (*check)();
    };
    // Window size and key guide are taken as signed bytes, so 0x80 is -128 and 0xFF is -1, and
    // both rise to 0, while 9 drops to 7. Screen mode is taken as unsigned: 200 drops to 2, where
    // a signed reading of -56 would have given 0.
    const Case cases[] = {
        {"window size 0x80", [](OptionSettings& o) { o.m_windowSize = 0x80; },
         [] { EXPECT_EQ(GetOptionWindowSize(), 0); }},
        {"window size 0xFF", [](OptionSettings& o) { o.m_windowSize = 0xFF; },
         [] { EXPECT_EQ(GetOptionWindowSize(), 0); }},
        {"window size 9", [](OptionSettings& o) { o.m_windowSize = 9; },
         [] { EXPECT_EQ(GetOptionWindowSize(), 7); }},
        {"key guide 0x80", [](OptionSettings& o) { o.m_keyGuide = 0x80; },
         [] { EXPECT_EQ(GetOptionKeyGuide(), 0); }},
        {"key guide 5", [](OptionSettings& o) { o.m_keyGuide = 5; },
         [] { EXPECT_EQ(GetOptionKeyGuide(), 1); }},
        {"screen mode 200", [](OptionSettings& o) { o.m_screenMode = 200; },
         [] { EXPECT_EQ(GetOptionScreenMode(), 2); }},
        {"volumes out of 0..1 and NaN",
         [](OptionSettings& o) {
             o.m_volume[0] = 3.5f;
             o.m_volume[1] = -1.0f;
             // NaN has no nearest limit, so it becomes the default 0.8, whereas 3.5 and -1 go to
             // the ends of the range.
             o.m_volume[2] = std::numeric_limits<float>::quiet_NaN();
         },
         [] {
             EXPECT_EQ(GetOptionVolume0(), 1.0f);
             EXPECT_EQ(GetOptionVolume1(), 0.0f);
             EXPECT_EQ(GetOptionVolume2(), 0.8f);
         }},
        {"brightness infinite", [](OptionSettings& o) { o.m_brightness = std::numeric_limits<float>::infinity(); },
         [] { EXPECT_EQ(GetOptionBrightness(), 1.0f); }},
        {"brightness NaN", [](OptionSettings& o) { o.m_brightness = std::numeric_limits<float>::quiet_NaN(); },
         [] { EXPECT_EQ(GetOptionBrightness(), 0.5f); }},
        {"keys outside their tables",
         [](OptionSettings& o) {
             // A bad key is not moved to the nearest valid one; its row gets its own default back.
             // 97 is the first value past the keyboard table, as 26 is for the pad.
             o.m_keyboardKeys[0] = 97;
             o.m_keyboardKeys[5] = -1;
             o.m_keyboardKeys[22] = std::numeric_limits<int32_t>::max();
             o.m_keyboardKeys[3] = 96;  // the last key is one
             o.m_padButtons[1] = 26;
             o.m_padButtons[9] = std::numeric_limits<int32_t>::min();
             o.m_padButtons[2] = 25;
         },
         [] {
             EXPECT_EQ(GetKeyboardKey(0), GetDefaultKeyboardKey(0));
             EXPECT_EQ(GetKeyboardKey(5), GetDefaultKeyboardKey(5));
             EXPECT_EQ(GetKeyboardKey(22), GetDefaultKeyboardKey(22));
             EXPECT_EQ(GetKeyboardKey(3), 96);
             EXPECT_EQ(GetPadButton(1), GetDefaultPadButton(1));
             EXPECT_EQ(GetPadButton(9), GetDefaultPadButton(9));
             EXPECT_EQ(GetPadButton(2), 25);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from fresh defaults keeps one case's damage out of the next, because the load
        // replaces the whole block.
        OptionSettings stored = DefaultOptionSettings();
        stored.m_cameraDistance = 9;  // read through a switch: kept
        stored.m_bloodColor = -4;     // read through a range check: kept
        c.damage(stored);
        LoadOptionData(&stored);
        c.check();
        EXPECT_EQ(GetOptionCameraDistance(), 9);
        EXPECT_EQ(GetOptionBloodColor(), -4);
    }
}

// Nothing is clamped on this route: 7 stays 7 for the reversed X axis, and a key guide of 255 is
// kept although a load would change it.
TEST_F(Options, SettersStoreWhatTheyAreGiven) {
    SetOptionVolume1(0.25f);
    SetOptionCameraDistance(2);
    SetOptionControlMode(1);
    SetOptionCameraReverseY(1);
    SetOptionCameraReverseX(7);
    SetOptionVoiceLanguage(1);
    SetOptionTextLanguage(4);
    SetOptionSubtitles(0);
    SetOptionBrightness(0.9f);
    SetOptionKeyGuide(255);
    const OptionSettings& o = *GetOptionSettings();
    EXPECT_FLOAT_EQ(o.m_volume[1], 0.25f);
    EXPECT_EQ(o.m_cameraDistance, 2);
    EXPECT_EQ(GetOptionControlMode(), 1);
    EXPECT_EQ(GetOptionCameraReverseY(), 1);
    EXPECT_EQ(GetOptionCameraReverseX(), 7);
    EXPECT_EQ(GetOptionVoiceLanguage(), 1);
    EXPECT_EQ(GetOptionTextLanguage(), 4);
    EXPECT_EQ(o.m_subtitles, 0);
    EXPECT_FLOAT_EQ(GetOptionBrightness(), 0.9f);
    EXPECT_EQ(GetOptionKeyGuide(), -1);  // read as a signed byte
}

TEST_F(Options, FlagsKeepTheirOwnBits) {
    SetOptionVibration(true);
    SetOptionImpactEffectOff(1);
    // 5 is binary 101: the two settings occupy bits 0 and 2 of one field, so changing one must
    // leave the other's bit alone.
    EXPECT_EQ(GetOptionSettings()->m_flags, 5);
    SetOptionImpactEffectOff(2);  // only 1 turns them off
    EXPECT_FALSE(IsOptionImpactEffectOff());
    EXPECT_TRUE(GetOptionVibration());
    SetOptionVibration(false);
    EXPECT_EQ(GetOptionSettings()->m_flags, 0);
}

TEST_F(Options, BloodColoursAndScreenSizes) {
    // Setting 3 has no colour of its own and gives the same red as setting 0.
    const float colors[][4] = {{0.8f, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0.8f, 0, 0, 1}};
    for (int32_t setting = 0; setting < 4; ++setting) {
        SetOptionBloodColor(setting);
        float rgba[4];
        GetBloodColorRgba(rgba);
        for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rgba[i], colors[setting][i]) << setting;
    }
    struct Case {
        int32_t m_mode, m_index, m_width, m_height;
    };
    // Mode 1 reports this size and mode 2 the next one, both ignoring the window index. In mode 0
    // the index picks the size, and indexes 9 and 200 fall back to 1024 by 576, as does the
    // unknown mode 3.
    Zodiv::PFramework::SetFullScreenSize(2560, 1440);
    Zodiv::PFramework::SetDesktopFitSize(1366, 768);
    const Case cases[] = {
        {0, 0, 640, 360},   {0, 1, 854, 480},   {0, 3, 1024, 576},  {0, 4, 1280, 720},
        {0, 7, 1920, 1080}, {0, 9, 1024, 576},  {0, 200, 1024, 576}, {1, 0, 2560, 1440},
        {2, 5, 1366, 768},  {3, 5, 1024, 576},
    };
    for (const Case& c : cases) {
        SetOptionScreenMode(c.m_mode);
        SetOptionWindowSize(c.m_index);
        EXPECT_EQ(GetScreenWidth(), c.m_width) << c.m_mode << " " << c.m_index;
        EXPECT_EQ(GetScreenHeight(), c.m_height) << c.m_mode << " " << c.m_index;
    }
    // These sizes live outside the option block, so TearDown would not reset them.
    Zodiv::PFramework::SetFullScreenSize(0, 0);
    Zodiv::PFramework::SetDesktopFitSize(0, 0);
}

TEST_F(Options, KeyConfigurationByDevice) {
    SetKeyConfig(4, 0, 99);
    SetKeyConfig(4, 1, 7);
    // Device 0 is the keyboard and 1 the pad. Device 2 is neither, so this write must leave both
    // values alone, and reading it gives 0.
    SetKeyConfig(4, 2, 55);
    EXPECT_EQ(GetKeyboardKey(4), 99);
    EXPECT_EQ(GetPadButton(4), 7);
    EXPECT_EQ(GetKeyConfig(4, 0), 99);
    EXPECT_EQ(GetKeyConfig(4, 1), 7);
    EXPECT_EQ(GetKeyConfig(4, 2), 0);
    EXPECT_EQ(GetKeyConfig(23, 0), 0);
    SetKeyConfig(23, 0, 1);  // outside the rows: nothing
    EXPECT_EQ(GetDefaultKeyboardKey(4), 81);
}

TEST_F(Options, BindingArraysFollowTheirOrders) {
    int32_t keys[KEY_BINDINGS];
    BuildKeyboardBindings(keys);
    // An entry's position is the default pad button of its row, not the row number: row 0 has pad
    // default 18 and key default 23, so entry 18 holds 23. The 26 entries exceed the 23 rows by
    // three, which matches the zeros at 8, 16 and 17.
    const int32_t expected[KEY_BINDINGS] = {9,  11, 12, 15, 17, 18, 26, 22, 0,  52, 75, 24, 66,
                                            65, 67, 64, 0,  0,  23, 19, 1,  4,  81, 78, 79, 77};
    for (int32_t k = 0; k < KEY_BINDINGS; ++k) EXPECT_EQ(keys[k], expected[k]) << k;
    int32_t pad[KEY_BINDINGS];
    BuildPadBindings(pad);
    // With the defaults every action keeps its own entry.
    for (int32_t row = 0; row < KEY_CONFIG_ROWS; ++row)
        EXPECT_EQ(pad[GetDefaultPadButton(row)], GetDefaultPadButton(row)) << row;
    EXPECT_EQ(pad[8], 0);
    SetPadButton(0, 3);  // the row whose default is 18 now sends button 3
    SetKeyboardKey(12, 40);
    // The arrays are snapshots, so a changed setting shows only after building them again.
    BuildPadBindings(pad);
    BuildKeyboardBindings(keys);
    // The position still comes from the row's default; only the value changes. Likewise row 12
    // feeds keyboard entry 0, which goes from 9 to 40.
    EXPECT_EQ(pad[18], 3);
    EXPECT_EQ(keys[0], 40);
}

}  // namespace
