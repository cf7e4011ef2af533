// The barrier a character carries (its levels, absorbed hits, break, time
// and suspension; hits on a character with one up), and the bullet lines:
// what they ask the entity for at their mark, by strategy and proxy.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../../HitArena.h"
#include "AcnLine.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "AttackHit.h"
#include "DamageInfo.h"
#include "EnemySpawn.h"
#include "ScriptVariables.h"
#include "SkillBarrier.h"
#include "TAcrAction.h"
#include "TAcrStrategy.h"
#include "Task.h"

namespace {

// A root that runs the barrier one frame of 1/60 s at a time.
struct BarrierRig {
    // The first run of a task is its Init.
    BarrierRig() {
        // The barrier gets a null constructor argument and is driven by nothing but the root's
        // frames, so these tests see its own counting and timing with no character around it.
        m_barrier = static_cast<TSkillBarrier*>(m_root.AddChild(new TSkillBarrier(nullptr)));
        // Spending the Init frame here keeps it out of the tests' own counts; otherwise the first
        // of the 749 frames in the duration test would go to Init.
        Frames(1);
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) m_root.RunRoot(1.0f / 60.0f);
    }
    TZodivMemory m_root;
    TSkillBarrier* m_barrier;
};

// OnHit returns true for an absorbed hit and false for one that goes through, so a level's full
// hit count is one more than the absorbed number in its case.
TEST(SkillBarrier, LevelsGiveTheirHitsAndTheLastHitBreaksIt) {
    struct Case {
        int32_t m_level;
        int32_t m_absorbed;  // hits absorbed before the breaking one
    };
    // Level 0 holds 6 hits: five return true and the sixth returns false and breaks it. Levels 1
    // and 2 hold 8 and 10, and level 5 gives the same 10 as level 2.
    for (const Case& c : {Case{0, 5}, Case{1, 7}, Case{2, 9}, Case{5, 9}}) {
        SCOPED_TRACE(c.m_level);
        BarrierRig rig;
        TSkillBarrier* barrier = rig.m_barrier;
        EXPECT_FALSE(barrier->IsUp());
        EXPECT_FALSE(barrier->OnHit()) << "idle: nothing absorbed";
        barrier->Start(c.m_level, 1.5f);
        EXPECT_TRUE(barrier->IsUp());
        EXPECT_TRUE(barrier->IsShown());
        EXPECT_EQ(barrier->GetStrength(), 1.5f);
        // ASSERT stops at the first hit that is not absorbed, since a barrier that broke early
        // would make the later checks meaningless.
        for (int32_t i = 0; i < c.m_absorbed; ++i) ASSERT_TRUE(barrier->OnHit()) << "hit " << i;
        EXPECT_FALSE(barrier->OnHit()) << "the last hit breaks it and goes through";
        EXPECT_EQ(barrier->GetBarrierState(), TSkillBarrier::BARRIER_BREAKING);
        EXPECT_TRUE(barrier->IsUp()) << "breaking counts as up until its next frame";
        EXPECT_FALSE(barrier->OnHit());
        // OnHit itself goes no further than the breaking state; it takes a run of the task to
        // bring the barrier back to idle.
        rig.Frames(1);
        EXPECT_EQ(barrier->GetBarrierState(), TSkillBarrier::BARRIER_IDLE);
        EXPECT_FALSE(barrier->IsUp());
    }
    // A negative level absorbs without end, until its time runs out.
    BarrierRig rig;
    rig.m_barrier->Start(-1, 1.0f);
    for (int32_t i = 0; i < 100; ++i) ASSERT_TRUE(rig.m_barrier->OnHit());
    // The count stays at -1 after 100 hits, so a negative count is a marker that is not counted
    // down.
    EXPECT_EQ(rig.m_barrier->GetHitsLeft(), -1);
}

TEST(SkillBarrier, ItLasts750FramesOfItsOwnTimeAndNotWhileSuspended) {
    BarrierRig rig;
    TSkillBarrier* barrier = rig.m_barrier;
    // Suspending comes before the start to show that Start does not lift a suspension: being up
    // and being shown are separate states.
    barrier->Suspend();
    barrier->Start(1, 1.0f);
    EXPECT_TRUE(barrier->IsUp()) << "up, though suspended";
    EXPECT_FALSE(barrier->IsShown());
    EXPECT_FALSE(barrier->OnHit()) << "a suspended barrier absorbs nothing";
    // 800 frames is more than the barrier's whole life of 750 (12.5 s at 60 frames a second), so
    // it would be gone by now if suspended time counted.
    rig.Frames(800);
    EXPECT_EQ(barrier->GetActiveTime(), 0.0f) << "its time stands still while suspended";
    barrier->Resume();
    EXPECT_TRUE(barrier->IsShown());
    rig.Frames(749);
    EXPECT_TRUE(barrier->IsUp());
    // That makes 751 frames since Resume: one past the end of its time, which leaves a frame for
    // the step from breaking to idle.
    rig.Frames(2);
    EXPECT_FALSE(barrier->IsUp()) << "broken after 750 frames";
    EXPECT_EQ(barrier->GetBarrierState(), TSkillBarrier::BARRIER_IDLE);
    // A new start renews the hits and the time.
    barrier->Start(0, 1.0f);
    // The hits come from the new start's level, 6 for level 0, and not from the level 1 it was
    // started with before.
    EXPECT_EQ(barrier->GetHitsLeft(), 6);
    EXPECT_EQ(barrier->GetActiveTime(), 0.0f);
}

// Heroines and enemies carry one; an up barrier takes the hits the character
// would take, counting them, and shows only while the character takes part.
TEST(SkillBarrier, ACharacterWithAnUpBarrierIsNotHurt) {
    // The hit tables and $hud outlive a single test, so both are put back at the end for the tests
    // that follow.
    ResetHitTables();
    VariableHandle hud("$hud");
    const int32_t savedHud = hud.Get();
    hud.Set(1);
    {
        // The kinds are declared before the arena, so the arena and its characters are destroyed
        // first, while the action data they were placed with still exists.
        HitArenaKind fighter("barrier_fighter", SampleActionDataSource("line_actions"));
        HitArenaKind foe("barrier_foe", SampleActionDataSource("enemy"));
        HitArena arena(true);
        TAcrCoreChara* heroine = arena.Place(fighter, 1, 0.0f, 0.0f, 0.0f);
        // The enemy stands 100 along z and is turned by pi, so that it faces the heroine.
        TAcrCoreChara* enemy = arena.Place(foe, 2, 0.0f, 0.0f, 100.0f, 3.14159f);
        ASSERT_NE(heroine->GetBarrier(), nullptr);
        ASSERT_NE(enemy->GetBarrier(), nullptr);
        const uint8_t* record = fighter.GetData()->FindRecordByName("swing");
        const uint8_t* row = AcnFindRecordRow(record, 1, 0);
        // Calls ReceiveHit directly instead of playing the swing, so each call is exactly one hit;
        // the result is true when the hit lands.
        auto hit = [&]() {
            const float normal[3] = {0.0f, 0.0f, 1.0f};
            const float contact[3] = {0.0f, 100.0f, 80.0f};
            return enemy->ReceiveHit(nullptr, heroine, row, normal, contact, nullptr);
        };
        auto* spawn = static_cast<EnemySpawnRecord*>(enemy->GetSpawnRecord());
        ASSERT_NE(spawn, nullptr);
        // The hp is set through the spawn record, and the check on GetHp below proves that the
        // state reads it from there. A known, high value makes the loss from one hit plain to see.
        spawn->m_hp = spawn->m_maxHp = 1000.0f;
        const float hp = enemy->GetState()->GetHp();
        ASSERT_EQ(hp, 1000.0f);
        enemy->StartBarrierEffect(0, 1.0f);
        EXPECT_TRUE(enemy->IsBarrierUp());
        for (int32_t i = 0; i < 5; ++i) EXPECT_FALSE(hit()) << "absorbed " << i;
        EXPECT_EQ(enemy->GetState()->GetHp(), hp);
        EXPECT_TRUE(hit()) << "the sixth breaks the barrier and lands";
        EXPECT_LT(enemy->GetState()->GetHp(), hp);
        // Still breaking, because no frame has run since the sixth hit.
        EXPECT_EQ(enemy->GetBarrier()->GetBarrierState(), TSkillBarrier::BARRIER_BREAKING);

        // Out of game control the barrier is hidden, and back in shown again.
        heroine->StartBarrierEffect(1, 1.0f);
        // UpdateSkillTasks is what carries the $hud value over to the barrier, so it has to be
        // called after each change before IsShown can follow. IsBarrierUp stays true throughout.
        heroine->UpdateSkillTasks();
        EXPECT_TRUE(heroine->GetBarrier()->IsShown());
        hud.Set(0);
        heroine->UpdateSkillTasks();
        EXPECT_FALSE(heroine->GetBarrier()->IsShown());
        EXPECT_TRUE(heroine->IsBarrierUp());
        hud.Set(1);
        heroine->UpdateSkillTasks();
        EXPECT_TRUE(heroine->GetBarrier()->IsShown());
    }
    // Restored after the inner block, when the characters are already gone.
    hud.Set(savedHud);
    ResetHitTables();
}

// --- bullet lines ------------------------------------------------------------------

class BulletLineStrategy : public TAcrStrategy {
public:
    using TAcrStrategy::TAcrStrategy;
    bool CanFireBullet(int32_t kind) const override {
        m_asked.push_back(kind);
        return m_allow;
    }
    bool m_allow = true;
    // Mutable because CanFireBullet is const and still has to record the kind it was asked about.
    mutable std::vector<int32_t> m_asked;
};

// An entity that says what the bullet lines asked of it.
class BulletLineEntity : public TAcrEntity {
public:
    BulletLineEntity() : TAcrEntity(nullptr), m_testStrategy(nullptr) {}
    // The strategy is a member, so the pointer lives as long as the entity; the cast is needed
    // because this const getter hands out a non-const pointer.
    TAcrStrategy* GetStrategy() const override { return const_cast<BulletLineStrategy*>(&m_testStrategy); }
    // The row is recorded even when the answer is false, so m_shots counts requests and not
    // bullets made.
    bool ShootBullet(const uint8_t* row) override {
        m_shots.push_back(row);
        return m_fires;
    }
    void ReleaseBullets() override { ++m_releases; }
    bool NotifyBulletKind(int32_t kind) override {
        m_kinds.push_back(kind);
        return false;
    }
    bool IsProxyActive() const override { return m_proxy; }

    BulletLineStrategy m_testStrategy;
    std::vector<const uint8_t*> m_shots;
    std::vector<int32_t> m_kinds;
    int32_t m_releases = 0;
    bool m_fires = true;
    bool m_proxy = false;
};

TEST(BulletLines, FireAtTheirMarkWhenTheStrategyAndTheProxyLetThem) {
    std::vector<uint8_t> bytes = CompileSampleActionData("line_actions");
    ASSERT_FALSE(bytes.empty());
    CAcnManager data;
    ASSERT_TRUE(data.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    struct Case {
        const char* m_action;
        bool m_allow;  // the strategy lets kind 7 fly
        bool m_fires;  // the entity makes a bullet
        bool m_proxy;
        int32_t m_shots;  // ShootBullet calls at the mark
        int32_t m_kinds;  // kinds reported
    };
    // "shoot" ignores the proxy, "shoot_plain" fires without one and "shoot_changed" with one. A
    // refusal by the strategy stops the line before ShootBullet, while a ShootBullet that returns
    // false still counts as a shot but reports no kind.
    const Case cases[] = {
        {"shoot", true, true, false, 1, 1},         {"shoot", false, true, false, 0, 0},
        {"shoot", true, false, false, 1, 0},        {"shoot", true, true, true, 1, 1},
        {"shoot_plain", true, true, false, 1, 1},   {"shoot_plain", true, true, true, 0, 0},
        {"shoot_changed", true, true, false, 0, 0}, {"shoot_changed", true, true, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_action) + (c.m_allow ? " allowed" : " refused") + (c.m_fires ? " fires" : "") +
                     (c.m_proxy ? " proxy" : ""));
        AcnActionRecord* record = nullptr;
        ASSERT_TRUE(data.FindAction(vor::CalcNameHash(c.m_action), &record));
        // A new entity for each case starts the recorded shots and kinds from empty.
        BulletLineEntity entity;
        entity.m_testStrategy.m_allow = c.m_allow;
        entity.m_fires = c.m_fires;
        entity.m_proxy = c.m_proxy;
        AcnRunContext context;
        context.Clear();
        context.m_action = record;
        context.m_entity = &entity;
        const CAcnLine* line = record->m_lists[ACN_LIST_FRAME].at(0);
        for (float frame = 1.0f; frame <= 10.0f; frame += 1.0f) {
            // A mark is crossed when the previous frame has reached it and the current one is past
            // it: for mark 2 the pair 1, 2 does nothing and the pair 2, 3 fires. Both values must
            // therefore move together.
            context.m_prevFrame = frame - 1.0f;
            context.m_frame = frame;
            EXPECT_FALSE(line->OnFrame(record, &context));
            // Only the frame that crosses the mark (2) fires.
            if (frame == 2.0f) {
                EXPECT_TRUE(entity.m_shots.empty()) << "2 is not crossed yet";
            }
        }
        // Checked after all ten frames, so a line that fired again after its mark would show up as
        // a second shot.
        EXPECT_EQ(static_cast<int32_t>(entity.m_shots.size()), c.m_shots);
        if (!entity.m_shots.empty()) {
            // Compares addresses: the entity is handed the line's own row, not a copy.
            EXPECT_EQ(entity.m_shots[0], line->GetRow());
        }
        // ASSERT guards the read of the first kind below, which needs a filled vector.
        ASSERT_EQ(static_cast<int32_t>(entity.m_kinds.size()), c.m_kinds);
        if (c.m_kinds > 0) {
            EXPECT_EQ(entity.m_kinds[0], 7);
        }
    }
    // The recall asks once, when its mark (3) is crossed.
    AcnActionRecord* recall = nullptr;
    ASSERT_TRUE(data.FindAction(vor::CalcNameHash("recall"), &recall));
    BulletLineEntity entity;
    AcnRunContext context;
    context.Clear();
    context.m_action = recall;
    context.m_entity = &entity;
    for (float frame = 1.0f; frame <= 10.0f; frame += 1.0f) {
        context.m_prevFrame = frame - 1.0f;
        context.m_frame = frame;
        recall->m_lists[ACN_LIST_FRAME].at(0)->OnFrame(recall, &context);
        // The count turns to 1 at frame 4, with the pair 3, 4, and must still be 1 at frame 10.
        EXPECT_EQ(entity.m_releases, frame > 3.0f ? 1 : 0) << frame;
    }
}

}  // namespace
