// The character state: armour gauge and the rules that take a hit's
// reaction away, weapon indices, action marks, the stagger count, the
// damage source and last attacker, pushability, the air float, damage
// motions, the emotions with their tasks and looks, and the ecstasy gauge.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../HitArena.h"
#include "DamageInfo.h"
#include "Emotion.h"
#include "GameControl.h"
#include "ScriptVariables.h"
#include "TAcrCharaState.h"
#include "TAcrModel.h"
#include "Task.h"

namespace {

// One frame at 60 per second, so the ten-second limits tested below come to about 600 updates.
constexpr float kStateFrame = 1.0f / 60.0f;

// A type-1 attack row of a reaction code, stagger value and weapon value; the
// stagger cell holds a float, as the action data writes it.
// The stagger cell as written: a float's text or the bits of one.
std::string StateAttackRow(int32_t code, const std::string& stagger, int32_t weapon = 1) {
    return HitArenaRow(1, {{0, "0"}, {1, "30"}, {2, "1"}, {10, std::to_string(weapon)}, {11, "1.0"},
                           {15, std::to_string(code)}, {17, stagger}});
}
// Plain numbers come here, since an int converts to float but not to a string: a stagger of 4 is
// written as "4.000000". The decimal point keeps the cell a float in the text.
std::string StateAttackRow(int32_t code, float stagger, int32_t weapon = 1) {
    return StateAttackRow(code, std::to_string(stagger), weapon);
}

// The rows land in the record "swing". A caller can open further records or chunks by putting
// their header lines into the text, as with "record light" below, and an empty text leaves "swing"
// without rows.
std::string StateKindText(int32_t kindId, const std::string& rows) {
    return HitArenaParam(40, 170, 2, kindId) + "chunk Action\nrecord swing\n" + rows;
}

// The cast is unchecked, which is fine as long as the entity is a character whose state is a
// TAcrCharaState, as it is for those placed by the arena here.
TAcrCharaState* StateOf(TAcrCoreChara* chara) {
    return static_cast<TAcrCharaState*>(chara->GetState());
}

// Running a throwaway root once sets the frame time, which stays in force after the root is gone.
// Tests can then call Update on a single task by hand. Those that set a time put it back to 0 so
// that it does not reach later tests.
void StateFrameTime(float dt) {
    vor::Task root;
    root.RunRoot(dt);
}

struct CharaStateFixture : testing::Test {
    // The reaction kind that is left after the armour looked at a hit.
    int32_t Armour(TAcrCoreChara* defender, const HitArenaKind& kind, const char* action = "swing") {
        // Each call builds a new hit from the type-1 row of the named action, so the state of the
        // armour carries over from call to call, but the hit does not. ApplyArmor changes the hit
        // itself, and its kind is what the test reads back. Attacker must have been called before,
        // as m_attacker starts out null.
        CDamageInfo hit(nullptr, m_attacker, kind.FindRow(action, 1), nullptr, nullptr, nullptr, defender);
        StateOf(defender)->ApplyArmor(&hit);
        return hit.GetKind();
    }
    void Attacker(const HitArenaKind& kind) { m_attacker = m_arena.Place(kind, 2, 0.0f, 0.0f, -100.0f); }

    HitArena m_arena;
    TAcrCoreChara* m_attacker = nullptr;
};

TEST_F(CharaStateFixture, AnArmourGaugeHoldsUntilTheStaggerReachesItsThreshold) {
    // Reaction code 7 is kind 1 on the record, which goes through the gauge.
    HitArenaKind kind("armour_kind", StateKindText(5, StateAttackRow(7, 4) + "record light\n" + StateAttackRow(3, 4)));
    Attacker(kind);
    TAcrCoreChara* defender = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCharaState* state = StateOf(defender);
    state->MakeArmorGauge(10.0f, 10.0f);
    // A kind-3 hit keeps its reaction and adds nothing.
    EXPECT_EQ(Armour(defender, kind, "light"), 3);
    // Only the hits that reach the gauge count towards it. Had this one added its stagger of 4,
    // the first step below would read 8 and not 4.
    EXPECT_FLOAT_EQ(state->GetArmorGauge()->GetValueA(), 0.0f);
    struct Step {
        int32_t m_kind;
        float m_accumulated;
    };
    // 4 and 8 hold; 12 breaks the gauge and the hit reacts; the next restarts.
    const Step steps[] = {{0, 4.0f}, {0, 8.0f}, {1, 12.0f}, {0, 4.0f}, {0, 8.0f}};
    // The threshold is 10 and each hit adds 4. The third brings 12, so its reaction goes through,
    // and the value stays at 12 until the next hit starts again from 0 and reads 4.
    for (const Step& s : steps) {
        EXPECT_EQ(Armour(defender, kind), s.m_kind);
        EXPECT_FLOAT_EQ(state->GetArmorGauge()->GetValueA(), s.m_accumulated);
        EXPECT_FLOAT_EQ(state->GetArmorGauge()->GetValueB(), s.m_accumulated);
    }
    // Broken on purpose, the gauge restarts with the next hit and holds it.
    state->BreakArmor();
    EXPECT_FALSE(state->HasArmor(nullptr));
    EXPECT_EQ(Armour(defender, kind), 0);
    // In the air the reaction stays and nothing is added.
    state->SetAirborne();
    EXPECT_EQ(Armour(defender, kind), 1);
    // The 4 comes from the one hit taken after the break. The hit in the air was let through with
    // its reaction and left the gauge as it was.
    EXPECT_FLOAT_EQ(state->GetArmorGauge()->GetValueA(), 4.0f);
}

// The stagger cell is a float: a fractional value adds just itself, so the
// gauge holds for three hits of 2.5 and gives way at the fourth.
TEST_F(CharaStateFixture, AFractionalStaggerAddsItsOwnValue) {
    HitArenaKind kind("fraction_kind", StateKindText(5, StateAttackRow(7, 2.5f)));
    Attacker(kind);
    TAcrCoreChara* defender = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCharaState* state = StateOf(defender);
    state->MakeArmorGauge(10.0f, 10.0f);
    const float accumulated[] = {2.5f, 5.0f, 7.5f, 10.0f};
    for (int32_t hit = 0; hit < 4; ++hit) {
        SCOPED_TRACE(hit);
        // The fourth hit brings the sum to exactly 10, so reaching the threshold is enough to
        // break the gauge. A stagger cut to a whole 2 would give 8 here and still hold.
        EXPECT_EQ(Armour(defender, kind), hit < 3 ? 0 : 1);
        EXPECT_FLOAT_EQ(state->GetArmorGauge()->GetValueA(), accumulated[hit]);
    }
}

// A stagger cell that holds no finite value of 0 or more adds nothing: the
// gauge still gives way at the third hit of 4 after it.
TEST_F(CharaStateFixture, AStaggerThatIsNoFiniteValueOfZeroOrMoreAddsNothing) {
    const struct {
        const char* m_what;
        // NaN and the infinities are given as bits, and -4 as text. The check is needed because
        // such values would spoil the sum: once NaN is added, no comparison with the threshold
        // succeeds, and minus infinity could not be made up for by later hits.
        const char* m_cell;
    } cases[] = {{"NaN", "0x7FC00000"}, {"-infinity", "0xFF800000"}, {"-4", "-4.0"}, {"infinity", "0x7F800000"}};
    int32_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_what);
        const std::string name = "bad_stagger_kind" + std::to_string(n++);
        HitArenaKind kind(name.c_str(), StateKindText(5, StateAttackRow(7, 4) + "record bad\n" + StateAttackRow(7, c.m_cell)));
        Attacker(kind);
        TAcrCoreChara* defender = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
        TAcrCharaState* state = StateOf(defender);
        state->MakeArmorGauge(10.0f, 10.0f);
        // This expects the opposite of a normal hit: a stagger of 4 on a fresh gauge would be held
        // and give 0, but a rejected value leaves the reaction in place.
        EXPECT_EQ(Armour(defender, kind, "bad"), 1) << "nothing added, the reaction stays";
        EXPECT_FLOAT_EQ(state->GetArmorGauge()->GetValueA(), 0.0f);
        EXPECT_EQ(Armour(defender, kind), 0);
        EXPECT_EQ(Armour(defender, kind), 0);
        EXPECT_EQ(Armour(defender, kind), 1);
        EXPECT_FLOAT_EQ(state->GetArmorGauge()->GetValueA(), 12.0f);
    }
}

TEST_F(CharaStateFixture, BossesBerserkersGuardsAndStrongHitsDecideTheReaction) {
    struct Case {
        const char* m_name;
        int32_t m_kindId;  // 19 a boss (0x800), 24 a boss of its own rules, 12 flagged 0x8000
        int32_t m_code;
        int32_t m_weapon;  // 4 makes the hit strong
        bool m_gravityOff, m_berserk, m_guard, m_stateArmour;
        int32_t m_kind;  // what remains
    };
    // No defender here has an armour gauge, so the result comes from the other rules. The rows are
    // best read in pairs: gravity off, guarding and state armour take the reaction from a boss and
    // leave it to a non-boss, while kind 41 gets through a boss's guard. For a 0x8000 kind the
    // weapon value alone decides.
    const Case cases[] = {
        {"plain", 5, 3, 1, false, false, false, false, 3},
        {"boss, gravity off", 19, 3, 1, true, false, false, false, 0},
        {"non-boss, gravity off", 5, 3, 1, true, false, false, false, 3},
        {"berserk", 5, 3, 1, false, true, false, false, 0},
        {"kind 24", 24, 3, 1, false, false, false, false, 0},
        {"boss guarding", 19, 3, 1, false, false, true, false, 0},
        {"boss guarding, kind 41", 19, 41, 1, false, false, true, false, 41},
        {"boss with state armour", 19, 3, 1, false, false, false, true, 0},
        {"non-boss guarding", 5, 3, 1, false, false, true, false, 3},
        {"non-boss with state armour", 5, 3, 1, false, false, false, true, 3},
        {"0x8000, weak", 12, 3, 1, false, false, false, false, 0},
        {"0x8000, strong", 12, 3, 4, false, false, false, false, 3},
        {"kind 40", 5, 40, 1, false, false, false, true, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        // Attacker and defender are placed from the same kind, so the row's kind id applies to
        // both. The attack row belongs to the attacker, and the flags set below go to the
        // defender.
        HitArenaKind kind("rule_kind", StateKindText(c.m_kindId, StateAttackRow(c.m_code, 2, c.m_weapon)));
        Attacker(kind);
        TAcrCoreChara* defender = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
        TAcrCharaState* state = StateOf(defender);
        if (c.m_gravityOff) defender->GetPhysics()->GravityOff();
        if (c.m_berserk) state->SetEmotionBerserk();
        state->SetGuardHeld(c.m_guard);
        state->SetStateArmor(c.m_stateArmour);
        EXPECT_EQ(Armour(defender, kind), c.m_kind);
    }
}

TEST_F(CharaStateFixture, AHeroinesStateArmourAndAttacksDecideHerOtherKinds) {
    HitArenaKind kind("heroine_kind", StateKindText(1, StateAttackRow(3, 2)));
    Attacker(kind);
    TAcrCoreChara* heroine = m_arena.Place(kind, 1, 0.0f, 0.0f, 0.0f);
    PlayerStatus status{};
    // The status is bound before the first hit, since the assertion that follows and the heroine's
    // own rules need her to count as a player.
    heroine->GetActor()->BindPlayerStatus(&status);
    ASSERT_TRUE(heroine->IsPlayer());
    TAcrCharaState* state = StateOf(heroine);
    EXPECT_EQ(Armour(heroine, kind), 3);  // not attacking: she reacts
    state->SetStateArmor(true);
    // A non-boss enemy with state armour kept kind 3 in the test above. For a heroine the same
    // armour takes the reaction away.
    EXPECT_EQ(Armour(heroine, kind), 0);
}

TEST_F(CharaStateFixture, WeaponIndicesAndTheirPair) {
    struct Case {
        int32_t m_kindId;
        int32_t m_set;
        int32_t m_stored;
    };
    // Kind 2 has indices 0 and 1 swapped on the way in and 2 left alone. Kind 5 stores what it is
    // given. Code that sets an index and compares it with the one read back must allow for this.
    const Case cases[] = {{2, 0, 1}, {2, 1, 0}, {2, 2, 2}, {5, 0, 0}, {5, 1, 1}};
    for (const Case& c : cases) {
        HitArenaKind kind("weapon_kind", StateKindText(c.m_kindId, ""));
        TAcrCharaState* state = StateOf(m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f));
        state->SetWeaponIndex(c.m_set);
        EXPECT_EQ(state->GetWeaponIndex(), c.m_stored) << "kind " << c.m_kindId << " set " << c.m_set;
    }
    HitArenaKind kind("pair_kind", StateKindText(5, ""));
    TAcrCharaState* state = StateOf(m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f));
    state->SetWeaponIndex(1);
    EXPECT_TRUE(state->IsWeaponIndexChange(2));
    EXPECT_TRUE(state->IsWeaponIndexChange(1));   // differs from the pair's previous (3)
    EXPECT_FALSE(state->IsWeaponIndexChange(0));  // not the current one
    // The action start remembers the index for the slot questions.
    EXPECT_EQ(state->GetWeaponSlotIndex(0), 0);
    state->OnActionStart(nullptr);
    EXPECT_EQ(state->GetWeaponSlotIndex(0), 1);
    EXPECT_EQ(state->GetWeaponSlotIndex(2), 2);
    // On the ground every record's reserve (3) leaves the pair alone; in the
    // air it is reset.
    state->TrackWeaponPair();
    EXPECT_EQ(state->GetWeaponPairLatest(), 3);
    state->SetAirborne();
    state->TrackWeaponPair();
    EXPECT_EQ(state->GetWeaponPairPrevious(), 3);
}

TEST_F(CharaStateFixture, ActionMarksStaggerCountAndTargetGroups) {
    HitArenaKind kind("marks_kind", StateKindText(19, ""));  // flagged 0x4000
    HitArenaKind plain("plain_kind", StateKindText(5, ""));
    TAcrCoreChara* chara = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCharaState* state = StateOf(chara);
    state->SetActionMark(3);
    state->SetActionMark(12);
    // Mark 13 is ignored, while 12 is still kept. The setter gives no sign of this, so a mark
    // outside the range is simply never found.
    state->SetActionMark(13);
    EXPECT_TRUE(state->HasActionMark(3));
    EXPECT_TRUE(state->HasActionMark(12));
    EXPECT_FALSE(state->HasActionMark(13));
    state->ClearActionMark(3);
    EXPECT_FALSE(state->HasActionMark(3));
    // Starting an action drops the marks left from the previous one, including those not cleared
    // by hand.
    state->OnActionStart(nullptr);
    EXPECT_FALSE(state->HasActionMark(12));

    // One grab runs the count out for a kind flagged 0x4000, never for others.
    EXPECT_TRUE(state->ConsumeStaggerCount());
    EXPECT_TRUE(state->IsStaggerCountOut());
    TAcrCharaState* other = StateOf(m_arena.Place(plain, 2, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(other->ConsumeStaggerCount());
    // The count starts at 1 and the refused call must not take anything from it.
    EXPECT_FLOAT_EQ(other->GetStaggerCount(), 1.0f);

    EXPECT_EQ(state->GetTargetGroups(0x6), 0x6);
    // Setting the override stores the groups without using them. Until it is enabled, the groups
    // passed in come back unchanged, and from then on the stored 0x10 replaces them completely.
    state->SetTargetGroupOverride(0x10);
    EXPECT_EQ(state->GetTargetGroups(0x6), 0x6);
    state->EnableTargetGroupOverride(true);
    EXPECT_EQ(state->GetTargetGroups(0x6), 0x10);
}

TEST_F(CharaStateFixture, TheDamageSourceAndTheLastAttacker) {
    HitArenaKind kind("source_kind", StateKindText(5, ""));
    TAcrCoreChara* chara = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCharaState* state = StateOf(chara);
    EXPECT_FALSE(state->HasDamageSource());
    const float point[3] = {1.0f, 2.0f, 3.0f};
    state->SetDamageSourcePoint(point);
    EXPECT_TRUE(state->HasDamageSource());
    float out[4];
    state->GetDamageSourcePosition(out);
    EXPECT_FLOAT_EQ(out[2], 3.0f);
    TAcrCoreChara* source = m_arena.Place(kind, 2, 50.0f, 0.0f, 60.0f);
    // A character takes precedence over the point set before it, and the position is then read
    // from where the character stands.
    state->SetDamageSourceChara(source);
    state->GetDamageSourcePosition(out);
    EXPECT_FLOAT_EQ(out[0], 50.0f);
    EXPECT_FLOAT_EQ(out[2], 60.0f);
    state->SetDamageSourceChara(nullptr);
    // Setting a null character clears the whole source, including the point from above. This
    // differs from a source character that gets deleted, where the point remains.
    EXPECT_FALSE(state->HasDamageSource());

    // The last attacker reads null once it has gone.
    CHash name("gone_attacker");
    CActorEntryParam param;
    param.m_asset = kind.GetAsset();
    param.m_typeCode = 2;
    // This actor is made by hand and not by the arena, because the test has to delete it in the
    // middle.
    auto* actor = new TActor;
    actor->Build(name, param);
    state->SetLastAttacker(static_cast<TAcrCoreChara*>(actor->GetEntity()));
    EXPECT_EQ(state->GetLastAttacker(), actor->GetEntity());
    // So does the damage source, while the reaction that pulls towards it
    // waits: its position falls back to the point.
    state->SetDamageSourcePoint(point);
    HitArena::Move(actor->GetEntity(), 70.0f, 0.0f, 80.0f);
    state->SetDamageSourceChara(static_cast<TAcrCoreChara*>(actor->GetEntity()));
    EXPECT_EQ(state->GetDamageSourceChara(), actor->GetEntity());
    delete actor;
    EXPECT_EQ(state->GetLastAttacker(), nullptr);
    EXPECT_EQ(state->GetDamageSourceChara(), nullptr);
    // Both pointers have turned null by themselves, but the point is still a source, and the
    // position changes from 70, 80 back to 1, 3.
    EXPECT_TRUE(state->HasDamageSource());
    state->GetDamageSourcePosition(out);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[2], 3.0f);
}

TEST_F(CharaStateFixture, PushableWhileShownAliveAndNotLowered) {
    HitArenaKind kind("push_kind", StateKindText(5, ""));
    TAcrCoreChara* chara = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCharaState* state = StateOf(chara);
    // The arena may have shown the character already, so it is hidden first to make the state
    // known.
    chara->Hide(0);
    EXPECT_FALSE(state->IsPushable());
    chara->Show(0);
    EXPECT_TRUE(state->IsPushable());
    state->SetPushable(false);
    EXPECT_FALSE(state->IsPushable());
    // The permission is given back before the death, so that being dead is the only thing that can
    // refuse the push.
    state->SetPushable(true);
    state->SetDead(true);
    EXPECT_FALSE(state->IsPushable());
}

// A model on display (its demo-control bit) pushes only for the large kinds;
// back in free control every kind pushes again.
TEST_F(CharaStateFixture, AModelOnDisplayPushesOnlyForTheLargeKinds) {
    // Besides the ordinary kind 5, the list takes both sides of the limits: 23 lies just below 24,
    // 85 and 92 are the ends of the large range, and 93 lies just past it.
    for (int32_t kindId : {5, 23, 24, 85, 92, 93}) {
        SCOPED_TRACE(kindId);
        HitArenaKind kind("display_kind", StateKindText(kindId, ""));
        TAcrCoreChara* chara = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
        TAcrCharaState* state = StateOf(chara);
        EXPECT_TRUE(state->IsPushable()) << "an AI model is not on display";
        chara->GetModel()->SetScriptedControl();
        ASSERT_TRUE(chara->GetModel()->IsDisplayed());
        EXPECT_EQ(state->IsPushable(), kindId == 24 || (kindId >= 85 && kindId <= 92));
        chara->GetModel()->SetFreeControl();
        EXPECT_TRUE(state->IsPushable());
    }
}

TEST_F(CharaStateFixture, AThrowFloatsTheAttackerUntilItLands) {
    HitArenaKind kind("float_kind", StateKindText(5, ""));
    TAcrCoreChara* chara = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCharaState* state = StateOf(chara);
    state->StartAirFloat();  // on the ground: nothing
    EXPECT_FALSE(state->CheckFlag(STATE_FLAG_AIR_FLOAT));
    state->SetAirborne();
    state->StartAirFloat();
    EXPECT_TRUE(state->CheckFlag(STATE_FLAG_AIR_FLOAT));
    EXPECT_FLOAT_EQ(chara->GetPhysics()->GetVerticalVelocity(), 420.0f);
    EXPECT_FLOAT_EQ(chara->GetPhysics()->GetGravityScale(), 0.2f);
    // Despite the call the float goes on, because the character is still in the air. It ends only
    // when the airborne flag is gone at the time of the call, so the flag must be cleared first.
    state->EndAirFloatOnLanding();
    EXPECT_TRUE(state->CheckFlag(STATE_FLAG_AIR_FLOAT));
    state->SetFlag(STATE_FLAG_AIRBORNE, false);
    state->EndAirFloatOnLanding();
    EXPECT_FALSE(state->CheckFlag(STATE_FLAG_AIR_FLOAT));
}

TEST_F(CharaStateFixture, AGroundOnlyHitKeepsTheReactionAlreadyPlaying) {
    HitArenaKind kind("motion_kind", StateKindText(5, StateAttackRow(10, 1) + "record heavy\n" + StateAttackRow(2, 1)));
    Attacker(kind);
    TAcrCoreChara* chara = m_arena.Place(kind, 2, 0.0f, 0.0f, 100.0f);
    TAcrCharaState* state = StateOf(chara);
    CDamageInfo ground(nullptr, m_attacker, kind.FindRow("swing", 1), nullptr, nullptr, nullptr, chara);
    // The direction is computed before the hit is handed over, because SetDamageMotion stores the
    // direction code along with the reaction, as the check of element 2 shows.
    ground.ComputeDirection(chara);
    state->SetDamageMotion(&ground);  // nothing plays: it is taken
    EXPECT_EQ(state->GetDamageMotion()[0], 10);
    CDamageInfo heavy(nullptr, m_attacker, kind.FindRow("heavy", 1), nullptr, nullptr, nullptr, chara);
    heavy.ComputeDirection(chara);
    state->SetDamageMotion(&heavy);
    EXPECT_EQ(state->GetDamageMotion()[0], 2);
    EXPECT_EQ(state->GetDamageMotion()[2], heavy.GetDirectionCode());
    CDamageInfo again(nullptr, m_attacker, kind.FindRow("swing", 1), nullptr, nullptr, nullptr, chara);
    again.ComputeDirection(chara);
    state->SetDamageMotion(&again);
    // The refused hit is changed too: its kind and direction are set to 0, so code that looks at
    // the hit afterwards sees no reaction. The motion of code 2 keeps playing until the next
    // action start clears it.
    EXPECT_EQ(again.GetKind(), 0);
    EXPECT_EQ(again.GetDirectionCode(), 0);
    EXPECT_EQ(state->GetDamageMotion()[0], 2);
    state->OnActionStart(nullptr);
    EXPECT_EQ(state->GetDamageMotion()[0], 0);
}

TEST_F(CharaStateFixture, AngerIsOneTaskThatAsksForCalmAfterTenSeconds) {
    HitArenaKind kind("angry_kind", StateKindText(5, ""));
    TAcrCoreChara* chara = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCharaState* state = StateOf(chara);
    EXPECT_TRUE(state->IsEmotionNormal());
    // A calm character has no emotion object of its own but uses the shared one, so it must not be
    // treated as belonging to this state.
    EXPECT_EQ(state->GetEmotion(), GetSharedEmotion());
    state->SetEmotionAngry();
    TEmotion* angry = state->GetEmotion();
    state->SetEmotionAngry();
    // Getting angry again keeps the same task. A new one would start the ten seconds over and
    // leave two tasks running.
    EXPECT_EQ(state->GetEmotion(), angry);
    EXPECT_EQ(angry->GetParent(), state);
    EXPECT_TRUE(state->IsEmotionAngry());
    // The factors behave differently: factor 0 doubles the value, factor 2 leaves it alone, and
    // factor 4 ignores the 3 and answers 1.
    EXPECT_FLOAT_EQ(state->ApplyEmotionFactor0(3.0f), 6.0f);
    EXPECT_FLOAT_EQ(state->ApplyEmotionFactor2(3.0f), 3.0f);
    EXPECT_FLOAT_EQ(state->ApplyEmotionFactor4(3.0f), 1.0f);  // as the emotion gives it
    EXPECT_FLOAT_EQ(state->GetAngryTimeRate(), 1.0f);

    StateFrameTime(kStateFrame);
    int32_t frames = 0;
    // The request for calm shows up as an entry in the actor's queue. The limit of 1000 ends the
    // loop if it does not come. Ten seconds at 1/60 s are 600 updates, with one to spare because
    // the float sum may fall just short.
    while (chara->GetActor()->GetQueuedCount() == 0 && frames < 1000) {
        angry->Update();
        ++frames;
    }
    EXPECT_NEAR(frames, 600, 1);
    angry->Update();  // asked again every frame
    EXPECT_EQ(chara->GetActor()->GetQueuedCount(), 2);

    state->SetEmotionNormal();
    EXPECT_TRUE(state->IsEmotionNormal());
    // The angry task is finished, not deleted, so its state can still be read. The cast picks the
    // task's GetState.
    EXPECT_EQ(static_cast<vor::Task*>(angry)->GetState(), vor::TASK_FINISHED);
    // Back to normal, the normal look waits for the actor tree.
    EXPECT_TRUE(chara->IsEmotionLookPending());
    StateFrameTime(0.0f);
}

TEST_F(CharaStateFixture, BerserkLocksTheLookUntilTheActorTreeTakesIt) {
    HitArenaKind kind("berserk_kind", StateKindText(5, ""));
    TAcrCoreChara* chara = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCharaState* state = StateOf(chara);
    state->SetEmotionBerserk();
    EXPECT_TRUE(state->IsEmotionBerserk());
    EXPECT_STREQ(state->GetEmotion()->GetClassName(), "TEmoEnemyBerserk");
    EXPECT_FLOAT_EQ(state->ApplyEmotionFactor2(1.0f), 2.0f);
    EXPECT_FLOAT_EQ(state->ApplyEmotionFactor7(3.0f), 1.0f);
    EXPECT_TRUE(state->IsEmotionLocked());
    // Without a proxy the enemy cannot drive: no proxy mode.
    EXPECT_FALSE(chara->IsProxyActive());
    // The test calls this itself in place of the actor tree. It settles the pending look and
    // queues one action, so the later request brings the count to 2.
    chara->ApplyEmotionLook();
    EXPECT_FALSE(chara->IsEmotionLookPending());
    EXPECT_EQ(chara->GetActor()->GetQueuedCount(), 1);  // "ATN_EMO_BERSERK"
    state->RequestBerserkAction();
    EXPECT_EQ(chara->GetActor()->GetQueuedCount(), 2);
    // A second berserk changes nothing; flag 7 keeps the look free of the lock.
    TEmotion* berserk = state->GetEmotion();
    state->SetEmotionBerserk();
    EXPECT_EQ(state->GetEmotion(), berserk);

    TAcrCoreChara* other = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    // The flag has to be set before the berserk begins, since entering berserk is what takes the
    // lock.
    StateOf(other)->SetFlag(STATE_FLAG_NO_BERSERK_LOCK, true);
    StateOf(other)->SetEmotionBerserk();
    EXPECT_FALSE(StateOf(other)->IsEmotionLocked());

    // A heroine's berserk has her own factors.
    HitArenaKind heroineKind("berserk_heroine", StateKindText(1, ""));
    TAcrCoreChara* heroine = m_arena.Place(heroineKind, 1, 0.0f, 0.0f, 0.0f);
    PlayerStatus status{};
    heroine->GetActor()->BindPlayerStatus(&status);
    StateOf(heroine)->SetEmotionBerserk();
    EXPECT_STREQ(StateOf(heroine)->GetEmotion()->GetClassName(), "TEmoPlayerBerserk");
    EXPECT_FLOAT_EQ(StateOf(heroine)->ApplyEmotionFactor9(1.0f), 1.1f);
    // This factor is the share of the maximum HP that a berserk heroine loses per second, which
    // the drain test further down measures over ten seconds.
    EXPECT_FLOAT_EQ(StateOf(heroine)->ApplyEmotionFactor6(1.0f), 0.00342f);
}

TEST_F(CharaStateFixture, TheEcstasyGaugeCountsInPointsAndCapsAtThree) {
    HitArenaKind kind("ecstasy_kind", StateKindText(1, ""));
    TAcrCoreChara* heroine = m_arena.Place(kind, 1, 0.0f, 0.0f, 0.0f);
    PlayerStatus status{};
    status.m_ecstasyGauge = 2.8f;
    heroine->GetActor()->BindPlayerStatus(&status);
    CEcstasyGauge gauge;
    // The value lives in the player status, and the gauge object only reaches it through its
    // owner. Without an owner the level is 0 and added points vanish, but once the owner is set
    // the level is 2 straight away, the whole part of 2.8.
    EXPECT_EQ(gauge.GetLevel(), 0);
    gauge.AddPoints(50.0f);  // no owner: nothing
    EXPECT_FLOAT_EQ(status.m_ecstasyGauge, 2.8f);
    gauge.SetOwner(heroine);
    EXPECT_EQ(gauge.GetLevel(), 2);
    EXPECT_FALSE(gauge.IsTimerRunning());
    gauge.AddPoints(50.0f);
    EXPECT_FLOAT_EQ(status.m_ecstasyGauge, 3.0f);
    EXPECT_EQ(gauge.GetLevel(), 3);
    // Adding points has started the timer at 1 second. Ticking it by 0.25 leaves 0.75.
    EXPECT_FLOAT_EQ(gauge.GetTimer(), 1.0f);
    gauge.TickTimer(0.25f);
    EXPECT_FLOAT_EQ(gauge.GetTimer(), 0.75f);
    // Emptied here so that the two hits below are measured from 0: the first adds 0.03 and the
    // final one another 0.04, together 0.07.
    gauge.Empty();
    EXPECT_FLOAT_EQ(status.m_ecstasyGauge, 0.0f);

    HitArenaKind attackKind("ecstasy_attack", StateKindText(5, StateAttackRow(2, 1)));
    Attacker(attackKind);
    CDamageInfo hit(nullptr, m_attacker, attackKind.FindRow("swing", 1), nullptr, nullptr, nullptr, heroine);
    gauge.OnHitGiven(&hit);
    EXPECT_NEAR(status.m_ecstasyGauge, 0.03f, 1e-6f);
    gauge.OnHitGivenFinal(&hit);
    EXPECT_NEAR(status.m_ecstasyGauge, 0.07f, 1e-6f);
}

}  // namespace

namespace {

// The party: the first heroine in slot 0, the second in slot 1, two empty slots.
class CharaPartyFixture : public CharaStateFixture {
protected:
    void SetUp() override {
        // One handle walks over the four party variables from $player1 on. The old values are
        // saved before they are overwritten, and InitParty comes last because it builds the party
        // from what the variables then hold.
        VariableHandle player("$player1");
        for (int32_t i = 0; i < 4; ++i, player.Advance(1)) {
            m_saved[i] = player.Get();
            player.Set(i == 0 ? 0 : i == 1 ? 2 : -1);
        }
        CGameControl::InitParty();
    }
    void TearDown() override {
        VariableHandle player("$player1");
        for (int32_t i = 0; i < 4; ++i, player.Advance(1)) player.Set(m_saved[i]);
        // Restoring the variables is not enough, as the party would still be the one from this
        // test. It is built again from the old values.
        CGameControl::InitParty();
    }
    int32_t m_saved[4] = {};
};

TEST_F(CharaPartyFixture, ASwitchedOutHeroineLeavesTheFieldAndHerEmotionWaits) {
    HitArenaKind kind("party_heroine", StateKindText(1, ""));
    TAcrCoreChara* heroine = m_arena.Place(kind, 1, 0.0f, 0.0f, 0.0f);
    heroine->BindPlayerStatus(CGameControl::GetPartyStatus(0));
    ASSERT_EQ(heroine->GetCharacterId(), 0);
    TAcrState* state = heroine->GetState();
    state->SetEmotionAngry();
    // Kept as a vor::Task so that GetState below returns the task's state bits.
    vor::Task* angry = StateOf(heroine)->GetEmotion();
    state->SetSwitchedOut(true);
    EXPECT_FALSE(CGameControl::GetPartyStatus(0)->m_joined);
    // The anger is suspended and not finished, so it can go on where it stopped once she is
    // switched in again.
    EXPECT_NE(angry->GetState() & vor::TASK_SUSPENDED, 0);
    state->SetSwitchedOut(false);
    EXPECT_TRUE(CGameControl::GetPartyStatus(0)->m_joined);
    EXPECT_EQ(angry->GetState() & vor::TASK_SUSPENDED, 0);
}

TEST_F(CharaPartyFixture, AHeroineIsAliveWithAPartnerWhileAnotherMemberHasHp) {
    HitArenaKind kind("party_alive", StateKindText(1, ""));
    TAcrCoreChara* heroine = m_arena.Place(kind, 1, 0.0f, 0.0f, 0.0f);
    heroine->BindPlayerStatus(CGameControl::GetPartyStatus(0));
    // Slot 1 holds the only other member, so its HP alone decides whether a partner is left.
    EXPECT_TRUE(heroine->IsAliveWithPartner());
    EXPECT_FLOAT_EQ(heroine->GetHp(), heroine->GetMaxHp());
    heroine->SetHpRate(0.5f);
    EXPECT_FLOAT_EQ(heroine->GetHp(), 0.5f * heroine->GetMaxHp());
    CGameControl::GetPartyStatus(1)->m_hp = 0.0f;
    EXPECT_FALSE(heroine->IsAliveWithPartner());
    // The partner is given HP again before the heroine dies, so that her own death is what makes
    // the last answer false.
    CGameControl::GetPartyStatus(1)->m_hp = 1.0f;
    heroine->GetState()->SetDead(true);
    EXPECT_FALSE(heroine->IsAliveWithPartner());
}

}  // namespace

namespace {

// A heroine in game control whose HP multiplier ("EnParam" byte 0) is 100 and
// berserk maximum (byte 76) 45.
class CharaBerserkFixture : public CharaPartyFixture {
protected:
    void SetUp() override {
        CharaPartyFixture::SetUp();
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
        // The drain depends on the frame time. TearDown undoes the three steps in reverse order,
        // with the party last.
        StateFrameTime(kStateFrame);
    }
    void TearDown() override {
        StateFrameTime(0.0f);
        m_hud.Set(m_savedHud);
        CharaPartyFixture::TearDown();
    }
    TAcrCoreChara* Heroine(const HitArenaKind& kind) {
        TAcrCoreChara* heroine = m_arena.Place(kind, 1, 0.0f, 0.0f, 0.0f);
        // The status is bound before the gauge is filled, and both use the record of party slot 0.
        // The pad phase puts her under the player's control, and a full gauge of 1 gives the drain
        // test a known start.
        heroine->BindPlayerStatus(CGameControl::GetPartyStatus(0));
        heroine->SetControlPhase(CONTROL_PAD);
        CGameControl::GetPartyStatus(0)->m_berserkGauge = 1.0f;
        return heroine;
    }

    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
};

std::string BerserkKindText() {
    return StateKindText(1, "") + "chunk EnParam\nint 100\nat 76\nint 45\n";
}

TEST_F(CharaBerserkFixture, AHeroinesBerserkDrainsHerGaugeInTenSecondsThenCalmsHer) {
    HitArenaKind kind("drain_heroine", BerserkKindText());
    TAcrCoreChara* heroine = Heroine(kind);
    PlayerStatus* status = CGameControl::GetPartyStatus(0);
    const float hp = status->m_hp;
    heroine->GetState()->SetEmotionBerserk();
    TEmotion* berserk = StateOf(heroine)->GetEmotion();
    ASSERT_STREQ(berserk->GetClassName(), "TEmoPlayerBerserk");
    // Taken after the berserk has begun, so that anything queued by entering it is not mistaken
    // for the request for calm that ends the loop.
    const int32_t queued = heroine->GetActor()->GetQueuedCount();
    int32_t frames = 0;
    while (heroine->GetActor()->GetQueuedCount() == queued && frames < 1000) {
        berserk->Update();
        ++frames;
    }
    // The gauge goes from 1 to 0 in ten seconds, about 1/600 per update. Rounding in the repeated
    // subtraction can move the end by a frame or two.
    EXPECT_NEAR(frames, 600, 2);
    EXPECT_LE(status->m_berserkGauge, 0.0f);
    // About 0.342 % of the maximum HP a second.
    EXPECT_NEAR(status->m_hp, hp - 10.0f * 0.00342f * status->m_maxHp, 1e-3f);
}

TEST_F(CharaBerserkFixture, OutOfGameControlNothingDrains) {
    HitArenaKind kind("still_heroine", BerserkKindText());
    TAcrCoreChara* heroine = Heroine(kind);
    PlayerStatus* status = CGameControl::GetPartyStatus(0);
    const float hp = status->m_hp;
    heroine->GetState()->SetEmotionBerserk();
    // The berserk was begun in game control, so this shows that a running one stops draining. Over
    // these 120 updates, or 2 seconds, the gauge would otherwise lose about a fifth.
    m_hud.Set(0);  // a cut scene
    for (int32_t i = 0; i < 120; ++i) StateOf(heroine)->GetEmotion()->Update();
    EXPECT_FLOAT_EQ(status->m_berserkGauge, 1.0f);
    EXPECT_FLOAT_EQ(status->m_hp, hp);
}

TEST_F(CharaBerserkFixture, AHeroinesBerserkLookGoesToHerPartyRecord) {
    HitArenaKind kind("look_heroine", BerserkKindText());
    TAcrCoreChara* heroine = Heroine(kind);
    PlayerStatus* status = CGameControl::GetPartyStatus(0);
    heroine->GetState()->SetEmotionBerserk();
    // Changing the emotion only marks the look as pending. The party record is written when
    // ApplyEmotionLook runs, and calming her needs that second step as well.
    ASSERT_TRUE(heroine->IsEmotionLookPending());
    heroine->ApplyEmotionLook();
    EXPECT_TRUE(status->m_berserkLook);
    EXPECT_FALSE(heroine->IsEmotionLookPending());
    heroine->GetState()->SetEmotionNormal();
    heroine->ApplyEmotionLook();
    EXPECT_FALSE(status->m_berserkLook);
}

}  // namespace

namespace {

TEST_F(CharaPartyFixture, AHeroinesProxyReplacesHerMainModelInHerPartyRecord) {
    HitArenaKind kind("proxy_heroine", StateKindText(1, "") + "chunk EnParam\nint 100\nat 76\nint 45\n");
    HitArenaKind proxyKind("proxy_model", StateKindText(1, ""));
    TAcrCoreChara* heroine = m_arena.Place(kind, 1, 0.0f, 0.0f, 0.0f);
    heroine->BindPlayerStatus(CGameControl::GetPartyStatus(0));
    TAcrCoreChara* proxy = m_arena.Place(proxyKind, 1, 0.0f, 0.0f, 0.0f);
    PlayerStatus* status = CGameControl::GetPartyStatus(0);
    heroine->AttachProxy(proxy->GetActor());
    heroine->EnableProxyMode();
    // Proxy mode fills the berserk gauge.
    EXPECT_FLOAT_EQ(status->m_berserkGauge, 1.0f);
    heroine->UpdateProxy();
    // The record follows UpdateProxy and not the mode itself, in both directions. The gauge above,
    // in contrast, is already full as soon as the mode is enabled.
    EXPECT_EQ(status->m_mainModelReplaced, 1);
    EXPECT_EQ(heroine->GetActiveProxy(), proxy->GetActor());
    heroine->DisableProxyMode();
    heroine->UpdateProxy();
    EXPECT_EQ(status->m_mainModelReplaced, 0);
    // Detached while both actors still exist, before the fixture destroys the arena that holds
    // them.
    heroine->DetachProxy();
}

}  // namespace
