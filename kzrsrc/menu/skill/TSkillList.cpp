/*
 * Shows one heroine's skills by moving and hiding row parts that a layout script has made. Update
 * first calls SetUp until every part is found, then runs Input and UpdateHelp each frame, input
 * only while "$req_skill_out" reads 0. The categories share one flat row array: m_before is where
 * the current category starts in it, and m_top and m_cursor count from there. Closing runs through
 * the script: RequestClose writes 1, the script's end arrives as event 0, and the next Update
 * tells the parent and finishes. TSkillListControl creates the lists as its children and finds
 * them again by walking that chain.
 */
#include "TSkillList.h"

#include <cstdio>

#include "MenuState.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "ScriptListeners.h"
#include "ScrollBar.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TMenuHelp.h"

namespace {

constexpr uint32_t SKILL_MOUSE_LEFT = 1;
constexpr const char* SKILL_SCRIPTS[TSkillList::HEROINES] = {"skill_list_hinata", "skill_list_kaede", "skill_list_ena",
                                                             "skill_list_miyu"};
constexpr const char* SKILL_TITLES[TSkillList::CATEGORIES] = {"skill_list_main", "skill_list_second", "skill_list_sub"};
constexpr const char* SKILL_ICONS[TSkillList::HEROINES * TSkillList::CATEGORIES] = {
    "skill_icon_00", "skill_icon_01", "skill_icon_02", "skill_icon_03", "skill_icon_04", "skill_icon_05",
    "skill_icon_06", "skill_icon_07", "skill_icon_08", "skill_icon_09", "skill_icon_10", "skill_icon_11"};

int32_t SkillHash(const char* name) {
    return int32_t(vor::CalcNameHash(name));
}

void SkillCursorSound() {
    PlaySystemSe("008_sys_cursor", 1.0f);
}

}  // namespace

TSkillList::CRangeSelector::CRangeSelector(int32_t count) : vor::RangeSelector(0, 1, count, MODE_WRAP, 1, VISIBLE_ROWS) {}

// Gives pad moves the same sound that clicks and the wheel play for themselves.
void TSkillList::CRangeSelector::OnMove(int32_t, int32_t) {
    SkillCursorSound();
}

const char* TSkillList::ScriptName(int32_t heroine) {
    return SKILL_SCRIPTS[heroine >= 0 && heroine < HEROINES ? heroine : 0];
}

const char* TSkillList::IconTexture(int32_t heroine, int32_t category) {
    if (heroine < 0 || heroine >= HEROINES || category < 0 || category >= CATEGORIES) return nullptr;
    // Heroine 2 with category 1 gives 2 * 3 + 1 = 7, so "skill_icon_07".
    return SKILL_ICONS[heroine * CATEGORIES + category];
}

// An unknown heroine becomes 0, which keeps m_heroine a valid index into HELP_BASE later.
TSkillList::TSkillList(int32_t heroine) : m_heroine(heroine >= 0 && heroine < HEROINES ? heroine : 0) {
    m_counts[0] = VariableHandle("$skill_main").Get();
}

TSkillList::~TSkillList() {
    // Frees only the array of pointers; the parts they point to are not deleted here.
    delete[] m_rows;
}

int32_t TSkillList::Init() {
    m_layout.Start(this, MENU_SCRIPT_FOLDER, ScriptName(m_heroine));
    m_help = static_cast<TMenuHelp*>(AddChild(new TMenuHelp));
    // Clears what an earlier list may have left in this script variable: -1 is neither shown (0)
    // nor closing (1), so no input is taken until it becomes 0.
    m_out.Set(-1);
    return vor::TASK_RUNNING;
}

int32_t TSkillList::OnEvent(vor::TaskEventCode code) {
    // Update only asks whether this is 0 or more; -1 means that the layout has not ended.
    if (code == 0) m_closeCode = 2;
    return GetState();
}

void TSkillList::RequestClose() {
    m_closeRequested = true;
    m_out.Set(1);
    if (m_help != nullptr) {
        // Dropping the pointer along with the panel is what stops Input and UpdateHelp, as both
        // return on null. It also makes a second close request harmless to the panel.
        m_help->SetState(vor::TASK_FINISHED);
        m_help = nullptr;
    }
}

// Returns false while a part is missing, and Update tries again next frame. The row array and the
// cursor part are replaced only after the whole search has succeeded.
bool TSkillList::SetUp() {
    if (m_layout.Part("skill_list_icon") == nullptr) return false;
    VariableHandle counts("$skill_main");
    int32_t total = 0;
    for (int32_t c = 0; c < CATEGORIES; ++c, counts.Advance(1)) {
        const int32_t count = counts.Get();
        // The limit of 999 keeps the help key in UpdateHelp unique, since that key gives each
        // category a block of 1000.
        m_counts[c] = count < 0 ? 0 : count > 999 ? 999 : count;
        total += m_counts[c];
    }
    CgParams* cursor = m_layout.Part("combo_cursor");
    if (cursor == nullptr) return false;
    // Every row part is needed: a list with a gap would show a wrong row.
    CgParams** rows = new CgParams*[size_t(total > 0 ? total : 1)];
    for (int32_t i = 0; i < total; ++i) {
        char name[32];
        // Names count from 1 across all categories: with counts 10, 5 and 8 the second category
        // starts at "combo_11" and the last row is "combo_23".
        std::snprintf(name, sizeof(name), "combo_%d", i + 1);
        rows[i] = m_layout.Part(name);
        if (rows[i] == nullptr) {
            delete[] rows;
            return false;
        }
    }
    delete[] m_rows;
    m_rows = rows;
    m_rowCount = total;
    m_cursorPart = cursor;
    ShowCategory(0);
    return true;
}

// The category must be 0 to 2, as it indexes the titles and the counts; callers wrap it with a
// modulo. The cursor and the window go back to the top.
void TSkillList::ShowCategory(int32_t category) {
    m_category = category;
    if (TAvsImage* image = GetImage()) {
        image->ChangePartTexture(SkillHash("skill_list_icon"), IconTexture(m_heroine, category));
        image->ChangePartTexture(SkillHash("skill_list_main"), SKILL_TITLES[category]);
    }
    m_cursor = 0;
    m_top = 0;
    m_before = 0;
    // With counts 10, 5 and 8, category 2 starts at row 15.
    for (int32_t c = 0; c < category; ++c) m_before += m_counts[c];
    m_count = m_counts[category];
    LayOutRows();
    PlaceCursor();
}

// Visits the rows of every category, not just the current one, so that rows left from the category
// shown before are hidden too.
void TSkillList::LayOutRows() {
    const int32_t first = m_before + m_top;
    // For an empty category this is one less than first, so no row passes the test below.
    const int32_t last = m_before + m_count - 1;
    for (int32_t i = 0; i < m_rowCount; ++i) {
        CgParams* row = m_rows[i];
        // With m_before 10 and m_top 2, first is 12; row 14 then takes slot 2 and y -46.
        const int32_t slot = i - first;
        if (i >= first && i <= last && slot < VISIBLE_ROWS) {
            row->m_y = ROW_Y[slot];
            row->m_alpha = 1.0f;
        } else {
            row->m_alpha = 0.0f;
        }
    }
    UpdateScrollBar(m_top, m_count, VISIBLE_ROWS, TRACK_LENGTH, GetImage());
}

void TSkillList::PlaceCursor() {
    const int32_t slot = m_cursor - m_top;
    if (m_cursorPart != nullptr && slot >= 0 && slot < VISIBLE_ROWS) m_cursorPart->m_y = ROW_Y[slot];
}

// A click: true when it hit something of the list (the pad then rests).
bool TSkillList::Clicked() {
    if (!vor::GetMouse(0).IsPressed(SKILL_MOUSE_LEFT)) return false;
    const CgParams* ui = m_layout.Part("all_ui");
    if (ui == nullptr) return false;
    bool hit = false;
    const CgParams* keys[2] = {m_layout.Part("skill_list_key_l"), m_layout.Part("skill_list_key_r")};
    for (int32_t k = 0; k < 2; ++k) {
        const CgParams* key = keys[k];
        if (key == nullptr) continue;
        // Key positions are relative to "all_ui", so its offset is added before its scale is
        // applied.
        const float x = (key->m_x + ui->m_x) * ui->m_scaleX + 5.0f;
        const float y = (key->m_y + ui->m_y) * ui->m_scaleY + 5.0f;
        if (IsMouseInRectEx(x, y, 44.0f, 44.0f, false)) {
            // Adding 2 modulo 3 steps back one category, so 0 goes to 2. The return that follows
            // keeps the same click from being tested against the new category's rows.
            ShowCategory(k == 0 ? (m_category + 2) % CATEGORIES : (m_category + 1) % CATEGORIES);
            SkillCursorSound();
            return true;
        }
    }
    // The second bound leaves the empty slots of a short category without a click area.
    for (int32_t i = 0; i < VISIBLE_ROWS && m_top + i < m_count; ++i) {
        // The y term repeats ROW_Y: slot 2 gives 68 * 2 - 182 = -46.
        if (IsMouseInRectEx(218.0f * ui->m_scaleX, (68.0f * float(i) - 182.0f) * ui->m_scaleY, 660.0f, 45.0f, false)) {
            m_cursor = m_top + i;
            SkillCursorSound();
            hit = true;
        }
    }
    const CgParams* base = m_layout.Part("scroll_bar_base");
    const CgParams* up = m_layout.Part("scroll_bar_c");
    const CgParams* down = m_layout.Part("scroll_bar_a");
    if (base != nullptr) {
        if (up != nullptr &&
            IsMouseInRectEx((up->m_x + base->m_x) * ui->m_scaleX + 7.0f, (up->m_y + base->m_y) * ui->m_scaleY, 20.0f,
                            30.0f, false)) {
            // Counts as a hit even when the cursor is already at the end and cannot move, so the
            // pad and wheel still rest this frame.
            hit = true;
            if (m_cursor > 0) {
                --m_cursor;
                SkillCursorSound();
            }
        }
        if (down != nullptr &&
            IsMouseInRectEx((down->m_x + base->m_x) * ui->m_scaleX + 7.0f, (down->m_y + base->m_y) * ui->m_scaleY,
                            20.0f, 30.0f, false)) {
            hit = true;
            if (m_cursor < m_count - 1) {
                ++m_cursor;
                SkillCursorSound();
            }
        }
    }
    return hit;
}

void TSkillList::Input() {
    if (m_help == nullptr) return;
    const vor::Pad pad = vor::GetPad(0);
    if (pad.IsPressed(vor::PAD_LEFT)) {
        ShowCategory((m_category + 2) % CATEGORIES);
        SkillCursorSound();
        // ShowCategory has already laid out the rows and placed the cursor, so nothing below is
        // needed.
        return;
    }
    if (pad.IsPressed(vor::PAD_RIGHT)) {
        ShowCategory((m_category + 1) % CATEGORIES);
        SkillCursorSound();
        return;
    }
    const int32_t topBefore = m_top;
    if (!Clicked()) {
        const int32_t wheel = vor::GetMouse(0).GetWheel();
        // The wheel stops at both ends of the list.
        if (wheel < 0 && m_cursor < m_count - 1) {
            ++m_cursor;
            SkillCursorSound();
        } else if (wheel > 0 && m_cursor > 0) {
            --m_cursor;
            SkillCursorSound();
        }
        if (m_count > 0) {
            CRangeSelector selector(m_count);
            // The selector gets the window's top by pointer, so it can scroll the window as well
            // as move the cursor.
            m_cursor = selector.StepIndex(m_cursor, nullptr, &m_top);
        }
    }
    // A cursor moved by a click or the wheel past the window scrolls it.
    if (m_cursor < m_top) m_top = m_cursor;
    // Cursor 6 with top 0 gives top 1, which puts the cursor in the last of the six slots.
    if (m_cursor >= m_top + VISIBLE_ROWS) m_top = m_cursor - VISIBLE_ROWS + 1;
    if (m_top != topBefore) LayOutRows();
    PlaceCursor();
}

void TSkillList::UpdateHelp() {
    if (m_help == nullptr) return;
    // Category 1 with cursor 5 gives 1005. The stored key starts at -1, so the first call always
    // fills the panel.
    const int32_t key = m_category * 1000 + m_cursor;
    if (key == m_helpKey) return;
    // Help ids run on through a heroine's categories: heroine 1 with m_before 10 and cursor 3
    // gives 191 + 13 = 204.
    m_help->SetHelpId(HELP_BASE[m_heroine] + m_before + m_cursor, HELP_GROUP);
    m_help->Refresh();
    m_helpKey = key;
}

int32_t TSkillList::Update() {
    if (m_state == STATE_SETUP) {
        // A list asked to close before it was set up never shows; one whose
        // layout ended before its parts were found never could.
        if (m_layout.HasEnded()) m_layout.ReportEndedEarly();
        if (m_layout.HasEnded() || m_closeRequested) {
            if (vor::Task* parent = GetParent()) parent->PostEvent(0);
            return vor::TASK_FINISHED;
        }
        if (SetUp()) m_state = STATE_RUNNING;
        return vor::TASK_RUNNING;
    }
    if (m_closeCode >= 0 || m_layout.HasEnded()) {
        if (vor::Task* parent = GetParent()) parent->PostEvent(0);
        return vor::TASK_FINISHED;
    }
    if (m_out.Get() == 0) Input();
    UpdateHelp();
    return vor::TASK_RUNNING;
}

int32_t TSkillListControl::Update() {
    if (m_pending >= 0) {
        AddChild(new TSkillList(m_pending));
        m_pending = -1;
    }
    return vor::TASK_RUNNING;
}

// Only one request is kept, so a second call before the next update replaces the first. A negative
// heroine leaves nothing pending.
void TSkillListControl::Open(int32_t heroine) {
    Close();
    m_pending = heroine;
}

void TSkillListControl::Close() {
    for (vor::Task* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (auto* list = dynamic_cast<TSkillList*>(child)) list->RequestClose();
    }
}

bool TSkillListControl::HasList() const {
    for (vor::Task* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        // A finished child can still be in the chain, so its state is checked as well as its type.
        if (child->GetState() != vor::TASK_FINISHED && dynamic_cast<TSkillList*>(child) != nullptr) return true;
    }
    return false;
}

TSkillList* TSkillListControl::GetList() const {
    TSkillList* newest = nullptr;
    for (vor::Task* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        // The walk goes on after a match, so a later list wins over one still sliding out.
        if (auto* list = dynamic_cast<TSkillList*>(child); list != nullptr && child->GetState() != vor::TASK_FINISHED)
            newest = list;
    }
    return newest;
}

bool TSkillListControl::IsReady() const {
    return HasList() && VariableHandle("$req_skill_out").Get() == 0;
}
