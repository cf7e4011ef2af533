// A scripted stage, end to end on the sample data: a new story starts
// chapter 1, whose stage script, through the script 3D host, loads the
// sample field into the stage slot, the party's load script builds the
// heroines as player entities, and the script starts the placement "11"
// and gives the first heroine the pad. The fence rises round the arena, a
// log of the player's pad fights the enemy down, its item drops and is
// collected, the fence result shows and the fence sinks, a blow breaks the
// prop on her left and the exit, confirmed at its prompt, changes the stage
// to "13". The sample's music and effect sheets play through the loopback
// mix: the fence's music comes with the fence, the drop's pick-up sound with
// its collection. The trace goes to the build's tests/stage_script folder
// (scripted_stage_trace.txt) with the screens beside it; a second run
// plays on through "13" to the chapter clear (chapter_one_clear_trace.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../../framework/render/GameFrameShot.h"
#include "ChapterStage.h"
#include "BarrierResult.h"
#include "BreakObjCtrl.h"
#include "EnemyPlaceCtrl.h"
#include "FieldManager.h"
#include "GamePause.h"
#include "GameCamera.h"
#include "GameWorld.h"
#include "ItemCtrl.h"
#include "Item.h"
#include "ItemActors.h"
#include "ItemData.h"
#include "NameHash.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "Pad.h"
#include "PlacementCtrl.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "PlacementState.h"
#include "SampleData.h"
#include "StageCodes.h"
#include "StoryMode.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TAcrEntity.h"
#include "TAcrState.h"
#include "TAvs3D.h"
#include "TAvsRun.h"
#include "TBarrierCtrl.h"
#include "EnemySpawn.h"
#include "TEnemyCtrl.h"
#include "TestSupport.h"
#include "TActorCtrlAI.h"
#include "TAcrCtrl.h"
#include "TChapterResult.h"
#include "ToneListener.h"

#ifndef KZR_STAGE_SCRIPT_OUT_DIR
#define KZR_STAGE_SCRIPT_OUT_DIR "stage_script"
#endif

namespace {

class ScriptedStage : public stagescripttest::ChapterStage {
protected:
    static constexpr uint32_t PAD_SQUARE = 0x1;
    static constexpr uint32_t PAD_CROSS = 0x2;

    void SetUp() override {
        ChapterStage::SetUp();
        if (HasFatalFailure()) return;
        // The fence pieces find the ground too.
        StartPhysics();
        if (HasFatalFailure()) return;
        // The screens are the program's frames: the scene under the display.
        m_picture = std::make_unique<gameframetest::GameFrameShot>(WIDTH, HEIGHT);
        m_picture->Link(*m_game);
        InstallAvs3D();
        // As the boot does: the field items find the player and her actors.
        InstallItemActorHooks();
        SetUpNewStory();
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(KZR_STAGE_SCRIPT_OUT_DIR);
        UseSampleSheet(SHEET_EFFECT, "GAME_SE");
        UseSampleSheet(SHEET_MUSIC, "BGM");
    }
    void TearDown() override {
        StopStage();
        SetItemActorHooks(ItemActorHooks{});
        if (m_game && m_picture) m_picture->Unlink(*m_game);
        m_picture.reset();
        StopPhysics();
        std::ofstream(std::string(KZR_STAGE_SCRIPT_OUT_DIR) + "/" + m_traceName) << m_trace;
        ChapterStage::TearDown();
    }

    // One frame: pad 0 holds these buttons (newly pressed those it did not
    // hold the frame before), the physics world steps.
    void Play(uint32_t held, float stickX = 0.0f, float stickY = 0.0f) {
        const uint32_t pressed = held & ~m_held;
        m_held = held;
        for (vor::PadState* pad : {&m_pad, &m_unmapped}) {
            pad->m_pressed = pad->m_repeat = pressed;
            pad->m_held = held;
            pad->m_leftStickX = stickX;
            pad->m_leftStickY = stickY;
        }
        Hear(PlayFrame());
        ++m_frame;
    }

    // The last fifth of a second of the mix, summed to one channel, and the
    // frame in which each sample cue's tone was first heard in it.
    static constexpr size_t kHeardSamples = 48000 / 5;
    void Hear(const std::vector<float>& mixed) {
        const std::vector<float> mono = tools::audio::MixDown(mixed.data(), mixed.size() / 6, 6);
        m_heard.insert(m_heard.end(), mono.begin(), mono.end());
        if (m_heard.size() > kHeardSamples) m_heard.erase(m_heard.begin(), m_heard.end() - kHeardSamples);
        if (m_heard.size() < kHeardSamples) return;
        for (auto& [cue, frame] : m_firstHeard) {
            if (frame < 0 && tools::audio::ToneStandsOut(m_heard.data(), m_heard.size(),
                                                         sampledata::SampleCueFrequency(cue), 48000,
                                                         tools::audio::kHeardAmplitude))
                frame = m_frame;
        }
    }
    // The frame a cue was first heard in since it was listened for; -1 not yet.
    void ListenFor(const std::string& cue) { m_firstHeard[cue] = -1; }
    int32_t FirstHeard(const std::string& cue) const {
        const auto found = m_firstHeard.find(cue);
        return found != m_firstHeard.end() ? found->second : -1;
    }
    // Frames of no input until done holds; false after the bound.
    template <class Done>
    bool PlayUntil(Done done, int32_t frames = 6000) {
        for (int32_t i = 0; i < frames; ++i) {
            if (done()) return true;
            Play(0);
        }
        return done();
    }
    void Note(const std::string& line) {
        m_trace += "frame " + std::to_string(m_frame) + ": " + line + "\n";
    }
    void Shot(const char* name) {
        const std::vector<uint32_t> pixels = m_picture->Shoot(*m_game, m_root);
        EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_STAGE_SCRIPT_OUT_DIR) + "/" + name, pixels, WIDTH, HEIGHT));
        // The scene under the display: the sky above the field's horizon
        // (nothing is drawn there) and more than one colour, also after the
        // game has saved its screen options.
        int32_t sky = 0;
        for (uint32_t pixel : pixels) sky += (pixel & 0xFFFFFF) == 0;
        EXPECT_GT(sky, int32_t(WIDTH * HEIGHT / 20)) << name;
        EXPECT_LT(std::count(pixels.begin(), pixels.end(), pixels[size_t(HEIGHT - 1) * WIDTH + WIDTH / 2]),
                  std::ptrdiff_t(WIDTH * HEIGHT * 9 / 10))
            << name;
        float camera[12];
        GetGameCameraInfo(camera);
        char view[128];
        std::snprintf(view, sizeof view, " (camera at %.0f %.0f %.0f looking %.2f %.2f %.2f)", camera[8], camera[9],
                      camera[10], camera[4], camera[5], camera[6]);
        Note(std::string("screenshot ") + name + view);
    }

    TBarrierCtrl* Fence() const {
        const CFenceList* fences = GetFenceList();
        return fences != nullptr && !fences->empty() ? fences->front() : nullptr;
    }
    template <class T>
    T* StoryChild() const {
        for (vor::Task* t = m_story->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            if (auto* found = dynamic_cast<T*>(t)) return found;
        return nullptr;
    }

    std::unique_ptr<gameframetest::GameFrameShot> m_picture;
    testsupport::EventRecorder* m_mode = nullptr;
    TStoryMode* m_story = nullptr;
    uint32_t m_held = 0;
    int32_t m_frame = 0;
    std::string m_trace;
    std::string m_traceName = "scripted_stage_trace.txt";
    std::vector<float> m_heard;
    std::map<std::string, int32_t> m_firstHeard;
};

TEST_F(ScriptedStage, TheFirstStageOfChapterOnePlaysFromItsScript) {
    m_mode = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
    m_story = static_cast<TStoryMode*>(m_mode->AddChild(new TStoryMode(1)));
    // The fence's music (its zone's number 3 is "bgm_title") and the blows.
    ListenFor("bgm_title");
    ListenFor("124_hit_sword1");
    int32_t fenceFrame = -1;

    // The script loads the field into the stage slot, the party's script
    // makes the heroines, and the placement starts with the party at its
    // start point.
    ASSERT_TRUE(PlayUntil([&] {
        TPlacementCtrl* placement = Placement();
        return placement != nullptr && placement->GetPlacementState().IsRunning();
    }));
    TFieldManager* fields = TFieldManager::GetInstance();
    ASSERT_NE(fields->GetField(int32_t(vor::CalcNameHash("stage"))), nullptr);
    Note("field \"stage_field\" in the stage slot");
    TActor* heroine = CGameControl::GetPlayerActor();
    ASSERT_NE(heroine, nullptr);
    EXPECT_EQ(GetActorManager()->FindActor(CHash("HINATA"), 0), heroine);
    EXPECT_NE(GetActorManager()->FindActor(CHash("KAEDE"), 0), nullptr);
    ASSERT_NE(heroine->GetEntity(), nullptr);
    EXPECT_TRUE(heroine->GetEntity()->IsPlayer());
    Note("heroines HINATA (playing) and KAEDE made by the party's script");
    EXPECT_STREQ(Placement()->GetName(), "11");
    EXPECT_FLOAT_EQ(heroine->GetPosition()[2], -600.0f);
    Note("placement \"11\" running, the party at its start (0, 0, -600)");

    // The fence rises, the enemy appears, the display comes up.
    ASSERT_TRUE(PlayUntil([&] {
        if (fenceFrame < 0 && Fence() != nullptr) fenceFrame = m_frame;
        return Fence() != nullptr && Fence()->m_state >= TBarrierCtrl::STATE_STANDING;
    }));
    Note("fence 20 stands: " + std::to_string(Fence()->m_pieceCount) + " pieces");
    // Nothing played the tune before the fence; it sounds from then on.
    ASSERT_TRUE(PlayUntil([&] { return FirstHeard("bgm_title") >= 0; }, 30)) << "the fence's music is not heard";
    EXPECT_GE(FirstHeard("bgm_title"), fenceFrame);
    Note("the fence's music \"bgm_title\" heard from frame " + std::to_string(FirstHeard("bgm_title")));
    ASSERT_TRUE(PlayUntil([&] { return StoryChild<TGamePause>() != nullptr; }));
    TEnemyCtrl* enemies = TEnemyCtrl::GetCurrent();
    ASSERT_NE(enemies, nullptr);
    ASSERT_TRUE(PlayUntil([&] { return Placement()->GetPlacementState().IsDone(DONE_ENEMY_APPEAR, 10); }));
    Note("group 10 appeared");
    const int32_t appearFrame = m_frame;
    // No demo runs to show it: its AI's first action does.
    EnemySpawnRecord* enemy = enemies->GetActive(0);
    ASSERT_NE(enemy, nullptr);
    TActor* enemyActor = GetActorManager()->FindActor(CHash(enemy->m_name), 0);
    ASSERT_NE(enemyActor, nullptr);
    ASSERT_TRUE(PlayUntil([&] { return enemyActor->GetEntity()->IsShownFully(); }, 60))
        << "display flags " << enemyActor->GetEntity()->GetDisplayFlags();
    Note("the enemy shows itself with its first action");
    Shot("scripted_stage_start.bmp");
    // Its model is drawn: the scene alone shows the enemy's colour (its
    // parts' models hold placed instances) beyond the heroines.
    const std::vector<uint32_t> scene = m_picture->Shoot(*m_game, nullptr);
    const auto enemyColoured = [](uint32_t pixel) {
        const uint32_t r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
        return r > 0x20 && r > 2 * g && b > 2 * g;
    };
    const std::ptrdiff_t enemyPixels = std::count_if(scene.begin(), scene.end(), enemyColoured);
    EXPECT_GT(enemyPixels, std::ptrdiff_t(WIDTH * HEIGHT / 100)) << "the enemy's model is not in the picture";
    Note("the enemy's model drawn: " + std::to_string(enemyPixels) + " pixels of its colour");

    // The pad log: square pressed every twelfth frame while the enemy
    // stands; her combo's blows take its health down.
    PlacementState& state = Placement()->GetPlacementState();
    const float fullHp = enemy->m_hp;
    bool shotFight = false;
    for (int32_t i = 0; i < 3600 && !state.IsDone(DONE_ENEMY_DEAD, 10); ++i) {
        Play(i % 12 < 2 ? PAD_SQUARE : 0);
        if (i % 300 == 299) {
            char line[96];
            std::snprintf(line, sizeof line, "enemy health %.1f of %.1f", enemy->m_hp, fullHp);
            Note(line);
        }
        if (!shotFight && enemy->m_hp < fullHp) {
            Note("the first blow lands");
            Shot("scripted_stage_fight.bmp");
            shotFight = true;
        }
    }
    ASSERT_TRUE(state.IsDone(DONE_ENEMY_DEAD, 10));
    Note("group 10 defeated by the pad log");
    // Her attack rows' sound type 1 plays the sword's hit at each blow.
    ASSERT_GE(FirstHeard("124_hit_sword1"), appearFrame) << "the blows are not heard";
    Note("the blows' sound \"124_hit_sword1\" heard from frame " + std::to_string(FirstHeard("124_hit_sword1")));

    // Its drop appears.
    TItem* item = nullptr;
    int32_t itemSlot = -1;
    ASSERT_TRUE(PlayUntil([&] {
        TItemCtrl* items = TItemCtrl::GetCurrent();
        for (int32_t slot = 0; items != nullptr && slot < 160 && item == nullptr; ++slot) {
            item = items->GetItem(slot);
            itemSlot = slot;
        }
        return item != nullptr;
    }, 600));
    const int32_t kind = item->GetKind(), amount = item->GetAmount();
    Note("item of kind " + std::to_string(kind) + " (amount " + std::to_string(amount) + ") dropped");
    const char* pickUpSound = GetItemKindRecord(kind).m_pickUpSound;
    ASSERT_NE(pickUpSound, nullptr);
    ListenFor(pickUpSound);
    int32_t collectedFrame = -1;

    // The drop flies to the heroine and is collected, the fence ends on the
    // fight's result (the game holds still under it) and sinks; the trace
    // keeps the order in which the frames bring them.
    TItemCtrl* items = TItemCtrl::GetCurrent();
    CPlayerStatusRef status(CGameControl::GetPlayerStatus());
    const int32_t orbs = GetOrbs();
    float gaugeBefore = status.GetBerserkGauge(), gaugeAfter = gaugeBefore;
    bool collected = false, lost = false, resultShown = false, resultClosed = false, sank = false;
    int32_t lastPhase = item->GetPhase();
    ASSERT_TRUE(PlayUntil([&] {
        if (!collected && !lost) {
            if (items->GetItem(itemSlot) == item) lastPhase = item->GetPhase();
            if (lastPhase >= TItem::PHASE_GLOW) {
                collected = true;
                collectedFrame = m_frame;
                gaugeAfter = status.GetBerserkGauge();
                Note("item collected by the heroine");
            } else if (items->GetItem(itemSlot) != item) {
                lost = true;
                Note("item removed in phase " + std::to_string(lastPhase) + " before she collected it");
            } else {
                gaugeBefore = status.GetBerserkGauge();
            }
        }
        if (!resultShown && StoryChild<TBarrierResult>() != nullptr) {
            resultShown = true;
            Note("fence result shown");
            Shot("scripted_stage_fence_result.bmp");
        }
        if (resultShown && !resultClosed && StoryChild<TBarrierResult>() == nullptr) {
            resultClosed = true;
            Note("fence result closed");
        }
        if (!sank && state.IsDone(DONE_FENCE_END, 20)) {
            sank = true;
            Note("fence 20 sank");
        }
        return lost || (collected && resultClosed && sank);
    }));
    ASSERT_TRUE(collected);
    // Its pick-up sound follows the collection within a few frames, over
    // the fence's music.
    ASSERT_GE(FirstHeard(pickUpSound), 0) << pickUpSound << " is not heard";
    EXPECT_GE(FirstHeard(pickUpSound), collectedFrame - 1);
    EXPECT_LE(FirstHeard(pickUpSound), collectedFrame + 20);
    Note(std::string("the pick-up sound \"") + pickUpSound + "\" heard at frame " +
         std::to_string(FirstHeard(pickUpSound)));
    EXPECT_EQ(GetOrbs(), orbs + amount) << "the drop's amount reaches the purse";
    if (kind == ITEM_KIND_RED_ORB && !status.IsBerserk()) {
        EXPECT_NEAR(gaugeAfter - gaugeBefore, std::min(0.125f, 1.0f - gaugeBefore), 1e-5f)
            << "the red orb fills her berserk gauge";
    }
    EXPECT_TRUE(resultShown && resultClosed);
    EXPECT_TRUE(sank);

    // The pad log turns her to the prop on her left and strikes until it
    // breaks. The stick is read in the gameplay camera's frame, so the log
    // points it, each frame, from her to the prop as that camera looks.
    TBreakObjCtrl* breakables = Placement()->GetBreakObjCtrl();
    ASSERT_NE(breakables, nullptr);
    auto* prop = static_cast<TBreakObj*>(vor::Task::FindById(TBreakObj::TASK_ID, breakables->GetFirstChild()));
    ASSERT_NE(prop, nullptr);
    ASSERT_EQ(prop->GetBreakState(), TBreakObj::STATE_INTACT);
    char propName[96];
    prop->IntactName(propName, sizeof propName);
    TActor* propActor = GetActorManager()->FindActor(CHash(propName), 0);
    ASSERT_NE(propActor, nullptr);
    EXPECT_LT(propActor->GetPosition()[0], heroine->GetPosition()[0]) << "the prop stands on her left";
    bool notedStick = false;
    for (int32_t i = 0; i < 600 && prop->GetBreakState() == TBreakObj::STATE_INTACT; ++i) {
        const float towards = std::atan2(propActor->GetPosition()[0] - heroine->GetPosition()[0],
                                         propActor->GetPosition()[2] - heroine->GetPosition()[2]);
        float camera[12];
        GetGameCameraInfo(camera);
        const float backYaw = std::atan2(-camera[4], -camera[6]);
        // The game reads (x, y) as the angle atan2(-x, -y) from the camera's
        // backward direction.
        const float stickX = -std::sin(towards - backYaw), stickY = -std::cos(towards - backYaw);
        if (!notedStick) {
            char line[128];
            std::snprintf(line, sizeof line, "towards the prop: world yaw %.3f, camera back yaw %.3f, stick (%.3f, %.3f)",
                          towards, backYaw, stickX, stickY);
            Note(line);
            notedStick = true;
        }
        Play(i % 12 < 2 ? PAD_SQUARE : 0, stickX, stickY);
    }
    ASSERT_GE(prop->GetBreakState(), TBreakObj::STATE_BROKEN);
    Note("the prop breaks into its pieces");
    Play(0);
    Shot("scripted_stage_prop_broken.bmp");

    // The exit has waited with the next-area prompt up; the decide button
    // confirms it and the stage change to "13" reaches the story, whose
    // unload and start script follow.
    EXPECT_NE(m_story->GetPendingStart(), 13);
    ASSERT_TRUE(PlayUntil([&] { return Placement()->GetAppearIcon()->IsShown(); }, 60));
    Note("the exit waits with the next-area prompt");
    Play(PAD_CROSS);
    ASSERT_TRUE(PlayUntil([&] { return m_story->GetPendingStart() == 13; }));
    Note("the decide button takes the exit: stage change to start script 13");
    ASSERT_TRUE(PlayUntil([&] {
        TPlacementCtrl* placement = Placement();
        return placement != nullptr && std::string(placement->GetName()) == "13" &&
               placement->GetPlacementState().IsRunning();
    }));
    Note("placement \"13\" running");
}

// Chapter 1 to its clear: after "11" (as above, without the item and the
// prop), the pad log fights "13"'s first enemy and then its boss with the
// cross held, so that each kill prompt (60% and 30% of its health) is taken
// by the next square. A kill puts the heroine on standby; its script must
// give her the pad back, or she never strikes again and the boss stands.
TEST_F(ScriptedStage, ChapterOneIsClearedOnceItsBossFallsToItsKills) {
    m_mode = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
    m_story = static_cast<TStoryMode*>(m_mode->AddChild(new TStoryMode(1)));
    m_traceName = "chapter_one_clear_trace.txt";
    auto running = [&](const char* name) {
        TPlacementCtrl* placement = Placement();
        return placement != nullptr && std::string(placement->GetName()) == name &&
               placement->GetPlacementState().IsRunning();
    };
    auto fight = [&](int32_t group, uint32_t held, int32_t frames) {
        for (int32_t i = 0; i < frames && !Placement()->GetPlacementState().IsDone(DONE_ENEMY_DEAD, group); ++i)
            Play(held | (i % 12 < 2 ? PAD_SQUARE : 0));
        return Placement()->GetPlacementState().IsDone(DONE_ENEMY_DEAD, group);
    };
    ASSERT_TRUE(PlayUntil([&] { return running("11"); }));
    ASSERT_TRUE(PlayUntil([&] { return Placement()->GetPlacementState().IsDone(DONE_ENEMY_APPEAR, 10); }));
    ASSERT_TRUE(fight(10, 0, 3600));
    ASSERT_TRUE(PlayUntil([&] { return Placement()->GetAppearIcon()->IsShown(); }));
    Play(PAD_CROSS);
    ASSERT_TRUE(PlayUntil([&] { return running("13"); }));
    Note("placement \"13\" running");

    ASSERT_TRUE(PlayUntil([&] { return Placement()->GetPlacementState().IsDone(DONE_ENEMY_APPEAR, 12); }));
    ASSERT_TRUE(fight(12, 0, 3600)) << "the first enemy of \"13\" falls";
    Note("group 12 defeated");

    // The boss: its AI's phase moves on with each kill taken.
    TActorCtrlAI* ai = nullptr;
    TAcrEntity* boss = nullptr;
    ASSERT_TRUE(PlayUntil([&] {
        TEnemyCtrl* enemies = TEnemyCtrl::GetCurrent();
        for (int32_t slot = 0; enemies != nullptr && slot < 4 && boss == nullptr; ++slot) {
            EnemySpawnRecord* record = enemies->GetActive(slot);
            if (record == nullptr || record->m_state == 0 || record->m_bossMark == 0) continue;
            TActor* actor = GetActorManager()->FindActor(CHash(record->m_name), 0);
            boss = actor != nullptr ? actor->GetEntity() : nullptr;
        }
        return boss != nullptr;
    }, 600));
    ASSERT_TRUE(boss->GetCtrl() != nullptr && boss->GetCtrl()->GetAICtrl(&ai) && ai != nullptr);
    Note("the boss stands");
    TActor* heroine = CGameControl::GetPlayerActor();
    ASSERT_NE(heroine, nullptr);
    bool killTaken = false, padBack = false;
    int32_t frame = 0;
    // The fight takes about 500 frames; the bound only ends a run whose boss
    // never falls before ctest's own timeout does.
    for (; frame < 3000 && !Placement()->GetPlacementState().IsDone(DONE_ENEMY_DEAD, 13); ++frame) {
        const int32_t phase = ai->GetPhaseIndex();
        Play(PAD_CROSS | (frame % 12 < 2 ? PAD_SQUARE : 0));
        if (heroine->GetEntity()->GetControlPhase() == CONTROL_STANDBY) killTaken = true;
        if (killTaken && !padBack && heroine->GetEntity()->GetControlPhase() == CONTROL_PAD) {
            padBack = true;
            Note("a kill taken at its prompt; the heroine has the pad again");
        }
        if (Placement()->GetPlacementState().IsDone(DONE_ENEMY_DEAD, 13)) break;
        if (ai->GetPhaseIndex() != phase) Note("the boss's phase " + std::to_string(ai->GetPhaseIndex()));
    }
    EXPECT_TRUE(killTaken);
    EXPECT_TRUE(padBack) << "the kill's script gives the heroine the pad back";
    ASSERT_TRUE(Placement()->GetPlacementState().IsDone(DONE_ENEMY_DEAD, 13)) << "the boss falls";
    Note("the boss falls");

    // Its fence's result, the exit to "14" (no chapter of its own): the
    // chapter result.
    ASSERT_TRUE(PlayUntil([&] { return StoryChild<TChapterResult>() != nullptr; }));
    Note("the chapter result");
}

}  // namespace
