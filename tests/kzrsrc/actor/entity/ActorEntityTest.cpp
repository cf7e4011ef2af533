// Entities by kind: the factory's choice by type code and by the action
// data, the components each kind builds and how they are arranged, the
// component getters answering from any component, collision participation,
// and the focus mark's weak references.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "AcnManager.h"
#include "ActBinWriter.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "EntityKinds.h"
#include "SkillBarrier.h"
#include "GameControl.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActorCtrlAI.h"
#include "TActor.h"

namespace {

// Builds actors of the various entity kinds on small action data written in memory, then checks
// their components, collision lists, weak references, control phases and answers to requests.
// EntityAssetHolder makes the asset, EntityBuild assembles an actor on it, and the tests work on
// the entity inside that actor. The actor keeps pointing at the asset, so the tests make the
// holder first and delete their actors before it goes out of scope. Most state is reached through
// the entity's component getters, which can be null for kinds that lack the component.
struct EntityAssetHolder {
    explicit EntityAssetHolder(int32_t dataType, int32_t hitGroup = 1) : m_name("entity_asset") {
        CAssetEntryParam param;
        param.m_name = &m_name;
        m_asset = new CAcrAsset(param);
        // -2 leaves the asset with no action data at all, while -1 still writes a Param record,
        // only without the row that names a kind. The two differ: a cast built on them gets a
        // different controller.
        if (dataType != -2) {
            const std::vector<uint8_t> bytes = WriteActBin({MakeActBinParam(40, 170, hitGroup, 7, dataType)});
            EXPECT_TRUE(m_asset->SetActionData(bytes.data(), static_cast<int32_t>(bytes.size())));
        }
    }
    // The holder owns the asset through a plain pointer, so keep it as a local and do not copy it;
    // a copy would delete the asset twice.
    ~EntityAssetHolder() { delete m_asset; }
    CHash m_name;
    CAcrAsset* m_asset;
};

// Assembles an actor under a fixed name and hands it to the caller, who must delete it. With
// fromData left at 1 a kind named in the action data overrides the code; with 0 the code decides.
TActor* EntityBuild(CAcrAsset* asset, int32_t code, uint8_t fromData = 1) {
    static const CHash kName("entity_actor");
    CActorEntryParam param;
    param.m_asset = asset;
    param.m_typeCode = code;
    param.m_typeFromData = fromData;
    TActor* actor = new TActor;
    actor->Build(kName, param);
    // The param is also an output: Build writes the actor and the entity it created back into it.
    EXPECT_EQ(param.m_createdActor, actor);
    EXPECT_EQ(param.m_createdEntity, actor->GetEntity());
    return actor;
}

// Lists the direct children in sibling order, so comparing two lists checks the order as well as
// the members. A null task gives an empty list.
std::vector<vor::Task*> EntityChildren(vor::Task* task) {
    std::vector<vor::Task*> out;
    for (vor::Task* child = task != nullptr ? task->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        out.push_back(child);
    return out;
}

// One bit for each component getter, so a whole set of components compares as a single number.
constexpr uint32_t K_MODEL = 1, K_PHYSICS = 2, K_CTRL = 4, K_ACTION = 8, K_STATE = 16, K_EFFECT = 32, K_WEAPON = 64;

struct EntityKindCase {
    int32_t m_code;
    // With data means a Param record that names no kind, so the code still picks the entity and
    // only the presence of data changes.
    bool m_withData;
    const char* m_kind;  // the one type test that answers true, or "" for none
    uint32_t m_components;
};

// True when the named type test is the only one that answers true. The empty string matches none
// of the names, so for it every test must answer false.
bool EntityKindTest(TAcrEntity* e, const char* kind) {
    const std::string k(kind);
    const bool tests[] = {e->IsPlayer(), e->IsEnemy(), e->IsSub(), e->IsModel(), e->IsParts(), e->IsPhysics(),
                          e->IsField(), e->IsGimmickKind(), e->IsLargeEnemy(), e->IsKind88To90()};
    // Paired with tests by index: a type test added to one array needs its name at the same place
    // in the other.
    const char* names[] = {"player", "enemy", "sub", "model", "parts", "physics", "field", "gimmick", "large", "88"};
    for (size_t i = 0; i < sizeof(tests) / sizeof(tests[0]); ++i)
        if (tests[i] != (k == names[i])) return false;
    return true;
}

TEST(ActorEntity, EachKindBuildsItsComponentsInOrder) {
    const uint32_t all = K_MODEL | K_PHYSICS | K_CTRL | K_ACTION | K_STATE | K_EFFECT | K_WEAPON;
    // Codes 9 and -1 build the same set as code 0. Code 4 appears twice because parts get an
    // action component only when the asset has action data.
    const EntityKindCase cases[] = {
        {0, false, "", all},
        {9, false, "", all},
        {-1, false, "", all},
        {1, false, "", all},  // a player without a bound status is no player yet
        {2, false, "enemy", all},
        {3, false, "model", K_MODEL | K_PHYSICS | K_CTRL | K_ACTION | K_STATE},
        {4, false, "parts", K_MODEL | K_PHYSICS | K_STATE},
        {4, true, "parts", K_MODEL | K_PHYSICS | K_ACTION | K_STATE},
        {5, false, "physics", K_MODEL | K_PHYSICS | K_STATE},
        {6, false, "field", K_MODEL | K_PHYSICS | K_ACTION},
        {7, false, "", K_MODEL | K_PHYSICS | K_ACTION | K_STATE},
        {8, false, "sub", K_MODEL | K_PHYSICS | K_CTRL | K_ACTION | K_STATE | K_EFFECT},
    };
    for (const EntityKindCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.m_code << (c.m_withData ? " with data" : ""));
        EntityAssetHolder asset(c.m_withData ? -1 : -2);
        TActor* actor = EntityBuild(asset.m_asset, c.m_code);
        TAcrEntity* e = actor->GetEntity();
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(EntityKindTest(e, c.m_kind));
        // Being a character is a separate question from the type tests: code 1 is a character here
        // although its player test is still false.
        const bool chara = c.m_code == 1 || c.m_code == 2 || c.m_code == 8;
        EXPECT_EQ(e->IsChara(), chara);
        const uint32_t have = (e->GetModel() ? K_MODEL : 0) | (e->GetPhysics() ? K_PHYSICS : 0) |
                              (e->GetCtrl() ? K_CTRL : 0) | (e->GetAction() ? K_ACTION : 0) |
                              (e->GetState() ? K_STATE : 0) | (e->GetEffect() ? K_EFFECT : 0) |
                              (e->GetWeaponRender() ? K_WEAPON : 0);
        EXPECT_EQ(have, c.m_components);

        // Entity children: logic sequence, view sequence, strategy, and the
        // barrier of heroines and enemies; the logic sequence holds state,
        // controller, action; the view model, physics, effect.
        const bool barrier = c.m_code == 1 || c.m_code == 2;
        EXPECT_EQ(e->GetBarrier() != nullptr, barrier);
        const std::vector<vor::Task*> children = EntityChildren(e);
        // An assert, not an expect, because the lines below index into the list.
        ASSERT_EQ(children.size(), barrier ? 4u : 3u);
        EXPECT_EQ(children[0], e->GetLogicSequence());
        EXPECT_EQ(children[1], e->GetViewSequence());
        EXPECT_EQ(children[2], e->GetStrategy());
        if (barrier) {
            EXPECT_EQ(children[3], e->GetBarrier());
        }
        // The expected lists leave out components the kind does not have, so the order is checked
        // for partial sets too: a field's logic sequence holds the action alone. The weapon render
        // is in neither list, as it is not a direct child of either sequence.
        std::vector<vor::Task*> logic, view;
        for (vor::Task* t : {static_cast<vor::Task*>(e->GetState()), static_cast<vor::Task*>(e->GetCtrl()),
                             static_cast<vor::Task*>(e->GetAction())})
            if (t != nullptr) logic.push_back(t);
        for (vor::Task* t : {static_cast<vor::Task*>(e->GetModel()), static_cast<vor::Task*>(e->GetPhysics()),
                             static_cast<vor::Task*>(e->GetEffect())})
            if (t != nullptr) view.push_back(t);
        EXPECT_EQ(EntityChildren(e->GetLogicSequence()), logic);
        EXPECT_EQ(EntityChildren(e->GetViewSequence()), view);
        EXPECT_EQ(EntityChildren(actor), std::vector<vor::Task*>{e});
        EXPECT_EQ(e->GetId(), 0);
        EXPECT_FALSE(e->IsShown()) << "every entity starts hidden";
        delete actor;
    }
}

TEST(ActorEntity, TheActionDataDecidesTheKindUnlessTheFlagIsClear) {
    // The data names kind 2, an enemy, while both actors built on it are given code 0. The first
    // follows the data, the second has the flag cleared and follows the code.
    EntityAssetHolder enemyData(2);
    TActor* fromData = EntityBuild(enemyData.m_asset, 0);
    EXPECT_TRUE(fromData->GetEntity()->IsEnemy());
    TActor* fromCode = EntityBuild(enemyData.m_asset, 0, 0);
    // The class itself is asked, because no type test answers true for code 0.
    EXPECT_NE(dynamic_cast<TAcrCoreCast*>(fromCode->GetEntity()), nullptr);
    // A Param record without row 87 keeps the code; a cast with data gets the
    // player controller, one without the inc controller.
    EntityAssetHolder plainData(-1);
    TActor* cast = EntityBuild(plainData.m_asset, 0);
    EXPECT_NE(dynamic_cast<TActorCtrlPlayer*>(cast->GetEntity()->GetCtrl()), nullptr);
    EntityAssetHolder noData(-2);
    TActor* bare = EntityBuild(noData.m_asset, 0);
    EXPECT_NE(dynamic_cast<TActorCtrlInc*>(bare->GetEntity()->GetCtrl()), nullptr);
    EXPECT_FALSE(cast->GetEntity()->IsChara());
    // The actors go first; the three holders free their assets when the function ends.
    for (TActor* a : {fromData, fromCode, cast, bare}) delete a;
}

TEST(ActorEntity, AnyComponentAnswersWithTheActorsComponents) {
    EntityAssetHolder asset(-2);
    TActor* actor = EntityBuild(asset.m_asset, 2);
    TAcrEntity* e = actor->GetEntity();
    // The entity and three of its components share the TAcrCore base, and each must lead to the
    // same state, model, entity and asset whichever one is asked.
    for (TAcrCore* c : {static_cast<TAcrCore*>(e), static_cast<TAcrCore*>(e->GetAction()),
                        static_cast<TAcrCore*>(e->GetCtrl()), static_cast<TAcrCore*>(e->GetModel())}) {
        EXPECT_EQ(c->GetState(), e->GetState());
        EXPECT_EQ(c->GetModel(), e->GetModel());
        EXPECT_EQ(c->GetEntity(), e);
        EXPECT_EQ(c->GetAsset(), asset.m_asset);
    }
    // A marker value that is only compared and never followed. It shows that GetActData, when the
    // asset has no data, returns false and leaves the caller's pointer as it was.
    CAcnManager* untouched = reinterpret_cast<CAcnManager*>(0x1);
    EXPECT_FALSE(e->GetAction()->GetActData(&untouched));
    EXPECT_EQ(untouched, reinterpret_cast<CAcnManager*>(0x1));
    delete actor;

    // A field is built without a controller, so its model and action must answer null when asked
    // for one.
    TActor* field = EntityBuild(asset.m_asset, 6);
    EXPECT_EQ(field->GetEntity()->GetModel()->GetCtrl(), nullptr);
    EXPECT_EQ(field->GetEntity()->GetAction()->GetCtrl(), nullptr);
    delete field;
}

// The entity answers for its controller's charge level (5, none, without a
// controller) and leans only as a character: other kinds leave the matrix.
TEST(ActorEntity, ChargeLevelAndLeanAreAskedOfTheEntity) {
    EntityAssetHolder asset(-2);
    TActor* heroine = EntityBuild(asset.m_asset, 1);
    TActor* field = EntityBuild(asset.m_asset, 6);
    TAcrEntity* chara = heroine->GetEntity();
    TAcrEntity* other = field->GetEntity();
    ASSERT_NE(chara->GetCtrl(), nullptr);
    ASSERT_EQ(other->GetCtrl(), nullptr);
    EXPECT_EQ(chara->GetEffectiveChargeLevel(), chara->GetCtrl()->GetEffectiveChargeLevel());
    EXPECT_EQ(other->GetEffectiveChargeLevel(), 5);

    // Starts as a scale by 2 so that the outcomes can be told apart: 2 means the matrix was left
    // alone, 1 means it was overwritten. A result still holding 2 after the character's call would
    // mean the lean was multiplied in instead of replacing the matrix.
    Vectormath::Aos::Matrix4 leaned = Vectormath::Aos::Matrix4::scale(Vectormath::Aos::Vector3(2.0f));
    other->GetLeanMatrix(&leaned);
    EXPECT_EQ(leaned.getElem(0, 0), 2.0f) << "untouched";
    chara->GetLeanMatrix(&leaned);
    EXPECT_EQ(leaned.getElem(0, 0), 1.0f) << "a turn by the controller's lean angle (0 here)";
    EXPECT_EQ(leaned.getElem(3, 3), 1.0f);
    delete heroine;
    delete field;
}

TEST(ActorEntity, HitGroupsAndCollisionParticipation) {
    // Enemies of group 1 are candidates and those of groups 0, 5 and 11 are not. The group alone
    // does not decide: a sub actor is refused even with group 1, while a field with group 3 is
    // accepted.
    struct {
        int32_t m_code;
        int32_t m_group;
        bool m_candidate;
    } cases[] = {{2, 1, true}, {2, 0, false}, {2, 5, false}, {2, 11, false}, {8, 1, false}, {6, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.m_code << " group " << c.m_group);
        // -1 keeps the kind out of the data, so the code picks the entity while the Param record
        // still supplies the hit group.
        EntityAssetHolder asset(-1, c.m_group);
        TActor* actor = EntityBuild(asset.m_asset, c.m_code);
        TAcrEntity* e = actor->GetEntity();
        EXPECT_EQ(e->GetHitGroup(), c.m_group);
        EXPECT_EQ(e->IsCollisionCandidate(), c.m_candidate);
        // Hidden at assembly: the render-only hide keeps a character in the lists.
        EXPECT_EQ(e->IsInCollisionLists(), c.m_candidate && e->IsChara());
        CHash show("ATN_SHOW");
        // Showing is what brings a field into the lists; a candidate character was in them
        // already.
        EXPECT_TRUE(actor->SendAction(&show, false, false, 1.0f, true));
        EXPECT_EQ(e->IsInCollisionLists(), c.m_candidate);
        // False in every case here: candidates are already registered, and the others have no
        // place in the lists.
        EXPECT_FALSE(e->EntryCollision()) << "a second entry registers nothing";
        // Shown characters in the AI's free control (their model no longer on
        // display) join the collision pass; a field has no state, and a sub
        // actor's animation model stays on display, where only the large kinds push.
        e->SetAlternateLook(true);
        e->SetControlPhase(CONTROL_AI);
        // The hit group plays no part in this pass: enemies of groups 0, 5 and 11 join it although
        // they are not collision candidates.
        EXPECT_EQ(e->JoinsCharaCollision(), c.m_code == 2);
        e->SetControlPhase(CONTROL_HOLDED);
        EXPECT_FALSE(e->JoinsCharaCollision());
        delete actor;
    }
}

TEST(ActorEntity, APlayerIsAPlayerOnlyWhileBoundToAStatus) {
    EntityAssetHolder asset(-2);
    TActor* actor = EntityBuild(asset.m_asset, 1);
    EXPECT_FALSE(actor->GetEntity()->IsPlayer());
    // The status is empty, since being bound to one is all the player test looks at. It must
    // outlive the binding, and the actor is deleted before it goes out of scope.
    PlayerStatus status{};
    actor->BindPlayerStatus(&status);
    EXPECT_TRUE(actor->GetEntity()->IsPlayer());
    delete actor;
}

TEST(ActorEntity, FocusMarkEntriesReadNullOnceTheCharacterHasGone) {
    EntityAssetHolder asset(-1);  // hit group 1: in the hit lists from the assembly on
    TActor* heroine = EntityBuild(asset.m_asset, 1);
    TActor* enemy = EntityBuild(asset.m_asset, 2);
    TActor* prop = EntityBuild(asset.m_asset, 3);
    auto* target = static_cast<TAcrCoreChara*>(enemy->GetEntity());
    CAcrMark* mark = heroine->GetEntity()->GetMark();
    // Fills all three entries of the mark. LatchSelection comes last because it takes over
    // whatever is selected at that moment.
    auto mark3 = [&] {
        mark->SetTarget(target);
        mark->SetSelection(target);
        mark->LatchSelection();
    };
    mark3();
    EXPECT_EQ(mark->GetTarget(), target);
    EXPECT_EQ(mark->GetLatched(), target);
    // The null mark of a non-character keeps nothing, and is shared.
    prop->GetEntity()->GetMark()->SetTarget(target);
    EXPECT_EQ(prop->GetEntity()->GetMark()->GetTarget(), nullptr);
    // Hidden, it leaves the hit lists and the registry: the mark loses it,
    // and keeps nothing of it when it comes back.
    ASSERT_TRUE(target->RequestShow());
    // The show before this is needed: the actor starts with a render-only hide that keeps it in
    // the lists, and only a hide after a real show takes it out of them and the registry.
    ASSERT_TRUE(target->RequestHide());
    EXPECT_FALSE(CCharaHandle::IsRegistered(target));
    EXPECT_EQ(mark->GetTarget(), nullptr);
    mark3();
    EXPECT_EQ(mark->GetTarget(), nullptr) << "an unregistered character cannot be marked";
    ASSERT_TRUE(target->RequestShow());
    // Showing the character registers it again but does not bring back the old mark; it has to be
    // set anew.
    EXPECT_EQ(mark->GetTarget(), nullptr);
    mark3();
    EXPECT_EQ(mark->GetTarget(), target);
    EXPECT_EQ(mark->GetLatched(), target);
    // From here target points to a deleted object, so the checks ask the mark and never touch
    // target.
    delete enemy;
    EXPECT_EQ(mark->GetTarget(), nullptr);
    EXPECT_EQ(mark->GetSelection(), nullptr);
    EXPECT_EQ(mark->GetLatched(), nullptr);
    // A new character in the freed slot is not the old one.
    TActor* other = EntityBuild(asset.m_asset, 2);
    EXPECT_EQ(mark->GetTarget(), nullptr);
    delete other;
    delete prop;
    delete heroine;
}

}  // namespace

namespace {

// Action data that points outside itself is refused whole.
TEST(ActorActionData, CorruptDataIsRefusedAndTheAssetHasNone) {
    const std::vector<uint8_t> good = WriteActBin({MakeActBinParam(40, 170, 1, 7, 2)});
    CAcnManager reader;
    ASSERT_TRUE(reader.ReadChunks(good.data(), static_cast<int32_t>(good.size())));
    // Reads back the data type 2 given to the writer, which proves the undamaged bytes are good
    // before the cases below damage them.
    EXPECT_EQ(AcnCellInt(AcnFindRecordRow(reader.GetParamRecord(0), 87, 0), 4), 2);
    // The table holds one record, so index 0 is its only valid entry; one past it and a negative
    // index both give null.
    EXPECT_EQ(AcnGetTableEntry(reader.GetChunk(ACN_PARAM), 1), nullptr);
    EXPECT_EQ(AcnGetTableEntry(reader.GetChunk(ACN_PARAM), -1), nullptr);

    // The offsets follow the written layout: chunk size at 32, record count at 36, the single
    // record offset at 40 and the record itself at 44. Its row count lies 36 bytes in, so 36 + 8 +
    // 36 = 80. These numbers must change with the layout, or a case would damage some other field.
    struct {
        const char* m_what;
        size_t m_at;  // int32 to overwrite, or the size to cut to
        int32_t m_value;
        bool m_cut;
    } cases[] = {
        {"chunk larger than the data", 32, 100000, false},
        {"negative chunk size", 32, -4, false},
        {"record count past the chunk", 36, 1000, false},
        {"record offset outside", 40, 5000, false},
        {"row count past the record", 36 + 8 + 36, 999, false},
        {"truncated inside the chunk", 60, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_what);
        // A fresh copy for each case, so one damaged field is tested at a time.
        std::vector<uint8_t> bad = good;
        if (c.m_cut)
            bad.resize(c.m_at);
        else
            std::memcpy(bad.data() + c.m_at, &c.m_value, 4);
        EXPECT_FALSE(reader.ReadChunks(bad.data(), static_cast<int32_t>(bad.size())));
        // The same reader held good data before the first case, so null here also shows that a
        // refused read leaves no earlier chunk behind.
        EXPECT_EQ(reader.GetChunk(ACN_PARAM), nullptr);
        CHash name("corrupt_asset");
        CAssetEntryParam param;
        param.m_name = &name;
        CAcrAsset asset(param);
        EXPECT_FALSE(asset.SetActionData(bad.data(), static_cast<int32_t>(bad.size())));
        EXPECT_FALSE(asset.HasActionData());
    }
    // Names match whole: "Params" and "Combo2" fill no Param or Combo slot.
    std::vector<uint8_t> renamed = good;
    // Seven bytes: the six letters and the closing zero, written over the chunk name at the start
    // of the data.
    std::memcpy(renamed.data(), "Params", 7);
    // A chunk with an unknown name is not an error; the read succeeds and the Param slot stays
    // empty.
    ASSERT_TRUE(reader.ReadChunks(renamed.data(), static_cast<int32_t>(renamed.size())));
    EXPECT_EQ(reader.GetChunk(ACN_PARAM), nullptr);
    EXPECT_TRUE(reader.ReadChunks(nullptr, 0)) << "empty data has no chunks";
}

}  // namespace

namespace {

TEST(ActorEntityPhases, ATemporaryPhaseReturnsToTheOneBeforeWithItsScale) {
    EntityAssetHolder asset(-2);
    TActor* enemy = EntityBuild(asset.m_asset, 2);
    TAcrEntity* e = enemy->GetEntity();
    e->RestorePhase();  // nothing pending: nothing happens
    EXPECT_EQ(e->GetControlPhase(), CONTROL_NONE);
    e->SetControlPhase(CONTROL_AI);
    e->GetPhysics()->SetScale(2.0f, 1.0f, 1.0f);
    // Saves the current phase and the physics scale before switching. The scale is changed to 0.5
    // below, so getting 2.0 back proves it came from the saved copy.
    e->SaveAndSetPhase(CONTROL_HOLDED);
    EXPECT_EQ(e->GetControlPhase(), CONTROL_HOLDED);
    EXPECT_EQ(e->GetPendingPhase(), CONTROL_AI);
    e->GetPhysics()->SetScale(0.5f, 1.0f, 1.0f);
    e->RestorePhase();
    EXPECT_EQ(e->GetControlPhase(), CONTROL_AI);
    // CONTROL_NONE stands for no saved phase, which is the state in which RestorePhase does
    // nothing.
    EXPECT_EQ(e->GetPendingPhase(), CONTROL_NONE);
    EXPECT_EQ(e->GetPhysics()->GetScale()[0], 2.0f);

    // A player keeps the temporary phase but gets its scale back.
    TActor* heroine = EntityBuild(asset.m_asset, 1);
    // The y scale was 1 when the phase was saved and is set to 3 afterwards. The restore puts back
    // 1, yet the phase stays at CONTROL_ANIM instead of returning to CONTROL_PAD.
    TAcrEntity* p = heroine->GetEntity();
    p->SetControlPhase(CONTROL_PAD);
    p->SaveAndSetPhase(CONTROL_ANIM);
    p->GetPhysics()->SetScale(1.0f, 3.0f, 1.0f);
    p->RestorePhase();
    EXPECT_EQ(p->GetControlPhase(), CONTROL_ANIM);
    EXPECT_EQ(p->GetPhysics()->GetScale()[1], 1.0f);
    delete heroine;
    delete enemy;
}

// The alternate look lives in entity flag bit 0: on, the model is in the
// AI's free control, off it is frozen (demo control). The AI phase applies
// the look again, and a temporary phase gives back the one it found.
TEST(ActorEntityPhases, TheAIPhaseAndTheRestoreApplyTheAlternateLook) {
    EntityAssetHolder asset(-2);
    // Run for an enemy, which is a character, and for a cast, which is not, as both must follow
    // the same rule.
    for (const int32_t code : {ENTITY_ENEMY, ENTITY_CAST}) {
        SCOPED_TRACE(code);
        TActor* actor = EntityBuild(asset.m_asset, code);
        TAcrEntity* e = actor->GetEntity();
        TAcrModel* model = e->GetModel();
        e->SetAlternateLook(true);
        // IsDisplayed tells the model's control here, not whether the actor can be seen: false is
        // free control and true is frozen. The actor itself stays hidden throughout.
        EXPECT_FALSE(model->IsDisplayed()) << "free control";
        // This phase freezes the model but leaves the look flag set, so the return to the AI phase
        // has a flag to apply.
        e->SetControlPhase(CONTROL_ANIM);
        ASSERT_TRUE(model->IsDisplayed());
        e->SetControlPhase(CONTROL_AI);
        EXPECT_FALSE(model->IsDisplayed()) << "phase 3 turns the look on again";
        EXPECT_TRUE(e->IsAlternateLook());

        e->SaveAndSetPhase(CONTROL_HOLDED);
        // Changed during the temporary phase on purpose: the restore must bring back the look
        // saved on entry, not the one found on leaving.
        e->SetAlternateLook(false);
        e->RestorePhase();
        EXPECT_EQ(e->GetControlPhase(), CONTROL_AI);
        EXPECT_TRUE(e->IsAlternateLook()) << "the look the temporary phase found";
        EXPECT_FALSE(model->IsDisplayed());

        // Without the look the AI phase freezes the body: the else branch runs.
        e->SetAlternateLook(false);
        EXPECT_TRUE(model->IsDisplayed());
        // The pad phase frees the model even with the look off. Without this step the model would
        // already be frozen, and the check after the AI phase could not show that the phase did
        // it.
        e->SetControlPhase(CONTROL_PAD);
        ASSERT_FALSE(model->IsDisplayed());
        e->SetControlPhase(CONTROL_AI);
        EXPECT_TRUE(model->IsDisplayed()) << "frozen";
        EXPECT_FALSE(e->IsAlternateLook());
        delete actor;
    }
}

// A restored phase other than AI sets the model's control as that phase
// always does: the look saved with it goes back into the flags only.
TEST(ActorEntityPhases, ARestoredPhaseKeepsItsOwnControlWhateverTheLook) {
    EntityAssetHolder asset(-2);
    for (const int32_t code : {ENTITY_ENEMY, ENTITY_CAST}) {
        for (const int32_t phase : {CONTROL_QTK, CONTROL_ANIM, CONTROL_PAD, CONTROL_STANDBY, CONTROL_HOLDED, CONTROL_AI}) {
            for (const bool look : {false, true}) {
                SCOPED_TRACE(testing::Message() << "entity " << code << " phase " << phase << " look " << look);
                TActor* actor = EntityBuild(asset.m_asset, code);
                TAcrEntity* e = actor->GetEntity();
                TAcrModel* model = e->GetModel();
                e->SetAlternateLook(look);
                e->SetControlPhase(phase);
                // The control this phase sets by itself is recorded first and serves as the
                // expected value, so the test needs no table of phases.
                const bool expected = model->IsDisplayed();
                // The temporary phase must differ from the one under test, so CONTROL_PAD is
                // paired with CONTROL_HOLDED and the other phases with CONTROL_PAD.
                e->SaveAndSetPhase(phase == CONTROL_PAD ? CONTROL_HOLDED : CONTROL_PAD);
                // Flipped so that a restore which took the look in force now, rather than the
                // saved one, would be caught.
                e->SetAlternateLook(!look);
                e->RestorePhase();
                EXPECT_EQ(e->GetControlPhase(), phase);
                EXPECT_EQ(e->IsAlternateLook(), look);
                EXPECT_EQ(model->IsDisplayed(), expected);
                delete actor;
            }
        }
    }
}

TEST(ActorEntityPhases, RelativePositionsTurnWithTheSearchersYaw) {
    EntityAssetHolder asset(-2);
    TActor* a = EntityBuild(asset.m_asset, 2);
    TActor* b = EntityBuild(asset.m_asset, 2);
    // The searcher stays at the origin, so the offset is simply the other actor's position, turned
    // back by the yaw: x' = x cos - z sin, with y unchanged. At a quarter turn (0, 0, 10) gives x'
    // = -10; at a half turn x 10 becomes -10 and y stays -2.
    struct {
        float m_yaw;
        float m_other[3];
        float m_expected[3];
    } cases[] = {
        {0.0f, {10, 5, 0}, {10, 5, 0}},
        {1.5707963f, {0, 0, 10}, {-10, 0, 0}},
        {3.1415927f, {10, -2, 0}, {-10, -2, 0}},
    };
    for (const auto& c : cases) {
        a->GetEntity()->GetPhysics()->SetRotY(c.m_yaw);
        b->GetEntity()->GetPhysics()->SetPosition(c.m_other[0], c.m_other[1], c.m_other[2]);
        float r[3];
        a->GetEntity()->GetRelativePosition(b->GetEntity(), r);
        // The tolerance covers the rounding of the yaw constants, which leaves tiny remainders
        // where the exact result is 0.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], c.m_expected[i], 1e-4f) << "yaw " << c.m_yaw << " axis " << i;
    }
    delete b;
    delete a;
}

TEST(ActorEntityPhases, AttackRowsLeadToTheirBulletRecords) {
    // The row of type 44 carries the value 12, which is the key of the bullet record to find. The
    // matching record stands second in the Bullet chunk, so a lookup that just took the first one
    // would return key 11 and fail.
    ActBinRecord attack{"punch", 0, {{1, {}}, {44, {{0, "-"}, {12, "12"}}}}};
    ActBinChunk action{"Action", {attack}, {}, {}};
    ActBinChunk bullets{"Bullet", {{"spark", 11, {}}, {"shot", 12, {}}}, {}, {}};
    const std::vector<uint8_t> bytes = WriteActBin({MakeActBinParam(40, 170, 1, 7, -1), action, bullets});
    CHash name("bullet_asset");
    CAssetEntryParam param;
    param.m_name = &name;
    CAcrAsset asset(param);
    ASSERT_TRUE(asset.SetActionData(bytes.data(), static_cast<int32_t>(bytes.size())));
    TActor* actor = EntityBuild(&asset, 2);
    CAcnManager* data = nullptr;
    ASSERT_TRUE(actor->GetEntity()->GetActData(&data));
    const uint8_t* punch = AcnGetTableEntry(data->GetChunk(ACN_ACTION), 0);
    const uint8_t* shot = actor->GetEntity()->FindAttackCollision(punch);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(AcnGetRecordKey(shot), 12);
    // The bullet records are written without rows, so one of them serves as a record that leads to
    // no bullet.
    EXPECT_EQ(actor->GetEntity()->FindAttackCollision(AcnGetTableEntry(data->GetChunk(ACN_BULLET), 0)), nullptr)
        << "a record without a row of type 44";
    // Deleted before the asset, which is a local of this test.
    delete actor;
}

}  // namespace

namespace {

// Sends a named request straight to the entity and returns its answer. The key is a local whose
// address goes into the request, so it is good only for the length of this call.
bool EntitySend(TActor* actor, const char* name, bool showFirst = false) {
    CHash key(name);
    CActionRequest request;
    request.m_key = &key;
    // The show-first bit is normally taken out, so that a request does not reveal a hidden actor
    // as a side effect and upset the checks on visibility.
    request.m_flags = showFirst ? REQUEST_FRESH : (REQUEST_FRESH & ~REQUEST_SHOW_FIRST);
    return actor->GetEntity()->RequestAction(request);
}

TEST(ActorEntityRequests, BuiltInCommandsComeFirstAndAnswerForThemselves) {
    EntityAssetHolder asset(-1);
    TActor* actor = EntityBuild(asset.m_asset, 2);
    TAcrEntity* e = actor->GetEntity();
    TAcrModel* model = e->GetModel();
    // The rows run in order on one actor, and each starts from the phase the row before it left.
    // The last three are answered false and must leave CONTROL_HOLDED in place, so moving them
    // changes what they expect.
    struct {
        const char* m_name;
        bool m_answer;
        int32_t m_phase;  // the control phase afterwards
    } phases[] = {
        {"ATN_PAD", true, CONTROL_PAD},           {"ATN_AI", true, CONTROL_AI},
        {"ATN_PLAYER_AI", true, CONTROL_PLAYER_AI}, {"ATN_QTK", true, CONTROL_QTK},
        {"ATN_APPEAR_PARTNER", true, CONTROL_PLAYER_AI}, {"ATN_DISAPPEAR_PARTNER", true, CONTROL_PLAYER_AI},
        {"ATN_STANDBY", true, CONTROL_STANDBY},   {"ATN_ANIM", true, CONTROL_ANIM},
        {"ATN_HOLDED", true, CONTROL_HOLDED},     {"ATN_WAIT_EVENT_ON", false, CONTROL_HOLDED},
        {"ATN_PURIFY", false, CONTROL_HOLDED},    {"no_such_action", false, CONTROL_HOLDED},
    };
    for (const auto& c : phases) {
        EXPECT_EQ(EntitySend(actor, c.m_name), c.m_answer) << c.m_name;
        EXPECT_EQ(e->GetControlPhase(), c.m_phase) << c.m_name;
    }
    // The base class is named because GetState on an entity component otherwise returns the state
    // component, not the task's state bits.
    EXPECT_NE(e->GetState()->vor::Task::GetState() & vor::TASK_SUSPENDED, 0) << "held: the state does not run";
    EXPECT_TRUE(EntitySend(actor, "ATN_PAD"));
    EXPECT_EQ(e->GetState()->vor::Task::GetState() & vor::TASK_SUSPENDED, 0);

    EXPECT_TRUE(EntitySend(actor, "ATN_GALLERY_ON"));
    EXPECT_TRUE(EntitySend(actor, "ATN_HIDE_MODEL"));
    EXPECT_TRUE(EntitySend(actor, "ATN_EMO_BERSERK"));
    EXPECT_TRUE(EntitySend(actor, "ENABLE_DEMO_BERSERK"));
    EXPECT_TRUE(EntitySend(actor, "ATN_CALC_CAM_ALPHA"));
    // A range and not one value: 1/6 s to 1/6 + 2/60 = 0.2 s, which is 10 to 12 frames at 60 a
    // second.
    EXPECT_GE(model->GetCameraFadePeriod(), 1.0f / 6.0f);
    EXPECT_LE(model->GetCameraFadePeriod(), 1.0f / 6.0f + 2.0f / 60.0f);
    EXPECT_TRUE(EntitySend(actor, "ATN_AI"));
    EXPECT_TRUE(EntitySend(actor, "ATN_PRACTICE_BEHAVIOR_ON"));
    TActorCtrlAI* ai = nullptr;
    // An assert, because ai stays null if the controller has no AI part and the next line follows
    // the pointer.
    ASSERT_TRUE(e->GetCtrl()->GetAICtrl(&ai));
    EXPECT_TRUE(ai->IsThinkingHeld());

    // The main model off: shown and registered, but out of the scene until enabled.
    EXPECT_FALSE(EntitySend(actor, "ATN_DISBLE_MAIN_MODEL")) << "hidden: only recorded";
    // The show is accepted and the actor joins the collision lists, but the model switched off
    // beforehand keeps it out of the scene, so IsShown still answers false.
    EXPECT_TRUE(EntitySend(actor, "ATN_SHOW"));
    EXPECT_FALSE(EntitySend(actor, "ATN_SHOW")) << "already shown";
    EXPECT_FALSE(e->IsShown());
    EXPECT_TRUE(e->IsInCollisionLists());
    EXPECT_FALSE(model->IsInScene());
    // No second ATN_SHOW is needed: the earlier one is remembered and takes effect once the model
    // is enabled.
    EXPECT_TRUE(EntitySend(actor, "ATN_ENABLE_MAIN_MODEL"));
    EXPECT_TRUE(e->IsShown());
    EXPECT_TRUE(model->IsInScene());
    // An action request with the show option shows a hidden actor first.
    EXPECT_TRUE(EntitySend(actor, "ATN_HIDE"));
    // The false answer concerns the unknown action alone; the actor has been shown all the same,
    // so a refused request can still change visibility.
    EXPECT_FALSE(EntitySend(actor, "some_action", true)) << "no such action or motion";
    EXPECT_TRUE(e->IsShown());
    delete actor;
}

}  // namespace
