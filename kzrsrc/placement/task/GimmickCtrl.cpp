/*
 * Loads a field's packages one after another, builds the gimmick list from them and binds each
 * gimmick to a chapter record. Init and OnEvent drive this through m_phase: Init starts a load and
 * waits, and the load's event sends the task back to Init for the next row. Rows and m_packages
 * share one index, so a row that cannot load still adds its package entry. Later, Show and
 * SaveStates look up actors and records by name and pair them with saved states by list position.
 */
#include "GimmickCtrl.h"

#include <cstring>

#include "CSmartCatAsset.h"
#include "ChapterCtrl.h"
#include "EntityKinds.h"
#include "FieldManager.h"
#include "FieldState.h"
#include "FnameTable.h"
#include "GameControl.h"
#include "Gimmick.h"
#include "NameHash.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TAtMdl.h"
#include "TActor.h"
#include "TLoadCatAsset.h"

namespace {

NameHash GimmickActorGroup() {
    return vor::CalcNameHash("ACTOR");
}

CGimmick* GimmickRecordOf(const char* name) {
    TChapterCtrl* chapter = TChapterCtrl::GetInstance();
    return chapter != nullptr ? chapter->FindGimmick(name) : nullptr;
}

// Looked up on each use rather than kept, so no pointer outlives the actor or its manager.
TActor* GimmickActorOf(const char* name) {
    TAcrManager* manager = GetLiveActorManager();
    return manager != nullptr ? manager->FindActor(CHash(name), 0) : nullptr;
}

}  // namespace

TGimmickCtrl::TGimmickCtrl(const char* fieldName, vor::TaskEventCode doneCode)
    : m_doneCode(doneCode), m_fieldName(fieldName != nullptr ? fieldName : "") {
    // Every later table lookup uses the cut name: one of 70 characters is searched for by its
    // first 63.
    if (m_fieldName.size() > 63) m_fieldName.resize(63);
}

TGimmickCtrl::~TGimmickCtrl() {
    // The actor assets go before the packages they were built from.
    if (TAcrManager* manager = GetLiveActorManager())
        for (const Gimmick& gimmick : m_list) manager->ReleaseAsset(vor::CalcNameHash(gimmick.m_name.c_str()));
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (cache == nullptr) return;
    for (const Package& package : m_packages)
        if (package.m_slot >= 0) cache->Release(package.m_baseName.c_str());
}

int32_t TGimmickCtrl::RowCount() const {
    return FnameTable::Count("ACTOR", nullptr, m_fieldName.c_str());
}

int32_t TGimmickCtrl::Init() {
    // With nothing to load the parent is still told, or it would wait for good; m_loaded stays
    // false.
    if (TChapterCtrl::GetInstance() == nullptr || m_fieldName.empty() || RowCount() == 0) {
        if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneCode);
        return vor::TASK_RUNNING;
    }
    if (m_phase == 0) {
        const NameHash type = vor::CalcNameHash(m_fieldName.c_str());
        const char* path = FnameTable::GetPath(GimmickActorGroup(), 0, type, m_loadedCount);
        const char* baseName = FnameTable::GetBaseName(GimmickActorGroup(), 0, type, m_loadedCount);
        CSmartCatAsset* cache = GetSmartCatAsset();
        // The package's user count after Add: 1 means this control is the first and must load it,
        // 2 or more that another user already has it, below 1 that it found no place.
        int32_t count = 0;
        const int32_t slot = cache != nullptr ? cache->Add(baseName != nullptr ? baseName : "", &count) : -1;
        m_packages.push_back({baseName != nullptr ? baseName : "", slot});
        if (count < 1) ReportCacheFull(m_packages.back().m_baseName.c_str());
        ++m_loadedCount;
        // Without a cache slot there is nothing to load into: the row is
        // passed over and its gimmick stays without a package.
        if (slot >= 0 && count < 2 && path != nullptr && path[0] != '\0') {
            AddChild(
                new vor::zodiv::TLoadCatAsset(path, cache->GetManager().GetAsset(slot), LOADED_EVENT, LOAD_FAILED, 0));
            m_phase = 1;
            return vor::TASK_WAITING;
        }
        // Nothing to wait for, so the phase a finished load would set is set here.
        m_phase = 2;
        return vor::TASK_CREATED;
    }
    if (m_phase == 1) return vor::TASK_WAITING;
    m_phase = 0;
    // m_loadedCount was raised when the row was started: with 3 rows, 1 and 2 go back for another
    // package and 3 goes on to the binding.
    if (m_loadedCount < RowCount()) return vor::TASK_CREATED;
    CollectList();
    BindRecords();
    m_loaded = true;
    if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneCode);
    return vor::TASK_RUNNING;
}

int32_t TGimmickCtrl::OnEvent(vor::TaskEventCode code) {
    if (code != LOADED_EVENT && code != LOAD_FAILED) return GetState();
    // Only one package loads at a time, so the last entry is the one that failed. Its slot becomes
    // -1 after the release, which keeps the destructor from releasing it twice. The remaining rows
    // still load.
    if (code == LOAD_FAILED && !m_packages.empty() && m_packages.back().m_slot >= 0) {
        // The cache forgets the package, so that the next user loads it
        // again rather than finding an empty slot.
        Package& package = m_packages.back();
        ReportPackageRefusal("TGimmickCtrl : %s did not load\n", package.m_baseName.c_str());
        if (CSmartCatAsset* cache = GetSmartCatAsset()) cache->Release(package.m_baseName.c_str());
        package.m_slot = -1;
    }
    m_phase = 2;
    return vor::TASK_CREATED;
}

void TGimmickCtrl::CollectList() {
    m_list.clear();
    const NameHash group = GimmickActorGroup();
    for (int32_t i = 0; i < m_loadedCount && i < static_cast<int32_t>(m_packages.size()); ++i) {
        const char* name = FnameTable::GetUnique(group, i, false, m_fieldName.c_str());
        // An "_act" row is an addition to another gimmick: "door" and "door_act" make two packages
        // but one list entry.
        if (name == nullptr || std::strstr(name, "_act") != nullptr) continue;
        m_list.push_back({name, m_packages[static_cast<size_t>(i)].m_slot, -1});
    }
    const NameHash type = vor::CalcNameHash(m_fieldName.c_str());
    for (Gimmick& gimmick : m_list) {
        const std::string act = gimmick.m_name + "_act";
        // The table gives the base name of the "_act" row, and the loaded package of that name
        // gives the slot. Without such a row, or if its package failed, the slot is -1.
        const char* base = FnameTable::GetBaseName(group, vor::CalcNameHash(act.c_str()), type, 0);
        if (base == nullptr) continue;
        for (const Package& package : m_packages)
            if (package.m_baseName == base) gimmick.m_actSlot = package.m_slot;
    }
}

void TGimmickCtrl::BindRecords() {
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (cache == nullptr) return;
    CCatAssetManager* container = &cache->GetManager();
    // All packages are finished before the first bind, because a bind reads the gimmick's own
    // package and its "_act" package and checks both for refusal.
    for (const Package& package : m_packages)
        if (package.m_slot >= 0) CCatAssetManager::FinishAsset(container->GetAsset(package.m_slot));
    TChapterCtrl* chapter = TChapterCtrl::GetInstance();
    if (chapter == nullptr) return;
    for (const Gimmick& gimmick : m_list) {
        // An existing record is only attached, which keeps its state; Setup clears a free one and
        // starts it idle. With neither, the gimmick stays unbound.
        if (CGimmick* record = chapter->FindGimmick(gimmick.m_name.c_str())) {
            record->Attach(container, gimmick.m_slot, gimmick.m_actSlot);
        } else if (CGimmick* free = chapter->GetFreeGimmick()) {
            free->Setup(gimmick.m_name.c_str(), container, gimmick.m_slot, gimmick.m_actSlot);
        }
    }
}

void TGimmickCtrl::Show(bool show) {
    static const CHash kHide("ATN_HIDE");
    static const CHash kSetting("setting");
    const FieldState* saved =
        show && TFieldManager::IsGimmickRestoreRequested() ? TFieldManager::GetShownFieldState() : nullptr;
    // The index counts gimmicks without an actor too, so that pair i still means the gimmick
    // SaveStates wrote there.
    for (size_t i = 0; i < m_list.size(); ++i) {
        TActor* actor = GimmickActorOf(m_list[i].m_name.c_str());
        if (actor == nullptr) continue;
        TAcrEntity* entity = actor->GetEntity();
        TAcrModel* model = entity != nullptr ? entity->GetModel() : nullptr;
        if (model != nullptr && model->GetAtModel() != nullptr) model->GetAtModel()->SetInScene(show);
        if (!show) continue;
        CGimmick* record = GimmickRecordOf(m_list[i].m_name.c_str());
        if (saved != nullptr && i < SAVED_GIMMICKS) {
            // SaveStates leaves zeros for a gimmick without a record, so that one is hidden here
            // as well.
            if (saved->m_gimmicks[i].m_active == 0) {
                actor->PostAction(&kHide, false, true, 1.0f);
                continue;
            }
            if (record != nullptr) record->SetState(saved->m_gimmicks[i].m_state);
        }
        // The plain starting action, for a gimmick with no record or whose record restored
        // nothing.
        if (record == nullptr || !record->Restore()) actor->PostAction(&kSetting, true, true, 1.0f);
    }
    // Forgotten only after the whole list has used it; hiding leaves the request for the next
    // show.
    if (show) TFieldManager::ClearGimmickRestore();
}

void TGimmickCtrl::SaveStates(FieldState& record) const {
    std::memset(record.m_gimmicks, 0, sizeof(record.m_gimmicks));
    // Stops after index 11; a thirteenth gimmick is not saved, and Show gives it no saved pair
    // either.
    for (size_t i = 0; i < m_list.size() && i < SAVED_GIMMICKS; ++i) {
        if (const CGimmick* gimmick = GimmickRecordOf(m_list[i].m_name.c_str())) {
            const CGimmickState state = gimmick->GetState();
            record.m_gimmicks[i].m_state = state.m_state;
            record.m_gimmicks[i].m_active = state.m_active;
        }
    }
}
