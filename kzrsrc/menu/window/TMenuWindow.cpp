/*
 * Drives a modal message window as a small state machine, stepped once per update. Init starts the
 * layout script, and the update then retries the part lookup until the layout can supply them all.
 * The text is measured before the window opens, because the opening animation grows the frame to
 * the measured scale. Pad and mouse input picks one result, which is held while the frame shrinks
 * and is posted to the parent just before the task finishes. The looked-up part pointers are
 * shared by the sizing, highlight and click code, and they are dropped as soon as the layout
 * runner is gone.
 */
#include "TMenuWindow.h"

#include <algorithm>
#include <cstring>

#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TextSlotTable.h"

namespace {

constexpr const char* kScriptFolder = "make_data/AvsScript/Q5/menu";
constexpr const char* kTextSlot = "window_text";
// Same order as the PART_ values, since Init pairs name and part by index: "common_yes_b" is
// PART_YES_BUTTON, "common_yes" its highlight.
constexpr const char* kPartNames[] = {"middle_0",   "common_yes_b", "common_no_b", "common_ok_b",
                                      "common_yes", "common_no",    "common_ok"};

constexpr uint32_t MOUSE_LEFT = 1;
constexpr uint32_t MOUSE_RIGHT = 2;
constexpr int32_t CURVE_LINEAR = 0;
constexpr int32_t CURVE_SWING = 1;  // to the target and back, until cancelled
constexpr float OPEN_MS = 150.0f;
constexpr float HIGHLIGHT_MS = 400.0f;
// The frame's artwork at scale 1, in layout units.
constexpr float FRAME_WIDTH = 500.0f;
constexpr float FRAME_HEIGHT = 270.0f;

int32_t Hash(const char* name) {
    return int32_t(vor::CalcNameHash(name));
}

bool IsLineBreak(unsigned char c) {
    return c == 10 || c == 13;
}

}  // namespace

TMenuWindow::TMenuWindow(int32_t kind, const char* text, int32_t stopMusicOnYes)
    : m_kind(kind), m_stopMusicOnYes(stopMusicOnYes == 1 ? 1 : 0) {
    if (text != nullptr) {
        // strncpy writes no terminator when the text fills the limit, so the last byte is set by
        // hand. A null text leaves the buffer empty.
        std::strncpy(m_text, text, TEXT_SIZE - 1);
        m_text[TEXT_SIZE - 1] = '\0';
    }
    TextSlotHandle(kTextSlot).SetText(m_text);
}

TMenuWindow::~TMenuWindow() {
    // The slot keeps a pointer only: it must not outlive the copy.
    TextSlotHandle slot(kTextSlot);
    // Another window may have put its own text in the slot by now, so it is cleared only while it
    // still points to this copy.
    if (slot.GetText() == m_text) slot.SetText(nullptr);
}

int32_t TMenuWindow::Init() {
    AddChild(new TAvsRun(kScriptFolder, "menu_window", &m_run));
    m_image = TAvsRun::GetAvsImage(m_run);
    m_windowState = STATE_WAITING;
    for (int32_t i = 0; i < PART_COUNT; ++i) m_parts[i] = {Hash(kPartNames[i]), nullptr};
    return vor::TASK_RUNNING;
}

// Looks up every part even after a miss. Each pointer is cleared first so that one from an earlier
// lookup cannot pass as found.
bool TMenuWindow::FindParts() {
    TAvsImage* image = GetImage();
    bool all = image != nullptr;
    for (Part& part : m_parts) {
        part.m_params = nullptr;
        if (image != nullptr) image->FindPart(part.m_hash, &part.m_params);
        all = all && part.m_params != nullptr;
    }
    return all;
}

int32_t TMenuWindow::Update() {
    // Parts go with the runner: once it has ended none of them is left.
    if (m_run == nullptr) {
        for (Part& part : m_parts) part.m_params = nullptr;
    }
    switch (m_windowState) {
        case STATE_WAITING:
            if (FindParts()) {
                // Must come before Show, whose animation reads the scales computed here.
                FitToText(m_text);
                Show();
            }
            break;
        case STATE_SHOWN:
            // Input pressed in the frame the window appears does not count.
            m_windowState = STATE_INPUT;
            break;
        case STATE_INPUT:
            TakeInput();
            break;
        case STATE_CLOSING: {
            const CgParams* frame = m_parts[PART_FRAME].m_params;
            // Scales are cut to whole hundredths, so 0.009 already counts as closed, but both axes
            // must get there. A missing frame means the layout has ended, and the window finishes
            // without waiting for the animation.
            if (frame == nullptr || (int32_t(frame->m_scaleX * 100.0f) <= 0 && int32_t(frame->m_scaleY * 100.0f) <= 0))
                m_windowState = STATE_DONE;
            break;
        }
        case STATE_DONE:
            if (GetParent() != nullptr) GetParent()->PostEvent(m_result);
            return vor::TASK_FINISHED;
        default:
            break;
    }
    return vor::TASK_RUNNING;
}

// Estimates the text size from its bytes. Thirty single-byte characters give 30 * 18 + 48 = 588, a
// horizontal scale of 1.176. Height grows with each CR or LF byte, not with lines: five breaks
// give 160 + 128 = 288, a scale of about 1.07, while four stay at 1.
void TMenuWindow::FitToText(const char* text) {
    int32_t widest = 0;
    int32_t line = 0;
    int32_t breaks = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p != nullptr && *p != 0; ++p) {
        if (IsLineBreak(*p)) {
            widest = std::max(widest, line);
            line = 0;
            ++breaks;
        } else {
            // Bytes of multi-byte characters are narrower than single-byte ones.
            line += (*p & 0x80) != 0 ? 12 : 18;
        }
    }
    float width = float(std::max(widest, line) + 48);
    float height = float(32 * breaks);
    if (m_kind == KIND_OK) {
        width = std::max(width, 168.0f);
    } else if (m_kind == KIND_YES_NO && width <= 400.0f) {
        width = 400.0f;
    }
    height += 96.0f + 32.0f;
    m_frameScaleX = std::max(width / FRAME_WIDTH, 1.0f);
    m_frameScaleY = std::max(height / FRAME_HEIGHT, 1.0f);

    const float frameHeight = m_frameScaleY * FRAME_HEIGHT;
    CgParams* base = nullptr;
    if (TAvsImage* image = GetImage()) image->FindPart(Hash("window_text_base"), &base);
    if (base != nullptr) base->m_y = frameHeight * -0.25f;
    // The buttons keep 80 units above the lower edge of the frame, however tall it gets: at scale
    // 1 that is 135 - 80 = 55.
    const float buttonY = frameHeight * 0.5f - 80.0f;
    const int32_t yesNo[] = {PART_YES_BUTTON, PART_NO_BUTTON, PART_YES_HIGHLIGHT, PART_NO_HIGHLIGHT};
    const int32_t ok[] = {PART_OK_BUTTON, PART_OK_HIGHLIGHT};
    if (m_kind == KIND_YES_NO) {
        for (int32_t part : yesNo)
            if (m_parts[part].m_params != nullptr) m_parts[part].m_params->m_y = buttonY;
    } else if (m_kind == KIND_OK) {
        for (int32_t part : ok)
            if (m_parts[part].m_params != nullptr) m_parts[part].m_params->m_y = buttonY;
    }
}

void TMenuWindow::Animate(bool open) {
    TAvsImage* image = GetImage();
    if (image == nullptr) return;
    CgParams target{};
    target.m_scaleX = open ? m_frameScaleX : 0.0f;
    target.m_scaleY = open ? m_frameScaleY : 0.0f;
    const uint32_t mask = CG_MASK_SCALE_X | CG_MASK_SCALE_Y;
    image->Transition(m_parts[PART_FRAME].m_hash, OPEN_MS, target, mask, CURVE_LINEAR, 0.0f, nullptr);
    // The group goes to 1 and not to the frame's scale, so text and buttons are not stretched with
    // a larger frame.
    target.m_scaleX = target.m_scaleY = open ? 1.0f : 0.0f;
    image->Transition(Hash("dummy"), OPEN_MS, target, mask, CURVE_LINEAR, 0.0f, nullptr);
}

void TMenuWindow::SetAlpha(int32_t part, float alpha) {
    if (m_parts[part].m_params != nullptr) m_parts[part].m_params->m_alpha = alpha;
}

void TMenuWindow::Show() {
    Animate(true);
    SetAlpha(PART_YES_BUTTON, 0.0f);
    SetAlpha(PART_NO_BUTTON, 0.0f);
    SetAlpha(PART_OK_BUTTON, 0.0f);
    if (m_kind == KIND_OK) {
        SetAlpha(PART_OK_BUTTON, 1.0f);
    } else if (m_kind == KIND_YES_NO) {
        SetAlpha(PART_YES_BUTTON, 1.0f);
        SetAlpha(PART_NO_BUTTON, 1.0f);
    }
    // Off before on matters for the OK kind: both indexes lead to the same overlay there, and the
    // reverse order would leave it dark.
    SetHighlight(false, (m_cursor + 1) % 2);
    SetHighlight(true, m_cursor);
    m_windowState = STATE_SHOWN;
}

void TMenuWindow::SetHighlight(bool on, int32_t index) {
    TAvsImage* image = GetImage();
    if (image == nullptr || index < 0 || index >= 3) return;
    const int32_t overlay = m_parts[m_kind == KIND_OK ? PART_OK_HIGHLIGHT : PART_YES_HIGHLIGHT + index].m_hash;
    CgParams target{};
    // Mask 0 cancels the running changes. Without it an earlier swing would go on, as it has no
    // end of its own.
    image->Transition(overlay, 0.0f, target, 0, CURVE_LINEAR, 0.0f, nullptr);
    target.m_alpha = on ? 1.0f : 0.0f;
    image->Transition(overlay, 0.0f, target, CG_MASK_ALPHA, CURVE_LINEAR, 0.0f, nullptr);
    if (on) {
        target.m_alpha = 0.0f;
        // Starts from the full alpha set just above, so the highlight pulses between 1 and 0.
        image->Transition(overlay, HIGHLIGHT_MS, target, CG_MASK_ALPHA, CURVE_SWING, 0.0f, nullptr);
    }
}

void TMenuWindow::MoveCursor() {
    if (m_kind != KIND_YES_NO) return;
    if (vor::GetPad(0).IsRepeat(vor::PAD_LEFT | vor::PAD_RIGHT) == 0) return;
    const int32_t other = m_cursor;
    // With two entries left and right do the same: either one switches to the other button.
    m_cursor = (m_cursor + 1) % 2;
    PlaySystemSe("008_sys_cursor", 1.0f);
    SetHighlight(false, other);
    SetHighlight(true, m_cursor);
}

// Uses the button's current position, so the click area follows the buttons when FitToText moves
// them.
bool TMenuWindow::IsClickOn(int32_t part) const {
    const CgParams* button = m_parts[part].m_params;
    return button != nullptr && IsMouseInRectEx(button->m_x + 5.0f, button->m_y, 110.0f, 60.0f, false);
}

void TMenuWindow::TakeInput() {
    // Runs first, so a decision pressed in the same frame applies to the button just reached.
    MoveCursor();
    const vor::Pad pad = vor::GetPad(0);
    const vor::Mouse mouse = vor::GetMouse(0);
    if (pad.IsPressed(vor::PAD_CROSS)) {
        const int32_t result = m_kind == KIND_OK ? RESULT_OK : m_cursor == 0 ? RESULT_YES : RESULT_NO;
        if (m_stopMusicOnYes != 0 && (result == RESULT_YES || result == RESULT_OK)) {
            StopBgm();
            PlaySystemSe("001_sys_decision0", 1.0f);
        } else {
            PlaySystemSe("002_sys_decision1", 1.0f);
        }
        Close(result);
    } else if (mouse.IsPressed(MOUSE_LEFT)) {
        // Hidden buttons answer too: the buttons are tested whatever the kind.
        int32_t result = 0;
        if (IsClickOn(PART_YES_BUTTON) || IsClickOn(PART_OK_BUTTON)) {
            result = RESULT_YES;
        } else if (IsClickOn(PART_NO_BUTTON)) {
            result = RESULT_NO;
        }
        // Zero means the click hit no button, and the window stays open.
        if (result != 0) {
            PlaySystemSe("002_sys_decision1", 1.0f);
            Close(result);
        }
    } else if (pad.IsPressed(vor::PAD_CIRCLE) || mouse.IsPressed(MOUSE_RIGHT)) {
        PlaySystemSe("006_sys_cancel", 1.0f);
        Close(RESULT_CANCEL);
    }
}

// Leaving STATE_INPUT here stops further input, so the stored result cannot change before it is
// posted.
void TMenuWindow::Close(int32_t result) {
    m_result = result;
    Animate(false);
    m_windowState = STATE_CLOSING;
}
