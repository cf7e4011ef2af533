#pragma once
// The kit's mixed output written to a wave file, for a program that wants to
// keep what it played (suites read the mix through the testing surface).
// Off by default. While a recording is asked for, the kit mixes through the
// loopback device on the audio clock, as it does headless, because a
// device's output cannot be read back: the file then holds what the game
// played, one server period per server step, not what a speaker heard in
// real time. Samples are 16-bit PCM in the output's channels and sampling
// rate; the header is kept up to date after every step, so a program that
// ends without stopping the recording still leaves a whole file.
#include <cstdint>
#include <string>

namespace platform::audio {

// Creates (or empties) the file at path, which the mixes of the kit's next
// initialisations go to until StopRecording. False with the reason when the
// path is empty, names anything but a regular file, cannot be opened for
// writing, or a recording is running already; nothing is recorded then.
bool StartRecording(const char* path, std::string* error);
// Ends the recording and closes its file.
void StopRecording();
bool IsRecording();
// Frames written so far (one frame holds a sample of every channel).
uint64_t GetRecordedFrames();

}  // namespace platform::audio
