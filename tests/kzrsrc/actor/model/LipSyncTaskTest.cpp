// The lip-sync task on a model of the sample heroine with the facial clip
// sets: the expression table, "FAICAL_OFF" on one or both halves, the first
// blink 300 frames after the task is made, and a lip-sync sequence that asks
// for the mouth clips of its letters at known frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ActorAsset.h"
#include "AtAnimList.h"
#include "EntityKinds.h"
#include "FacialDataWriter.h"
#include "LipSyncData.h"
#include "ModelTestSupport.h"
#include "NameHash.h"
#include "TAcrEntity.h"
#include "TAcrLipSync.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TAtMdl.h"
#include "Task.h"

namespace {

using namespace modeltest;

// An enemy actor is built on the heroine model, with the facial clips added as a child asset. The
// tests request expressions or a lip-sync sequence through the model, then step the lip-sync task
// and the motion list by hand. The task asks for clips and the list makes them current, so a
// result can be read from a track only after both have run. Track 0 carries the eyes and track 1
// the mouth. The frame time set here stays in force after the local root task is gone, and one
// step of 1/60 s counts as one frame.
void LipSetFrameTime(float dt) {
    vor::Task root;
    root.RunRoot(dt);
}

class LipSyncTask : public ModelFixture {
protected:
    void SetUp() override {
        m_slot = Load("heroine", MakeSampleHeroine());
        m_faces = Load("faces", MakeSampleFacialMotions());
        BuildModel(MeshOf(m_slot), 2);
        CAcrAsset* asset = MakeAsset(m_slot, 1);
        // The clips come from a package of their own; without this child asset the model's asset
        // would lack the facial motions that the tests look for.
        ASSERT_NE(asset->AddChildAsset(&m_packages, m_faces), nullptr);
        LipSetFrameTime(1.0f / 60.0f);
        CActorEntryParam param = Entry(-1);
        param.m_typeCode = ENTITY_ENEMY;
        param.m_typeFromData = 0;
        m_actor = std::make_unique<TActor>();
        m_actor->Build(m_actorName, param);
        m_model = m_actor->GetEntity()->GetModel();
    }
    // The actor goes first, while the fixture's asset and model that it was built on still exist.
    void TearDown() override { m_actor.reset(); }

    // One frame of the task, then the motion list takes the requests.
    void Frame(TAcrLipSync* lip) {
        lip->Update();
        CAtAnimList* list = m_model->GetAtModel()->GetAnimList();
        // The same step as the frame time set in SetUp, so the list and the task advance together.
        list->PreUpdate(1.0f / 60.0f);
        list->Update(1.0f / 60.0f);
    }
    std::string Playing(int32_t track) {
        Zodiv::PAnimation::PAnimationClip* clip = m_model->GetAtModel()->GetAnimList()->GetCurrentMotion(track);
        // A track without a current clip reads as an empty string, which the cases use for a half
        // that is switched off.
        return clip != nullptr ? clip->getName().text() : "";
    }

    CHash m_actorName{"kaz_actor"};
    std::unique_ptr<TActor> m_actor;
    // Borrowed from the actor's entity, so it is valid only while m_actor lives.
    TAcrModel* m_model = nullptr;
    int32_t m_slot = -1, m_faces = -1;
};

TEST(LipSyncNames, TheExpressionTableByName) {
    struct Case {
        const char* name;
        int32_t index;
    } cases[] = {{"DEFAULT", 0},     {"HAPPY", 1},       {"ANGRY", 2},        {"SAD", 3},      {"FUN", 4},
                 {"DEPRESSED", 5},   {"SURPRISE", 6},    {"SHOUT", 7},        {"CLOSE_EYE", 8}, {"CLOSE_EYE_R", 9},
                 {"CLOSE_EYE_L", 10}, {"SCORNFUL", 11},  {"FAICAL_OFF", -1},  {"FACIAL_OFF", -1}, {"happy", -1},
                 {"", -1}};
    // The match is exact in case. Both spellings of the off name answer -1, just as an unknown,
    // empty or null name does, so the index alone cannot tell "off" from a wrong name.
    for (const Case& c : cases) EXPECT_EQ(TAcrLipSync::LookUpExpression(c.name), c.index) << c.name;
    EXPECT_EQ(TAcrLipSync::LookUpExpression(nullptr), -1);
}

TEST_F(LipSyncTask, FacialRequestsAskForTheirClipsAndFacialOffStopsTheirHalf) {
    struct Case {
        const char* eye;
        const char* mouth;
        // The clip number is not always the table index: HAPPY is 1 and plays EXP01, but SURPRISE
        // is 6 and plays EXP07, and CLOSE_EYE_L is 10 and plays EXP11.
        const char* eyeClip;    // track 0 after a frame; "" none
        const char* mouthClip;  // track 1
    } cases[] = {{"HAPPY", "HAPPY", "EXP01_EYE00", "EXP01_MOUTH00"},
                 {"SURPRISE", "SHOUT", "EXP07_EYE00", "EXP08_MOUTH00"},
                 {"CLOSE_EYE_L", "DEFAULT", "EXP11_EYE00", "EXP00_MOUTH00"},
                 {"HAPPY", "FAICAL_OFF", "EXP01_EYE00", ""},
                 {"FAICAL_OFF", "FAICAL_OFF", "", ""}};
    // The cases share one model and their order matters: the fourth must stop the mouth clip left
    // by the third, and the fifth the eye clip left by the fourth.
    for (const Case& c : cases) {
        EXPECT_TRUE(m_model->SetFacial(c.eye, c.mouth));
        TAcrLipSync* lip = m_model->GetLipSync();
        ASSERT_NE(lip, nullptr);
        for (int i = 0; i < 3; ++i) Frame(lip);
        EXPECT_EQ(Playing(0), c.eyeClip) << c.eye << " / " << c.mouth;
        EXPECT_EQ(Playing(1), c.mouthClip) << c.eye << " / " << c.mouth;
    }
}

TEST_F(LipSyncTask, TheFirstBlinkComesThreeHundredFramesAfterTheTaskIsMade) {
    // The mouth half is off, so only the eye track has a clip to follow.
    ASSERT_TRUE(m_model->SetFacial("DEFAULT", "FAICAL_OFF"));
    TAcrLipSync* lip = m_model->GetLipSync();
    for (int frame = 1; frame <= 300; ++frame) {
        Frame(lip);
        // Frame 300 itself must still be without a blink; the next call starts it.
        ASSERT_EQ(lip->GetBlink(), 0) << "frame " << frame;
    }
    Frame(lip);
    EXPECT_EQ(lip->GetBlink(), 1) << "frame 301";
    // The expression part stays EXP00; only the eye number moves from 00 to 01 with the blink.
    EXPECT_EQ(Playing(0), "EXP00_EYE01");
}

TEST_F(LipSyncTask, ALipSyncSequenceAsksForItsMouthShapesAtKnownFrames) {
    const std::vector<uint8_t> data = WriteLipSyncData(MakeSampleLipSyncEntries());
    ASSERT_TRUE(m_model->SetFacial("FAICAL_OFF", "HAPPY"));
    ASSERT_TRUE(m_model->StartLipSync(data.data(), uint32_t(data.size())));
    TAcrLipSync* lip = m_model->GetLipSync();
    // Entries at 4 e, 12 o, 20 n, 28 a, 36 i, 44 u, 52 closed; frame f is time f.
    struct Case {
        int frame;
        // The clip number is the shape less one, so shape 5 plays MOUTH04. Shapes 0 and 1 both
        // play MOUTH00, which is why the shape is checked as well as the clip. EXP01 comes from
        // the HAPPY mouth.
        int32_t shape;
        const char* clip;
    } cases[] = {{4, 0, "EXP01_MOUTH00"},  {5, 5, "EXP01_MOUTH04"},  {13, 6, "EXP01_MOUTH05"}, {21, 1, "EXP01_MOUTH00"},
                 {29, 2, "EXP01_MOUTH01"}, {37, 3, "EXP01_MOUTH02"}, {45, 4, "EXP01_MOUTH03"}, {53, 0, "EXP01_MOUTH00"}};
    // Runs on across the cases, which must therefore be in ascending order: from 5 to 13 the task
    // is stepped eight times. Each case after the first lies one frame past an entry, since an
    // entry counts only once its time has passed.
    int frame = 0;
    for (const Case& c : cases) {
        while (frame < c.frame) {
            Frame(lip);
            ++frame;
        }
        EXPECT_EQ(lip->GetMouthShape(), c.shape) << "frame " << c.frame;
        EXPECT_EQ(Playing(1), c.clip) << "frame " << c.frame;
    }
    // The last entry is at 52, so the sequence has ended by frame 53 without being stopped from
    // outside.
    EXPECT_FALSE(lip->IsPlaying()) << "every entry passed";
}

}  // namespace
