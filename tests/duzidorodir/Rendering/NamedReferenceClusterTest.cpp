// Arrays of references to named records stored in clusters: an effect's
// switches, light types and caster types (array slots filled by name), and a
// variant's passes with their pass types, in both byte orders.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "EffectsTestSupport.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingSceneRenderPass.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "TestSupport.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using effectstest::FirstOf;

// The switch "FOG_ENABLED" exists only while the file is written: loading
// the file makes it again.
std::vector<uint8_t> WriteNamedEffect(bool otherByteOrder) {
    // Creating a dynamic switch can print a message, as the loading test below relies on.
    // Capturing here keeps the message from the writing stage apart from the one that loading must
    // produce.
    testsupport::CapturedOutput output;
    PContextSwitch* fog = PContextSwitch::FindOrCreateDynamic("FOG_ENABLED");
    EXPECT_NE(fog, nullptr);
    PEffect effect;
    PEffectVariant variant(&effect);
    PSceneRenderPass passes[2];

    zodivtools::PClusterWriter writer(otherByteOrder);
    // Each list number returned here, together with an object's index in that list, is how later
    // calls name the object to patch. The pass list is the one with two objects, so its indices
    // are 0 and 1.
    const uint32_t effects = writer.addInstanceList(GetTypeDescriptor<PEffect>(), &effect, 1);
    const uint32_t variants = writer.addInstanceList(GetTypeDescriptor<PEffectVariant>(), &variant, 1);
    const uint32_t passList = writer.addInstanceList(GetTypeDescriptor<PSceneRenderPass>(), &passes[0], 2);
    const PContextSwitch* switches[] = {&GetLightsSwitch(), &GetSkinnedSwitch(), fog};
    // The array is given its length before its slots are filled by name. The last argument of
    // addUserFixupPointer picks the slot, so switch i has to come back at index i after loading.
    EXPECT_EQ(writer.addPointerArray(effects, 0, "m_contextSwitches", 3), PE_NOERR);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(writer.addUserFixupPointer(effects, 0, "m_contextSwitches", switches[i], i), PE_NOERR);
    EXPECT_EQ(writer.addPointerArray(effects, 0, "m_supportedLightTypes", 2), PE_NOERR);
    EXPECT_EQ(writer.addUserFixupPointer(effects, 0, "m_supportedLightTypes", &GetSpotLightType(), 0), PE_NOERR);
    EXPECT_EQ(writer.addUserFixupPointer(effects, 0, "m_supportedLightTypes", &GetPointLightType(), 1), PE_NOERR);
    EXPECT_EQ(writer.addPointerArray(effects, 0, "m_supportedShadowCasterTypes", 1), PE_NOERR);
    EXPECT_EQ(writer.addUserFixupPointer(effects, 0, "m_supportedShadowCasterTypes", &GetPCFShadowMapType()),
              PE_NOERR);
    // The passes are objects of their own list; the variant's array takes them as its storage.
    EXPECT_EQ(writer.addPointer(variants, 0, "m_effect", effects, 0), PE_NOERR);
    // This makes the variant's array refer to two passes starting at object 0 of the pass list.
    // Since the storage belongs to that list, the loaded array is expected not to own it.
    EXPECT_EQ(writer.addPointer(variants, 0, "m_sceneRenderPasses", passList, 0, 0, 2), PE_NOERR);
    EXPECT_EQ(writer.addUserFixupPointer(passList, 0, "m_passType", &GetOpaquePassType()), PE_NOERR);
    EXPECT_EQ(writer.addUserFixupPointer(passList, 1, "m_passType", &GetShadowPassType()), PE_NOERR);
    // A slot past the array, and a member that holds no pointers, are refused.
    zodivtools::PClusterWriter refused;
    // A separate writer takes the call that must be refused, so the failed attempt can't affect
    // the file being built.
    const uint32_t alone = refused.addInstanceList(GetTypeDescriptor<PEffect>(), &effect, 1);
    EXPECT_EQ(refused.addUserFixupPointer(alone, 0, "m_contextVariantSwitches", fog), PE_INVALID);

    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    // The dynamic switch is removed after writing. If it stayed registered, loading could find it
    // by name and the test wouldn't show that the file recreates it.
    PContextSwitch::DeleteDynamicSwitches();
    output.take();
    return file;
}

// The bool parameter is handed to the writer as its byte-order choice, so the loader meets both
// the native and the swapped layout.
class NamedReferenceCluster : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { effectstest::StartRenderingModule(); }
    // Loading leaves a dynamic switch behind. Deleting it here lets the second run start without
    // it and see the creation message again.
    void TearDown() override { PContextSwitch::DeleteDynamicSwitches(); }
};

TEST_P(NamedReferenceCluster, ArraysOfNamedRecordsLoadSlotBySlot) {
    const std::vector<uint8_t> file = WriteNamedEffect(GetParam());
    auto cluster = std::make_unique<PCluster>();
    testsupport::CapturedOutput output;
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
    stream.close();
    // The message names the switch and was captured during the load, which is the evidence that
    // loading created it and didn't pick up an existing one.
    EXPECT_NE(output.take().find("allocating freelist on demand for 'FOG_ENABLED'"), std::string::npos);

    const PEffect* effect = FirstOf<PEffect>(*cluster);
    const PEffectVariant* variant = FirstOf<PEffectVariant>(*cluster);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(variant, nullptr);
    ASSERT_EQ(effect->m_contextSwitches.getCount(), 3u);
    // Built-in records are compared by address: a name in the file must resolve to the one object
    // the module already holds. The dynamic switch has no address known beforehand, so it is
    // checked by its name and its m_isDynamic flag.
    EXPECT_EQ(effect->m_contextSwitches[0], &GetLightsSwitch());
    EXPECT_EQ(effect->m_contextSwitches[1], &GetSkinnedSwitch());
    ASSERT_NE(effect->m_contextSwitches[2], nullptr);
    EXPECT_STREQ(effect->m_contextSwitches[2]->getName(), "FOG_ENABLED");
    EXPECT_TRUE(effect->m_contextSwitches[2]->m_isDynamic);
    ASSERT_EQ(effect->m_supportedLightTypes.getCount(), 2u);
    EXPECT_EQ(effect->m_supportedLightTypes[0], &GetSpotLightType());
    EXPECT_EQ(effect->m_supportedLightTypes[1], &GetPointLightType());
    ASSERT_EQ(effect->m_supportedShadowCasterTypes.getCount(), 1u);
    EXPECT_EQ(effect->m_supportedShadowCasterTypes[0], &GetPCFShadowMapType());

    EXPECT_EQ(variant->m_effect, effect);
    ASSERT_EQ(variant->m_sceneRenderPasses.getCount(), 2u);
    EXPECT_FALSE(variant->m_sceneRenderPasses.isOwned());
    EXPECT_EQ(variant->m_sceneRenderPasses[0].m_passType, &GetOpaquePassType());
    EXPECT_EQ(variant->m_sceneRenderPasses[1].m_passType, &GetShadowPassType());
    // The search by pass type must return the element inside the array, here the second one, and
    // not a copy of it.
    EXPECT_EQ(variant->findSceneRenderPass(&GetShadowPassType()), &variant->m_sceneRenderPasses[1]);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, NamedReferenceCluster, ::testing::Bool());

}  // namespace
