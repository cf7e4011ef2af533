#pragma once
// The display's hit and chain counters: each counts a run, shows it in
// digits, awards plates at its multiples, slides its label and fades out
// after the run's last count, then waits for the next run.
#include <cstdint>

#include "HudRecord.h"

struct CgParams;

class THUD::Impl::THit : public vor::zodiv::ZodivTask {
public:
    explicit THit(Impl& impl) : m_impl(impl) {}
    ~THit() override;
    // Finds its parts; waits for the first hit.
    int32_t Init() override;
    int32_t Update() override;

    // One hit (flags bit 0, 1, 2: the caller's kinds); the new count.
    int32_t Count(int32_t flags);
    // While it shows a count: the run's time restarts and the frame shows fully.
    void Keep();
    int32_t GetCount() const { return m_count; }
    int32_t GetFlagCount(int32_t bit) const { return m_flagCounts[bit]; }
    int32_t GetSwapCount() const { return m_swapCount; }
    float GetTime() const { return m_time; }

private:
    Impl& m_impl;
    float m_time = 0.0f;
    int32_t m_count = 0;
    int32_t m_flagCounts[3] = {};
    int32_t m_swapCount = 0;
    // "hit_frame", "hit", then the digits thousands to units.
    vor::zodiv::C2DObject* m_pictures[6] = {};
    CgParams* m_params[6] = {};
};

class THUD::Impl::TRenzetsu : public vor::zodiv::ZodivTask {
public:
    explicit TRenzetsu(Impl& impl) : m_impl(impl) {}
    ~TRenzetsu() override;
    int32_t Init() override;
    int32_t Update() override;

    // One chain step; a count of 1 shows nothing. The new count.
    int32_t Count(int32_t flags);
    int32_t GetCount() const { return m_count; }
    int32_t GetFlagCount(int32_t bit) const { return m_flagCounts[bit]; }
    int32_t GetSwapCount() const { return m_swapCount; }

private:
    Impl& m_impl;
    float m_time = 0.0f;
    int32_t m_count = 0;
    int32_t m_flagCounts[3] = {};
    int32_t m_swapCount = 0;
    // "renzetu_frame", "renzetu", then the digits hundreds to units.
    vor::zodiv::C2DObject* m_pictures[5] = {};
    CgParams* m_params[5] = {};
};
