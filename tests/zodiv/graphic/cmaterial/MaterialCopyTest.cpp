// Material services: a copied material owns its parameters, a copied set is
// the instance's own, remapping follows the source list (reporting what it
// cannot map), texture replacement reaches every texture parameter, the swap
// table refuses its 65th pair, and the animated-cluster registry keeps one
// entry per cluster.
#include <gtest/gtest.h>

#include <cstring>

#include "ClusterObject.h"
#include "CMaterial.h"
#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "MaterialParameter.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Serialization/ZodivCluster.h"
#include "TestSupport.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace vor::zodiv;

// Offset and size are in bytes within a material's parameter buffer. The tests here give kind 64
// to colours and 66 to texture records. The name check uses EXPECT because ASSERT returns without
// a value and so cannot stand in a function that returns one.
PShaderParameterDefinition CopyDefinition(const char* name, uint16_t offset, uint16_t size, uint8_t kind) {
    PShaderParameterDefinition definition;
    EXPECT_EQ(definition.m_name.assign(name), PE_NOERR);
    definition.m_bufferLoc.m_offset = offset;
    definition.m_bufferLoc.m_size = size;
    definition.m_parameterType = kind;
    return definition;
}

class MaterialCopy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        // The three parameters adjoin without gaps: the colour takes bytes 32 to 47, the first
        // sampler 48 to 71 and the second 72 to 95, which gives the buffer size of 96 set below.
        // The tests read the buffer at 32 and 72 directly, so a moved offset must be changed there
        // too.
        const PShaderParameterDefinition definitions[] = {
            CopyDefinition("MaterialColour", 32, 16, 64), CopyDefinition("TextureSampler", 48, 24, 66),
            CopyDefinition("NormalSampler", 72, 24, 66)};
        ASSERT_EQ(m_variant.m_tweakableShaderParameterDefinitions.resize(3), PE_NOERR);
        for (uint32_t i = 0; i < 3; ++i) m_variant.m_tweakableShaderParameterDefinitions[i] = definitions[i];
        m_variant.m_tweakableParameterBufferSize = 96;
        for (PMaterial*& material : m_materials) {
            material = m_variant.createMaterial(&m_assets);
            ASSERT_NE(material, nullptr);
        }
        ASSERT_EQ(m_mesh.m_defaultMaterials.m_materials.resize(2), PE_NOERR);
        ASSERT_EQ(m_set.m_materials.resize(2), PE_NOERR);
        m_set.setMaterial(0, m_materials[0]);
        m_set.setMaterial(1, m_materials[1]);
        m_instance.m_materialSet = &m_set;
    }
    // Runs after every test, so both unregister calls also meet clusters that were never
    // registered or are already gone. The count of animated clusters carries over between tests,
    // and an entry left behind would outlast the fixture's clusters.
    void TearDown() override {
        m_instance.m_materialSet = nullptr;
        UnregisterMaterialAnimCluster(&m_assets);
        UnregisterMaterialAnimCluster(&m_copies);
        TerminateEngine();
    }
    // Reads the four floats at byte 32, the place SetUp gives MaterialColour, straight from the
    // buffer, so the check does not depend on the code that wrote them.
    static std::array<float, 4> colour(PMaterial* material) {
        std::array<float, 4> out{};
        std::memcpy(out.data(), reinterpret_cast<uint8_t*>(material->m_parameterBuffer) + 32, 16);
        return out;
    }

    // Declared first, so it is built before the other members and destroyed after them. The swap
    // table test expects empty output without an earlier take(), so nothing may be printed during
    // SetUp either.
    testsupport::CapturedOutput m_output;
    PEffect m_effect;
    PEffectVariant m_variant{&m_effect};
    PCluster m_assets;
    PCluster m_copies;
    PMaterial* m_materials[2] = {};
    Zodiv::PGeometry::PMesh m_mesh;
    Zodiv::PGeometry::PMaterialSet m_set;
    PMeshInstance m_instance{&m_mesh};
};

TEST_F(MaterialCopy, ACopiedMaterialKeepsTheValuesButOwnsItsParameters) {
    const float red[4] = {1, 0, 0, 1};
    ASSERT_EQ(SetMaterialParameter(m_materials[0], "MaterialColour", red), PE_NOERR);
    PMaterial* copy = CloneMaterial(&m_copies, m_materials[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_effectVariant, &m_variant);
    // Equal values alone would also hold for a shared buffer. The differing pointers, and the blue
    // written to the copy while the source stays red, show that the two are separate.
    EXPECT_NE(copy->m_parameterBuffer, m_materials[0]->m_parameterBuffer);
    EXPECT_EQ(colour(copy), (std::array<float, 4>{1, 0, 0, 1}));
    const float blue[4] = {0, 0, 1, 1};
    ASSERT_EQ(SetMaterialParameter(copy, "MaterialColour", blue), PE_NOERR);
    EXPECT_EQ(colour(m_materials[0]), (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(colour(copy), (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(CloneMaterial(&m_copies, nullptr), nullptr);
}

// Moving a material to another effect carries values over by name only
// between definitions of the same type: a colour never lands where the new
// effect keeps a texture's record, nor a record where it keeps a value, nor
// at a per-object place of its name over a record.
TEST_F(MaterialCopy, AnotherEffectTakesOnlyTheValuesOfParametersOfTheSameType) {
    const float red[4] = {1, 0, 0, 1};
    PTexture2D texture;
    ASSERT_EQ(SetMaterialParameter(m_materials[0], "MaterialColour", red), PE_NOERR);
    SetTextureParameter(m_materials[0], "TextureSampler", &texture, nullptr, 0);
    SetTextureParameter(m_materials[0], "NormalSampler", &texture, nullptr, 0);

    // The new effect: the colour's name is a texture there, the first
    // sampler's a colour, the second sampler keeps its type at another place.
    PEffect next;
    PEffectVariant variant(&next);
    const PShaderParameterDefinition definitions[] = {CopyDefinition("MaterialColour", 32, 24, 66),
                                                      CopyDefinition("TextureSampler", 56, 16, 64),
                                                      CopyDefinition("NormalSampler", 72, 24, 66)};
    ASSERT_EQ(variant.m_tweakableShaderParameterDefinitions.resize(3), PE_NOERR);
    for (uint32_t i = 0; i < 3; ++i) variant.m_tweakableShaderParameterDefinitions[i] = definitions[i];
    variant.m_tweakableParameterBufferSize = 96;
    // A per-object colour of the old colour's name and type, laid out over
    // the second sampler's record: none of the material's.
    ASSERT_EQ(variant.m_untweakableShaderParameterDefinitions.resize(1), PE_NOERR);
    // Name and type both match the old colour, so a lookup that included these definitions would
    // write 16 bytes at 72, over the start of the 24-byte record checked below.
    variant.m_untweakableShaderParameterDefinitions[0] = CopyDefinition("MaterialColour", 72, 16, 64);
    ASSERT_EQ(next.m_effectVariants.resize(1), PE_NOERR);
    next.m_effectVariants[0] = &variant;

    ReplaceMaterialEffect(m_materials[0], &m_copies, &next, &m_effect);
    ASSERT_EQ(m_materials[0]->m_effectVariant, &variant);
    // Fetched only after the replacement, since the material may hold a different buffer from then
    // on.
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_materials[0]->m_parameterBuffer);
    // Bytes 32 to 55 are the new texture record and 56 to 71 the new colour. Both names changed
    // type, so neither receives a value and all 40 bytes must stay zero.
    for (uint32_t i = 32; i < 72; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i << " of a parameter of another type";
    PShaderParameterCaptureBufferTexture2D record;
    std::memcpy(static_cast<void*>(&record), bytes + 72, sizeof(record));
    EXPECT_EQ(record.m_parameterType, 66u);
    EXPECT_EQ(record.m_texture, &texture);
    // The variant is a local declared after the effect and is destroyed first. Clearing the slot
    // keeps the effect from holding a pointer to it by then.
    next.m_effectVariants[0] = nullptr;
}

TEST_F(MaterialCopy, ACopiedSetIsTheInstancesOwnAndRemappingFollowsTheList) {
    ASSERT_TRUE(CloneMaterialSet(&m_copies, &m_instance));
    ASSERT_NE(m_instance.m_materialSet, &m_set);
    // The copy of the set is shallow: its slots still point to the original materials, which are
    // cloned separately below.
    EXPECT_EQ(m_instance.m_materialSet->getMaterial(1), m_materials[1]);
    PMaterial* copies[2] = {CloneMaterial(&m_copies, m_materials[0]), CloneMaterial(&m_copies, m_materials[1])};
    // The lists pair up by index but run opposite to the slots, so only a search by material
    // passes. Slot 0 holds m_materials[0], found at sources[1], and gets swapped[1], which is
    // copies[0]; going by slot number would give it copies[1].
    PMaterial* sources[2] = {m_materials[1], m_materials[0]};
    PMaterial* swapped[2] = {copies[1], copies[0]};
    // Drops whatever was printed so far, so that the empty output expected below speaks for the
    // remapping alone.
    m_output.take();
    RemapMaterials(&m_instance, &m_instance, sources, swapped, 2);
    EXPECT_EQ(m_instance.m_materialSet->getMaterial(0), copies[0]);
    EXPECT_EQ(m_instance.m_materialSet->getMaterial(1), copies[1]);
    EXPECT_EQ(m_set.getMaterial(0), m_materials[0]);  // the shared set untouched
    EXPECT_EQ(m_output.take(), "");

    // A material missing from the list and an empty slot are reported and kept.
    m_instance.m_materialSet->setMaterial(1, nullptr);
    // Slot 0 now holds copies[0], which is not among the sources, and slot 1 is null, so one call
    // brings up both reports. The instance is source and target at once, so a kept slot simply
    // retains its material.
    RemapMaterials(&m_instance, &m_instance, sources, swapped, 1);
    const std::string printed = m_output.take();
    EXPECT_NE(printed.find("元データのマテリアルがリストにない"), std::string::npos) << printed;
    EXPECT_NE(printed.find("元データのマテリアルがnull"), std::string::npos) << printed;
    EXPECT_EQ(m_instance.m_materialSet->getMaterial(0), copies[0]);
}

TEST_F(MaterialCopy, TexturesAreReplacedInEveryTextureParameter) {
    PTexture2D oldTexture, newTexture, other;
    // The result is PE_UNKNOWN_ERROR although the texture is stored, as GetMaterialTexture shows
    // below. This return value therefore does not tell whether the texture arrived, and the other
    // calls ignore it.
    ASSERT_EQ(SetTextureParameter(m_materials[0], "TextureSampler", &oldTexture, nullptr, 0), PE_UNKNOWN_ERROR);
    SetTextureParameter(m_materials[0], "NormalSampler", &other, nullptr, 0);
    SetTextureParameter(m_materials[1], "NormalSampler", &oldTexture, nullptr, 0);
    EXPECT_EQ(GetMaterialTexture(m_materials[0]), &oldTexture);
    EXPECT_TRUE(CMaterial::ReplaceTexture(&m_instance, &oldTexture, &newTexture));
    EXPECT_EQ(GetMaterialTexture(m_materials[0]), &newTexture);
    PShaderParameterCaptureBufferTexture2D record;
    // The old texture sits only in this material's second sampler, so its record is read from byte
    // 72. A replacement that stopped at the first sampler would miss it.
    std::memcpy(&record, reinterpret_cast<uint8_t*>(m_materials[1]->m_parameterBuffer) + 72, sizeof(record));
    EXPECT_EQ(record.m_texture, &newTexture);
    // The same place in the first material holds an unrelated texture, which must survive even
    // though the sampler beside it was replaced.
    std::memcpy(&record, reinterpret_cast<uint8_t*>(m_materials[0]->m_parameterBuffer) + 72, sizeof(record));
    EXPECT_EQ(record.m_texture, &other);
    EXPECT_EQ(GetMaterialTexture(nullptr), nullptr);
}

TEST_F(MaterialCopy, TheSwapTableRefusesItsSixtyFifthPair) {
    CMaterialSwapTable table;
    PTexture2D textures[66];
    // The pairs form a chain: texture 10 is the new one of pair 9 and the old one of pair 10. This
    // lets the lookups below tell the two sides apart.
    for (int32_t i = 0; i < 64; ++i) table.Add(&textures[i], &textures[i + 1]);
    // The table is already full here, so a known pair must be recognised before the limit is
    // checked; otherwise the full-table message would appear and the empty output expected below
    // would fail.
    table.Add(&textures[3], &textures[4]);  // already there
    EXPECT_EQ(table.GetCount(), 64);
    EXPECT_EQ(m_output.take(), "");
    table.Add(&textures[64], &textures[65]);
    EXPECT_EQ(table.GetCount(), 64);
    EXPECT_NE(m_output.take().find("m_iSwapCnt >= SWAP_TEX_BUFF_INFO"), std::string::npos);
    // The search goes by the new texture and takes a single step back: 10 gives 9, not the chain's
    // start at 0.
    EXPECT_EQ(table.FindOld(&textures[10]), &textures[9]);
    EXPECT_EQ(table.FindOld(&textures[65]), nullptr);
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(table.FindOld(&textures[10]), nullptr);
}

TEST_F(MaterialCopy, AClusterIsRegisteredOnceAndUnregisteredWhollyAndUpdatesRunWithoutAnimations) {
    // Counts are compared with this starting value because the registry is shared by the whole
    // process and may already hold entries.
    const int32_t before = GetMaterialAnimClusterCount();
    RegisterMaterialAnimCluster(&m_assets);
    RegisterMaterialAnimCluster(&m_assets);
    RegisterMaterialAnimCluster(&m_copies);
    EXPECT_EQ(GetMaterialAnimClusterCount(), before + 2);
    UpdateMaterialAnimations();  // clusters without animation components
    // Registered twice but removed by one call: registrations are not counted, so the first
    // unregister ends them all.
    UnregisterMaterialAnimCluster(&m_assets);
    EXPECT_EQ(GetMaterialAnimClusterCount(), before + 1);
    UnregisterMaterialAnimCluster(&m_copies);
    EXPECT_EQ(GetMaterialAnimClusterCount(), before);
    EXPECT_FALSE(HasMaterialAnimation(&m_assets));
}

}  // namespace
