// The walk and the control-flow commands: blocks, the end of a script,
// conditions, loops, variables and registers, jumps, labels, choices, waits.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "AvsScriptWriter.h"
#include "ScriptTestSupport.h"

namespace {

using avstest::Calls;
using avstest::ScriptRun;

TEST(ScriptWalk, EmptyScriptsAndNoScriptEndAtOnce) {
    ScriptRun run("Block\n");
    EXPECT_EQ(run.Update(), 1);

    // This engine has had neither Reset nor a script, and Update still answers 1, the result for a
    // finished script. SetData accepts a null pointer with size 0, and the answer stays the same.
    avs::ScriptEngine engine;
    EXPECT_EQ(engine.Update(), 1);
    EXPECT_TRUE(engine.SetData(nullptr, 0));
    EXPECT_EQ(engine.Update(), 1);
}

TEST(ScriptWalk, TheRootIsNobodysChildWhateverItsLinkSays) {
    // A root link may name offset 0 as its parent; the walk never ascends
    // from the root, so a root While whose condition fails ends the script.
    std::vector<uint8_t> script = avstest::Compile("While $0 == 1\n  Se name=never\n");
    const uint32_t rootLink = avs::LINK_LAST_CHILD;
    // The link is the first four bytes of the root node, which sits at offset 0. It is patched
    // before SetData, so the load has to accept this form as well. $0 is 0 after Reset, so the
    // condition fails.
    std::memcpy(script.data(), &rootLink, sizeof(rootLink));
    avstest::Recorder recorder;
    avs::ScriptEngine engine;
    recorder.Attach(engine);
    engine.Reset();
    ASSERT_TRUE(engine.SetData(script.data(), uint32_t(script.size()))) << engine.GetLoadError();
    EXPECT_EQ(engine.Update(), 1);
    EXPECT_TRUE(recorder.Take().empty());
}

TEST(ScriptWalk, ChildrenRunInOrderThroughNestedBlocks) {
    // Se b sits under a Label, whose children run like those of a Block. c and d show the walk
    // climbing back one level at a time, inside one Update.
    ScriptRun run("Block\n  Se name=a\n  Block\n    Label label=4\n      Se name=b\n    Se name=c\n  Se name=d\n");
    EXPECT_EQ(run.Update(), 1);
    EXPECT_EQ(run.m_recorder.Take(),
              (Calls{"StartSe(0,a,1,0)", "StartSe(0,b,1,0)", "StartSe(0,c,1,0)", "StartSe(0,d,1,0)"}));
}

TEST(ScriptWalk, ANodeWithoutNextSiblingEndsTheScriptThere) {
    avstools::ScriptWriter writer;
    int root = writer.AddRoot(avs::KIND_BLOCK);
    int block = writer.AddNode(root, avs::KIND_BLOCK);
    int first = writer.AddNode(block, avs::KIND_SE);
    writer.AddText(first, avs::ATTR_NAME, "first");
    // The mark makes the script end at this node: the walk neither goes on to second nor climbs to
    // the root's next child, and both of those carry the name never.
    writer.EndScriptAfter(first);
    int second = writer.AddNode(block, avs::KIND_SE);
    writer.AddText(second, avs::ATTR_NAME, "never");
    int after = writer.AddNode(root, avs::KIND_SE);
    writer.AddText(after, avs::ATTR_NAME, "never");
    std::vector<uint8_t> script;
    ASSERT_TRUE(writer.Write(script, nullptr));

    avstest::Recorder recorder;
    avs::ScriptEngine engine;
    recorder.Attach(engine);
    engine.Reset();
    ASSERT_TRUE(engine.SetData(script.data(), uint32_t(script.size()))) << engine.GetLoadError();
    EXPECT_EQ(engine.Update(), 1);
    EXPECT_EQ(recorder.Take(), (Calls{"StartSe(0,first,1,0)"}));
}

TEST(ScriptWalk, UnknownKindsArePassedOverWithTheirChildren) {
    // Kind 40 and the misplaced Option are reported and skipped whole, so the Se inside the first
    // isn't started. The offset 12 can be written out because that node directly follows the
    // 12-byte root; the Option's depends on the layout and is left open.
    ScriptRun run("Block\n  40 0=1\n    Se name=inside\n  Option label=1\n  Se name=after\n");
    EXPECT_EQ(run.Update(), 1);
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"StartSe(0,after,1,0)"}));
    ASSERT_EQ(run.m_recorder.m_trace.m_reports.size(), 2u);
    EXPECT_EQ(run.m_recorder.m_trace.m_reports[0], "BadChild(0,40,12)");
    EXPECT_EQ(run.m_recorder.m_trace.m_reports[1].rfind("BadChild(0,10,", 0), 0u);
}

// Variables and registers, through a map standing in for the variables.

struct SetCase {
    int32_t m_x;          // "$x" before
    const char* m_line;   // the Set
    int32_t m_expected;   // "$x" after
};

TEST(ScriptSet, OperationsRunInPairOrderAndWrap) {
    // Operations apply one after another to the stored value. For 7 with = 2 += $x += 40 -= 1 the
    // steps are 2, then 2 + 2 = 4 because $x is read again after the write, then 44, then 43; the
    // old 7 would have led to 48. Text operands give their leading number, so " -12abc" is -12 and
    // abc is 0.
    const SetCase cases[] = {
        {3, "Set $x max 10", 10},
        {12, "Set $x max 10", 12},
        {12, "Set $x min 10", 10},
        {3, "Set $x min 10", 3},
        {7, "Set $x -= $x", 0},
        {7, "Set $x = 2 += $x += 40 -= 1", 43},
        {INT_MAX, "Set $x += 1", INT_MIN},
        {INT_MIN, "Set $x -= 1", INT_MAX},
        {5, "Set $x = \" -12abc\"", -12},
        {5, "Set $x = abc", 0},
        {5, "Set $x = $missing", 0},
        {5, "Set $x 17=3 += 1", 6},  // the 17 is reported and skipped
        {5, "Set $x", 5},
    };
    for (const SetCase& c : cases) {
        ScriptRun run(std::string("Block\n  ") + c.m_line + "\n");
        run.m_variables.m_values["$x"] = c.m_x;
        EXPECT_EQ(run.Update(), 1) << c.m_line;
        EXPECT_EQ(run.m_variables.m_values["$x"], c.m_expected) << c.m_line;
    }
}

TEST(ScriptSet, RegistersAreReadAndWrittenByTheirDigit) {
    // Registers don't pass through the variable listener, so they are copied to $r1 and $r9 to be
    // checked. $1 becomes 5, then 5 + 5 = 10; $9 takes that 10 and adds 1.
    ScriptRun run("Block\n  Set $1 = 5 += $1\n  Set $9 = $1 += 1\n  Set $r1 = $1\n  Set $r9 = $9\n  Set $30 = 2\n");
    EXPECT_EQ(run.Update(), 1);
    // $1 = 5 then += $1 leaves 10; "$30" is a variable, not register 3.
    EXPECT_EQ(run.m_variables.m_values["$r1"], 10);
    EXPECT_EQ(run.m_variables.m_values["$r9"], 11);
    EXPECT_EQ(run.m_variables.m_values["$30"], 2);
    // count looks without inserting, where operator[] would create the entry it asks about.
    EXPECT_EQ(run.m_variables.m_values.count("$1"), 0u);
}

TEST(ScriptSet, LiteralTargetsAndMissingTargetsWriteNothing) {
    // A literal target is skipped without a report. The second Set has no target pair, so
    // attribute 5 is reported as absent for kind 11. An empty m_calls rules out reads as well as
    // writes.
    ScriptRun run("Block\n  Set 5 = 3\n  Set 12=3\n");
    EXPECT_EQ(run.Update(), 1);
    EXPECT_TRUE(run.m_variables.m_calls.empty());
    EXPECT_EQ(run.m_recorder.m_trace.m_reports, (Calls{"Missing(11,5)"}));
}

TEST(ScriptSet, WithoutVariableListenerVariablesReadZeroAndRegistersStillWork) {
    // The write to $v goes nowhere and $v reads as 0, so $2 stays at 4 + 0 = 4 and the If holds.
    // ScriptRun isn't used because it would set a variable listener.
    std::vector<uint8_t> script = avstest::Compile(
        "Block\n  Set $2 = 4\n  Set $v = 9\n  Set $2 += $v\n  If $2 == 4\n    Se name=yes\n");
    avstest::Recorder recorder;
    avs::ScriptEngine engine;
    recorder.Attach(engine);
    engine.Reset();
    ASSERT_TRUE(engine.SetData(script.data(), uint32_t(script.size())));
    EXPECT_EQ(engine.Update(), 1);
    EXPECT_EQ(recorder.Take(), (Calls{"StartSe(0,yes,1,0)"}));
}

// Conditions.

struct ConditionCase {
    const char* m_condition;
    bool m_holds;
};

TEST(ScriptCondition, ComparisonsPredicatesAndFaults) {
    // $v is 5, yet as a lone operand it doesn't hold: without a comparison the value isn't tested
    // for non-zero. ?ok asks the listener's Test with the hash of the name, and the answer 1
    // holds; cancel isn't in the map, so it gives 0 and fails.
    const ConditionCase cases[] = {
        {"$v == 5", true},  {"$v == 4", false}, {"$v != 4", true},  {"$v != 5", false}, {"$v >= 5", true},
        {"$v >= 6", false}, {"$v > 4", true},   {"$v > 5", false},  {"$v <= 5", true},  {"$v <= 4", false},
        {"$v < 6", true},   {"$v < 5", false},  {"-1 < 0", true},   {"$v", false},      {"$v 13=1 == 5", true},
        {"$v == 5 == 4", true},  // the first comparison decides
        {"17=1 == 5", false},    // no left operand
        {"?ok", true},      {"?cancel", false},
    };
    for (const ConditionCase& c : cases) {
        ScriptRun run(std::string("Block\n  If ") + c.m_condition + "\n    Se name=yes\n");
        run.m_variables.m_values["$v"] = 5;
        run.m_variables.m_predicates[vor::CalcNameHash("ok")] = 1;
        EXPECT_EQ(run.Update(), 1) << c.m_condition;
        EXPECT_EQ(run.m_recorder.Take().size(), c.m_holds ? 1u : 0u) << c.m_condition;
    }
}

TEST(ScriptCondition, SkippedPairsAndBadFirstPairsAreReported) {
    // The first If reports pair 13, skips it and still compares $v, which is 0 since nothing set
    // it. The second has no operand to start from and fails, with attribute 5 reported for kind 5.
    ScriptRun run("Block\n  If $v 13=1 == 0\n    Se name=yes\n  If 17=1\n    Se name=no\n");
    EXPECT_EQ(run.Update(), 1);
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"StartSe(0,yes,1,0)"}));
    EXPECT_EQ(run.m_recorder.m_trace.m_reports, (Calls{"Unrecognised(5,13)", "Missing(5,5)"}));
}

TEST(ScriptCondition, WhileRepeatsWithinTheFrameUntilItsConditionFails) {
    // Five passes take $1 from 0 to 5 in a single Update, since nothing in the body stops the
    // frame.
    ScriptRun run("Block\n  Set $1 = 0\n  While $1 < 5\n    Set $1 += 1\n  Set $out = $1\n");
    EXPECT_EQ(run.Update(), 1);
    EXPECT_EQ(run.m_variables.m_values["$out"], 5);
}

TEST(ScriptCondition, WhileWithAWaitRunsOncePerWait) {
    // An Update runs the body up to the Wait, and the next one comes back to the condition with
    // the new $n. It holds for 0, 1 and 2; at 3 the fourth Update leaves the loop.
    ScriptRun run("Block\n  While $n < 3\n    Set $n += 1\n    Wait time=100\n  Se name=done\n");
    for (int32_t pass = 1; pass <= 3; ++pass) {
        EXPECT_EQ(run.Update(), 2);
        EXPECT_EQ(run.m_variables.m_values["$n"], pass);
        EXPECT_FLOAT_EQ(run.m_engine.GetWaitTime(), 100.0f);
    }
    EXPECT_EQ(run.Update(), 1);
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"StartSe(0,done,1,0)"}));
}

TEST(ScriptWait, WaitStopsTheFrameAndGoesOnAfterIt) {
    // A Wait without time still ends the frame with 2 and sets the wait time to 0.
    ScriptRun run("Block\n  Wait time=1\n  Se name=a\n  Wait\n  Se name=b\n");
    EXPECT_EQ(run.Update(), 2);
    EXPECT_FLOAT_EQ(run.m_engine.GetWaitTime(), 1.0f);
    EXPECT_EQ(run.Update(), 2);
    EXPECT_FLOAT_EQ(run.m_engine.GetWaitTime(), 0.0f);
    EXPECT_EQ(run.Update(), 1);
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"StartSe(0,a,1,0)", "StartSe(0,b,1,0)"}));
}

// Jumps and labels.

TEST(ScriptGoto, LabelIsFoundInBlocksAndIfsWithinTheFrame) {
    // On the way down $done is 0, so the first Goto is passed and the second starts the search.
    // $never is 0, so an ordinary walk would skip the last If; after_label in the log proves that
    // the search looked inside it.
    ScriptRun run(
        "Block\n"
        "  Se name=start\n"
        "  If $done == 1\n"
        "    Goto label=7\n"
        "  Set $done = 1\n"
        "  Goto label=7\n"
        "  Se name=skipped\n"
        "  If $never == 1\n"
        "    Label label=7\n"
        "    Se name=after_label\n"
        "  Se name=end\n");
    EXPECT_EQ(run.Update(), 1);
    // The If around the label is not tested: the walk carries on after the label.
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"StartSe(0,start,1,0)", "StartSe(0,after_label,1,0)", "StartSe(0,end,1,0)"}));
}

TEST(ScriptGoto, LabelsInsideOtherCommandsAreNeverFound) {
    // The search doesn't enter these kinds, so the Goto ends the script as it would for a label
    // that doesn't exist, and the Se after the holder isn't started.
    const char* holders[] = {"While $0 == 1", "Select", "P", "DrawSync", "Label label=1"};
    for (const char* holder : holders) {
        ScriptRun run(std::string("Block\n  Goto label=3\n  ") + holder + "\n    Label label=3\n  Se name=after\n");
        EXPECT_EQ(run.Update(), 1) << holder;
        EXPECT_TRUE(run.m_recorder.Take().empty()) << holder;
    }
}

TEST(ScriptGoto, MissingLabelEndsAndMissingTargetRestarts) {
    ScriptRun missing("Block\n  Goto label=9\n  Se name=after\n");
    EXPECT_EQ(missing.Update(), 1);
    EXPECT_TRUE(missing.m_recorder.Take().empty());

    // A Goto with neither label nor script restarts from the root within the same Update. $1 keeps
    // its 1 across the restart, which is what stops the second pass from jumping again.
    ScriptRun restart("Block\n  Se name=top\n  If $1 == 0\n    Set $1 = 1\n    Goto\n  Se name=after\n");
    EXPECT_EQ(restart.Update(), 1);
    EXPECT_EQ(restart.m_recorder.Take(), (Calls{"StartSe(0,top,1,0)", "StartSe(0,top,1,0)", "StartSe(0,after,1,0)"}));
    EXPECT_EQ(restart.m_recorder.m_trace.m_reports, (Calls{"Missing(7,17)"}));
}

class JumpRecordingEngine : public avs::ScriptEngine {
public:
    // The name is copied into a std::string, so it must not be null.
    void OnJump(const char* name) override { m_jumps.push_back(name); }
    std::vector<std::string> m_jumps;
};

TEST(ScriptGoto, JumpToAnotherScriptWaitsForItAndKeepsLabelAndRegisters) {
    std::vector<uint8_t> first = avstest::Compile("Block\n  Set $4 = 42\n  Goto script=second label=5\n  Se name=no\n");
    std::vector<uint8_t> second =
        avstest::Compile("Block\n  Se name=skipped\n  Label label=5\n  Set $out = $4\n  Se name=found\n");
    avstest::Recorder recorder;
    avstest::FakeVariables variables;
    JumpRecordingEngine engine;
    recorder.Attach(engine);
    engine.SetVariableListener(&variables);
    engine.Reset();
    ASSERT_TRUE(engine.SetData(first.data(), uint32_t(first.size())));
    EXPECT_EQ(engine.Update(), 3);
    EXPECT_STREQ(engine.GetNextScript(), "second");
    EXPECT_EQ(engine.m_jumps, (std::vector<std::string>{"second"}));
    EXPECT_EQ(engine.Update(), 3);  // until the host attaches the script
    // No Reset comes before this load. The sought label 5 and $4 = 42 carry over, so the second
    // script starts at its Label and passes over the Se named skipped.
    ASSERT_TRUE(engine.SetData(second.data(), uint32_t(second.size())));
    EXPECT_EQ(engine.Update(), 1);
    EXPECT_EQ(recorder.Take(), (Calls{"StartSe(0,found,1,0)"}));
    EXPECT_EQ(variables.m_values["$out"], 42);
}

// Choices.

TEST(ScriptSelect, OffersTheOptionsThatPassTheirIfAndJumpsToTheChosenLabel) {
    // The Option under the failing If isn't offered, and the last caption of an Option wins, so
    // the list is First, Third.
    ScriptRun run(
        "Block\n"
        "  Select\n"
        "    Option label=1\n"
        "      \"First\"\n"
        "    If $0 == 1\n"
        "      Option label=2\n"
        "        \"Second\"\n"
        "    Option label=3\n"
        "      \"Old caption\"\n"
        "      \"Third\"\n"
        "  Label label=1\n"
        "  Se name=one\n"
        "  Label label=3\n"
        "  Se name=three\n");
    EXPECT_EQ(run.Update(), 4);
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"AddOption(First)", "AddOption(Third)"}));
    ASSERT_EQ(run.m_recorder.m_text.m_optionOffsets.size(), 2u);
    // Index 1 is the second option offered, the one with label 3. SelectOption makes no listener
    // call; the jump happens in the next Update and passes over the Se named one.
    run.m_engine.SelectOption(run.m_recorder.m_text.m_optionOffsets[1]);
    EXPECT_TRUE(run.m_recorder.Take().empty());
    EXPECT_EQ(run.Update(), 1);
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"StartSe(0,three,1,0)"}));
}

TEST(ScriptSelect, OptionWithoutTargetRestartsTheScriptAndOptionsCanJump) {
    ScriptRun run("Block\n  Se name=top\n  Select\n    Option\n      \"again\"\n    Option script=next\n");
    EXPECT_EQ(run.Update(), 4);
    EXPECT_EQ(run.m_recorder.m_trace.m_reports, (Calls{"Missing(10,17)"}));
    // The restart shows the Select again and appends two more offsets to the recorder's list. The
    // script's bytes don't change, so offsets[1] from this first showing still names its option in
    // the second.
    std::vector<int32_t> offsets = run.m_recorder.m_text.m_optionOffsets;
    ASSERT_EQ(offsets.size(), 2u);
    run.m_recorder.Take();
    run.m_engine.SelectOption(offsets[0]);
    EXPECT_EQ(run.Update(), 4);  // from the top again
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"StartSe(0,top,1,0)", "AddOption(again)", "AddOption(null)"}));
    run.m_engine.SelectOption(offsets[1]);
    EXPECT_EQ(run.Update(), 3);
    EXPECT_STREQ(run.m_engine.GetNextScript(), "next");
}

TEST(ScriptSelect, OffsetsThatAreNoOptionOfTheScriptAreIgnored) {
    ScriptRun run("Block\n  Select\n    Option label=1\n      \"x\"\n  Label label=1\n  Se name=chosen\n");
    EXPECT_EQ(run.Update(), 4);
    int32_t option = run.m_recorder.m_text.m_optionOffsets.at(0);
    // A negative offset, the root, the Select, two places past the Option's start, the end of the
    // script and far beyond it. None may disturb the open choice: the true offset given afterwards
    // must still work.
    const int32_t bad[] = {-4, 0, 12 /* the Select */, option + 4, option + 12, int32_t(run.m_script.size()),
                           0x7FFFFFFF};
    for (int32_t offset : bad) run.m_engine.SelectOption(offset);
    run.m_recorder.Take();
    run.m_engine.SelectOption(option);
    EXPECT_EQ(run.Update(), 1);
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"StartSe(0,chosen,1,0)"}));
}

TEST(ScriptState, EveryKindHasItsStateAndName) {
    // Indexed by kind number, so a new kind needs its name at the same position; a list that is
    // too short leaves null at its end, which EXPECT_STREQ reports as a mismatch. Kinds 0 and 8,
    // Block and Label, share the state Run.
    const char* names[avs::KIND_COUNT] = {
        "Run",      "CmdHeadline", "CmdP",     "CmdBr",     "CmdClick",    "CmdIf",     "CmdWhile",  "CmdGoto",
        "Run",      "CmdSelect",   "CmdOption", "CmdSet",   "CmdWait",     "CmdAsset",  "CmdCg",     "CmdCgt",
        "CmdFade",  "CmdActor",    "CmdStage", "CmdEvent",  "CmdCamera",   "CmdLight",  "CmdEffect", "CmdSync",
        "CmdDrawSync", "CmdSe",    "CmdBgm",   "CmdStream", "CmdMovie",    "CmdChild",  "CmdWindow", "CmdSlow",
    };
    for (int32_t kind = 0; kind < avs::KIND_COUNT; ++kind) {
        EXPECT_STREQ(avs::StateForKind(kind)->Name(), names[kind]) << kind;
    }
    EXPECT_STREQ(avs::StateForKind(-1)->Name(), "Invalid");
    // 32 is one past the last kind. Numbers outside the range get a state of their own instead of
    // a null pointer.
    EXPECT_STREQ(avs::StateForKind(32)->Name(), "Invalid");
    EXPECT_STREQ(avs::WaitClick::instance.Name(), "WaitClick");
    EXPECT_STREQ(avs::LabelSearch::instance.Name(), "LabelSearch");
    EXPECT_STREQ(avs::GotoOption::instance.Name(), "GotoOption");
}

}  // namespace
