/*
 * Runs a scrolling pick list as a task. The constructor fills the name slots and sets "$menu",
 * Init starts the layout, and Update then turns pad and mouse input into a cursor and a first
 * visible row, from which the names, "$line" and the scroll bar are refreshed. Picking or
 * cancelling sets "$menu" to 0 and returns TASK_WAITING; the task finishes in OnEvent. The cursor
 * counts over the whole list, while "$line" is its place within the visible page.
 */
#include "TItemList.h"

#include <algorithm>

#include "ItemData.h"
#include "MenuCursor.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "ScriptListeners.h"
#include "ScreenLayout.h"
#include "ScrollBar.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TextBank.h"
#include "TextSlotTable.h"

namespace {

constexpr const char* kItemListFolder = "make_data/AvsScript/Q5/menu";
constexpr uint32_t kItemListLeft = 1, kItemListRight = 2;
constexpr float kItemListTrack = 160.0f;
const char kItemListEmpty[] = "";

}  // namespace

struct TItemList::State {
    TItemList* m_owner = nullptr;
    // Borrowed from the caller; null counts as no rows.
    const std::vector<const ItemRecord*>* m_items = nullptr;
    ScreenLayout m_layout;
    VariableHandle m_line{"$line"};
    int32_t m_cursor = 0;
    int32_t m_firstVisible = 0;
    int32_t m_kind = 0;
    int32_t m_phase = 0;  // 0 first update, 1 running
};

TItemList::TItemList(const std::vector<const ItemRecord*>* items, int32_t /*currentId*/, int32_t kind)
    : m_state(std::make_unique<State>()) {
    m_state->m_owner = this;
    m_state->m_items = items;
    m_state->m_kind = kind;
    FillNames();
    VariableHandle("$menu").Set(GetRowCount());
    m_state->m_line.Set(0);
}

TItemList::~TItemList() {
    TAvsRun::UnloadAsset("item_list");
}

int32_t TItemList::Init() {
    m_state->m_layout.Start(this, kItemListFolder, "item_list");
    return vor::TASK_RUNNING;
}

int32_t TItemList::GetCursor() const { return m_state->m_cursor; }
int32_t TItemList::GetFirstVisible() const { return m_state->m_firstVisible; }
int32_t TItemList::GetRowCount() const {
    return m_state->m_items != nullptr ? int32_t(m_state->m_items->size()) : 0;
}
bool TItemList::IsRunning() const { return m_state->m_phase == 1; }
TAvsImage* TItemList::GetImage() const { return m_state->m_layout.GetImage(); }

// Turns a list row into the catalogue index the parent is told; -1 for a row outside the list, as
// row 0 is when the list is empty.
int32_t TItemList::RowIndex(int32_t row) const {
    if (row < 0 || row >= GetRowCount()) return -1;
    return CItemRef((*m_state->m_items)[size_t(row)]).GetIndex();
}

void TItemList::FillNames() {
    TextSlotHandle slot("item_1");
    // Visible rows past the end of the list get an empty text, so a short list leaves no old names
    // behind.
    for (int32_t i = 0; i < VISIBLE_ROWS && slot; ++i, slot.Next()) {
        const int32_t row = m_state->m_firstVisible + i;
        const char* text = nullptr;
        if (row < GetRowCount()) {
            const int32_t id = CItemRef((*m_state->m_items)[size_t(row)]).GetId();
            text = m_state->m_kind == KIND_RINGS ? GetBankText(8, id - 1) : GetBankText(7, id);
        }
        slot.SetText(text != nullptr ? text : kItemListEmpty);
    }
}

int32_t TItemList::Pick() {
    if (vor::Task* parent = GetParent()) parent->PostEvent(RowIndex(m_state->m_cursor));
    PlaySystemSe("002_sys_decision1", 1.0f);
    VariableHandle("$menu").Set(0);
    return vor::TASK_WAITING;
}

// A mouse step: one row up or down, silent at either end.
void TItemList::MoveBy(int32_t delta) {
    // The inner max keeps the clamp range valid for an empty list, where the last row would be -1
    // and lie below the lower bound of 0. The page is not scrolled here; Update does that later in
    // the same frame.
    const int32_t to = std::clamp(m_state->m_cursor + delta, 0, std::max(GetRowCount() - 1, 0));
    if (to == m_state->m_cursor) return;
    m_state->m_cursor = to;
    PlaySystemSe("008_sys_cursor", 1.0f);
}

int32_t TItemList::Update() {
    State& s = *m_state;
    // The first update only changes the phase, so input is not read until the second.
    if (s.m_phase == 0) {
        s.m_phase = 1;
        return vor::TASK_RUNNING;
    }
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    TAvsImage* image = GetImage();
    const int32_t count = GetRowCount();
    if (pad.IsPressed(vor::PAD_CROSS | vor::PAD_CIRCLE)) {
        // Tested before the cancel, so pressing both buttons in one frame picks.
        if (pad.IsPressed(vor::PAD_CROSS)) return Pick();
        PlaySystemSe("006_sys_cancel", 1.0f);
        VariableHandle("$menu").Set(0);
        return vor::TASK_WAITING;
    }
    auto part = [this](const char* name) { return m_state->m_layout.Part(name); };
    if (mouse.IsPressed(kItemListLeft)) {
        if (const CgParams* window = part("window_base")) {
            int32_t hit = -1;
            const char* const plates[VISIBLE_ROWS] = {"plate1", "plate2", "plate3", "plate4", "plate5"};
            for (int32_t i = 0; i < VISIBLE_ROWS && i < count; ++i) {
                const CgParams* plate = part(plates[i]);
                if (plate == nullptr) continue;
                // Plate positions are relative to the window part, so the two are added; the
                // offsets place the centre of the 412 x 42 hit area.
                if (IsMouseInRectEx(window->m_x + plate->m_x + 5.0f, window->m_y + plate->m_y + 4.0f, 412.0f, 42.0f,
                                    false))
                    hit = i;
            }
            if (hit >= 0) {
                // With first visible row 3, a click on the third plate (hit = 2) selects row 5.
                s.m_cursor = s.m_firstVisible + hit;
                // Pick returns from Update at once, so the line and the scroll bar are brought up
                // to date here rather than by the code at the end.
                s.m_line.Set(hit);
                UpdateScrollBar(s.m_firstVisible, count, VISIBLE_ROWS, kItemListTrack, image);
                return Pick();
            }
            if (const CgParams* bar = part("scroll_bar_base")) {
                // The buttons are nested one level deeper than the plates: window, bar and button
                // positions add up.
                auto button = [&](const char* name) {
                    const CgParams* p = part(name);
                    return p != nullptr && IsMouseInRect(window->m_x + p->m_x + bar->m_x + 2.0f,
                                                         window->m_y + p->m_y + bar->m_y, 20.0, 30.0);
                };
                if (button("scroll_bar_c")) MoveBy(-1);
                if (button("scroll_bar_a")) MoveBy(1);
            }
        }
    } else if (mouse.IsPressed(kItemListRight)) {
        PlaySystemSe("006_sys_cancel", 1.0f);
        VariableHandle("$menu").Set(0);
        return vor::TASK_WAITING;
    } else if (mouse.GetWheel() <= -1) {
        // One row per frame, however far the wheel has turned.
        MoveBy(1);
    } else if (mouse.GetWheel() >= 1) {
        MoveBy(-1);
    }

    const int32_t firstBefore = s.m_firstVisible;
    // Taken after the mouse steps, which play their own sound, so only a change made by Step
    // sounds below.
    const int32_t cursorBefore = s.m_cursor;
    if (count > 0) {
        // Mouse steps may have left the page: the cursor's step scrolls it back.
        s.m_cursor = vor::ListCursor(0, count, VISIBLE_ROWS).Step(s.m_cursor, &s.m_firstVisible);
        if (s.m_cursor != cursorBefore) PlaySystemSe("008_sys_cursor", 1.0f);
    }
    s.m_line.Set(s.m_cursor - s.m_firstVisible);
    // The names depend on the first visible row and not on the cursor, so they are refilled only
    // after a scroll.
    if (s.m_firstVisible != firstBefore) FillNames();
    UpdateScrollBar(s.m_firstVisible, count, VISIBLE_ROWS, kItemListTrack, image);
    // Catalogue index 3 is posted as 259, which sets a preview apart from the plain index that
    // Pick posts.
    if (vor::Task* parent = GetParent()) parent->PostEvent(RowIndex(s.m_cursor) + PREVIEW_OFFSET);
    return vor::TASK_RUNNING;
}

// Any event ends the list, whatever its code.
int32_t TItemList::OnEvent(vor::TaskEventCode /*code*/) {
    if (vor::Task* parent = GetParent()) parent->PostEvent(CLOSED);
    return vor::TASK_FINISHED;
}
