/*
 * Keeps a fixed table of item ids per shop kind in file-wide state, added without duplicates until
 * a kind is full and read back by index.
 */
#include "ItemSeenNotes.h"

namespace {

constexpr int32_t kSeenRoom[4] = {9, 35, 103, 14};

struct SeenNotes {
    int32_t m_count[4];
    // The width must be at least the largest entry of kSeenRoom, here 103.
    int32_t m_ids[4][103];
};

SeenNotes s_seen{};

bool IsShopKind(int32_t kind) {
    return kind >= 0 && kind < 4;
}

}  // namespace

void NoteItemSeen(int32_t kind, int32_t id) {
    if (!IsShopKind(kind)) return;
    int32_t& count = s_seen.m_count[kind];
    for (int32_t i = 0; i < count; ++i)
        if (s_seen.m_ids[kind][i] == id) return;
    // Checked after the search for duplicates; a new id is dropped when full.
    if (count >= kSeenRoom[kind]) return;
    s_seen.m_ids[kind][count++] = id;
}

void ClearItemSeenNotes() {
    s_seen = SeenNotes{};
}

int32_t GetItemSeenNoteCount(int32_t kind) {
    return IsShopKind(kind) ? s_seen.m_count[kind] : 0;
}

int32_t GetItemSeenNote(int32_t kind, int32_t index) {
    if (!IsShopKind(kind) || index < 0 || index >= s_seen.m_count[kind]) return -1;
    return s_seen.m_ids[kind][index];
}

int32_t GetItemSeenNoteRoom(int32_t kind) {
    return IsShopKind(kind) ? kSeenRoom[kind] : 0;
}
