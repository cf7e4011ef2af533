// The actor node: queued requests and transforms pushed once and pulled
// back, the refused NaN matrix, connected actors that follow their holder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "ActorAsset.h"
#include "ActorTypes.h"
#include "TAcrEntity.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "TAtMdl.h"
#include "TestSupport.h"

namespace {

class ActorNodes : public testing::Test {
protected:
    ActorNodes() : m_assetName("node_asset"), m_name("node_actor") {
        CAssetEntryParam param;
        param.m_name = &m_assetName;
        m_asset = new CAcrAsset(param);
    }
    ~ActorNodes() override { delete m_asset; }

    TActor* Make(int32_t code) {
        CActorEntryParam param;
        param.m_asset = m_asset;
        param.m_typeCode = code;
        TActor* actor = new TActor;
        actor->Build(m_name, param);
        return actor;
    }

    CHash m_assetName;
    CHash m_name;
    CAcrAsset* m_asset;
};

TEST_F(ActorNodes, TenRequestsQueueAndArriveInSlotOrderAtThePush) {
    TActor* actor = Make(ENTITY_ENEMY);
    const CHash names[] = {CHash("ATN_SHOW"), CHash("ATN_PAD"), CHash("ATN_AI"), CHash("ATN_STANDBY"),
                           CHash("ATN_ANIM"), CHash("ATN_QTK"), CHash("ATN_HOLDED"), CHash("ATN_PLAYER_AI"),
                           CHash("ATN_PAD"), CHash("ATN_AI")};
    for (const CHash& name : names) {
        const uint64_t answer = actor->PostAction(&name, true, false, 1.0f);
        EXPECT_EQ(answer, (uint64_t{0x17} << 32) | 1);
    }
    CHash eleventh("ATN_HIDE");
    EXPECT_EQ(actor->PostAction(&eleventh, false, false, 1.0f), 0u) << "the eleventh is refused";
    EXPECT_EQ(actor->PostAction(nullptr, false, false, 1.0f), 0u);
    EXPECT_EQ(actor->GetQueuedCount(), 10);
    EXPECT_FALSE(actor->IsShown()) << "nothing is delivered before the push";
    EXPECT_EQ(actor->GetEntity()->GetControlPhase(), CONTROL_NONE);

    actor->PushTransform();
    EXPECT_TRUE(actor->IsShown()) << "the hide was never queued";
    EXPECT_EQ(actor->GetEntity()->GetControlPhase(), CONTROL_AI) << "the last slot's request came last";
    EXPECT_EQ(actor->GetQueuedCount(), 0);
    // Every slot is free again, and nothing is delivered twice.
    actor->GetEntity()->SetControlPhase(CONTROL_PAD);
    actor->PushTransform();
    EXPECT_EQ(actor->GetEntity()->GetControlPhase(), CONTROL_PAD);
    for (int i = 0; i < ACTOR_REQUEST_SLOTS; ++i) EXPECT_NE(actor->PostAction(&eleventh, false, false, 1.0f), 0u);
    delete actor;
}

TEST_F(ActorNodes, TheTransformIsPushedWhenDirtyAndPulledBack) {
    TActor* actor = Make(ENTITY_CAST);
    TAcrPhysics* physics = actor->GetEntity()->GetPhysics();
    actor->SetPosition(10.0f, 20.0f, 30.0f);
    actor->SetRotationY(3.14f);
    actor->SetScale(2.0f, 2.0f, 2.0f);
    EXPECT_TRUE(actor->IsDirty());
    EXPECT_EQ(physics->GetPosition()[0], 0.0f) << "written only by the push";
    actor->PushTransform();
    EXPECT_FALSE(actor->IsDirty());
    EXPECT_EQ(physics->GetPosition()[2], 30.0f);
    EXPECT_FLOAT_EQ(physics->GetWorldMatrix().m_elements[12], 10.0f);
    EXPECT_FLOAT_EQ(physics->GetWorldMatrix().m_elements[0], 2.0f * std::cos(3.14f));

    // The entity's results come back at the pull, world matrix included.
    physics->SetPosition(11.0f, physics->GetPosition()[1], physics->GetPosition()[2]);
    physics->UpdateWorldMatrix();
    actor->PullTransform();
    EXPECT_EQ(actor->GetPosition()[0], 11.0f);
    EXPECT_FLOAT_EQ(actor->GetWorldPosition()[0], 11.0f);
    EXPECT_FALSE(actor->IsDirty()) << "the pull leaves the dirty flag alone";

    // Start and return positions mark nothing dirty.
    const float point[4] = {1, 2, 3, 0};
    actor->SetStartPosition(point);
    EXPECT_EQ(actor->GetReturnPosition()[2], 3.0f);
    EXPECT_FALSE(actor->IsDirty());
    delete actor;
}

TEST_F(ActorNodes, ABaseMatrixWithNaNIsRefused) {
    TActor* actor = Make(ENTITY_CAST);
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    actor->SetBaseMatrix(matrix);
    actor->PushTransform();
    matrix[13] = std::numeric_limits<float>::quiet_NaN();
    actor->SetBaseMatrix(matrix);
    EXPECT_FALSE(actor->IsDirty());
    EXPECT_EQ(actor->GetBaseMatrix()[13], 6.0f);
    delete actor;
}

// Weapons hang on bones: a holder whose model lacks the bone (or has no
// model) holds nothing. Held weapons sharing their holder's requests and
// materials are tried on a skeleton (dressup's HeldWeapons).
TEST_F(ActorNodes, AWeaponIsNotHeldWithoutItsBone) {
    TActor* heroine = Make(ENTITY_PLAYER);
    TActor* sword = Make(ENTITY_PARTS);
    CHash bone("hand_r");
    EXPECT_FALSE(heroine->ConnectWeapon(sword, &bone, 0, 0));
    EXPECT_FALSE(heroine->Connect(sword, &bone, 1)) << "the heroine's model has no such joint";
    EXPECT_FALSE(sword->IsConnected());
    EXPECT_EQ(heroine->GetEntity()->GetWeaponRender()->GetWeaponCount(), 0);
    EXPECT_EQ(sword->GetEntity()->GetHoldingWeaponRender(), nullptr);
    for (TActor* a : {heroine, sword}) delete a;
}

TEST_F(ActorNodes, AFollowerTakesItsHoldersWorldAsItsBase) {
    TActor* holder = Make(ENTITY_ENEMY);
    TActor* follower = Make(ENTITY_PARTS);
    CHash show("ATN_SHOW");
    holder->SendAction(&show, false, false, 1.0f, true);
    holder->SetPosition(100.0f, 5.0f, -20.0f);
    holder->SetRotationY(1.0f);
    holder->PushTransform();
    holder->PullTransform();
    follower->SetPosition(7.0f, 7.0f, 7.0f);
    follower->FollowActor(holder);
    EXPECT_EQ(follower->GetPosition()[0], 0.0f);
    EXPECT_FALSE(follower->IsDirty()) << "pushed at once";
    const Vectormath::Aos::Matrix4 world = follower->GetEntity()->GetPhysics()->GetWorldMatrix();
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(world.m_elements[i], holder->GetWorldMatrix()[i]) << i;
    EXPECT_TRUE(follower->GetEntity()->GetModel()->IsInScene()) << "shown like its holder";
    ASSERT_NE(follower->GetEntity()->GetModel()->GetAtModel(), nullptr);
    // The push ran the model's swing update, which takes the link whether or
    // not a swing set is ready, so no freed holder can be read later.
    EXPECT_EQ(follower->GetEntity()->GetModel()->GetAtModel()->GetLinkActor(), nullptr) << "taken by the push";
    delete follower;
    delete holder;
}

TEST_F(ActorNodes, ConnectingNeedsTwoReadyActors) {
    TActor* holder = Make(ENTITY_ENEMY);
    TActor* empty = new TActor;
    CHash bone("arm");
    EXPECT_FALSE(holder->Connect(empty, &bone, 0));
    EXPECT_FALSE(empty->Connect(holder, &bone, 0));
    TActor* part = Make(ENTITY_PARTS);
    EXPECT_FALSE(holder->Connect(part, nullptr, 0)) << "no bone";
    EXPECT_FALSE(part->IsConnected());
    for (TActor* a : {holder, empty, part}) delete a;
}

TEST_F(ActorNodes, PruneUnlinksConnectedActorsThatLostTheirEntity) {
    TActor* holder = Make(ENTITY_ENEMY);
    TActor* a = Make(ENTITY_PARTS);
    TActor* b = Make(ENTITY_PARTS);
    TActor* c = Make(ENTITY_PARTS);
    // Linked in the node tree as a connection links them (these models have no bones to hang on).
    holder->AddChild(static_cast<TAcrRoot<TActor>*>(a));
    holder->AddChild(static_cast<TAcrRoot<TActor>*>(b));
    b->AddChild(static_cast<TAcrRoot<TActor>*>(c));
    ASSERT_TRUE(a->IsConnected() && b->IsConnected() && c->IsConnected());
    m_asset->RemoveActor(c);  // as when its asset went
    c->ForgetAsset();
    holder->Prune();
    EXPECT_FALSE(c->IsConnected());
    EXPECT_TRUE(b->GetFirstChild()->IsNil());
    EXPECT_TRUE(a->IsConnected());
    EXPECT_TRUE(b->IsConnected());
    for (TActor* x : {holder, a, b, c}) delete x;
}

// Each node on a line: the node's siblings follow it, its children come one
// separator deeper after them, and the prefix is as it was afterwards.
TEST_F(ActorNodes, TheTreeDumpListsSiblingsThenChildrenOneSeparatorDeeper) {
    const CHash names[] = {CHash("dump_holder"), CHash("dump_a"), CHash("dump_b"), CHash("dump_c")};
    TActor* nodes[4];
    for (int32_t i = 0; i < 4; ++i) {
        CActorEntryParam param;
        param.m_asset = m_asset;
        param.m_typeCode = i == 0 ? ENTITY_ENEMY : ENTITY_PARTS;
        nodes[i] = new TActor;
        nodes[i]->Build(names[i], param);
    }
    TActor* holder = nodes[0];
    holder->AddChild(static_cast<TAcrRoot<TActor>*>(nodes[1]));
    holder->AddChild(static_cast<TAcrRoot<TActor>*>(nodes[2]));  // b is the first child, a its sibling
    nodes[2]->AddChild(static_cast<TAcrRoot<TActor>*>(nodes[3]));
    auto line = [&](const char* prefix, int32_t i) {
        char text[64];
        std::snprintf(text, sizeof text, "%sTAcrNode %08X\n", prefix, static_cast<uint32_t>(names[i].m_hash));
        return std::string(text);
    };
    struct {
        const char* m_prefix;
        size_t m_size;
        std::string m_expected;
    } cases[] = {
        {"", 64, line("", 0) + line("   |", 2) + line("   |", 1) + line("   |   |", 3)},
        {">", 64, line(">", 0) + line(">   |", 2) + line(">   |", 1) + line(">   |   |", 3)},
        // No room for the deeper separators: the children keep what fits.
        {">", 6, line(">", 0) + line(">   |", 2) + line(">   |", 1) + line(">   |", 3)},
        // A text that already fills (or overruns) the size given: no separator.
        {">>", 2, line(">>", 0) + line(">>", 2) + line(">>", 1) + line(">>", 3)},
        {">>", 1, line(">>", 0) + line(">>", 2) + line(">>", 1) + line(">>", 3)},
        {">>", 0, line(">>", 0) + line(">>", 2) + line(">>", 1) + line(">>", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_prefix);
        SCOPED_TRACE(c.m_size);
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.m_prefix);
        testsupport::CapturedOutput output;
        holder->DumpTree(text, c.m_size, 0);
        EXPECT_EQ(output.take(), c.m_expected);
        EXPECT_STREQ(text, c.m_prefix);
    }
    testsupport::CapturedOutput output;
    char text[8] = "";
    TAcrRoot<TActor>::Nil()->DumpTree(text, sizeof text, 0);
    EXPECT_EQ(output.take(), "") << "the nil node prints nothing";
    for (TActor* a : nodes) delete a;
}

// No model kind has the flag the actor asks about, whatever the value.
TEST_F(ActorNodes, NoModelKindIsFlagged) {
    for (int32_t code : {ENTITY_CAST, ENTITY_PLAYER, ENTITY_ENEMY, ENTITY_MODEL, ENTITY_PARTS, ENTITY_PHYSICS,
                         ENTITY_FIELD, ENTITY_GIMMICK, ENTITY_SUB}) {
        TActor* actor = Make(code);
        ASSERT_NE(actor->GetEntity()->GetModel(), nullptr) << code;
        for (int32_t value : {0, 1, 2, -1}) EXPECT_FALSE(actor->IsModelFlagged(value)) << code << " " << value;
        delete actor;
    }
    TActor empty;
    EXPECT_FALSE(empty.IsModelFlagged(0)) << "no entity";
}

// A member operation applied to a node reaches its own actor (Self), with or
// without an argument, or as a question; the nil node has none and answers
// nothing.
TEST_F(ActorNodes, ApplyCallsAMemberOperationOnTheNodesOwnActor) {
    TActor* actor = Make(ENTITY_ENEMY);
    TAcrRoot<TActor>* node = actor;
    TAcrRoot<TActor>* nil = TAcrRoot<TActor>::Nil();
    EXPECT_EQ(node->Self(), actor);
    EXPECT_EQ(nil->Self(), nullptr);

    node->Apply(&TActor::SetRotationY, 1.25f);
    EXPECT_EQ(actor->GetRotation()[1], 1.25f);
    EXPECT_TRUE(actor->IsDirty());
    actor->SetAlpha(0.5f);
    node->Apply(&TActor::ResetMaterials);
    EXPECT_EQ(actor->GetEntity()->GetModel()->GetMaterialColour()[3], 1.0f);

    EXPECT_FALSE(node->Apply(&TActor::IsShown));
    CHash show("ATN_SHOW");
    actor->SendAction(&show, false, false, 1.0f, true);
    EXPECT_TRUE(node->Apply(&TActor::IsShown));
    EXPECT_TRUE(node->Apply(&TActor::IsReady));
    EXPECT_FALSE(node->Apply(&TActor::IsAction, CHash("no_such_action")));

    nil->Apply(&TActor::SetRotationY, 2.0f);
    nil->Apply(&TActor::ResetMaterials);
    EXPECT_FALSE(nil->Apply(&TActor::IsReady));
    EXPECT_FALSE(nil->Apply(&TActor::IsAction, CHash("no_such_action")));
    EXPECT_TRUE(nil->IsNil());
    delete actor;
}

// Walking down from an actor runs the model step of every actor on the way:
// the actor's own, then its children's and its siblings'. Each model here
// has its camera fade due, so its step puts its alpha back to 1; an actor
// outside the walk keeps its own.
TEST_F(ActorNodes, TheWalkDownRunsEachActorsModelStepOnTheWay) {
    TActor* root = Make(ENTITY_ENEMY);
    TActor* first = Make(ENTITY_PARTS);
    TActor* second = Make(ENTITY_PARTS);
    TActor* below = Make(ENTITY_PARTS);
    TActor* apart = Make(ENTITY_PARTS);
    root->AddChild(static_cast<TAcrRoot<TActor>*>(second));
    root->AddChild(static_cast<TAcrRoot<TActor>*>(first));
    second->AddChild(static_cast<TAcrRoot<TActor>*>(below));
    TActor* all[] = {root, first, second, below, apart};
    for (TActor* a : all) {
        a->GetEntity()->GetModel()->StartCameraFade();
        a->SetAlpha(0.5f);
    }
    // From a child the walk takes the siblings after it and what hangs
    // below them, never its holder.
    first->WalkDown();
    EXPECT_EQ(root->GetEntity()->GetModel()->GetMaterialColour()[3], 0.5f);
    for (TActor* a : {first, second, below}) EXPECT_EQ(a->GetEntity()->GetModel()->GetMaterialColour()[3], 1.0f);
    // From the holder it starts with the holder's own model.
    root->WalkDown();
    EXPECT_EQ(root->GetEntity()->GetModel()->GetMaterialColour()[3], 1.0f);
    EXPECT_EQ(apart->GetEntity()->GetModel()->GetMaterialColour()[3], 0.5f) << "not on the walk";
    TActor empty;
    empty.WalkDown();  // no entity: nothing to step
    for (TActor* a : all) delete a;
}

// The actor's bone position is the zero vector without entity, asset, name
// or bone; the entity tells whether the bone is there.
TEST_F(ActorNodes, ABonePositionIsZeroWithoutEntityAssetNameOrBone) {
    const auto zero = [](const Vectormath::Aos::Vector3& v) {
        return v.getX() == 0.0f && v.getY() == 0.0f && v.getZ() == 0.0f;
    };
    TActor empty;
    EXPECT_TRUE(zero(empty.GetBonePosition("head")));
    TActor* actor = Make(ENTITY_ENEMY);
    EXPECT_TRUE(zero(actor->GetBonePosition(nullptr)));
    EXPECT_TRUE(zero(actor->GetBonePosition("no_such_bone")));
    float at[3] = {7.0f, 7.0f, 7.0f};
    EXPECT_FALSE(actor->GetEntity()->GetBonePosition("no_such_bone", at));
    EXPECT_EQ(at[0], 7.0f) << "left as it was";
    m_asset->RemoveActor(actor);
    actor->ForgetAsset();
    EXPECT_TRUE(zero(actor->GetBonePosition("no_such_bone")));
    delete actor;
}

TEST_F(ActorNodes, KillHidesAtOnceAndReleasesTwoUpdatesLater) {
    TActor* actor = Make(ENTITY_ENEMY);
    CHash show("ATN_SHOW");
    actor->SendAction(&show, false, false, 1.0f, true);
    actor->Kill();
    EXPECT_EQ(actor->GetId(), ACTOR_DEAD_ID);
    EXPECT_FALSE(actor->IsShown());
    EXPECT_NE(actor->GetEntity(), nullptr) << "released only later";
    EXPECT_EQ(actor->Update(), vor::TASK_RUNNING);
    EXPECT_NE(actor->GetEntity(), nullptr);
    EXPECT_EQ(actor->Update(), vor::TASK_FINISHED);
    EXPECT_EQ(actor->GetEntity(), nullptr);
    EXPECT_EQ(actor->GetAsset(), nullptr);
    EXPECT_TRUE(m_asset->GetActors()[0] == nullptr) << "it left the asset's list";
    delete actor;
}

}  // namespace
