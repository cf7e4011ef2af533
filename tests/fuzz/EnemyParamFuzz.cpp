// Fuzz target of the enemy parameter table (the first raw file of the enemy
// catalogue's "COMMON" package): an accepted table is read record by record
// the way the enemy control and the enemy state read it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "EnemyParam.h"
#include "FuzzQuiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (fuzzsupport::SilenceEngineOutput(), true);
    (void)quiet;
    if (size > (1u << 20)) return 0;
    // A copy of exactly the data's size, so reads past it are caught.
    const std::vector<uint8_t> bytes(data, data + size);
    CEnemyParamTable table;
    if (!table.Load(bytes.data(), uint32_t(bytes.size()), "fuzz")) return 0;
    volatile float sink = 0.0f;
    volatile uint32_t count = 0;  // unsigned: the sums may wrap
    for (int32_t id = -1; id <= table.GetCount(); ++id) {
        const EnemyParamRecord* record = table.Find(id);
        if (record == nullptr) continue;
        int64_t strength = 0;
        for (int32_t i = 0; i < 6; ++i) strength += record->m_partDurability[i];
        sink = sink + float(strength) * record->m_difficultyRates[id % 5 < 0 ? 0 : id % 5] * 0.65f;
        for (int32_t i = 0; i < 5; ++i)
            sink = sink + record->m_difficultyScales[i] * record->m_rateMultiplier + record->m_damageRates[i];
        for (const auto& stage : record->m_phases) {
            if (stage[0] < 0.0f) break;
            count = count + uint32_t(stage[1] > 0.0f);
        }
        for (const auto& drop : record->m_itemDrops)
            if (drop.m_itemKind >= 1 && drop.m_itemKind <= 19) count = count + uint32_t(drop.m_percent > 50);
        for (const auto& tier : record->m_orbTiers) count = count + uint32_t(tier.m_threshold <= 1000 ? tier.m_itemKind : 0);
        sink = sink + record->m_minScale + (record->m_maxScale - record->m_minScale) * 0.5f + record->m_rate;
        count = count + (record->m_flags & 0x1300u) + uint32_t(record->m_qtkRadius % 7) + uint32_t(record->m_counterUses % 3);
    }
    return 0;
}
