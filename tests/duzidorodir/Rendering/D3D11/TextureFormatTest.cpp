// The texture-format records: every name and id finds its record with the
// Direct3D 11 formats it is created and viewed with, and the derived bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "D3D11TestStartUp.h"
#include "d3d11/D3D11Dxgi.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace platform::d3d11;

struct FormatRow {
    const char* m_name;
    uint32_t m_id;
    DXGI_FORMAT m_resource, m_target, m_shader, m_unordered;
    uint8_t m_bits;
    uint32_t m_flags;  // channels | usage | category
};

constexpr DXGI_FORMAT U = DXGI_FORMAT_UNKNOWN;
#define SAME(f) DXGI_FORMAT_##f, DXGI_FORMAT_##f, DXGI_FORMAT_##f, DXGI_FORMAT_##f

const FormatRow kFormats[] = {
    {"L8", 0, SAME(R8_UNORM), 8, 0xE00 | 0x1F8},
    {"A8", 1, SAME(R8_UNORM), 8, 0x1000 | 0x1F8},
    {"LA8", 2, SAME(R8G8_UNORM), 16, 0x1E00 | 0x1F8},
    {"RG8", 3, SAME(R8G8_UNORM), 16, 0x600 | 0x1F8},
    {"L16", 4, SAME(R16_UINT), 16, 0xE00 | 0x1F8},
    {"A16", 5, SAME(R16_UINT), 16, 0x1000 | 0x1F8},
    {"LA16", 6, SAME(R16G16_UINT), 32, 0x1E00 | 0x1F8},
    {"RG16", 7, SAME(R16G16_UINT), 32, 0x600 | 0x1F8},
    {"RGBA8", 11, SAME(R8G8B8A8_UNORM), 32, 0x1E00 | 0x1F8},
    {"ARGB8", 12, SAME(B8G8R8A8_UNORM), 32, 0x1E00 | 0x1F8},
    {"A2RGB10", 13, SAME(R10G10B10A2_UNORM), 32, 0x1E00 | 0x1F8},
    {"RGBA16", 14, SAME(R16G16B16A16_UINT), 64, 0x1E00 | 0x1F8},
    {"DXT1", 15, DXGI_FORMAT_BC1_UNORM, U, DXGI_FORMAT_BC1_UNORM, U, 4, 0x1E00 | 0x38 | 1},
    {"DXT3", 16, DXGI_FORMAT_BC2_UNORM, U, DXGI_FORMAT_BC2_UNORM, U, 8, 0x1E00 | 0x38 | 1},
    {"DXT5", 17, DXGI_FORMAT_BC3_UNORM, U, DXGI_FORMAT_BC3_UNORM, U, 8, 0x1E00 | 0x38 | 1},
    {"BC4", 18, DXGI_FORMAT_BC4_UNORM, U, DXGI_FORMAT_BC4_UNORM, U, 4, 0x200 | 0x38 | 1},
    {"BC5", 19, DXGI_FORMAT_BC5_UNORM, U, DXGI_FORMAT_BC5_UNORM, U, 8, 0x1E00 | 0x38 | 1},
    {"RGBA16F", 28, SAME(R16G16B16A16_FLOAT), 64, 0x1E00 | 0x1F8 | 4},
    {"RGBA32F", 29, SAME(R32G32B32A32_FLOAT), 128, 0x1E00 | 0x1F8 | 4},
    {"R16F", 30, SAME(R16_FLOAT), 16, 0x200 | 0x1F8 | 4},
    {"L16F", 31, SAME(R16_FLOAT), 16, 0xE00 | 0x1F8 | 4},
    {"R32F", 32, SAME(R32_FLOAT), 32, 0x200 | 0x1F8 | 4},
    {"L32F", 33, SAME(R32_FLOAT), 32, 0xE00 | 0x1F8 | 4},
    {"RG16F", 34, SAME(R16G16_FLOAT), 32, 0x600 | 0x1F8 | 4},
    {"LA16F", 35, SAME(R16G16_FLOAT), 32, 0x1E00 | 0x1F8 | 4},
    {"RG32F", 36, SAME(R32G32_FLOAT), 64, 0x600 | 0x1F8 | 4},
    {"LA32F", 37, SAME(R32G32_FLOAT), 64, 0x1E00 | 0x1F8 | 4},
    {"R32", 47, SAME(R32_UINT), 0, 0x1F8},
    {"DEPTH16", 38, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM, 16,
     0x2000 | 0x78 | 2},
    {"DEPTH24", 39, DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
     DXGI_FORMAT_R24_UNORM_X8_TYPELESS, 32, 0x2000 | 0x78 | 2},
    {"DEPTH24S8", 40, DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
     DXGI_FORMAT_R24_UNORM_X8_TYPELESS, 32, 0x6000 | 0x78 | 2},
    {"DEPTH32", 41, DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, 32,
     0x2000 | 0x78 | 2},
    {"UNKNOWN", 48, U, U, U, U, 0, 0},
};

TEST(TextureFormat, EveryNameAndIdFindsItsRecordWithItsDeviceFormats) {
    backendtest::StartUp();
    for (const FormatRow& row : kFormats) {
        SCOPED_TRACE(row.m_name);
        PTextureFormat* format = PTextureFormat::Find(row.m_name);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(PTextureFormat::FindById(row.m_id), format);
        EXPECT_EQ(PTextureFormatBase::FindObject(row.m_name), format);
        EXPECT_STREQ(format->getName(), row.m_name);
        EXPECT_EQ(format->m_formatId, row.m_id);
        EXPECT_EQ(format->m_reservedFormatWord, 0u);
        EXPECT_EQ(format->m_resourceFormat, uint32_t(row.m_resource));
        EXPECT_EQ(format->m_targetViewFormat, uint32_t(row.m_target));
        EXPECT_EQ(format->m_shaderViewFormat, uint32_t(row.m_shader));
        EXPECT_EQ(format->m_unorderedAccessViewFormat, uint32_t(row.m_unordered));
        EXPECT_EQ(format->m_bitsPerPixel, row.m_bits);
        EXPECT_EQ(format->m_flags, row.m_flags);
    }
}

TEST(TextureFormat, IdsWithoutARecordAndUnknownNamesFindNothing) {
    backendtest::StartUp();
    for (uint32_t id : {8u, 9u, 10u, 20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 42u, 43u, 44u, 45u, 46u, 49u}) {
        EXPECT_EQ(PTextureFormat::FindById(id), nullptr) << id;
    }
    EXPECT_EQ(PTextureFormat::Find("rgba8"), nullptr);  // names are exact
    EXPECT_EQ(PTextureFormat::Find("BC7"), nullptr);
    EXPECT_EQ(PTextureFormat::Find(nullptr), nullptr);
}

TEST(TextureFormat, RegistryListsTheFormatsNewestFirstAndRefusesThemTwice) {
    backendtest::StartUp();
    PArray<void*> all;
    ASSERT_EQ(PTextureFormatBase::GetAllObjects(all), PE_NOERR);
    std::vector<std::string> names;
    for (void* format : all) names.push_back(static_cast<PTextureFormatBase*>(format)->getName());
    std::vector<std::string> expected;
    for (const FormatRow& row : kFormats) expected.insert(expected.begin(), row.m_name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(PTextureFormatBase::RegisterFormats(), PE_DUPLICATE);
}

TEST(TextureFormat, ATextureStartsWithTheUnknownFormat) {
    backendtest::StartUp();
    PTexture2D texture;
    EXPECT_EQ(texture.m_format, PTextureFormat::Find("UNKNOWN"));
    EXPECT_STREQ(texture.getFormatName(), "UNKNOWN");
}

}  // namespace
