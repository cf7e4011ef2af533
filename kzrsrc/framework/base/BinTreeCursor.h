#pragma once
// Cursors over a binary tree document (the accessory catalogue's data): 32-bit
// little-endian words, offsets from the document start, the root node at 0.
//
// node: word 0  next sibling offset (bits 0-23), bit 31 on the last sibling,
//               bit 30 on a node without children or attributes (a marker);
//       word 1  first child offset (bits 0-23, 0 none), attribute count (bits 24-31);
//       word 2  kind;
//       then the attribute records: (kind, value), 8 bytes each.
//
// Every offset is checked against the document's size. A link that leaves the
// document, or points back to or before its own node (which could loop), is
// not followed: the move fails and the cursor reports the document corrupt.
#include <cstdint>

class BinTreeCursor {
public:
    // Starts at the root; a document too small for its root is corrupt.
    BinTreeCursor(const void* document, uint32_t size);

    bool FirstChild();
    bool NextSibling();
    // -1 for a marker node, else word 2.
    int32_t GetKind() const;
    // The node when it is no marker and has at least one attribute, else null.
    const uint8_t* GetAttributeNode() const;

    uint32_t GetOffset() const { return m_offset; }
    const uint8_t* GetDocument() const { return m_document; }
    uint32_t GetSize() const { return m_size; }
    bool IsCorrupt() const { return m_corrupt; }

private:
    bool MoveTo(uint32_t offset);
    bool NodeFits(uint32_t offset) const;

    const uint8_t* m_document;
    uint32_t m_size;
    uint32_t m_offset;
    bool m_corrupt;
};

// Walks the attribute records of the node a tree cursor stands on.
class BinTreeAttrCursor {
public:
    explicit BinTreeAttrCursor(const BinTreeCursor& node);

    // False when the node has no attributes (or none are left).
    bool IsValid() const { return m_record < m_end; }
    int32_t GetKind() const;
    int32_t GetValue() const;
    // The NUL-terminated text at the value's offset; null when it does not lie
    // inside the document or has no NUL before the end.
    const char* GetString() const;
    // False at the end.
    bool Next();

private:
    const uint8_t* m_document;
    uint32_t m_size;
    uint32_t m_record;  // offsets from the document start
    uint32_t m_end;
};
