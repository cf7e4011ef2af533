#pragma once
// The chapter result: the rank letter reached on each stage of the chapter,
// the death penalty, the no-item bonus, the play time, the chapter total
// counted up, the orbs won with a crown of one of four grades and the sum of
// the stage scores. It records the result, saves the game at once, waits
// for the save and the player's decide and then closes, posting 0 to the
// story mode. Its layout is the menu script "chapter_result"; the screen
// drives the script's parts itself once the script reports them ready
// ("$chapter_result_status" 1).
#include <cstdint>

#include "AvsTimer.h"
#include "DigitDisplay.h"
#include "ScreenLayout.h"
#include "ScriptVariables.h"
#include "TimeDisplay.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
struct CgParams;

class TChapterResult : public vor::zodiv::ZodivTask {
public:
    enum : int32_t {
        STEP_BIND = 0,
        STEP_MUSIC = 1,
        STEP_REVEAL = 2,
        STEP_COUNT_UP = 3,
        STEP_CROWN = 4,
        STEP_WAIT_SAVE = 5,
        STEP_DECIDE = 6,
        STEP_CLOSE = 7,
    };
    static constexpr int32_t MAX_STAGES = 10;
    static constexpr int32_t LETTERS = 7;  // "ndcbasv"
    static constexpr int32_t NO_RANK = 8;
    static constexpr int32_t DISPLAYS = 6;
    static constexpr int32_t TEXT_ROOTS = 7;
    enum : int32_t { DISPLAY_PENALTY, DISPLAY_NO_ITEM, DISPLAY_CLOCK, DISPLAY_TOTAL, DISPLAY_ORBS, DISPLAY_SUM };

    // chapter 1 to 16; replay: the story's chapter-replay kind, whose
    // placement state is not marked. Forbids the pause menu.
    TChapterResult(int32_t chapter, bool replay);
    TChapterResult(const TChapterResult&) = delete;
    TChapterResult& operator=(const TChapterResult&) = delete;

    // Notes chapter and difficulty, starts the layout, computes and records
    // the result, marks the placement state and starts the save.
    int32_t Init() override;
    // 1, or 2 once closing.
    int32_t Update() override;
    // Only once closing: the layout's end posts 0 to the parent and ends.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The result's arithmetic, also run by Init.
    void ComputeResult();
    // Orbs won by crown grade 0 to 3; rank points by rank index (0 outside 0..7).
    static int32_t GetCrownOrbs(int32_t grade);
    static int32_t GetRankPoints(int32_t rankIndex);

    int32_t GetStep() const { return m_step; }
    int32_t GetStageCount() const { return m_stageCount; }
    int32_t GetRank(int32_t stage) const { return stage >= 0 && stage < MAX_STAGES ? m_ranks[stage] : NO_RANK; }
    int32_t GetPenalty() const { return m_penalty; }
    int32_t GetNoItemBonus() const { return m_noItemBonus; }
    int32_t GetTotal() const { return m_total; }
    int32_t GetOrbs() const { return m_orbs; }
    int32_t GetStageScoreSum() const { return m_sum; }
    int32_t GetGrade() const { return m_grade; }
    float GetPlayTime() const { return m_playTime; }
    const CDigitDisplay& GetDisplay(int32_t i) const { return m_displays[i]; }
    TAvsImage* GetImage() const { return m_layout.GetImage(); }
    // The clock's minutes, seconds and hundredths for a play time in seconds.
    static void SplitPlayTime(float seconds, int32_t* minutes, int32_t* secs, int32_t* hundredths);

private:
    bool BindParts();
    void SetupDisplay();
    bool RevealRanks(float f);
    bool CountUpTotal(float dt);
    bool ShowCrown(float f);
    bool WaitSaveAndShowButton(float f);
    void PulseCrown(float dt);
    void ShowPlayTime();

    ScreenLayout m_layout;
    int32_t m_step = STEP_BIND;
    VariableHandle m_status{"$chapter_result_status"};
    VariableHandle m_rankNum{"$chapter_result_ranknum"};
    int32_t m_chapter;
    bool m_replay;
    int32_t m_stageCount = 1;
    int32_t m_separators = 0;
    int32_t m_revealCounter = 0;
    int32_t m_countStep = 0;
    float m_frameClock = 0.0f;  // frames of 1/60 s
    int32_t m_countPhase = 0;
    int32_t m_ranks[MAX_STAGES] = {};
    float m_letterHomeX[MAX_STAGES] = {};
    bool m_revealed[MAX_STAGES] = {};
    int32_t m_penalty = 0;
    int32_t m_noItemBonus = 0;
    int32_t m_total = 0;
    int32_t m_orbs = 0;
    int32_t m_sum = 0;
    float m_playTime = 0.0f;
    int32_t m_grade = 0;
    float m_crownClock = 0.0f;  // frames
    float m_pulseClock = 0.0f;  // milliseconds
    CDigitDisplay m_displays[DISPLAYS];
    CTimeDisplay m_clock;
    CAvsTimer m_timer;
    CgParams* m_letters[MAX_STAGES][LETTERS] = {};
    CgParams* m_shown[MAX_STAGES] = {};
    CgParams* m_separatorParts[MAX_STAGES - 1] = {};
    CgParams* m_numberRoots[DISPLAYS] = {};
    CgParams* m_textRoots[TEXT_ROOTS] = {};
    CgParams* m_crownIcon = nullptr;
    CgParams* m_crownColour = nullptr;
    CgParams* m_buttonRoot = nullptr;
    CgParams* m_orbsRoot = nullptr;
    CgParams* m_timeRoot = nullptr;
    CgParams* m_crownIconRoot = nullptr;
    CgParams* m_crownColourRoot = nullptr;
    float m_crownY = 0.0f;
    float m_crownColourX = 0.0f;
    float m_orbsX = 0.0f;
    float m_timeX = 0.0f;
};
