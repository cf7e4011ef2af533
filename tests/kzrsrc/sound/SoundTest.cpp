/*
 * Checks the sound manager CSound from three sides: its return values and slot states, the level
 * of the mixed samples, and the log of calls it makes to the audio kit. Most tests create the
 * manager, register SystemSheet as sheet 0 and then move time by hand. One CSound::Update mixes
 * 800 frames, so durations are counted in steps and not in real time. Steps also takes the samples
 * mixed so far, so a call whose result is dropped decides where the next measurement begins.
 */
#include <cstring>
#include <limits>

#include "SoundFixture.h"

namespace soundtest {
namespace {

using Sound = SoundFixture;

// The logs are compared whole, so an added, missing or moved kit call fails the test.
TEST_F(Sound, CreateAndDestroyDriveTheKitInOrder) {
    audio::testing::SetCallLog(true);
    CreateManager();
    Register(0, SystemSheet());
    const std::vector<std::string> created = audio::testing::TakeCallLog();
    std::vector<std::string> expected = {"Initialize", "RegisterAcf", "AttachDspBusSetting", "CreateDbas",
                                         "CreateStandardVoicePool", "CreatePlayer", "CreatePlayer", "CreateListener",
                                         "ListenerSetDistanceFactor", "ListenerUpdate"};
    // One source is made per slot, 32 in all, before any sound is played.
    expected.insert(expected.end(), CSound::SLOT_COUNT, "CreateSource");
    expected.insert(expected.end(), {"PlayerUpdateAll", "PlayerUpdateAll", "LoadAcbData"});
    EXPECT_EQ(created, expected);
    audio::testing::LiveObjects live = audio::testing::GetLiveObjects();
    EXPECT_TRUE(live.initialized && live.acfRegistered);
    EXPECT_EQ(live.players, 2);
    EXPECT_EQ(live.sources, 32);
    EXPECT_EQ(live.acbs, 1);
    EXPECT_STREQ(audio::testing::GetAttachedDspBusSetting(), "DspBusSetting_0");

    // Leaves a sound playing, so that Destroy has a live playback to clean up.
    CSound::Play(MakeSheetSoundId(0, 1), 1.0f);
    // Empties the log, so that the next one holds Destroy's calls alone.
    audio::testing::TakeCallLog();
    CSound::Destroy();
    const std::vector<std::string> destroyed = audio::testing::TakeCallLog();
    // Sheets go before the players, and the players before the voice pool and the sources. The
    // settings are detached before they are unregistered, and Finalize comes last.
    expected = {"ReleaseAcb", "DestroyPlayer", "DestroyPlayer", "DestroyVoicePool", "DestroyListener"};
    expected.insert(expected.end(), CSound::SLOT_COUNT, "DestroySource");
    expected.insert(expected.end(), {"DestroyDbas", "DetachDspBusSetting", "UnregisterAcf", "Finalize"});
    EXPECT_EQ(destroyed, expected);
    live = audio::testing::GetLiveObjects();
    EXPECT_FALSE(live.initialized);
    // These are counts, so a sum of zero means that none of the six kinds is left.
    EXPECT_EQ(live.players + live.sources + live.listeners + live.acbs + live.playbacks + live.voicePools, 0);
    EXPECT_EQ(live.blocks, 0);
    EXPECT_FALSE(CSound::Exists());
}

// Calls that return a slot or an index give -1, those that return a count give 0.
TEST_F(Sound, WithoutManagerEveryCallGivesItsEmptyResult) {
    const SoundId id = MakeSheetSoundId(0, 0);
    EXPECT_EQ(CSound::Play(id, 1.0f), -1);
    EXPECT_EQ(CSound::Play3D(id, nullptr, nullptr, 1.0f), -1);
    EXPECT_EQ(CSound::ReleaseSheet(0), -1);
    EXPECT_EQ(CSound::FindCue(0, "001_sys_decision0"), -1);
    EXPECT_EQ(CSound::GetCueCount(0), 0);
    EXPECT_EQ(CSound::StopSound(id) + CSound::PauseSound(id) + CSound::StopAll() + CSound::PauseAll() + CSound::ResumeAll(), 0);
    EXPECT_FALSE(CSound::IsSlotActive(0));
    // With no manager the volume is 0.0, while a manager gives 1.0 for a category its settings do
    // not list.
    EXPECT_EQ(CSound::GetInitialCategoryVolume(0), 0.0f);
    // Update must not bring up the kit by itself.
    CSound::Update();
    EXPECT_FALSE(audio::IsInitialized());
}

TEST_F(Sound, CuesAreFoundByName) {
    CreateManager();
    // Drops what creation may have reported, so that the check below sees the two registrations
    // alone.
    Errors().clear();
    Register(4, SystemSheet());
    // A second sheet under a used id is kept behind the first and does not replace it.
    Register(4, Sheet({{0, "second_copy", "beep.wav", false, 100, 0}}));
    // The kit sizes its work from the sheet's bytes, copied before it is asked.
    for (const std::string& error : Errors()) EXPECT_EQ(error.find("E-ACB"), std::string::npos) << error;
    struct Case {
        int32_t sheet;
        const char* name;
        int32_t index;
    } cases[] = {
        {4, "001_sys_decision0", 0}, {4, "bgm_loop", 2}, {4, "no_wave", 5},
        {4, "second_copy", -1},  // the first sheet of an id answers
        {4, "absent", -1},       {3, "001_sys_decision0", -1}, {4, nullptr, -1},
    };
    // A null name is a valid question with the answer -1. The message swaps it for text because a
    // null char pointer must not be streamed. For no_wave the result is the cue's own index 5, not
    // its position 4.
    for (const Case& c : cases) EXPECT_EQ(CSound::FindCue(c.sheet, c.name), c.index) << (c.name ? c.name : "null");
    // The count covers the first sheet alone: five, not six with the second copy.
    EXPECT_EQ(CSound::GetCueCount(4), 5);
    EXPECT_EQ(CSound::GetCueCount(3), 0);
    // Each release removes one sheet, the oldest first. The second copy then answers for the id,
    // and a third release finds nothing.
    EXPECT_EQ(CSound::ReleaseSheet(4), 1);
    EXPECT_EQ(CSound::FindCue(4, "second_copy"), 0);
    EXPECT_EQ(CSound::ReleaseSheet(4), 1);
    EXPECT_EQ(CSound::ReleaseSheet(4), 0);
}

TEST_F(Sound, ACueEndsOnTheAudioClockAndFreesItsSlot) {
    CreateManager();
    Register(0, SystemSheet());
    const SoundId beep = MakeSheetSoundId(0, 0);
    const int32_t slot = CSound::Play(beep, 1.0f);
    ASSERT_EQ(slot, 0);
    EXPECT_TRUE(CSound::IsSlotActive(slot));
    EXPECT_TRUE(CSound::SlotPlays(slot, beep));
    // 100 ms are 4800 frames: six steps of the audio clock.
    for (int step = 1; step < 6; ++step) {
        // Five steps make 4000 of the 4800 frames, so the cue is still playing after each of them.
        CSound::Update();
        EXPECT_EQ(CSound::GetSlot(slot)->m_status, CSound::STATUS_PLAYING) << step;
        EXPECT_TRUE(CSound::IsSlotActive(slot));
    }
    // Takes the samples of the first five steps, so the sixth can be measured by itself further
    // down.
    const std::vector<float> heard = audio::testing::TakeMixedSamples();
    EXPECT_GT(RmsAll(heard), 0.05);
    CSound::Update();
    EXPECT_EQ(audio::testing::GetAudioClock(), 6u * kFramesPerStep);
    EXPECT_EQ(CSound::GetSlot(slot)->m_status, CSound::STATUS_ENDED);
    // An ended slot gives up its playback id as well as its active state.
    EXPECT_EQ(CSound::GetSlot(slot)->m_playbackId, -1);
    EXPECT_FALSE(CSound::IsSlotActive(slot));
    // The sixth step mixed the last of it; nothing follows.
    EXPECT_GT(RmsAll(audio::testing::TakeMixedSamples()), 0.05);
    EXPECT_EQ(RmsAll(Steps(2)), 0.0);
}

TEST_F(Sound, ALoopingCueNeverEnds) {
    CreateManager();
    Register(0, SystemSheet());
    const int32_t slot = CSound::Play(MakeSheetSoundId(0, 2), 1.0f);
    // Twenty times the wave's length.
    const std::vector<float> heard = Steps(120);
    EXPECT_TRUE(CSound::IsSlotActive(slot));
    EXPECT_EQ(CSound::GetSlot(slot)->m_status, CSound::STATUS_PLAYING);
    // The samples are interleaved, so one step is 800 * 6 = 4800 floats.
    const size_t lastStep = size_t(kFramesPerStep) * kChannels;
    // Measures the last step alone, because an average over the whole run could hide a loop that
    // had stopped early.
    EXPECT_GT(RmsAll(std::vector<float>(heard.end() - std::ptrdiff_t(lastStep), heard.end())), 0.05);
}

TEST_F(Sound, VolumesAndCategoriesScaleTheMixedLevel) {
    CreateManager();
    Register(0, SystemSheet());
    const SoundId tone = MakeSheetSoundId(0, 1), voice = MakeSheetSoundId(0, 3);
    // The later levels are compared as ratios to this one, so the checks do not depend on the
    // tone's absolute level.
    const double full = LevelOfSound(tone, 1.0f);
    ASSERT_GT(full, 0.05);
    EXPECT_NEAR(LevelOfSound(tone, 0.5f) / full, 0.5, 0.02);
    // The voice category starts at the global settings' 0.5.
    EXPECT_EQ(CSound::GetInitialCategoryVolume(3), 0.5f);
    // The global settings list categories 0 and 3 only; an unlisted one starts at 1.0.
    EXPECT_EQ(CSound::GetInitialCategoryVolume(1), 1.0f);
    EXPECT_NEAR(LevelOfSound(voice, 1.0f) / full, 0.5, 0.02);
    // The new volume replaces the starting 0.5 and does not multiply it: the ratio below is 0.25,
    // not 0.125.
    CSound::SetCategoryVolume(3, 0.25f);
    EXPECT_NEAR(LevelOfSound(voice, 1.0f) / full, 0.25, 0.02);
    EXPECT_NEAR(LevelOfSound(tone, 1.0f) / full, 1.0, 0.02);

    // A volume change reaches a sound that plays.
    const int32_t slot = CSound::Play(tone, 1.0f);
    Steps(1);
    CSound::SetSlotVolume(slot, 0.5f);
    // The step in which the change arrives is left out of the measurement.
    Steps(1);
    EXPECT_NEAR(RmsAll(Steps(4)) / full, 0.5, 0.02);
    // Reaches the playing slot through its sound id and replaces the slot's 0.5, so the ratio
    // becomes 0.25, not 0.125.
    CSound::SetSoundVolume(tone, 0.25f);
    Steps(1);
    EXPECT_NEAR(RmsAll(Steps(4)) / full, 0.25, 0.02);
}

TEST_F(Sound, ASourceLeftOfTheListenerIsLouderOnTheLeft) {
    CreateManager();
    Register(0, SystemSheet());
    const float origin[3] = {0, 0, 0}, front[3] = {0, 0, 1};
    // The listener looks along +z, which puts -x on its left.
    CSound::SetListener(origin, front);
    struct Case {
        float x;
        bool left;
    } cases[] = {{-1000.0f, true}, {1000.0f, false}};
    for (const Case& c : cases) {
        const float position[3] = {c.x, 0, 0};
        const int32_t slot = CSound::Play3D(MakeSheetSoundId(0, 1), position, nullptr, 1.0f);
        Steps(1);
        const std::vector<float> heard = Steps(4);
        // Channels 0 and 4 are the front and surround left, 1 and 5 the right pair.
        const double left = Rms(heard, {0, 4}), right = Rms(heard, {1, 5});
        EXPECT_GT(left + right, 0.01);
        if (c.left)
            EXPECT_GT(left, 2.0 * right);
        else
            EXPECT_GT(right, 2.0 * left);
        CSound::StopSlot(slot);
        // Lets the stopped source end, so it cannot leak into the next side's measurement.
        Steps(2);
    }
    // Turned around, the listener hears the left source on its right.
    const float back[3] = {0, 0, -1}, position[3] = {-1000.0f, 0, 0};
    CSound::SetListener(origin, back);
    CSound::Play3D(MakeSheetSoundId(0, 1), position, nullptr, 1.0f);
    Steps(1);
    const std::vector<float> heard = Steps(4);
    EXPECT_GT(Rms(heard, {1, 5}), 2.0 * Rms(heard, {0, 4}));
}

TEST_F(Sound, DistanceAndBadVectorsIn3D) {
    CreateManager();
    Register(0, SystemSheet());
    const SoundId tone = MakeSheetSoundId(0, 1);
    // Drops the first step, measures the next four and frees the slot, so the levels are taken
    // under equal conditions.
    auto levelAt = [&](const float* position) {
        const int32_t slot = CSound::Play3D(tone, position, nullptr, 1.0f);
        Steps(1);
        const double level = RmsAll(Steps(4));
        CSound::StopSlot(slot);
        Steps(2);
        return level;
    };
    // 400 lies inside the minimum distance and plays at full level. 15250 is halfway down the
    // slope: (30000 - 15250) / (30000 - 500) = 0.5.
    const float near[3] = {0, 0, 400}, far[3] = {0, 0, 15250}, beyond[3] = {0, 0, 40000};
    // The z of 40000 would be silent by itself, so a full level shows that the whole vector was
    // refused, not just its y.
    const float nanY[3] = {0, std::numeric_limits<float>::quiet_NaN(), 40000};
    const double full = levelAt(near);
    // Linear from the minimum distance 500 to 30000.
    EXPECT_NEAR(levelAt(far) / full, 0.5, 0.03);
    EXPECT_EQ(levelAt(beyond), 0.0);
    // A NaN position is not applied: the source stays at its reset place.
    EXPECT_NEAR(levelAt(nanY) / full, 1.0, 0.03);
    // Moves the start of the fall-off to 2000, so 1900 is at full level. With the old 500 it would
    // be 28100 / 29500, about 0.95, outside the tolerance.
    CSound::SetDistance(2000.0f);
    const float at2000[3] = {0, 0, 1900};
    EXPECT_NEAR(levelAt(at2000) / full, 1.0, 0.03);

    // A listener with a zero front or a NaN is left as it was.
    audio::testing::SetCallLog(true);
    const float zero[3] = {0, 0, 0}, front[3] = {0, 0, 1}, nan[3] = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    CSound::SetListener(zero, zero);
    CSound::SetListener(nan, front);
    // A refused listener makes no kit call at all.
    EXPECT_TRUE(audio::testing::TakeCallLog().empty());
    CSound::SetListener(zero, front);
    // The valid pair gets through, which also shows that the log was recording.
    EXPECT_EQ(audio::testing::TakeCallLog().back(), "ListenerUpdate");
}

TEST_F(Sound, PauseAllHoldsEverySoundUntilResumeAll) {
    CreateManager();
    Register(0, SystemSheet());
    const int32_t slot = CSound::Play(MakeSheetSoundId(0, 0), 1.0f);
    Steps(2);
    EXPECT_EQ(CSound::PauseAll(), 1);
    // Twenty steps are far more than the beep's six, so the slot stays active only because its
    // time stands still.
    EXPECT_EQ(RmsAll(Steps(20)), 0.0);
    EXPECT_TRUE(CSound::IsSlotActive(slot));
    // Started while paused: held too.
    const int32_t later = CSound::Play(MakeSheetSoundId(0, 1), 1.0f);
    EXPECT_EQ(RmsAll(Steps(2)), 0.0);
    // Two sounds are held by now, yet the result is 1: it is not the number of sounds resumed.
    EXPECT_EQ(CSound::ResumeAll(), 1);
    EXPECT_GT(RmsAll(Steps(2)), 0.05);
    // The 100 ms beep still had four steps to go.
    Steps(3);
    // Two steps before the pause and five after it make seven, past the beep's six. The one-second
    // tone has used five of its sixty.
    EXPECT_FALSE(CSound::IsSlotActive(slot));
    EXPECT_TRUE(CSound::IsSlotActive(later));

    // One sound paused by id; the others go on.
    EXPECT_EQ(CSound::PauseSound(MakeSheetSoundId(0, 1)), 1);
    // The beep has ended, so holding the long tone leaves complete silence.
    EXPECT_EQ(RmsAll(Steps(2)), 0.0);
    EXPECT_EQ(CSound::ResumeSound(MakeSheetSoundId(0, 1)), 1);
    EXPECT_GT(RmsAll(Steps(2)), 0.05);
}

TEST_F(Sound, ThirtyTwoSlotsAndNoMore) {
    CreateManager();
    Register(0, SystemSheet());
    // Free slots are handed out from the lowest up, so the i-th start gets slot i.
    for (int32_t i = 0; i < CSound::SLOT_COUNT; ++i) ASSERT_EQ(CSound::Play(MakeSheetSoundId(0, 1), 0.01f), i);
    // A full table refuses the new sound and takes no slot from a playing one.
    EXPECT_EQ(CSound::Play(MakeSheetSoundId(0, 0), 1.0f), -1);
    EXPECT_EQ(CSound::Play3D(MakeSheetSoundId(0, 0), nullptr, nullptr, 1.0f), -1);
    Steps(1);
    for (int32_t i = 0; i < CSound::SLOT_COUNT; ++i) {
        EXPECT_TRUE(CSound::IsSlotActive(i));
        EXPECT_EQ(CSound::GetSlot(i)->m_status, CSound::STATUS_PLAYING);
    }
}

TEST_F(Sound, StopsTakeEffectAtTheNextUpdate) {
    CreateManager();
    Register(0, SystemSheet());
    const SoundId tone = MakeSheetSoundId(0, 1), loop = MakeSheetSoundId(0, 2);
    const int32_t a = CSound::Play(tone, 1.0f), b = CSound::Play(tone, 1.0f), c = CSound::Play(loop, 1.0f);
    Steps(1);
    // The result is the number of slots that play this id, here a and b.
    EXPECT_EQ(CSound::StopSound(tone), 2);
    // The stop is only noted so far; both slots stay active until updates have run.
    EXPECT_TRUE(CSound::IsSlotActive(a) && CSound::IsSlotActive(b));
    // Slots run from 0 to 31, so 40 stops nothing.
    EXPECT_EQ(CSound::StopSlot(40), 0);
    Steps(1);  // stops the two
    EXPECT_TRUE(CSound::IsSlotActive(c));
    Steps(1);  // finds them ended and frees them
    EXPECT_FALSE(CSound::IsSlotActive(a) || CSound::IsSlotActive(b));
    EXPECT_EQ(CSound::StopAll(), 1);
    Steps(2);
    EXPECT_FALSE(CSound::IsSlotActive(c));
    EXPECT_EQ(RmsAll(Steps(1)), 0.0);
}

TEST_F(Sound, RefusedIdsAndSheetsStartNothing) {
    CreateManager();
    Register(0, SystemSheet());
    // Bit 28 makes an id invalid, and -1 has that bit set too. Bit 15 lies between the cue index
    // and the sheet number.
    struct Case {
        SoundId id;
        bool plays;
    } cases[] = {
        {MakeSheetSoundId(0, 1), true},
        {MakeSheetSoundId(0, 1) | 0x10000000, false},  // bit 28
        {MakeSheetSoundId(0, 1) | 0x00008000, true},   // bit 15 is ignored
        {-1, false},
        {MakeSheetSoundId(7, 1), false},  // no such sheet
        {MakeSheetSoundId(0, 9), false},  // no such cue
    };
    // The sheet goes in from bit 16 and the cue index below it: 2 * 0x10000 + 5.
    EXPECT_EQ(MakeSheetSoundId(2, 5), 0x20005);
    for (const Case& c : cases) {
        EXPECT_EQ(CSound::Play(c.id, 1.0f), 0) << c.id;  // the slot chosen is returned either way
        // The returned slot does not tell whether a sound started, so a caller has to ask
        // IsSlotActive.
        EXPECT_EQ(CSound::IsSlotActive(0), c.plays) << c.id;
        CSound::StopAll();
        // Frees slot 0 again, since the next case expects to get it.
        Steps(2);
    }
    // A cue whose wave is missing from the bank starts and ends at once.
    Errors().clear();
    // Cue 5 names absent.wav, which the fixture does not write.
    CSound::Play(MakeSheetSoundId(0, 5), 1.0f);
    EXPECT_EQ(RmsAll(Steps(1)), 0.0);
    EXPECT_FALSE(CSound::IsSlotActive(0));
}

TEST_F(Sound, ACorruptCueSheetIsReportedAndPlaysNothing) {
    CreateManager();
    std::vector<uint8_t> corrupt = SystemSheet();
    // Keeps the first half of the bytes, so the sheet begins as usual but breaks off.
    corrupt.resize(corrupt.size() / 2);
    Errors().clear();
    Register(0, corrupt);
    // Must hold before front() is read, which is undefined on an empty list.
    ASSERT_FALSE(Errors().empty());
    EXPECT_NE(Errors().front().find("cue sheet refused"), std::string::npos) << Errors().front();
    // The sheet is listed, but without cues.
    EXPECT_EQ(CSound::GetCueCount(0), 0);
    EXPECT_EQ(CSound::FindCue(0, "001_sys_decision0"), -1);
    EXPECT_EQ(CSound::Play(MakeSheetSoundId(0, 0), 1.0f), 0);
    EXPECT_FALSE(CSound::IsSlotActive(0));
    EXPECT_EQ(RmsAll(Steps(3)), 0.0);
    // The refused sheet still takes up an entry under its id and has to be released like any
    // other.
    EXPECT_EQ(CSound::ReleaseSheet(0), 1);
}

TEST_F(Sound, CorruptGlobalSettingsAreReportedAndLeaveDefaults) {
    std::vector<uint8_t> acf = Acf();
    // Flips every bit of the first byte and leaves the rest as written.
    acf[0] ^= 0xFF;
    CSound::Create(acf.data(), uint32_t(acf.size()));
    ASSERT_TRUE(CSound::Exists());
    ASSERT_FALSE(Errors().empty());
    EXPECT_NE(Errors().front().find("global settings refused"), std::string::npos);
    // Intact settings would give 0.5 here; the refused ones leave the default 1.0.
    EXPECT_EQ(CSound::GetInitialCategoryVolume(3), 1.0f);
    // Sheets still play.
    Register(0, SystemSheet());
    CSound::Play(MakeSheetSoundId(0, 1), 1.0f);
    EXPECT_GT(RmsAll(Steps(2)), 0.05);
}

TEST_F(Sound, ReverbSettingsSelectTheNthReverbEffect) {
    CreateManager();
    uint8_t hall[32], room[32], parameters[32];
    // Encodes the expected blocks with the same writer that Acf uses, so they can be compared byte
    // by byte.
    tools::audio::WriteReverbParameters(HallReverb(), hall);
    tools::audio::WriteReverbParameters(RoomReverb(), room);
    // Buses 1 to 3 stay silent until a reverb is selected.
    for (int32_t bus = 1; bus <= 3; ++bus) EXPECT_EQ(audio::testing::GetBusVolume(bus), 0.0f);
    // The number counts reverb effects only. Acf lists a reverb, an effect of another kind and a
    // second reverb, so 1 means the third entry, the room.
    CSound::SetReverbSetting(1);
    ASSERT_TRUE(audio::testing::GetBusEffectParameters(1, audio::kEffectKindReverb, parameters));
    EXPECT_EQ(std::memcmp(parameters, room, 32), 0);
    for (int32_t bus = 1; bus <= 3; ++bus) EXPECT_EQ(audio::testing::GetBusVolume(bus), 1.0f);
    // A selection of -1 mutes buses 1 to 3 and leaves bus 0 at 1.0.
    CSound::SetReverbSetting(-1);
    for (int32_t bus = 1; bus <= 3; ++bus) EXPECT_EQ(audio::testing::GetBusVolume(bus), 0.0f);
    EXPECT_EQ(audio::testing::GetBusVolume(0), 1.0f);
    CSound::SetReverbSetting(5);  // not that many: nothing changes
    EXPECT_EQ(audio::testing::GetBusVolume(1), 0.0f);
    // Coming back from -1 turns the three buses up again and loads the hall's parameters over the
    // room's.
    CSound::SetReverbSetting(0);
    for (int32_t bus = 1; bus <= 3; ++bus) EXPECT_EQ(audio::testing::GetBusVolume(bus), 1.0f);
    ASSERT_TRUE(audio::testing::GetBusEffectParameters(1, audio::kEffectKindReverb, parameters));
    EXPECT_EQ(std::memcmp(parameters, hall, 32), 0);
}

// The level of what follows a 100 ms beep once it has ended.
double TailAfterBeep() {
    // Needs a free slot and the system sheet registered as sheet 0.
    const int32_t slot = CSound::Play(MakeSheetSoundId(0, 0), 1.0f);
    // Six steps are exactly the beep's 4800 frames, and their samples are dropped here, so the
    // level returned holds none of the beep itself.
    Steps(6);
    EXPECT_FALSE(CSound::IsSlotActive(slot));
    return RmsAll(Steps(6));
}

TEST_F(Sound, ASelectedReverbIsHeardAfterTheSoundEnds) {
    CreateManager();
    Register(0, SystemSheet());
    // With no reverb selected, nothing at all follows the beep.
    EXPECT_EQ(TailAfterBeep(), 0.0);
    CSound::SetReverbSetting(0);
    const double hall = TailAfterBeep();
    EXPECT_GT(hall, 0.001);
    // 600 steps are ten seconds of audio time, so the hall's tail does not count towards the
    // room's.
    Steps(600);  // the hall dies away
    CSound::SetReverbSetting(1);
    EXPECT_GT(TailAfterBeep(), 0.0);
    Steps(600);
    CSound::SetReverbSetting(-1);
    // With the reverb buses muted again, the tail is back to exact silence.
    EXPECT_EQ(TailAfterBeep(), 0.0);
}

}  // namespace
}  // namespace soundtest
