// Textures, samplers, buffers and pass states stored in a cluster by the
// tools' writer load in either byte order with their settings, one cleared
// buffer slot each and nothing created on the device yet.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "D3D11TestStartUp.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace platform::d3d11;

// Walks the cluster's instance lists and compares type descriptors by address, so only a list of
// exactly T matches, not one of a derived type. The result is null when there is no such list;
// otherwise it points to an object of the cluster and must not be used once the cluster is gone.
template <class T>
T* FirstOf(PCluster& cluster) {
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        if (list->m_classDescriptor == GetTypeDescriptor<T>()) return static_cast<T*>(list->m_firstObject);
    }
    return nullptr;
}

// Fills one object of each type with values that can be recognised after loading and leaves other
// members at their defaults, which the test checks as well. The objects are locals, so the writer
// has to finish before this function returns.
std::vector<uint8_t> WriteResources(bool otherByteOrder) {
    PTexture2D texture;
    texture.m_width = 64;
    texture.m_height = 32;
    texture.m_mipmapCount = 3;
    texture.m_maxMipLevel = 3;
    texture.m_textureFlags = 0;
    PSamplerState sampler;
    sampler.m_minFilter = PSAMPLER_FILTER_NEAREST;
    sampler.m_wrapT = PSAMPLER_WRAP_CLAMP_TO_BORDER;
    sampler.m_lodBias = -0.5f;
    sampler.m_borderColor = 0x80FF4020;
    sampler.m_maxLevel = 7;
    sampler.m_flags = PSAMPLER_COMPARE;
    PShaderPassStateD3D11 state;
    state.m_importantState = 0x11;
    state.m_rasterDesc.CullMode = D3D11_CULL_BACK;
    state.m_rasterDesc.DepthBias = -42;
    state.m_rasterDesc.SlopeScaledDepthBias = 1.5f;
    state.m_depthDesc.StencilEnable = 1;
    state.m_depthDesc.StencilReadMask = 0x0F;
    state.m_depthDesc.BackFace.StencilPassOp = D3D11_STENCIL_OP_INCR;
    // Entries 5 and 7 are set, not just the first, so the test sees that the later elements of the
    // array are stored and put back in their own places.
    state.m_blendDesc.RenderTarget[5].BlendEnable = 1;
    state.m_blendDesc.RenderTarget[5].DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    state.m_blendDesc.RenderTarget[7].RenderTargetWriteMask = 0x3;
    state.m_stencilRef = 9;
    PConstantBuffer constants;
    constants.m_size = 256;
    PStructuredBuffer structured;
    structured.m_elementCount = 1000;
    structured.m_elementSize = 48;
    structured.m_flags = PSTRUCTURED_BUFFER_APPEND;

    zodivtools::PClusterWriter writer(otherByteOrder);
    const uint32_t textures = writer.addInstanceList(GetTypeDescriptor<PTexture2D>(), &texture, 1);
    // The format is a pointer to a shared description, and an address means nothing in a file. The
    // writer records it as a fixup for member m_format of object 0 in this list, and loading must
    // give back the same description that Find returns.
    EXPECT_EQ(writer.addUserFixupPointer(textures, 0, "m_format", PTextureFormat::Find("DXT5")), PE_NOERR);
    writer.addInstanceList(GetTypeDescriptor<PSamplerState>(), &sampler, 1);
    writer.addInstanceList(GetTypeDescriptor<PShaderPassStateD3D11>(), &state, 1);
    writer.addInstanceList(GetTypeDescriptor<PConstantBuffer>(), &constants, 1);
    writer.addInstanceList(GetTypeDescriptor<PStructuredBuffer>(), &structured, 1);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

// The parameter is passed on as otherByteOrder: true writes the file in the byte order this
// machine does not use, so loading has to swap every multi-byte value.
class ResourceCluster : public ::testing::TestWithParam<bool> {};

TEST_P(ResourceCluster, ResourcesLoadWithTheirSettingsAndNothingCreated) {
    // Must come before the writing, which already looks up type descriptors and formats.
    backendtest::StartUp();
    const std::vector<uint8_t> file = WriteResources(GetParam());
    // Held on the heap so that the test can destroy the cluster at a point of its choosing.
    auto cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
    stream.close();

    PTexture2D* texture = FirstOf<PTexture2D>(*cluster);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->m_format, PTextureFormat::Find("DXT5"));
    EXPECT_EQ(texture->m_width, 64u);
    EXPECT_EQ(texture->m_height, 32u);
    EXPECT_EQ(texture->m_mipmapCount, 3u);
    EXPECT_EQ(texture->m_textureFlags, 0);
    EXPECT_EQ(texture->m_memoryType, 3);
    EXPECT_FALSE(texture->isCreated());
    // The slot array is not set by WriteResources; after loading there must be one slot, with no
    // texture and a use count of zero, ready for a later creation.
    ASSERT_EQ(texture->m_buffers.getCount(), 1u);
    EXPECT_EQ(texture->m_buffers[0].m_texture, nullptr);
    EXPECT_EQ(texture->m_buffers[0].m_useCount, 0);
    EXPECT_EQ(texture->m_renderTarget, nullptr);

    PSamplerState* sampler = FirstOf<PSamplerState>(*cluster);
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->m_minFilter, PSAMPLER_FILTER_NEAREST);
    // Not set before writing: the default has to survive the trip next to the changed minification
    // filter.
    EXPECT_EQ(sampler->m_magFilter, PSAMPLER_FILTER_LINEAR);
    EXPECT_EQ(sampler->m_wrapT, PSAMPLER_WRAP_CLAMP_TO_BORDER);
    EXPECT_EQ(sampler->m_lodBias, -0.5f);
    EXPECT_EQ(sampler->m_borderColor, 0x80FF4020u);
    EXPECT_EQ(sampler->m_maxLevel, 7u);
    EXPECT_EQ(sampler->m_flags, PSAMPLER_COMPARE);
    EXPECT_EQ(sampler->m_samplerState, nullptr);

    PShaderPassStateD3D11* state = FirstOf<PShaderPassStateD3D11>(*cluster);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->m_importantState, 0x11u);
    EXPECT_EQ(state->m_rasterDesc.CullMode, D3D11_CULL_BACK);
    // A negative value shows that the sign is kept when the bytes are swapped.
    EXPECT_EQ(state->m_rasterDesc.DepthBias, -42);
    EXPECT_EQ(state->m_rasterDesc.SlopeScaledDepthBias, 1.5f);
    EXPECT_EQ(state->m_rasterDesc.MultisampleEnable, 1);
    EXPECT_EQ(state->m_depthDesc.StencilEnable, 1);
    EXPECT_EQ(state->m_depthDesc.StencilReadMask, 0x0F);
    // Only the read mask was changed, so the write mask next to it must still be the default; an
    // error of one byte in the layout would show in this pair.
    EXPECT_EQ(state->m_depthDesc.StencilWriteMask, 0xFF);
    EXPECT_EQ(state->m_depthDesc.BackFace.StencilPassOp, D3D11_STENCIL_OP_INCR);
    EXPECT_EQ(state->m_depthDesc.FrontFace.StencilFunc, D3D11_COMPARISON_ALWAYS);
    EXPECT_EQ(state->m_blendDesc.RenderTarget[5].BlendEnable, 1);
    EXPECT_EQ(state->m_blendDesc.RenderTarget[5].DestBlend, D3D11_BLEND_INV_SRC_ALPHA);
    // The neighbour of the changed entry 5 keeps its default, which rules out a shift by one
    // element.
    EXPECT_EQ(state->m_blendDesc.RenderTarget[4].DestBlend, D3D11_BLEND_ZERO);
    EXPECT_EQ(state->m_blendDesc.RenderTarget[7].RenderTargetWriteMask, 0x3);
    EXPECT_EQ(state->m_stencilRef, 9);
    EXPECT_EQ(state->m_rasterizerState, nullptr);
    EXPECT_EQ(state->m_blendState, nullptr);

    PConstantBuffer* constants = FirstOf<PConstantBuffer>(*cluster);
    ASSERT_NE(constants, nullptr);
    // Loading keeps the size as written. It is rounded up only when createResources makes the
    // device buffer.
    EXPECT_EQ(constants->m_size, 256u);
    ASSERT_EQ(constants->m_buffers.getCount(), 1u);
    EXPECT_EQ(constants->m_buffers[0].m_cpuCopy, nullptr);
    EXPECT_FALSE(constants->isCreated());

    PStructuredBuffer* structured = FirstOf<PStructuredBuffer>(*cluster);
    ASSERT_NE(structured, nullptr);
    EXPECT_EQ(structured->m_elementCount, 1000u);
    EXPECT_EQ(structured->m_elementSize, 48u);
    EXPECT_EQ(structured->m_flags, PSTRUCTURED_BUFFER_APPEND);
    EXPECT_EQ(structured->m_buffers.getCount(), 1u);
    // Destroys the loaded objects, which have no device objects of their own. The pointers fetched
    // above are dead from here on.
    cluster.reset();
}

// Runs the test once for each byte order; the lambda turns the flag into a readable ending for the
// test name.
INSTANTIATE_TEST_SUITE_P(ByteOrder, ResourceCluster, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OtherByteOrder" : "ThisByteOrder";
                         });

}  // namespace
