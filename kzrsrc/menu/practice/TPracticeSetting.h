#pragma once
// The practice settings: the first nine rows of the practice tree edited
// through a parameter list and shown in the menu script "practice" (the row
// texts in the text slots "item_0" to "item_19"), an arrow on the focused
// row and two side cursors around its value, which a click steps. A yes in
// the question window ends the menus with the practice mode's exit code;
// cancel posts 0 to the menu controller.
#include <cstdint>

#include "CursorMover.h"
#include "ParamList.h"
#include "ScreenLayout.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TMenuHelp;
struct CgParams;

class TPracticeSetting : public vor::zodiv::ZodivTask {
public:
    enum : int32_t {
        STATE_WAIT_LAYOUT = 0,
        STATE_OPEN = 1,
        STATE_INPUT = 2,
        STATE_QUESTION = 3,
        STATE_CLOSE = 4,
        STATE_WAIT_CLOSE = 5,
        STATE_FADE = 6,
        STATE_WAIT_FADE = 7,
        STATE_START = 8,
    };
    static constexpr int32_t ROWS = 9;  // the tree's tenth row, the music, is not offered
    static constexpr int32_t TEXT_SLOTS = 20;
    static constexpr int32_t TEXT_SIZE = 64;

    // The text slots "item_0" to "item_19" show this screen's (empty) texts.
    TPracticeSetting();
    // Gives back the text slots that still show its texts.
    ~TPracticeSetting() override;
    TPracticeSetting(const TPracticeSetting&) = delete;
    TPracticeSetting& operator=(const TPracticeSetting&) = delete;

    int32_t Init() override;
    // 1, or 3 in the frame that posts.
    int32_t Update() override;
    // The question window's answer, while it is open.
    int32_t OnEvent(vor::TaskEventCode code) override;

    int32_t GetState() const { return m_state; }
    int32_t GetRow() const { return m_list.GetCursor(0); }
    const ParamList& GetList() const { return m_list; }
    const CCursorMover& GetArrow() const { return m_arrow; }
    const char* GetText(int32_t slot) const { return slot >= 0 && slot < TEXT_SLOTS ? m_texts[slot] : nullptr; }
    TAvsImage* GetImage() const { return m_layout.GetImage(); }
    TMenuHelp* GetHelp() const { return m_help; }

    // The widest value text of row 0 to 8 (it places the side cursors) and
    // the help entry (group 2) of the row.
    static const char* GetWidestText(int32_t row);
    static int32_t GetHelpEntry(int32_t row);
    // The arrow's point of row 0 to 8.
    static CCursorMover::Position GetArrowPoint(int32_t row);

private:
    void Move(const char* name, float timeMs, float x, float alpha, uint32_t mask, int32_t curve) const;
    bool Open();
    void Input();
    void ShowHelp(int32_t row);
    void PlaceSideCursors(int32_t row);
    void RefreshTexts();

    ParamList m_list;
    ScreenLayout m_layout;
    int32_t m_state = STATE_WAIT_LAYOUT;
    CgParams* m_windowBase = nullptr;
    CgParams* m_arrowPart = nullptr;
    CgParams* m_leftCursor = nullptr;
    CgParams* m_rightCursor = nullptr;
    CgParams* m_itemCtrl = nullptr;
    CCursorMover m_arrow;
    TMenuHelp* m_help = nullptr;
    int32_t m_lastRow = 0;
    int32_t m_lastValue = 0;
    char m_texts[TEXT_SLOTS][TEXT_SIZE] = {};
};
