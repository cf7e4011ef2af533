#include "FieldManager.h"

#include <cstdio>

#include "Field.h"

namespace {

TFieldManager* g_manager = nullptr;

// Negative codes change the stage; codes with bits 24 to 30 all set clear
// the chapter.
bool IsStageCode(vor::TaskEventCode code) {
    constexpr uint32_t kChapterBits = 0x7F000000u;
    return code < 0 || (uint32_t(code) & kChapterBits) == kChapterBits;
}

}  // namespace

TFieldManager::TFieldManager() { g_manager = this; }

TFieldManager::~TFieldManager() {
    if (g_manager == this) g_manager = nullptr;
}

TFieldManager* TFieldManager::GetInstance() { return g_manager; }

int32_t TFieldManager::Init() { return vor::TASK_WAITING; }

int32_t TFieldManager::OnEvent(vor::TaskEventCode code) {
    if (IsStageCode(code)) {
        if (vor::Task* parent = GetParent()) parent->PostEvent(code);
    } else if (m_callback != nullptr) {
        m_callback->OnFieldLoaded();
    }
    return vor::TASK_WAITING;
}

int32_t TFieldManager::AddField(TField* field, int32_t id, bool showDeferred, FieldManagerCallback* callback) {
    std::printf("Add field %d ", id);
    for (FieldSlot& slot : m_slots) {
        if (slot.m_field != nullptr || field == nullptr) continue;
        slot.m_field = field;
        slot.m_id = id;
        slot.m_showDeferred = showDeferred ? 1 : 0;
        AddChild(field);
        m_callback = callback;
        std::printf("success.\n");
        return 0;
    }
    std::printf("fail !\n");
    return -1;
}

TField* TFieldManager::GetField(int32_t id) const {
    for (const FieldSlot& slot : m_slots)
        if (slot.m_field != nullptr && slot.m_id == id) return slot.m_field;
    return nullptr;
}

TField* TFieldManager::GetCurrentField() {
    const FieldSlot* slot = g_manager != nullptr ? g_manager->FirstUsedSlot() : nullptr;
    return slot != nullptr ? slot->m_field : nullptr;
}

void TFieldManager::ForgetCallback(FieldManagerCallback* callback) {
    if (m_callback == callback) m_callback = nullptr;
}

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
