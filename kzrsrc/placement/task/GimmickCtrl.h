#pragma once
// The gimmick control of a field: loads the field's gimmick packages (the
// "ACTOR" rows whose type is the field name) one per step through the shared
// package cache, binds each gimmick to a record of the chapter control, and
// afterwards shows, hides, restores and saves the gimmicks with the field.
#include <cstdint>
#include <string>
#include <vector>

#include "ZodivTask.h"

struct FieldState;

class TGimmickCtrl : public vor::zodiv::ZodivTask {
public:
    static constexpr vor::TaskEventCode LOADED_EVENT = 4096;
    static constexpr vor::TaskEventCode LOAD_FAILED = 4097;
    static constexpr int32_t SAVED_GIMMICKS = 12;

    // Posts doneCode to its parent once every gimmick is bound.
    TGimmickCtrl(const char* fieldName, vor::TaskEventCode doneCode);
    // Releases the gimmicks' assets and the field's package references.
    ~TGimmickCtrl() override;

    int32_t Init() override;
    int32_t Update() override { return vor::TASK_RUNNING; }
    // 4096 (a package loaded) or 4097 (it did not: refused with a message,
    // its gimmick left without a package): back to the init steps.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Into (out of) the scene; on show, gimmick i of the first twelve takes
    // pair i of the shown field state when the field manager was asked to
    // restore the gimmicks (a continue), and the request is then forgotten.
    void Show(bool show);
    // The first twelve gimmicks' states into the record's pairs (the others
    // cleared).
    void SaveStates(FieldState& record) const;

    int32_t GetGimmickCount() const { return static_cast<int32_t>(m_list.size()); }
    const char* GetGimmickName(int32_t i) const { return m_list[static_cast<size_t>(i)].m_name.c_str(); }
    int32_t GetGimmickSlot(int32_t i) const { return m_list[static_cast<size_t>(i)].m_slot; }
    int32_t GetGimmickActSlot(int32_t i) const { return m_list[static_cast<size_t>(i)].m_actSlot; }
    bool IsLoaded() const { return m_loaded; }

private:
    struct Package {
        std::string m_baseName;
        int32_t m_slot;
    };
    struct Gimmick {
        std::string m_name;
        int32_t m_slot;
        int32_t m_actSlot;
    };
    int32_t RowCount() const;
    void CollectList();
    void BindRecords();

    int32_t m_phase = 0;  // 0 start the next package, 1 loading, 2 loaded
    int32_t m_loadedCount = 0;
    vor::TaskEventCode m_doneCode;
    std::vector<Package> m_packages;
    std::vector<Gimmick> m_list;
    std::string m_fieldName;
    bool m_loaded = false;
};
