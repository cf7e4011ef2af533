/*
 * Keeps the text a running script has on screen and advances it once a frame. Script calls fill
 * the current line or the option list, and LineBreak moves on to the next line. Update first
 * checks the click wait, then does one of four things: options, skip, deadline or typing. It then
 * places the lines and prints the options, while Draw renders the lines. Typewriter texts and
 * option captions are kept as pointers, so the script's text must outlive their use here.
 */
#include "TDemoText.h"

#include <cmath>
#include <string>

#include "Animation/ZodivAnimationTimeController.h"
#include "MenuCursor.h"
#include "Mouse.h"
#include "NameHash.h"
#include "OptionSettings.h"
#include "Pad.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "SoundRequest.h"
#include "Text.h"

namespace {

constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kYellow[3] = {1.0f, 1.0f, 0.0f};
constexpr float kOptionWhite[3] = {1.0f, 1.0f, 1.0f};
constexpr float kTypeRate = 20.0f;  // characters per second of frame time
constexpr float kCursorX = 0.09166667f;
constexpr float kOptionX = 0.11111111f;

// Rows are 24 units apart from 80 on a height of 480: row 0 gives 0.167, row 1 gives 104 / 480,
// about 0.217.
float OptionY(int32_t row) {
    return float(row * 24 + 80) / 480.0f;
}

// The choice cursor: one column over the options, wrapping, with the
// system's cursor sound on each move.
class CSelector : public vor::Selector {
public:
    explicit CSelector(int32_t rows) : Selector(0, 1, rows, MODE_WRAP) {}
    void OnMove(int32_t, int32_t) override { PlaySystemSe("008_sys_cursor", 1.0f); }
};

// Bytes of the character led by c; 0 for a byte that leads none.
int32_t LeadLength(uint8_t c) {
    // Bytes 0x80 to 0xBF only continue a character, and 0xC0 and 0xC1 would start overlong forms,
    // so they all give 0. A lead of 0xE3 gives 3.
    if (c < 0x80) return 1;
    if (c < 0xC2) return 0;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    if (c < 0xF8) return 4;
    if (c < 0xFC) return 5;
    if (c < 0xFE) return 6;
    return 1;
}

// Walks at most limit characters (all with a negative limit); returns how
// many were whole, and their bytes through length. A character cut short by
// the text's end counts as the end.
int32_t WalkCharacters(const char* text, int32_t limit, int32_t* length) {
    int32_t count = 0, at = 0;
    if (text != nullptr) {
        while (text[at] != 0 && (limit < 0 || count < limit)) {
            const int32_t bytes = LeadLength(uint8_t(text[at]));
            if (bytes == 0) break;
            int32_t k = 1;
            while (k < bytes && text[at + k] != 0) ++k;
            // The text 0xE3 0x81 0x00 promises three bytes but has two: k stops at 2 and the walk
            // ends without counting them. As the position moves only by whole characters, a prefix
            // never splits one, and the terminator is never passed.
            if (k < bytes) break;
            at += bytes;
            ++count;
        }
    }
    if (length != nullptr) *length = at;
    return count;
}

}  // namespace

int32_t CountTextCharacters(const char* text) {
    return WalkCharacters(text, -1, nullptr);
}

// A negative count becomes 0 here, because WalkCharacters takes a negative limit as no limit. For
// "aé", a count of 2 gives 3 bytes.
int32_t TextPrefixLength(const char* text, int32_t count) {
    int32_t length = 0;
    WalkCharacters(text, count < 0 ? 0 : count, &length);
    return length;
}

TDemoText::TDemoText() : m_skip("$demoskip"), m_window("$quilla_window") {
    for (CText*& line : m_lines) line = CText::Allocate();
}

TDemoText::~TDemoText() {
    for (CText* line : m_lines) {
        if (line != nullptr) CText::Release(line);
    }
}

const CText* TDemoText::GetLine(int32_t index) const {
    return index >= 0 && index < LINE_COUNT ? m_lines[index] : nullptr;
}

// Writes the line at m_lineIndex without moving on, so a second call with no LineBreak between
// replaces the first text. Past the fifth line the text is dropped, but the deadline and the
// window variable are still set.
void TDemoText::ShowText(const char* text, float timeMs, int32_t speakerKey) {
    if (m_skip.Get() != 0) return;
    if (m_mode == MODE_SUBTITLE && GetOptionSubtitles() == 0) return;
    // The clock runs in seconds: 2500 ms at time 10.0 gives 12.5. A time of 0 leaves an earlier
    // deadline in force.
    if (timeMs != 0.0f) m_deadline = Zodiv::PAnimation::PTimeController::GetGlobalTime() + timeMs / 1000.0f;
    if (m_lineIndex < LINE_COUNT) {
        CText* line = m_lines[m_lineIndex];
        bool white = true;
        if (m_mode == MODE_TYPEWRITER) {
            // Only the pointer is stored and the visible line is emptied; Type then fills it piece
            // by piece.
            m_stored[m_lineIndex] = text;
            white = false;
            if (line != nullptr) CText::SetText(line, "");
        } else {
            if (m_mode == MODE_SPEAKER || m_mode == MODE_CUSTOM) {
                // In these two layouts only the speaker key of "white" gives white text with a
                // shadow; other speakers get black without one.
                white = uint32_t(speakerKey) == vor::CalcNameHash("white");
            }
            if (line != nullptr) CText::SetText(line, text);
        }
        if (line != nullptr) {
            CText::SetColor(line, white ? kWhite : kBlack);
            CText::SetShadow(line, white);
        }
        m_linesUsed = m_lineIndex + 1;
    }
    if (m_mode == MODE_TYPEWRITER) m_window.Set(1);
}

// The index may reach LINE_COUNT, one past the last line; ShowText then writes nothing.
void TDemoText::LineBreak() {
    if (m_lineIndex < LINE_COUNT) ++m_lineIndex;
}

void TDemoText::AddOption(const char* caption, int32_t optionOffset) {
    // Adding an option takes back any selection, so a new choice starts with no row marked.
    m_cursor = -1;
    if (m_optionCount < OPTION_COUNT) m_options[m_optionCount++] = Option{caption, optionOffset};
}

void TDemoText::BeginParagraph() {
    // The lines keep their old texts, but with none in use they are neither placed nor drawn.
    m_linesUsed = 0;
    m_lineIndex = 0;
    m_typeLine = 0;
    // The typewriter never types a text of an earlier paragraph.
    for (const char*& stored : m_stored) stored = nullptr;
    if (m_mode == MODE_TYPEWRITER) m_window.Set(0);
}

void TDemoText::WaitClick() {
    m_waiting = true;
}

void TDemoText::SetWindow(float x, float y) {
    // Must come before m_mode changes: BeginParagraph lowers the window variable only while the
    // mode is still the typewriter.
    BeginParagraph();
    // An x of 0 makes y a layout number: (0, 2) selects the typewriter, while (0.3, 0.6) is a free
    // position.
    if (x != 0.0f) {
        m_customX = x;
        m_customY = y;
        m_mode = MODE_CUSTOM;
    } else {
        // A number no integer holds is one more unknown layout.
        m_mode = std::fabs(y) < 2147483520.0f ? int32_t(y) : -1;
    }
}

bool TDemoText::IsBusy() {
    return m_waiting;
}

void TDemoText::Clear() {
    BeginParagraph();
    m_deadline = 0.0f;
    m_waiting = false;
}

int32_t TDemoText::Update() {
    if (m_waiting) {
        if (m_skip.Get() != 0 || vor::GetPad(0).IsPressed(vor::PAD_CROSS) || vor::GetMouse(0).IsPressed(1)) {
            m_waiting = false;
        }
    }
    // While options are open, the skip, the deadline and the typing wait; a deadline that has
    // passed meanwhile clears the text on a later update.
    if (m_optionCount > 0) {
        UpdateOptions();
    } else if (m_linesUsed > 0 && m_skip.Get() != 0) {
        Clear();
    } else if (m_deadline != 0.0f && Zodiv::PAnimation::PTimeController::GetGlobalTime() >= m_deadline) {
        Clear();
    } else if (m_mode == MODE_TYPEWRITER) {
        Type(vor::GetFrameTime());
    }
    // Placed anew each frame, because a LineBreak shifts lines already shown in the subtitle and
    // caption layouts.
    PlaceLines();
    DrawOptions();
    return vor::TASK_RUNNING;
}

void TDemoText::UpdateOptions() {
    m_cursor = CSelector(m_optionCount).StepIndex(m_cursor);
    const bool decide = vor::GetPad(0).IsPressed(vor::PAD_CROSS) != 0;
    if (m_cursor >= 0) {
        PrintText(">", kCursorX, OptionY(m_cursor), kYellow, 0, true);
        if (decide) {
            // The offset has to be read before the list is emptied.
            if (vor::Task* runner = GetParent()) runner->PostEvent(m_options[m_cursor].m_offset);
            m_optionCount = 0;
            m_cursor = -1;
        }
    } else if (decide) {
        // With no row marked, the first press only marks row 0; another press is needed to choose.
        m_cursor = 0;
    }
}

void TDemoText::Type(float frameTime) {
    if (m_typeLine >= m_linesUsed) return;
    const char* text = m_stored[m_typeLine];
    // Half a second adds 10 characters; the fraction is carried over to the next frame.
    m_typeProgress += frameTime * kTypeRate;
    const int32_t shown = int32_t(std::floor(m_typeProgress));
    const int32_t length = TextPrefixLength(text, shown);
    // As long as the line is: a fixed buffer would cut it short.
    const std::string prefix(text != nullptr ? text : "", size_t(length));
    if (CText* line = m_lines[m_typeLine]) CText::SetText(line, prefix.c_str());
    // A null text counts 0 characters, so its line is finished at once and typing moves on.
    if (shown >= CountTextCharacters(text)) {
        m_typeProgress = 0.0f;
        ++m_typeLine;
    }
}

void TDemoText::PlaceLines() {
    const float last = float(m_lineIndex);
    for (int32_t i = 0; i < m_linesUsed; ++i) {
        CText* line = m_lines[i];
        if (line == nullptr) continue;
        const float row = float(i);
        switch (m_mode) {
        case MODE_CAPTION:
            // Centres the block on 0.5: with two lines, last is 1 and the rows land at 0.475 and
            // 0.525.
            CText::SetPosition(line, 0.5f, 0.5f - (last - 2.0f * row) * 0.025f, TEXT_ALIGN_CENTER, 0.8f);
            break;
        case MODE_TYPEWRITER:
            CText::SetPosition(line, 0.15f, 0.875f + row * 0.05f - 0.0902777761f, 0, 0.8f);
            break;
        case MODE_SPEAKER:
            CText::SetPosition(line, 0.24f, 0.892f + row * 0.05f, 0, 0.75f);
            break;
        case MODE_CUSTOM:
            CText::SetPosition(line, m_customX, m_customY + row * 0.05f, 0, 0.75f);
            break;
        default:
            // The newest line stays at 0.925 and pushes earlier ones up: two lines land at 0.875
            // and 0.925.
            CText::SetPosition(line, 0.5f, 0.925f - (last - row) * 0.05f, TEXT_ALIGN_CENTER, 0.8f);
            break;
        }
    }
}

void TDemoText::DrawOptions() const {
    for (int32_t j = 0; j < m_optionCount; ++j) {
        const char* caption = m_options[j].m_caption;
        PrintText(caption ? caption : "", kOptionX, OptionY(j), j == m_cursor ? kYellow : kOptionWhite, 0, true);
    }
}

void TDemoText::Draw(Zodiv::PRendering::PRenderer* renderer) {
    for (int32_t i = 0; i < m_linesUsed; ++i) {
        if (m_lines[i] != nullptr) CText::Draw(m_lines[i], renderer);
    }
}
