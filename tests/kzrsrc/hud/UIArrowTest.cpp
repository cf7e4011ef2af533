// The guide arrow: it fades in and out on the flag the placement sets, one
// step a frame, and keeps the way to the guide point as a unit 4-vector
// whose w is 1.
#include <gtest/gtest.h>

#include <cmath>

#include "TaskTestSupport.h"
#include "UIArrow.h"

namespace {

TEST(UIArrow, FadesOnItsFlagAndKeepsTheWayAsAUnitVector) {
    auto* root = new testsupport::EventRecorder;
    auto* arrow = static_cast<TUIArrow*>(root->AddChild(new TUIArrow));
    EXPECT_FALSE(arrow->IsVisible()) << "made hidden";
    EXPECT_EQ(arrow->GetDirection()[2], 1.0f) << "pointing ahead";
    root->RunRoot(1.0f / 60.0f);
    root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(arrow->GetAppear(), 0.0f) << "hidden, it stays out";

    arrow->SetVisible(true);
    int32_t frames = 0;
    while (arrow->GetAppear() < TUIArrow::APPEAR_FULL && frames < 100) {
        root->RunRoot(1.0f / 60.0f);
        ++frames;
    }
    // Fifteen steps of 0.1046667 reach 1.57, passing it by less than a
    // step; the next frame holds it at 1.57.
    EXPECT_EQ(frames, 15);
    EXPECT_LT(arrow->GetAppear(), TUIArrow::APPEAR_FULL + TUIArrow::APPEAR_STEP);
    root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(arrow->GetAppear(), TUIArrow::APPEAR_FULL);

    arrow->SetDirection(300.0f, 0.0f, 400.0f, 0.0f);
    root->RunRoot(1.0f / 60.0f);
    EXPECT_NEAR(arrow->GetDirection()[0], 0.6f, 1e-6f);
    EXPECT_NEAR(arrow->GetDirection()[2], 0.8f, 1e-6f);
    EXPECT_EQ(arrow->GetDirection()[3], 1.0f);
    // Standing on the point leaves no way to point: no NaN.
    arrow->SetDirection(0.0f, 0.0f, 0.0f, 0.0f);
    root->RunRoot(1.0f / 60.0f);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(arrow->GetDirection()[i], 0.0f);

    arrow->SetVisible(false);
    for (int32_t i = 0; i < 16; ++i) root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(arrow->GetAppear(), 0.0f) << "faded out";
    delete root;
}

}  // namespace
