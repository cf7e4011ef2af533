// The picture host on the device: packages loaded by name and language,
// picture parts placed, ordered, grouped and replaced, transitions along
// their curves, and the parts screens find by key, checked by pixels.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>
#include <thread>

#include "../ScriptTestSupport.h"
#include "GameControl.h"
#include "ImageTestSupport.h"
#include "PolyBase.h"
#include "TAvsImage.h"
#include "TCg.h"
#include "TaskTestSupport.h"
#include "Text.h"
#include "TextSlotTable.h"
#include "ZodivFontWriter.h"

namespace {

using namespace imagetest;
using avstest::VariableSnapshot;

class PictureHost : public PictureScreen {
protected:
    static void SetUpTestSuite() {
        PictureScreen::SetUpTestSuite();
        s_packages = new CCatAssetManager;
        ASSERT_EQ(s_packages->Resize(8), Zodiv::PE_NOERR);
        // "menu" stays loaded for the whole suite.
        auto* root = new testsupport::EventRecorder;
        auto* host = static_cast<TAvsImage*>(root->AddChild(new TAvsImage(s_packages)));
        host->LoadAsset("menu");
        EXPECT_TRUE(host->IsBusy());
        EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return !host->IsBusy(); }), 0);
        delete root;
        ASSERT_TRUE(s_packages->HasAsset("menu"));
    }
    static void TearDownTestSuite() {
        delete s_packages;
        PictureScreen::TearDownTestSuite();
    }

    void SetUp() override {
        m_host = static_cast<TAvsImage*>(m_root->AddChild(new TAvsImage(s_packages)));
        m_root->RunRoot(0.0f);
    }
    void TearDown() override {
        delete m_root;
        TAvsImage::SetPromptVariant(1);
        TAvsImage::SetPictureLanguage(0);
    }

    std::vector<uint32_t> Draw() {
        return frame([&](Zodiv::PRendering::PRenderer& r) { vor::Task::DrawTree(m_root, &r); });
    }
    // The loaded title's logo draws red; the part goes before its package.
    void ShowTheTitleLogoThenRelease() {
        Show("logo", "title_logo", Params(0, 0, 20));
        EXPECT_EQ(at(Draw(), 80, 45), RED);
        m_host->ShowPicture(Key("logo"), nullptr, Params(), 0);
        Frames(1);
        m_host->ReleaseAsset("title");
    }
    void Frames(int32_t n, float dt = 0.125f) {
        for (int32_t i = 0; i < n; ++i) m_root->RunRoot(dt);
    }
    CgParams* Block(const char* name) {
        CgParams* params = nullptr;
        m_host->FindPart(Key(name), &params);
        return params;
    }
    void Show(const char* key, const char* picture, const CgParams& params, const char* parent = nullptr) {
        m_host->ShowPicture(Key(key), picture, params, parent ? Key(parent) : 0);
    }

    static inline CCatAssetManager* s_packages = nullptr;
    VariableSnapshot m_variables;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAvsImage* m_host = nullptr;
};

TEST_F(PictureHost, PicturesAppearWherePlacedWithTheirRectangleTintAndTurn) {
    // 16 texels at scale 20 are 320 layout units, 40 pixels: x 20..60.
    Show("red", "red16", Params(-320, 0, 20));
    CgParams tinted = Params(0, -240, 20);
    tinted.m_red = 0.5f;
    tinted.m_alpha = 0.5f;
    Show("tinted", "red16", tinted);  // x 60..100, y 0..10
    // The top-right quarter of a 4 x 4 picture, scaled to 40 pixels.
    CgParams quarter = Params(320, 0, 160);
    quarter.m_sourceX = 2;
    quarter.m_sourceWidth = 2;
    quarter.m_sourceHeight = 2;
    Show("quarter", "quarters", quarter);
    // The top half (4 x 2 texels) at scale 80 is 40 x 20 pixels; a quarter
    // turn stands it upright, 20 x 40, about its centre (80, 65).
    CgParams turned = Params(0, 160, 80);
    turned.m_sourceHeight = 2;
    turned.m_rotation = 90;
    Show("turned", "quarters", turned);

    const std::vector<uint32_t> pixels = Draw();
    EXPECT_EQ(at(pixels, 40, 45), RED);
    EXPECT_EQ(at(pixels, 21, 26), RED) << "just inside the top-left corner";
    EXPECT_EQ(at(pixels, 58, 63), RED) << "just inside the bottom-right corner";
    for (auto [x, y] : {std::pair{18u, 45u}, {62u, 45u}, {40u, 23u}, {40u, 67u}}) {
        EXPECT_EQ(at(pixels, x, y), BLACK) << x << "," << y;
    }
    EXPECT_TRUE(Near(at(pixels, 80, 5), 64, 0, 0)) << std::hex << at(pixels, 80, 5);
    EXPECT_EQ(at(pixels, 120, 45), GREEN);
    EXPECT_NE(at(pixels, 80, 50), BLACK) << "the turned picture reaches up";
    EXPECT_NE(at(pixels, 80, 80), BLACK) << "and down";
    EXPECT_EQ(at(pixels, 66, 65), BLACK) << "but no longer as far left";
    EXPECT_EQ(at(pixels, 94, 65), BLACK) << "or right";

    // A part the screen found is changed through its picture; a part whose
    // alpha is 0 is not drawn at all.
    Block("red")->m_alpha = 0;
    EXPECT_EQ(at(Draw(), 40, 45), BLACK);
}

TEST_F(PictureHost, PartsDrawByOrderAndChildrenMoveScaleAndFadeWithTheirParent) {
    CgParams red = Params(0, 0, 20);  // x 60..100
    red.m_order = 2;
    Show("red", "red16", red);
    CgParams green = Params(0, 0, 20);
    green.m_order = 1;
    Show("green", "green16", green);
    EXPECT_EQ(at(Draw(), 80, 45), RED) << "the higher order is drawn later, on top";

    // A group at (-320, 0), scale 2, half alpha, order 5: its child at x 80,
    // scale 10 is drawn at -160 (pixel 60) at scale 20, x 40..80, above red.
    CgParams group = Params(-320, 0, 2);
    group.m_alpha = 0.5f;
    group.m_order = 5;
    Show("group", "", group);
    Show("child", "green16", Params(80, 0, 10), "group");
    std::vector<uint32_t> pixels = Draw();
    EXPECT_TRUE(Near(at(pixels, 50, 45), 0, 128, 0)) << std::hex << at(pixels, 50, 45);
    EXPECT_TRUE(Near(at(pixels, 70, 45), 128, 128, 0)) << std::hex << at(pixels, 70, 45);
    EXPECT_EQ(at(pixels, 90, 45), RED);

    // Moving the group moves the child on the next draw; a group at alpha 0
    // hides it.
    Block("group")->m_y = -160;  // child y -320: pixels 5..45
    pixels = Draw();
    EXPECT_TRUE(Near(at(pixels, 50, 25), 0, 128, 0)) << std::hex << at(pixels, 50, 25);
    EXPECT_EQ(at(pixels, 50, 55), BLACK);
    Block("group")->m_alpha = 0;
    EXPECT_EQ(at(Draw(), 50, 25), BLACK);
}

TEST_F(PictureHost, ACgReplacesThePartOfItsKeyAndEndsItsDescendants) {
    Show("a", "red16", Params());
    Show("b", "green16", Params(), "a");
    Show("c", "", Params(5, 6), "b");
    Show("d", "red16", Params());
    vor::zodiv::C2DObject* first = m_host->FindPart(Key("a"));
    ASSERT_NE(first, nullptr);
    CgParams* group = nullptr;
    EXPECT_EQ(m_host->FindPart(Key("c"), &group), nullptr) << "a group has no picture";
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->m_y, 6);

    Show("a", "green16", Params());
    vor::zodiv::C2DObject* second = m_host->FindPart(Key("a"));
    EXPECT_NE(second, nullptr);
    EXPECT_NE(second, first);
    for (const char* ended : {"b", "c"}) EXPECT_EQ(Block(ended), nullptr) << ended;
    EXPECT_NE(Block("d"), nullptr);

    // A picture no package holds makes no part; a key with no name only ends.
    Show("e", "nowhere", Params());
    EXPECT_EQ(Block("e"), nullptr);
    m_host->ShowPicture(Key("d"), nullptr, Params(), 0);
    EXPECT_EQ(Block("d"), nullptr);
    Frames(1);
    EXPECT_EQ(m_host->FindPart(Key("a")), second);
    // Key 0 without a name clears everything.
    m_host->ShowPicture(0, nullptr, Params(), 0);
    EXPECT_EQ(Block("a"), nullptr);
    Frames(1);
    EXPECT_EQ(at(Draw(), 80, 45), BLACK);
}

TEST_F(PictureHost, PartsLeftWaitingStillTakeTransitionsAndEnd) {
    // Parts that only wait for many frames are not stepped; a transition or
    // an end given to any of them later still runs that frame.
    const char* const names[] = {"p0", "p1", "p2", "p3", "p4", "p5"};
    for (const char* name : names) Show(name, "red16", Params());
    Show("child", "", Params(), "p4");
    Frames(20);
    CgParams target{};
    target.m_x = 80;
    m_host->Transition(Key("p3"), 250, target, CG_MASK_X, 0, 0, nullptr);
    m_host->Transition(Key("p1"), 500, target, CG_MASK_X, 0, 0, nullptr);
    Frames(2);  // each starts from its block, then a quarter (p1) and a half (p3)
    EXPECT_FLOAT_EQ(Block("p1")->m_x, 20.0f);
    EXPECT_FLOAT_EQ(Block("p3")->m_x, 40.0f);
    for (const char* idle : {"p0", "p2", "p5"}) EXPECT_FLOAT_EQ(Block(idle)->m_x, 0.0f) << idle;
    Frames(8);
    EXPECT_FLOAT_EQ(Block("p1")->m_x, 80.0f);
    EXPECT_FLOAT_EQ(Block("p3")->m_x, 80.0f);
    // Ended, both waiting again: the block is the screen's.
    Block("p3")->m_x = 7.0f;
    Frames(3);
    EXPECT_FLOAT_EQ(Block("p3")->m_x, 7.0f);
    m_host->Transition(Key("p3"), 250, target, CG_MASK_X, 0, 0, nullptr);
    Frames(1);
    m_host->Transition(Key("p3"), 0, target, 0, 0, 0, nullptr);  // mask 0 ends it where it stands
    const float stopped = Block("p3")->m_x;
    Frames(3);
    EXPECT_FLOAT_EQ(Block("p3")->m_x, stopped);

    // An idle part ended by a new Cg goes with its child; the others stay.
    Show("p4", "green16", Params());
    Frames(1);
    EXPECT_EQ(Block("child"), nullptr);
    for (const char* name : names) EXPECT_NE(Block(name), nullptr) << name;
    m_host->ShowPicture(0, nullptr, Params(), 0);
    Frames(1);
    for (const char* name : names) EXPECT_EQ(Block(name), nullptr) << name;
}

TEST_F(PictureHost, TransitionsFollowTheirCurves) {
    CgParams target{};
    target.m_alpha = 1;
    struct Case {
        int32_t m_curve;
        float m_offsetMs;
        std::vector<float> m_alphas;  // after each frame of 0.125 s of a 0.5 s run
    } cases[] = {
        {0, 0, {0.25f, 0.5f, 0.75f, 1, 1}},
        {2, 0, {0.578125f, 0.875f, 0.984375f, 1, 1}},     // ease-out
        {3, 0, {0.0625f, 0.25f, 0.5625f, 1, 1}},          // ease-in
        {1, 0, {0.1464466f, 0.5f, 0.8535534f, 1, 0.8535534f, 0.5f, 0.1464466f, 0, 0.1464466f}},  // there and back
        {4, 100, {0.45f, 0.7f, 0.95f, 0.2f, 0.45f}},      // starts 0.1 s in and wraps
        {7, 0, {0.25f, 0.5f, 0.75f, 1, 1}},               // any other curve is linear
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "curve " << c.m_curve);
        CgParams start = Params();
        start.m_alpha = 0;
        Show("part", "red16", start);
        m_host->Transition(Key("part"), 500, target, CG_MASK_ALPHA, c.m_curve, c.m_offsetMs, nullptr);
        Frames(1);  // the transition starts from the block as it is
        for (size_t i = 0; i < c.m_alphas.size(); ++i) {
            Frames(1);
            EXPECT_NEAR(Block("part")->m_alpha, c.m_alphas[i], 1e-5f) << "frame " << i + 1;
        }
    }
    // A run that ended leaves the block to the screen.
    Show("done", "red16", Params());
    m_host->Transition(0, 250, target, CG_MASK_ALPHA, 0, 0, nullptr);  // key 0: the last part made
    Frames(4);
    Block("done")->m_alpha = 0.3f;
    Frames(2);
    EXPECT_FLOAT_EQ(Block("done")->m_alpha, 0.3f);
}

TEST_F(PictureHost, QuickTimeFramesCountAsSixtiethsOfASecond) {
    CgParams start = Params();
    start.m_x = 0;
    Show("part", "red16", start);
    CgParams target{};
    target.m_x = 60;
    m_host->Transition(Key("part"), 1000, target, CG_MASK_X, 0, 0, nullptr);
    Frames(1);
    CGameControl::SetQtkActive(true);
    Frames(3, 1.0f);
    CGameControl::SetQtkActive(false);
    EXPECT_NEAR(Block("part")->m_x, 3.0f, 1e-3f);
}

TEST_F(PictureHost, TargetsWrapTurnsTruncateRectanglesAndSwitchOrderHalfway) {
    Show("part", "quarters", Params());  // source 4 x 4
    CgParams target{};
    target.m_rotation = 450;
    m_host->Transition(Key("part"), 0, target, CG_MASK_ROTATION, 0, 0, nullptr);
    Frames(1);
    EXPECT_FLOAT_EQ(Block("part")->m_rotation, 90.0f) << "time 0 applies the target at once";
    target.m_rotation = -30;
    m_host->Transition(Key("part"), 0, target, CG_MASK_ROTATION, 0, 0, nullptr);
    Frames(1);
    EXPECT_FLOAT_EQ(Block("part")->m_rotation, 330.0f);

    target.m_sourceWidth = 1;
    target.m_order = 7;
    m_host->Transition(Key("part"), 500, target, CG_MASK_SOURCE_WIDTH | CG_MASK_ORDER, 0, 0, nullptr);
    Frames(2);  // t 0.25: width 3.25
    EXPECT_EQ(Block("part")->m_sourceWidth, 3);
    EXPECT_EQ(Block("part")->m_order, 0);
    Frames(1);  // t 0.5: width 2.5
    EXPECT_EQ(Block("part")->m_sourceWidth, 2);
    EXPECT_EQ(Block("part")->m_order, 7);
    EXPECT_FLOAT_EQ(Block("part")->m_rotation, 330.0f) << "unmasked fields stay";
}

// A time that is no finite number, or one so short that its rate is none,
// lands the target at once; a loop offset that is no finite number starts
// the loop at its start, and a positive one of many runs at its point in
// the loop. Every frame the moved fields stay between start and target;
// a negative offset leads in from beyond the start (next test).
TEST_F(PictureHost, TransitionTimesAndLoopOffsetsThatAreNoFiniteNumberLandOrLoopBetweenStartAndTarget) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int32_t m_curve;
        float m_timeMs;
        float m_offsetMs;
    };
    std::vector<Case> cases;
    for (int32_t curve : {0, 1, 2, 3, 4}) {
        for (float time : {nan, -nan, inf, -inf, 1e-40f, 1e-36f, 1e30f}) cases.push_back({curve, time, 0.0f});
    }
    for (float offset : {nan, inf, -inf, 1e30f, 1100.0f}) cases.push_back({4, 500.0f, offset});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "curve " << c.m_curve << " time " << c.m_timeMs << " offset "
                                        << c.m_offsetMs);
        CgParams start = Params();  // source 4 x 4
        start.m_x = 0;
        start.m_alpha = 0;
        Show("part", "quarters", start);
        CgParams target{};
        target.m_x = 60;
        target.m_alpha = 1;
        target.m_sourceWidth = 1;
        m_host->Transition(Key("part"), c.m_timeMs, target, CG_MASK_X | CG_MASK_ALPHA | CG_MASK_SOURCE_WIDTH,
                           c.m_curve, c.m_offsetMs, nullptr);
        for (int32_t frame = 0; frame < 12; ++frame) {
            Frames(1);
            const CgParams* block = Block("part");
            ASSERT_NE(block, nullptr);
            EXPECT_GE(block->m_x, 0.0f) << "frame " << frame;
            EXPECT_LE(block->m_x, 60.0f) << "frame " << frame;
            EXPECT_GE(block->m_alpha, 0.0f) << "frame " << frame;
            EXPECT_LE(block->m_alpha, 1.0f) << "frame " << frame;
            EXPECT_GE(block->m_sourceWidth, 1) << "frame " << frame;
            EXPECT_LE(block->m_sourceWidth, 4) << "frame " << frame;
        }
        if (c.m_timeMs != 500.0f && c.m_timeMs != 1e30f) {
            EXPECT_EQ(Block("part")->m_x, 60.0f) << "landed at once";
        }
    }
}

// A negative loop offset lengthens the first run: the value leads in from
// beyond the start, reaches it when the offset has passed and then loops
// between start and target. A huge one keeps its point in the loop but
// leads in for a bounded number of runs, so the value stays a number.
TEST_F(PictureHost, ANegativeLoopOffsetLeadsInFromBeyondTheStartForABoundedTime) {
    for (float offset : {-600.0f, -1e30f, -std::numeric_limits<float>::max()}) {
        SCOPED_TRACE(offset);
        CgParams start = Params();
        start.m_x = 0;
        Show("part", "quarters", start);
        CgParams target{};
        target.m_x = 60;
        m_host->Transition(Key("part"), 500.0f, target, CG_MASK_X, 4, offset, nullptr);
        Frames(2);  // the transition starts, then steps once
        const float first = Block("part")->m_x;
        EXPECT_TRUE(std::isfinite(first));
        EXPECT_LT(first, 0.0f) << "beyond the start";
        EXPECT_GE(first, -60.0f * 1001.0f);
        if (offset == -600.0f) {
            // Remaining 0.5 + 0.6 - 0.125 s at 2 runs a second.
            EXPECT_FLOAT_EQ(first, 60.0f * (1.0f - 2.0f * 0.975f));
            Frames(4);
            EXPECT_GE(Block("part")->m_x, 0.0f);
            EXPECT_LE(Block("part")->m_x, 60.0f);
        }
    }
}

TEST_F(PictureHost, MaskZeroEndsEveryTransitionOfThePart) {
    Show("part", "red16", Params());
    CgParams target{};
    target.m_x = 100;
    m_host->Transition(Key("part"), 500, target, CG_MASK_X, 1, 0, nullptr);
    m_host->Transition(Key("part"), 500, target, CG_MASK_X, 4, 0, nullptr);
    Frames(3);
    const float x = Block("part")->m_x;
    EXPECT_GT(x, 0.0f);
    m_host->Transition(Key("part"), 500, target, 0, 0, 0, nullptr);
    Frames(3);
    EXPECT_EQ(Block("part")->m_x, x);
}

TEST_F(PictureHost, DemoSkipEndsRunsButNeitherSwingsNorLoops) {
    CgParams target{};
    target.m_alpha = 0.5f;
    const char* parts[] = {"linear", "out", "in", "cos", "loop"};
    const int32_t curves[] = {0, 2, 3, 1, 4};
    for (int32_t i = 0; i < 5; ++i) {
        Show(parts[i], "red16", Params());
        m_host->Transition(Key(parts[i]), 10000, target, CG_MASK_ALPHA, curves[i], 0, nullptr);
    }
    Frames(2);
    VariableHandle("$demoskip").Set(1);
    Frames(1);
    for (const char* name : {"linear", "out", "in"}) EXPECT_EQ(Block(name)->m_alpha, 0.5f) << name;
    for (const char* name : {"cos", "loop"}) EXPECT_NE(Block(name)->m_alpha, 0.5f) << name;
    // A linear run started during the skip lands at once.
    Show("late", "red16", Params());
    m_host->Transition(Key("late"), 10000, target, CG_MASK_ALPHA, 0, 0, nullptr);
    VariableHandle("$demoskip").Set(0);
    Frames(1);
    EXPECT_EQ(Block("late")->m_alpha, 0.5f);
}

TEST_F(PictureHost, ThePromptVariantChoosesKeyboardOrPadPictures) {
    TAvsImage::SetPromptVariant(0);
    Show("button", "common_button01", Params(0, 0, 20));
    EXPECT_EQ(at(Draw(), 80, 45), BLUE) << "the keyboard picture common00_030";
    TAvsImage::SetPromptVariant(1);
    Show("button", "common_button01", Params(0, 0, 20));
    EXPECT_EQ(at(Draw(), 80, 45), WHITE);
}

TEST_F(PictureHost, PackagesLoadOnceByNameAndByPictureLanguage) {
    // Not in the tables, or already held: nothing to wait for.
    for (const char* name : {"nowhere", "menu"}) {
        m_host->LoadAsset(name);
        EXPECT_FALSE(m_host->IsBusy()) << name;
    }
    TAvsImage::SetPictureLanguage(1);
    m_host->LoadAsset("title");
    EXPECT_TRUE(m_host->IsBusy());
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_host->IsBusy(); }), 0);
    EXPECT_TRUE(s_packages->HasAsset("title_jp"));
    EXPECT_FALSE(s_packages->HasAsset("title"));
    Show("logo", "title_logo", Params(0, 0, 20));
    EXPECT_EQ(at(Draw(), 80, 45), YELLOW);

    m_host->ShowPicture(Key("logo"), nullptr, Params(), 0);
    Frames(1);  // the part is gone before its package
    m_host->ReleaseAsset("title");
    EXPECT_FALSE(s_packages->HasAsset("title_jp"));
    EXPECT_TRUE(s_packages->HasAsset("menu"));
    Show("logo", "title_logo", Params(0, 0, 20));
    EXPECT_EQ(Block("logo"), nullptr);

    // A load that fails ends the wait and gives the name up for a later try.
    m_host->LoadAsset("broken");
    EXPECT_TRUE(m_host->IsBusy());
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_host->IsBusy(); }), 0);
    EXPECT_FALSE(s_packages->HasAsset("broken"));
}

// A second load started before the first ends: the first one's failure
// gives up its own slot only, and the host waits for both.
TEST_F(PictureHost, AFailedLoadLeavesTheSlotOfALoadStartedAfterIt) {
    m_host->LoadAsset("broken");
    m_host->LoadAsset("title");
    ASSERT_TRUE(m_host->IsBusy());
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_host->IsBusy(); }), 0);
    EXPECT_FALSE(s_packages->HasAsset("broken"));
    EXPECT_TRUE(s_packages->HasAsset("title"));
    ShowTheTitleLogoThenRelease();
}

TEST_F(PictureHost, AHostDeletedWhileItsPackageLoadsGivesTheNameUp) {
    m_host->LoadAsset("title");
    ASSERT_TRUE(m_host->IsBusy());
    delete m_root;  // mid-load
    EXPECT_FALSE(s_packages->HasAsset("title"));

    m_root = new testsupport::EventRecorder;
    m_host = static_cast<TAvsImage*>(m_root->AddChild(new TAvsImage(s_packages)));
    m_host->LoadAsset("title");
    EXPECT_TRUE(m_host->IsBusy()) << "a later host loads it again";
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_host->IsBusy(); }), 0);
    ShowTheTitleLogoThenRelease();
}

// Two layouts of one package started together: the second one's pictures
// wait for the first one's load instead of being left out for good; a loader
// that goes mid-load ends the wait.
TEST_F(PictureHost, AHostWaitsForThePackageAnotherHostStillLoads) {
    auto* second = static_cast<TAvsImage*>(m_root->AddChild(new TAvsImage(s_packages)));
    m_host->LoadAsset("title");
    second->LoadAsset("title");
    EXPECT_TRUE(second->IsBusy());
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !second->IsBusy(); }), 0);
    EXPECT_FALSE(m_host->IsBusy());
    second->ShowPicture(Key("logo"), "title_logo", Params(0, 0, 20), 0);
    EXPECT_NE(second->FindPart(Key("logo")), nullptr);
    second->ShowPicture(Key("logo"), nullptr, Params(), 0);
    Frames(1);
    m_host->ReleaseAsset("title");

    auto* loaderRoot = new testsupport::EventRecorder;
    auto* loader = static_cast<TAvsImage*>(loaderRoot->AddChild(new TAvsImage(s_packages)));
    loader->LoadAsset("title");
    second->LoadAsset("title");
    ASSERT_TRUE(second->IsBusy());
    delete loaderRoot;  // mid-load
    EXPECT_FALSE(second->IsBusy());
}

TEST_F(PictureHost, ChangePartTextureShowsAnotherPictureInThePart) {
    Show("part", "red16", Params(0, 0, 20));
    vor::zodiv::C2DObject* changed = m_host->ChangePartTexture(Key("part"), "green16");
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(m_host->FindPart(Key("part")), changed);
    EXPECT_EQ(at(Draw(), 80, 45), GREEN);
    EXPECT_EQ(m_host->ChangePartTexture(Key("part"), "nowhere"), nullptr);
    EXPECT_EQ(m_host->ChangePartTexture(Key("other"), "green16"), nullptr);
    // No name: the package's first texture.
    ASSERT_NE(m_host->ChangePartTexture(Key("part"), nullptr), nullptr);
    EXPECT_EQ(at(Draw(), 80, 45), RED);
}

TEST_F(PictureHost, AnEndedPictureOutlivesTheFramesThatStillDrawIt) {
    Show("part", "red16", Params(0, 0, 20));
    // A frame that draws the part is queued; the render thread plays it
    // slowly, after the part has ended.
    static std::atomic<bool> played;
    played = false;
    auto slowly = [](Zodiv::PRendering::PRenderCallbackArguments*) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        played = true;
    };
    Zodiv::PRendering::PRenderer& renderer = *s_renderer;
    renderer.setCamera(&m_camera);
    ASSERT_EQ(renderer.beginScene(Zodiv::PRendering::PCLEAR_COLOUR), Zodiv::PE_NOERR);
    vor::Task::DrawTree(m_root, &renderer);
    ASSERT_EQ(renderer.insertCallback(slowly, nullptr), Zodiv::PE_NOERR);
    ASSERT_EQ(renderer.endScene(), Zodiv::PE_NOERR);
    ASSERT_EQ(renderer.submit(), Zodiv::PE_NOERR);
    m_host->ShowPicture(Key("part"), nullptr, Params(), 0);
    Frames(1);  // the part and its picture go
    EXPECT_TRUE(played) << "the picture went before the frame that draws it was played";
    renderer.waitForRenderThread();
}

TEST_F(PictureHost, ClearingTheHoldResumesSuspendedParts) {
    Show("part", "red16", Params());
    m_host->SuspendChildren();
    m_host->SetHold(true);
    EXPECT_NE(m_host->GetFirstChild()->GetState() & vor::TASK_SUSPENDED, 0);
    m_host->SetHold(false);
    EXPECT_EQ(m_host->GetFirstChild()->GetState() & vor::TASK_SUSPENDED, 0);
}

// Text parts need the text pool: the font the boot step would load.
class TextParts : public PictureHost {
protected:
    void SetUp() override {
        PictureHost::SetUp();
        SetTextScreenMetrics(float(WIDTH) / float(HEIGHT), float(WIDTH), float(HEIGHT), 1.0f);
        std::string error;
        std::vector<int32_t> characters;
        for (int32_t c = 0x20; c < 0x7F; ++c) characters.push_back(c);
        zodivtools::PRenderedFont rendered;
        ASSERT_EQ(zodivtools::RenderFont(zodivtools::IPA_GOTHIC_PATH, 24, characters, rendered, &error), Zodiv::PE_NOERR)
            << error;
        std::vector<uint8_t> font, shader;
        ASSERT_EQ(zodivtools::WriteFontShaderCluster(shader), Zodiv::PE_NOERR);
        ASSERT_EQ(zodivtools::WriteFontCluster(rendered, font), Zodiv::PE_NOERR);
        ASSERT_EQ(MakeClusterFromBuffer(&vor::zodiv::TText::FontCluster(0), shader.data(), int32_t(shader.size())),
                  Zodiv::PE_NOERR);
        ASSERT_EQ(MakeClusterFromBuffer(&vor::zodiv::TText::FontCluster(1), font.data(), int32_t(font.size())),
                  Zodiv::PE_NOERR);
        vor::Task parent;
        parent.AddChild(new vor::zodiv::TText())->OnEvent(2);
        parent.DeleteChildren();
    }
    void TearDown() override {
        PictureHost::TearDown();  // the parts give their texts back first
        vor::zodiv::TText::Release();
        for (const char* slot : {"save_0", "save_1"}) TextSlotTable::SetText(slot, nullptr);
    }
    // Pixels where green clearly dominates: the parts' text colour.
    static int32_t GreenInk(const std::vector<uint32_t>& pixels) {
        int32_t count = 0;
        for (uint32_t pixel : pixels) count += graphictest::Green(pixel) > 128 && graphictest::Red(pixel) < 64;
        return count;
    }
};

TEST_F(TextParts, ATextPartShowsItsSlotIfTheSlotHeldATextWhenItWasMade) {
    CgParams green = Params(0, 0, 6);  // lines of 20 pixels
    green.m_red = green.m_blue = 0;
    TextSlotTable::SetText("save_0", "SAVE");
    Show("save_0", "text:left", green);
    Show("save_1", "text", green);  // its slot is empty now
    TextSlotTable::SetText("save_1", "LATE");
    CText* text = m_host->FindTextPart(Key("save_0"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_alignment, uint32_t(TCg::ALIGN_LEFT));
    EXPECT_FLOAT_EQ(text->m_x, 0.5f);
    EXPECT_EQ(m_host->FindTextPart(Key("save_1")), nullptr);
    EXPECT_EQ(m_host->FindPart(Key("save_0")), nullptr) << "no picture";

    const int32_t ink = GreenInk(Draw());
    EXPECT_GT(ink, 20);
    // A changed slot text shows in the next frame; an empty one hides the part.
    TextSlotTable::SetText("save_0", "SAVE SAVE");
    EXPECT_GT(GreenInk(Draw()), ink);
    TextSlotTable::SetText("save_0", "");
    EXPECT_EQ(GreenInk(Draw()), 0);
}

}  // namespace
