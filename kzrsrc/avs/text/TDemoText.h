#pragma once
// The text host of a script runner: shows the paragraphs of a script as up
// to five lines in one of five window layouts (subtitles, centred captions,
// the typewriter window, speaker boxes and a free position), holds the script
// on a click wait, clears timed texts, and offers choices with a cursor. The
// chosen option's offset goes to the parent, the runner, as an event code.
#include <cstdint>

#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class CText;

class TDemoText : public vor::zodiv::ZodivTask, public avs::avsTextListener {
public:
    enum : int32_t {
        LINE_COUNT = 5,
        OPTION_COUNT = 16,
    };
    // Window layouts, chosen by the script's Window command.
    enum : int32_t {
        MODE_SUBTITLE = 0,
        MODE_CAPTION = 1,
        MODE_TYPEWRITER = 2,
        MODE_SPEAKER = 3,
        MODE_CUSTOM = 4,
    };

    // Takes its five lines from the text pool (null lines, without a pool,
    // show nothing).
    TDemoText();
    ~TDemoText() override;

    int32_t Update() override;
    void Draw(Zodiv::PRendering::PRenderer* renderer) override;

    void ShowText(const char* text, float timeMs, int32_t speakerKey) override;
    void LineBreak() override;
    void AddOption(const char* caption, int32_t optionOffset) override;
    void BeginParagraph() override;
    void WaitClick() override;
    void SetWindow(float x, float y) override;
    bool IsBusy() override;

    int32_t GetMode() const { return m_mode; }
    int32_t GetLinesUsed() const { return m_linesUsed; }
    int32_t GetOptionCount() const { return m_optionCount; }
    int32_t GetCursor() const { return m_cursor; }
    // The offset that choosing option j reports; 0 outside the options.
    int32_t GetOptionOffset(int32_t j) const { return j >= 0 && j < m_optionCount ? m_options[j].m_offset : 0; }
    const CText* GetLine(int32_t index) const;

private:
    struct Option {
        const char* m_caption;
        int32_t m_offset;
    };

    void Clear();
    void UpdateOptions();
    void Type(float frameTime);
    void PlaceLines();
    void DrawOptions() const;

    CText* m_lines[LINE_COUNT] = {};
    const char* m_stored[LINE_COUNT] = {};  // texts the typewriter types out
    int32_t m_linesUsed = 0;
    int32_t m_lineIndex = 0;
    int32_t m_typeLine = 0;
    float m_typeProgress = 0.0f;  // characters shown so far
    float m_deadline = 0.0f;      // global animation time; 0 none
    bool m_waiting = false;
    Option m_options[OPTION_COUNT] = {};
    int32_t m_optionCount = 0;
    int32_t m_cursor = -1;
    int32_t m_mode = MODE_SUBTITLE;
    float m_customX = 0.0f;
    float m_customY = 0.0f;
    VariableHandle m_skip;
    VariableHandle m_window;
};

// The number of characters of a UTF-8 text, by lead bytes; a byte that can
// lead no character ends the count.
int32_t CountTextCharacters(const char* text);
// The byte length of the first count characters of a UTF-8 text.
int32_t TextPrefixLength(const char* text, int32_t count);
