#pragma once
// The shop items shown as "new" during one visit of the battle setting
// screen. The shop notes every new row it lists; when the player leaves the
// screen, the noted rows still on sale are marked seen in the progress data,
// so that they stop showing as new on the next visit. Each kind keeps a
// short list of its own.
#include <cstdint>

enum : int32_t { SEEN_CONSUMABLES, SEEN_WEAPONS, SEEN_SKILLS, SEEN_RINGS, SEEN_KINDS };

// How many ids each kind keeps.
inline constexpr int32_t SEEN_LIMITS[SEEN_KINDS] = {9, 35, 103, 14};

// Notes id of kind (0 consumables, 1 weapons, 2 skills, 3 rings). False when
// it was noted already, the kind's list is full or the kind is unknown.
bool NoteItemSeen(int32_t kind, int32_t id);
// The ids noted of a kind (0 for an unknown kind) and the i-th of them.
int32_t GetSeenItemCount(int32_t kind);
int32_t GetSeenItem(int32_t kind, int32_t index);
// Empties every list.
void ClearSeenItems();
// Walks the shop's rows of each kind and marks those noted as seen, then
// empties every list.
void MarkNotedItemsSeen();
