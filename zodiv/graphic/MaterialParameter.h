#pragma once
// Writing named parameters of a material: the game changes the look of its
// models and overlays through these.
#include <cstdint>

#include "ZodivMemory.h"
#include "ZodivResult.h"

namespace Zodiv::PRendering {
class PMaterial;
class PSamplerState;
class PTexture2D;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

// The value (as many bytes as the parameter has) into the material's
// parameter buffer. 9 for a null material or one without the parameter; 1
// without a value; 3 when the parameter lies outside the buffer.
Zodiv::PResult SetMaterialParameter(Zodiv::PRendering::PMaterial* material, const char* name, const void* value);

// A texture record (the parameter's own texture kind, the extra value, the
// sampler state, the default sampler when none, and the texture, which may
// be none) into a texture parameter of the material. Always 9, as the
// callers expect; a parameter of another kind, or one past the buffer's end,
// is left as it was.
Zodiv::PResult SetTextureParameter(Zodiv::PRendering::PMaterial* material, const char* name,
                                   Zodiv::PRendering::PTexture2D* texture, Zodiv::PRendering::PSamplerState* sampler,
                                   uint32_t extra);

// A material the post-process passes draw with, wrapped so that its
// parameters are written through the primitives above. The material is
// shared: the wrapper never owns it.
class ShaderMaterial : public Zodiv::PMemoryBase {
public:
    ShaderMaterial() = default;
    virtual ~ShaderMaterial() = default;

    void SetMaterial(Zodiv::PRendering::PMaterial* material) { m_material = material; }
    Zodiv::PRendering::PMaterial* GetMaterial() const { return m_material; }
    bool HasMaterial() const { return m_material != nullptr; }
    void Clear() { m_material = nullptr; }

    // 9 without a material, as the primitives answer for a missing one.
    Zodiv::PResult SetParameter(const char* name, const void* value) {
        return SetMaterialParameter(m_material, name, value);
    }
    Zodiv::PResult SetTexture(const char* name, Zodiv::PRendering::PTexture2D* texture,
                              Zodiv::PRendering::PSamplerState* sampler, uint32_t extra) {
        return SetTextureParameter(m_material, name, texture, sampler, extra);
    }

private:
    Zodiv::PRendering::PMaterial* m_material = nullptr;
};

}  // namespace vor::zodiv
