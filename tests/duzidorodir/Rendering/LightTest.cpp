// Lights: their types, defaults and setters, driven from Lua as scripts
// drive them, and loaded from clusters in either byte order.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Rendering/ZodivRenderingUtility.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scene/ZodivSceneRegistration.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingScript.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "EffectsTestSupport.h"
#include "TestSupport.h"
#include "ZodivClassDescriptor.h"
#include "ZodivClusterWriter.h"
#include "ZodivNamespace.h"
#include "ZodivVectormathReflect.h"
#include "ScriptTestSupport.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using effectstest::FirstOf;
using effectstest::StartRenderingModule;

// The tests check lights through direct calls, through Lua and through a cluster file built and
// read in memory. StartLightClasses registers classes first and assigns class ids last, once per
// process, because its work sits in the initialiser of a local static; the script fixture and the
// cluster test call it before anything else. WriteLights builds the file that the cluster test
// loads, so the values set in one are those expected in the other. Light and shadow caster types
// are shared static objects, so comparing their addresses is enough to tell which type a light
// has.
void StartLightClasses() {
    static const bool s_done = [] {
        effectstest::StartRenderingModule();
        // Classes that already have their members are skipped, so start-up done elsewhere in the
        // process does not register them twice.
        for (PClassDescriptor* c : {GetTypeDescriptor<PWorldMatrix>(), GetTypeDescriptor<PString>()})
            if (!c->membersRegistered()) c->registerMembers();
        RegisterSceneClasses();
        RegisterVectormathTypes();
        PNamespace::GetGlobalNamespace()->initialise();
        // Ids come after the registrations above, so that those classes are present when the ids
        // are given out.
        EXPECT_EQ(PClassDescriptor::AssignClassIds(), PE_NOERR);
        return true;
    }();
    (void)s_done;
}

TEST(LightType, FourStaticTypesWithMaskAndIndex) {
    struct Row {
        const char* name;
        uint32_t mask, index;
    };
    // The mask is the single bit numbered by the index: SpotLight has index 3, so its mask is 1 <<
    // 3 = 8.
    for (const Row& row : {Row{"PointLight", 1, 0}, Row{"DirectionalLight", 2, 1}, Row{"AmbientLight", 4, 2},
                           Row{"SpotLight", 8, 3}}) {
        PLightType* type = PLightType::FindObject(row.name);
        ASSERT_NE(type, nullptr) << row.name;
        EXPECT_EQ(type->m_mask, row.mask) << row.name;
        EXPECT_EQ(type->m_index, row.index) << row.name;
        EXPECT_EQ(PLightType::GetByIndex(row.index), type);
    }
    // 4 and 31 still name a bit of a 32-bit mask but have no type, while 32 and 0xFFFFFFFF lie
    // beyond its bits. Both kinds of index must give null.
    for (uint32_t index : {4u, 31u, 32u, 0xFFFFFFFFu}) EXPECT_EQ(PLightType::GetByIndex(index), nullptr) << index;
    EXPECT_EQ(PLightType::FindObject("spotlight"), nullptr);  // exact names only

    // A second "SpotLight" stays out: no mask, no table slot, registry unchanged.
    PArray<void*> before, after;
    // The registry is listed before and after, then compared entry by entry, so a change of order
    // would fail as well as a change of count.
    ASSERT_EQ(PLightType::GetAllObjects(before), PE_NOERR);
    {
        // Index 9 is free, so only the name can be the reason for refusal. The inner scope
        // destroys the duplicate before the second listing, which therefore also shows that its
        // destructor leaves the real entry registered.
        PLightType duplicate("SpotLight", 9);
        EXPECT_EQ(duplicate.m_mask, 0u);
        EXPECT_EQ(PLightType::GetByIndex(9), nullptr);
        EXPECT_EQ(PLightType::RegisterObject(&duplicate), PE_DUPLICATE);
    }
    ASSERT_EQ(PLightType::GetAllObjects(after), PE_NOERR);
    ASSERT_EQ(after.getCount(), before.getCount());
    for (uint32_t i = 0; i < after.getCount(); ++i) EXPECT_EQ(after[i], before[i]);
    EXPECT_EQ(PLightType::GetByIndex(3), &GetSpotLightType());

    // Shadow caster types have an index table of their own: index 1 is the PCF map here but the
    // directional light among light types.
    EXPECT_EQ(PShadowCasterType::GetByIndex(1), &GetPCFShadowMapType());
    EXPECT_EQ(GetCombinedCascadedShadowMapType().m_mask, 8u);
    // Support depends on the pair. Spot lights take the PCF map and directional lights take both
    // cascaded kinds, while PCF with a point light and cascades with a spot light are refused.
    EXPECT_TRUE(PShadowCaster::IsSupported(&GetSpotLightType(), &GetPCFShadowMapType()));
    EXPECT_TRUE(PShadowCaster::IsSupported(&GetDirectionalLightType(), &GetCascadedShadowMapType()));
    EXPECT_TRUE(PShadowCaster::IsSupported(&GetDirectionalLightType(), &GetCombinedCascadedShadowMapType()));
    EXPECT_FALSE(PShadowCaster::IsSupported(&GetPointLightType(), &GetPCFShadowMapType()));
    EXPECT_FALSE(PShadowCaster::IsSupported(&GetSpotLightType(), &GetCascadedShadowMapType()));
}

TEST(Light, ANewLightIsAnEndlessGreyPointLight) {
    PLight light;
    EXPECT_EQ(light.m_lightType, &GetPointLightType());
    EXPECT_FLOAT_EQ(light.m_color.getX(), 0.5f);
    EXPECT_FLOAT_EQ(light.m_color.getY(), 0.5f);
    EXPECT_FLOAT_EQ(light.m_color.getZ(), 0.5f);
    EXPECT_FLOAT_EQ(light.m_color.getW(), 1.0f);
    EXPECT_EQ(light.m_intensity, 1.0f);
    EXPECT_EQ(light.m_innerRange, 0.0f);
    // The largest float stands for a range without an end, so code that computes with the outer
    // range must expect this value.
    EXPECT_EQ(light.m_outerRange, std::numeric_limits<float>::max());
    EXPECT_FLOAT_EQ(light.m_outerConeAngle, float(M_PI / 8));
    EXPECT_EQ(light.m_innerConeAngle, 0.0f);
    EXPECT_EQ(light.m_localToWorldMatrix, nullptr);
    EXPECT_EQ(light.m_shadowCaster, nullptr);

    // Falloff is the full cone, the penumbra widens or narrows it.
    struct Row {
        float falloff, penumbra, inner, outer;
    };
    // Half the falloff is the base angle, here 0.5. A penumbra of 0.2 adds its half to the outer
    // angle, 0.5 + 0.1 = 0.6; one of -0.2 takes its half from the inner angle, 0.5 - 0.1 = 0.4.
    // NaN goes the way of a negative penumbra: it spoils the inner angle and leaves the outer one
    // at 0.5.
    for (const Row& row : {Row{1.0f, 0.2f, 0.5f, 0.6f}, Row{1.0f, -0.2f, 0.4f, 0.5f}, Row{1.0f, 0.0f, 0.5f, 0.5f},
                           Row{1.0f, NAN, NAN, 0.5f}}) {
        light.setConeAnglesFromFalloffAndPenumbra(row.falloff, row.penumbra);
        // NaN is unequal to itself, so that row needs its own check.
        if (std::isnan(row.inner))
            EXPECT_TRUE(std::isnan(light.m_innerConeAngle));
        else
            EXPECT_FLOAT_EQ(light.m_innerConeAngle, row.inner) << row.penumbra;
        EXPECT_FLOAT_EQ(light.m_outerConeAngle, row.outer) << row.penumbra;
    }
    // The last row left NaN in the inner angle. This call puts known angles back, so the null
    // pointer below can be seen to change nothing.
    light.setConeAnglesFromFalloffAndPenumbra(1.0f, 0.2f);
    light.setConeAnglesFromFalloffAndPenumbraFromAnimation(nullptr);
    EXPECT_FLOAT_EQ(light.m_innerConeAngle, 0.5f);
    EXPECT_FLOAT_EQ(light.m_outerConeAngle, 0.6f);
}

class LightScript : public ::testing::Test, protected testsupport::ScriptContext {
protected:
    void SetUp() override {
        StartLightClasses();
        // A fatal failure in SetUp keeps the test body from running, so no script is evaluated
        // without a context.
        ASSERT_NE(openScriptContext(), nullptr);
    }
    void TearDown() override { closeScriptContext(); }
};

TEST_F(LightScript, ScriptsChangeLightsThroughTheirMethodsOnly) {
    PLight light;
    PWorldMatrix placement;
    setGlobal("light", &light);
    setGlobal("placement", &placement);

    EXPECT_EQ(eval("light:setColorRGBA(0.25, 0.5, 0.75, 1)\n"
                   "light:setIntensity(3)\n"
                   "light:setInnerConeAngle(0.125); light:setOuterConeAngle(0.375)\n"
                   "light:setRange(2, 40)\n"
                   "light:setScatteringIntensity(0.5)\n"
                   "light:setLocalToWorldMatrix(placement)\n"
                   "return light:getLocalToWorldMatrix() == placement"),
              "true");
    // The values sent by the script are exact in binary, so the plain comparisons below need no
    // tolerance.
    EXPECT_FLOAT_EQ(light.m_color.getX(), 0.25f);
    EXPECT_FLOAT_EQ(light.m_color.getY(), 0.5f);
    EXPECT_FLOAT_EQ(light.m_color.getZ(), 0.75f);
    EXPECT_FLOAT_EQ(light.m_color.getW(), 1.0f);
    EXPECT_EQ(light.m_intensity, 3.0f);
    EXPECT_EQ(light.m_innerConeAngle, 0.125f);
    EXPECT_EQ(light.m_outerConeAngle, 0.375f);
    EXPECT_EQ(light.m_innerRange, 2.0f);
    EXPECT_EQ(light.m_outerRange, 40.0f);
    EXPECT_EQ(light.m_scatteringIntensity, 0.5f);
    // The light keeps the address of the matrix and not a copy, so the matrix has to outlive its
    // use by the light.
    EXPECT_EQ(light.m_localToWorldMatrix, &placement);

    // Members are read, never written, by scripts.
    EXPECT_EQ(eval("return light.m_intensity"), "3");
    // A failing chunk comes back from eval as its error text, which is why the refusal can be
    // searched like a result.
    const std::string refused = eval("light.m_intensity = 5");
    EXPECT_NE(refused.find("Class member 'm_intensity' from 'PLight' is read only"), std::string::npos) << refused;
    EXPECT_EQ(light.m_intensity, 3.0f);

    EXPECT_EQ(eval("light:setConeAnglesFromFalloffAndPenumbra(1, -0.25)\n"
                   "return light.m_innerConeAngle"),
              "0.375");
    // Falloff 1 gives 0.5 for both angles, and the negative penumbra takes 0.125 from the inner
    // one only, which leaves 0.375.
    EXPECT_EQ(light.m_outerConeAngle, 0.5f);

    // Animation calls the vector form with a pointer, through an argument list.
    const Vectormath::Aos::Vector4 animated(0.5f, 0.25f, 0.0f, 0.0f);
    // The low bit of an aligned descriptor address is free to carry a flag. It is set here for the
    // vector that is passed by address, and a null entry ends the table.
    PType* const types[] = {
        reinterpret_cast<PType*>(reinterpret_cast<uintptr_t>(GetTypeDescriptor<Vectormath::Aos::Vector4>()) | 1),
        nullptr};
    PCallResult result = {types, 0};
    ASSERT_TRUE(PScripting::CallMethodWithArguments(static_cast<PBase*>(&light), GetTypeDescriptor<PLight>(),
                                                    "setConeAnglesFromFalloffAndPenumbraFromAnimation", nullptr,
                                                    &result, &animated));
    // x is the falloff and y the penumbra: half of 0.5 gives the inner angle 0.25, and half of
    // 0.25 added to it gives the outer angle 0.375.
    EXPECT_EQ(light.m_innerConeAngle, 0.25f);
    EXPECT_EQ(light.m_outerConeAngle, 0.375f);
    EXPECT_EQ(eval("light:setLocalToWorldMatrix(nil); return light:getLocalToWorldMatrix()"), "nil");
}

// Builds two lights and one caster and returns the file bytes. The second light keeps its
// constructor values except for the scattering intensity, so the loader is also tested on
// defaults.
std::vector<uint8_t> WriteLights(bool otherByteOrder) {
    PLight lights[2];
    lights[0].setColorRGBA(1.0f, 0.5f, 0.25f, 1.0f);
    lights[0].setConeAnglesFromFalloffAndPenumbra(1.0f, 0.2f);
    lights[0].setRange(1.0f, 30.0f);
    lights[0].setIntensity(2.5f);
    lights[1].setScatteringIntensity(0.75f);
    PShadowCaster caster;
    caster.m_zbias = 0.002f;

    zodivtools::PClusterWriter writer(otherByteOrder);
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PLight>(), &lights[0], 2);
    const uint32_t casters = writer.addInstanceList(GetTypeDescriptor<PShadowCaster>(), &caster, 1);
    // Light types are objects of the running program and not instances in the file, so they are
    // written as user fixups for the loader to resolve. Plain pointers name a list and an index
    // within it.
    EXPECT_EQ(writer.addUserFixupPointer(list, 0, "m_lightType", &GetSpotLightType()), PE_NOERR);
    EXPECT_EQ(writer.addUserFixupPointer(list, 1, "m_lightType", &GetDirectionalLightType()), PE_NOERR);
    // Light and caster point at each other. Whichever list is loaded first, one of the two links
    // leads to an object in the other list.
    EXPECT_EQ(writer.addPointer(list, 0, "m_shadowCaster", casters, 0), PE_NOERR);
    EXPECT_EQ(writer.addPointer(casters, 0, "m_light", list, 0), PE_NOERR);
    EXPECT_EQ(writer.addUserFixupPointer(casters, 0, "m_shadowCasterType", &GetPCFShadowMapType()), PE_NOERR);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

class LightCluster : public ::testing::TestWithParam<bool> {};

TEST_P(LightCluster, LightsAndTheirCastersLoadWithTheirTypes) {
    StartLightClasses();
    const std::vector<uint8_t> file = WriteLights(GetParam());
    // The loaded objects are reached through this cluster, so it has to live until the last check.
    auto cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
    stream.close();

    // FirstOf gives the first light only; lights[1] relies on both lights lying next to each
    // other, as they were written in one list.
    PLight* lights = FirstOf<PLight>(*cluster);
    PShadowCaster* caster = FirstOf<PShadowCaster>(*cluster);
    ASSERT_NE(lights, nullptr);
    ASSERT_NE(caster, nullptr);
    EXPECT_EQ(lights[0].m_lightType, &GetSpotLightType());
    EXPECT_FLOAT_EQ(lights[0].m_color.getY(), 0.5f);
    EXPECT_FLOAT_EQ(lights[0].m_innerConeAngle, 0.5f);
    EXPECT_FLOAT_EQ(lights[0].m_outerConeAngle, 0.6f);
    EXPECT_EQ(lights[0].m_innerRange, 1.0f);
    EXPECT_EQ(lights[0].m_outerRange, 30.0f);
    EXPECT_EQ(lights[0].m_intensity, 2.5f);
    // The link must lead to the caster loaded from this file, not to the local one in WriteLights,
    // which is gone by now.
    EXPECT_EQ(lights[0].m_shadowCaster, caster);
    EXPECT_EQ(lights[1].m_lightType, &GetDirectionalLightType());
    EXPECT_EQ(lights[1].m_outerRange, std::numeric_limits<float>::max());
    EXPECT_EQ(lights[1].m_scatteringIntensity, 0.75f);
    EXPECT_EQ(lights[1].m_shadowCaster, nullptr);
    EXPECT_EQ(caster->m_light, &lights[0]);
    EXPECT_EQ(caster->m_shadowCasterType, &GetPCFShadowMapType());
    EXPECT_FLOAT_EQ(caster->m_zbias, 0.002f);
}

// Bool() runs the test with false and true, so the same expectations hold for the machine's own
// byte order and for the other one.
INSTANTIATE_TEST_SUITE_P(ByteOrders, LightCluster, ::testing::Bool());

}  // namespace
