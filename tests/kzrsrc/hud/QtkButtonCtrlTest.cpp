// Quick-time prompts: the prompt effect of the key's row with the game at a
// sixtieth of its speed, presses and stick gestures answered within the
// window, the outcome in "$qtk_result", the effects and sounds of each end,
// and normal speed again however the prompt goes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "../actor/effect/handles/ResidentEffects.h"
#include "AudioWriter.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "Pad.h"
#include "QtkButtonCtrl.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "audio/AudioKit.h"
#include "audio/AudioTesting.h"

namespace qtkprompttest {

namespace audio = platform::audio;

constexpr float kRealFrame = 1.0f / 60.0f;
const char* const kCues[] = {"QTK_slowmotion", "QTK_button2", "QTK_button3", "219_break_glass3"};

// The long emission keeps an effect from running out during a test, so when Emitting turns false
// the prompt has stopped it.
platform::effectkit::EffectDescription LastingEffect(const char* name) {
    platform::effectkit::EffectDescription effect;
    effect.name = name;
    platform::effectkit::NodeDescription node;
    node.emitFrames = 6000;
    node.particleFrames = 30;
    effect.nodes = {node};
    return effect;
}

// Each test gets resident effects, a sound system with the four cues, a zeroed pad in slot 0 and a
// fresh root. The engine, window and renderer are shared by the whole suite. Two tests also call
// TearDown and SetUp themselves to give each case a clean start.
class QtkPrompt : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
        s_window.m_window = renderingtest::OpenTestWindow("QtkPrompts", 64, 36);
        ASSERT_EQ(Zodiv::PRendering::PRenderInterface::GetInstance().initializeFromWindow(&s_window), Zodiv::PE_NOERR);
    }
    static void TearDownTestSuite() {
        Zodiv::PRendering::PRenderInterface::GetInstance().terminate();
        platform::win32::testing::ResetWindows();
        Zodiv::TerminateEngine();
    }

    void SetUp() override {
        std::vector<platform::effectkit::EffectDescription> effects;
        for (const char* name : {"2d_ui_touch", "2d_ui_touch_ok", "2d_ui_arrow", "2d_ui_arrow_ok", "2d_ui_p_in",
                                 "2d_ui_p_in_ok", "2d_ui_p_out", "2d_ui_p_out_ok"})
            effects.push_back(LastingEffect(name));
        // An ASSERT inside a helper returns from that helper only; this wrapper carries the
        // failure up, so that SetUp stops as well.
        ASSERT_NO_FATAL_FAILURE(handlestest::PublishResidentEffects(m_dir.path(), effects));
        ASSERT_NO_FATAL_FAILURE(handlestest::LoadResidentEffects());

        audio::testing::SetHeadless(true);
        InitCriAtomAllocator();
        ResetSeRequests();
        ASSERT_TRUE(tools::audio::WriteTone((m_dir.path() / "tone.wav").string(),
                                            {440.0f, 0.5f, 48000, 1, 48000, tools::audio::WaveFormat::Wav}));
        zodivtools::FnameWriter table;
        for (int32_t id = 0; id < 12; ++id) {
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
        int32_t index = 0;
        // Cues are numbered in the order of kCues and all play the same tone. Tests tell them
        // apart by sound id and not by what is heard.
        for (const char* cue : kCues) sheet.cues.push_back({index++, cue, "tone.wav", true, -1, 0});
        const std::vector<uint8_t> bytes = tools::audio::WriteCueSheet(sheet);
        CSound::RegisterSheet(SHEET_EFFECT, bytes.data(), uint32_t(bytes.size()), m_dir.path().string().c_str());

        // The pad states are members, so they keep a case's sticks and edges when SetUp runs again
        // within one test; clearing them keeps one case from steering the next.
        std::memset(&m_game, 0, sizeof m_game);
        std::memset(&m_unmapped, 0, sizeof m_unmapped);
        std::memset(&m_system, 0, sizeof m_system);
        vor::RegisterPadSlot(0, &m_game, &m_unmapped, &m_system);
        // A value that no end of a prompt writes: a later 0 shows that the prompt itself reset the
        // variable when it started.
        m_result.Set(-1);
        CGameControl::SetTimeScale(1.0f);
        CGameControl::SetQtkActive(false);
    }
    void TearDown() override {
        // The root goes first, because a prompt still running under it stops its effect and sound
        // as it is destroyed and needs both managers for that. The pointer is not reset, so a test
        // that calls SetUp again must also make a new root.
        delete m_root;
        // The slot points at members of this fixture and must let go of them before the fixture is
        // destroyed.
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        ResetSeRequests();
        CSound::Destroy();
        CBisManager::Destroy();
        FnameTable::Free();
        m_result.Set(0);
        CGameControl::SetTimeScale(1.0f);
        CGameControl::SetQtkActive(false);
    }

    // Looks the key up in the prompt's built-in rows; the overload below supplies rows of its own
    // instead.
    TQtkButtonCtrl* Start(const char* key) {
        return static_cast<TQtkButtonCtrl*>(m_root->AddChild(new TQtkButtonCtrl(vor::CalcNameHash(key))));
    }
    TQtkButtonCtrl* Start(const char* key, const std::vector<TouchPromptRow>& rows) {
        return static_cast<TQtkButtonCtrl*>(
            m_root->AddChild(new TQtkButtonCtrl(vor::CalcNameHash(key), rows.data(), int32_t(rows.size()))));
    }
    // The prompt is the root's only child and leaves the tree when it ends, so an empty root means
    // that it is over.
    bool Alive() const { return m_root->GetFirstChild() != nullptr; }

    // One frame as the game runs it: the step scaled by the game's time
    // scale, then the frame's sound requests.
    void Frame() {
        // The time scale is read before the tree runs, so a change made by the prompt takes effect
        // from the next frame. At a sixtieth of the speed a step is 1/3600 s of game time.
        m_root->RunRoot(kRealFrame * CGameControl::GetTimeScale());
        UpdateGameSound();
        CSound::Update();
        // Edges last one frame.
        m_unmapped.m_pressed = m_unmapped.m_released = 0;
    }
    // A stopped sound leaves its slot in the mixer's next steps.
    static void Settle() {
        for (int32_t i = 0; i < 3; ++i) CSound::Update();
    }
    // Sets the edge for the next Frame only, which clears it again after the tree has run.
    void Release(uint32_t mask) { m_unmapped.m_released = mask; }
    void Press(uint32_t mask) { m_unmapped.m_pressed = mask; }
    // A cue can sit in any of the mixer's slots, so all of them are searched. After a stop, call
    // Settle first, or the slot may still report the cue.
    static bool Sounding(const char* cue) {
        const SoundId id = MakeSoundId(SHEET_EFFECT, cue);
        for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot)
            if (CSound::SlotPlays(slot, id)) return true;
        return false;
    }
    // Null when the instance is gone or has no description. The text belongs to the description,
    // so use it at once.
    static const char* EffectName(int64_t id) {
        const CBisInstance* instance = CBisManager::GetInstance()->FindInstance(id);
        return instance != nullptr && instance->m_kit.description != nullptr ? instance->m_kit.description->name.c_str()
                                                                             : nullptr;
    }
    // A negative stop age marks an instance that has not been stopped. One that was stopped but
    // still exists therefore counts as not emitting.
    static bool Emitting(int64_t id) {
        const CBisInstance* instance = CBisManager::GetInstance()->FindInstance(id);
        return instance != nullptr && instance->m_kit.stopAge < 0.0f;
    }

    static inline Zodiv::PRendering::PRenderWindowDescription s_window;
    testsupport::TempDir m_dir;
    // This initialiser serves only the first SetUp; case loops assign a new root after each
    // restart.
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    vor::PadState m_game{}, m_unmapped{}, m_system{};
    VariableHandle m_result{"$qtk_result"};
};

// For a button row the input mode holds the button mask and the bits hold the number of presses
// needed. Fields not set here stay zero, and the identity matrix leaves the sprite unturned.
TouchPromptRow ButtonRow(const char* key, int32_t mask, int32_t presses) {
    TouchPromptRow row{};
    row.m_nameHash = vor::CalcNameHash(key);
    row.m_inputMode = mask;
    row.m_bits = presses;
    row.m_sprite = "2d_ui_touch";
    row.m_completedSprite = "2d_ui_touch_ok";
    for (int32_t i = 0; i < 4; ++i) row.m_matrix[i][i] = 1.0f;
    return row;
}

TEST_F(QtkPrompt, AKeyInNoRowSucceedsInTheFirstFrameWithNoEffectAndNoSound) {
    TQtkButtonCtrl* prompt = Start("swirl");
    // An index equal to the number of built-in rows means that no row matched.
    EXPECT_EQ(prompt->GetRowIndex(), TOUCH_PROMPTS);
    EXPECT_EQ(prompt->GetPromptEffect(), 0);
    EXPECT_EQ(m_result.Get(), 0);
    // The slow motion is set when the prompt is added, before its first frame, even though no row
    // matched.
    EXPECT_FLOAT_EQ(CGameControl::GetTimeScale(), 0.016666668f);
    EXPECT_TRUE(CGameControl::IsQtkActive());
    Frame();
    EXPECT_EQ(m_result.Get(), 1);
    EXPECT_FALSE(Alive());
    EXPECT_EQ(CBisManager::GetInstance()->GetInstanceCount(), 0);
    // Lets stopped sounds leave their slots, so that the silence checked next is not disturbed by
    // leftovers.
    Settle();
    for (const char* cue : kCues) EXPECT_FALSE(Sounding(cue)) << cue;
    EXPECT_FLOAT_EQ(CGameControl::GetTimeScale(), 1.0f);
    EXPECT_FALSE(CGameControl::IsQtkActive());
}

TEST_F(QtkPrompt, ARowStartsItsPromptEffectAndSlowsTheGame) {
    TQtkButtonCtrl* prompt = Start("down");
    EXPECT_EQ(prompt->GetRowIndex(), 4);
    EXPECT_STREQ(EffectName(prompt->GetPromptEffect()), "2d_ui_arrow");
    // The row's matrix turns the sprite half round.
    const CBisInstance* instance = CBisManager::GetInstance()->FindInstance(prompt->GetPromptEffect());
    ASSERT_NE(instance, nullptr);
    // Elements 0 and 5 are the x and y terms of the diagonal. Both at -1 is a half turn about z,
    // since the cosine of 180 degrees is -1.
    EXPECT_NEAR(instance->m_matrix[0], -1.0f, 1e-6f);
    EXPECT_NEAR(instance->m_matrix[5], -1.0f, 1e-6f);
    Frame();
    EXPECT_TRUE(Alive());
    EXPECT_EQ(m_result.Get(), 0);
    EXPECT_TRUE(Sounding("QTK_slowmotion"));
    EXPECT_FLOAT_EQ(CGameControl::GetTimeScale(), 0.016666668f);
    EXPECT_TRUE(CGameControl::IsQtkActive());
}

// The window is 0.05 s of game time: 180 frames at a sixtieth of the speed,
// three seconds at 60 frames per second; presses do not lengthen it.
TEST_F(QtkPrompt, AButtonRowCountsPressesWithinTheWindow) {
    struct Case {
        const char* name;
        std::vector<int32_t> pressFrames;  // frames (from 1) with a release of the mask
        bool viaAnyButton;                 // press bit 0x100 instead
        int32_t result;
        int32_t endFrame;
    };
    // The release at frame 185 in the third case lies beyond the window: the prompt has ended by
    // about frame 180 and the loop with it, so two presses are all that count.
    const Case cases[] = {
        {"three releases", {1, 5, 9}, false, 1, 9},
        {"three presses of the shared button", {2, 3, 4}, true, 1, 4},
        {"two then one late", {1, 2, 185}, false, 2, 180},
        {"two only", {10, 20}, false, 2, 180},
    };
    const uint32_t kMask = 0x400;
    const std::vector<TouchPromptRow> rows = {ButtonRow("triple", int32_t(kMask), 3)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so each case first undoes that or the case
        // before it; the last case is undone by the framework's own TearDown.
        TearDown();
        SetUp();
        m_root = new testsupport::EventRecorder;
        TQtkButtonCtrl* prompt = Start("triple", rows);
        // The id is taken now because the prompt is destroyed when it ends, and the checks after
        // the loop still need it.
        const int64_t promptEffect = prompt->GetPromptEffect();
        ASSERT_NE(promptEffect, 0);
        // This frame is not counted, so frame 1 in pressFrames is the one after it.
        Frame();  // Init
        int32_t end = -1;
        // The limit of 200 lies beyond the 180 frames of the window; a prompt that does not end
        // leaves end at -1 and fails the comparison below.
        for (int32_t frame = 1; frame <= 200 && end < 0; ++frame) {
            for (int32_t at : c.pressFrames)
                if (at == frame) c.viaAnyButton ? Press(0x100) : Release(kMask);
            Frame();
            if (!Alive()) end = frame;
        }
        // The window's float steps may leave a crumb for one more frame.
        if (c.result == 1)
            EXPECT_EQ(end, c.endFrame);
        else
            EXPECT_NEAR(end, c.endFrame, 1);
        EXPECT_EQ(m_result.Get(), c.result);
        Settle();
        EXPECT_FALSE(Emitting(promptEffect));
        EXPECT_FALSE(Sounding("QTK_slowmotion"));
        if (c.result == 1) {
            EXPECT_TRUE(Sounding("QTK_button2"));
            EXPECT_TRUE(Sounding("QTK_button3"));
            EXPECT_FALSE(Sounding("219_break_glass3"));
            // The completed effect is the next instance made after the prompt effect, so its id is
            // one higher. After a miss no instance has that id.
            EXPECT_STREQ(EffectName(promptEffect + 1), "2d_ui_touch_ok");
        } else {
            EXPECT_FALSE(Sounding("QTK_button3"));
            EXPECT_TRUE(Sounding("219_break_glass3"));
            EXPECT_EQ(EffectName(promptEffect + 1), nullptr);
        }
        EXPECT_FLOAT_EQ(CGameControl::GetTimeScale(), 1.0f);
        EXPECT_FALSE(CGameControl::IsQtkActive());
    }
}

TEST_F(QtkPrompt, GesturesNeedEveryFlaggedStickAtOnce) {
    struct Case {
        const char* key;
        float lx, ly, rx;
        bool success;
    };
    // The limits are inclusive: 0.5 passes and 0.49 does not. A pinch in needs the left stick
    // pushed right and the right stick pushed left in the same frame, a pinch out the reverse.
    const Case cases[] = {
        // Flags 5: up (ly at most -0.5) and right (lx at least 0.5).
        {"rightup", 0.5f, -0.5f, 0.0f, true},
        {"rightup", 1.0f, -1.0f, 0.0f, true},
        {"rightup", 0.5f, 0.0f, 0.0f, false},
        {"rightup", 0.0f, -0.5f, 0.0f, false},
        {"rightup", 0.49f, -0.9f, 0.0f, false},
        {"rightup", -0.5f, -0.5f, 0.0f, false},
        {"leftdown", -0.5f, 0.5f, 0.0f, true},
        {"leftdown", -0.5f, -0.5f, 0.0f, false},
        {"pinchin", 0.5f, 0.0f, -0.5f, true},
        {"pinchin", 0.5f, 0.0f, 0.0f, false},
        {"pinchout", -0.5f, 0.0f, 0.5f, true},
        {"pinchout", 0.5f, 0.0f, -0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.lx << " " << c.ly << " " << c.rx);
        TearDown();
        SetUp();
        m_root = new testsupport::EventRecorder;
        TQtkButtonCtrl* prompt = Start(c.key);
        ASSERT_NE(prompt->GetPromptEffect(), 0);
        Frame();  // Init
        // Stick positions stay until changed, unlike the edges that Frame clears, so the gesture
        // is held through all three frames.
        m_unmapped.m_leftStickX = c.lx;
        m_unmapped.m_leftStickY = c.ly;
        m_unmapped.m_rightStickX = c.rx;
        for (int32_t frame = 0; frame < 3; ++frame) Frame();
        // Three frames are far short of the window, so a wrong gesture leaves the result at 0,
        // still undecided, and not at 2.
        EXPECT_EQ(m_result.Get(), c.success ? 1 : 0);
        EXPECT_EQ(Alive(), !c.success);
        EXPECT_EQ(Sounding("QTK_button2"), c.success);
    }
}

TEST_F(QtkPrompt, DeletedEarlyItRestoresNormalSpeedAndTakesItsPromptAway) {
    TQtkButtonCtrl* prompt = Start("touch");
    const int64_t promptEffect = prompt->GetPromptEffect();
    ASSERT_NE(promptEffect, 0);
    // Five frames get the prompt under way with its sound playing, well before its window could
    // close.
    for (int32_t frame = 0; frame < 5; ++frame) Frame();
    ASSERT_TRUE(Alive());
    EXPECT_FLOAT_EQ(CGameControl::GetTimeScale(), 0.016666668f);
    EXPECT_TRUE(Sounding("QTK_slowmotion"));
    // Its parent ends.
    delete m_root;
    // The test goes on without the old root, and TearDown needs a valid one to delete.
    m_root = new testsupport::EventRecorder;
    Settle();
    EXPECT_FLOAT_EQ(CGameControl::GetTimeScale(), 1.0f);
    EXPECT_FALSE(CGameControl::IsQtkActive());
    EXPECT_FALSE(Emitting(promptEffect));
    EXPECT_FALSE(Sounding("QTK_slowmotion"));
    // Neither 1 nor 2: a prompt removed from outside reports no outcome.
    EXPECT_EQ(m_result.Get(), 0);
}

}  // namespace qtkprompttest
