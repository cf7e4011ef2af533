#pragma once
// The chapter select: replays a story chapter that is already open, at one
// of the five difficulties. The chapters of a difficulty stand in a vertical
// carousel of five windows (chapter c always in window c % 5 + 1); the
// centre one shows its title, crown, one rank icon per stage and the best
// time. Left and right change the difficulty, up and down the chapter, and
// a yes in the question window ends the menus so that the story starts at
// that chapter. Its layout is the menu script "chapter_select".
#include <cstdint>

#include "ChapterTables.h"
#include "DigitDisplay.h"
#include "ScreenLayout.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TMenuHelp;
struct CgParams;

class TChapterSelect : public vor::zodiv::ZodivTask {
public:
    enum : int32_t {
        STATE_BIND = 0,
        STATE_INTRO = 1,
        STATE_BROWSE = 2,
        STATE_BROWSE_AFTER_MOVE = 3,
        STATE_NEXT = 4,
        STATE_PREVIOUS = 5,
        STATE_QUESTION = 6,
        STATE_LEAVE = 7,
        STATE_WAIT_FADE = 8,
        STATE_END = 9,
        STATE_START = 10,
    };
    static constexpr int32_t SLOTS = 5;  // above, upper, centre, lower, below
    static constexpr int32_t MAX_STAGE_ICONS = 10;
    static constexpr int32_t HELP_GROUP = 2;
    static constexpr int32_t HELP_FIRST = 17;
    static constexpr float STICK_FIRST_REPEAT = 0.35f;
    static constexpr float STICK_NEXT_REPEAT = 0.3f;

    // code: posted to the parent on cancel. chapter 1 to 16 and difficulty
    // 0 to 4: where to start; refused values fall back to what is open.
    TChapterSelect(int32_t code, int32_t chapter, int32_t difficulty);
    TChapterSelect(const TChapterSelect&) = delete;
    TChapterSelect& operator=(const TChapterSelect&) = delete;

    int32_t Init() override;
    // 1, or 3 in the frame that posts.
    int32_t Update() override;
    // The question window's answer, while it is open.
    int32_t OnEvent(vor::TaskEventCode code) override;

    int32_t GetScreenState() const { return m_state; }
    int32_t GetCursor() const { return m_cursor; }
    int32_t GetDifficulty() const { return m_difficulty; }
    int32_t GetOpenCount(int32_t difficulty) const {
        return difficulty >= 0 && difficulty < STORY_DIFFICULTIES ? m_openCount[difficulty] : 0;
    }
    // The chapter (0-based) in carousel slot 0 to 4; -1 for none.
    int32_t GetSlotChapter(int32_t slot) const;
    int32_t GetKills() const { return m_kills; }
    int32_t GetChain() const { return m_chain; }
    TAvsImage* GetImage() const { return m_layout.GetImage(); }
    TMenuHelp* GetHelp() const { return m_help; }

    // Where rank icon i of a chapter with n stages stands, and its width scale.
    static float GetIconX(int32_t n, int32_t i);
    static float GetIconScale(int32_t n);

private:
    void SetAlpha(const char* format, int32_t n, float alpha) const;

    bool Bind();
    void Intro();
    void Browse();
    bool VerticalInput();
    void HorizontalInput();
    void Decorate();
    void ShowDifficultyTab();
    void FullLayout();
    void FillWindow(int32_t chapter, bool hideSharing);
    void LightMission(int32_t chapter);
    bool MoveNext();
    bool MovePrevious();
    void Leave();
    void ShowHelp();
    int32_t End();

    DigitSlots m_digits[2] = {};
    ScreenLayout m_layout;
    TMenuHelp* m_help = nullptr;
    CgParams* m_rightRoot = nullptr;
    CgParams* m_windowRoot = nullptr;
    CgParams* m_cursorPart = nullptr;
    CgParams* m_arrowLeft = nullptr;
    CgParams* m_arrowRight = nullptr;
    CgParams* m_arrowUp = nullptr;
    CgParams* m_arrowDown = nullptr;
    CgParams* m_windows[SLOTS] = {};
    CgParams* m_slots[SLOTS] = {};
    int32_t m_slotChapters[SLOTS] = {-1, -1, -1, -1, -1};
    int32_t m_kills = 0;
    int32_t m_chain = 0;
    int32_t m_code;
    int32_t m_openCount[STORY_DIFFICULTIES] = {};
    int32_t m_state = STATE_BIND;
    int32_t m_mission = 0;
    int32_t m_cursor = 0;
    int32_t m_laidOut = -1;
    int32_t m_difficulty = 1;
    int32_t m_crown[STORY_DIFFICULTIES][STORY_CHAPTERS] = {};
    int32_t m_ranks[STORY_DIFFICULTIES][STORY_CHAPTERS][MAX_STAGE_ICONS] = {};
    int32_t m_stages[STORY_CHAPTERS] = {};
    int32_t m_best[STORY_DIFFICULTIES][STORY_CHAPTERS] = {};
    float m_homeX = 0.0f;
    float m_stickClock = 0.0f;
    bool m_tabRising = false;
    bool m_cursorRising = false;
    bool m_stickHeld = false;
    int32_t m_helpChapter = -1;
    float m_fadeWait = 0.0f;
    bool m_mouseConfirm = false;
    // The arrows' swings and bounces.
    float m_leftPhase = 0.0f;
    float m_leftStep = 0.0f;
    float m_rightPhase = 0.0f;
    float m_rightStep = 0.0f;
    float m_bouncePhase = 0.0f;
    int32_t m_changedDifficulty = -1;  // the difficulty before this frame's change
};
