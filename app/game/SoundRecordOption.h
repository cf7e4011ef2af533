#pragma once
// The program's option "-record_sound=<file>" ("/record_sound=" alike): the
// sound the game mixes goes to that wave file as it plays (the mix runs on
// the audio clock then; see platform/audio/AudioRecording.h). Off unless
// given; the last such option counts.
#include <string>

// Starts the recording the arguments ask for. False, with a message for the
// user, when one is asked for and cannot start; true otherwise.
bool StartSoundRecordingOption(int argc, char** argv, std::string* message);
