// Reflection of the post-processing classes: one block per class, in the
// order of their names (the descriptors are built before main in that
// order), and the module's registration order.
#include <lua.hpp>

#include "PostProcessing/ZodivCelShading.h"
#include "PostProcessing/ZodivDepthOfField.h"
#include "PostProcessing/ZodivFXAA.h"
#include "PostProcessing/ZodivMotionBlur.h"
#include "PostProcessing/ZodivDeferredLighting.h"
#include "PostProcessing/ZodivGlow.h"
#include "PostProcessing/ZodivPostEffectClasses.h"
#include "PostProcessing/ZodivScreenSpaceReflection.h"
#include "PostProcessing/ZodivPostProcessingUtility.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassDescriptorKinds.h"
#include "ZodivClassRegistration.h"
#include "ZodivVectormathReflect.h"  // Vector4 members

namespace Zodiv {

// The final classes of effects with work targets: a loaded list of them is
// made ready at once, each object initialized to the screen and bound, once.
template <class T>
class PClassDescriptorPostEffect final : public PClassDescriptorConcrete<T> {
public:
    using PClassDescriptorConcrete<T>::PClassDescriptorConcrete;
    PResult postLoad(PInstanceList* list) override {
        for (uint32_t i = 0; i < list->m_count; ++i) {
            void* base = list->objectAtIndex(i);
            if (base == nullptr) continue;
            T* effect = this->objectAt(base);
            // Finished a second time (its cluster absorbed into an unfinished
            // one): it is ready, and new targets would leave the old behind.
            if (effect->m_initialized) continue;
            if (PResult result = effect->initialize(0, 0); result != PE_NOERR) return result;
            if (PResult result = effect->bindMaterial(); result != PE_NOERR) return result;
        }
        return PE_NOERR;
    }
};

}  // namespace Zodiv

namespace Zodiv::PPostProcessing {

namespace {

// "getPostEffect" and "getObjectAsBase" for scripts: the effect as an
// object of its final class (of the base without one), nil past the end or
// for an empty slot. A bare PBase has no script form to push.
int ScriptGetPostEffect(lua_State* state) {
    const lua_Integer index = luaL_checkinteger(state, 2);
    lua_settop(state, 1);
    const PPostEffectManager* manager = PScripting::PScriptAccessors::PObjectAccessor<PPostEffectManager*>::Get(state);
    PBase* object = manager && index >= 0 && index <= lua_Integer(UINT32_MAX) ? manager->getPostEffect(uint32_t(index))
                                                                               : nullptr;
    if (object == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    auto* effect = static_cast<PPostEffectBase*>(object);
    PClassDescriptor* descriptor = effect->m_classDescriptor ? const_cast<PClassDescriptor*>(effect->m_classDescriptor)
                                                             : GetTypeDescriptor<PPostEffectBase>();
    PScripting::PushObject(state, reinterpret_cast<uint8_t*>(effect) + descriptor->m_offsetToBase, descriptor);
    return 1;
}

}  // namespace

#define ZODIV_POST_EFFECT_CLASS(T, Parent) ZODIV_DEFINE_CLASS(PClassDescriptorPostEffect, T, #T, Parent)

ZODIV_CONCRETE_CLASS(PCelShading, PCelShadingD3D11) {}

ZODIV_CONCRETE_CLASS(PCelShadingBase, PPostEffectBase) {
    ZODIV_MEMBER(m_lineThickness);
    ZODIV_MEMBER(m_threshold);
    ZODIV_MEMBER(m_gamma);
    ZODIV_MEMBER(m_lightColor);
    ZODIV_MEMBER(m_edgeColor);
}

ZODIV_CONCRETE_CLASS(PCelShadingD3D11, PCelShadingBase) {}

ZODIV_POST_EFFECT_CLASS(PDeferredLighting, PDeferredLightingD3D11) {}

ZODIV_CONCRETE_CLASS(PDeferredLightingBase, PPostEffectBase) {
    ZODIV_MEMBER(m_ambientColor);
    ZODIV_MEMBER(m_instantLightIntensity);
    ZODIV_MEMBER(m_instantLightScatteringIntensity);
    ZODIV_MEMBER(m_fogDistance);
    ZODIV_MEMBER(m_fogNearDistance);
    ZODIV_MEMBER(m_fogAmount);
    ZODIV_MEMBER(m_fogColor);
}

ZODIV_CONCRETE_CLASS(PDeferredLightingD3D11, PDeferredLightingBase) {}

ZODIV_POST_EFFECT_CLASS(PDepthOfField, PDepthOfFieldD3D11) {}

ZODIV_CONCRETE_CLASS(PDepthOfFieldBase, PPostEffectBase) {
    ZODIV_MEMBER(m_focusPlaneDistance);
    ZODIV_MEMBER(m_focusRange);
    ZODIV_MEMBER(m_focusBlurRange);
}

ZODIV_CONCRETE_CLASS(PDepthOfFieldD3D11, PDepthOfFieldBase) {}

ZODIV_POST_EFFECT_CLASS(PFXAA, PFXAAD3D11) {}

ZODIV_CONCRETE_CLASS(PFXAABase, PPostEffectBase) {}

ZODIV_CONCRETE_CLASS(PFXAAD3D11, PFXAABase) {}

ZODIV_POST_EFFECT_CLASS(PGlow, PGlowD3D11) {}

ZODIV_CONCRETE_CLASS(PGlowBase, PPostEffectBase) {
    ZODIV_MEMBER(m_glowAmountScale);
    ZODIV_MEMBER(m_glowLuminanceThreshold);
    ZODIV_MEMBER(m_glowLuminanceScale);
}

ZODIV_CONCRETE_CLASS(PGlowD3D11, PGlowGPUBase) {}

ZODIV_CONCRETE_CLASS(PGlowGPUBase, PGlowBase) {}

ZODIV_CONCRETE_CLASS(PMLAA, PMLAAD3D11) {}

ZODIV_CONCRETE_CLASS(PMLAABase, PPostEffectBase) {}

ZODIV_CONCRETE_CLASS(PMLAAD3D11, PMLAABase) {}

ZODIV_CONCRETE_CLASS(PMeshParticleSystemBase, PPostEffectBase) {}

ZODIV_POST_EFFECT_CLASS(PMotionBlur, PMotionBlurD3D11) {}

ZODIV_CONCRETE_CLASS(PMotionBlurBase, PPostEffectBase) {
    ZODIV_MEMBER(m_velocityScale);
}

ZODIV_CONCRETE_CLASS(PMotionBlurD3D11, PMotionBlurBase) {}

// No default constructor: a cluster refuses to make one.
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PPostEffectBase, PBase, nullptr, nullptr) {
    ZODIV_MEMBER(m_effectMaterial);
    ZODIV_MEMBER(m_enabled);
}

ZODIV_CONCRETE_CLASS(PPostEffectManager, PBase) {
    ZODIV_MEMBER(m_postEffects);
    static PScripting::PCallerFor<&ScriptGetPostEffect> s_getPostEffect;
    ZODIV_METHOD(getPostEffect, PCLASSMEMBER_VARARGS);  // its Lua function reads the stack itself
    zodivMethod_getPostEffect.m_caller = &s_getPostEffect;
    ZODIV_SCRIPT_METHOD(getPostEffectClassDescriptor);
    ZODIV_METHOD(getObjectAsBase, PCLASSMEMBER_VARARGS);
    zodivMethod_getObjectAsBase.m_caller = &s_getPostEffect;
    ZODIV_SCRIPT_METHOD(getObjectType);
}

ZODIV_CONCRETE_CLASS(PScreenSpaceAmbientOcclusion, PScreenSpaceAmbientOcclusionD3D11) {}

ZODIV_CONCRETE_CLASS(PScreenSpaceAmbientOcclusionBase, PPostEffectBase) {}

ZODIV_CONCRETE_CLASS(PScreenSpaceAmbientOcclusionD3D11, PScreenSpaceAmbientOcclusionBase) {}

ZODIV_POST_EFFECT_CLASS(PScreenSpaceReflection, PScreenSpaceReflectionD3D11) {}

ZODIV_CONCRETE_CLASS(PScreenSpaceReflectionBase, PPostEffectBase) {
    ZODIV_MEMBER(m_minReflectionDirZ);
    ZODIV_MEMBER(m_marchStepFactor);
}

ZODIV_CONCRETE_CLASS(PScreenSpaceReflectionD3D11, PScreenSpaceReflectionBase) {}

#undef ZODIV_POST_EFFECT_CLASS

// PMeshParticleSystemBase is left out: it joins only when its own
// registration is asked for.
void RegisterPostProcessingClasses() {
    RegisterClasses({GetTypeDescriptor<PPostEffectBase>(),
                     GetTypeDescriptor<PDeferredLightingBase>(),
                     GetTypeDescriptor<PDepthOfFieldBase>(),
                     GetTypeDescriptor<PFXAABase>(),
                     GetTypeDescriptor<PGlowBase>(),
                     GetTypeDescriptor<PMLAABase>(),
                     GetTypeDescriptor<PMotionBlurBase>(),
                     GetTypeDescriptor<PScreenSpaceAmbientOcclusionBase>(),
                     GetTypeDescriptor<PScreenSpaceReflectionBase>(),
                     GetTypeDescriptor<PCelShadingBase>(),
                     GetTypeDescriptor<PPostEffectManager>(),
                     GetTypeDescriptor<PGlowGPUBase>(),
                     GetTypeDescriptor<PDeferredLightingD3D11>(),
                     GetTypeDescriptor<PDepthOfFieldD3D11>(),
                     GetTypeDescriptor<PFXAAD3D11>(),
                     GetTypeDescriptor<PGlowD3D11>(),
                     GetTypeDescriptor<PMLAAD3D11>(),
                     GetTypeDescriptor<PMotionBlurD3D11>(),
                     GetTypeDescriptor<PScreenSpaceAmbientOcclusionD3D11>(),
                     GetTypeDescriptor<PScreenSpaceReflectionD3D11>(),
                     GetTypeDescriptor<PCelShadingD3D11>(),
                     GetTypeDescriptor<PDeferredLighting>(),
                     GetTypeDescriptor<PDepthOfField>(),
                     GetTypeDescriptor<PFXAA>(),
                     GetTypeDescriptor<PGlow>(),
                     GetTypeDescriptor<PMLAA>(),
                     GetTypeDescriptor<PMotionBlur>(),
                     GetTypeDescriptor<PScreenSpaceAmbientOcclusion>(),
                     GetTypeDescriptor<PScreenSpaceReflection>(),
                     GetTypeDescriptor<PCelShading>()});
}

}  // namespace Zodiv::PPostProcessing
