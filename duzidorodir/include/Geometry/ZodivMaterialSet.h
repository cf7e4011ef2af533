#pragma once
// The ordered materials that a mesh's segments select by index. The set
// holds pointers only: materials belong to the renderer. Its size is fixed by
// whoever builds it (a loaded cluster or a copy).
#include <cstdint>

#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv::PGeometry {

class PMaterialSet : public PBase {
    ZODIV_CLASS(PMaterialSet);

public:
    // 3, nothing changed, for an index at or beyond the count; a null material is stored.
    PResult setMaterial(uint32_t index, PRendering::PMaterial* material) {
        if (index >= m_materials.getCount()) return PE_OUT_OF_RANGE;
        m_materials[index] = material;
        return PE_NOERR;
    }
    // Null for an index at or beyond the count.
    PRendering::PMaterial* getMaterial(uint32_t index) const {
        return index < m_materials.getCount() ? m_materials[index] : nullptr;
    }
    uint32_t getMaterialCount() const { return m_materials.getCount(); }

    PSharray<PRendering::PMaterial*> m_materials;
};
static_assert(sizeof(PMaterialSet) == 16 && alignof(PMaterialSet) == 8);

}  // namespace Zodiv::PGeometry
