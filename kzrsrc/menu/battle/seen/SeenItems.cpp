/*
 * Collects the ids of items noted per kind and later marks those found among the shop rows. The
 * lists are shared by the whole program and last until they are cleared, which MarkNotedItemsSeen
 * does itself at the end. Callers can read the notes by kind and index before that.
 */
#include "SeenItems.h"

#include "ItemData.h"

namespace {

struct SeenList {
    int32_t m_ids[103];
    int32_t m_count;
};

SeenList g_seen[SEEN_KINDS];

bool IsNoted(const SeenList& list, int32_t id) {
    for (int32_t i = 0; i < list.m_count; ++i)
        if (list.m_ids[i] == id) return true;
    return false;
}

void MarkSeen(int32_t kind, int32_t id) {
    switch (kind) {
        case SEEN_CONSUMABLES:
            MarkConsumableSeen(id);
            break;
        case SEEN_WEAPONS:
            MarkWeaponSeen(id);
            break;
        case SEEN_SKILLS:
            MarkSkillSeen(id);
            break;
        default:
            MarkRingSeen(id);
            break;
    }
}

}  // namespace

bool NoteItemSeen(int32_t kind, int32_t id) {
    if (kind < 0 || kind >= SEEN_KINDS) return false;
    SeenList& list = g_seen[kind];
    // A repeat or a full list is refused, so ids stay unique and the count keeps to the kind's
    // limit.
    if (IsNoted(list, id) || list.m_count >= SEEN_LIMITS[kind]) return false;
    list.m_ids[list.m_count++] = id;
    return true;
}

int32_t GetSeenItemCount(int32_t kind) {
    return kind >= 0 && kind < SEEN_KINDS ? g_seen[kind].m_count : 0;
}

int32_t GetSeenItem(int32_t kind, int32_t index) {
    if (index < 0 || index >= GetSeenItemCount(kind)) return 0;
    return g_seen[kind].m_ids[index];
}

void ClearSeenItems() {
    // Resetting the count is enough, since the ids beyond it are not read.
    for (SeenList& list : g_seen) list.m_count = 0;
}

void MarkNotedItemsSeen() {
    for (int32_t kind = 0; kind < SEEN_KINDS; ++kind) {
        for (ShopIterator it(kind); const ItemRecord* row = it.Get(); it.Next()) {
            const int32_t id = CItemRef(row).GetId();
            if (IsNoted(g_seen[kind], id)) MarkSeen(kind, id);
        }
    }
    ClearSeenItems();
}
