// The render thread plays dispatches (and draws of compute passes) through its
// state cache: the pass and rows are bound, the work really runs on the
// device, each command gives back one use of its reference list, and a pass
// already bound with the same rows is not bound again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "RenderingTestWindow.h"
#include "d3d11/D3DCompiler.h"

namespace {

using namespace renderingtest;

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
        d3d::ID3DBlob* code = nullptr;
        ASSERT_EQ(d3d::D3DCompile(source, std::strlen(source), "fill.hlsl", nullptr, nullptr, "csMain", "cs_5_0", 0, 0,
                                  &code, nullptr),
                  d3d::S_OK);
        const auto* bytes = static_cast<const uint8_t*>(code->GetBufferPointer());
        const uint32_t size = uint32_t(code->GetBufferSize());
        m_compute.m_compiledCode.setArray(PArray<uint8_t>::copyToNewStorage(size, bytes, size), size);
        code->Release();
        m_compute.m_shaderProfile = ShaderProfileCode("cs50");
        m_compute.m_globalConstantBufferIndex = PShaderProgramD3D11::NO_CONSTANT_BUFFER;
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

    // The output buffer's words, read through a staging copy.
    std::vector<uint32_t> readOutput() {
        PRenderContextLock lock;
        PRenderInterface& ri = PRenderInterface::GetInstance();
        d3d::D3D11_BUFFER_DESC desc = {ELEMENTS * 4, d3d::D3D11_USAGE_STAGING, 0, d3d::D3D11_CPU_ACCESS_READ, 0, 0};
        d3d::ID3D11Buffer* staging = nullptr;
        EXPECT_EQ(ri.getDevice()->CreateBuffer(&desc, nullptr, &staging), d3d::S_OK);
        ri.getContext()->CopyResource(staging, m_output.m_buffers[0].m_buffer);
        d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_EQ(ri.getContext()->Map(staging, 0, d3d::D3D11_MAP_READ, 0, &mapped), d3d::S_OK);
        std::vector<uint32_t> words(ELEMENTS);
        std::memcpy(words.data(), mapped.pData, ELEMENTS * 4);
        ri.getContext()->Unmap(staging, 0);
        staging->Release();
        return words;
    }

    // Commands laid out as a renderer lays them: back to back, 16-aligned.
    struct Batch {
        alignas(16) PRenderCommand m_commands[4];
        uint32_t m_count = 0;

        PRenderCommand& add(uint32_t type) {
            PRenderCommand& command = m_commands[m_count++];
            command = PRenderCommand{};
            command.m_type = type;
            return command;
        }
        uint8_t* end() { return reinterpret_cast<uint8_t*>(m_commands + m_count); }
    };

    PRenderCommand& addDispatch(Batch& batch, uint32_t groups) {
        PRenderCommand& command = batch.add(PRC_DISPATCH);
        command.put<PShaderPassD3D11*>(16, &m_pass);
        command.put<uint8_t*>(32, m_row);  // row 1
        command.put<PRenderReferenceList*>(56, &m_references.m_list);
        command.put<uint32_t>(64, groups);
        command.put<uint32_t>(68, 1);
        command.put<uint32_t>(72, 1);
        return command;
    }

    void play(Batch& batch) {
        ASSERT_EQ(PRenderThread::GetInstance().queueBatch(batch.m_commands, batch.end(), nullptr), PE_NOERR);
        PRenderThread::GetInstance().waitUntilIdle();
    }

public:
    PShaderComputeProgram m_compute;
    PShaderPass m_pass;
    PStructuredBuffer m_output;
    alignas(16) uint8_t m_row[64];
    int32_t m_useCount = 0;
    struct {
        PRenderReferenceList m_list = {1, 0, {nullptr}};
    } m_references;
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

}  // namespace
