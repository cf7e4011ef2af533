#pragma once
// The pause menu's item screen: the eight consumables in two columns of four
// with their stocks; a decision uses the focused one on the heroine the
// player controls. Its layout is the menu script "item_menu"; the screen
// slides the "base_right" panel in and out itself and posts 0 to its parent
// once the panel has left. "$is_open_item_menu" is 1 while it exists.
#include <cstdint>

#include "ScreenLayout.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TMenuHelp;
struct CgParams;

class TItemMenu : public vor::zodiv::ZodivTask {
public:
    enum : int32_t { STATE_WAITING, STATE_OPEN, STATE_CLOSING };
    static constexpr int32_t COLUMNS = 2;
    static constexpr int32_t ROWS = 4;
    static constexpr int32_t ITEMS = 8;
    static constexpr float OUT_X = 2000.0f;
    // The panel is gone once it is past this on its way out.
    static constexpr float GONE_X = 1000.0f;

    TItemMenu();
    ~TItemMenu() override;

    int32_t Init() override;
    int32_t Update() override;

    // Uses consumable number index + 1 on the controlled heroine: false when
    // none is in stock or it would have no effect.
    bool UseItem(int32_t index);

    int32_t GetState() const { return m_state; }
    int32_t GetColumn() const { return m_column; }
    int32_t GetRow() const { return m_row; }
    int32_t GetIndex() const { return m_column + m_row * COLUMNS; }
    const char* GetItemText(int32_t index) const;
    TAvsImage* GetImage() const { return m_layout.GetImage(); }
    CgParams* GetPanel() const { return m_baseRight; }

private:
    bool FindParts();
    void MoveFrame();
    void Choose();
    void PadCursor();
    void FillTexts();

    ScreenLayout m_layout;
    int32_t m_column = 0;
    int32_t m_row = 0;
    TMenuHelp* m_help = nullptr;
    int32_t m_state = STATE_WAITING;
    CgParams* m_cells[ITEMS] = {};
    CgParams* m_frame = nullptr;
    CgParams* m_base = nullptr;
    CgParams* m_baseLeft = nullptr;
    CgParams* m_baseRight = nullptr;
    char m_texts[ITEMS][96] = {};
};
