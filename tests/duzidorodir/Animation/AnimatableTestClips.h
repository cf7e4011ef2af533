#pragma once
// Sets of clips for the animatable component's suites: each clip moves one
// named scene node along x between two keys, and the set is compiled in a
// cluster of its own.
#include <deque>

#include "AnimationDataSupport.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "Scene/ZodivSceneNode.h"
#include "Serialization/ZodivCluster.h"

namespace animtest {

class TestClips {
public:
    // A clip "name" whose translation of node `node` runs from x0 at `start` to x1 at `end`.
    PAnimationClip* add(const char* name, const char* node, float start, float end, float x0, float x1) {
        PAnimationChannel* channel =
            m_channels.add(PANIMATION_KEY_TRANSLATION, node, {start, end}, {x0, 0.0f, 0.0f, x1, 0.0f, 0.0f});
        channel->m_instanceObjectType = GetTypeDescriptor<PScene::PNode>();
        PAnimationClip& clip = m_clips.emplace_back();
        clip.m_channels.append(channel);
        clip.setName(name);
        m_set.appendAnimation(&clip);
        return &clip;
    }
    PResult compile() { return m_set.compile(&m_cluster); }
    PAnimationSet* set() { return &m_set; }

private:
    // Destroyed in reverse: the set, the clips, their channels and key times, then the bindings' cluster.
    PCluster m_cluster;
    Channels m_channels;
    std::deque<PAnimationClip> m_clips;
    PAnimationSet m_set;
};

}  // namespace animtest
