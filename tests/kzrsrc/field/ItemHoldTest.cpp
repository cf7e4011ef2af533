// Field items while a demo plays: the live items go and are remembered,
// drops are refused, and when the demo ends the remembered items drop again
// where they lay; at the placement's end every item goes.
#include <gtest/gtest.h>

#include "ItemCtrl.h"
#include "TaskTestSupport.h"

namespace {

int32_t CountItems(const TItemCtrl& items) {
    int32_t count = 0;
    for (int32_t slot = 0; slot < ITEM_SLOT_COUNT; ++slot) count += items.GetItem(slot) != nullptr;
    return count;
}

TEST(ItemHold, ADemoHoldsTheItemsAndTheirEndDropsThemAgain) {
    // Nothing happens without an item control.
    HoldItems();
    ReleaseItems();
    RemoveAllItems();

    auto* root = new testsupport::EventRecorder;
    auto* items = static_cast<TItemCtrl*>(root->AddChild(new TItemCtrl));
    const float a[3] = {10.0f, 0.0f, 5.0f}, b[3] = {-3.0f, 1.0f, 7.0f};
    items->DropItem(3, a, 0);
    items->DropItem(16, b, 250);
    root->RunRoot(1.0f / 60.0f);
    ASSERT_EQ(CountItems(*items), 2);
    // The control had no item packages to load: it reported at once.
    EXPECT_EQ(root->m_events, std::vector<vor::TaskEventCode>{0});
    root->m_events.clear();

    HoldItems();
    EXPECT_TRUE(items->IsHeld());
    EXPECT_EQ(items->DropItem(4, a, 0), nullptr) << "no drops while held";
    root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(CountItems(*items), 0) << "the live items went";
    EXPECT_EQ(root->m_events, std::vector<vor::TaskEventCode>{}) << "their end reports stay with the control";

    ReleaseItems();
    EXPECT_FALSE(items->IsHeld());
    ASSERT_EQ(CountItems(*items), 2);
    const TItem* first = items->GetItem(0);
    const TItem* second = items->GetItem(1);
    EXPECT_EQ(first->GetKind(), 3);
    EXPECT_EQ(first->GetPosition()[0], 10.0f);
    EXPECT_EQ(second->GetKind(), 16);
    EXPECT_EQ(second->GetAmount(), 250);
    EXPECT_EQ(second->GetPosition()[2], 7.0f);
    ReleaseItems();
    EXPECT_EQ(CountItems(*items), 2) << "each held item drops once";

    RemoveAllItems();
    root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(CountItems(*items), 0);
    delete root;
}

}  // namespace
