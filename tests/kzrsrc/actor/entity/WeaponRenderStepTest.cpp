// The weapon render's per-frame step: its display bits follow the state's
// action marks while the character is shown; the throwable weapon's throw
// applies bit 4 again.
#include <gtest/gtest.h>

#include "../HitArena.h"
#include "TAcrLogic.h"

namespace {

TEST(WeaponRenderStep, DisplayBitsFollowTheActionMarksWhileShown) {
    HitArenaKind kind("render_kind", HitArenaParam(40, 170, 1, 1) + "chunk Action\nrecord idle\n");
    HitArena arena;
    TAcrCoreChara* heroine = arena.Place(kind, 1, 0.0f, 0.0f, 0.0f, 0.0f, false);
    TAcrWeaponRender* render = heroine->GetWeaponRender();
    ASSERT_NE(render, nullptr);
    ASSERT_TRUE(heroine->IsShown());
    TAcrState* state = heroine->GetState();
    state->SetActionMark(3);
    state->SetActionMark(12);
    heroine->UpdateWeaponRender();
    for (int32_t part = 0; part <= 12; ++part) EXPECT_EQ(render->GetPartDisplay(part), part == 3 || part == 12) << part;
    state->ClearActionMark(3);
    heroine->UpdateWeaponRender();
    EXPECT_FALSE(render->GetPartDisplay(3));
    EXPECT_TRUE(render->GetPartDisplay(12));
    EXPECT_FALSE(render->GetPartDisplay(13)) << "13 bits only";

    // Hidden, the bits stay as they were.
    heroine->Hide(0);
    ASSERT_FALSE(heroine->IsShown());
    state->SetActionMark(5);
    heroine->UpdateWeaponRender();
    EXPECT_FALSE(render->GetPartDisplay(5));

    TActor* thrown = reinterpret_cast<TActor*>(1);
    EXPECT_FALSE(render->GetThrowWeapon(&thrown));
    EXPECT_EQ(thrown, nullptr);
    EXPECT_FALSE(render->HasThrowWeapon());
}

}  // namespace
