#pragma once
// The party's twin combination: while one runs, partners fight beside the
// controlled heroine and their hits count from where she stands.
#include "TAcrCore.h"

class TTwinCombination : public TZodivMemory {
public:
    TTwinCombination();
    ~TTwinCombination() override;
    TTwinCombination(const TTwinCombination&) = delete;
    TTwinCombination& operator=(const TTwinCombination&) = delete;

    // A twin combination exists.
    static bool IsActive();
};
