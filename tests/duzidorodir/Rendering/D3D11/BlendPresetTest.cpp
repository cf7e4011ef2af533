// All blending reaches the device through seven preset blend states: their
// pixels, how a pass's blend description selects one, and the render-state
// commands that change the render interface's block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PassRig.h"
#include "Serialization/ZodivCluster.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace backendtest;
using namespace platform::d3d11;

class BlendPreset : public PassRig {
protected:
    void SetUp() override {
        PassRig::SetUp();
        useFragment(g_solidPS, g_solidPSSize, ShaderProfileCode("ps40"), 16, 0);
    }
};

TEST_F(BlendPreset, EachPresetBlendsAsItsFactorsSay) {
    // Source (0.6, 0.2, 0.4, 0.5) over destination (0.2, 0.4, 0.6, 0.8).
    struct Case {
        // Colour and alpha are worked out separately. Preset 3 gives red 0.6 * (1 - 0.2) + 0.2 *
        // (1 - 0.6) = 0.56. Presets 1, 4 and 5 give alpha 0.5 * 0.5 + 0.8 * 0.5 = 0.65, while the
        // others put out the source's 0.5.
        uint32_t preset;
        float red, green, blue, alpha;
    } cases[] = {
        {0, 0.6f, 0.2f, 0.4f, 0.5f},    // off
        {1, 0.8f, 0.6f, 1.0f, 0.65f},   // one, one; alpha by source alpha
        {2, 0.08f, 0.32f, 0.36f, 0.5f},  // zero, inverse source colour
        {3, 0.56f, 0.44f, 0.52f, 0.5f},  // inverse destination colour, inverse source colour
        {4, 0.5f, 0.5f, 0.8f, 0.65f},   // source alpha, one
        {5, 0.4f, 0.3f, 0.5f, 0.65f},   // source alpha, inverse source alpha
        {6, 0.6f, 0.2f, 0.4f, 0.5f},    // off
    };
    placeQuad(-1, 1, 1, -1);
    setColour(0.6f, 0.2f, 0.4f, 0.5f);
    for (const Case& c : cases) {
        // The previous case's result is still in the target, so the destination colour has to be
        // restored before the next draw.
        clear(0.2f, 0.4f, 0.6f, 0.8f);
        BindShaderProgramResources(&m_binding);
        ASSERT_EQ(m_pass.applyRenderStates(&PRenderInterface::GetInstance()), PE_NOERR);
        // The preset is set after the pass's states, so that a preset chosen from the pass's
        // description cannot replace it. For the same reason the draw goes straight to the context
        // and not through drawQuad.
        PRenderInterface::GetInstance().setBlendPreset(c.preset);
        EXPECT_EQ(PRenderInterface::GetInstance().getBlendPreset(), c.preset);
        m_context->Draw(6, 0);
        const uint32_t drawn = pixel(4, 4);
        const float expected[4] = {c.red, c.green, c.blue, c.alpha};
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_NEAR(Channel(drawn, channel), expected[channel] * 255.0f, 2.0f)
                << "preset " << c.preset << " channel " << channel;
        }
    }
}

TEST_F(BlendPreset, ADescriptionSelectsTheFirstOtherPresetWithItsFactors) {
    PRenderInterface& renderInterface = PRenderInterface::GetInstance();
    // The description starts from the pass state's defaults, and the factors set here are those
    // for colour. MAX would spoil the matches below if operations counted.
    auto description = [](bool enable, D3D11_BLEND source, D3D11_BLEND destination) {
        CD3D11_BLEND_DESC desc;
        desc = PShaderPassStateD3D11().m_blendDesc;
        desc.RenderTarget[0].BlendEnable = enable;
        desc.RenderTarget[0].SrcBlend = source;
        desc.RenderTarget[0].DestBlend = destination;
        desc.RenderTarget[0].BlendOp = D3D11_BLEND_OP_MAX;  // operations are not compared
        return desc;
    };
    // Presets 0 and 6 both leave blending off, which gives the same pixels as factors one and
    // zero. Starting from 0 shows that the search passes over the current preset and takes the
    // next one that fits.
    renderInterface.setBlendPreset(0);
    renderInterface.selectBlendPreset(description(true, D3D11_BLEND_ONE, D3D11_BLEND_ZERO));
    EXPECT_EQ(renderInterface.getBlendPreset(), 6u) << "preset 0 is current: the search goes on to 6";
    renderInterface.selectBlendPreset(description(true, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA));
    EXPECT_EQ(renderInterface.getBlendPreset(), 5u);
    renderInterface.selectBlendPreset(description(true, D3D11_BLEND_DEST_ALPHA, D3D11_BLEND_ZERO));
    EXPECT_EQ(renderInterface.getBlendPreset(), 5u) << "no preset has the factors: nothing changes";

    d3d::testing::RecordCalls(true);
    // Preset 5 is current and no other has these factors, so it stays and the device sees no call.
    renderInterface.selectBlendPreset(description(true, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA));
    EXPECT_EQ(renderInterface.getBlendPreset(), 5u);
    EXPECT_TRUE(d3d::testing::TakeCallLog().empty()) << "the current preset matching sends nothing";
    // With blending disabled the factors do not count: both calls choose preset 6, though they
    // name the factors of presets 4 and 1. The second finds 6 already current and is still sent,
    // hence two calls in the log.
    renderInterface.selectBlendPreset(description(false, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_ONE));
    renderInterface.selectBlendPreset(description(false, D3D11_BLEND_ONE, D3D11_BLEND_ONE));
    EXPECT_EQ(renderInterface.getBlendPreset(), 6u);
    std::vector<std::string> calls = d3d::testing::TakeCallLog();
    ASSERT_EQ(calls.size(), 2u) << "without blending preset 6 is sent every time";
    // Searching backwards from position 0 can match just at the start, so a result of 0 means that
    // the entry begins with this name, whatever follows it.
    EXPECT_EQ(calls[0].rfind("OMSetBlendState", 0), 0u);
    // Presets run from 0 to 6, so 7 is out of range and is ignored. The log can be empty here
    // because the TakeCallLog above also cleared it.
    renderInterface.setBlendPreset(7);
    EXPECT_TRUE(d3d::testing::TakeCallLog().empty());
    EXPECT_EQ(renderInterface.getBlendPreset(), 6u);
    d3d::testing::RecordCalls(false);
}

TEST_F(BlendPreset, APassSelectsThePresetOfItsBlendDescriptionNeverItsOwnObject) {
    m_pass.m_state.m_blendDesc.RenderTarget[0].BlendEnable = 1;
    m_pass.m_state.m_blendDesc.RenderTarget[0].SrcBlend = D3D11_BLEND_SRC_ALPHA;
    m_pass.m_state.m_blendDesc.RenderTarget[0].DestBlend = D3D11_BLEND_ONE;
    placeQuad(-1, 1, 1, -1);
    setColour(0.6f, 0.2f, 0.4f, 0.5f);
    clear(0.2f, 0.4f, 0.6f, 0.8f);
    drawQuad(-1, 1, 1, -1);
    EXPECT_EQ(PRenderInterface::GetInstance().getBlendPreset(), 4u);
    // Channel 2 is blue: 0.4 * 0.5 + 0.6 = 0.8. It would be 0.4 with blending off and 0.5 with
    // inverse source alpha as the destination factor.
    EXPECT_NEAR(Channel(pixel(4, 4), 2), 0.8f * 255, 2) << "source alpha, one";
}

// The short path of the clear: a pass state's already created states,
// blending through the preset of its description; a state whose blend
// object is missing leaves the current preset.
TEST_F(BlendPreset, BindingCreatedStatesSelectsThePresetOfTheBlendDescription) {
    PRenderInterface& renderInterface = PRenderInterface::GetInstance();
    PShaderPassStateD3D11 state;
    state.m_blendDesc.RenderTarget[0].BlendEnable = 1;
    state.m_blendDesc.RenderTarget[0].SrcBlend = D3D11_BLEND_SRC_ALPHA;
    state.m_blendDesc.RenderTarget[0].DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    // Starting from a preset other than the 5 that the description asks for shows whether
    // bindStates changed it.
    renderInterface.setBlendPreset(0);
    EXPECT_EQ(state.bindStates(&renderInterface), PE_NOERR);
    EXPECT_EQ(renderInterface.getBlendPreset(), 0u) << "no blend object yet: the preset stays";
    ASSERT_EQ(state.createResources(), PE_NOERR);
    d3d::testing::RecordCalls(true);
    EXPECT_EQ(state.bindStates(&renderInterface), PE_NOERR);
    const std::vector<std::string> calls = d3d::testing::TakeCallLog();
    d3d::testing::RecordCalls(false);
    EXPECT_EQ(renderInterface.getBlendPreset(), 5u);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].rfind("RSSetState", 0), 0u) << calls[0];
    EXPECT_EQ(calls[1].rfind("OMSetBlendState", 0), 0u) << calls[1];
    EXPECT_EQ(calls[2].rfind("OMSetDepthStencilState", 0), 0u) << calls[2];
    // The state's own objects are released here. The render interface is a singleton, so its
    // preset is put back to one that does not blend.
    state.releaseStates();
    renderInterface.setBlendPreset(6);
}

// A cluster makes pass states of its own through their class record, with
// the defaults, and gives their state objects back when it goes.
TEST_F(BlendPreset, AClusterMakesAPassStateWithItsDefaultsAndReleasesItsObjects) {
    PClassDescriptor* type = GetTypeDescriptor<PShaderPassStateD3D11>();
    EXPECT_EQ(type->m_flags & PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR, 0u);
    const size_t live = d3d::testing::LiveObjectCount();
    {
        PCluster cluster;
        // The cluster owns what it creates, so the test neither deletes the object nor calls
        // releaseStates. The end of the block destroys the cluster, and the four objects that
        // createResources made must go with it.
        void* object = cluster.createInstances(1, type, 0);
        ASSERT_NE(object, nullptr);
        auto* state = static_cast<PShaderPassStateD3D11*>(object);
        EXPECT_EQ(state->m_rasterDesc.CullMode, D3D11_CULL_NONE);
        EXPECT_EQ(state->m_rasterDesc.MultisampleEnable, 1);
        EXPECT_EQ(state->m_blendDesc.RenderTarget[0].RenderTargetWriteMask, 0x0F);
        ASSERT_EQ(state->createResources(), PE_NOERR);
        EXPECT_EQ(d3d::testing::LiveObjectCount(), live + 4);
    }
    EXPECT_EQ(d3d::testing::LiveObjectCount(), live);
}

TEST_F(BlendPreset, PresetsAreMadeWithTheDeviceAndReleasedWithIt) {
    PRenderInterface& renderInterface = PRenderInterface::GetInstance();
    const size_t live = d3d::testing::LiveObjectCount();
    // Creation can be repeated: presets that exist are kept, so the count does not rise.
    ASSERT_EQ(renderInterface.createBlendPresets(), PE_NOERR);
    EXPECT_EQ(d3d::testing::LiveObjectCount(), live) << "the device made them already";
    renderInterface.releaseBlendPresets();
    // With the presets gone the current one reads 7, one past the last, so it matches no real
    // preset.
    EXPECT_EQ(renderInterface.getBlendPreset(), 7u);
    EXPECT_EQ(d3d::testing::LiveObjectCount(), live - 7);
    // The refusal applies to one call, and creation gives up at it with no preset made. The next
    // attempt starts again and brings back all seven.
    d3d::testing::FailNextCall("CreateBlendState");
    EXPECT_EQ(renderInterface.createBlendPresets(), PE_UNKNOWN_ERROR);
    EXPECT_EQ(d3d::testing::LiveObjectCount(), live - 7) << "the first refusal stops the creation";
    EXPECT_EQ(renderInterface.createBlendPresets(), PE_NOERR);
    EXPECT_EQ(d3d::testing::LiveObjectCount(), live);
}

TEST_F(BlendPreset, StateCommandsChangeTheRenderInterfacesBlock) {
    PRenderInterface& renderInterface = PRenderInterface::GetInstance();
    const PShaderPassStateD3D11& block = renderInterface.getRenderState();
    // The codes are not D3D11 enum values: 6 gives SRC_ALPHA, whose enum value is 5. One pair of
    // factors serves colour and alpha, and the matching preset, 5, is selected at once.
    renderInterface.setBlendMode(true, 6, 7);
    EXPECT_EQ(block.m_blendDesc.RenderTarget[0].SrcBlend, D3D11_BLEND_SRC_ALPHA);
    EXPECT_EQ(block.m_blendDesc.RenderTarget[0].DestBlend, D3D11_BLEND_INV_SRC_ALPHA);
    EXPECT_EQ(block.m_blendDesc.RenderTarget[0].SrcBlendAlpha, D3D11_BLEND_SRC_ALPHA);
    EXPECT_EQ(block.m_blendDesc.RenderTarget[0].DestBlendAlpha, D3D11_BLEND_INV_SRC_ALPHA);
    EXPECT_EQ(renderInterface.getBlendPreset(), 5u);
    renderInterface.setBlendModeSeparate(true, 14, 11, 8, 99);
    EXPECT_EQ(block.m_blendDesc.RenderTarget[0].SrcBlend, D3D11_BLEND_SRC_ALPHA_SAT);
    EXPECT_EQ(block.m_blendDesc.RenderTarget[0].DestBlend, D3D11_BLEND_INV_BLEND_FACTOR);
    EXPECT_EQ(block.m_blendDesc.RenderTarget[0].SrcBlendAlpha, D3D11_BLEND_DEST_ALPHA);
    EXPECT_EQ(block.m_blendDesc.RenderTarget[0].DestBlendAlpha, D3D11_BLEND_ONE) << "unknown codes are one";
    // An unknown operation code, 9 here, becomes ADD, much as an unknown factor becomes ONE.
    // setCullMode differs: it ignores a code it does not know.
    renderInterface.setBlendOperation(2, 9);
    EXPECT_EQ(block.m_blendDesc.RenderTarget[0].BlendOp, D3D11_BLEND_OP_REV_SUBTRACT);
    EXPECT_EQ(block.m_blendDesc.RenderTarget[0].BlendOpAlpha, D3D11_BLEND_OP_ADD);
    renderInterface.setCullMode(2);
    EXPECT_EQ(block.m_rasterDesc.CullMode, D3D11_CULL_BACK);
    renderInterface.setCullMode(5);
    EXPECT_EQ(block.m_rasterDesc.CullMode, D3D11_CULL_BACK) << "another code keeps the cull mode";
    EXPECT_EQ(block.m_rasterDesc.FrontCounterClockwise, 0);
    // Comparison codes have their own numbering too: 6 is GREATER_EQUAL, which is 7 in D3D11, and
    // 1 in the stencil call below is LESS, which is 2.
    renderInterface.setDepthTest(true, 6);
    EXPECT_EQ(block.m_depthDesc.DepthFunc, D3D11_COMPARISON_GREATER_EQUAL);
    renderInterface.setDepthWrite(false);
    EXPECT_EQ(block.m_depthDesc.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ZERO);
    renderInterface.setColourWriteMask(true, false, true, false);
    // Red is 1, green 2, blue 4 and alpha 8, so red and blue make 1 + 4 = 5.
    EXPECT_EQ(block.m_blendDesc.RenderTarget[0].RenderTargetWriteMask, 5);
    // Codes 2, 7 and 5 are the front face's operations on stencil fail, depth fail and pass; the
    // last three, 6, 3 and 4, are the back face's in the same order. D3D11 has one read mask and
    // one write mask for both faces, filled here from 0x1F and 0xF0.
    renderInterface.setStencil(true, 3, 0, 0x1F, 2, 7, 5, 0xF0, 1, 0, 0, 6, 3, 4);
    EXPECT_EQ(block.m_depthDesc.StencilEnable, 1);
    EXPECT_EQ(block.m_depthDesc.StencilReadMask, 0x1F);
    EXPECT_EQ(block.m_depthDesc.StencilWriteMask, 0xF0);
    EXPECT_EQ(block.m_depthDesc.FrontFace.StencilFunc, D3D11_COMPARISON_EQUAL);
    EXPECT_EQ(block.m_depthDesc.FrontFace.StencilFailOp, D3D11_STENCIL_OP_REPLACE);
    EXPECT_EQ(block.m_depthDesc.FrontFace.StencilDepthFailOp, D3D11_STENCIL_OP_INVERT);
    EXPECT_EQ(block.m_depthDesc.FrontFace.StencilPassOp, D3D11_STENCIL_OP_INCR);
    EXPECT_EQ(block.m_depthDesc.BackFace.StencilFunc, D3D11_COMPARISON_LESS);
    EXPECT_EQ(block.m_depthDesc.BackFace.StencilFailOp, D3D11_STENCIL_OP_DECR);
    EXPECT_EQ(block.m_depthDesc.BackFace.StencilDepthFailOp, D3D11_STENCIL_OP_INCR_SAT);
    EXPECT_EQ(block.m_depthDesc.BackFace.StencilPassOp, D3D11_STENCIL_OP_DECR_SAT);
    // Back to the defaults for the tests that follow in this process.
    renderInterface.setCullMode(0);
    renderInterface.setDepthTest(true, 1);
    renderInterface.setDepthWrite(true);
    renderInterface.setColourWriteMask(true, true, true, true);
    renderInterface.setStencil(false, 7, 0, 0xFF, 0, 0, 0, 0xFF, 7, 0, 0, 0, 0, 0);
    // This undoes setBlendMode as well, since both commands write the same four factors.
    renderInterface.setBlendModeSeparate(false, 1, 0, 1, 0);
    renderInterface.setBlendOperation(0, 0);
}

}  // namespace
