// The pairs the collision pass asks about: every earlier participant, in
// order, less those whose circles are surely apart; participants without a
// circle (radius below 0 or not a number) are asked about every pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "CharaPairs.h"

namespace {

// The rule one pair at a time.
std::vector<int32_t> PairsByRule(const float* xs, const float* zs, const float* radii, int32_t i) {
    std::vector<int32_t> asked;
    for (int32_t j = 0; j < i; ++j) {
        if (radii[i] >= 0.0f && radii[j] >= 0.0f) {
            const float reach = radii[i] + radii[j];
            const float dx = xs[i] - xs[j], dz = zs[i] - zs[j];
            if (reach <= 0.0f || dx * dx + dz * dz > reach * reach * 1.0001f) continue;
        }
        asked.push_back(j);
    }
    return asked;
}

struct Circles {
    alignas(64) float xs[CHARA_PAIR_ROWS] = {};
    alignas(64) float zs[CHARA_PAIR_ROWS] = {};
    alignas(64) float radii[CHARA_PAIR_ROWS] = {};
};

TEST(CharaPairs, EachParticipantIsAskedAboutTheEarlierOnesTheRuleKeeps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Odd circles placed among ordinary ones: no circle, not a number, no
    // radius, at the edge of touching, on the same spot.
    struct Odd {
        float x, z, radius;
    };
    const Odd odd[] = {{0.0f, 0.0f, -1.0f}, {nan, 0.0f, 40.0f}, {0.0f, nan, 40.0f}, {0.0f, 0.0f, nan},
                       {0.0f, 0.0f, 0.0f},  {80.0f, 0.0f, 40.0f}, {80.004f, 0.0f, 40.0f}, {80.01f, 0.0f, 40.0f},
                       {0.0f, 0.0f, 40.0f}};
    Circles c;
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int32_t i = 0; i < CHARA_COLLISION_LIMIT; ++i) {
        if (i % 7 == 3) {
            const Odd& o = odd[(i / 7) % (sizeof(odd) / sizeof(odd[0]))];
            c.xs[i] = o.x, c.zs[i] = o.z, c.radii[i] = o.radius;
        } else {
            c.xs[i] = std::floor(600.0f * next()), c.zs[i] = std::floor(600.0f * next());
            c.radii[i] = 20.0f + std::floor(40.0f * next());
        }
    }
    int32_t out[CHARA_COLLISION_LIMIT];
    size_t asked = 0, left = 0;
    // Every participant count from the first: each tail of a group of four,
    // eight and sixteen; every width the processor runs, and the one the
    // pass takes.
    const struct {
        const char* name;
        CharaPairLister list;
    } listers[] = {{"four", &ListPairsToTest},
                   {"eight", EightPairLister()},
                   {"sixteen", SixteenPairLister()},
                   {"widest", WidestPairLister()}};
    for (int32_t i = 0; i < CHARA_COLLISION_LIMIT; ++i) {
        SCOPED_TRACE(i);
        const std::vector<int32_t> expected = PairsByRule(c.xs, c.zs, c.radii, i);
        for (const auto& lister : listers) {
            if (lister.list == nullptr) continue;  // the processor lacks it
            SCOPED_TRACE(lister.name);
            const int32_t n = lister.list(c.xs, c.zs, c.radii, i, out);
            ASSERT_EQ(std::vector<int32_t>(out, out + n), expected);
        }
        asked += expected.size();
        left += static_cast<size_t>(i) - expected.size();
    }
    EXPECT_GT(asked, 1000u) << "pairs asked";
    EXPECT_GT(left, 5000u) << "pairs left out";
}

TEST(CharaPairs, TheFirstIsAskedAboutNoneAndAPairOnOneSpotIsAsked) {
    Circles c;
    c.radii[0] = c.radii[1] = 40.0f;
    int32_t out[4] = {-1, -1, -1, -1};
    EXPECT_EQ(ListPairsToTest(c.xs, c.zs, c.radii, 0, out), 0);
    ASSERT_EQ(ListPairsToTest(c.xs, c.zs, c.radii, 1, out), 1);
    EXPECT_EQ(out[0], 0);
    c.radii[0] = c.radii[1] = 0.0f;  // no reach: apart even on one spot
    EXPECT_EQ(ListPairsToTest(c.xs, c.zs, c.radii, 1, out), 0);
}

}  // namespace
