/*
 * Turns raw script bytes into typed reads, so the walk can follow a script without building a tree
 * in memory. A ScriptNode is a borrowed buffer pointer plus an offset, cheap to copy and valid
 * only while the buffer lives. Each accessor reads the words again through ReadWord, and a
 * ScriptPair leaves the choice of value type to its caller.
 */
#pragma once
// A view of one node of a script buffer that has passed CheckScript: every
// offset it reads lies inside the buffer, so nothing here checks bounds.
#include <bit>
#include <cstdint>
#include <cstring>

#include "ScriptFormat.h"

namespace avs {

static_assert(std::endian::native == std::endian::little, "script words are read in place");

inline uint32_t ReadWord(const uint8_t* script, uint32_t offset) {
    uint32_t word;
    std::memcpy(&word, script + offset, sizeof(word));
    return word;
}

struct ScriptPair {
    int32_t m_id;
    uint32_t m_value;

    int32_t Int() const { return int32_t(m_value); }
    float Float() const { return std::bit_cast<float>(m_value); }
    int16_t Short() const { return int16_t(m_value & 0xFFFFu); }
};

class ScriptNode {
public:
    ScriptNode(const uint8_t* script, uint32_t offset) : m_script(script), m_offset(offset) {}

    uint32_t Offset() const { return m_offset; }
    uint32_t Link() const { return ReadWord(m_script, m_offset); }
    bool IsMarker() const { return (Link() & LINK_MARKER) != 0; }
    bool IsLastChild() const { return (Link() & LINK_LAST_CHILD) != 0; }
    // The parent when IsLastChild(), otherwise the next sibling: 0x80000040 leads up to the parent
    // at 0x40.
    uint32_t LinkOffset() const { return Link() & OFFSET_MASK; }

    // Command nodes only.
    uint32_t FirstChild() const { return ReadWord(m_script, m_offset + 4) & OFFSET_MASK; }
    // The int8_t cast keeps the sign: 0x02000040 gives 2 pairs and first child 0x40.
    int32_t PairCount() const { return int8_t(ReadWord(m_script, m_offset + 4) >> 24); }
    int32_t Kind() const { return int32_t(ReadWord(m_script, m_offset + 8)); }
    // The index must be below PairCount(). For a node at 0x40, pair 1 starts at 0x40 + 12 + 8 =
    // 0x54.
    ScriptPair Pair(int32_t index) const {
        uint32_t at = m_offset + COMMAND_HEADER_SIZE + uint32_t(index) * PAIR_SIZE;
        return {int32_t(ReadWord(m_script, at)), ReadWord(m_script, at + 4)};
    }

    // Marker nodes only.
    const char* MarkerText() const { return Text(ReadWord(m_script, m_offset + 4)); }

    const char* Text(uint32_t offset) const { return reinterpret_cast<const char*>(m_script + offset); }

private:
    const uint8_t* m_script;
    uint32_t m_offset;
};

}  // namespace avs
