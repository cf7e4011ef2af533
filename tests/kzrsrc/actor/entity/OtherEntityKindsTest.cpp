// The entity kinds besides heroines and enemies: each type code builds its
// own classes of components; a field entity without a state stays out of the character
// collision and takes phase requests and show/hide without one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "ActorAsset.h"
#include "../ActorsFromText.h"
#include "ActorTypes.h"
#include "EntityKinds.h"
#include "Gimmick.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"

namespace {

const char* const kKindsActionData = "chunk Param\nrecord Param\nrow 0 40 170 1 1\nchunk Action\nrecord idle\nrow push 0|0 1000|1000\n";

// An actor of the code over an asset with or without action data.
class EntityKindsFixture : public ::testing::Test {
protected:
    // The fixture keeps ownership of the actor it returns, so the pointer is good only until
    // TearDown. With data, ActorsFromText builds the actor from the shared text; without, an asset
    // that was given nothing but a name is made here and the entry is filled by hand.
    TActor* Make(int32_t code, bool withData) {
        if (withData) return m_made.Make(code, kKindsActionData);
        CAssetEntryParam param;
        param.m_name = &m_assetName;
        m_bare.emplace_back(new CAcrAsset(param));
        CActorEntryParam entry;
        // A raw pointer into m_bare. It stays good when the vector grows, since only the
        // unique_ptrs move and not the assets they own.
        entry.m_asset = m_bare.back().get();
        entry.m_typeCode = code;
        entry.m_typeFromData = 0;
        // Stored before Build runs, so the fixture already owns the actor if building it fails.
        m_bareActors.emplace_back(new TActor);
        m_bareActors.back()->Build(m_actorName, entry);
        return m_bareActors.back().get();
    }
    void TearDown() override {
        // Actors go before the assets, because each was built from an entry holding a raw pointer
        // to its asset.
        m_bareActors.clear();
        m_bare.clear();
        m_made.Clear();
    }

    ActorsFromText m_made{"kinds_asset", "kinds_actor"};
    CHash m_assetName{"kinds_bare_asset"};
    CHash m_actorName{"kinds_bare_actor"};
    std::vector<std::unique_ptr<CAcrAsset>> m_bare;
    std::vector<std::unique_ptr<TActor>> m_bareActors;
};

// Names the dynamic class behind a base pointer, which needs T to be polymorphic. Null is answered
// first, because typeid on a dereferenced null pointer throws std::bad_typeid; "none" then
// compares equal to what the table expects for a missing component.
template <class T>
const char* ClassOf(const T* p) {
    return p != nullptr ? typeid(*p).name() : "none";
}

TEST_F(EntityKindsFixture, EachKindBuildsItsComponentClasses) {
    // One expected build. Entity, model and physics are references because each row must have
    // them; control and state are pointers so that null can say the kind has none. Holding
    // type_info this way is sound, as those objects live until the program ends.
    struct Case {
        int32_t m_code;
        bool m_withData;
        const std::type_info& m_entity;
        const std::type_info& m_model;
        const std::type_info& m_physics;
        const std::type_info* m_ctrl;   // null: none
        const std::type_info* m_state;  // null: none
        bool m_action, m_effect, m_weapon;
    };
    // Action data changes the outcome for two kinds: a cast gets TActorCtrlPlayer with it and
    // TActorCtrlInc without, and parts have an action component only with it. Code 11 builds the
    // same classes as a cast without data. The field row is the only one without a state.
    const Case cases[] = {
        {ENTITY_CAST, true, typeid(TAcrCoreCast), typeid(TActorCast), typeid(TAcrPhysics), &typeid(TActorCtrlPlayer),
         &typeid(TAcrState), true, true, true},
        {ENTITY_CAST, false, typeid(TAcrCoreCast), typeid(TActorCast), typeid(TAcrPhysics), &typeid(TActorCtrlInc),
         &typeid(TAcrState), true, true, true},
        {11, false, typeid(TAcrCoreCast), typeid(TActorCast), typeid(TAcrPhysics), &typeid(TActorCtrlInc),
         &typeid(TAcrState), true, true, true},
        {ENTITY_MODEL, true, typeid(TAcrCoreModel), typeid(TActorAnim), typeid(TAcrLinkPhysics), &typeid(TAcrCtrl),
         &typeid(TAcrState), true, false, false},
        {ENTITY_PARTS, true, typeid(TAcrCoreParts), typeid(TActorAnim), typeid(TAcrLinkPhysics), nullptr,
         &typeid(TAcrState), true, false, false},
        {ENTITY_PARTS, false, typeid(TAcrCoreParts), typeid(TActorAnim), typeid(TAcrLinkPhysics), nullptr,
         &typeid(TAcrState), false, false, false},
        {ENTITY_PHYSICS, true, typeid(TAcrCorePhysics), typeid(TPartsModel), typeid(TAcrPhysics), nullptr,
         &typeid(TAcrState), false, false, false},
        {ENTITY_FIELD, true, typeid(TAcrCoreField), typeid(TStaticModel), typeid(TAcrPhysics), nullptr, nullptr, true,
         false, false},
        {ENTITY_GIMMICK, true, typeid(TAcrCoreGimmick), typeid(TStaticModel), typeid(TAcrPhysics), nullptr,
         &typeid(TAcrState), true, false, false},
        {ENTITY_SUB, true, typeid(TAcrCoreSub), typeid(TActorAnim), typeid(TAcrLinkPhysics), &typeid(TAcrCtrl),
         &typeid(TAcrEnemyState), true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.m_code << (c.m_withData ? " with data" : " without"));
        TAcrEntity* e = Make(c.m_code, c.m_withData)->GetEntity();
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(ClassOf(e), c.m_entity.name());
        EXPECT_STREQ(ClassOf(e->GetModel()), c.m_model.name());
        EXPECT_STREQ(ClassOf(e->GetPhysics()), c.m_physics.name());
        EXPECT_STREQ(ClassOf(e->GetCtrl()), c.m_ctrl != nullptr ? c.m_ctrl->name() : "none");
        EXPECT_STREQ(ClassOf(e->GetState()), c.m_state != nullptr ? c.m_state->name() : "none");
        // For these three only presence is compared, not the class.
        EXPECT_EQ(e->GetAction() != nullptr, c.m_action);
        EXPECT_EQ(e->GetEffect() != nullptr, c.m_effect);
        EXPECT_EQ(e->GetWeaponRender() != nullptr, c.m_weapon);
        // The link physics carries its own link mesh; the plain one none.
        EXPECT_EQ(e->GetPhysics()->GetLinkMesh() != nullptr, c.m_physics == typeid(TAcrLinkPhysics));
        // Among these kinds only ENTITY_SUB counts as a character; a cast does not, although it
        // has control, state and weapon rendering.
        EXPECT_EQ(e->IsChara(), c.m_code == ENTITY_SUB);
    }
}

TEST_F(EntityKindsFixture, AFieldWithoutStateStaysOutOfTheCharacterCollisionAndTakesRequests) {
    TActor* actor = Make(ENTITY_FIELD, true);
    TAcrEntity* field = actor->GetEntity();
    // Asserted rather than expected, since the rest of the test means nothing if the field has a
    // state.
    ASSERT_EQ(field->GetState(), nullptr);
    EXPECT_FALSE(field->JoinsCharaCollision());
    // Walks each value from CONTROL_QTK to CONTROL_HOLDED, so it relies on the order of those
    // constants. No request in that range may bring the field into the collision.
    for (int32_t phase = CONTROL_QTK; phase <= CONTROL_HOLDED; ++phase) {
        field->SendPhaseRequest(phase);
        EXPECT_FALSE(field->JoinsCharaCollision()) << phase;
    }
    EXPECT_TRUE(field->RequestShow());
    EXPECT_TRUE(field->IsShown());
    // Only the effect of hiding is checked, through IsShown; the answer of RequestHide is left
    // open, unlike that of RequestShow.
    field->RequestHide();
    EXPECT_FALSE(field->IsShown());
    for (int32_t code : {ENTITY_FIELD, ENTITY_GIMMICK}) {
        TAcrEntity* e = Make(code, true)->GetEntity();
        // IsField is left out because it differs between the two codes and is checked on its own
        // below. IsGimmickKind is expected false even for ENTITY_GIMMICK, so it can't be used to
        // recognise this entity kind.
        const bool tests[] = {e->IsChara(),  e->IsPlayer(), e->IsEnemy(),   e->IsSub(),
                              e->IsModel(),  e->IsParts(),  e->IsPhysics(), e->IsGimmickKind(),
                              e->IsLargeEnemy(), e->IsKind88To90()};
        for (bool t : tests) EXPECT_FALSE(t) << code;
        EXPECT_EQ(e->IsField(), code == ENTITY_FIELD);
    }
}

// A gimmick entity forgets the stage gimmick it stood for when its life ends:
// hits on it no longer touch the record.
TEST_F(EntityKindsFixture, AGimmickForgetsItsStageGimmickWhenItDisappears) {
    TActor* actor = Make(ENTITY_GIMMICK, true);
    // SetGimmick is called on the derived class, and the cast also proves that the code built a
    // TAcrCoreGimmick.
    auto* entity = dynamic_cast<TAcrCoreGimmick*>(actor->GetEntity());
    ASSERT_NE(entity, nullptr);
    // A local that dies before the fixture frees the entity in TearDown, so the entity must have
    // dropped its pointer by then; Disappear below does that.
    CGimmick record;
    entity->SetGimmick(&record);
    ASSERT_TRUE(entity->StandsForStageObject());
    EXPECT_TRUE(entity->Disappear());
    EXPECT_EQ(entity->GetGimmick(), nullptr);
    EXPECT_FALSE(entity->StandsForStageObject());
}

}  // namespace
