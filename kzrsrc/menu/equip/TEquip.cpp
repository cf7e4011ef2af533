/*
 * Shows a heroine's equipment as a grid of weapon, ring and skill cells and lets the player change
 * it. Update binds the layout's parts, sets them up, then browses: the cursor moves between cells,
 * and a decision opens a TItemList child whose events come back through OnEvent as previews, picks
 * or a close. m_cells holds what is equipped and m_shownIcons what is on screen; ShowCellIcon
 * brings the second in line with the first. The part arrays are usable once BindParts has
 * succeeded and as long as the layout's runner lives.
 */
#include "TEquip.h"

#include <cstdio>

#include "CustomData.h"
#include "ItemData.h"
#include "MenuCursor.h"
#include "MenuState.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "PartBlock.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TItemList.h"
#include "TMenuHelp.h"

namespace {

constexpr uint32_t EQUIP_MOUSE_LEFT = 1;
constexpr int32_t EQUIP_CURVE_LINEAR = 0, EQUIP_CURVE_COS = 1;
constexpr float EQUIP_BLINK_MS = 400.0f, EQUIP_KEY_FADE_MS = 80.0f;
constexpr float EQUIP_CELL_X[TEquip::COLUMNS] = {6.0f, 220.0f, 435.0f};
// Rows stand 140 apart. ClickedCell uses the same step for its mouse areas, so the two must change
// together.
constexpr float EQUIP_CELL_Y[TEquip::ROWS] = {-148.0f, -8.0f, 132.0f};
// Where the two cursors stand relative to their cell.
constexpr float EQUIP_CURSOR_DX = 115.0f;
constexpr float EQUIP_GLIDE_DX = 5.0f, EQUIP_GLIDE_DY = -20.0f;

// Bound order after the icons.
enum : int32_t {
    // These numbers must agree with the ranges in EquipPartName, because BindParts stores the part
    // with name i at m_params[i].
    PART_STATUS_CURSOR = 57,
    PART_CURSOR_B = 58,
    PART_PLATE_BASE = 59,
    PART_PLATE_FIRST = 60,
    PART_PLATE_MOJI_BASE = 65,
    PART_WEAPON_PLATE_FIRST = 66,
    PART_RING_PLATE_FIRST = 99,
    PART_SKILL_PLATE_FIRST = 112,
    PART_CURSOR_BASE = 123,
    PART_VAMP_WINDOW = 124,
    PART_NO_VAMP_WINDOW = 125,
    PART_WINDOW_FIRST = 126,
    PART_V_SKILL = 129,
    PART_WINDOW_BASE = 130,
};

int32_t EquipHash(const char* name) {
    return int32_t(vor::CalcNameHash(name));
}

// The 131 part names in bound order.
void EquipPartName(int32_t index, char* name, size_t size) {
    // A run covers m_groups * m_kinds names, each made of the prefix, a group digit and a kind
    // digit.
    struct Run {
        const char* m_prefix;
        int32_t m_groups;
        int32_t m_kinds;
    };
    if (index < 13) {
        std::snprintf(name, size, "status_ring%02d", index);
        return;
    }
    if (index < 24) {
        std::snprintf(name, size, "status_skill%02d", index - 13);
        return;
    }
    const Run icons[] = {{"hinata_weapon", 3, 3}, {"kaede_weapon", 3, 3}, {"ena_weapon", 1, 7}, {"miyu_weapon", 1, 8}};
    // The runs hold 9 + 9 + 7 + 8 = 33 names, which fills indices 24 to 56. Index 40 starts as 16,
    // leaves 7 after the first run and becomes "kaede_weapon21".
    int32_t i = index - 24;
    for (const Run& run : icons) {
        if (i < run.m_groups * run.m_kinds) {
            std::snprintf(name, size, "%s%d%d", run.m_prefix, i / run.m_kinds, i % run.m_kinds);
            return;
        }
        i -= run.m_groups * run.m_kinds;
    }
    if (index == 57) {
        std::snprintf(name, size, "status_cursor");
    } else if (index == 58) {
        std::snprintf(name, size, "cursor_b");
    } else if (index == 59) {
        std::snprintf(name, size, "status_plate_base");
    } else if (index < 65) {
        std::snprintf(name, size, "status_plate00_%d", index - 60);
    } else if (index == 65) {
        std::snprintf(name, size, "plate_moji_base");
    } else if (index < 99) {
        // Name plates: two groups of nine, seven, then two rows of four.
        int32_t p = index - 66;
        // Each failed test takes its group off p, so the order of the tests matters. Index 96
        // starts as 30, goes to 21, 12 and then 5, and becomes "plate_miyu_weapon11_moji". The
        // icon at the same offset 30, index 54, is "miyu_weapon05": icons number that group in one
        // row of eight, plates in two rows of four.
        if (p < 9) {
            std::snprintf(name, size, "plate_hinata_weapon%d%d_moji", p / 3, p % 3);
        } else if ((p -= 9) < 9) {
            std::snprintf(name, size, "plate_kaede_weapon%d%d_moji", p / 3, p % 3);
        } else if ((p -= 9) < 7) {
            std::snprintf(name, size, "plate_ena_weapon0%d_moji", p);
        } else {
            p -= 7;
            std::snprintf(name, size, "plate_miyu_weapon%d%d_moji", p / 4, p % 4);
        }
    } else if (index < 112) {
        std::snprintf(name, size, "plate_status_ring_moji%02d", index - 99);
    } else if (index < 123) {
        std::snprintf(name, size, "plate_status_skill_moji%02d", index - 112);
    } else if (index == 123) {
        std::snprintf(name, size, "cursor_base");
    } else if (index == 124) {
        std::snprintf(name, size, "vamp_skill_window");
    } else if (index == 125) {
        std::snprintf(name, size, "no_vamp_skill_window");
    } else if (index < 129) {
        std::snprintf(name, size, "status_window00_%d", index - 126);
    } else if (index == 129) {
        std::snprintf(name, size, "status_v_skill");
    } else {
        std::snprintf(name, size, "window_parts_base");
    }
}

void CursorSound() {
    PlaySystemSe("008_sys_cursor", 1.0f);
}

}  // namespace

// Writes the script variable and ends nothing itself; the page leaves through STATE_END, which
// OnEvent sets.
void RequestEquipClose() {
    VariableHandle("$equipinout").Set(2);
}

// The count limits both the cursor, through RowsOf, and the weapon slots that ReadEquipment asks
// for.
int32_t TEquip::WeaponRows(int32_t heroine) {
    return heroine == 2 ? 1 : heroine == 3 ? 2 : 3;
}

void TEquip::CellPosition(int32_t row, int32_t column, float* x, float* y) {
    *x = EQUIP_CELL_X[column];
    *y = EQUIP_CELL_Y[row];
}

TEquip::TEquip(int32_t mode, int32_t heroine, int32_t exitCode)
    : m_mode(mode), m_heroine(heroine), m_exitCode(exitCode) {
    for (Cell& cell : m_cells) cell = {-1, -1, 0};
    // -1 stands for no picture shown, so the first ShowCellIcon call on a cell has nothing to
    // hide.
    for (int32_t& icon : m_shownIcons) icon = -1;
    m_inOut.Set(0);
    ReadEquipment();
    // In the other modes the cursor still moves, but Decide answers with the refusal sound and the
    // triangle button does nothing.
    m_editable = mode == 0 || mode == 2 ? 1 : 0;
    m_glide.m_steps = GLIDE_STEPS;
}

TEquip::~TEquip() {
    // The slot is cleared only while it still points here, so a page stored there later keeps its
    // entry.
    if (m_ownerSlot != nullptr && *m_ownerSlot == this) *m_ownerSlot = nullptr;
}

int32_t TEquip::Init() {
    m_layout.Start(this, MENU_SCRIPT_FOLDER, "status");
    m_help = static_cast<TMenuHelp*>(AddChild(new TMenuHelp));
    return vor::TASK_RUNNING;
}

// Refills m_cells from the character's record without touching the screen; the icons follow when
// Browse calls PlaceIcons. An id without a picture gets icon -1 but is still kept in m_item.
void TEquip::ReadEquipment() {
    const CCharaRef chara(m_heroine * 2);
    const int32_t weaponRows = WeaponRows(m_heroine);
    for (int32_t row = 0; row < ROWS; ++row) {
        Cell& weapon = m_cells[row * COLUMNS + COLUMN_WEAPON];
        weapon = {-1, -1, 0};
        // Only the first two heroines keep a third weapon slot.
        const bool readable = row < weaponRows && (row < 2 || m_heroine <= 1);
        if (readable) {
            const int32_t w = chara.GetEquippedWeapon(row);
            // Weapon ids count from 0, ring and skill ids from 1. Id 0 is therefore a weapon with
            // an icon, but an empty ring or skill cell.
            if (w >= 0 && w < WEAPON_ICONS) weapon = {int16_t(WEAPON_ICON_FIRST + w), -1, w};
            else weapon.m_item = w;
        }
        const int32_t ring = chara.GetEquippedRing(row);
        Cell& ringCell = m_cells[row * COLUMNS + COLUMN_RING];
        ringCell = {int16_t(ring >= 1 && ring <= RING_ICONS ? RING_ICON_FIRST + ring - 1 : -1), -1, ring};
        const int32_t skill = chara.GetEquippedVampSkill(row);
        Cell& skillCell = m_cells[row * COLUMNS + COLUMN_SKILL];
        // Skill 1 becomes index 13, the part "status_skill00".
        skillCell = {int16_t(skill >= 1 && skill <= SKILL_ICONS ? skill + 12 : -1), -1, skill};
    }
}

// Update repeats this in STATE_BIND until it succeeds; a failed pass leaves the arrays partly
// filled, so nothing may use them before it returns true.
bool TEquip::BindParts() {
    if (GetImage() == nullptr) return false;
    for (int32_t i = 0; i < PART_COUNT; ++i) {
        char name[48];
        EquipPartName(i, name, sizeof(name));
        m_params[i] = m_layout.Part(name, &m_pictures[i]);
        // "cursor_base" alone may be missing, which is why SetUp tests it for null and the other
        // parts go untested.
        if (m_params[i] == nullptr && i != PART_CURSOR_BASE) return false;
    }
    return true;
}

int32_t TEquip::RowsOf(int32_t column) const {
    return column == COLUMN_WEAPON ? WeaponRows(m_heroine) : ROWS;
}

void TEquip::Fade(const char* part, float alpha) {
    TAvsImage* image = GetImage();
    if (image == nullptr) return;
    CgParams target{};
    target.m_alpha = alpha;
    image->Transition(EquipHash(part), EQUIP_KEY_FADE_MS, target, CG_MASK_ALPHA, EQUIP_CURVE_LINEAR, 0.0f, nullptr);
}

void TEquip::Blink() {
    TAvsImage* image = GetImage();
    if (image == nullptr) return;
    const int32_t key = EquipHash("status_cursor");
    CgParams target{};
    image->Transition(key, 0.0f, target, 0, EQUIP_CURVE_LINEAR, 0.0f, nullptr);
    // Setting full alpha between the two transitions makes each blink start from a lit cursor,
    // whatever alpha the last one had reached.
    SetPartAlpha(Picture(PART_STATUS_CURSOR), m_params[PART_STATUS_CURSOR], 1.0f);
    image->Transition(key, EQUIP_BLINK_MS, target, CG_MASK_ALPHA, EQUIP_CURVE_COS, 0.0f, nullptr);
}

// Runs once, straight after binding. It also hands the glide its part: until then AdvanceGlide
// returns at once because m_params is null.
void TEquip::SetUp() {
    if (m_editable == 0) {
        if (m_params[PART_CURSOR_BASE] != nullptr)
            SetPartAlpha(Picture(PART_CURSOR_BASE), m_params[PART_CURSOR_BASE], 0.0f);
        if (m_help != nullptr) m_help->Clear();
    }
    m_glide.m_params = m_params[PART_CURSOR_B];
    m_glide.m_picture = Picture(PART_CURSOR_B);
    m_glide.m_steps = GLIDE_STEPS;
    for (int32_t p = 0; p < 5; ++p) {
        const float lit = p == 0 ? 1.0f : 0.5f;
        SetPartColour(Picture(PART_PLATE_FIRST + p), m_params[PART_PLATE_FIRST + p], lit, lit, lit);
    }
    // Every icon and name plate starts hidden; the cells show theirs.
    for (int32_t i = 0; i < WEAPON_ICON_FIRST + WEAPON_ICONS; ++i) SetPartAlpha(Picture(i), m_params[i], 0.0f);
    for (int32_t i = PART_WEAPON_PLATE_FIRST; i < PART_CURSOR_BASE; ++i) SetPartAlpha(Picture(i), m_params[i], 0.0f);
    float x = 0.0f, y = 0.0f;
    CellPosition(0, 0, &x, &y);
    SetPartPosition(Picture(PART_STATUS_CURSOR), m_params[PART_STATUS_CURSOR], x + EQUIP_CURSOR_DX, y);
    Decorate();
    // With the cursor still on the first cell this glide covers no distance, but it brings
    // "cursor_b" to its place and keeps MoveCursor waiting until it is over.
    StartGlide(0, 0, m_row, m_column);
}

// Runs again when the heroine changes, so it sets hidden as well as shown parts and relies on
// nothing from the previous heroine.
void TEquip::Decorate() {
    SetPartAlpha(Picture(PART_VAMP_WINDOW), m_params[PART_VAMP_WINDOW], 0.0f);
    SetPartAlpha(Picture(PART_WINDOW_FIRST + 2), m_params[PART_WINDOW_FIRST + 2], 0.0f);
    SetPartAlpha(Picture(PART_V_SKILL), m_params[PART_V_SKILL], 0.0f);
    SetPartAlpha(Picture(PART_NO_VAMP_WINDOW), m_params[PART_NO_VAMP_WINDOW], 1.0f);
    CgParams* base = m_params[PART_WINDOW_BASE];
    // ClickedCell adds this part's position to its mouse areas, so they move along with it.
    SetPartPosition(Picture(PART_WINDOW_BASE), base, 115.0f, base->m_y);
    struct Decoration {
        const char* m_name;
        bool m_shown;
    };
    const Decoration decorations[] = {{"status_deco01", m_heroine != 2},
                                      {"status_deco02", m_heroine <= 1},
                                      {"status_window00_ena", m_heroine == 2},
                                      {"status_window00_miy", m_heroine == 3}};
    for (const Decoration& d : decorations) {
        vor::zodiv::C2DObject* picture = nullptr;
        // These parts are looked up by name on each call, as they are not in the bound list; one
        // the layout lacks is skipped. Heroine 3 gets "status_deco01" and "status_window00_miy".
        if (CgParams* params = m_layout.Part(d.m_name, &picture))
            SetPartAlpha(picture, params, d.m_shown ? 1.0f : 0.0f);
    }
}

void TEquip::StartGlide(int32_t fromRow, int32_t fromColumn, int32_t toRow, int32_t toColumn) {
    float x = 0.0f, y = 0.0f;
    CellPosition(fromRow, fromColumn, &x, &y);
    // Positions are kept as whole numbers. Row 1 of the ring column gives 220 + 5 = 225 and -8 -
    // 20 = -28.
    m_glide.m_fromX = int32_t(x + EQUIP_GLIDE_DX);
    m_glide.m_fromY = int32_t(y + EQUIP_GLIDE_DY);
    CellPosition(toRow, toColumn, &x, &y);
    m_glide.m_toX = int32_t(x + EQUIP_GLIDE_DX);
    m_glide.m_toY = int32_t(y + EQUIP_GLIDE_DY);
    // A step other than 0 marks the glide as running; Browse takes no cursor movement until
    // AdvanceGlide sets it back to 0.
    m_glide.m_step = 1;
}

// 1/5, 2/5 and 3/5 of the way on three frames, the target on the fourth.
void TEquip::AdvanceGlide() {
    if (m_glide.m_step == 0 || m_glide.m_params == nullptr) return;
    float x = float(m_glide.m_toX), y = float(m_glide.m_toY);
    // From row 0 to row 1, y runs from -168 to -28: with five steps it passes -140, -112 and -84
    // before it jumps to the target.
    if (m_glide.m_step < m_glide.m_steps - 1) {
        const float t = float(m_glide.m_step) / float(m_glide.m_steps);
        x = float(m_glide.m_fromX) + float(m_glide.m_toX - m_glide.m_fromX) * t;
        y = float(m_glide.m_fromY) + float(m_glide.m_toY - m_glide.m_fromY) * t;
        ++m_glide.m_step;
    } else {
        m_glide.m_step = 0;
    }
    SetPartPosition(m_glide.m_picture, m_glide.m_params, x, y);
}

void TEquip::SetHeroine(int32_t heroine) {
    // A request is dropped unless the page is browsing and the previous change has been taken
    // over. The index changes here, but the cells still hold the old heroine until Browse rereads
    // them; Decide refuses meanwhile.
    if (!IsBrowsing() || m_heroinePending != 0) return;
    m_heroine = heroine;
    m_heroinePending = 1;
}

// Tests the weapon and ring columns and writes the outputs only on a hit. Stopping at RowsOf keeps
// weapon slots the heroine lacks from being clicked.
bool TEquip::ClickedCell(int32_t* row, int32_t* column) const {
    if (!vor::GetMouse(0).IsPressed(EQUIP_MOUSE_LEFT)) return false;
    const CgParams* base = m_params[PART_WINDOW_BASE];
    for (int32_t c = 0; c < 2; ++c) {
        const CgParams* window = m_params[PART_WINDOW_FIRST + c];
        for (int32_t r = 0; r < RowsOf(c); ++r) {
            const float x = window->m_x + base->m_x;
            // The window part marks the middle row: row 0 lies 140 above it and row 2 140 below.
            const float y = window->m_y + base->m_y + 140.0f * float(r - 1);
            if (IsMouseInRectEx(x, y, 160.0f, 100.0f, false)) {
                *row = r;
                *column = c;
                return true;
            }
        }
    }
    return false;
}

// The column moves first because the number of rows depends on it. A click is read last and
// overrides what the pad chose in the same frame.
void TEquip::MoveCursor() {
    const int32_t oldRow = m_row, oldColumn = m_column;
    int32_t line = 0;
    vor::Selector columns(0, 2, 1, vor::Selector::MODE_CLAMP);
    columns.Step(&m_column, &line);
    // A row the column lacks (another heroine, fewer weapons) is clamped
    // before the step.
    const int32_t rows = RowsOf(m_column);
    // Going from ring row 2 to the weapons of heroine 3, who has two rows, gives row 1 before the
    // line selector steps.
    if (m_row >= rows) m_row = rows - 1;
    int32_t single = 0;
    vor::Selector lines(0, 1, rows, vor::Selector::MODE_CLAMP);
    lines.Step(&single, &m_row);
    bool byMouse = false;
    int32_t row = 0, column = 0;
    if (ClickedCell(&row, &column)) {
        m_row = row;
        m_column = column;
        // Set even when the click hits the current cell. No glide starts then, so Browse decides
        // in the same frame; otherwise it waits for the glide to end.
        m_mouseDecide = 1;
        byMouse = true;
    }
    if (m_row != oldRow || m_column != oldColumn) CellChanged(oldRow, oldColumn, byMouse);
}

// The old cell serves as the start of the glide: "status_cursor" jumps to the new cell at once
// while "cursor_b" travels there.
void TEquip::CellChanged(int32_t oldRow, int32_t oldColumn, bool byMouse) {
    float x = 0.0f, y = 0.0f;
    CellPosition(m_row, m_column, &x, &y);
    SetPartPosition(Picture(PART_STATUS_CURSOR), m_params[PART_STATUS_CURSOR], x + EQUIP_CURSOR_DX, y);
    StartGlide(oldRow, oldColumn, m_row, m_column);
    m_mouseChose = byMouse ? 1 : 0;
    // A click stays silent here because the Decide call that follows it plays a sound of its own.
    if (!byMouse) CursorSound();
    ShowCellHelp();
}

void TEquip::ShowCellHelp() {
    if (m_editable == 0 || m_help == nullptr) return;
    const int32_t text = m_column == COLUMN_WEAPON ? HELP_WEAPON_ROW + m_row
                         : m_column == COLUMN_RING ? HELP_RING
                                                   : HELP_SKILL;
    // Browse calls this each frame the cursor rests, so an unchanged text must stop here. Setting
    // m_helpShown to -1 forces a refresh.
    if (text == m_helpShown) return;
    m_help->SetHelpId(text, HELP_GROUP);
    m_help->Refresh();
    m_helpShown = text;
}

void TEquip::ShowCandidateHelp(int32_t item) {
    if (m_help == nullptr) return;
    // The same item number can mean a weapon or a ring, so the cell and heroine are compared too.
    if (item == m_helpItem && m_row == m_helpRow && m_column == m_helpColumn && m_heroine == m_helpHeroine) return;
    const int32_t base = m_column == COLUMN_WEAPON ? HELP_WEAPON_ITEM
                         : m_column == COLUMN_RING ? HELP_RING_ITEM
                                                   : HELP_SKILL_ITEM;
    m_help->SetHelpId(base + item, HELP_GROUP);
    m_help->Refresh();
    // Recording the text here lets ShowCellHelp notice that the cell's own text has been replaced.
    m_helpShown = base + item;
    m_helpItem = item;
    m_helpRow = m_row;
    m_helpColumn = m_column;
    m_helpHeroine = m_heroine;
}

// Collects the records that fit the current cell, up to MAX_CANDIDATES. The skill column gathers
// none. TItemList receives the address of m_candidates, so the vector must stay unchanged while
// the list is open.
void TEquip::GatherCandidates() {
    m_candidates.clear();
    const int32_t character = m_heroine * 2;
    if (m_column == COLUMN_RING) {
        for (RingIterator it(character, m_row); const ItemRecord* row = it.Get(); it.Next()) {
            if (int32_t(m_candidates.size()) >= MAX_CANDIDATES) break;
            m_candidates.push_back(row);
        }
    } else if (m_column == COLUMN_WEAPON) {
        for (WeaponIterator it(character, m_row); const ItemRecord* row = it.Get(); it.Next()) {
            if (int32_t(m_candidates.size()) >= MAX_CANDIDATES) break;
            m_candidates.push_back(row);
        }
    }
    // The first five candidates' name plates stand by the list's plates.
    for (int32_t i = 0; i < 5 && i < int32_t(m_candidates.size()); ++i) {
        const int32_t id = CItemRef(m_candidates[size_t(i)]).GetId();
        // Ring 3 uses plate 99 + 3 - 1 = 101, and weapon 30 uses plate 66 + 30 = 96.
        const int32_t plate = m_column == COLUMN_RING ? PART_RING_PLATE_FIRST + id - 1 : PART_WEAPON_PLATE_FIRST + id;
        const int32_t end = m_column == COLUMN_RING ? PART_SKILL_PLATE_FIRST : PART_RING_PLATE_FIRST;
        const int32_t first = m_column == COLUMN_RING ? PART_RING_PLATE_FIRST : PART_WEAPON_PLATE_FIRST;
        // An id outside its own block would move and light a part of another kind.
        if (plate < first || plate >= end) continue;
        const CgParams* slot = m_params[PART_PLATE_FIRST + i];
        // Only the height is taken from the list's plate; the name plate keeps its own x.
        SetPartPosition(Picture(plate), m_params[plate], m_params[plate]->m_x, slot->m_y);
        SetPartAlpha(Picture(plate), m_params[plate], 1.0f);
    }
}

// The list reports its rows by catalogue row; a ring's row is its id - 1.
int32_t TEquip::CandidateItem(int32_t row) const {
    // Row 2 finds the ring with id 3. A row that matches no candidate is returned unchanged as the
    // item.
    for (const ItemRecord* candidate : m_candidates) {
        const CItemRef item(candidate);
        if (item.GetIndex() == row) return item.GetId();
    }
    return row;
}

void TEquip::Decide() {
    // Cleared before the refusals below; otherwise a refused click would be tried again on each
    // following frame.
    m_mouseDecide = 0;
    if (m_heroinePending != 0 || m_editable == 0 || m_column == COLUMN_SKILL) {
        PlaySystemSe("007_sys_ng", 1.0f);
        return;
    }
    GatherCandidates();
    if (m_candidates.empty()) {
        PlaySystemSe("007_sys_ng", 1.0f);
        return;
    }
    if (TAvsImage* image = GetImage()) {
        CgParams target{};
        image->Transition(EquipHash("status_cursor"), 0.0f, target, 0, EQUIP_CURVE_LINEAR, 0.0f, nullptr);
    }
    // The cursor stays lit while the list is open; OnEvent starts the blinking again when it
    // closes.
    SetPartAlpha(Picture(PART_STATUS_CURSOR), m_params[PART_STATUS_CURSOR], 1.0f);
    PlaySystemSe("002_sys_decision1", 1.0f);
    const int32_t kind = m_column == COLUMN_WEAPON ? LIST_KIND_WEAPON : LIST_KIND_RING;
    AddChild(new TItemList(&m_candidates, GetCellItem(m_row, m_column), kind));
    // Forgets the last previewed item, so the first preview of this list writes its help even if
    // it is the same item.
    m_helpItem = -1;
    m_state = STATE_LIST;
}

// Writes the character's record first, then the cell and its icon. It leaves m_state alone, so
// after a pick the page stays in STATE_LIST until the list reports a negative code.
void TEquip::Equip(int32_t item) {
    CCharaRef chara(m_heroine * 2);
    int32_t icon = -1;
    switch (m_column) {
        case COLUMN_RING:
            chara.EquipRing(m_row, item);
            icon = item >= 1 && item <= RING_ICONS ? RING_ICON_FIRST + item - 1 : -1;
            break;
        case COLUMN_SKILL:
            chara.EquipVampSkill(m_row, item);
            icon = item >= 1 && item <= SKILL_ICONS ? item + 12 : -1;
            break;
        default:
            chara.EquipWeapon(m_row, item);
            icon = item >= 0 && item < WEAPON_ICONS ? WEAPON_ICON_FIRST + item : -1;
            break;
    }
    Cell& cell = m_cells[m_row * COLUMNS + m_column];
    cell.m_icon = int16_t(icon);
    cell.m_item = item;
    ShowCellIcon(m_row, m_column, icon);
}

void TEquip::ShowCellIcon(int32_t row, int32_t column, int32_t icon) {
    int32_t& shown = m_shownIcons[row * COLUMNS + column];
    // The old picture is hidden before the new one is placed. With icon -1, as after taking off a
    // ring, the cell is left empty.
    if (shown >= 0 && shown != icon) SetPartAlpha(Picture(shown), m_params[shown], 0.0f);
    shown = icon;
    if (icon < 0) return;
    float x = 0.0f, y = 0.0f;
    CellPosition(row, column, &x, &y);
    SetPartPosition(Picture(icon), m_params[icon], x, y);
    SetPartAlpha(Picture(icon), m_params[icon], 1.0f);
}

// Repeated on each browsing frame because cells share the icon parts. If row 0 takes over an icon
// that row 1 drops in the same pass, row 1 hides it again, and the next pass lights it for row 0.
void TEquip::PlaceIcons() {
    for (int32_t row = 0; row < ROWS; ++row) {
        for (int32_t column = COLUMN_WEAPON; column <= COLUMN_RING; ++column)
            ShowCellIcon(row, column, GetCellIcon(row, column));
    }
}

void TEquip::UpdateKeyHelp() {
    // 1 means the list is open, 2 a weapon cell and 0 any other cell; 1 and 2 fade in the same
    // parts. Other states keep the last value.
    if (m_state == STATE_LIST) m_keyHelp = 1;
    else if (m_state == STATE_BROWSE) m_keyHelp = m_column == COLUMN_WEAPON ? 2 : 0;
    // Without this test the fades would be started again on each update.
    if (m_keyHelp == m_keyHelpShown) return;
    m_keyHelpShown = m_keyHelp;
    const float candidate = m_keyHelp == 0 ? 0.0f : 1.0f;
    Fade("default_key_help", 1.0f - candidate);
    Fade("candidate_key_help", candidate);
    if (m_keyHelp != 0) {
        Fade("candidate_common_circle", 1.0f);
        Fade("candidate_common_ok", 1.0f);
    }
}

void TEquip::Browse() {
    if (m_heroinePending != 0) {
        // A heroine change is completed here, before the icons are placed and the cursor moves, so
        // both work with the new cells.
        ReadEquipment();
        Decorate();
        m_heroinePending = 0;
        m_helpShown = -1;
    }
    PlaceIcons();
    if (m_glide.m_step == 0) {
        MoveCursor();
        if (m_editable != 0) ShowCellHelp();
    }
    const vor::Pad pad = vor::GetPad(0);
    // A click decides once the cursor has reached the cell.
    if (m_glide.m_step == 0 && m_mouseDecide != 0) {
        Decide();
    } else if (pad.IsPressed(vor::PAD_CROSS) && m_inOut.Get() != 2) {
        // Cross may decide during a glide, since m_row and m_column already name the target cell.
        Decide();
    } else if (pad.IsPressed(vor::PAD_TRIANGLE) && m_column == COLUMN_RING && m_editable != 0) {
        PlaySystemSe("002_sys_decision1", 1.0f);
        // Item 0 takes the ring off: Equip finds no icon for it and ShowCellIcon hides the old
        // one.
        Equip(0);
    }
}

int32_t TEquip::Update() {
    // The layout's runner has ended: the parts held (the glide's among them)
    // are gone, or were never found; the page ends as its layout's end does.
    if (m_layout.HasEnded()) {
        if (m_state == STATE_BIND) m_layout.ReportEndedEarly();
        if (vor::Task* parent = GetParent()) parent->PostEvent(m_exitCode);
        return vor::TASK_FINISHED;
    }
    // The glide runs in every mode: a view-only page that left it standing
    // would never take input again after its first move.
    AdvanceGlide();
    switch (m_state) {
        case STATE_BIND:
            // Returning here skips UpdateKeyHelp, so no key help fades before the parts are bound.
            if (!BindParts()) return vor::TASK_RUNNING;
            SetUp();
            m_state = STATE_START;
            break;
        case STATE_START:
            Blink();
            m_state = STATE_BROWSE;
            break;
        case STATE_BROWSE:
            Browse();
            break;
        case STATE_END:
            if (vor::Task* parent = GetParent()) parent->PostEvent(m_exitCode);
            return vor::TASK_FINISHED;
        default:
            // STATE_LIST needs no step of its own: the list is a child task and reports through
            // OnEvent.
            break;
    }
    UpdateKeyHelp();
    return vor::TASK_RUNNING;
}

int32_t TEquip::OnEvent(vor::TaskEventCode code) {
    // The layout's runner is gone by the time its end is heard: its 0 is no
    // pick of the list's first row, even while the list is open.
    if (m_layout.HasEnded()) {
        if (m_state == STATE_BIND) m_layout.ReportEndedEarly();
        m_state = STATE_END;
    } else if (m_state == STATE_LIST) {
        // The sign must be tested first: a negative code has its high bits set, -1 even all of
        // them, and could pass the preview test below.
        if (code < 0) {
            // Hides the name plates GatherCandidates lit, so the next list does not start with old
            // ones showing.
            for (int32_t i = PART_WEAPON_PLATE_FIRST; i < PART_CURSOR_BASE; ++i)
                SetPartAlpha(Picture(i), m_params[i], 0.0f);
            Blink();
            m_state = STATE_BROWSE;
            m_helpShown = -1;
            if (m_editable != 0) ShowCellHelp();
        } else if ((code & LIST_PREVIEW) != 0) {
            // The low eight bits carry the row; the preview flag must be removed before the
            // lookup.
            ShowCandidateHelp(CandidateItem(code & 0xff));
        } else {
            Equip(CandidateItem(code));
        }
    } else if (code == 0) {
        // Outside the list, code 0 closes the page and other codes are ignored. The next Update
        // posts the exit code and finishes.
        m_state = STATE_END;
    }
    return vor::TASK_RUNNING;
}
