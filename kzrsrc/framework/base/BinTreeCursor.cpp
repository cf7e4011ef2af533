/*
 * Walks a binary tree in place, without copying or allocating, so the document must outlive its
 * cursors. Moves go strictly forward and are checked by NodeFits before they take effect, which
 * bounds the walk and lets the getters read without further tests. There is no way back to a
 * parent: copy the cursor before descending.
 */
#include "BinTreeCursor.h"

#include <cstring>

namespace {

constexpr uint32_t kLastSibling = 0x80000000u;
constexpr uint32_t kMarker = 0x40000000u;
constexpr uint32_t kOffsetMask = 0x00FFFFFFu;
constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kRecordSize = 8;

// Built from single bytes, so the offset may have any alignment.
inline uint32_t ReadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// A null document gets size 0, so NodeFits fails before reading it. NodeFits uses m_document and
// m_size, which must therefore stay declared ahead of m_corrupt.
BinTreeCursor::BinTreeCursor(const void* document, uint32_t size)
    : m_document(static_cast<const uint8_t*>(document)),
      m_size(document != nullptr ? size : 0),
      m_offset(0),
      m_corrupt(!NodeFits(0)) {}

// A marker needs its link word; any other node its header and its records.
bool BinTreeCursor::NodeFits(uint32_t offset) const {
    // Testing the size first keeps the subtraction from wrapping.
    if (m_size < 4 || offset > m_size - 4) return false;
    uint32_t link = ReadWord(m_document + offset);
    if (link & kMarker) return true;
    if (m_size < kHeaderSize || offset > m_size - kHeaderSize) return false;
    uint32_t count = ReadWord(m_document + offset + 4) >> 24;
    // A node at 100 with 3 attributes needs 100 + 12 + 24 = 136 bytes.
    return uint64_t(offset) + kHeaderSize + uint64_t(count) * kRecordSize <= m_size;
}

// A failed move leaves the offset alone but marks the cursor corrupt for good, so later moves fail
// too.
bool BinTreeCursor::MoveTo(uint32_t offset) {
    if (offset <= m_offset || !NodeFits(offset)) {
        m_corrupt = true;
        return false;
    }
    m_offset = offset;
    return true;
}

bool BinTreeCursor::FirstChild() {
    if (m_corrupt) return false;
    if (ReadWord(m_document + m_offset) & kMarker) return false;
    uint32_t child = ReadWord(m_document + m_offset + 4) & kOffsetMask;
    // A plain end, unlike a failed MoveTo; IsCorrupt tells the two apart.
    if (child == 0) return false;
    return MoveTo(child);
}

bool BinTreeCursor::NextSibling() {
    if (m_corrupt) return false;
    uint32_t link = ReadWord(m_document + m_offset);
    // Without the last-sibling bit, 0 still names no sibling.
    if ((link & kLastSibling) || (link & kOffsetMask) == 0) return false;
    return MoveTo(link & kOffsetMask);
}

int32_t BinTreeCursor::GetKind() const {
    if (m_corrupt || (ReadWord(m_document + m_offset) & kMarker)) return -1;
    return int32_t(ReadWord(m_document + m_offset + 8));
}

const uint8_t* BinTreeCursor::GetAttributeNode() const {
    if (m_corrupt) return nullptr;
    const uint8_t* node = m_document + m_offset;
    if ((ReadWord(node) & kMarker) || (ReadWord(node + 4) >> 24) == 0) return nullptr;
    return node;
}

BinTreeAttrCursor::BinTreeAttrCursor(const BinTreeCursor& cursor)
    : m_document(cursor.GetDocument()), m_size(cursor.GetSize()), m_record(0), m_end(0) {
    // The tree cursor has checked that the node's records lie inside the document.
    const uint8_t* node = cursor.GetAttributeNode();
    if (node == nullptr) return;
    m_record = cursor.GetOffset() + kHeaderSize;
    // For 3 attributes on a node at 100, records run from 112 to 136.
    m_end = m_record + (ReadWord(node + 4) >> 24) * kRecordSize;
}

int32_t BinTreeAttrCursor::GetKind() const {
    return IsValid() ? int32_t(ReadWord(m_document + m_record)) : 0;
}

int32_t BinTreeAttrCursor::GetValue() const {
    return IsValid() ? int32_t(ReadWord(m_document + m_record + 4)) : 0;
}

const char* BinTreeAttrCursor::GetString() const {
    if (!IsValid()) return nullptr;
    uint32_t offset = ReadWord(m_document + m_record + 4);
    if (offset >= m_size) return nullptr;
    if (std::memchr(m_document + offset, 0, m_size - offset) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(m_document + offset);
}

bool BinTreeAttrCursor::Next() {
    if (!IsValid()) return false;
    // Stops at m_end, so further calls keep returning false.
    m_record += kRecordSize;
    return IsValid();
}
