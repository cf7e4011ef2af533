#include "NameHash.h"

#include <array>

namespace vor {
namespace {

// The table of the polynomial 0x04C11DB7, processed most significant bit first.
constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x04C11DB7u);

}  // namespace

NameHash CalcNameHash(const char* text) {
    if (text == nullptr) return 0;
    uint32_t h = 0xFFFFFFFFu;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        h = kTable[(h >> 24) ^ *p] ^ (h << 8);
    }
    return ~h;
}

}  // namespace vor

void CHashBase::Set(const char* name) {
    HashStr pair{name, vor::CalcNameHash(name)};
    Assign(&pair);
}

void CHashBase::Assign(const HashStr* pair) {
    if (pair == nullptr) return;
    m_name = pair->m_name;
    m_hash = pair->m_hash;
}

void CHashBase::Clear() {
    m_hash = 0;
}

bool SetNameHash(NameHash* out, const char* text) {
    if (text == nullptr) {
        *out = 0;
        return false;
    }
    *out = vor::CalcNameHash(text);
    return true;
}
