// The battle setting screen's and the equipment page's pictures
// ("battlesetting": tabs, arrows, face frames, cursors, the orb digits;
// "status": windows, the icons of every ring, vampire skill and weapon,
// cursors, plates, decorations, key guides), the four heroines' portraits
// "cha_face00" .. "cha_face03" (in the "battlesetting" package) and the
// equipment page's help lines (group 2: 194 to 198 for the cells, from 435
// for the vampire skills), and the first heroine's weapon model packages,
// which the weapon reload loads. Plain colours and words of our own.
#include <iterator>
#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "SampleData.h"
#include "WeaponModels.h"

namespace sampledata {

namespace {

constexpr uint32_t kBattleInk = 0xFFF0F0F0u;

// Stable storage for the generated picture names.
struct EquipNames {
    std::vector<std::string> m_icons;
};

const EquipNames& Names() {
    static const EquipNames names = [] {
        EquipNames n;
        for (int32_t i = 0; i < 13; ++i) n.m_icons.push_back("equip_ring_" + std::to_string(i + 1));
        for (int32_t i = 0; i < 11; ++i) n.m_icons.push_back("equip_skill_" + std::to_string(i + 1));
        for (int32_t i = 0; i < 33; ++i) n.m_icons.push_back("equip_weapon_" + std::to_string(i));
        return n;
    }();
    return names;
}

std::vector<PicturePackage> BattlePackages() {
    PicturePackage battle{"battlesetting",
                          {{"bs_back", 4, 4, 0xF0201810u},
                           {"bs_tab", 4, 4, 0xFF584838u},
                           {"bs_tab_lit", 4, 4, 0xFF20A0F0u},
                           Label("bs_tab_equip", 180, 50, "Equipment", kBattleInk, 22),
                           Label("bs_tab_skill_up", 180, 50, "Shop", kBattleInk, 22),
                           Label("bs_tab_skill_list", 180, 50, "Skills", kBattleInk, 22),
                           {"bs_arrow", 4, 4, 0xFFC0C0C0u},
                           {"bs_face_base", 4, 4, 0xFF383838u},
                           {"bs_face_cursor", 4, 4, 0xFF20D0F0u},
                           {"bs_face_arrow", 4, 4, 0xFFE0E0E0u},
                           Label("bs_orb_digits", 320, 40, "0 1 2 3 4 5 6 7 8 9", kBattleInk, 28, 8),
                           // The portraits: one clear colour per heroine.
                           {"cha_face00", 4, 4, 0xFF3030E0u},
                           {"cha_face01", 4, 4, 0xFFE04040u},
                           {"cha_face02", 4, 4, 0xFF30E030u},
                           {"cha_face03", 4, 4, 0xFFE030E0u}}};
    PicturePackage status{"status",
                          {{"equip_window", 4, 4, 0xE0403020u},
                           {"equip_window_dim", 4, 4, 0x80404040u},
                           {"equip_cursor", 4, 4, 0xFF20D0F0u},
                           {"equip_glide", 4, 4, 0x6020D0F0u},
                           {"equip_plate", 4, 4, 0xFF504038u},
                           {"equip_name_plate", 4, 4, 0xFF807060u},
                           {"equip_deco", 4, 4, 0xFF605040u},
                           Label("equip_key_default", 600, 30, "Decide: change    Triangle: take off", kBattleInk, 20),
                           Label("equip_key_candidate", 600, 30, "Up / Down: choose", kBattleInk, 20),
                           Label("equip_key_ok", 200, 30, "Decide: equip", kBattleInk, 20),
                           Label("equip_key_circle", 200, 30, "Cancel: back", kBattleInk, 20)}};
    const EquipNames& names = Names();
    for (size_t i = 0; i < names.m_icons.size(); ++i) {
        // Rings warm, skills cool, weapons by their number.
        const uint32_t n = uint32_t(i);
        const uint32_t colour = i < 13   ? 0xFF0060C0u + (n << 4)
                                : i < 24 ? 0xFFC06000u + ((n - 13) << 12)
                                         : EquipWeaponIconColour(int32_t(n) - 24);
        status.m_pictures.push_back({names.m_icons[i].c_str(), 4, 4, colour});
    }
    return {battle, status};
}

const char* const kEquipCellHelp[5][2] = {
    {"The weapon of the first slot.", "一つ目の武器です。"},
    {"The weapon of the second slot.", "二つ目の武器です。"},
    {"The weapon of the third slot.", "三つ目の武器です。"},
    {"A ring raises your strength while you wear it.", "指輪は身につけている間、力を高めます。"},
    {"The vampire skills she can use.", "使えるヴァンパイアスキルです。"}};

}  // namespace

// The colour (0xAABBGGRR) of weapon w's icon on the equipment page.
uint32_t EquipWeaponIconColour(int32_t weapon) {
    const uint32_t n = uint32_t(weapon);
    return 0xFF000000u | ((40 + n * 6) << 16) | ((200 - n * 5) << 8) | 0xF0u;
}

uint32_t PortraitColour(int32_t face) {
    static constexpr uint32_t kColours[4] = {0xFF3030E0u, 0xFFE04040u, 0xFF30E030u, 0xFFE030E0u};
    return face >= 0 && face < 4 ? kColours[face] : 0;
}

void AddEquipTexts(zodivtools::TextBankGroups& bank, bool english) {
    if (bank.size() < 3) bank.resize(3);
    std::vector<std::string>& help = bank[2];
    if (help.size() < 446) help.resize(446);
    for (int32_t i = 0; i < 5; ++i) help[size_t(194 + i)] = kEquipCellHelp[i][english ? 0 : 1];
    for (int32_t s = 1; s <= 11; ++s)
        help[size_t(434 + s)] = english ? "Vampire skill " + std::to_string(s) + "." : "ヴァンパイアスキル" + std::to_string(s) + "です。";
}

void WriteBattleSettingPictures(DataFolder& folder) {
    const std::vector<PicturePackage> packages = BattlePackages();
    WritePicturePackages(folder, packages.data(), packages.size());
}

void WriteWeaponModelPackages(DataFolder& folder) {
    // The weapon reload finds the packages through the "ACTOR" group.
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        folder.fail("Actor/Weapon");
        return;
    }
    for (const SampleWeaponModel& model : SampleHeroineWeaponModels()) {
        const std::string path = std::string("Actor/Weapon/") + model.m_name + ".cat";
        folder.write(path, WriteActorPackage(MakeSampleHeroineWeapon(model.m_name), false));
        folder.addFname("Actor", "ACTOR", model.m_name, "cat", path);
    }
}

}  // namespace sampledata
