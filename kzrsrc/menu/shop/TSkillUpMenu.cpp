/*
 * Runs the shop screen as a state machine: Update waits for the layout, then each frame lets the
 * step method of the current state read pad and mouse, and afterwards redraws from the model.
 * Control goes from tabs to list, for consumables through a quantity step, and then to a
 * confirmation. m_listTop and m_cursor are shared by the steps and the drawing and together pick a
 * model row. The model keeps rows, quantity, allocations and purse, while this code turns input
 * into model calls and model values into part positions, alphas and text. FindParts must succeed
 * before SetUp, and SetUp before any step, because later code uses the required parts without
 * testing them.
 */
#include "TSkillUpMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Animation/ZodivAnimationTimeController.h"
#include "ItemSeenNotes.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "PartBlock.h"
#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "ScrollBar.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TMenuHelp.h"
#include "TextBank.h"
#include "TextSlotTable.h"

namespace {

constexpr const char* kShopFolder = "make_data/AvsScript/Q5/menu";
// Bit masks for the mouse's IsPressed, not button indices.
constexpr uint32_t kShopLeft = 1, kShopRight = 2;
constexpr int32_t kShopCurveLinear = 0, kShopCurveSwing = 1;
constexpr float kShopPulseMs = 500.0f;
constexpr float kShopPanelMs = 200.0f;
constexpr float kShopTrack = 300.0f;
const char kShopEmpty[] = "";

// Tabs 0 to 3: their highlights and hit parts.
const char* const kShopTabLit[TSkillUpMenu::TABS] = {"shop_menu01b", "shop_menu00b", "shop_menu04a", "shop_menu02b"};
// Ordered by ShopKind like the highlights, so the numbers in the names do not run in sequence: tab
// 0 uses shop_menu01a.
const char* const kShopTabHit[TSkillUpMenu::TABS] = {"shop_menu01a", "shop_menu00a", "shop_menu03a", "shop_menu02a"};
// Entry f belongs to bit f of ShopRow::m_owners, and %d takes the number of the visible row.
const char* const kShopFaces[4] = {"chara_face_hinata_%d", "chara_face_kaede_%d", "chara_face_ena_%d",
                                   "chara_face_miyu_%d"};

// Group numbers for the arrow's position tables. SetUp registers the tables under them and MoveTo
// picks a group and an index within it.
enum : int32_t { ARROW_TABS, ARROW_ROWS, ARROW_QUANTITY, ARROW_CONFIRM };
const CCursorMover::Position kArrowTabs[] = {{-563, -264}, {-563, -190}, {-563, -116}, {-563, -42}};
const CCursorMover::Position kArrowRows[] = {{-343, -241}, {-343, -197}, {-343, -153}, {-343, -109},
                                             {-343, -65},  {-343, -21},  {-343, 23},   {-343, 67}};
const CCursorMover::Position kArrowQuantity[] = {{-230, -241}, {-220, -197}, {-225, -153}, {-140, -109},
                                                 {-190, -65},  {-120, -21},  {415, 23},    {415, 67}};
// Index 0 is the buy button and index 1 the cancel button; StepConfirm relies on this order in its
// MoveToIndex calls.
const CCursorMover::Position kArrowConfirm[] = {{-197, -28}, {0, -28}};

// Text-bank entries of group 11 list the skills in this order of ids.
constexpr int32_t kSkillTextOrder[98] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 20, 17, 18, 19, 16, 21, 22, 23, 24, 25,
    26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 41, 39, 40, 38, 42, 43, 44, 45, 46, 47, 48, 49, 70,
    71, 54, 50, 51, 52, 53, 55, 56, 69, 57, 58, 63, 59, 60, 61, 62, 64, 65, 66, 67, 68, 72, 73, 97, 98,
    78, 74, 75, 76, 77, 79, 80, 96, 81, 82, 87, 83, 84, 85, 86, 88, 89, 90, 91, 92, 93, 94, 95};

// The cast gives the signed key that Pulse and the image transitions take.
int32_t ShopHash(const char* name) {
    return int32_t(vor::CalcNameHash(name));
}

// One clock serves both the start of a purchase's purse animation and its updates. It must share
// the unit of OrbCounter::m_duration, unlike the Ms constants of the transitions.
float ShopTime() {
    return Zodiv::PAnimation::PTimeController::GetGlobalTime();
}

// Inverts kSkillTextOrder by linear search: the position of the id is the text entry. Id 20 stands
// at position 15, so it gives 15, and id 16 gives 19. An id that is not in the table gives -1.
int32_t SkillTextEntry(int32_t id) {
    for (int32_t entry = 0; entry < int32_t(std::size(kSkillTextOrder)); ++entry)
        if (kSkillTextOrder[entry] == id) return entry;
    return -1;
}

}  // namespace

// Purchases are enabled in modes 0 and 2. In other modes StepList still scrolls and leaves the
// list, but skips allocating and deciding, so the quantity and confirmation steps are not reached.
TSkillUpMenu::TSkillUpMenu(int32_t mode, const ScreenLayout* parentLayout, vor::TaskEventCode doneCode)
    : m_doneCode(doneCode), m_mode(mode), m_parentLayout(parentLayout), m_purchases(mode == 0 || mode == 2 ? 1 : 0) {
    VariableHandle("$skillupinout").Set(0);
    TextSlotHandle slot("item_0");
    for (int32_t i = 0; i < VISIBLE_ROWS && slot; ++i, slot.Next()) slot.SetText(kShopEmpty);
    m_model.ResetQuantity();
}

// The owner's pointer is cleared only while it still names this object, so a menu already stored
// there in its place is not lost.
TSkillUpMenu::~TSkillUpMenu() {
    if (m_ownerSlot != nullptr && *m_ownerSlot == this) *m_ownerSlot = nullptr;
    // The slots point into the rows.
    TextSlotHandle slot("item_0");
    for (int32_t i = 0; i < VISIBLE_ROWS && slot; ++i, slot.Next()) slot.SetText(kShopEmpty);
    TAvsRun::UnloadAsset("shop_menu");
}

// Starts the layout and names the digit displays; their parts are bound later in SetUp, once
// FindParts has seen them. The purse digits belong to the parent's image, the total and the prices
// to this menu's own.
int32_t TSkillUpMenu::Init() {
    m_layout.Start(this, kShopFolder, "shop_menu");
    m_purse.Init(GetParentImage(), "have_orb_", 10);
    m_total.Init(GetImage(), "total_", 10);
    for (int32_t i = 0; i < VISIBLE_ROWS; ++i) {
        // Builds "price_0_", "price_1_" and so on. A single character holds the row number, so
        // this works for at most ten visible rows.
        const char prefix[] = {'p', 'r', 'i', 'c', 'e', '_', char('0' + i), '_', '\0'};
        m_prices[i].Init(GetImage(), prefix, 10);
    }
    m_help = static_cast<TMenuHelp*>(AddChild(new TMenuHelp));
    const char* question = GetBankText(9, 1);
    TextSlotHandle("is_buy").SetText(question != nullptr ? question : kShopEmpty);
    return vor::TASK_RUNNING;
}

// Sets the script variable and the flag that makes StepTabs ignore input. The task does not finish
// here: that takes event 0, which moves it to STATE_LEAVE.
void TSkillUpMenu::RequestShopClose() {
    VariableHandle("$skillupinout").Set(2);
    m_closing = 1;
}

// Event 0 only switches the state; the next Update then posts m_doneCode to the parent and
// finishes the task. Other codes are ignored.
int32_t TSkillUpMenu::OnEvent(vor::TaskEventCode code) {
    if (code == 0) m_state = STATE_LEAVE;
    return vor::TASK_RUNNING;
}

// A name without a part leaves m_params null, which is how FindParts and the drawing code
// recognise a missing part.
TSkillUpMenu::Part TSkillUpMenu::FindPart(const char* name) const {
    Part part;
    part.m_params = m_layout.Part(name, &part.m_picture);
    return part;
}

// Called again each frame in STATE_LAYOUT until it returns true, looking every part up afresh.
// Parts fetched through need() are required and may be used without a null test afterwards; those
// fetched by FindPart alone may stay null, so their users must test them.
bool TSkillUpMenu::FindParts() {
    if (GetImage() == nullptr) return false;
    char name[48];
    bool found = true;
    // Records a failure instead of returning at once, so one missing part does not stop the
    // remaining lookups.
    auto need = [&](Part& part, const char* partName) {
        part = FindPart(partName);
        if (part.m_params == nullptr) found = false;
    };
    for (int32_t t = 0; t < TABS; ++t) {
        need(m_tabLit[t], kShopTabLit[t]);
        // Optional, because HitTab tests for null: without the part the tab cannot be clicked but
        // still works from the pad.
        m_tabHit[t] = FindPart(kShopTabHit[t]);
    }
    need(m_redBar, "red_plate_bar");
    need(m_buy, "shop_buy_a");
    need(m_cancel, "shop_cancel_a");
    need(m_buyLit, "shop_buy_b");
    need(m_cancelLit, "shop_cancel_b");
    need(m_cursorUp, "cursor_up");
    need(m_cursorUpHit, "cursor_up_a");
    need(m_cursorDown, "cursor_down");
    need(m_cursorDownHit, "cursor_down_a");
    need(m_arrowPart, "arrow");
    m_panel = FindPart("buy_cancel_base");
    m_cursorBase = FindPart("cursor_base");
    m_baseLeft = FindPart("base_left");
    m_plateBase = FindPart("plate_base");
    m_scrollBase = FindPart("scroll_bar_base");
    m_scrollUp = FindPart("scroll_bar_c");
    m_scrollDown = FindPart("scroll_bar_a");
    for (int32_t i = 0; i < VISIBLE_ROWS; ++i) {
        RowParts& row = m_rows[i];
        std::snprintf(name, sizeof(name), "price_%d_base", i);
        need(row.m_priceBase, name);
        std::snprintf(name, sizeof(name), "plate%d", i);
        need(row.m_plate, name);
        // The rest is optional: a missing part only skips its drawing.
        std::snprintf(name, sizeof(name), "item_%d", i);
        row.m_text = FindPart(name);
        std::snprintf(name, sizeof(name), "item_%d_ctrl", i);
        row.m_ctrl = FindPart(name);
        std::snprintf(name, sizeof(name), "new_%d", i);
        row.m_new = FindPart(name);
        for (int32_t f = 0; f < 4; ++f) {
            std::snprintf(name, sizeof(name), kShopFaces[f], i);
            row.m_faces[f] = FindPart(name);
        }
        std::snprintf(name, sizeof(name), "status_%db", i);
        row.m_gaugeBack = FindPart(name);
        for (int32_t s = 0; s < 3; ++s) {
            std::snprintf(name, sizeof(name), "status_%d%d", i, s);
            row.m_gauge[s] = FindPart(name);
        }
    }
    if (!found) return false;
    // The digit rows: their first digit stands for the row.
    Part digit = FindPart("total_0");
    if (digit.m_params == nullptr) return false;
    for (int32_t i = 0; i < VISIBLE_ROWS; ++i) {
        std::snprintf(name, sizeof(name), "price_%d_0", i);
        if (FindPart(name).m_params == nullptr) return false;
    }
    // Without a parent layout there is no purse to draw, so its digits are required only when one
    // was given.
    if (m_parentLayout != nullptr && m_parentLayout->Part("have_orb_0") == nullptr) return false;
    return true;
}

// Runs once, after FindParts has succeeded, since it dereferences the arrow, cursor, plate and
// price parts directly.
void TSkillUpMenu::SetUp() {
    m_cursorUp.m_params->m_y = -40.0f;
    m_cursorDown.m_params->m_y = 40.0f;
    m_model.GetCounter().Reset();
    m_model.GetCounter().m_duration = 0.25f;
    m_arrow.SetTarget(GetImage(), &m_arrowPart.m_params->m_x);
    m_arrow.AddPositions(ARROW_TABS, kArrowTabs, int32_t(std::size(kArrowTabs)));
    m_arrow.AddPositions(ARROW_ROWS, kArrowRows, int32_t(std::size(kArrowRows)));
    m_arrow.AddPositions(ARROW_QUANTITY, kArrowQuantity, int32_t(std::size(kArrowQuantity)));
    m_arrow.AddPositions(ARROW_CONFIRM, kArrowConfirm, int32_t(std::size(kArrowConfirm)));
    m_arrow.SetPosition(kArrowTabs[0]);
    m_arrow.SetDuration(0.1f);
    SetPartAlpha(nullptr, m_arrowPart.m_params, 1.0f);
    CDigitDisplay* displays[2 + VISIBLE_ROWS] = {&m_purse, &m_total};
    for (int32_t i = 0; i < VISIBLE_ROWS; ++i) displays[2 + i] = &m_prices[i];
    for (CDigitDisplay* display : displays) {
        // The purse has no image to bind to without a parent; the other displays are always set
        // up.
        if (display == &m_purse && GetParentImage() == nullptr) continue;
        display->BindParts();
        display->SetMode(1);
        display->SetCellSize(32, 40);
    }
    if (GetParentImage() != nullptr) m_purse.SetValue(m_model.GetCounter().m_shown);
    m_total.SetValue(0);
    // The price follows its plate's own layout position, 10 units less in y, so moving a plate in
    // the layout moves its price too.
    for (RowParts& row : m_rows) row.m_priceBase.m_params->m_y = row.m_plate.m_params->m_y - 10.0f;
}

// Sets the part's alpha to fromAlpha at once and, when ms is above zero, starts a timed change to
// toAlpha along the curve. With ms at zero the part simply stays at fromAlpha, which is how
// callers show a steady highlight (1) or put one out (0).
void TSkillUpMenu::Pulse(int32_t key, float fromAlpha, float toAlpha, float ms, int32_t curve) {
    TAvsImage* image = GetImage();
    if (image == nullptr) return;
    CgParams target{};
    image->Transition(key, 0.0f, target, 0, kShopCurveLinear, 0.0f, nullptr);
    target.m_alpha = fromAlpha;
    image->Transition(key, 0.0f, target, CG_MASK_ALPHA, kShopCurveLinear, 0.0f, nullptr);
    if (ms <= 0.0f) return;
    target.m_alpha = toAlpha;
    image->Transition(key, ms, target, CG_MASK_ALPHA, curve, 0.0f, nullptr);
}

// Puts out the highlights of all tabs before lighting one, so two are never left lit. A tab out of
// range just leaves them all out.
void TSkillUpMenu::TabHighlight(int32_t tab, bool pulse) {
    for (int32_t t = 0; t < TABS; ++t) Pulse(ShopHash(kShopTabLit[t]), 0.0f, 0.0f, 0.0f, kShopCurveLinear);
    if (tab < 0 || tab >= TABS) return;
    Pulse(ShopHash(kShopTabLit[tab]), 1.0f, 0.0f, pulse ? kShopPulseMs : 0.0f, kShopCurveSwing);
}

// Takes the visible row, not the model's row index. There is a single red bar, so highlighting a
// row means moving the bar onto its plate and restarting its alpha.
void TSkillUpMenu::RowHighlight(int32_t row, bool pulse) {
    if (row < 0 || row >= VISIBLE_ROWS) return;
    const CgParams* plate = m_rows[row].m_plate.m_params;
    m_redBar.m_params->m_x = plate->m_x;
    m_redBar.m_params->m_y = plate->m_y;
    Pulse(ShopHash("red_plate_bar"), 1.0f, 0.0f, pulse ? kShopPulseMs : 0.0f, kShopCurveSwing);
}

void TSkillUpMenu::HideRedBar() {
    Pulse(ShopHash("red_plate_bar"), 0.0f, 0.0f, 0.0f, kShopCurveLinear);
}

// Each part is first set to the opposite alpha and then faded over 200 ms, so the fade starts from
// the same value whatever the part showed before. Hiding also puts out both button highlights;
// after showing, the caller must call FocusConfirmation to light one.
void TSkillUpMenu::ShowConfirmation(bool show) {
    TAvsImage* image = GetImage();
    if (image == nullptr) return;
    for (const char* name : {"shop_buy_a", "shop_cancel_a", "buy_cancel_base"}) {
        CgParams target{};
        target.m_alpha = show ? 0.0f : 1.0f;
        image->Transition(ShopHash(name), 0.0f, target, CG_MASK_ALPHA, kShopCurveLinear, 0.0f, nullptr);
        target.m_alpha = show ? 1.0f : 0.0f;
        image->Transition(ShopHash(name), kShopPanelMs, target, CG_MASK_ALPHA, kShopCurveLinear, 0.0f, nullptr);
    }
    if (!show) {
        Pulse(ShopHash("shop_buy_b"), 0.0f, 0.0f, 0.0f, kShopCurveLinear);
        Pulse(ShopHash("shop_cancel_b"), 0.0f, 0.0f, 0.0f, kShopCurveLinear);
    }
}

// Stores the choice that StepConfirm acts on when cross is pressed. The arrow is not moved here,
// so callers move it themselves to keep both in step.
void TSkillUpMenu::FocusConfirmation(bool buy) {
    m_buyFocused = buy ? 1 : 0;
    Pulse(ShopHash("shop_buy_b"), 0.0f, 0.0f, 0.0f, kShopCurveLinear);
    Pulse(ShopHash("shop_cancel_b"), 0.0f, 0.0f, 0.0f, kShopCurveLinear);
    Pulse(ShopHash(buy ? "shop_buy_b" : "shop_cancel_b"), 1.0f, 0.0f, kShopPulseMs, kShopCurveSwing);
}

void TSkillUpMenu::ShowQuantityArrows(bool show) {
    SetPartAlpha(nullptr, m_cursorUp.m_params, show ? 1.0f : 0.0f);
    SetPartAlpha(nullptr, m_cursorDown.m_params, show ? 1.0f : 0.0f);
}

// The part's position is relative to base_left, so both are added to get the place on screen.
bool TSkillUpMenu::HitTab(int32_t tab) {
    if (tab < 0 || tab >= TABS || m_tabHit[tab].m_params == nullptr || m_baseLeft.m_params == nullptr) return false;
    const CgParams& base = *m_baseLeft.m_params;
    const CgParams& part = *m_tabHit[tab].m_params;
    return IsMouseInRectEx(base.m_x + part.m_x, base.m_y + part.m_y, 200.0f, 50.0f, false);
}

bool TSkillUpMenu::HitRow(int32_t plate) {
    if (plate < 0 || plate >= VISIBLE_ROWS || m_plateBase.m_params == nullptr) return false;
    // Plate 0 counts on an empty list too, so that a click there is refused.
    if (plate != 0 && plate >= m_model.GetRowCount()) return false;
    const CgParams& base = *m_plateBase.m_params;
    const CgParams& part = *m_rows[plate].m_plate.m_params;
    return IsMouseInRectEx(base.m_x + part.m_x + 10.0f, base.m_y + part.m_y, 830.0f, 40.0f, false);
}

bool TSkillUpMenu::HitScrollUp() {
    if (m_scrollBase.m_params == nullptr || m_scrollUp.m_params == nullptr) return false;
    const CgParams& base = *m_scrollBase.m_params;
    return IsMouseInRectEx(base.m_x + m_scrollUp.m_params->m_x, base.m_y + m_scrollUp.m_params->m_y, 30.0f, 30.0f,
                           false);
}

bool TSkillUpMenu::HitScrollDown() {
    if (m_scrollBase.m_params == nullptr || m_scrollDown.m_params == nullptr) return false;
    const CgParams& base = *m_scrollBase.m_params;
    return IsMouseInRectEx(base.m_x + m_scrollDown.m_params->m_x, base.m_y + m_scrollDown.m_params->m_y, 30.0f,
                           30.0f, false);
}

// Clamps instead of wrapping: up on tab 0 gives clamp(-1) = 0, so nothing is refilled and no sound
// plays. With hit set, a click on the tab already open still sounds. The list position goes back
// to the top in either case, since it has no meaning for another tab's rows.
void TSkillUpMenu::ChangeTab(int32_t tab, bool hit) {
    const int32_t before = m_tab;
    m_tab = std::clamp(tab, 0, TABS - 1);
    TabHighlight(m_tab, true);
    if (m_tab != before) {
        m_model.FillList(m_tab);
        m_arrow.MoveTo(ARROW_TABS, m_tab);
    }
    if (m_tab != before || hit) PlaySystemSe("008_sys_cursor", 1.0f);
    m_listTop = 0;
    m_cursor = 0;
}

// The cursor is a visible row, 0 from the pad or the clicked plate. The tab's highlight turns
// steady while the row's pulses, which shows where input now goes.
void TSkillUpMenu::EnterList(int32_t cursor) {
    m_state = STATE_LIST;
    m_cursor = cursor;
    m_arrow.MoveTo(ARROW_ROWS, cursor);
    TabHighlight(m_tab, false);
    RowHighlight(cursor, true);
    PlaySystemSe("002_sys_decision1", 1.0f);
}

// Backing out gives up the orbs set aside, and resetting the counter makes the purse show the held
// orbs at once, without an animation.
void TSkillUpMenu::LeaveList() {
    m_state = STATE_TABS;
    m_listTop = 0;
    m_cursor = 0;
    m_arrow.MoveTo(ARROW_TABS, m_tab);
    m_model.ClearAllocations();
    HideRedBar();
    TabHighlight(m_tab, true);
    m_model.GetCounter().Reset();
    if (GetParentImage() != nullptr) m_purse.SetValue(m_model.GetCounter().m_shown);
}

// The cursor moves within the visible rows and the list scrolls only when the cursor is already at
// the edge. On the last plate with a hidden row below, m_listTop grows by 1 and the cursor is
// clamped back to VISIBLE_ROWS - 1, so the focus still advances by one row.
void TSkillUpMenu::MoveRow(int32_t direction) {
    const int32_t before = GetFocusedIndex();
    const int32_t count = m_model.GetRowCount();
    if (direction < 0) {
        // The edge is tested before the cursor changes. Done the other way round, a step from
        // plate 1 to plate 0 would scroll the list as well.
        if (m_cursor == 0) m_listTop = std::max(m_listTop - 1, 0);
        m_cursor = std::max(m_cursor - 1, 0);
    } else {
        if (m_cursor == VISIBLE_ROWS - 1) m_listTop = std::max(std::min(m_listTop + 1, count - VISIBLE_ROWS), 0);
        // On an empty list count - 1 is -1; the clamp brings the cursor back to 0 rather than
        // leaving it negative.
        m_cursor = std::clamp(std::min(m_cursor + 1, count - 1), 0, VISIBLE_ROWS - 1);
    }
    // At either end nothing moved, so the pulse is not restarted and no sound repeats while the
    // direction is held.
    if (GetFocusedIndex() == before) return;
    RowHighlight(m_cursor, true);
    m_arrow.MoveTo(ARROW_ROWS, m_cursor);
    PlaySystemSe("008_sys_cursor", 1.0f);
}

void TSkillUpMenu::StepTabs() {
    if (m_closing != 0) return;
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    if (pad.IsRepeat(vor::PAD_UP)) {
        ChangeTab(m_tab - 1, false);
    } else if (pad.IsRepeat(vor::PAD_DOWN)) {
        ChangeTab(m_tab + 1, false);
    } else if (pad.IsPressed(vor::PAD_CROSS)) {
        if (m_model.GetRowCount() == 0) {
            PlaySystemSe("007_sys_ng", 1.0f);
        } else {
            EnterList(0);
        }
    } else if (mouse.IsPressed(kShopLeft)) {
        for (int32_t t = 0; t < TABS; ++t)
            if (HitTab(t)) ChangeTab(t, true);
        // Tested after the tabs, so the row count here is that of the tab just chosen if the click
        // changed it.
        for (int32_t plate = 0; plate < VISIBLE_ROWS; ++plate) {
            if (!HitRow(plate)) continue;
            if (m_model.GetRowCount() == 0) {
                PlaySystemSe("007_sys_ng", 1.0f);
            } else {
                EnterList(plate);
            }
            break;
        }
    }
}

// Opens the step after the list. On the weapon, skill and ring tabs nothing happens, not even a
// sound, until some orbs are set aside; an unavailable or missing focused row is refused with the
// cancel sound. Consumables go to the quantity step first, the other tabs straight to the
// confirmation.
void TSkillUpMenu::Decide() {
    const int32_t focused = GetFocusedIndex();
    if (m_tab != SHOP_CONSUMABLES && !m_model.HasAllocation()) return;
    const ShopRow* row = m_model.IsValidRow(focused) ? m_model.GetRow(focused) : nullptr;
    if (row == nullptr || row->m_available == 0) {
        PlaySystemSe("006_sys_cancel", 1.0f);
        return;
    }
    PlaySystemSe("002_sys_decision1", 1.0f);
    if (m_tab == SHOP_CONSUMABLES) {
        m_state = STATE_QUANTITY;
        m_arrow.MoveTo(ARROW_QUANTITY, m_cursor);
        if (m_cursorBase.m_params != nullptr) {
            // Keeps the up and down cursors 72 units right of the arrow's place for this row: an
            // arrow at -230 puts the base at -158. StepQuantity adds this base to its click areas,
            // so it must be placed before that state runs.
            m_cursorBase.m_params->m_x = float(m_arrow.GetPosition(ARROW_QUANTITY, m_cursor).m_x + 72);
            m_cursorBase.m_params->m_y = m_rows[m_cursor].m_plate.m_params->m_y;
        }
        ShowQuantityArrows(true);
        RowHighlight(m_cursor, false);
        return;
    }
    m_state = STATE_CONFIRM;
    ShowConfirmation(true);
    FocusConfirmation(true);
    m_arrow.MoveTo(ARROW_CONFIRM, 0);
    RowHighlight(m_cursor, false);
}

// One chain of choices, so a frame does at most one of moving, leaving or buying, in that order of
// priority. Moving and leaving work in every mode; the rest needs m_purchases.
void TSkillUpMenu::StepList() {
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    const bool left = mouse.IsPressed(kShopLeft) != 0;
    bool tabHit = false;
    if (left) {
        for (int32_t t = 0; t < TABS; ++t) {
            if (!HitTab(t)) continue;
            ChangeTab(t, true);
            tabHit = true;
        }
    }
    const int32_t wheel = mouse.GetWheel();
    if (pad.IsRepeat(vor::PAD_UP) || wheel >= 1 || (left && HitScrollUp())) {
        MoveRow(-1);
    } else if (pad.IsRepeat(vor::PAD_DOWN) || wheel <= -1 || (left && HitScrollDown())) {
        MoveRow(1);
    } else if (pad.IsPressed(vor::PAD_CIRCLE) || mouse.IsPressed(kShopRight) || tabHit) {
        // After a click on a tab m_tab is already the new one, so the arrow and the highlight land
        // on the clicked tab. Clicking the open tab also leaves the list.
        LeaveList();
    } else if (m_purchases != 0) {
        if (m_tab != SHOP_CONSUMABLES) {
            // Checked before allocating, so a fresh press starts again with the first step size
            // instead of the size reached during the last hold.
            if (pad.IsHeld(vor::PAD_LEFT | vor::PAD_RIGHT) == 0) m_model.ReleaseSteps();
            if (pad.IsRepeat(vor::PAD_RIGHT)) {
                m_model.AllocateMore(GetFocusedIndex());
            } else if (pad.IsRepeat(vor::PAD_LEFT)) {
                m_model.AllocateLess(GetFocusedIndex());
            }
        }
        bool pressedPlate = false;
        if (left) {
            for (int32_t plate = 0; plate < VISIBLE_ROWS; ++plate) {
                if (!HitRow(plate)) continue;
                // The cursor moves before Decide runs, because Decide works on the focused row.
                // One click therefore both selects the row and tries to open its next step.
                m_cursor = plate;
                RowHighlight(m_cursor, true);
                m_arrow.MoveTo(ARROW_ROWS, m_cursor);
                pressedPlate = true;
                break;
            }
        }
        if (pad.IsPressed(vor::PAD_CROSS) || pressedPlate) Decide();
    }
}

// The arrows are tested before the confirming click, since both use the left button: a click on an
// arrow changes the quantity, and a click anywhere else confirms it. The quantity is kept when
// moving on to the confirmation.
void TSkillUpMenu::StepQuantity() {
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    const bool left = mouse.IsPressed(kShopLeft) != 0;
    auto hitArrow = [&](const Part& arrow) {
        if (!left || m_cursorBase.m_params == nullptr || arrow.m_params == nullptr) return false;
        const CgParams& base = *m_cursorBase.m_params;
        return IsMouseInRect(base.m_x + arrow.m_params->m_x + 4.0f, base.m_y + arrow.m_params->m_y + 5.0f, 35.0, 40.0);
    };
    const int32_t focused = GetFocusedIndex();
    if (pad.IsRepeat(vor::PAD_UP) || hitArrow(m_cursorUpHit)) {
        m_model.QuantityUp(focused);
    } else if (pad.IsRepeat(vor::PAD_DOWN) || hitArrow(m_cursorDownHit)) {
        m_model.QuantityDown(focused);
    } else if (pad.IsPressed(vor::PAD_CIRCLE) || mouse.IsPressed(kShopRight)) {
        // The quantity belongs to the model, not to a row, so without this it would carry over to
        // the next row chosen.
        m_model.ResetQuantity();
        ShowQuantityArrows(false);
        m_state = STATE_LIST;
        m_arrow.MoveTo(ARROW_ROWS, m_cursor);
        RowHighlight(m_cursor, true);
    } else if (pad.IsPressed(vor::PAD_CROSS) || left) {
        PlaySystemSe("002_sys_decision1", 1.0f);
        ShowQuantityArrows(false);
        ShowConfirmation(true);
        FocusConfirmation(true);
        m_arrow.MoveTo(ARROW_CONFIRM, 0);
        m_state = STATE_CONFIRM;
    }
}

void TSkillUpMenu::Buy() {
    const float now = ShopTime();
    if (m_tab == SHOP_CONSUMABLES) {
        m_model.BuyConsumables(m_model.GetQuantity(), GetFocusedIndex(), now);
    } else {
        m_model.PayAllocations(m_tab, now);
    }
}

void TSkillUpMenu::StepConfirm() {
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    const bool left = mouse.IsPressed(kShopLeft) != 0;
    auto hitButton = [&](const Part& button) {
        return left && button.m_params != nullptr &&
               IsMouseInRectEx(button.m_params->m_x + 6.0f, button.m_params->m_y, 150.0f, 80.0f, false);
    };
    const bool hitBuy = hitButton(m_buy);
    // Left false when the buy button was hit, so one click cannot count for both buttons.
    const bool hitCancel = !hitBuy && hitButton(m_cancel);
    // Read once before Buy runs, so both tests below use the same answer even if the purchase
    // changes the rows.
    const bool valid = m_model.IsValidRow(GetFocusedIndex());
    if (pad.IsPressed(vor::PAD_RIGHT)) {
        const bool changed = m_buyFocused != 0;
        FocusConfirmation(false);
        m_arrow.MoveToIndex(1);
        if (changed) PlaySystemSe("008_sys_cursor", 1.0f);
    } else if (pad.IsPressed(vor::PAD_LEFT)) {
        const bool changed = m_buyFocused == 0;
        FocusConfirmation(true);
        m_arrow.MoveToIndex(0);
        if (changed) PlaySystemSe("008_sys_cursor", 1.0f);
    } else if (pad.IsPressed(vor::PAD_CIRCLE) || mouse.IsPressed(kShopRight)) {
        // Going back returns to the step that opened the confirmation, with the chosen quantity or
        // the orbs set aside still in place.
        ShowConfirmation(false);
        if (m_tab == SHOP_CONSUMABLES) {
            m_state = STATE_QUANTITY;
            m_arrow.MoveTo(ARROW_QUANTITY, m_cursor);
            ShowQuantityArrows(true);
        } else {
            m_state = STATE_LIST;
            m_arrow.MoveTo(ARROW_ROWS, m_cursor);
            RowHighlight(m_cursor, true);
        }
    } else if (pad.IsPressed(vor::PAD_CROSS) || hitBuy || hitCancel) {
        if (hitBuy) {
            PlaySystemSe("002_sys_decision1", 1.0f);
            Buy();
        } else if (hitCancel) {
            PlaySystemSe("006_sys_cancel", 1.0f);
        } else if (m_buyFocused != 0 && valid) {
            PlaySystemSe("002_sys_decision1", 1.0f);
            Buy();
        } else if (m_buyFocused == 0) {
            PlaySystemSe("006_sys_cancel", 1.0f);
        }
        ShowConfirmation(false);
        m_model.ResetQuantity();
        if (m_buyFocused != 0 && valid) {
            m_state = STATE_TABS;
            m_arrow.MoveTo(ARROW_TABS, m_tab);
            HideRedBar();
            TabHighlight(m_tab, true);
        } else {
            m_state = STATE_LIST;
            m_arrow.MoveTo(ARROW_ROWS, m_cursor);
            RowHighlight(m_cursor, true);
        }
    }
}

// Each kind has its own text group and numbering: consumables and rings start at id 1 for entry 0,
// weapons use the id as it is, and skills go through the order table. The row must be below the
// model's row count, as GetRow is not tested here. DrawList replaces a null result.
const char* TSkillUpMenu::RowName(int32_t row) const {
    const int32_t id = m_model.GetRow(row)->m_id;
    switch (m_tab) {
        case SHOP_CONSUMABLES: return GetBankText(10, id - 1);
        case SHOP_WEAPONS: return GetBankText(7, id);
        case SHOP_SKILLS: return GetBankText(11, SkillTextEntry(id));
        default: return GetBankText(8, id - 1);
    }
}

// Splits the fill into a 32-unit start, a 288-unit middle and an end piece, together the 352 units
// of GAUGE_LENGTH. A fill of 200 gives widths 32, 168 and 0; a fill of 340 gives 32, 288 and 20.
void TSkillUpMenu::DrawGauge(int32_t visibleRow, int32_t row) {
    const RowParts& parts = m_rows[visibleRow];
    SetPartAlpha(nullptr, parts.m_gaugeBack.m_params, 1.0f);
    const int32_t filled = m_model.GetPaymentFill(row);
    const int32_t w0 = std::min(filled, 32);
    const int32_t w1 = std::min(filled - w0, 288);
    const int32_t w2 = filled - w0 - w1;
    const int32_t widths[3] = {w0, w1, w2};
    // Half the width is added to each piece's fixed left edge (-176, -144 and 144), so the pieces
    // grow to the right only. With a fill of 200 the centres are -160, -60 and 144.
    const float centres[3] = {float(w0) * 0.5f - 176.0f, float(w1) * 0.5f - 144.0f, float(w2) * 0.5f + 144.0f};
    for (int32_t s = 0; s < 3; ++s) {
        CgParams* params = parts.m_gauge[s].m_params;
        if (params == nullptr) continue;
        params->m_x = centres[s];
        // The cell goes to the picture and its block alike (without the
        // picture nothing would be written).
        SetPartCell(parts.m_gauge[s].m_picture, params, params->m_sourceX, params->m_sourceY, widths[s],
                    params->m_sourceHeight);
        SetPartAlpha(nullptr, params, 1.0f);
    }
}

// First clears what the previous frame showed on the visible rows, then fills those that have a
// model row. The clearing is needed because the second loop stops at the end of a short list, and
// the marks and faces differ from row to row when scrolling.
void TSkillUpMenu::DrawList() {
    TextSlotHandle slot("item_0");
    for (int32_t i = 0; i < VISIBLE_ROWS && slot; ++i, slot.Next()) slot.SetText(kShopEmpty);
    for (int32_t i = 0; i < VISIBLE_ROWS; ++i) {
        RowParts& parts = m_rows[i];
        m_prices[i].SetAlpha(0.0f);
        SetPartAlpha(nullptr, parts.m_gaugeBack.m_params, 0.0f);
        SetPartAlpha(nullptr, parts.m_new.m_params, 0.0f);
        for (Part& face : parts.m_faces) SetPartAlpha(nullptr, face.m_params, 0.0f);
        if (parts.m_ctrl.m_params != nullptr) parts.m_ctrl.m_params->m_x = 0.0f;
        if (parts.m_new.m_params != nullptr) parts.m_new.m_params->m_x = -430.0f;
    }
    slot = TextSlotHandle("item_0");
    for (int32_t i = 0; i < VISIBLE_ROWS && slot; ++i, slot.Next()) {
        const int32_t index = m_listTop + i;
        if (index >= m_model.GetRowCount()) break;
        ShopRow& row = *m_model.GetRow(index);
        RowParts& parts = m_rows[i];
        const char* name = RowName(index);
        if (name == nullptr) name = kShopEmpty;
        if (i == m_cursor && m_state >= STATE_LIST && m_state <= STATE_CONFIRM) {
            // Update builds the quantity text after this drawing, so the row shows the text made
            // on the previous frame. It is written into the model row, not a local buffer, because
            // the text slot keeps pointing at it.
            std::snprintf(row.m_display, sizeof(row.m_display), "%s %s", name, m_quantityText);
            m_quantityText[0] = '\0';
        } else {
            std::snprintf(row.m_display, sizeof(row.m_display), "%s", name);
        }
        slot.SetText(row.m_display);
        const float bright = row.m_available != 0 ? 1.0f : 0.5f;
        SetPartColour(nullptr, parts.m_text.m_params, bright, bright, bright);
        // The price drops as orbs are set aside: 5000 remaining with 1200 allocated shows 3800.
        m_prices[i].SetValue(row.m_remaining - row.m_allocated);
        if (row.m_new != 0) {
            SetPartAlpha(nullptr, parts.m_new.m_params, 1.0f);
            // Runs on each frame the new row is visible. m_new is left set here, so the mark does
            // not vanish as soon as it has been drawn.
            NoteItemSeen(m_tab, row.m_id);
        }
        if (m_tab == SHOP_WEAPONS || m_tab == SHOP_SKILLS) {
            // The name and the new mark both shift right by 32 on the tabs that show owner faces:
            // 0 becomes 32 and -430 becomes -398.
            if (parts.m_ctrl.m_params != nullptr) parts.m_ctrl.m_params->m_x = 32.0f;
            if (parts.m_new.m_params != nullptr) parts.m_new.m_params->m_x = -398.0f;
            // An owner value of 0x5 has bits 0 and 2 set, so faces 0 and 2 are shown.
            for (int32_t f = 0; f < 4; ++f)
                if (row.m_owners & (1 << f)) SetPartAlpha(nullptr, parts.m_faces[f].m_params, 1.0f);
        }
        if (m_tab != SHOP_CONSUMABLES) DrawGauge(i, index);
    }
}

// Compares this frame's state with the last one seen, so the help text changes only on entering
// the list or moving to another row. During the quantity and confirmation steps the text of the
// chosen row stays.
void TSkillUpMenu::UpdateHelp() {
    if (m_help == nullptr) return;
    bool refresh = false;
    if (m_helpState == STATE_TABS && m_state == STATE_LIST) refresh = true;
    if (m_helpState == STATE_LIST && m_state == STATE_TABS) {
        m_help->Clear();
        // Forgets the row, so the same row counts as changed when the list is entered again.
        m_helpRow = -1;
    }
    m_helpState = m_state;
    if (m_state != STATE_LIST) return;
    const int32_t focused = GetFocusedIndex();
    if ((focused == m_helpRow && !refresh) || !m_model.IsValidRow(focused)) return;
    const int32_t id = m_model.GetRow(focused)->m_id;
    // The first help id of each tab, less one, for ids that start at 1: consumable 1 gives 381 and
    // skill 1 gives 283.
    const int32_t offsets[TABS] = {380, 389, 282, 421};
    m_help->SetHelpId(id + offsets[m_tab], 2);
    m_help->Refresh();
    m_helpRow = focused;
}

// Input comes first, then availability, then drawing, so a purchase made in this frame already
// dims the rows that can no longer be bought.
int32_t TSkillUpMenu::Update() {
    const int32_t stateBefore = m_state;
    switch (m_state) {
        case STATE_LAYOUT:
            if (FindParts()) {
                SetUp();
                m_state = STATE_START;
            }
            // Returns before the drawing below, which needs the parts that are still being waited
            // for.
            return vor::TASK_RUNNING;
        case STATE_START:
            m_state = STATE_TABS;
            TabHighlight(SHOP_CONSUMABLES, true);
            m_tab = SHOP_CONSUMABLES;
            m_model.FillList(SHOP_CONSUMABLES);
            break;
        case STATE_TABS: StepTabs(); break;
        case STATE_LIST: StepList(); break;
        case STATE_QUANTITY: StepQuantity(); break;
        case STATE_CONFIRM: StepConfirm(); break;
        default:
            if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneCode);
            return vor::TASK_FINISHED;
    }

    const float now = ShopTime();
    m_model.UpdateAvailability();
    DrawList();
    OrbCounter& counter = m_model.GetCounter();
    counter.Update(now);
    if (GetParentImage() != nullptr) m_purse.SetValue(counter.m_shown);
    // The state before the step counts too, so the frame that leaves the list still gets here once
    // and sets the total back to 0. While the tabs have the focus afterwards, it is not written
    // again.
    const bool touched = stateBefore >= STATE_LIST && stateBefore <= STATE_CONFIRM;
    if (touched || (m_state >= STATE_LIST && m_state <= STATE_CONFIRM)) {
        const bool focusedList = m_state >= STATE_LIST && m_state <= STATE_CONFIRM;
        m_total.SetValue(focusedList ? m_model.GetTotal(GetFocusedIndex()) : 0);
        if (focusedList && m_model.IsValidRow(GetFocusedIndex())) {
            const int32_t q = m_model.GetQuantity();
            // Always two digits: 7 gives "x07" and 25 gives "x25". That covers the model's maximum
            // of 99.
            const char tens[2] = {char('0' + (q / 10) % 10), '\0'};
            const char ones[2] = {char('0' + q % 10), '\0'};
            std::snprintf(m_quantityText, sizeof(m_quantityText), "x%s%s", tens, ones);
        }
    }
    m_arrow.Update();
    UpdateScrollBar(m_listTop, m_model.GetRowCount(), VISIBLE_ROWS, kShopTrack, GetImage());
    UpdateHelp();
    return vor::TASK_RUNNING;
}
