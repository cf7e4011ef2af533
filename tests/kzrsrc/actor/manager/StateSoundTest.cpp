// The sounds the state ids play, run frame by frame on characters under the
// actor manager and heard through the mixer wherever the camera stands: the
// berserk transformation's cue at its frame (none for kinds that keep quiet),
// the drive transformation's cues at its first frame and at its frame, the
// weapon's reload cues while the gauge lasts and the plain swish without it.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../sound/SoundFixture.h"
#include "../HitArena.h"
#include "AcnLine.h"
#include "ActorSoundReaders.h"
#include "AttackHit.h"
#include "CustomData.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "OptionSettings.h"
#include "Scene/ZodivWorldMatrix.h"
#include "SoundRequest.h"
#include "TAcrManager.h"
#include "TUpdate.h"
#include "TaskTestSupport.h"

namespace soundtest {
namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// A cue's place in this array is also its id: SetUp registers entry i under cue id i, and Frame
// turns a playing id back into its name through the same index. Inserting or reordering names is
// harmless as long as both keep reading this one array.
const char* const kStateCues[] = {"046_bousou_start", "se008_DDriveHenshin1", "074_beat_1", "se009_DDriveHenshin2",
                                  "053_reload_1",     "054_reload_2",         "113_swish_1", "se018_atemi"};
constexpr int32_t kStateCueCount = static_cast<int32_t>(sizeof(kStateCues) / sizeof(kStateCues[0]));

// The state change lines of an action, from the previous frame to the next,
// as the action component runs them.
struct StateRun {
    // Filled in by FindAction and left null when the action's name is not in the kind's data.
    // Begin, To and End need it non-null.
    AcnActionRecord* m_record = nullptr;
    AcnRunContext m_context{};

    // Looks the action up by the hash of its name and points a cleared context at it and the
    // character. The end frame of 60 lies well beyond frame 20, the furthest a test steps.
    StateRun(const HitArenaKind& kind, const char* action, TAcrCoreChara* chara) {
        EXPECT_TRUE(kind.GetData()->FindAction(vor::CalcNameHash(action), &m_record));
        m_context.Clear();
        m_context.m_action = m_record;
        m_context.m_entity = chara;
        if (m_record != nullptr) m_record->SetEndFrame(60.0f);
    }
    void Begin() {
        for (CAcnLine* line : m_record->m_lists[ACN_LIST_BEGIN]) line->OnBegin(m_record, &m_context);
    }
    // Moves the window the frame lines see. The old m_frame must be copied before it is
    // overwritten: after To(9), To(11) offers 9 to 11, which crosses a row at frame 10, while the
    // following To(20) offers 11 to 20 and no longer does.
    void To(float frame) {
        m_context.m_prevFrame = m_context.m_prevTotal = m_context.m_frame;
        m_context.m_frame = m_context.m_total = frame;
        for (CAcnLine* line : m_record->m_lists[ACN_LIST_FRAME]) line->OnFrame(m_record, &m_context);
    }
    void End() {
        for (CAcnLine* line : m_record->m_lists[ACN_LIST_END]) line->OnEnd(m_record, &m_context);
    }
};

// Kind 1 transforms aloud; kind 5 is a kind whose berserk start keeps quiet.
// "drive" has a motion (flags A bit 4 set), "drive_bare" none.
std::string StateKind(int32_t kindId) {
    // Builds the kind's source text: the parameter chunk carries the kind id, and each record
    // holds a statechange row whose first number is its frame and whose second is the state id. So
    // "10 4" asks for state 4 at frame 10, between the tests' steps to 9 and 11.
    return HitArenaParam(40, 170, 1, kindId) +
           "chunk Action\n"
           "record berserk\nrow statechange 10 4\n"
           "record drive\nrow anime drive - 1.0|1.0 0 0\nrow statechange 10 153\n"
           "record drive_bare\nrow statechange 10 154\n"
           "record glow_a\nrow statechange 5 5\n"
           "record glow_b\nrow statechange 5 6\n"
           "record atemi\nrow statechange 0 289\n";
}

class StateSounds : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        SetOptionVoiceLanguage(1);
        ResetSeRequests();
        ResetHitTables();
        ForgetCameraMatrix();
        ListSheets({"SYSTEM", "GAME_SE"});
        CreateManager();
        std::vector<CueSpec> cues;
        // The cue has to be still playing when Frame looks at the mixer, a few steps after it was
        // started.
        for (int32_t i = 0; i < kStateCueCount; ++i) cues.push_back({i, kStateCues[i], "long.flac", false, 1000, 2});
        Register(SHEET_EFFECT, Sheet(cues));
        InstallActorSoundReaders();
        // The handle advanced by i reaches four consecutive variables beginning at $player1. Each
        // old value is saved before it is replaced, so that TearDown can put the party back; only
        // the first slot is filled, the rest get -1.
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            m_savedParty[i] = handle.Get();
            handle.Set(i == 0 ? 0 : -1);
        }
        ResetCustomData();
        // Called after the variables have changed, here and in TearDown, so that the party is set
        // up from the new values.
        CGameControl::InitParty();
        // The camera far from everyone: the states' sounds are heard anyway.
        m_eye.setMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, 50000.0f)));
        m_world = std::make_unique<CGameWorld>();
        // The world's camera only points at m_eye. As m_eye is declared after m_world it would be
        // destroyed first, so TearDown resets the world while the matrix still exists.
        m_world->m_camera.m_localToWorldMatrix = &m_eye;
        m_root = new testsupport::EventRecorder;
        m_root->AddChild(TAcrManager::Create());
    }
    void TearDown() override {
        // The arena's characters go first, while the manager under m_root and the world are still
        // there.
        m_arena.reset();
        delete m_root;
        m_world.reset();
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            handle.Set(m_savedParty[i]);
        }
        CGameControl::InitParty();
        SetActorSoundReaders({});
        ForgetCameraMatrix();
        ResetHitTables();
        ResetSeRequests();
        FnameTable::Free();
        SoundFixture::TearDown();
    }

    // The heroine of the first party slot, her status bound.
    TAcrCoreChara* Heroine(const HitArenaKind& kind) {
        // The character is placed under the actor name of the party's first slot and shares that
        // slot's status object, so a gauge a test writes through GetPartyStatus(0) is the one the
        // state spends.
        const std::string name = CCharaRef(CGameControl::GetPartyCharaId(0)).GetActorName();
        TAcrCoreChara* heroine = m_arena->Place(kind, 1, 0.0f, 0.0f, 0.0f, 0.0f, false, name.c_str());
        heroine->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(0));
        return heroine;
    }
    // The frame's sounds started: what plays now, stopped again after.
    std::multiset<std::string> Frame() {
        // The update turns the requests gathered so far into playbacks, and the steps let the
        // mixer take them up before the slots are read.
        m_task.Update();
        Steps(2);
        // A multiset keeps duplicates: a cue started twice in one frame fills two slots, appears
        // twice and fails the comparison.
        std::multiset<std::string> names;
        for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot)
            for (int32_t i = 0; i < kStateCueCount; ++i)
                if (CSound::SlotPlays(slot, MakeSheetSoundId(SHEET_EFFECT, i))) names.insert(kStateCues[i]);
        // Without this stop a long cue would still be playing at the next call and be counted
        // again, and the checks for a sound heard once would fail.
        CSound::StopAll();
        Steps(2);
        return names;
    }

    // Made by the member initializer, thus before SetUp creates the actor manager.
    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>(true);
    std::unique_ptr<CGameWorld> m_world;
    Zodiv::PWorldMatrix m_eye;
    testsupport::EventRecorder* m_root = nullptr;
    TUpdate m_task;
    int32_t m_savedParty[4] = {};
};

using Cues = std::multiset<std::string>;

TEST_F(StateSounds, TheBerserkStartSoundsAtItsFrameUnlessTheKindKeepsQuiet) {
    struct Case {
        int32_t m_kind;
        int32_t m_type;
        Cues m_atFrame;
    };
    // Kind 1 is run as the heroine, kinds 6 and 5 as enemies. Kinds 6 and 5 differ only in the
    // kind id, so the silence of the last case comes from the kind and not from being an enemy.
    const Case cases[] = {{1, 1, {"046_bousou_start"}}, {6, 2, {"046_bousou_start"}}, {5, 2, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_kind);
        HitArenaKind kind("berserk_kind", StateKind(c.m_kind));
        TAcrCoreChara* chara = c.m_type == 1 ? Heroine(kind) : m_arena->Place(kind, 2, 300.0f, 0.0f, 300.0f);
        StateRun run(kind, "berserk", chara);
        // In force for Begin only, since the first To replaces it with the context's current
        // frame.
        run.m_context.m_prevFrame = -1.0f;
        run.Begin();
        EXPECT_EQ(Frame(), Cues{}) << "nothing at the start";
        run.To(9.0f);
        EXPECT_EQ(Frame(), Cues{});
        run.To(11.0f);
        EXPECT_EQ(Frame(), c.m_atFrame);
        run.To(20.0f);
        EXPECT_EQ(Frame(), Cues{}) << "once";
        run.End();
    }
}

TEST_F(StateSounds, TheDriveSoundsItsStartByItsMotionAndItsFrameForEveryone) {
    struct Case {
        const char* m_action;
        int32_t m_type;
        Cues m_first;  // at the first frame step, heroines only
    };
    // The same state row is run three ways: with a motion, without one, and with a motion but on
    // an enemy, which is silent at the first step.
    const Case cases[] = {{"drive", 1, {"se008_DDriveHenshin1"}},
                          {"drive_bare", 1, {"074_beat_1", "se009_DDriveHenshin2"}},
                          {"drive", 2, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_action) + (c.m_type == 1 ? " heroine" : " enemy"));
        HitArenaKind kind("drive_kind", StateKind(1));
        TAcrCoreChara* chara = c.m_type == 1 ? Heroine(kind) : m_arena->Place(kind, 2, 300.0f, 0.0f, 300.0f);
        StateRun run(kind, c.m_action, chara);
        run.Begin();
        // Frame 1 is far from the row's frame 10, so what is heard here comes from the first frame
        // step itself. The step to 5 then shows that it does not repeat.
        run.To(1.0f);
        EXPECT_EQ(Frame(), c.m_first);
        run.To(5.0f);
        EXPECT_EQ(Frame(), Cues{});
        // The step from 5 to 11 crosses frame 10, where all three cases sound the same cue, the
        // enemy included.
        run.To(11.0f);
        EXPECT_EQ(Frame(), Cues{"046_bousou_start"});
        run.End();
        EXPECT_FALSE(chara->GetState()->IsTransforming());
    }
}

TEST_F(StateSounds, TheWeaponsReloadCuesSpendTheGaugeAndAnEmptyGaugeSwishes) {
    struct Case {
        const char* m_action;
        float m_gauge;
        const char* m_cue;
        float m_left;
    };
    // The first case goes from 0.75 to 0, the second from 1.0 to 0.6667. The third repeats the
    // first action with nothing in the gauge: the swish replaces the reload cue and the gauge
    // stays at 0 instead of going negative.
    const Case cases[] = {{"glow_a", 0.75f, "053_reload_1", 0.0f},
                          {"glow_b", 1.0f, "054_reload_2", 1.0f - 0.3333f},
                          {"glow_a", 0.0f, "113_swish_1", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_action);
        HitArenaKind kind("glow_kind", StateKind(1));
        TAcrCoreChara* heroine = Heroine(kind);
        PlayerStatus* status = CGameControl::GetPartyStatus(0);
        status->m_weapons[0].m_gauge = c.m_gauge;
        StateRun run(kind, c.m_action, heroine);
        run.Begin();
        run.To(4.0f);
        EXPECT_EQ(Frame(), Cues{});
        run.To(6.0f);
        EXPECT_EQ(Frame(), Cues{c.m_cue});
        EXPECT_NEAR(status->m_weapons[0].m_gauge, c.m_left, 1e-5f);
        run.End();
    }
}

TEST_F(StateSounds, TheCounterStanceSoundsAsItBegins) {
    HitArenaKind kind("atemi_kind", StateKind(1));
    TAcrCoreChara* heroine = Heroine(kind);
    StateRun run(kind, "atemi", heroine);
    // The row stands at frame 0, so the cue is due from Begin alone, without any frame step.
    run.Begin();
    EXPECT_EQ(Frame(), Cues{"se018_atemi"});
    run.End();
}

}  // namespace
}  // namespace soundtest
