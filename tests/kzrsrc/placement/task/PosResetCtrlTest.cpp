// The position reset: which records fire (zones by mode, defeated groups and
// ended fences once), where the party lands and facing where, and the three
// seconds of fade out, warp and fade in that end in a checkpoint save.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "EntityKinds.h"
#include "PlacementState.h"
#include "PosResetCtrl.h"
#include "StageActorsFixture.h"
#include "TAcrEntity.h"
#include "TFade.h"
#include "TPlacementSave.h"

namespace {

// 0.25 is exact in binary, so four frames add up to exactly 1.0. A step of 1/60 is rounded, and a
// phase could then end one frame early or late.
constexpr float kQuarter = 0.25f;  // four frames a second keep the timeline's sums exact

// The tests and the control share m_state: a test adds done entries to it to arm a reset, and the
// control adds its own entry when a once-only reset fires.
class PositionReset : public stagetest::StageActors {
protected:
    void SetUp() override {
        stagetest::StageActors::SetUp();
        m_fade = static_cast<TFade*>(m_root->AddChild(new TFade));
        m_party = Party({0, 2, 1, 3}, {true, true, false, true});
        ASSERT_NE(m_party[0], nullptr);
    }
    // One frame has already run when this returns, so a reset whose condition is met beforehand
    // may already have started. Tests of a zone move the player into it afterwards.
    TPosResetCtrl* Control(const CPlacementData* data) {
        auto* ctrl = static_cast<TPosResetCtrl*>(m_root->AddChild(new TPosResetCtrl(data, &m_state, data)));
        Frames(1, kQuarter);
        return ctrl;
    }
    // The yaw matters as well as the place, since most resets keep the player's facing as the
    // party's facing at the destination.
    void Stand(float x, float y, float z, float yaw = 0.0f) {
        m_party[0]->SetPosition(x, y, z);
        m_party[0]->SetRotation(0.0f, yaw, 0.0f);
    }
    int32_t Phase() const { return m_party[0]->GetEntity()->GetControlPhase(); }
    // Looks at direct children only, which is where the control hangs its save task.
    static bool HasSaveChild(const vor::Task* task) {
        for (vor::Task* child = task->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            if (dynamic_cast<TPlacementSave*>(child) != nullptr) return true;
        return false;
    }

    TFade* m_fade = nullptr;
    std::vector<TActor*> m_party;
    PlacementState m_state;
};

// A reset zone 200 across round (1000, 0, 0) unless said otherwise; tall, as
// the heroines fall with nothing under them.
std::string Reset(int32_t mode, int32_t trigger, int32_t x, int32_t y, int32_t z, int32_t cast,
                  const char* where = "pos=1000,0,0") {
    char line[200];
    std::snprintf(line, sizeof(line), "event type=4000 %s size=200,1000000,200 p1=%d cond=%d,%d p4=%d p5=%d p6=%d\n",
                  where, mode, trigger, x, y, z, cast);
    // The record ends in a line break, so callers can join it to other records with a plain +.
    return line;
}

TEST_F(PositionReset, WhichRecordsFireAndWhereThePartyLands) {
    // Cast 10 belongs to an enemy group and cast 20 to a fence. Cast 11, used by one case, belongs
    // to neither, so even a matching done entry must not fire that reset.
    const std::string groups =
        "group type=1 cast=10 pos=0,0,0 size=100,100,100 members=3:1\n"
        "fence type=100 cast=20 pos=0,0,0 size=100,100,100\n";
    struct Case {
        const char* what;
        std::string record;
        // Each pair is a done kind and its parameter: (1, 10) is the defeat of group 10, (8, 20)
        // the end of fence 20 and (7, 0) the used-up mark of reset 0.
        std::vector<std::pair<int32_t, int32_t>> done;  // done entries before the check
        float stand[3];
        bool fires;
        float destination[3];
        // Stand gives the player a yaw of 0.7, which fixed destinations keep. Mode 2 faces along
        // its offset instead: atan2(100, 100) is about 0.785, and an offset with height only gives
        // 0.
        float yaw;
        // States whether the entry exists after the check, not whether this check added it. The
        // "already used" case puts it there beforehand and so expects true without firing.
        bool marked;  // (7, 0) added
    };
    const Case cases[] = {
        {"mode 1 inside", Reset(1, 0, 10, 20, 30, 0), {}, {1000, 0, 0}, true, {10, 20, 30}, 0.7f, false},
        {"mode 1 outside", Reset(1, 0, 10, 20, 30, 0), {}, {0, 0, 0}, false, {}, 0, false},
        {"mode 1, trigger 9 is a zone too", Reset(1, 9, 10, 20, 30, 0), {}, {1090, 0, 0}, true, {10, 20, 30}, 0.7f, false},
        {"mode 2 offset", Reset(2, 0, 100, 0, 100, 0), {}, {1000, 0, 0}, true, {1100, 0, 100}, std::atan2(100.0f, 100.0f), false},
        {"mode 2 without a floor offset", Reset(2, 0, 0, 50, 0, 0), {}, {1000, 0, 0}, true, {1000, 50, 0}, 0.0f, false},
        {"mode 3 group alive", Reset(3, 0, 1, 2, 3, 10), {{0, 10}}, {1000, 0, 0}, false, {}, 0, false},
        {"mode 3 group defeated", Reset(3, 0, 1, 2, 3, 10), {{1, 10}}, {1000, 0, 0}, true, {1, 2, 3}, 0.7f, false},
        {"mode 0 does nothing", Reset(0, 0, 1, 2, 3, 0), {}, {1000, 0, 0}, false, {}, 0, false},
        {"mode 4 does nothing", Reset(4, 0, 1, 2, 3, 0), {}, {1000, 0, 0}, false, {}, 0, false},
        {"trigger 2 before the defeat", Reset(0, 2, 5, 6, 7, 10), {{0, 10}}, {0, 0, 0}, false, {}, 0, false},
        {"trigger 2 anywhere after it", Reset(0, 2, 5, 6, 7, 10), {{1, 10}}, {0, 0, 0}, true, {5, 6, 7}, 0.7f, true},
        {"trigger 2 already used", Reset(0, 2, 5, 6, 7, 10), {{1, 10}, {7, 0}}, {0, 0, 0}, false, {}, 0, true},
        {"trigger 2 of a cast id without a group", Reset(0, 2, 5, 6, 7, 11), {{1, 11}}, {0, 0, 0}, false, {}, 0, false},
        {"trigger 3 after the fence ended", Reset(0, 3, 5, 6, 7, 20), {{8, 20}}, {0, 0, 0}, true, {5, 6, 7}, 0.7f, true},
        {"trigger 3 is not a defeat", Reset(0, 3, 5, 6, 7, 20), {{1, 20}}, {0, 0, 0}, false, {}, 0, false},
    };
    for (const Case& c : cases) {
        // The cases share one state, so entries left by the previous case, such as (7, 0), would
        // otherwise decide the next one.
        m_state.Reset();
        for (const auto& d : c.done) m_state.AddDone(d.first, d.second);
        auto data = Placement(groups + c.record);
        // This control is not in the task tree and gets no frames. Only the decision and the
        // destination are tested; no fade starts and nobody is moved.
        TPosResetCtrl ctrl(data.get(), &m_state, data.get());
        Stand(c.stand[0], c.stand[1], c.stand[2], 0.7f);
        ASSERT_EQ(ctrl.CheckReset(), c.fires) << c.what;
        EXPECT_EQ(m_state.IsDone(DONE_POSITION_RESET, 0), c.marked) << c.what;
        // A reset that does not fire has no destination to compare; those table fields are just
        // empty.
        if (!c.fires) continue;
        for (int32_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(ctrl.GetDestination()[k], c.destination[k]) << c.what << " " << k;
        EXPECT_FLOAT_EQ(ctrl.GetDestinationYaw(), c.yaw) << c.what;
    }
}

TEST_F(PositionReset, AResetFadesOutWarpsThePartyFadesInAndSavesInThreeSeconds) {
    auto data = Placement(Reset(1, 0, 0, 0, 500, 0));
    TPosResetCtrl* ctrl = Control(data.get());
    EXPECT_EQ(ctrl->GetResetState(), TPosResetCtrl::WATCHING);
    // The second member starts somewhere else, so finding her at the destination proves that the
    // whole party was moved and not only the player.
    m_party[1]->SetPosition(-300.0f, 0.0f, 0.0f);
    Stand(1000.0f, 0.0f, 0.0f, 1.25f);
    // This frame only detects the zone and starts the fade. The four frames after it make up the
    // first second, and the standby shows in the first of them.
    Frames(1, kQuarter);
    EXPECT_EQ(ctrl->GetResetState(), TPosResetCtrl::FADING_OUT);
    EXPECT_EQ(m_fade->GetMode(), TFade::MODE_TO_COLOUR);
    Frames(1, kQuarter);
    EXPECT_EQ(Phase(), CONTROL_STANDBY) << "the player stands by before the fade";

    Frames(3, kQuarter);
    EXPECT_EQ(ctrl->GetResetState(), TPosResetCtrl::WARPED) << "one second of fade-out";
    // Slot 2 was set up with a false flag and is left out. Height is not compared because the
    // actors fall with no floor below them.
    for (TActor* member : {m_party[0], m_party[1], m_party[3]}) {
        EXPECT_FLOAT_EQ(member->GetPosition()[0], 0.0f);
        EXPECT_FLOAT_EQ(member->GetPosition()[2], 500.0f);
        EXPECT_FLOAT_EQ(member->GetRotation()[1], 1.25f);
    }
    // Checked before the wait at the destination, so that a save started right at the warp would
    // be noticed.
    EXPECT_FALSE(HasSaveChild(ctrl));

    Frames(4, kQuarter);
    EXPECT_EQ(ctrl->GetResetState(), TPosResetCtrl::FADING_IN) << "one second at the destination";
    EXPECT_EQ(m_fade->GetMode(), TFade::MODE_TO_CLEAR);
    EXPECT_TRUE(HasSaveChild(ctrl)) << "the checkpoint starts with the fade-in";
    Frames(1, kQuarter);
    EXPECT_EQ(Phase(), CONTROL_PAD);
    Frames(3, kQuarter);
    EXPECT_EQ(ctrl->GetResetState(), TPosResetCtrl::WATCHING) << "one second of fade-in";
    // The destination, z=500, lies outside the 200-wide zone at (1000, 0, 0). A destination inside
    // it would start the next reset straight away.
    Frames(2, kQuarter);
    EXPECT_EQ(ctrl->GetResetState(), TPosResetCtrl::WATCHING) << "out of the zone now";

    // A zone fires again whenever the player is back in it.
    Stand(1000.0f, 0.0f, 0.0f);
    Frames(1, kQuarter);
    EXPECT_EQ(ctrl->GetResetState(), TPosResetCtrl::FADING_OUT);
}

TEST_F(PositionReset, ADefeatResetMovesThePartyOnceAlsoAfterACheckpointIsRestored) {
    auto data = Placement("group type=1 cast=10 pos=0,0,0 size=100,100,100 members=3:1\n" + Reset(0, 2, 0, 0, 800, 10));
    // The defeat is recorded before the control exists, and the player never has to enter the
    // zone, as trigger 2 fires wherever she is.
    m_state.AddDone(DONE_ENEMY_DEAD, 10);
    TPosResetCtrl* ctrl = Control(data.get());
    Frames(1, kQuarter);
    EXPECT_EQ(ctrl->GetResetState(), TPosResetCtrl::FADING_OUT);
    // Twelve quarter-second frames cover the three phases of one second each.
    Frames(12, kQuarter);
    EXPECT_EQ(ctrl->GetResetState(), TPosResetCtrl::WATCHING);
    EXPECT_FLOAT_EQ(m_party[0]->GetPosition()[2], 800.0f);
    Stand(0.0f, 0.0f, 0.0f);
    // The defeat entry is still there and position does not matter for this trigger, so only the
    // used-up mark stops a second reset in these two seconds.
    Frames(8, kQuarter);
    EXPECT_EQ(ctrl->GetResetState(), TPosResetCtrl::WATCHING) << "(7, 0) keeps it from firing again";

    PlacementStateBlock block{};
    m_state.WriteBlock(block);
    PlacementState restored;
    // A second state is filled from the block alone, so the refusal below depends on what the
    // checkpoint stored and not on m_state.
    restored.ReadBlock(block);
    TPosResetCtrl again(data.get(), &restored, data.get());
    EXPECT_FALSE(again.CheckReset()) << "the done entry comes back with the checkpoint";
}

TEST_F(PositionReset, OnlyTheFirstTenResetRecordsAreTaken) {
    std::string text;
    for (int32_t i = 0; i < 11; ++i) {
        char where[40];
        std::snprintf(where, sizeof(where), "pos=%d,0,0", 1000 * (i + 1));
        text += Reset(1, 0, 0, 0, 0, 0, where);
        // An event of another type sits after the fifth reset, which puts the tenth reset at event
        // index 10. It still has to be taken, so the limit counts reset records and not events.
        if (i == 4) text += "event type=1000 pos=0,0,0 size=10,10,10\n";
    }
    auto data = Placement(text);
    TPosResetCtrl ctrl(data.get(), &m_state, data.get());
    EXPECT_EQ(ctrl.GetResetCount(), 10);
    // Zone i stands at x = 1000 * (i + 1), so x=10000 is the tenth and x=11000 the eleventh.
    Stand(10000.0f, 0.0f, 0.0f);
    EXPECT_TRUE(ctrl.CheckReset()) << "the tenth";
    Stand(11000.0f, 0.0f, 0.0f);
    EXPECT_FALSE(ctrl.CheckReset()) << "the eleventh has no entry";
}

TEST_F(PositionReset, WithoutAPlayerTheResetWaitsAndResumes) {
    auto data = Placement(Reset(1, 0, 0, 0, 500, 0));
    TPosResetCtrl* ctrl = Control(data.get());
    Stand(1000.0f, 0.0f, 0.0f);
    Frames(1, kQuarter);
    ASSERT_EQ(ctrl->GetResetState(), TPosResetCtrl::FADING_OUT);
    // The controlled slot goes empty: no player actor is found.
    VariableHandle("$player1").Set(-1);
    // The party is set up again from the variables, so the change to $player1 is followed by
    // InitParty both here and when the player returns.
    CGameControl::InitParty();
    ASSERT_EQ(CGameControl::GetPlayerActor(), nullptr);
    // Three seconds would be enough for the whole reset if time were still counted.
    Frames(12, kQuarter);
    EXPECT_EQ(ctrl->GetResetState(), TPosResetCtrl::FADING_OUT) << "nothing at all without a player";
    VariableHandle("$player1").Set(0);
    CGameControl::InitParty();
    // Exactly the four frames of a full fade-out are needed after the return, so the time without
    // a player was not added to the phase.
    Frames(4, kQuarter);
    EXPECT_EQ(ctrl->GetResetState(), TPosResetCtrl::WARPED);
}

}  // namespace
