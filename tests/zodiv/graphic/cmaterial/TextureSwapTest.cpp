// Colour swaps between packages: the first texture of each texture entry of
// the destination package is replaced in a mesh instance's materials by that
// of the source package's entry (by index, or by entry name), the pairs go
// into the swap table, and a missing package or texture refuses the swap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CCatAssetManager.h"
#include "CMaterial.h"
#include "CatContainer.h"
#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "MaterialParameter.h"
#include "PackageWriter.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Serialization/ZodivCluster.h"
#include "TestSupport.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace vor::zodiv;

// Describes one texture parameter that takes 24 bytes of the material's parameter buffer at the
// given offset. The name is what SetTextureParameter and held() look it up by.
PShaderParameterDefinition SwapDefinition(const char* name, uint16_t offset) {
    PShaderParameterDefinition definition;
    EXPECT_EQ(definition.m_name.assign(name), PE_NOERR);
    definition.m_bufferLoc.m_offset = offset;
    definition.m_bufferLoc.m_size = 24;
    definition.m_parameterType = 66;
    return definition;
}

// A cluster holding one texture object (no pixel data: no device is needed).
std::vector<uint8_t> SwapTextureCluster(uint32_t width) {
    PTexture2D texture;
    // The width doubles as the texture's identity: tests recognise a loaded texture by it without
    // needing pixels.
    texture.m_width = width;
    texture.m_height = 1;
    zodivtools::PClusterWriter writer;
    writer.addInstanceList(GetTypeDescriptor<PTexture2D>(), &texture, 1);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

// Fixture with one material that has two texture parameters, one mesh instance using it, and three
// package slots. A swap takes textures from one slot and writes them into the material; held()
// then reads the parameter buffer to see what arrived.
class TextureSwap : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        PClassDescriptor* textureClass = GetTypeDescriptor<PTexture2D>();
        // The texture class has to be known before the packages load, since their clusters hold
        // objects of it. SetUp runs again for each test, so members are registered just when the
        // descriptor lacks them.
        PType::registerType(textureClass);
        if (!textureClass->membersRegistered()) textureClass->registerMembers();
        ASSERT_EQ(m_variant.m_tweakableShaderParameterDefinitions.resize(2), PE_NOERR);
        m_variant.m_tweakableShaderParameterDefinitions[0] = SwapDefinition("TextureSampler", 48);
        m_variant.m_tweakableShaderParameterDefinitions[1] = SwapDefinition("NormalSampler", 72);
        // The two records lie back to back: 48 + 24 = 72 is where the second starts, and 72 + 24 =
        // 96 is the end of the buffer.
        m_variant.m_tweakableParameterBufferSize = 96;
        // Definitions and buffer size must be in place first, because the material is laid out
        // from the variant.
        m_material = m_variant.createMaterial(&m_assets);
        ASSERT_NE(m_material, nullptr);
        ASSERT_EQ(m_set.m_materials.resize(1), PE_NOERR);
        m_set.setMaterial(0, m_material);
        m_instance.m_materialSet = &m_set;

        // The slots are filled in the order 0, 1, 2. The names stand in opposite order in slots 0
        // and 1 and the four widths differ, so a swap by index and one by name give different
        // textures.
        ASSERT_EQ(m_packages.Resize(3), PE_NOERR);
        // Slot 0: the model's colours; slot 1: another colour set; slot 2: no textures.
        load(0, {{"body", 4}, {"face", 5}}, m_images[0]);
        load(1, {{"face", 7}, {"body", 6}}, m_images[1]);
        load(2, {}, m_images[2]);
        // The material starts with slot 0's textures, body first and face second; these are the
        // ones a swap into slot 0 replaces.
        SetTextureParameter(m_material, "TextureSampler", texture(0, 0), nullptr, 0);
        SetTextureParameter(m_material, "NormalSampler", texture(0, 1), nullptr, 0);
    }
    void TearDown() override {
        // The instance is unhooked from the fixture's material set, then the packages go while the
        // engine still runs.
        m_instance.m_materialSet = nullptr;
        m_packages.ReleaseAll();
        TerminateEngine();
    }

    // A package of texture entries (name, width of its texture) into the slot.
    void load(int32_t slot, const std::vector<std::pair<const char*, uint32_t>>& entries, std::vector<uint8_t>& image) {
        // Texture clusters are stored as type 3. The raw type 9 file gives even slot 2 some
        // content, so that slot is a loaded package that merely lacks textures.
        zodivtools::PackageWriter package;
        for (const auto& [name, width] : entries) package.addFile(3, SwapTextureCluster(width), name);
        package.addFile(9, {1, 2, 3}, "data");
        image = package.write({});
        // AcquireAsset hands out the first free slot, so load() works only when called for
        // ascending slots; the next line checks that.
        CCatAsset* asset = m_packages.AcquireAsset(("colour" + std::to_string(slot)).c_str());
        ASSERT_EQ(asset, m_packages.GetAsset(slot));
        // The order is fixed: open the image, register its files into the slot, then finish the
        // clusters.
        ASSERT_EQ(CatContainer::Open(image.data(), image.size(), "colour.cat"), PE_NOERR);
        ASSERT_EQ(CCatAssetManager::RegisterCat(asset, image.data(), "colour.cat"), PE_NOERR);
        ASSERT_EQ(CCatAssetManager::FinishAsset(asset), PE_NOERR);
    }
    PTexture2D* texture(int32_t slot, int32_t entry) {
        // Entry counts among the type 3 clusters of the slot, not among all files, and the
        // cluster's first texture is returned.
        CCatAsset* asset = m_packages.GetAsset(slot);
        return static_cast<PTexture2D*>(
            CCatAssetManager::GetTexture(asset, CCatAssetManager::GetCluster(asset, entry, 3), 0));
    }
    // Finds the parameter by name in the variant's definitions and reads the texture pointer from
    // the material's buffer at that definition's offset. Null means that no parameter has this
    // name.
    PTexture2D* held(const char* name) {
        const PEffectVariant* variant = m_material->m_effectVariant;
        for (const PShaderParameterDefinition& definition : variant->m_tweakableShaderParameterDefinitions) {
            if (std::string(definition.m_name.text()) != name) continue;
            PShaderParameterCaptureBufferTexture2D record;
            // Copied out bytewise, because the offset is counted in bytes and the record need not
            // be aligned for a direct read.
            std::memcpy(&record, reinterpret_cast<uint8_t*>(m_material->m_parameterBuffer) + definition.m_bufferLoc.m_offset,
                        sizeof(record));
            return record.m_texture;
        }
        return nullptr;
    }

    // Declared first, so it captures output from before SetUp and is destroyed after the other
    // members.
    testsupport::CapturedOutput m_output;
    CCatAssetManager m_packages;
    std::vector<uint8_t> m_images[3];
    PEffect m_effect;
    // The variant keeps a pointer to the effect, so m_effect is declared before it; m_mesh comes
    // before m_instance for the same reason.
    PEffectVariant m_variant{&m_effect};
    PCluster m_assets;
    PMaterial* m_material = nullptr;
    Zodiv::PGeometry::PMesh m_mesh;
    Zodiv::PGeometry::PMaterialSet m_set;
    PMeshInstance m_instance{&m_mesh};
};

TEST_F(TextureSwap, EveryEntryIsSwappedByIndexAndRemembered) {
    ASSERT_NE(texture(0, 0), nullptr);
    EXPECT_EQ(texture(0, 0)->m_width, 4u);
    EXPECT_EQ(held("TextureSampler"), texture(0, 0));
    CMaterialSwapTable table;
    // Null names mean that entries are paired by index: body (4) gives way to face (7), and face
    // (5) to body (6).
    EXPECT_TRUE(CMaterial::SetTextureWithSwap(&table, &m_instance, &m_packages, 0, nullptr, &m_packages, 1, nullptr));
    EXPECT_EQ(held("TextureSampler"), texture(1, 0));
    EXPECT_EQ(held("NormalSampler"), texture(1, 1));
    ASSERT_EQ(table.GetCount(), 2);
    // The table is looked up by the new texture and answers the one it replaced, which is what
    // undoing a swap needs.
    EXPECT_EQ(table.FindOld(texture(1, 0)), texture(0, 0));
    EXPECT_EQ(table.FindOld(texture(1, 1)), texture(0, 1));
    // Covers the setup as well: neither loading nor a successful swap prints anything.
    EXPECT_EQ(m_output.take(), "");
}

TEST_F(TextureSwap, NamedEntriesAreSwappedByName) {
    // "body" is the first entry of slot 0 and the second of slot 1.
    EXPECT_TRUE(CMaterial::SetTexture(&m_instance, &m_packages, 0, "body", &m_packages, 1, "body"));
    // Body meets body, width 6. Pairing by index would have brought in the face with width 7.
    EXPECT_EQ(held("TextureSampler"), texture(1, 1));
    EXPECT_EQ(held("TextureSampler")->m_width, 6u);
    EXPECT_EQ(held("NormalSampler"), texture(0, 1)) << "the face is not named";
}

TEST_F(TextureSwap, AMissingPackageOrTextureRefusesTheSwap) {
    struct Row {
        int32_t destination, source;
        const char* first;
        const char* second;
    };
    // Slot 2 is loaded but has no textures; slot 7 lies past the three slots, so there the asset
    // itself is missing and the first message differs. The second message tells whether the source
    // or the destination was at fault.
    const Row rows[] = {
        {0, 2, "assert[IsErrorCatDds]:GetTexture2D がありません\n", "assert[CMaterial::SetTexture]:SrcColor がありません\n"},
        {2, 1, "assert[IsErrorCatDds]:GetTexture2D がありません\n", "assert[CMaterial::SetTexture]:DstColor がありません\n"},
        {0, 7, "assert[IsErrorCatDds]:GetAssetInfo がありません\n", "assert[CMaterial::SetTexture]:SrcColor がありません\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.destination << " from " << row.source);
        CMaterialSwapTable table;
        EXPECT_FALSE(CMaterial::SetTexture(&m_instance, &m_packages, row.destination, nullptr, &m_packages, row.source,
                                           nullptr, &table));
        // take() also empties the capture, so each row is compared with its own two messages.
        EXPECT_EQ(m_output.take(), std::string(row.first) + row.second);
        // A refused swap leaves no trace: no pair in the table, and the material keeps its first
        // texture.
        EXPECT_EQ(table.GetCount(), 0);
        EXPECT_EQ(held("TextureSampler"), texture(0, 0));
    }
}

}  // namespace
