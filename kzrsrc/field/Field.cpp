/*
 * Loads a field step by step and holds what it needs while it is in use. Init walks the file-name
 * table kind by kind and takes each row's package through the shared cache, then finishes the
 * packages, lets models and gimmicks be made and reads the field's parameter record. A step that
 * starts a child waits, and OnEvent moves the machine on, after a failure too, so the parent still
 * gets its done code. ApplyParam later puts the parameters into effect, and ReleasePackages gives
 * the cache references back.
 */
#include "Field.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CCatAssetManager.h"
#include "CSmartCatAsset.h"
#include "FieldLinks.h"
#include "FieldManager.h"
#include "FieldScreenParams.h"
#include "FnameTable.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "NameHash.h"
#include "Sound.h"
#include "TLoad.h"
#include "TLoadCatAsset.h"
#include "ZodivPrint.h"

namespace {

constexpr const char* kFieldGroup = "BG";
// Indexed by m_kindIndex, which is also stored as the package's m_kind, so the order here has to
// match the package kinds.
constexpr const char* kKindNames[] = {"", "OTHER", "MODEL", "MOT"};
constexpr int32_t kTypeModel = 1;
// Entry types inside a package are numbered apart from the package kinds: a motion is type 2 here,
// while "MOT" is kind 3 above.
constexpr int32_t kTypeMotion = 2;

void CopyName(char* to, size_t size, const char* from) {
    std::snprintf(to, size, "%s", from != nullptr ? from : "");
}

// A record's key is NUL-terminated within its 32 bytes; one that is not
// names no field.
bool ParamNameIs(const FieldParam& record, const char* name) {
    const size_t length = strnlen(record.m_name, sizeof(record.m_name));
    return length < sizeof(record.m_name) && std::strcmp(record.m_name, name) == 0;
}

}  // namespace

// The name is copied, so the caller's text need not outlive the call. The default parameters
// remain if the parameter file fails to load.
TField::TField(CGameWorld* world, const char* name, vor::TaskEventCode doneCode)
    : m_world(world), m_doneCode(doneCode), m_param(MakeFieldParamDefaults()) {
    CopyName(m_name, sizeof(m_name), name);
}

// From this destructor the call reaches TField's own ReleaseModels, even when the object was of a
// derived class. Running ReleasePackages earlier does no harm, since it leaves every entry reset.
TField::~TField() { ReleasePackages(); }

CCatAsset* TField::GetPackageAsset(int32_t i) const {
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (cache == nullptr || i < 0 || i >= PACKAGE_COUNT || m_packages[i].m_kind == FIELD_PACKAGE_FREE) return nullptr;
    return cache->GetManager().GetAsset(m_packages[i].m_slot);
}

// Runs one step per call. TASK_CREATED asks for the next step, TASK_WAITING holds until OnEvent
// hears from the child, and TASK_RUNNING ends the loading. A field without a name reports done at
// once and loads nothing.
int32_t TField::Init() {
    if (m_name[0] == '\0') {
        if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneCode);
        return vor::TASK_RUNNING;
    }
    switch (m_step) {
    case STEP_PACKAGE:
        return StepPackage();
    case STEP_NEXT_ROW:
        return StepNextRow();
    case STEP_MODELS:
        // Refused packages leave the field here, so this comes before any model is made from them.
        StepModels();
        MakeModels();
        m_step = STEP_GIMMICKS;
        return vor::TASK_CREATED;
    case STEP_GIMMICKS:
        if (vor::Task* gimmicks = MakeGimmicks(LOADED)) {
            m_gimmicks = AddChild(gimmicks);
            m_step = STEP_GIMMICKS_WAIT;
            return vor::TASK_WAITING;
        }
        m_step = STEP_PARAM;
        return vor::TASK_CREATED;
    case STEP_PARAM:
        // OnEvent takes a positive size as the sign that parameter bytes have arrived, so it is
        // zeroed before the load.
        m_paramSize = 0;
        AddChild(new TLoad(FIELD_PARAM_FILE, &m_paramSize, LOADED, LOAD_FAILED, 0));
        return vor::TASK_WAITING;
    case STEP_DONE:
        if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneCode);
        return vor::TASK_RUNNING;
    default:
        return vor::TASK_WAITING;
    }
}

int32_t TField::StepPackage() {
    const char* kind = kKindNames[m_kindIndex];
    const NameHash group = vor::CalcNameHash(kFieldGroup);
    const NameHash name = vor::CalcNameHash(m_name);
    const NameHash type = vor::CalcNameHash(kind);
    const char* path = FnameTable::GetPath(group, name, type, m_rowIndex);
    const char* baseName = FnameTable::GetBaseName(group, name, type, m_rowIndex);
    // The row and the step move on before any early return; otherwise a row that is left out would
    // be tried again forever.
    ++m_rowIndex;
    m_step = STEP_NEXT_ROW;
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (path == nullptr || baseName == nullptr || cache == nullptr) return vor::TASK_CREATED;

    // A field holds eight packages; a ninth is kept out of it.
    int32_t entry = 0;
    while (entry < PACKAGE_COUNT && m_packages[entry].m_kind != FIELD_PACKAGE_FREE) ++entry;
    if (entry == PACKAGE_COUNT) {
        ReportPackageRefusal("Field Load : no free package entry, %s left out\n", baseName);
        return vor::TASK_CREATED;
    }
    int32_t count = 0;
    const int32_t slot = cache->Add(baseName, &count);
    if (slot < 0 || count <= 0) {
        // The cache is full: the package is left out rather than loaded into no slot.
        ReportCacheFull(baseName);
        return vor::TASK_CREATED;
    }
    FieldPackage& package = m_packages[entry];
    package.m_slot = slot;
    package.m_kind = m_kindIndex;
    package.m_name[0] = '\0';
    CopyName(m_baseNames[entry], sizeof(m_baseNames[entry]), baseName);
    // A count of 2 or more means the cache already held the package for another user, so only the
    // reference is taken and no second load starts.
    if (count >= 2 || path[0] == '\0') return vor::TASK_CREATED;

    m_loadingEntry = entry;
    m_step = STEP_PACKAGE_WAIT;
    AddChild(new vor::zodiv::TLoadCatAsset(path, cache->GetManager().GetAsset(slot), LOADED, LOAD_FAILED, 0));
    return vor::TASK_WAITING;
}

// The count is compared after a row was tried: with two rows, 0 and 1 are taken, then 2 fails the
// test and the next kind starts at row 0. After the motion kind the models follow.
int32_t TField::StepNextRow() {
    m_step = STEP_PACKAGE;
    if (m_rowIndex < FnameTable::Count(kFieldGroup, m_name, kKindNames[m_kindIndex])) return vor::TASK_CREATED;
    m_rowIndex = 0;
    if (++m_kindIndex > FIELD_PACKAGE_MOT) m_step = STEP_MODELS;
    return vor::TASK_CREATED;
}

void TField::StepModels() {
    m_motionEntry = -1;
    for (int32_t i = 0; i < PACKAGE_COUNT; ++i) {
        CCatAsset* asset = GetPackageAsset(i);
        if (asset == nullptr) continue;
        if (CCatAssetManager::FinishAsset(asset) != Zodiv::PE_NOERR) {
            // A refused package is not used: the field goes on without it.
            ForgetEntry(i, "Field Load : %s was refused\n");
            continue;
        }
        const int32_t first = CCatAssetManager::GetFirstIndex(asset, kTypeModel);
        const int32_t count = CCatAssetManager::GetCount(asset, kTypeModel);
        // If several packages hold a "touch" cluster, the last one is kept.
        if (Zodiv::PCluster* touch = CCatAssetManager::FindCluster(asset, "touch", 0, first, count)) m_touch = touch;
        if (m_packages[i].m_kind == FIELD_PACKAGE_MOT) m_motionEntry = i;
        if (m_packages[i].m_kind == FIELD_PACKAGE_MODEL)
            std::snprintf(m_packages[i].m_name, sizeof(m_packages[i].m_name), "%.200s_%02d", m_name, i);
    }
    if (m_motionEntry < 0) return;
    FieldPackage& motion = m_packages[m_motionEntry];
    CCatAsset* asset = GetPackageAsset(m_motionEntry);
    const CatEntryName* entry = CCatAssetManager::GetCount(asset, kTypeMotion) > 0
                                    ? CCatAssetManager::GetEntryName(asset, CCatAssetManager::GetFirstIndex(asset, kTypeMotion))
                                    : nullptr;
    // The motion package is named after its first motion, or left blank if it has none.
    CopyName(motion.m_name, sizeof(motion.m_name), entry != nullptr ? entry->m_name : "");
}

int32_t TField::Update() { return vor::TASK_RUNNING; }

int32_t TField::OnEvent(vor::TaskEventCode code) {
    if (code != LOADED && code != LOAD_FAILED) return GetState();
    // Only a step that waits for a child moves on.
    if (m_step != STEP_PACKAGE_WAIT && m_step != STEP_GIMMICKS_WAIT && m_step != STEP_PARAM) return GetState();
    if (code == LOAD_FAILED) {
        if (m_step == STEP_PACKAGE_WAIT) ForgetLoadingEntry();
        if (m_step == STEP_PARAM) m_paramSize = 0;
    }
    m_loadingEntry = -1;
    // Relies on the numbering of the steps: the successor of each waiting step has to be the next
    // value.
    ++m_step;
    if (m_paramSize > 0) {
        // The reported size is capped at the buffer's size so that the search cannot read past its
        // end.
        const size_t size = std::min<size_t>(size_t(m_paramSize), LOAD_BUFFER_SIZE);
        SearchParam(GetLoadBuffer(), size, m_name, &m_param);
        if (const char* fault = StageFieldParamFault(m_param)) {
            Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Field Load : the parameter record of %s is not used: %s\n", m_name, fault);
            m_param = MakeFieldParamDefaults();
        }
    }
    return vor::TASK_CREATED;
}

// A package that failed to load leaves the field, and the cache forgets it,
// so that the next user loads it again rather than finding an empty slot.
void TField::ForgetLoadingEntry() {
    if (m_loadingEntry < 0) return;
    ForgetEntry(m_loadingEntry, "Field Load : %s did not load\n");
}

void TField::ForgetEntry(int32_t entry, const char* format) {
    FieldPackage& package = m_packages[entry];
    ReportPackageRefusal(format, m_baseNames[entry]);
    // The cache is addressed by base name, so the name may be cleared only after this.
    if (CSmartCatAsset* cache = GetSmartCatAsset()) cache->Release(m_baseNames[entry]);
    package = FieldPackage{};
    m_baseNames[entry][0] = '\0';
}

int32_t TField::SearchParam(const uint8_t* bytes, size_t size, const char* name, FieldParam* param) {
    if (bytes == nullptr || param == nullptr) return -1;
    // The division drops an incomplete record at the end: two and a half records count as two.
    const size_t records = size / FIELD_PARAM_SIZE;
    for (size_t i = 0; i < records; ++i) {
        std::memcpy(param, bytes + i * FIELD_PARAM_SIZE, FIELD_PARAM_SIZE);
        if (name != nullptr && ParamNameIs(*param, name)) return int32_t(i);
    }
    return -1;
}

CGameWorld* TField::GetCameraWorld() const { return m_world != nullptr ? m_world : GetGameWorld(); }

// Leaves m_param as it is, so the next ApplyParam sets the record's own distance again.
void TField::SetCameraNearClip(float distance) {
    if (CGameWorld* world = GetCameraWorld()) world->m_camera.setNearPlane(distance);
}

void TField::ApplyParam() {
    if (CGameWorld* world = GetCameraWorld()) {
        world->m_camera.setFarPlane(m_param.m_farClip);
        vor::zodiv::RefreshActorModels();
        world->m_camera.setNearPlane(m_param.m_nearClip);
    }
    SetStageFieldParam(m_param);
    CSound::SetReverbSetting(m_param.m_reverb);
}

void TField::ReleasePackages() {
    CSmartCatAsset* cache = GetSmartCatAsset();
    uint32_t released = 0;
    for (int32_t i = 0; i < PACKAGE_COUNT && cache != nullptr; ++i) {
        if (m_packages[i].m_kind == FIELD_PACKAGE_FREE) continue;
        int32_t count = 0;
        // Only packages whose last reference went are marked, one bit per entry: entries 0 and 2
        // give the mask 5. A package with other users stays loaded.
        if (cache->Remove(m_baseNames[i], &count) >= 0 && count == 0) released |= 1u << i;
    }
    if (released != 0) {
        // Models go before the buffers they were built from. The entries are cleared last because
        // ResetBuff still needs their slots.
        ReleaseModels(released);
        for (int32_t i = 0; i < PACKAGE_COUNT; ++i)
            if ((released >> i) & 1u) cache->ResetBuff(m_packages[i].m_slot);
    }
    for (int32_t i = 0; i < PACKAGE_COUNT; ++i) {
        m_packages[i] = FieldPackage{};
        m_baseNames[i][0] = '\0';
    }
    // The cluster belongs to one of the packages just given up, so the pointer must not outlive
    // them.
    m_touch = nullptr;
    m_motionEntry = -1;
}

void TField::MakeModels() {}
void TField::ShowModels(bool) {}
void TField::ReleaseModels(uint32_t) {}
vor::Task* TField::MakeGimmicks(vor::TaskEventCode) { return nullptr; }
void TField::ShowGimmicks(bool) {}
void TField::SaveGimmickStates(FieldState&) {}

void TField::SetPoints(const float* xyz, int32_t count) {
    // Three floats make a point. A null list or a count of zero or less stores an empty set, for
    // which FindPoints returns 0, not the -1 of a field without points.
    m_points.assign(xyz, xyz + (count > 0 && xyz != nullptr ? count * 3 : 0));
    m_hasPoints = true;
}

void TField::ClearPoints() {
    m_points.clear();
    m_hasPoints = false;
}

int32_t TField::FindPoints(const TField* field, float radius, const float position[3]) {
    if (field == nullptr || !field->m_hasPoints) return -1;
    const float r2 = radius * radius;
    int32_t found = 0;
    for (size_t i = 0; i + 2 < field->m_points.size(); i += 3) {
        const float dx = field->m_points[i] - position[0];
        const float dy = field->m_points[i + 1] - position[1];
        const float dz = field->m_points[i + 2] - position[2];
        // Squared distances spare the root, and the edge counts as inside: with radius 5, an
        // offset of 3, 0, 4 gives 25 <= 25.
        if (dx * dx + dy * dy + dz * dz <= r2) ++found;
    }
    return found;
}

void TField::SummonEnemies(const TField* field) {
    TFieldManager* manager = TFieldManager::GetInstance();
    if (field == nullptr || manager == nullptr) return;
    // The loop does not stop at the first match, so each slot holding this field summons through
    // its own placement.
    for (int32_t i = 0; i < TFieldManager::SLOT_COUNT; ++i) {
        const TFieldManager::FieldSlot& slot = manager->GetSlot(i);
        if (slot.m_field == field && slot.m_placement != nullptr) slot.m_placement->SummonEnemies();
    }
}
