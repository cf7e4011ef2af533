/*
 * Runs a one-line help text through a small state machine that Update advances by at most one
 * state a frame. SetHelpId fills the buffer and leaves the panel idle; Refresh then starts the
 * sequence of layout, part search, first placing and running. The text slots point straight at the
 * buffer, so a new text only rewrites it. Each path that touches the found parts first forgets
 * them if the layout has ended, because their pointers are then no longer valid.
 */
#include "TMenuHelp.h"

#include <cstring>

#include "NameHash.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"
#include "Text.h"
#include "TextBank.h"
#include "TextSlotTable.h"

namespace {

constexpr const char* kScriptFolder = "make_data/AvsScript/Q5/menu";
constexpr const char* kPartNames[2] = {"menu_help0", "menu_help1"};
constexpr float LAYOUT_WIDTH = 1280.0f;
constexpr float LAYOUT_HEIGHT = 720.0f;
constexpr float FIRST_COPY_X = 200.0f;
constexpr float TEXT_SCALE = 0.8f;
// Layout units a running text moves per second.
constexpr float TICKER_SPEED = 60.0f * 2.0f;
// The text's width is estimated from its length: two thirds of a 20-unit
// glyph per byte.
constexpr float BYTE_WIDTH_SHARE = 0.6666667f;
constexpr float GLYPH_WIDTH = 20.0f;

}  // namespace

TMenuHelp::~TMenuHelp() {
    // The slots keep a pointer only: they must not outlive the buffer.
    for (const char* name : kPartNames) {
        TextSlotHandle slot(name);
        // Another panel may have put its own buffer into the slot since, and that one must stay.
        if (slot.GetText() == m_text) slot.SetText(nullptr);
    }
}

int32_t TMenuHelp::Init() {
    m_layout.Start(this, kScriptFolder, "menu_help");
    // Registered once here; later texts reach the slots through the same pointer, so the buffer
    // must stay at its address.
    for (const char* name : kPartNames) TextSlotTable::SetText(name, m_text);
    m_copyX[0] = m_copyX[1] = 0.0f;
    m_state = STATE_IDLE;
    m_scrolling = 0;
    return vor::TASK_RUNNING;
}

void TMenuHelp::ForgetEndedParts() {
    if (!m_layout.HasEnded()) return;
    m_params[0] = m_params[1] = nullptr;
    m_texts[0] = m_texts[1] = nullptr;
}

void TMenuHelp::SetHelpId(int32_t id, int32_t group) {
    // A screen may call in the frame after the layout ended, before this
    // panel's own update.
    ForgetEndedParts();
    // Hidden at once, so that the old line does not stay visible while the new one waits for
    // Refresh.
    for (CgParams* params : m_params)
        if (params != nullptr) params->m_alpha = 0.0f;
    m_id = 0;
    SetHelpText(GetBankText(2, 0));
    m_state = STATE_IDLE;
    if (id != 0) {
        m_id = id;
        SetHelpText(GetBankText(group, id));
    }
}

void TMenuHelp::Refresh() {
    m_state = STATE_LAYOUT;
}

void TMenuHelp::Clear() {
    m_state = STATE_CLEARED;
    m_text[0] = '\0';
}

void TMenuHelp::SetHelpText(const char* text) {
    if (text == nullptr) text = "";
    m_hasSource = text[0] != '\0';
    std::strncpy(m_text, text, TEXT_SIZE - 1);
    m_text[TEXT_SIZE - 1] = '\0';
    for (char* c = m_text; *c != '\0'; ++c)
        if (*c == '\n') *c = ' ';
    // The width counts every byte of the given text, beyond the buffer too.
    m_textWidth = float(int32_t(float(std::strlen(text)) * BYTE_WIDTH_SHARE)) * GLYPH_WIDTH;
    // The limit is 880 units. A text of 67 bytes is taken as 44 glyphs, 880 units, and stays
    // centred; 68 bytes give 45 glyphs, 900 units, and run.
    m_scrolling = m_textWidth > LAYOUT_WIDTH - MARGIN ? 1 : 0;
    Layout();
}

void TMenuHelp::Layout() {
    if (m_scrolling != 0) {
        // Each layout starts the ticker from the beginning. For a width of 900 the copies start at
        // 200 and 1500, which leaves 400 units between the end of the first and the start of the
        // second.
        m_copyX[0] = FIRST_COPY_X;
        m_copyX[1] = FIRST_COPY_X + m_textWidth + MARGIN;
        Place();
    } else {
        m_copyX[1] = LAYOUT_WIDTH;
    }
}

bool TMenuHelp::FindTextParts() {
    TAvsImage* image = GetImage();
    bool both = image != nullptr;
    for (int32_t i = 0; i < 2; ++i) {
        m_params[i] = nullptr;
        m_texts[i] = image != nullptr ? image->FindTextPart(int32_t(vor::CalcNameHash(kPartNames[i])), &m_params[i])
                                      : nullptr;
        // Only the parameter blocks decide success; a part without a text object still counts as
        // found. Until both blocks exist Update stays in STATE_FIND and searches again the next
        // frame.
        both = both && m_params[i] != nullptr;
    }
    return both;
}

void TMenuHelp::Place() {
    ForgetEndedParts();
    if (!m_hasSource) return;
    const int32_t copies = m_scrolling != 0 ? 2 : 1;
    for (int32_t i = 0; i < copies; ++i) {
        CgParams* params = m_params[i];
        if (params == nullptr) break;
        params->m_alpha = 1.0f;
        if (m_texts[i] == nullptr) continue;  // no text pool: nothing to draw
        const float x = m_scrolling != 0 ? m_copyX[i] : 0.0f;
        // Turns layout units with the origin in the middle of the screen into a fraction of the
        // screen: a box 1280 wide at x 0 gets left 0, one 640 wide gets 0.25.
        const float left = (x - float(params->m_sourceWidth) * 0.5f) / LAYOUT_WIDTH + 0.5f;
        const float top = (params->m_y - float(params->m_sourceHeight) * 0.5f) / LAYOUT_HEIGHT + 0.5f;
        const uint32_t alignment = m_scrolling != 0 ? TEXT_ALIGN_VCENTER : TEXT_ALIGN_CENTER | TEXT_ALIGN_VCENTER;
        CText::SetPosition(m_texts[i], left, top, alignment, TEXT_SCALE);
    }
}

int32_t TMenuHelp::Update() {
    ForgetEndedParts();
    switch (m_state) {
        case STATE_LAYOUT:
            Layout();
            m_state = STATE_FIND;
            break;
        case STATE_FIND:
            if (FindTextParts()) m_state = STATE_SHOW;
            break;
        case STATE_SHOW:
            m_state = STATE_RUNNING;
            Place();
            break;
        case STATE_RUNNING:
            if (m_scrolling != 0) {
                const float step = vor::GetFrameTime() * TICKER_SPEED;
                for (float& x : m_copyX) {
                    x -= step;
                    // A copy of width 900 goes on until x reaches -1540, then starts again at
                    // 1700, right of the screen.
                    if (x <= -m_textWidth - LAYOUT_WIDTH * 0.5f) x = m_textWidth + WRAP_DISTANCE;
                }
            }
            // Placed every frame, for a centred text too, so alpha and position follow the current
            // parts.
            Place();
            break;
        case STATE_CLEARED:
            // One last placing with the emptied buffer, after which the panel rests.
            m_state = STATE_IDLE;
            Place();
            break;
        default:
            break;
    }
    return vor::TASK_RUNNING;
}
