// Fuzz targets of the progress catalogues, one per format, chosen at build
// time by PROGRESS_FUZZ_FORMAT: 0 the item catalogues (any bytes are offered
// to all four loaders), 1 "System/QuestPrize.bin", 2 "System/MissionPrize.bin".
// An accepted table is then used the way the game uses it, and what the
// game relies on is checked: every price and weapon parameter within its
// range, every quest level's threshold at or above the one before, and no
// purchase in the shop raising the purse or a stock past its limit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CustomData.h"
#include "GameControl.h"
#include "ItemData.h"
#include "RecordData.h"
#include "ShopModel.h"

namespace {

// Aborts instead of using assert, so a broken rule still stops the run when NDEBUG is defined.
void Require(bool holds) {
    if (!holds) std::abort();
}

// The ids run from -1 to 103, and one without a row is skipped for the price check. The weapon
// parameter is asked for every id, so it has to be finite and not negative even where no weapon
// row exists.
void CheckCatalogues() {
    for (int32_t id = -1; id < 104; ++id) {
        for (const ItemRecord* row : {FindGemRow(id), FindRingRow(id), FindSkillRow(id), FindWeaponRow(id)})
            if (row) Require(row->m_price >= 0);
        const float parameter = GetWeaponParameter(id);
        Require(std::isfinite(parameter) && parameter >= 0.0f);
    }
}

// Buys all it can of every kind with a full purse, then with a small one.
void ShopEverything() {
    for (const int32_t purse : {INT32_MAX, 150}) {
        // Resetting for each purse keeps the stock bought in the first pass from filling the
        // limits before the second.
        ResetItemData(GetItemData());
        GetItemData()->m_orbs = purse;
        CShopModel shop;
        for (int32_t kind = 0; kind < SHOP_KIND_COUNT; ++kind) {
            shop.FillList(kind);
            for (int32_t row = 0; row < shop.GetRowCount(); ++row) {
                const int32_t before = GetOrbs();
                if (kind == SHOP_CONSUMABLES) {
                    shop.ResetQuantity();
                    // Has no step limit of its own: it ends when QuantityUp refuses, whereas the
                    // allocation loop below stops after 64 steps at the latest.
                    while (shop.QuantityUp(row)) {
                    }
                    shop.BuyConsumables(shop.GetQuantity(), row, 0.0f);
                } else {
                    for (int32_t steps = 0; steps < 64 && shop.AllocateMore(row); ++steps) {
                    }
                    // Payment takes the kind and not the row, so it is made after each row's
                    // allocations, before the next row adds its own.
                    shop.PayAllocations(kind, 0.0f);
                }
                // The purse was read before this row's purchase, so the check covers one row at a
                // time; equality is allowed because nothing may have been bought.
                Require(GetOrbs() <= before);
                for (int32_t number = 1; number < CONSUMABLE_SLOTS; ++number)
                    Require(GetItemStock(number) >= 0 && GetItemStock(number) <= GetItemStockMax(number));
                (void)shop.GetPaymentFill(row);
                (void)shop.GetTotal(row);
            }
        }
    }
}

void UseItems() {
    CheckCatalogues();
    ShopEverything();
    // Drops what the shop pass bought, so the direct purchases below start from reset item data.
    ResetItemData(GetItemData());
    for (int32_t kind = 0; kind < 4; ++kind) {
        for (ShopIterator it(kind); it.Get(); it.Next()) {
            const ItemRecord* row = it.Get();
            (void)std::strlen(CItemRef(row).GetName());
            if (kind == 1) BuyWeapon(row->m_id);
            if (kind == 2) LearnSkill(row->m_id);
            if (kind == 3) BuyRing(row->m_id);
        }
    }
    // Runs after the purchases above, so the ring and weapon iterators see the item data those
    // left behind.
    for (int32_t character = 0; character < 9; ++character) {
        for (int32_t slot = 0; slot < 3; ++slot) {
            for (RingIterator it(character, slot); it.Get(); it.Next()) (void)it.Get()->m_id;
            for (WeaponIterator it(character, slot); it.Get(); it.Next()) (void)it.Get()->m_value;
        }
    }
    // Ids without a row are kept here on purpose of coverage: the find calls can return null, and
    // CItemRef has to cope with that. The remainder keeps its sign, so id -1 also asks about
    // character -1, while id 103 asks about 4.
    for (int32_t id = -1; id < 104; ++id) {
        (void)CItemRef(FindGemRow(id)).GetIndex();
        (void)CItemRef(FindRingRow(id)).GetName();
        (void)CItemRef(FindSkillRow(id)).IsSkillOf(id % 9);
        (void)CItemRef(FindWeaponRow(id)).IsWeaponOf(id % 9);
        (void)GetWeaponParameter(id);
    }
    AddQuestProgress(1, 1);
    AddQuestProgress(2, 1);
}

void CheckQuestPrizes() {
    for (int32_t q = 0; q < QUEST_COUNT; ++q) {
        const QuestPrizeRow* row = GetQuestPrizeRow(q);
        Require(row != nullptr);
        // Starting from 0 also rejects a negative first threshold. Equal neighbours pass: 10, 10,
        // 30 is accepted, while 10, 5 aborts at the 5.
        int32_t previous = 0;
        for (const QuestPrizeLevel& level : row->m_levels) {
            Require(level.m_threshold >= previous);
            previous = level.m_threshold;
        }
    }
}

void UseQuestPrizes() {
    CheckQuestPrizes();
    QuestProgress progress{};
    LoadQuestData(&progress);
    ResetCustomData();
    for (int32_t q = 0; q < QUEST_COUNT; ++q) {
        for (int32_t step = 0; step < 4; ++step) {
            // For quests other than 11 the steps add 1, 256, 65536 and 16777216, so both small and
            // very large progress is met; quest 11 gets 900 to 903.
            AddQuestProgress(q, q == 11 ? 900 + step : 1 << (step * 8));
            const float level = GetQuestLevel(q);
            Require(std::isfinite(level) && level >= 0.0f && level <= 3.0f);
            // Claims every level after each step, whether reached or not, so early and repeated
            // claims are both tried. The loop's integer hides the float of the same name checked
            // above.
            for (int32_t level = 0; level < QUEST_LEVELS; ++level) ClaimQuestPrize(q, level);
        }
    }
    ClaimQuestPrize(QUEST_ALL, 0);
    // Advances the notices by 50 in total, in steps of 0.25, after all the claims have been made.
    for (int32_t i = 0; i < 200; ++i) UpdateQuestNotices(0.25f);
}

void UseMissionPrizes() {
    ResetCustomData();
    *GetRecordData() = RecordData{};
    // Difficulties count from 1 and missions from 0. The stored values vary with the mission:
    // mission 1 stores 101, 1 and 1, and the middle value stays within 0 to 6.
    for (int32_t difficulty = 1; difficulty <= MISSION_DIFFICULTIES; ++difficulty)
        for (int32_t mission = 0; mission < MISSION_COUNT; ++mission)
            StoreMissionRecord(difficulty, mission, {100 + mission, mission % 7, mission});
}

void Run(const uint8_t* data, size_t size) {
    switch (PROGRESS_FUZZ_FORMAT) {
    case 0:
        // The loaders are tried in order and the first that accepts ends the chain, so one input
        // is taken by at most one of them.
        if (LoadGemTable(data, size, nullptr) || LoadRingTable(data, size, nullptr) ||
            LoadSkillTable(data, size, nullptr) || LoadWeaponTable(data, size, nullptr))
            UseItems();
        return;
    case 1:
        if (LoadQuestPrizeTable(data, size, nullptr)) UseQuestPrizes();
        return;
    default:
        if (LoadMissionPrizeTable(data, size, nullptr)) UseMissionPrizes();
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run(data, size);
    return 0;
}
