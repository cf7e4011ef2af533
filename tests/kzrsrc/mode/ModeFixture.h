#pragma once
// The modes' suites: the sample data on screen (scripts, pictures, pads) with
// a headless sound kit of two looping tones, music at 220 Hz on the music
// sheet and an effect at 880 Hz on the effect sheet, mixed through the
// loopback device, so that what the pause holds, resumes and stops is heard.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <thread>

#include "../flow/startup/StartupTestSupport.h"
#include "AudioWriter.h"
#include "Field.h"
#include "FieldManager.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "GameInit.h"
#include "NameHash.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "TAvs3D.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TAvsRun.h"
#include "TBattleSetting.h"
#include "TEquip.h"
#include "ToneListener.h"
#include "audio/AudioTesting.h"

namespace modetest {

namespace audio = platform::audio;

constexpr float kMusicHz = 220.0f;
constexpr float kEffectHz = 880.0f;

class ModeStage : public startuptest::OnScreen {
protected:
    static void SetUpTestSuite() { BuildSuiteFolder(); }
    static void TearDownTestSuite() { DropSuiteFolder(); }

    void SetUp() override {
        OnScreen::SetUp();
        if (HasFatalFailure()) return;
        // As in the game: the stage scripts load fields, placements and
        // actors through the script 3D host.
        InstallAvs3D();
        audio::testing::SetCapture(true);
        ASSERT_TRUE(tools::audio::WriteTone((m_dir.path() / "music.wav").string(),
                                            {kMusicHz, 0.4f, 48000, 1, 48000, tools::audio::WaveFormat::Wav}));
        ASSERT_TRUE(tools::audio::WriteTone((m_dir.path() / "effect.wav").string(),
                                            {kEffectHz, 0.4f, 48000, 1, 48000, tools::audio::WaveFormat::Wav}));
        audio::AcfDescription acf;
        acf.categories = {{0, "music", 1.0f}, {1, "effect", 1.0f}};
        const std::vector<uint8_t> acfBytes = tools::audio::WriteAcf(acf);
        CSound::Create(acfBytes.data(), uint32_t(acfBytes.size()));
        ASSERT_TRUE(CSound::Exists());
        // The music an earlier test left as the current one (or as the
        // field's) would be taken as still playing and not started again.
        PlayMusic(nullptr, 1.0f);
        Register(SHEET_MUSIC, "bgm_stage", "music.wav", 0);
        Register(SHEET_EFFECT, "se_stage", "effect.wav", 1);
        for (const char* name : {"$demopause", "$hud", "$pause_result", "$barrier_result_pause", "$megami",
                                 "$restart_or_giveup", "$loadingtips", "$nowloading"})
            VariableHandle(name).Set(0);
        // The first chapter's pair.
        const int32_t party[4] = {0, 2, -1, -1};
        for (int32_t i = 0; i < 4; ++i) VariableHandle(("$player" + std::to_string(i + 1)).c_str()).Set(party[i]);
        for (const char* package : {"hud", "loading_tips", "pause_menu", "gameover", "menu_help", "menu_window"})
            m_packages.push_back(package);
    }
    void TearDown() override {
        delete m_root;
        m_root = nullptr;
        TAvsRun::SetAvs3DMaker(nullptr);
        CSound::Destroy();
        audio::testing::SetCapture(false);
        OnScreen::TearDown();
    }

    // The sample data's own sheet of that name in place of the fixture's
    // tone under its id, read from the folder with its wave bank, as the
    // title's sheet loads leave it; so the game's own cues sound.
    void UseSampleSheet(int32_t sheetId, const char* name) {
        CSound::ReleaseSheet(sheetId);
        std::ifstream file(std::string("Sound/") + name + ".acb", std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << name;
        ASSERT_GE(CSound::RegisterSheet(sheetId, bytes.data(), uint32_t(bytes.size()),
                                        (m_dir.path() / "Sound" / name).string().c_str()),
                  0);
        ASSERT_GT(CSound::GetCueCount(sheetId), 0) << name;
    }

    void Register(int32_t sheetId, const char* cue, const char* wave, int32_t category) {
        audio::CueSheetDescription sheet;
        sheet.cues.push_back({0, cue, wave, true, -1, category});
        const std::vector<uint8_t> bytes = tools::audio::WriteCueSheet(sheet);
        ASSERT_GE(CSound::RegisterSheet(sheetId, bytes.data(), uint32_t(bytes.size()), m_dir.path().string().c_str()),
                  0);
    }

    // One frame: pad 0 presses these buttons (mapped and raw alike).
    void Step(uint32_t pressed = 0) {
        m_unmapped.m_pressed = m_unmapped.m_repeat = m_unmapped.m_held = pressed;
        Frame(pressed);
        audio::testing::TakeMixedSamples();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Frames until done holds; false after a great many frames. The loads
    // run on reader threads: each waiting frame leaves them a millisecond.
    static constexpr int32_t kWaitFrames = 20000;
    template <class Done>
    bool StepUntil(Done done) {
        for (int32_t frame = 0; !done(); ++frame) {
            if (frame == kWaitFrames) return false;
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The battle setting's layout and its pages, for the party choice.
    void NeedBattleSetting() {
        for (const char* package : {"battlesetting", "status", "skill_list", "shop_menu"}) m_packages.push_back(package);
    }
    // The party choice a mode makes before its stage: the battle setting
    // opens under the mode on the four heroines (before play, so the shop
    // is there); cancel on her equipment page leaves it. True once it has
    // closed and the mode has told the stage ("$story_chr_select" 1).
    bool ChooseParty(vor::Task* mode) {
        TBattleSetting* setting = nullptr;
        if (!StepUntil([&] {
                for (vor::Task* t = mode->GetFirstChild(); t != nullptr && setting == nullptr; t = t->GetNextSibling())
                    setting = dynamic_cast<TBattleSetting*>(t);
                return setting != nullptr;
            }))
            return false;
        EXPECT_EQ(VariableHandle("$battlesetting_mode").Get(), 0);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(VariableHandle(("$player" + std::to_string(i + 1)).c_str()).Get(), i * 2) << i;
        EXPECT_EQ(setting->GetMemberCount(), 4);
        EXPECT_EQ(VariableHandle("$story_chr_select").Get(), 2) << "the stage waits for the choice";
        if (!StepUntil([&] { return setting->GetEquip() != nullptr && setting->GetEquip()->IsBrowsing(); }))
            return false;
        EXPECT_FALSE(setting->IsCompact());
        Step(0x4);
        return StepUntil([&] {
            for (vor::Task* t = mode->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
                if (dynamic_cast<TBattleSetting*>(t) != nullptr) return false;
            return VariableHandle("$story_chr_select").Get() == 1;
        });
    }

    // After the party choice, once the stage plays: each heroine the choice
    // made (the four, in slot order) has one actor, which carries her slot's
    // record; the first is the player and on the pad (square starts her
    // first blow), the second follows her.
    void ExpectTheChosenPartyPlays() {
        static const char* const kHeroines[4] = {"HINATA", "KAEDE", "ENA", "MIYU"};
        ASSERT_TRUE(IsActorManagerAlive());
        TAcrManager* actors = GetActorManager();
        TActor* party[4] = {};
        for (int32_t slot = 0; slot < 4; ++slot) {
            SCOPED_TRACE(kHeroines[slot]);
            EXPECT_EQ(CGameControl::GetPartyCharaId(slot), slot * 2);
            party[slot] = actors->FindActor(CHash(kHeroines[slot]), 0);
            ASSERT_NE(party[slot], nullptr) << "the choice added her: she must be loaded";
            EXPECT_EQ(actors->FindActor(CHash(kHeroines[slot]), 1), nullptr) << "loaded once";
            TAcrEntity* entity = party[slot]->GetEntity();
            ASSERT_NE(entity, nullptr);
            ASSERT_NE(entity->GetState(), nullptr);
            EXPECT_EQ(entity->GetState()->GetPlayerStatus(), CGameControl::GetPartyStatus(slot));
        }
        EXPECT_EQ(CGameControl::GetPlayerActor(), party[0]);
        for (int32_t slot = 0; slot < 2; ++slot)
            EXPECT_TRUE(party[slot]->GetEntity()->IsShown()) << kHeroines[slot] << " display "
                                                           << party[slot]->GetEntity()->GetDisplayFlags();
        EXPECT_EQ(party[0]->GetEntity()->GetControlPhase(), CONTROL_PAD);
        EXPECT_EQ(party[1]->GetEntity()->GetControlPhase(), CONTROL_PLAYER_AI);
        const CHash blow("attack1");
        EXPECT_FALSE(party[0]->IsAction(blow));
        bool struck = false;
        for (int32_t frame = 0; frame < 120 && !struck; ++frame) {
            Step(frame < 2 ? kPadSquare : 0);
            struck = party[0]->IsAction(blow);
        }
        EXPECT_TRUE(struck) << "the pad's square never reached her";
    }
    static constexpr uint32_t kPadSquare = 0x1;

    // Once the stage plays: the sample field has loaded into the stage slot
    // (its look, its collision and its light), and the gameplay camera is the
    // view, on the first heroine.
    void ExpectTheSampleFieldUnderTheGameplayCamera() {
        TFieldManager* fields = TFieldManager::GetInstance();
        ASSERT_NE(fields, nullptr) << "no stage scene";
        const int32_t slot = int32_t(vor::CalcNameHash("stage"));
        TField* field = fields->GetField(slot);
        ASSERT_NE(field, nullptr) << "nothing in the stage slot: the party stands on nothing";
        EXPECT_STREQ(field->GetName(), "stage_field");
        EXPECT_EQ(field->GetStep(), TField::STEP_DONE);
        EXPECT_NE(field->GetTouchCluster(), nullptr) << "the ground to stand on";
        EXPECT_NE(fields->GetLight(slot), nullptr) << "its light";
        CGameCamera* camera = GetGameplayCamera();
        ASSERT_NE(camera, nullptr);
        EXPECT_TRUE(camera->IsActive()) << "the script never handed the view to the gameplay camera";
        EXPECT_NE(CGameControl::GetPlayerActor(), nullptr);
    }

    // How loud each tone is in the next four mixed frames of the sound kit.
    struct Heard {
        double music;
        double effect;
    };
    static double Tone(const std::vector<float>& samples, float hz) {
        // Goertzel over the first channel of the 5.1 frames.
        constexpr int32_t channels = 6;
        const double w = 2.0 * M_PI * hz / 48000.0, c = 2.0 * std::cos(w);
        double s1 = 0.0, s2 = 0.0;
        size_t n = 0;
        for (size_t i = 0; i + channels <= samples.size(); i += channels, ++n) {
            double mixed = 0.0;
            for (int32_t k = 0; k < channels; ++k) mixed += samples[i + size_t(k)];
            const double s0 = mixed + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        if (n == 0) return 0.0;
        return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / double(n);
    }
    // The next four mixed frames, after dropping what was mixed before.
    static std::vector<float> NextMixedFrames() {
        CSound::Update();
        audio::testing::TakeMixedSamples();
        std::vector<float> samples;
        for (int32_t i = 0; i < 4; ++i) {
            CSound::Update();
            const std::vector<float> more = audio::testing::TakeMixedSamples();
            samples.insert(samples.end(), more.begin(), more.end());
        }
        return samples;
    }
    Heard Listen() {
        const std::vector<float> samples = NextMixedFrames();
        return {Tone(samples, kMusicHz), Tone(samples, kEffectHz)};
    }
    static constexpr double kAudible = 0.01;
    // How loud each of these tones is in the next four mixed frames, the
    // channels summed.
    std::vector<double> Levels(std::initializer_list<float> tones) {
        const std::vector<float> samples = NextMixedFrames();
        const std::vector<float> mono = tools::audio::MixDown(samples.data(), samples.size() / 6, 6);
        std::vector<double> levels;
        for (float hz : tones) levels.push_back(tools::audio::ToneAmplitude(mono.data(), mono.size(), hz, 48000));
        return levels;
    }
};

}  // namespace modetest
