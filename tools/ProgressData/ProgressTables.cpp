/*
 * Builds the binary tables of a sample game's progress data in memory, each as a plain run of
 * fixed-width records with no header or count. The Sample functions make rows by rule from their
 * number, the Write functions turn rows into bytes through PutInt, PutFloat and PutText, and
 * SampleProgressFiles pairs the results with their file names. Nothing is shared between calls, so
 * the order of calls is free. A record's size is the sum of the widths passed here, so changing
 * one moves the fields after it.
 */
#include "ProgressTables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace progresstools {

namespace {

void PutInt(std::vector<uint8_t>& out, int32_t value) {
    // Shifting the unsigned bits gives the same little-endian bytes on any host, negatives
    // included: -2 becomes FE FF FF FF.
    const uint32_t bits = uint32_t(value);
    for (int32_t i = 0; i < 4; ++i) out.push_back(uint8_t(bits >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    PutInt(out, int32_t(bits));
}

void PutText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    // One byte is held back for the terminator, so width must be at least 1. The cut counts bytes
    // and can split a multi-byte character.
    const size_t used = std::min(text.size(), width - 1);
    out.insert(out.end(), text.begin(), text.begin() + used);
    out.insert(out.end(), width - used, 0);
}

std::string Numbered(const char* prefix, int32_t n) {
    char text[64];
    // Two digits are a minimum: 7 gives "07", while skill 100 keeps all three.
    std::snprintf(text, sizeof(text), "%s%02d", prefix, n);
    return text;
}

}  // namespace

std::vector<uint8_t> WriteItemCatalogue(const std::vector<ItemRow>& rows) {
    std::vector<uint8_t> out;
    for (const ItemRow& row : rows) {
        // 4 + 64 + 4 + 4 + 4 bytes make the 80-byte row.
        PutInt(out, row.m_id);
        PutText(out, row.m_name, 64);
        PutInt(out, row.m_price);
        PutInt(out, row.m_requirement);
        PutFloat(out, row.m_value);
    }
    return out;
}

std::vector<uint8_t> WriteQuestPrizeTable(const std::vector<QuestPrize>& quests) {
    std::vector<uint8_t> out;
    for (const QuestPrize& quest : quests) {
        for (const QuestLevel& level : quest.m_levels) {
            PutInt(out, level.m_threshold);
            PutText(out, level.m_prize, 32);
        }
    }
    return out;
}

std::vector<uint8_t> WriteMissionPrizeTable(const std::vector<MissionPrize>& missions) {
    std::vector<uint8_t> out;
    for (const MissionPrize& mission : missions)
        for (const std::string& name : mission.m_names) PutText(out, name, 32);
    return out;
}

std::vector<ItemRow> SampleGemRows() {
    std::vector<ItemRow> rows;
    for (int32_t id = 1; id <= 8; ++id) rows.push_back({id, Numbered("ITEM_GEM_", id), 100 * id, 0, 0});
    return rows;
}

std::vector<ItemRow> SampleRingRows() {
    std::vector<ItemRow> rows;
    for (int32_t id = 1; id <= 13; ++id) {
        // Rings 12 and 13 are story prizes, never sold; ring 2 follows ring 1
        // and ring 3 a cleared second chapter.
        const int32_t price = id >= 12 ? 0 : 500 + 100 * id;
        // A positive requirement is another row's id; the negative values are conditions of
        // another kind.
        const int32_t requirement = id == 2 ? 1 : id == 3 ? -1 : id == 4 ? -2 : 0;
        rows.push_back({id, Numbered("ITEM_RING_", id), price, requirement, 0});
    }
    return rows;
}

std::vector<ItemRow> SampleWeaponRows() {
    std::vector<ItemRow> rows;
    for (int32_t index = 0; index < 35; ++index) {
        // The first weapon of each group is the starting one and 33, 34 are
        // never sold.
        const bool starting = index % 3 == 0 && index < 18;
        // Free are 0, 3, 6, 9, 12, 15, 18, 25, 29, 33 and 34; weapon 1 costs 1050.
        const bool free = starting || index == 18 || index == 25 || index == 29 || index >= 33;
        rows.push_back({index, Numbered("ITEM_WEAPON_", index), free ? 0 : 1000 + 50 * index, 0,
                        1.0f + 0.25f * float(index % 4)});
    }
    return rows;
}

std::vector<ItemRow> SampleSkillRows() {
    std::vector<ItemRow> rows;
    // Every tenth skill requires the one before it, as 20 requires 19. Ids 95 to 98 are left out,
    // so id 99 is the row at index 94.
    for (int32_t id = 1; id <= 94; ++id)
        rows.push_back({id, Numbered("ITEM_SKILL_", id), 200 + 10 * id, id % 10 == 0 ? id - 1 : 0, 0});
    // The transformed forms are unlocked by the story, never sold.
    for (int32_t id = 99; id <= 102; ++id) rows.push_back({id, Numbered("ITEM_SKILL_", id), 0, 0, 0});
    return rows;
}

std::vector<QuestPrize> SampleQuestPrizes() {
    std::vector<QuestPrize> quests(30);
    for (int32_t q = 0; q < 30; ++q) {
        // Scale 10 gives thresholds 20, 50 and 100; scale 5 gives 10, 25 and 50.
        const int32_t scale = q == 1 || q == 2 || q == 9 ? 10 : 5;  // percentages climb to 100
        quests[q].m_levels[0] = {scale * 2, "illust_" + std::to_string(q)};
        quests[q].m_levels[1] = {scale * 5, Numbered("acce_quest_", q)};
        quests[q].m_levels[2] = {scale * 10, Numbered("acce_quest_done_", q)};
    }
    // These replace generated names, so they must come after the loop.
    quests[3].m_levels[2].m_prize = "pl00_02_pl00";
    quests[4].m_levels[2].m_prize = "acce_hair_04_pl00";
    return quests;
}

std::vector<MissionPrize> SampleMissionPrizes() {
    std::vector<MissionPrize> missions(20);
    for (int32_t m = 0; m < 20; ++m)
        missions[m] = {{Numbered("acce_mission_a", m), Numbered("acce_mission_b", m)}};
    missions[19].m_names[0] = "acce_head_19";
    return missions;
}

std::vector<SampleFile> SampleProgressFiles() {
    return {
        {"System/GemItem.bin", WriteItemCatalogue(SampleGemRows())},
        {"System/RingItem.bin", WriteItemCatalogue(SampleRingRows())},
        {"System/WeaponItem.bin", WriteItemCatalogue(SampleWeaponRows())},
        {"System/SkillItem.bin", WriteItemCatalogue(SampleSkillRows())},
        {"System/QuestPrize.bin", WriteQuestPrizeTable(SampleQuestPrizes())},
        {"System/MissionPrize.bin", WriteMissionPrizeTable(SampleMissionPrizes())},
    };
}

}  // namespace progresstools
