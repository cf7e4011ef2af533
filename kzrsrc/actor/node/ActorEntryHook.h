#pragma once
// Actors are made and found by the actor manager, which sits above this
// library; it installs this hook while it lives, so that entities can make
// the actors they need (an enemy's sub actor, a thrown weapon) and find
// named ones (the mirage clone).
#include <cstdint>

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
