#pragma once
// Writes an actor's action data ("ACT_BIN"): named chunks, each a table of
// records of rows of cells (a value and a text per cell), little-endian.
#include <cstdint>
#include <string>
#include <vector>

struct ActBinCell {
    int32_t m_value = 0;
    std::string m_text = "-";
};

struct ActBinRow {
    int32_t m_type = 0;
    std::vector<ActBinCell> m_cells;
};

struct ActBinRecord {
    std::string m_name;
    int32_t m_key = 0;
    std::vector<ActBinRow> m_rows;
};

struct ActBinChunk {
    std::string m_name;
    std::vector<ActBinRecord> m_records;  // a table of records
    std::vector<uint8_t> m_raw;           // used instead when there are no records
    // A Combo chunk: groups of branches of steps, each level a table and each
    // step a row (label, link label, action name); used when not empty.
    std::vector<std::vector<std::vector<ActBinRow>>> m_combo;
};

std::vector<uint8_t> WriteActBin(const std::vector<ActBinChunk>& chunks);

// A Param chunk whose record 0, row 0 holds body radius, body height, hit
// group and kind id; with an entity type of 0 or more, a row of type 87
// naming it in cell 4 follows.
ActBinChunk MakeActBinParam(int32_t radius, int32_t height, int32_t hitGroup, int32_t kindId, int32_t entityType);
