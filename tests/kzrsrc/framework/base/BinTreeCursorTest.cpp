/*
 * Checks that cursors over a binary tree linked by offsets visit nodes, markers and attributes in
 * order and refuse damaged data. Document appends words and returns the offset of what it wrote;
 * Catalogue builds a small tree with it and patches in the links that were unknown at first. The
 * tests step a BinTreeCursor through children and siblings and open a BinTreeAttrCursor on a node
 * for its records. The cursors read the document in place, so its bytes must outlive them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BinTreeCursor.h"

namespace {

// Lays out a small document in little-endian words, the way the data files hold it.
class Document {
public:
    // A header takes 12 bytes. The second word packs the child's offset into its low 24 bits and
    // the number of attribute records into the top 8. The records must be appended directly behind
    // the header, before any other node.
    uint32_t Node(uint32_t link, uint32_t firstChild, uint32_t count, int32_t kind) {
        uint32_t at = Size();
        Word(link);
        Word(firstChild | count << 24);
        Word(uint32_t(kind));
        return at;
    }
    // A marker is told apart by bit 30 of its link and is only 8 bytes long, with no word for a
    // kind.
    uint32_t Marker(uint32_t link) {
        uint32_t at = Size();
        Word(link | 0x40000000u);
        Word(0);
        return at;
    }
    // The value is either a plain number or the offset of a text.
    void Attribute(int32_t kind, uint32_t value) {
        Word(uint32_t(kind));
        Word(value);
    }
    uint32_t Text(const std::string& text) {
        uint32_t at = Size();
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        return at;
    }
    void Patch(uint32_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) m_bytes[at + i] = uint8_t(value >> (8 * i));
    }
    void Word(uint32_t value) {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(value >> (8 * i)));
    }
    uint32_t Size() const { return uint32_t(m_bytes.size()); }
    const uint8_t* Data() const { return m_bytes.data(); }
    std::vector<uint8_t> m_bytes;
};

// Set in the link of a last sibling, whose remaining bits hold the parent's offset instead of a
// next node's.
constexpr uint32_t kLast = 0x80000000u;

// root(kind 0) -> { accessory(kind 5, name "hat", value 7, display "Hat"), marker, item(kind 6, no attributes) }
//   accessory -> { character(kind 9) }
struct Catalogue {
    Document doc;
    uint32_t root, accessory, character, marker, item, name, display;

    // The offsets come out as root 0, accessory 12 (a header and three records, 36 bytes),
    // character 48, marker 60, item 68, name 80 and display 84, 88 bytes in all.
    Catalogue() {
        root = doc.Node(0, 0, 0, 0);
        accessory = doc.Node(0, 0, 3, 5);
        doc.Attribute(0, 0);
        doc.Attribute(3, 7);
        doc.Attribute(1, 0);
        character = doc.Node(kLast | accessory, 0, 0, 9);
        marker = doc.Marker(0);
        item = doc.Node(kLast | root, 0, 0, 6);
        name = doc.Text("hat");
        display = doc.Text("Hat");
        doc.Patch(root + 4, accessory);
        doc.Patch(accessory, marker);
        // Patch replaces the whole word, so the record count of 3 has to be given again; the
        // marker's flag below is repeated for the same reason.
        doc.Patch(accessory + 4, character | 3u << 24);
        // 12 skips the header and 4 the record's kind. The third record starts at 12 + 2 * 8 = 28.
        doc.Patch(accessory + 12 + 4, name);
        doc.Patch(accessory + 28 + 4, display);
        doc.Patch(marker, item | 0x40000000u);
    }
};

TEST(BinTreeCursor, WalksNodesAndAttributes) {
    Catalogue c;
    BinTreeCursor cursor(c.doc.Data(), c.doc.Size());
    EXPECT_FALSE(cursor.IsCorrupt());
    EXPECT_EQ(cursor.GetKind(), 0);
    EXPECT_EQ(cursor.GetAttributeNode(), nullptr);
    EXPECT_FALSE(cursor.NextSibling()) << "the root has no sibling";

    ASSERT_TRUE(cursor.FirstChild());
    EXPECT_EQ(cursor.GetOffset(), c.accessory);
    EXPECT_EQ(cursor.GetKind(), 5);
    ASSERT_EQ(cursor.GetAttributeNode(), c.doc.Data() + c.accessory);

    BinTreeAttrCursor attr(cursor);
    std::vector<std::string> seen;
    do {
        seen.push_back(std::to_string(attr.GetKind()) + "=" +
                       (attr.GetKind() == 3 ? std::to_string(attr.GetValue()) : std::string(attr.GetString())));
    } while (attr.Next());
    EXPECT_EQ(seen, (std::vector<std::string>{"0=hat", "3=7", "1=Hat"}));
    EXPECT_FALSE(attr.Next());

    // The copy walks on its own, so cursor still stands on the accessory for the sibling steps
    // below.
    BinTreeCursor child = cursor;
    ASSERT_TRUE(child.FirstChild());
    EXPECT_EQ(child.GetKind(), 9);
    EXPECT_FALSE(child.NextSibling()) << "last sibling";
    EXPECT_FALSE(child.FirstChild());

    ASSERT_TRUE(cursor.NextSibling());
    EXPECT_EQ(cursor.GetOffset(), c.marker);
    EXPECT_EQ(cursor.GetKind(), -1);
    EXPECT_EQ(cursor.GetAttributeNode(), nullptr);
    EXPECT_FALSE(cursor.FirstChild()) << "a marker has no children";
    ASSERT_TRUE(cursor.NextSibling());
    EXPECT_EQ(cursor.GetKind(), 6);
    EXPECT_FALSE(BinTreeAttrCursor(cursor).IsValid());
    EXPECT_FALSE(cursor.NextSibling());
    // Running out of siblings is a normal end and does not mark the document as corrupt.
    EXPECT_FALSE(cursor.IsCorrupt());
}

TEST(BinTreeCursor, CorruptDocumentsAreNeverReadOutside) {
    // Too small for a root, or no document at all.
    Document tiny;
    // Two words make 8 bytes, less than the 12 of a root header.
    tiny.Word(0);
    tiny.Word(0);
    EXPECT_TRUE(BinTreeCursor(tiny.Data(), tiny.Size()).IsCorrupt());
    BinTreeCursor none(nullptr, 100);
    EXPECT_TRUE(none.IsCorrupt());
    EXPECT_FALSE(none.FirstChild());
    EXPECT_EQ(none.GetKind(), -1);

    // Each case breaks one word of a sound document, then walks it: 'c' first child, 's' next sibling.
    struct Case {
        const char* what;
        uint32_t patchAt;
        uint32_t value;
        const char* walk;
    };
    // Only lends its offsets: each broken catalogue has the same layout, so they fit there too.
    Catalogue base;
    // Links to children and next siblings must lead forward, or a walk could go round in circles.
    // The header case points to 88 - 8 = 80, where 12 bytes would end at 92; 200 records would
    // need 1,600 bytes.
    const Case cases[] = {
        {"child beyond the end", base.root + 4, 0x00FFFFF0u, "c"},
        {"child pointing at its own node", base.accessory + 4, base.accessory | 3u << 24, "cc"},
        {"sibling pointing backwards", base.accessory, base.accessory, "cs"},
        {"sibling whose header runs past the end", base.accessory, base.doc.Size() - 8, "cs"},
        {"records running past the end", base.accessory + 4, base.character | 200u << 24, "c"},
    };
    for (const Case& c : cases) {
        Catalogue broken;
        broken.doc.Patch(c.patchAt, c.value);
        BinTreeCursor cursor(broken.doc.Data(), broken.doc.Size());
        bool moved = true;
        for (const char* step = c.walk; *step != 0 && moved; ++step) {
            moved = *step == 'c' ? cursor.FirstChild() : cursor.NextSibling();
        }
        EXPECT_FALSE(moved) << c.what;
        EXPECT_TRUE(cursor.IsCorrupt()) << c.what;
        // Corruption sticks: once it is found, the cursor refuses further steps and offers no
        // attributes.
        EXPECT_FALSE(cursor.NextSibling()) << c.what;
        EXPECT_FALSE(cursor.FirstChild()) << c.what;
        EXPECT_EQ(cursor.GetAttributeNode(), nullptr) << c.what;
    }
}

TEST(BinTreeCursor, StringsMustLieInsideTheDocument) {
    Catalogue c;
    c.doc.Patch(c.accessory + 12 + 4, c.doc.Size());      // just past the end
    // 20 is the second record, at 12 + 8. GetString treats its value as an offset although its
    // kind holds a number elsewhere, and a lone NUL reads as an empty text.
    c.doc.Patch(c.accessory + 20 + 4, c.doc.Size() - 1);  // the last byte: the NUL of "Hat"
    BinTreeCursor cursor(c.doc.Data(), c.doc.Size());
    ASSERT_TRUE(cursor.FirstChild());
    BinTreeAttrCursor attr(cursor);
    EXPECT_EQ(attr.GetString(), nullptr);
    attr.Next();
    EXPECT_STREQ(attr.GetString(), "");

    // A text without a NUL before the end of the document.
    Catalogue open;
    // Overwrites the NUL that ends "Hat", the document's last byte. "hat" keeps its own NUL and
    // can still be read.
    open.doc.m_bytes.back() = 'x';
    BinTreeCursor cursor2(open.doc.Data(), open.doc.Size());
    ASSERT_TRUE(cursor2.FirstChild());
    BinTreeAttrCursor attr2(cursor2);
    EXPECT_STREQ(attr2.GetString(), "hat");
    attr2.Next();
    attr2.Next();
    EXPECT_EQ(attr2.GetString(), nullptr);
}

}  // namespace
