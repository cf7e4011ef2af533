#pragma once
// The text bank: every fixed text of menus, dialogs and messages, in two
// banks, one per text language (bank 0 and bank 1). Code reads a text by
// group and number from the bank of the current text language.
//
// "TEXT" bank, little-endian, offsets in bytes from the bank start:
//   0 the characters "TEXT", 4 and 6 two 16-bit zeros, 8 eight bytes not read,
//   16 + 8g the offset of group g's string table, 20 + 8g not read.
// A string table holds one 32-bit offset per string, each to a NUL-terminated
// text. The bank carries no counts the game reads, so every lookup is checked
// against the bank's size instead.
#include <cstdint>

// A bank that passed the check; null bytes when there is none.
struct TextBankView {
    const uint8_t* m_bytes = nullptr;
    uint32_t m_size = 0;
};

namespace textbank {
constexpr uint32_t HEADER_SIZE = 16;
constexpr uint32_t GROUP_RECORD_SIZE = 8;
constexpr int32_t RAW_TYPE = 9;  // the package's raw-file type of the banks
constexpr int32_t BANK_COUNT = 2;
}  // namespace textbank

// True when the bytes are a "TEXT" bank; otherwise false and the reason.
bool CheckTextBank(const uint8_t* bytes, uint32_t size, const char** reason);

// Text n of group g of the bank banks[0] (callers pass the bank array offset
// by the text language). A missing bank, or a group, string or text that does
// not lie inside the bank, gives the empty text: nothing is read past the bank.
const char* GetBankText(const TextBankView* banks, int32_t group, int32_t n);
// The same from the single text-bank owner's banks in the current text
// language; the empty text while there is no owner.
const char* GetBankText(int32_t group, int32_t n);

// The program-wide text language: 0 chooses bank 0, 1 bank 1.
void SetTextLanguage(int32_t flag);
int32_t GetTextLanguage();
