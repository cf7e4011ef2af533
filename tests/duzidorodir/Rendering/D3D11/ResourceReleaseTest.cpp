// Releasing the device objects of textures, render targets, buffers and
// samplers: each object goes once, a release waits for the render thread to
// play the commands that read a slot, and the operations that name a slot
// refuse one that is out of range or not created.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "D3D11TestStartUp.h"
#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "ZodivMemory.h"
#include "d3d11/D3D11Device.h"
#include "win32/Win32Time.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace platform::d3d11;
namespace win32 = platform::win32;

// Every test builds its device objects by hand, stores them straight into a resource's slots and
// sets the created mark itself, so the release code runs without the normal creation path. Watch
// adds a reference before the release, and the count returned by the test's last Release() then
// shows whether the resource let go once.
class ResourceRelease : public ::testing::Test {
protected:
    void SetUp() override {
        backendtest::StartUp();
        // A fatal failure here keeps the test body from running, so the bodies may use m_device
        // unchecked.
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    &m_device, nullptr, nullptr),
                  S_OK);
    }
    // GoogleTest runs this even after SetUp failed, when m_device can still be null.
    void TearDown() override {
        if (m_device) m_device->Release();
    }

    // Any cpuAccess value other than 0 selects a staging texture. Direct3D 11 allows no bind flags
    // on those and no CPU access on a default-usage texture, so usage, bind flags and access
    // change together. The caller receives the one creation reference.
    ID3D11Texture2D* makeTexture(UINT cpuAccess = 0) {
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = desc.Height = 4;
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.Usage = cpuAccess ? D3D11_USAGE_STAGING : D3D11_USAGE_DEFAULT;
        desc.BindFlags = cpuAccess ? 0 : D3D11_BIND_SHADER_RESOURCE;
        desc.CPUAccessFlags = cpuAccess;
        ID3D11Texture2D* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
        return texture;
    }
    ID3D11Buffer* makeBuffer() {
        D3D11_BUFFER_DESC desc = {};
        // Direct3D 11 wants constant buffers in multiples of 16 bytes; 64 is four such registers.
        desc.ByteWidth = 64;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        ID3D11Buffer* buffer = nullptr;
        EXPECT_EQ(m_device->CreateBuffer(&desc, nullptr, &buffer), S_OK);
        return buffer;
    }

    ID3D11Device* m_device = nullptr;
};

// An extra reference of the test's own: the object was released exactly
// once when ours turns out to be the last.
template <class T>
T* Watch(T* object) {
    // Creation leaves a count of 1 and this makes it 2. One release by the resource leaves 1, so
    // the test's own Release() returns 0; an object the resource kept would return 1.
    object->AddRef();
    return object;
}

TEST_F(ResourceRelease, ATextureNeverCreatedReleasesNothing) {
    PTexture2D texture;
    EXPECT_EQ(texture.releaseResources(), PE_NOERR);
    EXPECT_FALSE(texture.isCreated());
    // The single slot is there from construction and survives a release that had nothing to do.
    EXPECT_EQ(texture.m_buffers.getCount(), 1u);
}

TEST_F(ResourceRelease, ATextureReleasesEveryObjectOfItsSlotOnceAndFreesItsCpuCopy) {
    PTexture2D texture;
    PTexture2DSlot& slot = texture.m_buffers[0];
    // The assignment inside the call gives the slot the creation reference; the local pointer
    // stands for the added one and stays usable after the slot is cleared.
    ID3D11Texture2D* resource = Watch(slot.m_texture = makeTexture());
    ID3D11Texture2D* staging = Watch(slot.m_stagingTexture = makeTexture(D3D11_CPU_ACCESS_READ));
    slot.m_cpuCopy = AllocateMemory(64);
    texture.m_created = 1;
    EXPECT_EQ(texture.releaseResources(), PE_NOERR);
    EXPECT_FALSE(texture.isCreated());
    EXPECT_EQ(slot.m_texture, nullptr);
    EXPECT_EQ(slot.m_stagingTexture, nullptr);
    EXPECT_EQ(slot.m_cpuCopy, nullptr);
    // The second call must find only null pointers. Another Release() here would use up the test's
    // own reference.
    EXPECT_EQ(texture.releaseResources(), PE_NOERR);
    EXPECT_EQ(resource->Release(), 0u);
    EXPECT_EQ(staging->Release(), 0u);
}

TEST_F(ResourceRelease, ReleasingTheRenderTargetOfACreatedTextureReleasesTheTextureToo) {
    PTexture2D texture;
    ID3D11Texture2D* resource = Watch(texture.m_buffers[0].m_texture = makeTexture());
    texture.m_created = 1;
    {
        // Construction registers the target in the texture, and the inner scope ends its life
        // while the texture still exists, so the cleared back pointer can be checked afterwards.
        PRenderTarget target(&texture);
        EXPECT_EQ(texture.m_renderTarget, &target);
        EXPECT_EQ(target.releaseResources(), PE_NOERR);
        EXPECT_FALSE(texture.isCreated());
        EXPECT_EQ(texture.m_buffers[0].m_texture, nullptr);
        EXPECT_EQ(target.releaseResources(), PE_NOERR);
    }
    EXPECT_EQ(texture.m_renderTarget, nullptr);  // the target let go when it went
    EXPECT_EQ(resource->Release(), 0u);
}

TEST_F(ResourceRelease, UnmapForReadRefusesASlotOutOfRangeOrNeverMapped) {
    PTexture2D texture;
    // The texture has one slot, so index 1 is the first one out of range.
    EXPECT_EQ(texture.unmapForRead(1), PE_OUT_OF_RANGE);
    EXPECT_EQ(texture.unmapForRead(0), PE_NOT_INITIALIZED);  // no texture
    texture.m_buffers[0].m_texture = makeTexture();
    EXPECT_EQ(texture.unmapForRead(0), PE_NOT_INITIALIZED);  // no read access and no staging copy
    // Read access in the description is enough: the slot still has no staging texture, yet the
    // same call now succeeds.
    texture.m_desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    EXPECT_EQ(texture.unmapForRead(0), PE_NOERR);
}

TEST_F(ResourceRelease, ConstantBufferUnmapMarksTheSlotDirtyOnlyOnceCreated) {
    PConstantBuffer buffer;
    EXPECT_EQ(buffer.unmap(1), PE_OUT_OF_RANGE);
    EXPECT_EQ(buffer.unmap(0), PE_NOT_INITIALIZED);
    // A refused unmap must leave the slot unmarked.
    EXPECT_EQ(buffer.m_buffers[0].m_dirty, 0u);
    ID3D11Buffer* device = Watch(buffer.m_buffers[0].m_buffer = makeBuffer());
    buffer.m_buffers[0].m_cpuCopy = AllocateMemory(64);
    buffer.m_created = 1;
    EXPECT_EQ(buffer.unmap(0), PE_NOERR);
    EXPECT_EQ(buffer.m_buffers[0].m_dirty, 1u);
    EXPECT_EQ(buffer.releaseResources(), PE_NOERR);
    EXPECT_EQ(buffer.m_buffers[0].m_cpuCopy, nullptr);
    EXPECT_EQ(buffer.releaseResources(), PE_NOERR);
    EXPECT_EQ(device->Release(), 0u);
}

TEST_F(ResourceRelease, SamplersAndIndirectBuffersReleaseTheirObjectsOnce) {
    PSamplerState sampler;
    D3D11_SAMPLER_DESC desc = {};
    desc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    desc.MaxAnisotropy = 1;
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    desc.MaxLOD = 1000.0f;
    ASSERT_EQ(m_device->CreateSamplerState(&desc, &sampler.m_samplerState), S_OK);
    ID3D11SamplerState* state = Watch(sampler.m_samplerState);
    // The created state of a sampler is one bit of m_flags, set here because the test bypassed
    // createResources().
    sampler.m_flags |= PSAMPLER_CREATED;
    // The bias is fixed while the device object exists; the same call succeeds further down once
    // the sampler is released.
    EXPECT_EQ(sampler.setLodBias(1.0f), PE_SET_ONCE);
    EXPECT_EQ(sampler.releaseResources(), PE_NOERR);
    EXPECT_FALSE(sampler.isCreated());
    EXPECT_EQ(sampler.releaseResources(), PE_NOERR);
    EXPECT_EQ(sampler.setLodBias(1.0f), PE_NOERR);  // changeable again
    EXPECT_EQ(state->Release(), 0u);

    PIndirectArgsBuffer indirect;
    ID3D11Buffer* arguments = Watch(indirect.m_argumentBuffer = makeBuffer());
    ID3D11Buffer* source = Watch(indirect.m_sourceBuffer = makeBuffer());
    // No created mark was set on this buffer: the release goes by its pointers, and the second
    // call finds them null.
    indirect.releaseResources();
    indirect.releaseResources();
    EXPECT_EQ(arguments->Release(), 0u);
    EXPECT_EQ(source->Release(), 0u);
}

// The release runs on its own thread while the test plays the render
// thread's part. The frozen virtual clock moves only by the release's 1 ms
// sleeps, so seeing it move proves the release is waiting.
void ExpectReleaseWaitsForUseCount(int32_t& useCount, const std::function<void()>& release,
                                   const std::function<bool()>& released) {
    win32::testing::UseVirtualClock(true);
    // With a step of 0, reading the clock does not advance it, so the polling loops below cannot
    // move time themselves.
    win32::testing::SetVirtualClockStep(0);
    // Stands for two queued commands that still read the slot.
    AddUseCount(useCount, 2);
    std::atomic<bool> done{false};
    std::thread releaser([&] {
        release();
        done = true;
    });
    // The difference is unsigned, so it holds across a wrap of the clock. Reaching 5 takes five of
    // the release's 1 ms sleeps.
    const win32::DWORD start = win32::timeGetTime();
    while (win32::timeGetTime() - start < 5) std::this_thread::yield();
    EXPECT_FALSE(done.load());
    EXPECT_FALSE(released());
    AddUseCount(useCount, -1);  // one command played: still waiting
    // A fresh starting point makes the second loop count only sleeps taken after the first command
    // was played.
    const win32::DWORD later = win32::timeGetTime();
    while (win32::timeGetTime() - later < 5) std::this_thread::yield();
    EXPECT_FALSE(done.load());
    AddUseCount(useCount, -1);
    // Joining first makes the releasing thread's writes visible to the check that follows.
    releaser.join();
    EXPECT_TRUE(released());
    win32::testing::UseVirtualClock(false);
}

TEST_F(ResourceRelease, ATextureWaitsUntilItsSlotIsNoLongerUsed) {
    PTexture2D texture;
    ID3D11Texture2D* resource = Watch(texture.m_buffers[0].m_texture = makeTexture());
    texture.m_created = 1;
    ExpectReleaseWaitsForUseCount(
        texture.m_buffers[0].m_useCount, [&] { texture.releaseResources(); },
        [&] { return texture.m_buffers[0].m_texture == nullptr; });
    EXPECT_EQ(resource->Release(), 0u);
}

TEST_F(ResourceRelease, DestroyingAConstantBufferWaitsForTheCommandsThatReadIt) {
    // Raw storage lets the releasing thread run the destructor explicitly. An ordinary local would
    // be destroyed a second time at the end of the scope.
    alignas(PConstantBuffer) unsigned char storage[sizeof(PConstantBuffer)];
    PConstantBuffer* buffer = new (storage) PConstantBuffer;
    ID3D11Buffer* device = Watch(buffer->m_buffers[0].m_buffer = makeBuffer());
    buffer->m_created = 1;
    ExpectReleaseWaitsForUseCount(
        buffer->m_buffers[0].m_useCount, [&] { buffer->~PConstantBuffer(); },
        [&] {
            // The buffer object may already be destroyed, so the probe asks the device object
            // instead. AddRef() returns 3 while the slot still holds its reference and 2 once it
            // is gone.
            const UINT references = device->AddRef();
            device->Release();
            return references == 2;  // ours and this probe's
        });
    EXPECT_EQ(device->Release(), 0u);
}

TEST_F(ResourceRelease, AStructuredBufferWaitsOnEverySlot) {
    PStructuredBuffer buffer;
    // Only the second slot has a buffer and a use count, so a release that looked at slot 0 alone
    // would not wait.
    ASSERT_EQ(buffer.m_buffers.resize(2), PE_NOERR);
    ID3D11Buffer* device = Watch(buffer.m_buffers[1].m_buffer = makeBuffer());
    buffer.m_created = 1;
    ExpectReleaseWaitsForUseCount(
        buffer.m_buffers[1].m_useCount, [&] { buffer.releaseResources(); },
        [&] { return buffer.m_buffers[1].m_buffer == nullptr; });
    EXPECT_EQ(device->Release(), 0u);
}

}  // namespace
