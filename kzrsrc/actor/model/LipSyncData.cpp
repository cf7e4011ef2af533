/*
 * Checks a block of lip-sync data once, then tells which mouth shape belongs to a time. Open
 * verifies the offsets, the count and the times before it keeps pointers into the caller's block,
 * which must therefore outlive the lookups. ShapeAt steps through the entries and turns the last
 * letter passed into a shape number. After a failed Open the count is 0, so ShapeAt gives the
 * closed mouth.
 */
#include "LipSyncData.h"

#include <cmath>
#include <cstring>

namespace {

uint32_t LipDataU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float LipDataFloat(const uint8_t* p) {
    const uint32_t bits = LipDataU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool LipDataFail(const char** why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

}  // namespace

bool CLipSyncData::Open(const uint8_t* data, uint32_t length, const char** why) {
    m_data = m_entries = nullptr;
    m_count = 0;
    if (data == nullptr || length < HEADER_SIZE) return LipDataFail(why, "shorter than its header");
    const uint32_t countAt = LipDataU32(data + 8);
    const uint32_t entriesAt = LipDataU32(data + 12);
    // The header test guarantees at least 16 bytes, so the subtraction cannot wrap. With 40 bytes
    // the count may start at 36 at the latest.
    if (countAt > length - 4u) return LipDataFail(why, "the entry count lies past the data");
    const int32_t count = int32_t(LipDataU32(data + countAt));
    if (count < 0) return LipDataFail(why, "a negative entry count");
    // The product needs 64 bits: 0x20000000 entries of 8 bytes would wrap to 0 in 32.
    if (entriesAt > length || uint64_t(count) * ENTRY_SIZE > uint64_t(length - entriesAt))
        return LipDataFail(why, "the entries run past the data");
    // The clip ends once every entry's time has passed: each must be finite.
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(LipDataFloat(data + entriesAt + size_t(i) * ENTRY_SIZE)))
            return LipDataFail(why, "an entry time that is not finite");
    m_data = data;
    m_entries = data + entriesAt;
    m_count = count;
    return true;
}

float CLipSyncData::GetTime(int32_t index) const {
    if (index < 0 || index >= m_count) return 0.0f;
    return LipDataFloat(m_entries + size_t(index) * ENTRY_SIZE);
}

uint8_t CLipSyncData::GetLetter(int32_t index) const {
    return index >= 0 && index < m_count ? m_entries[size_t(index) * ENTRY_SIZE + 4] : uint8_t('-');
}

int32_t CLipSyncData::ShapeOfLetter(uint8_t letter) {
    switch (letter) {
    case 'A': case 'a': return 2;
    case 'E': case 'e': return 5;
    case 'I': case 'i': return 3;
    case 'N': case 'n': return 1;
    case 'O': case 'o': return 6;
    case 'U': case 'u': return 4;
    default: return 0;
    }
}

int32_t CLipSyncData::ShapeAt(float time, int32_t* passed) const {
    uint8_t letter = '-';
    int32_t count = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        // With entries at 10 and 20, time 20 still gives the first letter and a count of 1.
        if (!(GetTime(i) < time)) break;
        letter = GetLetter(i);
        ++count;
    }
    if (passed != nullptr) *passed = count;
    return ShapeOfLetter(letter);
}
