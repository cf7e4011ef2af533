#pragma once
// Writing named parameters of a material: the game changes the look of its
// models and overlays through these.
#include <cstdint>
#include <type_traits>

#include "ZodivMemory.h"
#include "ZodivResult.h"

namespace Zodiv::PRendering {
class PMaterial;
class PSamplerState;
class PTexture2D;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

// The value into the material's parameter buffer: as many bytes as the
// parameter has, but never more than the caller's `size` (shader data may
// declare a parameter wider than the value given for it). 9 for a null
// material or one without the parameter; 1 without a value; 5 when the
// parameter holds a resource; 3 when it lies outside the buffer or in its
// header.
Zodiv::PResult SetMaterialParameter(Zodiv::PRendering::PMaterial* material, const char* name, const void* value,
                                    uint32_t size);
// The same for a variable (an array gives its whole extent). An address is
// refused at compile time: only the variable knows its size.
template <class T>
Zodiv::PResult SetMaterialParameter(Zodiv::PRendering::PMaterial* material, const char* name, const T& value) {
    static_assert(!std::is_pointer_v<T>, "pass the variable, not its address");
    return SetMaterialParameter(material, name, &value, uint32_t(sizeof(T)));
}

// A 2D texture record (the extra value, the sampler state, the default
// sampler when none, and the texture, which may be none) into a 2D texture
// parameter of the material. 9, as the callers expect, also when the
// parameter lies past the buffer's end and is left as it was; 5 for a
// parameter of another kind (a 3D or cube texture, a value), which is left
// as it was.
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
    Zodiv::PResult SetParameter(const char* name, const void* value, uint32_t size) {
        return SetMaterialParameter(m_material, name, value, size);
    }
    Zodiv::PResult SetTexture(const char* name, Zodiv::PRendering::PTexture2D* texture,
                              Zodiv::PRendering::PSamplerState* sampler, uint32_t extra) {
        return SetTextureParameter(m_material, name, texture, sampler, extra);
    }

private:
    Zodiv::PRendering::PMaterial* m_material = nullptr;
};

}  // namespace vor::zodiv
