// The shop's, the item list's and the item menu's pictures ("shop_menu",
// "item_list", "item_menu") and their texts: the names of the consumables
// (group 10), weapons (group 7), rings (group 8) and skills (group 11), the
// help lines of group 2 (consumables 381 to 388, weapons from 389, skills
// from 283, rings from 422) and the shop's question (group 9, entry 1).
// Plain colours and words of our own; the digits are the mission select's.
#include <iterator>
#include <string>
#include <vector>

#include "SampleData.h"

namespace sampledata {

namespace {

// Every Label in the packages below takes this one value, so changing it recolours all the written
// words of the three menus together.
constexpr uint32_t kShopInk = 0xFFF0F0F0u;

// Each package is a name followed by its pictures. A plain picture gives its name, width, height
// and a single colour, and 4 x 4 is enough because it is flat; a Label gives the words to write
// and so needs its real size.
const PicturePackage kShopPackages[] = {
    {"shop_menu",
     {{"shop_back", 4, 4, 0xE0281C14u},
      {"shop_tab", 4, 4, 0xFF584838u},
      {"shop_tab_lit", 4, 4, 0xFF20A0F0u},
      Label("shop_tab_label_0", 200, 50, "Items", kShopInk, 24),
      Label("shop_tab_label_1", 200, 50, "Weapons", kShopInk, 24),
      Label("shop_tab_label_2", 200, 50, "Skills", kShopInk, 24),
      Label("shop_tab_label_3", 200, 50, "Rings", kShopInk, 24),
      {"shop_plate", 4, 4, 0xFF403430u},
      {"shop_red_bar", 4, 4, 0xFF3030D0u},
      {"shop_new", 4, 4, 0xFF30F0F0u},
      {"shop_face_0", 4, 4, 0xFF8080FFu},
      {"shop_face_1", 4, 4, 0xFF80FF80u},
      {"shop_face_2", 4, 4, 0xFFFF8080u},
      {"shop_face_3", 4, 4, 0xFFFF80FFu},
      {"shop_gauge_back", 4, 4, 0xFF202020u},
      {"shop_gauge", 4, 4, 0xFF30C0F0u},
      {"shop_arrow", 4, 4, 0xFFFFFFFFu},
      {"shop_qty_arrow", 4, 4, 0xFFE0E0E0u},
      {"shop_panel", 4, 4, 0xF0302020u},
      Label("shop_buy", 150, 80, "Buy", kShopInk, 28),
      Label("shop_cancel", 150, 80, "Cancel", kShopInk, 28),
      {"shop_button_lit", 4, 4, 0xFF2080F0u},
      {"shop_scroll", 4, 4, 0xFF505050u},
      {"shop_scroll_button", 4, 4, 0xFFC0C0C0u},
      {"shop_scroll_thumb", 4, 4, 0xFF3060F0u},
      Label("shop_orbs_label", 160, 40, "Total", kShopInk, 22)}},
    {"item_list",
     {{"item_list_window", 4, 4, 0xE0302418u},
      {"item_list_plate", 4, 4, 0xFF504038u},
      {"item_list_cursor", 4, 4, 0xFF20D0F0u},
      {"item_list_scroll", 4, 4, 0xFF505050u},
      {"item_list_button", 4, 4, 0xFFC0C0C0u},
      {"item_list_thumb", 4, 4, 0xFF3060F0u}}},
    {"item_menu",
     {{"item_menu_shade", 4, 4, 0x80000000u},
      Label("item_menu_title", 300, 60, "Items", kShopInk, 32),
      {"item_menu_panel", 4, 4, 0xE0302418u},
      {"item_menu_cell", 4, 4, 0xFF504038u},
      {"item_menu_frame", 4, 4, 0xFF3030E0u}}},
};

// The first index is the language (0 English, 1 Japanese) and the second the consumable.
// AddShopTexts repeats the 8 as its loop bound, so a ninth consumable needs both changed.
const char* const kConsumableNames[2][8] = {
    {"Healing Gem", "Red Gem", "Blue Gem", "Green Gem", "Revival Gem", "Calming Gem", "Rage Gem", "Life Gem"},
    {"回復の石", "赤の石", "青の石", "緑の石", "蘇生の石", "鎮静の石", "激昂の石", "命の石"},
};
// Indexed exactly like kConsumableNames, and the two must stay in step: index 6 is the Rage Gem
// there and the line about filling the gauge here.
const char* const kConsumableHelp[2][8] = {
    {"Heals a quarter of her health.", "Raises her attack for a while.", "Raises her defence for a while.",
     "Speeds her up for a while.", "Stands a fallen heroine up again.", "Lowers the berserk gauge.",
     "Fills the berserk gauge.", "Raises her most health for good."},
    {"体力を四分の一回復します。", "しばらく攻撃力が上がります。", "しばらく防御力が上がります。",
     "しばらく素早くなります。", "倒れたヒロインを立ち上がらせます。", "狂化ゲージを下げます。",
     "狂化ゲージを満たします。", "最大体力がずっと上がります。"},
};

// Writes one entry at a fixed index, whatever the list's length. A short list grows to at + 1, so
// index 381 in an empty list makes 382 entries with the skipped ones empty; a longer list keeps
// its size, and any text already at that index is replaced.
void Put(std::vector<std::string>& list, size_t at, std::string text) {
    if (list.size() <= at) list.resize(at + 1);
    list[at] = std::move(text);
}

}  // namespace

// Fills one language's bank, so a caller wanting both languages calls it once with a bank for
// each. Entries it does not name keep whatever they held.
void AddShopTexts(zodivtools::TextBankGroups& bank, bool english) {
    // Group 11 is the highest one touched, hence 12 groups. The bank is only ever enlarged, so
    // groups filled earlier survive.
    if (bank.size() < 12) bank.resize(12);
    const int32_t language = english ? 0 : 1;
    for (size_t i = 0; i < 8; ++i) {
        Put(bank[10], i, kConsumableNames[language][i]);
        Put(bank[2], 381 + i, kConsumableHelp[language][i]);
    }
    // Weapon ids count from 0 and serve directly as the name's entry; the help of weapon 0 goes to
    // 389, right after the last consumable's at 388.
    for (int32_t id = 0; id < 35; ++id) {
        const std::string n = std::to_string(id);
        Put(bank[7], size_t(id), english ? "Weapon " + n : "武器" + n);
        Put(bank[2], size_t(389 + id), english ? "Weapon " + n + ": a blade for one heroine." : "武器" + n + "：ヒロイン専用の武器です。");
    }
    // Ring ids count from 1, so both indices are shifted: ring 1 has its name at entry 0 and its
    // help at 422, ring 13 at 12 and 434.
    for (int32_t id = 1; id <= 13; ++id) {
        const std::string n = std::to_string(id);
        Put(bank[8], size_t(id - 1), english ? "Ring " + n : "指輪" + n);
        Put(bank[2], size_t(421 + id), english ? "Ring " + n + ": changes her strengths." : "指輪" + n + "：能力を変えます。");
    }
    // Names are stored from entry 0 but numbered from 1: entry 0 reads "Skill 1" and entry 97
    // "Skill 98".
    for (int32_t entry = 0; entry < 98; ++entry) {
        const std::string n = std::to_string(entry + 1);
        Put(bank[11], size_t(entry), english ? "Skill " + n : "スキル" + n);
    }
    // Here the loop runs over the id itself, matching the number in the name. Ids 1 to 98 fill 283
    // to 380 and stop just short of the consumables at 381.
    for (int32_t id = 1; id <= 98; ++id) {
        const std::string n = std::to_string(id);
        Put(bank[2], size_t(282 + id), english ? "Skill " + n + ": a new move to learn." : "スキル" + n + "：新しい技を覚えます。");
    }
    // If the group was empty, entry 0 comes into being as an empty string.
    Put(bank[9], 1, english ? "Buy it?" : "購入しますか？");
}

void WriteShopPictures(DataFolder& folder) {
    // The count is taken from the table, so a package added there is written without a change
    // here.
    WritePicturePackages(folder, kShopPackages, std::size(kShopPackages));
}

}  // namespace sampledata
