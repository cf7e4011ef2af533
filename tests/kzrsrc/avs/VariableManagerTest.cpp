// The program's named variables and predicate constants, through handles,
// the variable manager and scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

#include "ItemData.h"
#include "Pad.h"
#include "ScriptTestSupport.h"
#include "VariableManager.h"

namespace {

using avstest::Calls;
using avstest::VariableSnapshot;

// Checks the named script variables from three sides: the raw tables, handles together with
// VariableManager, and compiled scripts run by an avs::ScriptEngine that has the manager as its
// listener. They all reach one shared store, so the tests that write to it hold a
// VariableSnapshot. The Predicates fixture adds a pad in slot 0, fed from its own PadState
// members, and learned skills loaded through an item save block. Predicates are looked up by name
// hash and answer 1 or 0, with 0 also for names that do not exist.
TEST(ScriptVariables, TableHoldsEveryNameOnceWithItsFirstValue) {
    // The loop below reads m_hash straight from the table, so a lookup has to come before it.
    VariableHandle("$movie").Get();  // hashes the tables
    std::set<uint32_t> hashes;
    int32_t count = 0;
    // Both tables end with an entry whose m_name is null. The count therefore covers the entries
    // before it, and must agree with the constant for the table.
    for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e, ++count) {
        EXPECT_EQ(e->m_name[0], '$') << e->m_name;
        EXPECT_EQ(e->m_hash, vor::CalcNameHash(e->m_name)) << e->m_name;
        EXPECT_TRUE(hashes.insert(e->m_hash).second) << e->m_name;
    }
    EXPECT_EQ(count, SCRIPT_VARIABLE_COUNT);
    EXPECT_STREQ(GetVariableTable()[0].m_name, "$movie");
    EXPECT_STREQ(GetVariableTable()[SCRIPT_VARIABLE_COUNT - 1].m_name, "$pause_now");

    count = 0;
    for (const VariableEntry* e = GetPredicateConstantTable(); e->m_name; ++e, ++count) {
        // The set still holds the variables' hashes, so an insert also fails when a predicate
        // constant collides with a variable, not just with another constant.
        EXPECT_TRUE(hashes.insert(e->m_hash).second) << e->m_name;
    }
    EXPECT_EQ(count, PREDICATE_CONSTANT_COUNT);
}

TEST(ScriptVariables, EightVariablesStartNonZero) {
    struct Start {
        const char* m_name;
        int32_t m_value;
    };
    const Start starts[] = {{"$accechange", -1},
                            {"$mirage", -1},
                            {"$difficulty", 1},
                            {"$dlc_catalog_maxpage", 4},
                            {"$dlc_catalog_maxvol", 1},
                            {"$bgm_play_back", -1},
                            {"$win_language_change_text", -1},
                            {"$chr_select_change_text", -1}};
    // Read from the table's own initial contents: nothing has written them
    // unless a test forgot to restore them.
    int32_t nonZero = 0;
    // Each comparison adds 0 or 1. A total of 8 together with the eight matches below proves that
    // every other variable starts at zero, so a new variable with a non-zero start needs an entry
    // in starts and a higher count.
    for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) nonZero += e->m_value != 0;
    EXPECT_EQ(nonZero, 8);
    for (const Start& s : starts) EXPECT_EQ(VariableHandle(s.m_name).Get(), s.m_value) << s.m_name;
}

TEST(ScriptVariables, HandlesBindOnceAndStepThroughRuns) {
    VariableSnapshot snapshot;
    VariableHandle player("$player1");
    const char* party[] = {"$player1", "$player2", "$player3", "$player4"};
    for (int32_t i = 0; i < 4; ++i) {
        VariableHandle(party[i]).Set(10 + i);
    }
    // The handle was bound before the values were written. Three entries on from $player1 is
    // $player4, which the loop set to 10 + 3 = 13.
    player.Advance(3);
    EXPECT_EQ(player.Get(), 13);

    // With three slots for each heroine, 11 = 3 * 3 + 2 passes three of them and stops at slot 2
    // of the fourth.
    VariableHandle weapon("$hinata_weapon0");
    weapon.Advance(11);  // the last heroine's third slot
    weapon.Set(7);
    EXPECT_EQ(VariableHandle("$miyu_weapon2").Get(), 7);

    // These names share no stem, so the step of 6 rests on table order alone: an entry inserted
    // between $difficulty and $chapter10 makes this fail.
    VariableHandle run("$difficulty");
    run.Advance(6);
    run.Set(3);
    EXPECT_EQ(VariableHandle("$chapter10").Get(), 3);
}

TEST(ScriptVariables, UnknownNamesReadZeroIgnoreWritesAndSaySo) {
    // Capture starts before the handle is made so that its report is caught. The handle accounts
    // for one line across construction, Set and Advance, while the manager reports on each call,
    // once for Set and once for Get.
    testing::internal::CaptureStdout();
    VariableHandle missing("$no_such_variable");
    missing.Set(5);
    missing.Advance(2);
    VariableManager manager;
    manager.Set("$also_missing", 3);
    int32_t read = manager.Get("$also_missing");
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(missing.IsBound());
    EXPECT_EQ(missing.Get(), 0);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(out,
              "VariableManager not found \"$no_such_variable\"\n"
              "VariableManager not found \"$also_missing\"\n"
              "VariableManager not found \"$also_missing\"\n");
}

TEST(ScriptVariables, ManagerAndHandlesShareTheVariables) {
    VariableSnapshot snapshot;
    VariableManager manager;
    manager.Set("$chapter", 6);
    EXPECT_EQ(VariableHandle("$chapter").Get(), 6);
    VariableHandle("$mission").Set(-2);
    EXPECT_EQ(manager.Get("$mission"), -2);
    EXPECT_EQ(VariableManager::Find("$mission"), VariableManager::Find("$mission"));
    EXPECT_EQ(manager.Test(vor::CalcNameHash("$mission")), 0);  // variables are no predicates
}

TEST(ScriptVariables, ScriptsReadAndWriteTheProgramsVariables) {
    VariableSnapshot snapshot;
    // Traced from the starting value: $difficulty goes from 1 to 3, so the If holds and $hud
    // becomes 1. That 1 then travels through $5 into $chapter, which is how the test sees that $5
    // kept it.
    std::vector<uint8_t> script = avstest::Compile(
        "Block\n  Set $difficulty += 2\n  If $difficulty == 3\n    Set $hud = 1\n  Set $5 = $hud\n"
        "  Set $chapter = $5\n");
    VariableManager manager;
    avs::ScriptEngine engine;
    engine.SetVariableListener(&manager);
    engine.Reset();
    ASSERT_TRUE(engine.SetData(script.data(), uint32_t(script.size())));
    EXPECT_EQ(engine.Update(), 1);
    EXPECT_EQ(VariableHandle("$difficulty").Get(), 3);
    EXPECT_EQ(VariableHandle("$hud").Get(), 1);
    EXPECT_EQ(VariableHandle("$chapter").Get(), 1);
}

// Predicates on player 1's pad and the learned skills.
class Predicates : public testing::Test {
protected:
    // The slot is given the addresses of the three members, so a later call to Pad() shows up in
    // the next predicate without registering again. The item data is saved first because one test
    // loads its own over it.
    void SetUp() override {
        vor::RegisterPadSlot(0, &m_game, &m_unmapped, &m_system);
        m_savedItems.resize(GetItemSaveSize());
        SaveItemData(m_savedItems.data());
    }
    // The slot must be cleared here, before the PadState members it points to are destroyed with
    // the fixture. The saved item data goes back so that later tests see the skills as they were.
    void TearDown() override {
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        LoadItemData(m_savedItems.data());
    }
    // Only m_game changes. The other two states stay zeroed, so what a predicate answers here
    // comes from the game state.
    void Pad(uint32_t held, uint32_t pressed, uint32_t repeat) {
        m_game.m_held = held;
        m_game.m_pressed = pressed;
        m_game.m_repeat = repeat;
    }
    int32_t Test(const char* name) { return m_manager.Test(vor::CalcNameHash(name)); }

    vor::PadState m_game{};
    vor::PadState m_unmapped{};
    vor::PadState m_system{};
    VariableManager m_manager;
    std::vector<uint8_t> m_savedItems;
    VariableSnapshot m_snapshot;
};

TEST_F(Predicates, ButtonsAreTestedHeldPressedOrRepeatedByTheirKind) {
    struct Case {
        const char* m_name;
        uint32_t m_held, m_pressed, m_repeat;
        int32_t m_expected;
    };
    // The rows tell the three kinds apart. "X" is true when 0x1 is held and false when it is
    // merely pressed or repeated; "ok" needs 0x2 in pressed; "up" ignores a held 0x1000 but
    // accepts it in repeat. "any" accepts 0x40 but not 0x10000, and the touch and swipe names stay
    // 0 even with their masks filled.
    const Case cases[] = {
        {"X", 0x1, 0, 0, 1},         {"square", 0x1, 0x1, 0, 1},  {"X", 0, 0x1, 0x1, 0},
        {"ok", 0x2, 0x2, 0x2, 1},    {"ok", 0x2, 0, 0, 0},        {"A", 0, 0x2, 0, 1},
        {"cancel", 0x4, 0x4, 0, 1},  {"circle", 0x4, 0, 0x4, 0},  {"triangle", 0x8, 0, 0, 1},
        {"R1", 0x20, 0x20, 0, 1},    {"RB", 0x20, 0, 0x20, 0},    {"L3", 0, 0x400, 0, 1},
        {"start", 0x200, 0, 0, 1},   {"select", 0, 0x100, 0, 0},  {"up", 0x1000, 0, 0, 0},
        {"up", 0x1000, 0, 0x1000, 1}, {"left", 0, 0, 0x8000, 1},  {"any", 0x40, 0, 0, 1},
        {"any", 0x10000, 0, 0, 0},   {"touch", 0xFFFF, 0, 0, 0},  {"swipe_up", 0xFFFF, 0xFFFF, 0xFFFF, 0},
        {"swipe_left", 0, 0, 0, 0},  {"no_such_predicate", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        Pad(c.m_held, c.m_pressed, c.m_repeat);
        EXPECT_EQ(Test(c.m_name), c.m_expected) << c.m_name << " held " << c.m_held << " pressed " << c.m_pressed;
    }
}

// Both 0x1 and 0x2 must be in held, and at least one of them in pressed. Held 0x3 with pressed 0x1
// passes; held 0x1 with pressed 0x1 fails, because 0x2 is missing from held.
TEST_F(Predicates, BothButtonsNeedOnePressedWhileTheOtherIsHeld) {
    Pad(0x3, 0x1, 0);  // square pressed while cross is held
    EXPECT_EQ(Test("br"), 1);
    Pad(0x3, 0x2, 0);  // the other order
    EXPECT_EQ(Test("br"), 1);
    Pad(0x3, 0, 0);  // both only held
    EXPECT_EQ(Test("br"), 0);
    Pad(0x1, 0x1, 0);  // cross not held
    EXPECT_EQ(Test("br"), 0);
}

TEST_F(Predicates, SkillConstantsFollowTheLearnedSkills) {
    std::vector<uint8_t> items(GetItemSaveSize(), 0);
    // The zeroed save buffer is viewed as ItemData to mark two skills, with -1 for learned. The
    // index is the constant's position counted from 1: entry 1 answers for SKILL_HINATA_01 and
    // entry 98 for SKILL_MIYU_04. Their unlearned neighbours would catch an index that is off by
    // one.
    ItemData* block = reinterpret_cast<ItemData*>(items.data());
    block->m_skillLearned[1] = -1;
    block->m_skillLearned[98] = -1;
    LoadItemData(items.data());
    EXPECT_EQ(Test("SKILL_HINATA_01"), 1);
    EXPECT_EQ(Test("SKILL_HINATA_02"), 0);
    EXPECT_EQ(Test("SKILL_MIYU_04"), 1);  // the 98th constant
    EXPECT_EQ(Test("SKILL_MIYU_03"), 0);
    // Skill constants never look at the pad.
    Pad(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(Test("SKILL_KAEDE_10"), 0);
}

TEST_F(Predicates, ScriptConditionsTestPredicates) {
    std::vector<uint8_t> script = avstest::Compile("Block\n  While ?ok\n    Wait time=1\n  Set $hud = 9\n");
    avs::ScriptEngine engine;
    engine.SetVariableListener(&m_manager);
    engine.Reset();
    ASSERT_TRUE(engine.SetData(script.data(), uint32_t(script.size())));
    Pad(0x2, 0x2, 0x2);
    // Update gives 2 while the script is still waiting. ?ok stays true as long as 0x2 is in
    // pressed, so the While goes round again on the second call.
    EXPECT_EQ(engine.Update(), 2);
    EXPECT_EQ(engine.Update(), 2);
    Pad(0x2, 0, 0);  // only held now
    // With 0x2 held but no longer pressed, ?ok turns false. The same call leaves the loop, runs
    // the Set and reaches the end, hence 1.
    EXPECT_EQ(engine.Update(), 1);
    EXPECT_EQ(VariableHandle("$hud").Get(), 9);
}

// Relies on slot 0 having no pad, which Predicates::TearDown restores, so the result does not
// depend on which suite ran first.
TEST(ScriptVariables, WithoutPadsPredicatesAreFalse) {
    VariableManager manager;
    EXPECT_EQ(manager.Test(vor::CalcNameHash("any")), 0);
    EXPECT_EQ(manager.Test(0), 0);
}

}  // namespace
