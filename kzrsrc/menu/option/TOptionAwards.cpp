// The award list of the options screen: 135 awards, three a page on 45
// pages, each shown by name once earned and by a placeholder before.
#include <cstdio>

#include "DigitDisplay.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "RecordData.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "MenuState.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TOption.h"
#include "TextBank.h"
#include "TextSlotTable.h"

namespace {

// Text group that holds the award lines: entry 0 is the placeholder and award k has entry k + 1.
constexpr int32_t AWARD_TEXT_GROUP = 6;
constexpr uint32_t AWARD_MOUSE_LEFT = 1, AWARD_MOUSE_RIGHT = 2;
constexpr float AWARD_PULSE_TOP = 1.4f;

// Splits the 135 award numbers into runs: 0 to 3 are chapters 1 to 4, 4 to 23 and 24 to 43 are
// missions 0 to 19 of two groups, 44 to 133 are 30 quests with three levels each, and 134 is the
// gallery. Award 100, for example, gives 100 - 44 = 56, so quest 18 at level 2. Changing one bound
// shifts the index arithmetic of the branch after it.
bool IsAwardEarned(int32_t k) {
    if (k < 4) return IsChapterCleared(k + 1, -1);
    if (k < 24) return IsMissionCleared(1, k - 4);
    if (k < 44) return IsMissionCleared(2, k - 24);
    if (k < 134) return IsQuestLevelReached((k - 44) / 3, (k - 44) % 3);
    return IsIllustrationUnlocked(GALLERY_ALL_BIT);
}

}  // namespace

const char* TOption::GetAwardText(int32_t k) {
    if (k < 0 || k >= AWARD_COUNT) return " ";
    const char* text = GetBankText(AWARD_TEXT_GROUP, IsAwardEarned(k) ? k + 1 : 0);
    return text != nullptr ? text : "";
}

bool TOption::SetUpAwardList() {
    TAvsImage* image = GetAwardImage();
    m_awardArrows[0] = m_awardLayout.Part("l_cursor");
    m_awardArrows[1] = m_awardLayout.Part("r_cursor");
    // UpdateAwardList and TurnAwardPage use both arrows without a null check, so neither may run
    // before this method has returned true.
    if (m_awardArrows[0] == nullptr || m_awardArrows[1] == nullptr) return false;
    m_awardPulse[0] = m_awardPulse[1] = 0;
    m_awardPages = AWARD_PAGES;
    DigitSlots count{};
    DrawDigits(count, m_awardPages, "digit_0_", image, 32, 40);
    ShowAwardPage();
    return true;
}

void TOption::FillAwardLines() {
    static const char* const kLines[AWARD_ROWS] = {"name1", "name2", "name3"};
    for (int32_t j = 0; j < AWARD_ROWS; ++j) {
        // The pages are exactly full: the last one, 44, shows awards 132 to 134.
        const int32_t k = m_awardPage * AWARD_ROWS + j;
        TextSlotTable::SetText(kLines[j], k < AWARD_COUNT ? GetAwardText(k) : m_blankLine);
    }
}

void TOption::StartAwardList() {
    // The layout's text parts take a text only when their slot has one.
    FillAwardLines();
    m_awardLayout.Start(this, MENU_SCRIPT_FOLDER, "prise_window");
}

void TOption::ShowAwardPage() {
    FillAwardLines();
    DigitSlots page{};
    DrawDigits(page, m_awardPage + 1, "digit_1_", GetAwardImage(), 32, 40);
}

void TOption::TurnAwardPage(int32_t direction) {
    // Adding the page count keeps the left side of % from going negative: from page 0 a step of -1
    // gives 44, and from page 44 a step of 1 gives 0.
    m_awardPage = (m_awardPage + direction + AWARD_PAGES) % AWARD_PAGES;
    ShowAwardPage();
    const int32_t arrow = direction < 0 ? 0 : 1;
    // A turn during a running pulse starts it again from scale 1.
    m_awardPulse[arrow] = 1;
    m_awardArrows[arrow]->m_scaleX = m_awardArrows[arrow]->m_scaleY = 1.0f;
    PlaySystemSe("008_sys_cursor", 1.0f);
}

void TOption::UpdateAwardList() {
    if (GetAwardImage() == nullptr) return;
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    if (pad.IsPressed(vor::PAD_L1)) {
        TurnAwardPage(-1);
    } else if (pad.IsPressed(vor::PAD_R1)) {
        TurnAwardPage(1);
    }
    if (mouse.IsPressed(AWARD_MOUSE_LEFT)) {
        const char* const kArrows[2] = {"common_cursor_l1_b", "common_cursor_r1_b"};
        for (int32_t i = 0; i < 2; ++i) {
            // The click areas come from parts of the option layout, not from the two award arrows
            // that pulse.
            const CgParams* arrow = m_layout.Part(kArrows[i]);
            if (arrow != nullptr && IsMouseInRect(arrow->m_x + 8.0f, arrow->m_y, 75.0, 45.0)) TurnAwardPage(i == 0 ? -1 : 1);
        }
    } else if (mouse.IsPressed(AWARD_MOUSE_RIGHT)) {
        m_awardReturn.Set(1);
    }
    // The arrows pulse: up to 1.4 and back to 1, a fifteenth a frame.
    const float step = vor::GetFrameTime() * 60.0f / 15.0f;
    // Each pulse goes from 0 (at rest) to 1 (growing) to 2 (shrinking) and back to 0. With a frame
    // time of 1/60 the step is about 0.067, so the growth of 0.4 takes about six frames. Clamping
    // at both ends stops a long frame from overshooting.
    for (int32_t i = 0; i < 2; ++i) {
        CgParams* arrow = m_awardArrows[i];
        if (m_awardPulse[i] == 1) {
            arrow->m_scaleX += step;
            if (arrow->m_scaleX >= AWARD_PULSE_TOP) {
                arrow->m_scaleX = AWARD_PULSE_TOP;
                m_awardPulse[i] = 2;
            }
        } else if (m_awardPulse[i] == 2) {
            arrow->m_scaleX -= step;
            if (arrow->m_scaleX <= 1.0f) {
                arrow->m_scaleX = 1.0f;
                m_awardPulse[i] = 0;
            }
        }
        arrow->m_scaleY = arrow->m_scaleX;
    }
}

// Gives 0 for a bad index, before the arrows are found, or once the award layout has no image, so
// the stored pointer is not read then.
float TOption::GetAwardArrowScale(int32_t arrow) const {
    return arrow >= 0 && arrow < 2 && m_awardArrows[arrow] != nullptr && GetAwardImage() != nullptr
               ? m_awardArrows[arrow]->m_scaleX
               : 0.0f;
}
