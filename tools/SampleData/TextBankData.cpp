// The text bank: bank 0 in English, bank 1 in Japanese, the same groups and
// numbers in both. Sample texts of our own for the boot and the tests.
#include "SampleData.h"
#include "TextBankWriter.h"

namespace sampledata {

namespace {

// Group 0 the system messages, group 1 the title menu.
const zodivtools::TextBankGroups kEnglish = {
    {"Now loading", "Saving. Do not turn off the power.", "The save data is damaged.", "Quit the game?"},
    {"New Game", "Continue", "Options", "Exit"},
};
const zodivtools::TextBankGroups kJapanese = {
    {"ロード中", "セーブ中です。電源を切らないでください。", "セーブデータが壊れています。", "ゲームを終了しますか？"},
    {"ニューゲーム", "コンティニュー", "オプション", "終了"},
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
