// The script sound host over a headless sound manager: a voice keeps the
// host busy until it has played (a skip cuts it short), voices come from the
// speaker's sheet, mission music picks one of its six and tells the scripts,
// environment sounds are added, played and reset, a stream without a name
// stops every stream, and a movie keeps the host busy until its task ends.
#include <set>
#include <string>

#include "../../sound/SoundFixture.h"
#include "NameHash.h"
#include "OptionSettings.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"
#include "TAvsSound.h"
#include "TaskTestSupport.h"
#include "win32/Win32Crt.h"

namespace soundtest {
namespace {

class SoundHost : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        SetOptionVoiceLanguage(1);
        std::vector<std::string> sheets;
        for (int32_t id = 0; id < 24; ++id) sheets.push_back("SHEET" + std::to_string(id));
        ListSheets(sheets);
        CreateManager();
        Register(SHEET_SYSTEM, Sheet({{0, "001_sys_decision0", "beep.wav", false, 100, 0}}));
        Register(SHEET_EFFECT, Sheet({{0, "env_wind", "loop.ogg", true, -1, 2}, {1, "env_rain", "loop.ogg", true, -1, 2}}));
        std::vector<CueSpec> music;
        const char* names[] = {"theme_q5_inst", "bgm020", "bgm026", "bgm027", "bgm007_2", "bgm017"};
        for (int32_t i = 0; i < 6; ++i) music.push_back({i, names[i], "loop.ogg", true, -1, 1});
        Register(SHEET_MUSIC, Sheet(music));
        Register(3, Sheet({{0, "v_narration", "long.flac", false, 1000, 3}, {1, "stream_talk", "long.flac", false, 1000, 3}}));
        Register(4, Sheet({{0, "v_hinata", "long.flac", false, 1000, 3}}));
        VariableHandle("$demoskip").Set(0);
        VariableHandle("$bgm_play_back").Set(-1);
        m_host = static_cast<TAvsSound*>(m_root->AddChild(new TAvsSound));
        Frame();
    }
    void TearDown() override {
        delete m_root;
        PlayMusic(nullptr, 0.0f);
        ClearEnvironSounds();
        VariableHandle("$demoskip").Set(0);
        FnameTable::Free();
        SoundFixture::TearDown();
    }
    void Frame() {
        m_root->RunRoot(1.0f / 60.0f);
        CSound::Update();
    }

    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAvsSound* m_host = nullptr;
};

TEST_F(SoundHost, AVoiceHoldsTheHostUntilItHasPlayed) {
    m_host->StartVoice("v_narration", 0);
    EXPECT_TRUE(m_host->IsBusy());
    Frame();
    EXPECT_TRUE(m_host->IsBusy());
    for (int i = 0; i < 90 && m_host->IsBusy(); ++i) Frame();  // a one-second voice
    EXPECT_FALSE(m_host->IsBusy());
    EXPECT_EQ(m_host->GetFirstChild(), nullptr);

    // A voice of a named speaker comes from that speaker's sheet; a skip stops it.
    m_host->StartVoice("v_hinata", int32_t(vor::CalcNameHash("HINATA")));
    ASSERT_TRUE(m_host->IsBusy());
    EXPECT_EQ(TAvsSound::VoiceSheet(int32_t(vor::CalcNameHash("MIYU"))), 7);
    VariableHandle("$demoskip").Set(1);
    Frame();
    Frame();
    EXPECT_FALSE(m_host->IsBusy());
    m_host->StartVoice("v_narration", 0);  // nothing while skipping
    EXPECT_FALSE(m_host->IsBusy());
    VariableHandle("$demoskip").Set(0);
    m_host->StartVoice("no_such_voice", 0);
    EXPECT_FALSE(m_host->IsBusy());
}

TEST_F(SoundHost, MissionMusicIsOneOfItsSixAndTheScriptsLearnItsSlot) {
    m_host->StartMusic("Mission", nullptr, 1.0f, 0.0f);
    const int32_t slot = VariableHandle("$bgm_play_back").Get();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(slot, GetLastMusicSlot());
    EXPECT_EQ((GetCurrentBgm() >> 16) & 0x7FF, SHEET_MUSIC);
    m_host->StartMusic(nullptr, nullptr, 1.0f, 0.0f);
    for (int i = 0; i < 60 && CSound::IsSlotActive(slot); ++i) Frame();  // the music may fade out
    EXPECT_FALSE(CSound::IsSlotActive(slot));
}

// The pick is the game's seeded draw, as every other draw of the game.
TEST_F(SoundHost, MissionMusicIsDrawnFromTheGamesSeededGenerator) {
    std::set<int32_t> picks;
    for (uint32_t seed = 5000; seed <= 60000; seed += 5000) {
        platform::win32::srand(seed);
        const int32_t expected = (platform::win32::rand() >> 8) % 6;
        picks.insert(expected);
        platform::win32::srand(seed);
        m_host->StartMusic("Mission", nullptr, 1.0f, 0.0f);
        EXPECT_EQ(GetCurrentBgm() & 0x7FFF, expected) << "seed " << seed;
    }
    EXPECT_GT(picks.size(), 2u);
}

// A text that is given but empty is not a missing one: it stops nothing,
// ends no child and picks no music.
TEST_F(SoundHost, AnEmptyTextIsGivenNotAbsent) {
    m_host->StartStream("stream_talk", 1.0f, 0);
    m_host->StartVoice("v_narration", 0);
    Frame();
    auto children = [&] {
        int32_t count = 0;
        for (vor::Task* t = m_host->GetFirstChild(); t; t = t->GetNextSibling()) ++count;
        return count;
    };
    ASSERT_EQ(children(), 2);
    ASSERT_TRUE(m_host->IsBusy());

    m_host->StartSe(0, "", 1.0f, 0.0f);
    m_host->StartStream("", 1.0f, 0);
    m_host->StartMusic("bgm020", "", 1.0f, 0.0f);
    Frame();
    EXPECT_EQ(children(), 2) << "the stream and the voice play on";
    EXPECT_TRUE(m_host->IsBusy());
    EXPECT_EQ(VariableHandle("$bgm_play_back").Get(), -1) << "an empty mode is no mode of the host's";
}

TEST_F(SoundHost, EnvironmentSoundsAreAddedPlayedAndReset) {
    const int32_t environ = int32_t(vor::CalcNameHash("environ"));
    m_host->StartSe(environ, "env_wind", 1.0f, 0.0f);
    m_host->StartSe(environ, "env_rain", 1.0f, 0.0f);
    EXPECT_NE(GetEnvironSoundId(0), -1);
    EXPECT_NE(GetEnvironSoundId(1), -1);
    m_host->StartSe(environ, "reset", 1.0f, 0.0f);
    EXPECT_EQ(GetEnvironSoundId(0), -1);
    EXPECT_EQ(GetEnvironSoundId(1), -1);
}

TEST_F(SoundHost, AStreamWithoutANameStopsEveryStream) {
    m_host->StartStream("stream_talk", 1.0f, 0);
    m_host->StartStream("stream_talk", 1.0f, 3);
    m_host->StartStream("stream_talk", 1.0f, 1);  // kind 1 plays nothing
    Frame();
    int32_t watchers = 0;
    for (vor::Task* t = m_host->GetFirstChild(); t; t = t->GetNextSibling()) ++watchers;
    EXPECT_EQ(watchers, 2);
    EXPECT_FALSE(m_host->IsBusy());  // streams never hold the script
    m_host->StartVoice("v_narration", 0);
    m_host->StartStream(nullptr, 1.0f, 0);
    EXPECT_FALSE(m_host->IsBusy());
    Frame();
    EXPECT_EQ(m_host->GetFirstChild(), nullptr);
}

// Only a kind-3 stream that plays marks the sound manager's stream flag.
TEST_F(SoundHost, AKindThreeStreamMarksTheManagersStreamFlag) {
    EXPECT_FALSE(CSound::IsStreamMarked());
    m_host->StartStream("stream_talk", 1.0f, 0);
    m_host->StartStream("stream_talk", 1.0f, 2);
    m_host->StartStream("no_such_stream", 1.0f, 3);
    VariableHandle("$demoskip").Set(1);
    m_host->StartStream("stream_talk", 1.0f, 3);
    VariableHandle("$demoskip").Set(0);
    EXPECT_FALSE(CSound::IsStreamMarked());
    m_host->StartStream("stream_talk", 1.0f, 3);
    EXPECT_TRUE(CSound::IsStreamMarked());
    Frame();
    int32_t watchers = 0;
    for (vor::Task* t = m_host->GetFirstChild(); t; t = t->GetNextSibling()) ++watchers;
    EXPECT_EQ(watchers, 3) << "the kind-3 stream plays beside the other two";
}

TEST_F(SoundHost, AMovieHoldsTheHostUntilItsTaskReports) {
    m_host->StartMovie("no_such_movie");  // not in the tables: the task reports at once
    EXPECT_TRUE(m_host->IsBusy());
    for (int i = 0; i < 5 && m_host->IsBusy(); ++i) Frame();
    EXPECT_FALSE(m_host->IsBusy());
}

}  // namespace
}  // namespace soundtest
