#pragma once
// The "new" rows the shop showed during one visit of the battle setting:
// per shop kind the ids, each once, up to the kind's room. The battle
// setting clears them when it opens.
#include <cstdint>

// Ignored for a kind outside 0..3, an id already noted or a full kind.
void NoteItemSeen(int32_t kind, int32_t id);
void ClearItemSeenNotes();
int32_t GetItemSeenNoteCount(int32_t kind);
// -1 outside the notes.
int32_t GetItemSeenNote(int32_t kind, int32_t index);
// 9 consumables, 35 weapons, 103 skills, 14 rings; 0 for other kinds.
int32_t GetItemSeenNoteRoom(int32_t kind);
