/*
 * Draws the gauges by editing parts of a loaded image: a lookup by name or table entry yields a
 * picture and its parameter block, and the updates change both through small helpers. The health
 * layers and boss bars go through FillHudSegmentBar, which turns one fraction into the visibility,
 * width and position of a row of pieces. Boss records are shared by slot: the manager counts them
 * and creates the bars, and a bar that has faded out clears its slot, which changes the count the
 * manager next sees. Init must come before Update because it finds the parts.
 */
#include "HudGauges.h"

#include <cmath>
#include <cstdio>

#include "Animation/ZodivAnimationTimeController.h"
#include "CustomData.h"
#include "EnemySpawn.h"
#include "GameControl.h"
#include "NameHash.h"
#include "Pad.h"
#include "PartBlock.h"
#include "PolyBase.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TTwinCombination.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int32_t kGaugePausedMask = 0xFF;
// Plates, marks and the cross gauge fade at 3 per second; a dead boss's
// frame at 8.
constexpr float kFadeRate = 3.0f;
constexpr float kBossFadeRate = 8.0f;

// Template copied into a bar's rows at Init; ComputeHudHealthRows then sets the centres, the ends
// and the stretch of the odd pieces. The 16 extra texels of the first piece make it at least 16
// wide as soon as it shows.
const HudSegmentRow kDefaultHealthRows[7] = {
    {0, 32, 16, 16, 1, 0}, {0, 32, 32, 0, 2, 0}, {0, 32, 32, 0, 1, 0}, {0, 32, 32, 0, 2, 0},
    {0, 32, 32, 0, 1, 0},  {0, 32, 32, 0, 2, 0}, {0, 32, 16, 0, 1, 0},
};
// The ends are shares of base texels times stretch: 72 + 32 * 28 + 72 = 1040, so the first piece
// ends at 72 / 1040 = 0.0692308 and the second at 968 / 1040 = 0.930769. The centres make the
// pieces abut: -992 + 48 and -496 - 448 are both -944. A new width or stretch therefore needs new
// centres and ends too.
const HudSegmentRow kBossRowsOneOrTwo[3] = {
    {-992.0f, 96.0f, 72.0f, 24, 1.0f, 0.0692308f},
    {-496.0f, 32.0f, 32.0f, 0, 28.0f, 0.930769f},
    {0.0f, 96.0f, 72.0f, 0, 1.0f, 1.0f},
};
// Built the same way with a middle stretch of 5: 72 + 160 + 72 = 304, which gives 72 / 304 =
// 0.236842 and 232 / 304 = 0.763158.
const HudSegmentRow kBossRowsThree[3] = {
    {-256.0f, 96.0f, 72.0f, 24, 1.0f, 0.236842f},
    {-128.0f, 32.0f, 32.0f, 0, 5.0f, 0.763158f},
    {0.0f, 96.0f, 72.0f, 0, 1.0f, 1.0f},
};

// Steps of dt add up with rounding: a remainder within a hair of the step
// counts as reached, so a glide over n frames takes n frames.
constexpr float kStepSlack = 1e-5f;

// Lands exactly on the target instead of passing it, so callers can test with != whether a glide
// is over. With a step of 0.25 toward 1, 0.5 becomes 0.75 and 0.9 becomes 1.
float Approach(float value, float target, float step) {
    if (value < target) return target - value > step + kStepSlack ? value + step : target;
    if (value > target) return value - target > step + kStepSlack ? value - step : target;
    return value;
}

// The block pointer is cleared first, so without an image both results are null; the helpers below
// skip a null block.
vor::zodiv::C2DObject* FindPart(TAvsImage* image, const char* name, CgParams** params) {
    *params = nullptr;
    return image ? image->FindPart(int32_t(vor::CalcNameHash(name)), params) : nullptr;
}

vor::zodiv::C2DObject* FindTablePart(TAvsImage* image, int32_t entry, CgParams** params) {
    *params = nullptr;
    return image ? image->FindPart(THUD::GetPartKey(entry), params) : nullptr;
}

// The texel width of a part's whole texture (its block's when it shows none).
int32_t TextureWidth(const vor::zodiv::C2DObject* picture, const CgParams* params) {
    // The fills take fractions of this width. The block's own width is overwritten by
    // SetTexelWidth, so measuring from it would shrink a piece further at each fill.
    if (picture && picture->GetTexture()) return int32_t(picture->GetTexture()->m_width);
    return params ? params->m_sourceWidth : 0;
}

// Block and picture are changed together, so a later call that reads the rest of the cell from the
// block agrees with what is drawn.
void SetTexelWidth(vor::zodiv::C2DObject* picture, CgParams* params, int32_t width) {
    if (!params) return;
    params->m_sourceWidth = int16_t(width);
    SetPartCell(picture, params, params->m_sourceX, params->m_sourceY, width, params->m_sourceHeight);
}

void SetTexelHeight(vor::zodiv::C2DObject* picture, CgParams* params, int32_t height) {
    if (!params) return;
    params->m_sourceHeight = int16_t(height);
    SetPartCell(picture, params, params->m_sourceX, params->m_sourceY, params->m_sourceWidth, height);
}

void SetX(vor::zodiv::C2DObject* picture, CgParams* params, float x) {
    if (params) SetPartPosition(picture, params, x, params->m_y);
}

// The scale is stored first because SetPartPosition is handed the block; the position itself does
// not change.
void SetScaleX(vor::zodiv::C2DObject* picture, CgParams* params, float scale) {
    if (!params) return;
    params->m_scaleX = scale;
    SetPartPosition(picture, params, params->m_x, params->m_y);
}

void SetScale(vor::zodiv::C2DObject* picture, CgParams* params, float scale) {
    if (!params) return;
    params->m_scaleX = params->m_scaleY = scale;
    SetPartPosition(picture, params, params->m_x, params->m_y);
}

// Left side (top-left, bottom-left) and right side (top-right, bottom-right).
void SetSideColours(vor::zodiv::C2DObject* picture, const float left[3], const float right[3]) {
    if (!picture) return;
    // The corners run left, right, right, left, four floats each, with alpha fixed at 1.
    const float colours[16] = {left[0],  left[1],  left[2],  1.0f, right[0], right[1], right[2], 1.0f,
                               right[0], right[1], right[2], 1.0f, left[0],  left[1],  left[2],  1.0f};
    picture->SetVertexColors(colours);
}

// Samples the ramp only at the piece's two ends. A piece that spans 0.5 therefore blends straight
// from one end colour to the other.
void SetRampColours(vor::zodiv::C2DObject* picture, float from, float to) {
    float left[3], right[3];
    HudColourRamp(from, left);
    HudColourRamp(to, right);
    SetSideColours(picture, left, right);
}

}  // namespace

// Two straight runs that meet at x = 0.5, where both give (1, 0.9647, 0). For example 0.25 gives
// (1, 0.482, 0) and 1 gives (0.035, 1, 0.169). x is not clamped here, so callers pass 0 to 1.
void HudColourRamp(float x, float rgb[3]) {
    if (x < 0.5f) {
        rgb[0] = 1.0f;
        rgb[1] = 1.9294118f * x;
        rgb[2] = 0.0f;
        return;
    }
    const float u = 2.0f * x - 1.0f;
    rgb[0] = 1.0f - 0.9647059f * u;
    rgb[1] = 0.9647059f + 0.0352941f * u;
    rgb[2] = 0.1686275f * u;
}

// Each piece covers the span from the previous row's end to its own. Pieces wholly below x are
// drawn full, the one that contains x is cut to its share, and those above are hidden. The ends
// must rise from row to row, since the share divides by e - s.
void FillHudSegmentBar(vor::zodiv::C2DObject* const* pictures, CgParams* const* params, const HudSegmentRow* rows,
                       int32_t count, float x, bool ramp, bool crop) {
    for (int32_t i = 0; i < count; ++i) {
        const HudSegmentRow& row = rows[i];
        vor::zodiv::C2DObject* picture = pictures[i];
        CgParams* block = params[i];
        const float s = i == 0 ? 0.0f : rows[i - 1].m_end;
        const float e = row.m_end;
        const bool fixed = row.m_stretch == 1.0f;
        // With x at 0 this hides the first piece as well, so an empty bar draws nothing.
        if (x <= s) {
            SetPartAlpha(picture, block, 0.0f);
        } else if (x < e) {
            const float l = (x - s) / (e - s);
            if (ramp) SetRampColours(picture, s, x);
            if (fixed) {
                // Half of a first health piece gives 0.5 * 16 + 16 = 24 texels. The centre then
                // moves left by (32 - 24) / 2 = 4, which keeps the left edge at -16, where the
                // full piece has it.
                const int32_t w = int32_t(l * row.m_baseTexels + float(row.m_extraTexels));
                SetTexelWidth(picture, block, w);
                SetX(picture, block, row.m_x - (row.m_width - float(w)) * 0.5f);
            } else {
                if (crop)
                    SetTexelWidth(picture, block, int32_t(float(TextureWidth(picture, block)) * l * row.m_stretch + 0.9f));
                else
                    SetScaleX(picture, block, row.m_stretch * l);
                // Moves the centre back by half of the missing width so that the left edge stays
                // put. A piece of width 32 and stretch 2 centred at 48 has its centre at 32 when
                // half full, and its left edge is at 16 either way.
                SetX(picture, block, row.m_x - (1.0f - l) * row.m_width * row.m_stretch * 0.5f);
            }
            SetPartAlpha(picture, block, 1.0f);
        } else {
            // A full piece sets its width or scale and its centre again, because an earlier
            // partial fill may have left them cut.
            if (ramp) SetRampColours(picture, s, e);
            if (fixed)
                SetTexelWidth(picture, block, TextureWidth(picture, block));
            else if (crop)
                SetTexelWidth(picture, block, int32_t(float(TextureWidth(picture, block)) * row.m_stretch + 0.9f));
            else
                SetScaleX(picture, block, row.m_stretch);
            SetX(picture, block, row.m_x);
            SetPartAlpha(picture, block, 1.0f);
        }
        // The row that ends at 1 closes the bar, whatever count says, so the last end has to be
        // exactly 1 or more.
        if (e >= 1.0f) break;
    }
}

// The stretch g is 2 at a max HP of 1 and grows by 3 for each further unit. Centres are 16g + 16
// apart, half a stretched piece plus half a fixed one, so neighbours touch. At max HP 1 the total
// width is 4 * 32 + 3 * 64 = 320 and the ends are 0.1, 0.3, 0.4, 0.6, 0.7, 0.9 and 1.
void ComputeHudHealthRows(float maxHp, HudSegmentRow rows[7]) {
    const float g = 3.0f * (maxHp - 1.0f) + 2.0f;
    float total = 0.0f;
    for (int32_t k = 0; k < 7; ++k) {
        rows[k] = kDefaultHealthRows[k];
        if (k % 2 == 1) rows[k].m_stretch = g;
        rows[k].m_x = float(k) * (16.0f * g + 16.0f);
        total += rows[k].m_width * rows[k].m_stretch;
    }
    float sum = 0.0f;
    for (int32_t k = 0; k < 7; ++k) {
        sum += rows[k].m_width * rows[k].m_stretch;
        // The last end is set to 1 rather than divided, so rounding cannot keep a full bar from
        // reaching its last piece's full case.
        rows[k].m_end = k == 6 ? 1.0f : sum / total;
    }
}

// With phase half a second ahead, e is 1 and the pulse 0; half a second later e is 0 and the pulse
// 1; after a full second e is -1 and the pulse 0 again. The cosine repeats every 2 in e, so moving
// phase on by one does not make the value jump, and several calls in one frame agree.
float HudBlinkPulse(float& phase) {
    float e = (phase - Zodiv::PAnimation::PTimeController::GetGlobalTime()) * 2.0f;
    if (e < -1.0f) {
        phase += 1.0f;
        e += 2.0f;
    }
    return (1.0f - std::cos((1.0f - e) * kPi)) * 0.5f;
}

int32_t THUD::THpBar::Init() {
    const int32_t n = m_slot + 1;
    static const char* const kLayerNames[LAYERS] = {"hp_%d_%d", "hp_%ds_%d", "hp_%db_%d", "hp_%dt_%d"};
    char name[32];
    for (int32_t layer = 0; layer < LAYERS; ++layer) {
        for (int32_t i = 0; i < 7; ++i) {
            std::snprintf(name, sizeof(name), kLayerNames[layer], n, i);
            m_pieces[layer][i] = FindPart(m_image, name, &m_pieceParams[layer][i]);
        }
    }
    // Frame pieces are numbered from 1 and stored from 0; frame k follows row k, and row 0 has
    // none.
    for (int32_t k = 1; k <= 6; ++k) {
        std::snprintf(name, sizeof(name), "hp_%df_%d", n, k);
        m_frames[k - 1] = FindPart(m_image, name, &m_frameParams[k - 1]);
    }
    m_plate = FindTablePart(m_image, HUD_PART_PLATE_MAIN + m_slot, &m_plateParams);
    m_cross = FindTablePart(m_image, HUD_PART_CROSS_1P + m_slot, &m_crossParams);
    m_highlight = FindTablePart(m_image, HUD_PART_HIGHLIGHT_MAIN + m_slot, &m_highlightParams);
    std::snprintf(name, sizeof(name), "imready%dp", n);
    // Only the block is kept for the ready mark, so Update fades it through the block alone.
    FindPart(m_image, name, &m_ready);
    for (int32_t k = 0; k < 7; ++k) m_rows[k] = kDefaultHealthRows[k];
    return vor::TASK_RUNNING;
}

int32_t THUD::THpBar::Update() {
    const float dt = vor::GetFrameTime();
    const CPlayerStatusRef status(m_status);
    const float hp = status.GetHp();
    // A fallen member's recoverable and berserk layers glide to empty, whatever the status still
    // holds.
    const float rec = hp != 0.0f ? status.GetRecoverableHp() : 0.0f;
    const float max = status.GetMaxHp();
    const float berserk = hp != 0.0f ? status.GetBerserkGauge() : 0.0f;
    // The shown max starts at 0, so the first Update with a nonzero max computes the rows and
    // fills all three layers. Later a changed max moves the pieces, so the layers are filled again
    // even when their values stand still.
    const bool maxChanged = m_shownMax != max;
    if (maxChanged) ComputeHudHealthRows(max, m_rows);
    const float perMax = max > 0.0f ? 1.0f / max : 0.0f;
    if (m_shownHp != hp || maxChanged) {
        // The glide runs in HP units at 1 per second and is scaled to a fraction only for the
        // fill: at a max HP of 2, half the bar takes one second.
        m_shownHp = Approach(m_shownHp, hp, dt);
        FillHudSegmentBar(m_pieces[HEALTH], m_pieceParams[HEALTH], m_rows, 7, m_shownHp * perMax, true, false);
    }
    if (m_shownRecoverable != rec || maxChanged) {
        m_shownRecoverable = Approach(m_shownRecoverable, rec, dt);
        FillHudSegmentBar(m_pieces[RECOVERABLE], m_pieceParams[RECOVERABLE], m_rows, 7, m_shownRecoverable * perMax,
                          false, false);
    }
    if (m_shownBerserk != berserk || maxChanged) {
        m_shownBerserk = Approach(m_shownBerserk, berserk, dt);
        // The berserk value is passed as a fraction already, without the division by max HP.
        FillHudSegmentBar(m_pieces[BERSERK], m_pieceParams[BERSERK], m_rows, 7, m_shownBerserk, false, true);
    }

    // The cross gauge rises along its slant.
    const float cross = status.GetCrossGauge();
    if (m_crossParams) {
        const int32_t height = int32_t(cross * 96.0f);
        // (0.5299, 0.848) is a unit vector along the slant. The centre shifts by half the missing
        // height along it, which holds one end in place: at 0.5 the height is 48, d is -24 and the
        // centre is about (-96.7, -2.4), against (-84, 18) when full.
        const float d = float(96 - height) * -0.5f;
        SetTexelHeight(m_cross, m_crossParams, height);
        SetPartPosition(m_cross, m_crossParams, d * 0.5299f - 84.0f, d * 0.848f + 18.0f);
        SetPartAlpha(m_cross, m_crossParams, Approach(m_crossParams->m_alpha, cross > 0.0f ? 1.0f : 0.0f, kFadeRate * dt));
    }
    const bool joined = status.IsInParty();
    if (m_ready) {
        // The ready mark shows for a living member who is not in the party and whose cross gauge
        // is full.
        const float target = !joined && cross >= 1.0f && hp > 0.0f ? 0.6f : 0.0f;
        m_ready->m_alpha = Approach(m_ready->m_alpha, target, kFadeRate * dt);
    }
    SetPartAlpha(m_highlight, m_highlightParams, TTwinCombination::IsActive() && joined ? 1.0f : 0.0f);

    if (maxChanged) {
        m_shownMax = max;
        for (int32_t k = 1; k <= 6; ++k) {
            vor::zodiv::C2DObject* frame = m_frames[k - 1];
            CgParams* params = m_frameParams[k - 1];
            SetX(frame, params, m_rows[k].m_x);
            // A stretched frame piece takes its length in texels, 32 per unit of stretch: 64 at
            // max HP 1 and 160 at max HP 2. The 0.9 rounds nearly every fraction up.
            if (m_rows[k].m_stretch != 1.0f) SetTexelWidth(frame, params, int32_t(m_rows[k].m_stretch * 32.0f + 0.9f));
        }
    }

    // The plate greys for a fallen member and fades for an empty slot.
    if (m_plateParams) {
        const float brightness = hp != 0.0f ? 1.0f : 0.5f;
        const float target = CGameControl::GetPartyCharaId(m_slot) < 0 ? 0.0f : (joined ? 1.0f : 0.6f);
        m_plateParams->m_red = m_plateParams->m_green = m_plateParams->m_blue = brightness;
        m_plateParams->m_alpha = Approach(m_plateParams->m_alpha, target, kFadeRate * dt);
        // The picture takes the target at once; the block glides.
        if (m_plate) m_plate->SetColorScale(brightness, brightness, brightness, target);
    }
    return vor::TASK_RUNNING;
}

int32_t THUD::Impl::TBossHpManager::Init() {
    m_frame = FindPart(m_impl.m_image, "bosshp_frame", &m_frameParams);
    return vor::TASK_RUNNING;
}

// Dead bosses still count as occupied until their bars clear the slots, so a death first fades the
// shared frame and only later changes the layout.
int32_t THUD::Impl::TBossHpManager::Update() {
    int32_t occupied = 0;
    int32_t alive = 0;
    for (int32_t i = 0; i < HUD_BOSS_SLOTS; ++i) {
        const EnemySpawnRecord* boss = GetHudBossRecord(i);
        if (!boss) continue;
        ++occupied;
        if (boss->m_hp != 0.0f) ++alive;
    }
    if (alive == 0 && m_frameParams && m_frameParams->m_alpha > 0.0f) {
        const float alpha = m_frameParams->m_alpha - kBossFadeRate * vor::GetFrameTime();
        SetPartAlpha(m_frame, m_frameParams, alpha > 0.0f ? alpha : 0.0f);
    }
    // Bars are rebuilt only when the count changes. The new count is stored before the bars are
    // made, so the next Update leaves them alone.
    if (occupied == m_impl.m_bossCount) return vor::TASK_RUNNING;
    m_impl.m_bossCount = occupied;
    if (occupied == 0) return vor::TASK_RUNNING;
    // Ends the old bars before new ones are added, since both layouts take their parts from the
    // same image.
    BroadcastEvent(0);
    if (occupied == HUD_BOSS_SLOTS) {
        SetPartAlpha(m_frame, m_frameParams, 0.0f);
        // Slot i always takes group i + 3 here, whereas the smaller layout numbers its groups in
        // order of occupied slots: bosses in slots 0 and 2 get groups 1 and 2.
        for (int32_t i = 0; i < HUD_BOSS_SLOTS; ++i) AddChild(new TBossBar(m_impl.m_image, i, i + 3, kBossRowsThree));
        return vor::TASK_RUNNING;
    }
    SetPartAlpha(m_frame, m_frameParams, 1.0f);
    int32_t group = 1;
    for (int32_t i = 0; i < HUD_BOSS_SLOTS; ++i)
        if (GetHudBossRecord(i)) AddChild(new TBossBar(m_impl.m_image, i, group++, kBossRowsOneOrTwo));
    return vor::TASK_RUNNING;
}

TBossBar::TBossBar(TAvsImage* image, int32_t bossSlot, int32_t group, const HudSegmentRow* rows)
    : m_image(image), m_bossSlot(bossSlot), m_group(group), m_rows(rows), m_health("$boss1hp") {
    // The script variable handle starts at the first boss's health and is stepped on by the slot,
    // so each bar writes its own variable.
    m_health.Advance(bossSlot);
}

int32_t TBossBar::Init() {
    char name[32];
    std::snprintf(name, sizeof(name), "boss_%d", m_group);
    m_frame = FindPart(m_image, name, &m_frameParams);
    SetPartColour(m_frame, m_frameParams, 0.5f, 0.5f, 0.5f);
    SetPartAlpha(m_frame, m_frameParams, 1.0f);
    for (int32_t i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof(name), "boss_%d_%d", m_group, i);
        m_pieces[i] = FindPart(m_image, name, &m_pieceParams[i]);
    }
    return vor::TASK_RUNNING;
}

// Runs in two stages at death: the frame in which the ratio reaches 0 empties the pieces and
// returns, and the following ones fade the frame. Only when the fade is done is the slot cleared.
int32_t TBossBar::Update() {
    EnemySpawnRecord* boss = GetHudBossRecord(m_bossSlot);
    if (!boss) return vor::TASK_FINISHED;
    const float dt = vor::GetFrameTime();
    if (m_frameParams) {
        // A targeted boss's frame brightens from 0.5 to 1 in a quarter of the time it would take
        // at 2 per second, that is 1/8 s; it dims again over half a second.
        const float grey = boss->m_targeted ? Approach(m_frameParams->m_red, 1.0f, 4.0f * dt)
                                            : Approach(m_frameParams->m_red, 0.5f, dt);
        SetPartColour(m_frame, m_frameParams, grey, grey, grey);
    }
    const float ratio = boss->GetBossHealthRatio();
    // Scripts see whole percent, cut rather than rounded: a ratio of 0.996 is published as 99.
    m_health.Set(int32_t(ratio * 100.0f));
    if (ratio != m_shownRatio) {
        m_shownRatio = ratio;
        FillHudSegmentBar(m_pieces, m_pieceParams, m_rows, 3, ratio, true, false);
        return vor::TASK_RUNNING;
    }
    if (ratio != 0.0f) return vor::TASK_RUNNING;
    const float alpha = m_frameParams ? m_frameParams->m_alpha - kBossFadeRate * dt : 0.0f;
    SetPartAlpha(m_frame, m_frameParams, alpha > 0.0f ? alpha : 0.0f);
    if (alpha > 0.0f) return vor::TASK_RUNNING;
    // Frees the slot for another boss. The manager sees the lower count and lays out the bars that
    // remain.
    ClearHudBossSlot(m_bossSlot);
    return vor::TASK_FINISHED;
}

int32_t TBossBar::OnEvent(vor::TaskEventCode) {
    SetPartAlpha(m_frame, m_frameParams, 0.0f);
    return vor::TASK_FINISHED;
}

// Starting half a second ahead makes the first pulse begin at 0.
TEcstasy::TEcstasy(TAvsImage* image, PlayerStatus* status, int32_t slot)
    : m_image(image), m_status(status), m_phase(Zodiv::PAnimation::PTimeController::GetGlobalTime() + 0.5f),
      m_slot(slot) {}

int32_t TEcstasy::Init() {
    for (int32_t i = 0; i < 7; ++i) m_pictures[i] = FindTablePart(m_image, HUD_PART_ECSTASY_1P + 7 * m_slot + i, &m_params[i]);
    SetPartAlpha(m_pictures[0], m_params[0], 1.0f);
    return vor::TASK_RUNNING;
}

// The gauge counts in pips. At 1.4 the first pip is full and its glow pulses, the second is filled
// to 0.4 and the third is empty; a glow needs its whole pip.
int32_t TEcstasy::Update() {
    const float a = CPlayerStatusRef(m_status).GetEcstasyGauge();
    for (int32_t i = 0; i < 3; ++i) {
        const float pulse = HudBlinkPulse(m_phase);
        SetPartAlpha(m_pictures[4 + i], m_params[4 + i], int32_t(a) >= i + 1 ? pulse : 0.0f);
        float f = a - float(i);
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        vor::zodiv::C2DObject* pip = m_pictures[1 + i];
        CgParams* params = m_params[1 + i];
        const int32_t width = 16 + int32_t(72.0f * f);
        SetTexelWidth(pip, params, width);
        // Keeps the pip's left edge at -52 for every width: an empty pip is 16 wide at -44, one at
        // 0.4 is 44 wide at -30, and a full one is 88 wide at -8.
        SetX(pip, params, float(72 - width) * -0.5f - 16.0f);
        const float left[3] = {0.17757f, 0.8392157f, 1.0f};
        // At 0 the right side equals the left; as the pip fills it moves toward (0, 0.918, 0.604).
        const float right[3] = {0.17757f - 0.17757f * f, 0.8392157f + 0.0784314f * f, 1.0f - 0.3960784f * f};
        SetSideColours(pip, left, right);
    }
    return vor::TASK_RUNNING;
}

TVampSkill::TVampSkill(TAvsImage* image, PlayerStatus* status, int32_t slot)
    : m_image(image), m_status(status), m_phase(Zodiv::PAnimation::PTimeController::GetGlobalTime() + 0.5f),
      m_slot(slot), m_controlled(slot == 0) {}

// A negative charaId means an empty slot and gives three empty cells. With select set, the loop's
// downward order leaves the lowest filled cell selected, because the last write wins.
void TVampSkill::ShowSkills(int32_t charaId, bool select) {
    const CCharaRef chara(charaId);
    for (int32_t i = 0; i < 3; ++i) m_skills[i] = charaId >= 0 ? chara.GetEquippedVampSkill(i) : 0;
    char icon[32], glow[32];
    for (int32_t i = 2; i >= 0; --i) {
        m_pictures[i] = FindTablePart(m_image, HUD_PART_VSKILL_1P + 6 * m_slot + i, &m_params[i]);
        m_pictures[3 + i] = FindTablePart(m_image, HUD_PART_VSKILL_1P + 6 * m_slot + 3 + i, &m_params[3 + i]);
        const int32_t skill = m_skills[i];
        // Skills are numbered from 1 and textures from 0, so skill 1 uses hud_vskill_00 and skill
        // 17 hud_vskill_16. The picture that comes back replaces the stored one, since later calls
        // draw through that pointer.
        if (skill >= 1 && skill <= 17 && m_image) {
            std::snprintf(icon, sizeof(icon), "hud_vskill_%02d", skill - 1);
            std::snprintf(glow, sizeof(glow), "hud_vskill_%02d_b", skill - 1);
            if (auto* picture = m_image->ChangePartTexture(THUD::GetPartKey(HUD_PART_VSKILL_1P + 6 * m_slot + i), icon))
                m_pictures[i] = picture;
            if (auto* picture = m_image->ChangePartTexture(THUD::GetPartKey(HUD_PART_VSKILL_1P + 6 * m_slot + 3 + i), glow))
                m_pictures[3 + i] = picture;
        }
        SetPartAlpha(m_pictures[i], m_params[i], skill != 0 ? 1.0f : 0.0f);
        if (skill != 0 && select) m_selected = i;
    }
}

int32_t TVampSkill::Init() {
    m_selected = 0;
    // Overwrites whatever SetControlled stored earlier, so a caller has to set it after Init.
    m_controlled = m_slot == 0;
    ShowSkills(CGameControl::GetPartyCharaId(m_slot), true);
    return vor::TASK_RUNNING;
}

void TVampSkill::Reset(int32_t charaId, PlayerStatus* status) {
    m_status = status;
    ShowSkills(charaId, false);
}

int32_t TVampSkill::Update() {
    // The old selection is shrunk and its highlight hidden before input is read; the cell selected
    // afterwards is enlarged and lit. In the other order a move would leave two cells marked.
    SetScale(m_pictures[m_selected], m_params[m_selected], 0.7f);
    if (!m_controlled) return vor::TASK_RUNNING;
    SetPartAlpha(m_pictures[3 + m_selected], m_params[3 + m_selected], 0.0f);
    if (!CGameControl::IsPauseFlag(kGaugePausedMask)) {
        const vor::Pad pad = vor::GetPad(0);
        int32_t moves = 0;
        if (pad.IsPressed(0x2000)) {
            const int32_t before = m_selected;
            // Steps to the next filled cell and jumps over an empty middle one: with skills in
            // cells 0 and 2 only, a press goes from 0 to 2. It does not wrap at the end.
            if (m_selected < 2 && m_skills[m_selected + 1] != 0)
                ++m_selected;
            else if (m_selected == 0 && m_skills[2] != 0)
                m_selected = 2;
            moves += m_selected != before;
        }
        if (pad.IsPressed(0x8000)) {
            const int32_t before = m_selected;
            if (m_selected > 0 && m_skills[m_selected - 1] != 0)
                --m_selected;
            else if (m_selected == 2 && m_skills[0] != 0)
                m_selected = 0;
            moves += m_selected != before;
        }
        // Presses in both directions in one frame can move the selection there and back, and each
        // move plays its sound.
        for (int32_t i = 0; i < moves; ++i) PlaySystemSe("008_sys_cursor2", 1.0f);
    }
    SetScale(m_pictures[m_selected], m_params[m_selected], 0.85f);
    SetPartAlpha(m_pictures[3 + m_selected], m_params[3 + m_selected], HudBlinkPulse(m_phase) * 0.5f);
    // Written on each controlled Update, even while paused, so the status follows both a move and
    // a Reset that changed the skill in the selected cell.
    CPlayerStatusRef(m_status).SetEquippedVampSkill(m_skills[m_selected]);
    return vor::TASK_RUNNING;
}
