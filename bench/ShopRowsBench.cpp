// Building each shop tab's rows from the catalogues (the shop's model: what
// is on sale, paid amounts, "new" marks, owners, names) beside a plain
// filter over the same catalogue rows with the same tests inlined, into
// the same row layout. Both walk the sample catalogues with a third of
// each tab owned.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ItemData.h"
#include "ProgressTables.h"
#include "ShopModel.h"

namespace {

struct ShopBenchData {
    ShopBenchData() {
        Load(progresstools::SampleGemRows(), LoadGemTable);
        Load(progresstools::SampleWeaponRows(), LoadWeaponTable);
        Load(progresstools::SampleSkillRows(), LoadSkillTable);
        Load(progresstools::SampleRingRows(), LoadRingTable);
        ResetItemData(GetItemData());
        ItemData* items = GetItemData();
        items->m_orbs = 50000;
        for (int32_t id = 1; id < SKILL_SLOTS; id += 3) items->m_skillLearned[id] = -1;
        for (int32_t i = 1; i < WEAPON_COUNT; i += 3) items->m_weaponOwner[i] = -1;
        for (int32_t i = 1; i < RING_SLOTS; i += 3) items->m_ringOwner[i] = -1;
        for (int32_t id = 2; id < SKILL_SLOTS; id += 5) items->m_skillPaid[id] = 100;
    }
    template <class Loader>
    static void Load(const std::vector<progresstools::ItemRow>& rows, Loader loader) {
        const std::vector<uint8_t> bytes = progresstools::WriteItemCatalogue(rows);
        loader(bytes.data(), bytes.size(), nullptr);
    }
};

const ShopBenchData& BenchData() {
    static const ShopBenchData data;
    return data;
}

// The same rows by a direct filter: owner and price tests, a paid amount
// and a seen mark read straight from the item block.
int32_t PlainFilter(int32_t kind, ShopRow* rows, int32_t* previousCount) {
    const ItemData& items = *GetItemData();
    const ItemRecord* begin = nullptr;
    int32_t count = 0;
    const int32_t* owners = nullptr;
    const int32_t* seen = nullptr;
    const int32_t* paid = nullptr;
    switch (kind) {
        case SHOP_CONSUMABLES: begin = FindGemRow(1); count = GEM_ROWS; seen = items.m_consumableSeen; break;
        case SHOP_WEAPONS: begin = FindWeaponRow(0); count = SHOP_WEAPON_ROWS; owners = items.m_weaponOwner;
            seen = items.m_weaponSeen; paid = items.m_weaponPaid; break;
        case SHOP_SKILLS: begin = FindSkillRow(1); count = SKILL_ROWS; owners = items.m_skillLearned;
            seen = items.m_skillSeen; paid = items.m_skillPaid; break;
        default: begin = FindRingRow(1); count = RING_ROWS; owners = items.m_ringOwner; seen = items.m_ringSeen;
            paid = items.m_ringPaid; break;
    }
    for (int32_t i = 0; i < *previousCount; ++i) std::memset(&rows[i], 0, sizeof(ShopRow));
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ItemRecord& record = begin[i];
        if (record.m_price == 0 || (owners != nullptr && owners[record.m_id] != 0)) continue;
        // No chapter is cleared here: -1 and -2 are unmet; a row seen before stays.
        const int32_t need = record.m_requirement;
        const bool met = need == 0 || (need > 0 && owners != nullptr && owners[need] != 0);
        if (!met && seen[record.m_id] == 0) continue;
        ShopRow& row = rows[n++];
        row.m_id = record.m_id;
        row.m_fullPrice = record.m_price;
        row.m_remaining = record.m_price - (paid != nullptr ? paid[record.m_id] : 0);
        row.m_new = seen[record.m_id] == 0 ? 1 : 0;
        const int32_t id = record.m_id;
        if (kind == SHOP_WEAPONS) row.m_owners = int16_t(id <= 8 ? 1 : id <= 17 ? 2 : id <= 24 ? 4 : 8);
        if (kind == SHOP_SKILLS) row.m_owners = int16_t(id == 0 ? 0 : id <= 26 ? 1 : id <= 47 ? 2 : id <= 71 ? 4 : 8);
        std::strncpy(row.m_name, record.m_name, sizeof(row.m_name) - 1);
        row.m_available = kind == SHOP_CONSUMABLES ? (items.m_orbs >= record.m_price ? 1 : 0) : 1;
    }
    *previousCount = n;
    return n;
}

void BM_ShopFillList(benchmark::State& state) {
    BenchData();
    CShopModel model;
    const int32_t kind = int32_t(state.range(0));
    for (auto _ : state) {
        model.FillList(kind);
        benchmark::DoNotOptimize(model.GetRowCount());
    }
    state.counters["rows"] = double(model.GetRowCount());
}
BENCHMARK(BM_ShopFillList)->DenseRange(0, 3);

void BM_ShopPlainFilter(benchmark::State& state) {
    BenchData();
    std::vector<ShopRow> rows(CShopModel::ROW_CAPACITY);
    int32_t previous = 0;
    const int32_t kind = int32_t(state.range(0));
    int32_t n = 0;
    for (auto _ : state) {
        n = PlainFilter(kind, rows.data(), &previous);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(n);
}
BENCHMARK(BM_ShopPlainFilter)->DenseRange(0, 3);

// A frame of the list: the availability of every row, as the screen runs it.
void BM_ShopAvailability(benchmark::State& state) {
    BenchData();
    CShopModel model;
    model.FillList(int32_t(state.range(0)));
    for (auto _ : state) {
        model.UpdateAvailability();
        benchmark::DoNotOptimize(model.GetRow(0)->m_available);
    }
}
BENCHMARK(BM_ShopAvailability)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
