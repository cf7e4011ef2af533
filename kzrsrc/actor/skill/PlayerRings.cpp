#include "PlayerRings.h"

#include "GameControl.h"
#include "TAcrState.h"
#include "win32/Win32Crt.h"

namespace {

#define RING_CLASS(Class) \
    class Class : public CAcrRing { \
    public: \
        const char* GetClassName() const override { return #Class; } \
        size_t GetSize() const override { return sizeof(Class); }

#define RING_SCALE(Class, Query, Factor) \
    RING_CLASS(Class) \
        bool Query(float* value) const override { \
            *value *= Factor; \
            return true; \
        } \
    };

RING_SCALE(CRingPowerRate, ApplyPowerRate, 1.2f)
RING_SCALE(CRingDiffenceRate, ApplyDiffenceRate, 0.8f)
RING_SCALE(CRingSpeedRate, ApplySpeedRate, 1.07f)
RING_SCALE(CRingBloodDownRate, ApplyBloodDownRate, 0.5f)
RING_SCALE(CRingShotPowerRate, ApplyShotPowerRate, 1.2f)
RING_SCALE(CRingDropItemRate, ApplyDropItemRate, 2.0f)
RING_SCALE(CRingYorbExpRate, ApplyYorbExpRate, 1.1f)
RING_SCALE(CRingRorbDropRate, ApplyRorbDropRate, 2.0f)

RING_CLASS(CRingAvoidRange)
    bool ApplyAvoidRange(float* start, float* end) const override {
        *start -= 3.0f;
        *end += 3.0f;
        return true;
    }
};

RING_CLASS(CRingCoolRange)
    bool ApplyCoolRange(float* start, float* end) const override {
        *start -= 1000.0f;
        *end += 1000.0f;
        return true;
    }
};

RING_CLASS(CRingDrainUp)
    // 15 chances in 101; true whether or not the draw drained.
    bool ApplyDrainUp(float* value, float amount, bool* drained) const override {
        const bool hit = platform::win32::rand() % 101 < 15;
        if (hit) *value = amount * 0.01f;
        if (drained != nullptr) *drained = hit;
        return true;
    }
};

RING_CLASS(CRingRunaway)
    bool ApplyRunawayRate(float*) const override { return true; }
    bool GetRunawayLevel(float* value) const override {
        *value = 1.0f;
        return true;
    }
};

RING_CLASS(CRingRunawayTrue)
    bool ApplyRunawayRate(float* value) const override {
        *value = 0.0f;
        return true;
    }
    bool GetRunawayLevel(float* value) const override {
        *value = 1.0f;
        return true;
    }
};

const CAcrRing s_noRing;
const CRingPowerRate s_powerRate;
const CRingDiffenceRate s_diffenceRate;
const CRingSpeedRate s_speedRate;
const CRingAvoidRange s_avoidRange;
const CRingBloodDownRate s_bloodDownRate;
const CRingShotPowerRate s_shotPowerRate;
const CRingDropItemRate s_dropItemRate;
const CRingCoolRange s_coolRange;
const CRingYorbExpRate s_yorbExpRate;
const CRingRorbDropRate s_rorbDropRate;
const CRingDrainUp s_drainUp;
const CRingRunaway s_runaway;
const CRingRunawayTrue s_runawayTrue;

const CAcrRing* const kRings[RING_COUNT] = {
    &s_noRing,      &s_powerRate,   &s_diffenceRate, &s_speedRate,   &s_avoidRange,
    &s_bloodDownRate, &s_shotPowerRate, &s_dropItemRate, &s_coolRange, &s_yorbExpRate,
    &s_rorbDropRate, &s_drainUp,    &s_runaway,      &s_runawayTrue,
};

}  // namespace

const CAcrRing* GetRing(int32_t number) {
    return number >= 0 && number < RING_COUNT ? kRings[number] : nullptr;
}

CPlayerRings::CPlayerRings() {
    for (int32_t slot = 0; slot < WORN_RING_SLOTS; ++slot) {
        m_ring[slot] = &s_noRing;
        m_ringNo[slot] = 0;
    }
}

void CPlayerRings::SetRings(const int32_t numbers[WORN_RING_SLOTS]) {
    for (int32_t slot = 0; slot < WORN_RING_SLOTS; ++slot) {
        const CAcrRing* ring = GetRing(numbers[slot]);
        m_ring[slot] = ring != nullptr ? ring : &s_noRing;
        m_ringNo[slot] = ring != nullptr ? numbers[slot] : 0;
    }
}

void CPlayerRings::Update(const TAcrState* state) {
    PlayerStatus* status = state != nullptr ? state->GetPlayerStatus() : nullptr;
    if (status == nullptr) return;
    const CPlayerStatusRef ref(status);
    const int32_t numbers[WORN_RING_SLOTS] = {ref.GetRingNo(0), ref.GetRingNo(1), ref.GetRingNo(2)};
    SetRings(numbers);
}

#define RING_AGGREGATE(Query, Params, Args)                                    \
    bool CPlayerRings::Query Params const {                                   \
        bool any = false;                                                      \
        for (const CAcrRing* ring : m_ring) any = ring->Query Args || any;      \
        return any;                                                            \
    }

RING_AGGREGATE(ApplyPowerRate, (float* value), (value))
RING_AGGREGATE(ApplyDiffenceRate, (float* value), (value))
RING_AGGREGATE(ApplySpeedRate, (float* value), (value))
RING_AGGREGATE(ApplyAvoidRange, (float* start, float* end), (start, end))
RING_AGGREGATE(ApplyBloodDownRate, (float* value), (value))
RING_AGGREGATE(ApplyRunawayRate, (float* value), (value))
RING_AGGREGATE(GetRunawayLevel, (float* value), (value))
RING_AGGREGATE(ApplyShotPowerRate, (float* value), (value))
RING_AGGREGATE(ApplyDropItemRate, (float* value), (value))
RING_AGGREGATE(ApplyCoolRange, (float* start, float* end), (start, end))
RING_AGGREGATE(ApplyYorbExpRate, (float* value), (value))
RING_AGGREGATE(ApplyRorbDropRate, (float* value), (value))
RING_AGGREGATE(ApplyDrainUp, (float* value, float amount, bool* drained), (value, amount, drained))
