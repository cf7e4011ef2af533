/*
 * Keeps a fixed set of shader clusters and a few sampler states in file-scope arrays and serves
 * them by index. Constructing the task empties the set and creates the samplers; its Init then
 * starts one loader child per named path, each writing straight into its own array entry. OnEvent
 * counts the answers, has the loaded clusters resolved together and tells the parent. The getters
 * read the same arrays, so they give null for an entry that is still empty, and ReleaseShaderSet
 * puts everything back to empty.
 */
#include "ShaderCtrl.h"

#include "CCatAssetManager.h"
#include "FnameTable.h"
#include "NameHash.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "TLoadCatAsset.h"
#include "ZodivClassDescriptor.h"
#include "ZodivPrint.h"

namespace vor::zodiv {

using Zodiv::PRendering::PSamplerState;
using Zodiv::PRendering::PSamplerStateFilterFormatType;
using Zodiv::PRendering::PSamplerStateWrapFormatType;
using Zodiv::PRendering::PSceneRenderPassType;

namespace {

// What a loader child reports when its file cannot be read or loaded.
constexpr TaskEventCode LOAD_FAILED = -1;

// Static storage, because the loader children hold addresses of these entries while they run and
// the getters read them after the task has ended.
Zodiv::PCluster* s_shaderSet[SHADER_SET_SIZE] = {};
PSamplerState s_samplers[SHARED_SAMPLER_COUNT];

// Built during static initialisation, not on first use, so that they exist before the rendering
// module numbers the pass types.
PSceneRenderPassType s_noZWrite("NoZWrite", false);
PSceneRenderPassType s_polyBase("PolyBase", false);
PSceneRenderPassType s_postProcess("PostProcess", false);
PSceneRenderPassType s_trace("Trace", false);

// One wrap value serves all three texture axes. The enum values are narrowed to bytes here and
// cast back when the samplers are set up; brace initialisation refuses a constant that does not
// fit.
struct SamplerRow {
    uint8_t m_minFilter, m_magFilter, m_wrap;
};
// The row order is the public sampler index: row i configures s_samplers[i], so reordering rows
// changes what every caller of GetSharedSamplerState gets.
constexpr SamplerRow kSamplerTable[SHARED_SAMPLER_COUNT] = {
    {Zodiv::PRendering::PSAMPLER_FILTER_LINEAR_MIP_LINEAR, Zodiv::PRendering::PSAMPLER_FILTER_LINEAR,
     Zodiv::PRendering::PSAMPLER_WRAP_CLAMP_TO_EDGE},
    {Zodiv::PRendering::PSAMPLER_FILTER_NEAREST, Zodiv::PRendering::PSAMPLER_FILTER_NEAREST,
     Zodiv::PRendering::PSAMPLER_WRAP_CLAMP_TO_EDGE},
    {Zodiv::PRendering::PSAMPLER_FILTER_LINEAR, Zodiv::PRendering::PSAMPLER_FILTER_LINEAR,
     Zodiv::PRendering::PSAMPLER_WRAP_CLAMP_TO_EDGE},
    {Zodiv::PRendering::PSAMPLER_FILTER_NEAREST, Zodiv::PRendering::PSAMPLER_FILTER_NEAREST,
     Zodiv::PRendering::PSAMPLER_WRAP_REPEAT},
    {Zodiv::PRendering::PSAMPLER_FILTER_LINEAR, Zodiv::PRendering::PSAMPLER_FILTER_LINEAR,
     Zodiv::PRendering::PSAMPLER_WRAP_REPEAT},
};

bool InSet(int32_t index) { return index >= 0 && index < SHADER_SET_SIZE; }

}  // namespace

PSamplerState* GetSharedSamplerState(int32_t index) {
    return index >= 0 && index < SHARED_SAMPLER_COUNT ? &s_samplers[index] : nullptr;
}

PSceneRenderPassType& GetNoZWritePassType() { return s_noZWrite; }
PSceneRenderPassType& GetPolyBasePassType() { return s_polyBase; }
PSceneRenderPassType& GetPostProcessPassType() { return s_postProcess; }
PSceneRenderPassType& GetTracePassType() { return s_trace; }

// Lists are skipped whole by their class, then empty slots one by one, so a matching list without
// live objects does not end the search. The void pointer is taken as a PBase without any
// adjustment, so the descriptor must belong to a class whose PBase part lies at the object's
// start.
Zodiv::PBase* FindFirstInstance(Zodiv::PCluster* cluster, const Zodiv::PClassDescriptor* descriptor) {
    if (cluster == nullptr || descriptor == nullptr) return nullptr;
    for (Zodiv::PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list)) {
        if (list->m_classDescriptor == nullptr || !list->m_classDescriptor->isTypeOf(descriptor)) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            if (void* object = list->objectAtIndex(i)) return static_cast<Zodiv::PBase*>(object);
        }
    }
    return nullptr;
}

TShaderCtrl::TShaderCtrl() { SetupSamplerStates(); }

void TShaderCtrl::SetupSamplerStates() {
    // The pointers are dropped, not destroyed. A set still in use has to go through
    // ReleaseShaderSet before another TShaderCtrl is constructed.
    for (Zodiv::PCluster*& cluster : s_shaderSet) cluster = nullptr;
    for (int32_t i = 0; i < SHARED_SAMPLER_COUNT; ++i) {
        PSamplerState& sampler = s_samplers[i];
        const SamplerRow& row = kSamplerTable[i];
        // A created sampler refuses every setter: its settings stay.
        sampler.setMinFilter(PSamplerStateFilterFormatType(row.m_minFilter));
        sampler.setMagFilter(PSamplerStateFilterFormatType(row.m_magFilter));
        sampler.setWrapS(PSamplerStateWrapFormatType(row.m_wrap));
        sampler.setWrapT(PSamplerStateWrapFormatType(row.m_wrap));
        sampler.setWrapR(PSamplerStateWrapFormatType(row.m_wrap));
        // Comes after the setters, since creation fixes the settings.
        sampler.createResources();
    }
}

// Starts the loads and leaves the rest to OnEvent. The parent hears the same 0 with or without a
// set, so it has to look at the clusters themselves to tell the two apart.
int32_t TShaderCtrl::Init() {
    const NameHash group = vor::CalcNameHash("BASIC_SHADER");
    // The set is complete when the last shader has loaded: without its entry
    // the set would never be, so the boot goes on without a set at all.
    if (FnameTable::GetPathAt(group, SHADER_SET_SIZE - 1) == nullptr) {
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "The file-name tables name no shader %d of BASIC_SHADER: no shader set\n",
                        SHADER_SET_SIZE - 1);
        if (Task* parent = GetParent()) parent->PostEvent(0);
        return vor::TASK_FINISHED;
    }
    for (int32_t i = 0; i < SHADER_SET_SIZE; ++i) {
        const char* path = FnameTable::GetPathAt(group, i);
        // A gap before the last index is allowed: it starts no child and is not counted, so 35
        // indices with two gaps give m_loads 33.
        if (path == nullptr) continue;
        // Each success has its own code, 1 for index 0 up to 35 for index 34, while all failures
        // share -1. A failure therefore does not tell which shader it was.
        AddChild(new TLoadPClusterFile(path, &s_shaderSet[i], LoadedEvent(i), LOAD_FAILED));
        ++m_loads;
    }
    return vor::TASK_WAITING;
}

int32_t TShaderCtrl::OnEvent(TaskEventCode code) {
    // Only loader answers are counted; any other event must leave m_answered alone, or the
    // comparison with m_loads would come true too early.
    if (code == LOAD_FAILED || (code >= LoadedEvent(0) && code <= LoadedEvent(SHADER_SET_SIZE - 1))) ++m_answered;
    if (code == LOAD_FAILED) m_failed = true;
    // The last shader's success completes the set. A load that failed (the
    // last one's included) would leave the boot waiting for that success for
    // ever: once every load has answered, the set is taken as it is.
    const bool allAnswered = m_failed && m_answered >= m_loads;
    // With 35 loads, code 35 finishes the task at once. If index 34 fails, that code never comes,
    // and the event that brings m_answered to 35 finishes it instead.
    if (code != LoadedEvent(SHADER_SET_SIZE - 1) && !allAnswered) return GetState();
    // Only the loaded elements; a missing one stays null.
    Zodiv::PCluster* loaded[SHADER_SET_SIZE];
    uint32_t count = 0;
    // The resolver takes a dense array: with only indices 0 and 2 loaded, they go to loaded[0] and
    // loaded[1] and count is 2. s_shaderSet keeps its gaps, so lookups by index still fit.
    for (Zodiv::PCluster* cluster : s_shaderSet) {
        if (cluster != nullptr) loaded[count++] = cluster;
    }
    if (Zodiv::PFramework::ResolveLoadedClusters(loaded, count) != Zodiv::PE_NOERR) {
        // A set refused as it is finished is not used: the boot goes on without one.
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "The shader set was refused as it was finished: no shader set\n");
        for (Zodiv::PCluster*& cluster : s_shaderSet) {
            DestroyCluster(cluster);
            cluster = nullptr;
        }
    }
    // Posted last, so that the set is already resolved or emptied when the parent reacts to it.
    if (Task* parent = GetParent()) parent->PostEvent(0);
    return vor::TASK_FINISHED;
}

Zodiv::PCluster* TShaderCtrl::GetShaderCluster(int32_t index) { return InSet(index) ? s_shaderSet[index] : nullptr; }

// A bad index or an empty entry becomes a null cluster, which FindFirstInstance answers with null.
// The downcast holds because the search matched this very class descriptor or one derived from it.
Zodiv::PRendering::PEffectVariant* TShaderCtrl::GetEffectVariant(int32_t index) {
    Zodiv::PBase* found =
        FindFirstInstance(GetShaderCluster(index), Zodiv::GetTypeDescriptor<Zodiv::PRendering::PEffectVariant>());
    return static_cast<Zodiv::PRendering::PEffectVariant*>(found);
}

Zodiv::PRendering::PMaterial* TShaderCtrl::GetMaterial(int32_t index) {
    Zodiv::PBase* found =
        FindFirstInstance(GetShaderCluster(index), Zodiv::GetTypeDescriptor<Zodiv::PRendering::PMaterial>());
    return static_cast<Zodiv::PRendering::PMaterial*>(found);
}

// Entries are nulled as they go, so later lookups give null and a second call cannot destroy a
// cluster twice. The sampler objects themselves stay, so pointers from GetSharedSamplerState still
// point at live objects, only without device resources.
void TShaderCtrl::ReleaseShaderSet() {
    for (Zodiv::PCluster*& cluster : s_shaderSet) {
        DestroyCluster(cluster);
        cluster = nullptr;
    }
    for (PSamplerState& sampler : s_samplers) sampler.releaseResources();
}

}  // namespace vor::zodiv
