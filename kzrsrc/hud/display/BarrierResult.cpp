/*
 * Scores a finished barrier and shows the result. Init starts the layout, takes the score, works
 * out the point rows, total and rank, and records them. From then on the script variable behind
 * the STATUS handle drives the screen: Update notices a change, waits until the layout's parts can
 * be found and lets React fill the rows at status 1 and play a voice at status 2. Pausing is off
 * from construction until status 2, and destruction turns it on again. A separate task,
 * TAppearIcon, slides a notice of its own layout in and out.
 */
#include "BarrierResult.h"

#include <cstdio>

#include "Animation/ZodivAnimationTimeController.h"
#include "GameControl.h"
#include "HudDisplay.h"
#include "NameHash.h"
#include "PartBlock.h"
#include "RecordData.h"
#include "ScoreManager.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "win32/Win32Crt.h"

namespace {

const char* const kResultMenuFolder = "make_data/AvsScript/Q5/menu";

// Handle i is made from name i, so this order has to be that of the indices into m_handles. Init
// also counts on from RANK_V and RANK_S, which needs the five rank names to stay together from V
// to C.
const char* const kResultHandleNames[] = {
    "$barrier_result_status", "$barrier_result_rank", "$result_rankV", "$result_rankS", "$result_rankA",
    "$result_rankB", "$result_rankC", "$ascore_cool_combo", "$ascore_cool_combo_max", "$ascore_splatter",
    "$ascore_splatter_max", "$ascore_enemy_kill", "$ascore_enemy_kill_max", "$ascore_maxhit_st",
    "$ascore_maxhit_max", "$ascore_maxhit_add", "$ascore_maxhit_rate", "$ascore_maxkill_st", "$ascore_maxkill_max",
    "$ascore_maxkill_add", "$ascore_maxkill_rate", "$ascore_hit_special_over", "$ascore_hit_special_rate",
    "$ascore_hit_special_max", "$bscore_maxhit_rate", "$bscore_maxhit_max", "$bscore_maxkill_rate",
    "$bscore_maxkill_max", "$bscore_no_damege", "$bscore_damege_rate", "$bscore_damege_min", "$bscore_boss_kill",
    "$bscore_dead_penalty", "$bscore_dead_penalty_min", "$bscore_no_item",
};
static_assert(sizeof(kResultHandleNames) / sizeof(kResultHandleNames[0]) == 35);

constexpr int64_t kResultTotalMax = 99999999;
constexpr float kResultStatusFourAfter = 2.0f;
constexpr float kResultShowMs = 300.0f;
constexpr float kResultHideMs = 150.0f;
constexpr float kResultHiddenX = 500.0f;
constexpr int32_t kResultCurveLinear = 0;
constexpr int32_t kResultCurveEaseOut = 2;

int32_t ResultKey(const char* name) {
    return int32_t(vor::CalcNameHash(name));
}

// The penalty terms come from script variables: a product out of int32's
// range is held at its edge rather than wrapping.
int32_t ResultClamp32(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

int32_t ResultMax(int32_t a, int32_t b) {
    return a > b ? a : b;
}

// Five cues per cell: rows by the character id of "$player1", columns by
// group (0 rank V, 1 ranks B to S, 2 rank C and below); pick 0-4.
const char* ResultVoiceCue(int32_t player, int32_t group, int32_t pick, char (&name)[32]) {
    // This cell has three different cues, so picks 2, 3 and 4 all give the third.
    if (player == 6 && group == 0) {
        static const char* const cues[5] = {"pl03act39_01", "pl03act39_02", "pl03act39_03", "pl03act39_03",
                                            "pl03act39_03"};
        return cues[pick];
    }
    // Both numbers run downwards here: group 0 and pick 0 give v09act24_05, group 2 and pick 4
    // give v09act22_01.
    if (player == 8) {
        std::snprintf(name, sizeof(name), "v09act%02d_%02d", 24 - group, 5 - pick);
        return name;
    }
    // Player 2, group 1 and pick 0 give pl01act40_01.
    std::snprintf(name, sizeof(name), "pl%02dact%02d_%02d", player / 2, 39 + group, 1 + pick);
    return name;
}

}  // namespace

// --- TAppearIcon -----------------------------------------------------------

TAppearIcon::TAppearIcon() = default;

TAppearIcon::~TAppearIcon() {
    DeleteChildren();
}

int32_t TAppearIcon::Init() {
    m_layout.Start(this, kResultMenuFolder, "appear_icon");
    return vor::TASK_RUNNING;
}

int32_t TAppearIcon::Update() {
    return vor::TASK_RUNNING;
}

int32_t TAppearIcon::OnEvent(vor::TaskEventCode) {
    return vor::TASK_RUNNING;
}

// Another kind forgets the part, so a following Hide does nothing. For the two known kinds the
// part and m_shown are set even when there is no image to move.
void TAppearIcon::Show(int32_t kind) {
    if (kind != APPEAR_NEXT_AREA && kind != APPEAR_MEGAMI) {
        m_part = -1;
        return;
    }
    m_part = ResultKey(kind == APPEAR_NEXT_AREA ? "appear_next_area" : "appear_megami");
    if (TAvsImage* image = GetImage()) {
        const CgParams target{};
        image->Transition(m_part, 0.0f, target, 0, kResultCurveLinear, 0.0f, nullptr);
        image->Transition(m_part, kResultShowMs, target, CG_MASK_X, kResultCurveEaseOut, 0.0f, nullptr);
    }
    m_shown = true;
}

void TAppearIcon::Hide() {
    if (m_part < 0) return;
    if (TAvsImage* image = GetImage()) {
        CgParams target{};
        target.m_x = kResultHiddenX;
        image->Transition(m_part, 0.0f, target, 0, kResultCurveLinear, 0.0f, nullptr);
        image->Transition(m_part, kResultHideMs, target, CG_MASK_X, kResultCurveLinear, 0.0f, nullptr);
    }
    m_shown = false;
}

// --- TBarrierResult --------------------------------------------------------

TBarrierResult::TBarrierResult(int32_t mode) : m_mode(mode) {
    for (int32_t i = 0; i < HANDLE_COUNT; ++i) m_handles[i] = VariableHandle(kResultHandleNames[i]);
    CGameControl::SetEnablePause(false);
    CGameControl::SetBarrierResult(this);
    ShowHudTips(nullptr);
}

TBarrierResult::~TBarrierResult() {
    // The rows write into the runner's parts: they are not touched again.
    DeleteChildren();
    // If another result has registered itself meanwhile, its registration stays.
    if (CGameControl::GetBarrierResult() == this) CGameControl::SetBarrierResult(nullptr);
    CGameControl::SetEnablePause(true);
}

// The first threshold reached wins, so they have to fall from V to C. With 5000, 4000, 3000, 2000
// and 1000 a total of 3500 stops at index 2 and gives rank 4; below 1000 the rank is 1.
int32_t TBarrierResult::RateTotal(int32_t total, const int32_t thresholds[5]) {
    for (int32_t i = 0; i < 5; ++i)
        if (total >= thresholds[i]) return 6 - i;
    return 1;
}

// Rank 6, ranks 5 to 3 and ranks 2 to 0 choose groups 0, 1 and 2; an odd player id or a value out
// of range gives null. A formatted name lives in one static buffer and holds only until the next
// call that formats one.
const char* TBarrierResult::GetVoiceCue(int32_t player, int32_t rank, int32_t pick) {
    static char name[32];
    if (player < 0 || player > 8 || player % 2 != 0 || pick < 0 || pick > 4) return nullptr;
    const int32_t group = rank == 6 ? 0 : rank >= 3 && rank <= 5 ? 1 : rank >= 0 && rank <= 2 ? 2 : -1;
    if (group < 0) return nullptr;
    return ResultVoiceCue(player, group, pick, name);
}

int32_t TBarrierResult::Init() {
    AddChild(new TAvsRun(kResultMenuFolder, "barrier_result", &m_run));
    m_image = TAvsRun::GetAvsImage(m_run);
    char prefix[24];
    for (int32_t i = 0; i < BARRIER_RESULT_ROWS; ++i) {
        std::snprintf(prefix, sizeof(prefix), "digit_%d_", i);
        m_rows[i].Init(m_image, prefix, 10);
        m_rows[i].SetMode(1);
    }
    m_lastStatus = 0;
    m_handles[STATUS].Set(0);
    m_handles[RANK].Set(1);

    ScoreBarrierRecord* record = GetLastBarrierRecord();
    const ScoreChapterSummary* chapter = GetChapterScoreSummary();
    // Leaving here keeps rank 1 and records nothing; the display's score is not taken either.
    if (record == nullptr || chapter == nullptr) return vor::TASK_RUNNING;

    const int32_t score = TakeHudScore();
    m_values[BARRIER_ROW_SCORE] = score > kResultTotalMax ? int32_t(kResultTotalMax) : score;
    record->m_score = m_values[BARRIER_ROW_SCORE];
    m_values[BARRIER_ROW_ITEMS] = record->m_itemPoints;
    // The minimum limits the product from below: a rate of -100 and a minimum of -500 give -300
    // for 3 hits and -500 for 7.
    m_values[BARRIER_ROW_DAMAGE] = ResultMax(m_handles[DAMAGE_MIN].Get(),
                                       ResultClamp32(int64_t(m_handles[DAMAGE_RATE].Get()) * record->m_hitsTaken));
    m_values[BARRIER_ROW_NO_ITEM] = record->m_itemUsed ? 0 : m_handles[NO_ITEM].Get();
    // Deaths from a save below 0 would turn the penalty into a bonus.
    const int64_t deaths = chapter->m_deaths < 0 ? 0 : chapter->m_deaths;
    m_values[BARRIER_ROW_DEATHS] =
        ResultMax(m_handles[DEAD_PENALTY_MIN].Get(), ResultClamp32(deaths * m_handles[DEAD_PENALTY].Get()));
    // Summed in 64 bits, since terms near the int32 limits could overflow before the total is
    // brought into 0 to 99999999.
    int64_t total = int64_t(m_values[BARRIER_ROW_SCORE]) + m_values[BARRIER_ROW_ITEMS] +
                    m_values[BARRIER_ROW_DAMAGE] + m_values[BARRIER_ROW_NO_ITEM];
    // The story's result leaves the deaths out; they are shown in missions only.
    if (m_mode == BARRIER_RESULT_MISSION) total += m_values[BARRIER_ROW_DEATHS];
    m_values[BARRIER_ROW_TOTAL] = int32_t(total < 0 ? 0 : total > kResultTotalMax ? kResultTotalMax : total);
    for (int32_t i = 0; i < 4; ++i) m_values[BARRIER_ROW_RANK_S + i] = m_handles[RANK_S + i].Get();

    int32_t thresholds[5];
    for (int32_t i = 0; i < 5; ++i) thresholds[i] = m_handles[RANK_V + i].Get();
    const int32_t rank = RateTotal(m_values[BARRIER_ROW_TOTAL], thresholds);
    // React reads the rank back from this handle to choose the voice.
    m_handles[RANK].Set(rank);
    RecordBarrierResult(rank, m_values[BARRIER_ROW_TOTAL]);
    if (rank == 6) AddQuestProgress(12, 1);
    AddNoHitBarrierClear();
    return vor::TASK_RUNNING;
}

// Success is remembered. After a failure Update leaves m_lastStatus as it was, so the change still
// stands and the search is made again on the next update.
bool TBarrierResult::FindParts() {
    if (m_partsFound) return true;
    if (m_image == nullptr) return false;
    m_penaltyLinePicture = m_image->FindPart(ResultKey("chap_result_moji17"), &m_penaltyLine);
    if (m_penaltyLine == nullptr) return false;
    m_penaltyBasePicture = m_image->FindPart(ResultKey("digit_4_base"), &m_penaltyBase);
    for (CDigitDisplay& row : m_rows)
        if (!row.BindParts()) return false;
    m_partsFound = true;
    return true;
}

// Only the steps 0 to 1 and 1 to 2 act; a status seen to jump from 0 to 2 fills no rows and plays
// no voice.
void TBarrierResult::React(int32_t from, int32_t to) {
    if (from == 0 && to == 1) {
        for (CDigitDisplay& row : m_rows) {
            row.SetValue(0);
            row.SetMode(1);
            row.SetSeparators(true);
        }
        // The story's total leaves the deaths out, so the penalty's base and line are made
        // transparent.
        if (m_mode == BARRIER_RESULT_STORY) {
            SetPartAlpha(m_penaltyBasePicture, m_penaltyBase, 0.0f);
            SetPartAlpha(m_penaltyLinePicture, m_penaltyLine, 0.0f);
        }
        m_rows[BARRIER_ROW_DAMAGE].SetSign(true, nullptr, "digit_2_m");
        m_rows[BARRIER_ROW_DEATHS].SetSign(true, nullptr, "digit_4_m");
        for (int32_t i = 0; i < BARRIER_RESULT_ROWS; ++i) m_rows[i].SetValue(m_values[i]);
    } else if (from == 1 && to == 2) {
        // Start of the wait after which Update moves a story result on to status 4.
        m_statusTime = Zodiv::PAnimation::PTimeController::GetGlobalTime();
        CGameControl::SetEnablePause(true);
        const int32_t pick = platform::win32::rand() % 5;
        if (const char* cue = GetVoiceCue(VariableHandle("$player1").Get(), m_handles[RANK].Get(), pick))
            PlayVoice(cue, 1.0f, nullptr, nullptr);
    }
}

int32_t TBarrierResult::Update() {
    const int32_t status = m_handles[STATUS].Get();
    if (status != m_lastStatus && FindParts()) {
        React(m_lastStatus, status);
        m_lastStatus = status;
    } else if (m_lastStatus == 2 && m_mode != BARRIER_RESULT_MISSION &&
               Zodiv::PAnimation::PTimeController::GetGlobalTime() - m_statusTime > kResultStatusFourAfter) {
        // Both values become 4 together, so the next update sees no change and does not repeat
        // this branch.
        m_handles[STATUS].Set(4);
        m_lastStatus = 4;
        CGameControl::SetEnablePause(false);
    }
    return vor::TASK_RUNNING;
}

// Event 0 ends the task; in a mission the parent is sent the same event first. Other events change
// nothing.
int32_t TBarrierResult::OnEvent(vor::TaskEventCode code) {
    if (code != 0) return vor::TASK_RUNNING;
    if (m_mode == BARRIER_RESULT_MISSION && GetParent()) GetParent()->PostEvent(0);
    return vor::TASK_FINISHED;
}
