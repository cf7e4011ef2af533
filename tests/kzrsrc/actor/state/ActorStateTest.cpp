// The state component: its flags and status bits, the take-off hook, hit
// stop counted down in frames and blended by the weapon gauge, the time
// scale that the actor's actions advance by, and the speed-change task.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "AcnLine.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "GameControl.h"
#include "HitStop.h"
#include "TAcrEntity.h"
#include "TAcrLogic.h"
#include "TActor.h"
#include "TaskTestSupport.h"

namespace {

// One frame at 60 frames a second, in seconds. Hit stop is counted in units of it, so a tick of
// this length takes 1 from the time left and a tick of half the length takes 0.5. The value is not
// exact in float, so the tests below allow for one extra update where a countdown ends.
constexpr float kStateFrame = 1.0f / 60.0f;

// Counts the take-off hook and what the state asks of the input lock.
class TakeOffState : public TAcrState {
public:
    using TAcrState::TAcrState;
    // Reads the flag inside the hook, because after SetAirborne returns the flag is up either way
    // and the order could no longer be told.
    void OnTakeOff() override {
        ++m_takeOffs;
        m_airborneAtHook = CheckFlag(STATE_FLAG_AIRBORNE);
    }
    // The lock calls are kept as plain bits here, so a test can compare the exact set that the
    // state holds at any moment.
    void SetInputLock(uint64_t bits) override { m_lock |= bits; }
    void ClearInputLock(uint64_t bits) override { m_lock &= ~bits; }
    void RefreshInputLock() override { ++m_refreshes; }
    // Hands out the same slot whatever the index and notes which index was asked for. With m_slot
    // left null it stands for an actor without a weapon.
    WeaponSlot* GetWeaponSlot(int32_t index) const override {
        m_askedSlot = index;
        return m_slot;
    }
    int32_t m_takeOffs = 0;
    bool m_airborneAtHook = false;
    uint64_t m_lock = 0;
    int32_t m_refreshes = 0;
    WeaponSlot* m_slot = nullptr;
    // Mutable because GetWeaponSlot is const; -1 means that no slot has been asked for yet.
    mutable int32_t m_askedSlot = -1;
};

// Collects all five flag bytes, so a comparison also catches a write that strays into a
// neighbouring byte.
std::vector<uint8_t> StateFlagBytes(const TAcrState& state) {
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < 5; ++i) bytes.push_back(state.GetFlagByte(i));
    return bytes;
}

TEST(ActorState, EachFlagIsOneBitOfItsByteAndNoFlagLiesPast38) {
    struct Case {
        int32_t m_id;
        int32_t m_byte;
        uint8_t m_bit;
    };
    // The byte is id / 8 and the bit is 1 << (id % 8): flag 21 lies in byte 2 at bit 5, which is
    // 0x20. The rows take both ends of a byte, the step from 7 to 8, and 38 as the last flag.
    const Case cases[] = {{0, 0, 0x01}, {4, 0, 0x10}, {7, 0, 0x80}, {8, 1, 0x01},
                          {21, 2, 0x20}, {31, 3, 0x80}, {37, 4, 0x20}, {38, 4, 0x40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_id);
        TAcrState state(nullptr);
        state.SetFlag(c.m_id, true);
        std::vector<uint8_t> expected(5, 0);
        expected[static_cast<size_t>(c.m_byte)] = c.m_bit;
        EXPECT_EQ(StateFlagBytes(state), expected);
        for (int32_t other = 0; other < STATE_FLAG_COUNT; ++other) EXPECT_EQ(state.CheckFlag(other), other == c.m_id);
        state.SetFlag(c.m_id, false);
        EXPECT_EQ(StateFlagBytes(state), std::vector<uint8_t>(5, 0));
    }

    TAcrState state(nullptr);
    // Flag 39 would still fit the fifth byte as 0x80, so it takes a check of the id, not of the
    // byte index, to refuse it. 40 and 255 lie past the five bytes and -1 before them.
    for (int32_t id : {39, 40, 255, -1}) {
        state.SetFlag(id, true);
        EXPECT_FALSE(state.CheckFlag(id)) << id;
    }
    EXPECT_EQ(StateFlagBytes(state), std::vector<uint8_t>(5, 0)) << "flag 39 and beyond write nothing";
    // 39 flags fill four bytes and seven bits of the fifth, hence 0x7f at the end.
    for (int32_t id = 0; id < STATE_FLAG_COUNT; ++id) state.SetFlag(id, true);
    EXPECT_EQ(StateFlagBytes(state), (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff, 0x7f}))
        << "the fifth byte's top bit is no flag";
    EXPECT_FALSE(state.CheckFlag(39));
}

TEST(ActorState, OnTheGroundUnlessAirborneOrHopping) {
    struct Case {
        std::vector<int32_t> m_raised;
        bool m_ground;
    };
    // Flag 0 or flag 4 alone is enough to leave the ground. 3 and 8 share a bit position or border
    // with them, and 38 is the last flag; none of the three matters.
    const Case cases[] = {{{}, true}, {{0}, false}, {{4}, false}, {{0, 4}, false}, {{3, 8, 38}, true}};
    for (const Case& c : cases) {
        TAcrState state(nullptr);
        for (int32_t id : c.m_raised) state.SetFlag(id, true);
        EXPECT_EQ(state.IsOnGround(), c.m_ground) << testing::PrintToString(c.m_raised);
    }
}

TEST(ActorState, TakingOffCallsTheHookOnceBeforeTheFlagRises) {
    TakeOffState state(nullptr);
    state.SetAirborne();
    EXPECT_EQ(state.m_takeOffs, 1);
    EXPECT_FALSE(state.m_airborneAtHook) << "the hook sees the actor still on the ground";
    EXPECT_TRUE(state.CheckFlag(STATE_FLAG_AIRBORNE));
    state.SetAirborne();
    state.SetAirborne();
    EXPECT_EQ(state.m_takeOffs, 1) << "already airborne: no second take-off";
    // Lowering the flag through SetFlag is all it takes to arm the hook again: SetAirborne goes by
    // the flag's present value and keeps no memory of earlier take-offs.
    state.SetFlag(STATE_FLAG_AIRBORNE, false);  // landed
    state.SetAirborne();
    EXPECT_EQ(state.m_takeOffs, 2);
    // Hopping is not airborne for the hook: flag 0 decides.
    TakeOffState hopping(nullptr);
    hopping.SetFlag(STATE_FLAG_HOP_ACTIVE, true);
    hopping.SetAirborne();
    EXPECT_EQ(hopping.m_takeOffs, 1);
}

TEST(ActorState, StatusBitsAreSeparateAndTransformingHoldsTheInputLock) {
    struct Case {
        const char* m_name;
        void (TAcrState::*m_set)(bool);
        bool (TAcrState::*m_is)() const;
        uint8_t m_bit;
    };
    // Transforming is left out of this table because its setter also works on the input lock,
    // which needs the recording state below.
    const Case cases[] = {
        {"dead", &TAcrState::SetDead, &TAcrState::IsDead, 0x01},
        {"lock-on hold", &TAcrState::SetLockOnHold, &TAcrState::IsLockOnHold, 0x02},
        {"partner command", &TAcrState::SetPartnerCommandBit, &TAcrState::IsPartnerCommandBit, 0x04},
        {"guard held", &TAcrState::SetGuardHeld, &TAcrState::IsGuardHeld, 0x08},
        {"turn lock", &TAcrState::SetTurnLock, &TAcrState::IsTurnLocked, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TAcrState state(nullptr);
        (state.*c.m_set)(true);
        EXPECT_TRUE((state.*c.m_is)());
        EXPECT_EQ(state.GetStatusBits(), c.m_bit);
        (state.*c.m_set)(false);
        // After clearing, the whole byte must be 0, so a setter that touched a second bit would
        // fail here.
        EXPECT_EQ(state.GetStatusBits(), 0);
    }

    TakeOffState state(nullptr);
    state.SetTransforming(true);
    EXPECT_TRUE(state.IsTransforming());
    EXPECT_EQ(state.GetStatusBits(), 0x20);
    // Compared for equality, so the state must ask for exactly this lock and no further bits.
    EXPECT_EQ(state.m_lock, INPUT_LOCK_TRANSFORM);
    EXPECT_EQ(state.m_refreshes, 1);
    state.SetTransforming(false);
    EXPECT_FALSE(state.IsTransforming());
    EXPECT_EQ(state.m_lock, 0u);
    EXPECT_EQ(state.m_refreshes, 1) << "only taking the lock refreshes it";
}

TEST(ActorState, GuardOrCounterIsFlag11OrFlag26) {
    // Goes through every flag, so a missing id and a surplus one both fail.
    for (int32_t id = 0; id < STATE_FLAG_COUNT; ++id) {
        TAcrState state(nullptr);
        state.SetFlag(id, true);
        EXPECT_EQ(state.IsGuardOrCounterState(), id == 11 || id == 26) << id;
    }
}

TEST(HitStop, TheScaleHoldsUntilTheUpdateAfterTheTimeRunsOut) {
    CHitStopData stop;
    EXPECT_EQ(stop.GetScale(), 1.0f);
    EXPECT_EQ(stop.GetRemaining(), 0.0f);
    // The arguments are the scale and the time in frames, while Update takes seconds: each step of
    // 1/60 s takes one frame off the 6.
    stop.Set(0.1f, 6.0f);
    for (int32_t update = 1; update <= 6; ++update) {
        stop.Update(kStateFrame);
        EXPECT_NEAR(stop.GetRemaining(), 6.0f - static_cast<float>(update), 1e-4f) << update;
        // After the sixth update about nothing is left, yet the scale is still 0.1. The update
        // that uses up the time does not restore the scale; a later one that finds no time left
        // does.
        EXPECT_EQ(stop.GetScale(), 0.1f) << "still slowed after update " << update;
    }
    EXPECT_LE(stop.GetRemaining(), 1e-4f);
    // Float steps of 1/60 may leave a sliver: the scale returns on the first
    // update that finds nothing left, never later than the eighth.
    int32_t more = 0;
    // The limit of 3 lets a scale that does not come back fail the checks below instead of looping
    // forever.
    while (stop.GetScale() != 1.0f && more < 3) {
        stop.Update(kStateFrame);
        ++more;
    }
    EXPECT_GE(more, 1);
    // One more update is enough when the sixth reached zero. If it left a sliver, the seventh uses
    // that up and the eighth restores the scale.
    EXPECT_LE(more, 2);
    // An exact comparison: the last step must end on 0 and not slightly below it.
    EXPECT_EQ(stop.GetRemaining(), 0.0f);

    CHitStopData stale;
    stale.Set(0.3f, 0.0f);
    stale.Update(kStateFrame);
    EXPECT_EQ(stale.GetScale(), 1.0f) << "a scale without time left goes back at once";

    CHitStop member;
    EXPECT_STREQ(member.GetClassName(), "CHitStop");
    EXPECT_STREQ(stale.GetClassName(), "CHitStopData");
}

TEST(HitStop, TheStateCountsItsHitStopInFrames) {
    TAcrState state(nullptr);
    EXPECT_EQ(state.GetHitStopScale(), 1.0f);
    state.SetHitStop(0.25f, 2.0f);
    state.TickHitStop(kStateFrame);
    EXPECT_NEAR(state.GetHitStop().GetRemaining(), 1.0f, 1e-5f);
    EXPECT_EQ(state.GetHitStopScale(), 0.25f);
    state.TickHitStop(kStateFrame);
    EXPECT_NEAR(state.GetHitStop().GetRemaining(), 0.0f, 1e-5f);
    state.TickHitStop(kStateFrame);
    // The third tick restores the scale if the second reached zero; otherwise it only clears the
    // sliver and a fourth tick is needed.
    if (state.GetHitStopScale() != 1.0f) state.TickHitStop(kStateFrame);  // a float sliver
    EXPECT_EQ(state.GetHitStopScale(), 1.0f);
    // Half frames at a slower game: time is counted as frames of 1/60 s.
    state.SetHitStop(0.5f, 3.0f);
    state.TickHitStop(kStateFrame * 0.5f);
    EXPECT_NEAR(state.GetHitStop().GetRemaining(), 2.5f, 1e-5f);
}

TEST(HitStop, TheWeaponGaugeBlendsTheTwoRecordsOfAnAttack) {
    struct Case {
        float m_gauge;
        float m_scale;
        float m_frames;
    };
    const CHitStopData a(0.2f, 4.0f), b(0.8f, 10.0f);
    // Below a gauge of 0.4 nothing is set. From 0.4 to 1 the result runs linearly from a to b: at
    // 0.7 the share is 0.3 / 0.6 = 0.5, giving a scale of 0.2 + 0.5 * 0.6 = 0.5 and 4 + 0.5 * 6 =
    // 7 frames.
    const Case cases[] = {{0.0f, 1.0f, 0.0f}, {0.39f, 1.0f, 0.0f}, {0.4f, 0.2f, 4.0f},
                          {0.7f, 0.5f, 7.0f}, {1.0f, 0.8f, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_gauge);
        WeaponSlot slot{};
        slot.m_gauge = c.m_gauge;
        TakeOffState state(nullptr);
        state.m_slot = &slot;
        state.BlendHitStopByWeaponGauge(a, b);
        EXPECT_EQ(state.m_askedSlot, 3) << "the slot of index 18: the previous weapon, 3 in the base";
        EXPECT_NEAR(state.GetHitStopScale(), c.m_scale, 1e-6f);
        EXPECT_NEAR(state.GetHitStop().GetRemaining(), c.m_frames, 1e-5f);
    }
    TAcrState plain(nullptr);
    plain.BlendHitStopByWeaponGauge(a, b);
    EXPECT_EQ(plain.GetHitStopScale(), 1.0f) << "no weapon slot, no blend";
}

TEST(ActorState, ThePlainStateStartsNeutral) {
    TAcrState state(nullptr);
    EXPECT_EQ(state.GetTimeScale(), 1.0f);
    EXPECT_EQ(state.GetMotionRate(), 1.0f);
    EXPECT_EQ(state.GetActionSpeedRate(), 1.0f);
    EXPECT_EQ(state.GetDeathTime(), -1.0f);
    EXPECT_EQ(state.GetStatusBits(), 0);
    for (int32_t i = 0; i < STATE_RATE_COUNT; ++i) {
        EXPECT_EQ(state.GetDamageRate(i), 1.0f) << i;
        EXPECT_EQ(state.GetDifficultyRate(i), 1.0f) << i;
    }
    // Indices outside 0..4 read 0 and write nothing.
    state.SetDamageRate(5, 9.0f);
    state.SetDamageRate(-1, 9.0f);
    EXPECT_EQ(state.GetDamageRate(5), 0.0f);
    EXPECT_EQ(state.GetDamageRate(-1), 0.0f);
    // Entry 4 still holds 1, so the write to index 5 was dropped and not clamped to the last
    // entry.
    EXPECT_EQ(state.GetDamageRate(4), 1.0f);
}

TEST(ActorState, TheTimeScaleMultipliesHitStopActionSpeedAndMotionRate) {
    struct Case {
        float m_hitStop;
        float m_action;
        float m_motion;
    };
    // The third row gives 0.5 * 2 * 1.5 = 1.5, where the slowdown and the speed-up cancel. The
    // last row shows that a motion rate of 0 alone brings the whole scale to 0.
    const Case cases[] = {{1.0f, 1.0f, 1.0f}, {0.1f, 1.0f, 1.0f}, {0.5f, 2.0f, 1.5f}, {1.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        TAcrState state(nullptr);
        state.SetHitStop(c.m_hitStop, 5.0f);
        state.SetActionSpeedRate(c.m_action);
        state.SetMotionRate(c.m_motion);
        EXPECT_EQ(state.GetTimeScale(), 1.0f) << "stored, not recomputed, until the update";
        EXPECT_EQ(state.Update(), vor::TASK_RUNNING);
        EXPECT_FLOAT_EQ(state.GetTimeScale(), c.m_hitStop * c.m_action * c.m_motion);
        // Update reads the hit stop but leaves its time alone; on a plain state, TickHitStop does
        // the counting.
        EXPECT_EQ(state.GetHitStop().GetRemaining(), 5.0f) << "a plain state does not count its hit stop down";
    }
}

// An actor of the given kind built from action data with one action that
// runs until it is replaced; its logic sequence is run frame by frame.
class StateActorFixture : public ::testing::Test {
protected:
    // The asset is compiled on the first call and shared by the actors made later. Bytes, names
    // and asset are members of the fixture, so what the pointers passed here refer to outlives
    // this call.
    TActor* MakeActor(int32_t entityType) {
        if (m_asset == nullptr) {
            // The record name "idle" must match the name hashed in the request below and in
            // ActionFrame, or no frame counter is found.
            const std::string text =
                "chunk Param\nrecord param\nrow 0 40 170 1 7\n"
                "chunk Action\nrecord idle\nrow push 0|0 1000|1000\n";
            std::string error;
            EXPECT_TRUE(CompileActionData(text, &m_bytes, &error)) << error;
            CAssetEntryParam param;
            param.m_name = &m_assetName;
            m_asset = new CAcrAsset(param);
            EXPECT_TRUE(m_asset->SetActionData(m_bytes.data(), static_cast<int32_t>(m_bytes.size())));
        }
        CActorEntryParam entry;
        entry.m_asset = m_asset;
        entry.m_typeCode = entityType;
        entry.m_typeFromData = 0;
        TActor* actor = new TActor;
        actor->Build(m_actorName, entry);
        // Listed before the action is requested, so TearDown deletes the actor even if the request
        // fails.
        m_actors.push_back(actor);
        // EXPECT and not ASSERT, since a gtest ASSERT may only stand in a function that returns
        // void.
        EXPECT_TRUE(actor->GetEntity()->GetAction()->RequestByName(vor::CalcNameHash("idle"), false));
        return actor;
    }
    void TearDown() override {
        // The actors go before the asset they were built from.
        for (TActor* actor : m_actors) delete actor;
        m_actors.clear();
        delete m_asset;
        m_asset = nullptr;
    }
    // One frame of every actor's logic: state, controller, action.
    void Frame(float dt) {
        // A throwaway task whose run sets the frame time; it has to run before the sequences, or
        // they would use the time of an earlier frame.
        vor::Task clock;
        clock.RunRoot(dt);  // the frame time the components read
        for (TActor* actor : m_actors) actor->GetEntity()->RunLogicSequence();
    }
    // The frame counter of the running "idle" (an action without a motion
    // runs beside the current one).
    static float ActionFrame(TActor* actor) {
        for (const CAcnProc* proc : actor->GetEntity()->GetAction()->GetEntry()->m_pool)
            if (proc->m_state == CAcnProc::RUNNING && proc->m_context.m_action != nullptr &&
                proc->m_context.m_action->m_name == vor::CalcNameHash("idle"))
                return proc->m_context.m_frame;
        // No running "idle" was found; a test can tell this from a real counter, which starts at 0
        // or above.
        return -1.0f;
    }

    CHash m_assetName{"state_asset"};
    CHash m_actorName{"state_actor"};
    std::vector<uint8_t> m_bytes;
    CAcrAsset* m_asset = nullptr;
    std::vector<TActor*> m_actors;
};

TEST_F(StateActorFixture, AnActorsTimeScaleReachesItsActionsFrames) {
    TActor* actor = MakeActor(ENTITY_MODEL);
    TAcrState* state = actor->GetEntity()->GetState();
    ASSERT_NE(state, nullptr);
    Frame(kStateFrame);  // first run: the components start
    const float start = ActionFrame(actor);
    ASSERT_GE(start, 0.0f);
    state->SetHitStop(0.5f, 100.0f);
    state->SetMotionRate(0.5f);
    // The scale is 0.5 * 0.5 = 0.25, so four frames advance the action by 1. The 100 frames of hit
    // stop are far from used up.
    for (int32_t i = 0; i < 4; ++i) Frame(kStateFrame);
    EXPECT_FLOAT_EQ(GetActorTimeScale(state), 0.25f) << "through the strategy";
    EXPECT_FLOAT_EQ(GetActorTimeScale(actor->GetEntity()), 0.25f) << "from any component";
    EXPECT_NEAR(ActionFrame(actor) - start, 4 * 0.25f, 1e-4f);
    state->SetMotionRate(2.0f);
    state->SetHitStop(1.0f, 0.0f);
    Frame(kStateFrame);
    // The earlier 1 plus one frame at scale 2. Had the action used the scale of the frame before,
    // it would have gained only 0.25.
    EXPECT_NEAR(ActionFrame(actor) - start, 1.0f + 2.0f, 1e-4f) << "this frame's scale, recomputed first";
}

TEST_F(StateActorFixture, HitStopFreezesBothActorsForItsFramesWhileOthersRun) {
    TActor* attacker = MakeActor(ENTITY_ENEMY);
    TActor* defender = MakeActor(ENTITY_ENEMY);
    TActor* bystander = MakeActor(ENTITY_ENEMY);
    Frame(kStateFrame);
    const float a0 = ActionFrame(attacker), d0 = ActionFrame(defender), b0 = ActionFrame(bystander);
    // At scale 0 the counter does not move at all, which is why the loop can find frozen frames by
    // exact equality.
    attacker->GetEntity()->GetState()->SetHitStop(0.0f, 6.0f);
    defender->GetEntity()->GetState()->SetHitStop(0.0f, 6.0f);
    int32_t frozen = 0;
    for (int32_t frame = 1; frame <= 12; ++frame) {
        Frame(kStateFrame);
        EXPECT_NEAR(ActionFrame(bystander) - b0, static_cast<float>(frame), 1e-3f) << "the bystander runs on";
        EXPECT_EQ(ActionFrame(attacker) - a0, ActionFrame(defender) - d0) << "both stop alike";
        if (ActionFrame(attacker) == a0) ++frozen;
    }
    EXPECT_GE(frozen, 6);
    EXPECT_LE(frozen, 7) << "a float sliver of the last frame may cost one more";
    // Of 12 frames, 6 or 7 are frozen, so the action advances by 6 or 5.
    EXPECT_NEAR(ActionFrame(attacker) - a0, static_cast<float>(12 - frozen), 1e-3f) << "then full speed again";
    EXPECT_EQ(attacker->GetEntity()->GetState()->GetHitStopScale(), 1.0f);
}

// The state ids an action's state-change lines put the actor into, in line order.
std::vector<int32_t> SampleStateIds(const CAcnManager& data, const char* action) {
    std::vector<int32_t> ids;
    AcnActionRecord* record = nullptr;
    // A missing action gives {-1}, so it cannot pass for an action without state changes, such as
    // the heroine's "idle", which gives an empty list.
    if (!data.FindAction(vor::CalcNameHash(action), &record)) return {-1};
    for (const CAcnLine* line : record->m_lists[ACN_LIST_ALL])
        if (const auto* change = dynamic_cast<const CAcnLineStateChange*>(line)) ids.push_back(change->GetStateId());
    return ids;
}

TEST(ActorState, TheSampleActorsActionsPutThemIntoStates) {
    struct Case {
        const char* m_sample;
        const char* m_action;
        std::vector<int32_t> m_ids;
    };
    const Case cases[] = {
        {"heroine", "guard", {139, 107}},  {"heroine", "counter", {288, 292}}, {"heroine", "hop", {144, 147}},
        {"heroine", "air_attack", {134}}, {"heroine", "idle", {}},            {"enemy", "down", {84}},
        {"enemy", "stagger", {145}},      {"enemy", "limp", {165}},           {"enemy", "rise", {306, 310}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_sample << " " << c.m_action);
        // Declared before the manager that loads from it, so the bytes are destroyed after it.
        const std::vector<uint8_t> bytes = CompileSampleActionData(c.m_sample);
        CAcnManager data;
        ASSERT_TRUE(data.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
        EXPECT_EQ(SampleStateIds(data, c.m_action), c.m_ids) << "an id past 309 stands for none (310)";
    }
}

TEST(ChangeSpeed, TheGameRunsAtItsSpeedUntilTheTimeIsUpThenRestores) {
    // The game's time scale is shared by the whole program. Each test sets it first and leaves it
    // at 1 for the next.
    CGameControl::SetTimeScale(1.0f);
    auto* parent = new testsupport::EventRecorder;
    auto* change = static_cast<TChangeSpeed*>(parent->AddChild(new TChangeSpeed(0.5f, 2.0f)));
    EXPECT_STREQ(change->GetClassName(), "TChangeSpeed");
    EXPECT_EQ(CGameControl::GetTimeScale(), 0.5f) << "in force at once";
    EXPECT_EQ(change->GetRestoreScale(), 1.0f);
    // 0.5 * 2 = 1. The frames passed in are scaled by the same 0.5, so each update takes off 0.5 /
    // 60 and the count still lasts 120 updates.
    EXPECT_EQ(change->GetRemaining(), 1.0f) << "speed x duration of scaled time";
    int32_t frames = 0;
    // The loop ends when the parent has dropped the finished child, so the pointer to it is not
    // used after this.
    while (parent->GetFirstChild() != nullptr && frames < 1000) {
        parent->RunRoot(CGameControl::GetTimeScale() * kStateFrame);  // the application scales the frame
        ++frames;
        // In the frame that ends the task the old scale is already back, so the slowed value is
        // checked only while the child remains.
        if (parent->GetFirstChild() != nullptr) {
            EXPECT_EQ(CGameControl::GetTimeScale(), 0.5f);
        }
    }
    // 2 seconds of real time counted by 120 updates; the frame it starts in
    // runs its first step (no countdown) and a float sliver may take one more.
    EXPECT_GE(frames, 121);
    EXPECT_LE(frames, 122);
    EXPECT_EQ(parent->m_events, std::vector<vor::TaskEventCode>{1});
    EXPECT_EQ(CGameControl::GetTimeScale(), 1.0f);
    delete parent;
}

TEST(ChangeSpeed, EndingItEarlyStillRestores) {
    CGameControl::SetTimeScale(0.8f);
    {
        auto* parent = new testsupport::EventRecorder;
        vor::Task* change = parent->AddChild(new TChangeSpeed(0.1f, 5.0f));
        parent->RunRoot(kStateFrame);
        change->SetState(vor::TASK_FINISHED);
        parent->RunRoot(kStateFrame);
        EXPECT_EQ(parent->GetFirstChild(), nullptr);
        EXPECT_TRUE(parent->m_events.empty()) << "ended by its owner: nothing posted";
        // Back to 0.8, the scale found at construction, and not to a fixed 1.
        EXPECT_EQ(CGameControl::GetTimeScale(), 0.8f);
        delete parent;
    }
    // This one has no parent and is never run: deleting it must be enough to restore the scale.
    auto* change = new TChangeSpeed(2.0f, 1.0f);
    change->SetRestoreScale(0.3f);
    delete change;
    EXPECT_EQ(CGameControl::GetTimeScale(), 0.3f) << "the restore scale its owner gave it";
    CGameControl::SetTimeScale(1.0f);
}

}  // namespace
