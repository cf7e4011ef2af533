#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "NameHash.h"

namespace {

// The plain one-bit-at-a-time definition, the reference every fast path must match.
NameHash BitwiseHash(const unsigned char* p, size_t n) {
    uint32_t h = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        h ^= uint32_t(p[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) h = (h & 0x80000000u) ? (h << 1) ^ 0x04C11DB7u : h << 1;
    }
    return n == 0 ? 0 : ~h;
}

struct KnownHash {
    const char* text;
    NameHash hash;
};

TEST(NameHash, MatchesKnownCrc32Bzip2Values) {
    const KnownHash cases[] = {
        {"123456789", 0xFC891918u},  // the check value of the algorithm
        {"a", 0x19939B6Bu},
        {"abc", 0x648CBB73u},
        {"The quick brown fox jumps over the lazy dog", 0x459DEE61u},
        {"ATN_EMO_BERSERK", 0x86C976D9u},
        {"\xff", 0x000000FFu},  // bytes at or above 0x80 are taken unsigned
        {"\x80"
         "abc",
         0xB20A2615u},
        {"", 0u},
    };
    for (const KnownHash& c : cases) EXPECT_EQ(vor::CalcNameHash(c.text), c.hash) << c.text;
    EXPECT_EQ(vor::CalcNameHash(nullptr), 0u);
}

TEST(NameHash, EveryLengthAndAlignmentMatchesTheBitwiseResult) {
    // Bytes over the whole range, never NUL, so each text ends where the test says.
    std::vector<unsigned char> bytes(8 + 4096 + 1);
    uint32_t seed = 7;
    for (unsigned char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(1 + (seed >> 24) % 255);
    }
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 64; ++n) lengths.push_back(n);
    for (size_t n : {127, 128, 129, 1000, 4095, 4096}) lengths.push_back(n);

    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t n : lengths) {
            // The text at the wanted distance from an 8-byte boundary, NUL-ended.
            std::vector<uint64_t> storage((offset + n + 1) / 8 + 1);
            char* at = reinterpret_cast<char*>(storage.data()) + offset;
            std::memcpy(at, bytes.data(), n);
            at[n] = '\0';
            EXPECT_EQ(vor::CalcNameHash(at), BitwiseHash(reinterpret_cast<const unsigned char*>(at), n))
                << "length " << n << " at alignment " << offset;
        }
    }
}

TEST(NameHash, StopsAtTheFirstNul) {
    const char text[] = {'a', 'b', 'c', '\0', 'd', 'e', '\0'};
    EXPECT_EQ(vor::CalcNameHash(text), 0x648CBB73u);
}

TEST(NameHash, KeysCompareByTheirHash) {
    CHash key("abc");
    EXPECT_STREQ(key.m_name, "abc");
    EXPECT_EQ(key.m_hash, 0x648CBB73u);
    EXPECT_TRUE(key.IsEqual(0x648CBB73u));
    EXPECT_TRUE(NameHash(0x648CBB73u) == key);
    EXPECT_FALSE(NameHash(0x19939B6Bu) == key);

    // Two different texts are equal keys when their hashes are: no text compare.
    HashStr other{"something else", 0x648CBB73u};
    EXPECT_TRUE(CHashBase(other) == key);
    EXPECT_FALSE(CHash("abd") == key);

    // Null and empty names both give a key equal to a cleared one.
    CHashBase cleared(0x1234u);
    cleared.Clear();
    EXPECT_EQ(cleared.m_name, nullptr);
    EXPECT_TRUE(CHash(nullptr) == cleared);
    EXPECT_TRUE(CHash("") == cleared);
}

TEST(NameHash, HashesAreKeptZeroExtended) {
    CHash key("ATN_EMO_BERSERK");  // top bit set
    EXPECT_EQ(key.m_hash, uint64_t(0x86C976D9u));
    CHashBase fromValue(NameHash(0x86C976D9u));
    EXPECT_TRUE(fromValue == key);
    // A hash stored sign-extended never matches.
    HashStr widened{"ATN_EMO_BERSERK", uint64_t(int64_t(int32_t(0x86C976D9u)))};
    EXPECT_FALSE(CHashBase(widened) == key);
}

TEST(NameHash, SetAssignClearAndUpdate) {
    CHashBase key;
    EXPECT_EQ(key.m_name, nullptr);
    EXPECT_EQ(key.m_hash, 0u);
    key.Set("123456789");
    EXPECT_STREQ(key.m_name, "123456789");
    EXPECT_TRUE(key.IsEqual(0xFC891918u));

    key.Assign(nullptr);  // changes nothing
    EXPECT_TRUE(key.IsEqual(0xFC891918u));
    HashStr pair{"x", 42};
    key.Assign(&pair);
    EXPECT_STREQ(key.m_name, "x");
    EXPECT_EQ(key.m_hash, 42u);
    key.Clear();
    EXPECT_STREQ(key.m_name, "x") << "clearing keeps the name";
    EXPECT_EQ(key.m_hash, 0u);

    HashStr lazy{"abc", 0};
    lazy.UpdateHash();
    EXPECT_EQ(lazy.m_hash, 0x648CBB73u);
}

TEST(NameHash, SetNameHashRefusesOnlyANullText) {
    NameHash out = 99;
    EXPECT_FALSE(SetNameHash(&out, nullptr));
    EXPECT_EQ(out, 0u);
    EXPECT_TRUE(SetNameHash(&out, "a"));
    EXPECT_EQ(out, 0x19939B6Bu);
    EXPECT_TRUE(SetNameHash(&out, ""));
    EXPECT_EQ(out, 0u);
}

}  // namespace
