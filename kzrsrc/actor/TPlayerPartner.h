#pragma once
// The partner controller: a heroine fighting beside the player's heroine.
// It repeats the player's pad frames a fixed number of frames later through
// a ring of frames, and keeps its own place beside the player.
#include <cstdint>

#include "TPlayerCtrl.h"

enum : uint8_t {
    PARTNER_IN_FORMATION = 0x01,
    PARTNER_FREE = 0x02,  // out of attacks since the last input reset
};

class TPlayerPartner : public TPlayerCtrl {
public:
    explicit TPlayerPartner(TActor* actor);

    // Outside a twin combination the pad stays reset and the partner does
    // not move by itself; in one it repeats the player's frames.
    int32_t UpdateNormal() override;
    // Takes the player's frame into the ring and acts on the oldest one.
    void PostUpdate(bool first, CGameCamera* camera) override;
    // Asks the state to bring the partner back, and restarts the check.
    void RequestPartnerRejoin() override;
    void ResetInput() override;
    bool IsPartnerFree() const override { return (m_partnerFlags & PARTNER_FREE) != 0; }
    CActorPad* GetPad() const override { return &m_pad; }

    CPartnerPad& GetPartnerPad() { return m_pad; }
    int32_t GetPartnerMode() const { return m_mode; }
    const float* GetFormationOffset() const { return m_offset; }
    float GetRejoinTimer() const { return m_rejoinTimer; }
    uint8_t GetPartnerFlags() const { return m_partnerFlags; }

private:
    // x and z each in [-100, 100], y 0.
    void DrawFormationOffset();

    mutable CPartnerPad m_pad;
    float m_offset[3] = {};
    int32_t m_mode = 0;  // 0 beside the player, 1 short catch-up, 2 long catch-up
    float m_distance = 0.0f;
    float m_previousDistance = 0.0f;
    float m_rejoinTimer = 0.0f;  // seconds, counts to 4
    float m_catchUpTimer = 0.0f;
    float m_targetTimer = 0.0f;
    float m_airTimer = 0.0f;
    float m_stepTimer = 0.0f;
    uint8_t m_partnerFlags = PARTNER_IN_FORMATION;
};
