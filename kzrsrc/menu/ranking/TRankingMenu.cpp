/*
 * Runs the ranking screen on two step variables: one picks the work of the next Update, the other
 * picks how OnEvent takes the next event. A step that needs rows starts a download child, names
 * the step that will read them and waits until the child's result arrives. The path runs from part
 * lookup through board choice, own entry and page filling to the view; a page turn returns to page
 * filling, a difficulty change to board choice. The script variable $ranking_state is shared with
 * the layout: 0 while choosing a board, 1 while loading, 2 once a page is shown.
 */
#include "TRankingMenu.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "CGlyphText.h"
#include "MenuState.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "RankingTasks.h"
#include "ScreenLayout.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TextSlotTable.h"
#include "win32/Win32System.h"

namespace {

constexpr uint32_t RANKING_MOUSE_LEFT = 1, RANKING_MOUSE_RIGHT = 2;
constexpr int32_t RANKING_LANGUAGE_ENGLISH = 1033, RANKING_LANGUAGE_JAPANESE = 1041;

// Each name is formatted on first use and kept in the static table, where a zero first byte marks
// one not yet written. Board 5 gives "ranking_mission_05a". The index is not checked here, so
// callers must keep it within 0 to BOARDS - 1.
const char* BoardPartName(int32_t board) {
    static char names[RankingView::BOARDS][24];
    if (names[board][0] == 0) {
        if (board == 0) {
            std::snprintf(names[0], sizeof(names[0]), "ranking_story_a");
        } else {
            std::snprintf(names[board], sizeof(names[board]), "ranking_mission_%02da", board);
        }
    }
    return names[board];
}

// The 33 text slots from "score1": eleven scores, eleven ranks, eleven names.
void BindRankingTexts(char (*scores)[16], char (*ranks)[8], char (*names)[RANKING_NAME_SIZE], bool empty) {
    // The slots run column by column, so the row loop must be the inner one: slots 1 to 11 are
    // scores, 12 to 22 ranks, 23 to 33 names.
    TextSlotHandle slot("score1");
    for (int32_t column = 0; column < 3; ++column) {
        for (int32_t row = 0; row < RankingView::ROWS; ++row, slot.Next()) {
            if (empty) {
                slot.SetText("");
                continue;
            }
            slot.SetText(column == 0 ? scores[row] : column == 1 ? ranks[row] : names[row]);
        }
    }
}

}  // namespace

RankingView::RankingView(TRankingMenu* owner) : m_owner(owner) {
    // The script variable may hold a value outside 1 to 3. It is clamped and written back, so the
    // script and the downloads use the same difficulty: 0 becomes 1 and 7 becomes 3.
    const int32_t difficulty = m_difficulty.Get();
    m_difficulty.Set(difficulty < 1 ? 1 : difficulty > 3 ? 3 : difficulty);
    m_state.Set(0);
    // The slots are bound once, here; later steps only write into the buffers. The buffers must
    // therefore stay in place until the destructor rebinds the slots.
    BindRankingTexts(m_scoreTexts, m_rankTexts, m_nameTexts, false);
    const int32_t language = platform::win32::GetUserDefaultUILanguage();
    const bool created = vor::zodiv::CGlyphText::Create() == 0;
    // Glyph names need both a renderer that was created and a language other than the two listed;
    // otherwise names stay in the text slots.
    m_glyphNames = created && language != RANKING_LANGUAGE_ENGLISH && language != RANKING_LANGUAGE_JAPANESE ? 1 : 0;
}

RankingView::~RankingView() {
    // Moves the slots off the member buffers before those buffers go away with the view.
    BindRankingTexts(m_scoreTexts, m_rankTexts, m_nameTexts, true);
    ResetRankingTables();
    vor::zodiv::CGlyphText::Destroy();
}

CgParams* RankingView::Part(const char* name) const {
    return FindLayoutPart(m_image, name);
}

// Runs one step per call. While a download is pending m_update already names the step that will
// read its rows, and TASK_WAITING holds that step back until OnEvent has changed m_event.
int32_t RankingView::Update() {
    switch (m_update) {
        case Step::FindParts:
            // Repeated on each update until the page parts can be found; no later step runs before
            // that.
            if (FindParts()) {
                m_update = Step::BoardChoice;
                m_event = Step::Leave;
            }
            return vor::TASK_RUNNING;
        case Step::BoardChoice:
            BoardChoice();
            break;
        case Step::OwnEntry:
            OwnEntry();
            break;
        case Step::FillPage:
            FillPage();
            break;
        case Step::BoardView:
            BoardView();
            break;
        default:
            break;
    }
    // A step that started a download waits for its result.
    return m_event == Step::DownloadResult ? vor::TASK_WAITING : vor::TASK_RUNNING;
}

int32_t RankingView::OnEvent(vor::TaskEventCode code) {
    switch (m_event) {
        case Step::DownloadResult:
            if (code < 0) {
                // A player without an entry still reads the first page of a
                // board that has entries.
                const int32_t board = GetRankingBoardIndex(m_difficulty.Get(), m_board.Get());
                // m_update tells which request failed: OwnEntry is pending only after the first
                // download of a board. A failed page download goes back to the board list.
                if (m_update == Step::OwnEntry && GetRankingBoardTotal(board) > 0) {
                    m_event = Step::Ignore;
                    return vor::TASK_RUNNING;
                }
                BackToBoards();
                return vor::TASK_RUNNING;
            }
            // The next update step reads the rows.
            m_event = Step::Ignore;
            return vor::TASK_RUNNING;
        case Step::Leave:
            if (vor::Task* parent = m_owner->GetParent()) parent->PostEvent(0);
            return vor::TASK_FINISHED;
        default:
            return vor::TASK_RUNNING;
    }
}

// Only the eight page parts are required, because ShowDigit and ShowPageArrows use them without a
// null check. The other parts may be missing and are tested where they are used.
bool RankingView::FindParts() {
    for (int32_t i = 0; i < 8; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "page%d", i);
        m_pages[i] = Part(name);
        if (m_pages[i] == nullptr) return false;
    }
    m_difficultyPart = Part("difficulty");
    m_l2on = Part("L2on");
    m_l2off = Part("L2off");
    m_r2on = Part("R2on");
    m_r2off = Part("R2off");
    return true;
}

// Setting the event step to Leave matters here: in the board list the next event ends the screen
// instead of being read as a download result.
void RankingView::BackToBoards() {
    m_state.Set(0);
    m_update = Step::BoardChoice;
    m_event = Step::Leave;
}

// Callers set m_update themselves to the step that reads the result. The board and difficulty are
// taken from the script variables at the moment of the call.
void RankingView::StartDownload(int32_t firstRank) {
    m_owner->AddChild(new TRankingDownload(m_board.Get(), m_difficulty.Get(), firstRank));
    m_event = Step::DownloadResult;
}

void RankingView::BoardChoice() {
    const vor::Mouse mouse = vor::GetMouse(0);
    if (mouse.IsPressed(RANKING_MOUSE_LEFT)) {
        // The script scrolls the list: its top is taken wide so that a top
        // near int32's end gives no rows rather than an overflow.
        const int32_t first = m_listTop.Get();
        const int64_t end = int64_t(first) + VISIBLE_BOARDS;
        // Tests only the boards in view. With the list top at 20 the loop covers 20 to 25, since
        // BOARDS ends it before the eleven visible places are used up. The script gets the place
        // in the view counted from 1, so board 22 is sent as 3.
        for (int32_t i = first; i < end && i < BOARDS; ++i) {
            const CgParams* board = i >= 0 ? Part(BoardPartName(i)) : nullptr;
            if (board != nullptr && IsMouseInRect(board->m_x + 5.0f, board->m_y + 5.0f, 240.0, 45.0))
                m_mouseL.Set(i - first + 1);
        }
        const CgParams* up = Part("common_cursor_up_b");
        const CgParams* down = Part("common_cursor_down_b");
        if (up != nullptr && IsMouseInRect(up->m_x + 5.0f, up->m_y + 5.0f, 40.0, 40.0)) m_wheel.Set(1);
        if (down != nullptr && IsMouseInRect(down->m_x + 5.0f, down->m_y + 5.0f, 40.0, 40.0)) m_wheel.Set(2);
    } else if (const int32_t wheel = mouse.GetWheel(); wheel != 0) {
        m_wheel.Set(wheel > 0 ? 1 : 2);
    } else if (mouse.IsPressed(RANKING_MOUSE_RIGHT)) {
        m_mouseR.Set(1);
    } else {
        m_wheel.Set(0);
    }
    // State 1 is the signal to load: the script sets it for a chosen board and ChangeDifficulty
    // sets it for a new difficulty, so both take the same path. First rank 0 marks the request
    // whose result OwnEntry reads; page requests start at 1 or above.
    if (m_state.Get() == 1) {
        ShowDifficulty();
        StartDownload(0);
        m_update = Step::OwnEntry;
    }
}

// Row RANKING_PAGE_ROWS, the last, is the player's own. snprintf cuts each text to its buffer, so
// a rank keeps at most 7 characters and a name always ends in a zero.
void RankingView::FillRow(int32_t row, const RankingEntry& entry) {
    std::snprintf(m_scoreTexts[row], sizeof(m_scoreTexts[row]), "%d", entry.m_score);
    std::snprintf(m_rankTexts[row], sizeof(m_rankTexts[row]), "%d", int32_t(entry.m_rank));
    std::snprintf(m_nameTexts[row], sizeof(m_nameTexts[row]), "%s", entry.m_name);
    for (int32_t i = 1; i <= RANKING_PAGE_ROWS; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "name%d", i);
        if (CgParams* part = Part(name)) {
            part->m_scaleX = 1.0f;
            part->m_scaleY = 0.25f;
        }
    }
}

void RankingView::EmptyRow(int32_t row) {
    m_scoreTexts[row][0] = 0;
    m_rankTexts[row][0] = 0;
    m_nameTexts[row][0] = 0;
}

// Reads the result of the first download, then requests the page around the player's rank. Without
// an entry the own row shows dashes and rank 0 leads to the first page.
void RankingView::OwnEntry() {
    if (GetMyRankingRow(&m_ownEntry)) {
        FillRow(RANKING_PAGE_ROWS, m_ownEntry);
        std::snprintf(m_ownName, sizeof(m_ownName), "%s", m_ownEntry.m_name);
    } else {
        std::strcpy(m_scoreTexts[RANKING_PAGE_ROWS], "-");
        std::strcpy(m_rankTexts[RANKING_PAGE_ROWS], "-");
        m_nameTexts[RANKING_PAGE_ROWS][0] = 0;
        m_ownName[0] = 0;
        m_ownEntry.m_rank = 0;
    }
    // The page that holds the player; the first without an entry.
    const int32_t top = (int32_t(m_ownEntry.m_rank) - 1) / 10 * 10 + 1;
    m_pageTop = top < 1 ? 1 : top;
    StartDownload(m_pageTop);
    ShowPageArrows();
    m_update = Step::FillPage;
}

void RankingView::FillPage() {
    // A last page may hold fewer than ten rows; the rest are emptied so that no text of the page
    // before stays on screen.
    for (int32_t i = 0; i < RANKING_PAGE_ROWS; ++i) {
        if (GetRankingRow(i, &m_entries[i])) {
            FillRow(i, m_entries[i]);
        } else {
            EmptyRow(i);
        }
    }
    // Restarts the delay and the once-per-page mark, so BoardView places the glyph names again for
    // this page.
    m_glyphTimer = 0.0f;
    m_glyphDone = 0;
    // The names leave the text slots, the own row's too: the glyph text
    // draws them, the own one from its copy.
    if (m_glyphNames != 0) {
        for (int32_t i = 0; i < RankingView::ROWS; ++i) m_nameTexts[i][0] = 0;
    }
    m_state.Set(2);
    m_update = Step::BoardView;
    m_event = Step::Ignore;
}

// Called once per page, after the delay. FillPage blanked the name buffers, so they are filled
// again from the rows, handed to the renderer line by line, and blanked once more so that a name
// is not drawn twice.
void RankingView::PlaceGlyphNames() {
    using vor::zodiv::CGlyphText;
    for (int32_t i = 0; i < RANKING_PAGE_ROWS; ++i) {
        if (GetRankingRow(i, &m_entries[i])) FillRow(i, m_entries[i]);
    }
    CGlyphText::Clear();
    bool failed = false;
    for (int32_t i = 0; i < RANKING_PAGE_ROWS && !failed; ++i) {
        if (m_nameTexts[i][0] == 0) continue;
        const int32_t line = CGlyphText::AddLine(m_nameTexts[i]);
        if (line < 0) {
            failed = true;
            break;
        }
        // Rows go down by 0.1041667 each: row 0 lies at about 1.486 and row 9 at about 0.549,
        // above the own row at 0.45.
        CGlyphText::SetLinePlacement(line, 0.609375f, 1.4861112f - 0.1041667f * float(i), 0.0234375f, 0.0694444f);
        m_nameTexts[i][0] = 0;
    }
    if (!failed && m_ownName[0] != 0) {
        const int32_t line = CGlyphText::AddLine(m_ownName);
        if (line < 0) {
            failed = true;
        } else {
            CGlyphText::SetLinePlacement(line, 0.609375f, 0.45f, 0.0234375f, 0.0694444f);
        }
    }
    if (failed) {
        // The whole page goes back to the text slots.
        CGlyphText::Clear();
        // One failed line turns glyph names off for the rest of this view's life, so later pages
        // use the text slots from the start.
        m_glyphNames = 0;
        for (int32_t i = 0; i < RANKING_PAGE_ROWS; ++i) {
            if (GetRankingRow(i, &m_entries[i])) FillRow(i, m_entries[i]);
        }
        std::snprintf(m_nameTexts[RANKING_PAGE_ROWS], sizeof(m_nameTexts[RANKING_PAGE_ROWS]), "%s", m_ownName);
    }
}

// Does not download by itself: state 1 makes the next BoardChoice step start the load, which looks
// up the own entry anew for the new difficulty.
void RankingView::ChangeDifficulty(int32_t difficulty) {
    m_difficulty.Set(difficulty);
    m_state.Set(1);
    if (m_glyphNames != 0) vor::zodiv::CGlyphText::Clear();
    m_update = Step::BoardChoice;
    m_event = Step::Leave;
}

void RankingView::BoardView() {
    // Counts a fixed sixtieth of a second per update, so GLYPH_DELAY passes after about thirty
    // updates, whatever time they really took.
    if (m_glyphNames != 0) m_glyphTimer += 1.0f / 60.0f;
    if ((m_glyphNames == 0 || m_glyphTimer > GLYPH_DELAY) && m_glyphDone == 0) {
        m_glyphDone = 1;
        if (m_glyphNames != 0) PlaceGlyphNames();
    }
    const vor::Mouse mouse = vor::GetMouse(0);
    const vor::Pad pad = vor::GetPad(0);
    const int32_t difficulty = m_difficulty.Get();
    const int32_t total = GetRankingEntryCount();
    int32_t top = m_pageTop;
    if (mouse.IsPressed(RANKING_MOUSE_LEFT)) {
        // The coordinates of the arrows and shoulder buttons are relative to this part, so its
        // position is added in each hit test. Without it the click is ignored.
        const CgParams* middle = Part("middle_0");
        if (middle == nullptr) return;
        auto hit = [&](const CgParams* part, float dx, float dy, double w, double h) {
            return part != nullptr && IsMouseInRect(part->m_x + middle->m_x + dx, part->m_y + middle->m_y + dy, w, h);
        };
        if (hit(m_l2on, 4.0f, 5.0f, 60.0, 40.0) && difficulty > 1) {
            ChangeDifficulty(difficulty - 1);
            return;
        }
        if (hit(m_r2on, 4.0f, 5.0f, 60.0, 40.0) && difficulty < 3) {
            ChangeDifficulty(difficulty + 1);
            return;
        }
        if (hit(m_pages[6], 5.0f, 5.0f, 40.0, 40.0) && m_pageTop > 10) {
            top = m_pageTop - 10;
        } else if (hit(m_pages[7], 5.0f, 5.0f, 40.0, 40.0) && m_pageTop + 10 <= total) {
            top = m_pageTop + 10;
        }
    } else if (mouse.IsPressed(RANKING_MOUSE_RIGHT) || pad.IsPressed(vor::PAD_CIRCLE)) {
        if (m_glyphNames != 0) vor::zodiv::CGlyphText::Clear();
        BackToBoards();
        return;
    } else if (pad.IsPressed(vor::PAD_R2)) {
        if (difficulty < 3) ChangeDifficulty(difficulty + 1);
        return;
    } else if (pad.IsPressed(vor::PAD_L2)) {
        if (difficulty > 1) ChangeDifficulty(difficulty - 1);
        return;
    } else if (pad.IsPressed(vor::PAD_SQUARE) && m_pageTop > 1) {
        top = 1;
    } else if (pad.IsPressed(vor::PAD_LEFT) && m_pageTop > 10) {
        top = m_pageTop - 10;
    } else if (pad.IsPressed(vor::PAD_RIGHT) && m_pageTop + 10 <= total) {
        top = m_pageTop + 10;
    }
    // Reached with an unchanged top when no page turn applied, so idle updates start no download.
    if (top == m_pageTop) return;
    m_pageTop = top;
    if (m_glyphNames != 0) vor::zodiv::CGlyphText::Clear();
    StartDownload(m_pageTop);
    ShowPageArrows();
    // State 1 shows loading again, but the next step is FillPage rather than BoardChoice, so the
    // own row is kept and only the page is fetched.
    m_state.Set(1);
    m_update = Step::FillPage;
}

void RankingView::ShowDifficulty() {
    const int32_t difficulty = m_difficulty.Get();
    if (m_difficultyPart != nullptr) {
        // Only the three difficulties have a row in the sheet.
        m_difficultyPart->m_sourceX = 0;
        m_difficultyPart->m_sourceY = int16_t(std::clamp(difficulty, 1, 3) * 56);
        m_difficultyPart->m_sourceWidth = 232;
        m_difficultyPart->m_sourceHeight = 56;
    }
    // The "on" and "off" pictures of each button are swapped by alpha: L2 is off at difficulty 1
    // and R2 is off at 3, matching the limits BoardView applies.
    if (m_l2off != nullptr) m_l2off->m_alpha = difficulty < 2 ? 1.0f : 0.0f;
    if (m_l2on != nullptr) m_l2on->m_alpha = difficulty < 2 ? 0.0f : 1.0f;
    if (m_r2off != nullptr) m_r2off->m_alpha = difficulty > 2 ? 1.0f : 0.0f;
    if (m_r2on != nullptr) m_r2on->m_alpha = difficulty < 3 ? 1.0f : 0.0f;
}

void RankingView::ShowDigit(int32_t part, int32_t digit) {
    CgParams* p = m_pages[part];
    // The digits lie side by side in cells 32 wide, so digit 7 starts at 224. The digit must be 0
    // to 9.
    p->m_sourceX = int16_t(digit * 32);
    p->m_sourceY = 0;
    p->m_sourceWidth = 32;
    p->m_sourceHeight = 40;
}

void RankingView::ShowPageArrows() {
    // Top 31 gives (31 + 9) / 10 = page 4, and 47 entries give 56 / 10 = 5 pages, so both arrows
    // show.
    const int32_t page = (m_pageTop + 9) / 10;
    const int32_t count = (GetRankingEntryCount() + 9) / 10;
    m_pages[6]->m_alpha = page == 1 ? 0.0f : 1.0f;
    m_pages[7]->m_alpha = page < count ? 1.0f : 0.0f;
    for (int32_t i = 0; i < 3; ++i) {
        // Parts 0 to 2 take the page's digits and parts 3 to 5 the count's, lowest digit first:
        // page 12 puts 2, 1 and 0 into parts 0, 1 and 2.
        int32_t pageDigits = page, countDigits = count;
        for (int32_t k = 0; k < i; ++k) {
            pageDigits /= 10;
            countDigits /= 10;
        }
        ShowDigit(i, pageDigits % 10);
        ShowDigit(3 + i, countDigits % 10);
    }
}

// The view is built before the menu's other members are ready, so its constructor may only store
// the owner pointer. The runner must come before SetImage, which gets the image through m_run.
TRankingMenu::TRankingMenu() : m_view(new RankingView(this)) {
    AddChild(new TAvsRun(MENU_SCRIPT_FOLDER, "ranking", &m_run));
    m_view->SetImage(TAvsRun::GetAvsImage(m_run));
}

TRankingMenu::~TRankingMenu() {
    delete m_view;
}

// Once the layout's runner has ended its parts are gone and its end is the
// screen's, even while a download is pending (whose result is not read).
int32_t TRankingMenu::Update() {
    return m_run != nullptr ? m_view->Update() : Leave();
}

int32_t TRankingMenu::OnEvent(vor::TaskEventCode code) {
    return m_run != nullptr ? m_view->OnEvent(code) : Leave();
}

// Posts the same 0 to the parent as the view's own Leave step, so the parent sees one kind of
// ending.
int32_t TRankingMenu::Leave() {
    if (vor::Task* parent = GetParent()) parent->PostEvent(0);
    return vor::TASK_FINISHED;
}
