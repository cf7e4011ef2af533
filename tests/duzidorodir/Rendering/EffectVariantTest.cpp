// Effect variants: their passes by pass type, the lookups built after a load,
// the parameter buffers made for materials, and variants found by switches.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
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
