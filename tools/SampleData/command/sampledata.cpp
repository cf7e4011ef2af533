// Builds the sample data folder: sampledata <folder> [--sample-save]. With
// --sample-save the first slot holds the sample save (a new game with orbs).
//
// sampledata --hear <recording.wav> [--from=<s>] [--to=<s>] <cue>... tells
// whether a recording of the program's sound (its option "-record_sound=")
// holds each sample cue, by the cue's tone, between the two seconds: 0 when
// every cue is heard, 1 when one is not, 2 when the recording cannot be read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SampleData.h"
#include "ToneListener.h"

namespace {

bool Seconds(const char* text, double* out) {
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return end != text && *end == '\0' && *out >= 0.0;
}

int Hear(int argc, char** argv) {
    double from = 0.0, to = 0.0;
    std::vector<std::string> cues;
    std::vector<tools::audio::ToneHeard> tones;
    for (int i = 3; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strncmp(argument, "--from=", 7) == 0 && Seconds(argument + 7, &from)) continue;
        if (std::strncmp(argument, "--to=", 5) == 0 && Seconds(argument + 5, &to)) continue;
        const float frequency = sampledata::SampleCueFrequency(argument);
        if (argument[0] == '-' || frequency <= 0.0f) {
            std::fprintf(stderr, "%s is no sample cue with a tone\n", argument);
            return 2;
        }
        cues.push_back(argument);
        tones.push_back({frequency});
    }
    if (cues.empty()) {
        std::fprintf(stderr, "no cue to hear\n");
        return 2;
    }
    tools::audio::WaveFileInfo info;
    std::string error;
    if (!tools::audio::ListenToWaveFile(argv[2], from, to, tones, &info, &error)) {
        std::fprintf(stderr, "cannot read the recording %s: %s\n", argv[2], error.c_str());
        return 2;
    }
    std::printf("recording %s: %.2f s, %d channels, %d Hz; listened from %.2f s to %.2f s\n", argv[2], info.seconds,
                info.channels, info.samplingRate, from, to > 0.0 ? to : info.seconds);
    bool all = true;
    for (size_t i = 0; i < cues.size(); ++i) {
        const tools::audio::ToneHeard& tone = tones[i];
        if (tone.firstSecond >= 0.0) {
            std::printf("heard %s (%.0f Hz): %.2f s of it, first at %.2f s, loudest %.4f\n", cues[i].c_str(),
                        double(tone.frequency), tone.secondsHeard, tone.firstSecond, tone.loudest);
        } else {
            std::printf("not heard %s (%.0f Hz): loudest %.4f\n", cues[i].c_str(), double(tone.frequency),
                        tone.loudest);
            all = false;
        }
    }
    return all ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--hear") == 0) return Hear(argc, argv);
    const bool sampleSave = argc == 3 && std::strcmp(argv[2], "--sample-save") == 0;
    if (argc != 2 && !sampleSave) {
        std::fprintf(stderr,
                     "usage: %s <data folder> [--sample-save]\n"
                     "       %s --hear <recording.wav> [--from=<s>] [--to=<s>] <cue>...\n",
                     argv[0], argv[0]);
        return 2;
    }
    sampledata::DataFolder folder(argv[1]);
    bool ok = sampledata::BuildSampleData(folder);
    if (sampleSave) ok = sampledata::WriteSampleSave(folder, 0) && ok;
    for (const std::string& path : folder.written()) std::printf("wrote %s\n", path.c_str());
    for (const std::string& path : folder.failures()) std::fprintf(stderr, "could not write %s\n", path.c_str());
    return ok ? 0 : 1;
}
