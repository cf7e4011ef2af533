// Resource descriptions stored by the tools' cluster writer load in either
// byte order once the rendering module has started, their formats found by
// the names the file stores; the module registers the formats until it
// terminates.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "D3D11/D3D11TestStartUp.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "Rendering/ZodivRenderingUtility.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;

PUtilityRendering& RenderingModule() {
    static PUtilityRendering s_module;
    return s_module;
}

// Engine start-up as far as these classes need it, with the rendering
// module started as the engine starts it.
void StartUp() {
    static const bool s_done = [] {
        backendtest::StartUp();
        EXPECT_EQ(RenderingModule().initialize(), PE_NOERR);
        return true;
    }();
    (void)s_done;
}

using backendtest::FirstOf;

std::vector<uint8_t> WriteDescriptions(bool otherByteOrder) {
    PTexture3D volume;
    volume.m_width = 16;
    volume.m_height = 8;
    volume.m_depth = 4;
    volume.m_mipmapCount = 2;
    volume.m_textureFlags = PTEXTURE_UNORDERED_ACCESS;
    PTextureCubeMap cube;
    cube.m_size = 128;
    cube.m_memoryType = 1;
    PTexture2D picture;
    picture.m_width = 640;
    picture.m_height = 360;
    PRenderTarget target(&picture);
    target.m_msaaType = 4;
    target.m_renderTargetFlags = 0;

    zodivtools::PClusterWriter writer(otherByteOrder);
    const uint32_t volumes = writer.addInstanceList(GetTypeDescriptor<PTexture3D>(), &volume, 1);
    EXPECT_EQ(writer.addUserFixupPointer(volumes, 0, "m_format", PTextureFormat::Find("RGBA16F")), PE_NOERR);
    const uint32_t cubes = writer.addInstanceList(GetTypeDescriptor<PTextureCubeMap>(), &cube, 1);
    EXPECT_EQ(writer.addUserFixupPointer(cubes, 0, "m_format", PTextureFormat::Find("DEPTH24S8")), PE_NOERR);
    writer.addInstanceList(GetTypeDescriptor<PRenderTarget>(), &target, 1);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

class DescriptionCluster : public ::testing::TestWithParam<bool> {};

TEST_P(DescriptionCluster, DescriptionsLoadWithTheFormatsTheModuleRegistered) {
    StartUp();
    const std::vector<uint8_t> file = WriteDescriptions(GetParam());
    auto cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
    stream.close();

    PTexture3D* volume = FirstOf<PTexture3D>(*cluster);
    ASSERT_NE(volume, nullptr);
    EXPECT_STREQ(volume->getFormatName(), "RGBA16F");
    EXPECT_TRUE(volume->m_format->isFloat());
    EXPECT_EQ(volume->m_width, 16u);
    EXPECT_EQ(volume->m_height, 8u);
    EXPECT_EQ(volume->m_depth, 4u);
    EXPECT_EQ(volume->m_mipmapCount, 2u);
    EXPECT_EQ(volume->m_textureFlags, PTEXTURE_UNORDERED_ACCESS);

    PTextureCubeMap* cube = FirstOf<PTextureCubeMap>(*cluster);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->m_format, PTextureFormat::Find("DEPTH24S8"));
    EXPECT_EQ(cube->m_size, 128u);
    EXPECT_EQ(cube->m_memoryType, 1);

    PRenderTarget* target = FirstOf<PRenderTarget>(*cluster);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->m_msaaType, 4);
    EXPECT_EQ(target->m_renderTargetFlags, 0);

    // A target made at run time joins the cluster over a texture of its own.
    auto* texture = static_cast<PTexture2D*>(cluster->create(GetTypeDescriptor<PTexture2D>()).m_object);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->getFormatName(), "UNKNOWN");
    ASSERT_EQ(texture->setDimensions(256, 128, PTextureFormat::Find("RGBA8"), 0), PE_NOERR);
    PRenderTarget* made = createRenderTarget(cluster.get(), texture);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(texture->m_renderTarget, made);
    EXPECT_NE(texture->m_textureFlags & PTEXTURE_HAS_RENDER_TARGET, 0);
    uint32_t width = 0, height = 0;
    EXPECT_EQ(made->getDimensions(&width, &height), PE_NOERR);
    EXPECT_EQ(width, 256u);
    EXPECT_EQ(height, 128u);
    EXPECT_EQ(createRenderTarget(nullptr, texture), nullptr);
    cluster.reset();
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, DescriptionCluster, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OtherByteOrder" : "ThisByteOrder";
                         });

TEST(RenderingModule, RegistersTheFormatsUntilItTerminates) {
    StartUp();
    PUtilityRendering& module = RenderingModule();
    ASSERT_NE(PTextureFormatBase::FindObject("DEPTH24S8"), nullptr);
    // A start-up run again after one that failed further on (no shut-down
    // between) finds its formats registered by itself, not duplicates.
    EXPECT_EQ(module.initialize(), PE_NOERR);
    EXPECT_EQ(module.terminate(), PE_NOERR);
    EXPECT_EQ(PTextureFormatBase::FindObject("RGBA8"), nullptr);
    EXPECT_EQ(PTextureFormat::FindById(11), nullptr);
    ASSERT_EQ(module.initialize(), PE_NOERR);
    EXPECT_STREQ(PTextureFormat::FindById(11)->getName(), "RGBA8");
    PArray<void*> all;
    ASSERT_EQ(PTextureFormatBase::GetAllObjects(all), PE_NOERR);
    EXPECT_EQ(all.getCount(), 33u);
    // Another record of a registered name still stops the start-up.
    PTextureFormat twin("RGBA8", 11, 0x1F8, 0, 0, 0, 0, 0);
    EXPECT_EQ(module.initialize(), PE_DUPLICATE);
    PTextureFormatBase::UnregisterObject(&twin);
}

}  // namespace

namespace {

// Clusters match members by their names: every member of the capture records
// and of the cube map is reflected as its class names it, in order.
TEST(RecordMembers, AreReflectedAsTheirClassesNameThem) {
    StartUp();
    struct Row {
        PClassDescriptor* m_class;
        std::vector<std::pair<const char*, const char*>> m_members;  // name, class pointed at
    };
    const Row rows[] = {
        {GetTypeDescriptor<PShaderParameterCaptureBufferStructuredBuffer>(),
         {{"m_structuredBuffer", "PStructuredBuffer"}, {"m_dataBlock", "PDataBlock"}}},
        {GetTypeDescriptor<PShaderParameterCaptureBufferRWStructuredBuffer>(),
         {{"m_rwStructuredBuffer", "PStructuredBuffer"}, {"m_rwDataBlock", "PDataBlock"}}},
        {GetTypeDescriptor<PShaderParameterCaptureBufferByteAddressBuffer>(),
         {{"m_structuredBuffer", "PStructuredBuffer"}, {"m_dataBlock", "PDataBlock"}}},
        {GetTypeDescriptor<PShaderParameterCaptureBufferRWByteAddressBuffer>(),
         {{"m_rwStructuredBuffer", "PStructuredBuffer"},
          {"m_rwDataBlock", "PDataBlock"},
          {"m_rwIndirectArgsBuffer", "PIndirectArgsBuffer"}}},
        {GetTypeDescriptor<PShaderParameterCaptureBufferDataBlock>(), {{"m_dataBlock", "PDataBlock"}}},
        {GetTypeDescriptor<PShaderParameterCaptureBufferIndexDataBlock>(), {{"m_indexDataBlock", "PIndexDataBlock"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.m_class->getName());
        const PClassDataMember* member = row.m_class->firstDataMember();
        for (const auto& [name, type] : row.m_members) {
            ASSERT_NE(member, nullptr) << name;
            EXPECT_STREQ(member->getName(), name);
            EXPECT_STREQ(member->m_type->getName(), type);
            EXPECT_EQ(member->m_flags & (PCLASSMEMBER_POINTER | PCLASSMEMBER_READ_ONLY),
                      uint32_t(PCLASSMEMBER_POINTER | PCLASSMEMBER_READ_ONLY));
            member = row.m_class->nextDataMember(member);
        }
        EXPECT_EQ(member, nullptr);
    }
    const PClassDataMember* size = GetTypeDescriptor<PTextureCubeMapBase>()->findDataMember("m_size");
    ASSERT_NE(size, nullptr);
    EXPECT_STREQ(size->m_type->getName(), "PUInt32");
    EXPECT_EQ(GetTypeDescriptor<PTextureCubeMapBase>()->findDataMember("m_width"), nullptr);
}

}  // namespace
