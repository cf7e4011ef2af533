// Writes the seed corpus of the audio description fuzz target into a folder:
// a few cue sheets and global settings made by the writer.
#include <cstdio>
#include <string>

#include "AudioWriter.h"

namespace {

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write, and a failed close counts as a failure because
    // buffered bytes may be lost there.
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    using namespace platform::audio;
    const std::string folder = argv[1];
    CueSheetDescription empty, sheet;
    // The cues vary what a parser branches on: looping and not, a length of -1, and an index and
    // category well away from zero.
    sheet.cues = {{0, "001_sys_decision0", "beep.wav", false, 100, 0},
                  {1, "bgm_loop", "loop.ogg", true, -1, 2},
                  {0x7FFF, "voice", "voice.flac", false, 1500, 31}};
    AcfDescription acf;
    acf.categories = {{0, "master", 1.0f}, {31, "voice", 0.5f}};
    // One setting with two effects of different kinds and one with none, so the effect count
    // varies between records.
    BusSettingDescription setting{"DspBusSetting_0", {{1, kEffectKindReverb, {1, 2, 3}}, {7, 2, {}}}};
    acf.busSettings = {setting, {"", {}}};
    bool ok = Save(folder + "/sheet_empty", tools::audio::WriteCueSheet(empty));
    // Save stands left of the && so that the remaining files are still written after one fails;
    // the exit code reports the failure.
    ok = Save(folder + "/sheet", tools::audio::WriteCueSheet(sheet)) && ok;
    ok = Save(folder + "/acf_empty", tools::audio::WriteAcf({})) && ok;
    ok = Save(folder + "/acf", tools::audio::WriteAcf(acf)) && ok;
    return ok ? 0 : 1;
}
