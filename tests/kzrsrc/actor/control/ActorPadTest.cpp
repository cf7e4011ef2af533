// Virtual pads and input commands driven by recorded input: frame-by-frame
// logs of the player's pad slot give button records, the stick history,
// flicks and the command bits that the action data's input commands test.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "ActorPad.h"
#include "InputCommand.h"
#include "Pad.h"
#include "../PadLog.h"

namespace {

// Plays logs of pad input through a virtual pad and checks what it makes of them: button records,
// stick shape, flicks, rotation and command bits. PadHold gives a run of equal frames and + joins
// runs, so an index into a log is also the frame number in the expected lists. Each log frame goes
// through PadLogPlayer::Step, after which the test queries the pad. The input command table, the
// action data's commands and the partner pad's frames are checked at the end.
constexpr float kPadFrame = 1.0f / 60.0f;

using padlog::PadHold;
using padlog::PadLogFrame;
using padlog::operator+;

// One frame of the log: the slot, the pad's update and its command bits.
class PadLogPlayer : public padlog::PadLogPlayer {
public:
    void Step(CPersonPad& pad, const PadLogFrame& f) {
        // The slot is filled first because the update reads it, and the commands come last because
        // they are judged on the records the update has just made. One call is one frame, so hold
        // times count calls.
        Apply(f);
        pad.Update(kPadFrame, false);
        pad.EvaluateCommands();
    }
};

TEST(PersonPad, PressesFillTheTapCounter) {
    PadLogPlayer player;
    CPersonPad pad(0);
    // The presses fall on frames 0 and 10.
    const std::vector<PadLogFrame> log =
        PadHold(vor::PAD_SQUARE, 1) + PadHold(0, 9) + PadHold(vor::PAD_SQUARE, 1) + PadHold(0, 12);
    std::vector<int32_t> mashing;
    for (size_t i = 0; i < log.size(); ++i) {
        player.Step(pad, log[i]);
        if (pad.IsMashing(0)) mashing.push_back(static_cast<int32_t>(i));
    }
    // Counting 15 on the press, frame 4 has 11 left and frame 5 has 10, where mashing ends. The
    // press on frame 10 finds 5 left and brings it to 20, which stays above 10 through frame 19.
    std::vector<int32_t> expected = {0, 1, 2, 3, 4};
    for (int32_t i = 10; i <= 19; ++i) expected.push_back(i);
    EXPECT_EQ(mashing, expected) << "15 per press, capped at 20, one less per frame";
}

TEST(PersonPad, HoldTimesReleasesAndDisabledButtons) {
    PadLogPlayer player;
    CPersonPad pad(0);
    for (const PadLogFrame& f : PadHold(vor::PAD_CIRCLE, 12)) player.Step(pad, f);
    EXPECT_TRUE(pad.IsHeld(2));
    EXPECT_EQ(pad.GetHeldTime(2), 12.0f);
    EXPECT_TRUE(pad.IsHeldAtLeast(12.0f, 2));
    EXPECT_FALSE(pad.IsHeldAtLeast(12.5f, 2));
    // Letting go moves the hold time into the released hold time and sets the running one back to
    // 0.
    player.Step(pad, {0, 0, 0});
    EXPECT_TRUE(pad.IsReleased(2));
    EXPECT_EQ(pad.GetReleasedHeldTime(2), 12.0f);
    EXPECT_EQ(pad.GetHeldTime(2), 0.0f);
    // A release consumed while held leaves the released hold time alone.
    for (const PadLogFrame& f : PadHold(vor::PAD_CIRCLE, 5)) player.Step(pad, f);
    pad.ConsumeRelease(2);
    player.Step(pad, {0, 0, 0});
    EXPECT_FALSE(pad.IsReleased(2));
    EXPECT_EQ(pad.GetReleasedHeldTime(2), 12.0f);
    // Disabled, the button reports nothing until enabled again.
    pad.DisableButton(PAD_BUTTON_ALL);
    for (const PadLogFrame& f : PadHold(vor::PAD_CIRCLE | vor::PAD_L1, 3)) player.Step(pad, f);
    EXPECT_FALSE(pad.IsHeld(2));
    EXPECT_FALSE(pad.IsHeld(4));
    EXPECT_TRUE(pad.IsHeld(PAD_LEFT_STICK) == false);
    // The button is still down when it is enabled, and the next frame reports it held without a
    // new press. L1, button 4, stays silent because only button 2 was enabled.
    pad.EnableButton(2);
    player.Step(pad, {vor::PAD_CIRCLE | vor::PAD_L1, 0, 0});
    EXPECT_TRUE(pad.IsHeld(2));
    EXPECT_FALSE(pad.IsHeld(4));
    EXPECT_TRUE(pad.WatchButton(2));
    player.Step(pad, {0, 0, 0});
    EXPECT_FALSE(pad.IsWatching()) << "a watched button let go clears the watch";
}

TEST(PersonPad, TheLeftStickIsSmoothedAndShaped) {
    struct {
        float m_in;
        float m_out;
    } cases[] = {{0.5f, (0.5f - 0.223f) / 0.477f}, {0.2f, 0.0f}, {-0.5f, -(0.5f - 0.223f) / 0.477f}, {1.0f, 1.0f}};
    for (const auto& k : cases) {
        PadLogPlayer player;
        CPersonPad pad(0);
        // Twenty frames let the smoothing settle, so only the shaping shows in the result.
        for (const PadLogFrame& f : PadHold(0, 20, k.m_in, 0.0f)) player.Step(pad, f);
        EXPECT_NEAR(pad.GetFrame()->m_stick.m_stickX, k.m_out, 1e-4f) << k.m_in;
        EXPECT_NEAR(pad.GetStickTilt(PAD_LEFT_STICK), std::fabs(k.m_out), 1e-4f);
    }
    PadLogPlayer player;
    CPersonPad pad(0);
    // One frame from rest covers 0.8 of 0.5, which is 0.4, and that is then shaped to about 0.37.
    // Smoothing therefore comes before the dead zone.
    player.Step(pad, {0, 0.5f, 0.0f});
    EXPECT_NEAR(pad.GetButton(PAD_LEFT_STICK).m_stickX, (0.4f - 0.223f) / 0.477f, 1e-4f) << "0.8 of the way";
}

// The left stick turned through keypad directions, two frames each.
std::vector<PadLogFrame> PadTurn(const std::vector<int32_t>& codes) {
    std::vector<PadLogFrame> log;
    for (int32_t code : codes) {
        // The codes follow a keypad, with up as negative y: 8 gives (0, -1), 6 gives (1, 0) and 5
        // the centre. The integer division picks the row.
        const float x = static_cast<float>((code - 1) % 3 - 1);
        const float y = static_cast<float>(1 - (code - 1) / 3);
        log = log + PadHold(0, 2, x, y);
    }
    return log;
}

TEST(PersonPad, TurningTheStickThroughSevenNeighboursIsARotation) {
    struct {
        const char* m_what;
        std::vector<PadLogFrame> m_log;
        // Direction of turn doesn't matter, but the steps must keep going one way: eight codes
        // that swing between 8 and 9 are no rotation. A pause with the stick at rest is bridged
        // for ten frames and not for eleven.
        bool m_rotated;
    } cases[] = {
        {"seven neighbours", PadTurn({8, 9, 6, 3, 2, 1, 4}), true},
        {"the other way", PadTurn({8, 7, 4, 1, 2, 3, 6}), true},
        {"six neighbours", PadTurn({8, 9, 6, 3, 2, 1}), false},
        {"a pause of ten", PadTurn({8, 9, 6, 3}) + PadHold(0, 10) + PadTurn({2, 1, 4}), true},
        {"a pause of eleven", PadTurn({8, 9, 6, 3}) + PadHold(0, 11) + PadTurn({2, 1, 4}), false},
        {"back and forth", PadTurn({8, 9, 8, 9, 8, 9, 8, 9}), false},
    };
    for (const auto& k : cases) {
        PadLogPlayer player;
        CPersonPad pad(0);
        for (const PadLogFrame& f : k.m_log) player.Step(pad, f);
        EXPECT_EQ(pad.IsStickRotated(), k.m_rotated) << k.m_what;
        // Command bit 89 has to agree with the pad's own answer.
        EXPECT_EQ(pad.GetFrame()->TestCommand(89), k.m_rotated) << k.m_what;
    }
    PadLogPlayer player;
    CPersonPad pad(0);
    // The history takes one entry a frame, newest first, so two frames each of 8 and 6 read back
    // as 6, 6, 8, 8.
    for (const PadLogFrame& f : PadTurn({8, 6})) player.Step(pad, f);
    EXPECT_EQ(pad.GetHistoryEntry(0), 6);
    EXPECT_EQ(pad.GetHistoryEntry(1), 6);
    EXPECT_EQ(pad.GetHistoryEntry(2), 8);
    EXPECT_EQ(pad.GetHistoryEntry(3), 8);
    EXPECT_EQ(pad.GetHistoryEntry(4), 0) << "an empty entry";
}

TEST(PersonPad, TwoFlicksTheSameWayAreADash) {
    PadLogPlayer player;
    CPersonPad pad(0);
    pad.SetPadValue(1.0f / 6.0f);
    // Set by hand, since the log supplies only the stick; the flick and the dash report this code.
    pad.m_direction[0] = pad.m_direction[1] = 8;  // the controller's codes
    // The stick is tilted on frames 1 and 2 and again on 5 and 6, then rests for twenty frames.
    const std::vector<PadLogFrame> log = PadHold(0, 1) + PadHold(0, 2, 0.0f, -1.0f) + PadHold(0, 2) +
                                         PadHold(0, 2, 0.0f, -1.0f) + PadHold(0, 20);
    std::vector<int32_t> flick, dash, bit91, bit95;
    for (size_t i = 0; i < log.size(); ++i) {
        player.Step(pad, log[i]);
        flick.push_back(pad.GetFlickDirection());
        dash.push_back(pad.GetDashDirection());
        if (pad.GetFrame()->TestCommand(91)) bit91.push_back(static_cast<int32_t>(i));
        if (pad.GetFrame()->TestCommand(95)) bit95.push_back(static_cast<int32_t>(i));
    }
    // Armed on the second tilted frame (the stick time counts from the frame
    // stick of the frame before), the dash on the second flick.
    EXPECT_EQ(flick[1], 5);
    EXPECT_EQ(flick[2], 8);
    EXPECT_EQ(dash[5], 5);
    EXPECT_EQ(dash[6], 8);
    // The second flick is reported as a dash and not as a flick as well; 5 means no direction.
    EXPECT_EQ(flick[6], 5);
    EXPECT_EQ(dash.back(), 5) << "the flick timer runs out";
    EXPECT_EQ(bit91, (std::vector<int32_t>{2, 3, 6, 7})) << "while the tilt is younger than the pad value";
    ASSERT_FALSE(bit95.empty());
    EXPECT_EQ(bit95.front(), 6);
}

// The frame list is the complete answer: a bit set on a frame outside it fails the case, and an
// empty list means the bit must stay clear throughout.
struct PadBitCase {
    const char* m_what;
    std::vector<PadLogFrame> m_log;
    int32_t m_bit;
    std::vector<int32_t> m_frames;  // the frames in which the bit is set
};

// Both ends are included, and a range whose end lies before its start is empty.
std::vector<int32_t> PadRange(int32_t from, int32_t to) {
    std::vector<int32_t> out;
    for (int32_t i = from; i <= to; ++i) out.push_back(i);
    return out;
}

TEST(InputCommands, CommandBitsFromRecordedInput) {
    const uint32_t sq = vor::PAD_SQUARE, cr = vor::PAD_CROSS, up = vor::PAD_UP, down = vor::PAD_DOWN;
    // Square is down on frames 1 to 10, so its release is seen on frame 11.
    const std::vector<PadLogFrame> tap = PadHold(0, 1) + PadHold(sq, 10) + PadHold(0, 3);
    const std::vector<PadLogFrame> charge = PadHold(0, 1) + PadHold(sq, 25) + PadHold(0, 2);
    // Cross joins on frame 4, three frames after square, and both are let go on frame 8. In the
    // late pair it joins on frame 9, eight frames after square.
    const std::vector<PadLogFrame> pair = PadHold(0, 1) + PadHold(sq, 3) + PadHold(sq | cr, 4) + PadHold(0, 2);
    const std::vector<PadLogFrame> pairLate = PadHold(0, 1) + PadHold(sq, 8) + PadHold(sq | cr, 2) + PadHold(0, 1);
    const std::vector<PadLogFrame> downTap = PadHold(0, 1) + PadHold(down, 5) + PadHold(0, 2);
    const std::vector<PadLogFrame> upTap = PadHold(0, 1) + PadHold(up, 5) + PadHold(0, 2);
    const std::vector<PadLogFrame> stick = PadHold(0, 1) + PadHold(0, 3, 1.0f, 0.0f) + PadHold(0, 1);
    // The press frame counts as the first held one, so a hold of 6 starts on frame 6. Letting go
    // after 10 frames is a tap, after 25 it isn't. The charge bit shows on frame 19 alone, though
    // the button stays down until 25.
    const std::vector<PadBitCase> cases = {
        {"always", tap, 0, PadRange(0, 13)},
        {"square pressed", tap, 2, {1}},
        {"any action button pressed", tap, 1, {1}},
        {"square held", tap, 16, PadRange(1, 10)},
        {"square released", tap, 26, {11}},
        {"square held 6 frames", tap, 40, PadRange(6, 10)},
        {"square tapped", tap, 44, {11}},
        {"square charged: no", tap, 58, {}},
        {"square or triangle pressed", tap, 72, {1}},
        {"square charged", charge, 58, {19}},
        {"square held 6, charge", charge, 40, PadRange(6, 25)},
        {"square tapped: too long", charge, 44, {}},
        {"square and cross together", pair, 102, {4}},
        {"square and cross held", pair, 103, PadRange(4, 7)},
        {"cross partner holds off square's hold", pair, 40, {}},
        {"the pair's release is no tap", pair, 44, {}},
        {"square and cross too far apart", pairLate, 102, {}},
        {"down released", downTap, 49, {6}},
        {"up tapped", upTap, 48, {6}},
        {"up charged: no", upTap, 62, {}},
        {"left stick tilted", stick, 73, PadRange(1, 3)},
        {"left stick right", stick, 79, PadRange(1, 3)},
        {"left stick sideways", stick, 90, PadRange(1, 3)},
        {"left stick left: no", stick, 78, {}},
        {"neither circle nor triangle held", tap, 101, PadRange(0, 13)},
        {"relative direction 5", tap, 84, PadRange(0, 13)},
    };
    for (const PadBitCase& k : cases) {
        PadLogPlayer player;
        // A new pad for each case keeps hold times and history from carrying over.
        CPersonPad pad(0);
        std::vector<int32_t> frames;
        for (size_t i = 0; i < k.m_log.size(); ++i) {
            player.Step(pad, k.m_log[i]);
            if (pad.GetFrame()->TestCommand(k.m_bit)) frames.push_back(static_cast<int32_t>(i));
        }
        EXPECT_EQ(frames, k.m_frames) << k.m_what << " (bit " << k.m_bit << ")";
    }
}

TEST(InputCommands, FramesTableAndLookup) {
    // A cleared frame still has bit 0 set, the command that is always satisfied.
    CPadFrame frame = CPadFrame().Cleared();
    EXPECT_TRUE(frame.TestCommand(0));
    for (int32_t bit = 1; bit <= 112; ++bit) EXPECT_FALSE(frame.TestCommand(bit)) << bit;
    // Bits past 110 are ignored: neither of these two calls may change the frame.
    CPadFrame::SetCommand(frame.m_commands, 111, true);
    CPadFrame::SetCommand(frame.m_commands, 200, true);
    EXPECT_FALSE(frame.TestCommand(111));
    CPadFrame::SetCommand(frame.m_commands, 110, true);
    // Bit 110 is bit 6 of byte 13, as 110 = 13 * 8 + 6. Bit 111 would share that byte, so the
    // exact value also shows that it was not written.
    EXPECT_EQ(frame.m_commands[13], 0x40);
    // Row 7 needs square pressed and bit 91; one of them is not enough.
    const CInputCommand* row7 = FindInputCommand(0x79CE319Bu);
    ASSERT_NE(row7, nullptr);
    EXPECT_EQ(row7->m_row, 7);
    EXPECT_EQ(row7->m_needed, 2);
    CPadFrame::SetCommand(frame.m_commands, 2, true);
    EXPECT_FALSE(row7->IsSatisfied(frame));
    CPadFrame::SetCommand(frame.m_commands, 91, true);
    EXPECT_TRUE(row7->IsSatisfied(frame));
    // Keys, rules and effects by row; a key no row carries finds nothing.
    EXPECT_EQ(FindInputCommand(0x18197078u)->m_row, 0);
    EXPECT_EQ(FindInputCommand(0x18197078u)->m_needed, 1);
    EXPECT_EQ(FindInputCommand(0x24193605u)->m_row, 49);
    EXPECT_EQ(FindInputCommand(0xF618A4EFu)->m_row, 33) << "the first of two rows with bit 9";
    EXPECT_EQ(FindInputCommand(0x0025B926u)->m_stepEffect, 1);
    EXPECT_EQ(FindInputCommand(0x5FFD58E8u)->m_windowRule, 5);
    EXPECT_EQ(FindInputCommand(0x6DECFE57u)->m_windowRule, 2);
    EXPECT_EQ(FindInputCommand(0x9BB6E45Du)->m_row, 115);
    EXPECT_EQ(FindInputCommand(0x12345678u), nullptr);
    // Rows run from 0 to 115, so 116 is the first index without one.
    EXPECT_EQ(GetInputCommand(116), nullptr);
    int32_t stepEffects = 0, windowRules = 0;
    // Totals over the whole table, so a row that gains or loses an effect or a rule is noticed
    // even if no lookup above names it.
    for (int32_t row = 0; row < INPUT_COMMAND_COUNT; ++row) {
        stepEffects += GetInputCommand(row)->m_stepEffect != 0;
        windowRules += GetInputCommand(row)->m_windowRule != 0;
    }
    EXPECT_EQ(stepEffects, 1);
    EXPECT_EQ(windowRules, 8);
    // One evaluator for each bit from 0 to 110.
    EXPECT_EQ(PadCommandEvaluatorCount, 111);
}

TEST(InputCommands, TheActionDataCommandsAnswerTheRecordedInput) {
    const std::vector<uint8_t> bytes = CompileSampleActionData("heroine");
    CAcnManager catalogue;
    ASSERT_TRUE(catalogue.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    // Taken from the compiled sample data rather than looked up by key, so this also covers the
    // way from an action's step to its input command.
    const CInputCommand* squarePressed = catalogue.GetComboStep(0, 0, 0)->m_input;
    const CInputCommand* crossPressed = catalogue.GetComboStep(0, 1, 0)->m_input;
    const CInputCommand* squareHeld = FindInputCommand(0x5FFD58E8u);  // the charge's end condition
    ASSERT_NE(squarePressed, nullptr);
    ASSERT_NE(crossPressed, nullptr);
    const uint32_t sq = vor::PAD_SQUARE, cr = vor::PAD_CROSS;
    // Square is down on frames 1 to 6 and cross on 5 to 7. The press commands answer once each,
    // and square's hold goes on after cross joins.
    const std::vector<PadLogFrame> log = PadHold(0, 1) + PadHold(sq, 4) + PadHold(sq | cr, 2) + PadHold(cr, 1);
    PadLogPlayer player;
    CPersonPad pad(0);
    std::vector<int32_t> square, cross, held;
    for (size_t i = 0; i < log.size(); ++i) {
        player.Step(pad, log[i]);
        const int32_t frame = static_cast<int32_t>(i);
        if (pad.TestInputCommand(squarePressed)) square.push_back(frame);
        if (pad.TestInputCommand(crossPressed)) cross.push_back(frame);
        if (pad.TestInputCommand(squareHeld)) held.push_back(frame);
    }
    EXPECT_EQ(square, (std::vector<int32_t>{1}));
    EXPECT_EQ(cross, (std::vector<int32_t>{5}));
    EXPECT_EQ(held, PadRange(1, 6));
    EXPECT_FALSE(pad.TestInputCommand(nullptr));
}

TEST(PartnerPad, FramesFormAQueueAndTakeTheirDirection) {
    CPartnerPad pad;
    pad.SetCommandBit(7, true);
    pad.m_direction[1] = 6;
    pad.ApplyDirection();
    // The direction bits start at 79 + code: code 6 sets bit 85 and code 2 sets bit 81. Applying a
    // new direction also clears the bit of the old one.
    EXPECT_TRUE(pad.TestCommandBit(85));
    pad.m_direction[1] = 2;
    pad.ApplyDirection();
    EXPECT_FALSE(pad.TestCommandBit(85));
    EXPECT_TRUE(pad.TestCommandBit(81));
    // The frames form a ring of twelve and each evaluation moves on by one, so after twelve the
    // index is back at 0.
    for (int32_t i = 0; i < 12; ++i) pad.EvaluateCommands();
    EXPECT_EQ(pad.GetIndex(), 0);
    EXPECT_TRUE(pad.TestCommandBit(7)) << "twelve steps come back to the same frame";
    pad.EvaluateCommands();
    // The thirteenth step lands on another frame, which lacks bit 7 but has the always-set bit 0.
    EXPECT_FALSE(pad.TestCommandBit(7));
    EXPECT_TRUE(pad.TestCommandBit(0));
    pad.SetFrameStick(0.5f, -0.25f, 0.0f);
    float vector[3];
    pad.GetStickVector(vector);
    // The stick vector lies in the ground plane with both parts negated: stick x gives -x and
    // stick y gives -z.
    EXPECT_EQ(vector[0], -0.5f);
    EXPECT_EQ(vector[2], 0.25f);
    // The tilt is the length of both parts together, about 0.56 here.
    EXPECT_TRUE(pad.IsStickTiltAbove(0.4f));
    CPartnerPad other;
    other.CopyFrame(pad);
    EXPECT_FLOAT_EQ(other.GetFrame()->m_stick.m_stickX, 0.5f);
    EXPECT_EQ(PadDirectionCode(0.0f, -1.0f), 8);
    // A slanted stick gets the code of its larger part and not a diagonal: (-1, -0.5) is left, 4,
    // and (0.3, 1) is down, 2.
    EXPECT_EQ(PadDirectionCode(-1.0f, -0.5f), 4);
    EXPECT_EQ(PadDirectionCode(0.3f, 1.0f), 2);
    EXPECT_EQ(PadDirectionCode(0.0f, 0.0f), 5);
    EXPECT_EQ(PadDirectionCodeZ(-0.1f), 8);
}

}  // namespace
