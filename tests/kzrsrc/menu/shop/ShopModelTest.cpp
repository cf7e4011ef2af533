// The shop's model on catalogues of its own: rows and remaining prices,
// instalments toward a weapon, the allocation steps and their acceleration,
// consumable quantities against orbs and stock limits, purchases on the
// progress data that survive a save image, the purse's animation and the
// payment gauge.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ItemData.h"
#include "ItemSeenNotes.h"
#include "ProgressTables.h"
#include "SaveImage.h"
#include "ShopModel.h"

namespace {

// Serves both as the weapon's id and as its index into the sample rows, so SampleWeaponRows has to
// keep weapon 1 at index 1. The round price makes the sums below easy to follow.
constexpr int32_t kFiveThousandWeapon = 1;

// The shop object is new for each test, but the catalogues and the progress data it reads are
// global, so SetUp puts both into a known state. A test then sets orbs, paid amounts or stock,
// fills a list and works on its rows. That order matters, because a row's remaining price is
// worked out when the list is filled.
class ShopModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<progresstools::ItemRow> weapons = progresstools::SampleWeaponRows();
        // The price has to change before the rows are written out as a catalogue, since the shop
        // sells from the loaded table and not from this vector.
        weapons[kFiveThousandWeapon].m_price = 5000;
        Load(progresstools::SampleGemRows(), LoadGemTable);
        Load(weapons, LoadWeaponTable);
        Load(progresstools::SampleSkillRows(), LoadSkillTable);
        Load(progresstools::SampleRingRows(), LoadRingTable);
        ResetItemData(GetItemData());
    }
    void TearDown() override { ResetItemData(GetItemData()); }

    // The rows go through the binary catalogue format and the real loader, so they pass the same
    // checks as a catalogue from disk. A failed assertion here leaves just this function, but
    // googletest skips the test body after a fatal failure in SetUp.
    template <class Loader>
    static void Load(const std::vector<progresstools::ItemRow>& rows, Loader loader) {
        const std::vector<uint8_t> bytes = progresstools::WriteItemCatalogue(rows);
        std::string error;
        ASSERT_TRUE(loader(bytes.data(), bytes.size(), &error)) << error;
    }
    static void SetOrbs(int32_t orbs) { GetItemData()->m_orbs = orbs; }
    // The result is a position in the list last filled, not an id, so it has to be looked up again
    // after FillList. It is -1 when the item is not listed, which the tests use to show that
    // something is not on sale.
    int32_t RowOf(int32_t id) const {
        for (int32_t i = 0; i < m_shop.GetRowCount(); ++i)
            if (m_shop.GetRow(i)->m_id == id) return i;
        return -1;
    }
    // Allocates toward row until it refuses; the steps taken.
    std::vector<int32_t> AllocateAll(int32_t row) {
        std::vector<int32_t> steps;
        // Starts from what the row already holds, so the steps returned are those of this call
        // alone.
        int32_t last = m_shop.GetRow(row)->m_allocated;
        while (m_shop.AllocateMore(row)) {
            steps.push_back(m_shop.GetRow(row)->m_allocated - last);
            last = m_shop.GetRow(row)->m_allocated;
        }
        return steps;
    }

    CShopModel m_shop;
};

// Of the price of 5000, 1200 is already paid, so the row asks for 3800 while still showing the
// full price.
TEST_F(ShopModelTest, ARowListsItsPriceLessWhatWasPaidAndTheOwnersBits) {
    SetPaidWeapon(kFiveThousandWeapon, 1200);
    m_shop.FillList(SHOP_WEAPONS);
    const int32_t row = RowOf(kFiveThousandWeapon);
    ASSERT_GE(row, 0);
    EXPECT_EQ(m_shop.GetRow(row)->m_fullPrice, 5000);
    EXPECT_EQ(m_shop.GetRow(row)->m_remaining, 3800);
    EXPECT_EQ(m_shop.GetRow(row)->m_owners, SHOP_OWNER_0);
    EXPECT_EQ(m_shop.GetRow(row)->m_new, 1);
    EXPECT_STREQ(m_shop.GetRow(row)->m_name, "ITEM_WEAPON_01");
    EXPECT_EQ(m_shop.GetRow(RowOf(26))->m_owners, SHOP_OWNER_6);
    // Owned and unpriced weapons are not on sale; 33 and 34 never are.
    EXPECT_EQ(RowOf(0), -1);
    EXPECT_EQ(RowOf(33), -1);
    // Rows past the count can still be read up to ROW_CAPACITY and must be blank, so that nothing
    // from a longer list shows through.
    for (int32_t i = m_shop.GetRowCount(); i < CShopModel::ROW_CAPACITY; ++i) EXPECT_EQ(m_shop.GetRow(i)->m_id, 0);
    m_shop.FillList(SHOP_SKILLS);
    EXPECT_EQ(m_shop.GetRow(RowOf(48))->m_owners, SHOP_OWNER_4);
    m_shop.FillList(SHOP_RINGS);
    // Rings belong to no particular owner, so no owner bit is set.
    EXPECT_EQ(m_shop.GetRow(0)->m_owners, 0);
}

// The first case pays the whole rest, 1200 + 3800 = 5000, and the weapon is obtained. The second
// leaves it part-paid at 2200 with 2800 to go.
TEST_F(ShopModelTest, InstalmentsTowardAWeapon) {
    struct Case {
        int32_t set;
        bool obtained;
        int32_t remaining;
    };
    for (const Case& c : {Case{3800, true, 0}, Case{1000, false, 2800}}) {
        SCOPED_TRACE(c.set);
        ResetItemData(GetItemData());
        SetPaidWeapon(kFiveThousandWeapon, 1200);
        SetOrbs(10000);
        m_shop.FillList(SHOP_WEAPONS);
        const int32_t row = RowOf(kFiveThousandWeapon);
        // Written straight into the row, because this test is about paying and an exact sum is
        // simpler than a run of steps.
        m_shop.GetRow(row)->m_allocated = c.set;
        m_shop.PayAllocations(SHOP_WEAPONS, 0.0f);
        EXPECT_EQ(GetOrbs(), 10000 - c.set);
        EXPECT_EQ(GetPaidWeapon(kFiveThousandWeapon), 1200 + c.set);
        EXPECT_EQ(GetWeaponOwner(kFiveThousandWeapon) != 0, c.obtained);
        // Paying uses up the allocation and lowers the remaining price in the row itself, without
        // a new FillList.
        EXPECT_EQ(m_shop.GetRow(row)->m_allocated, 0);
        EXPECT_EQ(m_shop.GetRow(row)->m_remaining, c.remaining);
        // Availability is refreshed by its own call after the payment. The finished weapon is
        // still in the list at this point and must read as unavailable.
        m_shop.UpdateAvailability();
        EXPECT_EQ(m_shop.GetRow(row)->m_available, c.obtained ? 0 : 1);
        // The next visit lists what is left, or no longer lists it.
        m_shop.FillList(SHOP_WEAPONS);
        EXPECT_EQ(RowOf(kFiveThousandWeapon) >= 0, !c.obtained);
        if (!c.obtained) {
            EXPECT_EQ(m_shop.GetRow(RowOf(kFiveThousandWeapon))->m_remaining, c.remaining);
        }
    }
}

TEST_F(ShopModelTest, AllocationsTakeOnlyTheFreeOrbsAcrossRows) {
    SetOrbs(120);
    m_shop.FillList(SHOP_WEAPONS);
    // Steps of 50 until 20 orbs are left, then a last step cut down to those 20, so the purse can
    // be set aside to the last orb.
    EXPECT_EQ(AllocateAll(0), (std::vector<int32_t>{50, 50, 20}));
    EXPECT_EQ(m_shop.GetAllocatedTotal(), 120);
    EXPECT_FALSE(m_shop.AllocateMore(1)) << "nothing left for another row";
    m_shop.ReleaseSteps();
    // Going down takes a full 50 from 120, not the 20 of the last step up. The 50 freed are then
    // all that row 1 can take.
    EXPECT_TRUE(m_shop.AllocateLess(0));
    EXPECT_EQ(m_shop.GetRow(0)->m_allocated, 70);
    EXPECT_EQ(AllocateAll(1), (std::vector<int32_t>{50}));
    EXPECT_EQ(m_shop.GetAllocatedTotal(), 120);
    // Allocation stops at the remaining price and never goes below 0.
    m_shop.ClearAllocations();
    // With this many orbs the price becomes the limit instead of the purse.
    SetOrbs(100000);
    m_shop.ReleaseSteps();
    AllocateAll(0);
    EXPECT_EQ(m_shop.GetRow(0)->m_allocated, m_shop.GetRow(0)->m_remaining);
    while (m_shop.AllocateLess(0)) {
    }
    EXPECT_EQ(m_shop.GetRow(0)->m_allocated, 0);
    EXPECT_FALSE(m_shop.HasAllocation());
}

TEST_F(ShopModelTest, HeldStepsAccelerateAndStartAgainWhenReleased) {
    SetOrbs(1000000);
    m_shop.FillList(SHOP_WEAPONS);
    // The forty steps add up to 500 + 500 + 2000 + 5000 + 5000 = 13000, more than a catalogue
    // price such as 5000, so the remaining price is raised by hand to keep the row from refusing
    // early.
    m_shop.GetRow(0)->m_remaining = 1000000;
    std::vector<int32_t> steps;
    for (int32_t i = 0; i < 40; ++i) {
        const int32_t before = m_shop.GetRow(0)->m_allocated;
        ASSERT_TRUE(m_shop.AllocateMore(0));
        steps.push_back(m_shop.GetRow(0)->m_allocated - before);
    }
    // Pairs of steps already taken and the size of the next one, picked at both ends of each band:
    // ten steps of 50, five of 100, ten of 200, ten of 500, then 1000.
    const std::pair<int32_t, int32_t> expected[] = {{0, 50}, {9, 50}, {10, 100}, {14, 100}, {15, 200},
                                                    {24, 200}, {25, 500}, {34, 500}, {35, 1000}, {39, 1000}};
    for (auto [taken, step] : expected) EXPECT_EQ(steps[size_t(taken)], step) << "after " << taken << " steps";
    // Releasing restarts the acceleration but keeps the allocation, so the next step adds 50 to
    // what is already there.
    m_shop.ReleaseSteps();
    const int32_t before = m_shop.GetRow(0)->m_allocated;
    m_shop.AllocateMore(0);
    EXPECT_EQ(m_shop.GetRow(0)->m_allocated - before, 50);
}

TEST_F(ShopModelTest, ConsumableQuantityFollowsOrbsAndStockLimits) {
    struct Case {
        int32_t id;
        int32_t orbs;
        int32_t held;
        int32_t most;  // the quantity pressing up reaches
    };
    // Gem prices are 100 x id; limits 10, 5, 5, 1, 1, 9.
    const Case cases[] = {
        {1, 100000, 0, 10}, {1, 100000, 7, 3}, {1, 450, 0, 4}, {4, 100000, 0, 1}, {6, 100000, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ResetItemData(GetItemData());
        SetOrbs(c.orbs);
        GetItemData()->m_stock[c.id] = c.held;
        m_shop.FillList(SHOP_CONSUMABLES);
        m_shop.ResetQuantity();
        const int32_t row = RowOf(c.id);
        while (m_shop.QuantityUp(row)) {
        }
        EXPECT_EQ(m_shop.GetQuantity(), c.most);
        EXPECT_EQ(m_shop.GetTotal(row), c.most * 100 * c.id);
        while (m_shop.QuantityDown(row)) {
        }
        // Going down stops at 1, so the chooser cannot offer a purchase of nothing.
        EXPECT_EQ(m_shop.GetQuantity(), 1);
    }
}

TEST_F(ShopModelTest, ALimitOfOneGoesHalfBrightOnceHeldAndSevenAndEightNeverSell) {
    SetOrbs(100000);
    m_shop.FillList(SHOP_CONSUMABLES);
    ASSERT_EQ(m_shop.GetRowCount(), 8);
    m_shop.UpdateAvailability();
    // Gems 7 and 8 are listed but unavailable from the start, although the purse could pay for
    // them. Being listed is therefore not the same as being for sale.
    const int32_t availableBefore[8] = {1, 1, 1, 1, 1, 1, 0, 0};
    for (int32_t id = 1; id <= 8; ++id) EXPECT_EQ(m_shop.GetRow(RowOf(id))->m_available, availableBefore[id - 1]) << id;
    EXPECT_FALSE(m_shop.BuyConsumables(1, RowOf(7), 0.0f));
    EXPECT_FALSE(m_shop.BuyConsumables(1, RowOf(8), 0.0f));
    EXPECT_EQ(GetItemStock(7), 0);
    ASSERT_TRUE(m_shop.BuyConsumables(1, RowOf(4), 0.0f));
    m_shop.UpdateAvailability();
    EXPECT_EQ(m_shop.GetRow(RowOf(4))->m_available, 0);
    // Orbs are plentiful here, so the refusal comes from the limit of one. The purse check below
    // shows that 400 was charged once.
    EXPECT_FALSE(m_shop.BuyConsumables(1, RowOf(4), 0.0f));
    EXPECT_EQ(GetItemStock(4), 1);
    EXPECT_EQ(GetOrbs(), 100000 - 400);
}

TEST_F(ShopModelTest, ARefusedPurchaseChangesNothing) {
    SetOrbs(250);
    m_shop.FillList(SHOP_CONSUMABLES);
    EXPECT_FALSE(m_shop.BuyConsumables(2, RowOf(2), 0.0f)) << "400 orbs needed";
    // The list has eight rows, so row 50 must be refused by its index before a price is read from
    // it.
    EXPECT_FALSE(m_shop.BuyConsumables(1, 50, 0.0f)) << "past the rows";
    EXPECT_EQ(GetOrbs(), 250);
    EXPECT_EQ(GetItemStock(2), 0);
    m_shop.UpdateAvailability();
    // Availability asks whether a single piece can be paid for: 250 orbs cover gem 2 at 200 but
    // not gem 3 at 300.
    EXPECT_EQ(m_shop.GetRow(RowOf(3))->m_available, 0) << "300 orbs";
    EXPECT_EQ(m_shop.GetRow(RowOf(2))->m_available, 1);
}

// A catalogue whose price would pay the buyer is refused whole; the shop
// keeps selling from the rows it held.
TEST_F(ShopModelTest, APurchaseNeverRaisesThePurse) {
    std::vector<progresstools::ItemRow> gems = progresstools::SampleGemRows();
    gems[0].m_price = -500;
    const std::vector<uint8_t> bytes = progresstools::WriteItemCatalogue(gems);
    std::string error;
    // Because the table is refused whole, gem 1 keeps the price of 100 that SetUp loaded, and the
    // rest of the test sells at that price.
    EXPECT_FALSE(LoadGemTable(bytes.data(), bytes.size(), &error));
    SetOrbs(100);
    m_shop.FillList(SHOP_CONSUMABLES);
    m_shop.ResetQuantity();
    const int32_t row = RowOf(1);
    ASSERT_GE(row, 0);
    while (m_shop.QuantityUp(row)) {
    }
    m_shop.BuyConsumables(m_shop.GetQuantity(), row, 0.0f);
    EXPECT_LE(GetOrbs(), 100);
    // Ties the orbs spent to the stock gained: one gem at 100 empties the purse of 100. The check
    // above would also hold if nothing were bought.
    EXPECT_EQ(GetOrbs(), 100 - 100 * GetItemStock(1));
}

TEST_F(ShopModelTest, PurchasesSurviveASaveImage) {
    SetOrbs(20000);
    SetPaidWeapon(kFiveThousandWeapon, 1200);
    m_shop.FillList(SHOP_CONSUMABLES);
    ASSERT_TRUE(m_shop.BuyConsumables(3, RowOf(1), 0.0f));
    m_shop.FillList(SHOP_WEAPONS);
    m_shop.GetRow(RowOf(kFiveThousandWeapon))->m_allocated = 3800;
    m_shop.GetRow(RowOf(2))->m_allocated = 700;
    // One call pays both rows, finishing weapon 1 and leaving weapon 2 part-paid, so the image has
    // to carry both states.
    m_shop.PayAllocations(SHOP_WEAPONS, 0.0f);
    m_shop.FillList(SHOP_RINGS);
    m_shop.GetRow(RowOf(1))->m_allocated = m_shop.GetRow(RowOf(1))->m_remaining;
    m_shop.PayAllocations(SHOP_RINGS, 0.0f);
    // Three gems at 100, the rest of weapon 1, the instalment on weapon 2 and ring 1 in full,
    // which leaves 14600.
    const int32_t orbs = 20000 - 300 - 3800 - 700 - 600;
    ASSERT_EQ(GetOrbs(), orbs);

    InitSaveImageHeader();
    BuildSaveImage();
    // Copied out of the shared buffer and put back after the reset, as a save read from storage
    // would be. The reset in between makes sure the values checked below come from the image.
    const std::vector<uint8_t> image(GetSaveImage(), GetSaveImage() + SAVE_IMAGE_SIZE);
    ResetItemData(GetItemData());
    ASSERT_EQ(GetOrbs(), 0);
    std::memcpy(GetSaveImage(), image.data(), image.size());
    ASSERT_TRUE(ApplySaveImage());
    EXPECT_EQ(GetOrbs(), orbs);
    EXPECT_EQ(GetItemStock(1), 3);
    // A finished weapon reads -1 as its owner and a part-paid one 0, so the two are told apart by
    // owner as well as by amount.
    EXPECT_EQ(GetWeaponOwner(kFiveThousandWeapon), -1);
    EXPECT_EQ(GetPaidWeapon(kFiveThousandWeapon), 5000);
    EXPECT_EQ(GetWeaponOwner(2), 0);
    EXPECT_EQ(GetPaidWeapon(2), 700);
    EXPECT_EQ(GetRingOwner(1), -1);
    m_shop.FillList(SHOP_WEAPONS);
    EXPECT_EQ(m_shop.GetRow(RowOf(2))->m_remaining, 1100 - 700);
}

TEST_F(ShopModelTest, ThePurseRunsFromBeforeToAfterInAQuarterSecond) {
    SetOrbs(1000);
    // Reset comes after the orbs are set and before the purchase, so the animation has 1000 as its
    // starting figure.
    m_shop.GetCounter().Reset();
    m_shop.FillList(SHOP_CONSUMABLES);
    ASSERT_TRUE(m_shop.BuyConsumables(2, RowOf(2), 10.0f));
    OrbCounter& counter = m_shop.GetCounter();
    // The purchase changes the real purse at once, while the shown figure waits for Update.
    EXPECT_EQ(counter.m_shown, 1000);
    EXPECT_EQ(counter.m_orbs, 600);
    // The figure runs in a straight line from the purchase time: a sixteenth of a second is a
    // quarter of the run, so 100 of the 400 are gone. These times are exact in binary, so rounding
    // cannot shift the results. The last frame shows that the count does not run past its end.
    const std::pair<float, int32_t> frames[] = {{10.0f, 1000}, {10.0625f, 900}, {10.1875f, 700}, {10.25f, 600}, {11.0f, 600}};
    for (auto [time, shown] : frames) {
        counter.Update(time);
        EXPECT_EQ(counter.m_shown, shown) << time;
    }
    EXPECT_EQ(counter.m_animating, 0);
}

TEST_F(ShopModelTest, TheGaugeFillsWithWhatWasPaidAndSetAside) {
    SetOrbs(10000);
    SetPaidWeapon(kFiveThousandWeapon, 1200);
    m_shop.FillList(SHOP_WEAPONS);
    const int32_t row = RowOf(kFiveThousandWeapon);
    // 1200 * 352 / 5000 is 84.48 and the fraction is dropped. With 1300 set aside the sum is 2500,
    // half the price and so half the track.
    EXPECT_EQ(m_shop.GetPaymentFill(row), 84) << "1200 / 5000 of 352";
    m_shop.GetRow(row)->m_allocated = 1300;
    EXPECT_EQ(m_shop.GetPaymentFill(row), 176);
    EXPECT_EQ(m_shop.GetPaymentFill(-1), 0);
    EXPECT_EQ(m_shop.GetTotal(row), 1300);
}

// What a save says was paid is held within the price: no negative price, no
// gauge past its track, no overflow in the subtraction.
TEST_F(ShopModelTest, APaidAmountFromASaveIsHeldWithinThePrice) {
    struct Case {
        int32_t paid, remaining, fill;
    };
    // The paid amount is clamped to 0..5000 first. 4999 gives 351.9 and shows 351, so the gauge is
    // full only when nothing is left to pay.
    const Case cases[] = {
        {7000, 0, 352}, {INT32_MAX, 0, 352}, {-3000, 5000, 0}, {INT32_MIN, 5000, 0}, {4999, 1, 351},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paid);
        SetPaidWeapon(kFiveThousandWeapon, c.paid);
        m_shop.FillList(SHOP_WEAPONS);
        const int32_t row = RowOf(kFiveThousandWeapon);
        // A weapon with nothing left to pay is still listed here, because it has not been
        // obtained; the paid amount alone does not take it off the list.
        ASSERT_GE(row, 0);
        EXPECT_EQ(m_shop.GetRow(row)->m_remaining, c.remaining);
        EXPECT_EQ(m_shop.GetPaymentFill(row), c.fill);
    }
    // An instalment on top of a damaged amount keeps what the row showed as
    // paid: the next visit asks for the rest, not the orbs paid again.
    SetPaidWeapon(kFiveThousandWeapon, -3000);
    SetOrbs(10000);
    m_shop.FillList(SHOP_WEAPONS);
    m_shop.GetRow(RowOf(kFiveThousandWeapon))->m_allocated = 1000;
    m_shop.PayAllocations(SHOP_WEAPONS, 0.0f);
    // The sum starts from the clamped 0, not from -3000. A stored -2000 would be clamped again on
    // the next visit and the 1000 orbs would be lost.
    EXPECT_EQ(GetPaidWeapon(kFiveThousandWeapon), 1000);
    m_shop.FillList(SHOP_WEAPONS);
    ASSERT_GE(RowOf(kFiveThousandWeapon), 0);
    EXPECT_EQ(m_shop.GetRow(RowOf(kFiveThousandWeapon))->m_remaining, 4000);
}

TEST(ItemSeenNotes, EachIdOnceUpToTheKindsRoom) {
    ClearItemSeenNotes();
    NoteItemSeen(1, 4);
    NoteItemSeen(1, 4);
    // Kind 4 is out of range and must be ignored without disturbing the notes of kind 1.
    NoteItemSeen(4, 1);
    EXPECT_EQ(GetItemSeenNoteCount(1), 1);
    EXPECT_EQ(GetItemSeenNote(1, 0), 4);
    for (int32_t id = 1; id <= 20; ++id) NoteItemSeen(0, id);
    // Kind 0 has room for nine, so ids 10 to 20 are dropped and the first nine stay in order.
    // Reading past them gives -1.
    EXPECT_EQ(GetItemSeenNoteCount(0), 9);
    EXPECT_EQ(GetItemSeenNote(0, 8), 9);
    EXPECT_EQ(GetItemSeenNote(0, 9), -1);
    ClearItemSeenNotes();
    EXPECT_EQ(GetItemSeenNoteCount(0), 0);
}

}  // namespace
