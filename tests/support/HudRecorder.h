/*
 * Overrides the display's calls so that they store what a test may want to check, answer from
 * those stored values, or do nothing. Tests read the public fields directly, and set m_swapIdle to
 * choose what the game is told.
 */
#pragma once
// A stand-in display for suites below the display task: it registers as the
// live display while it lives and records what the game asks of it.
#include <cstdint>
#include <vector>

#include "HudDisplay.h"

namespace testsupport {

class HudRecorder : public CHudControl {
public:
    HudRecorder() { SetHudControl(this); }
    ~HudRecorder() {
        // If another display has registered since, it stays registered.
        if (GetHudControl() == this) SetHudControl(nullptr);
    }
    // The registration holds this object's address, so a copy would record nothing.
    HudRecorder(const HudRecorder&) = delete;
    HudRecorder& operator=(const HudRecorder&) = delete;

    struct Plate {
        int32_t m_kind;
        int32_t m_value;
    };

    void SwapPlayer(int32_t slot, PlayerStatus*, int32_t weapon, bool) override {
        m_playerSlot = slot;
        m_shownWeapon = weapon;
    }
    void SwapWeaponIcons(int32_t weapon, bool) override { m_shownWeapon = weapon; }
    bool IsWeaponSwapIdle() override { return m_swapIdle; }
    void RefreshEquipment(int32_t, int32_t) override {}
    void ShowExtraMembers(int32_t) override {}
    void SetScoreDisp(int32_t) override {}
    int32_t TakeScore() override { return 0; }
    void SetTimeCount(int32_t) override {}
    bool ShowTips(const char*) override { return true; }
    int32_t AddHit(int32_t flags) override {
        m_hitFlags.push_back(flags);
        // The answer is the running total with this hit included: the third call gives 3, whatever
        // its flags.
        return static_cast<int32_t>(m_hitFlags.size());
    }
    int32_t AddChain(int32_t) override { return ++m_chain; }
    void KeepHitDisplay() override { ++m_resumes; }
    int32_t GetHitCount() override { return static_cast<int32_t>(m_hitFlags.size()); }
    int32_t GetChainCount() override { return m_chain; }
    void AddPlate(int32_t kind, int32_t value) override { m_plates.push_back({kind, value}); }
    // Only the latest point is kept, as three floats; an empty vector means no call came.
    void SetLockOnTarget(const float point[3]) override { m_lockOn.assign(point, point + 3); }
    void ShowQtkPrompt(const float point[3]) override { m_qtk.assign(point, point + 3); }

    bool m_swapIdle = true;
    // Stays -1 until the first SwapPlayer.
    int32_t m_playerSlot = -1;
    int32_t m_shownWeapon = 0;
    int32_t m_chain = 0;
    int32_t m_resumes = 0;
    std::vector<int32_t> m_hitFlags;
    std::vector<Plate> m_plates;
    std::vector<float> m_lockOn;
    std::vector<float> m_qtk;
};

}  // namespace testsupport
