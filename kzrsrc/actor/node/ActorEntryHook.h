#pragma once
// Actors are made and found by the actor manager, which sits above this
// library; it installs this hook while it lives, so that entities can make
// the actors they need (an enemy's sub actor, a thrown weapon) and find
// named ones (the mirage clone).
#include <cstdint>

#include "NameHash.h"

class CHash;
class TActor;
struct CActorEntryParam;

struct ActorEntryHook {
    TActor* (*m_entry)(CActorEntryParam& param);
    // The n-th live actor of the name.
    TActor* (*m_find)(const CHash& name, int32_t n);
};

// Null uninstalls.
void SetActorEntryHook(const ActorEntryHook* hook);
// Null while no manager runs.
TActor* EntryActorThroughManager(CActorEntryParam& param);
TActor* FindActorThroughManager(const CHash& name, int32_t n);
// A pointer to an actor kept across frames, and the name hash it had when
// taken: whether it is still one of the live actors of that name. Only
// addresses are compared, so an actor released since is never read here;
// false while no manager runs.
bool IsActorStillThere(const TActor* actor, NameHash name);
