/*
 * Forwards making and finding actors to the installed hook, answering null when the hook or the
 * function needed is absent.
 */
#include "ActorEntryHook.h"

namespace {
// Only the pointer is kept, so the hook object must stay alive while installed.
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

bool IsActorStillThere(const TActor* actor, NameHash name) {
    if (actor == nullptr) return false;
    // The lookup reads the hash alone.
    CHash key("");
    key.m_hash = name;
    // Steps through the actors sharing the name until the lookup answers null; the third one is
    // met at n = 2.
    for (int32_t n = 0;; ++n) {
        const TActor* found = FindActorThroughManager(key, n);
        if (found == nullptr) return false;
        if (found == actor) return true;
    }
}
