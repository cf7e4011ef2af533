/*
 * Runs two menu windows, each a task that starts a layout and posts its close code to the parent
 * once that layout has ended. The list window shows a slice of the names from m_top on, while
 * m_chosen indexes the whole list, so the row on screen is m_chosen - m_top. Its Update first
 * waits for the layout's parts and then reads input. A decision sets m_decided and stops the input
 * until Resume; a cancel waits for the layout's end event. The profile window shows a single text
 * and waits for its end.
 */
#include "GalleryWindow.h"

#include "MenuCursor.h"
#include "MenuState.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TCursorMove.h"
#include "Text.h"
#include "TextSlotTable.h"

namespace {

// Indexed by row. Each name serves twice: as the text slot that FillRows writes and, hashed, as
// the layout's text part that BindParts looks up, so both must keep the same names and order.
constexpr const char* kRowNames[TGalleryWindow::ROWS] = {"score1", "score2", "score3", "score4",  "score5", "score6",
                                                         "score7", "score8", "score9", "score10", "rank1",  "rank2",
                                                         "rank3",  "rank4",  "rank5", "rank6"};
constexpr uint32_t GALLERY_MOUSE_LEFT = 1, GALLERY_MOUSE_RIGHT = 2;
constexpr float ROW_HIT_WIDTH = 400.0f, ROW_HIT_HEIGHT = 35.0f;
constexpr float ROW_PITCH = 33.0f;
constexpr int32_t CURSOR_MOVE_MS = 10;
constexpr int32_t CURSOR_OUT_X = 1000;

void PostToParent(vor::Task* task, vor::TaskEventCode code) {
    if (vor::Task* parent = task->GetParent()) parent->PostEvent(code);
}

}  // namespace

// Only the pointer to the names is kept, so the vector must outlive the window. firstEntry is
// stored unchecked here; Init refuses a bad one.
TGalleryWindow::TGalleryWindow(const std::vector<const char*>* names, int32_t firstEntry,
                               vor::TaskEventCode closeCode, int32_t column)
    : m_names(names), m_closeCode(closeCode), m_firstEntry(firstEntry) {
    m_top = 0;
    m_chosen = firstEntry;
    m_decided = 0;
    m_cursor = static_cast<TCursorMove*>(AddChild(new TCursorMove));
    VariableHandle("$column").Set(column);
}

TGalleryWindow::~TGalleryWindow() {
    // The names go with the gallery's lists; no row keeps pointing at them.
    for (const char* row : kRowNames) TextSlotTable::SetText(row, nullptr);
}

int32_t TGalleryWindow::Init() {
    // With nothing to show, the parent gets the same close code as after a normal close, so it
    // needs no separate case for an empty list or a first entry out of range.
    if (m_names == nullptr || m_names->empty() || m_firstEntry < 0 || m_firstEntry >= Count()) {
        PostToParent(this, m_closeCode);
        return vor::TASK_FINISHED;
    }
    FillRows();
    m_select.Set(-1);
    m_layout.Start(this, MENU_SCRIPT_FOLDER, "gallery_window");
    if (m_cursor != nullptr) m_cursor->SetPart(m_layout.GetImage(), "cursor_base");
    return vor::TASK_RUNNING;
}

int32_t TGalleryWindow::Update() {
    switch (m_state) {
        case STATE_BIND:
            // Tried again on each update until every part is found, so HandleInput can rely on the
            // row and thumb pointers.
            if (BindParts()) m_state = STATE_INPUT;
            break;
        case STATE_INPUT:
            HandleInput();
            break;
        case STATE_CLOSED:
            PostToParent(this, m_closeCode);
            return vor::TASK_FINISHED;
        default:
            break;
    }
    return vor::TASK_RUNNING;
}

int32_t TGalleryWindow::OnEvent(vor::TaskEventCode code) {
    // Ends the window from whatever state it is in; the close code goes out with the next Update,
    // not from here.
    if (code == 0) m_state = STATE_CLOSED;
    return vor::TASK_RUNNING;
}

void TGalleryWindow::Resume() {
    m_decided = 0;
    m_select.Set(-1);
}

void TGalleryWindow::FillRows() {
    // Static because the text slots keep pointing at the string after this call. Rows past the
    // last entry get it too, which clears what they showed before scrolling.
    static const char kEmpty[] = "";
    for (int32_t row = 0; row < ROWS; ++row) {
        const int32_t entry = m_top + row;
        const char* text = entry < Count() ? (*m_names)[size_t(entry)] : nullptr;
        TextSlotTable::SetText(kRowNames[row], text != nullptr ? text : kEmpty);
    }
}

bool TGalleryWindow::BindParts() {
    TAvsImage* image = m_layout.GetImage();
    if (image == nullptr) return false;
    for (int32_t row = 0; row < ROWS; ++row) {
        m_rowParams[row] = nullptr;
        m_rowTexts[row] = image->FindTextPart(int32_t(vor::CalcNameHash(kRowNames[row])), &m_rowParams[row]);
        if (m_rowParams[row] == nullptr) return false;
    }
    m_thumbMiddle = m_layout.Part("scroll_bar_red_m");
    m_thumbTop = m_layout.Part("scroll_bar_red_u");
    m_thumbBottomPart = m_layout.Part("scroll_bar_red_d");
    if (m_thumbMiddle == nullptr || m_thumbTop == nullptr || m_thumbBottomPart == nullptr) return false;
    const int32_t count = Count();
    m_thumbTop->m_y = TRACK_TOP;
    if (count <= ROWS) {
        m_thumbMiddle->m_scaleY = TRACK_SCALE;
        m_thumbMiddle->m_y = -1.0f;
        m_thumbBottomPart->m_y = TRACK_BOTTOM;
        m_thumbScale = TRACK_SCALE;
        m_thumbBottom = TRACK_BOTTOM;
        return true;
    }
    // The thumb's share of the track is the share of entries on screen: with 16 rows and 32
    // entries, h is half of TRACK_SCALE. The positions below put the thumb at the top of its
    // travel; for h = 10 the middle lies at -160 and the bottom piece at -76.
    const float h = float(ROWS) / float(count) * TRACK_SCALE;
    m_thumbMiddle->m_scaleY = h;
    m_thumbMiddle->m_y = 8.0f * h - 240.0f;
    m_thumbBottomPart->m_y = 16.0f * h - 236.0f;
    m_thumbScale = h;
    // Kept as the bottom piece's position for m_top = 0, the starting point from which
    // PlaceScrollThumb interpolates.
    m_thumbBottom = m_thumbBottomPart->m_y;
    PlaceScrollThumb();
    return true;
}

void TGalleryWindow::PlaceScrollThumb() {
    const int32_t travel = Count() - ROWS;
    // A list that fits on the screen has no travel, and the division below would be by zero.
    if (travel <= 0 || m_thumbMiddle == nullptr) return;
    // Runs from m_thumbBottom at m_top = 0 to TRACK_BOTTOM at the last page. With 20 entries and
    // 16 rows the travel is 4, so m_top = 1 puts it a quarter of the way down. The middle and top
    // pieces are then stacked upwards from it, using half the scaled middle, 8 * m_thumbScale, and
    // 4 for the end piece.
    const float bottom = TRACK_BOTTOM - (1.0f - float(m_top) / float(travel)) * (TRACK_BOTTOM - m_thumbBottom);
    m_thumbBottomPart->m_y = bottom;
    m_thumbMiddle->m_y = bottom - 4.0f - 8.0f * m_thumbScale;
    m_thumbTop->m_y = m_thumbMiddle->m_y - 8.0f * m_thumbScale - 4.0f;
}

void TGalleryWindow::HighlightRow() {
    for (int32_t row = 0; row < ROWS; ++row) {
        CgParams* params = m_rowParams[row];
        if (params == nullptr) continue;
        const bool chosen = row == m_chosen - m_top;
        params->m_red = 1.0f;
        params->m_green = 1.0f;
        // Without blue the chosen row turns yellow; the others are set back to white, so the row
        // chosen before needs no tracking.
        params->m_blue = chosen ? 0.0f : 1.0f;
    }
}

void TGalleryWindow::PlaceCursor() {
    const int32_t row = m_chosen - m_top;
    CText* text = row >= 0 && row < ROWS ? m_rowTexts[row] : nullptr;
    const float width = text != nullptr ? CText::GetWidth(text) : 0.0f;
    const CgParams* base = m_layout.Part("window_base");
    const float windowX = base != nullptr ? base->m_x : 0.0f;
    // Half the text's width is taken off, so a longer name pushes the cursor further left. With
    // the window at 0 and a width of 0.25 this gives -300 - 160 + 260 = -200. Row 2 gives 2 * 33 -
    // 278 = -212 for the height.
    m_cursorX.Set(int32_t(windowX - 300.0f) - int32_t(width * 1280.0f * 0.5f) + 260);
    m_cursorY.Set(row * int32_t(ROW_PITCH) - 278);
    m_cursorTime.Set(CURSOR_MOVE_MS);
}

// Stops at both ends without wrapping and without a sound. m_top stays as it is; the ListCursor
// step in HandleInput gets the new choice and can scroll to it.
void TGalleryWindow::StepChoice(int32_t delta) {
    const int32_t next = m_chosen + delta;
    if (next < 0 || next >= Count()) return;
    m_chosen = next;
    PlaySystemSe("008_sys_cursor", 1.0f);
}

void TGalleryWindow::HandleInput() {
    if (m_decided != 0) return;
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    bool cancel = false;
    bool hit = false;
    if (mouse.IsPressed(GALLERY_MOUSE_RIGHT)) {
        // The flag lets only the first right click cancel; while it is set, further ones are
        // ignored.
        if (m_backFlag.Get() == 0) {
            m_backFlag.Set(1);
            cancel = true;
        }
    } else if (mouse.IsPressed(GALLERY_MOUSE_LEFT)) {
        const CgParams* base = m_layout.Part("window_base");
        const float bx = base != nullptr ? base->m_x : 0.0f;
        const float by = base != nullptr ? base->m_y : 0.0f;
        // Part positions are relative to window_base, hence bx and by. The loop does not stop at a
        // hit, so where two rectangles overlap the lower row wins.
        for (int32_t row = 0; row < ROWS; ++row) {
            const CgParams* params = m_rowParams[row];
            // A row below the last entry has nothing to choose.
            if (params == nullptr || m_top + row >= Count()) continue;
            if (IsMouseInRect(params->m_x + bx, params->m_y + by, ROW_HIT_WIDTH, ROW_HIT_HEIGHT)) {
                m_chosen = m_top + row;
                HighlightRow();
                hit = true;
            }
        }
        if (const CgParams* up = m_layout.Part("scroll_bar_c"); up != nullptr) {
            if (IsMouseInRect(up->m_x + bx + 6.0f, up->m_y + by, 20.0, 35.0)) StepChoice(-1);
        }
        if (const CgParams* down = m_layout.Part("scroll_bar_a"); down != nullptr) {
            if (IsMouseInRect(down->m_x + bx + 6.0f, down->m_y + by, 20.0, 30.0)) StepChoice(1);
        }
    } else if (const int32_t wheel = mouse.GetWheel(); wheel != 0) {
        StepChoice(wheel < 0 ? 1 : -1);
    }

    // Tested before the cancel, so a decision wins when both arrive in one frame. The cursor is
    // still placed below, which moves it to a clicked row.
    if (pad.IsPressed(vor::PAD_CROSS) || hit) {
        m_select.Set(-2);
        m_decided = 1;
    } else if (pad.IsPressed(vor::PAD_CIRCLE) || cancel) {
        // The cursor slides out; the layout ends and closes the window.
        m_cursorX.Set(CURSOR_OUT_X);
        m_cursorTime.Set(CURSOR_MOVE_MS);
        m_state = STATE_CLOSING;
        // Returns before PlaceCursor, which would overwrite the slide-out position.
        return;
    } else {
        const int32_t oldTop = m_top;
        // Step can change m_top through the pointer, so the old value is kept to refill the rows
        // only after a real scroll. A StepChoice made above is already in m_chosen and does not
        // sound a second time here.
        const int32_t chosen = vor::ListCursor(0, Count(), ROWS).Step(m_chosen, &m_top);
        if (chosen != m_chosen) {
            m_chosen = chosen;
            PlaySystemSe("008_sys_cursor", 1.0f);
        }
        if (m_top != oldTop) {
            FillRows();
            PlaceScrollThumb();
        }
        HighlightRow();
    }
    PlaceCursor();
}

// The text is not copied here, so it must stay valid until the destructor clears the slot.
TProfileWindow::TProfileWindow(const char* text, vor::TaskEventCode closeCode) : m_text(text), m_closeCode(closeCode) {
    m_top = 0;
    m_chosen = 0;
    m_decided = 0;
}

TProfileWindow::~TProfileWindow() { TextSlotTable::SetText("rank7", nullptr); }

int32_t TProfileWindow::Init() {
    // This slot is not among kRowNames, so the list window's rows and the profile text do not
    // overwrite each other.
    TextSlotTable::SetText("rank7", m_text);
    AddChild(new TAvsRun(MENU_SCRIPT_FOLDER, "profile_window", nullptr));
    return vor::TASK_RUNNING;
}

int32_t TProfileWindow::Update() {
    // m_ended is set by event 0, and the parent is told on the next Update, just before the task
    // finishes.
    if (m_ended == 0) return vor::TASK_RUNNING;
    PostToParent(this, m_closeCode);
    return vor::TASK_FINISHED;
}

int32_t TProfileWindow::OnEvent(vor::TaskEventCode code) {
    if (code == 0) m_ended = 1;
    return vor::TASK_RUNNING;
}
