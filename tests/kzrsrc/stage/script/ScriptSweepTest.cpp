// Every event-script command that takes a number, walked from the command
// table: in chapter 1's first stage on the sample data, each numeric
// attribute of each command runs with hostile values (no number, infinities,
// 0, -1, the ends of the 32-bit range, 1e30, a tiny float and raw bit
// patterns a binary script may hold), one runner per value, for some frames.
// The stage keeps stepping, its clocks and the party's heroines stay finite
// numbers, and nothing the sanitizers watch goes wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Animation/ZodivAnimationTimeController.h"
#include "AvsScriptWriter.h"
#include "ChapterStage.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "FieldManager.h"
#include "GameWorld.h"
#include "ItemData.h"
#include "NameHash.h"
#include "PackageWriter.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "PlacementCtrl.h"
#include "PlacementState.h"
#include "ScriptFormat.h"
#include "StoryMode.h"
#include "TAvsRun.h"
#include "TActor.h"
#include "TestSupport.h"

namespace scriptsweep {

// The sweep's scripts are stored under the same type as the sample's, so that AddScripts can put
// both into one package.
constexpr int32_t kScriptType = CatContainer::TYPE_RAW_LAST;
// Three frames are 50 ms at normal speed, less than the 100 ms wait that closes each script. A
// script that got past its command is therefore normally still waiting when it is checked.
constexpr int32_t kFramesPerValue = 3;
// Added to a script's number to make the value it leaves in "$menu". Script 0 leaves 100000, which
// cannot be mistaken for the 0 set before each run.
constexpr size_t kPassedBase = 100000;

// Copies the bit pattern without converting the value, so a NaN or an infinity reaches the script
// as it is.
uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The hostile words for an attribute of this encoding: the values in their
// own encoding, then bit patterns a binary script may hold whatever the id.
std::vector<uint32_t> HostileWords(avs::AttributeEncoding encoding) {
    // A Float attribute gets 11 values and the 6 raw patterns, 17 words in all; a Short gets 10
    // and an Integer 11. Each word becomes a script of its own in each setting, so a value added
    // here lengthens the sweep for every attribute of that encoding.
    std::vector<uint32_t> words;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    switch (encoding) {
    case avs::AttributeEncoding::Float:
        // float(INT32_MAX) rounds up to 2147483648, one more than an int32_t can hold, and 1e-40f
        // is a denormal. Both are there for code that converts to an integer or divides by the
        // value.
        for (float f : {nan, -nan, inf, -inf, 0.0f, -1.0f, float(INT32_MIN), float(INT32_MAX), 1e30f, -1e30f, 1e-40f})
            words.push_back(Bits(f));
        break;
    case avs::AttributeEncoding::Short:
        // The value is narrowed to 16 bits and the upper half stays clear: -1 becomes 0x0000FFFF,
        // not 0xFFFFFFFF.
        for (int32_t v : {0, -1, INT16_MIN, INT16_MAX}) words.push_back(uint16_t(int16_t(v)));
        break;
    default:
        for (int32_t v : {0, -1, INT32_MIN, INT32_MAX, 1}) words.push_back(uint32_t(v));
        break;
    }
    // These go to all three encodings unchanged. The same word can be harmless in one and extreme
    // in another: 0x80000000 is INT32_MIN as an integer and minus zero as a float.
    for (uint32_t raw : {0x7FC00001u, 0xFF800001u, 0x00000001u, 0x7F7FFFFFu, 0x80000000u, 0xDEADBEEFu})
        words.push_back(raw);
    return words;
}

// Where a command is put so that its numbers reach what they drive in the
// stage: nodes before it, its parent, and attributes given with it. The
// sweep's attribute comes after these and wins over a base pair of its id.
struct Setting {
    // Appears in the failure trace, to tell apart the settings of one command.
    const char* what;
    // Builds the surroundings in a fresh script and returns the node of the swept command itself,
    // not its parent or a helper node, because the hostile word is added to whatever node comes
    // back. It runs once per word, so it must not keep anything between calls.
    std::function<int(avstools::ScriptWriter&, int root, int32_t kind)> place;
};

int Plain(avstools::ScriptWriter& w, int root, int32_t kind) { return w.AddNode(root, kind); }

// Gives the settings for one command kind. A kind without a case of its own is placed alone under
// the root, so a new command is swept without a change here, though its numbers may then have
// nothing to act on.
std::vector<Setting> SettingsOf(int32_t kind) {
    using W = avstools::ScriptWriter;
    // Not the stage's own slot: a negative switch removes the field of its key.
    const int32_t stage = int32_t(vor::CalcNameHash("sweep"));
    switch (kind) {
    case avs::KIND_P:
        return {{"a line", [](W& w, int root, int32_t k) {
                     const int node = w.AddNode(root, k);
                     w.AddMarker(node, "sweep");
                     return node;
                 }}};
    case avs::KIND_OPTION:
        // The option needs a select node as its parent. The option is returned, so the hostile
        // word lands on it and not on the select.
        return {{"in a choice", [](W& w, int root, int32_t k) {
                     const int node = w.AddNode(w.AddNode(root, avs::KIND_SELECT), k);
                     w.AddMarker(node, "sweep");
                     return node;
                 }}};
    case avs::KIND_CG:
        return {{"a group part", [](W& w, int root, int32_t k) {
                     const int node = w.AddNode(root, k);
                     w.AddInt(node, avs::ATTR_KEY, int32_t(vor::CalcNameHash("sweep")));
                     w.AddText(node, avs::ATTR_NAME, "");
                     return node;
                 }}};
    case avs::KIND_CGT:
        // The part is made first, under the same key as the command that moves it, so that the
        // command finds something to move.
        return {{"moving a part", [](W& w, int root, int32_t k) {
                     const int part = w.AddNode(root, avs::KIND_CG);
                     w.AddInt(part, avs::ATTR_KEY, int32_t(vor::CalcNameHash("sweep")));
                     w.AddText(part, avs::ATTR_NAME, "");
                     const int node = w.AddNode(root, k);
                     w.AddInt(node, avs::ATTR_KEY, int32_t(vor::CalcNameHash("sweep")));
                     w.AddFloat(node, avs::ATTR_TIME, 500.0f);
                     w.AddFloat(node, avs::ATTR_X, 10.0f);
                     w.AddShort(node, avs::ATTR_SOURCE_WIDTH, 4);
                     return node;
                 }}};
    case avs::KIND_FADE:
        return {{"to black", [](W& w, int root, int32_t k) {
                     const int node = w.AddNode(root, k);
                     w.AddFloat(node, avs::ATTR_TIME, 500.0f);
                     w.AddFloat(node, avs::ATTR_ALPHA, 1.0f);
                     return node;
                 }}};
    case avs::KIND_ACTOR:
        return {{"the heroine", [](W& w, int root, int32_t k) {
                     const int node = w.AddNode(root, k);
                     w.AddText(node, avs::ATTR_SUBNAME, "$player1");
                     return node;
                 }}};
    case avs::KIND_STAGE:
        // The hash is captured by value because the function is called after SettingsOf has
        // returned.
        return {{"a field slot switched", [stage](W& w, int root, int32_t k) {
                     const int node = w.AddNode(root, k);
                     w.AddInt(node, avs::ATTR_KEY, stage);
                     w.AddInt(node, avs::ATTR_SWITCH, 1);
                     return node;
                 }}};
    case avs::KIND_EVENT: {
        std::vector<Setting> settings;
        // An event's key or mode decides what its numbers drive, so each is a setting of its own.
        // With three keys and four modes, every numeric attribute of this command is swept seven
        // times.
        for (const char* key : {"timer", "wind", "stage"}) {
            settings.push_back({key, [key](W& w, int root, int32_t k) {
                                    const int node = w.AddNode(root, k);
                                    w.AddInt(node, avs::ATTR_KEY, int32_t(vor::CalcNameHash(key)));
                                    return node;
                                }});
        }
        for (const char* mode : {"evol", "achievement", "playerswap", "playerchange"}) {
            settings.push_back({mode, [mode](W& w, int root, int32_t k) {
                                    const int node = w.AddNode(root, k);
                                    w.AddText(node, avs::ATTR_MODE, mode);
                                    return node;
                                }});
        }
        return settings;
    }
    case avs::KIND_CAMERA:
        // The first setting leaves out any clip name. The second puts a load of "cam_stage" before
        // the camera command, since the clip "cam_intro" is looked for in it.
        return {{"the world camera's planes", Plain},
                {"a clip", [](W& w, int root, int32_t k) {
                     const int load = w.AddNode(root, avs::KIND_ACTOR);
                     w.AddText(load, avs::ATTR_NAME, "cam_stage");
                     w.AddText(load, avs::ATTR_FOLDER, "stage");
                     const int node = w.AddNode(root, k);
                     w.AddText(node, avs::ATTR_NAME, "cam_stage");
                     w.AddText(node, avs::ATTR_SUBNAME, "cam_intro");
                     return node;
                 }}};
    case avs::KIND_LIGHT:
        return {{"switching a field's light", [](W& w, int root, int32_t k) {
                     const int node = w.AddNode(root, k);
                     w.AddText(node, avs::ATTR_SUBNAME, "param_enable");
                     return node;
                 }}};
    case avs::KIND_EFFECT:
        return {{"an effect at a point", [](W& w, int root, int32_t k) {
                     const int node = w.AddNode(root, k);
                     w.AddText(node, avs::ATTR_NAME, "374_fence");
                     return node;
                 }}};
    case avs::KIND_SE:
        return {{"the stage's sound", [](W& w, int root, int32_t k) {
                     const int node = w.AddNode(root, k);
                     w.AddText(node, avs::ATTR_NAME, "se_stage");
                     return node;
                 }}};
    case avs::KIND_BGM:
        return {{"the stage's music", [](W& w, int root, int32_t k) {
                     const int node = w.AddNode(root, k);
                     w.AddText(node, avs::ATTR_NAME, "bgm_stage");
                     return node;
                 }}};
    case avs::KIND_SLOW:
        // The base time gives the slow motion a length while the command's other numbers are
        // swept. When the time itself is swept, the hostile word replaces it.
        return {{"half a second", [](W& w, int root, int32_t k) {
                     const int node = w.AddNode(root, k);
                     w.AddFloat(node, avs::ATTR_TIME, 500.0f);
                     return node;
                 }}};
    default:
        return {{"alone", Plain}};
    }
}

// One attribute of one command in one setting. The two vectors are filled together: scripts[n] is
// the name of the script whose number is numbers[n].
struct Sweep {
    int32_t kind;
    int32_t id;
    std::string setting;
    std::vector<std::string> scripts;  // one per hostile word
    std::vector<size_t> numbers;       // their numbers
};

class ScriptSweep : public stagescripttest::ChapterStage {
protected:
    void SetUp() override {
        ChapterStage::SetUp();
        // An ASSERT that fails inside a helper leaves only that helper, so the set-up has to look
        // for the failure itself before it goes on to the next step.
        if (HasFatalFailure()) return;
        StartPhysics();
        if (HasFatalFailure()) return;
        InstallAvs3D();
        SetUpNewStory();
        if (HasFatalFailure()) return;
        UseSampleSheet(SHEET_EFFECT, "GAME_SE");
    }
    void TearDown() override {
        // The task tree goes first, while the physics world its tasks use still exists;
        // StopPhysics then drops the game world before it stops the back end.
        StopStage();
        StopPhysics();
        // The time scale is global and a swept script may have changed it, so it is put back for
        // whatever test runs next.
        CGameControl::SetTimeScale(1.0f);
        ChapterStage::TearDown();
    }

    // Every command of the table with a numeric attribute, each such
    // attribute in each of the command's settings with every hostile word.
    static std::vector<Sweep> Sweeps(std::vector<std::pair<std::string, std::vector<uint8_t>>>* compiled) {
        // Each script is a block holding the setting's nodes, a set command that leaves the
        // script's number in "$menu", and a short wait. The finished bytes are appended to the
        // compiled list, and a script's place in that list is its number.
        std::vector<Sweep> sweeps;
        for (int32_t kind = 0; kind < avs::KIND_COUNT; ++kind) {
            for (int32_t id = 0; id < 64; ++id) {
                // The attributes of a command come as a bit mask, one bit per id, which is why the
                // ids run from 0 to 63.
                if (((avs::AttributesOf(kind) >> id) & 1) == 0) continue;
                const avs::AttributeEncoding encoding = avs::EncodingOf(id);
                // Attributes that are not numbers, such as names, are left out. HostileWords
                // therefore only reaches its default case for Integer.
                if (encoding != avs::AttributeEncoding::Integer && encoding != avs::AttributeEncoding::Float &&
                    encoding != avs::AttributeEncoding::Short)
                    continue;
                for (const Setting& setting : SettingsOf(kind)) {
                    Sweep sweep{kind, id, setting.what, {}, {}};
                    for (uint32_t word : HostileWords(encoding)) {
                        avstools::ScriptWriter writer;
                        const int root = writer.AddRoot(avs::KIND_BLOCK);
                        const int node = setting.place(writer, root, kind);
                        // The word is written as it stands, because HostileWords has already put
                        // it into the attribute's encoding.
                        writer.AddRaw(node, id, word);
                        // The script went past the command: "$menu" holds
                        // the script's number.
                        const int passed = writer.AddNode(root, avs::KIND_SET);
                        writer.AddText(passed, avs::ATTR_OPERAND, "$menu");
                        // The list has not grown yet, so its size is this script's number. The
                        // first script assigns 100000, is named "sweep_0" and, after the push, is
                        // recorded as size minus one, again 0. Moving the push above this line
                        // would put the two out of step.
                        writer.AddText(passed, avs::ATTR_ASSIGN, std::to_string(kPassedBase + compiled->size()));
                        // A command that lets the script go on: it waits a
                        // while and ends.
                        const int wait = writer.AddNode(root, avs::KIND_WAIT);
                        // Keeps the script alive for a moment after it has passed the command, so
                        // that what the command started runs under a live runner.
                        writer.AddFloat(wait, avs::ATTR_TIME, 100.0f);
                        std::vector<uint8_t> bytes;
                        std::string error;
                        EXPECT_TRUE(writer.Write(bytes, &error)) << error;
                        const std::string name = "sweep_" + std::to_string(compiled->size());
                        compiled->push_back({name, bytes});
                        sweep.scripts.push_back(name);
                        sweep.numbers.push_back(compiled->size() - 1);
                    }
                    sweeps.push_back(sweep);
                }
            }
        }
        return sweeps;
    }

    // The loaded script package with the sweep's scripts beside the
    // sample's; done before any runner holds a script of it.
    void AddScripts(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& scripts) {
        // The slot's content is replaced as a whole, so the sample's own scripts are copied into
        // the new package first; the stage still needs them to play.
        CCatAssetManager& packages = TAvsRun::GetScriptPackages();
        ASSERT_GT(packages.GetSlotCount(), 0);
        CCatAsset* slot = packages.GetAsset(0);
        zodivtools::PackageWriter package;
        package.addType(kScriptType);
        const int32_t first = CCatAssetManager::GetFirstIndex(slot, kScriptType);
        const int32_t count = CCatAssetManager::GetCount(slot, kScriptType);
        ASSERT_GT(count, 0);
        for (int32_t n = 0; n < count; ++n) {
            uint32_t size = 0;
            // The data is counted within the script type, but the entry name is looked up over the
            // whole slot. That is why the name needs the type's first index added and the data
            // does not.
            const uint8_t* data = CCatAssetManager::GetData(slot, n, kScriptType, &size);
            ASSERT_NE(data, nullptr);
            package.addFile(kScriptType, std::vector<uint8_t>(data, data + size),
                            CCatAssetManager::GetEntryName(slot, first + n)->m_name);
        }
        // The new scripts go behind the sample's, which keep their order and their positions
        // within the type.
        for (const auto& [name, bytes] : scripts) package.addFile(kScriptType, bytes, name.c_str());
        std::vector<uint8_t> bytes = package.write({});
        ASSERT_EQ(CatContainer::Open(bytes.data(), bytes.size(), SCRIPT_PACKAGE_PATH), Zodiv::PE_NOERR);
        ASSERT_EQ(CCatAssetManager::RegisterCat(slot, bytes.data(), SCRIPT_PACKAGE_PATH), Zodiv::PE_NOERR);
    }

    // Drops the sound samples that PlayFrame returns; the sweep has no use for them.
    void Play() { PlayFrame(); }
};

// Reads three floats, so the pointer must lead to at least a full vector.
bool Finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The scripts are compiled and registered before the stage starts. Each one is then run for a few
// frames in the same living stage, so the effects of earlier values are still there when later
// ones arrive.
TEST_F(ScriptSweep, EveryNumericAttributeOfEveryCommandTakesHostileValuesWhileTheStagePlays) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> scripts;
    const std::vector<Sweep> sweeps = Sweeps(&scripts);
    AddScripts(scripts);
    if (HasFatalFailure()) return;

    // Chapter 1's first stage, until its enemies have appeared.
    auto* mode = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
    mode->AddChild(new TStoryMode(1));
    bool ready = false;
    // The limit of 6000 frames, 100 seconds at 60 frames a second, turns a stage that never gets
    // ready into a failure below rather than an endless loop. In the first frames there may be no
    // placement yet.
    for (int32_t i = 0; i < 6000 && !ready; ++i) {
        TPlacementCtrl* placement = Placement();
        ready = placement != nullptr && placement->GetPlacementState().IsDone(DONE_ENEMY_APPEAR, 10);
        if (!ready) Play();
    }
    ASSERT_TRUE(ready);
    ASSERT_NE(CGameControl::GetPlayerActor(), nullptr);

    std::map<int32_t, int32_t> commands;  // kind: attribute settings walked
    std::map<int32_t, int32_t> passed;    // kind: scripts that went past it
    size_t values = 0;
    // The runners get a parent of their own, apart from the story mode's.
    auto* host = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
    for (const Sweep& sweep : sweeps) {
        commands[sweep.kind] += 1;
        for (size_t n = 0; n < sweep.scripts.size(); ++n) {
            const std::string& script = sweep.scripts[n];
            SCOPED_TRACE(testing::Message() << "kind " << sweep.kind << " attribute " << sweep.id << " ("
                                            << sweep.setting << "), " << script);
            // Cleared before every script, so that a number left by an earlier one cannot count as
            // a pass.
            VariableHandle("$menu").Set(0);
            TAvsRun* runner = nullptr;
            // The runner gets the address of this local pointer, which has to read null once the
            // runner has ended. The runner must therefore be gone before this pass of the loop is
            // over.
            host->AddChild(new TAvsRun("sweep", script.c_str(), &runner));
            for (int32_t frame = 0; frame < kFramesPerValue; ++frame) {
                Play();
                // The clocks the game runs on, and the heroine, are numbers still.
                EXPECT_TRUE(std::isfinite(Zodiv::PAnimation::PTimeController::GetGlobalTime()));
                EXPECT_TRUE(std::isfinite(CGameControl::GetTimeScale()));
                // Zero is allowed, as it only stops the clock. A negative scale would make the
                // frame's time step negative and run the animation clock backwards.
                EXPECT_GE(CGameControl::GetTimeScale(), 0.0f);
                EXPECT_TRUE(std::isfinite(vor::GetFrameTime()));
                // All four are asked for again in each frame, since a script may swap the party. A
                // place that is empty is passed over.
                for (TActor* heroine : {CGameControl::GetPlayerActor(), CGameControl::GetNextPlayerActor(),
                                        CGameControl::GetPrevPlayerActor(), CGameControl::GetOppositePlayerActor()}) {
                    if (heroine == nullptr) continue;
                    EXPECT_TRUE(Finite3(heroine->GetPosition()));
                    EXPECT_TRUE(Finite3(heroine->GetRotation()));
                    EXPECT_TRUE(Finite3(heroine->GetScale()));
                }
            }
            // Read before the runner is ended. Script 42 counts as passed only if "$menu" holds
            // 100042, so a script still held up by its command, or one that jumped away, is not
            // counted.
            if (size_t(VariableHandle("$menu").Get()) == kPassedBase + sweep.numbers[n]) passed[sweep.kind] += 1;
            // The pointer is already null if the script ended by itself. Otherwise the runner is
            // marked finished, and the next frame has to remove it.
            if (runner != nullptr) runner->SetState(vor::TASK_FINISHED);
            Play();
            EXPECT_EQ(runner, nullptr) << "a runner that did not end";
            ++values;
            // Stops at the first failure, because the stage is shared and a broken clock or
            // position would make every later script fail too. The trace then names the value that
            // did it.
            if (HasFailure()) break;
        }
        if (HasFailure()) break;
    }
    // The stage plays on: its placement is there and steps.
    for (int32_t frame = 0; frame < 30; ++frame) Play();
    EXPECT_NE(Placement(), nullptr);
    EXPECT_TRUE(std::isfinite(Zodiv::PAnimation::PTimeController::GetGlobalTime()));
    std::printf("[ sweep    ] %zu commands, %zu command settings, %zu scripts with hostile values\n", commands.size(),
                sweeps.size(), values);
    // Indexing passed adds a zero for a kind that let no script by, so the line is printed for
    // that kind as well.
    for (const auto& [kind, settings] : commands)
        std::printf("[ sweep    ] kind %d: %d attribute settings, %d scripts past it\n", kind, settings, passed[kind]);
    // Falls short if the loops broke off early, so a sweep that was cut off cannot look complete.
    EXPECT_EQ(values, scripts.size());
    // The settings reach the commands: every one but those that jump or
    // wait for a choice lets a script go past it.
    for (const auto& [kind, settings] : commands) {
        if (kind != avs::KIND_GOTO && kind != avs::KIND_OPTION) {
            // One script per kind is enough. A hostile time may hold a command for longer than its
            // three frames, so not every value can be expected to let the script by.
            EXPECT_GT(passed[kind], 0) << "kind " << kind;
        }
    }
}

}  // namespace scriptsweep
