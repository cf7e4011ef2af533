/*
 * Collects a script as a tree of nodes kept in one vector and addressed by index, then turns it
 * into a single buffer. AddRoot must come first, as the other calls index into nodes that already
 * exist. Write works in passes: node offsets in pre-order, then text offsets behind the nodes,
 * then sibling links, and last the words themselves, which need the results of the earlier passes.
 * It is const, yet it stores the offsets in the nodes, where OffsetOf finds them.
 */
#include "AvsScriptWriter.h"

#include <bit>
#include <cstring>
#include <map>

#include "ScriptFormat.h"

namespace avstools {

// Clears earlier nodes, so a second call starts a new script and the indices handed out before no
// longer apply.
int ScriptWriter::AddRoot(int32_t kind) {
    m_nodes.clear();
    Node root;
    root.m_kind = kind;
    m_nodes.push_back(root);
    return 0;
}

// The parent is reached by index after push_back, because growing the vector may move the nodes
// and would leave an earlier reference dangling.
int ScriptWriter::Append(int parent, Node node) {
    node.m_parent = parent;
    m_nodes.push_back(std::move(node));
    int index = int(m_nodes.size()) - 1;
    m_nodes[size_t(parent)].m_children.push_back(index);
    return index;
}

int ScriptWriter::AddNode(int parent, int32_t kind) {
    Node node;
    node.m_kind = kind;
    return Append(parent, std::move(node));
}

int ScriptWriter::AddMarker(int parent, const std::string& text) {
    Node node;
    node.m_isMarker = true;
    node.m_text = text;
    return Append(parent, std::move(node));
}

void ScriptWriter::AddInt(int node, int32_t id, int32_t value) {
    AddRaw(node, id, uint32_t(value));
}

// Keeps the bit pattern and does not convert: 1.0f is stored as 0x3F800000.
void ScriptWriter::AddFloat(int node, int32_t id, float value) {
    AddRaw(node, id, std::bit_cast<uint32_t>(value));
}

// Going through uint16_t keeps the upper half of the word zero: -1 becomes 0x0000FFFF, not
// 0xFFFFFFFF.
void ScriptWriter::AddShort(int node, int32_t id, int16_t value) {
    AddRaw(node, id, uint16_t(value));
}

// The value stays 0 in the pair; Write puts the text's offset in its place once the texts have
// been laid out.
void ScriptWriter::AddText(int node, int32_t id, const std::string& text) {
    m_nodes[size_t(node)].m_pairs.push_back({id, 0, true, text});
}

void ScriptWriter::AddRaw(int node, int32_t id, uint32_t value) {
    m_nodes[size_t(node)].m_pairs.push_back({id, value, false, {}});
}

void ScriptWriter::EndScriptAfter(int node) {
    m_nodes[size_t(node)].m_endsScript = true;
}

namespace {

// Overwrites four bytes in place, so the buffer must already reach at + 4.
void PutWord(std::vector<uint8_t>& out, uint32_t at, uint32_t word) {
    std::memcpy(out.data() + at, &word, sizeof(word));  // little-endian hosts only, as the reader
}

}  // namespace

bool ScriptWriter::Write(std::vector<uint8_t>& script, std::string* error) const {
    auto fail = [error](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    if (m_nodes.empty()) return fail("the script has no root node");

    // Offsets in pre-order.
    std::vector<int> order;
    // An explicit stack replaces recursion, so deep nesting does not use up the call stack.
    // Children are pushed in reverse to come off in order: with children 1 and 3 under node 0, and
    // 2 under 1, the result is 0, 1, 2, 3.
    std::vector<int> pending{0};
    while (!pending.empty()) {
        int index = pending.back();
        pending.pop_back();
        order.push_back(index);
        const std::vector<int>& children = m_nodes[size_t(index)].m_children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
    // Counted in 64 bits so that the sum does not wrap before the size limit is tested.
    uint64_t size = 0;
    for (int index : order) {
        const Node& node = m_nodes[size_t(index)];
        if (!node.m_isMarker && node.m_pairs.size() > avs::MAX_PAIR_COUNT) {
            return fail("a node has more than 127 attribute pairs");
        }
        node.m_offset = uint32_t(size);
        size += node.m_isMarker ? avs::MARKER_NODE_SIZE
                                : avs::COMMAND_HEADER_SIZE + node.m_pairs.size() * avs::PAIR_SIZE;
    }

    // Texts after the nodes, each once.
    std::map<std::string, uint32_t> texts;
    std::vector<uint8_t> textBytes;
    // Needs the final node size, as texts start right behind the nodes. With 100 bytes of nodes,
    // "Yes" lands at 100 and the next new text at 104, after the terminator. The loop below enters
    // all the texts, so the later calls only look offsets up.
    auto textOffset = [&](const std::string& text) {
        auto found = texts.find(text);
        if (found != texts.end()) return found->second;
        uint32_t at = uint32_t(size + textBytes.size());
        texts.emplace(text, at);
        textBytes.insert(textBytes.end(), text.begin(), text.end());
        textBytes.push_back(0);
        return at;
    };
    for (int index : order) {
        const Node& node = m_nodes[size_t(index)];
        if (node.m_isMarker) textOffset(node.m_text);
        for (const Pair& pair : node.m_pairs) {
            if (pair.m_isText) textOffset(pair.m_text);
        }
    }
    if (size + textBytes.size() > avs::MAX_SCRIPT_SIZE) return fail("the script is larger than 16 MiB");

    // Each child names its next sibling; the last one names its parent.
    std::vector<uint32_t> links(m_nodes.size(), 0);
    for (const Node& parent : m_nodes) {
        for (size_t i = 0; i < parent.m_children.size(); ++i) {
            bool last = i + 1 == parent.m_children.size();
            links[size_t(parent.m_children[i])] =
                last ? avs::LINK_LAST_CHILD | parent.m_offset : m_nodes[size_t(parent.m_children[i + 1])].m_offset;
        }
    }

    script.assign(size_t(size), 0);
    script.insert(script.end(), textBytes.begin(), textBytes.end());
    for (int index : order) {
        const Node& node = m_nodes[size_t(index)];
        uint32_t link = node.m_endsScript ? 0 : links[size_t(index)];
        if (node.m_isMarker) {
            PutWord(script, node.m_offset, link | avs::LINK_MARKER);
            PutWord(script, node.m_offset + 4, textOffset(node.m_text));
            continue;
        }
        // Zero can mean "no children" because offset 0 belongs to the root, which is never a
        // child.
        uint32_t firstChild = node.m_children.empty() ? 0 : m_nodes[size_t(node.m_children[0])].m_offset;
        PutWord(script, node.m_offset, link);
        // The pair count takes the top byte and the offset the lower 24 bits, which is why both
        // are limited above. Three pairs and a first child at 0x40 give 0x03000040.
        PutWord(script, node.m_offset + 4, firstChild | uint32_t(node.m_pairs.size()) << 24);
        PutWord(script, node.m_offset + 8, uint32_t(node.m_kind));
        uint32_t at = node.m_offset + avs::COMMAND_HEADER_SIZE;
        for (const Pair& pair : node.m_pairs) {
            PutWord(script, at, uint32_t(pair.m_id));
            PutWord(script, at + 4, pair.m_isText ? textOffset(pair.m_text) : pair.m_value);
            at += avs::PAIR_SIZE;
        }
    }
    return true;
}

}  // namespace avstools
