#pragma once
// The display's record, shared by the display task and its part tasks. It
// answers the control operations while its display lives.
#include <cstdint>

#include "ScriptVariables.h"
#include "THUD.h"

class TAvsRun;
class THudScore;
class TVampSkill;
class TTimeCount;
struct CgParams;

struct THUD::Impl final : public CHudControl {
    class THit;
    class TRenzetsu;
    class TLockOnCursor;
    class TQTKbutton;
    class TBossHpManager;
    class TTips;
    class TPlayerSwapWeapon;
    using Step = void (*)(Impl& impl);

    // Slot 0; the weapons of the four party slots and their gauges as shown.
    explicit Impl(THUD* display);

    void SwapPlayer(int32_t slot, PlayerStatus* status, int32_t weapon, bool immediate) override;
    void SwapWeaponIcons(int32_t weapon, bool immediate) override;
    bool IsWeaponSwapIdle() override;
    void RefreshEquipment(int32_t slot, int32_t weapon) override;
    void ShowExtraMembers(int32_t show) override;
    void SetScoreDisp(int32_t mode) override;
    int32_t TakeScore() override;
    void SetTimeCount(int32_t kind) override;
    bool ShowTips(const char* text) override;
    int32_t AddHit(int32_t flags) override;
    int32_t AddChain(int32_t flags) override;
    void KeepHitDisplay() override;
    int32_t GetHitCount() override;
    int32_t GetChainCount() override;
    void AddPlate(int32_t kind, int32_t value) override;
    void SetLockOnTarget(const float point[3]) override;
    void ShowQtkPrompt(const float point[3]) override;

    // The counters' plates go to the score display while one exists.
    void AwardPlate(int32_t kind, int32_t value);
    // A running member change ends and a new one starts.
    void RestartPlayerSwap(PlayerStatus* status, int32_t weapon, int32_t slot);
    // The face part of a party slot shows its character.
    void ShowFace(int32_t slot);
    // A transition of a part of the part-name table (linear).
    void TransitionPart(int32_t part, float timeMs, const CgParams& target, uint32_t mask);
    // The layout's picture host while its script runs; null once it ended.
    TAvsImage* Image() const { return m_run != nullptr ? m_image : nullptr; }
    // Once the layout's script has ended its pictures are gone: the part
    // tasks that hold them go too and the display idles.
    void DropLayout();

    THUD* m_display;
    TAvsRun* m_run = nullptr;  // the layout runner's owner slot
    TAvsImage* m_image = nullptr;
    int32_t m_slot = 0;
    int32_t m_bossCount = 0;
    float m_sinceSwap = 10.0f;
    THit* m_hit = nullptr;
    TRenzetsu* m_chain = nullptr;
    TLockOnCursor* m_lockOn = nullptr;
    TQTKbutton* m_qtkButton = nullptr;
    TTips* m_tips = nullptr;
    TTimeCount* m_timeCount = nullptr;
    // Forgotten when its score is taken; the task itself stays.
    THudScore* m_scoreDisplay = nullptr;
    TVampSkill* m_skillGauges[4] = {};
    VariableHandle m_hudReady{"$hud"};
    WeaponSlot* m_weapons[8] = {};
    float m_shownGauge[8] = {};
    // Gauge bars and reload marks of weapon 0 and 1.
    vor::zodiv::C2DObject* m_gaugePictures[4] = {};
    CgParams* m_gaugeParams[4] = {};
    Step m_step;
};

// The steps of the display.
void StepHudWaitLayout(THUD::Impl& impl);
void StepHudRun(THUD::Impl& impl);
void StepHudHidden(THUD::Impl& impl);
void StepHudGone(THUD::Impl& impl);

// The member-change task: the icons slide out, change and slide back in.
class THUD::Impl::TPlayerSwapWeapon : public vor::zodiv::ZodivTask {
public:
    TPlayerSwapWeapon(Impl& impl, PlayerStatus* status, int32_t weapon, int32_t slot)
        : m_impl(impl), m_status(status), m_weapon(weapon & 1), m_slot(slot) {}
    int32_t Init() override;
    int32_t Update() override;

private:
    Impl& m_impl;
    PlayerStatus* m_status;
    int32_t m_weapon;
    int32_t m_slot;
    float m_time = 0.0f;
};
