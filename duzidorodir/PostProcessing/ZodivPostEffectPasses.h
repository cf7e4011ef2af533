#pragma once
// The steps the Direct3D 11 forms of the post effects share: binding an
// effect variant, writing parameters, drawing one pass of the full-screen
// triangle, and making and resizing work targets. Private to the module.
#include <cstdint>

#include "PostProcessing/ZodivPostEffect.h"
#include "ZodivResult.h"

namespace Zodiv::PGeometry {
class PDataBlockD3D11;
class PRenderDataType;
}  // namespace Zodiv::PGeometry
namespace Zodiv::PRendering {
class PSamplerState;
struct PShaderParameterDefinition;
}  // namespace Zodiv::PRendering

namespace Zodiv::PPostProcessing {

// A shader parameter found by name at bind time; null when the effect lacks
// it, and every write to a null handle is skipped.
using PParameterHandle = const PRendering::PShaderParameterDefinition*;

// The render interface's screen size, used for sizes of 0.
void GetScreenSize(uint32_t* width, uint32_t* height);

// The samplers every effect keeps: point or linear filtering, clamped.
void SetUpPointClamp(PRendering::PSamplerState& sampler);
void SetUpLinearClamp(PRendering::PSamplerState& sampler);
// Device objects of the two samplers in that order; the first failure.
PResult CreateSamplerObjects(PRendering::PSamplerState& first, PRendering::PSamplerState& second);
// Releases the samplers' device objects when made.
void ReleaseSamplerObjects(PRendering::PSamplerState& first, PRendering::PSamplerState& second);

// The common binding: 21 without the triangle; a new material of the variant
// in the cluster (13 when it cannot be made), starting from the values of
// `effectMaterial` when its buffer has the same layout; a set of that one
// material attached to the triangle. *ownMaterial receives the material.
PResult BindEffectMaterial(PCluster* cluster, PRendering::PEffectVariant* variant,
                           const PRendering::PMaterial* effectMaterial, PRendering::PMeshInstance* triangle,
                           PRendering::PMaterial** ownMaterial);
// The sampler parameter of that name, when the variant has one.
PResult SetSamplerParameter(PRendering::PMaterial* material, const char* name, PRendering::PSamplerState* sampler);
// The samplers' device objects (point clamp first), then "PointClampSampler"
// and "LinearClampSampler", or the other way round; the first failure.
PResult BindSamplers(PRendering::PMaterial* material, PRendering::PSamplerState& pointClamp,
                     PRendering::PSamplerState& linearClamp, bool linearFirst);

// A texture parameter: (sampler, texture) in a texture record; 5 for a
// parameter that takes no texture.
PResult SetTextureParameter(PRendering::PMaterial* material, PParameterHandle handle,
                            PRendering::PSamplerState* sampler, PRendering::PTexture2D* texture);
// A value parameter: the parameter's size of bytes at its offset, taken from
// a source of `sourceBytes` (a shorter source fills the start only); 3 when
// the slot lies below offset 4 or past the buffer.
PResult SetValueParameter(PRendering::PMaterial* material, PParameterHandle handle, const void* source,
                          uint32_t sourceBytes);

// Parameter writes run in order and the first that fails ends them with its
// result: no write runs after one has failed.
template <class... Writes>
PResult WriteInOrder(Writes&&... writes) {
    PResult result = PE_NOERR;
    (void)((result = writes(), result == PE_NOERR) && ...);
    return result;
}

// One pass: the target as colour target (null unbinds the slot, or with
// `bindDefault` binds the renderer's default target through a binding that
// names none), no depth target, a scene with the clear flags, the pass type,
// the triangle drawn with its material set, the scene ended. The first
// failing step's code; a failed draw still ends its scene.
PResult DrawFullScreenPass(PRendering::PRenderer* renderer, PRendering::PRenderTarget* target, PPostEffectPass pass,
                           PRendering::PMeshInstance* triangle, uint32_t clearFlags = 0, bool bindDefault = false);
// Unbinds colour target slot 0.
PResult UnbindColourTarget(PRendering::PRenderer* renderer);

// The 2D texture of a two-dimensional target; null otherwise.
PRendering::PTexture2D* TextureOf(const PRendering::PRenderTarget* target);
// A width x height "RGBA8" texture without mip levels and a target over it,
// in the cluster; null when an object cannot be made or sized.
PRendering::PRenderTarget* CreateWorkTarget(PCluster* cluster, uint32_t width, uint32_t height);
// New dimensions for a work target's texture, keeping its format: 1 without
// a two-dimensional target with a texture; nothing when the size is already
// that; the texture's device resources are released first.
PResult ResizeWorkTarget(PRendering::PRenderTarget* target, uint32_t width, uint32_t height);
// The final classes' virtual operations over their Direct3D 11 forms, on
// the post-processing cluster. initialize: the targets at the size (0: the
// screen's side), then the base's with the size as given.
template <class Effect>
PResult InitializeWithTargets(Effect& effect, uint32_t width, uint32_t height) {
    uint32_t screenWidth = 0, screenHeight = 0;
    GetScreenSize(&screenWidth, &screenHeight);
    if (PResult result = effect.createRenderTargets(&GetPostProcessingCluster(), width ? width : screenWidth,
                                                    height ? height : screenHeight);
        result != PE_NOERR) {
        return result;
    }
    return effect.PPostEffectBase::initialize(width, height);
}
// bindMaterial: the effect bound to the material's variant when there is
// one; the material counts as bound only when that succeeds.
template <class Effect>
PResult BindEffectOfMaterial(Effect& effect) {
    if (PRendering::PEffectVariant* variant = effect.getEffectVariant(); variant != nullptr) {
        if (PResult result = effect.bindEffect(&GetPostProcessingCluster(), variant); result != PE_NOERR) return result;
    }
    return effect.PPostEffectBase::bindMaterial();
}
// resize: the targets first once initialized; the size stored only on success.
template <class Effect, class ResizeTargets>
PResult ResizeWithTargets(Effect& effect, uint32_t width, uint32_t height, ResizeTargets&& resizeTargets) {
    if (effect.m_initialized) {
        if (PResult result = resizeTargets(); result != PE_NOERR) return result;
    }
    return effect.PPostEffectBase::resize(width, height);
}

// A vertex block of one stream of that render data type at offset 0.
void SetUpStreamBlock(PGeometry::PDataBlockD3D11& block, uint32_t stride, uint32_t elementCount,
                      PGeometry::PRenderDataType* type, uint8_t dataType);
// Bound when it has no buffers yet, then its ring's next buffer written
// (waiting while the render thread still reads it).
PResult WriteStreamBlock(PGeometry::PDataBlockD3D11& block, const float* values, uint32_t bytes);

// Empties the triangle's mesh (its vertex blocks go once the draws reading
// them have played); the objects stay in their cluster.
void DestroyTriangleMesh(PRendering::PMeshInstance* triangle);

}  // namespace Zodiv::PPostProcessing
