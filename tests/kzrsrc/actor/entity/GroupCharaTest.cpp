// Party questions about one character: the controlled heroine, her partners
// and where a partner's hits count from during a twin combination, as the
// damage record sees them.
#include <gtest/gtest.h>

#include "ActorEntryHook.h"
#include "CustomData.h"
#include "DamageInfo.h"
#include "GameControl.h"
#include "GroupChara.h"
#include "../HitArena.h"
#include "ScriptVariables.h"
#include "TActor.h"
#include "TAcrState.h"
#include "TTwinCombination.h"

namespace {

struct GroupCharaFixture : testing::Test {
    void SetUp() override {
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            m_saved[i] = handle.Get();
            handle.Set(i == 0 ? 0 : (i == 1 ? 2 : -1));
        }
        CGameControl::InitParty();
    }
    void TearDown() override {
        m_arena.reset();
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            handle.Set(m_saved[i]);
        }
        CGameControl::InitParty();
    }
    // A heroine of the party slot, bound to its status record.
    TAcrCoreChara* Heroine(const HitArenaKind& kind, int32_t slot, float x) {
        const char* name = CCharaRef(CGameControl::GetPartyCharaId(slot)).GetActorName();
        TAcrCoreChara* heroine = m_arena->Place(kind, 1, x, 0.0f, 0.0f, 0.0f, false, name);
        heroine->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(slot));
        return heroine;
    }

    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>();
    int32_t m_saved[4] = {};
};

// Stands for the actor manager's tree: the one actor it was given, found by
// its name.
TActor* s_treeActor = nullptr;
TActor* FindInTree(const CHash& name, int32_t n) {
    return n == 0 && s_treeActor != nullptr && s_treeActor->GetNameHash() == name.m_hash ? s_treeActor : nullptr;
}

// Hidden, the controlled heroine leaves the hit lists and the registry, yet
// with a manager she is still found in its tree by her name: her sound-muted
// flag still answers.
TEST_F(GroupCharaFixture, AHiddenControlledHeroineIsFoundThroughTheManager) {
    HitArenaKind kind("group_kind", HitArenaParam(40, 170, 1, 1));
    TAcrCoreChara* current = Heroine(kind, 0, 100.0f);
    current->GetState()->SetFlag(STATE_FLAG_SOUND_MUTED, true);
    ASSERT_TRUE(current->RequestHide());
    EXPECT_EQ(CGroupChara::GetCurrentPlayer(), nullptr) << "no manager: the registry alone";
    EXPECT_FALSE(CGroupChara::PlayerHasStateFlag9());
    static const ActorEntryHook kTree = {nullptr, FindInTree};
    s_treeActor = current->GetActor();
    SetActorEntryHook(&kTree);
    EXPECT_EQ(CGroupChara::GetCurrentPlayer(), current);
    EXPECT_TRUE(CGroupChara::PlayerHasStateFlag9());
    current->GetState()->SetFlag(STATE_FLAG_SOUND_MUTED, false);
    EXPECT_FALSE(CGroupChara::PlayerHasStateFlag9());
    SetActorEntryHook(nullptr);
    s_treeActor = nullptr;
}

// Stands for the actor manager's tree with the whole party in it.
TActor* s_partyActors[2] = {};
TActor* FindPartyInTree(const CHash& name, int32_t n) {
    for (TActor* actor : s_partyActors)
        if (n == 0 && actor != nullptr && actor->GetNameHash() == name.m_hash) return actor;
    return nullptr;
}

// A partner hidden off the field (switched out) leaves the registry too; the
// group still finds her through the manager's tree, so the controlled
// heroine can call her back.
TEST_F(GroupCharaFixture, AHiddenPartnerIsFoundThroughTheManager) {
    HitArenaKind kind("group_kind", HitArenaParam(40, 170, 1, 1));
    TAcrCoreChara* current = Heroine(kind, 0, 100.0f);
    TAcrCoreChara* partner = Heroine(kind, 1, 300.0f);
    ASSERT_TRUE(partner->RequestHide());
    ASSERT_TRUE(partner->GetState()->IsSwitchedOut());
    EXPECT_EQ(CGroupChara::GetPartyChara(CGroupChara::PARTY_NEXT), nullptr) << "no manager: the registry alone";
    static const ActorEntryHook kTree = {nullptr, FindPartyInTree};
    s_partyActors[0] = current->GetActor();
    s_partyActors[1] = partner->GetActor();
    SetActorEntryHook(&kTree);
    EXPECT_EQ(CGroupChara::GetPartyChara(CGroupChara::PARTY_NEXT), partner);
    EXPECT_EQ(CGroupChara::GetPartyChara(CGroupChara::PARTY_CURRENT), current);
    EXPECT_EQ(CGroupChara::GetPartyChara(CGroupChara::PARTY_OPPOSITE), nullptr) << "an empty slot";
    CGroupChara(current).ReviveSwitchedOut();
    EXPECT_FALSE(partner->GetState()->IsSwitchedOut());
    SetActorEntryHook(nullptr);
    s_partyActors[0] = s_partyActors[1] = nullptr;
}

TEST_F(GroupCharaFixture, TheControlledHeroineAndHerPartners) {
    HitArenaKind kind("group_kind", HitArenaParam(40, 170, 1, 1) + "chunk Action\nrecord swing\n" +
                                        HitArenaRow(1, {{1, "30"}, {11, "10.0"}, {15, "2"}}));
    TAcrCoreChara* current = Heroine(kind, 0, 100.0f);
    TAcrCoreChara* partner = Heroine(kind, 1, 900.0f);
    TAcrCoreChara* enemy = m_arena->Place(kind, 2, 500.0f, 0.0f, 0.0f, 0.0f, false);
    ASSERT_TRUE(current->IsPlayer());
    EXPECT_TRUE(CGroupChara(current).IsCurrentPlayer());
    EXPECT_FALSE(CGroupChara(current).IsPartner());
    EXPECT_FALSE(CGroupChara(partner).IsCurrentPlayer());
    EXPECT_TRUE(CGroupChara(partner).IsPartner());
    EXPECT_FALSE(CGroupChara(enemy).IsCurrentPlayer());
    EXPECT_FALSE(CGroupChara(enemy).IsPartner());
    EXPECT_EQ(CGroupChara::GetCurrentPlayer(), current);
    EXPECT_EQ(CGroupChara::OfActor(partner->GetActor()).IsPartner(), true);

    float position[3];
    ASSERT_TRUE(CGroupChara(partner).GetReferencePosition(position));
    EXPECT_FLOAT_EQ(position[0], 900.0f);
    const uint8_t* row = kind.FindRow("swing", 1);
    CDamageInfo alone(nullptr, partner, row, nullptr, nullptr, nullptr, enemy);
    EXPECT_EQ(alone.GetFlags() & (DAMAGE_PARTY_MEMBER | DAMAGE_FROM_PARTNER), DAMAGE_PARTY_MEMBER | DAMAGE_FROM_PARTNER);
    EXPECT_FLOAT_EQ(alone.GetAttackerPosition()[0], 900.0f);
    EXPECT_EQ(alone.CountHitOnHud(), 0);  // no display counts hits yet
    {
        // During a twin combination a partner's hits count from where the
        // controlled heroine stands.
        TTwinCombination twin;
        EXPECT_TRUE(TTwinCombination::IsActive());
        ASSERT_TRUE(CGroupChara(partner).GetReferencePosition(position));
        EXPECT_FLOAT_EQ(position[0], 100.0f);
        CDamageInfo together(nullptr, partner, row, nullptr, nullptr, nullptr, enemy);
        EXPECT_FLOAT_EQ(together.GetAttackerPosition()[0], 100.0f);
        ASSERT_TRUE(CGroupChara(current).GetReferencePosition(position));
        EXPECT_FLOAT_EQ(position[0], 100.0f);
        ASSERT_TRUE(CGroupChara(enemy).GetReferencePosition(position));
        EXPECT_FLOAT_EQ(position[0], 500.0f);
    }
    EXPECT_FALSE(TTwinCombination::IsActive());
    CDamageInfo byCurrent(nullptr, current, row, nullptr, nullptr, nullptr, enemy);
    EXPECT_EQ(byCurrent.GetFlags() & (DAMAGE_PARTY_MEMBER | DAMAGE_FROM_PARTNER), DAMAGE_PARTY_MEMBER);
    EXPECT_FALSE(byCurrent.IsRefused());
}

}  // namespace
