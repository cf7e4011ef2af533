/*
 * Turns the sample rows into file images, passes them through the real loaders and wraps tests in
 * a save and restore of the shared state. A derived fixture must call this SetUp before it changes
 * anything. The catalogues are not put back afterwards, so the sample rows stay loaded.
 */
#pragma once
// A fixture that keeps the process-wide progress state of each test to
// itself: every progress block and the script variables are saved
// before and restored after; the catalogues are the sample ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CustomData.h"
#include "ItemData.h"
#include "ProgressTables.h"
#include "RecordData.h"
#include "ScriptVariables.h"

namespace progresstest {

inline void LoadSampleCatalogues() {
    using namespace progresstools;
    const auto gems = WriteItemCatalogue(SampleGemRows());
    const auto rings = WriteItemCatalogue(SampleRingRows());
    const auto weapons = WriteItemCatalogue(SampleWeaponRows());
    const auto skills = WriteItemCatalogue(SampleSkillRows());
    const auto quests = WriteQuestPrizeTable(SampleQuestPrizes());
    const auto missions = WriteMissionPrizeTable(SampleMissionPrizes());
    // A failed ASSERT returns from this function only: the remaining tables are then not loaded.
    ASSERT_TRUE(LoadGemTable(gems.data(), gems.size()));
    ASSERT_TRUE(LoadRingTable(rings.data(), rings.size()));
    ASSERT_TRUE(LoadWeaponTable(weapons.data(), weapons.size()));
    ASSERT_TRUE(LoadSkillTable(skills.data(), skills.size()));
    ASSERT_TRUE(LoadQuestPrizeTable(quests.data(), quests.size()));
    ASSERT_TRUE(LoadMissionPrizeTable(missions.data(), missions.size()));
}

class ProgressTest : public testing::Test {
protected:
    void SetUp() override {
        // The table ends at the entry without a name. Values are kept in table order, without
        // names.
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e)
            m_variables.push_back(e->m_value);
        Save(m_items, GetItemSaveSize(), SaveItemData);
        Save(m_records, GetRecordSaveSize(), SaveRecordData);
        Save(m_quests, GetQuestSaveSize(), SaveQuestData);
        Save(m_custom, GetCustomSaveSize(), SaveCustomData);
        LoadSampleCatalogues();
    }
    void TearDown() override {
        LoadItemData(m_items.data());
        LoadRecordData(m_records.data());
        LoadQuestData(m_quests.data());
        LoadCustomData(m_custom.data());
        size_t i = 0;
        // Variables come last because LoadItemData can change $mirage. Walking the table in the
        // same order matches value i to its entry.
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e)
            VariableHandle(e->m_name).Set(m_variables[i++]);
    }

    static void Save(std::vector<uint8_t>& into, uint32_t size, void (*save)(void*)) {
        // The buffer must have its full size before the save function writes into it.
        into.resize(size);
        save(into.data());
    }

    std::vector<int32_t> m_variables;
    std::vector<uint8_t> m_items, m_records, m_quests, m_custom;
};

}  // namespace progresstest
