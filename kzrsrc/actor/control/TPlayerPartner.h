#pragma once
// The partner controller: a heroine fighting beside the player's heroine.
// It repeats the player's pad frames a fixed number of frames later through
// a ring of frames, and keeps its own place beside the player.
#include <cstdint>

#include "TPlayerCtrl.h"

class TAcrCoreChara;

// The enemy a partner goes for, among the live actors: the preferred one
// while it lives, else the nearest within radius of the leader. The actor
// manager installs it while it lives; without one there is no choice.
using PartnerTargetChooser = TAcrCoreChara* (*)(TActor* partner, TActor* leader, TActor* preferred, float radius);
void SetPartnerTargetChooser(PartnerTargetChooser chooser);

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
    float GetDistance() const { return m_distance; }
    float GetCatchUpTimer() const { return m_catchUpTimer; }
    float GetStepTimer() const { return m_stepTimer; }
    float GetAirTimer() const { return m_airTimer; }
    // The player's position plus the offset turned by her yaw; false without
    // a player.
    bool GetFormationPoint(float out[3]) const;
    int32_t GetPartnerMode() const { return m_mode; }
    const float* GetFormationOffset() const { return m_offset; }
    float GetRejoinTimer() const { return m_rejoinTimer; }
    uint8_t GetPartnerFlags() const { return m_partnerFlags; }

private:
    // x and z each in [-100, 100], y 0.
    void DrawFormationOffset();
    // Formation, rejoin check, step timer, target choice and the mode step.
    void PartnerLogic(TAcrCoreChara* player, float dt);
    void StepBeside(TAcrCoreChara* player, const float point[3], float dt);
    void StepShortCatchUp(const float point[3], float dt);
    void StepLongCatchUp(const float point[3], float dt);
    void StartShortCatchUp();
    void StartLongCatchUp(TAcrCoreChara* player);
    void Follow(TAcrCoreChara* player, const float point[3]);
    void SupportAttack(TAcrCoreChara* player, float dt);
    void ChooseTarget(TAcrCoreChara* player);
    // The stick towards the point in the camera's frame; whether it moves.
    bool SteerTo(const float point[3]);
    // Steering sets command bit 73.
    void SteerWithCommand(const float point[3]);
    // While the step timer runs only steer; else re-arm it and, on the
    // ground without an air command, press R2 and steer.
    void StepMoveTo(const float point[3]);
    void SetMoveScale(float scale);
    bool GetOwnPosition(float out[3]) const;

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
