/*
 * Counts runs of hits and of chain steps and shows each run in a frame that slides its label, then
 * fades. Both counters sleep in TASK_WAITING until Count wakes them; Count also sets the digits
 * and puts m_time back to zero, and Update derives the label's place and the frame's alpha from
 * m_time alone. When the fade reaches zero the run is over and the counter sleeps again. The parts
 * are looked up once in Init, so the display's image has to be there by then.
 */
#include "HudCounters.h"

#include <cmath>

#include "GameControl.h"
#include "NameHash.h"
#include "PartBlock.h"
#include "ScoreManager.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
// A hit run's label slides for 1.375 s, a chain's for 4.5 s; then the frame
// fades over half a second.
constexpr float kHitSlideSeconds = 1.375f;
constexpr float kChainSlideSeconds = 4.5f;
constexpr float kFadePerSecond = 2.0f;
// Hits and chain steps 3 to 6 s after a member change count apart.
constexpr float kSwapWindowStart = 3.0f;
constexpr float kSwapWindowEnd = 6.0f;
// The last multiple of ten that earns a hit plate; the counts themselves go on past it.
constexpr int32_t kPlateLimit = 990;
constexpr int32_t kPausedMask = 0xFF;

// Plate kinds: total, flag 1, 2, 4, the swap window.
constexpr int32_t kHitPlates[5] = {0, 4, 6, 8, 10};
constexpr int32_t kChainPlates[5] = {1, 5, 7, 9, 11};

void FindParts(TAvsImage* image, const char* const* names, int32_t count, vor::zodiv::C2DObject** pictures,
               CgParams** params) {
    for (int32_t i = 0; i < count; ++i) {
        // Cleared first, so without an image both the picture and its parameters are null.
        params[i] = nullptr;
        pictures[i] = image ? image->FindPart(int32_t(vor::CalcNameHash(names[i])), &params[i]) : nullptr;
    }
}

// A digit of the strip 0-9 laid side by side: u = digit x the cell width.
void ShowDigit(vor::zodiv::C2DObject* picture, CgParams* params, int32_t digit) {
    if (!params) return;
    const int32_t width = params->m_sourceWidth;
    // With cells 32 texels wide, digit 7 starts at texel 224.
    params->m_sourceX = int16_t(digit * width);
    SetPartCell(picture, params, digit * width, params->m_sourceY, width, params->m_sourceHeight);
}

void SetLabelX(vor::zodiv::C2DObject* picture, CgParams* params, float x) {
    if (params) SetPartPosition(picture, params, x, params->m_y);
}

bool InSwapWindow(const THUD::Impl& impl) {
    // Both ends belong to the window: exactly 3 s and exactly 6 s still count.
    return impl.m_sinceSwap >= kSwapWindowStart && impl.m_sinceSwap <= kSwapWindowEnd;
}

}  // namespace

THUD::Impl::THit::~THit() {
    // The display's pointer is cleared only if it still names this counter, so another one
    // registered since stays in place.
    if (m_impl.m_hit == this) m_impl.m_hit = nullptr;
}

int32_t THUD::Impl::THit::Init() {
    static const char* const names[6] = {"hit_frame", "hit", "hit4", "hit3", "hit2", "hit1"};
    FindParts(m_impl.m_image, names, 6, m_pictures, m_params);
    return vor::TASK_WAITING;
}

// A hit adds one to the total and one for each flag bit set, and every tally earns its own plates:
// flags 5 raises the tallies of bits 0 and 2, and a total of 20 awards a plate whatever the flags
// are.
int32_t THUD::Impl::THit::Count(int32_t flags) {
    ++m_count;
    auto award = [this](int32_t kind, int32_t value) {
        if (value % 10 == 0 && value <= kPlateLimit) m_impl.AwardPlate(kind, value);
    };
    award(kHitPlates[0], m_count);
    for (int32_t bit = 0; bit < 3; ++bit) {
        if ((flags & (1 << bit)) == 0) continue;
        ++m_flagCounts[bit];
        award(kHitPlates[1 + bit], m_flagCounts[bit]);
    }
    if (InSwapWindow(m_impl)) {
        ++m_swapCount;
        award(kHitPlates[4], m_swapCount);
    }
    // The cap keeps the thousands to one digit while m_count runs on. Leading zeros are shown, so
    // 37 reads 0037.
    const int32_t shown = m_count < 9999 ? m_count : 9999;
    ShowDigit(m_pictures[5], m_params[5], shown % 10);
    ShowDigit(m_pictures[4], m_params[4], shown / 10 % 10);
    ShowDigit(m_pictures[3], m_params[3], shown / 100 % 10);
    ShowDigit(m_pictures[2], m_params[2], shown / 1000 % 10);
    SetPartAlpha(m_pictures[0], m_params[0], 1.0f);
    SetLabelX(m_pictures[1], m_params[1], 0.0f);
    m_time = 0.0f;
    // Wakes the task from waiting but keeps a suspension that is in force.
    SetState(vor::TASK_RUNNING | (GetState() & vor::TASK_SUSPENDED));
    return m_count;
}

void THUD::Impl::THit::Keep() {
    // Without a run the task is waiting, so a frame lit here would have no Update to fade it.
    if (m_count == 0) return;
    m_time = 0.0f;
    SetPartAlpha(m_pictures[0], m_params[0], 1.0f);
}

int32_t THUD::Impl::THit::Update() {
    // A pause freezes m_time, so the run neither slides on nor expires meanwhile.
    if (CGameControl::IsPauseFlag(kPausedMask)) return vor::TASK_RUNNING;
    m_time += vor::GetFrameTime();
    if (m_time < kHitSlideSeconds) {
        // The sine eases out from 24 to 48 units; halfway through the time the label is already
        // near 41.
        SetLabelX(m_pictures[1], m_params[1], std::sin(m_time / kHitSlideSeconds * kHalfPi) * 24.0f + 24.0f);
        return vor::TASK_RUNNING;
    }
    SetLabelX(m_pictures[1], m_params[1], 48.0f);
    // At 1.625 s alpha is 0.5, and at 1.875 s it reaches 0 and ends the run.
    float alpha = 1.0f - (m_time - kHitSlideSeconds) * kFadePerSecond;
    if (alpha < 0.0f) alpha = 0.0f;
    SetPartAlpha(m_pictures[0], m_params[0], alpha);
    if (alpha > 0.0f) return vor::TASK_RUNNING;
    // The run's length is handed over before it is zeroed.
    TScoreManager::AddSpecialHits(m_count);
    m_count = 0;
    for (int32_t& n : m_flagCounts) n = 0;
    return vor::TASK_WAITING;
}

THUD::Impl::TRenzetsu::~TRenzetsu() {
    if (m_impl.m_chain == this) m_impl.m_chain = nullptr;
}

int32_t THUD::Impl::TRenzetsu::Init() {
    static const char* const names[5] = {"renzetu_frame", "renzetu", "renzetu3", "renzetu2", "renzetu1"};
    FindParts(m_impl.m_image, names, 5, m_pictures, m_params);
    return vor::TASK_WAITING;
}

int32_t THUD::Impl::TRenzetsu::Count(int32_t flags) {
    ++m_count;
    if (m_count % 3 == 0) m_impl.AwardPlate(kChainPlates[0], m_count);
    for (int32_t bit = 0; bit < 3; ++bit) {
        if ((flags & (1 << bit)) == 0) continue;
        ++m_flagCounts[bit];
        if (m_flagCounts[bit] % 3 == 0) m_impl.AwardPlate(kChainPlates[1 + bit], m_flagCounts[bit]);
    }
    if (InSwapWindow(m_impl)) {
        ++m_swapCount;
        if (m_swapCount % 3 == 0 && m_swapCount <= kPlateLimit) m_impl.AwardPlate(kChainPlates[4], m_swapCount);
    }
    // A lone step changes nothing on screen, yet it is counted and starts the timer, so a second
    // step within 5 s shows as 2.
    if (m_count > 1) {
        const int32_t shown = m_count < 999 ? m_count : 999;
        ShowDigit(m_pictures[4], m_params[4], shown % 10);
        ShowDigit(m_pictures[3], m_params[3], shown / 10 % 10);
        ShowDigit(m_pictures[2], m_params[2], shown / 100 % 10);
        SetPartAlpha(m_pictures[0], m_params[0], 1.0f);
        SetLabelX(m_pictures[1], m_params[1], 0.0f);
    }
    m_time = 0.0f;
    SetState(vor::TASK_RUNNING | (GetState() & vor::TASK_SUSPENDED));
    return m_count;
}

int32_t THUD::Impl::TRenzetsu::Update() {
    if (CGameControl::IsPauseFlag(kPausedMask)) return vor::TASK_RUNNING;
    m_time += vor::GetFrameTime();
    if (m_time < kChainSlideSeconds) {
        SetLabelX(m_pictures[1], m_params[1], std::sin(m_time / kChainSlideSeconds * kHalfPi) * 32.0f + 28.0f);
        return vor::TASK_RUNNING;
    }
    SetLabelX(m_pictures[1], m_params[1], 60.0f);
    float alpha = 1.0f - (m_time - kChainSlideSeconds) * kFadePerSecond;
    if (alpha < 0.0f) alpha = 0.0f;
    // A lone step never raised the frame; writing the fade's alpha here would make it flash up.
    if (m_count > 1) SetPartAlpha(m_pictures[0], m_params[0], alpha);
    if (alpha > 0.0f) return vor::TASK_RUNNING;
    m_count = 0;
    for (int32_t& n : m_flagCounts) n = 0;
    return vor::TASK_WAITING;
}
