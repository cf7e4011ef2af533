// Severed pieces of the sample severing enemy on a floor: the piece actor
// made through the actor manager from the kind's set, its body pushed once
// (as soon as the physics is up, at the latest on the third update), its
// blood, landing and life, and its end with fire, or without for a shield.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "../../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "../../collision/CollisionTestSupport.h"
#include "../../effect/handles/ResidentEffects.h"
#include "ActorAsset.h"
#include "ActorPackageWriter.h"
#include "BisManager.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "ClusterFixture.h"
#include "EffectKitWriter.h"
#include "EnemyLostParts.h"
#include "LostPartsSet.h"
#include "OptionSettings.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "win32/Win32Crt.h"

namespace {

namespace pieceskit = platform::effectkit;
using Vectormath::Aos::Vector3;

// The tasks and the effects both advance by this step, one sixtieth of a second, so a length in
// frames below is a count of Frame calls.
constexpr float kPieceFrame = 1.0f / 60.0f;
constexpr int32_t kArmPiece = 0;
constexpr int32_t kShieldPiece = TEnemyLostParts::PIECE_SHIELD;

pieceskit::EffectDescription PieceEffect(const char* name, int32_t emit, int32_t life) {
    pieceskit::EffectDescription effect;
    effect.name = name;
    pieceskit::NodeDescription node;
    node.emitFrames = emit;
    node.particleFrames = life;
    effect.nodes = {node};
    return effect;
}

// Window, renderer and effect files last for the suite; packages, actor manager, kind and floor
// are made again for each test. The root task owns the manager and the owner, so the raw pointers
// to them are borrowed and end with it.
class SeveredPieces : public collisiontest::CollisionTest {
protected:
    static void SetUpTestSuite() {
        collisiontest::CollisionTest::SetUpTestSuite();
        s_description.m_window = renderingtest::OpenTestWindow("SeveredPieces", 64, 36);
        ASSERT_EQ(Zodiv::PRendering::PRenderInterface::GetInstance().initializeFromWindow(&s_description),
                  Zodiv::PE_NOERR);
        s_dir = new testsupport::TempDir;
        // Emission of 600 frames is far longer than the 30 a piece bleeds. Blood that is gone
        // after about 30 frames was therefore stopped by the piece and did not run out by itself.
        ASSERT_NO_FATAL_FAILURE(handlestest::PublishResidentEffects(
            s_dir->path(), {PieceEffect("blood_parts00_red", 600, 30), PieceEffect("enemy_dead_fire", 600, 30)}));
    }
    static void TearDownTestSuite() {
        FnameTable::Free();
        delete s_dir;
        Zodiv::PRendering::PRenderInterface::GetInstance().terminate();
        platform::win32::testing::ResetWindows();
    }

    void SetUp() override {
        collisiontest::CollisionTest::SetUp();
        SetOptionBloodColor(0);
        platform::win32::srand(7);
        ASSERT_NO_FATAL_FAILURE(handlestest::LoadResidentEffects());
        ASSERT_NO_FATAL_FAILURE(LoadStage({{kzrtools::StageFloor(-2000, -2000, 2000, 2000, 0),
                                            COLL_ATTR_GROUND | collisiontest::kEveryone}}));
        // Pieces fall as the game's characters do: 2572.5 t^2.
        world().setGravity(Vector3(0.0f, -5145.0f, 0.0f));
        testsupport::StartClusterLoading();
        ASSERT_EQ(m_packages.Resize(2), Zodiv::PE_NOERR);
        m_image = WriteActorPackage(MakeSampleSeveringEnemy(), false);
        CCatAsset* slot = m_packages.AcquireAsset("severing");
        ASSERT_EQ(CatContainer::Open(m_image.data(), m_image.size(), "severing"), Zodiv::PE_NOERR);
        ASSERT_EQ(CCatAssetManager::RegisterCat(slot, m_image.data(), "severing"), Zodiv::PE_NOERR);
        ASSERT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
        const int32_t index = m_packages.FindAsset("severing");
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        m_owner = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
        m_kind = m_manager->EntryAssetFromPackage(CHash("severing"), &m_packages, index, 3);
        ASSERT_NE(m_kind, nullptr);
        m_kind->LoadLostParts(&m_packages, index);
        ASSERT_GE(m_kind->GetLostParts()->GetListPosition(kArmPiece), 0);
    }
    void TearDown() override {
        // The tree goes before the effect manager, because a piece task deleted with its parent
        // still kills its blood and starts its fire, and needs the manager for both.
        delete m_root;
        m_root = nullptr;
        CBisManager::Destroy();
        collisiontest::CollisionTest::TearDown();
    }

    // A piece of the set with its task under the owner, as the enemy adds it.
    TEnemyLostParts* Throw(int32_t index, float height, bool shortLife, const Vector3& impulse) {
        const float at[3] = {0.0f, height, 0.0f};
        // The shield has no model of its own in the sample: it flies as the arm.
        TActor* piece = m_kind->GetLostParts()->CPieceSet::Spawn(
            m_kind->GetLostParts()->GetListPosition(index == kShieldPiece ? kArmPiece : index), at, 1.0f);
        EXPECT_NE(piece, nullptr);
        // The task gets the caller's index although a shield's actor was spawned from the arm's
        // entry. What differs between arm and shield in these tests thus comes from the task and
        // not from the actor.
        auto* task = new TEnemyLostParts(piece, at, index, shortLife, nullptr);
        const float push[3] = {impulse.getX(), impulse.getY(), impulse.getZ()};
        task->SetImpulse(push);
        m_owner->AddChild(task, 1);
        return task;
    }
    // The tree's frame, the effects' step, then the simulation step.
    void Frame() {
        m_root->RunRoot(kPieceFrame);
        CBisManager::SetTimeStep(kPieceFrame, kPieceFrame);
        CBisManager::Update(kPieceFrame);
        CBisManager::Draw(nullptr);
        Step();
    }
    // Gives null for an entity without a TPartsModel, for a model that hands out no rigid body,
    // and while the body has no Bullet object because the model has not placed it.
    static btRigidBody* BulletOf(TActor* piece) {
        Zodiv::PPhysics::PPhysicsRigidBody* body = nullptr;
        auto* model = dynamic_cast<TPartsModel*>(piece->GetEntity()->GetModel());
        if (model == nullptr || !model->GetRigidBody(&body)) return nullptr;
        return body->getBulletBody();
    }
    // Whether the piece's body takes part in the simulation now.
    static bool InWorld(TActor* piece) {
        // A body taken out of the world can still exist, so a non-null pointer is not enough.
        const btRigidBody* body = BulletOf(piece);
        return body != nullptr && body->isInWorld();
    }
    // All pieces share the name lostParts, so this walks them by number until FindActor gives
    // null. It compares addresses and does not read through the argument, so it can be asked about
    // an actor that has already been deleted.
    bool IsLivePiece(TActor* piece) const {
        for (int32_t n = 0;; ++n) {
            TActor* actor = m_manager->FindActor(CHash("lostParts"), n);
            if (actor == nullptr) return false;
            if (actor == piece) return true;
        }
    }
    static int32_t LiveEffects() { return CBisManager::GetInstance()->GetInstanceCount(); }

    static inline Zodiv::PRendering::PRenderWindowDescription s_description;
    static inline testsupport::TempDir* s_dir = nullptr;
    CCatAssetManager m_packages;
    std::vector<uint8_t> m_image;
    testsupport::EventRecorder* m_root = nullptr;
    testsupport::EventRecorder* m_owner = nullptr;
    TAcrManager* m_manager = nullptr;
    CAcrAsset* m_kind = nullptr;
};

TEST_F(SeveredPieces, APieceIsAPhysicsActorOfItsSetsAssetShownWhereItIsThrownAtTheRecordsScale) {
    const float at[3] = {30.0f, 200.0f, -40.0f};
    CLostPartsSet* set = m_kind->GetLostParts();
    // This Spawn takes a piece's index; the base CPieceSet::Spawn takes a position in the set's
    // list. That is why Throw goes through GetListPosition first.
    TActor* piece = set->Spawn(kArmPiece, at, 1.25f);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->GetNameHash(), static_cast<NameHash>(CHash("lostParts").m_hash));
    EXPECT_EQ(piece->GetAsset(), set->GetAsset(set->GetListPosition(kArmPiece)));
    EXPECT_EQ(piece->GetPosition()[1], 200.0f);
    EXPECT_EQ(piece->GetScale()[0], 1.25f);
    auto* model = dynamic_cast<TPartsModel*>(piece->GetEntity()->GetModel());
    ASSERT_NE(model, nullptr) << "a physics entity";
    EXPECT_TRUE(piece->IsShown());
    Zodiv::PPhysics::PPhysicsRigidBody* body = nullptr;
    ASSERT_TRUE(model->GetRigidBody(&body));
    EXPECT_EQ(body->m_shapes.getCount(), 1u) << "the kind's collision box";
    EXPECT_FALSE(model->IsPlaced()) << "shown: its body is placed by the next update";
    EXPECT_EQ(set->Spawn(kShieldPiece, at, 1.0f), nullptr) << "no shield model in the sample";
    EXPECT_EQ(set->CPieceSet::Spawn(set->GetCount(), at, 1.0f), nullptr) << "past the list";
    Frame();  // the model's first step only starts it
    Frame();
    EXPECT_TRUE(model->IsPlaced());
    ASSERT_NE(BulletOf(piece), nullptr) << "its body from the kind's collision, in the world";
    // With an inverse mass of 1 an impulse equals the change of speed: 600 along x gives 600 units
    // a second in the next test.
    EXPECT_EQ(BulletOf(piece)->getInvMass(), 1.0f);
}

TEST_F(SeveredPieces, TheImpulseComesOnceOnTheFirstUpdateWithThePhysicsUp) {
    TEnemyLostParts* task = Throw(kArmPiece, 300.0f, false, Vector3(600.0f, 0.0f, 0.0f));
    TActor* piece = task->GetPiece();
    Frame();  // init, of the piece's model too
    EXPECT_EQ(task->GetPieceState(), TEnemyLostParts::PIECE_FLYING);
    EXPECT_EQ(BulletOf(piece), nullptr) << "not in the world yet";
    Frame();  // the model places the body, then the first update pushes it
    // PIECE_LYING means that the push is done, not that the piece rests: here it is still close to
    // 300 units up. HasLanded tells of the landing.
    EXPECT_EQ(task->GetPieceState(), TEnemyLostParts::PIECE_LYING);
    const float pushed = BulletOf(piece)->getLinearVelocity().getX();
    // Impulse x inverse mass 1, less the damping of the step after it.
    EXPECT_GT(pushed, 560.0f);
    EXPECT_LE(pushed, 600.0f + 1e-2f);
    EXPECT_GT(BulletOf(piece)->getAngularVelocity().length(), 0.0f) << "and a random spin";
    for (int32_t i = 0; i < 5; ++i) Frame();
    EXPECT_LE(BulletOf(piece)->getLinearVelocity().getX(), pushed + 1e-3f) << "never pushed again";
    EXPECT_GT(task->GetPosition()[0], 20.0f) << "it flew";
}

TEST_F(SeveredPieces, WithThePhysicsNotUpThePushComesOnTheThirdUpdate) {
    TEnemyLostParts* task = Throw(kArmPiece, 300.0f, false, Vector3(0.0f, 0.0f, 400.0f));
    // A hidden piece's model does not run: its body is never placed.
    TActor* piece = task->GetPiece();
    const CHash hide("ATN_HIDE");
    ASSERT_TRUE(piece->SendAction(&hide, false, true, 1.0f, true));
    Frame();  // init
    // Init is no update, so the push falls in the fourth frame: one for init, two that wait, one
    // that gives up waiting.
    for (int32_t update = 1; update <= 2; ++update) {
        Frame();
        EXPECT_EQ(task->GetPieceState(), TEnemyLostParts::PIECE_FLYING) << update;
    }
    Frame();
    EXPECT_EQ(task->GetPieceState(), TEnemyLostParts::PIECE_LYING) << "the third update pushes what it has";
    // The state moves on although there was no body to push, so PIECE_LYING does not promise one.
    EXPECT_EQ(BulletOf(piece), nullptr);
}

TEST_F(SeveredPieces, AShortLifePieceBurnsAwayAfterThirtyFramesWhateverItsFlight) {
    // Thrown up at 800 units a second under a gravity of 5145, the piece from 40 comes down after
    // about 21 frames and the one from 2000 after about 63. A life of 30 frames ends between the
    // two: one piece has landed, the other is still in the air.
    for (float height : {40.0f, 2000.0f}) {
        SCOPED_TRACE(height);
        // Both passes share the owner, and the loop below stops on the first event, so one left
        // from the last pass would end it before a frame ran.
        m_owner->m_events.clear();
        TEnemyLostParts* task = Throw(kArmPiece, height, true, Vector3(0.0f, 800.0f, 0.0f));
        TActor* piece = task->GetPiece();
        EXPECT_EQ(task->GetLife(), 30.0f);
        int32_t frames = 0;
        const int32_t effects = LiveEffects();
        while (m_owner->m_events.empty() && frames < 100) {
            Frame();
            ++frames;
        }
        ASSERT_EQ(m_owner->m_events.size(), 1u);
        EXPECT_EQ(m_owner->m_events[0], 0) << "event 0 to the enemy";
        // One frame for init and thirty for the life make 31; the upper bound allows two more.
        EXPECT_GE(frames, 31);
        EXPECT_LE(frames, 33);
        EXPECT_GE(LiveEffects(), effects) << "fire where it lay";
        Frame();
        Frame();
        EXPECT_FALSE(IsLivePiece(piece)) << "the piece actor disappeared";
    }
}

TEST_F(SeveredPieces, AShieldNeitherBleedsNorBurnsItSimplyGoes) {
    struct Case {
        int32_t m_index;
        bool m_bleeds;
    };
    for (const Case& c : {Case{kArmPiece, true}, Case{kShieldPiece, false}}) {
        SCOPED_TRACE(c.m_index);
        m_owner->m_events.clear();
        const int32_t before = LiveEffects();
        // A long life: the blood is gone well before the end.
        TEnemyLostParts* task = Throw(c.m_index, 25.0f, false, Vector3(0.0f, 0.0f, 0.0f));
        TActor* piece = task->GetPiece();
        Frame();
        EXPECT_EQ(task->GetBloodEffect() != 0, c.m_bleeds);
        EXPECT_EQ(LiveEffects() - before, c.m_bleeds ? 1 : 0);
        // The blood runs 30 frames, then the piece lies until its end.
        while (m_owner->m_events.empty()) {
            // Sampled again before each frame, so the difference at the end covers the last frame
            // alone. The blood has stopped long before, and the one new instance is the fire.
            const int32_t live = LiveEffects();
            Frame();
            if (!m_owner->m_events.empty()) {
                EXPECT_EQ(LiveEffects() - live, c.m_bleeds ? 1 : 0) << "the fire";
            }
        }
        Frame();
        Frame();
        EXPECT_FALSE(IsLivePiece(piece));
    }
}

TEST_F(SeveredPieces, ALandingBleedsAgainOnlyOnceTheFirstBloodIsGone) {
    // Low: lands while its first blood runs, which stays the only one.
    TEnemyLostParts* low = Throw(kArmPiece, 60.0f, false, Vector3(0.0f, 0.0f, 0.0f));
    Frame();
    const int64_t first = low->GetBloodEffect();
    ASSERT_NE(first, 0);
    int32_t frames = 0;
    // Falling 60 units takes about 0.15 seconds, some 9 frames. The limit of 25 stays under the 30
    // frames of blood, so a landing found here falls within the first blood.
    while (!low->HasLanded() && frames < 25) {
        Frame();
        ++frames;
    }
    ASSERT_TRUE(low->HasLanded());
    EXPECT_EQ(low->GetBloodEffect(), first);

    // High: the first blood was killed in the air; the landing starts a new one.
    TEnemyLostParts* high = Throw(kArmPiece, 3000.0f, false, Vector3(0.0f, 0.0f, 0.0f));
    Frame();
    const int64_t airborne = high->GetBloodEffect();
    ASSERT_NE(airborne, 0);
    frames = 0;
    // A fall of 3000 units takes about 1.08 seconds or 65 frames, more than twice the blood's 30,
    // so the blood ends in the air.
    while (!high->HasLanded() && frames < 300) {
        Frame();
        ++frames;
        if (frames == 32) {
            EXPECT_EQ(high->GetBloodEffect(), 0) << "killed after its 30 frames";
        }
    }
    ASSERT_TRUE(high->HasLanded());
    // Without this a fast fall would leave the loop before frame 32 and skip the check inside it
    // unnoticed.
    ASSERT_GT(frames, 32) << high->GetPosition()[1];
    EXPECT_NE(high->GetBloodEffect(), 0);
    EXPECT_NE(high->GetBloodEffect(), airborne);
    EXPECT_LT(high->GetPosition()[1], 100.0f) << "on the floor";
}

TEST_F(SeveredPieces, APieceWhoseEnemyGoesFirstStillBurnsAwayAndStopsItsBlood) {
    TEnemyLostParts* task = Throw(kArmPiece, 60.0f, false, Vector3(0.0f, 0.0f, 0.0f));
    TActor* piece = task->GetPiece();
    Frame();
    const int64_t blood = task->GetBloodEffect();
    ASSERT_NE(blood, 0);
    ASSERT_EQ(CBisManager::GetInstance()->FindInstance(blood)->m_state, 1);
    const int32_t live = LiveEffects();
    // The owner goes with its tasks.
    m_owner->Unlink();
    // Deleting the owner deletes the piece task under it, and the task does its ending on the
    // spot: no frame runs before the next checks. Unlinked first, the owner is no longer the
    // root's to delete in TearDown.
    delete m_owner;
    m_owner = nullptr;
    const CBisInstance* after = CBisManager::GetInstance()->FindInstance(blood);
    EXPECT_TRUE(after == nullptr || after->m_state != 1) << "its blood killed";
    // The killed blood still counts until the effects step, so the fire makes one more and not an
    // even exchange.
    EXPECT_EQ(LiveEffects(), live + 1) << "the fire started";
    Frame();
    Frame();
    EXPECT_FALSE(IsLivePiece(piece));
}

TEST_F(SeveredPieces, AnActorOnItsWayOutTakesItsBodyAndItsPiecesBodiesOutOfTheWorldAtOnce) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "Destroy" : "Kill");
        // An enemy of the kind with a piece cut off it, as its state adds one,
        // and a piece lying on its own.
        TActor* enemy = m_manager->EntryActor(CHash("cutter"), CHash("severing"), 1, -1);
        ASSERT_NE(enemy, nullptr);
        ASSERT_NE(enemy->GetEntity(), nullptr);
        const float at[3] = {0.0f, 40.0f, 0.0f};
        TActor* cut = m_kind->GetLostParts()->Spawn(kArmPiece, at, 1.0f);
        ASSERT_NE(cut, nullptr);
        // This task hangs under the enemy's entity and goes with it, while the lone piece hangs
        // under m_owner and needs its own Kill.
        auto* task = new TEnemyLostParts(cut, at, kArmPiece, false, enemy->GetEntity());
        enemy->GetEntity()->AddChild(task, 1);
        TActor* lone = Throw(kArmPiece, 40.0f, false, Vector3(0.0f, 0.0f, 0.0f))->GetPiece();
        Frame();
        Frame();
        ASSERT_TRUE(InWorld(cut));
        ASSERT_TRUE(InWorld(lone));

        // No frame runs between this call and the check: the body must leave the world inside Kill
        // or Destroy, not when the actor is finally deleted.
        destroy ? enemy->Destroy() : enemy->Kill();
        EXPECT_FALSE(InWorld(cut)) << "the enemy's severed piece is no longer struck or pushed";
        lone->Kill();
        EXPECT_FALSE(InWorld(lone)) << "nor is a piece on its way out";
        for (int32_t i = 0; i < 4; ++i) Frame();
        EXPECT_FALSE(IsLivePiece(cut));
        EXPECT_FALSE(IsLivePiece(lone));
        EXPECT_EQ(m_manager->CountActors(CHash("cutter")), 0);
    }
}

TEST_F(SeveredPieces, APieceWhoseKindIsReleasedIsForgottenAndItsTaskStillEnds) {
    TEnemyLostParts* task = Throw(kArmPiece, 60.0f, true, Vector3(0.0f, 0.0f, 0.0f));
    TActor* piece = task->GetPiece();
    Frame();
    // The stage lets the kind go: its pieces' assets, and their actors, go with it.
    m_manager->ReleaseAsset(m_kind->GetNameHash());
    // The pointer is dangling after the release, so it is cleared. The piece actor went in the
    // same call, as no frame runs before the check.
    m_kind = nullptr;
    EXPECT_FALSE(IsLivePiece(piece));
    int32_t frames = 0;
    // The task has run one frame already, so its 30 frames of life fit within 40 with room to
    // spare. It counts them without its piece.
    while (m_owner->m_events.empty() && frames < 40) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(m_owner->m_events, (std::vector<vor::TaskEventCode>{0})) << "it ends at its life all the same";
}

}  // namespace
