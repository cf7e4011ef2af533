#include <gtest/gtest.h>

#include "Animation/ZodivAnimationTimeController.h"

namespace {

using Zodiv::PAnimation::PTimeController;

TEST(TimeController, GlobalTimeAdvancesByNonNegativeStepsOnly) {
    const float start = PTimeController::GetGlobalTime();
    EXPECT_EQ(PTimeController::AdvanceGlobalTime(0.5f), Zodiv::PE_NOERR);
    EXPECT_EQ(PTimeController::GetGlobalTime(), start + 0.5f);
    EXPECT_EQ(PTimeController::AdvanceGlobalTime(0.0f), Zodiv::PE_NOERR);
    EXPECT_EQ(PTimeController::AdvanceGlobalTime(-0.25f), Zodiv::PE_OUT_OF_RANGE);
    EXPECT_EQ(PTimeController::GetGlobalTime(), start + 0.5f);
}

}  // namespace
