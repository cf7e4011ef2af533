// The item list and the item menu on the sample data: lists of three and
// twelve rows (names, scroll bar, wrap, held keys, clicks, the posts to the
// equipment screen), and the pause menu's item grid: its edges, a refused
// item, an item used in play through the field items (health, stock, the
// fight's item mark) and the panel's slide out before it closes.
#include <algorithm>
#include <string>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "GameControl.h"
#include "ItemCtrl.h"
#include "ItemData.h"
#include "ProgressTables.h"
#include "ScoreManager.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "TAvsImage.h"
#include "TItemList.h"
#include "TItemMenu.h"
#include "TestSupport.h"
#include "TextSlotTable.h"

namespace {

// Drives the real item list and item menu frame by frame with pad presses and clicks, and judges
// them by what they leave behind: script variables, text slots, sound cues and the codes posted to
// m_root. ItemScreens loads the system sounds and a sample weapon catalogue; ItemMenuScreen adds a
// party, the item control and the score manager for items used in play. Both clear the recorded
// events once setup is done, because the tests read the first, the last or the whole list of them.
// Sounds are stopped before an action whose cue is checked, so an earlier one cannot be mistaken
// for it.
bool ItemPlays(const char* cue) {
    const SoundId id = MakeSoundId(SHEET_SYSTEM, cue);
    for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot)
        if (id >= 0 && CSound::SlotPlays(slot, id)) return true;
    return false;
}

// A missing text becomes "(null)", so a comparison can tell a slot without text from one that was
// set to an empty string.
const char* ItemSlot(const char* name) {
    const char* text = TextSlotTable::GetText(vor::CalcNameHash(name));
    return text != nullptr ? text : "(null)";
}

class ItemScreens : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        // Waits for one event more than are recorded so far, the loader's own, which the next line
        // then discards.
        Run(new TSystemSoundLoad, m_root->m_events.size() + 1);
        m_root->m_events.clear();
        m_packages.push_back("item_list");
        m_packages.push_back("item_menu");
        const std::vector<uint8_t> weapons = progresstools::WriteItemCatalogue(progresstools::SampleWeaponRows());
        ASSERT_TRUE(LoadWeaponTable(weapons.data(), weapons.size()));
        ResetItemData(GetItemData());
    }
    void TearDown() override {
        ResetItemData(GetItemData());
        MenuScreen::TearDown();
    }
    // Weapon rows first, first + 1, ... as the equipment screen hands them.
    void MakeRows(int32_t count, int32_t first = 1) {
        // The list receives the address of m_rows, so the rows are made before it opens and the
        // vector must outlast it.
        m_rows.clear();
        for (int32_t i = 0; i < count; ++i) m_rows.push_back(FindWeaponRow(first + i));
    }
    TItemList* OpenList(int32_t kind = 7) {
        auto* list = static_cast<TItemList*>(m_root->AddChild(new TItemList(&m_rows, 5, kind)));
        // A running list may not have its picture yet, so the wait also asks for the scroll bar's
        // thumb as proof that the parts can be found.
        EXPECT_TRUE(FramesUntil([&] {
            return list->IsRunning() && list->GetImage() != nullptr && ListPart(list, "scroll_bar_redc") != nullptr;
        }));
        Frames(3);
        // Drops the posts made while opening and runs one more frame. The list posts its preview
        // in that frame although the cursor has not moved, so m_events.back() is the preview when
        // a test begins.
        m_root->m_events.clear();
        Frames(1);
        return list;
    }
    // A direction held for a frame: repeating, not newly pressed.
    void Hold(uint32_t button) {
        // Clearing m_pressed is what sets this apart from Press: the list wraps on a new press and
        // stops at the end on a repeat.
        m_pad.m_pressed = 0;
        m_pad.m_repeat = m_pad.m_held = button;
        m_root->RunRoot(1.0f / 60.0f);
        CSound::Update();
    }
    // Gives null when the part is not found, which is what OpenList waits on.
    CgParams* ListPart(TItemList* list, const char* name) {
        CgParams* params = nullptr;
        list->GetImage()->FindPart(int32_t(vor::CalcNameHash(name)), &params);
        return params;
    }

    std::vector<const ItemRecord*> m_rows;
};

TEST_F(ItemScreens, AListOfThreeNamesThreeRowsAndItsThumbFillsTheTrack) {
    MakeRows(3);
    TItemList* list = OpenList();
    EXPECT_EQ(VariableHandle("$menu").Get(), 3);
    EXPECT_STREQ(ItemSlot("item_1"), "Weapon 1");
    EXPECT_STREQ(ItemSlot("item_3"), "Weapon 3");
    // The two name slots beyond the third row must be emptied, or they would show names from an
    // earlier list.
    EXPECT_STREQ(ItemSlot("item_4"), "");
    EXPECT_STREQ(ItemSlot("item_5"), "");
    const CgParams* thumb = ListPart(list, "scroll_bar_redc");
    ASSERT_NE(thumb, nullptr);
    EXPECT_FLOAT_EQ(thumb->m_scaleY, 160.0f);
    EXPECT_EQ(m_root->m_events.back(), 1 + TItemList::PREVIEW_OFFSET) << "the first row previewed";
}

TEST_F(ItemScreens, TwelveRowsWrapOnAPressAndStopWhenHeld) {
    MakeRows(12);
    TItemList* list = OpenList();
    Press(vor::PAD_UP);
    EXPECT_EQ(list->GetCursor(), 11);
    EXPECT_EQ(list->GetFirstVisible(), 7);
    EXPECT_EQ(VariableHandle("$line").Get(), 4);
    EXPECT_STREQ(ItemSlot("item_5"), "Weapon 12");
    // Eleven steps lead from row 11 to the top. The other four would wrap round to the end if a
    // repeat were allowed to.
    for (int32_t i = 0; i < 15; ++i) Hold(vor::PAD_UP);
    EXPECT_EQ(list->GetCursor(), 0) << "a held key stops at the top";
    EXPECT_EQ(list->GetFirstVisible(), 0);
    Hold(vor::PAD_UP);
    EXPECT_EQ(list->GetCursor(), 0);
    EXPECT_EQ(m_root->m_events.back(), 1 + TItemList::PREVIEW_OFFSET);
}

TEST_F(ItemScreens, ClicksPickARowOnlyOnItsPlateAndTheTopScrollButtonIsSilent) {
    MakeRows(3);
    TItemList* list = OpenList();
    const CgParams* window = ListPart(list, "window_base");
    const CgParams* plate2 = ListPart(list, "plate2");
    const CgParams* plate3 = ListPart(list, "plate3");
    const CgParams* bar = ListPart(list, "scroll_bar_base");
    const CgParams* up = ListPart(list, "scroll_bar_c");
    ASSERT_TRUE(window && plate2 && plate3 && bar && up);
    // Below the last row (where plate 4 stands empty) and between plates.
    const float x = window->m_x + plate3->m_x + 5.0f;
    // The two heights miss the plates in different ways: one is below the last filled row, the
    // other in the gap between plates 2 and 3. The x is inside the plates' column, so only the
    // height can make the click miss.
    for (float y : {window->m_y + plate3->m_y + 44.0f, window->m_y + (plate2->m_y + plate3->m_y) / 2.0f + 4.0f}) {
        PointAt(x, y);
        CSound::StopAll();
        Click(1);
        EXPECT_EQ(list->GetCursor(), 0);
        EXPECT_EQ(VariableHandle("$menu").Get(), 3) << "still open";
        EXPECT_FALSE(ItemPlays("002_sys_decision1"));
    }
    // Part positions are relative to their parent, so the button's place is the sum of window, bar
    // and button. The cursor is already on row 0, so the click has nothing to move.
    PointAt(window->m_x + bar->m_x + up->m_x + 2.0f, window->m_y + bar->m_y + up->m_y);
    CSound::StopAll();
    Click(1);
    EXPECT_EQ(list->GetCursor(), 0);
    EXPECT_FALSE(ItemPlays("008_sys_cursor"));
    // A click on the second plate picks weapon 2 and closes the list.
    m_root->m_events.clear();
    PointAt(x, window->m_y + plate2->m_y + 4.0f);
    Click(1);
    ASSERT_FALSE(m_root->m_events.empty());
    // The pick must be the first post, ahead of the closing code that is awaited below.
    EXPECT_EQ(m_root->m_events.front(), 2) << "the catalogue index of weapon 2";
    EXPECT_EQ(VariableHandle("$menu").Get(), 0);
    ASSERT_TRUE(FramesUntil([&] { return m_root->m_events.back() == TItemList::CLOSED; }));
    // CLOSED is posted while the list may still be in the tree; one more frame takes it out.
    Frames(1);
    EXPECT_EQ(menutest::Find<TItemList>(m_root->GetFirstChild()), nullptr);
}

TEST_F(ItemScreens, RingListsTakeTheirNamesFromTheRingGroup) {
    const std::vector<uint8_t> rings = progresstools::WriteItemCatalogue(progresstools::SampleRingRows());
    ASSERT_TRUE(LoadRingTable(rings.data(), rings.size()));
    // The rows are out of catalogue order on purpose, so a list that named its rows by position
    // would show Ring 1 first.
    m_rows = {FindRingRow(3), FindRingRow(1)};
    OpenList(TItemList::KIND_RINGS);
    EXPECT_STREQ(ItemSlot("item_1"), "Ring 3");
    EXPECT_STREQ(ItemSlot("item_2"), "Ring 1");
    // The preview carries the catalogue row, not the ring's number and not its place in this list:
    // ring 3 stands first here but posts 2.
    EXPECT_EQ(m_root->m_events.back(), 2 + TItemList::PREVIEW_OFFSET) << "ring 3 is row 2 of its catalogue";
}

class ItemMenuScreen : public ItemScreens {
protected:
    void SetUp() override {
        ItemScreens::SetUp();
        m_packages.push_back("menu_help");
        // The party records are copied by value, because InitParty and the healing tests write to
        // the originals.
        for (int32_t s = 0; s < 4; ++s) m_party[s] = *CGameControl::GetPartyStatus(s);
        const char* players[4] = {"$player1", "$player2", "$player3", "$player4"};
        const int32_t ids[4] = {0, 2, -1, -1};
        for (int32_t s = 0; s < 4; ++s) VariableHandle(players[s]).Set(ids[s]);
        CGameControl::InitParty();
        m_items = static_cast<TItemCtrl*>(m_root->AddChild(new TItemCtrl(7)));
        m_score = static_cast<TScoreManager*>(m_root->AddChild(new TScoreManager(SCORE_KIND_STORY)));
        // The item control's done code comes once its packages loaded, which
        // may take more than a frame or two: it is not the menus' to see.
        ASSERT_TRUE(FramesUntil([&] {
            return std::find(m_root->m_events.begin(), m_root->m_events.end(), 7) != m_root->m_events.end();
        }));
        m_root->m_events.clear();
    }
    void TearDown() override {
        // InitParty runs first and the saved records are written over its result. In the other
        // order it could overwrite them.
        CGameControl::InitParty();
        for (int32_t s = 0; s < 4; ++s) *CGameControl::GetPartyStatus(s) = m_party[s];
        ItemScreens::TearDown();
    }
    TItemMenu* OpenMenu() {
        auto* menu = static_cast<TItemMenu*>(m_root->AddChild(new TItemMenu));
        // The variable is already 1 when AddChild returns, before a single frame has run, while
        // the menu reaches its open state only some frames later.
        EXPECT_EQ(VariableHandle("$is_open_item_menu").Get(), 1);
        EXPECT_TRUE(FramesUntil([&] { return menu->GetState() == TItemMenu::STATE_OPEN; }));
        return menu;
    }

    PlayerStatus m_party[4];
    TItemCtrl* m_items = nullptr;
    TScoreManager* m_score = nullptr;
};

TEST_F(ItemMenuScreen, TheGridStopsAtItsEdgesSilently) {
    TItemMenu* menu = OpenMenu();
    struct Case {
        uint32_t button;
        int32_t column, row;
        bool sound;
    };
    // The rows build on each other from cell (0, 0). The grid has columns 0 and 1 and rows 0 to 3,
    // so the second RIGHT and the fourth DOWN change nothing and must make no sound.
    const Case cases[] = {{vor::PAD_RIGHT, 1, 0, true}, {vor::PAD_RIGHT, 1, 0, false}, {vor::PAD_DOWN, 1, 1, true},
                          {vor::PAD_DOWN, 1, 2, true},  {vor::PAD_DOWN, 1, 3, true},   {vor::PAD_DOWN, 1, 3, false},
                          {vor::PAD_LEFT, 0, 3, true},  {vor::PAD_UP, 0, 2, true}};
    for (const Case& c : cases) {
        CSound::StopAll();
        Press(c.button);
        EXPECT_EQ(menu->GetColumn(), c.column);
        EXPECT_EQ(menu->GetRow(), c.row);
        EXPECT_EQ(ItemPlays("008_sys_cursor"), c.sound) << c.column << " " << c.row;
    }
}

TEST_F(ItemMenuScreen, AnItemWithoutStockIsRefusedAndChangesNothing) {
    PlayerStatus* member = CGameControl::GetPartyStatus(CGameControl::GetPlayerSlot());
    // With half health the item would have an effect, so the refusal can only come from the empty
    // stock.
    member->m_hp = member->m_maxHp * 0.5f;
    TItemMenu* menu = OpenMenu();
    CSound::StopAll();
    Press(vor::PAD_CROSS);
    EXPECT_TRUE(ItemPlays("007_sys_ng"));
    EXPECT_FLOAT_EQ(member->m_hp, member->m_maxHp * 0.5f);
    EXPECT_EQ(m_score->GetBlock().m_current.m_itemUsed, 0);
    EXPECT_STREQ(menu->GetItemText(0), "Healing Gem x00");
}

TEST_F(ItemMenuScreen, AnItemUsedInPlayHealsTakesOneAndMarksTheFight) {
    // Stock entry 1 belongs to the grid's first cell, where the cursor starts, so CROSS uses it
    // without any moves.
    GetItemData()->m_stock[1] = 12;
    PlayerStatus* member = CGameControl::GetPartyStatus(CGameControl::GetPlayerSlot());
    member->m_hp = member->m_maxHp * 0.5f;
    TItemMenu* menu = OpenMenu();
    EXPECT_STREQ(menu->GetItemText(0), "Healing Gem x12");
    EXPECT_STREQ(ItemSlot("item_0"), "Healing Gem x12");
    Press(vor::PAD_CROSS);
    EXPECT_STREQ(menu->GetItemText(0), "Healing Gem x11");
    EXPECT_EQ(GetItemStock(1), 11);
    EXPECT_GT(member->m_hp, member->m_maxHp * 0.5f) << "healed by the field items";
    EXPECT_EQ(m_score->GetBlock().m_current.m_itemUsed, 1) << "the fight loses its no-item bonus";
    // At full health the same item does nothing.
    member->m_hp = member->m_maxHp;
    CSound::StopAll();
    Press(vor::PAD_CROSS);
    EXPECT_TRUE(ItemPlays("007_sys_ng"));
    EXPECT_EQ(GetItemStock(1), 11);
}

// Its layout runs while "$is_open_item_menu" is 1: a layout that ends while
// the menu is open takes the panel along, and the menu closes at once; one
// that ends before the menu found its parts closes it too, named.
TEST_F(ItemMenuScreen, ALayoutThatEndsEarlyClosesTheMenu) {
    for (int32_t state : {TItemMenu::STATE_WAITING, TItemMenu::STATE_OPEN, TItemMenu::STATE_CLOSING}) {
        SCOPED_TRACE(state);
        m_root->m_events.clear();
        // Made anew for each state, so the message of the waiting state cannot be found again in
        // the output of the next ones.
        testsupport::CapturedOutput output;
        if (state == TItemMenu::STATE_WAITING) {
            auto* menu = static_cast<TItemMenu*>(m_root->AddChild(new TItemMenu));
            // One frame is enough to start the menu but not to find its parts, and the assertion
            // below makes sure of that.
            Frame(0);
            ASSERT_EQ(menu->GetState(), state);
            menutest::EndLayout(menu);
        } else {
            TItemMenu* menu = OpenMenu();
            Frames(60);  // slid in
            if (state == TItemMenu::STATE_CLOSING) Frame(vor::PAD_CIRCLE);
            ASSERT_EQ(menu->GetState(), state);
            // The panel is still short of the point where a normal slide out ends, so the close
            // that follows must come from the layout's end.
            ASSERT_LT(menu->GetPanel()->m_x, TItemMenu::GONE_X);
            VariableHandle("$is_open_item_menu").Set(0);
        }
        ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
        // Exactly one post of 0 is expected: a menu ended from outside must not report its closing
        // twice.
        EXPECT_EQ(m_root->m_events, std::vector<int32_t>{0});
        EXPECT_EQ(menutest::Find<TItemMenu>(m_root->GetFirstChild()), nullptr);
        const bool named =
            output.take().find("menu layout \"item_menu\" ended before its parts were found") != std::string::npos;
        // The message is for a layout that ended too soon. Once the menu has been open, the same
        // end is an ordinary close and prints nothing.
        EXPECT_EQ(named, state == TItemMenu::STATE_WAITING);
    }
}

TEST_F(ItemMenuScreen, TheMenuClosesOnlyOnceThePanelIsPastAThousand) {
    TItemMenu* menu = OpenMenu();
    Frames(60);
    EXPECT_LT(menu->GetPanel()->m_x, 1.0f) << "slid in";
    Press(vor::PAD_CIRCLE);
    ASSERT_EQ(menu->GetState(), TItemMenu::STATE_CLOSING);
    float last = menu->GetPanel()->m_x;
    while (m_root->m_events.empty()) {
        EXPECT_LE(last, TItemMenu::GONE_X) << "still open above 1000";
        // Read before the frame runs, because the menu may be gone afterwards. When the loop ends,
        // last is the panel's x just before the closing frame.
        last = menu->GetPanel()->m_x;
        Frame(0);
    }
    // Repeats the slide's own step, an eighth of the way left to OUT_X, to work out where the last
    // frame put the panel without touching it. That place must be past GONE_X, while the earlier
    // ones were not.
    EXPECT_GT(last + (TItemMenu::OUT_X - last) / 8.0f, TItemMenu::GONE_X) << "it went in the frame it passed 1000";
    EXPECT_EQ(m_root->m_events, std::vector<int32_t>{0});
    Frames(1);
    EXPECT_EQ(VariableHandle("$is_open_item_menu").Get(), 0);
}

}  // namespace
