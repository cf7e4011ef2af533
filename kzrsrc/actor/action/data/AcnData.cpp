/*
 * Loads packed action data into one owned buffer, checks its offsets once, then serves raw
 * pointers into it. ReadChunks walks the chunks, matches each name to a slot and refuses the whole
 * load when a known chunk's tables point outside its payload. The free functions then step from
 * table to record to row to cell without knowing any size, so they rely on that check having
 * passed. Their pointers stay valid until the next ReadChunks or Clear, or until the manager is
 * destroyed.
 */
#include "AcnData.h"

#include <cmath>
#include <cstring>
#include <new>

// The index here is the slot number, so the order must match the slot constants. Slot 0 stands for
// no chunk. Raising ACN_CHUNK_SLOTS without adding a name leaves a null entry that strcmp would
// read.
const char* const kAcnChunkNames[ACN_CHUNK_SLOTS] = {
    "",         "Action", "ActionCommand", "ActionEndTerm", "Position", "Collision", "Combo",
    "Combo2",   "Param",  "PlParam",       "EnParam",       "AIParam",  "DamageDirection",
    "AI",       "AIAction", "AIState",     "UIPosition",    "Bullet",
};

namespace {

// Copies the bytes because nothing in the data guarantees that an offset is aligned for an int.
int32_t AcnReadInt(const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// A table of count n and n offsets, each entry at least `entry` bytes before
// the end of the payload.
bool AcnTableFits(const uint8_t* payload, int32_t size, int32_t tableAt, int32_t entry) {
    if (tableAt < 0 || size - tableAt < 4) return false;
    const int32_t count = AcnReadInt(payload + tableAt);
    // Dividing the room keeps a huge count from overflowing 4 * count. With 24 bytes left, (24 -
    // 4) / 4 allows 5 offsets, and a count of 6 fails.
    if (count < 0 || count > (size - tableAt - 4) / 4) return false;
    for (int32_t i = 0; i < count; ++i) {
        // Offsets count from the table's own start, not the payload's. With 16 bytes left from
        // there and an entry of 4, offset 12 passes and 13 fails.
        const int32_t offset = AcnReadInt(payload + tableAt + 4 + 4 * i);
        if (offset < 0 || offset > size - tableAt || size - tableAt - offset < entry) return false;
    }
    return true;
}

// Row offsets count from the record's start. Only the four type bytes of a row must fit, so its
// cells may lie beyond the payload.
bool AcnRecordFits(const uint8_t* payload, int32_t size, int32_t recordAt) {
    if (size - recordAt < ACN_RECORD_HEADER) return false;
    const int32_t rows = AcnReadInt(payload + recordAt + 36);
    if (rows < 0 || rows > (size - recordAt - ACN_RECORD_HEADER) / 4) return false;
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t offset = AcnReadInt(payload + recordAt + ACN_RECORD_HEADER + 4 * i);
        if (offset < 0 || offset > size - recordAt || size - recordAt - offset < 4) return false;
    }
    return true;
}

bool AcnRecordTableFits(const uint8_t* payload, int32_t size) {
    if (!AcnTableFits(payload, size, 0, ACN_RECORD_HEADER)) return false;
    const int32_t count = AcnReadInt(payload);
    for (int32_t i = 0; i < count; ++i)
        if (!AcnRecordFits(payload, size, AcnReadInt(payload + 4 + 4 * i))) return false;
    return true;
}

// Groups of branches of steps, each level a table; a step is a row.
bool AcnComboFits(const uint8_t* payload, int32_t size) {
    if (!AcnTableFits(payload, size, 0, 4)) return false;
    const int32_t groups = AcnReadInt(payload);
    for (int32_t g = 0; g < groups; ++g) {
        const int32_t groupAt = AcnReadInt(payload + 4 + 4 * g);
        if (!AcnTableFits(payload, size, groupAt, 4)) return false;
        const int32_t branches = AcnReadInt(payload + groupAt);
        for (int32_t b = 0; b < branches; ++b) {
            // Each level's offsets are relative to its own table: a group at 12 holding offset 8
            // puts the branch at 20.
            const int32_t branchAt = groupAt + AcnReadInt(payload + groupAt + 4 + 4 * b);
            if (!AcnTableFits(payload, size, branchAt, 4)) return false;
        }
    }
    return true;
}

bool AcnChunkFits(int32_t slot, const uint8_t* payload, int32_t size) {
    if (slot == ACN_EN_PARAM || slot == ACN_PL_PARAM || slot == ACN_DAMAGE_DIRECTION || slot == ACN_AI_STATE)
        return true;  // read, if at all, at fixed offsets within the copy's reach
    // Combo2 takes the record path below; the nested layout belongs to ACN_COMBO alone.
    if (slot == ACN_COMBO) return AcnComboFits(payload, size);
    return AcnRecordTableFits(payload, size);
}

}  // namespace

CAcnLoadDataManager::~CAcnLoadDataManager() {
    Clear();
}

void CAcnLoadDataManager::Clear() {
    delete[] m_data;
    m_data = nullptr;
    for (int32_t i = 0; i < ACN_CHUNK_SLOTS; ++i) {
        m_chunks[i] = nullptr;
        m_sizes[i] = 0;
    }
}

// Returns false with the manager left empty; a length of 0 succeeds with no chunks. The bytes are
// copied, but must not come from the buffer already held, which is freed first.
bool CAcnLoadDataManager::ReadChunks(const void* bytes, int32_t length) {
    Clear();
    if (length < 0 || (length > 0 && bytes == nullptr)) return false;
    // The zeroed extra bytes catch cell reads of a row that starts close to the end of the data.
    m_data = new (std::nothrow) uint8_t[static_cast<size_t>(length) + ACN_ROW_REACH]();
    if (m_data == nullptr) return false;
    if (length > 0) std::memcpy(m_data, bytes, static_cast<size_t>(length));
    for (int32_t at = 0; at < length;) {
        if (length - at < ACN_CHUNK_HEADER) break;  // a tail too short for a header
        const int32_t size = AcnReadInt(m_data + at + ACN_CHUNK_NAME);
        if (size < 0 || size > length - at - ACN_CHUNK_HEADER) {
            Clear();
            return false;
        }
        char name[ACN_CHUNK_NAME + 1] = {};
        std::memcpy(name, m_data + at, ACN_CHUNK_NAME);
        // A name that fills its field without a terminator matches no slot, and its chunk is
        // skipped like one with an unknown name.
        const bool terminated = std::memchr(m_data + at, 0, ACN_CHUNK_NAME) != nullptr;
        for (int32_t slot = 1; terminated && slot < ACN_CHUNK_SLOTS; ++slot) {
            if (std::strcmp(name, kAcnChunkNames[slot]) != 0) continue;
            const uint8_t* payload = m_data + at + ACN_CHUNK_HEADER;
            if (!AcnChunkFits(slot, payload, size)) {
                Clear();
                return false;
            }
            // When a name occurs twice, the later chunk replaces the earlier one.
            m_chunks[slot] = payload;
            m_sizes[slot] = size;
            break;
        }
        at += ACN_CHUNK_HEADER + size;
    }
    return true;
}

const uint8_t* CAcnLoadDataManager::GetChunk(int32_t slot) const {
    return slot > 0 && slot < ACN_CHUNK_SLOTS ? m_chunks[slot] : nullptr;
}

int32_t CAcnLoadDataManager::GetChunkSize(int32_t slot) const {
    return slot > 0 && slot < ACN_CHUNK_SLOTS ? m_sizes[slot] : 0;
}

int32_t AcnGetTableCount(const uint8_t* table) {
    return table != nullptr ? AcnReadInt(table) : 0;
}

const uint8_t* AcnGetTableEntry(const uint8_t* table, int32_t i) {
    if (table == nullptr || i < 0 || i >= AcnReadInt(table)) return nullptr;
    return table + AcnReadInt(table + 4 + 4 * i);
}

int32_t AcnGetRecordRowCount(const uint8_t* record) {
    return record != nullptr ? AcnReadInt(record + 36) : 0;
}

const uint8_t* AcnGetRecordRow(const uint8_t* record, int32_t i) {
    if (record == nullptr || i < 0 || i >= AcnReadInt(record + 36)) return nullptr;
    return record + AcnReadInt(record + ACN_RECORD_HEADER + 4 * i);
}

// Here n counts only rows of the wanted type: with types 3, 5, 3, asking for type 3 and n = 1
// returns the third row.
const uint8_t* AcnFindRecordRow(const uint8_t* record, int32_t type, int32_t n) {
    // A negative index names no row (data may carry any value in an index cell).
    if (n < 0) return nullptr;
    const int32_t rows = AcnGetRecordRowCount(record);
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* row = AcnGetRecordRow(record, i);
        if (AcnRowType(row) == type && n-- == 0) return row;
    }
    return nullptr;
}

int32_t AcnCountRecordRows(const uint8_t* record, int32_t type) {
    int32_t count = 0;
    const int32_t rows = AcnGetRecordRowCount(record);
    for (int32_t i = 0; i < rows; ++i)
        if (AcnRowType(AcnGetRecordRow(record, i)) == type) ++count;
    return count;
}

int32_t AcnGetRecordKey(const uint8_t* record) {
    return record != nullptr ? AcnReadInt(record + 32) : 0;
}

NameHash AcnGetRecordNameHash(const uint8_t* record) {
    char name[32] = {};
    if (record != nullptr) std::memcpy(name, record, 31);
    return vor::CalcNameHash(name);
}

// A null row also gives 0, so 0 alone does not prove that a row exists.
int32_t AcnRowType(const uint8_t* row) {
    return row != nullptr ? AcnReadInt(row) : 0;
}

// Cells follow the four type bytes; each starts with its number, and its text begins four bytes
// later.
int32_t AcnCellInt(const uint8_t* row, int32_t cell) {
    if (row == nullptr || cell < 0 || cell >= ACN_CELLS) return 0;
    return AcnReadInt(row + 4 + ACN_CELL_STRIDE * cell);
}

float AcnCellFloat(const uint8_t* row, int32_t cell) {
    const int32_t bits = AcnCellInt(row, cell);
    float value;
    std::memcpy(&value, &bits, 4);
    // Cells are times, rates, scales, offsets and gauge amounts: NaN or an
    // infinity in any of them would spread through what they feed.
    return std::isfinite(value) ? value : 0.0f;
}

void AcnCellText(const uint8_t* row, int32_t cell, char out[32]) {
    out[0] = '\0';
    if (row == nullptr || cell < 0 || cell >= ACN_CELLS) return;
    std::memcpy(out, row + 8 + ACN_CELL_STRIDE * cell, 31);
    out[31] = '\0';
}

NameHash AcnCellNameHash(const uint8_t* row, int32_t cell) {
    char text[32];
    AcnCellText(row, cell, text);
    // A lone dash means no name and gives 0, while a missing row or cell goes on to hash the empty
    // text.
    if (std::strcmp(text, "-") == 0) return 0;
    return vor::CalcNameHash(text);
}
