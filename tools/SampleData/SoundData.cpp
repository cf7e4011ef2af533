// The audio files of the file-name group "SOUND": the global settings, one
// cue sheet for each of the 33 sheet ids (empty where the sample has nothing
// to play) and wave banks of generated tones. A sheet's id is its position
// among the cue-sheet names, so they are listed in id order.
#include <string>
#include <vector>

#include "AudioWriter.h"
#include "SampleData.h"

namespace sampledata {

namespace {

using tools::audio::Tone;
using tools::audio::WaveFormat;

// GlobalSettings() defines its categories with these values and every cue carries one of them, so
// a new category has to be added in both places.
enum : int32_t { CATEGORY_MUSIC = 0, CATEGORY_EFFECT = 1, CATEGORY_VOICE = 2 };

// Ids 13-18 have no use the game names; QTKHD is loaded by the title.
const char* const kSheetNames[] = {
    "SYSTEM",    "GAME_SE",   "BGM",       "MOVIE",     "ACT_V0",    "ACT_V1",    "ACT_V2",
    "ACT_V3",    "ACT_V4",    "ACT_V5",    "ACT_V6",    "GAME_SE2",  "EB10",      "QTKHD",
    "SHEET14",   "SHEET15",   "SHEET16",   "SHEET17",   "SHEET18",   "EN14",      "EN15",
    "SYSTEM_EN", "MOVIE_EN",  "ACT_V0_EN", "ACT_V1_EN", "ACT_V2_EN", "ACT_V3_EN", "ACT_V4_EN",
    "ACT_V5_EN", "ACT_V6_EN", "EB10_EN",   "EN14_EN",   "EN15_EN",
};

// One cue before it is written. Its position in the list returned by CuesOf() becomes its id
// within the sheet, so inserting a cue in the middle renumbers those after it.
struct SampleCue {
    const char* name;
    Tone tone;
    // A looping cue is written with length -1 instead of its tone's length.
    bool loop;
    int32_t category;
};

// Tones of frames at 48 kHz.
Tone Beep(float frequency, int32_t milliseconds, WaveFormat format = WaveFormat::Wav) {
    // 48 frames make one millisecond at 48000 frames a second, so a 60 ms beep has 2880 frames.
    return {frequency, 0.5f, 48 * milliseconds, 1, 48000, format};
}

// The English partner differs in its voice sample only.
std::vector<SampleCue> SystemCues(float voiceFrequency) {
    // Both language sheets come from this one list, so each cue has the same name and id in
    // either; only the frequency passed in for "voice_vol" differs.
    return {
        {"008_sys_cursor", Beep(880.0f, 60), false, CATEGORY_EFFECT},
        {"001_sys_decision0", Beep(660.0f, 120), false, CATEGORY_EFFECT},
        {"002_sys_decision1", Beep(770.0f, 120), false, CATEGORY_EFFECT},
        {"006_sys_cancel", Beep(330.0f, 120), false, CATEGORY_EFFECT},
        {"007_sys_ng", Beep(220.0f, 200), false, CATEGORY_EFFECT},
        {"019_sys_pause", Beep(523.0f, 150), false, CATEGORY_EFFECT},
        {"voice_vol", Beep(voiceFrequency, 300, WaveFormat::Flac), false, CATEGORY_VOICE},
    };
}

// Gives the cues of a sheet by its name in kSheetNames. The list is built anew on each call, and a
// misspelt name is not reported: it yields an empty sheet like any other without samples.
std::vector<SampleCue> CuesOf(const std::string& sheet) {
    if (sheet == "SYSTEM") return SystemCues(440.0f);
    if (sheet == "SYSTEM_EN") return SystemCues(494.0f);
    // Effects at characters: the ones the game names and the sample enemy's.
    if (sheet == "GAME_SE")
        return {{"182_blood_splash", Beep(150.0f, 400), false, CATEGORY_EFFECT},
                {"env_wind", {110.0f, 0.3f, 96000, 2, 48000, WaveFormat::OggVorbis}, true, CATEGORY_EFFECT},
                {"113_swish_1", Beep(1200.0f, 150), false, CATEGORY_EFFECT},
                {"124_hit_sword1", Beep(180.0f, 200), false, CATEGORY_EFFECT},
                {"156_hit_kick2", Beep(120.0f, 200), false, CATEGORY_EFFECT},
                {"161_turn_barrel_1", {90.0f, 0.3f, 48000, 1, 48000, WaveFormat::OggVorbis}, true, CATEGORY_EFFECT},
                {"161_turn_barrel_2", Beep(95.0f, 250), false, CATEGORY_EFFECT},
                {"swipe_se", Beep(1000.0f, 200), false, CATEGORY_EFFECT},
                // Quick-time prompts and field items.
                {"QTK_slowmotion", {60.0f, 0.2f, 48000, 1, 48000, WaveFormat::OggVorbis}, true, CATEGORY_EFFECT},
                {"QTK_button2", Beep(990.0f, 80), false, CATEGORY_EFFECT},
                {"QTK_button3", Beep(1320.0f, 200), false, CATEGORY_EFFECT},
                {"219_break_glass3", Beep(2000.0f, 300), false, CATEGORY_EFFECT},
                {"207_appear_item", Beep(600.0f, 150), false, CATEGORY_EFFECT},
                {"382_get_item", Beep(900.0f, 250), false, CATEGORY_EFFECT},
                {"379_yellow_appaer", Beep(700.0f, 120), false, CATEGORY_EFFECT},
                {"208_get_yellow_aube", Beep(1100.0f, 200), false, CATEGORY_EFFECT}};
    // Both pieces are 96000 frames, two seconds at 48 kHz, and loop. They are spelled out because
    // Beep() fixes values that differ here.
    if (sheet == "BGM")
        return {{"bgm_title", {220.0f, 0.4f, 96000, 2, 48000, WaveFormat::OggVorbis}, true, CATEGORY_MUSIC},
                {"bgm_gallery", {330.0f, 0.4f, 96000, 2, 48000, WaveFormat::OggVorbis}, true, CATEGORY_MUSIC}};
    if (sheet == "ACT_V0") return {{"v0_attack", Beep(300.0f, 500, WaveFormat::Flac), false, CATEGORY_VOICE}};
    // Same cue name as in "ACT_V0" but 350 Hz instead of 300, so the two languages can be told
    // apart by their tone.
    if (sheet == "ACT_V0_EN") return {{"v0_attack", Beep(350.0f, 500, WaveFormat::Flac), false, CATEGORY_VOICE}};
    // The partner's voices.
    if (sheet == "ACT_V1") return {{"v1_call", Beep(400.0f, 500, WaveFormat::Flac), false, CATEGORY_VOICE}};
    if (sheet == "ACT_V1_EN") return {{"v1_call", Beep(450.0f, 500, WaveFormat::Flac), false, CATEGORY_VOICE}};
    // Sheets such as "MOVIE" end up here; WriteSoundData still writes them, without cues.
    return {};
}

// The dot is included, as the result is appended straight to the cue's name.
const char* Extension(WaveFormat format) {
    switch (format) {
    case WaveFormat::Flac: return ".flac";
    case WaveFormat::OggVorbis: return ".ogg";
    default: return ".wav";
    }
}

// Builds the settings in memory and returns the file's bytes: the three categories and one bus
// setting holding a single reverb effect.
std::vector<uint8_t> GlobalSettings() {
    platform::audio::AcfDescription acf;
    acf.categories = {{CATEGORY_MUSIC, "music", 1.0f}, {CATEGORY_EFFECT, "effect", 1.0f}, {CATEGORY_VOICE, "voice", 1.0f}};
    platform::audio::EffectDescription hall{1, platform::audio::kEffectKindReverb, {}};
    // Has to come before the next statement, which copies hall into the bus setting; parameters
    // filled in later would not reach that copy.
    tools::audio::WriteReverbParameters({}, hall.parameters);
    acf.busSettings = {{"DspBusSetting_0", {hall}}};
    return tools::audio::WriteAcf(acf);
}

}  // namespace

// Searches the sheets in id order and returns the first match. A name found in two languages thus
// gives the tone of the sheet listed first: "voice_vol" is 440 from "SYSTEM", not 494 from
// "SYSTEM_EN".
float SampleCueFrequency(const std::string& cueName) {
    for (const char* name : kSheetNames)
        for (const SampleCue& cue : CuesOf(name))
            if (cueName == cue.name) return cue.tone.frequency;
    // No sample cue has frequency 0, so this value means the name is unknown.
    return 0.0f;
}

// Writes the settings, then for each sheet its waves, the sheet itself and its file names.
void WriteSoundData(DataFolder& folder) {
    folder.write("Sound/SYSTEM.acf", GlobalSettings());
    // "SYSTEM" is also a cue sheet's name; the type "ACF" or "ACB" keeps the two entries apart.
    folder.addFname("Sound", "SOUND", "SYSTEM", "ACF", "Sound/SYSTEM.acf");
    // The names must be added in this order and without skipping any, because a sheet's id is its
    // position among them.
    for (const char* name : kSheetNames) {
        const std::string sheetPath = std::string("Sound/") + name + ".acb";
        const std::string bank = std::string("Sound/") + name;
        platform::audio::CueSheetDescription sheet;
        for (const SampleCue& cue : CuesOf(name)) {
            // The sheet refers to the wave by this bare name, while the file goes into the bank's
            // folder: "008_sys_cursor.wav" is stored under "Sound/SYSTEM/".
            const std::string wave = std::string(cue.name) + Extension(cue.tone.format);
            folder.write(bank + "/" + wave, tools::audio::ToneBytes(cue.tone));
            // The size is read before the cue is added, so ids run 0, 1, 2 and so on within each
            // sheet.
            sheet.cues.push_back({int32_t(sheet.cues.size()), cue.name, wave, cue.loop,
                                  cue.loop ? -1 : tools::audio::ToneLengthMs(cue.tone), cue.category});
        }
        // Comes after the loop, once the list is complete, and also runs for empty sheets, which
        // still hold their place in the id order.
        folder.write(sheetPath, tools::audio::WriteCueSheet(sheet));
        folder.addFname("Sound", "SOUND", name, "ACB", sheetPath);
        // An empty sheet needs no wave bank.
        if (!sheet.cues.empty()) folder.addFname("Sound", "SOUND", name, "AWB", bank);
    }
}

}  // namespace sampledata
