/*
 * Holds text behind a single pointer whose lowest bit records ownership: clear for a private copy,
 * which the string frees, and set for text borrowed through adopt, which it leaves alone. Copying
 * a string always makes a private copy, even of borrowed text. The builder grows its own storage
 * with spare room; its length counts the terminating zero, so 0 means no text and 1 an empty text.
 */
#include "ZodivString.h"

#include <cstdio>
#include <cstring>

#include "ZodivMemory.h"

namespace Zodiv {
namespace {

constexpr uint32_t BUILDER_SLACK = 128;

// Frees text only when the string owns it.
inline void FreeOwnedText(const char* buffer) {
    if ((reinterpret_cast<uintptr_t>(buffer) & 1) == 0) FreeMemory(const_cast<char*>(buffer));
}

}  // namespace

char* DuplicateString(const char* text) {
    if (text == nullptr) return nullptr;
    size_t size = std::strlen(text) + 1;
    // Alignment to 2 keeps the lowest address bit clear, as the ownership mark needs.
    char* copy = static_cast<char*>(AllocateAlignedMemory(size, 2));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

PResult AssignDuplicateString(PString& string, const char* text) {
    // Copy first: text may be the string's own.
    char* copy = DuplicateString(text);
    // A null copy is a failure only if there was text to copy. The old text is then still in
    // place.
    if (text != nullptr && copy == nullptr) return PE_OUT_OF_MEMORY;
    FreeOwnedText(string.m_buffer);
    string.m_buffer = copy;
    return PE_NOERR;
}

PString::PString(const char* text) : m_buffer(DuplicateString(text)) {}

PString::PString(const PString& other) : m_buffer(DuplicateString(other.text())) {}

PString& PString::operator=(const PString& other) {
    if (this != &other) AssignDuplicateString(*this, other.text());
    return *this;
}

PString& PString::operator=(PString&& other) noexcept {
    if (this != &other) {
        FreeOwnedText(m_buffer);
        // The pointer moves with its ownership bit, so borrowed text stays borrowed.
        m_buffer = other.m_buffer;
        other.m_buffer = nullptr;
    }
    return *this;
}

PString::~PString() {
    FreeOwnedText(m_buffer);
    m_buffer = nullptr;
}

PResult PString::assign(const char* text) { return AssignDuplicateString(*this, text); }

PResult PString::adopt(const char* text) {
    // An odd address could not be told from a marked one.
    if ((reinterpret_cast<uintptr_t>(text) & 1) != 0) return PE_INVALID;
    // Adopting the string's own text must not free it; from here on it counts as borrowed.
    if (text != this->text()) FreeOwnedText(m_buffer);
    m_buffer = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(text) | 1);
    return PE_NOERR;
}

bool PString::operator==(const char* other) const {
    const char* mine = text();
    // Two null texts are equal, but null and an empty text are not.
    if (mine == other) return true;
    if (mine == nullptr || other == nullptr) return false;
    return std::strcmp(mine, other) == 0;
}

PResult PStringBuilder::assign(const char* text) {
    if (text == nullptr) {
        m_length = 0;
        return PE_NOERR;
    }
    uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
    // Storage is reused only at the exact size: "abc" needs 4 + 128 = 132 bytes. Null text,
    // handled above, sets the length to 0 and keeps the storage.
    if (m_text.m_count != length + BUILDER_SLACK) {
        char* storage = static_cast<char*>(AllocateAlignedMemory(length + BUILDER_SLACK, 1));
        if (storage == nullptr) return PE_OUT_OF_MEMORY;
        // text may live in the storage being replaced
        std::memcpy(storage, text, length);
        m_text.setArray(storage, length + BUILDER_SLACK);
    } else {
        std::memmove(m_text.m_els, text, length);
    }
    m_length = length;
    return PE_NOERR;
}

// Writes over the old terminating zero and adds a new one: with "abc" the length is 4, two more
// bytes start at index 3, and the length becomes 6. With no text yet, z makes room for the first
// zero, so appending 0 bytes yields an empty text.
PResult PStringBuilder::appendBytes(const void* bytes, uint32_t n) {
    if (n == 0 && m_length != 0) return PE_NOERR;
    uint32_t z = m_length == 0 ? 1 : 0;
    uint32_t start = m_length == 0 ? 0 : m_length - 1;  // over the old terminating zero
    if (getCapacity() < m_length + z + n) {
        // Appending part of our own text: find it again after the move.
        const char* source = static_cast<const char*>(bytes);
        const char* old = m_text.m_els;
        bool inside = old != nullptr && source >= old && source < old + getCapacity();
        size_t offset = inside ? size_t(source - old) : 0;
        PResult result = m_text.resizeWithPreserve(m_length + n + BUILDER_SLACK);
        if (result != PE_NOERR) return result;
        if (inside) bytes = m_text.m_els + offset;
    }
    if (n != 0) std::memmove(m_text.m_els + start, bytes, n);
    m_length += z + n;
    m_text.m_els[m_length - 1] = '\0';
    // A zero among the new bytes ends the text there, and the length is cut to match.
    const void* zero = n != 0 ? std::memchr(m_text.m_els + start, 0, n) : nullptr;
    if (zero != nullptr) m_length = static_cast<uint32_t>(static_cast<const char*>(zero) - m_text.m_els) + 1;
    return PE_NOERR;
}

PResult PStringBuilder::append(const char* text) {
    // Null is made visible in the output as these 12 characters.
    if (text == nullptr) return appendBytes("NULL Pointer", 12);
    return appendBytes(text, static_cast<uint32_t>(std::strlen(text)));
}

PResult PStringBuilder::appendNumber(int32_t value) {
    char buffer[50];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return append(buffer);
}

}  // namespace Zodiv
