#pragma once
// Motions made on another skeleton put some bones at the other skeleton's
// lengths. The actor's sub-bone name table names, per motion, the base
// skeleton it was made on (a base-bone cluster, TSubBoneData); the corrector
// keeps, per base skeleton, how far each of the mesh's joints sits from that
// skeleton's joint of the same name, and takes the difference out of the
// joints a motion animates.
#include <cstdint>

#include "ZodivMemory.h"

namespace Zodiv::PAnimation {
class PAnimationClip;
}
namespace Zodiv::PRendering {
class PMeshInstance;
}

// The table: int32 entry count, int32 offset of the entries, int32 offset
// of the string-offset array, int32 offset of the string area (offsets from
// the table's start; little-endian). An entry is two 16-bit string indices
// (motion name, base-bone name), entries sorted by motion name without
// regard to case. The string-offset array runs up to the string area, one
// int32 per string, relative to the area; each string is preceded by its
// 16-bit length.
namespace subbonetable {
constexpr uint32_t HEADER_SIZE = 16;
constexpr uint32_t ENTRY_SIZE = 4;
constexpr int32_t KEY_MAX = 128;
}  // namespace subbonetable

// A checked view of a table; never reads outside the bytes it was opened on.
class CSubBoneTable {
public:
    // False, with the view empty, when the bytes are not a whole table: the
    // header, the entries, the offset array and every string an entry names
    // must lie inside them. Why, when asked.
    bool Open(const uint8_t* bytes, uint32_t size, const char** why = nullptr);
    void Close() { *this = CSubBoneTable(); }
    bool IsOpen() const { return m_bytes != nullptr; }

    int32_t GetCount() const { return m_count; }
    // Not terminated: length out. Null outside.
    const char* GetMotionName(int32_t entry, int32_t* length) const;
    const char* GetBaseBoneName(int32_t entry, int32_t* length) const;
    // The entry whose key (at most 128 characters) the motion name equals or
    // begins with, found by halving; -1 when none.
    int32_t FindMotion(const char* motion) const;

private:
    const char* GetString(uint32_t index, int32_t* length) const;

    const uint8_t* m_bytes = nullptr;
    uint32_t m_size = 0;
    int32_t m_count = 0;
    uint32_t m_entries = 0;
    uint32_t m_stringOffsets = 0;
    uint32_t m_stringArea = 0;
    uint32_t m_stringCount = 0;
};

class CMotionSubBone {
public:
    static constexpr int32_t GROUP_MAX = 4;
    static constexpr int32_t OFFSET_MAX = 128;

    struct Offset {
        float m_offset[4];
        int32_t m_joint;
    };
    struct Group {
        int32_t m_baseBone = -1;  // TSubBoneData index
        int32_t m_count = 0;
        Offset m_offsets[OFFSET_MAX];
    };

    // The distinct base-bone names of the table (the first four), each
    // found among the base-bone clusters, and per named node of that cluster
    // whose name is a joint of the mesh the node's translation minus the
    // joint's in the mesh's bind pose (zero offsets left out). False when
    // the table is refused; the corrector then does nothing.
    bool Setup(const uint8_t* table, uint32_t size, Zodiv::PRendering::PMeshInstance* mesh);
    // Entry of the motion in the table, or -1.
    int32_t FindMotion(const char* name) const { return m_table.FindMotion(name); }
    // Each offset of the motion's base skeleton, turned by its joint's
    // current rotation, taken off the joint's translation, for the joints
    // the motion animates.
    void Apply(const Zodiv::PAnimation::PAnimationClip* motion);

    int32_t GetGroupCount() const { return m_groupCount; }
    const Group& GetGroup(int32_t index) const { return m_groups[index]; }
    const CSubBoneTable& GetTable() const { return m_table; }

private:
    CSubBoneTable m_table;
    Zodiv::PRendering::PMeshInstance* m_mesh = nullptr;
    int32_t m_groupCount = 0;
    Group m_groups[GROUP_MAX];
};
