/*
 * Walks a script's node tree with an explicit stack of parents, so deep nesting costs heap memory
 * and not call stack. CheckScript settles null and size, then hands the buffer to a Checker, which
 * takes the root first and then one child chain after another. The first failure writes its
 * message and returns false all the way out. The bytes claimed by visited nodes are recorded in
 * one shared bitmap. IsNodeOfKind walks a script that has passed, without repeating those tests.
 */
#include "ScriptCheck.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "ScriptNode.h"

namespace avs {
namespace {

class Checker {
public:
    // One bit for each script byte, rounded up: 13 bytes need (13 + 7) / 8 = 2 bytes of bitmap.
    // The backward search stops at the last NUL, so each text later needs one comparison instead
    // of a scan of its own.
    Checker(const uint8_t* script, uint32_t size, ScriptCheckError* error)
        : m_script(script), m_size(size), m_error(error), m_covered((size + 7) / 8, 0) {
        // A text is terminated when a NUL follows it anywhere in the buffer.
        for (uint32_t i = size; i > 0; --i) {
            if (script[i - 1] == 0) {
                m_lastNul = int64_t(i - 1);
                break;
            }
        }
    }

    // The size is within 12 bytes and 16 MiB.
    bool Run() {
        uint32_t rootLink = ReadWord(m_script, 0);
        if (rootLink != 0 && rootLink != LINK_LAST_CHILD) {
            return Fail("root node link 0x%08X is neither 0 nor 0x80000000", rootLink);
        }
        if (!CheckCommand(0)) return false;
        std::vector<uint32_t> parents{0};
        while (!parents.empty()) {
            uint32_t parent = parents.back();
            parents.pop_back();
            if (!CheckChildren(parent, parents)) return false;
        }
        return true;
    }

private:
    // Follows one sibling chain and puts off the grandchildren by pushing each command that has
    // children. The chain may end at a last child that names this parent, or at a link offset of
    // 0. A loop cannot keep it going: each node passed claims its bytes in Cover, so a second
    // visit fails.
    bool CheckChildren(uint32_t parent, std::vector<uint32_t>& parents) {
        uint32_t from = parent;  // the node that names child
        uint32_t child = ScriptNode(m_script, parent).FirstChild();
        // A chain that ends the script names no parent whose state comes back
        // after a Set: the siblings after it run as Set too, and Set reads its
        // first pair without looking at the count.
        uint32_t setAt = 0;
        uint32_t pairless = 0;
        while (child != 0) {
            if (!Fits(child, 4)) {
                return Fail("node at 0x%X: next node 0x%X is outside the script (%u bytes)", from, child, m_size);
            }
            ScriptNode node(m_script, child);
            uint32_t link = node.Link();
            if (link & LINK_RESERVED) return Fail("node at 0x%X: link 0x%08X has reserved bits set", child, link);
            if (node.IsMarker()) {
                if (!CheckMarker(child)) return false;
            } else {
                if (!CheckCommand(child)) return false;
                if (node.FirstChild() != 0) parents.push_back(child);
                // Tested before setAt is updated, so a Set does not count as its own follower. 0
                // can mean none in both variables because offset 0 ends the loop. The finding
                // matters only if the chain runs out without a last child.
                if (setAt != 0 && pairless == 0 && node.PairCount() == 0) pairless = child;
                if (setAt == 0 && node.Kind() == KIND_SET) setAt = child;
            }
            if (node.IsLastChild()) {
                if (node.LinkOffset() != parent) {
                    return Fail("node at 0x%X: last child names 0x%X as its parent instead of 0x%X", child,
                                node.LinkOffset(), parent);
                }
                return true;
            }
            // A chain without a last child ends the script where it stops.
            from = child;
            child = node.LinkOffset();
        }
        if (pairless != 0) {
            return Fail("node at 0x%X: runs as the Set at 0x%X before the script ends and has no attribute pair",
                        pairless, setAt);
        }
        return true;
    }

    bool CheckMarker(uint32_t offset) {
        if (!Fits(offset, MARKER_NODE_SIZE)) return Fail("marker at 0x%X runs past the end of the script", offset);
        if (!Cover(offset, MARKER_NODE_SIZE)) return false;
        return CheckText(offset, -1, ReadWord(m_script, offset + 4));
    }

    bool CheckCommand(uint32_t offset) {
        if (!Fits(offset, COMMAND_HEADER_SIZE)) return Fail("node at 0x%X runs past the end of the script", offset);
        ScriptNode node(m_script, offset);
        int32_t count = node.PairCount();
        if (count < 0) return Fail("node at 0x%X: attribute count %d", offset, count);
        uint32_t bytes = COMMAND_HEADER_SIZE + uint32_t(count) * PAIR_SIZE;
        if (!Fits(offset, bytes)) return Fail("node at 0x%X: %d attribute pairs run past the end of the script", offset, count);
        if (count == 0 && NeedsFirstPair(node.Kind())) {
            return Fail("node at 0x%X: kind %d has no attribute pair", offset, node.Kind());
        }
        if (!Cover(offset, bytes)) return false;
        for (int32_t i = 0; i < count; ++i) {
            ScriptPair pair = node.Pair(i);
            // Only a Text value is an offset into the buffer; a value of another encoding could
            // fail the range test by chance.
            if (EncodingOf(pair.m_id) == AttributeEncoding::Text && !CheckText(offset, pair.m_id, pair.m_value)) {
                return false;
            }
        }
        return true;
    }

    // id -1: a marker's text.
    bool CheckText(uint32_t node, int32_t id, uint32_t text) {
        if (text >= m_size) {
            return Fail("node at 0x%X: text 0x%X of attribute %d is outside the script (%u bytes)", node, text, id, m_size);
        }
        if (int64_t(text) > m_lastNul) return Fail("node at 0x%X: text 0x%X of attribute %d is not terminated", node, text, id);
        return true;
    }

    // Subtracting after the first test avoids a sum that could wrap: with size 100, offset 96 and
    // 4 bytes give 4 <= 4, while offset 97 gives 4 <= 3 and fails.
    bool Fits(uint32_t offset, uint32_t bytes) const { return offset <= m_size && bytes <= m_size - offset; }

    // Each node's bytes belong to it alone: a node reached twice, through a
    // loop or a shared child, overlaps itself.
    bool Cover(uint32_t offset, uint32_t bytes) {
        for (uint32_t i = offset; i < offset + bytes; ++i) {
            uint8_t bit = uint8_t(1u << (i & 7));
            if (m_covered[i >> 3] & bit) return Fail("node at 0x%X overlaps another node or is reached twice", offset);
            m_covered[i >> 3] |= bit;
        }
        return true;
    }

    // Returns false so that a caller can report and leave in one statement. The format positions
    // are 2 and 3 because the implicit this counts as argument 1.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (m_error) {
            va_list args;
            va_start(args, format);
            std::vsnprintf(m_error->m_message, sizeof(m_error->m_message), format, args);
            va_end(args);
        }
        return false;
    }

    const uint8_t* m_script;
    uint32_t m_size;
    ScriptCheckError* m_error;
    std::vector<uint8_t> m_covered;
    // -1 makes text offset 0 fail too when the buffer holds no NUL; signed 64 bits can hold it
    // beside any uint32_t offset.
    int64_t m_lastNul = -1;
};

}  // namespace

bool CheckScript(const void* data, uint32_t size, ScriptCheckError* error) {
    if (data == nullptr) {
        if (error) std::snprintf(error->m_message, sizeof(error->m_message), "no script data");
        return false;
    }
    const char* fault = nullptr;
    if (size > MAX_SCRIPT_SIZE) {
        fault = "larger than 16 MiB";
    } else if (size < COMMAND_HEADER_SIZE) {
        fault = "shorter than its root node";
    }
    if (fault) {
        if (error) std::snprintf(error->m_message, sizeof(error->m_message), "script of %u bytes is %s", size, fault);
        return false;
    }
    if (error) error->m_message[0] = '\0';
    return Checker(static_cast<const uint8_t*>(data), size, error).Run();
}

// Finds the offset by walking the tree, since a number from outside could point into the middle of
// a node. Markers do not match. Bounds and loops are not tested here, so the script must have
// passed CheckScript.
bool IsNodeOfKind(const uint8_t* script, uint32_t offset, int32_t kind) {
    std::vector<uint32_t> parents{0};
    if (offset == 0) return ScriptNode(script, 0).Kind() == kind;
    while (!parents.empty()) {
        uint32_t child = ScriptNode(script, parents.back()).FirstChild();
        parents.pop_back();
        while (child != 0) {
            ScriptNode node(script, child);
            if (!node.IsMarker()) {
                if (child == offset) return node.Kind() == kind;
                if (node.FirstChild() != 0) parents.push_back(child);
            }
            if (node.IsLastChild()) break;
            child = node.LinkOffset();
        }
    }
    return false;
}

}  // namespace avs
