#pragma once
// The menus' modal message window: a text with one OK button or a yes and a
// no button. The asking screen adds it as its child and waits; the window
// sizes its frame to the text, opens, takes the pad or the mouse, closes and
// posts exactly one answer to its parent, then ends. Its layout is the menu
// script "menu_window": the frame "middle_0", the group "dummy" that holds
// the rest, the text slot "window_text" under "window_text_base", the three
// buttons and their highlight overlays.
#include <cstdint>

#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
struct CgParams;

class TMenuWindow : public vor::zodiv::ZodivTask {
public:
    // The answers posted to the parent. Receivers compare with YES only.
    enum : int32_t {
        RESULT_YES = 69448,
        RESULT_NO = 69449,
        RESULT_OK = 69450,
        RESULT_CANCEL = 69451,
    };
    enum : int32_t { KIND_OK = 0, KIND_YES_NO = 1 };
    enum : int32_t { STATE_WAITING = 0, STATE_SHOWN = 1, STATE_INPUT = 2, STATE_CLOSING = 3, STATE_DONE = 4 };
    static constexpr int32_t TEXT_SIZE = 1024;

    // The text is copied (at most TEXT_SIZE - 1 bytes) and shown through the
    // text slot "window_text". With stopMusicOnYes 1, a yes or OK by the
    // decision button stops the music: the answer starts a game mode.
    TMenuWindow(int32_t kind, const char* text, int32_t stopMusicOnYes);
    ~TMenuWindow() override;

    int32_t Init() override;
    // 1, or 3 in the frame that posts the answer.
    int32_t Update() override;

    int32_t GetKind() const { return m_kind; }
    int32_t GetCursor() const { return m_cursor; }
    int32_t GetWindowState() const { return m_windowState; }
    int32_t GetResult() const { return m_result; }
    float GetFrameScaleX() const { return m_frameScaleX; }
    float GetFrameScaleY() const { return m_frameScaleY; }
    const char* GetText() const { return m_text; }
    TAvsImage* GetImage() const { return m_run != nullptr ? m_image : nullptr; }

    // The steps of the window, in the order the update uses them.
    bool FindParts();
    void FitToText(const char* text);
    void Show();
    void SetHighlight(bool on, int32_t index);
    void Animate(bool open);
    void MoveCursor();

private:
    enum : int32_t {
        PART_FRAME,
        PART_YES_BUTTON,
        PART_NO_BUTTON,
        PART_OK_BUTTON,
        PART_YES_HIGHLIGHT,
        PART_NO_HIGHLIGHT,
        PART_OK_HIGHLIGHT,
        PART_COUNT
    };
    struct Part {
        int32_t m_hash;
        CgParams* m_params;
    };

    void TakeInput();
    void Close(int32_t result);
    void SetAlpha(int32_t part, float alpha);
    bool IsClickOn(int32_t part) const;

    TAvsRun* m_run = nullptr;  // cleared by the runner when it ends
    TAvsImage* m_image = nullptr;
    int32_t m_cursor = 0;  // 0 yes, 1 no
    int32_t m_kind;
    Part m_parts[PART_COUNT] = {};
    int32_t m_windowState = STATE_WAITING;
    int32_t m_result = RESULT_CANCEL;
    char m_text[TEXT_SIZE] = {};
    float m_frameScaleX = 1.0f;
    float m_frameScaleY = 1.0f;
    uint8_t m_stopMusicOnYes;
};
