// Scene-wide parameter blocks: the values for a known camera, their constant
// buffer, sharing while nothing changes, a fresh block after the device came
// back, and waiting for a block still read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "EffectsTestSupport.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingSceneWideParameterBuffer.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "RenderingTestWindow.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"

namespace {

using namespace renderingtest;

// A camera at (1, 2, 3) looking down -z, a 90 degree vertical view, aspect
// 2, near 1 and far 5: projection x = 0.5, y = 1 and depth terms rewritten
// for 0..1 to -1.25 (both).
class SceneWide : public RecordingFixture {
protected:
    void SetUp() override {
        effectstest::StartRenderingModule();
        RecordingFixture::SetUp();
        m_camera.m_FOV = 1.5707964f;
        m_camera.m_aspect = 2.0f;
        m_camera.m_nearPlane = 1.0f;
        m_camera.setFarPlane(5.0f);
        Vectormath::Aos::Matrix4 placement = Vectormath::Aos::Matrix4::identity();
        placement.setTranslation({1.0f, 2.0f, 3.0f});
        m_placement.setMatrix(placement);
        m_camera.m_localToWorldMatrix = &m_placement;
        m_camera.updateViewMatrices();
        m_settings.m_globalAmbientColor[0] = 0.25f;
        m_settings.m_globalAmbientColor[1] = 0.5f;
        m_settings.m_globalAmbientColor[2] = 0.75f;
        m_settings.m_time = 7.5f;
        ASSERT_EQ(m_renderer.setViewport(0, 0, 40, 20), PE_NOERR);
    }

    const uint8_t* value(const PSceneWideParameterBuffer* block, const char* name) {
        const PShaderParameterDefinition* definitions = PSceneWideParameterBuffer::GetDefinitions();
        for (uint32_t i = 0; i < PSceneWideParameterBuffer::DEFINITION_COUNT; ++i) {
            if (definitions[i].m_name == name)
                return reinterpret_cast<const uint8_t*>(block) + definitions[i].m_bufferLoc.m_offset;
        }
        ADD_FAILURE() << "no definition " << name;
        return nullptr;
    }
    std::vector<float> floats(const PSceneWideParameterBuffer* block, const char* name, size_t count) {
        const uint8_t* bytes = value(block, name);
        std::vector<float> result(count);
        if (bytes) std::memcpy(result.data(), bytes, count * sizeof(float));
        return result;
    }
    const PShaderParameterCaptureBufferTextureBase* record(const PSceneWideParameterBuffer* block, const char* name) {
        return reinterpret_cast<const PShaderParameterCaptureBufferTextureBase*>(value(block, name));
    }

    PCameraPerspective m_camera;
    PWorldMatrix m_placement;
    PSceneWideSettings m_settings;
};

TEST_F(SceneWide, TheBlockHoldsTheCameraAndFrameValues) {
    PTexture2D dither;
    PSamplerState sampler;
    PStructuredBuffer readOnly, writable;
    ASSERT_EQ(readOnly.createBuffers(4, 16, PSTRUCTURED_BUFFER_CPU_WRITABLE, nullptr), PE_NOERR);
    ASSERT_EQ(writable.createBuffers(4, 16, 0, nullptr), PE_NOERR);
    m_settings.m_ditherNoiseTexture = &dither;
    m_settings.m_ditherNoiseSampler = &sampler;
    m_settings.m_deferredLightBuffer = &readOnly;
    m_settings.m_capturedTriangleBuffer = &writable;

    PSceneWideParameterBuffer* block = PSceneWideParameterBuffer::Update(&m_camera, &m_settings, &m_renderer);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_parameterBufferSize, PSceneWideParameterBuffer::GetBlockSize());
    EXPECT_EQ(block->m_parameterBufferSize % 16, 0u);
    EXPECT_EQ(block->m_useCount, 0);
    const PShaderParameterDefinition* definitions = PSceneWideParameterBuffer::GetDefinitions();
    for (uint32_t i = 0; i < PSceneWideParameterBuffer::DEFINITION_COUNT; ++i) {
        EXPECT_GE(definitions[i].m_bufferLoc.m_offset, 8u) << definitions[i].m_name.text();
        EXPECT_LE(definitions[i].m_bufferLoc.m_offset + (definitions[i].m_bufferLoc.m_size & 0x1FFF),
                  block->m_parameterBufferSize);
    }

    using F = std::vector<float>;
    EXPECT_EQ(floats(block, "EyeDirWS", 4), (F{0, 0, 1, 0}));
    EXPECT_EQ(floats(block, "EyePosWS", 4), (F{1, 2, 3, 1}));
    EXPECT_EQ(floats(block, "Proj", 16), (F{0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.25f, -1, 0, 0, -1.25f, 0}));
    EXPECT_EQ(floats(block, "View", 16), (F{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}));
    EXPECT_EQ(floats(block, "ViewInv", 16), (F{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
    EXPECT_EQ(floats(block, "ViewInvTranspose", 16), (F{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}));
    EXPECT_EQ(floats(block, "ViewProj", 16),
              (F{0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.25f, -1, -0.5f, -2, 2.5f, 3}));
    EXPECT_EQ(floats(block, "NearFarPlane", 2), (F{1, 5}));
    EXPECT_EQ(floats(block, "NearTimesFarPlane", 1), (F{5}));
    EXPECT_EQ(floats(block, "FarMinusNearPlane", 1), (F{4}));
    EXPECT_EQ(floats(block, "FarMinusNearInv", 1), (F{0.25f}));
    EXPECT_EQ(floats(block, "AspectRatio", 1), (F{0.5f}));
    EXPECT_EQ(floats(block, "ViewportWidthHeight", 2), (F{40, 20}));
    EXPECT_EQ(floats(block, "ViewportWidthHeightInv", 2), (F{0.025f, 0.05f}));
    EXPECT_EQ(floats(block, "ScreenWidthHeight", 2), (F{64, 32}));  // the back buffer
    EXPECT_EQ(floats(block, "ScreenWidthHeightInv", 2), (F{1.0f / 64, 1.0f / 32}));
    EXPECT_EQ(floats(block, "GlobalAmbientColor", 3), (F{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(floats(block, "Time", 1), (F{7.5f}));

    const auto* ditherRecord = static_cast<const PShaderParameterCaptureBufferTexture2D*>(
        record(block, "DitherNoiseTexture"));
    EXPECT_EQ(ditherRecord->m_parameterType, 66u);
    EXPECT_EQ(ditherRecord->m_textureBufferIndex, 0u);
    EXPECT_EQ(ditherRecord->m_samplerState, &sampler);
    EXPECT_EQ(ditherRecord->m_texture, &dither);
    // A read-write buffer made without unordered access is not named.
    const auto* deferred = static_cast<const PShaderParameterCaptureBufferRWStructuredBuffer*>(
        record(block, "RWDeferredLightBuffer"));
    EXPECT_EQ(deferred->m_parameterType, 73u);
    EXPECT_EQ(deferred->m_rwStructuredBuffer, nullptr);
    const auto* captured = static_cast<const PShaderParameterCaptureBufferRWStructuredBuffer*>(
        record(block, "RWCapturedTriangleBuffer"));
    EXPECT_EQ(captured->m_rwStructuredBuffer, &writable);

    // The constant buffer's current slot holds the transposed matrices and the scalars.
    const auto* constants = static_cast<const PShaderParameterCaptureConstantBuffer*>(
        record(block, "SceneWideParameterConstantBuffer"));
    EXPECT_EQ(constants->m_parameterType, 74u);
    PConstantBuffer* buffer = PSceneWideParameterBuffer::GetConstantBuffer(block);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(constants->m_constantBuffer, buffer);
    EXPECT_EQ(constants->m_textureBufferIndex, buffer->m_currentBuffer);
    ASSERT_EQ(buffer->m_buffers.getCount(), 8u);
    const float* cb = static_cast<const float*>(buffer->m_buffers[buffer->m_currentBuffer].m_cpuCopy);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(F(cb, cb + 4), (F{0.5f, 0, 0, -0.5f}));       // first row of view-projection
    EXPECT_EQ(F(cb + 28, cb + 32), (F{0, 0, 0, 1}));         // last row of view
    EXPECT_EQ(F(cb + 40, cb + 44), (F{0, 0, -1.25f, -1.25f}));  // third row of projection
    EXPECT_EQ(F(cb + 48, cb + 52), (F{1, 0, 0, 1}));         // first row of the inverse view
    EXPECT_EQ(F(cb + 64, cb + 81),
              (F{1, 2, 3, 5, 0.25f, 0.5f, 0.75f, 4, 1, 5, 40, 20, 1.0f / 64, 1.0f / 32, 64, 32, 7.5f}));
}

TEST_F(SceneWide, UnchangedInputsShareTheBlock) {
    PSceneWideParameterBuffer* first = PSceneWideParameterBuffer::Update(&m_camera, &m_settings, &m_renderer);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PSceneWideParameterBuffer::Update(&m_camera, &m_settings, &m_renderer), first);
    m_settings.m_time = 8.0f;
    PSceneWideParameterBuffer* second = PSceneWideParameterBuffer::Update(&m_camera, &m_settings, &m_renderer);
    EXPECT_NE(second, first);
    EXPECT_EQ(floats(second, "Time", 1), (std::vector<float>{8.0f}));
    EXPECT_EQ(floats(first, "Time", 1), (std::vector<float>{7.5f}));  // left as it was
    // Going back to the inputs before the current block builds a new one.
    m_settings.m_time = 7.5f;
    PSceneWideParameterBuffer* third = PSceneWideParameterBuffer::Update(&m_camera, &m_settings, &m_renderer);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(PSceneWideParameterBuffer::Update(nullptr, &m_settings, &m_renderer), nullptr);

    // The renderer keeps its block until the camera, viewport or a target changes.
    EXPECT_EQ(m_renderer.getSceneWideParameterBlock(), nullptr);  // no camera yet
    m_renderer.setCamera(&m_camera);
    PSceneWideParameterBuffer* cached = m_renderer.getSceneWideParameterBlock();
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(floats(cached, "Time", 1), (std::vector<float>{0.0f}));  // the renderer has no settings
    EXPECT_EQ(m_renderer.getSceneWideParameterBlock(), cached);
    ASSERT_EQ(m_renderer.setViewport(0, 0, 40, 20), PE_NOERR);
    EXPECT_EQ(m_renderer.getSceneWideParameterBlock(), cached);  // rebuilt from the same inputs
    ASSERT_EQ(m_renderer.setViewport(0, 0, 20, 20), PE_NOERR);
    PSceneWideParameterBuffer* resized = m_renderer.getSceneWideParameterBlock();
    EXPECT_NE(resized, cached);
    EXPECT_EQ(floats(resized, "ViewportWidthHeight", 2), (std::vector<float>{20, 20}));
}

TEST_F(SceneWide, ABlockIsRefilledAfterTheDeviceWentAndCameBack) {
    PSceneWideParameterBuffer* before = PSceneWideParameterBuffer::Update(&m_camera, &m_settings, &m_renderer);
    ASSERT_NE(before, nullptr);
    // The device goes and a new one comes; the camera and settings stay as they were.
    TearDown();
    SetUp();
    PSceneWideParameterBuffer* after = PSceneWideParameterBuffer::Update(&m_camera, &m_settings, &m_renderer);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before) << "the same inputs, but the old block's constant buffer was let go";
    PConstantBuffer* buffer = PSceneWideParameterBuffer::GetConstantBuffer(after);
    ASSERT_NE(buffer, nullptr);
    const auto* cb = static_cast<const float*>(buffer->m_buffers[buffer->m_currentBuffer].m_cpuCopy);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb[80], 7.5f) << "the time";
}

TEST_F(SceneWide, ABlockStillReadIsRewrittenOnlyOnceReleased) {
    const uint32_t count = PSceneWideParameterBuffer::GetBlockCount();
    ASSERT_EQ(count, 16u);
    PSceneWideParameterBuffer* held = PSceneWideParameterBuffer::Update(&m_camera, &m_settings, &m_renderer);
    ASSERT_NE(held, nullptr);
    held->m_useCount = 1;  // a queued draw reads it
    for (uint32_t i = 1; i < count; ++i) {
        m_settings.m_time += 1.0f;
        EXPECT_NE(PSceneWideParameterBuffer::Update(&m_camera, &m_settings, &m_renderer), held);
    }
    std::atomic<bool> released{false};
    std::thread renderThread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        released = true;
        std::atomic_ref<int32_t>(held->m_useCount).store(0);
    });
    m_settings.m_time += 1.0f;
    PSceneWideParameterBuffer* reused = PSceneWideParameterBuffer::Update(&m_camera, &m_settings, &m_renderer);
    EXPECT_TRUE(released);  // not before the draw let it go
    EXPECT_EQ(reused, held);
    EXPECT_EQ(floats(reused, "Time", 1), (std::vector<float>{m_settings.m_time}));
    renderThread.join();
}

}  // namespace
