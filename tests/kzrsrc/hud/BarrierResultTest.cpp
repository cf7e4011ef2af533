// The fence result screen over a block-only layout and the score
// bookkeeping's last fight: the rating at the thresholds, a negative sum
// clamped to 0, the death term in story and mission results, the status
// steps (a jump shows and plays nothing), the voice line through the
// loopback mix; and the exit prompt sliding in and out.
#include <cmath>

#include "Animation/ZodivAnimationTimeController.h"
#include "AudioWriter.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "HudScreenFixture.h"
#include "OptionSettings.h"
#include "ScoreManager.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "audio/AudioKit.h"
#include "audio/AudioTesting.h"
#include "win32/Win32Crt.h"

namespace hudtest {

// Feeds a finished fight's record to the result screen and checks the rows, the rating and the
// pause state that come out. The fixture fixes the script variables behind the sums; a test fills
// the record before Open, then drives the screen through $barrier_result_status, running a frame
// after a change so that the screen can react. GetValue on the screen gives the computed figure,
// GetRow the one on show. The derived fixtures add captured sound and the sample layouts, and the
// exit prompt is stepped by frames in the same way.
class FenceResult : public HudScreens {
protected:
    void SetUp() override {
        HudScreens::SetUp();
        m_score = static_cast<TScoreManager*>(m_root->AddChild(new TScoreManager(SCORE_KIND_STORY)));
        // A hit costs 500 down to -3000 and a death 1000 down to -2000, so 7 hits or 3 deaths
        // already run into the minimum.
        const std::pair<const char*, int32_t> values[] = {
            {"$result_rankV", 50000},     {"$result_rankS", 40000},  {"$result_rankA", 30000},
            {"$result_rankB", 20000},     {"$result_rankC", 10000},  {"$bscore_damege_rate", -500},
            {"$bscore_damege_min", -3000}, {"$bscore_no_item", 5000}, {"$bscore_dead_penalty", -1000},
            {"$bscore_dead_penalty_min", -2000}, {"$player1", 0},
        };
        for (const auto& [name, value] : values) VariableHandle(name).Set(value);
        m_score->GetBlock().m_barrierNo = 0;
        // A used item switches the 5000 bonus off. Totals then equal m_itemPoints unless a test
        // adds another term.
        m_score->GetBlock().m_last.m_itemUsed = 1;
    }

    ScoreBarrierRecord& Last() { return m_score->GetBlock().m_last; }
    // The screen is handed to m_root, so a test never deletes it. Two frames run before the
    // pointer comes back, and the sums and the rating can be read at once.
    TBarrierResult* Open(int32_t mode) {
        auto* screen = static_cast<TBarrierResult*>(m_root->AddChild(new TBarrierResult(mode)));
        Frames(2);
        return screen;
    }
    // Marking the task finished is not enough by itself: the frame that follows lets the tree drop
    // the screen. Don't use the pointer after this call.
    void Close(TBarrierResult* screen) {
        screen->SetState(vor::TASK_FINISHED);
        Frames(1);
    }
    // Stands in for the layout's script, which is what steps this variable in the sample data. The
    // screen notices the change in the next frame.
    static void SetStatus(int32_t status) { VariableHandle("$barrier_result_status").Set(status); }
    CgParams* Part(TBarrierResult* screen, const std::string& name) { return PartBlock(screen->GetImage(), name); }

    TScoreManager* m_score = nullptr;
};

TEST_F(FenceResult, TheTotalIsRatedAgainstTheFiveThresholds) {
    // Order V, S, A, B, C, the same values that SetUp stores in the $result_rank variables.
    // RateTotal and the opened screen can therefore be held to the same expected rank.
    const int32_t thresholds[5] = {50000, 40000, 30000, 20000, 10000};
    struct Case {
        int32_t total, rank;
    };
    // Each threshold is tried at its exact value and one point below: 40000 still gives 5, 39999
    // drops to 4. A total under all five gives 1, not 0.
    const Case cases[] = {{99999999, 6}, {50000, 6}, {49999, 5}, {40000, 5}, {39999, 4}, {30000, 4},
                          {29999, 3},    {20000, 3}, {19999, 2}, {10000, 2}, {9999, 1},  {0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(TBarrierResult::RateTotal(c.total, thresholds), c.rank) << c.total;
        Last().m_itemPoints = c.total;
        // The counter carries over from one case to the next, so only its growth while this screen
        // opens is compared.
        const int32_t quests = GetQuestCounter(12);
        TBarrierResult* screen = Open(BARRIER_RESULT_STORY);
        EXPECT_EQ(screen->GetValue(BARRIER_ROW_TOTAL), c.total);
        EXPECT_EQ(VariableHandle("$barrier_result_rank").Get(), c.rank) << c.total;
        // Stage 0 is the m_barrierNo that SetUp put into the score block.
        const ScoreBarrierRecord* stage = GetStageScoreRecord(0);
        ASSERT_NE(stage, nullptr);
        EXPECT_EQ(stage->m_recorded, 1);
        EXPECT_EQ(stage->m_rankIndex, c.rank) << "the rating is written back";
        EXPECT_EQ(GetQuestCounter(12) - quests, c.rank == 6 ? 1 : 0) << "rank V counts its quest";
        // The four rows from BARRIER_ROW_RANK_S on hold S, A, B and C, hence the index shifted by
        // one past V's threshold.
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(screen->GetValue(BARRIER_ROW_RANK_S + i), thresholds[1 + i]);
        Close(screen);
    }
}

TEST_F(FenceResult, TheDisplaysScoreIsTakenIntoTheFirstRowAndTheRecord) {
    THUD* hud = StartDisplay();
    THUD::SetScoreDisp(0);
    THudScore* score = hud->GetImpl()->m_scoreDisplay;
    ASSERT_NE(score, nullptr);
    // The points are added only once the display reports itself active. A negative result means
    // that it never did.
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [score] { return score->IsActive(); }), 0);
    score->AddPoints(12345);
    Last().m_itemPoints = 100;
    // Turns the bonus back on for this test, so the total is 12345 + 100 + 5000 = 17445.
    Last().m_itemUsed = 0;
    TBarrierResult* screen = Open(BARRIER_RESULT_STORY);
    EXPECT_EQ(screen->GetValue(BARRIER_ROW_SCORE), 12345);
    EXPECT_EQ(Last().m_score, 12345);
    EXPECT_EQ(screen->GetValue(BARRIER_ROW_NO_ITEM), 5000) << "no item used: the bonus";
    EXPECT_EQ(screen->GetValue(BARRIER_ROW_TOTAL), 12345 + 100 + 5000);
    // The points are moved, not copied: both the variable and a second TakeScore give 0, so the
    // same points can't be counted twice.
    EXPECT_EQ(VariableHandle("$hud_score").Get(), 0);
    EXPECT_EQ(THUD::TakeScore(), 0) << "the display handed its score over";
    // While the screen lives it is the one CGameControl knows, and pausing is off. Both must be
    // undone when it closes, or the pause menu would stay locked.
    EXPECT_EQ(CGameControl::GetBarrierResult(), screen);
    EXPECT_FALSE(CGameControl::IsEnablePause());
    Close(screen);
    EXPECT_EQ(CGameControl::GetBarrierResult(), nullptr);
    EXPECT_TRUE(CGameControl::IsEnablePause());
}

TEST_F(FenceResult, ANegativeSumIsShownAsZeroAndRatedFromZero) {
    // With C lowered to 0 the rating shows which sum was used: the clamped 0 reaches C and gives
    // rank 2, while the raw -2000 would give 1.
    VariableHandle("$result_rankC").Set(0);
    // 1000 points less the 3000 for damage make -2000, which the total row holds at 0. The damage
    // row keeps its negative figure.
    Last().m_itemPoints = 1000;
    Last().m_hitsTaken = 10;  // -5000, held at the minimum -3000
    TBarrierResult* screen = Open(BARRIER_RESULT_STORY);
    EXPECT_EQ(screen->GetValue(BARRIER_ROW_DAMAGE), -3000);
    EXPECT_EQ(screen->GetValue(BARRIER_ROW_NO_ITEM), 0);
    EXPECT_EQ(screen->GetValue(BARRIER_ROW_TOTAL), 0);
    EXPECT_EQ(VariableHandle("$barrier_result_rank").Get(), 2) << "0 reaches a threshold of 0";
    // Status 1 is the step that puts the computed figures on show, so the parts are looked at only
    // after it.
    SetStatus(1);
    Frames(1);
    EXPECT_EQ(screen->GetRow(BARRIER_ROW_TOTAL).GetValue(), 0);
    // A total of 0 still lights its first digit place, so the row is not left blank.
    EXPECT_EQ(Part(screen, "digit_5_0")->m_alpha, 1.0f);
    EXPECT_EQ(Part(screen, "digit_5_1")->m_alpha, 0.0f) << "one digit: 0";
    EXPECT_EQ(screen->GetRow(BARRIER_ROW_DAMAGE).GetValue(), -3000);
    EXPECT_EQ(Part(screen, "digit_2_m")->m_alpha, 1.0f) << "the penalty's minus sign";
    Close(screen);
}

TEST_F(FenceResult, TheDeathTermIsShownAndCountedInMissionsOnly) {
    struct Case {
        int32_t mode, total;
        float penaltyLine;
    };
    // Both modes compute the same -2000, but only the mission adds it: 25000 - 2000 = 23000. The
    // story leaves it out of the total and hides its caption and base.
    const Case cases[] = {{BARRIER_RESULT_STORY, 25000, 0.0f}, {BARRIER_RESULT_MISSION, 23000, 1.0f}};
    for (const Case& c : cases) {
        Last().m_itemPoints = 25000;
        m_score->GetBlock().m_chapter.m_deaths = 3;  // -3000, held at the minimum -2000
        TBarrierResult* screen = Open(c.mode);
        EXPECT_EQ(screen->GetValue(BARRIER_ROW_DEATHS), -2000) << c.mode;
        EXPECT_EQ(screen->GetValue(BARRIER_ROW_TOTAL), c.total) << c.mode;
        SetStatus(1);
        Frames(1);
        EXPECT_EQ(screen->GetRow(BARRIER_ROW_DEATHS).GetValue(), -2000);
        EXPECT_EQ(Part(screen, "chap_result_moji17")->m_alpha, c.penaltyLine) << c.mode;
        EXPECT_EQ(Part(screen, "digit_4_base")->m_alpha, c.penaltyLine) << c.mode;
        // 25,000 or 23,000: five digits and the separator, no leading zeros.
        for (int32_t i = 0; i < 10; ++i)
            EXPECT_EQ(Part(screen, "digit_5_" + std::to_string(i))->m_alpha, i < 6 ? 1.0f : 0.0f) << i;
        Close(screen);
        // The status is a script variable and outlives the screen. Without the reset the next
        // mode's screen would open with status 1 already set.
        SetStatus(0);
    }
}

// Deaths below 0 (a damaged save) count as none, never as a bonus.
TEST_F(FenceResult, DeathsBelowZeroCountAsNone) {
    // At -1000 a death, -2000000 would become a bonus of 2000000000, which still fits 32 bits.
    // -2200000 would give 2200000000, past the limit of 2147483647, and INT32_MIN has no positive
    // counterpart at all.
    for (const int32_t deaths : {-2000000, -2200000, INT32_MIN}) {
        SCOPED_TRACE(deaths);
        Last().m_itemPoints = 25000;
        m_score->GetBlock().m_chapter.m_deaths = deaths;
        TBarrierResult* screen = Open(BARRIER_RESULT_MISSION);
        EXPECT_EQ(screen->GetValue(BARRIER_ROW_DEATHS), 0);
        EXPECT_EQ(screen->GetValue(BARRIER_ROW_TOTAL), 25000);
        Close(screen);
    }
}

TEST_F(FenceResult, TheStatusStepsOneAtATimeAndTheStoryMovesOnTwoSecondsAfterTheRating) {
    struct Case {
        int32_t mode, after;
    };
    // The story goes from 2 straight to 4 by itself; the mission stays at 2 however long it waits.
    for (const Case& c : {Case{BARRIER_RESULT_STORY, 4}, Case{BARRIER_RESULT_MISSION, 2}}) {
        Last().m_itemPoints = 15000;
        TBarrierResult* screen = Open(c.mode);
        SetStatus(1);
        Frames(1);
        EXPECT_FALSE(CGameControl::IsEnablePause());
        SetStatus(2);
        Frames(1);
        EXPECT_TRUE(CGameControl::IsEnablePause()) << "rated: the pause menu is allowed";
        // The clock is moved by hand to just short of two seconds after the rating. The frame
        // after it gives the screen its chance to react, and the status must still be 2.
        ASSERT_EQ(Zodiv::PAnimation::PTimeController::AdvanceGlobalTime(1.9f), Zodiv::PE_NOERR);
        Frames(1);
        EXPECT_EQ(VariableHandle("$barrier_result_status").Get(), 2);
        // 1.9 + 0.2 = 2.1 s, just past the two seconds.
        ASSERT_EQ(Zodiv::PAnimation::PTimeController::AdvanceGlobalTime(0.2f), Zodiv::PE_NOERR);
        Frames(1);
        EXPECT_EQ(VariableHandle("$barrier_result_status").Get(), c.after) << c.mode;
        // Pausing is allowed at the rating only; once the story has moved on to 4 it is locked
        // again.
        EXPECT_EQ(CGameControl::IsEnablePause(), c.after == 2);
        Close(screen);
        SetStatus(0);
    }
}

TEST_F(FenceResult, AJumpFromZeroToTwoShowsNoFigures) {
    Last().m_itemPoints = 15000;
    TBarrierResult* screen = Open(BARRIER_RESULT_MISSION);
    // No frame runs at status 1, so the screen sees the change from 0 to 2 directly.
    SetStatus(2);
    Frames(1);
    // The computed total is 15000, but the row on show was never filled and stays at 0.
    EXPECT_EQ(screen->GetRow(BARRIER_ROW_TOTAL).GetValue(), 0);
    EXPECT_EQ(Part(screen, "digit_5_1")->m_alpha, 0.0f);
    EXPECT_FALSE(CGameControl::IsEnablePause()) << "no rating step happened";
    Close(screen);
}

TEST_F(FenceResult, TheLayoutsEndEndsTheScreenAndAMissionsResultHearsIt) {
    for (int32_t mode : {BARRIER_RESULT_STORY, BARRIER_RESULT_MISSION}) {
        // Events pile up on the root, so the previous mode's must go before this one's are
        // compared.
        m_root->m_events.clear();
        TBarrierResult* screen = Open(mode);
        EXPECT_EQ(CGameControl::GetBarrierResult(), screen);
        // Status 5 is set by hand here to bring on the screen's end; the test never calls Close.
        SetStatus(5);
        Frames(3);
        EXPECT_EQ(CGameControl::GetBarrierResult(), nullptr) << "the screen ended";
        EXPECT_TRUE(CGameControl::IsEnablePause());
        // The mission's result sends exactly one event, code 0, to its parent. The story's sends
        // none.
        EXPECT_EQ(m_root->m_events, mode == BARRIER_RESULT_MISSION ? std::vector<vor::TaskEventCode>{0}
                                                                   : std::vector<vor::TaskEventCode>{});
        SetStatus(0);
    }
}

TEST_F(FenceResult, WithoutTheBookkeepingNothingIsRated) {
    // Takes the score manager out of the tree before the screen opens. m_score is not touched
    // again after this frame.
    m_score->SetState(vor::TASK_FINISHED);
    Frames(1);
    ASSERT_EQ(TScoreManager::GetLive(), nullptr);
    TBarrierResult* screen = Open(BARRIER_RESULT_STORY);
    // The rank falls back to 1, the same as for a total below every threshold, and the total stays
    // 0.
    EXPECT_EQ(VariableHandle("$barrier_result_rank").Get(), 1);
    EXPECT_EQ(screen->GetValue(BARRIER_ROW_TOTAL), 0);
    Close(screen);
}

TEST(FenceResultVoice, EachRatingHasItsCellOfFiveCues) {
    struct Case {
        int32_t player, rank, pick;
        const char* cue;
    };
    // Players 0, 2, 4 and 6 map to pl00 to pl03. For them rank 6 takes act39, ranks 3 to 5 act40
    // and ranks 0 to 2 act41, and the ending is the pick plus one. Character 6's rank 6 is the
    // exception, with _03 in its last three places. Player 8 counts its endings backwards, so pick
    // 0 gives _05 and pick 4 gives _01.
    const Case cases[] = {
        {0, 6, 0, "pl00act39_01"}, {0, 4, 0, "pl00act40_01"}, {0, 2, 4, "pl00act41_05"},
        {2, 0, 1, "pl01act41_02"}, {4, 3, 2, "pl02act40_03"}, {4, 5, 4, "pl02act40_05"},
        {6, 6, 0, "pl03act39_01"}, {6, 6, 1, "pl03act39_02"}, {6, 6, 2, "pl03act39_03"},
        {6, 6, 3, "pl03act39_03"}, {6, 6, 4, "pl03act39_03"}, {6, 1, 3, "pl03act41_04"},
        {8, 6, 0, "v09act24_05"},  {8, 6, 4, "v09act24_01"},  {8, 4, 1, "v09act23_04"},
        {8, 1, 0, "v09act22_05"},
    };
    for (const Case& c : cases) {
        const char* cue = TBarrierResult::GetVoiceCue(c.player, c.rank, c.pick);
        ASSERT_NE(cue, nullptr) << c.player << " " << c.rank;
        EXPECT_STREQ(cue, c.cue);
    }
    // Odd, negative and too large players have no cue, nor do ranks outside 0 to 6. The answer is
    // null, so a caller must check before using it.
    for (const auto& [player, rank] : {std::pair{1, 6}, std::pair{9, 6}, std::pair{-2, 6}, std::pair{10, 6},
                                       std::pair{0, 7}, std::pair{0, -1}})
        EXPECT_EQ(TBarrierResult::GetVoiceCue(player, rank, 0), nullptr) << player << " " << rank;
}

namespace audio = platform::audio;

// Character 6's rank V cues through a voice sheet of the loopback mix: only
// "pl03act39_03" has a wave, so a pick of its three places is heard.
class FenceResultSound : public FenceResult {
protected:
    void SetUp() override {
        FenceResult::SetUp();
        // Both switches are set before CSound::Create, so the mix needs no sound device and its
        // samples can be collected by Heard.
        audio::testing::SetHeadless(true);
        audio::testing::SetCapture(true);
        InitCriAtomAllocator();
        ResetSeRequests();
        ASSERT_TRUE(tools::audio::WriteTone((m_dir.path() / "voice.wav").string(),
                                            {330.0f, 0.5f, 9600, 1, 48000, tools::audio::WaveFormat::Wav}));
        // Names eight sheets, SHEET0 to SHEET7, in a table that is written and parsed in memory,
        // so no game data is needed.
        zodivtools::FnameWriter table;
        for (int32_t id = 0; id < 8; ++id) {
            const std::string name = "SHEET" + std::to_string(id);
            table.add("SOUND", name, "ACB", "Sound/" + name + ".acb");
        }
        const std::vector<uint8_t> image = table.write();
        ASSERT_EQ(FnameTable::Parse(image.data(), image.size(), "Sound.fnm"), Zodiv::PE_NOERR);
        audio::AcfDescription acf;
        acf.categories = {{0, "master", 1.0f}};
        const std::vector<uint8_t> acfBytes = tools::audio::WriteAcf(acf);
        CSound::Create(acfBytes.data(), uint32_t(acfBytes.size()));
        ASSERT_TRUE(CSound::Exists());
        audio::CueSheetDescription sheet;
        // The only cue in the sheet. A request for pl03act39_01 or _02 finds no wave and stays
        // silent, which lets loudness tell the picks apart.
        sheet.cues.push_back({0, "pl03act39_03", "voice.wav", false, 100, 0});
        const std::vector<uint8_t> bytes = tools::audio::WriteCueSheet(sheet);
        CSound::RegisterSheet(SHEET_FIRST_VOICE, bytes.data(), uint32_t(bytes.size()), m_dir.path().string().c_str());
        // The voice sheet plays as it is, not through its English partner.
        m_voiceLanguage = GetOptionVoiceLanguage();
        SetOptionVoiceLanguage(1);
        // Player 6 with 60000 points lands in the cell whose five places are _01, _02, _03, _03
        // and _03.
        VariableHandle("$player1").Set(6);
        Last().m_itemPoints = 60000;  // rank V
    }
    // The sound goes down before the base fixture does. The voice language is a global option, so
    // the value saved in SetUp is put back for later tests.
    void TearDown() override {
        ResetSeRequests();
        CSound::Destroy();
        FnameTable::Free();
        audio::testing::SetCapture(false);
        SetOptionVoiceLanguage(m_voiceLanguage);
        FenceResult::TearDown();
    }
    // The loudness of the next few mixed frames.
    double Heard() {
        // Root mean square over four updates of the mix. Taking the samples also empties what has
        // been collected, so a call whose result is ignored serves to discard old sound.
        double sum = 0.0;
        size_t count = 0;
        for (int32_t i = 0; i < 4; ++i) {
            CSound::Update();
            for (float s : audio::testing::TakeMixedSamples()) {
                sum += double(s) * s;
                ++count;
            }
        }
        // With no samples at all the answer is 0, which avoids dividing by zero.
        return count ? std::sqrt(sum / double(count)) : 0.0;
    }
    // The first seed whose first pick of five is (or is not) one of the
    // cell's three "pl03act39_03".
    static uint32_t SeedPicking(bool third) {
        // Picks 2, 3 and 4 are the _03 places, picks 0 and 1 the silent ones. The search has no
        // upper limit and relies on a matching seed turning up.
        for (uint32_t seed = 1;; ++seed) {
            platform::win32::srand(seed);
            if ((platform::win32::rand() % 5 >= 2) == third) return seed;
        }
    }
    // Status 1, then 2 with the seed: the frame that plays the voice.
    double RateWithSeed(uint32_t seed, bool throughOne) {
        TBarrierResult* screen = Open(BARRIER_RESULT_STORY);
        EXPECT_EQ(VariableHandle("$barrier_result_rank").Get(), 6);
        if (throughOne) {
            SetStatus(1);
            Frames(1);
        }
        // Clears whatever was mixed while the screen opened, so the level below belongs to the
        // rating frame.
        Heard();
        SetStatus(2);
        // Seeded directly before the frame, so that its first rand() is the pick SeedPicking
        // looked for. A frame run in between could use up that number.
        platform::win32::srand(seed);
        Frames(1);
        const double level = Heard();
        Close(screen);
        // Cuts off a voice still playing and throws its rest away, or it would be measured in the
        // next call.
        CSound::StopAll();
        Heard();
        SetStatus(0);
        return level;
    }

    testsupport::TempDir m_dir;
    int32_t m_voiceLanguage = 0;
};

TEST_F(FenceResultSound, TheRatingsVoiceIsPickedFromItsCellAndOnlyAfterTheFigures) {
    EXPECT_GT(RateWithSeed(SeedPicking(true), true), 1e-3) << "pl03act39_03 holds three of the five places";
    EXPECT_LT(RateWithSeed(SeedPicking(false), true), 1e-4) << "pl03act39_01 and _02 have no wave here";
    // Uses the seed that was heard in the first check, so the silence comes from the skipped step
    // and not from the pick.
    EXPECT_LT(RateWithSeed(SeedPicking(true), false), 1e-4) << "a jump from 0 to 2 plays no voice";
}

// The sample data's layout steps the status itself: the figures at 0.5 s,
// the rating 1.5 s later, the story's screen moves on 2 s after that, and
// the script's end ends the screen.
class FenceResultSampleLayout : public FenceResult {
protected:
    // Runs once for the suite, base class first. With these scripts loaded the layout sets the
    // status, so the tests only advance time.
    static void SetUpTestSuite() {
        FenceResult::SetUpTestSuite();
        LoadScripts({{"barrier_result", BareSampleLayout("Q5/menu/barrier_result.txt")},
                     {"appear_icon", BareSampleLayout("Q5/menu/appear_icon.txt")}});
    }
};

TEST_F(FenceResultSampleLayout, StepsTheScreenThroughItsStatusesToItsEnd) {
    Last().m_itemPoints = 35000;
    // Open is not used here: its two frames would be missing from the status list and the frame
    // count.
    auto* screen = static_cast<TBarrierResult*>(m_root->AddChild(new TBarrierResult(BARRIER_RESULT_STORY)));
    std::vector<int32_t> statuses;
    int32_t frames = 0;
    // The limit of 600 frames turns a screen that never ends into a failed check instead of an
    // endless loop.
    for (; frames < 600 && CGameControl::GetBarrierResult() != nullptr; ++frames) {
        ASSERT_EQ(Zodiv::PAnimation::PTimeController::AdvanceGlobalTime(kFrame), Zodiv::PE_NOERR);
        Frames(1);
        const int32_t status = VariableHandle("$barrier_result_status").Get();
        // Stores a status only when it differs from the last one, so the list shows the order of
        // steps and not their length.
        if (statuses.empty() || statuses.back() != status) statuses.push_back(status);
        // The script moves on to 2 a second and a half after the screen
        // showed the figures for 1.
        if (status == 2 && statuses.size() == 3) {
            EXPECT_EQ(screen->GetRow(BARRIER_ROW_TOTAL).GetValue(), 35000) << "the figures are shown";
        }
    }
    EXPECT_EQ(statuses, (std::vector<int32_t>{0, 1, 2, 4}));
    // 5 s in all, or 300 frames at 60 a second, with 10 frames of slack either way.
    EXPECT_NEAR(frames, 300, 10) << "0.5 + 1.5 + 2 s, then a second for the rank";
    EXPECT_EQ(CGameControl::GetBarrierResult(), nullptr) << "the script's end ended the screen";
    // 35000 lies between A's 30000 and S's 40000.
    EXPECT_EQ(VariableHandle("$barrier_result_rank").Get(), 4);
}

TEST_F(FenceResultSampleLayout, TheExitPromptWaitsOffTheRightEdge) {
    auto* icon = static_cast<TAppearIcon*>(m_root->AddChild(new TAppearIcon));
    Frames(2);
    CgParams* next = PartBlock(icon->GetImage(), "appear_next_area");
    ASSERT_NE(next, nullptr);
    // The parts' m_x is an offset: 500 is out of view, 0 is the resting place.
    EXPECT_EQ(next->m_x, 500.0f);
    ASSERT_NE(PartBlock(icon->GetImage(), "appear_megami"), nullptr);
    icon->Show(APPEAR_NEXT_AREA);
    Frames(20);
    EXPECT_EQ(next->m_x, 0.0f);
}

// --- The exit prompt ---------------------------------------------------------

class ExitPrompt : public HudScreens {};

TEST_F(ExitPrompt, TheNextAreaPromptSlidesInAndOut) {
    auto* icon = static_cast<TAppearIcon*>(m_root->AddChild(new TAppearIcon));
    Frames(2);
    ASSERT_NE(icon->GetImage(), nullptr);
    CgParams* next = PartBlock(icon->GetImage(), "appear_next_area");
    CgParams* megami = PartBlock(icon->GetImage(), "appear_megami");
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(icon->IsShown());
    icon->Show(APPEAR_NEXT_AREA);
    EXPECT_TRUE(icon->IsShown());
    // Nine frames are 150 of the 300 ms. An even slide from 500 would stand at 250 here, so a
    // smaller offset proves the easing.
    Frames(9);
    EXPECT_GT(next->m_x, 0.0f);
    EXPECT_LT(next->m_x, 250.0f) << "easing out: more than half the way at half the time";
    Frames(12);
    EXPECT_EQ(next->m_x, 0.0f) << "in after 300 ms";
    EXPECT_EQ(megami->m_x, 500.0f);
    icon->Hide();
    EXPECT_FALSE(icon->IsShown());
    // Ten frames are about 167 ms, just past the 150 ms that the way out takes.
    Frames(10);
    EXPECT_NEAR(next->m_x, 500.0f, 1e-3f) << "out after 150 ms";
    icon->Show(APPEAR_MEGAMI);
    Frames(20);
    EXPECT_EQ(megami->m_x, 0.0f);
    // Another kind shows nothing and leaves the shown prompt where it is.
    icon->Show(7);
    // Hiding after the unknown kind must not slide out the earlier prompt either; 20 frames would
    // be more than enough for it to leave.
    icon->Hide();
    Frames(20);
    EXPECT_EQ(megami->m_x, 0.0f);
}

// The prompt's layout runs for a long while, not for ever: once it has ended
// its parts are gone, and showing or hiding the prompt touches none of them.
TEST_F(ExitPrompt, ALayoutThatEndedLeavesShowAndHideNothingToMove) {
    auto* icon = static_cast<TAppearIcon*>(m_root->AddChild(new TAppearIcon));
    Frames(2);
    ASSERT_NE(icon->GetImage(), nullptr);
    // The running layout is the icon's first child. Finishing it by hand replaces the long wait
    // for its own end.
    auto* run = dynamic_cast<TAvsRun*>(icon->GetFirstChild());
    ASSERT_NE(run, nullptr);
    run->SetState(vor::TASK_FINISHED);
    Frames(1);
    EXPECT_EQ(icon->GetImage(), nullptr);
    icon->Show(APPEAR_NEXT_AREA);
    // Whether the prompt counts as shown doesn't depend on the layout: the flag still follows Show
    // and Hide with the image gone.
    EXPECT_TRUE(icon->IsShown());
    // The frames matter as much as the calls, since a slide that was started would move its part
    // here.
    Frames(2);
    icon->Hide();
    EXPECT_FALSE(icon->IsShown());
    Frames(2);
}

}  // namespace hudtest
