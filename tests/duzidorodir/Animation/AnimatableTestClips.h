#pragma once
// Sets of clips for the animatable component's suites: each clip moves one
// named scene node along x between two keys, and the set is compiled in a
// cluster of its own.
#include <deque>

#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "Scene/ZodivSceneNode.h"
#include "Serialization/ZodivCluster.h"

namespace animtest {

using namespace Zodiv;
using namespace Zodiv::PAnimation;

class TestClips {
public:
    // A clip "name" whose translation of node `node` runs from x0 at `start` to x1 at `end`.
    PAnimationClip* add(const char* name, const char* node, float start, float end, float x0, float x1) {
        PAnimationChannelTimes& keyTimes = m_times.emplace_back();
        keyTimes.m_timeKeys.resize(2);
        keyTimes.m_timeKeys[0] = start;
        keyTimes.m_timeKeys[1] = end;
        keyTimes.m_keyCount = 2;
        PAnimationChannel& channel = m_channels.emplace_back();
        channel.m_type = PANIMATION_TARGET_SCENE_NODE;
        channel.m_instanceObjectType = GetTypeDescriptor<PScene::PNode>();
        AssignDuplicateString(channel.m_name, node);
        channel.m_keyType = PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_TRANSLATION);
        channel.m_times = &keyTimes;
        const float keys[6] = {x0, 0.0f, 0.0f, x1, 0.0f, 0.0f};
        channel.m_valueKeys.resize(6);
        for (uint32_t i = 0; i < 6; ++i) channel.m_valueKeys[i] = keys[i];
        channel.m_keyCount = 2;
        PAnimationClip& clip = m_clips.emplace_back();
        clip.m_channels.append(&channel);
        clip.setName(name);
        m_set.appendAnimation(&clip);
        return &clip;
    }
    PResult compile() { return m_set.compile(&m_cluster); }
    PAnimationSet* set() { return &m_set; }

private:
    // Destroyed in reverse: the set, the clips, their channels and key times, then the bindings' cluster.
    PCluster m_cluster;
    std::deque<PAnimationChannelTimes> m_times;
    std::deque<PAnimationChannel> m_channels;
    std::deque<PAnimationClip> m_clips;
    PAnimationSet m_set;
};

}  // namespace animtest
