// The heads-up display over its layout script: it waits for "$hud", shows
// the controlled member's plate and weapons, drains the weapon gauges, hides
// and freezes with "$hud", swaps members and weapons, counts hits and chain
// steps for the score keeping and places its marks over scene points.
#include <cmath>

#include "FieldScreenParams.h"
#include "GameWorld.h"
#include "HudCounters.h"
#include "HudCursors.h"
#include "HudFixture.h"
#include "HudPrompts.h"
#include "TextSlotTable.h"
#include "ScoreManager.h"
#include "ScreenBlood.h"

namespace hudtest {

// The fixture makes no display by itself, so these calls run with none alive. A counter answers 0,
// a question answers false and a request without an answer simply returns, so callers need not ask
// first whether a display exists.
TEST_F(HudDisplay, WithoutADisplayEveryOperationAnswersNothing) {
    ASSERT_EQ(GetHudControl(), nullptr);
    const float point[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(AddHudHit(1), 0);
    EXPECT_EQ(AddHudChain(1), 0);
    EXPECT_EQ(GetHudHitCount(), 0);
    EXPECT_EQ(GetHudChainCount(), 0);
    EXPECT_EQ(TakeHudScore(), 0);
    EXPECT_FALSE(CanHudSwapWeapon());
    EXPECT_FALSE(ShowHudTips("tip"));
    NotifyHudResume();
    ShowHudQtkPrompt(point);
    PlaceHudLockOnCursor(point);
    SwapHudPlayer(1, CGameControl::GetPartyStatus(1), 0, false);
    ShowHudExtraMembers(1);
    SetHudTimeCount(0);
    ShowHudHitBonus(10);
    EXPECT_EQ(GetHudControl(), nullptr);
}

// The slots belong to the class and not to one display, so records can be added before any exists.
// The made-up addresses are only compared. One of them is still stored while the display below is
// built and destroyed, so neither its constructor nor its destructor may read through a record.
TEST_F(HudDisplay, TheBossSlotsTakeThreeAndOutliveNoDisplay) {
    EnemySpawnRecord* bosses[4] = {reinterpret_cast<EnemySpawnRecord*>(0x10), reinterpret_cast<EnemySpawnRecord*>(0x20),
                                   reinterpret_cast<EnemySpawnRecord*>(0x30), reinterpret_cast<EnemySpawnRecord*>(0x40)};
    for (EnemySpawnRecord* boss : bosses) THUD::AddBossRecord(boss);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(GetHudBossRecord(i), bosses[i]);
    EXPECT_EQ(GetHudBossRecord(3), nullptr) << "a fourth boss is ignored";
    THUD::ClearBosses();
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(GetHudBossRecord(i), nullptr);
    // A display's end clears them too.
    THUD::AddBossRecord(bosses[3]);
    {
        // Made on the stack and not given to the root, so no frame runs it and the closing brace
        // destroys it. It becomes the live display in its constructor and has to give that place
        // up in its destructor.
        THUD hud;
        EXPECT_EQ(THUD::GetLive(), &hud);
        EXPECT_NE(GetHudControl(), nullptr);
    }
    EXPECT_EQ(GetHudBossRecord(0), nullptr);
    EXPECT_EQ(THUD::GetLive(), nullptr);
    EXPECT_EQ(GetHudControl(), nullptr);
}

// A request made with no display alive is kept in a pending value. Mode 1 leaves nothing there,
// mode 0 waits, a starting display empties it, and with a display alive nothing is stored again.
TEST_F(HudDisplay, AScoreDisplayAskedForEarlyIsTakenByTheNextDisplay) {
    SetHudScoreDisp(1);
    EXPECT_EQ(GetPendingHudScoreDisp(), HUD_SCORE_DISP_NONE) << "only mode 0 is remembered";
    SetHudScoreDisp(0);
    EXPECT_EQ(GetPendingHudScoreDisp(), 0);
    m_root->AddChild(new THUD);
    Frames(1);
    EXPECT_EQ(GetPendingHudScoreDisp(), HUD_SCORE_DISP_NONE) << "the display's start takes it";
    SetHudScoreDisp(0);
    EXPECT_EQ(GetPendingHudScoreDisp(), HUD_SCORE_DISP_NONE) << "a live display takes the request itself";
}

TEST_F(HudDisplay, TheLayoutIsAwaitedThenTheControlledMembersPlateAndIconsShow) {
    // Built by hand and not with StartDisplay, which would run past the waiting step checked
    // below.
    auto* hud = static_cast<THUD*>(m_root->AddChild(new THUD));
    Frames(1);
    ASSERT_NE(hud->GetImpl()->m_image, nullptr);
    EXPECT_EQ(hud->GetImpl()->m_step, &StepHudWaitLayout);
    // The script sets "$hud" during one of these frames and the display acts on it at its next
    // turn, hence the single extra frame. That frame changes the step and already puts the
    // controlled member in place.
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [] { return VariableHandle("$hud").Get() != 0; }), 0);
    Frames(1);
    EXPECT_EQ(hud->GetImpl()->m_step, &StepHudRun);
    EXPECT_EQ(hud->GetImpl()->m_slot, 0);
    // Member 0 shown at once: no plate moves, the icons take their places.
    EXPECT_EQ(Block(hud, "main")->m_x, -1.0f);
    // The layout starts these parts at x -1, so an x still at -1 shows that the display has not
    // written it, while the icons below have been given real places.
    EXPECT_EQ(Block(hud, "sub")->m_x, -1.0f);
    EXPECT_EQ(Block(hud, "weapon1")->m_x, -504.0f);
    EXPECT_EQ(Block(hud, "weapon1")->m_y, 4.0f);
    EXPECT_EQ(Block(hud, "weapon2")->m_x, -540.0f);
    EXPECT_FLOAT_EQ(Block(hud, "weapon2")->m_red, 0.5f);
    EXPECT_TRUE(CanHudSwapWeapon());

    // Member 2 at once: every plate moves in the same frame.
    SwapHudPlayer(2, CGameControl::GetPartyStatus(2), 1, true);
    // The swap's last argument asks for the end positions without a slide, so one frame is enough.
    // The third argument is the new member's current weapon: with 1, the second icon takes the
    // front place at -504 that the first one had.
    Frames(1);
    struct Plate {
        const char* name;
        float x, scale;
    };
    // Slot 2 has the plate "3p", which ends larger, at 0.6. The plates of the other three slots go
    // to 0.48.
    for (const Plate& p : {Plate{"3p", -496.0f, 0.6f}, Plate{"4p", -504.0f, 0.48f}, Plate{"main", -504.0f, 0.48f},
                           Plate{"sub", -504.0f, 0.48f}}) {
        EXPECT_FLOAT_EQ(Block(hud, p.name)->m_x, p.x) << p.name;
        EXPECT_FLOAT_EQ(Block(hud, p.name)->m_scaleX, p.scale) << p.name;
    }
    EXPECT_EQ(hud->GetImpl()->m_slot, 2);
    EXPECT_EQ(Block(hud, "weapon2")->m_x, -504.0f) << "weapon 1 is the current one";
    // The swap puts the time since the last change at 0 and the frame after it adds its 1/60 s.
    // The counters use this time to tell hits made soon after a change.
    EXPECT_FLOAT_EQ(hud->GetImpl()->m_sinceSwap, kFrame);
}

// The display keeps a shown gauge apart from the weapon's own and moves it towards that by 1/60 a
// frame, so going from 0.5 to 0 takes 0.5 * 60 = 30 frames.
TEST_F(HudDisplay, AWeaponGaugeDrainsAtOneGaugeASecondAndItsBarFollows) {
    THUD* hud = StartDisplay();
    THUD::Impl& impl = *hud->GetImpl();
    CgParams* bar = Block(hud, "weapon1inferior");
    ASSERT_EQ(impl.m_gaugeParams[0], bar);
    EXPECT_EQ(bar->m_alpha, 1.0f) << "a gauge of 0.5 shows its bar";
    EXPECT_EQ(Block(hud, "weapon2inferior")->m_alpha, 0.0f) << "an empty gauge shows none";
    CGameControl::GetPartyStatus(0)->m_weapons[0].m_gauge = 0.0f;
    int32_t frames = 0;
    // The exact comparison works because the last step lands on the target and does not pass it.
    // The limit of 100 turns a gauge that never arrives into a failed count instead of an endless
    // loop.
    while (impl.m_shownGauge[0] != 0.0f && frames < 100) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(frames, 30) << "0.5 of a gauge drains in 30 frames";
    EXPECT_EQ(bar->m_alpha, 0.0f);
    // Filling up: the reload mark lights when the shown gauge is full.
    CGameControl::GetPartyStatus(0)->m_weapons[0].m_gauge = 1.0f;
    // 59 frames bring the shown gauge to about 59/60, just short of full. Running two more and not
    // one leaves room for rounding in the summed steps; the value then stops at exactly 1.
    Frames(59);
    EXPECT_EQ(Block(hud, "weapon1reload")->m_alpha, 0.0f);
    Frames(2);
    EXPECT_EQ(impl.m_shownGauge[0], 1.0f);
    EXPECT_EQ(Block(hud, "weapon1reload")->m_alpha, 1.0f);
    EXPECT_EQ(bar->m_alpha, 1.0f);
}

// A member change runs as a task below the display: the icons slide out, then m_slot takes the new
// member. A second change has to finish the running task, or two of them would move the same
// icons. Here the change to member 1 is dropped before m_slot ever becomes 1.
TEST_F(HudDisplay, AMemberChangeSlidesTheIconsAndASecondOneRestartsIt) {
    THUD* hud = StartDisplay();
    THUD::Impl& impl = *hud->GetImpl();
    SwapHudPlayer(1, CGameControl::GetPartyStatus(1), 0, false);
    EXPECT_FALSE(CanHudSwapWeapon()) << "a member change is running";
    vor::Task* first = vor::Task::FindById(HUD_PLAYER_SWAP_WEAPON_ID, hud->GetFirstChild());
    ASSERT_NE(first, nullptr);
    Frames(4);
    EXPECT_EQ(impl.m_slot, 0) << "the icons are still sliding out";
    SwapHudPlayer(2, CGameControl::GetPartyStatus(2), 1, false);
    // The low four bits hold the task's state and higher bits hold flags such as the suspended
    // one, so they are masked off before comparing.
    EXPECT_EQ(first->GetState() & 0xF, vor::TASK_FINISHED) << "the first change ends before its icons came back";
    // 0.125 s is 7.5 frames, so the time is already past in the eighth frame, yet the new slot is
    // seen only after the ninth.
    Frames(8);
    EXPECT_EQ(impl.m_slot, 0);
    EXPECT_FALSE(CanHudSwapWeapon());
    Frames(1);
    EXPECT_EQ(impl.m_slot, 2) << "0.125 s after the second change";
    EXPECT_TRUE(CanHudSwapWeapon());
    // The plates moved over 250 ms.
    Frames(20);
    // 29 frames, about 483 ms, have run since the second change, so the plates' move is over and
    // they stand at their end values.
    EXPECT_FLOAT_EQ(Block(hud, "3p")->m_x, -496.0f);
    EXPECT_FLOAT_EQ(Block(hud, "main")->m_scaleX, 0.48f);
}

TEST_F(HudDisplay, HidingFreezesTheHitCounterAndShowingAllowsThePause) {
    THUD* hud = StartDisplay();
    THUD::Impl::THit* hit = hud->GetImpl()->m_hit;
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(THUD::AddHit(0), 1);
    Frames(30);
    const float time = hit->GetTime();
    EXPECT_NEAR(time, 30 * kFrame, 1e-5f);
    VariableHandle("$hud").Set(0);
    Frames(1);
    EXPECT_EQ(hud->GetImpl()->m_step, &StepHudHidden);
    // 120 frames are 2 s, longer than the 1.875 s a hit run lasts after its last hit. A counter
    // that still ran would have ended its run, and the count checked at the end would be 0.
    Frames(120);
    EXPECT_EQ(hit->GetTime(), time) << "the counter is frozen while hidden";
    EXPECT_NE(hit->GetState() & vor::TASK_SUSPENDED, 0);
    // Pausing is forbidden by hand so that the check below passes only if the display allows it
    // again when it comes back.
    CGameControl::SetEnablePause(false);
    VariableHandle("$hud").Set(1);
    // This one frame both wakes the counter and lets it count: its time grows by a single step,
    // and nothing of the 2 s spent hidden is made up for.
    Frames(1);
    EXPECT_TRUE(CGameControl::IsEnablePause());
    EXPECT_EQ(hud->GetImpl()->m_step, &StepHudRun);
    EXPECT_NEAR(hit->GetTime(), time + kFrame, 1e-5f) << "it goes on where it was";
    EXPECT_EQ(GetHudHitCount(), 1);
}

// Hiding gives the stage's tone back (word 41 of the screen parameters) and
// takes the low-health blood off the screen.
TEST_F(HudDisplay, HidingPutsTheStageToneBackAndTheBloodAway) {
    // The screen parameters are shared by the whole program, so they are put in a known state
    // before the display starts.
    vor::zodiv::ResetFieldParams();
    THUD* hud = StartDisplay();
    // The fixture's maximum is 1.0, so this is 10 %, below the 30 % limit. The health stays there
    // to the end, which shows that hiding, and not a recovery, takes the blood away.
    CGameControl::GetPartyStatus(0)->m_hp = 0.1f;
    Frames(1);
    ASSERT_TRUE(vor::zodiv::GetBloodVignette().m_shown) << "a tenth of the health shows the blood";
    // A short-lived change of the current copy's tone alone.
    const float stageTone = vor::zodiv::GetStageFieldParam().GetFloat(41);
    // Only the current copy is raised by 3, through a cast because the getter hands out a const
    // reference. The stage's copy keeps its value, so hiding has a difference to undo and a source
    // to undo it from.
    const_cast<vor::zodiv::FieldParam&>(vor::zodiv::GetCurrentFieldParam()).SetFloat(41, stageTone + 3.0f);
    ASSERT_NE(vor::zodiv::GetToneParam1(), stageTone);

    VariableHandle("$hud").Set(0);
    Frames(1);
    EXPECT_EQ(hud->GetImpl()->m_step, &StepHudHidden);
    EXPECT_EQ(vor::zodiv::GetToneParam1(), stageTone);
    EXPECT_FALSE(vor::zodiv::GetBloodVignette().m_shown);
    EXPECT_EQ(vor::zodiv::GetBloodVignette().m_intensity, 0.0f);
}

// The low-health blood follows the controlled member's health every frame:
// shown up to 30 % of it (the intensity a fifth of the way to its target at
// each frame), taken off the screen as soon as the health is above.
TEST_F(HudDisplay, TheLowHealthBloodFollowsTheHealthEachFrame) {
    StartDisplay();
    PlayerStatus* player = CGameControl::GetPlayerStatus();
    ASSERT_NE(player, nullptr);
    player->m_maxHp = 1.0f;
    // The intensity depends on the frames before, as each moves it a fifth of the way, so the
    // expected values below need a start at 0.
    vor::zodiv::ClearScreenBlood();
    // At exactly 30 % the target is sin(0) = 0, so the blood counts as shown although its
    // intensity is still 0.
    player->m_hp = 0.3f;
    Frames(1);
    EXPECT_TRUE(vor::zodiv::GetBloodVignette().m_shown) << "30 % still shows it";
    EXPECT_EQ(vor::zodiv::GetBloodVignette().m_intensity, 0.0f);
    player->m_hp = 0.15f;
    Frames(1);
    // Health 0.15 is halfway from the 0.3 limit down to 0, which gives a target of sin(0.785),
    // about 0.707. One frame goes a fifth of the way there from 0, to about 0.141.
    EXPECT_NEAR(vor::zodiv::GetBloodVignette().m_intensity, 0.2f * std::sin(0.5f * 1.57f), 1e-5f);
    // Just over the limit: the intensity falls to 0 in the same frame and does not ease back.
    player->m_hp = 0.31f;
    Frames(1);
    EXPECT_FALSE(vor::zodiv::GetBloodVignette().m_shown);
    EXPECT_EQ(vor::zodiv::GetBloodVignette().m_intensity, 0.0f);
}

TEST_F(HudDisplay, AHitRunShowsItsDigitsAndEndsOneAndSevenEighthsSecondsAfterItsLastHit) {
    VariableHandle("$ascore_hit_special_over").Set(15);
    // The score keeping has to exist before the first hit to be told of it. It is destroyed at the
    // end of the test body, before TearDown deletes the display.
    TScoreManager score(SCORE_KIND_STORY);
    THUD* hud = StartDisplay();
    // The argument is a set of flag bits. 5 is binary 101, so the first three hits bring flags 0
    // and 2 to a count of 3 and leave flag 1 at 0; the other 17 carry no flag. No frame runs in
    // between, so the run does not age.
    for (int32_t i = 0; i < 20; ++i) THUD::AddHit(i < 3 ? 5 : 0);
    EXPECT_EQ(score.GetBlock().m_current.m_maxHit, 20);
    THUD::Impl::THit* hit = hud->GetImpl()->m_hit;
    EXPECT_EQ(hit->GetFlagCount(0), 3);
    EXPECT_EQ(hit->GetFlagCount(1), 0);
    EXPECT_EQ(hit->GetFlagCount(2), 3);
    // The digit pictures lie side by side, 48 wide, so a digit's source x is 48 times its value:
    // 20 is shown as 0, 0, 2, 0 with the tens digit at 96.
    const int32_t digits[4] = {0, 0, 2, 0};  // hit4 .. hit1
    const char* const names[4] = {"hit4", "hit3", "hit2", "hit1"};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Block(hud, names[i])->m_sourceX, digits[i] * 48) << names[i];
    EXPECT_EQ(Block(hud, "hit_frame")->m_alpha, 1.0f);
    EXPECT_EQ(Block(hud, "hit")->m_x, 0.0f);
    // 1.375 s of slide and 0.5 s of fade: 112.5 frames.
    Frames(60);
    // After 1 s the slide stands at about 45.8; at 1.375 s the sine reaches 1 and x stays at 48
    // through the fade.
    EXPECT_NEAR(Block(hud, "hit")->m_x, std::sin(60 * kFrame / 1.375f * 1.5707964f) * 24.0f + 24.0f, 1e-4f);
    // 60 + 52 = 112 frames are 1.867 s, just under the 1.875 s, and the 113th passes it. Only then
    // does the score keeping hear of the run, with 20 - 15 = 5 hits over the limit set above.
    Frames(52);
    EXPECT_EQ(GetHudHitCount(), 20);
    EXPECT_EQ(score.GetBlock().m_current.m_specialHits, 0) << "the run has not ended";
    EXPECT_EQ(Block(hud, "hit")->m_x, 48.0f);
    Frames(1);
    EXPECT_EQ(GetHudHitCount(), 0);
    EXPECT_EQ(Block(hud, "hit_frame")->m_alpha, 0.0f);
    EXPECT_EQ(score.GetBlock().m_current.m_specialHits, 5) << "the ended run of 20 is told to the score keeping";
    // The counter's task is not destroyed when a run ends. It waits, and the next hit sets it
    // running again with a count of 1.
    EXPECT_EQ(hit->GetState(), vor::TASK_WAITING);
    EXPECT_EQ(THUD::AddHit(0), 1) << "a new run starts";
    EXPECT_EQ(hit->GetState(), vor::TASK_RUNNING);
}

TEST_F(HudDisplay, TheFiveHundredthHitCountsTheQuestOnceAndTheResumeKeepsTheRun) {
    TScoreManager score(SCORE_KIND_STORY);
    THUD* hud = StartDisplay();
    // Without frames in between the run's time stands still, so the loop can reach any count. The
    // quest counter rises on the step to 500 alone and not again at 501.
    for (int32_t i = 0; i < 499; ++i) AddHudHit(0);
    EXPECT_EQ(GetQuestCounter(10), 0);
    EXPECT_EQ(AddHudHit(0), 500);
    EXPECT_EQ(GetQuestCounter(10), 1);
    EXPECT_EQ(AddHudHit(0), 501);
    EXPECT_EQ(GetQuestCounter(10), 1);
    EXPECT_EQ(score.GetBlock().m_current.m_maxHit, 501);
    // Digits stop at 9999 on screen while the count goes on.
    for (int32_t i = 501; i < 10005; ++i) AddHudHit(0);
    EXPECT_EQ(GetHudHitCount(), 10005);
    // Shown uncapped, the last digit of 10005 would be a 5. The cap at 9999 puts a 9 in both the
    // first and the last place.
    EXPECT_EQ(Block(hud, "hit1")->m_sourceX, 9 * 48);
    EXPECT_EQ(Block(hud, "hit4")->m_sourceX, 9 * 48);

    // 100 frames are 1.667 s, so the slide is over and the fade has begun. The resume puts the
    // run's time back to 0 and the frame's alpha to 1, and so another 112 frames fit in. Without
    // it the run would have ended 13 frames on.
    Frames(100);
    NotifyHudResume();
    EXPECT_EQ(hud->GetImpl()->m_hit->GetTime(), 0.0f);
    EXPECT_EQ(Block(hud, "hit_frame")->m_alpha, 1.0f);
    Frames(112);
    EXPECT_EQ(GetHudHitCount(), 10005) << "the resume kept the run going";
}

TEST_F(HudDisplay, TheChainCounterShowsFromTwoAndCountsTheQuestAndTheRecords) {
    TScoreManager score(SCORE_KIND_STORY);
    THUD* hud = StartDisplay();
    EXPECT_EQ(THUD::AddChain(0), 1);
    EXPECT_EQ(Block(hud, "renzetu_frame")->m_alpha, 0.0f) << "a chain of 1 shows nothing";
    EXPECT_EQ(GetQuestCounter(0), 0);
    // Flag value 2 is bit 1, which is why flag 1 has a count of 1 at the end. Quest counter 0 goes
    // up from the second step on, so a chain of 3 leaves it at 2.
    EXPECT_EQ(THUD::AddChain(2), 2);
    EXPECT_EQ(Block(hud, "renzetu_frame")->m_alpha, 1.0f);
    EXPECT_EQ(Block(hud, "renzetu1")->m_sourceX, 2 * 40);
    EXPECT_EQ(GetQuestCounter(0), 1);
    EXPECT_EQ(THUD::AddChain(0), 3);
    EXPECT_EQ(GetQuestCounter(0), 2);
    EXPECT_EQ(score.GetBlock().m_current.m_maxChain, 3);
    EXPECT_EQ(GetMaxKillChain(), 3);
    EXPECT_EQ(hud->GetImpl()->m_chain->GetFlagCount(1), 1);
    // 4.5 s of slide, 0.5 s of fade.
    Frames(299);
    // 299 frames are 4.983 s, just inside the 5 s life. The two frames that follow pass it with
    // one frame to spare for rounding.
    EXPECT_EQ(GetHudChainCount(), 3);
    Frames(2);
    EXPECT_EQ(GetHudChainCount(), 0);
    EXPECT_EQ(Block(hud, "renzetu")->m_x, 60.0f);
}

TEST_F(HudDisplay, TheLockOnCursorDropsOntoItsPointAndGoesWhenNotAskedFor) {
    // The display projects its points through this world's camera. With the identity matrix w is
    // 1, so a point's x and y are already its clip coordinates.
    CGameWorld world;
    world.m_camera.m_viewProjectionMatrix = Vectormath::Aos::Matrix4::identity();
    THUD* hud = StartDisplay();
    CgParams* mark = Block(hud, "lockon");
    const float point[3] = {0.5f, 0.2f, 0.5f};  // sx 0.25, sy -0.1; the mark is 0.1 of the height
    THUD::SetLockOnTarget(point);
    EXPECT_EQ(mark->m_alpha, 1.0f);
    Frames(1);
    // The drop lasts 0.25 s, so one frame covers k = 1/15 of it, from -0.6 (the top edge at -0.5
    // less the mark's 0.1) towards -0.2 (the point at -0.1 less 0.1). That is about -0.573 of the
    // height, or -412.8. Across, 0.25 * 1280 gives the 320.
    const float k = kFrame / 0.25f;
    EXPECT_FLOAT_EQ(mark->m_x, 320.0f);
    EXPECT_NEAR(mark->m_y, ((1.0f - k) * -0.6f + k * -0.2f) * 720.0f, 1e-3f) << "it drops in from the top edge";
    // A target holds for one frame, so it is asked for again before each. With the first frame
    // this makes 16, about 0.267 s, which is past the end of the drop.
    for (int32_t i = 0; i < 15; ++i) {
        THUD::SetLockOnTarget(point);
        Frames(1);
    }
    EXPECT_NEAR(mark->m_y, -0.2f * 720.0f, 1e-3f) << "one mark height above the point";
    EXPECT_EQ(mark->m_alpha, 1.0f);
    Frames(1);
    EXPECT_EQ(mark->m_alpha, 0.0f) << "a frame without a target hides it";
    EXPECT_EQ(hud->GetImpl()->m_lockOn->GetState(), vor::TASK_WAITING);
    // Behind the camera (w = -z < 0) the mark is not shown.
    using Vectormath::Aos::Vector4;
    // The third column's -1 makes w the negative of z, so the point at z 2 gets w = -2. Asking
    // lights the mark at once, before anything is projected; the frame then finds the point behind
    // the camera and darkens it.
    world.m_camera.m_viewProjectionMatrix = Vectormath::Aos::Matrix4(
        Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.0f, 0.0f, 0.0f), Vector4(0.0f, 0.0f, 1.0f, -1.0f),
        Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    const float back[3] = {0.0f, 0.0f, 2.0f};
    THUD::SetLockOnTarget(back);
    EXPECT_EQ(mark->m_alpha, 1.0f);
    Frames(1);
    EXPECT_EQ(mark->m_alpha, 0.0f);
}

TEST_F(HudDisplay, TheQuickTimePromptStaysInsideTheScreenAndFollowsTheKeyGuide) {
    CGameWorld world;
    world.m_camera.m_viewProjectionMatrix = Vectormath::Aos::Matrix4::identity();
    // With 0 the prompt uses the pad's picture and with 1 the keyboard's. The layout has both
    // parts, and the one not in use has to stay dark.
    VariableHandle("$guide_setting").Set(0);
    THUD* hud = StartDisplay();
    CgParams* pad = Block(hud, "qtk_button");
    CgParams* key = Block(hud, "qtk_button_key");
    struct Case {
        float x, y;
        float shownX, shownY;
    };
    // sx is half of x and sy is minus half of y, measured from the screen's centre. The prompt's
    // own height, 72 / 720 = 0.1, is taken off sy before the limit applies. In the first case 0.9
    // is held to 0.35, and 0.35 * 1280 = 448; in the third -1.1 is held to -0.35, or -252.
    const Case cases[] = {
        {1.8f, 0.0f, 448.0f, -72.0f},    // off the right edge: x 0.35 of the width
        {-0.5f, -0.4f, -320.0f, 72.0f},  // sx -0.25, sy 0.2 less 0.1
        {0.0f, 2.0f, 0.0f, -252.0f},     // above the top: y -0.35 of the height
    };
    for (const Case& c : cases) {
        const float point[3] = {c.x, c.y, 0.5f};
        ShowHudQtkPrompt(point);
        Frames(1);
        EXPECT_FLOAT_EQ(pad->m_x, c.shownX) << c.x;
        EXPECT_FLOAT_EQ(pad->m_y, c.shownY) << c.y;
        EXPECT_EQ(pad->m_alpha, 1.0f);
    }
    VariableHandle("$guide_setting").Set(1);
    const float point[3] = {0.0f, 0.0f, 0.5f};
    THUD::ShowQtkPrompt(point);
    Frames(1);
    EXPECT_EQ(hud->GetImpl()->m_qtkButton->GetShownGuide(), 1);
    EXPECT_EQ(pad->m_alpha, 0.0f);
    EXPECT_EQ(key->m_alpha, 1.0f);
    EXPECT_FLOAT_EQ(key->m_y, -72.0f);
    Frames(1);
    EXPECT_EQ(key->m_alpha, 0.0f) << "not asked for this frame";
}

}  // namespace hudtest

namespace hudtest {

TEST_F(HudDisplay, ATipOpensHoldsAndClosesAndASecondOneStartsOver) {
    EXPECT_FALSE(ShowHudTips("first")) << "no display yet";
    THUD* hud = StartDisplay();
    THUD::Impl::TTips* tips = hud->GetImpl()->m_tips;
    ASSERT_NE(tips, nullptr);
    EXPECT_TRUE(THUD::ShowTips("first"));
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("tips")), "first");
    EXPECT_EQ(Block(hud, "tips_frame")->m_alpha, 1.0f);
    EXPECT_EQ(tips->GetStep(), THUD::Impl::TTips::Step::Open);
    // 1/8 s is 7.5 frames, so seven leave the frame still opening and the eighth finishes it. The
    // next frame goes to Measure, which has to come before Hold because centring needs the text's
    // width.
    Frames(7);
    EXPECT_EQ(tips->GetStep(), THUD::Impl::TTips::Step::Open) << "the frame opens in 1/8 s";
    Frames(1);
    EXPECT_EQ(tips->GetStep(), THUD::Impl::TTips::Step::Measure);
    EXPECT_EQ(Block(hud, "tips")->m_alpha, 1.0f);
    Frames(1);
    EXPECT_EQ(tips->GetStep(), THUD::Impl::TTips::Step::Hold);
    EXPECT_FLOAT_EQ(Block(hud, "tips")->m_x, -tips->GetTextWidth() / 2) << "a narrow text is centred";
    // Half of the first tip's 2 s of hold. If the second tip went on with this time, it would be
    // closed long before the check after its own 118 frames.
    Frames(60);
    // A second tip replaces the first and reopens the frame from nothing.
    EXPECT_TRUE(ShowHudTips("second"));
    EXPECT_EQ(tips->GetStep(), THUD::Impl::TTips::Step::Open);
    EXPECT_EQ(Block(hud, "tips")->m_alpha, 0.0f);
    Frames(8 + 1 + 118);  // open, measure, then 2 s of hold
    EXPECT_EQ(tips->GetStep(), THUD::Impl::TTips::Step::Hold);
    Frames(2);
    EXPECT_EQ(tips->GetStep(), THUD::Impl::TTips::Step::Close);
    EXPECT_EQ(Block(hud, "tips")->m_alpha, 0.0f);
    Frames(8);
    EXPECT_EQ(Block(hud, "tips_frame")->m_alpha, 0.0f);
    EXPECT_EQ(tips->GetState(), vor::TASK_WAITING);
    // Null hides the line at once.
    THUD::ShowTips("third");
    THUD::ShowTips(nullptr);
    EXPECT_EQ(Block(hud, "tips_frame")->m_alpha, 0.0f);
    EXPECT_EQ(tips->GetState(), vor::TASK_WAITING);
}

// SetTimeCount takes a mode: 0 starts counting up or resumes, 1 suspends, 2 ends and hides, 3
// counts down. The time is kept in the game data for both directions, so the test writes it there
// to reach a moment without running up to it.
TEST_F(HudDisplay, TheTimerCountsUpAndDownInHundredths) {
    THUD* hud = StartDisplay();
    GameControlData* data = CGameControl::GetData();
    ASSERT_NE(data, nullptr);
    // Reads the six digits back as text from their source x, in the order minutes, seconds,
    // hundredths.
    auto digits = [&] {
        std::string shown;
        for (const char* name : {"time0", "time1", "time2", "time3", "time4", "time5"})
            shown += char('0' + Block(hud, name)->m_sourceX / 48);
        return shown;
    };
    data->m_missionCountdown = 99.0f;
    THUD::SetTimeCount(0);
    EXPECT_EQ(data->m_missionCountdown, 0.0f) << "counting up starts from 0";
    Frames(1);
    EXPECT_EQ(Block(hud, "time_frame")->m_alpha, 1.0f);
    // One more frame makes 59.99 + 1/60 = 60.007 s, which shows as 01 minutes, 00 seconds and 00
    // hundredths.
    data->m_missionCountdown = 59.99f;
    Frames(1);
    EXPECT_EQ(digits(), "010000") << "past 59.99 s";
    THUD::SetTimeCount(1);
    Frames(30);
    EXPECT_NEAR(data->m_missionCountdown, 59.99f + kFrame, 1e-4f) << "suspended, it keeps its time";
    THUD::SetTimeCount(0);
    Frames(1);
    EXPECT_NEAR(data->m_missionCountdown, 59.99f + 2 * kFrame, 1e-4f) << "resumed, not reset";
    THUD::SetTimeCount(2);
    EXPECT_EQ(Block(hud, "time_frame")->m_alpha, 0.0f);
    Frames(1);

    // Less than one frame is left, so the next step would go below 0; the time is held at 0
    // instead.
    data->m_missionCountdown = 0.005f;
    THUD::SetTimeCount(3);
    EXPECT_EQ(data->m_missionCountdown, 0.005f) << "counting down keeps the time";
    Frames(2);
    EXPECT_EQ(data->m_missionCountdown, 0.0f);
    EXPECT_EQ(digits(), "000000");
    Frames(3);
    EXPECT_EQ(data->m_missionCountdown, 0.0f) << "it stays at 0";
}

}  // namespace hudtest

namespace hudtest {

TEST_F(HudDisplay, HitsThreeToSixSecondsAfterAMemberChangeCountApart) {
    THUD* hud = StartDisplay();
    THUD::Impl& impl = *hud->GetImpl();
    SwapHudPlayer(1, CGameControl::GetPartyStatus(1), 0, true);
    struct Step {
        int32_t frames;  // run before the hit
        int32_t swapHits, swapChain;
    };
    // sinceSwap after each wait: 2.5 s, 3.17 s, 5.83 s, 6.33 s.
    const Step steps[] = {{150, 0, 0}, {40, 1, 1}, {160, 2, 2}, {30, 2, 2}};
    // The waits add up to 150, 190, 350 and 380 frames, as hits do not reset the time since the
    // change. The third wait, 2.67 s, outlasts a hit run, yet the count apart goes from 1 to 2: it
    // is not cleared when a run ends.
    for (const Step& s : steps) {
        Frames(s.frames);
        THUD::AddHit(0);
        THUD::AddChain(0);
        EXPECT_EQ(impl.m_hit->GetSwapCount(), s.swapHits) << impl.m_sinceSwap;
        EXPECT_EQ(impl.m_chain->GetSwapCount(), s.swapChain) << impl.m_sinceSwap;
    }
}

}  // namespace hudtest
