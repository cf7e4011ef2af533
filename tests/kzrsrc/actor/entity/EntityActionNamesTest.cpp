// The names an entity answers itself, in their order with their flags, and
// the hit cues with a cool-hit variant.
#include <gtest/gtest.h>

#include "ActorTypes.h"
#include "EntityActionNames.h"
#include "NameHash.h"

namespace {

// The position in this list is the index the table must answer, so adding, dropping or moving an
// entry shifts each later expectation.
TEST(EntityActionNames, TheBuiltInTableHoldsItsFortyThreeNamesInOrder) {
    // Sized by BUILTIN_ACTION_COUNT, so a surplus name here does not compile, while a missing one
    // leaves a null pointer at the end. The spelling DISBLE belongs to the names, because the
    // lookup goes by the hash of the exact text.
    const char* const names[BUILTIN_ACTION_COUNT] = {
        "ATN_SHOW", "ATN_HIDE", "ATN_SHOW_RENDER", "ATN_HIDE_RENDER", "ATN_ENABLE_MAIN_MODEL",
        "ATN_DISBLE_MAIN_MODEL", "ATN_ENABLE_PROXY_MODEL", "ATN_DISBLE_PROXY_MODEL", "ATN_SHOW_MODEL",
        "ATN_HIDE_MODEL", "ATN_ON_TOUCH", "ATN_OFF_TOUCH", "ATN_SHOW_TOUCH", "ATN_HIDE_TOUCH", "ATN_DISAPPEAR",
        "ATN_GALLERY_ON", "ATN_GALLERY_OFF", "ATN_PRACTICE_NDEATH_ON", "ATN_PRACTICE_NDEATH_OFF",
        "ATN_PRACTICE_BEHAVIOR_ON", "ATN_PRACTICE_BEHAVIOR_OFF", "ATN_BEF_GAMECTRL", "ATN_AFT_GAMECTRL",
        "ATN_WAIT_EVENT_ON", "ATN_WAIT_EVENT_OFF", "ATN_PAD", "ATN_AI", "ATN_PLAYER_AI", "ATN_APPEAR_PARTNER",
        "ATN_DISAPPEAR_PARTNER", "ATN_STANDBY", "ATN_ANIM", "ATN_QTK", "ATN_HOLDED", "ATN_RESET_SHK",
        "ATN_EMO_NORMAL", "ATN_EMO_ANGRY", "ATN_EMO_BERSERK", "ATN_PURIFY", "ATN_REVIVAL", "ENABLE_DEMO_BERSERK",
        "DISBLE_DEMO_BERSERK", "ATN_CALC_CAM_ALPHA",
    };
    for (int32_t i = 0; i < BUILTIN_ACTION_COUNT; ++i) {
        EXPECT_EQ(FindBuiltinAction(vor::CalcNameHash(names[i])), i) << names[i];
        EXPECT_STREQ(GetBuiltinActionName(i), names[i]);
        // Only indices 0 to 3 are flagged, ATN_SHOW to ATN_HIDE_RENDER; ATN_ENABLE_MAIN_MODEL at 4
        // is the first without the flag.
        EXPECT_EQ(IsBuiltinActionFlagged(i), i < 4) << names[i] << ": only the display entries";
    }
    // Near misses must not match: a corrected spelling, lower case and a trailing space each give
    // -1.
    for (const char* other : {"ATN_DISABLE_MAIN_MODEL", "atn_show", "ATN_SHOW ", "", "stance"})
        EXPECT_EQ(FindBuiltinAction(vor::CalcNameHash(other)), -1) << other;
    EXPECT_FALSE(IsBuiltinActionFlagged(-1));
    EXPECT_FALSE(IsBuiltinActionFlagged(BUILTIN_ACTION_COUNT));
    EXPECT_EQ(GetBuiltinActionName(-1), nullptr);
    CActionRequest request;
    EXPECT_FALSE(CallBuiltinAction(-1, nullptr, request)) << "a name outside the table";
    // The failed lookup hands its -1 straight to the call, so a caller may chain the two without
    // testing the index in between.
    EXPECT_FALSE(CallBuiltinAction(FindBuiltinAction(vor::CalcNameHash("stance")), nullptr, request));
}

TEST(EntityActionNames, HitCuesOfStabsAndBladesSoundCoolStabTheRestCoolPunch) {
    const char* const stabs[] = {"077_hit_tsuki1",  "078_hit_tsuki2",  "124_hit_sword1",    "125_hit_sword2",
                                 "126_hit_sword3",  "083_dagger_hit1", "084_dagger_hit2",   "085_dagger_hit3",
                                 "168_hit_chainsaw1", "169_hit_chainsaw3", "170_hit_chainsaw2"};
    const char* const punches[] = {"151_hit_punch1", "152_hit_punch2",  "153_hit_punch3",  "155_hit_kick1",
                                   "156_hit_kick2",  "157_hit_kick3",   "176_hit_tekkyu1", "178_hit_tekky3",
                                   "n_punch1",       "n_punch2",        "n_punch3"};
    // Runs on through both loops: stabs take 0 to 10 and punches 11 to 21, which makes 22 at the
    // final count check.
    int32_t index = 0;
    for (const char* cue : stabs) {
        EXPECT_EQ(FindHitSound(vor::CalcNameHash(cue)), index) << cue;
        // The increment sits in the last use of index in the pass, after the lookup has been
        // compared with it.
        EXPECT_STREQ(CoolHitSoundName(index++), "065_hit_cool_stab") << cue;
    }
    for (const char* cue : punches) {
        EXPECT_EQ(FindHitSound(vor::CalcNameHash(cue)), index) << cue;
        EXPECT_STREQ(CoolHitSoundName(index++), "066_hit_cool_punch") << cue;
    }
    EXPECT_EQ(index, HIT_SOUND_COUNT);
    // A number missing between two listed cues, a cool cue itself and a bare prefix all stay
    // unmatched.
    for (const char* other : {"177_hit_tekkyu2", "154_hit_punch4", "065_hit_cool_stab", "n_punch"})
        EXPECT_EQ(FindHitSound(vor::CalcNameHash(other)), -1) << other;
    EXPECT_EQ(CoolHitSoundName(-1), nullptr);
    EXPECT_EQ(CoolHitSoundName(HIT_SOUND_COUNT), nullptr);
}

}  // namespace
