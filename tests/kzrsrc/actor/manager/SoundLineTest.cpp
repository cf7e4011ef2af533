// Sound, voice and footstep rows of an action, run frame by frame on a
// character under the actor manager and heard through the mixer: a cue at
// its mark, one of its names, the transformed swish while the proxy stands
// in, a loop that keeps one sound through its window and stops outside it or
// out of hearing, a voice, and the footsteps of kinds that have their own.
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
#include "GameControl.h"
#include "GameWorld.h"
#include "OptionSettings.h"
#include "Scene/ZodivWorldMatrix.h"
#include "SoundLines.h"
#include "SoundRequest.h"
#include "TAcrAcnEffect.h"
#include "TAcrAction.h"
#include "TAcrManager.h"
#include "TUpdate.h"
#include "TaskTestSupport.h"
#include "win32/Win32Crt.h"

namespace soundtest {
namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// The cues of the effect sheet, by index.
const char* const kLineCues[] = {"113_swish_1",        "113_swish_1_trns",   "124_hit_sword1",
                                 "loop_hum",           "se038_guru_ftstep1", "se038_guru_ftstep2",
                                 "se038_guru_ftstep3", "se038_guru_ftstep4", "se062_Vorhask_footstep_a",
                                 "se062_Vorhask_footstep_b", "se062_Vorhask_footstep_c"};
constexpr int32_t kLineCueCount = static_cast<int32_t>(sizeof(kLineCues) / sizeof(kLineCues[0]));

// The rows of an action run on a character, from the previous frame to the
// next, as the action component runs them.
struct SoundLineRun {
    AcnActionRecord* m_record = nullptr;
    AcnRunContext m_context{};

    SoundLineRun(const HitArenaKind& kind, const char* action, TAcrCoreChara* chara, float endFrame) {
        EXPECT_TRUE(kind.GetData()->FindAction(vor::CalcNameHash(action), &m_record));
        m_context.Clear();
        m_context.m_action = m_record;
        m_context.m_entity = chara;
        if (m_record != nullptr) m_record->SetEndFrame(endFrame);
    }
    void To(float frame) {
        m_context.m_prevFrame = m_context.m_prevTotal = m_context.m_frame;
        m_context.m_frame = m_context.m_total = frame;
        for (CAcnLine* line : m_record->m_lists[ACN_LIST_FRAME]) line->OnFrame(m_record, &m_context);
    }
    void End() {
        for (CAcnLine* line : m_record->m_lists[ACN_LIST_END]) line->OnEnd(m_record, &m_context);
    }
};

class SoundLines : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        SetOptionVoiceLanguage(1);
        ResetSeRequests();
        ResetHitTables();
        ForgetCameraMatrix();
        ListSheets({"SYSTEM", "GAME_SE", "BGM", "MOVIE", "ACT_V0"});
        CreateManager();
        std::vector<CueSpec> cues;
        for (int32_t i = 0; i < kLineCueCount; ++i)
            cues.push_back({i, kLineCues[i], i == 3 ? "loop.ogg" : "long.flac", i == 3, i == 3 ? -1 : 1000, 2});
        Register(SHEET_EFFECT, Sheet(cues));
        Register(SHEET_FIRST_VOICE, Sheet({{0, "v1_call", "long.flac", false, 1000, 3}}));
        InstallActorSoundReaders();
        m_world = std::make_unique<CGameWorld>();
        m_world->m_camera.m_localToWorldMatrix = &m_eye;
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        Look(0.0f, 0.0f);
    }
    void TearDown() override {
        m_arena.reset();
        delete m_root;
        m_world.reset();
        SetActorSoundReaders({});
        ForgetCameraMatrix();
        ResetHitTables();
        ResetSeRequests();
        FnameTable::Free();
        SoundFixture::TearDown();
    }

    // The camera at (x, 0, z) looking along +z.
    void Look(float x, float z) {
        m_eye.setMatrix(Matrix4::translation(Vector3(x, 0.0f, z)) * Matrix4::rotationY(3.1415927f));
    }
    // The frame's sounds started and stopped; a stopped sound leaves its
    // slot at the mixer's second step.
    void Frame() {
        m_task.Update();
        Steps(2);
    }
    // The effect cues that play now.
    std::multiset<std::string> Playing() const {
        std::multiset<std::string> names;
        for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot)
            for (int32_t i = 0; i < kLineCueCount; ++i)
                if (CSound::SlotPlays(slot, MakeSheetSoundId(SHEET_EFFECT, i))) names.insert(kLineCues[i]);
        return names;
    }

    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>();
    std::unique_ptr<CGameWorld> m_world;
    Zodiv::PWorldMatrix m_eye;
    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
    TUpdate m_task;
};

const CAcnLine* FirstSoundLine(const HitArenaKind& kind, const char* action) {
    AcnActionRecord* record = nullptr;
    if (!kind.GetData()->FindAction(vor::CalcNameHash(action), &record) || record->m_lists[ACN_LIST_ALL].empty())
        return nullptr;
    return record->m_lists[ACN_LIST_ALL][0];
}

std::string SoundKind(int32_t kindId, const std::string& actions) {
    return HitArenaParam(40, 170, 2, kindId) + "chunk Action\n" + actions;
}

TEST_F(SoundLines, ACueSoundsAtItsMarkFromItsNamesAndTheProxyTakesTheTransformedSwish) {
    // Frame 5; two names ("-" is none); heard within 1000 x 3.
    HitArenaKind kind("se_kind", SoundKind(9, "record swish\nrow se 5 113_swish_1 - 124_hit_sword1 0 0 1000\n"));
    TAcrCoreChara* chara = m_arena->Place(kind, 2, 600.0f, 0.0f, 1000.0f);
    const auto* line = dynamic_cast<const CAcnLineSE*>(FirstSoundLine(kind, "swish"));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->GetCueCount(), 2);
    EXPECT_STREQ(line->GetTransformedCue(0), "113_swish_1_trns");
    EXPECT_EQ(line->GetTransformedCue(1), nullptr);
    EXPECT_FLOAT_EQ(line->GetDistance(), 3000.0f);

    std::set<std::string> heard;
    for (int32_t run = 0; run < 24; ++run) {
        SoundLineRun action(kind, "swish", chara, 30.0f);
        action.To(4.0f);
        Frame();
        EXPECT_TRUE(Playing().empty()) << "nothing before the mark";
        action.To(6.0f);
        Frame();
        const std::multiset<std::string> playing = Playing();
        ASSERT_EQ(playing.size(), 1u);
        heard.insert(*playing.begin());
        action.To(10.0f);
        Frame();
        EXPECT_EQ(Playing().size(), 1u) << "once per mark";
        EXPECT_EQ(HeardSide(), HeardAt::Right) << "at the character, right of the camera";
    }
    EXPECT_EQ(heard, (std::set<std::string>{"113_swish_1", "124_hit_sword1"}));

    // While the proxy stands in, the swish sounds transformed.
    HitArenaKind figure("se_proxy", HitArenaParam(10, 10, 5, 40));
    TAcrCoreChara* proxy = m_arena->Place(figure, 2, 0.0f, 0.0f, 0.0f, 0.0f, false, "se_proxy_actor");
    chara->AttachProxy(proxy->GetActor());
    chara->EnableProxyMode();
    ASSERT_TRUE(chara->IsProxyActive());
    heard.clear();
    for (int32_t run = 0; run < 24; ++run) {
        SoundLineRun action(kind, "swish", chara, 30.0f);
        action.To(4.0f);
        action.To(6.0f);
        Frame();
        const std::multiset<std::string> playing = Playing();
        ASSERT_EQ(playing.size(), 1u);
        heard.insert(*playing.begin());
        CSound::StopAll();
        Steps(2);
    }
    EXPECT_EQ(heard, (std::set<std::string>{"113_swish_1_trns", "124_hit_sword1"}));
    chara->DetachProxy();
}

TEST_F(SoundLines, ALoopKeepsOneSoundThroughItsWindowAndStopsOutsideItOrOutOfHearing) {
    // Looping from 10 to 30, heard within 100 x 3; a second loop for the
    // whole action.
    HitArenaKind kind("loop_kind", SoundKind(9, "record hum\nrow se 10 loop_hum - - 1 30 100\n"
                                                "record whole\nrow se 0 loop_hum - - 1 -1 100\n"));
    TAcrCoreChara* chara = m_arena->Place(kind, 2, 100.0f, 0.0f, 100.0f);
    TAcrAcnEffect* effect = chara->GetEffect();
    ASSERT_NE(effect, nullptr);
    SoundLineRun hum(kind, "hum", chara, 60.0f);
    const void* key = hum.m_record->m_lists[ACN_LIST_ALL][0];
    struct Step {
        float m_frame;
        int32_t m_playing;
    };
    // The step from 29 to 31 still meets the window's end; the next does not.
    const Step steps[] = {{5, 0}, {11, 1}, {15, 1}, {20, 1}, {29, 1}, {31, 1}, {32, 0}, {40, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.m_frame);
        hum.To(step.m_frame);
        Frame();
        EXPECT_EQ(static_cast<int32_t>(Playing().count("loop_hum")), step.m_playing);
        EXPECT_EQ(*effect->GetSeHandle(key) >= 0, step.m_playing == 1) << "the line's sound id";
    }
    hum.End();

    // Out of hearing (300) the playing loop stops, and it does not start
    // again while the camera stays away.
    SoundLineRun whole(kind, "whole", chara, 60.0f);
    const void* wholeKey = whole.m_record->m_lists[ACN_LIST_ALL][0];
    whole.To(1.0f);
    Frame();
    EXPECT_EQ(Playing().count("loop_hum"), 1u) << "from the first frame";
    Look(100.0f, 100.0f + 1000.0f);
    whole.To(2.0f);
    Frame();
    EXPECT_EQ(Playing().count("loop_hum"), 0u);
    EXPECT_EQ(*effect->GetSeHandle(wholeKey), -1);
    whole.To(3.0f);
    Frame();
    EXPECT_EQ(Playing().count("loop_hum"), 0u);
    Look(0.0f, 0.0f);
    whole.To(4.0f);
    Frame();
    EXPECT_EQ(Playing().count("loop_hum"), 1u) << "back in hearing";
    whole.End();
    Frame();
    EXPECT_EQ(Playing().count("loop_hum"), 0u) << "the end stops it";
    // The end gave the id back: the ten ids are all free again.
    int32_t keys[10];
    for (int32_t& k : keys) EXPECT_NE(effect->GetSeHandle(&k), nullptr);
}

TEST_F(SoundLines, AVoiceRowSaysOneOfItsNamesAtItsMark) {
    HitArenaKind kind("voice_line_kind", SoundKind(9, "record call\nrow voice 5 v1_call - - - - - - - - - - 1000\n"));
    TAcrCoreChara* chara = m_arena->Place(kind, 2, -800.0f, 0.0f, 1000.0f);
    SoundLineRun action(kind, "call", chara, 30.0f);
    action.To(4.0f);
    Frame();
    EXPECT_EQ(HeardSide(), HeardAt::Silent);
    action.To(6.0f);
    Frame();
    EXPECT_STREQ(chara->GetEffect()->GetLastVoice(), "v1_call");
    EXPECT_EQ(HeardSide(), HeardAt::Left) << "said at the character, left of the camera";
}

TEST_F(SoundLines, KindsWithTheirOwnFeetStepWithTheirOwnCuesNeverTheSameTwice) {
    struct Case {
        int32_t m_kind;
        bool m_berserk;
        std::set<std::string> m_cues;  // empty: the ground decides, and there is none here
    };
    const Case cases[] = {
        {74, false, {"se038_guru_ftstep1", "se038_guru_ftstep2", "se038_guru_ftstep3", "se038_guru_ftstep4"}},
        {84, true, {"se062_Vorhask_footstep_a", "se062_Vorhask_footstep_b", "se062_Vorhask_footstep_c"}},
        {84, false, {}},
        {9, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_kind) + (c.m_berserk ? " berserk" : ""));
        HitArenaKind kind(("steps_" + std::to_string(c.m_kind)).c_str(), SoundKind(c.m_kind, "record step\nrow footsteps 3\n"));
        TAcrCoreChara* chara = m_arena->Place(kind, 2, 300.0f, 0.0f, 500.0f);
        if (c.m_berserk) MakeActorBerserk(chara->GetState());
        ASSERT_EQ(IsActorBerserk(chara->GetState()), c.m_berserk);
        std::set<std::string> heard;
        std::string last;
        for (int32_t step = 0; step < 16; ++step) {
            SoundLineRun action(kind, "step", chara, 10.0f);
            action.To(2.0f);
            action.To(4.0f);
            Frame();
            const std::multiset<std::string> playing = Playing();
            if (c.m_cues.empty()) {
                EXPECT_TRUE(playing.empty());
                continue;
            }
            ASSERT_EQ(playing.size(), 1u);
            EXPECT_NE(*playing.begin(), last) << "never the same step twice in a row";
            last = *playing.begin();
            heard.insert(last);
            CSound::StopAll();
            Steps(2);
        }
        EXPECT_EQ(heard, c.m_cues);
        HitArena::Move(chara, 1.0e6f, 0.0f, 0.0f);
    }
}

}  // namespace
}  // namespace soundtest
