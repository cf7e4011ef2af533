// The model component on actors made from the sample heroine: each entity
// kind builds its model, actor-tree model and physics component; the meshes
// take the actor's world matrix and enter and leave the scene; motions play
// through the component and root motion moves the actor; a weapon hangs on a
// joint of its holder and follows it, and an effect prop on its owner's bone
// until it is hidden; parts, colours and joint scale through
// the component; control phases, the camera fade, the shake and lip sync.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ActorAsset.h"
#include "AcnData.h"
#include "AcnLine.h"
#include "AcrEffect.h"
#include "ActionDataCompiler.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "ActorTypes.h"
#include "AtAnimList.h"
#include "AtLinkMesh.h"
#include "AtMesh.h"
#include "EntityKinds.h"
#include "GameMath.h"
#include "GameWorld.h"
#include "ModelDataWriter.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "../../../duzidorodir/Physics/PhysicsTestSupport.h"
#include "ModelTestSupport.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivWorld.h"
#include "SwingSet.h"
#include "ScriptVariables.h"
#include "TAcrEntity.h"
#include "TAcrLipSync.h"
#include "TAcrLogic.h"
#include "TAcrManager.h"
#include "TAcrAction.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "TAtMdl.h"
#include "Task.h"

namespace {

using namespace modeltest;

// At this step one EvaluatePose advances a motion by one frame, so the tests can compare
// GetMotionFrame with a loop count.
constexpr float kModelFrame = 1.0f / 60.0f;

// Running a throwaway root task once sets the frame time. The value outlives the task, which the
// tests depend on: EvaluatePose and Update take no time argument.
void ModelSetFrameTime(float dt) {
    vor::Task root;
    root.RunRoot(dt);
}

// Actors here are built straight from a parameter block, without a manager. They share one asset
// with two instances and with the motions as a child asset.
class ModelComponent : public ModelFixture {
protected:
    void SetUp() override {
        m_slot = Load("heroine", MakeSampleHeroine());
        m_motions = Load("motions", MakeSampleMotions());
        BuildModel(MeshOf(m_slot), 2);
        CAcrAsset* asset = MakeAsset(m_slot, 1);  // clones: every actor its own instances
        // The motions are added before the first actor is made, so that a model finds them when it
        // is built. A later test covers adding and removing them under a live actor.
        ASSERT_NE(asset->AddChildAsset(&m_packages, m_motions), nullptr);
        ModelSetFrameTime(kModelFrame);
    }
    // The actors go while the base fixture's asset, packages and model still exist, as their
    // meshes and motion lists come from these.
    void TearDown() override { m_actors.clear(); }

    // Builds an actor of the given entity kind; with m_typeFromData 0 the type code decides it. A
    // mesh index of -1 takes the asset's whole instance list. The fixture keeps ownership, and the
    // pointer stays good while m_actors grows because the actors are on the heap.
    TActor* Make(int32_t kind, int32_t meshIndex = -1) {
        CActorEntryParam param = Entry(meshIndex);
        param.m_typeCode = kind;
        param.m_typeFromData = 0;
        m_actors.emplace_back(new TActor);
        m_actors.back()->Build(m_actorName, param);
        return m_actors.back().get();
    }
    static TAcrModel* Model(TActor* actor) { return actor->GetEntity()->GetModel(); }
    static TAcrPhysics* Physics(TActor* actor) { return actor->GetEntity()->GetPhysics(); }

    CHash m_actorName{"kaz_actor"};
    // Tests whose game or physics world is a local clear this list themselves, so that no actor
    // outlives that world.
    std::vector<std::unique_ptr<TActor>> m_actors;
    int32_t m_slot = -1, m_motions = -1;
};

TEST_F(ModelComponent, EachEntityKindBuildsItsModelOverTheActorsWorldMatrix) {
    struct Kind {
        int32_t m_code;
        const char* m_name;
        bool m_cast;    // a character model (TActorCast or TAcrModelInter)
        bool m_inter;   // TAcrModelInter
        bool m_link;    // TAcrLinkPhysics
        bool m_motions; // its actor-tree model has a motion list
    };
    // Character kinds have the cast model; player and enemy have its TAcrModelInter form as well.
    // A link mesh, needed to hang on another model's joint, exists for model, parts and sub. The
    // physics kind alone has no motion list.
    const Kind kinds[] = {
        {ENTITY_PLAYER, "player", true, true, false, true},  {ENTITY_ENEMY, "enemy", true, true, false, true},
        {ENTITY_CAST, "cast", true, false, false, true},     {ENTITY_MODEL, "model", false, false, true, true},
        {ENTITY_PARTS, "parts", false, false, true, true},   {ENTITY_SUB, "sub", false, false, true, true},
        {ENTITY_PHYSICS, "physics", false, false, false, false}, {ENTITY_FIELD, "field", false, false, false, true},
        {ENTITY_GIMMICK, "gimmick", false, false, false, true},
    };
    for (const Kind& kind : kinds) {
        TActor* actor = Make(kind.m_code);
        TAcrModel* model = Model(actor);
        ASSERT_NE(model, nullptr) << kind.m_name;
        // The class is tested with dynamic_cast because GetModel gives a base pointer. Player and
        // enemy must pass both casts, as TAcrModelInter is itself a TActorCast.
        EXPECT_EQ(dynamic_cast<TActorCast*>(model) != nullptr, kind.m_cast) << kind.m_name;
        EXPECT_EQ(dynamic_cast<TAcrModelInter*>(model) != nullptr, kind.m_inter) << kind.m_name;
        EXPECT_EQ(Physics(actor)->GetLinkMesh() != nullptr, kind.m_link) << kind.m_name;
        TAtMdl* tree = model->GetAtModel();
        ASSERT_NE(tree, nullptr) << kind.m_name;
        EXPECT_EQ(tree->GetAnimList() != nullptr, kind.m_motions) << kind.m_name;
        EXPECT_EQ(tree->GetPhysics(), Physics(actor)) << kind.m_name;
        // 0x7A has bits 1, 3, 4, 5 and 6 set. Compared with free control (0x79), bit 1 is set and
        // bit 0 clear, so a new model starts in demo control.
        EXPECT_EQ(model->GetFlags(), 0x7A) << kind.m_name;
        ASSERT_EQ(model->GetMeshInstanceCount(), 2) << kind.m_name;
        for (int32_t i = 0; i < 2; ++i) {
            PMeshInstance* instance = model->GetMeshInstance(i);
            EXPECT_NE(instance, m_instances[size_t(i)]) << "a clone of its own";
            // The instance holds a pointer to the physics component's matrix record. An updated
            // actor transform reaches the mesh through it with no copying step, so the record must
            // outlive the instance's use of it.
            EXPECT_EQ(instance->m_localToWorldMatrix, Physics(actor)->GetWorldMatrixRecord()) << kind.m_name;
        }
        EXPECT_EQ(model->GetMeshInstance(2), nullptr);
        EXPECT_FALSE(model->IsInScene()) << "hidden until shown";
        if (auto* cast = dynamic_cast<TActorCast*>(model)) {
            ASSERT_NE(cast->GetRigidStrategy(), nullptr);
            EXPECT_FALSE(cast->GetRigidStrategy()->IsActive()) << "built with its body inactive";
        }
    }
    // One mesh by index.
    TActor* one = Make(ENTITY_MODEL, 1);
    EXPECT_EQ(Model(one)->GetMeshInstanceCount(), 1);
}

TEST_F(ModelComponent, TheModelEntersAndLeavesTheSceneWithTheActor) {
    CGameWorld game;
    Zodiv::PWorld world;
    ASSERT_EQ(world.initialize(), Zodiv::PE_NOERR);
    // AttachToScene and the show action take no world argument; the model reaches the scene
    // through the game world, so the pointer has to be set before anything is shown.
    game.m_sceneWorld = &world;
    TActor* actor = Make(ENTITY_ENEMY);
    TAcrModel* model = Model(actor);
    CAtMesh* mesh = model->GetMesh();
    // Looks for the mesh's own cluster by address among the world's clusters, which checks the
    // world itself and not the flag that IsInScene reports.
    auto inWorld = [&] {
        for (Zodiv::PCluster* c = world.firstCluster(); c != nullptr; c = world.nextCluster(c))
            if (c == &mesh->GetInstanceCluster()) return true;
        return false;
    };
    EXPECT_FALSE(inWorld());
    CHash show("ATN_SHOW"), hide("ATN_HIDE");
    // With the last argument true the action is carried out before SendAction returns, so its
    // effect can be checked on the next line.
    EXPECT_TRUE(actor->SendAction(&show, false, false, 1.0f, true));
    EXPECT_TRUE(model->IsInScene());
    EXPECT_TRUE(inWorld());
    EXPECT_TRUE(mesh->IsAnyInstanceShown());
    EXPECT_TRUE(dynamic_cast<TActorCast*>(model)->GetRigidStrategy()->IsActive()) << "the body with it";
    EXPECT_TRUE(actor->SendAction(&hide, false, false, 1.0f, true));
    EXPECT_FALSE(model->IsInScene());
    EXPECT_FALSE(inWorld());
    EXPECT_FALSE(mesh->IsAnyInstanceShown());
    EXPECT_FALSE(dynamic_cast<TActorCast*>(model)->GetRigidStrategy()->IsActive());
    // The direct calls do the same as the actions for the scene cluster, without going through the
    // actor.
    model->AttachToScene();
    EXPECT_TRUE(inWorld());
    // The order matters: the model leaves the world, then the actors go, then the world is
    // terminated. The world and the game are locals, while the actors belong to the fixture and
    // would otherwise outlive them.
    model->DetachFromScene();
    m_actors.clear();
    world.terminate();
}

TEST_F(ModelComponent, AMeshFollowsItsActorsPosition) {
    TActor* actor = Make(ENTITY_MODEL);
    actor->SetPosition(100.0f, 20.0f, -50.0f);
    actor->SetRotationY(1.0f);
    // Setting a position changes the actor alone. PushTransform hands the values to the entity and
    // UpdateTransform builds the world matrix from them; the mesh sees the move after that.
    actor->PushTransform();
    actor->UpdateTransform();
    const Matrix4 world = m_actors.back()->GetEntity()->GetModel()->GetMeshInstance(0)->m_localToWorldMatrix->getMatrix4();
    EXPECT_FLOAT_EQ(world.getTranslation().getX(), 100.0f);
    EXPECT_FLOAT_EQ(world.getTranslation().getY(), 20.0f);
    EXPECT_FLOAT_EQ(world.getTranslation().getZ(), -50.0f);
    // getElem takes column then row, so this is the x part of the z axis, which for a turn about y
    // by 1 radian is sin 1, about 0.84.
    EXPECT_NEAR(world.getElem(2, 0), std::sin(1.0f), 1e-5f) << "turned by the yaw";
}

// A play takes the offset joint over at once: an actor of kind 22 before the
// new motion poses the strip (its tip then shows the motion's first frame),
// every other kind after it (the tip, taken over, stands at the identity).
TEST_F(ModelComponent, AKind22ActorTakesTheOffsetJointOverBeforeThePlayedMotionPosesIt) {
    std::vector<uint8_t> data;
    std::string error;
    ASSERT_TRUE(CompileActionData("chunk Param\nrecord Param\nrow 0 40 170 2 22\n", &data, &error)) << error;
    // The action data goes into the asset before the actors are made. Its one Param row is what
    // makes GetKindId answer 22 for the character.
    ASSERT_TRUE(m_asset->SetActionData(data.data(), int32_t(data.size())));
    CHash run("run");
    for (const bool kind22 : {true, false}) {
        SCOPED_TRACE(kind22 ? "kind 22" : "a model of no kind");
        TActor* actor = Make(kind22 ? ENTITY_ENEMY : ENTITY_MODEL);
        auto* chara = dynamic_cast<TAcrCoreChara*>(actor->GetEntity());
        // An ENTITY_MODEL actor is no TAcrCoreChara and has no kind id, so -1 stands in for it
        // here.
        EXPECT_EQ(chara != nullptr ? chara->GetKindId() : -1, kind22 ? 22 : -1);
        TAcrModel* model = Model(actor);
        ASSERT_TRUE(model->SetOffsetJoint("Tip"));
        CMotionRequest request;
        request.m_motion0 = &run;
        request.m_flags = CMotionRequest::FLAG_LOOP;
        ASSERT_TRUE(model->PlayMotion(request));
        // The pose is read straight after PlayMotion with no EvaluatePose in between, since the
        // difference lies in what the play itself leaves in joint 1, the tip.
        const Matrix4 tip = model->GetMeshInstance(0)->m_currentPose[1];
        // A near-zero translation and a first diagonal element of 1 are taken as the identity.
        // That is enough to tell it from the motion's first frame, which moves the tip.
        const bool identity = length(tip.getTranslation()) < 1e-5f && std::fabs(tip.getElem(0, 0) - 1.0f) < 1e-5f;
        EXPECT_EQ(identity, !kind22);
    }
}

TEST_F(ModelComponent, MotionsPlayThroughTheComponentAndRootMotionMovesTheActor) {
    TActor* actor = Make(ENTITY_MODEL);
    TAcrModel* model = Model(actor);
    // With no motion, frame and length both answer -60 and not 0, so a caller can tell that
    // nothing plays from a motion standing at its first frame.
    EXPECT_FLOAT_EQ(model->GetMotionFrame(), -60.0f) << "nothing plays";
    EXPECT_FLOAT_EQ(model->GetMotionLength(), -60.0f);
    EXPECT_TRUE(model->IsMotionEnd());
    ASSERT_TRUE(model->SetOffsetJoint("Tip"));
    EXPECT_FALSE(model->SetOffsetJoint("no_such_joint"));

    CHash walk("walk");
    CMotionRequest request;
    request.m_motion0 = &walk;
    request.m_flags = CMotionRequest::FLAG_LOOP;
    ASSERT_TRUE(model->PlayMotion(request));
    EXPECT_TRUE(model->IsPlayingMotion(vor::CalcNameHash("walk")));
    EXPECT_GT(model->GetMotionLength(), 0.0f);
    // The offset animation keeps the root joint's travel apart from the pose. The start is noted
    // after the play, as the travel is measured from there.
    CAtOfsAnim* offset = model->GetAtModel()->GetOffsetAnim();
    const Vector3 start = offset->GetRootJointMatrix().getTranslation();

    // The root joint's travel in model space goes to the actor; the joint stays home.
    float moved[3] = {};
    // Each pass evaluates one frame and adds up the moves handed out. The sum, the change in the
    // root joint's matrix and the actor's position must agree afterwards, which would fail if a
    // move were applied twice or dropped.
    for (int frame = 1; frame <= 12; ++frame) {
        model->EvaluatePose();
        float step[3];
        offset->GetMove(step);
        for (int i = 0; i < 3; ++i) moved[i] += step[i];
        EXPECT_NEAR(model->GetMotionFrame(), float(frame), 1e-3f);
    }
    // The frame kept in an action process comes back once.
    CAcnProc proc;
    // Twelve evaluations have run, so frame 12 is stored. Taking it clears it, and the second read
    // gives 0, which lets a resumed action start from the kept frame once and from the beginning
    // after that.
    model->StoreMotionFrame(&proc);
    EXPECT_NEAR(model->TakeResumeFrame(&proc), 12.0f, 1e-3f);
    EXPECT_EQ(model->TakeResumeFrame(&proc), 0.0f) << "read once";
    const Vector3 end = offset->GetRootJointMatrix().getTranslation();
    // The actor was built at the origin and not turned, so its position is the travel itself. The
    // pointer is to the live position, not a copy.
    const float* position = Physics(actor)->GetPosition();
    EXPECT_NEAR(position[0], end.getX() - start.getX(), 1e-3f);
    EXPECT_NEAR(position[1], end.getY() - start.getY(), 1e-3f);
    EXPECT_NEAR(position[2], end.getZ() - start.getZ(), 1e-3f);
    EXPECT_GT(std::fabs(position[0]) + std::fabs(position[1]) + std::fabs(position[2]), 1e-3f)
        << "the walk moves the tip";
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(position[i], moved[i], 1e-3f);

    // With the move scale 0 ("ATN_GALLERY_ON") the actor stays where it is.
    CHash gallery("ATN_GALLERY_ON");
    EXPECT_TRUE(actor->SendAction(&gallery, false, false, 1.0f, true));
    EXPECT_EQ(model->GetOffsetMoveScale(), 0.0f);
    // Copied by value, because position goes on following the actor and comparing it with itself
    // would prove nothing.
    const float held[3] = {position[0], position[1], position[2]};
    // The motion keeps running while the move scale is 0. The moves are multiplied away, so the
    // position has to stay exactly equal.
    for (int frame = 0; frame < 6; ++frame) model->EvaluatePose();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Physics(actor)->GetPosition()[i], held[i]);

    // Stopping track 0 ends the motion.
    EXPECT_TRUE(model->StopTrack0());
    EXPECT_TRUE(model->IsMotionEnd());
}

// A gimmick's mesh draws at its actor's world matrix, which takes the root
// joint's travel from the offset animation: the animated node shows where it
// has moved, and where the actor was placed.
TEST_F(ModelComponent, AGimmickDrawsItsAnimatedRootWhereItsActorStands) {
    TActor* actor = Make(ENTITY_GIMMICK);
    TAcrModel* model = Model(actor);
    ASSERT_NE(dynamic_cast<TAtFieldMdl*>(model->GetAtModel()), nullptr);
    ASSERT_TRUE(model->SetOffsetJoint("Tip"));
    // Motion update is switched on explicitly, since with it off the pose passes queue nothing and
    // the root would not travel.
    model->SetMotionUpdate(true);
    // The placement is pushed before the motion starts, so the root motion is added to it and a
    // later push does not overwrite the travel.
    actor->SetPosition(200.0f, 0.0f, -50.0f);
    actor->PushTransform();
    CHash walk("walk");
    CMotionRequest request;
    request.m_motion0 = &walk;
    ASSERT_TRUE(model->PlayMotion(request));
    CAtOfsAnim* offset = model->GetAtModel()->GetOffsetAnim();
    const Vector3 start = offset->GetRootJointMatrix().getTranslation();
    for (int frame = 0; frame < 8; ++frame) model->EvaluatePose();
    // The evaluations move the position; the world matrix the mesh draws with is rebuilt here,
    // after the last of them.
    actor->UpdateTransform();
    const Vector3 travel = offset->GetRootJointMatrix().getTranslation() - start;
    EXPECT_GT(length(travel), 1e-3f) << "the walk moves the root";
    const Vector3 drawn = Physics(actor)->GetWorldMatrix().getTranslation();
    // Placement plus travel: a root that moved 3 along x would be drawn at 203. The actor has no
    // yaw, so the travel is added unturned.
    EXPECT_NEAR(drawn.getX(), 200.0f + travel.getX(), 1e-3f);
    EXPECT_NEAR(drawn.getY(), travel.getY(), 1e-3f);
    EXPECT_NEAR(drawn.getZ(), -50.0f + travel.getZ(), 1e-3f);
    EXPECT_EQ(model->GetMeshInstance(0)->m_localToWorldMatrix, Physics(actor)->GetWorldMatrixRecord());
}

// A child asset reaches the actors already made from its parent: its motions
// leave their models before it goes, and come to them when it is added.
TEST_F(ModelComponent, ChildAssetsComeAndGoWithTheLiveActorsModels) {
    TActor* actor = Make(ENTITY_MODEL);
    TAcrModel* model = Model(actor);
    CHash walk("walk");
    CMotionRequest request;
    request.m_motion0 = &walk;
    request.m_flags = CMotionRequest::FLAG_LOOP;
    ASSERT_TRUE(model->PlayMotion(request));
    model->EvaluatePose();

    // Removed while it plays: the actor updates on without it.
    actor->GetAsset()->RemoveChildAsset(&m_packages, m_motions);
    for (int frame = 0; frame < 3; ++frame) model->EvaluatePose();
    EXPECT_FALSE(model->IsPlayingMotion(vor::CalcNameHash("walk")));
    // The request carries a name and no pointer, so after the removal the lookup simply fails and
    // PlayMotion returns false.
    EXPECT_FALSE(model->PlayMotion(request)) << "the motion went with its child";

    // Added again: the live actor plays it.
    ASSERT_NE(actor->GetAsset()->AddChildAsset(&m_packages, m_motions), nullptr);
    ASSERT_TRUE(model->PlayMotion(request));
    EXPECT_TRUE(model->IsPlayingMotion(vor::CalcNameHash("walk")));
    model->EvaluatePose();
    // The replay began at frame 0 and one evaluation has run, so the frame is 1; nothing carries
    // over from the play before the removal.
    EXPECT_NEAR(model->GetMotionFrame(), 1.0f, 1e-3f);
}

// Each pose pass queues its track's evaluation while that track plays and
// the motion update is on; an idle track 1 queues nothing.
TEST_F(ModelComponent, ThePosePassesQueueEachTrackOnlyWhileItPlays) {
    TActor* actor = Make(ENTITY_MODEL);
    TAcrModel* model = Model(actor);
    // Offers one track to a local queue and returns how many evaluations it took. The count is
    // read before drain, and the drain runs before the slot array goes out of scope, so nothing
    // stays queued on it.
    const auto queued = [model](int32_t track) {
        Zodiv::PAnimation::PAnimationNetworkInstance* slots[16];
        Zodiv::PAnimation::PAnimationEvaluationQueue queue(slots, 16);
        if (track == 0)
            model->TryQueueMainPose(queue);
        else
            model->TryQueueSubPose(queue);
        const uint32_t count = queue.getQueuedCount();
        queue.drain();
        return count;
    };
    EXPECT_EQ(queued(0), 0u) << "nothing plays";
    EXPECT_EQ(queued(1), 0u);
    CHash walk("walk"), run("run");
    CMotionRequest request;
    // Motion 0 goes to track 0 and motion 1 to track 1. The main pose pass queues the first and
    // the sub pose pass the second.
    request.m_motion0 = &walk;
    request.m_motion1 = &run;
    request.m_flags = CMotionRequest::FLAG_LOOP;
    ASSERT_TRUE(model->PlayMotion(request));
    EXPECT_EQ(queued(0), 1u);
    EXPECT_EQ(queued(1), 1u) << "both tracks play";
    EXPECT_TRUE(model->StopTrack1());
    EXPECT_EQ(queued(0), 1u);
    EXPECT_EQ(queued(1), 0u) << "track 1 stopped";
    model->PlayMotion(request);  // track 0 plays on; track 1 starts again
    EXPECT_EQ(queued(1), 1u);
    // Turning the update off holds back both passes without stopping the motions: the tracks still
    // count as playing.
    model->SetMotionUpdate(false);
    EXPECT_EQ(queued(0), 0u) << "motion update off";
    EXPECT_EQ(queued(1), 0u);
    model->SetMotionUpdate(true);
    EXPECT_TRUE(model->StopTrack0());
    EXPECT_EQ(queued(0), 0u) << "stopping track 0 stops track 1 too";
    EXPECT_EQ(queued(1), 0u);
}

TEST_F(ModelComponent, APairedMotionTakesTheOtherModelsTime) {
    TAcrModel* thrower = Model(Make(ENTITY_MODEL));
    TAcrModel* thrown = Model(Make(ENTITY_MODEL));
    // Following a model that plays nothing must leave the follower as it is, still answering -60.
    thrown->SyncMotionTime(thrower);
    EXPECT_FLOAT_EQ(thrown->GetMotionFrame(), -60.0f) << "neither plays: nothing to follow";
    CHash walk("walk");
    for (TAcrModel* model : {thrower, thrown}) {
        CMotionRequest request;
        request.m_motion0 = &walk;
        request.m_flags = CMotionRequest::FLAG_LOOP;
        ASSERT_TRUE(model->PlayMotion(request));
    }
    // The thrower runs nine frames and the thrown model one, leaving a gap of eight for the sync
    // to close.
    for (int frame = 0; frame < 9; ++frame) thrower->EvaluatePose();
    thrown->EvaluatePose();
    ASSERT_NEAR(thrower->GetMotionFrame(), 9.0f, 1e-3f);
    thrown->SyncMotionTime(thrower);
    EXPECT_NEAR(thrown->GetMotionFrame(), 9.0f, 1e-3f);
    // One more frame on both sides shows that the sync set the time and did not freeze it: the two
    // advance together to the same frame.
    thrower->EvaluatePose();
    thrown->EvaluatePose();
    EXPECT_NEAR(thrown->GetMotionFrame(), thrower->GetMotionFrame(), 1e-3f) << "and both go on in step";
}

TEST_F(ModelComponent, ACharacterInFreeControlMovesByRootMotionThroughItsMovementStep) {
    TActor* actor = Make(ENTITY_ENEMY);
    TAcrModel* model = Model(actor);
    ASSERT_TRUE(model->SetOffsetJoint("Tip"));
    CHash walk("walk");
    CMotionRequest request;
    request.m_motion0 = &walk;
    request.m_flags = CMotionRequest::FLAG_LOOP;
    ASSERT_TRUE(model->PlayMotion(request));
    // Free control clears demo control, and the root motion then goes through the character's
    // movement step, with gravity and side probes, instead of straight to the position.
    model->SetFreeControl();
    EXPECT_EQ(model->GetFlags() & TAcrModel::FLAG_DEMO_CONTROL, 0);
    float travelled = 0.0f;
    for (int frame = 0; frame < 6; ++frame) {
        // GetPosition answers a pointer to the live position, so the three values are copied
        // before the frame moves the actor.
        const float before[3] = {Physics(actor)->GetPosition()[0], Physics(actor)->GetPosition()[1],
                                 Physics(actor)->GetPosition()[2]};
        model->EvaluatePose();
        float move[3];
        model->GetAtModel()->GetOffsetAnim()->GetMove(move);
        // Facing yaw 0 the motion's move is taken as it is along x and z
        // (the side probes that meet nothing add a trace).
        EXPECT_NEAR(Physics(actor)->GetPosition()[0] - before[0], move[0], 0.05f) << frame;
        EXPECT_NEAR(Physics(actor)->GetPosition()[2] - before[2], move[2], 0.05f) << frame;
        // Absolute values are added so that steps back and forth cannot cancel out; a motion that
        // did not move would make the comparisons above pass without showing anything.
        travelled += std::fabs(move[0]) + std::fabs(move[2]);
    }
    EXPECT_GT(travelled, 0.0f);
    // No ground below: the character is in the air and falling.
    EXPECT_FALSE(model->GetState()->IsOnGround());
    // Height is left out of the comparison in the loop because the fall changes it; here it is
    // enough that the character has dropped below its start at 0.
    EXPECT_LT(Physics(actor)->GetPosition()[1], 0.0f);
    // A scripted phase moves it by its root motion alone: no fall.
    model->SetScriptedControl();
    const float height = Physics(actor)->GetPosition()[1];
    const float x = Physics(actor)->GetPosition()[0];
    model->EvaluatePose();
    float move[3];
    model->GetAtModel()->GetOffsetAnim()->GetMove(move);
    // In the scripted phase the height changes by the motion's own y move, within 1e-3, so no fall
    // is left in it.
    EXPECT_NEAR(Physics(actor)->GetPosition()[1], height + move[1], 1e-3f);
    EXPECT_NEAR(Physics(actor)->GetPosition()[0], x + move[0], 1e-3f);
}

TEST_F(ModelComponent, AWeaponHangsOnItsHoldersJointAndFollowsIt) {
    TActor* holder = Make(ENTITY_ENEMY);
    TActor* weapon = Make(ENTITY_PARTS);
    TActor* loose = Make(ENTITY_PHYSICS);
    CHash tip("Tip"), missing("no_joint");
    EXPECT_FALSE(holder->Connect(loose, &tip, 0)) << "no link mesh in a physics entity";
    EXPECT_FALSE(holder->Connect(weapon, &missing, 0)) << "no such joint";
    // A refused connection leaves the weapon as it was: no parent joint and no connected flag.
    EXPECT_EQ(Model(weapon)->GetAtModel()->GetParentJoint(), -1);
    EXPECT_EQ(Model(weapon)->GetFlags() & TAcrModel::FLAG_CONNECTED, 0);
    ASSERT_TRUE(holder->Connect(weapon, &tip, 1));
    EXPECT_EQ(Model(weapon)->GetParentModel(), Model(holder));
    EXPECT_NE(Model(weapon)->GetFlags() & TAcrModel::FLAG_CONNECTED, 0);
    weapon->SetPosition(0.0f, 5.0f, 0.0f);  // a grip offset under the joint
    weapon->PushTransform();

    // Yaw and place change together from round to round, so an offset that failed to turn with the
    // holder would show from the second round on.
    const float yaws[] = {0.0f, 1.5f, -2.5f};
    const float places[][3] = {{0, 0, 0}, {300, 0, -40}, {-25, 80, 60}};
    for (int k = 0; k < 3; ++k) {
        holder->SetPosition(places[k][0], places[k][1], places[k][2]);
        holder->SetRotationY(yaws[k]);
        holder->PushTransform();
        // The weapon gets no update call of its own here. The holder computes its joints first and
        // then updates what hangs on them; the other way round the weapon would lag one frame
        // behind.
        holder->UpdateTransform();  // the holder's joints, then the weapon under them
        Matrix4 joint;
        ASSERT_TRUE(Model(holder)->GetBoneMatrix(&joint, "Tip"));
        // The offset is multiplied on the right, so it is measured in the joint's space: 5 along
        // the joint's own y, turned and moved with the holder.
        const Matrix4 expected = joint * Matrix4::translation(Vector3(0.0f, 5.0f, 0.0f));
        const Matrix4 world = Physics(weapon)->GetWorldMatrix();
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(world.m_elements[i], expected.m_elements[i], 1e-3f) << k << " " << i;
        EXPECT_NEAR(world.getTranslation().getX() - places[k][0], joint.getTranslation().getX() - places[k][0] +
                        expected.getTranslation().getX() - joint.getTranslation().getX(), 1e-3f);
    }
    // Released, it stays at its own placement.
    EXPECT_TRUE(Model(weapon)->DisconnectModel());
    // Once released, the weapon is no longer reached by the holder's update and needs its own. The
    // offset it was given is then read as a world position, hence height 5.
    weapon->UpdateTransform();
    EXPECT_NEAR(Physics(weapon)->GetWorldMatrix().getTranslation().getY(), 5.0f, 1e-4f);
}

// A prop shown by an effect line that names a bone hangs on that bone of
// its owner, the owner being the parent; hiding it takes down that link and
// nothing else.
TEST_F(ModelComponent, AnEffectPropHangsOnItsOwnersBoneUntilItIsHidden) {
    vor::Task root;
    // The prop's line names its actor by string, so the actors are made through a manager that can
    // find them by name, unlike the actors from Make.
    TAcrManager* manager = static_cast<TAcrManager*>(root.AddChild(TAcrManager::Create()));
    const CHash ownerName("prop_owner"), propName("grenade");
    CActorEntryParam param = Entry();
    param.m_typeFromData = 0;
    param.m_actorName = &ownerName;
    param.m_typeCode = ENTITY_ENEMY;
    TActor* owner = manager->EntryActorParam(param);
    // The block is filled afresh from Entry() so that nothing set for the owner carries over to
    // the prop. It holds pointers to the names, which therefore have to live through the calls.
    param = Entry();
    param.m_typeFromData = 0;
    param.m_actorName = &propName;
    param.m_typeCode = ENTITY_PARTS;
    TActor* prop = manager->EntryActorParam(param);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(prop, nullptr);
    auto* chara = dynamic_cast<TAcrCoreChara*>(owner->GetEntity());
    ASSERT_NE(chara, nullptr);
    CAtLinkMesh* link = Physics(prop)->GetLinkMesh();
    ASSERT_NE(link, nullptr);

    // The first argument is the bone and the second the actor to show. A null bone shows the prop
    // without hanging it on the owner.
    CAcnLineModel onBone("Tip", "grenade"), loose(nullptr, "grenade");
    {
        CAcrEffModel handle;
        ASSERT_TRUE(handle.Start(&onBone, chara));
        ASSERT_EQ(handle.GetActor(), prop);
        EXPECT_EQ(prop->GetParent(), static_cast<TAcrRoot<TActor>*>(owner)) << "the owner is the parent";
        EXPECT_EQ(owner->GetFirstChild(), static_cast<TAcrRoot<TActor>*>(prop));
        // Being connected is a property of the child. The owner has the prop as a child and still
        // counts as free.
        EXPECT_FALSE(owner->IsConnected()) << "the owner hangs on nothing";
        EXPECT_EQ(Model(prop)->GetParentModel(), Model(owner));
        EXPECT_TRUE(link->IsLinked()) << "on the owner's bone";
        EXPECT_GE(Model(prop)->GetAtModel()->GetParentJoint(), 0);

        // Ending has to undo three things: the child link in the actor tree, the model's
        // connection and the link mesh. The checks below read the tree and the link mesh from both
        // sides.
        ASSERT_TRUE(handle.End(&onBone));
        EXPECT_FALSE(prop->IsConnected());
        // The end of the child list is a nil node and not a null pointer, so GetFirstChild can be
        // followed without a null check.
        EXPECT_TRUE(owner->GetFirstChild()->IsNil());
        EXPECT_FALSE(owner->IsConnected());
        EXPECT_FALSE(link->IsLinked());

        // A line without a bone leaves the prop where it is.
        ASSERT_TRUE(handle.Start(&loose, chara));
        EXPECT_FALSE(prop->IsConnected());
        EXPECT_TRUE(owner->GetFirstChild()->IsNil());
        EXPECT_TRUE(handle.End(&loose));

        // A handle that goes while it holds the prop takes it down too.
        ASSERT_TRUE(handle.Start(&onBone, chara));
        EXPECT_TRUE(prop->IsConnected());
    }
    EXPECT_FALSE(prop->IsConnected());
    EXPECT_TRUE(owner->GetFirstChild()->IsNil());
    EXPECT_FALSE(link->IsLinked());
}

// The actor-tree model hangs itself on a joint of another model: the
// physics component's link mesh then answers that joint's world matrix.
TEST_F(ModelComponent, AnActorTreeModelConnectsToAJointOfAnotherModel) {
    TActor* holder = Make(ENTITY_ENEMY);
    TActor* weapon = Make(ENTITY_PARTS);
    TActor* loose = Make(ENTITY_PHYSICS);
    TAtMdl* parent = Model(holder)->GetAtModel();
    TAtMdl* child = Model(weapon)->GetAtModel();
    holder->SetPosition(40.0f, 0.0f, -15.0f);
    holder->PushTransform();
    // The holder is moved and updated first, so that the joint's world matrix differs from its
    // model-space one and the comparison can tell them apart.
    holder->UpdateTransform();

    EXPECT_FALSE(Model(loose)->GetAtModel()->ConnectTo(parent, "Tip")) << "no link mesh";
    EXPECT_EQ(Model(loose)->GetAtModel()->GetParent(), nullptr);
    EXPECT_FALSE(child->ConnectTo(parent, "no_joint"));
    // ConnectTo records the parent before it looks for the joint. A missing joint therefore leaves
    // a parent with joint index -1 and no link; the return value or IsLinked tells the difference.
    EXPECT_EQ(child->GetParent(), parent) << "the parent is kept without its joint";
    EXPECT_EQ(child->GetParentJoint(), -1);
    EXPECT_FALSE(Physics(weapon)->GetLinkMesh()->IsLinked());

    ASSERT_TRUE(child->ConnectTo(parent, "Tip"));
    EXPECT_EQ(child->GetParentJoint(), parent->GetMesh()->FindJoint("Tip"));
    Matrix4 joint, linked = Physics(weapon)->GetLinkMesh()->GetLinkMatrix();
    // The link mesh is compared with the matrix the parent's mesh gives for the same joint, which
    // shows that the link resolves to that joint in world space.
    ASSERT_TRUE(parent->GetMesh()->GetJointWorldMatrix("Tip", &joint));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(linked.m_elements[i], joint.m_elements[i], 1e-4f) << i;
    EXPECT_NEAR(linked.getTranslation().getX(), joint.getTranslation().getX(), 1e-4f);
    // ConnectTo links the actor-tree model and leaves the component's connected flag alone. Code
    // that tests the flag does not see a link made at this level.
    EXPECT_EQ(Model(weapon)->GetFlags() & TAcrModel::FLAG_CONNECTED, 0) << "the component's bit is its own";
    child->Disconnect();
    EXPECT_FALSE(Physics(weapon)->GetLinkMesh()->IsLinked());
}

// The actor a model follows is taken by the next swing update even while
// the mesh's swing set cannot run: deleted after that, it is never read
// once the set runs again.
TEST_F(ModelComponent, TheNextSwingUpdateTakesTheLinkedActorWhetherOrNotTheSetRuns) {
    TActor* actor = Make(ENTITY_MODEL);
    TAtMdl* model = Model(actor)->GetAtModel();
    CSwingSet* swing = model->GetMesh()->GetSwingSet();
    ASSERT_NE(swing, nullptr);
    // Releasing the set makes it not ready, which gives an update in which the swing cannot run
    // while a linked actor is waiting.
    swing->Release();
    ASSERT_FALSE(swing->IsReady());

    TActor* followed = Make(ENTITY_MODEL);
    // Placed well away from the first actor, which stays at the origin.
    followed->SetPosition(500.0f, 0.0f, 0.0f);
    followed->PushTransform();
    Model(actor)->LinkToActor(followed);
    ASSERT_EQ(model->GetLinkActor(), followed);
    // The transform update takes the linked actor and clears the pointer even though no swing step
    // follows. A pointer left in place would dangle after the deletion below.
    Model(actor)->UpdateTransformHierarchy();
    EXPECT_EQ(model->GetLinkActor(), nullptr) << "taken although the set did not run";
    // pop_back deletes the last actor made, so this makes sure that it is the followed one.
    ASSERT_EQ(m_actors.back().get(), followed);
    m_actors.pop_back();  // the followed actor is deleted

    const std::vector<uint8_t> block = WriteSwingBlock(MakeSampleSwingBlock());
    Zodiv::PRendering::PMeshInstance* skeleton = model->GetMesh()->GetSkinnedInstance();
    // The same instance serves for both skeleton arguments. The block is a local that stays alive
    // until the end of the test.
    swing->Load(skeleton, skeleton, block.data(), uint32_t(block.size()));
    ASSERT_TRUE(swing->IsReady());
    swing->ShareColliders(nullptr);
    swing->Resume();
    Model(actor)->UpdateTransformHierarchy();  // on the model's own place
    // One update with the set ready gives one step, taken with no linked actor left to read.
    EXPECT_EQ(swing->GetStepCount(), 1);
}

// A model that lost its motion list answers as a kind without one.
TEST_F(ModelComponent, AModelWithoutItsMotionListOrOffsetAnimationAnswersNeutrally) {
    TActor* actor = Make(ENTITY_MODEL);
    TAtMdl* model = Model(actor)->GetAtModel();
    CAtAnimList* list = model->GetAnimList();
    CAtOfsAnim* offset = model->GetOffsetAnim();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(offset, nullptr);
    CHash walk("walk");
    CMotionRequest request;
    request.m_motion0 = &walk;
    // Setting null does not delete the old list or offset animation: both pointers are kept here,
    // put back below and used again.
    model->SetAnimList(nullptr);
    model->SetOffsetAnim(nullptr);
    EXPECT_FALSE(model->PlayMotion(request));
    EXPECT_TRUE(model->IsMotionEnd());
    // An update with neither a list nor an offset animation has nothing to advance and must simply
    // return.
    model->UpdateMotion(kModelFrame);
    model->SetAnimList(list);
    model->SetOffsetAnim(offset);
    // With the list back the same request succeeds, so the time without it left no lasting state
    // in the model.
    EXPECT_TRUE(model->PlayMotion(request));
    EXPECT_FALSE(model->IsMotionEnd());
}

TEST_F(ModelComponent, PartsColoursAndJointScaleReachTheMeshes) {
    TActor* actor = Make(ENTITY_MODEL);
    TAcrModel* model = Model(actor);
    EXPECT_TRUE(model->HasPartGroup("head", -1));
    EXPECT_FALSE(model->HasPartGroup("tail", -1));
    model->AttachToScene();  // parts apply in the scene
    EXPECT_TRUE(model->SetPartDisplay("head", false, -1));  // the group holding "hair", part 0
    // Carries out the pending part request now instead of at a later refresh, which is why the
    // state can be read on the next line.
    model->RefreshMeshNow();
    EXPECT_FALSE(model->GetMesh()->GetPartDisplay(0)->IsPartShown(0));
    EXPECT_TRUE(model->SetPartDisplay("head", true, 0));
    model->RefreshMeshNow();
    EXPECT_TRUE(model->GetMesh()->GetPartDisplay(0)->IsPartShown(0));

    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(model->SetMaterialColour(red));
    PMaterial* first = model->GetMeshInstance(0)->m_materialSet->getMaterial(0);
    // The base grey is multiplied: 0.5 x 1 = 0.5 for red and 0.5 x 0 = 0 for green.
    EXPECT_FLOAT_EQ(Colour(first)[0], 0.5f);
    EXPECT_FLOAT_EQ(Colour(first)[1], 0.0f);
    // Alpha set on the actor passes down to the model's stored colour and on to the material. The
    // two are checked apart, because the stored colour could change without reaching the mesh.
    actor->SetAlpha(0.25f);
    EXPECT_FLOAT_EQ(model->GetMaterialColour()[3], 0.25f);
    EXPECT_FLOAT_EQ(Colour(first)[3], 0.25f);
    actor->ResetMaterials();
    EXPECT_FLOAT_EQ(Colour(first)[1], 0.5f);
    EXPECT_FLOAT_EQ(Colour(first)[3], 1.0f);

    // Joint matrices come from the last update, so the actor is updated before each measurement,
    // and again after the scale is set.
    actor->UpdateTransform();
    Matrix4 before;
    ASSERT_TRUE(model->GetBoneMatrix(&before, "Tip"));
    const float twice[3] = {2.0f, 2.0f, 2.0f};
    model->SetJointScale(twice, "Root");
    model->SetJointScale(twice, "no_such_joint");  // ignored
    actor->UpdateTransform();
    Matrix4 after;
    ASSERT_TRUE(model->GetBoneMatrix(&after, "Tip"));
    Matrix4 root;
    ASSERT_TRUE(model->GetBoneMatrix(&root, "Root"));
    // Taking the distance from the root removes the actor's placement, so the factor 2 can be
    // checked by itself.
    const Vector3 was = before.getTranslation() - root.getTranslation();
    const Vector3 now = after.getTranslation() - root.getTranslation();
    EXPECT_NEAR(Vectormath::Aos::length(now), 2.0f * Vectormath::Aos::length(was), 1e-2f) << "the subtree doubles";
    // Guards the doubling check: with a tip almost on the root, twice the distance would equal the
    // distance within the tolerance.
    EXPECT_GT(Vectormath::Aos::length(was), 1.0f);
}

TEST_F(ModelComponent, ControlPhasesSetTheFlagsAndDemoBerserkPostsOnce) {
    TActor* actor = Make(ENTITY_MODEL);
    TAcrModel* model = Model(actor);
    struct Phase {
        const char* m_request;
        uint8_t m_flags;
    };
    // Bits 3, 4 and 5 (0x38) are set in every row, and the phases change bits 0, 1 and 6. Free
    // control is 0x38 + 0x40 + 0x01 = 0x79; scripted is 0x38 + 0x02 = 0x3A.
    const Phase phases[] = {
        {"ATN_PAD", 0x79},      // free: bits 0, 6 set, 1 clear
        {"ATN_STANDBY", 0x39},  // standby: no root motion
        {"ATN_QTK", 0x3B},      // quick time: demo, gameplay blood
        {"ATN_ANIM", 0x3A},     // scripted: demo, script blood
        {"ATN_PAD", 0x79},
        {"ATN_HOLDED", 0x3A},
        {"ATN_PLAYER_AI", 0x3A},  // nothing for an entity that is no character
        {"ATN_AI", 0x3A},         // AI free control: a character's model enters it, this kind's ignores it
    };
    // One actor runs through the rows in order, so the two rows that do nothing for this kind
    // expect the 0x3A left by the row before them.
    for (const Phase& phase : phases) {
        CHash name(phase.m_request);
        EXPECT_TRUE(actor->SendAction(&name, false, false, 1.0f, true)) << phase.m_request;
        EXPECT_EQ(model->GetFlags(), phase.m_flags) << phase.m_request;
        EXPECT_EQ(model->IsDisplayed(), (phase.m_flags & 0x02) != 0) << phase.m_request;
    }
    // A character takes the AI phase by its alternate look: on, the AI's free
    // control; off, frozen in demo control. It keeps the look.
    for (const bool look : {false, true}) {
        SCOPED_TRACE(look);
        TActor* chara = Make(ENTITY_ENEMY);
        chara->GetEntity()->SetAlternateLook(look);
        CHash pad("ATN_PAD"), ai("ATN_AI");
        // The pad phase first clears demo control, so that finding it set after the AI phase is
        // the AI phase's doing.
        EXPECT_TRUE(chara->SendAction(&pad, false, false, 1.0f, true));
        ASSERT_EQ(Model(chara)->GetFlags() & TAcrModel::FLAG_DEMO_CONTROL, 0);
        EXPECT_TRUE(chara->SendAction(&ai, false, false, 1.0f, true));
        const uint8_t free = TAcrModel::FLAG_GAMEPLAY_BLOOD | TAcrModel::FLAG_ROOT_MOTION;
        // The mask keeps three flags: with the look on, the two free-control ones must be set and
        // demo control clear; with it off, just the reverse.
        EXPECT_EQ(Model(chara)->GetFlags() & (free | TAcrModel::FLAG_DEMO_CONTROL),
                  look ? free : uint8_t(TAcrModel::FLAG_DEMO_CONTROL));
        EXPECT_EQ(chara->GetEntity()->IsAlternateLook(), look);
        EXPECT_EQ(Model(chara)->GetFlags() & 0x80, 0) << "bit 7 means nothing";
    }
    // A lone non-player in free control refreshes its mesh at the throttled rate.
    CHash pad("ATN_PAD");
    actor->SendAction(&pad, false, false, 1.0f, true);
    EXPECT_NE(model->GetMesh()->GetFlags() & CAtMesh::FLAG_THROTTLED, 0);
    // One that hangs under another actor keeps the full rate; a scripted phase too.
    TActor* holder = Make(ENTITY_ENEMY);
    TActor* hanging = Make(ENTITY_PARTS);
    CHash tip("Tip");
    // The connection is made before the phase is sent, since the phase decides about throttling
    // from whether the actor hangs under another.
    ASSERT_TRUE(holder->Connect(hanging, &tip, 0));
    hanging->SendAction(&pad, false, false, 1.0f, true);
    EXPECT_EQ(Model(hanging)->GetMesh()->GetFlags() & CAtMesh::FLAG_THROTTLED, 0);
    CHash anim("ATN_ANIM");
    // Entering the scripted phase takes the throttle off again, so a mesh in a scene is refreshed
    // at the full rate.
    actor->SendAction(&anim, false, false, 1.0f, true);
    EXPECT_EQ(model->GetMesh()->GetFlags() & CAtMesh::FLAG_THROTTLED, 0);

    // Bit 5 starts set: the first enable posts nothing, the first disable posts.
    EXPECT_EQ(actor->GetQueuedCount(), 0);
    model->EnableDemoBerserk();
    EXPECT_EQ(actor->GetQueuedCount(), 0);
    // Bit 5 remembers the last state posted. It is set here, so the disable posts one action and
    // clears it; the second disable finds it clear and posts nothing.
    model->DisableDemoBerserk();
    EXPECT_EQ(actor->GetQueuedCount(), 1);
    model->DisableDemoBerserk();
    EXPECT_EQ(actor->GetQueuedCount(), 1);
    model->SetMotionUpdate(false);
    EXPECT_EQ(model->GetFlags() & TAcrModel::FLAG_MOTION_UPDATE, 0);
}

TEST_F(ModelComponent, TheCameraFadeTurnsDistanceIntoAlpha) {
    const VariableHandle hud("$hud");
    ASSERT_TRUE(hud.IsBound());
    // Game control needs the display variable on. It is a script variable that outlives the
    // actors, so it is set back to 0 at the end.
    hud.Set(1);
    struct Fade {
        float m_distance;
        bool m_inControl;
        float m_alpha;
    };
    // The alphas lie on straight pieces through 0 at 100, 0.15 at 200, 0.5 at 300 and 1 at 400.
    // Distance 250 is halfway between 0.15 and 0.5, so 0.325. Below 100 the first piece runs on
    // without a clamp, which gives -0.075 at 50. Outside game control alpha is 1 at 150 too.
    const Fade fades[] = {{150.0f, true, 0.075f}, {250.0f, true, 0.325f}, {350.0f, true, 0.75f},
                          {400.0f, true, 1.0f},   {900.0f, true, 1.0f},   {50.0f, true, -0.075f},
                          {150.0f, false, 1.0f}};
    for (const Fade& fade : fades) {
        TActor* actor = Make(ENTITY_ENEMY);
        TAcrModel* model = Model(actor);
        actor->GetEntity()->SetControlPhase(fade.m_inControl ? CONTROL_PAD : CONTROL_ANIM);
        // No gameplay camera: it stands at the origin.
        actor->SetPosition(fade.m_distance, 0.0f, 0.0f);
        actor->PushTransform();
        actor->UpdateTransform();
        model->Update();
        EXPECT_FLOAT_EQ(model->GetMaterialColour()[3], 1.0f) << "off until started";
        CHash start("ATN_CALC_CAM_ALPHA");
        EXPECT_TRUE(actor->SendAction(&start, false, false, 1.0f, true));
        // The period is a sixth of a second plus up to two frames, 10 to 12 frames at 60 a second.
        // It is checked as a range because its exact length is not fixed.
        EXPECT_GE(model->GetCameraFadePeriod(), 1.0f / 6.0f);
        EXPECT_LE(model->GetCameraFadePeriod(), 1.0f / 6.0f + 2.0f / 60.0f);
        // The first update after the start already computes the alpha; it does not wait for a
        // period to pass.
        model->Update();
        EXPECT_NEAR(model->GetMaterialColour()[3], fade.m_alpha, 1e-4f) << fade.m_distance;
    }
    hud.Set(0);
}

TEST_F(ModelComponent, AShakeDisplacesTheDrawnModelAndDiesAway) {
    TActor* actor = Make(ENTITY_MODEL);
    TAcrModel* model = Model(actor);
    model->GetAtModel()->SetVibration((const float[3]){10.0f, 0.0f, 0.0f});
    // Each step multiplies the shake by -0.9: 10 becomes -9, then 8.1, then -7.29, so the model
    // swings from side to side while the shake shrinks.
    const float expected[] = {-9.0f, 8.1f, -7.29f};
    for (float x : expected) {
        model->GetAtModel()->ApplyVibration();
        // Drawn displaced during the step, the position untouched.
        EXPECT_NEAR(model->GetAtModel()->GetVibration()[0], x, 1e-4f);
        // The shake goes through the display offset, which is set for drawing and cleared within
        // the same call. The position is left alone, so a shake cannot push the actor.
        EXPECT_EQ(Physics(actor)->GetPosition()[0], 0.0f);
        EXPECT_EQ(Physics(actor)->GetDisplayOffset()[0], 0.0f) << "cleared again";
    }
    // The square falls below 1e-5 once the shake is under about 0.0032, which from 10 takes some
    // 77 steps, so 200 is well past it. The value must then be exactly 0, not just small.
    for (int k = 0; k < 200; ++k) model->GetAtModel()->ApplyVibration();
    EXPECT_EQ(model->GetAtModel()->GetVibration()[0], 0.0f) << "stops once the square falls below 1e-5";
}

TEST_F(ModelComponent, ACharacterAnswersItsParamRowsWorldPlaceAndGameControl) {
    ASSERT_TRUE(m_asset->LoadActBin(&m_packages, m_slot, 0));
    TActor* actor = Make(ENTITY_ENEMY);
    auto* chara = static_cast<TAcrCoreChara*>(actor->GetEntity());
    // The first argument is a row type, with -1 for no type, and the second counts rows of that
    // type. Both at -1 give the record, -1 and 0 its first row, and 87 with 1 asks for a second
    // row of type 87, which is not there.
    const uint8_t* record = chara->FindParamRecord(-1, -1);
    ASSERT_NE(record, nullptr) << "the record itself";
    EXPECT_EQ(chara->FindParamRecord(-1, 0), AcnGetRecordRow(record, 0));
    const uint8_t* kind = chara->FindParamRecord(87, -1);
    ASSERT_NE(kind, nullptr) << "n below 0 counts as 0";
    EXPECT_EQ(AcnRowType(kind), 87);
    EXPECT_EQ(chara->FindParamRecord(87, 1), nullptr);
    EXPECT_EQ(chara->GetKindId(), 1);

    actor->SetPosition(12.0f, 34.0f, 56.0f);
    actor->PushTransform();
    float position[3] = {};
    ASSERT_TRUE(chara->GetWorldPosition(position));
    EXPECT_EQ(position[0], 12.0f) << "the push applied the dirty transform";
    actor->SetPosition(1.0f, 2.0f, 3.0f);
    // This pushes into the entity directly, past the actor's own PushTransform, so the world
    // matrix is not rebuilt. The two world queries must then still give the place from before: 12
    // and 34.
    actor->GetEntity()->PushTransform(actor->GetPosition(), actor->GetRotation(), actor->GetScale(),
                                      actor->GetBaseMatrix());
    ASSERT_TRUE(chara->GetWorldPosition(position));
    EXPECT_EQ(position[0], 12.0f) << "the last update, not the position";
    Matrix4 world;
    ASSERT_TRUE(chara->GetWorldMatrix(&world));
    EXPECT_EQ(world.getTranslation().getY(), 34.0f);

    const VariableHandle hud("$hud");
    // The display is switched on first, so that the refusal in the scripted phase comes from the
    // phase alone. Game control needs both a control phase and the display.
    hud.Set(1);
    chara->SetControlPhase(CONTROL_ANIM);
    EXPECT_FALSE(chara->IsInGameControl());
    chara->SetControlPhase(CONTROL_PAD);
    EXPECT_TRUE(chara->IsInGameControl());
    hud.Set(0);
    EXPECT_FALSE(chara->IsInGameControl()) << "not while the display is off";
}

TEST_F(ModelComponent, APhysicsPartMakesItsRigidBodyInTheAssetsCluster) {
    TActor* actor = Make(ENTITY_PHYSICS);
    TAcrModel* model = Model(actor);
    Zodiv::PPhysics::PPhysicsRigidBody* body = nullptr;
    // Returns whether the model has a rigid body and hands it out through the pointer. The model
    // keeps it, so nothing is deleted here.
    ASSERT_TRUE(model->GetRigidBody(&body));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->m_collisionGroup, 14);
    EXPECT_EQ(body->m_gameAttributes, 0x10000000u) << "lostparts";
    EXPECT_NE(body->m_model, nullptr) << "in a physics model of its own";
    EXPECT_TRUE(model->IsPlaced());
    // Clears the placed mark and nothing more here; the body is put at the actor's place by the
    // model's next Update.
    model->ResetMotionState();
    EXPECT_FALSE(model->IsPlaced()) << "placed again by its next update";
    TActor* cast = Make(ENTITY_CAST);
    // A cast model has no such body, so both questions are answered with false.
    EXPECT_FALSE(Model(cast)->GetRigidBody(&body));
    EXPECT_FALSE(Model(cast)->IsPlaced());
}

// The physics back end running for one test, stopped with it.
struct PartsPhysicsBackEnd {
    // The back end is a single shared instance, so its state would carry over to later tests.
    // EXPECT is used because gtest's ASSERT macros return from the function, which a constructor
    // does not allow.
    PartsPhysicsBackEnd() {
        Zodiv::PPhysics::PPhysicsInterface* backEnd = Zodiv::PPhysics::PPhysicsInterface::GetInstance();
        Zodiv::PPhysics::PPhysicsInterfaceParameters parameters;
        parameters.m_asyncQueryCapacity = 64;
        backEnd->m_asyncQueryCapacity = parameters.m_asyncQueryCapacity;
        backEnd->m_scriptScheduler = nullptr;
        EXPECT_EQ(backEnd->start(parameters), Zodiv::PE_NOERR);
        backEnd->m_initialized = 1;
    }
    // Runs also when an assertion leaves the test early. The flag and the capacity are set by hand
    // after the stop, so the next user finds the instance not initialized.
    ~PartsPhysicsBackEnd() {
        Zodiv::PPhysics::PPhysicsInterface* backEnd = Zodiv::PPhysics::PPhysicsInterface::GetInstance();
        EXPECT_EQ(backEnd->stop(), Zodiv::PE_NOERR);
        backEnd->m_initialized = 0;
        backEnd->m_asyncQueryCapacity = 16;
    }
};

TEST_F(ModelComponent, APhysicsPartEntersThePhysicsWorldWhereItStandsAndThenFollowsItsBody) {
    using namespace Zodiv::PPhysics;
    // Declared before the game world, so it is stopped after that world has been destroyed.
    PartsPhysicsBackEnd backEnd;
    auto game = std::make_unique<CGameWorld>();
    // The asset's body: a dynamic box of 10 in its cluster.
    PPhysicsBox* box = vor::zodiv::MakeInCluster<PPhysicsBox>(m_model);
    PPhysicsMaterial* material = vor::zodiv::MakeInCluster<PPhysicsMaterial>(m_model);
    PPhysicsRigidBody* source = vor::zodiv::MakeInCluster<PPhysicsRigidBody>(m_model);
    ASSERT_TRUE(box != nullptr && material != nullptr && source != nullptr);
    box->m_halfExtents = Vector3(10.0f);
    source->m_shapes.append(box);
    source->m_material = material;
    source->m_rigidBodyType = PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_DYNAMIC;
    source->m_mass = 1.0f;

    TActor* actor = Make(ENTITY_PHYSICS);
    TAcrModel* model = Model(actor);
    PPhysicsRigidBody* body = nullptr;
    ASSERT_TRUE(model->GetRigidBody(&body));
    ASSERT_NE(body, source) << "a body of its own";
    ASSERT_EQ(body->m_shapes.getCount(), 1u) << "with the asset body's shape";
    EXPECT_EQ(body->m_rigidBodyType, PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_DYNAMIC);
    EXPECT_EQ(body->getBulletBody(), nullptr) << "not in the world before its first update";

    // Placed where the actor stands by its next update.
    actor->SetPosition(120.0f, 400.0f, -60.0f);
    actor->SetRotationY(0.5f);
    actor->PushTransform();
    // The build leaves the model marked as placed, so the mark is cleared to make the next Update
    // put the body where the actor now stands.
    model->ResetMotionState();
    ASSERT_FALSE(model->IsPlaced());
    model->Update();
    EXPECT_TRUE(model->IsPlaced());
    ASSERT_NE(body->getBulletBody(), nullptr) << "in the physics world now";
    // The body's physics model heads the world's model list, which shows that entering the world
    // is done by model and not by single body.
    EXPECT_EQ(game->m_physicsWorld.m_models, body->m_model);
    // The simulation writes the body's place into a matrix owned by the parts model, and the
    // model's Update reads it from there. The model must therefore outlive the body's time in the
    // world.
    ASSERT_EQ(body->m_targetWorldMatrix, &static_cast<TPartsModel*>(model)->GetBodyTransform());
    const Vector3 start = body->m_targetWorldMatrix->getMatrix().getTranslation();
    EXPECT_LT(length(start - Vector3(120.0f, 400.0f, -60.0f)), 1e-3f);

    // Each frame the world steps the body and the model is drawn where it is.
    PPhysicsWorld& world = game->m_physicsWorld;
    float previous = 400.0f;
    for (int frame = 1; frame <= 20; ++frame) {
        // The order counts: the world steps, the step is settled, and then Update copies the
        // body's matrix to the drawn one. An Update before the settling could draw an older place.
        physicstest::Frame(world);
        physicstest::Settle(world);
        model->Update();
        const Vector3 drawn = Physics(actor)->GetWorldMatrix().getTranslation();
        const Vector3 simulated = body->m_targetWorldMatrix->getMatrix().getTranslation();
        EXPECT_LT(length(drawn - simulated), 1e-3f) << frame;
        // Not rising is enough for a single frame, as the first may show no visible drop; the
        // strict check follows after the loop.
        EXPECT_LE(drawn.getY(), previous) << frame;
        previous = drawn.getY();
    }
    EXPECT_LT(previous, 400.0f) << "it falls";
    EXPECT_NEAR(Physics(actor)->GetWorldMatrix().getTranslation().getX(), 120.0f, 1e-2f) << "straight down";
    // A second placement puts it back where the actor stands, and it falls from there.
    model->ResetMotionState();
    model->Update();
    EXPECT_NEAR(Physics(actor)->GetWorldMatrix().getTranslation().getY(), 400.0f, 1e-3f);
    physicstest::Frame(world);
    physicstest::Settle(world);
    model->Update();
    const float again = Physics(actor)->GetWorldMatrix().getTranslation().getY();
    EXPECT_LT(again, 400.0f);
    // One frame of falling from 400 has to leave the body higher than the twenty frames did, so it
    // started again from the actor's place and not from where it had got to.
    EXPECT_GT(again, previous);

    // The body leaves the world first, then the actors are deleted, then the game world; the back
    // end stops last, at the end of the scope.
    model->RemoveBody();
    EXPECT_EQ(world.m_models, nullptr) << "out of the world";
    m_actors.clear();
    game.reset();
}

// Lip-sync data: 8 bytes not read, the offsets of the count and of the entries.
std::vector<uint8_t> ModelLipData(const std::vector<std::pair<float, char>>& entries) {
    std::vector<uint8_t> out(16, 0);
    // Copies with memcpy, since the byte buffer is not a uint32_t array; the value is stored in
    // the machine's own byte order.
    auto put32 = [&out](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
    put32(8, 16);
    put32(12, 20);
    out.resize(20 + 8 * entries.size(), 0);
    put32(16, uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        std::memcpy(out.data() + 20 + 8 * i, &entries[i].first, 4);
        out[20 + 8 * i + 4] = uint8_t(entries[i].second);
    }
    return out;
}

TEST_F(ModelComponent, LipSyncShapesTheMouthFromItsLettersAndRefusesBrokenData) {
    TActor* actor = Make(ENTITY_ENEMY);
    TAcrModel* model = Model(actor);
    EXPECT_EQ(model->GetLipSync(), nullptr) << "made on first use";
    // Setting a face creates the lip-sync object, which is why it is fetched again below.
    EXPECT_TRUE(model->SetFacial("HAPPY", "SHOUT"));
    TAcrLipSync* lip = model->GetLipSync();
    ASSERT_NE(lip, nullptr);
    EXPECT_EQ(lip->GetEyeExpression(), 1);
    EXPECT_EQ(lip->GetMouthExpression(), 7);
    // The name that switches a face off and an unknown name both give -1, so a lookup result
    // cannot tell the two apart.
    EXPECT_EQ(TAcrLipSync::LookUpExpression("FAICAL_OFF"), -1);
    EXPECT_EQ(TAcrLipSync::LookUpExpression("NOT_A_FACE"), -1);
    EXPECT_FLOAT_EQ(lip->GetBlinkTimer(), 300.0f);

    const std::vector<uint8_t> data = ModelLipData({{10.0f, 'a'}});
    ASSERT_TRUE(model->StartLipSync(data.data(), uint32_t(data.size())));
    EXPECT_TRUE(lip->IsPlaying());
    // Time advances by 1 per update and an entry takes effect once time is beyond its mark. After
    // ten updates time is 10 and the mouth is still closed; the eleventh passes it.
    for (int frame = 0; frame < 10; ++frame) {
        lip->Update();
        EXPECT_EQ(lip->GetMouthShape(), 0) << "closed up to time 10";
    }
    lip->Update();
    EXPECT_EQ(lip->GetMouthShape(), 2) << "'a' once past time 10";
    EXPECT_FALSE(lip->IsPlaying()) << "every entry passed";

    // Offsets or a count outside the data are refused before anything is read.
    std::vector<uint8_t> truncated = data;
    // The count still says one entry, which needs 20 + 8 = 28 bytes, and 24 are left. The refusal
    // comes from the count and not from an offset.
    truncated.resize(24);
    EXPECT_FALSE(model->StartLipSync(truncated.data(), uint32_t(truncated.size())));
    EXPECT_FALSE(lip->IsPlaying());
    std::vector<uint8_t> wild = data;
    // An offset far beyond the 28 bytes, close to the largest signed 32-bit value, so that a
    // bounds check is tried with a large number as well.
    const uint32_t far = 0x7FFFFFF0u;
    std::memcpy(wild.data() + 8, &far, 4);
    EXPECT_FALSE(model->StartLipSync(wild.data(), uint32_t(wild.size())));
    // Twelve bytes end before the second offset, so the size must be checked before the offsets
    // themselves are read.
    EXPECT_FALSE(model->StartLipSync(data.data(), 12));
    EXPECT_FALSE(model->StartLipSync(nullptr, 0));
    // Switching off is a valid request and returns true, although its lookup gives -1 just as an
    // unknown name does.
    EXPECT_TRUE(model->SetFacial("FAICAL_OFF", "FAICAL_OFF"));
    EXPECT_EQ(lip->GetEyeExpression(), -1);
}

}  // namespace
