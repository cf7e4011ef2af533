#pragma once
// Writes the gallery's list files (the raw data of their packages): the
// sound list (tracks and voices) and a character's model list (scale,
// camera target offset, actions, voices), and packages holding one as raw
// entry 0 of type 9.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kzrtools {

// (cue name or action id text, display name); each is cut to 127 bytes.
using GalleryListEntry = std::pair<std::string, std::string>;

std::vector<uint8_t> WriteSoundList(const std::vector<GalleryListEntry>& tracks,
                                    const std::vector<GalleryListEntry>& voices);

struct ModelListSource {
    float m_scale = 1.0f;
    float m_targetOffset[3] = {0.0f, 0.0f, 0.0f};
    std::vector<GalleryListEntry> m_actions;  // an id text may hold several lines ("a\nb")
    std::vector<GalleryListEntry> m_voices;
};
std::vector<uint8_t> WriteModelList(const ModelListSource& source);

// A package whose only file is the list as raw data of type 9.
std::vector<uint8_t> WriteGalleryListPackage(const std::vector<uint8_t>& list);

// Seed files of the list readers' fuzz targets: (name, bytes).
std::vector<std::pair<std::string, std::vector<uint8_t>>> SoundListSeeds();
std::vector<std::pair<std::string, std::vector<uint8_t>>> ModelListSeeds();

}  // namespace kzrtools
