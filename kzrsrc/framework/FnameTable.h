#pragma once
// The file-name tables. The game never names a data file in code: it asks
// these tables for the path of an entry by group, name and type, all by
// NameHash. Every ".fnm" file of the folder "Fnames" is parsed into the one
// program-wide table at boot.
//
// ".fnm" file, 32-bit little-endian: group count G, two words not read, name
// length L (1 to 32), then G groups: name (L bytes, NUL-padded), entry count
// E, E entries of 4 bytes not read, name and type (L bytes each) and path
// (128 bytes, NUL-terminated, relative to the game folder).
#include <cstddef>
#include <cstdint>

#include "NameHash.h"
#include "ZodivArray.h"
#include "ZodivResult.h"

// Name and type fields keep one byte more than the longest name, so a name
// of the full 32 characters still ends in a NUL.
struct FnameEntry {
    char m_name[33];
    char m_type[33];
    char m_path[128];
    char m_baseName[128];  // the file name without folder and extension
};

struct FnameGroup {
    NameHash m_hash;
    char m_name[33];
    Zodiv::PArray<FnameEntry> m_entries;
    Zodiv::PArray<NameHash> m_nameHashes;
    Zodiv::PArray<NameHash> m_typeHashes;
};

class FnameTable {
public:
    static constexpr uint32_t HEADER_SIZE = 16;
    static constexpr uint32_t MAX_NAME_LENGTH = 32;
    static constexpr uint32_t PATH_SIZE = 128;
    static constexpr uint32_t ENTRY_LEAD = 4;  // bytes before an entry's name, not read

    // Adds one ".fnm" image. An image with no groups or an unusable name
    // length adds nothing and is no error. 6 when it is truncated or corrupt:
    // nothing is added and the reason is printed (level 3) after the source.
    static Zodiv::PResult Parse(const void* bytes, size_t size, const char* source);

    // A hash of 0 matches every value. With a name or type: the n-th entry
    // (from 0) matching both; else entry n. Null when missing.
    static const char* GetPath(NameHash group, NameHash name, NameHash type, int32_t n);
    static const char* GetBaseName(NameHash group, NameHash name, NameHash type, int32_t n);
    static const char* GetPathAt(NameHash group, int32_t n);
    // Entries matching name and type (null texts match all); 0 without the group.
    static int32_t Count(const char* group, const char* name, const char* type);
    // By name: the n-th entry named key, giving its type text; else the n-th
    // entry of type key, giving its name text. A null key matches every entry.
    static const char* FindField(NameHash group, int32_t n, bool byName, const char* key);
    static int32_t CountKey(NameHash group, bool byName, const char* key);
    // The n-th distinct type (types) or name, in order of first appearance,
    // among entries whose other field is the filter (null: all entries).
    static const char* GetUnique(NameHash group, int32_t n, bool types, const char* filter);
    static int32_t CountUnique(NameHash group, bool types, const char* filter);

    static int32_t GetGroupCount();
    static void Clear();
    static void Free();
};

// An engine-heap copy of count 32-bit words; null for count 0.
uint32_t* DuplicateU32Array(uint32_t count, const uint32_t* words);
