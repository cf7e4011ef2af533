// The accessories whose display text lives in the text bank: group 9, text
// numbers 73 up in the order of this table (at most 271 of them). The
// catalogue's rows take their numbers from here when they are built.
#include <algorithm>
#include <array>
#include <iterator>

#include "AccessoryCatalogue.h"

namespace {

constexpr int32_t FIRST_TEXT_NO = 73;
constexpr size_t TEXT_NO_LIMIT = 271;

// The accessories of our own data set, in text-number order.
constexpr const char* TEXT_NUMBERED_ACCESSORIES[] = {
    "acc_uniform",
    "acc_long_hair",
    "acc_ribbon",
    "acc_wings",
    "acc_short_coat",
    "acc_ponytail",
    "acc_hair_clip",
    "acc_glasses",
};
static_assert(std::size(TEXT_NUMBERED_ACCESSORIES) <= TEXT_NO_LIMIT);

struct TextNumber {
    NameHash m_hash;
    int32_t m_textNo;
};

// Sorted by hash, made once.
const std::array<TextNumber, std::size(TEXT_NUMBERED_ACCESSORIES)>& TextNumbers() {
    static const auto table = [] {
        std::array<TextNumber, std::size(TEXT_NUMBERED_ACCESSORIES)> sorted{};
        for (size_t i = 0; i < sorted.size(); ++i) {
            sorted[i] = {vor::CalcNameHash(TEXT_NUMBERED_ACCESSORIES[i]), FIRST_TEXT_NO + int32_t(i)};
        }
        std::sort(sorted.begin(), sorted.end(), [](const TextNumber& a, const TextNumber& b) { return a.m_hash < b.m_hash; });
        return sorted;
    }();
    return table;
}

}  // namespace

int32_t GetAccessoryTextNo(NameHash hash) {
    const auto& table = TextNumbers();
    const auto found = std::lower_bound(table.begin(), table.end(), hash,
                                        [](const TextNumber& entry, NameHash h) { return entry.m_hash < h; });
    return found != table.end() && found->m_hash == hash ? found->m_textNo : 0;
}
