// The recording of the mix: a wave file that the loopback's server steps
// append to.
#include "audio/AudioRecording.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "audio/AudioKitState.h"

namespace platform::audio {

namespace {

struct Recording {
    int fd = -1;              // the file before its first mix, owned here
    SNDFILE* file = nullptr;  // the file once a mix has its format; owns the descriptor
    std::string path;
    int32_t channels = 0;
    int32_t samplingRate = 0;
    uint64_t frames = 0;
    uint64_t maxFrames = 0;
};

Recording& TheRecording() {
    static Recording recording;
    return recording;
}

bool Active(const Recording& recording) {
    return recording.fd >= 0 || recording.file != nullptr;
}

// A wave file's sizes are 32-bit: the data stops short of 4 GiB with room
// for the header.
uint64_t MaxFrames(int32_t channels) {
    return (uint64_t(0xFFFFFFFFu) - 4096u) / (uint64_t(channels) * 2u);
}

void Stop(const std::string& reason) {
    detail::ReportError("E-RECORD: " + reason + ": " + TheRecording().path);
    StopRecording();
}

}  // namespace

bool StartRecording(const char* path, std::string* error) {
    Recording& recording = TheRecording();
    auto fail = [error](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    if (Active(recording)) return fail("a recording is running already");
    if (path == nullptr || *path == '\0') return fail("no file named");
    // Not truncated before it is known to be a regular file; a pipe or a
    // device must not hold the open up.
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return fail("not a regular file");
    }
    if (ftruncate(fd, 0) != 0) {
        const int code = errno;
        close(fd);
        return fail(std::strerror(code));
    }
    recording = Recording{};
    recording.fd = fd;
    recording.path = path;
    return true;
}

void StopRecording() {
    Recording& recording = TheRecording();
    if (recording.file) sf_close(recording.file);
    else if (recording.fd >= 0) close(recording.fd);
    recording = Recording{};
}

bool IsRecording() {
    return Active(TheRecording());
}

uint64_t GetRecordedFrames() {
    return TheRecording().frames;
}

namespace detail {

bool RecordingWanted() {
    return IsRecording();
}

void BeginRecordedMix(int32_t channels, int32_t samplingRate) {
    Recording& recording = TheRecording();
    if (recording.file) {
        // Later initialisations append while the format stays.
        if (channels != recording.channels || samplingRate != recording.samplingRate)
            Stop("the output's format changed");
        return;
    }
    if (recording.fd < 0) return;
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = samplingRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_fd(recording.fd, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        Stop(std::string("cannot write the wave file (") + sf_strerror(nullptr) + ")");
        return;
    }
    recording.fd = -1;
    recording.file = file;
    recording.channels = channels;
    recording.samplingRate = samplingRate;
    recording.maxFrames = MaxFrames(channels);
    // Loud mixes are clipped, not wrapped round.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
}

void RecordMix(const float* samples, int32_t frames) {
    Recording& recording = TheRecording();
    if (!recording.file || frames <= 0) return;
    if (recording.frames + uint64_t(frames) > recording.maxFrames) {
        Stop("the wave file is full");
        return;
    }
    const sf_count_t written = sf_writef_float(recording.file, samples, frames);
    if (written != frames) {
        Stop(std::string("cannot write the wave file (") + sf_strerror(recording.file) + ")");
        return;
    }
    recording.frames += uint64_t(frames);
}

}  // namespace detail

}  // namespace platform::audio
