// Samplers, pass states and buffers created on the render interface's device:
// the descriptions the device is given, views, debug names, lazy creation
// and the live objects given back when they are released.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "D3D11TestStartUp.h"
#include "d3d11/D3D11Device.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace platform::d3d11;
namespace w32 = platform::win32;
namespace d3d = platform::d3d11;

// Size goes in as the room in the buffer, 63 bytes, and comes out as the length of the name. The
// string is built from that length and needs no terminating zero. Any result but S_OK, such as for
// an object without a name, ends in the early return.
std::string DebugName(ID3D11DeviceChild* object) {
    char name[64] = {};
    UINT size = sizeof(name) - 1;
    if (object->GetPrivateData(WKPDID_D3DDebugObjectName, &size, name) != S_OK) return "";
    return std::string(name, size);
}

// Opens a small window and device for each test and remembers how many device objects exist at
// that point. Tests release their own objects and compare with that baseline; TearDown then ends
// the interface and expects none at all.
class ResourceCreation : public ::testing::Test {
protected:
    void SetUp() override {
        backendtest::StartUp();
        // Resets the records of the devices before a new one is opened, so that counts from an
        // earlier test do not carry over.
        d3d::testing::ResetDevices();
        w32::testing::ResetWindows();
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "ResourceTest";
        w32::RegisterClassExA(&windowClass);
        m_description.m_window = w32::CreateWindowExA(0, "ResourceTest", "", w32::WS_POPUP, 0, 0, 32, 32, nullptr,
                                                      nullptr, nullptr, nullptr);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
        // Taken after the interface is up, so its own device, back buffer and views are part of
        // the baseline and tests count only what they add.
        m_liveAtStart = d3d::testing::LiveObjectCount();
    }
    void TearDown() override {
        // Has to come before the count below, because the interface holds objects of its own until
        // then.
        PRenderInterface::GetInstance().terminate();
        w32::testing::ResetWindows();
        EXPECT_EQ(d3d::testing::LiveObjectCount(), 0u);
    }

    PRenderWindowDescription m_description;
    size_t m_liveAtStart = 0;
};

TEST_F(ResourceCreation, ASamplerGetsItsDeviceDescriptionOnceAndIsFixedAfterwards) {
    PSamplerState sampler;
    sampler.setMinFilter(PSAMPLER_FILTER_NEAREST_MIP_LINEAR);
    sampler.setWrapS(PSAMPLER_WRAP_CLAMP_TO_BORDER);
    sampler.setWrapT(PSAMPLER_WRAP_MIRRORED_REPEAT);
    // The value 9 is outside the enumeration; it must end up as clamping, not reach the device as
    // it is.
    sampler.setWrapR(PSamplerStateWrapFormatType(9));
    sampler.setMaxAnisotropy(4.9f);
    // Here the lowest byte is red: 0xFF gives 1, 0x80 gives 128/255, 0x00 gives 0, and the top
    // byte is alpha. The clear colour of the render interface has red and blue the other way
    // round.
    sampler.setBorderColor(0xFF0080FF);
    sampler.setEnableCompare(true);
    ASSERT_EQ(sampler.createResources(), PE_NOERR);
    ASSERT_NE(sampler.m_samplerState, nullptr);
    EXPECT_TRUE(sampler.isCreated());
    EXPECT_EQ(DebugName(sampler.m_samplerState), "PSamplerState");
    D3D11_SAMPLER_DESC desc = {};
    sampler.m_samplerState->GetDesc(&desc);
    // The filter is a set of bits: 0x80 for comparison, 0x04 for linear magnification and 0x01 for
    // linear mips. Point minification adds nothing, which makes 0x85. An anisotropy of 4 alone
    // does not turn the filter anisotropic.
    EXPECT_EQ(desc.Filter, D3D11_FILTER(0x85));  // point min, linear mag and mip, comparison
    EXPECT_EQ(desc.AddressU, D3D11_TEXTURE_ADDRESS_BORDER);
    EXPECT_EQ(desc.AddressV, D3D11_TEXTURE_ADDRESS_MIRROR);
    EXPECT_EQ(desc.AddressW, D3D11_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(desc.MaxAnisotropy, 4u);
    EXPECT_EQ(desc.ComparisonFunc, D3D11_COMPARISON_LESS_EQUAL);
    EXPECT_FLOAT_EQ(desc.BorderColor[0], 1.0f);
    EXPECT_FLOAT_EQ(desc.BorderColor[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(desc.BorderColor[2], 0.0f);
    EXPECT_FLOAT_EQ(desc.BorderColor[3], 1.0f);
    ID3D11SamplerState* first = sampler.m_samplerState;
    // Creating again succeeds without making anything: the sampler keeps the same device object.
    EXPECT_EQ(sampler.createResources(), PE_NOERR);
    EXPECT_EQ(sampler.m_samplerState, first);
    // The device object cannot be changed after creation, so the setters refuse from then on
    // instead of letting the stored settings drift away from it.
    EXPECT_EQ(sampler.setMinFilter(PSAMPLER_FILTER_LINEAR), PE_SET_ONCE);
    // The sampler is still in scope when the count is taken, so its release has to be explicit.
    EXPECT_EQ(sampler.releaseResources(), PE_NOERR);
    EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);
}

// The anisotropy a script sets is truncated towards zero: a value below zero
// or not a number is 0, and a value beyond 16 (however large) is refused by
// the device.
TEST_F(ResourceCreation, ASamplersAnisotropyOutsideItsRangeIsNoDeviceValueByAccident) {
    struct Row {
        float anisotropy;
        PResult result;
        UINT written;
    };
    // Values on both sides of each limit: 16.9 is cut to 16 and accepted, while 17 is too much.
    // C++ leaves the conversion of NaN, of -5 or of 1e20 to an unsigned integer undefined, so
    // these have to be sorted out before the conversion.
    for (const Row& row : {Row{16.9f, PE_NOERR, 16u}, Row{-0.5f, PE_NOERR, 0u}, Row{-5.0f, PE_NOERR, 0u},
                           Row{NAN, PE_NOERR, 0u}, Row{17.0f, PE_RESOURCE, 0u}, Row{1e20f, PE_RESOURCE, 0u},
                           Row{INFINITY, PE_RESOURCE, 0u}}) {
        SCOPED_TRACE(row.anisotropy);
        PSamplerState sampler;
        sampler.setMaxAnisotropy(row.anisotropy);
        EXPECT_EQ(sampler.createResources(), row.result);
        // A refused sampler holds no device object, so there is nothing to describe or release.
        if (row.result != PE_NOERR) {
            EXPECT_EQ(sampler.m_samplerState, nullptr);
            continue;
        }
        ASSERT_NE(sampler.m_samplerState, nullptr);
        D3D11_SAMPLER_DESC desc = {};
        sampler.m_samplerState->GetDesc(&desc);
        EXPECT_EQ(desc.MaxAnisotropy, row.written);
        EXPECT_EQ(sampler.releaseResources(), PE_NOERR);
    }
    EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);
}

TEST_F(ResourceCreation, APassStateCreatesItsFourObjectsWithAWireframeTwin) {
    PShaderPassStateD3D11 state;
    ASSERT_EQ(state.createResources(), PE_NOERR);
    ASSERT_NE(state.m_wireframeRasterizerState, nullptr);
    EXPECT_EQ(DebugName(state.m_rasterizerState), "RasterState");
    EXPECT_EQ(DebugName(state.m_blendState), "BlendState");
    EXPECT_EQ(DebugName(state.m_depthStencilState), "DepthStencilState");
    D3D11_RASTERIZER_DESC wireframe = {};
    state.m_wireframeRasterizerState->GetDesc(&wireframe);
    // The twin differs from the normal rasterizer state in fill mode and also culls nothing, so
    // the back sides of a mesh are drawn as lines too.
    EXPECT_EQ(wireframe.FillMode, D3D11_FILL_WIREFRAME);
    EXPECT_EQ(wireframe.CullMode, D3D11_CULL_NONE);
    state.releaseStates();
    EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);

    // Makes one coming call fail, so the creation stops halfway and the attempt after it can
    // succeed.
    d3d::testing::FailNextCall("CreateBlendState");
    EXPECT_EQ(state.createResources(), PE_UNKNOWN_ERROR);
    EXPECT_NE(state.m_rasterizerState, nullptr);  // what came before stays
    EXPECT_EQ(state.m_blendState, nullptr);
    // The second attempt starts with a rasterizer state already there. If it overwrote that
    // pointer without releasing it, the count in TearDown would not reach zero.
    EXPECT_EQ(state.createResources(), PE_NOERR);
    state.releaseStates();
}

TEST_F(ResourceCreation, ConstantBuffersRoundTheirSizeAndHandOutTheirCpuImage) {
    struct Row {
        uint32_t m_requested, m_created;
    };
    // The size becomes (size / 16 + 1) * 16, so there is always at least one byte of slack: 60
    // gives 64, 64 gives 80 although it is a multiple already, and 0 gives 16.
    for (Row row : {Row{64, 80}, Row{60, 64}, Row{0, 16}}) {
        PConstantBuffer buffer;
        buffer.m_size = row.m_requested;
        ASSERT_EQ(buffer.createResources(), PE_NOERR);
        EXPECT_TRUE(buffer.isCreated());
        // The rounded size is written back to m_size, so after creation it is the size of the
        // device buffer and not the one asked for.
        EXPECT_EQ(buffer.m_size, row.m_created);
        EXPECT_EQ(buffer.m_desc.ByteWidth, row.m_created);
        EXPECT_EQ(buffer.m_desc.Usage, D3D11_USAGE_DYNAMIC);
        EXPECT_EQ(DebugName(buffer.m_buffers[0].m_buffer), "PConstantBuffer");
        void* image = nullptr;
        // The first argument is the buffer slot. With a single slot only 0 is valid.
        EXPECT_EQ(buffer.map(1, &image), PE_OUT_OF_RANGE);
        ASSERT_EQ(buffer.map(0, &image), PE_NOERR);
        // Mapping hands out the slot's copy in main memory, not device memory; the bytes reach the
        // device only with uploadSlot.
        EXPECT_EQ(image, buffer.m_buffers[0].m_cpuCopy);
        std::memset(image, 0x5A, buffer.m_size);
        EXPECT_EQ(buffer.unmap(0), PE_NOERR);
        EXPECT_EQ(buffer.uploadSlot(0), PE_NOERR);
        // The upload clears the dirty mark, so the slot counts as up to date until it is written
        // again.
        EXPECT_EQ(buffer.m_buffers[0].m_dirty, 0u);
        // The number of slots is fixed once the buffers exist.
        EXPECT_EQ(buffer.setBufferCount(8), PE_SET_ONCE);
    }
    // No release is called in the loop: the destructor of each buffer must give its device objects
    // back.
    EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);

    PConstantBuffer eight;
    eight.m_size = 32;
    // Has to come before createResources, which makes one device buffer for each slot.
    ASSERT_EQ(eight.setBufferCount(8), PE_NOERR);
    ASSERT_EQ(eight.createResources(), PE_NOERR);
    for (const PConstantBufferSlot& slot : eight.m_buffers) EXPECT_NE(slot.m_buffer, nullptr);
    void* image = nullptr;
    EXPECT_EQ(eight.map(7, &image), PE_NOERR);
    // Eight slots are numbered 0 to 7, so 8 is the first one out of range.
    EXPECT_EQ(eight.map(8, &image), PE_OUT_OF_RANGE);
}

// A constant buffer made again (a second createBuffers) gives its first
// device buffers back rather than dropping them.
TEST_F(ResourceCreation, AConstantBufferMadeTwiceKeepsOnlyItsNewBuffers) {
    PConstantBuffer buffer;
    buffer.m_size = 32;
    ASSERT_EQ(buffer.setBufferCount(2), PE_NOERR);
    ASSERT_EQ(buffer.createResources(), PE_NOERR);
    const size_t once = d3d::testing::LiveObjectCount();
    const uint8_t bytes[48] = {7};
    // The new size differs from the first, so the old buffers cannot simply be kept: 40 bytes need
    // 48, and both slots get a new device buffer while the two old ones are released. The count
    // therefore stays the same.
    ASSERT_EQ(buffer.createBuffers(40, bytes), PE_NOERR);
    EXPECT_EQ(d3d::testing::LiveObjectCount(), once);
    EXPECT_EQ(buffer.m_desc.ByteWidth, 48u);
    buffer.releaseResources();
    EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);
}

// The device buffer is a whole number of 16-byte rows, wider than the
// caller's data: it is filled from the caller's bytes and zeros, never from
// bytes past the data (held on the heap here, so that a read past it is seen).
TEST_F(ResourceCreation, AConstantBufferReadsNoBytesPastItsInitialData) {
    // The three sizes leave different tails: 40 grows to 48 with 8 bytes to fill, 32 to 48 with
    // 16, and 1 to 16 with 15.
    for (const uint32_t size : {40u, 32u, 1u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes(size);
        // None of the caller's bytes is zero, so data and filling can be told apart in the copy.
        for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t(i + 1);
        PConstantBuffer buffer;
        ASSERT_EQ(buffer.createBuffers(size, bytes.data()), PE_NOERR);
        const uint32_t width = buffer.m_desc.ByteWidth;
        // Strictly greater even for 32, a multiple of 16, because the rounding always adds room.
        // The comparison of the tail below is therefore never empty.
        ASSERT_GT(width, size);
        const auto* copy = static_cast<const uint8_t*>(buffer.m_buffers[0].m_cpuCopy);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(copy, copy + size), bytes);
        EXPECT_EQ(std::vector<uint8_t>(copy + size, copy + width), std::vector<uint8_t>(width - size, 0));
        buffer.releaseResources();
    }
    EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);
}

// A structured buffer made again gives its first device buffers and views
// back rather than dropping them, whichever way it is made.
TEST_F(ResourceCreation, AStructuredBufferMadeTwiceKeepsOnlyItsNewObjects) {
    // Eight values of four bytes are exactly the two elements of 16 bytes that the cases ask for.
    const uint32_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        const char* name;
        uint32_t flags;
        const void* data;
    } cases[] = {{"writable", PSTRUCTURED_BUFFER_COUNTER, nullptr},
                 {"immutable", 0, data},
                 {"staged", PSTRUCTURED_BUFFER_STAGED_UPLOAD, data}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PStructuredBuffer buffer;
        ASSERT_EQ(buffer.createBuffers(2, 16, c.flags, c.data), PE_NOERR);
        const size_t once = d3d::testing::LiveObjectCount();
        // Makes sure the first creation added objects; without this the equal counts below could
        // hold although nothing was ever made.
        ASSERT_GT(once, m_liveAtStart);
        ASSERT_EQ(buffer.createBuffers(2, 16, c.flags, c.data), PE_NOERR);
        EXPECT_EQ(d3d::testing::LiveObjectCount(), once);
        // Equal counts alone do not show that the new objects are usable, so the slot must also
        // hold a view again.
        EXPECT_NE(buffer.m_buffers[0].m_shaderResourceView, nullptr);
        buffer.releaseResources();
        EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);
    }
}

TEST_F(ResourceCreation, StructuredBuffersGetTheViewsTheirUseAsks) {
    PStructuredBuffer writable;
    EXPECT_FALSE(writable.isCreated());
    ASSERT_EQ(writable.createBuffers(100, 16, PSTRUCTURED_BUFFER_COUNTER, nullptr), PE_NOERR);
    EXPECT_TRUE(writable.isCreated());
    // 100 elements of 16 bytes. Structured buffers get exactly this size, without the extra row of
    // a constant buffer.
    EXPECT_EQ(writable.m_desc.ByteWidth, 1600u);
    EXPECT_EQ(writable.m_desc.Usage, D3D11_USAGE_DEFAULT);
    EXPECT_NE(writable.m_buffers[0].m_shaderResourceView, nullptr);
    EXPECT_NE(writable.m_buffers[0].m_unorderedAccessView, nullptr);

    const uint32_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PStructuredBuffer immutable;
    ASSERT_EQ(immutable.createBuffers(2, 16, 0, data), PE_NOERR);
    EXPECT_TRUE(immutable.isCreated());
    // Initial data without flags means that the content never changes. The device can write to no
    // immutable buffer, so there is no unordered access view.
    EXPECT_EQ(immutable.m_desc.Usage, D3D11_USAGE_IMMUTABLE);
    EXPECT_NE(immutable.m_buffers[0].m_shaderResourceView, nullptr);
    EXPECT_EQ(immutable.m_buffers[0].m_unorderedAccessView, nullptr);

    PStructuredBuffer staged;
    ASSERT_EQ(staged.createBuffers(2, 16, PSTRUCTURED_BUFFER_STAGED_UPLOAD, data), PE_NOERR);
    EXPECT_TRUE(staged.isCreated());
    // Staged upload takes initial data too, but the buffer has to remain writable, so it gets
    // default usage and an unordered access view.
    EXPECT_EQ(staged.m_desc.Usage, D3D11_USAGE_DEFAULT);
    EXPECT_NE(staged.m_buffers[0].m_unorderedAccessView, nullptr);
    writable.releaseResources();
    immutable.releaseResources();
    staged.releaseResources();
    // isCreated follows the device objects, so it has to turn false again after the release.
    for (const PStructuredBuffer* buffer : {&writable, &immutable, &staged}) EXPECT_FALSE(buffer->isCreated());
    EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);
}

}  // namespace

namespace {

TEST_F(ResourceCreation, ATextureMadeFromDataReadsBackItsBytesLevelByLevel) {
    PTexture2D texture;
    texture.m_textureFlags = 0;  // a chain of its own
    // The last argument counts the levels below the top one: 1 gives the two levels that m_desc
    // reports.
    ASSERT_EQ(texture.setDimensions(4, 2, PTextureFormat::Find("RGBA8"), 1), PE_NOERR);
    // Level 0 takes 4 * 2 * 4 = 32 bytes and level 1 takes 2 * 1 * 4 = 8, packed one after the
    // other without padding.
    std::vector<uint8_t> data(4 * 2 * 4 + 2 * 1 * 4);
    // Multiples of 7 do not repeat within 256 steps, so all 40 bytes differ and a swapped row or
    // level is noticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 1);
    ASSERT_EQ(texture.createTexture(data.data(), true, false, false), PE_NOERR);
    EXPECT_EQ(texture.m_desc.MipLevels, 2u);
    EXPECT_EQ(DebugName(texture.m_buffers[0].m_texture), "PTexture");
    EXPECT_NE(texture.m_buffers[0].m_shaderResourceView, nullptr);

    PTexture2D::PMappedLevel levels[2] = {};
    // The first argument is the buffer slot and the last the number of levels, so this fails
    // because the texture has only slot 0.
    EXPECT_EQ(texture.mapForRead(1, levels, 2), PE_OUT_OF_RANGE);
    ASSERT_EQ(texture.mapForRead(0, levels, 2), PE_NOERR);
    ASSERT_NE(texture.m_buffers[0].m_stagingTexture, nullptr);  // the texture itself cannot be read
    for (uint32_t row = 0; row < 2; ++row) {
        // The mapped rows may be wider than the 16 bytes of pixels, so each row is found through
        // the pitch and compared on its own.
        const uint8_t* read = static_cast<const uint8_t*>(levels[0].m_data) + row * levels[0].m_rowPitch;
        EXPECT_EQ(std::vector<uint8_t>(read, read + 16), std::vector<uint8_t>(&data[row * 16], &data[row * 16] + 16));
    }
    const uint8_t* second = static_cast<const uint8_t*>(levels[1].m_data);
    EXPECT_EQ(std::vector<uint8_t>(second, second + 8), std::vector<uint8_t>(&data[32], &data[40]));
    EXPECT_EQ(texture.unmapForRead(0), PE_NOERR);

    // A read whose second level cannot be mapped gives back the first, so
    // the next read finds both levels free.
    ID3D11Texture2D* staging = texture.m_buffers[0].m_stagingTexture;
    D3D11_MAPPED_SUBRESOURCE busy = {};
    // The test holds level 1 of the staging texture itself. A level that is mapped cannot be
    // mapped again, so the next mapForRead gets level 0 and then fails.
    ASSERT_EQ(PRenderInterface::GetInstance().getContext()->Map(staging, 1, D3D11_MAP_READ, 0, &busy), S_OK);
    EXPECT_EQ(texture.mapForRead(0, levels, 2), PE_UNKNOWN_ERROR);
    PRenderInterface::GetInstance().getContext()->Unmap(staging, 1);
    // Only works if the failed read unmapped level 0 on its way out; the test released nothing but
    // level 1.
    ASSERT_EQ(texture.mapForRead(0, levels, 2), PE_NOERR);
    EXPECT_EQ(texture.unmapForRead(0), PE_NOERR);
    texture.releaseResources();
    EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);
}

TEST_F(ResourceCreation, RenderTargetViewsCreateTheirTextureAndRefuseTheUnknownFormat) {
    PTexture2D colour;
    colour.m_textureFlags = 0;
    ASSERT_EQ(colour.setDimensions(8, 8, PTextureFormat::Find("RGBA8"), 0), PE_NOERR);
    PRenderTarget colourTarget(&colour);
    // The texture has only a size and a format at this point; createViews makes it, with the flag
    // that lets it be bound as a render target.
    ASSERT_EQ(colourTarget.createViews(), PE_NOERR);
    EXPECT_TRUE(colour.isCreated());
    EXPECT_NE(colourTarget.m_renderTargetView, nullptr);
    EXPECT_EQ(colourTarget.m_depthStencilView, nullptr);
    EXPECT_NE(colour.m_desc.BindFlags & D3D11_BIND_RENDER_TARGET, 0u);

    PTexture2D depth;
    depth.m_textureFlags = 0;
    ASSERT_EQ(depth.setDimensions(8, 8, PTextureFormat::Find("DEPTH24S8"), 0), PE_NOERR);
    PRenderTarget depthTarget(&depth);
    ASSERT_EQ(depthTarget.createViews(), PE_NOERR);
    EXPECT_NE(depthTarget.m_depthStencilView, nullptr);
    // The typeless format lets the same texture be seen through a depth view and through a shader
    // view, each with its own typed format.
    EXPECT_EQ(depth.m_desc.Format, DXGI_FORMAT_R24G8_TYPELESS);

    PTexture2D unknown;
    PRenderTarget unknownTarget(&unknown);
    // A texture without a size and format gives createViews nothing to work from, so it is refused
    // with an error of its own.
    EXPECT_EQ(unknownTarget.createViews(), PE_INSUFFICIENT_INFO);

    // The textures are not released separately, and yet the count returns to the baseline:
    // releasing a target must also give back the texture behind it.
    EXPECT_EQ(colourTarget.releaseResources(), PE_NOERR);
    EXPECT_EQ(depthTarget.releaseResources(), PE_NOERR);
    EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);
}

TEST_F(ResourceCreation, VolumeAndCubeMapTargetsViewEverySliceAndFace) {
    {
        PTexture3D volume;
        volume.m_width = volume.m_height = 4;
        volume.m_depth = 2;
        volume.m_textureFlags = 0;
        volume.m_format = PTextureFormat::Find("RGBA8");
        PRenderTarget target(&volume);
        ASSERT_EQ(target.createViews(), PE_NOERR);
        ASSERT_NE(target.m_renderTargetView, nullptr);
        D3D11_RENDER_TARGET_VIEW_DESC view = {};
        target.m_renderTargetView->GetDesc(&view);
        EXPECT_EQ(view.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE3D);
        // One view covers both slices of the volume; there is no view for each slice as there is
        // for the faces of a cube map.
        EXPECT_EQ(view.Texture3D.WSize, 2u);
        D3D11_SHADER_RESOURCE_VIEW_DESC shaderView = {};
        volume.m_buffers[0].m_shaderResourceView->GetDesc(&shaderView);
        EXPECT_EQ(shaderView.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE3D);

        PTexture3D depthVolume;
        depthVolume.m_width = depthVolume.m_height = depthVolume.m_depth = 2;
        depthVolume.m_format = PTextureFormat::Find("DEPTH24S8");
        PRenderTarget depthTarget(&depthVolume);
        // Direct3D 11 has no depth view for volume textures, so a depth format fails here.
        EXPECT_EQ(depthTarget.createViews(), PE_UNKNOWN_ERROR);
    }
    for (const char* format : {"RGBA8", "DEPTH24S8"}) {
        SCOPED_TRACE(format);
        PTextureCubeMap cube;
        cube.m_size = 4;
        cube.m_textureFlags = 0;
        cube.m_format = PTextureFormat::Find(format);
        PRenderTarget target(&cube);
        ASSERT_EQ(target.createViews(), PE_NOERR);
        EXPECT_EQ(cube.m_desc.ArraySize, 6u);
        EXPECT_EQ(cube.m_desc.MiscFlags, D3D11_RESOURCE_MISC_TEXTURECUBE);
        const bool depth = std::strcmp(format, "DEPTH24S8") == 0;
        // The format decides which of the two arrays is filled; either way there is one view for
        // each of the six faces.
        ASSERT_EQ(depth ? target.m_faceDepthStencilViews.getCount() : target.m_faceRenderTargetViews.getCount(), 6u);
        for (uint32_t face = 0; face < 6; ++face) {
            // 99 is no valid face, so a description that was not filled in cannot pass for face 0.
            uint32_t first = 99, size = 0;
            if (depth) {
                D3D11_DEPTH_STENCIL_VIEW_DESC view = {};
                target.m_faceDepthStencilViews[face]->GetDesc(&view);
                EXPECT_EQ(view.ViewDimension, D3D11_DSV_DIMENSION_TEXTURE2DARRAY);
                first = view.Texture2DArray.FirstArraySlice;
                size = view.Texture2DArray.ArraySize;
            } else {
                D3D11_RENDER_TARGET_VIEW_DESC view = {};
                target.m_faceRenderTargetViews[face]->GetDesc(&view);
                EXPECT_EQ(view.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DARRAY);
                first = view.Texture2DArray.FirstArraySlice;
                size = view.Texture2DArray.ArraySize;
            }
            // Each view shows a single slice of the texture array, with the face number as its
            // index.
            EXPECT_EQ(first, face);
            EXPECT_EQ(size, 1u);
        }
        if (!depth) {
            D3D11_SHADER_RESOURCE_VIEW_DESC shaderView = {};
            cube.m_buffers[0].m_shaderResourceView->GetDesc(&shaderView);
            EXPECT_EQ(shaderView.ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBE);
        }
    }
    {
        // Cube maps are never dynamic nor multisampled.
        PTextureCubeMap cube;
        cube.m_size = 4;
        cube.m_format = PTextureFormat::Find("RGBA8");
        EXPECT_EQ(cube.createTexture(nullptr, true, false, true), PE_INVALID);
        PRenderTarget target(&cube);
        target.m_msaaType = 4;
        EXPECT_EQ(target.createViews(), PE_INVALID);
        // Both refusals come before anything is made, so the slot is still empty.
        EXPECT_EQ(cube.m_buffers[0].m_texture, nullptr);
    }
    // The textures and targets lived in the blocks above and were not released by hand, so their
    // destructors must have returned everything by now.
    EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);
}

}  // namespace
