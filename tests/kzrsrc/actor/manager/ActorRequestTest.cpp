// Actor requests through the manager: actors made by name and kind from a
// registered asset, counted and found by name (a destroyed one leaves every
// lookup in the same frame), walked and selected; assets released now or a
// frame later with their actors first; the party's actors by slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ActBinWriter.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "CustomData.h"
#include "EnemySpawn.h"
#include "GameControl.h"
#include "ScriptVariables.h"
#include "TAcrAssetManager.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrTreeManager.h"
#include "TActor.h"
#include "TaskTestSupport.h"

namespace {

// The root task owns the manager, and the manager's tree owns the actors, so a test deletes
// nothing but the root. Each test starts with one registered asset and no actors.
class ActorRequests : public testing::Test {
protected:
    ActorRequests() : m_asset("req_asset"), m_name("req_actor") {
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        m_manager->EntryAsset(m_asset, 3);
    }
    // Deleting the root ends the manager and its actors. The party test deletes the root early and
    // sets the pointer to null, which makes this delete do nothing.
    ~ActorRequests() override { delete m_root; }
    void Frame() { m_root->RunRoot(1.0f / 60.0f); }

    testsupport::EventRecorder* m_root;
    TAcrManager* m_manager;
    CHash m_asset;
    CHash m_name;
};

// Records the actors a selection visits, in order, and can end the walk at a chosen one.
class RequestCountingSelect : public CActorSelect {
public:
    bool Visit(TActor* actor) override {
        m_seen.push_back(actor);
        // The actor is recorded before the comparison, so the size is at least 1 here. A stop
        // value of 0 therefore never matches, and the walk runs to its end.
        return m_seen.size() == m_stopAt;
    }
    std::vector<TActor*> m_seen;
    size_t m_stopAt = 0;
};

TEST_F(ActorRequests, RequestsMakeActorsByKindAndNameCountsFindThem) {
    const CHash kindName("kind_actor");
    // Four requests of different kinds share one name, so the count by that name further down
    // finds 4.
    TActor* made[] = {m_manager->EntryField(kindName, m_asset, 1, -1), m_manager->EntryModel(kindName, m_asset, 1, -1),
                      m_manager->EntryParts(kindName, m_asset, 1, -1),
                      m_manager->EntryPhysics(kindName, m_asset, 1, -1)};
    for (TActor* actor : made) {
        ASSERT_NE(actor, nullptr);
        EXPECT_EQ(actor->GetId(), ACTOR_LIVE_ID);
        EXPECT_EQ(actor->GetAsset(), m_manager->FindAsset(m_asset));
    }
    EXPECT_TRUE(made[0]->GetEntity()->IsField());
    EXPECT_TRUE(made[1]->GetEntity()->IsModel());
    EXPECT_TRUE(made[2]->GetEntity()->IsParts());
    EXPECT_TRUE(made[3]->GetEntity()->IsPhysics());

    TActor* first = m_manager->EntryActor(m_name, m_asset, 1, -1);
    CActorEntryParam param;
    param.m_actorName = &m_name;
    param.m_assetName = &m_asset;
    // The three new actors join the one already there under this name: indices 1 to 3 after index
    // 0, 4 in all.
    param.m_count = 3;
    TActor* second = m_manager->EntryActorParam(param);
    // The count in the record is of actors that had the name before this request, so it is 1 and
    // not 4.
    EXPECT_EQ(param.m_sameNameCount, 1);
    // The call returns the first actor it made, index 1, while the record keeps the last, index 3.
    // With a count of 1 the two would be the same.
    EXPECT_NE(param.m_createdActor, second) << "the record holds the last one made";
    EXPECT_EQ(param.m_createdActor, m_manager->FindActor(m_name, 3));
    EXPECT_EQ(m_manager->CountActors(m_name), 4);
    EXPECT_EQ(m_manager->FindActor(m_name, 0), first);
    EXPECT_EQ(m_manager->FindActor(m_name, 1), second);
    EXPECT_EQ(m_manager->FindActor(m_name, 4), nullptr);
    EXPECT_EQ(m_manager->FindActor(CHash(""), 0), nullptr) << "a key without hash finds nothing";
    EXPECT_TRUE(m_manager->HasActor(CHash("kind_actor")));
    EXPECT_EQ(m_manager->CountActors(CHash("kind_actor")), 4);

    // A destroyed actor leaves every lookup in the same frame.
    second->Destroy();
    EXPECT_EQ(m_manager->CountActors(m_name), 3);
    // The later actors move up, so index 1 now names another actor. An index into a name is not a
    // lasting handle.
    EXPECT_NE(m_manager->FindActor(m_name, 1), second);
    // The lookups forget a destroyed actor at once, but its task leaves the tree only when frames
    // run.
    Frame();
    Frame();
    EXPECT_EQ(m_manager->CountActors(m_name), 3);
    int32_t children = 0;
    for (vor::Task* t = m_manager->GetTreeManager()->GetFirstChild(); t; t = t->GetNextSibling()) ++children;
    // Four actors by kind and four by name were made and one was destroyed: 4 + 4 - 1 = 7.
    EXPECT_EQ(children, 7) << "the destroyed actor's task ended";
}

TEST_F(ActorRequests, TheAssetTableServesARequestThroughTheTree) {
    TAcrAssetManager* assets = m_manager->GetAssetManager();
    TAcrTreeManager* tree = m_manager->GetTreeManager();
    ASSERT_TRUE(assets != nullptr && tree != nullptr);
    CActorEntryParam param;
    param.m_actorName = &m_name;
    param.m_assetName = &m_asset;
    param.m_count = 2;
    // The record arrives without an asset. The table finds it by name and writes it back into the
    // record, which the next check relies on.
    TActor* first = assets->EntryActors(tree, param);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(param.m_asset, assets->Find(m_asset)) << "looked up by the asset name";
    EXPECT_EQ(first->GetAsset(), param.m_asset);
    EXPECT_EQ(m_manager->FindActor(m_name, 0), first);
    EXPECT_EQ(m_manager->CountActors(m_name), 2);
    EXPECT_EQ(param.m_createdActor, m_manager->FindActor(m_name, 1)) << "the record holds the last one made";

    // An asset the request already holds is kept, whatever its asset name.
    CHash otherName("req_other");
    CAcrAsset* other = m_manager->EntryAsset(otherName, 3);
    CActorEntryParam own;
    own.m_actorName = &otherName;
    // The asset and the asset name disagree on purpose. If the name were looked up again, the
    // actor would get the fixture's asset instead of this one.
    own.m_asset = other;
    own.m_assetName = &m_asset;
    TActor* made = assets->EntryActors(tree, own);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetAsset(), other);

    // This record already holds a valid asset and a count of 2, so the missing tree is the only
    // reason to fail, and the number of actors stays 2.
    EXPECT_EQ(assets->EntryActors(nullptr, param), nullptr) << "no tree to make them in";
    EXPECT_EQ(m_manager->CountActors(m_name), 2);
}

TEST_F(ActorRequests, WalksVisitLiveActorsInOrderUntilAnswered) {
    TActor* a = m_manager->EntryActor(CHash("walk_a"), m_asset, 1, -1);
    TActor* b = m_manager->EntryActor(CHash("walk_b"), m_asset, 1, -1);
    TActor* c = m_manager->EntryActor(CHash("walk_c"), m_asset, 1, -1);
    // No frame runs after this, so the walks below must skip a killed actor whose task may still
    // be in the tree.
    b->Kill();
    std::vector<TAcrEntity*> seen;
    // Answering false keeps the walk going, and true ends it and becomes its result. The vector is
    // reached through the user pointer because the callback captures nothing.
    auto collect = [](TAcrEntity* e, void* user) {
        static_cast<std::vector<TAcrEntity*>*>(user)->push_back(e);
        return false;
    };
    EXPECT_FALSE(m_manager->ForEachActor(collect, &seen));
    EXPECT_EQ(seen, (std::vector<TAcrEntity*>{a->GetEntity(), c->GetEntity()}));
    // The counter is raised before it is compared, so the very first call answers true and the
    // walk ends after one actor.
    auto stop = [](TAcrEntity*, void* user) { return ++*static_cast<int*>(user) == 1; };
    int calls = 0;
    EXPECT_TRUE(m_manager->ForEachActor(stop, &calls));
    EXPECT_EQ(calls, 1);

    RequestCountingSelect select;
    EXPECT_FALSE(m_manager->SelectActor(select));
    EXPECT_EQ(select.m_seen, (std::vector<TActor*>{a, c}));
    RequestCountingSelect first;
    first.m_stopAt = 1;
    EXPECT_TRUE(m_manager->SelectActor(first));
    EXPECT_EQ(first.m_seen.size(), 1u);

    // The manager's actors outlive the test body and release their record.
    static EnemySpawnRecord marker{};
    c->SetSpawnRecord(&marker);
    EXPECT_EQ(m_manager->FindActorBySpawnRecord(&marker), nullptr) << "only characters hold spawn records";
    TActor* enemy = m_manager->EntryActor(CHash("walk_enemy"), m_asset, 1, -1);
    CActorEntryParam param;
    param.m_actorName = &m_name;
    param.m_assetName = &m_asset;
    param.m_typeCode = ENTITY_ENEMY;
    // The type code makes this one a character, so it can hold the record. The plain actor from
    // the request above stays in the tree under its own name.
    enemy = m_manager->EntryActorParam(param);
    enemy->SetSpawnRecord(&marker);
    // The same marker was given to the plain actor c earlier, yet the search finds the enemy.
    EXPECT_EQ(m_manager->FindActorBySpawnRecord(&marker), enemy);
}

TEST_F(ActorRequests, ReleasingAnAssetNowKillsItsActorsFirst) {
    TActor* a = m_manager->EntryActor(m_name, m_asset, 2, -1);
    TActor* b = m_manager->FindActor(m_name, 1);
    CHash show("ATN_SHOW");
    a->SendAction(&show, false, false, 1.0f, true);
    m_manager->ReleaseAsset(static_cast<NameHash>(m_asset.m_hash));
    EXPECT_EQ(m_manager->FindAsset(m_asset), nullptr);
    EXPECT_EQ(m_manager->CountActors(m_name), 0);
    // Both pointers can still be read here because the tasks end only in the frames below. The
    // actors have already lost their asset and entity by now.
    for (TActor* actor : {a, b}) {
        EXPECT_EQ(actor->GetAsset(), nullptr) << "released with the asset, before it went";
        EXPECT_EQ(actor->GetEntity(), nullptr);
    }
    Frame();
    Frame();
    EXPECT_EQ(m_manager->GetTreeManager()->GetFirstChild(), nullptr);
}

TEST_F(ActorRequests, ReleasingAnAssetLaterHidesNowAndDeletesNextFrame) {
    TActor* a = m_manager->EntryActor(m_name, m_asset, 1, -1);
    CHash show("ATN_SHOW");
    a->SendAction(&show, false, false, 1.0f, true);
    Frame();
    // The actor has to be visible before the release, otherwise finding it hidden afterwards would
    // prove nothing.
    ASSERT_TRUE(a->IsShown());
    m_manager->ReleaseAssetLater(static_cast<NameHash>(m_asset.m_hash));
    EXPECT_EQ(m_manager->FindAsset(m_asset), nullptr) << "the slot is free at once";
    EXPECT_FALSE(a->IsShown()) << "hidden at once";
    // Unlike the immediate release, this one leaves the actor its asset until the next frame,
    // although the name can no longer be found.
    EXPECT_NE(a->GetAsset(), nullptr) << "the asset is still there this frame";
    Frame();
    Frame();
    EXPECT_EQ(m_manager->CountActors(m_name), 0) << "its actors went with it";
    // A new registration of the name makes a new asset.
    EXPECT_NE(m_manager->EntryAsset(m_asset, 3), nullptr);
}

TEST_F(ActorRequests, ThePartysActorsAreFoundByTheirCharactersNames) {
    // The script variables outlive the fixture, so their values are kept here and put back at the
    // end.
    int32_t saved[4];
    for (int32_t i = 0; i < 4; ++i) {
        VariableHandle handle("$player1");
        handle.Advance(i);
        saved[i] = handle.Get();
        // Slot 0 gets character 0 and slot 1 character 2. The other two slots get -1, which means
        // empty.
        handle.Set(i == 0 ? 0 : (i == 1 ? 2 : -1));
    }
    // The party is set up from the variables, so this call has to come after they are written.
    CGameControl::InitParty();
    const CHash first(CCharaRef(0).GetActorName());
    const CHash second(CCharaRef(2).GetActorName());
    // The party is already set, but no actor has the character's name yet. The actor is looked up
    // by name when asked for, so it is found as soon as it is made.
    EXPECT_EQ(CGameControl::GetPlayerActor(), nullptr);
    TActor* heroine = m_manager->EntryActor(first, m_asset, 1, -1);
    TActor* partner = m_manager->EntryActor(second, m_asset, 1, -1);
    EXPECT_EQ(CGameControl::GetPlayerActor(), heroine);
    EXPECT_EQ(CGameControl::GetNextPlayerActor(), partner);
    EXPECT_EQ(CGameControl::GetPrevPlayerActor(), nullptr) << "an empty slot";
    EXPECT_EQ(CGameControl::GetOppositePlayerActor(), nullptr);
    delete m_root;
    // Without this the destructor would delete the root a second time.
    m_root = nullptr;
    EXPECT_EQ(CGameControl::GetPlayerActor(), nullptr) << "no manager lives";
    for (int32_t i = 0; i < 4; ++i) {
        VariableHandle handle("$player1");
        handle.Advance(i);
        handle.Set(-1);
    }
    // The party is emptied while the variables hold -1, and the saved values are written back only
    // afterwards. No set-up call follows, so the next test starts with the old variables and an
    // empty party.
    CGameControl::InitParty();
    for (int32_t i = 0; i < 4; ++i) {
        VariableHandle handle("$player1");
        handle.Advance(i);
        handle.Set(saved[i]);
    }
}

}  // namespace
