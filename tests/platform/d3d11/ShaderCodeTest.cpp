// Program code as clusters carry it, offered to the create calls: every
// program the project compiles is accepted; code the SPIR-V validator
// refuses, or whose semantics do not parse, is refused with E_INVALIDARG
// before it is translated.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "d3d11/D3D11Device.h"
#include "d3d11/D3DCompiler.h"

namespace {

using namespace platform::d3d11;
namespace testing = platform::d3d11::testing;
namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class ShaderCode : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ResetDevices();
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    &m_device, nullptr, nullptr),
                  S_OK);
    }
    void TearDown() override {
        if (m_device) m_device->Release();
    }

    // The create call of the profile's stage ("vs", "ps", "gs", "cs").
    HRESULT Create(const std::string& stage, const std::vector<uint8_t>& code) {
        HRESULT result = E_FAIL;
        if (stage == "vs") {
            ID3D11VertexShader* shader = nullptr;
            result = m_device->CreateVertexShader(code.data(), code.size(), nullptr, &shader);
            if (shader) shader->Release();
        } else if (stage == "ps") {
            ID3D11PixelShader* shader = nullptr;
            result = m_device->CreatePixelShader(code.data(), code.size(), nullptr, &shader);
            if (shader) shader->Release();
        } else if (stage == "gs") {
            ID3D11GeometryShader* shader = nullptr;
            result = m_device->CreateGeometryShader(code.data(), code.size(), nullptr, &shader);
            if (shader) shader->Release();
        } else if (stage == "cs") {
            ID3D11ComputeShader* shader = nullptr;
            result = m_device->CreateComputeShader(code.data(), code.size(), nullptr, &shader);
            if (shader) shader->Release();
        }
        return result;
    }

    HRESULT CreateLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const std::vector<uint8_t>& code) {
        ID3D11InputLayout* layout = nullptr;
        const HRESULT result = m_device->CreateInputLayout(elements, count, code.data(), code.size(), &layout);
        if (layout) layout->Release();
        return result;
    }

    static std::vector<uint8_t> Compile(const std::string& source, const char* entry, const char* profile) {
        ID3DBlob* code = nullptr;
        ID3DBlob* errors = nullptr;
        const HRESULT hr = D3DCompile(source.data(), source.size(), "test.hlsl", nullptr, nullptr, entry, profile, 0, 0,
                                      &code, &errors);
        EXPECT_EQ(hr, S_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        std::vector<uint8_t> bytes;
        if (code) {
            const uint8_t* p = static_cast<const uint8_t*>(code->GetBufferPointer());
            bytes.assign(p, p + code->GetBufferSize());
            code->Release();
        }
        if (errors) errors->Release();
        return bytes;
    }

    ID3D11Device* m_device = nullptr;
};

// The programs of the build (hlslc over every HLSL entry the project embeds),
// named <source>_<entry>_<profile>.spv.
TEST_F(ShaderCode, EveryProgramTheProjectCompilesIsAccepted) {
    int checked = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(ZODIV_SHADER_CORPUS)) {
        const std::string stem = entry.path().stem().string();
        ASSERT_GT(stem.size(), 6u);
        const std::string stage = stem.substr(stem.size() - 6, 2);
        EXPECT_EQ(Create(stage, ReadFile(entry.path())), S_OK) << stem;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// One word of the font's vertex program changed, each but the last once
// crashing the translator (an assertion of SPIRV-Cross): refused by the
// create calls.
TEST_F(ShaderCode, CodeTheValidatorRefusesIsRefused) {
    const std::vector<uint8_t> font = ReadFile(fs::path(ZODIV_SHADER_CORPUS) / "BitmapFontText_vsText_vs_5_0.spv");
    ASSERT_GT(font.size(), 20u);
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    ASSERT_EQ(Create("vs", font), S_OK);
    ASSERT_EQ(CreateLayout(elements, 2, font), S_OK);

    // The first instruction of the opcode (whose word `match` is `matchValue`,
    // when match is not 0) gets `value` in its word `word`.
    struct Change {
        const char* what;
        uint16_t opcode;
        uint32_t match, matchValue;
        uint32_t word, value;
        bool validates;  // the layout, reading inputs only, takes it
    };
    const Change changes[] = {
        {"the constant buffer's array stride of 1 byte", 71 /* OpDecorate */, 2, 6 /* ArrayStride */, 3, 1, false},
        {"a vector of no components", 23 /* OpTypeVector */, 0, 0, 3, 0, false},
        {"an array whose length is no constant", 28 /* OpTypeArray */, 0, 0, 3, 0, false},
        {"a pointer to no type", 32 /* OpTypePointer */, 0, 0, 3, 0, false},
        // Valid SPIR-V, but past Direct3D's 4096 registers: the driver would
        // allocate the whole block before refusing it.
        {"a constant buffer member at 432 MB", 72 /* OpMemberDecorate */, 3, 35 /* Offset */, 4, 0x1B000000, true},
    };
    for (const Change& change : changes) {
        std::vector<uint32_t> words(font.size() / 4);
        std::memcpy(words.data(), font.data(), font.size());
        bool changed = false;
        for (size_t at = 5; at < words.size() && !changed;) {
            const uint32_t count = words[at] >> 16;
            ASSERT_GT(count, 0u);
            if ((words[at] & 0xFFFF) == change.opcode && change.word < count &&
                (change.match == 0 || words[at + change.match] == change.matchValue)) {
                words[at + change.word] = change.value;
                changed = true;
            }
            at += count;
        }
        ASSERT_TRUE(changed) << change.what;
        std::vector<uint8_t> code(font.size());
        std::memcpy(code.data(), words.data(), code.size());
        EXPECT_EQ(Create("vs", code), E_INVALIDARG) << change.what;
        EXPECT_EQ(CreateLayout(elements, 2, code), change.validates ? S_OK : E_INVALIDARG) << change.what;
    }
}

// A semantic's index is the digits that end it; one that does not fit 32
// bits is refused (it once wrapped, or ended the program when it did not fit
// 64), in the program's inputs as in a layout's elements.
TEST_F(ShaderCode, SemanticIndicesThatDoNotFitAreRefused) {
    struct Case {
        const char* semantic;
        HRESULT result;
    };
    const Case cases[] = {
        {"TEXCOORD8", S_OK},
        {"TEXCOORD4294967295", S_OK},
        {"TEXCOORD4294967296", E_INVALIDARG},
        {"TEXCOORD12345678901234567890", E_INVALIDARG},
        {"TEXCOORD1234567890123456789012345", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        const std::string source = std::string("float4 vsMain(float4 p : POSITION, float4 t : ") + c.semantic +
                                   ") : SV_Position { return p + t; }\n";
        const std::vector<uint8_t> code = Compile(source, "vsMain", "vs_5_0");
        ASSERT_FALSE(code.empty()) << c.semantic;
        EXPECT_EQ(Create("vs", code), c.result) << c.semantic;

        // The layout names the semantic; the program reads TEXCOORD7 only.
        const std::vector<uint8_t> reader = Compile(
            "float4 vsMain(float4 p : POSITION, float4 t : TEXCOORD7) : SV_Position { return p + t; }\n", "vsMain",
            "vs_5_0");
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 7, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {c.semantic, 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        EXPECT_EQ(CreateLayout(elements, 3, reader), c.result) << c.semantic;
    }
}

// A resource's register is the slot the context binds it from: one past the
// space's slots (16 samplers, 128 views, 8 unordered views) is refused when
// the program is made, not read past the context's slot arrays at the draw.
TEST_F(ShaderCode, RegistersPastTheirSlotsAreRefused) {
    struct Case {
        const char* registers;
        const char* stage;
        HRESULT result;
    };
    const Case cases[] = {
        {"Texture2D t : register(t127); SamplerState s : register(s15);", "ps", S_OK},
        {"Texture2D t : register(t0); SamplerState s : register(s16);", "ps", E_INVALIDARG},
        {"Texture2D t : register(t0); SamplerState s : register(s120);", "ps", E_INVALIDARG},
        {"Texture2D t : register(t128); SamplerState s : register(s0);", "ps", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        const std::string source = std::string(c.registers) +
                                   "\nfloat4 psMain(float4 p : SV_Position) : SV_Target { return t.Sample(s, p.xy); }\n";
        const std::vector<uint8_t> code = Compile(source, "psMain", "ps_5_0");
        ASSERT_FALSE(code.empty()) << c.registers;
        EXPECT_EQ(Create(c.stage, code), c.result) << c.registers;
    }
    const Case storage[] = {
        {"RWStructuredBuffer<float4> b : register(u7);", "cs", S_OK},
        {"RWStructuredBuffer<float4> b : register(u8);", "cs", E_INVALIDARG},
    };
    for (const Case& c : storage) {
        const std::string source = std::string(c.registers) +
                                   "\n[numthreads(1, 1, 1)] void csMain(uint3 id : SV_DispatchThreadID) { b[id.x] = 1; }\n";
        const std::vector<uint8_t> code = Compile(source, "csMain", "cs_5_0");
        ASSERT_FALSE(code.empty()) << c.registers;
        EXPECT_EQ(Create(c.stage, code), c.result) << c.registers;
    }
}

}  // namespace
