#pragma once
// Reads a command's attribute pairs in order: the later of two pairs with
// one id wins, and an id the command does not read is reported.
#include <cstdint>

#include "ScriptContext.h"

namespace avs {

enum : int32_t { ATTRIBUTE_ID_COUNT = 52 };

class Attributes {
public:
    Attributes(const ScriptContext& context, const ScriptNode& node, uint64_t accepted) : m_node(node) {
        for (int32_t i = 0, count = node.PairCount(); i < count; ++i) {
            ScriptPair pair = node.Pair(i);
            if (pair.m_id >= 0 && pair.m_id < ATTRIBUTE_ID_COUNT && (accepted >> pair.m_id) & 1) {
                m_present |= uint64_t(1) << pair.m_id;
                m_values[pair.m_id] = pair.m_value;
            } else {
                context.ReportUnrecognised(node.Kind(), pair.m_id);
            }
        }
    }

    bool Has(int32_t id) const { return (m_present >> id) & 1; }
    int32_t Int(int32_t id, int32_t fallback = 0) const { return Has(id) ? int32_t(m_values[id]) : fallback; }
    float Float(int32_t id, float fallback = 0.0f) const { return Has(id) ? ScriptPair{id, m_values[id]}.Float() : fallback; }
    int16_t Short(int32_t id) const { return Has(id) ? ScriptPair{id, m_values[id]}.Short() : int16_t(0); }
    // Null when absent.
    const char* Text(int32_t id) const { return Has(id) ? m_node.Text(m_values[id]) : nullptr; }

private:
    const ScriptNode& m_node;
    uint64_t m_present = 0;
    uint32_t m_values[ATTRIBUTE_ID_COUNT] = {};
};

}  // namespace avs
