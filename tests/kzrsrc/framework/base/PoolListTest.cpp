/*
 * Exercises a doubly linked list that takes its links from an array supplied by the caller,
 * checking both the list order and which array slot holds each object. The fixture gives the list
 * three links and four items, so a fourth Add finds no free link. Without callbacks the list
 * stores the pointers it is given; with them it makes, matches and announces objects from keys.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PoolList.h"

namespace {

struct Item {
    int key;
    bool added = false;
    bool removed = false;
};

// Walks with the list's own cursor, so a check of m_cursor must come before a call to this. The
// casts hold only while every stored object is an Item.
std::vector<Item*> Contents(CPoolList& list) {
    std::vector<Item*> items;
    for (list.Begin(); list.Current() != nullptr; list.Next()) items.push_back(static_cast<Item*>(list.Current()));
    list.EndIteration();
    return items;
}

class PoolList : public ::testing::Test {
protected:
    void SetUp() override {
        m_list.Init();
        m_list.SetStorage(m_links, 3);
    }
    CPoolLink m_links[3];
    CPoolList m_list;
    Item m_a{1}, m_b{2}, m_c{3}, m_d{4};
};

TEST_F(PoolList, AddsInOrderAndRemovesFromAnyPlace) {
    for (Item* item : {&m_a, &m_b, &m_c}) EXPECT_EQ(m_list.Add(item), item);
    EXPECT_EQ(Contents(m_list), (std::vector<Item*>{&m_a, &m_b, &m_c}));

    m_list.Remove(&m_b);  // middle
    EXPECT_EQ(Contents(m_list), (std::vector<Item*>{&m_a, &m_c}));
    EXPECT_EQ(m_links[1].m_object, nullptr);
    EXPECT_EQ(m_links[1].m_next, nullptr);
    EXPECT_EQ(m_links[1].m_prev, nullptr);

    // The freed link is reused, but the object goes to the tail.
    m_list.Add(&m_d);
    EXPECT_EQ(m_links[1].m_object, &m_d);
    EXPECT_EQ(Contents(m_list), (std::vector<Item*>{&m_a, &m_c, &m_d}));

    m_list.Remove(&m_a);  // head
    m_list.Remove(&m_d);  // tail
    EXPECT_EQ(Contents(m_list), (std::vector<Item*>{&m_c}));
    // With one object left, head and tail must be the same link, or the next removal could not
    // empty both.
    EXPECT_EQ(m_list.m_head, m_list.m_tail);
    m_list.Remove(&m_c);
    EXPECT_EQ(m_list.m_head, nullptr);
    EXPECT_EQ(m_list.m_tail, nullptr);
    EXPECT_TRUE(Contents(m_list).empty());
}

TEST_F(PoolList, FullListLinksNothingAndUnknownRemoveChangesNothing) {
    for (Item* item : {&m_a, &m_b, &m_c}) m_list.Add(item);
    EXPECT_EQ(m_list.Add(&m_d), nullptr);
    m_list.Remove(&m_d);
    EXPECT_EQ(Contents(m_list), (std::vector<Item*>{&m_a, &m_b, &m_c}));
    EXPECT_EQ(m_list.Add(nullptr), nullptr);
}

// Callbacks of a list that makes its objects from keys.
std::vector<Item> g_made;
std::string g_calls;

void* MakeItem(void* argument) {
    // Hands out an address inside the vector, which stays valid only while the vector does not
    // reallocate.
    g_made.push_back(Item{*static_cast<int*>(argument)});
    return &g_made.back();
}
int MatchKey(void* argument, void* object) {
    // Lets Remove take the address of a key instead of the stored object: the argument is an int,
    // the object an Item.
    return static_cast<Item*>(object)->key == *static_cast<int*>(argument);
}
void OnAdd(void* object, void*) {
    static_cast<Item*>(object)->added = true;
    g_calls += "add" + std::to_string(static_cast<Item*>(object)->key) + " ";
}
void OnRemove(void* object) {
    static_cast<Item*>(object)->removed = true;
    g_calls += "remove" + std::to_string(static_cast<Item*>(object)->key) + " ";
}

TEST_F(PoolList, CallbacksCreateMatchAndNotify) {
    g_made.clear();
    g_made.reserve(8);  // the list keeps pointers into it
    g_calls.clear();
    m_list.m_create = MakeItem;
    m_list.m_match = MatchKey;
    m_list.m_onAdd = OnAdd;
    m_list.m_onRemove = OnRemove;

    int keys[] = {10, 20, 30, 40};
    for (int& key : keys) m_list.Add(&key);
    // The fourth was made and announced but found no link.
    ASSERT_EQ(g_made.size(), 4u);
    EXPECT_TRUE(g_made[3].added);
    EXPECT_EQ(Contents(m_list).size(), 3u);

    int twenty = 20;
    m_list.Remove(&twenty);
    EXPECT_TRUE(g_made[1].removed);
    EXPECT_EQ(g_calls, "add10 add20 add30 add40 remove20 ");
    EXPECT_EQ(Contents(m_list), (std::vector<Item*>{&g_made[0], &g_made[2]}));
}

TEST_F(PoolList, CloneWalksWhileTheSourceRemoves) {
    for (Item* item : {&m_a, &m_b, &m_c}) m_list.Add(item);
    m_list.Begin();
    m_list.Next();
    // The cursor now rests on the link of m_b, the one object the loop below leaves in the list.
    CPoolLink* cursor = m_list.m_cursor;

    // Removing with the source's cursor elsewhere leaves that cursor alone.
    CPoolList walk = m_list.CloneAt(m_list.m_head);
    std::vector<int> seen;
    while (walk.Current() != nullptr) {
        Item* item = static_cast<Item*>(walk.Current());
        seen.push_back(item->key);
        // Step on before removing: a freed link has its m_next cleared, so a walk still standing
        // on it would lose the way to the rest.
        walk.Next();
        if (item->key != 2) m_list.Remove(item);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m_list.m_cursor, cursor);
    EXPECT_EQ(Contents(m_list), (std::vector<Item*>{&m_b}));
}

TEST(PoolListStorage, NoStorageMeansNoLinks) {
    CPoolList list;
    list.Init();
    int value = 1;
    EXPECT_EQ(list.Add(&value), nullptr);
    list.SetStorage(nullptr, 5);
    // A null array forces the capacity to 0 whatever count came with it, so Add never reaches for
    // a link that does not exist.
    EXPECT_EQ(list.m_capacity, 0);
    EXPECT_EQ(list.Add(&value), nullptr);
    list.Remove(&value);
    EXPECT_EQ(list.Begin(), nullptr);
}

}  // namespace
