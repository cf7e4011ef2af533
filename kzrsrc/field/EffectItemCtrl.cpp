/*
 * Runs three timed item effects for one party member and makes the player glow while one is
 * active. Start switches an effect on in the member's status and fills its timer; Update counts
 * the timers down, undoes the effects that ran out, then drives the glow from those still active.
 * The effects run independently, so several can overlap. The glow goes through the item actor
 * hooks, each of which may be unset.
 */
#include "EffectItemCtrl.h"

#include <cmath>

#include "GameControl.h"
#include "Item.h"

namespace {

constexpr float kGlowColours[ITEM_EFFECT_COUNT][4] = {{2.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f, 0.0f},
                                                     {2.0f, 1.0f, 0.5f, 0.0f}};
constexpr float kMultiplierA = 1.5f;
constexpr float kMultiplierB = 1.07f;
// The timers stand still while the game is paused by these bits.
constexpr int32_t kTimerPause = 2 | 8;

CItemEffectRef ItemMemberEffect(int32_t partySlot) {
    return CItemEffectRef(CPlayerStatusRef(CGameControl::GetPartyStatus(partySlot)).GetItemEffect());
}

}  // namespace

TEffectItemCtrl::TEffectItemCtrl(int32_t partySlot) : m_partySlot(partySlot) {
    for (int32_t i = 0; i < ITEM_EFFECT_COUNT; ++i) {
        m_slots[i] = Slot{0, partySlot, 0.0f, {}};
        for (int32_t c = 0; c < 4; ++c) m_slots[i].m_colour[c] = kGlowColours[i][c];
    }
}

bool TEffectItemCtrl::IsActive(int32_t effect) const {
    return effect >= 0 && effect < ITEM_EFFECT_COUNT && m_slots[effect].m_active != 0;
}

float TEffectItemCtrl::GetTimer(int32_t effect) const {
    return effect >= 0 && effect < ITEM_EFFECT_COUNT ? m_slots[effect].m_timer : 0.0f;
}

bool TEffectItemCtrl::Start(int32_t effect) {
    if (effect < 0 || effect >= ITEM_EFFECT_COUNT) return false;
    Slot& slot = m_slots[effect];
    slot.m_active = 1;
    // Using the item again refills the timer to 1020 and does not add to what is left.
    slot.m_timer = float(ITEM_EFFECT_FRAMES);
    m_started = 1;
    CItemEffectRef member = ItemMemberEffect(slot.m_partySlot);
    if (effect == ITEM_EFFECT_A)
        member.SetMultiplierA(kMultiplierA);
    else if (effect == ITEM_EFFECT_B)
        member.SetMultiplierB(kMultiplierB);
    else
        member.SetActive(true);
    return true;
}

void TEffectItemCtrl::EndEffect(int32_t effect) {
    Slot& slot = m_slots[effect];
    slot.m_active = 0;
    CItemEffectRef member = ItemMemberEffect(slot.m_partySlot);
    if (effect == ITEM_EFFECT_A)
        member.ResetMultiplierA();
    else if (effect == ITEM_EFFECT_B)
        member.ResetMultiplierB();
    else
        member.Clear();
}

int32_t TEffectItemCtrl::Update() {
    // Another member's timers, glow phase and pending glow reset all wait here until that member
    // is the player.
    if (m_partySlot != CGameControl::GetPlayerSlot()) return vor::TASK_RUNNING;
    // Time is counted in sixtieths of a second, so 1020 lasts 17 seconds at any frame rate.
    const float f = vor::GetFrameTime() * 60.0f;
    if (!CGameControl::IsPauseFlag(kTimerPause)) {
        for (int32_t i = 0; i < ITEM_EFFECT_COUNT; ++i) {
            if (m_slots[i].m_active == 0) continue;
            m_slots[i].m_timer -= f;
            if (m_slots[i].m_timer <= 0.0f) EndEffect(i);
        }
    }
    const ItemActorHooks& hooks = GetItemActorHooks();
    TActor* player = GetItemPlayerActor();
    float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    bool any = false;
    for (const Slot& slot : m_slots) {
        if (slot.m_active == 0) continue;
        any = true;
        // The colours add up without a clamp: A and B together give 2, 0, 2 with alpha 1.
        for (int32_t c = 0; c < 4; ++c) colour[c] += slot.m_colour[c];
    }
    if (any) {
        if (player != nullptr && hooks.m_setGlowColour != nullptr) hooks.m_setGlowColour(player, colour);
        m_glowTime += f;
        // One pulse takes 30 frames: at 0 the sine is 0 and the rate 0.65, near 7 it peaks close
        // to 1, near 22 it falls to about 0.3.
        const float phase = float(int32_t(m_glowTime) % 30) / 30.0f * 6.28f;
        const float t = (std::sin(phase) + 1.0f) / 2.0f;
        if (player != nullptr && hooks.m_setGlowRate != nullptr) hooks.m_setGlowRate(player, 0.3f + 0.7f * t);
    } else if (m_started != 0) {
        // m_started makes this run once, in the update where the last effect ended, and not every
        // idle frame.
        if (player != nullptr && hooks.m_resetGlow != nullptr) hooks.m_resetGlow(player);
        m_glowTime = 0.0f;
        m_started = 0;
    }
    return vor::TASK_RUNNING;
}
