#pragma once
// The display's gauges: a health bar per party slot with its recoverable and
// berserk layers, cross gauge, ready mark and plate; the boss bars; the
// ecstasy pips and the vampire-skill selector. Shown values glide toward
// their targets at fixed rates per second.
#include <cstdint>

#include "HudRecord.h"
#include "ScriptVariables.h"

struct CgParams;

// One piece of a segment bar: its centre x when full, width at scale 1,
// base texel width, extra texels, stretch (1 a fixed piece) and the fraction
// of the bar at which it ends.
struct HudSegmentRow {
    float m_x;
    float m_width;
    float m_baseTexels;
    int32_t m_extraTexels;
    float m_stretch;
    float m_end;
};

// Red when empty, yellow at half, green when full.
void HudColourRamp(float x, float rgb[3]);
// Fills the pieces up to fraction x (ramp: vertex colours along the bar;
// crop: stretched pieces cut their texels rather than scale).
void FillHudSegmentBar(vor::zodiv::C2DObject* const* pictures, CgParams* const* params, const HudSegmentRow* rows,
                       int32_t count, float x, bool ramp, bool crop);
// The seven health rows for a max HP: the stretched pieces grow with it.
void ComputeHudHealthRows(float maxHp, HudSegmentRow rows[7]);

class THUD::THpBar : public vor::zodiv::ZodivTask {
public:
    THpBar(TAvsImage* image, PlayerStatus* status, int32_t slot) : m_image(image), m_status(status), m_slot(slot) {}
    int32_t Init() override;
    int32_t Update() override;

    const HudSegmentRow* GetRows() const { return m_rows; }
    float GetShownHp() const { return m_shownHp; }
    float GetShownRecoverable() const { return m_shownRecoverable; }
    float GetShownMax() const { return m_shownMax; }
    float GetShownBerserk() const { return m_shownBerserk; }

private:
    enum : int32_t { HEALTH, RECOVERABLE, BERSERK, TOP, LAYERS };

    TAvsImage* m_image;
    PlayerStatus* m_status;
    int32_t m_slot;
    float m_shownHp = 1.0f;
    float m_shownRecoverable = 1.0f;
    float m_shownMax = 0.0f;
    float m_shownBerserk = 0.0f;
    vor::zodiv::C2DObject* m_pieces[LAYERS][7] = {};
    CgParams* m_pieceParams[LAYERS][7] = {};
    vor::zodiv::C2DObject* m_frames[6] = {};
    CgParams* m_frameParams[6] = {};
    vor::zodiv::C2DObject* m_plate = nullptr;
    CgParams* m_plateParams = nullptr;
    vor::zodiv::C2DObject* m_cross = nullptr;
    CgParams* m_crossParams = nullptr;
    vor::zodiv::C2DObject* m_highlight = nullptr;
    CgParams* m_highlightParams = nullptr;
    HudSegmentRow m_rows[7];
    CgParams* m_ready = nullptr;
};

// The boss bars' keeper: it rebuilds the bars when the number of registered
// bosses changes and fades the shared frame when none lives.
class THUD::Impl::TBossHpManager : public vor::zodiv::ZodivTask {
public:
    explicit TBossHpManager(Impl& impl) : m_impl(impl) {}
    int32_t Init() override;
    int32_t Update() override;

private:
    Impl& m_impl;
    vor::zodiv::C2DObject* m_frame = nullptr;
    CgParams* m_frameParams = nullptr;
};

// One boss's bar (group 1-2 in the one-or-two layout, 3-5 in the three
// layout); it ends when its boss slot empties or the manager rebuilds.
class TBossBar : public vor::zodiv::ZodivTask {
public:
    TBossBar(TAvsImage* image, int32_t bossSlot, int32_t group, const HudSegmentRow* rows);
    int32_t Init() override;
    int32_t Update() override;
    // The manager's rebuild: the frame hides and the bar ends.
    int32_t OnEvent(vor::TaskEventCode code) override;

    int32_t GetBossSlot() const { return m_bossSlot; }
    int32_t GetGroup() const { return m_group; }

private:
    TAvsImage* m_image;
    int32_t m_bossSlot;
    int32_t m_group;
    float m_shownRatio = 0.0f;
    const HudSegmentRow* m_rows;
    vor::zodiv::C2DObject* m_pieces[3] = {};
    CgParams* m_pieceParams[3] = {};
    vor::zodiv::C2DObject* m_frame = nullptr;
    CgParams* m_frameParams = nullptr;
    VariableHandle m_health;
};

// The base of the per-slot gauges the display resets on equipment changes.
class TSubGauge : public vor::zodiv::ZodivTask {
public:
    virtual void Reset(int32_t charaId, PlayerStatus* status) = 0;
};

class TEcstasy : public TSubGauge {
public:
    TEcstasy(TAvsImage* image, PlayerStatus* status, int32_t slot);
    int32_t Init() override;
    int32_t Update() override;
    void Reset(int32_t, PlayerStatus*) override {}

private:
    TAvsImage* m_image;
    PlayerStatus* m_status;
    // The frame, three pips and their three glows.
    vor::zodiv::C2DObject* m_pictures[7] = {};
    CgParams* m_params[7] = {};
    float m_phase;
    int32_t m_slot;
};

class TVampSkill : public TSubGauge {
public:
    TVampSkill(TAvsImage* image, PlayerStatus* status, int32_t slot);
    int32_t Init() override;
    int32_t Update() override;
    // Re-reads the member's three skills; the selection stays.
    void Reset(int32_t charaId, PlayerStatus* status) override;

    void SetControlled(bool controlled) { m_controlled = controlled; }
    bool IsControlled() const { return m_controlled; }
    int32_t GetSelected() const { return m_selected; }
    int32_t GetSkill(int32_t cell) const { return m_skills[cell]; }

private:
    void ShowSkills(int32_t charaId, bool select);

    TAvsImage* m_image;
    PlayerStatus* m_status;
    // The three icons, then their three highlights.
    vor::zodiv::C2DObject* m_pictures[6] = {};
    CgParams* m_params[6] = {};
    int32_t m_skills[3] = {};
    int32_t m_selected = 0;
    float m_phase;
    int32_t m_slot;
    bool m_controlled;
};

// The one-second pulse of the blinking glows, 0 to 1 (phase: a start time
// kept per gauge, moved on by a second at each pulse).
float HudBlinkPulse(float& phase);
