// The text bank: bank 0 in English, bank 1 in Japanese, the same groups and
// numbers in both. Sample texts of our own for the boot and the tests.
#include <iterator>

#include "SampleData.h"
#include "TextBankWriter.h"

namespace sampledata {

namespace {

// Group 0 the system messages (12 the exit window's and the main menu's quit
// question, 6 the main menu's way back to the title, 3 and 4 the menus'
// questions; the pause menu's: 1 restart, and giving up by where the run
// began, 0 the main menu or the story start, 2 the chapter select, 7 the
// mission select, 5 the practice settings), group 1 the title menu, group 5
// the 28 loading tips; the menus' numbered texts follow in their own tables.
const zodivtools::TextBankGroups kEnglishGroups = {
    {"Give up and return to the main menu?", "Restart from the last checkpoint?",
     "Give up and return to the chapter select?", "The saved story will be lost. Start a new story anyway?",
     "Start with this setting?", "Give up and return to the practice settings?", "Return to the title screen?",
     "Give up and return to the mission select?", "No", "OK", "Cancel", "Back", "Do you want to quit the game?"},
    {"New Game", "Continue", "Options", "Exit"},
    {},
    {},
    {},
    {"Tip 1: Guard at the last moment to turn an attack aside.",
     "Tip 2: A dash cancels most attacks.",
     "Tip 3: Jump attacks reach enemies in the air.",
     "Tip 4: Hold the attack button to charge a strong blow.",
     "Tip 5: Rings raise your strength while you wear them.",
     "Tip 6: Gems fill the skill gauge.",
     "Tip 7: Skills are learned with points from missions.",
     "Tip 8: Each heroine has her own weapons.",
     "Tip 9: Switch heroines between missions.",
     "Tip 10: Combos build up the score.",
     "Tip 11: A finished mission can be played again.",
     "Tip 12: Enemies with shields fall to attacks from behind.",
     "Tip 13: Missiles can be cut down in flight.",
     "Tip 14: Items dropped by enemies vanish after a while.",
     "Tip 15: Quests give prizes when their goal is reached.",
     "Tip 16: The map shows where the next fight waits.",
     "Tip 17: Stand still to recover a little strength.",
     "Tip 18: Big enemies reel after a series of hits.",
     "Tip 19: Counters deal double damage.",
     "Tip 20: The camera turns with the right stick.",
     "Tip 21: Lock on to keep an enemy in view.",
     "Tip 22: Rankings compare your best scores.",
     "Tip 23: Costumes change the look, not the strength.",
     "Tip 24: Save often; there are 20 save slots.",
     "Tip 25: The options set difficulty and controls.",
     "Tip 26: Keys can be assigned in the options.",
     "Tip 27: Time bonuses reward quick clears.",
     "Tip 28: Practice mode keeps no score."},
};
const zodivtools::TextBankGroups kJapaneseGroups = {
    {"あきらめてメインメニューに戻りますか？", "最後のチェックポイントからやり直しますか？",
     "あきらめてチャプターセレクトに戻りますか？", "保存されたストーリーは失われます。新しく始めますか？",
     "この設定で始めますか？", "あきらめてプラクティス設定に戻りますか？", "タイトル画面に戻りますか？",
     "あきらめてミッションセレクトに戻りますか？", "いいえ", "OK", "キャンセル", "戻る",
     "ゲームを終了してもよろしいですか？"},
    {"ニューゲーム", "コンティニュー", "オプション", "終了"},
    {},
    {},
    {},
    {"ヒント1：ジャストガードで攻撃を受け流せます。",
     "ヒント2：ダッシュでほとんどの攻撃をキャンセルできます。",
     "ヒント3：空中の敵にはジャンプ攻撃が届きます。",
     "ヒント4：攻撃ボタン長押しで強攻撃をためられます。",
     "ヒント5：リングを装備すると力が上がります。",
     "ヒント6：ジェムでスキルゲージがたまります。",
     "ヒント7：スキルはミッションのポイントで覚えます。",
     "ヒント8：ヒロインごとに武器が違います。",
     "ヒント9：ミッションの合間にヒロインを交代できます。",
     "ヒント10：コンボでスコアが上がります。",
     "ヒント11：クリアしたミッションは何度でも遊べます。",
     "ヒント12：盾を持つ敵は背後からの攻撃に弱いです。",
     "ヒント13：ミサイルは飛んでいる間に斬り落とせます。",
     "ヒント14：敵が落としたアイテムはしばらくすると消えます。",
     "ヒント15：クエストは目標を達成すると報酬がもらえます。",
     "ヒント16：マップで次の戦いの場所がわかります。",
     "ヒント17：立ち止まると体力が少し回復します。",
     "ヒント18：大きな敵は連続攻撃でひるみます。",
     "ヒント19：カウンターは二倍のダメージです。",
     "ヒント20：右スティックでカメラを回せます。",
     "ヒント21：ロックオンで敵を画面にとらえます。",
     "ヒント22：ランキングでベストスコアを比べられます。",
     "ヒント23：衣装は見た目だけが変わります。",
     "ヒント24：こまめにセーブしましょう。セーブスロットは20個です。",
     "ヒント25：オプションで難易度と操作を設定できます。",
     "ヒント26：オプションでキーを割り当てられます。",
     "ヒント27：早くクリアするとタイムボーナスがあります。",
     "ヒント28：練習モードではスコアが残りません。"},
};

// A text of a menu group by its number, in both banks; the numbers between
// stay empty. One row a line.
struct NumberedText {
    int32_t m_id;
    const char* m_english;
    const char* m_japanese;
};

// Group 2: the help lines of the menu screens.
const NumberedText kMenuHelp[] = {
    {1, "Play the story.", "ストーリーを遊びます。"},
    {2, "Take on a mission.", "ミッションに挑戦します。"},
    {3, "Practise against the enemies you choose.", "敵を選んで練習します。"},
    {4, "Change the game's settings.", "ゲームの設定を変えます。"},
    {5, "See the quests and their prizes.", "クエストと報酬を見ます。"},
    {6, "View the gallery.", "ギャラリーを見ます。"},
    {7, "Quit the game.", "ゲームを終了します。"},
    {33, "Change the heroines' costumes.", "ヒロインの衣装を変えます。"},
    {36, "See the rankings.", "ランキングを見ます。"},
    {130, "Set up weapons, skills and items.", "武器とスキルとアイテムを整えます。"},
    {8, "Start a new story.", "新しくストーリーを始めます。"},
    {10, "Play a cleared chapter again.", "クリアしたチャプターを選んで遊びます。"},
};

// Group 9: words the menu screens put together.
const NumberedText kMenuWords[] = {
    {35, "Continue from chapter ", "続きから　チャプター"},
    {71, " on ", "　難易度 "},
    {72, ".", "　"},
};

void Place(zodivtools::TextBankGroups& groups, size_t group, const NumberedText* texts, size_t count, bool english) {
    if (groups.size() <= group) groups.resize(group + 1);
    for (size_t i = 0; i < count; ++i) {
        std::vector<std::string>& list = groups[group];
        if (list.size() <= size_t(texts[i].m_id)) list.resize(size_t(texts[i].m_id) + 1);
        list[size_t(texts[i].m_id)] = english ? texts[i].m_english : texts[i].m_japanese;
    }
}

zodivtools::TextBankGroups Bank(const zodivtools::TextBankGroups& groups, bool english) {
    zodivtools::TextBankGroups bank = groups;
    Place(bank, 2, kMenuHelp, std::size(kMenuHelp), english);
    Place(bank, 9, kMenuWords, std::size(kMenuWords), english);
    AddUnlockTexts(bank, english);
    AddMissionHelpTexts(bank, english);
    AddOptionTexts(bank, english);
    AddQuestTexts(bank, english);
    AddPauseTexts(bank, english);
    AddGalleryTexts(bank, english);
    AddChapterScreenTexts(bank, english);
    AddAccessoryTexts(bank, english);
    AddSkillListTexts(bank, english);
    AddEquipTexts(bank, english);
    AddShopTexts(bank, english);
    return bank;
}

const zodivtools::TextBankGroups kEnglish = Bank(kEnglishGroups, true);
const zodivtools::TextBankGroups kJapanese = Bank(kJapaneseGroups, false);

}  // namespace

const zodivtools::TextBankGroups& SampleTexts(int32_t bank) {
    return bank == 0 ? kEnglish : kJapanese;
}

void WriteTextBank(DataFolder& folder) {
    const char* path = "System/TextBank.cat";
    folder.write(path, zodivtools::WriteTextBankPackage(kEnglish, kJapanese));
    folder.addFname("System", "Text", "TextBank", "CAT", path);
}

}  // namespace sampledata
