#pragma once
// The action data of an actor ("ACT_BIN"): a list of named chunks, most of
// them tables of records made of rows of cells, read in place through the
// accessors below. The loader checks every chunk, table, record and row
// offset once, so the accessors never leave the data.
#include <cstdint>

#include "NameHash.h"

enum AcnChunk : int32_t {
    ACN_ACTION = 1,
    ACN_ACTION_COMMAND,
    ACN_ACTION_END_TERM,
    ACN_POSITION,
    ACN_COLLISION,
    ACN_COMBO,
    ACN_COMBO2,
    ACN_PARAM,
    ACN_PL_PARAM,
    ACN_EN_PARAM,
    ACN_AI_PARAM,
    ACN_DAMAGE_DIRECTION,
    ACN_AI,
    ACN_AI_ACTION,
    ACN_AI_STATE,
    ACN_UI_POSITION,
    ACN_BULLET,
    ACN_CHUNK_SLOTS = 18,  // slot 0 unused
};

enum : int32_t {
    ACN_CHUNK_NAME = 32,
    ACN_CHUNK_HEADER = 36,
    ACN_RECORD_HEADER = 40,
    ACN_CELL_STRIDE = 36,
    ACN_CELLS = 32,
    // Readers take cells 0 to 31 of any row; the copy carries this much
    // beyond the data so that a row near its end still reads zeros.
    ACN_ROW_REACH = 4 + ACN_CELL_STRIDE * ACN_CELLS,
};

// The chunk names in slot order (index 0 empty).
extern const char* const kAcnChunkNames[ACN_CHUNK_SLOTS];

class CAcnLoadDataManager {
public:
    CAcnLoadDataManager() = default;
    virtual ~CAcnLoadDataManager();
    CAcnLoadDataManager(const CAcnLoadDataManager&) = delete;
    CAcnLoadDataManager& operator=(const CAcnLoadDataManager&) = delete;

    // Copies the bytes and fills the chunk slots. False, with every slot
    // empty, when a chunk or any table inside one points outside its bytes.
    bool ReadChunks(const void* bytes, int32_t length);
    const uint8_t* GetChunk(int32_t slot) const;
    int32_t GetChunkSize(int32_t slot) const;

private:
    void Clear();

    uint8_t* m_data = nullptr;
    const uint8_t* m_chunks[ACN_CHUNK_SLOTS] = {};
    int32_t m_sizes[ACN_CHUNK_SLOTS] = {};
};

int32_t AcnGetTableCount(const uint8_t* table);
const uint8_t* AcnGetTableEntry(const uint8_t* table, int32_t i);
int32_t AcnGetRecordRowCount(const uint8_t* record);
const uint8_t* AcnGetRecordRow(const uint8_t* record, int32_t i);
// The n-th row (from 0) whose type id equals the given one.
const uint8_t* AcnFindRecordRow(const uint8_t* record, int32_t type, int32_t n);
int32_t AcnCountRecordRows(const uint8_t* record, int32_t type);
int32_t AcnGetRecordKey(const uint8_t* record);
// The name hash of the record's name (its first 31 characters); 0 for none.
NameHash AcnGetRecordNameHash(const uint8_t* record);

int32_t AcnRowType(const uint8_t* row);
int32_t AcnCellInt(const uint8_t* row, int32_t cell);
// The cell's bits as a float; 0 for a cell that holds NaN or an infinity.
float AcnCellFloat(const uint8_t* row, int32_t cell);
// The cell's text hash; 0 for "-" and for an empty text (no name).
NameHash AcnCellNameHash(const uint8_t* row, int32_t cell);
// Copies the cell's text (at most 31 characters) into out[32].
void AcnCellText(const uint8_t* row, int32_t cell, char out[32]);
