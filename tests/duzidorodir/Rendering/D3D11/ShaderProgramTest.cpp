// Shader programs on the device: one shader per program made from its
// compiled code, its own constant buffer with a CPU image, a vertex program's
// input layout from its streams, every sampler slot on the default sampler,
// and the profile gates of each feature level.
#include <gtest/gtest.h>

#include <string>

#include "PassRig.h"
#include "TestSupport.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace backendtest;
using namespace platform::d3d11;

class ShaderProgram : public PassRig {};

// Follows one vertex program through creation and repeated creation, then a fragment program with
// no constants, and finally checks that their destructors return the live count to its start.
TEST_F(ShaderProgram, AProgramGetsItsShaderConstantBufferAndDefaultSamplersOnce) {
    const size_t liveBefore = d3d::testing::LiveObjectCount();
    {
        PShaderVertexProgram program;
        EXPECT_EQ(program.m_globalConstantBufferIndex, 0u);
        for (uint32_t row : program.m_slotOwnerRows) ASSERT_EQ(row, PShaderProgramD3D11::NO_ROW);
        SetCode(program, g_quadVS, g_quadVSSize, ShaderProfileCode("vs50"));
        // Direct3D 11 requires the size of a constant buffer to be a multiple of 16 bytes, and 32
        // meets that.
        program.m_constantBufferSize = 32;
        ASSERT_EQ(program.createResources(), PE_NOERR);
        ASSERT_NE(program.m_shader, nullptr);
        ASSERT_NE(program.m_constantBuffer, nullptr);
        D3D11_BUFFER_DESC desc = {};
        program.m_constantBuffer->GetDesc(&desc);
        EXPECT_EQ(desc.ByteWidth, 32u);
        // Default usage without CPU access means the buffer cannot be mapped. Constants are
        // therefore gathered in the program's CPU image, which has to be as large as the buffer.
        EXPECT_EQ(desc.Usage, D3D11_USAGE_DEFAULT);
        EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_CONSTANT_BUFFER));
        EXPECT_EQ(desc.CPUAccessFlags, 0u);
        EXPECT_EQ(program.m_constantBufferData.getCount(), 32u);
        ID3D11SamplerState* defaultSampler = PRenderInterface::GetInstance().getDefaultSampler().m_samplerState;
        ASSERT_NE(defaultSampler, nullptr);
        for (ID3D11SamplerState* sampler : program.m_samplers) EXPECT_EQ(sampler, defaultSampler);

        // A second creation makes nothing new.
        const size_t live = d3d::testing::LiveObjectCount();
        // The pointer is kept as well as the count, since a shader released and made again would
        // leave the count unchanged.
        ID3D11VertexShader* shader = program.m_shader;
        ASSERT_EQ(program.createResources(), PE_NOERR);
        EXPECT_EQ(program.m_shader, shader);
        EXPECT_EQ(d3d::testing::LiveObjectCount(), live);

        PShaderFragmentProgram fragment;
        SetCode(fragment, g_solidPS, g_solidPSSize, ShaderProfileCode("ps40"));
        fragment.m_globalConstantBufferIndex = PShaderProgramD3D11::NO_CONSTANT_BUFFER;
        ASSERT_EQ(fragment.createResources(), PE_NOERR);
        EXPECT_NE(fragment.m_shader, nullptr);
        EXPECT_EQ(fragment.m_constantBuffer, nullptr) << "size 0: no buffer of its own";
        EXPECT_EQ(fragment.m_constantBufferData.getCount(), 0u);
    }
    EXPECT_EQ(d3d::testing::LiveObjectCount(), liveBefore) << "destroying the programs released their objects";
}

// Covers the whole cycle of create, create again, release, and create anew from the streams that
// stayed in the layout.
TEST_F(ShaderProgram, AVertexProgramMakesItsInputLayoutOnceAndReleasesItWithItsObjects) {
    const size_t liveBefore = d3d::testing::LiveObjectCount();
    {
        PShaderVertexProgram program;
        SetCode(program, g_streamsVS, g_streamsVSSize, ShaderProfileCode("vs40"));
        DescribeStreams(program.m_inputLayout, true);
        ASSERT_EQ(program.createResources(), PE_NOERR);
        ASSERT_NE(program.m_shader, nullptr);
        ASSERT_NE(program.m_inputLayout.m_deviceInputLayout, nullptr);
        EXPECT_NE(program.m_samplers[0], nullptr);
        // The constant buffer size is left at its default, so no buffer is added. The sampler
        // slots add nothing either, because they hold the render interface's default sampler,
        // which already exists.
        EXPECT_EQ(d3d::testing::LiveObjectCount(), liveBefore + 2) << "the shader and the layout";
        ASSERT_EQ(program.createResources(), PE_NOERR);
        EXPECT_EQ(d3d::testing::LiveObjectCount(), liveBefore + 2) << "made once";

        // Releasing clears the pointers as well as the objects. The next createResources() relies
        // on that, since it makes only what is not there yet.
        program.releaseResources();
        EXPECT_EQ(program.m_shader, nullptr);
        EXPECT_EQ(program.m_inputLayout.m_deviceInputLayout, nullptr);
        EXPECT_EQ(d3d::testing::LiveObjectCount(), liveBefore);
        EXPECT_EQ(program.m_inputLayout.m_streams.getCount(), 2u) << "the streams stay for the next creation";
        ASSERT_EQ(program.createResources(), PE_NOERR);
        EXPECT_NE(program.m_inputLayout.m_deviceInputLayout, nullptr);
    }
    EXPECT_EQ(d3d::testing::LiveObjectCount(), liveBefore) << "destroying the program released its layout";
}

// The shader and the constant buffer are made before the layout and the samplers are set after it,
// so a failed layout leaves the program half created: the first two present, the layout and
// samplers null.
TEST_F(ShaderProgram, ARefusedInputLayoutFailsTheVertexProgramBeforeItsSamplers) {
    const struct {
        const char* what;
        // Passed on to DescribeStreams: without the colour stream the layout lacks an input the
        // shader declares, which Direct3D refuses when it checks the layout against the shader's
        // signature.
        bool withColour;
        bool deviceRefuses;
    } cases[] = {{"the shader reads a stream the layout lacks", false, false},
                 {"the device refuses the layout", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PShaderVertexProgram program;
        SetCode(program, g_streamsVS, g_streamsVSSize, ShaderProfileCode("vs40"));
        program.m_constantBufferSize = 16;
        DescribeStreams(program.m_inputLayout, c.withColour);
        // Arms a single failure, used up by the creation below, so the retry at the end of the
        // loop reaches a working device call.
        if (c.deviceRefuses) d3d::testing::FailNextCall("CreateInputLayout");
        EXPECT_EQ(program.createResources(), PE_UNKNOWN_ERROR);
        EXPECT_NE(program.m_shader, nullptr);
        EXPECT_NE(program.m_constantBuffer, nullptr) << "made before the layout";
        EXPECT_EQ(program.m_inputLayout.m_deviceInputLayout, nullptr);
        EXPECT_EQ(program.m_samplers[0], nullptr) << "the samplers wait for a successful creation";
        // The next creation tries again.
        DescribeStreams(program.m_inputLayout, true);
        // After a failure the same program can simply be created again, with no release in
        // between. In the first case this works because the stream description now includes the
        // colour.
        EXPECT_EQ(program.createResources(), PE_NOERR);
        EXPECT_NE(program.m_inputLayout.m_deviceInputLayout, nullptr);
        EXPECT_NE(program.m_samplers[0], nullptr);
    }
}

// Unnamed streams are passed over and named ones are cut off at 32, the largest number of input
// elements Direct3D 11 accepts. Handing over all 33 named streams would make the layout creation
// fail.
TEST_F(ShaderProgram, OnlyTheFirstThirtyTwoNamedStreamsReachTheDevice) {
    PShaderVertexProgram program;
    SetCode(program, g_quadVS, g_quadVSSize, ShaderProfileCode("vs50"));
    // An unnamed stream first, then 33 named ones: the device takes no more than 32 elements.
    ASSERT_EQ(program.m_inputLayout.m_streams.resize(34), PE_NOERR);
    // Index 0 stays unnamed. Elements 1 to 33 become TEXCOORD0 to TEXCOORD32, so the last one is
    // the single named stream beyond the limit.
    for (uint32_t i = 1; i < 34; ++i) {
        PStreamInputDescD3D11& stream = program.m_inputLayout.m_streams[i];
        ASSERT_EQ(stream.m_semantic.assign("TEXCOORD"), PE_NOERR);
        stream.m_semanticIndex = i - 1;
        stream.m_d3dFormat = DXGI_FORMAT_R32_FLOAT;
    }
    ASSERT_EQ(program.createResources(), PE_NOERR);
    EXPECT_NE(program.m_inputLayout.m_deviceInputLayout, nullptr);
}

// The same device failure is handled differently by stage: the vertex program returns an error
// before its samplers are set, while the fragment program reports success, keeps a null buffer and
// still gets its samplers.
TEST_F(ShaderProgram, ARefusedConstantBufferFailsOnlyTheVertexStage) {
    PShaderVertexProgram vertex;
    SetCode(vertex, g_quadVS, g_quadVSSize, ShaderProfileCode("vs50"));
    vertex.m_constantBufferSize = 32;
    PShaderFragmentProgram fragment;
    SetCode(fragment, g_solidPS, g_solidPSSize, ShaderProfileCode("ps40"));
    fragment.m_constantBufferSize = 16;
    testsupport::CapturedOutput output;
    d3d::testing::FailNextCall("CreateBuffer");
    EXPECT_EQ(vertex.createResources(), PE_INVALID);
    EXPECT_NE(vertex.m_shader, nullptr);
    EXPECT_EQ(vertex.m_constantBuffer, nullptr);
    EXPECT_EQ(vertex.m_samplers[0], nullptr) << "the samplers wait for a successful creation";
    // The failure armed earlier was used up by the vertex program's buffer, so it has to be armed
    // again for the fragment program.
    d3d::testing::FailNextCall("CreateBuffer");
    EXPECT_EQ(fragment.createResources(), PE_NOERR);
    EXPECT_EQ(fragment.m_constantBuffer, nullptr);
    EXPECT_NE(fragment.m_samplers[0], nullptr);
    // The output was captured across both creations, so this shows that the message was printed,
    // not which of the two stages printed it.
    EXPECT_NE(output.take().find("Constant buffer creation failed"), std::string::npos);
    // The next creation tries again.
    EXPECT_EQ(vertex.createResources(), PE_NOERR);
    EXPECT_NE(vertex.m_constantBuffer, nullptr);
}

// Eight arbitrary bytes are no shader container, so the device rejects them. The creation still
// returns success, which means a caller has to look at m_shader to learn whether the stage can
// draw.
TEST_F(ShaderProgram, CodeTheDeviceRefusesLeavesTheStageWithoutAShader) {
    const uint8_t notCode[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PShaderFragmentProgram fragment;
    SetCode(fragment, notCode, sizeof(notCode), ShaderProfileCode("ps50"));
    EXPECT_EQ(fragment.createResources(), PE_NOERR);
    EXPECT_EQ(fragment.m_shader, nullptr);
    // Slot 15 is the last of the sixteen sampler slots of a Direct3D 11 stage, so the fill ran to
    // its end even without a shader.
    EXPECT_NE(fragment.m_samplers[15], nullptr);
}

// With the device gone, creation is a successful no-op. Unlike a refused shader, it leaves even
// the sampler slots null, as there is no device to take a default sampler from.
TEST_F(ShaderProgram, WithoutADeviceNothingIsCreated) {
    stopDevice();
    PShaderVertexProgram vertex;
    SetCode(vertex, g_quadVS, g_quadVSSize, ShaderProfileCode("vs50"));
    vertex.m_constantBufferSize = 16;
    EXPECT_EQ(vertex.createResources(), PE_NOERR);
    EXPECT_EQ(vertex.m_shader, nullptr);
    EXPECT_EQ(vertex.m_constantBuffer, nullptr);
    EXPECT_EQ(vertex.m_samplers[0], nullptr);
}

// Each stage checks only its own two codes against the device's level.
struct ProfileCase {
    // A Direct3D feature level value: 0xB000 is 11.0, 0xA100 is 10.1 and 0xA000 is 10.0.
    uint32_t level;
    // Read as exactly four characters by index, not as a C string, so four zero bytes are a valid
    // entry too.
    const char* profile;
    const char* stage;  // "vertex", "pixel", "geometry", "compute"
    bool created;
};

class ShaderProfile : public PassRig, public ::testing::WithParamInterface<ProfileCase> {
protected:
    // Replaces the base set-up because the hardware level has to be set before the device starts;
    // a device that is already running keeps the level it was created with. The resets come first,
    // since they would otherwise undo the preparation.
    void SetUp() override {
        StartUp();
        d3d::testing::ResetDevices();
        w32::testing::ResetWindows();
        d3d::testing::SetHardwareFeatureLevel(GetParam().level);
        startDevice();
    }
};

// Makes a program of the given stage and tells whether it got a shader. The program is destroyed
// on return, so only the yes or no leaves the function.
template <class Program>
bool Create(const uint8_t* code, uint32_t size, const char* profile) {
    Program program;
    // Packs the characters with the first in the highest byte, so "vs41" becomes 0x76733431. The
    // cast to uint8_t keeps a character with its top bit set from being sign-extended into the
    // other bytes.
    SetCode(program, code, size,
            uint32_t(uint8_t(profile[0])) << 24 | uint32_t(uint8_t(profile[1])) << 16 |
                uint32_t(uint8_t(profile[2])) << 8 | uint32_t(uint8_t(profile[3])));
    EXPECT_EQ(program.createResources(), PE_NOERR);
    EXPECT_NE(program.m_samplers[0], nullptr) << "samplers are reset whether or not the shader was made";
    return program.m_shader != nullptr;
}

TEST_P(ShaderProfile, ProfilesAboveTheFeatureLevelAreRefusedWithTheStagesWarning) {
    const ProfileCase c = GetParam();
    // The cases mean something only if the device really runs at the requested level, so a
    // mismatch ends the test here.
    ASSERT_EQ(PRenderInterface::GetInstance().getFeatureLevel(), c.level);
    testsupport::CapturedOutput output;
    const std::string stage = c.stage;
    bool created = false;
    // The programs' code is for its own stage whatever profile code it carries.
    if (stage == "vertex") created = Create<PShaderVertexProgram>(g_quadVS, g_quadVSSize, c.profile);
    if (stage == "pixel") created = Create<PShaderFragmentProgram>(g_solidPS, g_solidPSSize, c.profile);
    // Geometry and compute programs are given pixel shader code, which is enough to test the
    // refusal because the profile is checked before the code reaches the device.
    if (stage == "geometry") created = Create<PShaderGeometryProgram>(g_solidPS, g_solidPSSize, c.profile);
    if (stage == "compute") created = Create<PShaderComputeProgram>(g_solidPS, g_solidPSSize, c.profile);
    const std::string warning = "Unable to compile " + stage + " shader - profile not supported.\n";
    const std::string printed = output.take();
    // For geometry and compute a permitted profile would still yield no shader, since the code
    // belongs to another stage. Their result is therefore compared only in the refused case below.
    if (c.created || stage == "pixel" || stage == "vertex") {
        EXPECT_EQ(created, c.created);
    }
    if (c.created) {
        EXPECT_EQ(printed.find("profile not supported"), std::string::npos) << printed;
    } else {
        // The warning names the stage, for example "Unable to compile vertex shader - profile not
        // supported.", so a stage that printed another one's text would fail here.
        EXPECT_NE(printed.find(warning), std::string::npos) << printed;
        EXPECT_FALSE(created);
    }
}

// The rows sit on both sides of each limit: level 0xA100 refuses "vs50" but takes "vs41", and
// 0xA000 refuses "vs41" but takes "vs40". Tests are named by row index, so a row inserted in the
// middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Levels, ShaderProfile,
    ::testing::Values(ProfileCase{0xB000, "vs50", "vertex", true}, ProfileCase{0xA100, "vs50", "vertex", false},
                      ProfileCase{0xA100, "vs41", "vertex", true}, ProfileCase{0xA000, "vs41", "vertex", false},
                      ProfileCase{0xA000, "vs40", "vertex", true}, ProfileCase{0xA100, "ps50", "pixel", false},
                      ProfileCase{0xA000, "ps41", "pixel", false}, ProfileCase{0xA100, "ps41", "pixel", true},
                      ProfileCase{0xA000, "vs50", "pixel", true},  // another stage's code is not checked
                      ProfileCase{0xA000, "\0\0\0\0", "pixel", true},
                      ProfileCase{0xA100, "gs50", "geometry", false}, ProfileCase{0xA000, "gs41", "geometry", false},
                      ProfileCase{0xA100, "cs50", "compute", false}, ProfileCase{0xA000, "cs41", "compute", false}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::to_string(info.index); });

}  // namespace
