#include "ActorEntryHook.h"

namespace {
const ActorEntryHook* s_hook = nullptr;
}  // namespace

void SetActorEntryHook(const ActorEntryHook* hook) {
    s_hook = hook;
}

TActor* EntryActorThroughManager(CActorEntryParam& param) {
    return s_hook != nullptr && s_hook->m_entry != nullptr ? s_hook->m_entry(param) : nullptr;
}

TActor* FindActorThroughManager(const CHash& name, int32_t n) {
    return s_hook != nullptr && s_hook->m_find != nullptr ? s_hook->m_find(name, n) : nullptr;
}
