// The skill list on the sample data: categories wrapping with the pad and
// the arrows, scrolling with the scroll bar's thumb, row clicks inside and
// past the category, the help text of the focused skill, and the control
// that swaps one heroine's list for another's.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "NameHash.h"
#include "SampleData.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"
#include "TMenuHelp.h"
#include "TSkillList.h"
#include "TestSupport.h"

namespace {

// Checks the skill list through a fixture that hangs a fresh control under the root and drives it
// frame by frame. Open asks the control for a heroine, and Shown then runs frames until that
// heroine's list takes input, so the tests can press, point and click straight afterwards. The
// checks read the list's own counters beside the live parameters of its image parts, which ties
// the logic to what is laid out. The last two tests watch the control across a swap, a close and a
// set-up that is cut short.
class SkillListScreen : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        m_packages.push_back("skill_list");
        // The swap test ends by expecting a non-zero value here, so each test has to start from 0.
        VariableHandle("$req_skill_out").Set(0);
        m_control = static_cast<TSkillListControl*>(m_root->AddChild(new TSkillListControl));
    }

    // The heroine's list, shown and taking input.
    TSkillList* Open(int32_t heroine) {
        m_control->Open(heroine);
        return Shown(heroine);
    }
    TSkillList* Shown(int32_t heroine) {
        // Matching the heroine matters during a swap, when a running list may still be the
        // previous heroine's. The help id must be non-zero too, since tests read the help line
        // next. A timeout only records a failure and the list is returned as it is, possibly null,
        // so callers assert on it before use.
        EXPECT_TRUE(FramesUntil([&] {
            TSkillList* list = m_control->GetList();
            return m_control->IsReady() && list != nullptr && list->GetHeroine() == heroine &&
                   list->GetListState() == TSkillList::STATE_RUNNING && list->GetHelp() != nullptr &&
                   list->GetHelp()->GetHelpId() != 0;
        }));
        return m_control->GetList();
    }
    CgParams* Part(TSkillList* list, const char* name) {
        // Starts as null so that a part FindPart does not fill in can be told apart; ShownRows
        // skips such a row.
        CgParams* params = nullptr;
        list->GetImage()->FindPart(int32_t(vor::CalcNameHash(name)), &params);
        return params;
    }
    CgParams* Row(TSkillList* list, int32_t n) {
        char name[24];
        std::snprintf(name, sizeof(name), "combo_%d", n);
        return Part(list, name);
    }
    // The rows (1-based over all categories) shown, and where.
    std::vector<int32_t> ShownRows(TSkillList* list, std::vector<float>* ys = nullptr) {
        std::vector<int32_t> shown;
        int32_t total = 0;
        // Rows are numbered through all three categories, so the sum covers hidden categories too:
        // heroine 0 gives 10 + 4 + 6 = 20 rows, and a row wrongly left visible in another category
        // would be found.
        for (int32_t c = 0; c < 3; ++c) total += sampledata::SampleSkillCount(list->GetHeroine(), c);
        for (int32_t n = 1; n <= total; ++n) {
            const CgParams* row = Row(list, n);
            if (row != nullptr && row->m_alpha > 0.0f) {
                shown.push_back(n);
                if (ys != nullptr) ys->push_back(row->m_y);
            }
        }
        return shown;
    }
    // The list's help line text id once it has caught up.
    int32_t HelpId(TSkillList* list) {
        // The help line follows the cursor one frame later, so a frame has to run before the id is
        // read.
        Frame(0);
        return list->GetHelp()->GetHelpId();
    }

    TSkillListControl* m_control = nullptr;
};

TEST_F(SkillListScreen, CategoriesWrapBothWaysAndStartAtTheirFirstSkill) {
    TSkillList* list = Open(0);
    ASSERT_NE(list, nullptr);
    struct Case {
        uint32_t button;
        int32_t category;
        int32_t before;
        int32_t count;
    };
    // Heroine 0 lists 10, 4 and 6 skills.
    const Case cases[] = {{vor::PAD_LEFT, 2, 14, 6},
                          {vor::PAD_RIGHT, 0, 0, 10},
                          {vor::PAD_RIGHT, 1, 10, 4},
                          {vor::PAD_RIGHT, 2, 14, 6},
                          {vor::PAD_RIGHT, 0, 0, 10}};
    // The cases build on each other: each press starts from the category the case before it
    // reached, so their order matters. Left from category 0 wraps to 2, with 10 + 4 = 14 skills
    // before it.
    for (const Case& c : cases) {
        // Two steps down take the cursor off the first skill; without them the check for its
        // return to 0 would prove nothing.
        Press(vor::PAD_DOWN);
        Press(vor::PAD_DOWN);
        Press(c.button);
        EXPECT_EQ(list->GetCategory(), c.category);
        EXPECT_EQ(list->GetBefore(), c.before);
        EXPECT_EQ(list->GetCount(), c.count);
        EXPECT_EQ(list->GetCursor(), 0) << "the cursor goes back to the first skill";
        EXPECT_EQ(list->GetTop(), 0);
        EXPECT_EQ(HelpId(list), TSkillList::HELP_BASE[0] + c.before);
    }
}

TEST_F(SkillListScreen, TenSkillsScrollByOneRowPastTheSixth) {
    TSkillList* list = Open(0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 10);
    const CgParams* thumb = Part(list, "scroll_bar_redc");
    ASSERT_NE(thumb, nullptr);
    EXPECT_FLOAT_EQ(thumb->m_scaleY, 6.0f / 10.0f * 360.0f) << "the thumb is 6/10 of the track";
    // Five steps reach the sixth and last visible row, so the list must not scroll yet.
    for (int32_t i = 0; i < 5; ++i) Press(vor::PAD_DOWN);
    EXPECT_EQ(list->GetCursor(), 5);
    EXPECT_EQ(list->GetTop(), 0);
    Press(vor::PAD_DOWN);
    EXPECT_EQ(list->GetCursor(), 6);
    EXPECT_EQ(list->GetTop(), 1) << "one row scrolled";
    std::vector<float> ys;
    // The cursor and the top count from 0 but the part names from 1, so top 1 shows combo_2 to
    // combo_7.
    EXPECT_EQ(ShownRows(list, &ys), (std::vector<int32_t>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(ys, (std::vector<float>{-182.0f, -114.0f, -46.0f, 22.0f, 90.0f, 158.0f}));
    // Skill 6 with top 1 stands in slot 5, at -182 + 5 * 68 = 158.
    EXPECT_FLOAT_EQ(Part(list, "combo_cursor")->m_y, 158.0f);
    EXPECT_GT(thumb->m_y, -72.0f) << "the thumb moved down its track";
    // Up at the top wraps to the last skill and scrolls to the end.
    for (int32_t i = 0; i < 6; ++i) Press(vor::PAD_UP);
    EXPECT_EQ(list->GetCursor(), 0);
    Press(vor::PAD_UP);
    EXPECT_EQ(list->GetCursor(), 9);
    // Ten skills less the six visible rows leave 4 as the furthest top.
    EXPECT_EQ(list->GetTop(), 4);
}

TEST_F(SkillListScreen, AFourSkillCategoryShowsFourRowsAndIgnoresClicksBelowThem) {
    TSkillList* list = Open(0);
    ASSERT_NE(list, nullptr);
    Press(vor::PAD_RIGHT);
    ASSERT_EQ(list->GetCount(), 4);
    std::vector<float> ys;
    EXPECT_EQ(ShownRows(list, &ys), (std::vector<int32_t>{11, 12, 13, 14})) << "the next category's skills stay hidden";
    EXPECT_EQ(ys, (std::vector<float>{-182.0f, -114.0f, -46.0f, 22.0f}));
    // Row 3 takes the cursor; row 5 lies past the category.
    struct Case {
        int32_t row;
        int32_t cursor;
    };
    // Rows count from 0 here, each 68 units below the last. Row 2 is clicked at -46 and takes the
    // cursor; rows 4 and 5, at 90 and 158, lie below the last skill at 22 and must leave it at 2.
    // The final click on row 0 shows that clicks still work after the refused ones.
    for (const Case& c : {Case{2, 2}, Case{4, 2}, Case{5, 2}, Case{0, 0}}) {
        PointAt(218.0f, 68.0f * float(c.row) - 182.0f);
        Click(1);
        EXPECT_EQ(list->GetCursor(), c.cursor) << "row " << c.row;
    }
}

TEST_F(SkillListScreen, TheArrowsAndTheScrollButtonsTakeClicks) {
    TSkillList* list = Open(0);
    ASSERT_NE(list, nullptr);
    const CgParams* ui = Part(list, "all_ui");
    const CgParams* left = Part(list, "skill_list_key_l");
    const CgParams* base = Part(list, "scroll_bar_base");
    const CgParams* down = Part(list, "scroll_bar_a");
    const CgParams* up = Part(list, "scroll_bar_c");
    ASSERT_TRUE(ui && left && base && down && up);
    // The arrow's position is relative to all_ui, so the two are added before the scale is
    // applied; the extra 5 units move the point off the arrow's own position.
    PointAt((left->m_x + ui->m_x) * ui->m_scaleX + 5.0f, (left->m_y + ui->m_y) * ui->m_scaleY + 5.0f);
    Click(1);
    EXPECT_EQ(list->GetCategory(), 2);
    // Wraps from category 2 back to 0, whose ten skills give the scroll buttons something to
    // scroll.
    Press(vor::PAD_RIGHT);
    ASSERT_EQ(list->GetCategory(), 0);
    PointAt(down->m_x + base->m_x + 7.0f, down->m_y + base->m_y);
    // Nine clicks reach the last skill and three more must change nothing; unlike the pad, the
    // button does not wrap.
    for (int32_t i = 0; i < 12; ++i) Click(1);
    EXPECT_EQ(list->GetCursor(), 9) << "stops at the last skill";
    EXPECT_EQ(list->GetTop(), 4);
    PointAt(up->m_x + base->m_x + 7.0f, up->m_y + base->m_y);
    Click(1);
    EXPECT_EQ(list->GetCursor(), 8);
}

TEST_F(SkillListScreen, TheHelpNamesTheFocusedSkillAfterTheEarlierCategories) {
    TSkillList* list = Open(2);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 8);
    for (int32_t i = 0; i < 3; ++i) Press(vor::PAD_DOWN);
    // This heroine's help ids start at 221 and run on through her categories, so the fourth skill
    // of category 0 has 224.
    EXPECT_EQ(HelpId(list), 221 + 3);
    Press(vor::PAD_RIGHT);
    EXPECT_EQ(HelpId(list), 221 + 8) << "the first skill of category 1";
    Press(vor::PAD_DOWN);
    Press(vor::PAD_DOWN);
    EXPECT_EQ(HelpId(list), 221 + 8 + 2);
    // The cursor is at 2 within category 1, and the sample names count from 1, hence skill 3.
    EXPECT_NE(std::string(list->GetHelp()->GetText()).find("Second skill 3"), std::string::npos)
        << list->GetHelp()->GetText();
}

TEST_F(SkillListScreen, OpeningAnotherHeroineSlidesTheShownListOutFirst) {
    TSkillList* first = Open(1);
    ASSERT_NE(first, nullptr);
    m_control->Open(3);
    // Checked before another frame runs: the old list has to let go of its input within the Open
    // call itself.
    EXPECT_EQ(first->GetHelp(), nullptr) << "the closing list takes no more input";
    EXPECT_FALSE(m_control->IsReady());
    Frame(0);
    EXPECT_FALSE(m_control->IsReady()) << "until the new list is in";
    TSkillList* second = Shown(3);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The control already hands out the new list while the old one may still be in the task tree,
    // so the tree is searched until one list is left.
    EXPECT_TRUE(FramesUntil([&] {
        std::vector<TSkillList*> lists;
        menutest::FindAll<TSkillList>(m_root->GetFirstChild(), lists);
        return lists.size() == 1u;
    })) << "the old list ends with its script";
    EXPECT_EQ(m_control->GetList(), second);
    m_control->Close();
    EXPECT_TRUE(FramesUntil([&] { return !m_control->HasList(); }));
    EXPECT_FALSE(m_control->IsReady());
    // A close while a list still slides in is not lost.
    m_control->Open(0);
    // Three frames let the opening begin without waiting for the list to be ready, so the close
    // arrives in the middle of it.
    Frames(3);
    m_control->Close();
    EXPECT_TRUE(FramesUntil([&] { return !m_control->HasList(); }));
    EXPECT_NE(VariableHandle("$req_skill_out").Get(), 0);
}

// A list in its set-up ends at once when asked to close, and when its layout
// ends before it found its parts (the layout then named): later opens find no
// list left stuck in its set-up.
TEST_F(SkillListScreen, AListInItsSetUpEndsOnACloseAndWhenItsLayoutEnds) {
    // The second pass opens the same heroine again, so it also depends on the first pass having
    // left no list behind.
    for (const bool layoutEnds : {false, true}) {
        SCOPED_TRACE(layoutEnds ? "its layout ends" : "a close");
        // Made anew for each pass, so a message from one pass cannot count for the other.
        testsupport::CapturedOutput output;
        m_control->Open(2);
        Frame(0);
        TSkillList* list = m_control->GetList();
        ASSERT_NE(list, nullptr);
        // One frame must create the list yet leave it in its set-up; further on, neither ending
        // would test the early case.
        ASSERT_EQ(list->GetListState(), TSkillList::STATE_SETUP);
        if (layoutEnds)
            menutest::EndLayout(list);
        else
            m_control->Close();
        EXPECT_TRUE(FramesUntil([&] { return !m_control->HasList(); }));
        const bool named =
            output.take().find("menu layout \"skill_list_ena\" ended before its parts were found") != std::string::npos;
        // Only the layout that ends by itself is reported; an ordinary close stays silent.
        EXPECT_EQ(named, layoutEnds);
    }
    // The next list is the only one, and shows.
    TSkillList* shown = Open(1);
    ASSERT_NE(shown, nullptr);
    std::vector<TSkillList*> lists;
    menutest::FindAll<TSkillList>(m_root->GetFirstChild(), lists);
    // Counted in the task tree rather than through the control, which would not show a stray list
    // it no longer holds.
    EXPECT_EQ(lists.size(), 1u);
}

}  // namespace
