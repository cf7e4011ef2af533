// The three-piece scroll bar on a picture host whose parts are plain
// blocks: the thumb's length and place for list positions, the caps beside
// it, hidden for an empty list, untouched when a piece is missing.
#include <gtest/gtest.h>

#include "NameHash.h"
#include "ScriptListeners.h"
#include "ScrollBar.h"
#include "TAvsImage.h"

namespace {

// Runs UpdateScrollBar on a host holding three named parts and reads their blocks back through the
// same hashed names. The blocks start at alpha 0.5 and y 999, values no expected placement uses,
// so a part that was skipped can be told from one that was placed, shown or hidden. The fixture
// builds the host anew for each test, which keeps those starting values valid.
CgParams Block() {
    CgParams params{};
    params.m_scaleX = params.m_scaleY = 1.0f;
    params.m_alpha = 0.5f;
    params.m_y = 999.0f;
    return params;
}

class ScrollBar : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"scroll_bar_redc", "scroll_bar_redu", "scroll_bar_redd"}) Add(name);
    }
    void Add(const char* name) { m_image.ShowPicture(int32_t(vor::CalcNameHash(name)), "", Block(), 0); }
    // Returns a reference into the host's own block, so it shows later updates too. A missing part
    // fails the test but yields an empty block instead of a null dereference.
    const CgParams& Part(const char* name) {
        CgParams* params = nullptr;
        m_image.FindPart(int32_t(vor::CalcNameHash(name)), &params);
        EXPECT_NE(params, nullptr) << name;
        static CgParams none{};
        return params != nullptr ? *params : none;
    }

    TAvsImage m_image{nullptr};
};

TEST_F(ScrollBar, PlacesTheThumbAndItsCapsForTheListPosition) {
    struct Case {
        const char* name;
        int32_t first, count, visible;
        float track;
        float length, y;
    };
    // Length is track * visible / count, at most the track; y is (track - length) * (first /
    // (count - visible) - 0.5), with 0 as the middle of the track. For the save slots: 246 * 8 /
    // 20 = 98.4, and 12 / 12 - 0.5 = 0.5 gives y = 73.8.
    const Case cases[] = {
        {"first page", 0, 12, 5, 160.0f, 160.0f * 5 / 12, -(160.0f - 160.0f * 5 / 12) / 2},
        {"last page", 7, 12, 5, 160.0f, 160.0f * 5 / 12, (160.0f - 160.0f * 5 / 12) / 2},
        {"in the middle", 3, 12, 5, 160.0f, 160.0f * 5 / 12, (160.0f - 160.0f * 5 / 12) * (3.0f / 7 - 0.5f)},
        {"shorter than a page", 0, 3, 5, 160.0f, 160.0f, 0.0f},
        {"exactly a page", 0, 5, 5, 160.0f, 160.0f, 0.0f},
        {"save slots, last page", 12, 20, 8, 246.0f, 98.4f, (246.0f - 98.4f) / 2},
        // A first row past the end of a list that fits would divide by zero.
        {"shorter than a page, scrolled", 2, 3, 5, 160.0f, 160.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateScrollBar(c.first, c.count, c.visible, c.track, &m_image);
        const CgParams& thumb = Part("scroll_bar_redc");
        EXPECT_NEAR(thumb.m_scaleY, c.length, 1e-3f);
        EXPECT_NEAR(thumb.m_y, c.y, 1e-3f);
        // Each cap sits 4 units beyond its end of the thumb: for the save slots at 73.8 - 49.2 - 4
        // = 20.6 and 73.8 + 49.2 + 4 = 127.
        EXPECT_NEAR(Part("scroll_bar_redu").m_y, c.y - c.length / 2 - 4, 1e-3f);
        EXPECT_NEAR(Part("scroll_bar_redd").m_y, c.y + c.length / 2 + 4, 1e-3f);
        for (const char* name : {"scroll_bar_redc", "scroll_bar_redu", "scroll_bar_redd"})
            EXPECT_EQ(Part(name).m_alpha, 1.0f) << name;
    }
    // The figures the item list relies on.
    UpdateScrollBar(0, 12, 5, 160.0f, &m_image);
    EXPECT_NEAR(Part("scroll_bar_redc").m_scaleY, 66.67f, 0.01f);
    EXPECT_NEAR(Part("scroll_bar_redc").m_y, -46.67f, 0.01f);
}

TEST_F(ScrollBar, HidesForAnEmptyListAndNeedsAllThreePieces) {
    UpdateScrollBar(0, 0, 5, 160.0f, &m_image);
    for (const char* name : {"scroll_bar_redc", "scroll_bar_redu", "scroll_bar_redd"}) {
        EXPECT_EQ(Part(name).m_alpha, 0.0f) << name;
        // Hiding changes alpha alone; the position stays as it was, since a count of 0 gives none.
        EXPECT_EQ(Part(name).m_y, 999.0f) << name;
    }

    // Lacks "scroll_bar_redd". The thumb is present yet must keep its starting values, so all
    // pieces have to be found before the first one is written.
    TAvsImage partial(nullptr);
    partial.ShowPicture(int32_t(vor::CalcNameHash("scroll_bar_redc")), "", Block(), 0);
    partial.ShowPicture(int32_t(vor::CalcNameHash("scroll_bar_redu")), "", Block(), 0);
    UpdateScrollBar(0, 12, 5, 160.0f, &partial);
    CgParams* thumb = nullptr;
    partial.FindPart(int32_t(vor::CalcNameHash("scroll_bar_redc")), &thumb);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->m_alpha, 0.5f);
    EXPECT_EQ(thumb->m_y, 999.0f);
    UpdateScrollBar(0, 12, 5, 160.0f, nullptr);  // no host: nothing
}

}  // namespace
