#pragma once
// The party's twin combination: the one running team attack. While it runs,
// partners fight beside the controlled heroine, their hits count from where
// she stands, and the party's cross gauges drain; it ends when the
// controlled heroine's gauge is empty.
#include <cstdint>

#include "TAcrCore.h"

class TTwinCombination : public TZodivMemory {
public:
    TTwinCombination();
    // Tells the party's group that the rotation ends now.
    ~TTwinCombination() override;
    TTwinCombination(const TTwinCombination&) = delete;
    TTwinCombination& operator=(const TTwinCombination&) = delete;

    // The lead timer, the partners' rejoin on release, the start effects,
    // the gauges' drain; ends (3) once the current member's gauge is 0.
    int32_t Update() override;

    // Makes one when none exists (the caller adds it to a parent); the live
    // one either way.
    static TTwinCombination* Create();
    // One runs (started through the actor manager when none), its start
    // effects done and its lead timer at one second.
    static void Restart();
    // Starts one through the actor manager when none runs.
    static void StartIfNone();
    // A twin combination exists.
    static bool IsActive();
    // The running one; null when none.
    static TTwinCombination* GetLive();
    // The running one ends (task state 3) and is no longer the live one.
    static void Cancel();
    // A heroine died and nobody else can act: the cross gauges empty and
    // the combination ends.
    static void EndByDeath();
    static bool IsTimerRunning();
    // One runs and the controlled heroine is at her final weapon level.
    static bool IsLeadAtFinal();
    // Once the lead timer has run out, the partners are asked to rejoin.
    static void RequestRelease();
    // Next, opposite and previous members with a full cross gauge (0..3).
    static int32_t CountFullPartners();
    // The party's gauges grow by x while none runs.
    static void GrowCrossGauges(float x);

    // Its start effects are still pending (its first phase).
    bool IsStarting() const { return m_starting; }
    void SetStarting(bool on) { m_starting = on; }
    float GetTimer() const { return m_timer; }
    bool IsReleasing() const { return m_releasing; }

private:
    float m_timer = 0.0f;
    bool m_starting = true;
    bool m_releasing = false;
};
