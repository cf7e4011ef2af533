/*
 * Registers three pad states under a slot and reads them back through handles. A handle looks into
 * the registered state at each call, so later changes show through it, and a slot with nothing
 * registered or out of range reads as zero.
 */
#include <gtest/gtest.h>

#include "Pad.h"

namespace {

class PadHandles : public testing::Test {
protected:
    // The slot points at members of the fixture, so it is cleared before they go.
    void TearDown() override { vor::RegisterPadSlot(2, nullptr, nullptr, nullptr); }

    vor::PadState m_game{};
    vor::PadState m_unmapped{};
    vor::PadState m_system{};
};

TEST_F(PadHandles, HandlesReadTheStatesRegisteredForTheirSlot) {
    vor::RegisterPadSlot(2, &m_game, &m_unmapped, &m_system);
    // The first four values are the held, pressed, repeat and released words, in that order.
    m_game = {0x3, 0x1, 0x1001, 0x8, 0, 0, 0, 0, 0, 0, 0, 0};
    m_unmapped.m_held = 0x200;
    m_system.m_pressed = 0x4;

    vor::Pad pad = vor::GetPad(2);
    EXPECT_EQ(pad.GetHeld(), 0x3u);
    EXPECT_EQ(pad.GetPressed(), 0x1u);
    EXPECT_EQ(pad.GetRepeat(), 0x1001u);
    EXPECT_EQ(pad.GetReleased(), 0x8u);
    // The result is the matching bits, not a bool: 0x3 and 0x2 give 0x2.
    EXPECT_EQ(pad.IsHeld(0x2), 0x2u);
    EXPECT_EQ(pad.IsPressed(0x2), 0u);
    EXPECT_EQ(pad.IsRepeat(vor::PAD_UP), vor::PAD_UP);
    EXPECT_EQ(pad.IsReleased(0x8), 0x8u);
    EXPECT_EQ(pad.IsSystemPressed(vor::PAD_CIRCLE), vor::PAD_CIRCLE);

    EXPECT_EQ(vor::Pad(2).GetHeld(), 0x3u);
    EXPECT_EQ(vor::GetUnmappedPad(2).IsHeld(vor::PAD_START), vor::PAD_START);
    EXPECT_EQ(vor::GetUnmappedPad(2).IsSystemPressed(vor::PAD_CIRCLE), vor::PAD_CIRCLE);

    // A handle keeps reading its state as the frame's poll changes it.
    m_game.m_pressed = 0x2;
    EXPECT_EQ(pad.IsPressed(0x2), 0x2u);
}

TEST_F(PadHandles, SlotsWithoutStatesReadNothing) {
    // Slot 2 is valid but empty here; the others lie outside 0 to 15.
    const int32_t slots[] = {2, -1, 16, 1000};
    for (int32_t slot : slots) {
        vor::Pad pad = vor::GetPad(slot);
        EXPECT_EQ(pad.GetHeld() | pad.GetPressed() | pad.GetRepeat() | pad.GetReleased(), 0u) << slot;
        EXPECT_EQ(pad.IsSystemPressed(0xFFFFFFFF), 0u) << slot;
        EXPECT_EQ(vor::GetUnmappedPad(slot).GetHeld(), 0u) << slot;
    }
    vor::RegisterPadSlot(16, &m_game, &m_unmapped, &m_system);  // no handle beyond slot 15
    m_game.m_held = 1;
    EXPECT_EQ(vor::GetPad(16).GetHeld(), 0u);
}

TEST_F(PadHandles, ThereIsNoTouchDrag) {
    vor::RegisterPadSlot(2, &m_game, &m_unmapped, &m_system);
    // Starting from 5 shows that the call writes zeros.
    float first = 5.0f, second = 5.0f;
    EXPECT_FALSE(vor::GetPad(2).GetTouchDrag(&first, &second));
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(second, 0.0f);
}

}  // namespace
