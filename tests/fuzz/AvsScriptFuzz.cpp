// Fuzz target of the event-script loader and walk: any bytes are checked,
// and a script that passes is run for a few dozen frames with hosts that
// turn busy, choices that are made and jumps that reattach it. With clang
// it is a libFuzzer target; otherwise a driver that runs every file named on
// its command line ("-accepted" first: fail unless every file is accepted).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ScriptEngine.h"

namespace {

// Every listener at once; every text it is given is read to its end.
class Hosts : public avs::avsTextListener,
              public avs::avsImageListener,
              public avs::avsSoundListener,
              public avs::avs3DListener,
              public avs::VariableListener,
              public avs::TraceListener {
public:
    // Set by RunScript before each Update and handed back by IsBusy.
    bool m_busy = false;
    size_t m_read = 0;
    // Offsets offered since the last choice; RunScript picks from them and then clears the list.
    std::vector<int32_t> m_options;
    int32_t m_variables[64] = {};

    void ShowText(const char* text, float, int32_t) override { Read(text); }
    void LineBreak() override {}
    void AddOption(const char* caption, int32_t offset) override {
        Read(caption);
        m_options.push_back(offset);
    }
    void BeginParagraph() override {}
    void WaitClick() override {}
    void SetWindow(float, float) override {}
    void LoadAsset(const char* name) override { Read(name); }
    void ReleaseAsset(const char* name) override { Read(name); }
    void ShowPicture(int32_t, const char* name, const CgParams&, int32_t) override { Read(name); }
    void Transition(int32_t, float, const CgParams&, uint32_t, int32_t, float, const char* actor) override {
        Read(actor);
    }
    void FadeScreen(float, float, float, float, float) override {}
    void SetHold(bool) override {}
    void StartVoice(const char* name, int32_t) override { Read(name); }
    void StartSe(int32_t, const char* name, float, float) override { Read(name); }
    void StartMusic(const char* name, const char* mode, float, float) override { Read(name, mode); }
    void StartStream(const char* name, float, int32_t) override { Read(name); }
    void StartMovie(const char* name) override { Read(name); }
    void ActorAsset(const char* a, const char* b, const char* c, const char* d) override { Read(a, b, c, d); }
    void ActorSet(const char* actor, const char* action, float, float, float, float, float, uint32_t, int32_t,
                  const char* mode) override {
        Read(actor, action, mode);
    }
    void ActorConnect(const char* a, const char* b, const char* c) override { Read(a, b, c); }
    void StageLoad(int32_t, const char* stage, const char* light, bool) override { Read(stage, light); }
    void Event(int32_t, const char* name, const char* mode, int32_t, float, float, float) override { Read(name, mode); }
    void StageShowAll(bool) override {}
    void StageSwitch(int32_t, bool) override {}
    void StageClearAll() override {}
    void StageRemove(int32_t) override {}
    void HoldDrawing(bool) override {}
    void PlayCamera(const char* name, const char* clip, float, float, float, bool, int32_t, const char* mode, float,
                    float, float, float) override {
        Read(name, clip, mode);
    }
    void PlayLight(int32_t, const char* name, const char* parameter) override { Read(name, parameter); }
    void SetSlow(float, float) override {}
    void PlayEffect(const char* name, const char* actor, const char* bone, float, float, float) override {
        Read(name, actor, bone);
    }
    void WaitCameraFrame(int32_t, int32_t) override {}
    bool IsBusy() override { return m_busy; }

    // Variables are told apart by name length alone: "hp" and "mp" share slot 2, so setting one
    // changes the other. The name must not be null, since Slot measures it at once.
    void Set(const char* name, int32_t value) override { m_variables[Slot(name)] = value; }
    int32_t Get(const char* name) override { return m_variables[Slot(name)]; }
    // The answer is the hash's low bit, 1 for hash 7 and 0 for hash 8, so a condition gets the
    // same answer each time and a run can be repeated.
    int32_t Test(uint32_t hash) override { return int32_t(hash & 1); }

    void BadChild(int32_t, int32_t, int32_t) override {}
    void UnrecognisedAttribute(int32_t, int32_t) override {}
    void MissingAttribute(int32_t, int32_t) override {}
    void StrayText(const char* state) override { Read(state); }

private:
    // Taking the length forces a read up to the terminator, so a text that lacks one runs past its
    // end where a memory checker can see it. Null texts are skipped.
    void Read(const char* a, const char* b = nullptr, const char* c = nullptr, const char* d = nullptr) {
        for (const char* text : {a, b, c, d}) {
            if (text) m_read += std::strlen(text);
        }
    }
    // Masking keeps the index inside the 64 variables: a name of 70 characters lands in slot 6.
    size_t Slot(const char* name) { return std::strlen(name) & 63; }
};

// True when the script was accepted.
bool RunScript(const uint8_t* data, size_t size) {
    // Tested before the size is narrowed to uint32_t below.
    if (size > avs::MAX_SCRIPT_SIZE) return false;
    // Declared before the engine, which is given pointers to it, so it is destroyed after the
    // engine.
    Hosts hosts;
    avs::ScriptEngine engine;
    engine.SetTextListener(&hosts);
    engine.SetImageListener(&hosts);
    engine.SetSoundListener(&hosts);
    engine.Set3DListener(&hosts);
    engine.SetVariableListener(&hosts);
    engine.SetTraceListener(&hosts);
    // The frame count cannot bound the work done inside one Update, so a script that loops needs
    // this limit as well.
    engine.SetStepLimit(20000);
    engine.Reset();
    // This is the only test of acceptance after the size: once the data attaches, the function
    // returns true however the run goes, even if the frames run out first.
    if (!engine.SetData(data, uint32_t(size))) return false;
    for (uint32_t frame = 0; frame < 48; ++frame) {
        // Busy on frames 3, 8, 13 and so on up to 43, so waits meet both a busy host and a free
        // one.
        hosts.m_busy = frame % 5 == 3;
        switch (engine.Update()) {
        case avs::RESULT_END:
            return true;
        case avs::RESULT_GOTO:  // a jump: the same script again
            // The frame counter is not restarted, so a script that jumps to itself forever still
            // stops after 48 frames.
            engine.SetData(data, uint32_t(size));
            break;
        case avs::RESULT_CHOICE:
            // Offsets that are no option are ignored; then a real choice.
            engine.SelectOption(int32_t(frame * 4 + size / 2));
            // The pick rotates with the frame: on frame 7 with three options it takes index 1. The
            // empty test also prevents a remainder by zero.
            if (!hosts.m_options.empty()) engine.SelectOption(hosts.m_options[frame % hosts.m_options.size()]);
            // Without this, offsets of a past choice would be offered again at the next one.
            hosts.m_options.clear();
            break;
        default:
            break;
        }
    }
    return true;
}

}  // namespace

// A refused script is a normal outcome here, so the result is dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunScript(data, size);
    return 0;
}

#ifndef ZODIV_LIBFUZZER
// Built only without libFuzzer, which brings its own main.
int main(int argc, char** argv) {
    // The flag counts only as the first argument; anywhere else it is opened as a file name.
    bool requireAccepted = argc > 1 && std::strcmp(argv[1], "-accepted") == 0;
    int failures = 0;
    for (int i = requireAccepted ? 2 : 1; i < argc; ++i) {
        std::FILE* file = std::fopen(argv[i], "rb");
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            // An unreadable file is a failure with or without the flag.
            ++failures;
            continue;
        }
        std::vector<uint8_t> bytes;
        uint8_t chunk[4096];
        // Reads until fread returns 0 and keeps the short last block: 10000 bytes arrive as 4096,
        // 4096 and 1808.
        for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
        // RunScript must stay on the left of the test, or files would not be run at all without
        // the flag.
        if (!RunScript(bytes.data(), bytes.size()) && requireAccepted) {
            avs::ScriptCheckError error;
            // RunScript gives only true or false, so the check is repeated to get the reason for
            // the message.
            avs::CheckScript(bytes.data(), uint32_t(bytes.size()), &error);
            std::fprintf(stderr, "%s refused: %s\n", argv[i], error.m_message);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
#endif
