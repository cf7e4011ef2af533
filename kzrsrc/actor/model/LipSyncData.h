#pragma once
// Lip-sync data: a raw object of the "LipSync" package, read in place. After
// an 8-byte head that nothing reads, two offsets from the data's start: of
// the entry count and of the entries, each a time in frames (1/60 s) and the
// vowel being spoken from then on, in increasing time order. Little-endian.
#include <cstdint>

class CLipSyncData {
public:
    static constexpr uint32_t HEADER_SIZE = 16;
    static constexpr uint32_t ENTRY_SIZE = 8;

    // False (and empty) when the offsets, the count or the entries do not lie
    // within the length, or an entry's time is not finite; why, when asked.
    // The data stays the caller's.
    bool Open(const uint8_t* data, uint32_t length, const char** why = nullptr);
    bool IsOpen() const { return m_data != nullptr; }
    int32_t GetCount() const { return m_count; }
    float GetTime(int32_t index) const;
    uint8_t GetLetter(int32_t index) const;

    // Mouth shape of a letter: 1 N, 2 A, 3 I, 4 U, 5 E, 6 O, 0 (closed) for
    // anything else.
    static int32_t ShapeOfLetter(uint8_t letter);
    // The shape at a time: the letter of the last entry strictly before it
    // ("-", closed, before the first); *passed says how many entries lie
    // before it.
    int32_t ShapeAt(float time, int32_t* passed = nullptr) const;

private:
    const uint8_t* m_data = nullptr;
    const uint8_t* m_entries = nullptr;
    int32_t m_count = 0;
};
