// The families that draw nothing: construction and destruction.
#include "PostProcessing/ZodivPostEffectClasses.h"

#include "ZodivPostEffectPasses.h"

namespace Zodiv::PPostProcessing {

// Sets sampler modes and class descriptors when these effects are constructed, and gives back
// target textures and arrays when they are destroyed.
PMLAABase::PMLAABase() {
    SetUpPointClamp(m_pointClampSampler);
    SetUpLinearClamp(m_linearClampSampler);
}

PMLAABase::~PMLAABase() {
    // Entries may be null; ReleaseRenderTargetTexture skips them.
    for (PRendering::PRenderTarget* target : m_targets) ReleaseRenderTargetTexture(target);
}

PMLAA::PMLAA() { m_classDescriptor = GetTypeDescriptor<PMLAA>(); }

PScreenSpaceAmbientOcclusion::PScreenSpaceAmbientOcclusion() {
    m_classDescriptor = GetTypeDescriptor<PScreenSpaceAmbientOcclusion>();
}

PMeshParticleSystemBase::PMeshParticleSystemBase() { SetUpPointClamp(m_sampler); }

PMeshParticleSystemBase::~PMeshParticleSystemBase() {
    // Runs from the last array to the first, the order in which C++ destroys array elements.
    for (int i = 4; i >= 0; --i) m_arrays[i].setArray(nullptr, 0);
}

}  // namespace Zodiv::PPostProcessing
