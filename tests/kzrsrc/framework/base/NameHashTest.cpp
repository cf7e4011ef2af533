#include <gtest/gtest.h>

#include <cstdint>

#include "NameHash.h"

namespace {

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
