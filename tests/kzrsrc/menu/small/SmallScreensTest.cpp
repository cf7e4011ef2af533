// The small screens on the sample data: the defeat counter's digits and
// plate ("003/150", drawn), the cursor mover's glide and jump, and the
// additional-content catalogue, which stays inert.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "../ctrl/MenuTestSupport.h"
#include "NameHash.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"
#include "TCursorMove.h"
#include "TDefeatCount.h"
#include "TDlcCatalog.h"

namespace {

int32_t SmallKey(const char* name) {
    return int32_t(vor::CalcNameHash(name));
}

class SmallScreens : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        m_packages.push_back("defeat_count");
        for (const char* name : {"$pause_now", "$battlesetting_now", "$cursor_x", "$cursor_y", "$cursor_move_time"}) {
            VariableHandle(name).Set(0);
        }
    }
    void TearDown() override {
        for (const char* name : {"$cursor_x", "$cursor_y", "$cursor_move_time"}) VariableHandle(name).Set(0);
        MenuScreen::TearDown();
    }

    TDefeatCount* OpenCounter(int32_t required) {
        auto* counter = static_cast<TDefeatCount*>(m_root->AddChild(new TDefeatCount(required)));
        EXPECT_TRUE(FramesUntil([&] { return counter->IsBound(); }));
        return counter;
    }
    CgParams* Block(TAvsImage* image, const char* name) {
        CgParams* params = nullptr;
        image->FindPart(SmallKey(name), &params);
        return params;
    }
    // The shown digit slots as text: a digit, "/" for the separator cell.
    std::string Shown(TAvsImage* image) {
        std::string shown;
        for (int32_t i = 0; i < TDefeatCount::DIGIT_PARTS; ++i) {
            const CgParams* p = Block(image, ("digit_" + std::to_string(i)).c_str());
            if (p->m_alpha == 0.0f) continue;
            shown += p->m_sourceX == 400 ? '/' : char('0' + p->m_sourceX / 40);
        }
        return shown;
    }
};

TEST_F(SmallScreens, TheDefeatCountPadsTheCountToTheWidthOfTheRequiredNumber) {
    struct Case {
        int32_t m_count;
        int32_t m_required;
        const char* m_shown;
        float m_backScale;
    } cases[] = {
        {3, 150, "003/150", 0.55f}, {7, 12, "07/12", 0.40f}, {0, 5, "0/5", 0.26f},
        {1234, 9999, "1234/9999", 0.65f}, {12, 12345, "", 0.0f},  // five digits show nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_shown);
        TDefeatCount* counter = OpenCounter(c.m_required);
        TAvsImage* image = counter->GetImage();
        ASSERT_NE(image, nullptr);
        counter->SetCount(c.m_count);
        EXPECT_EQ(Shown(image), c.m_shown);
        const CgParams* back = Block(image, "digit_back");
        if (c.m_backScale > 0.0f) {
            EXPECT_EQ(back->m_alpha, 0.7f);
            EXPECT_EQ(back->m_scaleX, c.m_backScale);
            // Thirty units apart, centred on the separator.
            const int32_t n = int32_t(std::string(c.m_shown).find('/'));
            EXPECT_EQ(Block(image, "digit_0")->m_x, -30.0f * float(n));
            EXPECT_EQ(Block(image, ("digit_" + std::to_string(n)).c_str())->m_x, 0.0f);
            EXPECT_EQ(Block(image, "digit_0")->m_y, back->m_y);
        } else {
            EXPECT_EQ(back->m_alpha, 0.0f);
        }
        counter->SetState(vor::TASK_FINISHED);
        Frame(0);
    }
}

TEST_F(SmallScreens, TheDefeatCountIsDrawnAndItsBaseHidesInThePause) {
    TDefeatCount* counter = OpenCounter(150);
    counter->SetCount(3);
    TAvsImage* image = counter->GetImage();
    EXPECT_EQ(Block(image, "digit_base")->m_alpha, 1.0f);
    const std::vector<uint32_t> pixels = Screenshot();
    // The plate darkens the screen behind the digits; a digit's dark cell
    // with white strokes lies on each slot.
    const float y = Block(image, "digit_0")->m_y;
    bool white = false;
    for (int32_t dx = -15; dx <= 15 && !white; ++dx) {
        for (int32_t dy = -20; dy <= 20 && !white; ++dy) {
            white = menutest::Near(At(pixels, -90.0f + float(dx), y + float(dy)), 255, 255, 255, 40);
        }
    }
    EXPECT_TRUE(white) << "a digit's stroke on slot 0";
    VariableHandle("$pause_now").Set(1);
    counter->SetCount(4);
    EXPECT_EQ(Block(image, "digit_base")->m_alpha, 0.0f);
    EXPECT_EQ(Shown(image), "004/150");
}

TEST_F(SmallScreens, TheCursorMoverGlidesAndRestartsFromWhereThePartStands) {
    auto* holder = static_cast<TDefeatCount*>(m_root->AddChild(new TDefeatCount(5)));
    ASSERT_TRUE(FramesUntil([&] { return holder->IsBound(); }));
    TAvsImage* image = holder->GetImage();
    auto* mover = static_cast<TCursorMove*>(m_root->AddChild(new TCursorMove));
    mover->SetPart(image, "digit_base");
    CgParams* part = Block(image, "digit_base");

    // Without a move time the part jumps in the same frame.
    VariableHandle("$cursor_x").Set(100);
    VariableHandle("$cursor_y").Set(-50);
    Frame(0);
    EXPECT_EQ(part->m_x, 100.0f);
    EXPECT_EQ(part->m_y, -50.0f);

    // Over 1000 ms: half-way after thirty frames; a new target then starts
    // from where the part stands with the clock at 0.
    VariableHandle("$cursor_move_time").Set(1000);
    VariableHandle("$cursor_x").Set(400);
    VariableHandle("$cursor_y").Set(250);
    Frames(30);
    EXPECT_NEAR(part->m_x, 250.0f, 3.0f);
    EXPECT_NEAR(part->m_y, 100.0f, 3.0f);
    const float midX = part->m_x;
    VariableHandle("$cursor_x").Set(int32_t(midX) + 60);
    Frame(0);
    EXPECT_NEAR(part->m_x, float(int32_t(midX)) + 1.0f, 0.1f) << "a sixtieth of the way from where it stood";
    Frames(70);
    EXPECT_EQ(part->m_x, float(int32_t(midX) + 60));
    EXPECT_EQ(part->m_y, 250.0f);

    // A part the host lacks, or no host, leaves everything be.
    mover->SetPart(image, "no_such_part");
    VariableHandle("$cursor_x").Set(-300);
    Frame(0);
    EXPECT_EQ(part->m_x, float(int32_t(midX) + 60));
}

// The target is whatever a script wrote: a glide between the ends of int32
// runs, keeps between where the part stood and its target, and arrives.
TEST_F(SmallScreens, TheCursorMoverGlidesToTargetsAtInt32sEnds) {
    auto* holder = static_cast<TDefeatCount*>(m_root->AddChild(new TDefeatCount(5)));
    ASSERT_TRUE(FramesUntil([&] { return holder->IsBound(); }));
    TAvsImage* image = holder->GetImage();
    auto* mover = static_cast<TCursorMove*>(m_root->AddChild(new TCursorMove));
    mover->SetPart(image, "digit_base");
    CgParams* part = Block(image, "digit_base");
    const struct {
        int32_t m_x, m_y;
    } targets[] = {{100, 100}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {-40, 60}};
    VariableHandle("$cursor_move_time").Set(100);
    for (const auto& t : targets) {
        SCOPED_TRACE(t.m_x);
        VariableHandle("$cursor_x").Set(t.m_x);
        VariableHandle("$cursor_y").Set(t.m_y);
        const float fromX = part->m_x;
        const float fromY = part->m_y;
        for (int32_t frame = 0; frame < 10; ++frame) {
            Frame(0);
            EXPECT_GE(part->m_x, std::min(fromX, float(t.m_x))) << frame;
            EXPECT_LE(part->m_x, std::max(fromX, float(t.m_x))) << frame;
            EXPECT_GE(part->m_y, std::min(fromY, float(t.m_y))) << frame;
            EXPECT_LE(part->m_y, std::max(fromY, float(t.m_y))) << frame;
        }
        EXPECT_EQ(part->m_x, float(t.m_x));
        EXPECT_EQ(part->m_y, float(t.m_y));
    }
}

TEST_F(SmallScreens, TheCatalogueStaysInertOnThisPlatform) {
    auto* catalog = static_cast<TDlcCatalog*>(m_root->AddChild(new TDlcCatalog(22)));
    Frames(30);
    EXPECT_EQ(TDlcCatalog::QueryStore(), 0);
    EXPECT_EQ(catalog->GetState(), vor::TASK_RUNNING);
    EXPECT_TRUE(m_root->m_events.empty()) << "nothing is posted";
}

}  // namespace
