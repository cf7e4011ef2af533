#pragma once
// The highlight list of the accessory menu: mesh instances whose own material
// colour is zero until the list is cleared, drawn a second time in one flat
// shader after the scene. The screen-effect start-up makes the list and the
// teardown frees it.
#include <cstdint>

namespace Zodiv::PRendering {
class PMeshInstance;
class PRendererBase;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

void CreateHighlightList();
void DestroyHighlightList();
bool HasHighlightList();

// Every material of the mesh: "MaterialColour" (0, 0, 0, 0); the mesh goes to
// the end of the list. Nothing without the list or the mesh.
void AddHighlight(Zodiv::PRendering::PMeshInstance* mesh);
// Every listed mesh back to "MaterialColour" (1, 1, 1, 1); the list emptied.
void ClearHighlights();
// The mesh is about to go: back to "MaterialColour" 1 and off the list, which
// keeps it until the next clear or draw.
void ForgetHighlight(Zodiv::PRendering::PMeshInstance* mesh);
// Every listed mesh (of at most 32 materials) back to "MaterialColour" 1 and
// drawn once more in the flat material of shader 33 in the "PolyBase" pass,
// its own materials put back after; the list emptied.
void DrawHighlights(Zodiv::PRendering::PRendererBase* renderer);
int32_t GetHighlightCount();
Zodiv::PRendering::PMeshInstance* GetHighlight(int32_t index);

}  // namespace vor::zodiv
