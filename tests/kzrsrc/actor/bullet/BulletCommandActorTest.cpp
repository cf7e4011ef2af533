// Bullet programs among characters: the aim point by mode, homing onto a
// target, the orbit round its launcher, the fall toward a target (and the
// kind that falls straight on), sub-bullets launched from their rows in the
// parent's frame and the rider that waits for them, a parent's command
// releasing sub-bullets that wait in open moves, and the struck
// character's reactions moving the program on or ending it; the attack the
// bullet makes in its owner's name and its clearing; the blood drops it
// keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../HitArena.h"
#include "AcnData.h"
#include "AttackHit.h"
#include "BloodStains.h"
#include "Bullet.h"
#include "BulletCommand.h"
#include "HierarchyObject.h"

namespace {

// Checks bullet programs by firing them among characters placed in a hit arena and stepping them
// one frame at a time. Text records are compiled to binary data, FireBullet starts a program from
// a bullet record and a launch row, and UpdateBullets then advances the bullets in the global
// pools while the tests read position, direction, program counter and list contents. Commands that
// need no waiting have already run when FireBullet returns, so sub-bullets, attack entries and
// blood drops can be checked before the first update. Hits are reported by calling OnBulletHit
// directly, not by bringing shapes together.
constexpr float kActorFrame = 1.0f / 60.0f;

// The shooter's bullet records: 99 a launch row at the origin (scale 1).
// 1: two sub-bullets (launch rows 0 and 1: record 2, 50 ahead and behind in
// the parent's frame) and a ride; 2: 30 straight on at 10. 3: one sub-bullet
// of record 4, 2 frames of waiting, the release, a ride; 4: an open move
// straight on, then 20 along x. 5: homing onto the target. 6: reactions
// (2, then 1) for two moves. 7: a chase whose reaction 5 moves it on.
const char* const kShooterBullets =
    "chunk Bullet\n"
    "record launch 99\nrow bullet 1=1 2=0 10=1.0 11=1.0 12=1.0\n"
    "record pair 1\n"
    "row bullet 1=2 2=1 6=50.0 10=1.0 11=1.0 12=1.0\nrow bullet 1=2 2=1 6=-50.0 10=1.0 11=1.0 12=1.0\n"
    "cmd subbullet 26=0\ncmd subbullet 26=1\ncmd ride\n"
    "record child 2\ncmd straight 0.0 0.0 1.0 11=30.0 12=10.0\n"
    "record releaser 3\nrow bullet 1=4 2=1 6=50.0 10=1.0 11=1.0 12=1.0\n"
    "cmd subbullet 26=0\ncmd follow 11=2.0\ncmd release\ncmd ride\n"
    "record waiter 4\ncmd straight 0.0 0.0 1.0 12=10.0\ncmd straight 1.0 0.0 0.0 11=20.0 12=10.0\n"
    "record homing 5\ncmd homing 12=20.0 13=2 18=1.0\n"
    "record reacting 6\nrow reaction 2\nrow reaction 1\n"
    "cmd straight 0.0 0.0 1.0 12=10.0 26=0\ncmd straight 1.0 0.0 0.0 12=10.0 26=1\n"
    "record chasing 7\nrow reaction 5\ncmd chase 12=10.0 26=0\ncmd straight 1.0 0.0 0.0 12=10.0\n";

// Holds the kinds and the arena that the tests share. The arena is declared after the kinds, so it
// is destroyed first, while the kinds used to place characters in it still exist. TearDown runs
// before either goes, so the pools are emptied while the characters that bullets point at are
// still there.
class BulletsAmongCharacters : public ::testing::Test {
protected:
    // The pools outlive a test, so a bullet left over from an earlier one would be stepped by
    // UpdateBullets here and would upset the counts of free links.
    void SetUp() override { ResetBulletPools(); }
    void TearDown() override { ResetBulletPools(); }

    // Looks records up by the number written after their name, not by position: the launch record
    // comes first in the text but is found as 99. Chunks compiled inside a test are read by
    // position with AcnGetTableEntry instead.
    const uint8_t* Record(const TAcrCoreChara* chara, int32_t key) const { return chara->FindBulletRecordByKey(key); }
    // Both the program and the default launch row come from the shooter's own data, so the shooter
    // may not be null and, unless a launch row is passed, its kind must have a record 99. The
    // target may be null for programs that do not aim at one.
    CBullet* Fire(TAcrCoreChara* shooter, TAcrCoreChara* target, int32_t key, const uint8_t* launch = nullptr) {
        if (launch == nullptr) launch = AcnGetRecordRow(Record(shooter, 99), 0);
        return FireBullet(shooter, target, Record(shooter, key), launch, 0.0f);
    }
    // Counts links without asking whether the sub-bullets are still alive, so one that has ended
    // but is still held by its parent counts too.
    static int32_t CountChildren(CBullet* bullet) {
        int32_t n = 0;
        for (CPoolLink* link = bullet->m_children.m_head; link != nullptr; link = link->m_next) ++n;
        return n;
    }
    // Walks the free list of the whole pool, so a difference from BULLET_POOL_SIZE covers parents
    // and sub-bullets alike.
    static int32_t CountFree() {
        int32_t n = 0;
        for (CPoolLink* link = GetBulletPools().m_freeBullets.m_head; link != nullptr; link = link->m_next) ++n;
        return n;
    }

    HitArenaKind m_shooterKind{"bullet_shooter", HitArenaParam(40, 170, 1, 0, {2}) + kShooterBullets};
    // Carries the same bullet data as the shooter kind and differs in the 80 alone, so a different
    // flight under the same program comes from that number.
    HitArenaKind m_straightKind{"bullet_kind80", HitArenaParam(40, 170, 1, 80, {2}) + kShooterBullets};
    HitArenaKind m_targetKind{"bullet_target", HitArenaParam(40, 170, 2, 0)};
    HitArena m_arena{true};
};

// The four characters stand at four different points, so an aim point taken from the wrong one
// shows up as a wrong coordinate.
TEST_F(BulletsAmongCharacters, TheAimPointIsTheLauncherTheTargetOrTheOwnerByMode) {
    TAcrCoreChara* launcher = m_arena.Place(m_shooterKind, 2, 10.0f, 0.0f, 0.0f, 0.0f, true, "aim_launcher");
    TAcrCoreChara* homing = m_arena.Place(m_targetKind, 2, 0.0f, 0.0f, 300.0f, 0.0f, true, "aim_homing");
    TAcrCoreChara* target = m_arena.Place(m_targetKind, 2, 0.0f, 0.0f, -300.0f, 0.0f, true, "aim_target");
    TAcrCoreChara* owner = m_arena.Place(m_shooterKind, 2, -10.0f, 0.0f, 0.0f, 0.0f, true, "aim_owner");
    // The bullet is taken straight from the pool and filled in by hand. No program runs, so
    // nothing but the fields set here can affect the aim point.
    CBullet* bullet = TakeBullet();
    ASSERT_NE(bullet, nullptr);
    bullet->Reset();
    bullet->m_position[0] = 1.0f;
    bullet->m_position[1] = 2.0f;
    bullet->m_position[2] = 3.0f;
    // Pointing along y makes one step straight on from (1, 2, 3) come out as (1, 3, 3), which
    // matches none of the characters' positions.
    bullet->m_direction[0] = 0.0f;
    bullet->m_direction[1] = 1.0f;
    bullet->m_direction[2] = 0.0f;
    bullet->m_launchKind = BULLET_LAUNCHED_BY_ACTOR;
    bullet->m_launcher = launcher;
    bullet->m_target = target;
    bullet->m_owner = owner;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(CompileActionData("chunk Bullet\nrecord modes\ncmd homing 13=1\ncmd homing 13=2\ncmd homing 13=4\n"
                                  "cmd homing 13=3\ncmd homing 13=2 14=1|no_such_bone\n",
                                  &bytes, &error))
        << error;
    CAcnManager data;
    ASSERT_TRUE(data.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    const uint8_t* record = AcnGetTableEntry(data.GetChunk(ACN_BULLET), 0);
    struct {
        // An index into the compiled commands, not the mode in cell 13: row 2 is mode 4 and row 3
        // is mode 3. Row 1 appears twice because mode 2 takes the homing target when one is set,
        // giving z 300, and otherwise the bullet's target at z -300.
        int32_t m_row;
        bool m_homing;
        float m_at[3];
    } cases[] = {
        {0, false, {10, 0, 0}},  {1, false, {0, 0, -300}}, {1, true, {0, 0, 300}},
        {2, false, {-10, 0, 0}}, {3, false, {1, 3, 3}},     {4, false, {0, 0, -300}},  // a missing bone: the position
    };
    for (const auto& c : cases) {
        // Passing null clears the homing target left by the case before, which would otherwise
        // take precedence over the target in mode 2.
        bullet->SetHomingTarget(c.m_homing ? homing : nullptr);
        float at[3];
        GetBulletAimPoint(bullet, GetBulletCommandRow(record, c.m_row), at);
        for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(at[i], c.m_at[i], 1e-4f) << "row " << c.m_row << " axis " << i;
    }
    // Without the actors the aim is one step straight on.
    bullet->m_launcher = nullptr;
    bullet->m_target = nullptr;
    bullet->m_owner = nullptr;
    bullet->SetHomingTarget(nullptr);
    // Rows 0 to 2 are the modes that aim at an actor: 1, 2 and 4. With the actors gone, each falls
    // back to y 2 + 1 = 3.
    for (int32_t row : {0, 1, 2}) {
        float at[3];
        GetBulletAimPoint(bullet, GetBulletCommandRow(record, row), at);
        EXPECT_NEAR(at[1], 3.0f, 1e-6f) << row;
    }
}

TEST_F(BulletsAmongCharacters, HomingFliesOntoItsTargetAndEndsThere) {
    TAcrCoreChara* shooter = m_arena.Place(m_shooterKind, 2, 0.0f, 0.0f, 0.0f);
    // 510 is 25 steps of 20 and a remainder of 10, so the bullet is still flying at z 500 after
    // frame 25 and covers the last 10 in frame 26.
    TAcrCoreChara* target = m_arena.Place(m_targetKind, 2, 0.0f, 0.0f, 510.0f);
    CBullet* bullet = Fire(shooter, target, 5);
    ASSERT_NE(bullet, nullptr);
    for (int32_t frame = 1; frame <= 25; ++frame) {
        UpdateBullets(kActorFrame);
        ASSERT_TRUE(IsBulletActive(bullet)) << frame;
        EXPECT_NEAR(bullet->m_position[2], 20.0f * frame, 1e-3f) << frame;
    }
    // The last step is cut to what is left.
    UpdateBullets(kActorFrame);
    EXPECT_FALSE(IsBulletActive(bullet));
    // An ended bullet keeps its last position, so the end point can still be read here as long as
    // nothing new is fired first.
    EXPECT_NEAR(bullet->m_position[2], 510.0f, 1e-3f);
    EXPECT_NEAR(bullet->m_position[0], 0.0f, 1e-3f);
}

TEST_F(BulletsAmongCharacters, HomingTurnsByItsFractionOfTheAngleEachFrame) {
    TAcrCoreChara* shooter = m_arena.Place(m_shooterKind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* target = m_arena.Place(m_targetKind, 2, 0.0f, 0.0f, 400.0f);
    std::vector<uint8_t> bytes;
    std::string error;
    // Launched along x, turning half the angle to the target each frame.
    ASSERT_TRUE(CompileActionData("chunk Bullet\nrecord r\ncmd homing 12=20.0 13=2 18=0.5\nrecord l\n"
                                  "row bullet 1=1 2=0 8=1.5707964 10=1.0 11=1.0 12=1.0\n",
                                  &bytes, &error))
        << error;
    CAcnManager data;
    ASSERT_TRUE(data.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    const uint8_t* chunk = data.GetChunk(ACN_BULLET);
    // The launch row's cell 8 turns the bullet's forward from z to x, a right angle away from the
    // target. Entries 0 and 1 are the records r and l in the order they were written.
    CBullet* bullet = FireBullet(shooter, target, AcnGetTableEntry(chunk, 0), AcnGetRecordRow(AcnGetTableEntry(chunk, 1), 0), 0.0f);
    ASSERT_NE(bullet, nullptr);
    UpdateBullets(kActorFrame);
    // Half of the 90 degrees to the target.
    EXPECT_NEAR(bullet->m_direction[0], std::cos(0.7853982f), 1e-4f);
    // The angle is taken before the bullet moves. After a step of 20 along x the target would lie
    // about 92.9 degrees off, and half of that would miss this tolerance.
    EXPECT_NEAR(bullet->m_direction[2], std::sin(0.7853982f), 1e-4f);
    // Starts at 1 because the update that checked the first turn has already run.
    int32_t frames = 1;
    // The cap of 100 keeps a bullet that never reaches its target from hanging the test; the limit
    // that matters is checked after the loop.
    while (IsBulletActive(bullet) && frames < 100) {
        UpdateBullets(kActorFrame);
        ++frames;
    }
    // The straight way takes 400 / 20 = 20 frames, so the curved one is allowed less than twice
    // that.
    EXPECT_LT(frames, 40);
    const float dx = bullet->m_position[0], dz = bullet->m_position[2] - 400.0f;
    // The flight has to end within one step of the target, not exactly on it, because the bullet
    // comes in on a curve.
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 20.0f);
}

TEST_F(BulletsAmongCharacters, AnOrbitGoesRoundItsLauncherByItsAngle) {
    TAcrCoreChara* shooter = m_arena.Place(m_shooterKind, 2, 0.0f, 0.0f, 0.0f);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(CompileActionData("chunk Bullet\nrecord r\ncmd orbit 10=90.0 12=30.0\nrecord l\n"
                                  "row bullet 1=1 2=0 4=100.0 10=1.0 11=1.0 12=1.0\n",
                                  &bytes, &error))
        << error;
    CAcnManager data;
    ASSERT_TRUE(data.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    const uint8_t* chunk = data.GetChunk(ACN_BULLET);
    // Cell 4 of the launch row puts the bullet 100 along x from the shooter, and that distance is
    // the orbit's radius. No target is needed, since the orbit is centred on the launcher.
    CBullet* bullet = FireBullet(shooter, nullptr, AcnGetTableEntry(chunk, 0), AcnGetRecordRow(AcnGetTableEntry(chunk, 1), 0), 0.0f);
    ASSERT_NE(bullet, nullptr);
    for (int32_t frame = 1; frame <= 3; ++frame) {
        UpdateBullets(kActorFrame);
        // Cell 12 is the turn per frame in degrees and cell 10 the total: 90 / 30 gives three
        // frames. Frame 1 ends at about (86.6, -50), and frame 3 at (0, -100), where the bullet
        // ends.
        const float angle = 30.0f * frame * 3.1415927f / 180.0f;
        EXPECT_NEAR(bullet->m_position[0], 100.0f * std::cos(angle), 1e-2f) << frame;
        EXPECT_NEAR(bullet->m_position[2], -100.0f * std::sin(angle), 1e-2f) << frame;
        EXPECT_EQ(IsBulletActive(bullet), frame < 3) << frame;
    }
}

TEST_F(BulletsAmongCharacters, AFallHeadsForTheTargetTurnedByTheLaunchRowUnlessItsOwnerIsKind80) {
    TAcrCoreChara* target = m_arena.Place(m_targetKind, 2, 300.0f, 0.0f, 0.0f);
    struct {
        const HitArenaKind* m_kind;
        const char* m_launch;
        // The movement expected in the first frame, not a position. In the first case (300, -100,
        // 0) is 316.23 long, so a step of 20 goes 20 * 300 / 316.23 = 18.97 along x and 6.32 down.
        float m_step[3];
    } cases[] = {
        // (300, -100, 0) from the launch point, 20 a frame.
        {&m_shooterKind, "row bullet 1=1 2=0 5=100.0 10=1.0 11=1.0 12=1.0", {18.973666f, -6.324555f, 0.0f}},
        // The same turned a quarter about y by cell 8.
        {&m_shooterKind, "row bullet 1=1 2=0 5=100.0 8=1.5707964 10=1.0 11=1.0 12=1.0", {0.0f, -6.324555f, -18.973666f}},
        // Kind 80 falls along its direction (z; cell 2 of the command: no rise).
        {&m_straightKind, "row bullet 1=1 2=0 5=100.0 10=1.0 11=1.0 12=1.0", {0.0f, 0.0f, 20.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_launch);
        TAcrCoreChara* shooter = m_arena.Place(*c.m_kind, 2, 0.0f, 0.0f, 0.0f);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(CompileActionData(std::string("chunk Bullet\nrecord r\ncmd fall 12=20.0\nrecord l\n") + c.m_launch + "\n",
                                      &bytes, &error))
            << error;
        CAcnManager data;
        ASSERT_TRUE(data.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
        const uint8_t* chunk = data.GetChunk(ACN_BULLET);
        CBullet* bullet =
            FireBullet(shooter, target, AcnGetTableEntry(chunk, 0), AcnGetRecordRow(AcnGetTableEntry(chunk, 1), 0), 0.0f);
        ASSERT_NE(bullet, nullptr);
        UpdateBullets(kActorFrame);
        EXPECT_NEAR(bullet->m_position[0], c.m_step[0], 1e-3f);
        EXPECT_NEAR(bullet->m_position[1], 100.0f + c.m_step[1], 1e-3f);
        EXPECT_NEAR(bullet->m_position[2], c.m_step[2], 1e-3f);
        // The bullet is still falling and its commands lie in data local to this case, so it must
        // be gone before the next case calls UpdateBullets.
        ResetBulletPools();
    }
}

TEST_F(BulletsAmongCharacters, SubBulletsLaunchInTheParentsFrameAndTheRiderEndsAfterThem) {
    TAcrCoreChara* shooter = m_arena.Place(m_shooterKind, 2, 0.0f, 0.0f, 0.0f);
    CBullet* parent = Fire(shooter, nullptr, 1);
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(CountChildren(parent), 2);
    // The list keeps launch order: the head came from launch row 0 at +50, and the next from row 1
    // at -50.
    auto* ahead = static_cast<CBullet*>(parent->m_children.m_head->m_object);
    auto* behind = static_cast<CBullet*>(parent->m_children.m_head->m_next->m_object);
    EXPECT_EQ(ahead->m_launchKind, BULLET_LAUNCHED_BY_BULLET);
    EXPECT_EQ(ahead->m_launcher, parent);
    // The launcher is the parent bullet but the owner is still the character, so ownership passes
    // down from the parent to its sub-bullets.
    EXPECT_EQ(ahead->m_owner, shooter);
    EXPECT_EQ(ahead->m_record, Record(shooter, 2));
    EXPECT_NEAR(ahead->m_position[2], 50.0f, 1e-4f);
    EXPECT_NEAR(behind->m_position[2], -50.0f, 1e-4f);
    // The three taken are the parent and its two sub-bullets, all from the same pool.
    EXPECT_EQ(CountFree(), BULLET_POOL_SIZE - 3);
    // Each sub-bullet flies 30 at 10 a frame and so ends in frame 3. The parent is still active in
    // that frame and notices only in the next one.
    for (int32_t frame = 1; frame <= 3; ++frame) {
        UpdateBullets(kActorFrame);
        EXPECT_NEAR(ahead->m_position[2], 50.0f + 10.0f * frame, 1e-4f) << frame;
        EXPECT_NEAR(behind->m_position[2], -50.0f + 10.0f * frame, 1e-4f) << frame;
        EXPECT_TRUE(IsBulletActive(parent)) << frame;
    }
    EXPECT_FALSE(ahead->IsAlive());
    EXPECT_FALSE(behind->IsAlive());
    // The ride sees no live sub-bullet: the parent ends and returns them.
    UpdateBullets(kActorFrame);
    EXPECT_FALSE(IsBulletActive(parent));
    EXPECT_EQ(CountFree(), BULLET_POOL_SIZE);
}

TEST_F(BulletsAmongCharacters, AReleaseMovesOnTheSubBulletsWaitingInOpenMoves) {
    TAcrCoreChara* shooter = m_arena.Place(m_shooterKind, 2, 0.0f, 0.0f, 0.0f);
    CBullet* parent = Fire(shooter, nullptr, 3);
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(CountChildren(parent), 1);
    auto* child = static_cast<CBullet*>(parent->m_children.m_head->m_object);
    // The child starts at z 50 and its open move adds 10 in frames 1 and 2. The parent's wait of 2
    // ends in frame 3, and the release takes effect before the child's step, so the child already
    // moves along x in that frame. Its 20 at 10 a frame run out in frame 4.
    const float expected[][2] = {{0, 60}, {0, 70}, {10, 70}, {20, 70}};  // x, z after frames 1 to 4
    for (int32_t frame = 1; frame <= 4; ++frame) {
        UpdateBullets(kActorFrame);
        EXPECT_NEAR(child->m_position[0], expected[frame - 1][0], 1e-4f) << frame;
        EXPECT_NEAR(child->m_position[2], expected[frame - 1][1], 1e-4f) << frame;
    }
    EXPECT_FALSE(child->IsAlive());
    // The child ended in this same frame, after the parent's ride had found it alive, so the
    // parent needs one more update to end.
    EXPECT_TRUE(IsBulletActive(parent));
    UpdateBullets(kActorFrame);
    EXPECT_FALSE(IsBulletActive(parent));
}

TEST_F(BulletsAmongCharacters, TheStruckCharactersReactionMovesTheProgramOnOrEndsIt) {
    TAcrCoreChara* shooter = m_arena.Place(m_shooterKind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* followed = m_arena.Place(m_targetKind, 2, 0.0f, 0.0f, 500.0f, 0.0f, true, "react_followed");
    TAcrCoreChara* other = m_arena.Place(m_targetKind, 2, 500.0f, 0.0f, 0.0f, 0.0f, true, "react_other");
    // Cell 26 of each move picks its reaction row by index: the first move uses row 0, reaction 2,
    // and the second uses row 1, reaction 1. The same hit therefore has a different effect once
    // the program has moved on.
    CBullet* bullet = Fire(shooter, nullptr, 6);
    ASSERT_NE(bullet, nullptr);
    // Reaction 2 moves on: the second move's set-up runs.
    OnBulletHit(bullet, bullet->GetHitBlock(), other);
    EXPECT_EQ(bullet->m_programCounter, 1);
    EXPECT_NEAR(bullet->m_direction[0], 1.0f, 1e-6f);
    UpdateBullets(kActorFrame);
    EXPECT_NEAR(bullet->m_position[0], 10.0f, 1e-4f);
    // Reaction 1 stops the bullet.
    OnBulletHit(bullet, bullet->GetHitBlock(), other);
    // The hit takes effect inside OnBulletHit, with no update in between.
    EXPECT_FALSE(bullet->IsAlive());

    // Reaction 5 moves on only for the character the chase follows.
    CBullet* chase = Fire(shooter, followed, 7);
    ASSERT_NE(chase, nullptr);
    // The chase took its character from the target given at launch, during its set-up. Reaction 5
    // compares the struck character with this one, so a hit on the other leaves the counter at 0.
    EXPECT_EQ(chase->m_followTarget.Get(), followed);
    OnBulletHit(chase, chase->GetHitBlock(), other);
    EXPECT_EQ(chase->m_programCounter, 0);
    OnBulletHit(chase, chase->GetHitBlock(), followed);
    EXPECT_EQ(chase->m_programCounter, 1);
}

// Finds an entry by the address of the bullet's hit block, and counts live entries only, so a slot
// no longer in use does not match. A defender without a table has no entries.
bool HasBulletEntry(const TAcrEntity* defender, const CBulletHitBlock* block) {
    const CAttackTable* table = FindAttackTable(defender);
    if (table == nullptr) return false;
    for (int32_t i = 0; i < ATTACK_ENTRIES; ++i)
        if (table->IsLive(i) && table->GetEntry(i).m_bullet == block) return true;
    return false;
}

TEST_F(BulletsAmongCharacters, AnAttackCommandEntersTheBulletInItsOwnersNameUntilClearAttack) {
    HitArenaKind shooterKind("bullet_attacker",
                             HitArenaParam(40, 170, 1, 0, {2}) +
                                 "chunk Collision\nrecord shot 1\nrow 85 0 2\nrow 34 0 0 30 0.0 0.0 0.0 0 0 0.0 0.0 0.0 1\n"
                                 "chunk Bullet\nrecord launch 99\nrow bullet 1=1 2=0 10=1.0 11=1.0 12=1.0\n"
                                 "record strike 1\nrow attack35 0|0 -1|-1 1\n"
                                 "cmd attack 26=0\ncmd follow 11=2.0\ncmd clearattack\ncmd follow 11=5.0\n");
    TAcrCoreChara* shooter = m_arena.Place(shooterKind, 2, 0.0f, 0.0f, 0.0f);
    // The defender stands 2000 away from a bullet that does not travel, so the entry does not
    // depend on the two being near each other.
    TAcrCoreChara* defender = m_arena.Place(m_targetKind, 2, 0.0f, 0.0f, 2000.0f);
    CBullet* bullet = Fire(shooter, nullptr, 1);
    ASSERT_NE(bullet, nullptr);
    EXPECT_TRUE(HasBulletEntry(defender, bullet->GetHitBlock()));
    for (int32_t frame = 1; frame <= 3; ++frame) {
        // Checked before each update, so the entry is seen after 0, 1 and 2 frames, which is the
        // whole of the first wait.
        EXPECT_TRUE(HasBulletEntry(defender, bullet->GetHitBlock())) << frame;
        UpdateBullets(kActorFrame);
    }
    // The wait ended in frame 3: the clear ran, the second wait holds.
    EXPECT_FALSE(HasBulletEntry(defender, bullet->GetHitBlock()));
    // The bullet is still running, so the entry was removed by the clear command and not by the
    // bullet's end.
    EXPECT_TRUE(IsBulletActive(bullet));
    // Without an owner nothing is entered.
    CBullet* ownerless = FireBullet(nullptr, nullptr, Record(shooter, 1), AcnGetRecordRow(Record(shooter, 99), 0), 0.0f);
    ASSERT_NE(ownerless, nullptr);
    EXPECT_FALSE(HasBulletEntry(defender, ownerless->GetHitBlock()));
}

TEST_F(BulletsAmongCharacters, BloodCommandsKeepTheIdsOfTheirDrops) {
    // Must come before the launch, because the blood commands run while the bullet is being fired.
    vor::zodiv::ResetBloodStains(0.5f, 0.01f);
    HitArenaKind kind("bullet_bleeder", HitArenaParam(40, 170, 1, 0) +
                                            "chunk Bullet\nrecord launch 99\nrow bullet 1=1 2=0 5=300.0 10=1.0 11=1.0 12=1.0\n"
                                            "record bleed 1\ncmd blood\ncmd blood2\ncmd follow 11=3.0\n");
    TAcrCoreChara* shooter = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    CBullet* bullet = Fire(shooter, nullptr, 1);
    ASSERT_NE(bullet, nullptr);
    int32_t drops = 0;
    // Both commands have run by now, each adding one id. The follow of 3 frames keeps the bullet
    // alive, so it still holds its list.
    for (CPoolLink* link = bullet->BloodDrops().m_head; link != nullptr; link = link->m_next) {
        EXPECT_GE(*static_cast<int32_t*>(link->m_object), 0);
        ++drops;
    }
    EXPECT_EQ(drops, 2);
    vor::zodiv::ReleaseBloodStains();
}

// The follow motion only turns: toward its target's middle (half the height
// of its Param row 87) in mode 2; in mode 4 it sits on its owner.
TEST_F(BulletsAmongCharacters, FollowTurnsToTheTargetsMiddleOrSitsOnItsOwner) {
    // Row 87 gives a height of 100 where row 0 has 170, so the middle is at 50 and not at 85.
    HitArenaKind tall("bullet_tall", "chunk Param\nrecord Param\nrow 0 40 170 2 0\nrow 87 40|- 100|- 0|- 0|- 2\n");
    // The launch row starts both bullets at the origin, not at the shooter, so the sitting bullet
    // can reach (30, 40) in x and z only through its follow motion.
    TAcrCoreChara* shooter = m_arena.Place(m_shooterKind, 2, 30.0f, 0.0f, 40.0f);
    TAcrCoreChara* target = m_arena.Place(tall, 2, 0.0f, 0.0f, 300.0f, 0.0f, false);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(CompileActionData("chunk Bullet\nrecord aim2\ncmd follow 11=3.0 13=2\nrecord aim4\ncmd follow 11=3.0 13=4\n"
                                  "record l\nrow bullet 1=1 2=0 10=1.0 11=1.0 12=1.0\n",
                                  &bytes, &error))
        << error;
    CAcnManager data;
    ASSERT_TRUE(data.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    const uint8_t* chunk = data.GetChunk(ACN_BULLET);
    const uint8_t* launch = AcnGetRecordRow(AcnGetTableEntry(chunk, 2), 0);
    CBullet* toward = FireBullet(shooter, target, AcnGetTableEntry(chunk, 0), launch, 0.0f);
    CBullet* sitting = FireBullet(shooter, target, AcnGetTableEntry(chunk, 1), launch, 0.0f);
    ASSERT_NE(toward, nullptr);
    ASSERT_NE(sitting, nullptr);
    UpdateBullets(kActorFrame);
    // The line from the origin to (0, 50, 300) is about 304.1 long, which makes the direction
    // about (0, 0.164, 0.986).
    const float length = std::sqrt(50.0f * 50.0f + 300.0f * 300.0f);
    EXPECT_NEAR(toward->m_direction[1], 50.0f / length, 1e-4f);
    EXPECT_NEAR(toward->m_direction[2], 300.0f / length, 1e-4f);
    EXPECT_NEAR(toward->m_position[2], 0.0f, 1e-4f);
    EXPECT_NEAR(sitting->m_position[0], 30.0f, 1e-4f);
    EXPECT_NEAR(sitting->m_position[2], 40.0f, 1e-4f);
}

}  // namespace
