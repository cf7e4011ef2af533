/*
 * Scores a finished chapter and then shows the outcome step by step. Init does all the arithmetic
 * and records the result before it adds the save task, so what follows in Update is display only.
 * Update waits for the layout script, binds its parts and walks through rank letters, counted
 * total, crown, save wait and decide to the close. The reveal, crown and button steps share
 * m_frameClock, so each depends on the value the one before it left. The parent gets its 0 either
 * from OnEvent or from Update's early exit, and the task finishes with it.
 */
#include "TChapterResult.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ChapterTables.h"
#include "GameControl.h"
#include "ItemData.h"
#include "MenuState.h"
#include "Mouse.h"
#include "NameHash.h"
#include "Pad.h"
#include "PlacementState.h"
#include "RecordData.h"
#include "ScoreManager.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TGameSave.h"
#include "Task.h"

namespace {

// The position in this string is the rank index, so its order has to match the table in
// GetRankPoints: index 4 is 'a' and earns 3 points, index 6 is 'v' and earns 5.
constexpr const char* RESULT_LETTERS = "ndcbasv";
constexpr uint32_t RESULT_MOUSE_LEFT = 1;

void ResultName(char* name, size_t size, const char* format, int32_t a) {
    std::snprintf(name, size, format, a);
}

// Grows alpha by step, at most to 1.
void FadeUp(CgParams* part, float step) {
    part->m_alpha += step;
    if (part->m_alpha > 1.0f) part->m_alpha = 1.0f;
    if (part->m_alpha < 0.0f) part->m_alpha = 0.0f;
}

void SetRgb(CgParams* part, float value) {
    part->m_red = part->m_green = part->m_blue = value;
}

}  // namespace

TChapterResult::TChapterResult(int32_t chapter, bool replay) : m_chapter(chapter), m_replay(replay) {
    m_stageCount = GetChapterStageCount(chapter);
    CGameControl::SetEnablePause(false);
}

int32_t TChapterResult::GetCrownOrbs(int32_t grade) {
    constexpr int32_t kOrbs[4] = {100, 3000, 5000, 10000};
    return grade >= 0 && grade < 4 ? kOrbs[grade] : 0;
}

// A stage without a rank (index 8) adds nothing, as does any index past
// the table.
int32_t TChapterResult::GetRankPoints(int32_t rankIndex) {
    constexpr int32_t kPoints[8] = {0, 0, 1, 2, 3, 4, 5, 0};
    return rankIndex >= 0 && rankIndex < 8 ? kPoints[rankIndex] : 0;
}

int32_t TChapterResult::Init() {
    SetNotedChapter(VariableHandle("$chapter").Get());
    SetNotedDifficulty(VariableHandle("$difficulty").Get());
    m_layout.Start(this, MENU_SCRIPT_FOLDER, "chapter_result");
    m_clock.SetOwner(GetImage(), 16, 24);
    // Has to run before the save task is added, so that the result is recorded when the save
    // starts. It also settles m_grade, by which BindParts picks the crown parts.
    ComputeResult();
    // Update binds nothing until the script sets this to 1, so a 1 left over from an earlier visit
    // must not stay.
    m_status.Set(0);
    if (!m_replay) {
        // The saved story then continues from its restore script.
        if (PlacementStateBlock* block = GetPlacementState(-1)) block->m_zeroWord = 1;
    }
    AddChild(new TGameSave(TGameSave::KIND_SAVE, 0));
    char prefix[24];
    for (int32_t d = 0; d < DISPLAYS; ++d) {
        ResultName(prefix, sizeof(prefix), "digit_%d_", d);
        m_displays[d].Init(GetImage(), prefix, 10);
    }
    return vor::TASK_RUNNING;
}

// Adds up the recorded stages and derives penalty, bonus, total, grade and orbs. It is more than a
// calculation: with a summary present it also calls AddOrbs and RecordChapterResult, and would do
// so again on a second call. Without a summary total, grade and orbs stay 0.
void TChapterResult::ComputeResult() {
    int32_t points = 0;
    // The records come back from the save file: a damaged score may be any
    // int32, so the sum is taken wide and held in range.
    int64_t sum = 0;
    for (int32_t i = 0; i < MAX_STAGES; ++i) m_ranks[i] = 0;
    for (int32_t i = 0; i < m_stageCount && i < MAX_STAGES; ++i) {
        const ScoreBarrierRecord* record = GetStageScoreRecord(i);
        if (record == nullptr || record->m_recorded == 0) continue;
        m_ranks[i] = record->m_rankIndex;
        points += GetRankPoints(record->m_rankIndex);
        sum += record->m_score;
    }
    m_sum = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
    // Comes after the loop, so that an unknown chapter (count 0) reads no record, and before the
    // grade, which divides by the count. The later loops rely on the range 1 to MAX_STAGES.
    m_stageCount = m_stageCount < 1 ? 1 : m_stageCount > MAX_STAGES ? MAX_STAGES : m_stageCount;
    m_rankNum.Set(m_stageCount);
    if (const ScoreChapterSummary* summary = GetChapterScoreSummary()) {
        const int32_t perDeath = VariableHandle("$bscore_dead_penalty").Get();
        const int32_t minimum = VariableHandle("$bscore_dead_penalty_min").Get();
        // The deaths come back from a save: fewer than none is none, and the
        // product is held at the edge of int32's range.
        const int64_t deaths = summary->m_deaths < 0 ? 0 : summary->m_deaths;
        const int64_t penalty = std::clamp<int64_t>(deaths * perDeath, INT32_MIN, INT32_MAX);
        // The minimum is a floor under the product: with -100 a death and a minimum of -500, 3
        // deaths give -300, and 7 give -500 instead of -700.
        m_penalty = penalty > minimum ? int32_t(penalty) : minimum;
        m_noItemBonus = summary->m_itemUsed == 0 ? VariableHandle("$bscore_no_item").Get() : 0;
        const int64_t total = int64_t(m_penalty) + m_noItemBonus + m_sum;
        m_total = total < 0 ? 0 : total > INT32_MAX ? INT32_MAX : int32_t(total);
        m_playTime = summary->m_playTime;
        // The share of the highest possible points, 5 a stage, in thirds and rounded down. Five
        // stages ranked a, a, s, s, v earn 19 points, and 57 / 25 gives grade 2. Grade 3 takes a v
        // on every stage.
        m_grade = points * 3 / (m_stageCount * 5);
        if (m_grade > 3) m_grade = 3;
        m_orbs = GetCrownOrbs(m_grade);
        AddOrbs(m_orbs);
        RecordChapterResult(m_grade + 1, m_total);
    }
    m_separators = m_stageCount - 1;
}

// Returns false at the first part it cannot find, and Update tries again from the start on the
// next frame. The later steps use these pointers without a null test, so a part added to them has
// to be checked here too.
bool TChapterResult::BindParts() {
    char name[48];
    for (int32_t s = 0; s < m_stageCount; ++s) {
        for (int32_t l = 0; l < LETTERS; ++l) {
            std::snprintf(name, sizeof(name), "chap_result_rank_%d_%c", s, RESULT_LETTERS[l]);
            if ((m_letters[s][l] = m_layout.Part(name)) == nullptr) return false;
        }
    }
    for (int32_t s = 0; s < m_separators; ++s) {
        ResultName(name, sizeof(name), "chap_result_deco3_%d", s);
        if ((m_separatorParts[s] = m_layout.Part(name)) == nullptr) return false;
    }
    for (int32_t d = 0; d < DISPLAYS; ++d) {
        ResultName(name, sizeof(name), "digit_%d", d);
        if ((m_numberRoots[d] = m_layout.Part(name)) == nullptr) return false;
    }
    for (int32_t d = 0; d < TEXT_ROOTS; ++d) {
        ResultName(name, sizeof(name), "chap_result_moji_root%d", d);
        if ((m_textRoots[d] = m_layout.Part(name)) == nullptr) return false;
    }
    ResultName(name, sizeof(name), "chap_result_crown_icon%d", m_grade);
    m_crownIcon = m_layout.Part(name);
    ResultName(name, sizeof(name), "chap_result_crown_color%d", m_grade);
    m_crownColour = m_layout.Part(name);
    m_buttonRoot = m_layout.Part("common_button_root");
    m_orbsRoot = m_layout.Part("digit_4");
    m_timeRoot = m_layout.Part("digit_2");
    m_crownIconRoot = m_layout.Part("chap_result_crown_icon_root");
    m_crownColourRoot = m_layout.Part("chap_result_crown_color_root");
    if (!m_crownIcon || !m_crownColour || !m_buttonRoot || !m_orbsRoot || !m_timeRoot || !m_crownIconRoot ||
        !m_crownColourRoot) {
        return false;
    }
    // SetSign is given these names only later, so they are checked here, where the binding can
    // still be retried.
    for (const char* sign : {"digit_0_p", "digit_0_m", "digit_4_p", "digit_4_m"}) {
        if (m_layout.Part(sign) == nullptr) return false;
    }
    return m_clock.BindMinutes("digit_2_5", "digit_2_4") && m_clock.BindSeconds("digit_2_3", "digit_2_2") &&
           m_clock.BindHundredths("digit_2_1", "digit_2_0");
}

// Puts the parts at the start of their animations and notes their resting positions. It must run
// only once: a second run would take the shifted positions for the resting ones.
void TChapterResult::SetupDisplay() {
    for (int32_t d : {DISPLAY_PENALTY, DISPLAY_NO_ITEM, DISPLAY_TOTAL, DISPLAY_ORBS, DISPLAY_SUM}) {
        CDigitDisplay& display = m_displays[d];
        display.BindParts();
        display.SetMode(1);
        display.SetSeparators(true);
    }
    m_displays[DISPLAY_PENALTY].SetSign(true, "digit_0_p", "digit_0_m");
    m_displays[DISPLAY_ORBS].SetSign(true, "digit_4_p", "digit_4_m");
    m_displays[DISPLAY_PENALTY].SetValue(m_penalty);
    m_displays[DISPLAY_NO_ITEM].SetValue(m_noItemBonus);
    m_displays[DISPLAY_ORBS].SetValue(m_orbs);
    m_displays[DISPLAY_SUM].SetValue(m_sum);
    // The total is counted up later.
    m_displays[DISPLAY_TOTAL].SetAlpha(0.0f);

    for (int32_t s = 0; s < m_stageCount; ++s) {
        for (CgParams* letter : m_letters[s]) letter->m_alpha = 0.0f;
        const int32_t rank = m_ranks[s];
        m_shown[s] = nullptr;
        // Index 8 (or a damaged one) shows no letter.
        if (rank < 0 || rank >= LETTERS) continue;
        CgParams* shown = m_letters[s][rank];
        m_shown[s] = shown;
        m_letterHomeX[s] = shown->m_x;
        // RevealRanks gives these 50 back at 5 a frame, over the same 10 frames in which the alpha
        // rises by 0.1 each.
        shown->m_x -= 50.0f;
        if (rank == 0) shown->m_scaleX = shown->m_scaleY = 1.0f;
    }
    for (int32_t s = 0; s < m_separators; ++s) {
        const int32_t next = m_ranks[s + 1];
        m_separatorParts[s]->m_alpha = next >= 0 && next < LETTERS ? 1.0f : 0.0f;
    }
    for (CgParams* root : m_numberRoots) root->m_alpha = 1.0f;
    for (CgParams* root : m_textRoots) root->m_alpha = 1.0f;
    m_crownIcon->m_alpha = 0.0f;
    m_crownY = m_crownIcon->m_y;
    m_crownIcon->m_y -= 400.0f;
    m_crownColour->m_alpha = 0.0f;
    m_crownColourX = m_crownColour->m_x;
    m_crownColour->m_x -= 120.0f;
    m_orbsX = m_orbsRoot->m_x;
    m_timeX = m_timeRoot->m_x;
    // Must follow the loop over m_numberRoots, which has just set these same two groups to full
    // alpha.
    for (CgParams* root : {m_orbsRoot, m_timeRoot}) {
        root->m_alpha = 0.0f;
        root->m_x -= 60.0f;
    }
}

// One more stage starts every 6 frames; each slides in from the left.
bool TChapterResult::RevealRanks(float f) {
    bool all = true;
    for (int32_t s = 0; s < m_stageCount; ++s) {
        if (m_revealed[s]) continue;
        if (s > m_revealCounter) {
            all = false;
            continue;
        }
        CgParams* letter = m_shown[s];
        if (letter == nullptr) {
            m_revealed[s] = true;
            continue;
        }
        letter->m_alpha += 0.1f * f;
        letter->m_x += 5.0f * f;
        // Ten additions of 0.1 can end just below 1, so the limit lies a little lower; alpha and
        // position are then set exactly.
        if (letter->m_alpha >= 0.999f) {
            letter->m_alpha = 1.0f;
            letter->m_x = m_letterHomeX[s];
            PlaySystemSe("result_runk", 1.0f);
            m_revealed[s] = true;
        } else {
            all = false;
        }
    }
    if (m_frameClock >= 6.0f) {
        m_frameClock = 0.0f;
        ++m_revealCounter;
    } else {
        m_frameClock += f;
    }
    return all;
}

// Works through one phase a call. Phase 0 starts the count, 1 shows it, 2 starts a pause and 3
// waits it out and goes back to 0. By then m_countStep is 1, so phase 0 leads on to 6, and the
// call after that returns true from the default branch.
bool TChapterResult::CountUpTotal(float dt) {
    switch (m_countPhase) {
        case 0:
            if (m_countStep == 0) {
                m_timer.Start(0.0f, float(m_total), 500.0f);
                m_countPhase = 1;
            } else {
                m_countPhase = 6;
            }
            break;
        case 1: {
            // The timer never passes the total; at the largest total its float
            // would not fit an int32.
            const float counted = m_timer.GetValue();
            m_displays[DISPLAY_TOTAL].SetValue(counted >= float(m_total) ? m_total : int32_t(counted));
            if (m_timer.IsEnd()) {
                PlaySystemSe("008_sys_cursor3", 1.0f);
                ++m_countStep;
                m_countPhase = 2;
            }
            break;
        }
        case 2:
            m_timer.Start(0.0f, 1.0f, 200.0f);
            m_countPhase = 3;
            break;
        case 3:
            if (m_timer.IsEnd()) m_countPhase = 0;
            break;
        default:
            return true;
    }
    if (m_countPhase != 6) m_timer.Update(dt);
    return false;
}

bool TChapterResult::ShowCrown(float f) {
    // The hold starts from whatever RevealRanks left in the shared clock. Once past 40 the clock
    // stays there, so the branch is not entered again until the animation is over.
    if (m_frameClock < 40.0f) {
        m_frameClock += f;
        return false;
    }
    const float t = m_crownClock;
    FadeUp(m_crownIcon, f / 30.0f);
    // Half a cosine wave eases the icon down from 400 above its place: t = 0 gives 400, t = 15
    // about 200 and t = 30 about 0.
    m_crownIcon->m_y = m_crownY - (std::cos(t / 30.0f * 3.14f) + 1.0f) / 2.0f * 400.0f;
    FadeUp(m_crownColour, f / 30.0f);
    m_crownColour->m_x += 4.0f * f;
    FadeUp(m_orbsRoot, f / 30.0f);
    m_orbsRoot->m_x += 2.0f * f;
    FadeUp(m_timeRoot, f / 30.0f);
    m_timeRoot->m_x += 2.0f * f;
    m_crownClock += f;
    if (m_crownClock < 30.0f) return false;
    for (CgParams* part : {m_crownIcon, m_crownColour, m_orbsRoot, m_timeRoot}) part->m_alpha = 1.0f;
    m_crownIcon->m_y = m_crownY;
    m_crownColour->m_x = m_crownColourX;
    m_orbsRoot->m_x = m_orbsX;
    m_timeRoot->m_x = m_timeX;
    PlaySystemSe("014_Item_composite", 1.0f);
    PlaySystemSe("018_score", 1.0f);
    m_frameClock = 0.0f;
    return true;
}

// The button appears only once the save flag has dropped, so the decide step cannot be reached
// during the save. A rest of 60 frames comes before the fade.
bool TChapterResult::WaitSaveAndShowButton(float f) {
    if (VariableHandle("$nowsaveing").Get() != 0) return false;
    if (m_frameClock < 60.0f) {
        m_frameClock += f;
        if (m_frameClock > 60.0f) m_frameClock = 60.0f;
        return false;
    }
    m_buttonRoot->m_alpha += f / 60.0f;
    if (m_buttonRoot->m_alpha < 1.0f) return false;
    m_buttonRoot->m_alpha = 1.0f;
    m_frameClock = 0.0f;
    return true;
}

// Swings the brightness of both crown groups. The icon falls from 1.3 to 1.0 in even seconds and
// climbs back in odd ones, so 2.25 s gives 1 + 0.3 * 0.75 = 1.225. The colour group moves between
// 2 and 1 in the same way, but in half seconds.
void TChapterResult::PulseCrown(float dt) {
    m_pulseClock += dt * 1000.0f;
    const float seconds = m_pulseClock / 1000.0f;
    const int64_t s = int64_t(seconds);
    const float u = seconds - float(s);
    SetRgb(m_crownIconRoot, s % 2 != 0 ? 1.0f + 0.3f * u : 1.0f + 0.3f * (1.0f - u));
    const float halves = m_pulseClock / 500.0f;
    const int64_t h = int64_t(halves);
    const float v = halves - float(h);
    SetRgb(m_crownColourRoot, h % 2 != 0 ? 1.0f + v : 1.0f + (1.0f - v));
}

// Works in whole hundredths, cutting off the rest: 125.5 s becomes 12550, which is 2 minutes, 5
// seconds and 50 hundredths.
void TChapterResult::SplitPlayTime(float seconds, int32_t* minutes, int32_t* secs, int32_t* hundredths) {
    const double c = double(seconds) * 100.0;
    // The negated comparison also catches a NaN, which then shows as 0. With the cap, the value
    // cast below stays under 600000 and so fits an int32.
    if (!(c >= 0.0) || c / 6000.0 >= 100.0) {
        // A negative time (a damaged save) shows as 0; 100 minutes or more as the cap.
        const bool capped = c >= 0.0;
        *minutes = capped ? 99 : 0;
        *secs = capped ? 59 : 0;
        *hundredths = capped ? 99 : 0;
        return;
    }
    const int32_t whole = int32_t(c);
    *minutes = whole / 6000;
    *secs = whole % 6000 / 100;
    *hundredths = whole % 100;
}

void TChapterResult::ShowPlayTime() {
    int32_t minutes = 0, secs = 0, hundredths = 0;
    SplitPlayTime(m_playTime, &minutes, &secs, &hundredths);
    m_clock.SetTime(minutes, secs, hundredths);
}

int32_t TChapterResult::Update() {
    const float dt = vor::GetFrameTime();
    const float f = dt * 60.0f;
    // The layout's runner has ended: the parts held are gone, or were never
    // found. The screen ends as its close does, once its save is through.
    if (m_layout.HasEnded()) {
        if (m_step == STEP_BIND) m_layout.ReportEndedEarly();
        m_step = STEP_CLOSE;
        if (VariableHandle("$nowsaveing").Get() != 0) return vor::TASK_RUNNING;
        if (GetParent() != nullptr) GetParent()->PostEvent(0);
        return vor::TASK_FINISHED;
    }
    switch (m_step) {
        case STEP_BIND:
            if (m_status.Get() != 1 || !BindParts()) return vor::TASK_RUNNING;
            SetupDisplay();
            m_step = STEP_MUSIC;
            break;
        case STEP_MUSIC:
            PlayMusic("jin010", 1.0f);
            m_step = STEP_REVEAL;
            break;
        case STEP_REVEAL:
            if (RevealRanks(f)) m_step = STEP_COUNT_UP;
            break;
        case STEP_COUNT_UP:
            if (CountUpTotal(dt)) m_step = STEP_CROWN;
            break;
        case STEP_CROWN:
            if (ShowCrown(f)) m_step = STEP_WAIT_SAVE;
            break;
        case STEP_WAIT_SAVE:
            if (WaitSaveAndShowButton(f)) m_step = STEP_DECIDE;
            break;
        case STEP_DECIDE:
            if (vor::GetPad(0).IsPressed(vor::PAD_CROSS) || vor::GetMouse(0).IsPressed(RESULT_MOUSE_LEFT)) {
                PlaySystemSe("001_sys_decision0", 1.0f);
                m_step = STEP_CLOSE;
            }
            break;
        default:
            // The layout closes; its end comes back as an event.
            m_status.Set(0);
            return vor::TASK_WAITING;
    }
    // Both calls use bound parts; the bind step returns early until it has them, so this point is
    // not reached before.
    PulseCrown(dt);
    ShowPlayTime();
    return vor::TASK_RUNNING;
}

int32_t TChapterResult::OnEvent(vor::TaskEventCode) {
    // An event that arrives before the closing step is ignored whatever its code.
    if (m_step != STEP_CLOSE) return vor::TASK_RUNNING;
    if (GetParent() != nullptr) GetParent()->PostEvent(0);
    return vor::TASK_FINISHED;
}
