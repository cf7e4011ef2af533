/*
 * Keeps the parsed groups in one program-wide table and answers lookups by hash. g_groups and
 * g_groupHashes are parallel arrays, and g_groupIndex maps a name hash to a position in them, so
 * the three must change together. Parse works in stages: it checks the image, counts the entries
 * per group, allocates storage, commits it, then reads the image a second time to fill it. The
 * lookups start at FindGroup and work on the group's hash arrays, which run parallel to its
 * entries. Nothing here locks, so Parse and Clear must not overlap a lookup on another thread.
 */
#include "FnameTable.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "ZodivMemory.h"
#include "ZodivPrint.h"

namespace {

// Holds the name hash of the group at the same position in g_groups.
Zodiv::PArray<NameHash> g_groupHashes;
Zodiv::PArray<FnameGroup> g_groups;

inline int32_t ReadInt32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Group index by name hash, kept beside the two arrays so that neither a
// table of many groups nor a lookup walks them.
std::unordered_map<NameHash, uint32_t> g_groupIndex;

// The pointer leads into g_groups, whose storage Parse replaces when an image brings a new group,
// so it must not be kept across a Parse.
FnameGroup* FindGroup(NameHash hash) {
    const auto found = g_groupIndex.find(hash);
    return found != g_groupIndex.end() ? &g_groups[found->second] : nullptr;
}

// Moves an array's storage into another without copying its elements.
template <typename T>
void TakeArray(Zodiv::PArray<T>& to, Zodiv::PArray<T>& from) {
    to.setArray(from.m_els, from.m_count);
    // The source is emptied after the hand-over so that a single array refers to the storage.
    from.m_els = nullptr;
    from.m_count = 0;
}

// New storage of one group's three arrays, sized for its entries after an image.
struct GroupStorage {
    // Position in g_groups; for a new group it exists there only after the commit.
    uint32_t m_group = 0;
    uint32_t m_count = 0;  // entries after the image
    // Next entry to write. It starts at the number of entries the group already has, which are
    // copied over first.
    uint32_t m_filled = 0;
    FnameEntry* m_entries = nullptr;
    NameHash* m_nameHashes = nullptr;
    NameHash* m_typeHashes = nullptr;

    // Meant for storage that was not committed: after the commit the group's own arrays hold these
    // pointers.
    void free() {
        Zodiv::FreeMemory(m_entries);
        Zodiv::FreeMemory(m_nameHashes);
        Zodiv::FreeMemory(m_typeHashes);
        m_entries = nullptr;
        m_nameHashes = m_typeHashes = nullptr;
    }
};

// Here a wanted hash of 0 is the wildcard. KeyMatches takes a null key instead, so a key whose
// hash comes out as 0 is still compared.
inline bool Matches(NameHash wanted, NameHash value) {
    return wanted == 0 || wanted == value;
}

inline bool KeyMatches(const char* key, NameHash keyHash, NameHash value) {
    return key == nullptr || keyHash == value;
}

// L bytes of the image into a zeroed field that keeps a NUL behind them.
void CopyName(char (&field)[33], const uint8_t* bytes, uint32_t length) {
    // The length is at most 32, which Parse checks, so at least the last of the 33 zeroed bytes
    // stays NUL.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, bytes, length);
}

// The file name without folder and extension: S is the text after the last
// "../", F the text after the last "/". When S holds a ".", F up to its first
// "." (the first "." of S, or of F when S's lies in a folder name); else the
// whole path.
void MakeBaseName(const char* path, char (&base)[128]) {
    // "../data/menu.v2.bin" gives S "data/menu.v2.bin" and F "menu.v2.bin", hence "menu".
    // "a.b/c.d" takes the second dot search, because its first dot lies before F, and gives "c".
    // "data/menu" has no dot and is kept whole.
    const char* s = path;
    for (const char* p = std::strstr(path, "../"); p != nullptr; p = std::strstr(p + 1, "../")) s = p + 3;
    const char* slash = std::strrchr(path, '/');
    const char* f = slash != nullptr ? slash + 1 : path;
    const char* dot = std::strchr(s, '.');
    if (dot == nullptr) {
        std::strcpy(base, path);
        return;
    }
    if (dot < f) dot = std::strchr(f, '.');
    const size_t length = dot != nullptr ? size_t(dot - f) : std::strlen(f);
    std::memcpy(base, f, length);
    base[length] = '\0';
}

// Whether the groups of an image lie inside it with terminated paths; the
// reason when they do not.
const char* CheckGroups(const uint8_t* bytes, size_t size, int32_t groups, uint32_t length) {
    // For a name length of 32 an entry takes 4 + 64 + 128 = 196 bytes. The 64-bit type keeps the
    // product with a large entry count from wrapping.
    const uint64_t entrySize = FnameTable::ENTRY_LEAD + 2 * uint64_t(length) + FnameTable::PATH_SIZE;
    uint64_t pos = FnameTable::HEADER_SIZE;
    for (int32_t g = 0; g < groups; ++g) {
        // pos never passes size: Parse has checked the header, and the advances below are covered
        // by a check first. The subtraction therefore cannot wrap.
        if (size - pos < uint64_t(length) + 4) return "a group is truncated";
        const int32_t entries = ReadInt32(bytes + pos + length);
        if (entries < 0) return "a group has a negative entry count";
        pos += length + 4;
        if (uint64_t(entries) * entrySize > size - pos) return "a group's entries are truncated";
        for (int32_t e = 0; e < entries; ++e, pos += entrySize) {
            // Parse copies the path with strcpy into a field of PATH_SIZE bytes, so a NUL must lie
            // within them.
            const uint8_t* path = bytes + pos + FnameTable::ENTRY_LEAD + 2 * length;
            if (std::memchr(path, 0, FnameTable::PATH_SIZE) == nullptr) return "a path is not terminated";
        }
    }
    return nullptr;
}

const FnameEntry* FindEntry(NameHash groupHash, NameHash name, NameHash type, int32_t n) {
    const FnameGroup* group = FindGroup(groupHash);
    if (group == nullptr || n < 0) return nullptr;
    // Without a filter, entry n is taken directly, which gives the same result as counting matches
    // but needs no scan.
    if (name == 0 && type == 0) {
        return static_cast<uint32_t>(n) < group->m_entries.getCount() ? &group->m_entries[uint32_t(n)] : nullptr;
    }
    for (uint32_t i = 0; i < group->m_entries.getCount(); ++i) {
        // n is counted down on matches only, because && stops at a failed test. With n = 1 and
        // matches at entries 2, 5 and 7, entry 2 lowers n to 0 and entry 5 is returned.
        if (Matches(name, group->m_nameHashes[i]) && Matches(type, group->m_typeHashes[i]) && n-- == 0) {
            return &group->m_entries[i];
        }
    }
    return nullptr;
}

// Distinct values of one field among the entries whose other field is the
// filter; calls found(entry) for each, in order of first appearance, until it
// returns false.
template <class Found>
void ForEachUnique(const FnameGroup& group, bool types, const char* filter, Found found) {
    const NameHash filterHash = vor::CalcNameHash(filter);
    const Zodiv::PArray<NameHash>& values = types ? group.m_typeHashes : group.m_nameHashes;
    const Zodiv::PArray<NameHash>& others = types ? group.m_nameHashes : group.m_typeHashes;
    for (uint32_t i = 0; i < group.m_entries.getCount(); ++i) {
        if (!KeyMatches(filter, filterHash, others[i])) continue;
        bool seen = false;
        // An entry is new when no earlier entry that passes the filter has the same hash, so types
        // A, B, A report entries 0 and 1. The work grows with the square of the group's entry
        // count.
        for (uint32_t j = 0; j < i && !seen; ++j) {
            seen = KeyMatches(filter, filterHash, others[j]) && values[j] == values[i];
        }
        if (!seen && !found(group.m_entries[i])) return;
    }
}

}  // namespace

// Entries are appended: a group that the table already has, or that the image names twice, keeps
// its earlier entries and gains the new ones behind them. Entries with the same name and type are
// not merged; lookups tell them apart by n.
Zodiv::PResult FnameTable::Parse(const void* image, size_t size, const char* source) {
    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    if (source == nullptr) source = "";
    if (bytes == nullptr || size < HEADER_SIZE) {
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "File-name table %s is corrupt: the header is truncated\n", source);
        return Zodiv::PE_CORRUPT;
    }
    const int32_t groups = ReadInt32(bytes);
    const int32_t length = ReadInt32(bytes + 12);
    // The upper limit on the length is what lets CopyName write into its 33-byte fields.
    if (length < 1 || length > int32_t(MAX_NAME_LENGTH) || groups <= 0) return Zodiv::PE_NOERR;
    const uint32_t l = static_cast<uint32_t>(length);
    // The passes below read the image without testing bounds again, so they depend on this check.
    if (const char* error = CheckGroups(bytes, size, groups, l)) {
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "File-name table %s is corrupt: %s\n", source, error);
        return Zodiv::PE_CORRUPT;
    }

    // The counts are known before anything is added: each group's arrays are
    // allocated once at their final size, and nothing changes unless all of
    // the storage could be had.
    std::unordered_map<NameHash, uint32_t> touched;  // group index: its slot in storage
    std::vector<GroupStorage> storage;
    std::vector<FnameGroup> added;  // new groups, in order of first appearance
    const uint32_t existing = g_groups.getCount();
    const uint8_t* p = bytes + HEADER_SIZE;
    for (int32_t g = 0; g < groups; ++g) {
        FnameGroup fresh{};
        CopyName(fresh.m_name, p, l);
        // The hash is taken from the copy, since a name of the full length has no NUL of its own
        // in the image.
        fresh.m_hash = vor::CalcNameHash(fresh.m_name);
        const uint32_t entries = uint32_t(ReadInt32(p + l));
        p += l + 4 + uint64_t(entries) * (ENTRY_LEAD + 2 * l + PATH_SIZE);
        uint32_t index;
        if (const auto found = g_groupIndex.find(fresh.m_hash); found != g_groupIndex.end()) {
            index = found->second;
        } else {
            // The position the record will have after the commit: with 3 existing groups the first
            // new one gets 3 and the next 4. The index entry is made now so that a repeat of the
            // name later in the image finds it; a refusal has to remove it again.
            index = existing + uint32_t(added.size());
            g_groupIndex.emplace(fresh.m_hash, index);
            added.push_back(fresh);
        }
        // A group named twice in the image shares one storage slot, so its counts add up.
        auto [slot, isNew] = touched.emplace(index, uint32_t(storage.size()));
        if (isNew) {
            GroupStorage group;
            group.m_group = index;
            group.m_count = group.m_filled = index < existing ? g_groups[index].m_entries.getCount() : 0;
            storage.push_back(group);
        }
        GroupStorage& group = storage[slot->second];
        // Once over the limit the count stays one past it, because a later addition exceeds the
        // limit too.
        if (uint64_t(group.m_count) + entries > Zodiv::PARRAY_COUNT_MASK) {
            group.m_count = Zodiv::PARRAY_COUNT_MASK + 1;  // refused below
        } else {
            group.m_count += entries;
        }
    }

    Zodiv::PArray<NameHash> hashes;
    Zodiv::PArray<FnameGroup> records;
    bool refused = false;
    // The group arrays are rebuilt only when groups are added; otherwise the records stay where
    // they are and just their entry arrays change.
    if (!added.empty()) {
        const uint32_t count = existing + uint32_t(added.size());
        hashes.setArray(Zodiv::PArray<NameHash>::copyToNewStorage(count, g_groupHashes.getData(), existing), count);
        refused = hashes.getData() == nullptr || records.resize(count) != Zodiv::PE_NOERR;
    }
    for (GroupStorage& group : storage) {
        if (refused) break;
        if (group.m_count > Zodiv::PARRAY_COUNT_MASK) {
            refused = true;
            break;
        }
        const FnameGroup* old = group.m_group < existing ? &g_groups[group.m_group] : nullptr;
        // Entries from before this image, which go to the front of the new storage.
        const uint32_t keep = group.m_filled;
        group.m_entries = Zodiv::PArray<FnameEntry>::copyToNewStorage(
            group.m_count, old != nullptr ? old->m_entries.getData() : nullptr, keep);
        group.m_nameHashes = Zodiv::PArray<NameHash>::copyToNewStorage(
            group.m_count, old != nullptr ? old->m_nameHashes.getData() : nullptr, keep);
        group.m_typeHashes = Zodiv::PArray<NameHash>::copyToNewStorage(
            group.m_count, old != nullptr ? old->m_typeHashes.getData() : nullptr, keep);
        // A group without entries needs no storage, so null arrays are no failure there.
        refused = group.m_count != 0 &&
                  (group.m_entries == nullptr || group.m_nameHashes == nullptr || group.m_typeHashes == nullptr);
    }
    // g_groups and g_groupHashes are still untouched here; besides the new storage, only the index
    // has to be put back.
    if (refused) {
        for (GroupStorage& group : storage) group.free();
        for (size_t i = 0; i < added.size(); ++i) g_groupIndex.erase(added[i].m_hash);
        return Zodiv::PE_OUT_OF_MEMORY;
    }

    // Commit: the old group records hand their arrays over to the new ones.
    if (!added.empty()) {
        for (uint32_t i = 0; i < existing; ++i) {
            FnameGroup& to = records[i];
            FnameGroup& from = g_groups[i];
            to.m_hash = from.m_hash;
            std::memcpy(to.m_name, from.m_name, sizeof to.m_name);
            TakeArray(to.m_entries, from.m_entries);
            TakeArray(to.m_nameHashes, from.m_nameHashes);
            TakeArray(to.m_typeHashes, from.m_typeHashes);
        }
        for (size_t i = 0; i < added.size(); ++i) {
            records[existing + uint32_t(i)].m_hash = added[i].m_hash;
            std::memcpy(records[existing + uint32_t(i)].m_name, added[i].m_name, sizeof added[i].m_name);
            hashes[existing + uint32_t(i)] = added[i].m_hash;
        }
        // From here on the positions given to new groups exist in g_groups, which the next loop
        // depends on.
        TakeArray(g_groupHashes, hashes);
        TakeArray(g_groups, records);
    }
    for (GroupStorage& group : storage) {
        FnameGroup& record = g_groups[group.m_group];
        // The record's arrays take over the new storage at its final count. The part behind the
        // kept entries is still unfilled; the pass below writes it and has no early return.
        record.m_entries.setArray(group.m_entries, group.m_count);
        record.m_nameHashes.setArray(group.m_nameHashes, group.m_count);
        record.m_typeHashes.setArray(group.m_typeHashes, group.m_count);
    }

    p = bytes + HEADER_SIZE;
    for (int32_t g = 0; g < groups; ++g) {
        char name[33];
        CopyName(name, p, l);
        const int32_t entries = ReadInt32(p + l);
        p += l + 4;
        // Goes from name to position to slot, as the counting pass did. A group with 5 entries
        // that the image lists twice, with 2 and 3, got room for 10: the first block fills 5 and
        // 6, the second 7 to 9.
        GroupStorage& group = storage[touched[g_groupIndex[vor::CalcNameHash(name)]]];
        FnameGroup& record = g_groups[group.m_group];
        for (int32_t e = 0; e < entries; ++e, ++group.m_filled) {
            FnameEntry& entry = record.m_entries[group.m_filled];
            const uint8_t* entryName = p + ENTRY_LEAD;
            CopyName(entry.m_name, entryName, l);
            CopyName(entry.m_type, entryName + l, l);
            std::strcpy(entry.m_path, reinterpret_cast<const char*>(entryName + 2 * l));
            MakeBaseName(entry.m_path, entry.m_baseName);
            // Written at the same position as the entry, because the lookups test the hash at i
            // and return the entry at i.
            record.m_nameHashes[group.m_filled] = vor::CalcNameHash(entry.m_name);
            record.m_typeHashes[group.m_filled] = vor::CalcNameHash(entry.m_type);
            p += ENTRY_LEAD + 2 * l + PATH_SIZE;
        }
    }
    return Zodiv::PE_NOERR;
}

// The text lies in the group's entry array, which a later Parse replaces when its image names the
// group, so the pointer must not be kept across one.
const char* FnameTable::GetPath(NameHash group, NameHash name, NameHash type, int32_t n) {
    const FnameEntry* entry = FindEntry(group, name, type, n);
    return entry != nullptr ? entry->m_path : nullptr;
}

const char* FnameTable::GetBaseName(NameHash group, NameHash name, NameHash type, int32_t n) {
    const FnameEntry* entry = FindEntry(group, name, type, n);
    return entry != nullptr ? entry->m_baseName : nullptr;
}

// Zero hashes select the direct index in FindEntry, so n follows the order in which the entries
// were parsed.
const char* FnameTable::GetPathAt(NameHash group, int32_t n) {
    const FnameEntry* entry = FindEntry(group, 0, 0, n);
    return entry != nullptr ? entry->m_path : nullptr;
}

int32_t FnameTable::Count(const char* groupName, const char* name, const char* type) {
    const FnameGroup* group = FindGroup(vor::CalcNameHash(groupName));
    if (group == nullptr) return 0;
    if (name == nullptr && type == nullptr) return static_cast<int32_t>(group->m_entries.getCount());
    // When just one text is null, this relies on CalcNameHash giving 0 for it, the value Matches
    // takes as a wildcard.
    const NameHash nameHash = vor::CalcNameHash(name), typeHash = vor::CalcNameHash(type);
    int32_t count = 0;
    for (uint32_t i = 0; i < group->m_entries.getCount(); ++i) {
        if (Matches(nameHash, group->m_nameHashes[i]) && Matches(typeHash, group->m_typeHashes[i])) ++count;
    }
    return count;
}

// Tests one field and returns the other. For entries (a, X), (b, X), (a, Y), the key "a" by name
// with n = 1 passes over the first match and gives "Y".
const char* FnameTable::FindField(NameHash groupHash, int32_t n, bool byName, const char* key) {
    const FnameGroup* group = FindGroup(groupHash);
    if (group == nullptr || n < 0) return nullptr;
    const NameHash keyHash = vor::CalcNameHash(key);
    const Zodiv::PArray<NameHash>& hashes = byName ? group->m_nameHashes : group->m_typeHashes;
    for (uint32_t i = 0; i < group->m_entries.getCount(); ++i) {
        if (KeyMatches(key, keyHash, hashes[i]) && n-- == 0) {
            return byName ? group->m_entries[i].m_type : group->m_entries[i].m_name;
        }
    }
    return nullptr;
}

// Uses the same test as FindField, so its result is the number of values of n, from 0 up, that
// FindField can answer.
int32_t FnameTable::CountKey(NameHash groupHash, bool byName, const char* key) {
    const FnameGroup* group = FindGroup(groupHash);
    if (group == nullptr) return 0;
    const NameHash keyHash = vor::CalcNameHash(key);
    const Zodiv::PArray<NameHash>& hashes = byName ? group->m_nameHashes : group->m_typeHashes;
    int32_t count = 0;
    for (uint32_t i = 0; i < group->m_entries.getCount(); ++i) {
        if (KeyMatches(key, keyHash, hashes[i])) ++count;
    }
    return count;
}

const char* FnameTable::GetUnique(NameHash groupHash, int32_t n, bool types, const char* filter) {
    const FnameGroup* group = FindGroup(groupHash);
    if (group == nullptr || n < 0) return nullptr;
    const char* text = nullptr;
    ForEachUnique(*group, types, filter, [&](const FnameEntry& entry) {
        // Values before the wanted one are passed over by returning true; with n = 2 the third
        // distinct value is taken and the walk stops.
        if (n-- > 0) return true;
        text = types ? entry.m_type : entry.m_name;
        return false;
    });
    return text;
}

int32_t FnameTable::CountUnique(NameHash groupHash, bool types, const char* filter) {
    const FnameGroup* group = FindGroup(groupHash);
    if (group == nullptr) return 0;
    int32_t count = 0;
    // Returning true throughout makes the walk cover the whole group.
    ForEachUnique(*group, types, filter, [&](const FnameEntry&) {
        ++count;
        return true;
    });
    return count;
}

int32_t FnameTable::GetGroupCount() {
    return static_cast<int32_t>(g_groups.getCount());
}

// The index holds positions in g_groups, so it is cleared along with the arrays; a leftover hash
// would lead FindGroup to a record that is gone.
void FnameTable::Clear() {
    g_groups.resize(0);
    g_groupHashes.resize(0);
    g_groupIndex.clear();
}

void FnameTable::Free() {
    Clear();
}

// The result is also null when the allocation fails, so null does not prove a count of 0. The copy
// belongs to the caller.
uint32_t* DuplicateU32Array(uint32_t count, const uint32_t* words) {
    if (count == 0) return nullptr;
    auto* copy = static_cast<uint32_t*>(Zodiv::AllocateMemory(size_t(count) * sizeof(uint32_t)));
    if (copy != nullptr) std::memcpy(copy, words, size_t(count) * sizeof(uint32_t));
    return copy;
}
