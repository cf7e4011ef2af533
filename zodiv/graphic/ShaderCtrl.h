#pragma once
// The drawing resources the game makes once at boot and keeps for the whole
// run: the shader set (35 clusters of basic effects that quads and screen
// effects pick by index), the five shared sampler states and the scene render
// pass types of the game's own 2D and effect meshes. The boot task
// TShaderCtrl loads the set through the file-name tables.
#include <cstdint>

#include "ZodivTask.h"

namespace Zodiv {
class PBase;
class PClassDescriptor;
class PCluster;
}  // namespace Zodiv
namespace Zodiv::PRendering {
class PEffectVariant;
class PMaterial;
class PSamplerState;
class PSceneRenderPassType;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

constexpr int32_t SHADER_SET_SIZE = 35;
constexpr int32_t SHARED_SAMPLER_COUNT = 5;

// Shared sampler state 0-4 (0 trilinear clamped, 1 nearest clamped, 2 linear
// clamped, 3 nearest repeating, 4 linear repeating); null outside.
Zodiv::PRendering::PSamplerState* GetSharedSamplerState(int32_t index);

// The game's scene render pass types, registered before the rendering module
// numbers the types.
Zodiv::PRendering::PSceneRenderPassType& GetNoZWritePassType();
Zodiv::PRendering::PSceneRenderPassType& GetPolyBasePassType();
Zodiv::PRendering::PSceneRenderPassType& GetPostProcessPassType();
Zodiv::PRendering::PSceneRenderPassType& GetTracePassType();

class TShaderCtrl : public ZodivTask {
public:
    // The code the load of shader i reports; the set is complete on the last one.
    static constexpr TaskEventCode LoadedEvent(int32_t index) { return index + 1; }

    // Configures and creates the shared samplers.
    TShaderCtrl();

    // A loader child for every index the file-name tables name. Without an
    // entry for the last index the set could never complete: the task then
    // reports the error, tells the parent 0 and ends with no set.
    int32_t Init() override;
    // On the last shader's success, or once every load has answered when one
    // of them failed (-1): the set is resolved, the parent hears 0 and the task
    // ends; any other event changes nothing. A failed load leaves its index
    // empty, which the boot reports.
    int32_t OnEvent(TaskEventCode code) override;

    // Forgets the set (the clusters stay with whoever owns them), writes the
    // sampler table into the five samplers while they can change and creates
    // their device objects.
    static void SetupSamplerStates();
    // The cluster of index 0-34; null when nothing was loaded there.
    static Zodiv::PCluster* GetShaderCluster(int32_t index);
    // The first effect variant / material of shader cluster index; null when
    // the index is outside the set, nothing was loaded there or the cluster
    // has none. The material is shared by everyone who asks for it.
    static Zodiv::PRendering::PEffectVariant* GetEffectVariant(int32_t index);
    static Zodiv::PRendering::PMaterial* GetMaterial(int32_t index);
    // Destroys every loaded cluster of the set and the samplers' device objects.
    static void ReleaseShaderSet();

private:
    int32_t m_loads = 0;     // loader children started
    int32_t m_answered = 0;  // of them, those that reported success or failure
    bool m_failed = false;
};

// The first live object of the class (or a class derived from it) in the
// cluster's instance lists, in list order, as its reflected base; null when
// none or for a null cluster.
Zodiv::PBase* FindFirstInstance(Zodiv::PCluster* cluster, const Zodiv::PClassDescriptor* descriptor);

}  // namespace vor::zodiv
