/*
 * Keeps the list of render pass types: six are built in, others are made at run time, and the
 * constructor links each one in. AssignIndices numbers the list in order and reserves room in
 * every effect variant for one pointer per type. After FreezeIndices it refuses to renumber, until
 * ReleaseIndices drops the count, the reserve and the freeze together.
 */
#include "Rendering/ZodivRenderingSceneRenderPassType.h"

#include "Rendering/ZodivRenderingEffectVariant.h"

namespace Zodiv::PRendering {

// Run-time types: 256 records a block, names of at most 63 characters.
ZODIV_DEFINE_NAMED_SEMANTIC_DYNAMIC(PSceneRenderPassType, "PSceneRenderPassType",
                                    "Zodiv::PRendering::PSceneRenderPassType", PNAMED_SEMANTIC_REPORTS, 256, 64)

namespace {

// Module-wide numbering state; only start-up, loading and shut-down touch it.
uint32_t s_indexedCount = 0;
bool s_indicesFrozen = false;

PSceneRenderPassType s_opaque("Opaque", false);
PSceneRenderPassType s_transparent("Transparent", false);
PSceneRenderPassType s_shadow("Shadow", false);
PSceneRenderPassType s_shadowTransparent("ShadowTransparent", false);
PSceneRenderPassType s_deferredRender("DeferredRender", false);
PSceneRenderPassType s_null("NULL", false);

template <class F>
void ForEachType(F&& visit) {
    for (auto* node = PSceneRenderPassType::Registry().m_head; node != nullptr; node = node->m_next) {
        visit(*static_cast<PSceneRenderPassType*>(node));
    }
}

}  // namespace

PSceneRenderPassType::PSceneRenderPassType(const char* name, bool dynamic)
    : PNamedSemanticDynamic(name), m_dynamic(dynamic) {
    RegisterObject(this);
}

// An index of -1 marks a type as not numbered.
void PSceneRenderPassType::ResetIndices() {
    ForEachType([](PSceneRenderPassType& type) { type.m_index = -1; });
}

PResult PSceneRenderPassType::AssignIndices() {
    // Variants made under the frozen numbering have room for that count only, so a new numbering
    // must wait for ReleaseIndices.
    if (s_indicesFrozen) return PE_DUPLICATE;
    ResetIndices();
    int32_t next = 0;
    // Six types get 0 to 5, and each variant then carries 6 * 8 = 48 extra bytes.
    ForEachType([&](PSceneRenderPassType& type) { type.m_index = next++; });
    s_indexedCount = uint32_t(next);
    // Every variant a cluster loads brings a pass pointer per numbered type.
    GetTypeDescriptor<PEffectVariant>()->setInstanceExtraStorage(s_indexedCount * 8, 8);
    return PE_NOERR;
}

// The types keep their m_index here; only the count, the reserve and the freeze go.
void PSceneRenderPassType::ReleaseIndices() {
    s_indexedCount = 0;
    GetTypeDescriptor<PEffectVariant>()->setInstanceExtraStorage(0, 0);
    s_indicesFrozen = false;
}

void PSceneRenderPassType::DeleteDynamicTypes() {
    PNamedSemantic<PSceneRenderPassType>** link = &Registry().m_head;
    // The walk holds the address of the pointer that leads to each node, so unlinking the head
    // needs no special case. After an unlink that pointer already names the next node, which is
    // why it advances only past types that stay.
    while (*link != nullptr) {
        auto* type = static_cast<PSceneRenderPassType*>(*link);
        if (type->m_dynamic) {
            *link = type->m_next;
            type->m_next = nullptr;
        } else {
            link = &type->m_next;
        }
    }
    // The records are plain pool memory: releasing the blocks ends them.
    PNamedSemanticPools& pools = ZodivNamedSemanticPoolsOf(static_cast<const PSceneRenderPassType*>(nullptr));
    // This has to follow the walk, which still reads m_next from these records. Pointers to
    // run-time types are dead afterwards.
    pools.m_objects.releaseAll();
    pools.m_names.releaseAll();
}

uint32_t PSceneRenderPassType::GetIndexedCount() { return s_indexedCount; }
void PSceneRenderPassType::FreezeIndices() { s_indicesFrozen = true; }
bool PSceneRenderPassType::IndicesFrozen() { return s_indicesFrozen; }

PSceneRenderPassType& GetOpaquePassType() { return s_opaque; }
PSceneRenderPassType& GetTransparentPassType() { return s_transparent; }
PSceneRenderPassType& GetShadowPassType() { return s_shadow; }
PSceneRenderPassType& GetShadowTransparentPassType() { return s_shadowTransparent; }
PSceneRenderPassType& GetDeferredRenderPassType() { return s_deferredRender; }
PSceneRenderPassType& GetNullPassType() { return s_null; }

}  // namespace Zodiv::PRendering
