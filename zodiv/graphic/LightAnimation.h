#pragma once
// Stage light animation and node poses. A stage's light cluster carries a
// clip whose quaternion channels turn up to three named lights; the stage's
// light control sets it up, starts it, updates it once per frame and resets
// it. A node pose copies the node transforms of a pose cluster onto a mesh
// instance's pose.
#include <cstdint>

#include "Animation/ZodivAnimationTimeController.h"
#include "ZodivArray.h"

namespace Zodiv {
class PCluster;
}
namespace Zodiv::PAnimation {
class PAnimationChannel;
class PAnimationClip;
}  // namespace Zodiv::PAnimation
namespace Zodiv::PRendering {
class PLight;
class PMeshInstance;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

class LightAnimation {
public:
    static constexpr int32_t LIGHT_SLOTS = 3;

    // The list the cluster's lights go into: the game world's light list.
    explicit LightAnimation(Zodiv::PArray<Zodiv::PRendering::PLight*>* lights);

    // The shadow let go of the lights set up before; the given clip of the
    // cluster (none: its first clip) and its set (false without either: the
    // animation stays empty); its lights into the list and the first three
    // into the slots; light 0 becomes the shadow light; the named channels
    // taken; the clock at the clip's start.
    bool Setup(Zodiv::PCluster* cluster, Zodiv::PAnimation::PAnimationClip* clip = nullptr);
    // Plays on from where it stood, or from the start after the end.
    void Start();
    // The clock read; at the end playing stops. Each slot's light turns to
    // its channel's key at the frame (time x 60), keeping its position.
    void Update();
    // Stops and forgets clip, channels and lights; the list emptied and the
    // shadow let go when it was bound to the first of them.
    void Reset();

    bool IsPlaying() const { return m_playing != 0; }
    // The cluster set up from; null when empty.
    Zodiv::PCluster* GetCluster() const { return m_cluster; }
    float GetCurrentTime() const { return m_currentTime; }
    float GetStartTime() const { return m_startTime; }
    float GetEndTime() const { return m_endTime; }
    Zodiv::PRendering::PLight* GetLight(int32_t slot) const;
    Zodiv::PAnimation::PAnimationChannel* GetChannel(int32_t slot) const;

private:
    Zodiv::PArray<Zodiv::PRendering::PLight*>* m_lightList;
    Zodiv::PCluster* m_cluster = nullptr;
    Zodiv::PRendering::PLight* m_lights[LIGHT_SLOTS] = {};
    Zodiv::PAnimation::PTimeScaleOffsetController m_clock;
    Zodiv::PAnimation::PAnimationClip* m_clip = nullptr;
    Zodiv::PAnimation::PAnimationChannel* m_channels[LIGHT_SLOTS] = {};
    float m_startTime = 0.0f;
    float m_endTime = 0.0f;
    float m_currentTime = 0.0f;
    int32_t m_playing = 0;
};

// For every named node of the cluster whose name is a matrix of the
// instance's mesh: that pose entry becomes the default pose (a node with a
// zero scale), the node's matrix ("root"), or the default pose times the
// node's rotation and scale. Nothing without mesh, pose or cluster.
void ApplyNodePose(Zodiv::PRendering::PMeshInstance* pose, Zodiv::PCluster* cluster);

}  // namespace vor::zodiv
