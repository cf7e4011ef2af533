// The surround test: enemies within 500 of a character mark the quarters and
// twelfths of the circle around it; four quarters or three neighbouring
// twelfths (not across the wrap from 11 to 0) surround it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../HitArena.h"
#include "SurroundChara.h"

namespace {

struct SurroundCase {
    const char* m_name;
    std::vector<int32_t> m_sectors;
    bool m_surrounded;
};

// An enemy 300 from the origin in the given twelfth, seen from the subject.
void SurroundPlace(HitArena* arena, const HitArenaKind& kind, std::vector<TActor*>* enemies, int32_t sector,
                   float distance = 300.0f) {
    const float angle = (static_cast<float>(sector) + 0.5f) / 12.0f * 6.28f - 3.14f;
    TAcrCoreChara* enemy = arena->Place(kind, 2, -distance * std::sin(angle), 0.0f, -distance * std::cos(angle));
    enemies->push_back(enemy->GetActor());
}

TEST(SurroundChara, QuartersOrThreeNeighbouringTwelfthsSurround) {
    const SurroundCase cases[] = {
        {"one in each quarter", {0, 3, 6, 9}, true},
        {"three in a row", {4, 5, 6}, true},
        {"three across the wrap", {11, 0, 1}, false},
        {"two in a row", {0, 1}, false},
        {"three quarters", {1, 4, 7}, false},
        {"none", {}, false},
    };
    HitArenaKind enemyKind("surround_enemy", HitArenaParam(40, 170, 2, 9));
    for (const SurroundCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        HitArena arena;
        TAcrCoreChara* subject = arena.Place(enemyKind, 2, 0.0f, 0.0f, 0.0f);
        std::vector<TActor*> enemies;
        for (int32_t sector : c.m_sectors) SurroundPlace(&arena, enemyKind, &enemies, sector);
        CSurroundChara surround(subject->GetActor());  // no actor manager: the walk offers nobody
        EXPECT_FALSE(surround.IsSurrounded());
        bool stopped = false;
        for (TActor* enemy : enemies) stopped = surround.Visit(enemy) || stopped;
        EXPECT_EQ(surround.IsSurrounded(), c.m_surrounded);
        EXPECT_EQ(stopped, c.m_surrounded);
    }
}

TEST(SurroundChara, FarEnemiesAndOnesOnTheSpotDoNotCount) {
    HitArenaKind enemyKind("surround_far", HitArenaParam(40, 170, 2, 9));
    HitArena arena;
    TAcrCoreChara* subject = arena.Place(enemyKind, 2, 0.0f, 0.0f, 0.0f);
    std::vector<TActor*> enemies;
    SurroundPlace(&arena, enemyKind, &enemies, 0, 600.0f);
    SurroundPlace(&arena, enemyKind, &enemies, 3, 600.0f);
    SurroundPlace(&arena, enemyKind, &enemies, 6);
    SurroundPlace(&arena, enemyKind, &enemies, 9);
    enemies.push_back(arena.Place(enemyKind, 2, 0.0f, 50.0f, 0.0f)->GetActor());
    CSurroundChara surround(subject->GetActor());
    for (TActor* enemy : enemies) surround.Visit(enemy);
    EXPECT_FALSE(surround.IsSurrounded());
    SurroundPlace(&arena, enemyKind, &enemies, 0, 499.0f);
    SurroundPlace(&arena, enemyKind, &enemies, 3, 499.0f);
    surround.Visit(enemies[enemies.size() - 2]);
    EXPECT_TRUE(surround.Visit(enemies.back()));
}

}  // namespace
