// The render thread applies passes through the state cache of the batch it
// plays: the pass and rows are bound and the work really runs on the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11MeshSegment.h"
#include "RenderingTestWindow.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "d3d11/D3DCompiler.h"
#include "win32/Win32Handle.h"
#include "win32/Win32Thread.h"

namespace {

using namespace renderingtest;

// Code of the program written in HLSL, compiled for the profile.
template <class Program>
void Compile(Program& program, const char* source, const char* entry, const char* profile, const char (&code)[5]) {
    d3d::ID3DBlob* blob = nullptr;
    ASSERT_EQ(d3d::D3DCompile(source, std::strlen(source), "playback.hlsl", nullptr, nullptr, entry, profile, 0, 0,
                              &blob, nullptr),
              d3d::S_OK);
    const auto* bytes = static_cast<const uint8_t*>(blob->GetBufferPointer());
    const uint32_t size = uint32_t(blob->GetBufferSize());
    program.m_compiledCode.setArray(PArray<uint8_t>::copyToNewStorage(size, bytes, size), size);
    blob->Release();
    program.m_shaderProfile = ShaderProfileCode(code);
    program.m_globalConstantBufferIndex = PShaderProgramD3D11::NO_CONSTANT_BUFFER;
}

PRenderCommand Command(PRenderCommandType type) {
    PRenderCommand command{};
    command.m_type = type;
    return command;
}

// The draw record from offset 8 on.
PRenderCommand DrawCommand(PRenderCommandType type, const PRenderDrawRecord& record) {
    PRenderCommand command = Command(type);
    std::memcpy(command.m_payload, &record, sizeof(record));
    return command;
}

// Played as one batch by the render thread; returns once it has been.
void Play(std::vector<PRenderCommand>& commands) {
    ASSERT_EQ(PRenderThread::GetInstance().queueBatch(commands.data(),
                                                      reinterpret_cast<uint8_t*>(commands.data() + commands.size()),
                                                      nullptr),
              PE_NOERR);
    PRenderThread::GetInstance().waitUntilIdle();
}

class Playback : public RecordingFixture {
protected:
    static constexpr uint32_t ELEMENTS = 128;

    void SetUp() override {
        RecordingFixture::SetUp();
        // Each thread writes three times its index plus one.
        const char* source = R"(
RWStructuredBuffer<uint> output : register(u0);
[numthreads(64, 1, 1)]
void csMain(uint3 id : SV_DispatchThreadID) { output[id.x] = id.x * 3 + 1; }
)";
        Compile(m_compute, source, "csMain", "cs_5_0", "cs50");
        m_pass.m_computeProgram = &m_compute;

        // Row 1 names the output buffer; the compute stage takes it at u0.
        {
            PRenderContextLock lock;
            ASSERT_EQ(m_output.createBuffers(ELEMENTS, 4, 0, nullptr), PE_NOERR);
        }
        std::memset(m_row, 0, sizeof(m_row));
        const uint32_t rowSize = sizeof(m_row);
        std::memcpy(m_row, &rowSize, 4);
        auto* record = new (m_row + 16) PShaderParameterCaptureBufferRWStructuredBuffer();
        record->m_rwStructuredBuffer = &m_output;
        PShaderParameterCaptureBufferLocationTypeConstantBuffer location;
        location.m_offset = 16;
        location.m_constantBufferLocation = 0;
        auto& table = m_pass.m_computeTexParameterLocation;
        table.m_parameterLocations.setArray(
            PArray<PShaderParameterCaptureBufferLocationTypeConstantBuffer>::copyToNewStorage(1, &location, 1), 1);
        table.m_parameterStart[1] = 0;
        table.m_parameterCount[1] = 1;
    }
    void TearDown() override {
        m_renderer.waitForRenderThread();
        {
            PRenderContextLock lock;
            m_compute.releaseResources();
            m_pass.m_state.releaseStates();
            m_output.releaseResources();
        }
        RecordingFixture::TearDown();
    }

    // A buffer's first words, read through a staging copy.
    static std::vector<uint32_t> readWords(PStructuredBuffer& buffer, uint32_t count) {
        PRenderContextLock lock;
        PRenderInterface& ri = PRenderInterface::GetInstance();
        d3d::D3D11_BUFFER_DESC desc = {count * 4, d3d::D3D11_USAGE_STAGING, 0, d3d::D3D11_CPU_ACCESS_READ, 0, 0};
        d3d::ID3D11Buffer* staging = nullptr;
        EXPECT_EQ(ri.getDevice()->CreateBuffer(&desc, nullptr, &staging), d3d::S_OK);
        ri.getContext()->CopyResource(staging, buffer.m_buffers[0].m_buffer);
        d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_EQ(ri.getContext()->Map(staging, 0, d3d::D3D11_MAP_READ, 0, &mapped), d3d::S_OK);
        std::vector<uint32_t> words(count);
        std::memcpy(words.data(), mapped.pData, count * 4);
        ri.getContext()->Unmap(staging, 0);
        staging->Release();
        return words;
    }
    std::vector<uint32_t> readOutput() { return readWords(m_output, ELEMENTS); }

    // Clears the output buffer's words to the value.
    PRenderCommand clearOutput(uint32_t value) {
        PRenderCommand command = Command(PRC_CLEAR_UNORDERED_ACCESS);
        command.put<PStructuredBufferD3D11*>(8, &m_output);
        command.put<uint32_t>(16, value);
        command.put<uint32_t>(20, 0);
        return command;
    }
    // The compute pass over the output buffer, x groups.
    PRenderCommand dispatch(uint32_t x, PRenderReferenceList* references) {
        PRenderCommand command = Command(PRC_DISPATCH);
        command.put<PShaderPassD3D11*>(16, &m_pass);
        command.put<uint8_t*>(32, m_row);  // row 1
        command.put<PRenderReferenceList*>(56, references);
        command.put<uint32_t>(64, x);
        command.put<uint32_t>(68, 1);
        command.put<uint32_t>(72, 1);
        return command;
    }

public:
    PShaderComputeProgram m_compute;
    PShaderPass m_pass;
    PStructuredBuffer m_output;
    alignas(16) uint8_t m_row[64];
};

// A pass applied with explicit rows from inside a callback goes through the
// batch's cache; outside a batch there is none.
TEST_F(Playback, PassesAppliedFromCallbacksUseTheBatchCache) {
    uint8_t* rows[4] = {nullptr, m_row, nullptr, nullptr};
    EXPECT_EQ(PRenderThread::GetInstance().applyPassWithRows(&m_pass, rows, nullptr), PE_NOT_INITIALIZED);
    struct Call {
        Playback* m_test;
        PResult m_result = PE_UNKNOWN_ERROR;
    } call{this};
    auto run = [](PRenderCallbackArguments* arguments) {
        auto* c = static_cast<Call*>(arguments->m_userData);
        uint8_t* r[4] = {nullptr, c->m_test->m_row, nullptr, nullptr};
        c->m_result = PRenderThread::GetInstance().applyPassWithRows(&c->m_test->m_pass, r, nullptr);
        arguments->m_renderInterface->getContext()->Dispatch(2, 1, 1);
    };
    ASSERT_EQ(m_renderer.insertCallback(run, &call), PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    EXPECT_EQ(call.m_result, PE_NOERR);
    EXPECT_EQ(readOutput()[100], 301u);
}

// Dispatches and draws of a compute pass run on the device through the
// batch's cache: a compute draw runs one group per 64 elements, a dispatch
// after it with the same pass and rows binds nothing again, and each command
// gives back its use of the reference list.
TEST_F(Playback, DispatchesAndComputeDrawsRunThroughTheBatchCache) {
    int32_t uses = 3;
    PRenderReferenceList references{1, 0, {&uses}};
    std::vector<PRenderCommand> first = {clearOutput(9), dispatch(1, &references)};
    Play(first);
    std::vector<uint32_t> words = readOutput();
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[63], 190u);
    EXPECT_EQ(words[64], 9u) << "one group writes 64 words; the clear before it reached the rest";
    EXPECT_EQ(words[127], 9u);
    EXPECT_EQ(uses, 2);

    PRenderDrawRecord record{};
    record.m_pass = &m_pass;
    record.m_rows[1] = m_row;
    record.m_references = &references;
    record.m_count = 65;
    std::vector<PRenderCommand> second = {clearOutput(9), DrawCommand(PRC_DRAW, record), dispatch(1, &references)};
    d3d::testing::RecordCalls(true);
    Play(second);
    const std::vector<std::string> calls = d3d::testing::TakeCallLog();
    d3d::testing::RecordCalls(false);
    words = readOutput();
    for (uint32_t i = 0; i < ELEMENTS; ++i) ASSERT_EQ(words[i], i * 3 + 1) << i;
    EXPECT_EQ(uses, 0) << "every command gave its use back";

    const auto drawn = std::find(calls.begin(), calls.end(), "Dispatch(2, 1)");
    ASSERT_NE(drawn, calls.end()) << ::testing::PrintToString(calls);
    const auto dispatched = std::find(drawn, calls.end(), "Dispatch(1, 1)");
    ASSERT_NE(dispatched, calls.end()) << ::testing::PrintToString(calls);
    for (auto call = drawn + 1; call != dispatched; ++call) {
        for (const char* rebind : {"SetShader(", "SetConstantBuffers(", "SetShaderResources(", "SetSamplers("}) {
            EXPECT_EQ(call->find(rebind), std::string::npos) << *call;
        }
    }
}

// A render-state command played while a pass is bound changes the render
// interface's state; the pass's own states are not put back over it (they
// are bound again only when the pass changes). That holds whatever the pass's
// m_importantState says: no operation reads it, so a pass marking every state
// as its own keeps the command's cull mode and blend preset in place too.
TEST_F(Playback, StateCommandsAfterABoundPassKeepTheirState) {
    for (const uint32_t important : {0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(important);
        m_pass.m_state.m_importantState = important;
        int32_t uses = 1;
        PRenderReferenceList references{1, 0, {&uses}};
        PRenderCommand cull = Command(PRC_SET_CULL_MODE);
        cull.put<uint32_t>(8, 2);
        PRenderCommand blend = Command(PRC_SET_BLEND_FUNC);  // source alpha over the rest: preset 5
        blend.put<uint8_t>(8, 1);
        blend.put<uint32_t>(12, 6);
        blend.put<uint32_t>(16, 7);
        std::vector<PRenderCommand> commands = {dispatch(1, &references), cull, blend};
        d3d::testing::RecordCalls(true);
        Play(commands);
        const std::vector<std::string> calls = d3d::testing::TakeCallLog();
        d3d::testing::RecordCalls(false);
        PRenderInterface& ri = PRenderInterface::GetInstance();
        EXPECT_EQ(ri.getRenderState().m_rasterDesc.CullMode, d3d::D3D11_CULL_BACK);
        EXPECT_EQ(ri.getBlendPreset(), 5u) << "the pass's own description (no blending) would select preset 6";
        const auto dispatched = std::find(calls.begin(), calls.end(), "Dispatch(1, 1)");
        ASSERT_NE(dispatched, calls.end()) << ::testing::PrintToString(calls);
        const auto set = std::count_if(dispatched, calls.end(), [](const std::string& call) {
            return call.rfind("RSSetState", 0) == 0 || call.rfind("OMSetDepthStencilState", 0) == 0;
        });
        EXPECT_EQ(set, 0) << "the pass's states are not bound again over the commands: "
                          << ::testing::PrintToString(calls);
        ri.setCullMode(0);
        ri.setBlendMode(false, 1, 0);
    }
    m_pass.m_state.m_importantState = 0;
}

// Counter commands run in the order recorded: a counter set, copied, set
// again and copied again leaves each copy with the count of its time.
TEST_F(Playback, CounterCommandsSetAndCopyStructureCountsInOrder) {
    PStructuredBuffer append, before, after;
    const uint32_t zeros[4] = {};
    {
        PRenderContextLock lock;
        ASSERT_EQ(append.createBuffers(16, 4, PSTRUCTURED_BUFFER_APPEND, nullptr), PE_NOERR);
        ASSERT_EQ(before.createBuffers(4, 4, PSTRUCTURED_BUFFER_STAGED_UPLOAD, zeros), PE_NOERR);
        ASSERT_EQ(after.createBuffers(4, 4, PSTRUCTURED_BUFFER_STAGED_UPLOAD, zeros), PE_NOERR);
    }
    auto setCounter = [&](uint32_t value) {
        PRenderCommand command = Command(PRC_SET_UNORDERED_ACCESS_COUNTER);
        command.put<PStructuredBufferD3D11*>(8, &append);
        command.put<uint32_t>(16, value);
        command.put<uint32_t>(20, 0);
        return command;
    };
    auto copyCount = [&](PStructuredBuffer& destination) {
        PRenderCommand command = Command(PRC_COPY_STRUCTURE_COUNT);
        command.put<PStructuredBufferD3D11*>(8, &destination);
        command.put<PStructuredBufferD3D11*>(16, &append);
        return command;
    };
    std::vector<PRenderCommand> commands = {setCounter(5), copyCount(before), setCounter(11), copyCount(after)};
    Play(commands);
    EXPECT_EQ(readWords(before, 4)[0], 5u);
    EXPECT_EQ(readWords(after, 4)[0], 11u);
    PRenderContextLock lock;
    append.releaseResources();
    before.releaseResources();
    after.releaseResources();
}

// Draws of a pass without a compute program: the segment's primitive type,
// plain and instanced, into the targets the scene bound; the pixels show
// what each drew.
TEST_F(Playback, DrawsUseTheSegmentsPrimitiveTypeAndInstanceCount) {
    // One clockwise triangle over the whole target; instance 1 lies over its
    // right half, nearer, and is green; instance 0 is red.
    const char* source = R"(
struct VsOut { float4 position : SV_Position; float4 colour : COLOR0; };
VsOut vsMain(uint id : SV_VertexID, uint instance : SV_InstanceID) {
    float2 uv = float2(id & 2, (id << 1) & 2);
    VsOut output;
    output.position = float4(uv.x * 2 - 1 + instance, uv.y * 2 - 1, 0.5 - 0.25 * instance, 1);
    output.colour = instance == 0 ? float4(1, 0, 0, 1) : float4(0, 1, 0, 1);
    return output;
}
float4 psMain(VsOut input) : SV_Target { return input.colour; }
)";
    PShaderVertexProgram vertex;
    PShaderFragmentProgram fragment;
    PShaderPass pass;
    Compile(vertex, source, "vsMain", "vs_5_0", "vs50");
    Compile(fragment, source, "psMain", "ps_5_0", "ps50");
    pass.m_vertexProgram = &vertex;
    pass.m_fragmentProgram = &fragment;
    PGeometry::PMeshSegment segment;
    segment.m_primitiveType = PGeometry::PPRIMITIVE_TRIANGLES;

    int32_t uses = 2;
    PRenderReferenceList references{1, 0, {&uses}};
    PRenderDrawRecord record{};
    record.m_pass = &pass;
    record.m_segment = &segment;
    record.m_references = &references;
    record.m_count = 3;
    auto scene = [&](PRenderCommand draw) {
        PRenderCommand colour = Command(PRC_SET_CLEAR_COLOUR);
        colour.put<float>(8, 0.0f);
        colour.put<float>(12, 0.0f);
        colour.put<float>(16, 1.0f);
        colour.put<float>(20, 1.0f);
        PRenderCommand depth = Command(PRC_SET_CLEAR_DEPTH);
        depth.put<float>(8, 1.0f);
        PRenderCommand begin = Command(PRC_BEGIN_SCENE);
        begin.put<uint32_t>(8, 3);  // colour and depth
        std::vector<PRenderCommand> commands = {colour, depth, begin, draw, Command(PRC_END_SCENE)};
        Play(commands);
        PRenderContextLock lock;
        return ReadBackBuffer(PRenderInterface::GetInstance());
    };
    PRenderInterface& ri = PRenderInterface::GetInstance();
    uint32_t width = 0, height = 0;
    ri.getBackBufferSize(&width, &height, nullptr);
    const uint32_t pitch = uint32_t(scene(Command(PRC_NONE)).size()) / height;
    auto pixel = [&](const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y) {
        uint32_t value;
        std::memcpy(&value, pixels.data() + size_t(y) * pitch + x * 4, 4);
        return value;
    };
    constexpr uint32_t RED = 0xFF0000FF, GREEN = 0xFF00FF00, BLUE = 0xFFFF0000;
    EXPECT_EQ(pixel(scene(Command(PRC_NONE)), 1, 1), BLUE);

    const std::vector<uint8_t> plain = scene(DrawCommand(PRC_DRAW, record));
    EXPECT_EQ(pixel(plain, 1, 1), RED);
    EXPECT_EQ(pixel(plain, width - 2, height - 2), RED);
    EXPECT_EQ(uses, 1);

    record.m_instanceCount = 2;
    const std::vector<uint8_t> instanced = scene(DrawCommand(PRC_DRAW_INSTANCED, record));
    EXPECT_EQ(pixel(instanced, 1, 1), RED);
    EXPECT_EQ(pixel(instanced, width - 2, 1), GREEN);
    EXPECT_EQ(pixel(instanced, width - 2, height - 2), GREEN);
    EXPECT_EQ(uses, 0);

    PRenderContextLock lock;
    vertex.releaseResources();
    fragment.releaseResources();
    pass.m_state.releaseStates();
}

// The playback keeps its own record of the targets the renderer chose: the
// colour bindings of slots 0-3 and the depth binding with their mask and
// flag, and bit 0 of the target flags from beginning a scene to ending it.
using PlaybackTargets = RecordingFixture;

TEST_F(PlaybackTargets, ThePlaybackMirrorsTheBindingsAndMarksTheOpenScene) {
    struct Seen {
        uint32_t m_flags = 0xFFu;
        uint8_t m_mask = 0xFFu;
        bool m_depth = false;
        uint32_t m_colourIndex = 0;
        uint32_t m_depthIndex = 0;
    };
    auto look = [](PRenderCallbackArguments* arguments) {
        auto* seen = static_cast<Seen*>(arguments->m_userData);
        const PRenderInterface& ri = *arguments->m_renderInterface;
        seen->m_flags = ri.getTargetFlags();
        seen->m_mask = ri.getColourBindingMask();
        seen->m_depth = ri.isDepthBound();
        seen->m_colourIndex = ri.getMirroredColourBinding(2).m_secondIndex;
        seen->m_depthIndex = ri.getMirroredDepthBinding().m_secondIndex;
    };
    // Bindings without a target object: nothing can be drawn into them, so
    // the back buffer is bound, but the playback records them all the same.
    const PRenderTargetBinding colour(nullptr, 7), depth(nullptr, 9);
    Seen inside, after, unbound;
    ASSERT_EQ(m_renderer.setColorRenderTarget(&colour, 2), PE_NOERR);
    ASSERT_EQ(m_renderer.setDepthRenderTarget(&depth), PE_NOERR);
    ASSERT_EQ(m_renderer.beginScene(0), PE_NOERR);
    ASSERT_EQ(m_renderer.insertCallback(look, &inside), PE_NOERR);
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
    ASSERT_EQ(m_renderer.insertCallback(look, &after), PE_NOERR);
    ASSERT_EQ(m_renderer.setColorRenderTarget(nullptr, 2), PE_NOERR);
    ASSERT_EQ(m_renderer.setDepthRenderTarget(nullptr), PE_NOERR);
    ASSERT_EQ(m_renderer.insertCallback(look, &unbound), PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();

    EXPECT_EQ(inside.m_flags, uint32_t(PRenderInterface::PTARGET_FLAG_IN_SCENE));
    EXPECT_EQ(inside.m_mask, 0x4u);
    EXPECT_TRUE(inside.m_depth);
    EXPECT_EQ(inside.m_colourIndex, 7u);
    EXPECT_EQ(inside.m_depthIndex, 9u);
    EXPECT_EQ(after.m_flags, 0u) << "ending the scene clears the mark";
    EXPECT_EQ(after.m_mask, 0x4u) << "the bindings stay until they are replaced";
    EXPECT_EQ(unbound.m_mask, 0u);
    EXPECT_FALSE(unbound.m_depth);
    EXPECT_EQ(unbound.m_colourIndex, 0u);
}

// A start that fails at its semaphores, its events or its thread leaves no
// OS object open. (A start that succeeds would run a second render thread
// beside the suite's.)
TEST(RenderThreadStart, AFailedStartClosesWhatItOpened) {
    namespace win32 = platform::win32;
    for (const int failing : {0, 1, 2}) {
        SCOPED_TRACE(failing);
        PRenderThread thread;
        const size_t open = win32::testing::OpenHandleCount();
        if (failing == 0) win32::testing::FailNextCreateSemaphore();
        if (failing == 1) win32::testing::FailNextCreateEvent();
        if (failing == 2) win32::testing::FailNextCreateThread();
        EXPECT_NE(thread.initialize(), PE_NOERR);
        EXPECT_EQ(thread.getState(), PRenderThread::STATE_NOT_INITIALISED);
        EXPECT_EQ(win32::testing::OpenHandleCount(), open);
    }
}

}  // namespace
