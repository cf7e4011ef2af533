// Fuzz target of the action-data reader: any bytes are checked, and data
// that passes is walked through every table, record, row and cell accessor.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AcnData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    CAcnManager manager;
    if (!manager.ReadChunks(bytes.data(), static_cast<int32_t>(bytes.size()))) return 0;
    uint32_t sum = 0;
    for (int32_t slot = 1; slot < ACN_CHUNK_SLOTS; ++slot) {
        const uint8_t* table = manager.GetChunk(slot);
        if (slot == ACN_EN_PARAM || slot == ACN_PL_PARAM || slot == ACN_DAMAGE_DIRECTION || slot == ACN_AI_STATE) {
            if (table != nullptr) sum += static_cast<uint32_t>(AcnCellInt(table, 18));  // byte 76
            continue;
        }
        const int32_t count = AcnGetTableCount(table);
        for (int32_t i = -1; i <= count; ++i) {
            const uint8_t* entry = AcnGetTableEntry(table, i);
            if (slot == ACN_COMBO) {
                const int32_t branches = AcnGetTableCount(entry);
                for (int32_t b = 0; b < branches; ++b) {
                    const uint8_t* branch = AcnGetTableEntry(entry, b);
                    const int32_t steps = AcnGetTableCount(branch);
                    for (int32_t k = 0; k < steps; ++k) sum += AcnCellNameHash(AcnGetTableEntry(branch, k), 2);
                }
                continue;
            }
            sum += static_cast<uint32_t>(AcnGetRecordKey(entry) + AcnCountRecordRows(entry, 87));
            (void)AcnFindRecordRow(entry, 87, 1);
            const int32_t rows = AcnGetRecordRowCount(entry);
            for (int32_t r = -1; r <= rows; ++r) {
                const uint8_t* row = AcnGetRecordRow(entry, r);
                for (int32_t c = 0; c < ACN_CELLS; ++c) sum += static_cast<uint32_t>(AcnCellInt(row, c)) ^ AcnCellNameHash(row, c);
            }
        }
    }
    return sum == 0xFFFFFFFFu ? 0 : 0;
}
