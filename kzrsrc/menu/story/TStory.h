#pragma once
// The story select of the main menu: three frames (a new story, continuing
// the saved story, the chapter select), then for a new story the difficulty
// panel and the questions. Its layout is the menu script "mainmenu_story";
// the help line is a TMenuHelp child. It ends by posting 0 (back to the
// main menu) or 3 (chapter select) to its controller; a new story (exit code
// 1, "$difficulty" the chosen one) or a continuation (exit code 2) ends the
// menus through their exit code and flag, and the screen keeps running until
// the menus go.
#include <cstdint>

#include "ScreenLayout.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TMenuHelp;
struct CgParams;

class TStory : public vor::zodiv::ZodivTask {
public:
    enum : int32_t {
        FRAME_NEW = 0,
        FRAME_CONTINUE = 1,
        FRAME_CHAPTER = 2,
        FRAME_COUNT = 3,
        DIFFICULTY_COUNT = 5,
    };
    // What the screen ends with.
    enum : int32_t { RESULT_BACK = 0, RESULT_NEW = 1, RESULT_CONTINUE = 2, RESULT_CHAPTER = 3 };

    TStory();

    int32_t Init() override;
    int32_t Update() override;
    // The answer of the question window while one is open.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The open difficulties, 2 to 5: "CASUAL" and "MEDIUM", and one more for
    // each of "MEDIUM", "HARD" and "VIOLENT" in turn whose 16 chapters are
    // all cleared.
    static int32_t CountOpenDifficulties();
    // Chapter 0 is cleared on some difficulty (and the game is installed).
    static bool IsChapterSelectOpen();
    // The saved story of placement block 0 can be continued: there is one,
    // and it is not the last chapter saved after its result.
    static bool CanContinueStory();
    // The chapter number of the saved story's stage, from the chapter tag of
    // its "Q5CastEdit" entry; 0 when it has none.
    static int32_t GetSavedStoryChapter();

    int32_t GetStep() const { return m_state; }
    int32_t GetFrameCursor() const { return m_frameCursor; }
    int32_t GetDifficultyCursor() const { return m_difficultyCursor; }
    int32_t GetDifficultyCount() const { return m_difficultyCount; }
    bool CanContinue() const { return m_canContinue != 0; }
    bool CanSelectChapter() const { return m_canSelectChapter != 0; }
    int32_t GetResult() const { return m_result; }

private:
    bool FindParts() const;
    // A timed change of the part's masked fields (mask 0 cancels its changes).
    void Transit(const char* name, float ms, const CgParams& target, uint32_t mask, int32_t curve) const;
    void SetAtOnce(const char* name, const CgParams& target, uint32_t mask) const;
    void Slide(const char* name, bool in) const;
    // The slide has reached its end, which is then written exactly.
    bool SlideDone(const char* name, bool in) const;
    void ShowUnavailableFrames() const;
    void HighlightFrame(int32_t focused, bool decided) const;
    void HighlightDifficulty() const;
    void MoveFrameCursor();
    void MoveDifficultyCursor();
    void AskQuestion(int32_t text, bool stopMusicOnYes);
    void RefreshHelp();
    int32_t Finish();

    ScreenLayout m_layout;
    int32_t m_state = 0;
    TMenuHelp* m_help = nullptr;
    int32_t m_frameCursor = FRAME_NEW;
    int32_t m_shownHelp = -1;
    int32_t m_difficultyCursor = 1;
    uint8_t m_canContinue = 0;
    uint8_t m_canSelectChapter = 0;
    int32_t m_result = RESULT_BACK;
    int32_t m_difficultyCount = 2;
    int32_t m_decided = 0;
    VariableHandle m_cursorVariable{"$main_menu_story_cursor"};
    uint8_t m_clicked = 0;
    char m_helpText[256] = {};  // the continue frame's help, kept for the panel
};
