#pragma once
// A script's variable listener over the program's one variable table and
// its predicate constants. It holds nothing of its own: every runner owns
// one and they all see the same variables.
#include "ScriptListeners.h"
#include "ScriptVariables.h"

class VariableManager : public avs::VariableListener {
public:
    // A name that is not in the table is ignored after the not-found message.
    void Set(const char* name, int32_t value) override;
    // 0 for a name that is not in the table.
    int32_t Get(const char* name) override;
    // The predicate constant with that name hash, tested on player 1's pad or
    // the learned skills: 1 or 0; 0 when no constant has the hash.
    int32_t Test(uint32_t hash) override;

    static VariableEntry* Find(const char* name) { return FindVariableEntry(name); }
};
