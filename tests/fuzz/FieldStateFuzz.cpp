// Fuzz target of the field state, save section 7: the bytes (cut or padded
// with zeros to the section's 288) are loaded as a "continue" loads them; the
// field and light the record names are shown on a running placement, which
// writes the record's id and names back; the saved section then holds what
// was loaded apart from those, and its names end within their 32 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Field.h"
#include "FieldLinks.h"
#include "FieldManager.h"
#include "FieldParam.h"
#include "FieldState.h"
#include "FuzzQuiet.h"
#include "ScriptVariables.h"
#include "Task.h"

namespace {

void Check(bool holds, int line) {
    if (holds) return;
    std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
    std::abort();
}

class NamedLight : public FieldLightTask {
public:
    explicit NamedLight(std::string name) : m_name(std::move(name)) {}
    const char* GetLightName() const override { return m_name.c_str(); }
    std::string m_name;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzzsupport::SilenceEngineOutput();
        Check(Zodiv::InitializeEngine() == Zodiv::PE_NOERR, __LINE__);
        return true;
    }();
    (void)ready;
    std::vector<uint8_t> section(data, data + (size < sizeof(FieldState) ? size : sizeof(FieldState)));
    section.resize(sizeof(FieldState), 0);
    VariableHandle("$chapter").Set(1);
    VariableHandle("$mission").Set(0);
    VariableHandle("$is_chapter_select_start").Set(size % 2 == 0 ? 0 : 1);
    LoadFieldState(section.data());

    // The names of a "continue", read as texts.
    FieldState loaded = {};
    VariableHandle("$is_chapter_select_start").Set(0);
    std::memcpy(&loaded, GetFieldState(), sizeof(loaded));
    Check(strnlen(loaded.m_fieldName, 32) < 32 && strnlen(loaded.m_lightName, 32) < 32, __LINE__);
    VariableHandle("$is_chapter_select_start").Set(size % 2 == 0 ? 0 : 1);

    vor::Task root;
    auto* manager = static_cast<TFieldManager*>(root.AddChild(new TFieldManager));
    const int32_t id = loaded.m_fieldId;
    Check(manager->AddField(new TField(loaded.m_fieldName), id, false, nullptr) == 0, __LINE__);
    Check(manager->SetPlacement(new FieldPlacementTask, id, nullptr) == 0, __LINE__);
    Check(manager->SetLight(new NamedLight(loaded.m_lightName), id, nullptr) == 0, __LINE__);
    manager->ShowField(id, true);

    FieldState saved = {};
    SaveFieldState(&saved);
    Check(saved.m_fieldId == loaded.m_fieldId, __LINE__);
    Check(std::strcmp(saved.m_fieldName, loaded.m_fieldName) == 0, __LINE__);
    Check(std::strcmp(saved.m_lightName, loaded.m_lightName) == 0, __LINE__);
    const size_t tail = offsetof(FieldState, m_musicId);
    Check(std::memcmp(reinterpret_cast<const uint8_t*>(&saved) + tail, section.data() + tail,
                      sizeof(FieldState) - tail) == 0, __LINE__);
    root.DeleteChildren();
    ResetStageFieldParams();
    return 0;
}
