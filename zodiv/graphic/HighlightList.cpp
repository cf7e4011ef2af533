/*
 * Keeps a list of mesh instances that are blacked out through "MaterialColour" and later drawn
 * again in one flat material. Adding a mesh writes 0 into its materials; clearing, forgetting or
 * drawing writes 1 back. The list holds bare pointers and owns no mesh, so a mesh has to be
 * forgotten before it is destroyed. Until the list is created, adding, clearing and drawing do
 * nothing.
 */
#include "HighlightList.h"

#include <algorithm>
#include <new>
#include <vector>

#include "Geometry/ZodivMaterialSet.h"
#include "MaterialParameter.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "ShaderCtrl.h"

namespace vor::zodiv {

namespace {

std::vector<Zodiv::PRendering::PMeshInstance*>* s_highlights = nullptr;

void SetMaterialColour(Zodiv::PRendering::PMeshInstance* mesh, float value) {
    if (mesh == nullptr || mesh->m_materialSet == nullptr) return;
    const float colour[4] = {value, value, value, value};
    const Zodiv::PGeometry::PMaterialSet& materials = *mesh->m_materialSet;
    for (uint32_t i = 0; i < materials.getMaterialCount(); ++i) {
        if (Zodiv::PRendering::PMaterial* material = materials.getMaterial(i)) {
            SetMaterialParameter(material, "MaterialColour", colour);
        }
    }
}

}  // namespace

void CreateHighlightList() {
    // A second call keeps the list and its entries. When the allocation fails the pointer stays
    // null, which the other functions take as "no list".
    if (s_highlights == nullptr) s_highlights = new (std::nothrow) std::vector<Zodiv::PRendering::PMeshInstance*>;
}

void DestroyHighlightList() {
    delete s_highlights;
    s_highlights = nullptr;
}

bool HasHighlightList() { return s_highlights != nullptr; }

void AddHighlight(Zodiv::PRendering::PMeshInstance* mesh) {
    if (s_highlights == nullptr || mesh == nullptr) return;
    SetMaterialColour(mesh, 0.0f);
    s_highlights->push_back(mesh);
}

void ClearHighlights() {
    if (s_highlights == nullptr) return;
    for (Zodiv::PRendering::PMeshInstance* mesh : *s_highlights) SetMaterialColour(mesh, 1.0f);
    s_highlights->clear();
}

void ForgetHighlight(Zodiv::PRendering::PMeshInstance* mesh) {
    if (s_highlights == nullptr || mesh == nullptr) return;
    std::vector<Zodiv::PRendering::PMeshInstance*>& list = *s_highlights;
    const size_t before = list.size();
    // A mesh added twice loses both entries here. The size compared afterwards tells whether it
    // was listed at all, so the colour of an unlisted mesh is left alone.
    list.erase(std::remove(list.begin(), list.end(), mesh), list.end());
    if (list.size() != before) SetMaterialColour(mesh, 1.0f);
}

void DrawHighlights(Zodiv::PRendering::PRendererBase* renderer) {
    if (s_highlights == nullptr) return;
    constexpr uint32_t MATERIAL_LIMIT = 32;
    Zodiv::PRendering::PMaterial* flat = TShaderCtrl::GetMaterial(33);
    for (Zodiv::PRendering::PMeshInstance* mesh : *s_highlights) {
        // Comes before the skip below, because the list is emptied at the end and a skipped mesh
        // would otherwise stay at colour 0.
        SetMaterialColour(mesh, 1.0f);
        if (renderer == nullptr || mesh->m_materialSet == nullptr) continue;
        Zodiv::PGeometry::PMaterialSet& materials = *mesh->m_materialSet;
        // The limit is the size of the array own. Of 40 materials the first 32 are swapped, and
        // the other 8 keep their own material in this draw.
        const uint32_t count = materials.getMaterialCount() < MATERIAL_LIMIT ? materials.getMaterialCount() : MATERIAL_LIMIT;
        Zodiv::PRendering::PMaterial* own[MATERIAL_LIMIT];
        for (uint32_t i = 0; i < count; ++i) {
            own[i] = materials.getMaterial(i);
            materials.setMaterial(i, flat);
        }
        renderer->m_sceneRenderPassType = &GetPolyBasePassType();
        renderer->renderMeshInstance(mesh, &materials, nullptr, renderer->getFrameCounter());
        // The set belongs to the mesh, so without this step it would still hold the flat material
        // in later draws.
        for (uint32_t i = 0; i < count; ++i) materials.setMaterial(i, own[i]);
    }
    s_highlights->clear();
}

int32_t GetHighlightCount() { return s_highlights != nullptr ? int32_t(s_highlights->size()) : 0; }

Zodiv::PRendering::PMeshInstance* GetHighlight(int32_t index) {
    // Without a list the count is 0, so no index passes the test and the null pointer is never
    // dereferenced.
    return index >= 0 && index < GetHighlightCount() ? (*s_highlights)[size_t(index)] : nullptr;
}

}  // namespace vor::zodiv
