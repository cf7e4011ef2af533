#pragma once
// The mission select screen: the selectable missions (at most twenty) of one
// of three mission difficulties as a vertical carousel of five recycled row
// parts, each mission with its best rank letter, clear time and score; left
// and right change the difficulty, a yes in the question window starts the
// mission. Two totals of the save show as digit rows. Its layout is the menu
// script "mission_select"; the screen moves the script's parts itself. A
// mission opens once the one before it is cleared, the first mission of a
// difficulty once the first mission of the difficulty before it is.
#include <cstddef>
#include <cstdint>

#include "DigitDisplay.h"
#include "ScreenLayout.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TMenuHelp;
struct CgParams;

class TMissionSelect : public vor::zodiv::ZodivTask {
public:
    static constexpr int32_t DIFFICULTY_COUNT = 3;
    static constexpr int32_t MISSION_COUNT = 20;
    static constexpr int32_t SLOT_COUNT = 5;  // rows shown: current - 2 to current + 2
    static constexpr int32_t TEXT_SIZE = 16;

    enum : int32_t {
        STATE_WAIT_LAYOUT = 0,
        STATE_SLIDE_IN = 1,
        STATE_INPUT = 2,
        STATE_INPUT_AFTER_MOVE = 3,
        STATE_MOVE_DOWN = 4,
        STATE_MOVE_UP = 5,
        STATE_QUESTION = 6,
        STATE_SLIDE_OUT = 7,
        STATE_WAIT_SLIDE_OUT = 8,
        STATE_FADE_OUT = 9,
        STATE_WAIT_FADE_OUT = 10,
        STATE_START = 11,
        STATE_END = 12,
    };

    // code: posted to the parent at the end. mission and difficulty: the
    // entry to show first, 1-based (refused values fall back to what is open).
    TMissionSelect(int32_t code, int32_t mission, int32_t difficulty);
    // Unbinds the row texts from the text slots.
    ~TMissionSelect() override;

    int32_t Init() override;
    // 1, or 3 in the frame that posts.
    int32_t Update() override;
    // The question window's answer, in the question state only.
    int32_t OnEvent(vor::TaskEventCode code) override;

    int32_t GetScreenState() const { return m_state; }
    int32_t GetCurrent() const { return m_current; }
    int32_t GetDifficulty() const { return m_difficulty; }
    int32_t GetMissionCount(int32_t difficulty) const { return m_count[difficulty]; }
    int32_t GetKillTotal() const { return m_kills; }
    int32_t GetKillChain() const { return m_chain; }
    // The mission in row slot 0 to 4; -1 for none.
    int32_t GetSlotMission(int32_t slot) const;
    // The texts of row part 1 to 5.
    const char* GetTimeText(int32_t rowPart) const { return m_timeText[rowPart - 1]; }
    const char* GetScoreText(int32_t rowPart) const { return m_scoreText[rowPart - 1]; }
    TAvsImage* GetImage() const { return m_layout.GetImage(); }
    TMenuHelp* GetHelp() const { return m_help; }

    // A clear time in hundredths of a second as "mm:ss:hh" ("--:--:--" for
    // none, at most 59:59:99); a score with thousands separators (nothing
    // for a negative one).
    static void FormatTime(int32_t time, char* text, size_t size);
    static void FormatScore(int32_t score, char* text, size_t size);

private:
    void SetAlpha(const char* format, int32_t n, float alpha) const;

    bool BuildInitialRows();
    bool PartsReady() const;
    void ShowLayout();
    void SlideIn();
    void TakeInput();
    bool MissionStep();
    void DifficultyStep();
    void ShowClearMarks() const;
    void LayoutStep();
    void FillRow(int32_t mission);
    // The rank part of a letter index of "-dcbasv" in a row part.
    void ShowRank(int32_t rowPart, int32_t letter, float alpha) const;
    void SetTexts(int32_t mission);
    void ShowBanner(int32_t mission);
    void ShowHelp();
    bool MoveDown();
    bool MoveUp();
    void CursorPulse();
    void DifficultyTab();
    void UpDownArrows();
    void LeftRightArrows();
    void StartQuestion();
    int32_t End();

    DigitSlots m_digits[2] = {};
    ScreenLayout m_layout;
    CgParams* m_rightPanel = nullptr;
    CgParams* m_windowRoot = nullptr;
    CgParams* m_rows[SLOT_COUNT] = {};
    CgParams* m_cursor = nullptr;
    CgParams* m_arrowLeft = nullptr;
    CgParams* m_arrowRight = nullptr;
    CgParams* m_arrowUp = nullptr;
    CgParams* m_arrowDown = nullptr;
    TMenuHelp* m_help = nullptr;
    int32_t m_kills = 0;
    int32_t m_chain = 0;
    int32_t m_code;
    int32_t m_count[DIFFICULTY_COUNT] = {};
    int32_t m_state = STATE_WAIT_LAYOUT;
    int32_t m_banner = 0;
    int32_t m_current = 0;
    int32_t m_previousDifficulty = 0;
    int32_t m_difficulty = 0;
    int32_t m_rank[DIFFICULTY_COUNT][MISSION_COUNT] = {};
    int32_t m_time[DIFFICULTY_COUNT][MISSION_COUNT] = {};
    int32_t m_score[DIFFICULTY_COUNT][MISSION_COUNT] = {};
    float m_stickTimer = 0.0f;
    float m_rightPanelX = 0.0f;
    uint8_t m_cursorRising = 1;
    uint8_t m_tabRising = 0;  // the layout's tab starts at the low end
    uint8_t m_stickHeld = 0;
    int32_t m_shownHelp = -1;
    char m_timeText[SLOT_COUNT][TEXT_SIZE] = {};
    char m_scoreText[SLOT_COUNT][TEXT_SIZE] = {};
};
