// The build compiles the project's HLSL with hlslc into byte arrays; they are
// the bytes the run-time compiler makes of the same source.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "ToolShaders.h"
#include "ZodivShaderCompiler.h"

namespace {

// Compiles Fill.hlsl at run time and compares the result byte for byte with the arrays embedded in
// the test program, so a difference in source or compile settings shows up as a mismatch. The
// other tests cover the helpers around that step: a failed compile leaves its output alone,
// profile strings pack into integers, and byte lists become C++ text. A source that cannot be
// opened reads as an empty string, which the first test rejects before compiling.
std::string ReadSource(const char* name) {
    std::ifstream in(std::string(ZODIV_TEST_SHADER_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ShaderCompiler, EmbeddedProgramsAreTheCompilersBytecode) {
    const std::string source = ReadSource("Fill.hlsl");
    ASSERT_FALSE(source.empty());
    struct Case {
        const char* entry;
        const char* profile;
        const uint8_t* bytes;
        uint32_t size;
    } cases[] = {{"vsMain", "vs_5_0", tooltest::g_fillVS, tooltest::g_fillVSSize},
                 {"psMain", "ps_4_0", tooltest::g_fillPS, tooltest::g_fillPSSize}};
    for (const Case& c : cases) {
        std::vector<uint8_t> code;
        std::string errors;
        ASSERT_TRUE(zodivtools::CompileShader(source, "Fill.hlsl", c.entry, c.profile, &code, &errors)) << errors;
        // Fatal on purpose: with unequal sizes memcmp could read beyond the shorter buffer.
        ASSERT_EQ(code.size(), c.size) << c.entry;
        EXPECT_EQ(std::memcmp(code.data(), c.bytes, c.size), 0) << c.entry;
        uint32_t magic;
        // Copied out instead of read through a cast pointer, since the alignment is only checked
        // afterwards.
        std::memcpy(&magic, c.bytes, 4);
        EXPECT_EQ(magic, 0x07230203u) << "SPIR-V";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c.bytes) % 4, 0u) << "words stay aligned";
    }
}

TEST(ShaderCompiler, ASourceThatDoesNotCompileGivesTheMessagesAndNoCode) {
    // Filled beforehand, so that a failed compile can be seen to leave the old contents in place.
    std::vector<uint8_t> code = {1, 2, 3};
    std::string errors;
    EXPECT_FALSE(zodivtools::CompileShader("float4 psMain() : SV_Target { return nope; }", "broken.hlsl", "psMain",
                                           "ps_5_0", &code, &errors));
    EXPECT_NE(errors.find("nope"), std::string::npos) << errors;
    EXPECT_EQ(code.size(), 3u);
    EXPECT_FALSE(zodivtools::CompileShader("float4 psMain() : SV_Target { return 0; }", "p.hlsl", "psMain", "xx_5_0",
                                           &code, &errors));
}

TEST(ShaderCompiler, ProfilesBecomeFourCharacterCodes) {
    // The stage letters and both digits go in from the high byte down, without the underscores:
    // vs_5_0 becomes 0x76 0x73 0x35 0x30. Wrong length, empty and null give 0.
    const struct {
        const char* profile;
        uint32_t code;
    } table[] = {{"vs_5_0", 0x76733530}, {"ps_4_1", 0x70733431}, {"gs_5_0", 0x67733530}, {"cs_4_0", 0x63733430},
                 {"vs50", 0},           {"", 0},                {nullptr, 0},           {"vs_5_0x", 0}};
    for (const auto& row : table) {
        EXPECT_EQ(zodivtools::ProfileCode(row.profile), row.code) << (row.profile ? row.profile : "(null)");
    }
}

TEST(ShaderCompiler, EmbeddedSourceDeclaresTheArrayAndItsSize) {
    const std::string text = zodivtools::EmbeddedSource({3, 255}, "A::B", "g_x");
    EXPECT_NE(text.find("namespace A::B {"), std::string::npos);
    EXPECT_NE(text.find("const uint8_t g_x[] = {\n    3, 255,\n};"), std::string::npos) << text;
    EXPECT_NE(text.find("const uint32_t g_xSize = 2;"), std::string::npos);
}

}  // namespace
