/*
 * Builds the gallery lists as flat bytes: a zeroed 64-byte head holding the counts, then 256-byte
 * records of two texts each. The records are appended in the order of the counts, so a reader
 * finds the second group by skipping the first. The seed functions run the same writers and then
 * damage some of the results, giving malformed lists beside well-formed ones.
 */
#include "GalleryWriter.h"

#include <cstring>

#include "PackageWriter.h"

namespace kzrtools {

namespace {

constexpr size_t kHead = 64;
constexpr size_t kText = 128;

// The value goes in with the machine's own byte order; the vector must already reach at + 4.
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }
void PutF32(std::vector<uint8_t>& bytes, size_t at, float value) { std::memcpy(bytes.data() + at, &value, 4); }

void PutText(std::vector<uint8_t>& bytes, size_t at, const std::string& text) {
    // A text of 128 bytes or more keeps its first 127; the record was zero-filled, so its last
    // byte stays as the terminator.
    std::memcpy(bytes.data() + at, text.data(), text.size() < kText ? text.size() : kText - 1);
}

void PutRecords(std::vector<uint8_t>& bytes, const std::vector<GalleryListEntry>& entries) {
    for (const GalleryListEntry& entry : entries) {
        const size_t at = bytes.size();
        bytes.resize(at + 2 * kText, 0);
        PutText(bytes, at, entry.first);
        PutText(bytes, at + kText, entry.second);
    }
}

}  // namespace

std::vector<uint8_t> WriteSoundList(const std::vector<GalleryListEntry>& tracks,
                                    const std::vector<GalleryListEntry>& voices) {
    std::vector<uint8_t> bytes(kHead, 0);
    PutI32(bytes, 0, int32_t(tracks.size()));
    PutI32(bytes, 4, int32_t(voices.size()));
    PutRecords(bytes, tracks);
    PutRecords(bytes, voices);
    return bytes;
}

std::vector<uint8_t> WriteModelList(const ModelListSource& source) {
    std::vector<uint8_t> bytes(kHead, 0);
    PutF32(bytes, 0, source.m_scale);
    // Bytes 4 to 7 of the head stay zero, as does the rest after the offset, which ends at byte
    // 28.
    PutI32(bytes, 8, int32_t(source.m_actions.size()));
    PutI32(bytes, 12, int32_t(source.m_voices.size()));
    for (int i = 0; i < 3; ++i) PutF32(bytes, 16 + 4 * size_t(i), source.m_targetOffset[i]);
    PutRecords(bytes, source.m_actions);
    PutRecords(bytes, source.m_voices);
    return bytes;
}

std::vector<uint8_t> WriteGalleryListPackage(const std::vector<uint8_t>& list) {
    zodivtools::PackageWriter package;
    package.addFile(9, list);
    return package.write({});
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SoundListSeeds() {
    std::vector<uint8_t> untermined = WriteSoundList({{"bgm_title", "Title"}}, {});
    // Fills the first name's whole field, so no zero byte ends it before the display name.
    std::memset(untermined.data() + kHead, 'x', kText);
    std::vector<uint8_t> truncated = WriteSoundList({{"bgm_title", "Title"}, {"bgm_arena", "Arena"}}, {});
    // Two records end at 64 + 2 * 256 = 576; the cut to 476 leaves 28 bytes of the last display
    // name while the head still counts two.
    truncated.resize(truncated.size() - 100);
    return {
        {"tracks_and_voices", WriteSoundList({{"bgm_title", "Title"}, {"bgm_arena", "Arena"}},
                                             {{"v_hinata_000", "Hello"}, {"v_hinata_001", "Ready"}})},
        {"empty", WriteSoundList({}, {})},
        {"voices_only", WriteSoundList({}, {{"v_sora_000", "Morning"}})},
        {"unterminated", untermined},
        {"truncated", truncated},
    };
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> ModelListSeeds() {
    ModelListSource hinata;
    hinata.m_scale = 1.5f;
    hinata.m_targetOffset[1] = 20.0f;
    hinata.m_actions = {{"ATN_WAIT", "Stand"}, {"ATN_ATTACK_1\nATN_ATTACK_2\nATN_ATTACK_3", "Combo"}};
    hinata.m_voices = {{"v_hinata_000", "Hello"}};
    ModelListSource bare;
    std::vector<uint8_t> negative = WriteModelList(hinata);
    const int32_t minus = -1;
    // Offset 12 is the voice count; the one voice record stays in place.
    std::memcpy(negative.data() + 12, &minus, 4);
    return {
        {"actions_and_voices", WriteModelList(hinata)},
        {"bare", WriteModelList(bare)},
        {"negative_count", negative},
    };
}

}  // namespace kzrtools
