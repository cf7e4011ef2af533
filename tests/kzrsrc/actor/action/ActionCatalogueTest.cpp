// The action catalogue built from compiled action data: records, end terms
// and combos found by name hash, the combo graph's links and order keys, the
// label registry, kind flags, every line type made by its creator and joined
// to its hook lists, and the text form's compiler.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "AcnLine.h"
#include "AcnManager.h"
#include "ActBinWriter.h"
#include "ActionDataCompiler.h"
#include "InputCommand.h"
#include "TAcrAction.h"

namespace {

// Compiles a text and loads the result into a catalogue in one go. m_bytes is declared before
// m_catalogue, so it is destroyed after it and outlives whatever pointers into the data the
// catalogue keeps; keep the members in this order.
struct CatalogueFromText {
    explicit CatalogueFromText(const std::string& text) {
        std::string error;
        // A constructor cannot use the fatal ASSERT macros, so a compile error is reported here
        // and the load still runs. Tests check m_ok themselves before they touch the catalogue.
        EXPECT_TRUE(CompileActionData(text, &m_bytes, &error)) << error;
        m_ok = m_catalogue.Load(m_bytes.data(), static_cast<int32_t>(m_bytes.size()));
    }
    std::vector<uint8_t> m_bytes;
    CAcnManager m_catalogue;
    bool m_ok = false;
};

// The numbers of the hook lists that hold the line, in ascending order, so expected values must be
// written in ascending order too. A line joined twice to one list gives that number twice and
// fails the comparison.
std::vector<int32_t> ListsOf(const AcnActionRecord* record, const CAcnLine* line) {
    std::vector<int32_t> lists;
    // Starts at 1 because list 0 is no part of the expected values; the tests look at ACN_LIST_ALL
    // separately.
    for (int32_t list = 1; list < ACN_HOOK_LISTS; ++list)
        for (const CAcnLine* l : record->m_lists[list])
            if (l == line) lists.push_back(list);
    return lists;
}

// Runs hits and misses through the three lookups (by hash, by name and by end-term row), then
// checks the sample's combo graph and its Param data. Actions and end terms are separate name
// spaces: "hold_square" is found as an end term and not as an action.
TEST(ActionCatalogue, ActionsEndTermsAndCombosAreFoundByNameHash) {
    CatalogueFromText data(SampleActionDataSource("heroine"));
    ASSERT_TRUE(data.m_ok);
    const CAcnManager& c = data.m_catalogue;
    // "attack4" is a plausible name that the sample lacks; "-" and the empty name must find
    // neither an action nor an end term.
    struct {
        const char* m_name;
        bool m_action;
        bool m_endTerm;
    } cases[] = {
        {"idle", true, false},     {"attack1", true, false}, {"attack3", true, false}, {"charge", true, false},
        {"hold_square", false, true}, {"attack4", false, false}, {"-", false, false},   {"", false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.m_name);
        AcnActionRecord* record = nullptr;
        EXPECT_EQ(c.FindAction(vor::CalcNameHash(k.m_name), &record), k.m_action);
        EXPECT_EQ(c.FindRecordByName(k.m_name) != nullptr, k.m_action);
        if (k.m_action) {
            EXPECT_EQ(record->m_name, vor::CalcNameHash(k.m_name));
            EXPECT_EQ(c.FindRecordByName(k.m_name), record->m_raw);
            // The raw record begins with its name as text. The comparison stops at the terminating
            // zero or after 32 bytes, whichever comes first.
            EXPECT_EQ(std::strncmp(reinterpret_cast<const char*>(record->m_raw), k.m_name, 32), 0);
        }
        // FindEndTerm takes a row rather than a name, so a tiny file with one record and one row
        // is written to hold the name in cell 0.
        ActBinRow row;
        row.m_cells.push_back({0, k.m_name});
        const std::vector<uint8_t> bytes = WriteActBin({ActBinChunk{"Action", {{"r", 0, {row}}}, {}, {}}});
        // The row begins 88 bytes into the file (36 + 8 + 40 + 4). A change to what the writer
        // puts before the first row must be followed here, or the lookup reads the wrong bytes.
        const uint8_t* rowBytes = bytes.data() + 36 + 8 + 40 + 4;  // chunk, table, record header, offset
        EXPECT_EQ(c.FindEndTerm(rowBytes) != nullptr, k.m_endTerm);
    }
    EXPECT_EQ(c.GetActionCount(), 10);
    EXPECT_EQ(c.GetEndTermCount(), 1);
    // The combo: group 0 with a branch of three steps on square and a jump on cross.
    ASSERT_EQ(c.GetComboGroupCount(), 1);
    // The counts are fatal checks because the steps below are dereferenced by fixed indices.
    ASSERT_EQ(c.GetComboBranchCount(0), 2);
    AcnActionRecord* attack2 = nullptr;
    ASSERT_TRUE(c.FindAction(vor::CalcNameHash("attack2"), &attack2));
    // Steps hold pointers to the catalogue's own records and to the shared input commands, so
    // identity is compared and not just equal contents.
    EXPECT_EQ(c.GetComboStep(0, 0, 1)->m_action, attack2);
    EXPECT_EQ(c.GetComboStep(0, 0, 1)->m_input, FindInputCommand(0x5EF2D4C8u));
    EXPECT_EQ(c.GetComboStep(0, 1, 0)->m_input, FindInputCommand(0x73E73F2Bu));
    // Branch 0 has steps 0 to 2, so step 3 is the first one past its end. An index out of range
    // gives null for the step, the group and a negative branch alike.
    EXPECT_EQ(c.GetComboStep(0, 0, 3), nullptr);
    EXPECT_EQ(c.GetComboStep(1, 0, 0), nullptr);
    EXPECT_EQ(c.GetComboStep(0, -1, 0), nullptr);
    // Branch starts are the first steps of the branches, numbered from 0: start 1 is step 0 of
    // branch 1, and start 2 is past the end and gives false.
    EXPECT_EQ(c.GetBranchStartCount(), 2);
    AcnComboStep* start = nullptr;
    ASSERT_TRUE(c.GetBranchStart(1, &start));
    EXPECT_EQ(start, c.GetComboStep(0, 1, 0));
    EXPECT_FALSE(c.GetBranchStart(2, &start));
    // Param row 0 and the kind.
    EXPECT_EQ(c.GetBodyRadius(), 40.0f);
    EXPECT_EQ(c.GetBodyHeight(), 170.0f);
    EXPECT_EQ(c.GetHitGroup(), 1);
    EXPECT_EQ(c.GetKindId(), 1);
    ASSERT_NE(c.GetKindFlags(), nullptr);
    EXPECT_EQ(*c.GetKindFlags(), 0x40002u);
}

// A step's link label decides which steps may follow it: ALL takes the next step of each branch of
// the group that has one, a number takes that branch counted from 1, and END and LOOP give no
// links here. The target is the step at the current index plus one, or a later one if that has no
// action.
TEST(ActionCatalogue, ComboLinksFollowTheirLinkLabels) {
    // Group 0: branch 0 of 2 steps (ALL, ALL), branch 1 of 3 steps.
    // Group 1: one branch whose step 0 says "2" (no second branch), and a step
    // followed by two steps without actions.
    CatalogueFromText data(
        "chunk Action\nrecord a\nrow anime a\nrecord b\nrow anime b\n"
        "chunk Combo\n"
        "group\nbranch\nstep - ALL a\nstep - ALL b\nbranch\nstep - 1 a\nstep - END b\nstep - LOOP a\n"
        "group\nbranch\nstep - 2 a\nstep - 1 a\nstep - END nothing\nstep - END nothing\nstep - END b\n");
    ASSERT_TRUE(data.m_ok);
    const CAcnManager& c = data.m_catalogue;
    // Collects the targets by walking the linked list from m_links, so the order of the links is
    // checked as well. The step asked for must exist, as it is dereferenced at once.
    auto links = [&](int32_t g, int32_t b, int32_t s) {
        std::vector<const AcnComboStep*> out;
        for (const AcnComboLink* l = c.GetComboStep(g, b, s)->m_links; l != nullptr; l = l->m_next) out.push_back(l->m_step);
        return out;
    };
    using Steps = std::vector<const AcnComboStep*>;
    EXPECT_EQ(links(0, 0, 0), (Steps{c.GetComboStep(0, 0, 1), c.GetComboStep(0, 1, 1)}));
    EXPECT_EQ(links(0, 0, 1), (Steps{c.GetComboStep(0, 1, 2)})) << "only the branch with a third step";
    EXPECT_EQ(links(0, 1, 0), (Steps{c.GetComboStep(0, 0, 1)})) << "\"1\" is branch 0";
    EXPECT_TRUE(links(0, 1, 1).empty());
    EXPECT_TRUE(links(0, 1, 2).empty());
    EXPECT_TRUE(links(1, 0, 0).empty()) << "\"2\" names a branch the group lacks";
    // Step 1 looks for step 2 of branch 0, but steps 2 and 3 name "nothing", which is no record,
    // and so have a null action. The link goes on to step 4.
    EXPECT_EQ(links(1, 0, 1), (Steps{c.GetComboStep(1, 0, 4)})) << "past the steps without actions";
    EXPECT_EQ(c.GetComboStep(1, 0, 2)->m_action, nullptr);
    // Order keys: group / groups x 0.1 + branch / branches x 1e-7 + step / steps x 1e-4.
    EXPECT_DOUBLE_EQ(c.GetComboStep(0, 1, 2)->m_orderKey, 0.0 + 0.5 * 1e-7 + 2.0 / 3.0 * 1e-4);
    // Group 1 of 2 adds 0.5 x 0.1 = 0.05, the first branch adds 0 and step 1 of 5 adds 0.2 x 1e-4.
    // Steps without an action still count among the five.
    EXPECT_DOUBLE_EQ(c.GetComboStep(1, 0, 1)->m_orderKey, 0.05 + 0.0 + 0.2 * 1e-4);
    EXPECT_EQ(c.GetComboStep(1, 0, 1)->m_group, 1);
    EXPECT_EQ(c.GetComboStep(1, 0, 1)->m_step, 1);
    EXPECT_TRUE(c.GetComboStep(1, 0, 1)->IsInputFree()) << "\"-\" is the input-free command";
}

// The groups have branches of different lengths, 1 and 4 steps, so the key must use the length of
// the step's own branch: 1/4 x 1e-4 = 0.000025 on top of 0.05 for the group.
TEST(ActionCatalogue, TheOrderKeyOfGroupOneOfTwo) {
    CatalogueFromText data(
        "chunk Action\nrecord a\nrow anime a\nchunk Combo\ngroup\nbranch\nstep - END a\n"
        "group\nbranch\nstep - END a\nstep - END a\nstep - END a\nstep - END a\n");
    ASSERT_TRUE(data.m_ok);
    EXPECT_DOUBLE_EQ(data.m_catalogue.GetComboStep(1, 0, 1)->m_orderKey, 0.05 + 0 + 0.000025);
}

// A label's bit follows from the order of registration: the n-th new label, counted from 0, gets
// bit n modulo 32. A repeated label returns its old bit, and the empty name returns 0 and is not
// counted.
TEST(ActionCatalogue, LabelsGetOneBitEachAndWrapAfterThirtyTwo) {
    CAcnManager c;
    // Empty data is a valid load and leaves a catalogue that holds just its own first label, so
    // the bits below start from a known state.
    ASSERT_TRUE(c.Load(nullptr, 0));
    EXPECT_EQ(c.RegisterLabel(ACN_LABEL_FIRST), 1u) << "registered first by the catalogue";
    EXPECT_EQ(c.RegisterLabel(ACN_NO_NAME), 0u);
    const uint64_t a = c.RegisterLabel(vor::CalcNameHash("combo"));
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(c.RegisterLabel(vor::CalcNameHash("combo")), a);
    // With the first label and "combo" holding bits 0 and 1, these thirty new names fill bits 2 to
    // 31.
    for (int32_t i = 2; i < 32; ++i) {
        EXPECT_EQ(c.RegisterLabel(vor::CalcNameHash(std::to_string(i).c_str())), uint64_t{1} << i);
    }
    // The 33rd label starts again at bit 0 and shares it with the first label, so a mask alone
    // cannot tell the two apart. The count still goes on to 33.
    EXPECT_EQ(c.RegisterLabel(vor::CalcNameHash("thirty-third")), 1u);
    EXPECT_EQ(c.GetLabelCount(), 33);
}

// The kind id is cell 3 of Param row 0 and selects a flag word. The cases sit on both ends of the
// range: 0 and 115 have a word, -1 and 116 have none. A word of 0 is different from having no
// word.
TEST(ActionCatalogue, KindFlagsReactionKindsAndBulletClasses) {
    struct {
        int32_t m_kind;
        bool m_has;
        uint32_t m_word;
    } kinds[] = {{0, true, 0}, {5, true, 1}, {17, true, 0x26804510}, {36, true, 0}, {90, true, 0x80820},
                 {115, true, 0}, {116, false, 0}, {-1, false, 0}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.m_kind);
        const std::string text = "chunk Param\nrecord Param\nrow 0 40 170 1 " + std::to_string(k.m_kind) + "\n";
        CatalogueFromText data(text);
        ASSERT_TRUE(data.m_ok);
        const uint32_t* word = data.m_catalogue.GetKindFlags();
        ASSERT_EQ(word != nullptr, k.m_has);
        if (word != nullptr) {
            EXPECT_EQ(*word, k.m_word);
        }
        // Passes the null word too, which must read as no flag set. Of the kinds listed, kind 90
        // alone has the bit: 0x80820 contains 0x800.
        EXPECT_EQ(CheckKindFlag(word, 0x800), k.m_has && (k.m_word & 0x800) != 0);
    }
    // Some reaction kinds are folded into others, 7 into 1 and 27 into 8, while 30 and 45 come
    // back unchanged.
    EXPECT_EQ(AcnMapReactionKind(7), 1);
    EXPECT_EQ(AcnMapReactionKind(27), 8);
    EXPECT_EQ(AcnMapReactionKind(30), 30);
    EXPECT_EQ(AcnMapReactionKind(45), 45);
    EXPECT_TRUE(IsBulletKindClassA(99));
    EXPECT_FALSE(IsBulletKindClassA(100));
    EXPECT_TRUE(IsBulletKindClassG(145));
    EXPECT_TRUE(IsBulletKindClassF(147));
    EXPECT_FALSE(IsBulletKindClassB(17));
}

// What one row type must produce: the class name its line reports and the hook lists it joins, in
// the ascending order that ListsOf returns.
struct LineTypeCase {
    int32_t m_type;
    const char* m_class;  // null: no line
    std::vector<int32_t> m_lists;
};

// Compiles a record with a single row for one type after another and compares the line made with
// the table. Types absent from the table must make no line, so a newly supported type needs an
// entry here.
TEST(ActionLines, EveryLineTypeIsCreatedAndHooked) {
    const std::vector<LineTypeCase> cases = {
        {0, "CAcnLineAnime", {3, 4, 5}},        {1, "CAcnLineAttack", {1, 4, 5}},
        {3, "CAcnLineInvincible", {3, 4, 5}},   {4, "CAcnLinePush", {4, 5}},
        {5, nullptr, {}},                       {6, "CAcnLine", {4}},
        {7, "CAcnLine", {4, 5}},                {8, "CAcnLineTrace", {3, 5}},
        {9, "CAcnLineCorrection", {4, 5}},      {10, "CAcnLineEffectBase", {4, 5}},
        {15, "CAcnLineTermEnd", {4}},           {19, "CAcnLineNext", {2, 7}},
        {20, "CAcnLineCancel", {6}},            {21, "CAcnLineMove", {3, 4}},
        {29, "CAcnLineStateChange", {3, 4, 5}}, {35, "CAcnLineAttack", {1, 3, 4, 5}},
        {38, "CAcnLineBlood", {4, 5}},          {39, "CAcnLineMoveAuto", {3, 4}},
        {41, "CAcnLine", {4}},                  {44, "CAcnLineBulletNext", {4}},
        {47, "CAcnLineModel", {4, 5}},          {48, "CAcnLine", {4}},
        {50, "CAcnLine", {3, 4, 5}},            {51, "CAcnLineLoss", {4, 5}},
        {52, "CAcnLineProgramEffect", {4}},     {53, "CAcnLineActionLink", {3}},
        {54, "CAcnLineBarrier", {4}},           {55, "CAcnLineGravityScale", {4, 5}},
        {56, "CAcnLineNeglectInput", {4, 5}},   {75, "CAcnLine", {4}},
        {84, "CAcnLine", {4}},                  {88, "CAcnLine", {3}},
        {91, "CAcnLine", {3, 5}},               {92, "CAcnLineEffectBase", {4, 5}},
        {93, "CAcnLineEffectBase", {4, 5}},     {94, "CAcnLine", {4}},
        {95, "CAcnLine", {4}},                  {96, "CAcnLine", {4}},
        {97, "CAcnLine", {4}},                  {98, "CAcnLine", {4}},
        {99, "CAcnLine", {3, 4}},               {100, "CAcnLine", {4}},
        {104, "CAcnLine", {4}},
    };
    // Indexed by row type. Type 5 is in the table with a null class and so stays false, like the
    // types that are not listed.
    std::vector<bool> makes(106, false);
    for (const LineTypeCase& k : cases) makes[static_cast<size_t>(k.m_type)] = k.m_class != nullptr;
    // Every other id below 106 (13 and 14 dispatch on their cell 0) and the ids beyond make nothing.
    for (int32_t type = 0; type < 110; ++type) {
        SCOPED_TRACE(type);
        // The class made for these two depends on cell 0, so one table entry could not describe
        // them.
        if (type == 13 || type == 14) continue;
        // The end-term row names the end term "0" of the data.
        const std::string terms = type == 15 ? "chunk ActionEndTerm\nrecord 0\nrow 5 0 0\n" : "";
        const std::string text = terms + "chunk Action\nrecord one\nrow " + std::to_string(type) + " 0 1 2 3 4\n";
        CatalogueFromText data(text);
        ASSERT_TRUE(data.m_ok);
        AcnActionRecord* record = data.m_catalogue.GetAction(0);
        // The range test comes first because the table of flags ends at 105 while the loop runs on
        // to 109.
        const bool expected = type < 106 && makes[static_cast<size_t>(type)];
        ASSERT_EQ(record->m_lists[ACN_LIST_ALL].size(), expected ? 1u : 0u);
        if (!expected) continue;
        const CAcnLine* line = record->m_lists[ACN_LIST_ALL][0];
        for (const LineTypeCase& k : cases) {
            if (k.m_type != type) continue;
            EXPECT_STREQ(line->GetClassName(), k.m_class);
            EXPECT_EQ(ListsOf(record, line), k.m_lists);
        }
        // The line refers to the row inside the raw record itself, so the pointers must be equal.
        EXPECT_EQ(line->GetRow(), AcnGetRecordRow(record->m_raw, 0));
        EXPECT_GE(line->GetSize(), sizeof(CAcnLine));
    }
}

// Checks the condition lines by term id and the end conditions by end id. A new term id needs an
// entry in both tables below: the first gives its lists and the second its class name.
TEST(ActionLines, EveryConditionAndEndConditionIsCreatedAndHooked) {
    // 6 start test, 8 run test, both for the mode condition.
    const int32_t kStart = 6, kRun = 8;
    const std::vector<std::pair<int32_t, std::vector<int32_t>>> terms = {
        {2, {kRun}},    {3, {kRun}},    {4, {kRun}},    {5, {kStart}},  {6, {kStart}},  {7, {kStart}},
        {8, {kStart}},  {9, {kRun}},    {10, {kStart}}, {11, {kStart}}, {12, {kStart}}, {13, {kRun}},
        {14, {kStart}}, {15, {kStart, kRun}}, {16, {kStart}}, {17, {kStart}}, {18, {kRun}},  {19, {kRun}},
        {21, {kRun}},   {22, {kRun}},   {23, {kStart}}, {24, {kStart}}, {25, {kStart}}, {26, {kStart}},
        {27, {kStart}}, {37, {kStart}}, {38, {kStart}}, {40, {kStart}}, {41, {kRun}},   {42, {kStart}},
        {43, {kRun}},   {44, {kRun}},   {45, {kRun}},   {46, {kStart}}, {47, {kStart}}, {49, {kRun}},
        {50, {kStart}}, {51, {kStart}},
    };
    // Each reports its own class name but two, which keep the base's.
    const std::map<int32_t, const char*> names = {
        {2, "CTermPassFrame"},     {3, "CTermHitAttack"},     {4, "CTermInputCoolOK"},    {5, "CTermGEqualImpurity"},
        {6, "CTermMoveLess"},      {7, "CTermGEqualMove"},    {8, "CTermBerserk"},        {9, "CTermGround"},
        {10, "CTermWall"},         {11, "CTermWallJump"},     {12, "CTermSecondJump"},    {13, "CTermHoldSub"},
        {14, "CTermReleaseSub"},   {15, "CTermMode"},         {16, "CTermDamKey"},        {17, "CTermDamAcn"},
        {18, "CTermWpnDisp"},      {19, "CAcnLineTerm"},      {21, "CTermWpnType"},       {22, "CTermLottery"},
        {23, "CTermPartsExist"},   {24, "CTermPartsLoss"},    {25, "CTermDamSlash"},      {26, "CTermDam28Key"},
        {27, "CTermSquash"},       {37, "CTermRecoveryBoom"}, {38, "CTermPullAngle"},     {40, "CTermTargetThrow"},
        {41, "CTermWpnLvFinal"},   {42, "CTermStartDead"},    {43, "CTermStartBoom"},     {44, "CTermContinueHitAttack"},
        {45, "CTermWpnLvFailed"},  {46, "CTermEcstasy"},      {47, "CTermDD"},            {49, "CAcnLineTerm"},
        {50, "CTermBox"},          {51, "CTermUnderground"},
    };
    // Runs from -1 to 52, one beyond the known ids at the top, so that gaps such as 0, 1, 20, 28
    // to 36, 39 and 48 are shown to make no line.
    for (int32_t id = -1; id <= 52; ++id) {
        SCOPED_TRACE(id);
        CatalogueFromText data("chunk Action\nrecord one\nterm " + std::to_string(id) + " 1\n");
        ASSERT_TRUE(data.m_ok);
        AcnActionRecord* record = data.m_catalogue.GetAction(0);
        // Stays null for an id without an entry, which is the case where no line may be made.
        const std::vector<int32_t>* lists = nullptr;
        for (const auto& t : terms)
            if (t.first == id) lists = &t.second;
        ASSERT_EQ(record->m_lists[ACN_LIST_ALL].size(), lists != nullptr ? 1u : 0u);
        if (lists == nullptr) continue;
        EXPECT_STREQ(record->m_lists[ACN_LIST_ALL][0]->GetClassName(), names.at(id));
        // The class name does not show what a line derives from, so the cast checks that it is a
        // condition line.
        EXPECT_NE(dynamic_cast<const CAcnLineTerm*>(record->m_lists[ACN_LIST_ALL][0]), nullptr);
        EXPECT_EQ(ListsOf(record, record->m_lists[ACN_LIST_ALL][0]), *lists);
    }
    // Of the end ids 0 to 10, id 4 is the one that makes a line, and it joins list 4.
    for (int32_t id = 0; id < 11; ++id) {
        SCOPED_TRACE(id);
        CatalogueFromText data("chunk Action\nrecord one\nend " + std::to_string(id) + " #5FFD58E8\n");
        ASSERT_TRUE(data.m_ok);
        AcnActionRecord* record = data.m_catalogue.GetAction(0);
        ASSERT_EQ(record->m_lists[ACN_LIST_ALL].size(), id == 4 ? 1u : 0u);
        if (id != 4) continue;
        EXPECT_STREQ(record->m_lists[ACN_LIST_ALL][0]->GetClassName(), "CTermEndRelKey");
        EXPECT_NE(dynamic_cast<const CAcnLineEnd*>(record->m_lists[ACN_LIST_ALL][0]), nullptr);
        EXPECT_EQ(ListsOf(record, record->m_lists[ACN_LIST_ALL][0]), (std::vector<int32_t>{4}));
    }
}

// Rows do not just make lines, they also write fields of their record, and several rows of one
// type combine: a later value replaces an earlier one or masks are joined with OR. Label bits
// depend on the order of the records in this text, so moving them changes the expected masks.
TEST(ActionLines, RowsWriteTheirRecordFields) {
    CatalogueFromText data(
        "chunk Action\n"
        "record blend\nrow blend 6 9\n"
        "record next\nrow next 12 -1 5 #66DB31C3\nrow next 20 3 8 #3F9E60B0\nrow next 0 0 4 -\n"
        "record cancel\nrow cancel - - - -\nrow cancel combo - #5E7165D6 -\n"
        "record states\nrow statechange 0 1\nrow statechange 0 84\nrow statechange 0 4\nrow statechange 0 61\n"
        "row statechange 0 148\nrow statechange 0 150\nrow statechange 0 6\nrow statechange 0 292\n"
        "record even\nrow statechange 0 11\nrow statechange 0 70\nrow statechange 0 400\n"
        "record weapon\nterm WpnType 2\n"
        "record weapon2\nterm WpnType -1\n"
        "record bullets\nrow bullet 5 3\n"
        "record plain\nrow anime a\n");
    ASSERT_TRUE(data.m_ok);
    // Returns the record of that name. The lambda returns a value, so it cannot use the fatal
    // ASSERT macros.
    auto get = [&](const char* name) {
        AcnActionRecord* r = nullptr;
        EXPECT_TRUE(data.m_catalogue.FindAction(vor::CalcNameHash(name), &r));
        return r;
    };
    // A blend row leaves its two numbers in the record and makes no line.
    EXPECT_TRUE(get("blend")->m_lists[ACN_LIST_ALL].empty());
    EXPECT_EQ(get("blend")->m_blendIn, 6.0f);
    EXPECT_EQ(get("blend")->m_blendOut, 9.0f);

    const AcnActionRecord* next = get("next");
    // The windows start at -1, 3 and 0, so the last two rows join the input list, while all three
    // join the link list.
    EXPECT_EQ(next->m_lists[ACN_LIST_INPUT].size(), 2u) << "a window with a negative start is no input window";
    EXPECT_EQ(next->m_lists[ACN_LIST_LINK].size(), 3u);
    EXPECT_EQ(next->m_chainFrame, 20.0f) << "the later chain label wins";
    EXPECT_EQ(next->m_coolFrame, 20.0f);
    EXPECT_EQ(next->m_flagsB, ACN_B_LINK_LABEL | ACN_B_COOL_FRAME);
    EXPECT_FLOAT_EQ(next->GetLinkFrame(), 19.9f);
    EXPECT_EQ(next->GetChainOrEndFrame(), 20.0f);
    // Bit 0 belongs to the catalogue's first label, so the two new labels of this record get bits
    // 1 and 2.
    EXPECT_EQ(next->m_nextMask, 2u | 4u) << "two labels; \"-\" adds no bit";

    // The masks of both cancel rows are joined. "combo" is new after the two labels of the record
    // before, so it gets bit 3 and the result is 1 | 8 = 9.
    EXPECT_EQ(get("cancel")->m_cancelMask, 1u | (uint64_t{1} << 3));
    const AcnActionRecord* states = get("states");
    EXPECT_EQ(states->m_controlPhase, 1);
    EXPECT_EQ(states->m_stateClass, 1);
    EXPECT_EQ(states->m_flagsA, ACN_A_KEEPS_MODE | ACN_A_BIT6 | ACN_A_BIT7);
    EXPECT_EQ(get("even")->m_controlPhase, 0);
    EXPECT_EQ(get("even")->m_stateClass, 0);
    // The third row asks for state 400 and the line reports 310, so the state id is not simply the
    // cell's value.
    EXPECT_EQ(static_cast<const CAcnLineStateChange*>(get("even")->m_lists[ACN_LIST_ALL][2])->GetStateId(), 310);
    EXPECT_EQ(get("weapon")->m_reserve, 2);
    // A weapon type of -1 leaves the same 3 that the record "plain" has without any such term.
    EXPECT_EQ(get("weapon2")->m_reserve, 3);
    EXPECT_TRUE(get("bullets")->HasFlagA(ACN_A_FIRES_BULLETS));
    EXPECT_TRUE(get("bullets")->IsAttacking());
    const AcnActionRecord* plain = get("plain");
    EXPECT_EQ(plain->m_flagsA, ACN_A_BIT0 | ACN_A_ENDS_WITH_MOTION | ACN_A_USES_BLEND | ACN_A_HAS_MOTION);
    EXPECT_EQ(plain->m_anime, plain->m_lists[ACN_LIST_ALL][0]);
    EXPECT_EQ(plain->m_endFrame, -1.0f);
    EXPECT_EQ(plain->m_reserve, 3);
}

// A running action hands over to a candidate when one of its next lines carries a label of the
// candidate's cancel rows and the frame has reached that line's link frame. The "-" row has link
// frame 0 but no label, and so lets nobody in.
TEST(ActionLines, NextLinesLetLabelledActionsTakeOverFromTheirLinkFrame) {
    CatalogueFromText data(
        "chunk Action\n"
        "record running\nrow next 12 0 20 combo\nrow next -1 -1 -1 finish\nrow next 0 0 5 -\n"
        "record combo\nrow cancel combo - - -\n"
        "record finish\nrow cancel finish - - -\n"
        "record other\nrow cancel other - - -\n");
    ASSERT_TRUE(data.m_ok);
    AcnActionRecord* running = nullptr;
    ASSERT_TRUE(data.m_catalogue.FindAction(vor::CalcNameHash("running"), &running));
    // Set by hand to give the "finish" row something to resolve to: its link frame of -1 then
    // means frame 40.
    running->SetEndFrame(40.0f);
    auto links = [&](const char* candidate, float frame) {
        // The context is cleared before use, so the candidate action is all that the lines are
        // given to judge by.
        AcnRunContext context;
        context.Clear();
        EXPECT_TRUE(data.m_catalogue.FindAction(vor::CalcNameHash(candidate), &context.m_action));
        bool any = false;
        // One agreeing line is enough; the others cannot veto it.
        for (const CAcnLine* line : running->m_lists[ACN_LIST_LINK]) any |= line->CanLink(&context, frame, running->m_endFrame);
        return any;
    };
    EXPECT_FALSE(links("combo", 11.5f));
    EXPECT_TRUE(links("combo", 12.0f));
    EXPECT_FALSE(links("finish", 39.0f)) << "a negative link frame means the end frame";
    EXPECT_TRUE(links("finish", 40.0f));
    EXPECT_FALSE(links("other", 100.0f)) << "no next line carries its label";
    float start = 0.0f, end = 0.0f;
    // The "finish" row has a window start of -1 and is left out, so the first entry is the "combo"
    // row with its window from 0 to 20.
    ASSERT_EQ(running->m_lists[ACN_LIST_INPUT].size(), 2u);
    EXPECT_TRUE(running->m_lists[ACN_LIST_INPUT][0]->GetInputWindow(&start, &end));
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(end, 20.0f);
    // Starts from -5, a value no window here has, so that an untouched output can be told from a
    // written 0.
    float attackStart = -5.0f, attackEnd = -5.0f;
    running->m_lists[ACN_LIST_INPUT][0]->GetAttackWindow(&attackStart, &attackEnd);
    EXPECT_EQ(attackStart, -5.0f) << "not an attack line: nothing written";
}

// Builds a text for a given hash, so data known just by its hashes can still carry names. The two
// extreme hashes 0 and 0xFFFFFFFF must work as well.
TEST(ActionDataCompiler, HashedNamesAreReadableTextsOfThatHash) {
    for (uint32_t hash : {0x5EF2D4C8u, 0x18197078u, 0x00000000u, 0xFFFFFFFFu, 0x66DB31C3u, 0x0025B926u}) {
        const std::string text = ActionNameForHash(hash);
        ASSERT_FALSE(text.empty()) << std::hex << hash;
        EXPECT_LE(text.size(), 12u);
        EXPECT_EQ(vor::CalcNameHash(text.c_str()), hash);
        for (char ch : text) {
            // The range leaves out blanks and control characters, so the name stays a single word.
            EXPECT_TRUE(ch >= 0x21 && ch < 0x7F) << text;
        }
    }
}

TEST(ActionDataCompiler, MistakesAreReportedWithTheirLine) {
    struct {
        const char* m_text;
        const char* m_error;
    } cases[] = {
        {"record a\n", "line 1: 'record' before the first chunk"},
        {"chunk Action\n\nrow 0 1\n", "line 3: row outside a record"},
        {"chunk Action\nrecord a\nrow walk 1\n", "line 3: unknown row type walk"},
        {"chunk Action\nrecord a\nterm Nothing 1\n", "line 3: unknown term id Nothing"},
        {"chunk Combo\nstep - - a\n", "line 2: step outside a branch"},
        {"chunk Action\nrecord a\nrow 0 \"open\n", "line 3: unterminated quote"},
        {"chunk Action\nrecord a\nrow 0 x|y\n", "line 3: bad value x"},
        {"chunk Action\nrecord a\nrow 0 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", "line 3: text longer than 31 characters: "
                                                                           "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {"chunk EnParam\nint 1\nat 2\n", "line 3: offset behind the data"},
        {"chunk Action\nfly\n", "line 2: unknown statement fly"},
    };
    for (const auto& k : cases) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(CompileActionData(k.m_text, &out, &error));
        EXPECT_EQ(error, k.m_error);
    }
}

// A float cell is a time, rate, scale, offset or gauge amount: one that
// holds NaN or an infinity reads as 0; every finite value as written.
TEST(ActionDataCompiler, AFloatCellThatIsNotFiniteReadsAsZero) {
    // Hex cells are stored as raw bits, which allows values that a decimal number could not give:
    // a NaN, both infinities, the largest finite float and the smallest denormal.
    CatalogueFromText data("chunk Action\nrecord a\nrow 7 0x7FC00000 0x7F800000 0xFF800000 -2.5 0x7F7FFFFF 0x00000001\n");
    ASSERT_TRUE(data.m_ok);
    const uint8_t* row = AcnGetRecordRow(data.m_catalogue.GetAction(0)->m_raw, 0);
    EXPECT_EQ(AcnCellFloat(row, 0), 0.0f) << "NaN";
    EXPECT_EQ(AcnCellFloat(row, 1), 0.0f) << "infinity";
    EXPECT_EQ(AcnCellFloat(row, 2), 0.0f) << "-infinity";
    EXPECT_EQ(AcnCellFloat(row, 3), -2.5f);
    // This pattern is one below infinity's and must survive, as must the smallest denormal in the
    // next cell, which may not be flushed to 0.
    EXPECT_EQ(AcnCellFloat(row, 4), std::numeric_limits<float>::max());
    EXPECT_EQ(AcnCellFloat(row, 5), std::numeric_limits<float>::denorm_min());
    // Reads the same row through a line object, which must filter the infinity in cell 1 just as
    // the free function does.
    const CAcnLineData line(nullptr, row);
    EXPECT_EQ(line.GetFloat(1), 0.0f);
}

// A cell has a value and a text, written as value|text. A bare number sets the value and a bare
// word the text, with "-" for no name. A # directly before hex digits is a name given by its hash,
// while the one after "record a" starts a comment.
TEST(ActionDataCompiler, CellsCarryTheirValueAndText) {
    CatalogueFromText data(
        "chunk Action\nrecord a   # a comment\nrow 7 42 1.5 name - 3|three 2.5|#5EF2D4C8 \"two words\"\n"
        "chunk EnParam\nint 3\nfloat 0.25\nat 76\nint 9\n");
    ASSERT_TRUE(data.m_ok);
    const uint8_t* row = AcnGetRecordRow(data.m_catalogue.GetAction(0)->m_raw, 0);
    EXPECT_EQ(AcnRowType(row), 7);
    EXPECT_EQ(AcnCellInt(row, 0), 42);
    EXPECT_EQ(AcnCellFloat(row, 1), 1.5f);
    EXPECT_EQ(AcnCellInt(row, 2), 0);
    EXPECT_EQ(AcnCellNameHash(row, 2), vor::CalcNameHash("name"));
    EXPECT_EQ(AcnCellNameHash(row, 3), 0u);
    EXPECT_EQ(AcnCellInt(row, 4), 3);
    // Room for the longest text a cell may have, 31 characters, and its terminating zero.
    char text[32];
    AcnCellText(row, 4, text);
    EXPECT_STREQ(text, "three");
    EXPECT_EQ(AcnCellFloat(row, 5), 2.5f);
    EXPECT_EQ(AcnCellNameHash(row, 5), 0x5EF2D4C8u);
    AcnCellText(row, 6, text);
    EXPECT_STREQ(text, "two words");
    const uint8_t* en = data.m_catalogue.GetChunk(ACN_EN_PARAM);
    ASSERT_NE(en, nullptr);
    // "at 76" moves the write position forward and the int after it takes four more bytes, which
    // makes 80.
    EXPECT_EQ(data.m_catalogue.GetChunkSize(ACN_EN_PARAM), 80);
    int32_t first, last;
    float rate;
    // Copies the values out instead of casting the byte pointer, so neither alignment nor aliasing
    // matters.
    std::memcpy(&first, en, 4);
    std::memcpy(&rate, en + 4, 4);
    std::memcpy(&last, en + 76, 4);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(rate, 0.25f);
    EXPECT_EQ(last, 9);
}

TEST(ActionDataCompiler, TheSampleActorsCompileAndLoad) {
    for (const char* sample : {"heroine", "enemy", "prop", "line_actions"}) {
        SCOPED_TRACE(sample);
        const std::vector<uint8_t> bytes = CompileSampleActionData(sample);
        ASSERT_FALSE(bytes.empty());
        CAcnManager c;
        ASSERT_TRUE(c.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
        EXPECT_GT(c.GetActionCount(), 0);
        // Cut short anywhere inside a chunk, the data is refused whole.
        for (size_t cut : {size_t{40}, bytes.size() / 2, bytes.size() - 1}) {
            CAcnManager cutShort;
            EXPECT_FALSE(cutShort.Load(bytes.data(), static_cast<int32_t>(cut)));
            EXPECT_EQ(cutShort.GetActionCount(), 0);
        }
    }
}

}  // namespace
