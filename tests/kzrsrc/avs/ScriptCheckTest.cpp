// Corrupt compiled scripts are refused before any walk, with a clear reason.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "AvsScriptWriter.h"
#include "ScriptTestSupport.h"

namespace {

// Root Block (0), P (12, one pair: voice), marker (32), Click (40), Se (52,
// one pair: name), then the texts "v", "line", "s".
std::vector<uint8_t> ValidScript() {
    avstools::ScriptWriter writer;
    int root = writer.AddRoot(avs::KIND_BLOCK);
    int p = writer.AddNode(root, avs::KIND_P);
    writer.AddText(p, avs::ATTR_VOICE, "v");
    writer.AddMarker(p, "line");
    writer.AddNode(p, avs::KIND_CLICK);
    int se = writer.AddNode(root, avs::KIND_SE);
    writer.AddText(se, avs::ATTR_NAME, "s");
    std::vector<uint8_t> script;
    // EXPECT_TRUE rather than ASSERT_TRUE, because the fatal form returns without a value and so
    // cannot be used in a function that returns the script.
    EXPECT_TRUE(writer.Write(script, nullptr));
    return script;
}

// Overwrites four bytes in place and never grows the script, so at + 4 must not pass its end.
// memcpy is used because the place need not be aligned: the cut marker is written at 81 - 4 = 77.
void Put(std::vector<uint8_t>& script, uint32_t at, uint32_t word) {
    std::memcpy(script.data() + at, &word, 4);
}

// The corruption gets the whole vector, so a case can shorten the script as well as patch words in
// it.
struct CorruptCase {
    const char* m_what;
    std::function<void(std::vector<uint8_t>&)> m_corrupt;
    const char* m_message;  // part of the reason
};

TEST(ScriptCheck, TheWritersLayoutIsAccepted) {
    std::vector<uint8_t> script = ValidScript();
    // The nodes take 12 + 20 + 8 + 12 + 20 = 72 bytes, and the three texts follow with their
    // terminators, 81 in all. The offsets patched below rely on this layout and must change with
    // it.
    ASSERT_EQ(script.size(), 72u + 2 + 5 + 2);
    avs::ScriptCheckError error;
    EXPECT_TRUE(avs::CheckScript(script.data(), uint32_t(script.size()), &error)) << error.m_message;
}

TEST(ScriptCheck, CorruptScriptsAreRefusedWithTheirReason) {
    // A node is three words: its link, a word with the pair count in the top byte and the first
    // child's offset in the low 24 bits, and its kind. Pairs of id and value follow, eight bytes
    // apiece. So P at 12 has its child word at 16 and its first value at 28. Bit 31 of a link ends
    // the chain, and the offset then names the parent, as in 0x80000000 | 12. A marker is only a
    // link, with bit 30 set, and a text offset.
    const CorruptCase cases[] = {
        {"empty", [](std::vector<uint8_t>& s) { s.clear(); }, "shorter than its root node"},
        {"cut in the root", [](std::vector<uint8_t>& s) { s.resize(8); }, "shorter than its root node"},
        {"root with a sibling", [](std::vector<uint8_t>& s) { Put(s, 0, 52); }, "root node link"},
        {"first child outside", [](std::vector<uint8_t>& s) { Put(s, 4, 0x00FFFFF0); }, "outside the script"},
        {"sibling outside", [](std::vector<uint8_t>& s) { Put(s, 12, 0x00001000); }, "outside the script"},
        {"node cut at the end", [](std::vector<uint8_t>& s) { Put(s, 12, uint32_t(s.size()) - 6); }, "past the end"},
        {"wrong parent", [](std::vector<uint8_t>& s) { Put(s, 40, 0x80000000u | 52); }, "as its parent"},
        {"sibling loop", [](std::vector<uint8_t>& s) { Put(s, 40, 32); }, "reached twice"},
        {"child loop", [](std::vector<uint8_t>& s) { Put(s, 16, 0x01000000u | 12); }, "reached twice"},
        {"overlapping nodes", [](std::vector<uint8_t>& s) { Put(s, 12, 44); }, "overlaps"},
        {"reserved link bits", [](std::vector<uint8_t>& s) { Put(s, 40, 0x81000000u | 12); }, "reserved bits"},
        {"negative pair count", [](std::vector<uint8_t>& s) { Put(s, 16, 0xFF000000u | 32); }, "attribute count"},
        {"pairs past the end", [](std::vector<uint8_t>& s) { Put(s, 56, 0x7F000000u); }, "past the end"},
        {"text outside", [](std::vector<uint8_t>& s) { Put(s, 28, 0x10000); }, "outside the script"},
        {"marker text outside", [](std::vector<uint8_t>& s) { Put(s, 36, uint32_t(s.size())); }, "outside the script"},
        {"unterminated text", [](std::vector<uint8_t>& s) { s.back() = 'x'; }, "not terminated"},
        {"marker cut", [](std::vector<uint8_t>& s) { Put(s, 12, 0x80000000u); Put(s, 16, 0x01000000u | uint32_t(s.size() - 4)); Put(s, uint32_t(s.size() - 4), 0xC0000000u | 12); }, "marker"},
        {"Set without its pair", [](std::vector<uint8_t>& s) { Put(s, 60, avs::KIND_SET); Put(s, 56, 0); }, "no attribute pair"},
    };
    // Some cases traced: 0x7F000000 at 56 claims 127 pairs for Se, 1016 bytes in a script of 81.
    // Link 44 at 12 lands inside Click, which fills 40 to 51. The cut marker at 77 has four bytes
    // left where it needs eight.
    for (const CorruptCase& c : cases) {
        // A fresh script for each case, so that one corruption cannot cause the refusal of the
        // next.
        std::vector<uint8_t> script = ValidScript();
        c.m_corrupt(script);
        avs::ScriptCheckError error;
        EXPECT_FALSE(avs::CheckScript(script.data(), uint32_t(script.size()), &error)) << c.m_what;
        EXPECT_NE(std::strstr(error.m_message, c.m_message), nullptr) << c.m_what << ": " << error.m_message;

        // The engine refuses it and runs nothing.
        avstest::Recorder recorder;
        avs::ScriptEngine engine;
        recorder.Attach(engine);
        EXPECT_FALSE(engine.SetData(script.data(), uint32_t(script.size()))) << c.m_what;
        EXPECT_STREQ(engine.GetLoadError(), error.m_message);
        // Update also returns 1 when a script has run to its end, so the empty recording is what
        // shows that nothing ran.
        EXPECT_EQ(engine.Update(), 1) << c.m_what;
        EXPECT_TRUE(recorder.Take().empty()) << c.m_what;
    }
}

// A Set, then a sibling in a chain that may end the script: with no parent
// to restore, the sibling runs in the Set's state, which reads its first pair.
TEST(ScriptCheck, ANodeThatRunsAsSetNeedsItsFirstPair) {
    struct Case {
        const char* m_what;
        bool m_endsScript;
        bool m_siblingHasPair;
        bool m_accepted;
    };
    const Case cases[] = {
        {"pairless sibling, chain ends the script", true, false, false},
        {"pairless sibling, chain ends at its parent", false, false, true},
        {"sibling with a pair, chain ends the script", true, true, true},
    };
    for (const Case& c : cases) {
        avstools::ScriptWriter writer;
        int root = writer.AddRoot(avs::KIND_BLOCK);
        int set = writer.AddNode(root, avs::KIND_SET);
        writer.AddText(set, avs::ATTR_OPERAND, "$1");
        writer.AddText(set, avs::ATTR_ASSIGN, "5");
        int sibling = writer.AddNode(root, avs::KIND_WAIT);
        // A time is no operand, yet the script is accepted: the check asks that a first pair
        // exists, not which id it has.
        if (c.m_siblingHasPair) writer.AddFloat(sibling, avs::ATTR_TIME, 10.0f);
        if (c.m_endsScript) writer.EndScriptAfter(sibling);
        std::vector<uint8_t> script;
        ASSERT_TRUE(writer.Write(script, nullptr)) << c.m_what;

        avs::ScriptCheckError error;
        EXPECT_EQ(avs::CheckScript(script.data(), uint32_t(script.size()), &error), c.m_accepted)
            << c.m_what << ": " << error.m_message;
        if (!c.m_accepted) {
            EXPECT_NE(std::strstr(error.m_message, "runs as the Set"), nullptr) << c.m_what << ": " << error.m_message;
        }
        avs::ScriptEngine engine;
        EXPECT_EQ(engine.SetData(script.data(), uint32_t(script.size())), c.m_accepted) << c.m_what;
    }
}

TEST(ScriptCheck, ScriptsBeyondTheOffsetRangeAreRefused) {
    std::vector<uint8_t> script = ValidScript();
    // One byte over the limit is enough. Links hold offsets of 24 bits, and 2^24 bytes are 16 MiB.
    script.resize(avs::MAX_SCRIPT_SIZE + 1, 0);
    avs::ScriptCheckError error;
    EXPECT_FALSE(avs::CheckScript(script.data(), uint32_t(script.size()), &error));
    EXPECT_NE(std::strstr(error.m_message, "larger than 16 MiB"), nullptr) << error.m_message;
    // 12 bytes would hold a root node, so it is the null pointer that is refused here, not the
    // length.
    EXPECT_FALSE(avs::CheckScript(nullptr, 12, &error));
}

TEST(ScriptCheck, IdsThatAreNoTextsAreNotCheckedAsTexts) {
    // An unknown id and an integer id may hold any value: they are never read as texts.
    avstools::ScriptWriter writer;
    int root = writer.AddRoot(avs::KIND_BLOCK);
    int se = writer.AddNode(root, avs::KIND_SE);
    writer.AddRaw(se, 99, 0xFFFFFFFFu);
    // Taken as a text offset this would lie far outside the script and be refused. Read as a
    // signed key it is -16, the first argument of the recorded call.
    writer.AddRaw(se, avs::ATTR_KEY, 0xFFFFFFF0u);
    std::vector<uint8_t> script;
    ASSERT_TRUE(writer.Write(script, nullptr));
    avstest::Recorder recorder;
    avs::ScriptEngine engine;
    recorder.Attach(engine);
    ASSERT_TRUE(engine.SetData(script.data(), uint32_t(script.size()))) << engine.GetLoadError();
    EXPECT_EQ(engine.Update(), 1);
    EXPECT_EQ(recorder.Take(), (avstest::Calls{"StartSe(-16,null,1,0)"}));
}

TEST(ScriptCheck, ARefusedScriptDetachesThePreviousOne) {
    std::vector<uint8_t> good = ValidScript();
    std::vector<uint8_t> bad = good;
    // The last byte is the terminator of "s", so the two scripts differ only in that text's end.
    bad.back() = 'x';
    avs::ScriptEngine engine;
    ASSERT_TRUE(engine.SetData(good.data(), uint32_t(good.size())));
    EXPECT_FALSE(engine.SetData(bad.data(), uint32_t(bad.size())));
    EXPECT_EQ(engine.Update(), 1);
    // A refusal does not stick: the same engine takes a good script again, and the reason is
    // cleared.
    EXPECT_TRUE(engine.SetData(good.data(), uint32_t(good.size())));
    EXPECT_STREQ(engine.GetLoadError(), "");
}

}  // namespace
