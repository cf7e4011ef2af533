#pragma once
// The fifteen menu controllers, one per menu, numbered 0 to 14. The menu
// controller opens one of them at a time; the controller opens its screen as
// a child, and the one code the screen posts when it ends becomes the number
// of the next controller (result), with the finished flag set.
//
// Three sizes: plain; with a save task (coordinate, battle setting, options
// save the game when their screen ends); with messages (main menu, chapter
// select and mission select, when the menus are entered at them, first show
// the pending unlock messages and the newly reached quest rewards, then save,
// then open their screen).
#include <cstdint>

#include "MenuState.h"
#include "ZodivTask.h"

class TCheckQuestWindow;
class TDlcCatalog;
class TMenuSaveTask;

class CMenuCtrlBase : public vor::zodiv::ZodivTask {
public:
    // Keep the children running, no update of its own.
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    virtual void Open();
    virtual bool IsFinished() const { return m_finished != 0; }
    // Only the message controllers keep it: the menus were entered here.
    virtual void SetReturned(bool) {}

    int32_t GetResult() const { return m_result; }

protected:
    // The screen has ended: next is the controller to open.
    int32_t Finish(int32_t next);

    int32_t m_result = 0;
    uint8_t m_finished = 0;
};

// The next controller of the plain ones: the code the screen posted, or a
// fixed number.
inline constexpr int32_t NEXT_IS_POSTED_CODE = -1;

class CPlainMenuCtrl : public CMenuCtrlBase {
public:
    explicit CPlainMenuCtrl(int32_t next) : m_next(next) {}
    int32_t Update() override { return vor::TASK_RUNNING; }
    // Opens no screen (story select, mission and practice character).
    void Open() override { m_finished = 0; }
    int32_t OnEvent(vor::TaskEventCode code) override;

private:
    int32_t m_next;
};

// Saves when its screen ends and opens the main menu.
class CSavingMenuCtrl : public CMenuCtrlBase {
public:
    int32_t Init() override;
    int32_t Update() override { return vor::TASK_RUNNING; }
    int32_t OnEvent(vor::TaskEventCode code) override;

    TMenuSaveTask* GetSaveTask() const { return m_saveTask; }

protected:
    TMenuSaveTask* m_saveTask = nullptr;
};

class CMessageMenuCtrl : public CMenuCtrlBase {
public:
    enum : int32_t {
        STATE_IDLE = 0,
        STATE_OPENED = 1,
        STATE_WAIT_WINDOW = 2,
        STATE_START_CHECK = 3,
        STATE_CHECKING = 4,
        STATE_OPEN_SCREEN = 5,
        STATE_SCREEN = 6,
    };

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;
    void Open() override;
    void SetReturned(bool returned) override { m_returned = returned ? 1 : 0; }

    int32_t GetMessageState() const { return m_state; }
    TCheckQuestWindow* GetQuestWindow() const { return m_questWindow; }
    TMenuSaveTask* GetSaveTask() const { return m_saveTask; }

protected:
    // clearReturnedAtOnce: the main menu forgets that the menus were entered
    // here as soon as it has chosen to show the messages; the two selects
    // keep it until their screen opens (they open it at the last choice).
    CMessageMenuCtrl(int32_t next, bool clearReturnedAtOnce)
        : m_next(next), m_clearReturnedAtOnce(clearReturnedAtOnce) {}
    virtual void OpenScreen() = 0;
    // The select screens' start: the last choice when the menus were entered
    // here, else the first entry on difficulty 1.
    void GetStart(const char* lastVariable, int32_t* entry, int32_t* difficulty);

    uint8_t m_returned = 0;
    int32_t m_state = STATE_IDLE;
    TCheckQuestWindow* m_questWindow = nullptr;
    TMenuSaveTask* m_saveTask = nullptr;

private:
    int32_t m_next;
    bool m_clearReturnedAtOnce;
};

class TMainMenuCtrl : public CMessageMenuCtrl {
public:
    TMainMenuCtrl() : CMessageMenuCtrl(NEXT_IS_POSTED_CODE, true) {}

private:
    void OpenScreen() override;
};

class TStorySelectCtrl : public CPlainMenuCtrl {
public:
    TStorySelectCtrl() : CPlainMenuCtrl(NEXT_IS_POSTED_CODE) {}
};

class TStoryStartCtrl : public CPlainMenuCtrl {
public:
    TStoryStartCtrl() : CPlainMenuCtrl(NEXT_IS_POSTED_CODE) {}
    void Open() override;
};

class TChapterSelectCtrl : public CMessageMenuCtrl {
public:
    TChapterSelectCtrl() : CMessageMenuCtrl(MENU_CTRL_STORY_START, false) {}

private:
    void OpenScreen() override;
};

class TMissionCharacterCtrl : public CPlainMenuCtrl {
public:
    TMissionCharacterCtrl() : CPlainMenuCtrl(NEXT_IS_POSTED_CODE) {}
};

class TMissionSelectCtrl : public CMessageMenuCtrl {
public:
    TMissionSelectCtrl() : CMessageMenuCtrl(MENU_CTRL_MAIN, false) {}

private:
    void OpenScreen() override;
};

class TPracticeCharacterCtrl : public CPlainMenuCtrl {
public:
    TPracticeCharacterCtrl() : CPlainMenuCtrl(NEXT_IS_POSTED_CODE) {}
};

class TPracticeSettingCtrl : public CPlainMenuCtrl {
public:
    TPracticeSettingCtrl() : CPlainMenuCtrl(MENU_CTRL_MAIN) {}
    void Open() override;
};

// The frame is hidden while the costume screen is open.
class TCoordinateMenuCtrl : public CSavingMenuCtrl {
public:
    void Open() override;
    int32_t OnEvent(vor::TaskEventCode code) override;
};

// The frame is hidden while the gallery is open.
class TGalleryMenuCtrl : public CPlainMenuCtrl {
public:
    TGalleryMenuCtrl() : CPlainMenuCtrl(MENU_CTRL_MAIN) {}
    int32_t Update() override { return vor::TASK_WAITING; }
    void Open() override;
    int32_t OnEvent(vor::TaskEventCode code) override;
};

class TBattleSettingCtrl : public CSavingMenuCtrl {
public:
    void Open() override;
};

class TRankingMenuCtrl : public CPlainMenuCtrl {
public:
    TRankingMenuCtrl() : CPlainMenuCtrl(MENU_CTRL_MAIN) {}
    void Open() override;
};

class TOptionMenuCtrl : public CSavingMenuCtrl {
public:
    void Open() override;
};

class TQuestMenuCtrl : public CPlainMenuCtrl {
public:
    TQuestMenuCtrl() : CPlainMenuCtrl(MENU_CTRL_MAIN) {}
    void Open() override;
};

// The additional-content catalogue; its cancel input leads back to the main
// menu, as the catalogue itself never ends here.
class TDLCMenuCtrl : public CPlainMenuCtrl {
public:
    static constexpr int32_t DLC_CATALOG_CODE = 22;
    static constexpr uint32_t MOUSE_RIGHT = 2;

    TDLCMenuCtrl() : CPlainMenuCtrl(MENU_CTRL_MAIN) {}
    void Open() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

private:
    TDlcCatalog* m_catalog = nullptr;
};

// Controller number n (0 to 14), newly made; null for other numbers.
CMenuCtrlBase* CreateMenuController(int32_t number);
