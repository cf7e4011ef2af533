// The breakables of a placement: one slot per kind its records use, the
// loading reported at once (no kind has a package yet), and break reports
// kept in the placement state, so that they are saved with it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BreakObjCtrl.h"
#include "PlacementData.h"
#include "PlacementState.h"
#include "PlacementWriter.h"
#include "TaskTestSupport.h"

namespace {

CPlacementData BreakablePlacement() {
    placementtools::PlacementSource source;
    std::string error;
    EXPECT_TRUE(placementtools::ParsePlacementText("event type=700\n"
                                                   "event type=7 pos=10,0,0 id=1\n"
                                                   "event type=45 pos=20,0,0 id=2\n"
                                                   "event type=7 pos=30,0,0 id=3\n"
                                                   "event type=46 pos=40,0,0 id=4\n"
                                                   "event type=1 pos=50,0,0 id=5\n",
                                                   &source, &error))
        << error;
    const std::vector<uint8_t> ev = placementtools::WriteEvBlob(source);
    CPlacementData data;
    EXPECT_TRUE(data.LoadEv(ev.data(), static_cast<uint32_t>(ev.size()), "breakables"));
    return data;
}

TEST(BreakObjects, KindsShareSlotsAndTheLoadingIsReportedAtOnce) {
    const CPlacementData data = BreakablePlacement();
    PlacementState state;
    auto* root = new testsupport::EventRecorder;
    auto* breakables = static_cast<TBreakObjCtrl*>(root->AddChild(new TBreakObjCtrl(&data, &state, 2)));
    // Kinds 1 to 45 in record order, each once; 46 and 700 are no breakables.
    const int32_t kinds[] = {7, 45, 1, 0};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(breakables->GetSlot(i).m_kind, kinds[i]) << i;
        EXPECT_EQ(breakables->GetSlot(i).m_packageSlot, -1);
    }
    EXPECT_STREQ(breakables->GetSlot(0).m_name, "break_obj_007");
    EXPECT_STREQ(breakables->GetSlot(1).m_name, "break_obj_045");
    EXPECT_STREQ(breakables->GetSlot(3).m_name, "");
    root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(root->m_events, (std::vector<vor::TaskEventCode>{2}));
    EXPECT_EQ(breakables->GetState(), vor::TASK_RUNNING);
    breakables->SetVisible(false);
    delete root;
}

TEST(BreakObjects, BreakReportsAreKeptInTheStateButAFailureIsNone) {
    const CPlacementData data = BreakablePlacement();
    PlacementState state;
    auto* root = new testsupport::EventRecorder;
    auto* breakables = root->AddChild(new TBreakObjCtrl(&data, &state, 2));
    root->RunRoot(1.0f / 60.0f);
    const struct {
        vor::TaskEventCode m_code;
        int32_t m_brokenId;  // -1: nothing kept
    } cases[] = {{0xF000 | 3, 3}, {0xF000 | 40, 40}, {-1, -1}, {5, -1}};
    for (const auto& c : cases) {
        PlacementState before = state;
        breakables->PostEvent(c.m_code);
        root->RunRoot(1.0f / 60.0f);
        if (c.m_brokenId >= 0) EXPECT_TRUE(state.IsBroken(c.m_brokenId)) << c.m_code;
        else
            EXPECT_EQ(std::memcmp(state.m_brokenObjects, before.m_brokenObjects, sizeof state.m_brokenObjects), 0)
                << c.m_code;
    }
    EXPECT_EQ(breakables->GetState(), vor::TASK_RUNNING);
    delete root;
}

}  // namespace
