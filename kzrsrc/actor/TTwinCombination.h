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
    // The running one; null when none.
    static TTwinCombination* GetLive();
    // The running one ends (task state 3) and is no longer the live one.
    static void Cancel();
    // A heroine died and nobody else can act: the cross gauges empty and
    // the combination ends.
    static void EndByDeath();

    // Its start effects are still pending (its first phase).
    bool IsStarting() const { return m_starting; }
    void SetStarting(bool on) { m_starting = on; }
    float GetTimer() const { return m_timer; }

private:
    float m_timer = 0.0f;
    bool m_starting = true;
    bool m_releasing = false;
};
