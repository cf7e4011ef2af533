#pragma once
// Scene render pass types: the kinds of drawing pass of a frame ("Opaque",
// "Shadow", a post-processing step, a text style). Modules declare theirs as
// static records; clusters name more, which are made at run time. Once the
// rendering module has numbered the registry, an effect variant finds its
// pass of a type by one array access.
#include <cstdint>

#include "ZodivNamedSemantic.h"

namespace Zodiv::PRendering {

class PSceneRenderPassType : public PNamedSemanticDynamic<PSceneRenderPassType> {
public:
    // A type declared in the system: registered at once (a refusal is not
    // reported; the record then stays out of the registry).
    PSceneRenderPassType(const char* name, bool dynamic);
    // A type made at run time in a pool record; registered by its maker.
    explicit PSceneRenderPassType(const char* name) : PNamedSemanticDynamic(name), m_dynamic(true) {}

    // Every registered type back to index -1.
    static void ResetIndices();
    // Numbers the registry from its head: 0 .. count-1, newest first; effect
    // variants loaded afterwards get a lookup slot per numbered type. 18, and
    // nothing changes, once variants have built their lookups.
    static PResult AssignIndices();
    // Count 0, no lookup storage for variants, numbering allowed again.
    static void ReleaseIndices();
    // Unlinks every run-time type and gives both pools' blocks back.
    static void DeleteDynamicTypes();

    // The number of types the last AssignIndices numbered.
    static uint32_t GetIndexedCount();
    // Set by the first variant lookup built; AssignIndices then refuses.
    static void FreezeIndices();
    static bool IndicesFrozen();

    bool m_dynamic;
    int32_t m_index = -1;
};
ZODIV_DECLARE_NAMED_SEMANTIC_DYNAMIC(PSceneRenderPassType);

// The rendering core's own types.
PSceneRenderPassType& GetOpaquePassType();
PSceneRenderPassType& GetTransparentPassType();
PSceneRenderPassType& GetShadowPassType();
PSceneRenderPassType& GetShadowTransparentPassType();
PSceneRenderPassType& GetDeferredRenderPassType();
PSceneRenderPassType& GetNullPassType();

}  // namespace Zodiv::PRendering
