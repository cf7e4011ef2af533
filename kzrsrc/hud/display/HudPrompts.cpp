/*
 * Runs the tips line and the mission clock. A call to Show stores the text and wakes the tips
 * task, whose Update then opens the frame, measures the text, holds or scrolls it, closes the
 * frame and goes back to waiting. The clock's Update advances the game's own countdown value and
 * picks digit cells from it. Both stand still while the game is paused.
 */
#include "HudPrompts.h"

#include <cstdio>

#include "GameControl.h"
#include "NameHash.h"
#include "PartBlock.h"
#include "PolyBase.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"
#include "Text.h"
#include "TextSlotTable.h"

namespace {

// Part positions are in a 1280 by 720 layout with its origin at the centre; dividing by the size
// and adding 0.5 gives screen fractions, so x -320 becomes 0.25.
constexpr float kTipsLayoutWidth = 1280.0f;
constexpr float kTipsLayoutHeight = 720.0f;
constexpr int32_t kTipsPausedMask = 0xFF;
// The frame opens and closes in 1/8 s.
constexpr float kOpenRate = 8.0f;
constexpr float kHoldSeconds = 2.0f;
constexpr float kScrollWaitSeconds = 0.5f;
constexpr float kScrollSpeed = 60.0f;
// Wider texts scroll from x -320; narrower ones are centred.
constexpr float kWideText = 640.0f;
constexpr float kScrollStart = -320.0f;
constexpr int32_t kTextAlignLeft = 4;

}  // namespace

THUD::Impl::TTips::~TTips() {
    // The pointer is cleared only if it still names this task, so a newer one that has taken its
    // place stays registered.
    if (m_impl.m_tips == this) m_impl.m_tips = nullptr;
}

int32_t THUD::Impl::TTips::Init() {
    if (TAvsImage* image = m_impl.m_image) {
        m_frame = image->FindPart(int32_t(vor::CalcNameHash("tips_frame")), &m_frameParams);
        m_text = image->FindTextPart(int32_t(vor::CalcNameHash("tips")), &m_textParams);
    }
    // Sleeps from the start; Show sets the task running.
    return vor::TASK_WAITING;
}

void THUD::Impl::TTips::ShowText(float alpha) {
    if (!m_textParams) return;
    // The alpha goes into the block first because SetColor is given the block's colour by address.
    m_textParams->m_alpha = alpha;
    if (m_text) CText::SetColor(m_text, &m_textParams->m_red);
}

void THUD::Impl::TTips::MoveText(float x) {
    if (!m_textParams) return;
    m_textParams->m_x = x;
    if (m_text)
        CText::SetPosition(m_text, x / kTipsLayoutWidth + 0.5f, m_textParams->m_y / kTipsLayoutHeight + 0.5f,
                           kTextAlignLeft, m_textParams->m_scaleX);
}

void THUD::Impl::TTips::Measure() {
    // The text's width comes as a fraction of the screen and is kept in layout units: 0.5 becomes
    // 640.
    m_textWidth = m_text ? CText::GetWidth(m_text) * kTipsLayoutWidth : 0.0f;
}

// The frame's picture at k of its height about its centre; its block stays.
void THUD::Impl::TTips::PlaceFrame(float k) {
    // Reads the full size from the block each time; writing the reduced height back would make
    // every later step scale an already scaled frame.
    if (!m_frame || !m_frameParams) return;
    const CgParams& p = *m_frameParams;
    const float width = float(p.m_sourceWidth) * p.m_scaleX;
    const float height = float(p.m_sourceHeight) * p.m_scaleY * k;
    m_frame->SetRectRotateCenter((p.m_x - width / 2) / kTipsLayoutWidth + 0.5f,
                                 (p.m_y - height / 2) / kTipsLayoutHeight + 0.5f, width / kTipsLayoutWidth,
                                 height / kTipsLayoutHeight, 0.0f);
}

// Restarts the whole sequence, even in the middle of an earlier text; null hides the line at once.
// Both paths keep the suspended bit, so a suspended task does not start running because of a new
// text.
void THUD::Impl::TTips::Show(const char* text) {
    m_time = 0.0f;
    ShowText(0.0f);
    if (!text) {
        SetPartAlpha(m_frame, m_frameParams, 0.0f);
        SetState(vor::TASK_WAITING | (GetState() & vor::TASK_SUSPENDED));
        return;
    }
    SetPartAlpha(m_frame, m_frameParams, 1.0f);
    TextSlotTable::SetText("tips", text);
    m_step = Step::Open;
    SetState(vor::TASK_RUNNING | (GetState() & vor::TASK_SUSPENDED));
}

int32_t THUD::Impl::TTips::Update() {
    // Returns before the time is added, so a pause does not use up the hold or the scroll wait.
    if (CGameControl::IsPauseFlag(kTipsPausedMask)) return vor::TASK_RUNNING;
    m_time += vor::GetFrameTime();
    switch (m_step) {
    case Step::Open: {
        const float k = m_time * kOpenRate < 1.0f ? m_time * kOpenRate : 1.0f;
        PlaceFrame(k);
        if (k >= 1.0f) {
            m_time = 0.0f;
            // Places the visible text with its left edge at the screen's right edge, out of view
            // until the next Update has measured and placed it.
            MoveText(kTipsLayoutWidth / 2);
            ShowText(1.0f);
            m_step = Step::Measure;
        }
        return vor::TASK_RUNNING;
    }
    case Step::Measure:
        Measure();
        if (m_textWidth > kWideText) {
            MoveText(kScrollStart);
            m_step = Step::ScrollWait;
        } else {
            // The position is the text's left edge, so minus half the width centres it: a width of
            // 400 starts at -200.
            MoveText(-m_textWidth / 2);
            m_step = Step::Hold;
        }
        return vor::TASK_RUNNING;
    case Step::Hold:
        if (m_time >= kHoldSeconds) {
            m_time = 0.0f;
            ShowText(0.0f);
            m_step = Step::Close;
        }
        return vor::TASK_RUNNING;
    case Step::ScrollWait:
        if (m_time >= kScrollWaitSeconds) {
            m_time = 0.0f;
            Measure();
            m_step = Step::Scroll;
        }
        return vor::TASK_RUNNING;
    case Step::Scroll:
        if (m_textParams) MoveText(m_textParams->m_x - kScrollSpeed * vor::GetFrameTime());
        // Ends once the text's right edge has passed the screen's centre. A width of 900 travels
        // from -320 to -900, 580 units at 60 per second, or about 9.7 s. Without a text block the
        // step ends at once.
        if (!m_textParams || m_textParams->m_x < -m_textWidth) {
            m_time = 0.0f;
            ShowText(0.0f);
            m_step = Step::Close;
        }
        return vor::TASK_RUNNING;
    case Step::Close: {
        const float k = 1.0f - m_time * kOpenRate;
        if (k <= 0.0f) {
            SetPartAlpha(m_frame, m_frameParams, 0.0f);
            // Stays asleep until the next Show.
            return vor::TASK_WAITING;
        }
        PlaceFrame(k);
        return vor::TASK_RUNNING;
    }
    }
    return vor::TASK_RUNNING;
}

int32_t TTimeCount::Init() {
    if (m_image) {
        m_frame = m_image->FindPart(int32_t(vor::CalcNameHash("time_frame")), &m_frameParams);
        char name[16];
        for (int32_t i = 0; i < 6; ++i) {
            std::snprintf(name, sizeof(name), "time%d", i);
            m_digits[i] = m_image->FindPart(int32_t(vor::CalcNameHash(name)), &m_digitParams[i]);
        }
    }
    SetPartAlpha(m_frame, m_frameParams, 1.0f);
    return vor::TASK_RUNNING;
}

void TTimeCount::HideFrame() {
    SetPartAlpha(m_frame, m_frameParams, 0.0f);
}

int32_t TTimeCount::Update() {
    if (CGameControl::IsPauseFlag(kTipsPausedMask)) return vor::TASK_RUNNING;
    GameControlData* data = CGameControl::GetData();
    if (!data) return vor::TASK_RUNNING;
    // A reference into the game's data, so the value itself advances here, and only in updates
    // that are not paused.
    float& time = data->m_missionCountdown;
    const float dt = vor::GetFrameTime();
    if (m_countDown)
        time = time - dt > 0.0f ? time - dt : 0.0f;
    else
        time += dt;
    const int32_t c = int32_t(time * 100.0f);
    // Splits hundredths of a second into minutes, seconds and hundredths. 754.25 s gives 75425 and
    // the digits 1 2 3 4 2 5, that is 12:34.25. The third digit is taken modulo 6 because a minute
    // has six tens of seconds; minutes wrap after 99.
    const int32_t digits[6] = {c / 60000 % 10, c / 6000 % 10, c / 1000 % 6, c / 100 % 10, c / 10 % 10, c % 10};
    for (int32_t i = 0; i < 6; ++i) {
        if (!m_digitParams[i]) continue;
        // The digits lie side by side in cells 48 wide, so a 7 starts at texel 336.
        m_digitParams[i]->m_sourceX = int16_t(digits[i] * 48);
        m_digitParams[i]->m_sourceY = 0;
        m_digitParams[i]->m_sourceWidth = 48;
        m_digitParams[i]->m_sourceHeight = 58;
        SetPartCell(m_digits[i], m_digitParams[i], digits[i] * 48, 0, 48, 58);
    }
    return vor::TASK_RUNNING;
}
