/*
 * Keeps a linked list of script enumerations that is searched by name, and finds values by name
 * within one enumeration. Comparisons are exact, and null names match nothing.
 */
#include "ZodivReflectScriptEnumeration.h"

#include <cstring>

namespace Zodiv::PScripting {

// Constant-initialised head of the registry.
static PScriptEnumeration* s_firstEnumeration = nullptr;

bool PScriptEnumeration::findValue(const char* valueName, uint32_t* value) const {
    if (!valueName) return false;
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_values[i].m_name && std::strcmp(m_values[i].m_name, valueName) == 0) {
            *value = m_values[i].m_value;
            return true;
        }
    }
    return false;
}

void RegisterScriptEnumeration(PScriptEnumeration* enumeration, const PScriptEnumerationValue* table,
                               uint32_t count) {
    enumeration->setValues(table, count);
    // The values are refreshed above even when the name is known, but the list stays as it is.
    // Linking the head a second time would make it point to itself, and searches would never end.
    if (FindScriptEnumeration(enumeration->m_name)) return;
    enumeration->m_next = s_firstEnumeration;
    s_firstEnumeration = enumeration;
}

PScriptEnumeration* FindScriptEnumeration(const char* name) {
    if (!name) return nullptr;
    for (PScriptEnumeration* e = s_firstEnumeration; e; e = e->m_next)
        if (e->m_name && std::strcmp(e->m_name, name) == 0) return e;
    return nullptr;
}

}  // namespace Zodiv::PScripting
