// The families that draw nothing here: construction, destruction and the
// pass questions of deferred lighting and screen-space reflection.
#include "PostProcessing/ZodivPostEffectClasses.h"

#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "ZodivPostEffectPasses.h"

namespace Zodiv::PPostProcessing {

PDeferredLighting::PDeferredLighting() { m_classDescriptor = GetTypeDescriptor<PDeferredLighting>(); }

bool PDeferredLighting::usesSceneRenderPass(const PRendering::PSceneRenderPassType*, bool) const { return false; }

PGlow::PGlow() { m_classDescriptor = GetTypeDescriptor<PGlow>(); }

PScreenSpaceReflection::PScreenSpaceReflection() {
    m_classDescriptor = GetTypeDescriptor<PScreenSpaceReflection>();
}

bool PScreenSpaceReflection::usesSceneRenderPass(const PRendering::PSceneRenderPassType* passType,
                                                 bool answer) const {
    return passType == &PRendering::GetDeferredRenderPassType() && answer;
}

PMLAABase::PMLAABase() {
    SetUpPointClamp(m_pointClampSampler);
    SetUpLinearClamp(m_linearClampSampler);
}

PMLAABase::~PMLAABase() {
    for (PRendering::PRenderTarget* target : m_targets) ReleaseRenderTargetTexture(target);
}

PMLAA::PMLAA() { m_classDescriptor = GetTypeDescriptor<PMLAA>(); }

PScreenSpaceAmbientOcclusion::PScreenSpaceAmbientOcclusion() {
    m_classDescriptor = GetTypeDescriptor<PScreenSpaceAmbientOcclusion>();
}

PMeshParticleSystemBase::PMeshParticleSystemBase() { SetUpPointClamp(m_sampler); }

PMeshParticleSystemBase::~PMeshParticleSystemBase() {
    for (int i = 4; i >= 0; --i) m_arrays[i].setArray(nullptr, 0);
}

}  // namespace Zodiv::PPostProcessing
