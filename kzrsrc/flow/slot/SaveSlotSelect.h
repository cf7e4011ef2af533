#pragma once
// The list of the twenty save slots that the "savechois" layout script draws
// (and the options' copy of it): fills the rows' texts from the slot
// summaries, moves the cursor with pad, wheel, scroll bar and clicks, opens
// the delete window on a slot that holds a save, deletes on the script's word
// and makes the chosen slot the one in use. Script and list meet through
// named variables, text slots and the picture parts of the script.
#include <cstdint>

#include "MenuCursor.h"
#include "NameHash.h"

class TAvsImage;

class CSaveSlotSelect {
public:
    static constexpr int32_t SLOT_COUNT = 20;
    static constexpr int32_t VISIBLE_ROWS = 8;
    static constexpr int32_t TEXT_SIZE = 128;

    // Once per showing, with the picture host of the list's script (null
    // while the script has none: parts are then not touched).
    void Init(TAvsImage* image);
    // Every frame until the script ends.
    void Update();

    int32_t GetCursor() const { return m_cursor; }
    int32_t GetFirstRow() const { return m_firstRow; }
    int32_t GetChosenSlot() const { return m_chosen; }
    bool IsEmpty(int32_t slot) const { return m_empty[slot] != 0; }
    const char* GetLabel(int32_t slot) const { return m_label[slot]; }
    const char* GetTimeLine(int32_t slot) const { return m_time[slot]; }
    const char* GetChapterLine(int32_t slot) const { return m_chapter[slot]; }
    const char* GetDifficultyLine(int32_t slot) const { return m_difficulty[slot]; }
    const char* GetMissionsLine(int32_t slot) const { return m_missions[slot]; }

private:
    // The cursor over the twenty rows, eight shown; each move sounds.
    class CRangeSelector : public vor::RangeSelector {
    public:
        CRangeSelector();
        void OnMove(int32_t column, int32_t row) override;
    };

    void FillSlot(int32_t slot);
    void ShowTexts();
    void ShowCursor(bool blink);
    void ShowButtons(int32_t highlighted);
    void CursorChanged();
    void UpdateWindow();
    void UpdateList();
    // A part's block, null when the script has no such part (yet).
    struct CgParams* Part(const char* name) const;

    int32_t m_cursor = 0;
    int32_t m_chosen = 0;
    int32_t m_firstRow = 0;
    TAvsImage* m_image = nullptr;
    char m_label[SLOT_COUNT][TEXT_SIZE] = {};
    char m_time[SLOT_COUNT][TEXT_SIZE] = {};
    char m_chapter[SLOT_COUNT][TEXT_SIZE] = {};
    char m_difficulty[SLOT_COUNT][TEXT_SIZE] = {};
    char m_missions[SLOT_COUNT][TEXT_SIZE] = {};
    uint8_t m_empty[SLOT_COUNT] = {};
    NameHash m_cursorPart = 0;
    NameHash m_yesPart = 0;
    NameHash m_noPart = 0;
};
