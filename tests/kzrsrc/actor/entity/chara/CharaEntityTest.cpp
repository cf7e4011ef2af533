// The character entity: its random picker, kind queries, jump arcs, angles,
// warps of the party, the proxy actor, strategy switch, lock-on points and
// the line of sight through the stage's surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../collision/CollisionTestSupport.h"
#include "AcnManager.h"
#include "ActBinWriter.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "GameControl.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "win32/Win32Crt.h"

namespace {

constexpr float kCharaPi = 3.14159265f;

// An asset whose Param row gives radius 40, height 170, hit group 1 and
// the kind id; further chunks as given.
struct CharaAsset {
    // A negative kind returns before any action data is set, and the kind query test relies on
    // this to read kind id 0 from an asset without data. For other kinds the Param chunk goes in
    // ahead of the extra chunks, and extra is taken by value so that the insert touches only this
    // copy.
    explicit CharaAsset(int32_t kind, std::vector<ActBinChunk> extra = {}) : m_name("chara_asset") {
        CAssetEntryParam param;
        param.m_name = &m_name;
        // The parameter carries the address of m_name, so m_name is declared before m_asset: it is
        // built earlier and destroyed later than the asset made with it. Holding each CharaAsset
        // by unique_ptr also keeps that address fixed when the cast's vector grows.
        m_asset = std::make_unique<CAcrAsset>(param);
        if (kind < 0) return;
        extra.insert(extra.begin(), MakeActBinParam(40, 170, 1, kind, -1));
        const std::vector<uint8_t> bytes = WriteActBin(extra);
        EXPECT_TRUE(m_asset->SetActionData(bytes.data(), static_cast<int32_t>(bytes.size())));
    }
    CHash m_name;
    std::unique_ptr<CAcrAsset> m_asset;
};

// Actors by entity type code over their assets, deleted before the assets.
class CharaCast {
public:
    // Each actor was built with a raw pointer to an asset, so the actors must go first. Clearing
    // them by hand keeps that order even if someone swaps the two member declarations below.
    ~CharaCast() {
        m_actors.clear();
        m_assets.clear();
    }
    // The cast keeps ownership, so the returned pointer is good only while the cast lives. The
    // static_cast is unchecked: the type code must be one whose entity is a character, as with the
    // player, enemy and sub codes used here. Each call makes its own asset, so two characters of
    // one kind share no action data.
    TAcrCoreChara* Make(int32_t code, int32_t kind, std::vector<ActBinChunk> extra = {}) {
        m_assets.push_back(std::make_unique<CharaAsset>(kind, std::move(extra)));
        static const CHash kName("chara_actor");
        CActorEntryParam param;
        param.m_asset = m_assets.back()->m_asset.get();
        param.m_typeCode = code;
        param.m_typeFromData = 0;
        m_actors.push_back(std::make_unique<TActor>());
        m_actors.back()->Build(kName, param);
        return static_cast<TAcrCoreChara*>(m_actors.back()->GetEntity());
    }
    // Placed and its world matrix brought up to date.
    static void Place(TAcrEntity* e, float x, float y, float z, float yaw = 0.0f) {
        e->GetPhysics()->SetPosition(x, y, z);
        // Pitch and roll are written as 0 and the yaw defaults to 0, so placing a character again
        // without a yaw also undoes an earlier turn.
        e->GetPhysics()->SetRotation(0.0f, yaw, 0.0f);
        e->ApplyTransform();
    }

private:
    std::vector<std::unique_ptr<CharaAsset>> m_assets;
    std::vector<std::unique_ptr<TActor>> m_actors;
};

// With one choice there is nothing else to pick, so 0 must repeat. With two, never repeating
// forces strict alternation: if the first pick is 1, the next ones are 0, 1, 0, which is (first +
// i) % 2. With seven, only the range and the difference from the previous pick can be checked.
TEST(CharaEntity, TheRandomPickerNeverRepeatsItsLastPick) {
    CharaCast cast;
    TAcrCoreChara* chara = cast.Make(ENTITY_ENEMY, 5);
    // The fixed seed makes a failure repeatable. The expectations themselves hold for any seed.
    platform::win32::srand(7);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(chara->PickRandomIndex(1), 0);
    const int32_t first = chara->PickRandomIndex(2);
    for (int i = 1; i < 20; ++i) EXPECT_EQ(chara->PickRandomIndex(2), (first + i) % 2) << "pick " << i;
    // This first pick is kept unchecked, because the pick before it came from a range of 2.
    // Comparison starts with the second pick out of 7.
    int32_t last = chara->PickRandomIndex(7);
    for (int i = 0; i < 300; ++i) {
        const int32_t pick = chara->PickRandomIndex(7);
        EXPECT_GE(pick, 0);
        EXPECT_LT(pick, 7);
        EXPECT_NE(pick, last);
        last = pick;
    }
}

TEST(CharaEntity, KindQueriesFollowTheKindIdAndItsFlags) {
    struct Case {
        int32_t m_code;
        int32_t m_kind;  // -1: no action data
        bool m_bound;    // a player bound to a status record
        bool m_boss, m_kind3or4, m_large, m_flag4000;
        int32_t m_characterId;
        int32_t m_kindId;
    };
    // The rows keep the answers apart from each other. Kind 7 has flag 0x4000 without being a
    // boss, kind 24 is a boss without that flag, and kind 91 is a boss but not large. The
    // character id needs both a bound status and a fitting kind: kind 1 gives 0 when bound and -1
    // when not, while kind 7 gives -1 even when bound.
    const Case cases[] = {
        {ENTITY_PLAYER, 1, true, false, false, false, false, 0, 1},
        {ENTITY_PLAYER, 2, true, false, false, false, false, 2, 2},
        {ENTITY_PLAYER, 4, true, false, true, false, false, 6, 4},
        {ENTITY_PLAYER, 1, false, false, false, false, false, -1, 1},
        {ENTITY_PLAYER, 7, true, false, false, false, true, -1, 7},
        {ENTITY_ENEMY, 3, false, false, true, false, false, -1, 3},
        {ENTITY_ENEMY, 19, false, true, false, false, true, -1, 19},  // flag 0x800
        {ENTITY_ENEMY, 24, false, true, false, true, false, -1, 24},  // flag 0x1000
        {ENTITY_ENEMY, 25, false, true, false, false, true, -1, 25},
        {ENTITY_ENEMY, 5, false, false, false, false, false, -1, 5},
        {ENTITY_ENEMY, -1, false, false, false, false, false, -1, 0},
        {ENTITY_SUB, 91, false, true, false, false, false, -1, 91},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.m_code << " kind " << c.m_kind);
        CharaCast cast;
        TAcrCoreChara* chara = cast.Make(c.m_code, c.m_kind);
        PlayerStatus status{};
        if (c.m_bound) chara->GetActor()->BindPlayerStatus(&status);
        EXPECT_EQ(chara->GetKindId(), c.m_kindId);
        EXPECT_EQ(chara->IsBoss(), c.m_boss);
        EXPECT_EQ(chara->IsKind3Or4(), c.m_kind3or4);
        EXPECT_EQ(chara->IsLargeEnemy(), c.m_large);
        EXPECT_EQ(chara->HasKindFlag(0x4000), c.m_flag4000);
        EXPECT_EQ(chara->GetCharacterId(), c.m_characterId);
    }
}

TEST(CharaEntity, ASpawnRecordsBossMarkMakesABoss) {
    CharaCast cast;
    TAcrCoreChara* chara = cast.Make(ENTITY_ENEMY, 5);
    EnemySpawnRecord out{};
    EXPECT_FALSE(chara->GetSpawnData(&out));
    EnemySpawnRecord record{};
    record.m_spawnNumber = 17;
    chara->SetSpawnRecord(&record);
    EXPECT_FALSE(chara->IsBoss());
    // The mark is written into the record after it was handed over, and the next query already
    // sees it. The character therefore reads through the pointer and keeps no copy of its own.
    record.m_bossMark = 1;
    EXPECT_TRUE(chara->IsBoss());
    ASSERT_TRUE(chara->GetSpawnData(&out));
    EXPECT_EQ(out.m_spawnNumber, 17);
    // The record is a local declared after the cast, so it is destroyed before the character.
    // Letting go of it here keeps the character from holding a pointer to a dead record during its
    // own teardown.
    chara->SetSpawnRecord(nullptr);
}

TEST(CharaEntity, AKind1HitTakenUnderFlag29CountsAsKind39) {
    CharaCast cast;
    TAcrCoreChara* chara = cast.Make(ENTITY_ENEMY, 5);
    EXPECT_EQ(chara->AdjustTakenKind(1), 1);
    chara->GetState()->SetFlag(29, true);
    EXPECT_EQ(chara->AdjustTakenKind(1), 39);
    // The flag is still set here, so this shows that kind 2 passes unchanged and that kind 1 is
    // the one being replaced.
    EXPECT_EQ(chara->AdjustTakenKind(2), 2);
}

TEST(CharaEntity, ACharacterActsUnlessDeadHeldOrInMode0) {
    CharaCast cast;
    TAcrCoreChara* chara = cast.Make(ENTITY_ENEMY, 5);
    EXPECT_TRUE(chara->CanAct());
    chara->SetControlPhase(CONTROL_HOLDED);
    EXPECT_FALSE(chara->CanAct());
    EXPECT_TRUE(chara->IsCatchable());
    // Going back to the AI phase restores the ability to act, so that the death below is the sole
    // reason for the next refusal.
    chara->SetControlPhase(CONTROL_AI);
    EXPECT_TRUE(chara->CanAct());
    EXPECT_TRUE(chara->IsControlPhase(CONTROL_AI));
    chara->GetState()->SetDead(true);
    EXPECT_FALSE(chara->CanAct());
    EXPECT_TRUE(chara->IsDead());
}

TEST(CharaEntity, AJumpArcReachesItsTargetHeight) {
    struct Case {
        float m_speed, m_coefficient, m_elapsed, m_start, m_shortest, m_slack, m_target;
        float m_outSpeed, m_outCoefficient, m_outFall;
    };
    // The solved arc follows height = speed * t - coefficient * t * t and peaks at the fall time.
    // A rise h over time t therefore needs speed 2h / t and coefficient h / (t * t). In the first
    // row, 200 over 0.5 s gives 400 / 0.5 = 800 and 200 / 0.25 = 800. In the second, the slack
    // leaves 40, giving 80 / 0.5 = 160 and 40 / 0.25 = 160.
    const Case cases[] = {
        // From rest 200 up: the shortest time decides.
        {0.0f, -2572.5f, 0.0f, 0.0f, 0.5f, 0.0f, 200.0f, 800.0f, 800.0f, 0.5f},
        // 80 or less up: the slack comes off and no fall time is kept.
        {0.0f, -2572.5f, 0.0f, 0.0f, 0.5f, 10.0f, 50.0f, 160.0f, 160.0f, 0.0f},
        // A rising arc: the time to its apex, less what has gone by.
        {1000.0f, -2000.0f, 0.1f, 0.0f, 0.1f, 0.0f, 100.0f, 733.333f, 2444.444f, 0.15f},
    };
    for (const Case& c : cases) {
        TAcrCoreChara::JumpArc arc{};
        ASSERT_TRUE(TAcrCoreChara::SolveJumpArc(c.m_speed, c.m_coefficient, c.m_elapsed, c.m_start, c.m_shortest,
                                                c.m_slack, c.m_target, &arc));
        // In the third row the old arc peaks at 1000 / (2 * 2000) = 0.25 s, so 0.15 s are left
        // after 0.1 s. It stands at 80 and would peak at 125, still 45 to climb. The results fit a
        // rise of 100 - 45 = 55: 110 / 0.15 = 733.333 and 55 / 0.0225 = 2444.444.
        EXPECT_NEAR(arc.m_speed, c.m_outSpeed, 1e-2f);
        EXPECT_NEAR(arc.m_coefficient, c.m_outCoefficient, 1e-2f);
        EXPECT_NEAR(arc.m_fallTime, c.m_outFall, 1e-5f);
    }
    TAcrCoreChara::JumpArc arc{};
    // Without a quadratic part a rising arc has no apex, and finding its time would divide by
    // zero, so the solver must refuse instead of filling in the arc.
    EXPECT_FALSE(TAcrCoreChara::SolveJumpArc(100.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 100.0f, &arc));
}

TEST(CharaEntity, JumpsToAHeightSetSpeedGravityScaleAndFallTime) {
    CharaCast cast;
    TAcrCoreChara* thrower = cast.Make(ENTITY_ENEMY, 5);
    TAcrCoreChara* other = cast.Make(ENTITY_ENEMY, 5);
    CharaCast::Place(thrower, 0.0f, 0.0f, 0.0f);
    CharaCast::Place(other, 100.0f, 200.0f, 0.0f);
    // 200 up in at least half a second: its first frame does not rise.
    EXPECT_FALSE(thrower->JumpToHeightOf(other, 0.5f, 0.0f));
    // The call is made on the thrower, but it is the other character that gets the jump. The rise
    // is their height difference of 200, so the speed is 2 * 200 / 0.5 = 800. The solved
    // coefficient, also 800, becomes a gravity scale relative to the normal 2572.5, about 0.311.
    EXPECT_FLOAT_EQ(other->GetPhysics()->GetVerticalVelocity(), 800.0f);
    EXPECT_NEAR(other->GetPhysics()->GetGravityScale(), 800.0f / 2572.5f, 1e-5f);
    EXPECT_FLOAT_EQ(other->GetPhysics()->GetFallTime(), 0.5f);
    // 50 up: no fall time, and the first frame rises.
    CharaCast::Place(other, 100.0f, 50.0f, 0.0f);
    // The first jump left the scale at about 0.311. Setting it back to 1 lets the second jump
    // start from normal gravity.
    other->GetPhysics()->SetGravityScale(1.0f);
    EXPECT_TRUE(thrower->JumpToHeightOf(other, 0.5f, 0.0f));
    // The rise is now 50, so the speed is 2 * 50 / 0.5 = 200. It lies below the limit of 80, which
    // is why the fall time goes back to 0.
    EXPECT_FLOAT_EQ(other->GetPhysics()->GetVerticalVelocity(), 200.0f);
    EXPECT_FLOAT_EQ(other->GetPhysics()->GetFallTime(), 0.0f);

    // From rest at the point's height up to its own: 300 above it.
    CharaCast::Place(thrower, 0.0f, 400.0f, 0.0f);
    const float point[3] = {0.0f, 100.0f, 0.0f};
    EXPECT_FLOAT_EQ(thrower->JumpToHeight(point, 0.0f, 0.0f), 0.0f);  // fall time 0: nothing rescaled
    // The shortest time is raised to one frame.
    EXPECT_NEAR(thrower->GetPhysics()->GetVerticalVelocity(), 2.0f * 300.0f * 60.0f, 1.0f);
    EXPECT_NEAR(thrower->GetPhysics()->GetFallTime(), 1.0f / 60.0f, 1e-6f);
}

TEST(CharaEntity, AnglesTowardsOthersAndPoints) {
    struct Case {
        float m_x, m_z;
        bool m_yawKnown;
        float m_yaw, m_dot, m_angle;
    };
    // A yaw of 0 looks along +z and grows towards +x, so it is the arc tangent of x over z. For
    // (-100, -100) that is -3 pi / 4. The observer faces +z, which makes the dot the cosine of the
    // yaw, -0.7071, while the angle to a point has no sign and comes out as +3 pi / 4.
    const Case cases[] = {
        {0.0f, 100.0f, true, 0.0f, 1.0f, 0.0f},
        {100.0f, 0.0f, true, kCharaPi / 2, 0.0f, kCharaPi / 2},
        {0.0f, -100.0f, true, kCharaPi, -1.0f, kCharaPi},
        {-100.0f, -100.0f, true, -3 * kCharaPi / 4, -0.7071068f, 3 * kCharaPi / 4},
        {0.0f, 0.0f, false, 0.0f, 1.0f, -1.0f},  // the same place: no direction
    };
    CharaCast cast;
    TAcrCoreChara* self = cast.Make(ENTITY_ENEMY, 5);
    TAcrCoreChara* other = cast.Make(ENTITY_ENEMY, 5);
    CharaCast::Place(self, 0.0f, 0.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "other at " << c.m_x << ", " << c.m_z);
        CharaCast::Place(other, c.m_x, 0.0f, c.m_z);
        // 99 lies outside the range of a yaw, so a call that reports a known direction without
        // writing one fails the comparison below.
        float yaw = 99.0f;
        EXPECT_EQ(self->GetYawTo(other, &yaw), c.m_yawKnown);
        if (c.m_yawKnown) {
            EXPECT_NEAR(yaw, c.m_yaw, 1e-5f);
        }
        // This is checked for the same place too. There the yaw is unknown, yet the dot is 1 as if
        // the other stood straight ahead, while the angle to the point answers -1, which cannot be
        // mistaken for an angle.
        EXPECT_NEAR(self->GetFacingDotTo(other), c.m_dot, 1e-5f);
        const float point[3] = {c.m_x, 0.0f, c.m_z};
        EXPECT_NEAR(self->GetAngleToPoint(point), c.m_angle, 1e-3f);
    }
    float facing[3];
    CharaCast::Place(self, 0.0f, 0.0f, 0.0f, kCharaPi / 2);
    self->GetFacing(facing);
    EXPECT_NEAR(facing[0], 1.0f, 1e-6f);
    EXPECT_NEAR(facing[2], 0.0f, 1e-6f);
}

TEST(CharaEntity, PartnersAreWarpedOntoOrBesideTheHeroine) {
    struct Case {
        int32_t m_kind;  // the warped partner's; the heroine is kind 1
        float m_across;  // times the heroine's radius 40
    };
    // Times the radius of 40 these are -32, 88 and 208. Kind 2 ends up slightly to the other side,
    // and kind 4 stands 3 radii, or 120, further out than kind 3.
    const Case cases[] = {{2, -0.8f}, {3, 2.2f}, {4, 5.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "partner kind " << c.m_kind);
        CharaCast cast;
        TAcrCoreChara* heroine = cast.Make(ENTITY_PLAYER, 1);
        TAcrCoreChara* partner = cast.Make(ENTITY_PLAYER, c.m_kind);
        CharaCast::Place(heroine, 100.0f, 0.0f, 200.0f, 0.0f);
        TActor* actor = partner->GetActor();
        heroine->PlaceActorBeside(actor);
        // Facing +z, the side is +x: behind by 4.3 radii, half the height up.
        const float* move = partner->GetModel()->GetPendingMove();
        // The pending move is an offset and not a place in the world: the heroine's 100 and 200 do
        // not appear in it. The actor itself is put on her position, checked below, and the model
        // carries the distance. Half the height is 170 / 2 = 85 and the way back is 4.3 * 40 =
        // 172.
        EXPECT_NEAR(move[0], c.m_across * 40.0f, 1e-3f);
        EXPECT_NEAR(move[1], 85.0f, 1e-4f);
        EXPECT_NEAR(move[2], -4.3f * 40.0f, 1e-3f);
        // No stage: the actor stands where the heroine stands.
        EXPECT_FLOAT_EQ(actor->GetPosition()[0], 100.0f);
        EXPECT_FLOAT_EQ(actor->GetPosition()[2], 200.0f);
    }
    CharaCast cast;
    TAcrCoreChara* heroine = cast.Make(ENTITY_PLAYER, 1);
    TAcrCoreChara* partner = cast.Make(ENTITY_PLAYER, 2);
    CharaCast::Place(heroine, -50.0f, 10.0f, 30.0f, 1.5f);
    // Unlike the warp beside her, this one is checked for the height and the yaw as well, so the
    // heroine gets a turn of 1.5 and a height of 10 that a partner left at its defaults would not
    // have.
    heroine->PlaceActorAtMe(partner->GetActor());
    EXPECT_FLOAT_EQ(partner->GetActor()->GetPosition()[0], -50.0f);
    EXPECT_FLOAT_EQ(partner->GetActor()->GetPosition()[1], 10.0f);
    EXPECT_FLOAT_EQ(partner->GetActor()->GetRotation()[1], 1.5f);
}

TEST(CharaEntity, AProxyStandsInForTheModelWhileProxyModeIsOn) {
    CharaCast cast;
    TAcrCoreChara* chara = cast.Make(ENTITY_ENEMY, 5);
    TAcrCoreChara* proxyEntity = cast.Make(ENTITY_SUB, 5);
    TActor* proxy = proxyEntity->GetActor();
    chara->Show(0);
    ASSERT_TRUE(chara->IsShown());
    // Without a proxy, proxy mode stays off and berserk mode is locked.
    chara->EnableProxyMode();
    // The request still has an effect although no proxy is attached: the mode stays off, but the
    // berserk lock is taken.
    EXPECT_FALSE(chara->IsProxyActive());
    EXPECT_TRUE(chara->IsBerserkModeLocked());

    chara->AttachProxy(proxy);
    // Attaching suspends the proxy's task and hides it, so that it does not appear beside the main
    // model before the switch.
    EXPECT_NE(proxy->GetState() & vor::TASK_SUSPENDED, 0);
    EXPECT_FALSE(proxyEntity->IsShown());
    chara->EnableProxyMode();
    EXPECT_TRUE(chara->IsProxyActive());
    // Enabling only turns the mode on. The active proxy stays null until UpdateProxy makes the
    // switch, and disabling further down works in the same two steps.
    EXPECT_EQ(chara->GetActiveProxy(), nullptr);
    chara->GetActor()->SetPosition(10.0f, 20.0f, 30.0f);
    chara->UpdateProxy();
    EXPECT_EQ(chara->GetActiveProxy(), proxy);
    // The character's own main model is off the display now, so the IsShown check two lines on can
    // succeed only through the proxy.
    EXPECT_EQ(chara->GetDisplayFlags() & DISPLAY_MAIN_MODEL, 0);
    EXPECT_TRUE(proxyEntity->IsShown());
    EXPECT_TRUE(chara->IsShown());  // the proxy answers
    EXPECT_FLOAT_EQ(proxy->GetPosition()[1], 20.0f);
    // Hiding the character hides the proxy first.
    chara->Hide(0);
    EXPECT_FALSE(proxyEntity->IsShown());
    chara->Show(0);
    EXPECT_TRUE(proxyEntity->IsShown());

    chara->DisableProxyMode();
    chara->UpdateProxy();
    EXPECT_EQ(chara->GetActiveProxy(), nullptr);
    EXPECT_NE(chara->GetDisplayFlags() & DISPLAY_MAIN_MODEL, 0);
    EXPECT_FALSE(proxyEntity->IsShown());
    chara->DetachProxy();
    EXPECT_EQ(chara->GetProxy(), nullptr);
}

// The actor takes its proxy; the character's frame switches to it and the
// pull of the actor places it where the actor stands.
TEST(CharaEntity, TheFrameSwitchesToTheProxyAndThePullPlacesIt) {
    CharaCast cast;
    TAcrCoreChara* chara = cast.Make(ENTITY_ENEMY, 5);
    TActor* first = cast.Make(ENTITY_SUB, 5)->GetActor();
    TAcrCoreChara* proxyEntity = cast.Make(ENTITY_SUB, 5);
    TActor* proxy = proxyEntity->GetActor();
    TActor* actor = chara->GetActor();
    // A model is nobody's proxy until a character takes it: marked, not set up.
    auto marks = [](TActor* a) { return a->GetEntity()->GetModel()->GetProxyMarks(); };
    // The marks are bits. PROXY_MARK is there from the start, before any character has taken the
    // model, and PROXY_SET_UP joins it once one has.
    EXPECT_EQ(marks(first), TAcrModel::PROXY_MARK);
    chara->Show(0);
    actor->SetProxy(first);
    EXPECT_EQ(chara->GetProxy(), first);
    EXPECT_EQ(marks(first), TAcrModel::PROXY_SET_UP) << "set up, its mark cleared";
    // A second proxy replaces the first without a detach in between. The first gets its mark back
    // but keeps PROXY_SET_UP, so having been set up once is not undone.
    actor->SetProxy(proxy);
    EXPECT_EQ(chara->GetProxy(), proxy) << "the first one is dropped";
    EXPECT_EQ(marks(first), TAcrModel::PROXY_SET_UP | TAcrModel::PROXY_MARK) << "dropped: marked again";
    EXPECT_EQ(marks(proxy), TAcrModel::PROXY_SET_UP);
    EXPECT_NE(proxy->GetState() & vor::TASK_SUSPENDED, 0);
    chara->EnableProxyMode();
    ASSERT_TRUE(chara->IsProxyActive());

    // The whole frame update is used here where the previous test called UpdateProxy directly, to
    // show that the switch is part of the normal frame.
    chara->Update();
    EXPECT_EQ(chara->GetActiveProxy(), proxy);
    EXPECT_TRUE(proxyEntity->IsShown());
    actor->SetPosition(10.0f, 20.0f, 30.0f);
    // The order matters: the new position must reach the actor's own world matrix first, because
    // the pull then hands that matrix to the proxy as its base matrix. All 16 elements must match.
    actor->ApplyTransform();
    actor->PullTransform();
    EXPECT_FLOAT_EQ(actor->GetWorldPosition()[1], 20.0f);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(proxy->GetBaseMatrix()[i], actor->GetWorldMatrix()[i]) << i;

    chara->DisableProxyMode();
    chara->Update();
    EXPECT_EQ(chara->GetActiveProxy(), nullptr);
    EXPECT_FALSE(proxyEntity->IsShown());
    actor->SetProxy(nullptr);
    EXPECT_EQ(chara->GetProxy(), nullptr);
    // Just the mark bit is tested, since a dropped proxy also keeps its set-up bit.
    EXPECT_NE(marks(proxy) & TAcrModel::PROXY_MARK, 0);
}

// Taking the argument as a vor::Task makes the call find the task's own GetState, whatever a
// derived class declares under that name.
int32_t CharaTaskState(vor::Task* task) {
    return task->GetState();
}

TEST(CharaEntity, AStrategyReplacesTheCurrentOneAndTheDefaultComesBack) {
    CharaCast cast;
    TAcrCoreChara* chara = cast.Make(ENTITY_ENEMY, 5);
    TAcrStrategy* standard = chara->GetStrategy();
    // Null is ignored and does not clear the strategy, so a character is not left without one.
    chara->SetStrategy(nullptr);
    EXPECT_EQ(chara->GetStrategy(), standard);
    auto* first = new TAcrStrategy(chara->GetActor());
    chara->SetStrategy(first);
    EXPECT_EQ(chara->GetStrategy(), first);
    EXPECT_EQ(first->GetParent(), chara);
    auto* second = new TAcrStrategy(chara->GetActor());
    chara->SetStrategy(second);
    // A replaced strategy is finished but can still be read at this point. The standard one is
    // treated differently: it is not finished while others stand in for it, and so it can come
    // back below.
    EXPECT_EQ(CharaTaskState(first), vor::TASK_FINISHED);
    chara->RestoreDefaultStrategy();
    EXPECT_EQ(CharaTaskState(second), vor::TASK_FINISHED);
    EXPECT_EQ(chara->GetStrategy(), standard);
    EXPECT_NE(CharaTaskState(standard), vor::TASK_FINISHED);
}

TEST(CharaEntity, LockOnAndAimPointsTakeTheDataOffset) {
    ActBinChunk ui;
    ui.m_name = "UIPosition";
    ActBinRecord record;
    ActBinRow row;
    row.m_type = 36;
    // Cell 0 names a bone and cells 10, 20 and 30 hold the x, y and z offsets. The bone does not
    // exist on purpose, so the offset is added to the character's position: 100 + 10, 50 + 20 and
    // -100 + 30.
    row.m_cells = {{0, "no_such_bone"}, {10, "10"}, {20, "20"}, {30, "30"}};
    record.m_rows.push_back(row);
    ui.m_records.push_back(record);
    struct Case {
        int32_t m_kind;
        bool m_large;
    };
    for (const Case& c : {Case{5, false}, Case{24, true}}) {
        CharaCast cast;
        TAcrCoreChara* chara = cast.Make(ENTITY_ENEMY, c.m_kind, {ui});
        CharaCast::Place(chara, 100.0f, 50.0f, -100.0f);
        float point[3];
        chara->GetLockOnPoint(point);
        EXPECT_FLOAT_EQ(point[0], 110.0f);
        EXPECT_FLOAT_EQ(point[1], 70.0f);
        EXPECT_FLOAT_EQ(point[2], -70.0f);
        chara->GetAimPoint(point);
        // The aim point takes the whole offset for a large kind such as 24. For others it takes
        // the height alone and stays over the character's own x and z.
        EXPECT_FLOAT_EQ(point[0], c.m_large ? 110.0f : 100.0f);
        EXPECT_FLOAT_EQ(point[1], 70.0f);
        EXPECT_FLOAT_EQ(point[2], c.m_large ? -70.0f : -100.0f);
    }
}

TEST(CharaEntity, TheShortestArcTurnsOneDirectionOntoAnother) {
    const float z[3] = {0.0f, 0.0f, 1.0f}, x[3] = {1.0f, 0.0f, 0.0f};
    float q[4];
    // Turning +z onto +x is a quarter turn about +y. The quaternion has its scalar part last, so y
    // and w are the sine and cosine of 45 degrees, both the square root of 0.5. Equal directions
    // must give the identity.
    TAcrCoreChara::ShortestArcRotation(q, z, x);
    EXPECT_NEAR(q[0], 0.0f, 1e-6f);
    EXPECT_NEAR(q[1], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q[2], 0.0f, 1e-6f);
    EXPECT_NEAR(q[3], std::sqrt(0.5f), 1e-6f);
    TAcrCoreChara::ShortestArcRotation(q, z, z);
    EXPECT_FLOAT_EQ(q[3], 1.0f);
    EXPECT_FLOAT_EQ(q[0] + q[1] + q[2], 0.0f);
}

}  // namespace

namespace collisiontest {
namespace {

// Two characters 300 apart at height 100 over a floor, with one wall between
// them at x = 150 whose attributes each case gives.
class CharaSight : public CollisionTest {};

TEST_F(CharaSight, OnlyCameraSurfacesThatAreGroundWallOrRoofBlockTheLine) {
    struct Case {
        uint32_t m_wall;  // 0: no wall
        int32_t m_otherKind;
        bool m_clear;
    };
    // A surface blocks when it has the camera attribute together with ground, wall or roof. Either
    // half alone lets the line through, as the second and third rows show.
    const Case cases[] = {
        {0, 5, true},
        {COLL_ATTR_CAM, 5, true},
        {COLL_ATTR_WALL, 5, true},
        {COLL_ATTR_CAM | COLL_ATTR_WALL, 5, false},
        {COLL_ATTR_CAM | COLL_ATTR_ROOF, 5, false},
        {COLL_ATTR_CAM | COLL_ATTR_GROUND, 5, false},
        {COLL_ATTR_CAM | COLL_ATTR_GROUND, 75, true},  // kind 75 sees through ground
        {COLL_ATTR_CAM | COLL_ATTR_WALL, 75, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wall " << c.m_wall << " kind " << c.m_otherKind);
        std::vector<Surface> surfaces = {{kzrtools::StageFloor(-1000, -1000, 1000, 1000, 0), COLL_ATTR_GROUND}};
        // Cam-only sheets before the wall are passed through on the way.
        surfaces.push_back({Box(Vector3(40, 100, 0), Vector3(0.25f, 100, 500)), COLL_ATTR_CAM});
        surfaces.push_back({Box(Vector3(80, 100, 0), Vector3(0.25f, 100, 500)), COLL_ATTR_CAM});
        if (c.m_wall != 0) surfaces.push_back({Box(Vector3(150, 100, 0), Vector3(0.25f, 100, 500)), c.m_wall});
        LoadStage(surfaces);
        {
            CharaCast cast;
            TAcrCoreChara* self = cast.Make(ENTITY_ENEMY, 5);
            TAcrCoreChara* other = cast.Make(ENTITY_ENEMY, c.m_otherKind);
            CharaCast::Place(self, 0.0f, 100.0f, 0.0f);
            CharaCast::Place(other, 300.0f, 100.0f, 0.0f);
            EXPECT_EQ(self->HasClearLine(other), c.m_clear);
            // Looked at the other way, kind 5's ground counts again.
            const bool ground = c.m_wall == (COLL_ATTR_CAM | COLL_ATTR_GROUND);
            // The exemption goes with the character looked at, not with the one who looks. From
            // kind 75 towards kind 5 the ground surface blocks the line, although it was clear the
            // other way round.
            EXPECT_EQ(other->HasClearLine(self), ground ? false : c.m_clear);
        }
        // The inner block has already destroyed the actors, so nothing of theirs is left when the
        // world goes. Emptying all three members gives the next case a stage without the surfaces
        // of this one.
        m_gameWorld.reset();
        m_cluster.reset();
        m_bodies.clear();
    }
}

TEST_F(CharaSight, AWarpBesideSnapsOntoTheGround) {
    LoadStage({{kzrtools::StageFloor(-1000, -1000, 1000, 1000, 30), COLL_ATTR_GROUND}});
    CharaCast cast;
    TAcrCoreChara* heroine = cast.Make(ENTITY_PLAYER, 1);
    TAcrCoreChara* partner = cast.Make(ENTITY_PLAYER, 2);
    CharaCast::Place(heroine, 10.0f, 100.0f, 20.0f);
    heroine->PlaceActorBeside(partner->GetActor());
    // One unit above the floor, where the ray stops short of it.
    EXPECT_NEAR(partner->GetActor()->GetPosition()[1], 31.0f, 0.05f);
    EXPECT_FLOAT_EQ(partner->GetActor()->GetPosition()[0], 10.0f);
}

}  // namespace
}  // namespace collisiontest
