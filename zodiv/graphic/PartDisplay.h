#pragma once
// Showing and hiding named parts of a model through the part-display table
// ("SGB") its package carries. A part is a set of (mesh, segment) entries, a
// group a named set of parts and groups. Each mesh instance of a model has
// one record: it knows its mesh's id in the model, the material each segment
// had at set-up and a state per segment. Hiding a segment takes its material
// out of the instance's set (nothing is drawn for it); hiding the whole
// instance unlinks it from its culling bounds. Requests wait for Apply.
#include <cstdint>
#include <vector>

#include "ZodivArray.h"

namespace Zodiv::PRendering {
class PMaterial;
class PMeshInstance;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

// The table's layout: a header of six 32-bit words (the first unread), part
// records of 72 bytes, group records of 40, a string-offset table and the
// strings, each behind its 16-bit length.
namespace parttable {
constexpr uint32_t HEADER_SIZE = 28;
constexpr uint32_t PART_RECORD_SIZE = 72;
constexpr uint32_t GROUP_RECORD_SIZE = 40;
constexpr int32_t MAX_ENTRIES = 16;
constexpr int32_t MAX_MEMBERS = 16;
}  // namespace parttable

// Whether the bytes are a whole table: counts, record areas, string offsets
// and every string a record names lie inside them. Why not, when not.
bool CheckPartTable(const uint8_t* table, uint32_t size, const char** why = nullptr);

class PartDisplay {
public:
    enum State : int32_t { HIDDEN = 0, SHOWN = 1, HIDE_REQUESTED = 2, SHOW_REQUESTED = 3 };

    PartDisplay() = default;
    ~PartDisplay() { Release(); }
    PartDisplay(const PartDisplay&) = delete;
    PartDisplay& operator=(const PartDisplay&) = delete;

    // Keeps the instance, the mesh id and the table (not owned; a table that
    // fails CheckPartTable is not kept), saves each segment's material and
    // shows everything.
    void Init(Zodiv::PRendering::PMeshInstance* instance, int32_t meshId, const uint8_t* table, uint32_t tableSize);
    // A record as before Init; its arrays are freed, so a cleared record
    // never leaks what an earlier Init made.
    void Clear();
    // The same, where the record's owner releases its mesh.
    void Release() { Clear(); }

    // Index of the first group of the name; -1 for none or without a table.
    int32_t FindGroup(const char* name, int32_t length) const;
    bool HasGroup(const char* name, int32_t length) const { return FindGroup(name, length) >= 0; }
    // "all" asks for every part; another name for the group of that name,
    // whose members are groups (first match, never itself) or parts.
    void Hide(const char* name, int32_t length);
    void Show(const char* name, int32_t length);
    void HidePart(int32_t part);
    void ShowPart(int32_t part);
    // Whether the last entry of the part for this mesh is shown; true when
    // the part has none for it, false without a table.
    bool IsPartShown(int32_t part) const;
    // The requests take effect.
    void Apply();

    Zodiv::PRendering::PMeshInstance* GetInstance() const { return m_instance; }
    int32_t GetMeshId() const { return m_meshId; }
    int32_t GetInstanceState() const { return m_instanceState; }
    int32_t GetSegmentState(uint32_t segment) const;
    int32_t GetPartCount() const;
    int32_t GetGroupCount() const;

private:
    void RequestPart(int32_t part, int32_t state);
    void RequestGroup(int32_t group, int32_t state, std::vector<uint8_t>& expanded);
    void Request(const char* name, int32_t length, int32_t state);

    Zodiv::PRendering::PMeshInstance* m_instance = nullptr;
    int32_t m_meshId = 0;
    Zodiv::PArray<Zodiv::PRendering::PMaterial*> m_savedMaterials;
    Zodiv::PArray<int32_t> m_segmentStates;
    int32_t m_instanceState = 0;
    const uint8_t* m_table = nullptr;
    uint32_t m_tableSize = 0;
};

}  // namespace vor::zodiv
