// A draw's vertex streams: each stream location of the pass names a stream
// record in row 3, whose block, stream and slot feed that input slot of the
// vertex program; 16 slots are set on a 10_0 device and 32 otherwise, and a
// block that is not on the device stops the binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PassRig.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace backendtest;
using namespace platform::d3d11;

constexpr uint32_t kRed = 0xFF0000FFu;  // RGBA8 bytes read as a little-endian word
constexpr uint32_t kGreen = 0xFF00FF00u;

class VertexStreams : public PassRig {
protected:
    void SetUp() override {
        PassRig::SetUp();
        if (HasFatalFailure()) return;
        prepare();
    }

    // vsStreams with POSITION in input slot 0 and COLOR in slot 1, the pixel
    // program showing the colour; the pass's locations name the colour record
    // at 40 first and the position record at 8 second, so the input slots
    // follow the locations, not the records. The row starts with its size.
    void prepare() {
        SetCode(m_vertex, g_streamsVS, g_streamsVSSize, ShaderProfileCode("vs40"));
        m_vertex.m_constantBufferSize = 0;
        DescribeStreams(m_vertex.m_inputLayout, true);
        m_vertex.m_inputLayout.m_streams[0].m_inputSlot = 1;
        m_vertex.m_inputLayout.m_streams[1].m_inputSlot = 0;
        useFragment(g_streamColourPS, g_streamColourPSSize, ShaderProfileCode("ps40"), 0,
                    PShaderProgramD3D11::NO_CONSTANT_BUFFER);
        ASSERT_EQ(m_pass.m_streamLocations.resize(2), PE_NOERR);
        m_pass.m_streamLocations[0].m_offset = 40;
        m_pass.m_streamLocations[1].m_offset = 8;
        const uint32_t rowSize = sizeof(m_row);
        std::memcpy(m_row, &rowSize, 4);
        m_pass.m_state.m_rasterDesc.CullMode = D3D11_CULL_NONE;
        m_capture.m_rows[3] = m_row;
    }

    void TearDown() override {
        m_context->ClearState();  // the context lets go of the blocks' buffers first
        for (Zodiv::PGeometry::PDataBlock* block : {&m_block, &m_spare}) {
            if (block->isBound()) block->unbind();
        }
        PassRig::TearDown();
    }

    void recordStreams(Zodiv::PGeometry::PDataBlock* block, uint32_t positionSlot, uint32_t colourSlot) {
        PutStreamRecord(m_row, 8, block, &block->m_streams[0], positionSlot);
        PutStreamRecord(m_row, 40, block, &block->m_streams[1], colourSlot);
    }

    // Binds the pass and its streams, then draws the six corners.
    bool drawStreams() {
        clear(0, 0, 0, 0);
        if (m_binding.m_pass != &m_pass && BindShaderPass(&m_binding, &m_pass) != PE_NOERR) return false;
        const bool bound = BindShaderVertexStreams(&m_binding, &m_capture);
        BindShaderProgramResources(&m_binding);
        EXPECT_EQ(m_pass.applyRenderStates(&PRenderInterface::GetInstance()), PE_NOERR);
        EXPECT_TRUE(PRenderInterface::GetInstance().draw(2, 0, 6));
        return bound;
    }

    Zodiv::PGeometry::PDataBlock m_block;
    Zodiv::PGeometry::PDataBlock m_spare;
    uint8_t m_row[64] = {};
};

TEST_F(VertexStreams, TheRecordsOfRowThreeFeedTheInputSlotsInThePassesOrder) {
    // Placed behind another block in the shared dynamic buffer: the block's
    // offset there adds to each stream's own.
    ASSERT_EQ(PRenderInterface::GetInstance().selectDynamicSet(0), PE_NOERR);
    Zodiv::PGeometry::PDataBlock blocks[2];
    blocks[0].m_dataSize = 4;
    const std::vector<StreamCorner> corners = WholeTarget(kRed, kGreen);
    ASSERT_EQ(blocks[1].initialize(sizeof(StreamCorner), 6, 2), PE_NOERR);
    blocks[1].m_streams[1].m_offset = 8;
    blocks[1].updateDataSize();
    ASSERT_EQ(PRenderInterface::GetInstance().setVertexBuffers(0, blocks, 2, nullptr), PE_NOERR);
    ASSERT_EQ(blocks[1].m_offsetInVertexBuffer, 16u);
    std::memcpy(blocks[1].m_cpuData, corners.data(), blocks[1].m_dataSize);
    ASSERT_EQ(PRenderInterface::GetInstance().uploadDynamicBuffers(0), PE_NOERR);
    recordStreams(&blocks[1], blocks[1].m_currentBuffer, blocks[1].m_currentBuffer);

    d3d::testing::RecordCalls(true);
    ASSERT_TRUE(drawStreams());
    d3d::testing::RecordCalls(false);
    std::vector<std::string> streamCalls;
    for (const std::string& call : d3d::testing::TakeCallLog()) {
        if (call.rfind("IASet", 0) == 0) streamCalls.push_back(call);
    }
    EXPECT_EQ(streamCalls, (std::vector<std::string>{"IASetVertexBuffers(0, 32)", "IASetInputLayout(0, 0)",
                                                     "IASetPrimitiveTopology(4, 0)"}));
    EXPECT_EQ(pixel(0, 0), kRed);
    EXPECT_EQ(pixel(7, 7), kGreen);
    EXPECT_EQ(pixel(5, 1), kRed);
    m_context->ClearState();  // before the shared buffer's blocks go
}

TEST_F(VertexStreams, ABlockOffTheDeviceStopsTheBindingAndNothingReachesTheContext) {
    FillStreamBlock(m_block, WholeTarget(kRed, kRed));
    ASSERT_EQ(m_spare.initialize(sizeof(StreamCorner), 6, 2), PE_NOERR);  // never bound
    const struct {
        const char* what;
        bool createProgram;
        bool withRow;
        bool withPass;
        bool spareBlock;
        bool expected;
    } cases[] = {
        {"no input layout yet", false, true, true, false, false},
        {"no row 3", true, false, true, false, true},
        {"no pass", true, true, false, false, true},
        {"a block that is not bound", true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.createProgram) {
            ASSERT_EQ(m_vertex.createResources(), PE_NOERR);
        }
        recordStreams(&m_block, 0, 0);
        if (c.spareBlock) PutStreamRecord(m_row, 40, &m_spare, &m_spare.m_streams[1], 0);
        PShaderParameterCapture capture;
        capture.m_pass = c.withPass ? &m_pass : nullptr;
        capture.m_rows[3] = c.withRow ? m_row : nullptr;
        d3d::testing::RecordCalls(true);
        EXPECT_EQ(m_vertex.bindVertexStreams(&PRenderInterface::GetInstance(), &capture), c.expected);
        d3d::testing::RecordCalls(false);
        EXPECT_TRUE(d3d::testing::TakeCallLog().empty());
    }
    // Without a vertex program there is nothing to bind.
    PShaderPassBinding empty;
    empty.m_renderInterface = &PRenderInterface::GetInstance();
    EXPECT_TRUE(BindShaderVertexStreams(&empty, &m_capture));
}

TEST_F(VertexStreams, ASlotBeyondTheBlocksBuffersBindsNoBuffer) {
    FillStreamBlock(m_block, WholeTarget(kRed, kRed));
    recordStreams(&m_block, 0, 0);
    ASSERT_TRUE(drawStreams());
    EXPECT_EQ(pixel(4, 4), kRed);
    recordStreams(&m_block, 1, 0);  // the block has one slot
    EXPECT_TRUE(drawStreams());
    EXPECT_EQ(pixel(4, 4), 0u) << "no positions: nothing drawn";
}

// 16 input slots on a 10_0 device, 32 on the others.
class VertexStreamSlots : public VertexStreams, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        StartUp();
        d3d::testing::ResetDevices();
        w32::testing::ResetWindows();
        d3d::testing::SetHardwareFeatureLevel(GetParam());
        startDevice();
        if (HasFatalFailure()) return;
        prepare();
    }
};

TEST_P(VertexStreamSlots, TheFeatureLevelGivesTheNumberOfSlotsSet) {
    ASSERT_EQ(PRenderInterface::GetInstance().getFeatureLevel(), GetParam());
    FillStreamBlock(m_block, WholeTarget(kGreen, kGreen));
    recordStreams(&m_block, 0, 0);
    ASSERT_EQ(m_vertex.createResources(), PE_NOERR);
    d3d::testing::RecordCalls(true);
    ASSERT_TRUE(m_vertex.bindVertexStreams(&PRenderInterface::GetInstance(), &m_capture));
    d3d::testing::RecordCalls(false);
    const std::string expected = GetParam() == D3D_FEATURE_LEVEL_10_0 ? "IASetVertexBuffers(0, 16)"
                                                                       : "IASetVertexBuffers(0, 32)";
    EXPECT_EQ(d3d::testing::TakeCallLog(), (std::vector<std::string>{expected, "IASetInputLayout(0, 0)"}));
    ASSERT_TRUE(drawStreams());
    EXPECT_EQ(pixel(2, 6), kGreen);
}

INSTANTIATE_TEST_SUITE_P(Levels, VertexStreamSlots, ::testing::Values(0xB000u, 0xA100u, 0xA000u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param == 0xB000u ? "Level11_0" : info.param == 0xA100u ? "Level10_1"
                                                                                                 : "Level10_0";
                         });

}  // namespace
