// Effects and voices asked for at actors: where they are placed (bone or
// position by kind, unplaced kinds), the hearing distance from the camera,
// the nearest of one sound winning, and the listener at the camera at the
// player's height — heard through the loopback mix. The actors here are
// stand-ins answered through the readers the game installs at boot.
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OptionSettings.h"
#include "SoundFixture.h"
#include "SoundRequest.h"

namespace soundtest {
namespace {

// What the readers answer for one stand-in actor.
struct StandInActor {
    int32_t kind = 0;
    float position[3] = {};
    std::map<std::string, std::array<float, 3>> bones;
};

struct StandInWorld {
    bool managerAlive = true;
    float camera[3] = {};
    bool playerPresent = false;
    float playerHeight = 0.0f;
    std::vector<std::string> bonesAsked;
};

StandInWorld g_standInWorld;

const StandInActor& StandIn(const TAcrCoreChara* actor) {
    return *reinterpret_cast<const StandInActor*>(actor);
}

TAcrCoreChara* AsActor(StandInActor& actor) {
    return reinterpret_cast<TAcrCoreChara*>(&actor);
}

ActorSoundReaders StandInReaders() {
    ActorSoundReaders readers{};
    readers.m_kindId = [](const TAcrCoreChara* actor) { return StandIn(actor).kind; };
    readers.m_bonePosition = [](const TAcrCoreChara* actor, const char* bone, float out[3]) {
        g_standInWorld.bonesAsked.push_back(bone);
        const auto it = StandIn(actor).bones.find(bone);
        if (it == StandIn(actor).bones.end()) return false;
        for (int32_t i = 0; i < 3; ++i) out[i] = it->second[size_t(i)];
        return true;
    };
    readers.m_position = [](const TAcrCoreChara* actor, float out[3]) {
        for (int32_t i = 0; i < 3; ++i) out[i] = StandIn(actor).position[i];
    };
    readers.m_cameraPosition = [](float out[3]) {
        for (int32_t i = 0; i < 3; ++i) out[i] = g_standInWorld.camera[i];
        return g_standInWorld.managerAlive;
    };
    readers.m_playerHeight = [](float* y) {
        *y = g_standInWorld.playerHeight;
        return g_standInWorld.playerPresent;
    };
    return readers;
}

using Side = HeardAt;

class ActorSoundRequests : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        SetOptionVoiceLanguage(1);
        ResetSeRequests();
        ForgetCameraMatrix();
        g_standInWorld = StandInWorld{};
        SetActorSoundReaders(StandInReaders());
        std::vector<std::string> sheets;
        for (int32_t id = 0; id < 12; ++id) sheets.push_back("ACTOR_SHEET" + std::to_string(id));
        ListSheets(sheets);
        CreateManager();
        Register(SHEET_EFFECT, Sheet({{0, "182_blood_splash", "long.flac", false, 1000, 2},
                                      {1, "161_turn_barrel_1", "long.flac", false, 1000, 2}}));
        Register(SHEET_FIRST_VOICE, Sheet({{0, "v_shout", "long.flac", false, 1000, 3}}));
        const float origin[3] = {0, 0, 0}, front[3] = {0, 0, 1};
        CSound::SetListener(origin, front);
    }

    void TearDown() override {
        SetActorSoundReaders({});
        ForgetCameraMatrix();
        ResetSeRequests();
        FnameTable::Free();
        SoundFixture::TearDown();
    }

    static int32_t SlotsPlaying(SoundId id) {
        int32_t n = 0;
        for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot) n += CSound::SlotPlays(slot, id) ? 1 : 0;
        return n;
    }

    static constexpr SoundId kSplash = MakeSheetSoundId(SHEET_EFFECT, 0);
    static constexpr SoundId kShout = MakeSheetSoundId(SHEET_FIRST_VOICE, 0);
};

TEST_F(ActorSoundRequests, EffectsAndVoicesArePlacedByTheActorsKind) {
    // The actor stands on the left; its bones, where it has them, on the right.
    const struct {
        const char* what;
        int32_t kind;
        std::vector<const char*> bones;
        bool voice;
        const char* boneAsked;  // null: none
        Side heard;
    } cases[] = {
        {"an effect at the actor", 9, {"offset", "head"}, false, nullptr, Side::Left},
        {"kind 24 at its offset bone", 24, {"offset"}, false, "offset", Side::Right},
        {"kind 31 at its offset bone", 31, {"offset"}, false, "offset", Side::Right},
        {"kind 24 without the bone at the actor", 24, {}, false, "offset", Side::Left},
        {"kind 42 unplaced", 42, {"offset"}, false, nullptr, Side::Centre},
        {"kind 43 unplaced", 43, {}, false, nullptr, Side::Centre},
        {"a voice at the head", 9, {"head"}, true, "head", Side::Right},
        {"a voice without a head at the actor", 24, {"offset"}, true, "head", Side::Left},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandInActor actor;
        actor.kind = c.kind;
        actor.position[0] = -800.0f;
        for (const char* bone : c.bones) actor.bones[bone] = {800.0f, 0.0f, 0.0f};
        g_standInWorld.bonesAsked.clear();
        int32_t slot = -7;
        if (c.voice)
            RequestActorVoice(AsActor(actor), "v_shout", 5000.0f, 1.0f);
        else
            RequestActorSe(AsActor(actor), "182_blood_splash", 5000.0f, &slot, 1.0f);
        if (c.boneAsked) {
            EXPECT_EQ(g_standInWorld.bonesAsked, std::vector<std::string>{c.boneAsked});
        } else {
            EXPECT_TRUE(g_standInWorld.bonesAsked.empty());
        }
        // Nothing plays before the frame's sound step.
        EXPECT_EQ(SlotsPlaying(kSplash) + SlotsPlaying(kShout), 0);
        UpdateGameSound();
        if (!c.voice) {
            ASSERT_GE(slot, 0);
            EXPECT_TRUE(CSound::SlotPlays(slot, kSplash));
            EXPECT_TRUE(IsSlotTracked(slot));
            ForgetTrackedSlot(slot);
        } else {
            EXPECT_EQ(SlotsPlaying(kShout), 1);
        }
        EXPECT_EQ(HeardSide(), c.heard);
    }
}

TEST_F(ActorSoundRequests, OnlyWhatIsWithinHearingOfTheCameraIsPlayed) {
    // The camera, not the origin, is where distances are measured from.
    g_standInWorld.camera[0] = 1000.0f;
    StandInActor actor;
    actor.kind = 9;
    actor.position[0] = 1000.0f;
    actor.position[2] = 1200.0f;
    actor.bones["head"] = {1000.0f, 0.0f, 1200.0f};
    const struct {
        bool voice;
        float hearing;
        bool heard;
    } cases[] = {{false, 1500.0f, true}, {false, 1200.0f, false}, {false, 100.0f, false},
                 {true, 1500.0f, true},  {true, 1200.0f, false},  {true, 0.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.voice ? "voice " : "effect ") + std::to_string(c.hearing));
        int32_t slot = -7;
        if (c.voice)
            RequestActorVoice(AsActor(actor), "v_shout", c.hearing, 1.0f);
        else
            RequestActorSe(AsActor(actor), "182_blood_splash", c.hearing, &slot, 1.0f);
        UpdateGameSound();
        EXPECT_EQ(SlotsPlaying(c.voice ? kShout : kSplash), c.heard ? 1 : 0);
        if (!c.voice) {
            // A request out of hearing leaves its slot out alone.
            EXPECT_EQ(slot >= 0, c.heard);
            if (!c.heard) {
                EXPECT_EQ(slot, -7);
            }
            ForgetTrackedSlot(slot);
        }
        EXPECT_EQ(HeardSide() != Side::Silent, c.heard);
        // Nothing is left queued for the next frame.
        UpdateGameSound();
        EXPECT_EQ(SlotsPlaying(kSplash) + SlotsPlaying(kShout), 0);
    }
}

TEST_F(ActorSoundRequests, ActorsAskingForOneEffectStartItOnceAtTheNearest) {
    g_standInWorld.camera[2] = 5000.0f;
    const float listener[3] = {0, 0, 5000}, front[3] = {0, 0, 1};
    CSound::SetListener(listener, front);
    StandInActor actors[3];
    const float x[3] = {900.0f, -300.0f, 600.0f};
    int32_t slots[3] = {-7, -7, -7};
    for (int32_t i = 0; i < 3; ++i) {
        actors[i].kind = 9;
        actors[i].position[0] = x[i];
        actors[i].position[2] = 5000.0f;
        RequestActorSe(AsActor(actors[i]), "182_blood_splash", 3000.0f, &slots[i], 1.0f);
    }
    UpdateGameSound();
    EXPECT_EQ(SlotsPlaying(kSplash), 1);
    EXPECT_EQ(slots[0], -7);
    EXPECT_GE(slots[1], 0);
    EXPECT_EQ(slots[2], -7);
    EXPECT_EQ(HeardSide(), Side::Left);
}

TEST_F(ActorSoundRequests, WithoutAnActorManagerTheQueuesAreEmptied) {
    StandInActor actor;
    actor.kind = 9;
    actor.position[0] = 300.0f;
    int32_t slot = -7;
    g_standInWorld.managerAlive = false;
    RequestActorSe(AsActor(actor), "182_blood_splash", 5000.0f, &slot, 1.0f);
    RequestActorVoice(AsActor(actor), "v_shout", 5000.0f, 1.0f);
    UpdateGameSound();
    g_standInWorld.managerAlive = true;
    UpdateGameSound();
    EXPECT_EQ(slot, -7);
    EXPECT_EQ(SlotsPlaying(kSplash) + SlotsPlaying(kShout), 0);

    // Without readers the game has not installed: the same.
    SetActorSoundReaders({});
    RequestActorSe(AsActor(actor), "182_blood_splash", 5000.0f, &slot, 1.0f);
    RequestActorVoice(AsActor(actor), "v_shout", 5000.0f, 1.0f);
    UpdateGameSound();
    EXPECT_EQ(slot, -7);
    EXPECT_EQ(SlotsPlaying(kSplash) + SlotsPlaying(kShout), 0);
}

TEST_F(ActorSoundRequests, WithoutAnActorTheyPlayUnplacedAndInHearingAlways) {
    g_standInWorld.managerAlive = false;
    int32_t slot = -7;
    RequestActorSe(nullptr, "182_blood_splash", 0.0f, &slot, 1.0f);
    RequestActorVoice(nullptr, "v_shout", 0.0f, 1.0f);
    // The voice plays at once, the effect with the frame's requests.
    EXPECT_EQ(SlotsPlaying(kShout), 1);
    EXPECT_EQ(slot, -7);
    UpdateGameSound();
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(CSound::SlotPlays(slot, kSplash));
    EXPECT_EQ(HeardSide(), Side::Centre);
}

TEST_F(ActorSoundRequests, AnEffectsNameNeedNotOutliveItsRequest) {
    StandInActor actor;
    actor.kind = 9;
    actor.position[0] = -300.0f;
    int32_t slot = -7;
    {
        std::string name = "182_blood_splash";
        RequestActorSe(AsActor(actor), name.c_str(), 5000.0f, &slot, 1.0f);
        name.assign(name.size(), 'x');
    }
    UpdateGameSound();
    EXPECT_TRUE(CSound::SlotPlays(slot, kSplash));
    // A name longer than any cue's is dropped.
    RequestActorSe(AsActor(actor), std::string(200, 'a').c_str(), 5000.0f, &slot, 1.0f);
    UpdateGameSound();
    EXPECT_EQ(SlotsPlaying(kSplash), 1);
}

TEST_F(ActorSoundRequests, AnOwnerGoneBeforeTheFrameHandsBackItsSlotOut) {
    StandInActor actor;
    actor.kind = 9;
    actor.position[0] = -300.0f;
    // Storage that the sound step must leave alone once it is handed back.
    auto owner = std::make_unique<int32_t[]>(3);
    owner[0] = owner[1] = owner[2] = -7;
    int32_t kept = -7;
    RequestActorSe(AsActor(actor), "182_blood_splash", 5000.0f, &owner[0], 1.0f);
    RequestActorSe(nullptr, "161_turn_barrel_1", 0.0f, &owner[1], 1.0f);
    RequestSe("182_blood_splash", 1.0f, nullptr, nullptr, 0.0f, &kept);  // another owner's, nearer
    ForgetSlotOut(&owner[0]);
    ForgetSlotOut(&owner[1]);
    ForgetSlotOut(nullptr);
    owner.reset();
    UpdateGameSound();
    EXPECT_GE(kept, 0);
    EXPECT_TRUE(CSound::SlotPlays(kept, kSplash));
    EXPECT_EQ(SlotsPlaying(MakeSheetSoundId(SHEET_EFFECT, 1)), 1) << "the sound still plays";
    for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot) {
        if (CSound::SlotPlays(slot, MakeSheetSoundId(SHEET_EFFECT, 1))) {
            EXPECT_FALSE(IsSlotTracked(slot)) << "untracked";
        }
    }
}

TEST_F(ActorSoundRequests, TheListenerStandsAtTheCameraAtThePlayersHeight) {
    // Each row: the camera (y axis, z axis, position rows) and the player's
    // height; a sound 10000 to the listener's right (or left) at the player's
    // height is heard on that side and as loud as the linear fall-off from
    // 500 to 30000 says for 10000. A listener left at the camera's height
    // would hear it at over 22000, far quieter.
    const struct {
        const char* what;
        float rows[12];
        bool player;
        float height;
        float listener[3];
        float right[3];
    } cases[] = {
        {"looking along +z", {0, 1, 0, 0, 0, 0, -1, 0, 0, 20000, 0, 0}, true, 0.0f, {0, 0, 0}, {1, 0, 0}},
        {"looking along +x", {0, 1, 0, 0, -1, 0, 0, 0, 5000, 23000, -2000, 0}, true, 3000.0f, {5000, 3000, -2000},
         {0, 0, -1}},
        {"looking along -z", {0, 1, 0, 0, 0, 0, 1, 0, -700, -20000, 900, 0}, true, 0.0f, {-700, 0, 900}, {-1, 0, 0}},
        // No player: the listener stays where it was put before.
        {"without a player", {0, 1, 0, 0, -1, 0, 0, 0, 5000, 23000, -2000, 0}, false, 0.0f, {0, 0, 0}, {1, 0, 0}},
    };
    StandInActor actor;
    actor.kind = 9;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const float start[3] = {0, 0, 0}, front[3] = {0, 0, 1};
        CSound::SetListener(start, front);
        PublishCameraMatrix(c.rows);
        g_standInWorld.playerPresent = c.player;
        g_standInWorld.playerHeight = c.height;
        // The camera as the actor manager sees it: the same place.
        for (int32_t i = 0; i < 3; ++i) g_standInWorld.camera[i] = c.rows[8 + i];
        double level[3] = {};
        const float distances[3] = {10000.0f, -10000.0f, 300.0f};
        for (int32_t k = 0; k < 3; ++k) {
            for (int32_t i = 0; i < 3; ++i) actor.position[i] = c.listener[i] + distances[k] * c.right[i];
            RequestActorSe(AsActor(actor), "182_blood_splash", 1.0e6f, nullptr, 1.0f);
            UpdateGameSound();
            EXPECT_EQ(HeardSide(&level[k]), distances[k] > 0.0f ? Side::Right : Side::Left) << distances[k];
        }
        // Within 500 a sound is at full level.
        const double expected = 1.0 - (10000.0 - 500.0) / (30000.0 - 500.0);
        EXPECT_NEAR(level[0] / level[2], expected, 0.05);
    }
    // Without a published camera matrix the listener is left alone too.
    ForgetCameraMatrix();
    g_standInWorld.playerPresent = true;
    const float start[3] = {0, 0, 0}, front[3] = {0, 0, 1};
    CSound::SetListener(start, front);
    actor.position[0] = 800.0f;
    actor.position[1] = actor.position[2] = 0.0f;
    RequestActorSe(AsActor(actor), "182_blood_splash", 1.0e6f, nullptr, 1.0f);
    UpdateGameSound();
    EXPECT_EQ(HeardSide(), Side::Right);
}

}  // namespace
}  // namespace soundtest
