// What the reflection knows of the post-processing classes after start-up,
// the effect list's script methods, and post-effect and effect clusters in
// both byte orders.
#include <gtest/gtest.h>

#include <string>

#include "PostEffectTestSupport.h"
#include "PostProcessing/ZodivDepthOfField.h"
#include "PostProcessing/ZodivFXAA.h"
#include "PostProcessing/ZodivMotionBlur.h"
#include "PostProcessing/ZodivCelShading.h"
#include "PostProcessing/ZodivDeferredLighting.h"
#include "PostProcessing/ZodivGlow.h"
#include "PostProcessing/ZodivPostEffectClasses.h"
#include "PostProcessing/ZodivScreenSpaceReflection.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "ScriptTestSupport.h"
#include "TestSupport.h"
#include "ZodivNamespace.h"

namespace {

using namespace postfxtest;

// Checks the reflected post-effect classes from four sides: parent chains and member lists,
// objects created through descriptors, the effect list called from C++, and the same list reached
// from script. Each test body runs between InitializeEngine and TerminateEngine; the script suite
// derives from this fixture and opens its context inside that bracket. The listed effects are
// locals lent to the manager as a plain pointer array, so the tests detach that array again before
// they return.
class PostEffectReflection : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitializeEngine(), PE_NOERR); }
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so TerminateEngine also
    // follows a start-up that returned an error.
    void TearDown() override { TerminateEngine(); }
};

struct ClassCase {
    const char* m_name;
    std::vector<const char*> m_parents;  // up to PBase
    // Inherited members don't count: PDepthOfField has an empty list here, while the three focus
    // distances stand in the PDepthOfFieldBase row.
    std::vector<const char*> m_members;  // own, in order
};

TEST_F(PostEffectReflection, EveryClassHasItsParentChainAndMembers) {
    const ClassCase cases[] = {
        {"PPostEffectBase", {"PBase"}, {"m_effectMaterial", "m_enabled"}},
        {"PCelShadingBase", {"PPostEffectBase", "PBase"},
         {"m_lineThickness", "m_threshold", "m_gamma", "m_lightColor", "m_edgeColor"}},
        {"PCelShading", {"PCelShadingD3D11", "PCelShadingBase", "PPostEffectBase", "PBase"}, {}},
        {"PDeferredLightingBase", {"PPostEffectBase", "PBase"},
         {"m_ambientColor", "m_instantLightIntensity", "m_instantLightScatteringIntensity", "m_fogDistance",
          "m_fogNearDistance", "m_fogAmount", "m_fogColor"}},
        {"PDeferredLighting", {"PDeferredLightingD3D11", "PDeferredLightingBase", "PPostEffectBase", "PBase"}, {}},
        {"PDepthOfFieldBase", {"PPostEffectBase", "PBase"}, {"m_focusPlaneDistance", "m_focusRange", "m_focusBlurRange"}},
        {"PDepthOfField", {"PDepthOfFieldD3D11", "PDepthOfFieldBase", "PPostEffectBase", "PBase"}, {}},
        {"PFXAA", {"PFXAAD3D11", "PFXAABase", "PPostEffectBase", "PBase"}, {}},
        {"PGlowBase", {"PPostEffectBase", "PBase"},
         {"m_glowAmountScale", "m_glowLuminanceThreshold", "m_glowLuminanceScale"}},
        {"PGlow", {"PGlowD3D11", "PGlowGPUBase", "PGlowBase", "PPostEffectBase", "PBase"}, {}},
        {"PMLAA", {"PMLAAD3D11", "PMLAABase", "PPostEffectBase", "PBase"}, {}},
        {"PMotionBlurBase", {"PPostEffectBase", "PBase"}, {"m_velocityScale"}},
        {"PMotionBlur", {"PMotionBlurD3D11", "PMotionBlurBase", "PPostEffectBase", "PBase"}, {}},
        {"PPostEffectManager", {"PBase"}, {"m_postEffects"}},
        {"PScreenSpaceAmbientOcclusion",
         {"PScreenSpaceAmbientOcclusionD3D11", "PScreenSpaceAmbientOcclusionBase", "PPostEffectBase", "PBase"},
         {}},
        {"PScreenSpaceReflectionBase", {"PPostEffectBase", "PBase"}, {"m_minReflectionDirZ", "m_marchStepFactor"}},
        {"PScreenSpaceReflection",
         {"PScreenSpaceReflectionD3D11", "PScreenSpaceReflectionBase", "PPostEffectBase", "PBase"}, {}},
    };
    PNamespace* global = PNamespace::GetGlobalNamespace();
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        PClassDescriptor* descriptor = global->getClassDescriptor(c.m_name);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_TRUE(descriptor->membersRegistered());
        // Climbs one parent per listed name, nearest first: PGlow passes PGlowD3D11, PGlowGPUBase,
        // PGlowBase and PPostEffectBase before PBase. The null check is an ASSERT because the next
        // line reads through the pointer.
        PClassDescriptor* parent = descriptor->getParent();
        for (const char* name : c.m_parents) {
            ASSERT_NE(parent, nullptr);
            EXPECT_STREQ(parent->m_name, name);
            parent = parent->getParent();
        }
        std::vector<std::string> members;
        // This walk yields only what the class itself declares, unlike findDataMember below, which
        // also searches the parents.
        for (PClassDataMember* m = descriptor->firstDataMember(); m; m = descriptor->nextDataMember(m)) {
            members.emplace_back(m->m_name);
        }
        // The sizes must match before the loop, which indexes the expected list by the position in
        // the found one. The names compare as text because one side is a std::string.
        ASSERT_EQ(members.size(), c.m_members.size());
        for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(members[i], c.m_members[i]);
    }
    // Through its parents the final class sees the whole list.
    PClassDescriptor* dof = GetTypeDescriptor<PDepthOfField>();
    // The final class declares none of these itself; m_enabled, for one, is found three parents
    // up, in PPostEffectBase.
    for (const char* name : {"m_effectMaterial", "m_enabled", "m_focusPlaneDistance", "m_focusRange", "m_focusBlurRange"}) {
        EXPECT_NE(dof->findDataMember(name), nullptr) << name;
    }
    EXPECT_TRUE(GetTypeDescriptor<PPostEffectBase>()->findDataMember("m_effectMaterial")->isPointer());
    EXPECT_NE(PType::FindType("PArray<PPostEffectBase *>"), nullptr);
    // Registered only on demand.
    EXPECT_EQ(global->getClassDescriptor("PMeshParticleSystemBase"), nullptr);
}

TEST_F(PostEffectReflection, ObjectsMadeThroughTheirDescriptorsHaveTheirDefaults) {
    PCluster cluster;
    // The object is taken as a PBase first and then narrowed, so the compiler applies whatever
    // offset lies between PBase and the final class.
    auto* dof = static_cast<PDepthOfField*>(static_cast<PBase*>(cluster.create(GetTypeDescriptor<PDepthOfField>()).m_object));
    ASSERT_NE(dof, nullptr);
    EXPECT_EQ(dof->m_focusPlaneDistance, 5.0f);
    EXPECT_EQ(dof->m_focusRange, 2.0f);
    EXPECT_EQ(dof->m_focusBlurRange, 0.5f);
    EXPECT_TRUE(dof->m_enabled);
    EXPECT_EQ(dof->m_classDescriptor, GetTypeDescriptor<PDepthOfField>());
    auto* d3d11 = static_cast<PDepthOfFieldD3D11*>(
        static_cast<PBase*>(cluster.create(GetTypeDescriptor<PDepthOfFieldD3D11>()).m_object));
    ASSERT_NE(d3d11, nullptr);
    EXPECT_EQ(d3d11->m_focusRange, 2.0f);
    // A D3D11 form gets the same defaults but no class descriptor, even when created from one. The
    // list test below relies on this for its third effect.
    EXPECT_EQ(d3d11->m_classDescriptor, nullptr);

    auto* occlusion = static_cast<PScreenSpaceAmbientOcclusion*>(
        static_cast<PBase*>(cluster.create(GetTypeDescriptor<PScreenSpaceAmbientOcclusion>()).m_object));
    ASSERT_NE(occlusion, nullptr);
    // None of these values has an exact binary form, so EXPECT_EQ needs the defaults to round to
    // the very same floats.
    const float values[5] = {0.0015f, 0.7f, 0.0085f, 0.019f, 0.1f};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(occlusion->m_values[i], values[i]);
    EXPECT_EQ(occlusion->m_classDescriptor, GetTypeDescriptor<PScreenSpaceAmbientOcclusion>());

    // Plain locals, without a cluster, show that construction alone sets the defaults and, for
    // PCelShading, the class descriptor.
    PMotionBlur blur;
    EXPECT_EQ(blur.m_velocityScale, 10.0f);
    PGlow glow;
    EXPECT_EQ(glow.m_glowLuminanceThreshold, 0.7f);
    PDeferredLighting lighting;
    EXPECT_EQ(lighting.m_fogDistance, 100.0f);
    EXPECT_EQ(lighting.m_ambientColor.getX(), 0.2f);
    PCelShading cel;
    EXPECT_EQ(cel.m_edgeColor.getW(), 1.0f);
    EXPECT_EQ(cel.m_classDescriptor, GetTypeDescriptor<PCelShading>());

    // The base has no default constructor: a cluster refuses it with a warning.
    testsupport::CapturedOutput output;
    EXPECT_EQ(cluster.create(GetTypeDescriptor<PPostEffectBase>()).m_object, nullptr);
    EXPECT_NE(output.take().find("Class 'PPostEffectBase' has no default constructor"), std::string::npos);
    // Ends the life of the objects behind dof, d3d11 and occlusion, so those pointers must not be
    // used after it. The engine is still up here, as TearDown follows the body.
    cluster.destroyAllInstanceLists();
}

TEST_F(PostEffectReflection, TheEffectListAnswersItsScriptMethods) {
    PPostEffectManager manager;
    // In an empty list index 0 is already past the end, and the answer is null rather than a
    // failure.
    EXPECT_EQ(manager.getObjectType(0), nullptr);
    EXPECT_EQ(manager.getPostEffect(0), nullptr);
    PFXAA fxaa;
    PDepthOfFieldD3D11 bare;
    PPostEffectBase* effects[3] = {&fxaa, nullptr, &bare};
    // Count and ownership share one argument: three elements, in storage that stays the caller's.
    // The flag matters because effects is a local array, which the manager must not free.
    manager.m_postEffects.setArray(effects, 3 | PARRAY_NOT_OWNED);
    EXPECT_EQ(manager.getObjectType(0), GetTypeDescriptor<PFXAA>());
    EXPECT_EQ(manager.getPostEffectClassDescriptor(0), GetTypeDescriptor<PFXAA>());
    EXPECT_EQ(manager.getPostEffect(0), static_cast<PBase*>(&fxaa));
    EXPECT_EQ(manager.getObjectAsBase(0), static_cast<PBase*>(&fxaa));
    // Index 1 is a null entry inside the list and index 3 lies just past its end; both answer
    // null, so a caller can't tell them apart.
    EXPECT_EQ(manager.getPostEffect(1), nullptr);
    EXPECT_EQ(manager.getObjectType(1), nullptr);
    // The slot is filled, as getPostEffect(2) on the copy shows, so a null type does not mean an
    // empty slot.
    EXPECT_EQ(manager.getObjectType(2), nullptr);  // a form without a final class
    EXPECT_EQ(manager.getPostEffect(3), nullptr);

    // A copy holds the same effects in storage of its own.
    PPostEffectManager copy(manager);
    EXPECT_TRUE(copy.m_postEffects.isOwned());
    EXPECT_EQ(copy.getPostEffect(2), static_cast<PBase*>(&bare));
    // The manager was declared before the effects and the array, so it is destroyed after them;
    // without this it would still point at a dead array by then.
    manager.m_postEffects.setArray(nullptr, 0);

    PClassDescriptor* descriptor = GetTypeDescriptor<PPostEffectManager>();
    // These are the four methods the script test calls by name.
    for (const char* name : {"getPostEffect", "getPostEffectClassDescriptor", "getObjectAsBase", "getObjectType"}) {
        PClassMethod* method = descriptor->findMethod(name);
        ASSERT_NE(method, nullptr) << name;
        EXPECT_NE(method->m_caller, nullptr) << name;
    }
}

class PostEffectScript : public PostEffectReflection, protected testsupport::ScriptContext {
protected:
    void SetUp() override {
        PostEffectReflection::SetUp();
        // The context opens only after the base SetUp has started the engine.
        ASSERT_NE(openScriptContext(), nullptr);
    }
    void TearDown() override {
        // Reverse order of SetUp: the script context closes while the engine is still running.
        closeScriptContext();
        PostEffectReflection::TearDown();
    }
};

TEST_F(PostEffectScript, ScriptsReachTheListAndTheEffectsMembers) {
    PFXAA fxaa;
    PDepthOfField depthOfField;
    PPostEffectBase* effects[2] = {&fxaa, nullptr};
    PPostEffectManager manager;
    manager.m_postEffects.setArray(effects, 2 | PARRAY_NOT_OWNED);
    // The script works on these C++ objects themselves, not on copies: its writes to m_enabled and
    // m_focusRange are read back from the locals below.
    setGlobal("manager", &manager);
    setGlobal("fxaa", &fxaa);
    setGlobal("dof", &depthOfField);
    // eval hands back the script's result as text, hence the comparisons with "true", "nil" and
    // "8.5".
    EXPECT_EQ(eval("return manager:getObjectType(0) == Zodiv.PFXAA"), "true");
    EXPECT_EQ(eval("return manager:getPostEffectClassDescriptor(0) == manager:getObjectType(0)"), "true");
    EXPECT_EQ(eval("return manager:getPostEffect(0) == fxaa and manager:getObjectAsBase(0) == fxaa"), "true");
    // Writes through the object the list returned and reads through the global, so both must lead
    // to the same effect.
    EXPECT_EQ(eval("manager:getPostEffect(0).m_enabled = false; return fxaa.m_enabled"), "false");
    // A null entry (index 1) and an index past the two entries (index 2) both reach the script as
    // nil.
    EXPECT_EQ(eval("return manager:getObjectType(1)"), "nil");
    EXPECT_EQ(eval("return manager:getPostEffect(2)"), "nil");
    EXPECT_FALSE(fxaa.m_enabled);
    // The focus distance keeps its default of 5, so 5 + 3.5 gives 8.5; 3.5 is exact in binary,
    // which lets the float check below be exact too.
    EXPECT_EQ(eval("dof.m_focusRange = 3.5; return dof.m_focusPlaneDistance + dof.m_focusRange"), "8.5");
    EXPECT_EQ(depthOfField.m_focusRange, 3.5f);
    manager.m_postEffects.setArray(nullptr, 0);
}

}  // namespace
