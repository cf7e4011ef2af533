// Fuzz targets of the progress catalogues, one per format, chosen at build
// time by PROGRESS_FUZZ_FORMAT: 0 the item catalogues (any bytes are offered
// to all four loaders), 1 "System/QuestPrize.bin", 2 "System/MissionPrize.bin".
// An accepted table is then used the way the game uses it. With clang it is
// a libFuzzer target; otherwise a driver that runs every file named on its
// command line ("-accepted" first: fail unless every file is accepted).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CustomData.h"
#include "GameControl.h"
#include "ItemData.h"
#include "RecordData.h"

namespace {

void UseItems() {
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
    for (int32_t character = 0; character < 9; ++character) {
        for (int32_t slot = 0; slot < 3; ++slot) {
            for (RingIterator it(character, slot); it.Get(); it.Next()) (void)it.Get()->m_id;
            for (WeaponIterator it(character, slot); it.Get(); it.Next()) (void)it.Get()->m_value;
        }
    }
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

void UseQuestPrizes() {
    QuestProgress progress{};
    LoadQuestData(&progress);
    ResetCustomData();
    for (int32_t q = 0; q < QUEST_COUNT; ++q) {
        for (int32_t step = 0; step < 4; ++step) {
            AddQuestProgress(q, q == 11 ? 900 + step : 1 << (step * 8));
            (void)GetQuestLevel(q);
            for (int32_t level = 0; level < QUEST_LEVELS; ++level) ClaimQuestPrize(q, level);
        }
    }
    ClaimQuestPrize(QUEST_ALL, 0);
    for (int32_t i = 0; i < 200; ++i) UpdateQuestNotices(0.25f);
}

void UseMissionPrizes() {
    ResetCustomData();
    *GetRecordData() = RecordData{};
    for (int32_t difficulty = 1; difficulty <= MISSION_DIFFICULTIES; ++difficulty)
        for (int32_t mission = 0; mission < MISSION_COUNT; ++mission)
            StoreMissionRecord(difficulty, mission, {100 + mission, mission % 7, mission});
}

bool Run(const uint8_t* data, size_t size, std::string* error) {
    switch (PROGRESS_FUZZ_FORMAT) {
    case 0:
        if (!LoadGemTable(data, size, error) && !LoadRingTable(data, size, error) &&
            !LoadSkillTable(data, size, error) && !LoadWeaponTable(data, size, error))
            return false;
        UseItems();
        return true;
    case 1:
        if (!LoadQuestPrizeTable(data, size, error)) return false;
        UseQuestPrizes();
        return true;
    default:
        if (!LoadMissionPrizeTable(data, size, error)) return false;
        UseMissionPrizes();
        return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run(data, size, nullptr);
    return 0;
}

#ifndef ZODIV_LIBFUZZER
int main(int argc, char** argv) {
    const bool requireAccepted = argc > 1 && std::strcmp(argv[1], "-accepted") == 0;
    int failures = 0;
    for (int i = requireAccepted ? 2 : 1; i < argc; ++i) {
        std::FILE* file = std::fopen(argv[i], "rb");
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            ++failures;
            continue;
        }
        std::vector<uint8_t> bytes;
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
        std::string error;
        if (!Run(bytes.data(), bytes.size(), &error) && requireAccepted) {
            std::fprintf(stderr, "%s refused: %s\n", argv[i], error.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
#endif
