// Sounds at characters through the game's late task, as a stage hears them:
// the readers the boot installs find each character, the actor manager's
// camera and the controlled heroine; an effect is heard on the character's
// side, out of hearing it never plays, a partner's voice asked at half
// volume is half as loud, and the listener follows the camera at the
// heroine's height.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../../sound/SoundFixture.h"
#include "../HitArena.h"
#include "ActorSoundReaders.h"
#include "AcnData.h"
#include "AttackHit.h"
#include "Bullet.h"
#include "CustomData.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "HierarchyObject.h"
#include "OptionSettings.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"
#include "TAcrState.h"
#include "TAcrManager.h"
#include "TUpdate.h"
#include "TaskTestSupport.h"

namespace soundtest {
namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

class StageSounds : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        SetOptionVoiceLanguage(1);
        ResetSeRequests();
        ResetHitTables();
        ForgetCameraMatrix();
        ListSheets({"SYSTEM", "GAME_SE", "BGM", "MOVIE", "ACT_V0"});
        CreateManager();
        Register(SHEET_EFFECT, Sheet({{0, "182_blood_splash", "long.flac", false, 1000, 2}}));
        Register(SHEET_FIRST_VOICE, Sheet({{0, "v_partner_call", "long.flac", false, 1000, 3}}));
        InstallActorSoundReaders();
        m_world = std::make_unique<CGameWorld>();
        m_world->m_camera.m_localToWorldMatrix = &m_eye;
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            m_savedParty[i] = handle.Get();
            handle.Set(i == 0 ? 0 : (i == 1 ? 2 : -1));
        }
        CGameControl::InitParty();
        // The controlled heroine, found by her name among the manager's actors.
        const CHash asset("stage_sound_asset");
        m_manager->EntryAsset(asset, 3);
        m_player = m_manager->EntryActor(CHash(CCharaRef(0).GetActorName()), asset, 1, -1);
        ASSERT_EQ(CGameControl::GetPlayerActor(), m_player);
        Look(0.0f, 0.0f, 0.0f, 0.0f);
    }
    void TearDown() override {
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

    // The camera at (x, y, z) looking along (sin yaw, 0, cos yaw): its z axis
    // points back.
    void Look(float x, float y, float z, float yaw) {
        m_eye.setMatrix(Matrix4::translation(Vector3(x, y, z)) * Matrix4::rotationY(yaw + 3.1415927f));
    }

    // One late-task update: camera published, the frame's sounds started.
    void Frame() { m_task.Update(); }

    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>();
    std::unique_ptr<CGameWorld> m_world;
    Zodiv::PWorldMatrix m_eye;
    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
    TActor* m_player = nullptr;
    TUpdate m_task;
    int32_t m_savedParty[4] = {};
};

TEST_F(StageSounds, AnEffectIsHeardOnTheCharactersSide) {
    HitArenaKind enemy("snd_enemy", HitArenaParam(40, 170, 2, 9));
    HitArenaKind unplaced("snd_unplaced", HitArenaParam(40, 170, 2, 42));
    const struct {
        const char* what;
        const HitArenaKind* kind;
        float yaw;  // of the camera
        float x, z;
        HeardAt heard;
    } cases[] = {
        {"left of the camera", &enemy, 0.0f, -1500.0f, 1000.0f, HeardAt::Left},
        {"right of the camera", &enemy, 0.0f, 1500.0f, 1000.0f, HeardAt::Right},
        {"behind, on the right", &enemy, 0.0f, 1500.0f, -1000.0f, HeardAt::Right},
        {"the camera turned to -x: +z is its right", &enemy, -1.5707964f, 0.0f, 1500.0f, HeardAt::Right},
        {"the camera turned to -x: -z is its left", &enemy, -1.5707964f, 300.0f, -1500.0f, HeardAt::Left},
        {"a kind that plays unplaced", &unplaced, 0.0f, 1500.0f, 1000.0f, HeardAt::Centre},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Look(0.0f, 0.0f, 0.0f, c.yaw);
        TAcrCoreChara* actor = m_arena->Place(*c.kind, 2, c.x, 0.0f, c.z);
        int32_t slot = -7;
        RequestActorSe(actor, "182_blood_splash", 3000.0f, &slot, 1.0f);
        Frame();
        ASSERT_GE(slot, 0);
        EXPECT_TRUE(CSound::SlotPlays(slot, MakeSheetSoundId(SHEET_EFFECT, 0)));
        ForgetTrackedSlot(slot);
        EXPECT_EQ(HeardSide(), c.heard);
        HitArena::Move(actor, 1.0e6f, 0.0f, 0.0f);  // out of the way of the next case
    }
}

TEST_F(StageSounds, BeyondItsHearingDistanceNothingPlays) {
    HitArenaKind enemy("snd_far_enemy", HitArenaParam(40, 170, 2, 9));
    Look(500.0f, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* actor = m_arena->Place(enemy, 2, 500.0f, 0.0f, 2500.0f);
    for (float hearing : {3000.0f, 2500.0f, 2000.0f}) {
        SCOPED_TRACE(hearing);
        const bool heard = hearing > 2500.0f;
        int32_t slot = -7;
        RequestActorSe(actor, "182_blood_splash", hearing, &slot, 1.0f);
        RequestActorVoice(actor, "v_partner_call", hearing, 1.0f);
        Frame();
        EXPECT_EQ(slot >= 0, heard);
        if (!heard) {
            EXPECT_EQ(slot, -7) << "its slot out stays as it was";
        }
        int32_t playing = 0;
        for (int32_t i = 0; i < CSound::SLOT_COUNT; ++i) playing += CSound::IsSlotActive(i) ? 1 : 0;
        EXPECT_EQ(playing, heard ? 2 : 0);
        ForgetTrackedSlot(slot);
        EXPECT_EQ(HeardSide() != HeardAt::Silent, heard);
    }
}

TEST_F(StageSounds, APartnersVoiceAtHalfVolumeIsHalfAsLoud) {
    HitArenaKind heroine("snd_heroine", HitArenaParam(40, 170, 1, 1));
    TAcrCoreChara* partner = m_arena->Place(heroine, 1, 1200.0f, 0.0f, 800.0f, 0.0f, false, CCharaRef(2).GetActorName());
    partner->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(1));
    ASSERT_TRUE(partner->IsPlayer());
    EXPECT_NE(partner->GetActor(), CGameControl::GetPlayerActor()) << "a partner, not the controlled heroine";
    double level[2] = {};
    const float volumes[2] = {1.0f, 0.5f};
    for (int32_t i = 0; i < 2; ++i) {
        RequestActorVoice(partner, "v_partner_call", 5000.0f, volumes[i]);
        Frame();
        EXPECT_EQ(HeardSide(&level[i]), HeardAt::Right) << "at the partner, right of the camera";
    }
    ASSERT_GT(level[0], 0.0);
    EXPECT_NEAR(level[1] / level[0], 0.5, 0.03);
}

TEST_F(StageSounds, TheListenerFollowsTheCameraAtTheHeroinesHeight) {
    // The camera flies 20000 above the heroine and moves and turns between
    // frames. A sound at the heroine's height 10000 to the camera's right
    // (or left) is heard on that side, as loud as the linear fall-off from
    // 500 to 30000 says for 10000; from the camera's own height it would be
    // over 22000 away and far quieter.
    HitArenaKind enemy("snd_far_caller", HitArenaParam(40, 170, 2, 9));
    TAcrCoreChara* caller = m_arena->Place(enemy, 2, 0.0f, 0.0f, 0.0f);
    const struct {
        float camera[3];
        float yaw;
        float height;  // of the heroine
        float right[3];
    } cases[] = {
        {{0, 20000, 0}, 0.0f, 0.0f, {1, 0, 0}},
        {{3000, 21000, -2000}, 1.5707964f, 1000.0f, {0, 0, -1}},
        {{-700, 19500, 900}, 3.1415927f, -500.0f, {-1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaw);
        Look(c.camera[0], c.camera[1], c.camera[2], c.yaw);
        m_player->SetPosition(c.camera[0] + 1500.0f, c.height, c.camera[2] - 1500.0f);
        double level[3] = {};
        const float distances[3] = {10000.0f, -10000.0f, 300.0f};
        for (int32_t k = 0; k < 3; ++k) {
            const float d = distances[k];
            HitArena::Move(caller, c.camera[0] + d * c.right[0], c.height, c.camera[2] + d * c.right[2]);
            RequestActorSe(caller, "182_blood_splash", 1.0e6f, nullptr, 1.0f);
            Frame();
            EXPECT_EQ(HeardSide(&level[k]), d > 0.0f ? HeardAt::Right : HeardAt::Left) << d;
        }
        const double expected = 1.0 - (10000.0 - 500.0) / (30000.0 - 500.0);
        EXPECT_NEAR(level[0] / level[2], expected, 0.05);
    }
}

// A bullet asks for its sound in its own step; the frame's sound step plays
// it later. A bullet stopped in between is given no slot: by then it is back
// in the pool and may be another flight. The sound plays all the same.
TEST_F(StageSounds, ABulletStoppedBeforeItsSoundPlaysIsGivenNoSlot) {
    HitArenaKind kind("snd_shooter", HitArenaParam(40, 170, 2, 9) +
                                         "chunk Bullet\nrecord launch 99\nrow bullet 1=1 2=0 10=1.0 11=1.0 12=1.0\n"
                                         "record hum 1\nrow se 1=182_blood_splash 4=1\ncmd se 26=0\ncmd follow 11=60.0\n");
    TAcrCoreChara* shooter = m_arena->Place(kind, 2, 0.0f, 0.0f, 300.0f);
    ResetBulletPools();
    CBullet* bullet = FireBullet(shooter, nullptr, shooter->FindBulletRecordByKey(1),
                                 AcnGetRecordRow(shooter->FindBulletRecordByKey(99), 0), 0.0f);
    ASSERT_NE(bullet, nullptr);
    ASSERT_EQ(bullet->m_programCounter, 1) << "the sound asked for, the bullet waiting";
    StopBullet(bullet);
    Frame();
    EXPECT_EQ(bullet->m_soundSlot, -1);
    int32_t playing = 0;
    for (int32_t i = 0; i < CSound::SLOT_COUNT; ++i)
        playing += CSound::SlotPlays(i, MakeSheetSoundId(SHEET_EFFECT, 0)) ? 1 : 0;
    EXPECT_EQ(playing, 1);
    ResetBulletPools();
}

}  // namespace
}  // namespace soundtest
