#include <gtest/gtest.h>

#include <algorithm>

#include "ZodivRandom.h"

namespace {

using Zodiv::PRandom::PRandomGenerator;

// Hashes of the counts 0 to 3, worked out by hand from the generator's
// steps (all arithmetic modulo 2^32, then times 2^-32 as a float).
constexpr float kHashOf0 = 155489619.0f / 4294967296.0f;
constexpr float kHashOf1 = 548517411.0f / 4294967296.0f;
constexpr float kHashOf2 = 1909112175.0f / 4294967296.0f;
constexpr float kHashOf3 = 217491472.0f / 4294967296.0f;

TEST(RandomGenerator, SequenceStartsWithTheHashOfOne) {
    PRandomGenerator::s_counter = 0;
    EXPECT_EQ(PRandomGenerator::GenerateRandomFloat01(), kHashOf1);
    EXPECT_EQ(PRandomGenerator::GenerateRandomFloat01(), kHashOf2);
    EXPECT_EQ(PRandomGenerator::GenerateRandomFloat01(), kHashOf3);
    EXPECT_EQ(PRandomGenerator::s_counter.load(), 3u);
}

TEST(RandomGenerator, CounterWrapsAndTheSequenceRepeats) {
    PRandomGenerator::s_counter = 0xFFFFFFFFu;
    EXPECT_EQ(PRandomGenerator::GenerateRandomFloat01(), kHashOf0);
    EXPECT_EQ(PRandomGenerator::GenerateRandomFloat01(), kHashOf1);
}

TEST(RandomGenerator, ValuesStayInTheUnitInterval) {
    PRandomGenerator::s_counter = 0;
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        float v = PRandomGenerator::GenerateRandomFloat01();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    // Spread over the interval, not stuck in a corner of it.
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 0.999f);
}

}  // namespace
