// The shop screen on the sample data: the paths back from the quantity
// chooser and the confirmation, purchases from the tab choice to the
// progress data, refused clicks on empty plates (heard through the audio
// loopback), allocations cleared on leaving the list, tab hits, browsing
// without purchases, the help line and the list drawn with its prices.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "ItemData.h"
#include "ItemSeenNotes.h"
#include "ProgressTables.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "TAvsImage.h"
#include "TMenuHelp.h"
#include "TestSupport.h"
#include "Text.h"
#include "TextSlotTable.h"
#include "TSkillUpMenu.h"
#include "audio/AudioTesting.h"

namespace {

namespace audio = platform::audio;

// Handed to the menu when it opens and expected back in the root's events once it has closed.
constexpr int32_t kShopDone = 4540023;
constexpr int32_t kShopPlateX = 95;  // "plate_base"
constexpr int32_t kShopTabX = -450;  // "base_left"

// Takes a plate's place on screen, 0 to 7, not a row of the model; the two differ once the list
// has scrolled. Plate 7 lies at -241 + 308 = 67.
int32_t ShopPlateY(int32_t plate) {
    return -241 + 44 * plate;
}

// Power of one frequency in mono samples (Goertzel).
double ShopTonePower(const std::vector<float>& samples, int32_t channels, double frequency, double rate) {
    // The filter's coefficient for the wanted frequency. The loop then keeps just the last two
    // states, so no full transform is needed.
    const double k = 2.0 * std::cos(2.0 * 3.14159265358979 * frequency / rate);
    double s1 = 0.0, s2 = 0.0;
    // Steps a whole frame at a time and reads its first channel; an incomplete frame at the end is
    // left out.
    for (size_t i = 0; i + size_t(channels) <= samples.size(); i += size_t(channels)) {
        const double s = samples[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The power is not divided by the number of samples, so it grows with the length of the
    // recording. Compare values taken from the same buffer.
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// Drives the real menu through pad presses and mouse clicks and reads the result from the menu's
// state, its model and the progress data. Orbs, catalogues and owned items are global, so tests
// set them before Open, and SetUp and TearDown reset the progress data around each test.
class ShopScreen : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        // System sounds and texts have to be loaded before a shop opens. Each Run is given one
        // event more than the root holds so far, the one its loader reports with.
        Run(new TSystemSoundLoad, m_root->m_events.size() + 1);
        Run(new vor::zodiv::TText, m_root->m_events.size() + 1);
        // The loaders' events are dropped, so that the closing test can compare the whole event
        // list with the done code alone.
        m_root->m_events.clear();
        m_packages.push_back("shop_menu");
        m_packages.push_back("mission_select");
        LoadCatalogues(progresstools::SampleGemRows());
        ResetItemData(GetItemData());
        ClearItemSeenNotes();
    }
    // The parts give their texts back before the pool goes.
    void TearDown() override {
        // Switched off here as well, since a failed assertion can leave a test while capture is
        // still on.
        audio::testing::SetCapture(false);
        ResetItemData(GetItemData());
        // The render thread may still be drawing parts of the menu, so it has to finish before the
        // tree is deleted.
        m_renderer.waitForRenderThread();
        delete m_root;
        // The base class's TearDown still runs after this and must not find a deleted root.
        m_root = nullptr;
        vor::zodiv::TText::Release();
        MenuScreen::TearDown();
    }
    // Just the gems vary between tests; the other three tables come from the sample rows. Call it
    // before Open, so that the list is filled from the new table.
    static void LoadCatalogues(const std::vector<progresstools::ItemRow>& gems) {
        std::vector<uint8_t> bytes = progresstools::WriteItemCatalogue(gems);
        ASSERT_TRUE(LoadGemTable(bytes.data(), bytes.size()));
        bytes = progresstools::WriteItemCatalogue(progresstools::SampleWeaponRows());
        ASSERT_TRUE(LoadWeaponTable(bytes.data(), bytes.size()));
        bytes = progresstools::WriteItemCatalogue(progresstools::SampleSkillRows());
        ASSERT_TRUE(LoadSkillTable(bytes.data(), bytes.size()));
        bytes = progresstools::WriteItemCatalogue(progresstools::SampleRingRows());
        ASSERT_TRUE(LoadRingTable(bytes.data(), bytes.size()));
    }
    // Mode 0 opens a shop that sells, mode 1 one for browsing. The shop is a child of the root and
    // goes with it. Open returns once the tabs take input, so keys pressed afterwards are not lost
    // to the slide-in.
    void Open(int32_t mode = 0) {
        m_shop = static_cast<TSkillUpMenu*>(m_root->AddChild(new TSkillUpMenu(mode, nullptr, kShopDone)));
        ASSERT_TRUE(FramesUntil([&] { return m_shop->IsAtTabs(); }));
    }
    void ClickAt(float x, float y, uint32_t button = 1) {
        PointAt(x, y);
        Click(button);
    }
    void ClickPlate(int32_t plate) { ClickAt(float(kShopPlateX + 10), float(ShopPlateY(plate))); }
    void ClickTab(int32_t tab) {
        // Indexed by tab number from 0 to 3, the same numbers as the SHOP_ kinds.
        const float y[4] = {-264.0f, -190.0f, -116.0f, -42.0f};
        ClickAt(float(kShopTabX), y[tab]);
    }
    static bool Plays(const char* cue) {
        // A cue that cannot be found gives a negative id, which counts as not playing.
        const SoundId id = MakeSoundId(SHEET_SYSTEM, cue);
        for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot)
            if (id >= 0 && CSound::SlotPlays(slot, id)) return true;
        return false;
    }
    // Down from the consumables to a tab.
    void ToTab(int32_t tab) {
        while (m_shop->GetTab() < tab) Press(vor::PAD_DOWN);
        // Down is the only key used, so asking for a tab above the current one fails here.
        ASSERT_EQ(m_shop->GetTab(), tab);
    }

    // Belongs to the root's tree. Once the shop has closed and been removed, this pointer must not
    // be used.
    TSkillUpMenu* m_shop = nullptr;
};

TEST_F(ShopScreen, AConsumablesConfirmationCancelsBackToTheQuantityWithItKept) {
    GetItemData()->m_orbs = 5000;
    Open();
    // For consumables, Cross leads from the tabs to the list, on to the quantity and then to the
    // confirmation. The quantity starts at 1, so two presses up make 3.
    Press(vor::PAD_CROSS);
    ASSERT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_LIST);
    Press(vor::PAD_CROSS);
    ASSERT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_QUANTITY);
    Press(vor::PAD_UP);
    Press(vor::PAD_UP);
    EXPECT_EQ(m_shop->GetModel().GetQuantity(), 3);
    Press(vor::PAD_CROSS);
    ASSERT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_CONFIRM);
    Press(vor::PAD_CIRCLE);
    EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_QUANTITY);
    EXPECT_EQ(m_shop->GetModel().GetQuantity(), 3);
    // Buying: three of gem 1 (100 each), back at the tab choice.
    Press(vor::PAD_CROSS);
    Press(vor::PAD_CROSS);
    EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_TABS);
    EXPECT_EQ(GetItemStock(1), 3);
    EXPECT_EQ(GetOrbs(), 4700);
    // The purchase resets the chooser, so the next one does not start with the old quantity.
    EXPECT_EQ(m_shop->GetModel().GetQuantity(), 1);
    EXPECT_EQ(m_shop->GetTotalShown(), 0);
    EXPECT_EQ(m_shop->GetPurseShown(), 5000) << "the purse runs on the game's time";
    // Longer than the quarter second the purse's animation takes, so the next frame shows the
    // final 4700.
    ASSERT_EQ(Zodiv::PAnimation::PTimeController::AdvanceGlobalTime(0.3f), Zodiv::PE_NOERR);
    Frames(1);
    EXPECT_EQ(m_shop->GetPurseShown(), 4700);
}

TEST_F(ShopScreen, AWeaponsConfirmationCancelsBackToTheListWithTheAllocationsKept) {
    GetItemData()->m_orbs = 3000;
    Open();
    ToTab(SHOP_WEAPONS);
    Press(vor::PAD_CROSS);
    ASSERT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_LIST);
    // Weapons have no quantity step: Cross in the list opens the confirmation directly, and just
    // when something has been set aside.
    Press(vor::PAD_CROSS);
    EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_LIST) << "nothing set aside yet";
    for (int32_t i = 0; i < 3; ++i) Press(vor::PAD_RIGHT);
    // The row in the model rather than the plate on screen, so it can be handed to GetRow.
    const int32_t row = m_shop->GetFocusedIndex();
    EXPECT_EQ(m_shop->GetModel().GetRow(row)->m_allocated, 150);
    EXPECT_EQ(m_shop->GetTotalShown(), 150);
    Press(vor::PAD_CROSS);
    ASSERT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_CONFIRM);
    Press(vor::PAD_CIRCLE);
    EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_LIST);
    EXPECT_EQ(m_shop->GetModel().GetRow(row)->m_allocated, 150);
    // Cancel answered by key: back to the list, nothing paid.
    Press(vor::PAD_CROSS);
    // The confirmation opens with Buy focused, and Right moves to Cancel. Cross then answers
    // Cancel, which ends in the list just as Circle does.
    Press(vor::PAD_RIGHT);
    EXPECT_FALSE(m_shop->IsBuyFocused());
    Press(vor::PAD_CROSS);
    EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_LIST);
    EXPECT_EQ(GetOrbs(), 3000);
    // Paid: the instalment is progress data and the shop is back at the tabs.
    Press(vor::PAD_CROSS);
    // The confirmation has opened anew with Buy focused, although it was last left on Cancel, so
    // this second Cross pays.
    Press(vor::PAD_CROSS);
    EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_TABS);
    const int32_t id = m_shop->GetModel().GetRow(row)->m_id;
    EXPECT_EQ(GetPaidWeapon(id), 150);
    EXPECT_EQ(GetOrbs(), 2850);
}

// Unlike Circle, which goes back one step to the quantity, a click on Cancel while Buy has the
// focus leaves the purchase altogether.
TEST_F(ShopScreen, AMousePressOnCancelWhileBuyIsFocusedReturnsToTheTabs) {
    GetItemData()->m_orbs = 3000;
    Open();
    Press(vor::PAD_CROSS);
    Press(vor::PAD_CROSS);
    Press(vor::PAD_CROSS);
    ASSERT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_CONFIRM);
    ASSERT_TRUE(m_shop->IsBuyFocused());
    // A point inside the Cancel button; the click must not trigger the focused Buy.
    ClickAt(77.0f + 6.0f, -28.0f);
    EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_TABS);
    EXPECT_EQ(GetOrbs(), 3000) << "nothing bought";
    EXPECT_EQ(GetItemStock(1), 0);
}

TEST_F(ShopScreen, EmptyPlatesIgnoreClicksAndAnEmptyListIsRefusedAudibly) {
    std::vector<progresstools::ItemRow> gems = progresstools::SampleGemRows();
    // Gems without a price are not listed, which leaves three rows and five empty plates.
    for (size_t i = 3; i < gems.size(); ++i) gems[i].m_price = 0;
    LoadCatalogues(gems);
    GetItemData()->m_orbs = 1000;
    Open();
    ASSERT_EQ(m_shop->GetModel().GetRowCount(), 3);
    for (int32_t plate = 3; plate < 8; ++plate) {
        ClickPlate(plate);
        EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_TABS) << plate;
    }
    // A plate with a row behind it enters the list straight from the tabs, with the cursor on the
    // clicked row.
    ClickPlate(2);
    EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_LIST);
    EXPECT_EQ(m_shop->GetCursor(), 2);
    Press(vor::PAD_CIRCLE);

    // Every ring owned: the ring tab has no rows.
    for (int32_t number = 1; number < RING_SLOTS; ++number) BuyRing(number);
    ClickTab(SHOP_RINGS);
    ASSERT_EQ(m_shop->GetTab(), SHOP_RINGS);
    ASSERT_EQ(m_shop->GetModel().GetRowCount(), 0);
    // Gives the sound of the tab click time to end, so it does not get into the recording.
    Frames(30);
    audio::testing::SetCapture(true);
    // Throws away what was mixed before the click; the samples taken after it hold the refusal.
    audio::testing::TakeMixedSamples();
    ClickPlate(0);
    Frames(10);
    const std::vector<float> heard = audio::testing::TakeMixedSamples();
    audio::testing::SetCapture(false);
    EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_TABS);
    const int32_t channels = audio::testing::GetOutputChannels();
    const double rate = audio::testing::GetOutputSamplingRate();
    ASSERT_FALSE(heard.empty());
    // The refusal is recognised by its pitch: 220 Hz has to be ten times stronger than the other
    // tones in the same recording.
    const double ng = ShopTonePower(heard, channels, 220.0, rate);
    for (double other : {330.0, 770.0, 880.0})
        EXPECT_GT(ng, 10.0 * ShopTonePower(heard, channels, other, rate)) << "the refusal's 220 Hz, not " << other;
    // The ratios alone could also hold for near silence, so the tone needs a minimum strength of
    // its own.
    EXPECT_GT(ng, 1.0) << "audible";
    Press(vor::PAD_CROSS);
    EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_TABS) << "the key is refused too";
}

TEST_F(ShopScreen, LeavingTheListClearsEveryAllocationAndRestoresThePurse) {
    GetItemData()->m_orbs = 1000;
    Open();
    ToTab(SHOP_SKILLS);
    Press(vor::PAD_CROSS);
    // One step on the first row and two on the second, 50 + 100 = 150, so the clearing is checked
    // across rows and not just on the focused one.
    Press(vor::PAD_RIGHT);
    Press(vor::PAD_DOWN);
    Press(vor::PAD_RIGHT);
    Press(vor::PAD_RIGHT);
    EXPECT_EQ(m_shop->GetModel().GetAllocatedTotal(), 150);
    Press(vor::PAD_CIRCLE);
    EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_TABS);
    EXPECT_EQ(m_shop->GetModel().GetAllocatedTotal(), 0);
    EXPECT_FALSE(m_shop->GetModel().HasAllocation());
    EXPECT_EQ(m_shop->GetPurseShown(), 1000);
    EXPECT_EQ(m_shop->GetTotalShown(), 0);
    EXPECT_EQ(m_shop->GetCursor(), 0);
    EXPECT_EQ(GetOrbs(), 1000);
}

TEST_F(ShopScreen, TabHitsChangeTheTabAndFromTheListReturnToTheTabs) {
    GetItemData()->m_orbs = 1000;
    Open();
    ClickTab(SHOP_SKILLS);
    EXPECT_EQ(m_shop->GetTab(), SHOP_SKILLS);
    EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_TABS);
    EXPECT_EQ(m_shop->GetModel().GetKind(), SHOP_SKILLS);
    Press(vor::PAD_CROSS);
    // Moves the cursor and sets 50 aside first, so that the checks after the tab click have
    // something to find cleared.
    Press(vor::PAD_DOWN);
    Press(vor::PAD_RIGHT);
    ASSERT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_LIST);
    ClickTab(SHOP_RINGS);
    EXPECT_EQ(m_shop->GetTab(), SHOP_RINGS);
    EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_TABS);
    EXPECT_EQ(m_shop->GetCursor(), 0);
    EXPECT_FALSE(m_shop->GetModel().HasAllocation());
    // A hit on the tab already chosen still sounds.
    CSound::StopAll();
    ClickTab(SHOP_RINGS);
    EXPECT_TRUE(Plays("008_sys_cursor"));
}

TEST_F(ShopScreen, WithoutPurchasesTheListIsBrowsedOnly) {
    // Plenty of orbs, so a refusal below can come from the mode alone and not from an empty purse.
    GetItemData()->m_orbs = 100000;
    Open(1);
    EXPECT_FALSE(m_shop->ArePurchasesEnabled());
    Press(vor::PAD_CROSS);
    ASSERT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_LIST);
    Press(vor::PAD_DOWN);
    EXPECT_EQ(m_shop->GetCursor(), 1);
    Press(vor::PAD_CROSS);
    EXPECT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_LIST);
    Press(vor::PAD_CIRCLE);
    ToTab(SHOP_WEAPONS);
    Press(vor::PAD_CROSS);
    Press(vor::PAD_RIGHT);
    EXPECT_FALSE(m_shop->GetModel().HasAllocation());
}

TEST_F(ShopScreen, TheListScrollsByItsEdgesAndShowsTheFocusedRowsHelp) {
    GetItemData()->m_orbs = 1000;
    Open();
    ToTab(SHOP_SKILLS);
    const int32_t rows = m_shop->GetModel().GetRowCount();
    ASSERT_GT(rows, 9);
    Press(vor::PAD_CROSS);
    for (int32_t i = 0; i < 9; ++i) Press(vor::PAD_DOWN);
    // The cursor stops on the eighth plate and the list moves instead: nine steps down reach row 9
    // as top 2 plus cursor 7.
    EXPECT_EQ(m_shop->GetCursor(), 7);
    EXPECT_EQ(m_shop->GetListTop(), 2);
    Frames(2);
    TMenuHelp* help = menutest::Find<TMenuHelp>(m_shop->GetFirstChild());
    ASSERT_NE(help, nullptr);
    const int32_t id = m_shop->GetModel().GetRow(m_shop->GetFocusedIndex())->m_id;
    // Skill helps are numbered from the skill's id with an offset of 282.
    EXPECT_EQ(help->GetHelpId(), id + 282);
    // Seven presses bring the cursor to the top plate and the eighth scrolls the list by one, from
    // top 2 to 1.
    for (int32_t i = 0; i < 8; ++i) Press(vor::PAD_UP);
    EXPECT_EQ(m_shop->GetCursor(), 0);
    EXPECT_EQ(m_shop->GetListTop(), 1);
    Press(vor::PAD_CIRCLE);
    EXPECT_STREQ(help->GetText(), "") << "cleared at the tabs";
}

TEST_F(ShopScreen, NewRowsAreNotedOnceEach) {
    GetItemData()->m_orbs = 1000;
    Open();
    // The rows are shown for several frames, and the count must still be one note per row.
    Frames(3);
    EXPECT_EQ(GetItemSeenNoteCount(SHOP_CONSUMABLES), 8);
    // Marked before its tab is opened, because rows are noted as soon as they are shown.
    MarkWeaponSeen(1);
    ToTab(SHOP_WEAPONS);
    Frames(3);
    EXPECT_EQ(GetItemSeenNoteCount(SHOP_WEAPONS), 7) << "eight rows shown, one seen before";
}

TEST_F(ShopScreen, RequestShopCloseSlidesOutAndPostsTheDoneCode) {
    Open();
    m_shop->RequestShopClose();
    // The value 2 in this script variable starts the slide-out; the done code follows when it has
    // ended.
    EXPECT_EQ(VariableHandle("$skillupinout").Get(), 2);
    ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
    EXPECT_EQ(m_root->m_events, std::vector<int32_t>{kShopDone});
    Frames(1);
    // The shop is looked up in the tree instead of through m_shop, since it has been removed by
    // now.
    EXPECT_EQ(menutest::Find<TSkillUpMenu>(m_root->GetFirstChild()), nullptr);
}

TEST_F(ShopScreen, TheListIsDrawnWithItsPrices) {
    std::vector<progresstools::ItemRow> gems = progresstools::SampleGemRows();
    // Three different digits, so a swapped or shifted column gives the wrong colour.
    gems[0].m_price = 250;
    LoadCatalogues(gems);
    // Enough for any single gem in the list, the dearest being 800, so the half-bright names
    // further down are not a matter of missing orbs.
    GetItemData()->m_orbs = 1000;
    Open();
    Frames(3);
    const std::vector<uint32_t> pixels = Screenshot();
    EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_SHOP_OUT_DIR) + "/shop_list.bmp", pixels, WIDTH, HEIGHT));
    // Row 0 costs 250: units 0, tens 5, hundreds 2 from x 485 leftwards.
    const int32_t digits[3] = {0, 5, 2};
    // Sampled 10 units above the plate's centre line, at x 485, 461 and 437 for units, tens and
    // hundreds. The sample digits have a colour each, so one pixel tells which digit was drawn.
    const float priceY = float(ShopPlateY(0) - 10);
    for (int32_t k = 0; k < 3; ++k) {
        const float x = float(kShopPlateX + 390 - 24 * k);
        const uint32_t want = sampledata::MissionDigitColour(digits[k]);
        const uint32_t got = At(pixels, x, priceY);
        EXPECT_TRUE(menutest::Near(got, menutest::Red(want), menutest::Green(want), menutest::Blue(want), 24))
            << "digit " << k << " " << std::hex << got;
    }
    // Nothing left of the hundreds: leading zeros are hidden, the plate shows.
    EXPECT_TRUE(menutest::Near(At(pixels, float(kShopPlateX + 390 - 24 * 3), float(ShopPlateY(0))), 0x30, 0x34, 0x40, 16));
    // The names: bright while they can be bought, half-bright for gems 7
    // and 8, which are never sold.
    for (int32_t row : {0, 5, 6, 7}) {
        const std::string slot = "item_" + std::to_string(row);
        // Text parts are found by the hash of their name, one slot per visible row.
        CText* text = m_shop->GetImage()->FindTextPart(int32_t(vor::CalcNameHash(slot.c_str())));
        ASSERT_NE(text, nullptr) << slot;
        EXPECT_TRUE(text->m_visible) << slot;
        EXPECT_FLOAT_EQ(text->m_color[0], row < 6 ? 1.0f : 0.5f) << slot;
    }
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("item_6")), "Rage Gem");
    // Row 4 (gem 5 at 500) and the tab column.
    EXPECT_TRUE(menutest::Near(At(pixels, float(kShopPlateX + 390 - 48), float(ShopPlateY(4) - 10)),
                               menutest::Red(sampledata::MissionDigitColour(5)),
                               menutest::Green(sampledata::MissionDigitColour(5)),
                               menutest::Blue(sampledata::MissionDigitColour(5)), 24));
}

// The payment gauge of a weapon row: its three segments take the widths of
// the part paid or set aside (32, up to 288, the rest of 352 units).
TEST_F(ShopScreen, ThePaymentGaugeTakesTheWidthsOfWhatIsSetAside) {
    GetItemData()->m_orbs = 100000;
    Open();
    ToTab(SHOP_WEAPONS);
    Press(vor::PAD_CROSS);
    ASSERT_EQ(m_shop->GetState(), TSkillUpMenu::STATE_LIST);
    const int32_t row = m_shop->GetFocusedIndex();
    // Reads the widths from the parts the screen draws. A part that is not found gives -1, which
    // can match no expected width.
    const auto widths = [&] {
        std::vector<int32_t> w;
        for (const char* name : {"status_00", "status_01", "status_02"}) {
            CgParams* params = nullptr;
            m_shop->GetImage()->FindPart(int32_t(vor::CalcNameHash(name)), &params);
            w.push_back(params != nullptr ? params->m_sourceWidth : -1);
        }
        return w;
    };
    const auto expected = [&] {
        const int32_t filled = m_shop->GetModel().GetPaymentFill(row);
        // The segments fill from left to right: a fill of 100 gives 32, 68 and 0, and a fill of
        // 340 gives 32, 288 and 20.
        const int32_t w0 = std::min(filled, 32), w1 = std::min(filled - w0, 288);
        return std::vector<int32_t>{w0, w1, filled - w0 - w1};
    };
    int32_t presses = 0;
    // The cap on presses ends the loop if the gauge stops growing; the assertion after it then
    // fails instead of the test hanging.
    while (m_shop->GetModel().GetPaymentFill(row) < 340 && presses < 200) {
        Press(vor::PAD_RIGHT);
        ++presses;
        if (presses == 3) {
            ASSERT_GT(expected()[1], 0) << "the first steps reach the second segment";
            EXPECT_EQ(widths(), expected());
        }
    }
    // The first two segments hold 320 together, so from 340 on the third has a width of its own to
    // compare.
    ASSERT_GE(m_shop->GetModel().GetPaymentFill(row), 340);
    Frames(1);
    EXPECT_EQ(widths(), expected()) << "all three segments";
}

}  // namespace
