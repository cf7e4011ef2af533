/*
 * Keeps a small table of field slots and runs the tasks in them as its children. A slot counts as
 * used while its field pointer is set, so a field has to be added before a light or placement can
 * join it under the same id. Showing and hiding go through ShowSlot, which drives the field, its
 * placement and its light in a fixed order and, on a show, fills in the field state. The static
 * lookups work on the live manager and treat its first used slot as the current field.
 */
#include "FieldManager.h"

#include <cstring>

#include "Field.h"
#include "FieldLinks.h"

namespace {

TFieldManager* g_manager = nullptr;
bool g_gimmickRestore = false;

// Negative codes change the stage; codes with bits 24 to 30 all set clear
// the chapter.
bool IsStageCode(vor::TaskEventCode code) {
    constexpr uint32_t kChapterBits = 0x7F000000u;
    return code < 0 || (uint32_t(code) & kChapterBits) == kChapterBits;
}

// The state's names are 32 characters; a longer name is cut, still ending in a NUL.
void CopyName32(char (&to)[32], const char* from) {
    // The limit of 31 leaves room for the NUL: a 40-character name keeps its first 31 characters,
    // and a null name counts as length 0.
    const size_t length = from != nullptr ? strnlen(from, sizeof(to) - 1) : 0;
    if (length != 0) std::memcpy(to, from, length);
    // Clears the whole tail, not just one byte, so nothing of an earlier, longer name stays in the
    // record, which is saved as raw memory.
    std::memset(to + length, 0, sizeof(to) - length);
}

void Finish(vor::Task* task) {
    if (task != nullptr) task->SetState(vor::TASK_FINISHED);
}

}  // namespace

// The manager made last is the one the static functions reach.
TFieldManager::TFieldManager() { g_manager = this; }

TFieldManager::~TFieldManager() {
    // An older manager that ends after a newer one was made must leave the newer one reachable.
    if (g_manager == this) g_manager = nullptr;
}

TFieldManager* TFieldManager::GetInstance() { return g_manager; }

int32_t TFieldManager::Init() { return vor::TASK_WAITING; }

int32_t TFieldManager::OnEvent(vor::TaskEventCode code) {
    if (IsStageCode(code)) {
        if (vor::Task* parent = GetParent()) parent->PostEvent(code);
    } else if (m_callback != nullptr) {
        m_callback->OnFieldEvent(code);
    }
    return vor::TASK_WAITING;
}

int32_t TFieldManager::AddField(TField* field, int32_t id, bool showDeferred, FieldManagerCallback* callback) {
    if (field == nullptr) return -1;
    for (FieldSlot& slot : m_slots) {
        if (slot.m_field != nullptr) continue;
        slot = FieldSlot{};
        slot.m_field = field;
        slot.m_id = id;
        slot.m_showDeferred = showDeferred ? 1 : 0;
        AddChild(field);
        // One callback serves all slots, so codes from fields added earlier go to this host too. A
        // failed add leaves the previous host in place.
        m_callback = callback;
        return 0;
    }
    return -1;
}

int32_t TFieldManager::SetLight(FieldLightTask* light, int32_t id, FieldManagerCallback* callback) {
    FieldSlot* slot = FindSlot(id);
    if (slot == nullptr || light == nullptr) return -1;
    // Setting the light the slot already holds must not end it.
    if (slot->m_light != light) Finish(slot->m_light);
    slot->m_light = light;
    AddChild(light);
    m_callback = callback;
    return 0;
}

int32_t TFieldManager::SetPlacement(FieldPlacementTask* placement, int32_t id, FieldManagerCallback* callback) {
    FieldSlot* slot = FindSlot(id);
    if (slot == nullptr || placement == nullptr) return -1;
    if (slot->m_placement != placement) Finish(slot->m_placement);
    slot->m_placement = placement;
    AddChild(placement);
    m_callback = callback;
    return 0;
}

void TFieldManager::ForgetCallback(FieldManagerCallback* callback) {
    // A host that another has since replaced must not cut off its successor.
    if (m_callback == callback) m_callback = nullptr;
}

void TFieldManager::ShowSlot(FieldSlot& slot, bool show) {
    TField* field = slot.m_field;
    field->ShowModels(show);
    field->ApplyParam();
    field->ShowGimmicks(show);
    if (slot.m_placement != nullptr) slot.m_placement->ShowStageObjects(show);
    if (!show) return;
    // Whatever the record says, a shown field's camera looks from 1 unit on.
    field->SetCameraNearClip(1.0f);
    if (slot.m_placement != nullptr) slot.m_placement->Trigger(0, -1);
    if (slot.m_light != nullptr) slot.m_light->Activate();
    // Two placements matter here: this slot's own, and that of the first used slot, which
    // GetShownFieldState asks for. Without either, the record keeps naming the field shown before.
    FieldState* state = slot.m_placement != nullptr ? GetShownFieldState() : nullptr;
    if (state == nullptr) return;
    // RefreshGimmickStates later finds the field to save by this id.
    state->m_fieldId = slot.m_id;
    CopyName32(state->m_fieldName, field->GetName());
    CopyName32(state->m_lightName, slot.m_light != nullptr ? slot.m_light->GetLightName() : "");
}

void TFieldManager::ShowField(int32_t id, bool show) {
    if (FieldSlot* slot = FindSlot(id)) ShowSlot(*slot, show);
}

void TFieldManager::ShowAll(bool show) {
    for (FieldSlot& slot : m_slots)
        if (slot.m_field != nullptr) ShowSlot(slot, show);
}

void TFieldManager::ShowDeferred() {
    for (FieldSlot& slot : m_slots) {
        if (slot.m_field == nullptr || slot.m_showDeferred == 0) continue;
        ShowSlot(slot, true);
        // Cleared after the show, so a second call passes this slot by.
        slot.m_showDeferred = 0;
    }
}

void TFieldManager::EndSlot(FieldSlot& slot) {
    Finish(slot.m_field);
    Finish(slot.m_placement);
    Finish(slot.m_light);
    // Frees the slot for the next AddField and drops the pointers to the tasks just finished.
    slot = FieldSlot{};
}

int32_t TFieldManager::RemoveField(int32_t id) {
    FieldSlot* slot = FindSlot(id);
    if (slot == nullptr) return -1;
    EndSlot(*slot);
    return 0;
}

void TFieldManager::RemoveAll() {
    for (FieldSlot& slot : m_slots)
        if (slot.m_field != nullptr) EndSlot(slot);
}

// The field test matters because a free slot has id 0 and would otherwise match a search for 0.
// When two slots share an id, the lower one is found.
TFieldManager::FieldSlot* TFieldManager::FindSlot(int32_t id) {
    for (FieldSlot& slot : m_slots)
        if (slot.m_field != nullptr && slot.m_id == id) return &slot;
    return nullptr;
}

const TFieldManager::FieldSlot* TFieldManager::FindSlot(int32_t id) const {
    for (const FieldSlot& slot : m_slots)
        if (slot.m_field != nullptr && slot.m_id == id) return &slot;
    return nullptr;
}

TField* TFieldManager::GetField(int32_t id) const {
    const FieldSlot* slot = FindSlot(id);
    return slot != nullptr ? slot->m_field : nullptr;
}

FieldPlacementTask* TFieldManager::GetPlacement(int32_t id) const {
    const FieldSlot* slot = FindSlot(id);
    return slot != nullptr ? slot->m_placement : nullptr;
}

FieldLightTask* TFieldManager::GetLight(int32_t id) const {
    const FieldSlot* slot = FindSlot(id);
    return slot != nullptr ? slot->m_light : nullptr;
}

FieldPlacementTask* TFieldManager::GetCurrentPlacement() const {
    const FieldSlot* slot = FirstUsedSlot();
    return slot != nullptr ? slot->m_placement : nullptr;
}

const char* TFieldManager::FindEnemyByOtherName(const char* name) const {
    for (const FieldSlot& slot : m_slots) {
        if (slot.m_field == nullptr || slot.m_placement == nullptr) continue;
        if (const char* found = slot.m_placement->FindEnemyByOtherName(name)) return found;
    }
    return nullptr;
}

TField* TFieldManager::GetCurrentField() {
    const FieldSlot* slot = g_manager != nullptr ? g_manager->FirstUsedSlot() : nullptr;
    return slot != nullptr ? slot->m_field : nullptr;
}

// Goes by slot order, not by which field was shown last. With slots 0 and 1 used, removing slot 0
// makes slot 1 current, until the next AddField fills slot 0 again.
const TFieldManager::FieldSlot* TFieldManager::FirstUsedSlot() const {
    for (const FieldSlot& slot : m_slots)
        if (slot.m_field != nullptr) return &slot;
    return nullptr;
}

FieldState* TFieldManager::GetShownFieldState() {
    if (g_manager == nullptr) return nullptr;
    const FieldSlot* slot = g_manager->FirstUsedSlot();
    return slot != nullptr && slot->m_placement != nullptr ? GetFieldState() : nullptr;
}

void TFieldManager::RefreshGimmickStates() {
    FieldState* state = GetShownFieldState();
    if (state == nullptr) return;
    // The manager exists here, since GetShownFieldState returns null without one. If the field the
    // record names has been removed, the recorded gimmick states stay as they are.
    if (const FieldSlot* slot = g_manager->FindSlot(state->m_fieldId)) slot->m_field->SaveGimmickStates(*state);
}

// The flag lives outside the manager, so a request outlasts a change of manager until it is
// cleared.
void TFieldManager::RequestGimmickRestore() { g_gimmickRestore = true; }
bool TFieldManager::IsGimmickRestoreRequested() { return g_gimmickRestore; }
void TFieldManager::ClearGimmickRestore() { g_gimmickRestore = false; }
