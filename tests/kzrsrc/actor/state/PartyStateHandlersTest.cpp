// The state ids that speak to the party: switch, gather and rotation
// requests of the controlled heroine, members joining from any heroine,
// the waits on the rotation, the twin partner and the leader's footing,
// the twin combination's start clearing the requests, and the face-off.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AcnLine.h"
#include "AcnManager.h"
#include "CameraEffects.h"
#include "CustomData.h"
#include "GameControl.h"
#include "GroupChara.h"
#include "../HitArena.h"
#include "PlayerGroup.h"
#include "Scene/ZodivCamera.h"
#include "ScoreManager.h"
#include "ScriptVariables.h"
#include "StateHandlers.h"
#include "TAcrAction.h"
#include "TAcrStrategy.h"
#include "TTwinCombination.h"

namespace {

// Every state id of the tests as a state change and as a mode condition.
std::string PartyHandlerText(int32_t kindId) {
    // The state changes and the mode terms go into the one record "act", so an id alone does not
    // name a row: 157 stands in both lists. An id that a test asks Line for has to be listed here,
    // or the lookup adds a failure.
    std::string text = HitArenaParam(40, 170, 1, kindId) + "chunk Action\nrecord act\n";
    for (int32_t id : {155, 156, 157, 158, 173, 301, 302, 303, 304, 307, 89, 11, 7, 4, 153})
        text += "row statechange 0 " + std::to_string(id) + "\n";
    for (int32_t id : {8, 9, 293, 294, 157}) text += "term Mode " + std::to_string(id) + "\n";
    return text;
}

// A party of four (characters 0, 2, 4, 6), heroines along x with their
// statuses bound, the group made.
class PartyHandlerFixture : public testing::Test {
protected:
    void SetUp() override {
        // Advancing the handle by i gives each slot its own variable, counted from $player1: i = 3
        // saves the old value and writes 6. The saved values live in the fixture because TearDown
        // must put them back for later tests in the same process.
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            m_savedIds[i] = handle.Get();
            handle.Set(2 * i);
        }
        m_savedHud = VariableHandle("$hud").Get();
        VariableHandle("$hud").Set(1);
        // The ids are written before this call, and TearDown keeps the same order: variables
        // first, then InitParty. The joined marks come after it, and only then is the group made.
        CGameControl::InitParty();
        for (int32_t i = 0; i < 4; ++i) CGameControl::GetPartyStatus(i)->m_joined = true;
        ASSERT_NE(CreatePlayerGroup(), nullptr);
        // Each slot gets a kind of its own, with kind id slot + 1, and stands at x = 0, 300, 600
        // or 900. Binding the slot's status to the state lets a test change a heroine through
        // GetPartyStatus(slot).
        for (int32_t slot = 0; slot < 4; ++slot) {
            m_kinds.push_back(std::make_unique<HitArenaKind>("party_handler_kind", PartyHandlerText(slot + 1)));
            const char* name = CCharaRef(CGameControl::GetPartyCharaId(slot)).GetActorName();
            TAcrCoreChara* heroine =
                m_arena->Place(*m_kinds.back(), 1, 300.0f * static_cast<float>(slot), 0.0f, 0.0f, 0.0f, false, name);
            heroine->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(slot));
            m_heroines[slot] = heroine;
        }
    }
    void TearDown() override {
        // A test may have begun the twin combination through id 89, so it is cancelled while the
        // heroines still exist. The arena then goes before the group, and the kinds go last, as
        // members of the fixture.
        TTwinCombination::Cancel();
        m_arena.reset();
        DeletePlayerGroup();
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            handle.Set(m_savedIds[i]);
        }
        VariableHandle("$hud").Set(m_savedHud);
        CGameControl::InitParty();
    }

    // The line of the id in "act" of the heroine's kind: the state change,
    // or with mode set the mode condition.
    const CAcnLine* Line(TAcrCoreChara* chara, int32_t id, bool mode = false) {
        CAcnManager* data = nullptr;
        EXPECT_TRUE(chara->GetActData(&data));
        // Finding a line also fills m_record, which Context copies and the handlers receive. So
        // Line has to run before Context, and for the same heroine, or the context would carry
        // another kind's action.
        m_record = nullptr;
        EXPECT_TRUE(data->FindAction(vor::CalcNameHash("act"), &m_record));
        for (const CAcnLine* line : m_record->m_lists[ACN_LIST_ALL]) {
            const auto* change = dynamic_cast<const CAcnLineStateChange*>(line);
            const auto* term = dynamic_cast<const CTermMode*>(line);
            if (!mode && change != nullptr && change->GetStateId() == id) return line;
            if (mode && term != nullptr && term->GetStateId() == id) return line;
        }
        ADD_FAILURE() << "no line for " << id;
        return nullptr;
    }
    AcnRunContext* Context(TAcrCoreChara* chara) {
        // The context starts from nothing on each call, so no marks or frames carry over from an
        // earlier handler. There is only one, so a second call overwrites what an earlier returned
        // pointer shows.
        m_context = AcnRunContext{};
        m_context.m_action = m_record;
        m_context.m_entity = chara;
        return &m_context;
    }
    bool Begin(TAcrCoreChara* chara, int32_t id) {
        const CAcnLine* line = Line(chara, id);
        return line->OnBegin(m_record, Context(chara));
    }
    bool Waits(TAcrCoreChara* chara, int32_t id) {
        const CAcnLine* line = Line(chara, id, true);
        // CanRun answers whether the action may go on, so waiting is its opposite.
        return !line->CanRun(Context(chara), nullptr);
    }

    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>();
    std::vector<std::unique_ptr<HitArenaKind>> m_kinds;
    TAcrCoreChara* m_heroines[4] = {};
    AcnActionRecord* m_record = nullptr;
    AcnRunContext m_context{};
    int32_t m_savedIds[4] = {};
    int32_t m_savedHud = 0;
};

TEST_F(PartyHandlerFixture, GroupRequestsOfTheControlledHeroineAndOfAPartner) {
    struct Case {
        int32_t m_id;
        uint8_t m_flags;
        int32_t m_step;
        bool m_partnerToo;  // member requests count from any heroine
    };
    const Case cases[] = {
        {155, GROUP_SWITCH, 1, false},
        {301, GROUP_SWITCH, -1, false},
        {156, GROUP_GATHER, 1, false},
        {302, GROUP_GATHER, -1, false},
        {157, GROUP_START_ROTATION, 1, false},
        {158, GROUP_END_ROTATION, 1, false},
        {303, GROUP_GATHER | GROUP_ROTATION_MODE, 1, false},
        {307, GROUP_GATHER | GROUP_ROTATION_MODE, -1, false},
        {173, GROUP_PLACE, 1, true},
        {304, GROUP_PLACE | GROUP_SWITCH, 1, true},
    };
    for (const Case& c : cases) {
        for (int32_t who : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "id " << c.m_id << (who == 0 ? " (controlled)" : " (partner)"));
            // Requests gather as flags in the group, so each case needs a new one; otherwise 156
            // would still show the switch flag of 155. A new group has step 1, which is why an
            // ignored request is expected to leave 1. Id 301 shows the difference: step -1 from
            // the controlled heroine, flags 0 and step 1 from a partner.
            DeletePlayerGroup();
            CPlayerRotationGroup* group = CreatePlayerGroup();
            EXPECT_FALSE(Begin(m_heroines[who], c.m_id));
            const bool counts = who == 0 || c.m_partnerToo;
            EXPECT_EQ(group->GetFlags(), counts ? c.m_flags : 0);
            EXPECT_EQ(group->GetSwitchStep(), counts ? c.m_step : 1);
        }
    }
    // 304 also hands the lead over: flag 31 down, 32 up.
    TAcrState* state = m_heroines[2]->GetState();
    // Raised by hand first, so that finding it down afterwards proves that 304 lowered it.
    state->SetFlag(STATE_FLAG_JOIN_LEAD, true);
    Begin(m_heroines[2], 304);
    EXPECT_FALSE(state->CheckFlag(STATE_FLAG_JOIN_LEAD));
    EXPECT_TRUE(state->CheckFlag(STATE_FLAG_LEAD));
}

TEST_F(PartyHandlerFixture, AMirageCloneAddsNoMember) {
    // The test above shows that 173 and 304 count from an ordinary partner. With only the strategy
    // changed, the empty group here must come from her being a clone and not from her being
    // uncontrolled.
    m_heroines[1]->SetStrategy(new TAcrStrategyMirage(m_heroines[1]->GetActor()));
    DeletePlayerGroup();
    CPlayerRotationGroup* group = CreatePlayerGroup();
    Begin(m_heroines[1], 173);
    Begin(m_heroines[1], 304);
    EXPECT_EQ(group->GetFlags(), 0);
    EXPECT_EQ(group->GetMemberCount(), 0);
}

TEST_F(PartyHandlerFixture, TheTwinStartClearsTheRequestsAndCountsAsASpecialAction) {
    // Nothing hands this manager to the handler, which has to find it by itself, so it must exist
    // before Begin.
    TScoreManager score(0);
    CGroupChara(m_heroines[1]).AddMemberAndSwitch();
    CGroupChara(m_heroines[2]).AddMemberAndSwitch();
    // Without a request pending beforehand, the check after Begin would pass even if 89 cleared
    // nothing.
    ASSERT_TRUE(CGroupChara::IsRequestPending());
    Begin(m_heroines[0], 89);
    EXPECT_FALSE(CGroupChara::IsRequestPending());
    EXPECT_EQ(score.GetBlock().m_current.m_actionCount, 1);
    EXPECT_TRUE(m_heroines[0]->GetState()->IsTwinBit());
    EXPECT_TRUE(m_heroines[0]->GetState()->CheckFlag(STATE_FLAG_TWIN_ACTIVE));
}

TEST_F(PartyHandlerFixture, WaitsOnTheRotationThePartnerAndTheLeadersFooting) {
    // 8: a partner outside the rotation goes on; the controlled one waits.
    EXPECT_TRUE(Waits(m_heroines[0], 8));
    EXPECT_FALSE(Waits(m_heroines[1], 8));
    // 9: the controlled heroine waits while nobody can join her.
    EXPECT_FALSE(Waits(m_heroines[0], 9));
    // All three partners are taken out, both in the bound status and in the state, so that nobody
    // is left to join. Until then the same condition let the controlled heroine go on.
    for (int32_t slot : {1, 2, 3}) {
        CGameControl::GetPartyStatus(slot)->m_hp = 0.0f;
        m_heroines[slot]->GetState()->SetDead(true);
    }
    EXPECT_TRUE(Waits(m_heroines[0], 9));
    EXPECT_FALSE(Waits(m_heroines[1], 9)) << "only the controlled heroine waits";
    // 293 and 294: a heroine reads the leader's footing at the last switch.
    const bool onGround = CGroupChara::GetLeaderFlag();
    // The footing is read rather than set, so the test holds for either value: 293 and 294 are
    // opposites and exactly one of them waits. With the leader on the ground, that is 294.
    EXPECT_EQ(Waits(m_heroines[1], 293), !onGround);
    EXPECT_EQ(Waits(m_heroines[1], 294), onGround);
}

TEST_F(PartyHandlerFixture, TheRotationStartsOnlyWithAFullPartnerGauge) {
    // Mode is set to true because 157 is also a state change in the same record.
    const CAcnLine* line = Line(m_heroines[0], 157, true);
    EXPECT_FALSE(line->CanStart(Context(m_heroines[0]), nullptr)) << "no gauge is full";
    CGameControl::GetPartyStatus(2)->m_crossGauge = 1.0f;
    // Confirms that a gauge of 1.0 counts as full, so a failure in the next check points at the
    // condition and not at the setup.
    ASSERT_GT(TTwinCombination::CountFullPartners(), 0);
    EXPECT_TRUE(line->CanStart(Context(m_heroines[0]), nullptr));
}

TEST_F(PartyHandlerFixture, TheFaceOffHeroineIsRegisteredWhenHerPhaseEnds) {
    // Since C++17 the call to Line is evaluated before the arguments, which need the m_record it
    // fills. No begin is run, so the registration has to come from the end handler alone.
    Line(m_heroines[1], 11)->OnEnd(m_record, Context(m_heroines[1]));
    EXPECT_EQ(GetPlayerGroup()->GetFaceOffHeroine(), m_heroines[1]);
}

struct HandlerSlowMotion {
    float m_speed, m_seconds;
};
// Global because the starter below is a lambda without captures. It is emptied for every case, so
// the size check counts the starts of that case only.
std::vector<HandlerSlowMotion> g_handlerSlowMotions;

// The drive transformation zooms the controlled heroine's camera over the
// action's length, slowing the game at full zoom when the action has no
// motion of its own; the berserk transformation zooms without slowing.
TEST_F(PartyHandlerFixture, TransformationsZoomTheControlledHeroinesCamera) {
    struct Case {
        int32_t m_id;
        int32_t m_who;
        bool m_zooms;
        float m_slowSpeed;  // 0: no slow motion
    };
    for (const Case& c : {Case{153, 0, true, 0.1f}, Case{153, 1, false, 0.0f}, Case{4, 0, true, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << "id " << c.m_id << " heroine " << c.m_who);
        // The camera lives for one case, so it has to be detached from the effects before the
        // iteration ends.
        Zodiv::PCameraPerspective camera;
        SetCameraEffectsCamera(&camera);
        AllowCameraZoom();
        g_handlerSlowMotions.clear();
        SetCameraSlowMotionStarter(
            [](float speed, float seconds, bool) { g_handlerSlowMotions.push_back({speed, seconds}); });
        const CAcnLine* line = Line(m_heroines[c.m_who], c.m_id);
        m_record->SetEndFrame(60.0f);  // one second
        AcnRunContext* context = Context(m_heroines[c.m_who]);
        context->m_prevFrame = 0.0f;
        // The two ids are driven differently: 4 zooms as it begins at frame 0, while 153 needs a
        // frame step, here from 0 to 0.5.
        context->m_frame = c.m_id == 4 ? 0.0f : 0.5f;
        if (c.m_id == 4)
            line->OnBegin(m_record, context);
        else
            line->OnFrame(m_record, context);
        EXPECT_EQ(IsCameraZoomActive(), c.m_zooms);
        // The slow motion starts at full zoom and not with the zoom itself, so the recorder can
        // only be checked after this step.
        StepCameraEffects(0.2f);  // past the zoom in
        if (c.m_slowSpeed > 0.0f) {
            ASSERT_EQ(g_handlerSlowMotions.size(), 1u);
            EXPECT_FLOAT_EQ(g_handlerSlowMotions[0].m_speed, c.m_slowSpeed);
            // A third of the one-second action set up above.
            EXPECT_FLOAT_EQ(g_handlerSlowMotions[0].m_seconds, 0.33333334f);
        } else {
            EXPECT_TRUE(g_handlerSlowMotions.empty());
        }
        m_heroines[c.m_who]->GetState()->SetTransforming(false);
        CancelCameraEffects();
        SetCameraSlowMotionStarter(nullptr);
        DisallowCameraZoom();
        SetCameraEffectsCamera(nullptr);
    }
}

}  // namespace
