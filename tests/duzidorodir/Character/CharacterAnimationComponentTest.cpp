// The character animation component: gait weights by speed, gaits in phase
// and played backwards, idle clips after standing still, one-shots with
// their fades and script callbacks, and the network it poses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../Animation/AnimatableTestClips.h"
#include "Character/ZodivCharacterAnimationComponent.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ScriptTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace animtest;
using namespace Zodiv::PCharacter;
using Vectormath::Aos::Vector3;

// Moves the global time that the gait and clip clocks run on. The component's update(dt) counts
// fades and timers but does not move those clocks, so tests call both where both matter. A failed
// ASSERT here leaves this helper, not the calling test.
void Advance(float seconds) { ASSERT_EQ(PTimeController::AdvanceGlobalTime(seconds), PE_NOERR); }

// Callbacks note the clip's name and whether the component still plays a one-shot.
const char* const kScript =
    "log = ''\n"
    "function tick(c) end\n"
    "function onWave(data)\n"
    "  log = log .. data.m_animationName:c_str() .. ':' .. tostring(data.m_characterAnimationComponent:getPlayingOneShotAnim()) .. ' '\n"
    "end\n";

// One entity with a placement to measure speed from, an instance holding the node that the clips
// pose, and the component under test. Each clip keeps the node's x in a range of its own, so x
// tells which clip is playing. SetUp configures the component but does not start it: a test may
// still change the configuration, then calls start or startWithScript.
class CharacterAnimation : public ::testing::Test, protected testsupport::ScriptContext {
protected:
    static void SetUpTestSuite() { StartEvaluation(); }
    void SetUp() override {
        // Gait clips move node "A" over different ranges; idles and the one-shot elsewhere.
        m_walk = m_clips.add("walk", "A", 0.0f, 1.0f, 0.0f, 1.0f);
        m_run = m_clips.add("run", "A", 0.0f, 0.5f, 10.0f, 11.0f);
        m_sprint = m_clips.add("sprint", "A", 0.0f, 2.0f, 20.0f, 22.0f);
        m_idleA = m_clips.add("idle_look", "A", 0.0f, 2.0f, 100.0f, 100.0f);
        m_idleB = m_clips.add("idle_stretch", "A", 0.0f, 2.0f, 200.0f, 200.0f);
        m_wave = m_clips.add("wave", "A", 0.0f, 1.0f, 300.0f, 301.0f);
        ASSERT_EQ(m_clips.compile(), PE_NOERR);

        PCharacterAnimationConfig& config = m_component.m_config;
        config.m_animationSet = m_clips.set();
        ASSERT_EQ(config.m_transports.resize(1), PE_NOERR);
        PCharacterAnimationTransportConfig& transport = config.m_transports[0];
        // Out of speed order: the component sorts them.
        ASSERT_EQ(transport.m_gaits.resize(3), PE_NOERR);
        transport.m_gaits[0] = Gait(m_run, 3.0f, 0.5f);
        transport.m_gaits[1] = Gait(m_walk, 0.5f, 1.0f);
        transport.m_gaits[2] = Gait(m_sprint, 10.0f, 0.25f);
        ASSERT_EQ(transport.m_idleAnimClips.append(m_idleA), PE_NOERR);
        ASSERT_EQ(transport.m_idleAnimClips.append(m_idleB), PE_NOERR);

        m_entity.m_worldMatrix = &m_placement;
        // The clips address their target by name, so the node needs the name used in the clips
        // above.
        m_node.setName("A");
        ASSERT_EQ(m_instances.addInstance(PTypedObject{{}, &m_node, GetTypeDescriptor<PScene::PNode>()}), PE_NOERR);
        ASSERT_EQ(m_entity.addComponent(&m_instances), PE_NOERR);
        ASSERT_EQ(m_entity.addComponent(&m_component), PE_NOERR);
        ASSERT_NE(openScriptContext(), nullptr);
    }
    void TearDown() override {
        // The script is ended while its context and scheduler still exist, and the components
        // leave the entity before any of them is destroyed. The results of the removals are not
        // checked, because one test has already taken m_component out.
        m_component.terminateScript();
        if (m_scriptState) PScripting::DestroyScriptContext(m_scriptState);
        m_scheduler.clear();
        m_entity.removeComponent(&m_component);
        m_entity.removeComponent(&m_instances);
        closeScriptContext();
    }
    static PCharacterMotionGait Gait(PAnimationClip* clip, float limit, float multiplier) {
        PCharacterMotionGait gait;
        gait.m_animClip = clip;
        gait.m_animSpeedLimit = limit;
        gait.m_speedAdjust = true;
        gait.m_speedMultiplier = multiplier;
        return gait;
    }
    // Started with a script whose functions it can call back.
    void startWithScript() {
        ASSERT_EQ(m_scheduler.addPooledContext(512 * 1024), PE_NOERR);
        m_scheduler.getAsyncProcessBuffer().setStorage(m_callbackStorage, sizeof(m_callbackStorage));
        const std::string chunk = kScript;
        ASSERT_EQ(m_script.m_scriptChunk.resize(uint32_t(chunk.size())), PE_NOERR);
        std::memcpy(m_script.m_scriptChunk.getData(), chunk.data(), chunk.size());
        m_script.m_sourceName.assign("scripts/character/hero.lua");
        m_script.m_defaultEntryPoint.assign("tick");
        m_scriptState = PScripting::CreateScriptContext(&m_script, PScripting::ScriptAllocator);
        ASSERT_NE(m_scriptState, nullptr);
        ASSERT_EQ(m_component.initialiseScript(&m_scheduler, &m_script, m_scriptState), PE_NOERR);
    }
    void start() { ASSERT_EQ(m_component.initialiseScript(nullptr, nullptr, nullptr), PE_NOERR); }
    // The entity moved so that the smoothed speed becomes exactly v.
    void setSpeed(float v, float dt = 0.1f) {
        // A speed needs two positions, so the first use records where the entity stands before
        // moving it.
        if (!m_sampled) m_component.updateSpeed(dt);
        m_sampled = true;
        // The smoothed speed is the mean of the old one and the new sample, so the sample must be
        // 2v - old. From 0 to 1.5 in 0.1 s the step is 0.3: a sample of 3, halved to 1.5.
        const float step = (2.0f * v - m_component.getSmoothedSpeed()) * dt;
        PMatrix4x3 m = m_placement.getMatrix();
        m.m_elements[10] += step;  // along its z axis
        m_placement.setMatrix4x3(m);
        m_component.updateSpeed(dt);
        ASSERT_NEAR(m_component.getSmoothedSpeed(), v, 1e-3f * (1.0f + std::fabs(v)));
    }
    // Sources stand in the order of the gait records, not of speed: 0 run, 1 walk, 2 sprint, then
    // 3 for the layer that plays idles and one-shots.
    float weight(uint32_t source) const { return m_component.getBlender().m_sourceWeights[source]; }
    uint32_t pending() {
        uint32_t n = 0;
        for (PScripting::PScheduledScript* r = *m_scheduler.getPendingList(); r; r = r->m_next) ++n;
        return n;
    }
    std::string log() {
        lua_getglobal(m_scriptState, "log");
        // Copied before the stack is cleared, since Lua owns the characters and may free them once
        // the value is popped.
        std::string text = lua_tostring(m_scriptState, -1);
        lua_settop(m_scriptState, 0);
        return text;
    }
    void evaluate() { evaluate(&m_component); }
    static void evaluate(PCharacterAnimationComponent* component) {
        PAnimationNetworkInstance* network = component->getNetworkInstance();
        // The slot arrays are reserved to this network's need before it is queued; drain then runs
        // the evaluation that poses the node. The function takes the component as an argument so
        // that the copy test can pose its copy as well.
        ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(network->getSlotArrayElementsRequired()),
                  PE_NOERR);
        PAnimationNetworkInstance* cells[16];
        PAnimationEvaluationQueue queue(cells, 16);
        ASSERT_EQ(queue.enqueue(network), PE_NOERR);
        queue.drain();
    }
    float nodeX() const { return m_node.getLocalMatrix().getCol3().getX(); }

    TestClips m_clips;
    PAnimationClip *m_walk = nullptr, *m_run = nullptr, *m_sprint = nullptr;
    PAnimationClip *m_idleA = nullptr, *m_idleB = nullptr, *m_wave = nullptr;
    PWorldMatrix m_placement;
    PScene::PNode m_node;
    PInstancesComponent m_instances;
    PEntity m_entity;
    PScripting::PScheduler m_scheduler;
    PScripting::PScript m_script;
    lua_State* m_scriptState = nullptr;
    // Declared after the clips, entity, scheduler and script it refers to, so it is destroyed
    // before them.
    PCharacterAnimationComponent m_component;
    testsupport::CapturedOutput m_output;
    bool m_sampled = false;
    alignas(16) uint8_t m_callbackStorage[4096];
};

TEST_F(CharacterAnimation, StartBuildsTheBlenderFromTheConfiguration) {
    EXPECT_TRUE(m_component.getIsOnGround());
    start();
    EXPECT_EQ(m_component.getGaitSourceCount(), 3u);
    EXPECT_EQ(m_component.m_config.m_transportsInUse, 1u);
    const PCharacterAnimationTransportConfig& transport = m_component.m_config.m_transports[0];
    EXPECT_TRUE(transport.m_gaits.isOwned()) << "the start works on a copy of its own";
    EXPECT_EQ(transport.m_gaitCount, 3u);
    EXPECT_EQ(transport.m_idleCount, 2u);
    // Sorted by the speed limits 0.5, 3 and 10 as pointers to the records, which themselves stay
    // in their configured order.
    EXPECT_EQ(transport.m_sortedGaits[0]->m_animClip, m_walk);
    EXPECT_EQ(transport.m_sortedGaits[1]->m_animClip, m_run);
    EXPECT_EQ(transport.m_sortedGaits[2]->m_animClip, m_sprint);
    const PAnimationWeightedBlenderController& blender = m_component.getBlender();
    ASSERT_EQ(blender.m_sources.getCount(), 5u);  // three gaits, the layer and one never set
    EXPECT_NE(blender.m_sources[3], nullptr);
    EXPECT_EQ(blender.m_sources[4], nullptr);
    // Before the first update the first record, the run, has the full weight; the speed has no say
    // yet.
    EXPECT_EQ(weight(0), 1.0f);
    EXPECT_EQ(weight(1), 0.0f);
    EXPECT_EQ(weight(3), 0.0f);
    EXPECT_EQ(m_component.getNetworkInstance()->getBoundSet(), m_clips.set());
    // True while locomotion plays, not while an idle clip does: an idle clip is reported by
    // getPlayingOneShotInteruptableAnim and a requested clip by getPlayingOneShotAnim.
    EXPECT_TRUE(m_component.getPlayingIdleAnim());
    // Every gait runs one cycle per cycle of the first record's clip (the run, 0.5 s).
    EXPECT_FLOAT_EQ(m_component.getGaitClock(0).m_localRange, 0.5f);
    // The ranges are the lengths of the clips themselves, 2 s for the sprint and 1 s for the walk,
    // so in one common cycle each clock crosses its whole clip.
    EXPECT_FLOAT_EQ(m_component.getGaitClock(2).m_localRange, 2.0f);
    EXPECT_FLOAT_EQ(m_component.getGaitClock(1).m_localRange, 1.0f);
}

TEST_F(CharacterAnimation, GaitWeightsFollowTheSpeedBands) {
    start();
    struct Row {
        float speed;
        // The weights below fit a cross-fade one unit wide around a gait's limit: the walk hands
        // over to the run between 0 and 1, the run to the sprint between 2.5 and 3.5, so a speed
        // of 3.2 gives 0.3 and 0.7.
        float walk, run, sprint;
        float rate;  // the locomotion clock's scale
    };
    // Sources by record position: run 0, walk 1, sprint 2.
    const Row rows[] = {
        {0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
        {0.5f, 0.5f, 0.5f, 0.0f, 0.5f * (0.5f * 1.0f + 0.5f * 0.5f)},
        {1.5f, 0.0f, 1.0f, 0.0f, 1.5f * 0.5f},
        {3.2f, 0.0f, 0.3f, 0.7f, 3.2f * (0.3f * 0.5f + 0.7f * 0.25f)},
        {-1.5f, 0.0f, 1.0f, 0.0f, -1.5f * 0.5f},  // the magnitude chooses, the sign plays backwards
        {20000.0f, 0.0f, 0.0f, 0.5f, 20000.0f * 0.25f},  // limited to 10000 for the weights only
    };
    for (const Row& row : rows) {
        setSpeed(row.speed);
        // An update of 0 s recomputes weights and rate without adding standing time, so the row at
        // speed 0 cannot start an idle.
        ASSERT_EQ(m_component.update(0.0f), PE_NOERR);
        EXPECT_NEAR(weight(1), row.walk, 1e-3f) << row.speed;
        EXPECT_NEAR(weight(0), row.run, 1e-3f) << row.speed;
        EXPECT_NEAR(weight(2), row.sprint, 1e-3f) << row.speed;
        // The rate is the signed speed times the mean of the gaits' multipliers by weight: 3.2 *
        // (0.3 * 0.5 + 0.7 * 0.25) = 1.04. At 20000 the sprint's multiplier counts in full
        // although its weight is 0.5.
        EXPECT_NEAR(m_component.getLocomotionClock().m_scale, row.rate, 1e-3f * (1.0f + std::fabs(row.rate)))
            << row.speed;
    }
}

TEST_F(CharacterAnimation, WalkingBackwardsPlaysTheGaitsBackwardsWithoutAJump) {
    start();
    setSpeed(1.5f);
    m_component.update(0.1f);
    const float forward = m_component.getGaitClock(0).getTime();
    Advance(0.05f);
    const float later = m_component.getGaitClock(0).getTime();
    // The clock may wrap at 0.5 between the two readings, which makes the difference negative;
    // adding one range and taking the remainder gives the distance moved forward, here 0.05 * 0.75
    // = 0.0375.
    EXPECT_GT(std::fmod(later - forward + 0.5f, 0.5f), 0.0f);
    setSpeed(-1.5f);
    m_component.update(0.1f);
    EXPECT_NEAR(m_component.getGaitClock(0).getTime(), later, 1e-4f) << "a new rate keeps the time";
    Advance(0.05f);
    // The run sets the common cycle (it is the first record): 0.75 of its time per second, backwards.
    const float back = later - m_component.getGaitClock(0).getTime();
    EXPECT_NEAR(std::fmod(back + 0.5f, 0.5f), 0.05f * 0.75f, 1e-4f);
}

TEST_F(CharacterAnimation, AFrameWithoutTimeGivesNoSpeedSample) {
    start();
    setSpeed(2.0f);
    PMatrix4x3 m = m_placement.getMatrix();
    m.m_elements[10] += 5.0f;
    m_placement.setMatrix4x3(m);
    EXPECT_EQ(m_component.updateSpeed(0.0f), PE_NOERR);
    // Dividing the 5 units by no time would give an infinite speed, so the old value stays.
    EXPECT_FLOAT_EQ(m_component.getSmoothedSpeed(), 2.0f);
    // The position was recorded: the next frame measures from there.
    EXPECT_EQ(m_component.updateSpeed(0.1f), PE_NOERR);
    // Nothing has moved since, so the sample is 0 and the mean (2 + 0) / 2 = 1. Had the jump not
    // been recorded, it would count now as a sample of 50 and give 26.
    EXPECT_FLOAT_EQ(m_component.getSmoothedSpeed(), 1.0f);
}

TEST_F(CharacterAnimation, StandingStillStartsAnIdleThatEndsWithoutCallback) {
    startWithScript();
    std::srand(7);
    // Repeats the component's own draw to learn which idle it will take. Seeding again below makes
    // the component draw the same number, as long as nothing else calls rand in between.
    const uint32_t expected = uint32_t(std::rand() >> 8) % 2;
    std::srand(7);
    setSpeed(0.2f);  // below the threshold of 0.5
    m_component.update(0.5f);
    m_component.update(0.5f);
    EXPECT_TRUE(m_component.getPlayingIdleAnim()) << "1.0 s is not over the time-out";
    m_component.update(0.01f);
    ASSERT_TRUE(m_component.getPlayingOneShotInteruptableAnim());
    EXPECT_EQ(m_component.getLayerClip(), expected == 0 ? m_idleA : m_idleB);
    // A full 2 s remain: the update that starts an idle takes nothing off its playing time.
    EXPECT_FLOAT_EQ(m_component.getRemainingTime(), 2.0f);
    EXPECT_EQ(m_component.getLayerWeight(), 0.0f) << "the starting update still fades out";
    m_component.update(0.25f);
    // An idle fades in over 1 s, so 0.25 s give a weight of 0.25.
    EXPECT_FLOAT_EQ(m_component.getLayerWeight(), 0.25f);
    EXPECT_NEAR(weight(3), 0.25f, 1e-6f);
    // At 0.2 the walk has 0.8 and the run 0.2 of what the layer leaves.
    EXPECT_NEAR(weight(1), 0.8f * 0.75f, 1e-6f);
    EXPECT_NEAR(weight(0), 0.2f * 0.75f, 1e-6f);

    // Moving ends it at once, without a callback, and the layer fades out over 1 s.
    setSpeed(1.5f);
    m_component.update(0.1f);
    EXPECT_TRUE(m_component.getPlayingIdleAnim());
    // The fade-out starts in the same update: 0.25 - 0.1 = 0.15. A one-shot that runs out starts
    // to fade only in the update after.
    EXPECT_NEAR(m_component.getLayerWeight(), 0.15f, 1e-6f);
    m_component.update(0.2f);
    EXPECT_EQ(m_component.getLayerWeight(), 0.0f);
    EXPECT_EQ(pending(), 0u);

    // Standing again: an idle that runs out goes back to locomotion, also without a callback.
    setSpeed(0.0f);
    m_component.update(1.1f);
    ASSERT_TRUE(m_component.getPlayingOneShotInteruptableAnim());
    m_component.update(1.0f);
    // 1.0 + 1.01 s exceed the clip's 2 s; the 1.1 s of the starting update do not count.
    m_component.update(1.01f);
    EXPECT_TRUE(m_component.getPlayingIdleAnim());
    EXPECT_EQ(pending(), 0u);
}

TEST_F(CharacterAnimation, WithoutIdleClipsStandingNeverLeavesLocomotion) {
    m_component.m_config.m_transports[0].m_idleAnimClips.resize(0);
    start();
    setSpeed(0.0f);
    for (int i = 0; i < 10; ++i) m_component.update(0.7f);
    EXPECT_TRUE(m_component.getPlayingIdleAnim());
    EXPECT_EQ(m_component.getLayerClip(), nullptr);
}

TEST_F(CharacterAnimation, AOneShotFadesInPlaysAndCallsItsScriptFunctionWhenItEnds) {
    startWithScript();
    setSpeed(1.5f);
    m_component.playOneShotAnim("wave", 2.0f, 0.0f, 0.0f, "onWave");
    EXPECT_TRUE(m_component.getPlayingOneShotAnim());
    // The clip of 1 s played at speed 2 lasts 0.5 s.
    EXPECT_FLOAT_EQ(m_component.getRemainingTime(), 0.5f);
    EXPECT_EQ(m_component.getCallbackName(), "onWave");
    m_component.update(0.2f);
    EXPECT_EQ(m_component.getLayerWeight(), 1.0f) << "a blend-in of 0 is at full weight at once";
    EXPECT_EQ(weight(0), 0.0f);
    m_component.update(0.2f);
    EXPECT_TRUE(m_component.getPlayingOneShotAnim()) << "movement does not interrupt it";
    EXPECT_EQ(pending(), 0u);
    m_component.update(0.2f);  // 0.6 s: its 0.5 s are over in this update
    EXPECT_FALSE(m_component.getPlayingOneShotAnim());
    EXPECT_EQ(m_component.getLayerWeight(), 1.0f) << "the fade-out starts in the next update";
    ASSERT_EQ(pending(), 1u);
    // The callback waits in the list until it is executed here, and by then the component is out
    // of one-shot mode, so the script logs false.
    ASSERT_EQ(m_scheduler.executePending(m_scheduler.getPendingList()), PE_NOERR);
    EXPECT_EQ(log(), "wave:false ") << m_output.take();
    m_component.update(0.01f);
    EXPECT_EQ(m_component.getLayerWeight(), 0.0f) << "a blend-out of 0 drops it at once";
    EXPECT_NEAR(weight(0), 1.0f, 1e-6f);
}

// A one-shot that does not advance has no playing time: it ends, with its
// callback, in the next update instead of holding the layer for ever.
TEST_F(CharacterAnimation, AOneShotAtSpeedZeroEndsAtTheNextUpdate) {
    startWithScript();
    // The clip's length divided by zero would be infinite and by NaN would be NaN, and no
    // countdown brings either to an end; the remaining time is 0 instead. Both signs of zero are
    // tried.
    for (const float speed : {0.0f, -0.0f, std::nanf("")}) {
        SCOPED_TRACE(speed);
        m_component.playOneShotAnim("wave", speed, 0.0f, 0.0f, "onWave");
        EXPECT_TRUE(m_component.getPlayingOneShotAnim());
        EXPECT_EQ(m_component.getRemainingTime(), 0.0f);
        m_component.update(0.1f);
        EXPECT_FALSE(m_component.getPlayingOneShotAnim());
        ASSERT_EQ(pending(), 1u);
        ASSERT_EQ(m_scheduler.executePending(m_scheduler.getPendingList()), PE_NOERR);
    }
    EXPECT_EQ(log(), "wave:false wave:false wave:false ") << m_output.take();
}

TEST_F(CharacterAnimation, BlendTimesShapeTheLayerWeight) {
    start();
    setSpeed(1.5f);
    m_component.playOneShotAnimWithoutCallBack("wave", 1.0f, 0.5f, 0.25f);
    struct Row {
        float dt;
        float weight;
        bool playing;
    };
    // With 0.5 s in, 0.25 s out and a clip of 1 s: 0.1 / 0.5 = 0.2, then 0.4 / 0.5 = 0.8, then
    // held at 1. At 1.05 s in all the clip is over but the weight stays for that update; next
    // comes 1 - 0.1 / 0.25 = 0.6, and the last step is cut off at 0.
    const Row rows[] = {{0.1f, 0.2f, true}, {0.3f, 0.8f, true}, {0.3f, 1.0f, true},
                        {0.35f, 1.0f, false}, {0.1f, 0.6f, false}, {0.2f, 0.0f, false}};
    for (const Row& row : rows) {
        m_component.update(row.dt);
        EXPECT_NEAR(m_component.getLayerWeight(), row.weight, 1e-5f);
        EXPECT_EQ(m_component.getPlayingOneShotAnim(), row.playing);
    }
}

TEST_F(CharacterAnimation, AMissingClipWarnsButStillEntersOneShotMode) {
    start();
    // Throws away what was captured so far, so the search below sees only what the next call
    // prints.
    m_output.take();
    m_component.playOneShotAnim("dance", 1.0f, 0.3f, 0.4f, "onDance");
    EXPECT_NE(m_output.take().find("One shot animation clip 'dance' not found in animation set."), std::string::npos);
    EXPECT_TRUE(m_component.getPlayingOneShotAnim());
    EXPECT_EQ(m_component.getLayerClip(), nullptr);
    EXPECT_EQ(m_component.getCallbackName(), "onDance");
    // A part of a name is enough.
    m_component.playOneShotAnimWithoutCallBack("wav", 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(m_component.getLayerClip(), m_wave);
    EXPECT_EQ(m_component.getCallbackName(), "onDance") << "a one-shot without callback keeps the name";
}

TEST_F(CharacterAnimation, WithoutATransportUpdateChangesNothing) {
    m_component.m_config.m_transports.resize(0);
    start();
    m_component.playOneShotAnimWithoutCallBack("wave", 1.0f, 0.0f, 0.0f);
    const float remaining = m_component.getRemainingTime();
    EXPECT_EQ(m_component.update(0.5f), PE_NOERR);
    // The update ends before any timer is counted, so the one-shot neither runs down nor ends
    // while there is no transport.
    EXPECT_EQ(m_component.getRemainingTime(), remaining);
    EXPECT_TRUE(m_component.getPlayingOneShotAnim());
}

TEST_F(CharacterAnimation, TheNetworkPosesTheNodeFromGaitsAndLayer) {
    start();
    setSpeed(1.5f);  // the run alone: x from 10 to 11 over its half-second clip
    m_component.update(0.1f);
    evaluate();
    // The run's clock follows the global time, which earlier tests may have moved, so its exact
    // position is not known here and only the clip's range is checked.
    EXPECT_GE(nodeX(), 10.0f);
    EXPECT_LE(nodeX(), 11.0f);
    m_component.playOneShotAnimWithoutCallBack("wave", 1.0f, 0.0f, 0.0f);
    m_component.update(0.1f);
    // The wave's clock starts when the clip is requested and follows the global time: 0.5 s into
    // its 1 s is x = 300.5. The 0.1 s of the update count for the fade and the remaining time, not
    // for the pose.
    Advance(0.5f);
    evaluate();
    EXPECT_NEAR(nodeX(), 300.5f, 1e-2f) << "the layer at full weight, halfway through";
}

// A script's copy by value: every member in storage of its own, every link
// moved onto the copy, so it poses the node on its own once the source is gone.
TEST_F(CharacterAnimation, ACopyByValuePlaysOnAfterTheSourceIsGone) {
    // On the heap, so the test can destroy it while the copy lives on.
    auto* source = new PCharacterAnimationComponent;
    source->m_config = m_component.m_config;
    ASSERT_EQ(m_entity.removeComponent(&m_component), PE_NOERR);
    ASSERT_EQ(m_entity.addComponent(source), PE_NOERR);
    ASSERT_EQ(source->initialiseScript(nullptr, nullptr, nullptr), PE_NOERR);
    source->playOneShotAnim("wave", 1.0f, 0.0f, 0.0f, "onWave");
    source->update(0.1f);

    PCharacterAnimationComponent copy;
    setGlobal("source", source);
    lua_getglobal(m_state, "source");
    GetTypeDescriptor<PCharacterAnimationComponent>()->getValueFromScriptContext(m_state, &copy);
    lua_settop(m_state, 0);
    // The copy belongs to no entity, yet it poses the same node at the end: its network does not
    // need the entity for that.
    EXPECT_EQ(copy.getEntity(), nullptr);
    EXPECT_TRUE(copy.getPlayingOneShotAnim());
    EXPECT_EQ(copy.getLayerClip(), m_wave);
    EXPECT_EQ(copy.getLayerWeight(), 1.0f);
    EXPECT_EQ(copy.getRemainingTime(), source->getRemainingTime());
    EXPECT_EQ(copy.getCallbackName(), "onWave");
    EXPECT_NE(copy.getCallbackName().text(), source->getCallbackName().text());
    EXPECT_EQ(copy.getGaitSourceCount(), 3u);
    ASSERT_EQ(copy.m_config.m_transports.getCount(), 1u);
    const PCharacterAnimationTransportConfig& transport = copy.m_config.m_transports[0];
    EXPECT_NE(transport.m_gaits.getData(), source->m_config.m_transports[0].m_gaits.getData());
    EXPECT_EQ(transport.m_sortedGaits[0], &transport.m_gaits[1]) << "the walk, in the copy's own records";
    EXPECT_NE(copy.getBlender().m_sources.getData(), source->getBlender().m_sources.getData());
    EXPECT_EQ(copy.getNetworkInstance()->getBoundSet(), m_clips.set());
    // Taken off the entity first, which would otherwise keep a pointer to deleted memory.
    ASSERT_EQ(m_entity.removeComponent(source), PE_NOERR);
    delete source;

    // True when p points into the bytes of the copy itself. A link still leading to the source
    // would now dangle, and comparing addresses finds it without following it.
    auto inside = [&](const void* p) {
        const auto* at = static_cast<const uint8_t*>(p);
        const auto* self = reinterpret_cast<const uint8_t*>(&copy);
        return at >= self && at < self + sizeof(copy);
    };
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(inside(copy.getGaitClock(i).m_parent)) << i;
        EXPECT_TRUE(inside(copy.getBlender().m_sources[i])) << i;
    }
    EXPECT_TRUE(inside(copy.getBlender().m_sources[3])) << "the layer player";
    EXPECT_TRUE(inside(copy.getLocomotionClock().m_parent));

    // The wave has run on the global time since the source started it, and no step came in
    // between, so this puts it halfway.
    Advance(0.5f);
    copy.update(0.1f);
    evaluate(&copy);
    EXPECT_NEAR(nodeX(), 300.5f, 1e-2f) << "the copy's layer at full weight, halfway through";
}

TEST_F(CharacterAnimation, ScriptSettingsAreAdoptedOrRefused) {
    PScripting::PScript script;
    const std::string chunk = "function tick(c) end function onLoad(c) end";
    ASSERT_EQ(script.m_scriptChunk.resize(uint32_t(chunk.size())), PE_NOERR);
    std::memcpy(script.m_scriptChunk.getData(), chunk.data(), chunk.size());
    lua_State* state = PScripting::CreateScriptContext(&script, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    struct Row {
        const char* entry;
        const char* onLoad;
        uint32_t interval;
        bool running;
        PResult result;
    };
    // The first row is accepted; the others fail in one point each: an unknown load function, an
    // unknown entry function, an interval of 0, and a component that is already running.
    const Row rows[] = {
        {"tick", "onLoad", 3, false, PE_NOERR},
        {"tick", "missing", 3, false, PE_NOT_FOUND},
        {"missing", "", 3, false, PE_NOT_FOUND},
        {"tick", "", 0, false, PE_INVALID},
        {"tick", "", 3, true, PE_UNKNOWN_ERROR},
    };
    for (const Row& row : rows) {
        PGameplay::PScriptedComponent component;
        script.m_defaultEntryPoint.assign(row.entry);
        script.m_onLoadEntryPoint.assign(row.onLoad);
        script.m_executionInterval = row.interval;
        component.m_isRunning = row.running;
        EXPECT_EQ(applyScriptSettings(&component, &script), row.result) << row.entry << row.onLoad;
        // The script is attached even when its settings are refused.
        EXPECT_EQ(component.getScript(), &script);
        if (row.result == PE_NOERR) {
            EXPECT_EQ(component.getEntryPoint(), "tick");
            EXPECT_EQ(component.m_onLoadEntryPoint, "onLoad");
            EXPECT_EQ(component.m_executionInterval, 3u);
        }
        // The flag was set by hand with no script behind it, so it is cleared before the component
        // is destroyed.
        component.m_isRunning = false;
    }
    PGameplay::PScriptedComponent component;
    EXPECT_EQ(applyScriptSettings(&component, nullptr), PE_NULL_POINTER);
    PScripting::DestroyScriptContext(state);
}

TEST_F(CharacterAnimation, ItsReflectionListsTheConfigurationAndScriptMethods) {
    PClassDescriptor* component = GetTypeDescriptor<PCharacterAnimationComponent>();
    EXPECT_EQ(component->getParent(), GetTypeDescriptor<PGameplay::PScriptedComponent>());
    EXPECT_NE(component->findDataMember("m_config"), nullptr);
    EXPECT_NE(component->findDataMember("m_motionNode"), nullptr);
    for (const char* type : {"PArray<PCharacterAnimationTransportConfig>", "PArray<PCharacterMotionGait>",
                             "PArray<PAnimationClip *>"})
        EXPECT_NE(PType::FindType(type), nullptr) << type;
    EXPECT_EQ(GetTypeDescriptor<PCharacterAnimationConfig>()->getParent(), GetTypeDescriptor<PBase>());
    EXPECT_TRUE(GetTypeDescriptor<POneShotAnimationCallbackData>()->getFlags() &
                PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR);
    setGlobal("c", &m_component);
    start();
    // The first two words are the one-shot and locomotion states; the 0 is the PE_NOERR that
    // update returns, seen by the script as a number.
    EXPECT_EQ(eval("c:playOneShotAnimWithoutCallBack('wave', 1, 0, 0) "
                   "return tostring(c:getPlayingOneShotAnim()) .. tostring(c:getPlayingIdleAnim()) .. c:update(0.1)"),
              "truefalse0");
}

}  // namespace
