#pragma once
// The state of a playable heroine, bound to her party member's status
// record while she is in the party.
#include <cstdint>

#include "PlayerRings.h"
#include "TAcrCharaState.h"

struct PlayerStatus;

class TAcrPlayerState : public TAcrCharaState {
public:
    using TAcrCharaState::TAcrCharaState;
    // Nothing until a status is bound; then counts the hit stop down and
    // recomputes the time scale.
    int32_t Update() override;
    PlayerStatus* GetPlayerStatus() const override { return m_status; }
    void BindPlayerStatus(PlayerStatus* status) override { m_status = status; }
    float GetSpawnRate() const override { return 4.0f; }
    TAcrPlayerState* GetSelfIfPlayer() override { return this; }

    // The worn rings, in the order of their queries.
    bool ApplyRingModifier0(float* v) const override { return m_rings.ApplyPowerRate(v); }
    bool ApplyRingModifier1(float* v) const override { return m_rings.ApplyDiffenceRate(v); }
    bool ApplyRingModifier2(float* v) const override { return m_rings.ApplySpeedRate(v); }
    bool ApplyRingModifier3(float* start, float* end) const override { return m_rings.ApplyAvoidRange(start, end); }
    bool ApplyRingModifier4(float* v) const override { return m_rings.ApplyBloodDownRate(v); }
    bool ApplyRingModifier5(float* v) const override { return m_rings.ApplyRunawayRate(v); }
    bool ApplyRingModifier6(float* v) const override { return m_rings.GetRunawayLevel(v); }
    bool ApplyRingModifier7(float* v) const override { return m_rings.ApplyShotPowerRate(v); }
    bool ApplyRingModifier8(float* v) const override { return m_rings.ApplyDropItemRate(v); }
    bool ApplyRingModifier9(float* start, float* end) const override { return m_rings.ApplyCoolRange(start, end); }
    bool ApplyRingModifier10(float* v) const override { return m_rings.ApplyYorbExpRate(v); }
    bool ApplyRingModifier11(float* v) const override { return m_rings.ApplyRorbDropRate(v); }
    bool ApplyRingModifier12(float* v, float amount, bool* drained) const override {
        return m_rings.ApplyDrainUp(v, amount, drained);
    }
    // In game control: hit stop x motion rate, with the final level's speed
    // unless the time scale is locked, in the final drive or twinned;
    // otherwise the motion rate alone. Then x the action's speed rate.
    float UpdateTimeScale() override;
    float GetFinalLevelSpeedRate() const override;
    CPlayerRings& GetRings() { return m_rings; }

private:
    PlayerStatus* m_status = nullptr;
    CPlayerRings m_rings;
};
