#include "EnemyParam.h"

#include <cstring>

#include "ZodivPrint.h"

bool CEnemyParamTable::Load(const uint8_t* bytes, uint32_t size, const char* source) {
    m_records.clear();
    if (size == 0) return true;
    if (bytes == nullptr || size % sizeof(EnemyParamRecord) != 0) {
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Enemy parameter table %s is corrupt: %u bytes are not whole records\n",
                        source != nullptr ? source : "", size);
        return false;
    }
    m_records.resize(size / sizeof(EnemyParamRecord));
    std::memcpy(m_records.data(), bytes, size);
    return true;
}

EnemyParamRecord* CEnemyParamTable::Find(int32_t enemyId) {
    if (enemyId < 0 || enemyId >= GetCount()) return nullptr;
    return &m_records[static_cast<size_t>(enemyId)];
}
