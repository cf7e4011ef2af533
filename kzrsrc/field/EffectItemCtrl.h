#pragma once
// The timed consumable effects of one party member: stronger attacks (A),
// a sturdier body (B) and the third item's effect (C), each 1020 frames,
// with the player glowing in their summed colours while any runs. Only the
// current player's effects count down; another member keeps what is left.
#include <cstdint>

#include "ZodivTask.h"

enum : int32_t {
    ITEM_EFFECT_A = 0,
    ITEM_EFFECT_B = 1,
    ITEM_EFFECT_C = 2,
    ITEM_EFFECT_COUNT = 3,
    ITEM_EFFECT_FRAMES = 1020,
};

class TEffectItemCtrl : public vor::zodiv::ZodivTask {
public:
    explicit TEffectItemCtrl(int32_t partySlot);

    int32_t Init() override { return vor::TASK_RUNNING; }
    int32_t Update() override;

    // Sets the effect going for its full time, with its start action on the
    // member; false for an effect outside A to C.
    bool Start(int32_t effect);

    int32_t GetPartySlot() const { return m_partySlot; }
    bool IsActive(int32_t effect) const;
    float GetTimer(int32_t effect) const;
    float GetGlowTime() const { return m_glowTime; }
    bool HasStarted() const { return m_started != 0; }

private:
    struct Slot {
        uint8_t m_active;
        int32_t m_partySlot;
        float m_timer;
        float m_colour[4];
    };
    void EndEffect(int32_t effect);

    int32_t m_partySlot;
    uint8_t m_started = 0;
    float m_glowTime = 0.0f;
    Slot m_slots[ITEM_EFFECT_COUNT];
};
