// The menu screens' kit on a picture host: digit rows of up to 32 parts with
// modes, separators and sign, the six-part clock, the eased timer, the
// gliding cursor, the orbit camera of the model viewers and the hit tests of
// the 1280 x 720 layout, as one table of edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "../../avs/image/ImageTestSupport.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "AvsTimer.h"
#include "CursorMover.h"
#include "DigitDisplay.h"
#include "ModelViewCamera.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "OptionSettings.h"
#include "Pad.h"
#include "Scene/ZodivCamera.h"
#include "TAvsImage.h"
#include "TaskTestSupport.h"
#include "TimeDisplay.h"

namespace {

using namespace imagetest;

// Each row of KIT_CASES pairs a sentence with a lambda, and the parameterised test at the end runs
// one row per test on a fresh fixture. SetUp swaps the shared option block, mouse and pad slot for
// its own, loads the "menu" package and puts named pictures on m_host. A lambda then binds a
// control to those names, or feeds the pointer and the sticks, and reads the outcome from the part
// blocks or the control's getters. TearDown puts back the options and the mouse and clears pad
// slot 0, so the cases do not depend on their order.
constexpr int32_t KIT_DIGITS = 6;

// The table's checks reach the fixture's parts and inputs.
class MenuKit : public PictureScreen {
public:
    void SetUp() override {
        // The option block and the registered mouse outlive a single test, so both are saved
        // before anything here changes them.
        std::memcpy(&m_savedOptions, GetOptionSettings(), sizeof(m_savedOptions));
        m_savedMouse = vor::GetMouseState();
        m_mouse.Init();
        vor::RegisterMouse(&m_mouse);
        GetOptionSettings()->m_screenMode = 0;
        GetOptionSettings()->m_windowSize = 7;  // 1920 x 1080
        vor::RegisterPadSlot(0, &m_pad, &m_pad, &m_pad);

        s_packages = new CCatAssetManager;
        ASSERT_EQ(s_packages->Resize(2), Zodiv::PE_NOERR);
        m_host = static_cast<TAvsImage*>(m_root->AddChild(new TAvsImage(s_packages)));
        m_host->LoadAsset("menu");
        // Loading goes on over several frames. The pictures below need the package, so setup stops
        // here if the host is still busy when the frames run out.
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_host->IsBusy(); }), 0);
        // Digit parts "d0" (units, on the right) to "d5", 100 units apart.
        for (int32_t i = 0; i < KIT_DIGITS; ++i) Show(("d" + std::to_string(i)).c_str(), DigitX(i));
        Show("plus", 0);
        Show("minus", 0);
        // "h10" is shown but "h1" is left out on purpose: the clock case needs a sixth part that
        // is missing at first and adds it itself.
        for (const char* name : {"m10", "m1", "s10", "s1", "h10"}) Show(name, 0);
    }
    void TearDown() override {
        m_host->ReleaseAsset("menu");
        // The tree goes before the asset manager, because m_host hangs in it and was built on
        // s_packages.
        delete m_root;
        delete s_packages;
        // m_pad and m_mouse are members of this fixture, so the registrations must let go of them
        // before the object ends.
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        vor::RegisterMouse(const_cast<vor::MouseState*>(m_savedMouse));
        std::memcpy(GetOptionSettings(), &m_savedOptions, sizeof(m_savedOptions));
    }

    void Show(const char* name, float x) {
        CgParams params = Params(x, 0, 1);
        // The source rectangle is one 16 x 16 cell, the width by which Lit and the clock case
        // divide m_sourceX to get a digit back.
        params.m_sourceWidth = params.m_sourceHeight = 16;
        m_host->ShowPicture(Key(name), "red16", params, 0);
    }
    // Slot 0 stands at 500, slot 4 at 100 and slot 5 at 0, so higher slots lie further left. The
    // sign case computes its expected positions from this.
    static float DigitX(int32_t slot) { return 500.0f - 100.0f * float(slot); }
    // The result of the search is not checked and the callers dereference the pointer at once, so
    // a name must have been shown before it is asked for.
    CgParams* Block(const char* name) {
        CgParams* params = nullptr;
        m_host->FindPart(Key(name), &params);
        return params;
    }
    // Per digit slot: -1 hidden, else the digit its texel rectangle shows.
    std::vector<int32_t> Lit(int32_t cellWidth = 16) {
        std::vector<int32_t> lit;
        for (int32_t i = 0; i < KIT_DIGITS; ++i) {
            const CgParams* p = Block(("d" + std::to_string(i)).c_str());
            // The list starts with the units, so 1234 reads 4, 3, 2, 1. A source x of 48 in cells
            // of 16 gives the digit 3.
            lit.push_back(p->m_alpha == 0.0f ? -1 : p->m_sourceX / cellWidth);
        }
        return lit;
    }
    // Takes window pixels, not layout units: on 1920 x 1080 the layout's origin is at (960, 540).
    void Pointer(int32_t x, int32_t y) {
        m_mouse.m_game.m_current.m_x = x;
        m_mouse.m_game.m_current.m_y = y;
    }

    OptionSettings m_savedOptions;
    const vor::MouseState* m_savedMouse = nullptr;
    vor::MouseState m_mouse;
    vor::PadState m_pad{};
    static inline CCatAssetManager* s_packages = nullptr;
    // GoogleTest builds a new fixture object for each test, so every case gets its own root, which
    // TearDown deletes.
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAvsImage* m_host = nullptr;
};

struct KitCase {
    const char* m_name;
    std::function<void(MenuKit&)> m_check;
};

const KitCase KIT_CASES[] = {
    {"a rectangle of no width is never hit",
     [](MenuKit& kit) {
         // The pointer sits exactly on the layout's centre, so only the size can decide the
         // result. Even a square of one unit, 1.5 pixels wide here, is hit.
         kit.Pointer(960, 540);
         EXPECT_FALSE(IsMouseInRect(0, 0, 0, 10));
         EXPECT_FALSE(IsMouseInRectEx(0, 0, 10, 0, false));
         EXPECT_FALSE(IsMouseInSquare(0, 0, 0));
         EXPECT_FALSE(IsMouseInSquareF(0, 0, -1));
         EXPECT_TRUE(IsMouseInSquareF(0, 0, 1));
     }},
    {"100 x 100 on 1920 x 1080 lies strictly between 885 and 1035, 465 and 615",
     [](MenuKit& kit) {
         // The scale is 1920 / 1280 = 1.5, so 100 units are 150 pixels, 75 to each side of (960,
         // 540). The points lie one pixel inside two corners and exactly on each of the four
         // edges.
         const struct {
             int32_t x, y;
             bool in;
         } points[] = {{886, 466, true}, {1034, 614, true}, {885, 540, false}, {1035, 540, false},
                       {960, 465, false}, {960, 615, false}};
         for (const auto& p : points) {
             kit.Pointer(p.x, p.y);
             EXPECT_EQ(IsMouseInRect(0, 0, 100, 100), p.in) << p.x << "," << p.y;
             EXPECT_EQ(IsMouseInSquareF(0, 0, 100), p.in) << p.x << "," << p.y;
         }
     }},
    {"six slots in mode 1 show a single 0; any other mode six zeros",
     [](MenuKit& kit) {
         CDigitDisplay digits;
         digits.Init(kit.m_host, "d", KIT_DIGITS);
         digits.SetMode(1);
         EXPECT_TRUE(digits.BindParts());
         EXPECT_EQ(kit.Lit(), (std::vector<int32_t>{0, -1, -1, -1, -1, -1}));
         digits.SetMode(0);
         EXPECT_EQ(kit.Lit(), (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
         // Written as a subtraction because 2147483648 does not fit an int. The magnitude has no
         // positive int32_t either, so a plain negation would overflow. Its last six digits,
         // 483648, read 8, 4, 6, 3, 8, 4 from the units up.
         digits.SetValue(-2147483647 - 1);  // the lowest value keeps its low digits
         EXPECT_EQ(kit.Lit(), (std::vector<int32_t>{8, 4, 6, 3, 8, 4}));
     }},
    {"separators take slot 3 and no digit",
     [](MenuKit& kit) {
         CDigitDisplay digits;
         digits.Init(kit.m_host, "d", KIT_DIGITS);
         digits.BindParts();
         digits.SetMode(1);
         digits.SetSeparators(true);
         // The digits 4, 3 and 2 fill slots 0 to 2, the separator takes slot 3, and the 1 moves up
         // to slot 4.
         digits.SetValue(1234);
         // Slot 3 keeps its own picture: the cell it showed before.
         std::vector<int32_t> lit = kit.Lit();
         // Checked slot by slot because the cell in slot 3 is left over from earlier. Only its
         // being visible matters.
         EXPECT_EQ(lit[0], 4);
         EXPECT_EQ(lit[1], 3);
         EXPECT_EQ(lit[2], 2);
         EXPECT_NE(lit[3], -1);
         EXPECT_EQ(lit[4], 1);
         EXPECT_EQ(lit[5], -1);
         // Three digits need no separator, so slot 3 has to go dark again.
         digits.SetValue(123);
         EXPECT_EQ(kit.Lit(), (std::vector<int32_t>{3, 2, 1, -1, -1, -1}));
         // The alpha reaches slot 5 as well, although the value 123 leaves that slot hidden.
         digits.SetAlpha(0.5f);
         EXPECT_EQ(kit.Block("d5")->m_alpha, 0.5f);
     }},
    {"-5 with a sign shows the minus part 16 units left of slot 0 and tints slot 0",
     [](MenuKit& kit) {
         CDigitDisplay digits;
         digits.Init(kit.m_host, "d", KIT_DIGITS);
         digits.SetMode(1);
         digits.BindParts();
         digits.SetSign(true, "plus", "minus");
         digits.SetValue(-5);
         // One digit ends at slot 0, so the sign stands at 500 - 16 = 484.
         EXPECT_EQ(digits.GetSignX(), int32_t(MenuKit::DigitX(0)) - 16);
         EXPECT_EQ(kit.Block("minus")->m_x, MenuKit::DigitX(0) - 16.0f);
         EXPECT_EQ(kit.Block("minus")->m_alpha, 1.0f);
         EXPECT_EQ(kit.Block("plus")->m_alpha, 0.0f);
         EXPECT_NEAR(kit.Block("d0")->m_red, 0.721f, 1e-6);
         EXPECT_NEAR(kit.Block("d0")->m_green, 0.035f, 1e-6);
         // Four digits and the counted separator end at slot 4, which stands at 100, so the sign
         // moves to 84.
         digits.SetValue(4321);  // four digits: one separator slot counted
         EXPECT_EQ(digits.GetSignX(), int32_t(MenuKit::DigitX(4)) - 16);
         EXPECT_EQ(kit.Block("plus")->m_alpha, 1.0f);
         EXPECT_EQ(kit.Block("minus")->m_alpha, 0.0f);
         EXPECT_NEAR(kit.Block("d0")->m_red, 0.721f, 1e-6) << "the tint stays";
         digits.SetValue(0);  // no sign for zero
         EXPECT_EQ(kit.Block("plus")->m_alpha, 0.0f);
         // Seven digits do not fit six slots. The sign's position then falls back to 0 instead of
         // being read from a slot that does not exist.
         digits.SetValue(9999999);  // more digits than slots
         EXPECT_EQ(digits.GetSignX(), 0);
     }},
    {"a clock with five parts bound shows nothing; the sixth brings it up",
     [](MenuKit& kit) {
         CTimeDisplay clock;
         EXPECT_FALSE(clock.BindMinutes("m10", "m1"));  // no owner yet
         clock.SetOwner(kit.m_host, 16, 16);
         EXPECT_TRUE(clock.BindMinutes("m10", "m1"));
         EXPECT_TRUE(clock.BindSeconds("s10", "s1"));
         // "h1" has not been shown yet, so the pair cannot be bound. A null name is refused in the
         // same way.
         EXPECT_FALSE(clock.BindHundredths("h10", "h1"));
         EXPECT_FALSE(clock.BindHundredths("h10", nullptr));
         // Two parts are blanked by hand so that a clock drawing too early would show. SetTime
         // would also move "s1" to the cell of the 4, at 64.
         for (const char* name : {"m10", "s1"}) kit.Block(name)->m_alpha = 0.0f;
         clock.SetTime(12, 34, 56);
         EXPECT_EQ(kit.Block("m10")->m_alpha, 0.0f);
         EXPECT_EQ(kit.Block("s1")->m_sourceX, 0);
         kit.m_host->ShowPicture(Key("h1"), "red16", Params(), 0);
         EXPECT_TRUE(clock.BindHundredths("h10", "h1"));
         // No new time is set here: Refresh draws the 12, 34, 56 that SetTime kept while the clock
         // was incomplete.
         clock.Refresh();
         int32_t shown = 0;
         for (const char* name : {"m10", "m1", "s10", "s1", "h10", "h1"}) {
             EXPECT_EQ(kit.Block(name)->m_alpha, 1.0f) << name;
             // Appends each part's digit to the number, so one comparison with 123456 checks both
             // the digits and their order.
             shown = shown * 10 + kit.Block(name)->m_sourceX / 16;
         }
         EXPECT_EQ(shown, 123456);
     }},
    {"an eased timer is at 5 after 250 ms, ends after 500 ms and never passes 10",
     [](MenuKit&) {
         CAvsTimer timer;
         EXPECT_EQ(timer.GetValue(), 0.0f);
         timer.Update(1.0f);
         EXPECT_EQ(timer.GetElapsed(), 0.0f) << "an idle timer stays";
         timer.Start(0, 10, 500);
         int32_t frames = 0;
         // The limit of 100 frames keeps a timer that never ends from hanging the test.
         while (!timer.IsEnd() && frames < 100) {
             timer.Update(1.0f / 60.0f);
             ++frames;
             // Fifteen frames of 1/60 s are 250 ms, half the duration, where the eased curve
             // crosses the middle between 0 and 10.
             if (frames == 15) {
                 EXPECT_NEAR(timer.GetValue(), 5.0f, 1e-3);
             }
             EXPECT_LE(timer.GetValue(), 10.0f);
         }
         // One frame of tolerance, because thirty rounded steps of 1/60 s may add up to slightly
         // less or more than 500 ms.
         EXPECT_NEAR(frames, 30, 1) << "about thirty frames of 1/60 s";
         timer.Update(1.0f);
         EXPECT_EQ(timer.GetValue(), 10.0f);
         timer.Start(3, 7, 0);
         EXPECT_EQ(timer.GetValue(), 7.0f) << "no duration: at the end at once";
     }},
    {"a cursor glides to an entry, not to the one it is on, and (10, 0) is (0, 0)",
     [](MenuKit&) {
         using Zodiv::PAnimation::PTimeController;
         CCursorMover mover;
         const CCursorMover::Position row[] = {{0, 0}, {100, -40}, {-60, 20}};
         EXPECT_EQ(mover.AddPositions(0, row, 3), 3);
         // List 10 and, below, entry 3 of a list of three do not exist. Both read as the position
         // (0, 0), so callers need no range check.
         const CCursorMover::Position& none = mover.GetPosition(10, 0);
         EXPECT_EQ(none.m_x, 0);
         EXPECT_EQ(none.m_y, 0);
         EXPECT_EQ(mover.GetPosition(0, 3).m_x, 0);
         EXPECT_EQ(mover.GetPosition(0, 1).m_x, 100);
         mover.MoveTo(0, 0);  // already there
         EXPECT_FALSE(mover.IsMoving());
         // Starts at -1, a value that neither move passes through at the checked moments, so the
         // mover's writes can be told from untouched memory.
         float out[2] = {-1, -1};
         mover.SetTarget(nullptr, out);
         mover.SetDuration(0.5f);
         mover.MoveTo(0, 1);
         ASSERT_TRUE(mover.IsMoving());
         // The glide follows the global animation time, so that has to advance before Update can
         // move anything. A quarter of the half second puts the cursor midway to (100, -40), at
         // (50, -20).
         ASSERT_EQ(PTimeController::AdvanceGlobalTime(0.25f), Zodiv::PE_NOERR);
         mover.Update();
         EXPECT_EQ(mover.GetX(), 50);
         EXPECT_EQ(mover.GetY(), -20);
         EXPECT_EQ(out[0], 50.0f);
         // The new glide starts at (50, -20), not at entry 1, and gets the full half second again.
         mover.MoveToIndex(2);  // from where it stands
         ASSERT_EQ(PTimeController::AdvanceGlobalTime(0.5f), Zodiv::PE_NOERR);
         mover.Update();
         EXPECT_FALSE(mover.IsMoving());
         EXPECT_EQ(mover.GetX(), -60);
         EXPECT_EQ(out[1], 20.0f);
         mover.MoveTo(3, 0);  // an empty list
         mover.MoveToIndex(-1);
         EXPECT_FALSE(mover.IsMoving());
         // Entry i holds (i, i), so the value shows which entries were kept: 0 to 49 stay, and the
         // ten added after them are dropped.
         for (int32_t i = 0; i < 60; ++i) mover.AddPosition(1, {i, i});
         EXPECT_EQ(mover.GetPosition(1, 49).m_x, 49);
         EXPECT_EQ(mover.GetPosition(1, 50).m_x, 0) << "fifty at most";
     }},
    {"the orbit camera's pitch stops at 1.0 however long the stick is held; yaw keeps turning",
     [](MenuKit& kit) {
         CModelViewCamera camera;
         camera.Reset({0.0f, 90.0f, 300.0f});
         kit.m_pad.m_rightStickX = 1.0f;
         kit.m_pad.m_rightStickY = 1.0f;
         kit.m_pad.m_leftStickX = 1.0f;
         kit.m_pad.m_held = 0x20;  // R1
         // 600 frames are ten seconds, far beyond what the limited values need. Yaw has no limit
         // and gathers 20, which is 2 radians per second at full stick; being a sum of rounded
         // steps, it is compared with a tolerance.
         for (int32_t frame = 0; frame < 600; ++frame) camera.Input(1.0f / 60.0f);
         EXPECT_EQ(camera.GetPitchTarget(), 1.0f);
         EXPECT_NEAR(camera.GetYawTarget(), 20.0f, 1e-3);
         EXPECT_EQ(camera.GetZoomTarget(), 1.2f);
         float panX = 0, panY = 0;
         camera.GetPanTarget(&panX, &panY);
         EXPECT_EQ(panX, 25.0f);
         EXPECT_EQ(panY, 0.0f);
         kit.m_pad.m_rightStickY = -1.0f;
         kit.m_pad.m_held = 0x10;  // L1
         for (int32_t frame = 0; frame < 600; ++frame) camera.Input(1.0f / 60.0f);
         // The lower pitch limit is a quarter turn, so the range is not symmetrical about zero.
         EXPECT_NEAR(camera.GetPitchTarget(), -1.5707964f, 1e-6);
         EXPECT_EQ(camera.GetZoomTarget(), 0.4f);
     }},
    {"the orbit camera places the scene camera and gives it back",
     [](MenuKit& kit) {
         CModelViewCamera camera;
         camera.Reset({0.0f, 90.0f, 300.0f});
         Zodiv::PCamera scene;
         Zodiv::PWorldMatrix before;
         // Gives the scene camera a matrix of its own, so the test can tell whether Detach returns
         // exactly that pointer.
         scene.m_localToWorldMatrix = &before;
         // Attach replaces the pointer with the address of the orbit camera's own transform, so
         // the orbit camera must live until Detach.
         camera.Attach(&scene);
         EXPECT_EQ(scene.m_localToWorldMatrix, &camera.GetTransform());
         camera.Update();
         // Unturned: at the focus distance straight back, at its height.
         Vectormath::Aos::Matrix4 m = camera.GetTransform().getMatrix4();
         EXPECT_NEAR(m.getTranslation().getX(), 0.0f, 1e-3);
         EXPECT_NEAR(m.getTranslation().getY(), 90.0f, 1e-3);
         EXPECT_NEAR(m.getTranslation().getZ(), 300.0f, 1e-3);
         // Half a turn of yaw, eased in: behind the origin the other way.
         kit.m_pad.m_rightStickX = 1.0f;
         // One long step of pi / 2 seconds at 2 radians per second turns the target by pi, half a
         // turn.
         camera.Input(3.14159265f / 2.0f);
         // Input moves only the target. Each Update brings the transform closer to it, and 200 of
         // them leave less than the tolerance.
         for (int32_t frame = 0; frame < 200; ++frame) camera.Update();
         m = camera.GetTransform().getMatrix4();
         EXPECT_NEAR(m.getTranslation().getZ(), -300.0f, 1e-2);
         EXPECT_NEAR(m.getTranslation().getX(), 0.0f, 1e-2);
         camera.Detach(&scene);
         EXPECT_EQ(scene.m_localToWorldMatrix, &before);
     }},
};

class MenuKitCases : public MenuKit, public ::testing::WithParamInterface<size_t> {};

// The parameter is an index into KIT_CASES, and the trace adds the row's sentence to a failure,
// since the test's own name carries just the number.
TEST_P(MenuKitCases, EdgeCase) {
    const KitCase& c = KIT_CASES[GetParam()];
    SCOPED_TRACE(c.m_name);
    c.m_check(*this);
}

// The range follows the table's size, so a new row is run without a change here. A row inserted in
// the middle renumbers the tests after it.
INSTANTIATE_TEST_SUITE_P(Table, MenuKitCases, ::testing::Range<size_t>(0, std::size(KIT_CASES)));

}  // namespace
