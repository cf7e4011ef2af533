#pragma once
// A party of heroines for the player tests: slots 0 and 1 hold characters 0
// and 2, each heroine placed under her character's actor name and bound to
// her slot's status record, with a running game and "$hud" on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../HitArena.h"
#include "CustomData.h"
#include "GameControl.h"
#include "ItemData.h"
#include "ScriptVariables.h"
#include "TAcrPlayerState.h"
#include "Task.h"

namespace playertest {

constexpr float kFrame = 1.0f / 60.0f;

// Kind 1 with a maximum-HP multiplier of 100, damage-taken rates 1.0 and a
// berserk maximum of 45; an attack action "cut" and the actions and chunks
// given.
inline std::string HeroineText(const std::string& actions = "", const std::string& chunks = "") {
    return HitArenaParam(40, 170, 1, 1) + "chunk Action\nrecord cut\n" +
           HitArenaRow(1, {{1, "30"}, {11, "10.0"}, {15, "2"}}) + actions + chunks +
           "chunk EnParam\nint 100\nfloat 1.0\nfloat 1.0\nfloat 1.0\nfloat 1.0\nat 76\nint 45\n";
}

// Sets the frame time that the next updates read.
inline void SetFrameTime(float dt) {
    vor::Task root;
    root.RunRoot(dt);
}

class PartyFixture : public testing::Test {
protected:
    void SetUp() override {
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            m_saved[i] = handle.Get();
            handle.Set(i == 0 ? 0 : (i == 1 ? 2 : -1));
        }
        CGameControl::InitParty();
        m_hud = VariableHandle("$hud").Get();
        m_difficulty = VariableHandle("$difficulty").Get();
        VariableHandle("$difficulty").Set(0);
        VariableHandle("$hud").Set(1);
        m_control = std::make_unique<CGameControl>();
        while (GetItemStock(5) > 0) UseItemStock(5);
    }
    void TearDown() override {
        m_arena.reset();
        m_control.reset();
        while (GetItemStock(5) > 0) UseItemStock(5);
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            handle.Set(m_saved[i]);
        }
        CGameControl::InitParty();
        VariableHandle("$hud").Set(m_hud);
        VariableHandle("$difficulty").Set(m_difficulty);
        VariableHandle("$mission").Set(0);
        VariableHandle("$mission_condition").Set(0);
        VariableHandle("$mission_clear_type").Set(0);
        VariableHandle("$mission_counts").Set(0);
    }
    // The heroine of the party slot, in game control (AI phase), with her
    // state started (its gauge objects made).
    TAcrCoreChara* Heroine(int32_t slot, float x = 0.0f) {
        const char* name = CCharaRef(CGameControl::GetPartyCharaId(slot)).GetActorName();
        TAcrCoreChara* heroine = m_arena->Place(m_kind, 1, x, 0.0f, 0.0f, 0.0f, false, name);
        heroine->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(slot));
        heroine->GetState()->Init();
        heroine->Init();
        return heroine;
    }
    static TAcrPlayerState* StateOf(TAcrCoreChara* chara) {
        return static_cast<TAcrPlayerState*>(chara->GetState());
    }
    static PlayerStatus* StatusOf(TAcrCoreChara* chara) { return chara->GetState()->GetPlayerStatus(); }

    HitArenaKind m_kind{"player_kind", HeroineText()};
    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>();
    std::unique_ptr<CGameControl> m_control;
    int32_t m_saved[4] = {};
    int32_t m_hud = 0;
    int32_t m_difficulty = 0;
};

}  // namespace playertest
