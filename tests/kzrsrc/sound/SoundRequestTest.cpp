/*
 * Checks the functions that start, stop, queue and track sounds by cue name on top of CSound. The
 * fixture lists 24 sheet names and registers six sheets, then each test makes requests and moves
 * time with Steps, which runs the manager's update and returns the mix. A sound queued by
 * RequestSe gets its slot in UpdateGameSound, not in the request itself. The tests name exact slot
 * numbers, so they rely on starting with idle slots and on the fixture clearing the requests,
 * music state and voice language.
 */
#include "OptionSettings.h"
#include "SoundFixture.h"
#include "SoundRequest.h"

namespace soundtest {
namespace {

class SoundRequests : public SoundFixture {
protected:
    // The base set-up comes first because it makes the device headless and writes the waves that
    // the sheets below name.
    void SetUp() override {
        SoundFixture::SetUp();
        SetOptionVoiceLanguage(1);
        ResetSeRequests();
        std::vector<std::string> sheets;
        // A sheet's position in this list is its id, so SHEET0 to SHEET23 make 23 the highest id,
        // the one registered last below.
        for (int32_t id = 0; id < 24; ++id) sheets.push_back("SHEET" + std::to_string(id));
        ListSheets(sheets);
        CreateManager();
        Register(SHEET_SYSTEM, Sheet({{0, "001_sys_decision0", "beep.wav", false, 100, 0}}));
        Register(SHEET_EFFECT, Sheet({{0, "182_blood_splash", "long.flac", false, 1000, 2},
                                      {1, "env_wind", "loop.ogg", true, -1, 2}}));
        Register(SHEET_MUSIC, Sheet({{0, "bgm_field", "loop.ogg", true, -1, 1}, {1, "bgm_boss", "loop.ogg", true, -1, 1}}));
        Register(SHEET_FIRST_VOICE, Sheet({{0, "v_hello", "long.flac", false, 1000, 3}}));
        Register(SHEET_EFFECT2, Sheet({{0, "se_second", "beep.wav", false, 100, 2}}));
        // Here v_hello is cue 1, while in SHEET_FIRST_VOICE it is cue 0, so a cue index found in
        // one sheet does not fit the other.
        Register(23, Sheet({{0, "v_hello_en_first", "beep.wav", false, 100, 3}, {1, "v_hello", "long.flac", false, 1000, 3}}));
    }

    // The resets run while the manager still exists; the base tear-down destroys it.
    void TearDown() override {
        PlayMusic(nullptr, 0.0f);  // forgets the music and environment state
        ResetSeRequests();
        SetOptionVoiceLanguage(1);
        FnameTable::Free();
        SoundFixture::TearDown();
    }

    // The sheet number starts at bit 16 of a sound id: 0x20005 gives 2. The slot is dereferenced
    // unchecked, so callers first assert that it is not negative.
    static int32_t SheetOf(int32_t slot) { return (CSound::GetSlot(slot)->m_soundId >> 16) & 0x7FF; }
};

TEST_F(SoundRequests, NamesReachTheManagerThroughTheirSheets) {
    const int32_t system = PlaySystemSe("001_sys_decision0", 1.0f);
    ASSERT_GE(system, 0);
    EXPECT_TRUE(CSound::SlotPlays(system, MakeSheetSoundId(SHEET_SYSTEM, 0)));
    EXPECT_EQ(PlaySystemSe("absent", 1.0f), -1);
    // MakeSoundId looks in the given sheet alone: the same name gives an id in SHEET_EFFECT2 and
    // -1 in SHEET_EFFECT.
    EXPECT_EQ(MakeSoundId(SHEET_EFFECT2, "se_second"), MakeSheetSoundId(SHEET_EFFECT2, 0));
    EXPECT_EQ(MakeSoundId(SHEET_EFFECT, "se_second"), -1);
    const int32_t any = PlaySeAnySheet("se_second", 1.0f, nullptr, nullptr);
    ASSERT_GE(any, 0);
    EXPECT_EQ(SheetOf(any), SHEET_EFFECT2);
    const float position[3] = {0, 0, 100};
    const int32_t placed = PlaySheetSe(SHEET_EFFECT, "182_blood_splash", 1.0f, position, nullptr);
    ASSERT_GE(placed, 0);
    Steps(2);
    EXPECT_TRUE(CSound::IsSlotActive(placed));
    EXPECT_EQ(StopSe("182_blood_splash"), 1);
    EXPECT_EQ(StopSe("absent"), -1);
    // The beep lasts six steps and two have passed, so it is still there to be counted.
    EXPECT_EQ(StopSheetCue(SHEET_EFFECT2, 0), 1);
    // One step applies the stops and the next finds the sounds ended and frees their slots.
    Steps(2);
    EXPECT_FALSE(CSound::IsSlotActive(placed) || CSound::IsSlotActive(any));
}

TEST_F(SoundRequests, VoicesComeFromTheEnglishPartnerUnlessJapaneseIsChosen) {
    // Language 1 keeps the voice sheet, while 0 and 2 both lead to sheet 23. The partner maps to
    // itself, so remapping an id twice changes nothing more.
    struct Case {
        int32_t language;
        int32_t sheet;
    } cases[] = {{1, SHEET_FIRST_VOICE}, {0, 23}, {2, 23}};
    for (const Case& c : cases) {
        SetOptionVoiceLanguage(c.language);
        EXPECT_EQ(RemapSheet(SHEET_FIRST_VOICE), c.sheet);
        EXPECT_EQ(RemapSheet(23), 23);
        EXPECT_EQ(RemapSheet(SHEET_MUSIC), SHEET_MUSIC);
        const int32_t slot = PlaySheetSe(SHEET_FIRST_VOICE, "v_hello", 1.0f, nullptr, nullptr);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(SheetOf(slot), c.sheet);
        const int32_t voice = PlayVoice("v_hello", 1.0f, nullptr, nullptr);
        ASSERT_GE(voice, 0);
        EXPECT_EQ(SheetOf(voice), c.sheet);
        // PlaySheetSe and PlayVoice each started the same remapped cue, hence two stops.
        EXPECT_EQ(StopVoice("v_hello"), 2);
        EXPECT_EQ(StopVoice("absent"), -1);
        Steps(2);
    }
}

TEST_F(SoundRequests, RequestsOfOneSoundFoldIntoTheNearest) {
    const float origin[3] = {0, 0, 0}, front[3] = {0, 0, 1};
    CSound::SetListener(origin, front);
    const float right1[3] = {900, 0, 0}, left[3] = {-300, 0, 0}, right2[3] = {600, 0, 0};
    // -7 is neither a slot nor the failure value -1, so an entry that still holds it was never
    // written.
    int32_t out[3] = {-7, -7, -7};
    EXPECT_EQ(RequestSe("182_blood_splash", 1.0f, right1, nullptr, 900.0f, &out[0]), -1);
    RequestSe("182_blood_splash", 1.0f, left, nullptr, 300.0f, &out[1]);
    RequestSe("182_blood_splash", 1.0f, right2, nullptr, 600.0f, &out[2]);
    RequestSe("absent", 1.0f, left, nullptr, 0.0f, nullptr);  // dropped
    UpdateGameSound();
    // The distances come as 900, 300, 600: the second request replaces the first and the third is
    // too far to replace it. Only the winner's out value is written.
    EXPECT_EQ(out[0], -7);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], -7);
    EXPECT_TRUE(IsSlotTracked(0));
    EXPECT_FALSE(CSound::IsSlotActive(1));
    Steps(1);
    const std::vector<float> heard = Steps(4);
    // The winner lies at x = -300, on the left; either of the other two would have tipped the
    // sound to the right.
    EXPECT_GT(Rms(heard, {0, 4}), 2.0 * Rms(heard, {1, 5}));
    // The table is empty again.
    UpdateGameSound();
    // Slot 0 is still busy with the one-second sound, so a leftover request would have shown up in
    // slot 1.
    EXPECT_FALSE(CSound::IsSlotActive(1));
}

TEST_F(SoundRequests, PlaySeNowHoldsTheFramesRequestsForOneFrame) {
    int32_t slot = -7;
    RequestSe("se_second", 1.0f, nullptr, nullptr, 0.0f, &slot);
    // PlaySeNow takes slot 0 at once. The queued request skips the next UpdateGameSound and starts
    // in the one after, on slot 1.
    EXPECT_EQ(PlaySeNow(MakeSheetSoundId(SHEET_SYSTEM, 0), 1.0f), 0);
    UpdateGameSound();
    EXPECT_EQ(slot, -7);
    UpdateGameSound();
    EXPECT_EQ(slot, 1);
    EXPECT_TRUE(CSound::SlotPlays(1, MakeSheetSoundId(SHEET_EFFECT2, 0)));
}

TEST_F(SoundRequests, BackgroundMusicKeepsOrRestarts) {
    const int32_t first = PlayBgm("bgm_field", 1.0f, true);
    ASSERT_EQ(first, 0);
    EXPECT_EQ(GetCurrentBgm(), MakeSheetSoundId(SHEET_MUSIC, 0));
    // With keep-if-same, asking for the current music gives -1 and leaves it playing.
    EXPECT_EQ(PlayBgm("bgm_field", 1.0f, true), -1);
    Steps(1);
    EXPECT_TRUE(CSound::IsSlotActive(first));
    // Without keep-if-same the music starts again on a new slot.
    EXPECT_EQ(PlayBgm("bgm_field", 1.0f, false), 1);
    // The replaced music holds slot 0 until its stop has been applied, which is why the new start
    // landed on slot 1.
    Steps(2);
    EXPECT_FALSE(CSound::IsSlotActive(first));
    EXPECT_EQ(GetLastMusicSlot(), 1);
    // A name missing from the music sheet still stops the music it replaces.
    PlayBgm("absent", 1.0f, false);
    // The current music is then not -1 but the music sheet with cue index 0x7FFF, which no cue of
    // that sheet has.
    EXPECT_EQ(GetCurrentBgm(), MakeSheetSoundId(SHEET_MUSIC, 0x7FFF));
    Steps(2);
    EXPECT_FALSE(CSound::IsSlotActive(1));

    // SetFieldBgm does not make the music current: the first PlayFieldBgm still starts it, and the
    // repeat gives -1.
    EXPECT_EQ(SetFieldBgm("bgm_boss"), MakeSheetSoundId(SHEET_MUSIC, 1));
    const int32_t field = PlayFieldBgm(1.0f, true);
    ASSERT_GE(field, 0);
    EXPECT_EQ(PlayFieldBgm(1.0f, true), -1);
    StopBgm();
    EXPECT_EQ(GetCurrentBgm(), -1);
    Steps(2);
    EXPECT_FALSE(CSound::IsSlotActive(field));
}

TEST_F(SoundRequests, ReleasingATrackedSlotSparesTheMusic) {
    // Music on slot 0 makes it the last music slot.
    ASSERT_EQ(PlayMusic("bgm_boss", 1.0f), 0);
    int32_t effect = -1;
    RequestSe("182_blood_splash", 1.0f, nullptr, nullptr, 0.0f, &effect);
    UpdateGameSound();
    ASSERT_EQ(effect, 1);
    // Releasing a tracked slot both forgets it and stops its sound.
    ReleaseTrackedSlot(effect);
    EXPECT_FALSE(IsSlotTracked(effect));
    Steps(2);
    EXPECT_FALSE(CSound::IsSlotActive(effect));

    // The slot is tracked again, then taken over by the music.
    RequestSe("182_blood_splash", 1.0f, nullptr, nullptr, 0.0f, &effect);
    UpdateGameSound();
    CSound::StopSlot(effect);
    Steps(2);
    // Slot 0 is still taken by bgm_boss, so the music gets the freed slot, whose number the
    // request side still tracks. The release below must forget it without stopping the music.
    ASSERT_EQ(PlayBgm("bgm_field", 1.0f, false), effect);
    ReleaseTrackedSlots();
    EXPECT_FALSE(IsSlotTracked(effect));
    Steps(2);
    EXPECT_TRUE(CSound::IsSlotActive(effect));

    RequestSe("se_second", 1.0f, nullptr, nullptr, 0.0f, &effect);
    UpdateGameSound();
    // Forgetting, unlike releasing, leaves the sound playing.
    ForgetTrackedSlot(effect);
    EXPECT_FALSE(IsSlotTracked(effect));
    EXPECT_TRUE(CSound::IsSlotActive(effect));
}

TEST_F(SoundRequests, PausingAllButTheMusicSheet) {
    PlayBgm("bgm_field", 1.0f, false);
    const int32_t effect = PlaySheetSe(SHEET_EFFECT, "182_blood_splash", 1.0f, nullptr, nullptr);
    Steps(1);
    EXPECT_EQ(PauseAllButBgm(), 1);
    // Only the music is left to hear.
    CSound::SetSoundVolume(GetCurrentBgm(), 0.0f);
    Steps(1);
    // With the music at volume 0, exact silence shows that the effect is held; it would be heard
    // otherwise.
    EXPECT_EQ(RmsAll(Steps(2)), 0.0);
    CSound::SetSoundVolume(GetCurrentBgm(), 1.0f);
    EXPECT_EQ(ResumeAllButBgm(), 1);
    EXPECT_EQ(StopAllButBgm(), 1);
    Steps(2);
    EXPECT_FALSE(CSound::IsSlotActive(effect));
    EXPECT_TRUE(CSound::IsSlotActive(GetLastMusicSlot()));
    EXPECT_EQ(PauseSheet(SHEET_MUSIC), 1);
    EXPECT_EQ(ResumeSheet(SHEET_MUSIC), 1);
    EXPECT_EQ(StopSheet(SHEET_MUSIC), 1);
}

TEST_F(SoundRequests, EnvironmentSoundsTakeFiveEntries) {
    // Equal ids take an entry each, and the sixth is dropped, so the stop below counts five.
    for (int i = 0; i < 6; ++i) AddEnvironSoundId(MakeSheetSoundId(SHEET_EFFECT, 1));
    AddEnvironSound("absent");
    PlayEnvironSounds(0.1f);
    EXPECT_EQ(CSound::StopSound(MakeSheetSoundId(SHEET_EFFECT, 1)), 5);
    Steps(2);
    ClearEnvironSounds();
    AddEnvironSound("env_wind");
    PlayEnvironSounds(1.0f);
    EXPECT_EQ(CSound::StopSound(MakeSheetSoundId(SHEET_EFFECT, 1)), 1);
    Steps(2);
    PlayEnvironSounds(1.0f);
    PlayMusic(nullptr, 0.0f);  // stops everything and forgets the entries
    Steps(2);
    PlayEnvironSounds(1.0f);
    EXPECT_EQ(CSound::StopSound(MakeSheetSoundId(SHEET_EFFECT, 1)), 0);
}

TEST_F(SoundRequests, VolumeGroupsScaleTheirCategories) {
    const SoundId voice = MakeSheetSoundId(SHEET_FIRST_VOICE, 0), effect = MakeSheetSoundId(SHEET_EFFECT, 0);
    const double voiceLevel = LevelOfSound(voice), effectLevel = LevelOfSound(effect);
    // Categories 2 and 3 are both in group 2; category 3 starts at 0.5.
    SetVolumeGroup(2, 0.5f);
    // The group scales a category's starting volume: 0.5 * 0.5 = 0.25 is half the first level.
    // Setting the category to 0.5 outright would give a ratio of 1.0.
    EXPECT_NEAR(LevelOfSound(voice) / voiceLevel, 0.5, 0.02);
    EXPECT_NEAR(LevelOfSound(effect) / effectLevel, 0.5, 0.02);
    SetVolumeGroup(0, 0.0f);  // category 0 only
    EXPECT_NEAR(LevelOfSound(effect) / effectLevel, 0.5, 0.02);
    SetVolumeGroup(2, 1.0f);
    EXPECT_NEAR(LevelOfSound(voice) / voiceLevel, 1.0, 0.02);
}

// Uses no fixture, so no manager exists: plays and StopVoice give -1, counts give 0, and a queued
// request leaves its out value alone.
TEST(SoundRequestsWithoutManager, DoNothing) {
    ResetSeRequests();
    int32_t slot = -7;
    RequestSe("182_blood_splash", 1.0f, nullptr, nullptr, 0.0f, &slot);
    UpdateGameSound();
    EXPECT_EQ(slot, -7);
    EXPECT_EQ(PlaySystemSe("001_sys_decision0", 1.0f), -1);
    EXPECT_EQ(PlayVoice("v_hello", 1.0f, nullptr, nullptr), -1);
    EXPECT_EQ(StopVoice("v_hello"), -1);
    EXPECT_EQ(PauseAllButBgm(), 0);
    EXPECT_EQ(GetSoundSheetCount(), 0);
}

}  // namespace
}  // namespace soundtest
