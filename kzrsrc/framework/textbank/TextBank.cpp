/*
 * Finds a text by group and number in a bank of bytes. The group's record gives the offset of a
 * table, and the table's entry gives the offset of a zero-terminated string. Offsets are tested
 * against the bank's size before use, and a failed lookup gives an empty string, so callers never
 * get null.
 */
#include "TextBank.h"

#include <cstring>

#include "TTextBankCtrl.h"

namespace {

int32_t g_textLanguage = 0;

const char kEmpty[] = "";

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The 32-bit value at offset, when all four bytes lie inside the bank.
bool ReadWord(const TextBankView& bank, uint64_t offset, uint32_t* value) {
    // The 64-bit offset keeps the sum from wrapping. In a bank of 100 bytes, offset 96 is the last
    // that passes.
    if (offset + 4 > bank.m_size) return false;
    *value = ReadU32(bank.m_bytes + offset);
    return true;
}

}  // namespace

bool CheckTextBank(const uint8_t* bytes, uint32_t size, const char** reason) {
    const char* why = nullptr;
    if (bytes == nullptr || size < textbank::HEADER_SIZE) {
        why = "the header is truncated";
    } else if (std::memcmp(bytes, "TEXT", 4) != 0) {
        why = "it does not start with \"TEXT\"";
    } else if ((bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0) {
        why = "the two words after \"TEXT\" are not 0";
    }
    if (reason != nullptr) *reason = why;
    return why == nullptr;
}

const char* GetBankText(const TextBankView* banks, int32_t group, int32_t n) {
    if (banks == nullptr || group < 0 || n < 0) return kEmpty;
    const TextBankView& bank = banks[0];
    if (bank.m_bytes == nullptr) return kEmpty;
    uint32_t table = 0;
    uint32_t text = 0;
    if (!ReadWord(bank, textbank::HEADER_SIZE + uint64_t(textbank::GROUP_RECORD_SIZE) * uint64_t(group), &table)) {
        return kEmpty;
    }
    if (!ReadWord(bank, uint64_t(table) + 4 * uint64_t(n), &text) || text >= bank.m_size) return kEmpty;
    // The terminator must lie inside the bank, or a caller reading the string would run past its
    // end.
    const void* end = std::memchr(bank.m_bytes + text, 0, bank.m_size - text);
    return end != nullptr ? reinterpret_cast<const char*>(bank.m_bytes + text) : kEmpty;
}

const char* GetBankText(int32_t group, int32_t n) {
    const TTextBankCtrl* owner = TTextBankCtrl::GetInstance();
    if (owner == nullptr) return kEmpty;
    // Any language flag other than 0 picks bank 1, which the other overload then sees as its
    // banks[0].
    return GetBankText(owner->GetBanks() + (g_textLanguage != 0 ? 1 : 0), group, n);
}

void SetTextLanguage(int32_t flag) {
    g_textLanguage = flag;
}

int32_t GetTextLanguage() {
    return g_textLanguage;
}
