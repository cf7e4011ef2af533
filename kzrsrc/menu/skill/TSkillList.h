#pragma once
// The skill list: one heroine's skills in three categories (main, second,
// sub), six rows at a time, with a help line on the focused skill. It is a
// tab of the battle setting screen, which keeps one TSkillListControl for
// its whole life and asks it to open the list of a heroine or to close it.
// Each list is a TSkillList over its heroine's layout script
// ("skill_list_hinata", "skill_list_kaede", "skill_list_ena",
// "skill_list_miyu"); the script writes the category counts into
// "$skill_main", "$skill_second", "$skill_sub", fills the rows' texts,
// reports "$req_skill_out" 0 once shown and slides out and ends when the
// screen sets it to 1.
#include <cstdint>

#include "MenuCursor.h"
#include "ScreenLayout.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TMenuHelp;
struct CgParams;

class TSkillList : public vor::zodiv::ZodivTask {
public:
    enum : int32_t { STATE_SETUP, STATE_RUNNING };
    static constexpr int32_t HEROINES = 4;
    static constexpr int32_t CATEGORIES = 3;
    static constexpr int32_t VISIBLE_ROWS = 6;
    static constexpr int32_t HELP_GROUP = 4;
    static constexpr float TRACK_LENGTH = 360.0f;
    static constexpr float ROW_Y[VISIBLE_ROWS] = {-182.0f, -114.0f, -46.0f, 22.0f, 90.0f, 158.0f};
    static constexpr int32_t HELP_BASE[HEROINES] = {154, 191, 221, 257};

    // heroine 0..3; another value opens the first heroine's list.
    explicit TSkillList(int32_t heroine);
    ~TSkillList() override;

    int32_t Init() override;
    int32_t Update() override;
    // The layout script ended (code 0): the list ends in its next update.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Asks the script to slide out and ends the help panel, so that the list
    // takes no more input; a list not set up yet ends at once.
    void RequestClose();
    // Shown and taking input.
    bool IsShown() const { return m_out.Get() == 0; }

    int32_t GetHeroine() const { return m_heroine; }
    int32_t GetListState() const { return m_state; }
    int32_t GetCategory() const { return m_category; }
    int32_t GetCursor() const { return m_cursor; }
    int32_t GetTop() const { return m_top; }
    int32_t GetCount() const { return m_count; }
    int32_t GetBefore() const { return m_before; }
    TMenuHelp* GetHelp() const { return m_help; }
    TAvsImage* GetImage() const { return m_layout.GetImage(); }
    static const char* ScriptName(int32_t heroine);
    // The icon texture of a heroine's category (heroine x 3 + category).
    static const char* IconTexture(int32_t heroine, int32_t category);

private:
    class CRangeSelector : public vor::RangeSelector {
    public:
        explicit CRangeSelector(int32_t count);
        void OnMove(int32_t column, int32_t row) override;
    };

    bool SetUp();
    void ShowCategory(int32_t category);
    void LayOutRows();
    void PlaceCursor();
    void Input();
    bool Clicked();
    void UpdateHelp();

    ScreenLayout m_layout;
    int32_t m_state = STATE_SETUP;
    int32_t m_closeCode = -1;
    bool m_closeRequested = false;
    int32_t m_category = 0;
    int32_t m_cursor = 0;
    int32_t m_top = 0;
    int32_t m_count = 0;
    int32_t m_before = 0;
    int32_t m_heroine = 0;
    VariableHandle m_out{"$req_skill_out"};
    TMenuHelp* m_help = nullptr;
    int32_t m_helpKey = -1;
    int32_t m_counts[CATEGORIES] = {};
    int32_t m_rowCount = 0;
    CgParams** m_rows = nullptr;
    CgParams* m_cursorPart = nullptr;
};

// The skill-list tab of the battle setting screen.
class TSkillListControl : public vor::zodiv::ZodivTask {
public:
    TSkillListControl() = default;

    // Opens a pending list.
    int32_t Update() override;

    // Closes the lists shown and opens the heroine's in the next update.
    void Open(int32_t heroine);
    // Every child list slides out and takes no more input.
    void Close();
    // A list exists and is shown.
    bool IsReady() const;
    // A list child exists (one may be sliding out).
    bool HasList() const;
    // The newest list, null when none.
    TSkillList* GetList() const;
    int32_t GetPending() const { return m_pending; }

    // The battle setting screen's names for the same operations.
    void ShowCharacter(int32_t heroine) { Open(heroine); }
    void CloseLists() { Close(); }

private:
    int32_t m_pending = -1;
};
