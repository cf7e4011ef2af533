#pragma once
// The kit's two descriptions, in a layout of our own: the global audio
// settings (categories and DSP bus settings) and a cue sheet (cues with their
// wave files). The writer in tools/ and the readers here share this layout.
//
// Both are little-endian: a 16-byte header (magic, version, two counts), the
// records, then a table of NUL-terminated texts that the records name by
// offset. Readers check every count, offset and text against the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::audio {

constexpr uint32_t kAcfMagic = 0x46415141;    // "AQAF"
constexpr uint32_t kSheetMagic = 0x53435141;  // "AQCS"
constexpr uint32_t kDescriptionVersion = 1;

constexpr int32_t kMaxCategories = 32;
constexpr int32_t kMaxBuses = 8;
constexpr int32_t kMaxCueIndex = 0x7FFF;
constexpr size_t kEffectParameterBytes = 32;
// The effect kind that reverb settings carry. Its parameter block is eight
// little-endian floats: decay time (s), density, diffusion, gain, high-
// frequency gain, high-frequency decay ratio, reflections gain, late gain.
constexpr int32_t kEffectKindReverb = 5;

// Header of both: magic, version, first count, second count.
//   settings: categories, DSP bus settings
//   cue sheet: cues, 0
constexpr size_t kHeaderBytes = 16;
// Category record: id, name offset, volume (float).
constexpr size_t kCategoryBytes = 12;
// DSP bus setting record: name offset, effect count; its effects follow.
constexpr size_t kBusSettingBytes = 8;
// Effect record: bus, kind, parameter block.
constexpr size_t kEffectBytes = 8 + kEffectParameterBytes;
// Cue record: cue index, name offset, wave offset, flags, length (ms, -1 for
// none), category id.
constexpr size_t kCueBytes = 24;
constexpr uint32_t kCueFlagLoop = 1;

struct CategoryDescription {
    int32_t id = 0;
    std::string name;
    float volume = 1.0f;
};

struct EffectDescription {
    int32_t bus = 0;
    int32_t kind = 0;
    uint8_t parameters[kEffectParameterBytes] = {};
};

struct BusSettingDescription {
    std::string name;
    std::vector<EffectDescription> effects;
};

struct AcfDescription {
    std::vector<CategoryDescription> categories;
    std::vector<BusSettingDescription> busSettings;
};

struct CueDescription {
    int32_t index = 0;
    std::string name;
    std::string wave;  // file name inside the sheet's wave bank
    bool loop = false;
    int32_t lengthMs = -1;  // -1: no length (a looping cue)
    int32_t category = 0;
};

struct CueSheetDescription {
    std::vector<CueDescription> cues;
};

// Each returns false with a short reason for truncated or corrupt bytes.
bool ReadAcfDescription(const void* bytes, size_t size, AcfDescription& out, std::string& error);
bool ReadCueSheetDescription(const void* bytes, size_t size, CueSheetDescription& out, std::string& error);

}  // namespace platform::audio
