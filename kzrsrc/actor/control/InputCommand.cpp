/*
 * Condenses a pad's buttons and stick state into 111 command bits, and matches them against 116
 * input commands looked up by name hash. EvaluatePadCommands clears the frame and runs one
 * evaluator per bit; CInputCommand::IsSatisfied then tests a command's one or two bits against
 * such a frame. The command table is built once from two parallel arrays, and its needed counts
 * stay 0 until CountInputCommandBits runs, so commands should be obtained through FindInputCommand
 * or GetInputCommand, which trigger that count. RunStepEffect and ApplyWindowRule work on the
 * entity's controller or state instead of the frame.
 */
#include "InputCommand.h"

#include <cmath>

#include "ActorPad.h"
#include "OptionSettings.h"
#include "Pad.h"
#include "ScriptVariables.h"
#include "TAcrEntity.h"
#include "TAcrLogic.h"

namespace {

// Button numbers as CActorPad and TAcrCtrl take them; 8 and 9 are skipped. The directions run up,
// right, down, left here, while their command bits 12 to 15 run up, down, left, right, so a bit
// number cannot be derived from a button number.
enum : int32_t {
    B_SQUARE = 0,
    B_CROSS = 1,
    B_CIRCLE = 2,
    B_TRIANGLE = 3,
    B_L1 = 4,
    B_R1 = 5,
    B_L2 = 6,
    B_R2 = 7,
    B_L3 = 10,
    B_R3 = 11,
    B_UP = 12,
    B_RIGHT = 13,
    B_DOWN = 14,
    B_LEFT = 15,
};

constexpr int32_t kNone = PAD_NO_COMMAND;

// Two entries per row; 111 marks an empty one.
const int32_t kCommandBits[INPUT_COMMAND_COUNT][2] = {
    {0, kNone},   {1, kNone},   {87, kNone},  {81, kNone},  {83, kNone},  {85, kNone},  {2, kNone},   {2, 91},
    {2, 92},      {2, 93},      {2, 94},      {2, 89},      {2, 90},      {5, kNone},   {5, 91},      {5, 92},
    {5, 93},      {5, 94},      {5, 89},      {37, kNone},  {3, kNone},   {3, 91},      {3, 92},      {3, 93},
    {3, 94},      {3, 89},      {4, kNone},   {4, 91},      {4, 92},      {4, 93},      {4, 94},      {4, 89},
    {39, kNone},  {9, kNone},   {9, 87},      {9, 81},      {9, 83},      {9, 85},      {105, kNone}, {106, kNone},
    {106, 87},    {106, 81},    {106, 83},    {106, 85},    {6, kNone},   {8, kNone},   {10, kNone},  {73, kNone},
    {7, kNone},   {9, kNone},   {11, kNone},  {74, kNone},  {16, 17},     {104, 2},     {104, 5},     {12, kNone},
    {13, kNone},  {14, kNone},  {15, kNone},  {99, kNone},  {101, kNone}, {102, kNone}, {103, 73},    {103, 87},
    {103, 81},    {103, 83},    {103, 85},    {16, kNone},  {19, kNone},  {17, kNone},  {18, kNone},  {40, kNone},
    {41, kNone},  {42, kNone},  {43, kNone},  {72, kNone},  {75, kNone},  {26, kNone},  {29, kNone},  {27, kNone},
    {28, kNone},  {44, kNone},  {45, kNone},  {46, kNone},  {47, kNone},  {48, kNone},  {49, kNone},  {50, kNone},
    {51, kNone},  {52, kNone},  {53, kNone},  {54, kNone},  {55, kNone},  {56, kNone},  {57, kNone},  {58, kNone},
    {59, kNone},  {60, kNone},  {61, kNone},  {62, kNone},  {63, kNone},  {64, kNone},  {65, kNone},  {66, kNone},
    {67, kNone},  {68, kNone},  {69, kNone},  {70, kNone},  {71, kNone},  {5, 95},      {2, 108},     {5, 108},
    {2, 109},     {5, 109},     {13, 22},     {110, kNone},
};

// Parallel to kCommandBits: entry n is the key of the bit pair in row n. A row added or moved in
// one array must move in the other, and the row numbers written out in BuildTable must follow. Too
// few entries would still compile, with zeros filling the rest.
const uint32_t kCommandKeys[INPUT_COMMAND_COUNT] = {
    0x18197078, 0x0E1678EE, 0x08A97E92, 0xB7219A3C, 0xC70920F1, 0x06D6DA88, 0x5EF2D4C8, 0x79CE319B, 0xDD9D7448,
    0xA8CFEE69, 0x6AB16D35, 0x93230CA3, 0xA3012031, 0x5770EFA6, 0x704C0AF5, 0xD41F4F26, 0xA14DD507, 0x6333565B,
    0x9AA137CD, 0xF9E83E8C, 0x73E73F2B, 0x54DBDA78, 0xF0889FAB, 0x85DA058A, 0x47A486D6, 0xBE36E740, 0xA18B7239,
    0x86B7976A, 0x22E4D2B9, 0x57B64898, 0x95C8CBC4, 0x6C5AAA52, 0x0F13A313, 0xF618A4EF, 0x6A64A54A, 0x61579F3B,
    0x2194A9BD, 0xB3676DA9, 0x29BD0C93, 0x5AA8A2A8, 0x1636D358, 0xB0CF0672, 0x85941FA9, 0xE158CC4A, 0x4DFB9DC0,
    0x129C6C1F, 0x600FB2F1, 0xCDDA69A4, 0x7980156C, 0x24193605, 0xCD4CC532, 0x3C2DF0B2, 0xDFA2BEC7, 0x2672F97F,
    0x2FF0C211, 0xEA1CA5B5, 0x5594411B, 0x25BCFBD6, 0xE46301AF, 0x50C89F44, 0x28678C9C, 0xC4CBE4C3, 0x40E859ED,
    0x20DF011D, 0x9F57E5B3, 0xEF7F5F7E, 0x2EA0A507, 0x5FFD58E8, 0xBF3D1193, 0x4F4737A6, 0xEBB094A7, 0xC073B556,
    0x37EBA73D, 0x2DD875ED, 0xFE2D17F6, 0x5038978A, 0x164ED31A, 0xD0FDD36D, 0x303D9A16, 0xC047BC23, 0x64B01F22,
    0xD369C930, 0x4DC71912, 0x58483F47, 0x5FFF0F06, 0x9F9182DF, 0x0C004806, 0x2CE3E08C, 0x0052244F, 0x75172692,
    0xA4EE9EA1, 0xEBB9F6B0, 0xD1468B6C, 0x00BF335F, 0x4FE85B4E, 0xF3422E75, 0x6DECFE57, 0x7863D802, 0x7FD4E843,
    0xBFBA659A, 0x2C2BAF43, 0x0CC807C9, 0x2079C30A, 0x553CC1D7, 0x84C579E4, 0xCB9211F5, 0xF16D6C29, 0x2094D41A,
    0x6FC3BC0B, 0x634DB45D, 0x0655BD5B, 0x0FD78635, 0xA206F888, 0xAB84C3E6, 0x0025B926, 0x9BB6E45D,
};

// Joins the two arrays into one static table. The entries point into kCommandBits instead of
// copying it, so nothing here is ever freed.
CInputCommand* BuildTable() {
    static CInputCommand table[INPUT_COMMAND_COUNT];
    for (int32_t row = 0; row < INPUT_COMMAND_COUNT; ++row) {
        CInputCommand& c = table[row];
        c.m_key = kCommandKeys[row];
        c.m_bits = kCommandBits[row];
        // Both slots are counted, even when the second is empty; m_needed carries the real number.
        c.m_count = 2;
        // Filled in later by CountInputCommandBits.
        c.m_needed = 0;
        c.m_row = row;
        // Row 114 is the pair {13, 22}: down pressed while L2 is held. Those are the two buttons
        // whose releases RunStepEffect suppresses.
        c.m_stepEffect = row == 114 ? 1 : 0;
        // Rows 67 to 70 hold bits 16, 19, 17 and 18 (square, triangle, cross, circle held) and get
        // rule 5. Rows 95 to 98 hold the charge bits 58 to 61 of the same four buttons and get
        // rules 1 to 4; row 97, for example, gets 3, which is cross.
        c.m_windowRule = row >= 67 && row <= 70 ? 5 : (row >= 95 && row <= 98 ? row - 94 : 0);
    }
    return table;
}

// The static pointer makes BuildTable run a single time. A second run would put m_needed back to 0
// while the stale flag already says the counts are done.
CInputCommand* InputCommandTable() {
    static CInputCommand* table = BuildTable();
    return table;
}

// Starts true so that the first lookup counts the needed bits before a command is handed out.
bool g_inputCommandsStale = true;

// --- the 111 evaluators ---------------------------------------------------

void Put(CPadFrame& frame, int32_t bit, bool on) {
    // Sets a bit but never clears one, so a false condition leaves the frame as it was. The
    // evaluators therefore depend on a frame that was cleared beforehand.
    if (on) CPadFrame::SetCommand(frame.m_commands, bit, true);
}

template <int Bit>
void EvalAlways(CPadFrame& frame, CActorPad&) {
    Put(frame, Bit, true);
}

void EvalAnyPressed(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 1, pad.IsAnyActionPressed());
}

template <int Bit, int Button>
void EvalPressed(CPadFrame& frame, CActorPad& pad) {
    Put(frame, Bit, pad.IsPressed(Button));
}

template <int Bit, int Button>
void EvalHeld(CPadFrame& frame, CActorPad& pad) {
    Put(frame, Bit, pad.IsHeld(Button));
}

template <int Bit, int Button>
void EvalReleased(CPadFrame& frame, CActorPad& pad) {
    Put(frame, Bit, pad.IsReleased(Button));
}

// Bits 36 to 39 go square, triangle, cross, circle, as do the long hold, tap and charge groups;
// the pressed, held and released groups go square, cross, circle, triangle.
template <int Bit, int Button>
void EvalMashed(CPadFrame& frame, CActorPad& pad) {
    Put(frame, Bit, pad.IsMashing(Button));
}

// A hold counts from 6.0 on, and stays set for as long as the button is held alone. Holding the
// partner button blocks it, which keeps a two-button hold from also reading as a single one.
template <int Bit, int Button, int Partner>
void EvalLongHold(CPadFrame& frame, CActorPad& pad) {
    Put(frame, Bit, pad.GetHeldTime(Button) >= 6.0f && !pad.IsHeld(Partner));
}

// Release tests of the taps.
enum TapRelease : int32_t { TAP_RELEASED, PLAIN_RELEASED, PLAIN_PARTNER_UNRELEASED };

// One row serves both the tap and the charge of a button: m_partner is the button that blocks
// them, m_limit the held time that separates a short press from a long one.
struct TapRule {
    int32_t m_button;
    int32_t m_partner;
    TapRelease m_release;
    float m_limit;
};

// The position in this table fixes the bits: row n drives tap bit 44 + n and charge bit 58 + n. L2
// is row 9, so its tap is bit 53 and its charge bit 67. Reordering rows changes the meaning of
// bits named in kCommandBits.
const TapRule kTaps[14] = {
    {B_SQUARE, B_CROSS, TAP_RELEASED, 18.5f},   {B_TRIANGLE, B_CIRCLE, TAP_RELEASED, 18.5f},
    {B_CROSS, B_SQUARE, TAP_RELEASED, 7.4f},    {B_CIRCLE, B_TRIANGLE, TAP_RELEASED, 18.5f},
    {B_UP, B_DOWN, TAP_RELEASED, 30.0f},        {B_DOWN, B_UP, PLAIN_RELEASED, 30.0f},
    {B_LEFT, B_RIGHT, TAP_RELEASED, 7.4f},      {B_RIGHT, B_LEFT, TAP_RELEASED, 7.4f},
    {B_L1, B_R1, TAP_RELEASED, 7.4f},           {B_L2, B_R2, PLAIN_PARTNER_UNRELEASED, 30.0f},
    {B_L3, B_R3, PLAIN_RELEASED, 120.0f},       {B_R1, B_L1, TAP_RELEASED, 7.4f},
    {B_R2, B_L2, TAP_RELEASED, 15.0f},          {B_R3, B_L3, PLAIN_RELEASED, 120.0f},
};

// Sets the tap bit in the frame where the button is let go, provided it was held for less than the
// limit. Square released after 18.0 sets bit 44; after 18.5 it does not, since the comparison is
// strict.
template <int Index>
void EvalTap(CPadFrame& frame, CActorPad& pad) {
    const TapRule& rule = kTaps[Index];
    // L2 alone may be tapped while its partner, R2, is still held.
    if (rule.m_release != PLAIN_PARTNER_UNRELEASED && pad.IsHeld(rule.m_partner)) return;
    // Applies to L2 as well: letting go of both buttons in the same frame is no tap.
    if (pad.IsReleased(rule.m_partner)) return;
    const bool released = rule.m_release == TAP_RELEASED ? pad.IsTapped(rule.m_button) : pad.IsReleased(rule.m_button);
    // Uses the held time kept for the release, because the button is already up in this frame.
    Put(frame, 44 + Index, released && pad.GetReleasedHeldTime(rule.m_button) < rule.m_limit);
}

// Reports a button held up to its limit while the partner is not held. The m_release rule plays no
// part, so a held R2 blocks the charge of L2 although it does not block the tap.
template <int Index>
void EvalCharge(CPadFrame& frame, CActorPad& pad) {
    // Same buttons and limits as the taps, except L3 and R3.
    const TapRule& rule = kTaps[Index];
    // The tap limit of L3 and R3 is 120.0, which would make a very long charge; 7.4 is used
    // instead. For these two a release between 7.4 and 120.0 can therefore follow a charge and
    // still count as a tap.
    const float limit = (rule.m_button == B_L3 || rule.m_button == B_R3) ? 7.4f : rule.m_limit;
    if (pad.IsHeld(rule.m_partner)) return;
    Put(frame, 58 + Index, pad.HeldTimeCrossed(rule.m_button, limit, limit));
}

void EvalSquareOrTriangle(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 72, pad.IsPressed(B_SQUARE) || pad.IsPressed(B_TRIANGLE));
}

template <int Bit, int Stick>
void EvalTilt(CPadFrame& frame, CActorPad& pad) {
    Put(frame, Bit, pad.GetStickTilt(Stick) > 0.0f);
}

void EvalSticksTogether(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 75, pad.IsSticksPressed(20.0f));
}

void EvalStickUp(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 76, pad.GetStickUp(PAD_LEFT_STICK) > 0.0f);
}
void EvalStickDown(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 77, pad.GetStickDown(PAD_LEFT_STICK) > 0.0f);
}
void EvalStickLeft(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 78, pad.GetStickLeft(PAD_LEFT_STICK) > 0.0f);
}
void EvalStickRight(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 79, pad.GetStickRight(PAD_LEFT_STICK) > 0.0f);
}

// Bits 80 to 88 stand for direction codes 1 to 9, so code 8 sets bit 87. At most one of them is
// set, and a code outside that range sets none.
template <int Bit>
void EvalDirection(CPadFrame& frame, CActorPad& pad) {
    Put(frame, Bit, pad.m_direction[1] == Bit - 79);
}

void EvalRolled(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 89, pad.IsStickRotated());
}

void EvalSideways(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 90, pad.GetStickLeft(PAD_LEFT_STICK) > 0.0f || pad.GetStickRight(PAD_LEFT_STICK) > 0.0f);
}

// True while the stick has been tilted for a short time only: above zero, so a resting stick
// fails, and strictly below the pad's own limit.
bool FreshTilt(const CActorPad& pad) {
    const float t = pad.GetStickTime();
    return t > 0.0f && t < pad.GetPadValue();
}

// Groups four flick codes under one bit and also demands a fresh tilt. Codes 2, 4 and 6 have bits
// 92 to 94 of their own, which have no such time test.
void EvalFlickAhead(CPadFrame& frame, CActorPad& pad) {
    const int32_t d = pad.GetFlickDirection();
    Put(frame, 91, (d == 5 || d == 7 || d == 8 || d == 9) && FreshTilt(pad));
}

template <int Bit, int Code>
void EvalFlick(CPadFrame& frame, CActorPad& pad) {
    Put(frame, Bit, pad.GetFlickDirection() == Code);
}

template <int Bit, int Code>
void EvalDash(CPadFrame& frame, CActorPad& pad) {
    Put(frame, Bit, pad.GetDashDirection() == Code);
}

void EvalCircleTriangle(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 99, pad.IsCircleTrianglePressed(20.0f));
}
void EvalCircleTriangleHeld(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 100, pad.IsCircleTriangleHeldTogether(20.0f));
}
// Cleared only when both buttons are held; holding one of them, or neither, leaves it set.
void EvalNotCircleTriangle(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 101, !(pad.IsHeld(B_CIRCLE) && pad.IsHeld(B_TRIANGLE)));
}
// The pair gets a window of 5.0 here, against 20.0 for circle and triangle.
void EvalSquareCross(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 102, pad.IsSquareCrossPressed(5.0f));
}
// Plain test of both buttons, with no window between the two presses, unlike bit 100.
void EvalSquareCrossHeld(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 103, pad.IsHeld(B_SQUARE) && pad.IsHeld(B_CROSS));
}
// Stays set for the rest of the hold once R2 passes 20.0, so it can be paired with a later press:
// rows 53 and 54 join it with square and triangle.
void EvalR2Long(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 104, pad.GetHeldTime(B_R2) > 20.0f);
}
void EvalLayoutPressed(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 105, pad.IsCancelPressed());
}
void EvalLayoutHeld(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 106, pad.IsDecideHeld());
}
void EvalLayoutReleased(CPadFrame& frame, CActorPad& pad) {
    Put(frame, 107, pad.IsDecideReleased());
}

// Reads m_direction[0], whereas bits 80 to 88 read m_direction[1], so the two groups can disagree
// about the same tilt.
template <int Bit, int Code>
void EvalScreenFlick(CPadFrame& frame, CActorPad& pad) {
    Put(frame, Bit, pad.m_direction[0] == Code && FreshTilt(pad));
}

// Does not use the CActorPad it is given but reads pad slot 0 unmapped, so button settings applied
// in CActorPad have no effect here.
void EvalSecret(CPadFrame& frame, CActorPad&) {
    static VariableHandle megami("$megami");
    // Any value other than 0 in the script variable turns the command off.
    if (megami.Get() != 0) return;
    const vor::Pad slot = vor::GetUnmappedPad(0);
    // Order matters: R1 has to go down while L1 is held.
    Put(frame, 110, slot.IsHeld(vor::PAD_L1) != 0 && slot.IsPressed(vor::PAD_R1) != 0);
}

}  // namespace

// Kept in bit order, entry n setting bit n. Each evaluator carries its own bit number, so the
// order is for the reader, and a wrong template argument would not be noticed by the compiler.
const PadCommandEvaluator PadCommandEvaluators[] = {
    EvalAlways<0>,         EvalAnyPressed,
    EvalPressed<2, B_SQUARE>, EvalPressed<3, B_CROSS>, EvalPressed<4, B_CIRCLE>, EvalPressed<5, B_TRIANGLE>,
    EvalPressed<6, B_L1>,  EvalPressed<7, B_R1>,  EvalPressed<8, B_L2>,  EvalPressed<9, B_R2>,
    EvalPressed<10, B_L3>, EvalPressed<11, B_R3>,
    EvalPressed<12, B_UP>, EvalPressed<13, B_DOWN>, EvalPressed<14, B_LEFT>, EvalPressed<15, B_RIGHT>,
    EvalHeld<16, B_SQUARE>, EvalHeld<17, B_CROSS>, EvalHeld<18, B_CIRCLE>, EvalHeld<19, B_TRIANGLE>,
    EvalHeld<20, B_L1>,    EvalHeld<21, B_R1>,    EvalHeld<22, B_L2>,    EvalHeld<23, B_R2>,
    EvalHeld<24, B_L3>,    EvalHeld<25, B_R3>,
    EvalReleased<26, B_SQUARE>, EvalReleased<27, B_CROSS>, EvalReleased<28, B_CIRCLE>, EvalReleased<29, B_TRIANGLE>,
    EvalReleased<30, B_L1>, EvalReleased<31, B_R1>, EvalReleased<32, B_L2>, EvalReleased<33, B_R2>,
    EvalReleased<34, B_L3>, EvalReleased<35, B_R3>,
    EvalMashed<36, B_SQUARE>, EvalMashed<37, B_TRIANGLE>, EvalMashed<38, B_CROSS>, EvalMashed<39, B_CIRCLE>,
    EvalLongHold<40, B_SQUARE, B_CROSS>, EvalLongHold<41, B_TRIANGLE, B_CIRCLE>,
    EvalLongHold<42, B_CROSS, B_SQUARE>, EvalLongHold<43, B_CIRCLE, B_TRIANGLE>,
    EvalTap<0>,  EvalTap<1>,  EvalTap<2>,  EvalTap<3>,  EvalTap<4>,  EvalTap<5>,  EvalTap<6>,
    EvalTap<7>,  EvalTap<8>,  EvalTap<9>,  EvalTap<10>, EvalTap<11>, EvalTap<12>, EvalTap<13>,
    EvalCharge<0>,  EvalCharge<1>,  EvalCharge<2>,  EvalCharge<3>,  EvalCharge<4>,  EvalCharge<5>,  EvalCharge<6>,
    EvalCharge<7>,  EvalCharge<8>,  EvalCharge<9>,  EvalCharge<10>, EvalCharge<11>, EvalCharge<12>, EvalCharge<13>,
    EvalSquareOrTriangle,
    EvalTilt<73, PAD_LEFT_STICK>, EvalTilt<74, PAD_RIGHT_STICK>,
    EvalSticksTogether,
    EvalStickUp, EvalStickDown, EvalStickLeft, EvalStickRight,
    EvalDirection<80>, EvalDirection<81>, EvalDirection<82>, EvalDirection<83>, EvalDirection<84>,
    EvalDirection<85>, EvalDirection<86>, EvalDirection<87>, EvalDirection<88>,
    EvalRolled, EvalSideways, EvalFlickAhead,
    EvalFlick<92, 2>, EvalFlick<93, 4>, EvalFlick<94, 6>,
    EvalDash<95, 8>, EvalDash<96, 2>, EvalDash<97, 4>, EvalDash<98, 6>,
    EvalCircleTriangle, EvalCircleTriangleHeld, EvalNotCircleTriangle, EvalSquareCross, EvalSquareCrossHeld,
    EvalR2Long, EvalLayoutPressed, EvalLayoutHeld, EvalLayoutReleased,
    EvalScreenFlick<108, 8>, EvalScreenFlick<109, 2>,
    EvalSecret,
};

const int32_t PadCommandEvaluatorCount = static_cast<int32_t>(sizeof(PadCommandEvaluators) / sizeof(PadCommandEvaluators[0]));
// Catches a missing or extra evaluator when the number of command bits changes; it does not check
// which bit each one sets.
static_assert(sizeof(PadCommandEvaluators) / sizeof(PadCommandEvaluators[0]) == PAD_COMMAND_BITS);

void EvaluatePadCommands(CPadFrame& frame, CActorPad& pad) {
    // Must come first: the evaluators only add bits, so last frame's commands would otherwise stay
    // set.
    frame.Clear();
    for (int32_t n = 0; n < PadCommandEvaluatorCount; ++n) PadCommandEvaluators[n](frame, pad);
}

// Refreshes the relative direction alone and leaves the other commands in the array untouched.
void SetDirectionCommand(uint8_t* commands, const CActorPad& pad) {
    // Clears all nine first, or the old direction would remain beside the new one.
    for (int32_t bit = 80; bit <= 88; ++bit) CPadFrame::SetCommand(commands, bit, false);
    // Codes 1 to 9 land on bits 80 to 88; code 2, for example, gives bit 81.
    CPadFrame::SetCommand(commands, 79 + pad.m_direction[1], true);
}

// Counts the slots in use per command: {2, 91} needs 2, {87, none} needs 1. Repeating it is
// harmless, as each count starts again from 0.
void CountInputCommandBits() {
    CInputCommand* table = InputCommandTable();
    for (int32_t row = 0; row < INPUT_COMMAND_COUNT; ++row) {
        int64_t needed = 0;
        for (int32_t i = 0; i < table[row].m_count; ++i)
            if (table[row].m_bits[i] != PAD_NO_COMMAND) ++needed;
        table[row].m_needed = needed;
    }
    g_inputCommandsStale = false;
}

const CInputCommand* FindInputCommand(NameHash key) {
    if (g_inputCommandsStale) CountInputCommandBits();
    const CInputCommand* table = InputCommandTable();
    // A linear search in which the first matching key wins. The pointer returned leads into the
    // static table and stays valid for the whole run.
    for (int32_t row = 0; row < INPUT_COMMAND_COUNT; ++row)
        if (table[row].m_key == key) return &table[row];
    return nullptr;
}

const CInputCommand* GetInputCommand(int32_t row) {
    // Rows 0 to 115 are valid; anything else gives null before the table is touched.
    if (row < 0 || row >= INPUT_COMMAND_COUNT) return nullptr;
    if (g_inputCommandsStale) CountInputCommandBits();
    return &InputCommandTable()[row];
}

// Counts set bits and stops as soon as the needed number is reached. For {2, 91} a square press
// alone counts 1 of 2 and fails. With a single-bit command whose bit is clear, the loop goes on to
// test the empty slot, so PAD_NO_COMMAND has to read as not set.
bool CInputCommand::IsSatisfied(const CPadFrame& frame) const {
    int64_t counted = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        if (frame.TestCommand(m_bits[i]) && ++counted >= m_needed) return true;
    }
    return false;
}

// Keeps the later releases of L2 and down, the buttons of row 114, from acting as input of their
// own once the combo has been requested. Other commands do nothing here.
void CInputCommand::RunStepEffect(TAcrEntity* entity) const {
    if (m_stepEffect != 1 || entity == nullptr) return;
    TAcrCtrl* ctrl = entity->GetCtrl();
    if (ctrl == nullptr) return;
    ctrl->SuppressRelease(B_L2);
    ctrl->SuppressRelease(B_DOWN);
}

// Rule 0, or a missing entity, passes the caller's answer through. The other rules replace it
// altogether, so a step can be accepted outside its window or refused inside it; a missing state
// or controller refuses.
bool CInputCommand::ApplyWindowRule(TAcrEntity* entity, bool inside) const {
    if (m_windowRule == 0 || entity == nullptr) return inside;
    if (m_windowRule == 5) {
        TAcrState* state = entity->GetState();
        return state != nullptr && IsActorWpnLvFinal(state);
    }
    // Order matches rules 1 to 4, hence the index m_windowRule - 1: rule 2 asks for triangle.
    static const int32_t kButtons[4] = {B_SQUARE, B_TRIANGLE, B_CROSS, B_CIRCLE};
    TAcrCtrl* ctrl = entity->GetCtrl();
    return ctrl != nullptr && ctrl->WasPressedInInputWindow(kButtons[m_windowRule - 1]);
}
