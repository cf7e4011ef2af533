#pragma once
// The equipment page of the battle setting screen: for one heroine the
// weapon of each of her weapon slots (column 0), the ring of each of her
// three ring slots (column 1) and her vampire skills (column 2, shown only)
// as icons on a 3 x 3 grid. A cursor moves over the first two columns; a
// decide opens the candidate list (TItemList) of the cell and equips what it
// returns; triangle takes a ring off. The layout is the menu script
// "status", which slides the page out and ends once "$equipinout" is 2.
// Opened from the pause menu (any mode but 0 and 2) the page only shows.
#include <cstdint>
#include <vector>

#include "ScreenLayout.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TMenuHelp;
struct CgParams;
struct ItemRecord;

namespace vor::zodiv {
class C2DObject;
}

class TEquip : public vor::zodiv::ZodivTask {
public:
    enum : int32_t { STATE_BIND, STATE_START, STATE_BROWSE, STATE_LIST = 4, STATE_END = 6 };
    enum : int32_t { COLUMN_WEAPON, COLUMN_RING, COLUMN_SKILL };
    static constexpr int32_t ROWS = 3;
    static constexpr int32_t COLUMNS = 3;
    static constexpr int32_t MAX_CANDIDATES = 20;
    static constexpr int32_t GLIDE_STEPS = 5;
    // Bound parts: ring icons, vampire-skill icons, weapon icons, then the
    // cursors, plates, name plates and windows (see BindParts).
    static constexpr int32_t RING_ICON_FIRST = 0, SKILL_ICON_FIRST = 13, WEAPON_ICON_FIRST = 24;
    static constexpr int32_t WEAPON_ICONS = 33, RING_ICONS = 13, SKILL_ICONS = 11;
    static constexpr int32_t PART_COUNT = 131;
    // Help texts (group 2).
    static constexpr int32_t HELP_GROUP = 2;
    static constexpr int32_t HELP_WEAPON_ROW = 194, HELP_RING = 197, HELP_SKILL = 198;
    static constexpr int32_t HELP_WEAPON_ITEM = 389, HELP_RING_ITEM = 421, HELP_SKILL_ITEM = 434;
    static constexpr int32_t LIST_KIND_WEAPON = 7, LIST_KIND_RING = 8;

    // mode 0 and 2 edit, others only show; heroine: face index 0..4
    // (character id heroine x 2); exitCode: posted to the parent at the end.
    TEquip(int32_t mode, int32_t heroine, int32_t exitCode);
    ~TEquip() override;

    int32_t Init() override;
    int32_t Update() override;
    // While the candidate list is open: a negative code closes it, a code
    // with 0x100 names the candidate under its cursor, any other is the item
    // to equip. Otherwise 0 (the layout ended) ends the page.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Waiting for the player.
    bool IsBrowsing() const { return m_state == STATE_BROWSE; }
    // Neither opening nor closing a list.
    bool IsIdle() const { return m_state == STATE_BROWSE || m_state >= STATE_END; }
    // Shows another heroine: only while browsing and no change is pending.
    void SetHeroine(int32_t heroine);

    // The weapon rows a heroine has (rings always have three).
    static int32_t WeaponRows(int32_t heroine);
    // Cell (row, column)'s grid position.
    static void CellPosition(int32_t row, int32_t column, float* x, float* y);

    int32_t GetState() const { return m_state; }
    int32_t GetHeroine() const { return m_heroine; }
    int32_t GetColumn() const { return m_column; }
    int32_t GetRow() const { return m_row; }
    bool IsEditable() const { return m_editable != 0; }
    bool IsGliding() const { return m_glide.m_step != 0; }
    // Icon index (bound order) and item of a cell; -1 / 0 when empty.
    int32_t GetCellIcon(int32_t row, int32_t column) const { return m_cells[row * COLUMNS + column].m_icon; }
    int32_t GetCellItem(int32_t row, int32_t column) const { return m_cells[row * COLUMNS + column].m_item; }
    int32_t GetShownHelp() const { return m_helpShown; }
    int32_t GetKeyHelpMode() const { return m_keyHelpShown; }
    const std::vector<const ItemRecord*>& GetCandidates() const { return m_candidates; }
    TAvsImage* GetImage() const { return m_layout.GetImage(); }
    // A bound part's picture and block (index in bound order).
    CgParams* GetPart(int32_t index) const { return index >= 0 && index < PART_COUNT ? m_params[index] : nullptr; }

    // Bit 0x100 of a list's code: the candidate under its cursor.
    static constexpr int32_t LIST_PREVIEW = 0x100;

    // The opener's pointer to this page, cleared when the page goes: its
    // exit code may be lost (overwritten, or not taken while the opener waits).
    void SetOwnerSlot(TEquip** slot) { m_ownerSlot = slot; }

private:
    TEquip** m_ownerSlot = nullptr;
    struct Cell {
        int16_t m_icon;
        int16_t m_second;  // always -1
        int32_t m_item;
    };
    struct Glide {
        int32_t m_fromX, m_fromY, m_toX, m_toY;
        CgParams* m_params;
        vor::zodiv::C2DObject* m_picture;
        int32_t m_step;  // 0 idle
        int32_t m_steps;
    };

    void ReadEquipment();
    bool BindParts();
    void SetUp();
    void Decorate();
    void Browse();
    void MoveCursor();
    bool ClickedCell(int32_t* row, int32_t* column) const;
    void CellChanged(int32_t oldRow, int32_t oldColumn, bool byMouse);
    void StartGlide(int32_t fromRow, int32_t fromColumn, int32_t toRow, int32_t toColumn);
    void AdvanceGlide();
    void Decide();
    void GatherCandidates();
    void Equip(int32_t item);
    int32_t CandidateItem(int32_t row) const;
    void PlaceIcons();
    void ShowCellIcon(int32_t row, int32_t column, int32_t icon);
    void ShowCellHelp();
    void ShowCandidateHelp(int32_t item);
    void UpdateKeyHelp();
    void Blink();
    void Fade(const char* part, float alpha);
    int32_t RowsOf(int32_t column) const;
    vor::zodiv::C2DObject* Picture(int32_t index) const { return m_pictures[index]; }

    ScreenLayout m_layout;
    TMenuHelp* m_help = nullptr;
    int32_t m_mode;
    int32_t m_state = STATE_BIND;
    int32_t m_heroine;
    int32_t m_exitCode;
    Cell m_cells[ROWS * COLUMNS];
    int32_t m_shownIcons[ROWS * COLUMNS];  // the icon each cell shows now
    Glide m_glide{};
    int32_t m_column = 0;
    int32_t m_row = 0;
    std::vector<const ItemRecord*> m_candidates;
    vor::zodiv::C2DObject* m_pictures[PART_COUNT] = {};
    CgParams* m_params[PART_COUNT] = {};
    uint8_t m_heroinePending = 0;
    uint8_t m_editable = 0;
    uint8_t m_mouseChose = 0;
    uint8_t m_mouseDecide = 0;
    int32_t m_helpShown = -1;
    int32_t m_helpRow = -1, m_helpColumn = -1, m_helpItem = -1, m_helpHeroine = -1;
    int32_t m_keyHelp = 0;
    int32_t m_keyHelpShown = -1;
    VariableHandle m_inOut{"$equipinout"};
};

// Asks the shown equipment page to slide out ("$equipinout" = 2).
void RequestEquipClose();
