// The render thread binds the vertex streams of every draw it applies a pass
// for, also when neither the pass nor its rows changed: a drawn clear in
// between has put its own input layout and vertex buffers in their place.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11MeshSegment.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "RenderingTestWindow.h"
#include "d3d11/D3DCompiler.h"

namespace {

using namespace renderingtest;

// The position and colour come straight from the two vertex streams and no constants are read, so
// a drawn pixel's colour depends only on the input layout and vertex buffers bound at the draw.
const char* const kSource = R"(
struct StreamIn { float2 position : POSITION; float4 colour : COLOR; };
struct Out { float4 position : SV_Position; float4 colour : COLOR; };
Out vsMain(StreamIn input) {
    Out output;
    output.position = float4(input.position, 0.5, 1);
    output.colour = input.colour;
    return output;
}
float4 psMain(Out input) : SV_Target { return input.colour; }
)";

// Serves both program types. A failed ASSERT here returns from this function only, not from its
// caller.
template <class Program>
void Compile(Program& program, const char* entry, const char* profile) {
    d3d::ID3DBlob* code = nullptr;
    ASSERT_EQ(d3d::D3DCompile(kSource, std::strlen(kSource), "streams.hlsl", nullptr, nullptr, entry, profile, 0, 0,
                              &code, nullptr),
              d3d::S_OK);
    const auto* bytes = static_cast<const uint8_t*>(code->GetBufferPointer());
    const uint32_t size = uint32_t(code->GetBufferSize());
    // The bytecode is copied into storage the program holds, since the blob that owns the original
    // bytes is released on the next line.
    program.m_compiledCode.setArray(PArray<uint8_t>::copyToNewStorage(size, bytes, size), size);
    code->Release();
    program.m_globalConstantBufferIndex = PShaderProgramD3D11::NO_CONSTANT_BUFFER;
}

class PassStreams : public RecordingFixture {
protected:
    // One interleaved vertex of 12 bytes: position at byte 0, colour at byte 8. The colour is read
    // as R8G8B8A8, so its lowest byte is red.
    struct Corner {
        float x, y;
        uint32_t colour;
    };

    void SetUp() override {
        RecordingFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        Compile(m_vertex, "vsMain", "vs_4_0");
        Compile(m_fragment, "psMain", "ps_4_0");
        PStreamInputLayoutD3D11& layout = m_vertex.m_inputLayout;
        ASSERT_EQ(layout.m_streams.resize(2), PE_NOERR);
        ASSERT_EQ(layout.m_streams[0].m_semantic.assign("POSITION"), PE_NOERR);
        layout.m_streams[0].m_renderType = &PGeometry::g_renderDataTypeVertex;
        layout.m_streams[0].m_d3dFormat = d3d::DXGI_FORMAT_R32G32_FLOAT;
        ASSERT_EQ(layout.m_streams[1].m_semantic.assign("COLOR"), PE_NOERR);
        layout.m_streams[1].m_renderType = &PGeometry::g_renderDataTypeColor;
        layout.m_streams[1].m_d3dFormat = d3d::DXGI_FORMAT_R8G8B8A8_UNORM;
        // The colour is fetched from input slot 1, apart from the position, although both streams
        // lie in the same block. Both slots must therefore be bound for a correct draw.
        layout.m_streams[1].m_inputSlot = 1;
        m_pass.m_vertexProgram = &m_vertex;
        m_pass.m_fragmentProgram = &m_fragment;
        // With culling and the depth test off, neither the winding of the corners nor an earlier
        // depth value can reject the quad, so a missing pixel points to the streams.
        m_pass.m_state.m_rasterDesc.CullMode = d3d::D3D11_CULL_NONE;
        m_pass.m_state.m_depthDesc.DepthEnable = 0;
        ASSERT_EQ(m_pass.m_streamLocations.resize(2), PE_NOERR);
        // The per-pass block starts with its size; the records follow it.
        m_pass.m_streamLocations[0].m_offset = 8;
        // Record 1 follows record 0 at 8 + 24 * 1 = 32. These offsets must match the ones the
        // records are copied to at the end of SetUp.
        m_pass.m_streamLocations[1].m_offset = 32;

        // Red over the whole target, from a block of its own.
        const uint32_t red = 0xFF0000FFu;
        // Two triangles share the diagonal from (1, 1) to (-1, -1) and together fill clip space
        // from -1 to 1 on both axes.
        const Corner corners[6] = {{-1, 1, red}, {1, 1, red}, {-1, -1, red}, {1, 1, red}, {1, -1, red}, {-1, -1, red}};
        {
            PRenderContextLock lock;
            // A stride of 12 bytes, six elements and two streams, matching the corners array that
            // is copied in whole below.
            ASSERT_EQ(m_block.initialize(sizeof(Corner), 6, 2), PE_NOERR);
            // The colour stream starts 8 bytes into each Corner; the data size is updated after
            // this change and before the block is bound.
            m_block.m_streams[1].m_offset = 8;
            m_block.updateDataSize();
            ASSERT_EQ(m_block.bind(), PE_NOERR);
            PGeometry::PDataBlockMapping mapping;
            ASSERT_EQ(m_block.beginWrite(&mapping), PE_NOERR);
            std::memcpy(mapping.m_pointer, corners, sizeof(corners));
            ASSERT_EQ(m_block.endWrite(&mapping), PE_NOERR);
        }
        for (uint32_t i = 0; i < 2; ++i) {
            PShaderParameterCaptureBufferStream record;
            record.m_dataBlock = &m_block;
            record.m_vertexStream = &m_block.m_streams[i];
            // Taken after the corners are written, so the record names the buffer that is current
            // from then on.
            record.m_bufferIndex = m_block.m_currentBuffer;
            record.m_padding = 0;
            // The records take bytes 8 to 31 and 32 to 55, which fits the 64-byte row.
            std::memcpy(m_streamRow + 8 + 24 * i, &record, sizeof(record));
        }
        const uint32_t rowSize = sizeof(m_streamRow);
        std::memcpy(m_streamRow, &rowSize, 4);
    }
    void TearDown() override {
        // Queued work may still use the programs, the pass and the block, so the render thread has
        // to finish before they are released.
        m_renderer.waitForRenderThread();
        {
            PRenderContextLock lock;
            // Unbinds everything from the context first, so it no longer holds the shaders, states
            // and buffers released below.
            PRenderInterface::GetInstance().getContext()->ClearState();
            m_vertex.releaseResources();
            m_fragment.releaseResources();
            m_pass.m_state.releaseStates();
            m_block.unbind();
        }
        RecordingFixture::TearDown();
    }

    // The back buffer's pixel as a little-endian word of its RGBA bytes.
    static uint32_t Pixel(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y) {
        uint32_t word = 0;
        // Assumes rows of 64 pixels of 4 bytes with no padding: pixel (8, 16) starts at byte 16 *
        // 256 + 32 = 4128.
        std::memcpy(&word, pixels.data() + size_t(y) * 64 * 4 + size_t(x) * 4, 4);
        return word;
    }

public:
    // Public because the callback reaches these members through a PassStreams pointer, which
    // protected access from the derived test class would not allow.
    PShaderVertexProgram m_vertex;
    PShaderFragmentProgram m_fragment;
    PShaderPass m_pass;
    PGeometry::PDataBlock m_block;
    alignas(16) uint8_t m_streamRow[64] = {};
};

TEST_F(PassStreams, TheStreamsAreBoundAgainAfterADrawnClear) {
    struct Call {
        PassStreams* m_test;
        // Starting as errors, the results also fail the checks if the callback never runs.
        PResult m_results[2] = {PE_UNKNOWN_ERROR, PE_UNKNOWN_ERROR};
    } call{this};
    auto run = [](PRenderCallbackArguments* arguments) {
        auto* c = static_cast<Call*>(arguments->m_userData);
        PRenderInterface& ri = *arguments->m_renderInterface;
        // Entry 3 is the row with the stream records; the other three stay null.
        uint8_t* rows[4] = {nullptr, nullptr, nullptr, c->m_test->m_streamRow};
        ri.bindRenderTargets(0);
        // Blue marks what the first draw fails to cover.
        ri.setClearColour(0, 0, 1, 1);
        ri.clear(PCLEAR_COLOUR);
        c->m_results[0] = PRenderThread::GetInstance().applyPassWithRows(&c->m_test->m_pass, rows, nullptr);
        ri.draw(2, 0, 6);
        // A clear drawn over the left half, then the same pass and rows again.
        ri.setViewport(0, 0, 32, 32);
        ri.setClearColour(0, 0, 0, 1);
        ri.clear(PCLEAR_COLOUR);
        // Back to the full 64 by 32 target, so the second draw covers both halves again.
        ri.setViewport(0, 0, 64, 32);
        // The same pass and row pointers as before, so nothing here looks changed; only the clear
        // has replaced the bound streams. Without a new binding the left half would not turn red
        // again.
        c->m_results[1] = PRenderThread::GetInstance().applyPassWithRows(&c->m_test->m_pass, rows, nullptr);
        ri.draw(2, 0, 6);
    };
    ASSERT_EQ(m_renderer.insertCallback(run, &call), PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    EXPECT_EQ(call.m_results[0], PE_NOERR);
    EXPECT_EQ(call.m_results[1], PE_NOERR);
    PRenderContextLock lock;
    const std::vector<uint8_t> pixels = ReadBackBuffer(PRenderInterface::GetInstance());
    EXPECT_EQ(Pixel(pixels, 8, 16), 0xFF0000FFu) << "the left half was drawn again after its clear";
    // This pixel lies outside the second clear and is red from the first draw already; the one at
    // x = 8 is what shows the second draw.
    EXPECT_EQ(Pixel(pixels, 56, 16), 0xFF0000FFu);
}

// A draw whose stream record names a block that is not on the device is not
// issued: its input slots would still hold the previous draw's buffers.
TEST_F(PassStreams, ADrawWhoseStreamsCannotBeBoundIsNotIssued) {
    // Given the same shape as m_block, but bind is not called on it.
    PGeometry::PDataBlock offDevice;
    ASSERT_EQ(offDevice.initialize(sizeof(Corner), 6, 2), PE_NOERR);
    alignas(16) uint8_t offRow[64] = {};
    const uint32_t offRowSize = sizeof(offRow);
    std::memcpy(offRow, &offRowSize, 4);
    for (uint32_t i = 0; i < 2; ++i) {
        PShaderParameterCaptureBufferStream record;
        record.m_dataBlock = &offDevice;
        record.m_vertexStream = &offDevice.m_streams[i];
        record.m_bufferIndex = 0;
        record.m_padding = 0;
        std::memcpy(offRow + 8 + 24 * i, &record, sizeof(record));
    }
    PGeometry::PMeshSegment segment;
    segment.m_primitiveType = PGeometry::PPRIMITIVE_TRIANGLES;
    // One use for each of the two draws; both must be given back, including that of the skipped
    // draw.
    int32_t uses = 2;
    PRenderReferenceList references{1, 0, {&uses}};
    auto command = [](PRenderCommandType type) {
        PRenderCommand c{};
        c.m_type = type;
        return c;
    };
    // Both draws share the pass, segment and count and differ only in the stream row, so that row
    // alone decides whether a draw is issued.
    auto draw = [&](uint8_t* streamRow) {
        PRenderDrawRecord record{};
        record.m_pass = &m_pass;
        record.m_segment = &segment;
        record.m_rows[3] = streamRow;
        record.m_references = &references;
        record.m_count = 6;
        PRenderCommand c = command(PRC_DRAW);
        std::memcpy(c.m_payload, &record, sizeof(record));
        return c;
    };
    // Red from the bound block, then a green clear, then the draw that cannot
    // bind its streams: the green stays.
    PRenderCommand green = command(PRC_SET_CLEAR_COLOUR);
    green.put<float>(8, 0.0f);
    green.put<float>(12, 1.0f);
    green.put<float>(16, 0.0f);
    green.put<float>(20, 1.0f);
    PRenderCommand begin = command(PRC_BEGIN_SCENE);
    // No clear flags: the scene starts without clearing colour or depth.
    begin.put<uint32_t>(8, 0);
    PRenderCommand clear = command(PRC_CLEAR);
    clear.put<uint32_t>(8, PCLEAR_COLOUR);
    // The order matters: the first draw leaves valid red vertices in the input slots, so if the
    // last draw were issued with them, red would cover the green clear.
    std::vector<PRenderCommand> commands = {begin, draw(m_streamRow), green, clear, draw(offRow),
                                            command(PRC_END_SCENE)};
    ASSERT_EQ(PRenderThread::GetInstance().queueBatch(commands.data(),
                                                      reinterpret_cast<uint8_t*>(commands.data() + commands.size()),
                                                      nullptr),
              PE_NOERR);
    // The use count and the pixels are changed by the render thread, so both are read only after
    // it has finished.
    m_renderer.waitForRenderThread();
    EXPECT_EQ(uses, 0) << "drawn or skipped, each draw lets go of its resources";
    PRenderContextLock lock;
    const std::vector<uint8_t> pixels = ReadBackBuffer(PRenderInterface::GetInstance());
    // Green with full alpha is 0xFF00FF00; a draw from the leftover buffers would give 0xFF0000FF.
    EXPECT_EQ(Pixel(pixels, 8, 16), 0xFF00FF00u);
    EXPECT_EQ(Pixel(pixels, 56, 16), 0xFF00FF00u);
}

}  // namespace
