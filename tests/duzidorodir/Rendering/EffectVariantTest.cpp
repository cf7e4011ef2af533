// Effect variants: their passes by pass type, the lookups built after a load,
// the parameter buffers made for materials, and variants found by switches.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingSceneRenderPass.h"
#include "Rendering/ZodivRenderingShader.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/ZodivRenderingUtility.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "EffectsTestSupport.h"
#include "TestSupport.h"
#include "ZodivClassDescriptor.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using effectstest::FirstOf;
using effectstest::StartRenderingModule;

// Numbering again, as a fresh start of the module would.
void Renumber() {
    PSceneRenderPassType::ReleaseIndices();
    ASSERT_EQ(PSceneRenderPassType::AssignIndices(), PE_NOERR);
}

PMaterialSwitch Switch(const char* name, const char* value) {
    PMaterialSwitch s;
    if (name) {
        EXPECT_EQ(s.m_name.assign(name), PE_NOERR);
    }
    if (value) {
        EXPECT_EQ(s.m_value.assign(value), PE_NOERR);
    }
    return s;
}

TEST(MaterialSwitch, EqualNamesAndValuesWhateverTheirStorage) {
    EXPECT_TRUE(Switch("FOG", "ON") == Switch("FOG", "ON"));
    EXPECT_FALSE(Switch("FOG", "ON") == Switch("FOG", "on"));
    EXPECT_FALSE(Switch("FOG", "ON") == Switch("MIST", "ON"));
    EXPECT_FALSE(Switch("FOG", nullptr) == Switch("FOG", ""));
    EXPECT_TRUE(Switch("FOG", nullptr) == Switch("FOG", nullptr));
}

class EffectVariantTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartRenderingModule();
        Renumber();
    }
    void TearDown() override { Renumber(); }
};

TEST_F(EffectVariantTest, PassesAreFoundByIndexThenBySearch) {
    PEffect effect;
    PEffectVariant variant(&effect);
    ASSERT_EQ(variant.m_sceneRenderPasses.resize(3), PE_NOERR);
    variant.m_sceneRenderPasses[0].m_passType = &GetOpaquePassType();
    variant.m_sceneRenderPasses[1].m_passType = &GetShadowPassType();
    variant.m_sceneRenderPasses[2].m_passType = &GetOpaquePassType();
    EXPECT_EQ(PSceneRenderPass().m_passType, &GetNullPassType());

    // Before a lookup exists, the search finds the first of a type.
    EXPECT_EQ(variant.getSceneRenderPass(&GetOpaquePassType()), &variant.m_sceneRenderPasses[0]);
    EXPECT_EQ(variant.getSceneRenderPass(&GetTransparentPassType()), nullptr);

    // A list of variants as a cluster loads it: the extra storage behind it.
    const uint32_t count = PSceneRenderPassType::GetIndexedCount();
    ASSERT_GT(count, 0u);
    std::vector<PSceneRenderPass*> storage(2 * count);
    PCluster cluster;
    PInstanceList* list = cluster.allocateInstanceList(2, GetTypeDescriptor<PEffectVariant>(), 0);
    ASSERT_NE(list, nullptr);
    auto* loaded = ::new (list->slot(0)) PEffectVariant(&effect);
    ::new (list->slot(1)) PEffectVariant(&effect);
    loaded->m_sceneRenderPasses = variant.m_sceneRenderPasses;
    EXPECT_EQ(PEffectVariant::BuildSceneRenderPassLookups(list), PE_INSUFFICIENT_INFO);
    EXPECT_TRUE(PSceneRenderPassType::IndicesFrozen());
    EXPECT_EQ(PSceneRenderPassType::AssignIndices(), PE_DUPLICATE);

    list->m_auxiliaryStorage = storage.data();
    ASSERT_EQ(PEffectVariant::BuildSceneRenderPassLookups(list), PE_NOERR);
    EXPECT_EQ(loaded->m_sceneRenderPassLookup.getCount(), count);
    EXPECT_FALSE(loaded->m_sceneRenderPassLookup.isOwned());
    EXPECT_EQ(loaded->m_sceneRenderPassLookup.getData(), storage.data());
    // The lookup holds the later pass of a type, the search the earlier one.
    const PSceneRenderPassType& opaque = GetOpaquePassType();
    EXPECT_EQ(loaded->getSceneRenderPassByIndex(uint32_t(opaque.m_index)), &loaded->m_sceneRenderPasses[2]);
    EXPECT_EQ(loaded->getSceneRenderPass(&opaque), &loaded->m_sceneRenderPasses[2]);
    EXPECT_EQ(loaded->findSceneRenderPass(&opaque), &loaded->m_sceneRenderPasses[0]);
    EXPECT_EQ(loaded->getSceneRenderPass(&GetShadowPassType()), &loaded->m_sceneRenderPasses[1]);
    EXPECT_EQ(loaded->getSceneRenderPassByIndex(uint32_t(GetTransparentPassType().m_index)), nullptr);
    EXPECT_EQ(loaded->getSceneRenderPassByIndex(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(loaded->getSceneRenderPassByIndex(count), nullptr);
    // The second variant takes the next slots of the storage.
    auto* second = reinterpret_cast<PEffectVariant*>(list->slot(1));
    EXPECT_EQ(second->m_sceneRenderPassLookup.getData(), storage.data() + count);

    // A type made at run time has no index and is found by the search.
    testsupport::CapturedOutput out;
    PSceneRenderPassType* late = PSceneRenderPassType::FindOrCreateDynamic("VariantProbe");
    ASSERT_NE(late, nullptr);
    loaded->m_sceneRenderPasses[1].m_passType = late;
    EXPECT_EQ(loaded->getSceneRenderPass(late), &loaded->m_sceneRenderPasses[1]);
    PSceneRenderPassType::DeleteDynamicTypes();
    out.take();
    // The variants were built by hand in the list's slots.
    loaded->~PEffectVariant();
    second->~PEffectVariant();
    list->m_objectsLive = 0;
}

TEST_F(EffectVariantTest, ParameterBuffersStartZeroedOverTheVariantsDefinitions) {
    PEffect effect;
    PEffectVariant variant(&effect);
    ASSERT_EQ(variant.m_tweakableShaderParameterDefinitions.resize(2), PE_NOERR);
    variant.m_tweakableParameterBufferSize = 96;
    PCluster cluster;
    PParameterBuffer* buffer = variant.createParameterBuffer(&cluster);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->m_parameterBufferSize, 96u);
    EXPECT_EQ(buffer->m_effectVariant, &variant);
    EXPECT_EQ(buffer->m_tweakableShaderParameterDefinitions.getData(),
              variant.m_tweakableShaderParameterDefinitions.getData());
    EXPECT_EQ(buffer->m_tweakableShaderParameterDefinitions.getCount(), 2u);
    EXPECT_FALSE(buffer->m_tweakableShaderParameterDefinitions.isOwned());
    const uint8_t* values = reinterpret_cast<const uint8_t*>(buffer);
    for (uint32_t i = 32; i < 96; ++i) EXPECT_EQ(values[i], 0) << i;

    variant.m_tweakableParameterBufferSize = 0;
    PParameterBuffer* empty = variant.createParameterBuffer(&cluster);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_parameterBufferSize, 0u);
    EXPECT_EQ(variant.createParameterBuffer(nullptr), nullptr);

    variant.m_tweakableParameterBufferSize = 48;
    PMaterial* material = variant.createMaterial(&cluster);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->m_effectVariant, &variant);
    ASSERT_NE(material->m_parameterBuffer, nullptr);
    EXPECT_EQ(material->m_parameterBuffer->m_parameterBufferSize, 48u);
    EXPECT_EQ(material->m_parameterBuffer->m_effectVariant, &variant);
    EXPECT_EQ(material->m_remapFrom, nullptr);
    EXPECT_EQ(material->m_remapTo, nullptr);
}

TEST(Material, ARemapSwapsItsTwoPassTypesBothWays) {
    PEffect effect;
    PEffectVariant variant(&effect);
    ASSERT_EQ(variant.m_sceneRenderPasses.resize(3), PE_NOERR);
    variant.m_sceneRenderPasses[0].m_passType = &GetOpaquePassType();
    variant.m_sceneRenderPasses[1].m_passType = &GetTransparentPassType();
    variant.m_sceneRenderPasses[2].m_passType = &GetShadowPassType();
    PMaterial material(&variant, nullptr);
    auto drawn = [&](const PSceneRenderPassType& type) {
        return variant.getSceneRenderPass(GetMaterialPassType(material, &type));
    };
    EXPECT_EQ(drawn(GetOpaquePassType()), &variant.m_sceneRenderPasses[0]);

    material.setSceneRenderPassRemap(&GetOpaquePassType(), &GetTransparentPassType());
    EXPECT_EQ(drawn(GetOpaquePassType()), &variant.m_sceneRenderPasses[1]);
    EXPECT_EQ(drawn(GetTransparentPassType()), &variant.m_sceneRenderPasses[0]);
    EXPECT_EQ(drawn(GetShadowPassType()), &variant.m_sceneRenderPasses[2]);
    EXPECT_EQ(drawn(GetDeferredRenderPassType()), nullptr);

    material.setSceneRenderPassRemap(nullptr, nullptr);
    for (const PSceneRenderPassType* type : {&GetOpaquePassType(), &GetTransparentPassType(), &GetShadowPassType()})
        EXPECT_EQ(GetMaterialPassType(material, type), type);
}

TEST(Effect, VariantsAreFoundByTheirSwitchesInAnyOrder) {
    PEffect effect;
    PEffectVariant plain(&effect), foggy(&effect), foggyLit(&effect);
    ASSERT_EQ(foggy.m_switches.resize(1), PE_NOERR);
    foggy.m_switches[0] = Switch("FOG", "ON");
    ASSERT_EQ(foggyLit.m_switches.resize(2), PE_NOERR);
    foggyLit.m_switches[0] = Switch("FOG", "ON");
    foggyLit.m_switches[1] = Switch("LIT", "1");
    ASSERT_EQ(effect.m_effectVariants.resize(4), PE_NOERR);
    effect.m_effectVariants[0] = nullptr;  // skipped
    effect.m_effectVariants[1] = &foggyLit;
    effect.m_effectVariants[2] = &foggy;
    effect.m_effectVariants[3] = &plain;

    PArray<PMaterialSwitch> wanted;
    EXPECT_EQ(effect.findVariant(wanted), &plain);
    ASSERT_EQ(wanted.resize(2), PE_NOERR);
    wanted[0] = Switch("LIT", "1");
    wanted[1] = Switch("FOG", "ON");
    EXPECT_EQ(effect.findVariant(wanted), &foggyLit);
    ASSERT_EQ(wanted.resizeWithPreserve(1), PE_NOERR);
    EXPECT_EQ(effect.findVariant(wanted), nullptr);  // LIT alone: no variant
    wanted[0] = Switch("FOG", "ON");
    EXPECT_EQ(effect.findVariant(wanted), &foggy);
    ASSERT_EQ(wanted.resizeWithPreserve(3), PE_NOERR);
    EXPECT_EQ(effect.findVariant(wanted), nullptr);
}

std::vector<uint8_t> WriteVariants(bool otherByteOrder) {
    PEffect effect;
    effect.m_maxLightCount = 1;
    PEffectVariant variants[2] = {PEffectVariant(&effect), PEffectVariant(&effect)};
    variants[0].m_tweakableParameterBufferSize = 64;
    variants[1].m_untweakableParameterBufferSize = 48;
    variants[1].m_largestShaderPassCount = 2;

    zodivtools::PClusterWriter writer(otherByteOrder);
    const uint32_t effects = writer.addInstanceList(GetTypeDescriptor<PEffect>(), &effect, 1);
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PEffectVariant>(), &variants[0], 2);
    EXPECT_EQ(writer.addPointer(list, 0, "m_effect", effects, 0), PE_NOERR);
    EXPECT_EQ(writer.addPointer(list, 1, "m_effect", effects, 0), PE_NOERR);
    EXPECT_EQ(writer.addPointerArray(effects, 0, "m_effectVariants", 2), PE_NOERR);
    EXPECT_EQ(writer.addPointer(effects, 0, "m_effectVariants", list, 1, 0, 0), PE_NOERR);
    EXPECT_EQ(writer.addPointer(effects, 0, "m_effectVariants", list, 0, 0, 1), PE_NOERR);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

class EffectVariantCluster : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        StartRenderingModule();
        PSceneRenderPassType::ReleaseIndices();
        ASSERT_EQ(PSceneRenderPassType::AssignIndices(), PE_NOERR);
    }
    void TearDown() override {
        PSceneRenderPassType::ReleaseIndices();
        ASSERT_EQ(PSceneRenderPassType::AssignIndices(), PE_NOERR);
    }
};

TEST_P(EffectVariantCluster, LoadedVariantsGetTheirLookupsInStorageTheClusterReserved) {
    const std::vector<uint8_t> file = WriteVariants(GetParam());
    auto cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
    stream.close();
    EXPECT_FALSE(PSceneRenderPassType::IndicesFrozen());
    ASSERT_EQ(cluster->finish(cluster.get()), PE_NOERR);  // the post-load step

    PEffect* effect = FirstOf<PEffect>(*cluster);
    PEffectVariant* variants = FirstOf<PEffectVariant>(*cluster);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(variants, nullptr);
    EXPECT_EQ(effect->m_maxLightCount, 1u);
    ASSERT_EQ(effect->m_effectVariants.getCount(), 2u);
    EXPECT_EQ(effect->m_effectVariants[0], &variants[1]);
    EXPECT_EQ(effect->m_effectVariants[1], &variants[0]);
    EXPECT_EQ(variants[0].m_effect, effect);
    EXPECT_EQ(variants[0].m_tweakableParameterBufferSize, 64u);
    EXPECT_EQ(variants[1].m_untweakableParameterBufferSize, 48u);
    EXPECT_EQ(variants[1].m_largestShaderPassCount, 2u);

    const uint32_t count = PSceneRenderPassType::GetIndexedCount();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(variants[i].m_sceneRenderPassLookup.getCount(), count);
        EXPECT_FALSE(variants[i].m_sceneRenderPassLookup.isOwned());
        for (PSceneRenderPass* pass : variants[i].m_sceneRenderPassLookup) EXPECT_EQ(pass, nullptr);
    }
    EXPECT_EQ(variants[1].m_sceneRenderPassLookup.getData(), variants[0].m_sceneRenderPassLookup.getData() + count);
    EXPECT_TRUE(PSceneRenderPassType::IndicesFrozen());
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, EffectVariantCluster, ::testing::Bool());

}  // namespace

namespace {

// A variant with one pass: a colour (at 32) and a texture at 48 of the
// material row, a bone buffer at 16 of the per-object row, a shadow map at
// 32 and a stream record at 64 of the per-pass row. The pass's fragment
// resource locations, its stream location and the definitions' offsets are
// the case's.
struct LocatedVariant {
    PEffect m_effect;
    PCluster m_cluster;
    PEffectVariant* m_variant = nullptr;
    PInstanceList* m_list = nullptr;

    // The cluster's storage does not run its objects' destructors.
    ~LocatedVariant() {
        if (m_variant != nullptr) m_variant->~PEffectVariant();
    }

    struct Location {
        uint32_t row;
        uint16_t offset;
        uint32_t slot;
    };
    void build(const std::vector<Location>& resources, uint16_t stream, uint16_t untweakable, uint16_t perPass,
               uint16_t colour) {
        auto place = [](const char* name, uint8_t type, uint16_t offset, uint16_t size) {
            PShaderParameterDefinition definition;
            EXPECT_EQ(definition.m_name.assign(name), PE_NOERR);
            definition.m_parameterType = type;
            definition.m_bufferLoc.m_offset = offset;
            definition.m_bufferLoc.m_size = size;
            return definition;
        };
        m_list = m_cluster.allocateInstanceList(1, GetTypeDescriptor<PEffectVariant>(), 0);
        ASSERT_NE(m_list, nullptr);
        m_variant = ::new (m_list->slot(0)) PEffectVariant(&m_effect);
        ASSERT_EQ(m_variant->m_tweakableShaderParameterDefinitions.resize(2), PE_NOERR);
        m_variant->m_tweakableShaderParameterDefinitions[0] = place("colour", 64, colour, 16);
        m_variant->m_tweakableShaderParameterDefinitions[1] = place("texture", 66, 48, 24);
        ASSERT_EQ(m_variant->m_untweakableShaderParameterDefinitions.resize(1), PE_NOERR);
        m_variant->m_untweakableShaderParameterDefinitions[0] = place("bones", 144, untweakable, 24);
        ASSERT_EQ(m_variant->m_sceneRenderPasses.resize(1), PE_NOERR);
        PSceneRenderPass& scenePass = m_variant->m_sceneRenderPasses[0];
        ASSERT_EQ(scenePass.m_shaders.resize(1), PE_NOERR);
        PShader& shader = scenePass.m_shaders[0];
        ASSERT_EQ(shader.m_parameterDefinitionsForPasses.resize(1), PE_NOERR);
        shader.m_parameterDefinitionsForPasses[0] = place("shadowMap", 217, perPass, 24);
        ASSERT_EQ(shader.m_streamDefinitionsForPasses.resize(1), PE_NOERR);
        shader.m_streamDefinitionsForPasses[0].m_bufferLoc.m_offset = 64;
        ASSERT_EQ(shader.m_passes.resize(1), PE_NOERR);
        PShaderPass& pass = shader.m_passes[0];
        ASSERT_EQ(pass.m_streamLocations.resize(1), PE_NOERR);
        pass.m_streamLocations[0].m_offset = stream;
        // Grouped by row, as the location tables are.
        PShaderPassParameterLocationTypesConstantBuffer& table = pass.m_fragmentTexParameterLocation;
        ASSERT_EQ(table.m_parameterLocations.resize(uint32_t(resources.size())), PE_NOERR);
        for (uint32_t i = 0; i < resources.size(); ++i) {
            const Location& location = resources[i];
            if (table.m_parameterCount[location.row] == 0) table.m_parameterStart[location.row] = uint16_t(i);
            ++table.m_parameterCount[location.row];
            table.m_parameterLocations[i].m_offset = location.offset;
            table.m_parameterLocations[i].m_constantBufferLocation = location.slot;
        }
    }
};

// The render thread takes whatever lies at a pass's resource or stream
// location in a row as a record: the load refuses a variant whose locations
// name no resource definition of their row (or no stream of the shader), and
// one whose per-object or per-pass definitions lie in their block's size
// word, or whose resource records (or stream records) share bytes with
// another parameter of their row. A location no stage uses is never read.
TEST(EffectVariantLocations, EveryLocationNamesADefinitionOfItsRowOfItsKind) {
    StartRenderingModule();
    const struct {
        const char* name;
        std::vector<LocatedVariant::Location> resources;
        uint16_t stream, untweakable, perPass;
        PResult result;
        uint16_t colour = 32;
    } cases[] = {
        {"each on its definition", {{1, 48, 0}, {2, 16, 1}, {3, 32, 2}}, 64, 16, 32, PE_NOERR},
        {"a texture location on a colour", {{1, 32, 0}}, 64, 16, 32, PE_CORRUPT},
        {"a texture location between definitions", {{1, 56, 0}}, 64, 16, 32, PE_CORRUPT},
        {"the material's texture sought in the per-pass row", {{3, 48, 2}}, 64, 16, 32, PE_CORRUPT},
        {"a location no stage uses", {{1, 40, 0xFFFFFFFFu}}, 64, 16, 32, PE_NOERR},
        {"a stream location past the stream", {{1, 48, 0}}, 72, 16, 32, PE_CORRUPT},
        {"a per-object value in the size word", {{1, 48, 0}}, 64, 2, 32, PE_CORRUPT},
        {"a per-pass value in the size word", {{1, 48, 0}}, 64, 16, 0, PE_CORRUPT},
        {"the material's colour over the texture's pointers", {{1, 48, 0}}, 64, 16, 32, PE_CORRUPT, 40},
        {"a per-pass record over the stream's place", {{1, 48, 0}, {3, 56, 2}}, 64, 16, 56, PE_CORRUPT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocatedVariant located;
        located.build(c.resources, c.stream, c.untweakable, c.perPass, c.colour);
        testsupport::CapturedOutput output;
        EXPECT_EQ(PEffectVariant::CheckLoadedVariants(located.m_list), c.result);
        if (c.result != PE_NOERR) {
            EXPECT_NE(output.take().find("Effect variant 0 refused: "), std::string::npos);
        }
    }
}

}  // namespace
