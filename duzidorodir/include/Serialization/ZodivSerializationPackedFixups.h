#pragma once
// The packed fix-up sections of a cluster file: varints and the group coding
// of array, pointer-array and pointer fix-ups, decoded one list at a time.
#include <cstdint>

#include "Serialization/ZodivSerializationClusterFormat.h"

namespace Zodiv::PSerialization::PBinary {

// Group byte: bits 0-2 the mode, bits 3-7 flags.
enum : uint8_t {
    FIXUP_MODE_MASK = 0x07,
    FIXUP_MODE_ALL = 0,        // every object in turn, each with its values
    FIXUP_MODE_SUBGROUPS = 1,  // sub-groups sharing their values
    FIXUP_MODE_LIST = 2,       // k listed objects, then their values
    FIXUP_MODE_EXCEPT = 3,     // all but k listed objects, then their values
    FIXUP_MODE_BITMAP = 4,     // one bit per object, then the values of the set ones
    FIXUP_MODE_ENTRIES = 5,    // k entries, each its object and values
    FIXUP_MODE_STRIDE = 6,     // start, step, k; each object with its values
    FIXUP_NO_COUNT = 0x08,         // element count (array) / element index (pointer) not stored: 0
    FIXUP_NO_USER_FIXUP = 0x10,    // pointer: no user fix-up varint
    FIXUP_GROUP_TARGET_LIST = 0x20,  // pointer: one target list for the group, after the member
    FIXUP_NO_TARGET_OFFSET = 0x40,   // pointer: target offset 0
};

// A bounded byte cursor: reading past the end fails and sticks.
struct PFixupCursor {
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
    bool m_failed = false;

    PFixupCursor(const void* data, uint32_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}
    uint8_t readByte() {
        if (m_position >= m_size) {
            m_failed = true;
            return 0;
        }
        return m_data[m_position++];
    }
    // Unsigned LEB128 taken as 32 bits; more than five bytes fail.
    uint32_t readVarint() {
        if (!m_failed && m_size - m_position >= 5) {
            // Room for the longest value: no byte needs its own bound check.
            const uint8_t* at = m_data + m_position;
            uint32_t value = 0;
            for (uint32_t k = 0; k < 5; ++k) {
                value |= uint32_t(at[k] & 0x7F) << (7 * k);
                if (!(at[k] & 0x80)) {
                    m_position += k + 1;
                    return value;
                }
            }
        }
        return readLongVarint();
    }
    // A byte at a time: near the end of the section, or a value too long.
    uint32_t readLongVarint();
};

// Appends the LEB128 bytes of value to out (at most 5); returns how many.
uint32_t EncodeVarint(uint32_t value, uint8_t* out);

// Decode `count` fix-ups of one list of n objects, starting at the cursor.
// 0; or 6 on a bad mode or sub-kind (printed at level 3), on running past the
// section or on producing more entries than count.
PResult DecodeArrayFixups(PFixupCursor& cursor, uint32_t count, uint32_t n, PArrayFixup* out);
PResult DecodePointerFixups(PFixupCursor& cursor, uint32_t count, uint32_t n, PPointerFixup* out);

}  // namespace Zodiv::PSerialization::PBinary
