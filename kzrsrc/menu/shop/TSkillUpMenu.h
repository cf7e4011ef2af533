#pragma once
// The shop screen, a tab of the battle setting: four tabs (consumables,
// weapons, skills, rings), a list of up to eight rows of the chosen tab with
// prices, "new" marks, the heroines who can use a row and a payment gauge,
// a quantity chooser for consumables, a buy-or-cancel confirmation, the
// total and the purse, which sits on the battle setting's own layout. Its
// layout is the menu script "shop_menu"; the model is CShopModel. The
// battle setting closes it with RequestShopClose; once the layout has slid
// out the shop posts its done code to its parent and ends.
#include <cstdint>

#include "CursorMover.h"
#include "DigitDisplay.h"
#include "ScreenLayout.h"
#include "ShopModel.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TMenuHelp;
struct CgParams;

namespace vor::zodiv {
class C2DObject;
}

class TSkillUpMenu : public vor::zodiv::ZodivTask {
public:
    enum : int32_t {
        STATE_LAYOUT,    // waiting for the layout's parts
        STATE_START,
        STATE_TABS,
        STATE_LIST,
        STATE_QUANTITY,
        STATE_CONFIRM,
        STATE_LEAVE,
    };
    static constexpr int32_t VISIBLE_ROWS = 8;
    static constexpr int32_t TABS = 4;
    // What the battle setting passes.
    static constexpr vor::TaskEventCode BATTLE_SETTING_DONE = 4540023;

    // Purchases only in modes 0 and 2; the caller's layout shows the purse
    // while it lives (may be null: then no purse is shown).
    TSkillUpMenu(int32_t mode, const ScreenLayout* parentLayout, vor::TaskEventCode doneCode);
    ~TSkillUpMenu() override;

    int32_t Init() override;
    int32_t Update() override;
    // 0: the layout ended.
    int32_t OnEvent(vor::TaskEventCode code) override;

    virtual bool HitTab(int32_t tab);
    virtual bool HitRow(int32_t plate);
    virtual bool HitScrollUp();
    virtual bool HitScrollDown();

    // The layout slides out and ends; the done code follows.
    void RequestShopClose();
    bool IsAtTabs() const { return m_state == STATE_TABS; }

    int32_t GetState() const { return m_state; }
    int32_t GetTab() const { return m_tab; }
    int32_t GetListTop() const { return m_listTop; }
    int32_t GetCursor() const { return m_cursor; }
    int32_t GetFocusedIndex() const { return m_listTop + m_cursor; }
    bool IsBuyFocused() const { return m_buyFocused != 0; }
    bool ArePurchasesEnabled() const { return m_purchases != 0; }
    const CShopModel& GetModel() const { return m_model; }
    CShopModel& GetModel() { return m_model; }
    const CCursorMover& GetArrow() const { return m_arrow; }
    int32_t GetTotalShown() const { return m_total.GetValue(); }
    int32_t GetPurseShown() const { return m_model.GetCounter().m_shown; }
    TAvsImage* GetImage() const { return m_layout.GetImage(); }
    // The caller's picture host while its layout lives, else null.
    TAvsImage* GetParentImage() const { return m_parentLayout != nullptr ? m_parentLayout->GetImage() : nullptr; }

    // The opener's pointer to this menu, cleared when the menu goes: its
    // done code may be lost (overwritten, or not taken while the opener waits).
    void SetOwnerSlot(TSkillUpMenu** slot) { m_ownerSlot = slot; }

private:
    TSkillUpMenu** m_ownerSlot = nullptr;
    struct Part {
        vor::zodiv::C2DObject* m_picture = nullptr;
        CgParams* m_params = nullptr;
    };
    struct RowParts {
        Part m_text, m_ctrl, m_new, m_faces[4], m_gaugeBack, m_gauge[3], m_plate, m_priceBase;
    };

    Part FindPart(const char* name) const;
    bool FindParts();
    void SetUp();
    void TabHighlight(int32_t tab, bool pulse);
    void RowHighlight(int32_t row, bool pulse);
    void HideRedBar();
    void ShowConfirmation(bool show);
    void FocusConfirmation(bool buy);
    void ShowQuantityArrows(bool show);
    void Pulse(int32_t key, float fromAlpha, float toAlpha, float ms, int32_t curve);
    void ChangeTab(int32_t tab, bool hit);
    void EnterList(int32_t cursor);
    void LeaveList();
    void MoveRow(int32_t direction);
    void Decide();
    void Buy();
    void StepTabs();
    void StepList();
    void StepQuantity();
    void StepConfirm();
    void DrawList();
    void DrawGauge(int32_t visibleRow, int32_t row);
    void UpdateHelp();
    const char* RowName(int32_t row) const;

    vor::TaskEventCode m_doneCode;
    int32_t m_mode;
    ScreenLayout m_layout;
    const ScreenLayout* m_parentLayout;
    int32_t m_state = STATE_LAYOUT;
    int32_t m_tab = SHOP_CONSUMABLES;
    int32_t m_listTop = 0;
    int32_t m_cursor = 0;
    Part m_redBar;
    CShopModel m_model;
    Part m_tabLit[TABS];
    Part m_tabHit[TABS];
    Part m_baseLeft, m_plateBase, m_scrollBase, m_scrollUp, m_scrollDown;
    Part m_cursorBase, m_cursorUp, m_cursorDown, m_cursorUpHit, m_cursorDownHit;
    Part m_buy, m_cancel, m_buyLit, m_cancelLit, m_panel, m_arrowPart;
    RowParts m_rows[VISIBLE_ROWS];
    CDigitDisplay m_purse;
    CDigitDisplay m_total;
    uint8_t m_buyFocused = 1;
    CCursorMover m_arrow;
    uint8_t m_closing = 0;
    TMenuHelp* m_help = nullptr;
    int32_t m_helpRow = -1;
    int32_t m_helpState = STATE_LAYOUT;
    uint8_t m_purchases;
    char m_quantityText[16] = {};
    CDigitDisplay m_prices[VISIBLE_ROWS];
};
