#pragma once
// Writers of the progress catalogues: the item catalogues
// ("System/GemItem.bin", "System/RingItem.bin", "System/WeaponItem.bin",
// "System/SkillItem.bin"), "System/QuestPrize.bin" and
// "System/MissionPrize.bin", and the small sample set of all six.
#include <cstdint>
#include <string>
#include <vector>

namespace progresstools {

struct ItemRow {
    int32_t m_id = 0;
    std::string m_name;  // at most 63 bytes
    int32_t m_price = 0;
    int32_t m_requirement = 0;
    float m_value = 0.0f;
};

struct QuestLevel {
    int32_t m_threshold = 0;
    std::string m_prize;  // at most 31 bytes
};

struct QuestPrize {
    QuestLevel m_levels[3];
};

struct MissionPrize {
    std::string m_names[2];  // difficulties 1 and 2, at most 31 bytes each
};

// The bytes of each file: 80-byte rows, 108-byte quest rows, 64-byte
// mission rows, little-endian, texts NUL-padded (longer texts are cut to
// keep their terminator).
std::vector<uint8_t> WriteItemCatalogue(const std::vector<ItemRow>& rows);
std::vector<uint8_t> WriteQuestPrizeTable(const std::vector<QuestPrize>& quests);
std::vector<uint8_t> WriteMissionPrizeTable(const std::vector<MissionPrize>& missions);

// The sample content of each catalogue, in the sizes the game reads.
std::vector<ItemRow> SampleGemRows();
std::vector<ItemRow> SampleRingRows();
std::vector<ItemRow> SampleWeaponRows();
std::vector<ItemRow> SampleSkillRows();
std::vector<QuestPrize> SampleQuestPrizes();
std::vector<MissionPrize> SampleMissionPrizes();

// One sample file: its name under the data root and its bytes.
struct SampleFile {
    std::string m_name;  // "System/GemItem.bin" ...
    std::vector<uint8_t> m_bytes;
};
std::vector<SampleFile> SampleProgressFiles();

}  // namespace progresstools
