// Catch links between characters: taken from a catch row's two
// descriptions, each hold record taking its entity out of the hit lists
// (unless it keeps its collision) and back on release; a link in use
// refuses a second catch without touching the first; the hit pass's catch
// rule on a contact; a partner deleted mid-catch.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "../../HitArena.h"
#include "AttackHit.h"
#include "CatchLink.h"
#include "ScriptVariables.h"
#include "TAcrCtrl.h"
#include "TAcrLogic.h"

namespace {

constexpr float kCatchFrame = 1.0f / 60.0f;

// The cells of one description: keep-collision, joint-scale switch, joint
// scale, side value, keep-main-model.
struct CatchDescCells {
    int32_t m_keepCollision;
    int32_t m_side;
    int32_t m_keepMain;
};

// A catch row: cell 0 (1 catches), cell 1 (1 swaps), the held one's
// description from cell 2 and the holder's from cell 9.
std::string CatchRowText(int32_t catches, int32_t swapped, CatchDescCells held, CatchDescCells holder) {
    std::map<int32_t, std::string> cells = {{0, std::to_string(catches)}, {1, std::to_string(swapped)}};
    auto put = [&cells](int32_t first, const CatchDescCells& d) {
        cells[first] = std::to_string(d.m_keepCollision);
        cells[first + 1] = "0";
        cells[first + 2] = "1.0";
        cells[first + 3] = std::to_string(d.m_side);
        cells[first + 4] = std::to_string(d.m_keepMain);
    };
    put(CATCH_HELD_CELL, held);
    put(CATCH_HOLDER_CELL, holder);
    cells[19] = "0";
    return HitArenaRow(88, cells);
}

// A character of hit group `group` with a body sphere; its "grab" attack
// (collision key 1) hits group `targets` with a sphere 60 ahead and carries
// the catch row given.
std::string CatchKindText(int32_t group, int32_t targets, const std::string& catchRow) {
    std::string text = "chunk Param\nrecord Param\n";
    text += HitArenaRow(0, {{0, "40"}, {1, "170"}, {2, std::to_string(group)}, {3, "9"}});
    text += HitArenaRow(87, {{0, "40"}, {1, "170"}, {4, "2"}});
    text += "record Param2\n";
    text += "chunk Collision\nrecord body 0\n";
    text += HitArenaRow(34, {{0, "0"}, {2, "40"}, {4, "80.0"}, {9, "80.0"}, {11, "0"}});
    text += "record grab 1\nrow 85 0 " + std::to_string(targets) + "\n";
    text += HitArenaRow(34, {{0, "0"}, {2, "30"}, {4, "80.0"}, {5, "60.0"}, {9, "80.0"}, {10, "60.0"}, {11, "1"}});
    text += catchRow;
    text += "chunk Action\nrecord grab\n";
    text += HitArenaRow(1, {{0, "0"}, {1, "30"}, {2, "1"}, {11, "1.0"}, {15, "2"}});
    text += "record stand\nrow anime stand - 1.0|1.0 1 0\n";
    return text;
}

class CatchLinks : public testing::Test {
protected:
    void SetUp() override {
        ResetHitTables();
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
    }
    void TearDown() override {
        m_arena.reset();
        m_hud.Set(m_savedHud);
        ResetHitTables();
    }
    const HitArenaKind& Kind(const std::string& text) {
        m_kinds.push_back(std::make_unique<HitArenaKind>("catch_kind", text));
        return *m_kinds.back();
    }
    static bool Grab(TAcrCoreChara* attacker) {
        const uint8_t* record = attacker->FindActionRecord("grab");
        return attacker->EntryAttack(record, nullptr, AcnFindRecordRow(record, 1, 0));
    }

    std::vector<std::unique_ptr<HitArenaKind>> m_kinds;
    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>(true);
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
};

// The catch row of the kind's "grab" collision record.
const uint8_t* CatchRowOf(const TAcrCoreChara* chara) {
    return AcnFindRecordRow(FindCollisionRecord(chara, 1), 88, 0);
}

// Which side leaves the hit lists follows the side values and the
// keep-collision cells; a release brings back exactly what the take took.
TEST_F(CatchLinks, EachHoldRecordTakesItsOwnEntityOutOfTheHitListsAndBack) {
    struct Case {
        const char* m_name;
        CatchDescCells m_held, m_holder;
        bool m_heldOut, m_holderOut;  // out of the hit lists while caught
    };
    const Case cases[] = {
        {"held one's record, collision dropped", {0, 2, 1}, {1, 0, 1}, true, false},
        {"held one's record, collision kept", {1, 2, 1}, {1, 0, 1}, false, false},
        {"holder's record, collision dropped", {1, 0, 1}, {0, 1, 1}, false, true},
        {"both records", {0, 2, 1}, {0, 1, 1}, true, true},
        {"side values naming no link: no records", {0, 1, 1}, {0, 2, 1}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        const HitArenaKind& kind = Kind(CatchKindText(1, 2, CatchRowText(1, 0, c.m_held, c.m_holder)));
        TAcrCoreChara* holder = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
        TAcrCoreChara* held = m_arena->Place(kind, 2, 0.0f, 0.0f, 80.0f);
        held->GetState()->SetPushable(true);
        holder->GetState()->SetPushable(true);
        const uint8_t* row = CatchRowOf(holder);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(TakeCatchLinks(holder, held, row), CATCH_TOOK_HELD | CATCH_TOOK_HOLDER);
        EXPECT_EQ(held->GetHeldLink(), holder);
        EXPECT_EQ(holder->GetHolderLink(), held);
        EXPECT_EQ(held->GetHoldRecord().IsSet(), c.m_held.m_side == CATCH_SIDE_HELD);
        // The partner is a handle: a holder out of the hit lists has left the
        // registry with them, and the handle reads null.
        EXPECT_EQ(held->GetCatchPartner(), c.m_held.m_side == CATCH_SIDE_HELD && !c.m_holderOut ? holder : nullptr);
        EXPECT_EQ(holder->GetHoldRecord().IsSet(), c.m_holder.m_side == CATCH_SIDE_HOLDER);
        EXPECT_EQ(held->IsInCollisionLists(), !c.m_heldOut);
        EXPECT_EQ(held->GetState()->IsPushable(), !c.m_heldOut);
        EXPECT_EQ(holder->IsInCollisionLists(), !c.m_holderOut);
        // Either side's release lets both links go and undoes both records.
        holder->ReleaseCatch();
        EXPECT_EQ(held->GetHeldLink(), nullptr);
        EXPECT_EQ(holder->GetHolderLink(), nullptr);
        EXPECT_FALSE(held->GetHoldRecord().IsSet());
        EXPECT_FALSE(holder->GetHoldRecord().IsSet());
        EXPECT_TRUE(held->IsInCollisionLists());
        EXPECT_TRUE(held->GetState()->IsPushable());
        EXPECT_TRUE(holder->IsInCollisionLists());
        m_arena = std::make_unique<HitArena>(true);
        ResetHitTables();
    }
}

// A character already held cannot be caught by a second holder: the second
// holder's link taken alone is let go again, and the first catch stays.
TEST_F(CatchLinks, ALinkInUseRefusesASecondCatchAndKeepsTheFirst) {
    const HitArenaKind& kind = Kind(CatchKindText(1, 2, CatchRowText(1, 0, {0, 2, 1}, {1, 1, 1})));
    TAcrCoreChara* first = m_arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* second = m_arena->Place(kind, 2, 200.0f, 0.0f, 0.0f);
    TAcrCoreChara* held = m_arena->Place(kind, 2, 0.0f, 0.0f, 80.0f);
    const uint8_t* row = CatchRowOf(first);
    ASSERT_NE(TakeCatchLinks(first, held, row), 0);
    EXPECT_EQ(TakeCatchLinks(second, held, row), 0);
    EXPECT_EQ(second->GetHolderLink(), nullptr);
    EXPECT_FALSE(second->GetHoldRecord().IsSet());
    EXPECT_EQ(held->GetHeldLink(), first) << "still held by the first";
    EXPECT_EQ(first->GetHolderLink(), held);
    EXPECT_FALSE(held->IsInCollisionLists());
    // Releasing the second holder's (empty) links leaves the first catch.
    second->ReleaseCatch();
    EXPECT_EQ(held->GetHeldLink(), first);
    EXPECT_EQ(TakeCatchLinks(held, held, row), 0) << "no catch of oneself";
}

// The hit pass's catch rule: on the grab's contact the attacker holds the
// defender (cell 1 = 1: the defender holds the attacker), and the held one
// drops its target; a catch row with cell 0 = 0 lets the attacker's catches
// go.
TEST_F(CatchLinks, TheHitPassCatchesOnContact) {
    for (const int32_t swapped : {0, 1}) {
        SCOPED_TRACE(swapped);
        const HitArenaKind& attackerKind = Kind(CatchKindText(1, 2, CatchRowText(1, swapped, {1, 2, 1}, {1, 1, 1})));
        const HitArenaKind& defenderKind = Kind(CatchKindText(2, 1, ""));
        TAcrCoreChara* attacker = m_arena->Place(attackerKind, 2, 0.0f, 0.0f, 0.0f);
        TAcrCoreChara* defender = m_arena->Place(defenderKind, 2, 0.0f, 0.0f, 90.0f);
        TAcrCoreChara* heldOne = swapped != 0 ? attacker : defender;
        TAcrCoreChara* holder = swapped != 0 ? defender : attacker;
        heldOne->GetCtrl()->SetTarget(holder);
        ASSERT_EQ(heldOne->GetCtrl()->GetTarget(), holder);
        ASSERT_TRUE(Grab(attacker));
        UpdateAttackHits(kCatchFrame);
        ASSERT_TRUE(defender->WasHit());
        EXPECT_EQ(heldOne->GetHeldLink(), holder);
        EXPECT_EQ(holder->GetHolderLink(), heldOne);
        EXPECT_EQ(heldOne->GetCatchPartner(), holder);
        EXPECT_EQ(heldOne->GetCtrl()->GetTarget(), nullptr) << "the held one drops its target";
        m_arena = std::make_unique<HitArena>(true);
        ResetHitTables();
    }
    // A grab whose catch row says 0 lets go of what the attacker holds.
    const HitArenaKind& releaseKind = Kind(CatchKindText(1, 2, CatchRowText(0, 0, {1, 2, 1}, {1, 1, 1})));
    const HitArenaKind& defenderKind = Kind(CatchKindText(2, 1, ""));
    TAcrCoreChara* attacker = m_arena->Place(releaseKind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* defender = m_arena->Place(defenderKind, 2, 0.0f, 0.0f, 90.0f);
    TAcrCoreChara* carried = m_arena->Place(defenderKind, 2, 500.0f, 0.0f, 0.0f);
    const HitArenaKind& catchKind = Kind(CatchKindText(1, 2, CatchRowText(1, 0, {1, 2, 1}, {1, 1, 1})));
    TAcrCoreChara* probe = m_arena->Place(catchKind, 2, 900.0f, 0.0f, 0.0f);
    ASSERT_NE(TakeCatchLinks(attacker, carried, CatchRowOf(probe)), 0);
    ASSERT_TRUE(Grab(attacker));
    UpdateAttackHits(kCatchFrame);
    ASSERT_TRUE(defender->WasHit());
    EXPECT_EQ(attacker->GetHolderLink(), nullptr);
    EXPECT_EQ(carried->GetHeldLink(), nullptr);
    EXPECT_EQ(defender->GetHeldLink(), nullptr);
}

// A partner deleted in the middle of a catch leaves a free link behind and
// the one left gets its collision and main model back; it can be caught
// again.
TEST_F(CatchLinks, APartnerDeletedMidCatchFreesTheLink) {
    const HitArenaKind& kind = Kind(CatchKindText(1, 2, CatchRowText(1, 0, {0, 2, 0}, {1, 1, 1})));
    auto arena = std::make_unique<HitArena>(true);
    TAcrCoreChara* held = m_arena->Place(kind, 2, 0.0f, 0.0f, 80.0f);
    TAcrCoreChara* holder = arena->Place(kind, 2, 0.0f, 0.0f, 0.0f);
    const uint8_t* row = CatchRowOf(held);
    ASSERT_NE(TakeCatchLinks(holder, held, row), 0);
    ASSERT_FALSE(held->IsInCollisionLists());
    const CHash hideMain("ATN_DISBLE_MAIN_MODEL");
    held->GetActor()->SendAction(&hideMain, false, false, 1.0f, false);
    ASSERT_EQ(held->GetDisplayFlags() & DISPLAY_MAIN_MODEL, 0);
    arena.reset();  // the holder goes
    EXPECT_EQ(held->GetHeldLink(), nullptr);
    EXPECT_EQ(held->GetCatchPartner(), nullptr);
    EXPECT_FALSE(held->GetHoldRecord().IsSet());
    EXPECT_TRUE(held->IsInCollisionLists());
    EXPECT_NE(held->GetDisplayFlags() & DISPLAY_MAIN_MODEL, 0);
    TAcrCoreChara* next = m_arena->Place(kind, 2, 100.0f, 0.0f, 0.0f);
    EXPECT_NE(TakeCatchLinks(next, held, row), 0);
    EXPECT_EQ(held->GetHeldLink(), next);
    held->ReleaseCatch();
    EXPECT_EQ(next->GetHolderLink(), nullptr);
}

}  // namespace
