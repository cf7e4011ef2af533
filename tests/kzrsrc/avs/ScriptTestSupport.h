/*
 * Runs compiled scripts against listeners that turn calls into text, so a test can compare what
 * happened with a plain list of strings. ScriptRun compiles the source, attaches the listeners,
 * resets the engine and loads the bytes; the test then calls Update and takes the log. The text,
 * picture, sound and scene recorders write to one shared CallLog, which keeps the order of calls
 * across hosts, while trace reports and variable accesses have lists of their own. In the other
 * direction, the busy flags a test sets are what IsBusy answers to the engine. The helpers at the
 * end work on the program's variable table instead of the fake one.
 */
#pragma once
// Listeners that record every call as a line of text, with busy flags a test
// sets, and helpers that compile a script from its text form and run it.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "AvsScriptCompiler.h"
#include "NameHash.h"
#include "ScriptEngine.h"
#include "ScriptVariables.h"

namespace avstest {

using Calls = std::vector<std::string>;

// The attribute has the compiler check the arguments against the format string, which is parameter
// 1, with its values from parameter 2 on. It sits on a separate declaration because GCC doesn't
// take it there on a definition.
inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
    // vsnprintf cuts at 511 characters plus the terminator, so a longer call is compared by its
    // shortened text.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// Keeps a null pointer away from %s and makes it readable in the log. Empty text stays empty, so
// LoadAsset() and LoadAsset(null) tell the two apart.
inline const char* Str(const char* text) {
    return text ? text : "null";
}

// The calls of all listeners, in one log.
struct CallLog {
    Calls m_calls;
    void Add(std::string call) { m_calls.push_back(std::move(call)); }
};

class TextRecorder : public avs::avsTextListener {
public:
    explicit TextRecorder(CallLog& log) : m_log(log) {}
    bool m_busy = false;
    // One entry per AddOption, in the order offered. Take doesn't empty it, so a second showing of
    // a Select appends. Offsets are left out of the log, where they would tie expected texts to
    // the script's byte layout.
    std::vector<int32_t> m_optionOffsets;

    void ShowText(const char* text, float timeMs, int32_t speaker) override {
        m_log.Add(Format("ShowText(%s,%g,%d)", Str(text), timeMs, speaker));
    }
    void LineBreak() override { m_log.Add("LineBreak()"); }
    void AddOption(const char* caption, int32_t offset) override {
        m_optionOffsets.push_back(offset);
        m_log.Add(Format("AddOption(%s)", Str(caption)));
    }
    void BeginParagraph() override { m_log.Add("BeginParagraph()"); }
    void WaitClick() override { m_log.Add("WaitClick()"); }
    void SetWindow(float x, float y) override { m_log.Add(Format("SetWindow(%g,%g)", x, y)); }
    bool IsBusy() override { return m_busy; }

private:
    CallLog& m_log;
};

class ImageRecorder : public avs::avsImageListener {
public:
    explicit ImageRecorder(CallLog& log) : m_log(log) {}
    bool m_busy = false;
    bool m_busyAfterCall = false;  // becomes busy as soon as it is given work

    void LoadAsset(const char* name) override { Add(Format("LoadAsset(%s)", Str(name))); }
    void ReleaseAsset(const char* name) override { Add(Format("ReleaseAsset(%s)", Str(name))); }
    // This call carries no mask, so the fourteen fields are printed, defaults included: 0x3FFF has
    // the low fourteen bits set.
    void ShowPicture(int32_t key, const char* name, const CgParams& p, int32_t parent) override {
        Add(Format("ShowPicture(%d,%s,%s,%d)", key, Str(name), Params(p, 0x3FFF).c_str(), parent));
    }
    // Prints the fields the mask names and then the mask itself. A mask of 0x1 with x at 5 gives
    // {x5} and 0x1.
    void Transition(int32_t key, float time, const CgParams& p, uint32_t mask, int32_t curve, float loop,
                    const char* actor) override {
        Add(Format("Transition(%d,%g,%s,0x%X,%d,%g,%s)", key, time, Params(p, mask).c_str(), mask, curve, loop,
                   Str(actor)));
    }
    void FadeScreen(float time, float alpha, float r, float g, float b) override {
        Add(Format("FadeScreen(%g,%g,%g,%g,%g)", time, alpha, r, g, b));
    }
    void SetHold(bool hold) override { Add(Format("SetHold(%d)", hold)); }
    bool IsBusy() override { return m_busy; }

    // The fields of a picture block that the mask names.
    static std::string Params(const CgParams& p, uint32_t mask) {
        // The string starts with the brace, so a size above 1 means a field is already there and a
        // space is due, as in {x5 y1}. The order of the put calls fixes the order in the text,
        // which expected strings rely on.
        std::string s = "{";
        auto put = [&](uint32_t bit, const std::string& field) {
            if (mask & bit) s += (s.size() > 1 ? " " : "") + field;
        };
        put(CG_MASK_X, Format("x%g", p.m_x));
        put(CG_MASK_Y, Format("y%g", p.m_y));
        put(CG_MASK_SCALE_X, Format("sx%g", p.m_scaleX));
        put(CG_MASK_SCALE_Y, Format("sy%g", p.m_scaleY));
        put(CG_MASK_RED, Format("r%g", p.m_red));
        put(CG_MASK_GREEN, Format("g%g", p.m_green));
        put(CG_MASK_BLUE, Format("b%g", p.m_blue));
        put(CG_MASK_ALPHA, Format("a%g", p.m_alpha));
        put(CG_MASK_SOURCE_X, Format("u%d", p.m_sourceX));
        put(CG_MASK_SOURCE_Y, Format("v%d", p.m_sourceY));
        put(CG_MASK_SOURCE_WIDTH, Format("w%d", p.m_sourceWidth));
        put(CG_MASK_SOURCE_HEIGHT, Format("h%d", p.m_sourceHeight));
        put(CG_MASK_ROTATION, Format("rot%g", p.m_rotation));
        put(CG_MASK_ORDER, Format("o%d", p.m_order));
        return s + "}";
    }

private:
    void Add(std::string call) {
        // Logged before the flag goes up, so the call that makes the host busy is in the log too.
        // The flag then stays up until the test clears it.
        m_log.Add(std::move(call));
        if (m_busyAfterCall) m_busy = true;
    }
    CallLog& m_log;
};

// Has no m_busyAfterCall: a test raises m_busy itself to play the part of a voice or movie still
// running.
class SoundRecorder : public avs::avsSoundListener {
public:
    explicit SoundRecorder(CallLog& log) : m_log(log) {}
    bool m_busy = false;

    void StartVoice(const char* name, int32_t speaker) override {
        m_log.Add(Format("StartVoice(%s,%d)", Str(name), speaker));
    }
    void StartSe(int32_t key, const char* name, float volume, float value) override {
        m_log.Add(Format("StartSe(%d,%s,%g,%g)", key, Str(name), volume, value));
    }
    void StartMusic(const char* name, const char* mode, float volume, float time) override {
        m_log.Add(Format("StartMusic(%s,%s,%g,%g)", Str(name), Str(mode), volume, time));
    }
    void StartStream(const char* name, float volume, int32_t kind) override {
        m_log.Add(Format("StartStream(%s,%g,%d)", Str(name), volume, kind));
    }
    void StartMovie(const char* name) override { m_log.Add(Format("StartMovie(%s)", Str(name))); }
    bool IsBusy() override { return m_busy; }

private:
    CallLog& m_log;
};

// Calls reach the log in two ways. Those that go through Add can make the host busy; HoldDrawing,
// SetSlow, PlayEffect and WaitCameraFrame write to the log directly and leave m_busy as it is.
class SceneRecorder : public avs::avs3DListener {
public:
    explicit SceneRecorder(CallLog& log) : m_log(log) {}
    bool m_busy = false;
    bool m_busyAfterCall = false;  // becomes busy as soon as it is given work

    void ActorAsset(const char* actor, const char* operation, const char* asset, const char* folder) override {
        Add(Format("ActorAsset(%s,%s,%s,%s)", Str(actor), Str(operation), Str(asset), Str(folder)));
    }
    void ActorSet(const char* actor, const char* action, float x, float y, float z, float yaw, float scale,
                  uint32_t mask, int32_t flag, const char* mode) override {
        Add(Format("ActorSet(%s,%s,%g,%g,%g,%g,%g,0x%X,%d,%s)", Str(actor), Str(action), x, y, z, yaw, scale, mask,
                   flag, Str(mode)));
    }
    void ActorConnect(const char* actor, const char* target, const char* bone) override {
        Add(Format("ActorConnect(%s,%s,%s)", Str(actor), Str(target), Str(bone)));
    }
    void StageLoad(int32_t key, const char* stage, const char* light, bool on) override {
        Add(Format("StageLoad(%d,%s,%s,%d)", key, Str(stage), Str(light), on));
    }
    void Event(int32_t key, const char* name, const char* mode, int32_t value, float x, float y, float z) override {
        Add(Format("Event(%d,%s,%s,%d,%g,%g,%g)", key, Str(name), Str(mode), value, x, y, z));
    }
    void StageShowAll(bool on) override { Add(Format("StageShowAll(%d)", on)); }
    void StageSwitch(int32_t key, bool on) override { Add(Format("StageSwitch(%d,%d)", key, on)); }
    void StageClearAll() override { Add("StageClearAll()"); }
    void StageRemove(int32_t key) override { Add(Format("StageRemove(%d)", key)); }
    void HoldDrawing(bool hold) override { m_log.Add(Format("HoldDrawing(%d)", hold)); }
    void PlayCamera(const char* name, const char* clip, float a, float b, float c, bool loop, int32_t start,
                    const char* mode, float x, float y, float z, float yaw) override {
        Add(Format("PlayCamera(%s,%s,%g,%g,%g,%d,%d,%s,%g,%g,%g,%g)", Str(name), Str(clip), a, b, c, loop, start,
                   Str(mode), x, y, z, yaw));
    }
    void PlayLight(int32_t key, const char* name, const char* parameter) override {
        Add(Format("PlayLight(%d,%s,%s)", key, Str(name), Str(parameter)));
    }
    // Nine significant digits tell neighbouring floats apart. The default scale prints as
    // 0.0166666675, where %g would shorten it to 0.0166667.
    void SetSlow(float time, float scale) override { m_log.Add(Format("SetSlow(%g,%.9g)", time, scale)); }
    void PlayEffect(const char* name, const char* actor, const char* bone, float x, float y, float z) override {
        m_log.Add(Format("PlayEffect(%s,%s,%s,%g,%g,%g)", Str(name), Str(actor), Str(bone), x, y, z));
    }
    void WaitCameraFrame(int32_t frame, int32_t value) override {
        m_log.Add(Format("WaitCameraFrame(%d,%d)", frame, value));
    }
    bool IsBusy() override { return m_busy; }

private:
    void Add(std::string call) {
        m_log.Add(std::move(call));
        if (m_busyAfterCall) m_busy = true;
    }
    CallLog& m_log;
};

class TraceRecorder : public avs::TraceListener {
public:
    // Separate from the shared log, so Take leaves it alone. It holds the reports of the whole
    // run, and their order relative to listener calls isn't recorded.
    Calls m_reports;

    void BadChild(int32_t parentKind, int32_t childKind, int32_t offset) override {
        m_reports.push_back(Format("BadChild(%d,%d,%d)", parentKind, childKind, offset));
    }
    void UnrecognisedAttribute(int32_t kind, int32_t id) override {
        m_reports.push_back(Format("Unrecognised(%d,%d)", kind, id));
    }
    void MissingAttribute(int32_t kind, int32_t id) override {
        m_reports.push_back(Format("Missing(%d,%d)", kind, id));
    }
    void StrayText(const char* state) override { m_reports.push_back(Format("StrayText(%s)", state)); }
};

// Every listener of an engine, recording into one log.
class Recorder {
public:
    // Declared first, so it is constructed before the four recorders that hold a reference to it.
    // A copied Recorder would go on writing to the log of the original.
    CallLog m_log;
    TextRecorder m_text{m_log};
    ImageRecorder m_image{m_log};
    SoundRecorder m_sound{m_log};
    SceneRecorder m_scene{m_log};
    TraceRecorder m_trace;

    // Hands out pointers to members, so the Recorder must stay in place while the engine uses
    // them. The variable listener isn't among them and is set separately.
    void Attach(avs::ScriptEngine& engine) {
        engine.SetTextListener(&m_text);
        engine.SetImageListener(&m_image);
        engine.SetSoundListener(&m_sound);
        engine.Set3DListener(&m_scene);
        engine.SetTraceListener(&m_trace);
    }
    // The calls since the last take.
    Calls Take() {
        Calls calls;
        calls.swap(m_log.m_calls);
        return calls;
    }
};

// A variable listener over a map, recording reads and writes.
class FakeVariables : public avs::VariableListener {
public:
    std::map<std::string, int32_t> m_values;
    std::map<uint32_t, int32_t> m_predicates;
    // Reads, writes and predicate tests in order, so an empty list shows that the script didn't
    // touch the listener.
    Calls m_calls;

    void Set(const char* name, int32_t value) override {
        m_calls.push_back(Format("Set(%s,%d)", name, value));
        m_values[name] = value;
    }
    int32_t Get(const char* name) override {
        m_calls.push_back(Format("Get(%s)", name));
        // find rather than operator[], so reading an unknown name gives 0 without adding it to the
        // map.
        auto found = m_values.find(name);
        return found == m_values.end() ? 0 : found->second;
    }
    int32_t Test(uint32_t hash) override {
        m_calls.push_back(Format("Test(0x%08X)", hash));
        auto found = m_predicates.find(hash);
        return found == m_predicates.end() ? 0 : found->second;
    }
};

inline std::vector<uint8_t> Compile(const std::string& source) {
    std::vector<uint8_t> script;
    std::string error;
    // EXPECT because ASSERT needs a function that returns void. After a failed compile the
    // function still returns what script holds, and the test goes on from there.
    EXPECT_TRUE(avstools::CompileScript(source, script, &error)) << error << "\n" << source;
    return script;
}

// A text-form script run by an engine with recording listeners attached.
class ScriptRun {
public:
    // m_script is filled before the body runs. Listeners are attached ahead of the load, so the
    // first Update already finds them in place. The engine is given pointers to members of this
    // object, so a ScriptRun must not be copied or moved.
    explicit ScriptRun(const std::string& source) : m_script(Compile(source)) {
        m_recorder.Attach(m_engine);
        m_engine.SetVariableListener(&m_variables);
        m_engine.Reset();
        EXPECT_TRUE(m_engine.SetData(m_script.data(), uint32_t(m_script.size()))) << m_engine.GetLoadError();
    }

    int32_t Update() { return m_engine.Update(); }

    avs::ScriptEngine m_engine;
    Recorder m_recorder;
    FakeVariables m_variables;
    std::vector<uint8_t> m_script;
};

// A script variable's value by name, and setting it.
inline int32_t Var(const char* name) {
    // Goes through VariableHandle and not through FakeVariables, so it doesn't see what a
    // ScriptRun keeps in m_values.
    return VariableHandle(name).Get();
}

inline void SetVar(const char* name, int32_t value) {
    VariableHandle(name).Set(value);
}

// Restores every variable a test writes, so tests never see each other's values.
class VariableSnapshot {
public:
    VariableSnapshot() {
        // The table ends at an entry with a null name. Values are kept in table order without
        // their names, which is what the destructor relies on.
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_values.push_back(e->m_value);
    }
    // Walks the table in the same order, so m_values[i] belongs to the current entry as long as
    // the table's entries don't change meanwhile. Writing goes through a handle by name, since the
    // table pointer is const. As a destructor it also runs when an ASSERT leaves the test early.
    ~VariableSnapshot() {
        size_t i = 0;
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) {
            VariableHandle(e->m_name).Set(m_values[i++]);
        }
    }

private:
    std::vector<int32_t> m_values;
};

}  // namespace avstest
