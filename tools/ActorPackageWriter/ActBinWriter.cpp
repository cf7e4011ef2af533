/*
 * Serialises action data chunks into one byte vector, each as a 32-byte name, a payload length and
 * the payload. Nested data is built from the inside out: cells into rows, rows into records or
 * combo steps, and those into tables that start with a count and a list of offsets. An offset
 * counts from the first byte of its own table or record, so a finished block can be copied into
 * its parent unchanged. MakeActBinParam builds a ready chunk to pass to WriteActBin.
 */
#include "ActBinWriter.h"

#include <algorithm>
#include <cstring>

namespace {

// Overwrites four bytes that must already exist, which lets callers reserve an offset list and
// fill it as the entries are placed.
void ActBinPut(std::vector<uint8_t>& out, size_t at, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void ActBinAppend(std::vector<uint8_t>& out, int32_t value) {
    out.resize(out.size() + 4);
    ActBinPut(out, out.size() - 4, value);
}

// Copies at most size - 1 bytes, so the field always ends in a zero: a 40-character text in a
// 32-byte field is cut to 31.
void ActBinText(std::vector<uint8_t>& out, const std::string& text, size_t size) {
    const size_t at = out.size();
    out.resize(at + size, 0);
    std::memcpy(out.data() + at, text.data(), std::min(text.size(), size - 1));
}

// The offset list starts at byte 40, after name, key and row count. With two rows the first begins
// at 48; if it has two cells it takes 4 + 2 * 36 = 76 bytes, and the second begins at 124. No cell
// count is stored.
std::vector<uint8_t> ActBinRecordBytes(const ActBinRecord& record) {
    std::vector<uint8_t> out;
    ActBinText(out, record.m_name, 32);
    ActBinAppend(out, record.m_key);
    ActBinAppend(out, static_cast<int32_t>(record.m_rows.size()));
    const size_t offsets = out.size();
    out.resize(out.size() + 4 * record.m_rows.size());
    for (size_t i = 0; i < record.m_rows.size(); ++i) {
        ActBinPut(out, offsets + 4 * i, static_cast<int32_t>(out.size()));
        const ActBinRow& row = record.m_rows[i];
        ActBinAppend(out, row.m_type);
        for (const ActBinCell& cell : row.m_cells) {
            ActBinAppend(out, cell.m_value);
            ActBinText(out, cell.m_text, 32);
        }
    }
    return out;
}

// Gives the same bytes as a row inside ActBinRecordBytes, so a change to the row layout has to be
// made in both.
std::vector<uint8_t> ActBinRowBytes(const ActBinRow& row) {
    std::vector<uint8_t> out;
    ActBinAppend(out, row.m_type);
    for (const ActBinCell& cell : row.m_cells) {
        ActBinAppend(out, cell.m_value);
        ActBinText(out, cell.m_text, 32);
    }
    return out;
}

// A table: count, offsets from the table's first byte, then the entries.
std::vector<uint8_t> ActBinTableBytes(const std::vector<std::vector<uint8_t>>& entries) {
    std::vector<uint8_t> out;
    ActBinAppend(out, static_cast<int32_t>(entries.size()));
    out.resize(out.size() + 4 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // The size before the insert is where the entry starts: two entries of 40 bytes get
        // offsets 12 and 52.
        ActBinPut(out, 4 + 4 * i, static_cast<int32_t>(out.size()));
        out.insert(out.end(), entries[i].begin(), entries[i].end());
    }
    return out;
}

std::vector<uint8_t> ActBinComboBytes(const std::vector<std::vector<std::vector<ActBinRow>>>& combo) {
    std::vector<std::vector<uint8_t>> groups;
    for (const auto& group : combo) {
        std::vector<std::vector<uint8_t>> branches;
        for (const auto& branch : group) {
            std::vector<std::vector<uint8_t>> steps;
            for (const ActBinRow& step : branch) steps.push_back(ActBinRowBytes(step));
            branches.push_back(ActBinTableBytes(steps));
        }
        groups.push_back(ActBinTableBytes(branches));
    }
    return ActBinTableBytes(groups);
}

}  // namespace

std::vector<uint8_t> WriteActBin(const std::vector<ActBinChunk>& chunks) {
    std::vector<uint8_t> out;
    for (const ActBinChunk& chunk : chunks) {
        // Records win over combo groups, and those win over raw bytes; whatever loses is not
        // written.
        std::vector<uint8_t> payload = chunk.m_combo.empty() ? chunk.m_raw : ActBinComboBytes(chunk.m_combo);
        if (!chunk.m_records.empty()) {
            payload.clear();
            ActBinAppend(payload, static_cast<int32_t>(chunk.m_records.size()));
            const size_t offsets = payload.size();
            payload.resize(payload.size() + 4 * chunk.m_records.size());
            for (size_t i = 0; i < chunk.m_records.size(); ++i) {
                ActBinPut(payload, offsets + 4 * i, static_cast<int32_t>(payload.size()));
                const std::vector<uint8_t> record = ActBinRecordBytes(chunk.m_records[i]);
                payload.insert(payload.end(), record.begin(), record.end());
            }
        }
        ActBinText(out, chunk.m_name, 32);
        // The length leaves out the 36 bytes of name and length, so the next chunk starts 36 +
        // length after this one.
        ActBinAppend(out, static_cast<int32_t>(payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
    }
    return out;
}

ActBinChunk MakeActBinParam(int32_t radius, int32_t height, int32_t hitGroup, int32_t kindId, int32_t entityType) {
    ActBinRecord record;
    record.m_name = "Param";
    ActBinRow body;
    for (int32_t value : {radius, height, hitGroup, kindId}) body.m_cells.push_back({value, std::to_string(value)});
    record.m_rows.push_back(body);
    if (entityType >= 0) {
        ActBinRow kind;
        kind.m_type = 87;
        // Cells are known by position alone, so cells 0 to 3 are filled with the default 0 and "-"
        // to bring the entity type to cell 4.
        kind.m_cells.resize(5);
        kind.m_cells[4] = {entityType, std::to_string(entityType)};
        record.m_rows.push_back(kind);
    }
    ActBinChunk chunk;
    chunk.m_name = "Param";
    chunk.m_records.push_back(record);
    return chunk;
}
