#pragma once
// The engine string and the text builder. A string's text may be borrowed
// (a literal, loaded data): bit 0 of the pointer then marks it, and only
// owned text is ever freed. Owned texts are 2-aligned, so their bit 0 is clear.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivResult.h"

namespace Zodiv {

// A new owned copy (strlen + 1 bytes, alignment 2); null for null or out of memory.
char* DuplicateString(const char* text);

class PString {
public:
    const char* m_buffer = nullptr;  // bit 0 set: not owned

    constexpr PString() = default;
    // Owned copy of text; null when out of memory.
    explicit PString(const char* text);
    // Owned copy of the other's text (borrowed or not); null when out of memory.
    PString(const PString& other);
    PString(PString&& other) noexcept : m_buffer(other.m_buffer) { other.m_buffer = nullptr; }
    // Keeps the old text when out of memory.
    PString& operator=(const PString& other);
    PString& operator=(PString&& other) noexcept;
    ~PString();

    // Owned copy of text: 0, or 13 with the string unchanged.
    PResult assign(const char* text);
    PResult assign(const PString& other) { return assign(other.text()); }
    // Borrows text without copying; 5, unchanged, for an odd address.
    PResult adopt(const char* text);

    // The text with the ownership bit cleared (may be null).
    const char* text() const {
        return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(m_buffer) & ~uintptr_t(1));
    }
    bool isOwned() const { return (reinterpret_cast<uintptr_t>(m_buffer) & 1) == 0; }

    // The same pointer (ownership ignored) or the same characters; null equals only null.
    bool operator==(const char* other) const;
    bool operator==(const PString& other) const { return *this == other.text(); }
};

static_assert(sizeof(PString) == 8, "a string is one text pointer");

// Duplicates text into string: 13 when text is not null and the copy fails
// (string unchanged); else frees the old owned text, stores the copy and gives 0.
PResult AssignDuplicateString(PString& string, const char* text);

// Growable text. The array's count is the capacity; the length includes the
// terminating zero, 0 meaning no text at all. Keeps 128 bytes of slack.
class PStringBuilder {
public:
    PArray<char, 1> m_text;
    uint32_t m_length = 0;

    explicit PStringBuilder(const char* text = nullptr) { assign(text); }

    // Null keeps the storage and leaves no text. 13, unchanged, when out of memory.
    PResult assign(const char* text);
    // Bytes up to the first zero among them are kept. 13, unchanged, when out of memory.
    PResult appendBytes(const void* bytes, uint32_t n);
    // A null text appends "NULL Pointer".
    PResult append(const char* text);
    PResult appendNumber(int32_t value);

    // The text, or "" when there is none.
    const char* text() const { return m_length != 0 ? m_text.m_els : ""; }
    uint32_t getLength() const { return m_length; }
    uint32_t getCapacity() const { return m_text.getCount(); }
};

}  // namespace Zodiv
