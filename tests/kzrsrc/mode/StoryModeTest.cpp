// The story mode over its sample stage scripts: the party of each chapter,
// stage changes and their start scripts, the chapter clear with its result,
// chapter after chapter, the party chosen on the battle setting when a
// chapter has none, the hub of chapters 6 to 10, restart from the save
// image, give-up, continue from the saved state and chapter-select play.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BarrierResult.h"
#include "ChapterCtrl.h"
#include "FieldManager.h"
#include "FieldState.h"
#include "GamePause.h"
#include "ModeFixture.h"
#include "NameHash.h"
#include "PlacementState.h"
#include "SampleData.h"
#include "ScoreManager.h"
#include "SoundRequest.h"
#include "StageCodes.h"
#include "StoryBarrierResult.h"
#include "StoryMode.h"
#include "TAcrManager.h"
#include "TAvsRun.h"
#include "TChapterResult.h"
#include "TPauseMenu.h"

namespace {

using modetest::ModeStage;

struct StageCodeCase {
    int32_t code;
    bool chapterClear;
    int32_t start;
};

TEST(StageCodes, ChapterClearsAndStageChanges) {
    const StageCodeCase cases[] = {
        {int32_t(0xFFFF03FFu), false, 3},  // only bits 8-15 name the start
        {0x7F000000, true, 0},
        {int32_t(0xFF000000u), false, 0},  // bit 31 set: a stage change with no start
        {0x7F000005, true, 0},
        {0x7E000000, false, 0},
        {int32_t(0xFF807F03u), false, 0x7F},
        {STAGE_RESTART, false, 0},
    };
    for (const StageCodeCase& c : cases) {
        EXPECT_EQ(IsChapterClearCode(c.code), c.chapterClear) << std::hex << c.code;
        if (c.code < 0) {
            EXPECT_EQ(GetStageChangeStart(c.code), c.start) << std::hex << c.code;
        }
    }
}

struct PartyCase {
    int32_t chapter;
    int32_t kind;
    int32_t party[4];
    int32_t hideElder;
};

TEST(StoryParty, EachChapterHasItsParty) {
    const PartyCase cases[] = {
        {1, 1, {0, 2, -1, -1}, 0},   {1, 3, {0, 2, -1, -1}, 0},   {2, 1, {0, 4, -1, -1}, 0},
        {2, 3, {-1, -1, -1, -1}, 0}, {3, 1, {6, 2, -1, -1}, 0},   {4, 0, {6, 2, -1, -1}, 0},
        {5, 1, {6, 2, 0, 4}, 1},     {5, 3, {-1, -1, -1, -1}, 0}, {12, 1, {4, 6, 0, 2}, 0},
        {13, 1, {7, 7, 7, 7}, 0},    {8, 1, {-1, -1, -1, -1}, 0}, {17, 2, {-1, -1, -1, -1}, 0},
    };
    for (const PartyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "chapter " << c.chapter << " kind " << c.kind);
        VariableHandle("$chapter").Set(c.chapter);
        VariableHandle("$hide_elder").Set(0);
        for (int32_t i = 0; i < 4; ++i) VariableHandle(("$player" + std::to_string(i + 1)).c_str()).Set(7);
        SetStoryParty(c.kind);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(VariableHandle(("$player" + std::to_string(i + 1)).c_str()).Get(), c.party[i]) << i;
        EXPECT_EQ(VariableHandle("$hide_elder").Get(), c.hideElder);
    }
}

class StoryMode : public ModeStage {
protected:
    void SetUp() override {
        ModeStage::SetUp();
        if (HasFatalFailure()) return;
        for (const char* name : {"$chapter", "$story_chr_select", "$hide_elder", "$storymode_type"})
            VariableHandle(name).Set(0);
        VariableHandle("$install_chunk").Set(1);
        for (int32_t c = 6; c <= 10; ++c) VariableHandle(("$chapter" + std::to_string(c)).c_str()).Set(0);
        m_packages.push_back("chapter_result");
        NeedBattleSetting();
    }

    TStoryMode* Start(int32_t kind) {
        m_mode = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
        m_story = static_cast<TStoryMode*>(m_mode->AddChild(new TStoryMode(kind)));
        return m_story;
    }
    template <class T>
    T* Child() const {
        for (vor::Task* t = m_story->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            if (auto* found = dynamic_cast<T*>(t)) return found;
        return nullptr;
    }
    // Until the stage plays with its pause beside it.
    bool UntilPlayable() {
        return StepUntil([&] { return Child<TGamePause>() != nullptr && m_story->GetStage() != nullptr &&
                                      m_story->GetStage()->GetStep() == TGameInit::Step::Playing; });
    }
    // A code from below the stage (a placement's, a script's).
    void Post(int32_t code) {
        m_story->GetStage()->GetAgent()->PostEvent(code);
        Step();
        Step();
    }
    std::string RunningScript() const {
        TAvsRun* script = m_story->GetStage()->GetScript();
        return script != nullptr && script->GetName() != nullptr ? script->GetName() : "";
    }
    // The chapter clears; its result screen closes.
    void ClearChapter() {
        Post(0x7F000000 | m_chapterTag);
        ASSERT_NE(Child<TChapterResult>(), nullptr);
        m_story->PostEvent(0);
        Step();
    }
    static int32_t Player(int32_t n) { return VariableHandle(("$player" + std::to_string(n)).c_str()).Get(); }

    testsupport::EventRecorder* m_mode = nullptr;
    TStoryMode* m_story = nullptr;
    int32_t m_chapterTag = 1;
};

TEST_F(StoryMode, ANewStoryChainsItsStagesAndClearsTheChapter) {
    Start(1);
    EXPECT_EQ(TStoryMode::GetRunning(), m_story);
    EXPECT_EQ(GetStoryModeTask(), m_story);
    EXPECT_EQ(VariableHandle("$chapter").Get(), 1);
    EXPECT_EQ(VariableHandle("$storymode_type").Get(), 1);
    EXPECT_EQ(m_story->GetStage()->GetScriptName(), "story/storymode");
    ASSERT_TRUE(UntilPlayable());
    EXPECT_NE(Child<TChapterCtrl>(), nullptr);
    EXPECT_EQ(CGameControl::GetPartyCharaId(0), 0);
    EXPECT_EQ(CGameControl::GetPartyCharaId(1), 2);
    EXPECT_TRUE(CGameControl::IsEnablePause());
    // Chapter 1's script has put up its field and first placement, and the
    // party's script has made the pair, before the display came up.
    EXPECT_NE(TFieldManager::GetCurrentField(), nullptr);
    ASSERT_NE(TFieldManager::GetInstance(), nullptr);
    EXPECT_NE(TFieldManager::GetInstance()->GetCurrentPlacement(), nullptr);
    ASSERT_TRUE(IsActorManagerAlive());
    for (const char* heroine : {"HINATA", "KAEDE"})
        EXPECT_NE(GetActorManager()->FindActor(CHash(heroine), 0), nullptr) << heroine;

    // A stage change: the pause is forbidden and the display goes while the
    // unload runs; then start script 3 follows.
    Post(int32_t(0xFFFF03FFu));
    EXPECT_FALSE(CGameControl::IsEnablePause());
    EXPECT_EQ(VariableHandle("$hud").Get(), 0);
    EXPECT_EQ(m_story->GetPendingStart(), 3);
    EXPECT_EQ(RunningScript(), "story/unload");
    EXPECT_TRUE(StepUntil([&] { return RunningScript() == "story/start/start_3"; }));
    EXPECT_EQ(m_story->GetPendingStart(), 0);

    // Bit 31 set: a stage change to no start; nothing runs after the unload.
    ASSERT_TRUE(StepUntil([&] { return RunningScript().empty(); }));
    Post(int32_t(0xFF000000u));
    EXPECT_EQ(RunningScript(), "story/unload");
    ASSERT_TRUE(StepUntil([&] { return RunningScript().empty(); }));
    Step();
    EXPECT_EQ(RunningScript(), "");

    // The chapter clear: everything stands still under the result screen.
    CGameControl::SetTimeScale(0.5f);
    Post(0x7F000000);
    EXPECT_EQ(int(m_story->GetStep()), int(TStoryMode::Step::ChapterResult));
    EXPECT_NE(Child<TChapterResult>(), nullptr);
    EXPECT_EQ(CGameControl::GetPauseFlags(), PAUSE_FULL);
    EXPECT_EQ(CGameControl::GetTimeScale(), 1.0f);
    EXPECT_NE(m_story->GetStage()->GetExtra()->GetState() & vor::TASK_SUSPENDED, 0);

    // The result closes: chapter 2 with its own pair.
    m_story->PostEvent(0);
    Step();
    EXPECT_EQ(VariableHandle("$chapter").Get(), 2);
    EXPECT_EQ(Player(1), 0);
    EXPECT_EQ(Player(2), 4);
    EXPECT_EQ(Child<TChapterResult>(), nullptr);
    ASSERT_TRUE(UntilPlayable());
    EXPECT_EQ(CGameControl::GetPartyCharaId(1), 4);
    EXPECT_TRUE(m_mode->m_events.empty());
}

// A script may leave any value in "$chapter": past the last, the chapter
// after int32's top is the top itself, not an overflow.
TEST_F(StoryMode, AChapterAtInt32sTopStaysThereAfterItsResult) {
    Start(1);
    ASSERT_TRUE(UntilPlayable());
    VariableHandle("$chapter").Set(INT32_MAX);
    Post(0x7F000000);
    ASSERT_EQ(int(m_story->GetStep()), int(TStoryMode::Step::ChapterResult));
    m_story->PostEvent(0);
    Step();
    EXPECT_EQ(VariableHandle("$chapter").Get(), INT32_MAX);
    m_mode->DeleteChildren();
    Step();
}

TEST_F(StoryMode, ChaptersFiveToTenLeadToTheHubThenChapterElevenFollows) {
    VariableHandle("$chapter").Set(5);
    Start(0);
    EXPECT_EQ(VariableHandle("$hide_elder").Get(), 1);
    ASSERT_TRUE(UntilPlayable());
    // Chapter 5's four stand as two as soon as the display is up.
    EXPECT_EQ(VariableHandle("$hide_elder").Get(), 1);
    for (int32_t chapter : {5, 8, 6, 10, 7, 9}) {
        SCOPED_TRACE(chapter);
        VariableHandle("$chapter").Set(chapter);
        ClearChapter();
        const bool last = chapter == 9;
        EXPECT_EQ(m_story->GetStage()->GetScriptName(), last ? "story/storymode" : "story_chapter_select");
        if (chapter != 5) {
            EXPECT_EQ(VariableHandle(("$chapter" + std::to_string(chapter)).c_str()).Get(), 1);
        }
        EXPECT_EQ(Player(1), -1);  // the party is chosen again
        if (last) {
            EXPECT_EQ(VariableHandle("$chapter").Get(), 11);
        }
        // The hub's choice, then its stage plays.
        ASSERT_TRUE(ChooseParty(m_story));
        ASSERT_TRUE(UntilPlayable());
    }
}

TEST_F(StoryMode, AChapterWithoutItsPartyChoosesItOnTheBattleSettingFirst) {
    VariableHandle("$chapter").Set(8);
    for (int32_t n = 1; n <= 4; ++n) VariableHandle(("$player" + std::to_string(n)).c_str()).Set(-1);
    Start(0);
    ASSERT_TRUE(ChooseParty(m_story));
    EXPECT_EQ(Child<TGamePause>(), nullptr) << "no pause before the stage plays";
    // The stage's script runs again with the chosen party and the stage plays.
    ASSERT_TRUE(UntilPlayable());
    EXPECT_EQ(m_story->GetStage()->GetScriptName(), "story/storymode");
    for (int32_t n = 1; n <= 4; ++n) EXPECT_EQ(Player(n), (n - 1) * 2) << n;
    // Chapters without a placement of their own still play on the field.
    ExpectTheSampleFieldUnderTheGameplayCamera();
    EXPECT_TRUE(m_mode->m_events.empty());
}

// The chosen heroines were never the stage's party before the choice: the
// stage loads them, and they play.
TEST_F(StoryMode, TheHeroinesTheChoiceAddsHaveTheirActorsAndPlay) {
    VariableHandle("$chapter").Set(8);
    for (int32_t n = 1; n <= 4; ++n) VariableHandle(("$player" + std::to_string(n)).c_str()).Set(-1);
    Start(0);
    ASSERT_TRUE(ChooseParty(m_story));
    ASSERT_TRUE(UntilPlayable());
    ExpectTheChosenPartyPlays();
    EXPECT_TRUE(m_mode->m_events.empty());
}

// The hub keeps the records of chapter 5's pair (the stage keeps its party
// records): the choice there still brings the four heroines on.
TEST_F(StoryMode, TheHubsChoiceBringsItsHeroinesOn) {
    VariableHandle("$chapter").Set(5);
    Start(0);
    ASSERT_TRUE(UntilPlayable());
    EXPECT_EQ(CGameControl::GetPartyCharaId(2), -1) << "chapter 5's four stand as two";
    ClearChapter();
    ASSERT_EQ(m_story->GetStage()->GetScriptName(), "story_chapter_select");
    ASSERT_TRUE(ChooseParty(m_story));
    ASSERT_TRUE(UntilPlayable());
    ExpectTheChosenPartyPlays();
}

TEST_F(StoryMode, ChapterSelectPlayEndsAfterOneResult) {
    VariableHandle("$chapter").Set(1);
    Start(3);
    EXPECT_EQ(Player(1), 0);
    ASSERT_TRUE(UntilPlayable());
    ClearChapter();
    ASSERT_EQ(m_mode->m_events.size(), 1u);
    EXPECT_EQ(m_mode->m_events[0], 0);
    EXPECT_EQ(TStoryMode::GetRunning(), nullptr);
    EXPECT_EQ(GetStoryModeTask(), nullptr);
}

TEST_F(StoryMode, RestartRebuildsTheStageFromTheSaveImageAndGiveUpLeaves) {
    Start(3);
    // Chapter-select play outside chapter 1 chooses its party first.
    ASSERT_TRUE(ChooseParty(m_story));
    ASSERT_TRUE(UntilPlayable());
    TGameInit* first = m_story->GetStage();
    // The checkpoint's party, kept in the saved placement state.
    PlacementStateBlock* saved = GetPlacementState(0);
    ASSERT_NE(saved, nullptr);
    const int32_t party[4] = {6, 2, -1, -1};
    for (int32_t i = 0; i < 4; ++i) saved->m_partyCharaIds[i] = party[i];
    VariableHandle("$player1").Set(4);
    Post(STAGE_RESTART);
    EXPECT_NE(m_story->GetStage(), first);
    EXPECT_EQ(m_story->GetStage()->GetScriptName(), "story/continue");
    EXPECT_EQ(Child<TGamePause>(), nullptr);
    EXPECT_NE(Child<TChapterCtrl>(), nullptr);
    EXPECT_EQ(VariableHandle("$hud").Get(), 0);
    ASSERT_TRUE(UntilPlayable());

    Post(STAGE_GIVE_UP);
    ASSERT_EQ(m_mode->m_events.size(), 1u);
    EXPECT_EQ(m_mode->m_events[0], 0);
    EXPECT_EQ(m_mode->GetFirstChild(), nullptr);
}

// In a story's stage, with the sample's own sheets: the fence's music plays
// and an environment sound loops; the pause menu holds the loop, not the
// music, and closing it resumes the loop; restart from the pause menu stops
// both and the story builds its stage again.
TEST_F(StoryMode, ThePauseMenuHoldsAllButTheFencesMusicAndRestartStopsIt) {
    constexpr uint32_t PAD_START = 0x200;
    UseSampleSheet(SHEET_EFFECT, "GAME_SE");
    UseSampleSheet(SHEET_MUSIC, "BGM");
    const float music = sampledata::SampleCueFrequency("bgm_title");
    const float wind = sampledata::SampleCueFrequency("env_wind");
    ASSERT_GT(music, 0.0f);
    ASSERT_GT(wind, 0.0f);
    Start(1);
    ASSERT_TRUE(UntilPlayable());
    // Placement "11"'s fence plays its zone's music (number 3, "bgm_title").
    ASSERT_TRUE(StepUntil([&] { return Levels({music})[0] > kAudible; })) << "the fence's music is not heard";
    ClearEnvironSounds();
    AddEnvironSound("env_wind");
    PlayEnvironSounds(1.0f);
    std::vector<double> heard = Levels({music, wind});
    EXPECT_GT(heard[0], kAudible);
    EXPECT_GT(heard[1], kAudible);
    const double windLevel = heard[1];
    // The menu's layout ends with this choice.
    auto choose = [&](TGamePause* pause, int32_t result) {
        for (vor::Task* t = pause->GetFirstChild(); t != nullptr; t = t->GetNextSibling()) {
            if (auto* menu = dynamic_cast<TPauseMenu*>(t)) {
                menu->Unlink();
                delete menu;
                break;
            }
        }
        VariableHandle("$pause_result").Set(result);
        pause->PostEvent(0);
        Step();
    };

    TGamePause* pause = Child<TGamePause>();
    ASSERT_NE(pause, nullptr);
    Step(PAD_START);
    ASSERT_EQ(int(pause->GetStep()), int(TGamePause::Step::PauseMenu));
    heard = Levels({music, wind});
    EXPECT_GT(heard[0], kAudible) << "the music plays on under the menu";
    EXPECT_LT(heard[1], windLevel / 100) << "the loop is held";

    choose(pause, 0);
    EXPECT_EQ(int(pause->GetStep()), int(TGamePause::Step::Watch));
    heard = Levels({music, wind});
    EXPECT_GT(heard[0], kAudible);
    EXPECT_GT(heard[1], kAudible) << "closing the menu resumes the loop";

    TGameInit* first = m_story->GetStage();
    Step(PAD_START);
    ASSERT_EQ(int(pause->GetStep()), int(TGamePause::Step::PauseMenu));
    choose(pause, 5);
    heard = Levels({music, wind});
    EXPECT_LT(heard[0], kAudible / 10) << "restart stops the music";
    EXPECT_LT(heard[1], windLevel / 100);
    EXPECT_NE(m_story->GetStage(), first) << "the story builds its stage again";
    ClearEnvironSounds();
}

TEST_F(StoryMode, ContinueOnAChapterResultShowsTheResultAgain) {
    PlacementStateBlock* saved = GetPlacementState(0);
    ASSERT_NE(saved, nullptr);
    const int32_t party[4] = {0, 2, -1, -1};
    for (int32_t i = 0; i < 4; ++i) saved->m_partyCharaIds[i] = party[i];
    for (const int32_t savedOnResult : {0, 1}) {
        SCOPED_TRACE(savedOnResult);
        saved->m_zeroWord = savedOnResult;
        VariableHandle("$chapter").Set(2);
        Start(2);
        EXPECT_EQ(m_story->GetStage()->GetScriptName(), savedOnResult ? "story/restore" : "story/continue");
        if (savedOnResult) {
            // The restore script's end brings the result.
            ASSERT_TRUE(StepUntil([&] { return Child<TChapterResult>() != nullptr; }));
            EXPECT_EQ(int(m_story->GetStep()), int(TStoryMode::Step::ChapterResult));
        } else {
            ASSERT_TRUE(UntilPlayable());
        }
        m_mode->DeleteChildren();
        Step();
    }
    saved->m_zeroWord = 0;
}

// A game booted again knows no chapter: the story saved on chapter 1's result
// (its last placement "13" on the sample field, which the chapter's own
// script noted in the field state) takes its chapter and the chapter's score
// records from the saved placement, shows chapter 1's result and goes on
// with chapter 2.
TEST_F(StoryMode, ContinueInANewGameTakesTheChapterOfTheSavedPlacement) {
    PlacementStateBlock* saved = GetPlacementState(0);
    FieldState* field = GetFieldState();
    ASSERT_TRUE(saved != nullptr && field != nullptr);
    const auto before = std::make_unique<PlacementStateBlock>(*saved);  // 82 KB
    const FieldState fieldBefore = *field;
    std::memset(field, 0, sizeof(*field));

    Start(1);
    ASSERT_TRUE(UntilPlayable());
    EXPECT_STREQ(field->m_fieldName, "stage_field") << "the running placement's field is noted for a continue";
    EXPECT_STREQ(field->m_lightName, "stage_field_light");
    m_mode->DeleteChildren();
    Step();

    std::snprintf(saved->m_name, sizeof(saved->m_name), "13");
    const int32_t party[4] = {0, 2, -1, -1};
    for (int32_t i = 0; i < 4; ++i) saved->m_partyCharaIds[i] = party[i];
    saved->m_zeroWord = 1;
    ScoreBlock records{};
    records.m_chapter.m_deaths = 2;
    records.m_chapter.m_playTime = 321.5f;
    std::memcpy(saved->m_scoreRecord, &records, sizeof(records));
    VariableHandle("$chapter").Set(0);
    Start(2);
    EXPECT_TRUE(StepUntil([&] { return Child<TChapterResult>() != nullptr; }));
    EXPECT_EQ(VariableHandle("$chapter").Get(), 1) << "the result is chapter 1's";
    ASSERT_NE(GetScoreBlock(), nullptr);
    EXPECT_EQ(GetScoreBlock()->m_chapter.m_deaths, 2) << "the chapter's saved records";
    EXPECT_EQ(GetScoreBlock()->m_chapter.m_playTime, 321.5f);
    if (Child<TChapterResult>() != nullptr) {
        m_story->PostEvent(0);
        Step();
        EXPECT_EQ(VariableHandle("$chapter").Get(), 2);
        EXPECT_EQ(m_story->GetStage()->GetScriptName(), "story/storymode");
    }
    m_mode->DeleteChildren();
    Step();
    *saved = *before;
    *field = fieldBefore;
}

TEST_F(StoryMode, AFenceResultGoesToTheRunningStory) {
    Start(1);
    ShowBarrierResult();
    bool found = false;
    for (vor::Task* t = m_story->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
        found = found || dynamic_cast<TBarrierResult*>(t) != nullptr;
    EXPECT_TRUE(found);
    m_mode->DeleteChildren();
    EXPECT_EQ(GetStoryModeTask(), nullptr);
}

}  // namespace
