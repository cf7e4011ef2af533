// Rasterizer, depth-stencil and sampler states stored in a cluster, loaded,
// applied through a pass and seen in pixels: culling, depth tests, the
// wireframe twin, and clamped against wrapped addressing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PassRig.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace backendtest;
using namespace platform::d3d11;

// Stores pass and sampler descriptions in a cluster in memory, loads them back and draws with
// them, so that a pixel's colour tells whether a state came through and reached the device. The
// enumerators index both the array SetUp writes and the one it loads. For passes, useLoadedState
// copies one entry's descriptions into the rig's pass, and the next draw uses them; the samplers
// are used where they were loaded. The tests run once for each byte order of the file. The loaded
// pointers are good only while m_cluster lives.
enum : uint32_t { CULL_BACK, CULL_FRONT, DEPTH_LESS, DEPTH_GREATER_NO_WRITE, PASS_COUNT };

// The parameter goes to the cluster writer and picks the byte order of the stored file; the
// expected pixels are the same for both.
class RenderStateApply : public PassRig, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        PassRig::SetUp();
        // These arrays end with SetUp, so what the tests draw with can only come from the loaded
        // cluster.
        PShaderPass passes[PASS_COUNT];
        passes[CULL_BACK].m_state.m_rasterDesc.CullMode = D3D11_CULL_BACK;
        passes[CULL_FRONT].m_state.m_rasterDesc.CullMode = D3D11_CULL_FRONT;
        passes[DEPTH_LESS].m_state.m_depthDesc.DepthFunc = D3D11_COMPARISON_LESS;
        passes[DEPTH_GREATER_NO_WRITE].m_state.m_depthDesc.DepthFunc = D3D11_COMPARISON_GREATER;
        passes[DEPTH_GREATER_NO_WRITE].m_state.m_depthDesc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
        PSamplerState samplers[2];  // wrapped, clamped; point filtering
        for (PSamplerState& sampler : samplers) {
            sampler.m_minFilter = PSAMPLER_FILTER_NEAREST;
            sampler.m_magFilter = PSAMPLER_FILTER_NEAREST;
        }
        samplers[0].m_wrapS = PSAMPLER_WRAP_REPEAT;
        samplers[1].m_wrapS = PSAMPLER_WRAP_CLAMP;

        zodivtools::PClusterWriter writer(GetParam());
        writer.addInstanceList(GetTypeDescriptor<PShaderPass>(), passes, PASS_COUNT);
        writer.addInstanceList(GetTypeDescriptor<PSamplerState>(), samplers, 2);
        std::vector<uint8_t> file;
        // A failed ASSERT in SetUp keeps the test body from running, so the bodies may use the
        // loaded pointers without checking them.
        ASSERT_EQ(writer.write(file), PE_NOERR);
        m_cluster = std::make_unique<PCluster>();
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *m_cluster), PE_NOERR);
        stream.close();
        // Points at the first of PASS_COUNT instances lying one after another; useLoadedState
        // relies on that when it indexes from here.
        m_loadedPasses = FirstOf<PShaderPass>(*m_cluster);
        m_loadedSamplers = FirstOf<PSamplerState>(*m_cluster);
        ASSERT_TRUE(m_loadedPasses && m_loadedSamplers);
    }
    void TearDown() override {
        m_texture.releaseResources();
        // The binding is reset before the cluster goes, because it may have been bound with a
        // sampler that lives inside the cluster. The rig's own TearDown comes last.
        ResetShaderPassBinding(&m_binding);
        m_cluster.reset();
        PassRig::TearDown();
    }

    // The rig's pass takes the loaded pass's descriptions; its objects are made anew.
    void useLoadedState(uint32_t pass) {
        // A Direct3D state object does not change with the description it was made from. Without
        // this release the next draw could go on using the previous pass's objects.
        m_pass.m_state.releaseStates();
        const PShaderPassStateD3D11& loaded = m_loadedPasses[pass].m_state;
        // The descriptions are copied one by one. Assigning the whole state would also bring over
        // the source's state objects.
        m_pass.m_state.m_rasterDesc = loaded.m_rasterDesc;
        m_pass.m_state.m_depthDesc = loaded.m_depthDesc;
        m_pass.m_state.m_blendDesc = loaded.m_blendDesc;
        m_pass.m_state.m_stencilRef = loaded.m_stencilRef;
    }

    std::unique_ptr<PCluster> m_cluster;
    PShaderPass* m_loadedPasses = nullptr;
    PSamplerState* m_loadedSamplers = nullptr;
    PTexture2D m_texture;
};

TEST_P(RenderStateApply, CullModesDropTheFacesTheyName) {
    useFragment(g_solidPS, g_solidPSSize, ShaderProfileCode("ps40"), 16, 0);
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    setColour(1, 0, 0, 1);
    struct Case {
        uint32_t pass;
        bool reverse;
        bool drawn;
    } cases[] = {{CULL_BACK, false, true}, {CULL_BACK, true, false}, {CULL_FRONT, false, false},
                 {CULL_FRONT, true, true}};
    // The plain quad shows its front, so culling back faces keeps it and culling front faces drops
    // it. Reversing the winding turns both results round.
    for (const Case& c : cases) {
        useLoadedState(c.pass);
        // Clearing to zero makes an undrawn pixel read 0, which no opaque colour can equal.
        clear(0, 0, 0, 0);
        drawQuad(-1, 1, 1, -1, 0.5f, c.reverse);
        EXPECT_EQ(pixel(4, 4), c.drawn ? 0xFF0000FFu : 0u) << "pass " << c.pass << " reversed " << c.reverse;
    }
}

TEST_P(RenderStateApply, DepthTestsAndWritesFollowTheLoadedDescription) {
    useFragment(g_solidPS, g_solidPSSize, ShaderProfileCode("ps40"), 16, 0);
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    // Depth is cleared once, to 1.0, and carried through the whole test. The first quad at 0.3
    // passes less and stores 0.3; the one at 0.6 then fails.
    clear(0, 0, 0, 0, 1.0f);
    useLoadedState(DEPTH_LESS);
    setColour(1, 0, 0, 1);
    drawQuad(-1, 1, 1, -1, 0.3f);
    setColour(0, 1, 0, 1);
    drawQuad(-1, 1, 1, -1, 0.6f);
    EXPECT_EQ(pixel(4, 4), 0xFF0000FFu) << "farther fails less";
    useLoadedState(DEPTH_GREATER_NO_WRITE);
    setColour(0, 0, 1, 1);
    // 0.6 is greater than the stored 0.3, so blue is drawn, but the zero write mask must leave 0.3
    // in place.
    drawQuad(-1, 1, 1, -1, 0.6f);
    EXPECT_EQ(pixel(4, 4), 0xFFFF0000u) << "farther passes greater";
    useLoadedState(DEPTH_LESS);
    setColour(1, 1, 1, 1);
    // Tells whether the last pass wrote depth. Against 0.3 this quad fails and blue stays; had 0.6
    // been stored, 0.5 would pass and the pixel would turn white.
    drawQuad(-1, 1, 1, -1, 0.5f);
    EXPECT_EQ(pixel(4, 4), 0xFFFF0000u) << "the greater pass wrote no depth: 0.5 is behind 0.3";
}

TEST_P(RenderStateApply, TheWireframeFillModeDrawsThePassesTwin) {
    useFragment(g_solidPS, g_solidPSSize, ShaderProfileCode("ps40"), 16, 0);
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    setColour(1, 1, 1, 1);
    // Counts pixels that are not zero, which works because the target is cleared to zero and the
    // quad is white.
    auto covered = [this] {
        int n = 0;
        for (uint32_t value : pixels()) n += value != 0;
        return n;
    };
    clear(0, 0, 0, 0);
    // The fill mode belongs to the shared interface and not to the pass, so it must be set back to
    // 0 or later draws would be wireframe too.
    PRenderInterface::GetInstance().setFillMode(1);
    drawQuad(-1, 1, 1, -1);
    const int wireframe = covered();
    EXPECT_GT(wireframe, 0);
    EXPECT_LT(wireframe, int(SIZE * SIZE) - 16) << "edges only";
    // Lies inside a triangle, away from the outline and the diagonal, so only a solid fill would
    // reach it.
    EXPECT_EQ(pixel(2, 2), 0u);
    PRenderInterface::GetInstance().setFillMode(0);
    clear(0, 0, 0, 0);
    drawQuad(-1, 1, 1, -1);
    EXPECT_EQ(covered(), int(SIZE * SIZE)) << "solid again from the next application on";
}

TEST_P(RenderStateApply, WrappedAndClampedSamplersAddressBeyondTheEdge) {
    useFragment(g_texturePS, g_texturePSSize, ShaderProfileCode("ps41"), 16, 0);
    const uint32_t texels[2] = {0xFF0000FFu, 0xFF00FF00u};  // red, green
    ASSERT_EQ(m_texture.setDimensions(2, 1, PTextureFormat::Find("RGBA8"), 0), PE_NOERR);
    ASSERT_EQ(m_texture.createTexture(texels, true, false, false), PE_NOERR);
    // Laid out by bytes: the size and three unused words fill 16, and the texture entry takes the
    // 24 up to 40. The m_offset values below must match these places.
    struct {
        uint32_t size = 64;
        uint32_t unused[3] = {};
        PShaderParameterCaptureBufferTexture2D texture;  // 16
        PShaderParameterCaptureBufferSampler sampler;    // 40
    } row;
    row.texture.m_texture = &m_texture;
    PShaderParameterCaptureBufferLocationTypeConstantBuffer locations[2];
    locations[0].m_offset = 16;
    locations[0].m_constantBufferLocation = 3;
    locations[1].m_offset = 40;
    locations[1].m_constantBufferLocation = 2;
    m_pass.m_fragmentTexParameterLocation.m_parameterLocations.resize(2);
    m_pass.m_fragmentTexParameterLocation.m_parameterLocations[0] = locations[0];
    m_pass.m_fragmentTexParameterLocation.m_parameterLocations[1] = locations[1];
    m_pass.m_fragmentTexParameterLocation.m_parameterCount[1] = 2;
    // Index 1 ties the pieces together: this row, the parameter count above and the bind and
    // unbind calls below must all use the same one.
    m_capture.m_rows[1] = reinterpret_cast<uint8_t*>(&row);
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    // Doubling u makes it run from 0 to 2 across the quad, so the right half lies beyond the
    // texture's edge.
    const float uvScale[4] = {2, 1, 0, 0};
    std::memcpy(m_fragment.m_constantBufferData.getData(), uvScale, sizeof(uvScale));

    for (uint32_t wrapped : {1u, 0u}) {
        PSamplerState& sampler = m_loadedSamplers[wrapped ? 0 : 1];
        // Loading brought back the description only; the device object has to be made before the
        // sampler can be bound.
        ASSERT_EQ(sampler.createResources(), PE_NOERR);
        row.sampler.m_samplerState = &sampler;
        // The row has just been pointed at another sampler. Taking it off and binding it again
        // makes the draw use the new one.
        ASSERT_EQ(UnbindShaderParameterRow(&m_binding, &m_capture, 1), PE_NOERR);
        ASSERT_EQ(BindShaderResourceRow(&m_binding, &m_capture, 1), PE_NOERR);
        clear(0, 0, 0, 0);
        drawQuad(-1, 1, 1, -1);
        // Column 1 of 8 reads u = 1.5 / 8 * 2 = 0.375, within the red half under either sampler.
        EXPECT_EQ(pixel(1, 4), 0xFF0000FFu) << "inside the texture";
        // Column 5 reads u = 1.375: wrapped to 0.375 (red), clamped to the last texel (green).
        EXPECT_EQ(pixel(5, 4), wrapped ? 0xFF0000FFu : 0xFF00FF00u) << (wrapped ? "wrapped" : "clamped");
    }
    // The row is a local variable, so it is unbound before it goes out of scope.
    ASSERT_EQ(UnbindShaderParameterRow(&m_binding, &m_capture, 1), PE_NOERR);
    BindShaderProgramResources(&m_binding);
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, RenderStateApply, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and they must differ from one another.
                             return info.param ? "OtherByteOrder" : "ThisByteOrder";
                         });

}  // namespace
