#pragma once
// The one-line help panel at the bottom of the menu screens. A screen adds
// it as its child and hands it a text-bank entry whenever its focus
// changes; the panel shows the text centred when it fits and otherwise runs
// it from right to left as an endless ticker of two copies. Its layout is
// the menu script "menu_help" with the text parts "menu_help0" and
// "menu_help1", which must have no parent: the panel places their texts
// itself.
#include <cstdint>

#include "ScreenLayout.h"
#include "ZodivTask.h"

class CText;
class TAvsImage;
struct CgParams;

class TMenuHelp : public vor::zodiv::ZodivTask {
public:
    enum : int32_t { STATE_IDLE, STATE_LAYOUT, STATE_FIND, STATE_SHOW, STATE_RUNNING, STATE_CLEARED };
    static constexpr int32_t TEXT_SIZE = 512;
    // Space between the two copies of a running text, and how far a copy
    // jumps back once it has left the screen.
    static constexpr float MARGIN = 2.0f * 200.0f;
    static constexpr float WRAP_DISTANCE = 2.0f * MARGIN;

    TMenuHelp() = default;
    ~TMenuHelp() override;

    int32_t Init() override;
    int32_t Update() override;

    // Empties the line, then shows entry id of the text-bank group (id 0
    // leaves it empty). The screens pass group 2.
    void SetHelpId(int32_t id, int32_t group);
    // Lays the text out again and shows it; called right after SetHelpId.
    void Refresh();
    // Shows nothing until the next text.
    void Clear();
    // Shows a text of the caller's (at most TEXT_SIZE - 1 bytes; line feeds
    // show as blanks).
    void SetHelpText(const char* text);
    void Layout();
    bool FindTextParts();

    int32_t GetHelpId() const { return m_id; }
    int32_t GetHelpState() const { return m_state; }
    bool IsScrolling() const { return m_scrolling != 0; }
    float GetTextWidth() const { return m_textWidth; }
    float GetCopyX(int32_t copy) const { return m_copyX[copy]; }
    const char* GetText() const { return m_text; }
    TAvsImage* GetImage() const { return m_layout.GetImage(); }

private:
    void Place();
    // Once the layout has ended the parts found are gone: forget them.
    void ForgetEndedParts();

    int32_t m_id = 0;
    bool m_hasSource = false;  // a text was given: only then is it placed
    float m_copyX[2] = {};
    int32_t m_state = STATE_IDLE;
    float m_textWidth = 0.0f;
    uint8_t m_scrolling = 0;
    ScreenLayout m_layout;
    CgParams* m_params[2] = {};
    CText* m_texts[2] = {};
    char m_text[TEXT_SIZE] = {};
};
