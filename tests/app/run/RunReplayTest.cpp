// The game's program on the sample data: keys pressed at it through the
// start-up flow to the title while it records its input log; the log, played
// back alone by the program in a fresh data folder, gives the same screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CustomData.h"
#include "ItemData.h"
#include "SampleData.h"
#include "SaveImage.h"
#include "TestSupport.h"
#include "ToneListener.h"

namespace {

namespace fs = std::filesystem;

// A 24-bit BMP as the screenshots write it: rows from the bottom.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;

    bool Load(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), {});
        if (bytes.size() < 54) return false;
        width = Int(18);
        height = Int(22);
        return width > 0 && height > 0 && bytes.size() >= 54 + size_t(Row()) * size_t(height);
    }
    int32_t Int(size_t at) const {
        return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                       uint32_t(bytes[at + 3]) << 24);
    }
    int32_t Row() const { return (3 * width + 3) & ~3; }
    // 0xRRGGBB at (x, y), y counted from the top.
    uint32_t At(int32_t x, int32_t y) const {
        const uint8_t* p = &bytes[54 + size_t(height - 1 - y) * size_t(Row()) + size_t(x) * 3];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // The pixels of row y from x0 to x1 (not included) darker than the
    // level in every channel: the ink of words.
    int32_t InkAlong(int32_t y, int32_t x0, int32_t x1, uint32_t level) const {
        int32_t ink = 0;
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t p = At(x, y);
            ink += (p >> 16) < level && (p >> 8 & 0xFF) < level && (p & 0xFF) < level ? 1 : 0;
        }
        return ink;
    }
    // The most ink along the rows of a band.
    int32_t InkIn(int32_t y0, int32_t y1, int32_t x0, int32_t x1, uint32_t level) const {
        int32_t most = 0;
        for (int32_t y = y0; y < y1; ++y) most = std::max(most, InkAlong(y, x0, x1, level));
        return most;
    }
};

class RunReplay : public ::testing::Test {
protected:
    // A fresh data folder, as the builder makes it.
    static void MakeFolder(const fs::path& folder) {
        sampledata::DataFolder data(folder);
        ASSERT_TRUE(sampledata::BuildSampleData(data));
    }

    // A program in the folder with these options; its exit status, its output
    // kept. The folder is its session's runtime folder too, so that its
    // single-copy check never meets another run of the program.
    static int Run(const fs::path& folder, const char* program, const std::string& options, std::string* output) {
        const std::string command = "cd '" + folder.string() + "' && XDG_RUNTIME_DIR='" + folder.string() + "' '" +
                                    program + "' " + options + " > output.txt 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream file(folder / "output.txt");
        std::stringstream text;
        text << file.rdbuf();
        *output = text.str();
        return status;
    }

    // The frame count "Framerate(label)" printed.
    static int32_t FrameOf(const std::string& output, const std::string& label) {
        const std::string key = "Framerate:" + label + ": ";
        const size_t at = output.find(key);
        if (at == std::string::npos) return -1;
        double rate = 0.0;
        int frame = -1;
        std::sscanf(output.c_str() + at + key.size(), "%lf %d", &rate, &frame);
        return frame;
    }

    testsupport::TempDir m_dir;
};

// DirectInput scan codes of the keys that play the pad's buttons.
constexpr unsigned TAB = 0x0F;  // start
constexpr unsigned K = 0x25;    // decide
constexpr unsigned DOWN = 0xD0;

// A key down in one frame and up in the next.
void Press(std::ostringstream& schedule, unsigned frame, unsigned scanCode) {
    schedule << frame << " " << scanCode << " 1\n" << frame + 1 << " " << scanCode << " 0\n";
}

// The start key skips the movie and the warning, the decide key reads the
// prologue's line and chooses the first slot, whose new file is made; then
// the title, its logo shown from the frame returned. The frames leave room
// for the loads on reader threads.
unsigned KeysToTheTitle(std::ostringstream& keys) {
    unsigned frame = 40;
    for (int i = 0; i < 40; ++i, frame += 10) Press(keys, frame, TAB);
    Press(keys, frame += 90, K);
    Press(keys, frame += 120, K);
    return frame + 240;
}

// A save file of the program holds the new game's progress: the heroines'
// weapons and vampire skills owned and equipped as a new game has them, and
// every character's accessory sets named.
void ExpectNewGameSave(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.size(), size_t(SAVE_IMAGE_SIZE)) << file;
    CustomData custom;
    std::memcpy(&custom, bytes.data() + GetSaveImageSectionOffset(1), sizeof(custom));
    ItemData items;
    std::memcpy(&items, bytes.data() + GetSaveImageSectionOffset(2), sizeof(items));
    ItemData fresh;
    ResetItemData(&fresh);
    for (int32_t i = 0; i < WEAPON_COUNT; ++i)
        EXPECT_EQ(items.m_weaponOwner[i], fresh.m_weaponOwner[i]) << "weapon " << i;
    for (int32_t i = 0; i < VAMP_SKILL_SLOTS; ++i)
        EXPECT_EQ(items.m_vampSkillOwner[i], fresh.m_vampSkillOwner[i]) << "vampire skill " << i;
    EXPECT_EQ(items.m_weaponOwner[0], 256) << "the first heroine's first weapon is equipped";
    for (int32_t id = 0; id < CHARACTER_COUNT; ++id) {
        for (int32_t set = 0; set < ACCESSORY_SETS; ++set) {
            const char* name = custom.m_characters[id].m_sets[set].m_name;
            EXPECT_EQ(std::string(name, strnlen(name, sizeof(AccessorySet::m_name))), "CUSTOM" + std::to_string(set + 1))
                << "character " << id << ", set " << set;
        }
    }
}

// Lines of the program's output that report an error or a warning.
std::string ErrorLines(const std::string& output) {
    std::istringstream lines(output);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.find("error") != std::string::npos || lower.find("warning") != std::string::npos) {
            found += line + "\n";
        }
    }
    return found;
}

TEST_F(RunReplay, TheLogRecordedThroughTheStartUpFlowReplaysToTheSameTitleAndMainMenu) {
    // To the title; after its screenshot the decide key opens the main menu
    // and the down key moves its cursor.
    std::ostringstream keys;
    const unsigned titleAt = KeysToTheTitle(keys);
    Press(keys, titleAt + 20, K);
    Press(keys, titleAt + 260, DOWN);
    const fs::path recorded = m_dir.path() / "recorded";
    MakeFolder(recorded);
    std::ofstream(recorded / "keys.txt") << keys.str();
    std::ofstream(recorded / "record.txt") << "Timestep(0.01666)\nFrames(" << titleAt
                                           << ")\nFramerate(title)\nRenderFrame(title.bmp)\nFrames(320)\n"
                                              "Framerate(menu)\nRenderFrame(main_menu.bmp)\nQuit()\n";
    std::string output;
    ASSERT_EQ(Run(recorded, KZR_RECORDER_PATH,
                  "-keys=keys.txt -script=record.txt -log=record.log -record_sound=sound.wav", &output),
              0)
        << output;
    // A normal run, the first start with no save file among it, reports nothing wrong.
    EXPECT_EQ(ErrorLines(output), "") << output;
    const int32_t titleFrame = FrameOf(output, "title");
    ASSERT_GT(titleFrame, 0) << output;
    const int32_t menuFrame = FrameOf(output, "menu");
    ASSERT_GT(menuFrame, titleFrame) << output;
    EXPECT_TRUE(fs::exists(recorded / "savedata" / "SAVEDATA00")) << output;
    // The first start, with no save file, saved the new game.
    ExpectNewGameSave(recorded / "savedata" / "SAVEDATA00");
    // Its sound, recorded on the game's clock: no longer than the frames it
    // ran, the main menu's cursor beeping as it moved.
    std::vector<tools::audio::ToneHeard> tones = {{sampledata::SampleCueFrequency("008_sys_cursor")}};
    tools::audio::WaveFileInfo sound;
    std::string error;
    ASSERT_TRUE(tools::audio::ListenToWaveFile((recorded / "sound.wav").string(), 0.0, 0.0, tones, &sound, &error))
        << error;
    EXPECT_EQ(sound.channels, 6);
    EXPECT_EQ(sound.samplingRate, 48000);
    EXPECT_GT(sound.seconds, 1.0);
    EXPECT_LE(sound.seconds, (menuFrame + 2) / 60.0);
    EXPECT_GE(tones[0].firstSecond, 0.0) << "the cursor's beep";

    // The log alone, with the screenshots and the end at the same frames;
    // playback takes the records in file order, so they go in frame order.
    std::ifstream recordedLog(recorded / "record.log");
    std::vector<std::pair<int32_t, std::string>> records;
    for (std::string line; std::getline(recordedLog, line);) records.emplace_back(std::atoi(line.c_str()), line);
    records.emplace_back(titleFrame, std::to_string(titleFrame) + ":RenderFrame:title.bmp");
    records.emplace_back(menuFrame, std::to_string(menuFrame) + ":RenderFrame:main_menu.bmp");
    records.emplace_back(menuFrame + 1, std::to_string(menuFrame + 1) + ":Quit:");
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const fs::path replayed = m_dir.path() / "replayed";
    MakeFolder(replayed);
    std::ofstream replayLog(replayed / "replay.log");
    for (const auto& record : records) replayLog << record.second << "\n";
    replayLog.close();
    ASSERT_EQ(Run(replayed, KZR_RECORDER_PATH, "-input=replay.log", &output), 0) << output;
    EXPECT_TRUE(fs::exists(replayed / "savedata" / "SAVEDATA00")) << output;

    Picture first, second;
    ASSERT_TRUE(first.Load(recorded / "title.bmp"));
    ASSERT_TRUE(second.Load(replayed / "title.bmp"));
    EXPECT_EQ(first.width, 1024);  // the smallest window size
    EXPECT_EQ(first.height, 576);
    // The title: its backdrop, and the logo above the centre (512 x 128
    // layout units around y -120) with the game's name across its middle.
    const uint32_t backdrop = first.At(64, 512);
    EXPECT_NEAR(int(backdrop >> 16), 0x00, 8) << std::hex << backdrop;
    EXPECT_NEAR(int(backdrop >> 8 & 0xFF), 0x20, 8) << std::hex << backdrop;
    // The default brightness option (0.5, level 4) lays a black overlay of
    // alpha 0.12 over every frame: 0x60 becomes 0x54.
    EXPECT_NEAR(int(backdrop & 0xFF), 0x54, 8) << std::hex << backdrop;
    const uint32_t logo = first.At(512, 152);
    EXPECT_GT(int(logo >> 16), 0xA0) << std::hex << logo;
    EXPECT_LT(int(logo & 0xFF), 0x80) << std::hex << logo;
    EXPECT_GT(first.InkIn(176, 208, 320, 704, 0x80), 60) << "the name on the logo";
    EXPECT_EQ(first.InkIn(146, 160, 320, 704, 0x80), 0) << "nothing above the name";
    EXPECT_TRUE(first.bytes == second.bytes);

    // The main menu, its cursor moved to the second row; 1280 x 720 layout
    // units are 0.8 pixels here, rows 50 units apart from y -225.
    ASSERT_TRUE(first.Load(recorded / "main_menu.bmp"));
    ASSERT_TRUE(second.Load(replayed / "main_menu.bmp"));
    const uint32_t cursor = first.At(512, 288 - 140);
    EXPECT_GT(int(cursor >> 16), 0xA0) << std::hex << cursor;
    EXPECT_LT(int(cursor & 0xFF), 0x80) << std::hex << cursor;
    const uint32_t row = first.At(512, 288 - 180);
    EXPECT_LT(int(row >> 16), 0xA0) << "the first row no longer has the cursor, " << std::hex << row;
    // Each row's name at its left, cursor or not; the rest of the row plain.
    for (int32_t i = 0; i < 10; ++i) {
        const int32_t y = 288 - 180 + 40 * i;
        EXPECT_GT(first.InkIn(y - 8, y + 8, 360, 500, 0x40), 8) << "row " << i;
        // Plain: nothing darker than the brightness overlay makes of 0x40.
        EXPECT_EQ(first.InkIn(y - 8, y + 8, 520, 660, 0x38), 0) << "row " << i;
    }
    EXPECT_TRUE(first.bytes == second.bytes);
}

// A first start in an empty save folder, then a new story: the main menu's
// first row opens the story select, whose decide key chooses a new story,
// the offered difficulty and yes to its question. Chapter 1's first stage
// comes up, and the game saved on the way holds the new game's progress.
TEST_F(RunReplay, ANewStoryFromAnEmptySaveFolderStartsChapterOneWithTheNewGame) {
    std::ostringstream keys;
    const unsigned titleAt = KeysToTheTitle(keys);
    Press(keys, titleAt + 20, K);   // the main menu
    Press(keys, titleAt + 260, K);  // the story select
    Press(keys, titleAt + 350, K);  // a new story
    Press(keys, titleAt + 440, K);  // the difficulty
    Press(keys, titleAt + 500, K);  // yes: the stage loads on reader threads
    const fs::path folder = m_dir.path() / "story";
    MakeFolder(folder);
    ASSERT_TRUE(fs::is_empty(folder / "savedata"));
    std::ofstream(folder / "keys.txt") << keys.str();
    std::ofstream(folder / "story.txt") << "Timestep(0.01666)\nFrames(" << titleAt + 1000
                                        << ")\nRenderFrame(chapter1.bmp)\nQuit()\n";
    std::string output;
    ASSERT_EQ(Run(folder, KZR_RECORDER_PATH, "-keys=keys.txt -script=story.txt", &output), 0) << output;
    EXPECT_EQ(ErrorLines(output), "") << output;
    // The run's last save, which the main menu wrote as it opened (the
    // story writes none before its stage is up), holds the new game.
    ExpectNewGameSave(folder / "savedata" / "SAVEDATA00");

    Picture stage;
    ASSERT_TRUE(stage.Load(folder / "chapter1.bmp")) << output;
    EXPECT_NE(stage.At(600, 500), 0u) << "the field, not the loading's black";
    // The two heroines' plates at the top left (x 160, rows at y 65 and
    // 121) stand out from the field, which shows where the third plate's
    // row (y 177) has no one.
    const auto apart = [](uint32_t a, uint32_t b) {
        int most = 0;
        for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
        return most;
    };
    for (int32_t y : {65, 121}) {
        EXPECT_GT(apart(stage.At(160, y), stage.At(160, 177)), 0x18)
            << "plate at y " << y << ": " << std::hex << stage.At(160, y) << " over " << stage.At(160, 177);
    }
}

// Closing the window at the title, and again at the main menu, brings up the
// exit window over the screen instead of quitting; declined, the game goes
// on. Its "yes" and "no" buttons (112 x 48 layout units at (-120, 45) and
// (120, 45), 0.8 pixels a unit about the centre (512, 288)) and the cursor
// on "no" show in the screenshots.
TEST_F(RunReplay, ClosingTheWindowAtTheTitleAndAtTheMainMenuAsksFirst) {
    constexpr unsigned L = 0x26;  // cancel
    std::ostringstream keys;
    const unsigned titleAt = KeysToTheTitle(keys);
    Press(keys, titleAt + 60, L);    // the question declined at the title
    Press(keys, titleAt + 120, K);   // then the main menu opened
    Press(keys, titleAt + 440, L);   // and the question declined there
    const fs::path folder = m_dir.path() / "close";
    MakeFolder(folder);
    std::ofstream(folder / "keys.txt") << keys.str();
    std::ofstream(folder / "close.txt") << "Timestep(0.01666)\nFrames(" << titleAt + 50
                                        << ")\nRenderFrame(title_exit.bmp)\nFrames(380)\n"
                                           "RenderFrame(menu_exit.bmp)\nFrames(60)\nRenderFrame(menu.bmp)\nQuit()\n";
    const std::string closes = std::to_string(titleAt) + "," + std::to_string(titleAt + 380);
    std::string output;
    ASSERT_EQ(Run(folder, KZR_RECORDER_PATH, "-keys=keys.txt -close=" + closes + " -script=close.txt", &output), 0)
        << output;
    EXPECT_EQ(ErrorLines(output), "") << output;

    for (const char* shot : {"title_exit.bmp", "menu_exit.bmp"}) {
        Picture picture;
        ASSERT_TRUE(picture.Load(folder / shot)) << shot << "\n" << output;
        // The buttons' 0x40/0xA0/0xB0 under the default brightness overlay
        // (black at alpha 0.12): 0x38/0x8D/0x9B.
        const uint32_t yes = picture.At(416, 324);
        EXPECT_NEAR(int(yes >> 16), 0x38, 8) << shot << " yes " << std::hex << yes;
        EXPECT_NEAR(int(yes >> 8 & 0xFF), 0x8D, 8) << shot << " yes " << std::hex << yes;
        EXPECT_NEAR(int(yes & 0xFF), 0x38, 8) << shot << " yes " << std::hex << yes;
        const uint32_t no = picture.At(608, 324);
        EXPECT_NEAR(int(no >> 16), 0x9B, 8) << shot << " no " << std::hex << no;
        EXPECT_NEAR(int(no >> 8 & 0xFF), 0x38, 8) << shot << " no " << std::hex << no;
        EXPECT_NEAR(int(no & 0xFF), 0x38, 8) << shot << " no " << std::hex << no;
        const uint32_t cursor = picture.At(608, 300);
        EXPECT_GT(int(cursor >> 16), 0xC0) << shot << " cursor " << std::hex << cursor;
        EXPECT_LT(int(cursor & 0xFF), 0x60) << shot << " cursor " << std::hex << cursor;
    }
    // Declined at the main menu, the window has gone and the menu is back:
    // its first row has the cursor.
    Picture menu;
    ASSERT_TRUE(menu.Load(folder / "menu.bmp")) << output;
    const uint32_t row = menu.At(512, 288 - 180);
    EXPECT_GT(int(row >> 16), 0xA0) << std::hex << row;
    EXPECT_LT(int(row & 0xFF), 0x80) << std::hex << row;
    const uint32_t gone = menu.At(416, 324);
    EXPECT_FALSE(std::abs(int(gone >> 8 & 0xFF) - 0x8D) < 8 && std::abs(int(gone >> 16) - 0x38) < 8)
        << std::hex << gone;
}

// A data folder without its data: the boot says which file it could not
// read, and the run ends as a failure.
TEST_F(RunReplay, AnEmptyFolderFailsNamingWhatItCouldNotRead) {
    const fs::path folder = m_dir.path() / "empty";
    fs::create_directories(folder);
    std::ofstream(folder / "job.txt") << "Timestep(0.01666)\nFrames(60)\nQuit()\n";
    std::string output;
    EXPECT_NE(Run(folder, KZR_RECORDER_PATH, "-script=job.txt", &output), 0) << output;
    EXPECT_NE(output.find("Boot step 0 failed: could not read Fnames/*.fnm"), std::string::npos) << output;
}

// A script that cannot be read (missing, or a folder) leaves a run without a
// window nothing to play: it ends at once as a failure, naming the script.
TEST_F(RunReplay, AScriptThatCannotBeReadEndsTheRunNamingIt) {
    const fs::path folder = m_dir.path() / "unreadable";
    MakeFolder(folder);
    fs::create_directories(folder / "a_folder.txt");
    for (const char* script : {"missing.txt", "a_folder.txt"}) {
        std::string output;
        EXPECT_NE(Run(folder, KZR_RECORDER_PATH, std::string("-script=") + script, &output), 0) << output;
        const std::string named = std::string("Unable to get open reader stream to file '") + script + "'";
        EXPECT_NE(output.find(named), std::string::npos) << output;
        EXPECT_NE(output.find(std::string("the script '") + script + "' gives no commands"), std::string::npos)
            << output;
    }
}

}  // namespace
