// An enemy whose kind asks for a sub actor makes one of its own asset
// through the actor manager when it starts, once; the sub actor follows its
// maker's temporary control phase scale and goes with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "EntityKinds.h"
#include "TAcrManager.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "TaskTestSupport.h"

namespace {

class SubActors : public testing::Test {
protected:
    // The root owns the manager once it is added as a child, so the destructor deletes the root
    // alone.
    SubActors() {
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
    }
    ~SubActors() override { delete m_root; }
    void Frame() { m_root->RunRoot(1.0f / 60.0f); }

    // An enemy of the kind id, made and started by the manager.
    TAcrCoreEnemy* Enemy(const char* assetName, int32_t kindId) {
        // Registers an asset, gives it compiled parameters ending in the kind id, enters an enemy
        // of it and runs a frame. Returns null when no enemy came of it, so callers check before
        // use.
        const CHash asset(assetName);
        CAcrAsset* made = m_manager->EntryAsset(asset, 3);
        // The asset keeps a pointer into these bytes. Should a later entry make m_bytes grow, the
        // inner vectors are moved and their buffers stay where they are, so the pointer holds.
        std::vector<uint8_t>& bytes = m_bytes.emplace_back();
        std::string error;
        EXPECT_TRUE(CompileActionData("chunk Param\nrecord Param\nrow 0 40 170 1 " + std::to_string(kindId) + "\n",
                                      &bytes, &error))
            << error;
        EXPECT_TRUE(made->SetActionData(bytes.data(), static_cast<int32_t>(bytes.size())));
        const CHash name("sub_maker");
        CActorEntryParam param;
        param.m_actorName = &name;
        param.m_assetName = &asset;
        param.m_typeCode = ENTITY_ENEMY;
        param.m_typeFromData = 0;
        TActor* actor = m_manager->EntryActorParam(param);
        EXPECT_NE(actor, nullptr);
        // The actor starts in this frame, and its start makes the sub actor, so a test can ask for
        // it as soon as Enemy returns.
        Frame();
        return actor != nullptr ? dynamic_cast<TAcrCoreEnemy*>(actor->GetEntity()) : nullptr;
    }
    // Rebuilds the name the maker gives its sub actor: its own address in lowercase hex and a
    // fixed ending, so a maker at 0x1a2b40 gives "0x1a2b40sub_actor". The address keeps the names
    // of two living makers apart.
    static std::string SubName(const TAcrCoreEnemy* enemy) {
        char text[64];
        std::snprintf(text, sizeof(text), "0x%0llx%s",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(enemy)), "sub_actor");
        return text;
    }

    // Bytes before the root: the manager's assets read them until the end.
    std::vector<std::vector<uint8_t>> m_bytes;
    testsupport::EventRecorder* m_root;
    TAcrManager* m_manager;
};

TEST_F(SubActors, AKindWithTheSubActorFlagMakesOneOfItsOwnAsset) {
    TAcrCoreEnemy* enemy = Enemy("sub_kind17", 17);  // kind 17 carries kind flag 0x10
    ASSERT_NE(enemy, nullptr);
    TActor* sub = enemy->GetSubActor();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetAsset(), enemy->GetAsset());
    TAcrEntity* subEntity = sub->GetEntity();
    ASSERT_NE(subEntity, nullptr);
    EXPECT_TRUE(subEntity->IsSub());
    EXPECT_EQ(enemy->GetSubEntity(), subEntity);
    EXPECT_EQ(subEntity->GetSubActorHash(), 0xFFFFFFFFu) << "a sub actor makes none of its own";
    const CHash name(SubName(enemy).c_str());
    EXPECT_EQ(enemy->GetSubActorHash(), static_cast<NameHash>(name.m_hash));
    EXPECT_EQ(m_manager->FindActor(name, 0), sub) << "named after its maker's address";
    EXPECT_TRUE(CCharaHandle::IsRegistered(static_cast<TAcrCoreChara*>(subEntity)));

    // A second request is refused, and the count below shows that no second actor was entered
    // under the name.
    EXPECT_FALSE(enemy->CreateSubActor()) << "once";
    EXPECT_EQ(m_manager->CountActors(name), 1);
}

TEST_F(SubActors, OtherKindsMakeNone) {
    TAcrCoreEnemy* enemy = Enemy("sub_kind5", 5);
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(enemy->GetSubActor(), nullptr);
    // A maker without the flag has hash 0, unlike a sub actor, whose hash is 0xFFFFFFFF.
    EXPECT_EQ(enemy->GetSubActorHash(), 0u);
}

TEST_F(SubActors, TheSubActorTakesTheRestoredScaleAndGoesWithItsMaker) {
    TAcrCoreEnemy* enemy = Enemy("sub_kind18", 18);
    ASSERT_NE(enemy, nullptr);
    TActor* sub = enemy->GetSubActor();
    ASSERT_NE(sub, nullptr);
    TAcrPhysics* own = enemy->GetPhysics();
    TAcrPhysics* theirs = sub->GetEntity()->GetPhysics();
    enemy->SetControlPhase(CONTROL_AI);
    // Three different values, so that a swapped or skipped axis would show. This is the scale in
    // force when the phase is saved.
    own->SetScale(2.0f, 3.0f, 4.0f);
    enemy->SaveAndSetPhase(CONTROL_ANIM);
    own->SetScale(1.0f, 1.0f, 1.0f);
    // The sub actor gets a scale of its own, 5 on each axis, so the 2, 3, 4 read after
    // RestorePhase can only have come from the maker's restored scale.
    theirs->SetScale(5.0f, 5.0f, 5.0f);
    enemy->RestorePhase();
    EXPECT_EQ(own->GetScale()[1], 3.0f);
    EXPECT_EQ(theirs->GetScale()[0], 2.0f);
    EXPECT_EQ(theirs->GetScale()[1], 3.0f);
    EXPECT_EQ(theirs->GetScale()[2], 4.0f);

    // Built before Destroy, as the enemy must not be used once the next frame has removed it.
    const CHash name(SubName(enemy).c_str());
    enemy->GetActor()->Destroy();
    Frame();
    EXPECT_EQ(m_manager->FindActor(name, 0), nullptr) << "destroyed with its maker";
    EXPECT_EQ(m_manager->CountActors(name), 0);
}

}  // namespace
