// The options screen's pictures ("option": panel, tabs, row names, entry
// words, highlight, slider, arrows, frames; "prise_window": the award
// list's panel and arrows) and its texts: the help lines of the options'
// items, the key configuration's names and questions and the award list's
// placeholder. Plain colours and words of our own.
#include <iterator>
#include <string>

#include "SampleData.h"

namespace sampledata {

namespace {

// Holds the pictures as constant tables and the texts as tables plus a few built strings, and
// hands them over by two separate routes. WriteOptionPictures passes the picture tables to
// WritePicturePackages, which draws and stores them in the data folder. AddOptionTexts fills a
// text bank that its caller owns, one language a call, and writes no file itself. Its texts go
// through OptionTextSlot, which grows the bank as needed, so neither the order of the groups nor
// the bank's size beforehand matters. The two routes share no state and can run in either order.
constexpr uint32_t kOptionInk = 0xFFE8E8E8u;
// Pixels per em for the tabs, row names and entry words, which are 40 or 44 texels high; the award
// list's title is drawn at 28 instead.
constexpr uint32_t kOptionTextSize = 22;

// Each entry becomes one package file, here "2D/option.cat" and "2D/prise_window.cat". The row
// names start 12 texels from the left edge so that they line up under each other, while the tabs
// and entry words leave the left edge out and are centred. The row names come in runs of 6, 6, 4
// and 3, each run counting its last number from 0. The pictures keep bare pointers to their names
// and words, which string literals satisfy for the whole run.
const PicturePackage kOptionPackages[] = {
    {"option",
     {{"option_panel", 4, 4, 0xFF3A2A1Au},
      {"option_highlight", 4, 4, 0xFF2070D0u},
      {"option_track", 4, 4, 0xFF707070u},
      {"option_knob", 4, 4, 0xFF20D0F0u},
      {"option_frame", 4, 4, 0xFF504030u},
      {"option_cursor", 4, 4, 0xFF40F040u},
      {"option_arrow_l", 4, 4, 0xFFC0C0C0u},
      {"option_arrow_r", 4, 4, 0xFFC0C0C0u},
      Label("option_tab_label_0", 160, 40, "General 1", kOptionInk, kOptionTextSize),
      Label("option_tab_label_1", 160, 40, "General 2", kOptionInk, kOptionTextSize),
      Label("option_tab_label_2", 160, 40, "Display 1", kOptionInk, kOptionTextSize),
      Label("option_tab_label_3", 160, 40, "Display 2", kOptionInk, kOptionTextSize),
      Label("option_tab_label_4", 160, 40, "Keys", kOptionInk, kOptionTextSize),
      Label("option_row_label_0_0", 400, 44, "Master Volume", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_0_1", 400, 44, "Music Volume", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_0_2", 400, 44, "Voice Volume", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_0_3", 400, 44, "Voice Language", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_0_4", 400, 44, "Save Slot", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_0_5", 400, 44, "Awards", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_1_0", 400, 44, "Camera Distance", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_1_1", 400, 44, "Attack Button", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_1_2", 400, 44, "Camera Up/Down", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_1_3", 400, 44, "Camera Left/Right", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_1_4", 400, 44, "Impact Effects", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_1_5", 400, 44, "Vibration", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_2_0", 400, 44, "Brightness", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_2_1", 400, 44, "Subtitles", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_2_2", 400, 44, "Blood Colour", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_2_3", 400, 44, "Text Language", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_3_0", 400, 44, "Window Size", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_3_1", 400, 44, "Screen Mode", kOptionInk, kOptionTextSize, 12),
      Label("option_row_label_3_2", 400, 44, "Button Guide", kOptionInk, kOptionTextSize, 12),
      Label("option_word_english", 220, 40, "English", kOptionInk, kOptionTextSize),
      Label("option_word_japanese", 220, 40, "Japanese", kOptionInk, kOptionTextSize),
      Label("option_word_open", 220, 40, "Open", kOptionInk, kOptionTextSize),
      Label("option_word_near", 220, 40, "Near", kOptionInk, kOptionTextSize),
      Label("option_word_normal", 220, 40, "Normal", kOptionInk, kOptionTextSize),
      Label("option_word_far", 220, 40, "Far", kOptionInk, kOptionTextSize),
      Label("option_word_hold", 220, 40, "Hold", kOptionInk, kOptionTextSize),
      Label("option_word_toggle", 220, 40, "Toggle", kOptionInk, kOptionTextSize),
      Label("option_word_reverse", 220, 40, "Reverse", kOptionInk, kOptionTextSize),
      Label("option_word_on", 220, 40, "On", kOptionInk, kOptionTextSize),
      Label("option_word_off", 220, 40, "Off", kOptionInk, kOptionTextSize),
      Label("option_word_white", 220, 40, "White", kOptionInk, kOptionTextSize),
      Label("option_word_red", 220, 40, "Red", kOptionInk, kOptionTextSize),
      Label("option_word_black", 220, 40, "Black", kOptionInk, kOptionTextSize),
      Label("option_word_640_x_360", 220, 40, "640 x 360", kOptionInk, kOptionTextSize),
      Label("option_word_854_x_480", 220, 40, "854 x 480", kOptionInk, kOptionTextSize),
      Label("option_word_960_x_540", 220, 40, "960 x 540", kOptionInk, kOptionTextSize),
      Label("option_word_1024_x_576", 220, 40, "1024 x 576", kOptionInk, kOptionTextSize),
      Label("option_word_1280_x_720", 220, 40, "1280 x 720", kOptionInk, kOptionTextSize),
      Label("option_word_1440_x_810", 220, 40, "1440 x 810", kOptionInk, kOptionTextSize),
      Label("option_word_1600_x_900", 220, 40, "1600 x 900", kOptionInk, kOptionTextSize),
      Label("option_word_1920_x_1080", 220, 40, "1920 x 1080", kOptionInk, kOptionTextSize),
      Label("option_word_window", 220, 40, "Window", kOptionInk, kOptionTextSize),
      Label("option_word_borderless", 220, 40, "Borderless", kOptionInk, kOptionTextSize),
      Label("option_word_keyboard", 220, 40, "Keyboard", kOptionInk, kOptionTextSize),
      Label("option_word_pad", 220, 40, "Pad", kOptionInk, kOptionTextSize),
     }},
    {"prise_window",
     {{"prise_panel", 4, 4, 0xFF203848u},
      {"prise_line", 4, 4, 0xFF304858u},
      {"prise_arrow", 4, 4, 0xFF20D0F0u},
      Label("prise_title", 400, 44, "Awards", kOptionInk, 28)}},
};

// A text of one group by its number, in both banks.
struct OptionText {
    // The entry's index in group 2, not its place in the table, so gaps such as 123 and 124 are
    // allowed. It must not be negative, as it is cast to size_t, and must stay clear of 449 to
    // 471, which the key questions fill.
    int32_t m_id;
    const char* m_english;
    const char* m_japanese;
};

// Group 2: the items' help lines.
const OptionText kOptionHelp[] = {
    {110, "Show or hide the subtitles.", "字幕を表示するかを選びます。"},
    {111, "The volume of the sound effects.", "効果音の音量です。"},
    {112, "The volume of the voices.", "ボイスの音量です。"},
    {113, "The volume of the music.", "音楽の音量です。"},
    {114, "Let the pad vibrate.", "パッドを振動させるかを選びます。"},
    {115, "The colour of blood.", "血の色を選びます。"},
    {116, "Turn the camera's up and down around.", "カメラの上下を反転します。"},
    {117, "Turn the camera's left and right around.", "カメラの左右を反転します。"},
    {118, "The language of the voices.", "ボイスの言語を選びます。"},
    {119, "Slow-downs and shakes on strong hits.", "強い攻撃のスローと揺れです。"},
    {120, "How far the camera stays.", "カメラの距離を選びます。"},
    {121, "Hold the button or press it once.", "ボタンを押し続けるか一度押すかを選びます。"},
    {122, "The brightness of the screen.", "画面の明るさです。"},
    {125, "See the awards you have earned.", "獲得したアワードを見ます。"},
    {446, "The size of the window.", "ウィンドウの大きさを選びます。"},
    {447, "A window or the whole screen without a frame.", "ウィンドウか枠なしの全画面かを選びます。"},
    {448, "Show keyboard or pad buttons in the guides.", "ガイドのボタン表示を選びます。"},
    {472, "Choose the save slot in use.", "使うセーブスロットを選びます。"},
    {473, "The language of the texts.", "テキストの言語を選びます。"},
};

// Group 4 from 291: the key configuration's 23 functions.
const char* const kKeyFunctionsEnglish[] = {
    "Move forward", "Move back", "Move left",  "Move right", "Camera up",    "Camera down", "Camera right", "Camera left",
    "Menu up",      "Menu down", "Menu left",  "Menu right", "Attack",       "Special",     "Jump",         "Dodge",
    "Lock on",      "Guard",     "Skill",      "Partner",    "Camera reset", "Map",         "Pause"};
// Runs parallel to the English list: AddOptionTexts takes its count from that list and reads the
// same index here, so both need the same length and order. Index 12, for example, is "Attack"
// there and "攻撃" here.
const char* const kKeyFunctionsJapanese[] = {
    "前進",   "後退",       "左移動", "右移動",         "カメラ上", "カメラ下",   "カメラ右",   "カメラ左",
    "メニュー上", "メニュー下", "メニュー左", "メニュー右", "攻撃",     "特殊",       "ジャンプ",   "回避",
    "ロックオン", "ガード",   "スキル", "パートナー",     "カメラリセット", "マップ", "ポーズ"};
// Group 4 from 411: the 26 pad inputs.
const char* const kPadInputs[] = {"Square",           "Cross",          "Circle",           "Triangle",
                                  "L1",               "R1",             "L2",               "R2",
                                  "Select",           "Start",          "L3",               "R3",
                                  "Up",               "Right",          "Down",             "Left",
                                  "Button 16",        "Button 17",      "Left stick up",    "Left stick down",
                                  "Left stick left",  "Left stick right", "Right stick up", "Right stick down",
                                  "Right stick left", "Right stick right"};

// Key index i (the engine's key semantic minus 27): 1 to 26 are the letters.
std::string OptionKeyName(int32_t i) {
    // Handles the indices outside the letters that have a name of their own. The numpad cases
    // cover 2, 4, 5, 6 and 8 alone, so index 76, between "Numpad 2" and "Numpad 4", ends up as
    // "Key 76".
    switch (i) {
        case 0: return "-";
        case 52: return "Tab";
        case 64: return "Left";
        case 65: return "Right";
        case 66: return "Up";
        case 67: return "Down";
        case 75: return "Numpad 2";
        case 77: return "Numpad 4";
        case 78: return "Numpad 5";
        case 79: return "Numpad 6";
        case 81: return "Numpad 8";
        default: break;
    }
    // Index 1 gives 'A' + 1 - 1 = "A" and index 26 gives "Z"; this relies on the letters being
    // consecutive in the character set.
    if (i >= 1 && i <= 26) return std::string(1, char('A' + i - 1));
    // The fallback keeps a key without a name from showing as an empty text, and the number keeps
    // such keys apart.
    return "Key " + std::to_string(i);
}

// Returns the entry for writing and makes it first if it is missing. Growing adds empty strings
// and keeps the texts already there; a bank that is large enough is left as it is. Use the
// reference at once: a later call that grows the bank may move the strings and leave it dangling.
std::string& OptionTextSlot(zodivtools::TextBankGroups& bank, size_t group, size_t id) {
    // The size must be one above the index: asking for group 4 in an empty bank makes five groups,
    // 0 to 4.
    if (bank.size() <= group) bank.resize(group + 1);
    if (bank[group].size() <= id) bank[group].resize(id + 1);
    return bank[group][id];
}

}  // namespace

// Overwrites the entries it names and leaves the others alone. In group 4 the blocks follow
// without a gap: functions 291 to 313, keys 314 to 410, pad inputs 411 to 436 and the reset
// question at 437. Adding a function, key or pad input would therefore run into the next block
// unless the numbers after it move too.
void AddOptionTexts(zodivtools::TextBankGroups& bank, bool english) {
    for (const OptionText& text : kOptionHelp)
        OptionTextSlot(bank, 2, size_t(text.m_id)) = english ? text.m_english : text.m_japanese;
    for (size_t e = 0; e < std::size(kKeyFunctionsEnglish); ++e) {
        const char* name = english ? kKeyFunctionsEnglish[e] : kKeyFunctionsJapanese[e];
        // The prefix is made a std::string first because two character pointers cannot be added.
        // For e = 12 entry 461 of group 2 reads "Assign a key and a pad input to: Attack", and
        // entry 303 of group 4 gets the bare name.
        OptionTextSlot(bank, 2, 449 + e) =
            std::string(english ? "Assign a key and a pad input to: " : "キーとパッドを割り当てます：") + name;
        OptionTextSlot(bank, 4, 291 + e) = name;
    }
    // Both ends count, so 97 names go to 314 to 410, the last just before the first pad input.
    // They are the same in both languages.
    for (int32_t i = 0; i <= 96; ++i) OptionTextSlot(bank, 4, 314 + size_t(i)) = OptionKeyName(i);
    for (size_t c = 0; c < std::size(kPadInputs); ++c) OptionTextSlot(bank, 4, 411 + c) = kPadInputs[c];
    OptionTextSlot(bank, 4, 437) =
        english ? "Restore the default keys and buttons?" : "キーとボタンを初期設定に戻しますか？";
    OptionTextSlot(bank, 0, 22) =
        english ? "This input is already in use. Swap the two?" : "この入力は使われています。入れ替えますか？";
    // The award list's line for an award not yet earned.
    OptionTextSlot(bank, 6, 0) = english ? "? ? ? ? ?" : "？？？？？";
}

void WriteOptionPictures(DataFolder& folder) {
    // A package with a picture that cannot be made is noted as a failure in the folder, and the
    // next one is still tried.
    WritePicturePackages(folder, kOptionPackages, std::size(kOptionPackages));
}

}  // namespace sampledata
