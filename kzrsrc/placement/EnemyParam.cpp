#include "EnemyParam.h"

#include <cmath>
#include <cstring>

#include "ZodivPrint.h"

namespace {

bool Finite(float value) { return std::isfinite(value); }
bool Rate(float value) { return std::isfinite(value) && value >= 0.0f; }

// Why a record cannot be used, or null. Its rates, scales and thresholds
// multiply health, damage and size and fill gauges: each must be a finite
// value of 0 or more (the phase values and the spawn rate finite), and the
// difficulty scales must stay finite once multiplied.
const char* RecordFault(const EnemyParamRecord& record) {
    for (float rate : record.m_difficultyRates)
        if (!Rate(rate)) return "a difficulty rate is not a finite value of 0 or more";
    for (const auto& phase : record.m_phases)
        if (!Finite(phase[0]) || !Finite(phase[1])) return "a phase value is not finite";
    if (!Rate(record.m_rateMultiplier)) return "the rate multiplier is not a finite value of 0 or more";
    for (float scale : record.m_difficultyScales)
        if (!Rate(scale) || !Finite(scale * record.m_rateMultiplier))
            return "a difficulty scale is not a finite value of 0 or more";
    for (float rate : record.m_damageRates)
        if (!Rate(rate)) return "a damage rate is not a finite value of 0 or more";
    for (float threshold : record.m_armorThresholds)
        if (!Rate(threshold)) return "an armour threshold is not a finite value of 0 or more";
    if (!Rate(record.m_minScale) || !Rate(record.m_maxScale)) return "a size scale is not a finite value of 0 or more";
    if (!Finite(record.m_rate)) return "the spawn rate is not finite";
    // A pickup of a negative amount would take orbs from the purse.
    for (const auto& tier : record.m_orbTiers)
        if (tier.m_amount < 0) return "an orb amount is below 0";
    return nullptr;
}

}  // namespace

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
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (const char* fault = RecordFault(m_records[i])) {
            Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Enemy parameter table %s is corrupt: record %zu: %s\n",
                            source != nullptr ? source : "", i, fault);
            m_records.clear();
            return false;
        }
    }
    return true;
}

EnemyParamRecord* CEnemyParamTable::Find(int32_t enemyId) {
    if (enemyId < 0 || enemyId >= GetCount()) return nullptr;
    return &m_records[static_cast<size_t>(enemyId)];
}
