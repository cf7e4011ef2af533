// The text form of event scripts and the layout the writer gives them.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "AvsScriptCompiler.h"
#include "AvsScriptWriter.h"
#include "NameHash.h"
#include "ScriptCheck.h"
#include "ScriptFormat.h"
#include "TestSupport.h"

namespace {

// at is a byte offset, and at + 4 must lie within the script. The copy needs no alignment and
// reads in this machine's byte order.
uint32_t Word(const std::vector<uint8_t>& script, uint32_t at) {
    uint32_t word;
    std::memcpy(&word, script.data() + at, 4);
    return word;
}

// Reads up to the terminating zero, which the writer has to store behind each text.
std::string Text(const std::vector<uint8_t>& script, uint32_t at) {
    return reinterpret_cast<const char*>(script.data() + at);
}

TEST(AvsScriptCompiler, NodesAreLaidOutInPreOrderWithTextsAfterThem) {
    std::vector<uint8_t> script;
    std::string error;
    ASSERT_TRUE(avstools::CompileScript(
        "# a comment\n"
        "Block\n"
        "  P speaker=#hinata voice=\"v 1\"\n"
        "    \"Hello, \\\"you\\\"\"\n"
        "\n"
        "    Click\n"
        "  Cg key=0x10 srcw=-2 x=1.5 name=\"v 1\"\n",
        script, &error))
        << error;
    // Block 0, P 12 (2 pairs), marker 40, Click 48, Cg 60 (4 pairs), texts from 104.
    EXPECT_EQ(Word(script, 0), 0u);
    // The second word of a node packs its pair count into the top byte and the offset of its first
    // child below it: no pairs here, child at 12.
    EXPECT_EQ(Word(script, 4), 12u);
    EXPECT_EQ(Word(script, 8), uint32_t(avs::KIND_BLOCK));
    EXPECT_EQ(Word(script, 12), 60u);  // the next sibling
    // Two pairs and a first child at 40. A node is 12 bytes plus 8 per pair, so P ends at 12 + 12
    // + 16 = 40, where its text marker starts.
    EXPECT_EQ(Word(script, 16), 0x02000000u | 40);
    EXPECT_EQ(Word(script, 20), uint32_t(avs::KIND_P));
    EXPECT_EQ(Word(script, 24), 0u);
    // A value written with # is stored as the hash of the name without the #.
    EXPECT_EQ(Word(script, 28), vor::CalcNameHash("hinata"));
    EXPECT_EQ(Word(script, 32), 1u);
    EXPECT_EQ(Text(script, Word(script, 36)), "v 1");
    // A marker is just two words, a link to the next sibling and the offset of its text, so Click
    // follows at 48.
    EXPECT_EQ(Word(script, 40), avs::LINK_MARKER | 48);
    EXPECT_EQ(Text(script, Word(script, 44)), "Hello, \"you\"");
    // A last child has no sibling to link to; its link leads back to the parent instead, P at 12
    // here and the root at 0 for Cg below.
    EXPECT_EQ(Word(script, 48), avs::LINK_LAST_CHILD | 12);
    EXPECT_EQ(Word(script, 52), 0u);
    EXPECT_EQ(Word(script, 56), uint32_t(avs::KIND_CLICK));
    EXPECT_EQ(Word(script, 60), avs::LINK_LAST_CHILD | 0);
    EXPECT_EQ(Word(script, 64), 0x04000000u);
    EXPECT_EQ(Word(script, 72), 0u);
    EXPECT_EQ(Word(script, 76), 0x10u);
    EXPECT_EQ(Word(script, 80), 29u);
    // srcw is kept in 16 bits, so -2 becomes 0xFFFE with the upper half zero, not 0xFFFFFFFE.
    EXPECT_EQ(Word(script, 84), 0xFFFEu);
    EXPECT_EQ(Word(script, 88), 20u);
    EXPECT_EQ(Word(script, 92), std::bit_cast<uint32_t>(1.5f));
    // The voice of P and the name of Cg are both "v 1" and share one offset.
    EXPECT_EQ(Word(script, 100), Word(script, 36));  // one text stored once
    EXPECT_EQ(Word(script, 36), 104u);
    // The two texts with their terminating zeros: "v 1" takes 4 bytes, the unescaped greeting 13.
    EXPECT_EQ(script.size(), 104u + 4 + 13);
    EXPECT_TRUE(avs::CheckScript(script.data(), uint32_t(script.size()), nullptr));
}

TEST(AvsScriptCompiler, ConditionsAndSetsKeepTheirPairOrder) {
    std::vector<uint8_t> script;
    std::string error;
    ASSERT_TRUE(avstools::CompileScript("Set $1 = 5 += $1 max \"-3\"\n", script, &error)) << error;
    // Four pairs and no child. This is an assertion that stops the test, since the loop reads all
    // four pairs.
    ASSERT_EQ(Word(script, 4), 0x04000000u);
    const int32_t ids[] = {avs::ATTR_OPERAND, avs::ATTR_ASSIGN, avs::ATTR_ADD, avs::ATTR_MAXIMUM};
    // Operands stay texts even when they look like numbers, and quotes only delimit: "-3" is
    // stored without them.
    const char* texts[] = {"$1", "5", "$1", "-3"};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Word(script, 12 + 8 * i), uint32_t(ids[i]));
        EXPECT_EQ(Text(script, Word(script, 16 + 8 * i)), texts[i]);
    }

    // The same vector is compiled into again and read from offset 0, so a compile must replace the
    // earlier script, not append to it.
    ASSERT_TRUE(avstools::CompileScript("While ?ok\n", script, &error)) << error;
    EXPECT_EQ(Word(script, 12), uint32_t(avs::ATTR_PREDICATE));
    EXPECT_EQ(Word(script, 16), vor::CalcNameHash("ok"));

    ASSERT_TRUE(avstools::CompileScript("If $v 13=1 != 0 < x\n", script, &error)) << error;
    // In source order: 5 for $v, 13 written as a number, 7 for != and 11 for <. Sorting the pairs
    // by id would break this.
    const int32_t conditionIds[] = {5, 13, 7, 11};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Word(script, 12 + 8 * i), uint32_t(conditionIds[i]));
}

TEST(AvsScriptCompiler, NumberedKindsAndIdsWriteAnyValue) {
    std::vector<uint8_t> script;
    std::string error;
    ASSERT_TRUE(avstools::CompileScript("40 99=-1 0=#x 18=0.25 4=name\n", script, &error)) << error;
    EXPECT_EQ(Word(script, 8), 40u);
    // Pair i has its id at 12 + 8 * i and its value 4 bytes later. Under a bare number -1 fills
    // all 32 bits, unlike srcw above.
    EXPECT_EQ(Word(script, 16), 0xFFFFFFFFu);
    EXPECT_EQ(Word(script, 24), vor::CalcNameHash("x"));
    EXPECT_EQ(Word(script, 32), std::bit_cast<uint32_t>(0.25f));
    EXPECT_EQ(Text(script, Word(script, 40)), "name");
}

TEST(AvsScriptCompiler, FaultsNameTheirLine) {
    struct Case {
        const char* m_source;
        const char* m_error;
    };
    // Messages are compared whole, so rewording one in the compiler means changing it here. Lines
    // count from 1; a script without nodes has no line to name. The range cases sit past the field
    // widths: 4294967296 is 2^32, one more than 32 bits hold, and 70000 exceeds the 65535 of 16
    // bits.
    const Case cases[] = {
        {"", "the script has no nodes"},
        {"# only a comment\n", "the script has no nodes"},
        {"Block\nBlock\n", "line 2: a script has one node at the top level"},
        {"\"text\"\n", "line 1: the root is a node, not a text"},
        {"Block\n  \"text\"\n    Br\n", "line 3: a text has no children"},
        {"Block\n\tBr\n", "line 2: indent with spaces, not tabs"},
        {"Blok\n", "line 1: unknown node kind \"Blok\""},
        {"Block\n  Se nme=x\n", "line 2: unknown attribute \"nme\""},
        {"Block\n  Se name\n", "line 2: expected name=value, found \"name\""},
        {"Block\n  Se key=abc\n", "line 2: \"abc\" is not an integer in range"},
        {"Block\n  Se key=4294967296\n", "line 2: \"4294967296\" is not an integer in range"},
        {"Block\n  Cg srcx=70000\n", "line 2: \"70000\" is not an integer in range"},
        {"Block\n  Se volume=loud\n", "line 2: \"loud\" is not a number"},
        {"Block\n  Se name=\"open\n", "line 2: unterminated quoted text"},
        {"Block\n  Se name=\"a\\q\"\n", "line 2: unknown escape \\q"},
        {"Block\n  If\n", "line 2: If without its condition"},
        {"Block\n  If $1 ~ 2\n", "line 2: expected a comparison, found \"~\""},
        {"Block\n  If $1 ==\n", "line 2: == without its operand"},
        {"Block\n  Set\n", "line 2: Set without its target"},
        {"Block\n  Set $1 * 2\n", "line 2: expected an operation, found \"*\""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> script;
        std::string error;
        // The source is printed on failure, as the loop goes on and would not otherwise tell which
        // case it was.
        EXPECT_FALSE(avstools::CompileScript(c.m_source, script, &error)) << c.m_source;
        EXPECT_EQ(error, c.m_error) << c.m_source;
    }
}

TEST(AvsScriptCompiler, WriterRefusesTooManyPairs) {
    avstools::ScriptWriter writer;
    int root = writer.AddRoot(avs::KIND_BLOCK);
    // One pair over the limit. Adding them is not refused; the error comes from Write.
    for (int32_t i = 0; i < 128; ++i) writer.AddInt(root, 99, i);
    std::vector<uint8_t> script;
    std::string error;
    EXPECT_FALSE(writer.Write(script, &error));
    EXPECT_EQ(error, "a node has more than 127 attribute pairs");
    // A writer that was given no root has nothing to write and fails too.
    EXPECT_FALSE(avstools::ScriptWriter().Write(script, &error));
}

TEST(AvsScriptCompiler, FilesAreCompiledFromSourceToScript) {
    testsupport::TempDir dir;
    std::string source = (dir.path() / "title.txt").string();
    std::string output = (dir.path() / "title").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // compiler opens it. The \r\n ends check that a carriage return does not become part of the
    // name.
    std::ofstream(source) << "Block\r\n  Bgm name=title\r\n";
    std::string error;
    ASSERT_TRUE(avstools::CompileScriptFile(source, output, &error)) << error;
    std::ifstream in(output, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(avs::CheckScript(script.data(), uint32_t(script.size()), nullptr));
    // Block takes 0 to 12 and Bgm's header 12 to 24; its one pair has the id at 24 and the text
    // offset at 28.
    EXPECT_EQ(Text(script, Word(script, 28)), "title");

    EXPECT_FALSE(avstools::CompileScriptFile((dir.path() / "missing.txt").string(), output, &error));
    EXPECT_EQ(error, "cannot read " + (dir.path() / "missing.txt").string());
    // Reopening truncates the file, so the earlier valid source is gone.
    std::ofstream(source) << "Nope\n";
    EXPECT_FALSE(avstools::CompileScriptFile(source, output, &error));
    // Compile errors from a file carry its path before the line; the unreadable file above has a
    // message without a line.
    EXPECT_EQ(error, source + ": line 1: unknown node kind \"Nope\"");
}

}  // namespace
