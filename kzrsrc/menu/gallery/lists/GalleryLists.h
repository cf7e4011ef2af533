#pragma once
// The gallery's list files, raw data entry 0 of type 9 of their packages.
// Sound list: track and voice counts, 56 bytes not read, then 256-byte
// records (cue name, display name; 128 bytes each). Model list: the model's
// scale, action and voice counts and the camera target offset in a 64-byte
// head, then action records (action id text, which may hold several lines,
// and display name) and voice records (cue name, display name). The lists
// point into the data, which must outlive them. A file whose counts do not
// fit its size, or whose texts do not end within their 128 bytes, is refused.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gallery {

constexpr size_t LIST_HEAD_SIZE = 64;
constexpr size_t LIST_TEXT_SIZE = 128;
constexpr size_t LIST_RECORD_SIZE = 2 * LIST_TEXT_SIZE;
constexpr int32_t LIST_DATA_TYPE = 9;

struct ListEntry {
    const char* m_name;     // cue name or action id text
    const char* m_display;  // what the list window shows
};

struct SoundList {
    uint8_t m_header[LIST_HEAD_SIZE] = {};
    std::vector<ListEntry> m_tracks;
    std::vector<ListEntry> m_voices;
};

struct ModelList {
    float m_scale = 1.0f;
    float m_targetOffset[3] = {0.0f, 0.0f, 0.0f};
    std::vector<ListEntry> m_actions;
    std::vector<ListEntry> m_voices;
};

// Why a list file was refused; LIST_OK when read.
enum ListError : int32_t {
    LIST_OK = 0,
    LIST_NO_DATA,        // null or shorter than the head
    LIST_BAD_COUNT,      // a negative count
    LIST_TRUNCATED,      // the records run past the end
    LIST_UNTERMINATED,   // a text without its NUL inside its 128 bytes
};

// The lists are emptied first and stay empty on failure.
ListError ReadSoundList(const uint8_t* data, size_t size, SoundList* out);
ListError ReadModelList(const uint8_t* data, size_t size, ModelList* out);
const char* DescribeListError(ListError error);

}  // namespace gallery
