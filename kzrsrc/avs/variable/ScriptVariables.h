#pragma once
// The named "$" variables that scripts, screens, stage controllers and game
// flow share: one fixed, process-wide table of 32-bit integers, looked up by
// the name hash of the name (never by the text), and the table of predicate
// constants that script conditions test. Nothing creates, deletes or resets
// variables: they keep what was last written for the whole run.
#include <cstdint>

#include "NameHash.h"

// One row of either table.
struct VariableEntry {
    const char* m_name;  // with the leading "$" for variables
    int32_t m_value;     // the variable's value, or the constant's code
    uint32_t m_hash;     // NameHash of the name, filled in at first lookup
};

enum : int32_t {
    SCRIPT_VARIABLE_COUNT = 269,
    PREDICATE_CONSTANT_COUNT = 131,
};

// The variable of that name: the first entry whose hash matches. Null, after
// printing "VariableManager not found" with the name, when there is none.
VariableEntry* FindVariableEntry(const char* name);
// The predicate constant with that name hash, null when none.
const VariableEntry* FindPredicateConstant(NameHash hash);
// Both tables in order, each ended by an entry with a null name.
const VariableEntry* GetVariableTable();
const VariableEntry* GetPredicateConstantTable();

// A handle on one variable, bound by name once and kept: lookups scan the
// table. A handle bound to a name that does not exist reads 0 and ignores
// writes.
class VariableHandle {
public:
    VariableHandle() = default;
    explicit VariableHandle(const char* name) : m_entry(FindVariableEntry(name)) {}

    bool IsBound() const { return m_entry != nullptr; }
    int32_t Get() const { return m_entry ? m_entry->m_value : 0; }
    void Set(int32_t value) const {
        if (m_entry) m_entry->m_value = value;
    }
    // Moves a bound handle n entries on in the table, to step through a run
    // of neighbours ("$player1" to "$player4"). The caller stays in the run.
    void Advance(int32_t n) {
        if (m_entry) m_entry += n;
    }

private:
    VariableEntry* m_entry = nullptr;
};
