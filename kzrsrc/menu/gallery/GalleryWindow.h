#pragma once
// The gallery's windows: a scrolling list of up to 16 visible entries with a
// scroll thumb and a sliding cursor ("gallery_window"), and a character's
// profile text ("profile_window"). Both run a layout script of their own
// and post their close code to the gallery when they end. The list window
// stays open after a choice: it reports the decision through its base
// fields and waits until the gallery resumes it.
#include <cstdint>
#include <vector>

#include "ScreenLayout.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class CText;
class TAvsImage;
class TAvsRun;
class TCursorMove;
struct CgParams;

class GallProfWindowBase : public vor::zodiv::ZodivTask {
public:
    // Lets a window that reported a decision take input again.
    virtual void Resume() {}

    bool IsDecided() const { return m_decided != 0; }
    int32_t GetChosenRow() const { return m_chosen; }
    int32_t GetTopRow() const { return m_top; }

protected:
    int32_t m_top = 0;     // first visible entry
    int32_t m_chosen = 0;  // entry index
    uint8_t m_decided = 0;
};

class TGalleryWindow : public GallProfWindowBase {
public:
    enum : int32_t { STATE_BIND = 0, STATE_INPUT = 1, STATE_CLOSING = 2, STATE_CLOSED = 3 };
    static constexpr int32_t ROWS = 16;
    static constexpr float TRACK_SCALE = 29.8125f;  // thumb middle scale filling the track
    static constexpr float TRACK_TOP = -244.0f;
    static constexpr float TRACK_BOTTOM = 241.0f;

    // The names belong to the caller and must outlive the window. column:
    // "$column" for the layout (1 for the illustration list, else 0).
    TGalleryWindow(const std::vector<const char*>* names, int32_t firstEntry, vor::TaskEventCode closeCode,
                   int32_t column);
    ~TGalleryWindow() override;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;
    void Resume() override;

    int32_t GetWindowState() const { return m_state; }
    float GetThumbScale() const { return m_thumbScale; }
    float GetThumbBottom() const { return m_thumbBottom; }

private:
    int32_t Count() const { return int32_t(m_names->size()); }
    void FillRows();
    bool BindParts();
    void PlaceScrollThumb();
    void HighlightRow();
    void PlaceCursor();
    void HandleInput();
    // Moves the choice one entry; within the list a cursor sound plays.
    void StepChoice(int32_t delta);

    VariableHandle m_select{"$galleryselect"};
    ScreenLayout m_layout;
    CText* m_rowTexts[ROWS] = {};
    CgParams* m_rowParams[ROWS] = {};
    CgParams* m_thumbMiddle = nullptr;
    CgParams* m_thumbTop = nullptr;
    CgParams* m_thumbBottomPart = nullptr;
    const std::vector<const char*>* m_names;
    float m_thumbBottom = TRACK_BOTTOM;
    float m_thumbScale = TRACK_SCALE;
    vor::TaskEventCode m_closeCode;
    int32_t m_state = STATE_BIND;
    int32_t m_firstEntry;
    TCursorMove* m_cursor = nullptr;
    VariableHandle m_cursorX{"$cursor_x"};
    VariableHandle m_cursorY{"$cursor_y"};
    VariableHandle m_cursorTime{"$cursor_move_time"};
    VariableHandle m_backFlag{"$gallerywin_mouseon_back_flg"};
};

class TProfileWindow : public GallProfWindowBase {
public:
    // The text belongs to the caller and must outlive the window.
    TProfileWindow(const char* text, vor::TaskEventCode closeCode);
    ~TProfileWindow() override;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

private:
    const char* m_text;
    vor::TaskEventCode m_closeCode;
    uint8_t m_ended = 0;
};
