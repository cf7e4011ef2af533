/*
 * Keeps a show or hide state for one mesh instance and for each of its segments, changed by part
 * and group names from a binary table. CheckPartTable vets the table once in Init, and TableView
 * then reads it in place with no bounds tests of its own. A name passes from Request through
 * RequestGroup to RequestPart, which only notes a wish in the states. Apply then turns the wishes
 * into changes on the instance: its culling link and its material slots. Init must come first, and
 * a request shows no effect before Apply.
 */
#include "PartDisplay.h"

#include <cstring>
#include <vector>

#include "Geometry/Base/ZodivGeometryMeshSegmentBase.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "LOD/ZodivLODGroup.h"
#include "Rendering/ZodivRenderingMeshInstance.h"

namespace vor::zodiv {

using Zodiv::PRendering::PMaterial;
using Zodiv::PRendering::PMeshInstance;
using namespace parttable;

namespace {

// Copied with memcpy because the strings and their lengths may start at any byte, where a direct
// 32-bit or 16-bit load could be misaligned.
int32_t ReadInt32(const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, 4);
    return value;
}
int16_t ReadInt16(const uint8_t* at) {
    int16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

// The table's pieces once checked; all offsets lie inside it.
struct TableView {
    const uint8_t* m_bytes;
    int32_t m_parts, m_groups;
    uint32_t m_partsAt, m_groupsAt, m_offsetsAt, m_stringsAt;

    // Reads up to byte 27, so the size must have been held against HEADER_SIZE before. Nothing is
    // copied: the view is valid only as long as the table's bytes are.
    static TableView Of(const uint8_t* bytes) {
        return {bytes,
                ReadInt32(bytes + 4),
                ReadInt32(bytes + 8),
                uint32_t(ReadInt32(bytes + 12)),
                uint32_t(ReadInt32(bytes + 16)),
                uint32_t(ReadInt32(bytes + 20)),
                uint32_t(ReadInt32(bytes + 24))};
    }
    // A record is a name index, an entry count and 16 entries of 4 bytes: 8 + 64 = 72. Part 2 thus
    // starts 144 bytes after m_partsAt.
    const uint8_t* part(int32_t i) const { return m_bytes + m_partsAt + uint32_t(i) * PART_RECORD_SIZE; }
    const uint8_t* group(int32_t i) const { return m_bytes + m_groupsAt + uint32_t(i) * GROUP_RECORD_SIZE; }
    int32_t partEntries(int32_t i) const { return ReadInt32(part(i) + 4); }
    int32_t groupMembers(int32_t i) const { return ReadInt32(group(i) + 4); }
    // String i: its bytes and length (the 16-bit value before it).
    const uint8_t* string(int32_t index, int32_t* length) const {
        // The sum may wrap in 32 bits when the stored offset is negative, yet lands on the right
        // byte, since CheckString has proved the true sum to lie in the table.
        const uint32_t at = m_stringsAt + uint32_t(ReadInt32(m_bytes + m_offsetsAt + uint32_t(index) * 4));
        *length = ReadInt16(m_bytes + at - 2);
        return m_bytes + at;
    }
    // Compares lengths first, so the name needs no terminating zero and a prefix does not match.
    // An empty string in the table matches nothing.
    bool nameIs(int32_t index, const char* name, int32_t length) const {
        int32_t own = 0;
        const uint8_t* text = string(index, &own);
        return own > 0 && own == length && std::memcmp(text, name, size_t(length)) == 0;
    }
};

// Returns false so that a check can report and leave in one statement; callers that don't want the
// reason pass null.
bool Fail(const char** why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

// String index inside the offset table, and the string inside the bytes.
bool CheckString(const uint8_t* bytes, uint32_t size, uint32_t offsetsAt, uint32_t stringsAt, uint32_t stringCount,
                 int32_t index) {
    if (index < 0 || uint32_t(index) >= stringCount) return false;
    // Summed in 64 bits so that a negative or huge offset cannot wrap back into range. At least 2
    // bytes must lie before the string, for its length.
    const int64_t at = int64_t(stringsAt) + ReadInt32(bytes + offsetsAt + uint32_t(index) * 4);
    if (at < 2 || at > int64_t(size)) return false;
    const int16_t length = ReadInt16(bytes + at - 2);
    return length >= 0 && at + length <= int64_t(size);
}

}  // namespace

// The order matters: size before header, record areas before the records, offset table before any
// string. Each step reads only what the steps before it have proved to be inside.
bool CheckPartTable(const uint8_t* table, uint32_t size, const char** why) {
    if (table == nullptr) return Fail(why, "no table");
    if (size < HEADER_SIZE) return Fail(why, "shorter than its header");
    const TableView view = TableView::Of(table);
    if (view.m_parts < 0 || view.m_groups < 0) return Fail(why, "negative count");
    // A negative offset arrives here as at least 2^31, and the 64-bit sum keeps it from wrapping
    // to a small number.
    auto inside = [&](uint32_t at, uint64_t bytes) { return uint64_t(at) + bytes <= size; };
    if (view.m_parts > 0 && !inside(view.m_partsAt, uint64_t(view.m_parts) * PART_RECORD_SIZE))
        return Fail(why, "part records outside the table");
    if (view.m_groups > 0 && !inside(view.m_groupsAt, uint64_t(view.m_groups) * GROUP_RECORD_SIZE))
        return Fail(why, "group records outside the table");
    if (view.m_offsetsAt > size || view.m_stringsAt > size) return Fail(why, "strings outside the table");
    // The offset table runs to the string area, or to the end when it lies behind it.
    const uint32_t offsetsEnd = view.m_stringsAt > view.m_offsetsAt ? view.m_stringsAt : size;
    // With offsets at 200 and strings at 240 there is room for 40 / 4 = 10 strings, so indices 0
    // to 9 pass.
    const uint32_t stringCount = (offsetsEnd - view.m_offsetsAt) / 4;
    for (int32_t i = 0; i < view.m_parts; ++i) {
        const int32_t entries = view.partEntries(i);
        // More than 16 entries would run past the 72-byte record into the next one, or past the
        // table for the last part.
        if (entries < 0 || entries > MAX_ENTRIES) return Fail(why, "part entry count out of range");
        if (!CheckString(table, size, view.m_offsetsAt, view.m_stringsAt, stringCount, ReadInt32(view.part(i))))
            return Fail(why, "part name outside the table");
    }
    for (int32_t i = 0; i < view.m_groups; ++i) {
        const int32_t members = view.groupMembers(i);
        if (members < 0 || members > MAX_MEMBERS) return Fail(why, "group member count out of range");
        if (!CheckString(table, size, view.m_offsetsAt, view.m_stringsAt, stringCount, ReadInt32(view.group(i))))
            return Fail(why, "group name outside the table");
        for (int32_t m = 0; m < members; ++m) {
            if (!CheckString(table, size, view.m_offsetsAt, view.m_stringsAt, stringCount,
                             ReadInt16(view.group(i) + 8 + m * 2)))
                return Fail(why, "group member outside the table");
        }
    }
    return true;
}

// Call it while the instance still has its full materials: what the set holds now is what a later
// show puts back. Without a mesh only the state of the whole instance is kept.
void PartDisplay::Init(PMeshInstance* instance, int32_t meshId, const uint8_t* table, uint32_t tableSize) {
    Clear();
    m_instance = instance;
    m_meshId = meshId;
    if (CheckPartTable(table, tableSize)) {
        m_table = table;
        m_tableSize = tableSize;
    }
    m_instanceState = SHOWN;
    if (instance == nullptr || instance->m_mesh == nullptr) return;
    const uint32_t segments = instance->m_mesh->m_meshSegments.getCount();
    // Both arrays have one element per segment or none at all, as Apply indexes the two with the
    // same number.
    if (m_savedMaterials.resize(segments) != Zodiv::PE_NOERR || m_segmentStates.resize(segments) != Zodiv::PE_NOERR) {
        m_savedMaterials.resize(0);
        m_segmentStates.resize(0);
        return;
    }
    for (uint32_t i = 0; i < segments; ++i) {
        const uint32_t slot = instance->m_mesh->m_meshSegments[i].m_materialIndex;
        m_savedMaterials[i] = instance->m_materialSet != nullptr ? instance->m_materialSet->getMaterial(slot) : nullptr;
        m_segmentStates[i] = SHOWN;
    }
}

// State 0 equals HIDDEN, but with no instance Apply returns before it looks at it.
void PartDisplay::Clear() {
    m_instance = nullptr;
    m_meshId = 0;
    m_savedMaterials.resize(0);
    m_segmentStates.resize(0);
    m_instanceState = 0;
    m_table = nullptr;
    m_tableSize = 0;
}

int32_t PartDisplay::GetPartCount() const { return m_table ? TableView::Of(m_table).m_parts : 0; }
int32_t PartDisplay::GetGroupCount() const { return m_table ? TableView::Of(m_table).m_groups : 0; }

// Gives -1, which equals no State, for a segment past the array, so IsPartShown takes it as not
// shown.
int32_t PartDisplay::GetSegmentState(uint32_t segment) const {
    return segment < m_segmentStates.getCount() ? m_segmentStates[segment] : -1;
}

int32_t PartDisplay::FindGroup(const char* name, int32_t length) const {
    if (m_table == nullptr || name == nullptr) return -1;
    const TableView view = TableView::Of(m_table);
    for (int32_t i = 0; i < view.m_groups; ++i) {
        if (view.nameIs(ReadInt32(view.group(i)), name, length)) return i;
    }
    return -1;
}

// Walks the part's entries and takes those of this record's mesh; the same request may be sent to
// the record of every mesh in the model. A later request overwrites one that Apply has not yet
// seen.
void PartDisplay::RequestPart(int32_t part, int32_t state) {
    if (m_table == nullptr) return;
    const TableView view = TableView::Of(m_table);
    if (part < 0 || part >= view.m_parts) return;
    const uint8_t* record = view.part(part);
    for (int32_t e = 0; e < view.partEntries(part); ++e) {
        const int16_t segment = ReadInt16(record + 8 + e * 4);
        const int16_t mesh = ReadInt16(record + 10 + e * 4);
        if (mesh != m_meshId) continue;
        // A negative segment stands for the whole instance.
        if (segment < 0) {
            m_instanceState = state;
        } else if (uint32_t(segment) < m_segmentStates.getCount()) {
            m_segmentStates[uint32_t(segment)] = state;
        }
    }
}

void PartDisplay::HidePart(int32_t part) { RequestPart(part, HIDE_REQUESTED); }
void PartDisplay::ShowPart(int32_t part) { RequestPart(part, SHOW_REQUESTED); }

// The index must be a valid group and the table present; Request sees to both. Recursion depth is
// bounded by the group count, as each group is marked before its members are followed.
void PartDisplay::RequestGroup(int32_t group, int32_t state, std::vector<uint8_t>& expanded) {
    // Valid tables are acyclic; a corrupt one may loop or fan out without end,
    // so each group is expanded once per request. A group reached twice in
    // valid data would only repeat the same requests.
    if (expanded[size_t(group)] != 0) return;
    expanded[size_t(group)] = 1;
    const TableView view = TableView::Of(m_table);
    const uint8_t* record = view.group(group);
    for (int32_t m = 0; m < view.groupMembers(group); ++m) {
        int32_t length = 0;
        const char* name = reinterpret_cast<const char*>(view.string(ReadInt16(record + 8 + m * 2), &length));
        int32_t found = -1;
        // Groups go before parts. Because a group skips itself, a member with the group's own name
        // can still reach a part of that name.
        for (int32_t g = 0; g < view.m_groups && found < 0; ++g) {
            if (g != group && view.nameIs(ReadInt32(view.group(g)), name, length)) found = g;
        }
        if (found >= 0) {
            RequestGroup(found, state, expanded);
            continue;
        }
        for (int32_t p = 0; p < view.m_parts; ++p) {
            if (view.nameIs(ReadInt32(view.part(p)), name, length)) {
                RequestPart(p, state);
                break;
            }
        }
    }
}

// Only group names and "all" are known here: the name of a part that no group shares does nothing.
void PartDisplay::Request(const char* name, int32_t length, int32_t state) {
    if (m_table == nullptr || name == nullptr) return;
    if (length == 3 && std::memcmp(name, "all", 3) == 0) {
        for (int32_t p = 0; p < GetPartCount(); ++p) RequestPart(p, state);
        return;
    }
    const int32_t group = FindGroup(name, length);
    if (group < 0) return;
    std::vector<uint8_t> expanded(size_t(GetGroupCount()), 0);
    RequestGroup(group, state, expanded);
}

void PartDisplay::Hide(const char* name, int32_t length) { Request(name, length, HIDE_REQUESTED); }
void PartDisplay::Show(const char* name, int32_t length) { Request(name, length, SHOW_REQUESTED); }

bool PartDisplay::IsPartShown(int32_t part) const {
    if (m_table == nullptr) return false;
    const TableView view = TableView::Of(m_table);
    if (part < 0 || part >= view.m_parts) return true;
    const uint8_t* record = view.part(part);
    int32_t last = SHOWN;
    for (int32_t e = 0; e < view.partEntries(part); ++e) {
        const int16_t segment = ReadInt16(record + 8 + e * 4);
        if (ReadInt16(record + 10 + e * 4) != m_meshId) continue;
        last = segment < 0 ? m_instanceState : GetSegmentState(uint32_t(segment));
    }
    // A pending request counts as not shown, even SHOW_REQUESTED, until Apply settles it.
    return last == SHOWN;
}

// Instance and segments are handled apart: a level left out keeps its instance request for a later
// call, while its segment requests are carried out now.
void PartDisplay::Apply() {
    if (m_instance == nullptr) return;
    // A level of detail that the selection left out keeps its culling link
    // and its instance state: linking it again would draw every level.
    const Zodiv::PLOD::PLODLevel* level = m_instance->m_lodLevel;
    const bool levelOut =
        level != nullptr && level->m_viewStates.getCount() > 0 && level->m_viewStates[0].m_weight <= 0.0f;
    if (!levelOut) {
        const bool shown = m_instanceState == SHOWN || m_instanceState == SHOW_REQUESTED;
        // The link is written on each call, not just after a request, so it follows the state even
        // if it was changed elsewhere.
        if (Zodiv::PRendering::PMeshInstanceBounds* bounds = m_instance->m_bounds) {
            bounds->m_meshInstance = shown ? m_instance : nullptr;
        }
        m_instanceState = shown ? SHOWN : HIDDEN;
    }
    Zodiv::PGeometry::PMaterialSet* materials = m_instance->m_materialSet;
    for (uint32_t i = 0; i < m_segmentStates.getCount(); ++i) {
        int32_t& state = m_segmentStates[i];
        // Settled segments are passed over, so their slots are not written again.
        if (state != HIDE_REQUESTED && state != SHOW_REQUESTED) continue;
        const uint32_t slot = m_instance->m_mesh->m_meshSegments[i].m_materialIndex;
        // The slot is the segment's index into the material set, not the segment number, so
        // segment 3 may well empty slot 0.
        if (materials != nullptr) materials->setMaterial(slot, state == HIDE_REQUESTED ? nullptr : m_savedMaterials[i]);
        state = state == HIDE_REQUESTED ? HIDDEN : SHOWN;
    }
}

}  // namespace vor::zodiv
