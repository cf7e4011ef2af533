/*
 * Runs the item screen as a small state machine. Update retries FindParts until the layout has
 * made all the parts, then slides the panel in while taking input, and on a cancel slides it out,
 * posts 0 and finishes. Column and row hold the focus; GetIndex combines them as column + row x 2,
 * and that index selects the cell part, the text and the item. The part pointers lead into the
 * layout, so Update checks that the layout has not ended before it touches them.
 */
#include "TItemMenu.h"

#include <cstdio>

#include "GameControl.h"
#include "ItemCtrl.h"
#include "ItemData.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "ScoreManager.h"
#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TMenuHelp.h"
#include "TextBank.h"
#include "TextSlotTable.h"

namespace {

constexpr const char* kItemMenuFolder = "make_data/AvsScript/Q5/menu";
constexpr uint32_t kItemMenuLeft = 1, kItemMenuRight = 2;
constexpr int32_t kItemMenuCurveLinear = 0, kItemMenuCurveSwing = 1;
constexpr float kItemMenuPulseMs = 400.0f;
const char kItemMenuEmpty[] = "";
// Mouse hits go column by column.
constexpr int32_t kItemMenuHitOrder[TItemMenu::ITEMS] = {0, 2, 4, 6, 1, 3, 5, 7};

int32_t ItemMenuHash(const char* name) {
    return int32_t(vor::CalcNameHash(name));
}

}  // namespace

TItemMenu::TItemMenu() {
    VariableHandle("$is_open_item_menu").Set(1);
    // Blanks the slots until the first FillTexts, so texts left from before do not show.
    TextSlotHandle slot("item_0");
    for (int32_t i = 0; i < ITEMS && slot; ++i, slot.Next()) slot.SetText(kItemMenuEmpty);
}

TItemMenu::~TItemMenu() {
    VariableHandle("$is_open_item_menu").Set(0);
    // The slots point into this screen.
    TextSlotHandle slot("item_0");
    for (int32_t i = 0; i < ITEMS && slot; ++i, slot.Next()) slot.SetText(kItemMenuEmpty);
    TextSlotHandle("item_info").SetText(kItemMenuEmpty);
    TAvsRun::UnloadAsset("item_menu");
}

int32_t TItemMenu::Init() {
    m_layout.Start(this, kItemMenuFolder, "item_menu");
    m_help = static_cast<TMenuHelp*>(AddChild(new TMenuHelp));
    PlaySystemSe("011_windw_opn", 1.0f);
    return vor::TASK_RUNNING;
}

const char* TItemMenu::GetItemText(int32_t index) const {
    return index >= 0 && index < ITEMS ? m_texts[index] : nullptr;
}

// Gives up at the first missing part. A failed call may leave some pointers set, so the members
// are ready for use only once it returns true.
bool TItemMenu::FindParts() {
    for (int32_t i = 0; i < ITEMS; ++i) {
        m_cells[i] = m_layout.Part("item_cursor_a_%d", i);
        if (m_cells[i] == nullptr) return false;
    }
    m_frame = m_layout.Part("item_red_frame");
    m_base = m_layout.Part("base");
    m_baseLeft = m_layout.Part("base_left");
    m_baseRight = m_layout.Part("base_right");
    return m_frame != nullptr && m_base != nullptr && m_baseLeft != nullptr && m_baseRight != nullptr;
}

void TItemMenu::MoveFrame() {
    TAvsImage* image = GetImage();
    if (image == nullptr || m_frame == nullptr) return;
    // The cell has no null check of its own: the callers run after FindParts has succeeded.
    const CgParams* cell = m_cells[GetIndex()];
    m_frame->m_x = cell->m_x;
    m_frame->m_y = cell->m_y;
    const int32_t key = ItemMenuHash("item_red_frame");
    CgParams target{};
    image->Transition(key, 0.0f, target, 0, kItemMenuCurveLinear, 0.0f, nullptr);
    // Alpha goes to 1 with no duration before the 400 ms swing towards 0, so each move starts the
    // pulse from full.
    target.m_alpha = 1.0f;
    image->Transition(key, 0.0f, target, CG_MASK_ALPHA, kItemMenuCurveLinear, 0.0f, nullptr);
    target.m_alpha = 0.0f;
    image->Transition(key, kItemMenuPulseMs, target, CG_MASK_ALPHA, kItemMenuCurveSwing, 0.0f, nullptr);
}

// Stock is checked first and taken last, so an item without effect is not spent. Stock numbers
// start at 1 while the effect call takes the index itself: index 3 draws on stock 4.
bool TItemMenu::UseItem(int32_t index) {
    if (index < 0 || index >= ITEMS || GetItemStock(index + 1) < 1) return false;
    // The leading :: is needed, as a plain UseItem would find this member function.
    if (!::UseItem(CGameControl::GetPlayerSlot(), index)) return false;
    UseItemStock(index + 1);
    NotifyScoreItemUse();
    return true;
}

void TItemMenu::Choose() {
    PlaySystemSe(UseItem(GetIndex()) ? "024_kaifuku" : "007_sys_ng", 1.0f);
}

// Handles one direction per frame, up before down, left and right. The focus stops at the edges
// without wrapping, and a press that does not move it makes no sound.
void TItemMenu::PadCursor() {
    const uint32_t pressed = vor::GetPad(0).GetPressed();
    const int32_t before = GetIndex();
    if (pressed & vor::PAD_UP) {
        if (m_row > 0) --m_row;
    } else if (pressed & vor::PAD_DOWN) {
        if (m_row < ROWS - 1) ++m_row;
    } else if (pressed & vor::PAD_LEFT) {
        if (m_column > 0) --m_column;
    } else if (pressed & vor::PAD_RIGHT) {
        if (m_column < COLUMNS - 1) ++m_column;
    }
    if (GetIndex() == before) return;
    MoveFrame();
    PlaySystemSe("008_sys_cursor", 1.0f);
}

void TItemMenu::FillTexts() {
    TextSlotHandle slot("item_0");
    for (int32_t i = 0; i < ITEMS; ++i) {
        const char* name = GetBankText(10, i);
        const int32_t stock = GetItemStock(i + 1);
        // Two fixed digits: a stock of 7 shows as x07, and from 100 up only the last two remain,
        // so 123 shows as x23.
        const char tens[2] = {char('0' + (stock / 10) % 10), '\0'};
        const char ones[2] = {char('0' + stock % 10), '\0'};
        std::snprintf(m_texts[i], sizeof(m_texts[i]), "%s x%s%s", name != nullptr ? name : "", tens, ones);
        // The text above is built even when the slots run out, as GetItemText reads it too.
        if (slot) {
            slot.SetText(m_texts[i]);
            slot.Next();
        }
    }
    const char* info = GetBankText(2, 381 + GetIndex());
    TextSlotHandle("item_info").SetText(info != nullptr ? info : kItemMenuEmpty);
}

int32_t TItemMenu::Update() {
    // The layout's runner has ended: the parts held are gone, or were never
    // found; the screen closes as if its panel had left.
    if (m_layout.HasEnded()) {
        // Only a layout that ended before the parts were found is reported.
        if (m_state == STATE_WAITING) m_layout.ReportEndedEarly();
        if (vor::Task* parent = GetParent()) parent->PostEvent(0);
        return vor::TASK_FINISHED;
    }
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    switch (m_state) {
        case STATE_WAITING:
            if (FindParts()) {
                MoveFrame();
                // The panel starts outside at 2000 and makes its first step inwards on the next
                // update.
                m_baseRight->m_x = OUT_X;
                m_baseRight->m_alpha = 1.0f;
                m_state = STATE_OPEN;
            }
            break;
        case STATE_OPEN:
            // Each frame covers an eighth of the distance left to 0: 2000, 1750, 1531.25. Input is
            // already taken during the slide.
            m_baseRight->m_x -= m_baseRight->m_x / 8.0f;
            PadCursor();
            if (pad.IsPressed(vor::PAD_CROSS)) {
                Choose();
            } else if (pad.IsPressed(vor::PAD_CIRCLE)) {
                PlaySystemSe("012_windw_cls", 1.0f);
                m_state = STATE_CLOSING;
            } else if (mouse.IsPressed(kItemMenuLeft)) {
                for (int32_t order = 0; order < ITEMS; ++order) {
                    const int32_t cell = kItemMenuHitOrder[order];
                    const CgParams* part = m_cells[cell];
                    if (!IsMouseInRectEx(part->m_x + 5.0f, part->m_y + 5.0f, 370.0f, 45.0f, false)) continue;
                    // Turns the place in the hit order back into a focus: order 5 gives column 1
                    // and row 1, so index 3, which is kItemMenuHitOrder[5]. This needs the table
                    // to list whole columns.
                    m_column = order < ROWS ? 0 : 1;
                    m_row = order % ROWS;
                    MoveFrame();
                    Choose();
                }
            } else if (mouse.IsPressed(kItemMenuRight)) {
                PlaySystemSe("012_windw_cls", 1.0f);
                m_state = STATE_CLOSING;
            }
            break;
        default:
            // From 0 the panel goes to 250, 468.75 and on, passing GONE_X in the sixth frame. The
            // target lies beyond that limit because an approach by eighths would not get past its
            // own target.
            m_baseRight->m_x += (OUT_X - m_baseRight->m_x) / 8.0f;
            if (m_baseRight->m_x > GONE_X) {
                if (vor::Task* parent = GetParent()) parent->PostEvent(0);
                return vor::TASK_FINISHED;
            }
            break;
    }
    // Runs after the switch, so an item used or a focus moved in this frame shows at once.
    FillTexts();
    return vor::TASK_RUNNING;
}
