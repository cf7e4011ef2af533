// Decoding of the packed fix-up sections.
#include "Serialization/ZodivSerializationPackedFixups.h"

#include "ZodivPrint.h"

namespace Zodiv::PSerialization::PBinary {

// Reads seven bits per byte, lowest group first, until a byte without the 0x80 bit: 0xAC 0x02
// gives 0x2C + (2 << 7) = 300. The shifts run 0, 7, 14, 21, 28, so a fifth byte that still asks
// for more marks the cursor failed. The 0 returned on failure is also a valid value, so callers
// have to look at m_failed.
uint32_t PFixupCursor::readLongVarint() {
    uint32_t value = 0;
    for (uint32_t shift = 0; shift < 35; shift += 7) {
        const uint8_t b = readByte();
        if (m_failed) return 0;
        value |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return value;
    }
    m_failed = true;
    return 0;
}

// Counterpart of the varint reader. `out` needs room for five bytes, the most a 32-bit value
// takes. The loop body runs before its test, so that zero still yields one byte.
uint32_t EncodeVarint(uint32_t value, uint8_t* out) {
    uint32_t n = 0;
    do {
        uint8_t b = uint8_t(value & 0x7F);
        value >>= 7;
        if (value) b |= 0x80;
        out[n++] = b;
    } while (value);
    return n;
}

namespace {

// The values that follow an object index: what differs per kind of fix-up.
void ReadValues(PFixupCursor& c, uint8_t flags, PArrayFixup& e) {
    // A value left out by a flag takes no bytes in the stream, so the order of reads here is the
    // format itself.
    e.m_count = (flags & FIXUP_NO_COUNT) ? 0 : c.readVarint();
    e.m_offset = c.readVarint();
}

void ReadValues(PFixupCursor& c, uint8_t flags, PPointerFixup& e) {
    // A sub-group's template carries the values of the one before it.
    e.m_userFixupIndex = -1;
    if (!(flags & FIXUP_NO_USER_FIXUP)) {
        // Stored plus one so that 0 can mean no user fix-up: 3 selects index 2, and 0 goes on to
        // the ordinary target fields below.
        const uint32_t u = c.readVarint();
        if (u > 0) {
            // The target is the user fix-up's value; only the element index follows.
            e.m_userFixupIndex = int32_t(u - 1);
            e.m_elementIndex = (flags & FIXUP_NO_COUNT) ? 0 : c.readVarint();
            return;
        }
    }
    e.m_targetObjectIndex = c.readVarint();
    // With the group flag set, run() has already read one list index for the whole group into the
    // template, and this entry got it by copy.
    if (!(flags & FIXUP_GROUP_TARGET_LIST)) e.m_targetListIndex = c.readVarint();
    e.m_targetOffset = (flags & FIXUP_NO_TARGET_OFFSET) ? 0 : c.readVarint();
    e.m_elementIndex = (flags & FIXUP_NO_COUNT) ? 0 : c.readVarint();
}

// The unnamed pointer parameter only selects the overload; run() passes a typed null. The -1 for
// pointer entries means no user fix-up.
PArrayFixup MakeTemplate(uint32_t member, PArrayFixup*) { return {member, 0, 0, 0}; }
PPointerFixup MakeTemplate(uint32_t member, PPointerFixup*) { return {member, 0, 0, 0, 0, 0, -1}; }

// Expands groups into `count` entries of `out`. Each group gives a mode, flags and a member; its
// mode then says which objects get an entry and where their values lie. Whatever the group shares
// sits in m_template, which produce() copies into each new entry before the entry's own values are
// read. Errors stick in the cursor's m_failed, so several reads may pass before a check. After
// PE_CORRUPT, `out` may be partly filled.
template <class Entry>
class PDecoder {
public:
    PDecoder(PFixupCursor& cursor, uint32_t count, uint32_t n, Entry* out)
        : m_cursor(cursor), m_count(count), m_n(n), m_out(out) {}

    PResult run() {
        // A group may add no entries; the loop still advances because every group header consumes
        // input.
        while (m_produced < m_count) {
            const uint8_t g = m_cursor.readByte();
            const uint32_t v = m_cursor.readVarint();
            // Rotates right by one, so the low bit of the varint becomes the top bit of the
            // member: 8 gives 4, 9 gives 0x80000004. A member with its top bit set thus still
            // packs into few bytes.
            m_template = MakeTemplate((v >> 1) | (v << 31), static_cast<Entry*>(nullptr));
            m_flags = uint8_t(g & ~FIXUP_MODE_MASK);
            // Array entries have no target list, so this must be dropped at compile time for them.
            if constexpr (sizeof(Entry) == sizeof(PPointerFixup)) {
                if (m_flags & FIXUP_GROUP_TARGET_LIST) m_template.m_targetListIndex = m_cursor.readVarint();
            }
            if (m_cursor.m_failed) return PE_CORRUPT;
            const PResult result = group(g & FIXUP_MODE_MASK);
            if (result != PE_NOERR) return result;
            if (m_cursor.m_failed) return PE_CORRUPT;
        }
        return PE_NOERR;
    }

private:
    // One more entry for object i; null when the list's count is used up.
    Entry* produce(uint32_t i) {
        // The one place that hands out entries, and so the guard against writing past `out`.
        // Running over the count marks the cursor failed, which makes the whole decode end as
        // corrupt.
        if (m_produced >= m_count || m_cursor.m_failed) {
            m_cursor.m_failed = true;
            return nullptr;
        }
        Entry* e = &m_out[m_produced++];
        *e = m_template;
        e->m_objectIndex = i;
        return e;
    }

    bool withValues(uint32_t i) {
        Entry* e = produce(i);
        if (!e) return false;
        ReadValues(m_cursor, m_flags, *e);
        return !m_cursor.m_failed;
    }

    // Below 256 objects each index fits a raw byte; as a varint, index 200 would take two.
    uint32_t readIndex() { return m_n < 256 ? m_cursor.readByte() : m_cursor.readVarint(); }

    // Values of entries first..m_produced-1, each in turn.
    bool valuesFrom(uint32_t first) {
        // Used where the stream holds all object indices of a group first and their values
        // afterwards, in the same order.
        for (uint32_t i = first; i < m_produced && !m_cursor.m_failed; ++i) ReadValues(m_cursor, m_flags, m_out[i]);
        return !m_cursor.m_failed;
    }

    // Objects of modes 2, 3, 4 and 6 without values (sub-groups use the template's).
    bool objectsOf(uint32_t kind, bool valuesEach, uint32_t limit) {
        const uint32_t first = m_produced;
        switch (kind) {
        case FIXUP_MODE_LIST: {
            const uint32_t k = m_cursor.readVarint();
            // The comma expression marks the cursor failed and returns false.
            if (k > limit) return m_cursor.m_failed = true, false;
            for (uint32_t j = 0; j < k; ++j) {
                const uint32_t i = readIndex();
                if (m_cursor.m_failed || !produce(i)) return false;
            }
            break;
        }
        case FIXUP_MODE_EXCEPT: {
            const uint32_t k = m_cursor.readVarint();
            if (k > m_n) return m_cursor.m_failed = true, false;
            uint32_t next = 0;
            // The excluded indices must rise strictly. The extra round with j == k uses m_n as a
            // last exclusion to emit the tail. With m_n = 5 and exclusions 1 and 3, the rounds
            // produce 0, then 2, then 4.
            for (uint32_t j = 0; j <= k; ++j) {
                const uint32_t excluded = j < k ? readIndex() : m_n;
                // `next` is one past the previous exclusion, so a repeated or smaller index is
                // rejected here.
                if (m_cursor.m_failed || excluded < next || excluded > m_n) return m_cursor.m_failed = true, false;
                for (; next < excluded; ++next)
                    if (!produce(next)) return false;
                next = excluded + 1;
            }
            break;
        }
        case FIXUP_MODE_BITMAP: {
            for (uint32_t byte = 0; byte < (m_n + 7) / 8; ++byte) {
                const uint8_t bits = m_cursor.readByte();
                if (m_cursor.m_failed) return false;
                // Lowest bit first: 0x05 in the second byte selects objects 8 and 10.
                for (uint32_t bit = 0; bit < 8; ++bit)
                    if ((bits >> bit) & 1)
                        if (!produce(byte * 8 + bit)) return false;
            }
            break;
        }
        case FIXUP_MODE_STRIDE: {
            const uint32_t start = m_cursor.readVarint();
            const uint32_t step = m_cursor.readVarint();
            const uint32_t k = m_cursor.readVarint();
            if (m_cursor.m_failed || k > limit) return m_cursor.m_failed = true, false;
            // Start 2, step 3, count 4 gives objects 2, 5, 8 and 11. Values are read along the
            // way, so this case returns directly; falling through to valuesFrom would read them
            // twice.
            for (uint32_t j = 0; j < k; ++j)
                if (valuesEach ? !withValues(start + j * step) : !produce(start + j * step)) return false;
            return true;
        }
        default:
            return false;
        }
        return valuesEach ? valuesFrom(first) : true;
    }

    PResult group(uint32_t mode) {
        const uint32_t limit = m_count - m_produced;
        switch (mode) {
        case FIXUP_MODE_ALL:
            for (uint32_t i = 0; i < m_n; ++i)
                if (!withValues(i)) return PE_CORRUPT;
            return PE_NOERR;
        case FIXUP_MODE_SUBGROUPS: {
            // The sub-groups of one group together yield exactly m_n entries.
            const uint32_t end = m_produced + m_n;
            while (m_produced < end) {
                const uint8_t kind = m_cursor.readByte();
                if (m_cursor.m_failed) return PE_CORRUPT;
                if (kind != FIXUP_MODE_LIST && kind != FIXUP_MODE_EXCEPT && kind != FIXUP_MODE_BITMAP &&
                    kind != FIXUP_MODE_STRIDE) {
                    PrintTTY(PTTY_ERROR, "Unexpected unpacking value for group'%d'\n", int(FIXUP_MODE_SUBGROUPS));
                    return PE_CORRUPT;
                }
                // Read into the template, not an entry: all objects of the sub-group share this
                // one set of values, which is why objectsOf is called without values of its own.
                ReadValues(m_cursor, m_flags, m_template);
                const uint32_t before = m_produced;
                if (!objectsOf(kind, false, end - m_produced)) return PE_CORRUPT;
                if (m_produced > end || m_produced == before) return PE_CORRUPT;  // a sub-group must move on
            }
            return PE_NOERR;
        }
        case FIXUP_MODE_LIST:
        case FIXUP_MODE_EXCEPT:
        case FIXUP_MODE_BITMAP:
        case FIXUP_MODE_STRIDE:
            return objectsOf(mode, true, limit) ? PE_NOERR : PE_CORRUPT;
        case FIXUP_MODE_ENTRIES: {
            const uint32_t k = m_cursor.readVarint();
            if (m_cursor.m_failed || k > limit) return PE_CORRUPT;
            for (uint32_t j = 0; j < k; ++j) {
                // A single object can only have index 0, so the stream leaves it out.
                const uint32_t i = m_n == 1 ? 0 : m_cursor.readVarint();
                if (!withValues(i)) return PE_CORRUPT;
            }
            return PE_NOERR;
        }
        default:
            PrintTTY(PTTY_ERROR, "Unexpected unpacking value '%d'\n", int(mode));
            return PE_CORRUPT;
        }
    }

    PFixupCursor& m_cursor;
    uint32_t m_count;
    uint32_t m_n;
    Entry* m_out;
    uint32_t m_produced = 0;
    uint8_t m_flags = 0;
    Entry m_template{};
};

}  // namespace

// `count` is the number of entries `out` must hold; `n` is the number of objects the groups select
// from. A count of zero reads nothing.
PResult DecodeArrayFixups(PFixupCursor& cursor, uint32_t count, uint32_t n, PArrayFixup* out) {
    return PDecoder<PArrayFixup>(cursor, count, n, out).run();
}

PResult DecodePointerFixups(PFixupCursor& cursor, uint32_t count, uint32_t n, PPointerFixup* out) {
    return PDecoder<PPointerFixup>(cursor, count, n, out).run();
}

}  // namespace Zodiv::PSerialization::PBinary
