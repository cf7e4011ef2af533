/*
 * Looks up variables and predicate constants by name hash, walking a table from the front so that
 * the first match wins. Both finders call HashTables first, since a row's hash means nothing until
 * then.
 */
#include "ScriptVariables.h"

#include <cstdio>

#include "ScriptVariableTables.h"

namespace {

bool s_hashed = false;

// Hashes every name of both tables once; later lookups compare hashes only.
void HashTables() {
    if (s_hashed) return;
    // The row with the null name ends the walk, so neither table may have one earlier.
    for (VariableEntry* e = g_scriptVariables; e->m_name; ++e) e->m_hash = vor::CalcNameHash(e->m_name);
    for (VariableEntry* e = g_predicateConstants; e->m_name; ++e) e->m_hash = vor::CalcNameHash(e->m_name);
    s_hashed = true;
}

}  // namespace

VariableEntry* FindVariableEntry(const char* name) {
    HashTables();
    NameHash hash = vor::CalcNameHash(name);
    for (VariableEntry* e = g_scriptVariables; e->m_name; ++e) {
        if (e->m_hash == hash) return e;
    }
    // A null name is printed as empty text.
    std::printf("VariableManager not found \"%s\"\n", name ? name : "");
    return nullptr;
}

const VariableEntry* FindPredicateConstant(NameHash hash) {
    HashTables();
    for (const VariableEntry* e = g_predicateConstants; e->m_name; ++e) {
        if (e->m_hash == hash) return e;
    }
    return nullptr;
}

const VariableEntry* GetVariableTable() {
    return g_scriptVariables;
}

const VariableEntry* GetPredicateConstantTable() {
    return g_predicateConstants;
}
