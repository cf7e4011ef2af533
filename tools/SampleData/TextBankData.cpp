// The text bank: bank 0 in English, bank 1 in Japanese, the same groups and
// numbers in both. Sample texts of our own for the boot and the tests.
#include "SampleData.h"
#include "TextBankWriter.h"

namespace sampledata {

namespace {

// Group 0 the system messages (12 the exit window's question), group 1 the
// title menu, group 5 the 28 loading tips; groups 2 to 4 are not used yet.
const zodivtools::TextBankGroups kEnglish = {
    {"Now loading", "Saving. Do not turn off the power.", "The save data is damaged.", "Quit the game?",
     "Loading failed.", "Saved.", "Loaded.", "Yes", "No", "OK", "Cancel", "Back",
     "Do you want to quit the game?"},
    {"New Game", "Continue", "Options", "Exit"},
    {""},  // the help lines: entry 0 clears the line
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
const zodivtools::TextBankGroups kJapanese = {
    {"ロード中", "セーブ中です。電源を切らないでください。", "セーブデータが壊れています。", "ゲームを終了しますか？",
     "ロードに失敗しました。", "セーブしました。", "ロードしました。", "はい", "いいえ", "OK", "キャンセル", "戻る",
     "ゲームを終了してもよろしいですか？"},
    {"ニューゲーム", "コンティニュー", "オプション", "終了"},
    {""},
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
