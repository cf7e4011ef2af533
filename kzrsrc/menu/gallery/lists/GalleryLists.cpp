/*
 * Parses the sound and model lists from a byte buffer: a fixed head with two counts, then two
 * consecutive runs of records holding two texts each. Both readers clear the output, check the
 * head's size and let ReadRecords validate everything before it keeps an entry. The entries point
 * into the buffer, so it must outlive the lists.
 */
#include "GalleryLists.h"

#include <cstring>

namespace gallery {

namespace {

// Copied bytewise because the buffer need not be aligned for an int32_t.
int32_t ReadI32(const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

float ReadF32(const uint8_t* at) {
    float value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

bool Terminated(const uint8_t* text) { return std::memchr(text, 0, LIST_TEXT_SIZE) != nullptr; }

// Two runs of records from the head on; the counts are checked against the
// bytes left before anything is kept.
ListError ReadRecords(const uint8_t* data, size_t size, int32_t first, int32_t second, std::vector<ListEntry>* a,
                      std::vector<ListEntry>* b) {
    // Tested before the casts, which would turn a negative count into a huge one.
    if (first < 0 || second < 0) return LIST_BAD_COUNT;
    const size_t records = size_t(first) + size_t(second);
    // Dividing the space left avoids overflow in a multiplication. The subtraction needs size to
    // be at least LIST_HEAD_SIZE, which both callers check.
    if (records > (size - LIST_HEAD_SIZE) / LIST_RECORD_SIZE) return LIST_TRUNCATED;
    const uint8_t* record = data + LIST_HEAD_SIZE;
    for (size_t i = 0; i < records; ++i, record += LIST_RECORD_SIZE) {
        if (!Terminated(record) || !Terminated(record + LIST_TEXT_SIZE)) return LIST_UNTERMINATED;
    }
    a->reserve(size_t(first));
    b->reserve(size_t(second));
    record = data + LIST_HEAD_SIZE;
    for (size_t i = 0; i < records; ++i, record += LIST_RECORD_SIZE) {
        // With counts 2 and 1, records 0 and 1 go to a and record 2 to b.
        const ListEntry entry{reinterpret_cast<const char*>(record),
                              reinterpret_cast<const char*>(record + LIST_TEXT_SIZE)};
        (i < size_t(first) ? a : b)->push_back(entry);
    }
    return LIST_OK;
}

}  // namespace

ListError ReadSoundList(const uint8_t* data, size_t size, SoundList* out) {
    out->m_tracks.clear();
    out->m_voices.clear();
    std::memset(out->m_header, 0, sizeof(out->m_header));
    if (data == nullptr || size < LIST_HEAD_SIZE) return LIST_NO_DATA;
    const ListError error = ReadRecords(data, size, ReadI32(data), ReadI32(data + 4), &out->m_tracks, &out->m_voices);
    if (error != LIST_OK) {
        out->m_tracks.clear();
        out->m_voices.clear();
        return error;
    }
    // Copied only on success, so a failed read leaves the header zeroed.
    std::memcpy(out->m_header, data, LIST_HEAD_SIZE);
    return LIST_OK;
}

ListError ReadModelList(const uint8_t* data, size_t size, ModelList* out) {
    *out = ModelList{};
    if (data == nullptr || size < LIST_HEAD_SIZE) return LIST_NO_DATA;
    const ListError error = ReadRecords(data, size, ReadI32(data + 8), ReadI32(data + 12), &out->m_actions,
                                        &out->m_voices);
    if (error != LIST_OK) {
        *out = ModelList{};
        return error;
    }
    out->m_scale = ReadF32(data);
    // Three floats at offsets 16, 20 and 24, right after the two counts.
    for (int32_t i = 0; i < 3; ++i) out->m_targetOffset[i] = ReadF32(data + 16 + 4 * i);
    return LIST_OK;
}

const char* DescribeListError(ListError error) {
    switch (error) {
        case LIST_OK:
            return "read";
        case LIST_NO_DATA:
            return "no list head";
        case LIST_BAD_COUNT:
            return "negative entry count";
        case LIST_TRUNCATED:
            return "entries run past the end of the list";
        case LIST_UNTERMINATED:
            return "a text does not end within its record";
    }
    return "unknown";
}

}  // namespace gallery
