#pragma once
// Enumerations that scripts read by name through "Zodiv": a singly linked
// registry, newest first, of (value name, value) tables.
#include <cstdint>

namespace Zodiv::PScripting {

struct PScriptEnumerationValue {
    const char* m_name;
    uint32_t m_value;
};

class PScriptEnumeration {
public:
    explicit PScriptEnumeration(const char* name) : m_name(name) {}

    void setValues(const PScriptEnumerationValue* table, uint32_t count) {
        m_values = table;
        m_count = count;
    }
    // The first entry of that name in table order; false for a null or unknown name.
    bool findValue(const char* valueName, uint32_t* value) const;

    const char* m_name;
    PScriptEnumeration* m_next = nullptr;
    const PScriptEnumerationValue* m_values = nullptr;
    uint32_t m_count = 0;
};

// Sets the table and links the enumeration at the head of the registry unless
// one of the same name is registered already.
void RegisterScriptEnumeration(PScriptEnumeration* enumeration, const PScriptEnumerationValue* table,
                               uint32_t count);
PScriptEnumeration* FindScriptEnumeration(const char* name);

}  // namespace Zodiv::PScripting
