/*
 * Turns enemy parameter records into a raw byte table, wraps such a table in a package, adds
 * catalogue rows to a file-name table and builds two sample records. The table carries no count or
 * header, so a record's position is its only index and its size must match the reader's struct
 * exactly.
 */
#include "EnemyCatalogueWriter.h"

#include <bit>
#include <cstring>

#include "FnameWriter.h"
#include "PackageWriter.h"

static_assert(std::endian::native == std::endian::little, "records are written as they lie in memory");

namespace placementtools {

void AddCatalogueRows(zodivtools::FnameWriter& table, const std::vector<CatalogueRowSource>& rows) {
    for (const CatalogueRowSource& row : rows) table.add("EnemyPlaceIDQ5", row.m_idList, row.m_kind, row.m_path);
}

std::vector<uint8_t> WriteEnemyParamTable(const std::vector<EnemyParamRecord>& records) {
    std::vector<uint8_t> bytes(records.size() * sizeof(EnemyParamRecord));
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> WriteEnemyCommonPackage(const std::vector<uint8_t>& table) {
    zodivtools::PackageWriter package;
    package.addFile(9, table, "EnemyParam");
    return package.write({});
}

EnemyParamRecord MakeSampleEnemyParam() {
    EnemyParamRecord param{};
    for (int32_t& value : param.m_partDurability) value = 100;
    for (float& rate : param.m_difficultyRates) rate = 1.0f;
    // Both slots of each stage start at -1; the boss sample replaces those of stages 0 and 1.
    for (auto& stage : param.m_phases) stage[0] = stage[1] = -1.0f;
    param.m_rateMultiplier = 1.0f;
    for (float& scale : param.m_difficultyScales) scale = 1.0f;
    for (float& rate : param.m_damageRates) rate = 1.0f;
    param.m_minScale = 0.9f;
    param.m_maxScale = 1.1f;
    param.m_rate = 1.0f;
    param.m_orbTiers[0] = {30, 1000, 16};
    param.m_orbTiers[1] = {20, 500, 16};
    param.m_orbTiers[2] = {10, 0, 16};
    for (int32_t& chance : param.m_orbChances) chance = 20;
    param.m_itemDrops[0] = {1, 10};
    param.m_itemDrops[1] = {3, 5};
    param.m_qtkRadius = 0;
    // The model's alternate look: under the AI the body walks in free
    // control, not frozen.
    param.m_flags = 0x1000;
    return param;
}

EnemyParamRecord MakeSampleBossParam() {
    // Starting from the plain sample means a change there reaches the boss too, unless the field
    // is set again below.
    EnemyParamRecord param = MakeSampleEnemyParam();
    for (int32_t& value : param.m_partDurability) value = 1000;
    param.m_phases[0][0] = 0.6f;
    param.m_phases[0][1] = 1.0f;
    param.m_phases[1][0] = 0.3f;
    param.m_phases[1][1] = 1.0f;
    param.m_minScale = param.m_maxScale = 1.0f;
    param.m_qtkRadius = 300;
    for (int32_t& chance : param.m_orbChances) chance = 100;
    return param;
}

}  // namespace placementtools
