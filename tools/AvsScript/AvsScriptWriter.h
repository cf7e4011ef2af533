#pragma once
// Writes compiled event scripts: a tree of command and marker nodes laid out
// in pre-order, followed by their texts (each text stored once).
#include <cstdint>
#include <string>
#include <vector>

namespace avstools {

class ScriptWriter {
public:
    // The root, node 0. A script has exactly one.
    int AddRoot(int32_t kind);
    // A command node appended to the parent's children.
    int AddNode(int parent, int32_t kind);
    // A marker node: a piece of text of a paragraph, option or headline.
    int AddMarker(int parent, const std::string& text);

    // Attribute pairs, in the order they are added.
    void AddInt(int node, int32_t id, int32_t value);
    void AddFloat(int node, int32_t id, float value);
    void AddShort(int node, int32_t id, int16_t value);
    void AddText(int node, int32_t id, const std::string& text);
    void AddRaw(int node, int32_t id, uint32_t value);

    // The script ends after this node: its link is 0 instead of naming its
    // next sibling or its parent.
    void EndScriptAfter(int node);

    // The whole buffer, or false with the reason.
    bool Write(std::vector<uint8_t>& script, std::string* error) const;
    // A node's offset in the buffer last written.
    uint32_t OffsetOf(int node) const { return m_nodes[size_t(node)].m_offset; }
    int NodeCount() const { return int(m_nodes.size()); }

private:
    struct Pair {
        int32_t m_id;
        uint32_t m_value;
        bool m_isText;
        std::string m_text;
    };
    struct Node {
        int32_t m_kind = 0;
        int m_parent = -1;
        bool m_isMarker = false;
        bool m_endsScript = false;
        std::string m_text;  // markers
        std::vector<Pair> m_pairs;
        std::vector<int> m_children;
        mutable uint32_t m_offset = 0;
    };
    int Append(int parent, Node node);

    std::vector<Node> m_nodes;
};

}  // namespace avstools
