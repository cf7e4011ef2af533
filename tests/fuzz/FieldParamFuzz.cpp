// Fuzz target of the field parameter file "bg_model/bgBinParam.bin": the
// bytes are the file. A field of a name the file may hold (its first record's
// when that ends within its key, else a sample name) loads through the
// field's own steps from a scratch folder, is shown and hidden; the record it
// found becomes the current parameters, the camera takes its clip distances
// (near clip 1 once shown), and the wind goes back to the record on reset.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Field.h"
#include "FieldManager.h"
#include "FieldParam.h"
#include "FuzzQuiet.h"
#include "GameWorld.h"
#include "Task.h"
#include "TestSupport.h"

namespace {

void Check(bool holds, int line) {
    if (holds) return;
    std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
    std::abort();
}

// A scratch folder as the working folder, for the life of the process.
void EnterScratchFolder() {
    char pattern[] = "/tmp/field_param_fuzz_XXXXXX";
    const char* folder = mkdtemp(pattern);
    Check(folder != nullptr, __LINE__);
    std::filesystem::current_path(folder);
    std::filesystem::create_directories("bg_model");
}

class Root : public vor::Task {
public:
    int32_t Init() override { return vor::TASK_RUNNING; }
    int32_t Update() override { return vor::TASK_RUNNING; }
};

// The field's done code reaches the host that added it.
class Host : public FieldManagerCallback {
public:
    void OnFieldEvent(vor::TaskEventCode code) override { m_done = m_done || code == 77; }
    bool m_done = false;
};

std::string NameToLoad(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= FIELD_PARAM_SIZE && (bytes[0] & 1) == 0) {
        const char* key = reinterpret_cast<const char*>(bytes.data());
        const size_t length = strnlen(key, 32);
        if (length < 32) return std::string(key, length);
    }
    return bytes.size() % 3 == 0 ? "stage_field" : "nowhere";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzzsupport::SilenceEngineOutput();
        Check(Zodiv::InitializeEngine() == Zodiv::PE_NOERR, __LINE__);
        EnterScratchFolder();
        return true;
    }();
    (void)ready;
    if (size > (1u << 16)) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    std::FILE* file = std::fopen(FIELD_PARAM_FILE, "wb");
    Check(file != nullptr, __LINE__);
    Check(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), __LINE__);
    std::fclose(file);

    // What the field should find: the record of the name, else the last one;
    // a field without a name loads nothing; a record of no view or wind is
    // not used.
    const std::string name = NameToLoad(bytes);
    FieldParam expected = MakeFieldParamDefaults();
    if (!name.empty()) TField::SearchParam(bytes.data(), bytes.size(), name.c_str(), &expected);
    if (StageFieldParamFault(expected) != nullptr) expected = MakeFieldParamDefaults();

    ResetStageFieldParams();
    CGameWorld world;
    Root root;
    auto* manager = static_cast<TFieldManager*>(root.AddChild(new TFieldManager));
    auto* field = new TField(&world, name.c_str(), 77);
    Host host;
    Check(manager->AddField(field, 1, false, &host) == 0, __LINE__);
    // The file is read on a worker: frames run until the field has loaded.
    for (int32_t frame = 0; !host.m_done; ++frame) {
        Check(frame < testsupport::kWaitFrameLimit, __LINE__);
        root.RunRoot(1.0f / 60.0f);
        testsupport::PaceWaitingFrame(frame);
    }
    Check(std::memcmp(&field->GetParam(), &expected, sizeof(expected)) == 0, __LINE__);

    for (const bool show : {true, false, true}) {
        manager->ShowField(1, show);
        Check(std::memcmp(&GetStageFieldParam(), &expected, sizeof(expected)) == 0, __LINE__);
        Check(std::memcmp(&GetSavedStageFieldParam(), &expected, sizeof(expected)) == 0, __LINE__);
        const float nearClip = show ? 1.0f : expected.m_nearClip;
        Check(std::memcmp(&world.m_camera.m_nearPlane, &nearClip, sizeof(float)) == 0, __LINE__);
        Check(std::memcmp(&world.m_camera.m_farPlane, &expected.m_farClip, sizeof(float)) == 0, __LINE__);
    }
    TFieldManager::SetWind(1.0f, 2.0f, 3.0f);
    TFieldManager::RestoreFieldParam();
    Check(std::memcmp(StageWindVector(), expected.m_wind, sizeof(expected.m_wind)) == 0, __LINE__);
    root.DeleteChildren();
    ResetStageFieldParams();
    return 0;
}
