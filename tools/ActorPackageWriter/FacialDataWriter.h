#pragma once
// Facial data of the sample characters: lip-sync objects (timed vowel
// letters) and the facial clip sets that the lip-sync task asks for by name
// (eye clips "EXPnn_EYE00" open and "EXPnn_EYE01" closed, mouth clips
// "EXPnn_MOUTHmm").
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ActorPackageWriter.h"

// Entries (time in frames, letter) in the order given: an 8-byte head, the
// count's offset (16) and the entries' offset (20), the count, the entries.
std::vector<uint8_t> WriteLipSyncData(const std::vector<std::pair<float, char>>& entries);
// "Hello" spoken over a second: closed, e, o, n, a, i, u, closed.
std::vector<std::pair<float, char>> MakeSampleLipSyncEntries();

// Every clip name the expression table names, each once.
std::vector<std::string> FacialClipNames();
// A motion package of the strip's walk clip under every facial clip name.
ActorPackageSource MakeSampleFacialMotions(bool otherByteOrder = false);
