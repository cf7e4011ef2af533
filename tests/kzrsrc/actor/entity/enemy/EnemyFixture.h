#pragma once
// An arena for enemies: the sample guarding enemy with a spawn record and a
// parameter record of its own, attackers placed around it, hits handed
// through the character's damage path, frames stepped with a frame time.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../../HitArena.h"
#include "ActionDataCompiler.h"
#include "DamageInfo.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "ScriptVariables.h"
#include "TAcrAction.h"
#include "TAcrEnemyState.h"
#include "Task.h"
#include "win32/Win32Crt.h"

// The tuning of the fixtures' enemies: guards always, never counters, three
// counter uses, guard 30 frames (+20, at most 90), counter 40 (+25, at most
// 100); no HP floors.
inline EnemyParamRecord MakeEnemyParamFixture() {
    EnemyParamRecord param{};
    for (int32_t& d : param.m_partDurability) d = 100;
    for (float& r : param.m_difficultyRates) r = 1.0f;
    for (auto& phase : param.m_phases) phase[0] = phase[1] = -1.0f;
    // Thresholds of 0: the armour gauge never holds a reaction back.
    param.m_armorThresholds[0] = param.m_armorThresholds[1] = 0.0f;
    param.m_rate = 1.0f;
    param.m_flags = 0x100;
    param.m_guardStart = 30;
    param.m_guardLimit = 90;
    param.m_guardGain = 20;
    param.m_guardChance = 100;
    param.m_counterStart = 40;
    param.m_counterLimit = 100;
    param.m_counterGain = 25;
    param.m_counterChance = 0;
    param.m_counterUses = 3;
    return param;
}

// An attack row of type 1: reaction code, hit type, damage components 0
// and 1.
inline std::string EnemyAttackRow(int32_t code, int32_t hitType = 0, const char* damage0 = "5.0",
                                  const char* damage1 = "0.0") {
    return HitArenaRow(1, {{0, "0"}, {1, "30"}, {2, "1"}, {10, "1"}, {11, damage0}, {12, damage1},
                           {15, std::to_string(code)}, {16, std::to_string(hitType)}, {17, "1.0"}});
}

// An attack row of type 35 whose cell 24 breaks a running guard.
inline std::string EnemyGuardBreakRow(int32_t code) {
    return HitArenaRow(35, {{0, "0"}, {1, "30"}, {4, "5.0"}, {8, std::to_string(code)}, {24, "1"}});
}

inline void EnemyFrameTime(float dt) {
    vor::Task root;
    root.RunRoot(dt);
}

struct EnemyFixture : testing::Test {
    void SetUp() override {
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
        platform::win32::srand(1);
    }
    void TearDown() override { m_hud.Set(m_savedHud); }

    // The guarding enemy at the origin facing +z, its spawn record and
    // parameter record set, initialised and standing in its stance.
    TAcrCoreEnemy* Enemy(bool withParam = true) {
        TAcrCoreChara* chara = m_arena.Place(m_enemyKind, 2, 0.0f, 0.0f, 0.0f);
        auto* enemy = dynamic_cast<TAcrCoreEnemy*>(chara);
        EXPECT_NE(enemy, nullptr);
        m_record.m_maxHp = m_record.m_hp = 100.0f;
        m_record.m_state = 1;
        m_record.m_pieceScale = 1.0f;
        m_record.m_param = withParam ? &m_param : nullptr;
        enemy->SetSpawnRecord(&m_record);
        enemy->Init();
        Run(enemy, "stance");
        return enemy;
    }
    // An attacker (another enemy, whose attack rate is 1) at (x, 0, z).
    TAcrCoreChara* Attacker(float x, float z) { return m_arena.Place(m_attackerKind, 2, x, 0.0f, z); }
    static bool Run(TAcrCoreChara* chara, const char* action) {
        const CHash key(action);
        return TAcrEntity::SendRequest(chara, &key, false, false, 1.0f, true);
    }
    static const uint8_t* Current(TAcrCoreChara* chara) { return chara->GetAction()->GetActionData(); }
    bool IsRunning(TAcrCoreChara* chara, const char* action) const {
        return Current(chara) != nullptr && Current(chara) == m_enemyKind.GetData()->FindRecordByName(action);
    }
    // The hit of the attacker's action through the damage path.
    bool Hit(TAcrCoreChara* attacker, TAcrCoreChara* enemy, const char* action = "swing", int32_t type = 1) {
        float point[3];
        enemy->GetWorldPosition(point);
        const float normal[3] = {0.0f, 0.0f, -1.0f};
        return enemy->ReceiveHit(nullptr, attacker, m_attackerKind.FindRow(action, type), normal, point, nullptr);
    }
    static float Hp(TAcrCoreChara* chara) { return chara->GetState()->GetHp(); }

    // The hit of the attacker's action handed straight to the enemy's
    // damage path; its kind as the enemy left it.
    int32_t Apply(TAcrCoreChara* attacker, TAcrCoreChara* enemy, const char* action, bool* taken = nullptr) {
        float point[3];
        enemy->GetWorldPosition(point);
        const float normal[3] = {0.0f, 0.0f, -1.0f};
        CDamageInfo hit(nullptr, attacker, m_attackerKind.FindRow(action, 1), normal, point, nullptr, enemy);
        const bool result = enemy->ApplyHit(&hit);
        if (taken != nullptr) *taken = result;
        return hit.GetKind();
    }
    static TAcrEnemyState* StateOf(TAcrCoreChara* enemy) {
        return static_cast<TAcrEnemyState*>(enemy->GetState());
    }

    // Actions "type0" to "type8" hit with that hit type (kind 2, damage 5).
    static std::string AttackerText() {
        std::string text = HitArenaParam(40, 170, 1, 5, {1}) + "chunk Action\nrecord swing\n" + EnemyAttackRow(2) +
                           "record kick6\n" + EnemyAttackRow(6) + "record low\n" + EnemyAttackRow(2, 1) +
                           "record crush\n" + EnemyGuardBreakRow(2) + "record tap\n" + EnemyAttackRow(2, 0, "1.0") +
                           "record mixed\n" + EnemyAttackRow(2, 0, "5.0", "7.0") + "record heavy\n" +
                           EnemyAttackRow(3) + "record big\n" + EnemyAttackRow(2, 0, "20.0");
        for (int32_t type = 0; type <= 8; ++type)
            text += "record type" + std::to_string(type) + "\n" + EnemyAttackRow(2, type);
        return text;
    }

    // Records first: the arena's actors tell their spawn record when they go.
    EnemyParamRecord m_param = MakeEnemyParamFixture();
    EnemySpawnRecord m_record{};
    HitArenaKind m_enemyKind{"guard_enemy", SampleActionDataSource("guard_enemy")};
    HitArenaKind m_attackerKind{"enemy_attacker", AttackerText()};
    HitArena m_arena{true};
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
};
