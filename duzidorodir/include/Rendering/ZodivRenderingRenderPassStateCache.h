#pragma once
// The render thread's memory of the shader pass and parameter rows it applied
// last, so that consecutive draws rebind only what changed: every row when the
// pass changes, else only the rows whose blocks differ. One per played batch.
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderBinding.h"
#include "Rendering/ZodivRenderingRenderCommand.h"

namespace Zodiv::PRendering {

class PRenderPassStateCache {
public:
    explicit PRenderPassStateCache(PRenderInterface* renderInterface);
    ~PRenderPassStateCache() { reset(); }
    PRenderPassStateCache(const PRenderPassStateCache&) = delete;
    PRenderPassStateCache& operator=(const PRenderPassStateCache&) = delete;

    // Binds the record's pass and rows; the record must stay as it is until
    // the next one is applied or the cache is reset. False when there is no
    // pass or its vertex streams could not be bound: the draw is not issued.
    bool applyDraw(const PRenderDrawRecord* record);
    // Unbinds the last record's rows and forgets its programs.
    void reset();

    PShaderPassD3D11* getPass() const { return m_binding.m_pass; }
    PEffectVariant* getEffectVariant() const { return m_effectVariant; }
    const PRenderDrawRecord* getLastRecord() const { return m_last; }

private:
    PRenderInterface* m_renderInterface;
    const PRenderDrawRecord* m_last = nullptr;
    PShaderPassBinding m_binding;
    PEffectVariant* m_effectVariant = nullptr;
};

}  // namespace Zodiv::PRendering
