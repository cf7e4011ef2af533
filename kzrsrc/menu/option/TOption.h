#pragma once
// The options screen: 25 settings on five pages, each change in effect at
// once, and the sub-screens it opens (the key configuration on page 4, the
// award list, the save-slot choice, the staff roll). The layout script
// "option" moves the list cursor and switches pages; the screen edits the
// focused item while "$option_select_arrow" is above 0, draws values into
// the script's parts and turns mouse hits into script variables.
#include <cstdint>

#include "SaveSlotSelect.h"
#include "ScreenLayout.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TMenuHelp;
struct CgParams;

class TOption : public vor::zodiv::ZodivTask {
public:
    enum : int32_t {
        ITEM_COUNT = 27,
        ROW_ITEMS = 25,
        ITEM_VOICE_VOLUME = 2,
        ITEM_SAVE_SLOT = 4,
        ITEM_AWARDS = 5,
        ITEM_WINDOW_SIZE = 16,
        ITEM_SCREEN_MODE = 17,
        ITEM_KEY_GUIDE = 18,
        ITEM_FIRST_KEY = 19,
        ITEM_LAST_KEY = 24,
        ITEM_CREDITS = 26,
    };
    enum : int32_t {
        STATE_BIND = 0,
        STATE_LIST = 1,
        STATE_AWARD_SETUP = 2,
        STATE_AWARDS = 3,
        STATE_CREDITS = 4,
        STATE_SAVE_CHOICE = 6,
        STATE_SAVE_START = 8,
        STATE_SAVE_INIT = 9,
        STATE_SAVE_LIST = 10,
        STATE_LEAVE = 11,
    };
    // Key configuration.
    enum : int32_t { KEY_ENTER = 0, KEY_LIST = 1, KEY_ASSIGN = 2, KEY_RESET = 3 };
    static constexpr int32_t KEY_ENTRIES = 23;
    static constexpr int32_t KEY_ROWS = 6;
    static constexpr int32_t KEY_TEXT_SIZE = 256;
    static constexpr int32_t CREDITS_TASK_ID = 466400;
    // Frames between two steps of the voice volume while a direction repeats.
    static constexpr float VOICE_STEP_FRAMES = 22.0f;
    // The award list.
    static constexpr int32_t AWARD_COUNT = 135;
    static constexpr int32_t AWARD_ROWS = 3;
    static constexpr int32_t AWARD_PAGES = 45;

    // exitCode: posted to the parent when the screen ends (11 from the main
    // menu, 0 from the pause menu); entryKind 0 from the main menu, 1 from
    // the pause menu.
    TOption(int32_t exitCode, int32_t entryKind);
    ~TOption() override;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // At start-up and after a save was loaded: volumes, text language, key
    // guide, both key tables, and the script pictures' language and glyphs.
    static void ApplyAllOptions();
    // Publishes a key guide without a layout: the script pictures' glyphs,
    // "$guide_setting" and the record.
    static void ApplyKeyGuide(int32_t value);

    int32_t GetState() const { return m_state; }
    int32_t GetValue(int32_t item) const { return item >= 0 && item < ITEM_COUNT ? m_values[item] : 0; }
    int32_t GetMaxValue(int32_t item) const;
    int32_t GetKeySubMode() const { return m_keyMode; }
    int32_t GetKeyDevice() const { return m_keyDevice; }
    int32_t GetKeyRow() const { return m_keyRow; }
    int32_t GetKeyScroll() const { return m_keyScroll; }
    int32_t GetKeyAssignState() const { return m_assignState; }
    const char* GetKeyText(int32_t column, int32_t row) const;
    // Award k's line: its name once earned, the placeholder before.
    static const char* GetAwardText(int32_t k);
    int32_t GetAwardPage() const { return m_awardPage; }
    float GetAwardArrowScale(int32_t arrow) const;
    int32_t GetAwardPageCount() const { return m_awardPages; }
    TAvsImage* GetImage() const { return m_layout.GetImage(); }
    TAvsImage* GetAwardImage() const { return m_awardLayout.GetImage(); }

private:

    bool BindParts();
    // True when the option layout has just been found ended: the screen leaves.
    bool LeaveIfLayoutEnded();
    void ShowChoice(int32_t item);
    void ShowSlider(int32_t item);
    void ShowItem(int32_t item);
    void MoveCursor();
    void HandleInput();
    void HandleListMouse();
    bool HandleTabClick();
    void HandleEdit(int32_t item);
    bool HandleEditClick(int32_t item);
    void StepItem(int32_t item, int32_t direction);
    void CommitItem(int32_t item);
    void CancelEdit(int32_t item);
    void ApplyItem(int32_t item);
    void ApplyVibration();
    void ApplyTextLanguage();
    void ApplyWindowSize();
    void ApplyScreenMode();
    void ApplyKeyGuideTextures();
    void UpdateHelp();
    void StartCredits();
    void UpdateCredits();

    // Key configuration.
    void UpdateKeyConfig();
    void EnterKeyConfig();
    void KeyConfigList();
    void KeyConfigAssign();
    void KeyConfigReset();
    void FillKeyConfigRows(int32_t top);
    void DrawKeyConfigCursor();
    void BlinkKeyConfigRow(bool blink, int32_t row, int32_t device);
    void ShowKeyHelp();
    bool MoveKeyCursor(int32_t rowStep);

    // The award list.
    bool SetUpAwardList();
    void UpdateAwardList();
    void StartAwardList();
    void FillAwardLines();
    void ShowAwardPage();
    void TurnAwardPage(int32_t direction);

    ScreenLayout m_layout;
    ScreenLayout m_awardLayout;
    ScreenLayout m_saveLayout;
    TMenuHelp* m_help = nullptr;
    int32_t m_shownHelp = -1;
    int32_t m_exitCode;
    int32_t m_state = STATE_BIND;
    int32_t m_values[ITEM_COUNT] = {};
    int32_t m_remembered = 0;
    bool m_rememberedTaken = false;
    float m_frameCounter = 0.0f;
    bool m_screenModeGuard = true;
    CSaveSlotSelect m_saveSlots;
    bool m_saveListShown = false;
    // The highlight parts of each row (OptionRowParts), once found.
    CgParams* m_rowParams[ROW_ITEMS][8] = {};

    int32_t m_keyMode = KEY_ENTER;
    int32_t m_keyDevice = 0;
    int32_t m_keyRow = 0;
    int32_t m_keyScroll = 0;
    int32_t m_assignState = 0;
    int32_t m_resetState = 0;
    int32_t m_captured = 0;
    int32_t m_conflict = -1;
    bool m_conflictOpen = false;
    bool m_resetOpen = false;
    char m_keyTexts[3][KEY_ROWS][KEY_TEXT_SIZE] = {};

    int32_t m_awardPage = 0;
    int32_t m_awardPages = 0;
    int32_t m_awardPulse[2] = {};
    CgParams* m_awardArrows[2] = {};
    char m_blankLine[4] = " ";

    VariableHandle m_select{"$option_select"};
    VariableHandle m_arrow{"$option_select_arrow"};
    VariableHandle m_mouseL{"$optiom_mouse_l_on"};
    VariableHandle m_mouseR{"$optiom_mouse_r_on"};
    VariableHandle m_page{"$optiom_page"};
    VariableHandle m_tab{"$optiom_tab_and_lr"};
    VariableHandle m_sizeArrow{"$optiom_win_size_csl_move"};
    VariableHandle m_awardReturn{"$prise_return_flg"};
    VariableHandle m_keyConfigMode{"$option_keyconfig_mode"};
    VariableHandle m_configMouseWait{"$config_mouse_wait"};
};
